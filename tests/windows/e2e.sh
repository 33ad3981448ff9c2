#!/bin/sh
# qv7ctl.exe against qv7-sim.exe under wine, as processes over the Windows local link (a message-mode named pipe):
# the not-found path with no Tolka, info, get, set, a recording checked and replayed, presets with a Chinese name,
# and a 98,304-byte firmware write under the light fault mix of docs/reliability.md. With a Linux build's programs (QV7_LINUX_BIN), `get` must print
# what the Linux qv7ctl prints against the Linux qv7-sim.
# usage: e2e.sh WINDOWS_BIN_DIR WINE_RUN CACHE_DIR
set -u
bin=$1 wine_run=$2 cache=$3
linux_bin=${QV7_LINUX_BIN:-}
dir=$(mktemp -d)
pid=
trap 'stop_sim; rm -rf "$dir"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Windows programs end their lines with CR LF; the checks compare text.
run() { LC_ALL=C.UTF-8 "$wine_run" --cache "$cache" "$@"; }
win_path() { printf 'Z:%s' "$1" | tr / "\\\\"; }

stop_sim() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  pid=
}

pipe=
start_sim() { # start_sim FIRMWARE [qv7-sim options...]: (re)starts the device on a fresh pipe
  stop_sim
  firmware=$1
  shift
  pipe=qv7-e2e-$$-$firmware-$(date +%s%N)
  run "$bin/qv7-sim.exe" --listen "$pipe" --firmware "$firmware" "$@" 2>"$dir/device.log" &
  pid=$!
  i=0
  until run "$bin/qv7ctl.exe" --device "pipe:$pipe" --timeout 2 info >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -ge 30 ]; then
      fail "qv7-sim.exe did not start on pipe $pipe"
      cat "$dir/device.log"
      return 1
    fi
    sleep 0.5
  done
}

ctl() { run "$bin/qv7ctl.exe" --device "pipe:$pipe" --timeout 10 "$@"; }
expect_rc() { # expect_rc CODE DESCRIPTION COMMAND...
  want=$1 what=$2
  shift 2
  "$@" >"$dir/raw" 2>"$dir/err"
  rc=$?
  tr -d '\r' <"$dir/raw" >"$dir/out"
  [ "$rc" = "$want" ] || {
    fail "$what: exit $rc, expected $want"
    cat "$dir/out" "$dir/err"
  }
}

if [ ! -f "$bin/qv7ctl.exe" ] || [ ! -f "$bin/qv7-sim.exe" ]; then
  echo "e2e: no qv7ctl.exe or qv7-sim.exe in $bin"
  exit 1
fi

# No Tolka under wine: the list is empty and a command without --device says none was found.
expect_rc 0 "--version" run "$bin/qv7ctl.exe" --version
expect_rc 3 "list without a Tolka" run "$bin/qv7ctl.exe" list
expect_rc 3 "info without a Tolka" run "$bin/qv7ctl.exe" info

start_sim 1.0.2 || exit 1
expect_rc 0 "info" ctl info
grep -q '^FirmwareVersion: *1.0.2$' "$dir/out" || fail "info shows no firmware 1.0.2"
expect_rc 0 "get --json" ctl get --json
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["parameters"]["micVol"] == 14 and len(d["parameters"]["eqGain"]) == 7' \
  "$dir/out" || fail "get --json is not the device's settings as JSON"
expect_rc 0 "set" ctl set micVol=5 'eqGain[6]=30'
expect_rc 0 "get after set" ctl get
cp "$dir/out" "$dir/windows-get"
grep -qx 'micVol=5' "$dir/out" || fail "micVol not 5 after set"
grep -qx 'eqGain\[6\]=30' "$dir/out" || fail "eqGain[6] not 30 after set"
expect_rc 2 "liveVol=20 on 1.0.2" ctl set liveVol=20

# A recording with a Windows path, read back by the check and served by qv7-sim.exe --replay.
expect_rc 0 "info --record" ctl --record "$(win_path "$dir/info.rec")" info
[ -s "$dir/info.rec" ] || fail "info --record left no recording"
expect_rc 0 "trace check" run "$bin/qv7ctl.exe" trace check "$(win_path "$dir/info.rec")"
replay_pipe=qv7-e2e-replay-$$
run "$bin/qv7-sim.exe" --listen "$replay_pipe" --replay "$(win_path "$dir/info.rec")" 2>"$dir/replay.log" &
replay_pid=$!
i=0
until run "$bin/qv7ctl.exe" --device "pipe:$replay_pipe" --timeout 10 info >"$dir/replay.out" 2>&1; do
  i=$((i + 1))
  [ $i -lt 10 ] || break
  sleep 0.5
done
grep -q '^FirmwareVersion: *1.0.2' "$dir/replay.out" || fail "info against the replay: $(cat "$dir/replay.out" "$dir/replay.log")"
kill $replay_pid 2>/dev/null
wait $replay_pid 2>/dev/null

if [ -n "$linux_bin" ] && [ -x "$linux_bin/qv7ctl" ]; then
  sock=$dir/linux.sock
  "$linux_bin/qv7-sim" --listen "$sock" --firmware 1.0.2 2>/dev/null &
  lpid=$!
  i=0
  while [ ! -S "$sock" ] && [ $i -lt 100 ]; do
    sleep 0.05
    i=$((i + 1))
  done
  "$linux_bin/qv7ctl" --device "unix:$sock" --timeout 10 set micVol=5 'eqGain[6]=30' >/dev/null
  "$linux_bin/qv7ctl" --device "unix:$sock" --timeout 10 get >"$dir/linux-get"
  kill $lpid 2>/dev/null
  wait $lpid 2>/dev/null
  cmp -s "$dir/linux-get" "$dir/windows-get" || {
    fail "get prints otherwise than on Linux"
    diff "$dir/linux-get" "$dir/windows-get" | head -20
  }
fi

# Presets: a user preset with a Chinese name, in a settings folder given as a Windows path.
config=$dir/config
mkdir -p "$config"
QV7_CONFIG_DIR=$(win_path "$config")
export QV7_CONFIG_DIR
expect_rc 0 "preset save" ctl preset save 我的效果
expect_rc 0 "preset list" ctl preset list
grep -q '我的效果' "$dir/out" || fail "preset list does not show 我的效果"
[ -s "$config/para.bin" ] || fail "no para.bin in the settings folder"
expect_rc 0 "preset apply" ctl preset apply 唱歌03
expect_rc 0 "preset apply" ctl preset apply 我的效果
expect_rc 0 "get after preset apply" ctl get
grep -qx 'micVol=5' "$dir/out" || fail "the saved preset did not bring micVol=5 back"
expect_rc 0 "preset delete" ctl preset delete 我的效果
unset QV7_CONFIG_DIR

# A firmware write of a full-size image over a link that drops, duplicates and delays (docs/reliability.md).
start_sim 1.0.7 --faults drop=0.02,dup=0.02,delay=0.05:1500,seed=1 || exit 1
head -c 98304 /dev/urandom >"$dir/image.bin"
expect_rc 0 "firmware write" run "$bin/qv7ctl.exe" --device "pipe:$pipe" --timeout 60 firmware write "$(win_path "$dir/image.bin")"
grep -q 'firmware written: 98304 bytes' "$dir/out" || fail "firmware write did not report success"
stop_sim
grep -q 'firmware image of 98304 bytes written and verified' "$dir/device.log" || fail "the simulator did not verify the image"

echo "e2e: $failures failure(s)"
[ "$failures" -eq 0 ]
