#!/usr/bin/env bash
# Runs a command against a private X server of its own (Xvfb, 24-bit colour,
# no TCP listener) and stops the server afterwards. The server picks a free
# display number and reports it, so several of these can run side by side.
#   with-xvfb.sh [--screen WxH] command [arguments...]
set -euo pipefail

screen="1280x1024"
if [ "${1:-}" = "--screen" ]; then
    screen="$2"
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--screen WxH] command [arguments...]" >&2
    exit 2
fi

work="$(mktemp -d)"
chmod 700 "$work"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the server; fails when it ends before it reports its display (it
# compiles its keymap with a helper program at start, which a machine short
# of resources can make fail) or reports none within a minute.
start_xvfb() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 1200); do
        if [ -s "$work/display" ]; then
            return 0
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=""
            return 1
        fi
        sleep 0.05
    done
    return 1
}

# A server that failed to start is tried again, twice.
started=0
for attempt in 1 2 3; do
    if start_xvfb; then
        started=1
        break
    fi
    echo "Xvfb did not start (attempt $attempt of 3):" >&2
    cat "$work/xvfb.log" >&2
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
done
if [ "$started" -ne 1 ]; then
    exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
set +e
"$@"
status=$?
set -e
exit $status
