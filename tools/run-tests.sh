#!/usr/bin/env bash
# Builds the library and its test suite (dump root inside the build tree) and runs every test.
# Configure and build output go to logs in the build directory (shown when they fail); what was
# built and skipped, and the tests, are printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/test}
jobs=$(nproc)

"$top/tools/install-deps.sh" build tools
mkdir -p "$build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
        -DORV_BUILD_TESTS=ON "$@" >"$build/configure.log" 2>&1; then
    cat "$build/configure.log"
    echo "run-tests: configuring failed (log: $build/configure.log)" >&2
    exit 1
fi
grep -e '^-- orvaudiocoreutils' -e 'Warning' "$build/configure.log" || true
echo "run-tests: building in $build"
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
    grep -e 'error' -e 'Error' -A5 "$build/build.log" | head -n 80
    echo "run-tests: the build failed (log: $build/build.log)" >&2
    exit 1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs"
