#!/usr/bin/env bash
# Measures `orvpcm report` of a dump directory of about 500 MB (one stream dumped at track,
# effects and hal, 48 kHz 16-bit stereo, a buffer lost at hal) beside the report of the same
# layout ten times smaller, in one run: time and peak resident memory of each, with the
# audio inside the page and linked beside it. The small directory is the baseline: the ratio of
# the peaks shows whether memory grows with the input. Prints a table and the ratios; judges
# nothing.
#
# Usage: bench/orvpcm_report.sh [--runs N] [--size-mb MB] [--orvpcm PATH]
#   Without --orvpcm the tool is built (Release) in $ORV_BUILD_DIR, default build/bench-orvpcm.
#   --size-mb sets the large directory's size (default 500); the baseline is a tenth of it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=orvpcm_report
source "$top/bench/bench-lib.sh"
runs=3
size_mb=500
orvpcm=""
bench_options "--runs runs" "--size-mb size_mb" "--orvpcm orvpcm" -- "$@"
bench_at_least_one --runs "$runs"
bench_at_least_one --size-mb "$size_mb"
bench_need_sox_and_time
bench_orvpcm
bench_work_dir orvpcm-report-bench

# make_dumps DIR SECONDS: the stream at three points, each SECONDS long; effects at half the
# level, hal as effects with one 10 ms buffer zeroed a third of the way in.
make_dumps() {
    local dir=$1 seconds=$2
    mkdir -p "$dir"
    local track=$dir/playback_track_song_48000hz_16bit_2ch.pcm
    local effects=$dir/playback_effects_song_48000hz_16bit_2ch.pcm
    local hal=$dir/playback_hal_song_48000hz_16bit_2ch.pcm
    # Noise in both channels: a steady tone would let compare align it a period off, and it
    # refuses such an alignment.
    sox -n -r 48000 -e signed-integer -b 16 -c 2 -t raw "$track" synth "$seconds" pinknoise \
        vol 0.5
    sox -t raw -r 48000 -e signed-integer -b 16 -c 2 "$track" -t raw "$effects" vol 0.5
    cp "$effects" "$hal"
    dd if=/dev/zero of="$hal" bs=1920 seek=$((seconds * 100 / 3)) count=1 conv=notrunc \
        status=none
}

# 192000 bytes a second a point, three points.
large_seconds=$((size_mb * 1000000 / 576000))
small_seconds=$(((large_seconds + 5) / 10))
make_dumps "$work/large" "$large_seconds"
make_dumps "$work/small" "$small_seconds"
large_bytes=$(du -cb "$work/large"/*.pcm | tail -n 1 | cut -f1)
small_bytes=$(du -cb "$work/small"/*.pcm | tail -n 1 | cut -f1)

# measure DIR MODE: one report, printing "SECONDS PEAK_KB PAGE_BYTES".
measure() {
    local dir=$1 mode=$2 start end
    rm -f "$work/out"*
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$orvpcm" report "$dir" --audio "$mode" \
        -o "$work/out.html" >/dev/null 2>&1
    end=$(date +%s%N)
    grep -q 'data-new="1"' "$work/out.html" || { echo "orvpcm_report: no new event found" >&2; exit 1; }
    awk -v ns=$((end - start)) -v kb="$(tail -n 1 "$work/peak")" \
        -v page="$(stat -c %s "$work/out.html")" 'BEGIN { printf "%.3f %d %d\n", ns / 1e9, kb, page }'
}

echo "orvpcm report: $large_bytes-byte directory against $small_bytes bytes (3 dumps each), $runs runs each, $(nproc) processors"
printf '%-44s %9s %11s %14s %12s\n' "command" "best (s)" "median (s)" "peak RSS (MB)" "page (MB)"
for mode in inline linked; do
    declare -A peak=()
    for size in small large; do
        measure "$work/$size" "$mode" >/dev/null  # warms the page cache
        rows=()
        for ((i = 0; i < runs; i++)); do rows+=("$(measure "$work/$size" "$mode")"); done
        times=($(printf '%s\n' "${rows[@]}" | cut -d' ' -f1))
        peak[$size]=$(printf '%s\n' "${rows[@]}" | cut -d' ' -f2 | sort -n | tail -n 1)
        page=$(printf '%s\n' "${rows[@]}" | cut -d' ' -f3 | tail -n 1)
        bytes=$small_bytes
        [ "$size" = small ] || bytes=$large_bytes
        printf '%-44s %9.3f %11.3f %14.1f %12.1f\n' \
            "report --audio $mode, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB" "$(best "${times[@]}")" \
            "$(median "${times[@]}")" "$(awk -v kb="${peak[$size]}" 'BEGIN { print kb / 1024 }')" \
            "$(awk -v b="$page" 'BEGIN { print b / 1e6 }')"
    done
    awk -v l="${peak[large]}" -v s="${peak[small]}" -v m="$mode" 'BEGIN {
        printf "--audio %s: peak memory of the large / the small directory: %.2f (target: about 1); large: %.1f MB (target: at most 64 MB)\n", m, l / s, l / 1024 }'
    unset peak
done
