# Language, warnings and sanitizers, the same for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "The kind of build" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

find_program(VORN_CCACHE ccache)
if(VORN_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VORN_CCACHE})
endif()

add_compile_options(-Wall -Wextra -fno-semantic-interposition)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict) # GCC 12 reports overlaps that do not exist inside std::string.
endif()
if(VORN_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(VORN_SANITIZERS)
    set(CMAKE_CXX_FLAGS_DEBUG "-g1") # Enough for the reports' file names and lines, and much quicker to link.
    add_compile_options(-fsanitize=${VORN_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${VORN_SANITIZERS})
endif()
if(VORN_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
