#!/bin/sh
# Runs a test in a network namespace of its own (loopback only) whose range of
# ephemeral ports is the one given port, so that a test can take every port a
# bind to port 0 could get:
#   run-with-one-ephemeral-port.sh <port> <test> [arguments...]
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 <port> command [arguments...]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../../../../.." && pwd)"
exec "$root/scripts/netns.sh" sh -c '
    echo "$1 $1" > /proc/sys/net/ipv4/ip_local_port_range
    shift
    exec "$@"' one-ephemeral-port "$@"
