// qm_superspacegroups: the average space group of a superspace phase.
#include "superspace/QM_SSGroups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace symm = krsl_crystallographic_symmetry;
using krsl_rational_arithmetic::rational;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::fstring;

// Works on operator symbols as text: the generator string is split into symbols, each is cut to
// its ordinary components, and the distinct results are joined with semicolons into a string that
// the group constructor expands. The record mspg is then filled from the constructed group, not
// from the superspace operators. Failure comes back through the flag and message shared with the
// rational-groups module, read right after the constructor runs. Rational translations become
// single-precision reals on the way out, and each operator also yields the matrix that acts on a
// moment.
bool get_average_spg_from_superspacegroup(const krsl_superspacegroups::superspacegroup_type& ssg,
                                          symm::magnetic_space_group_type& mspg, std::optional<bool> debug_opt) {
    const bool debug = debug_opt.value_or(false);
    // Fields such as magnetic_type and centre are assigned under conditions further down, so this
    // reset keeps a reused record from carrying over values of an earlier group.
    mspg = symm::magnetic_space_group_type{};
    std::int32_t dgen = 0, n = 0;
    array1<ktr::fstring<80>> symbols("symbols");
    rgr::get_operators_from_string<80>(ssg.generators_list, dgen, n, symbols);
    if (debug) {
        ktr::write_fmt(6, "(/,a)", " => Operators obtained from Get_Operators_From_String:");
        ktr::write_fmt(6, "(a)", "    String: " + ktr::trim(ssg.generators_list));
        for (long k = 1; k <= n; ++k) ktr::write_fmt(6, "(i4,a)", static_cast<int>(k), "   " + symbols(k).trimmed());
    }
    std::vector<std::string> kept;
    const bool unprimed_only = ssg.mag_type == 2 || ssg.mag_type == 4;
    for (long k = 1; k <= n; ++k) {
        std::string w;
        int t = 1;
        if (!krsl_superspacegroups::three_dimensional_part(symbols(k).trimmed(), ssg.d, w, t)) continue;
        if (debug) ktr::write_fmt(6, "(i4,a)", static_cast<int>(k), " : " + w);
        if (unprimed_only) {
            if (t < 0) continue;
            w += "1";
        } else {
            // The sign is appended straight onto w, so this counts on w already ending in its
            // separating comma.
            w += t < 0 ? "-1" : "1";
            if (debug) ktr::write_fmt(6, "(i4,a)", static_cast<int>(k), " : " + w);
        }
        // Generators that differ only in their internal components become the same string once
        // cut; the first is kept, in the order of the list.
        if (std::find(kept.begin(), kept.end(), w) == kept.end()) kept.push_back(w);
    }
    if (debug && unprimed_only) {
        ktr::write_fmt(6, "(/,a)", " => Short Operators obtained from stripping type-2,4 SSG operators:");
        for (std::size_t k = 0; k < kept.size(); ++k) ktr::write_fmt(6, "(i4,a)", static_cast<int>(k + 1), "   " + kept[k]);
    }
    std::string gen;
    for (const std::string& w : kept) gen += w + ";";
    const std::int32_t ngen = unprimed_only ? static_cast<std::int32_t>(kept.size()) : n;
    if (debug) {
        ktr::write_fmt(6, "(a)", "  GenGroup: " + gen);
        ktr::write_line(6, " Calling Group_Constructor in Get_Average_SPG_from_SuperSpaceGroup");
    }
    rgr::spg_type grp;
    // Cleared beforehand so that the test below cannot pick up a failure left by an earlier call.
    rgr::err_group = false;
    rgr::group_constructor_string(gen, grp);
    if (rgr::err_group || grp.multip <= 0) {
        ktr::write_fmt(6, "(a)", rgr::err_group_mess.trimmed().empty() ? std::string(" No average space group: no operators")
                                                                     : rgr::err_group_mess.trimmed());
        mspg = symm::magnetic_space_group_type{};
        return false;
    }
    if (debug) ktr::write_line(6, " Out of Group_Constructor in Get_Average_SPG_from_SuperSpaceGroup");
    // Column 1 keeps the zero vector from the fill and the lattice translations start at column 2:
    // a body-centred group with num_lat = 1 gives a count of 2, with (0,0,0) and (1/2,1/2,1/2).
    mspg.centring_count = grp.num_lat + 1;
    mspg.centring_vectors.allocate(1, 3, 1, mspg.centring_count, 0.0f);
    for (long l = 1; l <= grp.num_lat; ++l)
        for (long i = 1; i <= 3; ++i) mspg.centring_vectors(i, l + 1) = ra::assign_real_rational_sp(grp.lat_tr(i, l));
    mspg.anti_translation_count = grp.num_alat;
    if (grp.num_alat > 0) {
        mspg.anti_translations.allocate(1, 3, 1, grp.num_alat, 0.0f);
        for (long l = 1; l <= grp.num_alat; ++l)
            for (long i = 1; i <= 3; ++i) mspg.anti_translations(i, l) = ra::assign_real_rational_sp(grp.alat_tr(i, l));
        mspg.magnetic_type = 4;
    }
    mspg.reduced_count = grp.numops;
    mspg.centring_code = grp.centred;
    mspg.centrosymmetry = grp.centred != 1 ? "Centrosymmetric" : "Acentric";
    if (grp.centred != 1 && grp.centre_coord.allocated())
        for (long i = 1; i <= 3 && i <= grp.centre_coord.size(); ++i)
            mspg.centre(i) = ra::assign_real_rational_sp(grp.centre_coord(i));
    mspg.multiplicity = grp.multip;
    mspg.generator_count = ngen;
    const long m = grp.multip;
    mspg.operator_symbols.allocate(1, m);
    mspg.operators.allocate(1, m);
    mspg.moment_operator_symbols.allocate(1, m);
    mspg.moment_operators.allocate(1, m);
    for (long l = 1; l <= m; ++l) {
        const rgr::symm_oper_type& o = grp.op(l);
        const std::string s = grp.symb_op(l).trimmed();
        // The last field of the symbol is the time inversion, which is cut off here: -x,y,-z,-1
        // becomes -x,y,-z.
        const std::size_t last = s.rfind(',');
        mspg.operator_symbols(l) = last == std::string::npos ? s : s.substr(0, last);
        // A moment is an axial vector, so its matrix is the rotation times determinant sign times
        // time inversion. A mirror normal to y has R = diag(1,-1,1) and dt = -1: unprimed it acts
        // on moments as diag(-1,1,-1), primed as R itself.
        const int dt = rgr::rotation_determinant_sign(o.mat);
        // The symbol writer takes a 4 by 4 matrix; the translation column stays zero because a
        // moment has a direction but no position.
        array2<rational> moment("moment", 1, 4, 1, 4, ra::make_rational(0, 1));
        moment(4, 4) = ra::make_rational(1, 1);
        for (long i = 1; i <= 3; ++i) {
            for (long j = 1; j <= 3; ++j) {
                const int r = ra::assign_int_rational(o.mat(i, j));
                mspg.operators(l).rot(i, j) = r;
                mspg.moment_operators(l).rotation(i, j) = o.time_inv * dt * r;
                moment(i, j) = ra::make_rational(o.time_inv * dt * r, 1);
            }
            mspg.operators(l).tr(i) = ra::assign_real_rational_sp(o.mat(i, 4));
        }
        mspg.moment_operators(l).phase = static_cast<float>(o.time_inv);
        fstring<80> ms;
        rgr::get_symb_op_from_mat(moment, ms);
        mspg.moment_operator_symbols(l) = ms.trimmed();
    }
    return true;
}

} // namespace qm_superspacegroups
