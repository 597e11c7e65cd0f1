#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it: in a window where there
# is a display, headless otherwise. Extra arguments go to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target velloria
exec "$build/velloria" "$@"
