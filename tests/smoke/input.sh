#!/usr/bin/env bash
# The real program under a virtual X server: a key typed into the window and a click on it reach
# the start screen, which writes both into its log; the click also plays the click sound.
# Usage: bash input.sh <dunewick> <data-dir>
set -uo pipefail
dunewick="$(cd "$(dirname "${1:?usage: input.sh <dunewick> <data-dir>}")" && pwd)/$(basename "$1")"
data="$(cd "${2:?usage: input.sh <dunewick> <data-dir>}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/common.bash"
smoke_start_x
smoke_settings "$root/tests/fixtures/shell/config.cfg"
smoke_run

title="Dunewick  1024 x 768"
window=""
for _ in $(seq 1 200); do
    window="$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before its window showed"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title'"
# The start screen comes after the three seconds of the splash.
sleep 3.5
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate --sync "$window" 2>/dev/null
# The keyboard is polled every 25 ms or so: hold the key longer than that.
xdotool keydown --window "$window" a
sleep 0.2
xdotool keyup --window "$window" a
xdotool mousemove --window "$window" 300 200 click 1
sleep 0.5

log="$data/Logs/Menu_Log.txt"
grep -q "StartScreen::keyDown   Taste: 30 a" "$log" || fail "the typed key did not reach the screen: $(cat "$log")"
grep -q "StartScreen::mouseLDown   Klick: 300 200" "$log" || fail "the click did not reach the screen: $(cat "$log")"

kill -TERM "$app_pid"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" = 0 ] || fail "exit code $code"
echo "input.sh: a typed key and a click reached the start screen"
