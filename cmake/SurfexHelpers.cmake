# Helpers shared by every folder of the project.

# Warnings for the project's own code (not for Qt's or generated code).
function(surfex_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
        -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
    if(SURFEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
endfunction()

# Adds every direct sub-folder of the current source folder that holds a
# CMakeLists.txt, in name order, so a new folder joins the build by existing.
function(surfex_add_subfolders)
    file(GLOB _children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT _children)
    foreach(_child IN LISTS _children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}"
                AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()

# surfex_add_test(<name> SOURCES ... LIBRARIES ... [LABELS ...] [TIMEOUT s])
# One Qt Test executable and one ctest entry. Label "gui" marks tests that need
# a display (they run on the offscreen platform); "network" marks tests that
# open sockets (they need the private namespace the test scripts create).
function(surfex_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    surfex_target_defaults(${name})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# surfex_add_benchmark(<name> SOURCES ... LIBRARIES ...)
function(surfex_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    surfex_target_defaults(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark surfex_bench_support
        ${ARG_LIBRARIES})
endfunction()

# surfex_add_fuzzer(<name> SOURCES ... LIBRARIES ...)
function(surfex_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    surfex_target_defaults(${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # The program's own diagnostics are silenced (fuzz/support).
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} fuzz_quiet_output)
endfunction()

# The build's application settings as a generated header.
if(SURFEX_NORVANE_BUILD)
    set(SURFEX_NORVANE_BUILD_VALUE true)
else()
    set(SURFEX_NORVANE_BUILD_VALUE false)
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/SurfexBuildOptions.h.in"
    "${CMAKE_BINARY_DIR}/generated/SurfexBuildOptions.h" @ONLY)
add_library(surfex_build_options INTERFACE)
target_include_directories(surfex_build_options INTERFACE "${CMAKE_BINARY_DIR}/generated")
