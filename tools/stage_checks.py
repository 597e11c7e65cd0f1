"""Checks of the stage maps, the master database and the sounds, called by
tools/check_resources.py for the manifest kinds tmx, db and sound.  Each check
takes the file's path and returns a list of problems (empty when the file is
good).  They read the files the way the game does, not the way they were
written, so that a hand-edited file is judged too."""

import base64
import gzip
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import wave
import xml.etree.ElementTree as ET
import zlib

# What the game asks of its tiles: every tileset tile carries these, as integers.
TILE_PROPERTIES = ("category", "pos", "type", "kind", "tileid")
CATEGORY_WATER = 999
CATEGORY_GOAL = 6

# Text numbers the screens and the stage show, and the characters that have names.
TEXT_NUMBERS = (1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                30, 31, 32, 33, 34, 35, 36, 37)
# Texts that hold a number: a coin price, the limit of open files to raise to.
FORMAT_TEXTS = (15, 37)
CHARACTERS = tuple(range(1, 11)) + tuple(range(101, 106))
LANGUAGE_TABLES = (("English", ""), ("Japanese", "_ja"), ("Traditional Chinese", "_han"),
                   ("Simplified Chinese", "_kan"), ("Korean", "_kr"), ("Thai", "_th"))


# ---------------------------------------------------------------- maps

def _int(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def _layer_words(layer, data, cells):
    enc = data.get("encoding", "")
    comp = data.get("compression", "")
    if enc == "":
        words = [_int(t.get("gid")) or 0 for t in data.findall("tile")]
        return words, None
    if enc != "base64":
        return None, "layer %r uses encoding %r, which the game does not read" % (layer, enc)
    try:
        raw = base64.b64decode("".join((data.text or "").split()), validate=True)
    except ValueError as e:
        return None, "layer %r: bad base64 (%s)" % (layer, e)
    try:
        if comp == "zlib":
            raw = zlib.decompress(raw)
        elif comp == "gzip":
            raw = gzip.decompress(raw)
        elif comp:
            return None, "layer %r uses compression %r, which the game does not read" % (layer, comp)
    except (OSError, zlib.error) as e:
        return None, "layer %r: data does not inflate (%s)" % (layer, e)
    if len(raw) != 4 * cells:
        return None, "layer %r holds %d bytes of tiles, expected %d" % (layer, len(raw), 4 * cells)
    return list(struct.unpack("<%dI" % cells, raw)), None


def check_tmx(path):
    errors = []
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError) as e:
        return ["not well-formed XML (%s)" % e]
    if root.tag != "map":
        return ["root element is %r, not map" % root.tag]
    if root.get("orientation") != "orthogonal":
        errors.append("orientation is %r, not orthogonal" % root.get("orientation"))
    width, height = _int(root.get("width")), _int(root.get("height"))
    if not width or not height or width <= 0 or height <= 0:
        return errors + ["map size is missing or not positive"]
    categories = {}        # gid -> category
    tilesets = root.findall("tileset")
    if not tilesets:
        errors.append("no tileset")
    for ts in tilesets:
        first = _int(ts.get("firstgid"))
        if first is None or first < 1:
            errors.append("tileset %r has no valid firstgid" % ts.get("name"))
            continue
        image = ts.find("image")
        if image is None or not image.get("source"):
            errors.append("tileset %r has no image" % ts.get("name"))
        else:
            img_path = os.path.join(os.path.dirname(path), image.get("source"))
            if not os.path.isfile(img_path):
                errors.append("tile-set image %s is missing beside the map" % image.get("source"))
            else:
                errors += ["tile-set image %s %s" % (image.get("source"), p) for p in _check_png(img_path)]
        for tile in ts.findall("tile"):
            tid = _int(tile.get("id"))
            if tid is None:
                errors.append("tileset %r has a tile without an id" % ts.get("name"))
                continue
            props = {p.get("name"): p.get("value") for p in tile.iter("property")}
            for key in TILE_PROPERTIES:
                if key not in props:
                    errors.append("tile %d lacks the property %r" % (tid, key))
                elif _int(props[key]) is None:
                    errors.append("tile %d: property %r is not an integer (%r)" % (tid, key, props[key]))
            categories[first + tid] = _int(props.get("category")) or 0
    layers = root.findall("layer")
    if not layers:
        errors.append("no tile layer")
    used = set()
    for layer in layers:
        data = layer.find("data")
        name = layer.get("name")
        lw, lh = _int(layer.get("width")), _int(layer.get("height"))
        if data is None or not lw or not lh:
            errors.append("layer %r has no size or no data" % name)
            continue
        words, err = _layer_words(name, data, lw * lh)
        if err:
            errors.append(err)
            continue
        for w in words:
            gid = w & 0x1FFFFFFF
            if gid:
                if gid not in categories:
                    errors.append("layer %r uses tile %d, which no tileset defines" % (name, gid))
                    break
                used.add(categories[gid])
    if layers and CATEGORY_WATER not in used:
        errors.append("no water line (a tile of category 999)")
    if layers and CATEGORY_GOAL not in used:
        errors.append("no goal (a tile of category 6)")
    return errors


def _check_png(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return ["is not a PNG file"]
    try:
        from PIL import Image
    except ImportError:
        return []
    try:
        with Image.open(path) as im:
            im.load()
    except Exception as e:  # any decoder failure means a broken picture
        return ["does not decode (%s)" % e]
    return []


# ---------------------------------------------------------------- master database

def check_db(path):
    errors = []
    try:
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    except sqlite3.Error as e:
        return ["does not open as SQLite (%s)" % e]
    try:
        for lang, suffix in LANGUAGE_TABLES:
            table = "stringval" + suffix
            try:
                rows = {}
                for row in db.execute("SELECT * FROM %s" % table):
                    rows[row[0]] = row[1]
            except sqlite3.Error as e:
                errors.append("%s texts: table %s cannot be read (%s)" % (lang, table, e))
                continue
            for no in TEXT_NUMBERS:
                text = rows.get(no)
                if not isinstance(text, str) or not text.strip():
                    errors.append("%s text %d is missing" % (lang, no))
            for no in FORMAT_TEXTS:
                fmt = rows.get(no)
                if isinstance(fmt, str):
                    conversions = re.findall(r"%.", fmt)
                    if conversions != ["%d"]:
                        errors.append("%s text %d must hold exactly one %%d and no other %%, holds %r"
                                      % (lang, no, conversions))
            for no, text in rows.items():
                if no not in FORMAT_TEXTS and isinstance(text, str) and "%" in text:
                    errors.append("%s text %d holds a %% sign, which would be read as a format" % (lang, no))
            table = "charaname" + suffix
            try:
                names = {}
                for row in db.execute("SELECT * FROM %s" % table):
                    if row[0]:
                        names[(row[1], row[2])] = row[3]
            except (sqlite3.Error, IndexError) as e:
                errors.append("%s names: table %s cannot be read (%s)" % (lang, table, e))
                continue
            for chara in CHARACTERS:
                for pos, side in ((1, "upper"), (2, "lower")):
                    name = names.get((chara, pos))
                    if not isinstance(name, str) or not name.strip():
                        errors.append("%s name of character %d (%s side) is missing" % (lang, chara, side))
    finally:
        db.close()
    return errors


# ---------------------------------------------------------------- sounds

def _check_wav(path):
    with open(path, "rb") as f:
        head = f.read(12)
    if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        return ["is not a little-endian RIFF WAVE file"]
    try:
        with wave.open(path, "rb") as w:
            if w.getcomptype() != "NONE":
                return ["is compressed (%s); the game needs plain PCM" % w.getcomptype()]
            if w.getsampwidth() != 2:
                return ["has %d-bit samples; 16-bit PCM expected" % (8 * w.getsampwidth())]
            if w.getnchannels() not in (1, 2):
                return ["has %d channels; one or two expected" % w.getnchannels()]
            if w.getnframes() == 0:
                return ["holds no sound"]
    except (wave.Error, EOFError) as e:
        return ["does not read as PCM WAV (%s)" % e]
    return []


def _mp3_first_frame(data):
    pos = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        pos = 10 + size
    while pos + 4 <= len(data):
        if data[pos] == 0xFF and (data[pos + 1] & 0xE0) == 0xE0:
            version = (data[pos + 1] >> 3) & 3
            layer = (data[pos + 1] >> 1) & 3
            rate = (data[pos + 2] >> 2) & 3
            bitrate = data[pos + 2] >> 4
            if version != 1 and layer == 1 and rate != 3 and bitrate not in (0, 15):
                return pos
        pos += 1
    return None


def _check_mp3(path):
    with open(path, "rb") as f:
        data = f.read()
    if _mp3_first_frame(data) is None:
        return ["has no MPEG layer III frame"]
    lame = shutil.which("lame")
    if lame is None:
        return []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "decoded.wav")
        done = subprocess.run([lame, "--quiet", "--decode", path, out], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        if done.returncode != 0 or not os.path.exists(out):
            return ["does not decode (%s)" % done.stderr.decode(errors="replace").strip()]
        problems = _check_wav(out)
        return ["decodes, but %s" % p for p in problems]


def check_sound(path):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".wav":
        return _check_wav(path)
    if ext == ".mp3":
        return _check_mp3(path)
    return ["unknown sound format %r" % ext]
