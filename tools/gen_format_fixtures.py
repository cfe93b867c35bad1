#!/usr/bin/env python3
"""Generates the format fixtures of the text-record tests from the GNU Fortran
runtime.

Builds tools/gen_format_fixtures.f90 with gfortran, feeds it the cases below,
and writes
  tests/fixtures/text_records/format_tables.txt  (hand-picked cases by topic)
  tests/fixtures/text_records/format_random.txt  (random differential cases)

Fixture lines are tab-separated:
  W <topic> <kind> <format> <values> <iostat> <records...>
  R <topic> <kind> <format> <records> <iostat> <item count> <values...>
The kind li (reads only) stands for logical and integer items in turn.
Values of a write are joined by ","; reals are the hexadecimal bits of their
IEEE representation; texts and records are enclosed in [ ].  The records of
a read are joined by the two characters "\\n", and "\\t" stands for a tab
(no case contains a backslash).

Packages: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1), Python 3 (standard library
only; 3.11 used).
Run from the repository root:  python3 tools/gen_format_fixtures.py
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "tests", "fixtures", "text_records")


def f32_bits(x):
    return "%08X" % struct.unpack(">I", struct.pack(">f", x))[0]


def f64_bits(x):
    return "%016X" % struct.unpack(">Q", struct.pack(">d", x))[0]


def f32(x):
    """x rounded to single precision."""
    return struct.unpack(">f", struct.pack(">f", x))[0]


INF = float("inf")
NAN = float("nan")


class Case:
    def __init__(self, op, topic, kind, fmt, values=None, recs=None, tlen=0):
        self.op, self.topic, self.kind, self.fmt = op, topic, kind, fmt
        self.values = values or []
        self.recs = recs or []
        self.tlen = tlen
        self.result = None


def value_lines(kind, values):
    """Encodes the values of a write for the Fortran driver."""
    out = []
    if kind in ("i4", "i8"):
        out += [str(v) for v in values]
    elif kind in ("r4", "x4"):
        out += [f32_bits(v) for v in values]
    elif kind in ("r8", "x8"):
        out += [f64_bits(v) for v in values]
    elif kind == "l":
        out += ["T" if v else "F" for v in values]
    elif kind == "c":
        for v in values:
            out += [str(len(v)), v]
    elif kind == "ir":
        for k in range(0, len(values), 2):
            out += [str(values[k]), f32_bits(values[k + 1])]
    elif kind == "mix":
        i, r, d, l, c = values
        out += [str(i), f32_bits(r), f64_bits(d), "T" if l else "F", str(len(c)), c]
    return out


def fixture_values(kind, values):
    """The values column of a write line."""
    if kind in ("i4", "i8"):
        return ",".join(str(v) for v in values)
    if kind in ("r4", "x4"):
        return ",".join(f32_bits(v) for v in values)
    if kind in ("r8", "x8"):
        return ",".join(f64_bits(v) for v in values)
    if kind == "l":
        return ",".join("T" if v else "F" for v in values)
    if kind == "c":
        return ",".join("[" + v + "]" for v in values)
    if kind == "ir":
        return ",".join(str(values[k]) if k % 2 == 0 else f32_bits(values[k]) for k in range(len(values)))
    if kind == "mix":
        i, r, d, l, c = values
        return ",".join([str(i), f32_bits(r), f64_bits(d), "T" if l else "F", "[" + c + "]"])
    raise ValueError(kind)


def run_gfortran(cases):
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "gen")
        subprocess.run(["gfortran", "-O0", "-o", exe, os.path.join(ROOT, "tools", "gen_format_fixtures.f90")],
                       check=True)
        lines = []
        for c in cases:
            if c.op == "W":
                lines += ["W", c.kind, str(len(c.fmt)), c.fmt, str(len(c.values) if c.kind != "mix" else 1)]
                lines += value_lines(c.kind, c.values)
            else:
                lines += ["R", "%s %d" % (c.kind, c.tlen), str(c.values), str(len(c.fmt)), c.fmt, str(len(c.recs))]
                for r in c.recs:
                    lines += [str(len(r)), r]
        with open(os.path.join(tmp, "cases.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run([exe], cwd=tmp, check=True)
        with open(os.path.join(tmp, "out.txt")) as f:
            out = f.read().split("\n")
    # parse the results in order
    k = 0
    for c in cases:
        if c.op == "W":
            assert out[k] == "@@CASE", out[k]
            k += 1
            recs = []
            while not out[k].startswith("@@END "):
                recs.append(out[k])
                k += 1
            ios = int(out[k].split()[1])
            k += 1
            c.result = (ios, recs[:-1])
        else:
            assert out[k].startswith("@@READ "), out[k]
            ios = int(out[k].split()[1])
            k += 1
            vals = []
            while out[k] != "@@END":
                vals.append(out[k])
                k += 1
            k += 1
            c.result = (ios, vals)


def fixture_line(c):
    ios, res = c.result
    for s in [c.fmt] + c.recs + res:
        assert "\\" not in s, s
    assert "\t" not in c.fmt
    res = [s.replace("\t", "\\t") for s in res]
    c = Case(c.op, c.topic, c.kind, c.fmt, c.values, [s.replace("\t", "\\t") for s in c.recs], c.tlen)
    if c.op == "W":
        vals = fixture_values(c.kind, c.values)
        return "\t".join(["W", c.topic, c.kind, c.fmt, vals, str(ios)] + ["[" + r + "]" for r in res])
    kind = c.kind + (str(c.tlen) if c.kind == "c" else "")
    return "\t".join(["R", c.topic, kind, c.fmt, "\\n".join(c.recs), str(ios), str(c.values)] + res)


# ---- hand-picked cases ------------------------------------------------------------

def tables():
    cs = []

    def w(topic, kind, fmt, *values):
        cs.append(Case("W", topic, kind, fmt, list(values)))

    def r(topic, kind, fmt, recs, n=1, tlen=0):
        if isinstance(recs, str):
            recs = [recs]
        cs.append(Case("R", topic, kind, fmt, n, recs, tlen))

    # I editing
    ints = [0, 1, -1, 7, 42, -42, 999, -999, 99999, -99999, 2147483647, -2147483648]
    for f in ["(i1)", "(i2)", "(i3)", "(i5)", "(i12)", "(i0)", "(i5.3)", "(i3.0)", "(i0.0)", "(i6.6)",
              "(sp,i5)", "(sp,i0)", "(ss,i4)", "(I4)"]:
        for v in ints:
            w("int", "i4", f, v)
    for v in [0, 1234567890123, -9223372036854775807 - 1, 9223372036854775807]:
        for f in ["(i20)", "(i0)", "(i12)", "(i25.22)"]:
            w("int", "i8", f, v)

    # F editing
    fvals = [0.0, -0.0, 0.5, -0.5, 0.125, 0.375, 1.5, 2.5, -2.5, 9.9996, 99.995, 1e-5, -0.004, 0.05,
             123456.7, 1e20, 3.25, 1.0 / 3.0, -2.0 / 3.0, 1e-40, INF, -INF, NAN]
    for f in ["(f5.2)", "(f8.3)", "(f3.0)", "(f4.0)", "(f10.0)", "(f4.1)", "(f2.1)", "(f3.2)", "(f4.2)",
              "(f0.2)", "(f0.0)", "(f0.5)", "(f12.6)", "(f9.2)", "(sp,f8.2)", "(2p,f8.3)", "(-1p,f8.2)",
              "(-3p,f8.1)", "(F6.3)"]:
        for v in fvals:
            w("fixed", "r4", f, f32(v) if math.isfinite(v) else v)
    for f in ["(f25.17)", "(f40.1)", "(f8.3)", "(f0.3)", "(f30.20)"]:
        for v in [0.1, 1.0 / 3.0, 1e22, 1e30, 2.0 ** -30, 0.125, 5e-324, 1.7976931348623157e308, -0.0]:
            w("fixed", "r8", f, v)

    # E, D, ES, EN editing
    evals = [0.0, -0.0, 1.0, -1.0, 1.5, 9.99996, 0.099996, 12345.0, 999.96, 99.96, 0.99996, 9.99e-4,
             0.001234, -1e-30, 1e-40, 3.4e38, 1e-45, INF, -INF, NAN]
    for f in ["(e12.4)", "(e10.3)", "(e9.3)", "(e8.3)", "(e7.3)", "(e15.7)", "(e12.4e1)", "(e12.4e3)",
              "(e12.3e1)", "(1pe12.4)", "(2pe12.4)", "(-2pe12.4)", "(1pe10.0)", "(3pe12.4)", "(5pe12.4)",
              "(6pe12.4)", "(-4pe12.4)", "(e10.0)", "(d12.4)", "(1pd12.4)", "(es12.4)", "(es10.0)", "(es12.3e1)",
              "(es9.2)", "(en12.4)", "(en10.1)", "(en12.3e3)", "(en9.1)", "(sp,e12.4)", "(E12.4)", "(eS12.4)"]:
        for v in evals:
            # gfortran's EN of a subnormal single value loses a rounding digit
            if f.startswith("(en") and 0 < abs(v) < 1.2e-38:
                continue
            w("exponent", "r4", f, f32(v) if math.isfinite(v) else v)
    for f in ["(e12.4)", "(e25.16)", "(e25.16e3)", "(es24.16)", "(en14.4)", "(d25.16)", "(e10.3)", "(1pe14.6)"]:
        for v in [1e-300, 1e300, 1e100, 1e-100, 1e-99, 9.99999e99, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
                  0.1, -1.0 / 3.0, 0.0]:
            w("exponent", "r8", f, v)

    # G editing: the boundaries at 0.1 and 10^d, rounding across them
    gvals = [0.0, -0.0, 9.9996, 0.09999, 0.09994, 0.099996, 0.1, 0.09995, 12345.0, 9999.4, 9999.5, 9999.6,
             999.96, 99.996, 9.99949, 9.9995, 1.0, 1.5, -1.5, 0.5, 100.0, 1e-5, 1e-20, 1e8, 123456.0, 3.4e38,
             1e-45, INF, -INF, NAN]
    for f in ["(g10.4)", "(g12.4)", "(g12.5)", "(g14.6e3)", "(g12.4e3)", "(g8.2)", "(g6.1)", "(g5.4)", "(g8.4)",
              "(g15.7)", "(g12.3)", "(g11.4)", "(1pg12.4)", "(2pg12.4)", "(-1pg12.4)", "(sp,g12.4)", "(g0)",
              "(g0.3)", "(g0.5)", "(G10.4)", "(g9.1)", "(g10.1)"]:
        for v in gvals:
            w("general", "r4", f, f32(v) if math.isfinite(v) else v)
    for f in ["(g25.16)", "(g25.17)", "(g12.4)", "(g0)", "(g0.3)", "(g14.6)", "(g15.6e3)"]:
        for v in [0.0, 0.1, 0.09999999999999999, 1.0 / 3.0, 1e15, 1e16, 1e17, 9999999999999998.0, 1e-5, 1e300,
                  1e-300, 99999.95, 999999.5, 0.099999995, -2.5, 5e-324]:
            w("general", "r8", f, v)
    for f in ["(g12.4)", "(g0)", "(g5.2)", "(g1.1)"]:
        for v in [5, -123456, 0, 2147483647]:
            w("general", "i4", f, v)
        for v in [True, False]:
            w("general", "l", f, v)
        for v in ["abc", "", "abcdefghijklmn"]:
            w("general", "c", f, v)

    # L and A editing
    for f in ["(l1)", "(l5)", "(l0)", "(l)", "(L3)"]:
        for v in [True, False]:
            w("logical", "l", f, v)
    for f in ["(a)", "(a1)", "(a3)", "(a8)", "(A5)"]:
        for v in ["abcdef", "abc", "", "x y ", "  lead"]:
            w("text", "c", f, v)

    # literals, positions, records, signs, scale factors
    w("layout", "i4", "('x=',i3,' y')", 5)
    w("layout", "i4", '("say ""hi""",i2)', 5)
    w("layout", "i4", "('it''s',i2)", 5)
    w("layout", "i4", "(5hhello,i2)", 3)
    w("layout", "i4", "(t5,i3)", 7)
    w("layout", "i4", "(i3,t2,'X')", 123)
    w("layout", "i4", "(i6,tl3,'X')", 123456)
    w("layout", "i4", "(i3,tr4,i3)", 1, 2)
    w("layout", "i4", "(i3,5x)", 1)
    w("layout", "i4", "(i3,t20)", 1)
    w("layout", "i4", "(t10,i3,t1,i3)", 1, 2)
    w("layout", "i4", "(i3,tl10,i3)", 1, 2)
    w("layout", "i4", "(i3/i3//i3)", 1, 2, 3)
    w("layout", "i4", "(i3/)", 1)
    w("layout", "i4", "(/i3)", 1)
    w("layout", "i4", "(3/i3)", 1)
    w("layout", "i4", "(i3 , 2 x , i3)", 1, 2)
    w("layout", "i4", "( 2 I 3 )", 10, 20)
    w("layout", "i4", "(i3,x,i3)", 1, 2)
    w("layout", "i4", "(\"a\",i3,\"b\",i3,\"c\")", 1)
    w("layout", "i4", "(\"a\",i3,\"b\",i3,\"c\")")
    w("layout", "i4", "(\"a\",i3,:,\"b\",i3,\"c\")", 1)
    w("layout", "i4", "(i3,3(i3),:,'lit')", 1, 2, 3, 4)
    w("layout", "i4", "(i3,3(i3),'lit')", 1, 2, 3, 4)
    w("layout", "i4", "('only text')")
    w("layout", "i4", "()")
    w("layout", "i4", "('ab')", 1)
    w("layout", "r4", "(sp,f6.2,ss,f6.2,s,f6.2,sp,e11.3)", 1.5, 1.5, 1.5, 1.5)
    w("layout", "r4", "(2p,f8.3,e12.4,-2p,e12.4,f8.3,1p,g12.4,g12.4)", 1.5, 1.5, 1.5, 1.5, 1.5, 1e8)
    w("layout", "r4", "(1p,2e12.4,0p,e12.4)", 1.5, 2.5, 3.5)
    w("layout", "r4", "(1pe12.4,f8.3)", 1.5, 1.5)
    # modes last through "/" and reversion; ES and EN ignore the scale factor
    w("layout", "i4", "(sp,i3/i3)", 1, 2)
    w("layout", "r4", "(1pe12.4,es12.4,en12.4,f8.3)", 1.5, 1.5, 1.5, 1.5)
    w("layout", "r4", "(-2p,es12.4,en12.4,e12.4)", 1.5, 1.5, 1.5)
    w("layout", "r4", "(1p,g12.4,f8.3,g12.4,e12.4)", 1e-3, 1.5, 1.5, 1.5)
    w("layout", "r4", "(3p,d12.4,f8.3)", 0.15, 0.15)
    # positions: overwriting backwards, moving left of the record start, trailing moves
    w("layout", "c", "(a,t1,a)", "abcdef", "xy")
    w("layout", "c", "(a,t3,a)", "abcdef", "XY")
    w("layout", "c", "(a,tl3,a)", "abcdef", "X")
    w("layout", "c", "(t20,a,t1,a)", "end", "start")
    w("layout", "c", "(a,tl10,a)", "abc", "Z")
    w("layout", "i4", "(i5,tl2,tr4,i3)", 1, 2)
    w("layout", "i4", "(tl5,i3)", 1)
    w("layout", "i4", "(i3,tr3)", 1)
    w("layout", "i4", "(i3,3x,tl3)", 1)
    w("layout", "i4", "(i3,t1)", 1)

    # repeat counts, groups and format reversion
    w("reversion", "i4", "(3i3)", 1, 2, 3, 4, 5, 6, 7)
    w("reversion", "i4", "(i3)", 1, 2, 3)
    w("reversion", "i4", "(2i3,/,i4)", 1, 2, 3, 4, 5, 6)
    w("reversion", "i4", "(i2,2(i3,i4))", *range(1, 12))
    w("reversion", "i4", "(i2,2(i3,(i4)))", *range(1, 12))
    w("reversion", "i4", "(i2,(i3),2(i4))", *range(1, 12))
    w("reversion", "i4", "('head',i2,2(' g',i3),' tail')", *range(1, 9))
    w("reversion", "i4", "(2(2(i2,'.'),'|'))", *range(1, 12))
    w("reversion", "i4", "(1x,3(i2,:,','))", *range(1, 8))
    w("reversion", "ir", "(i3,2(f5.1,i3))", 1, 2.0, 3, 4.0, 5, 6.0, 7, 8.0, 9, 10.0)
    w("reversion", "ir", "(i3,f6.2)", 1, 2.5, 3, 4.5, 5, 6.5)
    w("reversion", "ir", "(2(i3,f6.1),/)", 1, 2.5, 3, 4.5, 5, 6.5)
    w("reversion", "ir", "(i4,3x,f8.3,t2,'#')", 1, 2.5, 3, 4.5)
    w("reversion", "r4", "(3f10.4)", *[f32(0.1 * k) for k in range(1, 11)])
    w("reversion", "r4", "(5(1x,f6.2))", *[f32(k * 1.25) for k in range(12)])
    w("reversion", "r4", "('x',2(1x,f6.2,:,';'))", *[f32(k * 1.25) for k in range(5)])
    w("reversion", "i4", "(i3,('x'))", 1, 2)
    w("reversion", "i4", "(sp,2i4)", 1, 2, 3, 4)
    w("reversion", "r4", "(1p,e12.4,(f8.3))", 1.5, 2.5, 3.5)
    w("reversion", "r4", "(2x,1p,2(e10.2,f7.2))", 1.5, 2.5, 3.5, 4.5, 5.5)
    w("reversion", "i4", "(i2,t6,(i2,tl4,i1))", 1, 2, 3, 4, 5)

    # wide fields: every digit of the exact binary value
    for f in ["(f60.50)", "(e70.60)", "(es70.60)", "(en70.60)", "(g70.60)", "(f400.1)"]:
        for v in [1.0 / 3.0, 2.0 ** -60, 1.7976931348623157e308, 0.0]:
            w("wide", "r8", f, v)
        w("wide", "r4", f, f32(0.1))
    w("wide", "i4", "(i60.50)", -12345)

    # complex items take two descriptors
    w("mixed", "x4", "(2f8.3)", 1.5, -2.0, 0.5, 0.25)
    w("mixed", "x8", "(f8.3,1x,e12.4)", 1.5, -2.0, 1e10, 1e-10)
    w("mixed", "x8", "('(',g0,',',g0,')')", 1.5, -2.0)

    # items of several kinds; a descriptor that does not take the item
    w("mixed", "mix", "(i3,f6.2,e12.4,l2,a)", 12, 1.5, -2.5e-3, True, "abc")
    w("mixed", "mix", "(5g12.4)", 12, 1.5, -2.5e-3, True, "abc")
    w("mixed", "mix", "(i3,1x,g0,1x,g0,1x,g0,1x,g0)", -7, 1.5, 1e10, False, "xyz")
    w("mixed", "mix", "(i3,2f8.3,l3,a6)", 1, 2.0, 3.0, False, "text")
    w("mixed", "mix", "(i3,i3)", 1, 2.0, 3.0, False, "text")
    w("mixed", "mix", "(f8.3)", 1, 2.0, 3.0, False, "text")
    w("mixed", "mix", "(i3,f8.3,f8.3,i3,a)", 1, 2.0, 3.0, False, "text")
    w("mixed", "mix", "(i3,f8.3,f8.3,l2,f5.1)", 1, 2.0, 3.0, False, "text")
    w("mixed", "mix", "(i3,2e12.4e1,l1,a)", 1, 2.0, 3e15, True, "t")

    # free-form output
    w("free", "i4", "*", 1, 2, -5)
    w("free", "i4", "*", 2147483647, -2147483648, 0)
    w("free", "i8", "*", 1234567890123, -9223372036854775807 - 1, 0)
    w("free", "r4", "*", 1.0, f32(0.1), 1e10, f32(1e-5), -2.5, 123456789.0, 0.0, -0.0)
    w("free", "r4", "*", 1e8, 99999999.0, f32(0.099999), 1e9, f32(12345678.9), f32(3.4e38), f32(1e-45), INF,
      -INF, NAN)
    w("free", "r4", "*", *[float(k) for k in range(1, 11)])
    w("free", "r8", "*", 1.0, 0.1, 1e100, 1e-300, 0.0, 1e-5, 1e5, 1e16, 1e17, 123456789012345678.0, -0.0,
      1.0 / 3.0, INF, NAN)
    w("free", "l", "*", True, False, True)
    w("free", "c", "*", "abc", "def", " x ", "")
    w("free", "ir", "*", 1, 2.0, 3, -4.5)
    w("free", "mix", "*", 1, 2.5, -3.0, True, "text")
    w("free", "mix", "*", -12, 1e-20, 1e200, False, "")
    w("free", "x4", "*", 1.0, 2.0, -1.5, 0.0)
    w("free", "x8", "*", 1.5, -2.0, 1e100, 1e-5)

    # reading: integers
    r("read_int", "i4", "(i3,i3,i3)", "  1 2  3", 3)
    r("read_int", "i4", "(i3,i3,i3)", "  1 2", 3)
    r("read_int", "i4", "(bz,i3,i3)", "  1 2", 2)
    r("read_int", "i4", "(bz,i3,i3)", "  1 2   ", 2)
    r("read_int", "i4", "(bz,i4,bn,i4)", " 1 2 1 2", 2)
    r("read_int", "i4", "(i5)", "+ 7")
    r("read_int", "i4", "(i5)", "  -12")
    r("read_int", "i4", "(i5)", "-")
    r("read_int", "i4", "(i5)", "     ")
    r("read_int", "i4", "(i5)", "")
    r("read_int", "i4", "(i5)", "1.5")
    r("read_int", "i4", "(i5)", "1e3")
    r("read_int", "i4", "(i5)", "12a")
    r("read_int", "i4", "(i11)", "12345678901")
    r("read_int", "i4", "(i11)", "-2147483648")
    r("read_int", "i4", "(i11)", "-2147483649")
    r("read_int", "i4", "(i11)", " 2147483647")
    r("read_int", "i8", "(i20)", "-9223372036854775808")
    r("read_int", "i8", "(i20)", "9223372036854775808")
    r("read_int", "i4", "(3i2)", "1 2 3", 3)
    r("read_int", "i4", "(2i3)", "123456", 1)
    r("read_int", "i4", "(i1/i1)", "1", 2)
    r("read_int", "i4", "(i1/i1)", ["1", "2"], 2)
    r("read_int", "i4", "(i2)", ["1", "2", "3"], 3)
    r("read_int", "i4", "(2i2)", "1 2 3 4 5 6", 3)
    r("read_int", "i4", "(i2,2(i1,1x))", ["1234", "5 6 7 8"], 5)
    r("read_int", "i4", "(g5.0)", " 2", 1)
    r("read_int", "i4", "(i2,'ab',i1)", "123", 2)
    r("read_int", "i4", "(t4,i2,t1,i2)", "123456", 2)
    r("read_int", "i4", "(tr2,i2,tl3,i2)", "123456", 2)
    r("read_int", "i4", "(2x,i2,x,i2)", "123456", 2)
    r("read_int", "i4", "(i2,:,i2)", "1234", 1)
    r("read_int", "i4", "(I3)", "  9")
    r("read_int", "i4", "(bz,i3)", [" 1 ", " 2 "], 2)
    r("read_int", "i4", "(i3,tl2,i2)", "12345", 2)
    r("read_int", "i4", "(tl3,i2,t1,tr1,i2)", "12345", 2)
    r("read_int", "i4", "(2(i2,tl1),i3)", "123456", 3)
    r("read_int", "i4", "(i2,t20,i2)", "123", 2)

    # reading: reals
    rr = [
        ("(f5.2)", "12345"), ("(f5.2)", " 12.3"), ("(f6.2)", " 1.5e2"), ("(f6.2)", " 1.5+2"), ("(f6.2)", " 1.5d2"),
        ("(f6.2)", "1.5D-1"), ("(f6.0)", "1.5q2"), ("(e6.3)", "   15"), ("(e6.3)", "  -15"), ("(f5.1)", "12 34"),
        ("(f5.1)", "1.5  "), ("(f5.1)", "   "), ("(f5.1)", ""), ("(f5.1)", "abc"), ("(f5.0)", "e5"), ("(f5.0)", "-."),
        ("(f5.0)", "+"), ("(f5.0)", "."), ("(f5.0)", "1e"), ("(f5.0)", "1.2.3"), ("(f5.0)", "1 . 5"),
        ("(f5.1)", "- 15"), ("(f5.0)", "1.5e+"), ("(bz,f3.1)", "15 "), ("(bz,f4.1)", "1e1 "), ("(bz,f5.1)", " 1 5 "),
        ("(e8.0)", "1.5d-1"), ("(2p,f5.1)", "1.5"), ("(2p,f5.1)", "15"), ("(2p,f5.1)", "1.5e1"), ("(-2p,f5.1)", "15"),
        ("(f5.0)", "inf"), ("(f9.0)", "-Infinity"), ("(f5.0)", "nan"), ("(f5.0)", "+Inf"), ("(f8.0)", "1.0e39"),
        ("(f8.0)", "1e-50"), ("(f8.0)", "1e-40"), ("(f8.0)", "-0"), ("(f10.0)", "0.1"), ("(f10.3)", "3.14159"),
        ("(f12.0)", "16777217"), ("(f20.0)", "1.00000005960464478"), ("(f20.0)", "0.100000001490116119"),
        ("(g8.3)", "1234"), ("(g8.3)", "1.234"), ("(d10.2)", "  1234   "), ("(es10.2)", "1.5E+03"),
        ("(en10.2)", "12.5E+03"), ("(f7.2)", "1.5E 02"), ("(f4.1)", "1,5"), ("(f6.1)", "1.5e99"), ("(F5.1)", "1.5"),
    ]
    for f, s in rr:
        r("read_real", "r4", f, s)
    for f, s in [("(f25.0)", "0.1"), ("(f25.0)", "1e400"), ("(f25.0)", "2.2250738585072011e-308"),
                 ("(f30.0)", "0.30000000000000001665"), ("(e25.0)", "1.7976931348623158e308"),
                 ("(f25.0)", "4.9406564584124654e-324"), ("(f10.3)", "123456789"), ("(f12.0)", "-1.5D+300")]:
        r("read_real", "r8", f, s)
    r("read_real", "r4", "(3f6.2)", " 1.5e2 1.5+2 1.5d2", 3)
    r("read_real", "r4", "(1p,f5.0,e8.0,f5.1)", "   15   1.5e1   15", 3)
    r("read_real", "r4", "(-1p,2f5.0)", ["  1.5", "   15"], 2)
    r("read_real", "r4", "(3f4.1)", ["1.5 2.5", "3.5"], 3)
    r("read_real", "r4", "(f4.1/f4.1)", ["1.5 2.5", "3.5"], 2)
    r("read_real", "r4", "(2f4.1)", ["1.5 2.5", "3.5"], 3)

    # reading: logicals and texts
    for f, s in [("(l1)", "T"), ("(l1)", "f"), ("(l8)", " .false."), ("(l3)", ".t"), ("(l5)", ".Tru"), ("(l5)", "  f"),
                 ("(l5)", "1.5"), ("(l3)", "   "), ("(l1)", "x"), ("(l2)", "tx"), ("(l5)", " true"), ("(l)", "T")]:
        r("read_logical", "l", f, s)
    for f, s in [("(a8)", "abcdefgh"), ("(a2)", "abcdefgh"), ("(a)", "abcdefgh"), ("(a)", "ab"), ("(a8)", "ab"),
                 ("(a8)", "abcdefg"), ("(t6,a8)", "abcdefg"), ("(3x,a3)", "abcdefgh"), ("(a5)", "  x  "),
                 ("(a5)", "ab   "), ("(g5.0)", "hello")]:
        r("read_text", "c", f, s, 1, 5)
    r("read_text", "c", "(tr2,a3,tl4,a3)", "abcdefgh", 2, 3)
    r("read_text", "c", "(t6,a3,t1,a3)", "abcdefgh", 2, 3)
    r("read_text", "c", "(a3,a3)", ["abcdefgh", "ijk"], 3, 3)
    r("read_mixed", "mix", "(i3,f6.2,e12.4,l2,a5)", " 12  1.50 -0.2500E-02 T abcde")
    r("read_mixed", "mix", "(i3,f6.2,e12.4,l2,a5)", " 12")
    r("read_mixed", "mix", "(i3,f6.2,f6.2,i2,a5)", " 12  1.50  2.50 T abcde")
    r("read_mixed", "mix", "(5g8.0)", "      12     1.5   -2.25       T    word")

    # free-form reading
    fr = [
        ("i4", ["1 2 3"], 3), ("i4", ["4,5,,6"], 3), ("i4", ["7 , , 8"], 3), ("i4", ["2*9 10"], 3),
        ("i4", ["2* 11"], 3), ("i4", ["12 / 13"], 3), ("i4", ["14/"], 3), ("i4", ["15"], 3), ("i4", [",16"], 2),
        ("i4", ["1.5"], 1), ("i4", ["12abc"], 1), ("i4", ["  "], 1), ("i4", [""], 1), ("i4", ["99999999999"], 1),
        ("i4", ["+5 -0"], 2), ("i4", ["1 2\t3"], 3), ("i4", ["1;2"], 2), ("i4", ["1;;2"], 3), ("i4", ["0*5"], 1),
        ("i4", ["1,"], 2), ("i4", ["3*"], 2), ("i4", ["1,", "2", "3"], 2), ("i4", ["1,", ",2", "3"], 3),
        ("i4", [" ", " 4 ", "5 6"], 3), ("i4", ["2*", "9", "10"], 3), ("i4", ["1 2 3,,"], 3), ("i4", ["1 2 3 4"], 2),
        ("i4", ["2*5,3*7"], 5), ("i4", ["1", "", "2"], 2), ("i4", ["1 /", "2"], 2), ("i4", ["'12'"], 1),
        ("i4", ["1.0e3"], 1), ("i4", ["--1"], 1), ("i4", ["2147483648"], 1), ("i4", ["-2147483648"], 1),
        ("i8", ["9223372036854775807 -9223372036854775808"], 2), ("i4", ["1,2,3,", "4"], 4),
        ("r4", ["1.5 2 3e2 -.5"], 4), ("r4", ["1+2"], 1), ("r4", ["abc"], 1), ("r4", ["1.5e"], 1), ("r4", ["1d"], 1),
        ("r4", [".5 5. ."], 3), ("r4", ["-"], 1), ("r4", ["+."], 1), ("r4", ["1.5 ,/"], 2), ("r4", ["2*1.5"], 2),
        ("r4", ["inf -nan Infinity"], 3), ("r4", ["1.0e39 1e-50"], 2), ("r4", ["1.5D-3 2.5q1 3E+02 4e-1"], 4),
        ("r4", ["0.1 0.2", "0.3", "", "0.4"], 4), ("r4", ["1.5/"], 2), ("r4", ["T"], 1), ("r4", ["1.5,2.5"], 2),
        ("r8", ["0.1 1e300 -2.5e-310 1.7976931348623159e308"], 4), ("r8", ["3.141592653589793238462643"], 1),
        ("l", ["T .false."], 2), ("l", ["true fx"], 2), ("l", [".t. f"], 2), ("l", ["yes"], 1), ("l", ["2*T F"], 3),
        ("l", ["'T'"], 1), ("l", ["1"], 1), ("l", [".", "t"], 1),
    ]
    for kind, recs, n in fr:
        r("free_read", kind, "*", recs, n)
    for recs, n in [(["abc defghij"], 2), (["'a b' \"c'd\""], 2), (["'it''s' x"], 2), (["ab,cd/ef"], 3),
                    (["ab/cd"], 2), (["2*ab"], 2), (["12abc"], 1), (["a;b"], 2), (["'ab", "cd' x"], 2),
                    (["\"a\"\"b\""], 1), (["ab'cd"], 1), (["T"], 1), (["a*3"], 1), (["'a,b/c' d"], 2),
                    (["2*'x y'"], 2), (["'', z"], 2), (["  ", "  word  "], 1), ([",, x"], 3)]:
        r("free_read_text", "c", "*", recs, n, 5)
    for recs in [["12 1.5 -2.5d0 T abcde"], ["12, 1.5, , F, 'a b'"], ["12", "1.5", "-2.5", ".true.", "xyz"],
                 ["12 1.5/"], ["12 x"], ["12 1.5 2.5 T"], ["5*"], ["1 2 3 4 5 6 7"], ["1 2 3 maybe x"]]:
        r("free_read_mixed", "mix", "*", recs, 1)

    # free-form reading: separators at the start of a record.  A record end is
    # a blank; a comma opening the next record joins a separator that had none.
    for recs in [["3", ", 5"], ["3 ", " , 5"], ["3,", ", 5"], ["3,", "5"], ["3 ,", ", 5"], ["3/", ", 5"],
                 [", 5", "7"], [" , 5", "7"], ["3", ",, 5"], ["3", ",,, 5"], ["3", ""], ["3", "  ,  "],
                 ["3", ",", ",5"], ["3", ",", "", ",5"], ["3", ", ,5"], ["3", "  ,  ", "  ,5"], ["3", ", 5", ", 7"],
                 ["3\t", ",5"], ["3", "\t,5"], ["3,,", ",5"], ["3,", ",", ",5"], ["3 ,", ",5"],
                 [" ", ",5"], ["", ",5"], ["", "", ",5"], ["", ",,5"], ["", ",", "5"], ["", ",", ",5"], [",", "5"],
                 [",,", "5"], ["2*", "5"], ["2*", ",5"], ["2*", ",", ",5"], ["3", "2*", ",5"], ["2*5", ",6"],
                 ["3", "/"], ["3", " /"], ["3", "  ,/"], ["3 /", ",5"], ["", ",/"], ["", "/"],
                 ["3", ";5"], ["3 ", ";5"], ["3", "", ";5"], ["3", ";", ";5"], ["3;", "5"], ["3;", ";5"], ["3,", ";5"],
                 ["3", ",", ";5"], ["3", " ; 5"], ["", ";5"], [";5"], ["3 ; ; 5"], ["3;5"], ["3", "5", ";7"]]:
        r("free_read_records", "i4", "*", recs, 4)
    for recs in [["'ab'", ",'cd'"], ["ab", ",cd"], ["'ab' ", "  , cd"], ["ab", ";cd"], ["'a", "b'", ",cd"]]:
        r("free_read_records", "c", "*", recs, 2, 4)
    r("free_read_records", "l", "*", ["T", ",F"], 2)
    r("free_read_records", "r4", "*", ["1.5", ",2.5"], 2)
    r("free_read_records", "r4", "*", ["1.5", ",", ",2.5", ",,3.5"], 4)
    r("free_read_records", "mix", "*", ["1", "  ,2.5", ",3.5", ",T", ",abc"], 1)

    # free-form reading: a quoted text must be followed by a separator
    for recs in [["'ab'cd"], ["'ab'x cd"], ["\"ab\"x cd"], ["'ab'(cd"], ["'ab'\t cd"], ["'ab';cd"], ["2*'ab'x"],
                 ["'ab''"], ["'abc", "def"], ["'ab'", "cd"]]:
        r("free_read_text", "c", "*", recs, 2, 4)

    # free-form reading: a logical value written as a word takes one character
    # as its separator
    for rec in ["true , 5", "t,5", "true ,5", "true,5", "t , 5", "t ,5", "true  ,  5", "true\t, 5", "true\t 5",
                "true ; 5", "true;5", "t ;5", ".true. , 5", ".t , 5", ".t. ,5", "f , 5", "fals , 5", "tx , 5",
                "truex,5", "F ,5", "true , , 5", "true ,,5", "true,,5", "true 5", "true", "true,", "true ,",
                "t" + "x" * 62 + " , 5", "t" + "x" * 63 + " , 5", "t" + "x" * 64 + " , 5", ".t" + "x" * 70 + " , 5"]:
        r("free_read_logical", "li", "*", [rec], 2)
    for recs in [["true", ", 5"], ["true ", ", 5"], ["true,", ", 5"], ["true,", "5"], ["true;", ",5"],
                 ["true", ";5"], ["true ", ";5"], ["true\t", ",5"], ["t,", ",5"], ["true", ",", ",5"],
                 ["true , 5 f , 6"], ["2*true , 5"], ["2*true, 5"], ["2*t , 5"], ["true 5", "fals , 6"]]:
        r("free_read_logical", "li", "*", recs, 4)
    for rec in ["2*true , f t", "2*t , f t", "2*true, f t", "tr,fa ,tr , t"]:
        r("free_read_logical", "l", "*", [rec], 4)
    for rec in ["1 2 3 true , abc", "1 2 3 true, abc", "1 2 3 t , abc", "1 2 3 true\t,abc", "1 2 3 .true. ,abc"]:
        r("free_read_logical", "mix", "*", [rec], 1)

    # free-form reading: integers written as digits with a sign, which the
    # reader takes in place, beside the forms it leaves to its general route
    # (leading zeros, the limits of 4- and 8-byte integers, a sign alone,
    # what may end a value, repeat counts, values that end their record)
    for kind, recs, n in [
        ("i4", ["007 -0012 +000"], 3), ("i4", ["00000000000000000000042 -00000000000000000002147483648"], 2),
        ("i4", ["2147483647 -2147483647"], 2), ("i4", ["-2147483649"], 1), ("i4", ["4294967296"], 1),
        ("i4", ["+00000000002147483648"], 1), ("i4", ["18446744073709551617"], 1),
        ("i4", ["12345678901234567890123456789"], 1),
        ("i8", ["+0009223372036854775807 -0009223372036854775808"], 2), ("i8", ["9223372036854775808"], 1),
        ("i8", ["-9223372036854775809"], 1), ("i8", ["99999999999999999999"], 1),
        ("i4", ["+"], 1), ("i4", ["-"], 1), ("i4", ["- 5"], 2), ("i4", ["+ 5"], 2), ("i4", ["+,5"], 2),
        ("i4", ["-/"], 1), ("i4", ["5+"], 1), ("i4", ["5-"], 1), ("i4", ["1-2"], 1), ("i4", ["+-1"], 1),
        ("i4", ["5'a'"], 1), ("i4", ["5\"a\""], 1), ("i4", ["5(1"], 1), ("i4", ["5)"], 1), ("i4", ["5."], 1),
        ("i4", ["5e1"], 1), ("i4", ["5d0"], 1), ("i4", ["5x 6"], 2), ("i4", ["0x10"], 1), ("i4", ["1_4"], 1),
        ("i4", ["3*-1"], 3), ("i4", ["2*+007 -0"], 3), ("i4", ["2*-"], 2), ("i4", ["2*2147483648"], 2),
        ("i4", ["-2*3"], 2), ("i4", ["+2*3"], 2), ("i4", ["2*3*4"], 2), ("i4", ["2**3"], 2), ("i4", ["02*7"], 2),
        ("i4", ["2 *3"], 2), ("i4", ["2* 3"], 3), ("i4", ["1 2*3"], 3), ("i4", ["1,2*,3"], 4), ("i4", ["2*3", "4"], 3),
        ("i4", ["5/6"], 2), ("i4", ["5,/"], 2), ("i4", ["-5/"], 2), ("i4", ["5;/"], 2), ("i4", ["-5", ",-6"], 2),
        ("i4", ["+5;-6"], 2), ("i4", ["-5\t-6"], 2), ("i4", ["\t-5"], 1), ("i4", ["-5 ", "", "  +6"], 2),
        ("i4", ["-5,", ",+6"], 3), ("i4", ["1", "2", "3"], 3), ("i4", ["-1", "+2", "-3"], 3), ("i4", ["1 2", "3 4"], 3),
        ("i4", ["-0", "+0"], 2), ("i4", ["-7 "], 2), ("i4", ["-7,"], 2),
    ]:
        r("free_read_int", kind, "*", recs, n)
    for rec in ["-007 1.5 -2.5 T abc", "-007,1.5,2.5,T,abc", "+7/", "7x 1.5"]:
        r("free_read_int", "mix", "*", [rec], 1)
    for rec in ["true -007", "t,-2147483648", "f +0", "t 2147483648"]:
        r("free_read_int", "li", "*", [rec], 2)

    # reading by format: blanks inside numeric fields, by position (BN: ignored,
    # BZ: zeros; blanks before and right after a sign or an exponent letter
    # passed over)
    for f, s in [("(i4)", "+   "), ("(i4)", "-   "), ("(i1)", "+"), ("(i4)", "+"), ("(bz,i4)", "+   "),
                 ("(bz,i4)", "- 5 "), ("(i5)", "1 2 3"), ("(i4)", "1+2"), ("(i4)", " + 5"), ("(i4)", "++5"),
                 ("(i4)", "+-5"), ("(i4)", "5-"), ("(i3)", " - "), ("(bz,i3)", " - "), ("(i4)", "- -5"),
                 ("(i4)", "-+"), ("(i6)", "  -  7"), ("(bz,i6)", "  -  7"), ("(i4)", "1 - "), ("(i3)", "+ "),
                 ("(bz,i3)", "+ "), ("(bz,i3)", "1  "), ("(i3)", "1  "), ("(g4.0)", "+   "), ("(bz,g4.0)", " 1 2"),
                 ("(bz,i11)", "21474836  "), ("(bz,i11)", "-2147483  "), ("(i4)", "\t5")]:
        r("read_blanks", "i4", f, s)
    for f, s in [("(f8.2)", "1.5e+   "), ("(bz,f8.2)", "1.5e -2 "), ("(f8.2)", "1.5e -2 "), ("(f8.2)", "1.5e   "),
                 ("(f8.2)", "1.5e"), ("(f8.2)", "1.5 e 2"), ("(bz,f8.2)", "1.5 e 2"), ("(f8.2)", "1.5e+ 2"),
                 ("(bz,f8.2)", "1.5e+ 2"), ("(f8.2)", "1.5e2 3"), ("(bz,f8.2)", "1.5e2  "), ("(f8.2)", "- 1.5"),
                 ("(f8.2)", "-  "), ("(f8.2)", "+ ."), ("(f8.2)", "1. 5"), ("(bz,f8.2)", "1. 5"), ("(f8.2)", "1.5+ 2"),
                 ("(bz,f8.2)", "1.5 +2"), ("(f8.2)", "1.5 - 2"), ("(d10.2)", "1.5d +2"), ("(g10.2)", "1.5 q 2"),
                 ("(es10.2)", "1.5e-1 0"), ("(en10.2)", "1.5 e- 1"), ("(e10.2)", "  1 . 5 e 1"), ("(f8.2)", "- "),
                 ("(f4.0)", "-   "), ("(bz,f8.2)", "  -  "), ("(bz,f8.2)", "- .5"), ("(f8.2)", ". e5"),
                 ("(f8.2)", "e 5"), ("(f8.2)", "e"), ("(f8.2)", "+e"), ("(f8.2)", "1.5e+-2"), ("(f8.2)", "1.5+"),
                 ("(f8.2)", "1.5+ "), ("(f8.2)", "1.5-  "), ("(f8.2)", "1.5-"), ("(bz,f8.2)", "1.5e    "),
                 ("(bz,f8.2)", "1.5e-   "), ("(f8.2)", "1.5d- 2"), ("(f8.2)", "1.5e 2e"), ("(f8.2)", "\t1.5"),
                 ("(f8.2)", "1.\t5"), ("(f8.3)", "1 234"), ("(bz,f8.3)", "1 234"), ("(f8.3)", "123 .4"),
                 ("(bz,f8.3)", "12 3  "), ("(bz,e9.2)", " 1.5e1  "), ("(bz,d9.2)", " 15 d 1 "), ("(bz,g9.2)", "- 1 5"),
                 ("(f8.2)", "1 .5 .2"), ("(f8.0)", "1 e 9 9"), ("(bz,2p,f8.2)", "1 5 "), ("(2p,f8.2)", "1 5 e1")]:
        r("read_blanks", "r4", f, s)
    for f, s in [("(bz,f10.2)", "1.5d -2  "), ("(f25.0)", "0.1 000 000 000 000 000 1"), ("(bz,e12.3)", "- 1.5 e+1 0")]:
        r("read_blanks", "r8", f, s)

    # reading: exponents beyond the range and doubled signs, by format and
    # in the free form
    range_fields = [("(f20.0)", "1e9999"), ("(f20.0)", "1e10000"), ("(f20.0)", "1e99999"), ("(f20.0)", "1e-9999"),
                    ("(f20.0)", "1e-10000"), ("(f20.0)", "1e-99999"), ("(f20.0)", "0e99999"), ("(f20.0)", "0.0e-10000"),
                    ("(f20.0)", "1d99999"), ("(f20.0)", "1.5+10000"), ("(f20.0)", "1.5-10000"), ("(f20.0)", "1.5+9999"),
                    ("(f20.0)", "1e0099999"), ("(f20.0)", "1e0000000001"), ("(f20.0)", "-1e10000"),
                    ("(f20.0)", "12345e-99999"), ("(f20.0)", "0.000001e99999"), ("(f20.5)", "1e-9999"),
                    ("(f20.5)", "1e10004"), ("(f20.5)", "1e10005"), ("(f20.5)", "1.e-9999"), ("(bz,f8.0)", "1e999  "),
                    ("(bz,f7.0)", "1e99 "), ("(f12.0)", "1e00009999"), ("(f30.0)", "1e99999999999"),
                    ("(e20.0)", "1e10000"), ("(g20.0)", "1e10000"), ("(d20.0)", "1d10000"), ("(es20.0)", "1e10000"),
                    ("(en20.0)", "1e10000"), ("(2p,f20.0)", "1e10000"), ("(e20.3)", "1.5e9998"), ("(f8.0)", "1e38"),
                    ("(f8.0)", "4e38"), ("(f8.0)", "1e308"), ("(f8.0)", "1e309"), ("(f8.0)", "1e-45"), ("(f8.0)", "1e-46"),
                    ("(f8.0)", "++5"), ("(f8.0)", "--5"), ("(f8.0)", "+-5"), ("(f8.0)", "-+5"), ("(f8.0)", "+ +5"),
                    ("(f8.0)", "++400801"), ("(f8.0)", "++4008"), ("(f8.0)", "+1+5"), ("(f8.0)", "-1-5"),
                    ("(f8.0)", "1e++5"), ("(f8.0)", "1e+-5"), ("(f8.0)", "1.5e--2"), ("(e10.0)", "++400801")]
    for f, s in range_fields:
        for kind in ("r4", "r8"):
            r("read_range", kind, f, s)
    for s in ["1e39", "1e309", "1e9999", "1e10000", "1e99999", "1e-99999", "0e99999", "1e99999999999999999999",
              "1e-99999999999999999999", "1.5+99999", "++400801", "++5", "+-5", "--5", "+ 5", "1e++5", "1.5e--2"]:
        for kind in ("r4", "r8"):
            r("read_range", kind, "*", [s])

    # reading: non-finite values in fields
    for s in ["inf", "inf  ", "inf x", "inf xy", "in f", "i nf", "infin", "infinit", "infinity", "infinity  ",
              "infinity x", "infinityx", "infinityinfinity", "INFINITY", "inf(", "inf,", " - inf", "-inf x", "+inf ",
              "nan", "nan x", "nan()", "nan() x", "nan(1", "nan (1)", "nanx", "nan(ab)x", "nan(ab) ", "nan(a b)",
              "nan())", "nan(()", "na n", "n", "-nan", "+nan", "NaN(0x7)", "nan(a.b)", "inf."]:
        for f in ("(f12.2)", "(bz,f12.2)"):
            r("read_non_finite", "r4", f, s)

    # G0 and G0.d with scale factors and exponent widths; G0.0 is G0
    g0vals = [678119.04, 1.5, 0.001234, 0.0, -2.5e-7, 1e20, 123.456, 0.5, 9.9999, 99999.5, 1e-30, -0.0, INF, 0.1,
              0.05, 0.005, 0.0123, 12.0, 5e-5]
    for f in ["(g0.0)", "(G0.0)", "(2p,g0.1)", "(2p,g0)", "(1p,g0.3)", "(-1p,g0.3)", "(2p,g0.0)", "(3p,g0.5)",
              "(-2p,g0)", "(1p,g0)", "(-1p,g0)", "(5p,g0.3)", "(-3p,g0.3)", "(sp,2p,g0.4)", "(1p,g0.1)", "(-1p,g0.1)",
              "(g0.0e3)", "(g0.3e3)", "(2p,g0.3e3)", "(-1p,g0.3e3)", "(g0.3e1)", "(g0.0e1)", "(1p,g0.0e1)",
              "(-2p,g0.3e1)", "(sp,g0.3e1)", "(g0.0,1x,g0.0)"]:
        for v in g0vals:
            w("general_zero", "r8", f, v)
    for f, v in [("(18p,g0)", 1e20), ("(17p,g0)", 1e20), ("(16p,g0)", 1e20), ("(-16p,g0)", 1e20), ("(-17p,g0)", 1e20),
                 ("(3p,g0.2)", 1234.0), ("(2p,g0.20)", 1e-5), ("(2p,g0.1e4)", 1e9), ("(-1p,g0.3e1)", 1e20)]:
        w("general_zero", "r8", f, v)
    for f in ["(g0.0)", "(2p,g0)", "(2p,g0.1)", "(1p,g0.3)", "(-1p,g0)", "(3p,g0)"]:
        for v in [678119.04, 1.5, 0.001234, 0.05, 1e-5, 1e10, 1e-40]:
            w("general_zero", "r4", f, f32(v))
    for f in ["(g0.0)", "(2p,g0.2)"]:
        w("general_zero", "i4", f, 5)
        w("general_zero", "l", f, True)
        w("general_zero", "c", f, "abc")
    return cs


# ---- random differential cases ------------------------------------------------------

def random_value(rng, single):
    """A real with an interesting decimal expansion."""
    kind = rng.random()
    emax = 38 if single else 300
    if kind < 0.35:
        x = rng.uniform(1, 10) * 10.0 ** rng.randint(-emax, emax)
    elif kind < 0.6:
        x = rng.uniform(1, 10) * 10.0 ** rng.randint(-6, 8)
    elif kind < 0.8:
        # halfway cases in decimal: a digit string ending in 5
        nd = rng.randint(1, 9 if single else 17)
        digits = "".join(rng.choice("0123456789") for _ in range(nd)) + "5"
        x = float("0." + digits) * 10.0 ** rng.randint(-4, 7)
    elif kind < 0.9:
        # just below a power of ten: 9.99..
        nd = rng.randint(1, 8)
        x = float("9" * nd + "." + "9" * rng.randint(0, 6)) * 10.0 ** rng.randint(-8, 4)
    elif kind < 0.95:
        x = float(rng.randint(0, 10 ** rng.randint(1, 9)))
    else:
        x = rng.choice([0.0, -0.0, 1.0, 0.1, 0.5, 1e-38 if single else 1e-308, 2.0 ** -130 if single else 5e-324])
    if rng.random() < 0.4:
        x = -x
    if single:
        if abs(x) > 3.4e38:
            x = math.copysign(3.4e38, x)
        x = f32(x)
    return x


def random_write_format(rng, single):
    d_max = 9 if single else 17
    kind = rng.choice(["F", "F", "E", "E", "ES", "EN", "D", "G", "G", "G"])
    d = rng.randint(0, d_max)
    prefix = ""
    if rng.random() < 0.1:
        prefix += "sp,"
    if kind == "F":
        w = rng.randint(max(d + 1, 1), d + 12)
        if rng.random() < 0.05:
            w = 0
        if rng.random() < 0.1:
            prefix += "%dp," % rng.randint(-3, 3)
        return "(%sf%d.%d)" % (prefix, w, d)
    if kind in ("E", "D"):
        if d == 0:
            d = 1
        w = rng.randint(d + 3, d + 12)
        if rng.random() < 0.2:
            k = rng.randint(-d + 1, d + 1)
            prefix += "%dp," % k
        e = ""
        if kind == "E" and rng.random() < 0.25:
            e = "e%d" % rng.randint(1, 4)
        return "(%s%s%d.%d%s)" % (prefix, kind.lower(), w, d, e)
    if kind in ("ES", "EN"):
        w = rng.randint(d + 3, d + 12)
        e = "e%d" % rng.randint(1, 4) if rng.random() < 0.25 else ""
        return "(%s%s%d.%d%s)" % (prefix, kind.lower(), w, d, e)
    if d == 0:
        d = 1
    w = rng.randint(d + 2, d + 14)
    if rng.random() < 0.1:
        prefix += "%dp," % rng.randint(-1, 2)
    e = "e%d" % rng.randint(1, 4) if rng.random() < 0.25 else ""
    return "(%sg%d.%d%s)" % (prefix, w, d, e)


def random_int_format(rng):
    w = rng.randint(0, 14)
    m = ""
    if rng.random() < 0.3:
        m = ".%d" % rng.randint(0, max(w, 1))
    sp = "sp," if rng.random() < 0.15 else ""
    return "(%si%d%s)" % (sp, w, m)


def random_field(rng, allow_junk=True):
    """Text of a numeric input field."""
    parts = []
    if rng.random() < 0.4:
        parts.append(rng.choice("+-"))
    ni = rng.randint(0, 6)
    parts.append("".join(rng.choice("0123456789") for _ in range(ni)))
    if rng.random() < 0.6:
        parts.append(".")
        parts.append("".join(rng.choice("0123456789") for _ in range(rng.randint(0, 6))))
    if rng.random() < 0.3:
        parts.append(rng.choice(["e", "E", "d", "D", "q", "", "e", "E"]))
        if rng.random() < 0.7:
            parts.append(rng.choice("+-"))
        parts.append(str(rng.randint(0, 40)))
    s = "".join(parts)
    if rng.random() < 0.15 and s:
        k = rng.randint(0, len(s))
        s = s[:k] + " " + s[k:]
    if allow_junk and rng.random() < 0.04:
        k = rng.randint(0, len(s))
        s = s[:k] + rng.choice("x,/*") + s[k:]
    return s


def random_cases(n_write, n_read, seed=20240611):
    rng = random.Random(seed)
    cs = []
    for _ in range(n_write):
        u = rng.random()
        if u < 0.12:
            v = rng.choice([0, 1, -1]) * rng.randint(0, 10 ** rng.randint(0, 10))
            v = max(-2147483648, min(2147483647, v))
            cs.append(Case("W", "random", "i4", random_int_format(rng), [v]))
        else:
            single = u < 0.56
            x = random_value(rng, single)
            fmt = random_write_format(rng, single)
            if single and "en" in fmt and 0 < abs(x) < 1.2e-38:
                x = f32(x * 1e10)  # gfortran's EN of a subnormal single value loses a rounding digit
            cs.append(Case("W", "random", "r4" if single else "r8", fmt, [x]))
    for _ in range(n_read):
        u = rng.random()
        lead = " " * rng.randint(0, 3)
        s = lead + random_field(rng)
        w = len(s) + rng.randint(-1, 3)
        if w < 1:
            w = 1
        if u < 0.15:
            s = lead + (rng.choice(["", "-", "+"]) + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 9))))
            if rng.random() < 0.15 and s:
                k = rng.randint(0, len(s))
                s = s[:k] + " " + s[k:]
            w = max(1, len(s) + rng.randint(-1, 2))
            bz = "bz," if rng.random() < 0.15 else ""
            cs.append(Case("R", "random", "i4", "(%si%d)" % (bz, w), 1, [s]))
            continue
        desc = rng.choice(["f", "f", "e", "d", "g", "es"])
        d = rng.randint(0, 6)
        pre = ""
        if rng.random() < 0.15:
            pre += "bz,"
        if rng.random() < 0.1:
            pre += "%dp," % rng.randint(-3, 3)
        kind = rng.choice(["r4", "r8"])
        cs.append(Case("R", "random", kind, "(%s%s%d.%d)" % (pre, desc, w, d), 1, [s]))
    return cs


def random_free_int_cases(n, seed=20251228):
    """Free-form lists of integers: values written as digits with or without
    a sign and leading zeros (up to beyond the 8-byte range), repeat counts,
    null values, a few other texts, blanks, commas, semicolons and tabs
    between them, over one to three records, sometimes ended by a slash."""
    rng = random.Random(seed)
    cs = []
    seps = [" ", " ", "  ", ",", ", ", " , ", ";", "\t", ",,", " ,, "]
    for _ in range(n):
        kind = rng.choice(["i4", "i4", "i8"])
        tokens = []
        for _ in range(rng.randint(1, 6)):
            u = rng.random()
            digits = "0" * (rng.randint(0, 4) if rng.random() < 0.3 else 0)
            digits += "".join(rng.choice("0123456789") for _ in range(rng.randint(1, rng.choice([3, 10, 20]))))
            value = rng.choice(["", "", "-", "+"]) + digits
            if u < 0.65:
                tokens.append(value)
            elif u < 0.8:
                tokens.append("%d*%s" % (rng.randint(0, 4), value if rng.random() < 0.8 else ""))
            else:
                tokens.append(rng.choice(["-", "+", "x", "1.5", "'3'", "5e1", "3+", "--2", "+-2", "*", "7*7*7", ""]))
        recs = [""]
        for k, t in enumerate(tokens):
            recs[-1] += t
            if k + 1 < len(tokens):
                if rng.random() < 0.25:
                    recs.append(" " * rng.randint(0, 2))
                    if rng.random() < 0.3:
                        recs[-1] += ","
                else:
                    recs[-1] += rng.choice(seps)
        if rng.random() < 0.15:
            recs[-1] += rng.choice(["/", " /", ",/", "/ 9"])
        if rng.random() < 0.2:
            recs[-1] += rng.choice([" ", ",", "\t"])
        # A slash at the start of a record is where the layer follows the
        # standard, not the runtime; those lists are left out.
        if any(r.lstrip(" \t,").startswith("/") for r in recs[1:]):
            continue
        cs.append(Case("R", "random_free_int", kind, "*", rng.randint(1, 7), recs))
    return cs


def random_blank_cases(n, seed=20250301):
    """Numeric fields with blanks anywhere, read under BN and BZ."""
    rng = random.Random(seed)
    cs = []
    for _ in range(n):
        if rng.random() < 0.3:
            s = rng.choice(["", "", "-", "+"]) + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 6)))
            kind, desc = "i4", "i"
        else:
            s = random_field(rng, allow_junk=False)
            kind, desc = rng.choice(["r4", "r8"]), rng.choice(["f", "e", "d", "g", "es", "en"])
        for _ in range(rng.randint(1, 3)):
            k = rng.randint(0, len(s))
            s = s[:k] + " " * rng.randint(1, 2) + s[k:]
        w = max(1, len(s) + rng.randint(-1, 3))
        pre = rng.choice(["", "", "bz,", "bn,"])
        if desc == "i":
            fmt = "(%si%d)" % (pre, w)
        else:
            if rng.random() < 0.1:
                pre += "%dp," % rng.randint(-2, 2)
            fmt = "(%s%s%d.%d)" % (pre, desc, w, rng.randint(0, 4))
        cs.append(Case("R", "random_blanks", kind, fmt, 1, [s]))
    return cs


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    tab = [c for c in tables() if c is not None]
    rnd = random_cases(5000, 2000) + random_blank_cases(2000) + random_free_int_cases(3000)
    run_gfortran(tab + rnd)
    with open(os.path.join(OUT_DIR, "format_tables.txt"), "w") as f:
        f.write("# Formatted and free-form records as the GNU Fortran runtime writes and reads them.\n")
        f.write("# Generated by tools/gen_format_fixtures.py; see there for the layout.\n")
        for c in tab:
            f.write(fixture_line(c) + "\n")
    with open(os.path.join(OUT_DIR, "format_random.txt"), "w") as f:
        f.write("# Random formats and values as the GNU Fortran runtime writes and reads them.\n")
        f.write("# Generated by tools/gen_format_fixtures.py; see there for the layout.\n")
        for c in rnd:
            f.write(fixture_line(c) + "\n")


if __name__ == "__main__":
    sys.exit(main())
