#!/usr/bin/env bash
# Builds the benchmarks (Release, dump root inside the build tree) once per platform the library
# can link (the host stand-ins, Debian's libutils and liblog), runs each, and prints the table of
# figures with a column pair per platform: ratios against baselines measured in the same run,
# and target verdicts.
#
#   bench/run.sh [extra orv_bench / Google Benchmark flags...]
#
# Environment: ORV_BENCH_DIR (build directory, default build/bench, a subdirectory per platform),
# ORV_BENCH_PLATFORMS (default "host debian"), ORV_BENCH_REPETITIONS (default 15; figures are
# medians), ORV_BENCH_MIN_TIME (seconds per repetition, default 0.1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=bench/run.sh
source "$top/bench/bench-lib.sh"
read -r -a platforms <<<"${ORV_BENCH_PLATFORMS:-host debian}"
repetitions=${ORV_BENCH_REPETITIONS:-15}
min_time=${ORV_BENCH_MIN_TIME:-0.1}

bench_install "${platforms[@]}"
bench_build_top

# Repetitions of different benchmarks are interleaved, so that a slow phase of the machine does
# not land on a figure and spare its baseline.
interleave=false
[ "$repetitions" -gt 1 ] && interleave=true

columns=()
for platform in "${platforms[@]}"; do
    bench_build "$platform" bench orv_bench orv_bench_table
    build=$build_top/$platform

    log="$build/bench-output.txt"
    ORV_BENCH_FIGURES="$build/bench-figures.tsv" "$build/bench/orv_bench" \
        --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
        --benchmark_enable_random_interleaving="$interleave" \
        --benchmark_out="$build/bench-results.json" \
        --benchmark_out_format=json "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        exit 1
    }
    case $platform in
        host) columns+=("host stand-ins=$build/bench-figures.tsv") ;;
        debian) columns+=("Debian libutils/liblog=$build/bench-figures.tsv") ;;
    esac
done

bench_machine
echo "Dump files on: $(df -PT "$build_top" | awk 'NR == 2 { print $2 }') file system"
echo "Figures: medians of $repetitions repetition(s) per platform, each platform in a run of its"
echo "own; value / baseline, ratio = figure / baseline of the same run; waits: median of the"
echo "repetitions' medians and the longest of all, in microseconds"
echo
"$build_top/${platforms[0]}/bench/orv_bench_table" "${columns[@]}"
echo
for platform in "${platforms[@]}"; do
    echo "Full output ($platform): $build_top/$platform/bench-output.txt"
done
