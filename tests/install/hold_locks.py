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
Usage: hold_locks.py FOLDER MODE LOCK [LOCK_B]"""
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
    create(os.path.join(folder, "ready"), f"{os.getpid()}\n")
    if mode == "hold":
        while True:
            time.sleep(60)
    wait_for(os.path.join(folder, "refused"))
    if mode == "hand-over":
        # The script looks at the locks once between its pauses. After the
        # second pause the second process takes LOCK_B a little less than half
        # as long as that look took: by then the script has looked at LOCK_B's
        # file again (it looks at it first), and it has not yet looked at it
        # once more.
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
