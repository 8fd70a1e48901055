#!/usr/bin/env bash
# Checks the include graph of orvpcm's sources: every file lives in a room (a folder of src), every
# `#include "..."` names a file of src by its room, no room includes a higher one, and the modules
# (a header with its .cpp) form no cycle. Prints each offending file or edge and fails; prints a
# one-line summary and succeeds otherwise.
#
# usage: check-rooms.sh [SRC]   (SRC defaults to tools/orvpcm/src beside this script)
set -euo pipefail

# The rooms from the bottom up: a file may include files of its own room and of the rooms before it.
rooms="base read detect analyse write report commands"

src=${1:-$(dirname "$0")/../src}
if [ ! -d "$src" ]; then
    echo "check-rooms: no source folder $src" >&2
    exit 2
fi
cd "$src"
mapfile -t files < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "check-rooms: no sources in $src" >&2
    exit 2
fi

awk -v rooms="$rooms" '
function roomOf(path) { return index(path, "/") ? substr(path, 1, index(path, "/") - 1) : "" }
function moduleOf(path) { sub(/\.(h|cpp)$/, "", path); return path }
function fail(message) { print "check-rooms: " message > "/dev/stderr"; failures++ }
# Depth-first search from module m; each edge back into the path so far closes a cycle, printed.
function visit(m,    i, next_, cycle, j) {
    state[m] = 1
    path[++depth] = m
    for (i = 1; i <= outCount[m]; i++) {
        next_ = out[m, i]
        if (state[next_] == 1) {
            cycle = ""
            for (j = depth; j >= 1 && path[j] != next_; j--) continue
            for (; j <= depth; j++) cycle = cycle path[j] " -> "
            fail("include cycle: " cycle next_ " (edge " m " -> " next_ ": " via[m, next_] ")")
        } else if (state[next_] == 0) {
            visit(next_)
        }
    }
    depth--
    state[m] = 2
}
BEGIN {
    roomCount = split(rooms, roomList, " ")
    for (i = 1; i <= roomCount; i++) rank[roomList[i]] = i
}
# First the list of every file (an empty one has no line to be seen by), then each file.
FILENAME == "-" {
    known[$0] = 1
    fileCount++
    if (!(moduleOf($0) in seen)) { seen[moduleOf($0)] = 1; order[++moduleCount] = moduleOf($0) }
    if (!(roomOf($0) in rank)) fail($0 ": not in a room (" rooms ")")
    next
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/".*$/, "", target)
    includes[++includeCount] = FILENAME SUBSEP target
}
END {
    for (k = 1; k <= includeCount; k++) {
        split(includes[k], pair, SUBSEP)
        from = pair[1]; to = pair[2]
        if (!(to in known)) {
            fail(from ": includes \"" to "\", which is not a file of src named by its room")
            continue
        }
        fromRoom = roomOf(from); toRoom = roomOf(to)
        if ((fromRoom in rank) && (toRoom in rank) && rank[toRoom] > rank[fromRoom]) {
            fail("upward include: " from " -> " to " (" fromRoom " is below " toRoom ")")
        }
        a = moduleOf(from); b = moduleOf(to)
        if (a == b || ((a, b) in via)) continue
        via[a, b] = from " includes " to
        out[a, ++outCount[a]] = b
        edges++
    }
    for (k = 1; k <= moduleCount; k++) if (state[order[k]] == 0) visit(order[k])
    if (failures) exit 1
    printf "check-rooms: %d files in %d rooms, %d module edges, no cycle, no upward include\n", \
        fileCount, roomCount, edges
}
' - "${files[@]}" < <(printf '%s\n' "${files[@]}")
