#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it inside a
# private network namespace that has only loopback, so its discovery
# broadcasts reach nothing but this machine. Choose "Demo" on the login page to
# run the built-in configurations without a console.
#   scripts/run.sh [build-dir] [-- program arguments, e.g. KioskMode]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    build="$1"
    shift
fi
[ "${1:-}" = "--" ] && shift

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel --target surfex-app

app="$build/bin/surfex-app"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # The desktop's display: its socket is a file, which the namespace reaches.
    exec "$root/scripts/netns.sh" "$app" "$@"
fi
# No display: a virtual screen of its own (Xvfb picks a free display number and
# reports it when it is ready), stopped when the program ends.
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 400); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb reported no display" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
echo "No display found: running on the virtual screen $DISPLAY (Xvfb, 1280x1024); nothing shows here." >&2
echo "Screenshot of it: DISPLAY=$DISPLAY import -window root surfex-app.png" >&2
set +e
"$root/scripts/netns.sh" "$app" "$@"
status=$?
set -e
exit $status
