"""Reference table of symmetry-operator symbols and their rotation parts.

Every distinct operator of the 230 space groups (reference settings) and
the change-of-basis operators of every tabulated setting, as cctbx writes
them: one line "symbol|r11 r12 r13 r21 r22 r23 r31 r32 r33|t1 t2 t3" with
row k of the matrix holding the coefficients of expression k.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1), Python 3.11.
Run: /usr/bin/python3 tools/gen_operator_symbols.py > tests/fixtures/string_utilities/operator_symbols.txt
"""
from fractions import Fraction
from cctbx import sgtbx

seen = {}


def add(op):
    xyz = op.as_xyz()
    # Coefficients written as products (1/3*x) are not of the symbol form.
    if xyz in seen or "*" in xyz:
        return
    r = [Fraction(x).limit_denominator(48) for x in op.r().as_double()]
    t = [Fraction(x).limit_denominator(48) for x in op.t().as_double()]
    seen[xyz] = (r, t)


for n in range(1, 231):
    for op in sgtbx.space_group_info(n).group():
        add(op)
for sym in sgtbx.space_group_symbol_iterator():
    info = sgtbx.space_group_info(sym.universal_hermann_mauguin())
    cb = info.change_of_basis_op_to_reference_setting()
    add(cb.c())
    add(cb.c_inv())

for xyz, (r, t) in seen.items():
    print(xyz + "|" + " ".join(str(x) for x in r) + "|" + " ".join(str(x) for x in t))
