// Helpers of the tests of the CIF and SHELX writers: the structures of the
// tests (seven groups, written as CIF text and read by the library's CIF
// reader, which gives every atom its multiplicity and its occupancy on the
// scale of the general position), the golden files and the comparison with
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "library/io_formats/structure_fixtures.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace cifw_test {

namespace iof = krsl_io_formats;

struct test_structure {
    std::string name;       // file stem
    std::string cctbx_group; // cctbx's lookup symbol without blanks
    int latt = 0;           // the LATT of the SHELX manual
    std::string cif;        // the structure as CIF text
};

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

inline io_test::structure_records read_structure(const std::string& cif) {
    io_test::structure_records s;
    const std::vector<std::string> lines = split_lines(cif);
    iof::init_err_form();
    iof::readn_set_xtal_cif(lines, static_cast<int>(lines.size()), s.cell, s.spg, s.atoms);
    EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    return s;
}

inline std::string cell_text(const char* hm, const char* a, const char* b, const char* c, const char* al,
                             const char* be, const char* ga) {
    return std::string("data_t\n_symmetry_space_group_name_H-M '") + hm + "'\n_cell_length_a " + a +
           "\n_cell_length_b " + b + "\n_cell_length_c " + c + "\n_cell_angle_alpha " + al + "\n_cell_angle_beta " +
           be + "\n_cell_angle_gamma " + ga + "\n";
}

inline const char* atom_head =
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n";
inline const char* aniso_head =
    "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
    "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";

// Corundum (R -3 c, hexagonal axes) after E. N. Maslen et al., Acta Cryst.
// B49 (1993) 973, with anisotropic U.
inline std::string corundum_cif() {
    return cell_text("R -3 c", "4.7589(3)", "4.7589(3)", "12.991(1)", "90", "90", "120") + atom_head +
           "Al1 Al 0.0 0.0 0.35216(2) 0.00293(4) 1.0\nO1 O 0.30624(8) 0.0 0.25 0.00327(6) 1.0\n" + aniso_head +
           "Al1 0.00299(5) 0.00299(5) 0.00282(6) 0.00149(3) 0 0\n"
           "O1 0.00317(8) 0.00353(10) 0.00322(8) 0.00176(5) 0.00020(3) 0.00040(6)\n";
}

inline std::vector<test_structure> test_structures() {
    return {
        {"p-1", "P-1", 1,
         cell_text("P -1", "5.102(2)", "6.231(3)", "7.345(3)", "81.23(2)", "95.41(3)", "102.57(2)") + atom_head +
             "Si1 Si 0.1234(3) 0.2345(4) 0.3456(2) 0.0071(3) 1.0\nO1 O 0.4012(5) 0.1534(6) 0.7021(4) 0.0123(5) 1.0\n"
             "Na1 Na 0.5 0.5 0.5 0.0200(9) 0.5\n" + aniso_head +
             "Si1 0.0081(4) 0.0062(3) 0.0074(4) 0.0011(2) -0.0009(2) 0.0017(3)\n"},
        {"p1", "P1", -1,
         cell_text("P 1", "4.001", "5.002", "6.003", "88.0", "92.0", "97.0") + atom_head +
             "C1 C 0.0 0.0 0.0 0.010 1.0\nN1 N 0.2512 0.3021 0.4113 0.015 0.75\n"},
        {"cc", "C1c1", -7,
         cell_text("C 1 c 1", "10.123(4)", "5.234(2)", "8.345(3)", "90", "110.12(3)", "90") + atom_head +
             "Fe1 Fe 0.1 0.2 0.3 0.0051(2) 1.0\nO1 O 0.3321(4) 0.1102(7) 0.0567(5) 0.0098(6) 1.0\n"},
        {"c2c", "C12/c1", 7,
         cell_text("C 1 2/c 1", "9.746(1)", "8.899(1)", "5.251(1)", "90", "105.63(1)", "90") + atom_head +
             "Mg1 Mg 0.0 0.9082(2) 0.25 0.0062(3) 1.0\nSi1 Si 0.2862(1) 0.0931(1) 0.2293(2) 0.0048(2) 1.0\n"
             "O1 O 0.1156(3) 0.0873(3) 0.1422(5) 0.0071(4) 0.9\n"},
        {"fm-3m", "Fm-3m", 4,
         cell_text("F m -3 m", "5.6402(1)", "5.6402(1)", "5.6402(1)", "90", "90", "90") + atom_head +
             "Na1 Na 0 0 0 0.0160(2) 1.0\nCl1 Cl 0.5 0.5 0.5 0.0130(2) 1.0\n"},
        {"r-3c", "R-3c:H", 3, corundum_cif()},
        {"p63mmc", "P63/mmc", 1,
         cell_text("P 63/m m c", "3.6190(2)", "3.6190(2)", "5.0330(3)", "90", "90", "120") + atom_head +
             "Ni1 Ni 0 0 0 0.0070(2) 1.0\nAs1 As 0.33333 0.66667 0.25 0.0060(2) 1.0\n"},
    };
}

// The cell as the readers' script prints what cctbx built:
// "cell=a,b,c,alpha,beta,gamma", four decimals each.
inline std::string cctbx_cell(const iof::crystal_cell_type& cell) {
    std::string t = "cell=";
    for (int k = 1; k <= 3; ++k) t += krsl_text_records::format("(f0.4,a)", cell.cell_par(k), ",");
    for (int k = 1; k <= 3; ++k) t += krsl_text_records::format("(f0.4)", cell.cell_ang(k)) + (k < 3 ? "," : "");
    return t;
}

// The golden files under tests/fixtures/io_formats/cif_writers.  With the
// variable KRSL_WRITE_GOLDEN set, a test writes the file it compares with
// instead (the files committed were made so once and read through).
inline std::filesystem::path golden_dir() {
    return std::filesystem::path(KRSL_FIXTURE_DIR) / "io_formats" / "cif_writers";
}

// The lines of the written file against the golden file; lines that hold
// one of the skipped texts (the date of writing) are compared by their
// beginning only.
inline void expect_golden(const std::filesystem::path& written, const std::string& golden,
                          const std::vector<std::string>& by_beginning = {}) {
    const std::filesystem::path g = golden_dir() / golden;
    if (std::getenv("KRSL_WRITE_GOLDEN")) {
        std::filesystem::create_directories(golden_dir());
        std::filesystem::copy_file(written, g, std::filesystem::copy_options::overwrite_existing);
    }
    const std::vector<std::string> have = io_test::file_lines(written.string());
    const std::vector<std::string> want = io_test::file_lines(g.string());
    ASSERT_FALSE(want.empty()) << "no golden file " << g;
    ASSERT_EQ(have.size(), want.size()) << golden;
    for (std::size_t i = 0; i < have.size(); ++i) {
        bool loose = false;
        for (const std::string& b : by_beginning)
            if (want[i].rfind(b, 0) == 0) {
                EXPECT_EQ(have[i].substr(0, b.size()), b) << golden << " line " << i + 1;
                loose = true;
            }
        if (!loose) { EXPECT_EQ(have[i], want[i]) << golden << " line " << i + 1; }
    }
}

} // namespace cifw_test
