// Tests of reflections_mod::intensity_clusters: the three grouping cases
// (0.05, 0.15 and a weak neighbour 0.08 degrees away) as exact text of the
// cluster file, the conditions in the listing, the sigma of a value that is
// nearly zero, the .pow lists of Jvi 12 and -12 with every entry and the
// column of sin^2(theta) from the cell, the order of a time-of-flight file,
// the vectors of a phase with propagation vectors, a cluster file read back
// by the integrated-intensity reader with its X-ray header, and the failed
// creation of the cluster file, which stops the run.  The records are
// those gfortran writes with the same layouts
// (tools/gen_export_records_gfortran.f90).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "reflections/QM_Reflections_Export.h"
#include "reflections/QM_Reflections_Export_Shared.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"
#include "refinement/reflections/export_records_fixture.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

struct entry_case {
    int h, k, l;
    float position, fwhm, value, sigma;
};

class QmClusters : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qi::filenam = "pm";
        qp::title = "Profile matching of a cubic phase";
        qp::phsnm(1) = "Cubic test";
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        qp::jbt(1) = 2;
        qp::jview(1) = 10;
        qp::jtyp(1, 1) = 1;
        qp::rmub(1, 1) = qp::rmuc(1, 1) = 0.0f;
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = k <= 3 ? 4.0f : 90.0f;
        qi::file_error = false;
    }
    // The entries, one reflection each, in the order given.
    static void entries(const std::vector<entry_case>& e) {
        int j = 0;
        for (const entry_case& c : e) {
            ++j;
            qp::irefs(j, 1) = rmod::encode_irefs(1, 1, c.h, c.k, c.l);
            qp::refs(j, 1, 1) = c.fwhm;
            qp::refs(j, 2, 1) = c.position;
            qp::refs(j, 4, 1) = 0.0f;
            qp::mlt(j, 1) = 6;
            qp::asfa(j, 1) = 1.5f;
            qp::bsfa(j, 1) = -0.25f;
            qp::phasen(j, 1) = static_cast<float>(j);
            qp::fobs(j, 1) = c.value;
            qp::sigm(j, 1) = c.sigma;
        }
        qp::num_refl(1, 1) = j;
    }
    std::vector<std::string> header() const {
        return {gfortran_record("cltr_title"), gfortran_record("cltr_format"), gfortran_record("cltr_lambda")};
    }
};

// Two reflections of widths 0.10 and 0.12 with cw = 1 (rmub 0): 0.05 apart
// they form one cluster (the first written -1 with its own sigma, the second
// with the sum and sqrt(3^2 + 4^2)); 0.15 apart they stay apart, whatever
// their values.  A weak neighbour 0.08 from a strong one with cw = 0.5
// joins it by condition b when below ci times the sum (5 < 0.2 x 100), not
// when above it (30).
TEST_F(QmClusters, GroupingCasesAsExactText) {
    const struct {
        const char* name;
        float cw, second_position, second_value;
        std::vector<std::string> records;
    } cases[] = {
        {"0.05 apart", 0.0f, 30.05f, 50.0f, gfortran_records("cltr_0.05")},
        {"0.15 apart", 0.0f, 30.15f, 1.0f, gfortran_records("cltr_0.15")},
        {"weak neighbour 0.08 apart", 0.5f, 30.08f, 5.0f, gfortran_records("cltr_weak")},
        {"stronger neighbour 0.08 apart", 0.5f, 30.08f, 30.0f, gfortran_records("cltr_strong")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qp::rmub(1, 1) = c.cw;
        entries({{1, 0, 0, 30.0f, 0.10f, 100.0f, 3.0f}, {1, 1, 0, c.second_position, 0.12f, c.second_value, 4.0f}});
        rmod::intensity_clusters(2, 1, 1);
        std::vector<std::string> expected = header();
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        EXPECT_EQ(file_lines("pm1_cltr.int"), expected);
    }
}

// rmub 0 and rmuc 0 give the default coefficients in the listing; a single
// value of 0.0005 with sigma 0.0002 is written with sigma 1; with no entry
// the file holds its header only.
TEST_F(QmClusters, ConditionsNearZeroValueAndNoEntry) {
    entries({{1, 0, 0, 30.0f, 0.10f, 0.0005f, 0.0002f}});
    rmod::intensity_clusters(1, 1, 1);
    auto lines = file_lines("pm1_cltr.int");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], gfortran_record("cltr_near_zero"));
    EXPECT_EQ(qp::sigm(1, 1), 1.0f);
    rmod::intensity_clusters(0, 1, 1);
    EXPECT_EQ(file_lines("pm1_cltr.int"), header());
    const std::vector<std::string> out = listing();
    const std::vector<std::string>& conditions = gfortran_records("conditions");
    ASSERT_GE(out.size(), conditions.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 6), conditions);
}

// Five reflections in the clusters {1, 2}, {3}, {4, 5}.
const std::vector<entry_case> five = {
    {1, 0, 0, 30.00f, 0.10f, 10.0f, 1.0f}, {1, 1, 0, 30.05f, 0.10f, 20.0f, 1.0f}, {1, 1, 1, 31.00f, 0.10f, 30.0f, 1.0f},
    {2, 0, 0, 32.00f, 0.10f, 40.0f, 1.0f}, {2, 1, 0, 32.05f, 0.10f, 50.0f, 1.0f},
};

// Jvi 12: every entry is listed (the last two too) with its cluster's total,
// multiplicity, member count, group number, position and sin^2(theta) of
// the cell (d is what the column holds after the cycles); Jvi -12 flags
// the first member of each cluster and adds the width.  The names carry no
// phase or pattern for phase 1 of pattern 1, and both for another phase.
TEST_F(QmClusters, PowListsOfJvi12AndMinus12) {
    qp::jview(1) = 12;
    entries(five);
    for (int j = 1; j <= 5; ++j) qp::refs(j, 4, 1) = 2.5f; // a d-spacing, not sin^2(theta)
    rmod::intensity_clusters(5, 1, 1);
    const std::vector<std::string>& a = gfortran_records("pow_a");
    EXPECT_EQ(file_lines("pm.pow"), a);
    const auto cdr = file_lines("pm.cdr");
    ASSERT_GE(cdr.size(), 8u);
    EXPECT_EQ(cdr[0], " Template of CDR-file generated by Quelmark: Profile matching of a cubic phase");
    EXPECT_EQ(cdr[2], gfortran_record("cdr_cell"));
    EXPECT_EQ(cdr[4], gfortran_record("cdr_lattice", 0));
    EXPECT_EQ(cdr.back(), "&CONTROL  IPOW=1, RVMIN=1 /");
    EXPECT_EQ(static_cast<int>(cdr.size()), 6 + qp::spgr(1).numops + 1 + 3 + 1);

    qp::jview(1) = -12;
    entries(five);
    rmod::intensity_clusters(5, 1, 1);
    const std::vector<std::string>& b = gfortran_records("pow_b");
    EXPECT_EQ(file_lines("pm.pow"), b);

    EXPECT_EQ(rmod::cluster_list_name(1, 1, ".pow"), "pm.pow");
    EXPECT_EQ(rmod::cluster_list_name(2, 1, ".pow"), "pm_ph2.pow");
    EXPECT_EQ(rmod::cluster_list_name(1, 3, ".cdr"), "pm_pat3.cdr");
}

// Time of flight: clusters from the last to the first, merged entries of a
// cluster before the entry that holds its total: 4, 5, 3, 1, 2.
TEST_F(QmClusters, TimeOfFlightOrder) {
    qp::ixunit(1) = 1;
    qp::jtyp(1, 1) = -1;
    qp::glb(9, 1) = 90.0f;
    entries(five);
    rmod::intensity_clusters(5, 1, 1);
    const auto lines = file_lines("pm1_cltr.int");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], gfortran_record("cltr_format_tof"));
    EXPECT_EQ(lines[2], gfortran_record("cltr_tof"));
    const char* order[] = {"   2   0   0        -1.00000", "   2   1   0        90.00000", "   1   1   1        30.00000",
                           "   1   0   0        -1.00000", "   1   1   0        30.00000"};
    for (int m = 0; m < 5; ++m) EXPECT_EQ(lines[3 + static_cast<std::size_t>(m)].substr(0, 28), order[m]) << m;
}

// The position at which the cluster and maximum-entropy exports read the
// observed intensity of a reflection is where the summation places its peak:
// for time of flight the summation's own position (with the instrumental
// zero of the resolution file, which it lacked; profile 10 as stored), for
// energy the zeros plus E + Dtt2 / d^2.
TEST_F(QmClusters, ObservedPositionIsWhereTheSummationPlacesThePeak) {
    entries(five);
    qp::glb(1, 1) = -3.5f;
    qp::zero_i(1) = 1.25f;
    qp::dtt2(1) = -0.75f;
    qp::dtt_1overd(1) = 2.0f;
    for (int j = 1; j <= qp::num_refl(1, 1); ++j) qp::refs(j, 4, 1) = 1.0f + 0.25f * static_cast<float>(j);
    struct unit_case {
        int unit, npr;
    };
    for (const unit_case c : {unit_case{1, 9}, unit_case{1, 10}, unit_case{2, 5}}) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.npr));
        qp::ixunit(1) = c.unit;
        qp::npro(1, 1) = c.npr;
        for (int j = 1; j <= qp::num_refl(1, 1); ++j) {
            const float x = qp::refs(j, 2, 1), d = qp::refs(j, 4, 1);
            const float want = c.unit == 2    ? x - 3.5f + 1.25f - 0.75f / (d * d)
                               : c.npr == 10 ? x
                                             : x - 3.5f + 1.25f - 0.75f * d * d + 2.0f / d;
            EXPECT_NEAR(rmod::detail::observed_position(j, 1, 1), want, 1.0e-4f) << "reflection " << j;
        }
    }
}

// Two propagation vectors: the satellite record format, their count and
// their lines; the records carry the vector number and the multiplicity.
TEST_F(QmClusters, PhaseWithPropagationVectors) {
    qp::nvk(1) = 2;
    qp::pvk(1, 1, 1) = 0.5f, qp::pvk(1, 1, 2) = 0.0f, qp::pvk(1, 1, 3) = 0.0f;
    qp::pvk(1, 2, 1) = 0.0f, qp::pvk(1, 2, 2) = 0.5f, qp::pvk(1, 2, 3) = 0.0f;
    entries({{1, 0, 0, 30.0f, 0.10f, 100.0f, 3.0f}});
    qp::ihkl(1, 1) = 2;
    rmod::intensity_clusters(1, 1, 1);
    const std::vector<std::string> expected = {
        header()[0],
        gfortran_record("cltr_format_satellites"),
        header()[2],
        gfortran_record("cltr_vectors", 0),
        gfortran_record("cltr_vectors", 1),
        gfortran_record("cltr_vectors", 2),
        gfortran_record("cltr_satellite"),
    };
    EXPECT_EQ(file_lines("pm1_cltr.int"), expected);

    // A superspace phase with one modulation vector and Jvi 13: the record
    // format of 3 + 1 indices and no vector lines.
    qp::nvk(1) = 1;
    qp::sup_spc(1) = true;
    qp::jview(1) = 13;
    rmod::intensity_clusters(0, 1, 1);
    EXPECT_EQ(file_lines("pm1_cltr.int"), (std::vector<std::string>{header()[0], gfortran_record("cltr_format_satellites"),
                                                                     header()[2]}));
    qp::sup_spc(1) = false;
}

// The lattice code of the .cdr template: F d -3 m with the inversion at the
// origin (origin choice 2) gives -5, I 4/m 1, I 2 3 (acentric) 6.
TEST_F(QmClusters, TemplateLatticeCodes) {
    qp::jview(1) = 12;
    const struct {
        const char* group;
        std::string code;
    } cases[] = {{"F d -3 m:2", gfortran_record("cdr_lattice", 1)},
                 {"I 2 3", gfortran_record("cdr_lattice", 2)},
                 {"C 2/c", gfortran_record("cdr_lattice", 3)},
                 {"P 21 21 21", gfortran_record("cdr_lattice", 4)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        set_group(1, c.group);
        entries({{1, 1, 1, 30.0f, 0.10f, 100.0f, 3.0f}});
        rmod::intensity_clusters(1, 1, 1);
        const auto cdr = file_lines("pm.cdr");
        ASSERT_GT(cdr.size(), 6u);
        EXPECT_EQ(cdr[4], c.code);
        EXPECT_EQ(krsl_text_records::trim(cdr[6]), "X,Y,Z");
    }
}

// X-rays: the header line and the line cos^2(2theta_m), polarisation, muR
// read back through the integrated-intensity reader as powder clusters
// (Ipow 2): the same reflections, values, sigmas and positions, muR from
// the file.
TEST_F(QmClusters, XrayClusterFileReadBackAsPowderClusters) {
    qp::jtyp(1, 1) = 0;
    qp::cthm(1) = 0.7998f;
    qp::rkk(1) = 0.5f;
    qp::tmv(1, 1) = 0.25f;
    entries(five);
    rmod::intensity_clusters(5, 1, 1);
    const auto lines = file_lines("pm1_cltr.int");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], gfortran_record("cltr_lambda_mur"));
    EXPECT_EQ(lines[3], gfortran_record("cltr_xray"));
    std::vector<float> values, sigmas;
    for (int j = 1; j <= 5; ++j) {
        values.push_back(qp::fobs(j, 1));
        sigmas.push_back(qp::sigm(j, 1));
    }

    // A new run reads the file as the integrated intensities of the phase.
    qp::deallocate_all();
    qp::maxpoint = 100;
    qp::maxreflx = 60;
    qp::allocate_arrays();
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    qp::irf(1, 1) = 4;
    qp::rmub(1, 1) = 0.0f;
    qp::nobs(1, 1) = 0;
    qp::iextinc(1) = 0;
    qp::iwgt(1) = 0;
    qp::npts(1) = 0;
    qp::iot(1) = 0;
    qi::cry_pat(1) = true;
    qi::filedat(1) = "pm1_cltr";
    qi::extdat(1) = ".int";
    rmod::read_integ_hkl(1, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    EXPECT_EQ(qp::ipow(1, 1), 2);
    ASSERT_EQ(qp::nobs(1, 1), 5);
    for (int m = 1; m <= 5; ++m) {
        SCOPED_TRACE(m);
        const int j = qp::maxreflx - m + 1;
        const auto c = rmod::decode_irefs(qp::irefs(j, 1));
        const entry_case& e = five[static_cast<std::size_t>(m - 1)];
        EXPECT_EQ(c.h * 100 + c.k * 10 + c.l, e.h * 100 + e.k * 10 + e.l);
        EXPECT_FLOAT_EQ(qp::fobs(j, 1), values[static_cast<std::size_t>(m - 1)]);
        EXPECT_NEAR(qp::sigm(j, 1), sigmas[static_cast<std::size_t>(m - 1)], 1e-5);
        EXPECT_NEAR(qp::refs(j, 2, 1), e.position, 1e-4);
    }
    ktr::flush_unit(7);
    const std::string out = krsl_test::slurp(path("listing.txt"));
    EXPECT_NE(out.find("             Absorption correction(muR)=  0.2500"), std::string::npos);
    EXPECT_NE(out.find("                  Polarization constant=  0.5000"), std::string::npos);
}

// A cluster file that cannot be created stops the run with the opener's
// message naming it.
TEST_F(QmClusters, FailedCreationStopsTheRun) {
    std::filesystem::create_directory(dir / "pm1_cltr.int");
    entries(five);
    ktr::flush_unit(message_unit);
    ktr::flush_unit(7);
    const std::string file = path("stop.txt");
    EXPECT_EXIT(
        {
            ktr::open_unit(78, file, "replace");
            qi::logfil = 78;
            rmod::intensity_clusters(5, 1, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    const auto lines = krsl_test::lines_of(krsl_test::slurp(file));
    bool named = false;
    for (const auto& l : lines) named = named || l.find("pm1_cltr.int") != std::string::npos;
    EXPECT_TRUE(named) << krsl_test::slurp(file);
}

} // namespace
