"""Reads the constant tables of the library sources (C++ aggregate
initialisers of string literals and integers) for the generators in tools/."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

_TOKEN = re.compile(r'"((?:[^"\\]|\\.)*)"|(-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?f?)|([{}])|(,)|(\s+)')


def _unescape(s):
    return re.sub(r'\\(.)', lambda m: m.group(1), s)


def parse_initialiser(text, pos):
    """Parses the brace list that starts at text[pos] ('{'); returns the
    nested list of strings and integers and the position after it."""
    stack = []
    cur = None
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise ValueError("unexpected text at %d: %r" % (pos, text[pos:pos + 40]))
        pos = m.end()
        s, n, brace, comma, ws = m.groups()
        if brace == '{':
            new = []
            if cur is not None:
                cur.append(new)
                stack.append(cur)
            cur = new
        elif brace == '}':
            if not stack:
                return cur, pos
            cur = stack.pop()
        elif s is not None:
            cur.append(_unescape(s))
        elif n is not None:
            cur.append(float(n.rstrip('f')) if any(c in n for c in '.eEf') else int(n))
    raise ValueError("unterminated initialiser")


def _strip_comments(text):
    """Replaces // comments by blanks of the same length (positions kept)."""
    out = []
    i = 0
    in_str = False
    while i < len(text):
        c = text[i]
        if in_str:
            out.append(c)
            if c == '\\':
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            out.append(c)
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = len(text) if j < 0 else j
            out.append(' ' * (j - i))
            i = j
            continue
        else:
            out.append(c)
        i += 1
    return ''.join(out)


def table_rows(path, name):
    """The rows of the constant array `name` in the source file at path, each
    with the span (start, end) of its text in the file."""
    text = open(path).read()
    clean = _strip_comments(text)
    m = re.search(r'\b' + re.escape(name) + r'\s*\[[^\]]*\]\s*=\s*', clean)
    if not m:
        raise ValueError("no table %s in %s" % (name, path))
    pos = m.end()
    assert clean[pos] == '{'
    rows = []
    pos += 1
    while True:
        m2 = re.compile(r'\s*(,\s*)?').match(clean, pos)
        pos = m2.end()
        if clean[pos] == '}':
            break
        start = pos
        row, pos = parse_initialiser(clean, pos)
        rows.append((row, (start, pos)))
    return text, rows


def settings_rows():
    """Rows of the settings table: number, Hermann-Mauguin symbol, Hall
    symbol, Laue index, point-group index, box (six integers), setting code."""
    _, rows = table_rows(os.path.join(ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Settings.cpp'), 'setting_rows')
    return [r for r, _ in rows]


def replace_spans(text, edits):
    """text with each (start, end, new) of edits put in place of text[start:end]."""
    out = []
    pos = 0
    for start, end, new in sorted(edits):
        out.append(text[pos:start])
        out.append(new)
        pos = end
    out.append(text[pos:])
    return ''.join(out)


def emit(path, text, check):
    """Writes text to path, or with check compares it with the file there.
    Returns True when the file holds (or now holds) exactly text."""
    rel = os.path.relpath(path, ROOT)
    old = open(path).read() if os.path.exists(path) else None
    if check:
        if old == text:
            print("%s: identical" % rel)
            return True
        print("%s: DIFFERS" % rel)
        if old is not None:
            import difflib
            diff = list(difflib.unified_diff(old.splitlines(), text.splitlines(), 'committed', 'generated', lineterm='', n=0))
            for line in diff[:40]:
                print("  " + line)
            if len(diff) > 40:
                print("  ... %d more diff lines" % (len(diff) - 40))
        return False
    with open(path, 'w') as f:
        f.write(text)
    print("%s: %s" % (rel, "unchanged" if old == text else "written"))
    return True


def main_args(doc):
    """Command line of the generators: --check compares with the committed
    files instead of writing them."""
    import argparse
    p = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--check', action='store_true',
                   help='compare the generated text with the committed files, write nothing')
    return p.parse_args()


def cctbx_symbol(hm, code):
    """The table's upper-case symbol as cctbx spells it: glide and mirror
    letters in lower case, a blank before the ':' of a setting suffix, and
    ':2' or ':H' added for the default origin and axes choice."""
    base, _, suffix = hm.partition(':')
    words = base.split()
    s = " ".join([words[0]] + [w.lower() for w in words[1:]])
    if suffix:
        return s + " :" + suffix
    if code in ("2", "H"):
        return s + " :" + code
    return s


def wyckoff_rows():
    """Rows of the Wyckoff table: key, number of representatives, the
    representatives."""
    _, rows = table_rows(os.path.join(ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Wyckoff.cpp'), 'wyckoff_rows')
    return [r for r, _ in rows]


# ---- coordinate triplets ("x,-x+1/2,1/4") ----------------------------------

_TERM = re.compile(r'([+-]?)([0-9/]*)\*?([xyz]?)')


def parse_component(text):
    """One component of a triplet as ({variable: coefficient}, constant),
    both exact fractions ("-x+1/2" -> ({'x': -1}, 1/2); "2*x", "2x" and
    "1/2*x" are read too)."""
    from fractions import Fraction
    coef = {}
    const = Fraction(0)
    for m in _TERM.finditer(text.replace(' ', '')):
        sign, num, var = m.groups()
        if not num and not var:
            continue
        f = Fraction(num) if num else Fraction(1)
        if sign == '-':
            f = -f
        if var:
            coef[var] = coef.get(var, 0) + f
        else:
            const += f
    return {v: c for v, c in coef.items() if c}, const


def format_component(coef, const):
    """The component written as in the Wyckoff table: variables first ("x",
    "-x", "2x"), then a constant reduced into [0, 1) ("x+1/2"), a fixed
    component a fraction in [0, 1)."""
    s = ''
    for v in 'xyz':
        c = coef.get(v, 0)
        if c == 0:
            continue
        t = v if c == 1 else '-' + v if c == -1 else str(c) + v
        if s and not t.startswith('-'):
            s += '+'
        s += t
    const = const % 1
    if not s:
        return str(const)
    return s + ('+' + str(const) if const else '')


def eval_component(text, values):
    coef, const = parse_component(text)
    return sum(c * values[v] for v, c in coef.items()) + const


def magnetic_labels(name):
    """The labels of the magnetic form-factor table `name` (j0_rows, j2_rows,
    j4_rows, j6_rows), trailing blanks removed."""
    _, rows = table_rows(os.path.join(ROOT, 'library', 'scattering', 'KRSL_Scattering_Chemical_Tables_Data_Magnetic.cpp'), name)
    return [r[0].rstrip() for r, _ in rows]
