#!/usr/bin/env python3
"""Runs scripts/install-deps while another package manager holds apt's locks.

The script runs against stand-ins for dpkg-query (one package missing), sudo and apt-get. The stand-in apt-get
takes real locks on files of the test's folder and behaves as apt-get 2.6 does: `update` fails at once when the
package lists' lock is held (it has no wait for that lock), `install` waits for the package system's lock for as
many seconds as `-o DPkg::Lock::Timeout=N` says and fails at once without it. The test holds a lock from its own
process, as another apt-get would, and lets it go once apt-get has found it held."""

import fcntl
import os
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL_DEPS = os.path.join(ROOT, "scripts", "install-deps")

APT_GET = textwrap.dedent("""\
    #!/usr/bin/env python3
    import fcntl, os, sys, time
    args = sys.argv[1:]
    folder = os.environ["STUB_FOLDER"]
    with open(os.path.join(folder, "calls"), "a") as log:
        log.write(" ".join(args) + "\\n")
    updating = "update" in args
    lock = os.path.join(folder, "lists.lock" if updating else "frontend.lock")
    timeout = 0.0
    for a in args:
        if a.startswith("DPkg::Lock::Timeout="):
            timeout = float(a.split("=", 1)[1])
    if updating:
        timeout = 0.0  # the lists' lock is never waited for
    deadline = time.monotonic() + timeout
    fd = os.open(lock, os.O_RDWR | os.O_CREAT, 0o640)
    while True:
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except OSError:
            with open(os.path.join(folder, "calls"), "a") as log:
                log.write("busy " + os.path.basename(lock) + "\\n")
            if time.monotonic() >= deadline:
                print("E: Could not get lock %s. It is held by process 4242 (apt-get)" % lock, file=sys.stderr)
                sys.exit(100)
            time.sleep(0.05)
    failure = os.environ.get("STUB_UPDATE_FAILURE", "")
    if updating and failure:
        print(failure, file=sys.stderr)
        sys.exit(100)
    """)

DPKG_QUERY = textwrap.dedent("""\
    #!/bin/sh
    # Every package is installed except netpbm.
    for last; do :; done
    if [ "$last" = netpbm ]; then echo "deinstall ok config-files"; else echo "install ok installed"; fi
    """)

SUDO = '#!/bin/sh\nexec "$@"\n'


class HeldLock:
    """Holds a lock file of the folder from this process (as another apt-get would) for at most the given seconds,
    and with `until_found` only until apt-get has found it held."""

    def __init__(self, folder, name, seconds, until_found):
        self.fd = os.open(os.path.join(folder, name), os.O_RDWR | os.O_CREAT, 0o640)
        fcntl.lockf(self.fd, fcntl.LOCK_EX)
        self.calls = os.path.join(folder, "calls")
        self.busy = "busy " + name
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.watch, args=(seconds, until_found))
        self.thread.start()

    def found_held(self):
        if not os.path.exists(self.calls):
            return False
        with open(self.calls, encoding="utf-8") as f:
            return self.busy in f.read().splitlines()

    def watch(self, seconds, until_found):
        deadline = time.monotonic() + seconds
        while not self.stopped.wait(0.05) and time.monotonic() < deadline and not (until_found and self.found_held()):
            pass
        os.close(self.fd)  # closing drops the lock

    def stop(self):
        self.stopped.set()
        self.thread.join()


class InstallDepsLockTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = self.tmp.name
        bin_dir = os.path.join(self.folder, "bin")
        os.makedirs(bin_dir)
        for name, text in (("apt-get", APT_GET), ("dpkg-query", DPKG_QUERY), ("sudo", SUDO)):
            path = os.path.join(bin_dir, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], STUB_FOLDER=self.folder)
        self.locks = []

    def tearDown(self):
        for lock in self.locks:
            lock.stop()
        self.tmp.cleanup()

    def hold(self, name, seconds, until_found=True):
        self.locks.append(HeldLock(self.folder, name, seconds, until_found))

    def run_install(self, **env):
        done = subprocess.run(["sh", INSTALL_DEPS], env=dict(self.env, **env), capture_output=True, text=True,
                              timeout=120)
        calls_path = os.path.join(self.folder, "calls")
        calls = []
        if os.path.exists(calls_path):
            with open(calls_path, encoding="utf-8") as f:
                calls = f.read().splitlines()
        return done.returncode, done.stdout + done.stderr, calls

    def test_waits_for_a_package_manager_that_holds_a_lock(self):
        for what, lock in (("the package lists", "lists.lock"), ("the package system", "frontend.lock")):
            with self.subTest(what):
                open(os.path.join(self.folder, "calls"), "w").close()
                self.hold(lock, 60.0)
                status, output, calls = self.run_install()
                self.assertEqual(status, 0, output)
                self.assertIn("busy " + lock, calls, "the lock was held when apt-get came")
                runs = [c for c in calls if not c.startswith("busy ")]
                self.assertTrue(runs and "install" in runs[-1].split() and runs[-1].endswith(" netpbm"), calls)
                self.assertIn("DPkg::Lock::Timeout=600", runs[-1])

    def test_a_lock_held_longer_than_the_wait_fails_with_apts_message(self):
        self.hold("lists.lock", 60.0, until_found=False)
        started = time.monotonic()
        status, output, calls = self.run_install(INSTALL_DEPS_LOCK_WAIT="3")
        self.assertNotEqual(status, 0)
        self.assertIn("Could not get lock", output)
        # The script counts its deadline in whole seconds of the clock, so it may give up to one second early.
        self.assertGreaterEqual(time.monotonic() - started, 2.0, "it waited")
        self.assertFalse([c for c in calls if "install" in c.split()], "nothing is installed")

    def test_another_update_failure_fails_at_once(self):
        status, output, calls = self.run_install(STUB_UPDATE_FAILURE="E: Failed to fetch the lists")
        self.assertNotEqual(status, 0)
        self.assertIn("Failed to fetch", output)
        self.assertEqual(len(calls), 1, calls)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
