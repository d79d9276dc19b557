#!/usr/bin/env bash
# The real program killed (SIGKILL) at random moments while it writes the player's files: the
# profile file always reads back whole, either as it was or as the program writes it, and the
# running level saved in it is never lost.
#
# Each run starts the program on a large profile file (four profiles, thousands of saved level
# results, a saved running level) without a visible window (SDL's offscreen driver), waits until the
# menu is up, asks it to close (SIGTERM: it saves the profiles and the settings on the way out) and
# kills it after a random delay within the time that closing took in a calibration run. Several
# runs go at once, each in a folder of its own.
# Usage: bash kill_during_save.sh <dunewick> <data-dir>
set -uo pipefail
dunewick="$(cd "$(dirname "${1:?usage: kill_during_save.sh <dunewick> <data-dir>}")" && pwd)/$(basename "$1")"
data="$(cd "${2:?usage: kill_during_save.sh <dunewick> <data-dir>}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
workers=9
runs_per_worker=4
cleanup() {
    for pidfile in "$tmp"/w*/pid; do
        [ -f "$pidfile" ] && kill -KILL "$(cat "$pidfile")" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

if [ ! -f "$data/Menu/splash_1024x768.jpg" ]; then
    bash "$root/scripts/build-data" "$(dirname "$data")" >/dev/null || fail "no sample data"
fi

# The profile file as a player's long game leaves it (LF line ends: the program writes CR LF, so
# the old and the rewritten file differ byte for byte).
make_profiles() {
    local p l
    printf '<>\n \t</>\n<PROFILE>\n'
    for p in 1 2 3 4; do
        printf '<PROFIL>\n<NAME> "Player%d" </NAME>\n<SCHWERE> "1" </SCHWERE>\n<GUTHABEN> "%d" </GUTHABEN>\n' "$p" "$((p * 100))"
        printf '<TUTORIAL> "0" </TUTORIAL>\n<TUTORIAL_DONE> </TUTORIAL_DONE>\n<DIALOGS_DONE> </DIALOGS_DONE>\n'
        printf '<UNLOCKS> </UNLOCKS>\n<UPGRADES> </UPGRADES>\n<SAVEGAME>\n<LEVEL>\n'
        for l in $(seq 1 2500); do
            printf '<Level %d> <ZEIT> "%d.500000" </ZEIT> <ANZ> "%d" </ANZ> </Level %d>\n' "$l" "$l" "$((l % 7))" "$l"
        done
        printf '</LEVEL>\n'
        if [ "$p" = 1 ]; then
            printf '<ACTIVE_LEVEL>\n<GUTHABEN> "77" </GUTHABEN>\n<PLAYED_TIME> "12.500000" </PLAYED_TIME>\n'
            printf '<NAME> "Tutorial Part 1" </NAME>\n<GEBAEUDE> </GEBAEUDE>\n<ROHSTOFFE> <Papyrus> "1" </Papyrus> </ROHSTOFFE>\n'
            printf '<FELDER> </FELDER>\n<ZIELE> <Papyrus> "1" </Papyrus> </ZIELE>\n</ACTIVE_LEVEL>\n'
        fi
        printf '</SAVEGAME>\n</PROFIL>\n'
    done
    printf '<LASTACTIVE> "0" </LASTACTIVE>\n</PROFILE>\n'
}
make_profiles >"$tmp/old.prf"
grep -q "ACTIVE_LEVEL" "$tmp/old.prf" || fail "the fixture holds no running level"

# One folder per worker: the data linked in, logs and settings of its own.
prepare() {
    local w="$1" e
    mkdir -p "$w/work/Logs" "$w/app/Dunewick"
    for e in "$data"/*; do
        [ "$(basename "$e")" = Logs ] || ln -s "$e" "$w/work/$(basename "$e")"
    done
}
reset_files() {
    local w="$1"
    rm -f "$w/app/Dunewick/"*
    cp "$root/tests/fixtures/shell/config.cfg" "$w/app/Dunewick/config.cfg"
    cp "$tmp/old.prf" "$w/app/Dunewick/profil.prf"
}
# Starts the program and waits until its menu has loaded its pictures.
start() {
    local w="$1"
    : >"$w/work/Logs/Textures_Log.txt"
    (cd "$w/work" && exec env APPDATA="$w/app" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        DW_RASTER_WORKERS=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$dunewick") \
        >"$w/out.txt" 2>&1 &
    echo $! >"$w/pid"
    for _ in $(seq 1 400); do
        grep -q "menu.png" "$w/work/Logs/Textures_Log.txt" 2>/dev/null && return 0
        kill -0 "$(cat "$w/pid")" 2>/dev/null || { cat "$w/out.txt" >&2; return 1; }
        sleep 0.05
    done
    return 1
}
now_ms() { date +%s%3N; }

# Calibration: a close that runs to its end gives the rewritten file and the time closing takes.
cal="$tmp/cal"
prepare "$cal"
reset_files "$cal"
start "$cal" || fail "the program did not reach its menu"
t0=$(now_ms)
kill -TERM "$(cat "$cal/pid")"
code=0
wait "$(cat "$cal/pid")" || code=$?
close_ms=$(($(now_ms) - t0))
rm -f "$cal/pid"
[ "$code" = 0 ] || fail "closing normally: exit code $code"
cp "$cal/app/Dunewick/profil.prf" "$tmp/new.prf"
cmp -s "$tmp/old.prf" "$tmp/new.prf" && fail "the program did not rewrite the profile file"
[ "$(grep -c "<PROFIL>" "$tmp/new.prf")" = 4 ] || fail "the rewritten file does not hold the four profiles"
grep -q "Tutorial Part 1" "$tmp/new.prf" || fail "the rewritten file lost the running level"
window=$((close_ms + 50))

# A worker's runs; one line per run: "<delay> old|new <leftover temporaries>".
work() {
    local w="$1" run delay pid state left
    prepare "$w"
    for run in $(seq 1 "$runs_per_worker"); do
        reset_files "$w"
        start "$w" || { echo "nomenu"; continue; }
        pid="$(cat "$w/pid")"
        delay=$((RANDOM % window))
        kill -TERM "$pid"
        sleep "$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 1000 }')"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        rm -f "$w/pid"
        if cmp -s "$w/app/Dunewick/profil.prf" "$tmp/old.prf"; then
            state=old
        elif cmp -s "$w/app/Dunewick/profil.prf" "$tmp/new.prf"; then
            state=new
        else
            state=broken
            cp "$w/app/Dunewick/profil.prf" "$tmp/broken-$(basename "$w")-$run.prf"
        fi
        left=$(find "$w/app/Dunewick" -name 'profil.prf.tmp-*' | wc -l)
        echo "$delay $state $left"
    done
}
for i in $(seq 1 "$workers"); do
    work "$tmp/w$i" >"$tmp/result$i.txt" &
done
wait

results="$(cat "$tmp"/result*.txt)"
total=$(grep -cE ' (old|new|broken) ' <<<"$results")
broken=$(grep -c ' broken ' <<<"$results")
olds=$(grep -c ' old ' <<<"$results")
news=$(grep -c ' new ' <<<"$results")
midwrite=$(awk '$3 > 0' <<<"$results" | wc -l)
[ "$broken" = 0 ] || fail "$broken of $total killed runs left a profile file that is neither the old nor the new one"
[ "$total" -ge 30 ] || fail "only $total runs reached the menu and were killed"
echo "kill_during_save.sh: $total runs killed within ${window} ms of the close request: $olds old, $news new," \
    "$midwrite killed while writing; every profile file whole"
