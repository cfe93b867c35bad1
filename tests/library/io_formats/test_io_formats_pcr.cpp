// A phase of a control file as a structure: the shipped examples and the
// control-file fixtures against the site multiplicities cctbx gives their
// atoms, anisotropic atoms, symbols, counts and the refused phases; the
// phases of a control file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/io_formats/structure_fixtures.h"

namespace {

namespace iof = krsl_io_formats;
using lines_type = std::vector<std::string>;
using krsl_text_records::fstring;

using pcr_structure = io_test::structure_records;

// Calls the control-file reader on lines held in memory and returns cell, space group and atoms
// together; the tests below compare these with literal values, a fixture table or expected refusal
// messages. The error state is shared by the whole library and is cleared before each read, so a
// test must look at err_form after this call and before the next one. A refused read still returns
// a structure, whose contents mean nothing until err_form has been checked.
pcr_structure read_pcr(const lines_type& lines, std::optional<int> phase = std::nullopt) {
    pcr_structure s;
    iof::init_err_form();
    iof::readn_set_xtal_pcr(lines, static_cast<int>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
    return s;
}

std::string examples_dir() { return KRSL_QUELMARK_DIR "/examples/"; }

// The fixture folder wins over the shipped examples when both hold the name. A name found in
// neither comes back as an examples path, so the miss only shows once the file is read.
std::string pcr_path(const std::string& name) {
    const std::string fixture = std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/" + name;
    return std::ifstream(fixture).good() ? fixture : examples_dir() + name;
}

TEST(PcrPhase, CorundumExampleGivesItsCellGroupAndAtoms) {
    const io_test::scoped_err_form keep;
    const pcr_structure s = read_pcr(io_test::file_lines(examples_dir() + "al2o3.pcr"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(s.cell.cell_par(1), 4.758f);
    EXPECT_FLOAT_EQ(s.cell.cell_par(3), 12.994f);
    EXPECT_FLOAT_EQ(s.cell.cell_ang(3), 120.0f);
    EXPECT_EQ(s.spg.numspg, 167);
    EXPECT_EQ(s.spg.hm_symbol.trimmed(), "R -3 c");
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_EQ(s.atoms.atoms(1).label.trimmed(), "Al");
    EXPECT_EQ(s.atoms.atoms(1).chem_symbol.trimmed(), "Al");
    EXPECT_EQ(s.atoms.atoms(2).label.trimmed(), "O");
    EXPECT_FLOAT_EQ(s.atoms.atoms(1).x(3), 0.35f);
    EXPECT_FLOAT_EQ(s.atoms.atoms(2).x(1), 0.31f);
    EXPECT_FLOAT_EQ(s.atoms.atoms(1).biso, 0.5f);
    // Oxygen lies on an 18-fold site of a group whose general position is 36-fold, and 18/36 =
    // 0.5.
    EXPECT_FLOAT_EQ(s.atoms.atoms(2).occ, 0.5f);
}

// Each row of the table holds file, phase, atom label, site multiplicity, group order and
// occupancy, split at blanks. The file is read anew for each row, with the phase that row names.
TEST(PcrPhase, MultiplicitiesOfCctbxForEveryFixtureAtom) {
    const io_test::scoped_err_form keep;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/phase_structure/site_multiplicities_cctbx.txt");
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream r(line);
        std::string file, label;
        int phase = 0, m = 0, order = 0;
        float occ = 0;
        r >> file >> phase >> label >> m >> order >> occ;
        const pcr_structure s = read_pcr(io_test::file_lines(pcr_path(file)), phase);
        ASSERT_FALSE(iof::err_form) << file << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.spg.multiplicity, order) << file;
        bool found = false;
        // No break after a match: should a label occur twice in the phase, both atoms must agree
        // with the row.
        for (int k = 1; k <= s.atoms.natoms; ++k) {
            const iof::atom_type& a = s.atoms.atoms(k);
            if (a.label.trimmed() != label) continue;
            found = true;
            EXPECT_EQ(a.mult, m) << file << " " << label;
            EXPECT_FLOAT_EQ(a.occ, occ) << file << " " << label;
        }
        // Without this check a misspelt or dropped label would pass, since the loop above would
        // compare nothing.
        EXPECT_TRUE(found) << file << " " << label;
        ++rows;
    }
    // A table that cannot be opened gives no rows and no failure inside the loop; the fixed count
    // catches that, and a row lost or added. Change it together with the table.
    EXPECT_EQ(rows, 18);
}

TEST(PcrPhase, AnisotropicAtomsSymbolsAndCounts) {
    const io_test::scoped_err_form keep;
    // A file of several patterns: the phase count from the line after !Nph;
    // Pb is anisotropic with the betas two lines below.
    const pcr_structure s = read_pcr(io_test::file_lines(pcr_path("pbso4.pcr")));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 5);
    const iof::atom_type& pb = s.atoms.atoms(1);
    EXPECT_EQ(pb.thermal_kind.trimmed(), "aniso");
    // The values are kept as betas, as the file gives them, and u_kind tells a caller which
    // convention u holds.
    EXPECT_EQ(pb.u_kind.trimmed(), "beta");
    EXPECT_FLOAT_EQ(pb.u(2), 0.0116f);
    EXPECT_FLOAT_EQ(pb.u(5), -0.0011f);
    EXPECT_EQ(s.atoms.atoms(2).label.trimmed(), "S");  // the betas line is no atom

    // Species symbols by the rule of the KRL format, and a count beyond the
    // atom lines: the list holds the atoms read.
    const lines_type base = {
        "COMM test", "!Job Npr Nph", "   0   5   1   0", "!  Data for PHASE number:   1", "one phase", "!Nat Dis",
        "   3   0   0", "F m -3 m                 <--Space group symbol", "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
        "Fe1    FE+3   0.00000  0.00000  0.00000  0.50000  0.02083   0   0   0    0", "  0.0 0.0 0.0 0.0 0.0",
        "O1     O-2    0.50000  0.50000  0.50000  0.50000  0.02083   0   0   0    0  # 4b", "  0.0 0.0 0.0 0.0 0.0",
        "!     a          b         c        alpha      beta       gamma      #Cell Info",
        "   4.210000   4.210000   4.210000  90.000000  90.000000  90.000000   # cubic", "  0.0 0.0 0.0 0.0 0.0 0.0"};
    const pcr_structure t = read_pcr(base);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // The count line asks for 3 atoms but only two atom lines precede the cell header, so natoms
    // is 2. The occupancy 0.02083 is 4/192, a 4-fold site in F m -3 m.
    ASSERT_EQ(t.atoms.natoms, 2);
    EXPECT_EQ(t.atoms.atoms(1).chem_symbol.trimmed(), "Fe");
    EXPECT_EQ(t.atoms.atoms(2).chem_symbol.trimmed(), "O");
    // The scattering symbol keeps the charge, while the chemical symbol drops it and takes normal
    // case: FE+3 gives Fe.
    EXPECT_EQ(t.atoms.atoms(2).scatt_symbol.trimmed(), "O-2");
    EXPECT_FLOAT_EQ(t.cell.cell_par(2), 4.21f);

    // One change to the base file and the refusal it must cause. The line number counts from 1, as
    // in the messages; 0 leaves the file as it is, so that only the phase asked for is wrong.
    struct refused {
        int line;
        const char* text;
        int phase;
        const char* message;
    };
    const refused rows[] = {
        {0, "", 2, " => Phase 2 asked, the file holds 1 phase"},
        {0, "", 0, " => Phase 0 asked, the file holds 1 phase"},
        {3, "   0   5   0   0", 1, " No Phase information was found in this PCR file. Please, check it!"},
        {3, "   0   5   2   0", 2, " Locating Phases failed in this PCR. Please, check it!"},
        {15, "   4.21 4.21 4.21 90 90", 1, "Line 15:  => Problems reading Cell Parameters on PCR file"},
        {8, "                         <--Space group symbol", 1, "Line 8:  => Problems reading Space group on PCR file"},
        {8, "Q 7 7                    <--Space group symbol", 1, "Line 8:  => The space group Q 7 7 cannot be built:"},
        {10, "Fe1    FE+3   0.00000  0.00000  0.00000  0.50000  0.02083   0   0   2    0", 1,
         "Line 12:  => The six betas of the anisotropic atom Fe1 are missing on PCR file"},
    };
    for (const refused& r : rows) {
        // A fresh copy for each row, so that changes do not add up.
        lines_type l = base;
        if (r.line > 0) l[static_cast<std::size_t>(r.line - 1)] = r.text;
        read_pcr(l, r.phase);
        ASSERT_TRUE(iof::err_form) << r.text << " " << r.phase;
        // Only the beginning is compared, because a message may go on with details, as after the
        // colon of the Q 7 7 row. The leading blank counts: trimmed() leaves it in place.
        EXPECT_EQ(iof::err_form_mess.trimmed().substr(0, std::string(r.message).size()), r.message) << r.text;
    }
}

TEST(PcrPhase, PhasesOfAControlFile) {
    const io_test::scoped_err_form keep;
    krsl_text_records::fixed_array1<fstring<80>, 1, 4> names;
    krsl_text_records::fixed_array2<int, 2, 4> where;
    int n = 0;
    const std::string file = examples_dir() + "sic_zn.pcr";
    iof::get_phases_file(file, n, names, where);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(n, 2);
    const lines_type lines = io_test::file_lines(file);
    for (int k = 1; k <= 2; ++k) {
        // where(1, k) is the line of the phase name, counted from 1, hence the - 1 for the vector
        // index; the - 2 below reaches the separator line just above the name.
        const std::string& name_line = lines[static_cast<std::size_t>(where(1, k) - 1)];
        EXPECT_EQ(names(k).trimmed(), krsl_text_records::trim(krsl_text_records::adjustl(name_line)));
        EXPECT_NE(lines[static_cast<std::size_t>(where(1, k) - 2)].find("!-----"), std::string::npos);
    }
    // The ranges join without a gap: a phase ends on the line before the next name, so the
    // separator above phase 2 belongs to the range of phase 1, and the last range runs to the end
    // of the file.
    EXPECT_EQ(where(2, 1), where(1, 2) - 1);
    EXPECT_EQ(where(2, 2), static_cast<int>(lines.size()));
    // The phase of each range reads as that phase.
    const pcr_structure second = read_pcr(lines, 2);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_GT(second.atoms.natoms, 0);
    // Lists too small, and a missing file.
    krsl_text_records::fixed_array1<fstring<80>, 1, 1> one;
    // The name list has room for 1 while the range array still has 4 columns, so the shorter list
    // sets the limit.
    iof::get_nphases_pcrfile(file, n, one, where);
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find(": 2 phases, more than the 1 the lists hold"), std::string::npos);
    iof::get_phases_file(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/missing.PCR", n, names, where);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed().substr(0, 23), "No lines were read for ");
}

} // namespace
