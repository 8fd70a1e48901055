#!/usr/bin/env bash
# CI: runs the orvpcm-versus-sox comparison once, so that the script keeps working; the times are
# shown, never judged. Uses the tool that tools/run-tests.sh built when it is there.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/install-deps.sh tools
tool=${ORV_BUILD_DIR:-build/test}/tools/orvpcm/orvpcm
if [ -x "$tool" ]; then
    bash bench/orvpcm_vs_sox.sh --runs 3 --orvpcm "$tool"
else
    bash bench/orvpcm_vs_sox.sh --runs 3
fi
