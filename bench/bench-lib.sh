# Sourced by the benchmark scripts in bench/: their command line, their checks and their builds,
# written once. A script sets `top` (the repository) and `bench` (the name its messages begin
# with) before it sources this file. Every failure here exits with a message on standard error:
# status 2 for a wrong command line or a missing program, 1 for a failed build.

# bench_options OPTION... -- ARG...: reads the script's command line. An OPTION is "--NAME
# VARIABLE" for an option that takes a value, or "--NAME VARIABLE=VALUE" for one that sets
# VARIABLE to VALUE. -h/--help prints the comment block at the top of the script.
bench_options() {
    local known=() option found
    while [ "$1" != -- ]; do
        known+=("$1")
        shift
    done
    shift
    while [ $# -gt 0 ]; do
        case $1 in
            -h | --help) sed -n '2,/^[^#]/{/^#/p}' "$0"; exit 0 ;;
        esac
        found=""
        for option in "${known[@]}"; do
            [ "${option%% *}" = "$1" ] && found=${option#* }
        done
        [ -n "$found" ] || { echo "$bench: unknown argument $1" >&2; exit 2; }
        case $found in
            *=*)
                printf -v "${found%%=*}" '%s' "${found#*=}"
                shift ;;
            *)
                [ $# -ge 2 ] || { echo "$bench: $1 needs a value" >&2; exit 2; }
                printf -v "$found" '%s' "$2"
                shift 2 ;;
        esac
    done
}

# bench_at_least_one OPTION VALUE: VALUE, given as OPTION, must be a whole number of 1 or more.
bench_at_least_one() {
    [ "$2" -ge 1 ] 2>/dev/null || { echo "$bench: $1 needs a number >= 1" >&2; exit 2; }
}

# bench_need_sox_and_time: the programs that make the dumps and measure the runs.
bench_need_sox_and_time() {
    command -v sox >/dev/null || { echo "$bench: needs sox (tools/install-deps.sh tools)" >&2; exit 2; }
    [ -x /usr/bin/time ] || { echo "$bench: needs GNU time (tools/install-deps.sh tools)" >&2; exit 2; }
}

# bench_orvpcm: unless `orvpcm` already names the tool, builds it (Release) in $ORV_BUILD_DIR,
# default build/bench-orvpcm, and sets `orvpcm` to it.
bench_orvpcm() {
    [ -z "$orvpcm" ] || return 0
    local build=${ORV_BUILD_DIR:-$top/build/bench-orvpcm}
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TOOLS=ON \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF -DORV_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target orvpcm -j "$(nproc)" >/dev/null
    orvpcm=$build/tools/orvpcm/orvpcm
}

# bench_work_dir NAME [DIR]: sets `work` to DIR, made if it is missing and kept afterwards, or,
# without DIR, to a new temporary directory NAME.XXXXXX that is removed when the script exits.
bench_work_dir() {
    if [ -n "${2:-}" ]; then
        work=$2
        mkdir -p "$work"
    else
        work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
        trap 'rm -rf "$work"' EXIT
    fi
}

# best NUMBER... and median NUMBER...: the smallest, and the median (the mean of the middle two of
# an even count).
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# bench_install PLATFORM...: installs what the benchmarks' builds for the platforms need (host:
# the stand-ins; debian: Debian's libutils and liblog). Another name exits with status 2.
bench_install() {
    local groups=(build bench) platform
    for platform in "$@"; do
        case $platform in
            host) ;;
            debian) groups+=(debian-platform) ;;
            *) echo "$bench: no platform '$platform' (host, debian)" >&2; exit 2 ;;
        esac
    done
    "$top/tools/install-deps.sh" "${groups[@]}"
}

# bench_build_top: sets `build_top` to $ORV_BENCH_DIR (default build/bench), made and absolute;
# each platform's build is a subdirectory of it.
bench_build_top() {
    build_top=${ORV_BENCH_DIR:-$top/build/bench}
    mkdir -p "$build_top"
    build_top=$(cd "$build_top" && pwd)
}

# bench_build PLATFORM LOG TARGET...: configures the platform's Release build of the benchmarks in
# $build_top/PLATFORM, with the dump root inside it, and builds the targets with $CI_JOBS jobs
# (default: every processor). The configure and the build log to LOG-configure.log and
# LOG-build.log there, shown when they fail. One configuration for every script, so that they
# share the build.
bench_build() {
    local platform=$1 log=$2
    shift 2
    local build=$build_top/$platform
    mkdir -p "$build"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_PLATFORM="$platform" \
        -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_EXAMPLES=OFF \
        -DORV_BUILD_TOOLS=OFF -DORV_FS_ROOT="$build/fsroot" >"$build/$log-configure.log" 2>&1 \
        || { cat "$build/$log-configure.log" >&2; exit 1; }
    cmake --build "$build" --target "$@" -j "${CI_JOBS:-$(nproc)}" \
        >"$build/$log-build.log" 2>&1 || { tail -n 100 "$build/$log-build.log" >&2; exit 1; }
}

# bench_machine: "Machine: N CPUs (nproc), <model>, <kernel>", for the head of a table.
bench_machine() {
    local cpu
    cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' || true)
    echo "Machine: $(nproc) CPUs (nproc), ${cpu:-unknown CPU}, $(uname -sr)"
}
