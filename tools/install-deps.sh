#!/usr/bin/env bash
# Installs the Debian packages of the named groups of tools/deps.txt (default: build) that are
# not installed yet. Uses sudo when not run as root. The package manager's output goes to a log
# (build/install-deps.log, or $ORV_DEPS_LOG); one line says what was installed, and a failure
# shows the log's end and its path.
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
log=${ORV_DEPS_LOG:-$here/../build/install-deps.log}
mkdir -p "$(dirname "$log")"
log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
{
    echo "=== $(date -u '+%F %T') installing ${missing[*]}"
    $sudo apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
} >>"$log" 2>&1 </dev/null || {
    status=$?
    tail -n 30 "$log" >&2
    echo "install-deps: installing ${missing[*]} failed (exit $status); the whole log: $log" >&2
    exit 1
}
echo "install-deps: installed ${missing[*]} (log: $log)"
