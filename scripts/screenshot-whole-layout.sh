#!/usr/bin/env bash
# Takes a screenshot of the whole layout (scripts/make-whole-layout.py: a widget
# of every type key) live against the console emulator: the real program logs
# in through its login page in a real window on a private X server, inside a
# private network namespace (loopback only), as the end-to-end test
# tst_realwindow_wholelayout does; its picture once every widget has linked is
# written, scaled down, to the output (default docs/whole-layout.png).
#   scripts/screenshot-whole-layout.sh [output.png]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SURFEX_BUILD_DIR:-$root/build}"
output="${1:-$root/docs/whole-layout.png}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel 4 --target tst_realwindow_wholelayout

shots="$build/screenshots/realwindow"
rm -f "$shots/whole-linked.png"
# The test's first stage: the login, then the layout with every widget linked.
"$root/scripts/netns.sh" env QT_QPA_PLATFORM=xcb QSG_RHI_BACKEND=opengl \
    QT_QUICK_CONTROLS_STYLE=Universal \
    bash "$root/tests/qml/support/with-xvfb.sh" --screen 1024x1024 \
    "$build/tests/qml/realwindow/tst_realwindow_wholelayout" everyConsoleWidgetLinks
mkdir -p "$(dirname "$output")"
# Without the menu bar, at 800 pixels wide, in a palette of 256 colours.
convert "$shots/whole-linked.png" -crop 1024x743+0+25 +repage -resize 800x \
    -dither None -colors 256 -strip "PNG8:$output"
echo "Written: $output"
