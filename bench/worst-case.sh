#!/usr/bin/env bash
# Builds and runs the worst-case benchmark (bench/WorstCaseBench.cpp): an audio thread's write at a
# real 10 ms cadence while another thread cycles commands 14, 13 and 12 over 64 streams, with and
# without I/O pressure from another process, beside a bare write(2) of the same buffers in the
# same run. The build is the Release one that bench/run.sh makes for the platform, with the dump
# root inside the build tree: the figures are of the file system the build tree is on.
#
#   bench/worst-case.sh
#
# Environment: ORV_BENCH_DIR (as for bench/run.sh, default build/bench; the build is its
# <platform> subdirectory), ORV_BENCH_PLATFORM (host or debian, default host), and what the
# program reads: ORV_BENCH_SECONDS (per configuration, default 20), ORV_BENCH_CONFIGS (default
# "quiet pressure"), ORV_BENCH_PRESSURE_MIB (default 1536), ORV_BENCH_CYCLE_MS (default 0: command
# cycles back to back), ORV_BENCH_SCHED (fifo or other, default fifo). Missed targets do not fail
# the run: the exit status is not 0 only when something could not be built or measured.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_top=${ORV_BENCH_DIR:-$top/build/bench}
platform=${ORV_BENCH_PLATFORM:-host}
jobs=${CI_JOBS:-$(nproc)}

groups=(build bench)
case $platform in
    host) ;;
    debian) groups+=(debian-platform) ;;
    *) echo "bench/worst-case.sh: no platform '$platform' (host, debian)" >&2; exit 2 ;;
esac
"$top/tools/install-deps.sh" "${groups[@]}"
mkdir -p "$build_top"
build_top=$(cd "$build_top" && pwd)
build=$build_top/$platform
mkdir -p "$build"

# Configured exactly as bench/run.sh configures it, so that the two share one build.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_PLATFORM="$platform" \
    -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF \
    -DORV_BUILD_TOOLS=OFF -DORV_FS_ROOT="$build/fsroot" >"$build/worst-case-configure.log" 2>&1 \
    || { cat "$build/worst-case-configure.log" >&2; exit 1; }
cmake --build "$build" --target orv_bench_worst_case -j "$jobs" \
    >"$build/worst-case-build.log" 2>&1 || { tail -n 100 "$build/worst-case-build.log" >&2; exit 1; }

cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' || true)
echo "Machine: $(nproc) CPUs (nproc), ${cpu:-unknown CPU}, $(uname -sr)," \
    "$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) of memory"
echo "Platform: $platform"
# The dumpers' constructors may log before the program silences the log; the tables are on
# standard output.
status=0
"$build/bench/orv_bench_worst_case" 2>"$build/worst-case-stderr.txt" || status=$?
if [ $status -ne 0 ]; then
    cat "$build/worst-case-stderr.txt" >&2
    exit $status
fi
