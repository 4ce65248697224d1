# What `cmake --install` gives an application: the two shared libraries, the headers of both, a
# CMake package (find_package(qmr) gives qmr::qmr and qmr::qdkernel) and a pkg-config file.
include(CMakePackageConfigHelpers)

# The library finds the kernel beside it, wherever the tree is installed.
set_target_properties(qmr PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS qmr qdkernel EXPORT qmr-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY api/ qdkernel/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qmr)
install(EXPORT qmr-targets NAMESPACE qmr:: DESTINATION ${package_dir})
configure_package_config_file(cmake/qmr-config.cmake.in qmr-config.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(qmr-config-version.cmake COMPATIBILITY SameMajorVersion)
# The pkg-config file finds the tree from where it lies, so the tree can be moved.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/qmr.pc.in qmr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qmr-config.cmake ${PROJECT_BINARY_DIR}/qmr-config-version.cmake
        DESTINATION ${package_dir})
install(FILES ${PROJECT_BINARY_DIR}/qmr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
