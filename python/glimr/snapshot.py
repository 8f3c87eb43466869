"""Screen snapshots: the panel's rows and picture kept beside a test, and what a test is told when they differ.

A snapshot NAME is two files in its folder: NAME.txt (the rows, one a line) and NAME.png (the panel alone, as
glimr-replay --crop draws it). The pictures are compared dot by dot, decoded here with zlib: the package needs
nothing beyond the standard library.
"""
import os
import re
import shutil
import struct
import tempfile
import zlib
from typing import List, Optional, Tuple

# Where a dot differs, the diff picture shows this colour over the expected picture: no panel colour is it.
MARK = b"\xff\x00\xff"

_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_.-]*$")
_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Snapshots:
    """Where a display keeps its snapshots (folder) and what assert_screen does there.

    update: write the snapshot (or refresh it when it differs) instead of comparing. A mismatch leaves
    PREFIX.NAME.actual.png and PREFIX.NAME.diff.png in artifacts (default: folder). remake is the command
    that a missing or differing snapshot's failure names (default: this Snapshots with update=True). The pytest plugin sets all four for glimr_display.
    """

    def __init__(self, folder, update: bool = False, artifacts=None, prefix: str = "",
                 remake: Optional[str] = None):
        self.folder = os.path.abspath(os.fspath(folder))
        self.update = update
        self.artifacts = os.path.abspath(os.fspath(artifacts)) if artifacts else self.folder
        self.prefix = prefix
        self.remake = remake

    def artifact(self, name: str, kind: str) -> str:
        return os.path.join(self.artifacts, "%s%s.%s.png" % (self.prefix + "." if self.prefix else "", name, kind))


# --- pictures ---

class Picture:
    """An RGB picture: rows of width * 3 bytes."""

    def __init__(self, width: int, height: int, rows: List[bytes]):
        self.width, self.height, self.rows = width, height, rows

    def dot(self, x: int, y: int) -> Optional[bytes]:
        if x < self.width and y < self.height:
            return self.rows[y][3 * x:3 * x + 3]
        return None


def read_png(path) -> Picture:
    """An 8-bit RGB or RGBA PNG without interlace (what glimr-replay writes, and what an optimiser keeps)."""
    with open(path, "rb") as png:
        data = png.read()
    if not data.startswith(_SIGNATURE):
        raise ValueError("%s is not a PNG file" % path)
    at, header, packed = len(_SIGNATURE), None, []
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("%s has no IHDR" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: only 8-bit RGB or RGBA pictures without interlace are read (depth %d, colour type %d)"
                         % (path, depth, colour))
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(b"".join(packed))
    if len(raw) != height * (stride + 1):
        raise ValueError("%s: the picture data is %d bytes, not %d" % (path, len(raw), height * (stride + 1)))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        row = _unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous, channels, path)
        previous = row
        if channels == 4:
            rgb = bytearray(width * 3)
            for i in range(3):
                rgb[i::3] = row[i::4]
            rows.append(bytes(rgb))
        else:
            rows.append(bytes(row))
    return Picture(width, height, rows)


def _unfilter(kind: int, row: bytearray, previous: bytearray, bpp: int, path) -> bytearray:
    if kind == 0:
        return row
    if kind == 2:
        return bytearray((a + b) & 0xFF for a, b in zip(row, previous))
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            up, corner = previous[i], previous[i - bpp] if i >= bpp else 0
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        else:
            raise ValueError("%s: unknown filter type %d" % (path, kind))
    return row


def write_png(path, picture: Picture) -> None:
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in picture.rows)
    data = (_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    _write_whole(path, data)


def compare(expected: Picture, actual: Picture) -> Tuple[int, Picture]:
    """The number of dots that differ (a dot only one picture has differs too), and the expected picture
    with those dots marked, as large as both."""
    width, height = max(expected.width, actual.width), max(expected.height, actual.height)
    blank = b"\x00\x00\x00" * width
    differing, rows = 0, []
    for y in range(height):
        mine = expected.rows[y] if y < expected.height else b""
        theirs = actual.rows[y] if y < actual.height else b""
        if mine == theirs and len(mine) == 3 * width:
            rows.append(mine)
            continue
        row = bytearray(mine + blank[len(mine):])
        for x in range(width):
            if expected.dot(x, y) != actual.dot(x, y):
                differing += 1
                row[3 * x:3 * x + 3] = MARK
        rows.append(bytes(row))
    return differing, Picture(width, height, rows)


# --- rows ---

def _same_row(a: str, b: str) -> bool:
    # Trailing blanks are the panel's empty cells; an editor that strips them changes nothing the picture
    # does not also hold.
    return a.rstrip(" \r") == b.rstrip(" \r")


def row_diff(expected: List[str], actual: List[str]) -> List[str]:
    """The rows that differ, as a text diff: '-' the snapshot's row, '+' the panel's, each between bars."""
    lines = []
    for n in range(max(len(expected), len(actual))):
        mine = expected[n] if n < len(expected) else None
        theirs = actual[n] if n < len(actual) else None
        if mine is not None and theirs is not None and _same_row(mine, theirs):
            continue
        lines.append("@@ row %d @@" % (n + 1))
        if mine is not None:
            lines.append("-|%s|" % mine)
        if theirs is not None:
            lines.append("+|%s|" % theirs)
    return ["--- snapshot", "+++ panel"] + lines if lines else []


def _read_rows(path) -> List[str]:
    with open(path, encoding="utf-8", newline="") as text:
        content = text.read()
    rows = content.split("\n")
    if rows and rows[-1] == "":
        rows.pop()
    return rows


# --- files ---

def _write_whole(path, data: bytes) -> None:
    # Beside the file, then moved into place: a reader (another worker of the same suite) sees the old file
    # or the new one, never half of one.
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".glimr-", suffix=".tmp")
    try:
        with os.fdopen(descriptor, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _keep(source, path) -> str:
    with open(source, "rb") as picture:
        _write_whole(path, picture.read())
    return path


def assert_screen(display, name: str) -> None:
    __tracebackhide__ = True  # pytest shows the failure at the test's line, not in here
    snapshots = display.snapshots
    if snapshots is None:
        raise ValueError("assert_screen needs display.snapshots = glimr.Snapshots(folder) (the glimr_display "
                         "fixture sets it beside the test)")
    if not isinstance(name, str) or not _NAME.match(name):
        raise ValueError("a snapshot name is letters, digits, '_', '.' and '-', not %r" % (name,))
    text_path = os.path.join(snapshots.folder, name + ".txt")
    png_path = os.path.join(snapshots.folder, name + ".png")
    rows = display.rows()
    scratch = tempfile.mkdtemp(prefix="glimr-snapshot-")
    try:
        actual_path = display.panel_png(os.path.join(scratch, "panel.png"))
        actual = read_png(actual_path)
        have = os.path.exists(text_path) and os.path.exists(png_path)
        expected_rows = _read_rows(text_path) if have else None
        expected = read_png(png_path) if have else None
        differing, marked = compare(expected, actual) if have else (0, None)
        changed = row_diff(expected_rows, rows) if have else []
        if snapshots.update:
            if not have or differing or changed:
                _write_whole(text_path, "".join(row + "\n" for row in rows).encode("utf-8"))
                _keep(actual_path, png_path)
            return
        if not have:
            kept = _keep(actual_path, snapshots.artifact(name, "actual"))
            raise AssertionError("no snapshot %r (%s and .png); make it with:\n    %s\nthe panel now: %s" %
                                 (name, os.path.relpath(text_path), _remake(snapshots), kept))
        if not differing and not changed:
            return
        kept = _keep(actual_path, snapshots.artifact(name, "actual"))
        diff_path = snapshots.artifact(name, "diff")
        write_png(diff_path, marked)
        lines = ["screen %r differs from its snapshot %s: %s, %d of %d picture dots" %
                 (name, os.path.relpath(text_path), _count(changed), differing, marked.width * marked.height)]
        if (expected.width, expected.height) != (actual.width, actual.height):
            lines.append("the snapshot's picture is %d x %d, the panel's %d x %d" %
                         (expected.width, expected.height, actual.width, actual.height))
        lines += changed
        lines += ["the panel now: " + kept, "the dots that differ: " + diff_path,
                  "refresh it with: " + _remake(snapshots)]
        raise AssertionError("\n".join(lines))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _remake(snapshots: Snapshots) -> str:
    # The plugin names its command for the test; a caller outside pytest has only the Snapshots argument.
    return snapshots.remake or "glimr.Snapshots(%r, update=True)" % os.path.relpath(snapshots.folder)


def _count(changed: List[str]) -> str:
    rows = sum(1 for line in changed if line.startswith("@@"))
    return "%d row%s differ%s" % (rows, "" if rows == 1 else "s", "s" if rows == 1 else "") if rows else \
        "the rows are the same"
