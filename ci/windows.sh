#!/usr/bin/env bash
# CI stage for Windows: cross-builds zet.exe and the tests with MinGW-w64 and
# runs the unit and end-to-end tests under wine, with no display, in a wine
# prefix made for this run and removed after it.
#   ci/windows.sh [build folder]      (default build-windows; ZET_JOBS: the cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=${ZET_JOBS:-$(nproc)}

ci/install_packages.sh windows

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d  # quiet, and no debugger on a crash
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zet-wine-XXXXXX")
export WINEPREFIX
# The wine server and the services that wineboot starts keep the descriptors
# they are given: they get none of ours, or whoever reads our output would
# wait for them. One persistent server for the whole run saves a start per test.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
if ! wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
  cat "$WINEPREFIX/wineboot.log" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
