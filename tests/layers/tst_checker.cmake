# Runs the include checker on small trees, each laid out like the project, and compares its
# verdict and what it names with what each case expects.
#
#   cmake -DCHECKER=<CheckIncludes.cmake> -DWORK=<scratch folder> -P tst_checker.cmake

cmake_minimum_required(VERSION 3.25)

set(failed NO)
set(row_count 0)

# row(<name> PASS|FAIL <regex of the output> <path> <text> [<path> <text>...])
# In texts "|" stands for a line break and "%" for a semicolon; empty texts make empty files.
function(row name verdict pattern)
    math(EXPR index "${row_count} + 1")
    set(row_count ${index} PARENT_SCOPE)
    set(tree ${WORK}/${index})
    file(REMOVE_RECURSE ${tree})
    # ARGV<n> keeps the empty texts that a list would drop.
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 3 ${last} 2)
        math(EXPR j "${i} + 1")
        string(REPLACE "|" "\n" text "${ARGV${j}}")
        string(REPLACE "%" ";" text "${text}")
        file(WRITE ${tree}/${ARGV${i}} "${text}\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DSKIP=${tree}/skipped -P ${CHECKER}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(output "${out}${err}")
    set(problem "")
    if(verdict STREQUAL "PASS" AND NOT status EQUAL 0)
        set(problem "expected no complaint")
    elseif(verdict STREQUAL "FAIL" AND status EQUAL 0)
        set(problem "expected a complaint")
    elseif(NOT output MATCHES "${pattern}")
        set(problem "expected output matching '${pattern}'")
    endif()
    if(problem)
        message("FAIL: ${name}: ${problem}, got:\n${output}")
        set(failed YES PARENT_SCOPE)
    else()
        message("ok: ${name}")
    endif()
endfunction()

row("a lower layer includes a higher one" FAIL
    "app/store/edit\\.cpp:3: includes app/chrome/frame/frame\\.h \\(chrome_frame\\), but store may include only model, platform"
    app/store/edit.cpp "int a% // [x] a\\|#include \"app/model/doc.h\"|#include \"app/chrome/frame/frame.h\""
    app/model/doc.h "" app/chrome/frame/frame.h "")

row("layers reached through another are allowed" PASS "2 includes in 4 files"
    tests/store/tst_x.cpp "#include \"app/model/doc.h\"|#include \"app/platform/clock.h\""
    app/model/doc.h "" app/platform/clock.h "" app/store/store.h "")

row("the program includes a test double" FAIL
    "app/store/edit\\.cpp:1: includes tests/support/fakeplatform\\.h \\(testsupport_platform\\)"
    app/store/edit.cpp "#include \"tests/support/fakeplatform.h\""
    tests/support/fakeplatform.h "")

row("a neighbour in the same folder belongs to another layer" FAIL
    "app/platform/platform\\.cpp:1: includes app/platform/desktopplatform\\.h \\(platform_desktop\\)"
    app/platform/platform.cpp "#include \"desktopplatform.h\""
    app/platform/desktopplatform.h "")

row("the store's tests reach the desktop platform" FAIL
    "tests/store/tst_x\\.cpp:2: includes app/platform/desktopplatform\\.h"
    tests/store/tst_x.cpp "#include \"tests/support/storefixture.h\"|#include \"app/platform/desktopplatform.h\""
    tests/support/storefixture.h "" app/platform/desktopplatform.h "")

row("an include not written from the top of the tree" FAIL
    "app/store/edit\\.cpp:1: \"\\.\\./model/doc\\.h\" is not a file of the project"
    app/store/edit.cpp "#include \"../model/doc.h\"" app/model/doc.h "")

row("a project header in angle brackets" FAIL
    "app/model/doc\\.cpp:1: includes app/store/store\\.h \\(store\\), but model may include only nothing"
    app/model/doc.cpp "#include <app/store/store.h>" app/store/store.h "")

row("a file in a folder of no layer" FAIL "extras/shots/main\\.cpp: in no layer"
    extras/shots/main.cpp "")

row("end-to-end tests reach the program only as a process" FAIL
    "tests/e2e/tst_a\\.cpp:1: includes app/model/doc\\.h"
    tests/e2e/tst_a.cpp "#include \"app/model/doc.h\"" app/model/doc.h "")

row("system headers, moc output and build folders are left alone" PASS "3 includes in 1 files"
    app/store/edit.cpp "#include <QString>|#include \"edit.moc\"|#  include <vector>"
    skipped/app/model/doc.cpp "#include \"app/chrome/frame/frame.h\""
    build/app/model/doc.cpp "#include \"app/chrome/frame/frame.h\"")

row("the sky includes the minimap" FAIL
    "app/board/sky/sky\\.cpp:1: includes app/board/minimap/map\\.h \\(board_minimap\\)"
    app/board/sky/sky.cpp "#include \"app/board/minimap/map.h\"" app/board/minimap/map.h "")

row("the minimap includes the compositor" FAIL
    "app/board/minimap/map\\.cpp:1: includes app/board/scene/compositor\\.h \\(board_scene\\)"
    app/board/minimap/map.cpp "#include \"app/board/scene/compositor.h\""
    app/board/scene/compositor.h "")

row("the compositor includes the sky" FAIL
    "app/board/scene/compositor\\.cpp:1: includes app/board/sky/sky\\.h \\(board_sky\\)"
    app/board/scene/compositor.cpp "#include \"app/board/sky/sky.h\"" app/board/sky/sky.h "")

row("the board includes the chrome" FAIL
    "app/board/view/view\\.cpp:1: includes app/chrome/popover/panel\\.h \\(chrome_popover\\)"
    app/board/view/view.cpp "#include \"app/chrome/popover/panel.h\""
    app/chrome/popover/panel.h "")

row("a file flat in the board's folder is in no room" FAIL "app/board/extra\\.h: in no layer"
    app/board/extra.h "")

row("the board's tests reach every room through the group" PASS "3 includes in 4 files"
    tests/board/tst_x.cpp "#include \"app/board/view/view.h\"|#include \"app/board/sky/sky.h\"|#include \"app/ui/uistore.h\""
    app/board/view/view.h "" app/board/sky/sky.h "" app/ui/uistore.h "")

if(failed)
    message(FATAL_ERROR "the include checker misjudged some trees")
endif()
