#!/usr/bin/env bash
# Builds the library and its demo (dump root inside the build tree) and runs the demo on a fresh
# root: the previous run's root is removed first, so the listing shows this run only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/demo}

"$top/tools/install-deps.sh" build tools
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
    -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=ON -DORV_BUILD_TOOLS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -rf "$build/fsroot"
"$build/examples/orv_demo" "$build/fsroot"

# What an engineer does next with the pulled files: listen to them and look at them.
dumps="$build/fsroot/data/vendor/log/audiopcm"
orvpcm="$build/tools/orvpcm/orvpcm"
echo
echo "Turning the dumps into WAV files and a picture with orvpcm (in <dump>):"
cd "$dumps"
run() {
    echo "\$ orvpcm $*"
    "$orvpcm" "$@"
}
run wav --force playback_*.pcm rec_1/*.pcm apcall_1/*.pcm
# The debug tap's name says nothing of its coding: the session writes 48 kHz 16-bit stereo there.
run wav --force --rate 48000 --format 16bit --channels 2 debug_thread_mixer_in.pcm
run stats playback_effects_eq_48000hz_24bit_2ch.pcm
run plot --force playback_hal_primary_48000hz_16bit_2ch.pcm -o playback_hal_primary.png
echo "(the WAV files lie beside their dumps; the picture is $(realpath --relative-to="$top" \
    "$dumps/playback_hal_primary.png"))"

# One stream dumped at three points: where does its glitch first appear?
echo
echo "Comparing the song's dumps at track, effects and hal:"
run compare --force playback_track_song_48000hz_16bit_2ch.pcm \
    playback_effects_song_48000hz_16bit_2ch.pcm playback_hal_song_48000hz_16bit_2ch.pcm \
    --plot compare_song.png
echo "(the picture is $(realpath --relative-to="$top" "$dumps/compare_song.png"))"

# All of it on one page, to open in a browser or attach to a bug: every stream in pipeline
# order, playable, with the lost buffer marked where it first appears.
echo
echo "The whole reproduction on one page (in <root>):"
cd "$build/fsroot"
run report --force data/vendor/log/audiopcm data/snd -o report.html
echo "(open $(realpath --relative-to="$top" "$build/fsroot/report.html") in a browser:" \
    "xdg-open, or chromium FILE)"
