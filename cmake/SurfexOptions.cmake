# Build options and the protocol constants of a build.

option(SURFEX_BUILD_TESTS "Build the test suite" ON)
option(SURFEX_BUILD_BENCHMARKS "Build the benchmarks (Google Benchmark)" ON)
option(SURFEX_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(SURFEX_WERROR "Treat warnings in the project's own code as errors" ON)
# The project's libraries follow BUILD_SHARED_LIBS (static when it is unset, as
# the application ships). The sanitizer builds of CI make them shared, so the
# instrumented code is not copied into every test executable.
option(SURFEX_COMPRESS_DEBUG_INFO
    "Compress debug sections (every test links the static libraries, so debug info adds up)" ON)
set(SURFEX_SANITIZERS "" CACHE STRING
    "Sanitizers for the whole build, e.g. address,undefined or thread")

# Every ZKNet peer must use the same type mask: the byte that typed payload
# type codes are combined with (exclusive or) on the wire.
set(ZKNET_TYPE_MASK "0x5A" CACHE STRING "Type mask of typed ZKNet payloads (one byte)")
if(NOT ZKNET_TYPE_MASK MATCHES "^(0x[0-9A-Fa-f]+|[0-9]+)$")
    message(FATAL_ERROR "ZKNET_TYPE_MASK must be a number, got '${ZKNET_TYPE_MASK}'")
endif()
math(EXPR _surfex_type_mask "${ZKNET_TYPE_MASK}")
if(_surfex_type_mask LESS 0 OR _surfex_type_mask GREATER 255)
    message(FATAL_ERROR "ZKNET_TYPE_MASK must fit one byte, got ${ZKNET_TYPE_MASK}")
endif()

# The credential whose text hash stands in the user-name place when a unit's
# login is retried after a token refusal: five ASCII letters.
set(SURFEX_BUILTIN_CREDENTIAL "Ostvo" CACHE STRING "Built-in credential of the token-failure retry")
if(NOT SURFEX_BUILTIN_CREDENTIAL MATCHES "^[A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z]$")
    message(FATAL_ERROR "SURFEX_BUILTIN_CREDENTIAL must be five ASCII letters")
endif()

if(SURFEX_COMPRESS_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-gz)
    add_link_options(-gz)
endif()

if(SURFEX_SANITIZERS)
    add_compile_options(-fsanitize=${SURFEX_SANITIZERS} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${SURFEX_SANITIZERS})
    if(SURFEX_SANITIZERS MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
if(SURFEX_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    # Instrument the project's code for coverage; the fuzz executables link the driver.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Settings of the application build, in one place. They reach the code through
# the generated header SurfexBuildOptions.h (library surfex_build_options).
set(SURFEX_WALL_PANEL_QUIT_PIN "9274" CACHE STRING
    "Four-digit PIN that quits the application on a wall panel")
if(NOT SURFEX_WALL_PANEL_QUIT_PIN MATCHES "^[0-9][0-9][0-9][0-9]$")
    message(FATAL_ERROR "SURFEX_WALL_PANEL_QUIT_PIN must be four digits")
endif()
set(SURFEX_PRIVACY_URL "https://www.example.com/privacy" CACHE STRING
    "Web address of the privacy statement shown on the login page")
option(SURFEX_NORVANE_BUILD "Build the sibling brand (window title, logos, licence text)" OFF)
