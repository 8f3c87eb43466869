"""Streams a host could send, made from a seed: one geometry, well-formed commands of every letter (user
glyphs, the preset sets with bars and digits, status commands, wrap and scroll, both cursor styles), text of
every code but FEh, and now and then an unassigned command or a position outside the panel.

Pictures are also taken at a few offsets anywhere in the stream (inside a command too) by the front-ends that are
fed by hand or that tell how many bytes they have handled.

Every stream starts with FE 48 (home, which hides the cursor): a front-end that stays up between streams
then has the blink state of a fresh start, whatever the last stream's ticks left. Pictures are taken after
the parts that end with FE 37 (the reply tells a live front-end that the part has been taken), and at the
end after chosen numbers of cursor-clock ticks.
"""
import random

SIZES = ["16x2", "16x4", "20x2", "20x4", "40x2", "40x4"]
CMD = 0xFE
REPLY = bytes([CMD, 0x37])
UNASSIGNED = b"AEIOUYZaz!?"  # letters the module does not know


class Stream:
    def __init__(self, seed, size, data, cuts, mids, ticks, both_cursors):
        self.seed = seed
        self.size = size
        self.data = data          # the whole stream (ends with FE 37)
        self.cuts = cuts          # offsets after which a picture is taken (each right after an FE 37)
        self.mids = mids          # more such offsets anywhere, inside commands too, for the hand-fed front-ends
        self.ticks = ticks        # cursor-clock ticks after the end at which pictures are taken, increasing
        self.both_cursors = both_cursors  # were both cursor styles ever on together

    @property
    def name(self):
        return "seed-%d" % self.seed

    def columns_rows(self):
        c, r = self.size.split("x")
        return int(c), int(r)


def make(seed):
    rnd = random.Random(seed)
    size = SIZES[rnd.randrange(len(SIZES))]
    cols, rows = map(int, size.split("x"))
    # Half of the streams never have both cursor styles on at once: only those show the same picture on a
    # front-end whose clock ticks while the bytes arrive (the module's blink steps paint over the underline).
    keep_apart = rnd.random() < 0.5
    block, underline = True, False  # as every run starts
    both = False
    out = bytearray([CMD, 0x48])
    cuts = []

    def cmd(letter, *args):
        out.extend(bytes([CMD, ord(letter)] + [a & 0xFF for a in args]))

    def position(limit):
        # mostly inside, sometimes 0 or past the edge (the module's own replacements)
        r = rnd.random()
        if r < 0.08:
            return 0
        if r < 0.15:
            return limit + rnd.randrange(1, 200)
        return rnd.randrange(1, limit + 1)

    def text(n):
        for _ in range(n):
            r = rnd.random()
            if r < 0.7:
                out.append(rnd.randrange(0x20, 0x7F))
            elif r < 0.8:
                out.append(rnd.randrange(0, 8))  # user glyphs
            else:
                b = rnd.randrange(0, 0xFD)
                out.append(b if b < 0xFE else 0xFD)
                if rnd.random() < 0.1:
                    out.append(0xFF)

    ops = ["text", "G", "H", "L", "M", "X", "C", "D", "Q", "R", "cursor", "B", "F", "P", "V", "W", "N",
           "set", "#", "=", "|", "reply", "unassigned", "long"]
    weights = [12, 6, 1, 2, 2, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 3, 2, 3, 3, 3, 1, 1, 2]
    for _ in range(rnd.randrange(6, 40)):
        op = rnd.choices(ops, weights)[0]
        if op == "text":
            text(rnd.randrange(1, 2 * cols))
        elif op == "long":  # wraps and scrolls when C and Q are on
            if rnd.random() < 0.6:
                cmd("C")
            if rnd.random() < 0.6:
                cmd("Q")
            text(rnd.randrange(cols, cols * (rows + 2)))
        elif op == "G":
            cmd("G", position(cols), position(rows))
        elif op in "HLMXCDQRFVW":
            cmd(op)
        elif op == "cursor":
            letter = rnd.choice("JKST")
            if keep_apart and ((letter == "J" and block) or (letter == "S" and underline)):
                letter = "T" if letter == "J" else "K"
            cmd(letter)
            block = {"S": True, "T": False}.get(letter, block)
            underline = {"J": True, "K": False}.get(letter, underline)
            both = both or (block and underline)
        elif op == "B":
            cmd("B", rnd.randrange(256))
        elif op == "P":
            cmd("P", rnd.randrange(256))
        elif op == "N":
            slot = rnd.randrange(10)  # 8 and 9 are ignored
            cmd("N", slot, *[rnd.randrange(256) for _ in range(8)])
            if rnd.random() < 0.5:
                out.append(slot & 7)
        elif op == "set":
            cmd(rnd.choice("hnsv"))
        elif op == "#":
            cmd("#", position(cols), rnd.randrange(12))
        elif op == "=":
            cmd("=", position(cols), rnd.randrange(40))
        elif op == "|":
            cmd("|", position(cols), position(rows), rnd.randrange(3), rnd.randrange(110))
        elif op == "reply":
            out.extend(REPLY)
        elif op == "unassigned":
            out.extend(bytes([CMD, rnd.choice(UNASSIGNED)]))
        if rnd.random() < 0.12:
            out.extend(REPLY)
            cuts.append(len(out))
    out.extend(REPLY)
    cuts.append(len(out))
    cuts = sorted(set(cuts))[-4:]  # a few pictures on the way and the end
    mids = sorted(set(rnd.randrange(1, len(out)) for _ in range(rnd.randrange(1, 4))) - set(cuts))
    ticks = sorted(rnd.sample(range(1, 7), rnd.randrange(1, 4)))
    return Stream(seed, size, bytes(out), cuts, mids, ticks, both)


def make_all(first_seed, n):
    return [make(first_seed + i) for i in range(n)]
