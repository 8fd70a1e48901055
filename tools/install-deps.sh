#!/usr/bin/env bash
# Installs the Debian packages of the named groups of tools/deps.txt (default: build) that are
# not installed yet. Uses sudo when not run as root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

wanted=()
for group in "${groups[@]}"; do
    line=$(grep -E "^${group}:" "$here/deps.txt" || true)
    if [ -z "$line" ]; then
        echo "install-deps: no group '$group' in deps.txt" >&2
        exit 2
    fi
    read -r -a packages <<<"${line#*:}"
    wanted+=("${packages[@]}")
done

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
