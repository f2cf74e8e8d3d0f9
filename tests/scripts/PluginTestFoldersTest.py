#!/usr/bin/env python3
"""The plug-in's test programs that make isolation folders (tests/source/support/PluginTestEnvironment.h) leave none
in the temporary folder they are given, however their processes end: each runs, with TMPDIR a fresh folder of this
test's, the tests that start fresh copies of it (those of every suite that holds a DISABLED_ test, which the copy
runs; a copy may end with _Exit or be killed), and the folder must be empty afterwards.
    PluginTestFoldersTest.py PROGRAM..."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAMS = sys.argv[1:]
DEADLINE_SECONDS = 600


def listed_tests(program, env):
    """The program's tests as (suite, name), disabled ones included."""
    result = subprocess.run([program, "--gtest_list_tests", "--gtest_also_run_disabled_tests"], env=env,
                            capture_output=True, text=True, timeout=DEADLINE_SECONDS)
    if result.returncode != 0:
        raise AssertionError("%s could not list its tests:\n%s" % (program, result.stderr))
    tests, suite = [], None
    for line in result.stdout.splitlines():
        if not line.strip() or line.startswith(" ") and suite is None:
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip().rstrip(".")
        else:
            tests.append((suite, line.split("#")[0].strip()))
    return tests


class PluginTestFoldersTest(unittest.TestCase):
    def test_every_program_leaves_nothing_in_its_temporary_folder(self):
        if not PROGRAMS:
            self.skipTest("no program given")
        ran = 0
        for program in PROGRAMS:
            with self.subTest(os.path.basename(program)), \
                    tempfile.TemporaryDirectory(prefix="plugin_test_folders_") as temporary:
                env = dict(os.environ, TMPDIR=temporary, TZ="UTC")
                env.pop("GTEST_TOTAL_SHARDS", None)
                env.pop("GTEST_SHARD_INDEX", None)
                tests = listed_tests(program, env)
                self.assertEqual(os.listdir(temporary), [], "listing its tests left a folder")
                starting = sorted({suite for suite, name in tests if name.startswith("DISABLED_")})
                self.assertTrue(starting, "%s starts no fresh copy of itself" % program)
                result = subprocess.run([program, "--gtest_filter=" + ":".join(s + ".*" for s in starting)], env=env,
                                        capture_output=True, text=True, timeout=DEADLINE_SECONDS)
                self.assertEqual(result.returncode, 0, result.stdout[-4000:] + result.stderr[-4000:])
                left = {name: sorted(os.listdir(os.path.join(temporary, name)))
                        if os.path.isdir(os.path.join(temporary, name)) else None
                        for name in os.listdir(temporary)}
                self.assertEqual(left, {}, "left in TMPDIR (name: what it holds)")
                # The program's own summary is the last (a copy that ends normally writes one too); skipped tests
                # are not counted as passed there.
                passed = re.findall(r"^\[  PASSED  \] (\d+) test", result.stdout, re.MULTILINE)
                ran += int(passed[-1]) if passed else 0
        if ran == 0:
            self.skipTest("every test that starts a fresh copy skipped (no private network here?)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
