#!/usr/bin/python3
"""Reference data of the magnetic space groups from spglib's magnetic
database (its own tables of the 1651 groups, built from magnetic Hall
symbols in spglib's code), for the tests of krsl_magnetic_groups:

  spglib_types.txt      for every group 1..1651 (spglib's UNI number, which
                        follows the order of the BNS numbers): the BNS number,
                        the OG number and the magnetic type;
  spglib_operators.txt  for a table of groups, one of each magnetic type in
                        each crystal system at both ends of its range, and
                        groups of the space-group types with two origin
                        choices: every operator of the group in the BNS
                        setting with the centring translations applied,
                        translations reduced into [0, 1).

The operators are those of spglib's standard BNS setting, taken with the
second origin choice for the 24 space-group types that have two (the
convention of the suite's database).  Twelve groups are left out of the
table: there the suite's database keeps the sets of its source, which
spglib gives in another axis choice or origin (16.3, 27.80, 32.137, 34.158,
35.167, 37.182, 37.184, 37.185, 37.186, 42.221, 43.226, 44.231; see
Databases/README.md).

Operator lines: "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3 tr" with row k
of the rotation holding the coefficients of coordinate k of the image, the
translation components as reduced fractions (0, 1/2, 2/3, ...) and tr = -1
for an operator combined with time reversal, +1 otherwise; the operators of
a group sorted as texts.

Packages: python3-spglib 2.0.2 (Debian 2.0.2-1+b3), python3-numpy, Python 3.11.
Run: /usr/bin/python3 tools/gen_magnetic_groups_spglib.py [--check]
"""
import os
import sys
from fractions import Fraction

import spglib

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, "tests", "fixtures", "magnetic_groups")

KEPT_IN_ANOTHER_SETTING = {"16.3", "27.80", "32.137", "34.158", "35.167", "37.182", "37.184", "37.185",
                           "37.186", "42.221", "43.226", "44.231"}

# Space-group numbers at which the crystal systems start (triclinic ..
# cubic), and one past the last.
SYSTEM_STARTS = [1, 3, 16, 75, 143, 168, 195, 231]

# Families with two origin choices from which the table takes every group.
ORIGIN_CHOICE_FAMILIES = [48, 70, 142, 227]


def origin_choice_2_halls():
    halls = {}
    for h in range(1, 531):
        t = spglib.get_spacegroup_type(h)
        if t["choice"] == "2":
            halls[t["number"]] = h
    return halls


def system_of(number):
    for s in range(7):
        if SYSTEM_STARTS[s] <= number < SYSTEM_STARTS[s + 1]:
            return s
    raise ValueError(number)


def fraction_text(x):
    f = Fraction(float(x)).limit_denominator(48)
    f -= f.numerator // f.denominator
    return str(f)


def operator_lines(uni, hall):
    sym = spglib.get_magnetic_symmetry_from_database(uni, hall)
    lines = set()
    for r, t, tr in zip(sym["rotations"], sym["translations"], sym["time_reversals"]):
        words = [str(int(v)) for v in r.flatten()] + [fraction_text(v) for v in t] + ["-1" if tr else "1"]
        lines.add(" ".join(words))
    return sorted(lines)


def main():
    args = kt.main_args(__doc__)
    halls = origin_choice_2_halls()
    types = []
    kinds = {}
    for uni in range(1, 1652):
        t = spglib.get_magnetic_spacegroup_type(uni)
        family = int(t["bns_number"].split(".")[0])
        types.append("%d %s %s %d" % (uni, t["bns_number"], t["og_number"], t["type"]))
        kinds[uni] = (system_of(family), t["type"], family, t["bns_number"])

    table = set()
    for system in range(7):
        for mtype in range(1, 5):
            members = [u for u in kinds if kinds[u][0] == system and kinds[u][1] == mtype
                       and kinds[u][3] not in KEPT_IN_ANOTHER_SETTING]
            if members:
                table.add(members[0])
                table.add(members[-1])
    for u in kinds:
        if kinds[u][2] in ORIGIN_CHOICE_FAMILIES and kinds[u][3] not in KEPT_IN_ANOTHER_SETTING:
            table.add(u)

    ops = ["# spglib %s magnetic database: uni BNS-number hall-number operator-count, then the operators"
           % spglib.__version__]
    for uni in sorted(table):
        family = kinds[uni][2]
        hall = halls.get(family, 0)
        lines = operator_lines(uni, hall)
        ops.append("group %d %s %d %d" % (uni, kinds[uni][3], hall, len(lines)))
        ops.extend(lines)

    files = {
        "spglib_types.txt": "# spglib %s magnetic database: uni BNS-number OG-number type\n" % spglib.__version__
        + "\n".join(types) + "\n",
        "spglib_operators.txt": "\n".join(ops) + "\n",
    }
    ok = True
    for name, text in files.items():
        ok = kt.emit(os.path.join(OUT, name), text, args.check) and ok
    sys.exit(0 if ok else 1)

if __name__ == "__main__":
    main()
