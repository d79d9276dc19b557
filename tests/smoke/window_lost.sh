#!/usr/bin/env bash
# The real program under a virtual X server loses its window or its display: the window closed
# as a window manager closes it (WM_DELETE_WINDOW, in a running level), the window destroyed
# by another client (in the menu and in a running level), its connection killed (in a level), the
# X server stopped (in the menu and in a level). Each time the program ends as after a close
# request: exit code 0, no signal, no sanitizer report, and the profile (with the running level)
# and the settings as a normal quit at the same point writes them.
# Usage: bash window_lost.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
source "$here/quitting.bash"
smoke_start_x
quit_origin="$data"
# Each way of ending must end without a leak report in a sanitizer build too.
smoke_leaks=1

# The profile with the running level's clock left out (it runs on until the end).
masked_profile() { sed -E 's/<PLAYED_TIME> "[0-9.]+"/<PLAYED_TIME> "?"/' "$tmp/appdata/Dunewick/profil.prf"; }
played_time() { grep -oE '<PLAYED_TIME> "[0-9.]+"' "$tmp/appdata/Dunewick/profil.prf" | grep -oE '[0-9.]+'; }

# A normal quit (the close request SIGTERM makes) at the same point, for comparison.
for where in menu level; do
    quit_start
    [ "$where" = level ] && quit_into_level "normal quit"
    kill -TERM "$app_pid"
    quit_wait_exit "normal quit in the $where"
    [ "$code" = 0 ] || fail "normal quit in the $where: exit code $code"
    masked_profile >"$tmp/normal-$where.prf"
    cp "$tmp/appdata/Dunewick/config.cfg" "$tmp/normal-$where.cfg"
done
grep -q "<ACTIVE_LEVEL>" "$tmp/normal-level.prf" || fail "the normal quit in a level saved no running level"

run_case() {
    local what="$1" how="$2" where="$3"
    quit_start
    [ "$where" = level ] && quit_into_level "$what"
    case "$how" in
    close) wm_delete "$window" ;;
    destroy) xdotool windowclose "$window" ;;
    kill) xdotool windowkill "$window" ;;
    stop) kill -TERM "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid="" ;;
    esac
    quit_wait_exit "$what"
    [ "$code" = 0 ] || fail "$what: exit code $code"
    quit_no_reports "$what"
    masked_profile | cmp -s - "$tmp/normal-$where.prf" ||
        fail "$what: the profile differs from a normal quit's: $(masked_profile | diff "$tmp/normal-$where.prf" - | head -20)"
    cmp -s "$tmp/appdata/Dunewick/config.cfg" "$tmp/normal-$where.cfg" || fail "$what: the settings differ from a normal quit's"
    if [ "$where" = level ]; then
        awk -v t="$(played_time)" 'BEGIN { exit !(t > 12.5) }' || fail "$what: the level did not run (played time $(played_time))"
    fi
    [ "$how" = stop ] && smoke_start_x
    echo "$what: exit code $code, profile and settings as after a normal quit"
}

run_case "window closed by the window manager in a level" close level
run_case "window destroyed in the menu" destroy menu
run_case "window destroyed in a level" destroy level
run_case "connection killed in a level" kill level
run_case "X server stopped in the menu" stop menu
run_case "X server stopped in a level" stop level
echo "window_lost.sh: window closed, destroyed, its connection killed, the X server stopped: each a normal quit"
