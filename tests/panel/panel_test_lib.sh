# Sourced by the panel's shell tests, after `set -u` and after setting panel (and sim, ctl where the script starts
# them): a scratch folder holding the panel's runtime and settings folders, which goes at exit together with every
# process the script started; a failure counter the script exits with; polling whose bound only ends a hang; qv7-sim
# on a local socket with the panel on it; a private desktop (bus, X display, window manager).
# KEEP=1 keeps the scratch folder as /tmp/kept.
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
# The panel ($ppid_), a lock holder ($hpid) and the simulator ($spid) as the script started them (emptied once the
# script has ended them itself), and the desktop's processes.
spid= ppid_= hpid=
pids=()
cleanup() {
    # shellcheck disable=SC2086
    kill $ppid_ $hpid $spid "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    [ -n "${KEEP:-}" ] && cp -r "$dir" /tmp/kept
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export XDG_RUNTIME_DIR="$dir/run" QV7_CONFIG_DIR="$dir/config" QT_QPA_PLATFORM=offscreen
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$QV7_CONFIG_DIR"
unset QV7_DEVICE
device="unix:$dir/tolka"

# until_true SECONDS COMMAND...: polls COMMAND every tenth of a second until it succeeds; the time only bounds a hang.
until_true() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# wait_for WHAT COND: polls COND (a shell command) the same way, for two minutes at most, and counts a failure if it
# never held.
wait_for() {
    until_true 120 eval "$2" && return 0
    fail "gave up waiting for $1"
    return 1
}

# start_sim ARGS...: qv7-sim ($sim) on the socket $device names, with ARGS; returns once the socket is there.
start_sim() {
    rm -f "$dir/tolka"
    "$sim" --listen "$dir/tolka" "$@" 2>>"$dir/sim.log" &
    spid=$!
    wait_for "the simulator's socket" '[ -S "$dir/tolka" ]'
}

# start_panel ARGS...: the panel on $device, with ARGS; its trace goes to panel.trace, its terminal to panel.log.
start_panel() {
    "$panel" --device "$device" "$@" >>"$dir/panel.trace" 2>>"$dir/panel.log" &
    ppid_=$!
}

# The lock file names its holder; a qv7ctl that came first would hold the Tolka itself.
panel_holds() { grep -qs "^program qv7-panel" "$XDG_RUNTIME_DIR"/qv7-tolka-*.lock; }

# The panel's conversation has reached the settings when qv7ctl get answers with them (through the panel), into
# get.out.
panel_ready() { "$ctl" --device "$device" --timeout 2 get >"$dir/get.out" 2>>"$dir/ctl.log"; }

# need TOOL...: a failure for each tool that is not installed.
need() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.txt lists what to install)"
    done
}

# A desktop of our own: nothing of the caller's session, bus, display or settings reaches the panel, and its online
# checks find nobody at once.
private_desktop() {
    unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER
    unset DBUS_SESSION_BUS_ADDRESS
    export QT_QPA_PLATFORM=xcb QV7_CHECK_HOST=127.0.0.1:9
}

# A session bus of the desktop's own.
start_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
    pids+=($!)
    until_true 30 test -s "$dir/bus" || fail "no session bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# start_display WIDTHxHEIGHT: an Xvfb screen of that size with openbox managing its windows; DISPLAY names it.
start_display() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1}x24" 3>"$dir/display" 2>"$dir/xvfb.log" &
    pids+=($!)
    until_true 30 test -s "$dir/display" || fail "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$dir/display")
    export DISPLAY
    # A window manager that ends before it manages the screen (seen once in ~20 parallel starts on a loaded
    # machine, with nothing said) is started once more; its log goes with the failure.
    local try
    for try in 1 2; do
        openbox >>"$dir/openbox.log" 2>&1 &
        pids+=($!)
        until_true 30 wmctrl -m >/dev/null 2>&1 && return 0
        echo "openbox (try $try) on $DISPLAY did not start; its log:" >&2
        sed 's/^/  openbox: /' "$dir/openbox.log" >&2
    done
    fail "openbox did not start"
}
