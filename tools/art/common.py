"""Shared measures, palettes and drawing helpers of the art generator.

Everything is drawn for content scale 2: one point is two pixels. Shapes are
drawn on a canvas SS times larger and scaled down once, which gives smooth edges
without any randomness, so every run writes the same bytes.
"""
import io
import os
import zlib

from PIL import Image, ImageDraw, ImageFont

SCALE = 2          # pixels per point
SS = 4             # supersampling factor while drawing
OUTLINE = 3        # outline width in final pixels, the same for all art
DESIGN_W, DESIGN_H = 320, 568     # points
TILE = 32          # tile size in points (64 pixels in the HD directory)

INK = (38, 30, 52, 255)           # outline colour of every drawing
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

FONT_SOURCE = "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def seed_of(name):
    """A stable seed from a name (str hash is salted per process)."""
    return zlib.crc32(name.encode("utf-8"))


def rgba(hex_or_tuple, alpha=255):
    if isinstance(hex_or_tuple, tuple):
        return hex_or_tuple if len(hex_or_tuple) == 4 else hex_or_tuple + (alpha,)
    h = hex_or_tuple.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def mix(a, b, t):
    a, b = rgba(a), rgba(b)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def shade(c, t):
    """t < 0 darkens towards the ink, t > 0 lightens towards white."""
    return mix(c, (20, 16, 30, 255) if t < 0 else WHITE, abs(t))


# One palette per stage file: sky (the layer colour the stage uses), far and near
# scenery, ground top and body (the same as the stage's own tile set), water, and an accent.
# The map's middle row is open: the foot of the near layer and the top of the water strip
# show through it, right where the countdown's black "READY" and "GO!!!" stand. Where the
# stage is dark, "bank" (the near layer's foot) and "river" (the strip) keep that row light.
STAGES = {
    1: dict(name="meadow", sky=(176, 232, 255), far="#8fd3a8", near="#57b36b", top="#6abe30", ground="#966236",
            water="#3aa0e0", accent="#ffd23f", cloud="#ffffff", wood="#2c6447"),
    2: dict(name="marsh", sky=(199, 204, 150), far="#9fae7a", near="#6f8a4e", top="#debe6e", ground="#b07846",
            water="#5f8a7a", accent="#c9e265", cloud="#e4e6d0"),
    3: dict(name="coast", sky=(179, 230, 245), far="#8ccbe0", near="#f0d9a0", top="#3c9646", ground="#6e503c",
            water="#2f9fd8", accent="#ff8a5c", cloud="#ffffff"),
    4: dict(name="lagoon", sky=(105, 201, 207), far="#4fa9a8", near="#2f8f6f", top="#f0e2aa", ground="#4696a0",
            water="#1f7fb0", accent="#ff6f91", cloud="#e8fbfb"),
    5: dict(name="snow", sky=(59, 38, 94), far="#6b5a9c", near="#8f86c4", top="#f0f4ff", ground="#6e6096",
            water="#2a3f7a", accent="#9fe0ff", cloud="#b9b2e0", bank="#eef0fb", river="#9cbce8"),
    6: dict(name="hills", sky=(179, 230, 245), far="#a7d7a0", near="#e0a060", top="#e28232", ground="#825432",
            water="#35a3d6", accent="#ff9f43", cloud="#ffffff"),
    7: dict(name="night", sky=(20, 33, 69), far="#2b3f73", near="#3d4f8a", top="#6e82aa", ground="#384064",
            water="#16285a", accent="#ffe66d", cloud="#4a5a8c", bank="#b8c6e8", river="#cad7f2"),
    8: dict(name="sakura", sky=(179, 230, 245), far="#c6b3e6", near="#f5a8c8", top="#96c85a", ground="#966450",
            water="#4aa8d8", accent="#ff7eb6", cloud="#fff0f6"),
    9: dict(name="ice", sky=(230, 235, 242), far="#c8d6ea", near="#a8c4e8", top="#c8ecff", ground="#8cb4dc",
            water="#5b8fd1", accent="#6ad1ff", cloud="#ffffff"),
    10: dict(name="sea", sky=(61, 181, 245), far="#2f92d6", near="#1f6fb8", top="#78dc50", ground="#fafaff",
             water="#1458a8", accent="#ffffff", cloud="#eaf8ff"),
}


def stage_colour(no, key):
    return rgba(STAGES[no][key])


def luminance(colour):
    """Relative luminance of an sRGB colour, 0 (black) to 1 (white)."""
    def lin(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgba(colour)[:3]
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


class Canvas:
    """A supersampled RGBA drawing surface measured in points, y downwards."""

    def __init__(self, w_pt, h_pt, ss=SS, background=CLEAR, unit=1.0):
        # unit: points per drawing unit, so one drawing can be made at several sizes
        self.w_pt, self.h_pt, self.ss = w_pt * unit, h_pt * unit, ss
        self.k = SCALE * ss * unit
        self.image = Image.new("RGBA", (int(round(w_pt * self.k)), int(round(h_pt * self.k))), rgba(background))
        self.draw = ImageDraw.Draw(self.image)
        self.line = OUTLINE * ss

    def p(self, x, y):
        return (x * self.k, y * self.k)

    def box(self, x0, y0, x1, y1):
        return [x0 * self.k, y0 * self.k, x1 * self.k, y1 * self.k]

    def pts(self, points):
        return [self.p(x, y) for x, y in points]

    # Filled shapes with the common outline; outline=False for inner details.
    def ellipse(self, cx, cy, rx, ry, fill, outline=True):
        self.draw.ellipse(self.box(cx - rx, cy - ry, cx + rx, cy + ry), fill=None if fill is None else rgba(fill),
                          outline=INK if outline else None, width=self.line if outline else 0)

    def rect(self, x0, y0, x1, y1, fill, radius=0, outline=True):
        b = self.box(x0, y0, x1, y1)
        kw = dict(fill=None if fill is None else rgba(fill), outline=INK if outline else None,
                  width=self.line if outline else 0)
        if radius > 0:
            self.draw.rounded_rectangle(b, radius=radius * self.k, **kw)
        else:
            self.draw.rectangle(b, **kw)

    def poly(self, points, fill, outline=True):
        pts = self.pts(points)
        self.draw.polygon(pts, fill=rgba(fill))
        if outline:
            self.draw.line(pts + [pts[0]], fill=INK, width=self.line, joint="curve")
            for q in pts:  # round the corners the line leaves square
                r = self.line / 2
                self.draw.ellipse([q[0] - r, q[1] - r, q[0] + r, q[1] + r], fill=INK)

    def stroke(self, points, width_px=None, fill=INK):
        w = (width_px or OUTLINE) * self.ss
        pts = self.pts(points)
        self.draw.line(pts, fill=rgba(fill), width=int(w), joint="curve")
        r = w / 2
        for q in (pts[0], pts[-1]):
            self.draw.ellipse([q[0] - r, q[1] - r, q[0] + r, q[1] + r], fill=rgba(fill))

    def dot(self, cx, cy, r, fill=INK):
        self.draw.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), fill=rgba(fill))

    def arc(self, cx, cy, rx, ry, start, end, width_px=None, fill=INK):
        self.draw.arc(self.box(cx - rx, cy - ry, cx + rx, cy + ry), start, end, fill=rgba(fill),
                      width=int((width_px or OUTLINE) * self.ss))

    def text(self, cx, cy, s, size_pt, fill=WHITE, outline=True, font_path=None):
        font = ImageFont.truetype(font_path or FONT_SOURCE, int(size_pt * self.k))
        sw = self.line if outline else 0
        self.draw.text(self.p(cx, cy), s, font=font, fill=rgba(fill), anchor="mm",
                       stroke_width=sw, stroke_fill=INK)

    def result(self):
        """The finished picture at two pixels per point."""
        size = (int(round(self.w_pt * SCALE)), int(round(self.h_pt * SCALE)))
        if self.ss == 1:
            return self.image
        return self.image.resize(size, Image.LANCZOS)


def png_bytes(image):
    """PNG without any time or text chunk, so equal pictures give equal bytes."""
    buf = io.BytesIO()
    image.save(buf, "PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def sprite_png_bytes(image):
    """Sheets and layers: 256 colours with alpha, a fifth of the size. The octree maps each colour
    the same way wherever it stands, so a flipped frame stays an exact flip."""
    q = image.convert("RGBA").quantize(colors=256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
    # The octree averages alpha too: keep solid colours solid and clear ones clear.
    palette = q.getpalette(rawmode="RGBA")
    for i in range(3, len(palette), 4):
        palette[i] = 255 if palette[i] >= 250 else 0 if palette[i] <= 4 else palette[i]
    q.putpalette(palette, rawmode="RGBA")
    return png_bytes(q)


def flat_png_bytes(image, colours=96):
    """Full-screen pictures are flat-shaded: a fixed palette keeps them small."""
    rgb = image.convert("RGB")
    q = rgb.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    return png_bytes(q)


def write(out_root, rel, data, written):
    path = os.path.join(out_root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    written.append(rel)
