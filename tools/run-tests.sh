#!/usr/bin/env bash
# Builds the library and its test suite (dump root inside the build tree) and runs every test.
# Configure and build output go to logs in the build directory (shown when they fail); each stage
# prints a line as it starts, and what was built and skipped, and the tests, are printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    cat <<'USAGE'
Usage: tools/run-tests.sh [-j N | --jobs N] [--help] [CMAKE-OPTION...]

Installs what the build needs (tools/install-deps.sh build tools), configures a RelWithDebInfo
build with its dump root inside the build tree, builds it and runs the whole test suite.

  -j N, --jobs N  parallel build jobs and test processes (default: $CI_JOBS, else every
                  processor)
  --help          this text
  CMAKE-OPTION    passed to the configure, e.g. -DORV_BUILD_TOOLS=OFF

Environment: ORV_BUILD_DIR, the build directory (default: <repo>/build/test); CI_JOBS.
USAGE
}

script=run-tests build_name=test stage_fd=1
source "$top/tools/build-args.sh"

stage "installing what the build needs, if anything is missing"
"$top/tools/install-deps.sh" build tools
mkdir -p "$build"
stage "configuring in $build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
        -DORV_BUILD_TESTS=ON ${cmake_args[@]+"${cmake_args[@]}"} >"$build/configure.log" 2>&1; then
    cat "$build/configure.log"
    echo "run-tests: configuring failed (log: $build/configure.log)" >&2
    exit 1
fi
grep -e '^-- orvaudiocoreutils' -e 'Warning' "$build/configure.log" || true
stage "building with $jobs jobs (log: $build/build.log)"
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
    grep -e 'error' -e 'Error' -A5 "$build/build.log" | head -n 80
    echo "run-tests: the build failed (log: $build/build.log)" >&2
    exit 1
fi
stage "running the tests"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
stage "done"
exit $status
