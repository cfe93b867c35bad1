// The VESTA project file as golden files written by hand from the format:
// the plain file of a one-pattern run (the CIF and the grid of the code, a
// lower-case box of the cell text, a bond search whose species has
// polyhedra), the file of a magnetic phase of a three-pattern run (its
// magnetic CIF, no density, the arrow scale), and a plain file of pattern 12
// to plot (the pattern number in two digits, a species cut to two
// characters, polyhedra of a species written in another case); the import
// names (structure file given, polarised-neutron grid, phase 12 from its
// two digits); a file that cannot be created stops the run naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cif/QM_CIF_Mcif.h"
#include "final/QM_Final_Calc_Out_Mcif.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace q2c = quelmark_to_cif;

class VestaFile : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "ab";
        qp::title = "COMM Test run";
        qp::n_patt = 1;
        qp::n_pat_plot = 1;
        qp::s_format = true;
        qp::itypdata(1, 1) = 0;
        qp::cel_info(1) = "";
        qp::natom(1) = 0;
        qi::density_grid_written.clear();
    }
    void TearDown() override {
        qi::density_grid_written.clear();
        structure_factor_test::TearDown();
    }
    void atoms(const std::vector<std::string>& texts) {
        qp::natom(1) = static_cast<int>(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) qp::atm_info(static_cast<int>(i) + 1) = texts[i];
    }
    std::vector<std::string> golden(const std::string& name) const {
        return lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/quelmark_to_cif/" + name));
    }
    std::string import_of(const std::string& file) const {
        const std::vector<std::string> v = file_lines(file);
        for (std::size_t i = 0; i + 1 < v.size(); ++i)
            if (v[i] == "IMPORT_STRUCTURE") return v[i + 1];
        return {};
    }
};

TEST_F(VestaFile, GoldenFiles) {
    qp::cel_info(1) = "box -0.2 1.2 -0.2 1.2 0 1";
    atoms({"CONN Fe O 0.0 2.1", "POLY Fe", ""});
    qi::density_grid_written = "ab.pgrid"; // the grid as the run would have written it
    q2c::write_vesta_file();
    EXPECT_EQ(file_lines("ab.vesta"), golden("vesta_plain_box_conn_poly.vesta"));

    qp::n_patt = 3;
    qp::s_format = false;
    qp::cel_info(1) = "";
    atoms({});
    q2c::write_vesta_file(true, 2, std::nullopt, 0.75f);
    EXPECT_EQ(file_lines("ab2.vesta"), golden("vesta_magnetic_phase2.vesta"));

    qp::n_pat_plot = 12;
    atoms({"conn Fe1 O1 0 2.2", "POLY fe"});
    qi::density_grid_written = "ab_12.pgrid";
    q2c::write_vesta_file();
    EXPECT_EQ(file_lines("ab.vesta"), golden("vesta_pattern12_species_cut.vesta"));
}

TEST_F(VestaFile, ImportNamesAndDensityGrid) {
    q2c::write_vesta_file(true, 1, std::string_view("run_7.mcif"), 1.0f);
    EXPECT_EQ(import_of("ab1.vesta"), "run_7.mcif");
    q2c::write_vesta_file(true, 12);
    EXPECT_EQ(import_of("ab12.vesta"), "ab12.mcif");
    qp::itypdata(1, 1) = 2;
    qi::density_grid_written = "ab_dens.pgrid";
    q2c::write_vesta_file();
    const std::vector<std::string> v = file_lines("ab.vesta");
    ASSERT_GT(v.size(), 12u);
    EXPECT_EQ(v[11], "+1.000000E+000 ab_dens.pgrid");
    EXPECT_EQ(v.back(), "POLYS  0");
    // A grid the run has not written (or another one) is not imported: the
    // structure alone, the bound right after it.
    for (const char* written : {"", "ab.pgrid"}) {
        qi::density_grid_written = written;
        q2c::write_vesta_file();
        const std::vector<std::string> w = file_lines("ab.vesta");
        for (const std::string& l : w) EXPECT_EQ(l.find("IMPORT_DENSITY"), std::string::npos) << written;
        ASSERT_GT(w.size(), 10u);
        EXPECT_EQ(w[8], "ab.cif");
        EXPECT_EQ(w[10], "BOUND");
    }
}

TEST_F(VestaFile, FileThatCannotBeCreatedStopsNamingIt) {
    qi::filenam = "no_such_folder/ab";
    catch_messages();
    EXPECT_EXIT(q2c::write_vesta_file(), ::testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("The VESTA file no_such_folder/ab.vesta cannot be written"), std::string::npos) << m.back();
}

} // namespace

namespace {

// The VESTA file of the end of a run whose phase 1 is a superspace phase
// imports that phase's magnetic CIF in P1 only when the file was written;
// when it was refused, no VESTA file names it, and a line says so.
TEST_F(VestaFile, EndOfRunFileNamesOnlyAWrittenMagneticCif) {
    namespace fc = qm_final_calc_out;
    qp::nphase = 1;
    qp::jbt(1) = 7;
    fc::superspace_p1_written = true;
    fc::structure_vesta_file({"ab.cif"});
    EXPECT_EQ(import_of("ab1.vesta"), "ab1.mcif");
    std::filesystem::remove(dir / "ab1.vesta");
    fc::superspace_p1_written = false;
    catch_messages();
    fc::structure_vesta_file({"ab.cif"});
    EXPECT_FALSE(std::filesystem::exists(dir / "ab1.vesta"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ab.vesta"));
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("VESTA file of phase 1 is not written: its magnetic CIF in P1 was refused"), std::string::npos)
        << m.back();
    qp::jbt(1) = 0;
}

// The plain VESTA file of the end of a run imports the CIF the run writes:
// named after the data file (Rpa -4) or the code, of the pattern to plot
// in a run of several patterns.
TEST_F(VestaFile, EndOfRunFileImportsTheCifTheRunWrites) {
    namespace fc = qm_final_calc_out;
    qp::nphase = 1;
    qp::jbt(1) = 0;
    fc::vesta_written = false;
    fc::structure_vesta_file({"other.cif"});
    EXPECT_EQ(import_of("ab.vesta"), "other.cif");
    qp::n_patt = 3;
    qp::n_pat_plot = 2;
    fc::structure_vesta_file({"d1_1.cif", "d2_2.cif", "d3_3.cif"});
    EXPECT_EQ(import_of("ab.vesta"), "d2_2.cif");
}

} // namespace
