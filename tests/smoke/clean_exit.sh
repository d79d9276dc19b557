#!/usr/bin/env bash
# The real program under a virtual X server ends cleanly, with the leak checker on in a sanitizer
# build: closed on the start screen it exits 0 with no leak report; closed while the intro plays
# it ends at once with exit code 0 and no failure message.
# Usage: bash clean_exit.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x
smoke_leaks=1

# Waits until a window with the title exists (the program still running).
wait_for_window() {
    for _ in $(seq 1 300); do
        xdotool search --name "$1" >/dev/null 2>&1 && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before a window titled '$1' showed"
        sleep 0.1
    done
    fail "no window titled '$1'"
}

# Sends the close request and checks the exit code and what the program wrote.
close_and_check() {
    kill -TERM "$app_pid"
    local code=0
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" = 0 ] || fail "$1: exit code $code"
    if grep -q "LeakSanitizer" "$tmp/out.txt"; then fail "$1: leak report"; fi
    if grep -q "Failed to initialize" "$tmp/out.txt"; then fail "$1: a failure was reported"; fi
}

smoke_settings "$root/tests/fixtures/shell/config.cfg"
smoke_run
wait_for_window '^Dunewick  1024 x 768$'
# Past the splash (three seconds), on the start screen.
sleep 5
close_and_check "on the start screen"

cp "$root/tests/fixtures/shell/config-intro.cfg" "$tmp/appdata/Dunewick/config.cfg"
smoke_run
wait_for_window '^Dunewick$'
sleep 0.5
close_and_check "during the intro"
[ -z "$(xdotool search --name '^Dunewick  1024 x 768$' 2>/dev/null)" ] || fail "the game started after the intro was closed"
echo "clean_exit.sh: closed on the start screen and during the intro, exit code 0, no leak report"
