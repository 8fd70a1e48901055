#!/usr/bin/env bash
# Builds the benchmarks and runs each once, briefly, through bench/run.sh, on both platforms (the
# host stand-ins and Debian's libutils/liblog), so that they keep working. The figures of such a
# run mean nothing and nothing is asserted on them; only that every figure was measured and every
# allocation counted, on each platform.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORV_BENCH_DIR:-$top/build/ci-bench}
mkdir -p "$build"
status=0
ORV_BENCH_DIR=$build ORV_BENCH_PLATFORMS="host debian" ORV_BENCH_REPETITIONS=1 \
    ORV_BENCH_MIN_TIME=0.01 timeout --kill-after=30 1500 bash "$top/bench/run.sh" \
    >"$build/ci-bench.txt" 2>&1 || status=$?
cat "$build/ci-bench.txt"
if [ $status -ne 0 ]; then
    echo "bench-smoke: bench/run.sh failed (exit $status)" >&2
    exit 1
fi
if ! grep -q '^| Figure .*host stand-ins.*Debian libutils/liblog' "$build/ci-bench.txt"; then
    echo "bench-smoke: the table lacks a platform's columns" >&2
    exit 1
fi
if grep -E '^\|' "$build/ci-bench.txt" | grep -q -E 'not measured|not counted'; then
    echo "bench-smoke: a figure was not measured or not counted on some platform" >&2
    exit 1
fi
