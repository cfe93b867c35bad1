// The rigid-body structure factor with its derivatives against the nuclear
// one on the same free atoms (bench_qm_rigid_body [reflections] [rounds]):
// 20 atoms in general positions of P 4/m m m (16 operators), anisotropic,
// every position, B, occupancy and beta refined; 2,000 reflections by
// default.  A second line times a phase of the same 20 atoms as one TLS
// group (origin, angles, internal coordinates and the 20 free TLS
// parameters refined).
//
// Prints the time per reflection of strmod and stfac, each the best of the
// rounds, their ratio, and checksums of the intensities and derivatives.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "sfac/QM_Structure_Factors.h"

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int natoms = 20;

// Replaces whatever the global arrays held: the sizes have to be set before allocate_arrays. The
// 400 parameters allowed cover both models timed here, 220 refined numbers for the free atoms and
// 86 for the TLS group.
void build_model(int nref) {
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = std::max(nref, 8);
    qp::maxparam = 400;
    qp::maxoverl = 4;
    qp::maxreflx = nref;
    qp::allocate_arrays();
    qp::nphase = 1;
    symm::set_spacegroup("P 4/m m m", qp::spgr(1));
    qp::mltg(1) = qp::spgr(1).multiplicity;
    qp::icet(1) = 1;
    qp::jbt(1) = 4;
    qp::flat(1) = 1.0f;
    qp::nlatti(1) = 1;
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell({5.4f, 5.4f, 7.9f}, {90.0f, 90.0f, 90.0f}, cell);
    // tls_group relies on fmat later, to turn fractional differences between atoms into Cartesian
    // ones.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            qp::cmat(i, j, 1) = cell.Orth_Cr_cel(i, j);
            qp::fmat(i, j, 1) = cell.Cr_Orth_cel(i, j);
        }
    // Four amplitude and exponent pairs, then the constant. At s = 0 the amplitudes and the
    // constant add up to 5.9992, the six electrons of carbon.
    const float c[9] = {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f};
    for (int k = 1; k <= 9; ++k) qp::ac(k, 1, 1) = c[k - 1];
    qp::natom(1) = natoms;
    int num = 0;
    for (int i = 1; i <= natoms; ++i) {
        const float u = static_cast<float>(i);
        qp::atext(i) = "C";
        qp::ntyp(i) = "C";
        // These steps keep the atoms off the special positions: x runs from 0.033 to 0.28, y from
        // 0.081 to 0.67 and z from 0.127 to 0.45, y is always above x, and y steps over 1/2
        // between atoms 14 (0.484) and 15 (0.515).
        qp::xl(i, 1) = 0.013f * u + 0.02f;
        qp::xl(i, 2) = 0.031f * u + 0.05f;
        qp::xl(i, 3) = 0.017f * u + 0.11f;
        qp::xl(i, 4) = 0.4f;
        qp::xl(i, 5) = 1.0f;
        const float b[6] = {0.004f, 0.005f, 0.003f, 0.0005f, -0.0003f, 0.0002f};
        for (int k = 0; k < 6; ++k) qp::xl(i, 13 + k) = b[k];
        qp::n_t(i) = 2;
        qp::ptr(i, 1, 1) = 1;
        // Eleven consecutive numbers per atom, so atom i owns 11(i-1)+1 to 11i and the last one is
        // 220.
        for (int s : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) {
            qp::lp(i, s) = ++num;
            qp::a(i, s) = 1.0f;
        }
    }
    // best_of clears derivatives 1 to maxs and reads the last, so this must equal the highest
    // number given out.
    qp::maxs = num;
}

// The same atoms as one TLS group about its first atom.
void tls_group() {
    // Numbering restarts at 1, which is why the free-atom numbers are wiped for every slot below.
    int num = 0;
    for (int i = 1; i <= natoms; ++i) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::lp(i, s) = 0;
        qp::atext(i) = "C" + std::to_string(i);
        // Taken relative to atom 1, whose own internal coordinates therefore come out as zero.
        m3d::vec3_sp x{qp::xl(i, 1) - qp::xl(1, 1), qp::xl(i, 2) - qp::xl(1, 2), qp::xl(i, 3) - qp::xl(1, 3)};
        m3d::vec3_sp cart;
        for (int r = 1; r <= 3; ++r) cart(r) = qp::fmat(r, 1, 1) * x(1) + qp::fmat(r, 2, 1) * x(2) + qp::fmat(r, 3, 1) * x(3);
        qp::imagr(i) = 1;
        for (int k = 1; k <= 3; ++k) qp::xl(i, 8 + k) = cart(k);
        for (int s : {9, 10, 11}) qp::lp(i, s) = ++num;
    }
    qp::xl(1, 6) = 5.0f;
    // The origin is the fractional position of atom 1. Slots 13 to 15 of that atom held its
    // anisotropic terms until now, so the free-atom model can't be timed again after this without
    // build_model.
    for (int k = 1; k <= 3; ++k) qp::xl(1, 11 + k) = qp::xl(1, k);
    qp::xl(1, 7) = qp::xl(1, 8) = qp::xl(1, 15) = 0.1f;
    for (int s : {7, 8, 15, 12, 13, 14}) qp::lp(1, s) = ++num;
    const float tls[21] = {0.011f, 0.014f, 0.009f, 0.002f, -0.001f, 0.003f, 0.004f, 0.006f, 0.003f, -0.001f, 0.002f,
                           0.0015f, 0.001f, 0.0f, 0.002f, 0.0005f, -0.0007f, 0.0009f, 0.0011f, -0.0004f, 0.0006f};
    for (int k = 0; k < 21; ++k) {
        qp::par(1, 110 + k, 1) = tls[k];
        // The element at k = 13 stays at its value 0 and gets no number. The other 20 take 67 to
        // 86, after 60 coordinates and 6 origin and angle numbers.
        if (k != 13) {
            qp::lpar(1, 110 + k, 1) = ++num;
            qp::apar(1, 110 + k, 1) = 1.0f;
        }
    }
    qp::maxs = num;
}

struct reflection {
    m3d::vec3_sp h;
    float s2;
};

// Returns exactly n reflections with h >= k, leaving out 000. A layer of constant l has 91 pairs
// (90 for l = 0) and l has no upper limit, so any n is reached: 2,000 ends within l = 21.
std::vector<reflection> reflections(int n) {
    std::vector<reflection> v;
    for (int l = 0; static_cast<int>(v.size()) < n; ++l)
        for (int k = 0; k <= 12 && static_cast<int>(v.size()) < n; ++k)
            for (int h = k; h <= 12 && static_cast<int>(v.size()) < n; ++h) {
                if (h == 0 && k == 0 && l == 0) continue;
                // This is 1/(4d^2), with the cell edges repeated from build_model, so the two must
                // be changed together. For 1 0 0 it is 0.25 / 29.16 = 0.00857.
                const float s2 = 0.25f * (static_cast<float>(h * h + k * k) / (5.4f * 5.4f) +
                                          static_cast<float>(l * l) / (7.9f * 7.9f));
                v.push_back({{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}, s2});
            }
    return v;
}

// Calls the kernel with a reflection number counted from 1 and returns the fastest round in
// microseconds per reflection. The list must not be empty, as its size is the divisor. The
// checksum is that of the last round.
template <class F>
double best_of(int rounds, const std::vector<reflection>& refl, double& checksum, F kernel) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double sum = 0.0;
        const auto t0 = clock_type::now();
        for (std::size_t i = 0; i < refl.size(); ++i) {
            // Keeps derivatives of the previous reflection out of the sum. The clearing lies
            // inside the timed span, so it counts for each kernel.
            for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) = 0.0f;
            float f2 = 0.0f;
            kernel(static_cast<int>(i) + 1, refl[i], f2);
            // Adding the intensity with the first and last derivative makes the timed results feed
            // the printed output at little cost.
            sum += f2 + qp::deriv(1) + qp::deriv(qp::maxs);
        }
        const auto t1 = clock_type::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(refl.size()));
        checksum = sum;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so it gives one reflection, not the
    // default.
    const int nref = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    build_model(nref);
    const std::vector<reflection> refl = reflections(nref);
    const int nops = qp::mltg(1);
    double c_rb = 0, c_nuc = 0, c_tls = 0;
    qp::icycle_c = 1;
    const double t_rb = best_of(rounds, refl, c_rb, [&](int nr, const reflection& r, float& f2) {
        qm_rigid_body::strmod(1, nr, 1, nops, natoms, 0, 1, r.h, r.s2, f2);
    });
    const double t_nuc = best_of(rounds, refl, c_nuc, [&](int nr, const reflection& r, float& f2) {
        qm_structure_factors::stfac(1, nr, 1, nops, natoms, 0, 1, r.h, r.s2, f2);
    });
    // Has to follow both free-atom timings, since it overwrites their parameter numbers and part
    // of atom 1.
    tls_group();
    qp::icycle_c = 2;
    const double t_tls = best_of(rounds, refl, c_tls, [&](int nr, const reflection& r, float& f2) {
        qm_rigid_body::strmod(1, nr, 1, nops, natoms, 0, 1, r.h, r.s2, f2);
    });
    ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a)", " Rigid-body structure factors: ", natoms, " atoms, ", nops, " operators, ",
                   static_cast<int>(refl.size()), " reflections, derivatives by every refined parameter");
    ktr::write_fmt(6, "(a,f10.3,a,f8.2,a,es14.6)", "   strmod (free atoms) ", t_rb, " us/reflection  ratio to stfac ",
                   t_rb / t_nuc, "  checksum ", c_rb);
    ktr::write_fmt(6, "(a,f10.3,a,es14.6)", "   stfac               ", t_nuc,
                   " us/reflection                        checksum ", c_nuc);
    // The ratio is still to stfac on the free atoms with 220 parameters, as stfac is not run on
    // the TLS model.
    ktr::write_fmt(6, "(a,f10.3,a,f8.2,a,es14.6)", "   strmod (TLS group)  ", t_tls, " us/reflection  ratio to stfac ",
                   t_tls / t_nuc, "  checksum ", c_tls);
    return 0;
}
