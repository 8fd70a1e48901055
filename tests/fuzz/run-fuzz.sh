#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, with the library under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time, starting from the committed seed
# corpus. A crash, a sanitizer report or a broken invariant fails the run and leaves the input
# that caused it in the work directory's artifacts/.
#
# Usage: tests/fuzz/run-fuzz.sh <seconds>
# Environment:
#   ORV_FUZZ_BUILD_DIR  build directory (default: <repo>/build/fuzz); its fsroot/ is the dump root
#   CI_JOBS             parallel build jobs (default: nproc)
set -euo pipefail
seconds=${1:?usage: $0 <seconds>}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORV_FUZZ_BUILD_DIR:-$top/build/fuzz}
jobs=${CI_JOBS:-$(nproc)}
work=$build/fuzz-work

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_FS_ROOT="$build/fsroot" -DORV_BUILD_TESTS=ON -DORV_BUILD_FUZZ=ON \
    -DORV_BUILD_EXAMPLES=OFF -DORV_BUILD_TOOLS=OFF \
    -DORV_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target orv_fuzz

# New inputs go to the work corpus (the first directory); the committed seeds stay as they are.
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/fuzz.log
echo "orv_fuzz: ${seconds} s from $(ls "$top/tests/fuzz/corpus" | wc -l) seeds; log in $log"
status=0
timeout --kill-after=30 $((seconds + 300)) "$build/tests/fuzz/orv_fuzz" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 -len_control=20 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$top/tests/fuzz/corpus" >"$log" 2>&1 || status=$?
grep -E '^(INFO: Seed|#[0-9]+ +(INITED|DONE))|^Done|^stat::|invariant|ERROR|SUMMARY|artifact' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "orv_fuzz: failed (status $status); the last lines of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
fi
echo "orv_fuzz: no crash"
