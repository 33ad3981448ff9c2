#!/bin/bash
# The panel's --record as a user would send it: the panel records its start-up conversation with qv7-sim and a
# setting changed through qv7ctl, is killed outright, and the file it leaves passes qv7ctl trace check; the panel
# then runs against qv7-sim --replay of that file and every request it makes matches the recording.
# usage: record_test.sh QV7_PANEL QV7CTL QV7_SIM
set -u
panel=$1 ctl=$2 sim=$3
. "$(dirname "$0")/../panel_test_lib.sh"

start_sim
start_panel --record "$dir/panel.rec"
wait_for "the panel to hold the Tolka" panel_holds
wait_for "the panel's first conversation" panel_ready
"$ctl" --device "$device" set micVol=5 2>>"$dir/ctl.log" || fail "qv7ctl set through the recording panel failed"
wait_for "the setting in the recording" 'grep -q "> ff 5a .* 0b .. 00 01 01 " "$dir/panel.rec"'
kill -9 $ppid_
wait $ppid_ 2>/dev/null
ppid_=
kill $spid
wait $spid 2>/dev/null

grep -q "^# program: qv7-panel" "$dir/panel.rec" || fail "the recording does not name the panel"
grep -q "^# masked: SerialNumber" "$dir/panel.rec" || fail "the recording does not say what it masked"
"$ctl" trace check "$dir/panel.rec" >"$dir/check.out" || fail "the killed panel's recording has anomalies: $(cat "$dir/check.out")"

# The start-up again, against the recording: the panel reaches the settings and asks only what it asked before.
head -n "$(grep -n '> ff 5a .* 0b .. 00 01 01 ' "$dir/panel.rec" | head -1 | cut -d: -f1)" "$dir/panel.rec" |
    head -n -1 >"$dir/startup.rec"
# The replay's log alone: the first simulator's conversation is not the replay's.
rm -f "$dir/sim.log"
start_sim --replay "$dir/startup.rec"
start_panel
wait_for "the panel to hold the replayed Tolka" panel_holds
wait_for "the panel's conversation with the replay" panel_ready
kill $ppid_
wait $ppid_ 2>/dev/null
ppid_=
kill $spid
wait $spid
rc=$?
spid=
grep -q "replay: .* 0 divergences" "$dir/sim.log" && [ $rc -eq 0 ] ||
    fail "the panel's requests left its own recording: $(grep replay: "$dir/sim.log" | head -5)"

[ $failures -eq 0 ] && echo "panel --record: a killed panel's recording checks clean and replays"
exit $failures
