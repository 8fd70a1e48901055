#!/usr/bin/env bash
# Times `orvpcm wav` against sox converting the same 11.52 MB record dump (60 s of 48 kHz 16-bit
# stereo, the record dump's cap) with its parameters typed, side by side in one run, and
# `orvpcm plot` against `sox ... -n spectrogram` and `orvpcm stats` against `sox ... -n stats` of
# the same file, time and peak memory. Prints tables and ratios; judges nothing.
#
# Usage: bench/orvpcm_vs_sox.sh [--runs N] [--orvpcm PATH] [--large] [--real CORPUS]
#   Without --orvpcm the tool is built (Release) in $ORV_BUILD_DIR, default build/bench-orvpcm.
#   --large also compares the plots and stats of a 500 MB dump (2604 s), which takes about a
#   minute.
#   --real also compares stats on real recordings (tools/corpus/build-real-corpus.sh CORPUS is
#   run when CORPUS has no dumps yet): music, speech, drums, event sounds and telephone prompts
#   at 48 kHz, 16-bit stereo, repeated to 230 MB, on one processor and on four (taskset), the
#   targets being 1.5 and 1.0 times sox's time and 64 MB.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=orvpcm_vs_sox
source "$top/bench/bench-lib.sh"
runs=5
orvpcm=""
large=0
real=""
bench_options "--runs runs" "--orvpcm orvpcm" "--large large=1" "--real real" -- "$@"
bench_at_least_one --runs "$runs"
bench_need_sox_and_time
bench_orvpcm
bench_work_dir orvpcm-bench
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

# One untimed round warms the page cache for both; then they take turns going first.
run_orvpcm_wav >/dev/null; run_sox >/dev/null
# The samples follow the header unchanged: the file's last $bytes bytes are the dump.
cmp -s <(tail -c "$bytes" "$orvpcm_wav") "$input" || { echo "orvpcm_vs_sox: WAV data differs" >&2; exit 1; }
wav_times=(); sox_times=()
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
        wav_times+=("$(run_orvpcm_wav)"); sox_times+=("$(run_sox)")
    else
        sox_times+=("$(run_sox)"); wav_times+=("$(run_orvpcm_wav)")
    fi
done

wav_median=$(median "${wav_times[@]}")
sox_median=$(median "${sox_times[@]}")
echo "orvpcm vs sox: $bytes-byte record dump (48000 Hz, 16-bit, 2 ch), $runs runs each"
printf '%-52s %9s %11s\n' "command" "best (s)" "median (s)"
printf '%-52s %9.4f %11.4f\n' "orvpcm wav FILE -o DIR" "$(best "${wav_times[@]}")" "$wav_median"
printf '%-52s %9.4f %11.4f\n' "sox -t raw -r 48000 -e signed-integer -b 16 -c 2" \
    "$(best "${sox_times[@]}")" "$sox_median"
awk -v o="$wav_median" -v s="$sox_median" \
    'BEGIN { printf "sox / orvpcm wav (medians): %.2f (above 1: orvpcm is faster)\n", s / o }'

# Plot against sox's spectrogram of the same file: seconds and peak resident memory of each run.
# Prints "SECONDS PEAK_KB".
seconds_and_peak() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v kb="$(tail -n 1 "$work/peak")" \
        'BEGIN { printf "%.4f %d\n", ns / 1e9, kb }'
}

# side_by_side ORVPCM_WORD SOX_WORD LABEL ORVPCM_ROW SOX_ROW RUN_ORVPCM RUN_SOX: alternating runs
# of both commands (each RUN_* prints "seconds peak-KiB"), then their table and the ratios.
side_by_side() {
    local orvpcm_word=$1 sox_word=$2 label=$3 orvpcm_row=$4 sox_row=$5 run_orvpcm=$6 run_sox=$7
    local orvpcm_rows=() sox_rows=() i
    "$run_orvpcm" >/dev/null; "$run_sox" >/dev/null
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
            orvpcm_rows+=("$("$run_orvpcm")"); sox_rows+=("$("$run_sox")")
        else
            sox_rows+=("$("$run_sox")"); orvpcm_rows+=("$("$run_orvpcm")")
        fi
    done
    local orvpcm_s sox_s orvpcm_kb sox_kb
    orvpcm_s=$(median $(printf '%s\n' "${orvpcm_rows[@]}" | cut -d' ' -f1))
    sox_s=$(median $(printf '%s\n' "${sox_rows[@]}" | cut -d' ' -f1))
    orvpcm_kb=$(printf '%s\n' "${orvpcm_rows[@]}" | cut -d' ' -f2 | sort -n | tail -n 1)
    sox_kb=$(printf '%s\n' "${sox_rows[@]}" | cut -d' ' -f2 | sort -n | tail -n 1)
    echo
    echo "orvpcm $orvpcm_word vs sox $sox_word: $label, $runs runs each, ${processors:-$(nproc) processors}"
    printf '%-52s %9s %11s %14s\n' "command" "best (s)" "median (s)" "peak RSS (MB)"
    printf '%-52s %9.4f %11.4f %14.1f\n' "$orvpcm_row" \
        "$(best $(printf '%s\n' "${orvpcm_rows[@]}" | cut -d' ' -f1))" "$orvpcm_s" \
        "$(awk -v kb="$orvpcm_kb" 'BEGIN { print kb / 1024 }')"
    printf '%-52s %9.4f %11.4f %14.1f\n' "$sox_row" \
        "$(best $(printf '%s\n' "${sox_rows[@]}" | cut -d' ' -f1))" "$sox_s" \
        "$(awk -v kb="$sox_kb" 'BEGIN { print kb / 1024 }')"
    awk -v o="$orvpcm_s" -v s="$sox_s" -v om="$orvpcm_kb" -v sm="$sox_kb" -v ow="$orvpcm_word" \
        -v sw="$sox_word" -v target="${time_target:-1.0}" 'BEGIN {
        printf "orvpcm %s / sox %s: time %.2f (medians; target: at most %s), peak memory %.2f\n", ow, sw, o / s, target, om / sm
        printf "orvpcm %s peak memory: %.1f MB (target: at most 64 MB)\n", ow, om / 1024 }'
}

# compare_plots DUMP LABEL: orvpcm plot against sox's spectrogram of the same file.
compare_plots() {
    local dump=$1 label=$2
    local orvpcm_png=$work/out/orvpcm-plot.png sox_png=$work/out/sox-spectrogram.png
    run_orvpcm_plot() { rm -f "$orvpcm_png"; seconds_and_peak "$orvpcm" plot "$dump" -o "$orvpcm_png"; }
    run_sox_plot() {
        rm -f "$sox_png"
        seconds_and_peak sox -t raw -r 48000 -e signed-integer -b 16 -c 2 "$dump" -n spectrogram \
            -o "$sox_png"
    }
    run_orvpcm_plot >/dev/null
    [ -s "$orvpcm_png" ] || { echo "orvpcm_vs_sox: orvpcm plot wrote nothing" >&2; exit 1; }
    side_by_side plot spectrogram "$label" "orvpcm plot FILE -o OUT.png" \
        "sox -t raw ... FILE -n spectrogram -o OUT.png" run_orvpcm_plot run_sox_plot
}

# compare_stats DUMP LABEL: orvpcm stats (levels and the event search) against sox's stats
# (levels only) of the same file.
compare_stats() {
    local dump=$1 label=$2
    run_orvpcm_stats() { seconds_and_peak "$orvpcm" stats "$dump"; }
    run_sox_stats() { seconds_and_peak sox -t raw -r 48000 -e signed-integer -b 16 -c 2 "$dump" -n stats; }
    "$orvpcm" stats "$dump" >/dev/null || { echo "orvpcm_vs_sox: orvpcm stats failed" >&2; exit 1; }
    side_by_side stats stats "$label" "orvpcm stats FILE" "sox -t raw ... FILE -n stats" \
        run_orvpcm_stats run_sox_stats
}

compare_plots "$input" "$bytes-byte dump (60 s)"
compare_stats "$input" "$bytes-byte dump (60 s)"
if [ "$large" -eq 1 ]; then
    large_input=$work/rec_1/record_proxy_long_48000hz_16bit_2ch.pcm
    sox -n -r 48000 -e signed-integer -b 16 -c 2 -t raw "$large_input" synth 2604 sine 440 \
        pinknoise vol 0.5
    compare_plots "$large_input" "$(stat -c %s "$large_input")-byte dump (2604 s)"
    compare_stats "$large_input" "$(stat -c %s "$large_input")-byte dump (2604 s)"
    rm -f "$large_input"
fi
if [ -n "$real" ]; then
    if ! find "$real" -name '*_48000hz_16bit_2ch.pcm' 2>/dev/null | grep -q .; then
        "$top/tools/corpus/build-real-corpus.sh" "$real" >/dev/null
    fi
    real_input=$work/rec_1/record_proxy_real_48000hz_16bit_2ch.pcm
    : >"$real_input"
    for ((i = 0; i < 5; i++)); do
        for category in music speech drums events telephone; do
            cat "$real/$category/playback_track_${category}_48000hz_16bit_2ch.pcm" >>"$real_input"
        done
    done
    real_label="$(stat -c %s "$real_input")-byte dump of real recordings ($(awk -v b="$(stat -c %s "$real_input")" 'BEGIN { printf "%.0f", b / 192000 }') s)"
    # The processors this script may use, the first one and the first four.
    mapfile -t allowed < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }')
    one_cpu=${allowed[0]}
    four_cpus=$(IFS=,; echo "${allowed[*]:0:4}")
    run_orvpcm_real() { seconds_and_peak taskset -c "$cpus" "$orvpcm" stats "$real_input"; }
    run_sox_real() {
        seconds_and_peak taskset -c "$cpus" sox -t raw -r 48000 -e signed-integer -b 16 -c 2 \
            "$real_input" -n stats
    }
    cpus=$one_cpu processors="1 processor (taskset -c $one_cpu)" time_target=1.5 \
        side_by_side stats stats "$real_label" "orvpcm stats FILE" "sox -t raw ... FILE -n stats" \
        run_orvpcm_real run_sox_real
    if [ ${#allowed[@]} -ge 4 ]; then
        cpus=$four_cpus processors="4 processors (taskset -c $four_cpus)" time_target=1.0 \
            side_by_side stats stats "$real_label" "orvpcm stats FILE" \
            "sox -t raw ... FILE -n stats" run_orvpcm_real run_sox_real
    fi
    rm -f "$real_input"
fi
