// krsl_magnetic_groups: the listing of one group of the database and its two
// dumps (text records and raw records).
//
// Operators are written as Seitz symbols (R|t) with Litvin's labels of the
// point operations: the hexagonal labels for the trigonal and hexagonal
// groups 1231 to 1502, the others for the rest.  The database numbers its
// point operators in its own order; each is written through the number of
// the same rotation in the symmetry module's tables (table_number), and the
// symmetry module's hexagonal flag is set for the group's table while the
// symbols are made and put back at the end.  Lattice translations are
// written as fractions, Wyckoff positions as Shubnikov symbols
// (x,y,z;u,v,w).
//
// A change of setting acts on the Wyckoff positions only: with M the
// transpose of trn (its columns the new basis vectors) and o the origin,
//     W' = M^-1 W M,  t' = M^-1 (t - (I - W') o)          (direct)
//     W' = M W M^-1,  t' = M (t + (I - W') o)             (reverse),
// the matrices rounded to integers (International Tables A, section 5.1).
#include <cmath>
#include <string>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace krsl_magnetic_groups {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;
namespace symm = krsl_crystallographic_symmetry;

namespace {

// The symmetry module's hexagonal flag for a scope.
class hexa_scope {
public:
    explicit hexa_scope(bool hexagonal) : saved_(symm::hexa) { symm::hexa = hexagonal; }
    ~hexa_scope() { symm::hexa = saved_; }
    hexa_scope(const hexa_scope&) = delete;
    hexa_scope& operator=(const hexa_scope&) = delete;

private:
    bool saved_;
};

// A group that can be listed: a database in place and num one of its
// groups; otherwise the error pair says why.
bool listable(int num, std::string_view what) {
    init_err_magg();
    if (!database_loaded) {
        set_err_magg("No magnetic database is loaded: no " + std::string(what) + " of a magnetic group");
        return false;
    }
    if (num < 1 || num > num_magnetic_groups) {
        set_err_magg(ktr::format("(a,i0,a,i0,a)", "No magnetic group number ", num, " in the database (1 to ",
                                 num_magnetic_groups, "): no " + std::string(what)));
        return false;
    }
    return true;
}

// n / d component by component, each a single-precision quotient.
vec3_sp ratio(const vec3_i& n, int d) {
    const float fd = static_cast<float>(d);
    return vec3_sp{static_cast<float>(n(1)) / fd, static_cast<float>(n(2)) / fd, static_cast<float>(n(3)) / fd};
}

int nearest(float x) { return static_cast<int>(std::lround(x)); }

mat3_i nearest(const mat3_sp& a) {
    mat3_i r;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) r(i, j) = nearest(a(i, j));
    return r;
}

mat3_sp to_real(const mat3_i& a) {
    mat3_sp r;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) r(i, j) = static_cast<float>(a(i, j));
    return r;
}

// The Seitz symbol of operator j of a setting (30 characters at most).
std::string seitz_text(msg_setting s, int j, int g) {
    const msg_operator_type& op = group_operator(s, j, g);
    fstring<30> symbol;
    symm::get_seitz_symbol(group_operator_rotation(s, j, g).table_number, op.timeinv, ratio(op.trans, op.trans_denom),
                           symbol);
    return symbol.trimmed();
}

vec3_sp lattice_translation(msg_setting s, int j, int g) {
    const msg_lattice_vector_type& v = group_lattice_vector(s, j, g);
    return ratio(v.vector, v.denom);
}

std::string translation_text(const vec3_sp& t) {
    fstring<30> symbol;
    symm::get_transl_symbol(t, symbol);
    return symbol.trimmed();
}

// The OG-BNS transformation, origin first (30 characters at most).
std::string bnsog_text(int g) {
    const msg_group_type& gr = group_entry(g);
    fstring<30> symbol;
    symm::get_trasfm_symbol(gr.bnsog_point_op, ratio(gr.bnsog_origin, gr.bnsog_origin_denom), symbol);
    return symbol.trimmed();
}

std::string shubnikov_text(const mat3_i& w, const mat3_i& q, const vec3_sp& t, bool moment_form) {
    fstring<35> symbol;
    symm::get_shubnikov_operator_symbol(w, q, t, symbol, moment_form);
    return symbol.trimmed();
}

// A change of setting for the Wyckoff positions.
struct setting_change_type {
    mat3_sp m;      // transpose of trn
    mat3_sp m_inv;
    vec3_sp origin;
    bool direct = true;
    fstring<30> text;  // the transformation as it is written

    // Position (W, Q, t) in the new setting; t reduced into [0, 1) when asked.
    void apply(mat3_i& w, mat3_i& q, vec3_sp& t, bool reduce) const {
        const mat3_sp& a = direct ? m_inv : m;
        const mat3_sp& b = direct ? m : m_inv;
        w = nearest(m3d::matmul(m3d::matmul(a, to_real(w)), b));
        q = nearest(m3d::matmul(m3d::matmul(a, to_real(q)), b));
        mat3_sp i_w = to_real(w);
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) i_w(i, j) = (i == j ? 1.0f : 0.0f) - i_w(i, j);
        const vec3_sp shift = m3d::matvec(i_w, origin);
        vec3_sp u;
        for (long i = 1; i <= 3; ++i) u(i) = direct ? t(i) - shift(i) : t(i) + shift(i);
        t = m3d::matvec(a, u);
        if (reduce) t = mg::modulo_lat(t);
    }
};

// Builds the change of setting; false when trn is singular.
bool make_setting_change(const mat3_sp& trn, const vec3_sp& orig, bool direct, setting_change_type& c) {
    mat3_i trf;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) trf(i, j) = nearest(trn(i, j));
    c.m = m3d::transpose(trn);
    int fail = 0;
    m3d::matrix_inverse(c.m, c.m_inv, fail);
    if (fail != 0) return false;
    c.origin = orig;
    c.direct = direct;
    if (direct) {
        symm::get_trasfm_symbol(trf, orig, c.text, true);
    } else {
        const vec3_sp minus{-orig(1), -orig(2), -orig(3)};
        symm::get_trasfm_symbol(nearest(m3d::transpose(c.m_inv)), minus, c.text, true);
    }
    return true;
}

void line(int u, std::string_view text) { ktr::write_fmt(u, "(a)", text); }

// The operators of a setting, four to a line (rows ended by a record of two
// blanks), then one more such record.
void write_operators(int u, msg_setting s, int g) {
    const int n = setting_block(s, g).operator_count;
    for (int i = 1; i <= n; ++i) {
        ktr::write_fmt(u, "(a,i3,a,a25,$)", "   #", i, ": ", seitz_text(s, i, g));
        if (i % 4 == 0) line(u, "  ");
    }
    line(u, "  ");
}

// The lattice translations of a setting: four to a line in the compact
// layout, one per record with their components otherwise.
void write_translations(int u, msg_setting s, int g, bool compact) {
    const int n = setting_block(s, g).lattice_vector_count;
    for (int i = 1; i <= n; ++i) {
        const vec3_sp t = lattice_translation(s, i, g);
        if (compact) {
            ktr::write_fmt(u, "(a,i3,a,a20,$)", "   #", i, ": ", translation_text(t));
            if (i % 4 == 0) line(u, "  ");
        } else {
            ktr::write_fmt(u, "(a,i3,a,a20,4x,3f8.4)", "   #", i, ": ", translation_text(t), t);
        }
    }
}

// The Wyckoff sites of a setting with their positions, in the new setting
// when one is given.  BNS positions in a new setting are reduced into the
// cell, OG ones not; a listing on a unit writes the BNS symbols after the
// colon and the OG symbols right-justified in 35 columns.
void write_wyckoff(int u, msg_setting s, int g, bool compact, const setting_change_type* change) {
    const bool og = s == msg_setting::og;
    const int sites = setting_block(s, g).site_count;
    line(u, "  ");
    const std::string caption = og ? "  Number of OG Wyckoff positions: "
                                   : (group_entry(g).magtype == 4 ? "  Number of BNS Wyckoff positions: "
                                                                   : "  Number of Wyckoff positions: ");
    ktr::write_fmt(u, "(a,i3)", caption, sites);
    for (int k = 1; k <= sites; ++k) {
        const msg_wyckoff_site_type& site = group_wyckoff_site(s, k, g);
        line(u, "  ");
        ktr::write_fmt(u, "(a,i3,a,2i4,a)", "   Wyckoff site #", k, ": ", site.pos_count, site.mult, site.label);
        for (int p = 1; p <= site.pos_count; ++p) {
            const msg_wyckoff_position_type& pos = group_wyckoff_position(s, p, k, g);
            mat3_i w = pos.xyz;
            mat3_i q = pos.mag;
            vec3_sp t = ratio(pos.fract, pos.fract_denom);
            if (change) change->apply(w, q, t, !og);
            const std::string symbol = shubnikov_text(w, q, t, mcif);
            if (compact) {
                ktr::write_fmt(u, "(a,i3,a,a35,$)", "   #", p, ": ", symbol);
                if (p % 3 == 0) line(u, "  ");
            } else if (og) {
                ktr::write_fmt(u, "(a,i3,a,a35)", "   #", p, ": ", symbol);
            } else {
                ktr::write_fmt(u, "(a,i3,a)", "   #", p, ": " + symbol);
            }
        }
    }
}

std::string bns_caption(const msg_group_type& gr, bool full_label) {
    return "BNS:" + (full_label ? gr.nlabel_bns.str() : gr.nlabel_bns.trimmed()) + " " + gr.spacegroup_label_bns.trimmed();
}
std::string og_caption(const msg_group_type& gr, bool full_label) {
    return " OG:" + (full_label ? gr.nlabel_og.str() : gr.nlabel_og.trimmed()) + " " + gr.spacegroup_label_og.trimmed();
}
std::string uni_caption(const msg_group_type& gr) { return "UNI:" + gr.spacegroup_label_unified.trimmed(); }

} // namespace

void write_magnetic_data(int num, std::optional<int> lun, std::optional<mat3_sp> trn, std::optional<vec3_sp> orig,
                         bool direct, std::optional<std::string_view> setting) {
    if (!listable(num, "listing")) return;
    const bool standard = !trn || !orig;
    setting_change_type change;
    if (!standard && !make_setting_change(*trn, *orig, direct, change)) {
        line(6, " => Inversion Matrix Failed in: write_magnetic_data!");
        return;
    }
    const msg_group_type& gr = group_entry(num);
    const bool type4 = gr.magtype == 4;
    const fstring<3> which = setting && type4 ? fstring<3>(*setting) : fstring<3>("BNS");
    const bool list_bns = which == "BNS";
    const bool list_og = which == "OG";
    const int u = lun.value_or(6);
    const bool compact = !lun;
    const hexa_scope labels(uses_hexagonal_table(num));

    ktr::write_fmt(u, "(a,/)", " ");
    ktr::write_fmt(u, "(a,i4)", " Group Ordering Number (BNS): ", num);
    ktr::write_fmt(u, "(a,i4)", "         Magnetic Group type: ", gr.magtype);
    line(u, "      Magnetic Group Symbols: " + fstring<34>(bns_caption(gr, true)).str() +
                fstring<34>(og_caption(gr, true)).str());
    line(u, "  UNI Magnetic Group Symbol : " + fstring<34>(uni_caption(gr)).str());

    if (standard) {
        if (type4) {
            line(u, "       OG-BNS transformation: " + bnsog_text(num));
            ktr::write_fmt(u, "(/,a)", "   ----------------------------------- ");
            line(u, "   Belov-Neronova-Smirnova Description ");
            ktr::write_fmt(u, "(a,/)", "   ----------------------------------- ");
            ktr::write_fmt(u, "(a,i3)", "   Number of BNS operators: ", gr.bns.operator_count);
        } else {
            ktr::write_fmt(u, "(/,a)", "   ------------------------- ");
            line(u, "   Common BNS-OG Description ");
            ktr::write_fmt(u, "(a,/)", "   ------------------------- ");
            ktr::write_fmt(u, "(a,i3)", "   Number of operators: ", gr.bns.operator_count);
        }
        write_operators(u, msg_setting::bns, num);
        ktr::write_fmt(u, "(a,i3)", type4 ? "  Number of BNS lattice translations: " : "  Number of lattice translations: ",
                       gr.bns.lattice_vector_count);
        write_translations(u, msg_setting::bns, num, compact);
    } else if (list_bns) {
        const std::string dashes = "   ----------------------------------------------------------- ";
        ktr::write_fmt(u, "(/,a)", dashes);
        line(u, type4 ? "   Belov-Neronova-Smirnova Description in non-standard setting "
                      : "   Common BNS/OG Description in non-standard setting ");
        ktr::write_fmt(u, "(a,/)", dashes);
        line(u, "   The operators are transformed from the standard setting to: " + change.text.trimmed());
    }
    if (list_bns) write_wyckoff(u, msg_setting::bns, num, compact, standard ? nullptr : &change);

    if (!type4) return;
    if (standard) {
        line(u, "  ");
        ktr::write_fmt(u, "(/,a)", "   ------------------------------- ");
        line(u, "   Opechowski-Guccione Description ");
        ktr::write_fmt(u, "(a,/)", "   ------------------------------- ");
        ktr::write_fmt(u, "(a,i3)", "   Number of OG operators: ", gr.og.operator_count);
        write_operators(u, msg_setting::og, num);
        ktr::write_fmt(u, "(a,i3)", "  Number of OG lattice translations: ", gr.og.lattice_vector_count);
        write_translations(u, msg_setting::og, num, compact);
    } else if (list_og) {
        const std::string dashes = "   --------------------------------------------------------- ";
        ktr::write_fmt(u, "(/,a)", dashes);
        line(u, "   Opechowski-Guccione Description in a non-standard setting ");
        ktr::write_fmt(u, "(a,/)", dashes);
        line(u, "   The operators are transformed from the standard setting to: " + change.text.trimmed());
    }
    if (list_og) write_wyckoff(u, msg_setting::og, num, compact, standard ? nullptr : &change);
    line(u, "  ");
}

// ---- the dumps ---------------------------------------------------------------------------------

namespace {

// The Wyckoff position as written by the dumps: the standard setting, the
// translation as stored.
std::string dump_position(msg_setting s, int p, int k, int g) {
    const msg_wyckoff_position_type& pos = group_wyckoff_position(s, p, k, g);
    return shubnikov_text(pos.xyz, pos.mag, ratio(pos.fract, pos.fract_denom), false);
}

void ascii_setting(int u, msg_setting s, int g) {
    const bool og = s == msg_setting::og;
    const msg_setting_block_type& b = setting_block(s, g);
    ktr::write_fmt(u, "(a,i4)", og ? "# Operators (OG) :" : "# Operators:", b.operator_count);
    for (int i = 1; i <= b.operator_count; ++i) line(u, seitz_text(s, i, g));
    ktr::write_fmt(u, "(a,i4)", og ? "# Lattice vectors (OG):" : "# Lattice vectors:", b.lattice_vector_count);
    for (int i = 1; i <= b.lattice_vector_count; ++i) line(u, translation_text(lattice_translation(s, i, g)));
    ktr::write_fmt(u, "(a,i4)", og ? "# Wyckoff sites (OG):" : "# Wyckoff sites:", b.site_count);
    for (int k = 1; k <= b.site_count; ++k) {
        const msg_wyckoff_site_type& site = group_wyckoff_site(s, k, g);
        ktr::write_fmt(u, "(a,i3,a,2i4,a)", "Wyckoff site #", k, ": ", site.pos_count, site.mult, site.label);
        for (int p = 1; p <= site.pos_count; ++p) line(u, dump_position(s, p, k, g));
    }
}

void put_record(int u, ktr::raw_record_writer& w) {
    ktr::write_raw_record(u, w.bytes());
    w.clear();
}
void put_int_record(int u, ktr::raw_record_writer& w, int v) {
    w.put_i32(v);
    put_record(u, w);
}
void put_text_record(int u, ktr::raw_record_writer& w, std::string_view text, std::size_t len) {
    w.put_text(text, len);
    put_record(u, w);
}

void binary_setting(int u, ktr::raw_record_writer& w, msg_setting s, int g) {
    const msg_setting_block_type& b = setting_block(s, g);
    put_int_record(u, w, b.operator_count);
    for (int i = 1; i <= b.operator_count; ++i) put_text_record(u, w, seitz_text(s, i, g), 30);
    put_int_record(u, w, b.lattice_vector_count);
    for (int i = 1; i <= b.lattice_vector_count; ++i)
        put_text_record(u, w, translation_text(lattice_translation(s, i, g)), 30);
    put_int_record(u, w, b.site_count);
    for (int k = 1; k <= b.site_count; ++k) {
        const msg_wyckoff_site_type& site = group_wyckoff_site(s, k, g);
        w.put_i32(site.pos_count);
        w.put_i32(site.mult);
        w.put_text(site.label.view(), 1);
        put_record(u, w);
        for (int p = 1; p <= site.pos_count; ++p) put_text_record(u, w, dump_position(s, p, k, g), 35);
    }
}

} // namespace

void write_magnetic_data_ascii(int num, int lun) {
    if (!listable(num, "dump")) return;
    const msg_group_type& gr = group_entry(num);
    const hexa_scope labels(uses_hexagonal_table(num));
    ktr::write_fmt(lun, "(a,i5,a)", "Group Number:", num,
                   " " + fstring<34>(bns_caption(gr, false)).trimmed() + " " + fstring<34>(og_caption(gr, false)).trimmed() +
                       fstring<34>(uni_caption(gr)).trimmed());
    ktr::write_fmt(lun, "(a,i5)", "Group Type:", gr.magtype);
    if (gr.magtype == 4) line(lun, bnsog_text(num));
    ascii_setting(lun, msg_setting::bns, num);
    if (gr.magtype == 4) ascii_setting(lun, msg_setting::og, num);
}

void write_magnetic_data_binary(int num, int lun) {
    if (!listable(num, "dump")) return;
    const msg_group_type& gr = group_entry(num);
    const hexa_scope labels(uses_hexagonal_table(num));
    ktr::raw_record_writer w;
    put_int_record(lun, w, num);
    put_int_record(lun, w, gr.magtype);
    put_text_record(lun, w, bns_caption(gr, true), 34);
    put_text_record(lun, w, og_caption(gr, true), 34);
    put_text_record(lun, w, uni_caption(gr), 34);
    if (gr.magtype == 4) {
        const std::string t = bnsog_text(num);
        put_text_record(lun, w, t, t.size());
    }
    binary_setting(lun, w, msg_setting::bns, num);
    if (gr.magtype == 4) binary_setting(lun, w, msg_setting::og, num);
}

} // namespace krsl_magnetic_groups
