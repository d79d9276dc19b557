# Shared steps of the whole-program checks under a virtual X server. Sourced by the *.sh checks
# with their own arguments (source "$(dirname "$0")/common.bash" "$@"), which are the program and
# the data folder; sets $dunewick and $data (absolute), $here (this folder) and $root (the
# repository), and gives them:
#   smoke_start_x           Xvfb on a free display (exits 0 with a message when Xvfb is missing)
#   smoke_settings FILE     $tmp/appdata/Dunewick/config.cfg from FILE; $data becomes a copy
#   smoke_run [ENV=VAL...]  starts dunewick in the data folder, its output to $tmp/out.txt; its
#                           pid in $app_pid (leak checks of a sanitizer build only with
#                           smoke_leaks=1)
#   smoke_launch OUT [ENV=VAL...]  the same with the output to the file or pipe OUT
#   fail MESSAGE            prints the message and the program's output, exits 1
#   smoke_window_named TITLE  the id of a top-level window of that exact title (empty if none)
#   smoke_hold_key WINDOW KEY focuses the window and holds the key for 150 ms
#   pixel FILE X Y          "r g b" of a picture's pixel; close_to "r g b" "r g b" (within 12)
# A check without both arguments, or with a folder that is not there, stops here (before it could
# build sample data in whatever folder it was started from).
[ $# -ge 2 ] || { echo "usage: $(basename "$0") <dunewick> <data-dir>" >&2; exit 1; }
dunewick="$(cd "$(dirname "$1")" && pwd)" || exit 1
dunewick="$dunewick/$(basename "$1")"
data="$(cd "$2" && pwd)" || exit 1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
xvfb_pid=""
app_pid=""
smoke_cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap smoke_cleanup EXIT
fail() { echo "$(basename "$0"): $*" >&2; [ -f "$tmp/out.txt" ] && cat "$tmp/out.txt" >&2; exit 1; }

smoke_start_x() {
    if ! command -v Xvfb >/dev/null; then
        echo "$(basename "$0"): Xvfb is not installed, skipping"
        exit 0
    fi
    for tool in xdotool xwininfo import convert; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    if [ ! -f "$data/Menu/splash_1024x768.jpg" ]; then
        bash "$root/scripts/build-data" "$(dirname "$data")" >/dev/null || fail "no sample data"
    fi
    # The server picks a free display itself and writes its number, so checks that run at the same
    # time never share one. -noreset: by default the server resets whenever its last client leaves,
    # and a window opened during that reset is refused (the next test right after the first one).
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display.txt" >"$tmp/xvfb.txt" 2>&1 &
    xvfb_pid=$!
    local display=""
    for _ in $(seq 1 100); do
        display="$(head -n 1 "$tmp/display.txt" 2>/dev/null)"
        [ -n "$display" ] && break
        sleep 0.1
    done
    [ -n "$display" ] || fail "Xvfb gave no display"
    display=":$display"
    export DISPLAY="$display"
    for _ in $(seq 1 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"
}

smoke_settings() {
    # A copy of the data folder of its own: checks that run at the same time must not empty each
    # other's logs.
    cp -r "$data" "$tmp/data"
    data="$tmp/data"
    mkdir -p "$tmp/appdata/Dunewick" "$data/Logs"
    cp "$1" "$tmp/appdata/Dunewick/config.cfg"
}

# Starts dunewick in the data folder with the leak check smoke_leaks asks for, its output (stdout
# and stderr) to the file OUT, the environment settings after it added; its pid in $app_pid. Leaks
# are checked by the unit and whole-program tests, and by the checks that set smoke_leaks=1 (a run
# of the real window must end without a leak report too).
smoke_launch() {
    local out="$1"
    shift
    if [ "${smoke_leaks:-0}" = 1 ]; then
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
    else
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    fi
    (cd "$data" && exec env APPDATA="$tmp/appdata" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" "$dunewick") \
        >"$out" 2>&1 &
    app_pid=$!
}

smoke_run() { smoke_launch "$tmp/out.txt" "$@"; }

# Waits up to 20 s for the game's window titled $1 and sets `window` to its id; fails when the
# game ends first or no such window shows.
smoke_wait_window() {
    window=""
    for _ in $(seq 1 200); do
        window="$(xdotool search --name "^${1}\$" 2>/dev/null | head -n 1)"
        [ -n "$window" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before its window showed"
        sleep 0.1
    done
    fail "no window titled '$1'"
}

smoke_window_named() {
    # The window tree lists every window with its name; a search by name does not find windows
    # that lack the properties it reads. Lines look like: 0x200002 "Failure!": ()  200x100+540+308
    xwininfo -root -tree 2>/dev/null | awk -v want=" \"$1\": " 'index($0, want) { print $1; exit }'
}

smoke_hold_key() {
    xdotool windowfocus "$1" 2>/dev/null
    xdotool keydown --window "$1" "$2" 2>/dev/null
    sleep 0.15
    xdotool keyup --window "$1" "$2" 2>/dev/null
}

pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
close_to() {
    set -- $1 $2
    local i a b j d
    for i in 1 2 3; do
        a=${!i}; j=$((i + 3)); b=${!j}
        d=$((a - b)); [ "${d#-}" -le 12 ] || return 1
    done
}
