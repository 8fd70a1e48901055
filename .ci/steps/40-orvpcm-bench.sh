#!/usr/bin/env bash
# CI: runs the orvpcm-versus-sox comparison, a small report measurement and compare's scaling on
# short dumps once, so that the scripts keep working; the times are shown, never judged. Uses the
# tool that tools/run-tests.sh built when it is there.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/install-deps.sh tools
tool=${ORV_BUILD_DIR:-build/test}/tools/orvpcm/orvpcm
if [ -x "$tool" ]; then
    bash bench/orvpcm_vs_sox.sh --runs 3 --orvpcm "$tool"
    bash bench/orvpcm_report.sh --runs 1 --size-mb 20 --orvpcm "$tool"
    bash bench/compare_scaling.sh --orvpcm "$tool" --lengths "10 20"
else
    bash bench/orvpcm_vs_sox.sh --runs 3
    bash bench/orvpcm_report.sh --runs 1 --size-mb 20
    bash bench/compare_scaling.sh --lengths "10 20"
fi
