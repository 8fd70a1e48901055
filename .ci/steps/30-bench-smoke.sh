#!/usr/bin/env bash
# Builds the benchmarks and runs each once, briefly, through bench/run.sh, so that they keep
# working. The figures of such a run mean nothing and nothing is asserted on them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
ORV_BENCH_DIR=${ORV_BENCH_DIR:-$top/build/ci-bench} ORV_BENCH_REPETITIONS=1 \
    ORV_BENCH_MIN_TIME=0.01 timeout --kill-after=30 900 bash "$top/bench/run.sh"
