// qm_util_out: the magnetic block of the viewer file (see
// QM_Util_Out_Studio.h) and the joint header of a phase with nuclear and
// magnetic atoms.  Moments given in Cartesian form (helices by angles,
// spherical components, conical spirals) are written as components along
// the crystallographic axes: c = (Orth_Cr v) (a, b, c) component by
// component, Orth_Cr the Cartesian-to-crystal matrix of the phase's cell.
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals.h"
#include "export/QM_Math.h"
#include "export/QM_Util_Out_Studio.h"
#include "export/QM_Util_Out_Studio_Block.h"

namespace qm_util_out {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;

namespace {

constexpr int listing = 7;
// The K card of the zero vector. It stands for a phase without propagation vectors, and it is the
// first K card of a conical spiral that has a ferromagnetic part, so that SKP number 1 has a
// vector to refer to.
constexpr std::string_view zero_k = "K     0.00000   0.00000   0.00000";
// The atom records hold nine coefficients of basis functions.
constexpr int coefficients = 9;

using detail::card;

// Used where the block has no other operators to pass on. SYMM and MSYM cards go out in pairs, so
// even the identity gets its moment part.
void identity_pair(int unit) {
    card(unit, "SYMM  x,y,z");
    card(unit, "MSYM  u,v,w,0.0");
}

// A text line: the keyword and one blank, then the rest without blanks.
std::string packed_text_line(std::string_view text) {
    // The blank is looked for after the left shift, so b is the length of the keyword plus one: "
    // SYMM x, y, z" gives b = 5 and becomes "SYMM x,y,z". A line of one word has no rest to pack
    // and goes out trimmed.
    const std::string l = ktr::adjustl(text);
    const int b = ktr::index(l, " ");
    if (b == 0) return ktr::trim(l);
    return l.substr(0, static_cast<std::size_t>(b)) + su::pack_string(ktr::substr(l, b + 1, static_cast<int>(l.size())));
}

// The phase's cell for the conversions of Cartesian moments.
struct cell_view_type {
    m3d::mat3_sp orth_cr{};
    m3d::vec3_sp abc{};
};
cell_view_type cell_view(int iph) {
    cell_view_type c;
    const auto& cell = qp::cellp(iph);
    for (int i = 1; i <= 3; ++i) {
        c.abc(i) = cell.cell_par(i);
        for (int j = 1; j <= 3; ++j) c.orth_cr(i, j) = cell.Orth_Cr_cel(i, j);
    }
    return c;
}
// The matrix turns Cartesian components into fractions of the cell edges, and the lengths a, b, c
// turn these back into moment units. With orthogonal axes and a = 5, a moment of 2 along x gives
// 0.4 and then 2 again.
m3d::vec3_sp crystal_components(const cell_view_type& c, const m3d::vec3_sp& v) {
    m3d::vec3_sp r = m3d::matvec(c.orth_cr, v);
    for (int i = 1; i <= 3; ++i) r(i) *= c.abc(i);
    return r;
}

// The viewer text of a magnetic atom; an ENVELOP text replaces the
// envelope of the block and leaves the viewer text blank.
std::string magnetic_viewer_text(std::string_view info, bool poly_ends, std::string& envelope) {
    // The search ignores case, but the text is copied as it was typed. envelope belongs to the
    // caller and outlives the atom: it stays in force for the following atoms of the block until
    // another ENVELOP text replaces it. For this reason the callers run this function before they
    // build the MATOM card of the same atom.
    const int e = ktr::index(su::u_case(info), "ENVELOP");
    if (e > 0) {
        envelope = std::string(ktr::substr(info, e, 80));
        return {};
    }
    return atom_viewer_text(info, poly_ends);
}

// narrow gives the coordinates 9 columns instead of 10. width is the length the label is padded
// to: 6 for plain atom names, 15 for the names with an operator number. basis_function_atoms also
// compares finished cards to find records of the same site, so whatever is added here takes part
// in that comparison.
std::string matom(std::string_view label, std::size_t width, std::string_view symbol, const m3d::vec3_sp& x,
                  bool narrow, const std::string& envelope) {
    return ktr::format(narrow ? "(a,a,2x,a,2x,3f9.5,a)" : "(a,a,2x,a,2x,3f10.5,a)", "MATOM ", ktr::padded(label, width),
                       symbol, x(1), x(2), x(3), "  SCALE 1.0 GROUP " + ktr::trim(envelope));
}

// A component that rounds to zero is written as 0 (not "-0.00000": the
// trigonometry of right angles leaves such values).
float tidy(float v) { return std::fabs(v) < 0.5e-5f ? 0.0f : v; }

// k is the number of the K card in the order the block wrote them, counted from 1. The viewer text
// goes behind the phase; a null text leaves it out.
std::string skp(int k, int index, const m3d::vec3_sp& re_in, const m3d::vec3_sp& im_in, float phase, bool narrow,
                const std::string* text) {
    m3d::vec3_sp re{}, im{};
    for (int c = 1; c <= 3; ++c) {
        re(c) = tidy(re_in(c));
        im(c) = tidy(im_in(c));
    }
    std::string line = ktr::format(narrow ? "(a,2i3,3f9.5,2x,3f9.5,2x,f9.5)" : "(a,2i3,3f10.5,2x,3f10.5,2x,f9.5)",
                                   "SKP         ", k, index, re(1), re(2), re(3), im(1), im(2), im(3), phase);
    if (text) line += "  " + ktr::trim(*text);
    return line;
}

m3d::vec3_sp position(int k) { return m3d::vec3_sp{qp::xl(k, 1), qp::xl(k, 2), qp::xl(k, 3)}; }

// The conical spiral (|Jbt| 5): the cone axis of the first atom, per atom a
// rotating part m sin(g) in the plane (u, v) and a ferromagnetic part
// m cos(g) along w.
void conical_block(int iph, int before, int unit, bool appended) {
    const std::string lattice(qp::symb(iph).view().substr(0, 1));
    // A non-zero first entry drops the ferromagnetic part, and this shifts the numbering of the
    // vectors. With the part, the zero vector is K number 1 and the spiral vector number 2;
    // without it, the spiral vector is number 1. The SKP cards below must follow the same choice.
    const bool no_ferro = qp::irf(iph, 1) != 0;
    card(unit, "LATTICE " + lattice);
    if (!no_ferro) card(unit, zero_k);
    const m3d::vec3_sp kv{qp::pvk(iph, 1, 1), qp::pvk(iph, 1, 2), qp::pvk(iph, 1, 3)};
    card(unit, ktr::format("(a,3f10.5)", "K  ", kv(1), kv(2), kv(3)));
    identity_pair(unit);
    const cell_view_type cell = cell_view(iph);
    m3d::vec3_sp u{}, v{}, w{};
    // One cone axis serves the whole phase, taken from its first atom. A phase without atoms has
    // no such entry: before + 1 would then lie outside its own range.
    if (qp::natom(iph) >= 1) {
        const float d2r = static_cast<float>(M_PI / 180.0);
        // The angles are in degrees. u, v and w form a right-handed set of unit vectors with w
        // along the cone axis: phi = 0, theta = 0 gives x, y, z, while phi = 0, theta = 90 gives w
        // along x, v along y and u along -z.
        const float phi = qp::xl(before + 1, 9) * d2r, theta = qp::xl(before + 1, 10) * d2r;
        u = m3d::vec3_sp{std::cos(phi) * std::cos(theta), std::sin(phi) * std::cos(theta), -std::sin(theta)};
        v = m3d::vec3_sp{-std::sin(phi), std::cos(phi), 0.0f};
        w = m3d::vec3_sp{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
    }
    std::string envelope;
    for (int j = 1; j <= qp::natom(iph); ++j) {
        const int k = before + j;
        // g is the angle between moment and cone axis, in degrees. A moment of 2 with g = 30 has a
        // rotating part of 1 and a part of 1.732 along w; g = 90 leaves a flat spiral and g = 0
        // only the ferromagnetic part. a and b are equally long and perpendicular, so the real and
        // imaginary parts describe a circle.
        const float m = qp::xl(k, 6), g = qp::xl(k, 7) * static_cast<float>(M_PI / 180.0);
        m3d::vec3_sp a{}, b{}, f{};
        for (int c = 1; c <= 3; ++c) {
            a(c) = m * std::sin(g) * u(c);
            b(c) = m * std::sin(g) * v(c);
            f(c) = m * std::cos(g) * w(c);
        }
        const m3d::vec3_sp re = crystal_components(cell, a), im = crystal_components(cell, b),
                           fe = crystal_components(cell, f);
        const m3d::vec3_sp x = position(k);
        // The product of position and propagation vector is a fraction of a turn, and the two atom
        // parameters are added to it without conversion. An atom at x = 0.5 with k = (0.25, 0, 0)
        // starts from 0.125.
        const float phase = x(1) * kv(1) + x(2) * kv(2) + x(3) * kv(3) + qp::xl(k, 8) + qp::xl(k, 12);
        const std::string text = magnetic_viewer_text(qp::atm_info(k).view(), appended, envelope);
        card(unit, matom(qp::atext(k).view(), 6, chemical_symbol(qp::ntyp(k).view(), true), x, appended, envelope));
        if (no_ferro) {
            card(unit, skp(1, 1, re, im, phase, appended, &text));
        } else {
            // The constant part needs neither an imaginary part nor a phase. The spiral card after
            // it repeats the viewer text only in an appended block.
            card(unit, skp(1, 1, fe, m3d::vec3_sp{}, 0.0f, false, &text));
            card(unit, skp(2, 1, re, im, phase, false, appended ? &text : nullptr));
        }
    }
}

// The text lines of the phase and, for a centric phase, their copies
// composed with the inversion at the origin.
void text_line_cards(int iph, int unit) {
    const int n = std::min(qp::nlines_text(iph), qp::N_TEXT_LINES);
    for (int l = 1; l <= n; ++l) card(unit, packed_text_line(qp::page_text(l, iph).view()));
    // Only a centric phase goes on to the copies. They follow in the same line order as the
    // originals, so each copied SYMM line keeps the lines that belonged to it.
    if (qp::icet(iph) != 2) return;
    for (int l = 1; l <= n; ++l) {
        std::string t = ktr::adjustl(qp::page_text(l, iph).view());
        // Only SYMM lines are changed: rotation and translation both change sign, so x,-y,z+1/2
        // turns into the operator -x,y,-z-1/2. The other lines are repeated as they are, which
        // suits a moment part, because a moment is an axial vector and the inversion leaves it
        // alone.
        if (su::u_case(t.substr(0, 4)) == "SYMM") {
            m3d::mat3_i rot{};
            m3d::vec3_sp tr{};
            symm::read_xsym(t, 5, rot, &tr, false);
            for (int i = 1; i <= 3; ++i) {
                tr(i) = -tr(i);
                for (int j = 1; j <= 3; ++j) rot(i, j) = -rot(i, j);
            }
            std::string s(80, ' ');
            symm::get_symsymbi(rot, tr, s);
            t = "SYMM " + ktr::trim(s);
        }
        card(unit, packed_text_line(t));
    }
}

// The operators of the space group with the moment parts of mag_sym.
void space_group_pairs(int iph, int unit) {
    const auto& g = qp::spgr(iph);
    const int n = g.numops;
    auto pair = [&](int s, int ti) {
        // An operator number outside the stored list is passed over without a card, so a pair is
        // either written whole or not at all.
        if (s < 1 || s > g.operators.ubound()) return;
        std::string sym(50, ' ');
        if (g.op_symbols.allocated() && s <= g.op_symbols.ubound()) sym = g.op_symbols(s).view();
        else symm::symmetry_symbol_op(g.operators(s), sym);
        std::string msym(20, ' ');
        m3d::mat3_i rot{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) rot(i, j) = g.operators(s).rot(i, j);
        mag_sym(rot, ti, msym);
        card(unit, "SYMM " + sym);
        card(unit, "MSYM " + ktr::trim(msym) + ",0.0");
    };
    for (int s = 1; s <= n; ++s) pair(s, qp::inv_temp(iph, s));
    // The operators n + 1 to 2n are taken as the first n combined with the inversion, in the same
    // order. Entry n + 1 of inv_temp therefore holds the time inversion of the inversion itself,
    // and the product gives that of the combined operator: -1 for the inversion and -1 for
    // operator s make +1.
    if (g.centred == 2)
        for (int s = 1; s <= n; ++s) pair(n + s, qp::inv_temp(iph, n + 1) * qp::inv_temp(iph, s));
}

void symmetry_cards(int iph, int unit, int mode) {
    // A phase with isym -2 does not use its text lines here. Outside the joint file it gets the
    // identity pair, since basis_function_atoms already writes one site for each operator.
    const bool texts = qp::nlines_text(iph) >= 1 && qp::isym(iph) != -2;
    if (mode != -10) {
        if (texts) text_line_cards(iph, unit);
        else identity_pair(unit);
        return;
    }
    if (qp::isym(iph) == 2) {
        const auto& mg = qp::mspg(iph);
        for (int s = 1; s <= mg.multiplicity; ++s) {
            // Without a symbol for the positions the list ends here. A missing moment symbol only
            // falls back to u,v,w, which leaves the moment unchanged.
            if (!mg.operator_symbols.allocated() || s > mg.operator_symbols.ubound()) break;
            card(unit, "SYMM  " + mg.operator_symbols(s).trimmed());
            const std::string m = mg.moment_operator_symbols.allocated() && s <= mg.moment_operator_symbols.ubound()
                                      ? mg.moment_operator_symbols(s).trimmed()
                                      : std::string("u,v,w");
            card(unit, "MSYM  " + m + ",0.0");
        }
    } else if (texts) {
        text_line_cards(iph, unit);
    } else if (qp::inv_temp(iph, 1) == 1) {
        space_group_pairs(iph, unit);
    } else {
        identity_pair(unit);
    }
}

// Atoms described by components, helices, spherical components or modes.
void component_atoms(int iph, int before, int unit, int mode) {
    const cell_view_type cell = cell_view(iph);
    const bool appended = mode > 0;
    std::string envelope;
    int magnetic = 0;
    const float d2r = static_cast<float>(M_PI / 180.0);
    for (int j = 1; j <= qp::natom(iph); ++j) {
        const int k = before + j;
        // Types 1 and 3 count as magnetic. Only the joint file skips the others, because its
        // nuclear atoms are written outside this block.
        const bool is_magnetic = qp::n_t(k) == 1 || qp::n_t(k) == 3;
        if (is_magnetic) ++magnetic;
        if (mode == -10 && !is_magnetic) continue;
        m3d::vec3_sp re{}, im{};
        if (qp::jhelix(iph) == 2) {
            // The angles p and t set the normal of the helix plane, and r turns the two axes
            // within that plane. With p = t = 0 they are (cos r, sin r, 0) and (-sin r, cos r, 0).
            // e1 and e2 stay perpendicular unit vectors for any angles.
            const float r = qp::xl(k, 8) * d2r, p = qp::xl(k, 9) * d2r, t = qp::xl(k, 10) * d2r;
            const m3d::vec3_sp e1{std::cos(p) * std::cos(t) * std::cos(r) - std::sin(p) * std::sin(r),
                                  std::sin(p) * std::cos(t) * std::cos(r) + std::cos(p) * std::sin(r),
                                  -std::sin(t) * std::cos(r)};
            const m3d::vec3_sp e2{-std::cos(p) * std::cos(t) * std::sin(r) - std::sin(p) * std::cos(r),
                                  std::cos(p) * std::cos(r) - std::sin(p) * std::cos(t) * std::sin(r),
                                  std::sin(t) * std::sin(r)};
            m3d::vec3_sp a{}, b{};
            for (int c = 1; c <= 3; ++c) {
                // The two amplitudes are the half axes of an ellipse: equal values give a circular
                // helix, and a zero in one of them leaves a moment that oscillates along a single
                // direction.
                a(c) = qp::xl(k, 6) * e1(c);
                b(c) = qp::xl(k, 7) * e2(c);
            }
            re = crystal_components(cell, a);
            im = crystal_components(cell, b);
        } else if ((mode != -10 && qp::jbt(iph) == -1) || (mode == -10 && qp::jbt(iph) == -10)) {
            // Spherical components come as two triples, entries 6 to 8 for the real part and 9 to
            // 11 for the imaginary part. The routine gets matrix and cell lengths, so its results
            // need no crystal_components afterwards.
            qm_math::spherx_mat(qp::xl(k, 6), qp::xl(k, 7), qp::xl(k, 8), cell.orth_cr, cell.abc, re);
            qm_math::spherx_mat(qp::xl(k, 9), qp::xl(k, 10), qp::xl(k, 11), cell.orth_cr, cell.abc, im);
        } else if (mode == -10 && qp::jbt(iph) == -6) {
            // The moments are stored by the running number among the magnetic atoms of the phase,
            // not by atom number: in the sequence nuclear, magnetic, nuclear, magnetic the fourth
            // atom reads column 2. Without an entry the moment stays zero.
            if (qp::mom_ph.allocated() && magnetic <= qp::mom_ph.ubound(2))
                for (int c = 1; c <= 3; ++c) re(c) = qp::mom_ph(c, magnetic, iph);
        } else {
            for (int c = 1; c <= 3; ++c) {
                // These components already refer to the crystallographic axes and are taken over
                // unconverted.
                re(c) = qp::xl(k, 5 + c);
                im(c) = qp::xl(k, 8 + c);
            }
        }
        const std::string text = magnetic_viewer_text(qp::atm_info(k).view(), appended, envelope);
        bool seen = false;
        // An atom whose coordinates differ from those of an earlier atom of the phase by less than
        // 0.001 in total is a further Fourier component of the same site. Its SKP card then
        // follows without a new MATOM card. As the SKP card names no atom, the components of a
        // site have to follow one another in the atom list. Positions are compared as given, so 0
        // and 1 count as different.
        for (int e = before + 1; e < k && !seen; ++e)
            seen = std::fabs(qp::xl(e, 1) - qp::xl(k, 1)) + std::fabs(qp::xl(e, 2) - qp::xl(k, 2)) +
                       std::fabs(qp::xl(e, 3) - qp::xl(k, 3)) < 0.001f;
        if (!seen)
            card(unit, matom(qp::atext(k).view(), 6, chemical_symbol(qp::ntyp(k).view(), true), position(k), false,
                             envelope));
        // The sign of the vector number is dropped and zero becomes 1: -2 refers to K number 2, 0
        // to number 1.
        card(unit, skp(std::max(1, std::abs(qp::ikv(k))), qp::imagr(k), re, im, qp::xl(k, 12), false, &text));
    }
}

// Atoms described by basis functions of irreducible representations: one
// site per atom and operator, the components summed over the functions.
void basis_function_atoms(int iph, int before, int unit, int mode) {
    // The basis functions of all phases share one table, and imagr counts within its phase. After
    // two phases with nmagr 2 and -3 the offset is 5, so imagr 1 of the third phase means block 6.
    int offset = 0;
    for (int p = 1; p < iph; ++p) offset += std::abs(qp::nmagr(p));
    const int nbas = std::min(qp::n_bas(iph), qp::NBASIS);
    if (nbas > coefficients && ktr::unit_opened(listing))
        ktr::write_line(listing, ktr::format("(a,i0,a,i0,a)", " => Viewer file of phase ", iph,
                                             ": the basis functions 10 to ", nbas,
                                             " have no coefficient in the atom records and are left out"));
    const auto& g = qp::spgr(iph);
    // The operator number indexes both the operator list and the basis function tables, so it must
    // stay within the smallest of these limits. Without an operator list no site is written.
    const int nops = std::min({qp::mltg(iph), static_cast<int>(g.operators.allocated() ? g.operators.ubound() : 0),
                               qp::N_EQ});
    // The cards are collected before any is written, because the SKP cards of one site may come
    // from atom records that lie far apart. flag is true while a record is still to be written.
    struct record_type {
        std::string line1, line2;
        bool flag = true;
    };
    std::vector<record_type> records;
    records.reserve(static_cast<std::size_t>(std::max(0, qp::natom(iph) * nops)));
    std::string envelope;
    const bool own = mode == -1;
    for (int j = 1; j <= qp::natom(iph); ++j) {
        const int k = before + j;
        if (qp::n_t(k) == 0 || qp::n_t(k) == 2) continue;
        const std::string text = magnetic_viewer_text(qp::atm_info(k).view(), mode == -10 || mode > 0, envelope);
        const int block = offset + qp::imagr(k);
        float c[coefficients + 1] = {};
        for (int i = 1; i <= 6; ++i) c[i] = qp::xl(k, 5 + i);
        // Entry 12 of the atom record is the phase used for the SKP card, so the coefficients jump
        // over it: 1 to 6 are the entries 6 to 11, and 7 to 9 the entries 13 to 15.
        for (int i = 7; i <= 9; ++i) c[i] = qp::xl(k, 6 + i);
        for (int s = 1; s <= nops; ++s) {
            const auto& op = g.operators(s);
            m3d::vec3_sp x{};
            // The site is the rotated position plus the translation, and it is not brought back
            // into the cell: x = 0.2 under -x is written as -0.2.
            for (int i = 1; i <= 3; ++i) {
                x(i) = op.tr(i);
                for (int l = 1; l <= 3; ++l) x(i) += static_cast<float>(op.rot(i, l)) * qp::xl(k, l);
            }
            // The operator number becomes part of the label, such as "Fe1_3" for operator 3.
            // Packing removes the blanks that the three-column number brings in.
            const std::string name = su::pack_string(qp::atext(k).trimmed() + "_" + ktr::format("(i3)", s));
            std::complex<float> sum[3];
            // A block number outside the table leaves the sums at zero; the site still gets its
            // cards, with a zero moment.
            if (block >= 1 && block <= qp::NIREPS)
                for (int f = 1; f <= std::min(nbas, coefficients); ++f) {
                    // The coefficient is either purely real or purely imaginary, as icompl says
                    // for the function. A coefficient of 2 on the real basis vector (1, 0, 0) adds
                    // 2 to the real x component in the first case and to the imaginary one in the
                    // second.
                    const std::complex<float> cj =
                        qp::icompl(f, iph) == 0 ? std::complex<float>(c[f], 0.0f) : std::complex<float>(0.0f, c[f]);
                    for (int i = 1; i <= 3; ++i)
                        sum[i - 1] += cj * std::complex<float>(qp::basr(i, f, block, s), qp::basi(i, f, block, s));
                }
            const m3d::vec3_sp re{sum[0].real(), sum[1].real(), sum[2].real()};
            const m3d::vec3_sp im{sum[0].imag(), sum[1].imag(), sum[2].imag()};
            record_type r;
            r.line1 = matom(name, 15, chemical_symbol(qp::ntyp(k).view(), true), x, own, envelope);
            r.line2 = skp(std::max(1, std::abs(qp::ikv(k))), 1, re, im, qp::xl(k, 12), false, &text);
            records.push_back(std::move(r));
        }
    }
    // Records with an identical MATOM card are written as one site: the card once, at its first
    // appearance, then the SKP cards of all of them. The sequence A, B, A becomes A with two SKP
    // cards, then B with one. The label holds the operator number, so this joins atom records of
    // the same name and position, not sites of different operators.
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (!records[r].flag) continue;
        card(unit, records[r].line1);
        card(unit, records[r].line2);
        for (std::size_t q = r + 1; q < records.size(); ++q)
            if (records[q].flag && records[q].line1 == records[r].line1) {
                card(unit, records[q].line2);
                records[q].flag = false;
            }
    }
}

} // namespace

// A moment is an axial vector, so an improper rotation acts on it with the opposite sign. The
// mirror x,-y,z without time inversion (+1) has determinant -1 and gives "-u,v,-w".
void mag_sym(const m3d::mat3_i& rotation, int time_inversion, ktr::text_out symbol) {
    int sign = time_inversion;
    if (m3d::determ_a_i(rotation) < 0) sign = -sign;
    m3d::mat3_i r{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = sign * rotation(i, j);
    std::string s(80, ' ');
    // The zero translation keeps the text down to the rotation, so exchanging the three letters
    // afterwards is enough.
    symm::get_symsymbi(r, m3d::vec3_sp{}, s);
    std::string t = ktr::trim(s);
    for (char& ch : t) ch = ch == 'x' ? 'u' : ch == 'y' ? 'v' : ch == 'z' ? 'w' : ch;
    symbol.assign(t);
}

namespace detail {

void joint_header(int iph, int unit) {
    const std::string symb(qp::symb(iph).view());
    if (qp::isym(iph) == -1) {
        const int n = std::min(qp::nlines_text(iph), qp::N_TEXT_LINES);
        for (int l = 1; l <= n; ++l) {
            const std::string t = ktr::adjustl(qp::page_text(l, iph).view());
            // Generators describe positions only; the moment parts of the same lines are written
            // later by the magnetic block.
            if (t.find("MSYM") != std::string::npos) continue;
            const int b = ktr::index(t, " ");
            // The keyword of the line is replaced: "SYMM -x, y, -z" becomes "GENR -x,y,-z".
            card(unit, "GENR " + su::pack_string(b > 0 ? std::string(ktr::substr(t, b + 1, static_cast<int>(t.size())))
                                                         : std::string()));
        }
        if (qp::icet(iph) == 2) card(unit, "GENR -x,-y,-z");
        // The text lines do not imply the centring, so it is added from the first letter of the
        // symbol. Generators are enough: for F the third translation follows from the two given,
        // (1/2,1/2,0) + (1/2,0,1/2) = (0,1/2,1/2) up to a whole cell. Other letters, such as P,
        // add nothing.
        switch (symb[0]) {
        case 'A': card(unit, "GENR x,y+1/2,z+1/2"); break;
        case 'B': card(unit, "GENR x+1/2,y,z+1/2"); break;
        case 'C': card(unit, "GENR x+1/2,y+1/2,z"); break;
        case 'F':
            card(unit, "GENR x+1/2,y+1/2,z");
            card(unit, "GENR x+1/2,y,z+1/2");
            break;
        case 'I': card(unit, "GENR x+1/2,y+1/2,z+1/2"); break;
        case 'R':
            card(unit, "GENR x+2/3,y+1/3,z+1/3");
            card(unit, "GENR x+1/3 ,y+2/3,z+2/3");
            break;
        default: break;
        }
    } else if (qp::isym(iph) == 2) {
        card(unit, "!Symmetry Operators of the Shubnikov Group: " + qp::mspg(iph).bns_symbol.trimmed());
        // Only position operators are written here, from the space group entry of the phase. The
        // moment parts follow in the magnetic block, which takes them from the magnetic group.
        const auto& g = qp::spgr(iph);
        for (int s = 1; s <= g.multiplicity; ++s) {
            std::string sym(50, ' ');
            if (g.op_symbols.allocated() && s <= g.op_symbols.ubound()) sym = g.op_symbols(s).view();
            else if (g.operators.allocated() && s <= g.operators.ubound()) symm::symmetry_symbol_op(g.operators(s), sym);
            card(unit, "SYMM  " + ktr::trim(sym));
        }
    } else {
        card(unit, "SPACEG " + symb);
    }
}

// The order of the cards matters: the vectors come before the atoms because the SKP cards refer to
// them by number, and the brace opened here has to be closed on each way out.
void magnetic_block(int iph, int before, int unit, int mode) {
    card(unit, " ");
    if (mode == -10) {
        card(unit, "! ");
        card(unit, " ");
    }
    card(unit, "{");
    // The conical spiral writes its own lattice, vector and symmetry cards, so it leaves before
    // the general ones. In the joint file it takes the general path.
    if (std::abs(qp::jbt(iph)) == 5 && mode != -10) {
        conical_block(iph, before, unit, mode > 0);
        card(unit, "}");
        return;
    }
    card(unit, qp::gshubnikov(iph) ? std::string("LATTICE  P") : "LATTICE " + std::string(qp::symb(iph).view().substr(0, 1)));
    int n = qp::nvk(iph);
    if (n != 0) {
        // With this setting only the first half of the stored vectors is written: of four, numbers
        // 1 and 2.
        if (qp::genk(iph).view() == "Y") n /= 2;
        for (int i = 1; i <= std::min(n, qp::N_EQ); ++i)
            card(unit, ktr::format("(a,3f10.5)", "K  ", qp::pvk(iph, i, 1), qp::pvk(iph, i, 2), qp::pvk(iph, i, 3)));
    } else {
        card(unit, zero_k);
    }
    symmetry_cards(iph, unit, mode);
    if (qp::isym(iph) == -2) basis_function_atoms(iph, before, unit, mode);
    else component_atoms(iph, before, unit, mode);
    card(unit, "}");
}

} // namespace detail

} // namespace qm_util_out
