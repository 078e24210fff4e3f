# Installs the build into a fresh prefix and checks what lies there:
# bin/surfex-app, and bin/Help/Help.html the same as the page in the sources.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DHELP_PAGE=<Help.html> -P ...
foreach(variable BUILD_DIR PREFIX HELP_PAGE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(program "${PREFIX}/bin/surfex-app")
set(page "${PREFIX}/bin/Help/Help.html")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
    message(FATAL_ERROR "The installation has no program at ${program}:\n${output}")
endif()
if(NOT EXISTS "${page}")
    message(FATAL_ERROR "The installation has no help page beside the program at ${page}:\n"
        "${output}")
endif()
file(SHA256 "${HELP_PAGE}" expected)
file(SHA256 "${page}" installed)
if(NOT expected STREQUAL installed)
    message(FATAL_ERROR "The installed help page ${page} differs from ${HELP_PAGE}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "Installed: ${program} with ${page}")
