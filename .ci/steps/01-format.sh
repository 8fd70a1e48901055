#!/usr/bin/env bash
# Keeps the tree formatted as .clang-format says: fails, listing the files, when one is not.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bash "$top/tools/install-deps.sh" format
bash "$top/tools/check-format.sh"
