#!/usr/bin/env bash
# Tries the application against the console emulator: builds both, then starts,
# inside one private network namespace (loopback only), the emulator as a unit
# named "Studio" that serves a sample configuration to one user, and the
# application beside it. Pick "Studio" on the login page and log in with the
# user and password printed below. The emulator answers every path the
# configuration's widgets ask (its whole-layout mode); the default
# configuration is the demo one with a tab of every console-linked widget kind
# (see scripts/make-emulator-config.py).
#   scripts/try-emulator.sh [configuration.xml]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SURFEX_BUILD_DIR:-$root/build}"
config="${1:-}"
user="${SURFEX_EMULATOR_USER:-operator}"
password="${SURFEX_EMULATOR_PASSWORD:-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel --target surfex-app zknet-emulator

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$config" ]; then
    config="$work/Studio.xml"
    python3 "$root/scripts/make-emulator-config.py" "$root/qml/Assets/demo/DemoMode.xml" "$config"
fi
printf '%s %s\n' "$user" "$password" > "$work/logins"
chmod 600 "$work/logins"
echo "Unit \"Studio\": user \"$user\", password \"$password\", configuration $config"
echo "The emulator's log, while it runs: $work/emulator.log (tail -f it to watch)"
echo "Console commands (README, \"Console emulator\"): echo 'set mute:ip:0 0 true' > $work/input"

# The emulator reads commands until its input ends: keep a pipe open while the
# application runs and close it afterwards, which makes the emulator quit.
inner='mkfifo "$4/input"
"$1" --unit-name Studio --info "{\"V\":[\"1\",\"8\",\"1\"],\"N\":\"Studio\"}" --logins "$2" --config "$3" \
    --layout --metering-source postdelay/ip:16 --metering-source postfad/main:4 \
    < "$4/input" > "$4/emulator.log" 2>&1 &
exec 3> "$4/input"
# Meters that move: the metering sources at -20 dB, every meter reading of the
# layout walking up in half-dB steps.
echo "source-meter postdelay/ip -20" >&3
echo "source-meter postfad/main -12" >&3
echo "meter-stream 50 0.5" >&3
status=0
"$5" "${@:6}" || status=$?
exec 3>&-
wait
echo "The emulator saw:" >&2
grep -E "^(accepted|login|download|token|layout|error:) " "$4/emulator.log" >&2 || true
exit $status'
run=("$root/scripts/netns.sh" bash -c "$inner" try "$build/tools/zknet-emulator/zknet-emulator"
    "$work/logins" "$config" "$work" "$build/bin/surfex-app")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "${run[@]}"
else
    echo "No display found: running on a virtual screen (Xvfb); nothing will show." >&2
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
fi
