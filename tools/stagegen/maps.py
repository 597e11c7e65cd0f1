"""Stage maps: level design, the tile sets drawn for them, the TMX files and a
picture of every map.

Maps are 15 rows of 64-pixel tiles (32 points at content scale 2, one metre).
Row 7 is the water line; the upper runner's ground is row 6 and its items stand
in rows 5 and above, the lower half is the same picture upside down (row r of the
upper half is row 14 - r of the lower half).  The runners start at 9.375 m and
4.0625 m, just above and below the two ground rows.
"""

import base64
import io
import math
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

# Every stage is planned before it is drawn: how far the goal is, how many
# obstacles stand on the way, how many checkpoints split it and how hard its
# obstacles may be.  Stages 1 to 10 rise evenly: each is longer than the one
# before, holds at least as many obstacles per 100 m, and its tightest tap
# (the fewest frames in which a tap still works, measured in the engine) is
# never wider than the tightest of the stage before.
SNOW_STAGE = 6        # the stage index of file 5, whose gusts slow the runners


def plan(index):
    """(goal distance in metres, obstacles per 100 m, checkpoints, difficulty
    from 0 to 1) of stage index 0 to 10; index 0 is the short practice map."""
    if index == 0:
        return 60, 6.0, 1, 0.0
    d = (index - 1) / 9.0
    n_cp = 1 if index == 1 else (2 if index <= 4 else (3 if index <= 7 else 4))
    return 80 + 24 * (index - 1), 9.0 + 1.5 * (index - 1), n_cp, d


# The fewest frames the tightest tap of a stage may have (never below MIN_WINDOW).
WINDOW_FLOOR = [8, 9, 8, 7, 6, 5, 5, 4, 4, 3, 3]


class Builder:
    """Builds a map column by column; the ground is always the same in both
    halves, so the lower runner mirrors the upper one."""

    def __init__(self):
        self.grid = {}       # (col, row) -> tile name
        self.col = 0
        self.height = {}     # col -> ground height in tiles above row 6, None for a pit
        self.checkpoints = []
        self.obstacles = []  # (first column, kind, obstacle count)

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


# Obstacles, one segment each.  A segment is (kind, parameters); its width in
# columns and its obstacle count follow from them.  Obstacles are counted the
# way a player meets them: every hazard tile (spike, enemy, bee; the upper and
# the lower half apart), every column of a pit and every step up.

def _sides(side):
    return 2 if side == "both" else 1


def segment_size(seg):
    """(width in columns, obstacle count) of a segment."""
    kind, p = seg
    if kind == "spikes":
        return p["k"], p["k"] * _sides(p["side"])
    if kind == "pit":
        return p["g"], p["g"]
    if kind == "step":
        return p["n"] + 2, 1 + (_sides(p["spike"]) if p["spike"] else 0)
    if kind == "enemy":
        return 1, _sides(p["side"])
    if kind == "offset":
        return p["o"] + 1, 2
    if kind == "bee":
        return 6, 1 + (1 if p["spike_low"] else 0)
    if kind == "double":
        return p["gap"] + 2, 2 + _sides(p["side2"])
    if kind == "pit_spike":
        return p["g"] + 4, p["g"] + 2
    if kind == "pit_bee":
        return p["g"] + p["after"] + 3, p["g"] + 1
    raise ValueError(kind)


def _pick_segment(rng, d, remaining, snow):
    """A segment for difficulty d whose obstacle count is at most `remaining`."""
    kinds = [("spikes", 1.0), ("spike_side", 0.8), ("pit", 1.0), ("enemy", 0.7)]
    # Gusts change when the runners reach a thing: the snow stage has neither walls
    # to run into nor bees whose flight must be met at the right moment.
    if d >= 0.1 and not snow:
        kinds.append(("step", 0.7))
    if d >= 0.2:
        kinds.append(("offset", 0.6))
    if d >= 0.3 and not snow:
        kinds.append(("bee", 0.4))
        kinds.append(("pit_bee", 0.5))
    if d >= 0.5 and not snow:
        kinds.append(("double", 0.8 * d))
    if d >= 0.6:
        kinds.append(("pit_spike", 0.8 * d))
    # Gusts shorten the jumps on the snow stage: its pits and spike rows stay short.
    most_pit = 3 if snow else 2 + int(round(2.4 * d))
    most_spikes = 2 if snow else 1 + int(round(2 * d))
    for _ in range(50):
        total = sum(w for _, w in kinds)
        pick = rng.random() * total
        for kind, w in kinds:
            pick -= w
            if pick <= 0:
                break
        if kind == "spikes":
            seg = ("spikes", {"k": rng.randint(1, most_spikes), "side": "both"})
        elif kind == "spike_side":
            seg = ("spikes", {"k": 1 + rng.randint(0, int(round(1.5 * d))), "side": rng.choice(("up", "low"))})
        elif kind == "pit":
            seg = ("pit", {"g": rng.randint(2, most_pit)})
        elif kind == "enemy":
            seg = ("enemy", {"side": rng.choice(("up", "low", "both"))})
        elif kind == "step":
            n = rng.randint(4, 8)
            spike = rng.choice(("up", "low", "both")) if d >= 0.6 and n >= 6 else None
            seg = ("step", {"h": 1 if d < 0.5 or rng.random() < 0.5 else 2, "n": n, "spike": spike})
        elif kind == "offset":
            seg = ("offset", {"o": rng.randint(1, 2)})
        elif kind == "bee":
            seg = ("bee", {"rise": rng.random() < 0.5, "spike_low": rng.random() < 0.5})
        elif kind == "double":
            seg = ("double", {"gap": rng.randint(3, 4), "side2": rng.choice(("up", "low", "both"))})
        elif kind == "pit_spike":
            seg = ("pit_spike", {"g": rng.randint(2, min(3, most_pit))})
        else:
            seg = ("pit_bee", {"g": rng.randint(2, min(3, most_pit)), "after": rng.randint(3, 5),
                               "rise": rng.random() < 0.5})
        if segment_size(seg)[1] <= remaining:
            return seg
    # Only a little is left: one spike on one side.
    return ("spikes", {"k": 1, "side": rng.choice(("up", "low"))})


def _place(b, seg):
    """Draws the segment at the current column (after its run-up)."""
    kind, p = seg
    c = b.col
    if kind == "spikes":
        b.ground(p["k"])
        for i in range(p["k"]):
            b.on_ground(c + i, p["side"], "spike")
        b.arc(c - 1, c + p["k"] + 1, 0)
    elif kind == "pit":
        b.pit(p["g"])
        b.arc(c, c + p["g"], 0)
    elif kind == "step":
        b.ground(p["n"], p["h"])
        b.coins(c + 1, c + p["n"], 0)
        if p["spike"]:
            b.on_ground(c + p["n"] // 2, p["spike"], "spike")
        b.ground(2)     # room to land after stepping down
    elif kind == "enemy":
        b.ground(1)
        b.on_ground(c, p["side"], "enemy")
        b.arc(c - 1, c + 2, 0)
    elif kind == "offset":
        o = p["o"]
        b.ground(o + 1)
        b.on_ground(c, "up", "spike")
        b.on_ground(c + o, "low", "spike")
        b.arc(c - 1, c + o + 2, 0)
    elif kind == "bee":
        b.ground(6)
        b.put(c + 3, 5, "bee_rise" if p["rise"] else "bee_fall")
        if p["spike_low"]:
            b.on_ground(c + 3, "low", "spike")
    elif kind == "double":
        gap = p["gap"]
        b.ground(1)
        b.on_ground(c, "both", "spike")
        b.ground(gap)
        b.ground(1)
        b.on_ground(c + gap + 1, p["side2"], "spike")
        b.arc(c - 1, c + 2, 0)
        b.arc(c + gap, c + gap + 3, 0)
    elif kind == "pit_spike":
        g = p["g"]
        b.pit(g)
        b.ground(3)
        b.ground(1)
        b.on_ground(c + g + 3, "both", "spike")
        b.arc(c, c + g, 0)
        b.arc(c + g + 2, c + g + 5, 0)
    elif kind == "pit_bee":
        g, after = p["g"], p["after"]
        b.pit(g)
        b.ground(after + 3)
        b.put(c + g + after, 5, "bee_rise" if p["rise"] else "bee_fall")
        b.arc(c, c + g, 0)
    b.obstacles.append((c, kind, segment_size(seg)[1]))


def runway_min(d):
    return max(3, 6 - int(round(3 * d)))


def design(index, seed):
    """The map of stage index 0 to 10, laid out from its plan: the obstacle
    count is met exactly and the goal stands at the planned distance."""
    rng = random.Random(seed)
    length, density, n_cp, d = plan(index)
    snow = index == SNOW_STAGE
    target = int(math.ceil(density * length / 100.0 - 1e-9))
    body = length - 19                  # 12 columns of start, the goal 7 into the last 8
    segs, count = [], 0
    while count < target:
        seg = _pick_segment(rng, d, target - count, snow)
        segs.append(seg)
        count += segment_size(seg)[1]
    rmin = runway_min(d) + (2 if snow else 0)
    free = body - 8 * n_cp - sum(segment_size(s)[0] for s in segs) - rmin * len(segs)
    if free < 0:
        return None
    # The spare columns go to the run-ups at random, a column at a time.
    runways = [rmin] * len(segs)
    for _ in range(free):
        runways[rng.randrange(len(segs))] += 1
    cp_after = {len(segs) * (k + 1) // (n_cp + 1) for k in range(n_cp)}
    b = Builder()
    b.put(0, WATER_ROW, "water")
    b.ground(12)
    b.coins(6, 12)
    for i, seg in enumerate(segs):
        if i in cp_after:
            c = b.col
            b.ground(8)
            b.put(c + 2, 5, "checkpoint")
            b.checkpoints.append(c + 2)
        start = b.col
        b.ground(runways[i])
        b.coins(start + 1, b.col)
        _place(b, seg)
    c = b.col
    b.ground(8)
    b.coins(c + 1, c + 6)
    b.put(c + 7, 5, "goal")
    b.goal = c + 7
    b.ground(16)
    assert b.goal == length, (b.goal, length)
    assert obstacle_count(b) == target, (obstacle_count(b), target)
    return b


def obstacle_count(b):
    """Obstacles between the start and the goal, counted from the map."""
    hazards = sum(1 for (c, r), name in b.grid.items()
                  if c < b.goal and name.startswith(("spike", "enemy", "bee")))
    pits = sum(1 for c in range(b.goal) if b.height.get(c, 0) is None)
    steps = sum(1 for c in range(1, b.goal)
                if b.height.get(c) is not None and b.height.get(c - 1) is not None
                and b.height[c] > b.height[c - 1])
    return hazards + pits + steps


def grid_for_sim(b):
    out = {}
    for (c, r), name in b.grid.items():
        _, cat, typ, _ = TILES[TILE_ID[name]]
        out[(c, r)] = (cat, typ)
    return out


def starts(b):
    """(checkpoint number, start x in points) of every start point: the start and
    10 points past each checkpoint marker."""
    return [(0, 70.0)] + [(k + 1, c * sim.PTM + 10) for k, c in enumerate(b.checkpoints)]


def start_name(checkpoint):
    return "the start" if checkpoint == 0 else "checkpoint %d" % checkpoint


# ---------------------------------------------------------------- proving a design

SEED = 1              # the gusts' seed of the schedules kept for the snow stage
ATTEMPTS = 40


def _solve(args):
    """The model's schedule for one start point (run in a worker process)."""
    index, seed, checkpoint, start_x = args
    b = design(index, seed)
    world = model_world(b, index)
    sched, trace, err = sim.solve(world, start_x, None)
    if err:
        return checkpoint, None, err
    return checkpoint, [(frame, hold, round(x, 3)) for frame, hold, x in sched], None


def model_world(b, index):
    gusts = sim.gust_frames(SEED) if index == SNOW_STAGE else None
    return sim.World(grid_for_sim(b), WATER_ROW, None, gusts=gusts)


def map_name(index):
    """The map file of stage index 0 to 10; index 0 is the practice map."""
    return "stage00.tmx" if index == 0 else "stage%02d.tmx" % FILE_NO[index]


def attempt_seed(index, attempt):
    return 1000 + index + 7919 * attempt


class Stage:
    """A designed stage and what the engine made of it."""

    def __init__(self, index, attempt, b, fits):
        self.index, self.attempt, self.b = index, attempt, b
        self.fits = fits          # checkpoint -> the engine's answer
        self.wind = None          # the snow stage: its plays under every pattern of gusts

    @property
    def windows(self):
        return [w for fit in self.fits.values() for w in fit["windows"]]

    @property
    def tightest(self):
        return min(self.windows) if self.windows else 99

    @property
    def taps(self):
        return len(self.fits[0]["taps"])

    @property
    def length(self):
        return self.b.goal

    @property
    def obstacles(self):
        return obstacle_count(self.b)


def bee_problems(b, fits):
    """Bees must leave the tap that follows a pit at least the room of the tap
    that clears the pit: for every bee behind a pit and every play that meets
    both, the pit's tap and the bee's tap (the last taps taken before each)."""
    problems = []
    for c, kind, _ in b.obstacles:
        if kind != "pit_bee":
            continue
        bee = next(col for (col, row), name in b.grid.items() if name.startswith("bee") and col > c)
        for cp, fit in fits.items():
            xs, windows = fit["tapX"], fit["windows"]
            before_pit = [k for k, x in enumerate(xs) if x < c]
            before_bee = [k for k, x in enumerate(xs) if x < bee]
            if not before_pit or not before_bee or (cp and b.checkpoints[cp - 1] > c):
                continue
            p, q = before_pit[-1], before_bee[-1]
            if p != q and windows[q] < windows[p]:
                problems.append("from %s the bee at %d m leaves %d frames after the pit's %d"
                                % (start_name(cp), bee, windows[q], windows[p]))
    return problems


def build(index, engine, pool, before, log):
    """Designs stage index 0 to 10 until a design clears in the engine from the
    start and from every checkpoint with room for every tap, and keeps the rise
    after the stage `before` (None for the first): its tightest tap not wider (and
    not below the floor), and at least as many taps from the start."""
    floor = max(MIN_WINDOW, WINDOW_FLOOR[index])
    art_no = FILE_NO[index] or 1
    name = map_name(index)
    tiles_png = png_bytes(tileset_image(art_no))
    for attempt in range(ATTEMPTS):
        seed = attempt_seed(index, attempt)
        b = design(index, seed)
        if b is None:
            continue
        solved = pool.map(_solve, [(index, seed, cp, x) for cp, x in starts(b)])
        failed = [(cp, err) for cp, sched, err in solved if err]
        if failed:
            log("stage index %d attempt %d: the model finds no way from %s: %s"
                % (index, attempt, start_name(failed[0][0]), failed[0][1]))
            continue
        tmx = tmx_text(b, art_no, name[:-4] + "_tiles.png")
        # Under gusts the model's runners drift from the engine's: there each tap is
        # looked for where the model made it rather than when.
        questions = [(cp, [(f, h) for f, h, _ in sched], [x for _, _, x in sched] if index == SNOW_STAGE else None)
                     for cp, sched, _ in solved]
        answers = engine.fit_all(tmx, tiles_png, name, index, questions, SEED)
        fits = {cp: answer for (cp, _, _), answer in zip(solved, answers)}
        bad = [(cp, fit["failure"]) for cp, fit in fits.items() if not fit["ok"]]
        if bad:
            log("stage index %d attempt %d: in the engine from %s: %s"
                % (index, attempt, start_name(bad[0][0]), bad[0][1]))
            continue
        stage = Stage(index, attempt, b, fits)
        widest = before.tightest if before else None
        if stage.tightest < floor or (widest is not None and stage.tightest > widest):
            log("stage index %d attempt %d: tightest tap %d frames, wanted %d to %s"
                % (index, attempt, stage.tightest, floor, widest))
            continue
        if before and stage.taps < before.taps:
            log("stage index %d attempt %d: %d taps from the start, fewer than the %d before"
                % (index, attempt, stage.taps, before.taps))
            continue
        problems = bee_problems(b, fits)
        if problems:
            log("stage index %d attempt %d: %s" % (index, attempt, problems[0]))
            continue
        if index == SNOW_STAGE:
            # Whatever the gusts: a player-like policy clears it under every pattern.
            wind = engine.wind_check(tmx, tiles_png, name, index)
            lost = [s for s in wind["starts"] if s["cleared"] < s["plays"]]
            if lost:
                log("stage index %d attempt %d: from %s the policy fails under %d of %d gust patterns: %s"
                    % (index, attempt, start_name(lost[0]["checkpoint"]), lost[0]["plays"] - lost[0]["cleared"],
                       lost[0]["plays"], lost[0]["failures"][0]["describe"] if lost[0]["failures"] else ""))
                continue
            stage.wind = wind
        return stage
    raise RuntimeError("stage index %d: no design in %d attempts clears in the engine with an even rise"
                       % (index, ATTEMPTS))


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


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=False)
    return out.getvalue()


def preview_image(stage, file_no, tiles_img, title):
    """The whole map at 12 pixels a tile, with the runners' path in the engine
    from the start drawn over it and a tick under every tap."""
    b = stage.b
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
    fit = stage.fits[0]
    for x, yu, yl in fit.get("trace", []):
        d.point((x * px, head + (ROWS - yu) * px), fill=(230, 30, 30))
        d.point((x * px, head + (ROWS - yl) * px), fill=(200, 0, 200))
    for x in fit["tapX"]:
        d.line((x * px, head + ROWS * px - 4, x * px, head + ROWS * px - 1), fill=(0, 0, 0))
    return img
