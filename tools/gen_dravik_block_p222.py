#!/usr/bin/python3
"""Block file of the shipped dravik example (P 2 2 2, k = 0, axial vectors,
one atom in a general position), computed here from first principles and
written as the control-file block is defined: tests/fixtures/irreps/p222_k0.qm.

The operators are taken in the order of the program's group of k (1, 2z, 2y,
2x) and the four one-dimensional representations in the order of its
listing (characters of the point group 222: A, B1, B2, B3 with the 2z, 2y,
2x columns (1 1 1), (1 -1 -1), (-1 1 -1), (-1 -1 1)).  At k = 0 the basis
function of axis alpha for representation nu puts chi_nu(g) R_g e_alpha on the
atom g x (axial vectors: det R = 1 for these rotations), normalised so that
its largest real component is +1 or -1.

Run once: /usr/bin/python3 tools/gen_dravik_block_p222.py > tests/fixtures/irreps/p222_k0.qm
"""

ops = [  # (Jones-faithful symbol, rotation rows)
    ("x,y,z", ((1, 0, 0), (0, 1, 0), (0, 0, 1))),
    ("-x,-y,z", ((-1, 0, 0), (0, -1, 0), (0, 0, 1))),
    ("-x,y,-z", ((-1, 0, 0), (0, 1, 0), (0, 0, -1))),
    ("x,-y,-z", ((1, 0, 0), (0, -1, 0), (0, 0, -1))),
]
chars = [(1, 1, 1, 1), (1, 1, -1, -1), (1, -1, 1, -1), (1, -1, -1, 1)]
x0 = (0.12, 0.25, 0.33)


def apply(r, v):
    return tuple(sum(r[i][j] * v[j] for j in range(3)) for i in range(3))


atoms = [apply(r, x0) for _, r in ops]  # general position: four atoms, one per operator
m = len(atoms)

out = []
dash = "   " + "-" * 32
out += [dash, "   Output of Dravik for Quelmark", dash,
        "   The group of lines starting with the symbol of space groups and ",
        "   finishing with the last keyword BASI, may be pasted into the PCR file", "  "]
for nu, chi in enumerate(chars, start=1):
    funcs = []
    for alpha in range(3):
        e = [0, 0, 0]
        e[alpha] = 1
        f = [[0, 0, 0] for _ in range(m)]
        for g, (_, r) in enumerate(ops):
            img = apply(r, e)
            for c in range(3):
                f[g][c] += chi[g] * img[c]
        big = max(abs(v) for a in f for v in a)
        funcs.append([[v / big for v in a] for a in f])
    if nu == 1:
        out.append("                 X       Y       Z           for site:  1")
        for j, (sym, _) in enumerate(ops):
            xyz = "".join("%8.4f" % v for v in atoms[j])
            out.append(" -> %-8s: %s  : %-60s" % ("Fe_%d" % (j + 1), xyz, "(" + sym + ")"))
    out.append("")
    out.append(" => Basis functions of Representation IRrep(%3d) of dimension %3d contained%3d times in GAMMA"
               % (nu, 1, 3))
    out.append("    Representation number    : %2d for Site: %2d" % (nu, 1))
    out.append("    Number of basis functions: %2d" % len(funcs))
    out.append("")
    out.append(" ----- Block-of-lines for PCR start just below this line")
    out.append("P -1" + " " * 27 + "<--Space group symbol for hkl generation")
    out.append("! Nsym   Cen  Laue Ireps N_Bas ")
    out.append("%6d%6d%6d%6d%6d" % (m, 1, 1, -1, len(funcs)))
    out.append("! Real(0)-Imaginary(1) indicator for Ci")
    out.append("".join("%3d" % 0 for _ in funcs))
    for j, (sym, _) in enumerate(ops):
        out.append("SYMM %-60s" % sym)
        out.append(("BASR " + " ".join("".join("%3d" % round(v) for v in f[j]) for f in funcs)).rstrip())
        out.append(("BASI " + " ".join("".join("%3d" % 0 for _ in range(3)) for _ in funcs)).rstrip())
    out.append(" ----- End-of-block of lines for PCR ")
print("\n".join(out))
