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

# What the library was compiled against and links, then the demo on Debian's liblog.
bash "$top/.ci/checks/debian-linkage.sh" "$build"
bash "$top/.ci/checks/debian-demo.sh" "$build"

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
