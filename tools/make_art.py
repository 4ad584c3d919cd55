#!/usr/bin/env python3
"""Draws the game's art and writes it into data/.

    python3 tools/make_art.py            write every art file into data/
    python3 tools/make_art.py --check    redraw into a temporary folder and exit 1,
                                         naming each file that differs from data/
    python3 tools/make_art.py --out DIR  write into DIR instead of data/

Everything is drawn from code: a palette of hand-picked 6-bit ramps, textures from
a fixed integer hash (no random module, so every run and every Python gives the same
pixels) and small objects as pixel patterns written as strings. The light falls from
the top left: highlights on upper-left edges, shadows to the lower right.

Only the standard library is used; PNGs are written with zlib and struct, without
time stamps, so the output is byte-for-byte repeatable.
"""

import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

TILE = 16
TILE_COUNT = 240
SHEET_COLUMNS = 16

# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------

# Indices whose meaning the program fixes.
BLACK = 0
MONSTER = 4
SEA_A, SEA_BASE, SEA_B = 128, 129, 130
HIGHLIGHT = 146
LETTER = (159, 168, 169, 170)
WHITE = 255
TRANSPARENT = 255


def _ramps():
    """Named colour ramps, dark to light, as (first index, [6-bit colours])."""
    return {
        'outline': (1, [(3, 2, 2), (2, 2, 5), (7, 5, 4)]),
        'grey': (5, [(6, 6, 7), (10, 10, 11), (14, 14, 15), (18, 18, 19), (22, 22, 23),
                     (27, 27, 28), (32, 32, 33), (38, 38, 39), (44, 44, 45), (51, 51, 52),
                     (57, 57, 58)]),
        'grass': (16, [(3, 10, 4), (5, 16, 6), (8, 22, 7), (11, 28, 8), (14, 33, 9),
                       (19, 39, 11), (26, 45, 14), (36, 51, 20)]),
        'leaf': (24, [(2, 8, 6), (3, 13, 8), (5, 19, 10), (8, 25, 12), (12, 31, 14),
                      (17, 37, 17), (24, 43, 21), (34, 50, 27)]),
        'sand': (32, [(27, 18, 8), (35, 25, 12), (42, 32, 17), (48, 39, 22), (53, 45, 27),
                      (57, 50, 33), (60, 55, 41), (62, 60, 50)]),
        'earth': (40, [(13, 8, 5), (19, 12, 7), (26, 17, 10), (32, 22, 13), (38, 27, 16),
                       (43, 32, 20), (48, 38, 25), (53, 44, 31)]),
        'wood': (48, [(10, 5, 2), (16, 8, 3), (23, 12, 5), (30, 17, 7), (37, 22, 10),
                      (43, 28, 13), (49, 35, 18), (55, 43, 25)]),
        'red': (56, [(12, 2, 3), (20, 4, 4), (29, 6, 6), (38, 9, 8), (46, 13, 10),
                     (53, 20, 14), (59, 30, 21), (62, 42, 32)]),
        'skin': (64, [(14, 7, 4), (22, 12, 7), (31, 18, 11), (40, 25, 16), (48, 32, 21),
                      (54, 39, 27), (59, 46, 35), (62, 53, 44)]),
        'hair': (72, [(6, 4, 3), (14, 8, 4), (24, 15, 7), (36, 24, 10), (48, 38, 14),
                      (58, 52, 26), (36, 36, 38), (52, 52, 54)]),
        'gold': (80, [(18, 10, 0), (28, 17, 2), (38, 25, 4), (47, 34, 7), (54, 43, 12),
                      (59, 51, 20), (62, 57, 32), (63, 62, 46)]),
        'purple': (88, [(8, 3, 12), (14, 6, 20), (21, 9, 28), (28, 13, 36), (35, 18, 43),
                        (42, 25, 50), (49, 34, 56), (56, 45, 61)]),
        'blue': (96, [(3, 4, 14), (5, 8, 22), (8, 12, 31), (11, 18, 40), (16, 25, 48),
                      (23, 33, 55), (32, 42, 60), (44, 52, 63)]),
        'dstone': (104, [(5, 5, 8), (9, 9, 13), (13, 13, 18), (18, 18, 24), (23, 24, 30),
                         (29, 30, 36), (36, 37, 43), (44, 45, 51)]),
        'stone': (112, [(8, 7, 6), (13, 12, 10), (18, 17, 14), (24, 22, 19), (30, 28, 24),
                        (36, 34, 30), (43, 41, 36), (51, 49, 44)]),
        'snow': (120, [(26, 30, 38), (32, 37, 45), (38, 43, 51), (44, 49, 56), (50, 54, 60),
                       (55, 58, 62), (59, 61, 63), (62, 63, 63)]),
        'teal': (131, [(2, 10, 12), (4, 16, 18), (6, 23, 25), (10, 31, 32), (16, 39, 40),
                       (25, 47, 47), (37, 54, 54), (50, 60, 60)]),
        'olive': (139, [(9, 9, 3), (14, 14, 5), (19, 19, 7), (25, 25, 10), (31, 31, 13),
                        (37, 37, 17), (44, 44, 23)]),
        'fire': (147, [(20, 4, 0), (32, 8, 0), (44, 14, 0), (54, 22, 0), (60, 32, 2),
                       (63, 42, 8), (63, 52, 20), (63, 60, 40)]),
        'pink': (155, [(40, 10, 22), (54, 18, 32), (62, 32, 44), (63, 48, 56)]),
        'brick': (160, [(16, 6, 3), (24, 9, 4), (33, 13, 6), (41, 18, 8), (48, 24, 11),
                        (54, 31, 15), (59, 39, 21), (62, 48, 30)]),
        'pine': (171, [(2, 7, 7), (3, 11, 10), (5, 16, 13), (7, 21, 16), (10, 27, 19),
                       (14, 33, 22), (19, 39, 26), (26, 46, 31)]),
        'mud': (179, [(8, 7, 3), (12, 10, 5), (16, 14, 7), (21, 18, 9), (26, 22, 12),
                      (31, 27, 15), (36, 32, 19), (42, 38, 24)]),
        'orange': (187, [(24, 10, 2), (34, 16, 4), (44, 24, 8), (52, 32, 12), (58, 40, 18),
                         (62, 50, 28)]),
        'straw': (193, [(22, 16, 4), (31, 23, 6), (40, 31, 9), (48, 39, 13), (54, 46, 18),
                        (59, 53, 25), (62, 59, 35), (63, 62, 47)]),
        'ice': (201, [(14, 22, 30), (20, 30, 38), (27, 38, 46), (35, 46, 53), (43, 53, 58),
                      (51, 58, 61)]),
        'bone': (207, [(24, 22, 16), (33, 31, 24), (42, 40, 32), (50, 48, 40), (56, 55, 48),
                       (61, 60, 55)]),
        'green_cloth': (213, [(4, 12, 4), (7, 19, 6), (10, 27, 9), (15, 35, 13), (22, 43, 18),
                              (31, 50, 25)]),
        'violet_night': (219, [(6, 4, 10), (10, 7, 16), (15, 11, 22)]),
    }


RAMPS = _ramps()


def ramp(name):
    """The palette indices of a ramp, dark to light."""
    first, colours = RAMPS[name]
    return list(range(first, first + len(colours)))


# Shorthand: R['grass'][4] is the fifth grass shade.
R = {name: ramp(name) for name in RAMPS}


def build_palette():
    """256 colours as 6-bit (r, g, b) triples."""
    pal = [None] * 256
    fixed = {
        BLACK: (0, 0, 0),
        MONSTER: (42, 5, 26),
        SEA_A: (0, 28, 63), SEA_BASE: (0, 14, 57), SEA_B: (0, 14, 57),
        HIGHLIGHT: (4, 10, 30),
        159: (63, 63, 57), 168: (63, 57, 40), 169: (61, 50, 27), 170: (57, 42, 16),
        WHITE: (63, 63, 63),
    }
    for index, colour in fixed.items():
        pal[index] = colour
    for name, (first, colours) in RAMPS.items():
        for offset, colour in enumerate(colours):
            index = first + offset
            if pal[index] is not None:
                raise ValueError(f'ramp {name} overlaps index {index}')
            pal[index] = colour
    # The free tail: a dim warm grey ramp, so nothing is left undefined.
    free = [i for i in range(256) if pal[i] is None]
    for n, index in enumerate(free):
        v = 8 + (n * 48) // max(1, len(free) - 1)
        pal[index] = (v, v - v // 8, v - v // 5)
    for index, colour in enumerate(pal):
        if not all(0 <= c <= 63 for c in colour):
            raise ValueError(f'colour {index} out of 6-bit range')
    return pal


def expand(c):
    return (c << 2) | (c >> 4)


def palette_rgb8(pal):
    return [tuple(expand(c) for c in colour) for colour in pal]


# ---------------------------------------------------------------------------
# PNG
# ---------------------------------------------------------------------------

PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'


def _chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(img, rgb8):
    """An 8-bit indexed PNG with all 256 palette entries and no other metadata."""
    raw = bytearray()
    for y in range(img.h):
        raw.append(0)
        raw += img.px[y * img.w:(y + 1) * img.w]
    ihdr = struct.pack('>IIBBBBB', img.w, img.h, 8, 3, 0, 0, 0)
    plte = bytes(c for colour in rgb8 for c in colour)
    return (PNG_SIGNATURE + _chunk(b'IHDR', ihdr) + _chunk(b'PLTE', plte) +
            _chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + _chunk(b'IEND', b''))


def decode_png(data):
    """(width, height, palette bytes, pixel rows) of a PNG this script writes, or None."""
    if not data.startswith(PNG_SIGNATURE):
        return None
    pos, header, plte, idat = len(PNG_SIGNATURE), None, b'', bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            plte = body
        elif kind == b'IDAT':
            idat += body
    if header is None or header[2:] != (8, 3, 0, 0, 0):
        return None
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error:
        return None
    width, height = header[0], header[1]
    rows, stride = [], width + 1
    if len(raw) != stride * height:
        return None
    for y in range(height):
        if raw[y * stride] != 0:
            return None  # only the unfiltered rows this script writes are compared
        rows.append(raw[y * stride + 1:(y + 1) * stride])
    return width, height, plte, rows


# ---------------------------------------------------------------------------
# Images and drawing helpers
# ---------------------------------------------------------------------------

class Img:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = bytearray([fill]) * (w * h)

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def get(self, x, y):
        return self.px[y * self.w + x]

    def set(self, x, y, c):
        if self.inside(x, y):
            self.px[y * self.w + x] = c

    def copy(self):
        other = Img(self.w, self.h)
        other.px[:] = self.px
        return other

    def blit(self, src, ox, oy, skip=None):
        for y in range(src.h):
            for x in range(src.w):
                c = src.get(x, y)
                if c != skip:
                    self.set(ox + x, oy + y, c)


def hash2(x, y, seed):
    """A fixed 32-bit integer hash of a point: the only source of 'randomness'."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return h ^ (h >> 16)


def rnd(x, y, seed):
    """A value in [0, 1) fixed for the point and seed."""
    return hash2(x, y, seed) / 4294967296.0


def pattern(img, rows, legend, ox=0, oy=0):
    """Draws a pattern of strings; '.' and ' ' are left as they are."""
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in '. ':
                continue
            img.set(ox + x, oy + y, legend[ch])


def pattern_mask(rows):
    return {(x, y) for y, row in enumerate(rows) for x, ch in enumerate(row) if ch not in '. '}


def shade_of(c, delta):
    """The colour delta steps lighter (+) or darker (-) along its own ramp."""
    for indices in R.values():
        if c in indices:
            i = max(0, min(len(indices) - 1, indices.index(c) + delta))
            return indices[i]
    return c


def cast_shadow(img, mask, dx=1, dy=1, depth=2):
    """Darkens the ground to the lower right of a shape: the light comes from the top left."""
    for (x, y) in sorted(mask):
        sx, sy = x + dx, y + dy
        if (sx, sy) not in mask and img.inside(sx, sy):
            img.set(sx, sy, shade_of(img.get(sx, sy), -depth))


def soft_shadow(img, cx, cy, rx, ry, depth=2):
    """An elliptic shadow on the ground under an object."""
    for y in range(img.h):
        for x in range(img.w):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                img.set(x, y, shade_of(img.get(x, y), -depth))


def speckle(img, seed, colours, weights):
    """Fills with colours chosen per pixel by the hash; weights sum to 1."""
    for y in range(img.h):
        for x in range(img.w):
            v, acc = rnd(x, y, seed), 0.0
            for c, w in zip(colours, weights):
                acc += w
                if v < acc:
                    img.set(x, y, c)
                    break
            else:
                img.set(x, y, colours[-1])


def outline_shape(img, mask, colour):
    """Draws colour on the pixels just outside a shape (4-neighbourhood)."""
    for (x, y) in sorted(mask):
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (nx, ny) not in mask:
                img.set(nx, ny, colour)


def disc_mask(cx, cy, r, w=16, h=16, squash=1.0):
    return {(x, y) for y in range(h) for x in range(w)
            if (x + 0.5 - cx) ** 2 + ((y + 0.5 - cy) / squash) ** 2 <= r * r}


def lit_blob(img, mask, shades, cx, cy, seed=0, grain=0.0):
    """Shades a rounded shape as a lit volume: light from the top left."""
    n = len(shades)
    xs = [x for x, _ in mask]
    ys = [y for _, y in mask]
    r = max(max(xs) - min(xs), max(ys) - min(ys)) / 2.0 + 0.5
    for (x, y) in mask:
        d = math.hypot(x + 0.5 - (cx - r * 0.45), y + 0.5 - (cy - r * 0.45)) / (r * 1.45)
        v = 1.0 - d + (rnd(x, y, seed) - 0.5) * grain
        i = max(0, min(n - 1, int(v * n)))
        img.set(x, y, shades[i])


# ---------------------------------------------------------------------------
# Ground textures (walkable tiles)
# ---------------------------------------------------------------------------

G, LF, SD, EA, WD = R['grass'], R['leaf'], R['sand'], R['earth'], R['wood']
RD, ST, DS, SN, GR = R['red'], R['stone'], R['dstone'], R['snow'], R['grey']


def new_tile(fill=0):
    return Img(TILE, TILE, fill)


def grass(seed=1, lush=0):
    """Short grass: speckled greens with a few lit blades (lighter tip, darker root)."""
    t = new_tile()
    speckle(t, seed, [G[3], G[4], G[5]], [0.22 + 0.05 * lush, 0.58, 0.20 - 0.05 * lush])
    for n in range(9):
        x = hash2(n, 1, seed) % 16
        y = hash2(n, 2, seed) % 15
        t.set(x, y, G[6])
        t.set(x, y + 1, G[2] if lush else G[3])
    for n in range(5):
        x = hash2(n, 3, seed) % 16
        y = hash2(n, 4, seed) % 16
        t.set(x, y, G[2])
    return t


def flowers(t, seed, count, colours):
    for n in range(count):
        x = 1 + hash2(n, 5, seed) % 13
        y = 1 + hash2(n, 6, seed) % 13
        petal, centre = colours[n % len(colours)]
        for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            t.set(x + dx, y + dy, petal)
        t.set(x, y, centre)
        t.set(x + 1, y + 1, G[2])
        t.set(x, y + 2, G[2])
    return t


def tufts(t, seed, count):
    for n in range(count):
        x = 2 + hash2(n, 7, seed) % 12
        y = 3 + hash2(n, 8, seed) % 10
        for px, py, c in ((x - 2, y - 2, G[6]), (x - 1, y - 1, G[6]), (x, y - 3, G[7]),
                          (x, y - 2, G[6]), (x, y - 1, G[5]), (x + 2, y - 2, G[5]),
                          (x + 1, y - 1, G[5]), (x - 1, y, G[2]), (x, y, G[1]),
                          (x + 1, y, G[2])):
            t.set(px, py, c)
    return t


def sand(seed=4, damp=0):
    t = new_tile()
    speckle(t, seed, [SD[3 - damp], SD[4 - damp], SD[5 - damp]], [0.18, 0.62, 0.20])
    for n in range(6):
        x, y = hash2(n, 9, seed) % 16, hash2(n, 10, seed) % 16
        t.set(x, y, SD[6 - damp])
        t.set((x + 1) % 16, y, SD[3 - damp])
    return t


def shells(t, seed):
    spots = ((3, 4), (11, 3), (7, 11), (12, 12))
    for n, (x, y) in enumerate(spots[:3 + seed % 2]):
        pattern(t, ['.ab', 'abc', 'bcd'] if n % 2 == 0 else ['ab.', 'bcb', '.d.'],
                {'a': R['pink'][3], 'b': R['pink'][2], 'c': R['bone'][5], 'd': SD[2]}, x, y)
    t.set(13, 7, R['bone'][4])
    t.set(14, 8, SD[2])
    return t


def dirt(seed=5, tone=0):
    t = new_tile()
    speckle(t, seed, [EA[3 + tone], EA[4 + tone], EA[5 + tone]], [0.25, 0.55, 0.20])
    for n in range(5):
        x, y = hash2(n, 11, seed) % 15, hash2(n, 12, seed) % 15
        t.set(x, y, EA[6 + tone])
        t.set(x + 1, y + 1, EA[2 + tone])
    for n in range(3):
        x, y = 1 + hash2(n, 13, seed) % 13, 1 + hash2(n, 14, seed) % 13
        pattern(t, ['ab', 'bc'], {'a': ST[6], 'b': ST[4], 'c': EA[2 + tone]}, x, y)
    return t


def cobblestone(seed=7):
    """Rounded setts in staggered rows; mortar is split across tile edges so it tiles."""
    t = new_tile(ST[1])
    rows = [(0, 5, 0), (5, 5, 4), (10, 6, 0)]
    for r, (y0, h, shift) in enumerate(rows):
        for k in range(-1, 3):
            x0 = k * 8 + shift
            w = 7
            for y in range(y0, y0 + h - 1):
                for x in range(x0, x0 + w):
                    edge_x = x in (x0, x0 + w - 1)
                    edge_y = y in (y0, y0 + h - 2)
                    if edge_x and edge_y:
                        continue  # round the corners
                    top = (y == y0) or (x == x0)
                    bottom = (y == y0 + h - 2) or (x == x0 + w - 1)
                    base = ST[4 + (hash2(k, r, seed) % 2)]
                    c = ST[6] if top else (ST[2] if bottom else base)
                    if not top and not bottom and rnd(x, y, seed) < 0.12:
                        c = ST[3]
                    t.set(x % 16, y, c)
    return t


def planks(seed=8, vertical=False, tones=(3, 4, 5)):
    """A floor of boards, four pixels wide, with staggered butt joints and nails."""
    t = new_tile()
    for y in range(16):
        for x in range(16):
            u, v = (y, x) if vertical else (x, y)
            board = v // 4
            joint = (board * 7 + 3) % 16
            lo, mid, hi = (WD[i] for i in tones)
            c = mid
            if v % 4 == 0:
                c = hi
            elif v % 4 == 3:
                c = WD[tones[0] - 1]
            elif rnd(u // 3, board, seed + board) < 0.3:
                c = lo
            if u == joint:
                c = WD[1]
            elif u == (joint + 1) % 16 and v % 4 not in (0, 3):
                c = hi
            if u in ((joint + 2) % 16, (joint - 2) % 16) and v % 4 == 1:
                c = WD[1]  # nail heads beside the joint
            t.set(x, y, c)
    return t


def carpet(main, seed=9):
    """A woven rug: small diamonds in a lighter thread, the same pattern on every tile."""
    t = new_tile()
    dark, base, light, gold = main[1], main[3], main[5], R['gold'][5]
    for y in range(16):
        for x in range(16):
            dx, dy = abs((x % 8) - 3.5), abs((y % 8) - 3.5)
            d = dx + dy
            c = base
            if d < 1.5:
                c = gold
            elif 2.5 < d < 3.6:
                c = light
            elif d > 5.5:
                c = dark
            if (x + y) % 2 == 0 and c == base and rnd(x, y, seed) < 0.25:
                c = main[2]
            t.set(x, y, c)
    return t


def flagstones(seed=10, palette=None):
    """Dungeon floor: four bevelled slabs, lit from the top left."""
    p = palette or DS
    t = new_tile()
    for y in range(16):
        for x in range(16):
            sx, sy = x % 8, y % 8
            slab = (x // 8) + 2 * (y // 8)
            base = p[3] if (hash2(slab, 0, seed) % 3) else p[2]
            c = base
            if sx == 7 or sy == 7:
                c = p[0]
            elif sx == 0 or sy == 0:
                c = p[4]
            elif sx == 6 or sy == 6:
                c = p[1]
            elif rnd(x, y, seed) < 0.15:
                c = p[2] if base == p[3] else p[3]
            t.set(x, y, c)
    return t


def cracks(t, seed, colour, lines):
    for (x0, y0, steps) in lines:
        x, y = x0, y0
        for s in range(steps):
            t.set(x, y, colour)
            t.set(x + 1, y, shade_of(t.get(min(x + 1, 15), y), 1) if x < 15 else colour)
            x += (1 if hash2(s, x, seed) % 3 else -1)
            y += 1 if hash2(s, y, seed + 1) % 4 else 0
    return t


def moss(t, seed, count=4):
    for n in range(count):
        cx, cy = hash2(n, 15, seed) % 16, hash2(n, 16, seed) % 16
        for y in range(cy - 2, cy + 3):
            for x in range(cx - 2, cx + 3):
                if math.hypot(x - cx, y - cy) < 2.2 - rnd(x, y, seed) and t.inside(x, y):
                    t.set(x, y, LF[4] if rnd(x, y, seed + 3) < 0.6 else LF[3])
        t.set(cx - 1, cy - 1, LF[5])
    return t


def snow(seed=30):
    t = new_tile()
    speckle(t, seed, [SN[4], SN[5], SN[6]], [0.2, 0.55, 0.25])
    for n in range(5):
        x, y = hash2(n, 17, seed) % 15, hash2(n, 18, seed) % 15
        t.set(x, y, SN[7])
        t.set(x + 1, y + 1, SN[3])
    return t


def tracks(t):
    for (x, y) in ((4, 1), (9, 4), (4, 7), (9, 10), (4, 13)):
        pattern(t, ['ab', 'bb', 'bc'], {'a': SN[0], 'b': SN[1], 'c': SN[3]}, x, y)
    return t


def swamp(seed=32):
    t = new_tile()
    M = R['mud']
    speckle(t, seed, [M[3], M[4], M[5]], [0.3, 0.5, 0.2])
    for (cx, cy, rx, ry) in ((5, 5, 3.2, 2.0), (11, 11, 3.6, 2.2)):
        for y in range(16):
            for x in range(16):
                d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
                if d < 1.0:
                    t.set(x, y, R['olive'][1] if d > 0.55 else R['olive'][2])
        t.set(int(cx) - 1, int(cy) - 1, R['olive'][5])
        t.set(int(cx), int(cy) - 1, R['olive'][4])
    for n in range(4):
        x, y = hash2(n, 19, seed) % 16, hash2(n, 20, seed) % 15
        t.set(x, y, G[4])
        t.set(x, y + 1, G[2])
    return t


def forest_floor(seed=29):
    t = new_tile()
    speckle(t, seed, [LF[1], LF[2], LF[3]], [0.3, 0.5, 0.2])
    for n in range(7):
        x, y = hash2(n, 21, seed) % 15, hash2(n, 22, seed) % 15
        leaf = (EA[3], EA[4], R['olive'][3])[n % 3]
        t.set(x, y, leaf)
        t.set(x + 1, y, shade_of(leaf, 1))
        t.set(x + 1, y + 1, LF[0])
    return t


def worn_path(seed=28):
    """Grass worn down to earth along the middle, ragged at both sides."""
    t = grass(seed)
    for y in range(16):
        w = 4 + (hash2(y // 2, 0, seed) % 3)
        centre = 8 + (1 if (y // 4) % 2 else 0)
        for x in range(16):
            d = abs(x + 0.5 - centre)
            if d < w - 1:
                t.set(x, y, EA[5] if rnd(x, y, seed) < 0.7 else EA[4])
            elif d < w:
                t.set(x, y, G[2] if x < centre else G[6])
    return t


# ---------------------------------------------------------------------------
# Water and shores: the sea is painted only with 128 (crest), 129 (body) and
# 130 (crest), which the program alternates; crests in two interleaved sets
# make the surface shimmer.
# ---------------------------------------------------------------------------

# (x, y, set) of small wave caps; positions wrap so tiles join without seams.
WAVES = ((2, 1, 0), (11, 2, 1), (6, 5, 1), (14, 7, 0), (1, 9, 1), (9, 10, 0),
         (4, 13, 0), (12, 13, 1))


def water():
    t = new_tile(SEA_BASE)
    for (x, y, which) in WAVES:
        c = SEA_A if which == 0 else SEA_B
        for dx in range(3):
            t.set((x + dx) % 16, y, c)
        t.set((x - 1) % 16, (y + 1) % 16, c)
        t.set((x + 3) % 16, (y + 1) % 16, c)
    return t


SHORE_DEPTH = 6
# How far the sand line strays from its depth along an edge; zero at both ends so
# neighbouring shore tiles meet at the same depth.
WOBBLE = {
    'top': (0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 2, 2, 1, 0, 0, 0),
    'bottom': (0, 0, -1, 0, 1, 1, 2, 1, 0, 0, -1, -1, 0, 1, 0, 0),
    'left': (0, 0, 1, 2, 1, 1, 0, -1, -1, 0, 0, 1, 1, 0, 0, 0),
    'right': (0, 0, 0, -1, -1, 0, 1, 2, 2, 1, 0, 0, 1, 0, 0, 0),
}


def _edge_land(side, x, y):
    d = SHORE_DEPTH
    if side == 'top':
        return y < d + WOBBLE['top'][x]
    if side == 'bottom':
        return 15 - y < d + WOBBLE['bottom'][x]
    if side == 'left':
        return x < d + WOBBLE['left'][y]
    return 15 - x < d + WOBBLE['right'][y]


def _corner_land(corner, x, y, seed):
    cx = 0.0 if 'left' in corner else 16.0
    cy = 0.0 if 'top' in corner else 16.0
    r = SHORE_DEPTH + 0.1 + (0.9 if hash2(x, y, seed) % 5 == 0 else 0.0)
    return math.hypot(x + 0.5 - cx, y + 0.5 - cy) < r


def shore_land(edges, corner, x, y, seed):
    if corner:
        return _corner_land(corner, x, y, seed)
    if any(_edge_land(side, x, y) for side in edges):
        return True
    if len(edges) == 2:
        # Round the inside of an L so the bay has no sharp corner.
        f = 4.5
        vertical = 'top' if 'top' in edges else 'bottom'
        horizontal = 'left' if 'left' in edges else 'right'
        ix = SHORE_DEPTH + f if horizontal == 'left' else 16 - SHORE_DEPTH - f
        iy = SHORE_DEPTH + f if vertical == 'top' else 16 - SHORE_DEPTH - f
        inside_x = x + 0.5 < ix if horizontal == 'left' else x + 0.5 > ix
        inside_y = y + 0.5 < iy if vertical == 'top' else y + 0.5 > iy
        if inside_x and inside_y and math.hypot(x + 0.5 - ix, y + 0.5 - iy) > f:
            return True
    return False


def shore(edges=(), corner=None, seed=180):
    """Sand meeting the sea: damp sand at the waterline and surf that moves with the sea."""
    land = [[shore_land(edges, corner, x, y, seed) for x in range(16)] for y in range(16)]
    sea = water()
    beach = sand(seed)

    def near_land(x, y, r):
        return any(0 <= x + dx < 16 and 0 <= y + dy < 16 and land[y + dy][x + dx]
                   for dx in range(-r, r + 1) for dy in range(-r, r + 1)
                   if abs(dx) + abs(dy) <= r)

    def near_sea(x, y, r):
        return any(0 <= x + dx < 16 and 0 <= y + dy < 16 and not land[y + dy][x + dx]
                   for dx in range(-r, r + 1) for dy in range(-r, r + 1)
                   if abs(dx) + abs(dy) <= r)

    t = new_tile()
    for y in range(16):
        for x in range(16):
            if land[y][x]:
                c = beach.get(x, y)
                if near_sea(x, y, 1):
                    c = SD[1]
                elif near_sea(x, y, 2):
                    c = SD[2] if (x + y) % 2 else SD[3]
            elif near_land(x, y, 1):
                c = SEA_A if (x + y) % 4 < 2 else SEA_B
            elif near_land(x, y, 2):
                c = SEA_BASE
            else:
                c = sea.get(x, y)
            t.set(x, y, c)
    return t


def over_water(shape_rows, legend, ox=0, oy=0):
    t = water()
    pattern(t, shape_rows, legend, ox, oy)
    return t


# ---------------------------------------------------------------------------
# Outdoor objects (solid): drawn on their ground with an outline and a shadow
# ---------------------------------------------------------------------------

def canopy(t, clusters, shades, outline, seed, shadow=True):
    """Leafy mass of overlapping round clusters, each lit from the top left."""
    mask = set()
    for (cx, cy, r) in clusters:
        mask |= disc_mask(cx, cy, r)
    if shadow:
        cast_shadow(t, mask, 2, 2, 2)
    outline_shape(t, mask, outline)
    for (cx, cy, r) in clusters:
        lit_blob(t, disc_mask(cx, cy, r), shades, cx, cy, seed, grain=0.35)
    # A rim of darkness where a front cluster overlaps the one behind it.
    for i, (cx, cy, r) in enumerate(clusters[1:], 1):
        for (x, y) in disc_mask(cx, cy, r + 1) - disc_mask(cx, cy, r):
            if (x, y) in mask and y < cy and any(
                    (x, y) in disc_mask(px, py, pr) for (px, py, pr) in clusters[:i]):
                t.set(x, y, shades[0])
    return mask


def boulder(ground):
    t = ground.copy()
    mask = disc_mask(8, 8.5, 6.2, squash=0.85)
    cast_shadow(t, mask, 2, 1, 2)
    outline_shape(t, mask, R['outline'][0])
    lit_blob(t, mask, [GR[2], GR[3], GR[4], GR[5], GR[6], GR[7], GR[8]], 8, 8.5, 98, 0.2)
    for (x, y) in ((7, 9), (8, 10), (8, 11), (9, 12)):
        t.set(x, y, GR[2])
    for (x, y) in ((5, 5), (6, 4), (4, 6)):
        t.set(x, y, GR[9])
    return t


def bush(seed=99):
    t = grass(seed)
    canopy(t, [(5.5, 9, 3.6), (10.5, 9, 3.6), (8, 7, 3.8), (8, 11, 3.6)],
           [G[1], G[2], G[3], G[4], G[5], G[6]], G[0], seed)
    for (x, y) in ((5, 9), (10, 6), (9, 11)):
        t.set(x, y, RD[5])
        t.set(x + 1, y + 1, RD[2])
    return t


def oak(seed=101):
    t = grass(seed)
    soft_shadow(t, 10, 13, 6, 3, 2)
    pattern(t, ['oTTto', 'oTtto', 'oTtto', '.ooo.'], {'o': WD[0], 'T': WD[4], 't': WD[2]},
            6, 12)
    canopy(t, [(8, 5, 5), (4.2, 7, 3.8), (11.8, 7, 3.8), (8, 8.3, 4)],
           [LF[1], LF[2], LF[3], LF[4], LF[5], LF[6], LF[7]], LF[0], seed, shadow=False)
    return t


def pine(ground, needles, snowy=False):
    t = ground.copy()
    soft_shadow(t, 10, 13.5, 5.5, 2.5, 2)
    pattern(t, ['oTo', 'oto'], {'o': WD[0], 'T': WD[3], 't': WD[2]}, 7, 14)
    # Three stacked tiers, each wider and lower than the one above it.
    tiers = ((8, 1, 3, 5), (8, 4, 5, 9), (8, 8, 7, 14))
    for (cx, top, half, bottom) in tiers:
        for y in range(top, bottom):
            w = half * (y - top + 1) / (bottom - top)
            for x in range(16):
                d = x + 0.5 - cx
                if abs(d) <= w + 0.5:
                    edge = abs(d) > w - 0.7 or y == bottom - 1
                    if edge:
                        c = needles[0]
                    elif d < -w * 0.2:
                        c = needles[4] if (x + y) % 3 else needles[5]
                    elif d < w * 0.4:
                        c = needles[3]
                    else:
                        c = needles[2]
                    if snowy and not edge and (y - top) < 2 + (x % 2):
                        c = SN[6] if d < 0 else SN[4]
                    t.set(x, y, c)
    if snowy:
        for (x, y) in ((4, 12), (11, 11), (6, 7), (10, 6)):
            t.set(x, y, SN[7])
    return t


def palm(seed=100):
    """Seen from above: a star of drooping fronds over a short ringed trunk."""
    t = sand(seed)
    soft_shadow(t, 10, 12, 6, 3.5, 2)
    for y in range(8, 16):
        x = 7 + (1 if y > 12 else 0)
        for dx, c in ((-1, WD[5]), (0, WD[3]), (1, WD[2])):
            t.set(x + dx, y, WD[1] if y % 2 == 0 and dx > -1 else c)
        t.set(x - 2, y, WD[0])
        t.set(x + 2, y, WD[0])
    cx, cy = 7.5, 6.0
    fronds = ((-2.85, 7.5), (-2.05, 7.0), (-1.05, 7.0), (-0.25, 7.5), (0.65, 6.5),
              (2.45, 6.5))
    best = {}  # pixel -> (distance to the rib, how far along, lit side)
    for (angle, length) in fronds:
        dx, dy = math.cos(angle), math.sin(angle)
        samples = []
        for k in range(int(length * 4) + 1):
            d = k / 4.0
            samples.append((cx + dx * d, cy + dy * d + 0.07 * d * d, d / length))
        for y in range(16):
            for x in range(16):
                px, py = x + 0.5, y + 0.5
                for (sx, sy, f) in samples:
                    e = math.hypot(px - sx, py - sy)
                    half = 1.7 * (1.0 - f) + 0.35
                    if e < half and (e < best.get((x, y), (9,))[0]):
                        lit = (px - sx) * dy - (py - sy) * dx < 0  # side toward the light
                        best[(x, y)] = (e, f, lit)
    mask = set(best)
    outline_shape(t, mask, LF[0])
    for (x, y), (e, f, lit) in best.items():
        if e < 0.55:
            c = LF[6] if f < 0.6 else LF[5]
        elif lit:
            c = LF[5] if (x + y) % 2 else LF[4]
        else:
            c = LF[3] if (x + y) % 2 else LF[2]
        t.set(x, y, c)
    pattern(t, ['.ab.', 'abbc', '.cc.'], {'a': WD[5], 'b': WD[3], 'c': WD[1]}, 6, 5)
    return t


def stump(seed=103):
    t = grass(seed)
    legend = {'o': WD[0], 'b': WD[2], 'B': WD[3], 'r': WD[5], 'R': WD[6], 'c': WD[4],
              'g': G[2]}
    pattern(t, [
        '................',
        '................',
        '................',
        '.....oooooo.....',
        '....oRRRRRRo....',
        '...oRrccccrRo...',
        '...oRcrrrrcro...',
        '...oRcrccrcro...',
        '...oRcrrrrcro...',
        '...obRccccrbo...',
        '...oBbRRRrbbo...',
        '..ooBBbbbbBbBo..',
        '.oBBoBBobBBoBBo.',
        '..oo.oo.oo.ooog.',
        '................',
        '................'], legend)
    return t


def dead_tree(seed=106):
    t = grass(seed, lush=1)
    for y in range(16):
        for x in range(16):
            if rnd(x, y, seed + 7) < 0.35:
                t.set(x, y, R['olive'][4])
    legend = {'o': WD[0], 'b': WD[2], 'B': WD[3], 'h': WD[5]}
    rows = [
        '..o.......o.....',
        '.obo..o..obo....',
        '..obo.bo.ob..o..',
        '...obobo.obo.bo.',
        '.o..obho.obobo..',
        'obo..ohbobhbo...',
        '.obo.ohBBBbo....',
        '..obbohBBo......',
        '....ooBBBo......',
        '.....ohBbo......',
        '.....ohBbo......',
        '.....ohBbo......',
        '....ohhBBbo.....',
        '...obo.obbobo...',
        '....o...o..o....',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, legend)
    return t


def cactus(seed=107):
    t = sand(seed)
    C = R['green_cloth']
    legend = {'o': C[0], 'd': C[1], 'm': C[2], 'l': C[3], 'h': C[4], 's': R['bone'][5],
              'p': R['pink'][2]}
    rows = [
        '......opo.......',
        '.....ohmdo......',
        '.....ohmdo......',
        '.o...olmdo......',
        'oho..olmdo..o...',
        'ohdo.ohmdo.ohdo.',
        'ohdo.olmdo.ohdo.',
        'olmdoohmdo.ohdo.',
        '.ohmmlmmdoolmdo.',
        '..oohmmdddmmdo..',
        '....ohmmdooooo..',
        '....olmmdo......',
        '....ohmmdo......',
        '....olmmdo......',
        '.....oooo.......',
        '................']
    soft_shadow(t, 10, 14, 5, 2, 2)
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, legend)
    for (x, y) in ((7, 3), (6, 7), (8, 11), (1, 5), (13, 7)):
        t.set(x, y, legend['s'])
    return t


def reeds():
    t = water()
    legend = {'o': LF[0], 'g': LF[3], 'G': LF[5], 'h': LF[6], 'b': WD[2], 'B': WD[4],
              'y': R['olive'][4]}
    pattern(t, [
        '..B......B......',
        '..b..B...b...B..',
        '..b..b...Gb..b..',
        '.oG..b..oG...b..',
        '.oG.oG..oG..oG..',
        '.oGooG.oGg..oG.B',
        'oGhoGg.oGgoohGob',
        'oGgoGgoGGgoGgGob',
        'ohgoGgohgooGgGoG',
        'oGgGhgoGgoGghgoG',
        '.oGGgg.oGgGgGgoG',
        '.oyGgoooyGGgyyo.',
        '..ooo...oooooo..',
        '................',
        '................',
        '................'], legend)
    return t


def cliff_face(seed=104):
    t = new_tile()
    for y in range(16):
        for x in range(16):
            band = (y + (hash2(x // 4, 0, seed) % 3)) // 4
            c = EA[3 + band % 2]
            v = rnd(x, y, seed)
            if v < 0.15:
                c = EA[2]
            elif v > 0.9:
                c = EA[5]
            t.set(x, y, c)
    # Vertical fissures with a lit lip on their left.
    for fx in (3, 9, 13):
        for y in range(16):
            x = fx + (1 if (y + fx) % 7 < 3 else 0)
            t.set(x, y, EA[0])
            t.set(x - 1, y, EA[6])
    for y in (5, 11):
        for x in range(16):
            if t.get(x, y) not in (EA[0], EA[6]):
                t.set(x, y, EA[1] if (x + y) % 5 else EA[2])
    return t


def cliff_top(seed=105):
    t = new_tile()
    speckle(t, seed, [ST[4], ST[5], ST[6]], [0.25, 0.5, 0.25])
    for n in range(6):
        x, y = hash2(n, 23, seed) % 15, hash2(n, 24, seed) % 15
        t.set(x, y, ST[2])
        t.set(x + 1, y, ST[7])
    for (x, y) in ((2, 3), (11, 10), (6, 12)):
        pattern(t, ['.g.', 'gGg'], {'g': G[3], 'G': G[5]}, x, y)
    cracks(t, seed, ST[1], [(9, 1, 6)])
    return t


# ---------------------------------------------------------------------------
# Houses seen from outside
# ---------------------------------------------------------------------------

PL = R['straw']  # warm plaster between the timbers


def house_wall():
    t = new_tile()
    for y in range(16):
        for x in range(16):
            c = SD[6] if rnd(x, y, 110) < 0.75 else SD[5]
            if y <= 1:
                c = WD[2] if y == 1 else WD[0]   # the beam under the eaves
            elif y == 2:
                c = SD[3]                         # the eaves' shadow on the plaster
            elif y >= 13:
                c = ST[5] if (y == 13 or (x + 4 * (y // 14)) % 8 == 0) else ST[4]
                if y == 15 or (x + 4 * (y // 14)) % 8 == 7:
                    c = ST[2]
            t.set(x, y, c)
    for y in range(0, 13):
        t.set(0, y, WD[1])
        t.set(1, y, WD[4])
        t.set(2, y, WD[3] if y > 1 else WD[0])
    return t


def house_window():
    t = house_wall()
    T = R['teal']
    pattern(t, [
        'oooooooo',
        'oFFFFFFo',
        'oFaabbFo',
        'oFabbbFo',
        'oFFFFFFo',
        'oFbbcbFo',
        'oFbcccFo',
        'oFFFFFFo',
        'ssssssss',
        '.dddddd.'], {'o': WD[0], 'F': WD[4], 'a': T[7], 'b': T[4], 'c': T[2],
                      's': WD[6], 'd': SD[3]}, 5, 3)
    return t


def wall_door(closed, base):
    """A wooden front door set in a wall; the open one shows the dark room beyond."""
    t = base.copy()
    legend = {'o': WD[0], 'F': WD[2], 'd': WD[3], 'D': WD[4], 'h': WD[5], 'i': GR[3],
              'I': GR[6], 'k': R['gold'][5], 'x': R['outline'][0], 'n': WD[1],
              'f': EA[4], 'g': EA[5]}
    if closed:
        rows = [
            '...oooooo...',
            '..ohhhhhdo..',
            '.ohDdDdDdDo.',
            '.ohDdDdDdDo.',
            '.oiIiiiiiio.',
            '.ohDdDdDdDo.',
            '.ohDdDdDdDo.',
            '.ohDdDdkkDo.',
            '.ohDdDdkxDo.',
            '.ohDdDdDdDo.',
            '.oiIiiiiiio.',
            '.ohDdDdDdDo.',
            '.ohDdDdDdDo.',
            '.onnnnnnnno.']
    else:
        rows = [
            '...oooooo...',
            '..oxxxxxxo..',
            '.ohDxxxxxxo.',
            '.ohdxxxxxxo.',
            '.oIixxxxxxo.',
            '.ohdxxxxxxo.',
            '.ohdxxxxxxo.',
            '.ohdxxxxxxo.',
            '.ohdxxxxxxo.',
            '.ohdxxxxxxo.',
            '.oIixxxxxxo.',
            '.ohdnnnnnno.',
            '.ohdfgfgffo.',
            '.onnggfgfgo.']
    pattern(t, rows, legend, 2, 2)
    return t


def roof(part, ridge=False):
    """Clay shingles in staggered courses; the ridge course carries a rounded cap."""
    B = R['brick']
    t = new_tile()
    for y in range(16):
        for x in range(16):
            course = y // 4
            sx = (x + (4 if course % 2 else 0)) % 8
            sy = y % 4
            c = B[4]
            if sy == 3:
                c = B[1]
            elif sy == 0:
                c = B[6] if sx < 6 else B[5]
            elif sx == 7:
                c = B[2]
            elif sx == 0:
                c = B[5]
            elif rnd(x, y, 112) < 0.12:
                c = B[3]
            t.set(x, y, c)
    if ridge:
        # Half-round ridge tiles in a darker clay, each lit on its left.
        for x in range(16):
            k = x % 4
            t.set(x, 0, R['outline'][0])
            t.set(x, 1, (RD[7], RD[6], RD[5], RD[3])[k])
            t.set(x, 2, (RD[6], RD[5], RD[4], RD[2])[k])
            t.set(x, 3, (RD[5], RD[4], RD[3], RD[2])[k])
            t.set(x, 4, RD[1])
            t.set(x, 5, B[1] if x % 2 else B[2])
    if part == 'left':
        for y in range(16):
            t.set(0, y, R['outline'][0])
            t.set(1, y, WD[5])
            t.set(2, y, WD[3])
    elif part == 'right':
        for y in range(16):
            t.set(13, y, WD[2])
            t.set(14, y, WD[1])
            t.set(15, y, R['outline'][0])
    return t


def chimney():
    t = roof('middle')
    legend = {'o': R['outline'][0], 'c': ST[6], 'C': ST[4], 'x': R['outline'][1],
              'r': RD[5], 'R': RD[4], 'd': RD[2], 'm': RD[1], 's': R['brick'][1]}
    pattern(t, [
        'oooooooo',
        'occccccC',
        'oCxxxxCo',
        'oooooooo',
        'orRmrRdo',
        'ommmmmmo',
        'oRmrRmdo',
        'ommmmmmo',
        'orRmrRdo',
        'oooooooo',
        '.sssssss'], legend, 4, 1)
    return t


def ashlar(palette, seed, block_w=8, block_h=5):
    """Dressed stone blocks in offset courses, each lit from the top left."""
    p = palette
    t = new_tile()
    for y in range(16):
        for x in range(16):
            course = y // block_h if y < 15 else 2
            sy = y - course * block_h if y < 15 else block_h - 1
            sx = (x + (block_w // 2 if course % 2 else 0)) % block_w
            block = (x + (block_w // 2 if course % 2 else 0)) // block_w + 3 * course
            base = p[4] if hash2(block, 0, seed) % 3 else p[3]
            c = base
            if sx == block_w - 1 or sy == block_h - 1 or y == 15:
                c = p[1]
            elif sx == 0 or sy == 0:
                c = p[6]
            elif sx == block_w - 2 or sy == block_h - 2:
                c = p[2]
            elif rnd(x, y, seed) < 0.15:
                c = p[5] if base == p[4] else p[4]
            t.set(x, y, c)
    return t


# ---------------------------------------------------------------------------
# Inside houses
# ---------------------------------------------------------------------------

def interior_wall():
    """Plaster above a wooden wainscot, under a dark ceiling line."""
    t = new_tile()
    for y in range(16):
        for x in range(16):
            if y == 0:
                c = WD[0]
            elif y == 1:
                c = WD[2]
            elif y < 9:
                c = PL[6] if rnd(x, y, 125) < 0.8 else PL[5]
                if y == 2:
                    c = PL[4]
            elif y == 9:
                c = WD[6]
            elif y == 15:
                c = WD[0]
            else:
                c = WD[4] if x % 8 not in (0, 7) else (WD[5] if x % 8 == 0 else WD[2])
                if y == 14:
                    c = WD[2]
            t.set(x, y, c)
    return t


def wall_shelf():
    t = interior_wall()
    G2 = R['green_cloth']
    pattern(t, [
        '..ab....cd......',
        '.aBBb..cDDd.efe.',
        '.aBBb..cDDd.fgf.',
        '.obbo..oddo.efe.',
        'hhhhhhhhhhhhhhhh',
        'oooooooooooooooo',
        '.o............o.'],
        {'a': R['brick'][6], 'B': R['brick'][4], 'b': R['brick'][2], 'o': WD[0],
         'c': R['blue'][6], 'D': R['blue'][4], 'd': R['blue'][2], 'e': G2[4], 'f': G2[2],
         'g': R['gold'][6], 'h': WD[6]}, 0, 2)
    return t


def wall_window():
    t = interior_wall()
    T = R['teal']
    pattern(t, [
        'oooooooooo',
        'oaaabbbbbo',
        'oabbbbbbbo',
        'obbbbbbbco',
        'oFFFFFFFFo',
        'obbbbbbcco',
        'obbbbbccco',
        'ssssssssss'], {'o': WD[0], 'F': WD[3], 'a': T[7], 'b': T[5], 'c': T[3],
                        's': WD[6]}, 3, 2)
    return t


def wall_bottom(left_end):
    """The top of the wall along a room's lower side: a thick beam seen from above."""
    t = new_tile()
    for y in range(16):
        for x in range(16):
            if y == 0:
                c = WD[6]
            elif y == 1:
                c = WD[5]
            elif y == 15:
                c = WD[0]
            else:
                c = WD[2] if rnd(x, y, 128) < 0.7 else WD[1]
                if y == 8:
                    c = WD[1]
            t.set(x, y, c)
    if left_end:
        for y in range(16):
            t.set(0, y, WD[0])
            t.set(1, y, WD[5] if y else WD[6])
    return t


def on_floor(rows, legend, ox=0, oy=0, floor=None, shadow=True):
    t = (floor or planks()).copy()
    if shadow:
        cast_shadow(t, {(x + ox, y + oy) for (x, y) in pattern_mask(rows)}, 1, 1, 2)
    pattern(t, rows, legend, ox, oy)
    return t


FURNITURE = {'o': WD[0], 'n': WD[1], 'b': WD[2], 'B': WD[3], 'c': WD[4], 'C': WD[5],
             'h': WD[6], 'H': WD[7]}


def table():
    return on_floor([
        '................',
        '.oooooooooooooo.',
        'oHHHHHHHHHHHHHHo',
        'oHhhhhhhhhhhhhco',
        'oHhhhChhhhhhhhco',
        'oHhhhhhhhhhhhhco',
        'oHhhhhhhhhhhhhco',
        'oHhhhhhhhhChhhco',
        'oHhhhhhhhhhhhhco',
        'ocCCCCCCCCCCCCBo',
        'oBBBBBBBBBBBBBbo',
        'onbbo......obbno',
        'onbo........obno',
        '.oo..........oo.',
        '................',
        '................'], FURNITURE)


def chair():
    return on_floor([
        '................',
        '....oooooooo....',
        '...oHhhhhhhco...',
        '...ocCCCCCCBo...',
        '...obBBBBBBbo...',
        '...oo.o..o.oo...',
        '...oHhhhhhhco...',
        '...oHhhhhhhco...',
        '...ohCCCCCCBo...',
        '...oBBBBBBBbo...',
        '...onbo..obno...',
        '...onbo..obno...',
        '....oo....oo....',
        '................',
        '................',
        '................'], FURNITURE)


def bed(head):
    legend = dict(FURNITURE)
    legend.update({'w': R['bone'][5], 'W': R['bone'][4], 'v': R['bone'][2],
                   'q': RD[5], 'Q': RD[4], 'r': RD[3], 's': RD[2], 'k': R['gold'][5]})
    if head:
        rows = [
            'oooooooooooooooo',
            'oHhhhhhhhhhhhhco',
            'oBBBBBBBBBBBBBbo',
            'obo..........obo',
            'obowwwwwwwwwWobo',
            'obowwwwwwwwwWobo',
            'obovWWWWWWWWvobo',
            'obo.vvvvvvvv.obo',
            'oboqqqqqqqqqqobo',
            'oboqkqqkqqkqQobo',
            'oboQQQQQQQQQrobo',
            'oboqqqqqqqqqrobo',
            'oboQQQQQQQQQrobo',
            'oboqkqqkqqkqrobo',
            'oboQQQQQQQQQrobo',
            'oboqqqqqqqqqrobo']
    else:
        rows = [
            'oboqqqqqqqqqrobo',
            'oboQQQQQQQQQrobo',
            'oboqkqqkqqkqrobo',
            'oboQQQQQQQQQrobo',
            'oboqqqqqqqqqrobo',
            'oboQQQQQQQQQrobo',
            'oboqkqqkqqkqrobo',
            'oborrrrrrrrrsobo',
            'obossssssssssobo',
            'obo..........obo',
            'oHhhhhhhhhhhhhco',
            'oBBBBBBBBBBBBBbo',
            'onbbbbbbbbbbbbno',
            'oooooooooooooooo',
            '................',
            '................']
    return on_floor(rows, legend, shadow=not head)


def bookshelf():
    t = new_tile()
    spines = [RD[4], R['blue'][4], R['green_cloth'][3], R['gold'][4], R['purple'][4],
              R['brick'][4], R['teal'][4]]
    pattern(t, ['oooooooooooooooo'] + ['oHhhhhhhhhhhhhco'] + ['obBBBBBBBBBBBBno'] * 13 +
            ['oooooooooooooooo'], FURNITURE)
    for shelf_top in (2, 7):
        for x in range(2, 14):
            k = hash2(x, shelf_top, 134)
            top = shelf_top + (k % 2)
            spine = spines[(x * 3 + shelf_top) % len(spines)]
            for y in range(top, shelf_top + 4):
                t.set(x, y, spine if y > top else shade_of(spine, 2))
            t.set(x, shelf_top + 2, shade_of(spine, -2) if x % 2 else R['gold'][6])
        for x in range(1, 15):
            t.set(x, shelf_top + 4, WD[6])
    for x in range(2, 14):
        t.set(x, 12, WD[2] if x % 3 else WD[1])
        t.set(x, 13, WD[3])
    return t


def barrel():
    I = GR
    return on_floor([
        '................',
        '....oooooooo....',
        '...oCccccccBo...',
        '..oCcbbbbbbcBo..',
        '..oCbnnnnnnbBo..',
        '..oicbbbbbbcio..',
        '..oiIIIIIIIIio..',
        '..oHhhchhhcBbo..',
        '..oHhhchhhcBbo..',
        '..oHhhchhhcBbo..',
        '..oiIIIIIIIIio..',
        '..ohhhchhhcBbo..',
        '...ohhchhcBbo...',
        '....oooooooo....',
        '................',
        '................'], dict(FURNITURE, i=I[3], I=I[6]))


def clay_pot(floor=None):
    B = R['brick']
    return on_floor([
        '................',
        '................',
        '.....oooooo.....',
        '....oBBBBBBo....',
        '....oBxxxxbo....',
        '.....oBBBbo.....',
        '....oHhhhhbo....',
        '...oHhhhhhhbo...',
        '...oHhBBBhhbo...',
        '...ohhhhhhhbo...',
        '...ohhhhhhbbo...',
        '....ohhhhbbo....',
        '.....oooooo.....',
        '................',
        '................',
        '................'],
        {'o': R['outline'][0], 'B': B[3], 'b': B[2], 'x': B[0], 'H': B[7], 'h': B[5]},
        floor=floor)


def fireplace():
    t = new_tile()
    F = R['fire']
    pattern(t, [
        'oooooooooooooooo',
        'ohhhhhhhhhhhhhco',
        'oBBBBBBBBBBBBBbo',
        'oaabaabbaabaabbo',
        'oaboooooooooobdo',
        'oabxxxxxxxxxxbdo',
        'oabxxxxxxxxxxbdo',
        'oaxxxxx1xxxxxbdo',
        'oaxxx1x12x1xxbdo',
        'oaxxx1212x21xbdo',
        'oaxx12232121xbdo',
        'oaxx23343332xbdo',
        'oaxx34454443xbdo',
        'oaxxnnnnnnnnxbdo',
        'oaabaabbaabaabdo',
        'oooooooooooooooo'],
        {'o': R['outline'][0], 'h': WD[6], 'c': WD[4], 'B': WD[3], 'b': WD[2],
         'a': ST[6], 'd': ST[3], 'x': R['outline'][1], 'n': WD[1],
         '1': F[2], '2': F[4], '3': F[5], '4': F[6], '5': F[7]})
    return t


def counter():
    legend = dict(FURNITURE, k=R['gold'][6], K=R['gold'][4])
    return on_floor([
        'oooooooooooooooo',
        'HHHHHHHHHHHHHHHH',
        'hhhhhhhhhhhhhhhh',
        'hhkKhhhhhhhhhhhh',
        'hhKKhhhhhhhhChhh',
        'hhhhhhhhhhhhhhhh',
        'CCCCCCCCCCCCCCCC',
        'oooooooooooooooo',
        'BcBBBBBBcBBBBBBB',
        'BcbbbbbBcbbbbbbB',
        'BcbbbbbBcbbbbbbB',
        'BcbbbbbBcbbbbbbB',
        'BcbbbbbBcbbbbbbB',
        'BnnnnnnBnnnnnnnB',
        'oooooooooooooooo',
        '................'], legend)


def potted_plant():
    t = planks()
    B = R['brick']
    pattern(t, [
        '....oooooooo....',
        '...oHhhhhhhbo...',
        '....ohhhhhbo....',
        '....ohhhhhbo....',
        '.....oooooo.....'], {'o': R['outline'][0], 'H': B[7], 'h': B[5], 'b': B[3]}, 0, 11)
    canopy(t, [(8, 4.5, 3.6), (5, 7.5, 3.2), (11, 7.5, 3.2), (8, 9, 2.8)],
           [LF[2], LF[3], LF[4], LF[5], LF[6], LF[7]], LF[0], 139, shadow=False)
    return t


def inner_door(closed):
    return wall_door(closed, interior_wall())


def iron_gate(closed):
    """A dungeon doorway: bars down when locked, raised into the lintel when open."""
    t = ashlar(DS, 160, 8, 5)
    legend = {'o': R['outline'][0], 'x': R['outline'][1], 'i': GR[4], 'I': GR[7],
              'l': DS[6], 'L': DS[2], 'f': DS[3], 'F': DS[4]}
    if closed:
        rows = [
            'oooooooooooo',
            'olllllllllLo',
            'oIxIxIxIxIxo',
            'oIxIxIxIxIxo',
            'oIIIIIIIIIIo',
            'oixixixixixo',
            'oIxIxIxIxIxo',
            'oIxIxIxIxIxo',
            'oIxIxIxIxIxo',
            'oIIIIIIIIIIo',
            'oixixixixixo',
            'oIxIxIxIxIxo',
            'oIxIxIxIxIxo',
            'oixixixixixo']
    else:
        rows = [
            'oooooooooooo',
            'olllllllllLo',
            'oIIIIIIIIIIo',
            'oixixixixixo',
            'oxxxxxxxxxxo',
            'oxxxxxxxxxxo',
            'oxxxxxxxxxxo',
            'oxxxxxxxxxxo',
            'oxxxxxxxxxxo',
            'oxxxxxxxxxxo',
            'oFfFfFfFfFfo',
            'ofFfFfFfFfFo',
            'oFfFfFfFfFfo',
            'ofFfFfFfFfFo']
    pattern(t, rows, legend, 2, 2)
    return t


def wardrobe():
    t = planks()
    pattern(t, [
        'oooooooooooooooo',
        'oHHHHHHHHHHHHHHo',
        'oChhhhhhhhhhhhco',
        'oooooooooooooooo',
        'oHhhhhcooHhhhhco',
        'oHhBhhcooHhhBhco',
        'oHhhhhcooHhhhhco',
        'oHhhhhcooHhhhhco',
        'oHhhhkcookhhhhco',
        'oHhhhhcooHhhhhco',
        'oHhBhhcooHhhBhco',
        'oHhhhhcooHhhhhco',
        'occccccoocccccco',
        'oooooooooooooooo',
        '.ono........ono.',
        '................'], dict(FURNITURE, k=R['gold'][6]))
    return t


def anvil():
    return on_floor([
        '................',
        '................',
        '................',
        '..oooooooooooo..',
        '.oIIIIIIIIIIIIo.',
        'oIiiiiiiiiiiiiio',
        '.ooxxiiiiiixxoo.',
        '...oxxiiiixxo...',
        '....oxiiiixo....',
        '....oxiiiixo....',
        '...oxiiiiiixo...',
        '..oHhhhhhhhhbo..',
        '..oBBBBBBBBBno..',
        '..oooooooooooo..',
        '................',
        '................'],
        dict(FURNITURE, I=GR[8], i=GR[5], x=GR[2]), floor=flagstones(143, ST))


def cauldron():
    T = R['green_cloth']
    F = R['fire']
    return on_floor([
        '................',
        '................',
        '...oooooooooo...',
        '..oIIIIIIIIIIo..',
        '.oIaggGgggaGxio.',
        '.oiaGggwggagGxo.',
        '.oiaggggGgggaxo.',
        '..oixaaaaaaaxo..',
        '..oiiiiiiiiixo..',
        '..oiiiiiiiixxo..',
        '...oixxxxxxxo...',
        '..o.oooooooo.o..',
        '..ox..1221..xo..',
        '...o.123321.o...',
        '......oooo......',
        '................'],
        {'o': R['outline'][1], 'I': GR[6], 'i': GR[3], 'x': GR[1], 'a': T[1], 'g': T[3],
         'G': T[5], 'w': SN[7], '1': F[3], '2': F[5], '3': F[7]}, floor=flagstones(144, ST))


def tapestry_wall():
    t = interior_wall()
    G2 = R['gold']
    pattern(t, [
        'oooooooooooo',
        'hrrrrrrrrrrh',
        '.rRRRRRRRRr.',
        '.rRRRgRRRRs.',
        '.rRRgGgRRRs.',
        '.rRgGkGgRRs.',
        '.rRRgGgRRRs.',
        '.rRRRgRRRRs.',
        '.rRRRRRRRRs.',
        '.ssssssssss.',
        '.g.g.g.g.g..'],
        {'o': WD[0], 'h': G2[5], 'r': RD[4], 'R': RD[3], 's': RD[2], 'g': G2[5],
         'G': G2[4], 'k': G2[7]}, 2, 1)
    return t


def chest(opened, dungeon=False):
    if dungeon:
        body = {'o': R['outline'][1], 'H': DS[7], 'h': DS[5], 'c': DS[4], 'B': DS[3],
                'b': DS[2], 'n': DS[1], 'k': GR[8], 'K': GR[5], 'x': R['outline'][0],
                'g': R['gold'][6], 'G': R['gold'][4]}
        floor = flagstones()
    else:
        body = dict(FURNITURE, k=R['gold'][6], K=R['gold'][3], x=R['outline'][0],
                    g=R['gold'][7], G=R['gold'][5])
        floor = planks()
    if opened:
        rows = [
            '................',
            '..oooooooooooo..',
            '.oHhhhhhhhhhhco.',
            '.oBBBBBBBBBBBbo.',
            '.oKkoooooooKKbo.',
            '.oocxgGgxGxxcoo.',
            '.ocxgGggGggxxco.',
            '.oKkkkkkkkkkKKo.',
            '.ohhhhhkkhhhhco.',
            '.ohhhhhKKhhhhco.',
            '.ocBBBBBBBBBBbo.',
            '.oKkkkkkkkkkKKo.',
            '.onnnnnnnnnnnno.',
            '..oooooooooooo..',
            '................',
            '................']
    else:
        rows = [
            '................',
            '................',
            '..oooooooooooo..',
            '.oHhhhhhhhhhhco.',
            '.ohhhhhhhhhhhco.',
            '.ocBBBBBBBBBBbo.',
            '.oKkkkkkkkkkKKo.',
            '.ohhhhhkkhhhhco.',
            '.ohhhhhKxhhhhco.',
            '.ohhhhhhhhhhhco.',
            '.ocBBBBBBBBBBbo.',
            '.oKkkkkkkkkkKKo.',
            '.onnnnnnnnnnnno.',
            '..oooooooooooo..',
            '................',
            '................']
    return on_floor(rows, body, floor=floor)


# ---------------------------------------------------------------------------
# Dungeons
# ---------------------------------------------------------------------------

def dungeon_wall(seed=160):
    return ashlar(DS, seed, 8, 5)


def dungeon_wall_top(seed=161):
    """The crown of a wall seen from above: rough dark stone, lit along the top."""
    t = new_tile()
    speckle(t, seed, [DS[0], DS[1], DS[2]], [0.3, 0.5, 0.2])
    for n in range(8):
        x, y = hash2(n, 25, seed) % 15, hash2(n, 26, seed) % 15
        t.set(x, y, DS[3])
        t.set(x + 1, y + 1, R['outline'][1])
    return t


def sconce():
    t = dungeon_wall(162)
    F = R['fire']
    # Warm light on the stones around the flame.
    for y in range(16):
        for x in range(16):
            if math.hypot(x - 7.5, y - 5) < 6 and t.get(x, y) in DS:
                t.set(x, y, shade_of(t.get(x, y), 1))
    pattern(t, [
        '...5...',
        '..545..',
        '..454..',
        '.44344.',
        '.43234.',
        '..313..',
        '.oWWWo.',
        '.oWwwo.',
        '..oWo..',
        '..oWo..',
        '...o...'], {'1': F[2], '2': F[4], '3': F[5], '4': F[6], '5': F[7],
                     'o': R['outline'][0], 'W': WD[4], 'w': WD[2]}, 4, 1)
    return t


def pillar():
    t = flagstones(163)
    shaft = [DS[7], DS[6], DS[6], DS[5], DS[5], DS[4], DS[4], DS[3], DS[2]]
    soft_shadow(t, 11, 14, 5, 2, 2)
    for y in range(16):
        if y < 3 or y > 12:
            x0, x1 = 2, 13
        else:
            x0, x1 = 3, 12
        for x in range(x0, x1 + 1):
            if x in (x0, x1) or y in (0, 15):
                c = R['outline'][1]
            elif y in (2, 13):
                c = DS[1]
            elif y < 3 or y > 12:
                c = DS[6] if x < 8 else DS[4]
            else:
                c = shaft[min(len(shaft) - 1, (x - x0 - 1) * len(shaft) // (x1 - x0 - 1))]
            t.set(x, y, c)
    return t


def rubble(ground, heap=False, seed=164):
    t = ground.copy()
    stones = ((4, 4, 2.2), (12, 4, 1.7), (9, 11, 2.4), (3, 12, 1.6))
    if heap:
        stones = ((8, 9, 5.5), (4, 11, 3.0), (12, 11, 3.2), (6, 6, 3.0), (10, 6, 2.8),
                  (8, 4, 2.5))
    for (cx, cy, r) in stones:
        mask = disc_mask(cx, cy, r, squash=0.8)
        cast_shadow(t, mask, 1, 1, 2)
        outline_shape(t, mask, R['outline'][1])
        lit_blob(t, mask, [DS[3], DS[4], DS[5], DS[6], DS[7]], cx, cy, seed, 0.3)
    return t


def bones():
    t = flagstones(165)
    B = R['bone']
    rows = [
        '................',
        '...ooooo........',
        '..ohhhhho.......',
        '.ohhhhhhho......',
        '.ohxxhxxho......',
        '.ohxxhxxbo......',
        '.ohhhxhhbo...oo.',
        '..obhhhbo...ohho',
        '..ohobobo..ohho.',
        '...ooooo..ohho..',
        '.........ohho...',
        '..oo....ohho....',
        '.ohhooooohbo....',
        '.ohbbbbbbhho....',
        '..oo.oooohbo....',
        '.........oo.....']
    cast_shadow(t, pattern_mask(rows), 1, 1, 2)
    pattern(t, rows, {'o': R['outline'][1], 'h': B[5], 'b': B[3], 'x': R['outline'][0]})
    return t


def cracked_wall():
    t = dungeon_wall(166)
    return cracks(t, 166, R['outline'][1], [(6, 0, 9), (11, 6, 8)])


def chasm():
    t = new_tile(BLACK)
    for y in range(16):
        for x in range(16):
            v = rnd(x, y, 167)
            if y < 3:
                c = (DS[2], DS[1], R['violet_night'][0])[y]
            elif v < 0.04:
                c = R['violet_night'][1]
            elif v < 0.09:
                c = R['violet_night'][0]
            else:
                c = BLACK
            t.set(x, y, c)
    return t


def stairs(down):
    """Steps between stone cheeks: going down they sink into darkness, going up each
    step rises toward the light at the top."""
    t = new_tile()
    if down:
        treads = (DS[6], DS[5], DS[4], DS[2], DS[1])
        risers = (DS[3], DS[2], DS[1], R['outline'][1], BLACK)
    else:
        treads = (DS[7], DS[6], DS[5], DS[4], DS[3])
        risers = (DS[4], DS[3], DS[2], DS[1], DS[0])
    for y in range(16):
        for x in range(16):
            if x in (0, 15):
                c = R['outline'][1]
            elif x in (1, 2):
                c = DS[5] if x == 1 else DS[3]
            elif x in (13, 14):
                c = DS[2] if x == 13 else DS[4]
            else:
                k = min(4, y // 3) if y < 15 else 4
                c = treads[k] if y % 3 < 2 else risers[k]
                if y % 3 == 0:
                    c = shade_of(treads[k], 1)  # lit nosing of the step
                if down and y >= 12:
                    c = BLACK if y > 12 else R['outline'][1]
            t.set(x, y, c)
    if not down:
        for x in range(3, 13):
            t.set(x, 0, DS[7])
    return t


def cave_mouth():
    t = new_tile()
    speckle(t, 22, [ST[3], ST[4], ST[5]], [0.3, 0.45, 0.25])
    for y in range(16):
        for x in range(16):
            d = ((x + 0.5 - 8) / 6.5) ** 2 + ((y + 0.5 - 11) / 9.0) ** 2
            if d < 1.0:
                c = BLACK if d < 0.6 else (R['outline'][1] if d < 0.8 else ST[1])
                t.set(x, y, c)
            elif d < 1.25 and y < 11:
                t.set(x, y, ST[6] if x < 8 else ST[2])
    for x in range(16):
        if t.get(x, 15) == BLACK:
            t.set(x, 15, R['outline'][1])
    return t


# ---------------------------------------------------------------------------
# Village objects
# ---------------------------------------------------------------------------

def sign_post():
    t = grass(170)
    rows = [
        '................',
        '..oooooooooooo..',
        '.ohhhhhhhhhhhco.',
        '.ohxxxhxxhxxhbo.',
        '.ohhhhhhhhhhhbo.',
        '.ohxxhxxxhxhhbo.',
        '.obbbbbbbbbbbbo.',
        '..oooooBboooo...',
        '......oBbo......',
        '......oBbo......',
        '......oBbo......',
        '......oBbo......',
        '.....ooBbno.....',
        '.....onnnno.....',
        '......oooo......',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, dict(FURNITURE, x=WD[2]))
    return t


def well():
    t = grass(171)
    rows = [
        '..o..........o..',
        '.obo........obo.',
        '.obooooooooooBo.',
        '.obhhhhhhhhhhbo.',
        '.obooooooooooBo.',
        '.ob.........obo.',
        '.oaaaaaaaaaaabo.',
        'oaAAAAAAAAAAAAdo',
        'oaAwwwwwwwwwwAdo',
        'oaAwvvvvvvvvwAdo',
        'oaAwvvvvvvvvwAdo',
        'oaAwwwwwwwwwwAdo',
        'oaddddddddddddeo',
        'oabaabaabaabaado',
        '.oooooooooooooo.',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, {'o': R['outline'][0], 'b': WD[3], 'B': WD[2], 'h': WD[6],
                      'a': ST[6], 'A': ST[5], 'd': ST[3], 'e': ST[2],
                      'w': R['blue'][1], 'v': R['blue'][3]})
    return t


def statue():
    t = grass(172)
    rows = [
        '......ooo.......',
        '.....ohhho......',
        '.....ohmdo......',
        '....oooddoo.....',
        '...ohhmmmmdo....',
        '..ohohmmmmdoo...',
        '..ohoohmmdodo...',
        '...o.ohmmdo.o...',
        '.....ohmddo.....',
        '.....ohmodo.....',
        '....ohmo.odo....',
        '..oooooooooooo..',
        '..ohhhhhhhhhmo..',
        '..ommmmmmmmmdo..',
        '..oddddddddddo..',
        '..oooooooooooo..']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, {'o': R['outline'][0], 'h': GR[9], 'm': GR[7], 'd': GR[4]})
    return t


def fence(rails=True):
    t = grass(173 if rails else 174)
    rows = [
        '................',
        '................',
        '.......oo.......',
        '......ohbo......',
        '......ohbo......',
        'oooooooHbooooooo' if rails else '......ohbo......',
        'hhhhhhohbohhhhhh' if rails else '......ohbo......',
        'bbbbbbohbobbbbbb' if rails else '......ohbo......',
        'oooooooHbooooooo' if rails else '......ohbo......',
        'hhhhhhohbohhhhhh' if rails else '......ohbo......',
        'bbbbbbohbobbbbbb' if rails else '......ohbo......',
        'oooooooHbooooooo' if rails else '......ohbo......',
        '......onbo......',
        '......oooo......',
        '................',
        '................']
    cast_shadow(t, pattern_mask(rows), 1, 2, 2)
    pattern(t, rows, {'o': WD[0], 'h': WD[5], 'H': WD[6], 'b': WD[3], 'n': WD[1]})
    return t


def grave():
    t = grass(175, lush=1)
    rows = [
        '.....oooooo.....',
        '....ohhhhhmo....',
        '...ohhhddhhmo...',
        '...ohhdddddmo...',
        '...ohhhddhmmo...',
        '...ohhhddhmmo...',
        '...ohhhhhmmmo...',
        '...ohmmmmmmdo...',
        '..ooooooooooooo.',
        '..oeEEEEEEEEEeo.',
        '..oEeeeeeeeeeEo.',
        '..oeeeeEeeeeeeo.',
        '...oeeeeeeeeeo..',
        '....ooooooooo...',
        '................',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, {'o': R['outline'][0], 'h': GR[8], 'm': GR[6], 'd': GR[3],
                      'e': EA[3], 'E': EA[5]})
    return t


def lamp_post():
    t = cobblestone()
    for y in range(16):
        for x in range(16):
            if math.hypot(x - 7.5, y - 3.5) < 6.5:
                t.set(x, y, shade_of(t.get(x, y), 1))
    rows = [
        '......oo........',
        '.....oiio.......',
        '....oiiiio......',
        '....oyYYyo......',
        '....oYWWYo......',
        '....oyYYyo......',
        '....oiiiio......',
        '.....oiio.......',
        '......oio.......',
        '......oio.......',
        '......oio.......',
        '......oio.......',
        '.....oiiio......',
        '....oiiiiio.....',
        '....ooooooo.....',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, {'o': R['outline'][0], 'i': GR[3], 'y': R['gold'][5],
                      'Y': R['gold'][7], 'W': R['fire'][7]}, 1, 0)
    return t


def hay_bale():
    t = grass(177)
    S = R['straw']
    rows = [
        '................',
        '................',
        '..oooooooooooo..',
        '.ohhhhhhhhhhhmo.',
        '.ohHhhHhhHhhhmo.',
        '.ommmmmmmmmmmdo.',
        '.odddddddddddxo.',
        '.ohhhhhhhhhhhmo.',
        '.ohhHhhhHhhHhmo.',
        '.ohhhhhhhhhhhmo.',
        '.ommmmmmmmmmmdo.',
        '.odddddddddddxo.',
        '.ohhHhhHhhhHhmo.',
        '.ommmmmmmmmmmdo.',
        '..oooooooooooo..',
        '................']
    cast_shadow(t, pattern_mask(rows), 2, 1, 2)
    pattern(t, rows, {'o': S[0], 'h': S[5], 'H': S[7], 'm': S[4], 'd': S[2], 'x': S[1]})
    for y in (6, 11):
        for x in (5, 10):
            t.set(x, y, WD[2])
    return t


def market_stall():
    t = cobblestone(178)
    rows = [
        'oooooooooooooooo',
        'rrwwrrwwrrwwrrww',
        'rrwwrrwwrrwwrrww',
        'RRWWRRWWRRWWRRWW',
        'RRWWRRWWRRWWRRWW',
        'sRsWsRsWsRsWsRsW',
        'oooooooooooooooo',
        'hhhhhhhhhhhhhhhh',
        'haAhyYhgGhaAhyYh',
        'bAAbYYbGGbAAbYYb',
        'bbbbbbbbbbbbbbbb',
        'oooooooooooooooo',
        '.ob..........bo.',
        '.ob..........bo.',
        '.oo..........oo.',
        '................']
    cast_shadow(t, pattern_mask(rows), 1, 1, 2)
    pattern(t, rows, {'o': R['outline'][0], 'r': RD[5], 'R': RD[4], 's': RD[2],
                      'w': R['bone'][5], 'W': R['bone'][4], 'h': WD[6], 'b': WD[3],
                      'a': RD[6], 'A': RD[4], 'y': R['gold'][6], 'Y': R['gold'][4],
                      'g': G[6], 'G': G[4]})
    return t


def flower_box():
    t = cobblestone(179)
    rows = [
        '................',
        '..a.....y....a..',
        '.aAa.g.yYy.gaAa.',
        '..ag.ggyyg.g.ag.',
        '.ggGgggGggGgggg.',
        'oooooooooooooooo',
        'ohhhhhhhhhhhhhco',
        'oBBBBBBBBBBBBBbo',
        'obbbbbbbbbbbbbno',
        'oooooooooooooooo',
        '................',
        '................',
        '................',
        '................',
        '................',
        '................']
    cast_shadow(t, pattern_mask(rows), 1, 1, 2)
    pattern(t, rows, dict(FURNITURE, a=R['pink'][2], A=R['pink'][3], y=R['gold'][6],
                          Y=R['gold'][4], g=G[3], G=G[5]), 0, 3)
    return t


# ---------------------------------------------------------------------------
# Things in the sea
# ---------------------------------------------------------------------------

def rock_in_water():
    t = water()
    mask = disc_mask(8, 8.5, 5.8, squash=0.8)
    ring = disc_mask(8, 8.5, 7.3, squash=0.8) - mask
    for (x, y) in ring:
        t.set(x, y, SEA_A if (x + y) % 3 == 0 else (SEA_B if (x + y) % 3 == 1 else SEA_BASE))
    outline_shape(t, mask, R['outline'][1])
    lit_blob(t, mask, [GR[2], GR[3], GR[4], GR[5], GR[6], GR[7], GR[8]], 8, 8.5, 192, 0.3)
    for (x, y) in ((5, 12), (7, 12), (9, 12), (11, 11)):
        t.set(x, y, R['teal'][3])  # weed at the waterline
    return t


def reef():
    t = water()
    T, P = R['teal'], R['pink']
    for (cx, cy, r, col) in ((4, 4, 2.6, T), (11, 6, 3.0, P), (6, 11, 3.2, T),
                             (13, 13, 1.8, P)):
        shades = [col[0], col[1], col[2]] if col is T else [P[0], P[1], P[2]]
        for (x, y) in disc_mask(cx, cy, r):
            if rnd(x, y, 193) < 0.8:
                v = (y - cy + r) / (2 * r)
                t.set(x, y, shades[2] if v < 0.35 else (shades[1] if v < 0.7 else shades[0]))
        for (x, y) in disc_mask(cx, cy, r + 1) - disc_mask(cx, cy, r):
            if t.inside(x, y) and (x * 3 + y) % 4 == 0:
                t.set(x, y, SEA_A if x % 2 else SEA_B)
    return t


def shipwreck():
    """A hull lying on the reef, its middle stove in so the sea shows through."""
    return over_water([
        '................',
        '.........oooo...',
        '........ohhhbo..',
        '.......ohHbbbo..',
        '......ohbnnbo...',
        '.....ohbn..o....',
        '....ohbn...o.mo.',
        '...ohbo.o.o.mo..',
        '...obo.ohoomo...',
        '..ohbo.obomo....',
        '..ohbbobbmo.....',
        '..ohbbbbmoo.....',
        '...obbbmo.ohhhho',
        '....oooo..obbbbo',
        '...........oooo.',
        '................'],
        {'o': WD[0], 'h': WD[5], 'H': WD[6], 'b': WD[3], 'n': WD[1], 'm': WD[4]})


def lily_pads():
    t = water()
    for (cx, cy, r) in ((5, 5, 3.2), (11.5, 9, 3.6), (4.5, 12, 2.4)):
        mask = disc_mask(cx, cy, r, squash=0.8)
        notch = {(x, y) for (x, y) in mask if abs((x + 0.5 - cx) - (y + 0.5 - cy)) < 0.9
                 and x + 0.5 > cx and y + 0.5 > cy}
        mask -= notch
        outline_shape(t, mask, LF[1])
        lit_blob(t, mask, [LF[3], LF[4], LF[5], LF[6]], cx, cy, 195, 0.2)
    pattern(t, ['.a.', 'aba', '.a.'], {'a': R['pink'][3], 'b': R['gold'][6]}, 10, 7)
    return t


def rock_variant(n):
    """Unused solid numbers: rough rock, or walls, so stray use still looks solid."""
    kind = n % 4
    if kind == 0:
        t = cliff_top(200 + n)
        return cracks(t, n, ST[1], [(3 + n % 7, 2, 8)])
    if kind == 1:
        return ashlar(ST, 300 + n, 8, 5)
    if kind == 2:
        return ashlar(DS, 400 + n, 8, 5)
    return boulder(cliff_top(500 + n))


# ---------------------------------------------------------------------------
# Bridges, piers and the remaining floors
# ---------------------------------------------------------------------------

def bridge(east_west):
    """Boards laid across the way, rails on both sides, water showing past the rails."""
    t = new_tile()
    sea = water()
    for y in range(16):
        for x in range(16):
            u, v = (x, y) if east_west else (y, x)  # u runs along the way
            if v <= 1 or v >= 14:
                c = sea.get(x, y)
            elif v in (2, 13):
                c = WD[0]
            elif v == 3:
                c = WD[6] if u % 8 else WD[2]
            elif v == 12:
                c = WD[3] if u % 8 else WD[1]
            else:
                b = u % 4
                c = (WD[6], WD[5], WD[4], WD[1])[b]
                if b in (1, 2) and rnd(u // 4, v, 17) < 0.2:
                    c = WD[3]
            t.set(x, y, c)
    return t


def pier(end=False):
    """Boards across a north-south pier, posts at the sides; the end piece is capped by a
    heavy beam with mooring posts facing the open sea below it."""
    t = water()
    for y in range(16):
        for x in range(1, 15):
            b = y % 4
            c = (WD[6], WD[5], WD[4], WD[1])[b]
            if b in (1, 2) and rnd(x // 5, y // 4, 64 + end) < 0.25:
                c = WD[3]
            if x in (1, 14):
                c = WD[0]
            t.set(x, y, c)
    for y in (2, 10):
        pattern(t, ['oo', 'hb', 'bn'], {'o': WD[0], 'h': WD[5], 'b': WD[3], 'n': WD[1]},
                0, y)
        pattern(t, ['oo', 'hb', 'bn'], {'o': WD[0], 'h': WD[5], 'b': WD[3], 'n': WD[1]},
                14, y)
    if end:
        for x in range(1, 15):
            t.set(x, 12, WD[0])
            t.set(x, 13, WD[5])
            t.set(x, 14, WD[2])
            t.set(x, 15, WD[0])
        for ox in (2, 11):
            pattern(t, ['.oo.', 'ohHo', 'oHbo', '.oo.'],
                    {'o': WD[0], 'h': WD[7], 'H': WD[5], 'b': WD[3]}, ox, 11)
    return t


def checker():
    t = new_tile()
    M = R['bone']
    for y in range(16):
        for x in range(16):
            light = ((x // 4) + (y // 4)) % 2 == 0
            sx, sy = x % 4, y % 4
            if light:
                c = M[5] if (sx == 0 or sy == 0) else M[4]
                if sx == 3 or sy == 3:
                    c = M[3]
            else:
                c = GR[3] if (sx == 0 or sy == 0) else GR[2]
                if sx == 3 or sy == 3:
                    c = GR[1]
            t.set(x, y, c)
    return t


def doormat():
    t = planks()
    O = R['orange']
    pattern(t, [
        'oooooooooooo',
        'oABABABABABo',
        'oBaaaaaaaaAo',
        'oAaBBBBBBaBo',
        'oBaBbbbbBaAo',
        'oAaBBBBBBaBo',
        'oBaaaaaaaaAo',
        'oABABABABABo',
        'oooooooooooo'], {'o': O[0], 'A': O[4], 'B': O[3], 'a': O[2], 'b': O[5]}, 2, 4)
    return t


# ---------------------------------------------------------------------------
# The catalogue: tile number -> (name, drawing)
# ---------------------------------------------------------------------------

def blank():
    return new_tile(BLACK)


def catalogue():
    """Every tile of the sheet with the name map makers see in Tiled."""
    tiles = {
        0: ('grass', lambda: grass(1)),
        1: ('grass variant', lambda: grass(11, lush=1)),
        2: ('grass with flowers', lambda: flowers(grass(2), 2, 5, [
            (R['bone'][5], R['gold'][6]), (R['pink'][2], R['gold'][5]),
            (R['gold'][6], R['orange'][2])])),
        3: ('grass with tufts', lambda: tufts(grass(3), 3, 3)),
        4: ('sand (beach)', lambda: sand(4)),
        5: ('dirt path', lambda: dirt(5)),
        6: ('sand with shells', lambda: shells(sand(6), 6)),
        7: ('cobblestone (village square)', lambda: cobblestone(7)),
        8: ('wooden plank floor (house)', lambda: planks(8)),
        9: ('red carpet', lambda: carpet(RD)),
        10: ('dungeon stone floor', lambda: flagstones(10)),
        11: ('dungeon floor, cracked', lambda: cracks(flagstones(11), 11, DS[0],
                                                      [(3, 1, 7), (10, 8, 7)])),
        12: ('dungeon floor, mossy', lambda: moss(flagstones(12), 12)),
        13: ('stairs down', lambda: stairs(True)),
        14: ('stairs up', lambda: stairs(False)),
        15: ('open wooden door in a house front', lambda: wall_door(False, house_wall())),
        16: ('open iron gate', lambda: iron_gate(False)),
        17: ('wooden bridge, east-west', lambda: bridge(True)),
        18: ('wooden bridge, north-south', lambda: bridge(False)),
        19: ('stone checker floor (house)', checker),
        20: ('reserved: the ship (composed by the program)', water),
        21: ('doormat / threshold inside a house', doormat),
        22: ('cave mouth', cave_mouth),
        23: ('dirt path variant', lambda: dirt(23, tone=-1)),
        24: ('blue rug', lambda: carpet(R['blue'])),
        25: ('wooden floor variant', lambda: planks(25, vertical=True, tones=(2, 3, 4))),
        26: ('opened wooden door inside a house', lambda: inner_door(False)),
        27: ('rubble-strewn floor', lambda: rubble(flagstones(27))),
        28: ('grass path edge', worn_path),
        29: ('dark grass (forest floor)', forest_floor),
        30: ('snow', lambda: snow(30)),
        31: ('snow with tracks', lambda: tracks(snow(31))),
        32: ('swamp mud', swamp),
        64: ('pier', lambda: pier(False)),
        65: ('pier, end piece', lambda: pier(True)),
        95: ('low stone wall', low_wall),
        96: ('pushable stone block', stone_block),
        97: ('pushable wooden crate', crate),
        98: ('boulder', lambda: boulder(grass(98))),
        99: ('bush', bush),
        100: ('palm tree', palm),
        101: ('oak tree', oak),
        102: ('pine tree', lambda: pine(grass(102), R['pine'])),
        103: ('tree stump', stump),
        104: ('cliff face', cliff_face),
        105: ('cliff top', cliff_top),
        106: ('dead tree', dead_tree),
        107: ('cactus', cactus),
        108: ('snowy pine', lambda: pine(snow(108), R['pine'], snowy=True)),
        109: ('reeds in water', reeds),
        110: ('house wall (outside)', house_wall),
        111: ('house wall with window', house_window),
        112: ('roof, left', lambda: roof('left')),
        113: ('roof, middle', lambda: roof('middle')),
        114: ('roof, right', lambda: roof('right')),
        115: ('roof ridge, left', lambda: roof('left', ridge=True)),
        116: ('roof ridge, middle', lambda: roof('middle', ridge=True)),
        117: ('roof ridge, right', lambda: roof('right', ridge=True)),
        118: ('chimney roof', chimney),
        119: ('stone tower wall', lambda: ashlar(ST, 119, 8, 5)),
        120: ('closed wooden door in a house front', lambda: wall_door(True, house_wall())),
        125: ('interior wall', interior_wall),
        126: ('interior wall with shelf', wall_shelf),
        127: ('interior wall with window', wall_window),
        128: ('interior wall, bottom edge (left end)', lambda: wall_bottom(True)),
        129: ('interior wall, bottom edge', lambda: wall_bottom(False)),
        130: ('table', table),
        131: ('chair', chair),
        132: ('bed, head', lambda: bed(True)),
        133: ('bed, foot', lambda: bed(False)),
        134: ('bookshelf', bookshelf),
        135: ('barrel', barrel),
        136: ('clay pot', clay_pot),
        137: ('fireplace', fireplace),
        138: ('shop counter', counter),
        139: ('potted plant', potted_plant),
        140: ('closed wooden door inside a house', lambda: inner_door(True)),
        141: ('closed iron gate', lambda: iron_gate(True)),
        142: ('wardrobe', wardrobe),
        143: ('anvil', anvil),
        144: ('cauldron', cauldron),
        145: ('tapestry wall', tapestry_wall),
        150: ('closed chest', lambda: chest(False)),
        151: ('open chest', lambda: chest(True)),
        152: ('closed chest, dungeon style', lambda: chest(False, dungeon=True)),
        153: ('open chest, dungeon style', lambda: chest(True, dungeon=True)),
        160: ('dungeon wall', dungeon_wall),
        161: ('dungeon wall top', dungeon_wall_top),
        162: ('dungeon wall with sconce', sconce),
        163: ('dungeon pillar', pillar),
        164: ('rubble heap', lambda: rubble(flagstones(164), heap=True)),
        165: ('bones', bones),
        166: ('dungeon wall, cracked', cracked_wall),
        167: ('chasm', chasm),
        170: ('sign post', sign_post),
        171: ('well', well),
        172: ('statue', statue),
        173: ('wooden fence', lambda: fence(True)),
        174: ('fence post', lambda: fence(False)),
        175: ('grave', grave),
        176: ('lamp post', lamp_post),
        177: ('hay bale', hay_bale),
        178: ('market stall', market_stall),
        179: ('flower box', flower_box),
        180: ('shore, land along the top edge', lambda: shore(('top',))),
        181: ('shore, land along the bottom edge', lambda: shore(('bottom',))),
        182: ('shore, land along the left edge', lambda: shore(('left',))),
        183: ('shore, land along the right edge', lambda: shore(('right',))),
        184: ('shore, land along top and left', lambda: shore(('top', 'left'))),
        185: ('shore, land along top and right', lambda: shore(('top', 'right'))),
        186: ('shore, land along bottom and left', lambda: shore(('bottom', 'left'))),
        187: ('shore, land along bottom and right', lambda: shore(('bottom', 'right'))),
        188: ('shore, land only in the top-left corner', lambda: shore(corner='top-left')),
        189: ('shore, land only in the top-right corner', lambda: shore(corner='top-right')),
        190: ('shore, land only in the bottom-left corner',
              lambda: shore(corner='bottom-left')),
        191: ('shore, land only in the bottom-right corner',
              lambda: shore(corner='bottom-right')),
        192: ('rock in water', rock_in_water),
        193: ('reef', reef),
        194: ('shipwreck', shipwreck),
        195: ('lily pads', lily_pads),
        206: ('water (sea)', water),
    }
    walk_fillers = [lambda n: grass(n), lambda n: grass(n, lush=1), lambda n: sand(n),
                    lambda n: dirt(n), lambda n: planks(n), lambda n: flagstones(n)]
    for n in range(TILE_COUNT):
        if n in tiles:
            continue
        if 33 <= n <= 63:
            tiles[n] = ('unused walkable', (lambda k: lambda: grass(k, lush=k % 2))(n))
        elif n <= 94:
            tiles[n] = ('unused walkable',
                        (lambda k: lambda: walk_fillers[k % len(walk_fillers)](k))(n))
        elif n >= 220:
            tiles[n] = ('reserved: character tile (composed by the program)', blank)
        else:
            tiles[n] = ('unused solid', (lambda k: lambda: rock_variant(k))(n))
    return tiles


def low_wall():
    """A dry-stone wall: its capstones seen from above, its face below them."""
    t = new_tile()
    for y in range(16):
        for x in range(16):
            if y <= 5:
                sx = (x + (0 if y < 3 else 4)) % 8
                c = ST[6] if y in (0, 3) else ST[5]
                if sx == 7:
                    c = ST[3]
                if y == 0 and sx != 7:
                    c = ST[7]
                if rnd(x, y, 95) < 0.12:
                    c = ST[4]
            elif y == 6:
                c = ST[1]
            elif y == 15:
                c = R['outline'][0]
            else:
                course = (y - 7) // 4
                sy = (y - 7) % 4
                sx = (x + (3 if course % 2 else 0)) % 6
                c = ST[3] if (hash2((x + 3 * course) // 6, course, 95) % 2) else ST[4]
                if sx == 5 or sy == 3:
                    c = ST[1]
                elif sy == 0:
                    c = ST[5]
            t.set(x, y, c)
    return t


def stone_block():
    """A dressed cube that can be pushed: deep bevels so it reads apart from walls."""
    t = new_tile()
    for y in range(16):
        for x in range(16):
            if x in (0, 15) or y in (0, 15):
                c = R['outline'][0]
            elif x <= 2 or y <= 2:
                c = GR[9] if x + y < 15 or x <= 2 and y <= 2 else GR[7]
                if x > 12 or y > 12:
                    c = GR[5]
            elif x >= 13 or y >= 13:
                c = GR[3] if x + y > 15 else GR[5]
            else:
                c = GR[6] if rnd(x, y, 96) < 0.8 else GR[5]
            t.set(x, y, c)
    pattern(t, ['..dd..', '.dlld.', 'dl..ld', 'dl..ld', '.dlld.', '..dd..'],
            {'d': GR[4], 'l': GR[8]}, 5, 5)
    return t


def crate():
    t = new_tile()
    for y in range(16):
        for x in range(16):
            board = (y - 2) // 3
            c = (WD[5], WD[4], WD[4])[(y - 2) % 3] if 2 <= y <= 13 else WD[3]
            if 2 <= y <= 13 and (y - 2) % 3 == 2:
                c = WD[2] if x % 5 else WD[1]
            if rnd(x // 4, board, 97) < 0.3 and (y - 2) % 3 == 1:
                c = WD[3]
            t.set(x, y, c)
    # Frame and a diagonal brace, lit from the top left.
    for i in range(16):
        for (x, y, c) in ((i, 0, WD[0]), (i, 15, WD[0]), (0, i, WD[0]), (15, i, WD[0]),
                          (i, 1, WD[6]), (1, i, WD[6]), (i, 14, WD[2]), (14, i, WD[2])):
            t.set(x, y, c)
    for i in range(2, 14):
        t.set(i, 15 - i, WD[6])
        t.set(i + 1, 15 - i, WD[5])
        if i + 2 < 14:
            t.set(i + 2, 15 - i, WD[2])  # the brace's shadow on the boards
    for (x, y) in ((2, 2), (13, 2), (2, 13), (13, 13)):
        t.set(x, y, GR[7])
    for i in range(1, 15):
        t.set(0, i, WD[0])
        t.set(15, i, WD[0])
    return t


def tile_sheet():
    sheet = Img(SHEET_COLUMNS * TILE, (TILE_COUNT // SHEET_COLUMNS) * TILE)
    names = []
    for n, (name, draw) in sorted(catalogue().items()):
        t = draw()
        sheet.blit(t, (n % SHEET_COLUMNS) * TILE, (n // SHEET_COLUMNS) * TILE)
        names.append(name)
    return sheet, names


def xml_escape(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;'))


def tileset_xml(names):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<tileset version="1.8" tiledversion="1.8.2" name="tiles" tilewidth="16" '
        'tileheight="16" tilecount="240" columns="16">',
        ' <image source="tiles.png" width="256" height="240"/>',
    ]
    for n, name in enumerate(names):
        lines += [
            f' <tile id="{n}" type="{xml_escape(name)}">',
            '  <properties>',
            f'   <property name="name" value="{xml_escape(name)}"/>',
            '  </properties>',
            ' </tile>',
        ]
    lines.append('</tileset>')
    return '\n'.join(lines) + '\n'


# ---------------------------------------------------------------------------
# Sprites: 255 is transparent
# ---------------------------------------------------------------------------

def sprite_from(rows, legend):
    img = Img(16, 16, TRANSPARENT)
    pattern(img, rows, legend)
    return img


def mirrored(img):
    out = Img(img.w, img.h, TRANSPARENT)
    for y in range(img.h):
        for x in range(img.w):
            out.set(img.w - 1 - x, y, img.get(x, y))
    return out


def strip(frames):
    out = Img(16 * len(frames), 16, TRANSPARENT)
    for i, f in enumerate(frames):
        out.blit(f, 16 * i, 0)
    return out


SK = R['skin']


def person_legend(hair, cloth, pants, skin=None, extra=None):
    """Letters of a person pattern: o outline, e eyes, s/S skin, h/H hair,
    c/C/k clothes, p/P trousers, f boots, w white, m metal, M bright metal."""
    s = skin or (SK[5], SK[4], SK[3])
    legend = {'o': R['outline'][0], 'e': R['outline'][1], 's': s[0], 'S': s[1], 'x': s[2],
              'H': hair[2], 'h': hair[1], 'j': hair[0],
              'C': cloth[2], 'c': cloth[1], 'k': cloth[0],
              'P': pants[1], 'p': pants[0], 'f': WD[1], 'F': WD[3],
              'w': R['bone'][5], 'm': GR[6], 'M': GR[9], 'b': WD[2], 'B': WD[4],
              'g': R['gold'][6], 'G': R['gold'][4]}
    if extra:
        legend.update(extra)
    return legend


# The hero: brown hair, green tunic, brown trousers.
HERO = person_legend((R['hair'][2], R['hair'][3], R['hair'][4]),
                     (R['green_cloth'][1], R['green_cloth'][3], R['green_cloth'][4]),
                     (WD[2], WD[3]))

HERO_DOWN = [
    '................',
    '.....oooooo.....',
    '....oHHHHhho....',
    '...oHHhhhhhjo...',
    '...oHhhhhhhjo...',
    '...ohssssssjo...',
    '...osseSsesSo...',
    '...ossssssSxo...',
    '....oSssSSxo....',
    '...okCCcccckoo..',
    '..osoCccccckso..',
    '..oSoCcbbcckSo..',
    '...ookccccko....',
    '....oPPopPPo....',
    '....offoFffo....',
    '.....oo..oo.....']

HERO_UP = [
    '................',
    '.....oooooo.....',
    '....oHHHHhho....',
    '...oHHhhhhhjo...',
    '...oHhhhhhhjo...',
    '...oHhhhhhhjo...',
    '...ohhhhhhjjo...',
    '...ojhhhhjjjo...',
    '....ojjjjjjo....',
    '...okCCcccckoo..',
    '..osoCccccckso..',
    '..oSoCcbbcckSo..',
    '...ookccccko....',
    '....oPPopPPo....',
    '....offoFffo....',
    '.....oo..oo.....']

HERO_LEFT = [
    '................',
    '.....ooooo......',
    '....oHHHhhoo....',
    '...oHHhhhhhjo...',
    '...oHhhhhhhjo...',
    '...osshhhhjjo...',
    '..osessshhjjo...',
    '...ossssSjjo....',
    '....oSSSxjo.....',
    '....okCCccko....',
    '....oCCcccko....',
    '....osScccko....',
    '....okbbbkko....',
    '....oPPPpPo.....',
    '...offooFFo.....',
    '....oo..oo......']


def step(rows, which):
    """A walking pose seen from the front or back: one foot reaches a pixel further."""
    rows = list(rows)
    if which == 0:
        rows[14] = '....oPPooffo....'
        rows[15] = '....offo.oo.....'
    else:
        rows[14] = '....offooPPo....'
        rows[15] = '.....oo.oFfo....'
    return rows


def side_step(rows, which):
    rows = list(rows)
    if which == 0:
        rows[13] = '...oPPo.oPo.....'
        rows[14] = '..offo..oFFo....'
        rows[15] = '...oo....oo.....'
    else:
        rows[13] = '....oPPpPo......'
        rows[14] = '....offFFo......'
        rows[15] = '.....oooo.......'
    return rows


def hero_frames():
    """Walk frames 0-7 and idle frames 0-1. Standing still facing left or right shows
    walk frames 4 and 6, so those are the feet-together poses and 5 and 7 the strides."""
    left = sprite_from(HERO_LEFT, HERO)
    stride = sprite_from(side_step(HERO_LEFT, 0), HERO)
    walk = [sprite_from(step(HERO_UP, 0), HERO), sprite_from(step(HERO_UP, 1), HERO),
            sprite_from(step(HERO_DOWN, 0), HERO), sprite_from(step(HERO_DOWN, 1), HERO),
            left, stride, mirrored(left), mirrored(stride)]
    idle = [sprite_from(HERO_UP, HERO), sprite_from(HERO_DOWN, HERO)]
    return walk, idle


SWORD = {'M': GR[9], 'm': GR[6], 'x': GR[3], 'g': R['gold'][6], 'G': R['gold'][3],
         'o': R['outline'][0]}


def attack_frames():
    up = sprite_from(HERO_UP, HERO)
    # Blade raised past the head on the sword hand's side.
    pattern(up, ['oMo', 'oMo', 'oMo', 'oMo', 'oMo', 'oMo', 'oMo', 'gGg', '.b.'],
            dict(SWORD, b=WD[2]), 12, 0)
    up.set(13, 9, SK[4])
    up.set(12, 9, R['outline'][0])
    down = sprite_from(HERO_DOWN, HERO)
    pattern(down, ['gGg', 'oMo', 'oMo', 'oMo', 'oMo', 'omo', '.o.'], SWORD, 13, 9)
    down.set(13, 10, SK[5])
    left = sprite_from(HERO_LEFT, HERO)
    pattern(left, ['.oooooooG', 'oMMMMMMMg', '.oxxxxxxG'], SWORD, 0, 9)
    left.set(8, 10, SK[5])
    left.set(9, 10, SK[4])
    return [up, down, left, mirrored(left)]


def characters():
    """The ten people sprites: eight townsfolk facing the visitor, told apart by dress and
    silhouette, then a hound and a ghost."""
    people = []

    def person(rows, hair, cloth, pants, skin=None, extra=None):
        people.append(sprite_from(rows, person_legend(hair, cloth, pants, skin, extra)))

    H = R['hair']
    # Working man: flat cap, short beard, cream shirt under a leather waistcoat; he
    # stands for the island's shepherds, smiths, woodcutters, trappers and innkeepers.
    person(['................',
            '.....oooooo.....',
            '....oqqqqQQo....',
            '...oqQQQQQqzo...',
            '..oozzzzzzzzoo..',
            '...ohssssssho...',
            '...osseSsesSo...',
            '...ohssssssho...',
            '....ohhSShho....',
            '...okCwwwWckoo..',
            '..osoCcwwWckso..',
            '..oSoCcbbbckSo..',
            '...ookcwWcko....',
            '....oPPopPPo....',
            '....offoFffo....',
            '.....oo..oo.....'],
           (H[1], H[2], H[3]), (EA[2], EA[3], EA[4]), (R['dstone'][2], R['dstone'][4]),
           extra={'q': R['olive'][3], 'Q': R['olive'][5], 'z': R['olive'][1],
                  'w': R['bone'][5], 'W': R['bone'][3], 'b': WD[1]})
    # Elder: white hair and beard, purple robe, staff.
    person(['..........o.....',
            '.....ooooobo....',
            '....oHHHHhbo....',
            '...oHHhhhhbjo...',
            '...oHhssssbjo...',
            '...ohseSsebho...',
            '...ohsssssbho...',
            '...ohHHHHHbho...',
            '....oHHHHhbo....',
            '...okCHHccbkoo..',
            '..osoCcHccbkso..',
            '..oSoCcccccbSo..',
            '...oCccccccbo...',
            '...oCcccccckb...',
            '...okkkkkkkkbo..',
            '....oooooooo....'],
           (H[6], H[7], R['bone'][5]), (R['purple'][2], R['purple'][4], R['purple'][5]),
           (R['purple'][1], R['purple'][2]))
    # Child: small, red shirt, tousled hair.
    person(['................',
            '................',
            '................',
            '......oooo......',
            '.....oHHhho.....',
            '....oHhhhhjo....',
            '....ohssssjo....',
            '....oseSsesSo...'[:16],
            '....osssssSo....',
            '.....oSSSxo.....',
            '....okCccko.....',
            '...osCccccso....',
            '....okccckko....',
            '.....oPpPPo.....',
            '.....ofoFfo.....',
            '......o..o......'],
           (H[2], H[4], H[5]), (RD[3], RD[4], RD[5]), (R['blue'][3], R['blue'][4]))
    # Merchant: turban, gold waistcoat, round belly.
    person(['................',
            '.....oooooo.....',
            '....owWwWwwo....',
            '...owWWwwwWwo...',
            '...ownngnnnno...',
            '...ohssssssho...',
            '...osseSsesSo...',
            '...ossssssSxo...',
            '....oShhhhxo....',
            '..okCCGGGcckoo..',
            '.osoCGgggGcckso.',
            '.oSoCGgggGcckSo.',
            '..ookCGGGccko...',
            '....oPPopPPo....',
            '....offoFffo....',
            '.....oo..oo.....'],
           (H[0], H[1], H[2]), (RD[2], RD[3], RD[5]), (WD[2], WD[3]),
           skin=(SK[4], SK[3], SK[2]),
           extra={'w': R['bone'][5], 'W': R['bone'][3], 'n': R['teal'][3]})
    # Guard: helmet, red tabard over mail, spear.
    person(['.............M..',
            '.....oooooo.oMo.',
            '....oMMMMmmoomo.',
            '...oMMmmmmmxoom.',
            '...ommmmmmmxoom.',
            '...oxssssssxoBo.',
            '...osseSsesSoBo.',
            '...ossssssSxoBo.',
            '....oSssSSxo.Bo.',
            '...omCCcccmoosBo',
            '..omoCcgccmmSBo.',
            '..oSoCcgccmkoBo.',
            '...oomccccmoobo.',
            '....oPPopPPo.bo.',
            '....offoFffo.bo.',
            '.....oo..oo..o..'],
           (H[1], H[2], H[3]), (RD[3], RD[4], RD[5]), (GR[3], GR[5]),
           extra={'x': GR[3]})
    # Village woman: red headscarf knotted under the chin, blue dress, white apron.
    person(['................',
            '.....oooooo.....',
            '....orRRRRro....',
            '...orRRRRRRro...',
            '...orRjhhhjro...',
            '...orsssssSro...',
            '...orseSsesro...',
            '...orssssssro...',
            '....orSssxro....',
            '...okCCrrCCko...',
            '..osoCcCccckso..',
            '..oSoCwwwwckSo..',
            '...oCcwwwWcko...',
            '...oCcwwwWccko..',
            '..oCccwWWWccko..',
            '...oooffoffooo..'],
           (H[1], H[2], H[3]), (R['blue'][2], R['blue'][4], R['blue'][5]),
           (R['blue'][1], R['blue'][2]),
           extra={'r': RD[3], 'R': RD[5], 'w': R['bone'][5], 'W': R['bone'][3]})
    # Sage: deep blue hood, long grey beard.
    person(['.......oo.......',
            '.....ooCCoo.....',
            '....oCCCccko....',
            '...oCCcccccko...',
            '...oCcoooockko..',
            '...oCosssSokko..',
            '...oCoeSseokko..',
            '...oCHHHHHHokko.',
            '...okoHHHHokkko.',
            '..okCCoHHokccko.',
            '..oCCcoHHockcko.',
            '.osoCcccccckkso.',
            '.oSoCccccccckSo.',
            '..oCCccccccckko.',
            '..okkkkkkkkkkko.',
            '...ooooooooooo..'],
           (GR[6], GR[8], GR[9]), (R['blue'][1], R['blue'][2], R['blue'][4]),
           (R['blue'][1], R['blue'][2]))
    # Sailor: striped shirt, knitted cap.
    person(['................',
            '.....oooooo.....',
            '....orrrrRRo....',
            '...orRRRRRRro...',
            '...owwwwwwwwo...',
            '...ohssssssho...',
            '...osseSsesSo...',
            '...ossssssSxo...',
            '....oSssSSxo....',
            '...owwwwwwwwoo..',
            '..osokkkkkkkso..',
            '..oSowwwwwwwSo..',
            '...ookkkkkko....',
            '....oPPopPPo....',
            '....offoFffo....',
            '.....oo..oo.....'],
           (H[0], H[1], H[2]), (R['blue'][2], R['blue'][3], R['blue'][4]),
           (R['blue'][1], R['blue'][2]),
           extra={'r': RD[4], 'R': RD[5], 'w': R['bone'][5], 'k': R['blue'][3]})
    people.append(hound())
    people.append(ghost())
    return people


def hound():
    """A friendly dog side on, head up, tongue out, tail raised, red collar."""
    return sprite_from([
        '................',
        '................',
        '................',
        '...oooo.........',
        '..oAAAAoo.......',
        '.oAAAAdDDo......',
        '.oAeAAdDDo....o.',
        'ooAAAAadDo...oAo',
        'owwAAAaadooooAao',
        'owwwwaaAAAAAAaao',
        '.otwwrraaaaaaado',
        '..otowraaaaaaddo',
        '....owwaaaaaaddo',
        '....owaDoooDaaDo',
        '....oWWDo.oDWWo.',
        '.....ooo...ooo..'],
        {'o': R['outline'][0], 'e': R['outline'][1], 'A': R['orange'][5], 'a': R['orange'][3],
         'd': R['orange'][1], 'D': R['orange'][0], 'w': R['bone'][5], 'W': R['bone'][3],
         't': R['pink'][2], 'r': RD[4]})


def ghost():
    """The pale miner: helmet and lamp, hollow eyes, a body that thins into wisps.
    Every other pixel of the wisps is left transparent, so the floor shows through."""
    img = sprite_from([
        '................',
        '.....oooooo.....',
        '....oHHgGHho....',
        '...oHHHggHhho...',
        '..ooHhhhhhhhoo..',
        '...ossssssSxo...',
        '...oseesseexo...',
        '...oseesseexo...',
        '....osseeSxo....',
        '..ooCssssSxkoo..',
        '.osoCCcccccckso.',
        '.oSoCCcccccckSo.',
        '..ooCCccccccko..',
        '...oCcccccccko..',
        '.....oCccccko...',
        '.......occko....'],
        {'o': R['blue'][2], 'e': R['blue'][1], 's': SN[7], 'S': SN[5], 'x': SN[2],
         'H': R['ice'][5], 'h': R['ice'][3], 'g': R['bone'][5], 'G': R['straw'][7],
         'C': SN[6], 'c': SN[4], 'k': SN[1]})
    for y in range(12, 16):
        for x in range((y + 1) % 2, 16, 2):
            img.set(x, y, TRANSPARENT)
    return img


def ship_sprite():
    """A small two-masted sailer from above, bow to the north."""
    legend = {'o': WD[0], 'h': WD[6], 'H': WD[5], 'd': WD[4], 'b': WD[2], 'n': WD[1],
              'w': R['bone'][5], 'W': R['bone'][4], 'v': R['bone'][2], 'r': RD[4],
              'R': RD[5], 'm': WD[1]}
    return sprite_from([
        '.......oo.......',
        '......ohbo......',
        '.....ohddbo.....',
        '....ohHddbbo....',
        '..oooowwwwoooo..',
        '.owwwwwwwwwwwvo.',
        '.oWWWWWWWWWWWvo.',
        '..ooovvvvvvooo..',
        '....ohdmddbo....',
        '...oowwwwwwoo...',
        '..owwwwwwwwwwo..',
        '..oWWWWWWWWWvo..',
        '...oovvvvvvoo...',
        '....ohddddbo....',
        '....ohrRddbo....',
        '.....oooooo.....'], legend)


def monster_frames():
    """Shapes only: the program paints every non-zero pixel in one colour, so holes
    (eyes, gaps between limbs) carry all the detail."""
    shapes = [
        # Horned imp, arms down / arms raised.
        ['................',
         '..#.........#...',
         '..##.......##...',
         '...##.###.##....',
         '....#######.....',
         '....#..#..#.....',
         '....#######.....',
         '.....##.##......',
         '..##########....',
         '.#..######..#...',
         '.#..######..#...',
         '#...######...#..',
         '....##..##......',
         '....##..##......',
         '...###..###.....',
         '................'],
        ['................',
         '..#.........#...',
         '..##.......##...',
         '#..##.###.##..#.',
         '#...#######...#.',
         '##..#..#..#..##.',
         '.##.#######.##..',
         '..###.#.#.###...',
         '...#########....',
         '....#######.....',
         '....#######.....',
         '.....#####......',
         '....##...##.....',
         '....##...##.....',
         '...###...###....',
         '................'],
        # Bat, wings up / wings down.
        ['................',
         '##............##',
         '###..........###',
         '.###...#..#..###.',
         '.####..####.####',
         '..#####.##.####.',
         '..####.####.###.',
         '...###.####.##..',
         '....##########..',
         '.....########...',
         '......######....',
         '.......#..#.....',
         '................',
         '................',
         '................',
         '................'],
        ['................',
         '................',
         '................',
         '.......#..#.....',
         '.......####.....',
         '......#.##.#....',
         '.....########...',
         '...###.####.###.',
         '.#######..#######',
         '#####.#####.####',
         '###...######..##',
         '##.....####...##',
         '#.......##.....#',
         '................',
         '................',
         '................'],
        # Slime, settled / stretched.
        ['................',
         '................',
         '................',
         '................',
         '................',
         '.......##.......',
         '.....######.....',
         '....########....',
         '...###..#..##...',
         '...###..#..###..',
         '..############..',
         '.##############.',
         '.###.######.###.',
         '################',
         '.##############.',
         '................'],
        ['................',
         '................',
         '.......##.......',
         '......####......',
         '.....######.....',
         '.....######.....',
         '....##..##.#....',
         '....##..##.#....',
         '....########....',
         '...##########...',
         '...##########...',
         '...###.####.#...',
         '..############..',
         '..############..',
         '...##########...',
         '................'],
        # Spider, two steps.
        ['................',
         '...#........#...',
         '....#......#....',
         '.#...#.##.#...#.',
         '..#..######..#..',
         '...##########...',
         '.....#.##.#.....',
         '##..########..##',
         '..##########.#..',
         '....########....',
         '..##########.#..',
         '##..########..##',
         '....#.####.#....',
         '...#..####..#...',
         '..#....##....#..',
         '................'],
        ['................',
         '.#..........#...',
         '..#........#....',
         '...#...##..#....',
         '.#..#######..#..',
         '..##########.#..',
         '.....#.##.#.....',
         '.##.########.##.',
         '#.###########.#.',
         '....########....',
         '#.##########.#..',
         '.##.########.##.',
         '....#.####.#....',
         '..#...####...#..',
         '.#.....##.....#.',
         '................'],
    ]
    out = Img(128, 16, 0)
    for i, rows in enumerate(shapes):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row[:16]):
                if ch == '#':
                    out.set(16 * i + x, y, MONSTER)
    return out


def heart():
    img = Img(12, 10, TRANSPARENT)
    inside = set()
    for y in range(10):
        for x in range(12):
            px, py = x + 0.5, y + 0.5
            lobe = min(math.hypot(px - 3.2, py - 3.2), math.hypot(px - 8.8, py - 3.2)) < 3.3
            tip = py >= 3.0 and abs(px - 6.0) <= (10.2 - py) * 0.95
            if lobe or tip:
                inside.add((x, y))
    for (x, y) in inside:
        edge = any((nx, ny) not in inside
                   for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
        if edge:
            c = RD[1]
        elif (x, y) in ((2, 2), (3, 2), (2, 3)):
            c = R['pink'][3]
        elif x + y < 7:
            c = RD[6]
        elif x + y < 12:
            c = RD[5]
        else:
            c = RD[3]
        img.set(x, y, c)
    return img


def darkness():
    """The lit disc around the hero, ragged at the rim; 255 keeps a pixel, 0 blackens it."""
    w, h = 73, 72
    img = Img(w, h, 0)
    cx, cy = w / 2.0, h / 2.0
    for y in range(h):
        for x in range(w):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            a = math.atan2(dy, dx)
            # A rim that wanders like torchlight on rough walls, never past the mask.
            r = (31.0 + 1.4 * math.sin(3 * a + 1.0) + 0.9 * math.sin(7 * a + 2.0)
                 + 0.6 * math.sin(13 * a + 0.5))
            d = math.hypot(dx, dy)
            if d < r - 2.0 or (d < r + 1.0 and rnd(x, y, 73) < (r + 1.0 - d) / 3.0):
                img.set(x, y, 255)
    return img


# ---------------------------------------------------------------------------
# Font: 43 glyphs of 7x8 for the codes 48 to 90
# ---------------------------------------------------------------------------

GLYPHS = {
    '0': ['.#####.', '##...##', '##..###', '##.#.##', '###..##', '##...##', '.#####.'],
    '1': ['..##...', '.###...', '..##...', '..##...', '..##...', '..##...', '.####..'],
    '2': ['.#####.', '##...##', '.....##', '..####.', '.##....', '##.....', '#######'],
    '3': ['.#####.', '##...##', '.....##', '..####.', '.....##', '##...##', '.#####.'],
    '4': ['...###.', '..####.', '.##.##.', '##..##.', '#######', '....##.', '....##.'],
    '5': ['#######', '##.....', '######.', '.....##', '.....##', '##...##', '.#####.'],
    '6': ['..####.', '.##....', '##.....', '######.', '##...##', '##...##', '.#####.'],
    '7': ['#######', '##...##', '....##.', '...##..', '..##...', '..##...', '..##...'],
    '8': ['.#####.', '##...##', '##...##', '.#####.', '##...##', '##...##', '.#####.'],
    '9': ['.#####.', '##...##', '##...##', '.######', '.....##', '....##.', '.####..'],
    ':': ['.......', '..##...', '..##...', '.......', '..##...', '..##...', '.......'],
    ';': ['.......', '.......', '.......', '.......', '.......', '..##...', '..##...'],
    '<': ['..##...', '..##...', '..##...', '..##...', '..##...', '.......', '..##...'],
    '=': ['.......', '.......', '.......', '.#####.', '.......', '.......', '.......'],
    '>': [], '?': [], '@': [],
    'A': ['..###..', '.##.##.', '##...##', '##...##', '#######', '##...##', '##...##'],
    'B': ['######.', '##...##', '##...##', '######.', '##...##', '##...##', '######.'],
    'C': ['.#####.', '##...##', '##.....', '##.....', '##.....', '##...##', '.#####.'],
    'D': ['#####..', '##..##.', '##...##', '##...##', '##...##', '##..##.', '#####..'],
    'E': ['#######', '##.....', '##.....', '######.', '##.....', '##.....', '#######'],
    'F': ['#######', '##.....', '##.....', '######.', '##.....', '##.....', '##.....'],
    'G': ['.#####.', '##...##', '##.....', '##.####', '##...##', '##...##', '.######'],
    'H': ['##...##', '##...##', '##...##', '#######', '##...##', '##...##', '##...##'],
    'I': ['.####..', '..##...', '..##...', '..##...', '..##...', '..##...', '.####..'],
    'J': ['...####', '....##.', '....##.', '....##.', '##..##.', '##..##.', '.####..'],
    'K': ['##...##', '##..##.', '##.##..', '####...', '##.##..', '##..##.', '##...##'],
    'L': ['##.....', '##.....', '##.....', '##.....', '##.....', '##.....', '#######'],
    'M': ['##...##', '###.###', '#######', '##.#.##', '##...##', '##...##', '##...##'],
    'N': ['##...##', '###..##', '####.##', '##.####', '##..###', '##...##', '##...##'],
    'O': ['.#####.', '##...##', '##...##', '##...##', '##...##', '##...##', '.#####.'],
    'P': ['######.', '##...##', '##...##', '######.', '##.....', '##.....', '##.....'],
    'Q': ['.#####.', '##...##', '##...##', '##...##', '##.#.##', '##..##.', '.###.##'],
    'R': ['######.', '##...##', '##...##', '######.', '##.##..', '##..##.', '##...##'],
    'S': ['.#####.', '##...##', '##.....', '.#####.', '.....##', '##...##', '.#####.'],
    'T': ['######.', '..##...', '..##...', '..##...', '..##...', '..##...', '..##...'],
    'U': ['##...##', '##...##', '##...##', '##...##', '##...##', '##...##', '.#####.'],
    'V': ['##...##', '##...##', '##...##', '##...##', '.##.##.', '..###..', '...#...'],
    'W': ['##...##', '##...##', '##...##', '##.#.##', '#######', '###.###', '##...##'],
    'X': ['##...##', '##...##', '.##.##.', '..###..', '.##.##.', '##...##', '##...##'],
    'Y': ['##...##', '##...##', '.##.##.', '..###..', '..###..', '..###..', '..###..'],
    'Z': ['#######', '.....##', '....##.', '...##..', '..##...', '.##....', '#######'],
}

# Letter colours from the top row down: white into cream and gold. The eighth row is
# left as background so lines and highlighted menu bands keep a gap.
LETTER_ROWS = (159, 159, 168, 168, 169, 169, 170, 170)


def font():
    img = Img(43 * 7, 8, 0)
    for code in range(48, 91):
        rows = GLYPHS[chr(code)]
        ox = (code - 48) * 7
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == '#':
                    img.set(ox + x, y, LETTER_ROWS[y])
    return img


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def validate(sheet, sprites, monsters, dark, glyphs):
    """Refuses art that breaks what the program relies on."""
    def tile_colours(n):
        ox, oy = (n % SHEET_COLUMNS) * TILE, (n // SHEET_COLUMNS) * TILE
        return {sheet.get(ox + x, oy + y) for y in range(TILE) for x in range(TILE)}

    problems = []
    for n in (20, 206):
        if not tile_colours(n) <= {SEA_A, SEA_BASE, SEA_B}:
            problems.append(f'tile {n} uses colours other than the sea colours')
        if not {SEA_A, SEA_B} <= tile_colours(n):
            problems.append(f'tile {n} lacks crests in both moving sea colours')
    for n in range(180, 192):
        if not {SEA_A, SEA_B} <= tile_colours(n):
            problems.append(f'shore tile {n} lacks moving sea colours')
    for n in range(220, TILE_COUNT):
        if tile_colours(n) != {BLACK}:
            problems.append(f'reserved tile {n} is not plain black')
    for name, img in sprites:
        if TRANSPARENT not in img.px:
            problems.append(f'sprite sheet {name} has no transparent pixel')
    if set(monsters.px) - {0, MONSTER}:
        problems.append('monster frames use values other than background and shape')
    if set(dark.px) != {0, 255}:
        problems.append('darkness mask uses values other than 0 and 255')
    if set(glyphs.px) - {0, *LETTER}:
        problems.append('font uses colours other than background and the letter colours')
    if problems:
        raise ValueError('; '.join(problems))


def art_files():
    """Every file this script owns, as (path relative to data/, bytes)."""
    pal = build_palette()
    rgb8 = palette_rgb8(pal)
    files = []
    lines = ['GIMP Palette', 'Name: Isles', 'Columns: 16', '#']
    for index, colour in enumerate(rgb8):
        lines.append('{:3d} {:3d} {:3d}\tIndex {}'.format(*colour, index))
    files.append(('palette.gpl', ('\n'.join(lines) + '\n').encode('ascii')))
    sheet, names = tile_sheet()
    files.append(('tiles.png', encode_png(sheet, rgb8)))
    files.append(('tiles.tsx', tileset_xml(names).encode('utf-8')))
    walk, idle = hero_frames()
    sprites = [('player_walk', strip(walk)), ('player_idle', strip(idle)),
               ('player_attack', strip(attack_frames())), ('characters', strip(characters())),
               ('ship', ship_sprite()), ('heart', heart())]
    monsters, dark, glyphs = monster_frames(), darkness(), font()
    validate(sheet, sprites, monsters, dark, glyphs)
    for name, img in sprites:
        files.append((f'sprites/{name}.png', encode_png(img, rgb8)))
    files.append(('sprites/monsters.png', encode_png(monsters, rgb8)))
    files.append(('sprites/darkness.png', encode_png(dark, rgb8)))
    files.append(('font.png', encode_png(glyphs, rgb8)))
    return files


def same_content(path, data):
    """True when the file at path holds data, or a PNG with the same header, palette and
    pixels (another zlib may pack the same image differently)."""
    try:
        with open(path, 'rb') as f:
            old = f.read()
    except OSError:
        return False
    if old == data:
        return True
    if path.endswith('.png'):
        a, b = decode_png(old), decode_png(data)
        return a is not None and a == b
    return False


def write_files(out_dir, files):
    for rel, data in files:
        path = os.path.join(out_dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description='Draw the game art into data/.')
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--out', default=os.path.join(here, '..', 'data'),
                        help='folder to write into (default: data/)')
    parser.add_argument('--check', action='store_true',
                        help='redraw into a temporary folder and report files that differ')
    args = parser.parse_args(argv)
    files = art_files()
    if not args.check:
        write_files(args.out, files)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        write_files(tmp, files)
        differing = [rel for rel, data in files
                     if not same_content(os.path.join(args.out, rel), data)]
    for rel in differing:
        path = os.path.relpath(os.path.join(args.out, rel))
        print(f'make_art: {path} differs from what the script draws', file=sys.stderr)
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
