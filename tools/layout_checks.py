"""Checks that the art fits the places, colours and sizes the screens give it.

The screens put their texts, buttons and pictures at fixed places and in fixed
colours (the numbers below mirror the game's screen code). These checks compose
the committed art the way a screen shows it, on the 320 x 568 point screen at two
pixels per point, and then ask:

- contrast: every text drawn in a fixed colour stands out from the art under
  it. The ratio is the usual relative-luminance contrast, (L1 + 0.05) / (L2 + 0.05),
  taken between the text colour and every pixel under the text's ink box: its
  median must reach TEXT_CONTRAST and its tenth percentile FLOOR_CONTRAST, so
  that a few dark lines under a text pass while a busy or same-toned background
  does not. The title's prompt, which blinks over the art, is held to more: every
  line of every prompt text, in each of the game's six languages and in the fonts
  the game draws them with, has all of its glyphs' pixels on art it reaches
  TEXT_CONTRAST against, for at the faint moment of the blink a part of a letter
  over lighter art (a tree's crown) fades out of sight. The title's button caption
  needs nine tenths of them;
- overlap: a label or button does not cover a runner, a chest or an arrow
  that the same screen shows beside it;
- sizes: the progress meter's bar is no longer than the marker's fold, popups
  keep their border clear of the text margin, and pictures laid over others
  have transparent corners.

`run(root)` returns a list of problems (empty when all is well).
"""
import os
import plistlib
import re
import sqlite3

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:  # the resource check reports this
    Image = ImageDraw = ImageFont = None

PX = 2                      # pixels per point
W, H = 320, 568             # the design screen in points
TEXT_CONTRAST = 3.0         # median contrast under a text
FLOOR_CONTRAST = 2.0        # tenth-percentile contrast under a text
SYSTEM_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"  # "Helvetica-Bold" on this host
# The bold faces the game's text drawer falls back to for the scripts Liberation
# Sans lacks (Japanese, Chinese and Korean; Thai), and the Debian packages that hold them.
CJK_FONT = ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 0, "fonts-noto-cjk")  # Noto Sans CJK JP
THAI_FONT = ("/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf", 0, "fonts-thai-tlwg")  # "Thonburi-Bold" on this host
# Table suffix, name and whether the game draws its system texts in the Thai font first.
LANGUAGES = [("", "English", False), ("_ja", "Japanese", False), ("_han", "Traditional Chinese", False),
             ("_kan", "Simplified Chinese", False), ("_kr", "Korean", False), ("_th", "Thai", True)]
SHEETS = ["player", "player_x2", "parts", "big_parts", "tile_chips", "obj_chips", "killer", "enemy", "collision",
          "tiles", "water"]
CHARACTERS = list(range(1, 11)) + list(range(101, 106))
STAGE_FILES = range(1, 11)
BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (255, 0, 0)

# The game scene's colour by stage file number (the stage shows the same colour).
SKY = {1: (176, 232, 255), 2: (199, 204, 150), 3: (179, 230, 245), 4: (105, 201, 207), 5: (59, 38, 94),
       6: (179, 230, 245), 7: (20, 33, 69), 8: (179, 230, 245), 9: (230, 235, 242), 10: (61, 181, 245)}
SCREEN_COLOUR = (176, 232, 255)


def _luminance_table():
    table = []
    for v in range(256):
        c = v / 255.0
        table.append(c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4)
    return table


LIN = _luminance_table()


def luminance(rgb):
    return 0.2126 * LIN[rgb[0]] + 0.7152 * LIN[rgb[1]] + 0.0722 * LIN[rgb[2]]


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Art:
    """The committed pictures and sprite frames, loaded on first use."""

    def __init__(self, root):
        self.hd = os.path.join(root, "Resources", "HD")
        self.fonts = os.path.join(root, "Resources", "fonts")
        self.db = os.path.join(root, "Resources", "data.db")
        self._frames = None
        self._pictures = {}

    def frame(self, name):
        if self._frames is None:
            self._frames = {}
            for sheet in SHEETS:
                path = os.path.join(self.hd, sheet + ".plist")
                if not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    doc = plistlib.load(f)
                texture = Image.open(os.path.join(self.hd, doc["metadata"]["textureFileName"])).convert("RGBA")
                for fname, fd in doc["frames"].items():
                    x, y, w, h = (int(float(v)) for v in re.findall(r"-?\d+(?:\.\d+)?", fd["frame"]))
                    self._frames.setdefault(fname, texture.crop((x, y, x + w, y + h)))
        return self._frames[name]

    def picture(self, name):
        if name not in self._pictures:
            self._pictures[name] = Image.open(os.path.join(self.hd, name)).convert("RGBA")
        return self._pictures[name]

    def font(self, system, size_pt):
        path = SYSTEM_FONT if system else os.path.join(self.fonts, "Impact.ttf")
        return ImageFont.truetype(path, int(round(size_pt * PX)))

    def text(self, no, suffix=""):
        """Text number `no` of the English table (or the one of that table suffix), with its line breaks."""
        with sqlite3.connect(self.db) as db:
            row = db.execute("SELECT text FROM stringval%s WHERE no=?" % suffix, (no,)).fetchone()
        return row[0].replace("/", "\n") if row else ""

    def system_text(self, size_pt, thai_first=False):
        return SystemText(size_pt, thai_first)

    def names(self):
        with sqlite3.connect(self.db) as db:
            return [r[0].replace("/", "\n") for r in db.execute("SELECT name FROM charaname")]


def _in_ranges(c, ranges):
    o = ord(c)
    return any(a <= o <= b for a, b in ranges)


THAI = [(0x0E00, 0x0E7F)]
CJK = [(0x1100, 0x11FF), (0x2E80, 0x9FFF), (0xA960, 0xA97F), (0xAC00, 0xD7FF), (0xF900, 0xFAFF), (0xFE30, 0xFE4F),
       (0xFF00, 0xFFEF)]


class SystemText:
    """Text in a bold system font as the game's text drawer lays it out: each character in the first face of the
    font's list that covers its script, the faces' lines as high as the tallest face on them, on one baseline."""

    def __init__(self, size_pt, thai_first=False):
        px = int(round(size_pt * PX))
        latin = ImageFont.truetype(SYSTEM_FONT, px)
        cjk = ImageFont.truetype(CJK_FONT[0], px, index=CJK_FONT[1])
        thai = ImageFont.truetype(THAI_FONT[0], px, index=THAI_FONT[1])
        self.faces = {"latin": thai if thai_first else latin, "cjk": cjk, "thai": thai}

    def runs(self, line):
        out = []
        for c in line:
            face = "thai" if _in_ranges(c, THAI) else "cjk" if _in_ranges(c, CJK) else "latin"
            if out and out[-1][0] == face:
                out[-1][1] += c
            else:
                out.append([face, c])
        return [(self.faces[face], text) for face, text in out]

    def metrics(self, line):
        """(ascent, descent) of the line in pixels."""
        faces = [font for font, _ in self.runs(line)] or [self.faces["latin"]]
        return max(f.getmetrics()[0] for f in faces), max(f.getmetrics()[1] for f in faces)

    def width(self, line):
        return sum(font.getlength(text) for font, text in self.runs(line)) / PX

    def line_height(self, line):
        ascent, descent = self.metrics(line)
        return (ascent + descent) / PX

    def ink(self, line):
        """The line's glyphs as a mask (L), with the baseline's row: (mask, baseline)."""
        ascent, descent = self.metrics(line)
        mask = Image.new("L", (max(1, int(self.width(line) * PX) + 4), ascent + descent), 0)
        draw = ImageDraw.Draw(mask)
        x = 2
        for font, text in self.runs(line):
            draw.text((x, ascent), text, font=font, fill=255, anchor="ls")
            x += font.getlength(text)
        return mask, ascent


def judge_ink(screen, where, text, colour, x, y, faint_share=0.1):
    """Each line of a label of `text` (a SystemText label's lines, centred at x and, as a whole, at y) against the
    pixels under its glyphs: a problem text for every line with more than `faint_share` of its ink (nine tenths
    must stand out by default; 0: all of it) on art it does not stand out from."""
    label, lines = text
    heights = [label.line_height(line) for line in lines]
    top = y + sum(heights) / 2
    problems = []
    for line, height in zip(lines, heights):
        if line:
            mask, _ = label.ink(line)
            left_px = int(round(x * PX - mask.width / 2))
            top_px = int(round((screen.h - top) * PX))
            under = screen.image.convert("RGB").crop((left_px, top_px, left_px + mask.width, top_px + mask.height))
            ratios = sorted(contrast(colour, p) for p, m in zip(under.getdata(), mask.getdata()) if m > 128)
            faint = sum(r < TEXT_CONTRAST for r in ratios)
            if not ratios:
                problems.append("%s: %r lies outside the screen" % (where, line))
            elif faint > faint_share * len(ratios):
                problems.append("%s: the line %r in %s is faint on the art under it: %d of its glyphs' %d pixels "
                                "(%.1f%%) have a contrast under %.1f (at most %d%% may)"
                                % (where, line, colour, faint, len(ratios), 100.0 * faint / len(ratios),
                                   TEXT_CONTRAST, round(100 * faint_share)))
        top -= height
    return problems


def size_pt(image, scale=1.0):
    return image.width * scale / PX, image.height * scale / PX


def nine_slice(image, w_pt, h_pt):
    """A frame stretched like the nine-slice sprite: corners kept, edges and middle stretched, cut in thirds."""
    w, h = int(round(w_pt * PX)), int(round(h_pt * PX))
    sw, sh = image.size
    xs, ys = [0, sw // 3, sw - sw // 3, sw], [0, sh // 3, sh - sh // 3, sh]
    dx = [0, xs[1], w - (sw - xs[2]), w]
    dy = [0, ys[1], h - (sh - ys[2]), h]
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    for i in range(3):
        for j in range(3):
            part = image.crop((xs[i], ys[j], xs[i + 1], ys[j + 1]))
            size = (max(dx[i + 1] - dx[i], 1), max(dy[j + 1] - dy[j], 1))
            out.alpha_composite(part.resize(size, Image.BILINEAR), (dx[i], dy[j]))
    return out


class Screen:
    """A picture of the screen in points, origin at the bottom left as the game counts."""

    def __init__(self, colour, height=H):
        self.h = height
        self.image = Image.new("RGBA", (W * PX, height * PX), tuple(colour) + (255,))

    def to_px(self, x, y):
        return x * PX, (self.h - y) * PX

    def place(self, image, x, y, scale=1.0, anchor=(0.5, 0.5)):
        """Draws the picture with its anchor at (x, y); returns its box (left, bottom, right, top) in points."""
        if scale != 1.0:
            image = image.resize((max(1, int(round(image.width * scale))), max(1, int(round(image.height * scale)))),
                                 Image.BILINEAR)
        w, h = size_pt(image)
        left, bottom = x - anchor[0] * w, y - anchor[1] * h
        px, py = self.to_px(left, bottom + h)
        layer = Image.new("RGBA", self.image.size, (0, 0, 0, 0))
        layer.paste(image, (int(round(px)), int(round(py))))
        self.image.alpha_composite(layer)
        return left, bottom, left + w, bottom + h

    def tile_row(self, image, y_bottom):
        """Repeats the picture across the screen with its bottom edge at y."""
        w, _ = size_pt(image)
        x = 0.0
        while x < W:
            self.place(image, x, y_bottom, anchor=(0, 0))
            x += w

    def shade(self, polygon, alpha):
        """Darkens inside the polygon (points) like a translucent black fill."""
        mask = Image.new("L", self.image.size, 0)
        ImageDraw.Draw(mask).polygon([self.to_px(x, y) for x, y in polygon], fill=alpha)
        black = Image.new("RGBA", self.image.size, (0, 0, 0, 255))
        black.putalpha(mask)
        self.image.alpha_composite(black)

    def pixels(self, box, band=None):
        """RGB pixels inside box (left, bottom, right, top, points), cut to the band (bottom, top) if given."""
        left, bottom, right, top = box
        if band:
            bottom, top = max(bottom, band[0]), min(top, band[1])
        x0, y0 = self.to_px(max(left, 0), min(top, self.h))
        x1, y1 = self.to_px(min(right, W), max(bottom, 0))
        if x1 <= x0 or y1 <= y0:
            return []
        return list(self.image.crop((int(x0), int(y0), int(x1), int(y1))).convert("RGB").getdata())


def ink_box(font, text, x, y, align="center", width=None):
    """The points box (left, bottom, right, top) the text's glyphs cover when its label sits centred at (x, y).

    A label is as high as its lines (ascent + descent each); its lines are centred
    on it, and aligned inside `width` when the label has one."""
    ascent, descent = font.getmetrics()
    line_h = (ascent + descent) / PX
    lines = text.split("\n")
    top_of_label = y + line_h * len(lines) / 2
    box = None
    for i, line in enumerate(lines):
        if not line:
            continue
        l, t, r, b = font.getbbox(line, anchor="ls")
        advance = font.getlength(line) / PX
        if align == "left":
            start = x - width / 2
        elif align == "right":
            start = x + width / 2 - advance
        else:
            start = x - advance / 2
        baseline = top_of_label - i * line_h - ascent / PX
        piece = (start + l / PX, baseline - b / PX, start + r / PX, baseline - t / PX)
        box = piece if box is None else (min(box[0], piece[0]), min(box[1], piece[1]), max(box[2], piece[2]),
                                         max(box[3], piece[3]))
    return box


def label_height(font, text="Ag"):
    ascent, descent = font.getmetrics()
    return (ascent + descent) / PX * len(text.split("\n"))


def text_width(font, text):
    return max(font.getlength(line) for line in text.split("\n")) / PX


def judge(screen, where, text, colour, box, band=None):
    """A problem text when the text does not stand out from what lies under its box, else None."""
    pixels = screen.pixels(box, band)
    if not pixels:
        return "%s: %r lies outside the screen" % (where, text)
    ratios = sorted(contrast(colour, p) for p in pixels)
    median, floor = ratios[len(ratios) // 2], ratios[len(ratios) // 10]
    if median < TEXT_CONTRAST or floor < FLOOR_CONTRAST:
        return ("%s: %r in %s is hard to read on the art under it (contrast: median %.2f, tenth percentile %.2f; "
                "needs %.1f and %.1f)" % (where, text.replace("\n", " "), colour, median, floor, TEXT_CONTRAST,
                                           FLOOR_CONTRAST))
    return None


def opaque(image, alpha=32):
    return image.getchannel("A").point(lambda a: 255 if a > alpha else 0)


def overlap(screen_h, a_image, a_box, b_image, b_box):
    """Whether the opaque pixels of two pictures placed at their boxes (points) meet."""
    canvas_a = Image.new("L", (W * PX, screen_h * PX), 0)
    canvas_b = Image.new("L", (W * PX, screen_h * PX), 0)
    for canvas, image, box in ((canvas_a, a_image, a_box), (canvas_b, b_image, b_box)):
        mask = opaque(image).resize((max(1, int(round((box[2] - box[0]) * PX))),
                                     max(1, int(round((box[3] - box[1]) * PX)))))
        canvas.paste(mask, (int(round(box[0] * PX)), int(round((screen_h - box[3]) * PX))))
    both = Image.composite(canvas_a, Image.new("L", canvas_a.size, 0), canvas_b)
    return both.getbbox() is not None


def box_image(box):
    """A solid picture that fills a points box, for overlap tests of text ink."""
    return Image.new("RGBA", (max(1, int(round((box[2] - box[0]) * PX))), max(1, int(round((box[3] - box[1]) * PX)))),
                     (0, 0, 0, 255))


# ---- the screens -----------------------------------------------------------------

def stage_backdrop(art, file_no):
    """The stage around the middle of the screen as play starts: sky, the parallax layers, the water strip, and
    the night stage's shade. The map's middle row (the water row, window centre +- 16 points) is open there."""
    s = Screen(SKY[file_no])
    if file_no in (4, 8):
        s.place(art.picture("subbg%02d.png" % file_no), W / 2, H / 2, anchor=(0, 0))
    if file_no not in (5, 7):
        s.tile_row(art.picture("cloud%02d.png" % file_no), H / 2)
    near = art.picture("bg%02d.png" % file_no)
    s.tile_row(near, H / 2 - 30)
    water = art.frame("water%02d.png" % file_no)
    s.tile_row(water, H / 2 - size_pt(water)[1])
    if file_no == 7:
        for polygon in ([(0, 0), (0, H), (40, H), (50, 0)], [(W, 0), (W, H), (W / 2 - 50, H), (W - 10, 0)]):
            s.shade(polygon, 156)
        moon = art.picture("moon.png")
        s.place(moon, 85, H - size_pt(moon)[1])
    return s


def coin_counter(art, screen, where, colour, icon_x, icon_y):
    """The gold icon, its "X" and the coin count, as every screen with the wallet places them."""
    problems = []
    x_font, count_font = art.font(False, 12), art.font(False, 19)
    xw = text_width(x_font, "X")
    x_x = icon_x + size_pt(art.frame("gameicon_gold.png"))[0] / 2 + xw / 2 + 5
    count_w = 10 * xw
    count_x = x_x + xw / 2 + count_w / 2 + 1
    for text, font, x, align in (("X", x_font, x_x, "center"), ("88888", count_font, count_x, "right")):
        p = judge(screen, where, text, colour, ink_box(font, text, x, icon_y, align, count_w))
        if p:
            problems.append(p)
    return problems


def wallet_screen(art, background, where, colour):
    """A screen as stage select, character select and the gacha open: the sky colour, the background picture at the
    window centre (it may reach above and below the window) and the wallet at the window's top. Returns the screen,
    the background's left and bottom edge and its size in points, and the wallet's problems."""
    s = Screen(SCREEN_COLOUR)
    bg = art.picture(background)
    bw, bh = size_pt(bg)
    left, bottom, _, _ = s.place(bg, W / 2, H / 2)
    icon = art.frame("gameicon_gold.png")
    iw, ih = size_pt(icon)
    icon_x, icon_y = left + iw / 2 + 1, bottom + bh - ih - (bh - H) / 2
    s.place(icon, icon_x, icon_y)
    return s, left, bottom, bw, bh, coin_counter(art, s, where, colour, icon_x, icon_y)


def check_stage(art):
    problems = []
    big = art.font(False, 50)
    for f in STAGE_FILES:
        s = stage_backdrop(art, f)
        for text in ("READY", "GO!!!"):
            p = judge(s, "stage file %d countdown" % f, text, BLACK, ink_box(big, text, W / 2, H / 2),
                      band=(H / 2 - 16, H / 2 + 16))
            if p:
                problems.append(p)
        icon = art.frame("gameicon_gold.png")
        problems += coin_counter(art, s, "stage file %d HUD" % f, WHITE if f in (5, 7) else BLACK,
                                 size_pt(icon)[0] / 2 + 1, H - 25)
    # The pause popup's two captions on their title-bar buttons, 30 points apart, over the night stage.
    s = stage_backdrop(art, 7)
    bar = art.frame("titlebar.png")
    font = art.font(True, 20)
    for no, dy in ((2, 1), (3, -1)):
        y = H / 2 + dy * (size_pt(bar)[1] / 2 + 15)
        s.place(bar, W / 2, y)
        p = judge(s, "pause popup", art.text(no), WHITE, ink_box(font, art.text(no), W / 2, y))
        if p:
            problems.append(p)
    return problems


def check_login_bonus(art):
    """The bonus popup (310 x 330) over the first stage, on the fourth day (today's chest in the middle)."""
    problems = []
    s = stage_backdrop(art, 1)
    P, Q = 310, 330
    left, bottom, _, _ = s.place(nine_slice(art.frame("popup.png"), P, Q), W / 2, H / 2)
    title_font = art.font(False, 15)
    title_y = bottom + Q - label_height(title_font) / 2 - 10
    p = judge(s, "login bonus", "Login Bonus!!", WHITE, ink_box(title_font, "Login Bonus!!", left + P / 2, title_y))
    if p:
        problems.append(p)
    message = art.text(13)
    p = judge(s, "login bonus", message, WHITE, ink_box(art.font(True, 10), message, left + P / 2, bottom + 110))
    if p:
        problems.append(p)
    button = nine_slice(art.frame("button.png"), 100, 50)
    s.place(button, left + P / 2, bottom + 50)
    p = judge(s, "login bonus button", "OK", WHITE, ink_box(art.font(False, 15), "OK", left + P / 2, bottom + 50))
    if p:
        problems.append(p)
    # Each chest's day label sits on the chest's top edge; it must not cover the lid.
    day_font = art.font(False, 15)
    for name in ("chest1.png", "chest2.png"):
        chest = art.frame(name)
        cw, ch = size_pt(chest)
        label = ink_box(day_font, "88DAY", cw / 2, ch + label_height(day_font) / 2 - 10)
        if overlap(int(ch) + 40, chest, (0, 0, cw, ch), box_image(label), label):
            problems.append("login bonus: the day label over %s covers the chest (the chest needs empty room "
                            "at its top)" % name)
    return problems


def fitted(art, text, size_pt, width, thai_first):
    """The label of a prompt or caption as the game fits it: the size given, or a whole size smaller when a line
    would be wider than `width`. Returns (label, lines)."""
    lines = text.split("\n")
    label = art.system_text(size_pt, thai_first)
    needed = max(label.width(line) for line in lines)
    if needed > width:
        label = art.system_text(int(size_pt * width / needed), thai_first)
    return label, lines


# connecting, registered, failed, maintenance, save data unreadable, no server for the limit of open files
PROMPTS = (9, 1, 10, 11, 16, 37)
# The limit a prompt's "%d" stands for: as wide as any the game names.
PROMPT_NUMBER = "100"
# The prompt's middle above the title picture's middle, in every language: on the dark wood, above the crowns.
PROMPT_ABOVE_MIDDLE = 95


def check_title(art):
    problems = []
    s = Screen(SCREEN_COLOUR)
    bg = art.picture("title_bg.png")
    bw, bh = size_pt(bg)
    left, bottom, _, _ = s.place(bg, W / 2, H / 2)
    logo = art.frame("logo.png")
    s.place(logo, left + bw / 2, bottom + bh / 2 + 170)
    prompt_y = bottom + bh / 2 + PROMPT_ABOVE_MIDDLE
    for suffix, language, thai_first in LANGUAGES:
        for no in PROMPTS:
            text = art.text(no, suffix).replace("%d", PROMPT_NUMBER)
            where = "title prompt (text %d, %s)" % (no, language)
            if not text:
                problems.append("%s: the text is missing" % where)
                continue
            label = fitted(art, text, 20, bw - 20, thai_first)
            problems += judge_ink(s, where, label, WHITE, left + bw / 2, prompt_y, faint_share=0)
    # The button that offers a new player while the save data cannot be read, in the water below the runners.
    button = nine_slice(art.frame("button.png"), 240, 50)
    s.place(button, left + bw / 2, bottom + 100)
    for suffix, language, thai_first in LANGUAGES:
        caption = art.text(28, suffix)
        where = "title new-player button (%s)" % language
        if not caption:
            problems.append("%s: the caption (text 28) is missing" % where)
            continue
        problems += judge_ink(s, where, fitted(art, caption, 17, 220, thai_first), WHITE, left + bw / 2, bottom + 100)
    # The gift popup: its frame 300 x 350, the message left-aligned in 290 points.
    frame = nine_slice(art.frame("popup.png"), 300, 350)
    fl, fb, _, _ = s.place(frame, W / 2, H / 2)
    font = art.font(True, 15)
    title = "Sorry for the wait"
    title_y = fb + 350 - label_height(font) / 2 - 50
    p = judge(s, "gift popup", title, WHITE, ink_box(font, title, fl + 150, title_y))
    if p:
        problems.append(p)
    message = "We are sorry.\nPlease accept these coins."
    msg_y = title_y - label_height(font) / 2 - label_height(font, message) / 2 - 30
    p = judge(s, "gift popup", message, WHITE, ink_box(font, message, fl + 150, msg_y, "left", 290))
    if p:
        problems.append(p)
    problems += popup_margin(art, frame, 300, 350, 5)
    return problems


def popup_margin(art, frame, w, h, margin):
    """The popup's border lies outside the text margin: from `margin` - 1 points in, the middle row is flat."""
    row = frame.height // 2
    centre = frame.getpixel((frame.width // 2, row))
    for x in range(int((margin - 1) * PX), int((w - margin + 1) * PX)):
        p = frame.getpixel((x, row))
        if max(abs(p[i] - centre[i]) for i in range(4)) > 12:
            return ["popup.png: its border reaches %.1f points in from the edge; a text %d points in touches it"
                    % (min(x, frame.width - 1 - x) / PX, margin)]
    return []


def check_stage_select(art):
    problems = []
    files = [1, 2, 3, 8, 6, 5, 7, 4, 9, 10]      # stage index 1..10 -> stage file
    tile_h = size_pt(art.frame("tile01_1.png"))[1]
    for index, f in enumerate(files, 1):
        s, left, bottom, bw, bh, wallet = wallet_screen(art, "stage_bg%02d.png" % f, "stage select %d" % index,
                                                        WHITE if f in (5, 7) else BLACK)
        problems += wallet
        e = bh - H
        bar = art.frame("titlebar.png")
        bar_y = bottom + bh - 1.5 * size_pt(bar)[1] - e / 2
        s.place(bar, left + bw / 2, bar_y)
        p = judge(s, "stage select %d title" % index, "STAGE %d" % index, WHITE,
                  ink_box(art.font(False, 20), "STAGE %d" % index, left + bw / 2, bar_y))
        if p:
            problems.append(p)
        if index == 1:
            # The play and unlock buttons stand right of the lower runner; they must leave it in view.
            for button_name in ("button_play.png", "button_unlock.png"):
                button = art.frame(button_name)
                btw, bth = size_pt(button)
                button_box = (bw - btw - btw / 2, bh / 2 - bth - bth / 2, bw - btw / 2, bh / 2 - bth / 2)
                for c in CHARACTERS:
                    runner = art.frame("chara%02d_02_1.png" % c)
                    rw, rh = size_pt(runner)
                    ry = bh / 2 - tile_h - rh / 2
                    runner_box = (bw / 2 - rw / 2, ry - rh / 2, bw / 2 + rw / 2, ry + rh / 2)
                    if overlap(int(bh), button, button_box, runner, runner_box):
                        problems.append("stage select: %s covers the lower runner (character %d)" % (button_name, c))
                        break
    return problems


def check_chara_select(art):
    s, left, bottom, bw, bh, problems = wallet_screen(art, "stage_bg01.png", "character select", BLACK)
    tile_h = size_pt(art.frame("tile01_1.png"))[1]
    upper_layer_y, lower_layer_y = bh / 2 + 25, bh / 2 - tile_h - 25
    names = art.names()
    widest = max(names, key=lambda n: text_width(art.font(True, 17), n))
    for size in (12, 17):                     # the name's size in most languages, and in Japanese
        font = art.font(True, size)
        lh = label_height(font)
        for side, y in (("upper", upper_layer_y + 25 + 2 * lh), ("lower", lower_layer_y - 25 - 2 * lh + 20)):
            box = ink_box(font, widest, bw / 2, y)
            p = judge(s, "character select %s name (size %d)" % (side, size), widest, WHITE,
                      (box[0] + left, box[1] + bottom, box[2] + left, box[3] + bottom))
            if p:
                problems.append(p)
            # The centre runner below (upper) or above (lower) its name.
            for c in CHARACTERS:
                runner = art.frame("bigchara%02d_%s_1.png" % (c, "01" if side == "upper" else "02"))
                rw, rh = size_pt(runner)
                if side == "upper":
                    ry = upper_layer_y - 25 + rh / 2
                else:
                    ry = lower_layer_y - 25 + rh / 4 - 5
                runner_box = (bw / 2 - rw / 2, ry - rh / 2, bw / 2 + rw / 2, ry + rh / 2)
                if overlap(int(bh), runner, runner_box, box_image(box), box):
                    problems.append("character select: the %s name (size %d) crosses the runner (character %d)"
                                    % (side, size, c))
                    break
    pair_font = art.font(False, 30)
    p = judge(s, "character select", "PAIR!", RED, ink_box(pair_font, "PAIR!", left + bw / 2, bottom + bh / 2 + 160))
    if p:
        problems.append(p)
    return problems


def check_gacha(art):
    s, left, bottom, bw, bh, problems = wallet_screen(art, "stage_bg01.png", "gacha", BLACK)
    s.place(art.frame("gacha_machine0.png"), left + bw / 2, bottom + bh / 2 + 100)
    s.place(art.frame("gacha_machine1.png"), left + bw / 2, bottom + bh / 2 + 100)
    names = art.names()
    h = size_pt(art.frame("bigchara01_01_1.png"))[1]
    for size in (13, 18):
        font = art.font(True, size * 1.5)
        widest = max(names, key=lambda n: text_width(font, n))
        for side, y in (("upper", bh / 2 + 15 + (2 * h - 10 - h / 2) * 1.5),
                        ("lower", bh / 2 - 30 + (2 * h + 10 - h / 2) * 1.5)):
            box = ink_box(font, widest, bw / 2, y)
            p = judge(s, "gacha prize name (%s side, size %d)" % (side, size), widest, BLACK,
                      (box[0] + left, box[1] + bottom, box[2] + left, box[3] + bottom))
            if p:
                problems.append(p)
    return problems


def check_titlebars(art):
    """Captions on the title bar: how-to and character select."""
    problems = []
    s = Screen(SCREEN_COLOUR)
    bar = art.frame("titlebar.png")
    s.place(bar, W / 2, H / 2)
    for text in ("HOW TO", "CHARACTOR SELECT"):
        p = judge(s, "title bar", text, WHITE, ink_box(art.font(False, 20), text, W / 2, H / 2))
        if p:
            problems.append(p)
    return problems


def check_meter(art):
    meter = art.picture("meter.png")
    flag = art.picture("meter_goal_flag.png")
    bar = size_pt(meter)[0] - size_pt(flag)[0] + 5 - 10
    if not 90 <= bar <= 100:
        return ["meter.png: the progress bar it holds is %.1f points long; the marker folds back past 100 points, "
                "so the bar must be 90 to 100 points (meter width - flag width - 5)" % bar]
    return []


def check_howto(art):
    problems = []
    arrow = art.frame("arrow.png")
    aw, ah = size_pt(arrow)
    bg = art.picture("stage_bg01.png")
    bw, bh = size_pt(bg)
    for page in range(1, 8):
        name = "howto%d.png" % page
        picture = art.picture(name)
        pw, ph = size_pt(picture)
        corners = [(0, 0), (picture.width - 1, 0), (0, picture.height - 1), (picture.width - 1, picture.height - 1)]
        if any(picture.getpixel(c)[3] != 0 for c in corners):
            problems.append("%s: its corners are not transparent, yet it lies over the background" % name)
        box = (bw / 2 - pw / 2, bh / 2 - 10 - ph / 2, bw / 2 + pw / 2, bh / 2 - 10 + ph / 2)
        for x in (aw, bw - aw):
            arrow_box = (x - aw / 2, bh / 2 - ah / 2, x + aw / 2, bh / 2 + ah / 2)
            if overlap(int(bh), picture, box, arrow, arrow_box):
                problems.append("%s hides the page arrow at x %d (the arrows lie under the picture)" % (name, x))
                break
    return problems


LAYERED_FRAMES = ["popup.png", "titlebar.png", "button.png", "popup_bonus.png", "button_play.png",
                  "button_unlock.png", "chest1.png", "chest2.png", "gacha_machine0.png", "gacha_machine1.png"]


def check_edges(art):
    problems = []
    for name in LAYERED_FRAMES:
        image = art.frame(name)
        corners = [(0, 0), (image.width - 1, 0), (0, image.height - 1), (image.width - 1, image.height - 1)]
        if any(image.getpixel(c)[3] != 0 for c in corners):
            problems.append("%s: its corners are not transparent" % name)
    return problems


CHECKS = [check_stage, check_login_bonus, check_title, check_stage_select, check_chara_select, check_gacha,
          check_titlebars, check_meter, check_howto, check_edges]


def run(root):
    if Image is None:
        return ["layout: Pillow is not installed"]
    if not os.path.isfile(SYSTEM_FONT):
        return ["layout: the system font %s is missing (Debian package fonts-liberation2)" % SYSTEM_FONT]
    for path, _, package in (CJK_FONT, THAI_FONT):
        if not os.path.isfile(path):
            return ["layout: the system font %s is missing (Debian package %s)" % (path, package)]
    art = Art(root)
    problems = []
    for check in CHECKS:
        try:
            problems += check(art)
        except (OSError, KeyError) as e:  # a missing picture or frame: named by the other checks too
            problems.append("layout: %s could not compose its screen (%s)" % (check.__name__, e))
    return problems


if __name__ == "__main__":
    import sys
    found = run(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    for line in found:
        print("FAIL " + line)
    print("layout: %d problems" % len(found))
    sys.exit(1 if found else 0)
