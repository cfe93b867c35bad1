#!/usr/bin/python3
"""Values and gradients of bond and angle restraints in a monoclinic cell
from cctbx.geometry_restraints.

Writes tests/fixtures/restraints/bond_angle_cctbx.txt: the cell line
"cell a b c alpha beta gamma", then per restraint either
  "bond x1 y1 z1 x2 y2 z2 d g1x g1y g1z g2x g2y g2z"
or
  "angle x1 y1 z1 x2 y2 z2 x3 y3 z3 theta g1(3) g2(3) g3(3)"
with fractional positions (the images already applied), the value (A or
degrees) and its gradient with respect to the fractional coordinates of
each atom (A or degrees per unit of fractional coordinate).  cctbx gives
the gradient of w (ideal - model)^2 with respect to Cartesian sites; with
w = 1 and ideal = model + 1 it is -2 times the gradient of the value, which
the fractionalisation turns into fractional components (g_frac = O^T g_cart,
O the orthogonalisation matrix).  Run once with the distribution's Python
(python3-cctbx); the tests read the committed file.
"""
import os

from cctbx import geometry_restraints, uctbx

CELL = (5.1, 6.2, 7.3, 90.0, 101.5, 90.0)
BONDS = [((0.10, 0.20, 0.30), (0.35, 0.05, 0.45)),
         ((0.10, 0.20, 0.30), (-0.20, 0.30, 0.10)),
         ((0.80, 0.30, 0.10), (0.60, 0.45, 0.30))]
ANGLES = [((0.35, 0.05, 0.45), (0.10, 0.20, 0.30), (-0.20, 0.30, 0.10)),
          ((0.80, 0.30, 0.10), (0.60, 0.45, 0.30), (0.75, 0.60, 0.45)),
          ((0.10, 0.20, 0.30), (0.20, 0.25, 0.45), (0.40, 0.15, 0.50))]


def frac_gradient(uc, g_cart):
    o = uc.orthogonalization_matrix()  # row-major 3x3
    return [sum(o[3 * i + j] * g_cart[i] for i in range(3)) for j in range(3)]


def main():
    uc = uctbx.unit_cell(CELL)
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "..", "tests", "fixtures", "restraints")
    os.makedirs(out_dir, exist_ok=True)
    lines = ["cell %.6f %.6f %.6f %.6f %.6f %.6f" % CELL]
    for x1, x2 in BONDS:
        sites = [uc.orthogonalize(x1), uc.orthogonalize(x2)]
        d = geometry_restraints.bond(sites=sites, distance_ideal=1.0, weight=1.0).distance_model
        b = geometry_restraints.bond(sites=sites, distance_ideal=d + 1.0, weight=1.0)
        g = [frac_gradient(uc, [-v / 2.0 for v in gc]) for gc in b.gradients()]
        lines.append("bond " + " ".join("%.8f" % v for v in list(x1) + list(x2) + [d] + g[0] + g[1]))
    for x1, x2, x3 in ANGLES:
        sites = [uc.orthogonalize(x1), uc.orthogonalize(x2), uc.orthogonalize(x3)]
        t = geometry_restraints.angle(sites=sites, angle_ideal=100.0, weight=1.0).angle_model
        a = geometry_restraints.angle(sites=sites, angle_ideal=t + 1.0, weight=1.0)
        g = [frac_gradient(uc, [-v / 2.0 for v in gc]) for gc in a.gradients()]
        lines.append("angle " + " ".join("%.8f" % v for v in list(x1) + list(x2) + list(x3) + [t] + g[0] + g[1] + g[2]))
    with open(os.path.join(out_dir, "bond_angle_cctbx.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
