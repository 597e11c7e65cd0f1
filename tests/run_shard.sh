#!/usr/bin/env bash
# Runs one shard of a test program. When every test of the shard passed but
# LeakSanitizer's own tracer then crashed while stopping the program's threads
# ("Tracer caught signal"), the leak check never ran: the shard is run again
# (at most twice more) so that it is really checked. Any other failure (a failed
# test, a leak, a sanitizer report) is the result as it stands.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || ! grep -q "Tracer caught signal" "$log" ||
     ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
    break
  fi
  [ "$attempt" -lt 3 ] &&
    echo "run_shard: LeakSanitizer's tracer crashed after every test passed; running the shard again"
done
exit "$status"
