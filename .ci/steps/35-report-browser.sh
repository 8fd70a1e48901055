#!/usr/bin/env bash
# The report of the demo's dumps in a real browser: installs Chromium and node (tools/deps.txt,
# group browser) and runs the browser test of the build that tools/run-tests.sh made, where it
# was skipped if no browser was installed yet. Here a missing browser fails. The page and its
# screenshots stay in the build tree as the test's artifacts.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORV_BUILD_DIR:-$top/build/test}
bash "$top/tools/install-deps.sh" browser
ORV_REQUIRE_BROWSER=1 timeout --kill-after=30 300 ctest --test-dir "$build" \
    -R '^ReportBrowser\.' --no-tests=error --output-on-failure
echo "report-browser: the page and its screenshots are in" \
    "$(realpath --relative-to="$top" "$build/tools/orvpcm/tests/report-browser")"
