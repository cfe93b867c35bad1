// The structure readers on files written by other programs: the CIF files of
// the crystallographic Python packages installed on the machine (COD and
// journal files, SHELXL and Olex2 output) and their SHELX instruction and
// result files, each read by the library and by cctbx (its CIF builder and
// its SHELX reader, through tools/check_cif_readers.py).  The cell, the order
// and setting of the group, and every site's label, coordinates, occupancy
// and U (isotropic or equivalent) must agree.  Skipped where the files or
// cctbx are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/io_formats/structure_fixtures.h"
#include "library/test_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::fstring;

const char* const packages = "/usr/lib/python3/dist-packages/";

// The files, relative to the packages folder.
const char* const installed[] = {
    "iotbx/regression/data/cu3182sup1.cif",
    "smtbx/regression/test_data/thpp.cif",
    "smtbx/regression/test_data/thpp.ins",
    "smtbx/regression/test_data/sucrose_p1.res",
    "pyobjcryst/tests/testdata/Ag_silver.cif",
    "pyobjcryst/tests/testdata/BaTiO3.cif",
    "pyobjcryst/tests/testdata/C_graphite_hex.cif",
    "pyobjcryst/tests/testdata/CaF2_fluorite.cif",
    "pyobjcryst/tests/testdata/CaTiO3.cif",
    "pyobjcryst/tests/testdata/CdSe_cadmoselite.cif",
    "pyobjcryst/tests/testdata/CeO2.cif",
    "pyobjcryst/tests/testdata/NaCl.cif",
    "pyobjcryst/tests/testdata/Ni.cif",
    "pyobjcryst/tests/testdata/PbS_galena.cif",
    "pyobjcryst/tests/testdata/PbTe.cif",
    "pyobjcryst/tests/testdata/Si.cif",
    "pyobjcryst/tests/testdata/Si_setting2.cif",
    "pyobjcryst/tests/testdata/SrTiO3_tausonite.cif",
    "pyobjcryst/tests/testdata/TiO2_anatase.cif",
    "pyobjcryst/tests/testdata/TiO2_rutile.cif",
    "pyobjcryst/tests/testdata/ZnS_sphalerite.cif",
    "pyobjcryst/tests/testdata/ZnS_wurtzite.cif",
    "pyobjcryst/tests/testdata/Zn_zinc.cif",
    "pyobjcryst/tests/testdata/caffeine.cif",
    "pyobjcryst/tests/testdata/lidocainementhol.cif",
    "pyobjcryst/tests/testdata/paracetamol.cif",
    "pyobjcryst/tests/testdata/paracetamol_monomethanolate.cif",
};

bool shelx_file(const std::string& f) {
    const std::string e = f.substr(f.size() - 4);
    return e == ".ins" || e == ".res";
}

// What cctbx read of one structure: its block (blank for SHELX), the
// structure line's words and the site lines' words.
struct cctbx_structure {
    std::string block;
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> sites;
};

// The value of "key=" among words, blank when absent.
std::string field(const std::vector<std::string>& w, const std::string& key) {
    for (const std::string& s : w)
        if (s.rfind(key + "=", 0) == 0) return s.substr(key.size() + 1);
    return {};
}

std::vector<double> numbers(const std::string& list) {
    std::vector<double> v;
    std::size_t p = 0;
    while (p <= list.size()) {
        const std::size_t q = std::min(list.find(',', p), list.size());
        v.push_back(std::stod(list.substr(p, q - p)));
        p = q + 1;
    }
    return v;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The group the library builds of cctbx's symbol ("P121/c1", "Fd-3m:1",
// "R3c:H") through the symbol route of its CIF reader.
symm::space_group_type group_of_symbol(const std::string& symbol) {
    const std::vector<std::string> l = {"data_g", "_cell_length_a 5", "_cell_length_b 5", "_cell_length_c 5",
                                        "_cell_angle_alpha 90", "_cell_angle_beta 90", "_cell_angle_gamma 90",
                                        "_space_group_name_H-M_alt '" + symbol + "'", "loop_", "_atom_site_label",
                                        "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z", "X1 0 0 0"};
    io_test::structure_records s;
    iof::init_err_form();
    iof::readn_set_xtal_cif(l, static_cast<int>(l.size()), s.cell, s.spg, s.atoms);
    return s.spg;
}

TEST(InstalledStructureFiles, ReadAsCctbxReadsThemWherePython3CctbxIsInstalled) {
    const io_test::scoped_err_form keep;
    std::vector<std::string> files;
    for (const char* f : installed)
        if (std::filesystem::exists(std::string(packages) + f)) files.push_back(std::string(packages) + f);
    if (files.empty()) GTEST_SKIP() << "none of the structure files of cctbx, smtbx and pyobjcryst is installed";
    const krsl_test::scoped_folder scratch;
    const cif_readers::outcome r = cif_readers::check(scratch.dir, files, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;

    // The lines after "ok cctbx <file>" belong to that file.
    std::map<std::string, std::vector<cctbx_structure>> read;
    std::string file;
    for (const std::string& line : r.lines) {
        const std::vector<std::string> w = krsl_test::words(line);
        if (w.empty()) continue;
        if (w[0] == "ok" && w.size() >= 3) {
            file = w[2];
            if (shelx_file(file)) read[file].push_back({"", w, {}});
        } else if (w[0] == "structure" && w.size() >= 2 && !file.empty()) {
            read[file].push_back({w[1], w, {}});
        } else if ((w[0] == "cifsite" || w[0] == "site") && !file.empty() && !read[file].empty()) {
            // cifsite <block> label x y z occ u; site label x y z occ u
            std::vector<std::string> s(w.begin() + (w[0] == "cifsite" ? 2 : 1), w.end());
            if (s.size() == 6) read[file].back().sites.push_back(s);
        }
    }

    int structures = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_EQ(read[f].size(), 1u) << r.text();
        const cctbx_structure& c = read[f].front();
        // The block of that name (a file whose only block is data_global is one block).
        int block = 1;
        if (!shelx_file(f)) {
            int n = 0;
            krsl_text_records::fixed_array1<fstring<80>, 1, 10> names;
            krsl_text_records::fixed_array2<int, 2, 10> lines;
            iof::get_nphases_ciffile(f, n, names, krsl_text_records::mat_view<int>(lines));
            ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
            for (int k = 1; k <= n; ++k)
                if (names(k).trimmed() == c.block) block = k;
        }
        io_test::structure_records s;
        iof::readn_set_xtal_structure_split(f, s.cell, s.spg, s.atoms, shelx_file(f) ? "shx" : "cif", block);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();

        const std::vector<double> cell = numbers(field(c.head, "cell"));
        ASSERT_EQ(cell.size(), 6u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.cell.cell_par(k + 1), cell[static_cast<std::size_t>(k)], 1.0e-4);
            EXPECT_NEAR(s.cell.cell_ang(k + 1), cell[static_cast<std::size_t>(k) + 3], 1.0e-4);
        }
        // The operators, setting and origin, of the group of cctbx's symbol.
        const std::string symbol = field(c.head, "space_group");
        const symm::space_group_type theirs = group_of_symbol(symbol);
        ASSERT_GT(theirs.multiplicity, 0) << symbol;
        if (!shelx_file(f)) {
            EXPECT_EQ(std::to_string(s.spg.multiplicity), field(c.head, "order"));
        }
        EXPECT_TRUE(symm::spgr_equal(s.spg, theirs)) << "library " << s.spg.hm_symbol.trimmed() << ", cctbx " << symbol;

        ASSERT_EQ(s.atoms.natoms, static_cast<int>(c.sites.size())) << r.text();
        for (int k = 1; k <= s.atoms.natoms; ++k) {
            const iof::atom_type& a = s.atoms.atoms(k);
            const std::vector<std::string>& t = c.sites[static_cast<std::size_t>(k - 1)];
            // SHELX labels carry no case; cctbx gives them in capitals.
            EXPECT_EQ(upper(a.label.trimmed()), upper(t[0]));
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(a.x(j + 1), std::stod(t[static_cast<std::size_t>(j) + 1]), 2.0e-5) << t[0];
            }
            // The library keeps occupancies on the scale of the general
            // position, cctbx the chemical occupancy.
            const double occ = a.occ * s.spg.multiplicity / std::max(1, a.mult);
            EXPECT_NEAR(occ, std::stod(t[4]), 2.0e-4) << t[0];
            double u = a.biso / cm::eight_pi2;
            if (a.thermal_kind.trimmed() == "aniso") {
                cm::adp6 beta;
                for (int j = 1; j <= 6; ++j) beta(j) = a.u(j);
                u = cm::u_equiv(s.cell, cm::convert_betas_u(beta, s.cell));
            }
            EXPECT_NEAR(u, std::stod(t[5]), 2.0e-5) << t[0];
        }
        ++structures;
    }
    EXPECT_EQ(structures, static_cast<int>(files.size()));
}

// iotbx's instruction file of a Patterson search (its PATS, FIND, MIND and
// NTRY lines are instructions of SHELXD): a cell and a group without atoms,
// which cctbx's SHELX reader does not take.
TEST(InstalledStructureFiles, TheSolutionInputOfPython3CctbxGivesItsCellAndGroup) {
    const io_test::scoped_err_form keep;
    const std::string f = std::string(packages) + "iotbx/regression/data/shelx.ins";
    if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is not installed";
    io_test::structure_records s;
    iof::readn_set_xtal_structure_split(f, s.cell, s.spg, s.atoms, "shx");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_NEAR(s.cell.cell_par(2), 155.426, 1.0e-3);
    EXPECT_NEAR(s.cell.cell_ang(2), 99.2821, 1.0e-4);
    EXPECT_EQ(s.spg.numspg, 4);  // LATT -1 and SYMM -X,Y+1/2,-Z: P 1 21 1
    EXPECT_EQ(s.spg.multiplicity, 2);
    EXPECT_EQ(s.atoms.natoms, 0);
}

} // namespace
