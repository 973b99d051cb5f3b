#!/usr/bin/env bash
# Installs what the build needs on Debian (as root) when it is missing, then
# configures and builds the project into build/ (build-release/ for
# BUILD_TYPE=Release, or $BUILD_DIR). WINDOWS_TESTS=1 adds MinGW-w64 and Wine, the
# cross-built Veltrax.exe (in <build>/windows/converter) and its tests under Wine.
# BUILD_TARGETS="a b" builds only those targets (and what they need) instead of everything.
# SANITIZERS=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${BUILD_TYPE:-RelWithDebInfo}
sanitizers=${SANITIZERS:-0}
if [ "$sanitizers" = 1 ]; then default_dir=$root/build-sanitize
elif [ "$build_type" = Release ]; then default_dir=$root/build-release
else default_dir=$root/build; fi
build_dir=${BUILD_DIR:-$default_dir}

windows_tests=${WINDOWS_TESTS:-0}

packages=(g++ cmake make googletest libgtest-dev libgmock-dev libbenchmark-dev qtbase5-dev)
if [ "$windows_tests" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64)
fi
# shellcheck source=install-missing.sh
source "$root/tools/install-missing.sh"
install_missing "${packages[@]}"

windows_flag=OFF
if [ "$windows_tests" = 1 ]; then windows_flag=ON; fi
sanitizers_flag=OFF
if [ "$sanitizers" = 1 ]; then sanitizers_flag=ON; fi
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" -DVELTRAX_WINDOWS_TESTS="$windows_flag" \
  -DVELTRAX_SANITIZERS="$sanitizers_flag" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
