"""Packs frames into sprite-sheet textures, writes their property lists and contact sheets.

The property lists use format 2: every frame has "frame" {{x,y},{w,h}},
"offset" {0,0}, "rotated" false and "sourceSize" {w,h} in pixels, and the
metadata names the texture, which lies beside the list.
"""
import plistlib

from PIL import Image, ImageDraw, ImageFont

from .common import LABEL_FONT, png_bytes, sprite_png_bytes

PAD = 2
MAX_SIDE = 2048


def _shelf_pack(sizes, width):
    """sizes: list of (name, w, h) sorted; returns ({name: (x, y)}, used height) or None."""
    x = y = shelf = 0
    places = {}
    for name, w, h in sizes:
        if w + 2 * PAD > width:
            return None
        if x + w + 2 * PAD > width:
            x, y, shelf = 0, y + shelf, 0
        places[name] = (x + PAD, y + PAD)
        x += w + 2 * PAD
        shelf = max(shelf, h + 2 * PAD)
    return places, y + shelf


def _pow2(n):
    p = 1
    while p < n:
        p *= 2
    return p


def pack(frames):
    """frames: {name: RGBA image}. Returns (texture image, {name: (x, y, w, h)})."""
    sizes = sorted(((n, im.width, im.height) for n, im in frames.items()), key=lambda s: (-s[2], -s[1], s[0]))
    best = None
    for width in (128, 256, 512, 1024, 2048):
        packed = _shelf_pack(sizes, width)
        if packed is None:
            continue
        places, used = packed
        height = _pow2(used)
        if height > MAX_SIDE:
            continue
        cost = (width * height, max(width, height))
        if best is None or cost < best[0]:
            best = (cost, width, height, places)
    if best is None:
        raise ValueError("frames do not fit into one %d texture" % MAX_SIDE)
    _, width, height, places = best
    texture = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    rects = {}
    for name, im in frames.items():
        x, y = places[name]
        texture.paste(im, (x, y))
        rects[name] = (x, y, im.width, im.height)
    return texture, rects


def plist_bytes(rects, texture_name, texture_size):
    frames = {}
    for name, (x, y, w, h) in rects.items():
        frames[name] = {
            "frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h),
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h),
            "sourceSize": "{%d,%d}" % (w, h),
        }
    doc = {
        "frames": frames,
        "metadata": {
            "format": 2,
            "textureFileName": texture_name,
            "realTextureFileName": texture_name,
            "size": "{%d,%d}" % texture_size,
        },
    }
    return plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True)


def build_sheet(name, frames):
    """Returns {file name: bytes} for the sheet's list and texture."""
    texture, rects = pack(frames)
    tex_name = "%s_sheet.png" % name
    return {
        "%s.plist" % name: plist_bytes(rects, tex_name, texture.size),
        tex_name: sprite_png_bytes(texture),
    }


def contact_sheet(title, frames, columns=8, cell=150):
    """All frames of a sheet on a checkerboard, each with its name under it."""
    font = ImageFont.truetype(LABEL_FONT, 12)
    head = ImageFont.truetype(LABEL_FONT, 20)
    names = sorted(frames)
    label_h = 32
    rows = (len(names) + columns - 1) // columns
    sheet = Image.new("RGB", (columns * cell, 40 + rows * (cell + label_h)), (250, 250, 252))
    draw = ImageDraw.Draw(sheet)
    draw.text((10, 8), "%s  (%d frames, sizes in pixels)" % (title, len(names)), font=head, fill=(30, 30, 40))
    checker = Image.new("RGB", (cell - 10, cell - 10), (214, 220, 230))
    cd = ImageDraw.Draw(checker)
    for yy in range(0, cell, 10):
        for xx in range(0, cell, 10):
            if (xx // 10 + yy // 10) % 2:
                cd.rectangle([xx, yy, xx + 9, yy + 9], fill=(190, 198, 212))
    for i, n in enumerate(names):
        im = frames[n]
        x0 = (i % columns) * cell
        y0 = 40 + (i // columns) * (cell + label_h)
        sheet.paste(checker, (x0 + 5, y0 + 5))
        scale = min(1.0, (cell - 14) / max(im.width, im.height))
        shown = im if scale == 1.0 else im.resize((max(1, int(im.width * scale)), max(1, int(im.height * scale))),
                                                  Image.LANCZOS)
        sheet.paste(shown, (x0 + (cell - shown.width) // 2, y0 + (cell - shown.height) // 2), shown)
        label = n
        while draw.textlength(label, font=font) > cell - 4 and len(label) > 4:
            label = label[:-1]
        draw.text((x0 + 3, y0 + cell - 2), label, font=font, fill=(30, 30, 40))
        draw.text((x0 + 3, y0 + cell + 13), "%d x %d" % (im.width, im.height), font=font, fill=(110, 110, 130))
    q = sheet.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    return png_bytes(q)
