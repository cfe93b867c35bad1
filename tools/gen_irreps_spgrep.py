"""Fixture of the tests of the irreducible representations of little groups
(dravik's representation core), from spgrep and cctbx.sgtbx:

  tests/fixtures/irreps/little_group_irreps_spgrep.txt
      for the standard setting of each of the 230 space groups, at k = 0 and
      at each special k-point (one per star), the coset representatives of
      the little group and the dimension and characters of every irrep of it

The operators come from cctbx.sgtbx.space_group_info(number) (its default
setting: unique axis b, origin choice 2, hexagonal axes for R).  The irreps
are spgrep's small representations (Neto's chain of subgroups), computed in a
primitive cell and given back at the operators of the conventional cell; the
script states the conventions in the header of the fixture and stops unless
every block passes its checks (sum of squared dimensions equal to the order
of the little co-group, orthonormal characters, the conjugated matrices a
representation with the stated translation phase, the little co-group found by
spgrep equal to the one found here).

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-spglib 2.0.2, python3-numpy 1.24.2, Python 3.11; spgrep at commit
b4e1bb7, taken from ../shared/vendor/spgrep beside the repository (or from
the directory named by the environment variable SPGREP_DIR).
Run from anywhere:
  /usr/bin/python3 tools/gen_irreps_spgrep.py           writes the fixture
  /usr/bin/python3 tools/gen_irreps_spgrep.py --check   compares only
"""
import itertools
import os
import sys
from fractions import Fraction

import numpy as np
from cctbx import sgtbx

import krsl_tables as kt

SPGREP_DIR = os.environ.get('SPGREP_DIR', os.path.join(os.path.dirname(kt.ROOT), 'shared', 'vendor', 'spgrep'))
if not os.path.isdir(SPGREP_DIR):
    SPGREP_DIR = '/work/shared/vendor/spgrep'
sys.path.insert(0, SPGREP_DIR)
import spgrep  # noqa: E402

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'irreps', 'little_group_irreps_spgrep.txt')

# Fractional parts of the components of the candidate k-vectors.
COORDS = (Fraction(0), Fraction(1, 4), Fraction(1, 3), Fraction(1, 2), Fraction(2, 3), Fraction(3, 4))

HEADER = """\
# Irreducible representations of the little groups of the 230 space groups,
# from spgrep (Neto's chain method) with the operators of cctbx.sgtbx
# (tools/gen_irreps_spgrep.py).  Do not edit: regenerate.
#
# Groups: the standard setting of each number, as cctbx.sgtbx.space_group_info
# (number) gives it (unique axis b, cell choice 1, origin choice 2, hexagonal
# axes for R), named by its Hall symbol.  Everything is in the conventional
# cell: rotations act on column vectors of fractional coordinates, x' = R x + t;
# translations are in units of 1/24 of the conventional lattice vectors; k is
# a row vector of components in the conventional reciprocal basis, k . t =
# sum k_i t_i.
#
# Little group.  R is in the little co-group of k when k R - k is a vector of
# the reciprocal lattice of the primitive cell, that is an integer vector N with
# N . c an integer for every centring vector c (for example N1 + N2 + N3 even
# for I, -N1 + N2 + N3 divisible by 3 for R on hexagonal axes).
#
# Special k-points.  Every k whose components have fractional parts in
# {0, 1/4, 1/3, 1/2, 2/3, 3/4}, taken modulo the reciprocal lattice of the
# primitive cell (so that for a centred cell a representative may have a
# component 1 or 3/2: X = (0 1 0) of F, H = (0 0 1) of I, T = (0 0 3/2) of R),
# such that the vectors v with v R = v for every R of its little co-group form
# the zero space: k is an isolated point of its k-vector type, in the interior
# or, through the equivalence modulo the reciprocal lattice, on the zone
# boundary; k = 0 is always kept, also where it is not isolated (polar groups).
# One k per star (the star under the whole point group, modulo the primitive
# reciprocal lattice): the member whose representative has the fewest
# components of 1 or more, then the least in lexicographic order; the blocks
# of a group in that order, k = 0 first.  All of them are kept (938 blocks):
# no thinning was needed.
#
# Coset representatives: one operator per rotation of the little co-group,
# its translation reduced modulo the lattice translations including the
# centring translations: each component brought into 0..23 and, among the
# vectors t + c over the centring vectors c (each reduced likewise), the least
# in lexicographic order.
#
# Sign convention: D(E|t) = exp(+2 pi i k . t) times the unit matrix for a
# lattice translation t.  spgrep uses exp(-2 pi i k . t); its irreps are
# complex-conjugated here, which maps its set of irreps of the little group
# onto the set for this convention.  Two operators with the same rotation
# whose translations differ by a lattice vector L (conventional, centring
# vectors included; L = (t' - t)/24) have characters
#     chi(R, t') = chi(R, t) exp(+2 pi i k . L),
# so a reader that holds another coset representative multiplies the
# character given here by that phase before comparing.  Irreps are defined up
# to equivalence: compare the characters of two sets of irreps as multisets,
# operator by operator.
#
# Layout, one block per group and k:
#   group <number> <Hall symbol>
#   k <k1> <k2> <k3>                 exact fractions (0, 1/2, -1/3, 3/2)
#   ops <n>                          order of the little co-group
#   op <r11 r12 r13 r21 .. r33> <t1 t2 t3>    n lines, the first the identity
#   irreps <m>
#   irrep <dim> <re_1> <im_1> .. <re_n> <im_n>   m lines: the dimension and
#                                    the character at each op, in the order
#                                    of the op lines, with 8 decimals
#   end
"""


def frac(x):
    """An exact fraction of a value of cctbx, whose denominators are at most 12."""
    f = Fraction(x).limit_denominator(48)
    assert abs(float(f) - x) < 1e-9, x
    return f


def ftext(f):
    return str(f.numerator) if f.denominator == 1 else "%d/%d" % (f.numerator, f.denominator)


def num(x):
    s = "%.8f" % x
    return "0.00000000" if s == "-0.00000000" else s


# ---- groups ----------------------------------------------------------------

def primitive_basis(centring):
    """Columns: a primitive basis of the lattice of the conventional cell,
    in conventional fractions (x_conv = P x_prim)."""
    vecs = {
        'P': [(1, 0, 0), (0, 1, 0), (0, 0, 1)],
        'A': [(1, 0, 0), (0, Fraction(1, 2), Fraction(1, 2)), (0, Fraction(-1, 2), Fraction(1, 2))],
        'B': [(Fraction(1, 2), 0, Fraction(1, 2)), (0, 1, 0), (Fraction(-1, 2), 0, Fraction(1, 2))],
        'C': [(Fraction(1, 2), Fraction(1, 2), 0), (Fraction(-1, 2), Fraction(1, 2), 0), (0, 0, 1)],
        'I': [(Fraction(-1, 2), Fraction(1, 2), Fraction(1, 2)), (Fraction(1, 2), Fraction(-1, 2), Fraction(1, 2)),
              (Fraction(1, 2), Fraction(1, 2), Fraction(-1, 2))],
        'F': [(0, Fraction(1, 2), Fraction(1, 2)), (Fraction(1, 2), 0, Fraction(1, 2)), (Fraction(1, 2), Fraction(1, 2), 0)],
        'R': [(Fraction(2, 3), Fraction(1, 3), Fraction(1, 3)), (Fraction(-1, 3), Fraction(1, 3), Fraction(1, 3)),
              (Fraction(-1, 3), Fraction(-2, 3), Fraction(1, 3))],
    }[centring]
    return [[Fraction(vecs[j][i]) for j in range(3)] for i in range(3)]


def mat_inv(m):
    """Inverse of a 3 x 3 matrix of fractions."""
    a = m
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    assert det != 0
    adj = [[a[(j + 1) % 3][(i + 1) % 3] * a[(j + 2) % 3][(i + 2) % 3] - a[(j + 1) % 3][(i + 2) % 3] * a[(j + 2) % 3][(i + 1) % 3]
            for j in range(3)] for i in range(3)]
    return [[adj[i][j] / det for j in range(3)] for i in range(3)]


def mat_mul(a, b):
    return [[sum(a[i][l] * b[l][j] for l in range(3)) for j in range(3)] for i in range(3)]


class Group:
    def __init__(self, number):
        sgi = sgtbx.space_group_info(number)
        g = sgi.group()
        self.number = number
        self.hall = sgi.type().hall_symbol().strip()
        self.centring = g.conventional_centring_type_symbol()
        self.centrings = [tuple(frac(x) for x in t.as_double()) for t in g.ltr()]
        c24 = [tuple(int(x * 24) % 24 for x in c) for c in self.centrings]
        self.ops = {}   # rotation (9-tuple, row by row) -> translation in 24ths
        for op in g.all_ops():
            rot = tuple(int(round(x)) for x in op.r().as_double())
            t = [frac(x) * 24 for x in op.t().as_double()]
            assert all(x.denominator == 1 for x in t), (number, op.as_xyz())
            t = tuple(int(x) % 24 for x in t)
            t = min(tuple((t[i] + c[i]) % 24 for i in range(3)) for c in c24)
            assert self.ops.get(rot, t) == t, (number, rot)
            self.ops[rot] = t
        assert len(self.ops) == g.order_p()
        self.P = primitive_basis(self.centring)
        self.Pinv = mat_inv(self.P)
        for c in self.centrings:   # every centring vector is a primitive lattice vector
            assert all((sum(self.Pinv[i][j] * c[j] for j in range(3))).denominator == 1 for i in range(3))
        det = abs(np.linalg.det(np.array(self.P, dtype=float)))
        assert abs(det * len(self.centrings) - 1) < 1e-9

    def in_reciprocal_lattice(self, v):
        """v (fractions, conventional reciprocal basis) belongs to the
        reciprocal lattice of the primitive cell."""
        return (all(x.denominator == 1 for x in v)
                and all(sum(v[i] * c[i] for i in range(3)).denominator == 1 for c in self.centrings))

    def canonical(self, k):
        """A key of the class of k modulo the primitive reciprocal lattice:
        its primitive components reduced into [0, 1)."""
        return tuple((sum(k[j] * self.P[j][i] for j in range(3))) % 1 for i in range(3))

    def little_cogroup(self, k):
        return [r for r in self.ops if self.in_reciprocal_lattice(row_times(k, r) - k)]


class Vec(tuple):
    def __sub__(self, other):
        return Vec(a - b for a, b in zip(self, other))


def row_times(k, rot):
    """The row vector k times the rotation (k R)."""
    return Vec(sum(k[i] * rot[3 * i + j] for i in range(3)) for j in range(3))


def fixed_dimension(rots):
    """Dimension of the space of the row vectors v with v R = v for every R."""
    if not rots:
        return 3
    # v [R1 - I | R2 - I | ...] = 0
    m = np.hstack([np.array(r, dtype=float).reshape(3, 3) - np.eye(3) for r in rots])
    return 3 - np.linalg.matrix_rank(m)


def special_points(group):
    """k = 0 and one representative per star of the isolated points."""
    zero = Vec((Fraction(0),) * 3)
    found = {}   # star key -> list of (key, k)
    seen = set()
    for f in itertools.product(COORDS, repeat=3):
        for n in itertools.product((0, 1), repeat=3):
            k = Vec(f[i] + n[i] for i in range(3))
            c = group.canonical(k)
            if c in seen:
                continue
            star = frozenset(group.canonical(row_times(k, r)) for r in group.ops)
            seen |= star
            rots = group.little_cogroup(k)
            if k != zero and fixed_dimension(rots) != 0:
                continue
            # the representative of the star: the members written as
            # fractional part + (0 or 1 per component)
            best = None
            for r in group.ops:
                m = row_times(k, r)
                fr = Vec(x % 1 for x in m)
                for n2 in itertools.product((0, 1), repeat=3):
                    cand = Vec(fr[i] + n2[i] for i in range(3))
                    if group.canonical(cand) != group.canonical(m):
                        continue
                    key = (sum(n2), tuple(cand))
                    if best is None or key < best[0]:
                        best = (key, cand)
            found[star] = best[1]
    # k = 0 first, then the representatives in order
    return sorted(found.values(), key=lambda v: (v != zero, sum(1 for x in v if x >= 1), tuple(v)))


# ---- irreps ------------------------------------------------------------------

def block(group, k):
    identity = (1, 0, 0, 0, 1, 0, 0, 0, 1)
    little = group.little_cogroup(k)
    little = [identity] + sorted(r for r in little if r != identity)
    all_rots = list(group.ops)
    P = np.array(group.P, dtype=float)
    Pinv = np.array(group.Pinv, dtype=float)
    prim_rot = []
    prim_tr = []
    for r in all_rots:
        rp = Pinv @ np.array(r, dtype=float).reshape(3, 3) @ P
        rpi = np.rint(rp).astype(int)
        assert np.allclose(rp, rpi), (group.number, r)
        prim_rot.append(rpi)
        prim_tr.append(Pinv @ (np.array(group.ops[r], dtype=float) / 24.0))
    kp = np.array([float(x) for x in k]) @ P
    irreps, mapping = spgrep.get_spacegroup_irreps_from_primitive_symmetry(
        np.array(prim_rot), np.array(prim_tr), kp)
    mapped = [all_rots[i] for i in mapping]
    if sorted(mapped) != sorted(little):
        sys.exit("group %d k %s: spgrep's little co-group differs from the one found here" % (group.number, k))
    pos = {r: i for i, r in enumerate(mapped)}
    kv = np.array([float(x) for x in k])
    chars = []
    dims = []
    for rep in irreps:
        d = rep.shape[1]
        dims.append(d)
        # The conjugated matrices at the listed operators are a representation
        # with D(E|L) = exp(+2 pi i k.L): D(g1) D(g2) = D(g3) exp(2 pi i k.L)
        # where g1 g2 = (R3, t3 + L) and g3 = (R3, t3) is listed.
        for r1, r2 in itertools.product(little, repeat=2):
            m1 = np.array(r1).reshape(3, 3)
            m2 = np.array(r2).reshape(3, 3)
            r3 = tuple(int(x) for x in (m1 @ m2).reshape(9))
            lat = (m1 @ np.array(group.ops[r2]) + np.array(group.ops[r1]) - np.array(group.ops[r3])) / 24.0
            lhs = np.conj(rep[pos[r1]]) @ np.conj(rep[pos[r2]])
            rhs = np.conj(rep[pos[r3]]) * np.exp(2j * np.pi * kv.dot(lat))
            if not np.allclose(lhs, rhs, atol=1e-6):
                sys.exit("group %d k %s: the matrices are not a representation with the stated phase" % (group.number, k))
        # complex conjugate: exp(-2 pi i k.t) of spgrep -> exp(+2 pi i k.t)
        chars.append([np.conj(np.trace(rep[pos[r]])) for r in little])
    order = len(little)
    if sum(d * d for d in dims) != order:
        sys.exit("group %d k %s: sum of squared dimensions %d, order %d" % (group.number, k, sum(d * d for d in dims), order))
    ch = np.array(chars)
    gram = ch @ ch.conj().T / order
    if not np.allclose(gram, np.eye(len(dims)), atol=1e-6):
        sys.exit("group %d k %s: characters not orthonormal" % (group.number, k))
    for d, c in zip(dims, chars):
        if abs(c[0] - d) > 1e-6:
            sys.exit("group %d k %s: character at the identity differs from the dimension" % (group.number, k))
    out = ["group %d %s\n" % (group.number, group.hall),
           "k %s\n" % " ".join(ftext(x) for x in k),
           "ops %d\n" % order]
    for r in little:
        out.append("op " + " ".join(str(x) for x in r) + " " + " ".join(str(x) for x in group.ops[r]) + "\n")
    out.append("irreps %d\n" % len(dims))
    for d, c in zip(dims, chars):
        out.append("irrep %d " % d + " ".join("%s %s" % (num(z.real), num(z.imag)) for z in c) + "\n")
    out.append("end\n")
    return "".join(out)


def fixture_text():
    out = [HEADER]
    for number in range(1, 231):
        group = Group(number)
        for k in special_points(group):
            out.append(block(group, k))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    text = fixture_text()
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    sys.exit(0 if kt.emit(OUT, text, args.check) else 1)


if __name__ == '__main__':
    main()
