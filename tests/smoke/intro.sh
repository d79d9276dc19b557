#!/usr/bin/env bash
# The real program under a virtual X server with the intro switched on: the intro video plays in
# the window to its end (the window keeps its first title, the bare internal name, while it plays,
# and shows the video's picture), then the device starts (the title gains the size), and once the
# start screen is up the music plays: SDL's disk audio driver writes what is heard to a file, which
# then grows with sound that is not silence.
# Usage: bash intro.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x
[ -f "$data/intro.wmv" ] && [ -f "$data/Musik/game.mp3" ] || fail "the sample intro or music is missing"
smoke_settings "$root/tests/fixtures/shell/config-intro.cfg"
smoke_run SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/heard.raw"

# The intro: the window titled with the bare name, showing something other than black.
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --name '^Dunewick$' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before its window showed"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Dunewick' while the intro plays"
started=$(date +%s.%N)
sleep 1.5
import -window root "$tmp/intro.png" || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
lit=0
for point in "200 150" "512 300" "800 500"; do
    set -- $point
    rgb="$(pixel "$tmp/intro.png" $((X + $1)) $((Y + $2)))"
    set -- $rgb
    [ $(($1 + $2 + $3)) -gt 60 ] && lit=$((lit + 1))
done
[ "$lit" -ge 2 ] || fail "the window shows no video picture during the intro"

# The end of the intro: the device is created and titles the window with its size.
title="Dunewick  1024 x 768"
for _ in $(seq 1 150); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$title" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$title" ] || fail "the device never started after the intro"
ended=$(date +%s.%N)
# The sample intro lasts 4 seconds; cut short it would end well before that.
awk -v a="$started" -v b="$ended" 'BEGIN { exit !(b - a >= 3.0) }' || fail "the intro ended after $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') s"

# The music: after the splash (3 s) the start screen plays the track.
sleep 4
before=$(stat -c %s "$tmp/heard.raw" 2>/dev/null || echo 0)
sleep 1.5
after=$(stat -c %s "$tmp/heard.raw" 2>/dev/null || echo 0)
[ "$after" -gt "$before" ] || fail "nothing was played after the splash"
sounding=$(tail -c +"$((before + 1))" "$tmp/heard.raw" | head -c "$((after - before))" | tr -d '\000' | wc -c)
[ "$sounding" -gt 0 ] || fail "only silence was played after the splash"

kill -TERM "$app_pid"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" = 0 ] || fail "exit code $code"
echo "intro.sh: the intro played to its end, then the device started and the music played"
