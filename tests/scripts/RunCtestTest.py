#!/usr/bin/env python3
"""Runs scripts/run-ctest against a stand-in ctest that leaves what each case says in its temporary folder.

The run must give ctest a temporary folder of its own inside the TMPDIR in force, fail when a test folder
(corvid_test_*) is left there, keep ctest's own failure, count nothing of the folders that other runs keep in the
same TMPDIR, and remove its folder afterwards."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN_CTEST = os.path.join(ROOT, "scripts", "run-ctest")

CTEST = textwrap.dedent("""\
    #!/bin/sh
    # Leaves the folders named in LEAVE in its TMPDIR (each holding Quince_Settings), then exits with CTEST_RC.
    echo "$TMPDIR" >"$STUB_FOLDER/tmpdir"
    echo "$@" >"$STUB_FOLDER/arguments"
    for name in $LEAVE; do mkdir -p "$TMPDIR/$name/Quince_Settings"; done
    exit "${CTEST_RC:-0}"
    """)


class RunCtestTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="run_ctest_test_")
        self.stubs = os.path.join(self.folder.name, "bin")
        self.tmp = os.path.join(self.folder.name, "tmp")
        os.makedirs(self.stubs)
        os.makedirs(self.tmp)
        ctest = os.path.join(self.stubs, "ctest")
        with open(ctest, "w") as f:
            f.write(CTEST)
        os.chmod(ctest, 0o755)
        # Another run's test folder in the same TMPDIR, made before and kept after: never this run's.
        os.makedirs(os.path.join(self.tmp, "corvid_test_other_run"))

    def tearDown(self):
        self.folder.cleanup()

    def run_ctest(self, leave, ctest_rc):
        env = dict(os.environ, PATH=self.stubs + os.pathsep + os.environ["PATH"], TMPDIR=self.tmp,
                   STUB_FOLDER=self.folder.name, LEAVE=" ".join(leave), CTEST_RC=str(ctest_rc))
        return subprocess.run([RUN_CTEST, "--preset", "test", "-j", "2"], env=env, capture_output=True, text=True,
                              timeout=60)

    def test_cases(self):
        cases = [
            # (what ctest leaves, ctest's exit code, run-ctest's exit code)
            ([], 0, 0),
            (["tesserix_plugin_test_x", "somefile_dir"], 0, 0),  # only test folders count
            (["corvid_test_abc123"], 0, 1),
            (["corvid_test_abc123", "corvid_test_def456"], 8, 8),  # ctest's failure is kept
            ([], 8, 8),
        ]
        for leave, ctest_rc, expected in cases:
            with self.subTest(leave=leave, ctest_rc=ctest_rc):
                result = self.run_ctest(leave, ctest_rc)
                self.assertEqual(result.returncode, expected, result.stderr)
                with open(os.path.join(self.folder.name, "tmpdir")) as f:
                    run_tmp = f.read().strip()
                with open(os.path.join(self.folder.name, "arguments")) as f:
                    self.assertEqual(f.read().strip(), "--preset test -j 2")
                self.assertEqual(os.path.dirname(run_tmp), self.tmp, "a folder of its own inside TMPDIR")
                self.assertFalse(os.path.exists(run_tmp), "the run's folder is removed")
                left = [name for name in leave if name.startswith("corvid_test_")]
                for name in left:
                    self.assertIn(name, result.stderr)
                if left:
                    self.assertIn("%d Quince_Settings" % len(left), result.stderr)
                    self.assertIn("left %d test folder" % len(left), result.stderr)
                else:
                    self.assertNotIn("left", result.stderr)
                self.assertNotIn("other_run", result.stderr)
                self.assertTrue(os.path.isdir(os.path.join(self.tmp, "corvid_test_other_run")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
