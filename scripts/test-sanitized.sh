#!/usr/bin/env bash
# Builds the tests with AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs them; arguments go on to ctest. Every process of the run, the tests and
# the programs they start, writes its reports into build-sanitize/sanitizer-reports/; any report
# whose stack reaches the project's code fails the run and is shown. What the system's libraries do
# on their own is suppressed by name in scripts/sanitizers/ (each with its reason).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$PROJECT_ROOT"

dir=build-sanitize
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXORANDA_SANITIZE=address \
        ${PIXORANDA_WARNINGS_AS_ERRORS:+-DPIXORANDA_WARNINGS_AS_ERRORS="$PIXORANDA_WARNINGS_AS_ERRORS"}
fi
cmake --build "$dir" -j "${SANITIZE_JOBS:-$(nproc)}"

reports="$PROJECT_ROOT/$dir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
suppressions="$PROJECT_ROOT/scripts/sanitizers"
# intercept_strndup=0: libxkbcommon-x11 hands strndup a length past the end of a string it got
# from the X server, as Qt starts; the copy stops at the string's end, so nothing is read wrongly.
# The quarantine keeps freed memory from being reused, to catch late uses of it; tests that measure
# their peak memory set it to nothing for themselves (see tests' CMakeLists.txt).
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:intercept_strndup=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$suppressions/leaks.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# With GCC's combined runtimes UBSan writes to standard error whatever log_path says: its reports
# end the process (no recovery is compiled in), and the report is in the test's output.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/undefined.txt${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

begin_tmp_check
status=0
# The instrumented tests run three to five times slower: one that misses its own deadline then is
# run again, up to three times. Its reports stay in the folder whatever the tries give, and are
# judged below.
run_tests "$dir" --repeat until-pass:3 "$@" || status=$?
end_tmp_check || { [ $status -ne 0 ] || status=1; }

# Every report of every process is judged here, so that one of a program that a test started and
# whose end it does not check cannot pass unseen. A report whose stack reaches the project's own
# sources fails the run; one made wholly inside the system's libraries (Qt's own objects kept past
# the leak check at exit, say) is shown and not counted.
ours="([ (]\\.\\./|$PROJECT_ROOT/)(src|tests|fuzzing)/[^ ]*:[0-9]+"
counted=0
for file in $(find "$reports" -type f -size +0 | sort); do
    if grep -Eq "^ *#[0-9]+ .*$ours" "$file"; then
        echo "==== Sanitizer report reaching the project's code: $file" >&2
        counted=1
    else
        echo "==== Sanitizer report within the system's libraries alone (not counted): $file" >&2
    fi
    cat "$file" >&2
done
[ $counted -eq 0 ] || [ $status -ne 0 ] || status=1
exit $status
