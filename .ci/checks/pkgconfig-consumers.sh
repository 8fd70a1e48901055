#!/usr/bin/env bash
# Builds a C program (examples/c_hal_example.c) and a C++ one (.ci/checks/cpp_consumer.cpp)
# against an installed package with the plain shell form of the README,
#   cc main.c $(pkg-config --cflags --libs orvaudiocoreutils)
# and runs them with nothing on LD_LIBRARY_PATH: each must leave its dump file under the
# package's dump root. The C++ program, built once more against the source tree's header without
# the package's configuration header, must see the same class sizes. With the device paths
# (no root) the programs are not run, as loading the library would make its directory under the
# real /data: the loader must find every library they need.
#
# Usage: .ci/checks/pkgconfig-consumers.sh <prefix> <work dir>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <prefix> <work dir>" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1 work=$2
unset LD_LIBRARY_PATH
fail() { echo "pkgconfig-consumers: $*" >&2; exit 1; }

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name orvaudiocoreutils.pc -print -quit)")
export PKG_CONFIG_PATH
root=$(pkg-config --variable=fs_root orvaudiocoreutils)
mkdir -p "$work"

# The README's commands, word for word but for the output names.
# shellcheck disable=SC2046  # the flags are split into words, as in the README
cc -o "$work/c_hal_pkgconfig" "$top/examples/c_hal_example.c" \
    $(pkg-config --cflags --libs orvaudiocoreutils) -lm 2>"$work/c-build.log" \
    || { cat "$work/c-build.log"; fail "the C program does not build"; }
# shellcheck disable=SC2046
c++ -o "$work/cpp_pkgconfig" "$top/.ci/checks/cpp_consumer.cpp" \
    $(pkg-config --cflags --libs orvaudiocoreutils) 2>"$work/cpp-build.log" \
    || { cat "$work/cpp-build.log"; fail "the C++ program does not build"; }

if [ -z "$root" ]; then
    for program in c_hal_pkgconfig cpp_pkgconfig; do
        LD_TRACE_LOADED_OBJECTS=1 "$work/$program" >"$work/$program-libraries.log" 2>&1
        if grep -q "not found" "$work/$program-libraries.log" \
                || ! grep -q "liborvaudiocoreutils.so.1 => $prefix" "$work/$program-libraries.log"; then
            cat "$work/$program-libraries.log"
            fail "$program does not find its libraries"
        fi
    done
    echo "pkgconfig-consumers: device paths: C and C++ programs link, and find their libraries"
    exit 0
fi

# The class layout does not depend on the root: the same sizes from the source tree's header,
# without the package's configuration header.
# shellcheck disable=SC2046
c++ -o "$work/cpp_bare_header" -I "$top/include" $(pkg-config --cflags orv-platform) \
    "$top/.ci/checks/cpp_consumer.cpp" $(pkg-config --libs orvaudiocoreutils) \
    2>"$work/cpp-bare-build.log" \
    || { cat "$work/cpp-bare-build.log"; fail "the C++ program does not build from the bare header"; }
rm -rf "$root"
mkdir -p "$root/data/vendor/log" "$root/data/snd"
# (the library's own log lines go to standard error)
packaged=$("$work/cpp_pkgconfig" --sizes 2>"$work/sizes.log") || fail "cpp_pkgconfig --sizes failed"
bare=$("$work/cpp_bare_header" --sizes 2>"$work/sizes.log") || fail "cpp_bare_header --sizes failed"
[ "$packaged" = "$bare" ] || fail "class sizes differ: package '$packaged', bare header '$bare'"

dumps=$root/data/vendor/log/audiopcm
for program in c_hal_pkgconfig:playback_hal_c_hal_48000hz_16bit_2ch.pcm:192000 \
        cpp_pkgconfig:playback_hal_cpp_48000hz_16bit_2ch.pcm:1920; do
    IFS=: read -r name file bytes <<<"$program"
    rm -rf "$root"
    mkdir -p "$root/data/vendor/log" "$root/data/snd"
    timeout --kill-after=10 60 "$work/$name" >"$work/$name.log" 2>&1 \
        || { cat "$work/$name.log"; fail "$name failed"; }
    size=$(stat -c %s "$dumps/$file" 2>/dev/null || echo none)
    [ "$size" = "$bytes" ] || fail "$name left $dumps/$file of $size bytes, not $bytes"
done
echo "pkgconfig-consumers: C and C++ programs built with pkg-config ran and dumped (same class" \
    "sizes without the configuration header: $packaged)"
