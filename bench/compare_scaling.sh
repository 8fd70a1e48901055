#!/usr/bin/env bash
# Shows that `orvpcm compare` takes time in proportion to the dumps' length, in bounded memory:
# one stream at four points (48 kHz track, sox's resampler to 16 kHz, an equaliser 5 ms later,
# hal 10 ms later) made at 30, 60, 120 and 240 s of the same sound, each compared three times.
# Prints the median time and the peak memory of each length, and its time per second of dump
# as a ratio to the shortest one's, measured in the same run (linear: near 1 throughout).
#
# Usage: bench/compare_scaling.sh [--orvpcm PATH] [--lengths "S S..."]
#   Without --orvpcm the tool is built (Release) in $ORV_BUILD_DIR, default build/bench-orvpcm.
#   --lengths gives other lengths in seconds (at most 240), the shortest first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=compare_scaling
source "$top/bench/bench-lib.sh"
orvpcm=""
lengths="30 60 120 240"
bench_options "--orvpcm orvpcm" "--lengths lengths" -- "$@"
bench_need_sox_and_time
bench_orvpcm
bench_work_dir orvpcm-scaling
raw48=(-t raw -r 48000 -e signed-integer -b 16 -c 2)
raw16=(-t raw -r 16000 -e signed-integer -b 16 -c 2)
# Pink noise with a slow swell: broadband, never periodic, never silent.
sox -n "${raw48[@]}" "$work/source.raw" synth 240 pinknoise tremolo 0.5 40 vol 0.3

printf '%-10s %12s %14s %16s %10s\n' "length (s)" "median (s)" "peak RSS (MB)" "s per dump min" "ratio"
base=""
for length in $lengths; do
    dir=$work/$length
    mkdir -p "$dir"
    sox "${raw48[@]}" "$work/source.raw" "${raw48[@]}" "$dir/playback_track_s_48000hz_16bit_2ch.pcm" trim 0 "$length"
    sox "${raw48[@]}" "$dir/playback_track_s_48000hz_16bit_2ch.pcm" "${raw16[@]}" \
        "$dir/playback_resampler_s_16000hz_16bit_2ch.pcm" rate 16000
    sox "${raw16[@]}" "$dir/playback_resampler_s_16000hz_16bit_2ch.pcm" "${raw16[@]}" \
        "$dir/playback_effects_s_16000hz_16bit_2ch.pcm" vol 0.5 equalizer 300 1q -4 \
        equalizer 2500 2q +5 pad 0.005
    sox "${raw16[@]}" "$dir/playback_effects_s_16000hz_16bit_2ch.pcm" "${raw16[@]}" \
        "$dir/playback_hal_s_16000hz_16bit_2ch.pcm" vol -3dB pad 0.010
    times=()
    peak=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/peak" "$orvpcm" compare "$dir" >/dev/null
        end=$(date +%s%N)
        times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }')")
        kb=$(tail -n 1 "$work/peak")
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    seconds=$(median "${times[@]}")
    per_minute=$(awk -v s="$seconds" -v l="$length" 'BEGIN { printf "%.4f", s * 60 / l }')
    [ -n "$base" ] || base=$per_minute
    printf '%-10s %12.4f %14.1f %16.4f %10.2f\n' "$length" "$seconds" \
        "$(awk -v kb="$peak" 'BEGIN { print kb / 1024 }')" "$per_minute" \
        "$(awk -v p="$per_minute" -v b="$base" 'BEGIN { print p / b }')"
done
echo "ratio: time per second of dump against the ${lengths%% *} s dumps' (linear: near 1)"
