"""The simulator served on a TCP port instead of a pseudo-terminal."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from consolelink import ROBOT_SIM, Console, start_sim, transcript_entries  # noqa: E402


def load_simulator():
    import importlib.util
    spec = importlib.util.spec_from_file_location("robot_sim", ROBOT_SIM)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class TcpTest(unittest.TestCase):
    def start(self, *options):
        sim = start_sim("--tcp", "0", *options)
        self.addCleanup(sim.work.cleanup)
        self.addCleanup(sim.stop)
        return sim

    def connect(self, sim):
        console = Console(sim.address)
        self.addCleanup(console.close)
        return console

    def test_port_zero_picks_a_free_port_and_serves_the_console(self):
        sim = self.start()
        self.assertRegex(sim.address, r"^tcp://127\.0\.0\.1:[1-9][0-9]*$")
        c = self.connect(sim)
        # The banner waited for the first client.
        self.assertTrue(c.read_until(b">>> ").startswith(b"MicroPython v1.28.0"))
        self.assertEqual(c.statement("print(1 + 1)"), b"print(1 + 1)\r\n2\r\n>>> ")
        c.enter_raw()
        self.assertEqual(c.paste_exec("print('raw')")[:2], (b"raw\r\n", b""))
        self.assertEqual([e["line"] for e in transcript_entries(sim.transcript)][:1], ["print(1 + 1)"])

    def test_a_client_going_away_is_a_pulled_cable(self):
        sim = self.start()
        c = self.connect(sim)
        c.read_until(b">>> ")
        c.statement("x = 41")
        # The statement's prompt comes while nobody is connected (its echo may have
        # reached the first client before it went) and waits for the next one.
        c.send(b"import time; time.sleep(1); x += 1\r\n")
        c.close()
        again = self.connect(sim)
        self.assertIn(again.read_until(b">>> "), (b">>> ", b"import time; time.sleep(1); x += 1\r\n>>> "))
        self.assertEqual(again.statement("x"), b"x\r\n42\r\n>>> ")

    def test_a_client_closed_by_the_writer_leaves_the_reader_serving(self):
        # A send that fails closes the client from the writer's thread, possibly just as
        # the reader polls it: the reader must wait for the next client, not stop reading.
        link = load_simulator().TcpLink(0)
        self.addCleanup(link.close)
        first = socket.create_connection(("127.0.0.1", link.port))
        self.addCleanup(first.close)
        deadline = time.monotonic() + 10
        while link.client is None and time.monotonic() < deadline:
            self.assertEqual(link._receive(0.2, 64), b"")
        self.assertIsNotNone(link.client)
        link.client.close()
        self.assertEqual(link._receive(0.2, 64), b"")
        self.assertIsNone(link.client)
        second = socket.create_connection(("127.0.0.1", link.port))
        self.addCleanup(second.close)
        while link.client is None and time.monotonic() < deadline:
            self.assertEqual(link._receive(0.2, 64), b"")
        self.assertIsNotNone(link.client)
        second.sendall(b"6 * 7\r")
        received = b""
        while not received.endswith(b"\r") and time.monotonic() < deadline:
            received += link._receive(0.2, 64) or b""
        self.assertEqual(received, b"6 * 7\r")

    def test_one_client_at_a_time(self):
        sim = self.start()
        first = self.connect(sim)
        first.read_until(b">>> ")
        second = self.connect(sim)
        second.send(b"print('second')\r\n")
        # The second one waits while the first is connected...
        self.assertEqual(second.read_for(0.5), b"")
        self.assertEqual(first.statement("print('first')"), b"print('first')\r\nfirst\r\n>>> ")
        first.close()
        # ...and is served once it has gone.
        self.assertEqual(second.read_until(b">>> "), b"print('second')\r\nsecond\r\n>>> ")

    def test_vanish_closes_the_port(self):
        sim = self.start()
        c = self.connect(sim)
        c.read_until(b">>> ")
        host, port = sim.address[len("tcp://"):].rsplit(":", 1)
        sim.command("vanish")
        with self.assertRaises(EOFError):
            c.read_until(b"never", timeout=5)
        with self.assertRaises(OSError):
            socket.create_connection((host, int(port)), timeout=5).close()

    def test_pacing_applies(self):
        sim = self.start("--baud", "4800")
        c = self.connect(sim)
        c.read_until(b">>> ")
        statement = "x = '%s'" % ("a" * 200)
        start = time.monotonic()
        c.statement(statement)
        # Lower bound only: the echo cannot cross a 4800 baud line faster.
        self.assertGreaterEqual(time.monotonic() - start, 0.9 * len(statement) * 10 / 4800)


if __name__ == "__main__":
    unittest.main()
