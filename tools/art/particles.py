"""The seven particle effects: descriptions and their small textures.

The emission rate is maxParticles / particleLifespan, so a short burst of
`duration` seconds gives maxParticles x duration / lifespan particles: the bursts
have large pools and short durations.
Each description names its texture file (beside it) and also carries the same
picture embedded (zlib-compressed, base64), which a reader falls back to when
the file cannot be loaded. Distances are in points, times in seconds.
"""
import base64
import math
import plistlib
import zlib

from PIL import Image, ImageDraw, ImageFilter

from .common import png_bytes

ADD = (770, 1)        # GL_SRC_ALPHA, GL_ONE: glowing sparks
NORMAL = (770, 771)   # GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA


def _soft_dot(size=32):
    im = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(im)
    d.ellipse([size * 0.22, size * 0.22, size * 0.78, size * 0.78], fill=255)
    im = im.filter(ImageFilter.GaussianBlur(size * 0.09))
    out = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    out.putalpha(im)
    return out


def _star(size=32):
    im = Image.new("L", (size * 4, size * 4), 0)
    d = ImageDraw.Draw(im)
    c = size * 2
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = size * 1.9 if k % 2 == 0 else size * 0.8
        pts.append((c + r * math.cos(a), c + r * math.sin(a)))
    d.polygon(pts, fill=255)
    im = im.resize((size, size), Image.LANCZOS)
    out = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    out.putalpha(im)
    return out


def _petal(size=24):
    im = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.ellipse([size * 0.6, size * 0.4, size * 3.4, size * 3.6], fill=(255, 255, 255, 255))
    d.polygon([(size * 2, size * 0.2), (size * 1.6, size * 1.0), (size * 2.4, size * 1.0)], fill=(0, 0, 0, 0))
    return im.resize((size, size), Image.LANCZOS)


def _drop(size=32):
    """A thin falling streak in a square (particles are drawn as squares)."""
    im = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([size * 0.44, 1, size * 0.56, size - 2], radius=1, fill=255)
    im = im.filter(ImageFilter.GaussianBlur(0.6))
    out = Image.new("RGBA", im.size, (255, 255, 255, 0))
    out.putalpha(im)
    return out


TEXTURES = {
    "particle_dot.png": _soft_dot,
    "particle_star.png": _star,
    "particle_petal.png": _petal,
    "particle_drop.png": _drop,
}


def _colour(prefix, rgba):
    names = ("Red", "Green", "Blue", "Alpha")
    return {prefix + n: float(v) for n, v in zip(names, rgba)}


def _description(texture, png, blend, max_particles, duration, life, life_var, angle, angle_var, speed, speed_var,
                 start_size, start_size_var, end_size, start, start_var, finish, finish_var, gravity=(0, 0),
                 pos_var=(0, 0), radial=(0, 0), tangential=(0, 0), spin=(0, 0, 0, 0)):
    d = {
        "configName": "",
        "maxParticles": max_particles,
        "duration": float(duration),
        "particleLifespan": float(life),
        "particleLifespanVariance": float(life_var),
        "angle": float(angle),
        "angleVariance": float(angle_var),
        "blendFuncSource": blend[0],
        "blendFuncDestination": blend[1],
        "emitterType": 0,
        "gravityx": float(gravity[0]),
        "gravityy": float(gravity[1]),
        "speed": float(speed),
        "speedVariance": float(speed_var),
        "radialAcceleration": float(radial[0]),
        "radialAccelVariance": float(radial[1]),
        "tangentialAcceleration": float(tangential[0]),
        "tangentialAccelVariance": float(tangential[1]),
        "rotationIsDir": False,
        "startParticleSize": float(start_size),
        "startParticleSizeVariance": float(start_size_var),
        "finishParticleSize": float(end_size),
        "finishParticleSizeVariance": 0.0,
        "sourcePositionx": 0.0,
        "sourcePositiony": 0.0,
        "sourcePositionVariancex": float(pos_var[0]),
        "sourcePositionVariancey": float(pos_var[1]),
        "rotationStart": float(spin[0]),
        "rotationStartVariance": float(spin[1]),
        "rotationEnd": float(spin[2]),
        "rotationEndVariance": float(spin[3]),
        "maxRadius": 0.0,
        "maxRadiusVariance": 0.0,
        "minRadius": 0.0,
        "minRadiusVariance": 0.0,
        "rotatePerSecond": 0.0,
        "rotatePerSecondVariance": 0.0,
        "textureFileName": texture,
        "textureImageData": base64.b64encode(zlib.compress(png, 9)).decode("ascii"),
        "yCoordFlipped": 1,
    }
    d.update(_colour("startColor", start))
    d.update(_colour("startColorVariance", start_var))
    d.update(_colour("finishColor", finish))
    d.update(_colour("finishColorVariance", finish_var))
    return d


def build():
    """Returns {file name: bytes}: seven descriptions and their textures."""
    pngs = {name: png_bytes(make()) for name, make in TEXTURES.items()}
    none = (0, 0, 0, 0)
    effects = {
        # checkpoint passed: a quick ring of stars
        "burst.plist": _description("particle_star.png", pngs["particle_star.png"], ADD, 200, 0.15, 0.8, 0.2, 90, 180,
                                    160, 40, 18, 6, 4, (1, 0.9, 0.3, 1), (0, 0.1, 0.2, 0), (1, 1, 1, 0), none,
                                    gravity=(0, -120), spin=(0, 90, 360, 90)),
        # a runner blows up
        "chrbom3.plist": _description("particle_dot.png", pngs["particle_dot.png"], ADD, 200, 0.2, 0.7, 0.25, 90, 180,
                                      130, 60, 36, 10, 6, (1, 0.55, 0.15, 1), (0, 0.2, 0.1, 0), (0.4, 0.3, 0.3, 0),
                                      none, gravity=(0, 40)),
        # fireworks at the goal: coloured sparks falling, and a white glitter
        "firework1.plist": _description("particle_dot.png", pngs["particle_dot.png"], ADD, 300, 0.2, 1.2, 0.3, 90, 180,
                                        170, 40, 14, 4, 4, (1, 0.5, 0.5, 1), (0, 0.5, 0.5, 0), (1, 0.8, 0.2, 0),
                                        (0, 0.2, 0.2, 0), gravity=(0, -90)),
        "firework2.plist": _description("particle_star.png", pngs["particle_star.png"], ADD, 250, 0.15, 1.0, 0.3, 90,
                                        180, 110, 20, 12, 4, 2, (1, 1, 1, 1), (0, 0, 0, 0), (0.6, 0.8, 1, 0), none,
                                        gravity=(0, -40), spin=(0, 180, 720, 180)),
        # the rainy stage: long drops from above the screen, for the whole stage
        "rain.plist": _description("particle_drop.png", pngs["particle_drop.png"], NORMAL, 160, -1, 1.4, 0.2, 255, 4,
                                   420, 60, 22, 4, -1, (0.75, 0.85, 1, 0.7), (0, 0, 0, 0.1), (0.75, 0.85, 1, 0.5),
                                   none, pos_var=(260, 0), spin=(-15, 0, -15, 0)),
        # sakura petals drifting from the top right to the left
        "sakura.plist": _description("particle_petal.png", pngs["particle_petal.png"], NORMAL, 40, 5, 7, 1, 195, 15,
                                     70, 20, 12, 4, -1, (1, 0.75, 0.86, 1), (0, 0.1, 0.05, 0), (1, 0.85, 0.92, 0.8),
                                     none, gravity=(-8, -14), pos_var=(20, 160), spin=(0, 180, 360, 180)),
        # the snow gust: flakes blown hard to the left for two seconds
        "snow.plist": _description("particle_dot.png", pngs["particle_dot.png"], NORMAL, 120, 2, 2.5, 0.5, 190, 10,
                                   180, 40, 8, 4, -1, (1, 1, 1, 0.95), (0, 0, 0, 0.05), (1, 1, 1, 0.6), none,
                                   gravity=(-20, -30), pos_var=(10, 160)),
    }
    out = dict(pngs)
    for name, desc in effects.items():
        out[name] = plistlib.dumps(desc, fmt=plistlib.FMT_XML, sort_keys=True)
    return out


def preview(desc, texture, seconds, size_pt=(200, 200), origin=(100, 100)):
    """A still of an effect after some seconds, for the contact sheet (gravity mode, simple stepping)."""
    import random
    rng = random.Random(int(seconds * 1000) + desc["maxParticles"])

    def var(v, spread):
        return v + spread * rng.uniform(-1, 1)

    scale = 2
    out = Image.new("RGBA", (size_pt[0] * scale, size_pt[1] * scale), (24, 28, 44, 255))
    rate = desc["maxParticles"] / desc["particleLifespan"]
    duration = desc["duration"]
    dt = 1 / 30
    alive = []
    t = 0.0
    emitted = 0.0
    while t < seconds:
        if duration < 0 or t < duration:
            emitted += rate * dt
            while emitted >= 1 and len(alive) < desc["maxParticles"]:
                emitted -= 1
                a = math.radians(var(desc["angle"], desc["angleVariance"]))
                sp = var(desc["speed"], desc["speedVariance"])
                life = max(0.05, var(desc["particleLifespan"], desc["particleLifespanVariance"]))
                alive.append(dict(x=var(0, desc["sourcePositionVariancex"]), y=var(0, desc["sourcePositionVariancey"]),
                                  vx=math.cos(a) * sp, vy=math.sin(a) * sp, age=0.0, life=life,
                                  size=max(0.0, var(desc["startParticleSize"], desc["startParticleSizeVariance"]))))
        for p in alive:
            p["vx"] += desc["gravityx"] * dt
            p["vy"] += desc["gravityy"] * dt
            p["x"] += p["vx"] * dt
            p["y"] += p["vy"] * dt
            p["age"] += dt
        alive = [p for p in alive if p["age"] < p["life"]]
        t += dt
    for p in alive:
        k = p["age"] / p["life"]
        col = [desc["startColor" + c] + (desc["finishColor" + c] - desc["startColor" + c]) * k
               for c in ("Red", "Green", "Blue", "Alpha")]
        end = desc["finishParticleSize"]
        size = p["size"] if end < 0 else p["size"] + (end - p["size"]) * k
        px = max(1, int(size * scale))
        sprite = texture.resize((px, px), Image.BILINEAR)
        tint = Image.new("RGBA", sprite.size, tuple(int(255 * max(0, min(1, v))) for v in col[:3]) + (0,))
        alpha = sprite.getchannel("A").point(lambda v, a=max(0.0, min(1.0, col[3])): int(v * a))
        tint.putalpha(alpha)
        x = int((origin[0] + p["x"]) * scale - px / 2)
        y = int((size_pt[1] - origin[1] - p["y"]) * scale - px / 2)
        out.alpha_composite(tint, (x, y)) if 0 <= x < out.width and 0 <= y < out.height else None
    return out
