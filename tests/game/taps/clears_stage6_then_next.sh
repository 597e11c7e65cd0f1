#!/bin/sh
# A returning player with stages 1 to 6 open clears stage 6 (the snow stage, whose
# runner touches the goal flag twice on its way past) in the game program, headless,
# then taps NEXT on the result: the stage select comes, showing stage 7.
# The first run registers the player; stages 2 to 6 are then opened in the user's
# database; the second run walks from the launch screen to stage 6 and replays the
# stage's kept schedule from its first frame of play. In folders of its own.
# Usage: clears_stage6_then_next.sh VELLORIA PYTHON SCHEDULE
game="$1"
python="$2"
schedule="$3"
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
run() {
    HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
        GE_NO_RECORDING=1 "$game" --headless "$@" 2>&1
}

# A first start: the launch intro is skipped and the title registers the player.
echo "10 160 284" > "$dir/first.taps"
out=$(run --seconds 5 --taps "$dir/first.taps") || { echo "$out"; echo "FAIL: the first start failed"; exit 1; }
echo "$out" | grep -q '^insert stage->1$' || { echo "$out"; echo "FAIL: the player was not registered"; exit 1; }
"$python" - "$dir/data/velloria/app.db" <<'PY' || { echo "FAIL: stages 2 to 6 could not be opened"; exit 1; }
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for stage in range(2, 7):
    db.execute("INSERT INTO user_stage (stage_no) VALUES(?)", (stage,))
db.commit()
PY

# The walk: intro, title, the stage select's right arrow five times (stage 6),
# PLAY, and the how-to's PLAY; the stage's first frame of play is then drawn
# frame 1103. The kept schedule follows, moved there, with its wind seed; then
# NEXT on the result.
{
    grep '^# wind seed' "$schedule"
    printf '10 160 284\n600 160 284\n700 292 284\n720 292 284\n740 292 284\n760 292 284\n780 292 284\n'
    printf '820 232 240\n920 160 50\n'
    grep -v '^#' "$schedule" | awk 'NF { $1 += 1103; print }'
    echo "2950 160 150"
} > "$dir/walk.taps"
out=$(run --seconds 52 --taps "$dir/walk.taps")
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "FAIL: the game ended with status $status"; exit 1; }
if echo "$out" | grep -q 'not delivered'; then echo "FAIL: taps were left undelivered"; exit 1; fi
echo "$out" | grep -q '^stage: wind seed 1$' || { echo "FAIL: stage 6 was not played with the schedule's wind"; exit 1; }
echo "$out" | grep -q '^insert stage->7$' || { echo "FAIL: the clear of stage 6 was not recorded"; exit 1; }
echo "$out" | sed -n '/^insert stage->7$/,$p' | grep -q '^stage select: stage 7$' ||
    { echo "FAIL: NEXT on the result did not lead to the stage select"; exit 1; }
