#!/bin/sh
# The game program, headless, replays a tap file that walks a new player from the
# launch screen into stage 1 and clears it (held taps over the spikes): the result
# records a clear (score 100) and stage 2 opens in the user's database. In folders
# of its own, as the title starts a new player.
# Usage: clears_stage1.sh VELLORIA PYTHON TAP-FILE
game="$1"
python="$2"
taps="$3"
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
out=$(HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
      "$game" --headless --seconds 30 --screenshot "$dir/last-frame.png" --taps "$taps" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "FAIL: the game ended with status $status"; exit 1; }
if echo "$out" | grep -q 'not delivered'; then echo "FAIL: taps were left undelivered"; exit 1; fi
echo "$out" | grep -q '^now score => 100$' || { echo "FAIL: the result shows no clear"; exit 1; }
found=$("$python" - "$dir/data/velloria/app.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
stages = [row[0] for row in db.execute("SELECT stage_no FROM user_stage ORDER BY stage_no")]
score = [row[0] for row in db.execute("SELECT high_length FROM user_score WHERE stage_no = 1")]
print("stages=%s score=%s" % (",".join(map(str, stages)), ",".join(map(str, score))))
PY
) || { echo "FAIL: the user database cannot be read"; exit 1; }
echo "$found"
[ "$found" = "stages=1,2 score=100" ] || { echo "FAIL: stage 2 is not open with stage 1's score 100"; exit 1; }
