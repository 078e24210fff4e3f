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
echo "No display found: running on a virtual screen (Xvfb); nothing will show." >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/netns.sh" "$app" "$@"
