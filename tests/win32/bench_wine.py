"""Figures of glimrw.exe under Wine, not a test: byte-to-pixel latency on COM5, and 1 MB of a
real-client-like stream through COM5 with its display memory checked against glimr-replay's.

usage: bench_wine.py RUN_DIR GLIMRW_EXE GLIMR_REPLAY PIXEL_LATENCY [COUNT]
(PIXEL_LATENCY: build/tests/win32/glimrw_pixel_latency)
"""
import json
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_session as ws  # noqa: E402
from win32_tests import Case, cmd, CURSORS_OFF, REPLY, PANEL_W, PANEL_H  # noqa: E402


def client_stream(size, seed=7):
    """Text and commands as a status-display host sends them: positioned lines, wrap and scroll,
    user glyphs, bars and digits, status changes; no reply requests."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        r = rng.random()
        if r < 0.5:
            out += cmd("G", rng.randint(1, 20), rng.randint(1, 4))
            out += bytes(rng.randint(0x20, 0x7D) for _ in range(rng.randint(1, 20)))
        elif r < 0.6:
            out += cmd(rng.choice("CDQR")) + bytes(rng.randint(0x20, 0xFD) for _ in range(rng.randint(20, 90)))
        elif r < 0.7:
            out += cmd("N", rng.randint(0, 7), *[rng.randint(0, 31) for _ in range(8)]) + bytes([rng.randint(0, 7)])
        elif r < 0.8:
            out += cmd(rng.choice("hsvn"))
            out += cmd("|", rng.randint(1, 20), rng.randint(1, 4), rng.randint(0, 1), rng.randint(0, 100))
            out += cmd("=", rng.randint(1, 20), rng.randint(0, 32)) + cmd("#", rng.randint(1, 18), rng.randint(0, 9))
        elif r < 0.85:
            out += cmd(rng.choice("FWV")) + cmd("P", rng.randint(0, 255)) + cmd("B", rng.randint(0, 255))
        elif r < 0.87:
            out += cmd("X")
        else:
            out += cmd(rng.choice("HLM")) + bytes(rng.randint(0x20, 0x7D) for _ in range(rng.randint(1, 8)))
    return bytes(out[:size])


def main():
    run_dir, exe, replay, latency = sys.argv[1:5]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 300
    session = ws.Session(run_dir)
    session.setup()
    c = Case(run_dir, exe, replay, None, run_dir)
    try:
        host = c.pairs_for(3, 5)[1].open_host()
        c.run("--port", "COM5", "--start", "-test-report")
        origin, controls, _ = c.layout()
        c.program.wait_line(r'^run started$')
        # A pixel of the first cell that a full block lights.
        blank, _ = c.replay_png(CURSORS_OFF + cmd("X"), "blank")
        block, _ = c.replay_png(CURSORS_OFF + cmd("X") + b"\xff", "block")
        a = ws.image_rgb(blank, 0, 0, PANEL_W, PANEL_H)
        b = ws.image_rgb(block, 0, 0, PANEL_W, PANEL_H)
        first = next(i for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]) // 3
        px, py = origin[0] + first % PANEL_W + 2, origin[1] + first // PANEL_W + 2
        host.write(CURSORS_OFF + cmd("X") + REPLY)
        c.expect_reply(host)
        time.sleep(0.3)
        r = subprocess.run([latency, host.host_link, str(px), str(py), str(count)], env=ws.x_env(session),
                           capture_output=True, text=True, timeout=600)
        print(r.stdout.strip() or r.stderr.strip())

        # 1 MB through COM5, then the reply, then Stop: display memory as glimr-replay's.
        data = CURSORS_OFF + cmd("X") + client_stream(1 << 20)
        host.drain()
        start = time.time()
        host.write(data + REPLY, timeout=300)
        c.expect_reply(host, timeout=300)
        took = time.time() - start
        mark = len(c.program.output())
        ws.click(session, *c.screen_point(origin, controls, "BtnStart"))
        _, line = c.program.wait_line(r'^button "Start" memory ', start=mark)
        memory = list(bytes.fromhex(line.split(" memory ")[1]))
        path = os.path.join(c.tmp, "mb.bin")
        with open(path, "wb") as f:
            f.write(data)
        state = json.loads(subprocess.run([replay, "--json", path], capture_output=True, check=True,
                                          timeout=300).stdout)
        same = memory == state["memory"]
        print("1 MiB (%d bytes) through COM5 in %.2f s (%.0f KB/s), reply received; display memory %s glimr-replay's"
              % (len(data), took, len(data) / took / 1000, "equals" if same else "DIFFERS FROM"))
        return 0 if same else 1
    finally:
        c.close()
        session.cleanup()


if __name__ == "__main__":
    sys.exit(main())
