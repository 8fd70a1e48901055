#!/usr/bin/env bash
# Times `orvpcm wav` against sox converting the same 11.52 MB record dump (60 s of 48 kHz 16-bit
# stereo, the record dump's cap) with its parameters typed, side by side in one run, and times
# `orvpcm plot` of the same file. Prints a table; judges nothing.
#
# Usage: bench/orvpcm_vs_sox.sh [--runs N] [--orvpcm PATH]
#   Without --orvpcm the tool is built (Release) in $ORV_BUILD_DIR, default build/bench-orvpcm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=5
orvpcm=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --orvpcm) orvpcm=$2; shift 2 ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) echo "orvpcm_vs_sox: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ "$runs" -ge 1 ] 2>/dev/null || { echo "orvpcm_vs_sox: --runs needs a number >= 1" >&2; exit 2; }
command -v sox >/dev/null || { echo "orvpcm_vs_sox: needs sox (tools/install-deps.sh tools)" >&2; exit 2; }

if [ -z "$orvpcm" ]; then
    build=${ORV_BUILD_DIR:-$top/build/bench-orvpcm}
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TOOLS=ON \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF -DORV_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target orvpcm -j "$(nproc)" >/dev/null
    orvpcm=$build/tools/orvpcm/orvpcm
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvpcm-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/rec_1" "$work/out"
input=$work/rec_1/record_proxy_mic_48000hz_16bit_2ch.pcm
sox -n -r 48000 -e signed-integer -b 16 -c 2 -t raw "$input" synth 60 sine 440 pinknoise vol 0.5
bytes=$(stat -c %s "$input")
[ "$bytes" -eq 11520000 ] || { echo "orvpcm_vs_sox: made $bytes bytes, not 11520000" >&2; exit 1; }

orvpcm_wav=$work/out/record_proxy_mic_48000hz_16bit_2ch.wav
sox_wav=$work/out/sox.wav
plot_png=$work/out/plot.png

# Seconds taken by one command, its output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
run_orvpcm_wav() { rm -f "$orvpcm_wav"; seconds "$orvpcm" wav "$input" -o "$work/out"; }
run_sox() {
    rm -f "$sox_wav"
    seconds sox -t raw -r 48000 -e signed-integer -b 16 -c 2 "$input" "$sox_wav"
}
run_plot() { rm -f "$plot_png"; seconds "$orvpcm" plot "$input" -o "$plot_png"; }

# One untimed round warms the page cache for both; then they take turns going first.
run_orvpcm_wav >/dev/null; run_sox >/dev/null; run_plot >/dev/null
cmp -s <(tail -c +45 "$orvpcm_wav") "$input" || { echo "orvpcm_vs_sox: WAV data differs" >&2; exit 1; }
wav_times=(); sox_times=(); plot_times=()
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
        wav_times+=("$(run_orvpcm_wav)"); sox_times+=("$(run_sox)")
    else
        sox_times+=("$(run_sox)"); wav_times+=("$(run_orvpcm_wav)")
    fi
    plot_times+=("$(run_plot)")
done

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wav_median=$(median "${wav_times[@]}")
sox_median=$(median "${sox_times[@]}")
echo "orvpcm vs sox: $bytes-byte record dump (48000 Hz, 16-bit, 2 ch), $runs runs each"
printf '%-52s %9s %11s\n' "command" "best (s)" "median (s)"
printf '%-52s %9.4f %11.4f\n' "orvpcm wav FILE -o DIR" "$(best "${wav_times[@]}")" "$wav_median"
printf '%-52s %9.4f %11.4f\n' "sox -t raw -r 48000 -e signed-integer -b 16 -c 2" \
    "$(best "${sox_times[@]}")" "$sox_median"
printf '%-52s %9.4f %11.4f\n' "orvpcm plot FILE -o OUT.png" "$(best "${plot_times[@]}")" \
    "$(median "${plot_times[@]}")"
awk -v o="$wav_median" -v s="$sox_median" \
    'BEGIN { printf "sox / orvpcm wav (medians): %.2f (above 1: orvpcm is faster)\n", s / o }'
