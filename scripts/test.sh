#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: in the release build and in
# a build under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), failing on any report.
#   scripts/test.sh            both configurations
#   scripts/test.sh release    the release build only
#   scripts/test.sh asan       the sanitized build only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
configs=("${@:-release asan}")
read -r -a configs <<<"${configs[*]}"

scripts/deps.sh --for-tests

# Build the configurations side by side; each build uses half of the machine when there are two.
jobs=$(nproc)
[ ${#configs[@]} -gt 1 ] && jobs=$(( (jobs + 1) / 2 ))
pids=()
for c in "${configs[@]}"; do
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs scripts/build.sh "$c" >"${TMPDIR:-/tmp}/easel-build-$c-$$.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "Build of ${configs[$i]} failed:" >&2
    tail -n 60 "${TMPDIR:-/tmp}/easel-build-${configs[$i]}-$$.log" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

# clang 14's leak checker misreads the dynamic thread-local blocks of libraries loaded at run time
# (Mesa's) under this glibc and crashes at exit, depending on how the test program is laid out; not
# intercepting __tls_get_addr leaves those blocks unscanned, and every other root is still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

status=0
for c in "${configs[@]}"; do
  case "$c" in release) dir=build ;; asan) dir=build/asan ;; esac
  echo "== tests: $c =="
  # GL tests run on Mesa's software renderer; dialog tests need a display, which xvfb-run provides.
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$(nproc)") || status=1
done
exit $status
