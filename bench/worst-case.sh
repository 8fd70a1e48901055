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
bench=bench/worst-case.sh
source "$top/bench/bench-lib.sh"
platform=${ORV_BENCH_PLATFORM:-host}

bench_install "$platform"
bench_build_top
# The build that bench/run.sh makes for the platform, configured alike.
bench_build "$platform" worst-case orv_bench_worst_case
build=$build_top/$platform

echo "$(bench_machine)," \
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
