#!/usr/bin/env python3
"""Robot console simulator.

Serves a Python interactive console on a pseudo-terminal, the way the walking robot's
controller serves its MicroPython prompt on the serial line, with the control module
QZ_Strider (class Strider), a MicroPython-like os module and a directory standing for
the robot's file system.

On start it prints "PORT <path>" on stdout: <path> is a symbolic link to the
pseudo-terminal that a serial program opens like any serial device.

With --webrepl PORT --password P it serves the console as MicroPython's WebREPL: a
WebSocket on 127.0.0.1:PORT that asks "Password: " first, denies a wrong one and closes,
and greets a right one with "\\r\\nWebREPL connected\\r\\n>>> "; it prints
"PORT ws://127.0.0.1:<port>".

With --tcp PORT it serves the same console on 127.0.0.1:PORT instead and prints
"PORT tcp://127.0.0.1:<port>" (--tcp 0 picks a free port and prints it). One client is
served at a time (a second one waits until the first has gone); a client that goes away
is a pulled cable: the console carries on as it was, and what it prints while nobody is
connected waits for the next client (up to 4 KB, as a pseudo-terminal holds it).
Everything else (pacing, transcript, options, commands, file system) is the same;
"vanish" closes the port.

What the console prints follows the controller's MicroPython prompt byte for byte:
  - a start banner ending in the prompt, waiting in the line before anything is sent;
  - each character echoed as the console reads it, CR LF when a line ends (CR, LF or
    CR LF), then the statement's output, then exactly one prompt ">>> " ("... " while a
    compound statement is open); every line end on the wire is CR LF;
  - an expression statement prints its repr (fp.write(...) prints the byte count);
  - tracebacks in MicroPython's words: only "<stdin>" frames, "NameError: name 'x'
    isn't defined", "OSError: [Errno 2] ENOENT" (errno names MicroPython knows, the bare
    number for others: "OSError: 28" on a full file system), "KeyboardInterrupt: ";
  - the interrupt character (code 3) at the prompt drops the typed line and prints
    CR LF and a prompt, no traceback; while a statement runs it ends the statement with a
    KeyboardInterrupt traceback, and stops a running action group in either case;
  - output nobody reads stays in the line (up to what the pseudo-terminal holds);
  - on an empty line Ctrl-B (code 2) prints CR LF, the banner and a prompt, and Ctrl-D
    (code 4) soft-reboots: CR LF, "MPY: soft reboot" CR LF, the banner and a prompt,
    with every global gone (the control object too, unless --qzbot-ready brings it back).
    Inside a line these are dropped, as is Ctrl-A.

Raw mode, as MicroPython's raw REPL (all bytes exact; EOT is code 4):
  - Ctrl-A (code 1) on an empty line: CR LF "raw REPL; CTRL-B to exit" CR LF ">";
    nothing is echoed from then on. Ctrl-A again prints the same without the first CR LF.
  - a program ends with Ctrl-D: "OK", its output, EOT, the error text (a traceback,
    empty when it ran through), EOT, ">". The program runs as a file (expressions print
    nothing) in the globals of the friendly prompt; sys.exit() ends with a soft reboot
    instead of ">". Ctrl-C clears the program typed so far; while one runs it ends it
    with a KeyboardInterrupt traceback.
  - Ctrl-D alone: "OK" CR LF "MPY: soft reboot" CR LF "raw REPL; CTRL-B to exit" CR LF ">",
    and every global is gone.
  - Ctrl-B: CR LF, the banner and ">>> " (back at the friendly prompt, globals kept).
  - raw-paste: Ctrl-E "A" Ctrl-A is answered "R" 0x01, the window increment W as two
    bytes little-endian (--paste-window, default 128) and 0x01: the program may send 2W
    bytes; each time it has taken W more the console sends 0x01, granting W more. The
    program ends with EOT; the console answers EOT, then the output, EOT, the error text,
    EOT and ">". Ctrl-C ends reception: EOT, then EOT "KeyboardInterrupt: " CR LF EOT ">".
    The console ends reception early itself by sending EOT (the program then sends its
    EOT, and what it sends before that is dropped), then prints EOT, the error text, EOT
    and ">": for a syntax error it finds in the complete lines received so far (checked
    at each window, up to 8 KB of program), and for an overrun: a program that has sent
    more than it was granted at the moment the next grant is due gets
    "OSError: [Errno 105] ENOBUFS" and nothing of it runs (where a board would lose the
    bytes and run what is left).
  - with --no-raw-paste the raw-paste command is answered "R" 0x00 ">" (as MicroPython
    answers a raw-paste command it does not know); with --no-raw Ctrl-A is an ordinary
    character, typed and echoed into the line.

The console offers MicroPython's modules in place of the host's: deflate (DeflateIO(stream,
format=AUTO, wbits=0, close=False) with read, readinto, readline and close; AUTO, RAW,
ZLIB, GZIP; corrupt data fails with OSError: [Errno 22] EINVAL, a stream that ends too
soon with EOFError), binascii (a2b_base64 skipping what is outside the alphabet and
failing with "incorrect padding", b2a_base64(data, *, newline=True), hexlify(data[, sep]),
unhexlify, crc32), hashlib (sha256(data) with update and digest; after digest both fail
with "hash is final") and io (BytesIO, StringIO, open). --no-deflate leaves neither
deflate nor zlib, --zlib-only only the old zlib with decompress(data, wbits=0) (wbits < 0
raw, 16 and more gzip, else zlib; ValueError with the inflater's error code), and
--no-hashlib no hashlib: importing a missing one fails with "ImportError: no module
named 'NAME'". DeflateIO also compresses what is written to it (flushed by close) unless
--no-deflate-compress, and --inflate-window BITS makes a zlib stream that asks for a larger
window fail with MemoryError, as on a board short of memory.

In the console, open() and "import os" reach only the robot's directory: "/" is its top,
and a path that would climb out of it (with "..", or through a symbolic link) fails
with OSError: [Errno 13] EACCES. Text-mode files take bytes in write (written as given,
CR bytes stay CR) as well as str; reads give str with line ends untouched.
os offers listdir([dir]), remove(name), rename(old, new) (replaces an existing target),
stat(name) (a 10-tuple, index 6 the size), mkdir, rmdir, getcwd, chdir, sync and sep.
input() is refused (stdin carries the control commands). The console is no sandbox for
hostile code: it keeps honest statements inside the directory, nothing more.

With --baud N both directions move at N baud, 10 bits a byte, in every mode: what the
program sends reaches the console (and the transcript) at that rate, and what the
console prints leaves at that rate. --silent also keeps the banner back.

The transcript (--transcript) holds one JSON object a line: "t" (seconds since start)
(with --monotonic also "m", the same moment on the system's monotonic clock, comparable
between simulators) and "line", what the program sent, with each control byte shown as <^X> (<^A> for code
1, <^D> for code 4; the interrupt at the friendly prompt stays the character itself).
Statements at the friendly prompt have no more keys, nor have the control keys sent
there ("<^A>", "<^B>", "<^D>"). Raw mode adds "mode": "raw": a program with its "<^D>",
"<^D>" alone for a soft reboot, "<^A>", "<^B>", "<^C>", and "<^E>A<^A>" for the
raw-paste command. A raw-paste program is one entry with "mode": "raw-paste" (ending in
"<^D>", or "<^C>"), after entries with "mode": "raw-paste" and "kind": "piece" for each
window's worth as it came, "kind": "overrun" when the program sent beyond its windows
and "kind": "abort" when the console ended reception for a syntax error.

Control commands are read from stdin, one per line, each answered on stdout by
"ACK <command>" (or "ERR <command>: <reason>"):

  traceback-on-write N   the Nth file write from now fails (OSError: 28) and writes nothing
  fill-fs on|off         the file system is full: every file write fails with OSError: 28
  non-utf8               the next console output starts with bytes that are not UTF-8
  silent on|off          print nothing at all (no echo, no prompt), still execute
  prompt on|off          print no prompt (neither ">>> " nor "... "): echo and output still come
  chatty on|off          never fall quiet: print "." every 5 ms
  baud N                 pace the line at N baud, 10 bits a byte, both ways (0: no pacing)
  vanish                 remove the link and close the terminal or port (a pulled cable)
  say TEXT               print TEXT on the console as it stands (\\r \\n \\t \\\\ decoded)
  set-servos a,b,...     the list read_all_servo prints (any count; empty: back to 8 servos)
  set-offsets a,b,...    the list read_all_offset prints (empty: back to 9 zeros)
  speed F                pace of action_run: frame durations times F
  quit                   end the simulator

End of input on stdin (when it is a pipe or a socket), SIGTERM and SIGINT end the simulator
too (the link is removed). Started in the background (stdin /dev/null, a file, or a terminal
it is not in the foreground of), it reads what commands it can and serves until a signal.
"""

import argparse
import binascii
import builtins
import code
import codeop
import errno
import hashlib
import io
import json
import keyword
import os
import queue
import re
import select
import shutil
import signal
import socket
import stat
import struct
import sys
import tempfile
import threading
import time
import tokenize
import traceback
import tty
import types
import warnings
import zlib

OFFSETS_FILE = "offsets.cfg"
INTERRUPT = "\x03"
DEFAULT_SERVOS = [1500] * 8
DEFAULT_OFFSETS = [0] * 9
BANNER = ('MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version\n'
          'Type "help()" for more information.\n')
# The errno names MicroPython prints; any other errno is printed as a bare number.
MP_ERRNO_NAMES = {
    1: "EPERM", 2: "ENOENT", 5: "EIO", 9: "EBADF", 11: "EAGAIN", 12: "ENOMEM", 13: "EACCES",
    17: "EEXIST", 19: "ENODEV", 21: "EISDIR", 22: "EINVAL", 95: "EOPNOTSUPP", 98: "EADDRINUSE",
    103: "ECONNABORTED", 104: "ECONNRESET", 105: "ENOBUFS", 107: "ENOTCONN", 110: "ETIMEDOUT",
    111: "ECONNREFUSED", 113: "EHOSTUNREACH", 114: "EALREADY", 115: "EINPROGRESS",
}
# Marks the point in the console's input where an interrupt ended a running statement.
DISCARD_LINE = object()


def decode_escapes(text):
    out = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            mapped = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}.get(nxt)
            if mapped is not None:
                out.append(mapped)
                i += 2
                continue
        out.append(ch)
        i += 1
    return "".join(out)


def parse_int_list(text):
    text = text.strip()
    if not text:
        return []
    return [int(piece) for piece in text.split(",")]


def mp_error(code):
    """An OSError as MicroPython raises it: [Errno N] NAME, or the bare number."""
    name = MP_ERRNO_NAMES.get(code)
    return OSError(code, name) if name else OSError(code)


def format_exception_line(value):
    if isinstance(value, KeyboardInterrupt):
        return "KeyboardInterrupt: \n"
    if isinstance(value, OSError):
        name = "OSError"
        if len(value.args) == 1 and isinstance(value.args[0], int):
            message = str(mp_error(value.args[0]))
        else:
            message = str(value)
    else:
        name = type(value).__name__
        message = str(value)
        if isinstance(value, NameError):
            message = re.sub(r"^name '(.*)' is not defined$", r"name '\1' isn't defined", message)
        elif isinstance(value, ZeroDivisionError):
            message = "divide by zero"
    # MicroPython always puts ": " after the name, also when the message is empty.
    return "%s: %s\n" % (name, message)


class Pacer:
    """Spaces bytes the way a serial line of `baud` baud with 10 bits a byte would.

    Bytes go in pieces of about 2 ms of line time: a reader that ends a reply after 10 ms
    of quiet must never see a gap in a stream that a real line delivers without one."""

    GRAIN = 0.002

    def __init__(self, baud=0):
        self.baud = baud
        self.free_at = 0.0

    def piece(self, unpaced):
        baud = self.baud
        return max(1, int(baud * self.GRAIN / 10)) if baud > 0 else unpaced

    def pace(self, count):
        """Sleeps until `count` more bytes have crossed the line."""
        baud = self.baud
        if baud <= 0:
            return
        now = time.monotonic()
        # A line busy until a moment ago is still busy: sleeps that overshoot must not
        # add up over a long stream.
        start = self.free_at if self.free_at > now - 2 * self.GRAIN else now
        done = start + count * 10.0 / baud
        self.free_at = done
        if done > now:
            time.sleep(done - now)


class Link:
    """The console's end of the line: raw bytes in and out at the line's pace.

    Bytes that came in and were not handed on yet wait in `arrived`; reading hands them
    on at the line's pace, and pending() shows them (and what else the line holds) to
    the raw-paste flow control without taking them."""

    def __init__(self):
        self.lock = threading.Lock()
        # A file being polled stays open until the poll returns, so closing must first
        # wake the reader and wait for it to leave its poll.
        self.read_lock = threading.Lock()
        self.wake_r, self.wake_w = os.pipe()
        self.closed = False
        self.silent = False
        self.non_utf8 = False
        self.out_pacer = Pacer()
        self.in_pacer = Pacer()
        self.arrived = bytearray()

    def set_baud(self, baud):
        self.out_pacer.baud = baud
        self.in_pacer.baud = baud

    def write(self, data, wait=1.0, forced=False):
        """Writes bytes at the line's pace; drops what the line cannot take within `wait`
        seconds, as a serial line with nobody reading would."""
        if not data:
            return
        with self.lock:
            if self.closed or (self.silent and not forced):
                return
            if self.non_utf8:
                self.non_utf8 = False
                data = b"\xff\xfe" + data
            step = self.out_pacer.piece(len(data))
            for start in range(0, len(data), max(step, 1)):
                piece = data[start:start + step]
                self.out_pacer.pace(len(piece))
                if not self._put(piece, time.monotonic() + wait):
                    return

    def read(self, timeout):
        """Bytes from the line at its pace; b"" on timeout; None once the line is gone."""
        with self.read_lock:
            if self.closed:
                return None
            if not self.arrived:
                data = self._receive(timeout, self.in_pacer.piece(4096))
                if data is None:
                    return None
                self.arrived += data
            size = self.in_pacer.piece(len(self.arrived))
            data = bytes(self.arrived[:size])
            del self.arrived[:size]
        if data:
            self.in_pacer.pace(len(data))
        return data

    def pending(self, limit):
        """What the program has sent that was not read yet (at most `limit` bytes),
        without waiting for more."""
        with self.read_lock:
            while not self.closed and len(self.arrived) < limit:
                data = self._receive(0, limit - len(self.arrived))
                if not data:
                    break
                self.arrived += data
            return bytes(self.arrived[:limit])

    def close(self):
        self.remove_link()
        with self.lock:
            if self.closed:
                return
            self.closed = True
        os.write(self.wake_w, b"x")
        with self.read_lock:
            self._close_files()

    def remove_link(self):
        pass


class PtyLink(Link):
    """The master side of a pseudo-terminal, reached through a symbolic link."""

    def __init__(self, link_path):
        super().__init__()
        self.master, self.slave = os.openpty()
        # Raw: the line discipline must neither echo nor translate line ends.
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.device = os.ttyname(self.slave)
        self.link_path = link_path
        if os.path.lexists(link_path):
            os.remove(link_path)
        os.symlink(self.device, link_path)

    def address(self):
        return self.link_path

    def _receive(self, timeout, size):
        try:
            ready, _, _ = select.select([self.master, self.wake_r], [], [], timeout)
        except (OSError, ValueError):
            return None
        if self.closed:
            return None
        if self.master not in ready:
            return b""
        try:
            return os.read(self.master, size)
        except BlockingIOError:
            return b""
        except OSError:
            return None

    def _put(self, data, deadline):
        while data:
            try:
                n = os.write(self.master, data)
                data = data[n:]
            except BlockingIOError:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                select.select([], [self.master], [], min(left, 0.05))
            except OSError:
                return False
        return True

    def remove_link(self):
        try:
            if os.path.islink(self.link_path):
                os.remove(self.link_path)
        except OSError:
            pass

    def _close_files(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class TcpLink(Link):
    """A TCP port on 127.0.0.1 that stands for the serial line: one client at a time.
    A client that goes away is a pulled cable; the console goes on and waits for the
    next one, and what it prints meanwhile waits for that one (as much as a
    pseudo-terminal would hold)."""

    BACKLOG = 4096

    def __init__(self, port):
        super().__init__()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]
        self.client = None
        self.backlog = bytearray()

    def address(self):
        return "tcp://127.0.0.1:%d" % self.port

    def _receive(self, timeout, size):
        client = self.client
        watched = client if client is not None else self.listener
        try:
            ready, _, _ = select.select([watched, self.wake_r], [], [], timeout)
        except (OSError, ValueError):
            if self.closed or client is None:
                return None
            # The writer dropped this client meanwhile (a send that failed closes it): the
            # line stays and the next client is awaited.
            with self.lock:
                self._drop(client)
            return b""
        if self.closed:
            return None
        if watched not in ready:
            return b""
        if client is None:
            self._accept()
            return b""
        try:
            data = client.recv(size)
        except BlockingIOError:
            return b""
        except OSError:
            data = b""
        if not data:
            with self.lock:
                self._drop(client)
        return data

    def _accept(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        client.setblocking(False)
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            if self.closed:
                client.close()
                return
            self.client = client
            waiting = bytes(self.backlog)
            self.backlog.clear()
            self._put(waiting, time.monotonic() + 1.0)

    def _drop(self, client):
        if self.client is client:
            self.client = None
        try:
            client.close()
        except OSError:
            pass

    def _put(self, data, deadline):
        client = self.client
        if client is None:
            room = self.BACKLOG - len(self.backlog)
            self.backlog += data[:max(room, 0)]
            return True
        while data:
            try:
                n = client.send(data)
                data = data[n:]
            except BlockingIOError:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                select.select([], [client], [], min(left, 0.05))
            except OSError:
                self._drop(client)
                return False
        return True

    def _close_files(self):
        for sock in (self.client, self.listener):
            if sock is not None:
                try:
                    sock.close()
                except OSError:
                    pass
        self.client = None


class WebReplLink(TcpLink):
    """MicroPython's WebREPL on 127.0.0.1:PORT: an HTTP upgrade to a WebSocket, the prompt
    "Password: ", then the console in text frames (binary ones where the bytes are no
    UTF-8). A wrong password is denied and the connection closed. What the console printed
    while nobody was connected is dropped: a WebREPL client is greeted with a fresh prompt."""

    GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
    HANDSHAKE_SECONDS = 10.0

    def __init__(self, port, password):
        super().__init__(port)
        self.password = password.encode("utf-8")
        self.frames = bytearray()

    def address(self):
        return "ws://127.0.0.1:%d" % self.port

    def _accept(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.settimeout(self.HANDSHAKE_SECONDS)
        try:
            greeted = self._handshake(client)
        except (OSError, ValueError):
            greeted = False
        if not greeted:
            try:
                client.close()
            except OSError:
                pass
            return
        client.setblocking(False)
        with self.lock:
            if self.closed:
                client.close()
                return
            self.client = client
            self.backlog.clear()
            self._put(b"\r\nWebREPL connected\r\n>>> ", time.monotonic() + 1.0)

    def _handshake(self, client):
        request = b""
        while b"\r\n\r\n" not in request:
            data = client.recv(4096)
            if not data or len(request) > 16384:
                return False
            request += data
        head, self.frames[:] = request.split(b"\r\n\r\n", 1)[0], request.split(b"\r\n\r\n", 1)[1]
        key = None
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"sec-websocket-key":
                key = value.strip()
        if key is None:
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return False
        accept = binascii.b2a_base64(hashlib.sha1(key + self.GUID).digest(), newline=False)
        client.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        client.sendall(self.encode(1, b"Password: "))
        typed = bytearray()
        while True:
            frame = self._next_frame(client)
            if frame is None:
                return False
            opcode, payload = frame
            if opcode == 8:
                return False
            if opcode not in (0, 1, 2):
                continue
            typed += payload
            end = min((i for i in (typed.find(b"\r"), typed.find(b"\n")) if i >= 0), default=-1)
            if end >= 0:
                break
        given = bytes(typed[:end])
        if given != self.password:
            client.sendall(self.encode(1, b"\r\nAccess denied\r\n"))
            client.sendall(self.encode(8, struct.pack(">H", 1000)))
            return False
        rest = typed[end + 1:]
        if typed[end:end + 1] == b"\r" and rest[:1] == b"\n":
            rest = rest[1:]
        self.arrived += rest
        return True

    def _next_frame(self, client):
        """The next whole frame read while greeting (blocking); None when the client went."""
        while True:
            frame = self.decode()
            if frame is not None:
                return frame
            data = client.recv(4096)
            if not data:
                return None
            self.frames += data

    def decode(self):
        """The first whole frame in `frames` as (opcode, unmasked payload), taken out; None
        while it is incomplete."""
        buf = self.frames
        if len(buf) < 2:
            return None
        opcode = buf[0] & 0x0F
        masked = buf[1] & 0x80
        size = buf[1] & 0x7F
        at = 2
        if size == 126:
            if len(buf) < 4:
                return None
            size = struct.unpack(">H", bytes(buf[2:4]))[0]
            at = 4
        elif size == 127:
            if len(buf) < 10:
                return None
            size = struct.unpack(">Q", bytes(buf[2:10]))[0]
            at = 10
        mask = b""
        if masked:
            if len(buf) < at + 4:
                return None
            mask = bytes(buf[at:at + 4])
            at += 4
        if len(buf) < at + size:
            return None
        payload = bytearray(buf[at:at + size])
        del buf[:at + size]
        if mask:
            for i in range(len(payload)):
                payload[i] ^= mask[i & 3]
        return opcode, bytes(payload)

    @staticmethod
    def encode(opcode, payload):
        size = len(payload)
        if size < 126:
            head = struct.pack(">BB", 0x80 | opcode, size)
        elif size < 0x10000:
            head = struct.pack(">BBH", 0x80 | opcode, 126, size)
        else:
            head = struct.pack(">BBQ", 0x80 | opcode, 127, size)
        return head + payload

    def _receive(self, timeout, size):
        client = self.client
        if client is not None:
            frame = self.decode()
            if frame is not None:
                return self._payload(client, frame)
        data = super()._receive(timeout, 65536)
        if data is None:
            return None
        if self.client is not client:
            # A client came or went: its frames start afresh (the greeting keeps its rest).
            if self.client is None:
                self.frames.clear()
            client = self.client
            if client is None:
                return b""
        self.frames += data
        frame = self.decode()
        return b"" if frame is None else self._payload(client, frame)

    def _payload(self, client, frame):
        opcode, payload = frame
        if opcode in (0, 1, 2):
            return payload
        with self.lock:
            if opcode == 8:
                self._raw_send(client, self.encode(8, payload[:2]))
                self._drop(client)
                self.frames.clear()
            elif opcode == 9:
                self._raw_send(client, self.encode(10, payload))
        return b""

    def _raw_send(self, client, data):
        try:
            client.sendall(data)
        except OSError:
            pass

    def _put(self, data, deadline):
        if self.client is None:
            return True
        try:
            data.decode("utf-8")
            opcode = 1
        except UnicodeDecodeError:
            opcode = 2
        return super()._put(self.encode(opcode, bytes(data)), deadline)


class ConsoleOutput:
    """sys.stdout / sys.stderr of the console: text with CR LF line ends."""

    def __init__(self, link):
        self.link = link

    def write(self, text):
        if not isinstance(text, str):
            text = str(text)
        self.link.write(re.sub(r"(?<!\r)\n", "\r\n", text).encode("utf-8", "replace"))
        return len(text)

    def flush(self):
        pass

    def isatty(self):
        return False


class RobotFile:
    """A file on the robot. Text mode takes bytes (written as given) and str, and reads
    str without touching line ends; binary mode takes and gives bytes."""

    def __init__(self, robot, raw, text):
        self._robot = robot
        self._raw = raw
        self._text = text

    def _check_open(self):
        if self._raw.closed:
            raise mp_error(errno.EBADF)

    def _decode(self, data):
        return data.decode("utf-8", "replace") if self._text else data

    def write(self, data):
        self._check_open()
        if self._text and isinstance(data, str):
            data = data.encode("utf-8")
        elif isinstance(data, (bytes, bytearray, memoryview)):
            data = bytes(data)
        else:
            raise TypeError("object with buffer protocol required")
        self._robot.before_write()
        try:
            return self._raw.write(data)
        except OSError as e:
            raise mp_error(e.errno) from None

    def read(self, size=-1):
        self._check_open()
        return self._decode(self._raw.read(size))

    def readline(self):
        self._check_open()
        return self._decode(self._raw.readline())

    def readlines(self):
        return list(self)

    def readinto(self, buffer):
        self._check_open()
        return self._raw.readinto(buffer)

    def seek(self, offset, whence=0):
        self._check_open()
        return self._raw.seek(offset, whence)

    def tell(self):
        self._check_open()
        return self._raw.tell()

    def flush(self):
        self._check_open()
        self._raw.flush()

    def close(self):
        self._raw.close()

    def __iter__(self):
        while True:
            line = self.readline()
            if not line:
                return
            yield line

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        return "<io.TextIOWrapper>" if self._text else "<io.FileIO>"


class Robot:
    """The robot's state, shared by every Strider object."""

    def __init__(self, link, root, speed, servos, offsets):
        self.link = link
        self.out = ConsoleOutput(link)
        self.root = os.path.realpath(root)
        self.cwd = "/"
        self.speed = speed
        self.lock = threading.Lock()
        self.servos = list(servos) if servos is not None else list(DEFAULT_SERVOS)
        self.servos_pinned = servos is not None
        self.offsets = list(offsets) if offsets is not None else self.load_offsets()
        self.legs = {leg: [0, 0, 0] for leg in range(1, 5)}
        self.fail_write_in = 0
        self.full = False
        self.prompt = True
        self.action_thread = None
        self.action_stop = threading.Event()

    # ---- the file system ----
    def robot_path(self, path):
        """The absolute path on the robot; EACCES for a path that climbs above "/"."""
        if isinstance(path, bytes):
            path = path.decode("utf-8", "replace")
        if not isinstance(path, str):
            raise TypeError("can't convert %s to str" % type(path).__name__)
        if "\0" in path:
            raise mp_error(errno.EINVAL)
        parts = [] if path.startswith("/") else [p for p in self.cwd.split("/") if p]
        for part in path.split("/"):
            if part in ("", "."):
                continue
            if part == "..":
                if not parts:
                    raise mp_error(errno.EACCES)
                parts.pop()
            else:
                parts.append(part)
        return "/" + "/".join(parts)

    def host_path(self, path):
        """Where a robot path lives on this machine; never outside the robot's directory,
        also not through a symbolic link."""
        host = os.path.join(self.root, self.robot_path(path).lstrip("/"))
        real = os.path.realpath(host)
        if real != self.root and not real.startswith(self.root + os.sep):
            raise mp_error(errno.EACCES)
        return host

    def open(self, file, mode="r", *args, **kwargs):
        if not isinstance(mode, str) or not mode or set(mode) - set("rwaxbt+"):
            raise ValueError("invalid mode")
        host = self.host_path(file)
        raw_mode = mode.replace("t", "")
        if "b" not in raw_mode:
            raw_mode += "b"
        try:
            raw = builtins.open(host, raw_mode)
        except OSError as e:
            raise mp_error(e.errno) from None
        return RobotFile(self, raw, "b" not in mode)

    def before_write(self):
        with self.lock:
            fail = self.full
            if self.fail_write_in > 0:
                self.fail_write_in -= 1
                fail = fail or self.fail_write_in == 0
        if fail:
            raise mp_error(errno.ENOSPC)

    # ---- offsets ----
    def load_offsets(self):
        try:
            with builtins.open(self.host_path(OFFSETS_FILE)) as f:
                values = [int(v) for v in json.load(f)]
            if len(values) == 9:
                return values
        except (OSError, ValueError, TypeError):
            pass
        return list(DEFAULT_OFFSETS)

    def save_offsets(self):
        with self.lock:
            values = list(self.offsets)
        with builtins.open(self.host_path(OFFSETS_FILE), "w") as f:
            json.dump(values, f)

    # ---- action groups ----
    def start_action(self, name):
        self.stop_action()
        file_name = str(name) + ".rob"
        try:
            with builtins.open(self.host_path(file_name), "rb") as f:
                text = f.read().decode("utf-8")
        except FileNotFoundError:
            print("Error: no action group '%s'" % file_name)
            return
        except (OSError, UnicodeDecodeError) as e:
            print("Error: cannot read action group '%s': %s" % (file_name, e))
            return
        try:
            # The stored document has CR line ends.
            doc = json.loads(text.replace("\r", "\n"))
            frames = [(int(a["Duration"]), [int(s) for s in a["Servos"]]) for a in doc["Actions"]]
        except (ValueError, KeyError, TypeError) as e:
            print("Error: '%s' is not an action group: %s" % (file_name, e))
            return
        self.action_stop = threading.Event()
        self.action_thread = threading.Thread(
            target=self.run_frames, args=(frames, self.action_stop), daemon=True)
        self.action_thread.start()

    def run_frames(self, frames, stop):
        for k, (duration, servos) in enumerate(frames, 1):
            if stop.is_set():
                return
            self.out.write("$$>%d<$$\n" % k)
            with self.lock:
                for i, pos in enumerate(servos[: len(self.servos)]):
                    self.servos[i] = pos
                speed = self.speed
            if stop.wait(max(duration, 0) / 1000.0 * speed):
                return
        if not stop.is_set():
            self.out.write("$$>end<$$\n")

    def stop_action(self):
        self.action_stop.set()
        thread = self.action_thread
        if thread is not None and thread is not threading.current_thread():
            thread.join(2)
        self.action_thread = None


def make_module(robot):
    """The QZ_Strider module of the controller."""
    module = types.ModuleType("QZ_Strider")

    class Strider:
        def __init__(self, duration=500):
            self.duration = duration

        def set_default_pose(self, duration=500):
            with robot.lock:
                if not robot.servos_pinned:
                    robot.servos = list(DEFAULT_SERVOS)

        def read_all_servo(self):
            with robot.lock:
                values = list(robot.servos)
            print(values)

        def set_servo(self, servo, pos, duration=500):
            servo = int(servo)
            if not 1 <= servo <= 8:
                raise ValueError("servo must be 1 to 8")
            with robot.lock:
                if servo <= len(robot.servos):
                    robot.servos[servo - 1] = int(pos)

        def set_offset(self, servo, deviation):
            servo = int(servo)
            if not 1 <= servo <= 8:
                raise ValueError("servo must be 1 to 8")
            with robot.lock:
                if servo <= len(robot.offsets):
                    robot.offsets[servo - 1] = int(deviation)

        def set_angleoffset(self, angle):
            with robot.lock:
                if len(robot.offsets) >= 9:
                    robot.offsets[8] = int(angle)

        def read_all_offset(self):
            with robot.lock:
                values = list(robot.offsets)
            print(values)

        def save_offset(self):
            robot.save_offsets()

        def leg_set_ik(self, leg, position, duration=500):
            leg = int(leg)
            if not 1 <= leg <= 4:
                raise ValueError("leg must be 1 to 4")
            x, y, z = position
            with robot.lock:
                robot.legs[leg] = [x, y, z]

        def action_run(self, name):
            robot.start_action(name)

        def stop_action(self):
            robot.stop_action()

    Strider.__module__ = "QZ_Strider"
    module.Strider = Strider
    return module


def make_os_module(robot):
    """The controller's os module: MicroPython's calls on the robot's directory."""
    module = types.ModuleType("os")

    def host_call(function, *args):
        try:
            return function(*args)
        except OSError as e:
            raise mp_error(e.errno) from None

    def listdir(path=""):
        return sorted(host_call(os.listdir, robot.host_path(path)))

    def remove(path):
        host_call(os.remove, robot.host_path(path))

    def rename(old, new):
        # Like MicroPython's VFS, an existing target is replaced.
        host_call(os.replace, robot.host_path(old), robot.host_path(new))

    def stat(path):
        st = host_call(os.stat, robot.host_path(path))
        mode = 0x4000 if os.path.isdir(robot.host_path(path)) else 0x8000
        mtime = int(st.st_mtime)
        return (mode, 0, 0, 0, 0, 0, st.st_size, mtime, mtime, mtime)

    def mkdir(path):
        host_call(os.mkdir, robot.host_path(path))

    def rmdir(path):
        host_call(os.rmdir, robot.host_path(path))

    def getcwd():
        return robot.cwd

    def chdir(path):
        target = robot.robot_path(path)
        host = robot.host_path(target)
        if not os.path.exists(host):
            raise mp_error(errno.ENOENT)
        if not os.path.isdir(host):
            raise mp_error(errno.ENOTDIR)
        robot.cwd = target

    def sync():
        pass

    for function in (listdir, remove, rename, stat, mkdir, rmdir, getcwd, chdir, sync):
        function.__module__ = "os"
        setattr(module, function.__name__, function)
    module.sep = "/"
    return module


def as_buffer(data):
    """The bytes of an object MicroPython accepts as a readable buffer (str included)."""
    if isinstance(data, str):
        return data.encode("utf-8")
    try:
        return bytes(memoryview(data))
    except TypeError:
        raise TypeError("object with buffer protocol required") from None


def make_deflate_module(compress=True, window_bits=15):
    """MicroPython's deflate module: DeflateIO decompresses a stream as it is read and, with
    compress, compresses what is written to it (flushed by close). A zlib stream whose
    header asks for a window larger than 2^window_bits fails with MemoryError, as on a
    board without the memory for it."""
    module = types.ModuleType("deflate")
    module.AUTO, module.RAW, module.ZLIB, module.GZIP = 0, 1, 2, 3
    host_wbits = {module.AUTO: 47, module.RAW: -15, module.ZLIB: 15, module.GZIP: 31}

    class DeflateIO:
        def __init__(self, stream, format=module.AUTO, wbits=0, close=False):
            if format not in host_wbits:
                raise ValueError("format")
            if not hasattr(stream, "read"):
                raise OSError(errno.EOPNOTSUPP, "stream operation not supported")
            self._stream = stream
            self._close_stream = close
            self._format = format
            self._wbits = wbits
            self._deflater = None
            self._header_checked = format not in (module.ZLIB, module.AUTO)
            self._inflater = zlib.decompressobj(host_wbits[format])
            self._out = bytearray()
            self._done = False
            self._closed = False

        def _fill(self, want):
            while (want < 0 or len(self._out) < want) and not self._done:
                data = self._inflater.unconsumed_tail
                if not data:
                    data = self._stream.read(256)
                    if not data:
                        # The compressed stream ended before its end mark.
                        raise EOFError()
                    data = as_buffer(data)
                if not self._header_checked and data:
                    self._header_checked = True
                    if (data[0] & 0x0F) == 8 and (data[0] >> 4) + 8 > window_bits:
                        raise MemoryError("memory allocation failed")
                room = 0 if want < 0 else max(want - len(self._out), 1)
                try:
                    self._out += self._inflater.decompress(data, room)
                except zlib.error:
                    raise mp_error(errno.EINVAL) from None
                self._done = self._inflater.eof

        def _take(self, size):
            if self._closed:
                raise mp_error(errno.EBADF)
            self._fill(size)
            size = len(self._out) if size < 0 else min(size, len(self._out))
            data = bytes(self._out[:size])
            del self._out[:size]
            return data

        def read(self, size=-1):
            return self._take(size)

        def readinto(self, buffer):
            view = memoryview(buffer).cast("B")
            data = self._take(len(view))
            view[:len(data)] = data
            return len(data)

        def readline(self):
            if self._closed:
                raise mp_error(errno.EBADF)
            while b"\n" not in self._out and not self._done:
                self._fill(len(self._out) + 1)
            end = self._out.find(b"\n")
            return self._take(len(self._out) if end < 0 else end + 1)

        def write(self, data):
            if self._closed:
                raise mp_error(errno.EBADF)
            if not compress:
                raise mp_error(errno.EINVAL)
            if self._deflater is None:
                bits = max(9, self._wbits or 8)
                host = {module.ZLIB: bits, module.GZIP: 16 + bits}.get(self._format, -bits)
                self._deflater = zlib.compressobj(9, zlib.DEFLATED, host)
            data = as_buffer(data)
            self._stream.write(self._deflater.compress(data))
            return len(data)

        def close(self):
            if not self._closed:
                self._closed = True
                if self._deflater is not None:
                    self._stream.write(self._deflater.flush())
                if self._close_stream:
                    self._stream.close()

        def __enter__(self):
            return self

        def __exit__(self, *exc):
            self.close()
            return False

    DeflateIO.__module__ = "deflate"
    module.DeflateIO = DeflateIO
    return module


def make_old_zlib_module():
    """The zlib module of MicroPython before deflate: decompress(data, wbits) only,
    failing with ValueError of the inflater's error code."""
    module = types.ModuleType("zlib")

    def decompress(data, wbits=0, bufsize=0):
        data = as_buffer(data)
        host = -15 if wbits < 0 else (31 if wbits >= 16 else 15)
        inflater = zlib.decompressobj(host)
        try:
            out = inflater.decompress(data)
        except zlib.error as e:
            raise ValueError(-4 if "check" in str(e) else -3) from None
        if not inflater.eof:
            raise ValueError(-3)
        return out

    decompress.__module__ = "zlib"
    module.decompress = decompress
    return module


def make_hashlib_module():
    """MicroPython's hashlib: sha256 with update() and digest(), and no more once the
    digest has been taken."""
    module = types.ModuleType("hashlib")

    class sha256:
        def __init__(self, data=None):
            self._hash = hashlib.sha256()
            self._final = False
            if data is not None:
                self.update(data)

        def update(self, data):
            if self._final:
                raise ValueError("hash is final")
            self._hash.update(as_buffer(data))

        def digest(self):
            if self._final:
                raise ValueError("hash is final")
            self._final = True
            return self._hash.digest()

    sha256.__module__ = "hashlib"
    module.sha256 = sha256
    return module


def make_binascii_module():
    """MicroPython's binascii, with its lenient base64 decoder: characters outside the
    alphabet are skipped, and only a wrong length fails ("incorrect padding")."""
    module = types.ModuleType("binascii")
    alphabet = {c: i for i, c in enumerate(
        b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")}

    def a2b_base64(data):
        out = bytearray()
        shift = 0
        nbits = 0
        had_pad = False
        for c in as_buffer(data):
            if c == ord("="):
                if nbits == 2 or (nbits == 4 and had_pad):
                    nbits = 0
                    break
                had_pad = True
            sextet = alphabet.get(c)
            if sextet is None:
                continue
            had_pad = False
            shift = ((shift << 6) | sextet) & 0xFFFFFF
            nbits += 6
            if nbits >= 8:
                nbits -= 8
                out.append((shift >> nbits) & 0xFF)
        if nbits:
            raise ValueError("incorrect padding")
        return bytes(out)

    def b2a_base64(data, *, newline=True):
        return binascii.b2a_base64(as_buffer(data), newline=bool(newline))

    def hexlify(data, sep=None):
        data = as_buffer(data)
        if sep is None:
            return binascii.hexlify(data)
        return binascii.hexlify(data, as_buffer(sep))

    def unhexlify(data):
        data = as_buffer(data)
        if len(data) % 2:
            raise ValueError("odd-length string")
        try:
            return binascii.unhexlify(data)
        except binascii.Error:
            raise ValueError("non-hex digit found") from None

    def crc32(data, value=0):
        return binascii.crc32(as_buffer(data), value)

    for function in (a2b_base64, b2a_base64, hexlify, unhexlify, crc32):
        function.__module__ = "binascii"
        setattr(module, function.__name__, function)
    return module


def make_io_module(robot):
    module = types.ModuleType("io")
    module.BytesIO = io.BytesIO
    module.StringIO = io.StringIO
    module.open = robot.open
    module.SEEK_SET, module.SEEK_CUR, module.SEEK_END = 0, 1, 2
    return module


def make_library(robot, args):
    """The MicroPython modules the console offers instead of the host's: a name that
    maps to None cannot be imported."""
    deflate = zlib_module = None
    if not args.no_deflate:
        if args.zlib_only:
            zlib_module = make_old_zlib_module()
        else:
            deflate = make_deflate_module(not args.no_deflate_compress, args.inflate_window)
    return {
        "os": make_os_module(robot),
        "io": make_io_module(robot),
        "binascii": make_binascii_module(),
        "hashlib": None if args.no_hashlib else make_hashlib_module(),
        "deflate": deflate,
        "zlib": zlib_module,
    }


def make_builtins(robot, library):
    """The console's builtins: its own open(), and imports of the controller's modules
    give the controller's versions."""
    table = dict(vars(builtins))
    host_import = builtins.__import__

    def robot_import(name, globals=None, locals=None, fromlist=(), level=0):
        if level == 0 and name in library:
            module = library[name]
            if module is None:
                raise ImportError("no module named '%s'" % name)
            return module
        return host_import(name, globals, locals, fromlist, level)

    def no_input(*args):
        # stdin carries the control commands: a statement must not take them.
        raise OSError(errno.EOPNOTSUPP, "input() is not available on this console")

    table["__import__"] = robot_import
    table["open"] = robot.open
    table["input"] = no_input
    return table


RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
SOFT_REBOOT = "MPY: soft reboot\n"
INTERRUPT_TRACEBACK = ('Traceback (most recent call last):\n  File "<stdin>", line 1, in <module>\n'
                       "KeyboardInterrupt: \n")


def micropython_error_line(source, value):
    """The line MicroPython names for a syntax error. It differs from CPython's for an
    unclosed bracket: inside brackets line ends do not count, so MicroPython fails at
    the first token that cannot go on with the bracket's contents (a value right after
    a value), or at the end, which is the line after the last."""
    line = getattr(value, "lineno", None) or 1
    if source is None or "was never closed" not in str(getattr(value, "msg", "")):
        return line
    values = (tokenize.NAME, tokenize.NUMBER, tokenize.STRING)
    depth = 0
    previous = None
    try:
        for token in tokenize.generate_tokens(io.StringIO(source).readline):
            if token.type == tokenize.OP and token.string in "([{":
                depth += 1
            elif token.type == tokenize.OP and token.string in ")]}":
                depth -= 1
            elif token.type in values and depth > 0 and previous is not None \
                    and not keyword.iskeyword(token.string) and (
                        (previous.type in values and not keyword.iskeyword(previous.string))
                        or (previous.type == tokenize.OP and previous.string in ")]}")):
                return token.start[0]
            if token.type not in (tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT):
                previous = token
    except (tokenize.TokenError, SyntaxError):
        pass
    return len(source.splitlines()) + 1


def syntax_error_text(value, source=None):
    line = micropython_error_line(source, value)
    return ('Traceback (most recent call last):\n  File "<stdin>", line %d\n'
            "SyntaxError: invalid syntax\n" % line)


class RobotConsole(code.InteractiveConsole):
    """The console: statements run on the main thread, where an interrupt from the
    line raises KeyboardInterrupt (delivered as a signal so that sleeps end too).

    Input arrives, in the order the line delivered it, as pieces of bytes typed at the
    friendly prompt and as events the line side found (raw mode, raw-paste, resets);
    the console echoes each typed character as it takes it, so what arrives while a
    statement runs is echoed once the statement has ended."""

    def __init__(self, robot, fresh_namespace, paste_window):
        self.fresh_namespace = fresh_namespace
        super().__init__(fresh_namespace(), filename="<stdin>")
        self.robot = robot
        self.out = robot.out
        self.paste_window = paste_window
        self.executing = False
        self.late_interrupt = False
        self.raw = False
        self.input = queue.Queue()
        self.typed = bytearray()
        self.last_cr = False

    def write(self, data):
        self.out.write(data)

    def send(self, data):
        """Bytes that go on the line as they are (the raw modes' framing)."""
        self.robot.link.write(data)

    def prompt(self, more=False):
        if self.robot.prompt:
            self.write("... " if more else ">>> ")

    def banner(self):
        self.write(BANNER)
        self.prompt()

    def showsyntaxerror(self, filename=None, **kwargs):
        self.write(syntax_error_text(sys.exc_info()[1]))

    def traceback_text(self):
        _, value, tb = sys.exc_info()
        # Only the statements' own frames: the robot's library is not Python source there.
        frames = [f for f in traceback.extract_tb(tb) if f.filename == "<stdin>"]
        lines = ["Traceback (most recent call last):\n"]
        if frames:
            lines += ['  File "<stdin>", line %d, in %s\n' % (f.lineno, f.name) for f in frames]
        else:
            lines.append('  File "<stdin>", line 1, in <module>\n')
        lines.append(format_exception_line(value))
        return "".join(lines)

    def showtraceback(self):
        self.write(self.traceback_text())

    def runcode(self, codeobj):
        try:
            exec(codeobj, self.locals)
        except SystemExit:
            self.write("SystemExit is not available on this console\n")
        except BaseException:
            self.showtraceback()

    def on_signal(self, signum, frame):
        if self.executing:
            raise KeyboardInterrupt
        self.late_interrupt = True

    def interrupted_at_prompt(self):
        # In raw mode an interrupt between statements prints nothing.
        if self.raw:
            return
        self.resetbuffer()
        self.typed.clear()
        self.last_cr = False
        self.write("\n")
        self.prompt()

    def run_line(self, text):
        self.executing = True
        try:
            more = self.push(text)
        except KeyboardInterrupt:
            # Struck outside the statement's own code (compiling, printing).
            self.executing = False
            self.resetbuffer()
            more = False
            self.write(INTERRUPT_TRACEBACK)
        finally:
            self.executing = False
        self.prompt(more)

    def take(self, data):
        echo = bytearray()
        for byte in data:
            if byte == 0x03:
                self.robot.link.write(bytes(echo))
                echo.clear()
                self.interrupted_at_prompt()
            elif byte == 0x0A and self.last_cr:
                self.last_cr = False
            elif byte in (0x0A, 0x0D):
                self.last_cr = byte == 0x0D
                echo += b"\r\n"
                self.robot.link.write(bytes(echo))
                echo.clear()
                text = self.typed.decode("utf-8", "replace")
                self.typed.clear()
                self.run_line(text)
            else:
                self.last_cr = False
                self.typed.append(byte)
                echo.append(byte)
        if echo:
            self.robot.link.write(bytes(echo))

    # ---- raw mode, raw-paste and resets ----
    def execute_file(self, source):
        """Runs a raw-mode program; gives (error text, whether it asked to exit)."""
        text = source.decode("utf-8", "replace")
        self.executing = True
        try:
            try:
                codeobj = compile(text, "<stdin>", "exec")
            except (SyntaxError, ValueError, OverflowError) as e:
                return syntax_error_text(e, text), False
            try:
                exec(codeobj, self.locals)
            except SystemExit:
                return "", True
            except BaseException:
                return self.traceback_text(), False
            return "", False
        except KeyboardInterrupt:
            # Struck outside the program's own code.
            return INTERRUPT_TRACEBACK, False
        finally:
            self.executing = False

    def run_raw(self, source, ack):
        """As MicroPython's raw REPL: the acknowledgement, the output, EOT, the
        error text, EOT, and the raw prompt (or a soft reboot for sys.exit())."""
        self.send(ack)
        try:
            error, exit_requested = self.execute_file(source)
        except KeyboardInterrupt:
            error, exit_requested = INTERRUPT_TRACEBACK, False
        self.send(b"\x04")
        self.write(error)
        self.send(b"\x04")
        if exit_requested:
            self.soft_reset("")
        else:
            self.send(b">")

    def soft_reset(self, lead):
        """A soft reboot: the program's globals are gone, the file system stays."""
        self.robot.stop_action()
        self.locals.clear()
        self.locals.update(self.fresh_namespace())
        self.robot.cwd = "/"
        self.resetbuffer()
        self.typed.clear()
        self.last_cr = False
        self.write(lead + SOFT_REBOOT)
        if self.raw:
            self.send(RAW_BANNER)
        else:
            self.banner()

    def handle(self, event):
        kind = event[0]
        if kind == "raw-enter":
            self.raw = True
            self.resetbuffer()
            self.typed.clear()
            self.last_cr = False
            self.send(b"\r\n" + RAW_BANNER)
        elif kind == "raw-banner":
            self.send(RAW_BANNER)
        elif kind == "raw-exit":
            self.raw = False
            self.write("\n")
            self.banner()
        elif kind == "friendly-reset":
            self.resetbuffer()
            self.write("\n")
            self.banner()
        elif kind == "soft-reset":
            self.soft_reset("OK\n" if self.raw else "\n")
        elif kind == "raw-exec":
            self.run_raw(event[1], b"OK")
        elif kind == "paste-start":
            if event[1]:
                self.send(b"R\x01" + struct.pack("<H", self.paste_window) + b"\x01")
            else:
                # As MicroPython answers a raw-paste command it does not support.
                self.send(b"R\x00>")
        elif kind == "paste-grant":
            self.send(b"\x01")
        elif kind == "paste-stop":
            self.send(b"\x04")
        elif kind == "paste-exec":
            self.run_raw(event[1], b"\x04")
        elif kind == "paste-fail":
            self.send(b"\x04")
            self.write(event[1])
            self.send(b"\x04>")

    def serve(self):
        while True:
            try:
                try:
                    item = self.input.get(timeout=0.05)
                except queue.Empty:
                    item = None
                if self.late_interrupt:
                    self.late_interrupt = False
                    self.interrupted_at_prompt()
                if item is None:
                    continue
                if item is DISCARD_LINE:
                    self.typed.clear()
                    self.last_cr = False
                    continue
                if isinstance(item, tuple):
                    self.handle(item)
                else:
                    self.take(item)
            except KeyboardInterrupt:
                self.executing = False
                self.interrupted_at_prompt()


def readable(data):
    """Bytes as the transcript shows them: text, with each control byte as <^X>."""
    out = []
    for ch in bytes(data).decode("utf-8", "replace"):
        code_point = ord(ch)
        if ch in "\t\n\r":
            out.append(ch)
        elif code_point < 0x20:
            out.append("<^%s>" % chr(code_point + 0x40))
        elif code_point == 0x7F:
            out.append("<^?>")
        else:
            out.append(ch)
    return "".join(out)


FRIENDLY, RAW, PASTE, PASTE_DRAIN = range(4)
# Early syntax checks of a raw-paste program stop at this size: each check compiles
# everything received so far.
PASTE_CHECK_LIMIT = 8192


def definite_syntax_error(source):
    """The error of a program's beginning (complete lines) that no continuation can
    mend, or None. Conservative: an error on the last line received may yet be mended
    by the next (a continuation line, a block still to come)."""
    end = source.rfind(b"\n")
    if end < 0:
        return None
    text = source[:end + 1].decode("utf-8", "replace")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            codeop.compile_command(text, "<stdin>", "exec")
        except SyntaxError as e:
            if e.lineno is not None and e.lineno < text.count("\n"):
                return e
        except (ValueError, OverflowError):
            pass
    return None


class LineSide:
    """Takes what the program sends as the controller's REPL does: lines at the friendly
    prompt, Ctrl-D-terminated programs in raw mode, flow-controlled programs in
    raw-paste mode. Records the transcript, acts on the interrupt character at once and
    hands the console its work in order. Raw-paste flow control lives here, where the
    bytes arrive: the window is granted as the bytes are taken, and a program that sends
    more than it was granted is caught before the next grant."""

    def __init__(self, sim):
        self.sim = sim
        self.link = sim.link
        self.console = sim.console
        self.raw_enabled = not sim.args.no_raw
        self.paste_enabled = not sim.args.no_raw_paste
        self.window = sim.args.paste_window
        self.mode = FRIENDLY
        # Friendly prompt: the line typed so far.
        self.buf = bytearray()
        self.last_cr = False
        self.after_interrupt = False
        # Raw mode: the program so far.
        self.raw_buf = bytearray()
        # Raw-paste.
        self.paste_buf = bytearray()
        self.piece = bytearray()
        self.dropped = bytearray()
        self.credit = 0
        self.failure = ""
        self.forward = bytearray()

    def record(self, line, mode=None, kind=None):
        self.sim.record(line, mode, kind)

    def flush(self):
        if self.forward:
            self.console.input.put(bytes(self.forward))
            self.forward.clear()

    def post(self, event):
        self.flush()
        self.console.input.put(event)

    def loop(self):
        while True:
            data = self.link.read(0.2)
            if data is None:
                return
            for i, byte in enumerate(data):
                if byte == 0x03:
                    self.interrupt()
                elif self.mode == FRIENDLY:
                    self.friendly(byte)
                elif self.mode == RAW:
                    self.raw(byte)
                elif self.mode == PASTE:
                    self.paste(byte, data[i + 1:])
                else:
                    self.drain(byte)
            self.flush()

    def interrupt(self):
        self.sim.robot.stop_action()
        executing = self.console.executing
        if self.mode == FRIENDLY:
            # The line typed so far is dropped, whatever is queued or running.
            self.buf.clear()
            self.last_cr = False
            self.after_interrupt = True
            self.record(INTERRUPT)
            self.flush()
            if executing:
                self.console.input.put(DISCARD_LINE)
            else:
                self.console.input.put(b"\x03")
        elif self.mode == RAW:
            self.record(readable(self.raw_buf) + "<^C>", "raw")
            if not executing:
                self.raw_buf.clear()
        elif self.mode == PASTE:
            # Reception ends (EOT) and the program fails with a bare KeyboardInterrupt.
            self.end_piece("<^C>")
            self.record(readable(self.paste_buf) + "<^C>", "raw-paste")
            self.mode = RAW
            self.post(("paste-stop",))
            self.post(("paste-fail", "KeyboardInterrupt: \n"))
        else:
            self.end_piece("<^C>")
            self.record(readable(self.paste_buf + self.dropped) + "<^C>", "raw-paste")
            self.mode = RAW
            self.post(("paste-fail", self.failure))
        if executing:
            signal.pthread_kill(threading.main_thread().ident, signal.SIGUSR1)

    def friendly(self, byte):
        special = byte in (0x02, 0x04) or (byte == 0x01 and self.raw_enabled)
        if special:
            # Only on an empty line; inside a line MicroPython takes them as editing keys.
            if self.buf:
                return
            self.last_cr = False
            self.after_interrupt = False
            self.record(readable(bytes([byte])))
            if byte == 0x01:
                self.mode = RAW
                self.raw_buf.clear()
                self.post(("raw-enter",))
            elif byte == 0x02:
                self.post(("friendly-reset",))
            else:
                self.post(("soft-reset",))
            return
        self.forward.append(byte)
        if byte == 0x0A and self.last_cr:
            self.last_cr = False
            return
        self.last_cr = byte == 0x0D
        if byte in (0x0A, 0x0D):
            line = self.buf.decode("utf-8", "replace")
            self.buf.clear()
            # The interrupt and its line end are one statement.
            if self.after_interrupt and not line:
                self.after_interrupt = False
                return
            self.after_interrupt = False
            self.record(line)
        else:
            self.after_interrupt = False
            self.buf.append(byte)

    def raw(self, byte):
        if byte == 0x01:
            self.record(readable(self.raw_buf) + "<^A>", "raw")
            if len(self.raw_buf) == 2 and self.raw_buf[0] == 0x05:
                if self.raw_buf[1] == ord("A") and self.paste_enabled:
                    self.mode = PASTE
                    self.paste_buf.clear()
                    self.piece.clear()
                    self.dropped.clear()
                    # The window size itself grants a window, and so does the \x01 after it.
                    self.credit = 2 * self.window
                    self.post(("paste-start", True))
                else:
                    self.post(("paste-start", False))
            else:
                self.post(("raw-banner",))
            self.raw_buf.clear()
        elif byte == 0x02:
            self.record(readable(self.raw_buf) + "<^B>", "raw")
            self.raw_buf.clear()
            self.mode = FRIENDLY
            self.buf.clear()
            self.last_cr = False
            self.after_interrupt = False
            self.post(("raw-exit",))
        elif byte == 0x04:
            self.record(readable(self.raw_buf) + "<^D>", "raw")
            self.post(("raw-exec", bytes(self.raw_buf)) if self.raw_buf else ("soft-reset",))
            self.raw_buf.clear()
        else:
            self.raw_buf.append(byte)

    def end_piece(self, suffix=""):
        if self.piece or suffix:
            self.record(readable(self.piece) + suffix, "raw-paste", "piece")
        self.piece.clear()

    def paste(self, byte, rest):
        if byte == 0x04:
            self.end_piece("<^D>")
            self.record(readable(self.paste_buf) + "<^D>", "raw-paste")
            self.mode = RAW
            self.post(("paste-exec", bytes(self.paste_buf)))
            return
        self.paste_buf.append(byte)
        self.piece.append(byte)
        if len(self.paste_buf) % self.window:
            return
        # A window is used up: before granting the next one, what the program sent
        # beyond the windows granted so far is an overrun.
        self.end_piece()
        allowed = self.credit - len(self.paste_buf)
        ahead = rest + self.link.pending(allowed + 2)
        sent = len(ahead)
        for end_mark in (0x03, 0x04):
            found = ahead.find(bytes([end_mark]))
            if 0 <= found < sent:
                sent = found
        if sent > allowed:
            self.record("<overrun: more than %d bytes beyond the granted windows>" % allowed,
                        "raw-paste", "overrun")
            self.stop('Traceback (most recent call last):\n  File "<stdin>", line 1, in <module>\n'
                      "OSError: [Errno 105] ENOBUFS\n")
            return
        if len(self.paste_buf) <= PASTE_CHECK_LIMIT:
            error = definite_syntax_error(self.paste_buf)
            if error is not None:
                self.record("<syntax error: reception ended>", "raw-paste", "abort")
                self.stop(syntax_error_text(error, self.paste_buf.decode("utf-8", "replace")))
                return
        self.credit += self.window
        self.post(("paste-grant",))

    def stop(self, failure):
        """Ends reception early, as MicroPython does when the program cannot run: EOT
        now, then everything up to the program's own EOT is dropped."""
        self.failure = failure
        self.mode = PASTE_DRAIN
        self.post(("paste-stop",))

    def drain(self, byte):
        if byte == 0x04:
            self.end_piece("<^D>")
            self.record(readable(self.paste_buf + self.dropped) + "<^D>", "raw-paste")
            self.mode = RAW
            self.post(("paste-fail", self.failure))
        else:
            self.piece.append(byte)
            self.dropped.append(byte)


class Simulator:
    def __init__(self, args):
        self.args = args
        self.start = time.monotonic()
        self.control_lock = threading.Lock()
        self.cleanup_dirs = []

        # Paths are taken before the move into the robot's directory.
        fs_dir = os.path.abspath(args.fs) if args.fs else None
        link = os.path.abspath(args.link) if args.link else None
        transcript = os.path.abspath(args.transcript) if args.transcript else None
        if fs_dir is None:
            fs_dir = tempfile.mkdtemp(prefix="robot-fs-")
            self.cleanup_dirs.append(fs_dir)
        os.makedirs(fs_dir, exist_ok=True)
        os.chdir(fs_dir)

        if link is None and args.tcp is None and args.webrepl is None:
            link_dir = tempfile.mkdtemp(prefix="robot-port-")
            self.cleanup_dirs.append(link_dir)
            link = os.path.join(link_dir, "ttyROBOT")

        self.transcript = None
        if transcript:
            self.transcript = builtins.open(transcript, "a", encoding="utf-8")

        if args.webrepl is not None:
            self.link = WebReplLink(args.webrepl, args.password)
        elif args.tcp is not None:
            self.link = TcpLink(args.tcp)
        else:
            self.link = PtyLink(link)
        self.link.silent = args.silent
        self.link.set_baud(args.baud)
        self.robot = Robot(self.link, fs_dir, args.speed, args.servos, args.offsets)
        self.robot.fail_write_in = args.traceback_on_write
        self.robot.full = args.fill_fs
        self.robot.prompt = not args.no_prompt
        self.chatty = threading.Event()
        if args.chatty:
            self.chatty.set()

        module = make_module(self.robot)
        sys.modules["QZ_Strider"] = module
        console_builtins = make_builtins(self.robot, make_library(self.robot, args))

        def fresh_namespace():
            """The globals after a reset (the control object too where it starts ready)."""
            namespace = {"__name__": "__main__", "__builtins__": console_builtins}
            if args.qzbot_ready:
                namespace["Strider"] = module.Strider
                namespace["qzbot"] = module.Strider(duration=500)
            return namespace

        self.console = RobotConsole(self.robot, fresh_namespace, args.paste_window)
        self.line_side = LineSide(self)
        sys.stdout = self.robot.out
        sys.stderr = self.robot.out

    # ---- control side (our own stdout) ----
    def reply(self, text):
        with self.control_lock:
            sys.__stdout__.write(text + "\n")
            sys.__stdout__.flush()

    def record(self, line, mode=None, kind=None):
        if self.transcript is None:
            return
        now = time.monotonic()
        entry = {"t": round(now - self.start, 6), "line": line}
        # The system's monotonic clock itself, comparable across simulators.
        if self.args.monotonic:
            entry["m"] = round(now, 6)
        if mode is not None:
            entry["mode"] = mode
        if kind is not None:
            entry["kind"] = kind
        self.transcript.write(json.dumps(entry) + "\n")
        self.transcript.flush()

    def shutdown(self, code=0):
        try:
            self.robot.action_stop.set()
            self.link.close()
            if self.transcript is not None:
                self.transcript.flush()
            for d in self.cleanup_dirs:
                shutil.rmtree(d, ignore_errors=True)
            sys.__stdout__.flush()
        finally:
            os._exit(code)

    def chatty_loop(self):
        while True:
            self.chatty.wait()
            self.link.write(b".", wait=0)
            time.sleep(0.005)

    # ---- control commands ----
    @staticmethod
    def on_off(rest):
        if rest not in ("on", "off"):
            raise ValueError("expected on or off")
        return rest == "on"

    def control(self, line):
        word, _, rest = line.partition(" ")
        if word == "traceback-on-write":
            n = int(rest)
            if n < 1:
                raise ValueError("N must be 1 or more")
            with self.robot.lock:
                self.robot.fail_write_in = n
        elif word == "fill-fs":
            full = self.on_off(rest)
            with self.robot.lock:
                self.robot.full = full
        elif word == "non-utf8":
            with self.link.lock:
                self.link.non_utf8 = True
        elif word == "silent":
            silent = self.on_off(rest)
            with self.link.lock:
                self.link.silent = silent
        elif word == "prompt":
            self.robot.prompt = self.on_off(rest)
        elif word == "chatty":
            if self.on_off(rest):
                self.chatty.set()
            else:
                self.chatty.clear()
        elif word == "baud":
            baud = int(rest)
            if baud < 0:
                raise ValueError("baud must not be negative")
            self.link.set_baud(baud)
        elif word == "vanish":
            self.chatty.clear()
            self.link.close()
        elif word == "say":
            self.link.write(decode_escapes(rest).encode("utf-8"), forced=True)
        elif word == "set-servos":
            values = parse_int_list(rest)
            with self.robot.lock:
                self.robot.servos = values if values else list(DEFAULT_SERVOS)
                self.robot.servos_pinned = bool(values)
        elif word == "set-offsets":
            values = parse_int_list(rest)
            with self.robot.lock:
                self.robot.offsets = values if values else list(DEFAULT_OFFSETS)
        elif word == "speed":
            speed = float(rest)
            if speed < 0:
                raise ValueError("speed must not be negative")
            with self.robot.lock:
                self.robot.speed = speed
        elif word == "quit":
            self.reply("ACK " + line)
            self.shutdown()
        else:
            raise ValueError("unknown command")

    def control_loop(self):
        if not stdin_carries_commands():
            return
        for raw in sys.stdin:
            line = raw.rstrip("\r\n")
            if not line.strip():
                continue
            try:
                self.control(line)
            except (ValueError, TypeError) as e:
                self.reply("ERR %s: %s" % (line, e))
                continue
            self.reply("ACK " + line)
        # The end of a pipe or socket is the end of whoever drove the simulator; the end of
        # /dev/null or a file is no such thing (started in the background): serve on.
        if stdin_is_stream():
            self.shutdown()

    def run(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: self.shutdown())
        signal.signal(signal.SIGUSR1, self.console.on_signal)
        # The banner waits in the line before anyone opens the port, as after a reset.
        self.console.banner()
        self.link.non_utf8 = self.args.non_utf8
        for target in (self.line_side.loop, self.chatty_loop, self.control_loop):
            threading.Thread(target=target, daemon=True).start()
        self.reply("PORT " + self.link.address())
        try:
            self.console.serve()
        finally:
            self.shutdown()


def stdin_is_stream():
    try:
        mode = os.fstat(sys.stdin.fileno()).st_mode
    except (OSError, ValueError, AttributeError):
        return False
    return stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode)


def stdin_carries_commands():
    """False where reading standard input cannot give commands: none at all, or a terminal
    this process is in the background of (a read would stop it)."""
    try:
        fd = sys.stdin.fileno()
        if os.isatty(fd):
            return os.tcgetpgrp(fd) == os.getpgrp()
    except (OSError, ValueError, AttributeError):
        return False
    return True


def int_list(text):
    try:
        return parse_int_list(text)
    except ValueError:
        raise argparse.ArgumentTypeError("expected integers separated by commas")


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--link", metavar="PATH",
                        help="symbolic link to create to the pseudo-terminal (default: in a temporary directory)")
    parser.add_argument("--fs", metavar="DIR",
                        help="directory that is the robot's file system (default: a temporary directory)")
    parser.add_argument("--monotonic", action="store_true",
                        help='transcript entries also carry "m", the system\'s monotonic clock')
    parser.add_argument("--transcript", metavar="PATH",
                        help='append every line received as JSON lines {"t": seconds, "line": text}')
    parser.add_argument("--baud", type=int, default=0, metavar="N",
                        help="pace the line at N baud, 10 bits a byte, both ways (default 0: no pacing)")
    parser.add_argument("--speed", type=float, default=1.0, metavar="F",
                        help="action_run waits frame durations times F (default 1.0)")
    parser.add_argument("--qzbot-ready", action="store_true",
                        help="qzbot exists from the start (no import needed)")
    parser.add_argument("--servos", type=int_list, metavar="A,B,...",
                        help="what read_all_servo prints (default eight times 1500)")
    parser.add_argument("--offsets", type=int_list, metavar="A,B,...",
                        help="what read_all_offset prints (default: the saved offsets, or nine zeros)")
    parser.add_argument("--traceback-on-write", type=int, default=0, metavar="N",
                        help="the Nth file write fails (OSError: 28) and writes nothing")
    parser.add_argument("--fill-fs", action="store_true",
                        help="start with a full file system (see the fill-fs command)")
    parser.add_argument("--no-prompt", action="store_true",
                        help="print no prompt (see the prompt command)")
    parser.add_argument("--non-utf8", action="store_true",
                        help="the first console output after the banner starts with bytes that are not UTF-8")
    parser.add_argument("--silent", action="store_true", help="start silent (see the silent command)")
    parser.add_argument("--chatty", action="store_true", help="start chatty (see the chatty command)")
    parser.add_argument("--tcp", type=int, metavar="PORT",
                        help="serve the console on 127.0.0.1:PORT instead of a pseudo-terminal "
                             "(0: a free port); prints PORT tcp://127.0.0.1:<port>")
    parser.add_argument("--webrepl", type=int, metavar="PORT",
                        help="serve the console as a WebREPL (a WebSocket asking for --password) on "
                             "127.0.0.1:PORT (0: a free port); prints PORT ws://127.0.0.1:<port>")
    parser.add_argument("--password", metavar="P",
                        help="the WebREPL password (required with --webrepl)")
    parser.add_argument("--no-raw", action="store_true",
                        help="Ctrl-A is an ordinary character: the console has no raw mode")
    parser.add_argument("--no-raw-paste", action="store_true",
                        help='raw mode without raw-paste: the raw-paste command is answered "R\\x00>"')
    parser.add_argument("--paste-window", type=int, default=128, metavar="N",
                        help="raw-paste window increment in bytes (default 128)")
    parser.add_argument("--no-deflate", action="store_true",
                        help="neither deflate nor zlib can be imported")
    parser.add_argument("--zlib-only", action="store_true",
                        help="no deflate module, only the old zlib with zlib.decompress(data, wbits)")
    parser.add_argument("--no-hashlib", action="store_true", help="hashlib cannot be imported")
    parser.add_argument("--no-deflate-compress", action="store_true",
                        help="deflate.DeflateIO only decompresses (writing fails with EINVAL)")
    parser.add_argument("--inflate-window", type=int, default=15, metavar="BITS",
                        help="the largest inflate window DeflateIO takes (9 to 15; a larger one: MemoryError)")
    args = parser.parse_args()
    if args.speed < 0:
        parser.error("--speed must not be negative")
    if args.baud < 0:
        parser.error("--baud must not be negative")
    if not 1 <= args.paste_window <= 0xFFFF:
        parser.error("--paste-window must be 1 to 65535")
    if args.tcp is not None and not 0 <= args.tcp <= 0xFFFF:
        parser.error("--tcp must be a port number (0 to 65535)")
    if args.tcp is not None and args.link:
        parser.error("--link and --tcp exclude each other")
    if args.webrepl is not None and not 0 <= args.webrepl <= 0xFFFF:
        parser.error("--webrepl must be a port number (0 to 65535)")
    if args.webrepl is not None and (args.link or args.tcp is not None):
        parser.error("--webrepl excludes --link and --tcp")
    if args.webrepl is not None and not args.password:
        parser.error("--webrepl needs --password")
    if not 9 <= args.inflate_window <= 15:
        parser.error("--inflate-window must be 9 to 15")
    if args.no_deflate and args.zlib_only:
        parser.error("--no-deflate and --zlib-only exclude each other")
    Simulator(args).run()


if __name__ == "__main__":
    main()
