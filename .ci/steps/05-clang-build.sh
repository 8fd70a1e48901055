#!/usr/bin/env bash
# Warnings are errors with clang++ as well as g++: build everything once with clang.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build/ci-clang
bash "$top/tools/install-deps.sh" build clang tools
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DORV_FS_ROOT="$build/fsroot" >/dev/null
timeout 900 cmake --build "$build" -j "${CI_JOBS:-2}"
