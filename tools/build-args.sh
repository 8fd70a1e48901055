# Sourced by tools/run-tests.sh and tools/run-demo.sh: their shared command line and start. The
# script defines `usage` and sets `script` (its name in messages), `build_name` (its build
# directory under <repo>/build) and `stage_fd` (1 or 2, where its stage lines go). Sets `jobs`
# (from -j N, --jobs N, -jN, --jobs=N, else CI_JOBS or the processor count) and `cmake_args`
# (everything else, passed to the configure); -h/--help calls `usage`. A wrong job count exits
# with status 2, naming the script. Then sets `build` ($ORV_BUILD_DIR, else
# <repo>/build/<build_name>) and defines `stage TEXT`, which prints
# "<script>: [<seconds since the start> s] TEXT".
jobs=${CI_JOBS:-$(nproc)}
cmake_args=()
while [ $# -gt 0 ]; do
    case $1 in
        -h | --help) usage; exit 0 ;;
        -j | --jobs)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            jobs=$2
            shift ;;
        -j*) jobs=${1#-j} ;;
        --jobs=*) jobs=${1#--jobs=} ;;
        *) cmake_args+=("$1") ;;
    esac
    shift
done
case $jobs in
    '' | *[!0-9]* | 0) echo "$script: the job count must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
build=${ORV_BUILD_DIR:-$top/build/$build_name}
case $build in /*) ;; *) build=$PWD/$build ;; esac  # the dump root must be absolute
start=$SECONDS
stage() { echo "$script: [$((SECONDS - start)) s] $*" >&"$stage_fd"; }
