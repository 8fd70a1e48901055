#!/usr/bin/python3
"""Judges `orvpcm stats` on the real-recording corpus of build-real-corpus.sh.

For every dump: the events found in the clean dump are false events, each described by what the
dump's own samples show there (a sound starting, clipping, digital silence next to it, or
nothing: smooth audio); then defects are planted in copies (1- and 2-sample clicks at -30, -20
and -14 dBFS, trains of clicks every 5-20 ms for a second, skipped buffers with a visible step,
dropouts and repeated buffers), each copy searched, and each planted defect judged found when an
event lies where it was planted (of the right kind or not: both are counted).

Usage: referee.py CORPUS [--orvpcm PATH] [--seed N] [--json OUT] [--only CATEGORY,...]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

NAME = re.compile(r"_(\d+)hz_(16|24)bit_(\d+)ch\.pcm$")
CATEGORIES = ["music", "speech", "telephone", "hold", "drums", "events"]


def read_dump(path):
    rate, bits, ch = (int(v) for v in NAME.search(path).groups())
    raw = np.fromfile(path, dtype=np.uint8)
    if bits == 16:
        x = raw.view("<i2").astype(np.float64) / 32768.0
    else:
        b = raw.reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v)
        x = v.astype(np.float64) / float(1 << 23)
    return rate, bits, ch, x.reshape(-1, ch)


def write_dump(path, bits, x):
    flat = x.reshape(-1)
    if bits == 16:
        np.clip(np.round(flat * 32768.0), -32768, 32767).astype("<i2").tofile(path)
    else:
        v = np.clip(np.round(flat * float(1 << 23)), -(1 << 23), (1 << 23) - 1).astype(np.int32)
        v = np.where(v < 0, v + (1 << 24), v).astype(np.uint32)
        b = np.stack([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF], axis=1).astype(np.uint8)
        b.tofile(path)


def stats(orvpcm, path):
    result = subprocess.run([orvpcm, "stats", "--json", path], capture_output=True, text=True)
    if result.returncode not in (0, 3):
        sys.exit("referee: orvpcm stats failed on %s: %s" % (path, result.stderr))
    document = json.loads(result.stdout)
    files = document["files"] if isinstance(document, dict) else document
    return files[0]["events"]


def level_db(v):
    return 20 * np.log10(max(v, 1e-12))


def describe(x, rate, frame, channel):
    """What the dump's own samples show around a frame: the judgement of one false event."""
    c = max(channel, 1) - 1
    s = x[:, c]
    n = len(s)
    w = max(int(rate * 0.01), 8)
    before = s[max(frame - w, 0):frame]
    after = s[frame:min(frame + w, n)]
    rms_before = np.sqrt(np.mean(before ** 2)) if len(before) else 0.0
    rms_after = np.sqrt(np.mean(after ** 2)) if len(after) else 0.0
    near = s[max(frame - w, 0):min(frame + w, n)]
    if len(near) and np.max(np.abs(near)) >= 0.999:
        return "clipping"
    zeros = np.sum(s[max(frame - 4 * w, 0):min(frame + 4 * w, n)] == 0)
    if zeros >= w:
        return "silence next to it"
    if level_db(rms_after) - level_db(rms_before) > 6:
        return "sound starting"
    if level_db(rms_before) - level_db(rms_after) > 10:
        return "sound ending"
    return "smooth"


def loud_places(x, rate, count, rng, min_db, avoid, spacing_s=0.3, margin_s=0.5):
    """Up to count frames where the audio (any channel) is at least min_db over 20 ms, spaced
    apart, away from the ends and from the frames in avoid."""
    n = x.shape[0]
    w = max(int(rate * 0.02), 16)
    mono = np.max(np.abs(x), axis=1)
    blocks = n // w
    rms = np.sqrt(np.mean(mono[: blocks * w].reshape(blocks, w) ** 2, axis=1))
    good = [b for b in range(blocks) if level_db(rms[b]) >= min_db]
    rng.shuffle(good)
    chosen = []
    spacing = int(spacing_s * rate)
    margin = int(margin_s * rate)
    avoid = sorted(avoid)
    for b in good:
        f = b * w + int(rng.integers(0, w))
        if f < margin or f > n - margin:
            continue
        if any(abs(f - c) < spacing for c in chosen):
            continue
        if any(abs(f - a) < int(0.05 * rate) for a in avoid):
            continue
        chosen.append(f)
        if len(chosen) == count:
            break
    return sorted(chosen)


def plant_clicks(x, places, width, db, rng):
    y = x.copy()
    truth = []
    amplitude = 10 ** (db / 20)
    for f in places:
        c = int(rng.integers(0, x.shape[1]))
        sign = 1 if rng.random() < 0.5 else -1
        y[f : f + width, c] += sign * amplitude
        truth.append((f, c + 1))
    return y, truth


def plant_trains(x, rate, places, db, rng):
    y = x.copy()
    truth = []
    amplitude = 10 ** (db / 20)
    for start in places:
        period = int(rate * rng.uniform(0.005, 0.020))
        c = int(rng.integers(0, x.shape[1]))
        for f in range(start, min(start + rate, x.shape[0] - rate // 10), period):
            sign = 1 if rng.random() < 0.5 else -1
            y[f, c] += sign * amplitude
            truth.append((f, c + 1))
    return y, truth


def visible_skip(x, rate, f, length):
    """Whether cutting frames [f, f + length) leaves a visible step: the jump across the cut is
    at least -30 dBFS and twice the largest sample-to-sample change within 1 ms either side."""
    w = max(rate // 1000, 4)
    jump = np.max(np.abs(x[f + length] - x[f - 1]))
    before = np.max(np.abs(np.diff(x[f - w : f], axis=0)))
    after = np.max(np.abs(np.diff(x[f + length : f + length + w], axis=0)))
    return jump >= 10 ** (-30 / 20) and jump >= 2 * max(before, after)


def splice(x, places, length, mode, rate=None):
    """Skips (mode 'skip': frames [f, f + length) removed) or repeats (mode 'repeat': frames
    [f - length, f) played again at f) at each place; returns the new signal and each event's
    frame in it."""
    parts = []
    truth = []
    last = 0
    shift = 0
    for f in places:
        if mode == "skip" and not visible_skip(x, rate, f, length):
            continue
        parts.append(x[last:f])
        truth.append(f + shift)
        if mode == "skip":
            last = f + length
            shift -= length
        else:
            parts.append(x[f - length : f])
            last = f
            shift += length
    parts.append(x[last:])
    return np.concatenate(parts), truth


def plant_dropouts(x, rate, places, ms):
    y = x.copy()
    length = int(rate * ms / 1000)
    for f in places:
        y[f : f + length] = 0
    return y, list(places)


def match(events, truth, tolerance, channelled):
    """Planted defects found (an event within tolerance frames, on its channel when channelled),
    how many of them with each kind, and the events that matched nothing."""
    used = set()
    found = 0
    kinds = {}
    for t in truth:
        f, c = t if channelled else (t, 0)
        best = None
        for i, e in enumerate(events):
            if abs(e["frame_rel"] - f) <= tolerance and (
                not channelled or e["channel"] in (0, c)
            ):
                if best is None or abs(e["frame_rel"] - f) < abs(events[best]["frame_rel"] - f):
                    best = i
        if best is not None:
            found += 1
            kinds[events[best]["kind"]] = kinds.get(events[best]["kind"], 0) + 1
            used.add(best)
            # Every event near the defect belongs to it.
            for i, e in enumerate(events):
                if abs(e["frame_rel"] - f) <= tolerance:
                    used.add(i)
    extra = [e for i, e in enumerate(events) if i not in used]
    return found, kinds, extra


def with_frames(events):
    for e in events:
        e["frame_rel"] = e["frame"]
    return events


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus")
    parser.add_argument("--orvpcm", default="orvpcm")
    parser.add_argument("--seed", type=int, default=19)
    parser.add_argument("--json")
    parser.add_argument("--only")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    categories = args.only.split(",") if args.only else CATEGORIES
    rng = np.random.default_rng(args.seed)
    rows = []
    work = tempfile.mkdtemp(prefix="orv-referee.")
    for category in categories:
        folder = os.path.join(args.corpus, category)
        for name in sorted(os.listdir(folder)):
            if not NAME.search(name):
                continue
            path = os.path.join(folder, name)
            rate, bits, ch, x = read_dump(path)
            clean = with_frames(stats(args.orvpcm, path))
            row = {
                "category": category,
                "file": name,
                "rate": rate,
                "bits": bits,
                "channels": ch,
                "minutes": x.shape[0] / rate / 60,
                "false": len(clean),
                "false_kinds": {},
                "false_causes": {},
                "planted": {},
            }
            for e in clean:
                row["false_kinds"][e["kind"]] = row["false_kinds"].get(e["kind"], 0) + 1
                cause = describe(x, rate, e["frame"], e["channel"])
                row["false_causes"][cause] = row["false_causes"].get(cause, 0) + 1
                if args.verbose:
                    print("  false %s %s ch%d %.4f s: %s" % (
                        name, e["kind"], e["channel"], e["frame"] / rate, cause))
            avoid = [e["frame"] for e in clean]
            planted_path = os.path.join(work, name)

            def judge(label, y, truth, tolerance, channelled):
                write_dump(planted_path, bits, y)
                events = with_frames(stats(args.orvpcm, planted_path))
                # Events the clean dump has too are its own (counted above), not the plant's.
                if len(y) == len(x):
                    events = [e for e in events
                              if not any(abs(e["frame"] - a) <= 3 for a in avoid)]
                found, kinds, extra = match(events, truth, tolerance, channelled)
                row["planted"][label] = {
                    "planted": len(truth), "found": found, "kinds": kinds,
                    "extra": len(extra),
                }

            for width in (1, 2):
                for db in (-30, -20, -14):
                    places = loud_places(x, rate, 30, rng, -40, avoid)
                    y, truth = plant_clicks(x, places, width, db, rng)
                    judge("click%d %d dBFS" % (width, db), y, truth, 2, True)
            train_db = -30 if rate >= 44100 else (-20 if rate >= 16000 else -14)
            places = loud_places(x, rate, 3, rng, -40, avoid, spacing_s=1.5)
            y, truth = plant_trains(x, rate, places, train_db, rng)
            judge("train %d dBFS" % train_db, y, truth, 2, True)
            buffer = rate // 100
            places = loud_places(x, rate, 60, rng, -30, avoid)
            y, truth = splice(x, places, buffer, "skip", rate)
            judge("skip 10 ms", y, truth, 3, False)
            places = loud_places(x, rate, 20, rng, -30, avoid)
            y, truth = plant_dropouts(x, rate, places, 5)
            judge("dropout 5 ms", y, truth, rate // 1000, False)
            places = loud_places(x, rate, 20, rng, -30, avoid)
            y, truth = splice(x, places, buffer, "repeat")
            judge("repeat 10 ms", y, truth, buffer + 4, False)
            rows.append(row)
            print("%-48s false %3d %s" % (name, row["false"], row["false_causes"]),
                  flush=True)
    shutil.rmtree(work)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(rows, out, indent=1)
    summarise(rows)


def rate_group(rate):
    return "44.1/48 kHz" if rate >= 44100 else ("16 kHz" if rate >= 16000 else "8 kHz")


RATE_GROUPS = ["44.1/48 kHz", "16 kHz", "8 kHz"]


def print_table_head(title, first, last):
    """A table's title and head: the FIRST column, one column a rate group, then the LAST ones."""
    print(title)
    print("| %s | %s | %s |" % (first, " | ".join(RATE_GROUPS), " | ".join(last)))
    print("|---|" + "---|" * (len(RATE_GROUPS) + len(last)))


def by_rate_group(rated, cell):
    """A row's cells, one a rate group: CELL of the items of RATED, (rate, item) pairs, whose rate
    falls in the group."""
    return " | ".join(cell([item for rate, item in rated if rate_group(rate) == g])
                      for g in RATE_GROUPS)


def tally(counted):
    """The sum of several {kind: count} tables, as "kind N, kind N" in the order of the kinds."""
    total = {}
    for counts in counted:
        for k, v in counts.items():
            total[k] = total.get(k, 0) + v
    return ", ".join("%s %d" % kv for kv in sorted(total.items()))


def false_cell(rs):
    minutes = sum(r["minutes"] for r in rs)
    false = sum(r["false"] for r in rs)
    return "%.1f (%d in %.0f min)" % (10 * false / minutes if minutes else 0, false, minutes)


def found_cell(ps):
    planted = sum(p["planted"] for p in ps)
    found = sum(p["found"] for p in ps)
    return "%.1f %% (%d/%d)" % (100 * found / planted if planted else 0, found, planted)


def summarise(rows):
    categories = [c for c in CATEGORIES if any(r["category"] == c for r in rows)]
    print_table_head("\nFalse events per 10 minutes of dump (clean material), and what the source"
                     " shows there", "material", ["causes (all rates)"])
    for c in categories:
        rs = [r for r in rows if r["category"] == c]
        cells = by_rate_group([(r["rate"], r) for r in rs], false_cell)
        print("| %s | %s | %s |" % (c, cells, tally(r["false_causes"] for r in rs) or "-"))
    labels = []
    for r in rows:
        for label in r["planted"]:
            if label not in labels:
                labels.append(label)
    print_table_head("\nPlanted defects found (all material), and the kinds they were reported as",
                     "defect", ["kinds", "extra events"])
    for label in labels:
        rated = [(r["rate"], r["planted"][label]) for r in rows if label in r["planted"]]
        ps = [p for _, p in rated]
        print("| %s | %s | %s | %d |" % (label, by_rate_group(rated, found_cell),
                                         tally(p["kinds"] for p in ps),
                                         sum(p["extra"] for p in ps)))


if __name__ == "__main__":
    main()
