#!/usr/bin/env bash
# The installed package, as another project uses it: for each platform, the library is installed
# into a temporary prefix and small consumers are built against it and run, with nothing on
# LD_LIBRARY_PATH: the examples (C and C++) through find_package, a C and a C++ program through
# pkg-config in the plain shell form (.ci/checks/pkgconfig-consumers.sh); what the install laid
# down is checked by .ci/checks/installed-files.sh. A second, device-path install checks that the
# same commands compile and link, and that the loader finds what the programs need (they are not
# run: they would write under the real /data).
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

    bash "$top/.ci/checks/installed-files.sh" "$prefix" "$platform" "$build/library"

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

    # C and C++ through pkg-config, as the README writes the command.
    bash "$top/.ci/checks/pkgconfig-consumers.sh" "$prefix" "$build/pkgconfig"
    echo "install-consumers: $platform: find_package (C, C++) and pkg-config (C, C++) consumers ran"
done

# The README's commands as written, against an install with the device paths.
build=$base/device-paths
install_library "$build/library" "$build/prefix" -DORV_PLATFORM=host
bash "$top/.ci/checks/installed-files.sh" "$build/prefix" host "$build/library"
bash "$top/.ci/checks/pkgconfig-consumers.sh" "$build/prefix" "$build/pkgconfig"
