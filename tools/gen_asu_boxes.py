"""Asymmetric-unit boxes of the settings table
(library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp, six integers in 1/24 of the
cell edges: lower x, y, z, upper x, y, z), from cctbx.sgtbx.

Each row's group is built from its Hall symbol.  The box of a row is:
1. When the change of basis from the setting to the reference setting of
   its number has a signed permutation matrix (an origin shift, a
   permutation of the axes, or both): the bounding box of the asymmetric
   unit of the International Tables, Vol. A, carried into the setting
   (cctbx's direct_space_asu), moved by whole cells so that every lower
   bound lies in [-1/2, 1/2).  Where an upper bound is then negative, the
   box is moved by the first centring translation (in cctbx's order) after
   which, again moved by whole cells, no upper bound is negative.
   In a setting that Volume A does not print (the group differs from those
   of the reference setting, origin choice 1 and rhombohedral axes of its
   number), the box is replaced by its image under an operation of the
   group (an asymmetric unit of the same size, moved by whole cells the same
   way) when that image has fewer negative lower bounds, or as many and
   fewer non-zero lower bounds; of equal images the first operation in
   cctbx's order (all_ops) wins.
2. Otherwise (centred triclinic cells, other monoclinic and tetragonal
   cells, rhombohedral axes): the smallest box [0, a] x [0, b] x [0, c]
   (a, b, c whole 1/24) whose images under the group cover the cell; of
   boxes of equal volume the one with the largest c, then the smallest a.
   The cover is tested exactly on the centres of the 24^3 cubes of the
   1/24 grid, which the operations (signed permutations, translations in
   1/24) map onto each other.
3. A few boxes are given with the table itself (GIVEN below); they stand as
   given, and where the rules above give another box the script says so.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-numpy 1.24.2, Python 3.11.
Run from anywhere (about a minute and a half):
  /usr/bin/python3 tools/gen_asu_boxes.py           rewrites the boxes in place
  /usr/bin/python3 tools/gen_asu_boxes.py --check   compares only
Only the six integers of each row are written; every other character of
the file stays as it is.
"""
import itertools
import os
import re
import sys
from fractions import Fraction

import numpy as np
from cctbx import sgtbx

import krsl_tables as kt

SETTINGS = os.path.join(kt.ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Settings.cpp')

# Boxes given with the table (row: box).
GIVEN = {
    1: (0, 0, 0, 24, 24, 24),
    8: (0, 0, 0, 12, 24, 24),
    15: (0, 0, 0, 24, 24, 12),
    17: (0, 0, 0, 12, 24, 24),
    18: (0, 0, 0, 24, 12, 24),
    284: (0, -6, 0, 6, 6, 24),
    421: (-6, -6, 0, 6, 6, 12),
    498: (0, 0, 0, 16, 16, 8),
    499: (0, 0, 0, 24, 24, 24),
    526: (6, 6, 6, 30, 30, 18),
    582: (-9, -3, -3, 3, 3, 9),
    604: (-3, -3, -6, 9, 0, 0),
    611: (-3, -3, 0, 3, 3, 6),
}

TWO_ORIGINS = (48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142,
               201, 203, 222, 224, 227, 228)
RHOMBOHEDRAL = (146, 148, 155, 160, 161, 166, 167)


def printed_groups():
    """The groups of the settings that Volume A prints, by number."""
    g = {n: [sgtbx.space_group_info(n).group()] for n in range(1, 231)}
    for n in TWO_ORIGINS:
        g[n].append(sgtbx.space_group_info("%d:1" % n).group())
    for n in RHOMBOHEDRAL:
        g[n].append(sgtbx.space_group_info("%d:R" % n).group())
    return g


def ops24(g):
    """All operators (centring included), rotation and translation in 1/24."""
    out = []
    for op in g.all_ops():
        assert op.r().den() == 1 and 24 % op.t().den() == 0
        out.append((np.array(op.r().num()).reshape(3, 3), np.array([x * 24 // op.t().den() for x in op.t().num()])))
    return out


def is_signed_permutation(rot):
    r = [Fraction(x, rot.den()) for x in rot.num()]
    return all(abs(x) in (0, 1) for x in r) and all(sum(abs(r[3 * i + j]) for j in range(3)) == 1 for i in range(3))


def whole_cells(b):
    """The box moved by whole cells so that each lower bound lies in [-12, 12)."""
    b = list(b)
    for i in range(3):
        shift = -((b[i] + 12) // 24) * 24
        b[i] += shift
        b[i + 3] += shift
    return b


def image(r, t, b):
    lo, hi = r @ np.array(b[:3]) + t, r @ np.array(b[3:]) + t
    return [int(x) for x in np.minimum(lo, hi)] + [int(x) for x in np.maximum(lo, hi)]


def lower_score(b):
    return (sum(1 for x in b[:3] if x < 0), sum(1 for x in b[:3] if x != 0))


def carried_box(g, info, printed):
    a = info.direct_space_asu()
    b = whole_cells([int(Fraction(str(x)) * 24) for x in list(a.box_min()) + list(a.box_max())])
    if any(x < 0 for x in b[3:]):
        for k in range(1, g.n_ltr()):
            t = g(k, 0, 0).t()
            t24 = [x * 24 // t.den() for x in t.num()]
            c = whole_cells([b[j] + t24[j % 3] for j in range(6)])
            if all(x >= 0 for x in c[3:]):
                b = c
                break
    if not any(g == h for h in printed[info.type().number()]):
        best, best_score = b, lower_score(b)
        for r, t in ops24(g):
            if sum(abs(r).flatten()) != 3:
                continue  # not a signed permutation: the image is no box
            c = whole_cells(image(r, t, b))
            if lower_score(c) < best_score:
                best, best_score = c, lower_score(c)
        b = best
    return b


_CUBES = 2 * np.array(list(itertools.product(range(24), repeat=3))) + 1  # cube centres in 1/48
_CANDIDATES = sorted(itertools.product(range(1, 25), repeat=3), key=lambda b: (b[0] * b[1] * b[2], -b[2], b[0], b[1]))


def searched_box(g):
    images = np.stack([((_CUBES @ r.T + 2 * t) % 48 - 1) // 2 for r, t in ops24(g)], axis=1)
    n = g.order_z()
    for a, b, c in _CANDIDATES:
        if a * b * c * n < 24 ** 3:
            continue  # smaller than a fundamental region
        if np.all(np.any(np.all(images < np.array([a, b, c]), axis=2), axis=1)):
            return [0, 0, 0, a, b, c]
    raise RuntimeError("no box")


def generated_boxes(rows):
    printed = printed_groups()
    searched = {}
    boxes = []
    for r in rows:
        g = sgtbx.space_group(r[2])
        info = sgtbx.space_group_info(group=g)
        cb = info.change_of_basis_op_to_reference_setting()
        if is_signed_permutation(cb.c().r()):
            boxes.append(carried_box(g, info, printed))
        else:
            if r[2] not in searched:
                searched[r[2]] = searched_box(g)
            boxes.append(searched[r[2]])
    return boxes


_BOX = re.compile(r'\{\s*-?\d+\s*(,\s*-?\d+\s*){5}\}')


def main():
    args = kt.main_args(__doc__)
    text, rows = kt.table_rows(SETTINGS, 'setting_rows')
    boxes = generated_boxes([r for r, _ in rows])
    edits = []
    for i, ((row, (start, end)), box) in enumerate(zip(rows, boxes), 1):
        if i in GIVEN:
            if tuple(box) != GIVEN[i]:
                print("row %d %s: box given as %s; the rules give %s" % (i, row[1], list(GIVEN[i]), box))
            box = list(GIVEN[i])
        m = _BOX.search(text, start, end)
        edits.append((m.start(), m.end(), '{' + ', '.join(str(x) for x in box) + '}'))
    sys.exit(0 if kt.emit(SETTINGS, kt.replace_spans(text, edits), args.check) else 1)


if __name__ == '__main__':
    main()
