// The per-reflection calculation of the refinement cycle for magnetic
// phases (kinds 1, -1, 10, -10) against a simulated neutron pattern of a
// non-collinear antiferromagnet (tests/fixtures/magnetic_sf/afm_pattern_numpy.txt,
// made by tools/gen_magnetic_pattern_afm.py from its own sum over every atom
// of the magnetic cell): the structure k = (0, 0, 1/2) of P4/m given by its
// magnetic group P_c4/m (BNS 83.48, from the magnetic-group database) in the
// magnetic cell (a, a, 2c), and by Fourier coefficients with magnetic
// matrices in the nuclear cell, Cartesian and spherical moments, and by the
// basis functions of a representation block.  Each
// reflection gets the generator's F^2, and the pattern summed from those
// F^2 is the generator's pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "calc/QM_Iterate_Calc_CW.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;

struct afm_atom {
    std::string label;
    float x[3], m[3], sph[3], b, biso, occ;
    bool magnetic;
};
struct afm_refl {
    int h, k, l;
    double s2, f2n, f2m;
};
struct afm_fixture {
    float a = 0, c = 0, j0[7] = {}, lambda = 0, fwhm = 0;
    std::vector<afm_atom> atoms;
    std::vector<afm_refl> refl;
    std::vector<std::pair<double, double>> points;
};

afm_fixture read_fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/magnetic_sf/afm_pattern_numpy.txt");
    afm_fixture f;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "cell") {
            s >> f.a >> f.c;
        } else if (tag == "j0") {
            for (float& v : f.j0) s >> v;
        } else if (tag == "pattern") {
            s >> f.lambda >> f.fwhm;
        } else if (tag == "atom") {
            afm_atom at;
            int mag = 0;
            s >> at.label;
            for (float& v : at.x) s >> v;
            for (float& v : at.m) s >> v;
            for (float& v : at.sph) s >> v;
            s >> at.b >> at.biso >> at.occ >> mag;
            at.magnetic = mag != 0;
            f.atoms.push_back(at);
        } else if (tag == "refl") {
            afm_refl r{};
            s >> r.h >> r.k >> r.l >> r.s2 >> r.f2n >> r.f2m;
            f.refl.push_back(r);
        } else if (tag == "point") {
            double t = 0, y = 0;
            s >> t >> y;
            f.points.emplace_back(t, y);
        }
    }
    return f;
}

// How the phase is given.
enum class route { group, fourier, basis };

struct route_row {
    const char* name;
    int jbt;
    route how;
    int icet; // 2: the reduced operators with the centre implied
};

class MagneticPattern : public magnetic_test {
protected:
    void SetUp() override {
        magnetic_test::SetUp();
        // Room for the magnetic parts kept in the tail of the background array.
        qp::deallocate_all();
        qp::maxpoint = 64;
        qp::maxreflx = 4;
        qp::allocate_arrays();
        reset_structure_model();
        fx = read_fixture();
        ASSERT_EQ(fx.atoms.size(), 3u);
        ASSERT_GT(fx.refl.size(), 200u);
        ASSERT_GT(fx.points.size(), 100u);
    }

    // Phase 1 as the row gives it: the atoms of the asymmetric unit, the
    // magnetic form factor (species 1) and one neutron species per atom.
    void build(const route_row& r) {
        const bool group = r.how == route::group;
        const float cz = group ? 2.0f * fx.c : fx.c;
        magnetic_phase("P 4/m", {fx.a, fx.a, cz}, {90.0f, 90.0f, 90.0f}, r.jbt);
        qp::icet(1) = r.icet;
        if (group) {
            qp::isym(1) = 2;
            qp::nmagr(1) = 0;
            const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
            krsl_io_formats::set_magnetic_space_group("P_c4/m", "", qp::mspg(1));
            ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
            ASSERT_EQ(qp::mspg(1).multiplicity, 16);
        } else {
            if (r.how == route::basis) {
                // The block of basis functions the representation program
                // writes: function j of operator g is column j of the
                // operator's magnetic matrix det(R) R, so that the
                // coefficients C1 to C3 are the moment of the first atom of
                // each orbit.
                qp::isym(1) = -2;
                qp::n_bas(1) = 3;
                for (int j = 1; j <= qp::NBASIS; ++j) qp::icompl(j, 1) = 0;
                for (int g = 1; g <= nops; ++g)
                    for (int j = 1; j <= 3; ++j)
                        for (int c = 1; c <= 3; ++c) {
                            const int row = qp::mvec(1, 1, g);
                            qp::basr(c, j, 1, g) = static_cast<float>(
                                (row < 0 ? -1 : 1) * krsl_symmetry_tables::mod6(std::abs(row))(c, j));
                            qp::basi(c, j, 1, g) = 0.0f;
                        }
            }
            qp::nvk(1) = 1;
            qp::ibz(1, 1) = 1; // k = (0, 0, 1/2) is equivalent to -k
            if (r.icet == 2) {
                // The operators without the inversion; the reader keeps these
                // for a centric group, its factors counting the centre for
                // the nuclear kernel of a nuclear-and-magnetic phase.
                ASSERT_EQ(nops, 8);
                for (int g = 1; g <= 4; ++g) ASSERT_GT(qp::ivec(1, g), 0) << g;
                qp::mltg(1) = 4;
                const int fac = std::abs(r.jbt) == 10 ? 2 : 1;
                qp::flat(1) = static_cast<float>(fac);
                qp::nlatti(1) = fac * fac;
            }
        }
        for (int j = 1; j <= 7; ++j) qp::ac(j, 1, 1) = fx.j0[j - 1];
        for (const afm_atom& at : fx.atoms) {
            mag_atom m;
            m.x = at.x[0];
            m.y = at.x[1];
            m.z = group ? 0.5f * at.x[2] : at.x[2];
            m.b = at.biso;
            m.occ = at.occ; // the site multiplicity over the general one
            m.nt = at.magnetic ? 1 : 0;
            m.species = at.magnetic ? 1 : 0;
            for (int c = 0; c < 3; ++c) m.re[c] = r.jbt < 0 ? at.sph[c] : at.m[c];
            add_atom(m);
            const int g = qp::natom(1);
            qp::ptr(g, 1, 1) = 1 + g; // the neutron scattering length as f'
            qp::dfp(1 + g, 1) = at.b;
        }
        qp::ifirst(2, 1) = 0;
    }

    // F^2 of fixture reflection r in the per-reflection calculation, on the
    // scale of the magnetic cell (the nuclear cell is half of it: its
    // amplitudes are half those of the magnetic cell), and the magnetic part
    // the calculation keeps.
    void per_reflection(const route_row& row, const afm_refl& r, double& f2, double& f2m) {
        namespace cw = qm_iterate_calc_cw;
        const bool group = row.how == route::group;
        const bool odd = r.l % 2 != 0;
        const float lz = group ? static_cast<float>(r.l) : 0.5f * static_cast<float>(r.l);
        const m3d::vec3_sp h{static_cast<float>(r.h), static_cast<float>(r.k), lz};
        // The class of a reflection of the group (2: both parts, the sums
        // over the whole list make the absences), or the k number of a
        // satellite (1) and of a main reflection (0).
        qp::ihkl(1, 1) = group ? 2 : (odd ? 1 : 0);
        qp::bk(qp::maxpoint - qp::maxreflx + 1, 1) = -1.0f;
        const double v = cw::detail::squared_structure_factor(1, 1, 1, 0, h, static_cast<float>(r.s2));
        const double keep = std::abs(row.jbt) == 10 ? qp::bk(qp::maxpoint - qp::maxreflx + 1, 1) : v;
        const double scale = group ? 1.0 : 4.0;
        f2 = scale * v;
        f2m = scale * keep;
    }

    afm_fixture fx;
};

const route_row rows[] = {
    {"magnetic group, Cartesian moments (Jbt 10)", 10, route::group, 2},
    {"magnetic group, spherical moments (Jbt -10)", -10, route::group, 2},
    {"Fourier coefficients, Cartesian (Jbt 1), centre implied", 1, route::fourier, 2},
    {"Fourier coefficients, spherical (Jbt -1), all operators", -1, route::fourier, 1},
    {"Fourier coefficients with the nuclear structure (Jbt 10), centre implied", 10, route::fourier, 2},
    {"Fourier coefficients with the nuclear structure (Jbt -10), all operators", -10, route::fourier, 1},
    {"basis functions (Jbt 1, Isy -2)", 1, route::basis, 1},
    {"basis functions with the nuclear structure (Jbt 10, Isy -2)", 10, route::basis, 1},
};

// Every reflection of the pattern: nuclear and magnetic F^2 of the
// generator, the magnetic part kept apart for the phases of both kinds.
TEST_F(MagneticPattern, EveryReflectionGetsTheGeneratorsSquaredStructureFactor) {
    double bign = 0.0, bigm = 0.0;
    int magnetic = 0;
    for (const afm_refl& r : fx.refl) {
        bign = std::max(bign, r.f2n);
        bigm = std::max(bigm, r.f2m);
        magnetic += r.f2m > 1.0e-3 ? 1 : 0;
    }
    ASSERT_GT(bigm, 0.1);
    ASSERT_GT(magnetic, 50);
    for (const route_row& row : rows) {
        SCOPED_TRACE(row.name);
        build(row);
        if (HasFatalFailure()) return;
        const bool nuclear = std::abs(row.jbt) == 10;
        for (const afm_refl& r : fx.refl) {
            // A purely magnetic phase of a propagation vector has satellites only.
            if (!nuclear && r.l % 2 == 0) continue;
            double f2 = 0.0, f2m = 0.0;
            per_reflection(row, r, f2, f2m);
            const double want = nuclear ? r.f2n + r.f2m : r.f2m;
            EXPECT_NEAR(f2, want, 3.0e-5 * (nuclear ? bign + bigm : bigm)) << r.h << " " << r.k << " " << r.l;
            EXPECT_NEAR(f2m, r.f2m, 3.0e-5 * bigm) << r.h << " " << r.k << " " << r.l;
        }
    }
}

// The simulated pattern: every reflection of the sphere (the powder
// multiplicity by itself) with its F^2 from the per-reflection calculation,
// the Lorentz factor of a powder and the Gaussian of the generator, gives
// the generator's pattern, by the group and by Fourier coefficients.
TEST_F(MagneticPattern, TheSimulatedPatternFollowsFromThePerReflectionCalculation) {
    double top = 0.0;
    for (const auto& p : fx.points) top = std::max(top, p.second);
    ASSERT_GT(top, 1.0);
    const double deg = 3.14159265358979323846 / 180.0;
    const double sigma = fx.fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    for (const route_row& row : rows) {
        if (std::abs(row.jbt) != 10) continue;
        SCOPED_TRACE(row.name);
        build(row);
        if (HasFatalFailure()) return;
        std::vector<std::pair<double, double>> peaks; // 2theta, F^2 L
        for (const afm_refl& r : fx.refl) {
            double f2 = 0.0, f2m = 0.0;
            per_reflection(row, r, f2, f2m);
            const double st = fx.lambda * std::sqrt(r.s2);
            if (st >= 1.0) continue;
            const double th = std::asin(st);
            peaks.emplace_back(2.0 * th / deg, f2 / (std::sin(th) * std::sin(2.0 * th)));
        }
        for (const auto& [t, y] : fx.points) {
            double v = 0.0;
            for (const auto& [p, w] : peaks)
                v += w * std::exp(-0.5 * ((t - p) / sigma) * ((t - p) / sigma)) / (sigma * std::sqrt(2.0 * 3.14159265358979323846));
            EXPECT_NEAR(v, y, 2.0e-5 * top) << "2theta " << t;
        }
    }
}

} // namespace
