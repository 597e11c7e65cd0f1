#!/usr/bin/python3
"""Makes the stage maps (with their tile sets and pictures), the master
database and the sounds of the game.

    gen_stages.py                 write into Resources/ and docs/previews/
    gen_stages.py --out DIR       write everything below DIR instead
    gen_stages.py --compare       regenerate into a temporary folder and
                                  compare byte for byte with the committed files

The output is the same on every run: fixed seeds, no dates, no randomness
from the machine.  Needs Python 3 with Pillow, and lame.
"""

import argparse
import filecmp
import multiprocessing
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stagegen import maps, sounds, texts  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Paths below the output root.  Maps are drawn for content scale 2, so they
# and their tile sets live in the "HD" folder; the rest is resolution-free.
HD = os.path.join("Resources", "HD")
RES = "Resources"
PREVIEWS = os.path.join("docs", "previews", "stages")
MANIFEST = os.path.join("tools", "manifest", "stages.txt")


def stage_files():
    """(index, file number, map name) of every map; index 0 is the practice
    map "stage00.tmx"."""
    out = [(0, 0, "stage00.tmx")]
    for index in range(1, 11):
        fno = maps.FILE_NO[index]
        out.append((index, fno, "stage%02d.tmx" % fno))
    return out


def generate(root, log):
    for sub in (HD, RES, PREVIEWS, os.path.dirname(MANIFEST)):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    written = []
    files = stage_files()
    # Each stage is designed and proved on its own, so they can run side by side.
    with multiprocessing.Pool(os.cpu_count() or 1) as pool:
        stages = pool.map_async(maps.build, [index for index, _, _ in files])
        rendered = pool.map_async(sounds.render, sounds.names())
        built = stages.get()
        rendered = rendered.get()
    for (index, fno, name), (b, runs) in zip(files, built):
        art_no = fno if fno else 1
        stem = name[:-4]
        image_name = stem + "_tiles.png"
        sheet = maps.tileset_image(art_no)
        sheet.save(os.path.join(root, HD, image_name), optimize=False)
        with open(os.path.join(root, HD, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(maps.tmx_text(b, art_no, image_name))
        sched, windows, _ = runs[None]
        title = "%s  stage index %d  %d m  %d checkpoints  %d taps, tightest window %d frames" % (
            name, index, b.col, len(b.checkpoints), len(sched), min(windows) if windows else 0)
        maps.preview_image(b, art_no, sheet, runs, title).save(os.path.join(root, PREVIEWS, stem + ".png"),
                                                             optimize=False)
        log(title)
        written += [os.path.join(HD, name), os.path.join(HD, image_name), os.path.join(PREVIEWS, stem + ".png")]
    texts.write_db(os.path.join(root, RES, "data.db"))
    written.append(os.path.join(RES, "data.db"))
    for name, (buf, rate) in zip(sounds.names(), rendered):
        sounds.write(os.path.join(root, RES), name, buf, rate)
        written.append(os.path.join(RES, name))
    log("data.db and %d sounds written" % (len(written) - 34))
    lines = ["# Stage maps, master database and sounds: `<kind> <path below Resources/>`.",
             "# Written by tools/gen_stages.py; do not edit by hand.", ""]
    for rel in written:
        if rel.startswith(PREVIEWS):
            continue
        name = os.path.relpath(rel, RES).replace(os.sep, "/")
        kind = {".tmx": "tmx", ".png": "image", ".db": "db"}.get(os.path.splitext(name)[1], "sound")
        lines.append("%s %s" % (kind, name))
    with open(os.path.join(root, MANIFEST), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    written.append(MANIFEST)
    return written


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=ROOT, help="output root (default: the repository)")
    ap.add_argument("--compare", action="store_true",
                    help="regenerate into a temporary folder and compare with the files in the repository")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()
    log = (lambda *_: None) if args.quiet else (lambda msg: print("gen_stages: " + msg))
    if not args.compare:
        generate(args.out, log)
        return 0
    with tempfile.TemporaryDirectory(prefix="gen_stages_") as tmp:
        written = generate(tmp, log)
        bad = []
        for rel in written:
            mine = os.path.join(ROOT, rel)
            if not os.path.exists(mine):
                bad.append("missing in the repository: " + rel)
            elif not filecmp.cmp(mine, os.path.join(tmp, rel), shallow=False):
                bad.append("differs from a fresh generation: " + rel)
        for line in bad:
            print("gen_stages: " + line, file=sys.stderr)
        if bad:
            return 1
        log("all %d generated files match" % len(written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
