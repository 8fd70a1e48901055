# Installed package: the library, its header, the platform library it links, a CMake package and
# pkg-config files. Installed targets carry the names the tree uses (Orv::audiocoreutils,
# Orv::platform), so a project builds the same against either.
include(CMakePackageConfigHelpers)

set(ORV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvAudioCoreUtils)

# The library finds the platform library beside it, wherever the prefix lands; with Debian's
# platform also in Debian's own directory for it, which is off the loader's path.
set(ORV_INSTALL_RPATH "$ORIGIN")
if(ORV_PLATFORM STREQUAL "debian")
    list(APPEND ORV_INSTALL_RPATH ${ORV_ANDROID_LIBRARY_DIR})
    set_target_properties(orv_platform_properties PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
set_target_properties(orvaudiocoreutils PROPERTIES
    EXPORT_NAME audiocoreutils
    INSTALL_RPATH "${ORV_INSTALL_RPATH}")

set(ORV_INSTALL_TARGETS orvaudiocoreutils)
if(TARGET orv_platform_host)
    list(APPEND ORV_INSTALL_TARGETS orv_platform_host)
endif()
install(TARGETS ${ORV_INSTALL_TARGETS} EXPORT OrvAudioCoreUtilsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/OrvCoreUtils.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ORV_CONFIG_INCLUDE_DIR}/orv/OrvConfig.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv)
if(TARGET orv_platform_host)
    install(DIRECTORY src/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv-platform)
endif()
install(EXPORT OrvAudioCoreUtilsTargets NAMESPACE Orv:: DESTINATION ${ORV_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/OrvAudioCoreUtilsConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfig.cmake
    INSTALL_DESTINATION ${ORV_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/OrvAudioCoreUtilsConfigVersion.cmake
    DESTINATION ${ORV_CMAKE_PACKAGE_DIR})

include(OrvPkgConfig)
