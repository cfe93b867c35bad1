"""Representatives of the special Wyckoff positions of the Wyckoff table
(library/symmetry/KRSL_Symmetry_Tables_Data_Wyckoff.cpp), from cctbx.sgtbx.

For each key of the table (the keys and their order are those of the
committed table) the group is built from the Hall symbol of the first row
of the settings table with that Hermann-Mauguin symbol, and its special
positions are taken from cctbx's Wyckoff table, letter a upward, the
general position left out.  A representative is cctbx's simplified special
operator of the position, written with the variables first and every
constant reduced into [0, 1) ("1/3,-1/3,z" becomes "1/3,2/3,z").

Cell choices 2 and 3 of the monoclinic groups 5, 8, 12, 13, 14 and 15 are
the representatives of cell choice 1 carried into the other cell
(x2 = -z1, y2 = y1, z2 = x1 - z1; x3 = z1 - x1, y3 = y1, z3 = -x1), a plane
of free coordinates written "x,c,z".

cctbx derives the positions of a second origin choice from those of the
reference setting and names for them another point of the orbit than the
International Tables print; those representatives, and the one of position
b of P 4 B M, are given below (GIVEN).  The script checks that each of them
lies in the position of its letter.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_wyckoff_table.py           rewrites the rows in place
  /usr/bin/python3 tools/gen_wyckoff_table.py --check   compares only
Only the rows of the table are written; every other character of the file
stays as it is.
"""
import os
import sys
from fractions import Fraction

from cctbx import sgtbx

import krsl_tables as kt

WYCKOFF = os.path.join(kt.ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Wyckoff.cpp')

# Cell choice 1 -> (cell choice 2, cell choice 3).
CELL_CHOICES = {"C 2": ("A 2", "I 2"), "C M": ("A M", "I M"), "C 2/M": ("A 2/M", "I 2/M"),
                "P 2/C": ("P 2/N", "P 2/A"), "P 21/C": ("P 21/N", "P 21/A"), "C 2/C": ("A 2/N", "I 2/A")}

# Representatives given with the table: key -> {letter: triplet}.
GIVEN = {
    "P B A N:1": {"b": "0,1/2,0", "c": "0,1/2,1/2", "e": "1/4,1/4,0", "f": "1/4,1/4,1/2"},
    "P M M N:1": {"c": "1/4,1/4,0", "d": "1/4,1/4,1/2"},
    "C C C A:1": {"a": "0,0,0", "b": "0,0,1/2", "c": "1/4,0,1/4", "d": "0,1/4,1/4", "e": "x,0,0", "f": "0,y,0", "g": "0,0,z", "h": "1/4,1/4,z"},
    "F D D D:1": {"a": "0,0,0", "b": "0,0,1/2", "e": "x,0,0", "f": "0,y,0", "g": "0,0,z"},
    "P 4/N:1": {"d": "1/4,1/4,0", "e": "1/4,1/4,1/2"},
    "P 42/N:1": {"a": "0,0,0", "b": "0,0,1/2", "d": "3/4,3/4,3/4", "f": "0,0,z"},
    "I 41/A:1": {"a": "0,0,0", "b": "0,0,1/2", "e": "0,0,z"},
    "P 4 B M": {"b": "0,1/2,z"},
    "P 4/N B M:1": {"c": "0,1/2,0", "d": "0,1/2,1/2", "e": "1/4,1/4,0", "f": "1/4,1/4,1/2", "h": "0,1/2,z"},
    "P 4/N N C:1": {"c": "0,1/2,0", "d": "0,1/2,1/4", "f": "1/4,1/4,1/4", "j": "x,0,1/2"},
    "P 4/N M M:1": {"a": "0,0,0", "b": "0,0,1/2", "d": "1/4,1/4,0", "e": "1/4,1/4,1/2", "f": "0,0,z"},
    "P 4/N C C:1": {"a": "0,0,1/4", "b": "0,0,0", "d": "1/4,1/4,0", "e": "0,0,z"},
    "P 42/N B C:1": {"b": "0,0,1/4", "c": "0,1/2,0", "d": "0,0,0", "e": "1/4,1/4,1/4", "g": "0,0,z", "h": "x,0,1/4", "i": "x,0,3/4", "j": "x,x+1/2,0"},
    "P 42/N N M:1": {"b": "0,0,1/2", "d": "0,1/2,1/4", "e": "3/4,3/4,3/4", "f": "1/4,1/4,1/4", "g": "0,0,z", "i": "x,0,0", "j": "x,0,1/2"},
    "P 42/N M C:1": {"a": "0,0,1/2", "b": "0,0,0", "c": "0,0,z", "e": "1/4,1/4,1/4", "f": "x,-x,0"},
    "P 42/N C M:1": {"a": "0,0,1/4", "b": "0,0,0", "c": "3/4,3/4,3/4", "d": "1/4,1/4,1/4", "f": "0,0,z"},
    "I 41/A M D:1": {"a": "0,0,1/2", "b": "0,0,0", "c": "0,1/4,5/8", "d": "0,1/4,1/8", "e": "0,0,z", "h": "0,y,z"},
    "I 41/A C D:1": {"a": "0,0,0", "b": "0,0,1/4", "c": "0,1/4,1/8", "d": "0,0,z", "e": "x,1/4,3/8", "f": "x,x,1/4"},
    "P N -3:1": {"d": "1/2,0,0", "g": "x,0,1/2"},
    "F D -3:1": {"a": "0,0,0", "b": "1/2,1/2,1/2", "f": "x,0,0"},
    "P N -3 N:1": {"c": "1/4,1/4,1/4", "d": "0,1/4,1/2", "g": "x,0,1/2"},
    "P N -3 M:1": {"a": "0,0,0", "f": "0,1/4,1/2", "g": "x,0,0", "h": "x,0,1/2"},
    "F D -3 M:1": {"a": "0,0,0", "f": "x,0,0"},
    "F D -3 C:1": {"c": "3/8,3/8,3/8", "d": "1/4,0,0", "g": "1/8,y,-y+1/4"},
}

GENERIC = {'x': Fraction(1234, 10000), 'y': Fraction(3717, 10000), 'z': Fraction(621, 10000)}


def positions(g):
    """cctbx's special positions of the group: (letter, representative), a first."""
    info = sgtbx.space_group_info(group=g)
    table = info.wyckoff_table()
    special = [table.position(i) for i in range(table.size()) if table.position(i).multiplicity() != g.order_z()]
    special.sort(key=lambda p: p.letter())
    out = []
    for p in special:
        comps = [kt.parse_component(c) for c in str(p.special_op_simplified()).split(',')]
        out.append((p.letter(), ",".join(kt.format_component(*c) for c in comps)))
    return out


def letter_of(g, triplet):
    info = sgtbx.space_group_info(group=g)
    point = [float(kt.eval_component(c, GENERIC)) for c in triplet.split(',')]
    return info.wyckoff_table().mapping(info.any_compatible_unit_cell(volume=1000), point, 1e-3).position().letter()


def other_cell(triplet, choice):
    comps = [kt.parse_component(c) for c in triplet.split(',')]

    def combine(*f):
        coef, const = {}, Fraction(0)
        for fi, (cj, kj) in zip(f, comps):
            const += fi * kj
            for v, c in cj.items():
                coef[v] = coef.get(v, 0) + fi * c
        return {v: c for v, c in coef.items() if c}, const

    if choice == 2:
        new = [combine(0, 0, -1), combine(0, 1, 0), combine(1, 0, -1)]
    else:
        new = [combine(-1, 0, 1), combine(0, 1, 0), combine(-1, 0, 0)]
    free = {v for coef, _ in new for v in coef}
    if len(free) >= 2:
        assert not new[1][0], triplet  # a plane perpendicular to b
        return "x,%s,z" % kt.format_component({}, new[1][1])
    return ",".join(kt.format_component(*c) for c in new)


def generated_rows(keys):
    hall = {}
    for r in kt.settings_rows():
        hall.setdefault(r[1], r[2])
    rows = {}
    for key in keys:
        g = sgtbx.space_group(hall[key])
        reps = positions(g)
        given = GIVEN.get(key, {})
        for letter, t in given.items():
            if letter_of(g, t) != letter:
                sys.exit("%s: the given %s lies in no position %s" % (key, t, letter))
        rows[key] = [given.get(letter, t) for letter, t in reps]
    for first, others in CELL_CHOICES.items():
        for choice, key in zip((2, 3), others):
            rows[key] = [other_cell(t, choice) for t in rows[first]]
    return rows


def row_text(key, reps):
    return '{"%s", %d, {%s}}' % (key, len(reps), ", ".join('"%s"' % t for t in reps))


def main():
    args = kt.main_args(__doc__)
    text, rows = kt.table_rows(WYCKOFF, 'wyckoff_rows')
    generated = generated_rows([r[0] for r, _ in rows])
    edits = [(start, end, row_text(r[0], generated[r[0]])) for r, (start, end) in rows]
    sys.exit(0 if kt.emit(WYCKOFF, kt.replace_spans(text, edits), args.check) else 1)


if __name__ == '__main__':
    main()
