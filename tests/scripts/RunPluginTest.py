#!/usr/bin/env python3
"""Runs scripts/run-plugin (make run) against stand-ins: a cmake that prints its progress, and a build folder whose
simulated system and Standalone program only note what they were given and then wait.

Without a display the run says so on standard error and fails, building nothing. Building, it says first what it
builds and shows the configure and build output as it comes. Running, its folder is made in TMPDIR and removed
however the run ends (the window closed, Ctrl-C, SIGTERM), the programs it started ended with it; --keep-log keeps the
folder and says where the log is."""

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
RUN_PLUGIN = os.path.join(ROOT, "scripts", "run-plugin")

# A generous bound for anything the run waits on: a busy machine may be slow, but the run must end.
DEADLINE_SECONDS = 120

CMAKE = textwrap.dedent("""\
    #!/bin/sh
    # Notes its arguments; configures with a line of output, builds one step and fails.
    echo "$@" >>"$STUB_FOLDER/cmake-calls"
    case "$1" in
       --preset) echo "-- Configuring done (stand-in)"; exit 0 ;;
       --build) echo "[1/497] Building CXX object (stand-in)"; echo "build failed (stand-in)" >&2; exit 1 ;;
    esac
    exit 3
    """)

SIMSYSTEM = textwrap.dedent("""\
    #!/bin/sh
    # Says it is up, as the system does, and waits to be ended.
    echo $$ >"$STUB_FOLDER/sim.pid"
    echo "[I] SimSystem:  System [$2] up: discovery port 36000"
    exec sleep 1000
    """)

STANDALONE = textwrap.dedent("""\
    #!/bin/sh
    # Notes where it keeps its settings and writes a log there; then its window is closed at once (APP_MODE close)
    # or stays open until it is ended.
    echo "$XDG_CONFIG_HOME" >"$STUB_FOLDER/config"
    echo "$TESSERIX_CONNECT_TO" >"$STUB_FOLDER/connect"
    mkdir -p "$XDG_CONFIG_HOME/Tavenor/Tesserix Plugin"
    echo "Running as: Standalone" >"$XDG_CONFIG_HOME/Tavenor/Tesserix Plugin/Tesserix Plugin.log"
    echo $$ >"$STUB_FOLDER/app.pid.new"
    mv "$STUB_FOLDER/app.pid.new" "$STUB_FOLDER/app.pid"
    [ "$APP_MODE" = close ] && exit 0
    exec sleep 1000
    """)


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def private_network_reason():
    """Why the run's private network cannot be made here, or None."""
    if shutil.which("ip") is None or shutil.which("unshare") is None:
        return "the ip or unshare tool is missing"
    isolate = ["unshare", "--net"] if os.getuid() == 0 else ["unshare", "--user", "--map-root-user", "--net"]
    probe = subprocess.run(isolate + ["ip", "link", "add", "cv0", "type", "veth", "peer", "name", "cv1"],
                           capture_output=True, timeout=60)
    return None if probe.returncode == 0 else "no private network with a veth pair here"


def is_gone(pid):
    """True once the process has ended (a zombie counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


class RunPluginTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="run_plugin_test_")
        self.stubs = os.path.join(self.folder.name, "stubs")
        self.bin = os.path.join(self.folder.name, "bin")
        self.tmp = os.path.join(self.folder.name, "tmp")
        self.build = os.path.join(self.folder.name, "build")
        os.makedirs(self.stubs)
        os.makedirs(self.tmp)
        write_program(os.path.join(self.bin, "cmake"), CMAKE)
        write_program(os.path.join(self.build, "tools", "simsystem", "simsystem"), SIMSYSTEM)
        write_program(os.path.join(self.build, "source", "Tesserix_artefacts", "Release", "Standalone", "Tesserix"),
                      STANDALONE)
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            f.write("CMAKE_BUILD_TYPE:STRING=Release\n")

    def tearDown(self):
        self.end_leftovers()
        self.folder.cleanup()

    def end_leftovers(self):
        """A run that left its programs behind has failed already; they are not left running here too."""
        for name in ("sim.pid", "app.pid"):
            pid = self.read_pid(name)
            if pid and not is_gone(pid):
                os.kill(pid, signal.SIGKILL)

    def env(self, display=True, **extra):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], TMPDIR=self.tmp,
                   STUB_FOLDER=self.stubs, **extra)
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = ":99"  # never opened: the stand-in programs draw nothing
        else:
            env.pop("DISPLAY", None)
        return env

    def read_pid(self, name):
        try:
            with open(os.path.join(self.stubs, name)) as f:
                return int(f.read())
        except (FileNotFoundError, ValueError):
            return None

    def read_stub(self, name):
        with open(os.path.join(self.stubs, name)) as f:
            return f.read().strip()

    def assert_nothing_left(self):
        self.assertEqual(os.listdir(self.tmp), [], "the run left its folder in TMPDIR")
        for name in ("sim.pid", "app.pid"):
            pid = self.read_pid(name)
            self.assertIsNotNone(pid, name)
            deadline = time.monotonic() + DEADLINE_SECONDS
            while not is_gone(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(is_gone(pid), "the run left %s running" % name)

    def test_without_a_display_it_fails_on_standard_error_and_builds_nothing(self):
        result = subprocess.run([RUN_PLUGIN], env=self.env(display=False), capture_output=True, text=True,
                                timeout=DEADLINE_SECONDS)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no display", result.stderr)
        self.assertIn("xvfb-run", result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(os.path.join(self.stubs, "cmake-calls")), "nothing is configured")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_the_build_says_what_it_builds_and_shows_its_progress(self):
        result = subprocess.run([RUN_PLUGIN], env=self.env(), capture_output=True, text=True,
                                timeout=DEADLINE_SECONDS)
        self.assertEqual(result.returncode, 1, result.stderr)
        out = result.stdout
        for said in ("build/plugin", "build of its own", "build/test", "520 steps", "8-core"):
            self.assertIn(said, out.split("-- Configuring done")[0], "said before the configure starts")
        self.assertIn("-- Configuring done (stand-in)", out, "the configure output is shown")
        self.assertIn("[1/497] Building CXX object (stand-in)", out, "the build progress is shown")
        self.assertIn("build failed (stand-in)", result.stderr)
        calls = self.read_stub("cmake-calls").splitlines()
        self.assertEqual(calls[0], "--preset plugin")
        self.assertIn("simsystem_program", calls[1])
        self.assertEqual(os.listdir(self.tmp), [])

    def run_plugin(self, args, mode, end, relative=False):
        """Runs the plug-in against the stand-in build; end(process) ends it once the window is open. relative: the
        script is started by a path relative to another folder than the project's."""
        cwd = self.folder.name if relative else None
        program = os.path.relpath(RUN_PLUGIN, cwd) if relative else RUN_PLUGIN
        process = subprocess.Popen([program] + args + [self.build], env=self.env(APP_MODE=mode), cwd=cwd,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            if end:
                deadline = time.monotonic() + DEADLINE_SECONDS
                while self.read_pid("app.pid") is None and process.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIsNotNone(self.read_pid("app.pid"), "the plug-in was started")
                end(process)
            out, err = process.communicate(timeout=DEADLINE_SECONDS)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.assertEqual(self.read_stub("connect"), "Alpha")
        self.assertEqual(os.path.dirname(os.path.dirname(self.read_stub("config"))), self.tmp,
                         "the run's folder is in TMPDIR")
        return process.returncode, out, err

    def test_the_run_leaves_nothing_however_it_ends(self):
        cases = [
            # (how the run ends, what ends it, exit status, started by a relative path from another folder)
            ("window closed", "close", None, 0, False),
            ("SIGTERM", "stay", lambda p: p.send_signal(signal.SIGTERM), 143, False),
            ("Ctrl-C", "stay", lambda p: os.killpg(p.pid, signal.SIGINT), 130, False),
            ("window closed, started from another folder", "close", None, 0, True),
        ]
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        for name, mode, end, expected, relative in cases:
            with self.subTest(name):
                self.end_leftovers()
                for f in os.listdir(self.stubs):
                    os.remove(os.path.join(self.stubs, f))
                rc, out, err = self.run_plugin([], mode, end, relative)
                self.assertEqual(rc, expected, err)
                self.assertIn("removed at the end", out)
                self.assert_nothing_left()

    def test_keep_log_keeps_the_folder_and_says_where_the_log_is(self):
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        rc, out, err = self.run_plugin(["--keep-log"], "close", None)
        self.assertEqual(rc, 0, err)
        log = os.path.join(self.read_stub("config"), "Tavenor", "Tesserix Plugin", "Tesserix Plugin.log")
        self.assertIn("the plug-in's log is " + log, out)
        self.assertTrue(os.path.isfile(log))
        self.assertIn(os.path.join(os.path.dirname(self.read_stub("config")), "simsystem.log"), out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
