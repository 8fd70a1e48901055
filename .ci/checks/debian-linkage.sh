#!/usr/bin/env bash
# Checks a library build with ORV_PLATFORM=debian: its objects were compiled against Debian's
# headers (utils/String8.h among them) and none of the host stand-ins' but the property header,
# and the library needs Debian's libutils and liblog and the property stand-in, not the host
# stand-ins.
#
# Usage: .ci/checks/debian-linkage.sh <build dir>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <build dir>" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
fail() { echo "debian-linkage: $*" >&2; exit 1; }

stand_ins=$top/src/platform/include/
objects=$build/CMakeFiles
if grep -rl --include='*.d' -e "$stand_ins" "$objects/orvaudiocoreutils.dir" \
        "$objects/orv_dump_io_core.dir"; then
    fail "the objects above include host stand-in headers"
fi
grep -rqs --include='*.d' -e "/android/utils/String8.h" "$objects/orvaudiocoreutils.dir" \
    || fail "no object was compiled against Debian's utils/String8.h"
needed=$(readelf -d "$build/liborvaudiocoreutils.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libutils.so.0 liblog.so.0 liborv_platform_properties.so.1; do
    grep -qx "$library" <<<"$needed" || fail "not linked to $library"
done
if grep -q orv_platform_host <<<"$needed"; then
    fail "linked to the host stand-ins"
fi
echo "debian-linkage: liborvaudiocoreutils.so needs: $(echo "$needed" | tr '\n' ' ')"
