#!/usr/bin/python3
"""Fixture of the X, Y, sigma reader's interpolation onto a constant step.

Produced with python3 3.11.2, python3-numpy 1:1.24.2-1+deb12u1 and
python3-scipy 1.10.1-2 (Debian 12):

    /usr/bin/python3 tools/gen_xys_interpolation.py [--check]

Writes tests/fixtures/read_intens/
  xys_interpolate.xy           an XYDATA file: 60 points at irregular steps
                               from 10.00 to 20.02 (two peaks on a flat
                               background, sigma = sqrt(Y)), whose INTER line
                               asks for a constant step of 0.05;
  xys_interpolate_expected.txt the 201 grid points 10.00 + (i-1) 0.05 with the
                               natural cubic spline through the points as
                               written (scipy.interpolate.CubicSpline,
                               bc_type='natural') of the intensities and of the
                               variances sigma^2, each floored at 1.

The spline passes through the values the reader holds: the abscissae,
intensities and variances are rounded to single precision first, and the grid
abscissae are formed in single precision as the reader forms them.  The
reader computes its spline in single precision, so the test compares with a
relative tolerance.  With --check nothing is written: the generated text is
compared with the committed files ("identical", or the differing lines and
exit status 1).
"""
import math
import pathlib
import sys

import numpy as np
from scipy.interpolate import CubicSpline

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "fixtures" / "read_intens"
STEP = 0.05


def data_points():
    """60 abscissae from 10.00 to 20.02 at steps between 0.10 and 0.24."""
    steps = [0.10 + 0.02 * ((7 * j) % 8) for j in range(59)]
    scale = (20.02 - 10.00) / sum(steps)
    xs = [10.00]
    for s in steps:
        xs.append(xs[-1] + s * scale)
    xs[-1] = 20.02
    pts = []
    for x in xs:
        y = 200.0 + 800.0 * math.exp(-((x - 14.0) / 0.3) ** 2) + 400.0 * math.exp(-((x - 17.5) / 0.4) ** 2)
        pts.append((round(x, 3), round(y, 2), round(math.sqrt(y), 3)))
    return pts


def data_file(pts):
    lines = [
        "XYDATA",
        "Calculated test pattern: two Gaussian peaks on a flat background",
        "INTER  1.0  1.0  1  0.05",
        "TEMP 295.0",
        "2theta, counts and sigma at irregular steps",
        "! fifth heading line",
    ]
    lines += ["%9.3f %10.2f %8.3f" % p for p in pts]
    return "\n".join(lines) + "\n"


def expected_file(pts):
    f32 = np.float32
    x = np.array([f32(p[0]) for p in pts], dtype=np.float64)
    y = np.array([f32(p[1]) for p in pts], dtype=np.float64)
    v = np.array([f32(f32(p[2]) * f32(p[2])) for p in pts], dtype=np.float64)
    n = int(f32(f32(x[-1] - x[0]) / f32(STEP)) + f32(1.05))
    grid = np.array([f32(f32(x[0]) + f32(i) * f32(STEP)) for i in range(n)], dtype=np.float64)
    ys = np.maximum(1.0, CubicSpline(x, y, bc_type="natural")(grid))
    vs = np.maximum(1.0, CubicSpline(x, v, bc_type="natural")(grid))
    lines = ["# i  x  y  var  (natural cubic spline, scipy.interpolate.CubicSpline, floored at 1)"]
    lines += ["%4d %10.5f %14.6f %14.6f" % (i + 1, grid[i], ys[i], vs[i]) for i in range(n)]
    return "\n".join(lines) + "\n"


def main():
    pts = data_points()
    files = {OUT / "xys_interpolate.xy": data_file(pts), OUT / "xys_interpolate_expected.txt": expected_file(pts)}
    if "--check" in sys.argv[1:]:
        same = True
        for path, text in files.items():
            old = path.read_text() if path.exists() else ""
            if old != text:
                same = False
                for a, b in zip(old.splitlines(), text.splitlines()):
                    if a != b:
                        print("%s:\n  committed: %s\n  generated: %s" % (path.name, a, b))
                if len(old.splitlines()) != len(text.splitlines()):
                    print("%s: line counts differ" % path.name)
        print("identical" if same else "different")
        return 0 if same else 1
    for path, text in files.items():
        path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
