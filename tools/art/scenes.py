"""Pictures loaded by file name: backgrounds, parallax layers, title pictures and how-to pages.

Full-screen pictures are 640 x 1136 pixels (320 x 568 points), so the 320 x 480
design shows their middle. The world pictures show the upper world above the
middle ground strip and its reflection, a little darker, below it. Parallax
layers repeat side by side, so everything on them is placed periodically.
"""
import math
import random

from PIL import Image, ImageChops, ImageDraw

from .common import (Canvas, INK, WHITE, TILE, DESIGN_W, DESIGN_H, SCALE, STAGES, rgba, mix, shade, seed_of,
                     stage_colour)
from . import characters

LAYER_W = 480          # width of a repeating parallax layer, points
BG_H = 200             # near scenery band
CLOUD_H = 260          # cloud band (bottom at the middle line)
SUBBG_W, SUBBG_H = 480, 220
WOOD_DEPTH = 114       # a dark wood behind the near hills reaches this far above the strip
BANK_TOP = 148         # top of a light bank in the near layer (its bottom 52 points)


def _tree(c, x, ground, kind, pal, scale=1.0):
    s = scale
    trunk = rgba("#8a5a3a")
    if kind == "round":
        c.rect(x - 3 * s, ground - 22 * s, x + 3 * s, ground, trunk)
        c.ellipse(x, ground - 30 * s, 14 * s, 13 * s, pal["near"])
        c.ellipse(x - 4 * s, ground - 34 * s, 5 * s, 4 * s, shade(rgba(pal["near"]), 0.25), outline=False)
    elif kind == "pine":
        c.rect(x - 2.5 * s, ground - 10 * s, x + 2.5 * s, ground, trunk)
        for k in range(3):
            y = ground - 8 * s - k * 11 * s
            c.poly([(x - (15 - 3 * k) * s, y), (x, y - 17 * s), (x + (15 - 3 * k) * s, y)], pal["near"])
            c.poly([(x - 4 * s, y - 12 * s), (x, y - 17 * s), (x + 4 * s, y - 12 * s)], WHITE, outline=False)
    elif kind == "palm":
        c.poly([(x - 2 * s, ground), (x + 4 * s, ground - 40 * s), (x + 7 * s, ground - 40 * s), (x + 3 * s, ground)],
               trunk)
        for a in (-150, -110, -70, -30, 10):
            r = math.radians(a)
            tip = (x + 5 * s + 22 * s * math.cos(r), ground - 40 * s + 14 * s * math.sin(r) + 8 * s)
            c.poly([(x + 5 * s, ground - 42 * s), tip, (x + 5 * s + 8 * s * math.cos(r), ground - 36 * s)],
                   pal["near"])
    elif kind == "sakura":
        c.rect(x - 3 * s, ground - 20 * s, x + 3 * s, ground, trunk)
        for dx, dy, r in ((-8, -28, 10), (8, -28, 10), (0, -36, 11)):
            c.ellipse(x + dx * s, ground + dy * s, r * s, r * s, pal["near"])
        for dx, dy in ((-6, -32), (6, -30), (0, -40), (-10, -24)):
            c.dot(x + dx * s, ground + dy * s, 1.6 * s, WHITE)
    elif kind == "reed":
        for k in range(4):
            xx = x + (k - 1.5) * 4 * s
            c.stroke([(xx, ground), (xx + s, ground - (24 + 5 * (k % 2)) * s)], width_px=3, fill=rgba(pal["near"]))
            c.ellipse(xx + s, ground - (26 + 5 * (k % 2)) * s, 2 * s, 5 * s, "#8a5a3a")
    elif kind == "house":
        body = rgba(pal["near"])
        c.rect(x - 14 * s, ground - 34 * s, x + 14 * s, ground, body)
        c.poly([(x - 17 * s, ground - 34 * s), (x, ground - 48 * s), (x + 17 * s, ground - 34 * s)],
               shade(body, -0.25))
        for wx, wy in ((-7, -24), (7, -24), (-7, -12)):
            c.rect(x + (wx - 3) * s, ground + (wy - 3) * s, x + (wx + 3) * s, ground + (wy + 3) * s, pal["accent"],
                   outline=False)
    elif kind == "ice":
        body = rgba(pal["near"])
        c.poly([(x - 14 * s, ground), (x - 8 * s, ground - 30 * s), (x - 2 * s, ground - 18 * s),
                (x + 4 * s, ground - 42 * s), (x + 14 * s, ground)], body)
        c.poly([(x + 4 * s, ground - 42 * s), (x + 1 * s, ground - 26 * s), (x + 6 * s, ground - 30 * s)],
               WHITE, outline=False)
    elif kind == "rock":
        body = rgba(pal["near"])
        c.poly([(x - 16 * s, ground), (x - 12 * s, ground - 26 * s), (x + 10 * s, ground - 30 * s),
                (x + 16 * s, ground)], body)
        c.stroke([(x - 12 * s, ground - 14 * s), (x + 13 * s, ground - 16 * s)], width_px=3,
                 fill=shade(body, -0.25))
    elif kind == "wave":
        c.arc(x, ground - 6 * s, 12 * s, 8 * s, 180, 360, width_px=4, fill=rgba(WHITE))


SCENERY = {1: ["round", "round"], 2: ["reed", "reed"], 3: ["palm"], 4: ["palm"], 5: ["pine", "pine"],
           6: ["rock", "round"], 7: ["house", "house"], 8: ["sakura", "sakura"], 9: ["ice"], 10: ["wave"]}


def near_layer(no):
    """bg%02d.png: hills and the stage's trees or buildings, transparent sky."""
    pal = STAGES[no]
    rng = random.Random(seed_of("bg%d" % no))
    c = Canvas(LAYER_W, BG_H, ss=2)
    ground = BG_H - 40
    hill = rgba(pal["far"]) if no not in (10,) else rgba(pal["far"])
    pts = [(x, ground - 26 - 14 * math.sin(2 * math.pi * 2 * x / LAYER_W + no) -
            8 * math.sin(2 * math.pi * 5 * x / LAYER_W)) for x in range(0, LAYER_W + 1, 4)]
    c.poly(pts + [(LAYER_W, BG_H), (0, BG_H)], hill, outline=False)
    c.stroke(pts, width_px=3)
    bank = rgba(pal["bank"]) if "bank" in pal else None
    if bank:
        # A light bank along the foot of the layer: the stage shows it through the map's
        # open middle row, behind the countdown. The scenery stands back from it.
        shore = [(x, BANK_TOP - 2 * math.sin(2 * math.pi * 4 * x / LAYER_W)) for x in range(0, LAYER_W + 1, 4)]
        c.poly(shore + [(LAYER_W, BG_H), (0, BG_H)], bank, outline=False)
        c.stroke(shore, width_px=3, fill=shade(bank, -0.25))
    kinds = SCENERY[no]
    count = 6
    for i in range(count):
        x = (i + 0.5) * LAYER_W / count + rng.uniform(-18, 18)
        y = ground - 20 - 14 * math.sin(2 * math.pi * 2 * x / LAYER_W + no) + 6
        if bank:
            y = min(y, BANK_TOP - 2)
        _tree(c, x, y, kinds[i % len(kinds)], pal, scale=rng.uniform(0.9, 1.25))
    c.rect(0, ground + 8, LAYER_W, BG_H, shade(bank or hill, -0.1), outline=False)
    return c.result()


def cloud_layer(no):
    """cloud%02d.png: clouds (or far mountains) in the upper sky."""
    pal = STAGES[no]
    rng = random.Random(seed_of("cloud%d" % no))
    c = Canvas(LAYER_W, CLOUD_H, ss=2)
    colour = rgba(pal["cloud"])
    for i in range(4):
        x = (i + 0.5) * LAYER_W / 4 + rng.uniform(-30, 30)
        y = rng.uniform(30, 130)
        s = rng.uniform(0.7, 1.2)
        parts = [(-20, 6, 14), (0, -4, 18), (20, 6, 14), (0, 10, 12)]
        for dx, dy, r in parts:
            c.ellipse(x + dx * s, y + dy * s, r * s, r * s, colour)
        for dx, dy, r in parts:
            c.ellipse(x + dx * s, y + dy * s, r * s - 1.5, r * s - 1.5, colour, outline=False)
    # far range at the bottom of the band
    far = mix(rgba(pal["far"]), rgba(pal["sky"]), 0.45)
    pts = [(x, CLOUD_H - 30 - 22 * abs(math.sin(2 * math.pi * 3 * x / LAYER_W + no))) for x in range(0, LAYER_W + 1, 4)]
    c.poly(pts + [(LAYER_W, CLOUD_H), (0, CLOUD_H)], far, outline=False)
    return c.result()


def sub_layer(no):
    """subbg04.png (a volcano island) and subbg08.png (a great mountain)."""
    pal = STAGES[no]
    c = Canvas(SUBBG_W, SUBBG_H, ss=2)
    if no == 4:
        c.poly([(60, SUBBG_H), (190, 50), (230, 40), (270, 52), (420, SUBBG_H)], "#5e7f6a")
        c.poly([(190, 50), (230, 40), (270, 52), (250, 70), (230, 62), (210, 72)], "#8a6a5a", outline=False)
        for k in range(3):
            c.ellipse(240 + 14 * k, 26 - 10 * k, 10 + 4 * k, 8 + 3 * k, (255, 255, 255, 200))
        _tree(c, 120, SUBBG_H - 10, "palm", pal, 1.1)
        _tree(c, 360, SUBBG_H - 10, "palm", pal, 1.3)
    else:
        c.poly([(0, SUBBG_H), (200, 30), (260, 30), (SUBBG_W, SUBBG_H)], "#8f9ad8")
        c.poly([(200, 30), (260, 30), (292, 76), (270, 68), (250, 84), (230, 66), (208, 82), (170, 70)], WHITE)
        for x in (70, 140, 340, 410):
            _tree(c, x, SUBBG_H - 4, "sakura", pal, 1.2)
    return c.result()


def _stars(c, w, h, rng, n=40):
    for _ in range(n):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.6, 1.6)
        c.dot(x, y, r, rgba("#fff6c8"))


def _treeline(c, w, y_top, y_bottom, colour, rng):
    """A dark wood behind the near hills: a row of round crowns with its top near y_top."""
    c.rect(-2, y_top + 8, w + 2, y_bottom, colour, outline=False)
    x = -6
    while x < w + 12:
        r = rng.uniform(9, 12)
        c.ellipse(x, y_top + r + rng.uniform(-1.5, 1.5), r, r, colour)
        x += rng.uniform(12, 16)
    c.rect(-2, y_top + 14, w + 2, y_bottom, colour, outline=False)


def world_picture(no, ground_top=None, with_sun=False):
    """A full-screen view of a stage's world: sky, clouds, scenery, the ground strip and the reflection."""
    w, h = DESIGN_W, DESIGN_H
    pal = STAGES[no]
    top = ground_top if ground_top is not None else h / 2       # y (downwards) of the strip's top
    upper = Image.new("RGBA", (w * SCALE, int(top * SCALE)), rgba(pal["sky"]))
    c = Canvas(w, top, ss=1, background=pal["sky"])
    rng = random.Random(seed_of("world%d" % no))
    if no in (5, 7):
        _stars(c, w, top * 0.7, rng)
    if with_sun:
        c.ellipse(260, 70, 28, 28, "#fff1a0")
    if "wood" in pal:
        # The screens built on this picture write white names and prompts into this band.
        _treeline(c, w, top - WOOD_DEPTH, top, pal["wood"], random.Random(seed_of("wood%d" % no)))
    upper = c.result()
    layers = [cloud_layer(no)] if no not in (5, 7) else []
    if no in (4, 8):
        layers.append(sub_layer(no))
    layers.append(near_layer(no))
    for layer in layers:
        lw, lh = layer.size
        y = int(top * SCALE) - lh + (int(30 * SCALE) if layer.size[1] == BG_H * SCALE else 0)
        for x in range(-lw // 3, w * SCALE, lw):
            upper.alpha_composite(layer, (max(x, 0), max(y, 0)), (max(-x, 0), max(-y, 0)))
    picture = Image.new("RGBA", (w * SCALE, h * SCALE), rgba(pal["sky"]))
    picture.alpha_composite(upper, (0, 0))
    strip_top = int(top * SCALE)
    strip_h = TILE * SCALE
    below = h * SCALE - strip_top - strip_h
    mirror = upper.transpose(Image.Transpose.FLIP_TOP_BOTTOM).crop((0, 0, w * SCALE, below))
    tint = Image.new("RGBA", mirror.size, shade(rgba(pal["water"]), -0.1)[:3] + (150,))
    mirror.alpha_composite(tint)
    picture.alpha_composite(mirror, (0, strip_top + strip_h))
    from . import ui
    tile = ui.tile_frames()["tile%02d_1.png" % no]
    water = ui.water_frames()["water%02d.png" % no].crop((0, 0, TILE * SCALE, TILE * SCALE))
    for x in range(0, w * SCALE, water.width):
        picture.alpha_composite(water, (x, strip_top))
    for x in range(0, w * SCALE, tile.width):
        if (x // tile.width) % 7 not in (5,):
            picture.alpha_composite(tile, (x, strip_top))
    return picture


def stage_backgrounds():
    return {"stage_bg%02d.png" % no: world_picture(no) for no in range(1, 11)}


def title_pictures():
    out = {}
    out["title_bg.png"] = world_picture(1, with_sun=True)
    # The launch picture: the name in big letters and a meadow on which character 1 runs in;
    # the runner's feet come to about 2 runner heights above the middle.
    runner = 40
    launch = world_picture(3, ground_top=DESIGN_H / 2 - 2 * runner + 10 + runner / 2, with_sun=True)
    c = Canvas(DESIGN_W, 200)
    colours = ["#e8453c", "#ff9a2e", "#ffd23f", "#34c46a", "#3d8bfd", "#9b59e6", "#ff6f91", "#37c4b4"]
    for i, ch in enumerate("VELLORIA"):
        c.text(27 + i * 38, 90 + (-6 if i % 2 == 0 else 4), ch, 56, fill=colours[i])
    launch.alpha_composite(c.result(), (0, 60 * SCALE))
    out["title.png"] = launch
    return out


# ---- how-to pages ------------------------------------------------------------
#
# The how-to screen lays each page over a darkened stage picture, between the two page
# arrows (28 points wide, their outer edge 14 points from the screen's sides): a page is
# PAGE_W wide so that both arrows stay in view, its corners are transparent, and it holds
# no words: pictures and symbols say what each page means in every language.

PAGE_W, PAGE_H = 232, 330
PANEL_TOP, PANEL_BOTTOM = 70, 292      # the scene panel, points from the page top
R = 20                 # half a runner, points
PAGE_INK = "#4a5270"
ACCENT = "#3d8bfd"


def _paste(base, image, x_pt, y_pt, scale=1.0):
    """Paste a frame centred at (x, y) points, y downwards."""
    if scale != 1.0:
        image = image.resize((int(image.width * scale), int(image.height * scale)), Image.LANCZOS)
    base.alpha_composite(image, (int(x_pt * SCALE - image.width / 2), int(y_pt * SCALE - image.height / 2)))


def _motion(c, x, y0, y1, colour=ACCENT):
    """An arrow from y0 to y1 showing a movement."""
    c.stroke([(x, y0), (x, y1)], width_px=5, fill=rgba(colour))
    d = 1 if y1 > y0 else -1
    c.poly([(x - 5, y1 - 5 * d), (x, y1 + 2 * d), (x + 5, y1 - 5 * d)], colour, outline=False)


def _finger(c, x, y, hold=False):
    """A touch: a dot with one ripple for a tap, a dot inside a full ring for a held touch."""
    c.ellipse(x, y, 13, 13, (255, 255, 255, 210), outline=False)
    if hold:
        c.arc(x, y, 12, 12, 0, 360, width_px=5, fill=rgba("#ff6f91"))
    else:
        c.arc(x, y, 12, 12, 200, 340, width_px=3, fill=rgba("#ff6f91"))
    c.ellipse(x, y, 6, 6, "#ff6f91")


def _no(c, x, y, r=13):
    """A red ring with a bar: do not."""
    c.arc(x, y, r, r, 0, 360, width_px=6, fill=rgba("#f0504a"))
    a = math.radians(45)
    c.stroke([(x - r * math.cos(a) * 0.8, y - r * math.sin(a) * 0.8),
              (x + r * math.cos(a) * 0.8, y + r * math.sin(a) * 0.8)], width_px=6, fill=rgba("#f0504a"))


def _coin(c, x, y, r=9):
    c.ellipse(x, y, r, r, "#e0a818")
    c.ellipse(x, y - r * 0.08, r * 0.72, r * 0.72, "#ffc928", outline=False)
    c.rect(x - r * 0.14, y - r * 0.45, x + r * 0.14, y + r * 0.45, "#e0a818", radius=1, outline=False)


def _page_dots(c, k):
    for i in range(1, 8):
        x = PAGE_W / 2 + (i - 4) * 14
        if i == k:
            c.ellipse(x, PAGE_H - 19, 4.5, 4.5, ACCENT)
        else:
            c.ellipse(x, PAGE_H - 19, 3.5, 3.5, "#d8dce8", outline=False)


def _header(c, k):
    """The page's sign above the scene (y 12 to 62)."""
    y = 37
    if k == 1:                      # a tap makes both runners jump, up and down
        _finger(c, PAGE_W / 2 - 34, y)
        _motion(c, PAGE_W / 2 + 14, y + 4, y - 18)
        _motion(c, PAGE_W / 2 + 34, y - 4, y + 18)
    elif k == 2:                    # a tap: a small hop; a held touch: a high jump
        _finger(c, PAGE_W / 2 - 62, y)
        _motion(c, PAGE_W / 2 - 36, y + 6, y - 6)
        _finger(c, PAGE_W / 2 + 24, y, hold=True)
        _motion(c, PAGE_W / 2 + 52, y + 16, y - 20)
    elif k == 3:                    # coins add up
        for i, dx in enumerate((-30, -10, 10)):
            _coin(c, PAGE_W / 2 + dx, y + 4 - 3 * i, 10)
        _motion(c, PAGE_W / 2 + 34, y + 14, y - 16, colour="#34c46a")
    elif k == 4:                    # keep clear of enemies
        c.ellipse(PAGE_W / 2 - 18, y, 14, 14, "#ff8a5c")
        for dx in (-5, 3):
            c.dot(PAGE_W / 2 - 18 + dx, y - 3, 2.2)
        c.poly([(PAGE_W / 2 - 26, y + 6), (PAGE_W / 2 - 18, y + 2), (PAGE_W / 2 - 10, y + 6)], "#ffffff")
        _no(c, PAGE_W / 2 + 22, y, 14)
    elif k == 5:                    # keep out of the water
        for i in range(3):
            c.arc(PAGE_W / 2 - 30 + 12 * i, y + 2, 6, 5, 180, 360, width_px=5, fill=rgba("#3aa0e0"))
        c.arc(PAGE_W / 2 - 18, y + 12, 18, 6, 0, 180, width_px=5, fill=rgba("#3aa0e0"))
        _no(c, PAGE_W / 2 + 22, y, 14)
    elif k == 6:                    # continue from the gate for coins
        _coin(c, PAGE_W / 2 + 24, y, 12)
        c.text(PAGE_W / 2 - 14, y, "30", 22, fill="#ffc928")
    elif k == 7:                    # the same runner above and below: three coins for one
        _coin(c, PAGE_W / 2 - 34, y, 10)
        c.stroke([(PAGE_W / 2 - 14, y), (PAGE_W / 2 + 4, y)], width_px=5, fill=rgba(ACCENT))
        c.poly([(PAGE_W / 2 + 2, y - 7), (PAGE_W / 2 + 12, y), (PAGE_W / 2 + 2, y + 7)], ACCENT, outline=False)
        for i in range(3):
            _coin(c, PAGE_W / 2 + 28 + 10 * i, y + 3 - 3 * i, 9)


def howto_pages():
    from . import ui
    frames, _ = characters.runner_frames()
    objs = ui.object_frames()
    enemies = characters.enemy_frames()
    killers = characters.killer_frames()
    tile = ui.tile_frames()["tile01_1.png"]
    water = ui.water_frames()["water01.png"].crop((0, 0, TILE * SCALE, TILE * SCALE))
    pages = {}
    left, right = 10, PAGE_W - 10
    mid = (PANEL_TOP + PANEL_BOTTOM - TILE) // 2  # middle strip top, points from the page top
    for k in range(1, 8):
        c = Canvas(PAGE_W, PAGE_H, ss=2)
        c.rect(1.5, 1.5, PAGE_W - 1.5, PAGE_H - 1.5, "#ffffff", radius=16)
        c.rect(left, PANEL_TOP, right, PANEL_BOTTOM, (176, 232, 255), radius=8)
        _header(c, k)
        _page_dots(c, k)
        page = c.result()
        # The scene inside the panel: ground strip and actors, cut to the panel.
        scene = Image.new("RGBA", page.size, (0, 0, 0, 0))
        for x in range(left * SCALE, right * SCALE, tile.width):
            gap = k == 5 and 110 * SCALE <= x < 174 * SCALE
            scene.alpha_composite(water if gap else tile, (x, mid * SCALE))
        up, low = frames["chara01_01_1.png"], frames["chara01_02_1.png"]
        marks = Canvas(PAGE_W, PAGE_H, ss=2)
        if k == 1:
            _paste(scene, up, 55, mid - R)
            _paste(scene, low, 55, mid + TILE + R)
            _paste(scene, frames["chara01_01_4.png"], 160, mid - R - 50)
            _paste(scene, frames["chara01_02_4.png"], 160, mid + TILE + R + 50)
            _motion(marks, 160, mid - 28, mid - 52)
            _motion(marks, 160, mid + TILE + 28, mid + TILE + 52)
            _finger(marks, 105, 100)
        elif k == 2:
            for x, dy, hold in ((65, 16, False), (165, 50, True)):
                _paste(scene, frames["chara01_01_4.png"], x, mid - R - dy)
                _paste(scene, frames["chara01_02_4.png"], x, mid + TILE + R + dy)
                _finger(marks, x - 36, 92, hold)
        elif k == 3:
            _paste(scene, up, 45, mid - R)
            _paste(scene, low, 45, mid + TILE + R)
            for x in (95, 130, 165, 200):
                _paste(scene, objs["coin.png"], x, mid - 24)
                _paste(scene, objs["coin.png"], x, mid + TILE + 24)
        elif k == 4:
            _paste(scene, up, 45, mid - R)
            _paste(scene, low, 45, mid + TILE + R)
            _paste(scene, enemies["enemy03_01_1.png"], 140, mid - R)
            _paste(scene, enemies["enemy07_02_1.png"], 175, mid + TILE + R)
            _paste(scene, enemies["bee1.png"], 195, mid - 70)
            for x, y in ((140, mid - 58), (175, mid + TILE + 58)):
                _no(marks, x, y, 11)
        elif k == 5:
            _paste(scene, frames["chara01_01_4.png"], 120, mid + 8)
            _paste(scene, killers["killer01_02_2.png"], 185, mid + TILE + 60)
            _paste(scene, killers["killer01_01_1.png"], 185, mid - 80)
            _no(marks, 142, mid - 40, 12)
        elif k == 6:
            for x in (110, 150):
                marks.rect(x - 2, mid - 62, x + 2, mid, "#ffffff", radius=1)
            marks.rect(104, mid - 70, 156, mid - 52, ACCENT, radius=4)
            marks.poly([(124, mid - 67), (124, mid - 55), (136, mid - 61)], "#ffffff", outline=False)
            _paste(scene, up, 70, mid - R)
            _paste(scene, low, 70, mid + TILE + R)
        else:
            marks.rect(176, mid - 64, 180, mid, "#d8dce8", radius=1)
            marks.poly([(180, mid - 62), (204, mid - 54), (180, mid - 46)], "#f0504a")
            _paste(scene, frames["chara04_01_4.png"], 120, mid - 40)
            _paste(scene, frames["chara04_02_4.png"], 120, mid + TILE + 40)
        scene.alpha_composite(marks.result())
        clip = Image.new("L", page.size, 0)
        ImageDraw.Draw(clip).rounded_rectangle([left * SCALE + 3, PANEL_TOP * SCALE + 3, right * SCALE - 3,
                                                PANEL_BOTTOM * SCALE - 3], radius=7 * SCALE, fill=255)
        scene.putalpha(ImageChops.multiply(scene.getchannel("A"), clip))
        page.alpha_composite(scene)
        pages["howto%d.png" % k] = page
    return pages
