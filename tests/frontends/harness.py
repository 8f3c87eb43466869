#!/usr/bin/env python3
"""Every front-end held to the same streams: generated streams (streams.py) run through glimr-replay (the
reference), its control mode, the Qt window offscreen, the web page in headless Chromium (a file, and the Web Serial
path on a stand-in port), glimrw.exe under Wine and glimrd.com in DOSBox; each picture compared pixel for pixel
with glimr-replay's.

usage: harness.py --build BUILD [--n N] [--seed FIRST] [--only NAME,...] [--out DIR] [--dosbox-boxes K]

N (default: $GLIMR_FRONTENDS_N, else 20) streams from seeds FIRST (default $GLIMR_FRONTENDS_SEED, else 1) on.
A front-end whose tools are missing is left out with a "Skipped:" line. A mismatch prints the seed, the stream's
file (kept under DIR/streams) and its hex, and keeps actual, expected and diff pictures under DIR/mismatches.
Exit status 1 on any mismatch or failure of a front-end; DIR/work (references, shots) is removed when all passed.

What is compared: the window panel's 505 x 113 paint box (glimr-replay --png) for the control mode, the Qt window
and the web page at every picture (after parts ending with FE 37 and at offsets anywhere, inside commands too, then
at the chosen ticks after the end, each front-end's cursor clock stepped by hand; Web Serial only after the parts
that end with FE 37, since only the replies tell when its bytes are in); the same box (504 columns, glimrw.exe's client width) for glimrw.exe after each
part, which must equal the reference at 0 to 4 ticks since its 500 ms timer runs by itself; the 640 x 480 DOS
screen (glimr-replay --vga-png) for glimrd.com after the whole stream, at any blink phase of its own clock
(--ticks 0, 5, 15, 25). Wine and DOSBox get only the streams that never have both cursor styles on at once: the
blink step paints the underline and repaints the cell, so there the picture depends on when the clock ticked
while the bytes came.
"""
import argparse
import concurrent.futures as cf
import json
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pictures  # noqa: E402
import streams as gen  # noqa: E402

FRONTENDS = ["control", "qt", "web", "web-serial", "wine", "dosbox"]
WINE_TICKS = range(5)
DOS_TICKS = (0, 5, 15, 25)
PANEL_W, PANEL_H = 505, 113


class Failure(Exception):
    pass


class Run:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.out = os.path.abspath(args.out)
        self.replay = os.path.join(self.build, "tools/replay/glimr-replay")
        self.replay_vga = os.path.join(self.build, "tools/replay/glimr-replay-vga")
        self.streams = gen.make_all(args.seed, args.n)
        self.lock = threading.Lock()
        self.refs = {}
        self.replies = {}
        os.makedirs(os.path.join(self.out, "streams"), exist_ok=True)
        for s in self.streams:
            with open(self.stream_file(s), "wb") as f:
                f.write(s.data)

    def stream_file(self, s, upto=None):
        if upto is None or upto == len(s.data):
            return os.path.join(self.out, "streams", s.name + ".bin")
        path = os.path.join(self.out, "work", s.name, "upto-%d.bin" % upto)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(s.data[:upto])
        return path

    # --- the reference ---
    def reference(self, s, cut, ticks, vga=False):
        """glimr-replay's picture of the stream up to cut after ticks (made once; the file is kept, not the
        pixels: a thousand streams' DOS screens would take gigabytes)."""
        key = (s.seed, cut, ticks, vga)
        with self.lock:
            if key in self.refs:
                return pictures.read(self.refs[key])
        png = os.path.join(self.out, "work", s.name, "%s-%d-t%d.png" % ("vga" if vga else "ref", cut, ticks))
        os.makedirs(os.path.dirname(png), exist_ok=True)
        args = [self.replay, "--size", s.size, "--ticks", str(ticks), "--vga-png" if vga else "--png", png,
                "--json", self.stream_file(s, cut)]
        r = subprocess.run(args, capture_output=True, timeout=60)
        if r.returncode != 0:
            raise Failure("glimr-replay %s: %s" % (" ".join(args[1:]), r.stderr.decode(errors="replace")))
        picture = pictures.read(png)
        with self.lock:
            self.refs[key] = png
            self.replies[(s.seed, cut)] = len(json.loads(r.stdout)["replies"])
        return picture

    def reply_count(self, s, cut):
        if (s.seed, cut) not in self.replies:
            self.reference(s, cut, 0)
        return self.replies[(s.seed, cut)]

    def pictures_of(self, s, anywhere=True):
        """The pictures a hand-stepped front-end takes: (cut, ticks) in the order taken; only after the parts that
        end with FE 37 unless it is fed by hand or tells how many bytes it has handled (anywhere)."""
        return [(c, 0) for c in sorted(s.cuts + (s.mids if anywhere else []))] + [(len(s.data), t) for t in s.ticks]

    def prepare_references(self, jobs):
        with cf.ThreadPoolExecutor(jobs) as pool:
            list(pool.map(lambda st: [self.reference(st, c, t) for c, t in self.pictures_of(st)], self.streams))

    # --- comparison ---
    def compare(self, frontend, s, cut, ticks, actual, expected_set, width=PANEL_W, height=PANEL_H):
        """actual against the references of expected_set ((cut, ticks, vga) each); True when one equals it.
        A mismatch is reported with the stream and its pictures."""
        refs = [self.reference(s, c, t, v).crop(width, height) for c, t, v in expected_set]
        actual = actual.crop(min(width, actual.width), min(height, actual.height))
        for i, ref in enumerate(refs):
            if actual == ref:
                return expected_set[i]
        count, first = pictures.differing(actual, refs[0])
        where = os.path.join(self.out, "mismatches", frontend)
        os.makedirs(where, exist_ok=True)
        stem = os.path.join(where, "%s-at-%d-ticks-%d" % (s.name, cut, ticks))
        pictures.write(stem + "-actual.png", actual)
        pictures.write(stem + "-expected.png", refs[0])
        pictures.write(stem + "-diff.png", pictures.diff(actual, refs[0]))
        stream_hex = s.data[:cut].hex(" ")
        print("MISMATCH %s: seed %d, size %s, stream %s up to byte %d, ticks %s: %d pixels differ (first at %s) "
              "from glimr-replay%s; pictures %s-{actual,expected,diff}.png\n  stream: %s"
              % (frontend, s.seed, s.size, self.stream_file(s), cut,
                 "/".join(str(t) for _, t, _ in expected_set), count, first,
                 " (and %d other phases)" % (len(refs) - 1) if len(refs) > 1 else "", stem,
                 stream_hex if len(stream_hex) < 3000 else stream_hex[:3000] + " ..."), flush=True)
        return None


class Tally:
    def __init__(self, name):
        self.name, self.streams, self.compared, self.mismatches, self.seconds = name, 0, 0, 0, 0.0
        self.skipped = None
        self.errors = []
        self.phases = set()
        self.excluded = 0

    def add(self, match):
        self.compared += 1
        if match is None:
            self.mismatches += 1


# --- the front-ends ---

def run_control(run, tally, jobs):
    """glimr-replay --control: feed each part, png; tick, png."""
    def one(s):
        work = os.path.join(run.out, "work", s.name)
        os.makedirs(work, exist_ok=True)
        p = subprocess.Popen([run.replay, "--control", "--size", s.size], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        results = []
        try:
            def ask(line):
                p.stdin.write(line + "\n")
                p.stdin.flush()
                answer = p.stdout.readline().strip()
                if not answer.startswith("OK"):
                    raise Failure("control mode: %r answered %r" % (line[:60], answer))
                return answer
            p.stdout.readline()  # hello
            at, ticked = 0, 0
            for cut, ticks in run.pictures_of(s):
                if cut > at:
                    ask("feed " + s.data[at:cut].hex())
                    at = cut
                if ticks > ticked:
                    ask("tick %d" % (ticks - ticked))
                    ticked = ticks
                png = os.path.join(work, "control-%d-t%d.png" % (cut, ticks))
                ask("png " + png)
                results.append((cut, ticks, pictures.read(png)))
            ask("quit")
        finally:
            p.stdin.close()
            p.wait(30)
        return s, results

    with cf.ThreadPoolExecutor(jobs) as pool:
        for s, results in pool.map(one, run.streams):
            tally.streams += 1
            for cut, ticks, actual in results:
                tally.add(run.compare("control", s, cut, ticks, actual, [(cut, ticks, False)]))


def manifest(run, path, streams_list, anywhere=True):
    """The streams and their pictures for a driver of its own (the Qt and the web one)."""
    with open(path, "w") as f:
        json.dump([{"seed": s.seed, "size": s.size, "file": run.stream_file(s),
                    "pictures": [{"cut": c, "ticks": t, "replies": run.reply_count(s, c)}
                                 for c, t in run.pictures_of(s, anywhere)]} for s in streams_list], f)


def take_driver_pictures(run, tally, name, command, streams_list, outdir, timeout, anywhere=True):
    r = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise Failure("%s driver: exit status %d\n%s%s" % (name, r.returncode, r.stdout[-3000:], r.stderr[-3000:]))
    for s in streams_list:
        tally.streams += 1
        for cut, ticks in run.pictures_of(s, anywhere):
            actual = pictures.read(os.path.join(outdir, "%s-%d-t%d.ppm" % (s.name, cut, ticks)))
            tally.add(run.compare(name, s, cut, ticks, actual, [(cut, ticks, False)]))


def run_qt(run, tally, driver):
    outdir = os.path.join(run.out, "work", "qt")
    os.makedirs(outdir, exist_ok=True)
    path = os.path.join(outdir, "manifest.json")
    manifest(run, path, run.streams)
    take_driver_pictures(run, tally, "qt", [driver, path, outdir], run.streams, outdir, 600 + 2 * len(run.streams))


def run_web(run, tally, node, mode):
    """The page with each stream as a file (opened at each picture's offset) or through Web Serial (in parts)."""
    name = "web" if mode == "file" else "web-serial"
    outdir = os.path.join(run.out, "work", name)
    os.makedirs(outdir, exist_ok=True)
    path = os.path.join(outdir, "manifest.json")
    anywhere = mode == "file"
    manifest(run, path, run.streams, anywhere)
    take_driver_pictures(run, tally, name, [node, os.path.join(HERE, "web_frontend.mjs"), run.build, mode, path, outdir],
                         run.streams, outdir, 600 + 2 * len(run.streams), anywhere)


def clock_safe(run, tally):
    chosen = [s for s in run.streams if not s.both_cursors]
    tally.excluded = len(run.streams) - len(chosen)
    return chosen


def run_wine(run, tally):
    import wine_frontend
    wine_frontend.run(run, tally, clock_safe(run, tally), WINE_TICKS)


def run_dosbox(run, tally, boxes):
    import dosbox_frontend
    dosbox_frontend.run(run, tally, clock_safe(run, tally), DOS_TICKS, boxes)


def missing_tools(name, run, args):
    def need(*paths):
        return [p for p in paths if not (os.path.exists(p) or shutil.which(p))]
    if name == "control":
        return need(run.replay)
    if name == "qt":
        return need(args.qt_driver or "glimrw_frontend_driver")
    if name in ("web", "web-serial"):
        return need("node", os.path.join(run.build, "web/index.html"),
                    os.path.join(HERE, "../web/node_modules/playwright-core")) + (
            [] if shutil.which("chromium") or shutil.which("chromium-browser") else ["chromium"])
    if name == "wine":
        return need(os.path.join(run.build, "win32/win/win32/glimrw.exe"), "Xvfb", "socat", "xdotool", "import",
                    "unshare") + ([] if os.path.exists("/usr/lib/wine/wine64") or shutil.which("wine64")
                                  else ["wine64"])
    if name == "dosbox":
        return need(os.path.join(run.build, "glimrd.com"), run.replay_vga, "dosbox", "Xvfb", "xdotool", "convert")
    return []


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--n", type=int, default=int(os.environ.get("GLIMR_FRONTENDS_N", "20")))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("GLIMR_FRONTENDS_SEED", "1")))
    ap.add_argument("--only", default=os.environ.get("GLIMR_FRONTENDS_ONLY", ",".join(FRONTENDS)))
    ap.add_argument("--out", default=None)
    ap.add_argument("--qt-driver", default=None)
    ap.add_argument("--dosbox-boxes", type=int, default=int(os.environ.get("GLIMR_FRONTENDS_DOSBOXES", "2")))
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()
    args.out = args.out or os.path.join(os.path.abspath(args.build), "tests/frontends/run")
    shutil.rmtree(args.out, ignore_errors=True)
    started = time.time()
    run = Run(args)
    run.prepare_references(args.jobs)
    print("%d streams (seeds %d to %d), references in %.1f s" % (len(run.streams), args.seed, args.seed + args.n - 1,
                                                                  time.time() - started), flush=True)
    chosen = [n for n in args.only.split(",") if n]
    tallies = {n: Tally(n) for n in chosen}
    workers = {
        "control": lambda t: run_control(run, t, args.jobs),
        "qt": lambda t: run_qt(run, t, args.qt_driver),
        "web": lambda t: run_web(run, t, "node", "file"),
        "web-serial": lambda t: run_web(run, t, "node", "serial"),
        "wine": lambda t: run_wine(run, t),
        "dosbox": lambda t: run_dosbox(run, t, args.dosbox_boxes),
    }

    def work(name):
        t = tallies[name]
        missing = missing_tools(name, run, args)
        if missing:
            t.skipped = ", ".join(missing) + " not found"
            print("Skipped: %s (%s)" % (name, t.skipped), flush=True)
            return
        begun = time.time()
        try:
            workers[name](t)
        except Exception as e:  # one front-end's failure leaves the others' figures
            t.errors.append("%s: %s" % (type(e).__name__, e))
            print("FAILED %s: %s" % (name, t.errors[-1]), flush=True)
        t.seconds = time.time() - begun

    threads = [threading.Thread(target=work, args=(n,)) for n in chosen]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    print("\n%-10s %8s %9s %11s %9s  %s" % ("frontend", "streams", "pictures", "mismatches", "seconds", "notes"))
    bad = False
    for n in chosen:
        t = tallies[n]
        notes = t.skipped and "skipped: " + t.skipped or ""
        if t.excluded:
            notes += "%d streams with both cursor styles on left out" % t.excluded
        if t.phases:
            notes += "; phases seen (ticks): " + " ".join(str(p) for p in sorted(t.phases))
        if t.errors:
            notes += "; FAILED: " + "; ".join(t.errors)
        print("%-10s %8d %9d %11d %9.1f  %s" % (n, t.streams, t.compared, t.mismatches, t.seconds, notes))
        bad = bad or t.mismatches > 0 or bool(t.errors)
    if not bad:  # the references and shots (3 GB for a thousand streams) only help to look into a failure
        shutil.rmtree(os.path.join(args.out, "work"), ignore_errors=True)
    print("total %.1f s; streams in %s" % (time.time() - started, os.path.join(args.out, "streams")))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
