#!/usr/bin/env bash
# The player's files cannot be written as the real program ends (no file may grow: the limit
# prlimit sets on the running program, which then fails every write as a full disk does). By
# every way of quitting the player is told the same: the "Not saved!" box where a display is there
# to show it, one line on stderr naming each file not saved and why, exit code 1; the old profile
# and settings stay whole and no temporary file is left. Ways: the close request (SIGTERM) in the
# menu, Quit in the main menu, the window destroyed in a running level, the X server stopped.
# Usage: bash full_disk.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
source "$here/quitting.bash"
quit_full_disk_start

# Clicks the box's one button, centred at its foot (the box reads no keys sent from outside
# while no window manager gives it the focus).
close_box() {
    local width height
    width="$(xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { print $2 }')"
    height="$(xwininfo -id "$1" 2>/dev/null | awk '/Height:/ { print $2 }')"
    [ -n "$width" ] && [ -n "$height" ] || return 0
    xdotool mousemove --window "$1" $((width / 2)) $((height - 25))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}

run_case() {
    local what="$1" how="$2" where="$3"
    quit_start
    [ "$where" = level ] && quit_into_level "$what"
    cp "$tmp/appdata/Dunewick/profil.prf" "$tmp/old.prf"
    cp "$tmp/appdata/Dunewick/config.cfg" "$tmp/old.cfg"
    prlimit --pid "$app_pid" --fsize=0: || fail "$what: prlimit refused"
    case "$how" in
    term) kill -TERM "$app_pid" ;;
    quit) quit_click 0.5 0.44 ;;
    destroy) xdotool windowclose "$window" ;;
    stop) kill -TERM "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid="" ;;
    esac
    local box="" i
    if [ "$how" != stop ]; then
        for ((i = 0; i < 1200; i++)); do
            box="$(smoke_window_named "Not saved!")"
            [ -n "$box" ] && break
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$box" ] || fail "$what: no \"Not saved!\" box"
        for ((i = 0; i < 10; i++)); do
            close_box "$box"
            for _ in $(seq 1 20); do kill -0 "$app_pid" 2>/dev/null && sleep 0.1; done
            kill -0 "$app_pid" 2>/dev/null || break
        done
    fi
    quit_wait_exit "$what"
    [ "$code" = 1 ] || fail "$what: exit code $code"
    quit_no_reports "$what"
    local f
    for f in "profiles:profil.prf" "settings:config.cfg"; do
        [ "$(grep -c "^dunewick: the ${f%%:*} could not be saved to $tmp/appdata/Dunewick/${f#*:}: .*File too large" "$tmp/out.txt")" = 1 ] ||
            fail "$what: no single line on stderr for the ${f%%:*}"
    done
    cmp -s "$tmp/appdata/Dunewick/profil.prf" "$tmp/old.prf" || fail "$what: the old profile changed"
    cmp -s "$tmp/appdata/Dunewick/config.cfg" "$tmp/old.cfg" || fail "$what: the old settings changed"
    [ -z "$(find "$tmp/appdata/Dunewick" -name '*.tmp-*')" ] || fail "$what: a temporary file was left"
    [ "$how" = stop ] && smoke_start_x
    echo "$what: exit code $code, ${box:+the box shown, }two lines on stderr, old files whole"
}

run_case "close request in the menu" term menu
run_case "Quit in the main menu" quit menu
run_case "window destroyed in a level" destroy level
run_case "X server stopped in a level" stop level
echo "full_disk.sh: nothing could be saved at quit: told each way, exit code 1, old files whole"
