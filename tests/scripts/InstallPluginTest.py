#!/usr/bin/env python3
"""make install and make uninstall (scripts/install-plugin).

On stand-in bundles, in a copy of the project's Makefile and scripts with a stand-in cmake that finds build/plugin up
to date: the bundles go where hosts look (the user's ~/.vst3 and ~/.lv2, PREFIX/lib/vst3 and PREFIX/lib/lv2, each
under DESTDIR when given), whole, replacing an earlier install; uninstall removes exactly them and says so, and fails,
saying where it looked, when nothing is installed there; a folder of the same name that is no bundle of the plug-in
is neither replaced nor removed; nothing of the work is left beside. An install that replaced one says to let hosts
scan their plug-ins again, and where Ardour's scan is; uninstall says where the plug-in's logs stay. A signal during the build ends it and leaves the
earlier install as it was, printing nothing of processes that ended meanwhile; make says only what the install
says.

With a build folder's real bundles (the arguments: the test tree and installed_plugin_load): installed in a
temporary home, lv2ls finds the plug-in in ~/.lv2, a host loads the VST3 module and the LV2 binary from where they
were installed, with the VST3's sub-categories naming the kind of the LV2's class (scripts/check-lv2-description),
and after uninstall neither is found.

On a machine with Ardour, the install says to use the VST3 there.
    InstallPluginTest.py [BUILD-FOLDER INSTALLED-PLUGIN-LOAD]"""

import filecmp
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
INSTALL_PLUGIN = os.path.join(ROOT, "scripts", "install-plugin")
CHECK_LV2_DESCRIPTION = os.path.join(ROOT, "scripts", "check-lv2-description")
URI = "https://tavenor.invalid/plugins/tesserix"
DEADLINE_SECONDS = 120

# The real build folder and loader, when given.
REAL = sys.argv[1:3] if len(sys.argv) >= 3 else None

CMAKE = textwrap.dedent("""\
    #!/bin/sh
    # Acts as cmake on a built plug-in tree: ninja's check of the manifest passes and its dry run finds nothing to do
    # (or, with STUB_STEPS set, one step). Building (STUB_BUILD=endless) runs a "ninja" that builds until it is ended
    # (cmake itself ends on a signal and leaves its ninja running), and "compilers" that come and go, which outlast it
    # until STUB_FOLDER/churn.stop exists: processes that end while the install looks for the build's.
    echo "$@" >>"$STUB_FOLDER/cmake-calls"
    case "$*" in
       *" --target build.ninja") echo "[0/2] Re-checking globbed directories..."; exit 0 ;;
       *" -n -f "*)
          [ -z "${STUB_STEPS:-}" ] || { echo "[1/1] Linking CXX shared module Tesserix.so"; exit 0; }
          echo "ninja: no work to do."
          exit 0
          ;;
       "--build "*)
          if [ "${STUB_BUILD:-}" = endless ]; then
             sh -c 'trap "" INT TERM HUP; echo $$ >"$STUB_FOLDER/churn.pid"
                    while [ -d "$STUB_FOLDER" ] && [ ! -e "$STUB_FOLDER/churn.stop" ]; do /bin/true; done' >/dev/null 2>&1 &
             sh -c 'echo $$ >"$STUB_FOLDER/ninja.pid"; exec sleep 1000' &
             wait $!
             exit 0
          fi
          ;;
    esac
    echo "stand-in cmake: not expected here: $*" >&2
    exit 3
    """)


def write_file(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def write_stand_in_bundles(build):
    """A built tree's bundles, as the plug-in's are laid out (a few files each)."""
    with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
        f.write("CMAKE_BUILD_TYPE:STRING=Release\n")
    with open(os.path.join(build, "build.ninja"), "w"):
        pass
    artefacts = os.path.join(build, "source", "Tesserix_artefacts", "Release")
    write_file(os.path.join(artefacts, "VST3", "Tesserix.vst3", "Contents", "x86_64-linux", "Tesserix.so"), "vst3\n",
               0o755)
    write_file(os.path.join(artefacts, "VST3", "Tesserix.vst3", "Contents", "Resources", "moduleinfo.json"), "{}\n")
    lv2 = os.path.join(artefacts, "LV2", "Tesserix.lv2")
    write_file(os.path.join(lv2, "libTesserix.so"), "lv2\n", 0o755)
    write_file(os.path.join(lv2, "manifest.ttl"), "<%s> a <http://lv2plug.in/ns/lv2core#Plugin> .\n" % URI)
    write_file(os.path.join(lv2, "dsp.ttl"), "# ports\n")
    return artefacts


def wait_until_gone(pid):
    """True once the process has ended (a zombie counts as ended), within the deadline."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except (FileNotFoundError, ProcessLookupError):
            return True
        time.sleep(0.05)
    return False


def same_tree(a, b):
    """True when the two folders hold the same files with the same contents."""
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    if filecmp.cmpfiles(a, b, compared.common_files, shallow=False)[1:] != ([], []):
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in compared.common_dirs)


def path_without_ardour(folder):
    """A folder of links to the commands of PATH, the first of each name, leaving out Ardour's (ardour, ardour8, ...)."""
    os.makedirs(folder)
    for directory in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            target = os.path.join(directory, name)
            link = os.path.join(folder, name)
            if name.rstrip("0123456789") == "ardour" or os.path.lexists(link) or not os.access(target, os.X_OK):
                continue
            os.symlink(target, link)
    return folder


class InstallPluginTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="install_plugin_test_")
        top = self.folder.name
        self.stubs = os.path.join(top, "stubs")
        self.bin = os.path.join(top, "bin")
        self.home = os.path.join(top, "home")
        self.project = os.path.join(top, "project")
        for folder in (self.stubs, self.home, os.path.join(self.project, "scripts"),
                       os.path.join(self.project, "build", "plugin")):
            os.makedirs(folder)
        write_file(os.path.join(self.bin, "cmake"), CMAKE, 0o755)
        shutil.copy(os.path.join(ROOT, "Makefile"), self.project)
        for script in ("install-plugin", "plugin-tree"):
            shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(self.project, "scripts"))
        write_file(os.path.join(self.project, "scripts", "install-deps"), "#!/bin/sh\nexit 0\n", 0o755)
        self.artefacts = write_stand_in_bundles(os.path.join(self.project, "build", "plugin"))

    def tearDown(self):
        self.folder.cleanup()

    def env(self, path=None, **extra):
        env = dict(os.environ, PATH=self.bin + os.pathsep + (path or os.environ["PATH"]), HOME=self.home,
                   STUB_FOLDER=self.stubs)
        # ctest may run under make; the user's own configuration folder is not the test's.
        for name in ("MAKELEVEL", "MAKEFLAGS", "MFLAGS", "PREFIX", "DESTDIR", "XDG_CONFIG_HOME"):
            env.pop(name, None)
        env.update(extra)
        return env

    def make(self, *arguments, **extra):
        return subprocess.run(["make", "--no-print-directory"] + list(arguments), cwd=self.project,
                              env=self.env(**extra), capture_output=True, text=True, timeout=DEADLINE_SECONDS)

    def script(self, *arguments):
        return subprocess.run([os.path.join(self.project, "scripts", "install-plugin")] + list(arguments),
                              cwd=self.folder.name, env=self.env(), capture_output=True, text=True,
                              timeout=DEADLINE_SECONDS)

    def place(self, variables):
        """Where the two bundles go with these make variables."""
        prefix = variables.get("PREFIX")
        vst3 = os.path.join(prefix, "lib", "vst3") if prefix else os.path.join(self.home, ".vst3")
        lv2 = os.path.join(prefix, "lib", "lv2") if prefix else os.path.join(self.home, ".lv2")
        destdir = variables.get("DESTDIR")
        if destdir:
            vst3, lv2 = destdir + vst3, destdir + lv2
        return os.path.join(vst3, "Tesserix.vst3"), os.path.join(lv2, "Tesserix.lv2")

    def assert_no_work_left(self, *bundles):
        """No copy in progress or bundle set aside is left next to the hosts' folders."""
        for bundle in bundles:
            for folder in (os.path.dirname(bundle), os.path.dirname(os.path.dirname(bundle))):
                if os.path.isdir(folder):
                    self.assertEqual([f for f in os.listdir(folder) if f.startswith(".Tesserix")], [], folder)

    def test_install_and_uninstall_where_hosts_look(self):
        top = self.folder.name
        cases = [
            # (what the install is given, as make variables)
            ("the user's own folders", {}),
            ("a prefix", {"PREFIX": os.path.join(top, "usr", "local")}),
            ("a system prefix staged under DESTDIR", {"PREFIX": "/usr/local", "DESTDIR": os.path.join(top, "stage")}),
            ("the user's own folders staged under DESTDIR", {"DESTDIR": os.path.join(top, "stage-home")}),
        ]
        for name, variables in cases:
            with self.subTest(name):
                given = ["%s=%s" % item for item in variables.items()]
                vst3, lv2 = self.place(variables)
                # Another plug-in in each of the hosts' folders, which nothing here may touch.
                neighbours = [os.path.join(os.path.dirname(vst3), "Other.vst3", "Other.so"),
                              os.path.join(os.path.dirname(lv2), "Other.lv2", "manifest.ttl")]
                for neighbour in neighbours:
                    write_file(neighbour, "another plug-in\n")

                result = self.make("install", *given)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(same_tree(os.path.join(self.artefacts, "VST3", "Tesserix.vst3"), vst3), vst3)
                self.assertTrue(same_tree(os.path.join(self.artefacts, "LV2", "Tesserix.lv2"), lv2), lv2)
                self.assertTrue(os.access(os.path.join(vst3, "Contents", "x86_64-linux", "Tesserix.so"), os.X_OK))
                for bundle in (vst3, lv2):
                    self.assertIn("'%s'" % bundle, result.stdout, "says where each bundle went")
                self.assertIn("up to date", result.stdout, "build/plugin was brought up to date first")

                result = self.make("uninstall", *given)
                self.assertEqual(result.returncode, 0, result.stderr)
                for bundle in (vst3, lv2):
                    self.assertFalse(os.path.lexists(bundle), bundle)
                    self.assertIn("removed '%s'" % bundle, result.stdout)
                for neighbour in neighbours:
                    self.assertTrue(os.path.isfile(neighbour), "uninstall removed %s" % neighbour)
                self.assert_no_work_left(vst3, lv2)

                result = self.make("uninstall", *given)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("not installed", result.stderr)
                for bundle in (vst3, lv2):
                    self.assertIn(bundle, result.stderr, "says where it looked")

    def test_a_new_install_replaces_the_earlier_one_whole_and_says_to_scan_again(self):
        # A host keeps what it found at its last scan (Ardour reports the VST3 of a session missing until it scans
        # again): an install that replaced one says so among its closing lines, with where Ardour's scan is.
        ardour_scan = "(in Ardour 7: Window > Plugin Manager, \"Discover New/Updated\")"
        rescan = ("let each host scan its plug-ins again before it opens a session that uses \"Tesserix Plugin\", or "
                  "the session may miss it " + ardour_scan)
        top = self.folder.name
        cases = [
            # (what the install is given, as make variables, whether its hosts are told)
            ("the user's own folders", {}, True),
            ("another prefix", {"PREFIX": os.path.join(top, "opt")}, True),
            ("staged under DESTDIR", {"DESTDIR": os.path.join(top, "stage")}, False),
        ]
        for name, variables, told in cases:
            with self.subTest(name):
                given = ["%s=%s" % item for item in variables.items()]
                vst3, lv2 = self.place(variables)
                first = self.make("install", *given)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertNotIn("replaced", first.stdout)
                # A first install (also one after an uninstall) needs a scan too: Ardour 7 scans only on demand.
                self.assertEqual(ardour_scan in first.stdout, told and name != "another prefix", first.stdout)
                write_file(os.path.join(lv2, "stale.ttl"), "of an earlier version\n")
                write_file(os.path.join(self.artefacts, "LV2", "Tesserix.lv2", "libTesserix.so"), "lv2, rebuilt\n",
                           0o755)
                result = self.make("install", *given, path=path_without_ardour(os.path.join(top, "path-" + name)))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(same_tree(os.path.join(self.artefacts, "LV2", "Tesserix.lv2"), lv2))
                self.assert_no_work_left(vst3, lv2)
                if told:
                    self.assertTrue(result.stdout.endswith("make install: this replaced an earlier install: " + rescan +
                                                           "\n"), result.stdout)
                    self.assertNotIn("next scan", result.stdout, "the first install's line is not the one to act on")
                else:
                    self.assertNotIn("scan", result.stdout)
                # Only the VST3 there before is a reinstall too.
                self.assertEqual(self.make("uninstall", *given).returncode, 0)
                write_file(os.path.join(vst3, "Contents", "x86_64-linux", "Tesserix.so"), "vst3, earlier\n", 0o755)
                result = self.make("install", *given)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(rescan in result.stdout, told, result.stdout)
                self.assertEqual(self.make("uninstall", *given).returncode, 0)

    def test_uninstall_says_where_the_logs_stay(self):
        # The logs are the user's: uninstalling leaves them, and says where they are when there are any.
        top = self.folder.name
        home_logs = os.path.join(self.home, ".config", "Tavenor", "Tesserix Plugin")
        config_logs = os.path.join(top, "config", "Tavenor", "Tesserix Plugin")
        cases = [
            # (what, make variables, environment, the log folder made, what uninstall says of the logs)
            ("logs in ~/.config", [], {}, home_logs,
             "make uninstall: the plug-in's logs stay in '%s' (remove that folder to remove them too)" % home_logs),
            ("logs in XDG_CONFIG_HOME", [], {"XDG_CONFIG_HOME": os.path.join(top, "config")}, config_logs,
             "make uninstall: the plug-in's logs stay in '%s' (remove that folder to remove them too)" % config_logs),
            ("a relative XDG_CONFIG_HOME, which the plug-in ignores", [], {"XDG_CONFIG_HOME": "config"}, home_logs,
             "make uninstall: the plug-in's logs stay in '%s' (remove that folder to remove them too)" % home_logs),
            ("no logs", [], {}, None, None),
            ("an install for every user", ["PREFIX=%s" % os.path.join(top, "usr")], {}, None,
             "make uninstall: each user's logs of the plug-in stay in ~/.config/Tavenor/Tesserix Plugin (remove that "
             "folder to remove them too)"),
            ("a staged install", ["DESTDIR=%s" % os.path.join(top, "stage")], {}, home_logs, None),
        ]
        for what, given, environment, logs, said in cases:
            with self.subTest(what):
                if logs:
                    write_file(os.path.join(logs, "Tesserix Plugin.log"), "a line\n")
                self.assertEqual(self.make("install", *given, **environment).returncode, 0)
                result = self.make("uninstall", *given, **environment)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = [line for line in result.stdout.splitlines() if "logs" in line]
                self.assertEqual(lines, [said] if said else [])
                if said:
                    self.assertTrue(result.stdout.endswith(said + "\n"), "the closing line")
                if logs:
                    self.assertTrue(os.path.isfile(os.path.join(logs, "Tesserix Plugin.log")), "the logs stay")
                    shutil.rmtree(os.path.dirname(os.path.dirname(logs)))

    def test_uninstall_removes_what_is_there_of_the_two(self):
        vst3, lv2 = self.place({})
        self.assertEqual(self.make("install").returncode, 0)
        shutil.rmtree(vst3)
        result = self.make("uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "make uninstall: removed '%s'" % lv2)
        self.assertFalse(os.path.lexists(lv2))

    def test_a_folder_of_that_name_that_is_no_bundle_of_the_plugin_is_left_alone(self):
        vst3, lv2 = self.place({})
        foreign = os.path.join(lv2, "manifest.ttl")
        write_file(foreign, "<https://elsewhere.invalid/plugin> a <http://lv2plug.in/ns/lv2core#Plugin> .\n")
        for action in ("install", "uninstall"):
            with self.subTest(action):
                result = self.make(action)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("is no bundle of this plug-in", result.stderr)
                self.assertTrue(os.path.isfile(foreign))
                self.assertEqual(os.listdir(lv2), ["manifest.ttl"])
                self.assertFalse(os.path.lexists(vst3), "nothing is done when one of the two places is taken")
                self.assert_no_work_left(vst3, lv2)

    def test_a_signal_during_the_build_ends_it_and_keeps_the_earlier_install(self):
        cases = [
            # (what ends the install, how, make's exit status)
            ("Ctrl-C", lambda p: os.killpg(p.pid, signal.SIGINT), -signal.SIGINT),
            ("SIGTERM to make", lambda p: p.send_signal(signal.SIGTERM), -signal.SIGTERM),
        ]
        vst3, lv2 = self.place({})
        self.assertEqual(self.make("install").returncode, 0)
        earlier = os.path.join(self.folder.name, "earlier")
        shutil.copytree(os.path.dirname(os.path.dirname(lv2)), earlier, symlinks=True)
        write_file(os.path.join(self.artefacts, "LV2", "Tesserix.lv2", "libTesserix.so"), "lv2, rebuilt\n", 0o755)
        for name, end, expected in cases:
            with self.subTest(name):
                for stub in ("ninja.pid", "churn.pid", "churn.stop"):
                    if os.path.exists(os.path.join(self.stubs, stub)):
                        os.remove(os.path.join(self.stubs, stub))
                process = subprocess.Popen(["make", "--no-print-directory", "install"], cwd=self.project,
                                           env=self.env(STUB_STEPS="1", STUB_BUILD="endless"),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                           start_new_session=True)
                try:
                    ninja = self.wait_for_stub_pid("ninja.pid", process)
                    churn = self.wait_for_stub_pid("churn.pid", process)
                    end(process)
                    out, err = process.communicate(timeout=DEADLINE_SECONDS)
                finally:
                    write_file(os.path.join(self.stubs, "churn.stop"), "")
                    if process.poll() is None:
                        os.killpg(process.pid, signal.SIGKILL)
                        process.wait()
                self.assertEqual(process.returncode, expected, err)
                self.assertTrue(wait_until_gone(ninja), "the build was left running")
                self.assertTrue(wait_until_gone(churn), "the stand-in build's processes did not stop")
                self.assertNotIn("/proc", out + err, "processes that ended meanwhile are no news")
                for line in out.splitlines():
                    self.assertTrue(line.startswith("make install: "), "not the install's own line: " + line)
                self.assertTrue(same_tree(earlier, os.path.dirname(os.path.dirname(lv2))), "the earlier install")
                self.assert_no_work_left(vst3, lv2)

    def wait_for_stub_pid(self, name, process):
        """The pid a stand-in noted, once it is there (or the install ended without it: a failure)."""
        # The stand-in's shell makes the file before it writes the pid: an empty or half-written file is not there yet.
        path = os.path.join(self.stubs, name)
        deadline = time.monotonic() + DEADLINE_SECONDS
        while True:
            try:
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return int(text)
            except FileNotFoundError:
                pass
            if process.poll() is not None or time.monotonic() >= deadline:
                self.fail("%s was not noted before the install ended" % name)
            time.sleep(0.05)

    @unittest.skipUnless(os.getuid() == 0, "root alone can install from another user's clone")
    def test_root_builds_nothing_in_another_users_clone(self):
        # A tree built by root would hold files its owner cannot replace: root installs an up-to-date tree as it is,
        # and refuses one that is not, saying how to build it, with nothing installed and nothing run in the tree.
        for folder, _, files in os.walk(self.project):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, 65534, 65534)
        vst3, lv2 = self.place({})
        cases = [
            # (the dry run finds steps, the install succeeds)
            (False, True),
            (True, False),
        ]
        for steps, installs in cases:
            with self.subTest("steps left" if steps else "up to date"):
                if os.path.exists(os.path.join(self.stubs, "cmake-calls")):
                    os.remove(os.path.join(self.stubs, "cmake-calls"))
                result = self.make("install", **({"STUB_STEPS": "1"} if steps else {}))
                self.assertEqual(result.returncode == 0, installs, result.stderr)
                self.assertEqual(os.path.isdir(vst3) and os.path.isdir(lv2), installs)
                if not installs:
                    self.assertIn("run make plugin as", result.stderr)
                with open(os.path.join(self.stubs, "cmake-calls")) as f:
                    calls = f.read().splitlines()
                self.assertTrue(calls and all(" -n -f " in c for c in calls), calls)
                self.assertFalse(os.path.exists(os.path.join(self.project, "build", "plugin", ".build-lock")))
                if installs:
                    self.assertEqual(self.make("uninstall").returncode, 0)

    def test_options_and_mistakes(self):
        result = self.script("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        for said in ("--prefix PREFIX", "--destdir DESTDIR", "--uninstall", "~/.vst3", "~/.lv2", "[BUILD]"):
            self.assertIn(said, result.stdout)
        self.assertNotIn("set -eu", result.stdout)
        cases = [
            # (arguments, exit status, what standard error says)
            (["--frob"], 2, "--help"),
            (["--prefix", "usr/local"], 2, "absolute"),
            (["--prefix"], 2, "needs a folder"),
            (["--uninstall", "build/plugin"], 2, "no build folder"),
            ([os.path.join(self.folder.name, "stubs")], 1, "no VST3 and LV2 bundles"),
        ]
        for arguments, status, said in cases:
            with self.subTest(" ".join(arguments)):
                result = self.script(*arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(said, result.stderr)
                self.assertEqual(os.listdir(self.home), [], "nothing installed")
        self.assertFalse(os.path.exists(os.path.join(self.stubs, "cmake-calls")), "a build folder given is not built")

    def test_an_install_where_ardour_is_says_to_use_the_vst3_there(self):
        # Ardour shows the LV2's parameters at its own values, not the system's (docs/hosts.md): the closing lines
        # say so where this machine's hosts get the plug-in and Ardour is one of them.
        without_ardour = path_without_ardour(os.path.join(self.folder.name, "path-without-ardour"))
        cases = [
            # (what, Ardour's command, make variables, whether the install says it)
            ("Debian's Ardour", "ardour", [], True),
            ("a release of Ardour's own", "ardour8", [], True),
            ("no Ardour", None, [], False),
            ("another program named after it", "ardour-session-tool", [], False),
            ("staged for a package", "ardour", ["DESTDIR=%s" % os.path.join(self.folder.name, "stage")], False),
        ]
        for what, command, given, said in cases:
            with self.subTest(what):
                hosts = tempfile.mkdtemp(dir=self.folder.name)
                if command:
                    write_file(os.path.join(hosts, command), "#!/bin/sh\nexit 0\n", 0o755)
                result = self.make("install", *given, path=hosts + os.pathsep + without_ardour)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = [line for line in result.stdout.splitlines() if "use the VST3" in line]
                if said:
                    self.assertEqual(lines, ["make install: in Ardour, use the VST3: Ardour shows the LV2's parameters at "
                                             "the values it last gave them itself, not at the system's (docs/hosts.md, "
                                             "known host limits)"])
                    self.assertTrue(result.stdout.endswith(lines[0] + "\n"), "among the closing lines")
                else:
                    self.assertEqual(lines, [])
                self.assertEqual(self.make("uninstall", *given, path=hosts + os.pathsep + without_ardour).returncode, 0)


@unittest.skipUnless(REAL, "no build folder with the plug-in's bundles given")
class InstalledBundlesTest(unittest.TestCase):
    """The real bundles, installed in a temporary home, are where hosts find them, and gone after uninstall."""

    def test_hosts_find_and_load_the_installed_plugin_until_it_is_uninstalled(self):
        if shutil.which("lv2ls") is None:
            self.skipTest("lv2ls is missing")
        build, loader = REAL
        with tempfile.TemporaryDirectory(prefix="install_plugin_home_") as home:
            env = dict(os.environ, HOME=home, LV2_PATH=os.path.join(home, ".lv2"),
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            env.pop("DISPLAY", None)
            vst3 = os.path.join(home, ".vst3", "Tesserix.vst3", "Contents", "x86_64-linux", "Tesserix.so")
            lv2 = os.path.join(home, ".lv2", "Tesserix.lv2")

            def run(*command):
                return subprocess.run(list(command), env=env, capture_output=True, text=True,
                                      timeout=DEADLINE_SECONDS)

            def load():
                return run(loader, vst3, os.path.join(lv2, "libTesserix.so"), lv2 + "/", URI)

            self.assertNotIn(URI, run("lv2ls").stdout, "found before it was installed")
            result = run(INSTALL_PLUGIN, build)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(URI, run("lv2ls").stdout.split())
            result = load()
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('VST3 module %s: audio module class "Tesserix Plugin"' % vst3, result.stdout)
            self.assertIn("LV2 binary %s/libTesserix.so: plug-in <%s>" % (lv2, URI), result.stdout)
            # Hosts list the two formats as the same kind of plug-in.
            categories = result.stdout.split('audio module class "Tesserix Plugin" (', 1)[1].split(")", 1)[0]
            check = run(sys.executable, CHECK_LV2_DESCRIPTION, "--vst3-categories", categories, lv2)
            self.assertEqual(check.returncode, 0, check.stderr)

            result = run(INSTALL_PLUGIN, "--uninstall")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertNotIn(URI, run("lv2ls").stdout)
            result = load()
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(vst3, result.stderr)
            self.assertEqual(sorted(os.listdir(home)), [".lv2", ".vst3"])
            self.assertEqual(os.listdir(os.path.join(home, ".lv2")) + os.listdir(os.path.join(home, ".vst3")), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
