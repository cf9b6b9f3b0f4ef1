"""The fault proxy between a program and the simulator: statement counting in every
REPL mode, and each way of failing statement K."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from consolelink import FAULT_PROXY, Console, ToolProcess, start_sim, transcript_entries  # noqa: E402

EIO = (b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
       b"OSError: [Errno 5] EIO\r\n")
PASTE_PROGRAM = "open('s4', 'w').close()\n" + "# padding\n" * 20 + "print('four')\n"


class Task:
    """What a program does: statements 1 and 2 at the friendly prompt, 3 in raw mode, 4
    in raw-paste mode (several windows of 16 bytes), 5 at the friendly prompt again.
    Statements 2 to 4 each leave a file s2, s3, s4 behind."""

    def __init__(self, console):
        self.c = console

    def step(self, number):
        c = self.c
        if number == 1:
            return c.statement("import os")
        if number == 2:
            return c.statement("open('s2', 'w').close()")
        if number == 3:
            c.enter_raw()
            return c.raw_exec("open('s3', 'w').close()\nprint('three')")
        if number == 4:
            return c.paste_exec(PASTE_PROGRAM)
        c.leave_raw()
        return c.statement("print('five')")

    # The console's reply to each statement when nothing fails.
    GOOD = {
        2: b"open('s2', 'w').close()\r\n>>> ",
        3: (b"three\r\n", b""),
        4: (b"four\r\n", b"", 16),
    }


class ProxyTestCase(unittest.TestCase):
    def start(self, *proxy_options, sim_options=(), tcp=False):
        sim = start_sim("--paste-window", "16", *(("--tcp", "0") if tcp else ()), *sim_options)
        self.addCleanup(sim.work.cleanup)
        self.addCleanup(sim.stop)
        self.log = os.path.join(sim.work.name, "statements.jsonl")
        where = ["--tcp", "0"] if tcp else ["--link", os.path.join(sim.work.name, "ttyPROXY")]
        proxy = ToolProcess(FAULT_PROXY, ["--to", sim.address, "--log", self.log] + where + list(proxy_options))
        self.addCleanup(proxy.stop)
        console = Console(proxy.address)
        self.addCleanup(console.close)
        console.read_until(b">>> ")
        return sim, proxy, console

    def logged(self):
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def sent_to_console(self, sim):
        return [e["line"] for e in transcript_entries(sim.transcript) if e.get("kind") is None]


class CountingTest(ProxyTestCase):
    def test_statements_of_every_mode_are_counted(self):
        for tcp in (False, True):
            with self.subTest(tcp=tcp):
                sim, proxy, c = self.start("--count-only", tcp=tcp)
                c.statement("a = 1")
                c.statement("")                         # an empty line: no statement
                c.send(b"b = 2\x03")                    # dropped by the interrupt
                c.read_until(b">>> ")
                c.send(b"for i in range(2):\r\n")     # a compound statement, line by line
                c.read_until(b"... ")
                c.send(b"  pass\r\n\r\n")
                c.read_until(b">>> ")
                c.enter_raw()
                c.raw_exec("print(1)\nprint(2)")
                c.send(b"\x04")                         # soft reboot: no statement
                c.read_until(b"raw REPL; CTRL-B to exit\r\n>")
                c.paste_exec("x = 3\n" * 10)
                c.raw_exec("\x05x = 4")                 # a program that merely starts with Ctrl-E
                c.leave_raw()
                c.statement("print(5)")
                proxy.command("count")
                self.assertIn("COUNT 8", proxy.lines)
                self.assertEqual([(e["n"], e["mode"], e["statement"], e.get("dropped", False))
                                  for e in self.logged()],
                                 [(1, "friendly", "a = 1", False),
                                  (2, "friendly", "b = 2", True),
                                  (3, "friendly", "for i in range(2):", False),
                                  (4, "friendly", "  pass", False),
                                  (5, "raw", "print(1)\nprint(2)", False),
                                  (6, "raw-paste", "x = 3\n" * 10, False),
                                  (7, "raw", "<^E>x = 4", False),
                                  (8, "friendly", "print(5)", False)])
                # Everything reached the console unchanged.
                self.assertIn("print(1)\nprint(2)<^D>", self.sent_to_console(sim))

    def test_raw_paste_refused_falls_back_to_raw(self):
        sim, proxy, c = self.start("--count-only", sim_options=("--no-raw-paste",))
        c.enter_raw()
        c.send(b"\x05A\x01")
        self.assertEqual(c.read_until(b">"), b"R\x00>")
        self.assertEqual(c.raw_exec("print(6)"), (b"6\r\n", b""))
        self.assertEqual([(e["n"], e["mode"]) for e in self.logged()], [(1, "raw")])


class FaultTest(ProxyTestCase):
    def run_until(self, c, k):
        task = Task(c)
        for number in range(1, k):
            task.step(number)
        return task

    def test_traceback_now_and_late(self):
        for mode in ("traceback-now", "traceback-late"):
            for k in (2, 3, 4):
                with self.subTest(mode=mode, k=k):
                    sim, proxy, c = self.start("--fail", str(k), "--mode", mode)
                    task = self.run_until(c, k)
                    start = time.monotonic()
                    reply = task.step(k)
                    elapsed = time.monotonic() - start
                    expected = {2: b"open('s2', 'w').close()\r\n" + EIO + b">>> ",
                                3: (b"", EIO), 4: (b"", EIO, 16)}[k]
                    self.assertEqual(reply, expected)
                    if mode == "traceback-late":
                        self.assertGreaterEqual(elapsed, 0.3)
                    # K never reached the console.
                    self.assertFalse(os.path.exists(os.path.join(sim.fs, "s%d" % k)))
                    self.assertFalse(any("s%d" % k in line for line in self.sent_to_console(sim)))
                    # The console is still in step for the statements after K.
                    for number in range(k + 1, 5):
                        self.assertEqual(task.step(number), Task.GOOD[number])
                    task.step(5)
                    self.assertEqual(c.statement("print(sorted(os.listdir()))"),
                                     b"print(sorted(os.listdir()))\r\n%r\r\n>>> " %
                                     sorted("s%d" % n for n in (2, 3, 4) if n != k))
                    self.assertEqual(self.logged()[k - 1]["fault"], mode)

    def test_slow_reply_is_whole_but_late(self):
        for k in (2, 3, 4):
            with self.subTest(k=k):
                sim, proxy, c = self.start("--fail", str(k), "--mode", "slow")
                task = self.run_until(c, k)
                start = time.monotonic()
                self.assertEqual(task.step(k), Task.GOOD[k])
                # Three pieces, each after a pause of 400 ms.
                self.assertGreaterEqual(time.monotonic() - start, 3 * 0.4)
                self.assertTrue(os.path.exists(os.path.join(sim.fs, "s%d" % k)))
                # Only K is slow.
                for number in range(k + 1, 5):
                    self.assertEqual(task.step(number), Task.GOOD[number])

    def test_garbled_reply(self):
        for k in (2, 3, 4):
            with self.subTest(k=k):
                sim, proxy, c = self.start("--fail", str(k), "--mode", "garbled")
                task = self.run_until(c, k)
                if k == 2:
                    c.send(b"print('twenty-two')\r\n")
                    got = c.read_until(b">>> ")
                    good = b"print('twenty-two')\r\ntwenty-two\r\n>>> "
                    written = False
                elif k == 3:
                    c.enter_raw()
                    c.send(b"open('s3', 'w').close()\nprint('three')\x04")
                    got = c.read_until(b"\x04>")
                    good = b"OKthree\r\n\x04\x04>"
                    written = True
                else:
                    out, err, _ = c.paste_exec(PASTE_PROGRAM)
                    got, good = out + b"|" + err, b"four\r\n|"
                    written = True
                self.assertEqual(len(got), len(good))
                flipped = [i for i in range(len(got)) if got[i] != good[i]]
                self.assertTrue(1 <= len(flipped) <= 3, got)
                self.assertTrue(all(got[i] == good[i] ^ 0x80 for i in flipped))
                # The output is garbled, not the framing nor the prompt (paste_exec
                # checks the raw-paste framing itself).
                if k < 4:
                    self.assertTrue(got.endswith(b">>> " if k == 2 else b"\x04\x04>"))
                self.assertEqual(os.path.exists(os.path.join(sim.fs, "s%d" % k)), written)

    def test_cut_before_and_after(self):
        for mode in ("cut-before", "cut-after"):
            for k in (2, 3, 4):
                with self.subTest(mode=mode, k=k):
                    sim, proxy, c = self.start("--fail", str(k), "--mode", mode)
                    task = self.run_until(c, k)
                    with self.assertRaises((EOFError, TimeoutError)) as caught:
                        task.step(k)
                    self.assertIsInstance(caught.exception, EOFError)
                    proxy.wait_line("CUT")
                    reached = mode == "cut-after"
                    deadline = time.monotonic() + 10
                    while reached and not os.path.exists(os.path.join(sim.fs, "s%d" % k)):
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.05)
                    self.assertEqual(os.path.exists(os.path.join(sim.fs, "s%d" % k)), reached)
                    self.assertEqual(any("s%d" % k in line for line in self.sent_to_console(sim)), reached)
                    # The statement before K reached the console.
                    before = {2: "import os", 3: "open('s2', 'w').close()", 4: "s3"}[k]
                    self.assertTrue(any(before in line for line in self.sent_to_console(sim)))
                    self.assertFalse(os.path.exists(proxy.address))


if __name__ == "__main__":
    unittest.main()
