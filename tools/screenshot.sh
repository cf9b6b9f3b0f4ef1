#!/bin/sh
# Start the program under a virtual X server, photograph the screen and end the program.
# usage: tools/screenshot.sh [build-dir] [out.png] [seconds-to-wait] [WIDTHxHEIGHT]
# STRIDER_PROGRAM names the program in the build dir (default strider; strider-demo);
# STRIDER_LANG=cn or en starts it in that language (default: the system's).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
out=${2:-strider.png}
wait_s=${3:-4}
screen=${4:-1600x900}
case $screen in
    *[!0-9x]* | x* | *x | *x*x*) echo "screenshot.sh: the size is WIDTHxHEIGHT, not $screen" >&2; exit 2 ;;
esac

case $build in /*) ;; *) build=$(pwd)/$build ;; esac
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
bin=$build/${STRIDER_PROGRAM:-strider}
if [ ! -x "$bin" ]; then
    echo "screenshot.sh: no program at $bin (build the strider target first)" >&2
    exit 1
fi
for tool in xvfb-run import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done

# Run from the source folder, where the language files live.
cd "$here"
# A language asked for is a system locale the program starts in; its settings stay out of
# the user's own (a scratch home).
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
case ${STRIDER_LANG:-} in
    cn) locale=zh_CN.UTF-8 ;;
    en) locale=en_US.UTF-8 ;;
    *) locale=${LANG:-C.UTF-8} ;;
esac
HOME=$home XDG_CONFIG_HOME=$home/.config LANG=$locale LC_ALL=$locale \
xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24" \
    sh -c '
        QT_QPA_PLATFORM=xcb "$1" >/dev/null 2>&1 &
        pid=$!
        sleep "$3"
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "screenshot.sh: the program ended before the picture was taken" >&2
            exit 1
        fi
        import -window root "$2"
        status=$?
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
        exit $status
    ' screenshot "$bin" "$out" "$wait_s"
echo "$out"
