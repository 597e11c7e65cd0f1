"""The real engine's word on a map: the stage driver (tools/stagedriver) plays
the game's own stage code and fits each tap of a proposed schedule to the
middle of the frames at which it works there.

The driver is a built program; so that the stage files can be regenerated
byte for byte without building it, every answer it gave for the files in the
repository is kept in engine_answers.txt beside this module, under a key made
of the map, the start point and the proposal.  Without a driver the answers
come from there; a question it holds no answer for is an error that asks for a
run with the driver.  The replay tests (stage_replay_*) play the schedules in
the engine on every test run, so a change of the engine that breaks one shows
there, and a run with --driver --refresh asks everything again.
"""

import hashlib
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "engine_answers.txt")
# Frames each side of a proposed tap that the fit tries, and the fewest frames
# of room a tap must have.
REACH = 8
MIN_WINDOW = 3
# The version of the driver's fit around anchors (raised when it changes, so that
# answers it gave before are asked again).
ANCHORED_FIT = 2


class EngineError(RuntimeError):
    pass


def _key(tmx, index, checkpoint, seed, taps, anchors=None):
    what = {"map": hashlib.sha256(tmx.encode("utf-8")).hexdigest(), "stage": index, "checkpoint": checkpoint,
            "seed": seed, "taps": [list(t) for t in taps], "reach": REACH, "minWindow": MIN_WINDOW}
    if anchors is not None:
        what["anchors"] = list(anchors)
        what["anchoredFit"] = ANCHORED_FIT
    return hashlib.sha256(json.dumps(what, sort_keys=True).encode("ascii")).hexdigest()[:32]


def load_answers(path=ANSWERS):
    answers = {}
    if not os.path.exists(path):
        return answers
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, text = line.partition(" ")
            answers[key] = json.loads(text)
    return answers


def answers_text(answers):
    lines = ["# The stage driver's answers for the stage files in the repository: one line",
             "# per question, its key and the answer.  Written by tools/gen_stages.py.", ""]
    for key in sorted(answers):
        lines.append("%s %s" % (key, json.dumps(answers[key], sort_keys=True, separators=(",", ":"))))
    return "\n".join(lines) + "\n"


def _trimmed(reply, checkpoint):
    """What is kept of a fit: the fitted taps, their room and where they were
    pressed, and for a play from the start the runners' path (every third
    frame) for the stage's picture."""
    out = {"ok": bool(reply.get("ok")), "failure": reply.get("failure", ""),
           "taps": reply.get("taps", []), "windows": reply.get("windows", []),
           "tapX": [round(x, 3) for x in reply.get("tapX", [])], "frames": reply.get("frames", 0)}
    if checkpoint == 0 and out["ok"]:
        out["trace"] = [[round(v, 2) for v in p] for p in reply.get("trace", [])[::3]]
    return out


class _Driver:
    def __init__(self, exe, jobs):
        env = dict(os.environ)
        env.setdefault("GE_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
        self.proc = subprocess.Popen([exe, "--jobs", str(jobs), "serve"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)

    def ask(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise EngineError("the stage driver ended without answering")
        reply = json.loads(line)
        if "error" in reply:
            raise EngineError("the stage driver: " + reply["error"])
        return reply

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


class Engine:
    """Asks the driver (or the kept answers) to fit proposals to the engine."""

    def __init__(self, driver=None, workers=1, jobs=1, refresh=False, path=ANSWERS):
        self.path = path
        self.known = {} if refresh else load_answers(path)
        self.used = {}
        self.exe = driver
        self.workers = max(1, workers)
        self.jobs = max(1, jobs)
        self.drivers = queue.Queue()
        self.started = 0
        self.lock = threading.Lock()
        self.tmp = tempfile.mkdtemp(prefix="stage_engine_") if driver else None
        self.asked = 0

    def close(self):
        while self.started:
            self.drivers.get().close()
            self.started -= 1
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _driver(self):
        with self.lock:
            if self.started < self.workers and self.drivers.empty():
                self.started += 1
                return _Driver(self.exe, self.jobs)
        return self.drivers.get()

    def fit_all(self, tmx, tiles_png, map_name, index, questions, seed):
        """Fits each (checkpoint, proposed taps, anchors) of a map; returns the
        answers in order.  Proposed taps are (frame, hold) pairs; anchors (or
        None) the upper runner's x at each in the model."""
        keys = [_key(tmx, index, cp, seed, taps, anchors) for cp, taps, anchors in questions]
        answers = [None] * len(questions)
        missing = []
        for i, key in enumerate(keys):
            if key in self.known:
                answers[i] = self.known[key]
            else:
                missing.append(i)
        if missing:
            if not self.exe:
                raise EngineError("stage index %d: the engine's answer for a proposal is not kept; run "
                                  "tools/gen_stages.py --driver <path of the built stage-driver>" % index)
            folder = self._map_folder(tmx, tiles_png, map_name)
            errors = []

            def ask(i):
                cp, taps, anchors = questions[i]
                driver = self._driver()
                request = {"do": "fit", "stage": index, "checkpoint": cp, "seed": seed,
                           "taps": [list(t) for t in taps], "reach": REACH, "minWindow": MIN_WINDOW, "maps": folder}
                if anchors is not None:
                    request["anchors"] = list(anchors)
                try:
                    reply = driver.ask(request)
                    answers[i] = _trimmed(reply, cp)
                except EngineError as e:
                    errors.append(str(e))
                finally:
                    self.drivers.put(driver)

            threads = [threading.Thread(target=ask, args=(i,)) for i in missing]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            if errors:
                raise EngineError(errors[0])
            self.asked += len(missing)
            # Kept at once, so that an interrupted run loses nothing it learnt; the
            # end of the run keeps only the answers its files need.
            for i in missing:
                self.known[keys[i]] = answers[i]
            with open(self.path, "w", encoding="utf-8", newline="\n") as f:
                f.write(answers_text(self.known))
        for key, answer in zip(keys, answers):
            self.used[key] = answer
        return answers

    def _map_folder(self, tmx, tiles_png, map_name):
        folder = os.path.join(self.tmp, hashlib.sha256(tmx.encode("utf-8")).hexdigest()[:16])
        os.makedirs(os.path.join(folder, "HD"), exist_ok=True)
        with open(os.path.join(folder, "HD", map_name), "w", encoding="utf-8", newline="\n") as f:
            f.write(tmx)
        with open(os.path.join(folder, "HD", map_name[:-4] + "_tiles.png"), "wb") as f:
            f.write(tiles_png)
        return folder

    def wind_check(self, tmx, tiles_png, map_name, index):
        """Plays the map with the driver's player-like policy once for every pattern
        of gusts the wind rule can make, from the start and from every checkpoint.
        The answer lists, per start point, the chances of a gust a play meets, the
        plays and how many cleared, and the first failures."""
        what = {"map": hashlib.sha256(tmx.encode("utf-8")).hexdigest(), "stage": index, "wind": "every pattern"}
        key = hashlib.sha256(json.dumps(what, sort_keys=True).encode("ascii")).hexdigest()[:32]
        if key not in self.known:
            if not self.exe:
                raise EngineError("stage index %d: the engine's wind plays for the map are not kept; run "
                                  "tools/gen_stages.py --driver <path of the built stage-driver>" % index)
            driver = self._driver()
            try:
                reply = driver.ask({"do": "wind", "stage": index, "maps": self._map_folder(tmx, tiles_png, map_name)})
            finally:
                self.drivers.put(driver)
            self.asked += 1
            self.known[key] = {"starts": reply.get("starts", [])}
            with open(self.path, "w", encoding="utf-8", newline="\n") as f:
                f.write(answers_text(self.known))
        self.used[key] = self.known[key]
        return self.known[key]

    def save(self, path):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(answers_text(self.used))
