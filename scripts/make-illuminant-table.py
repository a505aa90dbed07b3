#!/usr/bin/env python3
"""Writes IlluminantObserver.dat: CIE tristimulus weighting tables at 10 nm.

The numbers come from the CIE's published tables as Debian's colord-data
package ships them (/usr/share/colord): the relative spectral power
distributions of the CIE standard illuminants (CIE-D65.sp, CIE-D50.sp) and the
CIE 1964 10-degree colour-matching functions (CIE1964-10deg-XYZ.cmf). For each
wavelength from 340 to 750 nm in 10 nm steps the weights are
    W_x = k * S * xbar,  W_y = k * S * ybar,  W_z = k * S * zbar,
with k chosen so that the Y weights add up to 100 (a perfect white then gives
Y = 100 through X = 0.01 * sum(W * R) with R in percent). The colour-matching
functions are 0 below 360 nm. The white point of a block is the sum of its
weights.

Usage: make-illuminant-table.py [--data DIR] [OUTPUT]   (default: stdout)
"""
import argparse
import sys

FIRST_NM, LAST_NM, STEP_NM = 340, 750, 10
# Block names are searched as substrings of whole lines, first match wins:
# no other line of the file may contain one of them.
BLOCKS = [("D65", "CIE-D65.sp"), ("D50", "CIE-D50.sp")]


def read_cgats(path):
    """The start wavelength, the step and the data sets of a colord spectral file."""
    start = end = None
    sets, in_data = [], False
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "SPECTRAL_START_NM":
                start = float(words[1])
            elif words[0] == "SPECTRAL_END_NM":
                end = float(words[1])
            elif words[0] == "BEGIN_DATA":
                in_data = True
            elif words[0] == "END_DATA":
                in_data = False
            elif in_data:
                sets.append([float(w) for w in words])
    step = (end - start) / (len(sets[0]) - 1)
    return start, step, sets


def sample(start, step, values, nm):
    index = (nm - start) / step
    if index < 0 or index > len(values) - 1:
        return 0.0
    if abs(index - round(index)) > 1e-9:
        raise ValueError(f"{nm} nm is not on the table's grid")
    return values[int(round(index))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="/usr/share/colord")
    parser.add_argument("output", nargs="?")
    args = parser.parse_args()
    cmf_start, cmf_step, cmf = read_cgats(f"{args.data}/cmf/CIE1964-10deg-XYZ.cmf")
    wavelengths = range(FIRST_NM, LAST_NM + 1, STEP_NM)
    lines = [
        "CIE tristimulus weights, 10 nm, 1964 10-degree observer, normalised to Y = 100",
        "Source: CIE standard illuminant tables and colour-matching functions (colord-data)",
        "",
    ]
    for name, file in BLOCKS:
        s_start, s_step, (spd,) = read_cgats(f"{args.data}/illuminant/{file}")
        products = []
        for nm in wavelengths:
            s = sample(s_start, s_step, spd, nm)
            products.append([s * sample(cmf_start, cmf_step, bar, nm) for bar in cmf])
        k = 100.0 / sum(p[1] for p in products)
        weights = [[k * v for v in p] for p in products]
        lines.append(f"{name} / 10 degree observer")
        lines.append("nm          X          Y          Z")
        for nm, (x, y, z) in zip(wavelengths, weights):
            lines.append(f"{nm:3d} {x:10.6f} {y:10.6f} {z:10.6f}")
        white = [sum(w[i] for w in weights) for i in range(3)]
        lines.append(f"White {white[0]:10.4f} {white[1]:10.4f} {white[2]:10.4f}")
        lines.append("")
    text = "\r\n".join(lines)
    if args.output:
        with open(args.output, "w", encoding="ascii", newline="") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
