#!/usr/bin/env python3
"""Writes the sounds built into the program: the opening chime of the splash, the key click
of the choice lists and the beep of a refused action. Standard library only; the output is the same on every run.

    python3 scripts/make-sounds.py            # writes resources/sounds/*.wav
"""
import math
import pathlib
import struct
import wave  # only to read the files back

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "sounds"


def write_u8(path, rate, samples):
    """Mono 8-bit PCM (unsigned bytes around 128) in a plain RIFF WAVE file. A data chunk of
    odd length is followed by the pad byte RIFF asks for; the chunk size stays exact."""
    data = bytes(max(0, min(255, int(round(128 + 127 * s)))) for s in samples)
    pad = b"\x00" if len(data) % 2 else b""
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + pad
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


def opening(rate=8000, count=14893):
    """A rising four-note chime (C5 E5 G5 C6), each note a soft bell that rings on."""
    notes = [523.25, 659.25, 783.99, 1046.50]
    step = 0.28  # seconds between note starts
    out = []
    for n in range(count):
        t = n / rate
        v = 0.0
        for i, f in enumerate(notes):
            start = i * step
            if t < start:
                continue
            u = t - start
            attack = min(1.0, u / 0.008)
            ring = 1.4 if i == len(notes) - 1 else 0.9
            env = attack * math.exp(-u / ring * 2.2)
            # the partial an octave up gives the bell its shine
            v += env * (math.sin(2 * math.pi * f * u) + 0.3 * math.sin(4 * math.pi * f * u))
        fade = min(1.0, (count - 1 - n) / (0.15 * rate))  # no click at the very end
        out.append(0.32 * v * fade)
    return out


def key(rate=11025, count=529):
    """A short soft tick: a low tone that dies away within the 48 ms."""
    out = []
    for n in range(count):
        t = n / rate
        env = min(1.0, t / 0.001) * math.exp(-t / 0.009)
        out.append(0.55 * env * (math.sin(2 * math.pi * 1400 * t) + 0.4 * math.sin(2 * math.pi * 700 * t)))
    return out


def beep(rate=11025, count=1654):
    """A short two-tone beep of 150 ms, soft at both ends so that it does not click."""
    out = []
    for n in range(count):
        t = n / rate
        f = 880 if t < 0.075 else 660
        env = min(1.0, t / 0.004, (count - 1 - n) / (0.01 * rate))
        out.append(0.45 * env * math.sin(2 * math.pi * f * t))
    return out


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    write_u8(OUT / "OPENINGWAVE-101.wav", 8000, opening())
    write_u8(OUT / "KEY-102.wav", 11025, key())
    write_u8(OUT / "BEEP-103.wav", 11025, beep())
    for p in sorted(OUT.glob("*.wav")):
        with wave.open(str(p), "rb") as w:
            print(f"{p.name}: {w.getframerate()} Hz, {w.getnframes()} samples")


if __name__ == "__main__":
    main()
