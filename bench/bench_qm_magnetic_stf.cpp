// The magnetic structure factor with its derivatives against the nuclear
// one on the same atoms (bench_qm_magnetic_stf [reflections] [rounds]):
// 20 magnetic atoms in general positions of P 4/m m m (16 operators, each
// with its magnetic matrix), every position, B, occupancy, moment component
// and magnetic phase refined; 2,000 reflections by default.
//
// Prints the time per reflection of calmag (Fourier coefficients), of
// calmag_bas (three basis functions per atom), and of the nuclear stfac
// (positions, B and occupancy refined), each the best of the rounds, the
// ratios to stfac, and a checksum of the intensities and derivatives.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors.h"

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;

namespace {

using clock_type = std::chrono::steady_clock;

// Fills the global model arrays that the three kernels read. The order matters: old arrays are
// released, the dimensions are set, and only then does allocate_arrays run, since it takes its
// sizes from them. The space group must be set before its operators are copied.
void build_model(int nref) {
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = std::max(nref, 8);
    // Must hold every code given out below: 20 atoms of 12 parameters use 240 of the 400.
    qp::maxparam = 400;
    qp::maxoverl = 4;
    qp::maxreflx = nref;
    qp::allocate_arrays();
    qp::nphase = 1;
    symm::set_spacegroup("P 4/m m m", qp::spgr(1));
    const auto& g = qp::spgr(1);
    const int nops = g.multiplicity;
    qp::mltg(1) = nops;
    qp::icet(1) = 1;
    qp::jbt(1) = 1;
    qp::nmagr(1) = 1;
    qp::n_bas(1) = 3;
    qp::flat(1) = 1.0f;
    qp::nlatti(1) = 1;
    qp::nvk(1) = 0;
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell({5.4f, 5.4f, 7.9f}, {90.0f, 90.0f, 90.0f}, cell);
    for (int i = 1; i <= 3; ++i) {
        qp::savec(1, i, 1) = cell.cell_par(i);
        qp::savec(1, i + 3, 1) = 90.0f;
        for (int j = 1; j <= 3; ++j) qp::cmat(i, j, 1) = cell.Orth_Cr_cel(i, j);
    }
    for (int k = 1; k <= nops; ++k) {
        m3d::mat3_i r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = g.operators(k).rot(i, j);
        int ir = 0;
        symm::searchop(r, 1, 24, ir);
        qp::ivec(1, k) = ir;
        for (int i = 1; i <= 3; ++i) qp::tr(1, k, i) = g.operators(k).tr(i);
        const int det = ir < 0 ? -1 : 1; // the table holds proper rotations: a negative row has det -1
        // A moment is an axial vector, so its matrix is det(R) R. For ir = -5 this stores 5, and
        // for ir = 5 also 5: the row stored is the proper rotation.
        qp::mvec(1, 1, k) = det * ir;
        qp::pmag(1, 1, k) = 0.0f;
        for (int j = 1; j <= 3; ++j)
            for (int c = 1; c <= 3; ++c) qp::basr(c, j, 1, k) = 0.1f * static_cast<float>((k + j + c) % 5);
    }
    // Species 1: neutron length and a <j0> form factor.
    qp::dfp(1, 1) = 0.945f;
    const float j0[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 2.3034f, 0.0044f};
    // Column 2 is the one the atoms point to through ptr(i, 2, 1) = 2, while ptr(i, 1, 1) = 1
    // selects the neutron length in dfp(1, 1).
    for (int c = 1; c <= 7; ++c) qp::ac(c, 2, 1) = j0[c - 1];
    constexpr int natoms = 20;
    qp::natom(1) = natoms;
    int num = 0;
    for (int i = 1; i <= natoms; ++i) {
        const float u = static_cast<float>(i);
        // Atom 1 lies at (0.033, 0.081, 0.127) and atom 20 at (0.28, 0.67, 0.45). No value of i
        // puts an atom on a mirror plane, so all 16 operators give distinct positions.
        qp::xl(i, 1) = 0.013f * u + 0.02f;
        qp::xl(i, 2) = 0.031f * u + 0.05f;
        qp::xl(i, 3) = 0.017f * u + 0.11f;
        qp::xl(i, 4) = 0.4f;
        qp::xl(i, 5) = 1.0f;
        for (int c = 6; c <= 11; ++c) qp::xl(i, c) = 0.1f * static_cast<float>(c - 5) + 0.01f * u;
        qp::xl(i, 12) = 0.05f;
        qp::n_t(i) = 1;
        qp::imagr(i) = 1;
        qp::ikv(i) = 0;
        qp::ptr(i, 1, 1) = 1;
        qp::ptr(i, 2, 1) = 2;
        for (int c = 1; c <= 12; ++c) {
            // Codes run without gaps: column c of atom i gets 12 (i - 1) + c, so the x of atom 2
            // is parameter 13.
            qp::lp(i, c) = ++num;
            qp::a(i, c) = 1.0f;
        }
    }
    qp::maxs = num;
    for (int r = 1; r <= nref; ++r) qp::ihkl(r, 1) = 0;
}

// A reflection's indices and its (sin theta / lambda)^2, which equals 1 / (4 d^2).
struct reflection {
    m3d::vec3_sp h;
    float s2;
};

// Lists n reflections with h >= k. Only l is unbounded, so any n is reached: the layer l = 0 gives
// 90 reflections and each later one 91, and the default 2,000 end in layer l = 21.
std::vector<reflection> reflections(int n) {
    std::vector<reflection> v;
    for (int l = 0; static_cast<int>(v.size()) < n; ++l)
        for (int k = 0; k <= 12 && static_cast<int>(v.size()) < n; ++k)
            for (int h = k; h <= 12 && static_cast<int>(v.size()) < n; ++h) {
                // (0 0 0) has no scattering direction, which a magnetic interaction vector needs.
                if (h == 0 && k == 0 && l == 0) continue;
                // The edges repeat those of build_model and must change with them. For (1 0 0),
                // 0.25 / 29.16 = 0.00857.
                const float s2 = 0.25f * (static_cast<float>(h * h + k * k) / (5.4f * 5.4f) +
                                          static_cast<float>(l * l) / (7.9f * 7.9f));
                v.push_back({{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}, s2});
            }
    return v;
}

// Returns the least time per reflection in microseconds over the rounds. The checksum is that of
// the last round; every round repeats the same reflections.
template <class F>
double best_of(int rounds, const std::vector<reflection>& refl, double& checksum, F kernel) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double sum = 0.0;
        const auto t0 = clock_type::now();
        for (std::size_t i = 0; i < refl.size(); ++i) {
            // Cleared so that no derivative of the previous reflection remains. The cost is inside
            // the timed span, but maxs stays 240, so it is equal for all three kernels.
            for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) = 0.0f;
            float f2 = 0.0f;
            kernel(static_cast<int>(i) + 1, refl[i], f2);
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
    // Text that is not a number gives 0 from atoi and is raised to 1, which keeps the division by
    // the reflection count valid.
    const int nref = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    build_model(nref);
    const std::vector<reflection> refl = reflections(nref);
    const int nops = qp::mltg(1), natom = qp::natom(1);
    double c_mag = 0, c_bas = 0, c_nuc = 0;
    const double t_mag = best_of(rounds, refl, c_mag, [&](int nr, const reflection& r, float& f2) {
        qm_magnetic_stf::calmag(1, nr, 1, nops, natom, 0, 1, r.h, r.s2, f2);
    });
    const double t_bas = best_of(rounds, refl, c_bas, [&](int nr, const reflection& r, float& f2) {
        qm_magnetic_stf::calmag_bas(1, nr, 1, nops, natom, 0, 1, r.h, r.s2, f2);
    });
    // The nuclear kernel refines positions, B and occupancy only.
    for (int i = 1; i <= natom; ++i)
        for (int c = 6; c <= 12; ++c) qp::lp(i, c) = 0;
    qp::jbt(1) = 0;
    const double t_nuc = best_of(rounds, refl, c_nuc, [&](int nr, const reflection& r, float& f2) {
        qm_structure_factors::stfac(1, nr, 1, nops, natom, 0, 1, r.h, r.s2, f2);
    });
    ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a)", " Magnetic structure factors: ", natom, " atoms, ", nops, " operators, ",
                   static_cast<int>(refl.size()), " reflections, derivatives by every refined atom parameter");
    ktr::write_fmt(6, "(a,f10.3,a,f8.2,a,es14.6)", "   calmag     ", t_mag, " us/reflection  ratio to stfac ", t_mag / t_nuc,
                   "  checksum ", c_mag);
    ktr::write_fmt(6, "(a,f10.3,a,f8.2,a,es14.6)", "   calmag_bas ", t_bas, " us/reflection  ratio to stfac ", t_bas / t_nuc,
                   "  checksum ", c_bas);
    ktr::write_fmt(6, "(a,f10.3,a,es14.6)", "   stfac      ", t_nuc, " us/reflection                        checksum ", c_nuc);
    return 0;
}
