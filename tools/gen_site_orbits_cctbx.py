#!/usr/bin/python3
# Writes tests/fixtures/site_constraints/orbit_constraints.txt: for every
# point of the orbit of every special Wyckoff position of the 230 standard
# settings (not only its first representative), the shifts of the position
# that its site symmetry allows, from an independent crystallographic
# library (cctbx).  Run once from the repository root with the
# distribution's Python; the output is committed and the tests read it
# without Python.
#
# One record per point, fields separated by '|':
#   number | letter | x y z | n_pos | basis of the allowed shifts
#   (n_pos vectors of 3)
import os

from cctbx import sgtbx

generic = (0.1234, 0.2713, 0.3371)


def fmt(v):
    return " ".join("%.10g" % (float(a) + 0.0) for a in v)


def reduce1(v):
    return tuple(a - int(a // 1) if abs(a - round(a)) > 1e-7 else 0.0 for a in v)


def same(a, b):
    return all(abs((p - q) - round(p - q)) < 1e-6 for p, q in zip(a, b))


out_path = os.path.join("tests", "fixtures", "site_constraints", "orbit_constraints.txt")
with open(out_path, "w") as out:
    for number in range(1, 231):
        sgi = sgtbx.space_group_info(number=number)
        group = sgi.group()
        cell = sgi.any_compatible_unit_cell(volume=1000)
        table = sgi.wyckoff_table()
        for i in range(table.size()):
            pos = table.position(i)
            if pos.multiplicity() == group.order_z():
                continue  # the general position has no constraints
            x0 = pos.special_op() * generic
            orbit = []
            for op in group.all_ops():
                y = reduce1(op * x0)
                if not any(same(y, z) for z in orbit):
                    orbit.append(y)
            assert len(orbit) == pos.multiplicity(), (number, pos.letter())
            for y in orbit:
                site = sgtbx.site_symmetry(cell, group, y, 0.01)
                sc = site.site_constraints()
                n = sc.n_independent_params()
                b = []
                for k in range(n):
                    e = [0.0] * n
                    e[k] = 1.0
                    b += list(sc.all_shifts(e))
                out.write("%d|%s|%s|%d|%s\n" % (number, pos.letter(), fmt(y), n, fmt(b)))
