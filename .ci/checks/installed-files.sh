#!/usr/bin/env bash
# Checks what an install of the library laid down under <prefix>: the versioned libraries, the
# library's $ORIGIN run path and no build-tree run path in it, the platform library's own SONAME,
# the configuration header beside the public header, and no compile definition in the package's
# pkg-config and CMake files (the configuration header carries the root).
#
# Usage: .ci/checks/installed-files.sh <prefix> <platform: host|debian> <library build dir>
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 <prefix> <host|debian> <library build dir>" >&2; exit 2; }
prefix=$1 platform=$2 build=$3
fail() { echo "installed-files: $*" >&2; exit 1; }

lib=$(find "$prefix" -name liborvaudiocoreutils.so.1 -print -quit)
[ -n "$lib" ] || fail "no liborvaudiocoreutils.so.1 under $prefix"
readelf -d "$lib" | grep -q 'R.*PATH.*\[\$ORIGIN' || fail "$lib has no \$ORIGIN run path"
if readelf -d "$lib" | grep -F "$build"; then
    fail "$lib keeps a build-tree run path"
fi
platform_lib=orv_platform_host
[ "$platform" = host ] || platform_lib=orv_platform_properties
readelf -d "$(dirname "$lib")/lib$platform_lib.so.1" | grep -q "SONAME.*lib$platform_lib.so.1" \
    || fail "lib$platform_lib.so.1 has no SONAME of its own"

include=$prefix/include
[ -f "$include/OrvCoreUtils.h" ] || fail "no include/OrvCoreUtils.h"
[ -f "$include/orv/OrvConfig.h" ] || fail "no include/orv/OrvConfig.h beside the header"
grep -q "^#define ORV_PLATFORM_NAME \"$platform\"" "$include/orv/OrvConfig.h" \
    || fail "include/orv/OrvConfig.h does not name the platform $platform"

pcdir=$(dirname "$lib")/pkgconfig
cmakedir=$(dirname "$lib")/cmake/OrvAudioCoreUtils
if grep -n -e '^Cflags:.*-D' "$pcdir"/*.pc; then
    fail "the pkg-config files above carry a compile definition"
fi
if grep -n -e 'INTERFACE_COMPILE_DEFINITIONS' "$cmakedir"/*.cmake; then
    fail "the CMake package above carries a compile definition"
fi
echo "installed-files: $platform: libraries, run paths, headers and package files as expected"
