#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted as .clang-format says, and lists
# those that are not, with the command that formats them. `tools/check-format.sh --fix` formats
# them in place. Uses clang-format (tools/install-deps.sh format).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

fix=false
if [ "${1:-}" = "--fix" ]; then
    fix=true
elif [ $# -gt 0 ]; then
    echo "usage: tools/check-format.sh [--fix]" >&2
    exit 2
fi

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
    echo "check-format: no $format; run tools/install-deps.sh format" >&2
    exit 2
fi

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp')
if $fix; then
    "$format" -i --style=file "${files[@]}"
    echo "check-format: formatted ${#files[@]} files with $("$format" --version)"
    exit 0
fi

unformatted=()
for file in "${files[@]}"; do
    if ! "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    printf '  %s\n' "${unformatted[@]}"
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted as" \
        ".clang-format says; tools/check-format.sh --fix formats them" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
