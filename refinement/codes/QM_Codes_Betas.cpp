// Site constraints on the anisotropic displacement parameters: a generic
// symmetric tensor summed over the site stabiliser keeps exactly the
// relations that the site imposes on the betas (equal, opposite, half of
// another, zero); an ordered list of tests on the sums selects one of 29
// patterns of ties (after Peterse & Palm, Acta Cryst. 20 (1966) 147).
#include <array>
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Stabiliser.h"
#include "model/QM_Globals.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace {

// One pattern: a letter per beta ('0' fixed; the letter of the beta it
// follows, 'a' for b11 .. 'f' for b23) and the multiplier of each.
struct beta_pattern {
    const char* letters;
    std::array<float, 6> mult;
};

constexpr beta_pattern patterns[29] = {
    {"aba000", {1, 1, 1, 0, 0, 0}},   {"aba0e0", {1, 1, 1, 0, 1, 0}},     {"abaded", {1, 1, 1, 1, 1, 1}},
    {"abaded", {1, 1, 1, 1, 1, -1}},  {"abb000", {1, 1, 1, 0, 0, 0}},     {"abb00f", {1, 1, 1, 0, 0, 1}},
    {"abbddf", {1, 1, 1, 1, 1, 1}},   {"abbddf", {1, 1, 1, 1, -1, 1}},    {"abc000", {1, 1, 1, 0, 0, 0}},
    {"abc00f", {1, 1, 1, 0, 0, 1}},   {"abca00", {1, 1, 1, 0.5, 0, 0}},   {"abcb00", {1, 1, 1, 0.5, 0, 0}},
    {"abcd00", {1, 1, 1, 1, 0, 0}},   {"abc0e0", {1, 1, 1, 0, 1, 0}},     {"abca0f", {1, 1, 1, 0.5, 0, 1}},
    {"abcbe0", {1, 1, 1, 0.5, 1, 0}}, {"abcbff", {1, 1, 1, 0.5, 0.5, 1}}, {"abcaee", {1, 1, 1, 0.5, 1, 0.5}},
    {"aac000", {1, 1, 1, 0, 0, 0}},   {"aaca00", {1, 1, 1, 0.5, 0, 0}},   {"aacd00", {1, 1, 1, 1, 0, 0}},
    {"aacdee", {1, 1, 1, 1, 1, 1}},   {"aacdee", {1, 1, 1, 1, 1, -1}},    {"aaa000", {1, 1, 1, 0, 0, 0}},
    {"aaaddd", {1, 1, 1, 1, 1, 1}},   {"aaaddd", {1, 1, 1, 1, 1, -1}},    {"aaaddd", {1, 1, 1, 1, -1, 1}},
    {"aaaddd", {1, 1, 1, 1, -1, -1}}, {"abcdef", {1, 1, 1, 1, 1, 1}},
};

// The row (1 .. 29) of the summed tensor's integers c(1..6) = (11, 22, 33,
// 12, 13, 23); halves truncated toward zero.
int select_pattern(const std::array<long, 6>& cc) {
    const long c1 = cc[0], c2 = cc[1], c3 = cc[2], c4 = cc[3], c5 = cc[4], c6 = cc[5];
    if (c1 != c2 && c1 == c3) {
        if (c4 == 0 && c6 == 0) return c5 == 0 ? 1 : 2;
        if (c4 == c6) return 3;
        if (c4 == -c6) return 4;
        return 29;
    }
    if (c1 != c2 && c1 != c3 && c2 == c3) {
        if (c4 == 0 && c5 == 0) return c6 == 0 ? 5 : 6;
        if (c4 == c5) return 7;
        if (c4 == -c5) return 8;
        return 29;
    }
    if (c1 != c2 && c1 != c3 && c2 != c3) {
        if (c4 == 0 && c5 == 0) return c6 == 0 ? 9 : 10;
        if (c5 == 0 && c6 == 0) {
            if (c4 == c1 / 2) return 11;
            if (c4 == c2 / 2) return 12;
            return 13;
        }
        if (c4 == 0 && c6 == 0) return 14;
        if (c4 == c1 / 2 && c5 == 0) return 15;
        if (c4 == c2 / 2 && c6 == 0) return 16;
        if (c4 == c2 / 2 && c5 == c6 / 2) return 17;
        if (c4 == c1 / 2 && c6 == c5 / 2) return 18;
        return 29;
    }
    if (c1 == c2 && c1 != c3) {
        if (c4 == 0 && c5 == 0 && c6 == 0) return 19;
        if (c4 != 0 && c5 == 0 && c6 == 0) return c4 == c1 / 2 ? 20 : 21;
        if (c5 == c6) return 22;
        if (c5 == -c6) return 23;
        return 29;
    }
    // c1 = c2 = c3
    if (c4 == 0 && c5 == 0 && c6 == 0) return 24;
    if (c4 == c5 && c5 == c6) return 25;
    if (c4 == c5 && c6 == -c4) return 26;
    if (c5 == -c4 && c6 == c4) return 27;
    if (c5 == -c4 && c6 == -c4) return 28;
    return 29;
}

constexpr int tensor_i[6] = {1, 2, 3, 1, 1, 2};
constexpr int tensor_j[6] = {1, 2, 3, 2, 3, 3};

template <class Group>
void atombet_constraints(const krsl_math_3d::vec3_sp& x, std::span<float, 6> betas, const Group& spg, int& maxcode,
                         std::span<float, 6> codes, const int* order, const int* ptr, const float* atr,
                         const int* unit) {
    std::array<float, 6> num{}, u{};
    const std::array<float, 6> given{codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]};
    const float total = site_detail::split_site_codes(given.data(), 6, num.data(), u.data(), maxcode, 0.01f);
    if (total < 0.01f) return;

    const krsl_math_3d::vec3_sp xr = site_detail::reduced_position(x);
    const site_detail::stabiliser_type stab = site_detail::site_stabiliser(xr, spg, order, ptr, atr);

    // The generic test tensor: no two different sums over a stabiliser may
    // coincide, so the values are fixed.
    krsl_math_3d::mat3_sp b0;
    const float b0v[6] = {17.0f, 13.0f, 11.0f, 7.0f, 3.0f, 5.0f};
    for (int m = 0; m < 6; ++m) b0(tensor_i[m], tensor_j[m]) = b0(tensor_j[m], tensor_i[m]) = b0v[m];
    krsl_math_3d::mat3_sp tot = b0;
    for (int k = 2; k <= stab.order; ++k) {
        const symm::sym_oper_type* op = site_detail::group_operator(spg, stab.ops(k));
        if (op == nullptr) continue;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) {
                float s = 0.0f;
                for (long p = 1; p <= 3; ++p)
                    for (long q = 1; q <= 3; ++q)
                        s += static_cast<float>(op->rot(i, p)) * b0(p, q) * static_cast<float>(op->rot(j, q));
                tot(i, j) += s;
            }
    }
    std::array<long, 6> cc{};
    for (int m = 0; m < 6; ++m) cc[m] = std::lround(1000.0f * tot(tensor_i[m], tensor_j[m]));
    const beta_pattern& pat = patterns[select_pattern(cc) - 1];

    // Values, numbers and refinement of the tied betas follow their leader
    // (leaders are never tied themselves); a fixed one is zero.  A tied beta
    // refines exactly when its leader does: tied to a fixed one it stays
    // fixed, and tied to a refined one it moves with it even when its own
    // code asked for no refinement, or the tensor would leave the site
    // symmetry (beta22 held while beta11 refines on a fourfold axis).
    std::array<bool, 6> refined{};
    for (int i = 0; i < 6; ++i) refined[i] = std::fabs(u[i]) >= 0.01f;
    for (int i = 0; i < 6; ++i) {
        const char l = pat.letters[i];
        if (l == '0') {
            betas[i] = 0.0f;
            num[i] = 0.0f;
            continue;
        }
        const int lead = l - 'a';
        if (lead == i) continue;
        betas[i] = pat.mult[i] * betas[lead];
        num[i] = num[lead];
        refined[i] = refined[lead];
    }
    for (int i = 0; i < 6; ++i) {
        const float m = pat.mult[i];
        codes[i] = (!refined[i] || pat.letters[i] == '0')
                       ? 0.0f
                       : (m < 0.0f ? -1.0f : 1.0f) * (10.0f * std::fabs(num[i]) + std::fabs(m));
    }

    if (unit != nullptr) {
        ktr::write_fmt(*unit, "(a,6f10.4)", "     Codes on Betas       : ", codes[0], codes[1], codes[2], codes[3],
                       codes[4], codes[5]);
        std::string letters;
        for (int i = 0; i < 6; ++i) letters += std::string(1, pat.letters[i]) + " ";
        ktr::write_fmt(*unit, "(2a,6f7.3)", "     Codes and multipliers:  ", letters, pat.mult[0], pat.mult[1],
                       pat.mult[2], pat.mult[3], pat.mult[4], pat.mult[5]);
        ktr::write_line(*unit, "     Beta_TOT matrix:  ");
        for (long i = 1; i <= 3; ++i) ktr::write_fmt(*unit, "(22x,3f12.4)", tot(i, 1), tot(i, 2), tot(i, 3));
    }
}

} // namespace

void get_atombet_ctr(const krsl_math_3d::vec3_sp& x, std::span<float, 6> betas, const symm::space_group_type& spg,
                     int& maxcode, std::span<float, 6> codes, const int* order, const int* ptr, const float* atr,
                     const int* unit) {
    atombet_constraints(x, betas, spg, maxcode, codes, order, ptr, atr, unit);
}

void get_atombet_ctr(const krsl_math_3d::vec3_sp& x, std::span<float, 6> betas,
                     const symm::magnetic_space_group_type& mspg, int& maxcode, std::span<float, 6> codes,
                     const int* order, const int* ptr, const float* atr, const int* unit) {
    atombet_constraints(x, betas, mspg, maxcode, codes, order, ptr, atr, unit);
}

void get_betas_from_biso(int iph, float biso, float biso_code, std::span<float, 6> betas,
                         std::span<float, 6> codes) {
    const auto& l = quelmark_params::cellp(iph).Orth_Cr_cel;
    for (int m = 0; m < 6; ++m) {
        float s = 0.0f;
        for (long p = 1; p <= 3; ++p) s += l(tensor_i[m], p) * l(tensor_j[m], p);
        betas[m] = 0.25f * biso * s;
    }
    const bool refined = std::fabs(biso_code) > 1e-5f;
    codes[0] = refined ? biso_code : 0.0f;
    for (int m = 1; m < 6; ++m) codes[m] = refined ? 1.0f : 0.0f;
}

} // namespace quelmark_codes
