#!/usr/bin/env python3
"""Fault proxy between a program and a robot console (the simulator, the MicroPython
bridge or anything else that serves one on a pseudo-terminal or a TCP port).

It offers its own port to the program, a pseudo-terminal (symbolic link, --link) or a
TCP port (--tcp PORT, 0 for a free one), prints "PORT <path>" or
"PORT tcp://127.0.0.1:<port>" on stdout, and connects to the console at --to (a device
path or tcp://HOST:PORT). Everything passes through unchanged except statement K
(--fail K), which fails in one way (--mode):

  cut-before      the link closes before K reaches the console
  cut-after       K reaches the console and runs; the link closes before its reply
                  comes back (after the reply is complete, or --reply-wait seconds)
  traceback-now   K is not sent; the program gets at once the console's answer to a
                  failing statement ending in "OSError: [Errno 5] EIO": at the friendly
                  prompt the echo, CR LF, the traceback and ">>> "; in raw mode "OK",
                  EOT, the traceback, EOT, ">"; in raw-paste mode the proxy grants the
                  windows itself, ends the console's raw-paste with an empty program
                  (whose answer it swallows) and answers EOT, EOT, the traceback, EOT, ">"
  traceback-late  the same, but everything after the echo (or "OK", or the first EOT)
                  comes 300 ms late
  slow            K runs; its reply comes in three pieces, each after a 400 ms pause (the
                  last piece is the prompt's last two bytes)
  garbled         K runs; up to three bytes of its reply have their top bit flipped:
                  bytes of its output or error text, or (when it printed nothing) the
                  reply's first byte

Statements, counted from 1 in the order they start:
  - at the friendly prompt, a line: its first byte starts it (a line end alone starts
    none) and CR or LF ends it (LF right after CR belongs to it); the interrupt
    character drops it. Ctrl-A, Ctrl-B, Ctrl-D on an empty line are no statements.
  - in raw mode, the program before Ctrl-D; in raw-paste mode, the program before its
    EOT. The raw-paste command (Ctrl-E "A" Ctrl-A) and Ctrl-D on an empty program (a soft
    reboot) are no statements; Ctrl-C, Ctrl-A and Ctrl-B drop a program begun.
  Raw mode is entered when the program has sent Ctrl-A and the console has printed
  "raw REPL; CTRL-B to exit" CR LF ">"; it is left with Ctrl-B. Raw-paste is entered when
  the console answers "R" 0x01 (its two window bytes are read), not on "R" 0x00.

--log PATH appends one JSON line per statement: {"n": number, "mode": "friendly" |
"raw" | "raw-paste", "statement": text with control bytes as <^X>} plus "fault": MODE for
statement K and "dropped": true for one the program dropped. --count-only (the default
when there is no --fail) changes nothing and only counts.

stdout: "PORT ..." first; "FAULT K MODE" when statement K starts; "CUT" once the link is
cut. stdin commands: "count" (answered "COUNT N" with the statements so far, then
"ACK count") and "quit". After a cut the proxy stays until "quit", end of stdin or
SIGTERM; its port is gone (link removed or TCP port closed).
"""

import argparse
import json
import os
import select
import shutil
import signal
import socket
import sys
import tempfile
import termios
import time
import tty

FRIENDLY, RAW, PASTE_WAIT, PASTE = "friendly", "raw", "paste-wait", "raw-paste"
MODES = ("cut-before", "cut-after", "traceback-now", "traceback-late", "slow", "garbled")
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
EIO_TRACEBACK = (b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                 b"OSError: [Errno 5] EIO\r\n")
LATE = 0.3
PAUSE = 0.4


def readable(data):
    out = []
    for ch in bytes(data).decode("utf-8", "replace"):
        code = ord(ch)
        if ch in "\t\n\r":
            out.append(ch)
        elif code < 0x20:
            out.append("<^%s>" % chr(code + 0x40))
        elif code == 0x7F:
            out.append("<^?>")
        else:
            out.append(ch)
    return "".join(out)


class ProgramPty:
    """The program's side as a pseudo-terminal (our end is the master)."""

    def __init__(self, link_path):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.link_path = link_path
        if os.path.lexists(link_path):
            os.remove(link_path)
        os.symlink(os.ttyname(self.slave), link_path)
        self.address = link_path

    def fds(self):
        return [self.master]

    def readable(self, fd):
        try:
            return os.read(self.master, 65536)
        except (BlockingIOError, InterruptedError):
            return b""

    def send(self, data):
        deadline = time.monotonic() + 2.0
        while data and time.monotonic() < deadline:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                select.select([], [self.master], [], 0.05)

    def close(self):
        try:
            os.remove(self.link_path)
        except OSError:
            pass
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class ProgramTcp:
    """The program's side as a TCP port: one client at a time; what comes for the
    program while none is connected waits (up to 4 KB)."""

    def __init__(self, port):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.address = "tcp://127.0.0.1:%d" % self.listener.getsockname()[1]
        self.client = None
        self.backlog = bytearray()

    def fds(self):
        return [self.client if self.client is not None else self.listener]

    def readable(self, sock):
        if self.client is None:
            self.client, _ = self.listener.accept()
            self.client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            waiting, self.backlog = bytes(self.backlog), bytearray()
            self.send(waiting)
            return b""
        try:
            data = self.client.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.client.close()
            self.client = None
        return data

    def send(self, data):
        if self.client is None:
            self.backlog += data[:max(4096 - len(self.backlog), 0)]
        elif data:
            try:
                self.client.sendall(data)
            except OSError:
                pass

    def close(self):
        for sock in (self.client, self.listener):
            if sock is not None:
                sock.close()


class ConsoleLink:
    """Our connection to the console: a serial-like device or a TCP port."""

    def __init__(self, address):
        self.sock = None
        self.fd = None
        if address.startswith("tcp://"):
            host, port = address[len("tcp://"):].rsplit(":", 1)
            self.sock = socket.create_connection((host, int(port)), timeout=10)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        else:
            self.fd = os.open(address, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            # TCSANOW: what waits in the line (the banner) must reach the program.
            tty.setraw(self.fd, termios.TCSANOW)

    def fileno(self):
        return self.sock.fileno() if self.sock is not None else self.fd

    def read(self):
        try:
            if self.sock is not None:
                return self.sock.recv(65536)
            return os.read(self.fd, 65536)
        except (BlockingIOError, InterruptedError):
            return None
        except OSError:
            return b""

    def send(self, data):
        if self.sock is not None:
            self.sock.sendall(data)
            return
        while data:
            try:
                data = data[os.write(self.fd, data):]
            except BlockingIOError:
                select.select([], [self.fd], [], 0.05)

    def close(self):
        if self.sock is not None:
            self.sock.close()
        else:
            os.close(self.fd)


class Statement:
    def __init__(self, number, mode):
        self.number = number
        self.mode = mode
        self.text = bytearray()
        self.faulty = False
        self.swallowed = False  # not sent to the console: the proxy answers
        self.ended = False


class ReplyWatch:
    """Finds the reply to the faulty statement in what the console prints: after the
    echo of its line end (friendly) or its end mark (raw modes), up to the prompt
    (">>> " or "... ") or the raw prompt after the last EOT."""

    def __init__(self, statement):
        self.statement = statement
        self.eots = 0
        self.echo_done = statement.mode != FRIENDLY
        self.reply = bytearray()
        self.deadline = None

    def take(self, byte):
        """'pass' (not part of the reply), 'hold' (part of it) or 'end' (its last byte)."""
        if byte == 0x04:
            self.eots += 1
        if not self.statement.ended:
            return "pass"
        if not self.echo_done:
            self.reply.append(byte)
            if self.reply.endswith(b"\r\n"):
                self.echo_done = True
                self.reply.clear()
            return "pass"
        self.reply.append(byte)
        if self.statement.mode == FRIENDLY:
            done = self.reply.endswith(b">>> ") or self.reply.endswith(b"... ")
        else:
            done = byte == ord(">") and self.eots >= (3 if self.statement.mode == PASTE else 2)
        return "end" if done else "hold"


class Proxy:
    def __init__(self, args):
        self.args = args
        self.link_dir = None
        if args.tcp is not None:
            self.program = ProgramTcp(args.tcp)
        else:
            if not args.link:
                self.link_dir = tempfile.mkdtemp(prefix="robot-proxy-")
                args.link = os.path.join(self.link_dir, "ttyPROXY")
            self.program = ProgramPty(os.path.abspath(args.link))
        self.console = ConsoleLink(args.to)
        self.log = open(args.log, "a", encoding="utf-8") if args.log else None
        self.count = 0
        self.mode = FRIENDLY
        self.current = None
        self.last_cr = False
        self.swallow_lf = False
        self.held = bytearray()
        self.raw_requested = False
        self.tail = bytearray()
        self.paste_answer = None
        self.window = 128
        self.swallowed_paste = 0
        self.mute_console = None  # swallowing the console's answer to an emptied raw-paste
        self.watch = None
        # What goes to the program, in order: (pause before it, bytes). A pause counts
        # from when the bytes before it went, so that pauses never shrink under load.
        self.queue = []
        self.head_since = 0.0
        self.for_console = bytearray()
        self.cut = False

    # ---- output to the program ----
    def to_program(self, data, delay=0.0):
        if not data:
            return
        if not self.queue:
            self.head_since = time.monotonic()
        self.queue.append((delay, bytes(data)))

    def next_due(self):
        return self.head_since + self.queue[0][0]

    def flush_due(self):
        while self.queue and time.monotonic() >= self.next_due():
            self.program.send(self.queue.pop(0)[1])
            self.head_since = time.monotonic()

    def say(self, text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    # ---- statements ----
    def begin(self, mode):
        self.count += 1
        self.current = Statement(self.count, mode)
        if self.count != self.args.fail:
            return
        self.current.faulty = True
        fault = self.args.mode
        self.say("FAULT %d %s" % (self.count, fault))
        if fault == "cut-before":
            self.write_log(self.current)
            self.do_cut()
        elif fault.startswith("traceback"):
            self.current.swallowed = True
            if mode == PASTE:
                # The console waits in raw-paste for a program it will never get: end
                # it empty, and answer the program's flow control here.
                self.to_console(b"\x04")
                self.mute_console = 0
                self.swallowed_paste = 0
        else:
            self.watch = ReplyWatch(self.current)

    def end(self, dropped=False):
        statement = self.current
        self.current = None
        statement.ended = True
        self.write_log(statement, dropped)
        if self.watch is not None and self.watch.statement is statement:
            if dropped:
                self.watch = None
            else:
                self.watch.deadline = time.monotonic() + self.args.reply_wait
        if statement.swallowed:
            self.answer_locally(statement, dropped)

    def write_log(self, statement, dropped=False):
        if self.log is None:
            return
        entry = {"n": statement.number, "mode": statement.mode, "statement": readable(statement.text)}
        if statement.faulty:
            entry["fault"] = self.args.mode
        if dropped:
            entry["dropped"] = True
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def answer_locally(self, statement, dropped):
        late = LATE if self.args.mode == "traceback-late" else 0.0
        if statement.mode == FRIENDLY:
            if not dropped:
                self.to_program(b"\r\n")
                self.to_program(EIO_TRACEBACK + b">>> ", late)
        elif statement.mode == RAW:
            if not dropped:
                self.to_program(b"OK")
                self.to_program(b"\x04" + EIO_TRACEBACK + b"\x04>", late)
        else:
            error = b"KeyboardInterrupt: \r\n" if dropped else EIO_TRACEBACK
            self.to_program(b"\x04")
            self.to_program(b"\x04" + error + b"\x04>", late)

    def reply_complete(self, watch):
        self.watch = None
        reply = bytes(watch.reply)
        fault = self.args.mode
        if fault == "cut-after":
            self.do_cut()
        elif fault == "slow":
            cuts = sorted({0, len(reply) // 3, max(len(reply) - 2, 0), len(reply)})
            for start, stop in zip(cuts, cuts[1:]):
                self.to_program(reply[start:stop], PAUSE)
        elif fault == "garbled":
            self.to_program(garble(reply, watch.statement.mode))

    # ---- what the program sends ----
    def to_console(self, data):
        self.for_console += data
        self.console.send(bytes(self.for_console))
        self.for_console.clear()

    def from_program(self, data):
        for byte in data:
            self.for_console += self.program_byte(byte)
            if self.cut:
                return
        self.to_console(b"")

    def program_byte(self, byte):
        if self.mode == FRIENDLY:
            return self.friendly_byte(byte)
        if self.mode == RAW:
            return self.raw_byte(byte)
        return self.paste_byte(byte)

    def forward(self, data):
        """data unless the statement in progress goes no further than the proxy."""
        return b"" if self.current is not None and self.current.swallowed else bytes(data)

    def friendly_byte(self, byte):
        b = bytes([byte])
        if byte in (0x0D, 0x0A):
            if byte == 0x0A and self.last_cr:
                self.last_cr = False
                return b"" if self.swallow_lf else b
            self.last_cr = byte == 0x0D
            self.swallow_lf = False
            if self.current is None:
                return b
            swallowed = self.current.swallowed
            self.end()
            self.swallow_lf = swallowed
            return b"" if swallowed else b
        self.last_cr = False
        if self.current is None:
            if byte == 0x01:
                self.raw_requested = True
                return b
            if byte in (0x02, 0x03, 0x04):
                return b
            self.begin(FRIENDLY)
            if self.cut:
                return b""
        if byte == 0x03:
            self.end(dropped=True)
            return b
        self.current.text.append(byte)
        if self.current.swallowed:
            self.to_program(b)  # the echo the console would give
        return self.forward(b)

    def raw_byte(self, byte):
        b = bytes([byte])
        if self.current is None:
            if self.held:
                if (self.held == b"\x05" and byte == ord("A")) or (self.held == b"\x05A" and byte == 0x01):
                    self.held.append(byte)
                    if byte != 0x01:
                        return b""
                    command = bytes(self.held)
                    self.held.clear()
                    self.mode = PASTE_WAIT
                    self.paste_answer = bytearray()
                    return command
                # Not the raw-paste command: a program that starts with its bytes.
                held = bytes(self.held)
                self.held.clear()
                self.begin(RAW)
                if self.cut:
                    return b""
                self.current.text += held
                return self.forward(held) + self.raw_byte(byte)
            if byte == 0x05:
                self.held.append(byte)
                return b""
            if byte == 0x02:
                self.mode = FRIENDLY
            if byte in (0x01, 0x02, 0x03, 0x04):
                return b
            self.begin(RAW)
            if self.cut:
                return b""
        if byte == 0x04:
            out = self.forward(b)
            self.end()
            return out
        if byte in (0x01, 0x02, 0x03):
            # The program is dropped; the control byte acts on the console as ever.
            self.end(dropped=True)
            if byte == 0x02:
                self.mode = FRIENDLY
            return b
        self.current.text.append(byte)
        return self.forward(b)

    def paste_byte(self, byte):
        b = bytes([byte])
        if self.current is None:
            if byte in (0x03, 0x04):
                self.mode = RAW
                return b
            self.begin(PASTE)
            if self.cut:
                return b""
        if byte in (0x03, 0x04):
            # The end mark of a program kept from the console must not reach it: its
            # raw-paste has been ended already.
            out = self.forward(b)
            self.mode = RAW
            self.end(dropped=byte == 0x03)
            return out
        self.current.text.append(byte)
        if self.current.swallowed:
            self.swallowed_paste += 1
            if self.swallowed_paste % self.window == 0:
                self.to_program(b"\x01")
            return b""
        return b

    # ---- what the console prints ----
    def from_console(self, data):
        out = bytearray()
        for byte in data:
            self.notice(byte)
            if self.mute_console is not None:
                # The answer to the emptied raw-paste: EOT, EOT, EOT, ">".
                if byte == 0x04:
                    self.mute_console += 1
                elif byte == ord(">") and self.mute_console >= 3:
                    self.mute_console = None
                continue
            watch = self.watch
            verdict = watch.take(byte) if watch is not None else "pass"
            if verdict == "pass":
                out.append(byte)
            elif verdict == "end":
                self.to_program(out)
                out.clear()
                self.reply_complete(watch)
                if self.cut:
                    return
        self.to_program(out)

    def notice(self, byte):
        """Follows the console's mode from what it prints."""
        self.tail = (self.tail + bytes([byte]))[-len(RAW_BANNER):]
        if self.tail == RAW_BANNER and (self.raw_requested or self.mode == RAW):
            self.raw_requested = False
            self.mode = RAW
        if self.mode == PASTE_WAIT:
            answer = self.paste_answer
            answer.append(byte)
            if answer == b"R\x00" or (len(answer) >= 2 and answer[:1] != b"R"):
                self.mode = RAW
            elif len(answer) == 4:
                self.window = int.from_bytes(answer[2:4], "little") or 1
                self.mode = PASTE

    # ---- the cut ----
    def do_cut(self):
        # What came before the faulty statement still goes its way.
        if self.for_console:
            self.console.send(bytes(self.for_console))
            self.for_console.clear()
        while self.queue:
            self.program.send(self.queue.pop(0)[1])
        self.cut = True
        self.program.close()
        self.console.close()
        self.say("CUT")

    # ---- control ----
    def control(self, line):
        word = line.strip()
        if word == "count":
            self.say("COUNT %d" % self.count)
        elif word == "quit":
            self.say("ACK quit")
            self.finish()
        elif word:
            self.say("ERR %s: unknown command" % word)
            return
        else:
            return
        self.say("ACK " + word)

    def finish(self):
        if not self.cut:
            self.program.close()
        if self.log is not None:
            self.log.close()
        if self.link_dir is not None:
            shutil.rmtree(self.link_dir, ignore_errors=True)
        sys.stdout.flush()
        os._exit(0)

    def run(self):
        signal.signal(signal.SIGTERM, lambda *_: self.finish())
        signal.signal(signal.SIGINT, lambda *_: self.finish())
        self.say("PORT " + self.program.address)
        stdin = sys.stdin.fileno()
        while True:
            watched = [stdin]
            if not self.cut:
                watched += self.program.fds() + [self.console.fileno()]
            timeout = None
            if self.queue:
                timeout = max(self.next_due() - time.monotonic(), 0)
            if self.watch is not None and self.watch.deadline is not None:
                left = max(self.watch.deadline - time.monotonic(), 0)
                timeout = left if timeout is None else min(timeout, left)
            ready, _, _ = select.select(watched, [], [], timeout)
            if stdin in ready:
                line = sys.stdin.readline()
                if not line:
                    self.finish()
                self.control(line)
            if not self.cut and self.console.fileno() in ready:
                data = self.console.read()
                if data == b"":
                    # The console went away: so does the link.
                    self.do_cut()
                elif data:
                    self.from_console(data)
            for fd in self.program.fds() if not self.cut else []:
                if fd in ready:
                    self.from_program(self.program.readable(fd))
            watch = self.watch
            if not self.cut and watch is not None and watch.deadline is not None \
                    and time.monotonic() >= watch.deadline:
                self.reply_complete(watch)
            if not self.cut:
                self.flush_due()


def garble(reply, mode):
    """The reply with up to three bytes' top bit flipped, spread over its output and
    error text (the raw modes' framing and the closing prompt kept), or over its first
    byte when it has none."""
    data = bytearray(reply)
    if mode == FRIENDLY:
        end = len(data) - 4  # the prompt
        content = list(range(0, max(end, 0)))
    else:
        content = [i for i, c in enumerate(data[:-1]) if c != 0x04]
        if mode == RAW:
            content = [i for i in content if i >= 2]  # "OK"
    if not content:
        content = [0]
    picks = sorted({content[len(content) * k // 4] for k in (1, 2, 3)})
    for i in picks:
        data[i] ^= 0x80
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--to", required=True, metavar="ADDRESS",
                        help="the console: a device path or tcp://HOST:PORT")
    parser.add_argument("--link", metavar="PATH",
                        help="symbolic link to create to the program's pseudo-terminal "
                             "(default: in a temporary directory)")
    parser.add_argument("--tcp", type=int, metavar="PORT",
                        help="offer the program 127.0.0.1:PORT instead (0: a free port)")
    parser.add_argument("--fail", type=int, metavar="K", help="the statement that fails (from 1)")
    parser.add_argument("--mode", choices=MODES, help="how statement K fails")
    parser.add_argument("--count-only", action="store_true", help="no fault: only count (and log)")
    parser.add_argument("--log", metavar="PATH", help="append one JSON line per statement")
    parser.add_argument("--reply-wait", type=float, default=10.0, metavar="S",
                        help="longest wait for the reply to statement K (default 10 s)")
    args = parser.parse_args()
    if args.count_only and args.fail is not None:
        parser.error("--count-only and --fail exclude each other")
    if (args.fail is None) != (args.mode is None):
        parser.error("--fail and --mode go together")
    if args.fail is not None and args.fail < 1:
        parser.error("--fail counts from 1")
    if args.tcp is not None and args.link:
        parser.error("--link and --tcp exclude each other")
    try:
        proxy = Proxy(args)
    except OSError as e:
        sys.stderr.write("fault_proxy: %s\n" % e)
        sys.exit(1)
    proxy.run()


if __name__ == "__main__":
    main()
