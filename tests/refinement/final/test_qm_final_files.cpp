// The files of the final calculation that other programs and later runs
// read: the reflection-list file in each Hkl layout and the reflection file
// of a profile-matching phase as exact text, also those of a superspace
// phase (tests/fixtures/final_files,
// written by gfortran with the same layouts, tools/gen_reflection_lists_gfortran.f90),
// the extracted-intensity file and the sequential record growing across
// runs, and the simulated pattern: its layout, its reproducibility with one
// seed, and the statistics of its noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "data/QM_Read_Intens.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_support.h"
#include "refinement/test_refinement_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace fco = qm_final_calc_out;

// The blocks "@name" of a fixture file.
std::map<std::string, std::vector<std::string>> fixture_blocks(const std::string& file) {
    std::map<std::string, std::vector<std::string>> blocks;
    std::string name;
    for (const std::string& line :
         krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/final_files/" + file))) {
        if (!line.empty() && line[0] == '@') {
            name = line.substr(1);
            blocks[name];
        } else {
            blocks[name].push_back(line);
        }
    }
    return blocks;
}

std::string dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

class FinalFiles : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 40;
        qp::maxreflx = 8;
        qp::maxparam = 70;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        clear_flags();
        qi::filenam = "run";
        qi::filedat(1) = "sample";
        qp::nphase = 1;
        qp::jcontr(1, 1) = 1;
        qp::brindley(1, 1) = 1.0f;
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    }
    void TearDown() override {
        clear_flags();
        run_folder_test::TearDown();
    }
    static void clear_flags() {
        for (int i = 1; i <= qp::NPATT; ++i) {
            qp::jobtyp(i) = qp::ipl(i) = qp::iot(i) = qp::pl_prf(i) = qp::jlkh(i) = qp::jfou(i) = qp::ianaly(i) = 0;
            qp::ireso(i) = qp::anm(i) = qp::affpat(i) = qp::iconstep(i) = qp::npts(i) = qp::ixunit(i) = 0;
            qp::glb(1, i) = qp::zero_i(i) = qp::tsamp(i) = 0.0f;
            qp::numor(i) = 0;
            qi::cry_pat(i) = false;
        }
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::jbt(p) = qp::nvk(p) = qp::jview(p) = qp::jdist(p) = qp::nph_magdom(p) = qp::isym(p) = qp::natom(p) = 0;
            qp::mag_only(p) = qp::gshubnikov(p) = qp::sup_spc(p) = qp::suppress(p) = false;
            for (int i = 1; i <= qp::NPATT; ++i) qp::brindley(p, i) = qp::num_refl(p, i) = 0;
        }
        qp::nxt = qp::mat = qp::jcil = qp::idum = qp::maxs = qp::icryg = 0;
        qp::t_chi2 = qp::t_chi2_ini = 0.0f;
        qp::title = "";
        qi::l_sequential = false;
    }

    // The reflection-list file run.hkl of phase 1 in pattern 1 with the
    // rows of the reflections given, in the layout of the Hkl flag set.
    std::vector<std::string> reflection_list(const std::vector<fco::pass_reflection_type>& v) {
        fco::hkl_open(1);
        fco::hkl_phase_header(1, 1);
        for (const auto& r : v) fco::hkl_row(1, 1, r);
        fco::hkl_phase_end(1, 1);
        fco::hkl_close();
        return file_lines("run.hkl");
    }

    // The phase and the three reflections of the fixtures; the second is
    // the K-alpha2 component of the first.
    std::vector<fco::pass_reflection_type> corundum() {
        qp::phsnm(1) = "Al2O3 corundum phase name longer than twenty";
        qp::symb(1) = "R -3 c";
        const float cell[6] = {4.7587f, 4.7587f, 12.9929f, 90.0f, 90.0f, 120.0f};
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = cell[k - 1];
        qp::num_refl(1, 1) = 3;
        qp::numor(1) = 1234;
        qp::tsamp(1) = 295.5f;
        qp::lamda(1, 1) = 1.5406f;
        qp::atz(1) = 611.768f;
        qp::par(1, 1, 1) = 0.0025f;
        const float k1[3] = {0.5f, 0.0f, 0.0f}, k2[3] = {0.0f, 0.5f, 0.25f};
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, 1, c) = k1[c - 1];
            qp::pvk(1, 2, c) = k2[c - 1];
        }
        struct row {
            int code, h, k, l, mult, icod, ivk;
            float d, pos, fwhm, ff, corr, r3, a, b, iobs, icalc, sig, pmv, pms, hh[3];
        };
        const row rows[3] = {
            {1, 1, 0, 2, 6, 0, 1, 3.4797f, 25.578f, 0.0812f, 1234.5f, 1.25f, 0.75f, 12.5f, -3.25f, 5234.7f, 5100.2f,
             72.35f, 0.0f, 0.0f, {1.5f, 0.0f, 2.0f}},
            {2, 1, 0, 2, 6, 0, 1, 3.4797f, 25.643f, 0.0815f, 1234.5f, 1.25f, 0.375f, 12.5f, -3.25f, 2617.3f, 2550.1f,
             51.2f, 3000.5f, 45.25f, {1.5f, 0.0f, 2.0f}},
            {1, 1, 0, 4, 6, 1, 2, 2.5508f, 35.152f, 0.0874f, 5678.25f, 1.1f, 0.5f, -20.0f, 0.0f, 9876.5f, 9950.27f,
             99.5f, 9876.5f, 99.5f, {1.0f, 0.5f, 4.0f}},
        };
        std::vector<fco::pass_reflection_type> v;
        for (int r = 1; r <= 3; ++r) {
            const row& x = rows[r - 1];
            qp::irefs(r, 1) = reflections_mod::encode_irefs(1, x.code, x.h, x.k, x.l);
            qp::mlt(r, 1) = x.mult;
            qp::icod(r, 1) = x.icod;
            qp::ihkl(r, 1) = x.ivk;
            qp::refs(r, 1, 1) = x.fwhm;
            qp::refs(r, 2, 1) = x.pos;
            qp::refs(r, 3, 1) = x.r3;
            qp::refs(r, 4, 1) = x.d;
            qp::ff(r, 1) = x.ff;
            qp::corr(r, 1) = x.corr;
            qp::asfa(r, 1) = x.a;
            qp::bsfa(r, 1) = x.b;
            fco::pass_reflection_type t;
            t.r = r;
            t.code = x.code;
            t.h = x.h;
            t.k = x.k;
            t.l = x.l;
            for (int c = 0; c < 3; ++c) t.hh[c] = x.hh[c];
            t.pos = x.pos;
            t.iobs = x.iobs;
            t.icalc = x.icalc;
            t.sigma_iobs = x.sig;
            t.pm_value = x.pmv;
            t.pm_sigma = x.pms;
            v.push_back(t);
        }
        return v;
    }
};

TEST_F(FinalFiles, ReflectionListOfEachHklLayoutAsExactText) {
    const auto want = fixture_blocks("reflection_lists.txt");
    struct case_type {
        const char* block;
        int hkl, job, uni, nvk;
    };
    const case_type cases[] = {
        {"hkl1_refined_2theta", 1, 0, 0, 0},   {"hkl1_refined_tof", 1, 0, 1, 0},
        {"hkl1_refined_electron", 1, 4, 0, 0}, {"hkl1_refined_vectors", 1, 0, 0, 2},
        {"hkl1_refined_vectors_tof", 1, 0, 1, 2}, {"hkl1_simulated", 1, 2, 0, 0},
        {"hkl2", 2, 0, 0, 0},                  {"hklm2", -2, 0, 0, 0},
        {"hkl3", 3, 0, 0, 0},                  {"hklm3", -3, 0, 0, 0},
        {"hkl4", 4, 0, 0, 0},                  {"hkl4_vectors", 4, 0, 0, 2},
        {"hkl5", 5, 0, 0, 0},                  {"hkl5_vectors", 5, 0, 0, 2},
    };
    const auto v = corundum();
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.block);
        qp::jlkh(1) = c.hkl;
        qp::jobtyp(1) = c.job;
        qp::ixunit(1) = c.uni;
        qp::nvk(1) = c.nvk;
        ASSERT_TRUE(fco::hkl_wanted(1));
        const auto got = reflection_list(v);
        ASSERT_EQ(want.count(c.block), 1u);
        EXPECT_EQ(got, want.at(c.block)) << dump(got);
    }
    // Hkl 0 and 10 write no reflection list.
    for (int hkl : {0, 10}) {
        qp::jlkh(1) = hkl;
        EXPECT_FALSE(fco::hkl_wanted(1));
    }
}

// The reflection list of Hkl 4 is an integrated-intensity file: its rows,
// read with the format its header line declares (as the reader of such
// files reads them), give the indices, F^2, sigma and scale code of the
// row.  Before, the header declared 2f12.4 for the 2f14.4 of the rows: the
// row 1 0 2 (F^2 1234.5000, sigma 30869.3340) read the sigma 30869 and the
// scale code 3340, and a run on the file of the corundum example found no
// observation.
TEST_F(FinalFiles, Hkl4ListReadsBackWithItsOwnFormat) {
    const auto v = corundum();
    for (const int nvk : {0, 2}) {
        SCOPED_TRACE(nvk);
        qp::jlkh(1) = 4;
        qp::jobtyp(1) = 0;
        qp::ixunit(1) = 0;
        qp::nvk(1) = nvk;
        const auto got = reflection_list(v);
        std::size_t f = 0;
        while (f < got.size() && got[f].rfind('(', 0) != 0) ++f;
        ASSERT_LT(f, got.size()) << dump(got);
        const std::string fmt = krsl_text_records::trim(got[f]);
        const std::size_t first_row = f + 2 + (nvk != 0 ? 1 + static_cast<std::size_t>(nvk) : 0);
        int rows = 0;
        for (std::size_t i = first_row; i < got.size(); ++i) {
            const std::vector<std::string> w = krsl_test::words(got[i]);
            ASSERT_EQ(w.size(), nvk != 0 ? 7u : 6u) << got[i];
            int h = 0, k = 0, l = 0, vk = 0, code = 0;
            float f2 = 0.0f, sf2 = 0.0f;
            const int status = nvk != 0 ? krsl_text_records::read_fmt(got[i], fmt, h, k, l, vk, f2, sf2, code)
                                        : krsl_text_records::read_fmt(got[i], fmt, h, k, l, f2, sf2, code);
            ASSERT_EQ(status, 0) << got[i] << " with " << fmt;
            EXPECT_EQ(w[2], std::to_string(l)) << got[i];
            const std::size_t c = nvk != 0 ? 4 : 3;
            EXPECT_FLOAT_EQ(f2, std::stof(w[c])) << got[i] << " with " << fmt;
            EXPECT_FLOAT_EQ(sf2, std::stof(w[c + 1])) << got[i] << " with " << fmt;
            EXPECT_EQ(code, 1) << got[i] << " with " << fmt;
            ++rows;
        }
        EXPECT_EQ(rows, 2) << dump(got);
        if (nvk != 0) continue;
        // The program's reader of integrated intensities takes the file as
        // the data of a pattern: both rows observed (at no threshold of
        // sigma, in a group without absences), with their F^2, sigma and
        // scale code (with the former header: no observation).
        std::filesystem::copy_file(path("run.hkl"), path("sample.int"),
                                   std::filesystem::copy_options::overwrite_existing);
        krsl_crystal_metrics::set_crystal_cell({4.7587f, 4.7587f, 12.9929f}, {90.0f, 90.0f, 120.0f}, qp::cellp(1));
        krsl_crystallographic_symmetry::set_spacegroup("P 1", qp::spgr(1));
        ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
        qi::cry_pat(1) = true;
        qi::extdat(1) = ".int";
        qp::irf(1, 1) = 4;
        qp::jtyp(1, 1) = 1;
        qp::rmub(1, 1) = 0.0f;
        qp::nobs(1, 1) = 0;
        qp::iextinc(1) = 0;
        qp::iwgt(1) = 0;
        reflections_mod::read_integ_hkl(1, 1);
        ASSERT_FALSE(reflections_mod::err_refmod) << reflections_mod::err_refmod_mess.trimmed();
        EXPECT_EQ(qp::nobs(1, 1), 2);
        EXPECT_EQ(qp::nobserv(1, 1), 2);
        for (int r = 1; r <= 2; ++r) {
            const int slot = qp::maxreflx - r + 1;
            const std::vector<std::string> w = krsl_test::words(got[first_row + static_cast<std::size_t>(r - 1)]);
            EXPECT_FLOAT_EQ(qp::fobs(slot, 1), std::stof(w[3])) << r;
            EXPECT_FLOAT_EQ(qp::sigm(slot, 1), std::stof(w[4])) << r;
            EXPECT_EQ(qp::icod(slot, 1), 1) << r;
        }
        qi::cry_pat(1) = false;
    }
}

// The intensities of Hkl 1 in nine columns (f9.2 with propagation vectors,
// f9.1 of a time-of-flight pattern): from 100000 on (1000000 with one
// decimal) f9.2 filled all nine and ran into the width before it
// ("0.600000466631.91466720.25" of the fe_afm example with Hkl 1), and from
// 1000000 on wrote asterisks.  Each value now keeps its nine columns, with
// a blank before it and fewer decimals where needed: the fixed columns read
// every value (to the decimals written), and the words of a row are its
// columns.  The rows are those gfortran writes by the same rule, and the
// values gfortran reads back from them by the fixed columns of the layout
// (tests/fixtures/final_files/hkl1_large_intensities.txt, written by
// tools/gen_hkl1_large_intensities_gfortran.f90) are the values meant.
TEST_F(FinalFiles, Hkl1IntensitiesOfNineColumnsStayApart) {
    const auto gfortran = fixture_blocks("hkl1_large_intensities.txt");
    auto v = corundum();
    const float large[3][2] = {{466631.91f, 466720.25f}, {1234567.8f, -12345.67f}, {99999.99f, 100000.0f}};
    for (int r = 0; r < 3; ++r) {
        v[static_cast<std::size_t>(r)].iobs = large[r][0];
        v[static_cast<std::size_t>(r)].icalc = large[r][1];
    }
    const struct {
        const char* what;
        const char* block; // of the gfortran fixture
        int uni, nvk;
        std::string fmt; // the columns of the row
        std::size_t words, first;  // words of a row, the word of Iobs
        float tolerance;           // half the last decimal kept (1234568. for 1234567.8)
    } cases[] = {
        {"vectors, 2theta", "vectors_2theta", 0, 2, "(i3,3f8.4,i8,f9.5,f10.3,f10.6,2f9.2)", 10, 8, 0.51f},
        {"vectors, time of flight", "vectors_tof", 1, 2, "(i3,3f8.4,i8,f9.5,2f10.3,2f9.2)", 10, 8, 0.51f},
        {"time of flight", "tof", 1, 0, "(i3,3i4,i6,f10.6,2f10.3,3f9.1)", 11, 8, 0.51f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qp::jlkh(1) = 1;
        qp::jobtyp(1) = 0;
        qp::ixunit(1) = c.uni;
        qp::nvk(1) = c.nvk;
        const auto got = reflection_list(v);
        ASSERT_EQ(got.size(), 7u) << dump(got);
        ASSERT_EQ(gfortran.count(c.block), 1u);
        const std::vector<std::string>& g = gfortran.at(c.block);
        ASSERT_EQ(g.size(), 6u);
        for (int r = 0; r < 3; ++r) {
            const std::string& row = got[3 + static_cast<std::size_t>(r)];
            EXPECT_EQ(row, g[2 * static_cast<std::size_t>(r)]);
            const std::vector<std::string> read_by_gfortran = krsl_test::words(g[2 * static_cast<std::size_t>(r) + 1]);
            ASSERT_GE(read_by_gfortran.size(), 3u);
            EXPECT_NEAR(std::stod(read_by_gfortran[1]), large[r][0], c.tolerance);
            EXPECT_NEAR(std::stod(read_by_gfortran[2]), large[r][1], c.tolerance);
            const std::vector<std::string> w = krsl_test::words(row);
            ASSERT_EQ(w.size(), c.words) << row;
            EXPECT_EQ(row.find('*'), std::string::npos) << row;
            EXPECT_NEAR(std::stod(w[c.first]), large[r][0], c.tolerance) << row;
            EXPECT_NEAR(std::stod(w[c.first + 1]), large[r][1], c.tolerance) << row;
            // The fixed columns of the layout read the same values.
            float x[12] = {};
            int n[6] = {};
            const int st = c.nvk != 0 ? ktr::read_fmt(row, c.fmt, n[0], x[0], x[1], x[2], n[1], x[3], x[4], x[5],
                                                      x[6], x[7])
                                      : ktr::read_fmt(row, c.fmt, n[0], n[1], n[2], n[3], n[4], x[3], x[4], x[5],
                                                      x[6], x[7], x[8]);
            ASSERT_EQ(st, 0) << row;
            EXPECT_NEAR(x[6], large[r][0], c.tolerance) << row;
            EXPECT_NEAR(x[7], large[r][1], c.tolerance) << row;
            if (c.nvk == 0) {
                EXPECT_NEAR(x[8], large[r][0] - large[r][1], c.tolerance) << row;
            }
        }
        // A value that fits with a blank before it is written as before.
        if (c.nvk != 0) {
            EXPECT_NE(got[5].find(" 99999.99 100000.0"), std::string::npos) << dump(got);
        }
    }
}

// The sigma of F^2 of Hkl 2 and 4: a reflection barely measured (sigma(Iobs)
// 1e-7, an F^2 sigma of 4e-5) wrote 0.0000, a weight of 1/0 for a program
// that reads the file.  The sigma is now at least 0.0002 in the four
// decimals of Hkl 4 (the least of an extracted F^2) and 0.002 in the three
// of Hkl 2 (the least of the file of a profile-matching phase).  Hkl 2
// lists every reflection: one that no point measures keeps its row, its F^2
// and its sigma 0 (no observation, not the greatest weight of all); Hkl 4
// leaves it out.
TEST_F(FinalFiles, Hkl2And4NeverWriteASigmaOfZero) {
    auto v = corundum();
    v[0].sigma_iobs = 1.0e-7f;
    v[1].sigma_iobs = 0.0f;
    v[2].sigma_iobs = 0.0f;
    v[2].measured = false;
    qp::jobtyp(1) = 0;
    qp::ixunit(1) = 0;
    qp::nvk(1) = 0;
    qp::jlkh(1) = 2;
    auto got = reflection_list(v);
    ASSERT_EQ(got.size(), 6u) << dump(got);
    EXPECT_EQ(got[3], "   1   0   2       6   0.14369   25.5780   0.08120    1234.500       0.002");
    EXPECT_EQ(got[4], "   1   0   2       6   0.14369   25.6430   0.08150    1234.500       0.002");
    EXPECT_EQ(got[5], "   1   0   4       6   0.19602   35.1520   0.08740    5678.250       0.000");
    qp::jlkh(1) = 4;
    got = reflection_list(v);
    ASSERT_EQ(got.size(), 5u) << dump(got);
    EXPECT_EQ(got[4], "   1   0   2     1234.5000        0.0002   1");
    // A simulated pattern measures every reflection, and its sigma is 0.
    qp::jobtyp(1) = 2;
    v[2].measured = true;
    got = reflection_list(v);
    ASSERT_EQ(got.size(), 6u) << dump(got);
    EXPECT_EQ(got[4], "   1   0   2     1234.5000        0.0002   1");
    EXPECT_EQ(got[5], "   1   0   4     5678.2500        0.0002   1");
}

TEST_F(FinalFiles, ProfileMatchingFileRaisesAZeroExtractionAndReadsItsVectors) {
    const auto want = fixture_blocks("reflection_lists.txt");
    const auto v = corundum();
    qp::jbt(1) = 2;
    for (int nvk : {0, 2}) {
        SCOPED_TRACE(nvk);
        qp::nvk(1) = nvk;
        fco::matching_open(1, 1);
        for (const auto& r : v) fco::pass_rows.matching_row(1, 1, r);
        fco::matching_close(1, 1);
        const auto got = file_lines("run1.hkl");
        EXPECT_EQ(got, want.at(nvk == 0 ? "matching" : "matching_vectors")) << dump(got);
    }
    // Vectors stored without their opposites (negative Nvk) are counted and
    // listed like the others, as the reflection-file reader expects.
    qp::nvk(1) = -2;
    fco::matching_open(1, 1);
    fco::matching_close(1, 1);
    const auto got = file_lines("run1.hkl");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], " Number of propagation vectors:  2");
}

// A superspace phase of one, two and three modulation vectors (its
// reflections the entries of its satellite list): the reflection list of
// Hkl 5 and the file of a profile-matching phase give the 3 + d indices of
// each entry with its character im and its set iq.
TEST_F(FinalFiles, SuperspaceReflectionsAsExactText) {
    const auto want = fixture_blocks("reflection_lists.txt");
    const auto v = corundum();
    qp::pvk(1, 3, 1) = 0.0f;
    qp::pvk(1, 3, 2) = 0.0f;
    qp::pvk(1, 3, 3) = 0.3f;
    qp::sup_spc(1) = true;
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        qp::nvk(1) = d;
        qp::kinfo(1).nk = d;
        // The entries of the three reflections (the second, of K-alpha2, the
        // first's): (1 0 2) + q1, and (1 0 4) - q_d (+ q3 with three vectors).
        auto& list = qp::supref(1, 1);
        list.nref = 2;
        list.ref.deallocate();
        list.ref.allocate(1, 2);
        for (int e = 1; e <= 2; ++e) list.ref(e).h.allocate(1, 3 + d, 0);
        list.ref(1).h(1) = list.ref(2).h(1) = 1;
        list.ref(1).h(3) = 2;
        list.ref(2).h(3) = 4;
        list.ref(1).h(4) = 1;
        list.ref(2).h(3 + d) = d == 3 ? 1 : -1;
        list.ref(1).character = 2;
        list.ref(2).character = 1;
        list.ref(1).pos = 1;
        list.ref(2).pos = d;
        qp::ihkl(1, 1) = qp::ihkl(2, 1) = 1;
        qp::ihkl(3, 1) = 2;
        const std::string tag = std::to_string(d);
        qp::jbt(1) = 7;
        qp::jlkh(1) = 5;
        fco::hkl_open(1);
        fco::hkl_phase_header(1, 1);
        for (const auto& r : v) fco::hkl_row(1, 1, r);
        fco::hkl_phase_end(1, 1);
        fco::hkl_close();
        auto got = file_lines("run.hkl");
        EXPECT_EQ(got, want.at("hkl5_superspace_" + tag)) << dump(got);
        qp::jbt(1) = 2;
        fco::matching_open(1, 1);
        for (const auto& r : v) fco::pass_rows.matching_row(1, 1, r);
        fco::matching_close(1, 1);
        got = file_lines("run1.hkl");
        EXPECT_EQ(got, want.at("matching_superspace_" + tag)) << dump(got);
    }
}

// ---- the sequence: .sav and .seq across runs, .sim ----------------------------------------------

class FinalFileSequence : public FinalFiles {
protected:
    void SetUp() override {
        FinalFiles::SetUp();
        qp::affpat(1) = 1;
        qp::npts(1) = 3;
        for (int j = 1; j <= 3; ++j) {
            qp::txv(j, 1) = 20.0f + static_cast<float>(j);
            qp::y(j, 1) = 50.0f * static_cast<float>(j);
            qp::yc(j, 1) = 10.0f * static_cast<float>(j);
        }
        qp::volum(1, 1, 1) = 254.8f;
        qp::volum(2, 1, 1) = 0.0004f;
        qp::atz(1) = 611.768f;
        rows = corundum();
        fco::final_stages.write_pcr = nullptr;
        // The cell contents of the fixture's phases are the ATZ it gives
        // (their atoms stand for a phase that scatters, of no species).
        fco::final_stages.set_atz = [](int p, float&, float& atz_calc) { atz_calc = qp::atz(p); };
        fco::final_stages.final_pass = [this](int i, float) {
            fco::pass_sums(1).s_i = 1000.0;
            fco::pass_sums(1).s_di = 40.0;
            fco::pass_sums(1).s_f = 100.0;
            fco::pass_sums(1).s_df = 2.0;
            // The rows the pass hands on for a profile-matching phase: its
            // first-wavelength reflections inside the plotted range.
            for (const auto& r : rows)
                if (qp::jcil == 2 && r.code == 1) fco::pass_rows.sav_row(i, 1, r);
        };
    }
    void TearDown() override {
        fco::final_stages = fco::built_final_stages();
        quelmark_sub::install_stages(); // the members the program installs
        ::unsetenv("QUELMARK_SEED");
        FinalFiles::TearDown();
    }
    // Two phases of atoms that scatter, in two patterns of no points, of
    // equal volumes and Brindley coefficients 1 (their scales and ATZ are
    // the caller's).
    static void two_phases_in_two_patterns() {
        qp::deallocate_all();
        qp::n_patt = 2;
        qp::allocate_arrays();
        qp::nphase = 2;
        scattering_phase(1);
        scattering_phase(2);
        for (int i = 1; i <= 2; ++i) {
            qp::affpat(i) = 1;
            qp::npts(i) = 0;
            for (int p = 1; p <= 2; ++p) {
                qp::jcontr(p, i) = 1;
                qp::brindley(p, i) = 1.0f;
                qp::volum(1, p, i) = 100.0f;
                qp::volum(2, p, i) = qp::volum(3, p, i) = 0.0f;
            }
        }
    }
    void run() {
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        fco::final_calcn_output(16);
        ktr::close_unit(7);
    }
    std::vector<fco::pass_reflection_type> rows;
};

TEST_F(FinalFileSequence, ExtractedIntensitiesGrowAcrossRuns) {
    qp::jcil = 2;
    qp::jbt(1) = 2;
    qp::nphase = 1;
    qp::title = "COMMENT the corundum test";
    const std::vector<std::string> block = {
        "ENT the corundum test",
        "       1    1234  295.50",
        "   1   0   2   6      5234.700     25.5780    3.479700",
        "   1   0   4   6      9876.500     35.1520    2.550800",
        "-100",
    };
    run();
    EXPECT_EQ(file_lines("run.sav"), block);
    // A second run appends its block; a title that does not begin with
    // "COMM" is written whole.
    qp::title = "Com: corundum";
    run();
    std::vector<std::string> both = block;
    both.push_back("Com: corundum");
    both.insert(both.end(), block.begin() + 1, block.end());
    EXPECT_EQ(file_lines("run.sav"), both);
    // The listing no longer names the file as not written.
    for (const std::string& l : file_lines("run.out")) EXPECT_EQ(l.find(".sav"), std::string::npos) << l;
}

TEST_F(FinalFileSequence, AnIobsOfZeroIsWrittenAsOneThousandth) {
    qp::jcil = 2;
    rows[0].iobs = 0.0f;
    rows[2].iobs = -5.0f;
    run();
    const auto got = file_lines("run.sav");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], "   1   0   2   6         0.001     25.5780    3.479700");
    EXPECT_EQ(got[3], "   1   0   4   6         0.001     35.1520    2.550800");
}

TEST_F(FinalFileSequence, SequentialRecordGrowsAndStartsAfresh) {
    scattering_phase(1);
    qp::maxs = 2;
    qp::nampar(1) = "Scale_ph1_pat1";
    qp::valx(1) = 0.0025f;
    qp::svalx(1) = 1.5e-5f;
    qp::nampar(2) = "Cell_A_ph1_pat1";
    qp::valx(2) = 4.7587f;
    qp::svalx(2) = 0.0002f;
    qp::t_chi2 = 1.875f;
    qp::processed = 3;
    qp::tsamp(1) = 295.5f;
    qp::numor(1) = 1234;
    qi::filedat(1) = "data/al2o3";
    const std::vector<std::string> record = fixture_blocks("sequential_record.txt").at("record");
    ASSERT_EQ(record.size(), 11u);
    qp::jcil = -2;
    run();
    EXPECT_EQ(file_lines("run.seq"), record);
    run();
    std::vector<std::string> two = record;
    two.insert(two.end(), record.begin(), record.end());
    EXPECT_EQ(file_lines("run.seq"), two);
    // Rpa -3 empties the file and keeps its value outside sequential mode.
    qp::jcil = -3;
    run();
    EXPECT_EQ(file_lines("run.seq"), record);
    EXPECT_EQ(qp::jcil, -3);
    // In sequential mode -5 starts afresh and turns into -2: the next runs append.
    qi::l_sequential = true;
    qp::jcil = -5;
    run();
    EXPECT_EQ(qp::jcil, -2);
    run();
    EXPECT_EQ(file_lines("run.seq"), two);
}

TEST_F(FinalFileSequence, SequentialRecordOfThirtyPatterns) {
    qp::deallocate_all();
    qp::n_patt = 30;
    qp::allocate_arrays();
    for (int i = 1; i <= 30; ++i) {
        qp::tsamp(i) = 10.0f * static_cast<float>(i);
        qp::numor(i) = 100 + i;
    }
    fco::rbrag(1, 1) = 6.5f;
    fco::rf(1, 1) = 3.25f;
    fco::rbrag(1, 2) = 9.0f;
    qp::jcil = -2;
    fco::sequential_record();
    const auto got = file_lines("run.seq");
    ASSERT_EQ(got.size(), 10u);
    // 25 pairs on the PARVAL line, 5 on the next.
    const auto parval = fixture_blocks("sequential_record.txt").at("parval30");
    ASSERT_EQ(parval.size(), 2u);
    EXPECT_EQ(got[4], parval[0]);
    EXPECT_EQ(got[5], parval[1]);
    // The R-factors of pattern 1.
    EXPECT_EQ(got[7], "     1         R_Bragg(%):     6.5000000         3.2500000    ");
}

TEST_F(FinalFileSequence, SequentialRecordTakesTheFractionsOfPatternOne) {
    // Two phases in two patterns, 3:1 by their scales in pattern 1 and 1:3 in
    // pattern 2, which the weight fractions treat last.
    two_phases_in_two_patterns();
    qp::par(1, 1, 1) = 3.0f;
    qp::par(2, 1, 1) = 1.0f;
    qp::par(1, 1, 2) = 1.0f;
    qp::par(2, 1, 2) = 3.0f;
    qp::atz(1) = qp::atz(2) = 100.0f;
    qp::phsnm(2) = "second";
    qp::jcil = -2;
    run();
    EXPECT_FLOAT_EQ(fco::fraction(1), 25.0f); // the last pattern treated
    const auto got = file_lines("run.seq");
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[8], "     1    Weight_Fraction:     75.000000         0.0000000    ");
    EXPECT_EQ(got[11], "     2    Weight_Fraction:     25.000000         0.0000000    ");
}

// A phase left out of the weight fractions of pattern 1 is written with the
// fraction 0, as every phase without one, and the reason after its two
// values: a 0 alone read as a phase of scale 0.  The reasons are those of
// pattern 1, whatever a later pattern finds.
TEST_F(FinalFileSequence, SequentialRecordSaysWhyAFractionIsLeftOut) {
    const struct {
        const char* what;
        int natom2;           // atoms of phase 2 (0: it scatters nothing)
        int refl2[2];         // its reflections in patterns 1 and 2 (lists made)
        std::string fraction; // the Weight_Fraction line of phase 2
    } rows[] = {
        {"scatters nothing", 0, {5, 5},
         "     2    Weight_Fraction:     0.0000000         0.0000000       ! not computed: the phase scatters "
         "nothing (no atom, or the occupancy 0 on every atom)"},
        {"no reflection in pattern 1", 1, {0, 5},
         "     2    Weight_Fraction:     0.0000000         0.0000000       ! not computed: the phase has no "
         "reflection in the range of pattern 1"},
        {"no reflection in pattern 2 only", 1, {5, 0},
         "     2    Weight_Fraction:     25.000000         0.0000000    "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        two_phases_in_two_patterns();
        qp::natom(2) = r.natom2;
        for (int i = 1; i <= 2; ++i)
            for (int p = 1; p <= 2; ++p) {
                qp::par(p, 1, i) = p == 1 ? 3.0f : 1.0f;
                qp::refl_listed(p, i) = 1;
                qp::num_refl(p, i) = p == 1 ? 5 : r.refl2[i - 1];
            }
        qp::atz(1) = qp::atz(2) = 100.0f;
        qp::jcil = -3;
        run();
        const auto got = file_lines("run.seq");
        ASSERT_EQ(got.size(), 12u);
        EXPECT_EQ(got[8].rfind("     1    Weight_Fraction:", 0), 0u) << got[8];
        EXPECT_EQ(got[11], r.fraction);
    }
}

TEST_F(FinalFileSequence, SimulatedPatternIsACountFileThatOneSeedReproduces) {
    // 17 points: two full lines of eight counts and one of one.
    qp::npts(1) = 17;
    qp::jobtyp(1) = 2;
    qp::idum = 1;
    qp::iconstep(1) = 1;
    qp::thmin(1) = 10.0f;
    qp::step(1) = 0.05f;
    qp::thmax(1) = 10.8f;
    qp::title = "COMMENT simulated corundum   ";
    auto fill = [] {
        for (int j = 1; j <= 17; ++j) {
            qp::yc(j, 1) = 100.0f + 10.0f * static_cast<float>(j);
            qp::bk(j, 1) = 0.0f;
        }
    };
    fill();
    run();
    const auto first = file_lines("run.sim");
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "       10.000000        0.050000       10.800000  ENT simulated corundum");
    EXPECT_EQ(first[1].size(), 80u);
    EXPECT_EQ(first[3].size(), 10u);
    // The observed profile in memory is the noisy one, as counts.
    std::vector<float> counts;
    for (int j = 1; j <= 17; ++j) {
        EXPECT_EQ(qp::y(j, 1), std::round(qp::y(j, 1)));
        counts.push_back(qp::y(j, 1));
    }
    EXPECT_EQ(first[3], ktr::format("(i10)", static_cast<int>(counts[16])));
    // The listing gives the seed.
    bool seed_line = false;
    for (const std::string& l : file_lines("run.out"))
        if (l.find("random seed " + std::to_string(fco::default_noise_seed)) != std::string::npos) seed_line = true;
    EXPECT_TRUE(seed_line);
    // The same run again: the same file.
    fill();
    run();
    EXPECT_EQ(file_lines("run.sim"), first);
    // Another seed, another draw, named in the listing.
    ::setenv("QUELMARK_SEED", "987654", 1);
    fill();
    run();
    EXPECT_NE(file_lines("run.sim"), first);
    seed_line = false;
    for (const std::string& l : file_lines("run.out"))
        if (l.find("random seed 987654") != std::string::npos) seed_line = true;
    EXPECT_TRUE(seed_line);
    // A seed that is not a non-zero integer falls back to the default.
    for (const char* bad : {"0", "12abc", ""}) {
        ::setenv("QUELMARK_SEED", bad, 1);
        EXPECT_EQ(fco::noise_seed(), fco::default_noise_seed) << bad;
    }
}

// Observed data whose step is not constant (a refinement with Dum set): the
// ".sim" keeps the abscissae of the pattern in an X, Y, SIGMA file, which the
// reader of that format (code 10) reads back point for point, with the
// deviations of the counts.
TEST_F(FinalFileSequence, SimulatedPatternOfAVariableStepKeepsItsAbscissae) {
    const std::vector<float> x = {10.0f, 10.05f, 10.15f, 10.4f, 11.0f, 12.5f};
    const int n = static_cast<int>(x.size());
    qp::npts(1) = n;
    qp::jobtyp(1) = 4;
    qp::idum = 1;
    qp::iconstep(1) = 0;
    qp::thmin(1) = x.front();
    qp::step(1) = 0.5f; // the mean step, no grid
    qp::thmax(1) = x.back();
    qp::title = "variable step";
    for (int j = 1; j <= n; ++j) {
        qp::txv(j, 1) = x[static_cast<std::size_t>(j - 1)];
        qp::y(j, 1) = 200.0f + 50.0f * static_cast<float>(j);
    }
    run();
    std::vector<float> counts;
    for (int j = 1; j <= n; ++j) counts.push_back(qp::y(j, 1));
    const auto lines = file_lines("run.sim");
    ASSERT_EQ(lines.size(), 6u + x.size());
    EXPECT_EQ(lines[0], "XYDATA");
    EXPECT_EQ(lines[1], "TITLE variable step");

    // Read back as observed data of format 10.
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = 40;
    qp::maxreflx = qp::maxparam = qp::maxoverl = 4;
    qp::allocate_arrays();
    qp::instr(1) = 10;
    qp::ixunit(1) = qp::istep(1) = qp::jobtyp(1) = qp::iwgt(1) = 0;
    qp::low_range(1) = qp::high_range(1) = 0.0f;
    qi::filedat(1) = "run";
    qi::extdat(1) = ".sim";
    qi::multi_pattern = false;
    qm_read_intens::start_run();
    ASSERT_EQ(ktr::open_unit(7, path("read.out"), "replace"), 0);
    int k = 1;
    qm_read_intens::readint(k);
    ktr::close_unit(7);
    ASSERT_EQ(qp::npts(1), n);
    EXPECT_EQ(qp::iconstep(1), 0);
    for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_FLOAT_EQ(qp::txv(j, 1), x[static_cast<std::size_t>(j - 1)]);
        EXPECT_FLOAT_EQ(qp::y(j, 1), counts[static_cast<std::size_t>(j - 1)]);
        EXPECT_NEAR(qp::var(j, 1), counts[static_cast<std::size_t>(j - 1)], 1e-3f * counts[static_cast<std::size_t>(j - 1)]);
    }
}

TEST_F(FinalFileSequence, PatternsOfOneSimulationGetIndependentNoise) {
    // Two patterns with the same calculated profile: each draws its own
    // deviates (not the same stream twice), and each is reproduced by the
    // seed.
    constexpr int n = 200;
    qp::deallocate_all();
    qp::n_patt = 2;
    qp::maxpoint = n;
    qp::allocate_arrays();
    for (int i = 1; i <= 2; ++i) {
        qp::affpat(i) = 1;
        qp::npts(i) = n;
        qp::jobtyp(i) = 2;
        qp::thmin(i) = 0.0f;
        qp::step(i) = 1.0f;
        qp::thmax(i) = static_cast<float>(n - 1);
    }
    auto draw = [&](int i) {
        for (int j = 1; j <= n; ++j) qp::y(j, i) = 1000.0f;
        fco::simulated_pattern(i);
        std::vector<float> k;
        for (int j = 1; j <= n; ++j) k.push_back(qp::y(j, i));
        return k;
    };
    const std::vector<float> first = draw(1), second = draw(2);
    EXPECT_NE(first, second);
    EXPECT_EQ(draw(2), second);
    EXPECT_EQ(draw(1), first);
    // The listing names the pattern of each seeding.
    ktr::close_unit(7);
    bool named = false;
    for (const std::string& l : file_lines("run.out"))
        if (l.find("random seed " + std::to_string(fco::default_noise_seed) + ", stream of pattern 2") !=
            std::string::npos)
            named = true;
    EXPECT_TRUE(named);
}

TEST_F(FinalFileSequence, NoSimulatedFileForARefinementOrWithoutDum) {
    struct case_type {
        int job, dum;
        bool file;
    };
    const case_type cases[] = {{0, 1, false}, {1, 1, false}, {2, 0, false}, {2, 1, true}, {-3, 1, true}, {4, 1, true}};
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::to_string(c.job) + " " + std::to_string(c.dum));
        std::filesystem::remove("run.sim");
        qp::jobtyp(1) = c.job;
        qp::idum = c.dum;
        for (int j = 1; j <= 3; ++j) qp::y(j, 1) = 50.0f * static_cast<float>(j);
        run();
        EXPECT_EQ(std::filesystem::exists("run.sim"), c.file);
        if (c.job == 2 && c.dum == 0) {
            for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(qp::y(j, 1), qp::yc(j, 1)); // the exact calculated profile
        }
    }
}

// The noise is Poisson with the calculated value as its mean: for a mean of
// 4.5 (drawn by the product method) a chi-square test of the frequencies
// of 0, 1, ..., 11 and 12 or more over 20000 points; for a mean of 400 (the
// normal approximation) the mean and the variance of the counts.
TEST_F(FinalFileSequence, NoiseHasThePoissonDistributionOfItsMean) {
    constexpr int n = 20000;
    qp::deallocate_all();
    qp::maxpoint = n;
    qp::allocate_arrays();
    qp::affpat(1) = 1;
    qp::npts(1) = n;
    qp::jobtyp(1) = 2;
    qp::iconstep(1) = 1;
    qp::thmin(1) = 0.0f;
    qp::step(1) = 1.0f;
    qp::thmax(1) = static_cast<float>(n - 1);
    for (const float mean : {4.5f, 400.0f}) {
        SCOPED_TRACE(mean);
        for (int j = 1; j <= n; ++j) qp::y(j, 1) = mean;
        fco::simulated_pattern(1);
        std::vector<int> k(static_cast<std::size_t>(n));
        double sum = 0.0, sum2 = 0.0;
        for (int j = 1; j <= n; ++j) {
            k[static_cast<std::size_t>(j - 1)] = static_cast<int>(qp::y(j, 1));
            sum += qp::y(j, 1);
        }
        const double m = sum / n;
        for (int j = 1; j <= n; ++j) sum2 += (qp::y(j, 1) - m) * (qp::y(j, 1) - m);
        const double var = sum2 / (n - 1);
        if (mean < 10.0f) {
            std::vector<double> observed(13, 0.0);
            for (int c : k) observed[static_cast<std::size_t>(std::min(c, 12))] += 1.0;
            double p = std::exp(-4.5), tail = 1.0, chi2 = 0.0;
            for (int c = 0; c < 12; ++c) {
                const double e = n * p;
                chi2 += (observed[static_cast<std::size_t>(c)] - e) * (observed[static_cast<std::size_t>(c)] - e) / e;
                tail -= p;
                p *= 4.5 / (c + 1);
            }
            const double e = n * tail;
            chi2 += (observed[12] - e) * (observed[12] - e) / e;
            // 12 degrees of freedom: the 0.999 quantile is 32.9.
            EXPECT_LT(chi2, 32.9);
        } else {
            // Standard errors of the mean and of the variance: 0.14 and 4.
            EXPECT_NEAR(m, 400.0, 0.6);
            EXPECT_NEAR(var, 400.0, 20.0);
        }
    }
    // The file holds the counts of memory.
    const auto lines = file_lines("run.sim");
    ASSERT_EQ(lines.size(), 1u + n / 8);
    EXPECT_EQ(lines[1], ktr::format("(8i10)", std::vector<int>{static_cast<int>(qp::y(1, 1)), static_cast<int>(qp::y(2, 1)),
                                                               static_cast<int>(qp::y(3, 1)), static_cast<int>(qp::y(4, 1)),
                                                               static_cast<int>(qp::y(5, 1)), static_cast<int>(qp::y(6, 1)),
                                                               static_cast<int>(qp::y(7, 1)), static_cast<int>(qp::y(8, 1))}));
}

} // namespace
