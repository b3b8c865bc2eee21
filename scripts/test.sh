#!/usr/bin/env bash
# Installs what the build needs (only when missing), builds everything and runs every test.
#   --sanitize  the same suite from a build of its own (build-sanitize/) with AddressSanitizer,
#               UBSan and warnings as errors; any sanitizer report, in a test or in a program
#               a test started, fails the run.
set -euo pipefail

cd "$(dirname "$0")/.."

source scripts/deps.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"

if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  reports="$PWD/$build/sanitizer-reports"
  cmake -S . -B "$build" -DBRINDLEX_SANITIZE=ON -DBRINDLEX_WERROR=ON
  cmake --build "$build" -j"$(nproc)"
  rm -rf "$reports" && mkdir -p "$reports"
  # Reports go to files as well as ending the process, so one from a child that a test
  # expected to fail is not lost.
  export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
  status=0
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:"
    for f in "$reports"/*; do echo "== $f"; cat "$f"; done
    status=1
  fi
  exit "$status"
fi

cmake -S . -B build
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
