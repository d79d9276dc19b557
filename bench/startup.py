#!/usr/bin/env python3
"""Start-up time, idle processor time and memory of the real program under a virtual X server.

Runs dunewick with the sample data and settings (1024 x 768 in a window) and reports:
  - launch to the first frame, and the same less the waits the program makes on purpose before
    it (the clock's sleeps: one second for the archive, half a second per font file);
  - processor time on the start screen while nobody touches it: the whole process and its main
    thread, in per cent of one core, and the main thread's time per frame;
  - resident memory (VmRSS) and its peak (VmHWM) after 10 s on the start screen;
  - the same idle figures and memory with the menu blur switched on (its button clicked).
With --idle-screens it measures instead, each in runs of its own, the processor time of the whole
process (every thread) on two screens a player leaves standing: the first start's new-player window
with its tutorial box at 1024 x 768, and a returning player's main menu at 1024 x 768 and at
1920 x 1080 (in per cent of one core and in ms per frame shown).
Each run is started afresh; --runs N gives the median of N. The program prints its timing lines
because DW_STARTUP_REPORT is set (see platform/base/StartupReport.h).

Usage: bench/startup.py <dunewick> <data-dir> [--runs N] [--present surface|texture] [--idle-screens]
Needs Xvfb and xdotool (scripts/install-deps installs them).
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
    "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> \"1024\" \"768\" </Resolution>\r\n"
    "\t\t<Details> \"60\" \"22\" </Details>\r\n\t\t<Fullscreen> \"0\" </Fullscreen>\r\n\t</Display>\r\n"
    "\t<ANWENDUNG>\r\n\t\t<INTRO> \"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n</Config>\r\n"
)
TICKS = os.sysconf("SC_CLK_TCK")
# The menu blur's button on the start screen at 1024 x 768 (the middle one of three).
BLUR_BUTTON = (512, 670)


def start_x(tmp, screen="1280x1024x24"):
    read_fd, write_fd = os.pipe()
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
    per_frame = None
    if frames:
        per_frame = (main1 - main0) / (frames * wall / frame_wall) * 1000
    return {"cpu": (proc1 - proc0) / wall * 100, "main": (main1 - main0) / wall * 100, "ms/frame": per_frame}


def one_run(dunewick, data, present):
    tmp = tempfile.mkdtemp(prefix="dw_startup_")
    xvfb = app = None
    try:
        work = os.path.join(tmp, "data")
        shutil.copytree(data, work)
        os.makedirs(os.path.join(work, "Logs"), exist_ok=True)
        os.makedirs(os.path.join(tmp, "appdata", "Dunewick"))
        with open(os.path.join(tmp, "appdata", "Dunewick", "config.cfg"), "w", newline="") as f:
            f.write(CONFIG)
        xvfb, display = start_x(tmp)
        env = dict(os.environ, DISPLAY=display, APPDATA=os.path.join(tmp, "appdata"), SDL_VIDEODRIVER="x11",
                   SDL_AUDIODRIVER="dummy", DW_STARTUP_REPORT="1")
        if present:
            env["DW_PRESENT"] = present
        launched = time.monotonic_ns()
        app = subprocess.Popen([dunewick], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reader = Reader(app.stderr)
        reader.start()
        while reader.first is None:
            if app.poll() is not None:
                sys.exit("startup.py: dunewick ended before its first frame")
            time.sleep(0.005)
        first_ns, waited = reader.first
        result = {"first": (first_ns - launched) / 1e6, "waited": waited}
        result["first-waits"] = result["first"] - waited
        # The splash lasts three seconds after the first frame; the start screen follows.
        time.sleep(max(0.0, launched / 1e9 + 6.0 - time.monotonic()))
        result["idle"] = idle_figures(app.pid, reader, 4.0)
        time.sleep(max(0.0, launched / 1e9 + 10.0 - time.monotonic()))
        result["mem"] = memory_mb(app.pid)
        # Switch the menu blur on and look again. The first clicks may go to the tutorial overlay.
        log = os.path.join(work, "Logs", "Menu_Log.txt")
        result["blur-clicked"] = False
        for _ in range(4):
            subprocess.run(["xdotool", "search", "--name", "^Dunewick", "mousemove", "--window", "%1",
                            str(BLUR_BUTTON[0]), str(BLUR_BUTTON[1]), "sleep", "0.3", "click", "1"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            with open(log, "rb") as f:
                if b"Klick auf Element 2" in f.read():
                    result["blur-clicked"] = True
                    break
        time.sleep(2.0)
        result["blur-idle"] = idle_figures(app.pid, reader, 4.0)
        result["blur-mem"] = memory_mb(app.pid)
        return result
    finally:
        for p in (app, xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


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


def idle_screen_run(dunewick, data, width, height, profile):
    """Process processor time on a standing screen: per cent of a core and ms per frame shown."""
    tmp = tempfile.mkdtemp(prefix="dw_idle_")
    xvfb = app = None
    try:
        work = os.path.join(tmp, "data")
        shutil.copytree(data, work)
        os.makedirs(os.path.join(work, "Logs"), exist_ok=True)
        appdata = os.path.join(tmp, "appdata", "Dunewick")
        os.makedirs(appdata)
        with open(os.path.join(appdata, "config.cfg"), "w", newline="") as f:
            f.write(CONFIG.replace('"1024" "768"', f'"{width}" "{height}"'))
        if profile:
            with open(os.path.join(appdata, "profil.prf"), "w", newline="") as f:
                f.write(RETURNING_PLAYER)
        xvfb, display = start_x(tmp, f"{max(width, 1280)}x{max(height, 1024)}x24")
        env = dict(os.environ, DISPLAY=display, APPDATA=os.path.join(tmp, "appdata"), SDL_VIDEODRIVER="x11",
                   SDL_AUDIODRIVER="dummy", DW_STARTUP_REPORT="1")
        launched = time.monotonic_ns()
        app = subprocess.Popen([dunewick], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reader = Reader(app.stderr)
        reader.start()
        while reader.first is None:
            if app.poll() is not None:
                sys.exit("startup.py: dunewick ended before its first frame")
            time.sleep(0.005)
        # The splash lasts three seconds after the first frame; the screen fades in after it.
        time.sleep(max(0.0, launched / 1e9 + 7.0 - time.monotonic()))
        t0 = time.monotonic_ns()
        proc0 = cpu_seconds(f"/proc/{app.pid}/stat")
        time.sleep(5.0)
        proc1 = cpu_seconds(f"/proc/{app.pid}/stat")
        t1 = time.monotonic_ns()
        wall = (t1 - t0) / 1e9
        frames, frame_wall = reader.frames_between(t0, t1)
        per_frame = (proc1 - proc0) / (frames * wall / frame_wall) * 1000 if frames else None
        return {"cpu": (proc1 - proc0) / wall * 100, "ms/frame": per_frame}
    finally:
        for p in (app, xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


def idle_screens(dunewick, data, runs):
    print(f"idle screens, processor time of the whole process, median of {runs} runs")
    for name, width, height, profile in IDLE_SCREENS:
        results = [idle_screen_run(dunewick, data, width, height, profile) for _ in range(runs)]
        cpu = statistics.median(r["cpu"] for r in results)
        frames = [r["ms/frame"] for r in results if r["ms/frame"] is not None]
        per_frame = statistics.median(frames) if frames else float("nan")
        print(f"  {name:12s} {width:4d} x {height:<4d}  {cpu:6.1f} % of a core  {per_frame:6.2f} ms per frame")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dunewick")
    ap.add_argument("data")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--present", choices=["surface", "texture"])
    ap.add_argument("--idle-screens", action="store_true")
    args = ap.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("startup.py: Xvfb or xdotool is missing, skipping")
        return
    if args.idle_screens:
        idle_screens(os.path.abspath(args.dunewick), os.path.abspath(args.data), args.runs)
        return
    runs = [one_run(os.path.abspath(args.dunewick), os.path.abspath(args.data), args.present)
            for _ in range(args.runs)]

    def med(get):
        values = [v for v in (get(r) for r in runs) if v is not None]
        return statistics.median(values) if values else float("nan")

    print(f"start-up and idle figures, median of {len(runs)} runs" +
          (f", present path forced to {args.present}" if args.present else ""))
    print(f"  launch to first frame          {med(lambda r: r['first']):8.0f} ms")
    print(f"  of it in the program's waits   {med(lambda r: r['waited']):8.0f} ms")
    print(f"  launch to first frame - waits  {med(lambda r: r['first-waits']):8.0f} ms")
    for tag, label in (("", "start screen"), ("blur-", "start screen, blur on")):
        idle = tag + "idle"
        print(f"  {label}:")
        print(f"    process CPU                  {med(lambda r: r[idle]['cpu']):8.1f} % of a core")
        print(f"    main thread CPU              {med(lambda r: r[idle]['main']):8.1f} % of a core")
        print(f"    main thread time per frame   {med(lambda r: r[idle]['ms/frame']):8.2f} ms")
        print(f"    VmRSS                        {med(lambda r: r[tag + 'mem']['VmRSS']):8.1f} MB")
        print(f"    VmHWM                        {med(lambda r: r[tag + 'mem']['VmHWM']):8.1f} MB")
    if not all(r["blur-clicked"] for r in runs):
        print("  (the click did not reach the blur button in every run: the blur figures may be without it)")


if __name__ == "__main__":
    main()
