#!/usr/bin/env bash
# Measures `orvpcm compare` on real recordings sent down a voice path, against `orvpcm stats` of
# the last point alone. Real music (Wesnoth's orchestral score, HyperRogue's electronic one) and
# real speech (the Czech voices of Fish Fillets), from Debian packages, become the dumps of one
# stream at four points:
# track (48 kHz stereo), resampler (sox to 16 kHz), effects (an equaliser and a gain, 5 ms
# later) and hal (-3 dB, 10 ms later). Defects are planted at hal only, one per trial at five
# loud places: one-sample clicks from -30 to -90 dBFS, a 1 ms dropout and a lost 5 ms block. A
# defect counts as found when compare names hal with a new event within 5 ms of it (on the
# track's time axis) or stats finds an event there in the hal dump. A clean trial counts every
# new event at any point as a false one, printed with the source's own samples around it.
# Nothing here goes into the repository: the dumps are rebuilt from the installed packages.
#
# Usage: bench/compare_paths.sh [--orvpcm PATH] [--seconds N] [--keep DIR]
#   Without --orvpcm the tool is built (Release) in $ORV_BUILD_DIR, default build/bench-orvpcm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=compare_paths
source "$top/bench/bench-lib.sh"
orvpcm=""
seconds=60
keep=""
bench_options "--orvpcm orvpcm" "--seconds seconds" "--keep keep" -- "$@"
"$top/tools/install-deps.sh" tools paths >/dev/null
music=/usr/share/games/wesnoth/1.16/data/core/music/battle-epic.ogg
game=/usr/share/hyperrogue/music/hr3-desert.ogg
speech_dir=/usr/share/games/fillets-ng/sound
for need in "$music" "$game" "$speech_dir"; do
    [ -e "$need" ] || { echo "compare_paths: $need is missing (tools/install-deps.sh paths)" >&2; exit 2; }
done
bench_orvpcm
bench_work_dir orvpcm-paths "$keep"

raw48=(-t raw -r 48000 -e signed-integer -b 16 -c 2)
raw16=(-t raw -r 16000 -e signed-integer -b 16 -c 2)
# The sources, as the track point dumps them.
# At the app's volume of -3 dB, so that no point of the path clips (which would be a real defect).
sox "$music" "${raw48[@]}" "$work/music.raw" trim 20 "$seconds" vol -3dB
sox "$game" "${raw48[@]}" "$work/game.raw" trim 5 "$seconds" vol -3dB
# Speech: the voices of one scene after another, as they come, with their own pauses.
mapfile -t clips < <(find "$speech_dir" -path '*/cs/*.ogg' | sort | head -n 400)
sox "${clips[@]}" "${raw48[@]}" "$work/speech.raw" trim 0 "$seconds" vol -3dB

# path SOURCE DIR: the four points of one stream.
path() {
    local source=$1 dir=$2 label=$3
    mkdir -p "$dir"
    cp "$source" "$dir/playback_track_${label}_48000hz_16bit_2ch.pcm"
    sox "${raw48[@]}" "$source" "${raw16[@]}" "$dir/playback_resampler_${label}_16000hz_16bit_2ch.pcm" rate 16000
    sox "${raw16[@]}" "$dir/playback_resampler_${label}_16000hz_16bit_2ch.pcm" \
        "${raw16[@]}" "$dir/playback_effects_${label}_16000hz_16bit_2ch.pcm" \
        vol 0.5 equalizer 300 1q -4 equalizer 2500 2q +5 treble +3 pad 0.005
    sox "${raw16[@]}" "$dir/playback_effects_${label}_16000hz_16bit_2ch.pcm" \
        "${raw16[@]}" "$dir/playback_hal_${label}_16000hz_16bit_2ch.pcm" vol -3dB pad 0.010
}

path "$work/music.raw" "$work/music/clean" music
path "$work/game.raw" "$work/game/clean" game
path "$work/speech.raw" "$work/speech/clean" speech

python3 - "$orvpcm" "$work" <<'PY'
import array, json, os, shutil, subprocess, sys

orvpcm, work = sys.argv[1], sys.argv[2]
HAL_DELAY = 0.015            # effects' pad and hal's, behind the track
TOLERANCE = 0.005            # named within this of the defect
CLICK_LEVELS = [-30, -40, -50, -60, -70, -80, -90]

def read(path):
    samples = array.array('h')
    with open(path, 'rb') as f:
        samples.frombytes(f.read())
    return samples

def write(path, samples):
    with open(path, 'wb') as f:
        f.write(samples.tobytes())

def places(track, count=5):
    """Five loud places (track seconds), spread over the file, where a dropout can be heard."""
    rate, frames = 48000, len(track) // 2
    found = []
    for k in range(count):
        target = int(frames * (k + 0.5) / count)
        for step in range(0, frames // count, 480):
            at = target + step
            if at + 960 >= frames:
                break
            window = track[2 * (at - 480):2 * (at + 480)]
            rms = (sum(v * v for v in window) / len(window)) ** 0.5 / 32768
            if rms > 10 ** (-26 / 20):
                found.append(at / rate)
                break
    return found

def run(args):
    done = subprocess.run([orvpcm] + args, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr

def compare(dir):
    code, out, err = run(['compare', '--json', dir])
    if code != 0:
        return None, err.strip()
    return json.loads(out)['streams'][0]['points'], ''

def stats_events(hal):
    code, out, err = run(['stats', '--json', hal])
    return json.loads(out)['files'][0]['events'] if out else []

def plant(dir, label, kind, seconds, level=None):
    hal_path = os.path.join(dir, 'playback_hal_%s_16000hz_16bit_2ch.pcm' % label)
    hal = read(hal_path)
    at = int(round((seconds + HAL_DELAY) * 16000))
    if kind == 'click':
        amplitude = int(round(32768 * 10 ** (level / 20)))
        for c in (0, 1):
            hal[2 * at + c] = max(-32768, min(32767, hal[2 * at + c] + amplitude))
    elif kind == 'dropout':
        for i in range(2 * at, 2 * (at + 16)):
            hal[i] = 0
    elif kind == 'lost':
        del hal[2 * at:2 * (at + 80)]
    write(hal_path, hal)
    return hal_path

def source_around(track, seconds):
    at = int(seconds * 48000)
    return ' '.join(str(v) for v in track[2 * (at - 3):2 * (at + 4):2])

results = []
for label in ('music', 'game', 'speech'):
    clean = os.path.join(work, label, 'clean')
    track = read(os.path.join(work, label + '.raw'))
    spots = places(track)
    points, why = compare(clean)
    false_events = []
    if points is None:
        print('%s clean: compare refused: %s' % (label, why))
    else:
        for point in points:
            for event in point['new_events']:
                false_events.append((point['point'], event))
        print('%s clean: delays %s, residuals %s dB; %d new events' % (
            label, [round(p['delay_s'], 6) for p in points[1:]],
            [p['residual_db'] for p in points[1:]], len(false_events)))
        for point, event in false_events:
            print('  new at %s: %s at %.4f s (source around it: %s)' % (
                point, event['kind'], event['time_s'], source_around(track, event['time_s'])))
    hal_clean = os.path.join(clean, 'playback_hal_%s_16000hz_16bit_2ch.pcm' % label)
    stats_clean = stats_events(hal_clean)
    trials = [('click', level) for level in CLICK_LEVELS] + [('dropout', None), ('lost', None)]
    for kind, level in trials:
        by_compare = by_stats = wrong_point = extra = 0
        for seconds in spots:
            dir = os.path.join(work, label, 'trial')
            shutil.rmtree(dir, ignore_errors=True)
            shutil.copytree(clean, dir)
            hal_path = plant(dir, label, kind, seconds, level)
            points, why = compare(dir)
            if points is None:
                print('  %s %s at %.3f s: compare refused: %s' % (kind, level, seconds, why))
                continue
            named = False
            for point in points:
                for event in point['new_events']:
                    near = abs(event['time_s'] - seconds) <= TOLERANCE
                    if point['point'] == 'hal' and near:
                        named = True
                    elif near:
                        wrong_point += 1
                    else:
                        extra += 1
            by_compare += named
            hal_seconds = seconds + HAL_DELAY
            by_stats += any(abs(e['time_s'] - hal_seconds) <= TOLERANCE for e in stats_events(hal_path))
        name = kind if level is None else '%s %d dBFS' % (kind, level)
        results.append((label, name, by_compare, by_stats, len(spots), wrong_point, extra))
        print('%s %-16s compare %d/%d, stats %d/%d (elsewhere: %d at another point, %d at other times)'
              % (label, name, by_compare, len(spots), by_stats, len(spots), wrong_point, extra))
    print('%s: stats alone finds %d events in the clean hal dump' % (label, len(stats_clean)))

print()
print('| source | defect planted at hal | compare names hal | stats of hal alone |')
print('| --- | --- | --- | --- |')
for label, name, by_compare, by_stats, places_count, _, _ in results:
    print('| %s | %s | %d/%d | %d/%d |' % (label, name, by_compare, places_count, by_stats, places_count))
for label in ('music', 'game', 'speech'):
    def smallest(column):
        found = [int(name.split()[1]) for l, name, *counts in results
                 if l == label and name.startswith('click') and counts[column] == counts[2]]
        return '%d dBFS' % min(found) if found else 'none'
    print('%s: smallest click found in every place: compare %s, stats alone %s' % (
        label, smallest(0), smallest(1)))
PY
