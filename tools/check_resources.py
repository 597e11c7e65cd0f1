#!/usr/bin/env python3
"""Checks that every resource the game names exists and can be read.

Reads every manifest in tools/manifest/*.txt; each line is `<kind> <name>`, the
name being a path relative to Resources/ except for the kind `frame`, whose
name is a sprite-frame name that one of the listed sprite sheets must define.

Kinds: plist (sprite sheet), image, particle, font, frame; tmx, db and sound are
checked by check_tmx / check_db / check_sound from tools/stage_checks.py, and only
for being present while that module does not exist.
When every named file is there and the game's art manifest (art.txt) is among them,
tools/layout_checks.py then checks that the art fits the screens: text colours
against the art under them, and sizes and overlaps.
Prints one line per problem and a summary; exits 1 when anything is wrong.
"""
import base64
import glob
import gzip
import importlib.util
import io
import os
import plistlib
import re
import sys
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
RESOURCES = os.path.join(ROOT, "Resources")
if TOOLS not in sys.path:
    sys.path.insert(0, TOOLS)

try:
    from PIL import Image, ImageFont
except ImportError:  # reported as a failure of every image-based check
    Image = ImageFont = None

NUM = r"\s*(-?[0-9]+(?:\.[0-9]+)?)\s*"
RECT_RE = re.compile(r"^\{\{" + NUM + "," + NUM + r"\},\{" + NUM + "," + NUM + r"\}\}$")
PAIR_RE = re.compile(r"^\{" + NUM + "," + NUM + r"\}$")


def parse_pair(text):
    m = PAIR_RE.match(text or "")
    return (float(m.group(1)), float(m.group(2))) if m else None


def parse_rect(text):
    m = RECT_RE.match(text or "")
    return tuple(float(g) for g in m.groups()) if m else None


def decode_image(path_or_bytes):
    """Returns (image, None) or (None, error text)."""
    if Image is None:
        return None, "Pillow is not installed"
    try:
        src = io.BytesIO(path_or_bytes) if isinstance(path_or_bytes, bytes) else path_or_bytes
        with Image.open(src) as im:
            im.load()
            return im.copy(), None
    except Exception as e:  # any decoder failure is a broken file
        return None, "does not decode as an image (%s)" % e


def load_plist(path):
    try:
        with open(path, "rb") as f:
            data = plistlib.load(f)
    except Exception as e:
        return None, "is not a readable property list (%s)" % e
    if not isinstance(data, dict):
        return None, "root of the property list is not a dictionary"
    return data, None


def frame_rect(fmt, fd):
    """Pixel rectangle of one frame dictionary, or None when it cannot be read."""
    if fmt == 0:
        try:
            return tuple(float(fd[k]) for k in ("x", "y", "width", "height"))
        except (KeyError, TypeError, ValueError):
            return None
    if fmt in (1, 2):
        rect = parse_rect(fd.get("frame"))
        if rect is None or parse_pair(fd.get("offset")) is None or parse_pair(fd.get("sourceSize")) is None:
            return None
        if fmt == 2 and fd.get("rotated"):
            return (rect[0], rect[1], rect[3], rect[2])
        return rect
    if fmt == 3:
        tr = parse_rect(fd.get("textureRect"))
        size = parse_pair(fd.get("spriteSize"))
        if tr is None or size is None or not isinstance(fd.get("aliases"), list):
            return None
        if fd.get("textureRotated"):
            size = (size[1], size[0])
        return (tr[0], tr[1], size[0], size[1])
    return None


class Checker:
    def __init__(self):
        self.errors = []
        self.unchecked = []
        self.checked = 0
        self.frames = {}  # frame name -> sheet that defines it first
        self.frame_entries = []
        self.stage_checks = self._load_stage_checks()

    @staticmethod
    def _load_stage_checks():
        path = os.path.join(TOOLS, "stage_checks.py")
        if not os.path.exists(path):
            return None
        if TOOLS not in sys.path:
            sys.path.insert(0, TOOLS)  # the checks may use their generator's modules
        module_spec = importlib.util.spec_from_file_location("stage_checks", path)
        module = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(module)
        return module

    def fail(self, where, text):
        self.errors.append("%s: %s" % (where, text))

    def check(self, kind, name, where):
        if kind == "frame":
            self.frame_entries.append((name, where))
            return
        path = os.path.join(RESOURCES, name)
        if not os.path.isfile(path):
            self.fail(where, "%s %s is missing" % (kind, name))
            return
        handler = getattr(self, "check_" + kind, None)
        if handler is not None:
            problems = handler(path, name)
        elif kind in ("tmx", "db", "sound"):
            func = getattr(self.stage_checks, "check_" + kind, None) if self.stage_checks else None
            if func is None:
                self.unchecked.append("%s %s" % (kind, name))
                return
            try:
                problems = func(path)
            except Exception as e:  # a checker that breaks on a file counts as a problem with it
                problems = ["the %s check failed: %r" % (kind, e)]
        else:
            self.fail(where, "unknown kind %r" % kind)
            return
        self.checked += 1
        for p in problems or []:
            self.fail(where, "%s %s: %s" % (kind, name, p))

    def check_image(self, path, name):
        im, err = decode_image(path)
        if err:
            return [err]
        if im.width == 0 or im.height == 0:
            return ["is empty"]
        return []

    def check_plist(self, path, name):
        data, err = load_plist(path)
        if err:
            return [err]
        frames = data.get("frames")
        meta = data.get("metadata", {})
        if not isinstance(frames, dict) or not frames:
            return ["has no frames"]
        if not isinstance(meta, dict):
            return ["metadata is not a dictionary"]
        fmt = meta.get("format", 0)
        if fmt not in (0, 1, 2, 3):
            return ["unknown format %r" % fmt]
        tex_name = meta.get("textureFileName") or os.path.splitext(os.path.basename(name))[0] + ".png"
        tex_path = os.path.join(os.path.dirname(path), tex_name)
        if not os.path.isfile(tex_path):
            return ["texture %s is missing" % tex_name]
        tex, err = decode_image(tex_path)
        if err:
            return ["texture %s %s" % (tex_name, err)]
        problems = []
        for fname, fd in frames.items():
            rect = frame_rect(fmt, fd) if isinstance(fd, dict) else None
            if rect is None:
                problems.append("frame %s cannot be read" % fname)
                continue
            x, y, w, h = rect
            if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > tex.width or y + h > tex.height:
                problems.append("frame %s %r lies outside the %dx%d texture" % (fname, rect, tex.width, tex.height))
                continue
            self.frames.setdefault(fname, name)
        return problems

    def check_particle(self, path, name):
        data, err = load_plist(path)
        if err:
            return [err]
        problems = []
        if int(data.get("maxParticles", 0)) <= 0:
            problems.append("maxParticles must be above 0")
        if data.get("emitterType", 0) not in (0, 1):
            problems.append("emitterType must be 0 or 1")
        if float(data.get("particleLifespan", 0)) <= 0:
            problems.append("particleLifespan must be above 0")
        tex_name = data.get("textureFileName", "")
        tex_path = os.path.join(os.path.dirname(path), tex_name) if tex_name else ""
        if tex_path and os.path.isfile(tex_path):
            _, err = decode_image(tex_path)
            if err:
                problems.append("texture %s %s" % (tex_name, err))
        elif data.get("textureImageData"):
            try:
                raw = base64.b64decode(data["textureImageData"])
                raw = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else zlib.decompress(raw)
            except Exception as e:
                problems.append("embedded texture does not unpack (%s)" % e)
            else:
                _, err = decode_image(raw)
                if err:
                    problems.append("embedded texture " + err)
        else:
            problems.append("has neither a texture file nor an embedded texture")
        return problems

    def check_font(self, path, name):
        with open(path, "rb") as f:
            head = f.read(4)
        if head not in (b"\x00\x01\x00\x00", b"true", b"OTTO"):
            return ["is not a TrueType or OpenType font"]
        if ImageFont is None:
            return ["Pillow is not installed"]
        try:
            font = ImageFont.truetype(path, 40)
            box = font.getbbox("GAME OVER 0123456789%")
        except Exception as e:
            return ["does not load (%s)" % e]
        if box[2] <= box[0] or box[3] <= box[1]:
            return ["draws nothing"]
        return []

    def finish(self):
        for fname, where in self.frame_entries:
            if fname not in self.frames:
                self.fail(where, "frame %s is in no sprite sheet" % fname)
            else:
                self.checked += 1


def main(argv=None):
    global RESOURCES
    import argparse
    parser = argparse.ArgumentParser(description="Checks the resources named in the manifests.")
    parser.add_argument("--root", default=ROOT, help="checkout holding Resources/ and tools/manifest/")
    args = parser.parse_args(argv)
    RESOURCES = os.path.join(args.root, "Resources")
    manifests = sorted(glob.glob(os.path.join(args.root, "tools", "manifest", "*.txt")))
    if not manifests:
        print("resources: no manifest found in tools/manifest")
        return 1
    checker = Checker()
    entries = []
    for manifest in manifests:
        with open(manifest, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                where = "%s:%d" % (os.path.relpath(manifest, args.root), number)
                parts = line.split(None, 1)
                if len(parts) != 2:
                    checker.fail(where, "expected '<kind> <name>'")
                    continue
                entries.append((parts[0], parts[1].strip(), where))
    # Sheets first, so that frame entries can be resolved whatever the order.
    entries.sort(key=lambda e: e[0] == "frame")
    for kind, name, where in entries:
        checker.check(kind, name, where)
    checker.finish()
    layout = 0
    # The screens' layout is the game art's (tools/manifest/art.txt lists it).
    game_art = os.path.isfile(os.path.join(args.root, "tools", "manifest", "art.txt"))
    if game_art and not checker.errors and os.path.isfile(os.path.join(TOOLS, "layout_checks.py")):
        import layout_checks
        for problem in layout_checks.run(args.root):
            checker.fail("layout", problem)
            layout += 1
    for u in checker.unchecked:
        print("unchecked (no checker yet), present: " + u)
    for e in checker.errors:
        print("FAIL " + e)
    print("resources: %d checked, %d present but unchecked, %d problems (%d of layout)" %
          (checker.checked, len(checker.unchecked), len(checker.errors), layout))
    return 1 if checker.errors or not entries else 0


if __name__ == "__main__":
    sys.exit(main())
