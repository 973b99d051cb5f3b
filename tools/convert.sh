#!/usr/bin/env bash
# Sets everything up, builds, and converts one LAS/LAZ file to RCS:
#   tools/convert.sh [input.las|.laz output.rcs]
# Without paths it converts a small generated sample cloud.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-release}

# The converter and the sample writer only: the tests, benchmarks, plug-in and widgets wait.
BUILD_TYPE=Release BUILD_DIR=$build_dir BUILD_TARGETS="Veltrax lassample" "$root/tools/setup.sh"

if [ $# -ge 2 ]; then
  input=$1
  output=$2
elif [ $# -eq 0 ]; then
  mkdir -p "$build_dir/sample"
  input=$build_dir/sample/sample.las
  output=$build_dir/sample/sample.rcs
  "$build_dir/tools/lassample/lassample" "$input"
else
  echo "usage: $0 [input.las|.laz output.rcs]" >&2
  exit 1
fi

echo "Converting $input -> $output"
set +e
"$build_dir/converter/Veltrax" "$input" "$output"
status=$?
set -e
echo "Veltrax exit code: $status"
exit $status
