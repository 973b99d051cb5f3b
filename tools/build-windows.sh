#!/usr/bin/env bash
# Installs MinGW-w64 on Debian (as root) when it is missing, then cross-builds the
# converter for 64-bit Windows: build-windows/converter/Veltrax.exe (or $WIN_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${BUILD_TYPE:-Release}
build_dir=${WIN_BUILD_DIR:-$root/build-windows}

packages=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
# shellcheck source=install-missing.sh
source "$root/tools/install-missing.sh"
install_missing "${packages[@]}"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target Veltrax
echo "Built $build_dir/converter/Veltrax.exe"
