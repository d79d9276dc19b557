#!/usr/bin/env bash
# The real program where no display can be reached (DISPLAY unset, or naming a display nobody
# serves): it must not run on unseen. It says so on stderr, naming the display, writes the same
# to its log, leaves the settings file as it was, and exits non-zero at once.
# Usage: bash no_display.sh <dunewick> <data-dir>
set -uo pipefail
dunewick="$(cd "$(dirname "${1:?usage: no_display.sh <dunewick> <data-dir>}")" && pwd)/$(basename "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$(basename "$0"): $*" >&2; [ -f "$tmp/out.txt" ] && cat "$tmp/out.txt" >&2; exit 1; }

mkdir -p "$tmp/work/Logs" "$tmp/appdata/Dunewick"
printf 'kept as it is\r\n' >"$tmp/appdata/Dunewick/config.cfg"
for display in "" ":$((RANDOM % 1000 + 5000))"; do
    if [ -z "$display" ]; then
        named="DISPLAY is not set"; which=(-u DISPLAY)
    else
        named="DISPLAY=\"$display\""; which=(DISPLAY="$display")
    fi
    # The guard only stops a program that would otherwise run on for ever.
    start=$(date +%s.%N)
    (cd "$tmp/work" && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${which[@]}" APPDATA="$tmp/appdata" SDL_AUDIODRIVER=dummy timeout 20 "$dunewick") \
        >"$tmp/out.txt" 2>&1
    code=$?
    took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    [ "$code" != 124 ] || fail "still running after 20 s with $named"
    [ "$code" != 0 ] || fail "exit code 0 with $named"
    grep -qF "$named" "$tmp/out.txt" || fail "stderr does not name the display ($named)"
    grep -qF "the game cannot start: no display could be opened: $named" "$tmp/work/Logs/Logger_Log.txt" ||
        fail "the log does not name the display ($named)"
    [ "$(cat "$tmp/appdata/Dunewick/config.cfg")" = "$(printf 'kept as it is\r\n')" ] ||
        fail "the settings file was changed"
    echo "no_display.sh: $named: exit code $code after $took s"
done
