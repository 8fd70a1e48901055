# Installed package: the library, its header, a CMake package config and a pkg-config file.
include(CMakePackageConfigHelpers)

set(ORV_INSTALL_TARGETS orvaudiocoreutils)
if(TARGET orv_platform_host)
    list(APPEND ORV_INSTALL_TARGETS orv_platform_host)
endif()
install(TARGETS ${ORV_INSTALL_TARGETS} EXPORT OrvAudioCoreUtilsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/OrvCoreUtils.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET orv_platform_host)
    install(DIRECTORY src/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv-platform)
endif()
install(EXPORT OrvAudioCoreUtilsTargets NAMESPACE Orv::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvAudioCoreUtils)
configure_package_config_file(cmake/OrvAudioCoreUtilsConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvAudioCoreUtils)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvAudioCoreUtils)
configure_file(cmake/orvaudiocoreutils.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvaudiocoreutils.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvaudiocoreutils.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
