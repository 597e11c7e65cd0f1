"""Pictures loaded by file name: backgrounds, parallax layers, title pictures and how-to pages.

Full-screen pictures are 640 x 1136 pixels (320 x 568 points), so the 320 x 480
design shows their middle. The world pictures show the upper world above the
middle ground strip and its reflection, a little darker, below it. Parallax
layers repeat side by side, so everything on them is placed periodically.
"""
import math
import random

from PIL import Image

from .common import (Canvas, INK, WHITE, TILE, DESIGN_W, DESIGN_H, SCALE, STAGES, rgba, mix, shade, seed_of,
                     stage_colour)
from . import characters

LAYER_W = 480          # width of a repeating parallax layer, points
BG_H = 200             # near scenery band
CLOUD_H = 260          # cloud band (bottom at the middle line)
SUBBG_W, SUBBG_H = 480, 220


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
    kinds = SCENERY[no]
    count = 6
    for i in range(count):
        x = (i + 0.5) * LAYER_W / count + rng.uniform(-18, 18)
        y = ground - 20 - 14 * math.sin(2 * math.pi * 2 * x / LAYER_W + no) + 6
        _tree(c, x, y, kinds[i % len(kinds)], pal, scale=rng.uniform(0.9, 1.25))
    c.rect(0, ground + 8, LAYER_W, BG_H, shade(hill, -0.1), outline=False)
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

PAGE_W, PAGE_H = 280, 360
R = 20                 # half a runner, points


def _paste(base, image, x_pt, y_pt, scale=1.0):
    """Paste a frame centred at (x, y) points, y downwards."""
    if scale != 1.0:
        image = image.resize((int(image.width * scale), int(image.height * scale)), Image.LANCZOS)
    base.alpha_composite(image, (int(x_pt * SCALE - image.width / 2), int(y_pt * SCALE - image.height / 2)))


def howto_pages():
    from . import ui
    frames, _ = characters.runner_frames()
    objs = ui.object_frames()
    enemies = characters.enemy_frames()
    killers = characters.killer_frames()
    tile = ui.tile_frames()["tile01_1.png"]
    water = ui.water_frames()["water01.png"]
    pages = {}
    captions = {
        1: ("TAP TO JUMP", "BOTH RUNNERS JUMP AT ONCE"),
        2: ("HOLD = HIGH JUMP", "QUICK TAP = SMALL HOP"),
        3: ("GET COINS", "SPEND THEM ON STAGES & CHARACTERS"),
        4: ("AVOID ENEMIES", "EACH SIDE HAS ITS OWN DANGERS"),
        5: ("DON'T FALL", "THE WATER HIDES HUNGRY THINGS"),
        6: ("CHECKPOINT", "CONTINUE FROM HERE FOR 30 COINS"),
        7: ("REACH THE GOAL", "SAME CHARACTER ABOVE & BELOW = x3 COINS"),
    }
    for k in range(1, 8):
        c = Canvas(PAGE_W, PAGE_H, ss=2)
        c.rect(2, 2, PAGE_W - 2, PAGE_H - 2, "#ffffff", radius=16)
        c.rect(10, 60, PAGE_W - 10, 290, (176, 232, 255), radius=8)
        title, sub = captions[k]
        c.text(PAGE_W / 2, 32, title, 24, fill="#3d8bfd")
        c.text(PAGE_W / 2, 322, sub, 12, fill="#4a5270", outline=False)
        c.text(PAGE_W - 26, PAGE_H - 18, "%d/7" % k, 10, fill="#8a8fa8", outline=False)
        page = c.result()
        mid = 175                                   # middle strip top, points from the page top
        for x in range(10 * SCALE, (PAGE_W - 10) * SCALE, tile.width):
            gap = k == 5 and 150 * SCALE <= x < 214 * SCALE
            page.alpha_composite(water if gap else tile, (x, mid * SCALE))
        up, low = frames["chara01_01_1.png"], frames["chara01_02_1.png"]
        if k in (1, 2):
            high = 60 if k == 1 else (75, 30)
            for i, (x, dy) in enumerate(((70, 0), (190, high if k == 1 else 75))):
                pose = "4" if i else "1"
                _paste(page, frames["chara01_01_%s.png" % pose], x, mid - R - dy)
                _paste(page, frames["chara01_02_%s.png" % pose], x, mid + TILE + R + dy)
            if k == 2:
                _paste(page, frames["chara01_01_4.png"], 240, mid - R - 30)
                _paste(page, frames["chara01_02_4.png"], 240, mid + TILE + R + 30)
            hand = Canvas(40, 40)
            hand.ellipse(20, 20, 16, 16, (255, 255, 255, 180))
            hand.ellipse(20, 20, 8, 8, "#ff6f91")
            _paste(page, hand.result(), 130, 90)
        elif k == 3:
            _paste(page, up, 60, mid - R)
            _paste(page, low, 60, mid + TILE + R)
            for x in (110, 150, 190, 230):
                _paste(page, objs["coin.png"], x, mid - 24)
                _paste(page, objs["coin.png"], x, mid + TILE + 24)
        elif k == 4:
            _paste(page, up, 60, mid - R)
            _paste(page, low, 60, mid + TILE + R)
            _paste(page, enemies["enemy03_01_1.png"], 170, mid - R)
            _paste(page, enemies["enemy07_02_1.png"], 200, mid + TILE + R)
            _paste(page, enemies["bee1.png"], 230, mid - 70)
        elif k == 5:
            _paste(page, frames["chara01_01_4.png"], 150, mid + 8)
            _paste(page, killers["killer01_02_2.png"], 230, mid + TILE + 60)
            _paste(page, killers["killer01_01_1.png"], 230, mid - 80)
        elif k == 6:
            _paste(page, objs["gate1.png"], 120, mid - 32)
            _paste(page, objs["gate2.png"], 144, mid - 40)
            _paste(page, objs["gate1.png"], 168, mid - 32)
            _paste(page, up, 80, mid - R)
            _paste(page, low, 80, mid + TILE + R)
        else:
            _paste(page, objs["goalflag.png"], 200, mid - 32)
            _paste(page, frames["chara04_01_4.png"], 150, mid - 40)
            _paste(page, frames["chara04_02_4.png"], 150, mid + TILE + 40)
        pages["howto%d.png" % k] = page
    return pages
