// Runs MicroPython's own REPL (the WebAssembly port) on stdin and stdout, as raw bytes:
// every byte read is handed to the REPL in order, everything it prints is written out
// unchanged (LF line ends: tools/mpy_bridge.py turns them into CR LF as a board does).
//
//   node mpy_bridge.mjs [--fs DIR] [--heap BYTES] [--control FD]
//
// The file system is the port's in-memory one; /robot is the current directory and
// starts as a copy of DIR, and is copied back to DIR (made equal to it) on a "sync"
// line read from the control descriptor FD (answered "SYNCED" on stderr) and when stdin
// ends. The control module
// QZ_Strider (in /lib) and a control object qzbot are there from the start and after
// each soft reboot, which this port leaves to its host: the REPL answers Ctrl-D on an
// empty line with PYEXEC_FORCED_EXIT, and the bridge then prints "MPY: soft reboot",
// drops the program's globals and starts the REPL again (in the mode it was in).
import { loadMicroPython } from "@micropython/micropython-webassembly-pyscript";
import fs from "node:fs";
import path from "node:path";

const FORCED_EXIT = 0x100;
const ROBOT = "/robot";

const CONTROL_MODULE = `
class Strider:
    def __init__(self, duration=500):
        self.duration = duration
        self._servos = [1500] * 8
        self._offsets = [0] * 9

    def set_default_pose(self, duration=500):
        self._servos = [1500] * 8

    def read_all_servo(self):
        print(self._servos)

    def set_servo(self, servo, pos, duration=500):
        if not 1 <= servo <= 8:
            raise ValueError("servo must be 1 to 8")
        self._servos[servo - 1] = int(pos)

    def set_offset(self, servo, deviation):
        if not 1 <= servo <= 8:
            raise ValueError("servo must be 1 to 8")
        self._offsets[servo - 1] = int(deviation)

    def set_angleoffset(self, angle):
        self._offsets[8] = int(angle)

    def read_all_offset(self):
        print(self._offsets)

    def save_offset(self):
        pass

    def leg_set_ik(self, leg, position, duration=500):
        if not 1 <= leg <= 4:
            raise ValueError("leg must be 1 to 4")

    def action_run(self, name):
        pass

    def stop_action(self):
        pass
`;

// A fresh start of the program's namespace: what a board's boot script would leave.
const BOOT = `
def _boot(g):
    for name in [k for k in g if k not in ("__name__", "__builtins__", "__file__")]:
        del g[name]
    import os
    os.chdir("${ROBOT}")
    from QZ_Strider import Strider
    g["qzbot"] = Strider(duration=500)
_boot(globals())
`;

function parseArgs(argv) {
  const options = { fs: null, heap: 1024 * 1024, control: null };
  for (let i = 2; i < argv.length; i++) {
    if (argv[i] === "--fs" && i + 1 < argv.length) options.fs = argv[++i];
    else if (argv[i] === "--heap" && i + 1 < argv.length) options.heap = parseInt(argv[++i], 10);
    else if (argv[i] === "--control" && i + 1 < argv.length) options.control = parseInt(argv[++i], 10);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return options;
}

const options = parseArgs(process.argv);
let pending = [];
function flush() {
  if (pending.length) {
    fs.writeSync(1, Buffer.from(pending));
    pending = [];
  }
}
const mp = await loadMicroPython({
  heapsize: options.heap,
  linebuffer: false,
  stdout: (bytes) => {
    for (const b of bytes) pending.push(b);
    if (pending.length >= 256) flush();
  },
});
const FS = mp.FS;

function copyIn(hostDir, memDir) {
  for (const entry of fs.readdirSync(hostDir, { withFileTypes: true })) {
    const host = path.join(hostDir, entry.name);
    const mem = `${memDir}/${entry.name}`;
    if (entry.isDirectory()) {
      FS.mkdir(mem);
      copyIn(host, mem);
    } else if (entry.isFile()) {
      FS.writeFile(mem, fs.readFileSync(host));
    }
  }
}

// Makes hostDir hold what memDir holds, no more.
function copyOut(memDir, hostDir) {
  fs.mkdirSync(hostDir, { recursive: true });
  const names = FS.readdir(memDir).filter((n) => n !== "." && n !== "..");
  for (const existing of fs.readdirSync(hostDir)) {
    if (!names.includes(existing)) fs.rmSync(path.join(hostDir, existing), { recursive: true, force: true });
  }
  for (const name of names) {
    const mem = `${memDir}/${name}`;
    const host = path.join(hostDir, name);
    if (FS.isDir(FS.stat(mem).mode)) {
      if (fs.existsSync(host) && !fs.statSync(host).isDirectory()) fs.rmSync(host);
      copyOut(mem, host);
    } else {
      if (fs.existsSync(host) && fs.statSync(host).isDirectory()) fs.rmSync(host, { recursive: true });
      fs.writeFileSync(host, FS.readFile(mem));
    }
  }
}

function sync() {
  if (options.fs) copyOut(ROBOT, options.fs);
}

FS.mkdir(ROBOT);
if (options.fs) copyIn(options.fs, ROBOT);
FS.mkdir("/lib");
FS.writeFile("/lib/QZ_Strider.py", CONTROL_MODULE);
mp.runPython(BOOT);

// The port's REPL starts with a line end before its banner; a board's does not.
function startRepl(dropLeadingLineEnd) {
  const before = pending.length;
  mp.replInit();
  if (dropLeadingLineEnd && pending[before] === 0x0d && pending[before + 1] === 0x0a) pending.splice(before, 2);
  flush();
}
startRepl(true);

const input = [];
let busy = false;
let ended = false;

async function drain() {
  if (busy) return;
  busy = true;
  while (input.length) {
    const c = input.shift();
    const result = await mp.replProcessCharWithAsyncify(c);
    if (result & FORCED_EXIT) {
      flush();
      pending.push(...Buffer.from("MPY: soft reboot\n"));
      mp.runPython(BOOT);
      // In raw mode the port prints the raw banner; at the friendly prompt it prints a
      // line end before the banner, which a board has printed already.
      startRepl(true);
    }
    flush();
  }
  busy = false;
  if (ended) finish();
}

function finish() {
  flush();
  sync();
  process.exit(0);
}

process.stdin.on("data", (data) => {
  for (const b of data) input.push(b);
  drain();
});
process.stdin.on("end", () => {
  ended = true;
  if (!busy) finish();
});

if (options.control !== null) {
  const control = fs.createReadStream(null, { fd: options.control });
  let text = "";
  control.on("data", (data) => {
    text += data.toString();
    let end;
    while ((end = text.indexOf("\n")) >= 0) {
      const line = text.slice(0, end).trim();
      text = text.slice(end + 1);
      if (line === "sync") {
        // Between two characters, so that the REPL is never caught mid-statement.
        const answer = () => {
          sync();
          process.stderr.write("SYNCED\n");
        };
        if (busy) setTimeout(function again() { busy ? setTimeout(again, 5) : answer(); }, 5);
        else answer();
      }
    }
  });
  control.on("error", () => {});
}
