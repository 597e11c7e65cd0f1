#!/usr/bin/env bash
# The install script against other package operations holding the package
# manager's lock: it runs with a fake apt-get, dpkg-query, sudo, sleep and stat
# first on PATH (fake-bin/) and the lock files in a temporary folder
# (GE_APT_LOCK_ROOT), where helper processes hold them with fcntl locks, apt's
# kind (hold_locks.py); its /proc/locks there is the system's, or a pipe a helper
# serves. The script runs on the system's clock, or on the test's
# (GE_APT_LOCK_CLOCK), which stands still but where the fakes and the helpers move
# it, so that what it meets before its deadline and after it does not depend on
# how loaded the machine is; a clock that does not hold a plain number ends the
# script with a word on it. The fake apt-get and the helpers run on the given
# Python.
# Usage: install_deps_test.sh INSTALL-DEPS.SH PYTHON3
set -uo pipefail
script=$1
python=$2
here=$(cd "$(dirname "$0")" && pwd)
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

lists=var/lib/apt/lists/lock
frontend=var/lib/dpkg/lock-frontend
# name | holders: hold_locks.py's mode and locks, or - | GE_APT_LOCK_TIMEOUT |
# clock: - for the system's, else the test's, and the seconds left before the
# deadline once the holder has freed its lock (negative: past it) |
# FAKE_APT_FREED | apt-get install's error line, if it fails for another reason | expected end
# In the *-freed-past cases the lock is freed between apt-get's failure and the
# script's look, with too little time left to run apt-get again: apt-get update
# tries the lists' lock once and says "Could not get lock"; apt-get install waits
# for dpkg's until the deadline, and then says only "Unable to acquire the dpkg
# frontend lock (...), is another process using it?", as apt does. In the
# freed-in-* cases the holder ends before the deadline while the script waits for
# it, and may not be named: as the script's last pause begins (the pause lasting
# until past the deadline); while stat, slow on a loaded machine, finds the lock
# files' inodes until past the deadline; during a read of /proc/locks that begins
# before the deadline and ends past it. In the freed-*-a-second cases the holder
# ends between apt-get's failure and the script's look, with a second left, when
# apt-get runs again, or a microsecond less, when it may not.
cases=(
  "handed-over           | hand-over $lists $frontend   | 60 | -        | 0 |                                  | installed"
  "freed-before-look     | until-refused $lists         | 60 | -        | 1 |                                  | installed"
  "lists-held-past       | hold $lists                  | 3  | -        | 0 |                                  | gives-up"
  "frontend-held-past    | hold $frontend               | 3  | -        | 0 |                                  | gives-up"
  "held-past-zero-padded | hold $lists                  | 08 | -        | 0 |                                  | gives-up"
  "lists-freed-past      | until-refused $lists         | 0  | -        | 1 |                                  | lock-freed"
  "frontend-freed-past   | until-refused $frontend      | 4  | -        | 1 |                                  | lock-freed"
  "freed-in-last-pause   | until-last-pause $lists      | 5  | -1       | 0 |                                  | lock-freed"
  "freed-in-slow-stat    | until-stat $lists            | 3  | -1       | 0 |                                  | lock-freed"
  "freed-in-slow-read    | until-read $lists proc/locks | 3  | -1       | 0 |                                  | lock-freed"
  "freed-with-a-second   | until-refused $lists         | 3  | 1        | 1 |                                  | installed"
  "freed-under-a-second  | until-refused $lists         | 3  | 0.999999 | 1 |                                  | lock-freed"
  "other-apt-failure     | -                            | 60 | -        | 0 | E: Unable to locate package pkg-b | apt-failed"
)

# The test's clock as the script finds it: name | the clock file's content, in
# printf's %b form (DIR stands for the case's folder), or a path given as
# GE_APT_LOCK_CLOCK instead of a file | expected end. A plain number, with or
# without a final newline, is the time; anything else ends the script with a word
# naming the variable and the file, before apt-get runs, and is never run: the
# command in command-substitution would leave DIR/ran behind.
clock_cases=(
  "number-with-newline     | 1700000000000000\\n                | installed"
  "number-without-newline  | 1700000000000000                   | installed"
  "empty                   |                                    | refused"
  "dev-null                | path:/dev/null                     | refused"
  "command-substitution    | lists[\$(touch DIR/ran)]\\n        | refused"
  "variable-name           | timeout\\n                         | refused"
  "negative                | -1700000000000000\\n               | refused"
  "with-a-space            | 1700000000000000 \\n               | refused"
  "two-lines               | 1700000000000000\\n1700000000000001\\n | refused"
  "hex                     | 0x10\\n                            | refused"
  "too-long-for-bash       | 99999999999999999999\\n            | refused"
)

# Microseconds in the given seconds (up to six decimals; "-1.5" too).
micros() {
  local sign="" seconds fraction
  seconds=$1
  [ "${seconds#-}" = "$seconds" ] || { sign=-; seconds=${seconds#-}; }
  fraction=${seconds#"${seconds%%.*}"}
  seconds=${seconds%%.*}
  fraction=${fraction#.}000000
  echo "$sign$((10#$seconds * 1000000 + 10#${fraction:0:6}))"
}

fail() {
  echo "FAIL $name: $*"
  failed=1
}

# Runs one case, given its row, in a folder of its own; says "ok" or what failed.
run_case() {
  local name holders timeout clock freed error expect field dir root holder="" holder_pid="" mode="" lock_a lock_b
  local start deadline status elapsed out calls met late short failed=0 seconds
  local -a on_clock=()
  IFS='|' read -r name holders timeout clock freed error expect <<<"$1"
  # Each field without the spaces around it: read sets the variable $field names.
  for field in name holders timeout clock freed error expect; do
    # shellcheck disable=SC2229
    read -r "$field" <<<"${!field}"
  done
  # GE_APT_LOCK_TIMEOUT as written; its seconds in decimal, leading zeros and all.
  seconds=$((10#$timeout))
  dir="$top/$name"
  root="$dir/root"
  mkdir -p "$root/var/lib/dpkg" "$root/var/lib/apt/lists" "$root/var/cache/apt/archives" "$root/proc"
  touch "$root/$frontend" "$root/var/lib/dpkg/lock" "$root/$lists" "$root/var/cache/apt/archives/lock"
  ln -s /proc/locks "$root/proc/locks"
  printf 'pkg-a\npkg-b\n' >"$dir/packages.txt"
  : >"$dir/calls"
  : >"$dir/times"
  # The test's clock starts at the system's time and stands still; the script's
  # deadline is $timeout s after it, and the holder sets it $clock s short of
  # that as it frees its lock.
  if [ "$clock" != "-" ]; then
    start=${EPOCHREALTIME//[!0-9]/}
    deadline=$((start + seconds * 1000000))
    echo "$start" >"$dir/clock"
    echo "$deadline" >"$dir/deadline"
    on_clock=(GE_APT_LOCK_CLOCK="$dir/clock" FREED_AT=$((deadline - $(micros "$clock"))))
  fi

  if [ "$holders" != "-" ]; then
    read -r mode lock_a lock_b <<<"$holders"
    env "${on_clock[@]}" "$python" "$here/hold_locks.py" "$dir" "$mode" "$root/$lock_a" ${lock_b:+"$root/$lock_b"} &
    holder=$!
    while [ ! -e "$dir/ready" ] && kill -0 "$holder" 2>/dev/null; do sleep 0.05; done
    holder_pid=$(cat "$dir/ready" 2>/dev/null)
    if [ -z "$holder_pid" ]; then
      echo "FAIL $name: the lock holder did not start"
      return 1
    fi
  fi

  [ "$clock" != "-" ] || start=${EPOCHREALTIME//[!0-9]/}
  # A script still running after a minute is ended: on the test's clock, one
  # that looks again without pausing would never see its deadline come.
  env "${on_clock[@]}" PATH="$here/fake-bin:$(dirname "$python"):$PATH" GE_APT_LOCK_ROOT="$root" \
    GE_APT_LOCK_TIMEOUT="$timeout" FAKE_APT_DIR="$dir" FAKE_APT_FREED="$freed" FAKE_APT_ERROR="$error" \
    timeout 60 bash "$script" "$dir/packages.txt" >"$dir/out" 2>&1
  status=$?
  # Microseconds, on the script's clock.
  if [ "$clock" != "-" ]; then
    elapsed=$(( $(cat "$dir/clock") - start ))
  else
    elapsed=$(( ${EPOCHREALTIME//[!0-9]/} - start ))
  fi
  out=$(cat "$dir/out")
  calls=$(cat "$dir/calls")
  # A holder that hands the lock on or frees it ends by itself, unless it failed
  # or the script never did what it waits for.
  if [ "$mode" = hold ]; then
    kill "$holder"
    wait "$holder"
  elif [ -n "$holder" ]; then
    for _ in {1..100}; do
      kill -0 "$holder" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$holder" 2>/dev/null; then
      fail "the lock holder did not end"
      kill "$holder"
      wait "$holder"
    else
      wait "$holder" || fail "the lock holder failed"
    fi
  fi

  [ "$status" -ne 124 ] || fail "the script was still running after a minute"
  # Each apt-get call after the first was told to wait for dpkg's locks no longer
  # than the deadline. On the system's clock: the script reckoned the time left
  # after the call before it ended, and its deadline is less than $timeout s
  # after the first call began. On the test's, which the fake apt-get's times are
  # on, each call after the first also began with a second left at least.
  if [ "$clock" = "-" ]; then
    late=$(awk -v bound="$seconds" 'NR == 1 { first = $2 }
                                    NR > 1 && $4 > 0 && before - first + $4 >= bound {
                                      printf "%s was given %d s at %.3f s; ", $1, $4, before - first }
                                    { before = $3 }' "$dir/times")
  else
    late=$(awk -v deadline="$deadline" '{ sub(/\./, "", $2); left = deadline - $2 }
                                        NR > 1 && $4 > 0 && $4 * 1000000 > left {
                                          printf "%s was given %d s with %d us left; ", $1, $4, left }' "$dir/times")
    short=$(awk -v deadline="$deadline" '{ sub(/\./, "", $2); left = deadline - $2 }
                                         NR > 1 && left < 1000000 { printf "%s with %d us left; ", $1, left }' \
              "$dir/times")
    [ -z "$short" ] || fail "apt-get ran again with less than a second left: $short"
  fi
  [ -z "$late" ] || fail "apt-get would wait past the deadline: $late"
  case $expect in
    gives-up|lock-freed)
      # At the deadline (or less than a second before it, too late to run
      # apt-get again) it ends with apt-get's status, without running it again.
      [ "$status" -eq 100 ] || fail "exit status $status, not apt-get's 100"
      [ "$elapsed" -ge $(( (seconds - 1) * 1000000 )) ] || fail "gave up after $elapsed us, before the deadline"
      ! grep -qx 'install ok' <<<"$calls" || fail "apt-get install completed under the lock"
      met=$(tail -n 1 <<<"$calls")
      met=${met%% *}
      [ "$(grep -c "^$met " <<<"$calls")" -eq 1 ] || fail "apt-get $met ran again near or past the deadline"
      ;;&
    installed)
      # It waited for the lock, however it moved, and then ran apt-get again:
      # once more for each command, no more.
      [ "$status" -eq 0 ] || fail "exit status $status, not 0"
      grep -q ' refused$' <<<"$calls" || fail "apt-get was never refused the lock"
      [ "$(grep -v ' refused$' <<<"$calls")" = $'update ok\ninstall ok' ] ||
        fail "apt-get did not end once each, well"
      ! grep -q 'still held' <<<"$out" || fail "it gave up on the lock"
      ;;
    gives-up)
      # It names the holder.
      grep -q "^install-deps: $root/.* is held by process $holder_pid: " <<<"$out" || fail "the holder is not named"
      grep -q "still held the package manager's lock $seconds s after" <<<"$out" || fail "no word of giving up"
      ;;
    lock-freed)
      # It says that apt-get could not get the lock, free at the last look,
      # and names no holder.
      grep -q "^install-deps: apt-get $met could not get the package manager's lock" <<<"$out" ||
        fail "no word of apt-get failing for the lock"
      grep -q "the lock was free at the last look" <<<"$out" || fail "no word of the lock found free"
      ! grep -q "^install-deps: .* is held by process\|still held" <<<"$out" || fail "it said the lock was still held"
      ;;
    apt-failed)
      # apt-get's own error reaches the user, then the script's word on it.
      [ "$status" -eq 100 ] || fail "exit status $status, not apt-get's 100"
      grep -qxF "$error" <<<"$out" || fail "apt-get's error is not shown"
      grep -qx "install-deps: apt-get install failed with status 100 .*" <<<"$out" ||
        fail "no word of apt-get's failure"
      [ "$(grep -c '^install' <<<"$calls")" -eq 1 ] || fail "apt-get install ran more than once"
      ! grep -q "lock" <<<"$out" || fail "it spoke of the lock"
      ;;
  esac

  if [ "$failed" -eq 0 ]; then
    echo "ok $name"
  else
    echo "--- its output:"; echo "$out"; echo "--- apt-get's calls:"; echo "$calls"; echo "---"
    return 1
  fi
}

# Runs one of clock_cases, given its row, in a folder of its own, with no lock
# held; says "ok" or what failed.
run_clock_case() {
  local name content expect field dir root clock status out calls failed=0
  IFS='|' read -r name content expect <<<"$1"
  for field in name content expect; do
    # shellcheck disable=SC2229
    read -r "$field" <<<"${!field}"
  done
  name=clock-$name
  dir="$top/$name"
  root="$dir/root"
  mkdir -p "$root/var/lib/dpkg" "$root/var/lib/apt/lists" "$root/var/cache/apt/archives" "$root/proc"
  ln -s /proc/locks "$root/proc/locks"
  printf 'pkg-a\npkg-b\n' >"$dir/packages.txt"
  : >"$dir/calls"
  : >"$dir/times"
  if [ "${content#path:}" != "$content" ]; then
    clock=${content#path:}
  else
    clock="$dir/clock"
    printf '%b' "${content//DIR/$dir}" >"$clock"
  fi
  env GE_APT_LOCK_CLOCK="$clock" PATH="$here/fake-bin:$(dirname "$python"):$PATH" GE_APT_LOCK_ROOT="$root" \
    GE_APT_LOCK_TIMEOUT=60 FAKE_APT_DIR="$dir" FAKE_APT_FREED=0 FAKE_APT_ERROR="" \
    timeout 60 bash "$script" "$dir/packages.txt" >"$dir/out" 2>&1
  status=$?
  out=$(cat "$dir/out")
  calls=$(cat "$dir/calls")
  [ ! -e "$dir/ran" ] || fail "the clock's content ran as a command"
  case $expect in
    installed)
      [ "$status" -eq 0 ] || fail "exit status $status, not 0"
      [ "$calls" = $'update ok\ninstall ok' ] || fail "apt-get did not end once each, well"
      ;;
    refused)
      [ "$status" -ne 0 ] || fail "exit status 0"
      [ "$status" -ne 124 ] || fail "the script was still running after a minute"
      grep -qF "install-deps: GE_APT_LOCK_CLOCK (for tests only) names $clock, which does not hold a plain number" \
        <<<"$out" || fail "no word naming the variable and its file"
      [ -z "$calls" ] || fail "apt-get ran"
      ;;
  esac
  if [ "$failed" -eq 0 ]; then
    echo "ok $name"
  else
    echo "--- its output:"; echo "$out"; echo "--- apt-get's calls:"; echo "$calls"; echo "---"
    return 1
  fi
}

# The cases run side by side, each in its own folder.
pids=()
for i in "${!cases[@]}"; do
  run_case "${cases[$i]}" >"$top/report$i" 2>&1 &
  pids+=($!)
done
for i in "${!clock_cases[@]}"; do
  run_clock_case "${clock_cases[$i]}" >"$top/clock-report$i" 2>&1 &
  pids+=($!)
done
failures=0
for i in "${!cases[@]}"; do
  wait "${pids[$i]}" || failures=$((failures + 1))
  cat "$top/report$i"
done
for i in "${!clock_cases[@]}"; do
  wait "${pids[${#cases[@]} + i]}" || failures=$((failures + 1))
  cat "$top/clock-report$i"
done
echo "$(( ${#cases[@]} + ${#clock_cases[@]} - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
