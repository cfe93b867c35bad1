// The powder-profile CIF of a pattern: laboratory X-rays, synchrotron
// X-rays with satellites, constant-wavelength neutrons, time of flight and
// energy dispersion against their golden files (the writer's own output,
// read through and passed by gemmi, PyCifRW and cctbx when made; rewritten
// when KRSL_WRITE_GOLDEN is set), the same files and an empty pattern read
// by those readers, and the rules a user relies on: the zero shift taken off
// the range and every abscissa, points inside excluded regions left out
// with their numbers kept, reflections of the second wavelength never
// listed, a value per data name in every row of a loop (wide satellite
// indices and energies included), no loop without rows, one block per file
// whatever was written before, and a file that cannot be opened stopping
// the run with its name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cif/QM_CIF_Profile.h"
#include "cif_readers.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "refinement/test_refinement_support.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"

namespace {

namespace fs = std::filesystem;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace q2c = quelmark_to_cif;

fs::path profile_golden_dir() { return fs::path(KRSL_FIXTURE_DIR) / "cif" / "profile"; }

struct profile_reflection {
    int phase, wavelength, h, k, l, satellite, mult;
    float pos, d, fobs, fcalc, phase_rad;
};

// One pattern of the tests: six points from x0 in steps, R-factors, and
// the reflections given.
struct profile_case {
    const char* name;
    const char* data;
    int job, unit;
    float lambda, x0, step, zero;
    std::vector<std::pair<float, float>> excluded;
    std::vector<profile_reflection> reflections;
};

class CifProfile : public quelmark_test::run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 2;
        qp::maxpoint = 12;
        qp::maxreflx = 10;
        qp::maxparam = 20;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        quelmark_util::dat_tim = "   Date: 28/12/2026  Time: 16:35:10.123";
        clear();
    }
    void TearDown() override {
        clear();
        run_folder_test::TearDown();
    }
    static void clear() {
        for (int g = 1; g <= qp::NPATT; ++g) {
            qp::jobtyp(g) = qp::ixunit(g) = qp::nexcrg(g) = qp::npts(g) = 0;
            qp::glb(1, g) = qp::zero_i(g) = qp::dtt1(g) = 0.0f;
            qi::filedat(g) = "";
            for (int p = 1; p <= qp::NPHT; ++p) qp::num_refl(p, g) = 0;
        }
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::nvk(p) = 0;
            qp::sup_spc(p) = false;
        }
    }
    // Fills pattern g from the case.
    static void set_pattern(int g, const profile_case& c) {
        qi::filedat(g) = c.data;
        qp::jobtyp(g) = c.job;
        qp::ixunit(g) = c.unit;
        qp::lamda(1, g) = c.lambda;
        qp::thmin(g) = c.x0;
        qp::step(g) = c.step;
        qp::thmax(g) = c.x0 + 5.0f * c.step;
        qp::glb(1, g) = c.zero;
        if (c.unit == 1) {
            qp::zero_i(g) = 5.0f;
            qp::dtt1(g) = 6000.0f;
        }
        qp::nexcrg(g) = static_cast<int>(c.excluded.size());
        for (std::size_t j = 0; j < c.excluded.size(); ++j) {
            qp::alow(static_cast<int>(j) + 1, g) = c.excluded[j].first;
            qp::ahigh(static_cast<int>(j) + 1, g) = c.excluded[j].second;
        }
        qp::r_patt(g) = 8.25f;
        qp::r_wpatt(g) = 11.5f;
        qp::rx1(g) = 7.125f;
        qp::cr_patt(g) = 14.5f;
        qp::cr_wpatt(g) = 16.75f;
        qp::r_expected(g) = 10.375f;
        qp::chi2(g) = 2.6055f;
        qp::cchi2(g) = 2.5f;
        qp::npts(g) = 6;
        for (int i = 1; i <= 6; ++i) {
            qp::txv(i, g) = c.x0 + static_cast<float>(i - 1) * c.step;
            qp::y(i, g) = 100.0f * static_cast<float>(i) + 0.5f;
            qp::var(i, g) = i == 2 ? 0.0f : qp::y(i, g);
            qp::yc(i, g) = 98.0f * static_cast<float>(i);
            qp::bk(i, g) = 40.25f;
        }
        for (std::size_t r = 0; r < c.reflections.size(); ++r) {
            const profile_reflection& x = c.reflections[r];
            const int i = static_cast<int>(r) + 1;
            qp::irefs(i, g) = reflections_mod::encode_irefs(x.phase, x.wavelength, x.h, x.k, x.l);
            qp::ihkl(i, g) = x.satellite;
            qp::mlt(i, g) = x.mult;
            qp::refs(i, 2, g) = x.pos;
            qp::refs(i, 4, g) = x.d;
            qp::fobs(i, g) = x.fobs;
            qp::ff(i, g) = x.fcalc;
            qp::phasen(i, g) = x.phase_rad;
            ++qp::num_refl(x.phase, g);
        }
    }
    static std::vector<std::string> lines(const std::string& name) {
        return krsl_test::lines_of(krsl_test::slurp(name));
    }
    void expect_golden(const std::string& name) const {
        const fs::path g = profile_golden_dir() / name;
        if (std::getenv("KRSL_WRITE_GOLDEN")) {
            fs::create_directories(profile_golden_dir());
            fs::copy_file(dir / name, g, fs::copy_options::overwrite_existing);
        }
        const std::vector<std::string> have = lines(path(name)), want = lines(g.string());
        ASSERT_FALSE(want.empty()) << "no golden file " << g;
        ASSERT_EQ(have.size(), want.size()) << name;
        for (std::size_t i = 0; i < have.size(); ++i) EXPECT_EQ(have[i], want[i]) << name << " line " << i + 1;
    }
};

// The rows of each loop of a file: the data names of the loop and its rows
// (up to the next blank line or data name).
struct profile_loop {
    std::vector<std::string> names, rows;
};
std::vector<profile_loop> profile_loops(const std::vector<std::string>& file) {
    std::vector<profile_loop> loops;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (krsl_test::words(file[i]) != std::vector<std::string>{"loop_"}) continue;
        profile_loop l;
        std::size_t j = i + 1;
        for (; j < file.size(); ++j) {
            const std::vector<std::string> w = krsl_test::words(file[j]);
            if (w.size() == 1 && w[0][0] == '_') l.names.push_back(w[0]);
            else if (!w.empty()) break;
        }
        for (; j < file.size(); ++j) {
            const std::vector<std::string> w = krsl_test::words(file[j]);
            if (w.empty() || w[0][0] == '_' || w[0][0] == '#') break;
            l.rows.push_back(file[j]);
        }
        loops.push_back(l);
    }
    return loops;
}

std::vector<std::string> starting_with(const std::vector<std::string>& file, const std::string& begin) {
    std::vector<std::string> v;
    for (const std::string& l : file)
        if (l.rfind(begin, 0) == 0) v.push_back(l);
    return v;
}

// Corundum-like reflections of phase 1 (pos in x units of the case) and
// satellites of a phase 2 with a propagation vector.
std::vector<profile_case> golden_cases() {
    const float rad = 0.5f;
    return {
        {"lab_xray", "corundum", 0, 0, 1.5406f, 10.0f, 0.02f, 0.05f, {{10.03f, 10.05f}},
         {{1, 1, 0, 1, 2, 0, 6, 9.96f, 3.4797f, 1234.5f, 1200.25f, 0.0f},
          {1, 2, 0, 1, 2, 0, 6, 9.98f, 3.4797f, 1234.5f, 1200.25f, 0.0f},    // second wavelength: not listed
          {1, 1, 1, 0, 4, 0, 6, 10.04f, 2.5508f, 2500.0f, 2480.0f, rad},    // inside the excluded region
          {1, 1, 1, 1, 0, 0, 6, 10.01f, 2.3795f, 1800.0f, 1810.5f, -3.14159f},
          {1, 1, 1, 1, 3, 0, 12, 12.0f, 2.0853f, 50.0f, 48.0f, 0.0f}}},  // beyond the range
        {"synchrotron", "../beamline/ID22 sample", 0, 0, 0.41f, 3.0f, 0.005f, -0.002f, {},
         {{1, 1, 0, 1, 2, 0, 6, 2.99f, 3.4797f, 1234.5f, 1200.25f, 0.0f},     // below the range, listed
          {2, 1, 1, 0, 0, 1, 2, 3.01f, 2.8f, 12.5f, 13.0f, 0.0f},            // (1, 0, 0.5)
          {2, 1, -11, 0, -10, 2, 2, 3.02f, 1.1f, 0.25f, 0.5f, 0.0f},         // (-10.5, 0, -10.5)
          {2, 1, 2, 1, 0, 0, 4, 3.02f, 1.9f, 7.0f, 7.5f, 1.0f}}},
        {"neutrons", "d1b", 1, 0, 1.594f, 20.0f, 0.1f, 0.0f, {},
         {{1, 1, 0, 1, 2, 0, 6, 20.1f, 3.4797f, 123.0f, 120.0f, 0.0f}}},
        {"time_of_flight", "hrpd_bank1", -1, 1, 0.0f, 20000.0f, 10.0f, 2.0f, {{20018.0f, 20022.0f}},
         {{1, 1, 1, 1, 3, 0, 12, 20030.0f, 3.3f, 40.0f, 41.0f, 0.0f}}},
        {"energy", "edx_det", 0, 2, 0.0f, 20.0f, 0.01f, 0.001f, {},
         {{1, 1, 0, 1, 2, 0, 6, 20.02f, 3.4797f, 123.0f, 120.0f, 0.0f}}},
    };
}

void set_satellite_phase() {
    qp::nvk(2) = 2;
    const float k[2][3] = {{0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
    for (int j = 1; j <= 2; ++j)
        for (int c = 1; c <= 3; ++c) qp::pvk(2, j, c) = k[j - 1][c - 1];
}

TEST_F(CifProfile, EachRadiationAgainstItsGoldenFileAndTheReaders) {
    std::vector<std::string> files;
    for (const profile_case& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        clear();
        set_pattern(1, c);
        if (std::string(c.name) == "synchrotron") set_satellite_phase();
        const std::string name = std::string(c.name) + "_prof.cif";
        q2c::write_cif_powder_profile(name, 1);
        expect_golden(name);
        files.push_back(name);
        const std::vector<std::string> f = lines(path(name));
        // One block; every loop has rows and a value per data name in each.
        EXPECT_EQ(starting_with(f, "data_").size(), 1u);
        for (const profile_loop& l : profile_loops(f)) {
            EXPECT_FALSE(l.rows.empty());
            for (const std::string& r : l.rows) EXPECT_EQ(krsl_test::words(r).size(), l.names.size()) << r;
        }
        EXPECT_EQ(starting_with(f, "_diffrn_measurement_device_type ?").size(), 1u);
        EXPECT_EQ(starting_with(f, "_diffrn_radiation_wavelength ").size(), c.unit == 0 ? 1u : 0u);
        // No data name stands alone outside a loop.
        for (std::size_t i = 0; i + 1 < f.size(); ++i) {
            const std::vector<std::string> w = krsl_test::words(f[i]);
            if (w.size() != 1 || w[0][0] != '_' || w[0] == "_pd_proc_ls_background_function" ||
                w[0] == "_exptl_absorpt_process_details" || w[0] == "_pd_proc_ls_profile_function" ||
                w[0] == "_exptl_special_details" || w[0] == "_pd_proc_info_excluded_regions" ||
                w[0] == "_pd_instr_location" || w[0] == "_pd_meas_special_details")
                continue;
            bool in_loop = false;
            for (std::size_t j = i; j-- > 0;) {
                const std::vector<std::string> v = krsl_test::words(f[j]);
                if (v.empty()) break;
                if (v[0] == "loop_") in_loop = true;
            }
            EXPECT_TRUE(in_loop) << "line " << i + 1 << ": " << f[i];
        }
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok", "gemmi").size(), files.size()) << r.text();
}

TEST_F(CifProfile, ZeroShiftExcludedPointsAndReflectionsOfTheRange) {
    set_pattern(1, golden_cases()[0]);
    q2c::write_cif_powder_profile("lab_prof.cif", 1);
    const std::vector<std::string> f = lines(path("lab_prof.cif"));
    EXPECT_EQ(starting_with(f, "data_corundum").size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_block_id    corundum").size(), 1u);
    EXPECT_EQ(starting_with(f, "_audit_creation_date  28/12/2026  ").size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_meas_2theta_range_min ")[0], "_pd_meas_2theta_range_min      10.000000");
    EXPECT_EQ(starting_with(f, "_pd_proc_2theta_range_min ")[0], "_pd_proc_2theta_range_min       9.950000");
    EXPECT_EQ(starting_with(f, "_pd_proc_2theta_range_max ")[0], "_pd_proc_2theta_range_max      10.050000");
    EXPECT_EQ(starting_with(f, "_diffrn_radiation_wavelength ")[0], "_diffrn_radiation_wavelength            1.5406");
    EXPECT_EQ(starting_with(f, "_pd_proc_ls_prof_wR_factor ")[0], "_pd_proc_ls_prof_wR_factor              11.5000");
    const std::vector<profile_loop> l = profile_loops(f);
    ASSERT_EQ(l.size(), 2u);
    // Point 3 (10.04) lies inside [10.03, 10.05]; the others keep their numbers.
    ASSERT_EQ(l[0].rows.size(), 5u);
    const std::vector<std::string> ids = {"1", "2", "4", "5", "6"};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(krsl_test::words(l[0].rows[k])[0], ids[k]);
    // Columns: number i6, abscissa minus the zero shift in columns 10-17,
    // the observed intensity from column 21; point 2 has no variance.
    EXPECT_EQ(l[0].rows[0].substr(0, 20), "     1     9.9500   ");
    EXPECT_EQ(l[0].rows[1].substr(0, 29), "     2     9.9700    200.500 ");
    EXPECT_EQ(l[0].rows[2].substr(20, 9), " 400(20) ");
    EXPECT_EQ(l[0].rows[0].size(), 132u);
    EXPECT_EQ(starting_with(f, "_pd_proc_number_of_points")[0], "_pd_proc_number_of_points      5");
    // Reflections: the second wavelength, the excluded region and the one
    // beyond thmax - zero are not listed; below thmin - zero (9.96 > 9.95) is.
    ASSERT_EQ(l[1].rows.size(), 2u);
    EXPECT_EQ(l[1].rows[0], "   0   1   2  6  1  o       1234.5000     1200.2500    0.00   3.47970");
    EXPECT_EQ(krsl_test::words(l[1].rows[1])[9], "2.37950");
    EXPECT_EQ(krsl_test::words(l[1].rows[1])[8], "-180.00");
}

// What the final pass measured: the observed F^2 of a measured reflection
// in place of the stored fobs, and no row for a reflection that no point
// measures (which the loop gave as observed with F^2 0), nor for one the
// pass did not reach.
TEST_F(CifProfile, ReflectionsTakeTheObservedValuesOfThePass) {
    // The laboratory case lists reflections 1 (0 1 2) and 4 (1 1 0) of its
    // five; the pass measured 1 (F^2 7.25) and no point measured 4.
    set_pattern(1, golden_cases()[0]);
    // The one reflection row of the file written with what the pass kept.
    auto only_row = [&](const std::string& name, const std::vector<q2c::profile_reflection_type>& kept) {
        q2c::write_cif_powder_profile(name, 1, kept);
        const std::vector<profile_loop> l = profile_loops(lines(path(name)));
        return l.size() == 2u && l[1].rows.size() == 1u ? l[1].rows[0] : std::string("(not one row)");
    };
    // The phase is the one the pass kept (pi/2), not phasen, which the
    // extraction of a profile-matching phase fills by its count.
    std::vector<q2c::profile_reflection_type> seen(5, {true, 7.25f, 1.5707964f});
    seen[3].measured = false;
    qp::phasen(1, 1) = 1.0f;
    EXPECT_EQ(only_row("pass_prof.cif", seen), "   0   1   2  6  1  o          7.2500     1200.2500   90.00   3.47970");
    // A profile-matching phase has no structure factor: its phase is "?".
    qp::jbt(1) = 2;
    EXPECT_EQ(only_row("matching_prof.cif", seen), "   0   1   2  6  1  o          7.2500     1200.2500        ?   3.47970");
    qp::jbt(1) = 0;
    // A list that ends before reflection 4: the pass did not reach it.
    EXPECT_EQ(only_row("short_prof.cif", std::vector<q2c::profile_reflection_type>(3, {true, 0.5f})).substr(0, 12),
              "   0   1   2");
    // No reflection measured: no reflection loop, the file still read.
    q2c::write_cif_powder_profile("none_prof.cif", 1, std::vector<q2c::profile_reflection_type>(5));
    EXPECT_EQ(profile_loops(lines(path("none_prof.cif"))).size(), 1u);
    const cif_readers::outcome r =
        cif_readers::check(dir, {"pass_prof.cif", "matching_prof.cif", "short_prof.cif", "none_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok", "gemmi").size(), 4u) << r.text();
}

TEST_F(CifProfile, SatellitesAndWideIndicesKeepOneValuePerName) {
    set_pattern(1, golden_cases()[1]);
    set_satellite_phase();
    // Phase 3: superspace, entry 1 of its list (1, 2, 0, -1) with k = (0.1, 0, 0.3).
    qp::sup_spc(3) = true;
    qp::pvk(3, 1, 1) = 0.1f;
    qp::pvk(3, 1, 3) = 0.3f;
    auto& list = qp::supref(3, 1);
    list.nref = 1;
    list.ref.allocate(1, 1);
    list.ref(1).h.allocate(1, 4);
    const int hs[4] = {1, 2, 0, -1};
    for (int k = 1; k <= 4; ++k) list.ref(1).h(k) = hs[k - 1];
    qp::irefs(5, 1) = reflections_mod::encode_irefs(3, 1, 1, 2, 0);
    qp::ihkl(5, 1) = 1;
    qp::mlt(5, 1) = 2;
    qp::refs(5, 2, 1) = 3.02f;
    qp::refs(5, 4, 1) = 1.5f;
    qp::num_refl(3, 1) = 1;
    q2c::write_cif_powder_profile("sat_prof.cif", 1);
    const std::vector<std::string> f = lines(path("sat_prof.cif"));
    EXPECT_EQ(starting_with(f, "data_ID22_sample").size(), 1u);
    const std::vector<profile_loop> l = profile_loops(f);
    ASSERT_EQ(l.size(), 2u);
    ASSERT_EQ(l[1].rows.size(), 5u);
    using V = std::vector<std::string>;
    auto indices = [&](int r) {
        const V w = krsl_test::words(l[1].rows[static_cast<std::size_t>(r)]);
        return V(w.begin(), w.begin() + 5);
    };
    EXPECT_EQ(indices(0), (V{"0", "1", "2", "6", "1"}));
    EXPECT_EQ(indices(1), (V{"1.0000", "0.0000", "0.5000", "2", "2"}));
    EXPECT_EQ(indices(2), (V{"-10.5000", "0.0000", "-10.5000", "2", "2"}));
    EXPECT_EQ(indices(3), (V{"2", "1", "0", "4", "2"}));
    EXPECT_EQ(indices(4), (V{"0.9000", "2.0000", "-0.3000", "2", "3"}));
    EXPECT_EQ(l[1].rows[1].substr(0, 24), "  1.0000  0.0000  0.5000");
    for (const std::string& r : l[1].rows) EXPECT_EQ(krsl_test::words(r).size(), 10u) << r;
}

TEST_F(CifProfile, TimeOfFlightAndEnergyWriteTheirAbscissaInTheLoopOnly) {
    const std::vector<profile_case> cases = golden_cases();
    set_pattern(1, cases[3]);
    set_pattern(2, cases[4]);
    q2c::write_cif_powder_profile("tof_prof.cif", 1);
    q2c::write_cif_powder_profile("edx_prof.cif", 2);
    const std::vector<std::string> tof = lines(path("tof_prof.cif")), edx = lines(path("edx_prof.cif"));
    // The d-spacing name only in the loop; d = (t - zero - zero_i) / dtt1.
    EXPECT_EQ(starting_with(tof, "_pd_proc_d_spacing").size(), 1u);
    EXPECT_TRUE(starting_with(tof, "_diffrn_radiation_probe").empty());
    const std::vector<profile_loop> lt = profile_loops(tof);
    ASSERT_EQ(lt.size(), 2u);
    EXPECT_EQ(lt[0].names[1], "_pd_proc_d_spacing");
    ASSERT_EQ(lt[0].rows.size(), 5u); // 20020 excluded
    EXPECT_EQ(lt[0].rows[0].substr(0, 20), "     1     3.3322   ");
    EXPECT_EQ(krsl_test::words(lt[0].rows[2])[0], "4");
    // Energy: eV in the abscissa column, column 20 blank before the intensity.
    EXPECT_EQ(starting_with(edx, "_pd_proc_energy_incident").size(), 1u);
    EXPECT_EQ(starting_with(edx, "_diffrn_radiation_probe")[0], "_diffrn_radiation_probe                x-rays ");
    const std::vector<profile_loop> le = profile_loops(edx);
    ASSERT_EQ(le.size(), 2u);
    ASSERT_EQ(le[0].rows.size(), 6u);
    EXPECT_EQ(le[0].rows[0].substr(0, 29), "     1   19999.0000  100(10) ");
    for (const std::string& r : le[0].rows) EXPECT_EQ(krsl_test::words(r).size(), 5u) << r;
}

TEST_F(CifProfile, RadiationProbeByJobType) {
    const std::pair<int, const char*> rows[] = {{0, "x-rays"}, {2, "x-rays"}, {1, "neutrons"}, {3, "neutrons"},
                                                {4, "electrons"}, {-4, "electrons"}, {-1, ""}, {-2, ""}, {-3, ""}};
    for (const auto& [job, probe] : rows) {
        SCOPED_TRACE(job);
        clear();
        profile_case c = golden_cases()[2];
        c.job = job;
        set_pattern(1, c);
        q2c::write_cif_powder_profile("probe_prof.cif", 1);
        const std::vector<std::string> p = starting_with(lines(path("probe_prof.cif")), "_diffrn_radiation_probe");
        if (*probe == '\0') {
            EXPECT_TRUE(p.empty());
        } else {
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(krsl_test::words(p[0])[1], probe);
        }
    }
}

TEST_F(CifProfile, EmptyPatternWritesNoLoopAndIsRead) {
    profile_case c = golden_cases()[2];
    c.data = "";
    c.reflections.clear();
    set_pattern(1, c);
    qp::npts(1) = 0;
    q2c::write_cif_powder_profile("empty_prof.cif", 1);
    const std::vector<std::string> f = lines(path("empty_prof.cif"));
    EXPECT_TRUE(profile_loops(f).empty());
    EXPECT_EQ(starting_with(f, "data_profile").size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_block_id      ?").size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_proc_number_of_points")[0], "_pd_proc_number_of_points      0");
    const cif_readers::outcome r = cif_readers::check(dir, {"empty_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

TEST_F(CifProfile, EveryCallWritesOneFileWithOneBlock) {
    set_pattern(1, golden_cases()[2]);
    // A file already connected to a unit (with text of its own) is closed
    // and replaced; a second call replaces the first block.
    ASSERT_EQ(ktr::open_unit(61, path("twice_prof.cif"), "replace"), 0);
    ktr::write_line(61, "left over");
    q2c::write_cif_powder_profile("twice_prof.cif", 1);
    q2c::write_cif_powder_profile("twice_prof.cif", 1);
    EXPECT_FALSE(ktr::unit_opened(61));
    EXPECT_EQ(ktr::unit_of_file("twice_prof.cif"), -1);
    const std::vector<std::string> f = lines(path("twice_prof.cif"));
    EXPECT_EQ(starting_with(f, "data_").size(), 1u);
    EXPECT_TRUE(starting_with(f, "left over").empty());
    EXPECT_EQ(f.front(), " ");
    EXPECT_EQ(starting_with(f, "# Powder diffraction pattern number   1").size(), 1u);
}

// A run whose date text holds no date writes "?" as the audit date, a
// value every reader takes; the instrument block ends with its record of
// five blanks, the radiation records follow it.
TEST_F(CifProfile, AuditDateWithoutADateAndTheEndOfTheInstrumentBlock) {
    set_pattern(1, golden_cases()[2]);
    for (const char* stamp : {"", "   Date:      Time: 16:35:10.123", "no date at all"}) {
        SCOPED_TRACE(stamp);
        quelmark_util::dat_tim = stamp;
        q2c::write_cif_powder_profile("nodate_prof.cif", 1);
        const std::vector<std::string> f = lines(path("nodate_prof.cif"));
        const std::vector<std::string> audit = starting_with(f, "_audit_creation_date");
        ASSERT_EQ(audit.size(), 1u);
        EXPECT_EQ(audit[0], "_audit_creation_date ?");
        std::size_t probe = 0;
        while (probe < f.size() && f[probe].rfind("_diffrn_radiation_probe", 0) != 0) ++probe;
        ASSERT_TRUE(probe > 0 && probe < f.size());
        EXPECT_EQ(f[probe - 1], "     ");
        EXPECT_EQ(f[probe - 2], std::string(92, ' '));
        const cif_readers::outcome r = cif_readers::check(dir, {"nodate_prof.cif"});
        ASSERT_TRUE(r.passed) << r.text();
        if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    }
}

// Values beyond the fixed fields of their items: a chi-square of 10^7 in
// f12.4 and a calculated intensity of 2.5 10^9 in f14.4 were asterisks,
// which every reader took for a text; they take the exponent form of the
// field's width, and a chi-square that is not finite is unknown.
TEST_F(CifProfile, ValuesBeyondTheirFieldsKeepTheirNumber) {
    set_pattern(1, golden_cases()[0]);
    ASSERT_GE(qp::num_refl(1, 1), 1);
    qp::chi2(1) = 1.5e7f;
    qp::cchi2(1) = std::numeric_limits<float>::quiet_NaN();
    qp::r_wpatt(1) = 12345678.0f;
    qp::ff(1, 1) = 2.5e9f;
    // A calculated intensity that is not finite and a background too wide
    // for f18.4 (points 4 and 5; point 3 is excluded) were NaN and asterisks.
    qp::yc(4, 1) = std::numeric_limits<float>::quiet_NaN();
    qp::bk(5, 1) = 2.5e15f;
    q2c::write_cif_powder_profile("wide_prof.cif", 1);
    const std::vector<std::string> f = lines(path("wide_prof.cif"));
    EXPECT_EQ(starting_with(f, "_pd_proc_ls_prof_chi2           " + std::string("  1.5000E+07")).size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_proc_ls_prof_echi2          " + std::string(11, ' ') + "?").size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_proc_ls_prof_wR_factor         " + std::string("  1.2346E+07")).size(), 1u);
    EXPECT_EQ(starting_with(f, "_pd_proc_ls_prof_R_factor          " + std::string("      8.2500")).size(), 1u);
    int wide = 0;
    for (const std::string& l : f) {
        // (The comment of the character set holds every ASCII mark.)
        if (l.rfind("#", 0) != 0) EXPECT_EQ(l.find('*'), std::string::npos) << l;
        wide += l.find("2.5000E+09") != std::string::npos;
    }
    EXPECT_EQ(wide, 1);
    const std::vector<std::string> p4 = starting_with(f, "     4 "), p5 = starting_with(f, "     5 ");
    ASSERT_EQ(p4.size(), 1u);
    ASSERT_EQ(p5.size(), 1u);
    EXPECT_EQ(ktr::trim(p4[0]).substr(ktr::trim(p4[0]).size() - 19), "?" + std::string(11, ' ') + "40.2500");
    EXPECT_EQ(ktr::trim(p5[0]).substr(ktr::trim(p5[0]).size() - 18), "        2.5000E+15");
    for (const std::string& l : f) EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
    const cif_readers::outcome r = cif_readers::check(dir, {"wide_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// A pattern of more than 999999 points: each point number keeps all its
// digits (the i6 field wrote the same asterisks for every point from the
// millionth on, which a reader takes for a text); all but the last four
// points lie in an excluded region, so the file stays small.
TEST_F(CifProfile, PointNumbersBeyondSixDigitsKeepTheirDigits) {
    qp::deallocate_all();
    qp::maxpoint = 1000002;
    ASSERT_TRUE(qp::allocate_arrays());
    clear();
    set_pattern(1, golden_cases()[0]);
    const int n = 1000002;
    qp::npts(1) = n;
    qp::step(1) = 0.0001f;
    for (int i = 1; i <= n; ++i) {
        qp::txv(i, 1) = 10.0f + static_cast<float>(i - 1) * 0.0001f;
        qp::y(i, 1) = qp::var(i, 1) = 100.0f;
        qp::yc(i, 1) = 98.0f;
        qp::bk(i, 1) = 40.25f;
    }
    qp::thmax(1) = qp::txv(n, 1);
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 9.0f;
    qp::ahigh(1, 1) = qp::txv(999998, 1) + 0.00004f;
    q2c::write_cif_powder_profile("long_prof.cif", 1);
    const std::vector<std::string> f = lines(path("long_prof.cif"));
    EXPECT_EQ(starting_with(f, "999999   1").size(), 1u);
    for (const char* id : {" 1000000   1", " 1000001   1", " 1000002   1"}) EXPECT_EQ(starting_with(f, id).size(), 1u) << id;
    for (const std::string& l : f)
        if (l.rfind("#", 0) != 0) EXPECT_EQ(l.find('*'), std::string::npos) << l;
    const cif_readers::outcome r = cif_readers::check(dir, {"long_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
}

TEST_F(CifProfile, AFileThatCannotBeOpenedStopsTheRunNamingIt) {
    set_pattern(1, golden_cases()[2]);
    catch_messages();
    EXPECT_EXIT(q2c::write_cif_powder_profile("no_such_folder/d1b_prof.cif", 1), testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), " => The powder-profile CIF file no_such_folder/d1b_prof.cif cannot be opened: the run stops");
}

TEST_F(CifProfile, BlockNamesAreOneWordOfTheDataFile) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "profile"}, {"si", "si"}, {"../data/my run", "my_run"}, {"/abs/x\tb", "x_b"}, {"dir/", "profile"},
        // A name outside ASCII (a UTF-8 sequence is one character, a Latin-1
        // byte one), which no reader takes in a block code.
        {"Fe\xe2\x82\x82O\xe2\x82\x83.dat", "Fe_O_.dat"}, {"caf\xe9.xy", "caf_.xy"}};
    for (const auto& [data, block] : rows) {
        qi::filedat(1) = data;
        EXPECT_EQ(q2c::profile_block_name(1), block) << data;
    }
}

} // namespace
