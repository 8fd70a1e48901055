# Sourced by tools/run-tests.sh and tools/run-demo.sh: their shared command line. Sets `jobs`
# (from -j N, --jobs N, -jN, --jobs=N, else CI_JOBS or the processor count) and `cmake_args`
# (everything else, passed to the configure); -h/--help calls the script's own `usage`. A wrong
# job count exits with status 2, naming the script $script.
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
