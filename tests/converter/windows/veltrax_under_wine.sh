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

# Runs a Windows program under Wine in the work folder; sets code (0-255), out and err. The C
# run time writes a Windows line end, so each line is taken without its carriage return.
run_wine() {
  (cd "$work" && wine "$@" >"$work/stdout.txt" 2>"$work/stderr.txt")
  code=$?
  out=$(tr -d '\r' <"$work/stdout.txt")
  err=$(tr -d '\r' <"$work/stderr.txt")
}
run_exe() { run_wine "$exe" "$@"; }

# Whether every line of the run's standard output and error ends in CR LF, as the C run time
# writes text on Windows: the kit's lines too, so that a starter reading lines sees one kind.
crlf_lines() {
  local f
  for f in "$work/stdout.txt" "$work/stderr.txt"; do
    [ ! -s "$f" ] || ! LC_ALL=C grep -q -v $'\r$' "$f" || return 1
  done
}

# Starts the program from a Windows command line: for arguments no Unix command line can carry
# ("\uXXXX" stands for that UTF-16 unit), and for the Windows environment of the run.
starter="$(dirname "$kit_tests")/start_with_code_units.exe"
windows_exe="Z:${exe//\//\\}"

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
  # Brief output holds only the failures, each whole with the names of the values it compares.
  fail "the kit's tests on Windows (their whole output: $work/kit-tests.txt)"
  tr -d '\r' <"$work/kit-tests.txt" | grep -v '^Running main() from' | head -200
fi

# --- Command line: usage on standard error and exit code 1.
run_exe
[ "$code" = 1 ] && [[ "$err" =~ ^Usage:\ .*Veltrax\.exe\ \<input\.las\>\ \[output\.rcs\]$ ]] && [ -z "$out" ] &&
  pass "usage and exit code 1" || fail "no arguments: exit $code, stderr '$err', stdout '$out'"

# --- An argument holding half of a UTF-16 pair: made U+FFFD it would name another file, so it
# is refused with the reason (-1) before anything is read or written.
run_wine "$starter" "$windows_exe" "Z:${fixtures//\//\\}\\simple.las" 'runs\half \ud83d pair.rcs'
[ "$code" = 255 ] && [ -z "$out" ] && crlf_lines &&
  [ "$err" = $'Error: argument 2 cannot be converted to UTF-8, as it holds an unpaired surrogate (shown as U+FFFD): "runs\\half \xef\xbf\xbd pair.rcs"' ] &&
  [ -z "$(find "$work/runs" -name 'half*')" ] &&
  pass "an argument with an unpaired surrogate is refused with the reason" ||
  fail "unpaired surrogate: exit $code, stderr '$err', stdout '$out', written: $(find "$work/runs" -name 'half*')"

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
# line and -4 (252), as on Linux; no temporary file is left, in the temporary folder or beside
# the output: once after the whole conversion (one point gives no spacing), once for a missing
# output folder.
temp_left() {  # <what>: passes when the temporary folder is as before and nothing .tmp is in runs
  local left beside
  left=$(comm -13 <(echo "$temp_before") <(temp_files))
  beside=$(find "$work/runs" -name '*.tmp')
  [ -z "$left" ] && [ -z "$beside" ] && pass "$1: no temporary file left" ||
    fail "$1: temporary files left: $(echo "$left" | head -3) $beside"
  [ -z "$left" ] || echo "$left" | while read -r file; do rm -f "$file"; done
}
"$lassample" "$work/runs/one point.las" 1 >/dev/null || fail "lassample could not write the one point file"
run_exe 'runs\one point.las' 'runs\one point.rcs'
[ "$code" = 252 ] && [ "$out" = "Can't estimate average distance!" ] && [ "$err" = "Error: RCS write failed" ] &&
  [ ! -e "$work/runs/one point.rcs" ] && pass "a failure after the conversion ends with -4 and its reason" ||
  fail "one point: exit $code, stdout '$out', stderr '$err'"
temp_left "a failure after the conversion"

run_exe "Z:${fixtures//\//\\}\\simple.las" 'runs\no such folder\out.rcs'
linux_out=$(cd "$work" && linux_veltrax "$fixtures/simple.las" 'runs/no such folder/out.rcs' 2>/dev/null)
[ "$code" = 252 ] && [ "$err" = "Error: RCS write failed" ] && [ "$out" = "${linux_out//\//\\}" ] && [ -n "$out" ] &&
  crlf_lines && pass "a writer failure prints the kit error on standard output, its line in CR LF, and ends with -4" ||
  fail "writer failure: exit $code, stdout '$out' ($(od -An -c "$work/stdout.txt" | tail -2 | tr -s ' ')), stderr '$err', Linux printed '$linux_out'"

temp_left "a missing output folder"

# --- Outputs the scan cannot be put at are refused before the input is read, with the reason the
# writer gives at the end: the input is no LAS file, which the reader would have refused with -2.
printf 'this is no LAS file' >"$work/runs/no las.las"
# Writable, as the fixture is not: a read-only output is refused for that reason instead.
cp "$fixtures/simple.las" "$work/runs/held.rcs" && chmod u+w "$work/runs/held.rcs"
mkfifo "$work/runs/hold-output.fifo"
(cd "$work" && exec wine "$holder" 'runs\held.rcs' <"$work/runs/hold-output.fifo" >"$work/runs/held-output.txt" 2>&1) &
holder_pid=$!
exec 4>"$work/runs/hold-output.fifo"
while ! grep -q held "$work/runs/held-output.txt" 2>/dev/null && kill -0 "$holder_pid" 2>/dev/null; do sleep 0.1; done
refused_before_reading() {  # <output> <reason> <what>
  run_exe 'runs\no las.las' "$1"
  [ "$code" = 252 ] && [ "$out" = "$2: \"$1\"" ] && [ "$err" = "Error: RCS write failed" ] &&
    pass "$3 is refused before the input is read" || fail "$3: exit $code, stdout '$out', stderr '$err'"
}
refused_before_reading 'runs\held.rcs' "File sharing violation" "an output another program holds open"
refused_before_reading 'CON' "File access error" "the console device as the output"
refused_before_reading '\\.\NUL' "File not found" "the null device as the output"
exec 4>&-
wait "$holder_pid"
cmp -s "$fixtures/simple.las" "$work/runs/held.rcs" && pass "the held output is as it was" ||
  fail "the held output changed"
temp_left "refused outputs"

# --- A run ended from outside (taskkill /F, as Task Manager ends it) runs no code of its own:
# the system deletes the scratch files the run holds delete-on-close.
(cd "$work" && exec wine "$exe" "Z:${deep//\//\\}\\million points.las" 'runs\killed.rcs' >/dev/null 2>&1) &
killed_pid=$!
for _ in $(seq 1 600); do
  [ -n "$(comm -13 <(echo "$temp_before") <(temp_files))" ] && break
  kill -0 "$killed_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -n "$(comm -13 <(echo "$temp_before") <(temp_files))" ]; then
  wine taskkill /f /im Veltrax.exe >/dev/null 2>&1
  wait "$killed_pid"
  for _ in $(seq 1 100); do
    [ -z "$(comm -13 <(echo "$temp_before") <(temp_files))" ] && break
    sleep 0.1
  done
  temp_left "a run ended by taskkill /F"
else
  wait "$killed_pid"
  fail "the run to be ended made no temporary file"
fi

# --- A name the system refuses: the system's own reason follows the kit's words.
run_exe "Z:${fixtures//\//\\}\\simple.las" 'runs\bad<name.rcs'
[ "$code" = 252 ] && [[ "$out" =~ ^Can\'t\ open\ file:\ \"runs\\bad\<name\.rcs\"\ \(.+\)$ ]] &&
  pass "a refused name gives the system's reason: ${out#*\" }" ||
  fail "refused name: exit $code, stdout '$out', stderr '$err'"

# --- A temporary folder the system names but that is missing: the message names it.
# A batch file sets the Windows environment: Wine takes TMP from its prefix, not from Linux.
printf '@set TMP=C:\\no such temp\r\n@set TEMP=C:\\no such temp\r\n@"%s" "%s" runs\\tmp.rcs\r\n@exit /b %%errorlevel%%\r\n' \
  "$windows_exe" "Z:${fixtures//\//\\}\\simple.las" >"$work/runs/no-temp.bat"
run_wine cmd /c 'runs\no-temp.bat'
[ "$code" = 252 ] && [ "$err" = "Error: RCS write failed" ] && crlf_lines &&
  [ "$out" = 'The system temporary folder "C:\no such temp\" is missing: no temporary file can be made' ] &&
  pass "a missing temporary folder is named" || fail "missing temporary folder: exit $code, stdout '$out', stderr '$err'"
comm -13 <(echo "$temp_before") <(temp_files) | while read -r left; do rm -f "$left"; done

[ "$failures" -eq 0 ] && rm -rf "$work/runs"
echo "$failures failure(s)"
exit $(( failures > 0 ))
