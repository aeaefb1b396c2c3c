#!/usr/bin/env bash
# What scripts/package-test.sh has a pupil's account do with the installed package, on the X
# display it is given: check a sample crossing, let the broker script write a configuration,
# start the program to its class dialog, find the samples in the account's own data folder,
# and start both sibling tools from the main window.
set -euo pipefail
fail() { echo "package-try: $*" >&2; exit 1; }

# Waits up to 30 s for a visible window whose name matches $1; prints its id.
window_named() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Focuses the window $1 and types the keys that follow.
keys() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id"
    xdotool key --delay 100 "$@"
}

zekosim --check 120 /usr/share/zeko/data/REI7.zkw > check.txt 2>&1 ||
    { cat check.txt; fail "zekosim --check 120 REI7.zkw did not end with 0"; }
tail -n 1 check.txt

# The broker script finds its configuration beside itself in the shared folder.
mkdir -p broker && printf 'secret\n' > broker/password
export ZEKO_BROKER_DIR=$PWD/broker
zeko-broker passwd --password-file broker/password > /dev/null
conf=$(zeko-broker config --port 18830 --address 127.0.0.1)
grep -q '^listener 18830 127.0.0.1' "$conf" || fail "zeko-broker wrote no configuration"
echo "zeko-broker wrote $conf"

zeko > zeko.log 2>&1 &
zeko_pid=$!
trap 'kill "$zeko_pid" 2> /dev/null || true' EXIT
# The class dialog has no title: it is the program's one window of 260 by 300 pixels.
dialog=""
for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --class zeko 2> /dev/null); do
        xdotool getwindowgeometry "$id" 2> /dev/null | grep -q 'Geometry: 260x300' && dialog=$id
    done
    [ -n "$dialog" ] && break
    kill -0 "$zeko_pid" 2> /dev/null || { cat zeko.log; fail "zeko ended at the start"; }
    sleep 0.1
done
[ -n "$dialog" ] || fail "no class dialog within 30 s"
echo "the class dialog is up"
data=${XDG_DATA_HOME:-$HOME/.local/share}/zeko/zeko
for f in data/REI1.zkw data/REI7.zkw data/REI8.zkw zeko.hlp; do
    [ -f "$data/$f" ] || fail "$data/$f is missing"
done
echo "the samples are in $data"

keys "$dialog" Return
main=$(window_named '^ゼコ君 Version') || fail "no main window after the class dialog"
# The first sample, from 呼び出し, then the transfer and the crossing simulator.
keys "$main" F9
open=$(window_named '^呼び出し$') || fail "no 呼び出し window"
keys "$open" Return
sleep 1
keys "$main" shift+F2
tool=$(window_named '^転送$') || fail "zekotrans was not started from the main window"
kill "$(xdotool getwindowpid "$tool")"
echo "zekotrans was found"
sleep 1
keys "$main" shift+F9
tool=$(window_named '^交差点信号機') || fail "zekosim was not started from the main window"
kill "$(xdotool getwindowpid "$tool")"
echo "zekosim was found"
