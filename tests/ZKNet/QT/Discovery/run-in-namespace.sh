#!/bin/sh
# Runs a test in a network namespace of its own that has only loopback, with
# exactly the given addresses on lo besides 127.0.0.1:
#   run-in-namespace.sh "127.0.0.2 127.0.0.3" <test> [arguments...]
# The addresses reach the test in SURFEX_TEST_LOOPBACK_ADDRESSES.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 \"<loopback addresses>\" command [arguments...]" >&2
    exit 2
fi
addresses="$1"
shift
for address in $addresses; do
    case "$address" in
    127.*) ;;
    *)
        echo "$0: $address is not a loopback address" >&2
        exit 2
        ;;
    esac
done

root="$(cd "$(dirname "$0")/../../../.." && pwd)"
exec "$root/scripts/netns.sh" sh -c '
    addresses="$1"
    shift
    ip addr del 127.0.0.2/8 dev lo
    for address in $addresses; do
        ip addr add "$address/8" dev lo
    done
    SURFEX_TEST_LOOPBACK_ADDRESSES="$addresses" exec "$@"' run-in-namespace "$addresses" "$@"
