#!/usr/bin/python3
"""Bond-valence sums of corundum from cctbx's neighbour list.

Writes tests/fixtures/bond_valence/corundum_bvs_cctbx.txt: the Al-O and O-Al
distances within 3.0 A of the two sites (cctbx pair tables) and, with the
AL+3/O-2 parameters read from tools/bvspar_tables.csv, the bond-valence
sum, average distance, distortion and the four instability indices worked
out with numpy.  Run once with the distribution's Python (python3-cctbx,
numpy); the test program reads the committed file.
"""
import io
import os

import numpy as np
from cctbx import crystal, xray
from cctbx.array_family import flex

CELL = (4.7602, 4.7602, 12.9933, 90.0, 90.0, 120.0)
GROUP = "R -3 c :H"
SITES = [("Al1", (0.0, 0.0, 0.35216), 3.0, 12), ("O1", (0.30624, 0.0, 0.25), -2.0, 18)]
GEN_MULT = 36
DMAX = 3.0


def table_pair(here, cation, anion):
    for line in open(os.path.join(here, "bvspar_tables.csv")):
        f = line.split(",")
        if f[0] == "bvs" and f[2] == cation and f[3] == anion:
            return float(f[4]), float(f[5])
    raise SystemExit("no %s/%s cell" % (cation, anion))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    d0, b = table_pair(here, "AL+3", "O-2")
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=GROUP)
    sc = [xray.scatterer(label=lab, site=x) for lab, x, _, _ in SITES]
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(sc))
    res = xs.show_distances(distance_cutoff=DMAX, out=io.StringIO())
    per = [[] for _ in SITES]
    for info in res.distances_info:
        i, j = info.i_seq, info.j_seq
        if (SITES[i][2] > 0) != (SITES[j][2] > 0):
            per[i].append(info.distance)
    out = ["# corundum %s %s d0 %.4f b %.4f" % (GROUP, " ".join("%.4f" % c for c in CELL), d0, b)]
    r1 = []
    for (lab, x, q, mult), ds in zip(SITES, per):
        ds = np.array(sorted(ds))
        s = np.exp((d0 - ds) / b)
        v = s.sum()
        dav = ds.mean()
        distort = ((ds ** 2).mean() / dav ** 2 - 1.0) * 1e4
        r1.append((v - abs(q), abs(q), mult))
        out.append("site %s %d bvs %.6f daver %.6f distort %.6f" % (lab, len(ds), v, dav, distort))
        out += ["%.6f" % d for d in ds]
    n_ucell = sum(m for _, _, _, m in SITES)
    r = np.array([x[0] for x in r1]); qv = np.array([x[1] for x in r1]); w = np.array([x[2] for x in r1], float)
    out.append("gii_old %.6f" % (100 * np.sqrt((r ** 2).sum() / len(SITES))))
    out.append("gii_a %.6f" % (100 * (np.abs(r) * w).sum() / n_ucell))
    out.append("gii_b %.6f" % ((100 * np.abs(r / qv) * w).sum() / n_ucell))
    out.append("gii_c %.6f" % (100 * np.sqrt((r ** 2 * w).sum() / n_ucell)))
    path = os.path.join(here, "..", "tests", "fixtures", "bond_valence", "corundum_bvs_cctbx.txt")
    open(path, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
