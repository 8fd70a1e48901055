#!/usr/bin/env bash
# Builds the benchmarks and runs each once, briefly, through bench/run.sh, on both platforms (the
# host stand-ins and Debian's libutils/liblog), and the worst-case benchmark for a few seconds per
# configuration through bench/worst-case.sh, so that they keep working. The figures of such a run
# mean nothing and nothing is asserted on them; only that every figure was measured and every
# allocation counted, on each platform, and that the worst case printed both of its tables.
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

# The worst case reuses the host build that bench/run.sh made.
status=0
ORV_BENCH_DIR=$build ORV_BENCH_PLATFORM=host ORV_BENCH_SECONDS=2 \
    ORV_BENCH_CONFIGS="quiet pressure" timeout --kill-after=30 300 \
    bash "$top/bench/worst-case.sh" >"$build/ci-worst-case.txt" 2>&1 || status=$?
cat "$build/ci-worst-case.txt"
if [ $status -ne 0 ]; then
    echo "bench-smoke: bench/worst-case.sh failed (exit $status)" >&2
    exit 1
fi
for row in '| orv_pcm_writec, 4 streams |' '| bare write(2), 4 plain files |' \
    '| max within 2 ms of the bare write'; do
    if [ "$(grep -c -F "$row" "$build/ci-worst-case.txt")" -ne 2 ]; then
        echo "bench-smoke: the worst case lacks a row '$row' in one of its configurations" >&2
        exit 1
    fi
done
