#!/usr/bin/env bash
# Builds the tests with AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs them; arguments go on to ctest. Every process of the run, the tests and
# the programs they start, writes its reports into build-sanitize/sanitizer-reports/; any report
# fails the run and is shown. What the system's libraries do on their own is suppressed by name in
# scripts/sanitizers/ (each with its reason).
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
run_tests "$dir" "$@" || status=$?
end_tmp_check || { [ $status -ne 0 ] || status=1; }

# A report of a program that a test started and whose end it does not check would pass unseen.
found=$(find "$reports" -type f -size +0 | sort)
if [ -n "$found" ]; then
    echo "Sanitizer reports:" >&2
    for file in $found; do
        echo "==== $file" >&2
        cat "$file" >&2
    done
    [ $status -ne 0 ] || status=1
fi
exit $status
