#!/usr/bin/env python3
"""Runs scripts/run-ctest against a stand-in ctest that leaves what each case says in its temporary folder.

The run must give ctest a temporary folder of its own inside the TMPDIR in force, fail when a test folder
(corvid_test_*, tesserix_plugin_test_*) is left there or appeared in the system's temporary folder meanwhile (a
stand-in folder here), keep ctest's own failure, count nothing of the folders that other runs keep in the same
TMPDIR or that were in the system's folder before, and remove its folder afterwards, also when it is interrupted
(Ctrl-C, SIGTERM) while ctest runs or while the folder is being made."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN_CTEST = os.path.join(ROOT, "scripts", "run-ctest")

CTEST = textwrap.dedent("""\
    #!/bin/sh
    # Leaves the folders named in LEAVE in its TMPDIR (each holding Quince_Settings) and those in LEAVE_SYSTEM in the
    # system's temporary folder, then exits with CTEST_RC.
    echo "$TMPDIR" >"$STUB_FOLDER/tmpdir"
    echo "$@" >"$STUB_FOLDER/arguments"
    for name in $LEAVE; do mkdir -p "$TMPDIR/$name/Quince_Settings"; done
    for name in $LEAVE_SYSTEM; do mkdir -p "$RUN_CTEST_SYSTEM_TMP/$name/Tesserix Plugin.log"; done
    exit "${CTEST_RC:-0}"
    """)

# A ctest that is still running its tests when the run is interrupted: one test process, which writes its process id
# and then waits, and a mark once both are under way.
RUNNING_CTEST = textwrap.dedent("""\
    #!/bin/sh
    echo "$TMPDIR" >"$STUB_FOLDER/tmpdir"
    mkdir -p "$TMPDIR/corvid_test_running"
    sh -c 'echo $$ >"$STUB_FOLDER/test-pid"; exec sleep 300' </dev/null >/dev/null 2>&1 &
    while [ ! -s "$STUB_FOLDER/test-pid" ]; do sleep 0.05; done
    touch "$STUB_FOLDER/running"
    wait
    """)

# A mktemp that takes its time once it has made the folder (its path in a mark), so that a signal reaches the run
# before the folder's path is back and before ctest starts.
SLOW_MKTEMP = textwrap.dedent("""\
    #!/bin/sh
    made="$("$REAL_MKTEMP" "$@")" || exit 1
    echo "$made" >"$STUB_FOLDER/made"
    sleep 1
    echo "$made"
    """)


class RunCtestTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="run_ctest_test_")
        self.stubs = os.path.join(self.folder.name, "bin")
        self.tmp = os.path.join(self.folder.name, "tmp")
        self.system_tmp = os.path.join(self.folder.name, "system-tmp")
        os.makedirs(self.stubs)
        os.makedirs(self.tmp)
        self.write_ctest(CTEST)
        # Another run's test folders in the same TMPDIR and in the system's folder, made before and kept after: never
        # this run's.
        os.makedirs(os.path.join(self.tmp, "corvid_test_other_run"))
        os.makedirs(os.path.join(self.system_tmp, "tesserix_plugin_test_other_run"))

    def tearDown(self):
        self.folder.cleanup()

    def write_ctest(self, text):
        self.write_stub("ctest", text)

    def write_stub(self, name, text):
        stub = os.path.join(self.stubs, name)
        with open(stub, "w") as f:
            f.write(text)
        os.chmod(stub, 0o755)

    def environment(self, **more):
        return dict(os.environ, PATH=self.stubs + os.pathsep + os.environ["PATH"], TMPDIR=self.tmp,
                    RUN_CTEST_SYSTEM_TMP=self.system_tmp, STUB_FOLDER=self.folder.name, **more)

    def run_ctest(self, leave, ctest_rc, leave_system=()):
        env = self.environment(LEAVE=" ".join(leave), CTEST_RC=str(ctest_rc), LEAVE_SYSTEM=" ".join(leave_system))
        return subprocess.run([RUN_CTEST, "--preset", "test", "-j", "2"], env=env, capture_output=True, text=True,
                              timeout=60)

    def stub_file(self, name):
        with open(os.path.join(self.folder.name, name)) as f:
            return f.read().strip()

    def still_running_test(self):
        """The process id of the stand-in's test while it runs (a zombie does not count), else None."""
        try:
            pid = int(self.stub_file("test-pid"))
            with open("/proc/%d/stat" % pid) as f:
                return pid if f.read().rsplit(")", 1)[1].split()[0] != "Z" else None
        except (OSError, ValueError):
            return None

    def test_an_interrupted_run_stops_its_tests_and_removes_its_folder(self):
        self.write_ctest(RUNNING_CTEST)
        # Ctrl-C reaches the terminal's whole foreground process group (the run is the leader of its own here);
        # SIGTERM and SIGHUP reach the run alone.
        for name, send in [("Ctrl-C", lambda run: os.killpg(run.pid, signal.SIGINT)),
                           ("SIGTERM", lambda run: run.send_signal(signal.SIGTERM)),
                           ("SIGHUP", lambda run: run.send_signal(signal.SIGHUP))]:
            with self.subTest(name):
                for mark in ("running", "test-pid", "tmpdir"):
                    if os.path.exists(os.path.join(self.folder.name, mark)):
                        os.remove(os.path.join(self.folder.name, mark))
                run = subprocess.Popen([RUN_CTEST, "-j", "2"], env=self.environment(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       start_new_session=True)
                try:
                    deadline = time.monotonic() + 60
                    while not os.path.exists(os.path.join(self.folder.name, "running")):
                        self.assertIsNone(run.poll(), "the run ended before its tests ran")
                        self.assertLess(time.monotonic(), deadline, "the stand-in ctest never ran its test")
                        time.sleep(0.05)
                    send(run)
                    try:
                        _, err = run.communicate(timeout=30)
                    except subprocess.TimeoutExpired:
                        self.fail("the run did not end within 30 seconds of the signal")
                    test_left_running = self.still_running_test()
                finally:
                    if run.poll() is None:
                        os.killpg(run.pid, signal.SIGKILL)
                        run.wait()
                    alive = self.still_running_test()
                    if alive:
                        os.kill(alive, signal.SIGKILL)  # a failed run leaves nothing running either
                self.assertNotEqual(run.returncode, 0, err)
                run_tmp = self.stub_file("tmpdir")
                self.assertEqual(os.path.dirname(run_tmp), self.tmp)
                self.assertFalse(os.path.exists(run_tmp), "the interrupted run's folder is removed")
                self.assertIsNone(test_left_running, "the test that ctest was running still runs")
                self.assertIn("run-ctest: interrupted", err)

    def test_a_run_interrupted_while_it_makes_its_folder_removes_it_and_starts_no_ctest(self):
        self.write_stub("mktemp", SLOW_MKTEMP)
        run = subprocess.Popen([RUN_CTEST, "-j", "2"], env=self.environment(REAL_MKTEMP=shutil.which("mktemp")),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(os.path.join(self.folder.name, "made")):
                self.assertIsNone(run.poll(), "the run ended before it made its folder")
                self.assertLess(time.monotonic(), deadline, "the run never made its folder")
                time.sleep(0.02)
            run.send_signal(signal.SIGTERM)
            _, err = run.communicate(timeout=30)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        self.assertNotEqual(run.returncode, 0, err)
        self.assertFalse(os.path.exists(self.stub_file("made")), "the interrupted run's folder is removed")
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "tmpdir")), "ctest ran after the signal")
        self.assertIn("run-ctest: interrupted", err)

    def test_cases(self):
        cases = [
            # (what ctest leaves in its TMPDIR, in the system's temporary folder, ctest's and run-ctest's exit codes)
            ([], [], 0, 0),
            (["somefile_dir"], ["corvid-private-hosts-1"], 0, 0),  # only test folders count
            (["corvid_test_abc123"], [], 0, 1),
            (["tesserix_plugin_test_abc123"], [], 0, 1),  # a plug-in test's isolation folder
            (["corvid_test_abc123", "corvid_test_def456"], [], 8, 8),  # ctest's failure is kept
            ([], [], 8, 8),
            ([], ["tesserix_plugin_test_ghi789"], 0, 1),  # made where TMPDIR was not followed
            (["corvid_test_abc123"], ["corvid_test_jkl012"], 0, 1),
        ]
        for leave, leave_system, ctest_rc, expected in cases:
            with self.subTest(leave=leave, leave_system=leave_system, ctest_rc=ctest_rc):
                result = self.run_ctest(leave, ctest_rc, leave_system)
                self.assertEqual(result.returncode, expected, result.stderr)
                with open(os.path.join(self.folder.name, "tmpdir")) as f:
                    run_tmp = f.read().strip()
                with open(os.path.join(self.folder.name, "arguments")) as f:
                    self.assertEqual(f.read().strip(), "--preset test -j 2")
                self.assertEqual(os.path.dirname(run_tmp), self.tmp, "a folder of its own inside TMPDIR")
                self.assertFalse(os.path.exists(run_tmp), "the run's folder is removed")
                test_folder = ("corvid_test_", "tesserix_plugin_test_")
                left = [name for name in leave if name.startswith(test_folder)]
                left_system = [name for name in leave_system if name.startswith(test_folder)]
                for name in left + left_system:
                    self.assertIn(name, result.stderr)
                if left:
                    self.assertIn("left %d test folder" % len(left), result.stderr)
                    self.assertIn("%d Quince_Settings" % len(left), result.stderr)
                if left_system:
                    self.assertIn("%d test folder(s) appeared in %s" % (len(left_system), self.system_tmp),
                                  result.stderr)
                    self.assertIn("%d Tesserix Plugin.log" % len(left_system), result.stderr)
                if not left and not left_system:
                    self.assertEqual(result.stderr, "")
                self.assertNotIn("other_run", result.stderr)
                self.assertTrue(os.path.isdir(os.path.join(self.tmp, "corvid_test_other_run")))
                for name in leave_system:
                    shutil.rmtree(os.path.join(self.system_tmp, name))

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
