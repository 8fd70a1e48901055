#!/usr/bin/env bash
# Builds the real-recording corpus that the event detector is judged on, from Debian packages
# that ship recordings (installed with `tools/install-deps.sh corpus`): orchestral and game music,
# speech in several languages, telephone prompts and music on hold at 8 kHz, acoustic drum kits
# played over a music bed, and desktop event sounds. Nothing of it goes into the repository.
#
# Each category becomes one source of about a minute (clips joined with 250 ms of silence, their
# edges faded over 5 ms so that the joins are no glitches of ours), converted to dump files at
# 48000, 44100, 16000 and 8000 Hz, mono and stereo, 16- and 24-bit:
#   OUT/<category>/playback_track_<category>_<rate>hz_<bits>bit_<ch>ch.pcm
# sox runs in its repeatable mode (-R), so the same packages give the same dumps, dither and all.
# Usage: tools/corpus/build-real-corpus.sh OUT [SECONDS]   (SECONDS per category, default 60)
set -euo pipefail
out=${1:?usage: build-real-corpus.sh OUT [SECONDS]}
seconds=${2:-60}
command -v sox >/dev/null || { echo "build-real-corpus: needs sox (tools/install-deps.sh corpus)" >&2; exit 2; }
mkdir -p "$out/sources"
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

# list_files PACKAGE REGEX: the package's installed files whose path matches, sorted.
list_files() {
    dpkg -L "$1" 2>/dev/null | grep -E "$2" | sort || true
}

# join_clips OUT.wav FILE...: each clip at 48 kHz stereo 32-bit float, faded in and out over
# 5 ms, followed by 250 ms of silence, until $seconds are reached.
join_clips() {
    local target=$1 i=0 total=0 clip
    shift
    local parts=()
    for clip in "$@"; do
        local part=$work/part-$i.wav
        if ! sox -R -V1 "$clip" -r 48000 -c 2 -b 32 -e floating-point "$part" \
                fade t 0.005 -0 0.005 pad 0 0.25 2>/dev/null; then
            continue
        fi
        parts+=("$part")
        total=$(awk -v t="$total" -v d="$(soxi -D "$part")" 'BEGIN { print t + d }')
        i=$((i + 1))
        awk -v t="$total" -v s="$seconds" 'BEGIN { exit !(t >= s) }' && break
    done
    [ ${#parts[@]} -gt 0 ] || { echo "build-real-corpus: no clips for $target (package missing?)" >&2; exit 1; }
    sox -R -V1 "${parts[@]}" "$target" trim 0 "$seconds"
    rm -f "${parts[@]}"
}

# excerpts OUT.wav LENGTH FILE...: LENGTH seconds from the middle of each file, joined as clips.
excerpts() {
    local target=$1 length=$2 n=0 file
    shift 2
    local cut=()
    for file in "$@"; do
        local d
        d=$(soxi -D "$file" 2>/dev/null) || continue
        local from
        from=$(awk -v d="$d" -v l="$length" 'BEGIN { f = (d - l) / 2; print (f > 0 ? f : 0) }')
        sox -R -V1 "$file" "$work/cut-$n.wav" trim "$from" "$length" 2>/dev/null || continue
        cut+=("$work/cut-$n.wav")
        n=$((n + 1))
    done
    join_clips "$target" "${cut[@]}"
    rm -f "${cut[@]}"
}

src=$out/sources
# Music: orchestral (Wesnoth) and electronic game music (HyperRogue), 15 s of each of four pieces.
mapfile -t wesnoth < <(list_files wesnoth-1.16-music '/music/(battle-epic|knolls|legends_of_the_north|the_city_falls)\.ogg$')
mapfile -t hyper < <(list_files hyperrogue-music '/music/hr3-(caves|desert|jungle|laboratory)\.ogg$')
excerpts "$src/music.wav" 7.5 "${wesnoth[@]}" "${hyper[@]}"
# Speech: ALSA's channel announcements (48 kHz), words in ten languages (KTuberling), Czech
# dialogue (Fish Fillets).
mapfile -t alsa < <(list_files alsa-utils '/sounds/alsa/(Front|Rear|Side)_.*\.wav$')
mapfile -t words < <(list_files ktuberling-data '/sounds/(de|en|es|fr|it|nl|pt|ru|sv|ca)/[A-Z].*\.ogg$' | awk 'NR % 17 == 0')
mapfile -t czech < <(list_files fillets-ng-data-cs '/cs/.*\.ogg$' | awk 'NR % 23 == 0')
join_clips "$src/speech.wav" "${alsa[@]}" "${words[@]}" "${czech[@]}"
# Telephone: Asterisk's English and French prompts, and its music on hold, all recorded at 8 kHz.
mapfile -t prompts < <( (list_files asterisk-core-sounds-en-wav '/digits/.*\.wav$' | head -n 25;
    list_files asterisk-core-sounds-fr-wav '/(vm-|conf-).*\.wav$' | head -n 25; \
    list_files asterisk-core-sounds-en-wav '/(vm-|conf-).*\.wav$' | head -n 40) )
join_clips "$src/telephone.wav" "${prompts[@]}"
mapfile -t hold < <(list_files asterisk-moh-opsound-wav '\.wav$')
excerpts "$src/hold.wav" 12 "${hold[@]}"
# Drums: single hits from Hydrogen's acoustic kits, one every 250-500 ms, over a music bed 20 dB
# down (struck drums sound over something in real material).
mapfile -t hits < <(list_files hydrogen-drumkits '/drumkits/(GMkit|Millo_MultiLayered3|Boss_DR-110|TR808EmulationKit)/.*\.(wav|flac)$' | awk 'NR % 3 == 0')
drum_parts=()
i=0
for hit in "${hits[@]}"; do
    part=$work/hit-$i.wav
    pad=$(awk -v i="$i" 'BEGIN { srand(i); print 0.25 + rand() * 0.25 }')
    sox -R -V1 "$hit" -r 48000 -c 2 -b 32 -e floating-point "$part" trim 0 "$pad" fade t 0 -0 0.02 \
        pad 0 "$pad" 2>/dev/null || continue
    drum_parts+=("$part")
    i=$((i + 1))
    [ "$i" -ge $((seconds * 3)) ] && break
done
sox -R -V1 "${drum_parts[@]}" "$work/hits.wav" trim 0 "$seconds"
rm -f "${drum_parts[@]}"
sox -R -V1 "$src/music.wav" "$work/bed.wav" vol 0.1
sox -R -V1 -m "$work/hits.wav" "$work/bed.wav" "$src/drums.wav" trim 0 "$seconds" norm -1
# Event sounds: the freedesktop and Oxygen themes.
mapfile -t events < <( (list_files sound-theme-freedesktop '\.oga$'; list_files oxygen-sounds '\.ogg$') )
join_clips "$src/events.wav" "${events[@]}"

# Dumps: every category at each rate, in a mix of channel counts and sample sizes.
for category in music speech telephone hold drums events; do
    mkdir -p "$out/$category"
    for format in 48000:16:2 48000:24:1 44100:24:2 44100:16:1 16000:16:1 16000:24:2 8000:16:1 8000:24:2; do
        IFS=: read -r rate bits ch <<<"$format"
        dump=$out/$category/playback_track_${category}_${rate}hz_${bits}bit_${ch}ch.pcm
        sox -R -V1 "$src/$category.wav" -t raw -e signed-integer -b "$bits" -c "$ch" -r "$rate" "$dump" \
            rate -v dither -s
    done
done
echo "build-real-corpus: $(find "$out" -name '*.pcm' | wc -l) dumps in $out"
