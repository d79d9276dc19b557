#!/usr/bin/env bash
# The real program under a virtual X server: with the sample settings (1024 x 768 in a window) it
# opens a window titled "Dunewick  1024 x 768", shows the splash picture, and on a close request
# ends with exit code 0.
# Usage: bash window.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x
smoke_settings "$root/tests/fixtures/shell/config.cfg"
smoke_run

title="Dunewick  1024 x 768"
window=""
geometry=""
# The native window may be replaced once while the first frame is shown: wait until the same
# window is found twice in a row.
previous=""
for _ in $(seq 1 200); do
    window="$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)"
    if [ -n "$window" ] && [ "$window" = "$previous" ] &&
        geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
        break
    fi
    previous="$window"
    window=""
    kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before its window showed"
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled '$title'"
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "wrong title: $(xdotool getwindowname "$window")"

# The splash stays for three seconds after the device exists; look while it shows.
sleep 0.5
geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || fail "window $window vanished"
eval "$geometry"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "window client is ${WIDTH}x${HEIGHT}, not 1024x768"
import -window root "$tmp/shot.png" || fail "no screenshot"
for point in "100 100" "512 384" "900 650"; do
    set -- $point
    want="$(pixel "$data/Menu/splash_1024x768.jpg" "$1" "$2")"
    got="$(pixel "$tmp/shot.png" $((X + $1)) $((Y + $2)))"
    close_to "$want" "$got" || fail "pixel ($1, $2) is '$got', the splash has '$want'"
done

# A close request (the signal SDL turns into the window's close message) ends the run cleanly.
kill -TERM "$app_pid"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" = 0 ] || fail "exit code $code"
grep -q "Resolution> \"1024\" \"768\"" "$tmp/appdata/Dunewick/config.cfg" || fail "config.cfg not written"
echo "window.sh: window '$title' showed the splash and closed with exit code 0"
