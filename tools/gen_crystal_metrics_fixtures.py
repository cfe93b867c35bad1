"""Fixtures of the tests of krsl_crystal_metrics, from cctbx (uctbx, adptbx)
and spglib:

  tests/fixtures/crystal_metrics/cells_cctbx.txt
      random triclinic cells: reciprocal cell, volumes, metric tensors, the
      orthogonalisation matrix (a along x, b in the xy-plane), and a random
      anisotropic displacement tensor as U (CIF), beta, B and Cartesian U
      with its equivalent isotropic value
  tests/fixtures/crystal_metrics/niggli_cctbx.txt
      Niggli-reduced cells of random cells, of supercells and of cells
      changed by unimodular matrices (cctbx.uctbx niggli_cell, checked
      against spglib.niggli_reduce)
  tests/fixtures/crystal_metrics/cell_report_<n>.txt
      the "Metric information:" report of a few cells, with the numbers of
      cctbx; the orthogonalisation matrix of each Cartesian frame is built
      from its definition (axis directions from the cctbx cell vectors)

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-spglib 2.0.2 (Debian 2.0.2-1+b3), python3-numpy 1.24.2, Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_crystal_metrics_fixtures.py           writes the fixtures
  /usr/bin/python3 tools/gen_crystal_metrics_fixtures.py --check   compares only
"""
import math
import os
import random

import numpy as np
import spglib
from cctbx import adptbx, uctbx

import krsl_tables as kt

DIR = os.path.join(kt.ROOT, 'tests', 'fixtures', 'crystal_metrics')


def g(x):
    """A number with 9 significant digits."""
    return '%.9g' % x


def random_cell(rng):
    while True:
        p = [rng.uniform(3.0, 15.0) for _ in range(3)] + [rng.uniform(60.0, 120.0) for _ in range(3)]
        ca, cb, cg = (math.cos(math.radians(x)) for x in p[3:])
        if 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg > 0.05:
            return p


def random_u(rng, uc):
    """A positive definite U (CIF convention) of the cell, |eigenvalues| 0.005..0.05."""
    q, _ = np.linalg.qr(np.array([[rng.gauss(0, 1) for _ in range(3)] for _ in range(3)]))
    lam = np.diag([rng.uniform(0.005, 0.05) for _ in range(3)])
    u_cart = q @ lam @ q.T
    u6 = (u_cart[0, 0], u_cart[1, 1], u_cart[2, 2], u_cart[0, 1], u_cart[0, 2], u_cart[1, 2])
    return adptbx.u_star_as_u_cif(uc, adptbx.u_cart_as_u_star(uc, u6))


def cells_text():
    rng = random.Random(20240514)
    out = ["""\
# Random triclinic cells and displacement tensors, from cctbx
# (tools/gen_crystal_metrics_fixtures.py).  One block per cell:
#   cell a b c alpha beta gamma
#   recip a* b* c* alpha* beta* gamma*
#   volume V V*
#   gd, gr: the metric tensors row by row
#   orth: the orthogonalisation matrix row by row, x along a, b in the
#         xy-plane, z along c* (frame AC)
#   u_cif, beta, b_cif, u_cart: one tensor (11 22 33 12 13 23) in four forms,
#         U_cart in the frame of orth
#   ueq: the equivalent isotropic U
"""]
    for _ in range(40):
        p = random_cell(rng)
        uc = uctbx.unit_cell(p)
        u_cif = random_u(rng, uc)
        u_star = adptbx.u_cif_as_u_star(uc, u_cif)
        beta = adptbx.u_star_as_beta(u_star)
        u_cart = adptbx.u_star_as_u_cart(uc, u_star)
        b_cif = [adptbx.u_as_b(x) for x in u_cif]
        out.append('cell ' + ' '.join(g(x) for x in p) + '\n')
        out.append('recip ' + ' '.join(g(x) for x in uc.reciprocal_parameters()) + '\n')
        out.append('volume %s %s\n' % (g(uc.volume()), g(uc.reciprocal().volume())))
        out.append('gd ' + ' '.join(g(x) for x in sym_rows(uc.metrical_matrix())) + '\n')
        out.append('gr ' + ' '.join(g(x) for x in sym_rows(uc.reciprocal_metrical_matrix())) + '\n')
        out.append('orth ' + ' '.join(g(x) for x in uc.orthogonalization_matrix()) + '\n')
        out.append('u_cif ' + ' '.join(g(x) for x in u_cif) + '\n')
        out.append('beta ' + ' '.join(g(x) for x in beta) + '\n')
        out.append('b_cif ' + ' '.join(g(x) for x in b_cif) + '\n')
        out.append('u_cart ' + ' '.join(g(x) for x in u_cart) + '\n')
        out.append('ueq %s\n' % g(adptbx.u_cart_as_u_iso(u_cart)))
    return ''.join(out)


def sym_rows(m6):
    """The 3x3 rows of a symmetric tensor given as 11 22 33 12 13 23."""
    a11, a22, a33, a12, a13, a23 = m6
    return (a11, a12, a13, a12, a22, a23, a13, a23, a33)


def params_of_rows(lat):
    a, b, c = (np.array(v) for v in lat)
    la, lb, lc = (np.linalg.norm(v) for v in (a, b, c))
    ang = lambda u, v: math.degrees(math.acos(np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))))
    return [la, lb, lc, ang(b, c), ang(a, c), ang(a, b)]


def unimodular(rng, steps):
    m = np.identity(3, dtype=int)
    for _ in range(steps):
        e = np.identity(3, dtype=int)
        i, j = rng.sample(range(3), 2)
        e[i, j] = rng.choice((-1, 1))
        m = e @ m
    return m


def niggli_text():
    rng = random.Random(7041)
    out = ["""\
# Niggli-reduced cells, from cctbx.uctbx niggli_cell, each checked against
# spglib.niggli_reduce (tools/gen_crystal_metrics_fixtures.py).  One line
# per cell:
#   <kind> <a b c alpha beta gamma of the given cell> | <the reduced cell>
# kind: random (a random cell), super (a random cell times an integer
# matrix of determinant 2 to 4), skew (a reduced cell times a unimodular
# matrix), special (centred lattices given by their primitive cells).
"""]
    cases = []
    for _ in range(30):
        cases.append(('random', random_cell(rng)))
    for _ in range(15):
        base = uctbx.unit_cell(random_cell(rng)).niggli_cell()
        while True:
            m = np.array([[rng.randint(-2, 2) for _ in range(3)] for _ in range(3)])
            if 2 <= round(np.linalg.det(m)) <= 4:
                break
        lat = m @ np.array(base.orthogonalization_matrix()).reshape(3, 3).T
        cases.append(('super', params_of_rows(lat)))
    for _ in range(15):
        base = uctbx.unit_cell(random_cell(rng)).niggli_cell()
        m = unimodular(rng, rng.randint(1, 3))
        lat = m @ np.array(base.orthogonalization_matrix()).reshape(3, 3).T
        cases.append(('skew', params_of_rows(lat)))
    r3 = math.sqrt(3.0)
    for p in ([4 / math.sqrt(2)] * 3 + [60.0] * 3,                    # cF, a = 4
              [4 * r3 / 2] * 3 + [math.degrees(math.acos(-1 / 3))] * 3,  # cI, a = 4
              [5.0, 5.0, 5.0, 80.0, 80.0, 80.0],                      # hR
              [3.0, 3.0, 5.0, 90.0, 90.0, 120.0],                     # hP
              [3.0, 3.0, 5.0, 90.0, 90.0, 60.0]):                     # hP, the other basis
        cases.append(('special', p))
    for kind, p in cases:
        red = uctbx.unit_cell(p).niggli_cell().parameters()
        lat = np.array(uctbx.unit_cell(p).orthogonalization_matrix()).reshape(3, 3).T
        sp = params_of_rows(spglib.niggli_reduce(lat, eps=1e-5))
        assert all(abs(x - y) < 1e-4 for x, y in zip(red, sp)), (kind, p, red, sp)
        out.append('%s %s | %s\n' % (kind, ' '.join(g(x) for x in p), ' '.join(g(x) for x in red)))
    return ''.join(out)


# ---- reports -----------------------------------------------------------------

def frame_matrix(uc, frame):
    """Columns: a, b, c in the Cartesian frame named by the code, built from
    the definitions of the frame (first letter: the axis along a cell
    vector; second: the plane or reciprocal vector fixing the rest)."""
    m = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    a, b, c = m[:, 0], m[:, 1], m[:, 2]
    astar, bstar, cstar = np.cross(b, c), np.cross(c, a), np.cross(a, b)
    unit = lambda v: v / np.linalg.norm(v)
    if frame == 'CA':    # z // c, x // a*
        ez, ex = unit(c), unit(astar); ey = np.cross(ez, ex)
    elif frame == 'AC':  # x // a, z // c*
        ex, ez = unit(a), unit(cstar); ey = np.cross(ez, ex)
    elif frame == 'BC':  # y // b, z // c*
        ey, ez = unit(b), unit(cstar); ex = np.cross(ey, ez)
    elif frame == 'BA':  # y // b, x // a*
        ey, ex = unit(b), unit(astar); ez = np.cross(ex, ey)
    else:                # CB: z // c, y // b*
        ez, ey = unit(c), unit(bstar); ex = np.cross(ey, ez)
    r = np.array([ex, ey, ez])
    return r @ m


FRAME_LINES = {
    'BA': " =>  Cartesian frame: y // b; z is in the bc-plane; x is y ^ z = a*   ",
    'BC': " =>  Cartesian frame: y // b; x is in the ab-plane; z is x ^ y = c*   ",
    'AC': " =>  Cartesian frame: x // a; z is along c*; y is within the ab-plane   ",
    'CB': " =>  Cartesian frame: z // c; x is in the ac-plane; y is z ^ x = b*   ",
    'CA': " =>  Cartesian frame: z // c; y is in the bc-plane; x is along y ^ z = a*  ",
}


def f(w, d, x):
    """Fixed-point field Fw.d (asterisks when the value does not fit); a value
    that rounds to zero is written as 0, as the report does."""
    if abs(x) < 0.5 * 10.0 ** -d:
        x = 0.0
    s = '%*.*f' % (w, d, x)
    return '*' * w if len(s) > w else s


def report_text(params, frame):
    uc = uctbx.unit_cell(params)
    rp = uc.reciprocal_parameters()
    gd = np.array(sym_rows(uc.metrical_matrix())).reshape(3, 3)
    gr = np.array(sym_rows(uc.reciprocal_metrical_matrix())).reshape(3, 3)
    m = frame_matrix(uc, frame)
    mi = np.linalg.inv(m)
    bl = np.linalg.inv(frame_matrix(uc, 'CA')).T   # Busing-Levy: the reciprocal vectors in frame CA
    bli = np.linalg.inv(bl)
    L = ['', '        Metric information:', '        -------------------', '', ' => Direct cell parameters:', '']
    L.append('         a = %s      b = %s      c = %s' % (f(12, 4, params[0]), f(12, 4, params[1]), f(12, 4, params[2])))
    L.append('     alpha = %s   beta = %s  gamma = %s' % (f(12, 3, params[3]), f(12, 3, params[4]), f(12, 3, params[5])))
    L.append('                        Direct Cell Volume = %s' % f(12, 4, uc.volume()))
    L += ['', ' => Reciprocal cell parameters:', '']
    L.append('         a*= %s      b*= %s      c*= %s' % (f(12, 6, rp[0]), f(12, 6, rp[1]), f(12, 6, rp[2])))
    L.append('     alpha*= %s   beta*= %s  gamma*= %s' % (f(12, 3, rp[3]), f(12, 3, rp[4]), f(12, 3, rp[5])))
    L.append('                    Reciprocal Cell Volume = %s' % f(12, 8, 1.0 / uc.volume()))
    L += ['', ' => Direct and Reciprocal Metric Tensors:', '',
          '                   GD                                       GR']
    for i in range(3):
        L.append(''.join(f(12, 4, x) for x in gd[i]) + ' ' * 6 + ''.join(f(12, 6, x) for x in gr[i]))
    L += ['', FRAME_LINES[frame], '',
          '     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix',
          '              Cr_Orth_cel                               Orth_Cr_cel  ']
    for i in range(3):
        L.append(''.join(f(12, 4, x) for x in m[i]) + ' ' * 6 + ''.join(f(12, 6, x) for x in mi[i]))
    L += ['', '     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix',
          '                BL_M                                      BL_Minv  ']
    for i in range(3):
        L.append(''.join(f(12, 6, x) for x in bl[i]) + ' ' * 6 + ''.join(f(12, 4, x) for x in bli[i]))
    return '\n'.join(L) + '\n'


# The cells of the report fixtures: parameters and the frame code they are built with.
REPORTS = [
    ([5.0, 5.0, 5.0, 90.0, 90.0, 90.0], 'CA'),
    ([6.1, 7.3, 8.9, 90.0, 103.25, 90.0], 'AC'),
    ([5.5, 6.6, 7.7, 81.0, 95.0, 102.5], 'BA'),
    ([4.2, 5.3, 9.7, 88.0, 76.5, 110.0], 'CB'),
]


def main():
    args = kt.main_args(__doc__)
    os.makedirs(DIR, exist_ok=True)
    ok = kt.emit(os.path.join(DIR, 'cells_cctbx.txt'), cells_text(), args.check)
    ok = kt.emit(os.path.join(DIR, 'niggli_cctbx.txt'), niggli_text(), args.check) and ok
    for n, (p, frame) in enumerate(REPORTS, start=1):
        ok = kt.emit(os.path.join(DIR, 'cell_report_%d.txt' % n), report_text(p, frame), args.check) and ok
    raise SystemExit(0 if ok else 1)


if __name__ == '__main__':
    main()
