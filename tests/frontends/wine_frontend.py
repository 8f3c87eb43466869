"""glimrw.exe's side of the front-end harness, through the Wine tests' own session (tests/win32/wine_session.py:
its prefix, private X server and the mount namespace without serial devices for every wine command) and their
Case (the layout report, Start's place). One program per geometry on COM5, Stop and Start between streams (a run
begins with a fresh module); after each part's replies the panel on screen must equal glimr-replay's picture at
one of the tick counts its own 500 ms timer can have reached."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "win32"))
import wine_session as ws  # noqa: E402
import win32_tests  # noqa: E402

import pictures  # noqa: E402

SHOWN_W = 504  # the client's width: the paint box's last column is outside it


def read_replies(host, want, got, timeout=10):
    end = time.time() + timeout
    while got < want and time.time() < end:
        got += len(host.read_within(0.1))
    if got < want:
        raise ws.Failure("%d of %d replies" % (got, want))
    return got


def run(r, tally, chosen, ticks_set):
    exe = os.path.join(r.build, "win32/win/win32/glimrw.exe")
    run_dir = os.path.join(r.out, "wine")
    session = ws.Session(run_dir)
    session.setup()
    try:
        by_size = {}
        for s in chosen:
            by_size.setdefault(s.size, []).append(s)
        for size, group in sorted(by_size.items()):
            case = win32_tests.Case(run_dir, exe, r.replay, None, os.path.join(r.out, "work"))
            try:
                host = case.pairs_for(5)[0].open_host()
                case.run("--port", "COM5", "--size", size, "--start", "-test-report")
                origin, controls, _ = case.layout()
                program = case.program
                program.wait_line(r"^run started$")
                start = case.screen_point(origin, controls, "BtnStart")
                for n, s in enumerate(group):
                    if n:  # Stop, then Start: the next stream on a fresh module
                        mark = len(program.output())
                        ws.click(session, *start)
                        program.wait_line(r'^button "Start"', start=mark)
                        mark = len(program.output())
                        ws.click(session, *start)
                        program.wait_line(r"^run started$", start=mark)
                        host.drain()
                    at = replies = 0
                    for cut in s.cuts:
                        host.write(s.data[at:cut])
                        at = cut
                        replies = read_replies(host, r.reply_count(s, cut), replies)
                        expected = [(cut, t, False) for t in ticks_set]
                        refs = [r.reference(s, c, t, v).crop(SHOWN_W, 113)
                                for c, t, v in expected]
                        # After the last part the timer's own phases are waited for: a hidden and a shown half
                        # (odd and even ticks), unless they look the same.
                        blinks = cut == s.cuts[-1] and refs[1] != refs[2]
                        seen = set()
                        end = time.time() + 5
                        while True:  # the window may still be painting; its timer brings each phase round
                            shot = pictures.Picture(SHOWN_W, 113, ws.screen_rgb(session, origin[0], origin[1], SHOWN_W, 113))
                            hits = [e[1] for e, ref in zip(expected, refs) if ref == shot]
                            if hits and not (blinks and seen):
                                tally.add(hits)
                            seen.update(hits)
                            tally.phases.update(hits)
                            halves = {t % 2 for t in seen if t}
                            if (hits and not blinks) or halves == {0, 1} or time.time() > end:
                                break
                            time.sleep(0.1)
                        if not hits:
                            tally.add(r.compare("wine", s, cut, 0, shot, expected, SHOWN_W, 113))
                        elif blinks and halves != {0, 1}:
                            tally.add(r.compare("wine", s, cut, 0, shot, [e for e in expected if e[1] and e[1] % 2 not in halves],
                                                SHOWN_W, 113))
                        elif blinks:
                            tally.add(hits)
                    tally.streams += 1
            finally:
                case.close()
    finally:
        session.cleanup()
