#!/bin/sh
# The Windows installer under wine, silently as a deployment tool runs it: it installs for the user without
# administrator rights, the installed panel starts and answers, and the uninstaller leaves nothing behind but the
# user's presets (which /PURGE removes too).
# usage: installer-test.sh INSTALLER.exe WINE_RUN CACHE_DIR
set -u
installer=$1 wine_run=$2 cache=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() { LC_ALL=C.UTF-8 "$wine_run" --cache "$cache" "$@"; }
# The prefix's drive C and the user's folders in it.
prefix=$cache/wineprefix
user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n1)
target='C:\qv7-installer-test'
installed=$prefix/drive_c/qv7-installer-test
appdata=$user_dir/AppData/Roaming/qv7-panel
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
  rm -rf "$installed"
  run "$installer" /S "/D=$target" || fail "the installer exited $?"
  for f in qv7-panel.exe qv7ctl.exe Qt6Core.dll Qt6Widgets.dll plugins/platforms/qwindows.dll \
    translations/qtbase_zh_CN.qm qt.conf uninstall.exe; do
    [ -f "$installed/$f" ] || fail "$f is not installed"
  done
}

install
run "$installed/qv7-panel.exe" --version >"$cache/installer-test.out" 2>&1 || fail "the installed panel does not start"
grep -q '^qv7-panel ' "$cache/installer-test.out" || {
  fail "the installed panel's --version"
  cat "$cache/installer-test.out"
}
# The user's presets, written by the panel in its settings folder.
mkdir -p "$appdata"
printf 'presets' >"$appdata/para.bin"
run "$installed/uninstall.exe" /S
# The uninstaller runs on from a copy of itself in the temporary folder.
wait_for 60 gone "$installed" || fail "the uninstaller left $(ls "$installed" 2>/dev/null | tr '\n' ' ')"
[ -f "$appdata/para.bin" ] || fail "the uninstaller removed the user's presets"

install
run "$installed/uninstall.exe" /S /PURGE
wait_for 60 gone "$installed" || fail "the uninstaller (/PURGE) left $(ls "$installed" 2>/dev/null | tr '\n' ' ')"
wait_for 20 gone "$appdata" || fail "/PURGE kept the presets"

rm -rf "$installed" "$cache/installer-test.out"
echo "installer-test: $failures failures"
[ "$failures" = 0 ]
