#!/usr/bin/env bash
# Installs MinGW-w64 on Debian (as root) when it is missing, then cross-builds the
# converter for 64-bit Windows: build-windows/converter/Veltrax.exe (or $WIN_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${BUILD_TYPE:-Release}
build_dir=${WIN_BUILD_DIR:-$root/build-windows}

packages=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: missing packages (${missing[*]}); run this as root or install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target Veltrax
echo "Built $build_dir/converter/Veltrax.exe"
