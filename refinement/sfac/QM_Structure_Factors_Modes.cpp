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

// Turns the mode lines that carry an atom's label into that atom's position, occupancy and moment,
// with the derivative by each amplitude. for_mode_lines decides which lines act, so the values and
// the derivatives are built from the same selection. The two prepare functions store the results
// in one static table indexed by global atom number, and the flags ifirst(1, iph) and ifirst(2,
// iph) make repeated calls return at once. stfac_modes prepares the structural part before it
// enters the nuclear kernel. A derivative goes back to its parameter through
// add_amplitude_derivative.
constexpr double deg = 0.017453292519943295;

// Built on first use with one element more than NATS, so global atom numbers index it directly and
// element 0 stays spare. The at() in entry throws for a number outside the table.
std::vector<mode_atom_type>& table() {
    static std::vector<mode_atom_type> t(static_cast<std::size_t>(qp::NATS) + 1);
    return t;
}

mode_atom_type& entry(int g) { return table().at(static_cast<std::size_t>(g)); }

// Keeps one term per amplitude: two lines of amplitude 3 with d[0] of 0.1 and 0.2 leave a single
// term of 0.3. Without the merge the list would hold the same k twice.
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

// With 4 displacive and 2 magnetic amplitudes, occupational amplitude 3 lies at SLOT_LAST_FIXED +
// 6 + 3. The block order here must agree with the offsets passed to add_amplitude_derivative.
int amplitude_slot(int iph, mode_kind kind, int k) {
    const int before = kind == mode_kind::displacive ? 0
                       : kind == mode_kind::magnetic ? qp::n_modes(iph)
                                                     : qp::n_modes(iph) + qp::nm_modes(iph);
    return qp::SLOT_LAST_FIXED + before + k;
}

void for_mode_lines(int iph, int g, mode_kind kind, const std::function<void(int row, float amplitude)>& visit,
                    int pattern) {
    const int count = kind == mode_kind::displacive ? qp::n_modes(iph)
                      : kind == mode_kind::magnetic ? qp::nm_modes(iph)
                                                    : qp::no_modes(iph);
    const int lines = kind == mode_kind::displacive ? qp::n_vector_modes(iph)
                      : kind == mode_kind::magnetic ? qp::nm_vector_modes(iph)
                                                    : qp::n_scalar_modes(iph);
    const int p = pattern > 0 ? pattern : std::max(qp::f_pat(iph), 1);
    for (int r = 1; r <= lines; ++r) {
        int k = 0;
        const krsl_text_records::fstring<6>* label = nullptr;
        if (kind == mode_kind::occupational) {
            k = qp::occ_modes(r, iph).no;
            label = &qp::occ_modes(r, iph).atm;
        } else {
            const qp::vector_mode_type& m = kind == mode_kind::displacive ? qp::vector_modes(r, iph)
                                                                          : qp::mvector_modes(r, iph);
            k = m.nm;
            label = &m.atm;
        }
        const int slot = amplitude_slot(iph, kind, k);
        // The tests come before par is read, so a line with an amplitude number outside its block,
        // or a slot beyond MPAR, cannot index past the parameters or borrow an amplitude of the
        // next block.
        if (k < 1 || k > count || slot > qp::MPAR || !same_label(*label, qp::atext(g))) continue;
        visit(r, qp::par(iph, slot, p));
    }
}

std::array<float, 3> mode_position(int iph, int g, const std::function<bool(int row)>& select, int pattern) {
    std::array<float, 3> x{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
    for_mode_lines(
        iph, g, mode_kind::displacive,
        [&](int r, float amp) {
            if (select && !select(r)) return;
            const qp::vector_mode_type& m = qp::vector_modes(r, iph);
            // The shift is linear in the amplitude: amplitude 0.5, component 0.2 and coefficient
            // 0.1 move the coordinate by 0.01. The product of component and coefficient is also
            // the derivative stored in dx.
            for (int c = 1; c <= 3; ++c) x[static_cast<std::size_t>(c - 1)] += amp * (m.vec(c) * m.coeff);
        },
        pattern);
    return x;
}

float mode_occupancy(int iph, int g) {
    float o = qp::xl(g, 5);
    for_mode_lines(iph, g, mode_kind::occupational,
                   [&](int r, float amp) { o += amp * qp::occ_modes(r, iph).occ_funct; });
    return o;
}

void prepare_mode_structure(int iph, int natom, int offset) {
    if (qp::ifirst(1, iph) != 0) return;
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        mode_atom_type& e = entry(g);
        // Only the structural lists are emptied. dm belongs to prepare_mode_moments, which runs
        // under its own flag.
        e.dx.clear();
        e.docc.clear();
        e.x = mode_position(iph, g);
        e.occ = mode_occupancy(iph, g);
        // The amplitude is ignored here, so a line whose amplitude is currently zero still leaves
        // its derivative.
        for_mode_lines(iph, g, mode_kind::displacive, [&](int r, float) {
            const qp::vector_mode_type& m = qp::vector_modes(r, iph);
            add_term(e.dx, m.nm, {m.vec(1) * m.coeff, m.vec(2) * m.coeff, m.vec(3) * m.coeff});
        });
        for_mode_lines(iph, g, mode_kind::occupational, [&](int r, float) {
            add_term(e.docc, qp::occ_modes(r, iph).no, {qp::occ_modes(r, iph).occ_funct, 0.0, 0.0});
        });
    }
    // Set after the loop, so later calls skip the work until the flag is cleared. Amplitudes
    // changed before that do not reach the table.
    qp::ifirst(1, iph) = 1;
}

mode_atom_type mode_moment(int iph, int g, int n) {
    mode_atom_type e;
    const int nt = qp::n_t(g);
    if (nt != 1 && nt != 3) return e;
    std::array<double, 3> side{}, norm{};
    for (int c = 1; c <= 3; ++c) {
        // Two sets of lengths: side, from the cell of pattern n, serves the conversion of
        // spherical moments, while norm, from the reference cell if there is one, scales the
        // magnetic modes.
        side[static_cast<std::size_t>(c - 1)] = qp::savec(iph, c, n);
        norm[static_cast<std::size_t>(c - 1)] = qp::refer_cell_given(iph) ? qp::refer_cell(c, iph) : qp::savec(iph, c, n);
    }
    // Cartesian to components along the unit vectors of the cell axes.
    auto to_cell = [&](const std::array<double, 3>& v) {
        std::array<double, 3> r{};
        for (int i = 1; i <= 3; ++i) {
            double s = 0.0;
            for (int j = 1; j <= 3; ++j) s += static_cast<double>(qp::cmat(i, j, iph)) * v[static_cast<std::size_t>(j - 1)];
            // The factor side turns a fraction of the axis into a length along it, which is the
            // component on the unit vector.
            r[static_cast<std::size_t>(i - 1)] = side[static_cast<std::size_t>(i - 1)] * s;
        }
        return r;
    };
    // Column 12 above 1: modulus and angles; up to 1 (and 1 itself):
    // components with the magnetic modes.
    e.spherical = qp::xl(g, 12) > 1.0f;
    if (e.spherical) {
        const double m = qp::xl(g, 6);
        const double cf = mg::cosd_sp(qp::xl(g, 7)), sf = mg::sind_sp(qp::xl(g, 7));
        const double ct = mg::cosd_sp(qp::xl(g, 8)), st = mg::sind_sp(qp::xl(g, 8));
        e.m[1] = to_cell({st * cf, st * sf, ct});
        // The angles are in degrees, so derivatives by them carry deg. With m = 2, theta = 90 and
        // phi = 0, the Cartesian derivative by phi is 2 deg along y, about 0.035 per degree.
        e.m[2] = to_cell({-m * st * sf * deg, m * st * cf * deg, 0.0});
        e.m[3] = to_cell({m * ct * cf * deg, m * ct * sf * deg, -m * st * deg});
        for (std::size_t c = 0; c < 3; ++c) e.m[0][c] = m * e.m[1][c];
        return e;
    }
    std::array<float, 3> cm{qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8)};
    for_mode_lines(iph, g, mode_kind::magnetic, [&](int r, float amp) {
        const qp::vector_mode_type& m = qp::mvector_modes(r, iph);
        std::array<double, 3> d{};
        for (int c = 1; c <= 3; ++c) {
            // w is the change of the component per unit amplitude. It is used for the sum and
            // stored as the derivative, which keeps the two consistent.
            const float w = static_cast<float>(norm[static_cast<std::size_t>(c - 1)]) * m.vec(c) * m.coeff;
            cm[static_cast<std::size_t>(c - 1)] += amp * w;
            d[static_cast<std::size_t>(c - 1)] = w;
        }
        add_term(e.dm, m.nm, d);
    });
    for (std::size_t c = 0; c < 3; ++c) e.m[0][c] = cm[c];
    return e;
}

void prepare_mode_moments(int iph, int natom, int offset, int n) {
    if (qp::ifirst(2, iph) != 0) return;
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        mode_atom_type& e = entry(g);
        const mode_atom_type m = mode_moment(iph, g, n);
        // Copied field by field because the entry also holds x, occ, dx and docc from
        // prepare_mode_structure, which assigning the whole result would wipe.
        e.dm = m.dm;
        e.m = m.m;
        e.spherical = m.spherical;
    }
    // The flag is per phase and not per pattern, so the moments stay those of the n of the first
    // call after it was cleared.
    qp::ifirst(2, iph) = 1;
}

void add_amplitude_derivative(int iph, int block_offset, int k, double v) {
    const int slot = qp::SLOT_LAST_FIXED + block_offset + k;
    if (slot < 1 || slot > qp::MPAR) return;
    const int p = std::max(qp::f_pat(iph), 1);
    // A number of 0 marks an amplitude that is not refined. The contribution is added to deriv,
    // and a negative code in apar reverses its sign.
    const int num = qp::lpar(iph, slot, p);
    if (num <= 0 || num > qp::maxs) return;
    qp::deriv(num) += static_cast<float>(qp::apar(iph, slot, p) < 0.0f ? -v : v);
}

void stfac_modes(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                 float s2, float& f2) {
    // Must come first, since the kernel reads the prepared entries. It costs one flag test per
    // reflection once the phase is prepared.
    prepare_mode_structure(iph, natom, offset);
    detail::nuclear_kernel(n, nr, iph, nsym, natom, offset, icent, h, s2, f2, false, true);
}

} // namespace qm_structure_factors
