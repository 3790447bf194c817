# How libraries and programs are declared. Every .cpp file below a target's folder belongs to it.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# vorn_sources(<variable> <folder>...): the .cpp files below the folders.
function(vorn_sources variable)
    list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# vorn_add_library(<name> <source folder>...): the installed library VORN_<name>, known as VORN::<name>.
# Its public headers are in include/; its private ones are named from the calling folder.
function(vorn_add_library name)
    set(target VORN_${name})
    vorn_sources(sources ${ARGN})
    add_library(${target} STATIC ${sources})
    add_library(VORN::${name} ALIAS ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_include_directories(${target}
        PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
        PRIVATE .)
    if(VORN_SANITIZERS)
        target_link_options(${target} INTERFACE -fsanitize=${VORN_SANITIZERS})
    endif()
    install(TARGETS ${target} EXPORT VORNTargets)
    install(DIRECTORY include/ TYPE INCLUDE)
    set_property(GLOBAL APPEND PROPERTY VORN_LIBRARIES VORN::${name})
endfunction()
