#!/usr/bin/env bash
# Regenerates every generated resource file (art, then stages, maps, data and
# sounds when that generator is present). The results are committed, so the game
# never needs this to build or run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" "$root/scripts/debian-packages.txt" "$root/tools/debian-packages.txt"
py=/usr/bin/python3  # the Debian interpreter, which has the packages listed above
[ -x "$py" ] || py=python3
"$py" "$root/tools/gen_art.py"
if [ -f "$root/tools/gen_stages.py" ]; then
  "$py" "$root/tools/gen_stages.py"
fi
