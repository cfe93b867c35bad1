// The fast structure factors of a simulation or global search
// (qm_sim_anl::stfac_nd over the scattering-factor table of set_formfactors)
// against the full nuclear kernel (qm_structure_factors::stfac, nothing
// refined) on the same reflections: a 20-atom structure in P 21 21 21 (four
// atoms anisotropic), X-rays with f' and f'', 5,000 reflections
// (bench_qm_sim_anl [reflections] [rounds]).  Prints the best time of the
// rounds of each kernel, the time of filling the table once, their ratio and
// the sum of F^2 of both (equal to single precision).
// bench/ref_cctbx_sim_anl.py times cctbx's direct summation of the same
// structure and reflections.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "sfac/QM_Structure_Factors.h"
#include "magnetic/QM_Sim_Anl_Fast.h"
#include "text_records/KRSL_Text_Records.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr float cell[3] = {10.1f, 12.3f, 14.7f};
struct species_row {
    const char* name;
    float coef[9];
    float fp, fpp;
};
// International Tables C 6.1.1.4 coefficients; f', f'' at Cu K-alpha1.
constexpr species_row species[] = {
    {"s", {6.9053f, 1.4679f, 5.2034f, 22.2151f, 1.4379f, 0.2536f, 1.5863f, 56.172f, 0.8669f}, 0.3191f, 0.55668f},
    {"o", {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f}, 0.04643f, 0.03223f},
    {"n", {12.2126f, 0.0057f, 3.1322f, 9.8933f, 2.0125f, 28.9975f, 1.1663f, 0.5826f, -11.529f}, 0.02940f, 0.01799f},
    {"c", {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f}, 0.01727f, 0.00914f}};

// Atom j of the structure (the same rule in ref_cctbx_sim_anl.py): species
// j mod 4, position from a fixed congruential sequence, B 1 + j / 20, atoms
// 0, 5, 10, 15 anisotropic.
float frac(int j, int c) { return static_cast<float>(((j + 1) * 7919 + c * 104729) % 1000) / 1000.0f; }

void build(int nref) {
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = 20 * nref;
    qp::maxparam = 10;
    qp::maxoverl = 4;
    qp::maxreflx = nref;
    qp::allocate_arrays();
    qp::nphase = 1;
    qp::icryg = 4;
    qp::maxs = 0;
    qp::jcil = 0;
    qp::nscat(1) = 0;
    qp::jfou(1) = 0;
    qi::cry_pat(1) = true;
    const std::string symbol = "P 21 21 21";
    krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(1));
    int iph = 1;
    qp::symb(1) = symbol;
    read_pcr_mod::read_symmetry(iph, symbol, 8);
    qp::jbt(1) = 0;
    qp::irf(1, 1) = 4;
    qp::ipow(1, 1) = 0;
    qp::jtyp(1, 1) = 0;
    qp::iextinc(1) = 0;
    qp::r_lambda(1, 1) = 1.54056f;
    qp::natom(1) = 20;
    for (int j = 1; j <= 4; ++j) {
        qp::nam(j, 1) = species[j - 1].name;
        for (int c = 1; c <= 9; ++c) qp::ac(c, j, 1) = species[j - 1].coef[c - 1];
        qp::dfp(j, 1) = species[j - 1].fp;
        qp::dfpp(j, 1) = species[j - 1].fpp;
    }
    for (int g = 1; g <= 20; ++g) {
        const int j = g - 1;
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = frac(j, c);
        qp::xl(g, 5) = 1.0f;
        if (j % 5 == 0) {
            const float b[6] = {0.004f, 0.003f, 0.002f, 0.0005f, -0.0003f, 0.0002f};
            for (int s = 0; s < 6; ++s) qp::xl(g, 13 + s) = b[s];
        } else {
            qp::xl(g, 4) = 1.0f + static_cast<float>(j) / 20.0f;
        }
        qp::n_t(g) = j % 5 == 0 ? 2 : 0;
        qp::isap(1, g) = qp::isap(2, g) = 0;
        qp::ptr(g, 1, 1) = j % 4 + 1;
        qp::ptr(g, 2, 1) = 0;
        qp::atext(g) = "A" + std::to_string(g);
    }
    for (int k = 1; k <= qp::MPAR; ++k) qp::par(1, k, 1) = 0.0f;
    for (int c = 0; c < 3; ++c) qp::par(1, 6 + c, 1) = 1.0f / (cell[c] * cell[c]);
    qp::nobs(1, 1) = nref;
    // The reflections h 0 .. 15, k and l -15 .. 15, 000 left out, in that
    // order, the first nref of them (the order of ref_cctbx_sim_anl.py).
    int r = 0;
    for (int h = 0; h <= 15 && r < nref; ++h)
        for (int k = -15; k <= 15 && r < nref; ++k)
            for (int l = -15; l <= 15 && r < nref; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const int slot = nref - r;
                qp::irefs(slot, 1) = (h + 128) * 65536 + (k + 128) * 256 + (l + 128);
                qp::ihkl(slot, 1) = 0;
                qp::refs(slot, 5, 1) = 1.54056f;
                ++r;
            }
    cellx::al(1, 1) = qp::par(1, 6, 1);
    cellx::al(2, 2) = qp::par(1, 7, 1);
    cellx::al(3, 3) = qp::par(1, 8, 1);
    cellx::al(1, 2) = cellx::al(1, 3) = cellx::al(2, 3) = 0.0f;
}

m3d::vec3_sp vector_of(int slot, float& s2) {
    const int c = qp::irefs(slot, 1);
    const m3d::vec3_sp h{static_cast<float>(c / 65536 % 256 - 128), static_cast<float>(c / 256 % 256 - 128),
                         static_cast<float>(c % 256 - 128)};
    s2 = (h(1) * h(1) * cellx::al(1, 1) + h(2) * h(2) * cellx::al(2, 2) + h(3) * h(3) * cellx::al(3, 3)) / 4.0f;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    const int nref = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    build(nref);
    double t_table = 1e30, t_fast = 1e30, t_full = 1e30, sum_fast = 0.0, sum_full = 0.0;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = clock_type::now();
        qm_sim_anl::set_formfactors(1, 1, 0, nref, 1, cellx::al);
        auto t1 = clock_type::now();
        double s = 0.0;
        for (int slot = nref; slot >= 1; --slot) {
            float s2 = 0.0f, f2 = 0.0f;
            const m3d::vec3_sp h = vector_of(slot, s2);
            qm_sim_anl::stfac_nd(1, nref, slot, 1, qp::mltg(1), 20, 0, qp::icet(1), h, s2, f2);
            s += f2;
        }
        auto t2 = clock_type::now();
        double u = 0.0;
        for (int slot = nref; slot >= 1; --slot) {
            float s2 = 0.0f, f2 = 0.0f;
            const m3d::vec3_sp h = vector_of(slot, s2);
            qm_structure_factors::stfac(1, slot, 1, qp::mltg(1), 20, 0, qp::icet(1), h, s2, f2);
            u += f2;
        }
        auto t3 = clock_type::now();
        t_table = std::min(t_table, std::chrono::duration<double>(t1 - t0).count());
        t_fast = std::min(t_fast, std::chrono::duration<double>(t2 - t1).count());
        t_full = std::min(t_full, std::chrono::duration<double>(t3 - t2).count());
        sum_fast = s;
        sum_full = u;
    }
    ktr::write_fmt(6, "(a,i0,a,i0,a,i0)", "reflections ", nref, ", atoms 20, operators ", qp::mltg(1), ", rounds ",
                   rounds);
    ktr::write_fmt(6, "(a,f10.3,a)", "set_formfactors (once)  ", 1e3 * t_table, " ms");
    ktr::write_fmt(6, "(a,f10.3,a,es13.6)", "stfac_nd                ", 1e3 * t_fast, " ms   sum F2 ", sum_fast);
    ktr::write_fmt(6, "(a,f10.3,a,es13.6)", "stfac (full kernel)     ", 1e3 * t_full, " ms   sum F2 ", sum_full);
    ktr::write_fmt(6, "(a,f10.2)", "full / fast             ", t_full / t_fast);
    return 0;
}
