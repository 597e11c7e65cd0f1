#!/bin/sh
# A play of the snow stage recorded under a seed's gusts (the driver's player-like
# policy taps; the recording keeps the seed) replays exactly: the same taps under
# the same gusts clear the stage in the same number of frames.
# Usage: replay_recorded_play.sh STAGE-DRIVER
driver="$1"
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
played=$("$driver" wind 6 0 --seed-list 10535 --record "$dir") || { echo "$played"; exit 1; }
echo "$played"
recorded="$dir/stage06-start-seed10535.taps"
grep -q '^# wind seed 10535$' "$recorded" || { echo "the recording lacks its seed"; exit 1; }
replayed=$("$driver" check "$recorded") || { echo "$replayed"; exit 1; }
echo "$replayed"
frames=$(echo "$played" | sed -n 's/.*seed 10535: cleared in \([0-9]*\) frames.*/\1/p')
again=$(echo "$replayed" | sed -n 's/.*: cleared in \([0-9]*\) frames.*/\1/p')
test -n "$frames" && test "$frames" = "$again"
