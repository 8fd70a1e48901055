# Run by `cmake --install`: fills the install prefix into a staged pkg-config file, and a run path
# to the library directory unless the loader searches it anyway.
set(ORV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(IS_ABSOLUTE "${ORV_PC_LIBDIR}")
    set(libdir_full "${ORV_PC_LIBDIR}")
else()
    set(libdir_full "${CMAKE_INSTALL_PREFIX}/${ORV_PC_LIBDIR}")
endif()
set(ORV_PC_RPATH " -Wl,-rpath,\${libdir}")
list(FIND ORV_PC_IMPLICIT_LINK_DIRS "${libdir_full}" implicit_index)
if(NOT implicit_index EQUAL -1)
    set(ORV_PC_RPATH "")
endif()
configure_file("${ORV_PC_STAGED}" "${ORV_PC_INSTALLED}" @ONLY)
