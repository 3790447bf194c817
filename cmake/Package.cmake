# Makes FIND_PACKAGE(VORN) work against the build folder and against an installation.

include(CMakePackageConfigHelpers)

get_property(VORN_LIBRARIES GLOBAL PROPERTY VORN_LIBRARIES)
configure_file(cmake/VORNConfig.cmake.in VORNConfig.cmake @ONLY)
write_basic_package_version_file(VORNConfigVersion.cmake COMPATIBILITY SameMajorVersion)
export(EXPORT VORNTargets NAMESPACE VORN:: FILE VORNTargets.cmake)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/VORN)
install(EXPORT VORNTargets NAMESPACE VORN:: DESTINATION ${package_folder})
install(FILES ${PROJECT_BINARY_DIR}/VORNConfig.cmake ${PROJECT_BINARY_DIR}/VORNConfigVersion.cmake
    DESTINATION ${package_folder})
