#!/usr/bin/env bash
# Builds Strider in Release on Qt 6 and on Qt 5.15 and prints, side by side: the start
# time (from the process's start to "window shown", the window's own startup report), the
# memory of the idle window a few seconds later, and the figures of bench_editor (the frame
# table's operations on 10,000 frames). Runs one program at a time.
#
#   bench/compare-qt.sh [starts]      (default 9 starts per Qt; the median is shown)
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
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

declare -A version
for qt in 6 5; do
    echo "== building Release on Qt $qt (build-bench$qt)" >&2
    version[$qt]=$(cmake -S . -B "build-bench$qt" -DSTRIDER_QT="$qt" -DCMAKE_BUILD_TYPE=Release -DSTRIDER_WERROR=ON \
        "${launcher[@]}" | sed -n 's/^-- Building with Qt //p')
    cmake --build "build-bench$qt" -j"$jobs" --target strider bench_editor >/dev/null
done

# One start of the window: prints "SECONDS RSS_KB PSS_KB".
probe() {
    local program=$1 home=$scratch/home log=$scratch/start.log i
    rm -rf "$home"
    mkdir -p "$home"
    (cd "$scratch" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
        QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 QT_LOGGING_RULES='strider.startup.info=true' \
        QT_MESSAGE_PATTERN='%{time process} %{message}' exec "$program") >"$log" 2>&1 &
    pid=$!
    for ((i = 0; i < 300; i++)); do
        grep -q 'window shown' "$log" && break
        sleep 0.1
    done
    if ! grep -q 'window shown' "$log"; then
        cat "$log" >&2
        echo "$program showed no window within 30 s" >&2
        exit 1
    fi
    # Idle: the first paint and whatever the start queued are over.
    sleep 3
    local seconds rss pss
    seconds=$(sed -n 's/^ *\([0-9.]*\) window shown.*/\1/p' "$log" | head -n1)
    rss=$(sed -n 's/^VmRSS: *\([0-9]*\) kB/\1/p' "/proc/$pid/status")
    pss=$(sed -n 's/^Pss: *\([0-9]*\) kB/\1/p' "/proc/$pid/smaps_rollup")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$seconds $rss $pss"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

declare -A start_ms rss_mb pss_mb
for qt in 6 5; do
    echo "== $starts starts of the window on Qt $qt" >&2
    : >"$scratch/probes$qt"
    for ((n = 0; n < starts; n++)); do
        probe "$root/build-bench$qt/strider" >>"$scratch/probes$qt"
    done
    start_ms[$qt]=$(awk '{ printf "%.0f\n", $1 * 1000 }' "$scratch/probes$qt" | median)
    rss_mb[$qt]=$(awk '{ printf "%.1f\n", $2 / 1024 }' "$scratch/probes$qt" | median)
    pss_mb[$qt]=$(awk '{ printf "%.1f\n", $3 / 1024 }' "$scratch/probes$qt" | median)
done

for qt in 6 5; do
    echo "== bench_editor on Qt $qt" >&2
    (cd "$root" && QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config \
        XDG_DATA_HOME=$scratch/home/data "build-bench$qt/bench/bench_editor") >"$scratch/editor$qt.txt"
done

echo
echo "Strider on Qt ${version[6]} and Qt ${version[5]}, Release, offscreen, $(nproc) cores"
printf '%-34s %12s %12s %8s\n' "" "Qt 6" "Qt 5" "6 / 5"
row() {
    awk -v a="$2" -v b="$3" -v what="$1" 'BEGIN { printf "%-34s %12s %12s %8.2f\n", what, a, b, (b > 0 ? a / b : 0) }'
}
row "start to window shown, ms (median)" "${start_ms[6]}" "${start_ms[5]}"
row "idle window RSS, MiB (median)" "${rss_mb[6]}" "${rss_mb[5]}"
row "idle window PSS, MiB (median)" "${pss_mb[6]}" "${pss_mb[5]}"

# bench_editor prints the same lines on both: the figures, column by column, side by side.
python3 - "$scratch/editor6.txt" "$scratch/editor5.txt" <<'EOF'
import re, sys
six, five = (open(path).read().splitlines() for path in sys.argv[1:3])
figure = re.compile(r"^(.{22}) ((?: +[0-9.]+)+)   \(\d+ rows after\)$")
header = None
for a, b in zip(six, five):
    ma, mb = figure.match(a), figure.match(b)
    if not (ma and mb):
        if a and not a.startswith(" "):
            print("\n" + a.replace(", ms", ", ms: Qt 6 / Qt 5"))
        elif a.strip():
            header = a.split("  ")
            header = [h.strip() for h in a.strip().split("  ") if h.strip()]
            print("%-22s " % "" + " ".join("%21s" % h for h in header))
        continue
    values = zip(ma.group(2).split(), mb.group(2).split())
    print("%-22s " % ma.group(1).strip() + " ".join("%9s / %9s" % pair + " " for pair in values))
EOF
