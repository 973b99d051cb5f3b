#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

BUILD_DIR=$build_dir "$root/tools/setup.sh"
cd "$build_dir"
ctest -j "$(nproc)" --output-on-failure --timeout 900
