#!/usr/bin/env python3
"""Runs scripts/run-plugin (make run) against stand-ins: a cmake that prints its progress, and a build folder whose
simulated system and Standalone program only note what they were given and then wait. make run says only what the
run says (make echoes no recipe line).

Without a display the run says so on standard error and fails, building nothing. Building, it says first what it
builds and shows the configure and build output as it comes. Running, its folder is made in TMPDIR and removed
however the run ends (the window closed, Ctrl-C, SIGTERM), the programs it started ended with it; a signal during the
build ends it, printing nothing of processes that ended meanwhile; --keep-log keeps the folder and says where the log
is.

With the real cmake and ninja on a small project of stand-in build steps laid out as the plug-in's tree is (globbed
source folders included): a run says how many steps are left, or that the tree is up to date, and two runs at once
build the tree one after the other, the second saying that it waits."""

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
    # Notes its arguments and acts as cmake does on the project's plug-in tree, build/plugin of the folder it runs in:
    # configuring writes the cache and the manifest; ninja's check of the manifest (--target build.ninja) finds it up
    # to date; ninja's dry run (-- -n -f ...) lists three steps until the tree is built; building (STUB_BUILD) fails
    # after one step, runs a "ninja" that builds until it is ended (cmake itself ends on a signal and leaves its ninja
    # running), or puts the stand-in programs in place. The endless "ninja" runs "compilers" that come and go, which
    # outlast it until STUB_FOLDER/churn.stop exists: processes that end while the run looks for the build's.
    echo "$@" >>"$STUB_FOLDER/cmake-calls"
    case "$1 $*" in
       --preset*)
          mkdir -p build/plugin
          echo "CMAKE_BUILD_TYPE:STRING=Release" >build/plugin/CMakeCache.txt
          touch build/plugin/build.ninja
          echo "-- Configuring done (stand-in)"
          exit 0
          ;;
       *" --target build.ninja")
          echo "[0/2] Re-checking globbed directories..."
          exit 0
          ;;
       *" -n -f "*)
          if [ -f build/plugin/built ]; then echo "ninja: no work to do."; exit 0; fi
          for n in 1 2 3; do echo "[$n/3] Building CXX object $n.o"; done
          exit 0
          ;;
       --build*)
          case "$STUB_BUILD" in
             fail) echo "[1/497] Building CXX object (stand-in)"; echo "build failed (stand-in)" >&2; exit 1 ;;
             endless)
                sh -c 'trap "" INT TERM HUP; echo $$ >"$STUB_FOLDER/churn.pid"
                       while [ -d "$STUB_FOLDER" ] && [ ! -e "$STUB_FOLDER/churn.stop" ]; do /bin/true; done' >/dev/null 2>&1 &
                sh -c 'echo $$ >"$STUB_FOLDER/ninja.pid"; exec sleep 1000' &
                wait $!
                exit 0
                ;;
          esac
          echo "[1/3] Building CXX object (stand-in)"
          cp -R "$STUB_FOLDER/built/." build/plugin/
          touch build/plugin/built
          exit 0
          ;;
    esac
    exit 3
    """)

# The programs note their pid, and, ended by a signal, take a moment before they note that they ended: a run that
# does not wait for them ends before the note.
SIMSYSTEM = textwrap.dedent("""\
    #!/bin/sh
    # Says it is up, as the system does, and waits to be ended; SIGHUP cuts its links only, as the system's does.
    trap 'kill $! 2>/dev/null; sleep 0.3; touch "$STUB_FOLDER/sim.ended"; exit 0' TERM INT
    trap '' HUP
    echo $$ >"$STUB_FOLDER/sim.pid"
    echo "[I] SimSystem:  System [$2] up: discovery port 36000"
    while :; do sleep 1000 & wait $!; done
    """)

STANDALONE = textwrap.dedent("""\
    #!/bin/sh
    # Notes where it keeps its settings and writes a log there; then its window is closed at once (APP_MODE close)
    # or stays open until it is ended by a signal, which it takes as a quit request, as the Standalone does.
    trap 'kill $! 2>/dev/null; sleep 0.3; touch "$STUB_FOLDER/app.ended"; exit 0' TERM INT HUP
    echo "$XDG_CONFIG_HOME" >"$STUB_FOLDER/config"
    echo "$TESSERIX_CONNECT_TO" >"$STUB_FOLDER/connect"
    mkdir -p "$XDG_CONFIG_HOME/Tavenor/Tesserix Plugin"
    echo "Running as: Standalone" >"$XDG_CONFIG_HOME/Tavenor/Tesserix Plugin/Tesserix Plugin.log"
    echo $$ >"$STUB_FOLDER/app.pid.new"
    mv "$STUB_FOLDER/app.pid.new" "$STUB_FOLDER/app.pid"
    [ "$APP_MODE" = close ] && exit 0
    while :; do sleep 1000 & wait $!; done
    """)


def write_stand_in_build(folder):
    """The programs of a configured build folder, as the stand-ins."""
    write_program(os.path.join(folder, "tools", "simsystem", "simsystem"), SIMSYSTEM)
    write_program(os.path.join(folder, "source", "Tesserix_artefacts", "Release", "Standalone", "Tesserix"),
                  STANDALONE)
    with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
        f.write("CMAKE_BUILD_TYPE:STRING=Release\n")
    with open(os.path.join(folder, "build.ninja"), "w"):
        pass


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


def children_of(pid):
    """The processes whose parent is pid."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    children.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            pass
    return children


class RunFixture(unittest.TestCase):
    """Each test works in a copy of the project's Makefile and scripts (with a stand-in dependency installer), so that
    what it builds and finds under build/ is its own."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="run_plugin_test_")
        self.stubs = os.path.join(self.folder.name, "stubs")
        self.bin = os.path.join(self.folder.name, "bin")
        self.tmp = os.path.join(self.folder.name, "tmp")
        self.build = os.path.join(self.folder.name, "build")
        self.project = os.path.join(self.folder.name, "project")
        os.makedirs(self.stubs)
        os.makedirs(self.tmp)
        write_program(os.path.join(self.bin, "cmake"), CMAKE)
        write_stand_in_build(self.build)
        write_stand_in_build(os.path.join(self.stubs, "built"))
        os.makedirs(os.path.join(self.project, "scripts"))
        shutil.copy(os.path.join(ROOT, "Makefile"), self.project)
        for script in ("run-plugin", "plugin-tree"):
            shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(self.project, "scripts"))
        write_program(os.path.join(self.project, "scripts", "install-deps"), "#!/bin/sh\nexit 0\n")
        self.script = os.path.join(self.project, "scripts", "run-plugin")

    def tearDown(self):
        self.end_leftovers()
        self.folder.cleanup()

    def end_leftovers(self):
        """A run that left its programs behind has failed already; they are not left running here too."""
        for name in ("sim.pid", "app.pid", "ninja.pid", "churn.pid"):
            pid = self.read_pid(name)
            if pid and not is_gone(pid):
                os.kill(pid, signal.SIGKILL)

    def clear_stubs(self):
        self.end_leftovers()
        for f in os.listdir(self.stubs):
            if f != "built":
                os.remove(os.path.join(self.stubs, f))

    def env(self, display=True, **extra):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], TMPDIR=self.tmp,
                   STUB_FOLDER=self.stubs, **extra)
        env.pop("WAYLAND_DISPLAY", None)
        for name in ("MAKELEVEL", "MAKEFLAGS", "MFLAGS"):  # ctest may run under make
            env.pop(name, None)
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

    def stop_churn(self):
        """Stops the stand-in build's processes that come and go, which outlast the build, and waits for them."""
        pid = self.read_pid("churn.pid")
        with open(os.path.join(self.stubs, "churn.stop"), "w"):
            pass
        deadline = time.monotonic() + DEADLINE_SECONDS
        while pid and not is_gone(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(pid is None or is_gone(pid), "the stand-in build's processes did not stop")

    def prepare_make_run(self):
        """A private network, make, and a stand-in plug-in tree already built: make run starts at once."""
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        if shutil.which("make") is None:
            self.skipTest("make is missing")
        write_stand_in_build(os.path.join(self.project, "build", "plugin"))
        with open(os.path.join(self.project, "build", "plugin", "built"), "w"):
            pass

    def wait_for_pid(self, name, process):
        deadline = time.monotonic() + DEADLINE_SECONDS
        while self.read_pid(name) is None and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIsNotNone(self.read_pid(name), "%s was started" % name)

    def assert_nothing_left(self, ended_by_signal):
        """Nothing of the run is left. Ended by a signal, the programs were ended and waited for before the run
        returned: they noted their end before it."""
        self.assertEqual(os.listdir(self.tmp), [], "the run left its folder in TMPDIR")
        for name in ("sim", "app"):
            pid = self.read_pid(name + ".pid")
            self.assertIsNotNone(pid, name)
            if ended_by_signal:
                self.assertTrue(os.path.exists(os.path.join(self.stubs, name + ".ended")),
                                "the run returned before %s had ended" % name)
            deadline = time.monotonic() + DEADLINE_SECONDS
            while not is_gone(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(is_gone(pid), "the run left %s running" % name)

    def assert_no_line_of_make(self, err):
        """A run the user ended (or that ended by itself) leaves make silent: no "*** [Makefile:N: run] Error 130",
        nor "Interrupt", which the user cannot act on."""
        for line in err.splitlines():
            self.assertFalse(line.startswith(("make: ", "make[")) or "***" in line or "Interrupt" in line,
                             "make's own line: " + line)

    def start(self, command, mode="stay", cwd=None, **extra):
        return subprocess.Popen(command, env=self.env(APP_MODE=mode, **extra), cwd=cwd or self.project,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)

    def finish(self, process):
        try:
            out, err = process.communicate(timeout=DEADLINE_SECONDS)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        return process.returncode, out, err


class RunPluginTest(RunFixture):
    def test_without_a_display_it_fails_on_standard_error_and_builds_nothing(self):
        rc, out, err = self.finish(self.start([self.script], display=False))
        self.assertNotEqual(rc, 0)
        self.assertIn("no display", err)
        self.assertIn("xvfb-run", err)
        self.assertEqual(out, "")
        self.assertFalse(os.path.exists(os.path.join(self.stubs, "cmake-calls")), "nothing is configured")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_help_says_how_to_run_it(self):
        for option in ("--help", "-h"):
            with self.subTest(option):
                result = subprocess.run([self.script, option], env=self.env(display=False), capture_output=True,
                                        text=True, timeout=DEADLINE_SECONDS)
                self.assertEqual(result.returncode, 0, result.stderr)
                for said in ("scripts/run-plugin [--keep-log] [BUILD]", "--check SECONDS", "--keep-log", "--help"):
                    self.assertIn(said, result.stdout)
                self.assertNotIn("set -eu", result.stdout)
                self.assertFalse(os.path.exists(os.path.join(self.stubs, "cmake-calls")), "nothing is configured")
        result = subprocess.run([self.script, "--frob"], env=self.env(), capture_output=True, text=True,
                                timeout=DEADLINE_SECONDS)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--help", result.stderr)

    def test_the_first_build_says_what_it_builds_and_shows_its_progress(self):
        rc, out, err = self.finish(self.start([self.script], STUB_BUILD="fail"))
        self.assertEqual(rc, 1, err)
        for said in ("build/plugin", "build of its own", "build/test", "540 steps", "8-core"):
            self.assertIn(said, out.split("-- Configuring done")[0], "said before the configure starts")
        self.assertIn("-- Configuring done (stand-in)", out, "the configure output is shown")
        self.assertIn("[1/497] Building CXX object (stand-in)", out, "the build progress is shown")
        self.assertIn("build failed (stand-in)", err)
        calls = self.read_stub("cmake-calls").splitlines()
        self.assertEqual(calls[0], "--preset plugin")
        self.assertIn("simsystem_program", calls[1])
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_number_of_jobs_that_is_no_number_is_refused(self):
        rc, out, err = self.finish(self.start([self.script], JOBS="many"))
        self.assertEqual(rc, 1, err)
        self.assertIn("JOBS must be a number", err)
        self.assertFalse(os.path.exists(os.path.join(self.stubs, "cmake-calls")), "nothing is configured")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_configure_that_did_not_finish_is_done_again(self):
        os.makedirs(os.path.join(self.project, "build", "plugin"))
        with open(os.path.join(self.project, "build", "plugin", "CMakeCache.txt"), "w") as f:
            f.write("CMAKE_BUILD_TYPE:STRING=Release\n")  # and no manifest
        rc, out, err = self.finish(self.start([self.script], STUB_BUILD="fail"))
        self.assertEqual(rc, 1, err)
        self.assertIn("540 steps", out)
        self.assertEqual(self.read_stub("cmake-calls").splitlines()[0], "--preset plugin")

    def test_a_configured_tree_is_only_brought_up_to_date(self):
        cases = [
            # (what is there, what the run says, the build runs)
            ("configured, not built", "building what changed in build/plugin (3 steps)", True),
            ("built", "build/plugin is up to date", False),
        ]
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        self.finish(self.start(["cmake", "--preset", "plugin"]))
        for name, said, builds in cases:
            with self.subTest(name):
                self.clear_stubs()
                rc, out, err = self.finish(self.start([self.script], mode="close", JOBS="2"))
                self.assertEqual(rc, 0, err)
                self.assertIn(said, out)
                self.assertNotIn("540 steps", out, "the first build's text is for the first build")
                self.assertNotIn("-- Configuring done", out)
                calls = self.read_stub("cmake-calls").splitlines()
                built = [c for c in calls if c.startswith("--build") and "-- -n" not in c
                         and not c.endswith("--target build.ninja")]
                self.assertEqual(bool(built), builds, calls)
                for call in built:
                    self.assertIn(" -j 2 --target ", call, "the build runs JOBS jobs")
                self.assert_nothing_left(ended_by_signal=False)

    def test_the_run_leaves_nothing_however_it_ends(self):
        def to_process(sig):
            return lambda p: p.send_signal(sig)

        def to_group(sig):
            return lambda p: os.killpg(p.pid, sig)

        script = lambda t: [self.script, self.build]  # noqa: E731
        make = lambda t: ["make", "--no-print-directory", "run"]  # noqa: E731
        relative = lambda t: [os.path.relpath(self.script, t), self.build]  # noqa: E731
        cases = [
            # (how the run ends, the command, what ends it, exit status)
            ("window closed", script, None, 0),
            ("SIGTERM to the script", script, to_process(signal.SIGTERM), 143),
            ("SIGHUP to the script", script, to_process(signal.SIGHUP), 129),
            ("Ctrl-C", script, to_group(signal.SIGINT), 130),
            ("SIGTERM to the terminal's group", script, to_group(signal.SIGTERM), 143),
            ("SIGHUP to the terminal's group", script, to_group(signal.SIGHUP), 129),
            ("window closed, started from another folder", relative, None, 0),
            ("window closed, make run", make, None, 0),
            ("SIGTERM to make", make, to_process(signal.SIGTERM), -signal.SIGTERM),
            ("SIGHUP to make", make, to_process(signal.SIGHUP), -signal.SIGHUP),
            ("Ctrl-C, make run", make, to_group(signal.SIGINT), -signal.SIGINT),
            ("SIGTERM to make's terminal group", make, to_group(signal.SIGTERM), -signal.SIGTERM),
            ("SIGHUP to make's terminal group", make, to_group(signal.SIGHUP), -signal.SIGHUP),
        ]
        self.prepare_make_run()
        for name, command, end, expected in cases:
            with self.subTest(name):
                self.clear_stubs()
                process = self.start(command(self.folder.name), mode="close" if end is None else "stay",
                                     cwd=self.folder.name if command is relative else None)
                if end:
                    self.wait_for_pid("app.pid", process)
                    self.wait_for_pid("sim.pid", process)
                    end(process)
                rc, out, err = self.finish(process)
                self.assertEqual(rc, expected, err)
                self.assert_no_line_of_make(err)
                self.assertIn("removed at the end", out)
                for line in out.splitlines():
                    self.assertTrue(line.startswith("make run: "), "not the run's own line (make's echo?): " + line)
                self.assert_nothing_left(ended_by_signal=end is not None)
                self.assertEqual(self.read_stub("connect"), "Alpha")
                self.assertEqual(os.path.dirname(os.path.dirname(self.read_stub("config"))), self.tmp,
                                 "the run's folder is in TMPDIR")

    def test_a_signal_that_make_never_saw_keeps_its_status(self):
        """SIGTERM to the script alone, under make: make took no signal, so the run's status is not hidden from it
        (make fails and says so) rather than make ending with 0 as if the window had been closed."""
        self.prepare_make_run()
        process = self.start(["make", "--no-print-directory", "run"])
        self.wait_for_pid("app.pid", process)
        self.wait_for_pid("sim.pid", process)
        children = children_of(process.pid)
        self.assertEqual(len(children), 1, "make runs the script alone")
        os.kill(children[0], signal.SIGTERM)
        rc, out, err = self.finish(process)
        self.assertEqual(rc, 2, err)
        self.assertIn("Error 143", err)
        self.assert_nothing_left(ended_by_signal=True)

    def test_a_signal_during_the_build_ends_it_at_once(self):
        cases = [
            ("SIGTERM to make", lambda p: p.send_signal(signal.SIGTERM), -signal.SIGTERM),
            ("SIGHUP to make", lambda p: p.send_signal(signal.SIGHUP), -signal.SIGHUP),
            ("Ctrl-C", lambda p: os.killpg(p.pid, signal.SIGINT), -signal.SIGINT),
        ]
        if shutil.which("make") is None:
            self.skipTest("make is missing")
        for name, end, expected in cases:
            with self.subTest(name):
                self.clear_stubs()
                process = self.start(["make", "--no-print-directory", "run"], STUB_BUILD="endless")
                self.wait_for_pid("ninja.pid", process)
                self.wait_for_pid("churn.pid", process)
                end(process)
                rc, out, err = self.finish(process)
                self.stop_churn()
                self.assertEqual(rc, expected, err)
                self.assert_no_line_of_make(err)
                self.assertTrue(is_gone(self.read_pid("ninja.pid")), "the build was left running")
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertNotIn("/proc", out + err, "processes that ended meanwhile are no news")

    def test_keep_log_keeps_the_folder_and_says_where_the_log_is(self):
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        rc, out, err = self.finish(self.start([self.script, "--keep-log", self.build], mode="close"))
        self.assertEqual(rc, 0, err)
        log = os.path.join(self.read_stub("config"), "Tavenor", "Tesserix Plugin", "Tesserix Plugin.log")
        self.assertIn(" Plugin", log, "the log's path holds blanks")
        self.assertIn("the plug-in's log is '%s'" % log, out, "quoted, as a shell takes it back")
        self.assertTrue(os.path.isfile(log))
        self.assertIn("'%s'" % os.path.join(os.path.dirname(self.read_stub("config")), "simsystem.log"), out)

# A project of stand-in build steps for the real cmake and ninja, with the plug-in tree's preset, targets and
# programs, and a globbed folder of parts (as the plug-in's sources are globbed, CONFIGURE_DEPENDS): the Standalone is
# made after the parts are joined, the simulated system by itself.
TREE_PRESETS = """\
{
  "version": 6,
  "configurePresets": [ { "name": "plugin", "generator": "Ninja", "binaryDir": "${sourceDir}/build/plugin",
                          "cacheVariables": { "CMAKE_BUILD_TYPE": "Release" } } ],
  "buildPresets": [ { "name": "plugin", "configurePreset": "plugin", "targets": [ "Tesserix_All" ] } ]
}
"""

TREE_CMAKE = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(stand_in_tree NONE)
    file(GLOB PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/parts/*.txt)
    set(JOINED ${CMAKE_BINARY_DIR}/parts.txt)
    set(APP ${CMAKE_BINARY_DIR}/source/Tesserix_artefacts/Release/Standalone/Tesserix)
    set(SIM ${CMAKE_BINARY_DIR}/tools/simsystem/simsystem)
    add_custom_command(OUTPUT ${JOINED} COMMAND ${CMAKE_SOURCE_DIR}/step ${JOINED} ${PARTS} DEPENDS ${PARTS})
    add_custom_command(OUTPUT ${APP} COMMAND ${CMAKE_SOURCE_DIR}/step ${APP} ${CMAKE_SOURCE_DIR}/programs/Tesserix
                       DEPENDS ${JOINED} ${CMAKE_SOURCE_DIR}/programs/Tesserix)
    add_custom_command(OUTPUT ${SIM} COMMAND ${CMAKE_SOURCE_DIR}/step ${SIM} ${CMAKE_SOURCE_DIR}/programs/simsystem
                       DEPENDS ${CMAKE_SOURCE_DIR}/programs/simsystem)
    add_custom_target(Tesserix_All DEPENDS ${APP})
    add_custom_target(simsystem_program DEPENDS ${SIM})
    """)

TREE_STEP = textwrap.dedent("""\
    #!/bin/sh
    # One build step: notes its start and its end in STUB_FOLDER/steps, holds while STUB_FOLDER/hold exists, and
    # writes its output (the first argument) from its inputs.
    out="$1"
    shift
    echo "start $out" >>"$STUB_FOLDER/steps"
    while [ -e "$STUB_FOLDER/hold" ]; do sleep 0.05; done
    mkdir -p "$(dirname "$out")"
    cat "$@" >"$out"
    chmod +x "$out"
    echo "end $out" >>"$STUB_FOLDER/steps"
    """)


class PluginTreeBuildTest(RunFixture):
    """make run's build of its tree with the real cmake and ninja, one step of the build at a time (JOBS=1), so that
    steps that overlap are two builds at once."""

    def setUp(self):
        super().setUp()
        reason = private_network_reason()
        if reason:
            self.skipTest(reason)
        for tool in ("cmake", "ninja"):
            if shutil.which(tool) is None:
                self.skipTest(tool + " is missing")
        os.remove(os.path.join(self.bin, "cmake"))
        with open(os.path.join(self.project, "CMakePresets.json"), "w") as f:
            f.write(TREE_PRESETS)
        with open(os.path.join(self.project, "CMakeLists.txt"), "w") as f:
            f.write(TREE_CMAKE)
        write_program(os.path.join(self.project, "step"), TREE_STEP)
        write_program(os.path.join(self.project, "programs", "Tesserix"), STANDALONE)
        write_program(os.path.join(self.project, "programs", "simsystem"), SIMSYSTEM)
        self.write_part("a.txt", "a\n")

    def write_part(self, name, text):
        os.makedirs(os.path.join(self.project, "parts"), exist_ok=True)
        with open(os.path.join(self.project, "parts", name), "w") as f:
            f.write(text)

    def steps(self):
        try:
            with open(os.path.join(self.stubs, "steps")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def run_once(self):
        rc, out, err = self.finish(self.start([self.script], mode="close", JOBS="1"))
        self.assertEqual(rc, 0, err)
        self.assert_nothing_left(ended_by_signal=False)
        return out

    def test_a_run_says_how_many_steps_are_left_or_that_the_tree_is_up_to_date(self):
        def add_to_simsystem():
            with open(os.path.join(self.project, "programs", "simsystem"), "a") as f:
                f.write("# changed\n")

        cases = [
            # (what changed since the run before, what the run says, the steps it ran)
            ("configured, not built", None, ["building what changed in build/plugin (3 steps)"], 3),
            ("nothing", None, ["build/plugin is up to date, nothing to build"], 0),
            ("the simulated system's source", add_to_simsystem,
             ["building what changed in build/plugin (1 step)"], 1),
            ("a new file in a globbed folder", lambda: self.write_part("b.txt", "b\n"),
             ["the CMake files or the source folders changed: build/plugin configured again",
              "building what changed in build/plugin (2 steps)"],
             2),
            ("nothing, after that", None, ["build/plugin is up to date, nothing to build"], 0),
        ]
        configure = subprocess.run(["cmake", "--preset", "plugin"], cwd=self.project, capture_output=True, text=True,
                                   timeout=DEADLINE_SECONDS)
        self.assertEqual(configure.returncode, 0, configure.stderr)
        for name, change, said, steps in cases:
            with self.subTest(name):
                self.clear_stubs()
                if change:
                    change()
                out = self.run_once()
                for line in said:
                    self.assertIn("make run: " + line, out)
                self.assertNotIn("Re-checking globbed directories", out, "ninja's own check is no step to show")
                self.assertEqual(len([s for s in self.steps() if s.startswith("start ")]), steps, self.steps())

    def test_a_second_run_waits_for_the_first_ones_build_and_says_so(self):
        hold = os.path.join(self.stubs, "hold")
        with open(hold, "w"):
            pass
        first = self.start([self.script], mode="close", JOBS="1")
        second = None
        try:
            deadline = time.monotonic() + DEADLINE_SECONDS
            while not self.steps() and first.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            joined = os.path.join(self.project, "build", "plugin", "parts.txt")
            self.assertEqual(self.steps()[:1], ["start " + joined], "the first run's build started")
            second_out = os.path.join(self.folder.name, "second.out")
            with open(second_out, "w") as out:
                second = subprocess.Popen([self.script], env=self.env(APP_MODE="close", JOBS="1"), cwd=self.project,
                                          stdout=out, stderr=subprocess.STDOUT, text=True, start_new_session=True)

            def said():
                with open(second_out) as f:
                    return f.read()

            # Until the second run says that it waits, or starts a step of its own, or ends.
            while ("waiting" not in said() and len(self.steps()) < 2 and second.poll() is None
                   and time.monotonic() < deadline):
                time.sleep(0.05)
            self.assertIn("make run: another make run or make install is building build/plugin; waiting until it is "
                          "done", said())
            self.assertEqual(len(self.steps()), 1, "the second run built meanwhile")
        finally:
            os.remove(hold)
            rc, out, err = self.finish(first)
            if second is not None:
                second_rc, _, _ = self.finish(second)
        self.assertEqual(rc, 0, err)
        self.assertNotIn("waiting", out)
        self.assertIn("make run: configuring and building the optimised plug-in tree build/plugin", out)
        self.assertEqual(second_rc, 0, said())
        self.assertIn("build/plugin is up to date, nothing to build", said().split("waiting until it is done")[1],
                      "the second run builds after the first one, and finds the tree built")
        starts = [s for s in self.steps() if s.startswith("start ")]
        self.assertEqual(len(starts), 3, self.steps())
        for i in range(0, len(self.steps()), 2):
            self.assertEqual(self.steps()[i + 1], "end" + self.steps()[i][len("start"):], "steps overlapped")
        self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
