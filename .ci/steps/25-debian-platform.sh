#!/usr/bin/env bash
# The genuine platform API: the library built and linked against Debian's packaging of the
# platform's utility and log libraries (only the property stand-in kept), the demo and the whole
# test suite run on it. Every symbol is bound at link and at load time, so anything the real API
# lacks fails here.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/debian-platform}
jobs=${CI_JOBS:-$(nproc)}

bash "$top/tools/install-deps.sh" build debian-platform
mkdir -p "$build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_PLATFORM=debian \
    -DORV_FS_ROOT="$build/fsroot" -DORV_BUILD_TESTS=ON -DORV_BUILD_EXAMPLES=ON \
    -DORV_BUILD_TOOLS=OFF -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-undefined \
    >"$build/ci-configure.log" 2>&1 || { cat "$build/ci-configure.log"; exit 1; }
timeout --kill-after=30 1500 cmake --build "$build" -j "$jobs" >"$build/ci-build.log" 2>&1 \
    || { tail -n 100 "$build/ci-build.log"; echo "debian-platform: build failed"; exit 1; }

# The library's objects were compiled against Debian's headers, none of the stand-ins' but the
# property header, and the library links Debian's libraries.
stand_ins=$top/src/platform/include/
objects=$build/CMakeFiles/orvaudiocoreutils.dir
if grep -rl --include='*.d' -e "$stand_ins" "$objects"; then
    echo "debian-platform: the objects above include host stand-in headers" >&2
    exit 1
fi
if ! grep -rqs --include='*.d' -e "/android/utils/String8.h" "$objects"; then
    echo "debian-platform: no object was compiled against Debian's utils/String8.h" >&2
    exit 1
fi
needed=$(readelf -d "$build/liborvaudiocoreutils.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libutils.so.0 liblog.so.0 liborv_platform_properties.so.1; do
    if ! grep -qx "$library" <<<"$needed"; then
        echo "debian-platform: not linked to $library" >&2
        exit 1
    fi
done
if grep -q orv_platform_host <<<"$needed"; then
    echo "debian-platform: linked to the host stand-ins" >&2
    exit 1
fi
echo "debian-platform: liborvaudiocoreutils.so needs: $(echo "$needed" | tr '\n' ' ')"

# Debian's liblog drops lines below INFO off a device; the library logs at VERBOSE and DEBUG.
# A preloaded constructor lowers the threshold, so that the demo shows the library's lines as
# the platform's logger writes them.
multiarch=$(gcc -print-multiarch)
cc -shared -fPIC -Wall -Werror -I /usr/include/android -o "$build/ci-log-verbose.so" -x c - \
    -L "/usr/lib/$multiarch/android" -Wl,-rpath,"/usr/lib/$multiarch/android" -llog <<'EOF_C'
#include <android/log.h>
__attribute__((constructor)) static void logEverything(void) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}
EOF_C

# The demo, on a fresh root, with every symbol bound before it starts.
rm -rf "$build/fsroot"
status=0
LD_BIND_NOW=1 LD_PRELOAD="$build/ci-log-verbose.so" \
    timeout --kill-after=10 120 "$build/examples/orv_demo" "$build/fsroot" \
    >"$build/demo.log" 2>&1 || status=$?
cat "$build/demo.log"
if [ $status -ne 0 ]; then
    echo "debian-platform: the demo failed (exit $status)" >&2
    exit 1
fi
if ! find "$build/fsroot/data/vendor/log/audiopcm" -name '*.pcm' -size +0 | grep -q .; then
    echo "debian-platform: the demo wrote no dump file" >&2
    exit 1
fi
if ! grep -q "OrvPcmDump" "$build/demo.log"; then
    echo "debian-platform: no line of the library came through Debian's liblog" >&2
    exit 1
fi
echo "debian-platform: the demo ran on Debian's libutils and liblog"

# The test suite, on Debian's libutils and liblog: the test support hooks the genuine liblog's
# logger. Each case has its own timeout (the tests' TIMEOUT property); the whole run is bounded.
status=0
LD_BIND_NOW=1 timeout --kill-after=30 1200 ctest --test-dir "$build" -j "$jobs" \
    --output-on-failure >"$build/ci-ctest.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    grep -v -E '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)' "$build/ci-ctest.log" \
        | tail -n 300
    echo "debian-platform: the test suite failed (exit $status)" >&2
    exit 1
fi
echo "debian-platform: $(grep -E '^[0-9]+% tests passed' "$build/ci-ctest.log")"
