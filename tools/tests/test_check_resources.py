"""The resource check finds broken, missing and unknown entries and passes good ones."""
import base64
import contextlib
import io
import os
import plistlib
import shutil
import sys
import tempfile
import unittest
import zlib

from PIL import Image

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import check_resources  # noqa: E402


def png(w, h):
    buf = io.BytesIO()
    Image.new("RGBA", (w, h), (255, 0, 0, 255)).save(buf, "PNG")
    return buf.getvalue()


class CheckResourcesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check_resources_")
        os.makedirs(os.path.join(self.root, "Resources", "HD"))
        os.makedirs(os.path.join(self.root, "tools", "manifest"))
        self.put("HD/sheet_tex.png", png(64, 32))
        self.put("HD/sheet.plist", plistlib.dumps({
            "frames": {"a.png": {"frame": "{{0,0},{32,32}}", "offset": "{0,0}", "rotated": False,
                                 "sourceSize": "{32,32}"},
                       "b.png": {"frame": "{{32,0},{32,32}}", "offset": "{0,0}", "rotated": False,
                                 "sourceSize": "{32,32}"}},
            "metadata": {"format": 2, "textureFileName": "sheet_tex.png"}}))
        self.put("HD/fx.plist", plistlib.dumps({
            "maxParticles": 10, "emitterType": 0, "particleLifespan": 1.0, "textureFileName": "nowhere.png",
            "textureImageData": base64.b64encode(zlib.compress(png(8, 8))).decode()}))
        self.put("HD/pic.png", png(4, 4))

    def tearDown(self):
        shutil.rmtree(self.root)

    def put(self, rel, data):
        with open(os.path.join(self.root, "Resources", rel), "wb") as f:
            f.write(data)

    def run_check(self, *lines):
        with open(os.path.join(self.root, "tools", "manifest", "test.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = check_resources.main(["--root", self.root])
        return rc, out.getvalue()

    def test_good_entries_pass(self):
        rc, out = self.run_check("plist HD/sheet.plist", "frame a.png", "frame b.png", "particle HD/fx.plist",
                                 "image HD/pic.png")
        self.assertEqual(rc, 0, out)

    def test_problems_fail_with_their_entry(self):
        self.put("HD/bad.png", b"\x89PNG not really")
        self.put("HD/outside.plist", plistlib.dumps({
            "frames": {"c.png": {"frame": "{{48,0},{32,32}}", "offset": "{0,0}", "sourceSize": "{32,32}"}},
            "metadata": {"format": 2, "textureFileName": "sheet_tex.png"}}))
        self.put("HD/notex.plist", plistlib.dumps({"maxParticles": 5, "particleLifespan": 1.0}))
        cases = [
            ("image HD/missing.png", "is missing"),
            ("image HD/bad.png", "does not decode"),
            ("plist HD/outside.plist", "lies outside"),
            ("frame nowhere.png", "in no sprite sheet"),
            ("particle HD/notex.plist", "neither a texture file nor an embedded texture"),
            ("font HD/pic.png", "not a TrueType"),
            ("colour HD/pic.png", "unknown kind"),
            ("justone", "expected"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                rc, out = self.run_check("plist HD/sheet.plist", line)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_stage_kinds_are_reported_unchecked_without_their_checker(self):
        saved = check_resources.Checker.__dict__["_load_stage_checks"]
        self.addCleanup(setattr, check_resources.Checker, "_load_stage_checks", saved)
        check_resources.Checker._load_stage_checks = staticmethod(lambda: None)
        self.put("data.db", b"x")
        rc, out = self.run_check("db data.db")
        self.assertEqual(rc, 0, out)
        self.assertIn("present but unchecked", out)
        rc, out = self.run_check("sound missing.wav")
        self.assertEqual(rc, 1, out)


if __name__ == "__main__":
    unittest.main()
