#!/usr/bin/env bash
# Builds the whole tree under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, each in its own build directory with its own dump root, and runs the whole test
# suite in each. Any sanitizer report, in any process the tests start, fails the run.
#
# Usage: tools/run-sanitizers.sh [asan] [tsan]        (default: both)
# Environment:
#   ORV_SAN_BUILD_PREFIX  build directories are <prefix>asan-ubsan and <prefix>tsan
#                         (default: <repo>/build/)
#   ORV_SAN_COMPILER      clang (default) or gcc
#   ORV_SAN_BUILD_TIMEOUT seconds for each configuration's build (default 1200)
#   ORV_SAN_TEST_TIMEOUT  seconds for each configuration's test run (default 1500)
#   CI_JOBS               parallel build jobs (default: nproc)
# Extra arguments after "--" go to every cmake configure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${ORV_SAN_BUILD_PREFIX:-$top/build/}
compiler=${ORV_SAN_COMPILER:-clang}
build_timeout=${ORV_SAN_BUILD_TIMEOUT:-1200}
test_timeout=${ORV_SAN_TEST_TIMEOUT:-1500}
jobs=${CI_JOBS:-$(nproc)}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac  # the dump root must be absolute

configs=()
cmake_args=()
while [ $# -gt 0 ]; do
    case $1 in
        asan | tsan) configs+=("$1") ;;
        --) shift; cmake_args=("$@"); break ;;
        *) echo "usage: $0 [asan] [tsan] [-- cmake-args...]" >&2; exit 2 ;;
    esac
    shift
done
[ ${#configs[@]} -gt 0 ] || configs=(asan tsan)

case $compiler in
    clang)
        cc=clang cxx=clang++ groups=(build clang tools)
        # ASan+UBSan with the shared runtime, as gcc has it: clang's static one links UBSan's C++
        # checks (vptr and function, which the C++ libraries call) only into C++ programs, and
        # the C test programs need them too. (clang 14's shared TSan runtime crashes at start;
        # TSan keeps the static one.)
        libsan="-shared-libsan -Wl,-rpath,$(clang --print-runtime-dir)"
        asan_args=(-DCMAKE_EXE_LINKER_FLAGS="$libsan" -DCMAKE_SHARED_LINKER_FLAGS="$libsan")
        tsan_args=() ;;
    gcc)
        cc=gcc cxx=g++ groups=(build tools)
        # GCC 12 reports uninitialised uses inside libstdc++ (std::regex, std::function) that the
        # sanitizers' instrumentation makes it believe in; the default build still checks them.
        asan_args=(-DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized)
        tsan_args=("${asan_args[@]}") ;;
    *) echo "run-sanitizers: ORV_SAN_COMPILER must be clang or gcc" >&2; exit 2 ;;
esac
"$top/tools/install-deps.sh" "${groups[@]}"

sanitize_of() { [ "$1" = asan ] && echo address,undefined || echo thread; }
dir_of() { [ "$1" = asan ] && echo "${prefix}asan-ubsan" || echo "${prefix}tsan"; }

# Every compile and every link of an executable or shared library must carry the sanitizer, or
# the run would prove less than it claims: list those that do not.
check_flags() {
    local build=$1 sanitize=$2 missing=0 link
    if grep '"command":' "$build/compile_commands.json" | grep -v -e "-fsanitize=$sanitize"; then
        missing=1
    fi
    while IFS= read -r link; do
        case $(head -c 200 "$link") in
            *" qc "* | *" cr "* | *ranlib*) continue ;;  # a static archive: nothing is linked
        esac
        if ! grep -q -e "-fsanitize=$sanitize" "$link"; then
            echo "no -fsanitize=$sanitize in $link"
            missing=1
        fi
    done < <(find "$build" -path '*/CMakeFiles/*' -name link.txt \
        -not -path '*/CMakeFiles/CMakeScratch/*' \
        -not -path '*/tests/build/configure-without-root/*')  # the configure tests' own trees
    if [ $missing -ne 0 ]; then
        echo "run-sanitizers: the commands above are built without -fsanitize=$sanitize" >&2
        return 1
    fi
}

# Runs the configuration's tests with its sanitizer's options; reports go to files in
# <build>/sanitizer-reports, so that one from any process, even one whose exit status a test
# ignores, is seen.
run_tests() {
    local config=$1 build=$2 reports=$2/sanitizer-reports status=0
    rm -rf "$reports" && mkdir -p "$reports"
    local common="halt_on_error=1:print_stacktrace=1:print_suppressions=0:log_path=$reports/report"
    (
        local asan="$common:exitcode=23:detect_leaks=1:abort_on_error=0:strict_string_checks=1"
        asan+=":check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
        export ASAN_OPTIONS=$asan
        export UBSAN_OPTIONS="$common:exitcode=24"
        export LSAN_OPTIONS="exitcode=23"
        export TSAN_OPTIONS="$common:exitcode=66:second_deadlock_stack=1"
        timeout --kill-after=30 "$test_timeout" \
            ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs"
    ) >"$build/ctest.log" 2>&1 || status=$?
    # A file may also hold only statistics (the suppressions a test of its own used).
    local report="(ERROR|WARNING): [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|runtime error:"
    report+="|Sanitizer has encountered|Sanitizer CHECK failed"
    local found=()
    mapfile -t found < <(grep -l -E "$report" "$reports"/report* 2>/dev/null || true)
    if [ ${#found[@]} -gt 0 ]; then
        echo "run-sanitizers: $config: sanitizer reports:" >>"$build/ctest.log"
        cat "${found[@]}" >>"$build/ctest.log"
        [ $status -ne 0 ] || status=1
    fi
    [ $status -ne 124 ] || echo "run-sanitizers: $config: tests timed out" >>"$build/ctest.log"
    return $status
}

# Each configuration's tests run while the next one builds (each test on a dump root of its own).
pids=()
# Stops with a failure once the tests already started have ended (each run is bounded).
give_up() {
    echo "run-sanitizers: $1" >&2
    [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" || true
    exit 1
}
for config in "${configs[@]}"; do
    build=$(dir_of "$config")
    sanitize=$(sanitize_of "$config")
    if [ "$config" = asan ]; then
        compiler_args=("${asan_args[@]}")
    else
        compiler_args=("${tsan_args[@]}")
    fi
    echo "=== run-sanitizers: $config (-fsanitize=$sanitize, $compiler) in $build"
    mkdir -p "$build"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DORV_SANITIZE="$sanitize" -DORV_FS_ROOT="$build/fsroot" -DORV_BUILD_TESTS=ON \
        "${compiler_args[@]}" "${cmake_args[@]}" >"$build/ci-configure.log" 2>&1 \
        || { cat "$build/ci-configure.log"; give_up "$config: configure failed"; }
    timeout --kill-after=30 "$build_timeout" cmake --build "$build" -j "$jobs" \
        >"$build/ci-build.log" 2>&1 \
        || { tail -n 100 "$build/ci-build.log"; give_up "$config: build failed"; }
    check_flags "$build" "$sanitize" || give_up "$config: not every target is instrumented"
    run_tests "$config" "$build" &
    pids+=($!)
done

failed=0
for i in "${!configs[@]}"; do
    build=$(dir_of "${configs[$i]}")
    status=0
    wait "${pids[$i]}" || status=$?
    echo "=== run-sanitizers: ${configs[$i]} tests (exit $status)"
    if [ $status -eq 0 ]; then
        grep -E "tests passed|Total Test time" "$build/ctest.log"
    else
        cat "$build/ctest.log"
    fi
    [ $status -eq 0 ] || failed=1
done
exit $failed
