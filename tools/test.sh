#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite, the Windows program under
# Wine included (WINDOWS_TESTS=0 leaves it out).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

WINDOWS_TESTS=${WINDOWS_TESTS:-1} BUILD_DIR=$build_dir "$root/tools/setup.sh"
cd "$build_dir"
ctest -j "$(nproc)" --output-on-failure --timeout 900
