// krsl_crystallographic_symmetry: the raw records of a space group, written
// into the raw dump of a phase after the cell record and before the atom
// records, and their reader.
//
// Records, each one raw record of an unformatted sequential file (values
// little-endian, logicals 4 bytes, texts blank-padded, arrays column by
// column):
//   1. header: number, symbols, crystal system, Laue class, point group,
//      setting choice, setting type, hexagonal flag, lattice letter and
//      symbol, the number n of lattice translations and the n columns,
//      lattice description, centrosymmetry text, centring code, centre,
//      reduced count, multiplicity m, number of generators;
//   2. for each of the m operators: rotation and translation; its text;
//   3. the asymmetric unit (lower x, y, z, upper x, y, z);
//   4. the number w of special Wyckoff orbits;
//   5. for each orbit: its number p of positions; its representative; its
//      p positions, one record each.
// Multiplicities of the orbits and their letters are not stored.
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace krsl_crystallographic_symmetry {

namespace ktr = krsl_text_records;

namespace {

int put(int unit, const ktr::raw_record_writer& w) { return ktr::write_raw_record(unit, w.bytes()); }

// A count read from the records, checked against the slots it fills; the
// message names the file, the record and the limit.
bool count_fits(int unit, int record, const char* what, std::int32_t value, std::int32_t limit) {
    if (value >= 0 && value <= limit) return true;
    set_err_symm(ktr::with_file_name(" ", ktr::trim(ktr::unit_name(unit)),
                                     ", space-group record " + std::to_string(record) + ": the " + what + " read, " +
                                         std::to_string(value) + ", lies outside 0 to " + std::to_string(limit)));
    return false;
}

} // namespace

int write_bin_spacegroup(const space_group_type& group, int unit) {
    ktr::raw_record_writer w;
    w.put_i32(group.numspg);
    w.put_text(group.hm_symbol.view(), 20);
    w.put_text(group.hall_symbol.view(), 16);
    w.put_text(group.crystal_system.view(), 12);
    w.put_text(group.laue.view(), 5);
    w.put_text(group.pg.view(), 5);
    w.put_text(group.setting_choice.view(), 5);
    w.put_text(group.setting_type.view(), 90);
    w.put_logical(group.hexa);
    w.put_text(group.lattice_letter.view(), 1);
    w.put_text(group.lattice_symbol.view(), 2);
    // The translations as they are held: the columns of the list.
    const long n = group.lattice_vectors.allocated() ? group.lattice_vectors.size(2) : 0;
    w.put_i32(static_cast<std::int32_t>(n));
    for (long l = 1; l <= n; ++l)
        for (long i = 1; i <= 3; ++i) w.put_f32(group.lattice_vectors(i, group.lattice_vectors.lbound(2) + l - 1));
    w.put_text(group.bravais.view(), 51);
    w.put_text(group.centrosymmetry.view(), 80);
    w.put_i32(group.centred);
    for (long i = 1; i <= 3; ++i) w.put_f32(group.centre_coord(i));
    w.put_i32(group.numops);
    const long ops = group.operators.allocated() ? group.operators.size() : 0;
    const long texts = group.op_symbols.allocated() ? group.op_symbols.size() : 0;
    const long m = group.multiplicity < 0 ? 0 : (group.multiplicity < ops ? group.multiplicity : ops);
    w.put_i32(static_cast<std::int32_t>(m));
    w.put_i32(group.num_generators);
    if (const int st = put(unit, w); st != 0) return st;

    for (long k = 1; k <= m; ++k) {
        w.clear();
        const sym_oper_type& op = group.operators(k);
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) w.put_i32(op.rot(i, j));
        for (long i = 1; i <= 3; ++i) w.put_f32(op.tr(i));
        if (const int st = put(unit, w); st != 0) return st;
        w.clear();
        w.put_text(k <= texts ? group.op_symbols(k).view() : std::string_view(), 50);
        if (const int st = put(unit, w); st != 0) return st;
    }

    w.clear();
    for (long c = 1; c <= 2; ++c)
        for (long i = 1; i <= 3; ++i) w.put_f32(group.asym_unit(i, c));
    if (const int st = put(unit, w); st != 0) return st;

    const int norb = group.wyckoff.num_orbit < 0 ? 0
                     : group.wyckoff.num_orbit > max_special_orbits ? max_special_orbits
                                                                    : group.wyckoff.num_orbit;
    w.clear();
    w.put_i32(norb);
    if (const int st = put(unit, w); st != 0) return st;
    for (int j = 1; j <= norb; ++j) {
        const wyck_pos_type& o = group.wyckoff.orbit(j);
        const int p = o.num_pos < 0 ? 0 : (o.num_pos > max_orbit_positions ? max_orbit_positions : o.num_pos);
        w.clear();
        w.put_i32(p);
        if (const int st = put(unit, w); st != 0) return st;
        w.clear();
        w.put_text(o.representative.view(), 40);
        if (const int st = put(unit, w); st != 0) return st;
        for (int k = 1; k <= p; ++k) {
            w.clear();
            w.put_text(o.pos_texts(k).view(), 40);
            if (const int st = put(unit, w); st != 0) return st;
        }
    }
    return 0;
}

void read_bin_spacegroup(space_group_type& group, int unit, bool& ok) {
    group = space_group_type{};
    ok = false;
    std::string payload;
    int record = 1;
    if (ktr::read_raw_record(unit, payload) != 0) return;
    ktr::raw_record_reader r(payload);
    group.numspg = r.get_i32();
    group.hm_symbol = r.get_text(20);
    group.hall_symbol = r.get_text(16);
    group.crystal_system = r.get_text(12);
    group.laue = r.get_text(5);
    group.pg = r.get_text(5);
    group.setting_choice = r.get_text(5);
    group.setting_type = r.get_text(90);
    group.hexa = r.get_logical();
    group.lattice_letter = r.get_text(1);
    group.lattice_symbol = r.get_text(2);
    const std::int32_t n = r.get_i32();
    if (r.failed()) return;
    // The translations fill the lattice of a group (at most max_lattice_points).
    if (!count_fits(unit, record, "number of lattice translations", n, max_lattice_points)) return;
    group.num_lat = n;
    group.lattice_vectors.allocate(1, 3, 1, n, 0.0f);
    for (long l = 1; l <= n; ++l)
        for (long i = 1; i <= 3; ++i) group.lattice_vectors(i, l) = r.get_f32();
    group.bravais = r.get_text(51);
    group.centrosymmetry = r.get_text(80);
    group.centred = r.get_i32();
    for (long i = 1; i <= 3; ++i) group.centre_coord(i) = r.get_f32();
    group.numops = r.get_i32();
    const std::int32_t m = r.get_i32();
    group.num_generators = r.get_i32();
    if (r.failed()) return;
    if (!count_fits(unit, record, "general multiplicity", m, max_group_operators)) return;
    // The reduced set is a part of the operator list.
    if (!count_fits(unit, record, "number of operators of the reduced set", group.numops, m)) {
        group.numops = 0;
        return;
    }
    group.multiplicity = m;
    group.operators.allocate(1, m);
    group.op_symbols.allocate(1, m);

    for (long k = 1; k <= m; ++k) {
        ++record;
        if (ktr::read_raw_record(unit, payload) != 0) return;
        ktr::raw_record_reader o(payload);
        sym_oper_type op;
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) op.rot(i, j) = o.get_i32();
        for (long i = 1; i <= 3; ++i) op.tr(i) = o.get_f32();
        if (o.failed()) return;
        group.operators(k) = op;
        ++record;
        if (ktr::read_raw_record(unit, payload) != 0) return;
        ktr::raw_record_reader t(payload);
        const std::string text = t.get_text(50);
        if (t.failed()) return;
        group.op_symbols(k) = text;
    }

    ++record;
    if (ktr::read_raw_record(unit, payload) != 0) return;
    {
        ktr::raw_record_reader a(payload);
        named_fixed_array2<float, 3, 2, "asym_unit"> box;
        for (long c = 1; c <= 2; ++c)
            for (long i = 1; i <= 3; ++i) box(i, c) = a.get_f32();
        if (a.failed()) return;
        group.asym_unit = box;
    }
    ++record;
    if (ktr::read_raw_record(unit, payload) != 0) return;
    ktr::raw_record_reader wr(payload);
    const std::int32_t w = wr.get_i32();
    if (wr.failed()) return;
    if (w < 1) {
        ok = true;
        return;
    }
    // The orbits and their positions go into the slots of the Wyckoff table.
    if (!count_fits(unit, record, "number of special orbits", w, max_special_orbits)) return;
    group.wyckoff.num_orbit = w;
    for (int j = 1; j <= w; ++j) {
        wyck_pos_type& orbit = group.wyckoff.orbit(j);
        ++record;
        if (ktr::read_raw_record(unit, payload) != 0) return;
        ktr::raw_record_reader pr(payload);
        const std::int32_t p = pr.get_i32();
        if (pr.failed()) return;
        if (!count_fits(unit, record, "number of positions of an orbit", p, max_orbit_positions)) return;
        orbit.num_pos = p;
        ++record;
        if (ktr::read_raw_record(unit, payload) != 0) return;
        ktr::raw_record_reader rr(payload);
        const std::string rep = rr.get_text(40);
        if (rr.failed()) return;
        orbit.representative = rep;
        for (int k = 1; k <= p; ++k) {
            ++record;
            if (ktr::read_raw_record(unit, payload) != 0) return;
            ktr::raw_record_reader x(payload);
            const std::string pos = x.get_text(40);
            if (x.failed()) return;
            orbit.pos_texts(k) = pos;
        }
    }
    ok = true;
}

} // namespace krsl_crystallographic_symmetry
