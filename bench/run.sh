#!/usr/bin/env bash
# Builds the benchmarks (Release, dump root inside the build tree), runs them and prints the
# table of figures, ratios against their same-run baselines, and target verdicts.
#
#   bench/run.sh [extra orv_bench / Google Benchmark flags...]
#
# Environment: ORV_BENCH_DIR (build directory, default build/bench), ORV_BENCH_REPETITIONS
# (default 15; figures are medians), ORV_BENCH_MIN_TIME (seconds per repetition, default 0.1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BENCH_DIR:-$top/build/bench}
repetitions=${ORV_BENCH_REPETITIONS:-15}
min_time=${ORV_BENCH_MIN_TIME:-0.1}
jobs=${CI_JOBS:-$(nproc)}

"$top/tools/install-deps.sh" build bench
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON \
    -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF -DORV_BUILD_TOOLS=OFF \
    -DORV_FS_ROOT="$build/fsroot" >"$build/bench-configure.log"
cmake --build "$build" --target orv_bench -j "$jobs" >"$build/bench-build.log"

# Repetitions of different benchmarks are interleaved, so that a slow phase of the machine does
# not land on a figure and spare its baseline.
interleave=false
[ "$repetitions" -gt 1 ] && interleave=true
log="$build/bench-output.txt"
"$build/bench/orv_bench" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving="$interleave" \
    --benchmark_out="$build/bench-results.json" \
    --benchmark_out_format=json "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}

cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' || true)
echo "Machine: $(nproc) CPUs (nproc), ${cpu:-unknown CPU}, $(uname -sr)"
echo "Dump files on: $(df -PT "$build/fsroot" | awk 'NR == 2 { print $2 }') file system"
sed -n '/^Figures:/,$p' "$log"
echo
echo "Full output: $log"
