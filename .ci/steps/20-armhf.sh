#!/usr/bin/env bash
# The library's real target: a 32-bit ARM cross build, its whole test suite under qemu-user.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
timeout --kill-after=60 1800 bash "$top/tools/run-armhf-tests.sh"
