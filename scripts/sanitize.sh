#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer, and with
# ThreadSanitizer, and runs it under each; any report fails the test that made it.
# usage: sanitize.sh [asan] [tsan]   (both when none is named; builds in build-asan, build-tsan)
# The suppressions, each with its reason, are in tests/sanitizers/. The real-host
# check is not part of these builds: Ardour cannot load an instrumented module.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
status=0
for kind in "${kinds[@]}"; do
  case $kind in
    asan)
      option=ORVANTA_ASAN
      # Full unwinding: the leak suppressions name frames inside system libraries.
      # Without intercepting __tls_get_addr: this compiler's runtime now and then
      # takes a thread-local block of a loaded module for an old glibc's, reads
      # a bogus range and crashes its leak check at exit (no leak is reported).
      export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0"
      export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp"
      export UBSAN_OPTIONS="print_stacktrace=1" ;;
    tsan)
      option=ORVANTA_TSAN
      export TSAN_OPTIONS="second_deadlock_stack=1" ;;
    *) echo "unknown sanitizer '$kind' (asan or tsan)"; exit 2 ;;
  esac
  build="$root/build-$kind"
  # Warnings stay warnings here: gcc warns falsely about instrumented code.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=OFF -DORVANTA_BENCH=OFF -D"$option"=ON
  cmake --build "$build" -j"$jobs"
  echo "== $kind"
  (cd "$build" && ctest --output-on-failure -j"$jobs") || status=1
done
exit $status
