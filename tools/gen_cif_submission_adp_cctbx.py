#!/usr/bin/python3
"""The U values the CIF writers of the refinement program write, from cctbx:

  gen_cif_submission_adp_cctbx.py [--check]

writes tests/fixtures/quelmark_to_cif/adp_monoclinic_cctbx.txt (with
--check: compares and prints "identical" or the differing lines).

In a monoclinic cell (a, b, c, alpha, beta, gamma on the first line), for
each anisotropic tensor U_ij in the CIF convention (11 22 33 12 13 23) the
equivalent isotropic U of cctbx.adptbx (u_cif -> u_cart -> u_iso, a third of
the trace in Cartesian axes), and for each pair of an atom's B and the
phase's overall B the U of cctbx.adptbx.b_as_u(B + B_ov); for an
anisotropic tensor with the phase's overall B the tensor plus
cctbx.adptbx.u_iso_as_u_cif of b_as_u(B_ov), and its Ueq.
  cell a b c alpha beta gamma
  aniso U11 U22 U33 U12 U13 U23 Ueq
  iso B Bov U
  bovaniso U11 U22 U33 U12 U13 U23 Bov U11' U22' U33' U12' U13' U23' Ueq'
"""
import os
import sys

from cctbx import adptbx, uctbx

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'fixtures', 'quelmark_to_cif',
                   'adp_monoclinic_cctbx.txt')
lines = []

cell = (7.123, 9.456, 5.234, 90.0, 104.56, 90.0)
uc = uctbx.unit_cell(cell)
lines.append('cell %.4f %.4f %.4f %.4f %.4f %.4f' % cell)
for u in [(0.0120, 0.0150, 0.0180, 0.0, 0.0030, 0.0),
          (0.0250, 0.0110, 0.0090, 0.0, -0.0040, 0.0),
          (0.0080, 0.0095, 0.0310, 0.0, 0.0120, 0.0)]:
    ueq = adptbx.u_cart_as_u_iso(adptbx.u_cif_as_u_cart(uc, u))
    lines.append('aniso ' + ' '.join('%.6f' % v for v in u) + ' %.8f' % ueq)
for b, bov in [(0.50, 0.25), (1.20, -0.30), (0.0, 0.80)]:
    lines.append('iso %.4f %.4f %.8f' % (b, bov, adptbx.b_as_u(b + bov)))
for u, bov in [((0.0120, 0.0150, 0.0180, 0.0, 0.0030, 0.0), 0.25),
               ((0.0250, 0.0110, 0.0090, 0.0, -0.0040, 0.0), -0.30)]:
    t = [a + c for a, c in zip(u, adptbx.u_iso_as_u_cif(uc, adptbx.b_as_u(bov)))]
    ueq = adptbx.u_cart_as_u_iso(adptbx.u_cif_as_u_cart(uc, t))
    lines.append('bovaniso ' + ' '.join('%.6f' % v for v in u) + ' %.4f ' % bov +
                 ' '.join('%.8f' % (v + 0.0) for v in t) + ' %.8f' % ueq)

text = '\n'.join(lines) + '\n'
if '--check' in sys.argv[1:]:
    old = open(OUT).read() if os.path.exists(OUT) else ''
    if old == text:
        print('identical')
        sys.exit(0)
    for a, b in zip(old.splitlines(), lines):
        if a != b:
            print('- ' + a + '\n+ ' + b)
    sys.exit(1)
with open(OUT, 'w') as f:
    f.write(text)
