// Tests of the integrated-intensity file reader reflections_mod::read_integ_hkl:
// a table of fixture files over its layouts (F^2 with a completed format,
// F converted to F^2, the d limit, flipping ratios with and without the UB
// matrix and with structure factors, X-ray powder clusters, the angle
// selector, two phases of one pattern) and every error, each naming the
// file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cycles/QM_Output_Cycles_Phase.h"
#include "io/QM_InOut_Outputs.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;

class QmIntegRead : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qp::deallocate_all();
        qp::maxpoint = 100;
        qp::maxreflx = 60;
        qp::allocate_arrays();
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        set_cell(2, 5.0f, 5.0f, 5.0f, 90, 90, 90);
        set_group(2, "P m -3 m");
        for (int f = 1; f <= 2; ++f) {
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
    void use(const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "integ_files" / name, dir / "data.int",
                                   std::filesystem::copy_options::overwrite_existing);
        qi::extdat(1) = ".int";
    }
    // (an empty name reads the data.int already in the folder)
    void read_ok(const std::string& name, int phase = 1) const {
        if (name.empty())
            qi::extdat(1) = ".int";
        else
            use(name);
        rmod::read_integ_hkl(1, phase);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    }
    std::string read_fails(const std::string& name, int phase = 1) const {
        use(name);
        rmod::read_integ_hkl(1, phase);
        EXPECT_TRUE(rmod::err_refmod) << name;
        return rmod::err_refmod_mess.trimmed();
    }
    static int top(int k) { return qp::maxreflx - k + 1; } // slot of the k-th reflection of the pattern
    // Three reflections of a simulation of phase 1 at the top of the
    // arrays, written to data.int by the simulation's writer.
    struct simulated_type {
        int hkl[3][3];
        int vector[3];
        float value[3], corr[3], q2[3];
    };
    // Phase 1 of a simulation of data type itypdata: nvk propagation
    // vectors (the first (0 0 1/2)), a UB matrix or none, the polarisations
    // of flipping ratios; the file data.int closed.
    static void simulated_phase(int itypdata, int nvk, bool ub) {
        krsl_text_records::close_unit(15);
        qi::filenam = "data";
        qp::title = "Simulated reflections";
        qp::nphase = 1;
        qp::nvk(1) = nvk;
        qp::pvk(1, 1, 1) = 0.0f;
        qp::pvk(1, 1, 2) = 0.0f;
        qp::pvk(1, 1, 3) = 0.5f;
        qp::sup_spc(1) = false;
        qp::itypdata(1, 1) = itypdata;
        qp::ipow(1, 1) = 0;
        qp::r_lambda(1, 1) = 0.84f;
        qp::polarp(1) = 0.96f;
        qp::polarm(1) = 0.93f;
        qp::ub_given(1) = ub;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) qp::ub_mat(r, c, 1) = r == c ? 0.25f : 0.0f;
    }
    static void write_simulated(const simulated_type& r) {
        for (int n = 0; n < 3; ++n) {
            const int i = top(n + 1);
            qp::irefs(i, 1) = rmod::encode_irefs(1, 0, r.hkl[n][0], r.hkl[n][1], r.hkl[n][2]);
            qp::ihkl(i, 1) = r.vector[n];
            qp::fobs(i, 1) = r.value[n];
            qp::corr(i, 1) = r.corr[n];
            qp::gam(i, 1) = r.q2[n];
        }
        qp::num_refl(1, 1) = qp::nobs(1, 1) = 3;
        qm_output_cycles::write_hkl_sx(1, 1);
        krsl_text_records::close_unit(15);
    }
    std::string listing() {
        krsl_text_records::close_unit(7);
        return krsl_test::slurp(path("listing.txt"));
    }
};

// The format (3i4,2f8.2,i4) is completed to (3i4,2f8.2,i4,3f8.0), lines
// before it are ignored, comments skipped, a blank line ends the data,
// sigma 0 becomes 2 and a code of 40 becomes 0 (never observed).
TEST_F(QmIntegRead, SquaredStructureFactorsWithACompletedFormat) {
    read_ok("f2_short_format.int");
    EXPECT_EQ(qp::nobs(1, 1), 5);
    EXPECT_EQ(qp::r_lambda(1, 1), 0.84f);
    EXPECT_EQ(qp::lamda(1, 1), 0.84f);
    const auto c = rmod::decode_irefs(qp::irefs(top(1), 1));
    EXPECT_EQ(c.h * 100 + c.k * 10 + c.l, 100);
    EXPECT_EQ(c.phase, 1);
    EXPECT_EQ(qp::fobs(top(1), 1), 100.0f);
    EXPECT_EQ(qp::sigm(top(2), 1), 2.0f); // sigma 0
    EXPECT_EQ(qp::icod(top(3), 1), 0);    // code 40
    EXPECT_EQ(qp::icod(top(1), 1), 1);
    EXPECT_EQ(qp::refs(top(4), 1, 1), 0.11f);
    EXPECT_EQ(qp::refs(top(4), 3, 1), 0.33f);
    EXPECT_EQ(qp::refs(top(1), 1, 1), 0.0f); // the short line reads zeros
    EXPECT_NEAR(qp::refs(top(1), 4, 1), 0.125f, 1e-6);
    // Observed: 100 (>= 5), 50 (>= 2), 3 (>= 2); not 400 (code 0) nor -1.
    EXPECT_EQ(qp::nobserv(1, 1), 3);
    EXPECT_FLOAT_EQ(qp::sumif2(1, 1), 153.0f);
    EXPECT_NEAR(qp::sumif(1, 1), 10 + std::sqrt(50.0) + std::sqrt(3.0), 1e-4);
    EXPECT_NEAR(qp::meanvar(1, 1), (25 + 4 + 4) / 3.0, 1e-4);
    const auto msgs = messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], " =>  WARNING: For integrated intensity data the program expect to read 3 final real numbers");
    EXPECT_EQ(msgs[1], " =>  WARNING: The format has been changed accordingly to: (3i4,2f8.2,i4,3f8.0)");
    const std::string out = listing();
    EXPECT_NE(out.find(" => Header of the Integrated Intensity file:\n -> Title: Test F2 data of a cubic crystal\n"
                       " -> Format of data: (3i4,2f8.2,i4)\n -> Wavelength (Angstr.):   0.8400\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" -> Nobserv (I>n*sigma):      3 -> Total Number of reflections:          5"), std::string::npos);
    EXPECT_NE(out.find(" => Conventional weight: w(H)=1.0/Variance(GobsH)"), std::string::npos);
    // The reflection after the blank line is not read, and the line is named.
    const std::string ends = " => data.int, line 12: WARNING: the reflections end at this line (a blank "
                             "line), and the 1 line of data after it is not read";
    EXPECT_TRUE(std::find(msgs.begin(), msgs.end(), ends) != msgs.end());
    EXPECT_NE(out.find(ends), std::string::npos) << out;
}

// A blank line or a line of h = k = l = 0 ends the reflections: a blank line
// left inside the list (an editor's, or two files put together) dropped
// every reflection after it without a word, and the run refined what was
// left.  The line is named with the count of the lines of data after it;
// comments and blank lines after it are no data, and say nothing.  The
// warning says which of the two ended the data (it said "h = k = l = 0, or
// a blank line" whatever stood in the file).
TEST_F(QmIntegRead, LinesOfDataAfterTheEndOfTheReflectionsAreNamed) {
    const std::string head = "ends\n(3i4,2f8.2,i4,3f8.2)\n0.84 0 0 0 0 0 0 0\n";
    const std::string one = "   1   0   0  100.00    5.00   1\n";
    const std::string more = "   1   1   0  100.00    5.00   1\n   1   1   1   50.00    5.00   1\n";
    const std::string word = "WARNING: the reflections end at this line (";
    const std::string blank = word + "a blank line), and the ";
    const std::string zeros = word + "h = k = l = 0), and the ";
    const struct {
        std::string text;
        std::string said; // empty: no warning
    } rows[] = {
        {head + one + "\n" + more, " => data.int, line 5: " + blank + "2 lines of data after it are not read"},
        {head + one + "   0   0   0    0.00    0.00   0\n! a comment\n" + more,
         " => data.int, line 5: " + zeros + "2 lines of data after it are not read"},
        {head + one + "   0   0   0    0.00    0.00   0\n\n# the end\n   \n", ""},
        {head + one + "\n", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        catch_messages();
        ASSERT_EQ(integ_refusal(r.text), "");
        EXPECT_EQ(qp::nobs(1, 1), 1);
        const auto msgs = messages();
        const bool said = std::any_of(msgs.begin(), msgs.end(),
                                      [&](const std::string& m) { return m.find(word) != std::string::npos; });
        if (r.said.empty()) {
            EXPECT_FALSE(said);
        } else {
            EXPECT_TRUE(std::find(msgs.begin(), msgs.end(), r.said) != msgs.end());
        }
    }
    const std::string out = listing();
    EXPECT_NE(out.find(" => data.int, line 5: " + zeros + "2 lines of data after it are not read"), std::string::npos)
        << out;
}

// F data: sigma becomes 2 F sigma and F becomes F^2; a negative F keeps its
// value and sigma and is not counted.
TEST_F(QmIntegRead, StructureFactorsConvertedToSquares) {
    read_ok("f_data.int");
    EXPECT_EQ(qp::nobs(1, 1), 3);
    EXPECT_EQ(qp::fobs(top(1), 1), 100.0f);
    EXPECT_EQ(qp::sigm(top(1), 1), 10.0f);
    EXPECT_EQ(qp::fobs(top(2), 1), -2.0f);
    EXPECT_EQ(qp::sigm(top(2), 1), 0.5f);
    // 1.0 with sigma 1.0: F^2 = 1 >= 1 * 1, counted.
    EXPECT_FLOAT_EQ(qp::sumif2(1, 1), 101.0f);
    EXPECT_FLOAT_EQ(qp::sumif(1, 1), 11.0f); // the sum of F over the observed lines read
    const std::string out = listing();
    EXPECT_NE(out.find(" -> Type of data:  F and Sig(F) have been converted to F2, Sig(F2)"), std::string::npos);
}

TEST_F(QmIntegRead, TheUsersDLimit) {
    qp::dlim(1, 1) = 1.0f;
    read_ok("dlim.int");
    EXPECT_EQ(qp::nobs(1, 1), 2); // d = 1.0 kept, 0.97 skipped, 1.15 kept
    const auto c = rmod::decode_irefs(qp::irefs(top(2), 1));
    EXPECT_EQ(c.h * 100 + c.k * 10 + c.l, 222);
    EXPECT_NE(listing().find(" => Only reflections with d > dmin:  1.0000 Angstroms are considered"), std::string::npos);
}

// Flipping ratios: Ipow forced to 0, the polarisation 0 replaced by 1, the
// UB matrix read and listed, gam = 1 - q3^2 / |q|^2, and the statistics of
// |R - 1|.
TEST_F(QmIntegRead, FlippingRatiosWithTheOrientationMatrix) {
    read_ok("flip_ub.int");
    EXPECT_EQ(qp::itypdata(1, 1), 2);
    EXPECT_EQ(qp::ipow(1, 1), 0);
    EXPECT_EQ(qp::polarp(1), 1.0f);
    EXPECT_EQ(qp::polarm(1), 0.95f);
    EXPECT_EQ(qp::ub_mat(3, 3, 1), 0.25f);
    EXPECT_FLOAT_EQ(qp::gam(top(1), 1), 1.0f); // (1 0 0) perpendicular to the third axis
    EXPECT_FLOAT_EQ(qp::gam(top(2), 1), 0.0f); // (0 0 1) along it
    EXPECT_FLOAT_EQ(qp::gam(top(3), 1), 1.0f);
    EXPECT_EQ(qp::refs(top(1), 1, 1), 0.1f);
    EXPECT_EQ(qp::refs(top(1), 3, 1), 0.3f);
    // |R - 1| >= sigma: 0.2 >= 0.01 and 0.1 >= 0.05; 0.0 < 0.001 not.
    EXPECT_EQ(qp::nobserv(1, 1), 2);
    EXPECT_NEAR(qp::sumif2(1, 1), 0.3, 1e-5);
    EXPECT_NEAR(qp::sumflip(1, 1), 2.1, 1e-5);
    EXPECT_NEAR(qp::sumif(1, 1), 0.3, 1e-5);
    EXPECT_EQ(qp::icod(top(3), 1), 7); // the scale number is kept; the calculation warns
    const std::string out = listing();
    EXPECT_NE(out.find(" => Header of the Flipping Ratios file:"), std::string::npos);
    EXPECT_NE(out.find(" -> Orientation Matrix (UB):   0.25000  0.00000  0.00000\n"
                       "                               0.00000  0.25000  0.00000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   Polarization degree of beam +:   1.0000"), std::string::npos);
}

// The flipping-ratio file a simulation writes (its plain list) reads back
// as what it holds: the ratios, q^2 (from the line, or from the UB matrix,
// equal to the one written) and no extinction constants of its own, which
// a simulated reflection has none of (e1 e2 e3 0, with which every model
// gives the factor of the simulation); the simulation's extinction factor
// and, with the matrix, q^2 stood before in the columns of e1 and e2.
TEST_F(QmIntegRead, FlippingRatiosOfASimulationReadBackAsWritten) {
    for (const bool ub : {false, true}) {
        SCOPED_TRACE(ub);
        simulated_phase(2, 0, ub);
        qp::title = "Simulated flipping ratios";
        // (1 0 1), (1 1 1), (2 1 3) with their q^2 from the matrix, the
        // field along its third axis: 1 - l^2 / (h^2 + k^2 + l^2).
        simulated_type sim{{{1, 0, 1}, {1, 1, 1}, {2, 1, 3}}, {0, 0, 0}, {1.25f, 0.875f, 1.0625f},
                           {0.9375f, 0.875f, 0.75f}, {}};
        const auto& hkl = sim.hkl;
        const auto& ratio = sim.value;
        const auto& q2 = sim.q2;
        for (int n = 0; n < 3; ++n) {
            const float h2 = static_cast<float>(hkl[n][0] * hkl[n][0] + hkl[n][1] * hkl[n][1] + hkl[n][2] * hkl[n][2]);
            sim.q2[n] = 1.0f - static_cast<float>(hkl[n][2] * hkl[n][2]) / h2;
        }
        write_simulated(sim);
        // Read back (the reader sets the counts and columns anew).
        qp::refs.fill(-1.0f);
        qp::gam.fill(-1.0f);
        qp::nobs(1, 1) = 0;
        read_ok("", 1);
        ASSERT_EQ(qp::nobs(1, 1), 3);
        EXPECT_EQ(qp::itypdata(1, 1), 2);
        EXPECT_FLOAT_EQ(qp::polarp(1), 0.96f);
        EXPECT_EQ(static_cast<bool>(qp::ub_given(1)), ub);
        for (int n = 0; n < 3; ++n) {
            const int i = top(n + 1);
            SCOPED_TRACE(n);
            EXPECT_NEAR(qp::fobs(i, 1), ratio[n], 1.0e-4f);
            EXPECT_NEAR(qp::gam(i, 1), q2[n], 1.0e-4f);
            for (int c = 1; c <= 3; ++c) EXPECT_FLOAT_EQ(qp::refs(i, c, 1), 0.0f) << "e" << c;
        }
    }
}

// The UB matrix of a flipping-ratio simulation, whose reader takes q^2 of
// each reflection from it, is written to seven decimals: the elements of a
// long cell (a* of 0.0123 A^-1) written to four lost their third digit, and
// the q^2 read back lay some 1E-3 from the simulation's.
TEST_F(QmIntegRead, FlippingRatiosOfASimulationKeepTheirMatrix) {
    simulated_phase(2, 0, true);
    const float ub[3][3] = {{0.0123457f, 0.0012346f, 0.0f}, {0.0f, 0.0234568f, 0.0034568f}, {0.0011111f, 0.0f, 0.0145679f}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) qp::ub_mat(r, c, 1) = ub[r - 1][c - 1];
    simulated_type sim{{{1, 0, 1}, {1, 2, 1}, {2, 1, 3}}, {0, 0, 0}, {1.25f, 0.875f, 1.0625f}, {1.0f, 1.0f, 1.0f}, {}};
    for (int n = 0; n < 3; ++n) {
        double q[3];
        for (int r = 0; r < 3; ++r)
            q[r] = ub[r][0] * sim.hkl[n][0] + ub[r][1] * sim.hkl[n][1] + static_cast<double>(ub[r][2]) * sim.hkl[n][2];
        sim.q2[n] = static_cast<float>(1.0 - q[2] * q[2] / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
    }
    write_simulated(sim);
    qp::gam.fill(-1.0f);
    qp::nobs(1, 1) = 0;
    read_ok("", 1);
    ASSERT_EQ(qp::nobs(1, 1), 3) << krsl_test::slurp(path("data.int"));
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(qp::gam(top(n + 1), 1), sim.q2[n], 2.0e-6f) << n;
}

// Flipping ratios of a phase that forms no ratio (a nuclear phase, Jbt 0,
// whose calculated values would be its F^2) are refused at the header line.
TEST_F(QmIntegRead, FlippingRatiosOfANuclearPhaseAreRefused) {
    qp::jbt(1) = 0;
    EXPECT_EQ(read_fails("flip_ub.int"), "data.int, line 3: flipping ratios need a phase of Jbt 10 or -10: phase 1 is of "
                                         "Jbt 0, which forms no ratio (its F^2 in its place)");
    qp::jbt(1) = 10;
    read_ok("flip_ub.int");
}

// F^2, F and flipping ratios of a simulation, with propagation vectors or
// without, with a UB matrix or without, written by the simulation's own
// writer and read back by the reader: each reflection comes back with its
// indices, its vector, its value (F squared again) and the extinction
// constants e1 e2 e3 of a simulated reflection, 0 (the writer put the
// simulation's extinction factor and q^2 in those columns, or, for
// satellites, wider fields than the file's layout line gave, which the
// Becker-Coppens models then took for the path length and A).
TEST_F(QmIntegRead, SimulatedFilesReadBackAsWritten) {
    struct sim_case {
        const char* name;
        int itypdata, nvk;
        bool ub;
    };
    const sim_case cases[] = {
        {"F^2", 0, 0, false},           {"F^2 with a UB matrix", 0, 0, true}, {"F", 1, 0, true},
        {"F^2 of satellites", 0, 1, false}, {"F of satellites with a UB matrix", 1, 1, true},
        {"flipping ratios of satellites", 2, 1, false},
    };
    for (const sim_case& sc : cases) {
        SCOPED_TRACE(sc.name);
        simulated_phase(sc.itypdata, sc.nvk, sc.ub);
        // Reflections off the field axis and not across it (q^2 between 0
        // and 1: a matrix leaves the others out); the satellites of the
        // vector (0 0 1/2) beside the main reflection (1 0 1).
        const int v = sc.nvk != 0 ? 1 : 0;
        const simulated_type sim{{{1, 0, 1}, {1, 1, 1}, {2, 1, 3}}, {0, v, v}, {1234.5625f, 0.875f, 87.25f},
                                 {0.9375f, 0.875f, 0.75f}, {0.5f, 0.6875f, 0.4375f}};
        const auto& hkl = sim.hkl;
        const auto& vector = sim.vector;
        const auto& value = sim.value;
        write_simulated(sim);
        const auto written = krsl_test::lines_of(krsl_test::slurp(path("data.int")));
        qp::refs.fill(-1.0f);
        qp::fobs.fill(-1.0f);
        qp::ihkl.fill(-1);
        qp::nobs(1, 1) = 0;
        read_ok("", 1);
        ASSERT_EQ(qp::nobs(1, 1), 3) << krsl_test::slurp(path("data.int"));
        for (int n = 0; n < 3; ++n) {
            const int i = top(n + 1);
            SCOPED_TRACE(written.size() > static_cast<std::size_t>(n) ? written[written.size() - 3 + n] : "");
            const auto c = rmod::decode_irefs(qp::irefs(i, 1));
            EXPECT_EQ(c.h, hkl[n][0]);
            EXPECT_EQ(c.k, hkl[n][1]);
            EXPECT_EQ(c.l, hkl[n][2]);
            EXPECT_EQ(qp::ihkl(i, 1), vector[n]);
            // (F data are written as F to four decimals and squared again)
            EXPECT_NEAR(qp::fobs(i, 1), value[n], sc.itypdata == 1 ? 2.0e-4f * value[n] : 1.0e-4f);
            for (int e = 1; e <= 3; ++e) EXPECT_FLOAT_EQ(qp::refs(i, e, 1), 0.0f) << "e" << e;
        }
    }
    qp::nvk(1) = 0;
}

// Simulated values too wide for the F13.4 of their column (an F^2 of 1E8
// and more, which a large cell or a large scale gives) are written in its
// 13 columns with fewer decimals or an exponent and read back as written;
// they were written as asterisks, a line the reader refuses.  The F of F
// data, the square root, fits: it is squared again.
TEST_F(QmIntegRead, SimulatedValuesWiderThanTheirFieldReadBackAsWritten) {
    struct wide_case {
        const char* name;
        int itypdata, nvk;
    };
    for (const wide_case sc : {wide_case{"F^2", 0, 0}, wide_case{"F^2 of satellites", 0, 1}, wide_case{"F", 1, 0}}) {
        SCOPED_TRACE(sc.name);
        simulated_phase(sc.itypdata, sc.nvk, false);
        const int v = sc.nvk != 0 ? 1 : 0;
        // 1E8 just beyond the thirteen columns, 1.234567E11 with no decimal
        // left, 9.87654E13 in an exponent (over its pseudo-sigma 0.1 below the
        // reader's 1E15).
        const simulated_type sim{{{1, 0, 1}, {1, 1, 1}, {2, 1, 3}}, {0, v, v}, {1.0e8f, 1.234567e11f, 9.87654e13f},
                                 {0.9375f, 0.875f, 0.75f}, {1.0f, 1.0f, 1.0f}};
        write_simulated(sim);
        const auto written = krsl_test::lines_of(krsl_test::slurp(path("data.int")));
        ASSERT_GE(written.size(), 3u);
        // (its 13 columns after the indices, a blank first that parts it from them)
        const std::size_t value_at = sc.nvk != 0 ? 16 : 12;
        for (std::size_t n = written.size() - 3; n < written.size(); ++n) {
            EXPECT_EQ(written[n].find('*'), std::string::npos) << written[n];
            ASSERT_GT(written[n].size(), value_at + 13) << written[n];
            EXPECT_EQ(written[n][value_at], ' ') << written[n];
            EXPECT_NE(written[n][value_at + 12], ' ') << written[n];
        }
        qp::fobs.fill(-1.0f);
        qp::nobs(1, 1) = 0;
        read_ok("", 1);
        ASSERT_EQ(qp::nobs(1, 1), 3) << krsl_test::slurp(path("data.int"));
        for (int n = 0; n < 3; ++n) {
            // (F data: the square root written to eight digits, squared)
            const double want = sim.value[n], tolerance = (sc.itypdata == 1 ? 4.0e-7 : 2.0e-7) * want;
            EXPECT_NEAR(qp::fobs(top(n + 1), 1), want, tolerance) << written[written.size() - 3 + static_cast<std::size_t>(n)];
        }
    }
    qp::nvk(1) = 0;
}

TEST_F(QmIntegRead, FlippingRatiosWithStructureFactorsAndWithoutMatrix) {
    read_ok("flip_strf.int");
    EXPECT_EQ(qp::read_strf(1), 1);
    EXPECT_FLOAT_EQ(qp::gam(top(1), 1), 0.7f);
    EXPECT_FLOAT_EQ(qp::refs(top(1), 5, 1), 5.0f);
    EXPECT_FLOAT_EQ(qp::refs(top(1), 6, 1), 0.1f);
    EXPECT_FLOAT_EQ(qp::refs(top(1), 1, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::refs(top(1), 3, 1), 0.03f);
    EXPECT_NE(listing().find("   Nuclear structure factors read from input flipping-ratios file "), std::string::npos);
}

// Powder clusters: codes 0 and -3 both end as 1, the multiplicity of the
// group, refs 1 = mlt times the Lorentz-polarisation-absorption factor.
TEST_F(QmIntegRead, XrayPowderClusters) {
    qp::jtyp(1, 1) = 0;
    read_ok("powder_xray.int");
    EXPECT_EQ(qp::icod(top(1), 1), 1);
    EXPECT_EQ(qp::icod(top(2), 1), 1);
    EXPECT_EQ(qp::mlt(top(1), 1), 6);
    EXPECT_EQ(qp::mlt(top(2), 1), 12);
    const float s = 1.5406f * 0.125f, s2 = s * s;
    EXPECT_FLOAT_EQ(qp::refs(top(1), 1, 1), 6 * rmod::loren(0, 0.8f, 0.0f, 0.3f, s2, std::sqrt(1 - s2)));
    EXPECT_FLOAT_EQ(qp::refs(top(2), 2, 1), 31.2f);
    const std::string out = listing();
    EXPECT_NE(out.find(" -> X-ray Powder data:\n                     cos2(2theta_monok)=  0.8000"), std::string::npos);
    EXPECT_NE(out.find(" -> Type of data:  Powder integrated intensities of peak-clusters (C.W.)"), std::string::npos);
}

// The angle selector 1: the Becker-Coppens factor and the Gaussian
// coefficients computed by the reader.
TEST_F(QmIntegRead, TheAngleSelectorComputesTheBeckerCoppensConstants) {
    read_ok("selector.int");
    const double s = 0.84 * std::sqrt(2.0) / 8.0, s2t = 2 * s * std::sqrt(1 - s * s);
    EXPECT_NEAR(qp::refs(top(1), 1, 1), 2000 * std::pow(0.84, 3) / (64.0 * 64.0 * s2t), 1e-6);
    const float c = static_cast<float>(std::sqrt(std::abs(1 - s2t * s2t)));
    EXPECT_NEAR(qp::refs(top(1), 2, 1), extinction_correction::ag_theta(c), 1e-5);
    EXPECT_NEAR(qp::refs(top(1), 3, 1), extinction_correction::bg_theta(c), 1e-5);
}

// Two phases of one pattern: the second phase's reflections lie just below
// the first phase's, each phase counts its own.
TEST_F(QmIntegRead, TwoPhasesOfOnePattern) {
    read_ok("f_data.int", 1);
    read_ok("dlim.int", 2);
    EXPECT_EQ(qp::nobs(1, 1), 3);
    EXPECT_EQ(qp::nobs(2, 1), 3);
    EXPECT_EQ(rmod::decode_irefs(qp::irefs(top(4), 1)).phase, 2);
    EXPECT_EQ(rmod::decode_irefs(qp::irefs(top(4), 1)).h, 4);
    EXPECT_EQ(rmod::decode_irefs(qp::irefs(top(3), 1)).phase, 1);
}

// Every refused file names the file and the line.
TEST_F(QmIntegRead, RefusedFilesNameTheFileAndTheLine) {
    struct row {
        const char* file;
        const char* message;
    };
    for (const row r : {
             row{"no_format.int", "data.int, line 2: Error reading the format item in the integrated intensity file "
                                  "(after the title, as (3i4,2f12.2,i5))"},
             row{"bad_format.int", "data.int, line 2: the data format (3i4,2f8.2,i4,3q8.0) cannot be used"},
             row{"bad_header.int", "data.int, line 3: the header line"},
             row{"bad_line.int", "data.int, line 5: the data line cannot be decoded with the format "
                                 "(3i4,2f8.2,i4,3f8.2) (1 reflections of the phase read before it)"},
             row{"big_index.int", "data.int, line 4: the indices   200     0     0 lie outside -128 .. 127"},
             row{"zero.int", "data.int, line 4:  Zero reflections!!"},
             row{"ub_missing.int", "data.int, line 5: the file ends before the row 2 of the UB matrix"},
             row{"flip_q2.int", "data.int, line 5: the reflection   0   1   1 gives q^2 = 1.3000; q^2 is the squared sine of "
                                "the angle to the polarisation, 0 to 1"},
         }) {
        const std::string m = read_fails(r.file);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.file << ": " << m;
    }
}

TEST_F(QmIntegRead, CapacityOfThePattern) {
    qp::num_refl(1, 1) = 58; // the lists before leave room for two reflections
    const std::string m = read_fails("f_data.int", 2);
    EXPECT_EQ(m, "data.int, line 6: more reflections than the pattern holds (MaxREFLX = 60, with 58 reflections of "
                 "the lists before)");
    qp::num_refl(1, 1) = 0;
    qp::deallocate_all();
    qp::maxpoint = 10;
    qp::allocate_arrays();
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    EXPECT_EQ(read_fails("f_data.int"),
              " Too many reflections or too small number of points, MaxPOINT should be well above MaxREFLX!");
}

} // namespace

namespace {

// A number of the header or of a data line that is not finite (the words
// NaN and Inf, or a number beyond the range of a real, which reads as
// Infinity) is refused with the file, the line and the item: it used to
// pass on as the wavelength or as an observation, and every agreement
// factor of the run became NaN.
TEST_F(QmIntegRead, NumbersThatAreNotFiniteAreRefusedWithTheirLine) {
    const std::string head = "not finite\n(3i4,2f8.2,i4,3f8.2)\n";
    const std::string header = "0.84 0 0 0 0 0 0 0\n";
    const std::string good = "   1   0   0  100.00    5.00   1\n";
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        // (the header's words NaN and Inf do not read as its fields)
        {head + "-1e39 0 0 0 0 0 0 0\n" + good, "data.int, line 3: the wavelength Lambda -Inf is not a finite number"},
        {head + "1e39 0 0 0 0 0 0 0\n" + good, "data.int, line 3: the wavelength Lambda Inf is not a finite number"},
        {head + "0.0 0 0 0 0 0 0 0\n" + good, "data.int, line 3: the wavelength Lambda = 0.00000 is not above 0"},
        {head + "-0.84 0 0 0 0 0 0 0\n" + good, "data.int, line 3: the wavelength Lambda = -0.840000 is not above 0"},
        {head + "0.84 0 0 0 1e40 0 0 0\n" + good, "data.int, line 3: the Polarm Inf is not a finite number"},
        {head + header + good + "   1   1   0  1.0e39    5.00   1\n",
         "data.int, line 5: the intensity Inf is not a finite number"},
        {head + header + "   1   1   0     nan    5.00   1\n", "data.int, line 4: the intensity NaN is not a finite number"},
        {head + header + "   1   1   0  100.00    -inf   1\n",
         "data.int, line 4: the sigma -Inf is not a finite number"},
        {head + header + "   1   1   0  100.00    5.00   1     nan\n",
         "data.int, line 4: the real 1 after the code NaN is not a finite number"},
    };
    for (const row& r : rows) {
        krsl_test::spit(dir / "data.int", r.text);
        qi::extdat(1) = ".int";
        rmod::read_integ_hkl(1, 1);
        EXPECT_TRUE(rmod::err_refmod) << r.text;
        EXPECT_EQ(rmod::err_refmod_mess.trimmed(), r.message) << r.text;
    }
}

// A data line cut short (the last line of a file cut in the middle of it)
// read its missing fields as 0: a sigma of 0, taken as 2, a code of 0,
// which leaves the reflection out, a time-of-flight reflection without its
// wavelength and angle; the run went on with exit status 0.  Each is
// refused at its line, and a line that reaches into its last field needed
// (a code written left in its field, no extinction columns) is read.
TEST_F(QmIntegRead, LinesCutShortAreRefusedAtTheirLine) {
    const std::string head = "cut\n(3i4,2f8.2,i4,3f8.2)\n0.84 0 0 0 0 0 0 0\n";
    const std::string tof = "cut\n(3i4,2f8.2,i4,4f8.3)\n0.0 0 0 0 0 0 0 0\n";
    const std::string good = "   1   0   0  100.00    5.00   1\n";
    struct row {
        std::string text, message;
        int jtyp = 1;
    };
    const row rows[] = {
        {head + good + "   1   1   0  100.00\n",
         "data.int, line 5: a field is missing: the line ends in column 20, inside the 32 columns of the 6 fields it "
         "must give of (3i4,2f8.2,i4,3f8.2)"},
        {head + good + "   1   1   0  100.00    5.00\n",
         "data.int, line 5: a field is missing: the line ends in column 28, inside the 32 columns of the 6 fields it "
         "must give of (3i4,2f8.2,i4,3f8.2)"},
        {head + "   1   1   0  10", "data.int, line 4: a field is missing: the line ends in column 16, inside the 32 "
                                   "columns of the 6 fields it must give of (3i4,2f8.2,i4,3f8.2)"},
        // Values set off by commas, each comma ending its field: the code
        // is missing all the same.
        {head + "1,1,0,100.00,5.00\n", "data.int, line 4: a field is missing: the line ends in column 17, inside the "
                                     "32 columns of the 6 fields it must give of (3i4,2f8.2,i4,3f8.2)"},
        {tof + "   1   0   0  100.00    5.00   1   1.200\n",
         "data.int, line 4: a field is missing: the line ends in column 40, inside the 48 columns of the 8 fields it "
         "must give of (3i4,2f8.2,i4,4f8.3)",
         -1},
    };
    for (const row& r : rows) {
        krsl_test::spit(dir / "data.int", r.text);
        qi::extdat(1) = ".int";
        qp::jtyp(1, 1) = r.jtyp;
        rmod::read_integ_hkl(1, 1);
        EXPECT_TRUE(rmod::err_refmod) << r.text;
        EXPECT_EQ(rmod::err_refmod_mess.trimmed(), r.message) << r.text;
    }
    qp::jtyp(1, 1) = 1;
    krsl_test::spit(dir / "data.int", head + good + "   1   1   0  100.00    5.00 1\n1,1,1,100.00,5.00,1\n");
    rmod::read_integ_hkl(1, 1);
    EXPECT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    EXPECT_EQ(qp::nobs(1, 1), 3);
}

} // namespace

namespace {

// An observation that is a float but whose square is not (an F^2 of 1e38,
// which a "1e38" typed into a field of the file reads as), a sigma of such a
// size, or an F^2 that its sigma would weight beyond it is refused at its
// line: it used to be stored, the sums of the phase became Infinity, and an
// annealing run ended normally with the agreement factors Infinity and NaN.
// Each kind of data is checked on the values the sums take (F read as F
// squared, with sigma(F^2) = 2 F sigma(F)); an observation at the bound is
// kept.
TEST_F(QmIntegRead, ObservationsWhoseSquaresOverflowAreRefusedWithTheirLine) {
    const std::string fmt = "(3i4,2f8.2,i4,3f8.2)\n";
    const std::string f2 = "0.84 0 0 0 0 0 0 0\n", f = "0.84 1 0 0 0 0 0 0\n", flip = "0.84 2 0 1 1 0 0 0\n";
    const std::string good = "   1   0   0  100.00    5.00   1\n";
    const std::string flip_fmt = "(3i4,2f8.2,i4,5f8.2)\n";
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        {"big\n" + fmt + f2 + good + "   1   1   0  1.0e38    5.00   1\n",
         "data.int, line 5: the intensity 0.100000E+39 lies beyond 1.0E+15 in magnitude, the largest observation"},
        {"big\n" + fmt + f2 + "   1   1   0 -2.0e15    5.00   1\n",
         "data.int, line 4: the intensity -0.200000E+16 lies beyond 1.0E+15 in magnitude"},
        {"big\n" + fmt + f2 + "   1   1   0  100.00  1.0e38   1\n",
         "data.int, line 4: the sigma 0.100000E+39 lies above 1.0E+15, the largest sigma"},
        {"big\n" + fmt + f2 + "   1   1   0  1.0e14  1.0e-7   1\n",
         "data.int, line 4: the observation 0.100000E+15 over its sigma 0.100000E-6 lies beyond 1.0E+15"},
        {"big\n" + fmt + f + "   1   1   0  1.0e08    5.00   1\n",
         "data.int, line 4: the F 0.100000E+9 gives an F^2 beyond 1.0E+15 in magnitude"},
        {"big\n" + fmt + f + "   1   1   0   10.00  1.0e15   1\n",
         "data.int, line 4: the sigma 0.100000E+16 gives a sigma(F^2) above 1.0E+15"},
        {"big\n" + flip_fmt + flip + "   1   1   0    1.10  1.0e20   1    0.50\n",
         "data.int, line 4: the sigma 0.100000E+21 lies above 1.0E+15"},
    };
    for (const row& r : rows) {
        const std::string m = integ_refusal(r.text);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.text << m;
    }
    ASSERT_EQ(integ_refusal("at the bound\n" + fmt + f2 + "   1   1   0  1.0e15    5.00   1\n" + good), "");
    EXPECT_EQ(qp::nobs(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::sumif2(1, 1), 1.0e15f + 100.0f);
    EXPECT_TRUE(std::isfinite(qp::sumif2w(1, 1)));
}

} // namespace

namespace {

// The field of flipping ratios lies along the third axis of the frame of the
// UB matrix: a matrix that spans no frame (its rows of zeros, or in one
// plane) is refused at its last row; it gave every reflection q^2 = 1, the
// field perpendicular to all, and the refinement ended normally with the
// ratios of another experiment.  Its F^2 file keeps such a matrix, whose
// angles nothing takes.  The extinction of flipping ratios takes lambda^3
// and the Bragg angle of the wavelength of the header: with an extinction
// model a wavelength of 0 (the correction left out unsaid) or below (factors
// without a value) is refused at the header; without a model it is kept.
TEST_F(QmIntegRead, FlippingRatiosNeedAFrameAndAWavelengthForTheirExtinction) {
    const std::string fmt = "(3i4,2f8.4,i4,5f8.3)\n";
    const std::string line = "   1   0   0  1.2000  0.0100   1   0.100   0.200   0.300   0.000   0.000\n";
    const std::string flip_ub = "0.84 2 0 0.9 0.9 1 0 0\n";
    struct row {
        std::string text, message;
        int extinction = 0;
    };
    const row rows[] = {
        {"zeros\n" + fmt + flip_ub + "0 0 0\n0 0 0\n0 0 0\n" + line,
         "data.int, line 6: the UB matrix is singular (determinant 0.000E+00): it gives no reflection its angle to "
         "the field"},
        {"one plane\n" + fmt + flip_ub + "0.25 0 0\n0 0.25 0\n0.25 0.25 0\n" + line,
         "data.int, line 6: the UB matrix is singular"},
        {"a comment between\n" + fmt + flip_ub + "0.25 0 0\n! row 2\n0 0.25 0\n0 0 0\n" + line,
         "data.int, line 7: the UB matrix is singular"},
        {"no wavelength\n" + fmt + "0.0 2 0 0.9 0.9 0 0 0\n" + line,
         "data.int, line 3: the wavelength Lambda = 0.00000 is not above 0, and the extinction model 1 of the phase "
         "corrects the flipping ratios with it",
         1},
        {"negative wavelength\n" + fmt + "-0.84 2 0 0.9 0.9 0 0 0\n" + line,
         "data.int, line 3: the wavelength Lambda = -0.840000 is not above 0, and the extinction model 4", 4},
    };
    for (const row& r : rows) {
        qp::iextinc(1) = r.extinction;
        // (an extinction that acts: Ext1 of model 1, Ext4 of model 4)
        if (r.extinction != 0) qp::par(1, r.extinction == 4 ? 16 : 13, 1) = 0.05f;
        const std::string m = integ_refusal(r.text);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.text << m;
        for (int k = 13; k <= 18; ++k) qp::par(1, k, 1) = 0.0f;
    }
    // Kept: a frame whose axes are not at right angles, the same wavelengths
    // without an extinction model, a singular matrix of an F^2 file.
    qp::iextinc(1) = 0;
    EXPECT_EQ(integ_refusal("tilted\n" + fmt + flip_ub + "0.25 0 0\n0.1 0.25 0\n0.05 0.05 0.25\n" + line), "");
    EXPECT_EQ(qp::nobs(1, 1), 1);
    EXPECT_GT(qp::gam(top(1), 1), 0.0f);
    EXPECT_LT(qp::gam(top(1), 1), 1.0f);
    EXPECT_EQ(integ_refusal("no wavelength\n" + fmt + "0.0 2 0 0.9 0.9 0 0 0\n" + line), "");
    EXPECT_EQ(integ_refusal("F2\n" + fmt + "0.84 0 0 0 0 1 0 0\n0 0 0\n0 0 0\n0 0 0\n" + line), "");
    EXPECT_EQ(qp::nobs(1, 1), 1);
}

} // namespace

namespace {

// A negative F^2 opens a group of reflections measured as one observation,
// which the next line of F^2 0 or more closes: one that the last line of the
// data leaves open is no observation, and the listing names the line that
// opened it (most often a file cut short).
TEST_F(QmIntegRead, AGroupLeftOpenByTheLastLineIsNamed) {
    const std::string head = "groups\n(3i4,2f8.2,i4,3f8.2)\n0.84 0 0 0 0 0 0 0\n";
    const std::string closed = "   1   0   0   -1.00    1.00   1\n   1   1   0  100.00    5.00   1\n";
    const std::string open = "   2   0   0   -1.00    1.00   1\n   2   1   0   -1.00    1.00   1\n";
    const std::string word = "WARNING: the negative F^2 of this line opens a group of reflections measured as one "
                             "observation that no later line closes";
    // (one listing for both files: the word must stand once in it)
    for (const std::string& text : {head + open + closed, head + closed + open}) {
        ASSERT_EQ(integ_refusal(text), "") << text;
        EXPECT_EQ(qp::nobs(1, 1), 4);
    }
    const std::string out = listing();
    const std::size_t at = out.find(word);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(word, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" => data.int, line 6: " + word), std::string::npos) << out;
}

} // namespace

namespace {

// An extinction model whose parameters Ext1 to Ext6 are all 0 and fixed
// gives every channel the factor 1 (the extinction line of ni_flip.pcr:
// model 1, all 0, no code): its flipping ratios need no wavelength, as the
// description of the header allows.  A parameter that is not 0, or that is
// refined (a code or a parameter number), makes the model act, and then a
// wavelength of 0 is refused.
TEST_F(QmIntegRead, FlippingRatiosWithAnExtinctionOfZeroNeedNoWavelength) {
    const std::string text = "no wavelength\n(3i4,2f8.4,i4,5f8.3)\n0.0 2 0 0.9 0.9 0 0 0\n"
                             "   1   0   0  1.2000  0.0100   1   0.100   0.200   0.300   0.000   0.000\n";
    const std::string refusal = "data.int, line 3: the wavelength Lambda = 0.00000 is not above 0, and the extinction "
                                "model ";
    struct extinction_case {
        int model, slot;
        float value, code;
        int number;
        bool refused;
    };
    static const extinction_case cases[] = {
        {1, 13, 0.0f, 0.0f, 0, false}, {2, 13, 0.0f, 0.0f, 0, false}, {4, 18, 0.0f, 0.0f, 0, false},
        {5, 13, 0.3f, 0.0f, 0, false}, {1, 13, 0.3f, 0.0f, 0, true},  {1, 13, 0.0f, 11.0f, 0, true},
        {3, 14, 0.0f, 0.0f, 2, true},  {4, 18, -0.01f, 0.0f, 0, true},
    };
    for (const extinction_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " slot " << c.slot);
        for (int k = 13; k <= 18; ++k) {
            qp::par(1, k, 1) = qp::apar(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
        }
        qp::iextinc(1) = c.model;
        qp::par(1, c.slot, 1) = c.value;
        qp::apar(1, c.slot, 1) = c.code;
        qp::lpar(1, c.slot, 1) = c.number;
        const std::string m = integ_refusal(text);
        if (c.refused) {
            EXPECT_EQ(m.rfind(refusal + std::to_string(c.model), 0), 0u) << m;
        } else {
            EXPECT_EQ(m, "");
            EXPECT_EQ(qp::nobs(1, 1), 1);
        }
    }
    for (int k = 13; k <= 18; ++k) {
        qp::par(1, k, 1) = qp::apar(1, k, 1) = 0.0f;
        qp::lpar(1, k, 1) = 0;
    }
    qp::iextinc(1) = 0;
}

} // namespace

namespace {

// The Becker-Coppens models multiply the extinction variable of each
// reflection by its factor: e1 of the line, or the factor the angle
// selector of the header asks to be computed.  A file that gives none (e1
// 0 on every line, selector 0) leaves every reflection without extinction:
// said at the header line, on the console and in the listing, when the
// model acts (Ext1 or Ext2 not 0 or refined).
TEST_F(QmIntegRead, BeckerCoppensModelWithoutFactorsIsSaid) {
    const std::string fmt = "(3i4,2f8.2,i4,3f8.4)\n";
    const std::string zero = "   1   0   0  100.00    5.00   1  0.0000  0.0000  0.0000\n"
                             "   1   1   0   50.00    5.00   1  0.0000  0.0000  0.0000\n";
    const std::string given = "   1   0   0  100.00    5.00   1  0.0000  0.0000  0.0000\n"
                              "   1   1   0   50.00    5.00   1  0.0210  0.6000  0.0100\n";
    const std::string word = "data.int, line 3: WARNING: no reflection of this file has a factor of the Becker-Coppens "
                             "extinction variable (e1 of its lines, or T of time-of-flight lines, all 0, and an angle "
                             "selector of 0 on this line, which computes none): the extinction model ";
    const struct {
        const char* name;
        int model;
        float ext1;
        std::string header, lines;
        bool said;
    } rows[] = {
        {"Gaussian, no factor", 2, 0.5f, "0.84 0 0 0 0 0 0 0\n", zero, true},
        {"Lorentzian, no factor", 3, 0.5f, "0.84 0 0 0 0 0 0 0\n", zero, true},
        {"a factor on one line", 2, 0.5f, "0.84 0 0 0 0 0 0 0\n", given, false},
        {"factors computed (selector 1)", 2, 0.5f, "0.84 0 0 0 0 0 1 0\n", zero, false},
        {"factors computed (selector 3)", 3, 0.5f, "0.84 0 0 0 0 0 3 0\n", zero, false},
        {"Shelx-like model", 1, 0.5f, "0.84 0 0 0 0 0 0 0\n", zero, false},
        {"a model that does not act", 2, 0.0f, "0.84 0 0 0 0 0 0 0\n", zero, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qp::iextinc(1) = r.model;
        for (int k = 13; k <= 18; ++k) {
            qp::par(1, k, 1) = qp::apar(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
        }
        qp::par(1, 13, 1) = r.ext1;
        qp::par(1, 14, 1) = r.ext1 > 0.0f ? 0.1f : 0.0f;
        catch_messages();
        ASSERT_EQ(integ_refusal("factors\n" + fmt + r.header + r.lines), "");
        EXPECT_EQ(qp::nobs(1, 1), 2);
        const std::vector<std::string> m = messages();
        const std::string said = " => " + word + std::to_string(r.model) + " of phase 1 leaves every reflection without "
                                                                          "extinction";
        EXPECT_EQ(std::find(m.begin(), m.end(), said) != m.end(), r.said) << (m.empty() ? std::string() : m.back());
    }
    EXPECT_NE(listing().find(word + "3 of phase 1"), std::string::npos);
}

} // namespace
