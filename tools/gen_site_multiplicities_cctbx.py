#!/usr/bin/python3
"""Site multiplicities of the atoms of the control-file fixtures, from cctbx.

For every atom of the phases in tests/fixtures/qm_pcr/*.pcr (and the shipped
examples) this writes the multiplicity m of its site in the conventional
cell, the general multiplicity M of the group and the occupancy relative to
the general position occ / (m / M), computed by cctbx's site-symmetry
analysis (International Tables A multiplicities), independently of the
library.  Run once; the output is committed as
tests/fixtures/phase_structure/site_multiplicities_cctbx.txt.
"""
import os
import sys

from cctbx import crystal, sgtbx, uctbx

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FILES = [
    ("tests/fixtures/qm_pcr/nacl.pcr", "nacl.pcr"),
    ("tests/fixtures/qm_pcr/zro2.pcr", "zro2.pcr"),
    ("tests/fixtures/qm_pcr/zno_tof.pcr", "zno_tof.pcr"),
    ("tests/fixtures/qm_pcr/corundum_hall.pcr", "corundum_hall.pcr"),
    ("tests/fixtures/qm_pcr/pbso4.pcr", "pbso4.pcr"),
    ("examples/si_sim.pcr", "si_sim.pcr"),
    ("examples/sic_zn.pcr", "sic_zn.pcr"),
]


def phases(path):
    """(symbol, hall, atoms) of every phase: atoms are (label, x, y, z, occ)."""
    out = []
    lines = open(path).read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if "<--Space group symbol" in line:
            sym = line[:20].strip()
            hall = sym.upper().startswith("HALL")
            if hall:
                sym = sym[4:].strip()
            atoms = []
            i += 1
            while i < len(lines) and not lines[i].startswith("!-------> Profile"):
                f = lines[i].split()
                if lines[i][:1].isalpha() and len(f) >= 7:
                    atoms.append((f[0], float(f[2]), float(f[3]), float(f[4]), float(f[6])))
                i += 1
            out.append((sym, hall, atoms))
        i += 1
    return out


def main():
    w = sys.stdout
    w.write("# file phase label m M occ occ/(m/M)   (cctbx site symmetry)\n")
    for rel, name in FILES:
        for n, (sym, hall, atoms) in enumerate(phases(os.path.join(ROOT, rel)), start=1):
            info = sgtbx.space_group_info(symbol=("Hall: " + sym) if hall else sym)
            group = info.group()
            big_m = group.order_z()
            # A cell of the group's system: the multiplicities do not depend on it.
            cell = info.any_compatible_unit_cell(volume=1000)
            cs = crystal.symmetry(unit_cell=cell, space_group_info=info)
            for label, x, y, z, occ in atoms:
                ss = cs.special_position_settings(min_distance_sym_equiv=0.01).site_symmetry((x, y, z))
                m = ss.multiplicity()
                w.write("%s %d %s %d %d %.5f %.7f\n" % (name, n, label, m, big_m, occ, occ / (m / big_m)))


if __name__ == "__main__":
    main()
