"""Test support: starts the robot console simulator (and the tools around it) as child
processes and talks to a console over its pseudo-terminal or TCP port, reading until
markers rather than sleeping."""

import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(ROOT, "tools")
ROBOT_SIM = os.path.join(TOOLS, "robot_sim.py")
FAULT_PROXY = os.path.join(TOOLS, "fault_proxy.py")
MPY_BRIDGE = os.path.join(TOOLS, "mpy_bridge.py")

RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
DEADLINE = 20.0


class ToolProcess:
    """A tool that prints "PORT <address>" on stdout once its console can be reached,
    and takes control commands on stdin."""

    def __init__(self, script, args, cwd=None):
        self.process = subprocess.Popen(
            [sys.executable, script] + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            cwd=cwd)
        self.lines = []
        self.pending = bytearray()
        self.address = self.wait_line("PORT ")[5:]

    def wait_line(self, prefix, timeout=DEADLINE):
        """The next stdout line starting with prefix (every line read is kept in lines)."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                raw, _, rest = bytes(self.pending).partition(b"\n")
                self.pending = bytearray(rest)
                text = raw.decode("utf-8", "replace")
                self.lines.append(text)
                if text.startswith(prefix):
                    return text
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no line starting %r in %r" % (prefix, self.lines))
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                data = os.read(self.process.stdout.fileno(), 65536)
                if not data:
                    raise EOFError("the tool ended before printing %r" % prefix)
                self.pending += data

    def command(self, line):
        self.process.stdin.write(line.encode("utf-8") + b"\n")
        self.process.stdin.flush()
        return self.wait_line("ACK " + line)

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.terminate()
                try:
                    self.process.wait(5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        self.process.stdout.close()


class Console:
    """The program's end of the line: a pseudo-terminal opened like a serial device, or
    a TCP connection."""

    def __init__(self, address):
        self.sock = None
        self.fd = None
        if address.startswith("tcp://"):
            host, port = address[6:].rsplit(":", 1)
            self.sock = socket.create_connection((host, int(port)), timeout=DEADLINE)
            self.sock.setblocking(False)
        else:
            self.fd = os.open(address, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            # TCSANOW: what waits in the line (the banner) must not be flushed away.
            tty.setraw(self.fd, termios.TCSANOW)
        self.buffer = bytearray()

    def fileno(self):
        return self.sock.fileno() if self.sock is not None else self.fd

    def send(self, data):
        view = memoryview(bytes(data))
        deadline = time.monotonic() + DEADLINE
        while view:
            try:
                n = self.sock.send(view) if self.sock is not None else os.write(self.fd, view)
                view = view[n:]
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise TimeoutError("the line takes nothing")
                select.select([], [self.fileno()], [], 0.05)

    def _receive(self, timeout):
        ready, _, _ = select.select([self.fileno()], [], [], max(timeout, 0))
        if not ready:
            return b""
        try:
            data = self.sock.recv(65536) if self.sock is not None else os.read(self.fd, 65536)
        except BlockingIOError:
            return b""
        except OSError:
            raise EOFError("the line is gone")
        if not data:
            raise EOFError("the line is gone")
        return data

    def read_until(self, marker, timeout=DEADLINE):
        """Everything up to and including marker; TimeoutError (holding what came) when
        it does not come."""
        deadline = time.monotonic() + timeout
        while True:
            end = self.buffer.find(marker)
            if end >= 0:
                end += len(marker)
                data = bytes(self.buffer[:end])
                del self.buffer[:end]
                return data
            left = deadline - time.monotonic()
            if left <= 0:
                error = TimeoutError("no %r in %r" % (marker, bytes(self.buffer)))
                error.received = bytes(self.buffer)
                raise error
            self.buffer += self._receive(min(left, 0.2))

    def read_exactly(self, count, timeout=DEADLINE):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("only %r of %d bytes" % (bytes(self.buffer), count))
            self.buffer += self._receive(min(left, 0.2))
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    def read_for(self, seconds):
        """All that comes within seconds (for checking that nothing comes)."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            try:
                self.buffer += self._receive(min(left, 0.1))
            except EOFError:
                break
        data = bytes(self.buffer)
        self.buffer.clear()
        return data

    def close(self):
        if self.sock is not None:
            self.sock.close()
        if self.fd is not None:
            os.close(self.fd)

    # ---- the REPL's protocols, as a program would speak them ----
    def statement(self, text):
        """One statement at the friendly prompt; its reply up to the next prompt."""
        self.send(text.encode("utf-8") + b"\r\n")
        return self.read_until(b">>> ")

    def enter_raw(self):
        self.send(b"\r\x03")
        self.read_until(b">>> ")
        self.send(b"\x01")
        return self.read_until(RAW_BANNER)

    def raw_exec(self, code):
        """A program in raw mode: (output, error) as bytes."""
        self.send(code.encode("utf-8") + b"\x04")
        ok = self.read_exactly(2)
        if ok != b"OK":
            raise AssertionError("raw mode answered %r" % ok)
        out = self.read_until(b"\x04")[:-1]
        err = self.read_until(b"\x04")[:-1]
        prompt = self.read_exactly(1)
        if prompt != b">":
            raise AssertionError("no raw prompt but %r" % prompt)
        return out, err

    def paste_exec(self, code, chunk=None):
        """A program in raw-paste mode, honouring the flow control: (output, error,
        window). chunk bounds each write (default: as much as the window allows)."""
        data = code.encode("utf-8") if isinstance(code, str) else bytes(code)
        self.send(b"\x05A\x01")
        answer = self.read_exactly(2)
        if answer != b"R\x01":
            raise AssertionError("raw-paste refused: %r" % answer)
        window = int.from_bytes(self.read_exactly(2), "little")
        remaining = window
        sent = 0
        while sent < len(data):
            while remaining == 0 or self.buffer or self._ready():
                flow = self.read_exactly(1)
                if flow == b"\x01":
                    remaining += window
                elif flow == b"\x04":
                    # The console ends reception early.
                    self.send(b"\x04")
                    return self._paste_result(window, early=True)
                else:
                    raise AssertionError("unexpected flow byte %r" % flow)
            size = min(remaining, len(data) - sent)
            if chunk is not None:
                size = min(size, chunk)
            self.send(data[sent:sent + size])
            sent += size
            remaining -= size
        self.send(b"\x04")
        return self._paste_result(window)

    def _ready(self):
        ready, _, _ = select.select([self.fileno()], [], [], 0)
        if ready:
            self.buffer += self._receive(0)
        return bool(self.buffer)

    def _paste_result(self, window, early=False):
        # The console acknowledges the end mark (window grants may come before it);
        # when it ended reception itself, that EOT has been read already.
        while not early:
            byte = self.read_exactly(1)
            if byte == b"\x04":
                break
            if byte != b"\x01":
                raise AssertionError("unexpected byte %r before the end mark" % byte)
        out = self.read_until(b"\x04")[:-1]
        err = self.read_until(b"\x04")[:-1]
        prompt = self.read_exactly(1)
        if prompt != b">":
            raise AssertionError("no raw prompt but %r" % prompt)
        return out, err, window

    def leave_raw(self):
        self.send(b"\x02")
        return self.read_until(b">>> ")


def start_sim(*options, fs=None, transcript=None):
    """The simulator with a fresh file system directory (or fs) and a transcript."""
    work = tempfile.TemporaryDirectory(prefix="simtest-")
    fs = fs or os.path.join(work.name, "fs")
    os.makedirs(fs, exist_ok=True)
    transcript = transcript or os.path.join(work.name, "transcript.jsonl")
    args = ["--fs", fs, "--transcript", transcript] + list(options)
    if "--tcp" not in options and "--webrepl" not in options:
        args += ["--link", os.path.join(work.name, "ttyROBOT")]
    tool = ToolProcess(ROBOT_SIM, args)
    tool.work = work
    tool.fs = fs
    tool.transcript = transcript
    return tool


def transcript_entries(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n")]
    except FileNotFoundError:
        return []
