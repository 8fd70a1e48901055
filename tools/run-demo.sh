#!/usr/bin/env bash
# Builds the library and its demo (dump root inside the build tree) and runs the demo on a fresh
# root: the previous run's root is removed first, so the listing shows this run only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/demo}

"$top/tools/install-deps.sh" build tools
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
    -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -rf "$build/fsroot"
"$build/examples/orv_demo" "$build/fsroot"
