#!/usr/bin/env bash
# The Windows installer under wine, in a wine prefix of the test's own (made afresh, removed at
# the end): a silent install into Program Files with its Start-menu entry and its entry in the
# list of installed programs; the installed programs start; a silent uninstall, as a service bench
# runs it from that entry, removes them but leaves the user's data folder and settings; an older
# version in a folder of the user's choice is upgraded in place, and neither an install over it
# nor its uninstall goes ahead while it runs.
#   installer_test.sh <QuilBSL-<version>-setup.exe> <folder of quilbsl.exe and quilbsl-cli.exe>
# Skipped (status 77), with the reason, without wine, makensis, xdotool, Xvfb or the installer.
set -euo pipefail
setup=$1
bin=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

wine=${QUILBSL_WINE:-$(command -v wine || command -v wine64 || true)}
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
[ -n "$wine" ] || skip "wine is not installed (Debian: wine64): the installer is not tested"
# The server that belongs to that loader: beside it, else on the PATH.
wineserver=
for candidate in "$(dirname "$wine")/wineserver" "$(dirname "$wine")/wineserver64" "$(command -v wineserver || true)"; do
  [ -x "$candidate" ] && [ -f "$candidate" ] && { wineserver=$candidate; break; }
done
[ -n "$wineserver" ] || skip "no wineserver beside $wine: the installer is not tested"
command -v makensis >/dev/null || skip "makensis is missing (Debian: nsis): no installer to test"
command -v xdotool >/dev/null || skip "xdotool is missing: the installed window can't be looked for"
command -v Xvfb >/dev/null || skip "Xvfb is missing (Debian: xvfb): the installed window can't be shown"
[ -f "$setup" ] || skip "$setup is missing: build it with scripts/build-windows"

work=$(mktemp -d "${TMPDIR:-/tmp}/quilbsl-setup-test.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko prompts; no menu entries of the prefix in the user's own desktop menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's windows need a display: a virtual one of the test's own, on a free number that the
# server picks itself (tests running side by side never race for one).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=:$(head -n 1 "$work/display")

setup_version=$(basename "$setup" | sed -n 's/^QuilBSL-\(.*\)-setup\.exe$/\1/p')
[ -n "$setup_version" ] || fail "$setup is not named QuilBSL-<version>-setup.exe"

"$wine" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot --init"; }
"$wineserver" -w
drive=$WINEPREFIX/drive_c
user_dir=$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
data="$user_dir/AppData/Roaming/Quillon/QuilBSL"
start_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuilBSL'
user_key='HKCU\Software\Quillon Devices, Inc\QuilBSL'
licences=(QuilBSL.txt Qt-copyright.txt Qt-relinking.txt LGPL-3.0.txt GPL-3.0.txt CLI11.txt
          nlohmann-json.txt mingw-w64-runtime.txt GCC-runtime.txt)

# Runs a Windows program and waits until every process it started has ended.
run() {
  local rc=0
  "$wine" "$@" || rc=$?
  "$wineserver" -w
  return $rc
}
# One value of the uninstall entry ("" when missing).
reg_value() {
  "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# Starts the installed window and waits until it shows.
window=
start_window() {
  # (Its version check asks a port where nothing listens, not the internet.)
  QUILBSL_SERVICE_URL=http://127.0.0.1:9/ "$wine" "$1\\quilbsl.exe" >"$work/window.log" 2>&1 &
  window=$!
  if ! timeout 120 xdotool search --sync --onlyvisible --classname 'quilbsl.exe' >/dev/null; then
    cat "$work/window.log"
    fail "$1\\quilbsl.exe shows no window"
  fi
  kill -0 "$window" 2>/dev/null || fail "$1\\quilbsl.exe ended by itself"
}
stop_window() {
  "$wineserver" -k
  wait "$window" 2>/dev/null || true
  "$wineserver" -w
}

# The entry in the list of installed programs, the files, the Start-menu entry, and the installed
# programs as the build made them, for the given version and folder.
check_installed() {
  local version=$1 winDir=$2 dir=$3
  [ "$(reg_value DisplayName)" = QuilBSL ] || fail "DisplayName: $(reg_value DisplayName)"
  [ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion $(reg_value DisplayVersion), not $version"
  [ "$(reg_value Publisher)" = "Quillon Devices, Inc" ] || fail "Publisher: $(reg_value Publisher)"
  [ "$(reg_value InstallLocation)" = "$winDir" ] || fail "InstallLocation $(reg_value InstallLocation), not $winDir"
  [ "$(reg_value UninstallString)" = "\"$winDir\\uninstall.exe\"" ] ||
    fail "UninstallString: $(reg_value UninstallString)"
  [ "$(reg_value QuietUninstallString)" = "\"$winDir\\uninstall.exe\" /S" ] ||
    fail "QuietUninstallString: $(reg_value QuietUninstallString)"
  [ "$(reg_value DisplayIcon)" = "$winDir\\quilbsl.exe,0" ] || fail "DisplayIcon: $(reg_value DisplayIcon)"
  local size kb
  size=$(reg_value EstimatedSize)
  [[ $size =~ ^0x[0-9a-f]+$ ]] || fail "EstimatedSize is no number of KB: $size"
  kb=$(( ($(stat -c %s "$bin/quilbsl.exe") + $(stat -c %s "$bin/quilbsl-cli.exe")) / 1024 ))
  (( size >= kb && size <= 2 * kb + 4096 )) || fail "EstimatedSize $((size)) KB for $kb KB of programs"

  for exe in quilbsl.exe quilbsl-cli.exe; do
    cmp -s "$bin/$exe" "$dir/$exe" || fail "$dir/$exe is not the build's $exe"
  done
  [ -f "$dir/uninstall.exe" ] || fail "no uninstaller in $dir"
  for text in "${licences[@]}"; do
    [ -s "$dir/licenses/$text" ] || fail "no licence text $text in $dir/licenses"
  done
  [ "$(ls "$dir/licenses" | wc -l)" -eq ${#licences[@]} ] || fail "unexpected licence texts: $(ls "$dir/licenses")"
  grep -q "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" "$dir/licenses/Qt-relinking.txt" ||
    fail "Qt-relinking.txt names no Qt source"
  [ -f "$start_menu/QuilBSL.lnk" ] || fail "no Start-menu entry QuilBSL.lnk"
  # A shell link keeps its target's path as text.
  strings "$start_menu/QuilBSL.lnk" | grep -qixF "$winDir\\quilbsl.exe" ||
    fail "the Start-menu entry does not start $winDir\\quilbsl.exe: $(strings "$start_menu/QuilBSL.lnk")"

  local out
  out=$("$wine" "$winDir\\quilbsl-cli.exe" --help 2>&1) || fail "the installed quilbsl-cli.exe --help: $out"
  grep -q update <<<"$out" || fail "the installed quilbsl-cli.exe --help says nothing of update: $out"
  # The window: it comes up, and stays until it is stopped.
  start_window "$winDir"
  stop_window
}

# Runs the entry's QuietUninstallString, as a bench script does, and checks that only the
# programs went: the data folder and the user's settings stay.
uninstall_quietly() {
  local dir=$1 quiet exe
  quiet=$(reg_value QuietUninstallString)
  exe=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")
  [ -n "$exe" ] || fail "QuietUninstallString: $quiet"
  run "$exe" /S || fail "the silent uninstall: status $?"
  [ ! -e "$dir" ] || fail "the silent uninstall left $dir: $(find "$dir")"
  [ ! -e "$start_menu/QuilBSL.lnk" ] || fail "the silent uninstall left the Start-menu entry"
  "$wine" reg query "$key" >/dev/null 2>&1 && fail "the silent uninstall left $key"
  for f in "$data/MTQ 12345 settings.txt" "$data/Vapora MTQ Firmware Updater.errors.txt"; do
    [ -f "$f" ] || fail "the uninstall removed $f from the data folder"
  done
  cmp -s "$data/MTQ 12345 settings.txt" "$work/settings.txt" || fail "the uninstall changed the settings file"
  "$wine" reg query "$user_key" /v Port 2>/dev/null | grep -q COM21 || fail "the uninstall removed $user_key"
  return 0
}

# 1. A silent install into Program Files.
program_files="$drive/Program Files/QuilBSL"
run "$(sed 's|/|\\|g; s|^|Z:|' <<<"$setup")" /S || fail "the silent install: status $?"
check_installed "$setup_version" 'C:\Program Files\QuilBSL' "$program_files"
echo "installed silently into C:\\Program Files\\QuilBSL, listed as QuilBSL $setup_version; the programs start"

# What a user has made meanwhile: a settings file waiting to go back onto a device, the log,
# the stored port choice.
mkdir -p "$data"
printf 'serial=12345\r\nmodel=MTQ\r\n' >"$work/settings.txt"
cp "$work/settings.txt" "$data/MTQ 12345 settings.txt"
printf 'a log line\r\n' >"$data/Vapora MTQ Firmware Updater.errors.txt"
"$wine" reg add "$user_key" /v Port /d COM21 /f >/dev/null 2>&1 || fail "reg add $user_key"

# 2. The silent uninstall.
uninstall_quietly "$program_files"
echo "uninstalled silently; the data folder and the stored settings stay"

# 3. An older version, installed into a folder of the user's choice, then this one over it
# without naming a folder. The older programs carry a mark, so that their replacement shows.
mkdir -p "$work/old-bin"
for exe in quilbsl.exe quilbsl-cli.exe; do
  cp "$bin/$exe" "$work/old-bin/$exe"
  printf 'older build' >>"$work/old-bin/$exe"
done
old_setup=$("$top/packaging/windows/build-installer" "$work/old-bin" "$work/old" 0.9.0.0 2>"$work/makensis.log") ||
  { cat "$work/makensis.log"; fail "building the older installer"; }
run "$(sed 's|/|\\|g; s|^|Z:|' <<<"$old_setup")" /S '/D=C:\Tools\QuilBSL' || fail "the older version's install: status $?"
[ "$(reg_value DisplayVersion)" = 0.9.0.0 ] || fail "the older version is listed as $(reg_value DisplayVersion)"

# While the older window runs, neither the upgrade nor the uninstall may report success with the
# running program left behind: both refuse and change nothing.
tools="$drive/Tools/QuilBSL"
start_window 'C:\Tools\QuilBSL'
status=0
"$wine" "$(sed 's|/|\\|g; s|^|Z:|' <<<"$setup")" /S || status=$?
[ $status -ne 0 ] || fail "the install over a running program reported success"
# (_?= keeps the uninstaller in place, where it otherwise hands over to a copy of itself and
# returns at once.)
status=0
"$wine" 'C:\Tools\QuilBSL\uninstall.exe' /S '_?=C:\Tools\QuilBSL' || status=$?
[ $status -ne 0 ] || fail "the uninstall of a running program reported success"
[ "$(reg_value DisplayVersion)" = 0.9.0.0 ] || fail "a refused install or uninstall changed the entry: $(reg_value DisplayVersion)"
for exe in quilbsl.exe quilbsl-cli.exe; do
  cmp -s "$work/old-bin/$exe" "$tools/$exe" || fail "a refused install or uninstall changed $exe"
done
[ -f "$start_menu/QuilBSL.lnk" ] || fail "a refused uninstall removed the Start-menu entry"
stop_window
echo "an install over the running older version, and its uninstall, refuse and change nothing"
run "$(sed 's|/|\\|g; s|^|Z:|' <<<"$setup")" /S || fail "the install over the older version: status $?"
[ ! -e "$program_files" ] || fail "the upgrade went to Program Files, not to the older version's folder"
check_installed "$setup_version" 'C:\Tools\QuilBSL' "$tools"
[ "$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null |
     tr -d '\r' | grep -c 'QuilBSL$')" -eq 1 ] || fail "more than one uninstall entry after the upgrade"
cmp -s "$data/MTQ 12345 settings.txt" "$work/settings.txt" || fail "the upgrade changed the settings file"
echo "version 0.9.0.0 in C:\\Tools\\QuilBSL upgraded in place to $setup_version"
uninstall_quietly "$tools"
echo "the upgraded version uninstalled silently; the data folder and the stored settings stay"
