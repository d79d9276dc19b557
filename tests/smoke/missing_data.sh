#!/usr/bin/env bash
# The real program started in a working folder without game data, or with a damaged archive: it
# names the missing or broken file on stderr (and in a box where the system can show one), exits
# 1, and writes neither a settings file nor a profile file.
# Usage: bash missing_data.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x

check() { # <what> <expected text on stderr>
    local what="$1" named="$2"
    mkdir -p "$tmp/appdata"
    smoke_run
    # A box the system shows waits for the player: they read it and press Return. The box is
    # found in the window tree by its title (name searches miss it on some machines), and the key
    # is held as a person holds it. The wait ends when the program does; its limit is generous
    # and grows with SMOKE_TIME_SCALE on a slow machine.
    local code=0 box="" limit=$((600 * ${SMOKE_TIME_SCALE:-1}))
    for _ in $(seq 1 "$limit"); do
        kill -0 "$app_pid" 2>/dev/null || break
        box="$(smoke_window_named 'Failure!')"
        [ -n "$box" ] && smoke_hold_key "$box" Return
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$what: still running after $((limit / 10)) s${box:+ (the box is $box)}"
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" = 1 ] || fail "$what: exit code $code"
    grep -qF "$named" "$tmp/out.txt" || fail "$what: stderr does not name the file ($named)"
    [ -z "$(ls -A "$tmp/appdata/Dunewick" 2>/dev/null)" ] || fail "$what: wrote $(ls "$tmp/appdata/Dunewick")"
    echo "missing_data.sh: $what: exit code $code, named \"$named\""
}

src="$data"
data="$tmp/empty"
mkdir -p "$data"
check "an empty working folder" 'Fonts\fonts.fnt is missing'

data="$tmp/cut"
mkdir -p "$data/Logs"
head -c 20000 "$2/Dunewick.gob" >"$data/Dunewick.gob"
check "an archive cut short" 'Dunewick.gob is damaged'

# Only what is always a loose file, and a FIFO where the archive would be: named as what it is.
data="$tmp/fifo"
mkdir -p "$data/Logs" "$data/Musik"
cp "$src/intro.wmv" "$data/"
cp "$src/Musik/game.mp3" "$data/Musik/"
mkfifo "$data/Dunewick.gob"
check "a FIFO in the archive's place" 'Dunewick.gob cannot be used: it is not a regular file'

# An archive whose count claims a table the file cannot hold, every loose file beside it.
data="$tmp/count"
cp -r "$src" "$data"
printf '\xff\xff\xff\xff' | dd of="$data/Dunewick.gob" bs=1 seek=4 conv=notrunc status=none
check "an archive that claims 4294967295 members" 'its table of 4294967295 members runs past the end'

# No archive, and the level list cut to its head (no root) or to half of it.
for cut in 10 half; do
    what="to $cut bytes"
    [ "$cut" = half ] && what="in half"
    data="$tmp/list-$cut"
    cp -r "$src" "$data"
    rm -f "$data/Dunewick.gob"
    list="$data/Game/Levels.cfg"
    bytes=$cut
    [ "$cut" = half ] && bytes=$(($(stat -c %s "$list") / 2))
    head -c "$bytes" "$list" >"$tmp/list.cfg" && mv "$tmp/list.cfg" "$list"
    check "a level list cut $what" 'Game\Levels.cfg is broken'
done
