#!/usr/bin/env python3
"""Draws glimrw's 32 x 32, 16-colour application icon: a small green LCD with a word and a bar
graph in black dots. Writes glimrw.png and glimrw.ico (needs ImageMagick's convert), and for the
desktop glimrw-48.png (the same picture at 1.5 times, each pixel's share averaged) and glimrw.svg
(the pixels as squares, for any size)."""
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

def scaled48(px):
    """Each source pixel covers 1.5 x 1.5 target pixels: average over a 3x nearest-neighbour copy."""
    big = [[px[y // 3][x // 3] for x in range(96)] for y in range(96)]
    out = []
    for y in range(48):
        row = []
        for x in range(48):
            four = [big[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            alpha = sum(p[3] for p in four)
            if alpha == 0:
                row.append(CLEAR)
                continue
            rgb = tuple(round(sum(p[i] * p[3] for p in four) / alpha) for i in range(3))
            row.append(rgb + (round(alpha / 4),))
        out.append(row)
    return out

def svg(px):
    """One rectangle per run of equal pixels along a row."""
    rects = []
    for y, row in enumerate(px):
        x = 0
        while x < len(row):
            end = x
            while end + 1 < len(row) and row[end + 1] == row[x]:
                end += 1
            r, g, b, a = row[x]
            if a:
                rects.append(f'<rect x="{x}" y="{y}" width="{end - x + 1}" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>')
            x = end + 1
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32" '
            'shape-rendering="crispEdges">\n' + "\n".join(rects) + "\n</svg>\n")

def write_png(px, size, path, extra):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "icon.rgba")
        with open(raw, "wb") as f:
            for row in px:
                for p in row:
                    f.write(bytes(p))
        subprocess.run(["convert", "-size", f"{size}x{size}", "-depth", "8", "rgba:" + raw] + extra + [path],
                       check=True)

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    px = draw()
    write_png(scaled48(px), 48, os.path.join(here, "glimrw-48.png"), ["-strip"])
    with open(os.path.join(here, "glimrw.svg"), "w") as f:
        f.write(svg(px))
    write_png(px, 32, "PNG8:" + os.path.join(here, "glimrw.png"), ["-colors", "16", "-strip"])
    write_png(px, 32, os.path.join(here, "glimrw.ico"), ["-colors", "16"])
    return 0

if __name__ == "__main__":
    sys.exit(main())
