#!/usr/bin/python3
"""Bond-valence parameter tables and the ion property table of krsl_bvspar.

Reads tools/bvspar_tables.csv (one line per filled cell, with its reference
number and the source it names; the row order of the three parameter
tables; the 183 ions) and writes the constant data of
library/bond_valence/KRSL_BVSpar_Data_{BVS,SBVS,BVEL,Ions}.cpp.  A cell that
has no line stays empty.  Checks the invariants of the tables (key counts
and order, the cell conventions, the reference numbers, the agreement of
the energy-landscape rows with the oxide cells of the softness-sensitive
set) and prints the counts it holds.  Run once with the distribution's
Python; the build needs no Python.
"""
import os
import struct
import sys

ANIONS = ["O-2", "F-1", "CL-1", "BR-1", "I-1", "S-2", "SE-2", "TE-2", "N-3", "P-3", "AS-3", "H-1", "O-1", "SE-1"]
ROWS = {"bvs": 247, "sbvs": 168, "bvel": 132}
N_IONS = 183


def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def fail(msg):
    sys.exit("gen_bvspar_tables: " + msg)


def ascii_key(k, width):
    return k.ljust(width)


def read(path):
    keys = {t: {} for t in ROWS}
    cells = {"bvs": {}, "sbvs": {}, "bvel": {}}
    ions = []
    for lineno, line in enumerate(open(path), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        kind = line.split(",", 1)[0]
        where = "%s line %d" % (path, lineno)
        if kind == "key":
            _, table, row, key = line.split(",")
            keys[table][int(row)] = key
        elif kind == "bvs":
            f = line.split(",", 7)
            row, key, an, d0, b, ref = int(f[1]), f[2], f[3], f[4], f[5], int(f[6])
            cells["bvs"].setdefault(row, {})[an] = (key, d0, b, ref, where)
        elif kind == "sbvs":
            f = line.split(",", 9)
            row, key, an = int(f[1]), f[2], f[3]
            cells["sbvs"].setdefault(row, {})[an] = (key, f[4], f[5], f[6], f[7], int(f[8]), where)
        elif kind == "bvel":
            f = line.split(",", 11)
            row, key, an = int(f[1]), f[2], f[3]
            if an != "O-2":
                fail(where + ": the energy-landscape set holds O-2 only")
            cells["bvel"][row] = (key, f[4], f[5], f[6], f[7], f[8], f[9], int(f[10]), where)
        elif kind == "ion":
            f = line.split(",", 10)
            ions.append(f[1:10] + [where])
        else:
            fail(where + ": unknown line kind " + kind)
    return keys, cells, ions


def check_keys(keys):
    out = {}
    for t, n in ROWS.items():
        k = keys[t]
        if sorted(k) != list(range(1, n + 1)):
            fail("%s: rows 1..%d must all have a key" % (t, n))
        out[t] = [k[r] for r in range(1, n + 1)]
    bvs = out["bvs"]
    for i in range(1, len(bvs)):
        a, b = bvs[i - 1].ljust(4), bvs[i].ljust(4)
        if i + 1 in (43, 44):   # row 43 is the second CF+3, out of order
            continue
        if not a < b:
            fail("bvs keys out of order at row %d" % (i + 1))
    if bvs[42] != "CF+3" or bvs[37] != "CF+3":
        fail("bvs rows 38 and 43 must both be CF+3")
    s = [k.ljust(4) for k in out["sbvs"]]
    if any(not s[i - 1] < s[i] for i in range(1, len(s))):
        fail("sbvs keys must be strictly ascending")
    if len(set(out["bvel"])) != 132:
        fail("bvel keys must be distinct")
    for t in out:
        w = 5 if t == "bvel" else 4
        for k in out[t]:
            if len(k) > w or "+" not in k or not k[-1].isdigit():
                fail("%s: bad key %r" % (t, k))
    return out


def check_cells(keys, cells):
    for t in ("bvs", "sbvs"):
        for row, per in cells[t].items():
            for an, c in per.items():
                if an not in ANIONS:
                    fail("%s: unknown anion %s" % (c[-1], an))
                if keys[t][row - 1] != c[0]:
                    fail("%s: row %d holds %s, not %s" % (c[-1], row, keys[t][row - 1], c[0]))
                vals = [float(x) for x in c[1:-2]]
                ref = c[-2]
                if vals[0] <= 0 or vals[1] <= 0 or not 1 <= ref <= 36:
                    fail("%s: a filled cell needs d0 > 0, b > 0 and a reference 1..36" % c[-1])
                if t == "sbvs" and (vals[3] <= 0 or vals[2] < 0 or ref not in (33, 34, 35)):
                    fail("%s: a soft cell needs ctoff > 0, cn >= 0 and reference 33, 34 or 35" % c[-1])
                if t == "sbvs" and ANIONS.index(an) >= 9:
                    fail("%s: the soft set has no cells beyond N-3" % c[-1])
    for row, c in cells["bvel"].items():
        if keys["bvel"][row - 1] != c[0]:
            fail("%s: row %d holds %s" % (c[-1], row, keys["bvel"][row - 1]))
        if any(float(x) <= 0 for x in c[1:7]) or c[7] != 33:
            fail("%s: an energy-landscape row is all positive with reference 33" % c[-1])
    # Energy-landscape rows and the oxide cells of the soft set.
    sk = keys["sbvs"]
    for row, c in cells["bvel"].items():
        key = c[0]
        soft_key, anion = ("NH+1", "O-2") if key == "NH4+1" else ((key, "S-2") if key == "RE+3" else (key, "O-2"))
        if soft_key not in sk:
            fail("%s: %s has no row in the soft set" % (c[-1], soft_key))
        cell = cells["sbvs"].get(sk.index(soft_key) + 1, {}).get(anion)
        if cell is None:
            fail("%s: the soft cell %s/%s that the row repeats is missing" % (c[-1], soft_key, anion))
        _, d0, b, cn, ct, _, _ = cell
        avcoor, rzero, rcut, alpha = float(c[1]), float(c[2]), float(c[3]), float(c[6])
        if key != "RE+3" and f32(avcoor) != f32(cn):
            fail("%s: avcoor differs from cn" % c[-1])
        if f32(rzero) != f32(d0) or f32(rcut) != f32(ct):
            fail("%s: rzero or rcutoff differs from the soft cell" % c[-1])
        if round(1.0 / float(b), 6) != round(alpha, 6) or abs(f32(alpha) * f32(b) - 1.0) > 4e-7:
            fail("%s: alpha is not the reciprocal of b" % c[-1])


def check_ions(ions):
    if len(ions) != N_IONS:
        fail("the ion table needs %d rows, the file has %d" % (N_IONS, len(ions)))
    seen = set()
    last_z = 0
    for f in ions:
        symb, z = f[0], int(f[1])
        if symb in seen:
            fail("%s: ion %s twice" % (f[-1], symb))
        seen.add(symb)
        if z != -1:
            if z < last_z:
                fail("%s: ions out of atomic-number order" % f[-1])
            last_z = z


def check_extrapolated(cells):
    """R0 of the cells of reference 2 against O'Keeffe and Brese (1991), J. Am.
    Chem. Soc. 113, 3226: R0 = r1 + r2 - r1 r2 (sqrt(c1) - sqrt(c2))^2 /
    (c1 r1 + c2 r2) with the element r, c of python3-pymatgen.  A check, not a
    source: the rows of charge digit 9 must agree within 0.025 A; other cells
    farther off are listed."""
    import glob
    import math
    paths = glob.glob("/usr/lib/python3/dist-packages/pymatgen/analysis/bvparam_1991.yaml")
    if not paths:
        print("R0 check of the reference-2 cells skipped: python3-pymatgen is not installed")
        return
    import yaml
    rc = yaml.safe_load(open(paths[0]))
    checked = 0
    for row in cells["bvs"].values():
        for an, (key, d0, b, ref, where) in row.items():
            if ref != 2:
                continue
            cat, ani = key.split("+")[0].capitalize(), an.split("-")[0].capitalize()
            if cat not in rc or ani not in rc:
                continue
            c1, r1, c2, r2 = rc[cat]["c"], rc[cat]["r"], rc[ani]["c"], rc[ani]["r"]
            r0 = r1 + r2 - r1 * r2 * (math.sqrt(c1) - math.sqrt(c2)) ** 2 / (c1 * r1 + c2 * r2)
            checked += 1
            off = float(d0) - r0
            if abs(off) > 0.025:
                if key.endswith("+9"):
                    fail("%s: %s/%s d0 %s is %.3f A from the extrapolated %.3f" % (where, key, an, d0, off, r0))
                print("  reference-2 cell %s/%s: d0 %s, extrapolated %.3f (%+.3f A)" % (key, an, d0, r0, off))
    print("R0 check: %d reference-2 cells against the element r, c of O'Keeffe and Brese (1991)" % checked)


def fmt(x):
    v = float(x)
    return ("%.7g" % v) + ("f" if "." in ("%.7g" % v) or "e" in ("%.7g" % v) else ".0f")


HEADER = """// Generated by tools/gen_bvspar_tables.py from tools/bvspar_tables.csv: do
// not edit by hand.  %s
#include "bond_valence/KRSL_BVSpar_Data.h"

namespace krsl_bvspar::data {

"""


def write_keys(out, name, keys):
    out.append("const std::array<std::string_view, %d> %s = {" % (len(keys), name))
    for i in range(0, len(keys), 10):
        out.append("    " + " ".join('"%s",' % k for k in keys[i:i + 10]))
    out.append("};\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    keys, cells, ions = read(os.path.join(here, "bvspar_tables.csv"))
    keys = check_keys(keys)
    check_cells(keys, cells)
    check_ions(ions)
    check_extrapolated(cells)
    lib = os.path.join(here, "..", "library", "bond_valence")

    out = [HEADER % "The bond-valence set: keys and filled cells."]
    write_keys(out, "bvs_keys", keys["bvs"])
    rows = []
    for row in sorted(cells["bvs"]):
        for an, (key, d0, b, ref, _) in sorted(cells["bvs"][row].items(), key=lambda kv: ANIONS.index(kv[0])):
            rows.append("    {%d, %d, %s, %s, %d},  // %s %s" % (row, ANIONS.index(an) + 1, fmt(d0), fmt(b), ref, key, an))
    out.append("namespace {\nconstexpr bvs_cell_data bvs_cells_[] = {")
    out += rows
    out.append("};\n}  // namespace\n\nconst std::span<const %s> %s{%s_};\n\n}  // namespace krsl_bvspar::data" % ("bvs_cell_data", "bvs_cells", "bvs_cells"))
    open(os.path.join(lib, "KRSL_BVSpar_Data_BVS.cpp"), "w").write("\n".join(out) + "\n")

    out = [HEADER % "The softness-sensitive set: keys and filled cells."]
    write_keys(out, "sbvs_keys", keys["sbvs"])
    rows = []
    for row in sorted(cells["sbvs"]):
        for an, (key, d0, b, cn, ct, ref, _) in sorted(cells["sbvs"][row].items(), key=lambda kv: ANIONS.index(kv[0])):
            rows.append("    {%d, %d, %s, %s, %s, %s, %d},  // %s %s" % (row, ANIONS.index(an) + 1, fmt(d0), fmt(b), fmt(cn), fmt(ct), ref, key, an))
    out.append("namespace {\nconstexpr sbvs_cell_data sbvs_cells_[] = {")
    out += rows
    out.append("};\n}  // namespace\n\nconst std::span<const %s> %s{%s_};\n\n}  // namespace krsl_bvspar::data" % ("sbvs_cell_data", "sbvs_cells", "sbvs_cells"))
    open(os.path.join(lib, "KRSL_BVSpar_Data_SBVS.cpp"), "w").write("\n".join(out) + "\n")

    out = [HEADER % "The energy-landscape set against O-2: keys and filled rows."]
    write_keys(out, "bvel_keys", keys["bvel"])
    rows = []
    for row in sorted(cells["bvel"]):
        c = cells["bvel"][row]
        rows.append("    {%d, %s, %d},  // %s" % (row, ", ".join(fmt(x) for x in c[1:7]), c[7], c[0]))
    out.append("namespace {\nconstexpr bvel_row_data bvel_rows_[] = {")
    out += rows
    out.append("};\n}  // namespace\n\nconst std::span<const %s> %s{%s_};\n\n}  // namespace krsl_bvspar::data" % ("bvel_row_data", "bvel_rows", "bvel_rows"))
    open(os.path.join(lib, "KRSL_BVSpar_Data_BVEL.cpp"), "w").write("\n".join(out) + "\n")

    out = [HEADER % "The ion property table, 183 species."]
    out.append("namespace {\nconstexpr ion_data ions_[] = {")
    for f in ions:
        symb, z, mass, n, grp, blk, dflt, rad, soft = f[:9]
        ox = int(symb[symb.index("+") if "+" in symb else symb.index("-"):])
        out.append('    {%s, "%s", %d, %s, %s, %s, %s, %s, %s, %s},' % (z, symb, ox, dflt, fmt(mass), n, grp, blk, fmt(rad), fmt(soft)))
    out.append("};\n}  // namespace\n\nconst std::span<const %s> %s{%s_};\n\n}  // namespace krsl_bvspar::data" % ("ion_data", "ions", "ions"))
    open(os.path.join(lib, "KRSL_BVSpar_Data_Ions.cpp"), "w").write("\n".join(out) + "\n")

    # Counts held, for comparison with the published check figures.
    per = [0] * 14
    for row in cells["bvs"].values():
        for an in row:
            per[ANIONS.index(an)] += 1
    print("bvs:  %d rows, %d filled cells; per anion %s" % (len(keys["bvs"]), sum(per), dict(zip(ANIONS, per))))
    per = [0] * 14
    for row in cells["sbvs"].values():
        for an in row:
            per[ANIONS.index(an)] += 1
    print("sbvs: %d rows, %d filled cells; per anion %s" % (len(keys["sbvs"]), sum(per), dict(zip(ANIONS, per))))
    print("bvel: %d rows, %d filled" % (len(keys["bvel"]), len(cells["bvel"])))
    print("ions: %d rows" % len(ions))
    print("check figures of the complete sets: bvs 1313 filled cells of 3458, sbvs 649 of 2352, bvel 132 rows")


if __name__ == "__main__":
    main()
