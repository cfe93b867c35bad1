// The older site constraints on magnetic moments: a generic test moment
// averaged over the magnetic operators of the site stabiliser keeps the
// relations that the site imposes on the moment (fixed, equal, opposite or
// in an integral ratio), which equality, sign and ratio tests on its
// rounded components select.
#include <array>
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Stabiliser.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace {

struct moment_pattern {
    std::array<std::string, 3> letters{"a", "b", "c"};
    std::array<float, 3> mult{1.0f, 1.0f, 1.0f};
    std::array<int, 3> leader{0, 1, 2}; // the component each follows (itself: free)
};

// The ratio letter: the integer ratio in two columns and the letter.
std::string ratio_letter(long q, char letter) { return ktr::format("(i2,a)", static_cast<int>(q), std::string(1, letter)); }

} // namespace

void get_moment_ctr_old(const krsl_math_3d::vec3_sp& x, krsl_math_3d::vec3_sp& moment,
                        const symm::magnetic_space_group_type& mspg, int& maxcode, krsl_math_3d::vec3_sp& codes,
                        const krsl_math_3d::vec3_sp* scale, const int* order, const int* ptr, const float* atr,
                        const int* unit) {
    std::array<float, 3> num{}, u{};
    const std::array<float, 3> given{codes(1), codes(2), codes(3)};
    const float total = site_detail::split_site_codes(given.data(), 3, num.data(), u.data(), maxcode, 0.01f);
    if (total < 0.01f) return;

    const krsl_math_3d::vec3_sp xr = site_detail::reduced_position(x);
    const site_detail::stabiliser_type stab = site_detail::site_stabiliser(xr, mspg, order, ptr, atr);

    std::array<double, 3> t{17.0, 7.0, 5.0};
    if (scale != nullptr)
        for (int i = 0; i < 3; ++i) t[i] /= static_cast<double>((*scale)(i + 1));
    std::array<double, 3> tot = t;
    if (unit != nullptr) ktr::write_fmt(*unit, "(a,i3)", " => Magnetic stabilizer without identity, order:", stab.order);
    const long nmom = mspg.moment_operators.allocated() ? mspg.moment_operators.size() : 0;
    for (int k = 2; k <= stab.order; ++k) {
        const int op = stab.ops(k);
        if (op < 1 || op > nmom) continue;
        const auto& m = mspg.moment_operators(op).rotation;
        std::array<double, 3> r{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) r[i] += m(i + 1, j + 1) * t[j];
            tot[i] += r[i];
        }
        if (unit != nullptr) {
            const auto text = [&](const auto& list) {
                return list.allocated() && op <= list.size() ? ktr::trim(list(op).view()) : std::string();
            };
            ktr::write_fmt(*unit, "(a,i2,a,t20,a,t55,a,t75,3f8.1)", "     Operator ", k, ": ",
                           text(mspg.operator_symbols), text(mspg.moment_operator_symbols), r[0], r[1], r[2]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        tot[i] /= static_cast<double>(std::max(stab.order, 1));
        // the scale comes back only on an average over several elements
        if (scale != nullptr && stab.order > 1) tot[i] *= static_cast<double>((*scale)(i + 1));
    }
    const long c1 = std::lround(tot[0]), c2 = std::lround(tot[1]), c3 = std::lround(tot[2]);

    moment_pattern p;
    const auto fixed = [&](int i) {
        p.letters[i] = "0";
        p.mult[i] = 0.0f;
        p.leader[i] = i;
        moment(i + 1) = 0.0f;
        num[i] = 0.0f;
    };
    // Component i follows component l with the factor f.
    const auto follows = [&](int i, int l, float f) {
        p.leader[i] = l;
        p.mult[i] = f;
        moment(i + 1) = f * moment(l + 1);
        num[i] = num[l];
    };
    if (c1 == c2 && c2 == c3) {
        if (c1 == 0) {
            for (int i = 0; i < 3; ++i) fixed(i);
        } else {
            p.letters = {"a", "a", "a"};
            follows(1, 0, 1.0f);
            follows(2, 0, 1.0f);
        }
    } else if (c1 == c2) {
        if (c1 == 0) {
            fixed(0);
            fixed(1);
        } else if (c3 == 0) {
            p.letters = {"a", "a", "0"};
            follows(1, 0, 1.0f);
            fixed(2);
        } else if (c3 == -c1) {
            p.letters = {"a", "a", "-a"};
            follows(1, 0, 1.0f);
            follows(2, 0, -1.0f);
        } else {
            p.letters = {"a", "a", "c"};
            follows(1, 0, 1.0f);
        }
    } else if (c1 == c3) {
        if (c1 == 0) {
            fixed(0);
            fixed(2);
        } else if (c2 == 0) {
            p.letters = {"a", "0", "a"};
            follows(2, 0, 1.0f);
            fixed(1);
        } else if (c2 == -c1) {
            p.letters = {"a", "-a", "a"};
            follows(2, 0, 1.0f);
            follows(1, 0, -1.0f);
        } else {
            p.letters = {"a", "b", "a"};
            follows(2, 0, 1.0f);
        }
    } else if (c2 == c3) {
        if (c2 == 0) {
            fixed(1);
            fixed(2);
        } else if (c1 == 0) {
            p.letters = {"0", "b", "b"};
            follows(2, 1, 1.0f);
            fixed(0);
        } else if (c1 == -c2) {
            p.letters = {"-b", "b", "b"};
            follows(2, 1, 1.0f);
            follows(0, 1, -1.0f);
        } else {
            p.letters = {"a", "b", "b"};
            follows(2, 1, 1.0f);
        }
    } else {
        const long c[3] = {c1, c2, c3};
        for (int i = 0; i < 3; ++i)
            if (c[i] == 0) fixed(i);
        // Pairs (1,2), (1,3), (2,3): the first of the pair follows the second
        // by an integral ratio, or the second the first.
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pr : pairs) {
            const int i = pr[0], j = pr[1];
            if (c[i] == 0 || c[j] == 0) continue;
            const double r = static_cast<double>(c[i]) / static_cast<double>(c[j]);
            const char li = static_cast<char>('a' + i), lj = static_cast<char>('a' + j);
            std::array<std::string, 3> letters{"a", "b", "c"};
            if (std::fabs(r) >= 1.0) {
                const long q = c[i] / c[j];
                if (std::fabs(r - static_cast<double>(q)) < 0.01) {
                    follows(i, j, static_cast<float>(r));
                    letters[i] = ratio_letter(q, lj);
                    p.letters = letters;
                }
            } else {
                const long q = c[j] / c[i];
                const double r1 = 1.0 / r;
                if (std::fabs(r1 - static_cast<double>(q)) < 0.01) {
                    follows(j, i, static_cast<float>(r1));
                    letters[j] = ratio_letter(q, li);
                    p.letters = letters;
                }
            }
        }
    }

    for (int i = 0; i < 3; ++i) {
        const int l = p.leader[i];
        // A tied component refines exactly when its leader does: tied to a
        // fixed one it stays fixed, tied to a refined one it moves with it
        // even when its own code asked for no refinement; either way the
        // moment keeps the symmetry of the site.
        if (std::fabs(u[l]) < 0.01f || p.letters[i] == "0") {
            codes(i + 1) = 0.0f;
            continue;
        }
        const float s = u[i] < 0.0f ? -1.0f : (p.mult[i] < 0.0f ? -1.0f : 1.0f);
        codes(i + 1) = s * (10.0f * std::fabs(num[i]) + std::fabs(p.mult[i]));
    }

    if (unit != nullptr) {
        ktr::write_fmt(*unit, "(a,3f10.4)", "     Codes on Moments     : ", codes(1), codes(2), codes(3));
        std::string letters;
        for (const auto& l : p.letters) {
            ktr::fstring<4> code;
            code = l;
            letters += std::string(code.view()) + " ";
        }
        ktr::write_fmt(*unit, "(2a,3f7.3)", "     Codes and multipliers: ", letters, p.mult[0], p.mult[1], p.mult[2]);
        ktr::write_fmt(*unit, "(a,3f12.4)", "     Moment_TOT vector    : ", static_cast<float>(tot[0]),
                       static_cast<float>(tot[1]), static_cast<float>(tot[2]));
    }
}

} // namespace quelmark_codes
