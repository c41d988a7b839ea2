#!/usr/bin/env python3
"""Checks on the float WAV files that Ardour renders through Orvanta-delay.

wav_check.py echoes FILE TIME...     every channel has a peak above -40 dBFS within two
                                     samples of each TIME (seconds), and no other peak
wav_check.py passthrough FILE TIME DB
                                     every channel is exactly the impulse of DB dBFS at
                                     TIME and silence everywhere else
wav_check.py same FILE OTHER         same layout and length, no sample apart by more
                                     than -120 dBFS

Every check also requires finite samples. Exit status 0 when the check holds.
"""
import array
import math
import struct
import sys

TOLERANCE_SAMPLES = 2
PEAK_THRESHOLD = 10 ** (-40 / 20)


def read_float_wav(path):
    """Returns (rate, channels) of a 32-bit float WAV; channels are lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    fmt = payload = None
    pos = 12
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag != 3 or bits != 32:
        raise ValueError(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
    samples = array.array("f")
    samples.frombytes(payload[: len(payload) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // channels
    return rate, [samples[c:frames * channels:channels].tolist() for c in range(channels)]


def finite(name, channels):
    bad = sum(1 for ch in channels for x in ch if not math.isfinite(x))
    if bad:
        print(f"FAIL {name}: {bad} samples are not finite")
    return bad == 0


def peaks(samples):
    """Positions of local maxima of |x| above the threshold, at least nine samples apart."""
    found = []
    for i, x in enumerate(samples):
        a = abs(x)
        if a <= PEAK_THRESHOLD:
            continue
        lo, hi = max(0, i - 8), min(len(samples), i + 9)
        if a == max(abs(y) for y in samples[lo:hi]) and (not found or i - found[-1] > 8):
            found.append(i)
    return found


def echoes(path, times):
    rate, channels = read_float_wav(path)
    ok = finite(path, channels)
    want = [round(float(t) * rate) for t in times]
    for c, samples in enumerate(channels):
        got = peaks(samples)
        print(f"channel {c}: peaks at {[round(i / rate, 5) for i in got]} s, want {times}")
        near = lambda i, targets: any(abs(i - t) <= TOLERANCE_SAMPLES for t in targets)
        if not all(near(t, got) for t in want) or not all(near(i, want) for i in got):
            print(f"FAIL channel {c}: the peaks are not the expected echoes")
            ok = False
    return ok


def passthrough(path, time, level_db):
    rate, channels = read_float_wav(path)
    ok = finite(path, channels)
    at = round(float(time) * rate)
    level = struct.unpack("<f", struct.pack("<f", 10 ** (float(level_db) / 20)))[0]
    for c, samples in enumerate(channels):
        others = [i for i, x in enumerate(samples) if x != 0.0 and i != at]
        print(f"channel {c}: {samples[at]!r} at {time} s (want {level!r}), {len(others)} other samples not silent")
        if samples[at] != level or others:
            print(f"FAIL channel {c}: not the input passed through unchanged")
            ok = False
    return ok


def same(path, other):
    rate_a, a = read_float_wav(path)
    rate_b, b = read_float_wav(other)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        print(f"FAIL {other}: a different rate, channel count or length than {path}")
        return False
    worst = max((abs(x - y) for ca, cb in zip(a, b) for x, y in zip(ca, cb)), default=0.0)
    print(f"largest difference {worst:.3g}")
    if worst > 1e-6:
        print(f"FAIL {other} differs from {path}")
        return False
    return finite(path, a) and finite(other, b)


def main(argv):
    if len(argv) >= 4 and argv[1] == "echoes":
        ok = echoes(argv[2], argv[3:])
    elif len(argv) == 5 and argv[1] == "passthrough":
        ok = passthrough(*argv[2:])
    elif len(argv) == 4 and argv[1] == "same":
        ok = same(*argv[2:])
    else:
        print(__doc__)
        return 2
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
