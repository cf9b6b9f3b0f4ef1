#!/usr/bin/env python3
"""Robot console simulator.

Serves a real Python interactive console on a pseudo-terminal, the way the walking
robot's controller serves its console on the serial line, with the control module
QZ_Strider (class Strider) and a directory standing for the robot's file system.

On start it prints "PORT <path>" on stdout: <path> is a symbolic link to the
pseudo-terminal that a serial program opens like any serial device.

Control commands are read from stdin, one per line, each answered on stdout by
"ACK <command>" (or "ERR <command>: <reason>"):

  traceback-on-write N   the Nth file write from now prints a Traceback and writes nothing
  non-utf8               the next console output starts with bytes that are not UTF-8
  silent on|off          print nothing at all (no echo, no prompt), still execute
  chatty on|off          never fall quiet: print "." every 5 ms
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

SIM_FILE = os.path.abspath(__file__)
OFFSETS_FILE = "offsets.cfg"
INTERRUPT = "\x03"
DEFAULT_SERVOS = [1500] * 8
DEFAULT_OFFSETS = [0] * 9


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

    def write(self, data, wait=1.0, forced=False):
        """Writes bytes; drops what the line cannot take within `wait` seconds, as a
        serial line with nobody reading would."""
        with self.lock:
            if self.closed or (self.silent and not forced):
                return
            if self.non_utf8:
                self.non_utf8 = False
                data = b"\xff\xfe" + data
            deadline = time.monotonic() + wait
            while data:
                try:
                    n = os.write(self.master, data)
                    data = data[n:]
                except BlockingIOError:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        return
                    select.select([], [self.master], [], min(left, 0.05))
                except OSError:
                    return

    def read(self, timeout):
        """Bytes from the line; b"" on timeout; None once the terminal is gone."""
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
                return os.read(self.master, 4096)
            except BlockingIOError:
                return b""
            except OSError:
                return None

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
    """A file opened for writing on the robot: takes bytes (written raw) and str."""

    def __init__(self, robot, raw):
        self._robot = robot
        self._raw = raw

    def write(self, data):
        self._robot.before_write()
        if isinstance(data, str):
            data = data.encode("utf-8")
        elif isinstance(data, (bytearray, memoryview)):
            data = bytes(data)
        elif not isinstance(data, bytes):
            raise TypeError("object with buffer protocol required")
        return self._raw.write(data)

    def read(self, *args):
        return self._raw.read(*args).decode("utf-8", "replace")

    def close(self):
        self._raw.close()

    def flush(self):
        self._raw.flush()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __getattr__(self, name):
        return getattr(self._raw, name)


class Robot:
    """The robot's state, shared by every Strider object."""

    def __init__(self, terminal, speed, servos, offsets):
        self.terminal = terminal
        self.out = ConsoleOutput(terminal)
        self.speed = speed
        self.lock = threading.Lock()
        self.servos = list(servos) if servos is not None else list(DEFAULT_SERVOS)
        self.servos_pinned = servos is not None
        self.offsets = list(offsets) if offsets is not None else self.load_offsets()
        self.legs = {leg: [0, 0, 0] for leg in range(1, 5)}
        self.fail_write_in = 0
        self.action_thread = None
        self.action_stop = threading.Event()

    # ---- files ----
    def open(self, file, mode="r", *args, **kwargs):
        if "b" not in mode and any(c in mode for c in "wax+"):
            raw_mode = mode.replace("t", "") + "b"
            return RobotFile(self, builtins.open(file, raw_mode))
        return builtins.open(file, mode, *args, **kwargs)

    def before_write(self):
        with self.lock:
            if self.fail_write_in <= 0:
                return
            self.fail_write_in -= 1
            fail = self.fail_write_in == 0
        if fail:
            raise OSError(28, "ENOSPC")

    # ---- offsets ----
    @staticmethod
    def load_offsets():
        try:
            with builtins.open(OFFSETS_FILE) as f:
                values = [int(v) for v in json.load(f)]
            if len(values) == 9:
                return values
        except (OSError, ValueError, TypeError):
            pass
        return list(DEFAULT_OFFSETS)

    def save_offsets(self):
        with self.lock:
            values = list(self.offsets)
        with builtins.open(OFFSETS_FILE, "w") as f:
            json.dump(values, f)

    # ---- action groups ----
    def start_action(self, name):
        self.stop_action()
        file_name = str(name) + ".rob"
        try:
            with builtins.open(file_name, "rb") as f:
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


class RobotConsole(code.InteractiveConsole):
    """The console: statements run on the main thread, where an interrupt from the
    line raises KeyboardInterrupt (delivered as a signal so that sleeps end too)."""

    def __init__(self, robot, namespace):
        super().__init__(namespace, filename="<stdin>")
        self.robot = robot
        self.out = robot.out
        self.executing = False
        self.late_interrupt = False
        self.lines = queue.Queue()

    def write(self, data):
        self.out.write(data)

    def showsyntaxerror(self, filename=None, **kwargs):
        typ, value, _ = sys.exc_info()
        self.write("".join(traceback.format_exception_only(typ, value)))

    def showtraceback(self):
        typ, value, tb = sys.exc_info()
        # Hide the simulator's own frames: the robot's library is not Python source here.
        frames = [f for f in traceback.extract_tb(tb)[1:] if os.path.abspath(f.filename) != SIM_FILE]
        lines = ["Traceback (most recent call last):\n"]
        lines += traceback.format_list(frames)
        lines += traceback.format_exception_only(typ, value)
        self.write("".join(lines))

    def runcode(self, codeobj):
        try:
            exec(codeobj, self.locals)
        except KeyboardInterrupt:
            self.write("KeyboardInterrupt\n")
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
        self.write("\nKeyboardInterrupt\n>>> ")

    def serve(self):
        self.write(">>> ")
        while True:
            try:
                try:
                    line = self.lines.get(timeout=0.05)
                except queue.Empty:
                    line = None
                if self.late_interrupt:
                    self.late_interrupt = False
                    self.interrupted_at_prompt()
                if line is None:
                    continue
                if line is INTERRUPT:
                    self.interrupted_at_prompt()
                    continue
                self.write(line + "\n")
                self.executing = True
                try:
                    more = self.push(line)
                finally:
                    self.executing = False
                self.write("... " if more else ">>> ")
            except KeyboardInterrupt:
                self.executing = False
                self.resetbuffer()
                self.write("KeyboardInterrupt\n>>> ")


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
        self.terminal.non_utf8 = args.non_utf8
        self.robot = Robot(self.terminal, args.speed, args.servos, args.offsets)
        self.robot.fail_write_in = args.traceback_on_write
        self.chatty = threading.Event()
        if args.chatty:
            self.chatty.set()

        module = make_module(self.robot)
        sys.modules["QZ_Strider"] = module
        namespace = {"__name__": "__main__", "__builtins__": builtins, "open": self.robot.open}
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
        buf = bytearray()
        last_cr = False
        after_interrupt = False
        while True:
            data = self.terminal.read(0.2)
            if data is None:
                return
            for byte in data:
                if byte == 0x03:
                    # Acts at once, whatever is queued or running; the typed line is dropped.
                    buf.clear()
                    last_cr = False
                    after_interrupt = True
                    self.record(INTERRUPT)
                    self.robot.stop_action()
                    if self.console.executing:
                        signal.pthread_kill(threading.main_thread().ident, signal.SIGUSR1)
                    else:
                        self.console.lines.put(INTERRUPT)
                    continue
                if byte == 0x0A and last_cr:
                    last_cr = False
                    continue
                last_cr = byte == 0x0D
                if byte in (0x0A, 0x0D):
                    line = buf.decode("utf-8", "replace")
                    buf.clear()
                    if after_interrupt and not line:
                        after_interrupt = False
                        continue
                    after_interrupt = False
                    self.record(line)
                    self.console.lines.put(line)
                else:
                    after_interrupt = False
                    buf.append(byte)

    def chatty_loop(self):
        while True:
            self.chatty.wait()
            self.terminal.write(b".", wait=0)
            time.sleep(0.005)

    # ---- control commands ----
    def control(self, line):
        word, _, rest = line.partition(" ")
        if word == "traceback-on-write":
            n = int(rest)
            if n < 1:
                raise ValueError("N must be 1 or more")
            with self.robot.lock:
                self.robot.fail_write_in = n
        elif word == "non-utf8":
            with self.terminal.lock:
                self.terminal.non_utf8 = True
        elif word in ("silent", "chatty"):
            if rest not in ("on", "off"):
                raise ValueError("expected on or off")
            if word == "silent":
                with self.terminal.lock:
                    self.terminal.silent = rest == "on"
            elif rest == "on":
                self.chatty.set()
            else:
                self.chatty.clear()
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
    parser.add_argument("--speed", type=float, default=1.0, metavar="F",
                        help="action_run waits frame durations times F (default 1.0)")
    parser.add_argument("--qzbot-ready", action="store_true",
                        help="qzbot exists from the start (no import needed)")
    parser.add_argument("--servos", type=int_list, metavar="A,B,...",
                        help="what read_all_servo prints (default eight times 1500)")
    parser.add_argument("--offsets", type=int_list, metavar="A,B,...",
                        help="what read_all_offset prints (default: the saved offsets, or nine zeros)")
    parser.add_argument("--traceback-on-write", type=int, default=0, metavar="N",
                        help="the Nth file write prints a Traceback and writes nothing")
    parser.add_argument("--non-utf8", action="store_true",
                        help="the first console output starts with bytes that are not UTF-8")
    parser.add_argument("--silent", action="store_true", help="start silent (see the silent command)")
    parser.add_argument("--chatty", action="store_true", help="start chatty (see the chatty command)")
    args = parser.parse_args()
    if args.speed < 0:
        parser.error("--speed must not be negative")
    Simulator(args).run()


if __name__ == "__main__":
    main()
