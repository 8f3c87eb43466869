#!/usr/bin/env python3
"""Draws glimrw's 32 x 32, 16-colour application icon: a small green LCD with a word and a bar
graph in black dots. Writes glimrw.png and glimrw.ico (needs ImageMagick's convert)."""
import os
import subprocess
import sys
import tempfile

GLYPHS = {  # 5 x 7 dot patterns, one string per dot row
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10001", "10001"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
}
CLEAR, BEZEL, EDGE, GLASS, DOT = (0, 0, 0, 0), (128, 128, 128, 255), (64, 64, 64, 255), (0, 255, 0, 255), (0, 0, 0, 255)

def draw():
    px = [[CLEAR] * 32 for _ in range(32)]
    for y in range(4, 28):
        for x in range(0, 32):
            px[y][x] = EDGE if y in (4, 27) or x in (0, 31) else BEZEL
    for y in range(7, 25):
        for x in range(3, 29):
            px[y][x] = GLASS
    for i, ch in enumerate("Glmr"):
        for r, row in enumerate(GLYPHS[ch]):
            for c, bit in enumerate(row):
                if bit == "1":
                    px[8 + r][4 + 6 * i + c] = DOT
    for x in range(4, 28):  # a bar graph rising to the right on the second line
        height = 1 + (x - 4) * 7 // 24
        for y in range(23 - height, 23):
            if (x - 4) % 6 != 5:
                px[y][x] = DOT
    return px

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    px = draw()
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "icon.rgba")
        with open(raw, "wb") as f:
            for row in px:
                for p in row:
                    f.write(bytes(p))
        png = os.path.join(here, "glimrw.png")
        base = ["convert", "-size", "32x32", "-depth", "8", "rgba:" + raw, "-colors", "16"]
        subprocess.run(base + ["-strip", "PNG8:" + png], check=True)
        subprocess.run(base + [os.path.join(here, "glimrw.ico")], check=True)
    return 0

if __name__ == "__main__":
    sys.exit(main())
