#!/usr/bin/env bash
# Builds the library and its test suite (dump root inside the build tree) and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/test}
jobs=$(nproc)

"$top/tools/install-deps.sh" build tools
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
    -DORV_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
