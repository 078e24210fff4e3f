#!/usr/bin/env bash
# Runs a command inside a private network namespace that has only loopback,
# with 127.0.0.2 added to lo, so nothing it does can reach another address.
#   scripts/netns.sh ctest --test-dir build
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 command [arguments...]" >&2
    exit 2
fi

unshare_flags=(-n)
if [ "$(id -u)" -ne 0 ]; then
    unshare_flags=(-r -n) # an unprivileged user namespace maps us to root inside
fi
exec unshare "${unshare_flags[@]}" sh -c \
    'ip link set lo up && ip addr add 127.0.0.2/8 dev lo && exec "$@"' netns "$@"
