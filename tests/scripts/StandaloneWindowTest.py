#!/usr/bin/env python3
"""The Standalone program ends as a user expects however it is asked to, each case on an X server of its own (Xvfb,
no window manager) and in a private network namespace:
- a window manager's close request (WM_DELETE_WINDOW, which its window must advertise in WM_PROTOCOLS even on a server
  where no window manager ran yet), SIGINT (Ctrl-C in its terminal), SIGTERM and SIGHUP end it as its close button
  does: status 0, nothing critical, its state saved;
- but each of the three signals that was ignored when it started (SIGHUP under nohup, SIGINT in a background job)
  stays ignored: it keeps running, and another of them still ends it as above;
- its window destroyed by another client ends it too, its state saved;
- its connection to the X server closed (as a window manager or xkill does) ends it with one line about the display
  and status 1, not with the library's reports of objects still in use at exit;
- a state in its settings that the framework's decoder may not take is refused with one warning as it starts: it runs
  with its own state and saves that at its end;
- its terminal gets warnings and errors alone, on standard error; its log file gets every line.

  StandaloneWindowTest.py STANDALONE X_WINDOW_REQUEST"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

STANDALONE = X_WINDOW_REQUEST = None
WINDOW_NAME = "Tesserix Plugin"
# Where the program keeps its settings under HOME (standalone/StandaloneApplication.cpp), and the key of the plug-in's
# state there, in the framework's own base-64 form ("<size>.<digits>", six bits a digit, least significant first).
SETTINGS_FILE = os.path.join(".config", WINDOW_NAME + ".settings")
STATE_KEY = "filterState"
FRAMEWORK_BASE64_DIGITS = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
# A generous bound for anything the test waits on: a sanitized program on a busy machine may be slow to start.
DEADLINE_SECONDS = 120


def private_network():
    """The command prefix that runs a program in a private network namespace, or None."""
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        return None
    isolate = ["unshare", "--net"] if os.getuid() == 0 else ["unshare", "--user", "--map-root-user", "--net"]
    if subprocess.run(isolate + ["true"], capture_output=True, timeout=60).returncode != 0:
        return None
    return isolate


class XServer:
    """An Xvfb of our own on a free display, ended and waited for at the end."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                         "1280x800x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def saved_state(home):
    """The plug-in's state in the program's settings file under home, as bytes; None when there is no such state."""
    try:
        root = ET.parse(os.path.join(home, SETTINGS_FILE)).getroot()
    except (OSError, ET.ParseError):
        return None
    text = next((v.get("val", "") for v in root.iter("VALUE") if v.get("name") == STATE_KEY), None)
    if text is None:
        return None
    size, _, digits = text.partition(".")
    bits = 0
    for i, digit in enumerate(digits):
        bits |= FRAMEWORK_BASE64_DIGITS.index(digit) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


class StandaloneWindowTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("Xvfb") is None:
            self.skipTest("Xvfb is missing")
        self.isolate = private_network()
        if self.isolate is None:
            self.skipTest("no private network namespace here")
        self.folder = tempfile.TemporaryDirectory(prefix="standalone_window_test_")

    def tearDown(self):
        self.folder.cleanup()

    def request(self, server, *args):
        return subprocess.run([X_WINDOW_REQUEST] + list(args), env=dict(os.environ, DISPLAY=server.display),
                              capture_output=True, text=True, timeout=DEADLINE_SECONDS)

    def start(self, server, system, ignored=None, state_text=None, apart=False):
        """The Standalone on the server, with settings of its own in a new HOME, told to connect to the system (none
        answers in its private network); it keeps the name in its state as it starts, before its window shows. With
        the signal ignored from its start when one is given, the settings holding the state text when one is, and its
        standard output and error read apart when asked (else as one). Returns it, its window and its HOME."""
        home = tempfile.mkdtemp(dir=self.folder.name)
        if state_text is not None:
            os.makedirs(os.path.dirname(os.path.join(home, SETTINGS_FILE)))
            root = ET.Element("PROPERTIES")
            ET.SubElement(root, "VALUE", name=STATE_KEY, val=state_text)
            ET.ElementTree(root).write(os.path.join(home, SETTINGS_FILE), encoding="UTF-8", xml_declaration=True)
        env = dict(os.environ, DISPLAY=server.display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   TESSERIX_CONNECT_TO=system)
        app = subprocess.Popen(self.isolate + ["sh", "-c", 'ip link set lo up && exec "$0"', STANDALONE], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE if apart else subprocess.STDOUT,
                               text=True, start_new_session=True,
                               preexec_fn=None if ignored is None else lambda: signal.signal(ignored, signal.SIG_IGN))
        deadline = time.monotonic() + DEADLINE_SECONDS
        while time.monotonic() < deadline and app.poll() is None:
            found = self.request(server, "find", WINDOW_NAME)
            if found.returncode == 0:
                return app, found.stdout.strip(), home
            time.sleep(0.2)
        rc, out = self.end(app)
        self.fail("the window did not appear (status %s):\n%s" % (rc, out))

    def end(self, app, apart=False):
        """Waits for the program's end (killed after the deadline); its status and output (a pair of its standard
        output and error when they were read apart)."""
        try:
            out, err = app.communicate(timeout=DEADLINE_SECONDS)
            rc = app.returncode
        except subprocess.TimeoutExpired:
            os.killpg(app.pid, signal.SIGKILL)
            out, err = app.communicate()
            rc = None
        return rc, (out, err) if apart else out

    def check_ended_and_saved(self, rc, out, home, system):
        """An ending with status 0 that saved the state the program ran with, and nothing left in use or critical."""
        self.assertEqual(rc, 0, out)
        self.assertNotIn("ObjectPool destroyed", out, "no object was still in use at the end")
        self.assertNotIn("critical", out.lower())
        state = saved_state(home)
        self.assertIsNotNone(state, "an ending with status 0 saves the plug-in's state")
        self.assertIn(system.encode(), state, "the state saved is the one the program ran with")

    def test_signals_end_it_unless_ignored_at_its_start(self):
        for number, (sig, ignored) in enumerate([(s, i) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
                                                 for i in (False, True)]):
            with self.subTest(signal=sig.name, ignored_at_start=ignored):
                system = "signal-test-system-%d" % number
                server = XServer()
                try:
                    app, _, home = self.start(server, system, sig if ignored else None)
                    # The kernel's own account of the program's dispositions: ignored, or caught to quit.
                    with open("/proc/%d/status" % app.pid) as status:
                        masks = {k: int(v, 16) for k, v in (line.split(":") for line in status
                                                            if line.startswith(("SigIgn", "SigCgt")))}
                    bit = 1 << (sig - 1)
                    app.send_signal(sig)
                    if ignored:
                        # An ignored signal is dropped as it is sent: the program runs on, its window there, and
                        # another of the three, at its default, still ends it.
                        running = app.poll() is None
                        found = self.request(server, "find", WINDOW_NAME).returncode == 0
                        app.send_signal(signal.SIGTERM if sig != signal.SIGTERM else signal.SIGHUP)
                    rc, out = self.end(app)
                finally:
                    server.close()
                self.assertEqual((masks["SigIgn"] & bit != 0, masks["SigCgt"] & bit != 0), (ignored, not ignored),
                                 "ignored if it was at the start, else caught")
                if ignored:
                    self.assertTrue(running and found, "the signal ignored at the start ended it:\n" + out)
                self.check_ended_and_saved(rc, out, home, system)

    def test_every_way_of_ending_it(self):
        cases = [
            # (how it is asked to end, what asks, exit status, a line it must write)
            ("a window manager's close request", lambda s, a, w: self.request(s, "close", w), 0, None),
            ("its window destroyed by another client", lambda s, a, w: self.request(s, "destroy", w), 0,
             "The window was destroyed by another program"),
            ("its connection to the X server closed", lambda s, a, w: self.request(s, "kill", w), 1,
             "The connection to the X server of display"),
        ]
        for number, (name, ask, expected, said) in enumerate(cases):
            with self.subTest(name):
                system = "window-test-system-%d" % number
                server = XServer()
                try:
                    app, window, home = self.start(server, system)
                    protocols = self.request(server, "protocols", window).stdout.split()
                    ask(server, app, window)
                    rc, out = self.end(app)
                finally:
                    server.close()
                self.assertIn("WM_DELETE_WINDOW", protocols,
                              "the window takes a window manager's close request:\n" + out)
                if said:
                    self.assertEqual(sum(said in line for line in out.splitlines()), 1, "status %s:\n%s" % (rc, out))
                if expected == 0:
                    self.check_ended_and_saved(rc, out, home, system)
                else:
                    self.assertEqual(rc, expected, out)
                    self.assertNotIn("ObjectPool destroyed", out, "no object was still in use at the end")
                    self.assertNotIn("critical", out.lower())

    def test_a_state_it_may_not_decode_in_its_settings(self):
        # Sizes the decoder cannot make room for; it would make that room as the window is made, before the plug-in
        # could check the state.
        for number, text in enumerate(["-1.AAAA", "4000000000.AAAA"]):
            with self.subTest(state_text=text):
                system = "state-test-system-%d" % number
                server = XServer()
                try:
                    app, _, home = self.start(server, system, state_text=text)
                    app.send_signal(signal.SIGTERM)
                    rc, out = self.end(app)
                finally:
                    server.close()
                self.assertEqual(sum("Saved state not restored" in line for line in out.splitlines()), 1, out)
                self.check_ended_and_saved(rc, out, home, system)

    def test_its_terminal_gets_warnings_and_errors_and_its_log_every_line(self):
        # A state it refuses gives it a warning to say; the log's header and the instance's lines are info lines,
        # which a musician cannot act on. Standard output is left alone, as a host's is.
        system = "console-test-system"
        server = XServer()
        try:
            app, _, home = self.start(server, system, state_text="-1.AAAA", apart=True)
            app.send_signal(signal.SIGTERM)
            rc, (out, err) = self.end(app, apart=True)
        finally:
            server.close()
        self.check_ended_and_saved(rc, out + err, home, system)
        with open(os.path.join(home, "config", "Tavenor", WINDOW_NAME, WINDOW_NAME + ".log"), encoding="utf-8",
                  errors="replace") as f:
            logged = f.read()
        self.assertEqual(out, "", "nothing on standard output")
        for line in ("STARTING NEW LOG", "Plugin version", "System information:", "Running from:",
                     "Added plugin instance", "Running as: Standalone"):
            self.assertIn(line, logged)
            self.assertNotIn(line, err)
        self.assertIn("Saved state not restored", logged)
        self.assertEqual(sum("Saved state not restored" in line for line in err.splitlines()), 1, err)
        records = [line for line in err.splitlines() if " tid=" in line]
        self.assertTrue(records, err)
        for record in records:
            self.assertRegex(record, r" tid=\d+ \[[WEC]\] ", "only warnings and errors reach the terminal")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: StandaloneWindowTest.py STANDALONE X_WINDOW_REQUEST")
    STANDALONE, X_WINDOW_REQUEST = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
