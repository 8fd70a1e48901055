#!/usr/bin/env bash
# Builds the library and its demo (dump root inside the build tree) and runs the demo on a fresh
# root: the previous run's root is removed first, so the listing shows this run only. The
# install and the build say on standard error when they start; the demo's own output is standard
# output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    cat <<'USAGE'
Usage: tools/run-demo.sh [-j N | --jobs N] [--help] [CMAKE-OPTION...]

Installs what the demo needs (tools/install-deps.sh build tools), builds the library, the demo and
orvpcm with a dump root inside the build tree, runs the demo's scripted audio session on a fresh
root, and turns what it dumped into WAV files, statistics and pictures with orvpcm.

  -j N, --jobs N  parallel build jobs (default: $CI_JOBS, else every processor)
  --help          this text
  CMAKE-OPTION    passed to the configure

Environment: ORV_BUILD_DIR, the build directory (default: <repo>/build/demo); CI_JOBS.
USAGE
}

# Stage lines go to standard error: standard output is the demo's.
script=run-demo build_name=demo stage_fd=2
source "$top/tools/build-args.sh"

stage "installing what the demo needs, if anything is missing"
"$top/tools/install-deps.sh" build tools >&2
mkdir -p "$build"
stage "configuring in $build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FS_ROOT="$build/fsroot" \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=ON -DORV_BUILD_TOOLS=ON \
        ${cmake_args[@]+"${cmake_args[@]}"} >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    echo "run-demo: configuring failed (log: $build/configure.log)" >&2
    exit 1
fi
stage "building with $jobs jobs (log: $build/build.log)"
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
    grep -e 'error' -e 'Error' -A5 "$build/build.log" | head -n 80 >&2
    echo "run-demo: the build failed (log: $build/build.log)" >&2
    exit 1
fi
stage "running the demo"
rm -rf "$build/fsroot"
"$build/examples/orv_demo" "$build/fsroot"

# What an engineer does next with the pulled files: listen to them and look at them.
dumps="$build/fsroot/data/vendor/log/audiopcm"
orvpcm="$build/tools/orvpcm/orvpcm"
echo
echo "Reading the dumps' names back, and turning them into WAV files and a picture with orvpcm" \
    "(in <dump>):"
cd "$dumps"
run() {
    echo "\$ orvpcm $*"
    "$orvpcm" "$@"
}
run ls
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
