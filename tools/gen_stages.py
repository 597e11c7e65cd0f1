#!/usr/bin/python3
"""Makes the stage maps (with their tile sets and pictures), the tap schedules
that clear them, the master database and the sounds of the game.

    gen_stages.py                 write into Resources/, docs/ and tools/
    gen_stages.py --out DIR       write everything below DIR instead
    gen_stages.py --compare       regenerate into a temporary folder and
                                  compare byte for byte with the committed files
    gen_stages.py --driver PATH   ask the built stage driver (stage-driver) about
                                  every map and schedule it has no kept answer for;
                                  with --refresh, about all of them

Every map is proved in the real engine: a model of the stage proposes a tap
schedule from the start and from every checkpoint, and the stage driver fits
each tap to the middle of the frames at which it works in the game's own stage
code, keeping a design only when every tap has room and the stages rise evenly
(see tools/stagegen/maps.py).  The driver's answers are kept in
tools/stagegen/engine_answers.txt, so regenerating needs no build.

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

from stagegen import engine, maps, sounds, texts  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Paths below the output root.  Maps are drawn for content scale 2, so they
# and their tile sets live in the "HD" folder; the rest is resolution-free.
HD = os.path.join("Resources", "HD")
RES = "Resources"
PREVIEWS = os.path.join("docs", "previews", "stages")
MANIFEST = os.path.join("tools", "manifest", "stages.txt")
TAPS = os.path.join("tools", "stagegen", "taps")
ANSWERS = os.path.join("tools", "stagegen", "engine_answers.txt")
# Where a tap of a kept schedule touches the screen (design points, origin top left).
TAP_POINT = (160, 284)


def taps_name(index, checkpoint):
    return "stage%02d-%s.taps" % (index, "start" if checkpoint == 0 else "checkpoint%d" % checkpoint)


def taps_text(stage, checkpoint, map_name):
    fit = stage.fits[checkpoint]
    lines = ["# Stage %d (%s) from %s: clears in the engine in %d frames."
             % (stage.index, map_name, maps.start_name(checkpoint), fit["frames"]),
             "# Fitted by tools/gen_stages.py; the stage_replay tests play it.",
             "# Frames of room of each tap: %s" % " ".join(str(w) for w in fit["windows"]),
             "# wind seed %d" % maps.SEED]
    for frame, hold in fit["taps"]:
        lines.append("%d %d %d %d" % (frame, TAP_POINT[0], TAP_POINT[1], hold) if hold != 1
                     else "%d %d %d" % (frame, TAP_POINT[0], TAP_POINT[1]))
    return "\n".join(lines) + "\n"


def table(stages):
    """The difficulty table, one row per stage, as Markdown lines."""
    rows = ["| stage | map | length (m) | taps | obstacles | per 100 m | tightest tap (frames) | checkpoints |",
            "|---:|---|---:|---:|---:|---:|---:|---:|"]
    for s in stages:
        rows.append("| %d | %s | %d | %d | %d | %.1f | %d | %d |"
                    % (s.index, maps.map_name(s.index), s.length, s.taps, s.obstacles,
                       100.0 * s.obstacles / s.length, s.tightest, len(s.b.checkpoints)))
    return rows


def wind_lines(stages):
    """What the snow stage's plays under every pattern of gusts showed."""
    lines = []
    for s in stages:
        if not s.wind:
            continue
        lines.append("Stage %d, the snow stage: gusts slow the runners at random (each third second of play"
                     % s.index)
        lines.append("a gust blows for two seconds when the stage's random engine draws an odd number). The")
        lines.append("stage driver's player-like policy, which times its taps from what the screen shows,")
        lines.append("cleared it under every pattern of gusts a play can meet:")
        lines.append("")
        for start in s.wind["starts"]:
            lines.append("- from %s: %d of %d plays (every pattern of the first %d chances of a gust)"
                         % (maps.start_name(start["checkpoint"]), start["cleared"], start["plays"],
                            start["chances"]))
    return lines


def readme(stages):
    lines = [
        "# Stage pictures and difficulty",
        "",
        "Written by `tools/gen_stages.py`; do not edit by hand.",
        "",
        "One picture per stage map, 12 pixels a metre. Red (upper runner) and purple",
        "(lower runner) dots are the runners' path in the engine when the kept schedule",
        "is played from the start; ticks under the map mark its taps, blue lines the",
        "checkpoints.",
        "",
        "## Difficulty",
        "",
        "Stage 0 is the practice map; stages 1 to 10 rise evenly: each is longer, holds",
        "at least as many obstacles per 100 m, asks at least as many taps from the start,",
        "and its tightest tap is never wider than the one before.",
        "",
    ] + table(stages) + [""] + wind_lines(stages) + [
        "",
        "- Length: metres from the start to the goal.",
        "- Taps: taps of the kept schedule from the start.",
        "- Obstacles: every hazard tile (spike, enemy, bee; the upper and the lower half",
        "  counted apart), every column of a pit and every step up, before the goal.",
        "- Tightest tap: of every tap of every kept schedule (from the start and from each",
        "  checkpoint), the fewest neighbouring frames at which that tap still lands the",
        "  runners unhurt and unhindered in the engine, the taps before it as kept (at",
        "  most 17 frames are tried).",
        "",
    ]
    return "\n".join(lines)


def generate(root, log, eng, jobs):
    for sub in (HD, RES, PREVIEWS, os.path.dirname(MANIFEST), TAPS):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    written = []
    with multiprocessing.Pool(jobs) as pool:
        rendered = pool.map_async(sounds.render, sounds.names())
        # Each stage bounds the next one (its tightest tap, its taps), so the stages
        # are made in order; the practice map stands apart.
        stages = [maps.build(0, eng, pool, None, log)]
        for index in range(1, 11):
            stages.append(maps.build(index, eng, pool, stages[-1] if index > 1 else None, log))
        rendered = rendered.get()
    for stage in stages:
        index = stage.index
        name = maps.map_name(index)
        art_no = maps.FILE_NO[index]
        stem = name[:-4]
        image_name = stem + "_tiles.png"
        sheet = maps.tileset_image(art_no)
        sheet.save(os.path.join(root, HD, image_name), optimize=False)
        with open(os.path.join(root, HD, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(maps.tmx_text(stage.b, art_no, image_name))
        title = "%s  stage index %d  %d m  %d checkpoints  %d taps, tightest tap %d frames" % (
            name, index, stage.length, len(stage.b.checkpoints), stage.taps, stage.tightest)
        maps.preview_image(stage, art_no, sheet, title).save(os.path.join(root, PREVIEWS, stem + ".png"),
                                                             optimize=False)
        written += [os.path.join(HD, name), os.path.join(HD, image_name), os.path.join(PREVIEWS, stem + ".png")]
        for checkpoint in sorted(stage.fits):
            rel = os.path.join(TAPS, taps_name(index, checkpoint))
            with open(os.path.join(root, rel), "w", encoding="utf-8", newline="\n") as f:
                f.write(taps_text(stage, checkpoint, name))
            written.append(rel)
    for row in table(stages):
        log(row)
    with open(os.path.join(root, PREVIEWS, "README.md"), "w", encoding="utf-8", newline="\n") as f:
        f.write(readme(stages))
    written.append(os.path.join(PREVIEWS, "README.md"))
    eng.save(os.path.join(root, ANSWERS))
    written.append(ANSWERS)
    texts.write_db(os.path.join(root, RES, "data.db"))
    written.append(os.path.join(RES, "data.db"))
    sound_files = []
    for name, (buf, rate) in zip(sounds.names(), rendered):
        sounds.write(os.path.join(root, RES), name, buf, rate)
        sound_files.append(os.path.join(RES, name))
    written += sound_files
    log("data.db and %d sounds written" % len(sound_files))
    lines = ["# Stage maps, master database and sounds: `<kind> <path below Resources/>`.",
             "# Written by tools/gen_stages.py; do not edit by hand.", ""]
    for rel in written:
        if not rel.startswith(RES + os.sep):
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
    ap.add_argument("--driver", help="the built stage driver, asked what the kept answers do not tell")
    ap.add_argument("--refresh", action="store_true", help="with --driver: ask the driver about everything")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="processes to use")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()
    log = (lambda *_: None) if args.quiet else (lambda msg: print("gen_stages: " + msg, flush=True))
    jobs = max(1, args.jobs)
    eng = engine.Engine(driver=args.driver, workers=max(1, jobs // 3), jobs=min(jobs, 3), refresh=args.refresh,
                        path=os.path.join(ROOT, ANSWERS))
    try:
        if not args.compare:
            generate(args.out, log, eng, jobs)
            if eng.asked:
                log("asked the stage driver %d questions" % eng.asked)
            return 0
        with tempfile.TemporaryDirectory(prefix="gen_stages_") as tmp:
            written = generate(tmp, log, eng, jobs)
            bad = []
            for rel in written:
                mine = os.path.join(ROOT, rel)
                if not os.path.exists(mine):
                    bad.append("missing in the repository: " + rel)
                elif not filecmp.cmp(mine, os.path.join(tmp, rel), shallow=False):
                    bad.append("differs from a fresh generation: " + rel)
            kept = os.path.join(ROOT, TAPS)
            if os.path.isdir(kept):
                for name in sorted(os.listdir(kept)):
                    if os.path.join(TAPS, name) not in written:
                        bad.append("not made by the generator: " + os.path.join(TAPS, name))
            for line in bad:
                print("gen_stages: " + line, file=sys.stderr)
            if bad:
                return 1
            log("all %d generated files match" % len(written))
    except engine.EngineError as e:
        print("gen_stages: %s" % e, file=sys.stderr)
        return 1
    finally:
        eng.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
