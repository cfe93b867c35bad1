// The viewer files of the magnetic domains of a phase: a two-domain MAGDOM
// set gives two files as exact text, the same cards in both and the moment
// of the second turned by its rotation (positions unchanged); a MAGDOMT
// set moves the positions; a colour of the free text becomes its red,
// green and blue values; an envelope is repeated by the later atoms; a
// twin set writes nothing; phases and domains from 10 on keep their
// numbers whole in the names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace fco = qm_final_calc_out;

class FinalDomainFiles : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        krsl_crystallographic_symmetry::set_spacegroup("P 1", qp::spgr(1));
        krsl_crystal_metrics::set_crystal_cell({5, 5, 5}, {90, 90, 90}, qp::cellp(1));
        qp::nphase = 1;
        qp::natom(1) = 2;
        qp::jbt(1) = 1;
        qp::isym(1) = 0;
        qp::jhelix(1) = 0;
        qp::nlines_text(1) = 0;
        qp::nvk(1) = 1;
        qp::genk(1) = "N";
        qp::pvk(1, 1, 1) = 0.5f;
        qp::pvk(1, 1, 2) = qp::pvk(1, 1, 3) = 0.0f;
        qp::phsnm(1) = "Two domains";
        qp::symb(1) = "P 1";
        qp::cel_info(1) = "";
        for (int k = 1; k <= 3; ++k) {
            qp::savec(1, k, 1) = 5.0f;
            qp::savec(1, k + 3, 1) = 90.0f;
        }
        atom(1, "Fe1", "FE3", {0.1f, 0.2f, 0.3f}, {2.0f, 0.0f, 0.0f}, "");
        atom(2, "Fe2", "FE", {0.6f, 0.7f, 0.8f}, {0.0f, 0.0f, 1.5f}, "# COLOR RED");
        qp::nph_magdom(1) = 1;
        qp::magdom_type& d = qp::magdom(1);
        d = qp::magdom_type{};
        d.n_domains = 2;
        const int one[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, four[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) {
                d.domain_matrix(1)(r, c) = one[r - 1][c - 1];
                d.domain_matrix(2)(r, c) = four[r - 1][c - 1];
            }
    }
    void TearDown() override {
        ktr::close_unit(7);
        // The phases as the other tests of the folder expect them.
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::natom(f) = qp::jbt(f) = qp::jdist(f) = qp::nph_magdom(f) = qp::nvk(f) = 0;
            qp::bvs(f) = "";
        }
        qp::nphase = 1;
        qp::jcil = 0;
        qp::magdom(1) = qp::magdom_type{};
        structure_factor_test::TearDown();
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, std::array<float, 3> m,
                     const char* info) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
        for (int c = 1; c <= 3; ++c) {
            qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
            qp::xl(g, 5 + c) = m[static_cast<std::size_t>(c - 1)];
        }
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::atm_info(g) = info;
        qp::n_t(g) = 1;
        qp::imagr(g) = 1;
        qp::ikv(g) = 1;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    // The file of a domain whose two atoms are at p1, p2 with moments m1, m2.
    static std::vector<std::string> expected(int domain, const std::string& p1, const std::string& m1,
                                             const std::string& p2, const std::string& m2) {
        return {
            "!   FILE for Quelmark Studio: Magnetic Domain #" + ktr::format("(i2)", domain),
            "!Title: Two domains" + std::string(164 - 11, ' '),
            "SPACEG P 1                 ",
            "CELL     5.000000    5.000000    5.000000  90.0000  90.0000  90.0000   DISPLAY MULTIPLE",
            "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ",
            " ",
            "! ",
            " ",
            "{",
            "LATTICE P",
            "K     0.50000   0.00000   0.00000",
            "SYMM  x,y,z",
            "MSYM  u,v,w,0.0",
            "MATOM Fe1     Fe    " + p1 + "  SCALE 1.0 GROUP ",
            "SKP           1  1" + m1 + "    0.00000  0.00000  0.00000    0.00000  ",
            "MATOM Fe2     Fe    " + p2 + "  SCALE 1.0 GROUP ",
            "SKP           1  1" + m2 + "    0.00000  0.00000  0.00000    0.00000   COLOR  1.00 0.00 0.00 1.00",
            "}",
        };
    }
};

TEST_F(FinalDomainFiles, TwoMagdomDomainsGiveTwoFilesWithTurnedMoments) {
    fco::write_magnetic_domains(1);
    const std::string p1 = "  0.10000  0.20000  0.30000", p2 = "  0.60000  0.70000  0.80000";
    EXPECT_EQ(file_lines("abc_ph1_dom1.qst"),
              expected(1, p1, "  2.00000  0.00000  0.00000", p2, "  0.00000  0.00000  1.50000"));
    // The four-fold turns (2, 0, 0) into (0, 2, 0); (0, 0, 1.5) stays.
    EXPECT_EQ(file_lines("abc_ph1_dom2.qst"),
              expected(2, p1, "  0.00000  2.00000  0.00000", p2, "  0.00000  0.00000  1.50000"));
    EXPECT_FALSE(exists("abc_ph1_dom3.qst"));
}

TEST_F(FinalDomainFiles, MagdomtMovesPositionsAndEnvelopesRepeat) {
    qp::magdom(1).translated = true;
    qp::magdom(1).domain_translation(1, 2) = 0.5f;
    qp::atm_info(1) = "ENVELOP Fe 0.5 1.0";
    fco::write_magnetic_domains(1);
    const std::vector<std::string> d2 = file_lines("abc_ph1_dom2.qst");
    ASSERT_EQ(d2.size(), 18u);
    // (0.1, 0.2, 0.3) turned, (-0.2, 0.1, 0.3), and moved by (0.5, 0, 0).
    EXPECT_EQ(d2[13], "MATOM Fe1     Fe      0.30000  0.10000  0.30000  SCALE 1.0 GROUP ENVELOP Fe 0.5 1.0");
    EXPECT_EQ(d2[15], "MATOM Fe2     Fe     -0.20000  0.60000  0.80000  SCALE 1.0 GROUP ENVELOP Fe 0.5 1.0");
    EXPECT_EQ(d2[14], "SKP           1  1  0.00000  2.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ");
}

TEST_F(FinalDomainFiles, TwinSetWritesNothingAndLargeNumbersKeepTheirDigits) {
    qp::magdom(1).twin = true;
    fco::write_magnetic_domains(1);
    EXPECT_FALSE(exists("abc_ph1_dom1.qst"));
    EXPECT_EQ(fco::domain_file_name(12, 10), "abc_ph12_dom10.qst");
    EXPECT_EQ(fco::domain_file_name(3, 24), "abc_ph3_dom24.qst");
    EXPECT_NE(fco::domain_file_name(1, 11), fco::domain_file_name(1, 12));
}

} // namespace
