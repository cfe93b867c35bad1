// reflections_mod: the harmonic indices of a reflection (see QM_Reflections.h):
// which modulation or propagation vectors its scattering vector takes.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"

namespace reflections_mod {

namespace qp = quelmark_params;

bool harmonics_type::satellite() const {
    for (int t = 1; t <= count; ++t)
        if (m(t) != 0) return true;
    return false;
}

// A given phase replaces the one coded in the record and selects both the branch taken and the
// tables read.
harmonics_type reflection_harmonics(int ir, int n, std::optional<int> phase) {
    harmonics_type hm;
    const int iph = phase ? *phase : decode_irefs(qp::irefs(ir, n)).phase;
    hm.phase = iph;
    const int ik = qp::ihkl(ir, n);
    hm.column = ik;
    if (qp::sup_spc(iph)) {
        hm.superspace = true;
        // A record that names no entry (a list read without the phase's
        // satellite list) is a main reflection of its integer indices.
        if (ik == 0) return hm;
        hm.entry = ik;
        const auto& entry = qp::supref(iph, n).ref(ik);
        const auto& h = entry.h;
        hm.set = entry.pos;
        // Indices past the first three are satellite orders: five indices give two terms, three
        // give none. Orders past max_harmonic_terms are not taken.
        hm.count = std::clamp(static_cast<int>(h.size()) - 3, 0, max_harmonic_terms);
        hm.column = 0;
        for (int t = 1; t <= hm.count; ++t) {
            hm.vector(t) = t;
            hm.m(t) = h(3 + t);
            // The column becomes the first nonzero order: orders (0, -1) give -1, and all zeros
            // leave 0.
            if (hm.column == 0) hm.column = hm.m(t);
        }
        return hm;
    }
    // These returns keep count at 0, so harmonic_vector adds no propagation vector, though column
    // still holds ik.
    if (qp::gshubnikov(iph) || ik == 0 || qp::nvk(iph) == 0) return hm;
    hm.k_number = ik;
    hm.count = 1;
    hm.vector(1) = std::abs(ik);
    // The sign of ik becomes the order and its magnitude the vector number: ik = -2 subtracts
    // vector 2.
    hm.m(1) = ik < 0 ? -1 : 1;
    return hm;
}

vec3_sp harmonic_vector(int ir, int n, const harmonics_type& hm) {
    const reflection_code_type c = decode_irefs(qp::irefs(ir, n));
    vec3_sp v{static_cast<float>(c.h), static_cast<float>(c.k), static_cast<float>(c.l)};
    // The entry's own first three indices replace those of the record, so hm must come from the
    // same ir and n.
    if (hm.superspace && hm.entry != 0) {
        const auto& h = qp::supref(hm.phase, n).ref(hm.entry).h;
        for (int a = 1; a <= 3; ++a) v(a) = static_cast<float>(h(a));
    }
    for (int t = 1; t <= hm.count; ++t)
        for (int a = 1; a <= 3; ++a) v(a) += static_cast<float>(hm.m(t)) * qp::pvk(hm.phase, hm.vector(t), a);
    return v;
}

vec3_sp harmonic_vector(int ir, int n, std::optional<int> iph) {
    return harmonic_vector(ir, n, reflection_harmonics(ir, n, iph));
}

int satellite_set(int p, int r, int phase) {
    if (!qp::sup_spc(phase)) return 0;
    // The range test must come first, as it guards the read of irefs by r; p is not checked.
    if (r < 1 || r > qp::irefs.ubound(1) || decode_irefs(qp::irefs(r, p)).phase != phase) return 0;
    return reflection_harmonics(r, p, phase).set;
}

} // namespace reflections_mod
