#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite inside a
# private network namespace.   Usage: scripts/test.sh [build-dir]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel
"$root/scripts/netns.sh" ctest --test-dir "$build" --output-on-failure --no-tests=error \
    --parallel "$(nproc)"
