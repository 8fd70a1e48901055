#!/usr/bin/env bash
# The installed package, as another project uses it: for each platform, the library is installed
# into a temporary prefix and small consumers are built against it and run, with nothing on
# LD_LIBRARY_PATH: the examples (C and C++) through find_package, the C example through
# pkg-config. A second, device-path install checks that the README's plain pkg-config command
# compiles and links, and that the loader finds what it needs (that program is not run: it would
# write under the real /data).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
base=${ORV_BUILD_DIR:-$top/build/ci-install}
jobs=${CI_JOBS:-$(nproc)}
unset LD_LIBRARY_PATH

bash "$top/tools/install-deps.sh" build debian-platform

# run <log> <seconds> <command...>: runs quietly into <log>; on failure shows its end and stops.
run() {
    local log=$1 seconds=$2
    shift 2
    if ! timeout --kill-after=10 "$seconds" "$@" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "install-consumers: failed: $* (log: $log)" >&2
        exit 1
    fi
}

# install_library <build dir> <prefix> <cmake options...>: the library alone, installed.
install_library() {
    local build=$1 prefix=$2
    shift 2
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    run "$build/configure.log" 300 cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF -DORV_BUILD_TOOLS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    run "$build/build.log" 900 cmake --build "$build" -j "$jobs"
    run "$build/install.log" 120 cmake --install "$build"
}

# expect_dump <root> <what>: the C example's file, one second of 48 kHz stereo 16-bit.
expect_dump() {
    local file=$1/data/vendor/log/audiopcm/playback_hal_c_hal_48000hz_16bit_2ch.pcm
    local size
    size=$(stat -c %s "$file" 2>/dev/null || echo none)
    if [ "$size" != 192000 ]; then
        echo "install-consumers: $2 left $file of $size bytes, not 192000" >&2
        exit 1
    fi
}

for platform in host debian; do
    build=$base/$platform
    prefix=$build/prefix
    root=$build/fsroot
    install_library "$build/library" "$prefix" -DORV_PLATFORM="$platform" -DORV_FS_ROOT="$root"

    # What goes where: the versioned libraries, the library's run path, and no build path in it.
    lib=$(find "$prefix" -name liborvaudiocoreutils.so.1 -print -quit)
    [ -n "$lib" ] || { echo "install-consumers: no liborvaudiocoreutils.so.1 installed" >&2; exit 1; }
    if ! readelf -d "$lib" | grep -q 'R.*PATH.*\[\$ORIGIN'; then
        echo "install-consumers: $lib has no \$ORIGIN run path" >&2
        exit 1
    fi
    if readelf -d "$lib" | grep -F "$build/library"; then
        echo "install-consumers: $lib keeps a build-tree run path" >&2
        exit 1
    fi
    platform_lib=orv_platform_host
    [ "$platform" = host ] || platform_lib=orv_platform_properties
    if ! readelf -d "$(dirname "$lib")/lib$platform_lib.so.1" | grep -q "SONAME.*lib$platform_lib.so.1"; then
        echo "install-consumers: lib$platform_lib.so.1 has no SONAME of its own" >&2
        exit 1
    fi

    # C and C++ through find_package: the examples, built on their own against the prefix.
    rm -rf "$build/examples"
    run "$build/examples-configure.log" 300 cmake -S "$top/examples" -B "$build/examples" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix"
    run "$build/examples-build.log" 900 cmake --build "$build/examples" -j "$jobs"
    rm -rf "$root"
    run "$build/demo.log" 120 "$build/examples/orv_demo" "$root"
    if ! find "$root/data/vendor/log/audiopcm" -name 'playback_*.pcm' -size +0 | grep -q .; then
        echo "install-consumers: the demo built against the package wrote no dump file" >&2
        exit 1
    fi
    rm -rf "$root"
    mkdir -p "$root/data/vendor/log"
    run "$build/c-cmake.log" 60 "$build/examples/c_hal_example"
    expect_dump "$root" "the C example built with find_package"

    # C through pkg-config. With a dump root its flags hold a quoted string, escaped as
    # pkg-config escapes: make and the shell's eval read it back.
    export PKG_CONFIG_PATH=$(dirname "$lib")/pkgconfig
    rm -rf "$root"
    mkdir -p "$root/data/vendor/log"
    run "$build/c-pkgconfig-build.log" 120 bash -c \
        "eval cc -o '$build/c_hal_pkgconfig' '$top/examples/c_hal_example.c' \
        \$(pkg-config --cflags --libs orvaudiocoreutils) -lm"
    run "$build/c-pkgconfig.log" 60 "$build/c_hal_pkgconfig"
    expect_dump "$root" "the C example built with pkg-config"
    unset PKG_CONFIG_PATH
    echo "install-consumers: $platform: find_package (C, C++) and pkg-config (C) consumers ran"
done

# The README's command as written, against an install with the device paths.
build=$base/device-paths
install_library "$build/library" "$build/prefix" -DORV_PLATFORM=host
PKG_CONFIG_PATH=$(dirname "$(find "$build/prefix" -name orvaudiocoreutils.pc -print -quit)")
export PKG_CONFIG_PATH
run "$build/c-pkgconfig-build.log" 120 bash -c \
    "cc -o '$build/c_hal_pkgconfig' '$top/examples/c_hal_example.c' \
    \$(pkg-config --cflags --libs orvaudiocoreutils) -lm"
# The loader resolves every library it needs (as ldd does: nothing of the program runs).
LD_TRACE_LOADED_OBJECTS=1 "$build/c_hal_pkgconfig" >"$build/c-pkgconfig-libraries.log" 2>&1
if grep -q "not found" "$build/c-pkgconfig-libraries.log" \
        || ! grep -q "liborv_platform_host.so.1 => $build/prefix" "$build/c-pkgconfig-libraries.log"; then
    cat "$build/c-pkgconfig-libraries.log"
    echo "install-consumers: the device-path program does not find its libraries" >&2
    exit 1
fi
echo "install-consumers: the README's pkg-config command links against a device-path install"
