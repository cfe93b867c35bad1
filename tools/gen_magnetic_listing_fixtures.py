#!/usr/bin/python3
"""Expected listings and text dumps of magnetic space groups of the shipped
database Databases/magnetic_data.txt, written in plain Python from the
layout of the listing (no code of the suite is used):

  listing_unit_<g>.txt     the listing of group g written on a unit;
  listing_console_<g>.txt  the same on the console, the compact layout
                           (the bytes written; an unfinished last row has no
                           line end);
  listing_og_<g>.txt       group g of type 4 on a unit with the setting "OG";
  dump_<g>.txt             the text dump of group g.

Groups: 1339 (P6, type 1, hexagonal labels), 1507 (F231', type 2), 873
(P4_2'm'c, type 3), 23 (C_c2, type 4) and 1342 (P_c6, type 4, hexagonal).

The texts: Seitz symbols (label|t1,t2,t3) with the point-operator label of
the database, primed for time reversal; fractions with denominators up to
24, integers plain; translation texts ( 1/2,0, 1/2) with a blank for each
plus sign; Shubnikov symbols (x,-y+1/2,z;u,-v,w), coordinates written x, y,
z in that order, coefficients +-1 as signs, others as 2x, a constant last;
formats A, Aw (right-justified, or cut to w), Iw, Fw.d as in Fortran.
Rationals are turned into single-precision reals before they are written.

Packages: python3-numpy (float32 arithmetic), Python 3.11.
Run: /usr/bin/python3 tools/gen_magnetic_listing_fixtures.py [--check]
"""
import os
import shlex
import sys
from fractions import Fraction

import numpy as np

import krsl_tables as kt

DATA = os.path.join(kt.ROOT, "Databases", "magnetic_data.txt")
OUT = os.path.join(kt.ROOT, "tests", "fixtures", "magnetic_groups")

GROUPS = [1339, 1507, 873, 23, 1342]


# ---- the database ------------------------------------------------------------------------

class Reader:
    def __init__(self, path):
        self.lines = open(path).read().split("\n")
        self.i = 0

    def rec(self, n):
        vals = []
        while True:
            vals += shlex.split(self.lines[self.i])
            self.i += 1
            if len(vals) >= n:
                return vals


def matrix(v):
    """Nine integers, the first index fastest, as rows."""
    v = [int(x) for x in v]
    return [[v[r + 3 * c] for c in range(3)] for r in range(3)]


def counted_list(rd, width):
    """A count record, then the list of that many entries of `width`
    integers in one record (an empty list still takes its line)."""
    n = int(rd.rec(1)[0])
    if n == 0:
        rd.i += 1
        return []
    v = [int(x) for x in rd.rec(width * n)]
    return [v[width * j:width * j + width] for j in range(n)]


def read_setting(rd):
    ops = counted_list(rd, 6)
    lat = counted_list(rd, 4)
    s = int(rd.rec(1)[0])
    sites = []
    for _ in range(s):
        p, m, letter = rd.rec(3)
        positions = []
        for _ in range(int(p)):
            x = [int(y) for y in rd.rec(22)]
            positions.append((x[0:3], x[3], matrix(x[4:13]), matrix(x[13:22])))
        sites.append((int(p), int(m), letter, positions))
    return {"ops": ops, "lat": lat, "sites": sites}


def read_database():
    rd = Reader(DATA)
    labels = []
    for _ in range(72):
        t = rd.rec(12)
        labels.append(t[1])
    groups = {}
    for g in range(1, 1652):
        lab = rd.rec(10)
        t = int(rd.rec(1)[0])
        gr = {"nlabel_bns": lab[2], "unified": lab[3], "bns": lab[4], "nlabel_og": lab[8], "og": lab[9], "type": t}
        if t == 4:
            x = [int(y) for y in rd.rec(13)]
            gr["bnsog"] = (matrix(x[0:9]), x[9:12], x[12])
        gr["B"] = read_setting(rd)
        if t == 4:
            gr["O"] = read_setting(rd)
        groups[g] = gr
    return labels[:48], labels[48:], groups


# ---- texts ---------------------------------------------------------------------------------

def f32(n, d):
    return np.float32(np.float32(n) / np.float32(d))


def fraction(n, d):
    """The text of n/d: "+1/2", "-1/4", "0", "+1", "-2"."""
    f = Fraction(n, d)
    if f.denominator == 1:
        return "+%d" % f.numerator if f > 0 else "%d" % f.numerator
    assert f.denominator <= 24 and abs(f.numerator) <= 24
    return ("+" if f > 0 else "-") + "%d/%d" % (abs(f.numerator), f.denominator)


def seitz(label, op):
    t = ",".join(fraction(op[1 + k], op[4]) for k in range(3)).replace("+", "")
    s = "(" + label + "|" + t + ")"
    return s + "'" if op[5] == -1 else s


def transl(v, d):
    return "(" + ",".join(fraction(v[k], d).replace("+", " ") for k in range(3)) + ")"


def component(row, letters, t):
    c = ""
    for k, letter in zip(row, letters):
        if k == 1:
            c += "+" + letter
        elif k == -1:
            c += "-" + letter
        elif k != 0:
            c += ("+" if k > 0 else "") + str(k) + letter
    if t is not None and t != 0:
        c += fraction(t.numerator, t.denominator)
    if c.startswith("+"):
        c = c[1:]
    return c or "0"


def triplet(m, letters, t=None):
    return ",".join(component(m[i], letters, t[i] if t else None) for i in range(3))


def shubnikov(xyz, mag, fract, denom):
    t = [Fraction(fract[k], denom) for k in range(3)]
    return "(" + triplet(xyz, "xyz", t) + ";" + triplet(mag, "uvw") + ")"


def transformation(m, origin, denom):
    o = ",".join(fraction(origin[k], denom) for k in range(3)).replace("+", "")
    return "(" + o + "; " + triplet(m, "abc") + ")"


def a(text, w):
    return text[:w] if len(text) >= w else " " * (w - len(text)) + text


def i(n, w):
    s = "%d" % n
    return "*" * w if len(s) > w else " " * (w - len(s)) + s


def f84(x):
    return "%8.4f" % float(x)


def cut(text, n):
    return text[:n]


# ---- the listing ---------------------------------------------------------------------------

class Out:
    def __init__(self):
        self.text = ""

    def rec(self, s):
        self.text += s + "\n"

    def open(self, s):
        self.text += s


def listing(g, gr, labels, compact, setting=None):
    o = Out()
    t4 = gr["type"] == 4
    which = setting[:3] if setting is not None and t4 else "BNS"
    which = which.rstrip()
    o.rec(" ")
    o.rec("")
    o.rec(" Group Ordering Number (BNS): " + i(g, 4))
    o.rec("         Magnetic Group type: " + i(gr["type"], 4))
    bns = cut("BNS:" + gr["nlabel_bns"].ljust(12)[:12] + " " + gr["bns"][:14], 34).ljust(34)
    og = cut(" OG:" + gr["nlabel_og"].ljust(12)[:12] + " " + gr["og"][:14], 34).ljust(34)
    o.rec("      Magnetic Group Symbols: " + bns + og)
    o.rec("  UNI Magnetic Group Symbol : " + cut("UNI:" + gr["unified"][:27], 34).ljust(34))
    if t4:
        m, orig, d = gr["bnsog"]
        o.rec("       OG-BNS transformation: " + cut(transformation(m, orig, d), 30))
        dash = "   ----------------------------------- "
        o.rec("")
        o.rec(dash)
        o.rec("   Belov-Neronova-Smirnova Description ")
        o.rec(dash)
        o.rec("")
        o.rec("   Number of BNS operators: " + i(len(gr["B"]["ops"]), 3))
    else:
        dash = "   ------------------------- "
        o.rec("")
        o.rec(dash)
        o.rec("   Common BNS-OG Description ")
        o.rec(dash)
        o.rec("")
        o.rec("   Number of operators: " + i(len(gr["B"]["ops"]), 3))
    operators(o, g, gr["B"], labels)
    o.rec(("  Number of BNS lattice translations: " if t4 else "  Number of lattice translations: ")
          + i(len(gr["B"]["lat"]), 3))
    translations(o, gr["B"], compact)
    if which == "BNS":
        wyckoff(o, gr["B"], compact, "  Number of BNS Wyckoff positions: " if t4 else "  Number of Wyckoff positions: ",
                False)
    if not t4:
        return o.text
    o.rec("  ")
    dash = "   ------------------------------- "
    o.rec("")
    o.rec(dash)
    o.rec("   Opechowski-Guccione Description ")
    o.rec(dash)
    o.rec("")
    o.rec("   Number of OG operators: " + i(len(gr["O"]["ops"]), 3))
    operators(o, g, gr["O"], labels)
    o.rec("  Number of OG lattice translations: " + i(len(gr["O"]["lat"]), 3))
    translations(o, gr["O"], compact)
    if which == "OG":
        wyckoff(o, gr["O"], compact, "  Number of OG Wyckoff positions: ", True)
    o.rec("  ")
    return o.text


def operators(o, g, block, labels):
    table = labels[1] if 1231 <= g <= 1502 else labels[0]
    for n, op in enumerate(block["ops"], 1):
        o.open("   #" + i(n, 3) + ": " + a(seitz(table[op[0] - 1], op), 25))
        if n % 4 == 0:
            o.rec("  ")
    o.rec("  ")


def translations(o, block, compact):
    for n, v in enumerate(block["lat"], 1):
        text = transl(v[0:3], v[3])
        if compact:
            o.open("   #" + i(n, 3) + ": " + a(text, 20))
            if n % 4 == 0:
                o.rec("  ")
        else:
            o.rec("   #" + i(n, 3) + ": " + a(text, 20) + "    " + "".join(f84(f32(v[k], v[3])) for k in range(3)))


def wyckoff(o, block, compact, caption, og):
    o.rec("  ")
    o.rec(caption + i(len(block["sites"]), 3))
    for k, (p, m, letter, positions) in enumerate(block["sites"], 1):
        o.rec("  ")
        o.rec("   Wyckoff site #" + i(k, 3) + ": " + i(p, 4) + i(m, 4) + letter)
        for n, (fract, denom, xyz, mag) in enumerate(positions, 1):
            symbol = cut(shubnikov(xyz, mag, fract, denom), 35)
            if compact:
                o.open("   #" + i(n, 3) + ": " + a(symbol, 35))
                if n % 3 == 0:
                    o.rec("  ")
            elif og:
                o.rec("   #" + i(n, 3) + ": " + a(symbol, 35))
            else:
                o.rec("   #" + i(n, 3) + ": " + symbol)


def dump(g, gr, labels):
    o = Out()
    bns = cut("BNS:" + gr["nlabel_bns"] + " " + gr["bns"][:14], 34).rstrip()
    og = cut(" OG:" + gr["nlabel_og"] + " " + gr["og"][:14], 34).rstrip()
    uni = cut("UNI:" + gr["unified"][:27], 34).rstrip()
    o.rec("Group Number:" + i(g, 5) + " " + bns + " " + og + uni)
    o.rec("Group Type:" + i(gr["type"], 5))
    if gr["type"] == 4:
        m, orig, d = gr["bnsog"]
        o.rec(cut(transformation(m, orig, d), 30))
    table = labels[1] if 1231 <= g <= 1502 else labels[0]
    for key, tag in (("B", ""), ("O", "OG")):
        if key not in gr:
            continue
        block = gr[key]
        o.rec(("# Operators (OG) :" if tag else "# Operators:") + i(len(block["ops"]), 4))
        for op in block["ops"]:
            o.rec(seitz(table[op[0] - 1], op))
        o.rec(("# Lattice vectors (OG):" if tag else "# Lattice vectors:") + i(len(block["lat"]), 4))
        for v in block["lat"]:
            o.rec(transl(v[0:3], v[3]))
        o.rec(("# Wyckoff sites (OG):" if tag else "# Wyckoff sites:") + i(len(block["sites"]), 4))
        for k, (p, m, letter, positions) in enumerate(block["sites"], 1):
            o.rec("Wyckoff site #" + i(k, 3) + ": " + i(p, 4) + i(m, 4) + letter)
            for fract, denom, xyz, mag in positions:
                o.rec(cut(shubnikov(xyz, mag, fract, denom), 35))
    return o.text


def main():
    args = kt.main_args(__doc__)
    nonhex, hexa, groups = read_database()
    labels = (nonhex, hexa)
    files = {}
    for g in GROUPS:
        gr = groups[g]
        files["listing_unit_%d.txt" % g] = listing(g, gr, labels, False)
        files["listing_console_%d.txt" % g] = listing(g, gr, labels, True)
        files["dump_%d.txt" % g] = dump(g, gr, labels)
        if gr["type"] == 4 and g == 23:
            files["listing_og_%d.txt" % g] = listing(g, gr, labels, False, "OG")
    ok = True
    for name, text in files.items():
        ok = kt.emit(os.path.join(OUT, name), text, args.check) and ok
    sys.exit(0 if ok else 1)

if __name__ == "__main__":
    main()
