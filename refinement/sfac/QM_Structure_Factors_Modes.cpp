// qm_structure_factors: the mode tables of the phases described by
// symmetry modes (QM_Structure_Factors_Modes.h) and stfac_modes, the
// nuclear kernel of such a phase (the positions of the parent structure
// plus the displacements of the modes; Perez-Mato, Orobengoa and Aroyo,
// Acta Cryst. A66 (2010) 558, for the description by mode amplitudes).
#include "sfac/QM_Structure_Factors_Modes.h"

#include <cmath>
#include <cstdlib>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors.h"

namespace qm_structure_factors {

namespace {

namespace qp = quelmark_params;
namespace mg = krsl_math_general;

constexpr double deg = 0.017453292519943295;

std::vector<mode_atom_type>& table() {
    static std::vector<mode_atom_type> t(static_cast<std::size_t>(qp::NATS) + 1);
    return t;
}

mode_atom_type& entry(int g) { return table().at(static_cast<std::size_t>(g)); }

// The amplitude of number k of the block at offset, or nothing when the
// block has no such amplitude.
bool amplitude(int iph, int offset, int count, int k, float& value) {
    if (k < 1 || k > count || qp::SLOT_LAST_FIXED + offset + k > qp::MPAR) return false;
    value = qp::par(iph, qp::SLOT_LAST_FIXED + offset + k, std::max(qp::f_pat(iph), 1));
    return true;
}

void add_term(std::vector<mode_term_type>& terms, int k, const std::array<double, 3>& d) {
    for (mode_term_type& t : terms)
        if (t.k == k) {
            for (std::size_t c = 0; c < 3; ++c) t.d[c] += d[c];
            return;
        }
    terms.push_back({k, d});
}

bool same_label(const krsl_text_records::fstring<6>& a, const krsl_text_records::fstring<6>& b) {
    return a.view() == b.view();
}

} // namespace

const mode_atom_type& mode_atom(int g) { return entry(g); }

void prepare_mode_structure(int iph, int natom, int offset) {
    if (qp::ifirst(1, iph) != 0) return;
    const int nd = qp::n_modes(iph), nocc = qp::no_modes(iph);
    const int occupational = nd + qp::nm_modes(iph);
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        mode_atom_type& e = entry(g);
        e.dx.clear();
        e.docc.clear();
        for (int c = 0; c < 3; ++c) e.x[static_cast<std::size_t>(c)] = qp::xl(g, c + 1);
        e.occ = qp::xl(g, 5);
        for (int r = 1; r <= qp::n_vector_modes(iph); ++r) {
            const qp::vector_mode_type& m = qp::vector_modes(r, iph);
            float amp = 0.0f;
            if (!same_label(m.atm, qp::atext(g)) || !amplitude(iph, 0, nd, m.nm, amp)) continue;
            std::array<double, 3> d{};
            for (int c = 1; c <= 3; ++c) {
                const float w = m.vec(c) * m.coeff;
                e.x[static_cast<std::size_t>(c - 1)] += amp * w;
                d[static_cast<std::size_t>(c - 1)] = w;
            }
            add_term(e.dx, m.nm, d);
        }
        for (int r = 1; r <= qp::n_scalar_modes(iph); ++r) {
            const qp::scalar_mode_type& m = qp::occ_modes(r, iph);
            float amp = 0.0f;
            if (!same_label(m.atm, qp::atext(g)) || !amplitude(iph, occupational, nocc, m.no, amp)) continue;
            e.occ += amp * m.occ_funct;
            add_term(e.docc, m.no, {m.occ_funct, 0.0, 0.0});
        }
    }
    qp::ifirst(1, iph) = 1;
}

void prepare_mode_moments(int iph, int natom, int offset, int n) {
    if (qp::ifirst(2, iph) != 0) return;
    std::array<double, 3> side{}, norm{};
    for (int c = 1; c <= 3; ++c) {
        side[static_cast<std::size_t>(c - 1)] = qp::savec(iph, c, n);
        norm[static_cast<std::size_t>(c - 1)] = qp::refer_cell_given(iph) ? qp::refer_cell(c, iph) : qp::savec(iph, c, n);
    }
    // Cartesian to components along the unit vectors of the cell axes.
    auto to_cell = [&](const std::array<double, 3>& v) {
        std::array<double, 3> r{};
        for (int i = 1; i <= 3; ++i) {
            double s = 0.0;
            for (int j = 1; j <= 3; ++j) s += static_cast<double>(qp::cmat(i, j, iph)) * v[static_cast<std::size_t>(j - 1)];
            r[static_cast<std::size_t>(i - 1)] = side[static_cast<std::size_t>(i - 1)] * s;
        }
        return r;
    };
    const int nm = qp::nm_modes(iph), first = qp::n_modes(iph);
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        mode_atom_type& e = entry(g);
        e.dm.clear();
        e.m = {};
        const int nt = qp::n_t(g);
        if (nt != 1 && nt != 3) continue;
        // Column 12 above 1: modulus and angles; up to 1 (and 1 itself):
        // components with the magnetic modes.
        e.spherical = qp::xl(g, 12) > 1.0f;
        if (e.spherical) {
            const double m = qp::xl(g, 6);
            const double cf = mg::cosd_sp(qp::xl(g, 7)), sf = mg::sind_sp(qp::xl(g, 7));
            const double ct = mg::cosd_sp(qp::xl(g, 8)), st = mg::sind_sp(qp::xl(g, 8));
            e.m[1] = to_cell({st * cf, st * sf, ct});
            e.m[2] = to_cell({-m * st * sf * deg, m * st * cf * deg, 0.0});
            e.m[3] = to_cell({m * ct * cf * deg, m * ct * sf * deg, -m * st * deg});
            for (std::size_t c = 0; c < 3; ++c) e.m[0][c] = m * e.m[1][c];
            continue;
        }
        std::array<float, 3> cm{qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8)};
        for (int r = 1; r <= qp::nm_vector_modes(iph); ++r) {
            const qp::vector_mode_type& m = qp::mvector_modes(r, iph);
            float amp = 0.0f;
            if (!same_label(m.atm, qp::atext(g)) || !amplitude(iph, first, nm, m.nm, amp)) continue;
            std::array<double, 3> d{};
            for (int c = 1; c <= 3; ++c) {
                const float w = static_cast<float>(norm[static_cast<std::size_t>(c - 1)]) * m.vec(c) * m.coeff;
                cm[static_cast<std::size_t>(c - 1)] += amp * w;
                d[static_cast<std::size_t>(c - 1)] = w;
            }
            add_term(e.dm, m.nm, d);
        }
        for (std::size_t c = 0; c < 3; ++c) e.m[0][c] = cm[c];
    }
    qp::ifirst(2, iph) = 1;
}

void add_amplitude_derivative(int iph, int block_offset, int k, double v) {
    const int slot = qp::SLOT_LAST_FIXED + block_offset + k;
    if (slot < 1 || slot > qp::MPAR) return;
    const int p = std::max(qp::f_pat(iph), 1);
    const int num = qp::lpar(iph, slot, p);
    if (num <= 0 || num > qp::maxs) return;
    qp::deriv(num) += static_cast<float>(qp::apar(iph, slot, p) < 0.0f ? -v : v);
}

void stfac_modes(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                 float s2, float& f2) {
    prepare_mode_structure(iph, natom, offset);
    detail::nuclear_kernel(n, nr, iph, nsym, natom, offset, icent, h, s2, f2, false, true);
}

} // namespace qm_structure_factors
