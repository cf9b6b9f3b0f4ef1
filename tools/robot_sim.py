#!/usr/bin/env python3
"""Robot console simulator.

Serves a Python interactive console on a pseudo-terminal, the way the walking robot's
controller serves its MicroPython prompt on the serial line, with the control module
QZ_Strider (class Strider), a MicroPython-like os module and a directory standing for
the robot's file system.

On start it prints "PORT <path>" on stdout: <path> is a symbolic link to the
pseudo-terminal that a serial program opens like any serial device.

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
  - output nobody reads stays in the line (up to what the pseudo-terminal holds).

In the console, open() and "import os" reach only the robot's directory: "/" is its top,
and a path that would climb out of it (with "..", or through a symbolic link) fails
with OSError: [Errno 13] EACCES. Text-mode files take bytes in write (written as given,
CR bytes stay CR) as well as str; reads give str with line ends untouched.
os offers listdir([dir]), remove(name), rename(old, new) (replaces an existing target),
stat(name) (a 10-tuple, index 6 the size), mkdir, rmdir, getcwd, chdir, sync and sep.
input() is refused (stdin carries the control commands). The console is no sandbox for
hostile code: it keeps honest statements inside the directory, nothing more.

With --baud N both directions move at N baud, 10 bits a byte: what the program sends
reaches the console (and the transcript) at that rate, and what the console prints
leaves at that rate. --silent also keeps the banner back.

Control commands are read from stdin, one per line, each answered on stdout by
"ACK <command>" (or "ERR <command>: <reason>"):

  traceback-on-write N   the Nth file write from now fails (OSError: 28) and writes nothing
  fill-fs on|off         the file system is full: every file write fails with OSError: 28
  non-utf8               the next console output starts with bytes that are not UTF-8
  silent on|off          print nothing at all (no echo, no prompt), still execute
  prompt on|off          print no prompt (neither ">>> " nor "... "): echo and output still come
  chatty on|off          never fall quiet: print "." every 5 ms
  baud N                 pace the line at N baud, 10 bits a byte, both ways (0: no pacing)
  vanish                 remove the link and close the terminal (a pulled cable)
  say TEXT               print TEXT on the console as it stands (\\r \\n \\t \\\\ decoded)
  set-servos a,b,...     the list read_all_servo prints (any count; empty: back to 8 servos)
  set-offsets a,b,...    the list read_all_offset prints (empty: back to 9 zeros)
  speed F                pace of action_run: frame durations times F
  quit                   end the simulator

End of input on stdin, SIGTERM and SIGINT end the simulator too (the link is removed).
"""

import argparse
import builtins
import code
import errno
import json
import os
import queue
import re
import select
import shutil
import signal
import sys
import tempfile
import threading
import time
import traceback
import tty
import types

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


class Terminal:
    """The master side of the pseudo-terminal: raw bytes in and out."""

    def __init__(self, link_path):
        self.master, self.slave = os.openpty()
        # Raw: the line discipline must neither echo nor translate line ends.
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.device = os.ttyname(self.slave)
        self.link_path = link_path
        if os.path.lexists(link_path):
            os.remove(link_path)
        os.symlink(self.device, link_path)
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

    def read(self, timeout):
        """Bytes from the line at its pace; b"" on timeout; None once the terminal is gone."""
        with self.read_lock:
            if self.closed:
                return None
            try:
                ready, _, _ = select.select([self.master, self.wake_r], [], [], timeout)
            except (OSError, ValueError):
                return None
            if self.closed:
                return None
            if self.master not in ready:
                return b""
            try:
                data = os.read(self.master, self.in_pacer.piece(4096))
            except BlockingIOError:
                return b""
            except OSError:
                return None
        self.in_pacer.pace(len(data))
        return data

    def remove_link(self):
        try:
            if os.path.islink(self.link_path):
                os.remove(self.link_path)
        except OSError:
            pass

    def close(self):
        self.remove_link()
        with self.lock:
            if self.closed:
                return
            self.closed = True
            os.write(self.wake_w, b"x")
            with self.read_lock:
                for fd in (self.master, self.slave):
                    try:
                        os.close(fd)
                    except OSError:
                        pass


class ConsoleOutput:
    """sys.stdout / sys.stderr of the console: text with CR LF line ends."""

    def __init__(self, terminal):
        self.terminal = terminal

    def write(self, text):
        if not isinstance(text, str):
            text = str(text)
        self.terminal.write(re.sub(r"(?<!\r)\n", "\r\n", text).encode("utf-8", "replace"))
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

    def __init__(self, terminal, root, speed, servos, offsets):
        self.terminal = terminal
        self.out = ConsoleOutput(terminal)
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


def make_builtins(robot, os_module):
    """The console's builtins: its own open(), and "import os" gives the robot's os."""
    table = dict(vars(builtins))
    host_import = builtins.__import__

    def robot_import(name, globals=None, locals=None, fromlist=(), level=0):
        if level == 0 and name == "os":
            return os_module
        return host_import(name, globals, locals, fromlist, level)

    def no_input(*args):
        # stdin carries the control commands: a statement must not take them.
        raise OSError(errno.EOPNOTSUPP, "input() is not available on this console")

    table["__import__"] = robot_import
    table["open"] = robot.open
    table["input"] = no_input
    return table


class RobotConsole(code.InteractiveConsole):
    """The console: statements run on the main thread, where an interrupt from the
    line raises KeyboardInterrupt (delivered as a signal so that sleeps end too).

    Input arrives as pieces of bytes in the order the line delivered them; the console
    echoes each character as it takes it, so what arrives while a statement runs is
    echoed once the statement has ended."""

    def __init__(self, robot, namespace):
        super().__init__(namespace, filename="<stdin>")
        self.robot = robot
        self.out = robot.out
        self.executing = False
        self.late_interrupt = False
        self.input = queue.Queue()
        self.typed = bytearray()
        self.last_cr = False

    def write(self, data):
        self.out.write(data)

    def prompt(self, more=False):
        if self.robot.prompt:
            self.write("... " if more else ">>> ")

    def banner(self):
        self.write(BANNER)
        self.prompt()

    def showsyntaxerror(self, filename=None, **kwargs):
        _, value, _ = sys.exc_info()
        line = getattr(value, "lineno", None) or 1
        self.write('Traceback (most recent call last):\n  File "<stdin>", line %d\n'
                   "SyntaxError: invalid syntax\n" % line)

    def showtraceback(self):
        _, value, tb = sys.exc_info()
        # Only the statements' own frames: the robot's library is not Python source there.
        frames = [f for f in traceback.extract_tb(tb) if f.filename == "<stdin>"]
        lines = ["Traceback (most recent call last):\n"]
        if frames:
            lines += ['  File "<stdin>", line %d, in %s\n' % (f.lineno, f.name) for f in frames]
        else:
            lines.append('  File "<stdin>", line 1, in <module>\n')
        lines.append(format_exception_line(value))
        self.write("".join(lines))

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
            self.write('Traceback (most recent call last):\n  File "<stdin>", line 1, in <module>\n'
                       "KeyboardInterrupt: \n")
        finally:
            self.executing = False
        self.prompt(more)

    def take(self, data):
        echo = bytearray()
        for byte in data:
            if byte == 0x03:
                self.robot.terminal.write(bytes(echo))
                echo.clear()
                self.interrupted_at_prompt()
            elif byte == 0x0A and self.last_cr:
                self.last_cr = False
            elif byte in (0x0A, 0x0D):
                self.last_cr = byte == 0x0D
                echo += b"\r\n"
                self.robot.terminal.write(bytes(echo))
                echo.clear()
                text = self.typed.decode("utf-8", "replace")
                self.typed.clear()
                self.run_line(text)
            else:
                self.last_cr = False
                self.typed.append(byte)
                echo.append(byte)
        if echo:
            self.robot.terminal.write(bytes(echo))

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
                self.take(item)
            except KeyboardInterrupt:
                self.executing = False
                self.interrupted_at_prompt()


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

        if link is None:
            link_dir = tempfile.mkdtemp(prefix="robot-port-")
            self.cleanup_dirs.append(link_dir)
            link = os.path.join(link_dir, "ttyROBOT")

        self.transcript = None
        if transcript:
            self.transcript = builtins.open(transcript, "a", encoding="utf-8")

        self.terminal = Terminal(link)
        self.terminal.silent = args.silent
        self.terminal.set_baud(args.baud)
        self.robot = Robot(self.terminal, fs_dir, args.speed, args.servos, args.offsets)
        self.robot.fail_write_in = args.traceback_on_write
        self.robot.full = args.fill_fs
        self.robot.prompt = not args.no_prompt
        self.chatty = threading.Event()
        if args.chatty:
            self.chatty.set()

        module = make_module(self.robot)
        sys.modules["QZ_Strider"] = module
        namespace = {"__name__": "__main__",
                     "__builtins__": make_builtins(self.robot, make_os_module(self.robot))}
        if args.qzbot_ready:
            namespace["Strider"] = module.Strider
            namespace["qzbot"] = module.Strider(duration=500)
        self.console = RobotConsole(self.robot, namespace)
        sys.stdout = self.robot.out
        sys.stderr = self.robot.out

    # ---- control side (our own stdout) ----
    def reply(self, text):
        with self.control_lock:
            sys.__stdout__.write(text + "\n")
            sys.__stdout__.flush()

    def record(self, line):
        if self.transcript is None:
            return
        entry = {"t": round(time.monotonic() - self.start, 6), "line": line}
        self.transcript.write(json.dumps(entry) + "\n")
        self.transcript.flush()

    def shutdown(self, code=0):
        try:
            self.robot.action_stop.set()
            self.terminal.close()
            if self.transcript is not None:
                self.transcript.flush()
            for d in self.cleanup_dirs:
                shutil.rmtree(d, ignore_errors=True)
            sys.__stdout__.flush()
        finally:
            os._exit(code)

    # ---- the line ----
    def read_line_loop(self):
        """Splits what arrives into statements for the transcript and hands the bytes
        to the console; the interrupt character acts at once."""
        buf = bytearray()
        last_cr = False
        after_interrupt = False
        while True:
            data = self.terminal.read(0.2)
            if data is None:
                return
            forward = bytearray()
            for byte in data:
                if byte == 0x03:
                    # The line typed so far is dropped, whatever is queued or running.
                    buf.clear()
                    last_cr = False
                    after_interrupt = True
                    self.record(INTERRUPT)
                    self.robot.stop_action()
                    if forward:
                        self.console.input.put(bytes(forward))
                        forward.clear()
                    if self.console.executing:
                        self.console.input.put(DISCARD_LINE)
                        signal.pthread_kill(threading.main_thread().ident, signal.SIGUSR1)
                    else:
                        self.console.input.put(b"\x03")
                    continue
                forward.append(byte)
                if byte == 0x0A and last_cr:
                    last_cr = False
                    continue
                last_cr = byte == 0x0D
                if byte in (0x0A, 0x0D):
                    line = buf.decode("utf-8", "replace")
                    buf.clear()
                    # The interrupt and its line end are one statement.
                    if after_interrupt and not line:
                        after_interrupt = False
                        continue
                    after_interrupt = False
                    self.record(line)
                else:
                    after_interrupt = False
                    buf.append(byte)
            if forward:
                self.console.input.put(bytes(forward))

    def chatty_loop(self):
        while True:
            self.chatty.wait()
            self.terminal.write(b".", wait=0)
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
            with self.terminal.lock:
                self.terminal.non_utf8 = True
        elif word == "silent":
            silent = self.on_off(rest)
            with self.terminal.lock:
                self.terminal.silent = silent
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
            self.terminal.set_baud(baud)
        elif word == "vanish":
            self.chatty.clear()
            self.terminal.close()
        elif word == "say":
            self.terminal.write(decode_escapes(rest).encode("utf-8"), forced=True)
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
        self.shutdown()

    def run(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: self.shutdown())
        signal.signal(signal.SIGUSR1, self.console.on_signal)
        # The banner waits in the line before anyone opens the port, as after a reset.
        self.console.banner()
        self.terminal.non_utf8 = self.args.non_utf8
        for target in (self.read_line_loop, self.chatty_loop, self.control_loop):
            threading.Thread(target=target, daemon=True).start()
        self.reply("PORT " + self.terminal.link_path)
        try:
            self.console.serve()
        finally:
            self.shutdown()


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
    args = parser.parse_args()
    if args.speed < 0:
        parser.error("--speed must not be negative")
    if args.baud < 0:
        parser.error("--baud must not be negative")
    Simulator(args).run()


if __name__ == "__main__":
    main()
