// qm_montecarlo, inside the module: the walk over the participating values
// of one phase, shared by the draw, the store, the restore and the writer of
// the phase blocks.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model/QM_Globals.h"

namespace qm_montecarlo {

// Refined parameter p takes part in a search: 1 <= p <= maxparam and
// numpar(p) != 0.
bool takes_part(int p);
// iana(1 .. maxs) := 0.
void clear_met();

// Calls f(value, parameter, multiplier) for every participating value of
// phase iph in walk order: atoms iat0 + 1 .. iat0 + nat, values 1 .. 80;
// phase values 1 .. MPAR of pattern ipat; with domains, the populations of
// the phase's magnetic domains (first before second of each domain).
template <class F>
void walk_phase(int ipat, int iph, int iat0, int nat, bool domains, F&& f) {
    namespace qp = quelmark_params;
    for (int i = iat0 + 1; i <= iat0 + nat; ++i)
        for (int k = 1; k <= qp::NAT_P; ++k) {
            const int p = qp::lp(i, k);
            if (takes_part(p)) f(qp::xl(i, k), p, qp::a(i, k));
        }
    for (int j = 1; j <= qp::MPAR; ++j) {
        const int p = qp::lpar(iph, j, ipat);
        if (takes_part(p)) f(qp::par(iph, j, ipat), p, qp::apar(iph, j, ipat));
    }
    if (!domains) return;
    const int d = qp::nph_magdom(iph);
    if (d < 1 || d > qp::magdom.ubound()) return;
    auto& md = qp::magdom(d);
    for (int k = 1; k <= std::min(md.n_domains, qp::MAX_MAGDOM); ++k)
        for (int q = 1; q <= 2; ++q) {
            const int p = md.population_number(q, k);
            if (takes_part(p)) f(md.population(q, k), p, md.population_code(q, k));
        }
}

// The report of slot `slot` of the store: for every group of eight limited
// parameters (ili, ⌊nrell / 8⌋ + 1 groups, the last may be empty) a line of
// their numbers and a line of their stored values, by the two formats.
std::vector<std::string> parameter_lines(int slot, std::string_view number_fmt, std::string_view value_fmt);

// The observed sum of the reflections first .. last of phase ph (pattern
// n): the observed values that reach Rmub sigma and are positive, of the
// reflections of a code not 0, those whose differences the R-factor sums
// (and the refinement's R-factors count).
float observed_sum(int n, int ph, int first, int last);
// RF2 of the model over the reflections first .. last of phase ph, with the
// observed sum sumobs; scale receives the fitted overall scale (1 when
// Nscalef is 0 or nothing is calculated).  The phase's scattering-factor
// table must be set (qm_sim_anl::set_formfactors over its whole block).
float evaluate(int n, int ph, int first, int last, float sumobs, float& scale);
// Seeds the generator for a search with the run's seed and reports it;
// returns the seed.
int seed_search();

} // namespace qm_montecarlo
