"""The bridge to real MicroPython (its WebAssembly port under node), and the simulator
checked against it byte for byte in the REPL's modes."""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from consolelink import MPY_BRIDGE, RAW_BANNER, TOOLS, Console, ToolProcess, start_sim  # noqa: E402
from test_robot_sim_raw import DEFLATE_BODY, PAYLOAD_PROGRAM, payload  # noqa: E402

sys.path.insert(0, TOOLS)
import mpy_bridge  # noqa: E402

MISSING = mpy_bridge.missing_requirement()

# What a program sends, and the marker that ends the console's answer. The raw-paste
# steps exercise the bridge's side of the protocol; everything else is MicroPython's.
STEPS = [
    (b"x = 5\r\n", b">>> "),
    (b"\x03", b">>> "),
    (b"\x01", RAW_BANNER),
    (b"\x01", RAW_BANNER),
    (b"print(x * 6)\x04", b"\x04>"),
    (b"x\x04", b"\x04>"),
    (b"1/0\x04", b"\x04>"),
    (b"def f():\n  return 1/0\nf()\x04", b"\x04>"),
    (b"print(1\x04", b"\x04>"),
    (b"x = = 1\nprint(2)\x04", b"\x04>"),
    (b"print(1\nprint(2)\x04", b"\x04>"),
    (b"y = [1,\n 2,\n 3 4]\x04", b"\x04>"),
    (b"undefined_name\x04", b"\x04>"),
    (b"abc\x03print('after ctrl-c')\x04", b"\x04>"),
    (b"raise OSError(5)\x04", b"\x04>"),
    (b"import deflate, hashlib, io\nh = hashlib.sha256(b'a')\nh.digest()\nh.digest()\x04", b"\x04>"),
    (b"deflate.DeflateIO(io.BytesIO(b'xx'), deflate.ZLIB).read()\x04", b"\x04>"),
    (b"deflate.DeflateIO(io.BytesIO(b'x\\x9c\\xcbH\\xcd'), deflate.ZLIB).read()\x04", b"\x04>"),
    (b"\x05A\x01", b"R\x01\x80\x00\x01"),
    (b"print(123)\x04", b"\x04>"),
    (b"\x05A\x01", b"R\x01\x80\x00\x01"),
    (b"1/0\x04", b"\x04>"),
    (b"\x05A\x01", b"R\x01\x80\x00\x01"),
    (b"\x04", b"\x04>"),
    (b"\x05A\x01", b"R\x01\x80\x00\x01"),
    (b"x = 1\n\x03", b"\x04>"),
    (b"\x05B\x01", b">"),
    (b"y = 1\x04", b"\x04>"),
    (b"\x04", RAW_BANNER),
    (b"print(y)\x04", b"\x04>"),
    (b"import sys\nsys.exit()\x04", RAW_BANNER),
    (b"\x02", b">>> "),
    (b"\x02", b">>> "),
    (b"\x04", b">>> "),
    (b"\x03", b">>> "),
]


def normalized(reply):
    """The banner's first line names the version and machine: the rest must agree."""
    return re.sub(rb"MicroPython v[^\r]*\r\n", b"<banner>\r\n", reply)


@unittest.skipIf(MISSING, "real MicroPython is not here: %s" % MISSING)
class BridgeTest(unittest.TestCase):
    def start_bridge(self, *options):
        bridge = ToolProcess(MPY_BRIDGE, list(options))
        self.addCleanup(bridge.stop)
        console = Console(bridge.address)
        self.addCleanup(console.close)
        banner = console.read_until(b">>> ")
        self.assertRegex(banner, rb'^MicroPython v1\.\d+\.\d+ on [^\r]*\r\nType "help\(\)" for more information\.\r\n>>> $')
        return bridge, console

    def replies(self, console):
        out = []
        for data, marker in STEPS:
            console.send(data)
            try:
                out.append(normalized(console.read_until(marker, timeout=10)))
            except TimeoutError as e:
                out.append(b"<no answer> " + e.received)
        return out

    def test_simulator_prints_as_micropython(self):
        _, real = self.start_bridge()
        expected = self.replies(real)
        sim = start_sim()
        self.addCleanup(sim.work.cleanup)
        self.addCleanup(sim.stop)
        simulated = Console(sim.address)
        self.addCleanup(simulated.close)
        simulated.read_until(b">>> ")
        for (data, _), want, got in zip(STEPS, expected, self.replies(simulated)):
            with self.subTest(sent=data):
                self.assertEqual(got, want)
        # A few answers spelled out, as MicroPython gives them.
        self.assertEqual(expected[2], b"\r\n" + RAW_BANNER)
        self.assertEqual(expected[4], b"OK30\r\n\x04\x04>")
        self.assertEqual(expected[-9], b"R\x00>")
        self.assertEqual(expected[-8], b"OK\x04\x04>")
        self.assertEqual(expected[-7], b"OK\r\nMPY: soft reboot\r\n" + RAW_BANNER)

    def test_control_object_and_handshake(self):
        _, c = self.start_bridge()
        self.assertEqual(c.statement("qzbot.read_all_servo()"),
                         b"qzbot.read_all_servo()\r\n[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]\r\n>>> ")
        self.assertEqual(c.statement("from QZ_Strider import Strider"), b"from QZ_Strider import Strider\r\n>>> ")
        self.assertEqual(c.statement("qzbot = Strider(duration = 500)"), b"qzbot = Strider(duration = 500)\r\n>>> ")
        for call in ("qzbot.set_servo(1, 1600, 500)", "qzbot.set_offset(2, -5)", "qzbot.set_angleoffset(3)",
                     "qzbot.save_offset()", "qzbot.leg_set_ik(1, (0, 0, 0), 500)", "qzbot.action_run('0')",
                     "qzbot.stop_action()", "qzbot.set_default_pose(duration = 500)"):
            self.assertEqual(c.statement(call), call.encode() + b"\r\n>>> ")
        self.assertEqual(c.statement("qzbot.read_all_offset()"),
                         b"qzbot.read_all_offset()\r\n[0, -5, 0, 0, 0, 0, 0, 0, 3]\r\n>>> ")
        # A soft reboot drops the program's globals and brings the control object back.
        c.statement("z = 1")
        c.send(b"\x04")
        c.read_until(b">>> ")
        self.assertIn(b"NameError", c.statement("z"))
        self.assertEqual(c.statement("print(type(qzbot).__name__)"), b"print(type(qzbot).__name__)\r\nStrider\r\n>>> ")

    def test_files_in_and_out(self):
        fs = tempfile.TemporaryDirectory(prefix="mpyfs-")
        self.addCleanup(fs.cleanup)
        with open(os.path.join(fs.name, "1.rob"), "wb") as f:
            f.write(b"first\rline")
        with open(os.path.join(fs.name, "old.txt"), "w") as f:
            f.write("old")
        bridge, c = self.start_bridge("--fs", fs.name)
        self.assertEqual(c.statement("import os; print(sorted(os.listdir()))"),
                         b"import os; print(sorted(os.listdir()))\r\n['1.rob', 'old.txt']\r\n>>> ")
        self.assertEqual(c.statement("print(repr(open('1.rob').read()))"),
                         b"print(repr(open('1.rob').read()))\r\n'first\\rline'\r\n>>> ")
        c.enter_raw()
        self.assertEqual(c.raw_exec("f = open('new.bin', 'wb')\nprint(f.write(b'\\x00\\r\\n'))\nf.close()\n"
                                    "os.remove('old.txt')"), (b"3\r\n", b""))
        bridge.command("sync")
        self.assertEqual(sorted(os.listdir(fs.name)), ["1.rob", "new.bin"])
        with open(os.path.join(fs.name, "new.bin"), "rb") as f:
            self.assertEqual(f.read(), b"\x00\r\n")

    def test_payload_through_raw_paste(self):
        data, b64 = payload()
        fs = tempfile.TemporaryDirectory(prefix="mpyfs-")
        self.addCleanup(fs.cleanup)
        bridge, c = self.start_bridge("--fs", fs.name, "--paste-window", "64")
        c.enter_raw()
        program = PAYLOAD_PROGRAM.format(decompressor_import="import deflate", b64=b64, body=DEFLATE_BODY)
        out, err, window = c.paste_exec(program)
        self.assertEqual((out, err, window), (hashlib.sha256(data).hexdigest().encode() + b"\r\n", b"", 64))
        bridge.command("sync")
        with open(os.path.join(fs.name, "payload.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_background_serves_past_the_end_of_stdin(self):
        # Started with stdin on /dev/null, as a shell's "&" with no terminal gives it: the
        # end of that input is no request to end; a signal is.
        process = subprocess.Popen([sys.executable, MPY_BRIDGE, "--tcp", "0"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE)
        self.addCleanup(process.wait, 30)
        self.addCleanup(process.terminate)
        line = process.stdout.readline().decode()
        self.assertTrue(line.startswith("PORT tcp://"), line)
        c = Console(line[5:].strip())
        self.addCleanup(c.close)
        c.read_until(b">>> ")
        self.assertEqual(c.statement("print(6 * 7)"), b"print(6 * 7)\r\n42\r\n>>> ")
        self.assertIsNone(process.poll())
        process.terminate()
        self.assertEqual(process.wait(30), 0)

    def test_tcp(self):
        bridge = ToolProcess(MPY_BRIDGE, ["--tcp", "0"])
        self.addCleanup(bridge.stop)
        self.assertRegex(bridge.address, r"^tcp://127\.0\.0\.1:\d+$")
        c = Console(bridge.address)
        self.addCleanup(c.close)
        c.read_until(b">>> ")
        self.assertEqual(c.statement("print(2 ** 10)"), b"print(2 ** 10)\r\n1024\r\n>>> ")


if __name__ == "__main__":
    unittest.main()
