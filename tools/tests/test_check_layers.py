"""The layering check finds includes that reach up and a CMake order that differs."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import check_layers  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix='check_layers_'))
        self.engine = self.root / 'engine'
        self.engine.mkdir()
        calls = ''.join(f'ge_add_module(m{i} DIRS {name})\n' for i, name in enumerate(check_layers.LAYERS))
        (self.engine / 'CMakeLists.txt').write_text(calls)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, relative, text):
        path = self.engine / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def run_check(self):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            status = check_layers.main(['--root', str(self.root)])
        return status, out.getvalue()

    def test_includes_of_own_and_lower_modules_pass(self):
        self.write('foundation/Ref.h', '#include <atomic>\n')
        self.write('renderer/Texture2D.cpp', '#include "renderer/Texture2D.h"\n#include "foundation/Ref.h"\n'
                   '#include "platform/host/GLContext.h"\n#include "events/Touch.h"\n')
        self.write('app/Director.cpp', '#include "ui/Widget.h"\n#include "scenegraph/Node.h"\n')
        self.assertEqual(self.run_check()[0], 0)

    def test_an_include_of_a_higher_module_fails_and_is_named(self):
        cases = [
            ('foundation/Log.cpp', 'app/Console.h', 'foundation includes app'),
            ('renderer/Renderer.cpp', 'scenegraph/Scene.h', 'renderer includes scenegraph'),
            # The host is below the rest of platform, though its folder is inside it.
            ('platform/host/Window.cpp', 'platform/GLView.h', 'platform/host includes platform'),
            ('events/Touch.cpp', '  #  include "app/Director.h"', 'events includes app'),
        ]
        for source, include, reason in cases:
            with self.subTest(source=source):
                line = include if include.lstrip().startswith('#') else f'#include "{include}"'
                self.write(source, f'// first line\n{line}\n')
                status, out = self.run_check()
                self.assertEqual(status, 1)
                self.assertIn(f'engine/{source}:2', out)
                self.assertIn(reason, out)
                (self.engine / source).unlink()

    def test_a_file_outside_every_module_fails(self):
        self.write('misc/Thing.cpp', '\n')
        status, out = self.run_check()
        self.assertEqual(status, 1)
        self.assertIn('misc/Thing.cpp is in no module', out)

    def test_a_cmake_order_that_differs_fails(self):
        swapped = list(check_layers.LAYERS)
        swapped[2], swapped[3] = swapped[3], swapped[2]
        calls = ''.join(f'ge_add_module(m{i} DIRS {name})\n' for i, name in enumerate(swapped))
        (self.engine / 'CMakeLists.txt').write_text(calls)
        status, out = self.run_check()
        self.assertEqual(status, 1)
        self.assertIn('engine/CMakeLists.txt adds modules', out)


if __name__ == '__main__':
    unittest.main()
