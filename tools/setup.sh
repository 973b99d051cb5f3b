#!/usr/bin/env bash
# Installs what the build needs on Debian (as root) when it is missing, then
# configures and builds the project into build/ (build-release/ for
# BUILD_TYPE=Release, or $BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${BUILD_TYPE:-RelWithDebInfo}
if [ "$build_type" = Release ]; then default_dir=$root/build-release; else default_dir=$root/build; fi
build_dir=${BUILD_DIR:-$default_dir}

packages=(g++ cmake make googletest libgtest-dev libgmock-dev libbenchmark-dev qtbase5-dev)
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

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
