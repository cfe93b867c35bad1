// qm_superspacegroups: the superspace site stabiliser of an atom and the
// symmetry relations on its homogeneous moment and on the Fourier
// coefficients of its moment modulation (see QM_SSGroups_Constraints.h).
#include "superspace/QM_SSGroups_Constraints.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "rational/KRSL_Rational_Arithmetic.h"

namespace qm_superspacegroups {

namespace ktr = krsl_text_records;
namespace kio = krsl_io_formats;
namespace ra = krsl_rational_arithmetic;
using krsl_math_3d::vec3_sp;
using krsl_superspacegroups::superspacegroup_type;

namespace {

// Finds the operators that leave an atom's position fixed and turns them into refinement codes for
// its moment parameters. Both constraint routines take the stabiliser, given or computed, average
// the matrices with which its operators act on the parameters, and hand the averaged matrix and
// values to get_refinement_codes; codes_from_letters then makes numeric codes from the letters and
// multipliers. ncod is the last parameter number in use and grows by the number of free parameters
// found. A failure status leaves the values, the codes and ncod as they were.
float real_of(const krsl_superspacegroups::rational& r) { return ra::assign_real_rational_sp(r); }
int integer_of(const krsl_superspacegroups::rational& r) { return static_cast<int>(std::lround(real_of(r))); }

// The rotation of operator m rounded to integers, and theta det(R) R, the
// action of the operator on an axial vector with time reversal.
struct moment_action {
    int rot[3][3] = {};
    int magm[3][3] = {};
};

moment_action action_of(const superspacegroup_type& ssg, int m) {
    moment_action a;
    const auto& op = ssg.op(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.rot[i][j] = integer_of(op.mat(i + 1, j + 1));
    int det = op.dt;
    // A stored determinant of 0 counts as not set, and the sign is worked out from the integer
    // rotation.
    if (det == 0) {
        const auto& r = a.rot;
        const int d = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                      r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
        det = d < 0 ? -1 : 1;
    }
    // For an inversion centre R and det are both negative, so the unprimed operator gives the
    // identity and leaves a moment alone, while the primed one gives minus the identity and
    // reverses it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.magm[i][j] = op.time_inv * det * a.rot[i][j];
    return a;
}

// The position reduced as the constraint routines take it: a component
// below 0 raised by 1, then one above 1 lowered by 1.
vec3_sp reduced(const vec3_sp& x) {
    vec3_sp r = x;
    for (long i = 1; i <= 3; ++i) {
        // One step each way suits coordinates between -1 and 2: -0.25 becomes 0.75, while -1.25
        // would stop at -0.25. Exactly 1 stays 1.
        if (r(i) < 0.0f) r(i) += 1.0f;
        if (r(i) > 1.0f) r(i) -= 1.0f;
    }
    return r;
}

const ss_stabiliser_type& stabiliser(const vec3_sp& x, const superspacegroup_type& ssg, const ss_stabiliser_type* given,
                                     ss_stabiliser_type& own, std::optional<int> iunit) {
    // A stabiliser handed in is used as it stands, with no check that it belongs to x. Otherwise
    // the result refers to own, which has to live as long as the returned reference.
    if (given != nullptr) return *given;
    own = get_stabilizer_supspc(x, ssg);
    if (iunit) ktr::write_fmt(*iunit, "(a,i3)", " => Superspace stabilizer without identity, order:", own.order);
    return own;
}

std::string letter_string(const std::vector<std::string>& letters) {
    std::string s = " String with free parameters: ( ";
    for (std::size_t i = 0; i < letters.size(); ++i) s += letters[i] + (i + 1 < letters.size() ? ", " : " )");
    return s;
}

// Parameter numbers from the letters of get_refinement_codes; the codes
// sign(m) (10 number + |m|).  A multiplier of 10 or more has no code.
bool codes_from_letters(const std::vector<std::string>& letters, int nfree, int ncod, ktr::cvec_view<float> mult,
                        std::vector<int>& numbers, std::vector<float>& codes) {
    const std::size_t n = letters.size();
    numbers.assign(n, 0);
    codes.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (letters[i] == "0") continue;
        // Character l of cdd stands for free parameter l of this call, numbered after the ncod
        // already in use, so components that share a letter share a number.
        for (int l = 1; l <= nfree; ++l)
            if (letters[i][0] == kio::cdd[static_cast<std::size_t>(l - 1)]) {
                numbers[i] = ncod + l;
                break;
            }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float m = mult(static_cast<long>(i + 1));
        if (std::fabs(m) <= 1.0e-6f || numbers[i] == 0) continue;
        // The multiplier occupies the part of the code below 10: with number 21, a multiplier of
        // 10 would give 220, which reads as number 22 with multiplier 0.
        if (std::fabs(m) >= 10.0f) return false;
        // With number 21, multiplier 1 gives 211 and multiplier -0.5 gives -210.5; the whole code
        // carries the sign of the multiplier.
        codes[i] = std::copysign(static_cast<float>(10 * numbers[i]) + std::fabs(m), m);
    }
    return true;
}

ss_constraint_status status_of(kio::constraint_status s) {
    switch (s) {
    case kio::constraint_status::done: return ss_constraint_status::done;
    case kio::constraint_status::solver_failed: return ss_constraint_status::solver_failed;
    case kio::constraint_status::not_expressible: return ss_constraint_status::not_expressible;
    case kio::constraint_status::too_many_parameters: return ss_constraint_status::too_many_parameters;
    }
    return ss_constraint_status::solver_failed;
}

} // namespace

ss_stabiliser_type get_stabilizer_supspc(const vec3_sp& x, const superspacegroup_type& ssg) {
    ss_stabiliser_type s;
    s.ops[0] = 1;
    struct taken {
        float r[3][3];
        float t[3];
        int theta;
    };
    std::vector<taken> list;
    const int last = ssg.d;
    // The image of x may lie one cell away from it. Inversion at x = (0.5,0,0) gives -0.5 in the
    // first component, which t1 = 1 brings back to 0.5. Larger shifts are not tried, so x should
    // arrive reduced, as the constraint routines pass it.
    for (int t1 = -1; t1 <= 1; ++t1)
        for (int t2 = -1; t2 <= 1; ++t2)
            for (int t3 = -1; t3 <= 1; ++t3) {
                const float tr[3] = {static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)};
                for (int m = 2; m <= ssg.multip; ++m) {
                    const auto& op = ssg.op(m);
                    taken c{};
                    c.theta = op.time_inv;
                    float dev = 0.0f;
                    for (int i = 0; i < 3; ++i) {
                        float v = 0.0f;
                        for (int j = 0; j < 3; ++j) {
                            c.r[i][j] = real_of(op.mat(i + 1, j + 1));
                            v += c.r[i][j] * x(j + 1);
                        }
                        c.t[i] = real_of(op.mat(i + 1, last));
                        dev += std::fabs(v + c.t[i] + tr[i] - x(i + 1));
                    }
                    // The tolerance applies to the sum of the three deviations, in fractional
                    // coordinates; the internal components play no part in the test.
                    if (dev > 0.001f) continue;
                    bool repeated = false;
                    for (const taken& k : list) {
                        float dr = 0.0f, dt = 0.0f;
                        for (int i = 0; i < 3; ++i) {
                            dt += std::fabs(c.t[i] - k.t[i]);
                            for (int j = 0; j < 3; ++j) dr += std::fabs(c.r[i][j] - k.r[i][j]);
                        }
                        // Operators that agree in rotation, outer translation and time inversion
                        // but differ in their internal part count as one, and the first found
                        // stands for them. Operator 1 is not entered in list, so a later operator
                        // whose rotation is the identity can still be accepted.
                        if (dr < 0.002f && dt < 0.002f && c.theta == k.theta) {
                            repeated = true;
                            break;
                        }
                    }
                    if (repeated) continue;
                    // The stabiliser returned here is incomplete; the constraint routines answer
                    // the flag with stabiliser_too_large instead of averaging over part of the
                    // operators.
                    if (s.order >= max_ss_stabiliser) {
                        s.overflow = true;
                        return s;
                    }
                    s.ops[static_cast<std::size_t>(s.order)] = m;
                    s.trans[static_cast<std::size_t>(s.order)] = {tr[0], tr[1], tr[2]};
                    ++s.order;
                    list.push_back(c);
                }
            }
    return s;
}

// codes is both request and result: all zeros on entry mean nothing is to be refined, and the call
// returns without touching anything. Otherwise the average of theta det(R) R over the stabiliser
// serves as a projector onto the moment directions that the site allows. The given moment is
// projected with it, and the solver then expresses the three components through as few free
// parameters as the matrix leaves.
ss_constraint_status get_spc_moment_ctr(const vec3_sp& x, vec3_sp& moment, vec3_sp& codes,
                                        const superspacegroup_type& ssg, int& ncod, const ss_stabiliser_type* stab,
                                        std::optional<int> iunit) {
    if (std::fabs(codes(1)) + std::fabs(codes(2)) + std::fabs(codes(3)) < 1.0e-6f) return ss_constraint_status::done;
    if (iunit)
        ktr::write_fmt(*iunit, "(/,a)",
                       " => Calculation of symmetry constraints for homogeneous magnetic moment in superspace ");
    ss_stabiliser_type own;
    const ss_stabiliser_type& s = stabiliser(reduced(x), ssg, stab, own, iunit);
    if (s.overflow) return ss_constraint_status::stabiliser_too_large;
    if (s.order < 2) {
        // Same code layout with multiplier 1: from ncod = 5 the codes are 61, 71 and 81, and ncod
        // ends at 8.
        for (long i = 1; i <= 3; ++i) codes(i) = static_cast<float>(10 * (ncod + i) + 1);
        if (iunit) {
            ktr::write_line(*iunit, " General position, no constraints in moment ");
            ktr::write_line(*iunit, letter_string({"a", "b", "c"}));
            ktr::write_fmt(*iunit, "(a,24i6)", " Resulting integer codes: ", ncod + 1, ncod + 2, ncod + 3);
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Constrained moment: ", moment(1), moment(2), moment(3));
        }
        ncod += 3;
        return ss_constraint_status::done;
    }
    ktr::array2<double> sctr("sctr", 1, 3, 1, 3, 0.0);
    for (int k = 0; k < s.order; ++k) {
        // An unprimed twofold axis along y gives diag(-1,1,-1); averaged with the identity this is
        // diag(0,1,0), which leaves the y component free and forbids the other two.
        const moment_action a = action_of(ssg, s.ops[static_cast<std::size_t>(k)]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sctr(i + 1, j + 1) += a.magm[i][j];
    }
    double total = 0.0;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            sctr(i, j) /= static_cast<double>(s.order);
            // Absolute values are summed so that entries of opposite sign cannot cancel and pass
            // for a zero matrix.
            total += std::fabs(sctr(i, j));
        }
    // Pure time inversion in the stabiliser contributes minus the identity, which cancels operator
    // 1 and makes the average zero. For types 2 and 4 the moment is set to zero whatever the
    // average. No parameter number is used up here.
    if (static_cast<float>(total) < 1.0e-6f || ssg.mag_type == 2 || ssg.mag_type == 4) {
        moment.fill(0.0f);
        codes.fill(0.0f);
        if (iunit) {
            ktr::write_line(*iunit, " Grey point group: the attached moment is zero ");
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Constrained moment: ", moment(1), moment(2), moment(3));
        }
        return ss_constraint_status::done;
    }
    ktr::array1<float> totmom("totmom", 1, 3), mult("multi", 1, 3), ml("momentl", 1, 3);
    for (long i = 1; i <= 3; ++i) {
        double v = 0.0;
        for (long j = 1; j <= 3; ++j) v += sctr(i, j) * static_cast<double>(moment(j));
        totmom(i) = static_cast<float>(v);
    }
    // The strings must not be empty, since codes_from_letters reads the first character of each.
    std::vector<std::string> letters(3, std::string(1, ' '));
    int nfree = 0;
    const kio::constraint_status st =
        kio::get_refinement_codes(3, totmom, sctr, nfree, mult, ktr::text_array_view(letters.data(), 3), ml);
    if (st != kio::constraint_status::done) return status_of(st);
    std::vector<int> numbers;
    std::vector<float> c;
    if (!codes_from_letters(letters, nfree, ncod, mult, numbers, c)) return ss_constraint_status::not_expressible;
    for (long i = 1; i <= 3; ++i) {
        moment(i) = ml(i);
        codes(i) = c[static_cast<std::size_t>(i - 1)];
    }
    ncod += nfree;
    if (iunit) {
        ktr::write_fmt(*iunit, "(a,i4)", " Number of free parameters: ", nfree);
        ktr::write_fmt(*iunit, "(a,3f14.6)", " Multipliers: ", mult(1), mult(2), mult(3));
        ktr::write_line(*iunit, letter_string(letters));
        ktr::write_fmt(*iunit, "(a,3i6)", " Resulting integer codes: ", numbers[0], numbers[1], numbers[2]);
        ktr::write_fmt(*iunit, "(a,3f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
        ktr::write_fmt(*iunit, "(a,3f14.6)", " Constrained Moment: ", moment(1), moment(2), moment(3));
    }
    return ss_constraint_status::done;
}

// Harmonic j occupies six places in tfour and codes: cosine components at 6j-5 to 6j-3 and sine
// components at 6j-2 to 6j. A stabiliser operator relates harmonic j to a listed harmonic or its
// opposite, acts on the components as on a moment, and shifts the phase by an amount that depends
// on the atom's position. These effects form one n by n matrix per operator, and the average over
// the operators goes to the solver. Column j of q_coeff holds the integer indices of harmonic j on
// the nk modulation vectors.
ss_constraint_status get_tfourier_ctr(const vec3_sp& x, int nq, const ktr::array2<int>& q_coeff,
                                      ktr::vec_view<float> tfour, ktr::vec_view<float> codes,
                                      const superspacegroup_type& ssg, int& ncod, const ss_stabiliser_type* stab,
                                      std::optional<int> iunit) {
    if (nq < 1) return ss_constraint_status::done;
    if (nq > max_fourier_harmonics) return ss_constraint_status::too_many_parameters;
    const int n = 6 * nq;
    float sum = 0.0f;
    for (long i = 1; i <= n; ++i) sum += std::fabs(codes(i));
    if (sum < 0.001f) return ss_constraint_status::done;
    const vec3_sp xr = reduced(x);
    ss_stabiliser_type own;
    const ss_stabiliser_type& s = stabiliser(xr, ssg, stab, own, iunit);
    if (s.overflow) return ss_constraint_status::stabiliser_too_large;
    std::vector<std::string> letters(static_cast<std::size_t>(n), "0");
    if (s.order < 2) {
        std::vector<int> numbers(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            letters[static_cast<std::size_t>(i - 1)] = std::string(1, kio::cdd[static_cast<std::size_t>(i - 1)]);
            numbers[static_cast<std::size_t>(i - 1)] = ncod + i;
            codes(i) = static_cast<float>(10 * (ncod + i) + 1);
        }
        ncod += n;
        if (iunit) {
            ktr::write_line(*iunit, " General position, no constraints in Fourier Coefficients ");
            ktr::write_line(*iunit, letter_string(letters));
            ktr::write_fmt(*iunit, "(a,24i6)", " Resulting integer codes: ", numbers);
            std::vector<float> c(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
            for (int i = 1; i <= n; ++i) {
                c[static_cast<std::size_t>(i - 1)] = codes(i);
                v[static_cast<std::size_t>(i - 1)] = tfour(i);
            }
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Final codes: ", c);
            ktr::write_fmt(*iunit, "(a,24f14.6)", " Constrained Fourier Coefficients: ", v);
        }
        return ss_constraint_status::done;
    }
    const int nk = ssg.nk;
    // Tested after the general-position branch, which needs no harmonic indices.
    if (!q_coeff.allocated() || q_coeff.size(1) != nk || q_coeff.size(2) < nq) return ss_constraint_status::harmonic_not_closed;
    ktr::array2<double> tsum("tsum", 1, n, 1, n, 0.0);
    ktr::array1<float> average("average", 1, n, 0.0f);
    const int last = ssg.d;
    for (int k = 0; k < s.order; ++k) {
        const int m = s.ops[static_cast<std::size_t>(k)];
        const auto& op = ssg.op(m);
        const moment_action a = action_of(ssg, m);
        ktr::array2<double> t("t", 1, n, 1, n, 0.0);
        for (int j = 1; j <= nq; ++j) {
            std::vector<int> h(static_cast<std::size_t>(nk)), hp(static_cast<std::size_t>(nk), 0);
            for (int c = 1; c <= nk; ++c) h[static_cast<std::size_t>(c - 1)] = q_coeff(c, j);
            // The row vector h is multiplied by the internal block of the operator. With nk = 2
            // and a block that swaps the two vectors, h = (1,0) becomes (0,1), which then has to
            // be in the list too.
            for (int l = 1; l <= nk; ++l)
                for (int c = 1; c <= nk; ++c)
                    hp[static_cast<std::size_t>(l - 1)] += h[static_cast<std::size_t>(c - 1)] * integer_of(op.mat(3 + c, 3 + l));
            int match = 0, sign = 1;
            // A harmonic may be listed through its opposite: with nk = 1 and internal block -1, h
            // = 1 gives hp = -1, which matches l = 1 with sign -1. Equality takes precedence over
            // opposition, and the first match ends the search.
            for (int l = 1; l <= nq && match == 0; ++l) {
                bool plus = true, minus = true;
                for (int c = 1; c <= nk; ++c) {
                    plus = plus && hp[static_cast<std::size_t>(c - 1)] == q_coeff(c, l);
                    minus = minus && hp[static_cast<std::size_t>(c - 1)] == -q_coeff(c, l);
                }
                if (plus) match = l;
                else if (minus) {
                    match = l;
                    sign = -1;
                }
            }
            // The image has no coefficients among the nq harmonics, so its relation to harmonic j
            // cannot be written as a matrix on tfour.
            if (match == 0) return ss_constraint_status::harmonic_not_closed;
            // The phase is counted in cycles: the harmonic's indices times the internal
            // translation plus the part of the internal coordinates that follows the atom's
            // position.
            float phi = 0.0f;
            for (int c = 1; c <= nk; ++c) {
                float arg = real_of(op.mat(3 + c, last));
                for (int e = 1; e <= 3; ++e) arg += static_cast<float>(integer_of(op.mat(3 + c, e))) * xr(e);
                phi += static_cast<float>(h[static_cast<std::size_t>(c - 1)]) * arg;
            }
            const float angle = static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(phi));
            const float cs = std::cos(angle), sn = std::sin(angle);
            // Each cosine and sine pair turns by angle, and sign reverses the sine part, since a
            // sine changes sign with its harmonic. Take the identity rotation with time inversion
            // and an internal shift of 1/2, so that g is -1 on the diagonal. For h = 1, phi is 0.5
            // and cs is -1: the block is the identity and the harmonic survives. For h = 2, phi is
            // 1 and cs is 1: the block is minus the identity and cancels against operator 1.
            double subm[6][6] = {};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const float g = static_cast<float>(a.magm[r][c]);
                    subm[r][c] = cs * g;
                    subm[r][c + 3] = -static_cast<float>(sign) * sn * g;
                    subm[r + 3][c] = sn * g;
                    subm[r + 3][c + 3] = static_cast<float>(sign) * cs * g;
                }
            std::vector<float> transformed(6), given(6);
            for (int r = 0; r < 6; ++r) {
                double v = 0.0;
                for (int c = 0; c < 6; ++c) {
                    // Rows belong to harmonic j and columns to the harmonic it is matched with, so
                    // a block off the diagonal ties the coefficients of two harmonics together.
                    t(6 * (j - 1) + r + 1, 6 * (match - 1) + c + 1) = subm[r][c];
                    v += subm[r][c] * static_cast<double>(tfour(6 * (match - 1) + c + 1));
                }
                transformed[static_cast<std::size_t>(r)] = static_cast<float>(v);
                given[static_cast<std::size_t>(r)] = tfour(6 * (j - 1) + r + 1);
                average(6 * (j - 1) + r + 1) += static_cast<float>(v);
            }
            if (iunit) {
                ktr::write_fmt(*iunit, "(a,i2,a,t20,a,t55,6f14.4)", "     Operator ", m, ": ",
                               ssg.symb_op(m).trimmed(), transformed);
                ktr::write_fmt(*iunit, "(a,t55,6f14.4)", std::string(18, ' '), given);
            }
        }
        for (long r = 1; r <= n; ++r)
            for (long c = 1; c <= n; ++c) tsum(r, c) += t(r, c);
        if (iunit) {
            ktr::write_fmt(*iunit, "(a,i4)", " Constraint Matrix for operator ", m);
            for (long r = 1; r <= n; ++r) {
                std::vector<double> row;
                for (long c = 1; c <= n; ++c) row.push_back(t(r, c));
                ktr::write_fmt(*iunit, "(30f14.4)", row);
            }
        }
    }
    // Both sums get the same divisor, so average stays equal, within rounding, to tsum applied to
    // the input tfour, and the solver receives values that fit its matrix.
    for (long r = 1; r <= n; ++r) {
        for (long c = 1; c <= n; ++c) tsum(r, c) /= static_cast<double>(s.order);
        average(r) /= static_cast<float>(s.order);
    }
    if (iunit)
        for (int j = 1; j <= nq; ++j)
            ktr::write_fmt(*iunit, "(a,6f14.4)", "     Sum of TFour: ", average(6 * j - 5), average(6 * j - 4),
                           average(6 * j - 3), average(6 * j - 2), average(6 * j - 1), average(6 * j));
    ktr::array1<float> mult("multipliers", 1, n), ctr("constrained", 1, n);
    int nfree = 0;
    const kio::constraint_status st = kio::get_refinement_codes(
        n, average, tsum, nfree, mult, ktr::text_array_view(letters.data(), n), ctr);
    if (st != kio::constraint_status::done) return status_of(st);
    std::vector<int> numbers;
    std::vector<float> c;
    if (!codes_from_letters(letters, nfree, ncod, mult, numbers, c)) return ss_constraint_status::not_expressible;
    for (int i = 1; i <= n; ++i) {
        tfour(i) = ctr(i);
        codes(i) = c[static_cast<std::size_t>(i - 1)];
    }
    ncod += nfree;
    if (iunit) {
        ktr::write_fmt(*iunit, "(a,i4)", " Number of free parameters: ", nfree);
        // The value of each free parameter: that of the first coefficient
        // following it with multiplier +1.
        std::vector<float> basic;
        for (int l = 1; l <= nfree; ++l)
            for (int i = 1; i <= n; ++i)
                if (numbers[static_cast<std::size_t>(i - 1)] == ncod - nfree + l && std::fabs(mult(i) - 1.0f) < 1.0e-6f) {
                    basic.push_back(tfour(i));
                    break;
                }
        ktr::write_fmt(*iunit, "(a,24f14.6)", " Basic Values: ", basic);
        std::vector<float> mv, cv, tv;
        for (int i = 1; i <= n; ++i) {
            mv.push_back(mult(i));
            cv.push_back(codes(i));
            tv.push_back(tfour(i));
        }
        ktr::write_fmt(*iunit, "(a,24f14.6)", " Multipliers: ", mv);
        ktr::write_line(*iunit, letter_string(letters));
        ktr::write_fmt(*iunit, "(a,24i6)", " Resulting integer codes: ", numbers);
        ktr::write_fmt(*iunit, "(a,24f14.6)", " Final codes: ", cv);
        ktr::write_fmt(*iunit, "(a,24f14.6)", " Constrained Fourier Coefficients: ", tv);
    }
    return ss_constraint_status::done;
}

} // namespace qm_superspacegroups
