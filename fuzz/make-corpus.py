#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that are made from text or from
the game's own resources (fuzz/corpus/<target>/). The image seeds were made with
the image fixtures of the tests (tests/platform/ImageFixtures.h) and are
committed as they are. Run from anywhere; it overwrites only its own seeds."""
import base64
import gzip
import plistlib
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
HD = ROOT / "Resources" / "HD"


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def gez(payload):
    # "GEZ!", compression 0 and version 2 (big-endian words), four unused bytes, the
    # inflated size (big-endian), then a zlib stream.
    return b"GEZ!" + struct.pack(">HHII", 0, 2, 0, len(payload)) + zlib.compress(payload)


SETTINGS = plistlib.dumps({"lang": 2, "coin": 120, "bgm": False, "uuid": "0F1E2D3C-0000-4000-8000-000000000000"})

# Property lists: a sprite sheet, a particle description, the settings file (XML
# and binary forms) and a few shapes of values.
put("plist", "sheet.plist", (HD / "obj_chips.plist").read_bytes())
put("plist", "particle.plist", (HD / "rain.plist").read_bytes())
put("plist", "settings.plist", SETTINGS)
put("plist", "settings.bplist", plistlib.dumps({"lang": 2, "coin": -7, "se": True, "name": ""},
                                               fmt=plistlib.FMT_BINARY))
put("plist", "values.plist", plistlib.dumps({"a": [1, 2.5, "x", True, {"b": b"data"}], "n": 2 ** 40}))

# Settings: the legacy XML, a backslash and a character ending it, then the
# settings file (the fuzz target splits its input there).
legacy = "<?xml version=\"1.0\" encoding=\"utf-8\"?><userDefaultRoot><lang>3</lang><coin>50</coin>" \
         "<init>true</init><name></name></userDefaultRoot>"
put("settings", "both", legacy.encode() + b"\\;" + SETTINGS)
put("settings", "legacy-only", legacy.encode() + b"\\;")
put("settings", "empty-legacy-root", b"<userDefaultRoot/>\\;" + SETTINGS)
put("settings", "store-only", b"\\;" + SETTINGS)

# Codecs.
text = b"velloria " * 40
put("codecs", "zlib", zlib.compress(text))
put("codecs", "gzip", gzip.compress(text, mtime=0))
put("codecs", "gez", gez(text))
# 38 bytes that declare 137,055,181: refused before anything of that size is allocated.
put("codecs", "gez-declares-more", b"GEZ!" + struct.pack(">HHII", 0, 2, 0, 137055181) + zlib.compress(b"abcdefghijklmn"))
put("codecs", "base64", base64.b64encode(zlib.compress(text)) + b"\n")

# Tile maps: a stage of the game and small maps in the other layer encodings.
put("tmx", "stage01.tmx", (HD / "stage01.tmx").read_bytes())
tiles = struct.pack("<6I", 1, 2, 0, 3, 0x80000001, 1)
head = ('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.0" orientation="orthogonal" width="3" height="2" '
        'tilewidth="32" tileheight="32"><tileset firstgid="1" name="t" tilewidth="32" tileheight="32">'
        '<image source="tiles.png" width="64" height="64"/><tile id="0"><properties><property name="category" '
        'value="1"/></properties></tile></tileset><layer name="l" width="3" height="2">')
tail = '</layer><objectgroup name="o"><object x="1" y="2" width="3" height="4"/></objectgroup></map>'
put("tmx", "csv.tmx", head + '<data encoding="csv">1,2,0,\n3,0,1</data>' + tail)
put("tmx", "xml.tmx", head + "<data>" + "".join('<tile gid="%d"/>' % g for g in (1, 2, 0, 3, 0, 1)) + "</data>" + tail)
put("tmx", "gzip.tmx", head + '<data encoding="base64" compression="gzip">' +
    base64.b64encode(gzip.compress(tiles, mtime=0)).decode() + "</data>" + tail)
# Layers of no cells (in the plain and the base64 encodings) beside one of tiles.
put("tmx", "no-cells.tmx", head + "<data>" + "".join('<tile gid="%d"/>' % g for g in (1, 2, 0, 3, 0, 1)) +
    '</data></layer><layer name="none" width="3" height="0"><data/></layer><layer name="none64" width="0" '
    'height="2"><data encoding="base64" compression="zlib"></data>' + tail)
# A tileset image that names the map's own folder.
put("tmx", "image-is-a-folder.tmx", head.replace('source="tiles.png"', 'source="."') + "<data>" +
    "".join('<tile gid="%d"/>' % g for g in (1, 2, 0, 3, 0, 1)) + "</data>" + tail)

# Sprite sheets.
put("sheet", "obj_chips.plist", (HD / "obj_chips.plist").read_bytes())
put("sheet", "collision.plist", (HD / "collision.plist").read_bytes())
put("sheet", "format0.plist", plistlib.dumps({
    "frames": {"a.png": {"x": 0, "y": 0, "width": 2, "height": 2, "offsetX": 0.0, "offsetY": 0.0,
                         "originalWidth": 2, "originalHeight": 2}},
    "metadata": {"format": 0}}))

# Particle descriptions of the game.
for name in ("rain.plist", "sakura.plist", "firework1.plist"):
    put("particle", name, (HD / name).read_bytes())

# Bitmap fonts: the text form and the block form.
put("fnt", "text.fnt", "info face=\"Test\" size=16 bold=0 padding=1,2,3,4 spacing=1,1\n"
                       "common lineHeight=18 base=14 scaleW=32 scaleH=32 pages=1\n"
                       "page id=0 file=\"page.png\"\nchars count=2\n"
                       "char id=65 x=2 y=4 width=10 height=12 xoffset=-2 yoffset=3 xadvance=11 page=0 chnl=15\n"
                       "char id=66 x=14 y=4 width=8 height=12 xoffset=1 yoffset=3 xadvance=9 page=0 chnl=15\n"
                       "kernings count=1\nkerning first=65 second=66 amount=-3\n")


def block(kind, data):
    return bytes([kind]) + struct.pack("<I", len(data)) + data


def char(cid, x, y, w, h, xo, yo, adv):
    return struct.pack("<IHHHHhhhBB", cid, x, y, w, h, xo, yo, adv, 0, 15)


put("fnt", "block.fnt", b"BMF\x03" + block(1, bytes(7) + bytes([1, 2, 3, 4]) + bytes(3)) +
    block(2, struct.pack("<H", 18) + bytes(13)) + block(3, b"page.png\0") +
    block(4, char(65, 2, 4, 10, 12, -2, 3, 11) + char(66, 14, 4, 8, 12, 1, 3, 9)) +
    block(5, struct.pack("<IIh", 65, 66, -3)))

# Server replies: registration, gifts and the server clock.
for name, reply in {
    "user": "123", "user-blank": " 42", "maintenance": "-999", "no-gift": "[]",
    "gift": '[{"owabi_no":"7","title":"Sorry","message":"For the wait","addpoint":"50"}]',
    "gifts": '[{"owabi_no":"7","title":"a","message":"b","addpoint":"50"},{"owabi_no":"8","title":"c",'
             '"message":"d","addpoint":"9"}]',
    "huge-number": "[1e999]", "time": "2026-07-04 12:34:56", "no-time": "-1",
}.items():
    put("server_replies", name, reply)

# Web servers' replies as the URL loader reads them: header lines, the interim
# and redirect replies before the final one, and cookies of every attribute.
for name, reply in {
    "plain": "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n",
    "redirect": "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: old=1\r\n\r\n"
                "HTTP/1.1 200 OK\r\nX-Twice: a\r\nx-twice:  b \r\nSet-Cookie: new=2\r\n\r\n",
    "continue": "HTTP/1.1 100 Continue\r\n\r\nHTTP/2 201 \r\ncontent-length: 0\r\n\r\n",
    "cookies": "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/x; Secure\r\n"
               "Set-Cookie: b=2; Domain=.example.com; Max-Age=100\r\n"
               "set-cookie: c=3; Expires=Wed, 09 Jun 2027 10:18:14 GMT; HttpOnly\r\n"
               "Set-Cookie: d=4; Domain=other.com\r\nSet-Cookie: broken\r\n\r\n",
    "max-age-limits": "HTTP/1.1 200 OK\r\nSet-Cookie: a=b; Max-Age=9223372036854775807\r\n"
                      "Set-Cookie: c=d; Max-Age=-9223372036854775808\r\nSet-Cookie: e=f; Max-Age=0\r\n"
                      "Set-Cookie: g=h; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=99999999999999999999\r\n\r\n",
    "odd-lines": "HTTP/1.1 200 OK\nno colon\n: no name\nX-Empty:\n  X-Spaced  :  v  \r\n",
}.items():
    put("url_replies", name, reply)

# Requests as the game server's gate reads them: ones it takes (a form with its
# body, one that waits for 100 Continue, Range lines, requests sent back to back)
# and one of each kind it refuses. The target also makes a request of its own
# from each input and breaks it in each of those ways.
host = "Host: 127.0.0.1\r\n"
form = "uuid=0F1E2D3C-0000-4000-8000-000000000000"
get = "GET /api/gettime.php HTTP/1.1\r\n" + host
post = "POST /api/create_user.php HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\n"
for name, request in {
    "get": get + "\r\n",
    "get-http10": "GET /support/credit.html HTTP/1.0\r\n\r\n",
    "post-form": post + "Content-Length: %d\r\n\r\n%s" % (len(form), form),
    "expect-continue": post + "Expect: 100-continue\r\nContent-Length: %d\r\n\r\n%s" % (len(form), form),
    "ranges": get + "Range: bytes=0-0\r\nrange: bytes=1-,2-3\r\nConnection: close\r\n\r\n",
    "pipelined": get + "\r\n" + post + "Content-Length: %d\r\n\r\n%s" % (len(form), form) +
                 "GET /support/support.php?lang=ja HTTP/1.0\r\nConnection: keep-alive\r\n\r\n" +
                 get + "Connection: close\r\n\r\n",
    "partial": get + "Connection: close\r",
    "length-twice": post + "Content-Length: 41\r\nContent-Length: 41\r\n\r\n" + form,
    "length-not-a-number": post + "Content-Length: +41\r\n\r\n" + form,
    "length-and-encoding": post + "Content-Length: 41\r\nTransfer-Encoding: chunked\r\n\r\n29\r\n" + form + "\r\n0\r\n\r\n",
    "chunked": post + "Transfer-Encoding: chunked\r\n\r\n29\r\n" + form + "\r\n0\r\n\r\n",
    "body-too-large": post + "Content-Length: 4097\r\n\r\n" + form,
    "no-colon": get + "X-Note\r\n\r\n",
    "blank-before-colon": get + "Content-Length : 0\r\n\r\n",
    "bare-cr": get + "X-Note: a\rb\r\n\r\n",
    "bare-lf": get + "X-Note: a\n\r\n",
    "folded": get + "X-Note: a\r\n b\r\n\r\n",
    "host-twice": get + "host: example.com\r\n\r\n",
    "no-host": "GET /api/gettime.php HTTP/1.1\r\n\r\n",
    "nul-in-request-line": "GET /api/get\0time.php HTTP/1.1\r\n" + host + "\r\n",
    "version-2": "GET /api/gettime.php HTTP/2.0\r\n" + host + "\r\n",
    "lower-case-method": "get /api/gettime.php HTTP/1.1\r\n" + host + "\r\n",
    "too-many-fields": get + "".join("X-%d: %d\r\n" % (n, n) for n in range(101)) + "\r\n",
}.items():
    put("request_head", name, request)
