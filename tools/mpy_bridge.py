#!/usr/bin/env python3
"""Real MicroPython behind a serial-like port.

Runs MicroPython's WebAssembly port (npm package @micropython/micropython-webassembly-pyscript,
installed by "npm ci --prefix tools") under node through tools/mpy_bridge.mjs, and
serves its REPL, MicroPython's own friendly and raw REPL code, on a pseudo-terminal
(--link PATH, default in a temporary directory; prints "PORT <path>") or on
127.0.0.1:PORT (--tcp PORT, 0 for a free one; prints "PORT tcp://127.0.0.1:<port>"),
as a board would serve it on its serial line:
  - the port prints LF line ends where a board prints CR LF: an LF not after a CR goes
    out as CR LF;
  - the banner waits in the line before anything is sent (without the port's leading
    CR LF);
  - Ctrl-D on an empty line soft-reboots as on a board: "MPY: soft reboot" CR LF, the
    globals gone, the REPL started again in its mode;
  - --baud N paces both directions at N baud, 10 bits a byte.

The file system is the port's in-memory one: the current directory /robot starts as a
copy of --fs DIR and is copied back into DIR (DIR made equal to it) by the "sync"
command and at the end. The control module QZ_Strider (class Strider with the
simulator's methods and trivial bodies: no servos, no action groups) is importable, and
qzbot = Strider(duration=500) exists from the start and after each soft reboot.

Raw-paste: the port cannot read its input while it compiles, so the bridge speaks the
raw-paste protocol itself as MicroPython documents it (answers "R" 0x01, the window
increment, 0x01; grants each window as it takes it; acknowledges the end with EOT) and
then runs the program through the port's raw REPL, whose "OK" it leaves out: what
follows (output, EOT, error text, EOT, ">") is the port's own. With --no-raw-paste the
port itself answers (it is asked with a command letter it does not know: "R" 0x00 ">").

Differences from a board: running code cannot be interrupted (the interrupt character
acts between statements only); os errors carry the port's errno numbers (a missing file
is "OSError: 44", not "[Errno 2] ENOENT"); binascii is micropython-lib's Python version
(its tracebacks show its own frames, and a2b_base64 takes bytes only); zlib exists
beside deflate; a raw-paste program is compiled only once it is complete (no early end
on a syntax error, no overrun check); a raw-paste program holding bytes 1 or 2 is
refused as a syntax error.

stdin commands, each answered "ACK <command>": "sync", "quit". End of stdin (when it is a
pipe or a socket), SIGTERM and SIGINT end the bridge (the files are copied back first);
started in the background (stdin /dev/null, a file, or a terminal it is not in the
foreground of), it serves until a signal.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robot_sim  # noqa: E402  (the pseudo-terminal and TCP line, with pacing)

TOOLS = os.path.dirname(os.path.abspath(__file__))
NODE_SCRIPT = os.path.join(TOOLS, "mpy_bridge.mjs")
PACKAGE = os.path.join(TOOLS, "node_modules", "@micropython", "micropython-webassembly-pyscript")
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
BANNER_END = b'Type "help()" for more information.\r\n'
FRIENDLY, RAW, PASTE = "friendly", "raw", "raw-paste"
SYNTAX_ERROR = (b'Traceback (most recent call last):\r\n  File "<stdin>", line 1\r\n'
                b"SyntaxError: invalid syntax\r\n")


def missing_requirement():
    """Why the bridge cannot run here, or None."""
    if shutil.which("node") is None:
        return "node is not installed"
    if not os.path.isfile(os.path.join(PACKAGE, "micropython.mjs")):
        return "the MicroPython package is not installed (npm ci --prefix tools)"
    return None


class Bridge:
    def __init__(self, args):
        self.args = args
        self.cleanup = []
        self.fs = os.path.abspath(args.fs) if args.fs else None
        if self.fs is None:
            self.fs = tempfile.mkdtemp(prefix="mpy-fs-")
            self.cleanup.append(self.fs)
        os.makedirs(self.fs, exist_ok=True)
        if args.tcp is not None:
            self.link = robot_sim.TcpLink(args.tcp)
        else:
            path = args.link
            if not path:
                path_dir = tempfile.mkdtemp(prefix="mpy-port-")
                self.cleanup.append(path_dir)
                path = os.path.join(path_dir, "ttyMPY")
            self.link = robot_sim.PtyLink(os.path.abspath(path))
        self.link.set_baud(args.baud)
        self.control_r, self.control_w = os.pipe()
        self.node = subprocess.Popen(
            ["node", NODE_SCRIPT, "--fs", self.fs, "--control", str(self.control_r)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            pass_fds=(self.control_r,), cwd=TOOLS)
        os.close(self.control_r)
        self.lock = threading.Lock()
        self.mode = FRIENDLY
        self.tail = b""
        self.drop_ok = 0
        self.synced = threading.Event()
        self.started = threading.Event()
        self.reply_lock = threading.Lock()
        # The program's side.
        self.raw_line = bytearray()
        self.last_mode = FRIENDLY
        self.held = bytearray()
        self.paste = bytearray()
        self.stopping = False

    # ---- MicroPython's output ----
    def output_loop(self):
        last_cr = False
        fd = self.node.stdout.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                break
            out = bytearray()
            for byte in data:
                with self.lock:
                    if self.drop_ok:
                        # The port's "OK" after a raw-paste program: the bridge has
                        # acknowledged it with EOT already.
                        self.drop_ok -= 1
                        continue
                if byte == 0x0A and not last_cr:
                    out += b"\r"
                    self.notice(b"\r")
                last_cr = byte == 0x0D
                out.append(byte)
                self.notice(bytes([byte]))
            self.started.set()
            self.link.write(bytes(out))
        if not self.stopping:
            sys.stderr.write("mpy_bridge: MicroPython ended\n")
            self.finish(1)

    def notice(self, data):
        """Follows the REPL's mode in what it prints."""
        self.tail = (self.tail + data)[-len(RAW_BANNER):]
        with self.lock:
            if self.tail == RAW_BANNER:
                self.mode = RAW
            elif self.tail.endswith(BANNER_END):
                self.mode = FRIENDLY

    def error_loop(self):
        for line in self.node.stderr:
            if line.strip() == b"SYNCED":
                self.synced.set()
            else:
                sys.stderr.write("mpy_bridge: " + line.decode("utf-8", "replace"))

    # ---- what the program sends ----
    def to_port(self, data):
        if data:
            try:
                self.node.stdin.write(data)
                self.node.stdin.flush()
            except (BrokenPipeError, ValueError):
                pass

    def input_loop(self):
        while True:
            data = self.link.read(0.2)
            if data is None:
                return
            out = bytearray()
            for byte in data:
                out += self.take(byte)
            self.to_port(bytes(out))

    def take(self, byte):
        with self.lock:
            mode = self.mode
        if mode == RAW and self.last_mode != RAW:
            self.raw_line.clear()
        self.last_mode = mode
        if mode == PASTE:
            return self.paste_byte(byte)
        if mode == FRIENDLY:
            return bytes([byte])
        # Raw mode: the raw-paste command is only a command on an empty line.
        if self.held or (byte == 0x05 and not self.raw_line):
            self.held.append(byte)
            if self.held in (b"\x05", b"\x05A"):
                return b""
            held = bytes(self.held)
            self.held.clear()
            if held == b"\x05A\x01":
                return self.start_paste()
            out = bytearray()
            for b in held:
                out += self.raw_byte(b)
            return bytes(out)
        return self.raw_byte(byte)

    def raw_byte(self, byte):
        if byte in (0x01, 0x03, 0x04):
            self.raw_line.clear()
        elif byte == 0x02:
            self.raw_line.clear()
            with self.lock:
                self.mode = FRIENDLY
        else:
            self.raw_line.append(byte)
        return bytes([byte])

    def start_paste(self):
        if self.args.no_raw_paste:
            # The port answers a raw-paste command it does not know: "R" 0x00 ">".
            return b"\x05B\x01"
        window = self.args.paste_window
        with self.lock:
            self.mode = PASTE
        self.paste.clear()
        self.link.write(b"R\x01" + struct.pack("<H", window) + b"\x01")
        return b""

    def paste_byte(self, byte):
        if byte == 0x03:
            with self.lock:
                self.mode = RAW
            self.link.write(b"\x04\x04KeyboardInterrupt: \r\n\x04>")
            return b""
        if byte == 0x04:
            with self.lock:
                self.mode = RAW
            self.link.write(b"\x04")
            program = bytes(self.paste)
            if not program:
                return self.empty_paste()
            if b"\x01" in program or b"\x02" in program:
                self.link.write(b"\x04" + SYNTAX_ERROR + b"\x04>")
                return b""
            with self.lock:
                self.drop_ok += 2
            return program + b"\x04"
        self.paste.append(byte)
        if len(self.paste) % self.args.paste_window == 0:
            self.link.write(b"\x01")
        return b""

    def empty_paste(self):
        # An empty program runs as nothing; the port's raw REPL would soft-reboot on it.
        self.link.write(b"\x04\x04>")
        return b""

    # ---- control ----
    def reply(self, text):
        with self.reply_lock:
            sys.stdout.write(text + "\n")
            sys.stdout.flush()

    def control_loop(self):
        if not robot_sim.stdin_carries_commands():
            return
        for line in sys.stdin:
            command = line.strip()
            if not command:
                continue
            if command == "sync":
                self.synced.clear()
                os.write(self.control_w, b"sync\n")
                if not self.synced.wait(30):
                    self.reply("ERR sync: no answer")
                    continue
            elif command == "quit":
                self.reply("ACK quit")
                self.finish()
            else:
                self.reply("ERR %s: unknown command" % command)
                continue
            self.reply("ACK " + command)
        # The end of a pipe or socket is the end of whoever drove the bridge; the end of
        # /dev/null or a file is no such thing (started in the background): serve on.
        if robot_sim.stdin_is_stream():
            self.finish()

    def finish(self, code=0):
        self.stopping = True
        try:
            if self.node.poll() is None:
                try:
                    self.node.stdin.close()
                except OSError:
                    pass
                try:
                    self.node.wait(10)
                except subprocess.TimeoutExpired:
                    self.node.kill()
            self.link.close()
            for d in self.cleanup:
                shutil.rmtree(d, ignore_errors=True)
            sys.stdout.flush()
        finally:
            os._exit(code)

    def run(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: self.finish())
        for target in (self.output_loop, self.error_loop):
            threading.Thread(target=target, daemon=True).start()
        # The port is ready once its banner has come.
        if not self.started.wait(60):
            sys.stderr.write("mpy_bridge: MicroPython did not start\n")
            self.finish(1)
        threading.Thread(target=self.input_loop, daemon=True).start()
        threading.Thread(target=self.control_loop, daemon=True).start()
        self.reply("PORT " + self.link.address())
        threading.Event().wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--link", metavar="PATH",
                        help="symbolic link to create to the pseudo-terminal (default: in a temporary directory)")
    parser.add_argument("--tcp", type=int, metavar="PORT",
                        help="serve on 127.0.0.1:PORT instead of a pseudo-terminal (0: a free port)")
    parser.add_argument("--fs", metavar="DIR",
                        help="files the console starts with, and where they are copied back (default: none)")
    parser.add_argument("--baud", type=int, default=0, metavar="N",
                        help="pace the line at N baud, 10 bits a byte, both ways (default 0: no pacing)")
    parser.add_argument("--paste-window", type=int, default=128, metavar="N",
                        help="raw-paste window increment in bytes (default 128)")
    parser.add_argument("--no-raw-paste", action="store_true",
                        help='raw mode without raw-paste: the port answers "R\\\\x00>"')
    args = parser.parse_args()
    if args.tcp is not None and args.link:
        parser.error("--link and --tcp exclude each other")
    if args.baud < 0:
        parser.error("--baud must not be negative")
    if not 1 <= args.paste_window <= 0xFFFF:
        parser.error("--paste-window must be 1 to 65535")
    problem = missing_requirement()
    if problem:
        sys.stderr.write("mpy_bridge: %s\n" % problem)
        sys.exit(2)
    Bridge(args).run()


if __name__ == "__main__":
    main()
