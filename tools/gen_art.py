#!/usr/bin/env python3
"""Draws all of the game's art and writes it under Resources/.

  gen_art.py                 write everything into the checkout
  gen_art.py --out DIR       write into DIR instead (same relative paths)
  gen_art.py --verify        regenerate into a temporary folder and compare every
                             file byte for byte with the committed one

Writes: the eleven sprite sheets (property list + texture) and every picture
loaded by file name into Resources/HD (the high-resolution directory the game
looks in first), the seven particle effects, fonts/Impact.ttf with its licence,
one contact sheet per sprite sheet under docs/art/, and tools/manifest/art.txt.
Everything is drawn from fixed shapes and fixed seeds: the same bytes every run.
"""
import argparse
import multiprocessing
import os
import shutil
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

from art import characters, particles, scenes, sheets, ui  # noqa: E402
from art.common import FONT_SOURCE, flat_png_bytes, png_bytes, sprite_png_bytes  # noqa: E402

HD = "Resources/HD/"
CONTACT = "docs/art/"

# Loaded at start-up in this order.
SHEETS = ["player", "player_x2", "parts", "big_parts", "tile_chips", "obj_chips", "killer", "enemy", "collision",
          "tiles", "water"]
CLOUD_FILES = [n for n in range(1, 11) if n not in (5, 7)]
LICENCE_SOURCES = ["/usr/share/doc/fonts-roboto-unhinted/copyright", "/usr/share/common-licenses/Apache-2.0"]


def sheet_frames(name):
    if name in ("player", "player_x2"):
        normal, big = characters.runner_frames()
        return normal if name == "player" else big
    if name == "parts":
        f = ui.button_frames()
        f.update(ui.popup_frames())
        f.update(ui.icon_frames())
        del f["popup.png"]
        return f
    if name == "big_parts":
        f = ui.logo_frame()
        f["popup.png"] = ui.popup_frames()["popup.png"]
        f.update(ui.gacha_frames())
        return f
    if name == "tile_chips":
        f = ui.tile_frames()
        f.update(ui.ground_fill_frames())
        return f
    if name == "obj_chips":
        return ui.object_frames()
    if name == "killer":
        return characters.killer_frames()
    if name == "enemy":
        return characters.enemy_frames()
    if name in ("collision", "tiles"):
        h = ui.hazard_frames()
        prefix = "block" if name == "collision" else "spike"
        return {k: v for k, v in h.items() if k.startswith(prefix)}
    if name == "water":
        return ui.water_frames()
    raise KeyError(name)


# ---- tasks: each returns {path relative to the checkout: bytes} ----------------

def task_sheet(name):
    frames = sheet_frames(name)
    out = {HD + k: v for k, v in sheets.build_sheet(name, frames).items()}
    out[CONTACT + "%s.png" % name] = sheets.contact_sheet(name + ".plist", frames)
    return out


def task_stage_background(no):
    return {HD + "stage_bg%02d.png" % no: flat_png_bytes(scenes.world_picture(no))}


def task_titles():
    return {HD + k: flat_png_bytes(v) for k, v in scenes.title_pictures().items()}


def task_layers():
    out = {}
    for no in range(1, 11):
        out[HD + "bg%02d.png" % no] = sprite_png_bytes(scenes.near_layer(no))
    for no in CLOUD_FILES:
        out[HD + "cloud%02d.png" % no] = sprite_png_bytes(scenes.cloud_layer(no))
    for no in (4, 8):
        out[HD + "subbg%02d.png" % no] = sprite_png_bytes(scenes.sub_layer(no))
    return out


def task_howto():
    """Laid over the how-to screen's background: kept with their transparent corners."""
    return {HD + k: sprite_png_bytes(v) for k, v in scenes.howto_pages().items()}


def task_loose_parts():
    """Parts a screen may load as a plain picture as well as a frame."""
    icons = ui.icon_frames()
    return {HD + k: png_bytes(icons[k]) for k in ("moon.png", "meter.png", "meter_goal_flag.png")}


def task_particles():
    return {HD + k: v for k, v in particles.build().items()}


def task_font():
    with open(FONT_SOURCE, "rb") as f:
        font = f.read()
    text = ["fonts/Impact.ttf is Roboto Condensed Bold, copied unchanged from the Debian package",
            "fonts-roboto-unhinted (%s). Its copyright and licence follow." % os.path.basename(FONT_SOURCE), ""]
    for src in LICENCE_SOURCES:
        with open(src, encoding="utf-8") as f:
            text += ["==== %s ====" % src, f.read()]
    return {"Resources/fonts/Impact.ttf": font,
            "Resources/fonts/Impact-LICENSE.txt": "\n".join(text).encode("utf-8")}


def task_pictures_contact():
    """One review sheet of the full pictures and layers, at a quarter of their size."""
    from PIL import Image
    pictures = dict(scenes.title_pictures())
    for no in range(1, 11):
        pictures["stage_bg%02d.png" % no] = scenes.world_picture(no)
    pictures.update(scenes.howto_pages())
    frames = {k: v.resize((v.width // 4, v.height // 4), Image.LANCZOS) for k, v in pictures.items()}
    return {CONTACT + "pictures.png": sheets.contact_sheet("pictures loaded by file name (quarter size)", frames,
                                                            columns=7, cell=300)}


def task_particles_contact():
    """One still per particle effect, for review."""
    import io
    import plistlib
    from PIL import Image
    files = particles.build()
    stills = {}
    where = {"rain.plist": ((200, 200), (100, 200), 1.2), "sakura.plist": ((200, 200), (200, 150), 3.0),
             "snow.plist": ((200, 200), (200, 100), 1.2)}
    for name, data in files.items():
        if not name.endswith(".plist"):
            continue
        desc = plistlib.loads(data)
        texture = Image.open(io.BytesIO(files[desc["textureFileName"]])).convert("RGBA")
        size, origin, seconds = where.get(name, ((200, 200), (100, 100), 0.5))
        stills[name] = particles.preview(desc, texture, seconds, size, origin)
    return {CONTACT + "particles.png": sheets.contact_sheet("particle effects (stills)", stills, columns=4,
                                                             cell=420)}


# ---- the manifest --------------------------------------------------------------

def used_frames():
    """Every frame name the game asks the sprite-frame cache for."""
    names = []
    for no in characters.CHARACTER_NUMBERS:
        for side in (1, 2):
            names += ["chara%02d_%02d_%d.png" % (no, side, k) for k in (1, 2, 3, 4)]
            names += ["bigchara%02d_%02d_%d.png" % (no, side, k) for k in (1, 2)]
    names += ["sub101_%02d_%d.png" % (side, k) for side in (1, 2) for k in (1, 2, 4)]
    names += ["bee1.png", "bee2.png"]
    for no in range(1, 11):
        for side in (1, 2):
            names += ["enemy%02d_%02d_%d.png" % (no, side, k) for k in (1, 2)]
            names += ["killer%02d_%02d_%d.png" % (no, side, k) for k in (1, 2)]
        names.append("water%02d.png" % no)
    names += ["tile01_1.png", "coin.png", "coin_3.png", "gate1.png", "gate2.png", "goalflag.png"]
    names += ["popup.png", "button.png", "titlebar.png", "popup_bonus.png", "logo.png", "arrow.png",
              "gameicon_gold.png", "howto_icon.png", "info_icon.png", "meter.png", "meter_flag.png",
              "meter_goal_flag.png", "chest1.png", "chest2.png", "moon.png", "cloud_moonhide.png", "Ani_Gokou.png"]
    names += ["gacha_machine%d.png" % k for k in range(5)] + ["gacha_ball%d.png" % k for k in (1, 2, 3)]
    names += ["button_%s.png" % b for b in ("play", "next", "retry", "continue", "gold", "share", "return", "movie",
                                            "stop", "chara", "setting", "support", "unlock", "gacha", "100g",
                                            "soundon", "soundoff")]
    return names


def manifest():
    lines = ["# Art the game loads: `<kind> <path below Resources/>`; kind frame names a sprite frame.",
             "# Written by tools/gen_art.py; do not edit by hand.", ""]
    lines += ["plist HD/%s.plist" % s for s in SHEETS]
    images = ["title.png", "title_bg.png"] + ["stage_bg%02d.png" % n for n in range(1, 11)]
    images += ["bg%02d.png" % n for n in range(1, 11)] + ["cloud%02d.png" % n for n in CLOUD_FILES]
    images += ["subbg04.png", "subbg08.png"] + ["howto%d.png" % n for n in range(1, 8)]
    images += ["moon.png", "meter.png", "meter_goal_flag.png"] + sorted(particles.TEXTURES)
    lines += ["image HD/" + i for i in images]
    lines += ["particle HD/%s.plist" % p for p in ("burst", "chrbom3", "firework1", "firework2", "rain", "sakura",
                                                    "snow")]
    lines += ["font fonts/Impact.ttf"]
    lines += ["frame " + f for f in used_frames()]
    return {"tools/manifest/art.txt": ("\n".join(lines) + "\n").encode("utf-8")}


def _run(task):
    func, arg = task
    return func(arg) if arg is not None else func()


def generate(jobs):
    tasks = [(task_sheet, s) for s in SHEETS] + [(task_stage_background, n) for n in range(1, 11)]
    tasks += [(task_titles, None), (task_layers, None), (task_howto, None), (task_loose_parts, None),
              (task_particles, None), (task_font, None), (task_pictures_contact, None),
              (task_particles_contact, None), (manifest, None)]
    results = {}
    if jobs > 1:
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            parts = pool.map(_run, tasks, chunksize=1)
    else:
        parts = [_run(t) for t in tasks]
    for part in parts:
        for rel, data in part.items():
            if rel in results:
                raise RuntimeError("two tasks write " + rel)
            results[rel] = data
    return results


def write_all(results, out_root):
    for rel in sorted(results):
        path = os.path.join(out_root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(results[rel])


def _committed_frames():
    """Frame name -> picture cut from the committed sheets."""
    import plistlib
    import re
    from PIL import Image
    out = {}
    for name in SHEETS:
        with open(os.path.join(ROOT, HD, name + ".plist"), "rb") as f:
            doc = plistlib.load(f)
        tex = Image.open(os.path.join(ROOT, HD, doc["metadata"]["textureFileName"])).convert("RGBA")
        for fname, fd in doc["frames"].items():
            x, y, w, h = (int(v) for v in re.findall(r"-?\d+", fd["frame"]))
            out[fname] = tex.crop((x, y, x + w, y + h))
    return out


def check_rules():
    """What the game relies on beyond the names: sizes, and the lower side being the upper one upside down."""
    from PIL import Image
    frames = _committed_frames()
    bad = []
    for name, im in frames.items():
        if "_02_" not in name:
            continue
        upper = frames.get(name.replace("_02_", "_01_", 1))
        if name.startswith(("chara", "bigchara", "sub", "enemy")):
            if upper is None or upper.transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes() != im.tobytes():
                bad.append("%s is not %s upside down" % (name, name.replace("_02_", "_01_", 1)))
    sizes = {"tile01_1.png": (64, 64), "coin.png": (64, 64), "button.png": (96, 60), "popup.png": (600, 540),
             "goalflag.png": (64, 128)}
    for no in characters.CHARACTER_NUMBERS:
        sizes["chara%02d_01_1.png" % no] = (80, 80)
        sizes["bigchara%02d_01_1.png" % no] = (128, 128)
    for name, size in sizes.items():
        if frames[name].size != size:
            bad.append("%s is %dx%d, expected %dx%d" % ((name,) + frames[name].size + size))
    return bad


def verify(jobs):
    tmp = tempfile.mkdtemp(prefix="gen_art_")
    try:
        results = generate(jobs)
        write_all(results, tmp)
        bad = []
        for rel in sorted(results):
            committed = os.path.join(ROOT, rel)
            with open(os.path.join(tmp, rel), "rb") as f:
                fresh = f.read()
            if not os.path.isfile(committed):
                bad.append("not committed: " + rel)
                continue
            with open(committed, "rb") as f:
                if f.read() != fresh:
                    bad.append("differs from a fresh run: " + rel)
        bad += check_rules()
        for b in bad:
            print("FAIL " + b)
        print("art: %d generated files compared, %d differ or are missing" % (len(results), len(bad)))
        return 1 if bad else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=ROOT, help="folder to write into (default: the checkout)")
    parser.add_argument("--verify", action="store_true", help="compare a fresh run with the committed files")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    if args.verify:
        return verify(args.jobs)
    results = generate(args.jobs)
    write_all(results, args.out)
    total = sum(len(v) for v in results.values())
    print("art: wrote %d files, %.1f MB, into %s" % (len(results), total / 1e6, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
