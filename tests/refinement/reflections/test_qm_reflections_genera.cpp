// Tests of the powder reflection generator reflections_mod::genera: the
// lists of four space groups against cctbx (indices, multiplicities,
// absences, positions), the limits of the pattern and the user's d limit,
// two wavelengths, satellites of a propagation vector, the Laue symbols of
// magnetic phases, phases 9 to 16 and the bound of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace symm = krsl_crystallographic_symmetry;

// One orbit of the fixture: multiplicity, d, 2theta and its members.
struct orbit {
    int mult = 0;
    double d = 0, tth = 0;
    std::set<std::array<int, 3>> members;
};
struct fixture_phase {
    std::string symbol;
    float cell[6] = {};
    std::vector<orbit> orbits;
};

std::vector<fixture_phase> read_fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/powder_reflections/powder_lists_cctbx.txt");
    std::vector<fixture_phase> v;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("phase ", 0) == 0) {
            fixture_phase f;
            const auto bar1 = line.find('|'), bar2 = line.rfind('|');
            f.symbol = line.substr(6, bar1 - 7);
            std::istringstream c(line.substr(bar1 + 1, bar2 - bar1 - 1));
            for (float& x : f.cell) c >> x;
            v.push_back(f);
            continue;
        }
        orbit o;
        std::istringstream s(line);
        std::string colon;
        s >> o.mult >> o.d >> o.tth >> colon;
        std::array<int, 3> h{};
        while (s >> h[0] >> h[1] >> h[2]) o.members.insert(h);
        v.back().orbits.push_back(o);
    }
    return v;
}

class Genera : public powder_test {};

TEST_F(Genera, ListsOfFourGroupsAgreeWithCctbx) {
    const auto phases = read_fixture();
    ASSERT_EQ(phases.size(), 4u);
    for (const auto& ph : phases) {
        SCOPED_TRACE(ph.symbol);
        set_cell(1, ph.cell[0], ph.cell[1], ph.cell[2], ph.cell[3], ph.cell[4], ph.cell[5]);
        set_group(1, ph.symbol);
        rmod::genera(1, qp::maxreflx, 1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
        const auto list = block(1);
        ASSERT_EQ(list.size(), ph.orbits.size());
        std::vector<int> hits(ph.orbits.size(), 0);
        float last = -1.0f;
        for (const auto& r : list) {
            EXPECT_EQ(r.phase, 1);
            EXPECT_EQ(r.wavelength, 1);
            EXPECT_GE(r.position, last) << "sorted by position";
            last = r.position;
            std::size_t found = ph.orbits.size();
            for (std::size_t k = 0; k < ph.orbits.size(); ++k)
                if (ph.orbits[k].members.count({r.h, r.k, r.l})) found = k;
            ASSERT_LT(found, ph.orbits.size()) << r.h << " " << r.k << " " << r.l << " is absent or outside";
            ++hits[found];
            const auto& o = ph.orbits[found];
            EXPECT_EQ(r.mult, o.mult) << r.h << " " << r.k << " " << r.l;
            EXPECT_NEAR(r.position, o.tth, 2e-3) << r.h << " " << r.k << " " << r.l;
            const double st = std::sin(o.tth * 3.14159265358979 / 360.0);
            EXPECT_NEAR(r.col4, st * st, 2e-6);
        }
        for (std::size_t k = 0; k < hits.size(); ++k) EXPECT_EQ(hits[k], 1) << "orbit at " << ph.orbits[k].tth;
    }
}

TEST_F(Genera, UserDLimitCutsTheAngleAndIsReported) {
    // lambda 1.5, d > 2 A: 2theta(max) = 2 asin(0.375) = 44.0486 degrees.
    qp::lamda(1, 1) = qp::lamda(2, 1) = 1.5f;
    qp::thmax(1) = 120.0f;
    qp::dlim(1, 1) = 2.0f;
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(1, "F m -3 m");
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod);
    const auto list = block(1);
    ASSERT_FALSE(list.empty());
    for (const auto& r : list) EXPECT_LE(r.position, 44.0486f);
    // 111 (d 3.136) and 200 (2.715) are in, 220 (d 1.92) is out.
    EXPECT_EQ(list.size(), 2u);
    const auto lines = listing();
    bool reported = false;
    for (const auto& l : lines)
        if (l.find("2Theta(max) =") != std::string::npos) {
            reported = true;
            EXPECT_NE(l.find("44.0486"), std::string::npos) << l;
        }
    EXPECT_TRUE(reported);
}

TEST_F(Genera, TwoWavelengthsListEveryReflectionTwice) {
    qp::lamda(2, 1) = 1.5444f;
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(1, "F m -3 m");
    rmod::genera(1, qp::maxreflx, 1);
    const auto list = block(1);
    int w1 = 0, w2 = 0;
    for (const auto& r : list) (r.wavelength == 1 ? w1 : w2)++;
    EXPECT_EQ(w1, 9);
    EXPECT_EQ(w2, 9);
}

TEST_F(Genera, SatellitesOfOnePropagationVector) {
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    set_group(1, "P m -3 m");
    qp::thmax(1) = 40.0f;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.0f, qp::pvk(1, 1, 2) = 0.0f, qp::pvk(1, 1, 3) = 0.5f;
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod);
    const auto list = block(1);
    // The satellite of the origin: code 0 0 0, ihkl 1, multiplicity 2 (k and -k).
    int origin = 0;
    std::set<std::array<int, 4>> seen;
    for (const auto& r : list) {
        if (r.h == 0 && r.k == 0 && r.l == 0) {
            ++origin;
            EXPECT_EQ(r.ihkl, 1);
            EXPECT_EQ(r.mult, 2);
        }
        EXPECT_TRUE(seen.insert({r.h, r.k, r.l, r.ihkl}).second) << "duplicate " << r.h << r.k << r.l;
    }
    EXPECT_EQ(origin, 1);
    // h = 100 gives the fundamental 100, and the satellites 100+k and -100+k = -(100-k).
    EXPECT_TRUE(seen.count({1, 0, 0, 0}));
    EXPECT_TRUE(seen.count({1, 0, 0, 1}));
    EXPECT_TRUE(seen.count({-1, 0, 0, 1}));
}

TEST_F(Genera, SatellitesOnlyWithIrfMinusOne) {
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    set_group(1, "P m -3 m");
    qp::thmax(1) = 40.0f;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 3) = 0.5f;
    qp::irf(1, 1) = -1;
    rmod::genera(1, qp::maxreflx, 1);
    const auto list = block(1);
    ASSERT_FALSE(list.empty());
    for (const auto& r : list) EXPECT_NE(r.ihkl, 0);
}

TEST_F(Genera, PhaseTenHasNegativeCodesThatDecodeToIt) {
    qp::nphase = 10;
    set_cell(10, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(10, "F m -3 m");
    rmod::genera(1, qp::maxreflx, 10);
    ASSERT_EQ(qp::num_refl(10, 1), 9);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_LT(qp::irefs(i, 1), 0);
        EXPECT_EQ(rmod::decode_irefs(qp::irefs(i, 1)).phase, 10);
    }
}

TEST_F(Genera, TooManyReflectionsIsReportedThroughTheErrorPair) {
    qp::deallocate_all();
    qp::maxreflx = 6;
    qp::allocate_arrays();
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(1, "F m -3 m");
    for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f + 10.0f * static_cast<float>(j - 1);
    qp::npts(1) = 8;
    rmod::genera(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_EQ(rmod::err_refmod_mess.trimmed(), " Too many reflections");
    EXPECT_EQ(qp::num_refl(1, 1), 0) << "the block is not counted";
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "    6  Too many reflections"), lines.end());
}

// A wavelength of 1e-7 A puts some 1e24 reflections below the top of the
// pattern: the estimate (in double, where an int overflows) refuses the list
// at once, before the generator walks the sphere of reflections.
TEST_F(Genera, ListEstimatedFarBeyondTheRoomIsRefusedAtOnce) {
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(1, "F m -3 m");
    for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f + 10.0f * static_cast<float>(j - 1);
    qp::npts(1) = 8;
    qp::lamda(1, 1) = qp::lamda(2, 1) = 1.0e-7f;
    rmod::genera(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_EQ(rmod::err_refmod_mess.trimmed(), " Too many reflections");
    EXPECT_EQ(qp::num_refl(1, 1), 0);
}

// The generator's list fits, but the satellites of a propagation vector
// place three reflections for most of its records: the placement that would
// pass the bound of the pattern's list ends the list through the error pair.
TEST_F(Genera, TooManySatellitesAreReportedThroughTheErrorPair) {
    auto generate = [&](int capacity) {
        qp::deallocate_all();
        qp::maxreflx = capacity;
        qp::allocate_arrays();
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        qp::thmax(1) = 40.0f; // 100, 110, 111: three records
        qp::nvk(1) = 1;
        qp::pvk(1, 1, 1) = 0.0f, qp::pvk(1, 1, 2) = 0.0f, qp::pvk(1, 1, 3) = 0.5f;
        for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f + 10.0f * static_cast<float>(j - 1);
        qp::npts(1) = 8;
        rmod::genera(1, qp::maxreflx, 1);
    };
    generate(6);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_EQ(rmod::err_refmod_mess.trimmed(), " Too many reflections");
    EXPECT_EQ(qp::num_refl(1, 1), 0) << "the block is not counted";
    // With room for them all the same phase builds.
    generate(40);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    EXPECT_GT(qp::num_refl(1, 1), 4);
}

// The estimate of the list is an upper bound (it counts every point of the
// reciprocal lattice in the sphere, twice over the group's order, with a
// margin): a list that fits its room is built whatever the estimate, in an
// acentric group (where the estimate is some four times the count) as in a
// centric one.
TEST_F(Genera, ListThatFitsItsRoomIsBuiltWhateverItsEstimate) {
    struct row {
        const char* symbol;
        float a, b, c;
    };
    const row rows[] = {{"P 1", 10.1f, 11.3f, 12.7f},
                        {"P 2", 14.6f, 16.4f, 18.4f},
                        {"P 21 21 21", 18.6f, 20.4f, 22.4f},
                        {"P -1", 14.6f, 16.4f, 18.4f},
                        {"F m -3 m", 45.0f, 45.0f, 45.0f}};
    for (const row& r : rows) {
        const char* symbol = r.symbol;
        auto generate = [&](int capacity) {
            qp::deallocate_all();
            qp::maxreflx = capacity;
            qp::allocate_arrays();
            set_cell(1, r.a, r.b, r.c, 90, 90, 90);
            set_group(1, symbol);
            qp::thmax(1) = 80.0f;
            qp::ratio(2, 1) = 0.0f; // one wavelength
            qp::lamda(2, 1) = qp::lamda(1, 1);
            for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f * static_cast<float>(j);
            qp::npts(1) = 8;
            rmod::genera(1, qp::maxreflx, 1);
        };
        generate(100000);
        ASSERT_FALSE(rmod::err_refmod) << symbol << rmod::err_refmod_mess.trimmed();
        const int listed = qp::num_refl(1, 1);
        // The room the generator's list needs: the reflections it generated.
        int count = 0;
        const std::string key = " => The number of reflections generated is: ";
        for (const std::string& l : listing())
            if (l.rfind(key, 0) == 0) count = std::stoi(l.substr(key.size()));
        ASSERT_GT(count, 1000) << symbol;
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        // (a placement keeps room for a second wavelength: two places more)
        generate(count + 2);
        EXPECT_FALSE(rmod::err_refmod) << symbol << ": " << rmod::err_refmod_mess.trimmed();
        EXPECT_EQ(qp::num_refl(1, 1), listed) << symbol;
        // One fewer place than reflections: the list is refused.
        generate(count - 1);
        EXPECT_TRUE(rmod::err_refmod) << symbol;
    }
}

// Every Laue class of the settings table gives a symbol that builds a group
// of that class (m-3m among them, as " m -3 m").
TEST(LaueGeneratingSymbol, EveryClassBuildsAGroupOfItsClass) {
    struct row {
        const char* laue;
        const char* symbol;
        const char* built;
    };
    const row rows[] = {{"-1", "P -1", "-1"},          {"2/m", "P 2/m", "2/m"},
                        {"mmm", "P m m m", "mmm"},     {"4/m", "P 4/m", "4/m"},
                        {"4/mmm", "P 4/m m m", "4/mmm"}, {"-3", "P -3", "-3"},
                        {"-3m1", "P -3 m 1", "-3m1"},  {"-31m", "P -3 1 m", "-31m"},
                        {"6/m", "P 6/m", "6/m"},       {"6/mmm", "P 6/m m m", "6/mmm"},
                        {"m-3", "P m -3", "m-3"},      {"m-3m", "P m -3 m", "m-3m"},
                        {"m3m", "P m -3 m", "m-3m"},   {"xyz", "P -1", "-1"}};
    for (const auto& r : rows) {
        const std::string s = reflections_mod::laue_generating_symbol("P", r.laue);
        EXPECT_EQ(s, r.symbol) << r.laue;
        symm::space_group_type g;
        symm::set_spacegroup(s, g);
        ASSERT_FALSE(symm::err_symm) << s << ": " << symm::err_symm_mess.trimmed();
        EXPECT_EQ(g.laue.trimmed(), r.built) << s;
    }
    EXPECT_EQ(reflections_mod::laue_generating_symbol("F", "m-3m"), "F m -3 m");
}

TEST_F(Genera, MagneticPhaseGeneratesWithItsLaueClass) {
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    set_group(1, "F d -3 m");
    qp::jbt(1) = 10;
    qp::mag_grp(1) = true;
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    // F m -3 m keeps 200, which the d glide of F d -3 m removes.
    bool has200 = false;
    for (const auto& r : block(1)) has200 |= (std::abs(r.h) + std::abs(r.k) + std::abs(r.l) == 2 && r.mult == 6);
    EXPECT_TRUE(has200);
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " => Only Lattice reflection conditions are considered (magnetic phase)"),
              lines.end());
}

// A generating group without operators (a Shubnikov phase whose magnetic
// group was never built, an ordinary record left empty) would give the
// reflections of P 1: the phase is refused by a message that names it,
// and nothing of its block is counted.
TEST_F(Genera, GroupWithoutOperatorsIsRefusedNamingThePhase) {
    set_cell(1, 4.758f, 4.758f, 12.994f, 90, 90, 120);
    qp::phsnm(1) = "Al2O3 corundum";
    struct row {
        bool shubnikov;
        std::string message;
    };
    const row rows[] = {
        {true, " => Phase 1 (Al2O3 corundum): its magnetic space group has no operators; no reflections are generated"},
        {false, " => Phase 1 (Al2O3 corundum): its space group has no operators; no reflections are generated"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.shubnikov);
        set_group(1, "R -3 c");
        qp::mspg(1) = symm::magnetic_space_group_type{};
        if (!r.shubnikov) qp::spgr(1) = symm::space_group_type{};
        qp::gshubnikov(1) = r.shubnikov;
        rmod::genera(1, qp::maxreflx, 1);
        EXPECT_TRUE(rmod::err_refmod);
        EXPECT_EQ(rmod::err_refmod_mess.trimmed(), r.message);
        EXPECT_EQ(qp::num_refl(1, 1), 0);
    }
    // The group of the symbol generates the list of R -3 c.
    set_group(1, "R -3 c");
    qp::gshubnikov(1) = false;
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    EXPECT_GT(qp::num_refl(1, 1), 0);
    int general = 0; // reflections of the general orbit of the Laue class -3m: 12 members
    for (const auto& r : block(1)) general += r.mult == 12 ? 1 : 0;
    EXPECT_GT(general, 0);
}

TEST_F(Genera, SymbolThatDoesNotBuildSetsTheErrorPair) {
    set_cell(1, 5.4309f, 5.4309f, 5.4309f, 90, 90, 90);
    qp::isym(1) = 1;
    qp::symb(1) = "P m - 3 m";
    rmod::genera(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_NE(rmod::err_refmod_mess.trimmed().find("P m - 3 m"), std::string::npos)
        << rmod::err_refmod_mess.trimmed();
    EXPECT_EQ(qp::num_refl(1, 1), 0);
}

} // namespace

namespace {

using namespace quelmark_test;

// A profile-matching phase of constant scale without atoms: the starting
// intensity from the pattern, over the geometric and the sample factors and
// the multiplicity.  With atoms the structure factors are needed, which this
// build does not have: the error pair says so.
TEST_F(Genera, StartingIntensityOfProfileMatching) {
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    set_group(1, "P m -3 m");
    qp::jbt(1) = 2;
    qp::par(1, 1, 1) = 0.25f;
    for (int j = 1; j <= 8; ++j) {
        qp::y(j, 1) = 150.0f;
        qp::bk(j, 1) = 50.0f;
    }
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    const double rho0 = 64.0 * 0.8772982 * 10.0 / std::pow(1.5406, 3);
    int i = 0;
    for (const auto& r : block(1)) {
        ++i;
        const double sin2 = r.col4, cos = std::sqrt(1 - sin2);
        const double v = 100.0 * r.fwhm / std::max(1.0, rho0 * sin2 * cos);
        EXPECT_FLOAT_EQ(qp::corr(i, 1), 1.0f);
        EXPECT_NEAR(qp::ff(i, 1), v / (r.mult * r.lp * 0.25), 1e-4 * qp::ff(i, 1)) << i;
    }
    // With atoms the run set-up gives the starting intensities from the
    // structure factors, once the scattering data of the atoms are set: the
    // list is made, its intensities left at zero.
    qp::natom(1) = 2;
    rmod::genera(1, qp::maxreflx, 1);
    EXPECT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    for (int k = 1; k <= qp::num_refl(1, 1); ++k) EXPECT_EQ(qp::ff(k, 1), 0.0f) << k;
}

} // namespace

namespace {

using namespace quelmark_test;

// Time of flight: the lower d limit is thmin/Dtt1 lowered by its margin
// (0.65 becomes 0.55, 0.12 becomes 0.1, never below 0.1), the upper one
// thmax/Dtt1; positions Dtt1 d, column 4 the d-spacing.
TEST_F(Genera, TimeOfFlightLimitsInD) {
    set_group(1, "P m -3 m");
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 10000.0f;
    qp::glb(9, 1) = 1.6f;
    // a, thmin, the lower d limit, the largest d below 3 A (110 of a = 4, 100 of a = 2).
    const struct {
        float a, thmin, dmin, dmax;
    } rows[] = {{4.0f, 6500.0f, 0.55f, 2.8284271f}, {2.0f, 1200.0f, 0.1f, 2.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.thmin);
        set_cell(1, r.a, r.a, r.a, 90, 90, 90);
        qp::thmin(1) = r.thmin;
        qp::thmax(1) = 30000.0f;
        rmod::genera(1, qp::maxreflx, 1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
        const auto list = block(1);
        ASSERT_FALSE(list.empty());
        float dlo = 1e9f, dhi = 0.0f;
        for (const auto& x : list) {
            EXPECT_NEAR(x.position, 10000.0f * x.col4, 0.05f);
            dlo = std::min(dlo, x.col4);
            dhi = std::max(dhi, x.col4);
        }
        EXPECT_GE(dlo, r.dmin - 1e-4f);
        EXPECT_LT(dlo, r.dmin + 0.02f);
        EXPECT_LE(dhi, 3.0f);
        EXPECT_NEAR(dhi, r.dmax, 1e-4f);
    }
}

// A special reflection of the phase: its position gets spec_ref and the
// number of its first parameter, the others none.
TEST_F(Genera, SpecialReflectionIsMarked) {
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    set_group(1, "P m -3 m");
    qp::hkl_sp.allocate(1, 4, 1, 200, 1, 1, 1, 1);
    qp::nref_sp(1, 1) = 2;
    const int sp[2][4] = {{2, 0, 0, 0}, {1, 1, 0, 0}};
    for (int js = 1; js <= 2; ++js)
        for (int c = 1; c <= 4; ++c) qp::hkl_sp(c, js, 1, 1) = sp[js - 1][c - 1];
    qp::lastused(1) = 109;
    rmod::genera(1, qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod);
    int marked = 0;
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto c = rmod::decode_irefs(qp::irefs(i, 1));
        const bool is200 = c.h == 2 && c.k == 0 && c.l == 0, is110 = c.h == 1 && c.k == 1 && c.l == 0;
        EXPECT_EQ(static_cast<bool>(qp::spec_ref(i, 1)), is200 || is110) << c.h << c.k << c.l;
        if (is200) {
            EXPECT_EQ(qp::icod(i, 1), 110);
        }
        if (is110) {
            EXPECT_EQ(qp::icod(i, 1), 115);
        }
        marked += is200 || is110;
    }
    EXPECT_EQ(marked, 2);
    qp::hkl_sp.deallocate();
}

} // namespace

namespace {

using namespace quelmark_test;

// Energy, Q and S patterns: positions Dtt1/d, 2 pi/d and 1/d inside the
// range of the pattern, widths finite and positive, the geometric factor d^2
// for energy and 1 where no Bragg angle exists.
TEST_F(Genera, EnergyQAndSUnits) {
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    set_group(1, "P m -3 m");
    qp::npro(1, 1) = 7;
    qp::dtt1(1) = 20.0f;
    const struct {
        int unit;
        float lo, hi;
    } rows[] = {{2, 8.0f, 40.0f}, {3, 2.0f, 8.0f}, {4, 0.3f, 1.2f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.unit);
        qp::ixunit(1) = r.unit;
        qp::thmin(1) = r.lo;
        qp::thmax(1) = r.hi;
        rmod::genera(1, qp::maxreflx, 1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
        const auto list = block(1);
        ASSERT_FALSE(list.empty());
        for (const auto& x : list) {
            const float d = x.col4;
            const float expected = r.unit == 2 ? 20.0f / d : (r.unit == 3 ? 6.2831853f / d : 1.0f / d);
            EXPECT_NEAR(x.position, expected, 1e-4f * expected);
            EXPECT_GE(x.position, r.lo * 0.9999f);
            EXPECT_LE(x.position, r.hi * 1.0001f);
            EXPECT_TRUE(std::isfinite(x.fwhm));
            EXPECT_GT(x.fwhm, 0.0f);
            EXPECT_NEAR(x.lp, r.unit == 2 ? d * d : 1.0f, 1e-5f);
        }
    }
}

} // namespace
