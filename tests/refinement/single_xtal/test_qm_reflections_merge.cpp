// Merging of equivalent reflections: merged means and R-internal against
// cctbx's merge of equivalents (P 1 with and without Friedel's law,
// P m -3 m), the window of sin(theta)/lambda, the group sigmas by hand, the
// report and the rewritten Fourier file as text, and the magnetic merge
// whose "_merged.int" file the integrated-intensity reader takes back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "reflections/QM_Reflections_Integ.h"
#include "single_xtal/QM_Reflections_Merge.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
using hkl = std::tuple<int, int, int>;

class QmMerge : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qi::filenam = "mrg";
        qp::jobtyp(1) = 1;
    }
    // The records of a Fourier fixture.
    static std::vector<rmod::merge_entry_type> fourier_fixture(const std::string& name) {
        std::vector<rmod::merge_entry_type> v;
        for (const std::string& line : lines_of(krsl_test::slurp(fixture(name + ".fou")))) {
            rmod::merge_entry_type e;
            EXPECT_EQ(ktr::read_fmt(line, "(3i4,5f14.6)", e.h, e.k, e.l, e.fcalc, e.phase, e.fobs, e.sigma, e.stl), 0);
            v.push_back(e);
        }
        return v;
    }
    static std::string fixture(const std::string& file) {
        return (std::filesystem::path(KRSL_FIXTURE_DIR) / "merge" / file).string();
    }
    struct cctbx_merge {
        float rint = 0;
        int neq = 0;
        std::map<hkl, hkl> asu;
        std::map<hkl, float> mean; // by asu index
    };
    static cctbx_merge reference(const std::string& name) {
        cctbx_merge c;
        for (const std::string& line : lines_of(krsl_test::slurp(fixture(name + "_cctbx.txt")))) {
            std::string key;
            if (line.rfind("rint", 0) == 0) {
                ktr::read_free(line.substr(4), c.rint);
            } else if (line.rfind("neq", 0) == 0) {
                ktr::read_free(line.substr(3), c.neq);
            } else {
                int h, k, l, a, b, d;
                float m;
                ktr::read_free(line, h, k, l, a, b, d, m);
                c.asu[{h, k, l}] = {a, b, d};
                c.mean[{a, b, d}] = m;
            }
        }
        return c;
    }
    static bool symmetry_equivalent(const rmod::merge_entry_type& a, const rmod::merge_entry_type& b, bool friedel) {
        krsl_math_3d::vec3_i ha, hb;
        ha(1) = a.h, ha(2) = a.k, ha(3) = a.l;
        hb(1) = b.h, hb(2) = b.k, hb(3) = b.l;
        return krsl_reflections_utilities::hkl_equivi(ha, hb, qp::spgr(1), friedel);
    }
    static rmod::merge_entry_type entry(int h, int k, int l, float fobs, float sigma, float stl) {
        rmod::merge_entry_type e;
        e.h = h, e.k = k, e.l = l, e.fobs = fobs, e.sigma = sigma, e.stl = stl;
        e.fcalc = 50.0f;
        return e;
    }
    static rmod::merge_result_type merge_by_indices(const std::vector<rmod::merge_entry_type>& v) {
        // Equivalent when the indices are equal or opposite.
        return rmod::merge_equivalents(v, [](const rmod::merge_entry_type& a, const rmod::merge_entry_type& b) {
            return (a.h == b.h && a.k == b.k && a.l == b.l) || (a.h == -b.h && a.k == -b.k && a.l == -b.l);
        });
    }
};

// The means of every group and R-internal equal cctbx's merge of the same
// observations, and each group holds exactly the reflections cctbx maps to
// one asymmetric-unit index.
TEST_F(QmMerge, MeansAndRInternalAsCctbxMergesThem) {
    struct row {
        const char* name;
        const char* group;
        bool friedel;
        float a, b, c, al, be, ga;
    };
    const row rows[] = {{"p1_friedel", "P 1", true, 5.1f, 6.3f, 7.4f, 81, 97, 103},
                        {"p1_anomalous", "P 1", false, 5.1f, 6.3f, 7.4f, 81, 97, 103},
                        {"pm3m", "P m -3 m", true, 4, 4, 4, 90, 90, 90}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_group(1, r.group);
        const auto list = fourier_fixture(r.name);
        const cctbx_merge ref = reference(r.name);
        const auto m = rmod::merge_equivalents(list, [&](const auto& a, const auto& b) {
            return symmetry_equivalent(a, b, r.friedel);
        });
        EXPECT_EQ(m.n_read, static_cast<int>(list.size()));
        EXPECT_EQ(m.groups.size(), ref.mean.size());
        EXPECT_EQ(m.n_equivalent, ref.neq);
        EXPECT_NEAR(m.r_internal, ref.rint, 2e-4);
        std::set<hkl> seen;
        for (const auto& g : m.groups) {
            const auto& first = m.sorted[static_cast<std::size_t>(g.ini - 1)];
            const hkl a = ref.asu.at({first.h, first.k, first.l});
            EXPECT_TRUE(seen.insert(a).second);
            EXPECT_NEAR(g.mean, ref.mean.at(a), 2e-4 * ref.mean.at(a));
            for (int i : g.members) {
                const auto& e = m.sorted[static_cast<std::size_t>(i - 1)];
                EXPECT_EQ(ref.asu.at({e.h, e.k, e.l}), a);
            }
        }
    }
}

// merge_reflections on the file: Friedel's law for neutron data, none for
// X-ray data (pattern 1 of job type 0); the file then holds one record per
// group, and the report's summary gives the counts and R-internal.
TEST_F(QmMerge, TheFourierFileRewrittenWithTheMergedList) {
    for (int job : {1, 0}) {
        SCOPED_TRACE(job);
        qp::jobtyp(1) = job;
        set_group(1, "P 1");
        set_cell(1, 5.1f, 6.3f, 7.4f, 81, 97, 103);
        const std::string name = job == 1 ? "p1_friedel" : "p1_anomalous";
        std::filesystem::copy_file(fixture(name + ".fou"), dir / "mrg.fou",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(ktr::open_unit(9, path("mrg.fou"), "old", "rewind", "formatted", "readwrite"), 0);
        rmod::merge_reflections(9, 1);
        ktr::close_unit(9);
        const cctbx_merge ref = reference(name);
        const auto recs = file_lines("mrg.fou");
        ASSERT_EQ(recs.size(), ref.mean.size());
        for (const std::string& rec : recs) {
            int h, k, l;
            float mean, fc, ph;
            ASSERT_EQ(ktr::read_fmt(rec, "(3i4,2f14.8,f12.4)", h, k, l, mean, fc, ph), 0) << rec;
            EXPECT_NEAR(mean, ref.mean.at(ref.asu.at({h, k, l})), 1e-3) << rec;
            EXPECT_EQ(fc, 100.0f);
        }
        const auto rep = file_lines("mrg.mrg");
        ASSERT_GE(rep.size(), 7u);
        EXPECT_EQ(rep[0], " DATA REDUCTION FILE ");
        const auto at = [&](std::size_t back) { return rep[rep.size() - back]; };
        EXPECT_EQ(at(6), " => Number of reflections read               : " + ktr::format("(i6)", 173));
        EXPECT_EQ(at(5), " => Number of valid independent   reflections: " +
                             ktr::format("(i6)", static_cast<int>(ref.mean.size())));
        EXPECT_EQ(at(4), " => Number of equivalent          reflections: " + ktr::format("(i6)", ref.neq));
        EXPECT_EQ(at(3), " => R-internal for equivalent reflections (%): " + ktr::format("(f6.2)", ref.rint));
    }
}

// (1 0 0) and (-1 0 0): one group with Friedel's law, two without; two
// equivalents 2E-5 apart in sin(theta)/lambda are not compared.
TEST_F(QmMerge, FriedelLawAndTheWindowOfSinThetaOverLambda) {
    set_group(1, "P 1");
    const std::vector<rmod::merge_entry_type> pair = {entry(1, 0, 0, 10, 1, 0.2f), entry(-1, 0, 0, 12, 1, 0.2f)};
    for (bool friedel : {true, false}) {
        const auto m = rmod::merge_equivalents(
            pair, [&](const auto& a, const auto& b) { return symmetry_equivalent(a, b, friedel); });
        EXPECT_EQ(m.groups.size(), friedel ? 1u : 2u);
    }
    set_group(1, "P m -3 m");
    for (float d : {0.9e-5f, 2.0e-5f}) {
        const std::vector<rmod::merge_entry_type> v = {entry(1, 0, 0, 10, 1, 0.25f), entry(0, 1, 0, 12, 1, 0.25f + d)};
        const auto m = rmod::merge_equivalents(v, [&](const auto& a, const auto& b) {
            return symmetry_equivalent(a, b, true);
        });
        EXPECT_EQ(m.groups.size(), d < 1e-5f ? 1u : 2u) << d;
    }
}

// The sigma of a group: the sigma of the weighted mean or the scatter,
// whichever is larger, from the members only.
TEST_F(QmMerge, GroupSigmasByHand) {
    {   // sigmas 3 and 4, equal observations: 1/sqrt(1/9 + 1/16) = 2.4
        const auto m = merge_by_indices({entry(1, 0, 0, 50, 3, 0.1f), entry(1, 0, 0, 50, 4, 0.1f)});
        ASSERT_EQ(m.groups.size(), 1u);
        EXPECT_FLOAT_EQ(m.groups[0].mean, 50.0f);
        EXPECT_NEAR(m.groups[0].sigma, 2.4f, 1e-5);
    }
    {   // 100 and 120, sigma 10 each: mean 110, scatter 10 over 10/sqrt(2)
        const auto m = merge_by_indices({entry(1, 0, 0, 100, 10, 0.1f), entry(-1, 0, 0, 120, 10, 0.1f)});
        EXPECT_FLOAT_EQ(m.groups[0].mean, 110.0f);
        EXPECT_NEAR(m.groups[0].sigma, 10.0f, 1e-4);
        EXPECT_EQ(m.n_equivalent, 2);
        EXPECT_NEAR(m.r_internal, 100.0f * 20.0f / 220.0f, 1e-4);
    }
    {   // members at sorted positions 1 and 4, other groups between: their
        // sigmas (100) do not enter; a single reflection keeps its own sigma.
        const auto m = merge_by_indices({entry(1, 0, 0, 10, 3, 0.1f), entry(0, 1, 0, 20, 100, 0.1f),
                                         entry(0, 0, 1, 20, 100, 0.1f), entry(1, 0, 0, 10, 4, 0.1f)});
        ASSERT_EQ(m.groups.size(), 3u);
        EXPECT_EQ(m.groups[0].ini, 1);
        EXPECT_EQ(m.groups[0].fin, 4);
        EXPECT_NEAR(m.groups[0].sigma, 2.4f, 1e-5);
        EXPECT_FLOAT_EQ(m.groups[1].sigma, 100.0f);
    }
    {   // every reflection unique: no equivalents, R-factors 0
        const auto m = merge_by_indices({entry(1, 0, 0, 10, 1, 0.1f), entry(0, 1, 0, 20, 1, 0.2f)});
        EXPECT_EQ(m.n_equivalent, 0);
        EXPECT_EQ(m.r_internal, 0.0f);
        EXPECT_EQ(m.r_weighted, 0.0f);
        EXPECT_FLOAT_EQ(m.average_sigma, 1.0f);
    }
    {   // a sigma of 0 has no weight: left out and counted, never a division by 0
        const auto m = merge_by_indices({entry(1, 0, 0, 10, 0, 0.1f), entry(1, 0, 0, 12, 2, 0.1f)});
        EXPECT_EQ(m.n_read, 2);
        EXPECT_EQ(m.n_left_out, 1);
        ASSERT_EQ(m.groups.size(), 1u);
        EXPECT_FLOAT_EQ(m.groups[0].mean, 12.0f);
        EXPECT_TRUE(std::isfinite(m.r_weighted));
    }
    {   // no reflection at all
        const auto m = merge_by_indices({});
        EXPECT_TRUE(m.groups.empty());
        EXPECT_EQ(m.average_sigma, 0.0f);
    }
}

// The report of a small list as exact text after the cell report: the
// detail lines with their own sorted positions, the summary line of each
// group, the final list and the summary.
TEST_F(QmMerge, ReportOfTheFourierMergeAsText) {
    set_group(1, "P m -3 m");
    set_cell(1, 4, 4, 4, 90, 90, 90);
    {
        ASSERT_EQ(ktr::open_unit(9, path("mrg.fou"), "replace", "rewind", "formatted", "readwrite"), 0);
        ktr::write_fmt(9, "(3i4,5f14.6,a)", 1, 1, 0, 40.0f, 0.5f, 30.0f, 2.0f, 0.176777f, "     ");
        ktr::write_fmt(9, "(3i4,5f14.6,a)", 1, 0, 0, 50.0f, 0.0f, 100.0f, 10.0f, 0.125f, "     ");
        ktr::write_fmt(9, "(3i4,5f14.6,a)", 0, 0, 1, 50.0f, 0.0f, 120.0f, 10.0f, 0.125f, " Excl");
    }
    rmod::merge_reflections(9, 1);
    ktr::close_unit(9);
    const std::string rep = krsl_test::slurp(path("mrg.mrg"));
    const std::size_t from = rep.find("\n    DETAILED TREATMENT");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(rep.substr(from + 1),
              "    DETAILED TREATMENT OF REFLECTIONS\n"
              "    =================================\n"
              "\n"
              "  No    h   k   l  NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda\n"
              "    1   1   0   0                       100.000      10.000                0.1250\n"
              "    2   0   0   1                       120.000      10.000                0.1250\n"
              "   =>   1   0   0     2     1     2     110.000      10.000\n"
              "\n"
              "    3   1   1   0                        30.000       2.000                0.1768\n"
              "   =>   1   1   0     1     3     3      30.000       2.000\n"
              "\n"
              "\n"
              "  FINAL LIST OF UNIQUE REFLECTIONS\n"
              "  ================================\n"
              "\n"
              "   h   k   l       Fobs        SigmaFobs       Fcalc       Phase   Sin(Theta)/Lambda\n"
              "   1   0   0  110.00000000   10.00000000   50.00000000    0.00000000    0.12500000\n"
              "   1   1   0   30.00000000    2.00000000   40.00000000    0.50000000    0.17677701\n"
              "\n"
              " => Number of reflections read               :      3\n"
              " => Number of valid independent   reflections:      2\n"
              " => Number of equivalent          reflections:      2\n"
              " => R-internal for equivalent reflections (%):   9.09\n"
              " => R-weighted for equivalent reflections (%):   9.05\n"
              " => Average sigfob  equivalent reflections   :   6.00\n");
    EXPECT_EQ(krsl_test::slurp(path("mrg.fou")), "   1   0   0  110.00000000   50.00000000      0.0000\n"
                                                 "   1   1   0   30.00000000   40.00000000      0.5000\n");
}

// The magnetic merge: equivalents by equal calculated intensity, the
// scale of the code, code-0 reflections left out, a group of Fcalc 0.005
// only in the report, the files named by phase and pattern at full width;
// the "_merged.int" file reads back through the integrated-intensity
// reader with the same reflections and values.
class QmMergeMagnetic : public QmMerge {
protected:
    void SetUp() override {
        QmMerge::SetUp();
        qp::deallocate_all();
        qp::maxpoint = 100;
        qp::maxreflx = 60;
        qp::allocate_arrays();
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        qp::title = "Merged magnetic test";
        qp::irf(1, 1) = 4;
        qp::jtyp(1, 1) = 1;
        qp::rmub(1, 1) = 1.0f;
        qp::iextinc(1) = 0;
        qp::iwgt(1) = 0;
        qp::npts(1) = 0;
        qp::iot(1) = 0;
        qp::nvk(1) = 0;
        qp::ub_given(1) = false;
        qp::r_lambda(1, 1) = 0.84f;
        qp::itypdata(1, 1) = 0;
        qp::ipow(1, 1) = 0;
        qi::cry_pat(1) = true;
        qi::file_error = false;
        qp::par(1, qm_single_xtal::scale_slot(1), 1) = 2.0f;
        qp::par(1, qm_single_xtal::scale_slot(2), 1) = 4.0f;
    }
    // Reflection k (1 = the first read) of phase 1, the only phase: slot maxreflx - k + 1.
    void put(int k, int h, int kk, int l, int code, float fobs, float sigma, float ff) {
        const int r = qp::maxreflx - k + 1;
        qp::irefs(r, 1) = rmod::encode_irefs(1, 1, h, kk, l);
        qp::icod(r, 1) = code;
        qp::ihkl(r, 1) = 0;
        qp::fobs(r, 1) = fobs;
        qp::sigm(r, 1) = sigma;
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = 1.0f;
        qp::refs(r, 4, 1) = std::sqrt(static_cast<float>(h * h + kk * kk + l * l)) / 8.0f;
    }
};

TEST_F(QmMergeMagnetic, MergedFileReadsBackThroughTheIntegratedIntensityReader) {
    put(1, 1, 0, 0, 1, 10.0f, 1.0f, 5.0f);    // Fcalc 10 (scale 2)
    put(2, 0, 1, 0, 2, 12.0f, 1.0f, 2.5f);    // Fcalc 10 (scale 4): the same group
    put(3, 1, 1, 0, 1, 20.0f, 2.0f, 11.0f);   // Fcalc 22
    put(4, 1, 1, 1, 0, 30.0f, 1.0f, 11.0f);   // code 0: no scale, left out
    put(5, 2, 0, 0, 1, 0.2f, 0.1f, 0.0025f);  // Fcalc 0.005: report only
    qp::nobs(1, 1) = 5;
    float rf = -1.0f;
    rmod::merge_mag_reflections(1, 1, rf);
    ktr::close_unit(15);
    EXPECT_NEAR(rf, 100.0f * (1.0f + 2.0f + 0.195f) / (11.0f + 20.0f + 0.2f), 1e-3);
    EXPECT_EQ(krsl_test::slurp(path("mrg_1_1_merged.int")),
              "Merged magnetic test\n"
              "(3i4,2f13.4,i3,4f8.4)\n"
              "!  Lambda  Itypdata  iPow \n"
              "  0.8400       0       0\n"
              "   1   0   0      11.0000       1.0000  1 10.0000  0.1250\n"
              "   1   1   0      20.0000       2.0000  1 22.0000  0.1768\n");
    const std::string rep = krsl_test::slurp(path("mrg_1_1.mrg"));
    EXPECT_NE(rep.find("    1   1   0   0                        10.000       1.000                0.1250\n"
                       "    1   0   1   0                        12.000       1.000                0.1250\n"
                       "   =>   1   0   0     2     1     2      11.000       1.000\n"),
              std::string::npos)
        << rep;
    EXPECT_NE(rep.find("   2   0   0       0.2000       0.1000  1  0.0050  0.2500\n"), std::string::npos) << rep;
    EXPECT_NE(rep.find(" => Reflections left out (no weight or scale) :      1\n"), std::string::npos);

    // The merged file as the data of the pattern.
    std::filesystem::copy_file(dir / "mrg_1_1_merged.int", dir / "data.int",
                               std::filesystem::copy_options::overwrite_existing);
    qi::filedat(1) = "data";
    qi::extdat(1) = ".int";
    qp::nobs(1, 1) = 0;
    rmod::read_integ_hkl(1, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    ASSERT_EQ(qp::nobs(1, 1), 2);
    const auto c1 = rmod::decode_irefs(qp::irefs(qp::maxreflx, 1));
    const auto c2 = rmod::decode_irefs(qp::irefs(qp::maxreflx - 1, 1));
    EXPECT_EQ(std::make_tuple(c1.h, c1.k, c1.l), std::make_tuple(1, 0, 0));
    EXPECT_EQ(std::make_tuple(c2.h, c2.k, c2.l), std::make_tuple(1, 1, 0));
    EXPECT_FLOAT_EQ(qp::fobs(qp::maxreflx, 1), 11.0f);
    EXPECT_FLOAT_EQ(qp::sigm(qp::maxreflx, 1), 1.0f); // the scatter of 10 and 12 over 1/sqrt(2)
    EXPECT_FLOAT_EQ(qp::fobs(qp::maxreflx - 1, 1), 20.0f);
    EXPECT_FLOAT_EQ(qp::sigm(qp::maxreflx - 1, 1), 2.0f);
    EXPECT_EQ(qp::icod(qp::maxreflx, 1), 1);
    EXPECT_FLOAT_EQ(qp::r_lambda(1, 1), 0.84f);
}

// A phase with twin domains scales a reflection of domain d by the phase
// scale times the fraction of d (the last domain the complement to 1), as
// the calculation does: with s0 = 2 and Dom_x1 = 0.3 (the slot that holds
// scale 2 without domains), a reflection of domain 2 has Fcalc = 0.7 s0 F2
// and one of domain 1 0.3 s0 F2 (the scale slots gave 4 F2 and 2 F2).
TEST_F(QmMergeMagnetic, TwinDomainsScaleByTheirFractions) {
    qp::domains = true;
    qp::n_domains(1) = 2;
    qp::par(1, 1, 1) = 2.0f;
    qp::par(1, qm_single_xtal::scale_slot(2), 1) = 0.3f;
    put(1, 1, 0, 0, 2, 14.0f, 1.0f, 10.0f); // Fcalc 0.7 * 2 * 10 = 14
    put(2, 1, 1, 0, 1, 6.0f, 1.0f, 10.0f);  // Fcalc 0.3 * 2 * 10 = 6
    qp::nobs(1, 1) = 2;
    float rf = -1.0f;
    rmod::merge_mag_reflections(1, 1, rf);
    ktr::close_unit(15);
    qp::domains = false;
    qp::n_domains(1) = 0;
    EXPECT_NEAR(rf, 0.0f, 1e-4);
    EXPECT_EQ(krsl_test::slurp(path("mrg_1_1_merged.int")),
              "Merged magnetic test\n"
              "(3i4,2f13.4,i3,4f8.4)\n"
              "!  Lambda  Itypdata  iPow \n"
              "  0.8400       0       0\n"
              "   1   0   0      14.0000       1.0000  2 14.0000  0.1250\n"
              "   1   1   0       6.0000       1.0000  1  6.0000  0.1768\n");
}

TEST_F(QmMergeMagnetic, PhaseAndPatternOfTwoDigitsNamedInFull) {
    EXPECT_EQ(rmod::merged_magnetic_stem(1, 1), "mrg_1_1");
    EXPECT_EQ(rmod::merged_magnetic_stem(12, 3), "mrg_12_3");
    EXPECT_EQ(rmod::merged_magnetic_stem(1, 10), "mrg_1_10");
    EXPECT_NE(rmod::merged_magnetic_stem(1, 11), rmod::merged_magnetic_stem(11, 1));
}

} // namespace
