#!/usr/bin/env bash
# Builds Strider in Release on Qt 6 and on Qt 5.15 and prints, side by side: the start (the
# wall time from starting the process to the window's "window shown" report, and the
# processor time the start used), the memory of the idle window a few seconds later (RSS,
# PSS, USS), and the figures of bench_editor (the frame table's operations on 10,000
# frames). One program runs at a time, Qt 6 and Qt 5 in turn, so that the load of a shared
# machine falls on both alike; the processor time is the figure that load moves least.
#
#   bench/compare-qt.sh [starts]      (default 9 starts per Qt; medians are shown)
#
# The window runs offscreen (QT_QPA_PLATFORM=offscreen) with settings, recent files and
# autosaves in a scratch folder, so that the machine's display and the user's files play
# no part. Build folders: build-bench6 and build-bench5.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

starts=${1:-9}
if ! [[ $starts =~ ^[0-9]+$ ]] || [ "$starts" -lt 1 ]; then
    echo "usage: bench/compare-qt.sh [starts]" >&2
    exit 2
fi
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

scratch=$(mktemp -d)
cleanup() {
    rm -rf "$scratch"
}
trap cleanup EXIT

declare -A version
for qt in 6 5; do
    echo "== building Release on Qt $qt (build-bench$qt)" >&2
    version[$qt]=$(cmake -S . -B "build-bench$qt" -DSTRIDER_QT="$qt" -DCMAKE_BUILD_TYPE=Release -DSTRIDER_WERROR=ON \
        "${launcher[@]}" | sed -n 's/^-- Building with Qt //p')
    cmake --build "build-bench$qt" -j"$jobs" --target strider emptywindow bench_editor >/dev/null
done

# Starts of the window, Qt 6 and Qt 5 in turn so that the load of a shared machine falls on
# both alike, each from the source folder as a build is run (its language files are there)
# with settings, recent files and autosaves of its own; the font cache is kept from one
# start to the next, as a user's is, and a first start of each is not counted. For each
# start: the wall time from starting the process to the window's "window shown" report,
# and, three seconds later when the window is idle, the processor time it has used (the
# work of starting) and its memory (RSS, PSS, and USS: the pages that are its alone).
python3 - "$starts" "$root" "$scratch" >"$scratch/starts.txt" <<'PY'
import os, select, shutil, statistics, subprocess, sys, time
starts, root, scratch = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def start(qt, program="strider"):
    home = os.path.join(scratch, "home")
    shutil.rmtree(home, ignore_errors=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=scratch + "/cache", QT_QPA_PLATFORM="offscreen", QT_FORCE_STDERR_LOGGING="1",
               QT_LOGGING_RULES="strider.startup.info=true")
    began = time.monotonic()
    path = f"{root}/build-bench{qt}/" + ("strider" if program == "strider" else "bench/emptywindow")
    child = subprocess.Popen([path], cwd=root, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = b""
    try:
        while b"window shown" not in seen:
            if time.monotonic() - began > 120 or child.poll() is not None:
                sys.exit(f"Qt {qt}: no window shown: {seen.decode(errors='replace')}")
            if select.select([child.stderr], [], [], 1)[0]:
                seen += os.read(child.stderr.fileno(), 65536)
        wall = time.monotonic() - began
        time.sleep(3)
        cpu = int(open(f"/proc/{child.pid}/schedstat").read().split()[0]) / 1e9
        fields = {}
        for line in open(f"/proc/{child.pid}/smaps_rollup"):
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fields[parts[0].rstrip(":")] = int(parts[1]) / 1024
        return wall * 1000, cpu * 1000, fields["Rss"], fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]
    finally:
        child.kill()
        child.wait()

for qt in (6, 5):
    start(qt)
    start(qt, "empty")
figures = {(qt, program): [] for qt in (6, 5) for program in ("strider", "empty")}
for _ in range(starts):
    for qt in (6, 5):
        for program in ("strider", "empty"):
            figures[qt, program].append(start(qt, program))
names = ["start to window shown, ms", "processor time of the start, ms", "idle window RSS, MiB",
         "idle window PSS, MiB", "idle window USS, MiB"]
for program, label in (("strider", ""), ("empty", "empty Qt window: "), ("own", "Strider less the empty window: ")):
    for i, name in enumerate(names):
        def median(qt):
            if program == "own":
                return statistics.median(f[i] for f in figures[qt, "strider"]) - statistics.median(f[i] for f in figures[qt, "empty"])
            return statistics.median(f[i] for f in figures[qt, program])
        print(label + name, median(6), median(5), sep="\t")
PY

# bench_editor three times on each, in turn; each figure is the median of the three.
for round in 1 2 3; do
    for qt in 6 5; do
        echo "== bench_editor on Qt $qt, round $round" >&2
        (cd "$root" && QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config \
            XDG_DATA_HOME=$scratch/home/data XDG_CACHE_HOME=$scratch/cache "build-bench$qt/bench/bench_editor") \
            >"$scratch/editor$qt.$round.txt" 2>/dev/null
    done
done

echo
echo "Strider on Qt ${version[6]} and Qt ${version[5]}, Release, offscreen, $(nproc) cores"
printf '%-64s %9s %9s %7s\n' "" "Qt 6" "Qt 5" "6 / 5"
row() {
    awk -v a="$2" -v b="$3" -v what="$1" 'BEGIN { printf "%-64s %9s %9s %7.2f\n", what, a, b, (b > 0 ? a / b : 0) }'
}
while IFS=$'\t' read -r what six five; do
    row "$what" "$(printf '%.1f' "$six")" "$(printf '%.1f' "$five")"
done <"$scratch/starts.txt"

# bench_editor prints the same lines every time: the figures, column by column, side by side.
python3 - "$scratch" <<'EOF'
import re, statistics, sys
scratch = sys.argv[1]
runs = {qt: [open(f"{scratch}/editor{qt}.{r}.txt").read().splitlines() for r in (1, 2, 3)] for qt in (6, 5)}
figure = re.compile(r"^(.{22}) ((?: +[0-9.]+)+)   \(\d+ rows after\)$")
for lines in zip(*runs[6], *runs[5]):
    matches = [figure.match(line) for line in lines]
    first = lines[0]
    if not all(matches):
        if first and not first.startswith(" "):
            print("\n" + first.replace(", ms", ", ms (median of 3 runs): Qt 6 / Qt 5"))
        elif first.strip():
            header = [h.strip() for h in first.strip().split("  ") if h.strip()]
            print("%-22s " % "" + " ".join("%21s" % h for h in header))
        continue
    values = [[float(v) for v in m.group(2).split()] for m in matches]
    six = [statistics.median(column) for column in zip(*values[:3])]
    five = [statistics.median(column) for column in zip(*values[3:])]
    print("%-22s " % matches[0].group(1).strip() + " ".join("%9.3f / %9.3f " % pair for pair in zip(six, five)))
EOF
