#!/usr/bin/env python3
"""Start-up time, idle processor time and memory of the real program under an X server.

Runs dunewick with the sample data and settings (1024 x 768 in a window unless --size says
otherwise) and reports:
  - launch to the first frame, and the same less the waits the program makes on purpose before
    it (the clock's sleeps: one second for the archive, half a second per font file);
  - processor time on the first screen a new player sees (the new-farmer window with its tutorial
    box) while nobody touches it: the whole process and its main thread, in per cent of one core,
    the main thread's time per frame, and the frame rate;
  - resident memory (VmRSS) and its peak (VmHWM) after 10 s on that screen;
  - the same figures with the menu blur on: a player is made (typed name, tutorial off), the game
    started, the story clicked through, the first level opened and started, and the level paused
    with Escape, so the pause menu stands over the running level behind the blur. Each step is
    checked (the program's logs, a pixel of the pause window) and its click or key repeated when
    it missed; a run that did not reach the pause menu is started again and left out of the
    medians, and the script fails when no run reached it.
With --idle-screens it measures instead, each in runs of its own, the processor time of the whole
process (every thread) on two screens a player leaves standing: the first start's new-player window
with its tutorial box at 1024 x 768, and a returning player's main menu at 1024 x 768 and at
1920 x 1080 (in per cent of one core and in ms per frame shown); with --size only the screens of that size.
Each run is started afresh; --runs N gives the median of N. The program prints its timing lines
because DW_STARTUP_REPORT is set (see platform/base/StartupReport.h).

Usage: bench/startup.py <dunewick> <data-dir> [--runs N] [--present surface|texture]
                        [--size WxH] [--display :N] [--idle-screens]
--display (or the variable DW_BENCH_DISPLAY) runs on that X display instead of a virtual server
of its own; the display must be larger than the window. DW_BENCH_SHOT=<file.png> keeps a picture
of the window as the blur figures are taken. Needs xdotool and ImageMagick's import,
and Xvfb without --display (scripts/install-deps installs them).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CONFIG = (
    "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> \"{w}\" \"{h}\" </Resolution>\r\n"
    "\t\t<Details> \"60\" \"22\" </Details>\r\n\t\t<Fullscreen> \"0\" </Fullscreen>\r\n\t</Display>\r\n"
    "\t<ANWENDUNG>\r\n\t\t<INTRO> \"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n</Config>\r\n"
)
TICKS = os.sysconf("SC_CLK_TCK")
# Where the player clicks, in the window's pixels at 1024 x 768 (scaled to other sizes).
TUTORIAL_BOX = (512, 384)
TUTORIAL_SWITCH = (512, 537)
CREATE_BUTTON = (870, 691)
PROFILES_DONE = (870, 614)
PLAY_BUTTON = (512, 145)
STORY_PAGE = (512, 384)
FIRST_LEVEL = (308, 500)  # the first level on the map that is not a tutorial
LEVEL_START_OK = (512, 480)
# Pixels of the pause window's top and bottom buttons (a light yellow); the level start window has
# no button at the lower one.
PAUSE_PROBES = ((470, 487), (470, 727))


def start_x(tmp, size):
    read_fd, write_fd = os.pipe()
    screen = f"{max(1280, size[0] + 64)}x{max(1024, size[1] + 64)}x24"
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        sys.exit("startup.py: Xvfb gave no display")
    return xvfb, ":" + display


def cpu_seconds(stat_path):
    """utime + stime of a process or thread, in seconds."""
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_mb(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                out[key] = int(value.split()[0]) / 1024
    return out


class Reader(threading.Thread):
    """Collects the program's timing lines from its stderr."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.first = None  # (ns, waited ms)
        self.frames = []  # (frame number, ns)
        self.lock = threading.Lock()

    def run(self):
        for raw in self.stream:
            line = raw.decode("utf-8", "replace")
            m = re.match(r"startup: frame 1 at (\d+) ns, (\d+) ms waited", line)
            if m:
                with self.lock:
                    self.first = (int(m.group(1)), int(m.group(2)))
                    self.frames.append((1, int(m.group(1))))
                continue
            m = re.match(r"startup: frame (\d+) at (\d+) ns", line)
            if m:
                with self.lock:
                    self.frames.append((int(m.group(1)), int(m.group(2))))

    def frames_between(self, t0, t1):
        """Frames shown between two steady-clock times (from the once-a-second lines)."""
        with self.lock:
            inside = [f for f in self.frames if t0 <= f[1] <= t1]
        if len(inside) < 2:
            return None, None
        return inside[-1][0] - inside[0][0], (inside[-1][1] - inside[0][1]) / 1e9


def idle_figures(pid, reader, seconds):
    t0 = time.monotonic_ns()
    proc0, main0 = cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{pid}/task/{pid}/stat")
    time.sleep(seconds)
    proc1, main1 = cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{pid}/task/{pid}/stat")
    t1 = time.monotonic_ns()
    wall = (t1 - t0) / 1e9
    frames, frame_wall = reader.frames_between(t0, t1)
    per_frame = process_per_frame = None
    if frames:
        shown = frames * wall / frame_wall  # frames shown while the processor time was taken
        per_frame = (main1 - main0) / shown * 1000
        process_per_frame = (proc1 - proc0) / shown * 1000
    fps = frames / frame_wall if frames else None
    return {"cpu": (proc1 - proc0) / wall * 100, "main": (main1 - main0) / wall * 100, "ms/frame": per_frame,
            "process ms/frame": process_per_frame, "fps": fps}


def check_window_size(env, size):
    """Exits when the program's window (its title names its size) is not of the size asked for: a
    setting the program did not take would give figures of another size."""
    for _ in range(50):
        names = subprocess.run(["xdotool", "search", "--name", "^Dunewick", "getwindowname", "%@"], env=env,
                               capture_output=True, text=True).stdout
        found = re.search(r"(\d+) x (\d+)", names)
        if found:
            shown = (int(found.group(1)), int(found.group(2)))
            if shown != tuple(size):
                sys.exit(f"startup.py: the window came up at {shown[0]} x {shown[1]}, not {size[0]} x {size[1]}")
            return
        time.sleep(0.1)
    sys.exit("startup.py: found no window of the program to check its size")


def stop(tmp, *processes):
    """Ends the program and the X server of a run and removes its folder."""
    for p in processes:
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
    shutil.rmtree(tmp, ignore_errors=True)


class Launch:
    """The program started as a player starts it, in a folder of its own with a copy of the data,
    its settings for the given window size and, when given, a profile; on a virtual X server unless
    a display is named. stop() ends it and removes the folder."""

    def __init__(self, prefix):
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.xvfb = self.app = None

    def start(self, dunewick, data, size, display, profile=None, present=None):
        self.work = os.path.join(self.tmp, "data")
        shutil.copytree(data, self.work)
        os.makedirs(os.path.join(self.work, "Logs"), exist_ok=True)
        appdata = os.path.join(self.tmp, "appdata", "Dunewick")
        os.makedirs(appdata)
        with open(os.path.join(appdata, "config.cfg"), "w", newline="") as f:
            f.write(CONFIG.format(w=size[0], h=size[1]))
        if profile:
            with open(os.path.join(appdata, "profil.prf"), "w", newline="") as f:
                f.write(profile)
        if not display:
            self.xvfb, display = start_x(self.tmp, size)
        self.env = dict(os.environ, DISPLAY=display, APPDATA=os.path.join(self.tmp, "appdata"),
                        SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", DW_STARTUP_REPORT="1")
        if present:
            self.env["DW_PRESENT"] = present
        self.launched = time.monotonic_ns()
        self.app = subprocess.Popen([dunewick], cwd=self.work, env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
        self.reader = Reader(self.app.stderr)
        self.reader.start()
        while self.reader.first is None:
            if self.app.poll() is not None:
                sys.exit("startup.py: dunewick ended before its first frame")
            time.sleep(0.005)
        check_window_size(self.env, size)

    def stop(self):
        stop(self.tmp, self.app, self.xvfb)


class Player:
    """The player's hands on the program's window: clicks, typing and keys through xdotool."""

    def __init__(self, env, work, size):
        self.env = env
        self.logs = os.path.join(work, "Logs")
        self.scale = (size[0] / 1024, size[1] / 768)

    def _xdotool(self, *args):
        subprocess.run(["xdotool", "search", "--name", "^Dunewick", *args], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def at(self, point):
        return int(point[0] * self.scale[0]), int(point[1] * self.scale[1])

    def click(self, point, rest=0.8):
        x, y = self.at(point)
        # The pointer is moved first and given time to be seen, so the press lands where it moved.
        self._xdotool("mousemove", "--window", "%1", str(x), str(y), "sleep", "0.3", "mousedown", "1",
                      "sleep", "0.1", "mouseup", "1")
        time.sleep(rest)

    def type(self, text):
        self._xdotool("windowfocus", "--sync", "%1", "type", "--delay", "120", text)
        time.sleep(0.5)

    def key(self, name, hold=0.2):
        """Presses a key and holds it down a while: the game reads the keyboard's state once a
        frame, so a tap shorter than a frame is never seen."""
        self._xdotool("windowfocus", "--sync", "%1", "keydown", name, "sleep", str(hold), "keyup", name)
        time.sleep(0.5)

    def log_count(self, name, text):
        try:
            with open(os.path.join(self.logs, name), "rb") as f:
                return f.read().count(text)
        except OSError:
            return 0

    def pixel(self, point):
        x, y = self.at(point)
        win = subprocess.run(["xdotool", "search", "--name", "^Dunewick"], env=self.env, capture_output=True,
                             text=True).stdout.split()
        if not win:
            return None
        out = subprocess.run(["import", "-window", win[0], "-crop", f"1x1+{x}+{y}", "txt:-"], env=self.env,
                             capture_output=True, text=True).stdout
        m = re.search(r"srgb\((\d+),(\d+),(\d+)\)", out)
        return tuple(int(v) for v in m.groups()) if m else None

    def screenshot(self, path):
        """The window as it looks now, as a picture file (DW_BENCH_SHOT names it)."""
        win = subprocess.run(["xdotool", "search", "--name", "^Dunewick"], env=self.env, capture_output=True,
                             text=True).stdout.split()
        if win:
            subprocess.run(["import", "-window", win[0], path], env=self.env)

    def until(self, action, done, tries):
        """Repeats action until done() holds; False when it never did."""
        for _ in range(tries):
            if done():
                return True
            action()
        return done()

    def reach_pause_menu(self):
        """New player, game, story, first level, started, paused: the blur is on. The step it
        got stuck at, or None when the pause menu shows."""
        started = lambda: self.log_count("Game_Log.txt", b"Initialisierung komplett") > 0
        # The tutorial box of the new-farmer window takes three clicks, then the name field has the
        # keyboard.
        for _ in range(3):
            self.click(TUTORIAL_BOX, 1.0)
        self.type("Bench")
        self.click(TUTORIAL_SWITCH)
        self.click(CREATE_BUTTON, 1.5)
        self.click(PROFILES_DONE, 1.5)
        if not self.until(lambda: self.click(PLAY_BUTTON, 3.0), started, 4):
            return "the new-farmer window or the main menu's play button"
        # The story's pages go on with a click on the middle; then the first level is clicked,
        # until the game adds the blur to the chain, which it does when a level opens.
        if not self.until(lambda: (self.click(STORY_PAGE, 1.2), self.click(FIRST_LEVEL, 1.2)),
                          lambda: self.log_count("Effects_Log.txt", b"BlurMenu") > 0, 15):
            return "the story or the first level on the map"
        time.sleep(1.0)
        clicks = self.log_count("Game_Log.txt", b"mousedown")
        if not self.until(lambda: self.click(LEVEL_START_OK, 1.0),
                          lambda: self.log_count("Game_Log.txt", b"mousedown") > clicks, 4):
            return "the level start window's button"

        def paused():
            for probe in PAUSE_PROBES:
                p = self.pixel(probe)
                if p is None or not (p[0] > 220 and p[1] > 180 and p[2] < 150):
                    return False
            return True

        time.sleep(1.0)
        # Escape pauses only a running level and never resumes it, so pressing it again after a
        # miss is safe; the pause window's pixels say whether it came.
        if not self.until(lambda: (self.key("Escape"), time.sleep(1.5)), paused, 5):
            return "the pause menu (Escape in the running level)"
        return None


def one_run(dunewick, data, present, size, display):
    run = Launch("dw_startup_")
    try:
        run.start(dunewick, data, size, display, present=present)
        app, reader, launched = run.app, run.reader, run.launched
        first_ns, waited = reader.first
        result = {"first": (first_ns - launched) / 1e6, "waited": waited}
        result["first-waits"] = result["first"] - waited
        # The splash lasts three seconds after the first frame; the first screen follows.
        time.sleep(max(0.0, launched / 1e9 + 6.0 - time.monotonic()))
        result["idle"] = idle_figures(app.pid, reader, 4.0)
        time.sleep(max(0.0, launched / 1e9 + 10.0 - time.monotonic()))
        result["mem"] = memory_mb(app.pid)
        # Play up to the pause menu over the running level, let the blur fade in, and look again.
        player = Player(run.env, run.work, size)
        result["blur-stuck"] = player.reach_pause_menu()
        time.sleep(2.0)
        if os.environ.get("DW_BENCH_SHOT"):
            player.screenshot(os.environ["DW_BENCH_SHOT"])
        result["blur-idle"] = idle_figures(app.pid, reader, 4.0)
        result["blur-mem"] = memory_mb(app.pid)
        return result
    finally:
        run.stop()


# A returning player's profile with the tutorial switched off, so the main menu stands alone.
RETURNING_PLAYER = (
    "<>\r\n \t</>\r\n<PROFILE>\r\n\t<PROFIL>\r\n\t\t<NAME> \"Ana\" </NAME>\r\n"
    "\t\t<SCHWERE> \"1\" </SCHWERE>\r\n\t\t<GUTHABEN> \"0\" </GUTHABEN>\r\n"
    "\t\t<TUTORIAL> \"0\" </TUTORIAL>\r\n\t\t<TUTORIAL_DONE> \"1\" </TUTORIAL_DONE>\r\n"
    "\t\t<DIALOGS_DONE> </DIALOGS_DONE>\r\n\t\t<UNLOCKS> </UNLOCKS>\r\n"
    "\t</PROFIL>\r\n\t<LASTACTIVE> \"0\" </LASTACTIVE>\r\n</PROFILE>\r\n"
)
IDLE_SCREENS = (("first start", 1024, 768, False), ("main menu", 1024, 768, True),
                ("main menu", 1920, 1080, True))


def idle_screen_run(dunewick, data, width, height, profile, display=None):
    """Process processor time on a standing screen: per cent of a core and ms per frame shown."""
    run = Launch("dw_idle_")
    try:
        run.start(dunewick, data, (width, height), display, profile=RETURNING_PLAYER if profile else None)
        app, reader, launched = run.app, run.reader, run.launched
        # The splash lasts three seconds after the first frame; the screen fades in after it.
        time.sleep(max(0.0, launched / 1e9 + 7.0 - time.monotonic()))
        idle = idle_figures(app.pid, reader, 5.0)
        return {"cpu": idle["cpu"], "ms/frame": idle["process ms/frame"]}
    finally:
        run.stop()


def idle_screens(dunewick, data, runs, display=None, size=None):
    print(f"idle screens, processor time of the whole process, median of {runs} runs")
    for name, width, height, profile in IDLE_SCREENS:
        if size and (width, height) != size:
            continue
        results = [idle_screen_run(dunewick, data, width, height, profile, display) for _ in range(runs)]
        cpu = statistics.median(r["cpu"] for r in results)
        frames = [r["ms/frame"] for r in results if r["ms/frame"] is not None]
        per_frame = statistics.median(frames) if frames else float("nan")
        print(f"  {name:12s} {width:4d} x {height:<4d}  {cpu:6.1f} % of a core  {per_frame:6.2f} ms per frame")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    ap.add_argument("dunewick")
    ap.add_argument("data")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--present", choices=["surface", "texture"])
    ap.add_argument("--size", help="window size WxH (default 1024x768; with --idle-screens only the "
                    "screens of that size, default all)")
    ap.add_argument("--display", default=os.environ.get("DW_BENCH_DISPLAY"),
                    help="X display to run on (default: a virtual server of its own)")
    ap.add_argument("--idle-screens", action="store_true")
    args = ap.parse_args()
    m = re.fullmatch(r"(\d+)x(\d+)", args.size or "1024x768")
    if not m:
        sys.exit("startup.py: --size takes WxH, for example 1920x1080")
    size = (int(m.group(1)), int(m.group(2)))
    needed = ["xdotool", "import"] + ([] if args.display else ["Xvfb"])
    missing = [tool for tool in needed if not shutil.which(tool)]
    if missing:
        print(f"startup.py: {', '.join(missing)} missing, skipping")
        return
    if args.idle_screens:
        idle_screens(os.path.abspath(args.dunewick), os.path.abspath(args.data), args.runs, args.display,
                     size if args.size else None)
        return
    # A run whose player did not reach the pause menu is started again (up to twice per run
    # asked for); its figures would be of another screen. The blur rows are medians over the runs
    # that paused alone, and the script fails when none did.
    runs, missed = [], []
    for _ in range(3 * args.runs):
        if len(runs) == args.runs:
            break
        r = one_run(os.path.abspath(args.dunewick), os.path.abspath(args.data), args.present, size, args.display)
        (missed if r["blur-stuck"] else runs).append(r)
        if r["blur-stuck"]:
            print(f"startup.py: a run did not reach the pause menu (stuck at: {r['blur-stuck']}); "
                  "starting another", file=sys.stderr)
    if not runs:
        print(f"startup.py: no run of {len(missed)} reached the pause menu (stuck at: " +
              "; ".join(r["blur-stuck"] for r in missed) + ")", file=sys.stderr)
        sys.exit(1)

    def med(get):
        values = [v for v in (get(r) for r in runs) if v is not None]
        return statistics.median(values) if values else float("nan")

    print(f"start-up and idle figures at {size[0]} x {size[1]}, median of {len(runs)} runs" +
          (f", present path forced to {args.present}" if args.present else "") +
          (f", display {args.display}" if args.display else ""))
    print(f"  launch to first frame          {med(lambda r: r['first']):8.0f} ms")
    print(f"  of it in the program's waits   {med(lambda r: r['waited']):8.0f} ms")
    print(f"  launch to first frame - waits  {med(lambda r: r['first-waits']):8.0f} ms")
    for tag, label in (("", "first screen (new-farmer window, tutorial box)"),
                       ("blur-", "pause menu over the running level, blur on")):
        idle = tag + "idle"
        print(f"  {label}:")
        print(f"    process CPU                  {med(lambda r: r[idle]['cpu']):8.1f} % of a core")
        print(f"    main thread CPU              {med(lambda r: r[idle]['main']):8.1f} % of a core")
        print(f"    main thread time per frame   {med(lambda r: r[idle]['ms/frame']):8.2f} ms")
        print(f"    frames per second            {med(lambda r: r[idle]['fps']):8.1f}")
        print(f"    VmRSS                        {med(lambda r: r[tag + 'mem']['VmRSS']):8.1f} MB")
        print(f"    VmHWM                        {med(lambda r: r[tag + 'mem']['VmHWM']):8.1f} MB")
    if missed:
        print(f"  ({len(missed)} more runs did not reach the pause menu and were started again, stuck at: " +
              "; ".join(r["blur-stuck"] for r in missed) + ")")


if __name__ == "__main__":
    main()
