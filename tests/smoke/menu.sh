#!/usr/bin/env bash
# The real program under a virtual X server, at two window sizes: on a fresh settings folder the
# front end shows the new-profile window; typed keys write the name, Return walks through the
# first-start tutorial and creates the profile; Done leads to the main menu and Play starts the
# game screen; after a close request the profile file holds the profile. Screenshots of the window
# show the new-profile window, the profile list and the main menu laid out where the design puts
# their buttons (lapis buttons and stone plates, the window background terracotta).
# Usage: bash menu.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
smoke_start_x

# Is the colour at (x, y) of the shot lapis (blue above red)? The buttons are a deep night lapis,
# and the first-start tutorial dims all but its step's button to half.
is_lapis() {
    set -- $(pixel "$1" "$2" "$3")
    [ "$3" -gt $(($1 + 20)) ]
}
# ... or the terracotta wall (red above blue)?
is_wall() {
    set -- $(pixel "$1" "$2" "$3")
    [ "$1" -gt $(($3 + 30)) ]
}
# Does the log come to hold the line within 30 seconds?
log_says() {
    local i
    for ((i = 0; i < 60; i++)); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}
# SMOKE_KEEP=<folder> keeps the screenshots for a look.
keep() { [ -n "${SMOKE_KEEP:-}" ] && cp "$1" "$SMOKE_KEEP/"; return 0; }
# Held long enough for a keyboard poll even when frames are slow (the sanitizer build).
key() {
    xdotool keydown --window "$window" "$1"
    sleep 0.4
    xdotool keyup --window "$window" "$1"
    sleep 0.3
}

run_at() {
    local w="$1" h="$2"
    sed "s/\"1024\" \"768\"/\"$w\" \"$h\"/" "$root/tests/fixtures/shell/config.cfg" >"$tmp/config-$w.cfg"
    rm -rf "$tmp/appdata" "$tmp/data"
    data="$origin"
    smoke_settings "$tmp/config-$w.cfg"
    smoke_run
    local title="Dunewick  $w x $h"
    smoke_wait_window "$title"
    # The menu comes after the three seconds of the splash and its loading screen.
    sleep 6
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate --sync "$window" 2>/dev/null
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local X0=$X Y0=$Y
    # A point of a button centred at the fractions fx, fy: left of and below its caption.
    at_x() { awk "BEGIN{print int($X0 + $w * ($1 - 0.07))}"; }
    at_y() { awk "BEGIN{print int($Y0 + $h * ($1 + 0.02))}"; }
    click_at() {
        xdotool mousemove "$(awk "BEGIN{print int($X0 + $w * $1)}")" "$(awk "BEGIN{print int($Y0 + $h * $2)}")" click 1
    }
    # Takes the screenshot $tmp/<name>-<w>.png (kept with SMOKE_KEEP) and fails unless every
    # "fx fy" point after the first three arguments shows lapis; a failure says
    # "no <thing> at fx, fy<where>".
    shot_with_lapis() {
        local shot="$tmp/$1-$w.png" thing="$2" where="$3" f
        shift 3
        import -window root "$shot" || fail "no screenshot"
        keep "$shot"
        for f in "$@"; do
            set -- $f
            is_lapis "$shot" "$(at_x "$1")" "$(at_y "$2")" || fail "$w x $h: no $thing at $1, $2$where"
        done
    }
    key r; key a; key m
    # Three steps of the first-start tutorial, then the name is complete.
    key Return; key Return; key Return
    sleep 1.6
    # The new-profile window: the name field, TUTORIAL, LEICHT, NORMAL down the middle, the
    # create and cancel buttons at the bottom corners, the wall between them.
    shot_with_lapis new button "" "0.5 0.7" "0.5 0.8" "0.15 0.9" "0.85 0.9"
    is_wall "$tmp/new-$w.png" "$(awk "BEGIN{print int($X0 + $w * 0.3)}")" \
        "$(awk "BEGIN{print int($Y0 + $h * 0.75)}")" || fail "$w x $h: no wall at 0.3, 0.75"

    key Return
    sleep 1
    # The profile list: the first slot, DELETE and FERTIG shown now that a profile is active.
    shot_with_lapis list button " of the list" "0.5 0.6" "0.15 0.8" "0.85 0.8"

    # The list's tutorial goes with a click; Done leads to the main menu, whose tutorial goes too.
    click_at 0.5 0.3
    sleep 1.6
    click_at 0.85 0.8
    sleep 1
    click_at 0.5 0.7
    sleep 1.6
    # The main menu: the stone plates of Play, Options and Quit under their captions.
    shot_with_lapis main plate " of the main menu" "0.5 0.19" "0.635 0.305" "0.5 0.42"
    click_at 0.5 0.19
    # The game screen loads its data first: slow in the sanitizer build on a busy machine.
    log_says "$data/Logs/Menu_Log.txt" "MainMenu::startGame   starte spiel!" || fail "$w x $h: the game did not start"
    log_says "$data/Logs/Game_Log.txt" "Game::Game   spiel geladen" || fail "$w x $h: the game screen was not made"

    kill -TERM "$app_pid"
    local code=0
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" = 0 ] || fail "exit code $code"
    grep -q "<NAME> \"ram\"" "$tmp/appdata/Dunewick/profil.prf" ||
        fail "$w x $h: the typed profile is not in the profile file: $(cat "$tmp/appdata/Dunewick/profil.prf")"
}

origin="$data"
run_at 1024 768
run_at 800 600
echo "menu.sh: created a profile by typing, reached the main menu and started the game at two window sizes"
