"""The map, database and sound checks catch broken files and pass good ones,
and the stage simulator tells clearable layouts from impossible ones."""
import os
import shutil
import sqlite3
import sys
import tempfile
import unittest
import wave

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(os.path.dirname(TOOLS), "Resources")
sys.path.insert(0, TOOLS)
import stage_checks  # noqa: E402
from stagegen import maps, sim, sounds  # noqa: E402


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="stage_checks_")

    def tearDown(self):
        shutil.rmtree(self.dir)


def cut_data(text):
    """Drops the second half of the layer's compressed tiles."""
    head, rest = text.split('compression="zlib">', 1)
    data, tail = rest.split("</data>", 1)
    data = data.strip()
    keep = data[:len(data) // 2 // 4 * 4]
    return head + 'compression="zlib">\n' + keep + "\n</data>" + tail


class TmxCheckTest(TempDirTest):
    def write_map(self, edit):
        text = open(os.path.join(RESOURCES, "HD", "stage01.tmx"), encoding="utf-8").read()
        shutil.copy(os.path.join(RESOURCES, "HD", "stage01_tiles.png"), self.dir)
        path = os.path.join(self.dir, "stage01.tmx")
        with open(path, "w", encoding="utf-8") as f:
            f.write(edit(text))
        return path

    def test_committed_maps_pass(self):
        for name in sorted(os.listdir(os.path.join(RESOURCES, "HD"))):
            if name.endswith(".tmx"):
                self.assertEqual(stage_checks.check_tmx(os.path.join(RESOURCES, "HD", name)), [], name)

    def test_broken_maps_are_reported(self):
        cases = [
            ("no water line", lambda t: t.replace('name="category" value="999"', 'name="category" value="998"'),
             "no water line"),
            ("no goal", lambda t: t.replace('name="category" value="6"', 'name="category" value="0"'), "no goal"),
            ("missing property", lambda t: t.replace('<property name="kind" value="3"/>', ""), "lacks the property 'kind'"),
            ("text property", lambda t: t.replace('name="type" value="1"', 'name="type" value="up"', 1),
             "not an integer"),
            ("cut data", cut_data, "data does not inflate"),
            ("unreadable encoding", lambda t: t.replace('encoding="base64"', 'encoding="csv"'), "encoding 'csv'"),
            ("missing image", lambda t: t.replace("stage01_tiles.png", "nowhere.png"), "missing beside the map"),
            ("malformed", lambda t: t.replace("</map>", ""), "not well-formed"),
        ]
        for label, edit, expected in cases:
            with self.subTest(label):
                problems = stage_checks.check_tmx(self.write_map(edit))
                self.assertTrue(any(expected in p for p in problems), problems)


class DbCheckTest(TempDirTest):
    def broken_db(self, sql):
        path = os.path.join(self.dir, "data.db")
        shutil.copy(os.path.join(RESOURCES, "data.db"), path)
        db = sqlite3.connect(path)
        db.executescript(sql)
        db.close()
        return path

    def test_committed_db_passes(self):
        self.assertEqual(stage_checks.check_db(os.path.join(RESOURCES, "data.db")), [])

    def test_broken_db_is_reported(self):
        cases = [
            ("DELETE FROM stringval_th WHERE no=12", "Thai text 12 is missing"),
            ("UPDATE stringval_ja SET text='' WHERE no=1", "Japanese text 1 is missing"),
            ("UPDATE stringval_kr SET text='%d / %d' WHERE no=15", "Korean text 15 must hold exactly one %d"),
            ("UPDATE stringval SET text='100%' WHERE no=13", "English text 13 holds a % sign"),
            ("DELETE FROM charaname_han WHERE file_no=105 AND pos=2",
             "Traditional Chinese name of character 105 (lower side) is missing"),
            ("DROP TABLE stringval_kan", "Simplified Chinese texts: table stringval_kan cannot be read"),
        ]
        for sql, expected in cases:
            with self.subTest(sql):
                problems = stage_checks.check_db(self.broken_db(sql))
                self.assertIn(expected, " | ".join(problems))

    def test_not_a_database(self):
        path = os.path.join(self.dir, "data.db")
        with open(path, "wb") as f:
            f.write(b"not sqlite at all" * 100)
        self.assertTrue(stage_checks.check_db(path))


class SoundCheckTest(TempDirTest):
    def wav(self, name, width=2, channels=1, frames=100):
        path = os.path.join(self.dir, name)
        with wave.open(path, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(22050)
            w.writeframes(b"\0" * width * channels * frames)
        return path

    def test_committed_sounds_pass(self):
        for name in sounds.names():
            self.assertEqual(stage_checks.check_sound(os.path.join(RESOURCES, name)), [], name)

    def test_broken_sounds_are_reported(self):
        junk = os.path.join(self.dir, "junk.mp3")
        with open(junk, "wb") as f:
            f.write(b"ID3" + b"\0" * 200)
        cut = os.path.join(self.dir, "cut.wav")
        with open(self.wav("whole.wav"), "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:20])
        cases = [
            (self.wav("eight.wav", width=1), "8-bit"),
            (self.wav("three.wav", channels=3), "3 channels"),
            (self.wav("empty.wav", frames=0), "holds no sound"),
            (cut, "WAV"),
            (junk, "no MPEG layer III frame"),
            (self.wav("other.ogg"), "unknown sound format"),
        ]
        for path, expected in cases:
            with self.subTest(os.path.basename(path)):
                self.assertIn(expected, " | ".join(stage_checks.check_sound(path)))


def world_grid(world):
    """The grid a model world was made from (for a second world with wind)."""
    return world.grid


class SimulatorTest(unittest.TestCase):
    """Short maps that a player can or cannot clear."""

    @staticmethod
    def solve(middle):
        b = maps.Builder()
        b.put(0, maps.WATER_ROW, "water")
        b.ground(12)
        middle(b)
        c = b.col
        b.ground(8)
        b.put(c + 7, 5, "goal")
        b.ground(10)
        world = sim.World(maps.grid_for_sim(b), maps.WATER_ROW, None)
        return world, sim.solve(world, 70.0, None)

    def spikes(self, n, side="both"):
        def make(b):
            c = b.col
            b.ground(n)
            for i in range(n):
                b.on_ground(c + i, side, "spike")
        return make

    def test_layouts(self):
        cases = [
            ("flat ground needs no tap", lambda b: b.ground(5), True, 0),
            ("one spike needs one tap", self.spikes(1), True, 1),
            ("a spike below the water line needs a tap too", self.spikes(1, "low"), True, 1),
            ("a four-tile pit is jumped", lambda b: b.pit(4), True, 1),
            ("a two-tile step is climbed", lambda b: b.ground(6, 2), True, 1),
            ("eight spikes in a row are too long", self.spikes(8), False, None),
            ("a nine-tile pit is too wide", lambda b: b.pit(9), False, None),
        ]
        for label, middle, clearable, taps in cases:
            with self.subTest(label):
                world, (sched, trace, err) = self.solve(middle)
                self.assertEqual(err is None, clearable, err)
                if taps is not None:
                    self.assertEqual(len(sched), taps)

    def test_a_wall_too_high_holds_the_runners_up(self):
        # Five tiles are more than a full jump climbs: no schedule waits at a wall.
        world, (sched, _, err) = self.solve(lambda b: b.ground(6, 5))
        self.assertIsNotNone(err)
        self.assertIn("held up by a wall", err)

    def test_gusts_follow_the_seed_as_the_stage_draws_them(self):
        # std::mt19937 seeded 7 starts 327741615, 976413892, 3349725721: odd, even,
        # odd, so the first and third chances (frames 181 and 543) bring a gust that
        # slows the runners from the next frame for 121 frames.
        self.assertEqual(sim.mt19937_draws(7, 3), [327741615, 976413892, 3349725721])
        gusts = sim.gust_frames(7, 800)
        self.assertEqual(sorted(gusts), list(range(182, 303)) + list(range(544, 665)))

    def test_wind_slows_the_runners(self):
        # A gust from frame 60 on: 0.02 m/s slower every frame, and a runner that
        # falls behind; without it the runner keeps 7.5 m/s.
        world, _ = self.solve(lambda b: b.ground(40))
        calm = sim.start_state(world, 70.0)
        windy_world = sim.World(world_grid(world), maps.WATER_ROW, None, gusts=set(range(60, 181)))
        windy = sim.start_state(windy_world, 70.0)
        for _ in range(180):
            sim.step(world, calm)
            sim.step(windy_world, windy)
        self.assertAlmostEqual(calm.up.vx, 7.5)
        self.assertAlmostEqual(windy.up.vx, 7.5 - 0.02 * 120, delta=0.03)
        self.assertLess(windy.up.x, calm.up.x - 1.0)

    def test_found_taps_have_room(self):
        world, (sched, _, err) = self.solve(self.spikes(2))
        self.assertIsNone(err)
        self.assertGreaterEqual(min(sim.tap_windows(world, 70.0, sched)), 3)

    def test_full_jump_matches_the_physics(self):
        # 15 m/s against 30 m/s^2: about 3.75 m high and 1 s (7.5 m) long
        world, _ = self.solve(lambda b: b.ground(20))
        s = sim.start_state(world, 70.0)
        for _ in range(60):             # both runners settle on their ground
            sim.step(world, s)
        y0, x0 = s.up.y, s.up.x
        sim.press(world, s)
        top, left = y0, False
        for _ in range(120):
            sim.step(world, s)
            top = max(top, s.up.y)
            left = left or not sim.can_jump(s)
            if left and sim.can_jump(s):
                break
        self.assertAlmostEqual(top - y0, 3.75, delta=0.25)
        self.assertAlmostEqual(s.up.x - x0, 7.5, delta=0.6)
        self.assertAlmostEqual(s.low.y, 15 - s.up.y, delta=0.1)   # the lower runner mirrors it


if __name__ == "__main__":
    unittest.main()
