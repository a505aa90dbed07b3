#!/usr/bin/env python3
"""Reference numbers for the UV calibration tests, worked out apart from the driver.

The driver's whiteness (tables read by CIlluminantObserver, CIE formula in the
UV page) and its search are what the tests check, so their expected values
must not come from that code. This script reads the shipped
data/IlluminantObserver.dat itself, rebuilds the spectrum the simulated
fluorescent white (lumovane-sim --fluorescent-white) reports at a UV filter
position, computes the CIE whiteness for D65 and the 10 degree observer, and
runs the search as the driver's behaviour describes it, printing every move.

  tests/lumovane/uv_reference.py whiteness SEED GAIN POSITION...
  tests/lumovane/uv_reference.py search SEED GAIN START TARGET
  tests/lumovane/uv_reference.py crossing SEED GAIN TARGET
  tests/lumovane/uv_reference.py cuberoot TARGET

The last searches a sample of flat reflectance 60 + cbrt(P - 300) percent at
filter position P (the test's own stand-in for the sample, not the
simulator's): a response the secant estimate keeps overshooting.

The numbers printed are written into tests/lumovane/uv_setup_page_test.cpp
and tests/faults/lumovane_faults_test.cpp. Precision follows the driver's
stated types: table weights, readings and the results X, Y, Z, x, y are
32-bit floats; the sums are doubles.
"""
import math
import os
import struct
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                    "IlluminantObserver.dat")
TOP = 1020


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def d65_weights():
    """Rows 340..750 nm of the D65 block: (x, y, z) weights as 32-bit floats."""
    with open(DATA) as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if "D65" in line)
    words = " ".join(lines[start + 2:start + 2 + 42]).split()
    rows = []
    for k in range(42):
        nm, x, y, z = words[4 * k:4 * k + 4]
        assert int(nm) == 340 + 10 * k
        rows.append((f32(float(x)), f32(float(y)), f32(float(z))))
    return rows


def lround(value):
    """C's lround: halves away from zero."""
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def readings(seed, gain, position):
    """The 40 readings (360..750 nm, percent) the simulated fluorescent white reports:
    a flat 88 % plus an emission band at 440 nm that grows with the filter
    position as (1 - e^(-b p)) / (1 - e^(-b)), b = 0.5 + 0.4 (seed mod 5),
    p = position / 1020; `gain` is the band's peak at full travel in hundredths."""
    bend = 0.5 + 0.4 * (seed % 5)
    p = min(max(position, 0), TOP) / TOP
    emission = gain * (1 - math.exp(-bend * p)) / (1 - math.exp(-bend))
    out = []
    for i in range(40):
        offset = (360 + 10 * i - 440) / 25
        hundredths = 8800 + lround(emission * math.exp(-offset * offset))
        out.append(f32(float("%d.%02d" % (hundredths // 100, hundredths % 100))))
    return out


def cube_root_readings(position):
    value = 60 + math.cbrt(position - 300)
    return [f32(float("%.2f" % value))] * 40


def whiteness(seed, gain, position, weights=None, spectrum=None):
    weights = weights or d65_weights()
    r = spectrum(position) if spectrum else readings(seed, gain, position)
    # Slots 340 and 350 nm hold no reading; 360..750 nm meet rows 2..41.
    sx = sum(weights[2 + i][0] * r[i] for i in range(40))
    sy = sum(weights[2 + i][1] * r[i] for i in range(40))
    sz = sum(weights[2 + i][2] * r[i] for i in range(40))
    Y = f32(0.01 * sy)
    x = f32(sx / (sx + sy + sz))
    y = f32(sy / (sx + sy + sz))
    return Y + 800 * (0.3138 - x) + 1700 * (0.331 - y)


def search(seed, gain, start, target, spectrum=None):
    """The whiteness search: returns the moves, one dict per pass."""
    weights = d65_weights()
    P = start
    s = 500 - P
    w_last, top, bottom, n, fine = 0.0, 99999.0, -99999.0, 0, False
    passes = []
    while True:
        move = ("UV01%03d" % s) if s > 0 else ("UV00%03d" % -s)
        P = min(max(P + s, 0), TOP)
        W = whiteness(seed, gain, P, weights, spectrum)
        w_prev, w_last = w_last, W
        if P == TOP:
            top = W
        elif P == 0:
            bottom = W
        m = None
        note = ""
        if fine:
            worse = abs(target - W) > abs(target - w_prev)
            note = "fine: |T-W| %.6f vs |T-Wprev| %.6f" % (abs(target - W), abs(target - w_prev))
            s = -s if worse else 0
        else:
            m = 0.002 * W if n == 0 else (W - w_prev) / s
            if m == 0:
                s = 0  # a flat response ends the search
                note = "flat"
            else:
                raw = (target - W) / m + 0.5
                note = "raw step %.6f" % raw
                s = int(raw)  # toward zero
                if P + s > TOP:
                    s = TOP - P
                if P + s < 0:
                    s = -P
                if s == 0:
                    fine = True
                    s = -1 if target - W >= 0 else 1
        out_of_range = target > top or target < bottom or s > 999
        if out_of_range:
            s = 0
        passes.append({"move": move, "at": P, "W": W, "m": m, "next": s, "fine": fine,
                       "out_of_range": out_of_range, "note": note})
        if s == 0 or n >= 10:
            return passes
        n += 1


def print_search(passes):
    for p in passes:
        slope = "" if p["m"] is None else "m=%.9f" % p["m"]
        print("%-8s at %4d W=%.9f %-14s next=%5d fine=%d%s  (%s)" %
              (p["move"], p["at"], p["W"], slope, p["next"], p["fine"],
               " OUT OF RANGE" if p["out_of_range"] else "", p["note"]))


def main(argv):
    mode = argv[1]
    if mode == "cuberoot":
        print_search(search(0, 0, 500, float(argv[2]), cube_root_readings))
        return 0
    seed, gain = int(argv[2]), int(argv[3])
    if mode == "whiteness":
        for position in argv[4:]:
            print("%s %.6f" % (position, whiteness(seed, gain, int(position))))
    elif mode == "search":
        print_search(search(seed, gain, int(argv[4]), float(argv[5])))
    elif mode == "crossing":
        target = float(argv[4])
        weights = d65_weights()
        values = [whiteness(seed, gain, p, weights) for p in range(TOP + 1)]
        closest = min(range(TOP + 1), key=lambda p: abs(values[p] - target))
        print("closest position %d W=%.6f" % (closest, values[closest]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
