// The integrated-intensity reader for phases with propagation vectors: the
// block of the vectors (read with or without their index, compared with the
// control file's, a count that differs and a line that reads neither way
// refused), satellites at h + k, and a modulated phase whose lines carry
// h k l m with the entries of its satellite list counted by the phase
// itself (not by the reflections of the phases before it), the origin
// skipped, the harmonic found by absolute value and a satellite its
// harmonics lack refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "peaks/QM_Extinction_Correction.h"
#include "rational/KRSL_Rational_Groups.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;

class QmIntegSatellites : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qp::deallocate_all();
        qp::maxpoint = 100;
        qp::maxreflx = 60;
        qp::allocate_arrays();
        for (int f = 1; f <= 2; ++f) {
            set_cell(f, 4.0f, 4.0f, 4.0f, 90, 90, 90);
            set_group(f, "P 1");
            qp::irf(f, 1) = 4;
            qp::jtyp(f, 1) = 1;
            qp::rmub(f, 1) = 1.0f;
            qp::nobs(f, 1) = 0;
            qp::iextinc(f) = 0;
            // (phases of nuclear and magnetic scattering, whose files may
            // hold flipping ratios)
            qp::jbt(f) = 10;
        }
        qp::iwgt(1) = 0;
        qp::npts(1) = 0;
        qp::iot(1) = 0;
        qi::cry_pat(1) = true;
        qi::filedat(1) = "data";
        qi::file_error = false;
    }
    void TearDown() override {
        clear_phases();
        powder_test::TearDown();
    }
    // The vectors and superspace settings of both phases, and the columns
    // of the reflections, as SetUp leaves them.
    static void clear_phases() {
        for (int f = 1; f <= 2; ++f) {
            qp::nvk(f) = 0;
            for (int v = 1; v <= 3; ++v)
                for (int c = 1; c <= 3; ++c) qp::pvk(f, v, c) = 0.0f;
            qp::sup_spc(f) = false;
            qp::jbt(f) = 10;
            qp::jview(f) = 0;
            qp::iextinc(f) = 0;
            qp::jtyp(f, 1) = 1;
            qp::ssg(f) = qp::superspacegroup_type{};
            qp::kinfo(f) = qp::kvect_info_type{};
            qp::supref(f, 1) = krsl_superspacegroups::sreflect_list_type{};
        }
        qp::refs.fill(0.0f);
        qp::gam.fill(0.0f);
    }
    void satellites(int f) {
        qp::nvk(f) = 1;
        qp::pvk(f, 1, 1) = 0.5f;
        qp::pvk(f, 1, 2) = qp::pvk(f, 1, 3) = 0.0f;
    }
    void modulated(int f) {
        qp::nvk(f) = 1;
        qp::pvk(f, 1, 1) = qp::pvk(f, 1, 2) = 0.0f;
        qp::pvk(f, 1, 3) = 0.3f;
        qp::sup_spc(f) = true;
        qp::jbt(f) = 7;
        krsl_rational_groups::group_constructor_string("x1,x2,x3,x4", qp::ssg(f));
        ASSERT_FALSE(krsl_rational_groups::err_group);
        qp::ssg(f).nk = 1;
        qp::kinfo(f).nk = 1;
        qp::kinfo(f).nq = 1;
        qp::kinfo(f).q_coeff.allocate(1, 1, 1, 1, 1);
    }
    void use(const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "integ_files" / name, dir / "data.int",
                                   std::filesystem::copy_options::overwrite_existing);
        qi::extdat(1) = ".int";
    }
    void read_ok(const std::string& name, int phase = 1) const {
        use(name);
        rmod::read_integ_hkl(1, phase);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    }
    static int top(int k) { return qp::maxreflx - k + 1; }
};

TEST_F(QmIntegSatellites, SatellitesOfAPropagationVector) {
    satellites(1);
    read_ok("sat_kvec.int");
    EXPECT_EQ(qp::nobs(1, 1), 3); // the line of zeros ends the data
    EXPECT_EQ(qp::ihkl(top(1), 1), 1);
    EXPECT_EQ(qp::ihkl(top(2), 1), 0);
    EXPECT_NEAR(qp::refs(top(1), 4, 1), 1.5f / 8.0f, 1e-6); // s of (1.5, 0, 0)
    EXPECT_NEAR(qp::refs(top(2), 4, 1), 1.0f / 8.0f, 1e-6);
    EXPECT_EQ(qp::sigm(top(2), 1), 2.0f); // sigma 0, as on the path without vectors
    EXPECT_EQ(qp::icod(top(2), 1), 30);   // the same code limit as that path
    EXPECT_FLOAT_EQ(qp::sumif2_s(1, 1), 120.0f);
    EXPECT_FLOAT_EQ(qp::sumif2_f(1, 1), 50.0f);
    EXPECT_EQ(qp::nobserv_s(1, 1), 2);
    EXPECT_EQ(qp::nobserv_f(1, 1), 1);
    // The reflection after the line of zeros is not read: the line says so.
    const auto msgs = messages();
    EXPECT_TRUE(std::find(msgs.begin(), msgs.end(),
                          " => data.int, line 9: WARNING: the reflections end at this line (h = k = l = 0), and the 1 "
                          "line of data after it is not read") != msgs.end());
}

// Flipping ratios of satellites: a ratio is observed by its distance from
// 1, the running sums are those of flipping ratios (R into sumflip, |R - 1|
// into sumif2), not those of intensities.
TEST_F(QmIntegSatellites, FlippingRatiosOfSatellites) {
    satellites(1);
    read_ok("sat_flip.int");
    EXPECT_EQ(qp::itypdata(1, 1), 2);
    EXPECT_EQ(qp::nobs(1, 1), 3);
    // |R - 1| >= sigma: 0.2 >= 0.01 and 0.1 >= 0.05; 0.0 < 0.001 not.
    EXPECT_EQ(qp::nobserv(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::sumflip(1, 1), 1.2f + 0.9f);
    EXPECT_NEAR(qp::sumif2(1, 1), 0.2f + 0.1f, 1e-5);
    EXPECT_NEAR(qp::sumflipw(1, 1), (1.2f / 0.01f) * (1.2f / 0.01f) + (0.9f / 0.05f) * (0.9f / 0.05f), 1.0);
    EXPECT_EQ(qp::ihkl(top(1), 1), 1);
}

TEST_F(QmIntegSatellites, VectorBlock) {
    satellites(1);
    read_ok("sat_kvec_free.int"); // no index, 2e-4 off: named, the control file's vector kept
    bool named = false;
    for (const std::string& m : messages()) named = named || m.find("Difference between read and supplied K-vectors") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_NEAR(qp::refs(top(1), 4, 1), 1.5f / 8.0f, 1e-6);
    struct row {
        const char* file;
        const char* message;
    };
    for (const row& r : {row{"sat_kvec_count.int", " Wrong number of k-vectors!! (the file gives 2, the phase has 1)"},
                         row{"sat_kvec_bad.int", " Error reading the k-vectors!! (vector 1)"}}) {
        SCOPED_TRACE(r.file);
        use(r.file);
        rmod::read_integ_hkl(1, 1);
        ASSERT_TRUE(rmod::err_refmod);
        const std::string m = rmod::err_refmod_mess.trimmed();
        EXPECT_NE(m.find(r.message), std::string::npos) << m;
        EXPECT_NE(m.find("data.int"), std::string::npos) << m;
    }
}

TEST_F(QmIntegSatellites, ModulatedPhaseAfterAnotherPhase) {
    read_ok("f2_short_format.int", 1); // phase 1, without vectors
    const int before = qp::nobs(1, 1);
    ASSERT_EQ(before, 5);
    modulated(2);
    read_ok("modulated.int", 2);
    EXPECT_EQ(qp::nobs(2, 1), 3); // the origin is skipped
    const auto& list = qp::supref(2, 1);
    ASSERT_EQ(list.nref, 3);
    // The entries are numbered by the phase's own count.
    EXPECT_EQ(qp::ihkl(top(before + 1), 1), 1);
    EXPECT_EQ(qp::ihkl(top(before + 2), 1), 2);
    EXPECT_EQ(qp::ihkl(top(before + 3), 1), 3);
    EXPECT_EQ(list.ref(2).h(4), -1);
    EXPECT_EQ(list.ref(2).pos, 1); // harmonic 1 by absolute value
    EXPECT_EQ(list.ref(1).pos, 0);
    EXPECT_NEAR(list.ref(2).s, std::sqrt(1.0f / 16.0f + 0.09f / 16.0f) / 2.0f, 1e-6);
    EXPECT_NEAR(qp::refs(top(before + 2), 4, 1), list.ref(2).s, 1e-7);
    EXPECT_EQ(qp::extrasxinfo(top(before + 1), 1).trimmed(), "  Code_mag_nuc:  " + std::to_string(list.ref(1).character));
    EXPECT_FLOAT_EQ(qp::sumif2_f(2, 1), 100.0f);
    EXPECT_FLOAT_EQ(qp::sumif2_s(2, 1), 30.0f); // 2 with sigma 4 is not observed
    EXPECT_EQ(qp::sigm(top(before + 2), 1), 2.0f);
}

TEST_F(QmIntegSatellites, SatelliteWithoutItsHarmonicRefused) {
    modulated(1);
    use("modulated_harmonic.int");
    rmod::read_integ_hkl(1, 1);
    ASSERT_TRUE(rmod::err_refmod);
    const std::string m = rmod::err_refmod_mess.trimmed();
    EXPECT_NE(m.find("line 5:  The satellite reflection:    0   0   1   2"), std::string::npos) << m;
    bool said = false;
    for (const std::string& l : messages())
        said = said || l == " =>  The satellite reflection:    0   0   1   2 cannot be treated with the provided Q_coeff !";
    EXPECT_TRUE(said);
}

// The flipping-ratio angle of a satellite line (gam, the squared sine of the
// angle between the scattering vector and the third axis of the UB frame) is
// that of its position h + k or h + m q, as on the path without vectors; a
// file without the orientation matrix gives the angle of a scattering vector
// perpendicular to that axis (gam 1), as the generated single-crystal lists.
// A modulated phase (Jbt 7), whose kernel forms no flipping ratio (its
// calculated values would be F^2), has its flipping-ratio file refused at
// the header line.
TEST_F(QmIntegSatellites, FlippingRatioAngleOfTheSatellitePosition) {
    // 1 - q3^2 / |q|^2 of the position (the UB matrix 0.25 times the unit).
    const auto sin2 = [](double h, double k, double l) { return 1.0 - l * l / (h * h + k * k + l * l); };
    const struct {
        const char* file;
        bool modulated;
        std::vector<double> gam;
    } rows[] = {
        {"sat_flip_tilted.int", false, {sin2(1, 0, 0.5), 1.0, 0.0}}, // (1, 0, 1/2), (1, 0, 0), (0, 0, 3/2)
        {"sat_flip_no_ub.int", false, {1.0, 1.0}},
        {"modulated_flip.int", true, {1.0, sin2(1, 0, 0.3)}}, // (1, 0, 0), (1, 0, 0.3)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        clear_phases();
        if (r.modulated) {
            modulated(1);
        } else {
            qp::nvk(1) = 1;
            qp::pvk(1, 1, 1) = qp::pvk(1, 1, 2) = 0.0f;
            qp::pvk(1, 1, 3) = 0.5f;
        }
        if (r.modulated) {
            use(r.file);
            rmod::read_integ_hkl(1, 1);
            ASSERT_TRUE(rmod::err_refmod);
            EXPECT_NE(rmod::err_refmod_mess.trimmed().find(
                          "flipping ratios need a phase of Jbt 10 or -10: phase 1 is of Jbt 7, which forms no ratio"),
                      std::string::npos)
                << rmod::err_refmod_mess.trimmed();
            continue;
        }
        read_ok(r.file);
        ASSERT_EQ(qp::nobs(1, 1), static_cast<int>(r.gam.size()));
        for (std::size_t k = 0; k < r.gam.size(); ++k)
            EXPECT_NEAR(qp::gam(top(static_cast<int>(k) + 1), 1), r.gam[k], 1e-6) << k;
    }
}

// A profile-matching phase (|Jbt| 2) whose Jvi is 13 is described in
// superspace (the control-file reader sets sup_spc for it): its intensity
// file, such as the cluster file the refinement writes for it, carries the
// 3 + d indices of each reflection and no block of vectors, and is read as
// the file of a modulated phase, with its satellite list.
TEST_F(QmIntegSatellites, ProfileMatchingPhaseInSuperspace) {
    modulated(1);
    qp::jbt(1) = 2;
    qp::jview(1) = 13;
    read_ok("profile_matching_clusters.int");
    ASSERT_EQ(qp::nobs(1, 1), 4);
    const auto& list = qp::supref(1, 1);
    ASSERT_EQ(list.nref, 4);
    EXPECT_EQ(qp::ihkl(top(1), 1), 1);
    EXPECT_EQ(qp::ihkl(top(4), 1), 4);
    EXPECT_EQ(list.ref(1).h(3), 1);
    EXPECT_EQ(list.ref(1).h(4), -1);
    EXPECT_EQ(list.ref(1).pos, 1);
    EXPECT_EQ(list.ref(2).pos, 0);
    EXPECT_NEAR(qp::refs(top(1), 4, 1), 0.7f / 8.0f, 1e-6); // s of (0, 0, 0.7)
    // Powder clusters: the multiplicity is the code of the line.
    EXPECT_EQ(qp::mlt(top(4), 1), 4);
    EXPECT_EQ(qp::icod(top(4), 1), 1);
    // (1 0 0 0) is the only main reflection; the merged entry (-1) is not observed.
    EXPECT_FLOAT_EQ(qp::sumif2_f(1, 1), 800.0f);
    EXPECT_FLOAT_EQ(qp::sumif2_s(1, 1), 180.0f);
    EXPECT_NEAR(qp::sumif_f(1, 1), std::sqrt(800.0f), 1e-3);
    EXPECT_NEAR(qp::sumif_s(1, 1), std::sqrt(120.0f) + std::sqrt(60.0f), 1e-3);
}

// Time-of-flight single-crystal lines on both paths: refs 1 from the factor
// T, the extinction-angle terms of the phase's model in refs 2 and 3, the
// wavelength of the line in refs 5; the path without vectors keeps e3 in
// refs 6, the satellite path keeps it in refs 2 when the model has no angle
// terms and writes no refs 6.
TEST_F(QmIntegSatellites, TimeOfFlightColumnsOnBothPaths) {
    namespace ext = extinction_correction;
    for (const bool with_vectors : {false, true})
        for (const int model : {0, 2, 3}) {
            SCOPED_TRACE(std::string(with_vectors ? "satellites" : "no vectors") + ", extinction model " +
                         std::to_string(model));
            clear_phases();
            qp::jtyp(1, 1) = -1;
            qp::iextinc(1) = model;
            if (with_vectors) satellites(1);
            read_ok(with_vectors ? "sat_tof.int" : "tof_sx.int");
            ASSERT_EQ(qp::nobs(1, 1), 2);
            const float lam[2] = {1.2f, 0.9f}, tth[2] = {100.0f, 60.0f}, e3[2] = {0.5f, 0.7f}, t[2] = {2.0f, 3.0f};
            for (int k = 0; k < 2; ++k) {
                const int j = top(k + 1);
                const double th = 0.5 * tth[k] * std::acos(-1.0) / 180.0;
                const double st = std::sin(th), l4 = std::pow(lam[k], 4);
                EXPECT_NEAR(qp::refs(j, 1, 1), t[k] * 1000.0 * l4 / (64.0 * 64.0 * st * st), 1e-4) << k;
                const float c2 = static_cast<float>(std::cos(2.0 * th));
                float r2 = with_vectors ? e3[k] : 0.0f, r3 = 0.0f;
                if (model == 2) r2 = ext::ag_theta(c2), r3 = ext::bg_theta(c2);
                if (model == 3) r2 = ext::al_theta(c2), r3 = ext::bl_theta(c2);
                EXPECT_NEAR(qp::refs(j, 2, 1), r2, 1e-5) << k;
                EXPECT_NEAR(qp::refs(j, 3, 1), r3, 1e-5) << k;
                EXPECT_FLOAT_EQ(qp::refs(j, 5, 1), lam[k]) << k;
                EXPECT_FLOAT_EQ(qp::refs(j, 6, 1), with_vectors ? 0.0f : e3[k]) << k;
            }
        }
}

} // namespace

namespace {

// The satellite path refuses, as the path without vectors does, an
// observation whose square leaves single precision, at its line: an F^2 of
// 1e38 of a satellite and a sigma of 1e38 of a main reflection, read by a
// phase with a propagation vector, and a structure factor F whose F^2 does.
TEST_F(QmIntegSatellites, ObservationsWhoseSquaresOverflowAreRefusedWithTheirLine) {
    satellites(1);
    const std::string head = "big\n(4i4,2f8.2,i4,3f8.2)\n";
    const std::string block = "   1\n   1   0.5000   0.0000   0.0000\n";
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        {head + "  0.8400   0   0   0.0  0.0   0   0   0\n" + block + "   1   0   0   1  1.0e38    5.00   1\n",
         "data.int, line 6: the intensity 0.100000E+39 lies beyond 1.0E+15 in magnitude"},
        {head + "  0.8400   0   0   0.0  0.0   0   0   0\n" + block + "   1   0   0   0   50.00  1.0e38   1\n",
         "data.int, line 6: the sigma 0.100000E+39 lies above 1.0E+15"},
        {head + "  0.8400   1   0   0.0  0.0   0   0   0\n" + block + "   1   0   0   1  1.0e08    5.00   1\n",
         "data.int, line 6: the F 0.100000E+9 gives an F^2 beyond 1.0E+15 in magnitude"},
    };
    for (const row& r : rows) {
        const std::string m = integ_refusal(r.text);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.text << m;
    }
}

// A satellite line cut short (the last line of a file cut in the middle)
// read a sigma of 0, taken as 2, or a code of 0, which leaves the
// reflection out, and the run went on; it is refused at its line, as a
// time-of-flight line without the wavelength and angle of its reflection.
TEST_F(QmIntegSatellites, LinesCutShortAreRefusedAtTheirLine) {
    satellites(1);
    const std::string block = "   1\n   1   0.5000   0.0000   0.0000\n";
    const std::string header = "  0.8400   0   0   0.0  0.0   0   0   0\n";
    const std::string cw = "cut\n(4i4,2f8.2,i4,3f8.2)\n" + header + block;
    const std::string tof = "cut\n(4i4,2f8.2,i4,4f8.3)\n" + header + block;
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        {cw + "   1   0   0   1   50.00    5.00   1\n   1   1   0   1   40.00\n",
         "data.int, line 7: a field is missing: the line ends in column 24, inside the 36 columns of the 7 fields it "
         "must give of (4i4,2f8.2,i4,3f8.2)"},
        {cw + "   1   1   0   1   40.00    4.00\n",
         "data.int, line 6: a field is missing: the line ends in column 32, inside the 36 columns of the 7 fields it "
         "must give of (4i4,2f8.2,i4,3f8.2)"},
        {tof + "   1   0   0   1  100.00    5.00   1   1.200\n",
         "data.int, line 6: a field is missing: the line ends in column 44, inside the 52 columns of the 9 fields it "
         "must give of (4i4,2f8.2,i4,4f8.3)"},
    };
    for (const row& r : rows) {
        qp::jtyp(1, 1) = r.text.find("4f8.3") != std::string::npos ? -1 : 1;
        const std::string m = integ_refusal(r.text);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.text << m;
    }
    // A line that reaches into its code, written left in its field, is read.
    qp::jtyp(1, 1) = 1;
    krsl_test::spit(dir / "data.int", cw + "   1   0   0   1   50.00    5.00 1\n");
    qi::extdat(1) = ".int";
    rmod::read_integ_hkl(1, 1);
    EXPECT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
}

} // namespace
