#!/usr/bin/python3
"""Reads files the suite writes with independent readers, for the tests of
the CIF and SHELX writers.

  check_cif_readers.py [--need gemmi,pycifrw,cctbx] [--neutron-fcalc H,K,L/H,K,L...] FILE...

A file ending in .ins or .res is read by cctbx's SHELX reader
(cctbx.xray.structure.from_shelx), a file ending in .hkl by cctbx's reader
of SHELX reflection files (iotbx.shelx.hklf, which ends the data at a record
0 0 0; its ok line adds "reflections=<n>" and "maximum=<largest value>");
every other file as CIF by
  gemmi    gemmi.cif.read_file, then check_for_duplicates() on the document
           (a data name given twice in a block is an error there);
  pycifrw  CifFile.ReadCif (PyCifRW), every block walked;
  cctbx    iotbx.cif.reader with strict parsing (raise_if_errors).

Printed, one line per reader and file:
  ok <reader> <file> [what the reader found]
  fail <reader> <file>: <message on one line>
  missing <reader> <Debian package>
For a CIF the ok line of gemmi adds "blocks=<n>" and, for each block,
"<name>:<number of items and loops>", and gemmi prints for each block with
a cell and atom sites the structure it builds from the block's H-M symbol:
"gemmistructure <block> space_group=<symbol> cell_sites=<n>" (the sites of
the unit cell); the ok line of the SHELX reader adds
"sites=<n> space_group=<symbol without blanks> cell=a,b,c,al,be,ga
cell_sigmas=sa,sb,sc,sal,sbe,sga" (the standard deviations of the cell that
cctbx's parser of CELL and ZERR takes, "none" without ZERR) followed by "site <label> x y z occupancy u_iso" lines; the ok line of cctbx
for a CIF adds, for each block that holds a structure, "structure <block>
sites=<n> space_group=<symbol> order=<n> cell=... cell_sites=<n>" (the
sites of the unit cell, each site's orbit) and its "cifsite <block>
<label> x y z occupancy u_iso_or_equiv" lines, and a line "badtype <block>
<label> <type>" for each site whose type symbol cctbx's scattering tables
do not know (the structure is read, but no scattering factor is found for
that site; the tests that need one look for these lines).  Each CIF
reader also prints, for each block that lists them, the values of
_atom_site_type_symbol as it reads them: "types <reader> <block> <type>...",
and "unknowntype <reader> <block> <type>" for a value that is no chemical
species of its tables (gemmi: the element of the symbol without its charge;
cctbx: its scattering tables; PyCifRW has no tables and lists them only).

With --neutron-fcalc, cctbx also computes, for each structure it builds of
a CIF block or of a SHELX file, the structure factors of the reflections
listed (h,k,l separated by "/") with its neutron scattering lengths (in fm)
by the direct sum over the sites with their occupancies and displacements
(Uiso or the U_ij of _atom_site_aniso_U_*, SHELX's six Uij), and prints
"fcalc <block or file> h k l |F|^2" per reflection after its other lines.

Exit status: 1 when a reader that is installed fails on a file; otherwise
77 when a reader the files need (restricted by --need) is not installed (the
tests report themselves skipped, naming what is missing); otherwise 0.
"""
import sys

PACKAGES = {'gemmi': 'python3-gemmi', 'pycifrw': 'python3-pycifrw', 'cctbx': 'python3-cctbx'}


def one_line(e):
    return ' '.join(str(e).split()) or type(e).__name__


def load(name):
    try:
        if name == 'gemmi':
            import gemmi
            return gemmi
        if name == 'pycifrw':
            import warnings
            with warnings.catch_warnings():
                warnings.simplefilter('ignore')
                import CifFile
            return CifFile
        if name == 'cctbx':
            import iotbx.cif
            import cctbx.xray
            return (iotbx.cif, cctbx.xray)
    except Exception:
        return None
    return None


TYPE_TAG = '_atom_site_type_symbol'


def type_lines(reader, block, types, known):
    """The "types" line of a block and an "unknowntype" line for each value
    that known() (None: no tables) does not take for a chemical species."""
    if not types:
        return []
    lines = ['types %s %s %s' % (reader, block, ' '.join(types))]
    if known is not None:
        lines += ['unknowntype %s %s %s' % (reader, block, t) for t in sorted(set(types)) if not known(t)]
    return lines


def gemmi_element(gemmi, symbol):
    """The element of a type symbol with an optional charge (Fe, Fe3+, O2-):
    its leading letters, one or two, a known element of gemmi's table."""
    letters = ''
    for c in symbol:
        if not c.isalpha():
            break
        letters += c
    rest = symbol[len(letters):]
    if not 1 <= len(letters) <= 2 or (rest and not all(c.isdigit() or c in '+-' for c in rest)):
        return False
    return gemmi.Element(letters).atomic_number > 0


def read_gemmi(gemmi, path):
    doc = gemmi.cif.read_file(path)
    doc.check_for_duplicates()
    parts = ['blocks=%d' % len(doc)]
    lines = []
    for b in doc:
        parts.append('%s:%d' % (b.name, sum(1 for _ in b)))
        types = [gemmi.cif.as_string(v) for v in b.find_values(TYPE_TAG)]
        lines += type_lines('gemmi', b.name, types, lambda t: gemmi_element(gemmi, t))
        lines += gemmi_structure(gemmi, b)
    return '\n'.join([' '.join(parts)] + lines)


def gemmi_structure(gemmi, b):
    """The small structure gemmi builds of a block with a cell and sites:
    "gemmistructure <block> space_group=<extended H-M symbol without
    blanks, or none> cell_sites=<n>", n the sites of the unit cell that
    the group gemmi takes from the block's H-M symbol generates."""
    if b.find_value('_cell_length_a') is None or b.find_value('_atom_site_fract_x') is None and \
            not b.find_loop('_atom_site_fract_x'):
        return []
    try:
        ss = gemmi.make_small_structure_from_block(b)
        sg = ss.find_spacegroup()
        n = len(ss.get_all_unit_cell_sites())
    except Exception as e:
        return ['nogemmistructure %s %s' % (b.name, one_line(e))]
    return ['gemmistructure %s space_group=%s cell_sites=%d' %
            (b.name, sg.xhm().replace(' ', '') if sg else 'none', n)]


def read_pycifrw(CifFile, path):
    cf = CifFile.ReadCif(path)
    names = list(cf.keys())
    if not names:
        raise ValueError('no data block')
    lines = []
    for n in names:
        block = cf[n]
        list(block.keys())
        if TYPE_TAG in block:
            v = block[TYPE_TAG]
            lines += type_lines('pycifrw', n, [v] if isinstance(v, str) else list(v), None)
    return '\n'.join(['blocks=%d' % len(names)] + lines)


def read_cctbx_cif(mods, path):
    iotbx_cif, _ = mods
    r = iotbx_cif.reader(file_path=path, strict=True, raise_if_errors=True)
    model = r.model()
    lines = []
    try:
        from cctbx.eltbx import xray_scattering

        def known(t):
            try:
                xray_scattering.get_standard_label(label=t, exact=True, optional=False)
                return True
            except Exception:
                return False
    except Exception:
        known = None
    for name in model.keys():
        block = model[name]
        if TYPE_TAG in block:
            v = block[TYPE_TAG]
            lines += type_lines('cctbx', name, [v] if isinstance(v, str) else list(v), known)
    return '\n'.join(['blocks=%d' % len(model.keys())] + cctbx_cif_structures(r) + lines)


def cctbx_cif_structures(r):
    """The crystal structure cctbx builds of each block that holds one: a
    line "structure <block> sites=<n> space_group=<symbol> order=<n>
    cell=a,b,c,al,be,ga", then "cifsite <block> <label> x y z occupancy
    u_iso_or_equiv" per site; "nostructure <message>" when it cannot."""
    try:
        built = r.build_crystal_structures()
    except Exception as e:
        return ['nostructure %s' % one_line(e)]
    try:
        from cctbx.eltbx import xray_scattering
    except Exception:
        xray_scattering = None
    lines = []
    for name in sorted(built.keys()):
        xs = built[name]
        uc = xs.unit_cell()
        try:
            in_cell = '%d' % xs.expand_to_p1().scatterers().size()
        except Exception:
            in_cell = 'none'
        lines.append('structure %s sites=%d space_group=%s order=%d cell=%s cell_sites=%s' %
                     (name, xs.scatterers().size(),
                      xs.space_group_info().type().lookup_symbol().replace(' ', ''),
                      xs.space_group().order_z(), ','.join('%.4f' % v for v in uc.parameters()), in_cell))
        for sc in xs.scatterers():
            lines.append('cifsite %s %s %.5f %.5f %.5f %.4f %.5f' %
                         (name, sc.label, sc.site[0], sc.site[1], sc.site[2], sc.occupancy, sc.u_iso_or_equiv(uc)))
        for sc in xs.scatterers():
            if xray_scattering is None:
                break
            try:
                xray_scattering.get_standard_label(label=sc.scattering_type, exact=True, optional=False)
            except Exception:
                lines.append('badtype %s %s %s' % (name, sc.label, sc.scattering_type))
        lines += neutron_fcalc(name, xs)
    return lines


FCALC = []


def neutron_fcalc(name, xs):
    """The "fcalc" lines of structure xs: |F|^2 of the reflections FCALC
    with cctbx's neutron scattering lengths."""
    if not FCALC:
        return []
    from cctbx import miller
    from cctbx.array_family import flex
    xs = xs.deep_copy_scatterers()
    xs.scattering_type_registry(table='neutron')
    ms = miller.set(xs.crystal_symmetry(), flex.miller_index(FCALC), anomalous_flag=True)
    f = ms.structure_factors_from_scatterers(xs, algorithm='direct').f_calc()
    return ['fcalc %s %d %d %d %.6f' % (name, h[0], h[1], h[2], abs(v) ** 2) for h, v in zip(f.indices(), f.data())]


def read_cctbx_shelx(mods, path):
    _, xray = mods
    xs = xray.structure.from_shelx(filename=path, strictly_shelxl=False)
    uc = xs.unit_cell().parameters()
    # The cell's standard deviations as iotbx's parser of the crystal
    # symmetry hands them to its builder (ZERR after its Z).
    from iotbx import builders, shelx
    builder = builders.crystal_symmetry_builder()
    shelx.crystal_symmetry_parser(shelx.command_stream(filename=path), builder).parse()
    sigmas = builder.crystal_symmetry.unit_cell().parameter_sigmas
    out = ['sites=%d' % xs.scatterers().size(),
           'space_group=%s' % xs.space_group_info().type().lookup_symbol().replace(' ', ''),
           'cell=%s' % ','.join('%.4f' % v for v in uc),
           'cell_sigmas=%s' % ('none' if sigmas is None else ','.join('%.6f' % v for v in sigmas))]
    lines = [' '.join(out)]
    for s in xs.scatterers():
        lines.append('site %s %.5f %.5f %.5f %.4f %.5f' %
                     (s.label, s.site[0], s.site[1], s.site[2], s.occupancy, s.u_iso_or_equiv(xs.unit_cell())))
    lines += neutron_fcalc(path, xs)
    return '\n'.join(lines)


def read_cctbx_hkl(path):
    from iotbx.shelx import hklf
    with open(path) as f:
        r = hklf.reader(file_object=f)
    data = list(r.data())
    return 'reflections=%d maximum=%s' % (len(data), ('%.2f' % max(data)) if data else 'none')


def read_in_child(reader, path):
    """cctbx's readers end the process on some malformed files (an empty
    loop is a segmentation fault): they run in a process of their own, and a
    crash is reported as the reader's failure."""
    import subprocess
    fcalc = ['/'.join('%d,%d,%d' % h for h in FCALC)] if FCALC else []
    p = subprocess.run([sys.executable, __file__, '--single', reader, path] + fcalc,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode < 0:
        raise RuntimeError('the reader ended on signal %d' % -p.returncode)
    out = p.stdout.rstrip('\n')
    if p.returncode != 0:
        raise RuntimeError(out or one_line(p.stderr) or 'exit status %d' % p.returncode)
    return out


def single(reader, path):
    """The child of read_in_child: one reader on one file."""
    m = load(reader)
    shelx = path.lower().endswith(('.ins', '.res'))
    try:
        if path.lower().endswith('.hkl'):
            print(read_cctbx_hkl(path))
        else:
            print(read_cctbx_shelx(m, path) if shelx else read_cctbx_cif(m, path))
    except Exception as e:
        print(one_line(e))
        return 1
    return 0


def reflections(text):
    """The indices of "h,k,l/h,k,l...": a list of triples."""
    return [tuple(int(v) for v in t.split(',')) for t in text.split('/') if t]


def main(argv):
    if len(argv) in (3, 4) and argv[0] == '--single':
        if len(argv) == 4:
            FCALC.extend(reflections(argv[3]))
        return single(argv[1], argv[2])
    need = None
    files = []
    i = 0
    while i < len(argv):
        if argv[i] == '--need' and i + 1 < len(argv):
            need = set(argv[i + 1].split(','))
            i += 2
            continue
        if argv[i] == '--neutron-fcalc' and i + 1 < len(argv):
            FCALC.extend(reflections(argv[i + 1]))
            i += 2
            continue
        files.append(argv[i])
        i += 1
    if not files:
        print('fail usage: check_cif_readers.py [--need gemmi,pycifrw,cctbx] [--neutron-fcalc H,K,L/...] FILE...')
        return 1
    mods = {n: load(n) for n in PACKAGES}
    wanted = set()
    failed = False
    for f in files:
        shelx = f.lower().endswith(('.ins', '.res', '.hkl'))
        readers = ['cctbx'] if shelx else ['gemmi', 'pycifrw', 'cctbx']
        for r in readers:
            if need is not None and r not in need:
                continue
            wanted.add(r)
            m = mods[r]
            if m is None:
                continue
            try:
                if r == 'gemmi':
                    what = read_gemmi(m, f)
                elif r == 'pycifrw':
                    what = read_pycifrw(m, f)
                else:
                    what = read_in_child(r, f)
                print('ok %s %s %s' % (r, f, what))
            except Exception as e:  # every failure of a reader is reported
                failed = True
                print('fail %s %s: %s' % (r, f, one_line(e)))
    missing = sorted(r for r in wanted if mods[r] is None)
    for r in missing:
        print('missing %s %s' % (r, PACKAGES[r]))
    if failed:
        return 1
    if missing:
        return 77
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
