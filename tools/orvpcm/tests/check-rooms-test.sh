#!/usr/bin/env bash
# Runs check-rooms.sh over small source trees, one per case, and checks that it passes a tree whose
# includes run downward and names the offending file or edge of each broken one.
set -euo pipefail
check=$(dirname "$0")/check-rooms.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED (empty: the check passes) FILE=INCLUDE... (INCLUDE may be empty: no include)
case_() {
    local name=$1 expected=$2 tree="$work/$1" entry file target
    shift 2
    mkdir -p "$tree"
    for entry in "$@"; do
        file=${entry%%=*}
        target=${entry#*=}
        mkdir -p "$(dirname "$tree/$file")"
        touch "$tree/$file"
        if [ -n "$target" ]; then echo "#include \"$target\"" >>"$tree/$file"; fi
    done
    local output status=0
    output=$(bash "$check" "$tree" 2>&1) || status=$?
    if [ -z "$expected" ] && [ $status -ne 0 ]; then
        echo "FAIL $name: the check failed on a good tree: $output"
        failures=$((failures + 1))
    elif [ -n "$expected" ] && { [ $status -ne 1 ] || [[ $output != *"$expected"* ]]; }; then
        echo "FAIL $name: wanted status 1 and \"$expected\", got status $status: $output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

case_ Downward "" base/A.h= read/B.h=base/A.h read/B.cpp=read/B.h commands/main.cpp=read/B.h
case_ Upward "upward include: base/A.h -> read/B.h (base is below read)" \
    base/A.h=read/B.h read/B.h=
case_ Cycle "include cycle: detect/X -> detect/Y -> detect/X" \
    detect/X.h=detect/Y.h detect/Y.h= detect/Y.cpp=detect/X.h
case_ UnqualifiedInclude "read/B.cpp: includes \"B.h\"" read/B.h= read/B.cpp=B.h
case_ OutsideARoom "Z.h: not in a room" Z.h= base/A.h=
case_ UnknownRoom "misc/M.h: not in a room" misc/M.h=

[ $failures -eq 0 ]
