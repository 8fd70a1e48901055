#!/usr/bin/env bash
# The whole test suite under ASan+UBSan and under TSan, each with its own build and dump root;
# any sanitizer report fails CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
timeout --kill-after=60 2400 bash "$top/tools/run-sanitizers.sh" asan tsan
