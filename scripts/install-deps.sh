#!/usr/bin/env bash
# Installs every Debian package listed in the given package lists (default: the
# project's own list) that is not installed yet. Safe to run again: it calls
# apt-get only when something is missing. When another package operation holds
# the package manager's lock (as on a fresh cloud machine running its first
# automatic upgrade), apt waits for it until GE_APT_LOCK_TIMEOUT seconds (default
# 600) after the install began, one deadline for all of its apt-get calls; then the
# script gives up, naming the process holding it at a look taken at the deadline
# or after it (never one that had ended before), or saying that the lock was free
# at its last look. When apt-get fails for another reason, the script says so,
# with apt-get's status.
# GE_APT_LOCK_ROOT, for tests only, names a folder that stands for / where the
# script looks for the package manager's lock files and for /proc/locks, the
# table of their holders. GE_APT_LOCK_CLOCK, for tests only, names a file holding
# the time the script takes for now, a plain number of microseconds since the
# epoch, instead of the system's clock: a test moves it (past the deadline during a look, say), so
# that what the script meets before its deadline and after it does not depend on
# how loaded the machine is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$here/debian-packages.txt")

missing=()
for list in "${lists[@]}"; do
  while read -r pkg; do
    pkg=${pkg%%#*}
    pkg=$(echo "$pkg" | xargs)
    [ -n "$pkg" ] || continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
  done < "$list"
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
timeout=${GE_APT_LOCK_TIMEOUT:-600}
[[ "$timeout" =~ ^[0-9]{1,9}$ ]] || { echo "install-deps: GE_APT_LOCK_TIMEOUT is not a number of seconds: $timeout" >&2; exit 1; }
# In decimal, leading zeros and all (bash would read 010 as octal, and 08 not at all).
timeout=$((10#$timeout))

# The package manager's lock files, and which of them each entry of /proc/locks
# is about: it names the file by device and inode, "<major>:<minor>:<inode>" with
# the device's numbers in hex.
root=${GE_APT_LOCK_ROOT:-}
lock_files=("$root"/var/lib/dpkg/lock-frontend "$root"/var/lib/dpkg/lock "$root"/var/lib/apt/lists/lock
            "$root"/var/cache/apt/archives/lock)
declare -A lock_by_id=()

# Sets lock_by_id from the lock files there are, with one stat for all of them,
# and only until it has found them all (a package operation creates a lock file
# the first time it takes it): a look that started processes for each file took
# seconds on a loaded machine.
find_lock_ids() {
  local dev inode lock id
  [ "${#lock_by_id[@]}" -lt "${#lock_files[@]}" ] || return 0
  lock_by_id=()
  while read -r dev inode lock; do
    dev=$((16#$dev))
    printf -v id '%02x:%02x:%s' $(((dev >> 8) & 0xfff | (dev >> 32) & ~0xfff)) \
      $((dev & 0xff | (dev >> 12) & ~0xff)) "$inode"
    lock_by_id[$id]=$lock
  done < <(stat -c '%D %i %n' -- "${lock_files[@]}" 2>/dev/null)
}

# Sets holders to the package manager's locks that a process holds, one
# "<pid> <lock>" entry each, from one read of /proc/locks (its "->" lines are
# processes waiting for a lock). It starts no process, so that it stays quick on
# a loaded machine.
look() {
  local line pid lock
  local -a table fields
  local -A seen=()
  holders=()
  mapfile -t table <"$root/proc/locks"
  for line in "${table[@]}"; do
    read -r -a fields <<<"$line"
    if [ "${#fields[@]}" -lt 5 ] || [ "${fields[1]}" = "->" ]; then
      continue
    fi
    pid=${fields[-4]}
    lock=${lock_by_id[${fields[-3]}]:-}
    if [ -n "$lock" ] && [ -z "${seen[$pid $lock]:-}" ]; then
      seen[$pid $lock]=1
      holders+=("$pid $lock")
    fi
  done
}

# Sets now: the time in microseconds since the epoch (EPOCHREALTIME's decimal
# point is the locale's), or the test's clock. The clock's file holds a plain
# number, with or without a final newline; anything else ends the script with a
# word on it, and is never read as an arithmetic expression (which would run the
# commands it holds).
clock=${GE_APT_LOCK_CLOCK:-}
read_clock() {
  local -a lines=()
  if [ -n "$clock" ]; then
    mapfile -t lines <"$clock" || true
    if [ "${#lines[@]}" -ne 1 ] || ! [[ "${lines[0]}" =~ ^[0-9]{1,18}$ ]]; then
      echo "install-deps: GE_APT_LOCK_CLOCK (for tests only) names $clock, which does not hold a plain number" \
           "of microseconds since the epoch; write one there, or unset GE_APT_LOCK_CLOCK to use the system's clock" >&2
      exit 1
    fi
    now=$((10#${lines[0]}))
  else
    now=${EPOCHREALTIME//[!0-9]/}
  fi
}

# Sets left: the microseconds until the install's deadline, negative past it.
time_left() {
  read_clock
  left=$((deadline - now))
}

# apt-get waits for dpkg's locks itself, for the whole seconds it is given as
# DPkg::Lock::Timeout (it is told the time left, so that it gives up by the
# deadline), but fails at once when another process holds the package lists' lock
# (update) or the download cache's (install). A failure is the lock's when apt-get
# says so or when a process holds one of the locks after it (the lock may have
# been freed, or handed to another process, by the time the script looks). Then
# the script waits until no process holds the locks and runs apt-get again, until
# the install's deadline ($timeout seconds after its first apt-get call); it runs
# apt-get again only with a second left at least, as with less apt-get could not
# wait for dpkg's locks at all and would end past the deadline. Short of time, it
# gives up at the deadline, naming the processes holding the locks, or saying that
# none did at its last look. Any other failure ends the install, with a word on it.
# It gives up on a look begun at the deadline or after it: it sleeps until the
# deadline before that look, and when a look begun before the deadline ends past
# it (a slow one, on a loaded machine), what it read may name a holder that ended
# before the deadline, so it looks once more at once, and no more.
apt_get() {
  local status holder pid lock command left began pause
  local -a args errors
  local lock_failure='Could not get lock|is another process using it\?'
  while :; do
    time_left
    # apt-get's error output goes to the user and to $apt_errors; its status is
    # its own, whatever tee's.
    { $sudo apt-get -o DPkg::Lock::Timeout=$((left > 0 ? left / 1000000 : 0)) "$@" 2>&1 >&3 3>&- |
        tee "$apt_errors" >&2; status=${PIPESTATUS[0]}; } 3>&1 || true
    [ "$status" -ne 0 ] || return 0
    find_lock_ids
    time_left
    began=$left
    look
    # apt says "Could not get lock <file>" when it tried a lock once; when it
    # waited for one of dpkg's, only "Unable to acquire the dpkg frontend lock
    # (...), is another process using it?" or "Unable to lock the administration
    # directory (...), is another process using it?" ("..., are you root?" is
    # another failure). In another language than English, the holders tell.
    mapfile -t errors <"$apt_errors"
    if [ "${#holders[@]}" -eq 0 ] && ! [[ "${errors[*]}" =~ $lock_failure ]]; then
      echo "install-deps: apt-get $1 failed with status $status (see its messages above)" >&2
      exit "$status"
    fi
    time_left
    if [ "$left" -ge 1000000 ]; then
      echo "install-deps: another package operation holds the package manager's lock; waiting for it," \
           "then running apt-get again" >&2
    fi
    while [ "${#holders[@]}" -gt 0 ] && [ "$began" -gt 0 ]; do
      time_left
      if [ "$left" -gt 0 ]; then
        pause=$((left < 2000000 ? left : 2000000))
        printf -v pause '%d.%06d' $((pause / 1000000)) $((pause % 1000000))
        sleep "$pause"
        time_left
      fi
      began=$left
      look
    done
    time_left
    [ "${#holders[@]}" -gt 0 ] || [ "$left" -lt 1000000 ] || continue
    if [ "${#holders[@]}" -eq 0 ]; then
      echo "install-deps: apt-get $1 could not get the package manager's lock (see its messages above);" \
           "the lock was free at the last look, but too little time was left before the install's deadline," \
           "${timeout} s after it began, to run apt-get again; run this again" >&2
      exit "$status"
    fi
    for holder in "${holders[@]}"; do
      pid=${holder%% *}
      lock=${holder#* }
      command=""
      # The holder may have ended since (its cmdline is gone or empty).
      if mapfile -d '' -t args 2>/dev/null <"/proc/$pid/cmdline"; then
        command=${args[*]}
      fi
      echo "install-deps: $lock is held by process $pid: ${command:-(ended since)}" >&2
    done
    echo "install-deps: another package operation still held the package manager's lock ${timeout} s after the" \
         "install began (a new machine often runs its first automatic upgrade); let it finish, then run this again" >&2
    exit "$status"
  done
}

echo "install-deps: installing ${missing[*]}"
read_clock
deadline=$((now + timeout * 1000000))
apt_errors=$(mktemp)
trap 'rm -f "$apt_errors"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
