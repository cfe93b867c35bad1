// qm_util_out: the atom-coordinates file of a phase (see QM_Util_Out_Atm.h).
// Arithmetic in single precision, as the positions and moments are held.
#include "export/QM_Util_Out_Atm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "export/QM_Math.h"

namespace qm_util_out {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;

constexpr int unit = 22;
constexpr int listing = 7;
constexpr float top = 0.99999f;     // upper end of a reduced coordinate
constexpr float same_site = 0.0002f; // images closer than this on every axis coincide

void report(const std::string& why) {
    qi::mess_cons(why);
    if (ktr::unit_opened(listing)) ktr::write_line(listing, why);
}

// One operator of the file: rotation, translation, and the operator of the
// phase whose magnetic matrix and phase it carries (0: none).
struct file_operator {
    m3d::mat3_sp rot{};
    m3d::vec3_sp tr{};
    int source = 0;
};

m3d::mat3_sp real_rotation(const symm::sym_oper_type& op) {
    m3d::mat3_sp r{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(op.rot(i, j));
    return r;
}

bool same_rotation(const symm::sym_oper_type& a, const symm::sym_oper_type& b, int sign) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (a.rot(i, j) != sign * b.rot(i, j)) return false;
    return true;
}

std::string operator_text(const symm::space_group_type& g, int j) {
    if (g.op_symbols.allocated() && j >= g.op_symbols.lbound() && j <= g.op_symbols.ubound())
        return ktr::trim(g.op_symbols(j).view());
    std::string s(50, ' ');
    symm::symmetry_symbol_op(g.operators(j), s);
    return ktr::trim(s);
}

// The operators the atoms are carried by (see the header).
std::vector<file_operator> file_operators(int n, bool magnetic) {
    const symm::space_group_type& g = qp::spgr(n);
    const int n0 = g.operators.allocated() ? std::min(g.numops, static_cast<int>(g.operators.ubound())) : 0;
    std::vector<file_operator> ops;
    if (magnetic && qp::icet(n) == 2 && n0 >= 1) {
        std::vector<ktr::fstring<80>> gen(static_cast<std::size_t>(n0) + 1);
        for (int j = 1; j <= n0; ++j) gen[static_cast<std::size_t>(j - 1)] = operator_text(g, j);
        gen.back() = "-x,-y,-z";
        symm::space_group_type centric;
        symm::set_spacegroup(qp::symb(n).view(), centric, ktr::ctext_array_view(gen.data(), n0 + 1), n0 + 1, "GEN");
        if (symm::err_symm || !centric.operators.allocated() || centric.multiplicity < 1) {
            report(ktr::format("(a,i0,a,a)", " => Atom file of phase ", n,
                               ": its operators with -x,-y,-z make no group; the file lists the images of its own "
                               "operators only: ",
                               ktr::trim(symm::err_symm_mess.view())));
        } else {
            const int c = std::min(centric.multiplicity, static_cast<int>(centric.operators.ubound()));
            for (int j = 1; j <= c; ++j) {
                file_operator op{real_rotation(centric.operators(j)), {}, 0};
                for (int i = 1; i <= 3; ++i) op.tr(i) = centric.operators(j).tr(i);
                // The operator of the phase it comes from: the same rotation,
                // or the rotation times the inversion.
                for (int sign : {1, -1}) {
                    for (int k = 1; k <= n0 && op.source == 0; ++k)
                        if (same_rotation(centric.operators(j), g.operators(k), sign)) op.source = k;
                    if (op.source != 0) break;
                }
                ops.push_back(op);
            }
            return ops;
        }
    }
    for (int j = 1; j <= n0; ++j) {
        file_operator op{real_rotation(g.operators(j)), {}, j};
        for (int i = 1; i <= 3; ++i) op.tr(i) = g.operators(j).tr(i);
        ops.push_back(op);
    }
    return ops;
}

// A coordinate moved by whole units into 0 <= q < 0.99999; shift receives
// the units added.  A value just below 0 that adding 1 carries to 0.99999
// or beyond becomes 0 (no unit added for that step); a value too large for
// a unit to change it is kept as it is.
float reduce(float p, float& shift) {
    shift = 0.0f;
    if (!(std::fabs(p) < 1.0e6f)) return p;
    float q = p;
    while (q < 0.0f) {
        const float next = q + 1.0f;
        if (next >= top) return 0.0f;
        q = next;
        shift += 1.0f;
    }
    while (q >= top) {
        q -= 1.0f;
        shift -= 1.0f;
    }
    return q;
}

// A copy adjusted once: minus 1 at 0.99999 or more, then plus 1 below 0.
void adjust_once(m3d::vec3_sp& c) {
    for (int i = 1; i <= 3; ++i) {
        if (c(i) >= top) c(i) -= 1.0f;
        if (c(i) < 0.0f) c(i) += 1.0f;
    }
}

// u coincides with a kept position; with `cell` also when they differ by a
// lattice translation (the positions of the cell are listed once each).
bool is_kept(const std::vector<m3d::vec3_sp>& kept, const m3d::vec3_sp& u, bool cell) {
    auto apart = [cell](float d) {
        if (cell) d -= std::nearbyint(d);
        return std::fabs(d) > same_site;
    };
    for (const m3d::vec3_sp& k : kept)
        if (!apart(u(1) - k(1)) && !apart(u(2) - k(2)) && !apart(u(3) - k(3))) return true;
    return false;
}

// The label record of a position: label, "_" and its number, cut to 8.
void label_record(int y, int number, const m3d::vec3_sp& u) {
    std::string label = ktr::trim(qp::atext(y).view());
    if (label.empty()) label = std::string(qp::atext(y).view().substr(0, 1));
    const char* f = number <= 9 ? "(a,a,i1)" : number <= 99 ? "(a,a,i2)" : "(a,a,i3)";
    std::string text(10, ' ');
    ktr::write_text(text, f, label, "_", number);
    // + 0 turns a negative zero (minus a coordinate 0) into 0.
    ktr::write_fmt(unit, "(A8,1X,3F8.5)", text.substr(0, 8), u(1) + 0.0f, u(2) + 0.0f, u(3) + 0.0f);
}

m3d::vec3_sp zero3() { return m3d::vec3_sp{0.0f, 0.0f, 0.0f}; }

} // namespace

void atomcor(int n, int off) {
    const int jbt = qp::jbt(n), jdi = qp::jdist(n);
    const long long ajbt = qp::magnitude(jbt), ajdi = qp::magnitude(jdi);
    const bool magnetic = ajbt == 1 || ajbt == 5 || (ajbt == 10 && jdi != 2);
    const bool conical = ajbt == 5;
    // A non-magnetic phase with |Jdi| 2 lists the positions of the cell:
    // images and copies that differ by a lattice translation count once.
    const bool in_cell = !magnetic && ajdi == 2;
    int nk = std::abs(qp::nvk(n));
    if (qp::genk(n).view() == "Y") nk /= 2;
    nk = std::min(nk, qp::N_EQ);

    // The centring translations of the lattice letter, kept before any
    // group is built (a build sets the library's lattice anew).
    symm::latsym(qp::symb(n).view());
    const int nlat = std::clamp(static_cast<int>(symm::nlat), 1, symm::max_lattice_points);
    std::vector<m3d::vec3_sp> ltr(static_cast<std::size_t>(nlat) + 1);
    for (int l = 1; l <= nlat; ++l)
        for (int i = 1; i <= 3; ++i) ltr[static_cast<std::size_t>(l)](i) = symm::ltr(i, l);

    const bool error_before = qi::file_error;
    qi::file_error = false;
    qi::openfile(18, 0, n);
    if (qi::file_error) {
        report(ktr::format("(a,i0,a,a)", " => The atom file of phase ", n, " is not written: ",
                           ktr::trim(qi::file_error_mess.view())));
        qi::output_failed = true;
        return;
    }
    qi::file_error = error_before;

    const auto& cell = qp::cellp(n);
    m3d::mat3_sp orth_cr{};
    m3d::vec3_sp abc{};
    for (int i = 1; i <= 3; ++i) {
        abc(i) = cell.cell_par(i);
        for (int j = 1; j <= 3; ++j) orth_cr(i, j) = cell.Orth_Cr_cel(i, j);
    }
    // Cartesian moment to components along the cell axes.
    auto crystal = [&](const m3d::vec3_sp& v) {
        m3d::vec3_sp r = m3d::matvec(orth_cr, v);
        for (int i = 1; i <= 3; ++i) r(i) *= abc(i);
        return r;
    };

    ktr::write_fmt(unit, "(A,I3)", "TITLE  Atom coordinates of phase no:", n);
    ktr::write_fmt(unit, "(A,6F11.6)", "CELL ", cell.cell_par(1), cell.cell_par(2), cell.cell_par(3),
                   cell.cell_ang(1), cell.cell_ang(2), cell.cell_ang(3));
    ktr::write_fmt(unit, "(A,A)", "SPGR ", qp::symb(n));
    if (magnetic) {
        ktr::write_fmt(unit, "(A,I3)", "JBTV ", 1);
        if (conical && qp::irf(n, 1) == 0) {
            ktr::write_fmt(unit, "(A,I3)", "VECK ", nk + 1);
            ktr::write_fmt(unit, "(A,I1,A,3F9.5)", "Vk_", 1, " ", 0.0f, 0.0f, 0.0f);
            ktr::write_fmt(unit, "(A,I1,A,3F9.5)", "Vk_", 2, " ", qp::pvk(n, 1, 1), qp::pvk(n, 1, 2), qp::pvk(n, 1, 3));
        } else {
            ktr::write_fmt(unit, "(A,I3)", "VECK ", nk);
            const std::string mag = "  MAG" + std::string(11, ' ');
            for (int j = 1; j <= nk; ++j)
                ktr::write_fmt(unit, "(A,I1,A,3F9.5,3X,A)", "Vk_", j, " ", qp::pvk(n, j, 1), qp::pvk(n, j, 2),
                               qp::pvk(n, j, 3), mag);
        }
    }

    std::vector<file_operator> ops = file_operators(n, magnetic);
    if (jbt == 5 || ops.empty()) {
        // One pass: a conical phase of this kind keeps each atom where it is;
        // a record without operators takes the identity.
        file_operator id{};
        for (int i = 1; i <= 3; ++i) id.rot(i, i) = 1.0f;
        id.source = ops.empty() ? 1 : ops.front().source;
        ops.assign(1, id);
    }

    // The cone axis of the first atom: the orthonormal triad u, v, w.
    m3d::vec3_sp cu = zero3(), cv = zero3(), cw = zero3();
    if (conical && qp::natom(n) >= 1) {
        const float d2r = 0.017453292f;
        const float al = qp::xl(off + 1, 9) * d2r, be = qp::xl(off + 1, 10) * d2r;
        cu = m3d::vec3_sp{std::cos(al) * std::cos(be), std::sin(al) * std::cos(be), -std::sin(be)};
        cv = m3d::vec3_sp{-std::sin(al), std::cos(al), 0.0f};
        cw = m3d::vec3_sp{std::cos(al) * std::sin(be), std::sin(al) * std::sin(be), std::cos(be)};
    }

    std::vector<m3d::vec3_sp> kept;
    for (int v = 1; v <= qp::natom(n); ++v) {
        const int y = off + v;
        if (ajbt == 10 && ajdi == 1 && qp::n_t(y) != 1 && qp::n_t(y) != 3) continue;
        const m3d::vec3_sp x{qp::xl(y, 1), qp::xl(y, 2), qp::xl(y, 3)};
        m3d::vec3_sp rm = zero3(), im = zero3(), fm = zero3();
        if (conical) {
            const float m = qp::xl(y, 6), th = qp::xl(y, 7) * 0.017453292f;
            m3d::vec3_sp a{}, b{}, f{};
            for (int i = 1; i <= 3; ++i) {
                a(i) = m * std::sin(th) * cu(i);
                b(i) = m * std::sin(th) * cv(i);
                f(i) = m * std::cos(th) * cw(i);
            }
            rm = crystal(a);
            im = crystal(b);
            fm = crystal(f);
        } else if (jbt == -1 || jbt == -10) {
            qm_math::spherx_mat(qp::xl(y, 6), qp::xl(y, 7), qp::xl(y, 8), orth_cr, abc, rm);
            qm_math::spherx_mat(qp::xl(y, 9), qp::xl(y, 10), qp::xl(y, 11), orth_cr, abc, im);
        } else {
            for (int i = 1; i <= 3; ++i) {
                rm(i) = qp::xl(y, 5 + i);
                im(i) = qp::xl(y, 8 + i);
            }
        }
        // The propagation vector of the atom.
        const int ikv = qp::ikv(y);
        int s = 1;
        if (ikv > 0) s = ikv;
        else if (ikv < 0) s = qp::genk(n).view() == "Y" ? -ikv + qp::nvk(n) / 2 : -ikv + 1;
        if (s < 1 || s > qp::N_EQ) s = 1;
        const m3d::vec3_sp kappa{qp::pvk(n, s, 1), qp::pvk(n, s, 2), qp::pvk(n, s, 3)};
        const int r = qp::imagr(y);
        const bool has_set = r >= 1 && r <= qp::NMAGM;

        kept.clear();
        for (std::size_t j = 1; j <= ops.size(); ++j) {
            const file_operator& op = ops[j - 1];
            m3d::vec3_sp p = x;
            if (!conical) qm_math::apsym(op.rot, x, p, op.tr, 1);
            m3d::vec3_sp q{}, t{}, u{};
            for (int i = 1; i <= 3; ++i) {
                q(i) = reduce(p(i), t(i));
                u(i) = q(i) - t(i);
            }
            // An image met before is dropped, on a centred lattice too
            // (where it would list a site twice).
            if (j > 1 && is_kept(kept, u, in_cell)) continue;
            kept.push_back(u);
            const int number = static_cast<int>(kept.size());
            if (!magnetic && jdi != -1) {
                label_record(y, number, u);
                continue;
            }
            // A non-magnetic phase written as keyword records has no moment.
            float phi = magnetic ? qp::xl(y, 12) : 0.0f;
            m3d::vec3_sp rp = zero3(), ip = zero3();
            if (magnetic && qp::nvk(n) != 0) phi += t(1) * kappa(1) + t(2) * kappa(2) + t(3) * kappa(3);
            if (!magnetic) {
                // the zero moments stand
            } else if (conical) {
                rp = rm;
                ip = im;
                phi += qp::xl(y, 8) - (q(1) * kappa(1) + q(2) * kappa(2) + q(3) * kappa(3));
            } else {
                m3d::mat3_sp sm{};
                if (!has_set) {
                    for (int i = 1; i <= 3; ++i) sm(i, i) = 1.0f;
                } else {
                    const int c = op.source >= 1 && op.source <= qp::N_EQ ? qp::mvec(n, r, op.source) : 0;
                    if (c != 0 && std::abs(c) <= 36) {
                        const auto& row = krsl_symmetry_tables::mod6(std::abs(c));
                        for (int i = 1; i <= 3; ++i)
                            for (int k = 1; k <= 3; ++k) sm(i, k) = static_cast<float>((c < 0 ? -1 : 1) * row(i, k));
                    }
                    if (op.source >= 1 && op.source <= qp::N_EQ) phi += qp::pmag(n, r, op.source);
                }
                qm_math::apsym(sm, rm, rp, zero3(), 0);
                qm_math::apsym(sm, im, ip, zero3(), 0);
            }
            if (jdi != -1) {
                ktr::write_fmt(unit, "(a,1x,a,i3,1x,i2,1x,5f12.5,3f12.3,/16x,8f12.2,/,6f12.3,f12.5,/,7f12.2)",
                               qp::atext(y), qp::ntyp(y), r, ikv, q(1), q(2), q(3), qp::xl(y, 4), 1.0f, rp(1), rp(2),
                               rp(3), qp::a(y, 1), qp::a(y, 2), qp::a(y, 3), qp::a(y, 4), qp::a(y, 5), qp::a(y, 6),
                               qp::a(y, 7), qp::a(y, 8), ip(1), ip(2), ip(3), qp::xl(y, 13), qp::xl(y, 14),
                               qp::xl(y, 15), phi, qp::a(y, 9), qp::a(y, 10), qp::a(y, 11), qp::a(y, 13),
                               qp::a(y, 14), qp::a(y, 15), qp::a(y, 12));
            } else if (conical) {
                ktr::write_fmt(unit, "(a,a,1x,5f9.5,5x,a)", "ATOM ", qp::atext(y), q(1), q(2), q(3), qp::xl(y, 4),
                               1.0f, qp::ntyp(y));
                if (qp::irf(n, 1) == 0) {
                    ktr::write_fmt(unit, "(a,i3,1x,6f9.3,f9.5)", "MK_P ", 1, fm(1), fm(2), fm(3), 0.0f, 0.0f, 0.0f,
                                   0.0f);
                    ktr::write_fmt(unit, "(a,i3,1x,6f9.3,f9.5)", "MK_P ", 2, rp(1), rp(2), rp(3), ip(1), ip(2), ip(3),
                                   phi);
                } else {
                    ktr::write_fmt(unit, "(a,i3,1x,6f9.3,f9.5)", "MK_P ", std::max(std::abs(ikv), 1), rp(1), rp(2),
                                   rp(3), ip(1), ip(2), ip(3), phi);
                }
            } else if (std::abs(ikv) <= 1) {
                ktr::write_fmt(unit, "(a,a,1x,5f12.5,5x,a,/a,i3,1x,6f12.3,f12.5)", "ATOM ", qp::atext(y), q(1), q(2),
                               q(3), qp::xl(y, 4), 1.0f, qp::ntyp(y), "MK_P ", 1, rp(1), rp(2), rp(3), ip(1), ip(2),
                               ip(3), phi);
            } else {
                ktr::write_fmt(unit, "(a,i3,1x,6f12.3,f12.5)", "MK_P ", std::abs(ikv), rp(1), rp(2), rp(3), ip(1),
                               ip(2), ip(3), phi);
            }
        }
        if (magnetic || ajdi != 2) continue;
        // The copies by the centre of symmetry, then by the centring
        // translations (of the images and of the centric copies).
        if (qp::icet(n) == 2) {
            const std::size_t i0 = kept.size();
            for (std::size_t j = 0; j < i0; ++j) {
                m3d::vec3_sp c{-kept[j](1), -kept[j](2), -kept[j](3)};
                adjust_once(c);
                if (is_kept(kept, c, in_cell)) continue;
                kept.push_back(c);
                label_record(y, static_cast<int>(kept.size()), c);
            }
        }
        if (nlat > 1) {
            const std::size_t i1 = kept.size();
            for (int l = 2; l <= nlat; ++l)
                for (std::size_t j = 0; j < i1; ++j) {
                    m3d::vec3_sp c{};
                    for (int i = 1; i <= 3; ++i) c(i) = ltr[static_cast<std::size_t>(l)](i) + kept[j](i);
                    adjust_once(c);
                    if (is_kept(kept, c, in_cell)) continue;
                    kept.push_back(c);
                    label_record(y, static_cast<int>(kept.size()), c);
                }
        }
    }
    ktr::close_unit(unit);
}

} // namespace qm_util_out
