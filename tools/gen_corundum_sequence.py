#!/usr/bin/python3
"""Three simulated X-ray patterns of corundum with a drifting cell, for the
sequential-mode example: examples/al2o3_seq_1.xy, al2o3_seq_2.xy and
al2o3_seq_3.xy.

Produced with python3 3.11.2 and python3-numpy 1:1.24.2-1+deb12u1 (Debian 12):

    /usr/bin/python3 tools/gen_corundum_sequence.py [--check]

Each pattern is the model of tools/gen_corundum_pattern.py (the same
structure, profile, background, scale and 2theta range, Cu K-alpha1) with
the cell of a heating series: a and c grow by 0.05 % from one pattern to the
next (pattern n: a = 4.7589 (1 + 0.0005 (n - 1)) A, c = 12.9910 (1 + 0.0005
(n - 1)) A, about the thermal expansion of corundum over 60 K), and Poisson
counts from a seed of its own (19822 + n).  With --check nothing is
written: the generated texts are compared with the committed files
("identical", or the first differing line and exit status 1).
"""
import pathlib
import sys

import gen_corundum_pattern as base

ROOT = pathlib.Path(__file__).resolve().parent.parent
A0, C0 = base.CELL[0], base.CELL[2]
GROWTH = 0.0005


def pattern(n):
    f = 1.0 + GROWTH * (n - 1)
    base.CELL = (A0 * f, A0 * f, C0 * f, 90.0, 90.0, 120.0)
    base.SEED = 19822 + n
    lines = base.text().splitlines()
    lines[1] = "Powder pattern %d of a heating series of corundum, Cu K-alpha1: 2theta (degrees) and counts" % n
    lines[2] = "Simulated by tools/gen_corundum_sequence.py: a = %.5f A, c = %.5f A" % (A0 * f, C0 * f)
    return "\n".join(lines) + "\n"


def main():
    check = "--check" in sys.argv[1:]
    status = 0
    for n in (1, 2, 3):
        out = ROOT / "examples" / ("al2o3_seq_%d.xy" % n)
        new = pattern(n)
        if not check:
            out.write_text(new)
            continue
        old = out.read_text() if out.exists() else ""
        if old == new:
            print("%s identical" % out.name)
            continue
        status = 1
        a, b = old.splitlines(), new.splitlines()
        for i in range(max(len(a), len(b))):
            la = a[i] if i < len(a) else "<none>"
            lb = b[i] if i < len(b) else "<none>"
            if la != lb:
                print("%s:%d: committed %r, generated %r" % (out.name, i + 1, la, lb))
                break
    return status


if __name__ == "__main__":
    sys.exit(main())
