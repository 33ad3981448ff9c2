#!/bin/sh
# qv7-panel.exe under wine on an Xvfb display, against qv7-sim.exe over the named pipe, with qv7ctl.exe handing its
# commands to it: the window reads the device's settings, a change handed over and a slider moved with the pointer
# reach the device, a
# panel started into the tray has its icon there (docked by wine in the X display's XEmbed tray), a second start
# brings its window forward and exits, the tray menu opens on the icon and its items work, and the window's pictures
# in Chinese and in English.
# usage: panel-e2e.sh PANEL_DIR SIM_DIR WINE_RUN CACHE_DIR [PICTURE_DIR]
#   PANEL_DIR holds qv7-panel.exe and qv7ctl.exe (the build's bin folder or an installed copy), SIM_DIR qv7-sim.exe.
set -u
bin=$1 sim_dir=$2 wine_run=$3 cache=$4 pictures=${5:-}
dir=$(mktemp -d)
sim='' panel='' xvfb='' trayer_pid=''
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
stop() { # stop PID...
  for p in "$@"; do
    [ -n "$p" ] || continue
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
}
wine_started=
trap 'stop "$panel" "$sim"; [ -z "$wine_started" ] || "$wine_run" --cache "$cache" --stop; stop "$trayer_pid" "$xvfb"
rm -rf "$dir"' EXIT
run() { LC_ALL=C.UTF-8 "$wine_run" --cache "$cache" "$@"; }
win_path() { printf 'Z:%s' "$1" | tr / "\\\\"; }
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

[ -f "$bin/qv7-panel.exe" ] || {
  echo "panel-e2e: no qv7-panel.exe in $bin"
  exit 1
}

display=:$((70 + $$ % 200))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb=$!
DISPLAY=$display
export DISPLAY
wait_for 20 xdpyinfo -display "$display" >/dev/null 2>&1 || wait_for 20 test -e "/tmp/.X11-unix/X${display#:}" || {
  echo "panel-e2e: Xvfb did not start"
  exit 1
}

# An XEmbed tray for wine's tray icons, as an X desktop's panel would hold them.
# Once it did not come up within 15 s on a loaded machine: a second try, with the first one's log kept.
tray=
if command -v trayer >/dev/null 2>&1; then
  for try in 1 2; do
    trayer --edge top --align right --widthtype pixel --width 120 --height 32 >>"$dir/trayer.log" 2>&1 &
    trayer_pid=$!
    if wait_for 30 xdotool search --classname '^panel$' >/dev/null 2>&1; then
      tray=$(xdotool search --classname '^panel$' | head -n1)
      break
    fi
    stop "$trayer_pid"
    trayer_pid=
    echo "(try $try: no tray window)" >>"$dir/trayer.log"
  done
fi

# wine's desktop process holds the tray icons and draws them on the display it was started on: one left from an
# earlier program without this display (a test, the installer) would take the panel's icon where no tray is. The
# prefix's server, services and desktop start afresh here, on this display, and end with the test.
"$wine_run" --cache "$cache" --start
wine_started=1

pipe=qv7-panel-e2e-$$
LC_ALL=C.UTF-8 "$wine_run" --cache "$cache" "$sim_dir/qv7-sim.exe" --listen "$pipe" --firmware 1.0.3 2>"$dir/device.log" &
sim=$!
ctl() { run "$bin/qv7ctl.exe" --device "pipe:$pipe" --timeout 10 "$@"; }
wait_for 40 ctl info >/dev/null 2>&1 || {
  fail "qv7-sim.exe did not start on pipe $pipe"
  cat "$dir/device.log"
  exit 1
}

# Wine takes the user's UI language from the locale, which glibc must know: the two are compiled into the cache
# (LOCPATH) from the locales package's sources, so neither root nor the system's locale list is needed.
locales=$cache/locales
for lang in zh_CN en_US; do
  if [ ! -d "$locales/$lang.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i "$lang" -f UTF-8 "$locales/$lang.UTF-8" >"$dir/localedef.log" 2>&1 || cat "$dir/localedef.log"
  fi
done
in_locale() { # in_locale LANG COMMAND...: the command in that locale, for wine and everything else
  lang=$1
  shift
  LOCPATH=$locales LANG=$lang.UTF-8 LC_ALL=$lang.UTF-8 "$wine_run" --cache "$cache" "$@"
}

# The window's pictures first, each a one-off run that neither claims the name nor stays.
for lang in zh_CN en_US; do
  picture=$dir/panel-$lang.png
  in_locale "$lang" "$bin/qv7-panel.exe" --device "pipe:$pipe" --screenshot "$(win_path "$picture")" \
    >"$dir/shot-$lang.log" 2>&1
  if [ -s "$picture" ]; then
    [ -z "$pictures" ] || cp "$picture" "$pictures/panel-windows-$lang.png"
  else
    fail "no picture of the window in $lang"
    cat "$dir/shot-$lang.log"
  fi
done
if [ -s "$dir/panel-zh_CN.png" ] && [ -s "$dir/panel-en_US.png" ] && cmp -s "$dir/panel-zh_CN.png" "$dir/panel-en_US.png"; then
  fail "the Chinese and the English window look the same"
fi

# Started into the tray, as at login: wine docks its icon in the display's XEmbed tray and shows no window.
LOCPATH=$locales LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$wine_run" --cache "$cache" "$bin/qv7-panel.exe" --minimized \
  --device "pipe:$pipe" --trace >"$dir/panel.out" 2>"$dir/panel.err" &
panel=$!
tray_icon() { # a viewable window of wine's inside the tray
  for id in $(xwininfo -tree -id "$tray" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*"explorer\.exe".*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id" && return
  done
  return 1
}
window_shown() { xdotool search --onlyvisible --name 'Tolka' >/dev/null 2>&1; }
wait_for 60 grep -qs 'started hidden in the tray' "$dir/panel.err" || fail "--minimized did not start in the tray"
if [ -z "$tray" ]; then
  fail "no XEmbed tray on the display"
  cat "$dir/trayer.log"
else
  wait_for 20 tray_icon >/dev/null || fail "no icon in the tray"
fi
window_shown && fail "--minimized showed the window"

# The panel holds the device once it has read it; qv7ctl then hands its commands over.
handed_over() { ctl get --json >"$dir/get.out" 2>"$dir/get.err" && grep -q 'micVol' "$dir/get.out"; }
wait_for 60 handed_over || {
  fail "qv7ctl.exe get did not reach the settings through the panel"
  cat "$dir/get.out" "$dir/get.err" "$dir/panel.err"
}

ctl set micVol=3 >"$dir/set.out" 2>&1 || {
  fail "set through the panel"
  cat "$dir/set.out" "$dir/panel.err"
}

# A second start: the first comes forward, the second exits at once.
start=$(date +%s)
run "$bin/qv7-panel.exe" >"$dir/second.out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the second start exited $rc"
[ $(($(date +%s) - start)) -lt 20 ] || fail "the second start took $(($(date +%s) - start)) s"
wait_for 20 grep -q 'brought forward by a later start' "$dir/panel.err" || {
  fail "the first copy was not brought forward"
  cat "$dir/second.out" "$dir/panel.err"
}
wait_for 20 window_shown || fail "the window did not come out of the tray"

# A slider moved with the pointer (XTEST): a click on the groove of "话筒" (micVol, 3 of 14 now, so its handle is
# low) above the handle pages it up by 10, and the panel sends it at once. The window is laid out in dialog units,
# so the groove sits at the same fraction of the window in either language and with any font: 87 and 215 of 662 x 771.
click_at() { # click_at X Y BUTTON
  xdotool mousemove "$1" "$2" && sleep 0.3 && xdotool click "$3"
}
mic_is() { ctl get --json >"$dir/mic.json" 2>&1 && python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["parameters"]["micVol"] != int(sys.argv[2]))' "$dir/mic.json" "$1"; }
if w=$(xdotool search --onlyvisible --name 'Tolka' | head -n1) && [ -n "$w" ]; then
  eval "$(xdotool getwindowgeometry --shell "$w")"
  click_at $((X + WIDTH * 87 / 662)) $((Y + HEIGHT * 215 / 771)) 1
  wait_for 20 mic_is 13 || {
    fail "a click on the microphone slider did not reach the device (micVol 13 expected)"
    cat "$dir/mic.json"
  }
fi

# The tray menu as a user works it, with the pointer (XTEST): closing the window puts it back in the tray, a right
# click on the icon opens the menu, its first item ("显示面板") shows the window, its last ("关闭") ends the program.
close_window() {
  w=$(xdotool search --onlyvisible --name 'Tolka' | head -n1) && xdotool windowfocus --sync "$w" && xdotool key alt+F4
}
tray_menu() { # the panel's menu: a viewable override-redirect window of its own
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) .*("qv7-panel\.exe".*/\1/p'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && xwininfo -id "$id" | grep -q 'Override Redirect State: yes' &&
      echo "$id" && return
  done
  return 1
}
open_tray_menu() {
  icon=$(tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  click_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 3
  wait_for 10 tray_menu >/dev/null
}
choose_in_menu() { # choose_in_menu first|last
  eval "$(xdotool getwindowgeometry --shell "$(tray_menu)")"
  if [ "$1" = first ]; then click_at $((X + 40)) $((Y + 12)) 1; else click_at $((X + 40)) $((Y + HEIGHT - 12)) 1; fi
}
if [ -n "$tray" ]; then
  close_window
  wait_for 20 sh -c '! xdotool search --onlyvisible --name Tolka >/dev/null 2>&1' || fail "closing the window did not hide it"
  if ! wait_for 20 tray_icon >/dev/null; then
    fail "closing the window put no icon in the tray"
  elif ! open_tray_menu; then
    fail "a right click on the tray icon opened no menu"
  else
    choose_in_menu first
    wait_for 20 window_shown || fail "the tray menu's first item did not show the window"
    close_window
    if ! wait_for 20 tray_icon >/dev/null || ! open_tray_menu; then fail "the tray menu did not open a second time"; fi
    choose_in_menu last
    i=0
    while kill -0 "$panel" 2>/dev/null && [ $i -lt 40 ]; do
      sleep 0.5
      i=$((i + 1))
    done
    if kill -0 "$panel" 2>/dev/null; then
      fail "the tray menu's last item did not end the program"
    else
      wait "$panel"
      rc=$?
      [ "$rc" = 0 ] || fail "the program ended through its tray menu exited $rc"
      panel=
    fi
  fi
fi

stop "$panel"
panel=
# The device itself kept the change the panel sent.
wait_for 20 sh -c "LC_ALL=C.UTF-8 '$wine_run' --cache '$cache' '$bin/qv7ctl.exe' --device 'pipe:$pipe' --timeout 10 get --json >'$dir/after.json' 2>&1" || true
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["parameters"]["micVol"] == 13, d["parameters"]["micVol"]' \
  "$dir/after.json" || {
  fail "the change did not reach qv7-sim.exe"
  cat "$dir/after.json"
}

echo "panel-e2e: $failures failures"
[ "$failures" = 0 ]
