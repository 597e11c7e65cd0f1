"""A small stand-in for the stage's physics, used to prove that a map can be
cleared with taps before it is written.

It follows the stage's own rules: both worlds step 1/60 s with gravity 30 m/s^2
(down for the upper runner, up for the lower one), runners are driven at
7.5 m/s, a tap gives every runner on ground 15 m/s, a released touch cuts a
rising jump by 7 m/s a frame, the ground sensor under the upper runner decides
who stands on ground, hazards of a runner's own side kill it, bees bounce, and a
runner that crosses the water line is lost.  Collision is a plain circle
against boxes and circles; it is a plausibility check, not Box2D: the
schedules it finds are proposals that the stage driver (tools/stagedriver)
fits to the real engine.

On the snow stage gusts of wind slow the runners: a gust begins at every
181st frame of play when the stage's random engine (std::mt19937 with the
play's seed) draws an odd number, and it blows for the next 121 frames.
A runner that a wall holds up counts as lost: no schedule relies on waiting
at a wall.
"""

import math

PTM = 32.0           # points per metre
DT = 1.0 / 60.0
GRAVITY = 30.0
RUN_SPEED = 7.5
JUMP_SPEED = 15.0
CUT = 7.0
ROWS = 15

# Runner sprite assumed by the check (points); the collision circle is a third
# of the width, as the stage makes it.
RUNNER_W = 40.0
RUNNER_H = 40.0
# Goal flag assumed by the check (points).
FLAG_W = 32.0
FLAG_H = 64.0

# Wind: frames between the chances of a gust, frames a gust blows, the slowing
# a frame and the slowest speed it leads to.
GUST_PERIOD = 181
GUST_FRAMES = 121
WIND_SLOWING = 0.02
WIND_FLOOR = -5.0
# Below this many metres a frame the upper runner is held up by a wall.
HINDERED_STEP = 0.05

TILE_HALF = 0.5 * 1.1          # ground boxes are enlarged by 1.1
SMALL_R = 1.0 / 3.0            # hazards, enemies and bees: a third of a tile


def mt19937_draws(seed, count):
    """The first numbers of std::mt19937 seeded with `seed`."""
    import random
    state = [seed & 0xFFFFFFFF]
    for i in range(1, 624):
        prev = state[-1]
        state.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
    rng = random.Random()
    rng.setstate((3, tuple(state + [624]), None))
    return [rng.getrandbits(32) for _ in range(count)]


def gust_frames(seed, frames=60 * 150):
    """The frames of play (counted from the first) in which the wind blows on
    the snow stage for a play with the seed."""
    out = set()
    draws = mt19937_draws(seed, frames // GUST_PERIOD + 1)
    for k in range(1, frames // GUST_PERIOD + 1):
        if draws[k - 1] & 1:
            out.update(range(GUST_PERIOD * k + 1, GUST_PERIOD * k + 1 + GUST_FRAMES))
    return out


def cell_centre(col, row):
    return (col + 0.5, ROWS - row - 0.5)


class Body:
    __slots__ = ("x", "y", "vx", "vy", "dynamic", "on_ground", "touching", "falling")

    def __init__(self, x, y):
        self.x, self.y, self.vx, self.vy = x, y, 0.0, 0.0
        self.dynamic = True
        self.on_ground = False
        self.touching = frozenset()
        self.falling = False

    def copy(self):
        b = Body(self.x, self.y)
        b.vx, b.vy, b.dynamic, b.on_ground = self.vx, self.vy, self.dynamic, self.on_ground
        b.touching, b.falling = self.touching, self.falling
        return b


class World:
    """Static content of a map, indexed by column for quick look-ups."""

    def __init__(self, grid, water_row, goal_cell, runner_w=RUNNER_W, runner_h=RUNNER_H, gusts=None):
        # grid: dict (col, row) -> (category, type); gusts: frames with wind
        self.grid = grid
        self.runner_w, self.runner_h = runner_w, runner_h
        self.gusts = gusts or frozenset()
        self.r = runner_w / 3.0 / PTM
        self.water_row = water_row
        self.kill_y = (ROWS - 1 - water_row) * PTM      # the water tile's y in points
        self.boxes = {}      # col -> list of (id, cx, cy, hx, hy, kind)
        self.circles = {}    # col -> list of (id, cx, cy, r, kind)
        self.ground_cells = {}   # col -> list of rows (sprite boxes for the sensor)
        self.bees = []
        self.checkpoints = []
        self.width = 0
        for (col, row), (cat, typ) in sorted(grid.items()):
            self.width = max(self.width, col + 1)
            cx, cy = cell_centre(col, row)
            oid = (col, row)
            if cat in (3, 5, 9, 998, 999):
                if cat == 5:
                    self.checkpoints.append(col)
                continue
            if cat == 4:
                if typ in (1, 2):
                    self.circles.setdefault(col, []).append((oid, cx, cy, SMALL_R, "up" if typ == 1 else "low"))
            elif cat == 7:
                self.circles.setdefault(col, []).append((oid, cx, cy, SMALL_R, "up" if typ in (1, 3) else "low"))
            elif cat == 8:
                self.bees.append((cx, cy, typ != 1))
            elif cat == 2:
                py = (ROWS - 1 - row) * PTM
                self.boxes.setdefault(col, []).append(
                    (oid, col + 0.5, (py + 16 + 10) / PTM, 0.5 * 1.1, 0.25 * 1.1, "deadly"))
            elif cat == 6:
                px, py = col * PTM, (ROWS - 1 - row) * PTM
                gx, gy = (px + FLAG_W / 2) / PTM, (py + FLAG_H / 2) / PTM
                for c in range(col - 1, col + 3):
                    self.boxes.setdefault(c, []).append(
                        (oid, gx, gy, FLAG_W / PTM / 2 * 1.1, FLAG_H / PTM / 2 * 1.1, "goal"))
                self.goal_x = px
            else:
                self.boxes.setdefault(col, []).append((oid, cx, cy, TILE_HALF, TILE_HALF, "ground"))
                self.ground_cells.setdefault(col, []).append(row)
        self.checkpoints.sort()
        self._bee_track = []       # frame -> list of bee centres

    def bees_at(self, frame):
        """Where the bees are at a frame of play.  Bees only meet static
        bodies (and the upper runner, which ends the run), so their flight
        depends on time alone and is worked out once."""
        if not self._bee_track:
            self._bees = []
            for cx, cy, falling in self.bees:
                bee = Body(cx, cy)
                bee.falling = falling
                self._bees.append(bee)
            self._bee_track.append([(b.x, b.y) for b in self._bees])
        while len(self._bee_track) <= frame:
            for bee in self._bees:
                t = _integrate(self, bee, -GRAVITY, SMALL_R, True)
                for oid, (kind, ny) in t.items():
                    if oid not in bee.touching and kind == "ground":
                        bee.falling = False
                bee.touching = frozenset(t)
                if not bee.falling:
                    if bee.vy > 10:
                        bee.falling = True
                    else:
                        bee.vy += 1.0
            self._bee_track.append([(b.x, b.y) for b in self._bees])
        return self._bee_track[frame]

    def near(self, x, table):
        c = int(math.floor(x))
        for k in (c - 1, c, c + 1):
            for item in table.get(k, ()):
                yield item


def _circle_box(b, r, cx, cy, hx, hy):
    """Penetration normal and depth of circle b against a box, or None."""
    qx = min(max(b.x, cx - hx), cx + hx)
    qy = min(max(b.y, cy - hy), cy + hy)
    dx, dy = b.x - qx, b.y - qy
    d2 = dx * dx + dy * dy
    if d2 > (r + 0.005) ** 2:
        return None
    if d2 > 1e-12:
        d = math.sqrt(d2)
        return dx / d, dy / d, r - d
    # centre inside the box: push out along the shallowest axis
    pen = [(b.x - (cx - hx), -1.0, 0.0), ((cx + hx) - b.x, 1.0, 0.0),
           (b.y - (cy - hy), 0.0, -1.0), ((cy + hy) - b.y, 0.0, 1.0)]
    depth, nx, ny = min(pen)
    return nx, ny, depth + r


def _integrate(world, b, g, r, upper):
    """One step of one dynamic body; returns the set of ids it touches and kinds."""
    b.vy += g * DT
    b.x += b.vx * DT
    b.y += b.vy * DT
    touched = {}
    for oid, cx, cy, hx, hy, kind in world.near(b.x, world.boxes):
        hit = _circle_box(b, r, cx, cy, hx, hy)
        if hit is None:
            continue
        nx, ny, depth = hit
        touched[oid] = (kind, ny)
        if depth > 0:
            b.x += nx * depth
            b.y += ny * depth
            vn = b.vx * nx + b.vy * ny
            if vn < 0:
                b.vx -= vn * nx
                b.vy -= vn * ny
    for oid, cx, cy, cr, kind in world.near(b.x, world.circles):
        dx, dy = b.x - cx, b.y - cy
        d = math.hypot(dx, dy)
        if d <= r + cr + 0.005:
            touched[oid] = (kind, dy / d if d > 1e-9 else 0.0)
            if d > 1e-9 and d < r + cr:
                nx, ny = dx / d, dy / d
                b.x += nx * (r + cr - d)
                b.y += ny * (r + cr - d)
                vn = b.vx * nx + b.vy * ny
                if vn < 0:
                    b.vx -= vn * nx
                    b.vy -= vn * ny
    return touched


def _rects_meet(ax, ay, aw, ah, bx, by, bw, bh):
    return not (ax + aw < bx or bx + bw < ax or ay + ah < by or by + bh < ay)


class State:
    """Everything that changes during a run."""

    __slots__ = ("frame", "up", "low", "touch", "result", "best_x", "best_frame")

    def copy(self):
        s = State()
        s.frame, s.touch, s.result = self.frame, self.touch, self.result
        s.up, s.low = self.up.copy(), self.low.copy()
        s.best_x, s.best_frame = self.best_x, self.best_frame
        return s


def start_state(world, start_x_points):
    s = State()
    s.frame = 0
    s.up = Body(start_x_points / PTM, 9.375)
    s.low = Body(start_x_points / PTM, 4.0625)
    s.touch = False
    s.result = None
    s.best_x, s.best_frame = s.up.x, 0
    return s


def press(world, s):
    vx = s.up.vx
    if s.up.on_ground and s.up.dynamic:
        s.up.vy = JUMP_SPEED
    if s.low.on_ground and s.low.dynamic:
        s.low.vx, s.low.vy = vx, -JUMP_SPEED
    s.touch = True


def release(s):
    s.touch = False


def step(world, s):
    """One frame of play; sets s.result to 'clear' or a reason of failure."""
    if s.result:
        return
    r = world.r
    up, low = s.up, s.low
    wind = s.frame in world.gusts
    x_before, moving = up.x, up.vx > 3
    # 1. physics, with the contacts that begin in this step
    if up.dynamic:
        t = _integrate(world, up, -GRAVITY, r, True)
        for oid, (kind, ny) in t.items():
            if oid in up.touching:
                continue
            if kind == "ground":
                # The game also counts touching a wall; the check does not, so
                # that no stage relies on climbing walls.
                if ny > 0.5:
                    up.on_ground = True
            elif kind in ("up", "deadly"):
                s.result = "upper runner hit a hazard at %.1f m" % up.x
            elif kind == "goal":
                s.result = "clear"
        for bx, by in world.bees_at(s.frame):
            if abs(bx - up.x) < 1 and math.hypot(bx - up.x, by - up.y) <= r + SMALL_R:
                s.result = "upper runner hit a bee at %.1f m" % up.x
        up.touching = frozenset(t)
    if low.dynamic:
        t = _integrate(world, low, GRAVITY, r, False)
        for oid, (kind, ny) in t.items():
            if oid not in low.touching and kind in ("low", "deadly"):
                s.result = s.result or "lower runner hit a hazard at %.1f m" % low.x
        low.touching = frozenset(t)
    s.frame += 1
    if s.result:
        return
    # 5. ground sensor (in points, against the tile sprites' boxes)
    ux, uy = up.x * PTM, (up.y + 0.1) * PTM
    lx, ly = low.x * PTM, (low.y - 0.2) * PTM
    w, h = world.runner_w, world.runner_h
    sx, sy, sw, sh = ux - (w - 5) / 2, uy - h / 2 - 9 - 2.5, w - 5, 5.0
    sensor = lower_hit = False
    if world.kill_y != 0:
        c0 = int(math.floor((ux - 50) / PTM))
        for col in range(c0, c0 + 5):
            gx = col * PTM
            if gx < ux - 50 or gx > ux + 50:
                continue
            for row in world.ground_cells.get(col, ()):
                gy = (ROWS - 1 - row) * PTM
                # Only ground the runner stands on counts here (the game would
                # also take a wall beside the sensor).
                top = row < world.water_row and row - 1 not in world.ground_cells[col]
                bottom = row > world.water_row and row + 1 not in world.ground_cells[col]
                if (_rects_meet(sx, sy, sw, sh, gx, gy, PTM, PTM) and top
                        and (up.y - world.r) * PTM >= gy + PTM - 6):
                    sensor = True
                elif (not sensor and _rects_meet(lx - w / 2, ly - h / 2, w, h, gx, gy, PTM, PTM)
                      and bottom and (low.y + world.r) * PTM <= gy + 6):
                    lower_hit = True
    if sensor:
        up.on_ground = low.on_ground = True
    elif lower_hit:
        low.on_ground = True
    else:
        up.on_ground = low.on_ground = False
    if up.dynamic and moving and up.x - x_before < HINDERED_STEP:
        s.result = "runners held up by a wall at %.1f m" % up.x
        return
    # 6, 7. speeds and the water line
    if up.dynamic:
        if wind:
            if up.vx > WIND_FLOOR:
                up.vx -= WIND_SLOWING
        else:
            up.vx = RUN_SPEED
        if (up.y + 0.1) * PTM < world.kill_y:
            s.result = "upper runner fell into the water at %.1f m" % up.x
    if low.dynamic:
        if up.x * PTM + 5 < low.x * PTM:
            low.vx = 0.0
        elif up.x * PTM - 5 > low.x * PTM:
            low.vx += 1.0
        elif wind:
            if low.vx > WIND_FLOOR:
                low.vx -= WIND_SLOWING
        else:
            low.vx = RUN_SPEED
        if (low.y - 0.2) * PTM > world.kill_y:
            s.result = s.result or "lower runner rose out of its half at %.1f m" % low.x
    # 9. a released touch cuts a rising jump
    if not s.touch:
        if up.vy > 0 and not up.on_ground:
            up.vy -= CUT
        if low.vy < 0 and not low.on_ground:
            low.vy += CUT
    if up.x > s.best_x + 0.5:
        s.best_x, s.best_frame = up.x, s.frame
    elif s.frame - s.best_frame > 90:
        s.result = "runners stuck at %.1f m" % up.x


def can_jump(s):
    return (s.up.on_ground and s.up.dynamic) or (s.low.on_ground and s.low.dynamic)


HOLDS = (60, 24, 10, 4)
WAIT = 3


def _key(s):
    return (s.frame, round(s.up.x * 20), round(s.up.y * 20), round(s.up.vy * 4),
            round(s.low.y * 20), s.up.on_ground, s.low.on_ground)


def solve(world, start_x_points, end_x, max_nodes=60000):
    """Looks for a tap schedule that takes the runners from the start to the
    goal (end_x None) or past end_x metres alive.  Returns (schedule, trace,
    failure) where schedule is a list of (frame, hold frames)."""
    s0 = start_state(world, start_x_points)
    # let the runners settle until the first decision
    while not can_jump(s0) and not s0.result:
        step(world, s0)
    stack = [(s0, [], [])]
    seen = set()
    nodes = 0
    furthest = (0.0, "no progress")

    def finished(s):
        if s.result == "clear":
            return True
        return end_x is not None and s.up.x >= end_x and not s.result

    while stack:
        s, sched, trace = stack.pop()
        if finished(s):
            return sched, trace, None
        k = _key(s)
        if k in seen:
            continue
        seen.add(k)
        nodes += 1
        if nodes > max_nodes:
            break
        options = []
        # Jumps are pushed first so that waiting (no tap) is tried first.
        for hold in reversed(HOLDS):
            options.append(("jump", hold))
        options.append(("wait", WAIT))
        for kind, n in options:
            t = s.copy()
            tr = []
            if kind == "wait":
                for _ in range(n):
                    step(world, t)
                    tr.append((t.up.x, t.up.y, t.low.y))
                    if t.result or finished(t):
                        break
                while not t.result and not finished(t) and not can_jump(t):
                    step(world, t)
                    tr.append((t.up.x, t.up.y, t.low.y))
                new_sched = sched
            else:
                press(world, t)
                new_sched = sched + [(t.frame, n, t.up.x)]
                left = False
                for i in range(400):
                    if i == n:
                        release(t)
                    step(world, t)
                    tr.append((t.up.x, t.up.y, t.low.y))
                    if t.result or finished(t):
                        break
                    if not can_jump(t):
                        left = True
                    elif left and i >= n:
                        break
                if t.touch:
                    release(t)
            if t.result and t.result != "clear":
                if t.up.x > furthest[0]:
                    furthest = (t.up.x, t.result)
                continue
            stack.append((t, new_sched, trace + [tr]))
    return None, None, "no tap schedule found (got to %.1f m: %s)" % furthest


def flatten(trace):
    out = []
    for part in trace:
        out.extend(part)
    return out


def _survives_jump(world, s, hold, end_x):
    """Presses now and holds; true when the runners land again (or finish)
    alive."""
    if not can_jump(s):
        return False
    t = s.copy()
    press(world, t)
    left = False
    for i in range(240):
        if i == hold:
            release(t)
        step(world, t)
        if t.result:
            return t.result == "clear"
        if end_x is not None and t.up.x >= end_x:
            return True
        if not can_jump(t):
            left = True
        elif left and i >= hold:
            return True
    return True


def replay(world, start_x_points, sched, end_x=None, upto=None):
    """Plays a schedule; returns the state at frame `upto` (before its tap) or
    at the end of the run."""
    s = start_state(world, start_x_points)
    while not can_jump(s) and not s.result:
        step(world, s)
    presses = {f: h for f, h, _ in sched}
    release_at = None
    for _ in range(100000):
        if upto is not None and s.frame >= upto:
            return s
        if s.result or (end_x is not None and s.up.x >= end_x):
            return s
        if s.frame in presses:
            press(world, s)
            release_at = s.frame + presses[s.frame]
        if release_at is not None and s.frame >= release_at:
            release(s)
            release_at = None
        step(world, s)
    return s


def tap_windows(world, start_x_points, sched, end_x=None, reach=8):
    """For every tap of a schedule, the number of neighbouring frames (the
    tap's own included) at which the same tap would still take off and land
    safely: the room a player has for each tap."""
    windows = []
    run = replay(world, start_x_points, [], end_x, upto=0)
    release_at = None
    for k, (frame, hold, x) in enumerate(sched):
        # play the schedule up to `reach` frames before this tap
        while run.frame < frame - reach and not run.result:
            if release_at is not None and run.frame >= release_at:
                release(run)
                release_at = None
            step(world, run)
        t = run.copy()
        ok = set()
        for shift in range(-reach, reach + 1):
            while t.frame < frame + shift and not t.result:
                step(world, t)
            if t.result:
                break
            if t.frame == frame + shift and _survives_jump(world, t, hold, end_x):
                ok.add(shift)
        lo = hi = 0
        if 0 in ok:
            while lo - 1 in ok:
                lo -= 1
            while hi + 1 in ok:
                hi += 1
        windows.append(hi - lo + 1 if 0 in ok else 0)
        while run.frame < frame and not run.result:
            if release_at is not None and run.frame >= release_at:
                release(run)
                release_at = None
            step(world, run)
        if release_at is not None:
            release(run)
        press(world, run)
        release_at = frame + hold
    return windows
