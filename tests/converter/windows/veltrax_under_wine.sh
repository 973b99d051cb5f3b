#!/usr/bin/env bash
# Runs the Windows converter under Wine as a user's starter would and checks what it
# says, what it returns and the scans it writes against the Linux build's; first the
# kit's tests built for Windows.
#   veltrax_under_wine.sh <Veltrax.exe> <kit tests .exe> <Linux Veltrax> <rcscompare> <lassample> <fixtures> <work folder>
# Wine starts slowly, so every run below checks as much as it can.
set -uo pipefail

exe=$1 kit_tests=$2 linux_veltrax=$3 rcscompare=$4 lassample=$5 fixtures=$6 work=$7

export WINEPREFIX=${VX_WINEPREFIX:-$work/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no prompts to install .NET or a browser engine
unset DISPLAY                              # the program opens no window

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A 16- or 32-bit little-endian value of the file at a byte offset.
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

temp_files() { find "$WINEPREFIX/drive_c/users" -path '*/Temp/*' -type f 2>/dev/null | LC_ALL=C sort; }

# The Linux program, with its temporary files in the work folder. (Not exported: Wine
# keeps its server's socket under TMPDIR.)
linux_veltrax() { TMPDIR="$work/runs/linux-temp" "$linux_veltrax" "$@"; }

# Runs the program under Wine in the work folder; sets code (0-255), out and err. The C
# run time writes a Windows line end, so each line is taken without its carriage return.
run_exe() {
  (cd "$work" && wine "$exe" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt")
  code=$?
  out=$(tr -d '\r' <"$work/stdout.txt")
  err=$(tr -d '\r' <"$work/stderr.txt")
}

mkdir -p "$work"
rm -rf "$work/runs"
mkdir -p "$work/runs/linux-temp"

# --- The file: a 64-bit (machine 0x8664) GUI-subsystem (2) program that needs no MinGW DLL.
pe=$(le32 "$exe" 60)
if [ "$(head -c 2 "$exe")" != MZ ] || [ "$(dd if="$exe" bs=1 skip="$pe" count=4 2>/dev/null | od -An -c | tr -d ' ')" != 'PE\0\0' ]; then
  fail "$exe is not a PE file"
else
  machine=$(printf '0x%x' "$(le16 "$exe" $((pe + 4)))")
  magic=$(printf '0x%x' "$(le16 "$exe" $((pe + 24)))")
  subsystem=$(le16 "$exe" $((pe + 24 + 68)))
  [ "$machine" = 0x8664 ] && [ "$magic" = 0x20b ] && [ "$subsystem" = 2 ] &&
    pass "PE32+ for x86-64, GUI subsystem" ||
    fail "PE header: machine $machine, optional header magic $magic, subsystem $subsystem"
fi
if LC_ALL=C grep -a -o -i -E '(libstdc\+\+-6|libgcc_s_seh-1|libwinpthread-1)\.dll' "$exe" >/dev/null; then
  fail "the program imports a MinGW run-time DLL"
fi

# --- Wine: the prefix is made once per build folder; the server stays up for the runs.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX (once per build folder)"
  wineboot --init >/dev/null 2>&1 || true
fi
# Persistent only for a while, so that it ends by itself should the kill below miss it.
wineserver -p 10 >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
temp_before=$(temp_files)

# --- The kit on Windows: files, sharing, delete-on-close, wide text, the system's services.
if (cd "$work" && wine "$kit_tests" --gtest_brief=1 >"$work/kit-tests.txt" 2>&1); then
  pass "the kit's tests on Windows: $(tr -d '\r' <"$work/kit-tests.txt" | grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' || true)"
else
  fail "the kit's tests on Windows"
  tr -d '\r' <"$work/kit-tests.txt" | grep -E 'FAILED|Failure|Expected|Which is|error' | head -20
fi

# --- Command line: usage on standard error and exit code 1.
run_exe
[ "$code" = 1 ] && [[ "$err" =~ ^Usage:\ .*Veltrax\.exe\ \<input\.las\>\ \[output\.rcs\]$ ]] && [ -z "$out" ] &&
  pass "usage and exit code 1" || fail "no arguments: exit $code, stderr '$err', stdout '$out'"

# --- A missing input: -2 arrives as 254.
run_exe 'no such folder\input.las' 'runs\missing.rcs'
[ "$code" = 254 ] && [[ "$err" == *$'\nError: File not found' ]] && [ ! -e "$work/runs/missing.rcs" ] &&
  pass "a missing input ends with -2" || fail "missing input: exit $code, stderr '$err'"

# --- A broken LAZ file: -2 and the reader's reason, word for word as on Linux.
cp "$fixtures/broken_coder.laz" "$work/runs/broken.laz"
run_exe 'runs\broken.laz' 'runs\broken.rcs'
linux_err=$(cd "$work" && linux_veltrax runs/broken.laz runs/broken-linux.rcs 2>&1 >/dev/null)
[ "$code" = 254 ] && [ "$err" = "${linux_err//runs\//runs\\}" ] && [[ "$err" == *"unsupported LASzip coder 15"* ]] &&
  pass "a broken LAZ file ends with -2 and its reason" ||
  fail "broken LAZ: exit $code, stderr '$err', Linux said '$linux_err'"

# --- A LAZ input another program holds without sharing: -2, as for any input that cannot be
# opened, with the system's reason on its own line before the error line.
holder="$(dirname "$kit_tests")/hold_without_sharing.exe"
cp "$fixtures/simple.laz" "$work/runs/held.laz"
mkfifo "$work/runs/hold.fifo"
(cd "$work" && exec wine "$holder" 'runs\held.laz' <"$work/runs/hold.fifo" >"$work/runs/held.txt" 2>&1) &
holder_pid=$!
exec 4>"$work/runs/hold.fifo"  # the holder lets go when this ends its standard input
while ! grep -q held "$work/runs/held.txt" 2>/dev/null && kill -0 "$holder_pid" 2>/dev/null; do sleep 0.1; done
run_exe 'runs\held.laz' 'runs\held.rcs'
exec 4>&-
wait "$holder_pid"
[ "$code" = 254 ] && [ "$err" = $'runs\\held.laz: cannot open file (Sharing violation)\nError: File not found' ] &&
  [ ! -e "$work/runs/held.rcs" ] && pass "a LAZ input held without sharing ends with -2 and the system's reason" ||
  fail "held LAZ input: exit $code, stderr '$err', holder said '$(cat "$work/runs/held.txt")'"

# --- Conversions: each scan holds the points and normals of the Linux build's scan.
# Inputs and outputs sit in folders with spaces and non-ASCII names; the fixtures' paths
# are longer than the classic 260-character limit, for the reader, the LAZ mapping and the writer.
deep="$work/runs/Messreihe Süd – 測量"
long="$deep/$(printf 'Unterordner mit einem recht langen Namen %02d/' 1 2 3 4 5 | tr -d '\n')"
mkdir -p "$deep" "$long"
cp "$fixtures/simple.las" "$long/Gelände ø.las"
cp "$fixtures/simple.laz" "$long/Gelände ø.laz"
"$lassample" "$deep/million points.las" 1000000 >/dev/null || fail "lassample could not write the 1 M point file"
# Voxels of 1 to 3 points, more records than memory holds: the last voxels share the temporary files.
"$lassample" "$deep/sparse points.las" 1200000 3 sparse >/dev/null || fail "lassample could not write the sparse file"

convert_and_compare() {  # <name> <input> <output> <expected count>
  local name=$1 input=$2 output=$3 count=$4
  run_exe "Z:${input//\//\\}" "Z:${output//\//\\}"
  if [ "$code" != 0 ] || [ "$err" != "Done. $count points converted." ] || [ -n "$out" ]; then
    fail "$name: exit $code, stderr '$err', stdout '$out'"
    return
  fi
  linux_veltrax "$input" "$output.linux.rcs" 2>/dev/null || { fail "$name: the Linux build failed"; return; }
  # All of the scan but its id and each voxel's shuffled order: points, normals, header.
  if "$rcscompare" "$output" "$output.linux.rcs" >"$work/compare.txt" 2>&1; then
    pass "$name: $count points, the same scan content as the Linux build's"
  else
    fail "$name: the scan differs from the Linux build's"
    head -5 "$work/compare.txt"
  fi
}
convert_and_compare "plain LAS, paths of over $(( ${#long} + 2 )) characters" "$long/Gelände ø.las" "$long/Scan ü.rcs" 1065
convert_and_compare "LAZ" "$long/Gelände ø.laz" "$deep/Scan é 測.rcs" 1065
convert_and_compare "1 M generated points" "$deep/million points.las" "$deep/million points.rcs" 1000000
convert_and_compare "1.2 M points in tiny voxels, past memory" "$deep/sparse points.las" "$deep/sparse points.rcs" 1200000

# --- No temporary file stays behind: in the system temporary folder, or beside the scans.
temp_after=$(temp_files)
beside=$(find "$deep" -name '*.tmp')
[ "$temp_before" = "$temp_after" ] && [ -z "$beside" ] && pass "no temporary file left behind" ||
  fail "temporary files left behind: $(comm -13 <(echo "$temp_before") <(echo "$temp_after") | head -3) $beside"

# --- A writer failure: the kit error's description on standard output, then the error
# line and -4 (252), as on Linux. A failed conversion may leave temporary files; they go.
run_exe "Z:${fixtures//\//\\}\\simple.las" 'runs\no such folder\out.rcs'
linux_out=$(cd "$work" && linux_veltrax "$fixtures/simple.las" 'runs/no such folder/out.rcs' 2>/dev/null)
[ "$code" = 252 ] && [ "$err" = "Error: RCS write failed" ] && [ "$out" = "${linux_out//\//\\}" ] && [ -n "$out" ] &&
  pass "a writer failure prints the kit error on standard output and ends with -4" ||
  fail "writer failure: exit $code, stdout '$out', stderr '$err', Linux printed '$linux_out'"
comm -13 <(echo "$temp_before") <(temp_files) | while read -r left; do rm -f "$left"; done

[ "$failures" -eq 0 ] && rm -rf "$work/runs"
echo "$failures failure(s)"
exit $(( failures > 0 ))
