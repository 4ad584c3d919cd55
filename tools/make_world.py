#!/usr/bin/env python3
"""Builds the world of Isles: the maps, the people and their texts, the battle sequences.

    python3 tools/make_world.py            write everything into data/ (and docs/quest.md)
    python3 tools/make_world.py --check    regenerate into a temporary folder, exit 1 on a difference
    python3 tools/make_world.py --verify   walk the game's rules over the maps and prove the quest

Everything is drawn from fixed seeds, so two runs write the same bytes.
Standard library only.
"""

import argparse
import filecmp
import math
import os
import random
import shutil
import sys
import tempfile
import textwrap
from collections import deque

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------------------
# Tile numbers (the catalogue the art is painted to)
# ---------------------------------------------------------------------------------------
GRASS, GRASS2, FLOWERS, TUFTS, SAND, PATH, SHELLS, COBBLE = 0, 1, 2, 3, 4, 5, 6, 7
PLANKS, CARPET, DSTONE, DCRACK, DMOSS, STAIRS_DOWN, STAIRS_UP = 8, 9, 10, 11, 12, 13, 14
DOOR_OPEN, GATE_OPEN, BRIDGE_EW, BRIDGE_NS, CHECKER, SHIP_RESERVED, DOORMAT = 15, 16, 17, 18, 19, 20, 21
CAVE, PATH2, BLUE_RUG, PLANKS2, INNER_DOOR_OPEN, RUBBLE_FLOOR, PATH_EDGE = 22, 23, 24, 25, 26, 27, 28
FOREST_FLOOR, SNOW, SNOW_TRACKS, MUD = 29, 30, 31, 32
PIER, PIER_END = 64, 65
FIRST_SOLID = 95
LOW_WALL, STONE_BLOCK, CRATE, BOULDER, BUSH, PALM, OAK, PINE, STUMP = 95, 96, 97, 98, 99, 100, 101, 102, 103
CLIFF_FACE, CLIFF_TOP, DEAD_TREE, CACTUS, SNOW_PINE, REEDS = 104, 105, 106, 107, 108, 109
HOUSE_WALL, HOUSE_WINDOW, ROOF_L, ROOF_M, ROOF_R, RIDGE_L, RIDGE_M, RIDGE_R, CHIMNEY = \
    110, 111, 112, 113, 114, 115, 116, 117, 118
TOWER_WALL, DOOR_CLOSED = 119, 120
IWALL, IWALL_SHELF, IWALL_WINDOW, IWALL_EDGE_L, IWALL_EDGE = 125, 126, 127, 128, 129
TABLE, CHAIR, BED_HEAD, BED_FOOT, BOOKSHELF, BARREL, POT, FIREPLACE, COUNTER, PLANT = \
    130, 131, 132, 133, 134, 135, 136, 137, 138, 139
INNER_DOOR_CLOSED, GATE_CLOSED, WARDROBE, ANVIL, CAULDRON, TAPESTRY = 140, 141, 142, 143, 144, 145
CHEST, CHEST_OPEN, DCHEST, DCHEST_OPEN = 150, 151, 152, 153
DWALL, DWALL_TOP, DWALL_SCONCE, DPILLAR, RUBBLE, BONES, DWALL_CRACKED, CHASM = \
    160, 161, 162, 163, 164, 165, 166, 167
SIGN, WELL, STATUE, FENCE, FENCE_POST, GRAVE, LAMP, HAY, STALL, FLOWER_BOX = \
    170, 171, 172, 173, 174, 175, 176, 177, 178, 179
SHORE_T, SHORE_B, SHORE_L, SHORE_R, SHORE_TL, SHORE_TR, SHORE_BL, SHORE_BR = \
    180, 181, 182, 183, 184, 185, 186, 187
CORNER_TL, CORNER_TR, CORNER_BL, CORNER_BR = 188, 189, 190, 191
SEA_ROCK, REEF, WRECK, LILY = 192, 193, 194, 195
WATER = 206
ARENA_FLOOR = 230

HOME_TILE = (111, 112)           # where the game starts, and where the home spell leads
SHIP_START = (29, 102)           # where the program moors the ship at start-up
TORCH, DECOY_TORCH, ENGINE, HEART, HOME_SPELL = 2, 12, 20, 21, 18

WORLD_W, WORLD_H = 230, 150
VIEW_W, VIEW_H = 20, 12


def walkable(t):
    return t < FIRST_SOLID


# ---------------------------------------------------------------------------------------
# Areas: a tile grid with its four object lists
# ---------------------------------------------------------------------------------------
class Area:
    def __init__(self, number, name, w, h, fill, dark=False):
        self.number = number
        self.name = name
        self.w, self.h = w, h
        self.t = [fill] * (w * h)
        self.dark = dark
        self.exits = []        # (x, y, arrivalX, arrivalY, area)
        self.blocks = []       # (x, y, tile)
        self.locks = []        # (x, y, openTile, requiredItem, rewardItem)
        self.characters = []   # (x, y, sprite, text)

    def get(self, x, y):
        return self.t[(y % self.h) * self.w + (x % self.w)]

    def set(self, x, y, tile):
        self.t[(y % self.h) * self.w + (x % self.w)] = tile

    def rect(self, x0, y0, x1, y1, tile):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, tile)

    def exit(self, x, y, ax, ay, area):
        self.exits.append((x % self.w, y % self.h, ax, ay, area))

    def lock(self, x, y, open_tile, required=0, reward=0):
        self.locks.append((x % self.w, y % self.h, open_tile, required, reward))

    def block(self, x, y, tile):
        self.blocks.append((x % self.w, y % self.h, tile))

    def character(self, x, y, text):
        self.characters.append((x % self.w, y % self.h, PEOPLE[text][1], text))

    def exit_at(self, x, y):
        return any(e[0] == x and e[1] == y for e in self.exits)


def write_tmx(area, path):
    gid = [t + 1 for t in area.t]
    rows = []
    for y in range(area.h):
        rows.append(",".join(str(g) for g in gid[y * area.w:(y + 1) * area.w]))
    out = []
    oid = 1
    groups = []
    layer_id = 2

    def obj(kind, x, y, props):
        nonlocal oid
        lines = ['  <object id="%d" x="%d" y="%d" width="16" height="16" type="%s">' %
                 (oid, 16 * x, 16 * y, kind), "   <properties>"]
        for name, value in props:
            lines.append('    <property name="%s" type="int" value="%d"/>' % (name, value))
        lines += ["   </properties>", "  </object>"]
        oid += 1
        return lines

    for gname, kind, items, names in (
            ("exits", "exit", area.exits, ("arrivalX", "arrivalY", "area")),
            ("blocks", "block", area.blocks, ("tile",)),
            ("locks", "lock", area.locks, ("openTile", "requiredItem", "rewardItem")),
            ("characters", "character", area.characters, ("sprite", "text"))):
        if not items:
            continue
        g = [' <objectgroup id="%d" name="%s">' % (layer_id, gname)]
        layer_id += 1
        for it in items:
            g += obj(kind, it[0], it[1], list(zip(names, it[2:])))
        g.append(" </objectgroup>")
        groups.append(g)

    out.append('<?xml version="1.0" encoding="UTF-8"?>')
    out.append('<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" '
               'renderorder="right-down" width="%d" height="%d" tilewidth="16" tileheight="16" '
               'infinite="0" nextlayerid="%d" nextobjectid="%d">' % (area.w, area.h, layer_id, oid))
    if area.dark:
        out += [" <properties>", '  <property name="dark" type="bool" value="true"/>', " </properties>"]
    out.append(' <tileset firstgid="1" source="../tiles.tsx"/>')
    out.append(' <layer id="1" name="tiles" width="%d" height="%d">' % (area.w, area.h))
    out.append('  <data encoding="csv">')
    out.append(",\n".join(rows))
    out.append("</data>")
    out.append(" </layer>")
    for g in groups:
        out += g
    out.append("</map>")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


# ---------------------------------------------------------------------------------------
# Small helpers: periodic noise, grid searches
# ---------------------------------------------------------------------------------------
class PeriodicNoise:
    """Value noise on a lattice that tiles the map exactly, so it wraps without a seam."""

    def __init__(self, seed, w, h, octaves):
        rng = random.Random(seed)
        self.w, self.h = w, h
        self.octaves = []
        for nx, ny, weight in octaves:
            lattice = [[rng.random() for _ in range(nx)] for _ in range(ny)]
            self.octaves.append((nx, ny, weight, lattice))
        self.total = sum(o[2] for o in self.octaves)

    def at(self, x, y):
        value = 0.0
        for nx, ny, weight, lattice in self.octaves:
            fx = (x % self.w) * nx / self.w
            fy = (y % self.h) * ny / self.h
            ix, iy = int(fx), int(fy)
            tx, ty = fx - ix, fy - iy
            tx = tx * tx * (3 - 2 * tx)
            ty = ty * ty * (3 - 2 * ty)
            a = lattice[iy % ny][ix % nx]
            b = lattice[iy % ny][(ix + 1) % nx]
            c = lattice[(iy + 1) % ny][ix % nx]
            d = lattice[(iy + 1) % ny][(ix + 1) % nx]
            value += weight * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty)
        return value / self.total


def torus_delta(a, b, size):
    d = (a - b) % size
    return d - size if d > size // 2 else d


N4 = ((0, -1), (0, 1), (-1, 0), (1, 0))


def search_path(w, h, start, goals, cost, wrap=True):
    """Cheapest 4-connected path from start to any goal; cost(x, y) is None for a wall.
    Returns the list of cells from start to the goal reached, or None."""
    import heapq
    goals = set(goals)
    best = {start: 0}
    came = {start: None}
    heap = [(0, start)]
    while heap:
        c, cell = heapq.heappop(heap)
        if cell in goals:
            path = []
            while cell is not None:
                path.append(cell)
                cell = came[cell]
            return path[::-1]
        if c > best.get(cell, 1 << 60):
            continue
        for dx, dy in N4:
            nx, ny = cell[0] + dx, cell[1] + dy
            if wrap:
                nx, ny = nx % w, ny % h
            elif not (0 <= nx < w and 0 <= ny < h):
                continue
            step = cost(nx, ny)
            if step is None:
                continue
            nc = c + step
            if nc < best.get((nx, ny), 1 << 60):
                best[(nx, ny)] = nc
                came[(nx, ny)] = cell
                heapq.heappush(heap, (nc, (nx, ny)))
    return None


def flood(w, h, starts, passable, wrap=True):
    seen = set()
    todo = deque()
    for s in starts:
        if passable(*s) and s not in seen:
            seen.add(s)
            todo.append(s)
    while todo:
        x, y = todo.popleft()
        for dx, dy in N4:
            nx, ny = x + dx, y + dy
            if wrap:
                nx, ny = nx % w, ny % h
            elif not (0 <= nx < w and 0 <= ny < h):
                continue
            if (nx, ny) not in seen and passable(nx, ny):
                seen.add((nx, ny))
                todo.append((nx, ny))
    return seen


# ---------------------------------------------------------------------------------------
# The world map
# ---------------------------------------------------------------------------------------
# Shore tiles by the land they show: (tile, land that must be there, land that may be there)
SHORE_SHAPES = (
    (SHORE_T, {"n"}, {"n", "nw", "ne"}),
    (SHORE_B, {"s"}, {"s", "sw", "se"}),
    (SHORE_L, {"w"}, {"w", "nw", "sw"}),
    (SHORE_R, {"e"}, {"e", "ne", "se"}),
    (SHORE_TL, {"n", "w"}, {"n", "w", "nw", "ne", "sw"}),
    (SHORE_TR, {"n", "e"}, {"n", "e", "ne", "nw", "se"}),
    (SHORE_BL, {"s", "w"}, {"s", "w", "sw", "nw", "se"}),
    (SHORE_BR, {"s", "e"}, {"s", "e", "se", "ne", "sw"}),
    (CORNER_TL, {"nw"}, {"nw"}),
    (CORNER_TR, {"ne"}, {"ne"}),
    (CORNER_BL, {"sw"}, {"sw"}),
    (CORNER_BR, {"se"}, {"se"}),
    (WATER, set(), set()),
)
DIRS8 = {"n": (0, -1), "s": (0, 1), "w": (-1, 0), "e": (1, 0),
         "nw": (-1, -1), "ne": (1, -1), "sw": (-1, 1), "se": (1, 1)}


def shore_tile(land, w, h, x, y):
    """The shore tile for water at (x, y), or None when no tile shows that land."""
    around = {k for k, (dx, dy) in DIRS8.items() if land[((y + dy) % h) * w + (x + dx) % w]}
    for tile, must, may in SHORE_SHAPES:
        if must <= around <= may:
            return tile
    return None


ISLANDS = (
    # name, theme, ellipses (centre x, centre y, radius x, radius y), coast wobble, bays
    ("home", "meadow", ((76, 106, 47, 19), (62, 91, 24, 12), (100, 119, 22, 11), (48, 118, 18, 10),
                        (108, 108, 17, 11), (30, 118, 8, 5), (86, 84, 9, 6), (122, 122, 7, 6)), 0.45,
     ((88, 129, 8, 5), (96, 91, 5, 4), (36, 88, 6, 6), (66, 128, 6, 4))),
    ("forest", "forest", ((52, 32, 26, 14), (36, 24, 12, 9), (68, 41, 12, 8), (28, 38, 8, 5)), 0.5,
     ((56, 18, 7, 4), (44, 45, 5, 4))),
    ("swamp", "swamp", ((160, 80, 22, 14), (148, 91, 10, 8), (172, 70, 9, 7), (180, 88, 7, 5)), 0.55,
     ((150, 70, 5, 4),)),
    ("desert", "desert", ((222, 62, 20, 16), (236, 70, 11, 10), (212, 50, 8, 7), (226, 82, 6, 5)), 0.45,
     ((206, 66, 5, 5), (238, 52, 5, 4))),
    ("snow", "snow", ((170, 146, 25, 13), (186, 153, 11, 8), (154, 139, 9, 6), (194, 141, 6, 4)), 0.45,
     ((170, 132, 6, 3), (160, 157, 5, 3))),
    ("beacon", "rock", ((110, 44, 9, 6), (102, 48, 4, 3)), 0.35, ()),
    ("islet", "rock", ((200, 113, 4, 3),), 0.3, ()),
    ("islet", "rock", ((16, 58, 5, 4),), 0.3, ()),
    ("islet", "rock", ((134, 27, 4, 3),), 0.3, ()),
    ("islet", "meadow", ((212, 128, 6, 3),), 0.3, ()),
    ("islet", "rock", ((92, 141, 3, 2),), 0.3, ()),
)


class World:
    """Paints the world map: a land mask, shores, terrain, then the hand-placed places."""

    def __init__(self):
        self.area = Area(0, "the world", WORLD_W, WORLD_H, WATER)
        self.land = [False] * (WORLD_W * WORLD_H)
        self.island_of = [-1] * (WORLD_W * WORLD_H)
        # cells that must stay walkable (roads, door steps, piers) and cells that hold a
        # structure, which the clean-up may not clear
        self.keep = set()
        self.structure = set()
        self.doors = {}          # house area -> (door x, door y)
        self.moorings = []       # water tiles beside a pier
        self.solid_objects = set()   # where people stand
        self.places = {}         # named points for texts and the quest notes
        self.rng = random.Random(20240611)
        self.noise = PeriodicNoise(7, WORLD_W, WORLD_H, ((10, 10, 1.0), (23, 15, 0.7), (46, 30, 0.35),
                                                         (115, 75, 0.12)))
        self.detail = PeriodicNoise(8, WORLD_W, WORLD_H, ((23, 15, 1.0), (46, 30, 0.7), (115, 75, 0.4)))
        self.forest = PeriodicNoise(9, WORLD_W, WORLD_H, ((10, 10, 1.0), (23, 15, 0.8), (46, 30, 0.5)))

    # -- land and sea ---------------------------------------------------------------
    def idx(self, x, y):
        return (y % WORLD_H) * WORLD_W + (x % WORLD_W)

    def is_land(self, x, y):
        return self.land[self.idx(x, y)]

    def make_land(self, forced_land, forced_water):
        for y in range(WORLD_H):
            for x in range(WORLD_W):
                best, owner = -9.0, -1
                wobble_noise = (self.noise.at(x, y) - 0.5) * 2.0
                for i, (_, _, ellipses, wobble, bays) in enumerate(ISLANDS):
                    f = -9.0
                    for cx, cy, rx, ry in ellipses:
                        dx = torus_delta(x, cx, WORLD_W) / rx
                        dy = torus_delta(y, cy, WORLD_H) / ry
                        f = max(f, 1.0 - (dx * dx + dy * dy))
                    for cx, cy, rx, ry in bays:
                        dx = torus_delta(x, cx, WORLD_W) / rx
                        dy = torus_delta(y, cy, WORLD_H) / ry
                        f = min(f, dx * dx + dy * dy - 1.0)
                    f += wobble * wobble_noise
                    if f > best:
                        best, owner = f, i
                i = self.idx(x, y)
                self.land[i] = best > 0.0
                self.island_of[i] = owner
        for (x0, y0, x1, y1) in forced_land:
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    self.land[self.idx(x, y)] = True
        for (x0, y0, x1, y1) in forced_water:
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    self.land[self.idx(x, y)] = False
        self.settle_coast()

    def settle_coast(self):
        """Water that no shore tile can show (a one-tile channel, land on three sides)
        becomes land, until every coast cell has its tile. Tiny specks of land sink."""
        changed = True
        while changed:
            changed = False
            for y in range(WORLD_H):
                for x in range(WORLD_W):
                    i = self.idx(x, y)
                    if not self.land[i] and shore_tile(self.land, WORLD_W, WORLD_H, x, y) is None:
                        self.land[i] = True
                        changed = True
            seen = set()
            for y in range(WORLD_H):
                for x in range(WORLD_W):
                    if self.land[self.idx(x, y)] and (x, y) not in seen:
                        part = flood(WORLD_W, WORLD_H, [(x, y)], self.is_land)
                        seen |= part
                        if len(part) < 6:
                            for (px, py) in part:
                                self.land[self.idx(px, py)] = False
                            changed = True

    def paint_sea_and_ground(self):
        a = self.area
        dist = self.coast_distance()
        for y in range(WORLD_H):
            for x in range(WORLD_W):
                i = self.idx(x, y)
                if not self.land[i]:
                    a.set(x, y, shore_tile(self.land, WORLD_W, WORLD_H, x, y))
                    continue
                theme = ISLANDS[self.island_of[i]][1]
                a.set(x, y, self.ground(theme, x, y, dist[i]))
        self.dist = dist

    def coast_distance(self):
        dist = [99] * (WORLD_W * WORLD_H)
        todo = deque()
        for y in range(WORLD_H):
            for x in range(WORLD_W):
                if not self.land[self.idx(x, y)]:
                    dist[self.idx(x, y)] = 0
                    todo.append((x, y))
        while todo:
            x, y = todo.popleft()
            d = dist[self.idx(x, y)]
            for dx, dy in DIRS8.values():
                j = self.idx(x + dx, y + dy)
                if dist[j] > d + 1:
                    dist[j] = d + 1
                    todo.append(((x + dx) % WORLD_W, (y + dy) % WORLD_H))
        return dist

    def ground(self, theme, x, y, d):
        n = self.detail.at(x, y)
        r = self.rng.random()
        if theme == "desert":
            if d <= 1:
                return SHELLS if r < 0.12 else SAND
            return SAND
        if d <= 1 or (d == 2 and n < 0.45):
            return SHELLS if r < 0.08 else SAND
        if theme == "snow":
            return SNOW_TRACKS if r < 0.04 else SNOW
        if theme == "swamp":
            if n > 0.56:
                return MUD
            return TUFTS if r < 0.3 else (GRASS2 if n < 0.4 else FOREST_FLOOR)
        if theme == "forest":
            if self.forest.at(x, y) > 0.45:
                return FOREST_FLOOR
            return GRASS if n < 0.5 else GRASS2
        if theme == "rock":
            return TUFTS if r < 0.3 else GRASS2
        # meadow
        if n > 0.68 and r < 0.5:
            return FLOWERS
        if r < 0.1:
            return TUFTS
        return GRASS if n < 0.48 else GRASS2

    # -- structures -------------------------------------------------------------------
    def stamp(self, x, y, rows, legend):
        """Writes a little drawing; every cell of it becomes a structure."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == " ":
                    continue
                cx, cy = (x + dx) % WORLD_W, (y + dy) % WORLD_H
                assert self.is_land(cx, cy), "structure off the land at %d,%d" % (cx, cy)
                self.area.set(cx, cy, legend[ch])
                self.structure.add((cx, cy))

    def house(self, area_no, x, y, w, h, door_dx, chimney=None, locked=0, style="cottage"):
        """A house front seen from the south: ridge, roof, walls, a door in the bottom row.
        Returns the door tile; the exit and the tile below it are set up too."""
        rows = []
        if style == "tower":
            rows = ["T" * w for _ in range(h)]
            rows[1] = "".join("W" if i % 2 == 1 else "T" for i in range(w))
        else:
            ridge = "[" + "=" * (w - 2) + "]"
            if chimney is not None:
                ridge = ridge[:chimney] + "C" + ridge[chimney + 1:]
            rows.append(ridge)
            for _ in range(h - 3):
                rows.append("<" + "-" * (w - 2) + ">")
            rows.append("".join("o" if 0 < i < w - 1 and i % 2 == 0 else "|" for i in range(w)))
            rows.append("".join("o" if 0 < i < w - 1 and i % 3 == 1 else "|" for i in range(w)))
        dx, dy = door_dx, h - 1
        rows[dy] = rows[dy][:dx] + "D" + rows[dy][dx + 1:]
        legend = {"[": RIDGE_L, "=": RIDGE_M, "]": RIDGE_R, "C": CHIMNEY, "<": ROOF_L, "-": ROOF_M,
                  ">": ROOF_R, "|": HOUSE_WALL, "o": HOUSE_WINDOW, "T": TOWER_WALL, "W": HOUSE_WINDOW,
                  "D": DOOR_CLOSED if locked else DOOR_OPEN}
        self.stamp(x, y, rows, legend)
        door = ((x + dx) % WORLD_W, (y + dy) % WORLD_H)
        step = (door[0], (door[1] + 1) % WORLD_H)
        self.doors[area_no] = door
        if locked:
            self.area.lock(door[0], door[1], DOOR_OPEN, locked, 0)
        # the door tile itself may be walked on once open, it is not a structure to clear
        self.keep.add(step)
        self.area.set(*step, PATH)
        return door

    def plateau(self, cells, mouths=()):
        """A rocky hill: cliff tops, a cliff face along its southern rim, cave mouths in it."""
        cells = set(cells)
        for (x, y) in cells:
            below = (x, (y + 1) % WORLD_H)
            self.area.set(x, y, CLIFF_FACE if below not in cells else CLIFF_TOP)
            self.structure.add((x, y))
        for (x, y) in mouths:
            assert (x, y) in cells and (x, y + 1) not in cells
            assert (x - 1, y) in cells and (x + 1, y) in cells and (x, y - 1) in cells
            self.area.set(x, y, CAVE)
            self.keep.add((x, y + 1))
            self.area.set(x, y + 1, PATH)

    def pier(self, land_x, y, step):
        """A pier from the land cell (land_x, y) out over the shore into open water, in
        direction step (-1 west, +1 east). Returns the mooring tile beyond its end."""
        a = self.area
        x = (land_x + step) % WORLD_W
        assert self.is_land(land_x, y) and not self.is_land(x, y)
        cells = []
        while a.get(x, y) != WATER or a.get(x, y - 1) != WATER or a.get(x, y + 1) != WATER:
            cells.append(x)
            x = (x + step) % WORLD_W
        cells.append(x)          # one plank over open water, so the ship lies clear of the shore
        x = (x + step) % WORLD_W
        for cx in cells:
            a.set(cx, y, PIER)
            self.keep.add((cx, y))
        assert a.get(x, y) == WATER
        self.keep.add((land_x, y))
        self.moorings.append((x, y))
        return (x, y)

    def road(self, a, b, width=1, tile=PATH, bridge=True):
        """A road between two land cells, round structures; over a river it becomes a bridge."""
        ar = self.area

        def cost(x, y):
            if (x, y) in self.structure:
                return None
            if not self.is_land(x, y):
                if not bridge or (x, y) not in self.river:
                    return None
                return 8
            t = ar.get(x, y)
            base = 1 if t in (PATH, PATH2, COBBLE, PIER, BRIDGE_EW, BRIDGE_NS) else 3
            return base + (self.detail.at(x * 3, y * 3) > 0.6)

        path = search_path(WORLD_W, WORLD_H, a, [b], cost)
        assert path, "no road from %s to %s" % (a, b)
        for i, (x, y) in enumerate(path):
            cells = [(x, y)]
            if width > 1 and i + 1 < len(path):
                nx, ny = path[i + 1]
                cells.append((x, y + 1) if nx != x else (x + 1, y))
            for (cx, cy) in cells:
                cx, cy = cx % WORLD_W, cy % WORLD_H
                if (cx, cy) in self.structure:
                    continue
                if not self.is_land(cx, cy):
                    if (cx, cy) in self.river:
                        horizontal = any(p[1] == cy and p != (cx, cy) for p in path[max(0, i - 1):i + 2])
                        ar.set(cx, cy, BRIDGE_EW if horizontal else BRIDGE_NS)
                        self.keep.add((cx, cy))
                        self.structure.add((cx, cy))
                    continue
                t = ar.get(cx, cy)
                if t in (COBBLE, PIER, BRIDGE_EW, BRIDGE_NS):
                    continue
                if self.dist[self.idx(cx, cy)] <= 1 and tile == PATH:
                    ar.set(cx, cy, SAND)
                else:
                    ar.set(cx, cy, PATH2 if tile == PATH and self.rng.random() < 0.15 else tile)
                self.keep.add((cx, cy))
        return path

    # -- dressing -----------------------------------------------------------------------
    def free_ground(self, x, y):
        x, y = x % WORLD_W, y % WORLD_H
        return (self.is_land(x, y) and (x, y) not in self.keep and (x, y) not in self.structure
                and (x, y) not in self.solid_objects and walkable(self.area.get(x, y)))

    def spot_for_person(self, near):
        """The free tile nearest to near beside a road, with room around it."""
        a = self.area
        seen = {near}
        todo = deque([near])
        while todo:
            x, y = todo.popleft()
            t = a.get(x, y)
            ok = walkable(t) and (x, y) not in self.structure and ((x, y) not in self.keep or t == COBBLE)
            if ok and all(abs(torus_delta(x, c[0], WORLD_W)) + abs(torus_delta(y, c[1], WORLD_H)) > 2
                          for c in self.solid_objects):
                around = [((x + dx) % WORLD_W, (y + dy) % WORLD_H) for dx, dy in N4]
                if (sum(1 for c in around if walkable(a.get(*c)) and c not in self.structure) >= 3
                        and any(c in self.keep for c in around)):
                    return (x, y)
            for dx, dy in N4:
                c = ((x + dx) % WORLD_W, (y + dy) % WORLD_H)
                if c not in seen and self.is_land(*c):
                    seen.add(c)
                    todo.append(c)
        raise AssertionError("no place for a person near %s" % (near,))

    def decorate(self):
        a = self.area
        for y in range(WORLD_H):
            for x in range(WORLD_W):
                if not self.free_ground(x, y):
                    continue
                i = self.idx(x, y)
                theme = ISLANDS[self.island_of[i]][1]
                d = self.dist[i]
                f = self.forest.at(x, y)
                r = self.rng.random()
                tile = None
                if theme == "meadow":
                    if f > 0.6 and d > 2:
                        if r < 0.5:
                            tile = OAK if r < 0.33 else (PINE if r < 0.44 else BUSH)
                        else:
                            a.set(x, y, FOREST_FLOOR if r < 0.8 else TUFTS)
                    elif d > 1:
                        tile = (BUSH if r < 0.018 else BOULDER if r < 0.026 else STUMP if r < 0.03
                                else OAK if r < 0.042 else None)
                elif theme == "forest":
                    if f > 0.45 and d > 1:
                        if r < 0.55:
                            tile = PINE if r < 0.3 else (OAK if r < 0.45 else (BUSH if r < 0.52 else STUMP))
                    elif d > 1:
                        tile = PINE if r < 0.04 else (BUSH if r < 0.06 else None)
                elif theme == "swamp":
                    if d > 1 and a.get(x, y) != MUD:
                        tile = (DEAD_TREE if r < 0.05 else BUSH if r < 0.09 else STUMP if r < 0.105
                                else None)
                    elif d > 1:
                        tile = DEAD_TREE if r < 0.03 else None
                elif theme == "desert":
                    # the art paints cacti on sand; trees and rocks stand on grass
                    if d > 1:
                        tile = CACTUS if r < (0.07 if f > 0.55 else 0.025) else None
                elif theme == "snow":
                    if f > 0.5 and d > 1:
                        tile = SNOW_PINE if r < 0.45 else None
                    elif d > 1:
                        tile = SNOW_PINE if r < 0.04 else None
                elif theme == "rock":
                    if d > 1:
                        tile = BOULDER if r < 0.07 else (BUSH if r < 0.1 else None)
                if tile is not None:
                    a.set(x, y, tile)

    def sea_dressing(self):
        a = self.area
        for y in range(WORLD_H):
            for x in range(WORLD_W):
                if a.get(x, y) != WATER:
                    continue
                if any(a.get(x + dx, y + dy) != WATER for dx in range(-1, 2) for dy in range(-1, 2)):
                    continue
                if any(abs(torus_delta(x, mx, WORLD_W)) < 5 and abs(torus_delta(y, my, WORLD_H)) < 5
                       for mx, my in self.moorings + [SHIP_START]):
                    continue
                near = self.dist[self.idx(x, y)]
                r = self.rng.random()
                if r < 0.0015:
                    a.set(x, y, SEA_ROCK)
                elif r < 0.0025 and near < 8:
                    a.set(x, y, REEF)

    def connect(self, points, anchor):
        """Clears trees, rocks and bushes so that every point can be walked to from the
        anchor; structures and water are never touched."""
        a = self.area

        def passable(x, y):
            return walkable(a.get(x, y)) and (x, y) not in self.solid_objects

        for p in points:
            reach = flood(WORLD_W, WORLD_H, [anchor], passable)
            if p in reach:
                continue

            def cost(x, y):
                if not self.is_land(x, y) and a.get(x, y) not in (PIER, BRIDGE_EW, BRIDGE_NS):
                    return None
                if (x, y) in self.structure or (x, y) in self.solid_objects:
                    return None if not walkable(a.get(x, y)) or (x, y) in self.solid_objects else 0
                return 0 if walkable(a.get(x, y)) else 1

            path = search_path(WORLD_W, WORLD_H, p, reach, cost)
            assert path, "cannot connect %s to %s" % (p, anchor)
            for (x, y) in path:
                if not walkable(a.get(x, y)):
                    theme = ISLANDS[self.island_of[self.idx(x, y)]][1]
                    a.set(x, y, {"snow": SNOW, "desert": SAND, "swamp": MUD}.get(theme, FOREST_FLOOR))


HILLS = (   # the Greyfell hills north of the village; M is the cave of the deep vault
    "       ######",
    "   ##############",
    " ##################",
    "#####################",
    " ###################",
    "  #########M#######",
    "    #######  #####",
)
BARROW = (  # the old barrow in the south-west
    "  #####",
    " #######",
    "#########",
    "####M####",
    " ##   ##",
)
HOUSES = (
    # area, left, top, width, height, door column, chimney column, key for a locked door, style
    (1, 106, 101, 9, 6, 4, 2, 0, "cottage"),     # village hall
    (3, 94, 102, 8, 6, 3, 5, 0, "cottage"),      # the inn
    (5, 96, 110, 6, 5, 2, 4, 0, "cottage"),      # the smithy
    (4, 116, 101, 6, 5, 2, 1, 1, "cottage"),     # the elder's house, locked with the door key
    (9, 104, 118, 6, 5, 3, 1, 0, "cottage"),     # the widow's cottage
    (6, 113, 118, 7, 5, 2, 5, 0, "cottage"),     # the farm
    (7, 82, 92, 5, 4, 2, None, 0, "cottage"),    # the hermit by the river
    (8, 37, 96, 6, 5, 2, 4, 0, "cottage"),       # the harbour master
    (13, 44, 27, 8, 5, 3, 6, 0, "cottage"),      # woodcutter's lodge, Tallpine
    (14, 58, 29, 5, 4, 2, None, 0, "cottage"),   # the kennel, Tallpine
    (15, 155, 73, 5, 4, 2, None, 0, "cottage"),  # witch's hut, Bogmoor
    (16, 162, 82, 5, 4, 2, 3, 0, "cottage"),     # fisher's hut, Bogmoor
    (11, 213, 57, 6, 4, 2, None, 0, "cottage"),  # trader's tent, Sunscar
    (12, 222, 52, 9, 6, 4, None, 0, "tower"),    # sun temple, Sunscar
    (17, 163, 140, 4, 6, 1, None, 11, "tower"),  # the star tower, Frostmark, locked red
    (20, 173, 143, 7, 5, 3, 5, 0, "cottage"),    # trapper's lodge, Frostmark
    (21, 110, 39, 3, 6, 1, None, 0, "tower"),    # the lighthouse, Beacon Rock
)


def build_world(chars):
    w = World()
    a = w.area
    river_line = []
    for y in range(90, 133):
        cx = 76 + round(1.6 * math.sin(y / 6.5))
        river_line.append((cx, y))
    forced_water = [(20, 99, 31, 105)]
    river_cells = set()
    for (cx, y) in river_line:
        for x in range(cx - 1, cx + 2):
            river_cells.add((x, y))
    for y in range(87, 95):                   # the spring pond feeding the river
        for x in range(72, 81):
            if ((x - 76) / 4.2) ** 2 + ((y - 91) / 3.2) ** 2 < 1:
                river_cells.add((x, y))
    for y in range(72, 81):                   # the bog pond
        for x in range(165, 174):
            if ((x - 169) / 4.0) ** 2 + ((y - 76) / 3.2) ** 2 < 1:
                river_cells.add((x, y))
    oasis = (214, 71)
    for y in range(oasis[1] - 4, oasis[1] + 5):           # the oasis of Sunscar
        for x in range(oasis[0] - 5, oasis[0] + 6):
            if ((x - oasis[0]) / 4.0) ** 2 + ((y - oasis[1]) / 3.0) ** 2 < 1:
                river_cells.add((x, y))
    forced_water += [(x, y, x, y) for (x, y) in river_cells]
    forced_land = [(32, 98, 40, 106), (94, 100, 121, 123)]
    w.make_land(forced_land, forced_water)
    w.river = {c for c in river_cells if not w.is_land(*c)}
    w.paint_sea_and_ground()

    # -- home island: hills, barrow, houses, village ----------------------------------
    def ascii_cells(x0, y0, rows):
        cells, mouths = [], []
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in "#M":
                    cells.append((x0 + dx, y0 + dy))
                if ch == "M":
                    mouths.append((x0 + dx, y0 + dy))
        return cells, mouths

    cells, mouths = ascii_cells(53, 79, HILLS)
    w.plateau(cells, mouths)
    w.places["deep"] = mouths[0]
    cells, mouths = ascii_cells(41, 112, BARROW)
    w.plateau(cells, mouths)
    w.places["barrow"] = mouths[0]

    for (no, x, y, hw, hh, ddx, chim, key, style) in HOUSES:
        w.house(no, x, y, hw, hh, ddx, chim, key, style)

    # the square of Tidewick
    for y in range(107, 117):
        for x in range(103, 117):
            if (x, y) not in w.structure:
                a.set(x, y, COBBLE)
                w.keep.add((x, y))
    for (x, y, t) in ((106, 110, WELL), (103, 107, LAMP), (116, 107, LAMP), (103, 116, LAMP),
                      (116, 116, LAMP), (108, 107, FLOWER_BOX), (112, 107, FLOWER_BOX),
                      (105, 115, STALL), (107, 115, STALL), (114, 113, STATUE)):
        a.set(x, y, t)
        w.keep.discard((x, y))
        w.structure.add((x, y))

    def step(no):
        dx, dy = w.doors[no]
        return (dx, dy + 1)

    home_pier = w.pier(32, 102, -1)
    assert home_pier == SHIP_START, home_pier
    w.places["harbour"] = (32, 102)
    east_x = max(x for x in range(100, 140) if w.is_land(x, 110) and all(w.is_land(xx, 110) for xx in range(100, x + 1)))
    w.pier(east_x, 110, 1)
    w.places["east pier"] = (east_x, 110)

    w.road((103, 112), (60, 108), width=2)
    w.road((60, 108), (40, 103), width=2)
    w.road((40, 103), (32, 102), width=1)
    w.road((40, 103), step(8))
    w.road(step(3), (103, 109))
    w.road(step(5), (103, 114))
    w.road(step(3), step(7))
    deep = w.places["deep"]
    w.road(step(7), (deep[0], deep[1] + 1))
    barrow = w.places["barrow"]
    w.road((58, 108), (barrow[0], barrow[1] + 1))
    w.road(step(9), (105, 116))
    w.road(step(6), (114, 116))
    w.road(step(4), (116, 108))
    w.road((116, 110), (east_x, 110))

    # farm fields south of the cottage
    fx0, fy0, fx1, fy1 = 84, 112, 94, 119
    for y in range(fy0, fy1 + 1):
        for x in range(fx0, fx1 + 1):
            edge = x in (fx0, fx1) or y in (fy0, fy1)
            if not w.is_land(x, y):
                continue
            if edge and (x, y) != (89, fy0):
                a.set(x, y, FENCE_POST if (x in (fx0, fx1) and y in (fy0, fy1)) else FENCE)
                w.structure.add((x, y))
            elif not edge:
                a.set(x, y, HAY if (x * 7 + y * 3) % 11 == 0 else TUFTS)
                if a.get(x, y) == HAY:
                    w.structure.add((x, y))
    w.road((89, fy0), (89, 109))
    # graves by the barrow
    for (x, y) in ((52, 113), (54, 113), (56, 113), (52, 115), (54, 115), (57, 116)):
        a.set(x, y, GRAVE)
        w.structure.add((x, y))

    # -- Tallpine, the forest isle ---------------------------------------------------
    fx = max(x for x in range(30, 90) if w.is_land(x, 36) and w.island_of[w.idx(x, 36)] == 1)
    fp = w.pier(fx, 36, 1)
    w.places["tallpine pier"] = fp
    w.road(step(13), (fx, 36))
    w.road(step(14), step(13))
    # -- Bogmoor, the swamp isle -----------------------------------------------------
    bx = min(x for x in range(130, 180) if w.is_land(x, 80) and w.island_of[w.idx(x, 80)] == 2)
    bp = w.pier(bx, 80, -1)
    w.places["bogmoor pier"] = bp
    w.road(step(15), (bx, 80))
    w.road(step(16), (bx, 80))
    for (x, y) in sorted(w.river):
        if a.get(x, y) == WATER and 165 <= x <= 174:
            a.set(x, y, LILY if (x + y) % 3 == 0 else REEDS if (x * 5 + y) % 7 == 0 else WATER)
    # grass and palms round the oasis
    for y in range(oasis[1] - 7, oasis[1] + 8):
        for x in range(oasis[0] - 8, oasis[0] + 9):
            if w.is_land(x, y) and ((x - oasis[0]) / 6.5) ** 2 + ((y - oasis[1]) / 5.0) ** 2 < 1:
                a.set(x, y, GRASS if (x + 2 * y) % 5 else TUFTS)
                if (x * 7 + y * 3) % 9 == 0 and (x, y) not in w.keep:
                    a.set(x, y, PALM)
                    w.structure.add((x, y))
    # -- Sunscar, the desert isle (it lies across the east-west seam) -----------------
    dx_ = max(x for x in range(200, 260) if w.is_land(x, 66) and w.island_of[w.idx(x, 66)] == 3)
    dp = w.pier(dx_ % WORLD_W, 66, 1)
    w.places["sunscar pier"] = dp
    w.road(step(11), (dx_ % WORLD_W, 66), tile=PATH2)
    w.road(step(12), step(11), tile=PATH2)
    # -- Frostmark, the snow isle (across the north-south seam) -----------------------
    sx = min(x for x in range(140, 200) if w.is_land(x, 146) and w.island_of[w.idx(x, 146)] == 4)
    sp = w.pier(sx, 146, -1)
    w.places["frostmark pier"] = sp
    w.road(step(17), (sx, 146), tile=SNOW_TRACKS)
    w.road(step(20), step(17), tile=SNOW_TRACKS)
    # -- Beacon Rock -------------------------------------------------------------------
    rx = min(x for x in range(95, 125) if w.is_land(x, 45) and w.island_of[w.idx(x, 45)] == 5)
    rp = w.pier(rx, 45, -1)
    w.places["beacon pier"] = rp
    w.road(step(21), (rx, 45), tile=PATH_EDGE)

    # -- small things that make places: signs, lamps, a wreck -----------------------------
    for (x, y, t) in ((deep[0] + 2, deep[1] + 2, SIGN), (barrow[0] - 2, barrow[1] + 2, SIGN),
                      (34, 104, SIGN), (101, 108, SIGN), (86, 98, SIGN), (62, 105, LAMP), (79, 105, LAMP),
                      (92, 106, LAMP), (43, 101, LAMP), (121, 108, SIGN)):
        if w.free_ground(x, y):
            a.set(x, y, t)
            w.structure.add((x, y))
    for (x, y) in ((100, 50), (26, 74), (196, 104)):
        if all(a.get(x + dx, y + dy) == WATER for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            a.set(x, y, WRECK)

    # -- people and outdoor chests -------------------------------------------------------
    piers = {4: (dx_ % WORLD_W, 66), 5: (fx, 36), 6: (bx, 80), 7: (sx, 146), 8: (rx, 45)}
    for (text, near) in chars:
        x, y = w.spot_for_person(near or piers[text])
        a.character(x, y, text)
        w.solid_objects.add((x, y))
    for (x, y, req, reward) in WORLD_CHESTS:
        a.set(x, y, CHEST)
        w.structure.add((x, y))
        a.lock(x, y, CHEST_OPEN, req, reward)
        w.keep.add((x, y + 1))

    w.decorate()
    w.sea_dressing()
    for (x, y) in w.solid_objects:
        assert walkable(a.get(x, y)) and ((x, y) not in w.keep or a.get(x, y) == COBBLE), \
            "character on the way at %d,%d" % (x, y)

    # everything a player must reach on an island is tied to that island's pier
    anchors = {0: (32, 102), 1: (fx, 36), 2: (bx, 80), 3: (dx_ % WORLD_W, 66), 4: (sx, 146), 5: (rx, 45)}
    groups = {k: [] for k in anchors}
    for c in sorted(w.keep):
        k = w.island_of[w.idx(*c)]
        if k in groups and w.is_land(*c):
            groups[k].append(c)
    for k, pts in groups.items():
        w.connect(pts, anchors[k])
    w.anchors = anchors
    return w


# ---------------------------------------------------------------------------------------
# Previews (a quick look at the maps, before or without the art)
# ---------------------------------------------------------------------------------------
def write_png(path, w, h, rgb_rows):
    import struct
    import zlib
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def sketch_colour(t):
    if t == WATER:
        return (40, 80, 200)
    if 180 <= t <= 191:
        return (90, 140, 220)
    if t in (SEA_ROCK, REEF, WRECK, LILY):
        return (30, 50, 120)
    table = {GRASS: (70, 160, 60), GRASS2: (80, 170, 70), FLOWERS: (150, 180, 80), TUFTS: (60, 140, 50),
             SAND: (230, 210, 140), SHELLS: (240, 220, 170), PATH: (170, 130, 80), PATH2: (160, 120, 70),
             COBBLE: (150, 150, 150), FOREST_FLOOR: (40, 100, 40), SNOW: (240, 240, 250),
             SNOW_TRACKS: (220, 220, 235), MUD: (100, 90, 50), PIER: (120, 80, 30), PIER_END: (120, 80, 30),
             BRIDGE_EW: (140, 90, 40), BRIDGE_NS: (140, 90, 40), CAVE: (10, 10, 10), PATH_EDGE: (140, 150, 80),
             DOOR_OPEN: (255, 0, 255), DOOR_CLOSED: (255, 0, 0), OAK: (20, 90, 20), PINE: (10, 70, 30),
             SNOW_PINE: (60, 110, 90), PALM: (60, 140, 40), CACTUS: (100, 150, 60), BUSH: (40, 120, 40),
             BOULDER: (110, 110, 110), CLIFF_FACE: (100, 80, 60), CLIFF_TOP: (130, 110, 80),
             DEAD_TREE: (90, 70, 50), REEDS: (110, 150, 90), CHEST: (255, 220, 0), DCHEST: (255, 220, 0),
             DSTONE: (90, 90, 100), DCRACK: (80, 80, 95), DMOSS: (70, 100, 80), RUBBLE_FLOOR: (100, 90, 90),
             DWALL: (40, 35, 50), DWALL_TOP: (25, 20, 30), DWALL_SCONCE: (120, 70, 30),
             DWALL_CRACKED: (50, 40, 55), GATE_CLOSED: (255, 60, 0), STAIRS_UP: (0, 255, 255),
             STAIRS_DOWN: (0, 200, 200), DOORMAT: (255, 128, 255), PLANKS: (180, 130, 70),
             PLANKS2: (170, 120, 60), CHECKER: (200, 200, 190), CARPET: (180, 40, 40), BLUE_RUG: (40, 60, 180),
             IWALL: (90, 60, 40), INNER_DOOR_CLOSED: (255, 0, 0), INNER_DOOR_OPEN: (255, 0, 255),
             ARENA_FLOOR: (120, 100, 70), CHASM: (0, 0, 0), STONE_BLOCK: (200, 200, 255),
             CRATE: (200, 160, 255)}
    if t in table:
        return table[t]
    if 110 <= t <= 119:
        return (150, 60, 40) if t >= 112 else (200, 180, 150)
    if 125 <= t <= 129 or t == 145:
        return (90, 60, 40)
    if t < FIRST_SOLID:
        return (120, 170, 100)
    return (60, 40, 20)


def sketch(area, path, scale=1, objects=True):
    marks = {}
    if objects:
        for e in area.exits:
            marks[(e[0], e[1])] = (255, 0, 255)
        for b in area.blocks:
            marks[(b[0], b[1])] = (255, 255, 255)
        for l in area.locks:
            marks[(l[0], l[1])] = (255, 255, 0)
        for c in area.characters:
            marks[(c[0], c[1])] = (255, 80, 0)
    rows = []
    for y in range(area.h):
        row = []
        for x in range(area.w):
            c = marks.get((x, y)) or sketch_colour(area.get(x, y))
            row += list(c) * scale
        for _ in range(scale):
            rows.append(row)
    write_png(path, area.w * scale, area.h * scale, rows)


# ---------------------------------------------------------------------------------------
# House interiors
# ---------------------------------------------------------------------------------------
# floor, floor accent, what stands along the top wall, along the side walls, in the middle
ROOM_KINDS = {
    "living": (PLANKS, CARPET, (WARDROBE, BOOKSHELF, PLANT, POT), (PLANT, POT, BARREL), "table"),
    "bedroom": (PLANKS2, CARPET, ("bed", "bed", WARDROBE, PLANT), (POT, WARDROBE), None),
    "kitchen": (CHECKER, None, (BARREL, POT, CAULDRON, COUNTER), (BARREL, POT, BARREL), "table"),
    "library": (PLANKS2, BLUE_RUG, (BOOKSHELF, BOOKSHELF, BOOKSHELF, PLANT), (BOOKSHELF, BOOKSHELF), "table"),
    "shop": (PLANKS, None, (BARREL, POT, BOOKSHELF), (BARREL, POT), "counter"),
    "forge": (CHECKER, None, (BARREL, ANVIL, BARREL), (BARREL, POT), "anvil"),
    "store": (PLANKS2, None, (BARREL, BARREL, POT), (BARREL, POT, BARREL), None),
    "hall": (CHECKER, CARPET, (PLANT, STATUE, PLANT), (PLANT, POT), "table"),
    "cellar": (CHECKER, None, (BARREL, BARREL, POT), (BARREL, POT), None),
    "temple": (CHECKER, BLUE_RUG, (STATUE, PLANT, STATUE), (DPILLAR, PLANT), None),
    "lab": (PLANKS, BLUE_RUG, (BOOKSHELF, CAULDRON, BOOKSHELF), (POT, PLANT), "table"),
    "kennel": (PLANKS2, None, (HAY, BARREL, HAY), (HAY, POT), None),
    "lamp": (CHECKER, None, (BARREL, POT), (POT,), "lamp"),
}


class Room:
    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.kind = "living"
        self.doors = []          # (x, y, other room)

    def cells(self):
        return [(x, y) for y in range(self.y0, self.y1 + 1) for x in range(self.x0, self.x1 + 1)]

    def inside(self, x, y):
        return self.x0 <= x <= self.x1 and self.y0 <= y <= self.y1


class House:
    """Builds one interior from its description: rooms split from the floor, doors between
    them, a doormat back outside, then furniture that never cuts a room off."""

    def __init__(self, plan):
        self.plan = plan
        w, h = plan["size"]
        self.area = Area(plan["no"], plan["name"], w, h, IWALL)
        self.rng = random.Random(plan["seed"])
        self.reserved = set()
        self.solid = set()       # furniture and people
        self.rooms = []
        self.links = []          # (key, exit x, exit y, back arrival x, back arrival y)
        self.split(1, 1, w - 2, h - 2, plan.get("max_room", (11, 7)))
        self.paint_rooms()
        self.entrance = None
        if plan.get("door", True):
            self.make_entrance()
        else:
            self.front = self.rooms[0]
        self.depths()
        self.place_quest()
        self.furnish()

    # -- layout -----------------------------------------------------------------------
    def split(self, x0, y0, x1, y1, max_room):
        rng = self.rng
        w, h = x1 - x0 + 1, y1 - y0 + 1
        can_v = w >= 9
        can_h = h >= 7
        want = w > max_room[0] or h > max_room[1]
        if not want or not (can_v or can_h):
            self.rooms.append(Room(x0, y0, x1, y1))
            return None
        vertical = can_v and (not can_h or w / max_room[0] >= h / max_room[1])
        if vertical:
            sx = rng.randint(x0 + 4, x1 - 4)
            left = len(self.rooms)
            self.split(x0, y0, sx - 1, y1, max_room)
            right = len(self.rooms)
            self.split(sx + 1, y0, x1, y1, max_room)
            self.door_on_line(True, sx, y0, y1, range(left, right), range(right, len(self.rooms)))
        else:
            sy = rng.randint(y0 + 3, y1 - 3)
            top = len(self.rooms)
            self.split(x0, y0, x1, sy - 1, max_room)
            bottom = len(self.rooms)
            self.split(x0, sy + 1, x1, y1, max_room)
            self.door_on_line(False, sy, x0, x1, range(top, bottom), range(bottom, len(self.rooms)))
        return None

    def door_on_line(self, vertical, line, a, b, side1, side2):
        options = []
        for k in range(a + 1, b):
            if vertical:
                c1, c2, door = (line - 1, k), (line + 1, k), (line, k)
            else:
                c1, c2, door = (k, line - 1), (k, line + 1), (k, line)
            r1 = [i for i in side1 if self.rooms[i].inside(*c1)]
            r2 = [i for i in side2 if self.rooms[i].inside(*c2)]
            if not r1 or not r2:
                continue
            # keep doors off the corners of both rooms
            ok = True
            for i, c in ((r1[0], c1), (r2[0], c2)):
                r = self.rooms[i]
                if vertical and (c[1] == r.y0 and r.y1 - r.y0 > 2 or c[1] == r.y1 and r.y1 - r.y0 > 2):
                    ok = False
                if not vertical and (c[0] == r.x0 or c[0] == r.x1):
                    ok = False
            if ok:
                options.append((door, r1[0], r2[0]))
        assert options, "no door on a split of house %d" % self.plan["no"]
        door, i, j = options[self.rng.randrange(len(options))]
        self.rooms[i].doors.append((door[0], door[1], j))
        self.rooms[j].doors.append((door[0], door[1], i))
        self.area.set(door[0], door[1], INNER_DOOR_OPEN)
        for (dx, dy) in N4:
            for k in (1, 2):
                self.reserved.add((door[0] + dx * k, door[1] + dy * k))

    def paint_rooms(self):
        a = self.area
        kinds = list(self.plan["kinds"])
        for n, r in enumerate(self.rooms):
            r.kind = kinds[n % len(kinds)]
            floor, accent, _, _, _ = ROOM_KINDS[r.kind]
            for (x, y) in r.cells():
                a.set(x, y, floor)
            if accent and r.x1 - r.x0 >= 5 and r.y1 - r.y0 >= 4:
                # a rug in the middle of bigger rooms
                for y in range(r.y0 + 1, r.y1):
                    for x in range(r.x0 + 2, r.x1 - 1):
                        a.set(x, y, accent)
        h = a.h
        for x in range(a.w):
            a.set(x, h - 1, IWALL_EDGE_L if x == 0 else IWALL_EDGE)
        for r in self.rooms:
            if r.y0 == 1:
                for x in range(r.x0, r.x1 + 1):
                    roll = self.rng.random()
                    if a.get(x, 0) == IWALL:
                        a.set(x, 0, IWALL_WINDOW if roll < 0.25 else (IWALL_SHELF if roll < 0.4 else
                                                                       (TAPESTRY if r.kind in ("hall", "temple") and roll < 0.6 else IWALL)))
            else:
                for x in range(r.x0, r.x1 + 1):
                    if a.get(x, r.y0 - 1) == IWALL and self.rng.random() < 0.2:
                        a.set(x, r.y0 - 1, IWALL_SHELF)

    def make_entrance(self):
        a = self.area
        bottom = [r for r in self.rooms if r.y1 == a.h - 2]
        front = min(bottom, key=lambda r: (abs((r.x0 + r.x1) / 2 - a.w / 2), r.x0))
        want = self.plan.get("door_x")
        xs = [x for x in range(front.x0 + 1, front.x1) if x != want] if want is None else [want]
        x = xs[len(xs) // 2] if want is None else want
        a.set(x, a.h - 1, DOORMAT)
        self.entrance = (x, a.h - 1)
        self.front = front
        for k in (1, 2):
            self.reserved.add((x, a.h - 1 - k))
        self.reserved.add((x - 1, a.h - 2))
        self.reserved.add((x + 1, a.h - 2))

    def depths(self):
        start = self.rooms.index(self.front)
        depth = {start: 0}
        todo = deque([start])
        while todo:
            i = todo.popleft()
            for (_, _, j) in self.rooms[i].doors:
                if j not in depth:
                    depth[j] = depth[i] + 1
                    todo.append(j)
        assert len(depth) == len(self.rooms)
        self.depth = depth
        leaves = [i for i, r in enumerate(self.rooms) if len(r.doors) == 1 and i != start]
        self.deep = max(leaves, key=lambda i: (depth[i], i)) if leaves else start

    def room_for(self, where):
        if where == "front":
            return self.front
        if where == "deep":
            return self.rooms[self.deep]
        if isinstance(where, int):
            return self.rooms[where]
        others = [r for i, r in enumerate(self.rooms) if i != self.deep] or self.rooms
        return others[self.rng.randrange(len(others))]

    # -- the things that matter ---------------------------------------------------------
    def free(self, x, y):
        return (walkable(self.area.get(x, y)) and (x, y) not in self.solid
                and self.area.get(x, y) not in (DOORMAT, INNER_DOOR_OPEN, STAIRS_UP, STAIRS_DOWN))

    def connected_after(self, cells):
        """Would the house stay in one piece if these cells turned solid?"""
        a = self.area
        blocked = self.solid | set(cells)

        def passable(x, y):
            if (x, y) in blocked:
                return False
            t = a.get(x, y)
            return walkable(t) or t == INNER_DOOR_CLOSED or (x, y) in self.crates

        floor = [(x, y) for y in range(a.h) for x in range(a.w) if passable(x, y)]
        if not floor:
            return False
        reach = flood(a.w, a.h, [floor[0]], passable)
        return len(reach) == len(floor)

    def put(self, cells_tiles, reserve=()):
        cells = [c for c, _ in cells_tiles]
        if any(not self.free(*c) or c in self.reserved for c in cells):
            return False
        if not self.connected_after(cells):
            return False
        for c, t in cells_tiles:
            if t is not None:
                self.area.set(c[0], c[1], t)
            self.solid.add(c)
        for c in reserve:
            self.reserved.add(c)
        return True

    def wall_spots(self, r, side):
        if side == "top":
            return [((x, r.y0), (x, r.y0 + 1)) for x in range(r.x0, r.x1 + 1)]
        if side == "left":
            return [((r.x0, y), (r.x0 + 1, y)) for y in range(r.y0, r.y1 + 1)]
        if side == "right":
            return [((r.x1, y), (r.x1 - 1, y)) for y in range(r.y0, r.y1 + 1)]
        return [((x, r.y1), (x, r.y1 - 1)) for x in range(r.x0, r.x1 + 1)]

    def lock_near(self, c):
        return any(abs(l[0] - c[0]) + abs(l[1] - c[1]) <= 1 for l in self.area.locks)

    def place_chest(self, r, reward, required):
        spots = self.wall_spots(r, "top") + self.wall_spots(r, "left") + self.wall_spots(r, "right")
        self.rng.shuffle(spots)
        spots.sort(key=lambda s: 0 if s[0][1] == r.y0 else 1)
        for cell, front in spots:
            if self.lock_near(cell) or front in self.solid or not self.free(*front):
                continue
            if self.put([(cell, CHEST)], reserve=[front]):
                self.area.lock(cell[0], cell[1], CHEST_OPEN, required, reward)
                return cell
        raise AssertionError("no room for a chest in house %d" % self.plan["no"])

    def place_person(self, r, text):
        cells = r.cells()
        self.rng.shuffle(cells)
        for (x, y) in cells:
            if (x, y) in self.reserved or not self.free(x, y):
                continue
            if any(abs(c[0] - x) + abs(c[1] - y) <= 1 for c in self.area.characters):
                continue
            free_sides = [(x + dx, y + dy) for dx, dy in N4 if self.free(x + dx, y + dy)]
            if len(free_sides) < 2:
                continue
            if self.put([((x, y), None)], reserve=free_sides[:1]):
                self.area.character(x, y, text)
                return (x, y)
        raise AssertionError("no room for a person in house %d" % self.plan["no"])

    def place_stairs(self, r, key, tile):
        a = self.area
        xs = list(range(r.x0 + 1, r.x1))
        self.rng.shuffle(xs)
        for x in xs:
            if r.y0 != 1 or a.get(x, 0) not in (IWALL, IWALL_WINDOW, IWALL_SHELF, TAPESTRY):
                continue
            if (x, 1) in self.solid or (x, 2) in self.solid or not self.free(x, 1):
                continue
            if self.entrance and x == self.entrance[0]:
                continue
            a.set(x, 0, tile)
            self.reserved |= {(x, 1), (x, 2), (x - 1, 1), (x + 1, 1)}
            self.links.append((key, x, 0, x, 1))
            return (x, 0)
        raise AssertionError("no wall for stairs in house %d" % self.plan["no"])

    def place_valve(self, reward, required):
        """A crate in the one gap of a wall across one end of a room, and behind it a pocket
        two tiles deep holding a chest. Pushed twice the crate rests against the pocket's
        far wall, where no push can bring it back: it can never shut anything off."""
        a = self.area
        rooms = [r for i, r in enumerate(self.rooms) if r is not self.front and not getattr(r, "pocket", False)
                 and not (self.plan.get("deep_lock") and i == self.deep)]
        rooms.sort(key=lambda r: (-(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1), r.x0, r.y0))
        options = []
        for r in rooms:
            for side in ("down", "up", "right", "left"):
                if side in ("down", "up"):
                    lo, hi, depth = r.x0, r.x1, r.y1 - r.y0 + 1
                else:
                    lo, hi, depth = r.y0, r.y1, r.x1 - r.x0 + 1

                def at(k, v, r=r, side=side):
                    return {"down": (v, r.y1 - k), "up": (v, r.y0 + k),
                            "right": (r.x1 - k, v), "left": (r.x0 + k, v)}[side]
                if depth < 5 or hi - lo < 3:
                    continue
                if any(walkable(a.get(*at(-1, v))) for v in range(lo - 1, hi + 2)):
                    continue
                if any(walkable(a.get(*at(k, v))) for v in (lo - 1, hi + 1) for k in (0, 1, 2)):
                    continue
                cells = [at(k, v) for k in (0, 1, 2) for v in range(lo, hi + 1)]
                if any(c in self.solid or c in self.reserved for c in cells):
                    continue
                gaps = [v for v in range(lo, hi - 1)
                        if all(at(k, v) not in self.solid for k in (3, 4))]
                if gaps:
                    options.append((r, side, lo, hi, at, gaps))
        if not options:
            raise AssertionError("no room for a crate pocket in house %d" % self.plan["no"])
        r, side, lo, hi, at, gaps = options[0]
        g = gaps[self.rng.randrange(len(gaps))]
        floor = ROOM_KINDS[r.kind][0]
        for v in range(lo, hi + 1):
            a.set(*at(2, v), INNER_DOOR_OPEN if v == g else IWALL)
            a.set(*at(1, v), floor)
            a.set(*at(0, v), floor)
        gate = at(2, g)
        corners = [at(0, lo), at(1, hi)]
        low = Room(min(c[0] for c in corners), min(c[1] for c in corners),
                   max(c[0] for c in corners), max(c[1] for c in corners))
        low.kind, low.pocket = r.kind, True
        low.doors.append((gate[0], gate[1], r))
        if side == "down":
            r.y1 -= 3
        elif side == "up":
            r.y0 += 3
        elif side == "right":
            r.x1 -= 3
        else:
            r.x0 += 3
        r.doors.append((gate[0], gate[1], low))
        self.rooms.append(low)
        self.crates.add(gate)
        a.block(gate[0], gate[1], CRATE)
        self.reserved |= {at(k, v) for k in (0, 1) for v in range(lo, hi + 1)} | {at(3, g), at(4, g)}
        chest = at(1, hi)
        a.set(chest[0], chest[1], CHEST)
        self.solid.add(chest)
        a.lock(chest[0], chest[1], CHEST_OPEN, required, reward)

    def place_quest(self):
        plan = self.plan
        self.crates = set()
        if plan.get("deep_lock"):
            r = self.rooms[self.deep]
            (x, y, _) = r.doors[0]
            self.area.set(x, y, INNER_DOOR_CLOSED)
            self.area.lock(x, y, INNER_DOOR_OPEN, plan["deep_lock"], 0)
        for (key, tile, where) in plan.get("stairs", ()):
            if where == "deep" and plan.get("deep_lock"):
                room = self.rooms[self.deep]
            else:
                top = [i for i, r in enumerate(self.rooms) if r.y0 == 1]
                pick = max if where == "deep" else min
                room = self.rooms[pick(top, key=lambda i: (self.depth[i], -i))]
            self.place_stairs(room, key, tile)
        for (reward, required) in plan.get("valves", ()):
            self.place_valve(reward, required)
        for (reward, required, where) in plan.get("chests", ()):
            self.place_chest(self.room_for(where), reward, required)
        for (text, where) in plan.get("people", ()):
            self.place_person(self.room_for(where), text)

    def furnish(self):
        a = self.area
        rng = self.rng
        for r in self.rooms:
            if getattr(r, "pocket", False):
                continue
            floor, accent, top, sides, middle = ROOM_KINDS[r.kind]
            spots = self.wall_spots(r, "top")
            rng.shuffle(spots)
            for n, (cell, _) in enumerate(spots[:max(1, (r.x1 - r.x0) // 2)]):
                item = top[n % len(top)]
                if item == "bed":
                    self.put([(cell, BED_HEAD), ((cell[0], cell[1] + 1), BED_FOOT)])
                else:
                    self.put([(cell, item)])
            for side in ("left", "right"):
                spots = self.wall_spots(r, side)
                rng.shuffle(spots)
                for n, (cell, _) in enumerate(spots[:max(0, (r.y1 - r.y0) // 3)]):
                    self.put([(cell, sides[n % len(sides)])])
            cx, cy = (r.x0 + r.x1) // 2, (r.y0 + r.y1) // 2
            if middle == "table" and r.x1 - r.x0 >= 5 and r.y1 - r.y0 >= 3:
                self.put([((cx, cy), TABLE), ((cx + 1, cy), TABLE), ((cx - 1, cy), CHAIR),
                          ((cx + 2, cy), CHAIR)])
            elif middle == "counter" and r.x1 - r.x0 >= 5 and r.y1 - r.y0 >= 3:
                self.put([((x, cy), COUNTER) for x in range(r.x0 + 1, r.x1 - 1)])
            elif middle == "anvil":
                self.put([((cx, cy), ANVIL)])
            elif middle == "lamp":
                self.put([((cx, cy), LAMP)])
            # a few loose things, bottom corners mostly
            for cell in ((r.x0, r.y1), (r.x1, r.y1)):
                if rng.random() < 0.5:
                    self.put([(cell, sides[0])])


# ---------------------------------------------------------------------------------------
# Dungeons: drawn from a small set of 20x12 building blocks
# ---------------------------------------------------------------------------------------
BW, BH = 20, 12
OPEN_N, OPEN_E, OPEN_S, OPEN_W = 1, 2, 4, 8
OPENINGS = {OPEN_N: [(9, 0), (10, 0)], OPEN_S: [(9, 11), (10, 11)],
            OPEN_W: [(0, 5), (0, 6)], OPEN_E: [(19, 5), (19, 6)]}
SIDE_OF = {(0, -1): OPEN_N, (1, 0): OPEN_E, (0, 1): OPEN_S, (-1, 0): OPEN_W}


class Template:
    def __init__(self, name, seed):
        self.name = name
        self.g = [[DWALL_TOP] * BW for _ in range(BH)]
        self.rng = random.Random(seed)
        self.stairs = None

    def floor(self, x0, y0, x1, y1, tile=DSTONE):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.g[y][x] = tile

    def is_floor(self, x, y):
        return 0 <= x < BW and 0 <= y < BH and walkable(self.g[y][x])

    def corridor(self, side, cx, cy):
        """A two-wide passage from an opening to the point (cx, cy), with one bend."""
        rng = self.rng
        if side in (OPEN_N, OPEN_S):
            o = 0 if side == OPEN_N else 11
            span = abs(cy - o)
            bend = (o + (cy - o) * rng.randint(1, 2) // 3) if span > 3 else o
            jog = rng.choice((-3, 0, 3)) if span > 3 else 0
            self.floor(9, min(o, bend), 10, max(o, bend))
            self.floor(min(9, 9 + jog), bend, max(10, 10 + jog), min(bend + 1, 11))
            self.floor(9 + jog, min(bend, cy), 10 + jog, max(bend, cy))
            self.floor(min(9 + jog, cx), cy, max(10 + jog, cx + 1), cy + 1)
        else:
            o = 0 if side == OPEN_W else 19
            span = abs(cx - o)
            bend = (o + (cx - o) * rng.randint(1, 2) // 3) if span > 5 else o
            jog = rng.choice((-2, 0, 2)) if span > 5 else 0
            self.floor(min(o, bend), 5, max(o, bend), 6)
            self.floor(bend, min(5, 5 + jog), min(bend + 1, 19), max(6, 6 + jog))
            self.floor(min(bend, cx), 5 + jog, max(bend, cx), 6 + jog)
            self.floor(cx, min(5 + jog, cy), cx + 1, max(6 + jog, cy + 1))

    def connected(self):
        cells = [(x, y) for y in range(BH) for x in range(BW) if self.is_floor(x, y)]
        reach = flood(BW, BH, cells[:1], self.is_floor, wrap=False)
        return len(reach) == len(cells)

    def sprinkle(self, keep):
        rng = self.rng
        for y in range(BH):
            for x in range(BW):
                if self.g[y][x] != DSTONE:
                    continue
                r = rng.random()
                self.g[y][x] = DCRACK if r < 0.12 else DMOSS if r < 0.2 else RUBBLE_FLOOR if r < 0.26 else DSTONE
        # loose rubble and bones where they block nothing
        spots = [(x, y) for y in range(1, BH - 1) for x in range(1, BW - 1)
                 if self.is_floor(x, y) and (x, y) not in keep]
        rng.shuffle(spots)
        for (x, y) in spots[:6]:
            if any(not self.is_floor(x + dx, y + dy) for dx, dy in N4):
                old = self.g[y][x]
                self.g[y][x] = rng.choice((BONES, RUBBLE, BONES))
                if not self.connected():
                    self.g[y][x] = old

    def finish(self):
        rng = self.rng
        for y in range(BH):
            for x in range(BW):
                if self.g[y][x] == DWALL_TOP and self.is_floor(x, y + 1):
                    r = rng.random()
                    self.g[y][x] = DWALL_SCONCE if r < 0.12 else DWALL_CRACKED if r < 0.2 else DWALL
        return self


def make_template(name, seed):
    t = Template(name, seed)
    rng = t.rng
    keep = set()
    for side, cells in OPENINGS.items():
        for (x, y) in cells:
            keep.add((x, y))
    if name == "rock":
        return t.finish()
    if name == "sluice":
        # a wall with one gap, and behind it a pocket two tiles deep: the block in the gap
        # is pushed through to the pocket's far wall, which it can never leave
        for y, row in enumerate(SLUICE):
            for x, ch in enumerate(row):
                t.g[y][x] = DSTONE if ch == "." else DWALL_TOP
        keep |= {(x, y) for y in (7, 8) for x in range(3, 19)} | {(8, 4), (8, 5), (8, 6)}
        assert t.connected()
        t.sprinkle(keep)
        return t.finish()
    if name.startswith("mask"):
        mask = int(name[4:])
        n = bin(mask).count("1")
        if n >= 3:
            x0, y0 = rng.randint(2, 4), rng.randint(2, 3)
            x1, y1 = rng.randint(15, 17), rng.randint(8, 9)
            t.floor(x0, y0, x1, y1)
            cx, cy = 9, 5
            if rng.random() < 0.6:     # a pair of pillars in the room
                for (px, py) in ((x0 + 2, y0 + 1), (x1 - 2, y1 - 1)):
                    t.g[py][px] = DPILLAR
        else:
            cx, cy = rng.randint(6, 11), rng.randint(3, 6)
            t.floor(cx - 1, cy - 1, cx + 2, cy + 2)
        for side in (OPEN_N, OPEN_E, OPEN_S, OPEN_W):
            if mask & side:
                t.corridor(side, cx, cy)
    else:
        for side in (OPEN_N, OPEN_E, OPEN_S, OPEN_W):
            t.corridor(side, 9, 5)
        if name == "entrance":
            t.floor(2, 2, 17, 9)
            t.g[1][5] = STAIRS_UP
            t.stairs = (5, 1)
            keep |= {(5, 2), (5, 3), (4, 2), (6, 2)}
            for (px, py) in ((3, 4), (3, 7), (16, 4), (16, 7), (12, 3), (12, 8)):
                t.g[py][px] = DPILLAR
        elif name == "pillars":
            t.floor(1, 1, 18, 10)
            for py in (3, 8):
                for px in (3, 6, 13, 16):
                    t.g[py][px] = DPILLAR
        elif name == "chasm":
            t.floor(1, 2, 18, 9)
            for y in range(3, 9):
                for x in range(2, 18):
                    if not (5 <= y <= 6 or 9 <= x <= 10):
                        t.g[y][x] = CHASM
        elif name == "vault":
            t.floor(3, 2, 16, 9)
            for x in (5, 8, 11, 14):
                t.g[1][x] = DSTONE
            for (px, py) in ((3, 2), (16, 2), (3, 9), (16, 9)):
                t.g[py][px] = DPILLAR
    assert t.connected(), name
    t.sprinkle(keep)
    return t.finish()


class Dungeon:
    """A dungeon laid out on a grid of building blocks. Every block is a template; what a
    block needs beyond its template (a closed side, a gate, a chest) is an override."""

    def __init__(self, number, name, wb, hb, layout, edges, templates):
        self.area = Area(number, name, wb * BW, hb * BH, DWALL_TOP, dark=True)
        self.wb, self.hb = wb, hb
        self.layout = layout
        self.templates = templates
        self.overrides = []
        self.block_of = {}
        masks = {c: 0 for c in layout}
        gates = []
        for (c1, c2, gate) in edges:
            d = (c2[0] - c1[0], c2[1] - c1[1])
            masks[c1] |= SIDE_OF[d]
            masks[c2] |= SIDE_OF[(-d[0], -d[1])]
            if gate:
                gates.append((c1, SIDE_OF[d], gate))
        for by in range(hb):
            for bx in range(wb):
                kind = layout.get((bx, by), "rock")
                name_ = ("mask%d" % masks[(bx, by)]) if kind == "auto" else kind
                tpl = templates.get(name_)
                if tpl is None:
                    tpl = templates[name_] = make_template(name_, 3000 + len(templates))
                if kind not in ("auto", "rock"):
                    for side in (OPEN_N, OPEN_E, OPEN_S, OPEN_W):
                        if masks[(bx, by)] & side:
                            assert all(walkable(tpl.g[y][x]) for (x, y) in OPENINGS[side]), (name_, side)
                        elif any(walkable(tpl.g[y][x]) for (x, y) in OPENINGS[side]):
                            for (x, y) in OPENINGS[side]:
                                inside = {OPEN_N: (x, y + 1), OPEN_S: (x, y - 1), OPEN_W: (x + 1, y),
                                          OPEN_E: (x - 1, y)}[side]
                                self.overrides.append(((bx, by), x, y, "wall", inside))
                self.block_of[(bx, by)] = name_
                for y in range(BH):
                    for x in range(BW):
                        self.area.set(bx * BW + x, by * BH + y, tpl.g[y][x])
        for ((bx, by), x, y, _, inside) in self.overrides:
            gx, gy = bx * BW + x, by * BH + y
            below = self.area.get(gx, gy + 1)
            self.area.set(gx, gy, DWALL if walkable(below) else DWALL_TOP)
        for ((bx, by), side, item) in gates:
            (x1, y1), (x2, y2) = OPENINGS[side]
            self.area.set(bx * BW + x1, by * BH + y1, GATE_CLOSED)
            self.area.set(bx * BW + x2, by * BH + y2, DPILLAR)
            self.area.lock(bx * BW + x1, by * BH + y1, GATE_OPEN, item, 0)

    def cell(self, c, x, y):
        return (c[0] * BW + x, c[1] * BH + y)

    def chest(self, c, reward, required=0, near=None):
        """A chest against a wall of block c, facing a floor tile that stays free."""
        a = self.area
        bx, by = c
        spots = []
        for y in range(1, BH - 1):
            for x in range(1, BW - 1):
                gx, gy = bx * BW + x, by * BH + y
                if a.get(gx, gy) not in (DSTONE, DCRACK, DMOSS, RUBBLE_FLOOR):
                    continue
                if not walkable(a.get(gx, gy + 1)) or a.get(gx, gy - 1) < FIRST_SOLID:
                    continue
                if a.get(gx, gy - 1) in (GATE_CLOSED, STAIRS_UP, CHASM):
                    continue
                if any(abs(l[0] - gx) + abs(l[1] - gy) <= 2 for l in a.locks):
                    continue
                if any(b[0] == gx and abs(b[1] - gy) <= 2 for b in a.blocks):
                    continue
                spots.append((gx, gy))
        # the roomiest places first: a chest should not stand in a corridor
        spots.sort(key=lambda s: (-sum(walkable(a.get(s[0] + dx, s[1] + dy))
                                       for dx in range(-2, 3) for dy in range(0, 3)), s[1], s[0]))
        for (gx, gy) in spots:
            old = a.get(gx, gy)
            a.set(gx, gy, DCHEST)
            if self.still_whole():
                a.lock(gx, gy, DCHEST_OPEN, required, reward)
                return (gx, gy)
            a.set(gx, gy, old)
        raise AssertionError("no place for a chest in block %s" % (c,))

    def still_whole(self):
        a = self.area

        def passable(x, y):
            t = a.get(x, y)
            return walkable(t) or t == GATE_CLOSED
        cells = [(x, y) for y in range(a.h) for x in range(a.w) if passable(x, y)]
        return len(flood(a.w, a.h, cells[:1], passable)) == len(cells)


SLUICE = (
    "####################",
    "####################",
    "###..............###",
    "###..............###",
    "###..............###",
    ".................#..",
    "...#####.#########..",
    "###................#",
    "###.............####",
    "####################",
    "####################",
    "####################",
)
SLUICE_BLOCK = (8, 6)
BARROW_LAYOUT = {   # area 31, the old barrow: 4 x 4 blocks
    (1, 3): "entrance", (0, 3): "auto", (2, 3): "auto", (3, 3): "auto", (1, 2): "auto",
    (1, 1): "pillars", (0, 1): "auto", (0, 0): "auto", (2, 1): "auto", (3, 1): "auto",
    (3, 2): "auto", (2, 0): "sluice", (3, 0): "vault", (0, 2): "auto", (1, 0): "auto",
}
BARROW_EDGES = (
    ((1, 3), (0, 3), 0), ((1, 3), (2, 3), 0), ((2, 3), (3, 3), 0), ((3, 3), (3, 2), 15),
    ((1, 3), (1, 2), 0), ((1, 2), (1, 1), 15), ((1, 1), (0, 1), 0), ((0, 1), (0, 0), 0),
    ((0, 1), (0, 2), 0), ((1, 1), (2, 1), 0), ((2, 1), (3, 1), 0), ((3, 1), (3, 2), 0),
    ((1, 1), (1, 0), 0), ((1, 0), (2, 0), 0), ((2, 0), (3, 0), 0),
)
DEEP_LAYOUT = {     # area 30, the Greyfell deep: 5 x 5 blocks
    (2, 4): "entrance", (1, 4): "auto", (0, 4): "auto", (0, 3): "auto", (0, 2): "auto",
    (3, 4): "sluice", (4, 4): "auto", (4, 3): "auto", (4, 2): "auto", (2, 3): "auto",
    (2, 2): "pillars", (1, 2): "auto", (1, 1): "auto", (0, 1): "auto", (0, 0): "auto",
    (1, 0): "auto", (3, 2): "auto", (3, 1): "chasm", (3, 0): "auto", (4, 1): "auto",
    (4, 0): "auto", (2, 0): "vault",
}
DEEP_EDGES = (
    ((2, 4), (1, 4), 0), ((1, 4), (0, 4), 0), ((0, 4), (0, 3), 0), ((0, 3), (0, 2), 0),
    ((2, 4), (3, 4), 0), ((3, 4), (4, 4), 0), ((4, 4), (4, 3), 0), ((4, 3), (4, 2), 0),
    ((2, 4), (2, 3), 15), ((2, 3), (2, 2), 0), ((2, 2), (1, 2), 0), ((1, 2), (1, 1), 0),
    ((1, 1), (0, 1), 0), ((0, 1), (0, 0), 0), ((0, 0), (1, 0), 0), ((2, 2), (3, 2), 0),
    ((3, 2), (3, 1), 0), ((3, 1), (3, 0), 0), ((3, 1), (4, 1), 0), ((4, 1), (4, 0), 0),
    ((4, 0), (3, 0), 0), ((3, 0), (2, 0), 14),
)


# ---------------------------------------------------------------------------------------
# Texts
# ---------------------------------------------------------------------------------------
ITEM_NAMES = (
    "A@TUER@KEY@@@@@@@@1", "A@TORCH@@@@@@@@@@@2", "THE@BLUE@KEY@@@@@@3", "A@BITCH@@@@@@@@@@@4",
    "A@TRUHE@KEY@@@@@@@5", "A@BRATWURST@@@@@@@6", "A@PAPP@HAI@@@@@@@@7", "LADIDADIDA@@@@@@@@@",
    "BLABLABLABLABLABLAB", "HEALTH@SPELL@@@@@@@", "RED@KEY@@@@@@@@@@@@", "A@TORCH@@@@@@@@@@@@",
    "SPEED@UP@SPELL@@@@@", "GOLDEN@KEY@@@@@@@@@", "RUSTY@KEY@@@@@@@@@@", "EARTHQUAKE@SPELL@@@",
    "FIRST@AID@@@@@@@@@@", "HOME@SPELL@@@@@@@@@", "TIMESTOP@SPELL@@@@@", "THE@TAVOSHIP@ENGINE",
    "AN@EXTRA@HEART@@@@@",
)
MENU = ("@WHAT@IS@YOUR@NAME?", "@WHAT@IS@YOUR@JOB?@", "@CAN@YOU@HELP@ME?@@", "@GOODBYE?@@@@@@@@@@")
NAME_PREFIXES = ("FRIENDS CALL ME ", "MY NAME IS ", "HELLO< I AM ", "")

# The frames of sprites/characters.png, in order, as tools/make_art.py draws them.
SPRITES = ("working man", "elder", "child", "merchant", "guard", "woman", "sage", "sailor", "hound", "ghost")
MAN, ELDER, CHILD, MERCHANT, GUARD, WOMAN, SAGE, SAILOR, HOUND, GHOST = range(len(SPRITES))

# The 35 people: name, which sprite shows them, what they do, how they help.
PEOPLE = (
    ("MAREN THE SWEEPER", WOMAN,
     "I SWEEP THE SQUARE OF TIDEWICK\nAND I KNOW EVERY DOOR IN TOWN;",
     "THE SMITH WEST OF THE SQUARE MAKES\nDOOR KEYS; THE ELDER HOUSE IN THE\nNORTHEAST IS LOCKED TIGHT;"),
    ("GRUMBOLT THE FISHER", SAILOR,
     "I FISH; I MEND NETS; I COMPLAIN;\nTHREE JOBS AND NONE OF THEM PAY;",
     "THAT SHIP WANTS A TAVOSHIP ENGINE;\nSOMEONE CARRIED IT INTO THE GREYFELL\nDEEP IN THE HILLS NORTHEAST OF HERE;"),
    ("SERGEANT PELL", GUARD,
     "I GUARD THE OLD BARROW; NOBODY GOES\nIN; WELL; NOBODY WITHOUT A LIGHT;",
     "IT IS BLACK AS INK IN THERE; ONLY A\nTORCH THAT BURNS WILL DO; THE HERMIT\nBY THE RIVER POND MAKES THEM;"),
    ("WILLOT", MAN,
     "I KEEP THE SHEEP; THEY KEEP ME;\nMOSTLY THEY KEEP ME AWAKE;",
     "THE RIVER SPLITS OUR ISLE IN TWO;\nCROSS BY THE BRIDGES; WEST LIE THE\nHARBOUR; THE HILLS AND THE BARROW;"),
    ("SAFFRA OF THE DUNES", WOMAN,
     "I WALK THE SANDS OF SUNSCAR AND\nCOUNT THE CACTI; 412 AT LAST COUNT;",
     "THE SUN TEMPLE HIDES A BLUE KEY;\nPUSH ITS CRATES; THE TEMPLE DOES NOT\nMIND; I ASKED; A HEART LIES IN DUNES;"),
    ("BRANNOCK THE RANGER", MAN,
     "I WATCH THE PINES OF TALLPINE;\nTHEY HAVE NOT MOVED IN YEARS;",
     "THE WOODCUTTER LOCKED HIS BACK ROOM\nWITH A BLUE LOCK; THE BLUE KEY IS IN\nTHE SUN TEMPLE OF SUNSCAR;"),
    ("OLD MOSSBY", ELDER,
     "I LIVE IN THE BOG; THE BOG LIVES\nIN MY BOOTS;",
     "THE WITCH OF BOGMOOR HIDES A SPELL\nTHAT STOPS TIME; HER CHEST WANTS THE\nRED KEY FROM TALLPINE;"),
    ("KETTA FROSTBITE", WOMAN,
     "I HUNT SNOW HARES; THEY ARE WHITE;\nTHE SNOW IS WHITE; IT IS HARD WORK;",
     "THE STAR TOWER OPENS TO THE RED KEY;\nINSIDE YOU NEED THE BOG WITCH SPELL\nAND THE WORD OF THE LIGHTHOUSE;"),
    ("PIM", CHILD,
     "I COMB THE BEACH; IT IS VERY\nTANGLED TODAY;",
     "THE KEEPER IN THE LIGHTHOUSE HAS A\nWORD NOBODY UNDERSTANDS; THE STAR\nTOWER IN THE FAR SOUTH WANTS IT;"),
    ("MAYOR HOBBLEDON", ELDER,
     "I AM THE MAYOR OF TIDEWICK; I SIGN\nTHINGS; SOMETIMES I READ THEM FIRST;",
     "OUR SHIP LIES AT THE WEST HARBOUR\nWITHOUT ITS ENGINE; BRING IT BACK AND\nTHE WHOLE SEA IS YOURS;"),
    ("DOTTIE QUILL", WOMAN,
     "I KEEP THE BOOKS OF THE HALL AND\nTHE SONGS NOBODY SINGS ANY MORE;",
     "TAKE THE SONG FROM THE CHEST; IT\nONLY GOES LADIDADIDA; BUT IT GOES\nLADIDADIDA BEAUTIFULLY;"),
    ("BARNABY STOUT", MAN,
     "I RUN THE SALTY GULL INN; BEDS ARE\nSOFT; THE ALE IS SOFTER;",
     "GUESTS LEAVE THINGS IN MY CHESTS;\nTAKE THE FIRST AID; YOU LOOK LIKE\nYOU WILL NEED IT;"),
    ("NELL THE COOK", WOMAN,
     "I COOK; YOU EAT; THAT IS THE DEAL;",
     "MY BRATWURST IS IN A CORNER BEHIND\nA CRATE; PUSH IT TWICE; DO NOT\nPUSH ME;"),
    ("ELDER AMBROSE", ELDER,
     "I AM THE ELDER; I WAS HERE BEFORE\nTHE HILLS; WELL; NEARLY;",
     "MY CHEST KEY OPENS THE LOCKED CHESTS\nOF OUR ISLE; THE HERMIT KEEPS HIS\nGOOD TORCH IN ONE OF THEM;"),
    ("HAMMOND THE SMITH", MAN,
     "I FORGE KEYS; NAILS; HORSESHOES;\nAND A GREAT DEAL OF NOISE;",
     "TAKE THE DOOR KEY FROM MY BACK ROOM;\nIT OPENS THE ELDER HOUSE NORTHEAST\nOF THE SQUARE;"),
    ("FARMER TUCK", MAN,
     "I GROW TURNIPS; THE TURNIPS GROW\nME; WE HAVE AN UNDERSTANDING;",
     "MY OLD DOG SLEEPS IN THE BACK; TAKE\nHER ALONG; SHE LIKES A WALK; SHE\nWILL NOT DO MUCH ELSE;"),
    ("ODO THE HERMIT", SAGE,
     "I MAKE TORCHES; I SIT; I THINK;\nMOSTLY I SIT;",
     "MY TORCH LIES IN A LOCKED CHEST; THE\nELDER HAS THE CHEST KEY; THE BARROW\nIN THE SOUTHWEST HIDES A RUSTY KEY;"),
    ("CAPTAIN BRINELOW", SAILOR,
     "I MASTER THE HARBOUR; MY OLD CHEST\nRUSTED SHUT YEARS AGO;",
     "WITH THE ENGINE STAND ON THE SHIP\nAND PRESS SPACE; TO GO ASHORE FACE A\nPIER LEFT OR RIGHT AND PRESS SPACE;"),
    ("WIDOW PERRIN", WOMAN,
     "I KNIT; I BAKE; I KNOW WHAT\nEVERYONE DID LAST SUMMER;",
     "TAKE MY OLD TORCH IF YOU LIKE; IT\nNEVER LIT ONCE; THE CELLAR BELOW HAS\nA CHEST THE ELDER KEY OPENS;"),
    ("SNIP THE RATCATCHER", CHILD,
     "I CATCH RATS; THE RATS ARE WINNING;\nDO NOT TELL THEM;",
     "PUSH THE CRATE DOWN HERE AND YOU\nWILL FIND A LOCKED CHEST; THE CHEST\nKEY OF THE ELDER FITS IT;"),
    ("ZAHIR THE TRADER", MERCHANT,
     "I SELL SAND TO PEOPLE WHO HAVE NO\nSAND; BUSINESS IS SLOW;",
     "A PAPP HAI FOR YOU; FREE; NOBODY\nELSE WANTS IT; THE SUN TEMPLE IS\nJUST NORTHEAST OF MY TENT;"),
    ("SISTER SOLENNE", WOMAN,
     "I KEEP THE SUN TEMPLE; I SWEEP THE\nSAND OUT; THE SAND COMES BACK IN;",
     "THE BLUE KEY LIES BEHIND A CRATE;\nPUSH IT TWICE; IT WILL NOT COME\nBACK; A HEART HIDES BEHIND ANOTHER;"),
    ("GORM THE WOODCUTTER", MAN,
     "I CUT WOOD; THE WOOD CUTS BACK\nSOMETIMES; LOOK AT MY THUMB;",
     "THE RED KEY IS IN MY BACK ROOM; THE\nBLUE KEY OPENS IT; RED OPENS THE\nSTAR TOWER AND THE BOG WITCH CHEST;"),
    ("BISCUIT THE HOUND", HOUND,
     "WOOF; WOOF WOOF; WOOF;",
     "WOOF< THE CHEST IN THE BACK; WOOF;\nA HEART FOR YOU; WOOF;"),
    ("MOTHER NETTLEWICK", WOMAN,
     "I BREW; I STIR; I CACKLE ON\nTUESDAYS; TODAY IS NOT TUESDAY;",
     "MY TIMESTOP SPELL IS IN THE CHEST;\nONLY THE RED KEY OPENS IT; THE STAR\nTOWER DOOR ASKS FOR THAT SPELL;"),
    ("MARGIT", WOMAN,
     "I SMOKE FISH; MY HUSBAND SMOKES A\nPIPE; THE HUT SMOKES ALL BY ITSELF;",
     "THE LOCKED CHEST IN THE BACK WANTS\nA CHEST KEY; THE ELDER OF TIDEWICK\nHAS ONE; A HEART IS INSIDE;"),
    ("WARDEN THORNE", GUARD,
     "I GUARD THE STAR TOWER; THE STARS\nHAVE NEVER TRIED TO GET IN;",
     "THE STAIR DOOR OPENS FOR THE SPELL\nTHAT STOPS TIME; THE BOG WITCH HAS\nIT; THE TOP WANTS THE LIGHTHOUSE WORD;"),
    ("PROFESSOR ORRERY", SAGE,
     "I WATCH THE STARS; LAST NIGHT ONE\nWINKED; I THINK IT WAS A MOTH;",
     "THE SAGE UPSTAIRS KEEPS THE HOME\nSPELL; SHE WANTS THE WORD THAT THE\nLIGHTHOUSE KEEPER SAYS;"),
    ("ILVARA THE SAGE", WOMAN,
     "I KNOW THINGS; MOST OF THEM ARE\nTRUE; SOME OF THEM ARE USEFUL;",
     "SAY BLABLABLA AND MY CHEST OPENS;\nTHE HOME SPELL INSIDE TAKES YOU\nBACK TO TIDEWICK SQUARE; FOR GOOD;"),
    ("OSKAR THE TRAPPER", MAN,
     "I TRAP FURS; I TRAP FISH; ONCE I\nTRAPPED MYSELF; LONG STORY;",
     "A HEART SITS IN MY BACK ROOM; TAKE\nIT; IT IS COLD UP HERE AND A SPARE\nHEART KEEPS YOU WARM;"),
    ("KEEPER LUMM", SAILOR,
     "I KEEP THE LIGHT; THE LIGHT KEEPS\nTHE SHIPS; THE SHIPS KEEP AWAY;",
     "UP THE STAIRS IS THE LAMP ROOM; MY\nBOY KEEPS THE BLABLABLA THERE; DO\nNOT ASK; HE WILL TELL YOU;"),
    ("LITTLE FENN", CHILD,
     "I POLISH THE LAMP; IT IS THE\nSHINIEST THING ON THE SEA;",
     "THE BLABLABLA IS IN THE CHEST;\nBLABLABLABLABLABLA; THAT IS ALL IT\nSAYS; THE SAGE LIKES IT;"),
    ("EXPLORER QUIMBY", MAN,
     "I EXPLORE; AT THE MOMENT I EXPLORE\nBEING LOST;",
     "THE GOLDEN KEY LIES IN THE VAULT\nPAST THE STONE BLOCK; IT OPENS THE\nGOLDEN GATE OF THE GREYFELL DEEP;"),
    ("THE PALE MINER", GHOST,
     "I DUG HERE; I DIG HERE STILL;\nNOBODY PAYS A GHOST;",
     "THE ENGINE SITS IN THE VAULT AT THE\nTOP; PAST THE CHASM AND THE GOLDEN\nGATE; THE HEALTH SPELL LIES WEST;"),
    ("TILLY", CHILD,
     "I AM SEVEN; THAT IS MY JOB;",
     "THE WIDOW SOUTH OF THE SQUARE HAS A\nTORCH; MAMA SAYS IT IS A FAKE;\nPRESS I TO LOOK IN YOUR BAG<"),
)
TEXT_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:;<= \n")


def check_texts():
    assert len(PEOPLE) == 35
    assert len(ITEM_NAMES) == 21 and all(len(n) == 19 for n in ITEM_NAMES)
    for n, (name, _, job, help_) in enumerate(PEOPLE):
        assert len(name) <= 22 and set(name) <= TEXT_CHARS and "\n" not in name, (n, name)
        for t in (job, help_):
            lines = t.split("\n")
            assert set(t) <= TEXT_CHARS, (n, t)
            assert len(lines) <= 3 and all(len(l) <= 38 for l in lines), (n, [len(l) for l in lines], t)


def toml_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def write_texts(path):
    check_texts()
    out = ["# The game's texts. Item names are stored as the game shows them in its lists, with",
           "# @ for every blank; the people speak in capitals, ; for a full stop, < for an",
           "# exclamation mark, = for a hyphen, \\n for a new line (3 lines of 38 at most).", ""]
    out.append("item_names = [\n" + "".join("  %s,\n" % toml_string(n) for n in ITEM_NAMES) + "]")
    out.append("menu = [" + ", ".join(toml_string(m) for m in MENU) + "]")
    out.append("name_prefixes = [" + ", ".join(toml_string(p) for p in NAME_PREFIXES) + "]")
    for n, (name, _, job, help_) in enumerate(PEOPLE):
        out.append("")
        out.append("[[characters]]   # %d" % n)
        out.append("name = %s" % toml_string(name))
        out.append("job = %s" % toml_string(job))
        out.append("help = %s" % toml_string(help_))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


# ---------------------------------------------------------------------------------------
# Battle sequences
# ---------------------------------------------------------------------------------------
SEQUENCES = (
    ("name_prefix_cycle", [0, 2, 0, 1, 3, 2, 0, 1, 2, 2, 1, 0, 3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 0, 1], 24),
    ("monster_counts", [2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3,
                        2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3], 40),
    ("monster_kinds", [0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0], 20),
    ("world_places", [[12, 9], [28, 16], [26, 8], [20, 12], [22, 8], [26, 8], [18, 15], [13, 13],
                      [19, 10], [28, 16]], 10),
    ("dungeon_places", [[12, 9], [17, 8], [15, 14], [20, 12], [22, 8], [26, 8], [18, 15], [13, 13],
                        [19, 10], [28, 16]], 10),
    ("param_b", [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2,
                 1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1], 40),
    ("param_a", [1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 2, 2, 2, 2, 2,
                 2, 1, 2, 2, 2, 1, 2, 1, 2, 2, 3, 3, 1, 2, 4, 3, 2, 3, 2, 3,
                 3, 3, 2, 3, 3, 2, 3, 4, 4, 3, 4, 3, 4, 5, 3, 2, 3, 5, 3, 5], 60),
    ("param_c", [12] * 20, 20),
)


def write_sequences(path):
    out = ["# The fixed sequences the game steps through: the name prefix of each answer, and the",
           "# number, kind, start tile and values of the monsters of each battle.", ""]
    for name, values, count in SEQUENCES:
        assert len(values) == count, name
        if values and isinstance(values[0], list):
            body = ", ".join("[%d, %d]" % tuple(v) for v in values)
        else:
            body = ", ".join(str(v) for v in values)
        out.append("%s = [%s]" % (name, body))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


# ---------------------------------------------------------------------------------------
# Battle arenas
# ---------------------------------------------------------------------------------------
def build_arena(name, floor, variants, seed):
    """A field round the hero's arrival tile and every monster start, in a surround of the
    arena tile: at battle start that tile shows the floor, but it stays solid."""
    a = Area(29, name, 42, 24, ARENA_FLOOR)
    rng = random.Random(seed)
    noise = PeriodicNoise(seed, 42, 24, ((6, 4, 1.0), (14, 8, 0.5)))
    for y in range(24):
        for x in range(42):
            dx, dy = (x - 20.5) / 14.5, (y - 12.5) / 8.2
            edge = dx * dx + dy * dy + (noise.at(x, y) - 0.5) * 0.5
            if edge < 1.0 and 2 <= x <= 39 and 2 <= y <= 21:
                r = rng.random()
                t = floor
                for tile, p in variants:
                    if r < p:
                        t = tile
                        break
                    r -= p
                a.set(x, y, t)
    need = [(25, 13)] + [tuple(p) for p in SEQUENCES[3][1]] + [tuple(p) for p in SEQUENCES[4][1]]
    for (x, y) in need:
        for yy in range(y - 2, y + 3):
            for xx in range(x - 2, x + 3):
                if a.get(xx, yy) == ARENA_FLOOR:
                    a.set(xx, yy, floor)
    return a


# ---------------------------------------------------------------------------------------
# The houses and what they hold
# ---------------------------------------------------------------------------------------
UP, DOWN = STAIRS_UP, STAIRS_DOWN
HOUSE_PLANS = (
    dict(no=1, name="village hall", size=(30, 16), seed=101, kinds=("hall", "library", "living", "store"),
         people=((9, "front"),), stairs=(("hall", UP, "deep"),)),
    dict(no=2, name="hall upstairs", size=(24, 14), seed=102, door=False, kinds=("library", "bedroom", "hall"),
         stairs=(("hall", DOWN, "front"),), chests=((8, 0, "deep"),), people=((10, "any"),)),
    dict(no=3, name="the salty gull inn", size=(32, 20), seed=103,
         kinds=("hall", "kitchen", "bedroom", "bedroom", "store", "living"), valves=((6, 0),),
         people=((11, "front"), (12, "any")), chests=((17, 0, "any"),)),
    dict(no=4, name="elder's house", size=(24, 16), seed=104, kinds=("living", "library", "bedroom"),
         people=((13, "front"),), chests=((5, 0, "deep"),)),
    dict(no=5, name="smithy", size=(22, 14), seed=105, kinds=("forge", "store"),
         people=((14, "front"),), chests=((1, 0, "deep"),)),
    dict(no=6, name="farm", size=(26, 16), seed=106, kinds=("kitchen", "living", "kennel", "store"),
         valves=((4, 0),), people=((15, "front"),)),
    dict(no=7, name="hermit's hut", size=(20, 12), seed=107, kinds=("lab", "store"),
         people=((16, "front"),), chests=((2, 5, "deep"),)),
    dict(no=8, name="harbour master's house", size=(22, 14), seed=108, kinds=("living", "store", "bedroom"),
         people=((17, "front"),), chests=((21, 15, "deep"),)),
    dict(no=9, name="widow's cottage", size=(20, 12), seed=109, kinds=("living", "bedroom"),
         people=((18, "front"),), chests=((12, 0, "front"),), stairs=(("cellar", DOWN, "deep"),)),
    dict(no=10, name="cottage cellar", size=(28, 18), seed=110, door=False, kinds=("cellar", "store", "cellar"),
         valves=((21, 5),), stairs=(("cellar", UP, "front"),), people=((19, "any"),)),
    dict(no=11, name="trader's tent", size=(24, 14), seed=111, kinds=("shop", "store"),
         people=((20, "front"),), chests=((7, 0, "deep"),)),
    dict(no=12, name="sun temple", size=(40, 30), seed=112, max_room=(10, 7),
         kinds=("temple", "hall", "store", "temple", "lab", "store", "temple", "hall"),
         valves=((3, 0), (21, 0)), people=((21, "front"),)),
    dict(no=13, name="woodcutter's lodge", size=(30, 18), seed=113, kinds=("living", "kitchen", "store", "bedroom"),
         deep_lock=3, people=((22, "front"),), chests=((11, 0, "deep"),)),
    dict(no=14, name="kennel", size=(20, 12), seed=114, kinds=("kennel", "store"),
         people=((23, "front"),), chests=((21, 0, "deep"),)),
    dict(no=15, name="witch's hut", size=(22, 16), seed=115, kinds=("lab", "store", "bedroom"),
         people=((24, "front"),), chests=((19, 11, "deep"),)),
    dict(no=16, name="fisher's hut", size=(20, 12), seed=116, kinds=("living", "store"),
         people=((25, "front"),), chests=((21, 5, "deep"),)),
    dict(no=17, name="star tower, ground floor", size=(20, 14), seed=117, kinds=("hall", "store"),
         deep_lock=19, people=((26, "front"),), stairs=(("tower1", UP, "deep"),)),
    dict(no=18, name="star tower, middle floor", size=(20, 14), seed=118, door=False, kinds=("lab", "library"),
         stairs=(("tower1", DOWN, "front"), ("tower2", UP, "deep")), people=((27, "any"),),
         chests=((21, 0, "any"),)),
    dict(no=19, name="star tower, top floor", size=(20, 12), seed=119, door=False, kinds=("temple",),
         max_room=(18, 10), stairs=(("tower2", DOWN, "front"),), people=((28, "front"),),
         chests=((18, 9, "front"),)),
    dict(no=20, name="trapper's lodge", size=(26, 16), seed=120, kinds=("living", "kitchen", "bedroom"),
         people=((29, "front"),), chests=((21, 0, "deep"),)),
    dict(no=21, name="lighthouse", size=(20, 12), seed=121, kinds=("living", "store"),
         people=((30, "front"),), stairs=(("light", UP, "deep"),)),
    dict(no=22, name="lamp room", size=(20, 12), seed=122, door=False, kinds=("lamp",), max_room=(18, 10),
         stairs=(("light", DOWN, "front"),), people=((31, "front"),), chests=((9, 0, "front"),)),
)

# People outside: text, where to look for a spot (a free tile beside a road; None: by the pier)
WORLD_PEOPLE = (
    (0, (113, 110)), (34, (105, 113)), (1, (34, 101)), (2, (47, 117)), (3, (91, 110)),
    (4, None), (5, None), (6, None), (7, None), (8, None),
)
WORLD_CHESTS = ((47, 98, 5, 21),     # in the old wood west of the river
                (228, 72, 0, 21))    # among the dunes of Sunscar

# The dungeons' contents: block, tile in it (x, y), what; chests as (reward, key)
DUNGEON_CHESTS = {
    31: (((0, 3), (15, 0)), ((0, 0), (16, 0)), ((3, 0), (14, 0))),
    30: (((0, 2), (10, 0)), ((4, 2), (13, 5)), ((2, 0), (20, 0))),
}
DUNGEON_PEOPLE = {31: (((1, 1), 32),), 30: (((2, 2), 33),)}


# ---------------------------------------------------------------------------------------
# Putting the world together
# ---------------------------------------------------------------------------------------
def build_dungeons():
    templates = {}
    deep = Dungeon(30, "the greyfell deep", 5, 5, DEEP_LAYOUT, DEEP_EDGES, templates)
    barrow = Dungeon(31, "the old barrow", 4, 4, BARROW_LAYOUT, BARROW_EDGES, templates)
    for d in (deep, barrow):
        no = d.area.number
        for (c, (reward, key)) in DUNGEON_CHESTS[no]:
            d.chest(c, reward, key)
        for (c, text) in DUNGEON_PEOPLE[no]:
            d.person(c, text)
        for (c, x, y, tile) in DUNGEON_BLOCKS[no]:
            gx, gy = d.cell(c, x, y)
            assert walkable(d.area.get(gx, gy)), (no, c, x, y)
            d.area.block(gx, gy, tile)
    return deep, barrow, templates


DUNGEON_BLOCKS = {30: (((3, 4),) + SLUICE_BLOCK + (STONE_BLOCK,),), 31: (((2, 0),) + SLUICE_BLOCK + (STONE_BLOCK,),)}


def dungeon_person(self, c, text):
    a = self.area
    bx, by = c
    best = None
    for y in range(2, BH - 2):
        for x in range(2, BW - 2):
            gx, gy = bx * BW + x, by * BH + y
            if a.get(gx, gy) not in (DSTONE, DCRACK, DMOSS, RUBBLE_FLOOR):
                continue
            if not all(walkable(a.get(gx + dx, gy + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                continue
            d = abs(x - 13) + abs(y - 4)
            if best is None or d < best[0]:
                best = (d, gx, gy)
    assert best, "no place for a person in block %s" % (c,)
    a.character(best[1], best[2], text)


Dungeon.person = dungeon_person


def build_all():
    world = build_world(WORLD_PEOPLE)
    houses = {plan["no"]: House(plan) for plan in HOUSE_PLANS}
    deep, barrow, templates = build_dungeons()
    wa = world.area
    # front doors: the door tile in the world leads inside, the doormat back out below the door
    for no, h in houses.items():
        if h.entrance is None:
            assert no not in world.doors, no
            continue
        dx, dy = world.doors[no]
        ex, ey = h.entrance
        wa.exit(dx, dy, ex, ey - 1, no)
        h.area.exit(ex, ey, dx, dy + 1, 0)
    # stairs between houses
    ends = {}
    for no, h in houses.items():
        for (key, x, y, ax, ay) in h.links:
            ends.setdefault(key, []).append((no, x, y, ax, ay))
    for key, pair in sorted(ends.items()):
        assert len(pair) == 2, key
        (n1, x1, y1, ax1, ay1), (n2, x2, y2, ax2, ay2) = pair
        houses[n1].area.exit(x1, y1, ax2, ay2, n2)
        houses[n2].area.exit(x2, y2, ax1, ay1, n1)
    # caves
    for d, place in ((deep, "deep"), (barrow, "barrow")):
        mx, my = world.places[place]
        entry = [c for c, kind in d.layout.items() if kind == "entrance"][0]
        sx, sy = d.templates["entrance"].stairs
        gx, gy = d.cell(entry, sx, sy)
        wa.exit(mx, my, gx, gy + 1, d.area.number)
        d.area.exit(gx, gy, mx, my + 1, 0)
    areas = {0: wa}
    for no, h in houses.items():
        areas[no] = h.area
    areas[30] = deep.area
    areas[31] = barrow.area
    arenas = {"arena_world": build_arena("world arena", PATH, ((PATH2, 0.15), (PATH_EDGE, 0.01)), 41),
              "arena_dungeon": build_arena("dungeon arena", DSTONE, ((DCRACK, 0.12), (DMOSS, 0.06),
                                                                     (RUBBLE_FLOOR, 0.05)), 42)}
    return dict(world=world, houses=houses, dungeons={30: deep, 31: barrow}, templates=templates,
                areas=areas, arenas=arenas)


def write_all(out, docs):
    built = build_all()
    os.makedirs(os.path.join(out, "maps"), exist_ok=True)
    for no, area in sorted(built["areas"].items()):
        write_tmx(area, os.path.join(out, "maps", "area%02d.tmx" % no))
    for name, area in sorted(built["arenas"].items()):
        write_tmx(area, os.path.join(out, "maps", name + ".tmx"))
    write_texts(os.path.join(out, "texts.toml"))
    write_sequences(os.path.join(out, "sequences.toml"))
    if docs:
        os.makedirs(docs, exist_ok=True)
        write_quest_notes(built, os.path.join(docs, "quest.md"))
    return built


ISLAND_NAMES = {"home": "Tidewick isle (home)", "forest": "Tallpine", "swamp": "Bogmoor", "desert": "Sunscar",
                "snow": "Frostmark", "beacon": "Beacon Rock", "islet": "an islet"}


def item_name(k):
    """The item's name for people to read: blanks for the fillers, without the number
    some stored names carry at their end."""
    name = ITEM_NAMES[k - 1].rstrip("@")
    if name[-1].isdigit() and "@@" in name:
        name = name[:name.index("@@")]
    return name.replace("@", " ").strip()


def write_quest_notes(built, path):
    """The intended route and where everything is, from the maps themselves and from the
    checker's own play-through, so the notes cannot drift from the data."""
    areas = built["areas"]
    world = built["world"]
    problems = []
    static_checks(built, problems)
    rules = Rules(areas, problems)
    rules.play()

    def place(no, x, y):
        if no == 0:
            isle = ISLANDS[world.island_of[world.idx(x, y)]][0]
            return "%s, world tile %d,%d" % (ISLAND_NAMES[isle], x, y)
        return "area %d (%s), tile %d,%d" % (no, areas[no].name, x, y)

    out = ["# Isles: the quest", "",
           "Generated by `tools/make_world.py` from the maps; `python3 tools/make_world.py --verify`",
           "plays the route below by the game's rules and proves every item can be had.", "",
           "The hero starts on Tidewick square (world tile 111, 112) with nothing. The ship lies at",
           "the west harbour (29, 102) and needs THE TAVOSHIP ENGINE, which waits at the top of the",
           "Greyfell deep (area 30); the torch for the dark needs the chest key of the elder, whose",
           "house needs the smith's door key. With the engine the other islands open up, and their",
           "keys lead one to another up to the home spell at the top of the star tower.", "",
           "## The intended route", "",
           "1. Tidewick, on foot: the smithy west of the square gives the door key (A TUER KEY); the",
           "   widow's cottage south of the square the dud torch (item 12); the inn north-west of the",
           "   square the first aid, and its bratwurst lies behind a crate; the village hall north of",
           "   the square leads upstairs to LADIDADIDA; the farm's dog lies behind a crate.",
           "2. The door key opens the elder's house north-east of the square: the chest key",
           "   (A TRUHE KEY).",
           "3. The chest key opens the hermit's chest by the river pond (the real torch), the chest",
           "   in the cellar under the widow's cottage and the chest in the old wood west of the river",
           "   (a heart each).",
           "4. With the torch, the old barrow in the south-west (area 31): the rusty key lies just",
           "   inside; rusty gates lead to the earthquake spell and, past a stone block that must be",
           "   pushed through a gap twice, to the golden key. The rusty key also opens the harbour",
           "   master's chest (a heart).",
           "5. The Greyfell deep in the north hills (area 30): the health spell in the west; past a",
           "   stone block in the east the speed up spell (chest key); through the rusty gate north,",
           "   the pillar hall, the chasm and the golden gate: the engine.",
           "6. Aboard at the west harbour. Sunscar (far east, or west across the edge of the map):",
           "   the trader's PAPP HAI, a heart in the dunes, and in the sun temple the blue key and a",
           "   heart, each behind a crate.",
           "7. Tallpine (north-west): the blue key opens the woodcutter's back room: the red key. The",
           "   kennel holds a heart.",
           "8. Bogmoor (east): the red key opens the witch's chest: the timestop spell; the chest key",
           "   opens the fisher's (a heart).",
           "9. Beacon Rock (north): up the lighthouse to the lamp room: BLABLABLA.",
           "10. Frostmark (south-east, across the bottom edge): a heart in the trapper's lodge; the",
           "   red key opens the star tower, the timestop spell its stair door, a heart on the middle",
           "   floor, and BLABLABLA the sage's chest at the top: the home spell. It is the last item on",
           "   purpose: the spell brings the hero home but leaves the ship where it lay.", "",
           "## The checker's route", "",
           "The order in which `--verify` plays it (greedy, nearest new thing first):", ""]
    n = 0
    for ev in rules.route:
        if ev[0] == "item":
            _, no, (x, y), reward, key, gained = ev
            if not gained and reward != HEART:
                continue
            n += 1
            need = " with %s" % item_name(key) if key else ""
            out.append("%d. %s: open the chest%s: %s (item %d)." % (n, place(no, x, y), need, item_name(reward), reward))
        elif ev[0] == "open" and ev[3]:
            _, no, (x, y), key = ev
            n += 1
            out.append("%d. %s: unlock with %s." % (n, place(no, x, y), item_name(key)))
    out += ["", "## Chests", "", "| item | where | key needed |", "|---|---|---|"]
    rows = []
    for no, a in sorted(areas.items()):
        for l in a.locks:
            if l[4]:
                rows.append((l[4], place(no, l[0], l[1]), item_name(l[3]) if l[3] else "none"))
    for r in sorted(rows):
        out.append("| %d %s | %s | %s |" % (r[0], item_name(r[0]), r[1], r[2]))
    out += ["", "Dungeon chests close again whenever the dungeon is left; their spells and keys can be",
            "taken again. No extra heart lies in a dungeon, so the row of hearts stays within the",
            "24 the screen holds (4 at the start and one per heart chest).", "",
            "## Locked doors and gates", "", "| where | key |", "|---|---|"]
    for no, a in sorted(areas.items()):
        for l in a.locks:
            if not l[4]:
                out.append("| %s | %s |" % (place(no, l[0], l[1]), item_name(l[3]) if l[3] else "none"))
    out += ["", "## Blocks", "",
            "Every block sits in the only gap of a wall; behind it lies a pocket two tiles deep.",
            "Push it twice and it rests against the pocket's far wall, from where no push can bring",
            "it back into anyone's way.", ""]
    for no, a in sorted(areas.items()):
        for b in a.blocks:
            out.append("- %s" % place(no, b[0], b[1]))
    # A frame's number and name stay on one line.
    legend = "Sprites, the frames of `data/sprites/characters.png`: %s." % ", ".join(
        "%d\u00a0%s" % (n, look.replace(" ", "\u00a0")) for n, look in enumerate(SPRITES))
    out += ["", "## People", ""] + [l.replace("\u00a0", " ") for l in textwrap.wrap(legend, 90)] + [
        "", "| text | name | sprite | where |", "|---|---|---|---|"]
    people = []
    for no, a in sorted(areas.items()):
        for c in a.characters:
            people.append((c[3], PEOPLE[c[3]][0], c[2], place(no, c[0], c[1])))
    for p in sorted(people):
        out.append("| %d | %s | %d | %s |" % p)
    out += ["", "## Ways between places", "", "| from | to | arrival |", "|---|---|---|"]
    for no, a in sorted(areas.items()):
        for e in a.exits:
            out.append("| %s | area %d | %d,%d |" % (place(no, e[0], e[1]), e[4], e[2], e[3]))
    out += ["", "## Moorings", "", "The ship moors on a water tile with a pier tile left or right of it:", ""]
    for m in sorted(world.moorings):
        isle = ISLANDS[world.island_of[world.idx(*m)]][0]
        out.append("- %d,%d (%s)" % (m[0], m[1], ISLAND_NAMES.get(isle, isle)))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare a fresh build with the files in data/")
    parser.add_argument("--verify", action="store_true", help="prove that the quest can be finished")
    parser.add_argument("--preview", metavar="DIR", help="write sketch PNGs of every map into DIR")
    args = parser.parse_args(argv)
    data = os.path.join(ROOT, "data")
    docs = os.path.join(ROOT, "docs")
    if args.check:
        with tempfile.TemporaryDirectory() as tmp:
            write_all(os.path.join(tmp, "data"), os.path.join(tmp, "docs"))
            bad = []
            for base, rel in generated_files():
                fresh = os.path.join(tmp, base, rel)
                have = os.path.join(ROOT, base, rel)
                if not os.path.exists(have) or not filecmp.cmp(fresh, have, shallow=False):
                    bad.append(os.path.join(base, rel))
            for b in bad:
                print("differs: %s" % b)
            return 1 if bad else 0
    if args.verify:
        built = build_all()
        return verify(built)
    built = write_all(data, docs)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for no, area in built["areas"].items():
            sketch(area, os.path.join(args.preview, "area%02d.png" % no), 1 if no == 0 else 4)
    return 0


def generated_files():
    files = [("data", os.path.join("maps", "area%02d.tmx" % n)) for n in list(range(0, 23)) + [30, 31]]
    files += [("data", os.path.join("maps", "arena_world.tmx")), ("data", os.path.join("maps", "arena_dungeon.tmx")),
              ("data", "texts.toml"), ("data", "sequences.toml"), ("docs", "quest.md")]
    return files


# ---------------------------------------------------------------------------------------
# The checker: the game's rules walked over the maps
# ---------------------------------------------------------------------------------------
# Facing, as the game counts it: the tile ahead and the one beside it towards +x or +y.
FACINGS = {"up": (0, -1), "down": (0, 1), "left": (-1, 0), "right": (1, 0)}


def faced_tiles(p, facing):
    x, y = p
    return {"up": ((x, y - 1), (x + 1, y - 1)), "down": ((x, y + 1), (x + 1, y + 1)),
            "left": ((x - 1, y), (x - 1, y + 1)), "right": ((x + 1, y), (x + 1, y + 1))}[facing]


class Rules:
    """What the game lets a player do, over the maps as they change. Positions are
    (area, x, y); a map is its stored tiles plus opened locks, moved blocks, the people
    and the ship, exactly as the game writes them in."""

    def __init__(self, areas, problems):
        self.areas = areas
        self.problems = problems
        self.inv = set()
        self.opened = {}        # area -> set of lock indices opened (lasting outside dungeons)
        self.blocks = {no: [(b[0], b[1]) for b in a.blocks] for no, a in areas.items()}
        self.ship = SHIP_START
        self.visited = set()
        self.left = set()
        self.met = set()
        self.route = []
        self.cache = {}
        self.push_memo = {}
        self.sea_memo = {}
        self.sailing = True

    # -- the map as it stands ---------------------------------------------------------
    def tiles(self, no, opened=None, blocks=None):
        a = self.areas[no]
        t = list(a.t)
        for i in (self.opened.get(no, set()) if opened is None else opened):
            l = a.locks[i]
            t[l[1] * a.w + l[0]] = l[2]
        for i, (x, y) in enumerate(self.blocks[no] if blocks is None else blocks):
            t[y * a.w + x] = a.blocks[i][2]
        for i, c in enumerate(a.characters):
            t[c[1] * a.w + c[0]] = 220 + i
        if no == 0:
            t[self.ship[1] * a.w + self.ship[0]] = SHIP_RESERVED
        return t

    def region(self, no, t, starts, key=None):
        """Tiles the player can walk to from starts. An exit tile ends a walk: standing on
        it takes the exit, so the walk never goes through one."""
        if key is not None:
            for (cells, touched) in self.cache.get((no, key), ()):
                if starts[0] in cells:
                    return cells, touched
        a = self.areas[no]
        w, h = a.w, a.h
        exits = {(e[0], e[1]) for e in a.exits}
        seen = set()
        touched = set()
        todo = deque()
        for s in starts:
            if s not in seen:
                seen.add(s)
                todo.append(s)
        while todo:
            x, y = todo.popleft()
            if (x, y) in exits:
                touched.add((x, y))
                continue
            for dx, dy in N4:
                c = ((x + dx) % w, (y + dy) % h)
                if c not in seen and t[c[1] * w + c[0]] < FIRST_SOLID:
                    seen.add(c)
                    todo.append(c)
        if key is not None:
            self.cache.setdefault((no, key), []).append((seen, touched))
        return seen, touched

    def faced_from(self, no, t, cells, target):
        """The (standing tile, facing) pairs from which the player, standing still, faces
        target straight ahead: a solid target stops him, so he stays aligned."""
        a = self.areas[no]
        out = []
        if t[target[1] * a.w + target[0]] < FIRST_SOLID:
            return out
        for f, (dx, dy) in FACINGS.items():
            p = (target[0] - dx, target[1] - dy)
            if 0 <= p[0] < a.w and 0 <= p[1] < a.h and p in cells:
                out.append((p, f))
        return out

    # -- one area: locks, blocks, and the ways out ------------------------------------
    def explore_area(self, no, start, lasting):
        """Everything the player can do in area no from start without leaving it: opens
        every lock he can, pushes blocks where that opens more, and returns the tiles
        reached and the exits touched. Changes last (self.opened, self.blocks) unless the
        area is rebuilt at every entry."""
        a = self.areas[no]
        opened = set(self.opened.get(no, set())) if lasting else set()
        blocks = list(self.blocks[no]) if lasting else [(b[0], b[1]) for b in a.blocks]
        while True:
            t = self.tiles(no, opened, blocks)
            key = (tuple(sorted(opened)), tuple(blocks), self.ship if no == 0 else None)
            cells, exits = self.region(no, t, [start], key)
            progress = False
            for i, l in enumerate(a.locks):
                if i in opened or (l[3] and l[3] not in self.inv):
                    continue
                for (p, f) in self.faced_from(no, t, cells, (l[0], l[1])):
                    faced = faced_tiles(p, f)
                    first = [j for j, m in enumerate(a.locks) if (m[0], m[1]) in faced]
                    if first[0] != i:
                        continue
                    opened.add(i)
                    progress = True
                    if l[4]:
                        gained = l[4] not in self.inv or l[4] == HEART
                        self.inv.add(l[4])
                        self.route.append(("item", no, (l[0], l[1]), l[4], l[3], gained))
                    else:
                        self.route.append(("open", no, (l[0], l[1]), l[3]))
                    break
                if progress:
                    break
            if progress:
                continue
            better = self.push_search(no, opened, blocks, start, cells, exits)
            if better is None:
                break
            blocks = better
        if lasting:
            self.opened[no] = opened
            self.blocks[no] = blocks
        return cells, exits, opened, blocks

    def push_search(self, no, opened, blocks, start, cells, exits):
        """Searches block pushes (up to a bound) for a layout that lets the player reach
        something new: a lock he can work, an exit, a person. Returns the new positions."""
        a = self.areas[no]
        if not blocks:
            return None
        needs = frozenset(l[3] for l in a.locks if l[3] in self.inv)
        memo = (no, tuple(sorted(opened)), tuple(blocks), needs, start)
        if memo in self.push_memo:
            return self.push_memo[memo]
        found = self.push_search_uncached(no, opened, blocks, start, cells, exits)
        self.push_memo[memo] = found
        return found

    def push_search_uncached(self, no, opened, blocks, start, cells, exits):
        a = self.areas[no]

        def targets(t, reach, touched):
            got = set(touched)
            for i, l in enumerate(a.locks):
                if i not in opened and (not l[3] or l[3] in self.inv) and self.faced_from(no, t, reach, (l[0], l[1])):
                    got.add(("lock", i))
            for i, c in enumerate(a.characters):
                if self.faced_from(no, t, reach, (c[0], c[1])):
                    got.add(("person", i))
            return got

        t0 = self.tiles(no, opened, blocks)
        base = targets(t0, cells, exits)
        seen = {tuple(blocks)}
        todo = deque([(tuple(blocks), start)])
        steps = 0
        while todo and steps < 4000:
            steps += 1
            layout, pos = todo.popleft()
            t = self.tiles(no, opened, list(layout))
            reach, touched = self.region(no, t, [pos])
            if not targets(t, reach, touched) <= base:
                return list(layout)
            for j, b in enumerate(layout):
                for (p, f) in self.faced_from(no, t, reach, b):
                    # the game pushes the first block in list order among the faced tiles
                    faced = faced_tiles(p, f)
                    if [k for k, other in enumerate(layout) if other in faced][0] != j:
                        continue
                    dx, dy = FACINGS[f]
                    to = ((b[0] + dx) % a.w, (b[1] + dy) % a.h)
                    if t[to[1] * a.w + to[0]] >= FIRST_SOLID:
                        continue
                    new = list(layout)
                    new[j] = to
                    key = tuple(new)
                    if key not in seen:
                        seen.add(key)
                        todo.append((key, b))
        return None

    # -- the whole game -----------------------------------------------------------------
    def arrival_for(self, no, e):
        """Where an exit puts the player: the arrival tile, or one tile down when a dark
        area is refused for want of the torch."""
        if e[4] >= 30 and TORCH not in self.inv:
            return (no, e[0], (e[1] + 1) % self.areas[no].h)
        return (e[4], e[2], e[3])

    def world_moves(self, cells):
        """The ship: boarded from its tile with the engine, sailed over water, moored
        beside any pier tile to the left or right."""
        if not self.sailing or ENGINE not in self.inv or self.ship not in cells:
            return []
        if self.ship in self.sea_memo:
            return self.sea_memo[self.ship]
        a = self.areas[0]
        t = self.tiles(0)
        t[self.ship[1] * a.w + self.ship[0]] = WATER
        sea = flood(a.w, a.h, [self.ship], lambda x, y: t[y * a.w + x] == WATER)
        out = []
        for (x, y) in sorted(sea):
            if t[y * a.w + (x - 1) % a.w] == PIER or t[y * a.w + (x + 1) % a.w] == PIER:
                out.append((x, y))
        self.sea_memo[self.ship] = out
        return out

    def play(self):
        """Plays the game greedily from the start: from wherever the player is, find the
        nearest place where something new can be done, go there, do it; again until
        nothing new is left. Returns the route."""
        pos = (0,) + HOME_TILE
        self.visited.add(0)
        while True:
            step = self.next_step(pos)
            if step is None:
                break
            pos = step
        return pos

    def next_step(self, pos):
        """Breadth-first over the places the player can get to, (area, tile, ship), with the
        lasting state as it stands, until one where something new can be done."""
        start = (pos, self.ship)
        seen = {start}
        todo = deque([(start, [])])
        while todo:
            ((no, x, y), ship), path = todo.popleft()
            self.ship = ship
            lasting = no < 30
            inv = set(self.inv)
            opened = {k: set(v) for k, v in self.opened.items()}
            blocks = {k: list(v) for k, v in self.blocks.items()}
            mark = len(self.route)
            cells, exits, _, _ = self.explore_area(no, (x, y), lasting)
            if any(self.areas[no].exits[i][4] != no for i in range(len(self.areas[no].exits))
                   if tuple(self.areas[no].exits[i][:2]) in exits):
                self.left.add(no)
            t = self.tiles(no, *self.state_of(no))
            for i, c in enumerate(self.areas[no].characters):
                if (no, i) not in self.met and self.faced_from(no, t, cells, (c[0], c[1])):
                    self.met.add((no, i))
            improved = (self.inv != inv or no not in self.visited or
                        (lasting and (self.opened != opened or self.blocks != blocks)))
            if improved:
                self.visited.add(no)
                events = self.route[mark:]
                del self.route[mark:]
                for (kind, where) in path:
                    self.route.append(("go", kind, where))
                self.route.append(("at", no, (x, y)))
                self.route += events
                return (no, x, y)
            del self.route[mark:]
            for e in self.areas[no].exits:
                if (e[0], e[1]) in exits:
                    nxt = (self.arrival_for(no, e), ship)
                    if nxt not in seen:
                        seen.add(nxt)
                        todo.append((nxt, path + [("exit", (no, e[0], e[1]))]))
            if no == 0:
                for m in self.world_moves(cells):
                    nxt = ((0,) + m, m)
                    if nxt not in seen:
                        seen.add(nxt)
                        todo.append((nxt, path + [("sail", m)]))
            if HOME_SPELL in self.inv:
                nxt = ((0,) + HOME_TILE, ship)
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append((nxt, path + [("home", None)]))
        self.ship = start[1]
        return None

    def state_of(self, no):
        return (self.opened.get(no, set()) if no < 30 else set(),
                self.blocks[no] if no < 30 else [(b[0], b[1]) for b in self.areas[no].blocks])


def static_checks(built, problems):
    areas = built["areas"]

    def bad(msg):
        problems.append(msg)

    for no, a in sorted(areas.items()):
        where = "area %d" % no
        if len(a.exits) > 20 or len(a.blocks) > 20 or len(a.locks) > 20 or len(a.characters) > 20:
            bad("%s: more than 20 objects in a list" % where)
        if no in (0, 30, 31) and len(a.characters) > 10:
            bad("%s: more than 10 people" % where)
        if a.w < 20 or a.h < 12 or a.w * a.h >= 65536:
            bad("%s: size %dx%d" % (where, a.w, a.h))
        exit_tiles = {(e[0], e[1]) for e in a.exits}
        for e in a.exits:
            dest = e[4]
            if dest not in areas:
                bad("%s: exit at %d,%d leads to area %d, which does not exist" % (where, e[0], e[1], dest))
                continue
            d = areas[dest]
            if not (0 <= e[2] < d.w and 0 <= e[3] < d.h):
                bad("%s: exit at %d,%d arrives outside area %d" % (where, e[0], e[1], dest))
                continue
            if not walkable(d.get(e[2], e[3])):
                bad("%s: exit at %d,%d arrives on solid tile %d in area %d" % (where, e[0], e[1], d.get(e[2], e[3]), dest))
            if any(x[0] == e[2] and x[1] == e[3] for x in d.exits):
                bad("%s: exit at %d,%d arrives on an exit of area %d" % (where, e[0], e[1], dest))
            if dest >= 30 and no < 30:
                below = (e[0], (e[1] + 1) % a.h)
                if not walkable(a.get(*below)) or below in exit_tiles:
                    bad("%s: the tile below the dark entrance at %d,%d does not take a refused player" % (where, e[0], e[1]))
            if not walkable(a.get(e[0], e[1])) and not any((l[0], l[1]) == (e[0], e[1]) and walkable(l[2]) for l in a.locks):
                bad("%s: exit at %d,%d lies on solid ground that never opens" % (where, e[0], e[1]))
        lock_cells = [(l[0], l[1]) for l in a.locks]
        for l in a.locks:
            if not (0 <= l[3] <= 21 and 0 <= l[4] <= 21):
                bad("%s: lock at %d,%d names an item outside 0-21" % (where, l[0], l[1]))
            if walkable(a.get(l[0], l[1])):
                bad("%s: lock at %d,%d does not block (tile %d)" % (where, l[0], l[1], a.get(l[0], l[1])))
            if any(abs(l[0] - m[0]) + abs(l[1] - m[1]) == 1 for m in lock_cells):
                bad("%s: lock at %d,%d stands beside another lock" % (where, l[0], l[1]))
        for b in a.blocks:
            if b[2] < FIRST_SOLID or not walkable(a.get(b[0], b[1])):
                bad("%s: block at %d,%d" % (where, b[0], b[1]))
        texts = [c[3] for c in a.characters]
        for c in a.characters:
            if not (0 <= c[2] <= 9 and 0 <= c[3] <= 34) or not walkable(a.get(c[0], c[1])):
                bad("%s: person at %d,%d" % (where, c[0], c[1]))
        # people must never be the only way anywhere: with them out of the way the walkable
        # ground falls into the same pieces as with them standing there
        if a.characters:
            people = {(c[0], c[1]) for c in a.characters}
            ground = [(x, y) for y in range(a.h) for x in range(a.w) if walkable(a.get(x, y)) and (x, y) not in people]
            with_people = pieces(a, ground, lambda x, y: walkable(a.get(x, y)) and (x, y) not in people)
            without = pieces(a, ground, lambda x, y: walkable(a.get(x, y)))
            if with_people != without:
                bad("%s: a person stands on the only way somewhere" % where)
    used = sorted(c[3] for a in areas.values() for c in a.characters)
    if used != list(range(35)):
        bad("the people do not use each of the 35 texts once: %s" % used)
    w = areas[0]
    if w.w != WORLD_W or w.h != WORLD_H:
        bad("the world is not %dx%d" % (WORLD_W, WORLD_H))
    if w.get(*SHIP_START) != WATER or PIER not in (w.get(SHIP_START[0] - 1, SHIP_START[1]), w.get(SHIP_START[0] + 1, SHIP_START[1])):
        bad("the ship's mooring %s is not water beside a pier" % (SHIP_START,))
    hx, hy = HOME_TILE
    if any(not walkable(w.get(hx + dx, hy + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
        bad("the start tile %s is not free all round" % (HOME_TILE,))
    for name, a in built["arenas"].items():
        if (a.w, a.h) != (42, 24) or a.exits or a.blocks or a.locks or a.characters:
            bad("%s: must be 42x24 without objects" % name)
        field = flood(a.w, a.h, [(25, 13)], lambda x, y: walkable(a.get(x, y)))
        for p in [(25, 13)] + [tuple(q) for q in SEQUENCES[3][1] + SEQUENCES[4][1]]:
            if p not in field:
                bad("%s: %s is not on the field" % (name, p))
        if any(x in (0, a.w - 1) or y in (0, a.h - 1) for (x, y) in field):
            bad("%s: the field reaches the map's edge" % name)
    # the dungeons: full drawings that must cut into few shared blocks
    used_blocks = {}
    for no in (30, 31):
        d = built["dungeons"][no]
        a = d.area
        if a.w % BW or a.h % BH:
            bad("area %d: %dx%d is not a whole number of blocks" % (no, a.w, a.h))
        count = 0
        for (bx, by), name in d.block_of.items():
            tpl = d.templates[name]
            used_blocks[name] = tpl
            for y in range(BH):
                for x in range(BW):
                    if a.get(bx * BW + x, by * BH + y) != tpl.g[y][x]:
                        count += 1
        d.override_count = count
        if count > 255:
            bad("area %d: %d tiles differ from their blocks (at most 255)" % (no, count))
    if len(used_blocks) > 20:
        bad("the dungeons use %d blocks (at most 20)" % len(used_blocks))
    built["block_count"] = len(used_blocks)


def block_traps(built, problems, limit=60000):
    """Pushing blocks must never shut anything off for good. For each area with blocks,
    every layout the player can push them into is visited; from each, every lock, person
    and exit must still be reachable, perhaps after more pushes or after going out and
    coming back in. A dungeon is rebuilt at every entry, so there only the way out counts."""
    areas = built["areas"]
    for no, a in sorted(areas.items()):
        if not a.blocks:
            continue
        rules = Rules(areas, problems)
        rules.opened[no] = set(range(len(a.locks)))
        lasting = no < 30
        entries = sorted({(e[2], e[3]) for other in areas.values() for e in other.exits if e[4] == no})
        exits = {(e[0], e[1]) for e in a.exits}
        if lasting:
            targets = ([("lock", i) for i in range(len(a.locks))] + [("person", i) for i in range(len(a.characters))]
                       + [("exit", e) for e in sorted(exits)])
        else:
            targets = [("out", None)]
        states = {}
        order = []
        todo = deque()
        start_layout = tuple((b[0], b[1]) for b in a.blocks)

        def region_of(layout, pos):
            t = rules.tiles(no, rules.opened[no], list(layout))
            return t, rules.region(no, t, [pos])

        def key_of(layout, cells):
            return (layout, min(cells))

        for e in entries:
            t, (cells, touched) = region_of(start_layout, e)
            k = key_of(start_layout, cells)
            if k not in states:
                states[k] = None
                todo.append((k, t, cells, touched))
        edges = {}
        reach_targets = {}
        while todo:
            if len(states) > limit:
                problems.append("area %d: too many block layouts to check (over %d)" % (no, limit))
                break
            k, t, cells, touched = todo.popleft()
            layout = k[0]
            got = set()
            for i, l in enumerate(a.locks):
                if rules.faced_from(no, t, cells, (l[0], l[1])):
                    got.add(("lock", i))
            for i, c in enumerate(a.characters):
                if rules.faced_from(no, t, cells, (c[0], c[1])):
                    got.add(("person", i))
            for e in touched:
                got.add(("exit", e))
                got.add(("out", None))
            reach_targets[k] = got
            nexts = []
            for j, b in enumerate(layout):
                for (p, f) in rules.faced_from(no, t, cells, b):
                    faced = faced_tiles(p, f)
                    if [q for q, other in enumerate(layout) if other in faced][0] != j:
                        continue
                    dx, dy = FACINGS[f]
                    to = ((b[0] + dx) % a.w, (b[1] + dy) % a.h)
                    if t[to[1] * a.w + to[0]] >= FIRST_SOLID:
                        continue
                    new = list(layout)
                    new[j] = to
                    nexts.append((tuple(new), b))
            if touched:   # out and back in, through any door into this area
                nexts += [(layout if lasting else start_layout, e) for e in entries]
            succ = []
            for (nl, pos) in nexts:
                t2, (c2, touched2) = region_of(nl, pos)
                k2 = key_of(nl, c2)
                succ.append(k2)
                if k2 not in states:
                    states[k2] = None
                    todo.append((k2, t2, c2, touched2))
            edges[k] = succ
        # backwards: from which layouts can each target still be reached
        back = {}
        for k, succ in edges.items():
            for k2 in succ:
                back.setdefault(k2, []).append(k)
        for target in targets:
            good = {k for k, got in reach_targets.items() if target in got}
            todo2 = deque(good)
            while todo2:
                k = todo2.popleft()
                for k0 in back.get(k, ()):
                    if k0 not in good:
                        good.add(k0)
                        todo2.append(k0)
            lost = [k for k in reach_targets if k not in good]
            if lost:
                layout = lost[0][0]
                problems.append("area %d: pushing the blocks to %s shuts off %s for good" %
                                (no, ", ".join("%d,%d" % b for b in layout), describe_target(a, target)))
        built.setdefault("layouts", {})[no] = len(reach_targets)


def describe_target(a, target):
    kind, i = target
    if kind == "lock":
        return "the lock at %d,%d" % a.locks[i][:2]
    if kind == "person":
        return "the person at %d,%d" % a.characters[i][:2]
    if kind == "exit":
        return "the exit at %d,%d" % i
    return "every way out"


def pieces(a, cells, passable):
    label = {}
    n = 0
    for c in cells:
        if c in label:
            continue
        for d in flood(a.w, a.h, [c], passable):
            label[d] = n
        n += 1
    groups = {}
    for c in cells:
        groups.setdefault(label[c], set()).add(c)
    return sorted(sorted(g) for g in groups.values())


def verify(built, quiet=False):
    problems = []
    static_checks(built, problems)
    block_traps(built, problems)
    rules = Rules(built["areas"], problems)
    rules.play()
    built["route"] = rules.route
    # the engine and both dungeons on foot from the start, before any sailing
    walker = Rules(built["areas"], [])
    walker.sailing = False
    walker.play()
    if ENGINE not in walker.inv:
        problems.append("the engine cannot be reached on foot from the start")
    for no in (30, 31):
        if no not in walker.visited:
            problems.append("area %d cannot be reached on foot from the start" % no)
    # every key opens something
    needed = {l[3] for a in built["areas"].values() for l in a.locks}
    for k in (1, 3, 5, 11, 14, 15):
        if k not in needed:
            problems.append("the %s opens nothing" % item_name(k))
    missing = [k for k in range(1, 22) if k not in rules.inv]
    for k in missing:
        holders = ["area %d at %d,%d" % (no, l[0], l[1]) for no, a in built["areas"].items()
                   for l in a.locks if l[4] == k]
        problems.append("item %d (%s) cannot be obtained; it lies in %s" %
                        (k, ITEM_NAMES[k - 1].replace("@", " ").strip(), ", ".join(holders) or "no chest"))
    for no in sorted(built["areas"]):
        if no not in rules.visited:
            problems.append("area %d cannot be entered" % no)
        elif no not in rules.left:
            problems.append("area %d cannot be left" % no)
    for no, a in sorted(built["areas"].items()):
        for i, c in enumerate(a.characters):
            if (no, i) not in rules.met:
                problems.append("area %d: nobody can talk to the person at %d,%d (text %d)" % (no, c[0], c[1], c[3]))
        for i, l in enumerate(a.locks):
            if no < 30 and i not in rules.opened.get(no, set()):
                problems.append("area %d: the lock at %d,%d never opens" % (no, l[0], l[1]))
    if not quiet:
        for p in problems:
            print("problem: " + p)
        print("items owned at the end: %s" % sorted(rules.inv))
        print("block layouts checked: %s" % ", ".join("area %d: %d" % kv for kv in sorted(built["layouts"].items())))
        print("areas entered: %d of %d; dungeon blocks: %d; overrides: %s" %
              (len(rules.visited), len(built["areas"]), built["block_count"],
               ", ".join("area %d: %d" % (no, built["dungeons"][no].override_count) for no in (30, 31))))
        print("ok" if not problems else "%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
