"""The simulator served as a WebREPL: a WebSocket that asks for a password first."""

import base64
import hashlib
import os
import socket
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from consolelink import DEADLINE, Console, start_sim  # noqa: E402

PASSWORD = "s3cret-pass"


class WebSocketConsole(Console):
    """A WebSocket client: masked frames out, the server's frames unwrapped in."""

    def __init__(self, address, key=b"dGhlIHNhbXBsZSBub25jZQ=="):
        host, port = address[5:].rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=DEADLINE)
        self.fd = None
        self.buffer = bytearray()
        self.frames = bytearray()
        self.closed_by_server = False
        self.sock.sendall(b"GET / HTTP/1.1\r\nHost: " + host.encode() + b"\r\nUpgrade: websocket\r\n"
                          b"Connection: Upgrade\r\nSec-WebSocket-Key: " + key + b"\r\n"
                          b"Sec-WebSocket-Version: 13\r\n\r\n")
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.sock.recv(4096)
            if not data:
                raise EOFError("no upgrade")
            head += data
        self.response, rest = head.split(b"\r\n\r\n", 1)
        self.frames += rest
        self.sock.setblocking(False)

    def send_frame(self, opcode, payload, mask=b"\x11\x22\x33\x44"):
        size = len(payload)
        if size < 126:
            head = struct.pack(">BB", 0x80 | opcode, 0x80 | size)
        elif size < 0x10000:
            head = struct.pack(">BBH", 0x80 | opcode, 0x80 | 126, size)
        else:
            head = struct.pack(">BBQ", 0x80 | opcode, 0x80 | 127, size)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
        super().send(head + mask + masked)

    def send(self, data):
        self.send_frame(1, bytes(data))

    def _frame(self):
        buf = self.frames
        if len(buf) < 2:
            return None
        self.last_opcode = buf[0] & 0x0F
        if buf[1] & 0x80:
            raise AssertionError("the server masked its frame")
        size, at = buf[1] & 0x7F, 2
        if size == 126:
            if len(buf) < 4:
                return None
            size, at = struct.unpack(">H", bytes(buf[2:4]))[0], 4
        elif size == 127:
            if len(buf) < 10:
                return None
            size, at = struct.unpack(">Q", bytes(buf[2:10]))[0], 10
        if len(buf) < at + size:
            return None
        payload = bytes(buf[at:at + size])
        del buf[:at + size]
        return self.last_opcode, payload

    def _receive(self, timeout):
        frame = self._frame()
        if frame is None:
            self.frames += super()._receive(timeout)
            frame = self._frame()
            if frame is None:
                return b""
        opcode, payload = frame
        if opcode == 8:
            self.closed_by_server = True
            raise EOFError("the server closed the connection")
        return payload if opcode in (1, 2) else b""

    def login(self, password=PASSWORD):
        self.read_until(b"Password: ")
        self.send((password + "\r").encode())


class WebReplTest(unittest.TestCase):
    def start(self, *options):
        sim = start_sim("--webrepl", "0", "--password", PASSWORD, *options)
        self.addCleanup(sim.work.cleanup)
        self.addCleanup(sim.stop)
        return sim

    def connect(self, sim):
        console = WebSocketConsole(sim.address)
        self.addCleanup(console.close)
        return console

    def test_the_upgrade_answers_the_key(self):
        sim = self.start()
        self.assertRegex(sim.address, r"^ws://127\.0\.0\.1:[1-9][0-9]*$")
        c = self.connect(sim)
        self.assertTrue(c.response.startswith(b"HTTP/1.1 101 "))
        # The example key of the WebSocket protocol and its accept value.
        self.assertIn(b"\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", c.response)

    def test_a_right_password_gives_the_console(self):
        sim = self.start()
        c = self.connect(sim)
        self.assertEqual(c.read_until(b"Password: "), b"Password: ")
        c.send((PASSWORD + "\r").encode())
        self.assertEqual(c.read_until(b">>> "), b"\r\nWebREPL connected\r\n>>> ")
        self.assertEqual(c.statement("print(6 * 7)"), b"print(6 * 7)\r\n42\r\n>>> ")
        c.enter_raw()
        self.assertEqual(c.raw_exec("print('raw')"), (b"raw\r\n", b""))
        # A program larger than one window and than one short frame.
        program = "x = 0\n" + "x += 1\n" * 300 + "print(x)"
        out, err, window = c.paste_exec(program)
        self.assertEqual((out, err), (b"300\r\n", b""))
        self.assertGreater(window, 0)

    def test_a_wrong_password_is_denied_and_closed(self):
        sim = self.start()
        for typed in ("wrong", "", PASSWORD + "x", PASSWORD[:-1]):
            with self.subTest(typed=typed):
                c = self.connect(sim)
                c.login(typed)
                self.assertEqual(c.read_until(b"denied\r\n"), b"\r\nAccess denied\r\n")
                with self.assertRaises(EOFError):
                    c.read_until(b">>> ", timeout=5)
                self.assertTrue(c.closed_by_server)
        # The console is still there for the next client.
        c = self.connect(sim)
        c.login()
        c.read_until(b">>> ")
        self.assertEqual(c.statement("1 + 1"), b"1 + 1\r\n2\r\n>>> ")

    def test_frames_of_every_length_class_and_pings(self):
        sim = self.start()
        c = self.connect(sim)
        c.login()
        c.read_until(b">>> ")
        c.send_frame(9, b"are you there")
        for size in (125, 126, 65535, 65536):
            with self.subTest(size=size):
                text = "s = '" + "a" * size + "'"
                c.send_frame(1, text.encode() + b"\r")
                c.read_until(b">>> ")
                self.assertEqual(c.statement("len(s)"), b"len(s)\r\n%d\r\n>>> " % size)

    def test_a_request_without_a_key_is_refused(self):
        sim = self.start()
        host, port = sim.address[5:].rsplit(":", 1)
        with socket.create_connection((host, int(port)), timeout=DEADLINE) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 400 "))


if __name__ == "__main__":
    unittest.main()
