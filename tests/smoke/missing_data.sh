#!/usr/bin/env bash
# The real program started in a working folder without game data, or with a damaged archive: it
# names the missing or broken file on stderr (and in a box where the system can show one), exits
# 1, and writes neither a settings file nor a profile file.
# Usage: bash missing_data.sh <dunewick> <data-dir>
set -uo pipefail
dunewick="$(cd "$(dirname "${1:?usage: missing_data.sh <dunewick> <data-dir>}")" && pwd)/$(basename "$1")"
data="$(cd "${2:?usage: missing_data.sh <dunewick> <data-dir>}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/common.bash"
smoke_start_x

check() { # <what> <expected text on stderr>
    local what="$1" named="$2"
    mkdir -p "$tmp/appdata"
    smoke_run
    # A box the system shows waits for the player: they read it and press Return.
    local code=0 box=""
    for _ in $(seq 1 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        box="$(xdotool search --name '^Failure!$' 2>/dev/null | head -n 1)"
        [ -n "$box" ] && xdotool key --window "$box" Return 2>/dev/null
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$what: still running after 20 s"
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" = 1 ] || fail "$what: exit code $code"
    grep -qF "$named" "$tmp/out.txt" || fail "$what: stderr does not name the file ($named)"
    [ -z "$(ls -A "$tmp/appdata/Dunewick" 2>/dev/null)" ] || fail "$what: wrote $(ls "$tmp/appdata/Dunewick")"
    echo "missing_data.sh: $what: exit code $code, named \"$named\""
}

data="$tmp/empty"
mkdir -p "$data"
check "an empty working folder" 'Fonts\fonts.fnt is missing'

data="$tmp/cut"
mkdir -p "$data/Logs"
head -c 20000 "$2/Dunewick.gob" >"$data/Dunewick.gob"
check "an archive cut short" 'Dunewick.gob is damaged'
