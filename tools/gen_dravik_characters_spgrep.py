#!/usr/bin/python3
"""Characters of the irreducible representations of the little group G_k,
from spgrep (an independent generator of space-group representations), for
the cases whose group-of-k listing dravik's tests check:

    P 2 2 2     (16)  k = (0, 0, 0)
    I 41/a m d  (141, origin choice 2)  k = (1/2, 1/2, 0)
    P 63/m m c  (194) k = (1/3, 1/3, 0)

For every case the operators of G_k (conventional basis: rotation row by
row, translation reduced into [0, 1)) and, for every representation, its
character under each of them (real and imaginary parts). A centred group is
handed to spgrep in its primitive basis and the operators are taken back to
the conventional one. In the three cases k.T is 0 or 1/2 for every lattice
translation T by which an operator is moved back into the cell, so the
characters listed do not depend on the sign of the phase that a translation
carries in the representation (exp(-2 pi i k.T) is used).

Run: PYTHONPATH=../shared/vendor/spgrep /usr/bin/python3 tools/gen_dravik_characters_spgrep.py \
         > tests/fixtures/dravik/characters_spgrep.txt
"""
from fractions import Fraction

import numpy as np
import spglib
import spgrep

CASES = [
    ("P 2 2 2", 16, "P", (0.0, 0.0, 0.0)),
    ("I 41/a m d", 141, "I", (0.5, 0.5, 0.0)),  # origin choice 2, as the suite's table
    ("P 63/m m c", 194, "P", (1.0 / 3.0, 1.0 / 3.0, 0.0)),
]

# Columns: the primitive vectors in the conventional basis.
PRIMITIVE = {
    "P": np.identity(3),
    "I": np.array([[-0.5, 0.5, 0.5], [0.5, -0.5, 0.5], [0.5, 0.5, -0.5]]).T,
}


def hall_number(number):
    """The last Hall setting of the space-group type: origin choice 2 where
    there are two (the suite's default), the only one otherwise."""
    found = [h for h in range(1, 531) if spglib.get_spacegroup_type(h)["number"] == number]
    if number == 141:
        return found[-1]
    return found[0]


def reduced(t):
    t = np.array(t, dtype=float)
    t = t - np.floor(t + 1e-9)
    t[np.abs(t) < 1e-9] = 0.0
    return t


def main():
    for symbol, number, lattice, k in CASES:
        sym = spglib.get_symmetry_from_database(hall_number(number))
        p = PRIMITIVE[lattice]
        pinv = np.linalg.inv(p)
        rotations, translations, seen = [], [], []
        for r, t in zip(sym["rotations"], sym["translations"]):
            key = r.tobytes()
            if key in seen:
                continue
            seen.append(key)
            rp = np.rint(pinv @ r @ p).astype(int)
            rotations.append(rp)
            translations.append(reduced(pinv @ t))
        kp = p.T @ np.array(k)
        irreps, mapping = spgrep.get_spacegroup_irreps_from_primitive_symmetry(
            np.array(rotations), np.array(translations), kp)
        print("case", symbol, "|", " ".join(str(Fraction(c).limit_denominator(12)) for c in k))
        ops = []
        for idx in mapping:
            rc = np.rint(p @ rotations[idx] @ pinv).astype(int)
            tp = translations[idx]
            tc = p @ tp
            tr = reduced(tc)
            ops.append((rc, tr, tc - tr))
            print("op", " ".join(str(v) for v in rc.flatten()),
                  " ".join("%.6f" % v for v in tr))
        for irrep in irreps:
            values = []
            for i, (rc, tr, shift) in enumerate(ops):
                chi = np.trace(irrep[i])
                # The matrix belongs to the translation tc = tr + shift; the
                # operator listed carries tr, whose matrix is that of tc times
                # the representation of the lattice translation -shift.
                chi = chi * np.exp(2j * np.pi * np.dot(k, shift))
                values.append("%.6f %.6f" % (round(chi.real, 6) + 0.0, round(chi.imag, 6) + 0.0))
            print("irrep", "  ".join(values))
        print("end")


if __name__ == "__main__":
    main()
