// krsl_superspacegroups: the groups of the propagation vectors of a modulated
// structure in its parent space group, their intersection, and the vectors
// summed over the rotations of a group.
//
// The group of a vector k (the little group G_k, extended by the operators
// that take k to -k) keeps the symmetry that a modulation of wave vector k
// can retain; the operators common to the groups of all the vectors are the
// three-dimensional part of the superspace group a multi-k modulation can
// keep (Janner & Janssen, Acta Cryst. A36 (1980) 399; Perez-Mato et al.,
// Phys. Rev. B 35 (1987) 2113).
#include <algorithm>
#include <string>
#include <vector>

#include "reflections/KRSL_Propagation_Vectors.h"
#include "superspace/KRSL_SuperSpaceGroups.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace symm = krsl_crystallographic_symmetry;
namespace pv = krsl_propagation_vectors;

namespace {

// The symbols of a group (all its operators, centring and inversion partners included).
long symbol_count(const symm::space_group_type& g) {
    const long held = g.op_symbols.allocated() ? g.op_symbols.size() : 0;
    return std::min<long>(held, g.multiplicity);
}

} // namespace

void set_intersection_spgt(const std::vector<symm::space_group_type>& spgs, symm::space_group_type& spg) {
    spg = symm::space_group_type{};
    if (spgs.empty()) return;
    // The reference group: the first of those with the fewest operators.
    std::size_t i0 = 0;
    for (std::size_t i = 1; i < spgs.size(); ++i)
        if (spgs[i].multiplicity < spgs[i0].multiplicity) i0 = i;
    const symm::space_group_type& ref = spgs[i0];
    std::vector<fstring<80>> gen;
    gen.reserve(max_intersection_generators);
    gen.emplace_back("x,y,z");
    for (long j = 2; j <= symbol_count(ref); ++j) {
        if (static_cast<long>(gen.size()) > max_intersection_generators) break;
        const std::string s = ref.op_symbols(j).trimmed();
        bool everywhere = true;
        for (std::size_t i = 0; i < spgs.size() && everywhere; ++i) {
            if (i == i0) continue;
            bool found = false;
            for (long m = 2; m <= symbol_count(spgs[i]) && !found; ++m) found = spgs[i].op_symbols(m).trimmed() == s;
            everywhere = found;
        }
        if (everywhere) {
            if (static_cast<long>(gen.size()) < max_intersection_generators) gen.emplace_back(s);
            else break; // the list is full: the scan ends
        } else {
            ktr::write_fmt(6, "(a,i3)", "  Operator: " + s + "  Discarded  ng=", static_cast<int>(gen.size()));
        }
    }
    const ktr::ctext_array_view view(gen.data(), static_cast<long>(gen.size()));
    symm::set_spacegroup(" ", spg, view, static_cast<int>(gen.size()), "GEN");
}

void set_ssgs_from_gkk(const symm::space_group_type& spg, std::int32_t nk, const array2<float>& kv) {
    err_ssg = false;
    err_ssg_mess = "";
    if (nk < 1) return;
    std::vector<symm::space_group_type> groups(static_cast<std::size_t>(nk));
    pv::group_k_type gk;
    for (std::int32_t j = 1; j <= nk; ++j) {
        const krsl_math_3d::vec3_sp k{kv(1, j), kv(2, j), kv(3, j)};
        pv::k_star(k, spg, gk, true);
        pv::set_gk(gk, groups[static_cast<std::size_t>(j - 1)], true);
        symm::write_spacegroup(groups[static_cast<std::size_t>(j - 1)], 6, true);
    }
    symm::space_group_type common;
    if (nk > 1) set_intersection_spgt(groups, common);
    else common = groups[0];
    symm::write_spacegroup(common, 6, true);
}

void k_ssg_compatible(const spg_type& g, array2<float>& k) {
    static constexpr float trial[6][3] = {{0.1234f, 0.4532f, 0.7512f}, {0.0f, 0.4532f, 0.7512f},
                                          {0.1234f, 0.0f, 0.7512f},    {0.1234f, 0.4532f, 0.5f},
                                          {0.5f, 0.4532f, 0.5f},       {0.3333f, 0.5f, 0.6666f}};
    k.allocate(1, 3, 1, 6, 0.0f);
    const long n = std::min<long>(g.numops, g.op.allocated() ? g.op.size() : 0);
    for (long i = 1; i <= n; ++i) {
        float r[3][3];
        for (int l = 0; l < 3; ++l)
            for (int m = 0; m < 3; ++m) r[l][m] = static_cast<float>(ra::rational_real(g.op(i).mat(l + 1, m + 1)));
        for (int j = 0; j < 6; ++j)
            for (int m = 0; m < 3; ++m) {
                float s = 0.0f;
                for (int l = 0; l < 3; ++l) s += trial[j][l] * r[l][m];
                k(m + 1, j + 1) += s;
            }
    }
}

} // namespace krsl_superspacegroups
