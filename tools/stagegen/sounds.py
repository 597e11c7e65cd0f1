"""Sound effects and music, synthesised here.  Everything is mono 16-bit PCM;
MP3 files are encoded from it with lame.  Music is rendered as a circle (a
note's tail that runs past the end comes back in at the start) and eased in
and out at the seam, so the track loops without a click."""

import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 44100
MUSIC_RATE = 32000
PEAK = 10 ** (-1.0 / 20)        # normalise to -1 dBFS


def _buf(seconds, rate=RATE):
    return [0.0] * int(round(seconds * rate))


def _env(i, n, attack, release):
    """Linear attack and exponential-ish release, in samples."""
    a = min(1.0, i / attack) if attack > 0 else 1.0
    left = n - i
    r = min(1.0, left / release) if release > 0 else 1.0
    return a * r * r


def tone(buf, start, dur, f0, f1=None, amp=0.5, wave_kind="sine", attack=0.005, release=0.05, rate=RATE,
         vibrato=0.0, wrap=False):
    """Adds one note whose pitch glides from f0 to f1 (Hz) over its length."""
    f1 = f0 if f1 is None else f1
    n = int(dur * rate)
    s0 = int(start * rate)
    phase = 0.0
    att, rel = attack * rate, release * rate
    size = len(buf)
    for i in range(n):
        t = i / n
        f = f0 * (f1 / f0) ** t if f0 > 0 and f1 > 0 else f0 + (f1 - f0) * t
        if vibrato:
            f *= 1.0 + vibrato * math.sin(2 * math.pi * 6.0 * i / rate)
        phase += f / rate
        p = phase - math.floor(phase)
        if wave_kind == "sine":
            v = math.sin(2 * math.pi * p)
        elif wave_kind == "square":
            v = math.tanh(4.0 * math.sin(2 * math.pi * p)) * 0.8
        elif wave_kind == "pulse":
            v = math.tanh(4.0 * (math.sin(2 * math.pi * p) + 0.5)) * 0.7
        elif wave_kind == "triangle":
            v = 4.0 * abs(p - 0.5) - 1.0
        elif wave_kind == "saw":
            v = math.tanh(2.0 * (2.0 * p - 1.0))
        else:
            raise ValueError(wave_kind)
        k = s0 + i
        if wrap:
            k %= size
        elif k >= size:
            break
        buf[k] += amp * v * _env(i, n, att, rel)


def noise(buf, start, dur, amp=0.5, seed=1, smooth=0.0, attack=0.002, release=0.05, rate=RATE, wrap=False):
    """Adds white noise, optionally low-passed by a one-pole filter (smooth 0..1)."""
    rng = random.Random(seed)
    n = int(dur * rate)
    s0 = int(start * rate)
    y = 0.0
    att, rel = attack * rate, release * rate
    size = len(buf)
    for i in range(n):
        x = rng.uniform(-1.0, 1.0)
        y = smooth * y + (1.0 - smooth) * x
        k = s0 + i
        if wrap:
            k %= size
        elif k >= size:
            break
        buf[k] += amp * y * _env(i, n, att, rel) * (1.0 + smooth * 2)


def normalise(buf):
    # remove any offset, then scale the peak
    mean = sum(buf) / len(buf)
    out = [v - mean for v in buf]
    peak = max(abs(v) for v in out) or 1.0
    return [v * PEAK / peak for v in out]


def ease_ends(buf, seconds, rate):
    n = int(seconds * rate)
    for i in range(n):
        g = math.sin(0.5 * math.pi * i / n) ** 2
        buf[i] *= g
        buf[-1 - i] *= g
    return buf


def write_wav(path, buf, rate=RATE):
    frames = struct.pack("<%dh" % len(buf), *(int(round(max(-1.0, min(1.0, v)) * 32767)) for v in buf))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def write_mp3(path, buf, rate=RATE, kbps=96):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        write_wav(src, buf, rate)
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", str(kbps), src, path], check=True)


def note_hz(n):
    """Frequency of a MIDI note number."""
    return 440.0 * 2 ** ((n - 69) / 12.0)


# ---------------------------------------------------------------- effects

def fx_coin():
    b = _buf(0.32)
    tone(b, 0.0, 0.07, note_hz(83), amp=0.45, wave_kind="square", release=0.02)
    tone(b, 0.06, 0.26, note_hz(88), amp=0.45, wave_kind="square", release=0.2)
    return b


def fx_jump():
    b = _buf(0.22)
    tone(b, 0.0, 0.22, 300, 900, amp=0.5, wave_kind="pulse", release=0.08)
    return b


def fx_solemn():
    b = _buf(1.8)
    for n in (48, 55, 60, 63, 67):
        tone(b, 0.0, 1.8, note_hz(n), amp=0.22, wave_kind="triangle", attack=0.15, release=0.9, vibrato=0.002)
    return b


def fx_powerdown():
    b = _buf(0.9)
    tone(b, 0.0, 0.9, 700, 80, amp=0.5, wave_kind="square", release=0.3, vibrato=0.03)
    return b


def fx_chara_get():
    b = _buf(1.3)
    for k, n in enumerate((72, 76, 79, 84)):
        tone(b, 0.1 * k, 0.14, note_hz(n), amp=0.35, wave_kind="square", release=0.06)
    for n in (72, 76, 79, 84):
        tone(b, 0.42, 0.85, note_hz(n), amp=0.16, wave_kind="triangle", release=0.6)
    return b


def fx_button():
    b = _buf(0.09)
    tone(b, 0.0, 0.09, 1200, 900, amp=0.5, wave_kind="sine", attack=0.001, release=0.06)
    noise(b, 0.0, 0.015, amp=0.15, seed=3, release=0.01)
    return b


def fx_checkpoint():
    b = _buf(0.55)
    for k, n in enumerate((79, 83, 86)):
        tone(b, 0.09 * k, 0.2 if k < 2 else 0.37, note_hz(n), amp=0.38, wave_kind="square", release=0.12)
    return b


def fx_clear():
    b = _buf(2.6)
    seq = [(0.0, 72, 0.15), (0.15, 72, 0.15), (0.3, 72, 0.15), (0.45, 72, 0.4),
           (0.85, 68, 0.4), (1.25, 70, 0.4), (1.65, 72, 0.2), (1.9, 70, 0.1), (2.0, 72, 0.6)]
    for t, n, d in seq:
        tone(b, t, d, note_hz(n), amp=0.33, wave_kind="square", release=min(0.1, d / 2))
        tone(b, t, d, note_hz(n - 12), amp=0.2, wave_kind="triangle", release=min(0.1, d / 2))
    return b


def fx_gacha():
    b = _buf(1.0)
    for k in range(12):
        t = k * 0.08
        noise(b, t, 0.03, amp=0.5, seed=10 + k, smooth=0.2, release=0.02)
        tone(b, t, 0.03, 1800 - 40 * k, amp=0.2, wave_kind="square", release=0.02)
    return b


def fx_gacha2():
    b = _buf(1.2)
    for k, n in enumerate((84, 88, 91, 96, 91, 96)):
        tone(b, 0.07 * k, 0.5, note_hz(n), amp=0.2, wave_kind="sine", release=0.45)
    tone(b, 0.0, 1.2, 400, 1600, amp=0.12, wave_kind="triangle", release=0.6)
    return b


def fx_bear():
    b = _buf(0.8)
    tone(b, 0.0, 0.8, 110, 70, amp=0.5, wave_kind="saw", attack=0.05, release=0.3, vibrato=0.08)
    noise(b, 0.0, 0.8, amp=0.35, seed=21, smooth=0.85, attack=0.05, release=0.3)
    return b


def fx_fish_water():
    b = _buf(0.7)
    noise(b, 0.0, 0.45, amp=0.6, seed=31, smooth=0.6, attack=0.005, release=0.35)
    for k, (t, f) in enumerate(((0.12, 500), (0.22, 650), (0.3, 800), (0.4, 700))):
        tone(b, t, 0.08, f, f * 1.8, amp=0.25, wave_kind="sine", release=0.05)
    return b


def fx_bird():
    b = _buf(0.55)
    for t in (0.0, 0.14, 0.3):
        tone(b, t, 0.1, 2200, 3400, amp=0.35, wave_kind="sine", attack=0.005, release=0.04, vibrato=0.04)
    return b


def fx_chara_bingo():
    b = _buf(1.3)
    for k, n in enumerate((76, 79, 84, 88, 91)):
        tone(b, 0.08 * k, 0.3, note_hz(n), amp=0.3, wave_kind="pulse", release=0.15)
    for n in (76, 79, 84):
        tone(b, 0.45, 0.85, note_hz(n), amp=0.15, wave_kind="triangle", release=0.6)
    return b


def fx_stage_bingo():
    b = _buf(1.4)
    for k, n in enumerate((84, 91, 96)):
        for h, a in ((1.0, 0.3), (2.76, 0.1), (5.4, 0.05)):
            tone(b, 0.18 * k, 1.0, note_hz(n) * h, amp=a, wave_kind="sine", attack=0.002, release=0.95)
    return b


EFFECTS = {
    "coin07.mp3": fx_coin,
    "jump02.mp3": fx_jump,
    "solemnity1.mp3": fx_solemn,
    "powerdown07.mp3": fx_powerdown,
    "chara_get.wav": fx_chara_get,
    "button.mp3": fx_button,
    "checkpoint.mp3": fx_checkpoint,
    "clear.wav": fx_clear,
    "gacha.mp3": fx_gacha,
    "gacha2.mp3": fx_gacha2,
    "bear.mp3": fx_bear,
    "fish_water.mp3": fx_fish_water,
    "bird.mp3": fx_bird,
    "chara_bingo.wav": fx_chara_bingo,
    "stage_bingo.wav": fx_stage_bingo,
}


# ---------------------------------------------------------------- music

def _song(bpm, bars, chords, melody, lead, bass_kind, drums, rate=MUSIC_RATE):
    beat = 60.0 / bpm
    total = bars * 4 * beat
    b = _buf(total, rate)
    for bar in range(bars):
        root = chords[bar % len(chords)]
        t0 = bar * 4 * beat
        for k in range(4):                         # bass on every beat
            n = root - 24 + (7 if k % 2 else 0)
            tone(b, t0 + k * beat, beat * 0.9, note_hz(n), amp=0.32, wave_kind=bass_kind,
                 release=0.08, rate=rate, wrap=True)
        for n in (root, root + (3 if root % 12 in (9, 2, 4) else 4), root + 7):   # chord pad
            tone(b, t0, 4 * beat, note_hz(n - 12), amp=0.07, wave_kind="triangle", attack=0.08,
                 release=0.5, rate=rate, wrap=True)
        if drums:
            for k in range(8):
                noise(b, t0 + k * beat / 2, 0.05, amp=0.12 if k % 2 else 0.06, seed=bar * 8 + k,
                      release=0.04, rate=rate, wrap=True)
            for k in (0, 2):
                tone(b, t0 + k * beat, 0.12, 150, 50, amp=0.35, wave_kind="sine", release=0.1, rate=rate, wrap=True)
    t = 0.0
    for n, d in melody:
        if n:
            tone(b, t, d * beat * 0.95, note_hz(n), amp=0.2, wave_kind=lead, release=min(0.12, d * beat / 2),
                 rate=rate, wrap=True, vibrato=0.003)
        t += d * beat
    assert abs(t - total) < 1e-6, "melody does not fill the loop"
    return ease_ends(normalise(b), 0.01, rate)


def music_menu():
    chords = [60, 57, 65, 67, 60, 57, 62, 67]        # C Am F G C Am Dm G
    m = [(72, 1), (76, 1), (79, 1), (76, 1), (72, 2), (69, 2), (77, 1), (76, 1), (74, 1), (72, 1), (71, 2), (74, 2),
         (72, 1), (76, 1), (79, 2), (81, 1), (79, 1), (76, 2), (74, 1), (77, 1), (76, 1), (74, 1), (72, 3), (0, 1)]
    return _song(100, 8, chords, m, "triangle", "triangle", False)


def music_stage():
    chords = [60, 60, 65, 67, 60, 60, 65, 67]
    m = []
    phrase = [(72, 0.5), (74, 0.5), (76, 0.5), (79, 0.5), (76, 0.5), (74, 0.5), (72, 1)]
    answer = [(77, 0.5), (76, 0.5), (74, 0.5), (72, 0.5), (74, 1), (79, 1)]
    for _ in range(2):
        m += phrase + answer + phrase + [(74, 0.5), (76, 0.5), (74, 0.5), (71, 0.5), (72, 2)]
    return _song(150, 8, chords, m, "square", "triangle", True)


MUSIC = {
    "menu.mp3": music_menu,
    "famicon.mp3": music_stage,
}


def names():
    return sorted(EFFECTS) + sorted(MUSIC)


def render(name):
    """The finished samples and rate of one sound."""
    if name in MUSIC:
        return MUSIC[name](), MUSIC_RATE
    return ease_ends(normalise(EFFECTS[name]()), 0.002, RATE), RATE


def write(out_dir, name, buf, rate):
    path = os.path.join(out_dir, name)
    if name.endswith(".wav"):
        write_wav(path, buf, rate)
    else:
        write_mp3(path, buf, rate)
