#!/bin/sh
# The Windows installer under wine, silently as a deployment tool runs it: it installs for the user without
# administrator rights, the installed panel starts and does its work against qv7-sim.exe (panel-e2e.sh), and the
# uninstaller leaves nothing behind but the user's presets (which /PURGE removes too).
# usage: installer-test.sh INSTALLER.exe WINE_RUN CACHE_DIR SIM_DIR [PICTURE_DIR]
set -u
installer=$1 wine_run=$2 cache=$3 sim_dir=$4 pictures=${5:-}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() { LC_ALL=C.UTF-8 "$wine_run" --cache "$cache" "$@"; }
# wine's services, started by whichever program comes first once the panel's test has ended the prefix's server,
# keep that program's streams: they end with the server here, not a minute later.
trap '"$wine_run" --cache "$cache" --stop' EXIT
# The installed programs find every DLL in their own folder, or fail as they would on a bare Windows.
QV7_WINE_BARE=1
export QV7_WINE_BARE
# The prefix's drive C and the user's folders in it.
prefix=$cache/wineprefix
user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n1)
target='C:\qv7-installer-test'
installed=$prefix/drive_c/qv7-installer-test
appdata=$user_dir/AppData/Roaming/qv7-panel
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tolka面板.lnk"
rm -rf "$installed"
# waits up to $1 half-seconds for the command to succeed
wait_for() {
  n=$1
  shift
  i=0
  until "$@"; do
    i=$((i + 1))
    [ $i -lt "$n" ] || return 1
    sleep 0.5
  done
}
gone() { [ ! -e "$1" ]; }

install() {
  run "$installer" /S "/D=$target" || fail "the installer exited $?"
  for f in qv7-panel.exe qv7ctl.exe Qt6Core.dll Qt6Widgets.dll plugins/platforms/qwindows.dll \
    translations/qtbase_zh_CN.qm qt.conf uninstall.exe; do
    [ -f "$installed/$f" ] || fail "$f is not installed"
  done
  [ -f "$shortcut" ] || fail "no Start menu entry ($shortcut)"
}

install
run "$installed/qv7-panel.exe" --version >"$cache/installer-test.out" 2>&1 || fail "the installed panel does not start"
grep -q '^qv7-panel ' "$cache/installer-test.out" || {
  fail "the installed panel's --version"
  cat "$cache/installer-test.out"
}
sh "$(dirname "$0")/panel-e2e.sh" "$installed" "$sim_dir" "$wine_run" "$cache" "$pictures" ||
  fail "the installed panel against qv7-sim.exe"
# The user's presets and settings: beside the program when its folder can be written (as the user's own programs
# folder can), else in the roaming application-data folder. The panel above may have written its own already.
mkdir -p "$appdata"
printf 'presets' >"$appdata/para.bin"
[ -f "$installed/para.bin" ] || printf 'presets' >"$installed/para.bin"
run "$installed/uninstall.exe" /S
# The uninstaller runs on from a copy of itself in the temporary folder. What stays is the user's alone.
only_user_files() { [ -z "$(find "$installed" -mindepth 1 -maxdepth 1 ! -name para.bin ! -name TolkaPanel.ini)" ]; }
wait_for 60 only_user_files || fail "the uninstaller left $(find "$installed" -mindepth 1 -maxdepth 1 -printf '%f ')"
[ -f "$installed/para.bin" ] || fail "the uninstaller removed the presets beside the program"
[ -f "$appdata/para.bin" ] || fail "the uninstaller removed the user's presets"
[ -f "$installed/uninstall.exe" ] && fail "uninstall.exe is still there"
[ -f "$shortcut" ] && fail "the Start menu entry is still there"

install
printf 'presets' >"$installed/para.bin"
run "$installed/uninstall.exe" /S /PURGE
wait_for 60 gone "$installed" || fail "the uninstaller (/PURGE) left $(find "$installed" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null)"
wait_for 20 gone "$appdata" || fail "/PURGE kept the presets"

rm -rf "$installed" "$cache/installer-test.out"
echo "installer-test: $failures failures"
[ "$failures" = 0 ]
