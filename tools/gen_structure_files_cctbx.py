#!/usr/bin/python3
"""CIF and SHELX structure files and the structures cctbx reads from them
(tests/library/io_formats, the CIF and SHELX structure readers).

CIF files are written by cctbx (xray.structure.as_cif_simple: dotted names of
the newer dictionaries, quoted H-M symbols with their setting suffix, text
fields inside a loop) and by gemmi (gemmi.cif: the older underscore names,
an unquoted H-M symbol, a quoted Hall symbol alone); two variants of a gemmi
file are made from its text: every data name and "data_" in upper case, and
the atom rows wrapped over two lines each.  SHELX files are written here
after the SHELX-97 manual (TITL, CELL, ZERR, LATT 1 to 7 and -1 to -7, SYMM,
SFAC, UNIT, FVAR with free-variable occupancies, fixed coordinates and
occupancies 10 + value, anisotropic atoms continued with "=", riding
hydrogen U of -1.2 and -1.5, REM lines, a TITL holding instruction words, Q
peaks of a result file).

Every CIF file is read back by cctbx (iotbx.cif, build_crystal_structures)
and the files gemmi wrote also by gemmi (make_small_structure_from_block;
its version 0.5.7 knows the older names only), which must agree on the cell
and the sites; every SHELX file by cctbx (iotbx.shelx).  The expected structure is
what cctbx reads, in the library's conventions:

  FILE <name> <block number>
  CELL a b c alpha beta gamma
  ORDER <order of the group>
  OP r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3   (one per operator,
     translations as fractions in [0, 1))
  ATOM label x y z occ mult kind biso b11 b22 b33 b12 b13 b23
     occ: on the scale of the general position (CIF occupancy times
     mult / order, cctbx's occupancy being that of the site), kind iso or aniso,
     biso 8 pi^2 U_iso (0 for an anisotropic atom; U of gemmi for a file of
     B values, which cctbx does not take), betas of U* (0 for an
     isotropic atom)
  END

Writes tests/fixtures/io_formats/structures/*.cif, *.ins, *.res and
tests/fixtures/io_formats/structures_cctbx.txt.
Run once: /usr/bin/python3 tools/gen_structure_files_cctbx.py [--check]
"""
import io
import math
import os
import sys
from fractions import Fraction

import gemmi
import iotbx.cif
import iotbx.shelx
from cctbx import adptbx, crystal, sgtbx, xray
from cctbx.array_family import flex

here = os.path.dirname(os.path.abspath(__file__))
fixdir = os.path.join(here, "..", "tests", "fixtures", "io_formats")
strdir = os.path.join(fixdir, "structures")
files = {}


def cctbx_structure(symbol, cell, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    sc = flex.xray_scatterer()
    for label, typ, site, occ, u in atoms:
        if isinstance(u, tuple):
            s = xray.scatterer(label=label, site=site, occupancy=occ, scattering_type=typ)
            s.u_star = adptbx.u_cif_as_u_star(cs.unit_cell(), u)
            s.flags.set_use_u_aniso(True)
            s.flags.set_use_u_iso(False)
        else:
            s = xray.scatterer(label=label, site=site, u=u, occupancy=occ, scattering_type=typ)
        sc.append(s)
    return xray.structure(crystal_symmetry=cs, scatterers=sc)


def cif_of(xs, name):
    out = io.StringIO()
    xs.as_cif_simple(out=out, data_name=name)
    return out.getvalue()


# ---- CIF files written by cctbx ----------------------------------------------------------------
files["cctbx_p21c.cif"] = cif_of(cctbx_structure("P 1 21/c 1", (5.1234, 6.2345, 7.3456, 90, 101.52, 90), [
    ("Fe1", "Fe3+", (0.1012, 0.2034, 0.3056), 0.5, 0.0123),
    ("O1", "O2-", (0.3101, 0.1202, 0.4303), 1.0, (0.0121, 0.0152, 0.0183, 0.0011, 0.0032, -0.0013)),
    ("O2", "O2-", (0.0, 0.5, 0.0), 1.0, 0.0141),
    ("C1", "C", (0.4123, 0.3456, 0.1789), 0.75, (0.0201, 0.0222, 0.0243, -0.0021, 0.0042, 0.0013)),
]), "p21c")
files["cctbx_corundum.cif"] = cif_of(cctbx_structure("R -3 c :H", (4.7589, 4.7589, 12.9910, 90, 90, 120), [
    ("Al", "Al3+", (0.0, 0.0, 0.35216), 1.0, (0.0031, 0.0031, 0.0029, 0.00155, 0.0, 0.0)),
    ("O", "O2-", (0.30624, 0.0, 0.25), 1.0, 0.0035),
]), "corundum")
files["cctbx_spinel.cif"] = cif_of(cctbx_structure("F d -3 m :2", (8.0832, 8.0832, 8.0832, 90, 90, 90), [
    ("Mg", "Mg", (0.125, 0.125, 0.125), 0.9, 0.0061),
    ("Al", "Al", (0.5, 0.5, 0.5), 1.0, 0.0052),
    ("O", "O", (0.2624, 0.2624, 0.2624), 1.0, (0.0071, 0.0071, 0.0071, -0.0006, -0.0006, -0.0006)),
]), "spinel")

# ---- CIF files written by gemmi ----------------------------------------------------------------


def gemmi_block(doc, name, cell, hm, hall, ops, atoms, aniso, with_sigmas=True):
    b = doc.add_new_block(name)
    b.set_pair("_chemical_formula_sum", gemmi.cif.quote("Ca3 Al2 Si3 O12"))
    for tag, v, s in zip(("a", "b", "c", "alpha", "beta", "gamma"), cell, (3, 4, 2, 0, 5, 0)):
        text = "%.4f" % v
        if with_sigmas and s:
            text += "(%d)" % s
        b.set_pair("_cell_%s_%s" % ("length" if tag in "abc" else "angle", tag), text)
    if hm is not None:
        b.set_pair("_symmetry_space_group_name_H-M", gemmi.cif.quote(hm))
    if hall is not None:
        b.set_pair("_symmetry_space_group_name_Hall", gemmi.cif.quote(hall))
    if ops:
        loop = b.init_loop("_symmetry_equiv_pos_", ["site_id", "as_xyz"])
        for k, op in enumerate(ops):
            loop.add_row([str(k + 1), gemmi.cif.quote(op)])
    loop = b.init_loop("_atom_site_", ["label", "type_symbol", "fract_x", "fract_y", "fract_z",
                                        "B_iso_or_equiv", "occupancy", "calc_flag"])
    for row in atoms:
        loop.add_row(list(row) + ["d"])
    if aniso:
        loop = b.init_loop("_atom_site_aniso_", ["label", "U_11", "U_22", "U_33", "U_12", "U_13", "U_23"])
        for row in aniso:
            loop.add_row(list(row))
    return b


pnma_ops = ["x, y, z", "-x+1/2, -y, z+1/2", "-x, y+1/2, -z", "x+1/2, -y+1/2, -z+1/2",
            "-x, -y, -z", "x+1/2, y, -z+1/2", "x, -y+1/2, z", "-x+1/2, y+1/2, z+1/2"]
pnma_atoms = [("Mn1", "Mn3+", "0.0000", "0.0000", "0.5000", "0.52(3)", "1.0"),
              ("La1", "La3+", "0.0491(2)", "0.2500", "0.9930(4)", "0.61(2)", "0.85(1)"),
              ("Sr1", "Sr2+", "0.0491(2)", "0.2500", "0.9930(4)", "0.61(2)", "0.15(1)"),
              ("O1", "O2-", "0.4868(9)", "0.2500", "0.0735(11)", "?", "1.0"),
              ("O2", "O2-", "0.3050(7)", "0.0384(5)", "0.7238(8)", "0.80(5)", "0.5")]
pnma_aniso = [("O1", "0.0110(4)", "0.0090(4)", "0.0120(5)", "0", "-0.0010(3)", "0")]
doc = gemmi.cif.Document()
gemmi_block(doc, "lsmo", (5.4729, 7.7323, 5.5176, 90, 90, 90), "P n m a", None, pnma_ops, pnma_atoms, pnma_aniso)
gemmi_text = doc.as_string()
files["gemmi_pnma.cif"] = gemmi_text
# The same file with every data name and the block header in upper case.
upper = []
for line in gemmi_text.splitlines():
    s = line.lstrip()
    if s.startswith("_") or s.lower().startswith("data_"):
        word = s.split()[0]
        line = line.replace(word, word.upper(), 1)
    upper.append(line)
files["gemmi_pnma_upper.cif"] = "\n".join(upper) + "\n"
# The same file with every atom row wrapped after its third value.
wrapped, in_atoms = [], False
for line in gemmi_text.splitlines():
    s = line.strip()
    if s.startswith("_atom_site_") and not s.startswith("_atom_site_aniso"):
        in_atoms = True
    elif in_atoms and s and not s.startswith("_"):
        words = s.split()
        if len(words) == 8:
            wrapped += [" ".join(words[:3]), "   " + " ".join(words[3:])]
            continue
    elif s.startswith("loop_") or not s:
        in_atoms = False
    wrapped.append(line)
files["gemmi_pnma_wrapped.cif"] = "\n".join(wrapped) + "\n"

# An unquoted H-M symbol and no operators; a quoted Hall symbol alone.
doc = gemmi.cif.Document()
gemmi_block(doc, "unquoted_hm", (5.4307, 5.4307, 5.4307, 90, 90, 90), "Fd-3m", None, [],
            [("Si1", "Si", "0.125", "0.125", "0.125", "0.45(2)", "1.0")], [])
gemmi_block(doc, "hall_only", (6.1, 7.2, 8.3, 90, 90, 90), None, "-P 2ac 2n", [],
            [("Ca1", "Ca2+", "0.1", "0.25", "0.3", "0.7", "1.0"), ("C1", "C", "0.2", "0.35", "0.4", "0.9", "0.5")], [])
files["gemmi_blocks.cif"] = "data_global\n_audit_creation_method 'two blocks'\n\n" + doc.as_string()

# ---- SHELX files after the SHELX-97 manual -------------------------------------------------------
shx_common_atoms = """\
FVAR 1.2345 0.7
SI1   2  0.12340  0.23450  0.34560  11.00000  0.01210  0.01320  0.01430 =
         0.00110  0.00220  0.00330
O1    3  0.20000  0.30000  10.50000  21.00000  0.02100
O2    3  0.41000  0.12000  0.07000  -21.00000  0.01900
C1    1  0.31000  0.42000  0.18000  11.00000  0.02500
H1A   4  0.33000  0.44000  0.20000  11.00000 -1.20000
H1B   4  0.29000  0.40000  0.16000  11.00000 -1.50000
"""
shx_files = {
    "p21c.ins": """\
TITL Cell refinement of a test in P2(1)/c
REM  LATT and SYMM inside a remark: SYMM -X, -Y, -Z
CELL 0.71073 5.1234 6.2345 7.3456 90.000 101.520 90.000
ZERR 4 0.0003 0.0004 0.0005 0 0.012 0
LATT 1
SYMM -X, 0.5+Y, 0.5-Z
SFAC C SI O H
UNIT 8 4 16 12
L.S. 4
WGHT 0.1 0.2 0.3 0.4
""" + shx_common_atoms + "HKLF 4\nEND\n",
}
# SHELX's coding x = 10 m + p where the reading of the digits alone would
# differ: 20.5 is 0.5 fv(2), 15.5 is -4.5 fv(2) (not a fixed 5.5); deuterium
# is a hydrogen, so D2 rides on O1 and not on D1.
shx_files["coded.ins"] = """\
TITL Coded values of SHELX
CELL 0.71073 5.2000 6.3000 7.4000 90.000 90.000 90.000
ZERR 4 0.0003 0.0004 0.0005 0 0 0
LATT -1
SFAC C O D H
UNIT 1 1 2 1
FVAR 1.1 0.7
C1    1  20.50000  0.20000  0.30000  11.00000  0.02000
O1    2  0.40000  0.10000  0.30000  15.50000  0.03000
D1    3  0.45000  0.15000  0.35000  11.00000 -1.20000
D2    3  0.35000  0.05000  0.25000  11.00000 -1.50000
H1    4  0.30000  0.12000  0.33000  11.00000 -1.20000
HKLF 4
END
"""
latt_groups = {1: "-P 2ac 2n", -1: "P 2ac 2ab", 2: "-I 2 2", -2: "I 2 2", 3: "-R 3", -3: "R 3",
               4: "-F 2 2", -4: "F 2 2", 5: "-A 2 2", -5: "A 2 -2", 6: "-B 2 2", -6: "B 2 -2", 7: "-C 2 2", -7: "C 2 -2"}
for latt, hall in sorted(latt_groups.items()):
    g = sgtbx.space_group(hall)
    # SYMM lines: the operators of the group without the lattice
    # translations and without the inversion partners (cctbx's reduced set,
    # the inversion of these groups at the origin), identity left out.
    assert g.is_centric() == (latt > 0) and (latt < 0 or g.is_origin_centric())
    reps = [op for op in g.smx() if not op.is_unit_mx()]
    hexa = latt in (3, -3)
    cell = "4.9130 4.9130 5.4050 90.000 90.000 120.000" if hexa else "5.1111 6.2222 7.3333 90.000 90.000 90.000"
    name = "latt%s%d.res" % ("m" if latt < 0 else "p", abs(latt))
    symm = "".join("SYMM %s\n" % op.as_xyz().upper() for op in reps)
    shx_files[name] = ("TITL LATT %d from %s\nCELL 1.54056 %s\nZERR 2 0.0002 0.0002 0.0003 0 0 0\nLATT %d\n%s"
                       "SFAC C SI O H\nUNIT 1 1 1 1\nFVAR 0.8765 0.7\n" % (latt, hall, cell, latt, symm)
                       + shx_common_atoms +
                       "Q1    1  0.05000  0.06000  0.07000  11.00000  0.05000  1.23\n"
                       "Q2    1  0.15000  0.16000  0.17000  11.00000  0.05000  0.98\nHKLF 4\nEND\n")
files.update(shx_files)


# ---- expected structures ------------------------------------------------------------------------
def frac(v):
    f = Fraction(v).limit_denominator(24) % 1
    return "0" if f == 0 else "%d/%d" % (f.numerator, f.denominator)


def expected(name, block_no, xs, u_iso=None):
    out = ["FILE %s %d" % (name, block_no)]
    uc = xs.unit_cell()
    out.append("CELL " + " ".join("%.6f" % v for v in uc.parameters()))
    g = xs.space_group()
    out.append("ORDER %d" % g.order_z())
    for op in g.all_ops():
        r = op.r().as_double()
        t = op.t().as_double()
        out.append("OP " + " ".join("%d" % round(v) for v in r) + " " + " ".join(frac(v) for v in t))
    # Site symmetry within 0.01 angstrom: the library's tolerance, not the
    # half angstrom within which cctbx moves an atom onto a special position.
    sps = xs.crystal_symmetry().special_position_settings(min_distance_sym_equiv=0.01)
    for k, s in enumerate(xs.scatterers()):
        mult = sps.site_symmetry(s.site).multiplicity()
        occ = s.occupancy * mult / g.order_z()
        if s.flags.use_u_aniso():
            beta = adptbx.u_star_as_beta(s.u_star)
            kind, biso = "aniso", 0.0
        else:
            beta = (0.0,) * 6
            u = s.u_iso if u_iso is None else u_iso[k]
            kind, biso = "iso", 8.0 * math.pi ** 2 * u
        out.append("ATOM %s %.6f %.6f %.6f %.6f %d %s %.6f %s" % (
            s.label, s.site[0], s.site[1], s.site[2], occ, mult, kind, biso, " ".join("%.9e" % b for b in beta)))
    out.append("END")
    return out


def check_gemmi(path, block_name, xs):
    st = gemmi.read_small_structure(path) if block_name is None else None
    if st is None:
        doc = gemmi.cif.read(path)
        st = gemmi.make_small_structure_from_block(doc.find_block(block_name))
    p = xs.unit_cell().parameters()
    c = st.cell
    for a, b in zip(p, (c.a, c.b, c.c, c.alpha, c.beta, c.gamma)):
        assert abs(a - b) < 1e-4, (path, p, (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    sites = [s for s in st.sites]
    assert len(sites) == xs.scatterers().size(), (path, len(sites))
    for s, t in zip(xs.scatterers(), sites):
        assert s.label == t.label, (path, s.label, t.label)
        for a, b in zip(s.site, (t.fract.x, t.fract.y, t.fract.z)):
            assert abs(a - b) < 1e-6, (path, s.label)
        assert abs(s.occupancy - t.occ) < 1e-6, (path, s.label, s.occupancy, t.occ)
    # cctbx 2022.9 takes no B_iso_or_equiv (its U is then 0): gemmi's U.
    return [t.u_iso for t in sites]


def main():
    check = "--check" in sys.argv
    written = {}
    for name, text in files.items():
        written[os.path.join(strdir, name)] = text
    # Read back from the texts as they will stand on disk.
    tmp = os.path.join(os.path.dirname(os.path.abspath(__file__)), ".gen_structure_files_tmp")
    os.makedirs(tmp, exist_ok=True)
    lines = ["# generated by tools/gen_structure_files_cctbx.py (cctbx iotbx.cif, iotbx.shelx, sgtbx, adptbx; gemmi)"]
    for name in sorted(files):
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(files[name])
        if name.endswith(".cif"):
            structures = iotbx.cif.reader(file_path=path).build_crystal_structures()
            doc = gemmi.cif.read(path)
            names = [b.name for b in doc if b.name.lower() != "global"]
            for k, bname in enumerate(names):
                key = [n for n in structures if n.lower() == bname.lower()][0]
                xs = structures[key]
                if name.startswith("gemmi_"):
                    # gemmi 0.5.7 reads the older names only
                    lines += expected(name, k + 1, xs, check_gemmi(path, bname, xs))
                else:
                    lines += expected(name, k + 1, xs)
        else:
            with open(path) as f:
                xs = xray.structure.from_shelx(file=f, strictly_shelxl=False, min_distance_sym_equiv=0.01)
            lines += expected(name, 1, xs)
        os.remove(path)
    os.rmdir(tmp)
    written[os.path.join(fixdir, "structures_cctbx.txt")] = "\n".join(lines) + "\n"
    # A value coded -10 + p (free variable 1, the scale) is refused by cctbx,
    # as the library's reader refuses it.
    for bad in ("-10.40000", "-9.70000"):
        text = files["coded.ins"].replace("15.50000", bad)
        try:
            xray.structure.from_shelx(file=io.StringIO(text), strictly_shelxl=False)
        except Exception:
            continue
        raise AssertionError("cctbx reads the coded value " + bad)
    differ = False
    for path, text in sorted(written.items()):
        if check:
            old = open(path).read() if os.path.exists(path) else None
            if old != text:
                print("differs:", os.path.relpath(path, fixdir))
                differ = True
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    if check:
        print("differing" if differ else "identical")
        sys.exit(1 if differ else 0)


main()
