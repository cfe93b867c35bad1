// A superspace phase 1 for the tests of its export files: the cell, the
// superspace group of generators in x1..x4 form (",-1" for time reversal),
// the modulation vectors and the sets of modulation coefficients, and atoms
// with the average moment and the cosine and sine amplitudes of each set
// along the cell axes (Jbt 7), nothing refined.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Groups.h"
#include "refinement/structure_factor_support.h"

namespace quelmark_test {

struct ss_test_atom {
    std::string label, type;
    std::array<float, 3> x{};
    std::array<float, 3> m0{};
    std::vector<std::array<float, 6>> sets; // cos x y z, sin x y z of each set
    int n_t = 1;
    std::string info{};
};

// Phase 1 of the superspace group gens (symbol symb for the lattice letter).
inline void superspace_phase(const std::string& gens, const std::vector<std::array<float, 3>>& k,
                             const std::vector<std::vector<int>>& sets, const std::vector<ss_test_atom>& atoms,
                             std::array<float, 6> cell = {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f},
                             const std::string& symb = "P 1") {
    namespace qp = quelmark_params;
    namespace rgr = krsl_rational_groups;
    krsl_crystal_metrics::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(1));
    for (int c = 1; c <= 6; ++c) qp::savec(1, c, 1) = cell[static_cast<std::size_t>(c - 1)];
    for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) qp::cmat(r, s, 1) = qp::cellp(1).Orth_Cr_cel(r, s);
    rgr::group_constructor_string(gens, qp::ssg(1));
    ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    const int nk = static_cast<int>(k.size());
    ASSERT_EQ(qp::ssg(1).d, 4 + nk);
    qp::ssg(1).nk = nk;
    auto& ki = qp::kinfo(1);
    ki.nk = nk;
    ki.nq = static_cast<int>(sets.size());
    ki.q_coeff.deallocate();
    ki.q_coeff.allocate(1, std::max(nk, 1), 1, std::max<long>(1, static_cast<long>(sets.size())), 0);
    for (std::size_t q = 0; q < sets.size(); ++q)
        for (int a = 1; a <= nk; ++a) ki.q_coeff(a, static_cast<long>(q) + 1) = sets[q][static_cast<std::size_t>(a - 1)];
    qp::nvk(1) = nk;
    qp::genk(1) = "N";
    for (int j = 1; j <= nk; ++j)
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, j, c) = k[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(c - 1)];
            qp::lvk(1, j, c) = 0;
        }
    qp::symb(1) = symb;
    qp::phsnm(1) = "modulated test phase";
    qp::sup_spc(1) = true;
    qp::jbt(1) = 7;
    qp::isym(1) = 1;
    qp::jhelix(1) = 0;
    qp::gshubnikov(1) = false;
    qp::mspg(1).bns_symbol = "";
    qp::cel_info(1) = "";
    qp::numspg(1) = 1;
    qp::nphase = 1;
    qp::natom(1) = static_cast<int>(atoms.size());
    for (int c = 1; c <= 6; ++c) qp::lpar(1, 5 + c, 1) = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int g = static_cast<int>(i) + 1;
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        const ss_test_atom& a = atoms[i];
        qp::atext(g) = a.label;
        qp::ntyp(g) = a.type;
        qp::n_t(g) = a.n_t;
        qp::atm_info(g) = a.info;
        for (int c = 0; c < 3; ++c) {
            qp::xl(g, 1 + c) = a.x[static_cast<std::size_t>(c)];
            qp::xl(g, 6 + c) = a.m0[static_cast<std::size_t>(c)];
        }
        for (std::size_t q = 0; q < a.sets.size(); ++q)
            for (int c = 0; c < 6; ++c) qp::xl(g, 21 + 6 * static_cast<int>(q) + c) = a.sets[q][static_cast<std::size_t>(c)];
    }
}

// The value of a CIF number text ("1.23(4)" gives 1.23).
inline double cif_value(const std::string& t) {
    const std::size_t p = t.find('(');
    return std::stod(p == std::string::npos ? t : t.substr(0, p));
}

} // namespace quelmark_test
