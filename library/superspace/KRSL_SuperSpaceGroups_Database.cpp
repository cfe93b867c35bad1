// krsl_superspacegroups: a group of the superspace-group database, and the
// average space group of a superspace group.
#include <cmath>
#include <string>
#include <vector>

#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/KRSL_ssg_datafile.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace sdb = krsl_ssg_datafile;
namespace symm = krsl_crystallographic_symmetry;

namespace {

// The generator text of a group that has none: its operator symbols.
void generators_from_symbols(spg_type& g) {
    // A list that is already present is kept.
    if (!ktr::trim(g.generators_list).empty()) return;
    std::string list;
    for (long k = 1; k <= g.multip && k <= g.symb_op.size(); ++k) {
        if (k > 1) list += ";";
        list += g.symb_op(k).trimmed();
    }
    g.generators_list = list;
}

} // namespace

// Fills group from one database entry and extends its operators by the centring translations. The
// outcome is read from err_ssg, which is not cleared here: ok and mess are handed only to the
// single-group reader and keep the caller's values when the database is already in memory.
void set_ssg_reading_database(std::string_view folder, std::int32_t num, superspacegroup_type& group, bool& ok,
                              std::string& mess, std::optional<std::string_view> style) {
    reset_ssg(group);
    // Remembers who loaded the data: what is read here is freed here, while a database loaded
    // earlier stays in memory.
    const bool read_here = !sdb::ssg_database_allocated;
    if (read_here) {
        sdb::read_single_ssg(folder, num, ok, mess);
        if (!ok) {
            set_err_ssg(mess);
            sdb::deallocate_ssg_database();
            return;
        }
    }
    const auto release = [&]() {
        if (read_here) sdb::deallocate_ssg_database();
    };
    if (num < 1 || num > sdb::groups.size() || !sdb::groups(num).held) {
        set_err_ssg("The superspace group number " + std::to_string(num) + " is not held by the database in memory");
        release();
        return;
    }
    // g and cls refer into the database arrays, so release may run only after their last use.
    const sdb::ssg_group_type& g = sdb::groups(num);
    const std::int32_t c = g.iclass;
    const sdb::ssg_class_type& cls = sdb::classes(c);
    const std::int32_t d = cls.nmod, dd = d + 4, n = cls.ncentering, m = g.nops;
    // The centring count includes the zero translation, so 0 and 1 both mean a primitive cell.
    // With n = 2 and m = 8 the group has 16 operators.
    const std::int32_t multip = n < 2 ? m : n * m;
    rgr::allocate_group(dd, multip, group);
    const std::string sty = style ? ktr::trim(*style) : std::string("xyz");
    group.numops = m;
    group.centred = 1;
    group.mag_type = 1;
    group.num_lat = std::max(n - 1, 0);
    group.num_alat = 0;
    group.standard_setting = true;
    group.ssg_symb = g.label;
    group.ssg_bravais = cls.label;
    group.ssg_nlabel = g.nlabel;
    const std::string label = g.label.trimmed();
    const std::size_t paren = label.find('(');
    // The parent symbol is the label up to its first parenthesis: a label that begins "Pnma("
    // gives "Pnma". It stays empty when there is no parenthesis or the label starts with one.
    group.parent_spg = paren == std::string::npos || paren == 0 ? std::string() : label.substr(0, paren);
    group.trn_from_parent = "a,b,c;0,0,0";
    group.trn_to_standard = "a,b,c;0,0,0";
    group.centre = "Acentric";
    group.nk = d;
    group.parent_num = g.spacegroup;
    group.bravais_num = c;
    group.spg_lat = label.empty() ? std::string(" ") : label.substr(0, 1);
    // A cell with centring translations cannot keep the primitive letter P, so it is given Z.
    if (group.num_lat >= 1 && group.spg_lat == "P") group.spg_lat = "Z";
    if (group.num_lat >= 1) group.lat_tr.allocate(1, d + 3, 1, group.num_lat, ra::make_rational(0, 1));
    group.kv.allocate(1, 3, 1, d, 0.0f);
    group.centre_coord.allocate(1, d + 3, ra::make_rational(0, 1));
    // Column 1 of the class table is the zero translation, hence l + 1. The last row holds the
    // common denominator: 1 over 2 gives 1/2.
    for (long l = 1; l <= group.num_lat; ++l)
        for (long j = 1; j <= d + 3; ++j)
            group.lat_tr(j, l) =
                ra::rational_simplify(ra::make_rational_int(cls.centering(j, l + 1), cls.centering(d + 4, l + 1)));
    // The database keeps integer matrices with their common denominator in the corner element.
    // Dividing the whole matrix by it gives the true values and turns the corner into 1: with a
    // corner of 2, an entry 2 becomes 1 and an entry 1 becomes 1/2.
    for (long k = 1; k <= m; ++k)
        for (long i = 1; i <= dd; ++i)
            for (long j = 1; j <= dd; ++j)
                group.op(k).mat(i, j) = ra::rational_simplify(ra::make_rational_int(g.ops(i, j, k), g.ops(dd, dd, k)));
    // The inversion: at the origin when its translation is a lattice vector
    // (an integral vector or a centring translation of the class).
    for (long k = 1; k <= m; ++k) {
        const cmat_view<rational> w(group.op(k).mat);
        bool inversion = true;
        for (long i = 1; i <= d + 3 && inversion; ++i)
            for (long j = 1; j <= d + 3 && inversion; ++j)
                if (w(i, j) != ra::make_rational(i == j ? -1 : 0, 1)) inversion = false;
        if (!inversion) continue;
        array1<rational> t("t", 1, d + 3);
        for (long i = 1; i <= d + 3; ++i) t(i) = w(i, dd);
        // Combining the inversion with such a lattice vector leaves a pure inversion, so the
        // origin is itself a centre. Otherwise the centre lies at half the translation.
        if (rgr::is_lattice_vec(t, group.lat_tr, group.num_lat)) {
            group.centred = 2;
            group.centre = "Centrosymmetric with centre at origin";
        } else {
            group.centred = 0;
            std::string coords;
            for (long i = 1; i <= d + 3; ++i) {
                group.centre_coord(i) = t(i) / 2;
                coords += (i > 1 ? "," : "") + ra::rational_text(group.centre_coord(i));
            }
            group.centre = "Centrosymmetric with centre at : (" + coords + ")";
        }
        break;
    }
    // The first m places hold the database operators, and each centring translation appends a
    // block of m products: for m = 8 the first block fills places 9 to 16. Only the first m are
    // read, so the writes never disturb a factor.
    long count = m;
    for (long l = 1; l <= group.num_lat; ++l) {
        symm_oper_type tr;
        rgr::allocate_operator(dd, tr);
        for (long j = 1; j <= d + 3; ++j) tr.mat(j, dd) = group.lat_tr(j, l);
        for (long k = 1; k <= m && count < multip; ++k) group.op(++count) = rgr::multiply_symm_oper(group.op(k), tr);
    }
    if (count != multip) set_err_ssg("Error extending the symmetry operators for a centred cell");
    // When there is an inversion, numops counts half the operators, the other half following from
    // the inversion. This comes after the loops that need the full m.
    if (group.centred == 0 || group.centred == 2) group.numops = group.numops / 2;
    // Symbols are made once the centred copies are in place, and the generator list is then built
    // from them, so this order matters.
    for (long k = 1; k <= multip; ++k) rgr::get_symb_op_from_mat(group.op(k).mat, group.symb_op(k), sty);
    generators_from_symbols(group);
    release();
}

// Cuts an operator symbol to its first three components, with a closing comma so that the caller
// can append a time inversion. d is the order of the operator matrix, or 0 or less when unknown.
// False means that the symbol cannot be used.
bool three_dimensional_part(std::string_view symbol, std::int32_t d, std::string& cut, int& t) {
    const std::string w = ktr::trim(symbol);
    std::vector<std::size_t> commas;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (w[k] == ',') commas.push_back(k);
    if (commas.size() < 2) return false;
    cut = commas.size() == 2 ? w + "," : w.substr(0, commas[2] + 1);
    t = 1;
    const long components = static_cast<long>(commas.size()) + 1;
    // With d - 1 components all are coordinates and none is a time inversion: for d = 5,
    // "x1,x2,x3,x4" gives "x1,x2,x3,". For d = 4, "x,y,z,-1" has one component more and its last
    // is read as t = -1.
    if (d > 0 && components == d - 1) return true;
    if (components <= 3) return true;
    if (ktr::read_free(w.substr(commas.back() + 1), t) == 0) return true;
    // A record without its matrix order: a last component that is no
    // integer is a coordinate, and the symbol has no time inversion.
    t = 1;
    return d <= 0;
}

// Rebuilds the group in three dimensions from the generator text of ssg, not from its operator
// matrices, so generators_list must be filled. On failure spg is left blank and err_ssg is set.
bool get_average_spg(const superspacegroup_type& ssg, symm::space_group_type& spg) {
    spg = symm::space_group_type{};
    std::int32_t dgen = 0, n = 0;
    array1<fstring<80>> symbols("symbols");
    rgr::get_operators_from_string<80>(ssg.generators_list, dgen, n, symbols);
    // Each operator cut to its three ordinary components (they never hold
    // an internal coordinate: the rotation of a superspace operator leaves
    // the ordinary space invariant), with the time inversion +1.
    std::string gen;
    for (long k = 1; k <= n; ++k) {
        std::string w;
        int t = 1;
        // Symbols that cannot be cut are left out. "x1,x2,x3,x4,-1" contributes "x1,x2,x3,1;".
        if (three_dimensional_part(symbols(k).trimmed(), ssg.d, w, t)) gen += w + "1;";
    }
    superspacegroup_type grp;
    // The flag is shared by the library's callers, so an old error has to be cleared before the
    // test below.
    rgr::err_group = false;
    rgr::group_constructor_string(gen, grp);
    if (rgr::err_group || grp.multip <= 0) {
        set_err_ssg(" Error in the average space group: " + rgr::err_group_mess.trimmed());
        spg = symm::space_group_type{};
        return false;
    }
    // Column 1 is the zero vector and the centring translations follow from column 2, the layout
    // that copy_spg_to_ssg expects on the way back.
    spg.num_lat = grp.num_lat + 1;
    spg.lattice_vectors.allocate(1, 3, 1, spg.num_lat, 0.0f);
    for (long l = 1; l <= grp.num_lat; ++l)
        for (long i = 1; i <= 3; ++i) spg.lattice_vectors(i, l + 1) = ra::assign_real_rational_sp(grp.lat_tr(i, l));
    spg.numops = grp.numops;
    spg.centred = grp.centred;
    spg.centrosymmetry = grp.centred != 1 ? "Centrosymmetric" : "Acentric";
    if (grp.centre_coord.allocated())
        for (long i = 1; i <= 3 && i <= grp.centre_coord.size(); ++i)
            spg.centre_coord(i) = ra::assign_real_rational_sp(grp.centre_coord(i));
    spg.multiplicity = grp.multip;
    spg.num_generators = n;
    spg.operators.allocate(1, grp.multip);
    spg.op_symbols.allocate(1, grp.multip);
    for (long l = 1; l <= grp.multip; ++l) {
        const symm_oper_type& o = grp.op(l);
        for (long i = 1; i <= 3; ++i) {
            for (long j = 1; j <= 3; ++j) spg.operators(l).rot(i, j) = ra::assign_int_rational(o.mat(i, j));
            spg.operators(l).tr(i) = ra::assign_real_rational_sp(o.mat(i, 4));
        }
        const std::string s = grp.symb_op(l).trimmed();
        // Drops the last component, which is the time inversion: "x,y,z,1" becomes "x,y,z".
        const std::size_t last = s.rfind(',');
        spg.op_symbols(l) = last == std::string::npos ? s : s.substr(0, last);
    }
    return true;
}

} // namespace krsl_superspacegroups
