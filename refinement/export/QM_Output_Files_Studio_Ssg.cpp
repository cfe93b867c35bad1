// qm_output_files::write_qm_studio_ssg: the viewer file of a superspace
// phase (see QM_Output_Files.h).  The magnetic block holds, per position of
// the orbit of a magnetic atom, the moment as Fourier coefficients on the
// wave vectors K: card 1 the average moment, card 1 + r the set Q_r, with
//   Y_r = M_g (C + iS) e^{2 pi i Q_r.(H x + t_i)}
// taken from the set Q_r E (its conjugate for -Q_r E), the same terms the
// magnetic CIF in P1 and the structure factors of the phase use.
#include "export/QM_Output_Files.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "export/QM_Util_Out_Studio.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_output_files {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace qp = quelmark_params;
namespace ra = krsl_rational_arithmetic;
namespace uo = qm_util_out;

namespace {

constexpr double twopi = 6.283185307179586;
constexpr int studio_colour_names = 19;
using cplx = std::complex<float>;
using c3 = std::array<cplx, 3>;

void card(int unit, std::string_view text) {
    // An empty card is written as a single blank, so the line is still present in the file.
    const std::string_view t = ktr::trim_view(text);
    ktr::write_line(unit, t.empty() ? std::string_view(" ") : t);
}

// The first three comma-separated components of an operator symbol.
std::string three_d_text(std::string_view s) {
    // Each search starts just after the previous comma, so c1 + c2 + c3p is the position of the
    // third comma and one less is the length kept. For "x,y,z,x4,1" the steps are 2, 2 and 2, the
    // length is 5 and the result "x,y,z". A text without a comma gives an empty string.
    const int c1 = ktr::index(s, ",");
    const int c2 = c1 > 0 ? ktr::index(s.substr(static_cast<std::size_t>(c1)), ",") : 0;
    const int c3p = c1 + c2 > 0 && c2 > 0 ? ktr::index(s.substr(static_cast<std::size_t>(c1 + c2)), ",") : 0;
    int len = c1 + c2 + c3p - 1;
    if (c1 == 0) len = 0;
    return len > 0 ? std::string(ktr::trim_view(s.substr(0, static_cast<std::size_t>(len)))) : std::string();
}

// A triple (modulus, phi, theta) in degrees as components along the cell axes.
std::array<float, 3> spherical(int p, float mu, float phi, float theta) {
    // The angles are turned into a Cartesian vector with theta measured from the third axis and
    // phi from the first: theta = 0 gives (0, 0, mu), theta = 90 with phi = 0 gives (mu, 0, 0).
    // The matrix cmat of the phase then takes it to the cell axes, and each component is scaled by
    // its cell parameter.
    const float v[3] = {mu * mg::sind_sp(theta) * mg::cosd_sp(phi), mu * mg::sind_sp(theta) * mg::sind_sp(phi),
                        mu * mg::cosd_sp(theta)};
    std::array<float, 3> w{};
    for (int i = 1; i <= 3; ++i) {
        float s = 0.0f;
        for (int j = 1; j <= 3; ++j) s += qp::cmat(i, j, p) * v[j - 1];
        w[static_cast<std::size_t>(i - 1)] = s * qp::cellp(p).cell_par(i);
    }
    return w;
}

// Three consecutive columns of atom a from c0 on, taken as components without conversion.
std::array<float, 3> columns(int a, int c0) { return {qp::xl(a, c0), qp::xl(a, c0 + 1), qp::xl(a, c0 + 2)}; }

} // namespace

std::string studio_ssg_refusal(int p) {
    // An empty result means that the file can be written. The condition must stay the same as the
    // one at the start of write_qm_studio_ssg, which returns without any message.
    if (qp::kinfo(p).nq <= max_studio_harmonics) return {};
    return " => The viewer file " + uo::studio_file_name(p) + " of phase " + ktr::format("(i0)", p) + " is not written: its " +
           ktr::format("(i0)", qp::kinfo(p).nq) + " sets of modulation coefficients are more than the " +
           ktr::format("(i0)", max_studio_harmonics) + " it takes";
}

void write_qm_studio_ssg(int p, int offset, int unit) {
    const auto& grp = qp::ssg(p);
    const auto& kinfo = qp::kinfo(p);
    const int nq = std::max(kinfo.nq, 0);
    // The return comes before the first card and before the tolerance is changed. It also protects
    // the fixed array of terms, which has room for max_studio_harmonics sets and the average.
    if (nq > max_studio_harmonics) return;
    // The tolerance is state shared with other users of the maths module. It is saved here and put
    // back after the last card, so a return added in between would leave 0.0005 in force for later
    // code.
    const float tolerance = mg::epss;
    mg::set_epsg_sp(0.0005f);
    const long dd = grp.d;     // D = 4 + d
    // d is the internal dimension taken from the group and sizes the operator parts. nk comes from
    // the wave vector data and is used for the K cards.
    const int d = static_cast<int>(std::max<long>(dd - 4, 0));
    const int nk = std::max(kinfo.nk, 0);
    auto qc = [&](int i, int j) { // q(i, j), 0 outside the table
        // The table counts from 1 in both directions; i is the basic wave vector and j the set.
        return i <= kinfo.q_coeff.ubound(1) && j <= kinfo.q_coeff.ubound(2) && i >= 1 && j >= 1 ? kinfo.q_coeff(i, j) : 0;
    };

    card(unit, "!   FILE for Quelmark Studio: generated automatically by Quelmark ");
    card(unit, "!Title: " + qp::phsnm(p).trimmed());
    card(unit, "!Symmetry Operators of the 3D part of SuperSpace Group: " + qp::mspg(p).bns_symbol.trimmed());
    // Operators that differ only in their internal part have the same first three components. Each
    // distinct text is kept once, in the order of first appearance, so the SYMM cards can be fewer
    // than the operators.
    std::vector<std::string> ops3;
    for (long i = 1; i <= grp.multip; ++i) {
        const std::string t = three_d_text(grp.symb_op(i).view());
        if (std::find(ops3.begin(), ops3.end(), t) == ops3.end()) ops3.push_back(t);
    }
    for (const std::string& t : ops3) card(unit, "SYMM  " + t);
    const uo::studio_cell_texts_type ct = uo::studio_cell_texts(qp::cel_info(p).view(), true);
    card(unit, ktr::format("(a,3f12.6,3f9.4,2x,a)", "CELL ", qp::savec(p, 1, 1), qp::savec(p, 2, 1), qp::savec(p, 3, 1),
                           qp::savec(p, 4, 1), qp::savec(p, 5, 1), qp::savec(p, 6, 1), ct.cell));
    card(unit, ct.box);
    auto magnetic = [](int a) { return qp::n_t(a) == 1 || qp::n_t(a) == 3; };
    // The nuclear part lists each atom of the phase, magnetic or not. offset is the number of
    // atoms before this phase, so a runs through the global atom index.
    for (int a = offset + 1; a <= offset + qp::natom(p); ++a) {
        const std::string line = uo::atom_viewer_text(qp::atm_info(a).view(), true, studio_colour_names);
        card(unit, ktr::format("(a,a,2x,a,2x,3f10.5,a,a)", "ATOM ", qp::atext(a).view(),
                               uo::chemical_symbol(qp::ntyp(a).view(), magnetic(a)), qp::xl(a, 1), qp::xl(a, 2),
                               qp::xl(a, 3), "  ", ktr::trim(line)));
    }
    for (int a = offset + 1; a <= offset + qp::natom(p); ++a) {
        const std::string_view info = qp::atm_info(a).view();
        if (ktr::trim_view(info).empty()) continue;
        // The keywords are looked for in an upper-case copy, but the card is cut from the original
        // text at the same place, which keeps the case of the labels. One atom can give a card for
        // each of the three keywords.
        const std::string upper = su::u_case(info);
        for (std::string_view key : {"BOND", "CONN", "POLY"}) {
            const int k = ktr::index(upper, key);
            if (k > 0) card(unit, ktr::substr(info, k, 80));
        }
    }
    card(unit, "! ");
    card(unit, " ");
    // Opens the magnetic block, which the card with the closing brace ends after the loop over
    // atoms.
    card(unit, "{");
    if (qp::gshubnikov(p)) card(unit, "LATTICE  P");
    else card(unit, "LATTICE " + std::string(ktr::substr(qp::symb(p).view(), 1, 1)));
    card(unit, "Fcoef_Type  T");
    // The zero vector comes first, so the average moment refers to K card 1 and set j to card j +
    // 1. The SKP cards below count in the same way, and the two orders must be changed together.
    card(unit, "K     0.00000   0.00000   0.00000");
    for (int j = 1; j <= nq; ++j) {
        float q[3] = {0.0f, 0.0f, 0.0f};
        // A set is a sum of basic wave vectors with integer coefficients: coefficients 1 and -1
        // give the first vector minus the second.
        for (int i = 1; i <= nk; ++i)
            for (int c = 1; c <= 3; ++c) q[c - 1] += static_cast<float>(qc(i, j)) * qp::pvk(p, i, c);
        card(unit, ktr::format("(a,3f10.5)", "K  ", q[0], q[1], q[2]));
    }
    // Only the identity is given as magnetic symmetry, because each position of the orbit is
    // written below as an atom with its own coefficients. Further operators here would generate
    // those positions again.
    card(unit, "SYMM  x,y,z");
    card(unit, "MSYM  u,v,w,0.0");

    std::string envel;
    std::array<c3, max_studio_harmonics + 1> tf{};
    for (int a = offset + 1; a <= offset + qp::natom(p); ++a) {
        if (!magnetic(a)) continue;
        const std::string_view info = qp::atm_info(a).view();
        const int v = ktr::index(su::u_case(info), "ENVELOP");
        std::string line;
        // The text from the keyword on goes to the MATOM card, and line stays empty, so the SKP
        // cards of this atom end without display options.
        if (v > 0) envel = std::string(ktr::substr(info, v, 80));
        else line = uo::atom_viewer_text(info, false, studio_colour_names);
        const std::string chem = uo::chemical_symbol(qp::ntyp(a).view(), true);
        const float x[3] = {qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)};
        auto vec = [&](int c0) {
            // Brings both parameter forms to components along the cell axes, so the rotation below
            // needs only one kind of vector.
            return qp::jbt(p) == 7 ? columns(a, c0) : spherical(p, qp::xl(a, c0), qp::xl(a, c0 + 1), qp::xl(a, c0 + 2));
        };
        const std::array<float, 3> m0 = vec(6);
        for (std::size_t c = 0; c < 3; ++c) tf[0][c] = cplx(m0[c], 0.0f);
        // Set 1 is read even when nq is 0; its entry is then not used, as the loops over sets
        // below end at nq. C starts at column 21 and S at 24, with six columns further for each
        // following set.
        for (int n = 1; n <= std::max(nq, 1); ++n) {
            const std::array<float, 3> cs = vec(21 + 6 * (n - 1)), sn = vec(24 + 6 * (n - 1));
            // Half of C + iS, the share of one of the wave vectors Q and -Q. The factor 2 applied
            // before the card is written cancels it.
            for (std::size_t c = 0; c < 3; ++c) tf[static_cast<std::size_t>(n)][c] = 0.5f * cplx(cs[c], sn[c]);
        }
        // Started afresh for each atom, so that positions are compared only within one orbit.
        std::vector<std::array<float, 3>> found;
        for (long o = 1; o <= grp.multip; ++o) {
            const auto& w = grp.op(o).mat;
            int r[3][3], magm[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) r[i][j] = ra::assign_int_rational(w(i + 1, j + 1));
            const int det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                            r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
            // The moment turns as an axial vector: the sign of the determinant and the time
            // reversal multiply R. A mirror with time reversal has det -1 and time_inv -1, so f is
            // 1 and the moment turns like a position.
            const int f = grp.op(o).time_inv * (det < 0 ? -1 : 1);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) magm[i][j] = f * r[i][j];
            std::array<float, 3> y{};
            for (int i = 0; i < 3; ++i) {
                // Column dd is the last one of the operator matrix and holds the translations, of
                // the position in rows 1 to 3 and of the internal coordinates in the rows after
                // them.
                y[static_cast<std::size_t>(i)] = ra::assign_real_rational_sp(w(i + 1, dd));
                for (int j = 0; j < 3; ++j) y[static_cast<std::size_t>(i)] += static_cast<float>(r[i][j]) * x[j];
            }
            std::vector<float> tau(static_cast<std::size_t>(d));
            for (int i = 1; i <= d; ++i) {
                // Internal shift H x + t_i for the original position x; it enters the phase of
                // each set below.
                float s = ra::assign_real_rational_sp(w(3 + i, dd));
                for (int j = 1; j <= 3; ++j) s += static_cast<float>(ra::assign_int_rational(w(3 + i, j))) * x[j - 1];
                tau[static_cast<std::size_t>(i - 1)] = s;
            }
            bool seen = false;
            for (const auto& yp : found) {
                krsl_text_records::fixed_array1<float, 1, 3> diff{y[0] - yp[0], y[1] - yp[1], y[2] - yp[2]};
                // Positions whose difference passes zbelongv count as one. The first operator that
                // reaches a position supplies its coefficients, so the order of the operators
                // matters on special positions.
                seen = seen || mg::zbelongv(diff);
            }
            if (seen) continue;
            found.push_back(y);
            // The number is the count of positions kept so far, the present one included, so the
            // atoms of one orbit are numbered from 1 without gaps.
            const std::string name = su::pack_string(qp::atext(a).trimmed() + "_" + ktr::format("(i3)", static_cast<int>(found.size())));
            card(unit, ktr::format("(a,a,2x,a,2x,3f10.5,a)", "MATOM ", ktr::trim(name), chem, y[0], y[1], y[2],
                                   "  SCALE 1.0 GROUP " + ktr::trim(envel)));
            auto skp = [&](int k, const c3& val) {
                // k is the number of the K card the coefficients belong to. The three real parts
                // come first and the three imaginary parts after them.
                card(unit, ktr::format("(a,2i3,3f10.5,2x,3f10.5,2x,f9.5,a)", "SKP         ", k, 1, val[0].real(),
                                       val[1].real(), val[2].real(), val[0].imag(), val[1].imag(), val[2].imag(), 0.0f,
                                       "  " + ktr::trim(line)));
            };
            // The average moment is real and takes no phase factor, since its wave vector is zero.
            c3 y0{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) y0[static_cast<std::size_t>(i)] += static_cast<float>(magm[i][j]) * tf[0][static_cast<std::size_t>(j)].real();
            for (cplx& c : y0) c = cplx(c.real(), 0.0f);
            skp(1, y0);
            c3 amp{};
            for (int rr = 1; rr <= nq; ++rr) {
                std::vector<int> sigma(static_cast<std::size_t>(d), 0);
                for (int l = 1; l <= d; ++l)
                    for (int m = 1; m <= d; ++m)
                        sigma[static_cast<std::size_t>(l - 1)] += qc(m, rr) * ra::assign_int_rational(w(3 + m, 3 + l));
                for (int j = 1; j <= nq; ++j) {
                    bool plus = true, minus = true;
                    for (int l = 1; l <= d; ++l) {
                        plus = plus && sigma[static_cast<std::size_t>(l - 1)] == qc(l, j);
                        minus = minus && sigma[static_cast<std::size_t>(l - 1)] == -qc(l, j);
                    }
                    if (plus || minus) {
                        amp = tf[static_cast<std::size_t>(j)];
                        // When both signs match, the set is taken as it stands. The conjugate is
                        // the term of the opposite wave vector, with S reversed.
                        if (!plus)
                            for (cplx& c : amp) c = std::conj(c);
                        break;
                    }
                }
                float s = 0.0f;
                for (int m = 1; m <= d; ++m) s += static_cast<float>(qc(m, rr)) * tau[static_cast<std::size_t>(m - 1)];
                // s is in cycles, and the product is formed in double precision before it is
                // rounded. A coefficient of 1 with a shift of 0.5 gives pi and a factor of -1,
                // which reverses both C and S.
                const float phi = static_cast<float>(twopi * static_cast<double>(s));
                const cplx e(std::cos(phi), std::sin(phi));
                c3 yv{};
                for (int i = 0; i < 3; ++i) {
                    cplx t = 0.0f;
                    for (int j = 0; j < 3; ++j) t += static_cast<float>(magm[i][j]) * amp[static_cast<std::size_t>(j)];
                    // The factor 2 removes the half put into tf, so the card holds the full
                    // rotated C + iS times the phase factor.
                    yv[static_cast<std::size_t>(i)] = 2.0f * t * e;
                }
                skp(rr + 1, yv);
            }
        }
    }
    card(unit, "}");
    mg::set_epsg_sp(tolerance);
}

} // namespace qm_output_files
