// Phase 1 of the tests of the fast kernels, once built from a fixture phase
// (structure_factor_test::build_phase): an integrated-intensity pattern of
// radiation jtyp (0 X-rays, 1 neutrons, 4 electrons) with the cell edges
// given (right angles), Irf 4, no domain, extinction or propagation
// vector, every phase parameter 0 but the scale 1 and the metric, and the
// reflections of the phase at the top slots (the first at maxreflx), each
// of scale group 1, observed 1 with sigma 1; the metric loaded.
#pragma once

#include <algorithm>
#include <cmath>

#include "magnetic/QM_Sim_Anl_Fast.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "refinement/structure_factor_support.h"

namespace quelmark_test {

// The model of the fast-kernel tests made anew: one pattern, room for
// `points` points (and the scattering-factor table of MaxPOINT rows), 40
// parameters, 40 reflection slots, the structure model reset and the
// table and the kept terms of the kernels forgotten.
inline void fresh_fast_model(int points, int reflections = 40) {
    quelmark_params::deallocate_all();
    quelmark_params::n_patt = 1;
    quelmark_params::maxpoint = points;
    quelmark_params::maxparam = 40;
    quelmark_params::maxoverl = 4;
    quelmark_params::maxreflx = reflections;
    quelmark_params::allocate_arrays();
    reset_structure_model();
    qm_sim_anl::sf_table.deallocate();
    qm_sim_anl::forget_kept_terms();
}

// The special profile of the searches' cost over profile points made anew:
// `points` points, their sums 0 (fill_profile_point fills each).
inline void start_special_profile(int points) {
    auto& s = quelmark_params::sprof;
    s.points = krsl_text_records::array1<quelmark_params::profile_point_type>("points", 1, points);
    s.npoints = points;
    s.sum_yobs = 0.0f;
    s.avg_sigma2 = 0.0f;
}

// Point m of that profile: `ncontrib` contributions drawn (draw(): a value
// in [0, 1)) for the reflections from slot `first` on (none: its
// background alone), a background below `background`, an observed count
// above it by less than `signal`, its variance that count (at least 1), the
// abscissa 10 + step m; the profile's sums taken.
template <class Draw>
inline void fill_profile_point(int m, int ncontrib, int first, float background, float signal, float step, Draw&& draw) {
    auto& s = quelmark_params::sprof;
    auto& pt = s.points(m);
    pt.ncontrib = ncontrib;
    pt.jref_first = first;
    pt.jref_last = first + std::max(ncontrib, 1) - 1;
    pt.contrib = krsl_text_records::array1<float>("contrib", 1, std::max(ncontrib, 0));
    for (int j = 1; j <= ncontrib; ++j) pt.contrib(j) = draw();
    pt.backg = background * draw();
    pt.yobs = pt.backg + signal * draw();
    pt.sigma2 = std::max(pt.yobs, 1.0f);
    pt.xpos = 10.0f + step * static_cast<float>(m);
    s.sum_yobs += pt.yobs;
    s.avg_sigma2 += pt.sigma2 / static_cast<float>(s.npoints);
}

// One atom A at the origin of P 1 (occupancy 1, scattering length 1):
// F^2 = 1 at every reflection.
inline sf_phase one_atom_p1() {
    sf_phase p;
    p.symbol = "P 1";
    sf_atom at;
    at.label = "A";
    at.species = "A";
    at.occ = 1.0f;
    p.atoms.push_back(at);
    sf_species sp;
    sp.name = "A";
    sp.length = 1.0f;
    p.species.push_back(sp);
    return p;
}

inline int packed_indices(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

inline void integrated_fast_phase(const sf_phase& p, int jtyp, const float (&cell)[3]) {
    namespace qp = quelmark_params;
    namespace qi = quelmark_inout;
    for (int k = 1; k <= qp::MPAR; ++k) {
        qp::par(1, k, 1) = 0.0f;
        qp::lpar(1, k, 1) = 0;
    }
    qp::jtyp(1, 1) = jtyp;
    qp::par(1, 1, 1) = 1.0f;
    for (int c = 0; c < 3; ++c) qp::par(1, 6 + c, 1) = 1.0f / (cell[c] * cell[c]);
    qp::irf(1, 1) = 4;
    qp::r_lambda(1, 1) = 1.54056f;
    qp::n_domains(1) = qp::nph_magdom(1) = qp::iextinc(1) = qp::nvk(1) = 0;
    qp::itypdata(1, 1) = qp::ipow(1, 1) = 0;
    qp::sup_spc(1) = false;
    qi::cry_pat(1) = true;
    qi::cry_mphas(1) = false;
    qp::nobs(1, 1) = static_cast<int>(p.refl.size());
    for (std::size_t k = 0; k < p.refl.size(); ++k) {
        const int slot = qp::maxreflx - static_cast<int>(k);
        const auto& x = p.refl[k];
        qp::irefs(slot, 1) = packed_indices(static_cast<int>(x.h), static_cast<int>(x.k), static_cast<int>(x.l));
        qp::ihkl(slot, 1) = 0;
        qp::icod(slot, 1) = 1;
        qp::iww(slot, 1) = 0;
        qp::fobs(slot, 1) = 1.0f;
        qp::sigm(slot, 1) = 1.0f;
        qp::refs(slot, 4, 1) = std::sqrt(x.s2);
        qp::refs(slot, 5, 1) = 1.54056f;
    }
    qm_single_xtal::load_metric(1, 1);
}

} // namespace quelmark_test
