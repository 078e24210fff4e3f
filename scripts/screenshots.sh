#!/usr/bin/env bash
# Photographs every page of the demo in the real program (landscape 1024 x 768 and
# portrait 768 x 1024 windows by default) under a private X server (Xvfb, xcb, OpenGL
# through Mesa) inside a private network namespace; the pictures go to
# build/screenshots/demo, each also with the demo's meters and clocks masked.
#   scripts/screenshots.sh [--out DIR] [--sizes 1024x768,768x1024] [--compare DIR]
# --compare compares the masked pictures with those of an earlier run and fails on a
# page that differs. Builds the program first (into build/, or $SURFEX_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SURFEX_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel 4 --target surfex-app
exec "$root/scripts/netns.sh" "$root/tests/qml/support/with-xvfb.sh" --screen 1280x1100 \
    /usr/bin/python3 "$root/scripts/demo-screenshots.py" --program "$build/bin/surfex-app" "$@"
