#!/usr/bin/env bash
# Fuzzes the entry points for three minutes from the committed seed corpus (libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer); a crash or a broken invariant fails CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bash "$top/tools/install-deps.sh" build clang
ORV_FUZZ_BUILD_DIR=$top/build/ci-fuzz timeout 1500 bash "$top/tests/fuzz/run-fuzz.sh" \
    "${ORV_FUZZ_SECONDS:-180}"
