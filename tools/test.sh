#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite, the Windows program under
# Wine included (WINDOWS_TESTS=0 leaves it out). SANITIZERS=1 runs it built with AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-sanitize/ and without the Windows program, which they
# do not reach.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitizers=${SANITIZERS:-0}
if [ "$sanitizers" = 1 ]; then
  build_dir=${BUILD_DIR:-$root/build-sanitize}
  windows_tests=${WINDOWS_TESTS:-0}
else
  build_dir=${BUILD_DIR:-$root/build}
  windows_tests=${WINDOWS_TESTS:-1}
fi

SANITIZERS=$sanitizers WINDOWS_TESTS=$windows_tests BUILD_DIR=$build_dir "$root/tools/setup.sh"
cd "$build_dir"
ctest -j "$(nproc)" --output-on-failure --timeout 900
