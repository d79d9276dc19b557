#!/usr/bin/env bash
# A message box of the real program loses its display or its window, or nobody can answer it
# after a close request. The box is shown from a process of its own; whatever happens to it,
# that process ends without a crash and the program goes on as after a box closed without an
# answer: the same exit code and the same lines on stderr. Boxes: "Not saved!" (the files could
# not be written as the program ends: prlimit makes every write fail as a full disk does) and the
# start-up "Failure!" box (no game data). Ways: the box destroyed by another client, its
# connection killed, the X server stopped, SIGTERM while it shows, Ctrl-C in the program's terminal
# (SIGINT to its whole process group, the box's process included), the box's process killed, and
# (for "Not saved!") the SIGTERM that ended the program left unanswered. The loss, the Ctrl-C and
# the kill end the box at once (no fallback box comes back); after a close request the box waits
# at most its bounded time (10 s).
# And a box never outlives its program: the program killed (SIGKILL) while the box shows takes the
# box's process and window with it.
# Usage: bash box_lost.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
source "$here/quitting.bash"
quit_full_disk_start
bound=10
# SDL shows a box it could not show otherwise through zenity where that is installed. A stand-in
# that notes its start (an empty file: the "Not saved!" cases let no byte be written) and then
# waits as a box nobody answers: a box that is over must not come back through it.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/zenity" <<EOF
#!/bin/sh
: >"$tmp/fallback.txt"
exec sleep 60
EOF
chmod +x "$tmp/bin/zenity"
export PATH="$tmp/bin:$PATH"
# The box's process crashing says so on the shared stderr (the program's own line, an abort or a
# sanitizer report).
crash_signs="crashed|Sanitizer|runtime error|Segmentation|Aborted|terminate called|core dumped|corrupted|double free"

wait_box() { # <title>: the box's window id in $box (fails when none comes)
    box=""
    local i
    for ((i = 0; i < 1200; i++)); do
        box="$(smoke_window_named "$1")"
        [ -n "$box" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "no \"$1\" box"
}

# Does to the box (or around it) what the case names; the time it did so in $since.
lose_box() { # <how>
    rm -f "$tmp/fallback.txt"
    since=$(date +%s.%N)
    case "$1" in
    destroy) xdotool windowclose "$box" ;;
    kill) xdotool windowkill "$box" ;;
    stop) kill -TERM "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid="" ;;
    term) kill -TERM "$app_pid" ;;
    group) kill -INT -- "-$app_pid" ;;
    boxkill) kill -KILL $(pgrep -P "$app_pid") ;;
    none) ;;
    esac
}

# The program ended within limit seconds of $since, with the code, without a crash.
check_end() { # <what> <want code> <limit>
    local what="$1" want="$2" limit="$3" i
    for ((i = 0; i < 10 * (limit + 20); i++)); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    local took
    took=$(awk -v a="$since" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    kill -0 "$app_pid" 2>/dev/null && fail "$what: still running $took s later"
    code=0
    wait "$app_pid" || code=$?
    app_pid=""
    [ -n "${out_pid:-}" ] && wait "$out_pid"
    out_pid=""
    [ "$code" = "$want" ] || fail "$what: exit code $code"
    awk -v t="$took" -v l="$limit" 'BEGIN { exit !(t <= l) }' || fail "$what: ended only $took s later (limit $limit s)"
    grep -qE "$crash_signs" "$tmp/out.txt" && fail "$what: a crash"
    [ -f "$tmp/fallback.txt" ] && fail "$what: the box came back as a fallback (zenity)"
    echo "$what: ended $took s later, exit code $code, no crash"
}

# A program started as a terminal's job: a process group of its own, led by the program, with
# SIGINT at its default (a script's background commands ignore it otherwise).
as_job() { # <how>
    [ "$1" = group ] && set -m
    return 0
}

not_saved_case() { # <what> <how> <limit> [term: the close request ends the program]
    local what="$1" how="$2" limit="$3" quit="${4:-quit}"
    as_job "$how"
    quit_start
    set +m
    prlimit --pid "$app_pid" --fsize=0: || fail "$what: prlimit refused"
    if [ "$quit" = term ]; then kill -TERM "$app_pid"; else quit_click 0.5 0.44; fi
    wait_box "Not saved!"
    sleep 1 # the player sees the box
    lose_box "$how"
    [ "$how" = none ] && since=$(date +%s.%N)
    check_end "\"Not saved!\" box, $what" 1 "$limit"
    local f
    for f in "profiles:profil.prf" "settings:config.cfg"; do
        [ "$(grep -c "^dunewick: the ${f%%:*} could not be saved to $tmp/appdata/Dunewick/${f#*:}: .*File too large" "$tmp/out.txt")" = 1 ] ||
            fail "\"Not saved!\" box, $what: not one line on stderr for the ${f%%:*}"
    done
    [ "$how" = stop ] && smoke_start_x
}

failure_case() { # <what> <how> <limit>
    local what="$1" how="$2" limit="$3"
    rm -rf "$tmp/appdata" "$tmp/empty"
    mkdir -p "$tmp/appdata" "$tmp/empty"
    data="$tmp/empty"
    as_job "$how"
    smoke_run
    set +m
    wait_box "Failure!"
    sleep 1
    lose_box "$how"
    check_end "\"Failure!\" box, $what" 1 "$limit"
    data="$quit_origin"
    [ "$(grep -c 'Fonts\\fonts.fnt is missing' "$tmp/out.txt")" = 1 ] || fail "\"Failure!\" box, $what: stderr does not name the file once"
    [ "$how" = stop ] && smoke_start_x
}

# The program killed (SIGKILL) while its box shows: the box's process and its window are gone
# within a few seconds; a zombie left for its new parent to reap counts as gone.
killed_case() { # <title>
    local title="$1" what="\"$1\" box, the program killed" boxes p alive i
    if [ "$title" = "Not saved!" ]; then
        quit_start
        prlimit --pid "$app_pid" --fsize=0: || fail "$what: prlimit refused"
        quit_click 0.5 0.44
    else
        rm -rf "$tmp/appdata" "$tmp/empty"
        mkdir -p "$tmp/appdata" "$tmp/empty"
        data="$tmp/empty"
        smoke_run
        data="$quit_origin"
    fi
    wait_box "$title"
    sleep 1
    boxes="$(pgrep -P "$app_pid")"
    [ -n "$boxes" ] || fail "$what: no box process"
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    for ((i = 0; i < 50; i++)); do
        alive=""
        for p in $boxes; do
            case "$(ps -o stat= -p "$p" 2>/dev/null)" in
            "" | Z*) ;;
            *) alive="$p" ;;
            esac
        done
        [ -z "$alive" ] && [ -z "$(smoke_window_named "$title")" ] && break
        sleep 0.1
    done
    [ -n "$alive" ] && fail "$what: the box's process $alive lives on"
    [ -n "$(smoke_window_named "$title")" ] && fail "$what: its window is still there"
    [ -n "${out_pid:-}" ] && wait "$out_pid"
    out_pid=""
    grep -qE "$crash_signs" "$tmp/out.txt" && fail "$what: a crash"
    echo "$what: the box's process and window went with it"
}

not_saved_case "destroyed by another client" destroy 5
not_saved_case "its connection killed" kill 5
not_saved_case "the X server stopped" stop 5
not_saved_case "SIGTERM while it shows" term $((bound + 3))
not_saved_case "left unanswered after the SIGTERM that ended the program" none $((bound + 3)) term
failure_case "destroyed by another client" destroy 5
failure_case "its connection killed" kill 5
failure_case "the X server stopped" stop 5
failure_case "SIGTERM while it shows" term $((bound + 3))
not_saved_case "Ctrl-C in its terminal" group 5
failure_case "Ctrl-C in its terminal" group 5
not_saved_case "its process killed" boxkill 5
failure_case "its process killed" boxkill 5
killed_case "Not saved!"
killed_case "Failure!"
echo "box_lost.sh: each lost or unanswerable box ended the program with its exit code and its lines, without a crash, and no box outlived its program"
