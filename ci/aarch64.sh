#!/usr/bin/env bash
# CI stage for 64-bit ARM: cross-builds zet and the tests with Debian's
# aarch64 compiler, GoogleTest from its Debian sources, and runs the whole
# suite under qemu's user mode (no binfmt_misc: CMake's emulator starts each
# test program, and the end-to-end tests start zet through it). This is the
# NEON form of the vector code; the browser, install and recipe tests are
# native only.
#   ci/aarch64.sh [build folder]      (default build-aarch64; ZET_JOBS=nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-aarch64}
jobs=${ZET_JOBS:-$(nproc)}

ci/install_packages.sh aarch64

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
