#!/usr/bin/env python3
"""Holds the package manager's locks for the install script's test, with fcntl
write locks as apt does, and creates FOLDER/ready (holding its pid) once it holds
them. Modes:
  hold LOCK                 holds LOCK until it is ended.
  until-refused LOCK        holds LOCK until FOLDER/refused appears (the fake
                            apt-get was refused it), then ends.
  hand-over LOCK_A LOCK_B   holds LOCK_A, and after the fake apt-get was refused
                            it, hands the lock over to a second process, as an
                            automatic update's jobs do between refreshing the
                            package lists and upgrading: as the script's second
                            pause ends (FOLDER/pauses and the pipe
                            FOLDER/handover, with the fake sleep) it frees
                            LOCK_A, and the second process takes LOCK_B while
                            the script looks again, holds it for HELD seconds
                            and ends.
  until-last-pause LOCK     holds LOCK until the script's last pause begins, the
                            one that lasts until its deadline (the fake sleep
                            opens the pipe FOLDER/last-pause), frees it and says
                            so there.
  until-stat LOCK           holds LOCK until the script finds the inode of the
                            download cache's lock file (the fake stat opens the
                            pipe FOLDER/stat), frees it and says so there.
  until-read LOCK TABLE     makes TABLE, the script's /proc/locks, a pipe, gives
                            the script's first read of it what /proc/locks holds,
                            then frees LOCK and ends the read; later reads read
                            /proc/locks.
The last three run on the test's clock, FOLDER/clock (the time the script takes
for now, in microseconds), where the script's deadline is FOLDER/deadline, and
fail when the script's look, stat or pause begins at the deadline or after it.
On the test's clock the helper sets the clock to FREED_AT (microseconds) as it
frees its lock: past the deadline, as on a machine so loaded that the look took
that long, or short of it.
Usage: [FREED_AT=MICROSECONDS] hold_locks.py FOLDER MODE LOCK [LOCK_B | TABLE]"""
import fcntl
import os
import select
import sys
import time

HELD = 2


def lock(path):
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)  # waits while the fake apt-get holds it
    return fd


def wait_for(path):
    while not os.path.exists(path):
        time.sleep(0.001)


def create(path, text=""):
    with open(path + ".tmp", "w") as file:
        file.write(text)
    os.rename(path + ".tmp", path)


def read_number(path):
    with open(path) as file:
        return int(file.read())


def before_deadline(folder, what):
    """Fails unless the test's clock is short of the script's deadline."""
    if read_number(os.path.join(folder, "clock")) >= read_number(os.path.join(folder, "deadline")):
        sys.exit(f"hold_locks.py: the script's {what} began at its deadline or after it")


def free(folder, fd):
    """Frees the lock, having set the test's clock to FREED_AT first, if the
    case runs on it: the script reads the clock once it goes on."""
    if "FREED_AT" in os.environ:
        create(os.path.join(folder, "clock"), os.environ["FREED_AT"] + "\n")
    os.close(fd)


def free_when_asked(folder, fd, pipe, what):
    """Frees the lock once a fake command opens the pipe, and says so in it."""
    with open(pipe, "w") as asked:  # opening waits for the fake command
        before_deadline(folder, what)
        free(folder, fd)
        asked.write("freed\n")


def main():
    folder, mode, first = sys.argv[1:4]
    fd = lock(first)
    if mode == "hand-over":
        turn_r, turn_w = os.pipe()
        if os.fork() == 0:
            # The second process: takes its lock once handed the turn, after
            # the delay it is given. It ends at once when the first one does
            # before the turn is over (the pipe ends).
            os.close(turn_w)
            os.close(fd)
            delay = os.read(turn_r, 64)
            if delay and not select.select([turn_r], [], [], float(delay))[0]:
                own = lock(sys.argv[4])
                select.select([turn_r], [], [], HELD)
            os._exit(0)
        os.close(turn_r)
        os.mkfifo(os.path.join(folder, "handover"))
    elif mode in ("until-last-pause", "until-stat"):
        asking = os.path.join(folder, mode[len("until-"):])
        os.mkfifo(asking)
    elif mode == "until-read":
        table = sys.argv[4]
        os.unlink(table)
        os.mkfifo(table)
    create(os.path.join(folder, "ready"), f"{os.getpid()}\n")
    if mode == "hold":
        while True:
            time.sleep(60)
    if mode in ("until-last-pause", "until-stat"):
        free_when_asked(folder, fd, asking, "last pause" if mode == "until-last-pause" else "stat")
        return
    if mode == "until-read":
        with open(table, "w") as reader:  # opening waits for the script's look
            before_deadline(folder, "look")
            with open("/proc/locks") as locks:
                reader.write(locks.read())
                reader.flush()
            free(folder, fd)
            os.symlink("/proc/locks", table + ".tmp")
            os.rename(table + ".tmp", table)
        return
    wait_for(os.path.join(folder, "refused"))
    if mode == "until-refused":
        free(folder, fd)
    elif mode == "hand-over":
        # The script looks at the locks once between its pauses. After the
        # second pause the second process takes LOCK_B a little less than half
        # as long as that look took: by then the script has looked at the
        # locks again, and it has not yet looked at them once more.
        pauses = os.path.join(folder, "pauses")
        wait_for(pauses)
        while True:
            with open(pauses) as file:
                times = [line.split() for line in file]
            if len(times) >= 3:
                break
            time.sleep(0.01)
        # From the first pause's end to the second's beginning.
        look = float(times[2][1]) - float(times[1][1])
        # Opening the pipe waits for the second pause's end.
        with open(os.path.join(folder, "handover"), "w") as handover:
            os.close(fd)
            handover.write("freed\n")
        os.write(turn_w, str(max(look, 0.0) * 0.4).encode())
        os.wait()


main()
