#!/usr/bin/env bash
# Runs the demo of a library build with ORV_PLATFORM=debian on a fresh root, with every symbol
# bound before it starts (LD_BIND_NOW=1): it must write dump files, and the library's log lines
# must come out of Debian's liblog. That liblog drops lines below INFO off a device, and the
# library logs at VERBOSE and DEBUG, so a preloaded constructor lowers the threshold first.
#
# Usage: .ci/checks/debian-demo.sh <build dir>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <build dir>" >&2; exit 2; }
build=$1
fail() { echo "debian-demo: $*" >&2; exit 1; }

multiarch=$(gcc -print-multiarch)
cc -shared -fPIC -Wall -Werror -I /usr/include/android -o "$build/ci-log-verbose.so" -x c - \
    -L "/usr/lib/$multiarch/android" -Wl,-rpath,"/usr/lib/$multiarch/android" -llog <<'EOF_C'
#include <android/log.h>
__attribute__((constructor)) static void logEverything(void) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}
EOF_C

rm -rf "$build/fsroot"
status=0
LD_BIND_NOW=1 LD_PRELOAD="$build/ci-log-verbose.so" \
    timeout --kill-after=10 120 "$build/examples/orv_demo" "$build/fsroot" \
    >"$build/demo.log" 2>&1 || status=$?
cat "$build/demo.log"
[ $status -eq 0 ] || fail "the demo failed (exit $status)"
find "$build/fsroot/data/vendor/log/audiopcm" -name '*.pcm' -size +0 | grep -q . \
    || fail "the demo wrote no dump file"
grep -q "OrvPcmDump" "$build/demo.log" || fail "no line of the library came through Debian's liblog"
echo "debian-demo: the demo ran on Debian's libutils and liblog"
