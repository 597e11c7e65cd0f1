"""Stage maps: level design, the tile sets drawn for them, the TMX files and a
picture of every map.

Maps are 15 rows of 64-pixel tiles (32 points at content scale 2, one metre).
Row 7 is the water line; the upper runner's ground is row 6 and its items stand
in rows 5 and above, the lower half is the same picture upside down (row r of the
upper half is row 14 - r of the lower half).  The runners start at 9.375 m and
4.0625 m, just above and below the two ground rows.
"""

import base64
import random
import struct
import zlib

from PIL import Image, ImageDraw

from . import sim

ROWS = 15
WATER_ROW = 7
TILE_PX = 64

# stage index -> stage file number (the maps and the art are numbered by file)
FILE_NO = [1, 1, 2, 3, 8, 6, 5, 7, 4, 9, 10]

# Tile set: id -> (name, category, type, pos); pos 1 upper side, 2 lower side, 0 either.
TILES = [
    ("ground_up", 0, 0, 1),
    ("ground_low", 0, 0, 2),
    ("spike_up", 7, 1, 1),
    ("spike_low", 7, 2, 2),
    ("coin", 3, 0, 0),
    ("enemy_up", 4, 1, 1),
    ("enemy_low", 4, 2, 2),
    ("checkpoint", 5, 0, 1),
    ("goal", 6, 0, 1),
    ("bee_rise", 8, 1, 1),
    ("bee_fall", 8, 0, 1),
    ("water", 999, 0, 0),
    ("deadly", 2, 0, 0),
    ("block_up", 0, 0, 1),
    ("block_low", 0, 0, 2),
    ("blank", 9, 0, 0),
]
TILE_ID = {name: i for i, (name, _, _, _) in enumerate(TILES)}
SET_COLS = 8

# One palette per stage file: (surface, soil, outline, hazard, accent)
PALETTES = {
    1: ((106, 190, 48), (150, 98, 54), (52, 40, 30), (170, 176, 186), (255, 214, 64)),
    2: ((222, 190, 110), (176, 120, 70), (70, 48, 28), (120, 110, 100), (240, 140, 60)),
    3: ((60, 150, 70), (110, 80, 60), (30, 40, 30), (160, 160, 170), (250, 230, 90)),
    4: ((240, 226, 170), (70, 150, 160), (24, 60, 70), (250, 120, 110), (255, 250, 220)),
    5: ((240, 244, 255), (110, 96, 150), (36, 26, 60), (190, 210, 240), (255, 236, 140)),
    6: ((226, 130, 50), (130, 84, 50), (60, 36, 20), (170, 160, 150), (250, 210, 80)),
    7: ((110, 130, 170), (56, 64, 100), (14, 18, 40), (200, 200, 220), (250, 240, 170)),
    8: ((150, 200, 90), (150, 100, 80), (60, 40, 40), (180, 170, 180), (250, 170, 200)),
    9: ((200, 236, 255), (140, 180, 220), (40, 70, 110), (230, 240, 255), (120, 200, 250)),
    10: ((120, 220, 80), (250, 250, 255), (40, 90, 140), (160, 170, 200), (255, 220, 80)),
}
BACKGROUND = {2: (199, 204, 150), 3: (179, 230, 245), 4: (105, 201, 207), 5: (59, 38, 94),
              6: (179, 230, 245), 7: (20, 33, 69), 8: (179, 230, 245), 9: (230, 235, 242),
              10: (61, 181, 245)}
OUTLINE = 3
# Fewest frames (of 1/60 s) in which each tap of the found schedule may fall.
MIN_WINDOW = 3


# ---------------------------------------------------------------- tile art

def _upper_tiles(pal):
    """Draws the tiles of the upper side; the lower ones are these flipped."""
    surface, soil, line, hazard, accent = pal
    tiles = {}
    s = TILE_PX

    img = Image.new("RGBA", (s, s), soil + (255,))
    d = ImageDraw.Draw(img)
    for y in range(18, s, 16):                     # soil speckles
        for x in range((y // 16) % 2 * 10 + 6, s, 22):
            d.ellipse((x, y, x + 6, y + 4), fill=tuple(max(0, c - 28) for c in soil) + (255,))
    d.rectangle((0, 0, s - 1, 15), fill=surface + (255,))
    for x in range(0, s, 16):                      # scalloped edge of the surface
        d.pieslice((x, 6, x + 16, 24), 0, 180, fill=surface + (255,))
    d.line((0, 1, s, 1), fill=line + (255,), width=OUTLINE)
    tiles["ground_up"] = img

    img = Image.new("RGBA", (s, s), soil + (255,))
    d = ImageDraw.Draw(img)
    for y in range(6, s, 16):
        for x in range((y // 16) % 2 * 10 + 6, s, 22):
            d.ellipse((x, y, x + 6, y + 4), fill=tuple(max(0, c - 28) for c in soil) + (255,))
    tiles["block_up"] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for i in range(3):
        x0 = 2 + i * 20
        d.polygon([(x0, s - 2), (x0 + 10, 18), (x0 + 20, s - 2)], fill=hazard + (255,), outline=line + (255,))
        d.line((x0 + 10, 18, x0 + 10, s - 6), fill=(255, 255, 255, 160), width=2)
    d.line((0, s - 2, s, s - 2), fill=line + (255,), width=OUTLINE)
    tiles["spike_up"] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse((14, 14, 50, 50), fill=(255, 206, 40, 255), outline=line + (255,), width=OUTLINE)
    d.rectangle((29, 22, 35, 42), fill=(255, 240, 150, 255))
    tiles["coin"] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse((8, 20, 56, 62), fill=(220, 70, 70, 255), outline=line + (255,), width=OUTLINE)
    for ex in (20, 36):
        d.ellipse((ex, 30, ex + 10, 42), fill=(255, 255, 255, 255), outline=line + (255,))
        d.ellipse((ex + 3, 34, ex + 7, 40), fill=line + (255,))
    tiles["enemy_up"] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((10, 10, 16, s - 2), fill=line + (255,))
    d.rectangle((48, 10, 54, s - 2), fill=line + (255,))
    d.rectangle((6, 6, 58, 16), fill=accent + (255,), outline=line + (255,), width=OUTLINE)
    tiles["checkpoint"] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((14, 4, 19, s - 2), fill=line + (255,))
    d.polygon([(19, 6), (56, 18), (19, 32)], fill=(240, 60, 60, 255), outline=line + (255,))
    tiles["goal"] = img

    for name, dy in (("bee_rise", -6), ("bee_fall", 6)):
        img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.ellipse((18, 8, 40, 26), fill=(255, 255, 255, 200), outline=line + (255,))
        d.ellipse((12, 22, 52, 52), fill=(255, 210, 40, 255), outline=line + (255,), width=OUTLINE)
        d.rectangle((26, 23, 32, 51), fill=line + (255,))
        d.polygon([(32, 32 + dy), (26, 38 + dy), (38, 38 + dy)], fill=(255, 255, 255, 255))
        tiles[name] = img

    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for y in (20, 36):
        for x in range(0, s, 16):
            d.arc((x, y, x + 16, y + 12), 180, 360, fill=(40, 120, 230, 255), width=OUTLINE)
    tiles["water"] = img

    img = Image.new("RGBA", (s, s), (120, 20, 30, 255))
    d = ImageDraw.Draw(img)
    d.line((8, 8, 56, 56), fill=(255, 255, 255, 255), width=6)
    d.line((56, 8, 8, 56), fill=(255, 255, 255, 255), width=6)
    tiles["deadly"] = img

    tiles["blank"] = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    return tiles


def tileset_image(file_no):
    pal = PALETTES[file_no]
    up = _upper_tiles(pal)
    flip = {"ground_low": "ground_up", "spike_low": "spike_up", "enemy_low": "enemy_up", "block_low": "block_up"}
    rows = (len(TILES) + SET_COLS - 1) // SET_COLS
    sheet = Image.new("RGBA", (SET_COLS * TILE_PX, rows * TILE_PX), (0, 0, 0, 0))
    for i, (name, _, _, _) in enumerate(TILES):
        img = up[flip[name]].transpose(Image.FLIP_TOP_BOTTOM) if name in flip else up[name]
        sheet.paste(img, ((i % SET_COLS) * TILE_PX, (i // SET_COLS) * TILE_PX))
    return sheet


# ---------------------------------------------------------------- level design

class Builder:
    """Builds a map column by column; the ground is always the same in both
    halves, so the lower runner mirrors the upper one."""

    def __init__(self):
        self.grid = {}       # (col, row) -> tile name
        self.col = 0
        self.height = {}     # col -> ground height in tiles above row 6, None for a pit
        self.checkpoints = []

    def put(self, col, row, name):
        self.grid[(col, row)] = name

    def ground(self, n, h=0):
        for _ in range(n):
            c = self.col
            self.height[c] = h
            self.put(c, 6 - h, "ground_up")
            self.put(c, 8 + h, "ground_low")
            for k in range(h):
                self.put(c, 6 - k, "block_up")
                self.put(c, 8 + k, "block_low")
            self.col += 1

    def pit(self, n):
        for _ in range(n):
            self.height[self.col] = None
            self.col += 1

    def on_ground(self, col, side, name):
        h = self.height[col]
        if side in ("up", "both"):
            self.put(col, 5 - h, name + ("_up" if name in ("spike", "enemy") else ""))
        if side in ("low", "both"):
            self.put(col, 9 + h, name + "_low")

    def coins(self, c0, c1, lift=0):
        """A line of coins over columns c0..c1-1, lift tiles above the ground."""
        for c in range(c0, c1):
            h = self.height.get(c)
            base = 0 if h is None else h
            row = 5 - base - lift
            if row >= 0 and (c, row) not in self.grid:
                self.put(c, row, "coin")

    def arc(self, c0, c1, base_h):
        """Coins along a jump over columns c0..c1-1."""
        n = c1 - c0
        for i, c in enumerate(range(c0, c1)):
            t = (i + 0.5) / n
            lift = 1 + int(round(2.6 * 4 * t * (1 - t)))
            row = 5 - base_h - lift
            if row >= 0 and (c, row) not in self.grid:
                self.put(c, row, "coin")


def _segment(b, rng, d):
    """Adds one obstacle with its run-up; d is the difficulty from 0 to 1."""
    kinds = [("spikes", 1.0), ("spike_side", 0.8), ("pit", 1.0)]
    if d >= 0.1:
        kinds.append(("step", 0.7))
    if d >= 0.1:
        kinds.append(("enemy", 1.0))
    if d >= 0.2:
        kinds.append(("offset", 0.6))
    if d >= 0.3:
        kinds.append(("bee", 0.6))
    if d >= 0.5:
        kinds.append(("double", 0.8 * d))
    if d >= 0.6:
        kinds.append(("pit_spike", 0.8 * d))
    total = sum(w for _, w in kinds)
    pick = rng.random() * total
    for kind, w in kinds:
        pick -= w
        if pick <= 0:
            break
    runway = max(3, 6 - int(round(3 * d))) + rng.randint(0, 2)
    start = b.col
    b.ground(runway)
    b.coins(start + 1, b.col)
    c = b.col
    if kind == "spikes":
        k = 1 + rng.randint(0, int(round(2 * d)))
        b.ground(k)
        for i in range(k):
            b.on_ground(c + i, "both", "spike")
        b.arc(c - 1, c + k + 1, 0)
    elif kind == "spike_side":
        k = 1 + rng.randint(0, int(round(1.5 * d)))
        side = rng.choice(("up", "low"))
        b.ground(k)
        for i in range(k):
            b.on_ground(c + i, side, "spike")
        b.arc(c - 1, c + k + 1, 0)
    elif kind == "pit":
        g = 2 + rng.randint(0, int(round(2.4 * d)))
        b.pit(g)
        b.arc(c, c + g, 0)
    elif kind == "step":
        h = 1 if d < 0.5 or rng.random() < 0.5 else 2
        n = rng.randint(4, 8)
        b.ground(n, h)
        b.coins(c + 1, c + n, 0)
        if d >= 0.6 and n >= 6:
            b.on_ground(c + n // 2, rng.choice(("up", "low", "both")), "spike")
        b.ground(2)     # room to land after stepping down
    elif kind == "enemy":
        side = rng.choice(("up", "low", "both"))
        b.ground(1)
        b.on_ground(c, side, "enemy")
        b.arc(c - 1, c + 2, 0)
    elif kind == "offset":
        o = rng.randint(1, 2)
        b.ground(o + 1)
        b.on_ground(c, "up", "spike")
        b.on_ground(c + o, "low", "spike")
        b.arc(c - 1, c + o + 2, 0)
    elif kind == "bee":
        b.ground(6)
        b.put(c + 3, 5, rng.choice(("bee_rise", "bee_fall")))
        if rng.random() < 0.5:
            b.on_ground(c + 3, "low", "spike")
    elif kind == "double":
        b.ground(1)
        b.on_ground(c, "both", "spike")
        gap = rng.randint(3, 4)
        b.ground(gap)
        b.ground(1)
        b.on_ground(c + gap + 1, rng.choice(("up", "low", "both")), "spike")
        b.arc(c - 1, c + 2, 0)
        b.arc(c + gap, c + gap + 3, 0)
    elif kind == "pit_spike":
        g = 2 + rng.randint(0, 1)
        b.pit(g)
        b.ground(3)
        b.ground(1)
        b.on_ground(c + g + 3, "both", "spike")
        b.arc(c, c + g, 0)
        b.arc(c + g + 2, c + g + 5, 0)
    return kind


def build(index):
    """Designs stage index 0 to 10 and proves it can be cleared; tries further
    seeds (always the same ones) until a design passes."""
    errors = []
    for attempt in range(12):
        b = design(index, 1000 + index + 7919 * attempt)
        runs, errors = verify(b)
        if not errors:
            return b, runs
    raise RuntimeError("stage index %d: no clearable design: %s" % (index, "; ".join(errors)))


def design(index, seed):
    """The grid of stage index 0 to 10 (0 is the short practice map)."""
    rng = random.Random(seed)
    if index == 0:
        length, d, n_cp = 60, 0.0, 1
    else:
        d = (index - 1) / 9.0
        length = 80 + 24 * (index - 1)
        n_cp = 1 if index == 1 else (2 if index <= 4 else (3 if index <= 7 else 4))
    b = Builder()
    b.put(0, WATER_ROW, "water")
    b.ground(12)
    b.coins(6, 12)
    body = length - 12 - 24
    cp_at = [12 + body * (k + 1) // (n_cp + 1) for k in range(n_cp)]
    while b.col < 12 + body:
        if cp_at and b.col >= cp_at[0]:
            cp_at.pop(0)
            c = b.col
            b.ground(8)
            b.put(c + 2, 5, "checkpoint")
            b.checkpoints.append(c + 2)
            continue
        _segment(b, rng, d)
    c = b.col
    b.ground(8)
    b.coins(c + 1, c + 6)
    b.put(c + 7, 5, "goal")
    b.ground(16)
    return b


def grid_for_sim(b):
    out = {}
    for (c, r), name in b.grid.items():
        _, cat, typ, _ = TILES[TILE_ID[name]]
        out[(c, r)] = (cat, typ)
    return out


def verify(b):
    """Runs the tap-schedule search from the start and from every checkpoint.
    Returns (runs, errors); runs maps a start column to (schedule, trace)."""
    world = sim.World(grid_for_sim(b), WATER_ROW, None)
    runs, errors = {}, []
    starts = [(70.0, None)] + [(c * sim.PTM + 10, c) for c in b.checkpoints]
    for start_x, col in starts:
        sched, trace, err = sim.solve(world, start_x, None)
        if err:
            errors.append("from %s: %s" % (start_name(col), err))
        else:
            windows = sim.tap_windows(world, start_x, sched)
            for (frame, hold, x), win in zip(sched, windows):
                if win < MIN_WINDOW:
                    errors.append("from %s: the tap at %.1f m has a window of %d frames"
                                  % (start_name(col), x, win))
            runs[col] = (sched, windows, sim.flatten(trace))
    return runs, errors


def start_name(col):
    return "the start" if col is None else "checkpoint at column %d" % col


# ---------------------------------------------------------------- files

def tmx_text(b, file_no, image_name):
    width = b.col
    words = []
    for r in range(ROWS):
        for c in range(width):
            name = b.grid.get((c, r))
            words.append(0 if name is None else TILE_ID[name] + 1)
    raw = struct.pack("<%dI" % len(words), *words)
    data = base64.b64encode(zlib.compress(raw, 9)).decode("ascii")
    set_rows = (len(TILES) + SET_COLS - 1) // SET_COLS
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<map version="1.0" orientation="orthogonal" renderorder="right-down" width="%d" height="%d" '
        'tilewidth="%d" tileheight="%d">' % (width, ROWS, TILE_PX, TILE_PX),
        ' <tileset firstgid="1" name="stage%02d" tilewidth="%d" tileheight="%d" spacing="0" margin="0">'
        % (file_no, TILE_PX, TILE_PX),
        '  <image source="%s" width="%d" height="%d"/>' % (image_name, SET_COLS * TILE_PX, set_rows * TILE_PX),
    ]
    for i, (name, cat, typ, pos) in enumerate(TILES):
        lines.append('  <tile id="%d">' % i)
        lines.append('   <properties>')
        for key, value in (("category", cat), ("pos", pos), ("type", typ), ("kind", i), ("tileid", i)):
            lines.append('    <property name="%s" value="%d"/>' % (key, value))
        lines.append('   </properties>')
        lines.append('  </tile>')
    lines += [
        ' </tileset>',
        ' <layer name="stage" width="%d" height="%d">' % (width, ROWS),
        '  <data encoding="base64" compression="zlib">',
        '   ' + data,
        '  </data>',
        ' </layer>',
        '</map>',
        '',
    ]
    return "\n".join(lines)


def preview_image(b, file_no, tiles_img, runs, title):
    """The whole map at 12 pixels a tile, with the runners' paths of the found
    tap schedule drawn over it."""
    px = 12
    width = b.col
    head = 16
    img = Image.new("RGB", (width * px, ROWS * px + head), BACKGROUND.get(file_no, (176, 232, 255)))
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, width * px, head - 1), fill=(255, 255, 255))
    d.text((4, 2), title, fill=(0, 0, 0))
    d.rectangle((0, head + WATER_ROW * px + 3, width * px, head + WATER_ROW * px + px - 3), fill=(70, 140, 230))
    small = {}
    for i in range(len(TILES)):
        box = ((i % SET_COLS) * TILE_PX, (i // SET_COLS) * TILE_PX)
        small[i] = tiles_img.crop(box + (box[0] + TILE_PX, box[1] + TILE_PX)).resize((px, px), Image.BILINEAR)
    for (c, r), name in sorted(b.grid.items()):
        t = small[TILE_ID[name]]
        img.paste(t, (c * px, head + r * px), t)
    for c in b.checkpoints:
        d.line((c * px, head, c * px, head + ROWS * px), fill=(0, 0, 255))
    sched, windows, trace = runs[None]
    for x, yu, yl in trace[::2]:
        d.point((x * px, head + (ROWS - yu) * px), fill=(230, 30, 30))
        d.point((x * px, head + (ROWS - yl) * px), fill=(200, 0, 200))
    for frame, hold, x in sched:
        d.line((x * px, head + ROWS * px - 4, x * px, head + ROWS * px - 1), fill=(0, 0, 0))
    return img
