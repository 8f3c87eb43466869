"""Pictures as (width, height, RGB bytes): read from PNG (8-bit RGB or RGBA, any row filter) or PPM, written as
PNG, and the difference of two as a picture of its own (differing pixels red on a dimmed copy)."""
import struct
import zlib


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def crop(self, width, height):
        if (width, height) == (self.width, self.height):
            return self
        rows = [self.rgb[y * 3 * self.width:y * 3 * self.width + 3 * width] for y in range(height)]
        return Picture(width, height, b"".join(rows))

    def __eq__(self, other):
        return (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)


def _unfilter(raw, width, height, channels):
    stride = width * channels
    out = bytearray(stride * height)
    prev = bytearray(stride)
    at = 0
    for y in range(height):
        f = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if f == 1:
            for x in range(channels, stride):
                line[x] = (line[x] + line[x - channels]) & 0xFF
        elif f == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif f == 3:
            for x in range(stride):
                left = line[x - channels] if x >= channels else 0
                line[x] = (line[x] + ((left + prev[x]) >> 1)) & 0xFF
        elif f == 4:
            for x in range(stride):
                a = line[x - channels] if x >= channels else 0
                b = prev[x]
                c = prev[x - channels] if x >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return bytes(out)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"P6"):
        fields = data.split(None, 4)
        width, height = int(fields[1]), int(fields[2])
        return Picture(width, height, fields[4][:width * height * 3])
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError("%s: neither PNG nor PPM" % path)
    at, idat = 8, []
    width = height = channels = 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}.get(colour)
            if depth != 8 or not channels:
                raise ValueError("%s: not 8-bit RGB" % path)
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    if all(raw[y * (stride + 1)] == 0 for y in range(height)):
        pixels = b"".join(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)] for y in range(height))
    else:
        pixels = _unfilter(raw, width, height, channels)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return Picture(width, height, pixels)


def write(path, picture):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    stride = picture.width * 3
    raw = b"".join(b"\0" + picture.rgb[y * stride:(y + 1) * stride] for y in range(picture.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def differing(a, b):
    """The number of differing pixels and the first one as (x, y), for pictures of one size."""
    if (a.width, a.height) != (b.width, b.height):
        return max(a.width * a.height, b.width * b.height), None
    count, first = 0, None
    if a.rgb == b.rgb:
        return 0, None
    for i in range(0, len(a.rgb), 3):
        if a.rgb[i:i + 3] != b.rgb[i:i + 3]:
            count += 1
            if first is None:
                first = ((i // 3) % a.width, (i // 3) // a.width)
    return count, first


def diff(a, b):
    """Expected b dimmed, with the pixels where a differs in red (sizes cut to the common part)."""
    w, h = min(a.width, b.width), min(a.height, b.height)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            pa = a.rgb[3 * (y * a.width + x):3 * (y * a.width + x) + 3]
            pb = b.rgb[3 * (y * b.width + x):3 * (y * b.width + x) + 3]
            out += b"\xff\x00\x00" if pa != pb else bytes(v // 3 for v in pb)
    return Picture(w, h, out)
