"""The fifteen runners, their big display forms, the ducklings, killers, enemies and the bee.

Runners are drawn facing right in a 32 x 32 unit box, shown at 40 x 40 points
for the normal frames (the physics circle is a third of that width, and the
feet then meet the ground box), 44 x 44 standing in a 64 x 64 frame for the big ones (the
character select writes names into the frame's top), 28 x 28 for ducklings. Frame 1 stands,
2 and 3 run, 4 jumps.
The lower-side frame is always the upper one turned upside down (mirrored across
the water line), so both runners still run to the right.
"""
from PIL import Image

from .common import Canvas, INK, WHITE, rgba, shade, stage_colour

# Character number -> look. Colours and head pieces differ so that every
# runner is known at a glance, even at 32 points.
CHARACTERS = {
    1: dict(body="#e8453c", belly="#ffd0c0", piece="cap"),
    2: dict(body="#4fb84f", belly="#c8f0a0", piece="frog"),
    3: dict(body="#ffd23f", belly="#fff2b0", piece="chick"),
    4: dict(body="#37c4b4", belly="#c2f4ec", piece="gills"),
    5: dict(body="#f6f4fb", belly="#ffffff", piece="bunny"),
    6: dict(body="#f28a3a", belly="#fff1e0", piece="fox"),
    7: dict(body="#4a4468", belly="#8a82b0", piece="cat"),
    8: dict(body="#f79cc6", belly="#ffe0ee", piece="blossom"),
    9: dict(body="#2d4a7a", belly="#ffffff", piece="penguin"),
    10: dict(body="#2f80ed", belly="#bfe0ff", piece="fin"),
    101: dict(body="#ffffff", belly="#ffffff", piece="duck"),
    102: dict(body="#9b51e0", belly="#e4ccff", piece="wizard"),
    103: dict(body="#9a6234", belly="#e8c39a", piece="crown"),
    104: dict(body="#ffffff", belly="#ffffff", piece="panda"),
    105: dict(body="#b8c2cc", belly="#e6ebf0", piece="robot"),
}
DUCKLING = dict(body="#ffdd55", belly="#fff4b8", piece="duckling")
CHARACTER_NUMBERS = list(range(1, 11)) + list(range(101, 106))

ORANGE = "#ff9a2e"
PINK = "#ff8fb3"
DARK = "#2a2438"


def _limb_colour(desc):
    if desc["piece"] == "panda":
        return DARK
    if desc["piece"] in ("duck", "duckling", "chick", "penguin"):
        return ORANGE
    return shade(rgba(desc["body"]), -0.25)


def _legs(c, desc, pose, cy, front):
    """Two short legs with round feet, mostly hidden under the body."""
    col = _limb_colour(desc)
    offs = {1: [(-4, 0), (3, 0)], 2: [(-7, -1), (6, 0)], 3: [(-2, 0), (1, -1)], 4: [(-6, -5), (3, -6)]}[pose]
    dx, dy = offs[1] if front else offs[0]
    hip = (15 + (3 if front else -3), cy + 5)
    foot = (15 + dx + 1, 30 + dy)
    c.stroke([hip, foot], width_px=9, fill=INK)
    c.stroke([hip, foot], width_px=4, fill=col)
    c.ellipse(foot[0] + 1, foot[1], 2.6, 1.7, col)


def _arm(c, desc, pose, cy, front):
    """A stubby hand (or wing) at the side of the body that swings with the legs."""
    col = _limb_colour(desc) if desc["piece"] != "robot" else shade(rgba(desc["body"]), -0.2)
    if desc["piece"] not in ("chick", "duck", "duckling", "penguin", "panda"):
        col = shade(rgba(desc["body"]), -0.12)
    if pose == 4:
        x, y = (22, cy - 8) if front else (8, cy - 8)
    elif pose == 2:
        x, y = (11, cy + 4) if front else (21, cy + 1)
    elif pose == 3:
        x, y = (20, cy + 4) if front else (9, cy + 2)
    else:
        x, y = (16, cy + 4) if front else (6, cy + 2)
    if desc["piece"] in ("chick", "duck", "duckling", "penguin"):
        c.ellipse(x, y - 1, 3.2, 4.2, col if front else shade(col, -0.2))
    else:
        c.ellipse(x, y, 2.8, 2.5, col)


def _eyes(c, cx, cy, happy, colour=INK, patch=None):
    for ex in (cx + 3.5, cx + 8.5):
        if patch:
            c.ellipse(ex, cy - 2, 2.8, 3.2, patch, outline=False)
        if happy:
            c.arc(ex, cy - 1.5, 2, 2, 200, 340, width_px=3, fill=colour)
        else:
            c.ellipse(ex, cy - 2, 1.5, 2.3, colour, outline=False)
            c.dot(ex + 0.5, cy - 3, 0.6, WHITE)


def _back_pieces(c, desc, cx, cy):
    body = rgba(desc["body"])
    p = desc["piece"]
    if p == "bunny":
        for x, tilt in ((cx - 3, -3), (cx + 3, 1)):
            c.poly([(x - 2.6, cy - 6), (x + tilt - 2.4, cy - 17), (x + tilt + 2.4, cy - 17), (x + 2.6, cy - 6)],
                   body)
            c.ellipse(x + tilt * 0.6, cy - 12, 1.1, 3.6, PINK, outline=False)
    elif p in ("fox", "cat"):
        ear = body
        for x in (cx - 5, cx + 4):
            c.poly([(x - 4, cy - 6), (x, cy - 14), (x + 4, cy - 6)], ear)
            c.poly([(x - 2, cy - 7), (x, cy - 11), (x + 2, cy - 7)], PINK if p == "cat" else WHITE, outline=False)
        tail = [(cx - 9, cy + 4), (cx - 15, cy - 2), (cx - 14, cy - 9), (cx - 11, cy - 3), (cx - 8, cy)]
        c.poly(tail, body)
        if p == "fox":
            c.ellipse(cx - 14, cy - 8, 2, 2, WHITE, outline=False)
    elif p in ("crown", "panda"):
        ear = DARK if p == "panda" else body
        for x in (cx - 7, cx + 6):
            c.ellipse(x, cy - 9, 3.6, 3.6, ear)
    elif p == "fin":
        c.poly([(cx - 2, cy - 9), (cx - 8, cy - 15), (cx + 3, cy - 10)], body)
        c.poly([(cx - 10, cy + 3), (cx - 16, cy - 2), (cx - 15, cy + 6)], body)
    elif p == "gills":
        for k in range(3):
            y = cy - 6 + k * 3.5
            c.stroke([(cx - 7, y), (cx - 13, y - 3 + k)], width_px=7, fill=INK)
            c.stroke([(cx - 7, y), (cx - 13, y - 3 + k)], width_px=3, fill=PINK)
            c.stroke([(cx + 9, y), (cx + 13, y - 4 + k)], width_px=7, fill=INK)
            c.stroke([(cx + 9, y), (cx + 13, y - 4 + k)], width_px=3, fill=PINK)


def _front_pieces(c, desc, cx, cy, happy):
    body = rgba(desc["body"])
    p = desc["piece"]
    if p == "cap":
        c.poly([(cx - 9, cy - 5), (cx - 8, cy - 11), (cx - 2, cy - 14), (cx + 5, cy - 13), (cx + 9, cy - 7),
                (cx + 15, cy - 6), (cx + 14, cy - 4), (cx - 9, cy - 4)], "#2f6fdc")
        c.dot(cx - 1, cy - 10, 1.4, WHITE)
    elif p == "frog":
        for x in (cx + 1, cx + 8):
            c.ellipse(x, cy - 9, 3.6, 3.4, body)
            c.ellipse(x, cy - 9, 2.3, 2.3, WHITE, outline=False)
            if happy:
                c.arc(x, cy - 8.5, 1.6, 1.6, 200, 340, width_px=3)
            else:
                c.dot(x + 0.5, cy - 9, 1.2, INK)
        c.arc(cx + 5, cy - 1, 6, 3, 20, 160, width_px=3)
        return
    elif p in ("chick", "duck", "duckling"):
        beak = [(cx + 9, cy - 2), (cx + 15, cy), (cx + 9, cy + 2)] if p == "chick" else \
            [(cx + 8, cy - 2.5), (cx + 15, cy - 1), (cx + 15, cy + 1.5), (cx + 8, cy + 2)]
        c.poly(beak, ORANGE)
        if p != "duck":
            c.poly([(cx - 1, cy - 9), (cx - 3, cy - 14), (cx + 1, cy - 10), (cx + 2, cy - 15), (cx + 3, cy - 9)],
                   body)
    elif p == "penguin":
        c.ellipse(cx + 5, cy - 1, 6.5, 6, WHITE, outline=False)
        c.poly([(cx + 9, cy - 1), (cx + 15, cy + 1), (cx + 9, cy + 3)], ORANGE)
    elif p == "fox":
        c.ellipse(cx + 8, cy + 2, 4.5, 3.2, WHITE, outline=False)
        c.dot(cx + 12, cy + 1, 1.2, INK)
    elif p == "cat":
        c.dot(cx + 11, cy + 1, 1.0, PINK)
        for dy in (-0.5, 1.5):
            c.stroke([(cx + 12, cy + 2 + dy), (cx + 16, cy + 1 + dy * 2)], width_px=2, fill=rgba("#d8d0f0"))
    elif p == "blossom":
        c.stroke([(cx, cy - 9), (cx - 1, cy - 13)], width_px=3, fill=rgba("#4f9a3a"))
        for k in range(5):
            import math
            a = -math.pi / 2 + k * 2 * math.pi / 5
            c.ellipse(cx - 1 + 3 * math.cos(a), cy - 15 + 3 * math.sin(a), 2.2, 2.2, "#ffd0e4")
        c.dot(cx - 1, cy - 15, 1.3, rgba("#ffcf40"))
        c.dot(cx + 10, cy + 2, 1.6, PINK)
    elif p == "wizard":
        c.poly([(cx - 10, cy - 6), (cx - 9, cy - 8), (cx - 4, cy - 16), (cx - 7, cy - 19), (cx, cy - 16),
                (cx + 8, cy - 8), (cx + 11, cy - 6)], "#4b2a80")
        c.dot(cx - 1, cy - 10, 1.6, rgba("#ffd23f"))
    elif p == "crown":
        c.ellipse(cx + 8, cy + 2, 4.5, 3.5, desc["belly"], outline=False)
        c.dot(cx + 11, cy + 1, 1.2, INK)
        c.poly([(cx - 6, cy - 9), (cx - 6, cy - 16), (cx - 3, cy - 12), (cx, cy - 17), (cx + 3, cy - 12),
                (cx + 6, cy - 16), (cx + 6, cy - 9)], "#ffcf30")
    elif p == "panda":
        for ex in (cx + 3.5, cx + 8.5):
            c.ellipse(ex, cy - 2, 2.8, 3.3, DARK, outline=False)
        c.dot(cx + 11, cy + 2, 1.0, INK)
    elif p == "robot":
        c.stroke([(cx, cy - 10), (cx, cy - 15)], width_px=3)
        c.ellipse(cx, cy - 16, 2, 2, "#ff4f4f")
        c.rect(cx, cy - 6, cx + 12, cy + 1, "#24304a", radius=2)
        colour = rgba("#5ff0ff")
        for ex in (cx + 3.5, cx + 8.5):
            if happy:
                c.arc(ex, cy - 2, 1.6, 1.6, 200, 340, width_px=3, fill=colour)
            else:
                c.rect(ex - 1.2, cy - 4, ex + 1.2, cy - 1, colour, outline=False)
        return
    elif p == "bunny":
        c.dot(cx + 11, cy, 1.0, PINK)
    elif p == "fin" or p == "gills":
        c.arc(cx + 7, cy + 1, 3, 2, 20, 160, width_px=3)
    patch = None
    if p == "penguin" or p == "cat":
        patch = rgba("#ffffff") if p == "penguin" else None
    eye_col = rgba("#ffe45c") if p == "cat" else INK
    if p == "panda":
        eye_col = WHITE
    _eyes(c, cx, cy, happy, colour=eye_col, patch=patch)
    if p in ("cap", "chick", "bunny", "blossom", "duck", "duckling"):
        c.dot(cx + 6, cy + 3, 1.3, rgba("#ff7f8f", 170))


def draw_runner(desc, pose, unit=1.0):
    """One frame of a runner facing right; returns the RGBA picture."""
    c = Canvas(32, 32, unit=unit)
    bob = -1 if pose == 3 else 0
    cx, cy = 15, 19 + bob
    body = rgba(desc["body"])
    _back_pieces(c, desc, cx, cy)
    _legs(c, desc, pose, cy, front=False)
    _legs(c, desc, pose, cy, front=True)
    _arm(c, desc, pose, cy, front=False)
    if desc["piece"] == "robot":
        c.rect(cx - 9, cy - 9, cx + 11, cy + 8, body, radius=4)
        for bx in (cx - 7, cx + 9):
            c.dot(bx, cy + 7, 0.9, INK)
    elif desc["piece"] in ("fin",):
        c.ellipse(cx + 1, cy, 11, 9.5, body)
    else:
        c.ellipse(cx + 1, cy, 10.5, 9.5, body)
    if desc["piece"] not in ("robot", "panda", "duck"):
        c.ellipse(cx + 3, cy + 3.5, 6, 4.5, desc["belly"], outline=False)
    _front_pieces(c, desc, cx, cy, happy=(pose == 4))
    _arm(c, desc, pose, cy, front=True)
    return c.result()


def lower(image):
    """The lower-side runner: the same picture upside down."""
    return image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)


RUNNER_UNIT = 40 / 32
BIG_SIZE = 64          # points; the character select writes each name 20 points into the frame on the head's side
BIG_FIGURE_UNIT = 1.375  # so the figure (44 points, feet at the bottom) leaves that room free
DUCKLING_UNIT = 28 / 32


def _big_frame(figure):
    """The big frame: the figure standing at the bottom middle of a BIG_SIZE square."""
    side = int(BIG_SIZE * 2)
    frame = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    frame.alpha_composite(figure, ((side - figure.width) // 2, side - figure.height))
    return frame


def runner_frames():
    """Frame name -> picture for every normal, big and companion frame."""
    frames, big = {}, {}
    for no in CHARACTER_NUMBERS:
        desc = CHARACTERS[no]
        for pose in (1, 2, 3, 4):
            up = draw_runner(desc, pose, unit=RUNNER_UNIT)
            frames["chara%02d_01_%d.png" % (no, pose)] = up
            frames["chara%02d_02_%d.png" % (no, pose)] = lower(up)
        for k, pose in ((1, 2), (2, 3)):
            up = _big_frame(draw_runner(desc, pose, unit=BIG_FIGURE_UNIT))
            big["bigchara%02d_01_%d.png" % (no, k)] = up
            big["bigchara%02d_02_%d.png" % (no, k)] = lower(up)
    for k, pose in ((1, 2), (2, 3), (4, 4)):
        up = draw_runner(DUCKLING, pose, unit=DUCKLING_UNIT)
        frames["sub101_01_%d.png" % k] = up
        frames["sub101_02_%d.png" % k] = lower(up)
    return frames, big


# ---- killers -------------------------------------------------------------

BEAR_STAGES = (5, 6, 10)


def _oval(cx, cy, rx, ry, angle_deg, n=28):
    import math
    a = math.radians(angle_deg)
    return [(cx + rx * math.cos(t) * math.cos(a) - ry * math.sin(t) * math.sin(a),
             cy + rx * math.cos(t) * math.sin(a) + ry * math.sin(t) * math.cos(a))
            for t in (2 * math.pi * k / n for k in range(n))]


def _bird(stage, flap):
    c = Canvas(72, 56)
    body = stage_colour(stage, "accent") if stage not in (3, 10) else rgba("#7a5cff")
    if stage in (7, 5):
        body = rgba("#c9c2f0")
    wing = shade(body, -0.25)
    c.poly([(50, 26), (68, 18), (66, 32)], wing)                       # tail
    if flap == 1:
        c.poly(_oval(44, 14, 15, 6, -60), wing)                        # wing up, behind the body
    c.ellipse(38, 30, 20, 13, body)
    c.ellipse(18, 22, 11, 10, body)                                    # head
    c.poly([(9, 19), (0, 24), (9, 27)], "#ffb02e")                    # beak, facing left
    c.ellipse(15, 19, 2.4, 2.8, WHITE, outline=False)
    c.dot(14.3, 19.5, 1.4, INK)
    c.stroke([(12, 14), (19, 16)], width_px=3)                         # fierce brow
    if flap == 2:
        c.poly(_oval(46, 40, 15, 6, 55), wing)                         # wing down, in front
    for x in (32, 42):
        c.stroke([(x, 42), (x - 2, 50)], width_px=3, fill=rgba("#ffb02e"))
        c.stroke([(x - 5, 51), (x + 1, 51)], width_px=3, fill=rgba("#ffb02e"))
    return c.result()


def _bear(stage, frame):
    c = Canvas(72, 80)
    body = rgba("#7a4a2a") if stage != 5 else rgba("#f4f4fa")
    muzzle = rgba("#e8c39a") if stage != 5 else rgba("#dfe4f5")
    # arms behind the body: raised (frame 1) or swung down (frame 2)
    for side in (-1, 1):
        if frame == 1:
            c.poly(_oval(36 + side * 22, 34, 13, 6, side * -60), body)
        else:
            c.poly(_oval(36 + side * 23, 52, 12, 6, side * 70), body)
    for x in (22, 48):
        c.ellipse(x, 12, 7, 7, body)
        c.ellipse(x, 12, 3.5, 3.5, muzzle, outline=False)
    c.ellipse(36, 56, 24, 22, body)
    c.ellipse(36, 60, 13, 11, muzzle, outline=False)
    c.ellipse(36, 26, 19, 17, body)
    c.ellipse(28, 32, 9, 6.5, muzzle, outline=False)
    c.dot(24, 29, 2.2, INK)
    for x in (26, 40):
        c.dot(x, 21, 1.8, INK)
    c.stroke([(22, 16), (29, 18)], width_px=3)
    c.stroke([(37, 18), (44, 16)], width_px=3)
    c.arc(29, 37, 5, 3, 200, 340, width_px=3)
    for x in (24, 48):
        c.ellipse(x, 76, 9, 4, body)
    return c.result()


def _fish(stage, mouth_open):
    c = Canvas(72, 56)
    body = stage_colour(stage, "water")
    body = shade(body, 0.25)
    fin = shade(body, -0.3)
    c.poly([(56, 28), (71, 12), (68, 28), (71, 44)], fin)              # tail
    c.poly([(30, 12), (42, 2), (48, 14)], fin)                          # back fin
    c.ellipse(34, 28, 26, 19, body)
    c.ellipse(36, 36, 16, 8, shade(body, 0.5), outline=False)
    if mouth_open:
        c.poly([(7, 20), (18, 28), (7, 38), (2, 29)], rgba("#7a1f3a"))
        for x in (8, 12):
            c.poly([(x, 21), (x + 2, 25), (x + 4, 22)], WHITE, outline=False)
    else:
        c.stroke([(9, 30), (17, 29)], width_px=3)
    c.ellipse(22, 20, 4.2, 4.6, WHITE)
    c.dot(21, 20.5, 2.2, INK)
    c.stroke([(17, 13), (26, 15)], width_px=3)
    for x in (36, 44):
        c.arc(x, 26, 4, 6, 300, 60, width_px=3, fill=shade(body, -0.35))
    return c.result()


def killer_frames():
    frames = {}
    for stage in range(1, 11):
        for k in (1, 2):
            upper = _bear(stage, k) if stage in BEAR_STAGES else _bird(stage, k)
            frames["killer%02d_01_%d.png" % (stage, k)] = upper
            # the lower killer shows frame 2 (jaws open) while it comes, frame 1 once it has caught
            frames["killer%02d_02_%d.png" % (stage, k)] = _fish(stage, mouth_open=(k == 2))
    return frames


# ---- enemies and the bee ---------------------------------------------------

ENEMY_KIND = {1: "snail", 2: "slime", 3: "crab", 4: "slime", 5: "spiky", 6: "spiky", 7: "bat", 8: "snail",
              9: "slime", 10: "spiky"}
ENEMY_COLOUR = {1: "#b07adf", 2: "#7fbf3f", 3: "#ff5a3c", 4: "#ff7eb6", 5: "#e8ecff", 6: "#8a5a3a",
                7: "#6a4a9a", 8: "#ff9fcf", 9: "#6ad1ff", 10: "#7a3fb0"}


def _enemy(stage, frame):
    import math
    c = Canvas(32, 32)
    kind, col = ENEMY_KIND[stage], rgba(ENEMY_COLOUR[stage])
    squash = 1.0 if frame == 1 else 0.9
    if kind == "snail":
        c.ellipse(14, 27, 13 * (1.1 - 0.1 * squash), 4, shade(col, 0.4))
        c.ellipse(18, 17 + (1 - squash) * 10, 9, 9 * squash, col)
        c.arc(18, 17 + (1 - squash) * 10, 5, 5 * squash, 0, 300, width_px=3)
        for x in (4, 7):
            c.stroke([(x + 1, 25), (x, 17)], width_px=3)
            c.dot(x, 17, 1.5)
        c.dot(5, 23, 0.9)
    elif kind == "slime":
        top = 30 - 19 * squash
        wide = 2 if frame == 2 else 0
        c.rect(3 - wide, top, 29 + wide, 30, col, radius=9)
        c.ellipse(11, top + 5, 3, 2, shade(col, 0.5), outline=False)
        c.dot(12, top + 8, 1.6)
        c.dot(19, top + 8, 1.6)
        c.arc(15.5, top + 11, 3, 2, 20, 160, width_px=3)
    elif kind == "crab":
        lift = 0 if frame == 1 else -3
        for x in (4, 28):
            c.ellipse(x, 12 + lift, 4, 4, col)
            c.poly([(x - 1, 10 + lift), (x + 1, 10 + lift), (x, 14 + lift)], WHITE, outline=False)
        for x in (9, 13, 19, 23):
            c.stroke([(x, 24), (x + (-2 if x < 16 else 2), 30)], width_px=3)
        c.ellipse(16, 21, 11, 7, col)
        for x in (12, 20):
            c.stroke([(x, 15), (x, 11)], width_px=3)
            c.ellipse(x, 10, 2.2, 2.2, WHITE)
            c.dot(x, 10, 1.0)
    elif kind == "spiky":
        n = 11
        pts = []
        for k in range(2 * n):
            a = math.pi * k / n + (0.15 if frame == 2 else 0)
            r = 14 if k % 2 == 0 else 9.5
            pts.append((16 + r * math.cos(a), 18 + r * 0.85 * math.sin(a)))
        c.poly(pts, col)
        c.ellipse(16, 19, 7, 6, shade(col, 0.45), outline=False)
        c.dot(13, 18, 1.5)
        c.dot(19, 18, 1.5)
    else:  # bat
        up = frame == 1
        wing = shade(col, -0.2)
        for s in (-1, 1):
            tip_y = 6 if up else 24
            c.poly([(16 + s * 5, 16), (16 + s * 15, tip_y), (16 + s * 12, 20), (16 + s * 8, 18)], wing)
        c.ellipse(16, 17, 7, 7, col)
        for x in (12, 20):
            c.poly([(x - 2, 12), (x, 7), (x + 2, 12)], col)
        c.dot(13.5, 16, 1.5, rgba("#ffe45c"))
        c.dot(18.5, 16, 1.5, rgba("#ffe45c"))
    return c.result()


def _bee(frame):
    c = Canvas(32, 32)
    up = frame == 1
    wing = rgba("#e6f7ff", 230)
    if up:
        c.ellipse(17, 7, 5, 7, wing)
        c.ellipse(22, 8, 4, 6, wing)
    c.poly([(27, 18), (31, 18), (27, 21)], DARK)                       # stinger at the back
    c.ellipse(17, 18, 11, 8.5, "#ffd23f")
    for x in (15, 21):
        c.rect(x - 1.5, 10.5, x + 1.5, 25.5, DARK, outline=False)
    c.ellipse(17, 18, 11, 8.5, None)  # outline again over the stripes
    c.ellipse(8, 16, 6, 6, "#ffd23f")
    c.dot(6, 15, 1.5)
    c.stroke([(7, 10), (4, 5)], width_px=3)
    if not up:
        c.ellipse(18, 28, 5, 3.5, wing)
    return c.result()


def enemy_frames():
    frames = {}
    for stage in range(1, 11):
        for k in (1, 2):
            up = _enemy(stage, k)
            frames["enemy%02d_01_%d.png" % (stage, k)] = up
            frames["enemy%02d_02_%d.png" % (stage, k)] = lower(up)
    frames["bee1.png"] = _bee(1)
    frames["bee2.png"] = _bee(2)
    return frames
