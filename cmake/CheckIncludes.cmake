# Checks every #include of the project against the layer rules below and names each one that
# breaks them by file and line.
#
#   cmake [-DROOT=<tree>] [-DSKIP=<folder>] -P cmake/CheckIncludes.cmake
#
# ROOT defaults to the tree this script is in; SKIP is a build folder inside it to leave out
# (folders named build or out at the top are always left out).
#
# Every .h and .cpp file belongs to the first layer whose pattern matches its path from the top
# of the tree, and may include files of its own layer and of the layers that its layer may
# include, directly or through one another. A file in no layer is an error, so a new folder
# must be placed here before it can build on anything. A row without PATHS holds no files and
# stands for the rows it uses.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(layer_names)
# layer(<name> PATHS <regex>... [USES <layer>...])
function(layer name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PATHS;USES")
    set(layer_names ${layer_names} ${name} PARENT_SCOPE)
    set(layer_paths_${name} ${ARG_PATHS} PARENT_SCOPE)
    set(layer_uses_${name} ${ARG_USES} PARENT_SCOPE)
endfunction()

# The program. A file belongs to the first row that matches it, so the parts of the platform
# come before the row for the rest of its folder.
layer(model PATHS "^app/model/")
# The automation protocol: request and answer lines, argument readers.
layer(automation PATHS "^app/automation/" USES model)
layer(hostos PATHS "^host/os/")
layer(host PATHS "^host/" USES hostos)
layer(platform_desktop PATHS "^app/platform/desktopplatform\\." USES platform host)
layer(platform_preview PATHS "^app/platform/(previewplatform|keyvaluestore)\\." USES platform)
layer(platform_automation PATHS "^app/platform/automation\\.")
# The platform interface: the Platform, time services, background runner and path rules.
layer(platform PATHS "^app/platform/" USES model)
layer(store PATHS "^app/store/" USES model platform)
layer(style PATHS "^app/style/")
# What draws a card, a lane, a placeholder and a connection onto any painter, for the board and
# the exports: no widgets, no scene.
layer(render PATHS "^app/render/" USES model style)
# What the board and the chrome share of the interface: its state, the tool table, popover anchors.
layer(ui PATHS "^app/ui/" USES model store style)
# The board's rooms, each on the ones below it. The sky, the minimap and the scene with its
# compositor (what composes the tiles) do not reach one another, and nothing of the board reaches
# the chrome.
layer(board_canvas PATHS "^app/board/canvas/" USES render model style)
layer(board_lanes PATHS "^app/board/lanes/" USES board_canvas model store)
layer(board_snapping PATHS "^app/board/snapping/" USES board_canvas store style)
layer(board_sky PATHS "^app/board/sky/" USES platform store style)
layer(board_minimap PATHS "^app/board/minimap/" USES board_canvas model store style)
layer(board_scene PATHS "^app/board/scene/"
      USES board_canvas render board_lanes board_snapping ui model store
           platform_automation style)
layer(board_gestures PATHS "^app/board/gestures/"
      USES board_scene render board_lanes board_snapping ui model store)
layer(board_view PATHS "^app/board/view/"
      USES board_gestures board_scene render board_canvas ui store style)
# A row without paths holds no files: it names a group of rows for those outside them.
layer(board USES render board_canvas board_lanes board_snapping board_sky
                 board_minimap board_scene board_gestures board_view)
# The chrome's rooms.
layer(chrome_popover PATHS "^app/chrome/popover/" USES board_scene board_view ui store style)
layer(chrome_notices PATHS "^app/chrome/notices/" USES store style)
layer(chrome_dialogs PATHS "^app/chrome/dialogs/" USES ui model store platform style)
layer(chrome_tags PATHS "^app/chrome/tags/" USES chrome_popover ui model store style)
layer(chrome_editors PATHS "^app/chrome/editors/"
      USES chrome_popover chrome_tags chrome_notices ui model store style)
layer(chrome_topbar PATHS "^app/chrome/topbar/"
      USES chrome_popover chrome_dialogs ui model store platform render style)
layer(chrome_toolbar PATHS "^app/chrome/toolbar/" USES board_canvas ui store style)
layer(chrome_preview PATHS "^app/chrome/preview/"
      USES chrome_popover chrome_dialogs ui model store platform platform_preview style)
layer(chrome_panels PATHS "^app/chrome/panels/" USES chrome_popover ui model store platform style)
layer(chrome_frame PATHS "^app/chrome/frame/"
      USES chrome_popover chrome_notices chrome_dialogs chrome_tags chrome_editors chrome_topbar
           chrome_toolbar chrome_preview chrome_panels board_view board_sky board_minimap
           board_canvas ui model store platform platform_preview style)
layer(chrome USES chrome_popover chrome_notices chrome_dialogs chrome_tags chrome_editors
                  chrome_topbar chrome_toolbar chrome_preview chrome_panels chrome_frame board)
layer(startup PATHS "^app/startup/"
      USES chrome board ui style store automation platform_desktop platform_preview
           platform_automation host)
layer(cli PATHS "^cli/" USES model hostos style render)
layer(program PATHS "^main\\.cpp$" USES startup host)

# Test doubles and fixtures.
layer(testsupport_platform PATHS "^tests/support/(fakeplatform|manualtime)\\." USES platform)
layer(testsupport_store PATHS "^tests/support/" USES store testsupport_platform)

# The tests of each layer see that layer, with what it reaches, and the test support it needs;
# the end-to-end tests reach the program only as a process.
layer(tests_model PATHS "^tests/model/" USES model)
layer(tests_automation PATHS "^tests/automation/" USES automation)
layer(tests_hostos PATHS "^tests/hostos/" USES hostos)
layer(tests_host PATHS "^tests/host/" USES host)
layer(tests_platform PATHS "^tests/platform/"
      USES platform_desktop platform_preview platform_automation testsupport_platform)
layer(tests_store PATHS "^tests/store/" USES store testsupport_store)
layer(tests_style PATHS "^tests/style/" USES style)
layer(tests_board PATHS "^tests/board/" USES board testsupport_store fuzz_board)
layer(tests_chrome PATHS "^tests/chrome/" USES chrome platform_preview testsupport_store)
layer(tests_startup PATHS "^tests/startup/" USES startup testsupport_store)
layer(tests_cli PATHS "^tests/cli/" USES cli)
layer(tests_e2e PATHS "^tests/e2e/")

# Benchmarks and fuzz targets measure or attack the program from outside and may use any of it.
layer(bench PATHS "^bench/" USES program testsupport_store)
layer(fuzz_board PATHS "^fuzz/board/" USES board store platform)
layer(fuzz PATHS "^fuzz/" USES program)
# Developer tools draw or drive the program from inside and may use any of it.
layer(tools PATHS "^tools/" USES program testsupport_store)

# Everything a layer may include: itself and what it uses, through one another. Dependencies
# point one way, so no layer may reach itself.
foreach(name IN LISTS layer_names)
    set(reach ${name})
    set(queue ${layer_uses_${name}})
    while(queue)
        list(POP_FRONT queue next)
        if(NOT next IN_LIST layer_names)
            message(FATAL_ERROR "layer ${name} uses an unknown layer ${next}")
        elseif(next STREQUAL name)
            message(FATAL_ERROR "layer ${name} reaches itself through what it uses")
        endif()
        if(NOT next IN_LIST reach)
            list(APPEND reach ${next})
            list(APPEND queue ${layer_uses_${next}})
        endif()
    endwhile()
    set(reach_${name} ${reach})
endforeach()

function(layer_of path out)
    foreach(name IN LISTS layer_names)
        foreach(pattern IN LISTS layer_paths_${name})
            if(path MATCHES "${pattern}")
                set(${out} ${name} PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# The project's sources, without build folders, installed packages and fonts.
set(files)
file(GLOB top RELATIVE ${ROOT} ${ROOT}/*)
foreach(entry IN LISTS top)
    if(entry MATCHES "^(build|out|\\.git|assets)$")
        continue()
    endif()
    if(IS_DIRECTORY ${ROOT}/${entry})
        file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${entry}/*.h ${ROOT}/${entry}/*.cpp)
        list(APPEND files ${found})
    elseif(entry MATCHES "\\.(h|cpp)$")
        list(APPEND files ${entry})
    endif()
endforeach()
list(FILTER files EXCLUDE REGEX "(^|/)node_modules/")
if(SKIP)
    file(RELATIVE_PATH skip ${ROOT} ${SKIP})
    if(NOT skip MATCHES "^\\.\\./")
        list(FILTER files EXCLUDE REGEX "^${skip}/")
    endif()
endif()
list(SORT files)

set(problems)
set(count 0)
foreach(file IN LISTS files)
    layer_of(${file} from)
    if(NOT from)
        list(APPEND problems "${file}: in no layer; give its folder a row in cmake/CheckIncludes.cmake")
        continue()
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    # One list element per line: what CMake lists would read as separators or brackets goes.
    file(READ ${ROOT}/${file} text)
    string(REGEX REPLACE "[][;\\\r]" " " text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
            continue()
        endif()
        set(quoted NO)
        if(CMAKE_MATCH_1 STREQUAL "\"")
            set(quoted YES)
        endif()
        set(name ${CMAKE_MATCH_2})
        math(EXPR count "${count} + 1")
        if(name MATCHES "\\.moc$|^moc_")
            continue() # written by moc
        endif()
        # The compiler looks beside the including file first, so a bare name is a neighbour.
        set(target "")
        if(folder)
            set(neighbour ${folder}/${name})
        else()
            set(neighbour ${name})
        endif()
        if(quoted AND NOT name MATCHES "/" AND EXISTS ${ROOT}/${neighbour})
            set(target ${neighbour})
        elseif(NOT name MATCHES "(^|/)\\.\\.?/" AND EXISTS ${ROOT}/${name}
               AND NOT IS_DIRECTORY ${ROOT}/${name})
            set(target ${name})
        elseif(quoted)
            list(APPEND problems
                 "${file}:${number}: \"${name}\" is not a file of the project named from the top of the tree")
            continue()
        else()
            continue() # a system or package header
        endif()
        layer_of(${target} to)
        if(to IN_LIST reach_${from})
            continue()
        endif()
        if(NOT to)
            set(to "no layer")
        endif()
        list(REMOVE_ITEM reach_${from} ${from})
        list(JOIN reach_${from} ", " allowed)
        list(APPEND reach_${from} ${from})
        if(NOT allowed)
            set(allowed "nothing of the project")
        endif()
        list(APPEND problems
             "${file}:${number}: includes ${target} (${to}), but ${from} may include only ${allowed}")
    endforeach()
endforeach()

list(LENGTH files file_count)
if(problems)
    foreach(problem IN LISTS problems)
        message("${problem}")
    endforeach()
    list(LENGTH problems problem_count)
    message(FATAL_ERROR "${problem_count} include(s) break the layer rules")
endif()
message("${count} includes in ${file_count} files follow the layer rules")
