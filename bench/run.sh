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
build_top=${ORV_BENCH_DIR:-$top/build/bench}
read -r -a platforms <<<"${ORV_BENCH_PLATFORMS:-host debian}"
repetitions=${ORV_BENCH_REPETITIONS:-15}
min_time=${ORV_BENCH_MIN_TIME:-0.1}
jobs=${CI_JOBS:-$(nproc)}

groups=(build bench)
for platform in "${platforms[@]}"; do
    case $platform in
        host) ;;
        debian) groups+=(debian-platform) ;;
        *) echo "bench/run.sh: no platform '$platform' (host, debian)" >&2; exit 2 ;;
    esac
done
"$top/tools/install-deps.sh" "${groups[@]}"
mkdir -p "$build_top"
build_top=$(cd "$build_top" && pwd)

# Repetitions of different benchmarks are interleaved, so that a slow phase of the machine does
# not land on a figure and spare its baseline.
interleave=false
[ "$repetitions" -gt 1 ] && interleave=true

columns=()
for platform in "${platforms[@]}"; do
    build=$build_top/$platform
    mkdir -p "$build"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_PLATFORM="$platform" \
        -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF \
        -DORV_BUILD_TOOLS=OFF -DORV_FS_ROOT="$build/fsroot" >"$build/bench-configure.log" 2>&1 \
        || { cat "$build/bench-configure.log" >&2; exit 1; }
    cmake --build "$build" --target orv_bench orv_bench_table -j "$jobs" \
        >"$build/bench-build.log" 2>&1 || { tail -n 100 "$build/bench-build.log" >&2; exit 1; }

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

cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' || true)
echo "Machine: $(nproc) CPUs (nproc), ${cpu:-unknown CPU}, $(uname -sr)"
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
