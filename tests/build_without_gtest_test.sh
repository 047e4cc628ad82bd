#!/usr/bin/env bash
# The README's first command on a machine without GoogleTest: configuring with
# GoogleTest hidden succeeds, says why the tests are off, and leaves the zet
# target without any test target.
set -euo pipefail
source=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
log=$(cmake -S "$source" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) || {
  echo "$log"; echo "configuring without GoogleTest failed"; exit 1; }
grep -q "GoogleTest not found: building zet without its tests" <<<"$log" || {
  echo "$log"; echo "no word on the tests being off"; exit 1; }
grep -q '^BUILD_TESTING:BOOL=OFF$' "$build/CMakeCache.txt"
targets=$(cmake --build "$build" --target help)
grep -qE '(^|[ :.])zet($|[ :])' <<<"$targets" || { echo "$targets"; echo "no zet target"; exit 1; }
if grep -qE 'unit_tests|e2e_tests' <<<"$targets"; then echo "test targets without GoogleTest"; exit 1; fi
echo "configured without GoogleTest"
