# Helpers that declare the project's libraries, tests, benchmarks and fuzz targets alike.
#
# Includes are written from the top of the tree ("app/store/workspacestore.h"), but no target
# sees the tree itself. Each target gets an include root of its own in the build folder that
# holds one forwarding header for every header listed in its SOURCES, at the same relative
# path. A library passes its root on to whoever links it, so a target can include exactly the
# headers of itself and of what it links (PUBLIC dependencies pass on, PRIVATE ones do not);
# any other header of the project is not found.

# Compile definitions and warnings shared by every target of the project.
function(kasumiba_target_defaults target)
    target_compile_definitions(${target} PUBLIC
        QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
        QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
        if(KASUMIBA_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

function(_kasumiba_fail caller)
    string(CONCAT text ${ARGN})
    message(FATAL_ERROR "${caller}: ${text}")
endfunction()

# Fails on what cmake_parse_arguments could not place and on sources that do not exist, which
# is also where a misspelt keyword ends up (it becomes a value of the keyword before it).
function(_kasumiba_check_arguments caller prefix)
    if(${prefix}_UNPARSED_ARGUMENTS)
        list(JOIN ${prefix}_UNPARSED_ARGUMENTS " " words)
        _kasumiba_fail(${caller} "unknown argument(s) ${words}")
    endif()
    if(${prefix}_KEYWORDS_MISSING_VALUES)
        list(JOIN ${prefix}_KEYWORDS_MISSING_VALUES " " words)
        _kasumiba_fail(${caller} "no value after ${words}")
    endif()
    foreach(source IN LISTS ${prefix}_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                   OUTPUT_VARIABLE path)
        if(source MATCHES "^[A-Z_]+$")
            _kasumiba_fail(${caller} "unknown argument ${source}")
        elseif(NOT EXISTS ${path})
            _kasumiba_fail(${caller} "no source file '${source}'")
        endif()
    endforeach()
endfunction()

# The targets behind a dependency list: a short name is one of our libraries (model becomes
# kasumiba_model) and must be declared before; a name with "::" is a target from outside, and
# Qt6 components are looked up on first use.
function(_kasumiba_resolve caller out)
    set(targets)
    foreach(dep IN LISTS ARGN)
        if(dep MATCHES "^Qt6::(.+)$")
            if(NOT TARGET ${dep})
                find_package(Qt6 REQUIRED COMPONENTS ${CMAKE_MATCH_1})
            endif()
            list(APPEND targets ${dep})
        elseif(dep MATCHES "::")
            if(NOT TARGET ${dep})
                _kasumiba_fail(${caller} "no target '${dep}' (find its package first)")
            endif()
            list(APPEND targets ${dep})
        elseif(TARGET kasumiba_${dep})
            list(APPEND targets kasumiba_${dep})
        else()
            _kasumiba_fail(${caller} "unknown dependency '${dep}': not a library declared before, "
                           "nor a Package::target")
        endif()
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A header that no target lists is in no include root, and its includes fail with "No such
# file". Said at the end of the configure instead, for the folders that declare libraries.
function(_kasumiba_check_headers)
    get_property(folders GLOBAL PROPERTY KASUMIBA_LIBRARY_FOLDERS)
    get_property(listed GLOBAL PROPERTY KASUMIBA_LISTED_HEADERS)
    list(REMOVE_DUPLICATES folders)
    set(missing)
    foreach(folder IN LISTS folders)
        file(GLOB headers ${folder}/*.h)
        foreach(header IN LISTS headers)
            if(NOT header IN_LIST listed)
                file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
                list(APPEND missing ${relative})
            endif()
        endforeach()
    endforeach()
    if(missing)
        list(JOIN missing "\n  " text)
        message(FATAL_ERROR "No target lists these headers among its SOURCES, so nothing can "
                            "include them; list each in its folder's CMakeLists.txt:\n  ${text}")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kasumiba_check_headers)

# Gives the target its include root: a forwarding header for each header among the sources,
# written only when its text changes so that a new configure rebuilds nothing, and forwarding
# headers of headers no longer listed are removed.
function(_kasumiba_include_root target scope)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    set(wanted)
    foreach(source IN LISTS ARGN)
        if(NOT source MATCHES "\\.(h|hpp)$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                   NORMALIZE OUTPUT_VARIABLE header)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${header} NORMALIZE inside)
        if(NOT inside)
            continue()
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
        list(APPEND wanted ${root}/${relative})
        set_property(GLOBAL APPEND PROPERTY KASUMIBA_LISTED_HEADERS ${header})
        file(CONFIGURE OUTPUT ${root}/${relative}
             CONTENT "// Generated: the include root of ${target} forwards to the source.\n#pragma once\n#include \"${header}\"\n"
             @ONLY)
    endforeach()
    file(GLOB_RECURSE present ${root}/*)
    foreach(file IN LISTS present)
        if(NOT file IN_LIST wanted)
            file(REMOVE ${file})
        endif()
    endforeach()
    if(wanted)
        target_include_directories(${target} ${scope} ${root})
    endif()
endfunction()

# kasumiba_add_library(store
#     SOURCES workspacestore.cpp workspacestore.h changes.h
#     PUBLIC model platform Qt6::Core
#     PRIVATE host Qt6::Widgets)
# The library kasumiba_store. PUBLIC dependencies are part of its interface (its headers
# include them); PRIVATE ones only its own sources use. A library without a .cpp is a
# header-only (INTERFACE) one, which can have PUBLIC dependencies only. Its headers must be
# listed among the sources to be seen, by the library itself too.
function(kasumiba_add_library name)
    set(caller "kasumiba_add_library(${name})")
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;PUBLIC;PRIVATE")
    _kasumiba_check_arguments(${caller} ARG)
    if(NOT ARG_SOURCES)
        _kasumiba_fail(${caller} "no SOURCES")
    endif()
    _kasumiba_resolve(${caller} public ${ARG_PUBLIC})
    _kasumiba_resolve(${caller} private ${ARG_PRIVATE})
    set(target kasumiba_${name})
    set_property(GLOBAL APPEND PROPERTY KASUMIBA_LIBRARY_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(compiled)
        add_library(${target} STATIC ${ARG_SOURCES})
        kasumiba_target_defaults(${target})
        target_link_libraries(${target} PUBLIC ${public} PRIVATE ${private})
        _kasumiba_include_root(${target} PUBLIC ${ARG_SOURCES})
    else()
        if(ARG_PRIVATE)
            _kasumiba_fail(${caller} "a header-only library has no PRIVATE dependencies")
        endif()
        add_library(${target} INTERFACE ${ARG_SOURCES})
        target_link_libraries(${target} INTERFACE ${public})
        _kasumiba_include_root(${target} INTERFACE ${ARG_SOURCES})
    endif()
endfunction()

# kasumiba_add_group(board MEMBERS board_view board_scene ...)
# One name for the libraries of a folder of rooms, for those outside it: linking kasumiba_board
# links every member. The members keep their own dependencies among themselves.
function(kasumiba_add_group name)
    set(caller "kasumiba_add_group(${name})")
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "MEMBERS")
    _kasumiba_check_arguments(${caller} ARG)
    if(NOT ARG_MEMBERS)
        _kasumiba_fail(${caller} "no MEMBERS")
    endif()
    _kasumiba_resolve(${caller} members ${ARG_MEMBERS})
    add_library(kasumiba_${name} INTERFACE)
    target_link_libraries(kasumiba_${name} INTERFACE ${members})
endfunction()

# The part that tests, benchmarks and fuzz targets share: an executable that links its
# DEPENDS (our libraries by short name, or Package::targets) and the Qt6 components in QT, and
# sees the headers among its own sources.
function(_kasumiba_add_program caller name)
    set(keywords SOURCES DEPENDS QT ${KASUMIBA_PROGRAM_KEYWORDS})
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "${keywords}")
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${name}.cpp)
    endif()
    _kasumiba_check_arguments(${caller} ARG)
    set(qt)
    foreach(component IN LISTS ARG_QT)
        list(APPEND qt Qt6::${component})
    endforeach()
    _kasumiba_resolve(${caller} deps ${ARG_DEPENDS} ${qt})
    add_executable(${name} ${ARG_SOURCES})
    kasumiba_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${deps})
    _kasumiba_include_root(${name} PRIVATE ${ARG_SOURCES})
    foreach(keyword IN LISTS KASUMIBA_PROGRAM_KEYWORDS)
        set(ARG_${keyword} ${ARG_${keyword}} PARENT_SCOPE)
    endforeach()
endfunction()

# The precompiled header every test shares. QtTest pulls in all of QtCore, most of what a
# test file preprocesses; QtCore looks at no macro that differs between tests (the data and
# build folders, the Qt modules linked). The header is made without those macros, since a
# macro defined differently when it is used would make it unusable.
function(_kasumiba_test_pch)
    if(TARGET kasumiba_test_pch)
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/kasumiba_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own translation unit.\n")
    add_library(kasumiba_test_pch STATIC ${source})
    set_target_properties(kasumiba_test_pch PROPERTIES AUTOMOC OFF)
    kasumiba_target_defaults(kasumiba_test_pch)
    target_link_libraries(kasumiba_test_pch PRIVATE Qt6::Core)
    target_precompile_headers(kasumiba_test_pch PRIVATE <QtCore/QtCore>)
    _kasumiba_pch_launcher(kasumiba_test_pch)
endfunction()

# ccache caches a compile that uses a precompiled header only when told that the macros and
# time stamps of the header need not be compared.
function(_kasumiba_pch_launcher target)
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
            ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
endfunction()

# kasumiba_add_test(tst_normalize [SOURCES tst_normalize.cpp] DEPENDS model QT Gui)
# Each test is its own CTest entry; widget tests run on the offscreen platform.
function(kasumiba_add_test name)
    set(KASUMIBA_PROGRAM_KEYWORDS)
    _kasumiba_add_program("kasumiba_add_test(${name})" ${name} ${ARGN})
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    _kasumiba_test_pch()
    target_precompile_headers(${name} REUSE_FROM kasumiba_test_pch)
    _kasumiba_pch_launcher(${name})
    # A test's moc output is part of its own source; the collected one is all but empty, and
    # loading the header would cost it more than it compiles.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_compile_definitions(${name} PRIVATE
        KASUMIBA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT 300)
endfunction()

# kasumiba_add_bench(bench_plotio [SOURCES bench_plotio.cpp] DEPENDS model)
function(kasumiba_add_bench name)
    set(KASUMIBA_PROGRAM_KEYWORDS)
    _kasumiba_add_program("kasumiba_add_bench(${name})" ${name} ${ARGN})
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()

# kasumiba_add_fuzzer(fuzz_plot SOURCES fuzz_plot.cpp DEPENDS model SEEDS dir... DICT file)
# Registered as a test that fuzzes for KASUMIBA_FUZZ_SECONDS from the seed folders.
function(kasumiba_add_fuzzer name)
    set(KASUMIBA_PROGRAM_KEYWORDS SEEDS DICT)
    _kasumiba_add_program("kasumiba_add_fuzzer(${name})" ${name} ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    set(extra)
    if(ARG_DICT)
        list(APPEND extra -dict=${ARG_DICT})
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
            $<TARGET_FILE:${name}> -max_total_time=${KASUMIBA_FUZZ_SECONDS} -timeout=10
            -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 ${extra} ${corpus} ${ARG_SEEDS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    file(MAKE_DIRECTORY ${corpus})
endfunction()

# kasumiba_add_tool(screenshots SOURCES main.cpp DEPENDS chrome QT Widgets)
# A program that helps developers; built with everything else, never installed or tested.
function(kasumiba_add_tool name)
    set(KASUMIBA_PROGRAM_KEYWORDS)
    _kasumiba_add_program("kasumiba_add_tool(${name})" ${name} ${ARGN})
endfunction()
