"""The simulator's raw REPL, raw-paste flow control, resets and MicroPython modules,
driven over its pseudo-terminal as a program would."""

import base64
import hashlib
import os
import random
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from consolelink import RAW_BANNER, Console, start_sim, transcript_entries  # noqa: E402

BANNER = (b'MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version\r\n'
          b'Type "help()" for more information.\r\n')


class SimTestCase(unittest.TestCase):
    def start(self, *options):
        sim = start_sim(*options)
        self.addCleanup(sim.work.cleanup)
        self.addCleanup(sim.stop)
        console = Console(sim.address)
        self.addCleanup(console.close)
        self.assertEqual(console.read_until(b">>> "), BANNER + b">>> ")
        return sim, console

    def paste_entries(self, sim):
        return [e for e in transcript_entries(sim.transcript) if e.get("mode") == "raw-paste"]


class RawModeTest(SimTestCase):
    def test_enter_execute_and_leave(self):
        sim, c = self.start()
        c.send(b"\x01")
        self.assertEqual(c.read_until(RAW_BANNER), b"\r\n" + RAW_BANNER)
        # Ctrl-A again: the banner once more, without the leading line end.
        c.send(b"\x01")
        self.assertEqual(c.read_until(RAW_BANNER), RAW_BANNER)
        cases = [
            ("print(6 * 7)", b"42\r\n", b""),
            ("1 + 1", b"", b""),  # a file, not a prompt: expressions print nothing
            ("print('a')\nprint('b')", b"a\r\nb\r\n", b""),
            ("1/0", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                         b"ZeroDivisionError: divide by zero\r\n"),
            ("def f():\n    return undefined\nprint('x')\nf()", b"x\r\n",
             b'Traceback (most recent call last):\r\n  File "<stdin>", line 4, in <module>\r\n'
             b'  File "<stdin>", line 2, in f\r\nNameError: name \'undefined\' isn\'t defined\r\n'),
            # Lines as MicroPython names them: an unclosed bracket fails where the next
            # value comes, or after the last line.
            ("print(1\nprint(2)", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 2\r\n'
                                       b"SyntaxError: invalid syntax\r\n"),
            ("print(1", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 2\r\n'
                             b"SyntaxError: invalid syntax\r\n"),
            ("x = [1,\n 2,\n 3 4]", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 3\r\n'
                                         b"SyntaxError: invalid syntax\r\n"),
            ("x = = 1\nprint(2)", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1\r\n'
                                      b"SyntaxError: invalid syntax\r\n"),
            ("import os\nos.remove('missing')", b"",
             b'Traceback (most recent call last):\r\n  File "<stdin>", line 2, in <module>\r\n'
             b"OSError: [Errno 2] ENOENT\r\n"),
        ]
        for code, out, err in cases:
            with self.subTest(code=code):
                self.assertEqual(c.raw_exec(code), (out, err))
        # Nothing is echoed and the whole exchange is framed: check one exactly.
        c.send(b"print('z')\x04")
        self.assertEqual(c.read_until(b"\x04>"), b"OKz\r\n\x04\x04>")
        raw_lines = [e["line"] for e in transcript_entries(sim.transcript) if e.get("mode") == "raw"]
        self.assertEqual(raw_lines[0], "<^A>")
        self.assertIn("print(1\nprint(2)<^D>", raw_lines)
        self.assertEqual(raw_lines[-1], "print('z')<^D>")

    def test_globals_are_shared_and_kept_by_ctrl_b(self):
        _, c = self.start("--qzbot-ready")
        c.statement("x = 5")
        c.enter_raw()
        self.assertEqual(c.raw_exec("y = x + 1\nprint(type(qzbot).__name__)"), (b"Strider\r\n", b""))
        self.assertEqual(c.leave_raw(), b"\r\n" + BANNER + b">>> ")
        self.assertEqual(c.statement("print(x, y)"), b"print(x, y)\r\n5 6\r\n>>> ")

    def test_ctrl_c_clears_the_program_typed_so_far(self):
        _, c = self.start()
        c.enter_raw()
        c.send(b"print('lost')\x03")
        self.assertEqual(c.raw_exec("print('kept')"), (b"kept\r\n", b""))

    def test_empty_ctrl_d_soft_reboots_and_loses_globals(self):
        for options, control_object in (((), b"False"), (("--qzbot-ready",), b"True")):
            with self.subTest(options=options):
                _, c = self.start(*options)
                c.enter_raw()
                c.raw_exec("x = 1\nimport os\nos.mkdir('kept')")
                c.send(b"\x04")
                self.assertEqual(c.read_until(RAW_BANNER), b"OK\r\nMPY: soft reboot\r\n" + RAW_BANNER)
                out, err = c.raw_exec("print('x' in globals(), 'qzbot' in globals())\nprint(os)")
                self.assertEqual(out, b"False " + control_object + b"\r\n")
                self.assertIn(b"NameError: name 'os' isn't defined", err)
                # The file system outlives the reboot.
                self.assertEqual(c.raw_exec("import os\nprint(os.listdir())"), (b"['kept']\r\n", b""))

    def test_friendly_ctrl_d_soft_reboots(self):
        _, c = self.start()
        c.statement("x = 1")
        c.send(b"\x04")
        self.assertEqual(c.read_until(b">>> "), b"\r\nMPY: soft reboot\r\n" + BANNER + b">>> ")
        self.assertIn(b"NameError", c.statement("x"))

    def test_sys_exit_soft_reboots(self):
        _, c = self.start()
        c.enter_raw()
        c.raw_exec("x = 1")
        c.send(b"import sys\nsys.exit()\x04")
        self.assertEqual(c.read_until(RAW_BANNER), b"OK\x04\x04MPY: soft reboot\r\n" + RAW_BANNER)
        self.assertIn(b"NameError", c.raw_exec("x")[1])

    def test_interrupt_ends_a_running_program(self):
        _, c = self.start()
        c.enter_raw()
        c.send(b"import time\nprint('start')\ntime.sleep(30)\x04")
        self.assertEqual(c.read_until(b"start\r\n"), b"OKstart\r\n")
        c.send(b"\x03")
        reply = c.read_until(b"\x04>")
        # The interrupt may strike while print() is still returning (line 2).
        self.assertRegex(reply, rb'^\x04Traceback \(most recent call last\):\r\n  File "<stdin>", line [23], '
                                rb"in <module>\r\nKeyboardInterrupt: \r\n\x04>$")
        self.assertEqual(c.raw_exec("print(1)"), (b"1\r\n", b""))

    def test_without_raw_mode_ctrl_a_is_an_ordinary_character(self):
        _, c = self.start("--no-raw")
        c.send(b"\x01")
        # A program waiting for the raw prompt times out: only the echo comes.
        self.assertEqual(c.read_for(1.0), b"\x01")
        c.send(b"\x03")
        c.read_until(b">>> ")
        self.assertEqual(c.statement("print(2)"), b"print(2)\r\n2\r\n>>> ")


class RawPasteTest(SimTestCase):
    PROGRAM = "n = 0\n" + "".join("n += %d\n" % i for i in range(60)) + "print(n)\n"

    def test_flow_control_with_a_window_smaller_than_the_program(self):
        sim, c = self.start("--paste-window", "16")
        c.enter_raw()
        c.send(b"\x05A\x01")
        self.assertEqual(c.read_exactly(5), b"R\x01\x10\x00\x01")
        data = self.PROGRAM.encode()
        self.assertGreater(len(data), 20 * 16)
        # Send exactly what has been granted, and count the grants.
        granted, sent, grants = 32, 0, 0
        while sent < len(data):
            if sent == granted:
                self.assertEqual(c.read_exactly(1), b"\x01")
                granted += 16
                grants += 1
            size = min(granted, len(data)) - sent
            c.send(data[sent:sent + size])
            sent += size
        c.send(b"\x04")
        rest = c.read_until(b"\x04>")
        # Grants still due come before the end mark's acknowledgement.
        tail_grants = rest.index(b"\x04")
        self.assertEqual(rest[:tail_grants], b"\x01" * tail_grants)
        self.assertEqual(grants + tail_grants, len(data) // 16)
        self.assertEqual(rest[tail_grants:], b"\x04%d\r\n\x04\x04>" % sum(range(60)))
        entries = self.paste_entries(sim)
        pieces = [e["line"] for e in entries if e.get("kind") == "piece"]
        self.assertTrue(all(len(p) <= 16 for p in pieces[:-1]))
        self.assertEqual("".join(pieces), self.PROGRAM + "<^D>")
        self.assertEqual(entries[-1], {"t": entries[-1]["t"], "line": self.PROGRAM + "<^D>", "mode": "raw-paste"})

    def test_client_honouring_flow_control_runs_large_programs(self):
        for window in ("1", "7", "128"):
            with self.subTest(window=window):
                _, c = self.start("--paste-window", window)
                c.enter_raw()
                out, err, got_window = c.paste_exec(self.PROGRAM)
                self.assertEqual((out, err, got_window), (b"%d\r\n" % sum(range(60)), b"", int(window)))

    def test_a_program_that_overruns_its_window_is_caught_and_not_run(self):
        sim, c = self.start("--paste-window", "16")
        c.enter_raw()
        c.send(b"\x05A\x01")
        c.read_exactly(5)
        # 3 windows at once where 2 were granted.
        program = b"open('ran', 'w').close()\n" + b"#" * 40 + b"\n"
        self.assertGreater(len(program), 32)
        c.send(program + b"\x04")
        self.assertEqual(c.read_until(b"\x04>"),
                         b'\x04\x04Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                         b"OSError: [Errno 105] ENOBUFS\r\n\x04>")
        self.assertFalse(os.path.exists(os.path.join(sim.fs, "ran")))
        kinds = [e.get("kind") for e in self.paste_entries(sim)]
        self.assertIn("overrun", kinds)
        # The console is back in raw mode and in step.
        self.assertEqual(c.raw_exec("print(3)"), (b"3\r\n", b""))

    def test_syntax_error_ends_reception_early(self):
        sim, c = self.start("--paste-window", "32")
        c.enter_raw()
        program = "x = = 1\nprint(2)\n" + "open('ran', 'w').close()\n" * 20
        out, err, _ = c.paste_exec(program)
        self.assertEqual((out, err), (b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1\r\n'
                                           b"SyntaxError: invalid syntax\r\n"))
        self.assertFalse(os.path.exists(os.path.join(sim.fs, "ran")))
        entries = self.paste_entries(sim)
        self.assertIn("abort", [e.get("kind") for e in entries])
        # The statement entry holds what the program sent before it stopped: more than
        # the console took, less than the whole program.
        sent = entries[-1]["line"]
        self.assertTrue(sent.endswith("<^D>"))
        self.assertTrue(program.startswith(sent[:-4]))
        self.assertLess(len(sent) - 4, len(program))
        self.assertGreater(len(sent) - 4, 32)

    def test_valid_programs_are_never_ended_early(self):
        # Blocks that only later lines complete: try/except, if/else, decorators,
        # continued lines, strings over several lines.
        program = ("try:\n    a = 1\nexcept Exception:\n    pass\nfinally:\n    b = 2\n"
                   "if a:\n    c = 3\nelif b:\n    c = 4\nelse:\n    c = 5\n"
                   "def deco(f):\n    return f\n@deco\ndef g(p,\n      q):\n    '''doc\n    more'''\n"
                   "    return (p +\n  q)\n"
                   "with open('w.txt', 'w') as f, \\\n     open('v.txt', 'w') as h:\n    f.write('1')\n"
                   "s = '''one\ntwo\n'''\nprint(g(a, b), c, len(s))\n")
        _, c = self.start("--paste-window", "1")
        c.enter_raw()
        self.assertEqual(c.paste_exec(program)[:2], (b"3 3 8\r\n", b""))

    def test_ctrl_c_ends_reception(self):
        _, c = self.start()
        c.enter_raw()
        c.send(b"\x05A\x01")
        c.read_exactly(5)
        c.send(b"x = 1\n\x03")
        self.assertEqual(c.read_until(b"\x04>"), b"\x04\x04KeyboardInterrupt: \r\n\x04>")
        self.assertIn(b"NameError", c.raw_exec("x")[1])

    def test_console_without_raw_paste_answers_r0(self):
        sim, c = self.start("--no-raw-paste")
        c.enter_raw()
        c.send(b"\x05A\x01")
        self.assertEqual(c.read_until(b">"), b"R\x00>")
        # The program falls back to plain raw mode.
        self.assertEqual(c.raw_exec("print(5)"), (b"5\r\n", b""))
        raw_lines = [e["line"] for e in transcript_entries(sim.transcript) if e.get("mode") == "raw"]
        self.assertEqual(raw_lines[-2:], ["<^E>A<^A>", "print(5)<^D>"])

    def test_pacing_applies_in_raw_paste(self):
        _, c = self.start("--baud", "9600")
        c.enter_raw()
        start = time.monotonic()
        out, err, _ = c.paste_exec(self.PROGRAM)
        elapsed = time.monotonic() - start
        self.assertEqual((out, err), (b"%d\r\n" % sum(range(60)), b""))
        # A lower bound only: the program's bytes cannot cross a 9600 baud line faster.
        self.assertGreaterEqual(elapsed, 0.9 * len(self.PROGRAM) * 10 / 9600)


PAYLOAD_PROGRAM = """\
import binascii, hashlib, io
{decompressor_import}
src = binascii.a2b_base64({b64!r}.encode())
h = hashlib.sha256()
with open('payload.bin', 'wb') as f:
{body}
print(binascii.hexlify(h.digest()).decode())
"""
DEFLATE_BODY = """\
    d = deflate.DeflateIO(io.BytesIO(src), deflate.ZLIB)
    buf = bytearray(100)
    while True:
        n = d.readinto(buf)
        if not n:
            break
        f.write(buf[:n])
        h.update(buf[:n])
"""
ZLIB_BODY = """\
    data = zlib.decompress(src)
    for i in range(0, len(data), 100):
        f.write(data[i:i + 100])
        h.update(data[i:i + 100])
"""


def payload():
    rng = random.Random(7)
    data = bytes(rng.randrange(0, 16) for _ in range(3000)) + b"\r\n" * 50
    return data, base64.b64encode(zlib.compress(data)).decode()


class ModulesTest(SimTestCase):
    def run_payload(self, options, module, body):
        data, b64 = payload()
        sim, c = self.start(*options)
        c.enter_raw()
        program = PAYLOAD_PROGRAM.format(decompressor_import="import " + module, b64=b64, body=body)
        out, err, _ = c.paste_exec(program)
        return sim, data, out, err

    def test_payload_decompressed_in_pieces_and_checked(self):
        for options, module, body in (((), "deflate", DEFLATE_BODY), (("--zlib-only",), "zlib", ZLIB_BODY)):
            with self.subTest(options=options):
                sim, data, out, err = self.run_payload(options, module, body)
                self.assertEqual(err, b"")
                self.assertEqual(out, hashlib.sha256(data).hexdigest().encode() + b"\r\n")
                with open(os.path.join(sim.fs, "payload.bin"), "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_missing_modules_cannot_be_imported(self):
        for options, present, missing in (((), ("deflate", "hashlib", "binascii", "io"), ("zlib",)),
                                          (("--zlib-only",), ("zlib",), ("deflate",)),
                                          (("--no-deflate",), ("binascii",), ("deflate", "zlib")),
                                          (("--no-hashlib",), ("deflate",), ("hashlib",))):
            with self.subTest(options=options):
                _, c = self.start(*options)
                c.enter_raw()
                for name in present:
                    self.assertEqual(c.raw_exec("import " + name), (b"", b""))
                for name in missing:
                    self.assertEqual(c.raw_exec("import " + name)[1],
                                     b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                                     b"ImportError: no module named '%s'\r\n" % name.encode())

    def test_module_edge_cases_as_micropython(self):
        _, c = self.start()
        c.enter_raw()
        good = zlib.compress(b"hello")
        cases = [
            # A digest ends the hash.
            ("h = hashlib.sha256(b'abc')\nh.digest()\nh.update(b'x')", b"", b"ValueError: hash is final"),
            ("h = hashlib.sha256('abc')\nprint(h.digest() == hashlib.sha256(b'abc').digest())", b"True\r\n", b""),
            # Lenient base64: outside the alphabet is skipped; a wrong length fails.
            ("print(binascii.a2b_base64(b'YW Jj\\nZA=='), binascii.a2b_base64('YWJj!ZA=='))",
             b"b'abcd' b'abcd'\r\n", b""),
            ("binascii.a2b_base64(b'YWJjZ')", b"", b"ValueError: incorrect padding"),
            ("print(binascii.b2a_base64(b'abcd'), binascii.b2a_base64(b'abcd', newline=False))",
             b"b'YWJjZA==\\n' b'YWJjZA=='\r\n", b""),
            ("print(binascii.hexlify(b'ab\\x01'), binascii.hexlify(b'ab', ':'))", b"b'616201' b'61:62'\r\n", b""),
            ("d = deflate.DeflateIO(io.BytesIO(%r), deflate.ZLIB)\nprint(d.read(2), d.read())" % good,
             b"b'he' b'llo'\r\n", b""),
            ("b = bytearray(3)\nd = deflate.DeflateIO(io.BytesIO(%r))\nprint(d.readinto(b), b, d.readinto(b), "
             "d.readinto(b))" % good, b"3 bytearray(b'lol') 2 0\r\n", b""),
            ("deflate.DeflateIO(io.BytesIO(b'not zlib data at all'), deflate.ZLIB).read()", b"",
             b"OSError: [Errno 22] EINVAL"),
            ("deflate.DeflateIO(io.BytesIO(%r), deflate.ZLIB).read()" % (good[:-1] + bytes([good[-1] ^ 1])), b"",
             b"OSError: [Errno 22] EINVAL"),
            ("deflate.DeflateIO(io.BytesIO(%r), deflate.ZLIB).read()" % good[:6], b"", b"EOFError: "),
            ("print(deflate.AUTO, deflate.RAW, deflate.ZLIB, deflate.GZIP)", b"0 1 2 3\r\n", b""),
        ]
        c.raw_exec("import binascii, hashlib, deflate, io")
        for code, out, error_line in cases:
            with self.subTest(code=code):
                got_out, got_err = c.raw_exec(code)
                self.assertEqual(got_out, out)
                if error_line:
                    self.assertTrue(got_err.endswith(error_line + b"\r\n"), got_err)
                else:
                    self.assertEqual(got_err, b"")


if __name__ == "__main__":
    unittest.main()
