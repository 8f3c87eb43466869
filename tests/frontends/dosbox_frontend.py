"""glimrd.com's side of the front-end harness, in the DOSBox session of the end-to-end tests
(tests/dosbox_e2e/dosbox_session.py: its own Xvfb, COM1 a nullmodem on a loopback port of this process, screens
through DOSBox's own capture key). A few DOSBox instances share the streams; each takes the geometry from the
menu (C, R), starts a run (S), waits for the run's empty screen, sends the whole stream and, once the replies
are back, requires the screen to equal glimr-replay --vga-png of the stream at one of its blink phases (the DOS
clock's, which glimr-replay's --ticks steps 55 ms at a time); S stops the run."""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox_e2e"))
from dosbox_session import DosBox  # noqa: E402

import pictures  # noqa: E402

COLUMN_KEY = {16: "a", 20: "b", 40: "c"}
ROW_KEY = {2: "a", 4: "b"}


def screen(box):
    shot = box.capture()
    rgb = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=30).stdout
    os.unlink(shot)
    return pictures.Picture(640, 480, rgb)


def wait_screen(r, box, s, cut, ticks_set, timeout):
    """Captures until the screen is one of the references; returns the matching ticks and the last capture."""
    refs = [(t, r.reference(s, cut, t, True)) for t in ticks_set]
    end = time.time() + timeout
    while True:
        shot = screen(box)
        hits = [t for t, ref in refs if ref == shot]
        if hits or time.time() > end:
            return hits, shot
        time.sleep(0.2)


def run_box(r, tally, group, ticks_set, lock, failures):
    model = os.path.join(r.build, "tests/dosbox_e2e/glimrd_model")
    box = DosBox(os.path.join(r.build, "glimrd.com"), line="transparent")
    try:
        box.server.wait_connected()
        # The stopped menu first: keys sent while DOSBox still starts are lost.
        stopped = os.path.join(box.work, "model-stopped.png")
        subprocess.run([model, "stopped", stopped], check=True, capture_output=True, timeout=30)
        want = pictures.read(stopped)
        end = time.time() + 30
        while screen(box) != want:
            if time.time() > end:
                raise RuntimeError("DOSBox: no stopped menu within 30 s")
            time.sleep(0.3)
        size = (20, 4)
        for s in group:
            if s.columns_rows() != size:
                cols, rows = s.columns_rows()
                box.key("c", COLUMN_KEY[cols], "r", ROW_KEY[rows])
                size = (cols, rows)
            box.key("s")
            hits, shot = wait_screen(r, box, s, 0, ticks_set, 15)
            if not hits:  # the run's empty screen never came
                with lock:
                    tally.add(r.compare("dosbox", s, 0, 0, shot, [(0, t, True) for t in ticks_set], 640, 480))
                raise RuntimeError("DOSBox: no run screen for seed %d" % s.seed)
            box.server.take()
            box.server.send(s.data)
            want_replies = r.reply_count(s, len(s.data))
            got = box.server.wait_for(lambda b: len(b) >= want_replies, 30)
            if len(got) < want_replies:
                raise RuntimeError("DOSBox: %d of %d replies for seed %d" % (len(got), want_replies, s.seed))
            # The screen at one phase, then, where the block shows, at the other half of the clock's second too
            # (shown at hundredths 0 to 49: --ticks 5 and 25; hidden: 15).
            end = len(s.data)
            expected = [(end, t, True) for t in ticks_set]
            hits, shot = wait_screen(r, box, s, end, ticks_set, 8)
            pictures_taken = [hits]
            if hits and r.reference(s, end, 5, True) != r.reference(s, end, 15, True):
                halves = {t < 10 for t in hits if t}
                until = time.time() + 5
                while len(halves) < 2 and pictures_taken[-1]:
                    more, shot = wait_screen(r, box, s, end, ticks_set, 0)
                    halves.update(t < 10 for t in more if t)
                    if len(halves) == 2 or not more:
                        pictures_taken.append(more)
                    elif time.time() > until:  # one half never came: name the other's pictures
                        expected = [e for e in expected if e[1] and (e[1] < 10) not in halves]
                        pictures_taken.append([])
            with lock:
                tally.streams += 1
                for taken in pictures_taken:
                    tally.phases.update(taken)
                    tally.add(taken or r.compare("dosbox", s, end, 0, shot, expected, 640, 480))
            box.key("s")
        box.key("ctrl+q")
        box.wait_exit(20)
    except Exception as e:
        failures.append("%s (work folder %s)" % (e, box.work))
        box.keep = True
    finally:
        box.close()


def run(r, tally, chosen, ticks_set, boxes):
    chosen = sorted(chosen, key=lambda s: (s.size, s.seed))
    boxes = max(1, min(boxes, len(chosen)))
    share = -(-len(chosen) // boxes)
    lock = threading.Lock()
    failures = []
    threads = [threading.Thread(target=run_box, args=(r, tally, chosen[i * share:(i + 1) * share], ticks_set, lock,
                                                      failures)) for i in range(boxes)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise RuntimeError("; ".join(failures))
