"""Fixture of the arithmetic tests of krsl_rational_arithmetic, from Python's
exact fractions (fractions.Fraction, no package):

  tests/fixtures/rational_arithmetic/fractions_python.txt
      sums, differences, products, quotients, negatives and ordering
      comparisons of fractions and of fractions with integers

Operands are drawn with a fixed seed from small, medium and 64-bit
magnitudes, unreduced and with negative denominators, and a list of pairs
chosen at the edges of 64 bits (results that need the 128-bit intermediate
to come back into range, and results that do not fit).  Each result is the
exact value in lowest terms with a positive denominator, or "overflow" when
its numerator or denominator leaves the signed 64-bit range.  A quotient by
a zero value is 0/1 (the rule of the module, not an exception).

Python 3.11 (/usr/bin/python3).
Run from anywhere:
  /usr/bin/python3 tools/gen_rational_fractions.py           writes the fixture
  /usr/bin/python3 tools/gen_rational_fractions.py --check   compares only
"""
import os
import random
from fractions import Fraction

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'rational_arithmetic', 'fractions_python.txt')

HEADER = """\
# Exact results of fraction arithmetic by Python's fractions module
# (tools/gen_rational_fractions.py).  One case a line:
#   <op> <a numerator> <a denominator> <b numerator> <b denominator> <result>
# op: add sub mul div (fraction with fraction), neg (of a; b is 0 1), lt le
# gt ge eq (comparisons of fractions), and with an integer i (given as i 1):
# iadd isub imul idiv (i op b, i in the a columns), addi subi muli divi
# (a op i, i in the b columns), ilt ile igt ige (i op b), lti lei gti gei
# (a op i).  result: numerator and denominator in lowest terms with a
# positive denominator, "overflow" when they leave 64 bits, T or F for a
# comparison.  Operands are stored as written (unreduced, signs as drawn).
"""

LIM = 2 ** 63


def fits(v):
    return -LIM <= v < LIM


def draw(rng):
    """A numerator and a non-zero denominator, not reduced, signs free."""
    kind = rng.randrange(6)
    if kind == 0:
        n, d = rng.randint(-20, 20), rng.randint(1, 20)
    elif kind == 1:
        n, d = rng.randint(-10 ** 6, 10 ** 6), rng.randint(1, 10 ** 6)
    elif kind == 2:
        n, d = rng.randint(-LIM + 1, LIM - 1), rng.randint(1, LIM - 1)
    elif kind == 3:
        n, d = rng.randint(-2 ** 40, 2 ** 40), rng.randint(1, 2 ** 40)
    elif kind == 4:
        g = rng.randint(2, 1000)
        n, d = rng.randint(-10 ** 5, 10 ** 5) * g, rng.randint(1, 10 ** 5) * g
    else:
        n, d = rng.randint(-2 ** 31, 2 ** 31), rng.randint(1, 2 ** 31)
    if rng.random() < 0.25:
        n, d = -n, -d
    return n, d


def integer(rng):
    return rng.choice([rng.randint(-20, 20), rng.randint(-2 ** 31, 2 ** 31), rng.randint(-LIM + 1, LIM - 1)])


def value(n, d):
    return Fraction(n, d)


def result(f):
    if not (fits(f.numerator) and fits(f.denominator)):
        return 'overflow'
    return '%d %d' % (f.numerator, f.denominator)


def quotient(a, b):
    return Fraction(0) if b == 0 else a / b


ARITH = {
    'add': lambda a, b: a + b, 'sub': lambda a, b: a - b, 'mul': lambda a, b: a * b, 'div': quotient,
}
COMPARE = {
    'lt': lambda a, b: a < b, 'le': lambda a, b: a <= b, 'gt': lambda a, b: a > b, 'ge': lambda a, b: a >= b,
    'eq': lambda a, b: a == b,
}

# Pairs at the edges of 64 bits: (op, a, b), fractions as (n, d).
EDGES = [
    ('add', (2 ** 62, 1), (2 ** 62, 1)),
    ('add', (2 ** 62, 1), (2 ** 62 - 1, 1)),
    ('add', (LIM - 1, 1), (1, 1)),
    ('sub', (-LIM + 1, 1), (1, 1)),
    ('sub', (-LIM + 1, 1), (2, 1)),
    ('mul', (2 ** 40, 3), (3, 2 ** 40)),
    ('mul', (2 ** 32, 1), (2 ** 31, 1)),
    ('mul', (2 ** 32, 1), (2 ** 31 - 1, 1)),
    ('mul', (LIM - 1, 2), (2, LIM - 1)),
    ('div', (LIM - 1, 7), (LIM - 1, 7)),
    ('div', (1, LIM - 1), (LIM - 1, 1)),
    ('add', (1, LIM - 1), (1, LIM - 2)),
    ('add', (1, 2 ** 32), (1, 2 ** 32 + 1)),
    ('add', (1, 2 ** 31), (1, 2 ** 31 + 1)),
    ('add', (1, 6), (1, 10)),
    ('sub', (5, LIM - 1), (5, LIM - 1)),
    ('neg', (-LIM + 1, 1), (0, 1)),
    ('lt', (LIM - 1, LIM - 2), (LIM - 2, LIM - 3)),
    ('gt', (LIM - 1, LIM - 2), (LIM - 2, LIM - 3)),
    ('eq', (LIM - 1, 2), (2 * (2 ** 62) - 1, 2)),
    ('lt', (-1, LIM - 1), (-1, LIM - 2)),
    ('muli', (2 ** 62, 1), (2, 1)),
    ('muli', (2 ** 62, 3), (3, 1)),
    ('addi', (LIM - 1, 2), (2 ** 62, 1)),
    ('divi', (1, 2 ** 62), (4, 1)),
    ('idiv', (2 ** 62, 1), (1, 4)),
    ('idiv', (7, 1), (0, 5)),
    ('div', (3, 4), (0, 9)),
    ('lti', (LIM - 1, LIM - 2), (1, 1)),
    ('igt', (LIM - 1, 1), (LIM - 1, LIM - 2)),
    ('neg', (-LIM, 1), (0, 1)),
    ('add', (-LIM, 1), (0, 1)),
    ('mul', (-LIM, 1), (-1, 1)),
    ('mul', (-LIM, 2), (-1, 1)),
    ('sub', (1, -LIM), (0, 1)),
    ('sub', (2, -LIM), (0, 1)),
    ('lt', (-LIM, 1), (LIM - 1, 1)),
    ('lt', (1, -LIM), (-1, LIM - 1)),
    ('gt', (-LIM, -LIM), (LIM - 1, LIM - 1)),
]


def case(op, a, b):
    fa, fb = value(*a), value(*b)
    if op in ARITH:
        r = result(ARITH[op](fa, fb))
    elif op == 'neg':
        r = result(-fa)
    elif op in COMPARE:
        r = 'T' if COMPARE[op](fa, fb) else 'F'
    elif op.startswith('i') and op[1:] in ARITH:
        r = result(ARITH[op[1:]](fa, fb))
    elif op.endswith('i') and op[:-1] in ARITH:
        r = result(ARITH[op[:-1]](fa, fb))
    elif op.startswith('i') and op[1:] in COMPARE:
        r = 'T' if COMPARE[op[1:]](fa, fb) else 'F'
    else:
        r = 'T' if COMPARE[op[:-1]](fa, fb) else 'F'
    return '%s %d %d %d %d %s' % (op, a[0], a[1], b[0], b[1], r)


def main():
    check = kt.main_args(__doc__).check
    rng = random.Random(70)
    lines = [HEADER.rstrip('\n')]
    for op, a, b in EDGES:
        lines.append(case(op, a, b))
    for _ in range(60):
        for op in list(ARITH) + list(COMPARE):
            lines.append(case(op, draw(rng), draw(rng)))
        lines.append(case('neg', draw(rng), (0, 1)))
    for _ in range(25):
        for op in ARITH:
            lines.append(case('i' + op, (integer(rng), 1), draw(rng)))
            lines.append(case(op + 'i', draw(rng), (integer(rng), 1)))
        for op in ('lt', 'le', 'gt', 'ge'):
            lines.append(case('i' + op, (integer(rng), 1), draw(rng)))
            lines.append(case(op + 'i', draw(rng), (integer(rng), 1)))
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
