#!/usr/bin/env bash
# Cross-builds the library and its test suite for 32-bit ARM (the library's real target) with
# Debian's arm-linux-gnueabihf toolchain, and runs the whole suite under qemu-user through ctest.
# GoogleTest is built for the target from /usr/src/googletest first.
#
# Environment:
#   ORV_BUILD_DIR            build directory (default: <repo>/build/armhf)
#   ORV_ARMHF_GTEST_DIR      GoogleTest build and prefix (default: <repo>/build/armhf-gtest)
#   ORV_ARMHF_BUILD_TIMEOUT  seconds for each build (default 1200)
#   ORV_ARMHF_TEST_TIMEOUT   seconds for the test run (default 1200)
#   CI_JOBS                  parallel build jobs (default: nproc)
# Extra arguments go to the library's cmake configure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/armhf}
gtest=${ORV_ARMHF_GTEST_DIR:-$top/build/armhf-gtest}
case $build in /*) ;; *) build=$PWD/$build ;; esac  # the dump root must be absolute
case $gtest in /*) ;; *) gtest=$PWD/$gtest ;; esac
build_timeout=${ORV_ARMHF_BUILD_TIMEOUT:-1200}
test_timeout=${ORV_ARMHF_TEST_TIMEOUT:-1200}
jobs=${CI_JOBS:-$(nproc)}
toolchain=$top/cmake/toolchains/armhf-linux-gnueabihf.cmake
triplet=arm-linux-gnueabihf

"$top/tools/install-deps.sh" build armhf
mkdir -p "$build" "$gtest"

# GoogleTest for the target, rebuilt when the toolchain file or the googletest sources change.
stamp="$(sha256sum "$toolchain" | cut -c1-16) $(dpkg-query -W -f='${Version}' googletest)"
if [ "$(cat "$gtest/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "=== run-armhf-tests: GoogleTest for $triplet"
    rm -rf "$gtest/build" "$gtest/install" "$gtest/stamp"
    {
        cmake -S /usr/src/googletest -B "$gtest/build" --toolchain "$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" \
            -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON &&
            timeout --kill-after=30 "$build_timeout" cmake --build "$gtest/build" -j "$jobs" &&
            cmake --install "$gtest/build"
    } >"$gtest/build.log" 2>&1 || { tail -n 50 "$gtest/build.log"; exit 1; }
    echo "$stamp" >"$gtest/stamp"
fi

# The exported record's layout as a C caller on the target sees it (the header's own static
# asserts check it for C++ when the library builds).
echo "=== run-armhf-tests: PcmDumpConfig layout on $triplet"
"$triplet-gcc" -std=c11 -Wall -Werror -fsyntax-only -I "$top/include" -x c - <<'EOF'
#include <OrvCoreUtils.h>
_Static_assert(sizeof(void*) == 4, "a 32-bit target");
_Static_assert(sizeof(PcmDumpUse) == 4 && sizeof(PcmDumpPoint) == 4, "32-bit enumerations");
_Static_assert(offsetof(PcmDumpConfig, label) == 24, "label after six 32-bit fields");
_Static_assert(sizeof(PcmDumpConfig) == 28, "PcmDumpConfig is 28 bytes");
EOF

echo "=== run-armhf-tests: library and tests for $triplet in $build"
# The orvpcm companion tool runs on the host, and its libraries are not installed for the target.
cmake -S "$top" -B "$build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGTest_DIR="$gtest/install/lib/cmake/GTest" -DORV_FS_ROOT="$build/fsroot" \
    -DORV_BUILD_TESTS=ON -DORV_BUILD_TOOLS=OFF "$@" >"$build/ci-configure.log" 2>&1 \
    || { cat "$build/ci-configure.log"; exit 1; }
timeout --kill-after=30 "$build_timeout" cmake --build "$build" -j "$jobs" \
    >"$build/ci-build.log" 2>&1 \
    || { tail -n 100 "$build/ci-build.log"; echo "run-armhf-tests: build failed"; exit 1; }

library=$build/liborvaudiocoreutils.so
header=$(readelf -h "$library")
if ! grep -q "Class:.*ELF32" <<<"$header" || ! grep -q "Machine:.*ARM" <<<"$header"; then
    echo "run-armhf-tests: $library is not a 32-bit ARM library" >&2
    exit 1
fi

# ctest runs each test program under the emulator. A program that a test itself executes does
# not go through ctest: it runs only if the kernel hands ARM programs to qemu (binfmt_misc).
exclude=()
probe=$build/ci-arm-exec-probe
printf 'int main(void) { return 0; }\n' | "$triplet-gcc" -x c - -o "$probe"
if ! "$probe" 2>/dev/null; then
    needs_exec='^(PcmDumpLoad\.|Lifecycle\.UnloadCycles|TestRoot\.SharedRootIsTakenUnderItsLock)'
    exclude=(-E "${ORV_ARMHF_NEEDS_EXEC:-$needs_exec}")
    echo "run-armhf-tests: this kernel cannot execute ARM programs itself (no binfmt_misc entry" \
        "for qemu-arm): skipping the tests that execute one (${exclude[1]})"
fi

timeout --kill-after=30 "$test_timeout" \
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" "${exclude[@]}"
