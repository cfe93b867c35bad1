// Tests of the reflection list of every phase in every pattern at the run
// set-up (qm_running_output::phase_reflection_lists): the packed reflection
// code of every phase, the multiplicities of the generated lists against the
// lattice points that are not absent, the multiplicity folded into the
// Lorentz factor, the plotting range, the stops of a list that cannot be
// built, and the look-up of scattering data by kind of phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "setup/QM_Setup_Lists.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace qro = qm_running_output;

class SetupLists : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        saved_stages_ = qro::list_stages;
        qro::list_stages.lookup = [this](int i, int n, int, int, int rad, int) {
            lookups.push_back({i, n, rad});
        };
        qp::affpat(1) = 1;
        qp::jcontr(1, 1) = 1;
        qp::lst1(1) = 0;
        qp::iuvw(1) = 0;
        qp::t1_lim(1) = qp::t2_lim(1) = 0.0f;
        qi::cry_pat(1) = qi::cry_mphas(1) = false;
        qp::icryg = 0;
    }
    void TearDown() override {
        qro::list_stages = saved_stages_;
        powder_test::TearDown();
    }
    // Phase f with its cell in the six cell slots of the pattern, as the
    // control-file reader leaves them (the reciprocal-metric coefficients).
    static void phase(int f, const std::string& symbol, float a, float b, float c, float al, float be, float ga) {
        set_cell(f, a, b, c, al, be, ga);
        set_group(f, symbol);
        qp::par(f, 6, 1) = cellx::al(1, 1);
        qp::par(f, 7, 1) = cellx::al(2, 2);
        qp::par(f, 8, 1) = cellx::al(3, 3);
        qp::par(f, 9, 1) = cellx::al(2, 3);
        qp::par(f, 10, 1) = cellx::al(1, 3);
        qp::par(f, 11, 1) = cellx::al(1, 2);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) cellx::al(i, j) = 0.0f; // the set-up loads it again
    }
    struct lookup_call {
        int pattern, phase, radiation;
    };
    std::vector<lookup_call> lookups;

private:
    qro::list_stages_type saved_stages_;
};

// The code packs phase, wavelength index and indices for every phase 1 to
// 16 and gives them back unchanged, over the whole index range.
TEST(ReflectionCode, RoundTripForEveryPhase) {
    const int triples[][3] = {{0, 0, 0}, {1, -1, 2}, {-128, 127, -128}, {127, -128, 127}, {5, 0, -7}};
    for (int f = 1; f <= 16; ++f)
        for (int w = 0; w <= 7; ++w)
            for (const auto& t : triples) {
                const int code = reflections_mod::encode_irefs(f, w, t[0], t[1], t[2]);
                EXPECT_EQ(code < 0, f > 8) << "phase " << f;
                const auto c = reflections_mod::decode_irefs(code);
                EXPECT_EQ(c.phase, f);
                EXPECT_EQ(c.wavelength, w) << "phase " << f;
                EXPECT_EQ(c.h, t[0]);
                EXPECT_EQ(c.k, t[1]);
                EXPECT_EQ(c.l, t[2]);
            }
}

// In every shell of 1/d^2 the multiplicities of the generated list add up
// to the number of lattice points of that shell that the group does not
// make absent.
TEST_F(SetupLists, MultiplicitiesCountTheLatticePointsOfEachShell) {
    struct test_phase {
        const char* symbol;
        float cell[6];
    };
    const test_phase phases[] = {
        {"F m -3 m", {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}},
        {"P 63/m m c", {2.665f, 2.665f, 4.947f, 90, 90, 120}},
        {"P 21/c", {5.1f, 6.2f, 7.3f, 90, 101.5f, 90}},
        {"I 41/a m d", {3.785f, 3.785f, 9.514f, 90, 90, 90}},
        {"R -3 m", {4.91f, 4.91f, 12.3f, 90, 90, 120}},
        {"P n m a", {5.6f, 7.8f, 5.5f, 90, 90, 90}},
        {"P -1", {4.1f, 5.2f, 6.3f, 81, 97, 104}},
    };
    const double lambda = qp::lamda(1, 1);
    auto q_of_angle = [&](double tth) {
        const double s = 2.0 * std::sin(tth * 3.14159265358979 / 360.0) / lambda;
        return s * s;
    };
    const double q_lo = q_of_angle(15.0), q_hi = q_of_angle(75.0);
    for (const auto& p : phases) {
        SCOPED_TRACE(p.symbol);
        phase(1, p.symbol, p.cell[0], p.cell[1], p.cell[2], p.cell[3], p.cell[4], p.cell[5]);
        qp::num_refl(1, 1) = 0;
        const auto& gr = qp::cellp(1).GR;
        auto q_of = [&](int h, int k, int l) {
            const double v[3] = {double(h), double(k), double(l)};
            double q = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) q += v[i] * gr(i + 1, j + 1) * v[j];
            return q;
        };
        // The shells: the distinct values of 1/d^2 of the lattice points.
        std::vector<double> qs;
        const int hmax = 12;
        for (int h = -hmax; h <= hmax; ++h)
            for (int k = -hmax; k <= hmax; ++k)
                for (int l = -hmax; l <= hmax; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const double q = q_of(h, k, l);
                    if (q < q_lo || q > q_hi) continue;
                    krsl_math_3d::vec3_i hv;
                    hv(1) = h, hv(2) = k, hv(3) = l;
                    if (krsl_reflections_utilities::hkl_absenti(hv, qp::spgr(1))) continue;
                    qs.push_back(q);
                }
        std::sort(qs.begin(), qs.end());
        std::vector<double> shell_q;
        std::vector<int> lattice_count, list_count;
        for (double q : qs) {
            if (shell_q.empty() || q - shell_q.back() > 1e-5 * q) {
                shell_q.push_back(q);
                lattice_count.push_back(0);
                list_count.push_back(0);
            }
            ++lattice_count.back();
        }
        ASSERT_GT(shell_q.size(), 3u);
        qro::phase_reflection_lists(1);
        ASSERT_GT(qp::num_refl(1, 1), 0);
        for (const auto& r : block(1)) {
            if (r.wavelength != 1) continue;
            const double q = q_of(r.h, r.k, r.l);
            if (q < q_lo || q > q_hi) continue;
            const auto it = std::lower_bound(shell_q.begin(), shell_q.end(), q * (1 - 2e-5));
            ASSERT_TRUE(it != shell_q.end() && std::abs(*it - q) <= 2e-5 * q)
                << r.h << " " << r.k << " " << r.l << " is in no shell of the lattice";
            list_count[static_cast<std::size_t>(it - shell_q.begin())] += r.mult;
        }
        for (std::size_t s = 0; s < shell_q.size(); ++s)
            EXPECT_EQ(list_count[s], lattice_count[s]) << "shell 1/d^2 = " << shell_q[s];
    }
}

// The Lorentz-factor column carries the multiplicity after the set-up; the
// listing (Ls1 = 1) shows every reflection before that, with its code and
// indices decoded, and the heading before the first line.
TEST_F(SetupLists, ListingShowsTheDecodedCodeAndTheMultiplicityIsFolded) {
    phase(1, "F m -3 m", 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    qp::lst1(1) = 1;
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod);
    const auto before = block(1);
    qp::num_refl(1, 1) = 0;
    listing();
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    qro::phase_reflection_lists(1);
    const auto after = block(1);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t j = 0; j < after.size(); ++j)
        EXPECT_FLOAT_EQ(after[j].lp, before[j].lp * static_cast<float>(before[j].mult));
    const auto lines = listing();
    std::vector<std::string> rows;
    bool heading = false;
    for (const auto& l : lines) {
        if (l.rfind(" No.  Code    H   K   L   Mult", 0) == 0) heading = true;
        std::istringstream s(l);
        int j = 0;
        if (heading && (s >> j) && j >= 1) rows.push_back(l);
    }
    EXPECT_TRUE(heading);
    ASSERT_EQ(rows.size(), before.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        std::istringstream s(rows[j]);
        int no, code, h, k, l, mult;
        float hw, pos, lp;
        s >> no >> code >> h >> k >> l >> mult >> hw >> pos >> lp;
        EXPECT_EQ(no, static_cast<int>(j) + 1);
        EXPECT_EQ(code, before[j].wavelength);
        EXPECT_EQ(h, before[j].h);
        EXPECT_EQ(k, before[j].k);
        EXPECT_EQ(l, before[j].l);
        EXPECT_EQ(mult, before[j].mult);
        EXPECT_NEAR(lp, before[j].lp, 1e-3 * std::abs(before[j].lp) + 1e-4) << "the value before folding";
    }
}

// A list that cannot be built, and a source of reflections that does not
// exist, end the run with their messages.
TEST_F(SetupLists, ListThatCannotBeBuiltStopsTheRun) {
    struct row {
        int maxreflx, irf;
        const char* message;
    };
    const row rows[] = {{6, 0, "Too many reflections"}, {4000, 7, "Illegal IRF value"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        krsl_text_records::close_all_units();
        EXPECT_EXIT(
            {
                catch_messages();
                qp::deallocate_all();
                qp::maxreflx = r.maxreflx;
                qp::allocate_arrays();
                phase(1, "F m -3 m", 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
                qp::affpat(1) = 1;
                qp::jcontr(1, 1) = 1;
                qp::irf(1, 1) = r.irf;
                qp::npts(1) = 8;
                for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f + 10.0f * static_cast<float>(j - 1);
                qro::phase_reflection_lists(1);
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(r.message), std::string::npos) << lines.back();
    }
}

// The plotting range lies inside the usable data range of the pattern.
TEST_F(SetupLists, PlottingRangeInsideTheUsableRange) {
    struct row {
        float t1_lim, t2_lim;
        int nexc;
        float low1, high1, lowr, highr;
        float want1, want2;
    };
    const row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 10, 90},          // not given: the data range
        {20, 60, 0, 0, 0, 0, 0, 20, 60},        // given inside: kept
        {5, 120, 0, 0, 0, 0, 0, 10, 90},        // given wider: cut to the data
        {0, 0, 2, 0, 15, 80, 100, 15, 80},      // excluded regions at both ends
        {0, 0, 1, 12, 15, 12, 15, 10, 90},      // a region inside the data changes nothing
        {30, 30.5f, 0, 0, 0, 0, 0, 10, 90},     // narrower than 1 % of the end: the data range
    };
    qp::irf(1, 1) = 1; // read from a file, but the pattern is excluded: nothing is read
    qp::affpat(1) = 0;
    for (const row& r : rows) {
        qp::t1_lim(1) = r.t1_lim;
        qp::t2_lim(1) = r.t2_lim;
        qp::nexcrg(1) = r.nexc;
        qp::alow(1, 1) = r.low1;
        qp::ahigh(1, 1) = r.high1;
        if (r.nexc > 1) {
            qp::alow(r.nexc, 1) = r.lowr;
            qp::ahigh(r.nexc, 1) = r.highr;
        }
        qro::phase_reflection_lists(1);
        EXPECT_FLOAT_EQ(qp::t1_lim(1), r.want1) << r.t1_lim << " " << r.t2_lim << " " << r.nexc;
        EXPECT_FLOAT_EQ(qp::t2_lim(1), r.want2) << r.t1_lim << " " << r.t2_lim << " " << r.nexc;
    }
    EXPECT_EQ(qp::num_refl(1, 1), 0);
    const auto lines = messages();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("reflections for pattern") != std::string::npos; }))
        << "an excluded pattern reads no list";
}

// Scattering data are looked up for every phase but a profile-matching
// phase without atoms (kind 2) and every phase of kind 3, with the anode of
// the pattern's wavelength; a phase that does not contribute gets nothing.
TEST_F(SetupLists, ScatteringLookupByKindOfPhase) {
    struct row {
        int jbt, natom, jcontr, jobtyp;
        float lambda;
        bool looked_up;
        int radiation;
    };
    const row rows[] = {
        {0, 1, 1, 0, 1.5406f, true, 3},  {2, 1, 1, 0, 0.7093f, true, 4}, {2, 0, 1, 0, 1.5406f, false, 0},
        {3, 1, 1, 0, 1.5406f, false, 0}, {0, 1, 0, 0, 1.5406f, false, 0}, {0, 1, 1, 1, 1.5406f, true, 0},
        {0, 1, 1, 0, 2.2897f, true, 1},  {0, 1, 1, 0, 0.5594f, true, 5},
    };
    qp::irf(1, 1) = 1;
    qp::affpat(1) = 0;
    for (const row& r : rows) {
        lookups.clear();
        qp::jbt(1) = r.jbt;
        qp::natom(1) = r.natom;
        qp::ntyp(1) = "SI";
        qp::jcontr(1, 1) = r.jcontr;
        qp::jobtyp(1) = r.jobtyp;
        qp::lamda(1, 1) = r.lambda;
        qp::jtyp(1, 1) = r.jobtyp;
        qro::phase_reflection_lists(1);
        ASSERT_EQ(lookups.size(), r.looked_up ? 1u : 0u) << r.jbt << " " << r.natom << " " << r.jcontr;
        if (r.looked_up) {
            EXPECT_EQ(lookups[0].radiation, r.radiation) << r.lambda << " job " << r.jobtyp;
        }
    }
}

} // namespace

namespace {

// The run set-up looks up the species of the atoms of each phase in the
// library's tables: a known type gets its species, an object gets a
// negative species (its form factor is computed, nothing is announced), a
// type the tables lack stops the run with its name.
TEST_F(SetupLists, SpeciesOfTheAtomsFromTheTables) {
    namespace scatt = krsl_scattering_chemical_tables;
    qro::list_stages.lookup = qro::built_list_stages().lookup;
    scatt::set_chem_info();
    scatt::set_delta_fp_fpp();
    scatt::set_xray_form();
    scatt::set_magnetic_form();
    const auto one_phase = [](const char* type, const char* label) {
        phase(1, "F d -3 m", 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
        qp::natom(1) = 1;
        qp::ntyp(1) = type;
        qp::atext(1) = label;
        qp::n_t(1) = 0;
        qp::nscat(1) = 0;
        qp::nsave(1) = 0;
        qp::iform_fac(1) = 0;
        qp::jtyp(1, 1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
    };
    catch_messages();
    one_phase("Si", "Si1");
    qro::phase_reflection_lists(1);
    EXPECT_EQ(qp::ptr(1, 1, 1), 1);
    EXPECT_EQ(qp::nam(1, 1), "si");
    EXPECT_EQ(qp::ac(11, 1, 1), 14.0f);
    one_phase("SPHS", "Si1");
    qro::phase_reflection_lists(1);
    EXPECT_EQ(qp::ptr(1, 1, 1), -1);
    for (const auto& line : messages()) EXPECT_EQ(line.find("scatter with form factor 1"), std::string::npos) << line;
    krsl_text_records::close_all_units();
    EXPECT_EXIT(
        {
            catch_messages();
            one_phase("Qz", "Q1");
            qro::phase_reflection_lists(1);
        },
        ::testing::ExitedWithCode(1), "");
    const auto stop = file_lines("messages.txt");
    ASSERT_GE(stop.size(), 2u);
    EXPECT_NE(stop[stop.size() - 2].find("NOT FOUND for * Qz   *"), std::string::npos) << stop[stop.size() - 2];
    EXPECT_NE(stop.back().find("Some scattering coefficients NOT FOUND"), std::string::npos) << stop.back();
}

// The set-up lists the form factor of every model atom: 100 values from
// sin(theta)/lambda = 0.01 to 1.00, those of its model (an MPOL radial
// expansion and a hydrogen-like p orbital along the first local axis).
TEST_F(SetupLists, ListsTheFormFactorOfEachModelAtom) {
    qro::list_stages.magnetic_form_factor = qro::built_list_stages().magnetic_form_factor;
    phase(1, "P 1", 5.0f, 5.0f, 5.0f, 90, 90, 90);
    qp::natom(1) = 2;
    for (int a = 1; a <= 2; ++a)
        for (int c = 1; c <= qp::NAT_P; ++c) {
            qp::xl(a, c) = 0.0f;
            qp::lp(a, c) = 0;
        }
    qp::ntyp(1) = "MPOL";
    qp::atext(1) = "Fe1";
    qp::ptr(1, 2, 1) = -1;
    const float coef[7] = {0.4f, 12.0f, 0.35f, 4.0f, 0.2f, 1.0f, 0.05f};
    for (int k = 0; k < 28; ++k) qp::ac(k + 1, 1, 1) = coef[k % 7];
    qp::xl(1, 19) = 2.0f;
    qp::xl(1, 20) = 0.5f;
    qp::jbt(1) = 10; // the phase kind whose atoms carry density records
    qp::ntyp(2) = "DIPO";
    qp::atext(2) = "O1";
    qp::n_t(2) = 4;
    qp::sp_pointers(2) = 1;
    qp::n_mul = 1;
    qp::den_nlm(1) = {};
    qp::den_nlm(1).ival(2) = 2;
    qp::xl(2, 19) = 1.0f;
    qp::xl(2, 20) = 1.0f;
    qp::xl(2, 25) = 3.0f;
    ASSERT_EQ(krsl_text_records::open_unit(7, path("list.out"), "replace"), 0);
    qro::phase_reflection_lists(1);
    krsl_text_records::close_unit(7);
    const auto lines = file_lines("list.out");
    for (int a = 1; a <= 2; ++a) {
        const std::string head = std::string(" => Initial magnetic form-factor for atom: ") + std::string(qp::atext(a).view());
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(head.substr(0, 48), 0) == 0 && l.find(a == 1 ? "MPOL" : "DIPO") != std::string::npos; });
        ASSERT_NE(it, lines.end()) << "atom " << a;
        it += 3; // the range line and a blank line
        std::vector<float> values;
        for (int r = 0; r < 10 && it != lines.end(); ++r, ++it) {
            std::istringstream in(*it);
            float v;
            while (in >> v) values.push_back(v);
        }
        ASSERT_EQ(values.size(), 100u) << "atom " << a;
        for (int k = 1; k <= 100; k += 33) {
            const float s = 0.01f * static_cast<float>(k);
            float f1 = 0, f2 = 0;
            if (a == 1) qm_flipr::mpol_ffactor(1, 1, 1, s * s, f1, f2);
            else qm_flipr::mag_ffactor(1, 2, s * s, {1.0f, 0.0f, 0.0f}, f1, f2);
            EXPECT_NEAR(values[static_cast<std::size_t>(k - 1)], f1, 1.0e-5) << "atom " << a << " value " << k;
        }
    }
}

} // namespace
