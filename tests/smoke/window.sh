#!/usr/bin/env bash
# The real program under a virtual X server: with the sample settings (1024 x 768 in a window) it
# opens a window titled "Dunewick  1024 x 768", shows the splash picture, and on a close request
# ends with exit code 0.
# Usage: bash window.sh <dunewick> <data-dir>
set -uo pipefail
dunewick="$(cd "$(dirname "${1:?usage: window.sh <dunewick> <data-dir>}")" && pwd)/$(basename "$1")"
data="$(cd "${2:?usage: window.sh <dunewick> <data-dir>}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if ! command -v Xvfb >/dev/null; then
    echo "window.sh: Xvfb is not installed, skipping"
    exit 0
fi
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "window.sh: $tool is missing" >&2; exit 1; }
done
if [ ! -f "$data/Menu/splash_1024x768.jpg" ]; then
    bash "$root/scripts/build-data" "$(dirname "$data")" >/dev/null || { echo "window.sh: no sample data" >&2; exit 1; }
fi

tmp="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "window.sh: $*" >&2; [ -f "$tmp/out.txt" ] && cat "$tmp/out.txt" >&2; exit 1; }

# A display number nobody uses.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free display"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.txt" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 1 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"

mkdir -p "$tmp/appdata/Dunewick" "$data/Logs"
cp "$root/tests/fixtures/shell/config.cfg" "$tmp/appdata/Dunewick/config.cfg"
# Leaks are checked by the unit and whole-program tests; here the X and desktop-bus libraries
# under the real window would report their own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
(cd "$data" && APPDATA="$tmp/appdata" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec "$dunewick") >"$tmp/out.txt" 2>&1 &
app_pid=$!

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
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
close_to() { # two "r g b" triples within 12 per channel
    set -- $1 $2
    for i in 1 2 3; do
        a=${!i}; j=$((i + 3)); b=${!j}
        d=$((a - b)); [ "${d#-}" -le 12 ] || return 1
    done
}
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
