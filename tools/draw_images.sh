#!/bin/sh
# Builds the picture drawer and regenerates resources/images/ (the PNGs and icon.ico).
# BUILD_DIR names an existing build folder to use; by default a scratch folder
# outside the sources, configured without tests.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${BUILD_DIR:-}" ]; then
    build=$BUILD_DIR
    cmake -S "$src" -B "$build" >/dev/null
else
    build="${TMPDIR:-/tmp}/strider-draw-images"
    cmake -S "$src" -B "$build" -DSTRIDER_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target draw_images -j2
QT_QPA_PLATFORM=offscreen "$build/tools/draw_images" "$src/resources/images"
