#!/usr/bin/env python3
"""Runs scripts/check-layering on small made-up libraries and on the real one."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layering")
ORDER = "# lowest first\nbase\nmiddle\ntop\n"


def run_check(files, order=ORDER, lib="lib"):
    """Writes the files (path under the library folder -> text) and the order, runs the check on them and returns
    (exit status, output)."""
    with tempfile.TemporaryDirectory() as tmp:
        lib_dir = os.path.join(tmp, lib)
        os.makedirs(lib_dir)
        for path, text in files.items():
            full = os.path.join(lib_dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        order_path = os.path.join(tmp, "order")
        with open(order_path, "w", encoding="utf-8") as f:
            f.write(order)
        done = subprocess.run([sys.executable, CHECK, lib_dir, order_path], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


# A well-layered library: every include points down or stays in its area.
GOOD = {
    "base/A.h": "#include <cstdio>\n",
    "middle/B.h": '#include "lib/base/A.h"\n#include "lib/middle/C.h"\n',
    "middle/C.h": "",
    "top/D.cpp": '#include "lib/top/D.h"\n#include "lib/middle/B.h"\n#include "lib/base/A.h"\n',
    "top/D.h": "",
}


class CheckLayeringTest(unittest.TestCase):
    def test_well_layered_library_passes(self):
        status, output = run_check(GOOD)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, "")

    def test_includes_against_the_order_fail_with_file_and_line(self):
        cases = [
            # (what, extra files, the file:line that must be reported)
            ("lowest area includes the highest", {"base/E.cpp": '#include "lib/base/A.h"\n#include "lib/top/D.h"\n'},
             "base/E.cpp:2:"),
            ("one step up", {"middle/F.h": '\n\n#include "lib/top/D.h"\n'}, "middle/F.h:3:"),
            ("in a subfolder, spaced directive", {"base/sub/G.h": '#  include "lib/middle/C.h"\n'}, "base/sub/G.h:1:"),
            ("angle brackets", {"middle/H.h": "#include <lib/top/D.h>\n"}, "middle/H.h:1:"),
            ("an area the order does not know", {"top/I.h": '#include "lib/nowhere/X.h"\n'}, "top/I.h:1:"),
        ]
        for what, extra, where in cases:
            with self.subTest(what):
                status, output = run_check({**GOOD, **extra})
                self.assertEqual(status, 1, output)
                self.assertIn(where, output)
                self.assertEqual(output.count(": includes the unknown area") + output.count("includes the higher area"),
                                 1, output)

    def test_other_libraries_and_comments_are_not_areas(self):
        files = {**GOOD, "base/J.h": '#include "other/top/X.h"\n// #include "lib/top/D.h"\n'}
        status, output = run_check(files)
        self.assertEqual(status, 0, output)

    def test_an_unusable_order_is_refused(self):
        cases = [
            ("an area missing from the order", "base\nmiddle\n"),
            ("an area listed twice", "base\nmiddle\ntop\nbase\n"),
            ("no areas at all", "# nothing\n"),
        ]
        for what, order in cases:
            with self.subTest(what):
                status, output = run_check(GOOD, order=order)
                self.assertEqual(status, 2, output)

    def test_the_library_keeps_its_order(self):
        lib_dir = os.path.join(ROOT, "libs", "corvid")
        done = subprocess.run([sys.executable, CHECK, lib_dir], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
