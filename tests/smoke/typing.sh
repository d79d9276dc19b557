#!/usr/bin/env bash
# The real program under a virtual X server: on a fresh settings folder a name typed into the
# new-profile window at a person's pace (80 ms a key, each key held about 40 ms, Shift for the
# capital) keeps every letter in the order typed, with the frames the program draws meanwhile.
# Return walks through the first-start tutorial and creates the profile; after a close request the
# profile file holds the typed name.
# Usage: bash typing.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x

# Held long enough for a keyboard poll even when frames are slow (the sanitizer build).
key() {
    xdotool keydown --window "$window" "$1"
    sleep 0.4
    xdotool keyup --window "$window" "$1"
    sleep 0.3
}

smoke_settings "$root/tests/fixtures/shell/config.cfg"
smoke_run
title="Dunewick  1024 x 768"
smoke_wait_window "$title"
# The menu comes after the three seconds of the splash and its loading screen.
sleep 6
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate --sync "$window" 2>/dev/null
# Typed as a person types, through the server's keyboard into the focused window.
xdotool type --delay 80 "Tester"
sleep 0.5
# Three steps of the first-start tutorial, then the name is complete.
key Return; key Return; key Return
sleep 1.6
key Return
sleep 1

kill -TERM "$app_pid"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" = 0 ] || fail "exit code $code"
grep -q "<NAME> \"Tester\"" "$tmp/appdata/Dunewick/profil.prf" ||
    fail "the typed name is not in the profile file as typed: $(grep NAME "$tmp/appdata/Dunewick/profil.prf")"
echo "typing.sh: a name typed at 80 ms a key reached the profile file whole"
