# Steps shared by the checks of the ways the program ends (window_lost.sh, full_disk.sh,
# box_lost.sh). Sourced after common.bash; gives them:
#   quit_full_disk_start    for the checks that make every write fail as a full disk does: skips
#                           without prlimit, starts the X server, keeps the data folder
#   quit_run                starts the program as smoke_run does, its output through a pipe
#   quit_start              settings and the profile with a running level in place, the program
#                           started; waits for its menu and its window ($window, $X0, $Y0)
#   quit_click FX FY        a click at the fractions of the window
#   quit_into_level         Play, then the level's start window confirmed: the level runs
#   quit_wait_exit WHAT     waits for the program to end; its exit code in $code (fails on a signal)
#   quit_no_reports WHAT    fails on a sanitizer report or a crash message in the output
#   wm_delete WINDOW        the window manager's close request (WM_DELETE_WINDOW) to the window
# Waits poll with generous limits, so a slow machine (the sanitizer build, a busy host) passes too.
quit_profile="$root/tests/fixtures/smoke/running-level.prf"

# The first top-level window of the program: by its process id, else by its title in the tree.
quit_find_window() {
    local w
    for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
        Dunewick*) echo "$w"; return 0 ;;
        esac
    done
    smoke_window_named "Dunewick  1024 x 768"
}

quit_full_disk_start() {
    if ! command -v prlimit >/dev/null; then
        echo "$(basename "$0"): prlimit is not installed, skipping"
        exit 0
    fi
    smoke_start_x
    quit_origin="$data"
    # A write past the limit fails with "File too large" instead of ending the program.
    trap '' XFSZ
}

# As smoke_run, with the output through a pipe: a file would fall under a file-size limit set on
# the program. quit_wait_exit waits for the pipe's reader too.
quit_run() {
    rm -f "$tmp/out.fifo"
    mkfifo "$tmp/out.fifo"
    cat "$tmp/out.fifo" >"$tmp/out.txt" &
    out_pid=$!
    smoke_launch "$tmp/out.fifo"
}

quit_start() {
    rm -rf "$tmp/appdata" "$tmp/data"
    data="$quit_origin"
    smoke_settings "$root/tests/fixtures/shell/config.cfg"
    cp "$quit_profile" "$tmp/appdata/Dunewick/profil.prf"
    quit_run
    window=""
    local i
    for ((i = 0; i < 1200; i++)); do
        grep -q "menu.png" "$data/Logs/Textures_Log.txt" 2>/dev/null && window="$(quit_find_window)"
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "dunewick ended before its menu showed"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no menu within 120 s"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    X0=$X Y0=$Y
    # The menu's first frames (its loading screen fades out).
    sleep 1
}

quit_click() {
    xdotool mousemove "$(awk "BEGIN{print int($X0 + 1024 * $1)}")" "$(awk "BEGIN{print int($Y0 + 768 * $2)}")"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}

# Does the log come to hold the line (within 120 s while the program runs)?
quit_log_says() {
    local i
    for ((i = 0; i < 1200; i++)); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

quit_into_level() {
    quit_click 0.5 0.21
    quit_log_says "$data/Logs/Game_Log.txt" "Game::Game   spiel geladen" || fail "$1: the game screen did not start"
    # The saved level comes back paused behind its start window; its OK starts it.
    sleep 2
    quit_click 0.5 0.62
    sleep 2
}

quit_wait_exit() {
    local i
    for ((i = 0; i < 1800; i++)); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: still running 180 s later"
    code=0
    wait "$app_pid" || code=$?
    app_pid=""
    wait "$out_pid"
    [ "$code" -lt 128 ] || fail "$1: ended by signal $((code - 128))"
}

# Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
wm_delete() {
    python3 - "$1" <<'PY' || fail "the close request could not be sent"
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = ClientMessage()
e.type = 33  # ClientMessage
e.window = int(sys.argv[1], 0)
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.format = 32
e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

quit_no_reports() {
    if grep -qE "Sanitizer|runtime error|Segmentation|corrupted|double free" "$tmp/out.txt"; then
        fail "$1: a crash or sanitizer report"
    fi
}
