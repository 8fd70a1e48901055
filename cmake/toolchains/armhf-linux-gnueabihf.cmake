# Cross build for the library's real target, 32-bit ARM (hard float), with Debian's
# arm-linux-gnueabihf toolchain (g++-arm-linux-gnueabihf). Target programs, the tests and their
# discovery included, run under qemu-user (qemu-arm) with the target's libraries from
# /usr/arm-linux-gnueabihf.
#
#   cmake -S . -B build/armhf --toolchain cmake/toolchains/armhf-linux-gnueabihf.cmake
#
# GoogleTest is not in the target's sysroot: build it for the target from /usr/src/googletest
# and pass -DGTest_DIR=<its prefix>/lib/cmake/GTest (tools/run-armhf-tests.sh does both).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ORV_CROSS_TRIPLET arm-linux-gnueabihf)
set(ORV_CROSS_SYSROOT /usr/${ORV_CROSS_TRIPLET})

find_program(ORV_CROSS_CC ${ORV_CROSS_TRIPLET}-gcc REQUIRED)
find_program(ORV_CROSS_CXX ${ORV_CROSS_TRIPLET}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${ORV_CROSS_CC})
set(CMAKE_CXX_COMPILER ${ORV_CROSS_CXX})
set(CMAKE_LIBRARY_ARCHITECTURE ${ORV_CROSS_TRIPLET})

# The device's C library (bionic) has a 64-bit d_off in struct dirent on 32-bit targets; glibc's
# has one only with 64-bit file offsets. Without them readdir() fails with EOVERFLOW under
# qemu-user, whose 64-bit host kernel hands out 64-bit directory cookies.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# Headers, libraries and packages only from the target's tree (and prefixes given for it);
# programs run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH ${ORV_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ORV_CROSS_QEMU NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORV_CROSS_QEMU} -L ${ORV_CROSS_SYSROOT})
