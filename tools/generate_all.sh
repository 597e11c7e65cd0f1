#!/usr/bin/env bash
# Regenerates every generated file: the art, the stage maps, master database and
# sounds, and the engine's built-in statistics image. The results are committed, so
# the game never needs this to build or run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" "$root/scripts/debian-packages.txt" "$root/tools/debian-packages.txt"
py=/usr/bin/python3  # the Debian interpreter, which has the packages listed above
[ -x "$py" ] || py=python3
"$py" "$root/tools/gen_art.py"
"$py" "$root/tools/gen_stages.py"
(cd "$root" && "$py" tools/gen_stats_image.py)
