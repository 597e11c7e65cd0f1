"""The layout check passes the committed art and finds art that does not fit its screen."""
import os
import shutil
import sqlite3
import sys
import tempfile
import unittest

from PIL import Image

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
import layout_checks as L  # noqa: E402


class JudgeTest(unittest.TestCase):
    """The contrast rule itself, on plain screens."""

    def screen(self, colour, stripes=None):
        s = L.Screen(colour)
        if stripes:
            colour_of_stripes, every = stripes
            for x in range(0, L.W * L.PX, every):
                for y in range(s.image.height):
                    s.image.putpixel((x, y), colour_of_stripes + (255,))
        return s

    def test_cases(self):
        box = (100, 200, 220, 240)
        cases = [
            ("white on the pale sky", L.SCREEN_COLOUR, None, L.WHITE, False),
            ("black on the pale sky", L.SCREEN_COLOUR, None, L.BLACK, True),
            ("black on the night sky", (20, 33, 69), None, L.BLACK, False),
            ("white on the night sky", (20, 33, 69), None, L.WHITE, True),
            ("black over thin dark lines on white", (255, 255, 255), ((38, 30, 52), 16), L.BLACK, True),
            ("black over dense dark lines on white", (255, 255, 255), ((38, 30, 52), 3), L.BLACK, False),
        ]
        for name, colour, stripes, text, readable in cases:
            with self.subTest(name):
                problem = L.judge(self.screen(colour, stripes), name, "TEXT", text, box)
                self.assertEqual(problem is None, readable, problem)

    def test_a_box_off_the_screen_is_a_problem(self):
        self.assertIn("outside", L.judge(L.Screen(L.SCREEN_COLOUR), "here", "T", L.BLACK, (400, 10, 500, 20)))


class ShapesTest(unittest.TestCase):
    def test_overlap_counts_opaque_pixels_only(self):
        solid = Image.new("RGBA", (40, 40), (0, 0, 0, 255))
        ring = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
        ring.paste((0, 0, 0, 255), (0, 0, 40, 4))           # only a top edge
        self.assertTrue(L.overlap(100, solid, (0, 0, 20, 20), solid, (10, 10, 30, 30)))
        self.assertFalse(L.overlap(100, solid, (0, 0, 20, 20), solid, (20, 0, 40, 20)))
        # the ring's top edge lies above the solid square that meets its transparent part
        self.assertFalse(L.overlap(100, ring, (0, 0, 20, 20), solid, (0, 0, 20, 15)))
        self.assertTrue(L.overlap(100, ring, (0, 0, 20, 20), solid, (0, 0, 20, 19)))

    def test_popup_margin(self):
        def popup(border_pt):
            im = Image.new("RGBA", (600, 540), (60, 70, 120, 255))
            im.paste((20, 20, 40, 255), (0, 0, int(border_pt * 2), 540))
            im.paste((20, 20, 40, 255), (600 - int(border_pt * 2), 0, 600, 540))
            return im
        self.assertEqual(L.popup_margin(None, popup(2), 300, 270, 5), [])
        self.assertEqual(len(L.popup_margin(None, popup(9), 300, 270, 5)), 1)


class CommittedArtTest(unittest.TestCase):
    """The whole check over the committed resources, and over copies with one picture changed."""

    def setUp(self):
        self.roots = []

    def tearDown(self):
        for root in self.roots:
            shutil.rmtree(root)

    def copy_with(self, name=None, image=None, texts=()):
        """A resource folder of links to the committed files, with one picture replaced, or a copy of the master
        database whose texts (table, number, text) are replaced."""
        root = tempfile.mkdtemp(prefix="layout_checks_")
        self.roots.append(root)
        os.makedirs(os.path.join(root, "Resources", "HD"))
        os.symlink(os.path.join(ROOT, "Resources", "fonts"), os.path.join(root, "Resources", "fonts"))
        db = os.path.join(root, "Resources", "data.db")
        shutil.copyfile(os.path.join(ROOT, "Resources", "data.db"), db)
        with sqlite3.connect(db) as connection:
            for table, no, text in texts:
                connection.execute("UPDATE %s SET text=? WHERE no=?" % table, (text, no))
        hd = os.path.join(ROOT, "Resources", "HD")
        for entry in os.listdir(hd):
            if entry != name:
                os.symlink(os.path.join(hd, entry), os.path.join(root, "Resources", "HD", entry))
        if image is not None:
            image.save(os.path.join(root, "Resources", "HD", name))
        return root

    def test_the_committed_art_fits(self):
        self.assertEqual(L.run(ROOT), [])

    def test_art_that_does_not_fit_is_named(self):
        with Image.open(os.path.join(ROOT, "Resources", "HD", "title_bg.png")) as committed:
            pale = committed.convert("RGBA")
        pale.paste((176, 232, 255, 255), (0, 300, pale.width, 480))  # pale sky where the prompt blinks
        with Image.open(os.path.join(ROOT, "Resources", "HD", "bg07.png")) as near:
            dark_hills = Image.new("RGBA", near.size, (43, 63, 115, 255))
        cases = [
            ("title_bg.png", pale, "title prompt"),
            ("bg07.png", dark_hills, "stage file 7 countdown"),
            ("meter.png", Image.new("RGBA", (300, 44), (255, 255, 255, 255)), "meter.png"),
            ("howto1.png", Image.new("RGBA", (560, 720), (255, 255, 255, 255)), "howto1.png"),
        ]
        for name, image, expected in cases:
            with self.subTest(name):
                problems = L.run(self.copy_with(name, image))
                self.assertTrue(problems)
                self.assertTrue(all(expected in p for p in problems), problems)
                if name == "howto1.png":
                    self.assertTrue(any("corners" in p for p in problems), problems)
                    self.assertTrue(any("arrow" in p for p in problems), problems)

    def test_a_prompt_over_a_tree_crown_is_named(self):
        """Where the prompt sat before: its lowest 10 to 16 pixels over the middle tree's light crown. Few of
        its glyphs' pixels lie there, but at the faint moment of the blink those parts of the letters vanish."""
        kept = L.PROMPT_ABOVE_MIDDLE
        L.PROMPT_ABOVE_MIDDLE = 82
        try:
            problems = L.run(ROOT)
        finally:
            L.PROMPT_ABOVE_MIDDLE = kept
        self.assertTrue(all(p.startswith("title prompt") for p in problems), problems)
        for language in ("English", "Japanese", "Traditional Chinese", "Simplified Chinese", "Korean", "Thai"):
            self.assertIn("title prompt (text 1, %s)" % language, "\n".join(problems))
        self.assertTrue(any("'TAP TO START'" in p for p in problems), problems)

    def test_every_line_of_every_prompt_in_every_language_is_measured(self):
        """The dark band holds one line: of a prompt of two, the first lies above it, over the sky between the
        wood's crowns, and the second below it, over the tree crowns and the light hills. Each is named."""
        cases = [
            ("stringval_ja", 16, "セーブデータを/読み込めません", "text 16, Japanese", ["セーブデータを", "読み込めません"]),
            ("stringval_th", 16, "ไม่สามารถอ่าน/ข้อมูลเซฟได้", "text 16, Thai", ["ไม่สามารถอ่าน", "ข้อมูลเซฟได้"]),
            ("stringval", 10, "Connection/Please restart.", "text 10, English", ["Connection", "Please restart."]),
        ]
        for table, no, text, where, faint in cases:
            with self.subTest(where):
                problems = L.run(self.copy_with(texts=[(table, no, text)]))
                self.assertEqual(len(problems), len(faint), problems)
                for problem, line in zip(problems, faint):
                    self.assertIn(where, problem)
                    self.assertIn(repr(line), problem)


if __name__ == "__main__":
    unittest.main()
