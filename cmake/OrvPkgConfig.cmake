# pkg-config files: orvaudiocoreutils.pc for the library, orv-platform.pc for the platform
# libraries it needs. `cc main.c $(pkg-config --cflags --libs orvaudiocoreutils)` compiles (the
# build's dump root comes with the installed orv/OrvConfig.h, so the flags carry no definition)
# and links, C and C++ alike, and the program runs without LD_LIBRARY_PATH: the library finds the
# platform library through its own run path, the program finds the library through the run path
# that Libs carries when the prefix's library directory is not one the loader searches.

if(ORV_PLATFORM STREQUAL "host")
    set(ORV_PC_PLATFORM_DESCRIPTION
        "Host stand-ins of the platform's log, properties, String8, Vector and CallStack")
    set(ORV_PC_PLATFORM_LIBS "-L\${libdir} -lorv_platform_host")
    set(ORV_PC_PLATFORM_LIBS_PRIVATE "")
    foreach(lib ${CMAKE_DL_LIBS})
        string(APPEND ORV_PC_PLATFORM_LIBS_PRIVATE " -l${lib}")
    endforeach()
    set(ORV_PC_PLATFORM_CFLAGS "-I\${includedir}/orv-platform")
else()
    # Debian's libutils and liblog are in Libs: the header's C++ part calls into libutils
    # (String8), so a C++ program links it itself. Debian keeps them off the loader's path, so
    # Libs carries a run path to their directory too, as the library's own run path does.
    set(ORV_PC_PLATFORM_DESCRIPTION
        "Debian's libutils and liblog, with the library's property stand-in")
    set(ORV_PC_PLATFORM_LIBS "-L\${libdir} -lorv_platform_properties \
-L${ORV_ANDROID_LIBRARY_DIR} -Wl,-rpath,${ORV_ANDROID_LIBRARY_DIR} -lutils -llog")
    set(ORV_PC_PLATFORM_LIBS_PRIVATE "")
    set(ORV_PC_PLATFORM_CFLAGS "-I\${includedir}/orv-platform -I${ORV_ANDROID_INCLUDE_DIR}")
endif()

# Everything is filled in now but what `cmake --install --prefix` may still change, the prefix
# and whether its library directory needs a run path: OrvPkgConfigFill.cmake fills those in when
# installing.
set(ORV_PC_PREFIX "@ORV_PC_PREFIX@")
set(ORV_PC_RPATH "@ORV_PC_RPATH@")
foreach(pc orvaudiocoreutils orv-platform)
    set(staged ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc.in)
    set(installed ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${staged} @ONLY)
    install(CODE "set(ORV_PC_STAGED \"${staged}\")
        set(ORV_PC_INSTALLED \"${installed}\")
        set(ORV_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
        set(ORV_PC_IMPLICIT_LINK_DIRS \"${CMAKE_C_IMPLICIT_LINK_DIRECTORIES}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/OrvPkgConfigFill.cmake\")")
    install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
