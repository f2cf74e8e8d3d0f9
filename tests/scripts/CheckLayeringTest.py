#!/usr/bin/env python3
"""Runs scripts/check-layering on small made-up libraries and on the real ones."""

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

    def test_qorvcommon_order_catches_an_upward_include(self):
        # A made-up tree under the real order: only some areas exist, a value includes a set kind.
        with open(os.path.join(ROOT, "libs", "qorvcommon", "LAYERS"), encoding="utf-8") as f:
            order = f.read()
        files = {
            "controlpoints/Value.h": '#include "qorvcommon/settings/S.h"\n#include "qorvcommon/util/U.h"\n',
            "sets/Set.h": '#include "qorvcommon/controlpoints/Value.h"\n',
            "glue/Link.cpp": '#include "qorvcommon/gateways/Hub.h"\n#include "qorvcommon/sets/Set.h"\n',
            "gateways/Hub.h": '#include "qorvcommon/controlpoints/Value.h"\n',
            "settings/S.h": "",
            "util/U.h": "",
        }
        status, output = run_check(files, order=order, lib="qorvcommon")
        self.assertEqual(status, 0, output)  # areas listed but absent are fine

        cases = [
            ("values include a set kind", {"controlpoints/Value.cpp": '#include "qorvcommon/sets/Set.h"\n'},
             "controlpoints/Value.cpp:1: controlpoints includes the higher area sets"),
            ("the hub includes the multicast registry", {"gateways/Hub.cpp": '\n#include "qorvcommon/mcast/R.h"\n'},
             "gateways/Hub.cpp:2: gateways includes the higher area mcast"),
            ("util includes an area that is only listed", {"util/V.cpp": '#include "qorvcommon/norm/N.h"\n'},
             "util/V.cpp:1: util includes the higher area norm"),
        ]
        for what, extra, where in cases:
            with self.subTest(what):
                status, output = run_check({**files, **extra}, order=order, lib="qorvcommon")
                self.assertEqual(status, 1, output)
                self.assertIn(where, output)

    def test_the_library_keeps_its_order(self):
        lib_dir = os.path.join(ROOT, "libs", "corvid")
        done = subprocess.run([sys.executable, CHECK, lib_dir], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_qorvcommon_keeps_its_order(self):
        lib_dir = os.path.join(ROOT, "libs", "qorvcommon")
        done = subprocess.run([sys.executable, CHECK, lib_dir], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
