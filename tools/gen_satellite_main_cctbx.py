"""Main reflections (no modulation vector) of a table of space groups from
cctbx, the reference of the superspace satellite generator with nk = 0:
the unique reflections up to sin(theta)/lambda = S (systematic absences
removed, Friedel's law on) as orbits with their multiplicities, and the
systematically absent reflections of the box |h|, |k|, |l| <= 4.

Packages: python3-cctbx (Debian), Python 3.11.
Run from the repository root:
  /usr/bin/python3 tools/gen_satellite_main_cctbx.py
writes tests/fixtures/superspace_reflections/main_lists_cctbx.txt
"""
import math

from cctbx import crystal, miller

GROUPS = [
    ("P -1", (5.13, 6.21, 7.05, 81.3, 97.2, 103.4), 0.31),
    ("P 1 21/c 1", (5.21, 6.13, 7.32, 90, 104.6, 90), 0.33),
    ("C 1 2/c 1", (9.71, 8.83, 5.27, 90, 106.3, 90), 0.305),
    ("P 21 21 21", (6.03, 7.44, 8.71, 90, 90, 90), 0.29),
    ("I 41/a m d", (3.785, 3.785, 9.514, 90, 90, 90), 0.41),
    ("P 63/m m c", (3.2094, 3.2094, 5.2103, 90, 90, 120), 0.47),
    ("R -3 c", (4.7589, 4.7589, 12.991, 90, 90, 120), 0.39),
    ("F m -3 m", (5.4309, 5.4309, 5.4309, 90, 90, 90), 0.53),
    ("I a -3 d", (11.87, 11.87, 11.87, 90, 90, 90), 0.23),
    ("P n m a", (5.47, 7.71, 5.51, 90, 90, 90), 0.32),
]


def main():
    out = ["# Main reflections from cctbx (tools/gen_satellite_main_cctbx.py), Friedel's law on.",
           "# A group:  phase <symbol> | a b c alpha beta gamma | S | <number of orbits>",
           "# An orbit: <mult> <s> : <members h k l ...> (Friedel mates included)",
           "# Then:     absent <h k l ...> of the box |h|,|k|,|l| <= 4"]
    for symbol, cell, s_max in GROUPS:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
        ms = miller.build_set(crystal_symmetry=cs, anomalous_flag=False, d_min=0.5 / s_max)
        mult = ms.multiplicities().data()
        uc = cs.unit_cell()
        sg = cs.space_group()
        lines = []
        for h, m in zip(ms.indices(), mult):
            s = 0.5 / uc.d(h)
            if abs(s - s_max) < 2e-4:
                raise SystemExit("reflection %s too near the limit of %s" % (h, symbol))
            members = set()
            for e in miller.sym_equiv_indices(sg, h).indices():
                members.add(e.h())
                members.add(tuple(-x for x in e.h()))
            members = sorted(members)
            assert len(members) == m
            lines.append("%d %.6f : %s" % (m, s, " ".join("%d %d %d" % x for x in members)))
        # members beyond the limit are also excluded by cctbx: check the count of d_min
        out.append("phase %s | %s | %.4f | %d" % (symbol, " ".join("%g" % c for c in cell), s_max, len(lines)))
        out.extend(lines)
        absent = []
        for h in range(-4, 5):
            for k in range(-4, 5):
                for l in range(-4, 5):
                    if (h, k, l) != (0, 0, 0) and sg.is_sys_absent((h, k, l)):
                        absent.append("%d %d %d" % (h, k, l))
        out.append("absent " + " ".join(absent))
    with open("tests/fixtures/superspace_reflections/main_lists_cctbx.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == '__main__':
    main()
