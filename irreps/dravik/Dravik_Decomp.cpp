// Decomposition of the representations of a site into the irreducible
// representations of the analysis group: the number of times n_nu that
// representation nu occurs in a representation of character chi is
//   n_nu = (1/|G|) sum_g chi(g) conj(chi_nu(g))
// (the orthogonality of characters; e.g. Bradley and Cracknell, The
// Mathematical Theory of Symmetry in Solids, 1972, sect. 1.3). The total
// representation is the product of the vector and the permutation
// representations; the exchange multiplets are the products of a
// representation of the permutation representation with the axial vector.
#include <cmath>
#include <complex>
#include <string>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace sv = symmetry_var;
namespace kp = karep_proc;

namespace {

using cdouble = std::complex<double>;

cdouble irrep_character(int nu, int g) { return {kp::chr(nu, g), kp::chi(nu, g)}; }

// Checks a count, warns on the console, and rounds it (halves away from 0).
int checked_count(cdouble n, std::string_view non_integer, std::string_view imaginary, float imaginary_limit) {
    const float re = static_cast<float>(n.real());
    if (!mg::zbelongn(re)) ktr::write_fmt(console, "(a,f8.5)", non_integer, n.real());
    if (std::abs(n.imag()) > static_cast<double>(imaginary_limit))
        ktr::write_fmt(console, "(a,f8.5)", imaginary, n.imag());
    return static_cast<int>(std::lround(n.real()));
}

// The sum text of the nonzero counts, " + 1 Irep_k( 1) + 2 Irep_k( 3)" with
// the first plus sign blanked. The text grows with the number of terms.
std::string numbered_sum(const int* counts, int n) {
    std::string text;
    for (int nu = 1; nu <= n; ++nu)
        if (counts[nu] != 0) text += ktr::format("(2(a,i2),a)", " +", counts[nu], " Irep_k(", nu, ")");
    if (text.size() >= 2) text[1] = ' ';
    return text;
}

std::string labelled_sum(const int* counts, int n, bool axial) {
    std::string text;
    for (int nu = 1; nu <= n; ++nu) {
        if (counts[nu] == 0) continue;
        text += ktr::format("(a,i2)", " +", counts[nu]) + (axial ? " m" : " ") + ktr::trim(kp::iso_names(nu).view()) +
                ktr::format("(a,i2,a)", "(", nu, ")");
    }
    if (text.size() >= 2) text[1] = ' ';
    return text;
}

void write_operator_header(std::string head) {
    for (int g = 1; g <= kp::ngk; ++g) head += ktr::format("(a,i2,a)", "      G(", g, ")");
    ktr::write_line(listing_unit, head);
}

} // namespace

void decomp() {
    const int u = listing_unit;
    const int n = kp::ngk;
    const int nr = kp::nreps;
    const bool axial = sv::ipol == 0;
    int ia[sv::max_reps + 1] = {}, ip[sv::max_reps + 1] = {};
    for (int nu = 1; nu <= nr; ++nu) {
        cdouble s = 0.0, sp = 0.0;
        for (int g = 1; g <= n; ++g) {
            const cdouble chip(sv::charp(g), sv::charpi(g));
            const cdouble term = chip * std::conj(irrep_character(nu, g));
            s += static_cast<double>(sv::charv(g)) * term;
            sp += term;
        }
        const cdouble cn = n > 0 ? s / static_cast<double>(n) : cdouble{};
        const cdouble cnp = n > 0 ? sp / static_cast<double>(n) : cdouble{};
        ia[nu] = checked_count(cn, " => Warning! Non-integer N_nu! ->", " => Warning! Imaginary N_nu! ->", 0.0002f);
        ip[nu] = checked_count(cnp, " => Warning! Non-integer N_nu(Perm)! ->", " => Warning! Imaginary N_nu(Perm)! ->",
                               0.0002f);
        sv::ia(nu) = ia[nu];
        sv::ip(nu) = ip[nu];
    }
    for (int nu = nr + 1; nu <= sv::max_reps; ++nu) sv::ia(nu) = sv::ip(nu) = 0;

    ktr::write_line(u, "");
    ktr::write_line(u, " => Decomposition of the Magnetic/Mechanic representation:");
    ktr::write_line(u, "");
    if (sv::long_output) {
        ktr::write_line(u, " -> Characters of GAMMA and IRreps:");
        ktr::write_line(u, "");
        write_operator_header("  GAMMA   ");
        std::string line(10, ' ');
        for (int g = 1; g <= n; ++g)
            line += " " + ktr::format("(2f5.1)", sv::charv(g) * sv::charp(g), sv::charv(g) * sv::charpi(g));
        ktr::write_line(u, line);
        for (int nu = 1; nu <= nr; ++nu) {
            ktr::write_line(u, "");
            write_operator_header(ktr::format("(a,i2,a)", "Irep_k(", nu, ")"));
            std::string values(10, ' ');
            for (int g = 1; g <= n; ++g) values += " " + ktr::format("(2f5.1)", kp::chr(nu, g), kp::chi(nu, g));
            ktr::write_line(u, values);
        }
    }
    const std::string text = kp::iso_read ? labelled_sum(ia, nr, axial) : numbered_sum(ia, nr);
    ktr::write_line(u, "");
    ktr::write_line(u, std::string(axial ? " -> GAMMA(Magnetic):" : " -> GAMMA(Mechanic):") + ktr::trim(text));
    ktr::write_line(u, "  ");
    ktr::write_line(u, std::string(80, '-'));
    if (!sv::long_output) return;

    ktr::write_line(u, "");
    ktr::write_line(u, " => Decomposition of the Permutational Representation:");
    ktr::write_line(u, "");
    ktr::write_line(u, " -> GAMMA(Permutation):" + ktr::trim(numbered_sum(ip, nr)));
    if (axial) {
        ktr::write_line(u, "");
        ktr::write_line(u, " => Exchange multiplets: ");
        bool any = false;
        for (int nu1 = 1; nu1 <= nr; ++nu1) {
            if (ip[nu1] == 0) continue;
            int counts[sv::max_reps + 1] = {};
            for (int nu2 = 1; nu2 <= nr; ++nu2) {
                cdouble m = 0.0;
                for (int g = 1; g <= n; ++g)
                    m += static_cast<double>(sv::charv(g)) * irrep_character(nu1, g) *
                         std::conj(irrep_character(nu2, g));
                if (n > 0) m /= static_cast<double>(n);
                counts[nu2] = checked_count(m, " => Warning! Non-integer N_nu! (In exchange Multiplets) ->",
                                            " => Warning! Imaginary N_nu! (In exchange Multiplets) ->", 0.0002f);
            }
            const std::string multiplet = numbered_sum(counts, nr);
            if (ktr::trim(multiplet).empty()) continue;
            any = true;
            // The heading and its sum on one line, as the other sums are.
            ktr::write_fmt(u, "(/,a,i2,2a)", "    Representation Irep_k(", nu1, ") x Axial:", ktr::trim(multiplet));
        }
        if (!any) ktr::write_line(u, "    No mixing of representations allowed for isotropic exchange   ");
    }
    ktr::write_line(u, "  ");
    ktr::write_line(u, std::string(80, '-'));
}

} // namespace mod_dravik
