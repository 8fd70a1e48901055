#!/usr/bin/env bash
# Builds the benchmarks and runs each once, briefly, through bench/run.sh, so that they keep
# working. The figures of such a run mean nothing and nothing is asserted on them.
set -euo pipefail
cd "$(dirname "$0")/../.."
ORV_BENCH_DIR=build/ci-bench ORV_BENCH_REPETITIONS=1 ORV_BENCH_MIN_TIME=0.01 \
    timeout 900 bash bench/run.sh
