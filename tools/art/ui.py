"""Buttons, popups, icons, HUD parts, stage objects, tiles, water and the gacha machine.

Sizes are in points and follow the places the screens put them: the bottom
menus hold five 52-point buttons in 320 points, the HUD band is 50 points high,
popups and plain buttons are cut in thirds for nine-slice stretching, so their
borders stay inside the outer thirds and their middles are flat.
"""
import math

from .common import Canvas, INK, WHITE, TILE, STAGES, luminance, rgba, shade, stage_colour

BLUE = "#3d8bfd"
GREEN = "#34c46a"
ORANGE = "#ff9a2e"
RED = "#f0504a"
YELLOW = "#ffd23f"
PURPLE = "#9b59e6"
GOLD = "#ffc928"
WATER_H = 48      # the strip hangs from the middle line down through the lower ground row
PANEL = "#2e3a66"
METER_FLAG_W = 12
CHEST_ROOM = 9
METER_W = 100 + 10 + METER_FLAG_W - 5


def _button(w, h, colour, radius=8):
    c = Canvas(w, h)
    c.rect(1, 1, w - 1, h - 1, shade(rgba(colour), -0.3), radius=radius)
    c.rect(1, 1, w - 1, h - 4, colour, radius=radius)
    return c


def coin_icon(c, cx, cy, r, colour=GOLD, mark="G"):
    c.ellipse(cx, cy, r, r, shade(rgba(colour), -0.15))
    c.ellipse(cx, cy - r * 0.08, r * 0.72, r * 0.72, colour, outline=False)
    if mark:
        c.text(cx, cy, mark, r * 1.05, fill=shade(rgba(colour), -0.35), outline=False)


def _icon_button(w, h, colour, draw_icon, caption=None):
    c = _button(w, h, colour)
    draw_icon(c, w / 2, (h - 3) / 2 - (5 if caption else 0))
    if caption:
        c.text(w / 2, h - 11, caption, 9)
    return c.result()


def _triangle(c, cx, cy, s, colour=WHITE):
    c.poly([(cx - s * 0.6, cy - s), (cx + s, cy), (cx - s * 0.6, cy + s)], colour)


def _back_arrow(c, cx, cy, s=9):
    c.poly([(cx - s, cy), (cx - s * 0.1, cy - s * 0.8), (cx - s * 0.1, cy - s * 0.3), (cx + s, cy - s * 0.3),
            (cx + s, cy + s * 0.3), (cx - s * 0.1, cy + s * 0.3), (cx - s * 0.1, cy + s * 0.8)], WHITE)


def _gear(c, cx, cy, r=9):
    pts = []
    for k in range(16):
        a = math.pi * k / 8
        rr = r if k % 2 == 0 else r * 0.72
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    c.poly(pts, WHITE)
    c.ellipse(cx, cy, r * 0.35, r * 0.35, "#8a8fa8")


def _speaker(c, cx, cy, on):
    c.poly([(cx - 12, cy - 4), (cx - 7, cy - 4), (cx - 1, cy - 10), (cx - 1, cy + 10), (cx - 7, cy + 4),
            (cx - 12, cy + 4)], WHITE)
    if on:
        for r in (5, 10):
            c.arc(cx, cy, r, r, 300, 60, width_px=4, fill=WHITE)
    else:
        c.stroke([(cx + 3, cy - 6), (cx + 13, cy + 6)], width_px=5, fill=WHITE)
        c.stroke([(cx + 3, cy + 6), (cx + 13, cy - 6)], width_px=5, fill=WHITE)


def _face(c, cx, cy):
    c.ellipse(cx, cy, 10, 9.5, "#e8453c")
    c.dot(cx + 2, cy - 1, 1.5)
    c.dot(cx + 6, cy - 1, 1.5)
    c.poly([(cx - 9, cy - 4), (cx - 7, cy - 10), (cx + 3, cy - 12), (cx + 9, cy - 6), (cx + 14, cy - 5),
            (cx - 9, cy - 3)], "#2f6fdc")


def _capsule(c, cx, cy, r=9):
    c.ellipse(cx, cy, r, r, "#ff6f91")
    c.draw.pieslice(c.box(cx - r, cy - r, cx + r, cy + r), 0, 180, fill=rgba(WHITE))
    c.ellipse(cx, cy, r, r, None)
    c.stroke([(cx - r, cy), (cx + r, cy)])


def _share(c, cx, cy):
    pts = [(cx + 7, cy - 7), (cx - 7, cy), (cx + 7, cy + 7)]
    c.stroke([pts[0], pts[1], pts[2]], width_px=4, fill=WHITE)
    for x, y in pts:
        c.ellipse(x, y, 3.5, 3.5, WHITE)


def _padlock(c, cx, cy):
    c.arc(cx, cy - 4, 6, 7, 180, 360, width_px=9, fill=INK)
    c.arc(cx, cy - 4, 6, 7, 180, 360, width_px=4, fill=WHITE)
    c.rect(cx - 9, cy - 4, cx + 9, cy + 9, GOLD, radius=2)
    c.dot(cx, cy + 2, 1.8)


def _retry(c, cx, cy):
    c.arc(cx, cy, 9, 9, 60, 360, width_px=10, fill=INK)
    c.arc(cx, cy, 9, 9, 60, 360, width_px=5, fill=WHITE)
    c.poly([(cx + 4, cy + 2), (cx + 14, cy + 2), (cx + 9, cy + 10)], WHITE)


def button_frames():
    f = {}
    f["button.png"] = _button(48, 30, BLUE, radius=7).result()
    # The stage select puts play and unlock at (320 - width, middle - height), right of the lower
    # runner (x 140 to 180): at 88 points wide they leave it in view.
    f["button_play.png"] = _icon_button(88, 44, GREEN, lambda c, x, y: (_triangle(c, x - 23, y, 7),
                                                                         c.text(x + 8, y, "PLAY", 18)))
    f["button_next.png"] = _icon_button(96, 44, GREEN, lambda c, x, y: (c.text(x - 8, y, "NEXT", 18),
                                                                         _triangle(c, x + 28, y, 7)))
    f["button_retry.png"] = _icon_button(96, 44, ORANGE, lambda c, x, y: (_retry(c, x - 26, y),
                                                                           c.text(x + 12, y, "RETRY", 17)))
    f["button_continue.png"] = _icon_button(96, 44, PURPLE, lambda c, x, y: (
        c.text(x, y - 6, "CONTINUE", 14), coin_icon(c, x - 12, y + 9, 5, mark=None), c.text(x + 4, y + 9, "30", 11)))
    f["button_unlock.png"] = _icon_button(88, 44, ORANGE, lambda c, x, y: (_padlock(c, x - 25, y),
                                                                            c.text(x + 11, y, "500G", 17)))
    f["button_gold.png"] = _icon_button(52, 44, GOLD, lambda c, x, y: (coin_icon(c, x - 5, y + 2, 8),
                                                                        coin_icon(c, x + 5, y - 3, 8)), "SHOP")
    f["button_share.png"] = _icon_button(52, 44, BLUE, _share, "SHARE")
    f["button_return.png"] = _icon_button(52, 44, "#8a8fa8", _back_arrow, "BACK")
    f["button_chara.png"] = _icon_button(52, 44, GREEN, _face, "CHARA")
    f["button_setting.png"] = _icon_button(52, 44, "#6f7bd8", _gear, "SET")
    f["button_support.png"] = _icon_button(52, 44, "#3cb4c8", lambda c, x, y: c.text(x, y, "?", 22), "HELP")
    f["button_gacha.png"] = _icon_button(52, 44, "#ff6f91", _capsule, "GACHA")
    f["button_100g.png"] = _icon_button(120, 48, RED, lambda c, x, y: (coin_icon(c, x - 34, y, 10),
                                                                        c.text(x + 10, y, "100G", 22)))
    f["button_soundon.png"] = _icon_button(72, 48, GREEN, lambda c, x, y: _speaker(c, x - 4, y, True))
    f["button_soundoff.png"] = _icon_button(72, 48, "#8a8fa8", lambda c, x, y: _speaker(c, x - 4, y, False))
    stop = Canvas(32, 32)
    stop.ellipse(16, 16, 14, 14, "#ffffff")
    for x in (12, 20):
        stop.rect(x - 2.5, 9, x + 2.5, 23, "#4a5270", radius=1.5, outline=False)
    f["button_stop.png"] = stop.result()
    movie = Canvas(30, 18)
    movie.rect(1, 1, 29, 17, RED, radius=5)
    movie.text(15, 9, "FREE", 9)
    f["button_movie.png"] = movie.result()
    arrow = Canvas(28, 44)
    arrow.poly([(4, 4), (25, 22), (4, 40), (4, 30), (12, 22), (4, 14)], "#ffffff")
    f["arrow.png"] = arrow.result()
    return f


def popup_frames():
    f = {}
    # Nine-slice frames: plain border, flat middle; the corners fit the outer thirds. Popups
    # set text 5 points in from their sides, so the border stays within the outer 2.5 points.
    pop = Canvas(300, 270)
    pop.rect(1, 1, 299, 269, shade(rgba(PANEL), -0.25), radius=16)
    pop.rect(1, 1, 299, 265, shade(rgba(PANEL), 0.12), radius=16)
    f["popup.png"] = pop.result()
    bar = Canvas(240, 40)
    bar.rect(1, 1, 239, 39, shade(rgba(PANEL), -0.25), radius=12)
    bar.rect(1, 1, 239, 36, "#4a5aa8", radius=12)
    f["titlebar.png"] = bar.result()
    bonus = Canvas(200, 96)
    bonus.rect(1, 1, 199, 95, "#ff7eb6", radius=14)
    bonus.rect(8, 8, 192, 88, "#ffa8d0", radius=9, outline=False)
    for i in range(3):
        coin_icon(bonus, 84 + 11 * i, 78 - 2 * i, 7, mark=None)
    bonus.text(126, 78, "x3", 15)
    f["popup_bonus.png"] = bonus.result()
    return f


def icon_frames():
    f = {}
    gold = Canvas(22, 22)
    coin_icon(gold, 11, 11, 9.5)
    f["gameicon_gold.png"] = gold.result()
    howto = Canvas(30, 30)
    howto.ellipse(15, 15, 13, 13, GREEN)
    howto.text(15, 15, "?", 17)
    f["howto_icon.png"] = howto.result()
    info = Canvas(30, 30)
    info.ellipse(15, 15, 13, 13, "#ff7eb6")
    info.text(15, 15, "x3", 13)
    f["info_icon.png"] = info.result()
    # The HUD lays a bar from x 10 to the goal flag (meter width - flag width + 5) over the meter,
    # and the marker folds back past 100 points: the bar is exactly 100 long.
    meter = Canvas(METER_W, 22)
    meter.rect(2, 4, METER_W - 2, 18, "#ffffff", radius=7)
    meter.rect(8, 9, METER_W - 6, 13, "#c8cde0", radius=2, outline=False)
    f["meter.png"] = meter.result()
    for name, colour, w, h in (("meter_goal_flag.png", RED, METER_FLAG_W, 16), ("meter_flag.png", BLUE, 10, 14)):
        c = Canvas(w, h)
        c.stroke([(2, 1.5), (2, h - 1)], width_px=3)
        c.poly([(2.5, 1.5), (w - 1, 4), (2.5, 7.5)], colour)
        f[name] = c.result()
    # The bonus popup writes "nDAY" across the top edge of each chest's frame (its lower
    # half 6.5 points into the frame), so the chest stands in the frame below CHEST_ROOM.
    for k, opened in ((1, False), (2, True)):
        c = Canvas(32, 28 + CHEST_ROOM)
        r = CHEST_ROOM
        wood, band = "#b06a32", GOLD
        if opened:
            c.poly([(3, r + 11), (6, r + 1), (26, r + 1), (29, r + 11)], shade(rgba(wood), -0.2))
            c.rect(3, r + 11, 29, r + 26, wood, radius=2)
            c.ellipse(16, r + 11, 10, 3, "#ffe27a", outline=False)
        else:
            c.rect(3, r + 4, 29, r + 14, shade(rgba(wood), 0.1), radius=5)
            c.rect(3, r + 12, 29, r + 26, wood, radius=2)
        c.rect(14, r + 9, 18, r + 18, band, radius=1)
        f["chest%d.png" % k] = c.result()
    moon = Canvas(56, 56)
    moon.ellipse(28, 28, 25, 25, "#fff4b0")
    for x, y, r in ((20, 20, 5), (34, 34, 7), (36, 16, 3)):
        moon.ellipse(x, y, r, r, "#f0e08a", outline=False)
    f["moon.png"] = moon.result()
    cloud = Canvas(110, 56)
    for x, y, r in ((30, 34, 18), (55, 24, 22), (80, 34, 18), (55, 40, 16)):
        cloud.ellipse(x, y, r, r, "#5a6a9c")
    for x, y, r in ((30, 34, 16.5), (55, 24, 20.5), (80, 34, 16.5), (55, 40, 14.5)):
        cloud.ellipse(x, y, r, r, "#5a6a9c", outline=False)
    f["cloud_moonhide.png"] = cloud.result()
    return f


def logo_frame():
    c = Canvas(280, 110)
    colours = ["#e8453c", "#ff9a2e", "#ffd23f", "#34c46a", "#3d8bfd", "#9b59e6", "#ff6f91", "#37c4b4"]
    for i, ch in enumerate("VELLORIA"):
        x = 24 + i * 33
        y = 46 + (-5 if i % 2 == 0 else 3)
        c.text(x, y, ch, 50, fill=colours[i])
    c.text(140, 92, "RUN  ABOVE  &  BELOW", 14, fill="#ffffff")
    return {"logo.png": c.result()}


def object_frames():
    f = {}
    for name, colour, mark in (("coin.png", GOLD, None), ("coin_3.png", "#ff7eb6", "3")):
        c = Canvas(TILE, TILE)
        coin_icon(c, 16, 16, 11, colour=colour, mark=mark)
        if mark is None:
            c.rect(14.5, 10, 17.5, 22, shade(rgba(GOLD), -0.15), radius=1.5, outline=False)
        f[name] = c.result()
    f["gate1.png"] = _gate_post()
    # Signs carry symbols, not words, so they read the same in every language.
    banner = Canvas(48, 24)
    banner.rect(1, 1, 47, 23, BLUE, radius=4)
    for i in range(4):
        for j in range(2):
            colour = "#ffffff" if (i + j) % 2 == 0 else "#2a4f9a"
            banner.rect(16 + 4 * i, 8 + 4 * j, 20 + 4 * i, 12 + 4 * j, colour, outline=False)
    banner.rect(16, 8, 32, 16, None)
    f["gate2.png"] = banner.result()
    flag = Canvas(32, 64)
    flag.rect(3, 6, 8, 63, "#d8dce8", radius=2)
    flag.ellipse(5.5, 5, 4, 4, GOLD)
    flag.poly([(8, 9), (31, 17), (8, 27)], RED)
    star = [(15 + 4.2 * math.sin(math.radians(36 * i)) * (1 if i % 2 == 0 else 0.45),
             18 - 4.2 * math.cos(math.radians(36 * i)) * (1 if i % 2 == 0 else 0.45)) for i in range(10)]
    flag.poly(star, YELLOW, outline=False)
    f["goalflag.png"] = flag.result()
    return f


def _gate_post():
    c = Canvas(8, 64)
    c.rect(1, 1, 7, 63, "#ffffff", radius=3)
    for y in range(8, 58, 12):
        c.rect(2, y, 6, y + 6, RED, outline=False)
    return c.result()


def tile_frames():
    """One ground tile per stage file (the same size as the map tiles) and one water strip."""
    f = {}
    for no in range(1, 11):
        c = Canvas(TILE, TILE, ss=2)
        c.rect(0, 0, TILE, TILE, stage_colour(no, "ground"), outline=False)
        c.rect(0, 0, TILE, 9, stage_colour(no, "top"), outline=False)
        c.stroke([(0, 9), (TILE, 9)], width_px=3)
        for x, y in ((7, 17), (22, 24), (14, 28)):
            c.dot(x, y, 1.6, shade(stage_colour(no, "ground"), -0.15))
        f["tile%02d_1.png" % no] = c.result()
    return f


def water_frames():
    f = {}
    for no in range(1, 11):
        w, h = 64, WATER_H
        water = rgba(STAGES[no].get("river", STAGES[no]["water"]))
        # light crests on dark water, darker ones on pale (moonlit or icy) water
        crest = shade(water, 0.45) if luminance(water) < 0.4 else shade(water, -0.3)
        ripple = shade(water, 0.3) if luminance(water) < 0.4 else shade(water, -0.18)
        c = Canvas(w, h, ss=2)
        c.rect(0, 3, w, h, water, outline=False)
        # two full waves over the width, so strips join without a seam
        pts = [(x, 3 + 2 * math.sin(2 * math.pi * 2 * x / w)) for x in range(0, w + 1, 2)]
        c.poly(pts + [(w, h), (0, h)], water, outline=False)
        c.stroke(pts, width_px=3, fill=crest)
        for x, y in ((12, 14), (40, 20), (26, 26), (54, 11)):
            c.stroke([(x, y), (x + 5, y)], width_px=2, fill=ripple)
        f["water%02d.png" % no] = c.result()
    return f


def gacha_frames():
    f = {}
    w, h = 180, 220
    base = Canvas(w, h)
    base.rect(30, 120, 150, 212, RED, radius=14)
    base.rect(36, 206, 144, 218, shade(rgba(RED), -0.3), radius=4)
    base.rect(70, 176, 110, 204, "#3a3550", radius=6)          # outlet
    base.rect(120, 140, 140, 160, GOLD, radius=4)              # coin slot
    base.rect(127, 144, 133, 156, "#3a3550", radius=1, outline=False)
    f["gacha_machine0.png"] = base.result()
    ball_colours = ["#ff6f91", "#3d8bfd", "#ffd23f", "#34c46a", "#9b59e6", "#ff9a2e"]

    def top(turn, shake):
        # The capsules lie in a heap at the bottom of the globe: the prize's name is written
        # in black across the upper two thirds of it.
        c = Canvas(w, h)
        c.ellipse(90, 70, 62, 62, (210, 240, 255, 255))
        heap = [(70, 116), (90, 117), (110, 116), (53, 101), (71, 102), (90, 101), (109, 102), (127, 101)]
        for i, (x, y) in enumerate(heap):
            dx = math.sin(shake * 1.7 + i) * 2 if shake else 0
            c.ellipse(x + dx, y, 9.5, 9.5, ball_colours[i % len(ball_colours)])
        c.ellipse(90, 70, 62, 62, None)
        c.arc(70, 50, 30, 30, 200, 250, width_px=6, fill=WHITE)
        c.rect(58, 6, 122, 16, RED, radius=5)
        # the handle on the front turns in the animation frames
        cx, cy = 90, 150
        c.ellipse(cx, cy, 14, 14, GOLD)
        a = math.radians(turn)
        c.stroke([(cx - 11 * math.cos(a), cy - 11 * math.sin(a)), (cx + 11 * math.cos(a), cy + 11 * math.sin(a))],
                 width_px=9)
        c.stroke([(cx - 10 * math.cos(a), cy - 10 * math.sin(a)), (cx + 10 * math.cos(a), cy + 10 * math.sin(a))],
                 width_px=4, fill=WHITE)
        return c.result()

    f["gacha_machine1.png"] = top(0, 0)
    for k, turn in ((2, 45), (3, 90), (4, 135)):
        f["gacha_machine%d.png" % k] = top(turn, k - 1)
    for k, colour in ((1, "#ff6f91"), (2, "#3d8bfd"), (3, "#ffd23f")):
        c = Canvas(40, 40)
        c.ellipse(20, 20, 18, 18, colour)
        c.draw.pieslice(c.box(2, 2, 38, 38), 180, 360, fill=rgba("#ffffff"))
        c.ellipse(20, 20, 18, 18, None)
        c.stroke([(2, 20), (38, 20)])
        c.arc(14, 12, 6, 6, 200, 260, width_px=4, fill=rgba("#ffffff"))
        f["gacha_ball%d.png" % k] = c.result()
    rays = Canvas(200, 200, ss=2)
    for k in range(12):
        a0 = k * math.pi / 6
        a1 = a0 + math.pi / 12
        rays.poly([(100, 100), (100 + 98 * math.cos(a0), 100 + 98 * math.sin(a0)),
                   (100 + 98 * math.cos(a1), 100 + 98 * math.sin(a1))], (255, 236, 140, 170), outline=False)
    rays.ellipse(100, 100, 30, 30, (255, 250, 210, 200), outline=False)
    f["Ani_Gokou.png"] = rays.result()
    return f




def ground_fill_frames():
    """The ground below the surface row, one per stage file."""
    f = {}
    for no in range(1, 11):
        c = Canvas(TILE, TILE, ss=2)
        c.rect(0, 0, TILE, TILE, stage_colour(no, "ground"), outline=False)
        for x, y in ((8, 8), (24, 14), (12, 24), (26, 28)):
            c.dot(x, y, 1.6, shade(stage_colour(no, "ground"), -0.15))
        f["tile%02d_2.png" % no] = c.result()
    return f


def hazard_frames():
    """Spikes pointing up (upper side) and down (lower side), and the deadly block, per stage file."""
    f = {}
    for no in range(1, 11):
        metal = shade(stage_colour(no, "accent"), -0.1) if no not in (10, 5, 9) else rgba("#c8d0e0")
        c = Canvas(TILE, TILE)
        for k in range(3):
            x0 = 1 + k * 10
            c.poly([(x0, 31), (x0 + 5, 12), (x0 + 10, 31)], metal)
        up = c.result()
        f["spike%02d_1.png" % no] = up
        f["spike%02d_2.png" % no] = up.transpose(1)  # FLIP_TOP_BOTTOM
        b = Canvas(TILE, TILE)
        b.rect(1.5, 1.5, 30.5, 30.5, shade(stage_colour(no, "ground"), -0.3), radius=3)
        b.stroke([(8, 8), (24, 24)], width_px=4, fill=rgba("#ff5a5a"))
        b.stroke([(24, 8), (8, 24)], width_px=4, fill=rgba("#ff5a5a"))
        f["block%02d.png" % no] = b.result()
    return f
