// The structure report of a phase in the run set-up: the phases of real
// control files read as a run reads them, then reported.  Site
// multiplicities and occupancies relative to the general position against
// cctbx (tests/fixtures/phase_structure/site_multiplicities_cctbx.txt, made
// by tools/gen_site_multiplicities_cctbx.py), densities against 1.66058 x
// mass / V with standard atomic weights, the site-symmetry blocks of atoms
// on special positions, the cell contents and ATZ rules, the density-model
// descriptions, and the whole report of a cubic, a hexagonal and a
// monoclinic phase as text fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "codes/QM_Codes_Walk.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Setup_Lists.h"
#include "refinement/run_setup_support.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qro = qm_running_output;

std::string fixture_path(const std::string& dir, const std::string& name) {
    return std::string(KRSL_FIXTURE_DIR) + "/" + dir + "/" + name;
}
std::string control_file(const std::string& name) {
    if (name == "si_sim.pcr" || name == "sic_zn.pcr") return std::string(QUELMARK_EXAMPLES) + "/" + name;
    return fixture_path("qm_pcr", name);
}

// A control file read as a run reads it, then the report of its phases
// with the listing (unit 7), the summary (unit 8) and the symmetry file
// (unit 3) caught in files.
class StructureReport : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        for (const char* f : {"pbso4_n.dat", "pbso4_x.dat"}) write(f, "10 100\n");
    }
    bool read_control(const std::string& name) { return read(krsl_test::slurp(control_file(name))); }
    void open_outputs() {
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(3, path("symmetry.txt"), "replace"), 0);
    }
    std::vector<std::string> unit_lines(int unit, const std::string& file) {
        ktr::close_unit(unit);
        return file_lines(file);
    }
    std::vector<std::string> listing() { return unit_lines(7, "listing.txt"); }
    std::vector<std::string> summary() { return unit_lines(8, "summary.txt"); }
    std::vector<std::string> symmetry() { return unit_lines(3, "symmetry.txt"); }
    // The first line that starts with the text, or "".
    static std::string line_starting(const std::vector<std::string>& lines, const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
    // The lines after the first one that starts with the text (count of them).
    static std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& start,
                                          std::size_t count) {
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].rfind(start, 0) == 0)
                return {lines.begin() + static_cast<long>(k) + 1,
                        lines.begin() + static_cast<long>(std::min(lines.size(), k + 1 + count))};
        return {};
    }
    // The tolerance of the library, put back after each test.
    krsl_test::scoped_value<float> keep_tolerance{krsl_math_general::epss};
    decltype(krsl_test::scoped_value(qp::jsy, qp::automatic)) keep_flags{qp::jsy, qp::automatic};
};

// ---- multiplicities and occupancies ------------------------------------------------------------

struct site_row {
    std::string file, label;
    int phase = 0, m = 0, big_m = 0;
    double occ = 0, relative = 0;
};
std::vector<site_row> cctbx_sites() {
    std::ifstream in(fixture_path("phase_structure", "site_multiplicities_cctbx.txt"));
    std::vector<site_row> v;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        site_row r;
        s >> r.file >> r.phase >> r.label >> r.m >> r.big_m >> r.occ >> r.relative;
        v.push_back(r);
    }
    return v;
}

TEST_F(StructureReport, MultiplicitiesAndOccupanciesOfEveryAtomAgreeWithCctbx) {
    const std::vector<site_row> rows = cctbx_sites();
    ASSERT_GE(rows.size(), 18u);
    std::map<std::string, std::vector<site_row>> by_file;
    for (const site_row& r : rows) by_file[r.file].push_back(r);
    for (const auto& [file, sites] : by_file) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(read_control(file)) << position();
        open_outputs();
        for (int ph = 1; ph <= qp::nphase; ++ph) {
            const int b = quelmark_codes::atom_offset(ph);
            qro::nuclear_atom_list(ph, b);
            int i = 0;
            for (const site_row& r : sites) {
                if (r.phase != ph) continue;
                ++i;
                const int e = b + i;
                SCOPED_TRACE(r.label);
                ASSERT_EQ(qp::atext(e).trimmed(), r.label);
                EXPECT_EQ(qp::spgr(ph).multiplicity, r.big_m);
                EXPECT_EQ(qp::multipl(e), r.m);
                EXPECT_NEAR(qro::occup(i), r.relative, 2.0e-6 * r.relative);
                // Every site of these phases is full: the occupancy
                // parameter is m/M (to the five decimals of the file), never
                // a multiple of it.
                EXPECT_NEAR(r.relative, 1.0, 0.5e-5 * r.big_m / r.m + 1.0e-7);
            }
            EXPECT_EQ(i, qp::natom(ph));
        }
        // The Mult column of the table shows the same multiplicities.
        const std::vector<std::string> l = listing();
        for (const site_row& r : sites) {
            const std::string row = line_starting(l, " " + ktr::padded(r.label, 6) + " ");
            ASSERT_GE(row.size(), 5u) << r.label;
            EXPECT_EQ(std::stoi(row.substr(row.size() - 5)), r.m) << r.label;
        }
    }
}

// ---- densities ---------------------------------------------------------------------------------------

// Standard atomic weights (IUPAC; CRC Handbook).
const std::map<std::string, double> atomic_weight = {
    {"Si", 28.0855}, {"Na", 22.98977}, {"Cl", 35.453}, {"Al", 26.981538}, {"O", 15.9994}};

struct density_case {
    std::string file;
    std::vector<std::pair<std::string, int>> content; // element, atoms per cell
    double volume;                                    // cubic angstroms, from the cell
};

TEST_F(StructureReport, DensityIsMassOverVolumeForSiliconRockSaltAndCorundum) {
    const double hexagonal = std::sqrt(3.0) / 2.0;
    const std::vector<density_case> cases = {
        {"si_sim.pcr", {{"Si", 8}}, std::pow(5.431, 3)},
        {"nacl.pcr", {{"Na", 4}, {"Cl", 4}}, std::pow(5.6402, 3)},
        {"corundum_hall.pcr", {{"Al", 12}, {"O", 18}}, 4.7589 * 4.7589 * hexagonal * 12.991},
    };
    for (const density_case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(read_control(c.file)) << position();
        open_outputs();
        qro::phase_structure_report(1);
        double mass = 0.0;
        for (const auto& [element, n] : c.content) mass += n * atomic_weight.at(element);
        const double expected = 1.66058 * mass / c.volume;
        const std::string d = line_starting(listing(), " => The density (volumic mass) of the compound is: ");
        ASSERT_FALSE(d.empty());
        EXPECT_NEAR(std::stod(d.substr(51, 8)), expected, 0.0011);
        EXPECT_EQ(d.substr(59), " g/cm3");
        const std::string s = line_starting(summary(), " => The density (volumic mass) of phase 1 is: ");
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.substr(s.size() - 14), d.substr(d.size() - 14));
    }
}

// A phase without a cell (a phase of a multi-pattern file that contributes
// to no pattern reads none) has no density: it is said, where a density of
// 0.000 g/cm3 was written.
TEST_F(StructureReport, DensityOfAPhaseWithoutACellIsSaidNotToBeComputed) {
    ASSERT_TRUE(read_control("si_sim.pcr")) << position();
    open_outputs();
    qp::cellp(1).cell_vol = 0.0f;
    qro::phase_structure_report(1);
    const std::string why = " cannot be computed: the phase has no cell (a phase that contributes to no pattern "
                            "reads none)";
    EXPECT_EQ(line_starting(listing(), " => The density (volumic mass) of the compound"),
              " => The density (volumic mass) of the compound" + why);
    EXPECT_EQ(line_starting(summary(), " => The density (volumic mass) of phase"),
              " => The density (volumic mass) of phase 1" + why);
}

// ---- the whole report of a phase ------------------------------------------------------------------

TEST_F(StructureReport, PhaseReportOfCubicHexagonalAndMonoclinicPhases) {
    // Each fixture was checked record by record against the layout of the
    // report: the counts, the symmetry section (operator numbers of the
    // cubic or the hexagonal list, rotation parts, translations), the
    // library's group report, the atom table, the cell contents, ATZ and
    // the density.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nacl.pcr", "report_nacl_cubic.out"},
        {"zno_tof.pcr", "report_zno_hexagonal.out"},
        {"zro2.pcr", "report_zro2_monoclinic.out"},
    };
    for (const auto& [control, expected] : cases) {
        SCOPED_TRACE(control);
        ASSERT_TRUE(read_control(control)) << position();
        open_outputs();
        qro::phase_structure_report(1);
        EXPECT_EQ(listing(), lines_of(krsl_test::slurp(fixture_path("phase_structure", expected))));
        // Sym = 0 in these files: nothing goes to the symmetry file.
        EXPECT_TRUE(symmetry().empty());
        // The report leaves the library's tolerance at its default.
        EXPECT_FLOAT_EQ(krsl_math_general::epss, 1.0e-5f);
    }
}

// ---- site symmetry ----------------------------------------------------------------------------------

// The lines without their trailing blanks.
std::vector<std::string> trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines) v.push_back(ktr::trim(l));
    return v;
}

// A phase of P 1 21/c 1 read from a control file: an atom on the inversion
// centre at the origin (2a), one on the centre at 1/2,1/2,1/2 (2b, reached
// from -x,-y,-z with a lattice translation) with a label of six
// characters, and one in the general position given outside [0, 1).
class SiteSymmetry : public StructureReport {
protected:
    bool read_p21c() {
        single_phase ph;
        ph.control["Nat"] = "3";
        ph.group = "P 1 21/c 1";
        ph.atoms = "A1  O 0.0 0.0 0.0 0.5 0.5 0 0 2 0\n 11 21 31 0 0\n 0.01 0.02 0.03 0.001 0.002 0.003\n 41 51 61 71 81 91\n"
                   "Oxygen O 0.5 0.5 0.5 0.5 0.5 0 0 0 0\n 0 0 0 0 0\n"
                   "A3  O -0.25 0.1 0.2 0.5 1.0 0 0 0 0\n 0 0 0 0 0\n";
        ph.cell = "5 6 7 90 100 90";
        return read_phase(ph);
    }
    static std::vector<std::string> origin_block(bool codes) {
        std::vector<std::string> v = {
            "",
            "  -> Information on Atom: A1     at position:    0.00000   0.00000   0.00000  Multiplicity:   2",
            "     List of symmetry operators and symmetry elements of the site point group:",
            "     Operator  2:  -x,-y,-z                      -1 0,0,0",
        };
        if (codes) {
            v.push_back("     Codes for atom coordinates  (Automatic Constraints):       11.00       21.00       31.00");
            v.push_back("     Codes for anisotropic betas (Automatic Constraints):       41.00       51.00       61.00"
                        "       71.00       81.00       91.00");
        }
        for (const char* l : {"", "     --> Complete orbit of the atom: A1", "",
                              "         A1(  1)     0.00000  0.00000  0.00000    x,y,z",
                              "         A1(  2)     0.00000  0.50000  0.50000    -x,y+1/2,-z+1/2"})
            v.push_back(l);
        return v;
    }
    static std::vector<std::string> other_blocks(bool codes) {
        std::vector<std::string> v = {
            "",
            "  -> Information on Atom: Oxygen at position:    0.50000   0.50000   0.50000  Multiplicity:   2",
            "     List of symmetry operators and symmetry elements of the site point group:",
            "     Operator  2:  -x+1,-y+1,-z+1                -1 1/2,1/2,1/2",
        };
        if (codes) {
            v.push_back("     Codes for atom coordinates  (Automatic Constraints):        0.00        0.00        0.00");
            v.push_back("     Codes for anisotropic betas (Automatic Constraints):        0.00        0.00        0.00"
                        "        0.00        0.00        0.00");
        }
        // A six-character label: the first coordinate field overwrites the
        // closing parenthesis in column 20.
        for (const char* l : {"", "     --> Complete orbit of the atom: Oxygen", "",
                              "         Oxygen(  1  0.50000  0.50000  0.50000    x,y,z",
                              "         Oxygen(  2  0.50000  0.00000  0.00000    -x,y+1/2,-z+1/2",
                              // The general position: the stored coordinates are shown, the
                              // reduced ones make the orbit.
                              "",
                              "  -> Information on Atom: A3     at position:   -0.25000   0.10000   0.20000  Multiplicity:   4",
                              "     The above atom is in a general position (no constraints in atom positions)", "",
                              "     --> Complete orbit of the atom: A3", "",
                              "         A3(  1)     0.75000  0.10000  0.20000    x,y,z",
                              "         A3(  2)     0.25000  0.60000  0.30000    -x,y+1/2,-z+1/2",
                              "         A3(  3)     0.25000  0.90000  0.80000    -x,-y,-z",
                              "         A3(  4)     0.75000  0.40000  0.70000    x,-y+1/2,z+1/2"})
            v.push_back(l);
        return v;
    }
};

TEST_F(SiteSymmetry, BlocksOfAtomsOnSpecialAndGeneralPositionsWithAndWithoutAutomaticCodes) {
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "Aut on" : "Aut off");
        ASSERT_TRUE(read_p21c()) << position();
        open_outputs();
        qp::jsy = 1;
        qp::automatic = automatic;
        qro::nuclear_atom_list(1, 0);
        std::vector<std::string> expected = origin_block(automatic);
        for (const std::string& l : other_blocks(automatic)) expected.push_back(l);
        EXPECT_EQ(trimmed(symmetry()), expected);
        EXPECT_EQ(qp::multipl(1), 2);
        EXPECT_EQ(qp::multipl(3), 4);
        ktr::close_unit(7);
        ktr::close_unit(8);
    }
}

TEST_F(SiteSymmetry, ThreefoldSiteOfAHexagonalGroup) {
    // 2b of P 63 m c at 1/3,2/3,z: the site group 3m. has five operators
    // besides the identity; the rotations bring the point back only with a
    // lattice translation, which shows in their symbols.
    single_phase ph;
    ph.control["Nat"] = "1";
    ph.group = "P 63 m c";
    ph.atoms = "Zn  ZN 0.33333 0.66667 0.1 0.5 0.16667 0 0 0 0\n 0 0 0 0 0\n";
    ph.cell = "3.25 3.25 5.2 90 90 120";
    ASSERT_TRUE(read_phase(ph)) << position();
    open_outputs();
    qp::jsy = 1;
    qp::automatic = false;
    qro::nuclear_atom_list(1, 0);
    EXPECT_EQ(trimmed(symmetry()),
              (std::vector<std::string>{
                  "",
                  "  -> Information on Atom: Zn     at position:    0.33333   0.66667   0.10000  Multiplicity:   2",
                  "     List of symmetry operators and symmetry elements of the site point group:",
                  "     Operator  2:  -x+y,y,z                      m x,2x,z",
                  "     Operator  3:  -x+y,-x+1,z                   3- 1/3,2/3,z",
                  "     Operator  4:  x,x-y+1,z                     m 2x,x+1/2,2z",
                  "     Operator  5:  -y+1,x-y+1,z                  3+ 1/3,2/3,z",
                  "     Operator  6:  -y+1,-x+1,z                   m x,-x+1,z",
                  "",
                  "     --> Complete orbit of the atom: Zn",
                  "",
                  "         Zn(  1)     0.33333  0.66667  0.10000    x,y,z",
                  "         Zn(  2)     0.66666  0.33333  0.60000    x-y,x,z+1/2",
              }));
    EXPECT_EQ(qp::multipl(1), 2);
}

TEST_F(SiteSymmetry, SymmetryFileGetsThePhaseBlockOnlyWithSymOne) {
    for (const int sym : {0, 1, 2}) {
        SCOPED_TRACE(sym);
        ASSERT_TRUE(read_p21c()) << position();
        open_outputs();
        qp::jsy = sym;
        qp::automatic = false;
        qro::phase_structure_report(1);
        const std::vector<std::string> l = trimmed(symmetry());
        ktr::close_unit(7);
        ktr::close_unit(8);
        if (sym != 1) {
            EXPECT_TRUE(l.empty());
            continue;
        }
        ASSERT_GE(l.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 7),
                  (std::vector<std::string>{"", "            --------------------------------",
                                            "            SYMMETRY INFORMATION ON PHASE: 1",
                                            "            --------------------------------", "", "",
                                            " => Symmetry information on space group: P 1 21/c 1"}));
        // The site heading, then the blocks of the three atoms.
        const std::vector<std::string> heading = {"", "       -------------------------------------------------",
                                                  "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE: 1",
                                                  "       -------------------------------------------------", ""};
        std::vector<std::string> tail = heading;
        for (const std::string& x : origin_block(false)) tail.push_back(x);
        for (const std::string& x : other_blocks(false)) tail.push_back(x);
        ASSERT_GE(l.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(tail.size()), l.end()), tail);
    }
}

// ---- cell contents, ATZ and density -----------------------------------------------------------------

struct atom_line {
    std::string label, type;
    float x, y, z, occ;
};
// The numbers of a record series "     v t + v t + ..." (every field of 8
// characters after the five blanks, 16 characters a term).
std::vector<double> term_values(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (end != w.c_str() && *end == '\0' && w.find('.') != std::string::npos) v.push_back(x);
    }
    return v;
}

class CellContents : public StructureReport {
protected:
    bool read_atoms(const std::string& group, const std::vector<atom_line>& atoms, const std::string& cell = "5 5 5 90 90 90") {
        single_phase ph;
        ph.control["Nat"] = std::to_string(atoms.size());
        ph.group = group;
        for (const atom_line& a : atoms)
            ph.atoms += a.label + " " + a.type + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
                        std::to_string(a.z) + " 0.5 " + std::to_string(a.occ) + " 0 0 0 0\n 0 0 0 0 0\n";
        ph.cell = cell;
        if (!read_phase(ph)) return false;
        open_outputs();
        return true;
    }
    // The record after the line that starts with the text.
    static std::string next_after(const std::vector<std::string>& l, const std::string& start) {
        const std::vector<std::string> v = after(l, start, 1);
        return v.empty() ? std::string() : v[0];
    }
    decltype(krsl_test::scoped_value(qi::l_sequential)) keep_sequential{qi::l_sequential};
};

TEST_F(CellContents, OccupanciesAreReferredToAFullFirstSite) {
    struct occupancy_case {
        std::string name, group;
        std::vector<atom_line> atoms;
        std::string occupation_line; // the line after the three assumption lines, or "" for none
        std::vector<double> content, percent;
    };
    const std::vector<occupancy_case> cases = {
        // Two atoms share the first site (1a of P m m m, m/M = 1/8) and fill
        // it: their occupations add to 100 %; O on 1b is full.
        {"shared first site",
         "P m m m",
         {{"Fe", "FE", 0, 0, 0, 0.075f}, {"Co", "CO", 0, 0, 0, 0.05f}, {"O", "O", 0.5f, 0, 0, 0.125f}},
         "    The phase contains sites partially occupied",
         {0.6, 0.4, 1.0},
         {60.0, 40.0, 100.0}},
        // A vacancy on the second site.
        {"vacancy",
         "P m m m",
         {{"Fe", "FE", 0, 0, 0, 0.125f}, {"O", "O", 0.5f, 0, 0, 0.0625f}},
         "    The phase contains sites partially occupied",
         {1.0, 0.5},
         {100.0, 50.0}},
        // Every site full, the first one alone with m1/M = 1/8: the factor
        // printed is m1/M.
        {"full sites",
         "P m m m",
         {{"Fe", "FE", 0, 0, 0, 0.125f}, {"Ni", "NI", 0.5f, 0, 0, 0.125f}, {"O", "O", 0.1f, 0.2f, 0.3f, 1.0f}},
         "    The given occupation factors have been obtained mutiplying m/M by   0.1250",
         {1.0, 1.0, 8.0},
         {100.0, 100.0, 100.0}},
    };
    for (const occupancy_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read_atoms(c.group, c.atoms)) << position();
        qro::phase_structure_report(1);
        const std::vector<std::string> l = listing();
        EXPECT_EQ(next_after(l, "  (if this is not the case, change the order of atoms"), c.occupation_line);
        const std::vector<double> content = term_values(next_after(l, " => The chemical content of the unit cell is: "));
        const std::vector<double> percent = term_values(next_after(l, " => The normalized site occupation numbers in % are: "));
        ASSERT_EQ(content.size(), c.content.size());
        ASSERT_EQ(percent.size(), c.percent.size());
        for (std::size_t k = 0; k < content.size(); ++k) {
            EXPECT_NEAR(content[k], c.content[k], 1.0e-4) << k;
            EXPECT_NEAR(percent[k], c.percent[k], 1.0e-4) << k;
        }
        ktr::close_unit(8);
        ktr::close_unit(3);
    }
}

TEST_F(CellContents, ControlFileAtzIsKeptOnlyWhenGivenOutsideSequentialMode) {
    struct atz_case {
        float given;
        bool sequential, kept;
    };
    for (const atz_case c : {atz_case{1.5f, false, false}, {250.0f, true, false}, {250.0f, false, true}}) {
        SCOPED_TRACE(std::to_string(c.given) + (c.sequential ? " sequential" : ""));
        // Silicon on 8a of F d -3 m: 8 x 28.0855 per cell.
        ASSERT_TRUE(read_atoms("F d -3 m", {{"Si", "SI", 0.125f, 0.125f, 0.125f, 1.0f / 24}}, "5.431 5.431 5.431 90 90 90"));
        qp::atz(1) = c.given;
        qi::l_sequential = c.sequential;
        qp::brindley(1, 1) = 1.0f;
        qro::phase_structure_report(1);
        const std::vector<std::string> l = listing();
        const float computed = 8.0f * 28.0855f; // ocf is 1 to single precision
        if (c.kept) {
            EXPECT_FLOAT_EQ(qp::atz(1), c.given);
            const std::string given = line_starting(l, " => The given value of ATZ is");
            ASSERT_EQ(given.size(), 29u + 14u + 29u + 14u);
            EXPECT_EQ(given.substr(29, 14), "        250.00");
            EXPECT_NEAR(std::stod(given.substr(72)), computed, 0.02);
            EXPECT_EQ(next_after(l, " => The given value of ATZ is"),
                      "    The value of ATZ given in the input PCR file will be used for quantitative analysis");
        } else {
            EXPECT_NEAR(qp::atz(1), computed, 0.02);
            const std::string suggested = line_starting(l, " => The suggested value of ATZ is");
            EXPECT_EQ(suggested, " => The suggested value of ATZ is" + ktr::format("(f10.2)", qp::atz(1)));
            EXPECT_EQ(next_after(l, " => The suggested value of ATZ is"),
                      "    This value will be used for quantitative analysis and ouput to the PCR/NEW file");
        }
        ktr::close_unit(8);
        ktr::close_unit(3);
    }
}

TEST_F(CellContents, TwelveAtomsMakeTwoRecordsOfTenAndTwoTerms) {
    std::vector<atom_line> atoms;
    for (int k = 1; k <= 12; ++k)
        atoms.push_back({"C" + std::to_string(k), "C", 0.05f * static_cast<float>(k), 0.1f, 0.2f, 1.0f});
    ASSERT_TRUE(read_atoms("P 1", atoms));
    qro::phase_structure_report(1);
    const std::vector<std::string> l = listing();
    const std::vector<std::string> content = after(l, " => The chemical content of the unit cell is: ", 2);
    ASSERT_EQ(content.size(), 2u);
    std::string first = "     ", second = "     ";
    for (int k = 1; k <= 10; ++k) first += "  1.0000 C   " + std::string(k == 10 ? "" : " + ");
    first += " + ";
    second += "  1.0000 C    +   1.0000 C      ";
    EXPECT_EQ(content[0], first);
    EXPECT_EQ(content[1], second);
    const std::vector<std::string> sites = after(l, " => The normalized site occupation numbers in % are: ", 2);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1], "     100.0000 C11    :      100.0000 C12      ");
}

TEST_F(CellContents, LayerCoordinatesBecomeFractionsAfterTheAtomTable) {
    ASSERT_TRUE(read_atoms("P 1", {{"Fe", "FE", 0.1f, 0.2f, 2.5f, 1.0f}}, "4 4 5 90 90 90"));
    qp::layert(1) = 3;
    qro::phase_structure_report(1);
    EXPECT_FLOAT_EQ(qp::xl(1, 3), 0.5f);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.1f);
    // The table shows the coordinate as read.
    EXPECT_EQ(line_starting(listing(), " Fe     FE  ").substr(0, 54),
              " Fe     FE                 0.10000   0.20000   2.50000");
}

TEST_F(CellContents, MultipleCellMatrixAndTheKindsWithoutContents) {
    // Profile matching (|Jbt| = 2) with atoms: the nuclear list and the
    // matrix, no contents; Jdi = -2 names the transposed convention.
    ASSERT_TRUE(read_atoms("P 1", {{"Fe", "FE", 0, 0, 0, 1.0f}}));
    qp::jbt(1) = 2;
    qp::jdist(1) = -2;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) qp::rot_cell(i, j, 1) = i == j ? 2.0f : 0.0f;
        qp::t_cell(i, 1) = 0.25f * static_cast<float>(i - 1);
    }
    qro::phase_structure_report(1);
    std::vector<std::string> l = listing();
    EXPECT_EQ(after(l, " => Transformation Matrix for Multiple Cell coordinate calculations: ", 4),
              (std::vector<std::string>{
                  "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ",
                  "   2.0   0.0   0.0 0.00000", "   0.0   2.0   0.0 0.25000", "   0.0   0.0   2.0 0.50000"}));
    EXPECT_FALSE(line_starting(l, " => Initial parameters ==>").empty());
    EXPECT_TRUE(line_starting(l, " => The density").empty());
    EXPECT_TRUE(summary().empty());

    // Without atoms a profile-matching phase writes its header, counts and
    // group report only.
    ktr::close_unit(3);
    open_outputs();
    qp::natom(1) = 0;
    qro::phase_structure_report(1);
    l = listing();
    EXPECT_EQ(l[1], " =>-------> Data for PHASE: 1");
    EXPECT_EQ(l[2], " => Number of atoms:    0");
    EXPECT_TRUE(line_starting(l, " => Initial parameters ==>").empty());
    EXPECT_TRUE(line_starting(l, " => Transformation Matrix").empty());
    EXPECT_FALSE(line_starting(l, " =>   Number of Space group:").empty());
}

// ---- the symmetry section ---------------------------------------------------------------------------

// A phase of P 1 read from a control file, then given explicit operators
// and magnetic data in the data model.
class SymmetrySection : public StructureReport {
protected:
    void SetUp() override {
        StructureReport::SetUp();
        ASSERT_TRUE(read_phase(single_phase())) << position();
        open_outputs();
        keep_hexa = symm_hexa();
    }
    void TearDown() override {
        symm_hexa() = keep_hexa;
        StructureReport::TearDown();
    }
    static bool& symm_hexa() { return krsl_crystallographic_symmetry::hexa; }
    // Phase iph given by `mltg` operators of the control file, magnetic.
    static void explicit_operators(int iph, int isym, int laue, const std::vector<int>& numbers) {
        qp::isym(iph) = isym;
        qp::jbt(iph) = 1;
        qp::numspg(iph) = laue;
        qp::icet(iph) = 1;
        qp::mltg(iph) = static_cast<int>(numbers.size());
        for (int j = 1; j <= qp::mltg(iph); ++j) {
            qp::ivec(iph, j) = numbers[static_cast<std::size_t>(j - 1)];
            for (int c = 1; c <= 3; ++c) qp::tr(iph, j, c) = c == j ? 0.5f : 0.0f;
        }
        for (int j = 0; j <= qp::N_EQ; ++j) qp::inv_temp(iph, j) = 0;
    }
    // The symmetry section of phase 1 whose group block is the one text
    // line given, written to a fresh listing.
    std::vector<std::string> section_of_block(const std::string& line) {
        EXPECT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::nlines_text(1) = 1;
        qp::page_text(1, 1) = line;
        qro::write_symm_info(1, 7);
        std::vector<std::string> l = listing();
        EXPECT_GE(l.size(), 5u);
        if (l.size() < 5) l.resize(5);
        EXPECT_EQ(l[3], "      " + line);
        return l;
    }
    bool keep_hexa = false;
};

TEST_F(SymmetrySection, SpaceGroupOfTheSymbolSetsLaueClassCentreAndAxes) {
    struct group_case {
        std::string control;
        int laue, icet, operators;
        bool hexagonal;
    };
    for (const group_case& c : {group_case{"nacl.pcr", 14, 2, 24, false}, {"zno_tof.pcr", 12, 1, 12, true},
                                 {"corundum_hall.pcr", 9, 2, 6, true}}) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(read_control(c.control)) << position();
        open_outputs();
        qp::numspg(1) = qp::icet(1) = 0;
        symm_hexa() = !c.hexagonal;
        qro::write_symm_info(1, 7);
        EXPECT_EQ(qp::numspg(1), c.laue);
        EXPECT_EQ(qp::icet(1), c.icet);
        EXPECT_EQ(symm_hexa(), c.hexagonal);
        const std::vector<std::string> l = listing();
        int operator_lines = 0;
        for (const std::string& x : l) operator_lines += x.size() > 10 && x.substr(4, 3) == ": (" ? 1 : 0;
        EXPECT_EQ(operator_lines, c.operators);
        EXPECT_TRUE(line_starting(l, "      (").empty()); // no magnetic lines
        ktr::close_unit(8);
        ktr::close_unit(3);
    }
}

TEST_F(SymmetrySection, CubicGroupWithItsCentreOffTheOriginListsFortyEightOperators) {
    // F d -3 m in its first origin choice: the centre of symmetry is not at
    // the origin, so the reduced set keeps the 48 operators of m-3m.
    single_phase ph;
    ph.group = "HALL  F 4d 2 3 -1d";
    ASSERT_TRUE(read_phase(ph)) << position();
    open_outputs();
    qro::write_symm_info(1, 7);
    EXPECT_EQ(qp::numspg(1), 14);
    EXPECT_EQ(qp::icet(1), 1);
    EXPECT_FALSE(symm_hexa());
    const std::vector<std::string> l = listing();
    std::vector<std::string> ops;
    for (const std::string& x : l)
        if (x.size() > 10 && x.substr(4, 3) == ": (") ops.push_back(x);
    ASSERT_EQ(ops.size(), 48u);
    // Each of the 48 entries of the cubic list once; the improper operators
    // take the entries 25 .. 48.
    std::vector<int> entries;
    for (const std::string& x : ops) entries.push_back(std::stoi(x.substr(7, 2)));
    std::vector<int> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= 48; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k - 1)], k);
    EXPECT_EQ(ops[0], "   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}");
    // The inversion through 1/8,1/8,1/8 and a mirror carry the translation 1/4,1/4,1/4.
    EXPECT_EQ(ops[24], "  25: (25)  -1            -->     (-x,-y,-z) + {  0.2500  0.2500  0.2500}");
    EXPECT_EQ(ops[30], "  31: (26)   m ( x, y, 0) -->     ( x, y,-z) + {  0.2500  0.2500  0.2500}");
    EXPECT_EQ(line_starting(l, " -> The space group is "), " -> The space group is Centric (-1 not at origin");
}

TEST_F(SymmetrySection, OperatorsOfTheControlFileWithMagneticMatrices) {
    // Hexagonal axes (Laue class 9): an operator number of the cubic list has
    // no line of its own, its magnetic lines are still written.
    explicit_operators(1, 1, 9, {25, 5, -27});
    qp::nmagr(1) = 2;
    const int m[3][2] = {{25, -26}, {3, 100}, {25, 25}};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) {
            qp::mvec(1, i, j) = m[j - 1][i - 1];
            qp::pmag(1, i, j) = 0.25f * static_cast<float>(i - 1) * static_cast<float>(j);
        }
    qp::inv_temp(1, 4) = -1;
    qro::write_symm_info(1, 7);
    EXPECT_TRUE(symm_hexa());
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "",
                             " => Symmetry operators read from file",
                             "",
                             "  => NUMSPG:  9 NMAGR:  2",
                             "",
                             " -> The multiplicity of the general position is:   3",
                             " -> The structure is treated as non-centrosymmetric",
                             "",
                             "  No.  IT   Symmetry symbol    Rotation part     Associated Translation",
                             "   1: ( 1)   1            --> ( x  ,   y, z) + {  0.5000  0.0000  0.0000}",
                             "      ( 1): ( Mx   ,    My, Mz) MPhas:       0.0000",
                             "      ( 2): (    My,-Mx+My,-Mz) MPhas:       0.2500",
                             "      ( 1): (-Mx, My,-Mz)       MPhas:       0.0000",
                             "      ( 2): ?                   MPhas:       0.5000",
                             "   3: (15) -3- ( 0, 0, z) --> ( x-y, x  ,-z) + {  0.0000  0.0000  0.5000}",
                             "      ( 1): ( Mx   ,    My, Mz) MPhas:       0.0000",
                             "      ( 2): ( Mx   ,    My, Mz) MPhas:       0.7500",
                             "",
                             " => The magnetic structure is non-centrosymmetric",
                             "",
                         }));
}

TEST_F(SymmetrySection, CubicAxesShowThirteenCharactersOfTheMatrixSymbols) {
    explicit_operators(1, 1, 14, {1, -2, 49});
    qp::icet(1) = 2;
    qp::nmagr(1) = 1;
    for (int j = 1; j <= 3; ++j) {
        qp::mvec(1, 1, j) = -2;
        qp::pmag(1, 1, j) = 0.0f;
    }
    qp::inv_temp(1, 4) = 1;
    qro::write_symm_info(1, 7);
    EXPECT_FALSE(symm_hexa());
    const std::vector<std::string> l = listing();
    EXPECT_EQ(line_starting(l, " -> The structure"), " -> The structure is treated as     centrosymmetric");
    EXPECT_EQ(after(l, "  No.  IT", 6),
              (std::vector<std::string>{
                  "   1: ( 1)   1            -->     ( x, y, z) + {  0.5000  0.0000  0.0000}",
                  "      ( 1): ( Mx, My,-Mz) MPhas:       0.0000",
                  "   2: (26)   m ( x, y, 0) -->     ( x, y,-z) + {  0.0000  0.5000  0.0000}",
                  "      ( 1): ( Mx, My,-Mz) MPhas:       0.0000",
                  // Operator 49 is beyond the 48 of the cubic list: no line.
                  "      ( 1): ( Mx, My,-Mz) MPhas:       0.0000",
                  "",
              }));
    EXPECT_EQ(l[l.size() - 2], " => The magnetic structure is centrosymmetric");
}

TEST_F(SymmetrySection, BasisFunctionsOfRepresentationsNumberedOverThePhases) {
    // Phase 1: one representation with imaginary parts and 12 basis
    // functions; phase 2: one real representation of 6, the second of the run.
    explicit_operators(1, -2, 14, {1});
    qp::nmagr(1) = -1;
    qp::n_bas(1) = 12;
    explicit_operators(2, -2, 14, {1});
    qp::nmagr(2) = 1;
    qp::n_bas(2) = 6;
    for (int b = 1; b <= 12; ++b) {
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) {
                qp::basr(c, b, r, 1) = c == 1 ? 0.1f * static_cast<float>(b + 12 * (r - 1)) : 0.0f;
                qp::basi(c, b, r, 1) = c == 3 ? -1.0f : 0.0f;
            }
        qp::icompl(b, 1) = b % 2;
        qp::icompl(b, 2) = 1;
    }
    EXPECT_EQ(qro::representation_offset(1), 0);
    EXPECT_EQ(qro::representation_offset(2), 1);
    qro::write_symm_info(1, 7);
    qro::write_symm_info(2, 7);
    const std::vector<std::string> l = listing();
    auto vectors = [](int first, int last, bool imaginary, int shift) {
        std::string s;
        for (int b = first; b <= last; ++b)
            s += imaginary ? "(  0.0000  0.0000 -1.0000) "
                           : "(" + ktr::format("(f8.4)", 0.1f * static_cast<float>(b + shift)) + "  0.0000  0.0000) ";
        return s;
    };
    const std::string blanks(26, ' ');
    std::vector<std::string> expected = {
        "   1: ( 1)   1            -->     ( x, y, z) + {  0.5000  0.0000  0.0000}",
        "   Basis Vectors (Real) : " + vectors(1, 6, false, 0),
        blanks + vectors(7, 12, false, 0),
        "   Basis Vectors (Imag) : " + vectors(1, 6, true, 0),
        blanks + vectors(7, 12, true, 0),
        "",
        " => Real(0)-Imaginary(1) indicators of basis functions coefficients",
        "      C1:1,  C2:0,  C3:1,  C4:0,  C5:1,  C6:0,  C7:1,  C8:0,  C9:1,",
        // A basis number of two digits does not fit its column.
        "  C*:0,  C*:1,  C*:0,",
    };
    EXPECT_EQ(after(l, "  No.  IT", expected.size()), expected);
    // The second phase reads representation 2; six functions leave the
    // continuation line empty.
    const std::vector<std::string> second = {
        "   1: ( 1)   1            -->     ( x, y, z) + {  0.5000  0.0000  0.0000}",
        "   Basis Vectors (Real) : " + vectors(1, 6, false, 12),
        "",
        "",
        " => Real(0)-Imaginary(1) indicators of basis functions coefficients",
        "      C1:1,  C2:1,  C3:1,  C4:1,  C5:1,  C6:1,",
    };
    std::vector<std::string> tail(l.end() - static_cast<long>(second.size()), l.end());
    EXPECT_EQ(tail, second);
    EXPECT_EQ(line_starting(l, "  => NUMSPG:"), "  => NUMSPG: 14 NMAGR: -1");
}

TEST_F(SymmetrySection, BasisFunctionsAfterAPhaseOfMagneticMatrices) {
    // The reader numbers the representations after the |nmagr| of every
    // earlier phase, matrix sets included: behind a phase of two magnetic
    // matrices the representation of a basis-function phase is number 3.
    explicit_operators(1, 1, 14, {1});
    qp::nmagr(1) = 2;
    explicit_operators(2, -2, 14, {1});
    qp::nmagr(2) = 1;
    qp::n_bas(2) = 1;
    for (int r = 1; r <= 3; ++r) qp::basr(1, 1, r, 1) = static_cast<float>(r);
    qro::write_symm_info(2, 7);
    EXPECT_EQ(line_starting(listing(), "   Basis Vectors (Real) : "),
              "   Basis Vectors (Real) : (  3.0000  0.0000  0.0000) ");
    // Eight representations after those two are one more than the nine of the run.
    const std::vector<std::string> m = stop_lines_in(path("stop.txt"), [] {
        qp::nmagr(2) = 8;
        qro::write_symm_info(2, 7);
    });
    EXPECT_NE(std::find(m.begin(), m.end(),
                        " => Symmetry of phase 2: the representations of all phases up to this one 10 is beyond the "
                        "limit 9"),
              m.end())
        << ::testing::PrintToString(m);
}

TEST_F(SymmetrySection, GroupGivenWholeListsItsTextLines) {
    qp::isym(1) = 2;
    qp::jbt(1) = 0;
    qp::mltg(1) = 0;
    qp::nlines_text(1) = 2;
    qp::page_text(1, 1) = "SHUB  P 1";
    qp::page_text(2, 1) = "  a second line   ";
    qro::write_symm_info(1, 7);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "", " => Symmetry operators read from file as a Shubnikov or Superspace group", "",
                             "      SHUB  P 1", "        a second line", "      "}));
}

// A phase of magnetic symmetry modes (Jbt -6) reads its magnetic group from
// the group block with any Isy but 0 (and -2, refused): with Isy 1 the
// listing gave the heading of operators read one by one and an empty table
// ("NUMSPG", "The multiplicity of the general position is: 4" and no row);
// with either Isy it lists the block's text lines.
TEST_F(SymmetrySection, MagneticModesPhaseListsItsGroupBlockWhateverItsIsy) {
    for (const int isy : {2, 1}) {
        SCOPED_TRACE(isy);
        qp::isym(1) = isy;
        qp::jbt(1) = -6;
        qp::gshubnikov(1) = true;
        qp::mltg(1) = 4;
        const std::vector<std::string> l = section_of_block("Pn'ma'       number: 62.448");
        EXPECT_EQ(l[1], " => Symmetry operators read from file as a Shubnikov or Superspace group");
        EXPECT_TRUE(line_starting(l, " -> The multiplicity of the general position is:").empty());
    }
    qp::gshubnikov(1) = false;
}

TEST_F(SymmetrySection, NuclearAndMagneticGroupGivenWholeListsTheMagneticGroupInsteadOfOperators) {
    // Isy 2: a nuclear-and-magnetic phase lists its text lines and then the
    // magnetic group; another kind lists its operators after the text lines.
    for (const int jbt : {-10, 0}) {
        SCOPED_TRACE(jbt);
        explicit_operators(1, 2, 1, {1});
        qp::jbt(1) = jbt;
        qp::nmagr(1) = jbt == 0 ? 0 : 1;
        const std::vector<std::string> l = section_of_block("SHUB  P 1");
        EXPECT_EQ(l[4], "      ");
        const bool magnetic_group =
            std::find(l.begin(), l.end(), "        Information on Magnetic Space Group: ") != l.end();
        EXPECT_EQ(magnetic_group, jbt == -10);
        EXPECT_EQ(line_starting(l, "   1: ( 1)").empty(), jbt == -10);
    }
}

TEST_F(SymmetrySection, CountsBeyondTheirArraysStopTheRun) {
    struct count_case {
        std::function<void()> set;
        std::string message;
    };
    const std::vector<count_case> cases = {
        {[] { explicit_operators(1, 1, 14, {1}); qp::mltg(1) = qp::N_EQ + 1; },
         " => Symmetry of phase 1: the number of operators 385 is beyond the limit 384"},
        {[] { explicit_operators(1, 1, 14, {1}); qp::nmagr(1) = qp::NMAGM + 1; },
         " => Symmetry of phase 1: the number of magnetic matrices 9 is beyond the limit 8"},
        {[] { explicit_operators(1, -2, 14, {1}); qp::nmagr(1) = 1; qp::n_bas(1) = qp::NBASIS + 1; },
         " => Symmetry of phase 1: the number of basis functions 13 is beyond the limit 12"},
        {[] { explicit_operators(1, -2, 14, {1}); qp::nmagr(1) = -6; qp::n_bas(1) = 1;
              explicit_operators(2, -2, 14, {1}); qp::nmagr(2) = 4; qp::n_bas(2) = 1; },
         " => Symmetry of phase 2: the representations of all phases up to this one 10 is beyond the limit 9"},
        {[] { qp::nlines_text(1) = qp::N_TEXT_LINES + 1; qp::isym(1) = 2; qp::jbt(1) = 0; },
         " => Symmetry of phase 1: the number of symmetry text lines 7681 is beyond the limit 7680"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].message);
        const int phase = k == 3 ? 2 : 1;
        const std::vector<std::string> m = stop_lines_in(path("stop.txt"), [&] {
            cases[k].set();
            qro::write_symm_info(phase, 7);
        });
        EXPECT_NE(std::find(m.begin(), m.end(), cases[k].message), m.end());
    }
    // A group that the constructor did not build (number 0).
    const std::vector<std::string> m = stop_lines_in(path("stop.txt"), [] {
        qp::symb(1) = "X 9";
        qp::spgr(1) = krsl_crystallographic_symmetry::space_group_type{};
        qro::write_symm_info(1, 7);
    });
    EXPECT_NE(std::find(m.begin(), m.end(), " =>  Space Group Symbol X 9 is illegal: reflections cannot be generated!"),
              m.end()) << ::testing::PrintToString(m);
}

// ---- the nuclear table and the density models --------------------------------------------------------

class NuclearTable : public StructureReport {
protected:
    void SetUp() override {
        StructureReport::SetUp();
        single_phase ph;
        ph.control["Nat"] = "1";
        ph.group = "P 1";
        ph.atoms = "Fe FE 0.1 0.2 0.3 0.5 1.0 0 0 0 0\n 11 21 31 41 51\n";
        ASSERT_TRUE(read_phase(ph)) << position();
        open_outputs();
        for (int k = 13; k <= 32; ++k) {
            qp::xl(1, k) = 0.001f * static_cast<float>(k);
            qp::a(1, k) = static_cast<float>(10 * k + 1);
        }
        qp::sp_pointers(1) = 1;
    }
    // The records of the table after its three heading records.
    std::vector<std::string> rows() {
        const std::vector<std::string> l = listing();
        const std::vector<std::string> v = after(l, "                             B11       B22       B33", 100);
        return v;
    }
    static std::string values(std::string_view label, int first, int last, bool codes) {
        std::string s = std::string(17, ' ') + std::string(label);
        for (int k = first; k <= last; ++k)
            s += codes ? ktr::format("(f10.5)", static_cast<float>(10 * k + 1)) : ktr::format("(f10.5)", 0.001f * static_cast<float>(k));
        return s;
    }
    decltype(krsl_test::scoped_value(qp::sa_ylmp(1), qp::den_nlm(1))) keep_models{qp::sa_ylmp(1), qp::den_nlm(1)};
};

TEST_F(NuclearTable, ExtraLinesByTheKindOfDescription) {
    const std::string row = " Fe     FE                 0.10000   0.20000   0.30000   0.50000   1.00000           0    0    1    1";
    const std::string codes = "                 Codes:   11.00000  21.00000  31.00000  41.00000  51.00000";
    const std::vector<std::string> betas = {values("Betas: ", 13, 18, false), values("Codes: ", 13, 18, true)};
    const std::vector<std::string> formf = {values("Formf: ", 19, 25, false), values("Codes: ", 19, 25, true),
                                            values("Formf: ", 26, 32, false), values("Codes: ", 26, 32, true)};
    struct kind_case {
        int n_t;
        std::vector<std::string> extra;
    };
    const std::vector<kind_case> cases = {
        {0, {}}, {1, {}}, {2, betas}, {-3, betas}, {5, betas}, {4, formf}, {-4, formf}, {6, {}},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.n_t);
        qp::n_t(1) = c.n_t;
        qp::ntyp(1) = "FE";
        qro::nuclear_atom_list(1, 0);
        std::vector<std::string> expected = {row, codes};
        for (const std::string& x : c.extra) expected.push_back(x);
        EXPECT_EQ(rows(), expected);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    }
}

// The nuclear-and-magnetic list: the atom row with Imag, Ikv, Icod and the
// multiplicity, then by the signed N_t the magnetic parameters (16 blanks),
// the betas and the form-factor groups (five for MULT), codes with two
// decimals.
TEST_F(NuclearTable, NuclearAndMagneticListByNt) {
    qp::jbt(1) = 10;
    qp::imagr(1) = 2;
    qp::ikv(1) = 1;
    for (int k = 1; k <= 53; ++k) {
        qp::xl(1, k) = 0.001f * static_cast<float>(k);
        qp::a(1, k) = static_cast<float>(10 * k + 1);
    }
    auto line = [](std::string_view label, int lead, int first, int last, bool codes, std::initializer_list<int> order = {}) {
        std::string s = std::string(static_cast<std::size_t>(lead), ' ') + std::string(label);
        std::vector<int> ks(order);
        if (ks.empty())
            for (int k = first; k <= last; ++k) ks.push_back(k);
        for (int k : ks)
            s += codes ? ktr::format("(f10.2)", static_cast<float>(10 * k + 1)) : ktr::format("(f10.5)", 0.001f * static_cast<float>(k));
        return s;
    };
    struct kind_case {
        int n_t;
        std::string typ;
        std::vector<std::string> extra;
    };
    const std::vector<std::string> mag = {line("Mag Par ", 16, 6, 12, false), line("Codes: ", 17, 6, 12, true)};
    const std::vector<std::string> bet = {line("Betas: ", 17, 13, 18, false), line("Codes: ", 17, 13, 18, true)};
    std::vector<std::string> mult = bet;
    for (int k = 0; k < 5; ++k) {
        mult.push_back(line("Formf: ", 17, 19 + 7 * k, 25 + 7 * k, false));
        mult.push_back(line("Codes: ", 17, 19 + 7 * k, 25 + 7 * k, true));
    }
    std::vector<std::string> generic;
    for (int k = 0; k < 2; ++k) {
        generic.push_back(line("Formf: ", 17, 19 + 7 * k, 25 + 7 * k, false));
        generic.push_back(line("Codes: ", 17, 19 + 7 * k, 25 + 7 * k, true));
    }
    const std::vector<kind_case> cases = {{0, "FE", {}},          {-3, "FE", {}}, {1, "FE", mag},
                                          {3, "FE", {mag[0], mag[1], bet[0], bet[1]}},
                                          {5, "MULT", mult},      {4, "FE", generic}};
    qp::n_mul = 0;
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.n_t);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::n_t(1) = c.n_t;
        qp::ntyp(1) = c.typ;
        qro::nuclear_magnetic_atom_list(1, 0);
        const std::vector<std::string> l = listing();
        const std::vector<std::string> v = after(l, " Atom    Ntyp  Imag  Ikv      x         y", 100);
        const std::string row = " Fe     " + ktr::padded(c.typ, 4) + "      2   1    0.00100   0.00200   0.00300   0.00400   0.00500" +
                                ktr::format("(i8)", c.n_t) + "    1    1";
        std::vector<std::string> expected = {row, line("Codes: ", 17, 1, 5, true)};
        for (const std::string& x : c.extra) expected.push_back(x);
        ASSERT_GE(v.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + static_cast<long>(expected.size())), expected);
    }
}

// The magnetic list: the heading of the description and the label of the
// second value line (parameters 9, 10, 11, 13, 14, 15, 12).
TEST_F(NuclearTable, MagneticListByDescription) {
    for (int k = 1; k <= 15; ++k) {
        qp::xl(1, k) = 0.001f * static_cast<float>(k);
        qp::a(1, k) = static_cast<float>(10 * k + 1);
    }
    qp::imagr(1) = 1;
    qp::ikv(1) = 0;
    struct desc_case {
        int jbt, isym, jhelix;
        std::string first, label;
    };
    const std::vector<desc_case> cases = {
        {1, 0, 0, " => Initial parameters ==>", " Imm-> "},
        {1, -2, 0, " => Initial parameters (Ci-> Coefficients of basis vectors) ==>", "       "},
        {-1, 0, 2, " => Initial parameters ==>", "       "},
        {-5, 0, 0, " => Initial parameters ==>", "P9-15->"},
    };
    for (const desc_case& c : cases) {
        SCOPED_TRACE(c.jbt);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::jbt(1) = c.jbt;
        qp::isym(1) = c.isym;
        qp::jhelix(1) = c.jhelix;
        qro::magnetic_atom_list(1, 0);
        const std::vector<std::string> l = listing();
        const std::vector<std::string> v = after(l, c.first, 100);
        ASSERT_EQ(v.size(), 6u);
        std::string second = std::string(17, ' ') + c.label;
        for (int k : {9, 10, 11, 13, 14, 15, 12}) second += ktr::format("(f10.5)", 0.001f * static_cast<float>(k));
        EXPECT_EQ(v[4], second);
        EXPECT_EQ(v[2].substr(0, 60), " Fe     FE        1   0    0.00100   0.00200   0.00300   0.0");
        EXPECT_EQ(qp::multipl(1), 1);
    }
}

TEST_F(NuclearTable, PhaseWithoutAtomsWritesTheHeadingOnly) {
    qp::natom(1) = 0;
    qro::nuclear_atom_list(1, 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "", " => Initial parameters ==>",
                             " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
                             "                             B11       B22       B33       B12       B13       B23"}));
}

TEST_F(NuclearTable, SphericalHarmonicsAfterTheFormFactorLines) {
    qp::n_t(1) = 4;
    qp::ntyp(1) = "SASH";
    struct sash_case {
        std::string kind;
        int terms;
        std::vector<std::string> index_lines;
    };
    std::string triples = "  Indices of ylmp (l,m,p): ", pairs = "  Indices of Klj (l,j): ";
    // Each index group is followed by two blanks, except the last of the record.
    for (int t = 1; t <= 12; ++t) triples += ktr::format("(3i3)", t, -t, t % 2) + (t < 12 ? "  " : "");
    for (int t = 1; t <= 3; ++t) pairs += ktr::format("(2i3)", t, -t) + (t < 3 ? "  " : "");
    const std::vector<sash_case> cases = {{"ylmp", 12, {triples}}, {"klj", 3, {pairs}}, {"abcd", 2, {}}};
    for (const sash_case& c : cases) {
        SCOPED_TRACE(c.kind);
        qp::sa_ylmp(1).kind = c.kind;
        qp::sa_ylmp(1).nterms = c.terms;
        for (int t = 1; t <= 12; ++t) {
            qp::sa_ylmp(1).terms(1, t) = t;
            qp::sa_ylmp(1).terms(2, t) = -t;
            qp::sa_ylmp(1).terms(3, t) = t % 2;
        }
        for (int r = 1; r <= 3; ++r)
            for (int k = 1; k <= 3; ++k) qp::sa_ylmp(1).frame(r, k) = r == k ? 1.0f : 0.5f;
        qro::nuclear_atom_list(1, 0);
        const std::vector<std::string> r = rows();
        ASSERT_GE(r.size(), 6u);
        std::vector<std::string> expected = {
            "  Symmetry Adapted Spherical Harmonics: " + ktr::padded(c.kind, 4) + "   Number of coefficients: " +
                ktr::format("(i3)", c.terms),
            "  Transformation matrix to local Cartesian axes: ", "                   1.0000    0.5000    0.5000",
            "                   0.5000    1.0000    0.5000", "                   0.5000    0.5000    1.0000"};
        for (const std::string& x : c.index_lines) expected.push_back(x);
        EXPECT_EQ(std::vector<std::string>(r.begin() + 6, r.end()), expected);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    // More coefficients than the record holds stop the run.
    const std::vector<std::string> m = stop_lines_in(path("stop.txt"), [] {
        qp::sa_ylmp(1).nterms = qp::N_SASH_TERMS + 1;
        qro::nuclear_atom_list(1, 0);
    });
    EXPECT_NE(std::find(m.begin(), m.end(), " => Atom Fe: 13 spherical-harmonic coefficients, beyond the limit 12"),
              m.end())
        << ::testing::PrintToString(m);
}

TEST_F(NuclearTable, DensityModelsAndTheirLocalAxes) {
    qp::den_nlm(1).ind = 0;
    qp::den_nlm(1).rval(1) = 30.0f;
    qp::den_nlm(1).rval(2) = 0.0f;
    qp::den_nlm(1).rval(3) = 0.0f;
    qp::den_nlm(1).rval(4) = 1.0f;
    for (int k = 1; k <= 6; ++k) qp::den_nlm(1).ival(k) = k;
    qp::n_t(1) = 4;
    // In the nuclear layout a multipolar atom gets its form-factor lines only.
    qp::ntyp(1) = "MULT";
    qro::nuclear_atom_list(1, 0);
    EXPECT_EQ(rows().size(), 6u);
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);

    // A phase whose atoms carry density records and that takes the nuclear
    // layout (magnetic modes; nuclear and magnetic with a magnetic group):
    // a multipolar atom shows its five form-factor groups, after its betas
    // for N_t 5, then its model as in the nuclear-and-magnetic layout.
    const auto keep_mul = krsl_test::scoped_value(qp::n_mul);
    qp::n_mul = 1;
    for (int k = 33; k <= 53; ++k) {
        qp::xl(1, k) = 0.001f * static_cast<float>(k);
        qp::a(1, k) = static_cast<float>(10 * k + 1);
    }
    for (int jbt : {-6, 10}) {
        for (int nt : {4, 5}) {
            SCOPED_TRACE(std::to_string(jbt) + " " + std::to_string(nt));
            qp::jbt(1) = jbt;
            qp::isym(1) = jbt == 10 ? 2 : 0;
            qp::n_t(1) = nt;
            qro::nuclear_atom_list(1, 0);
            const std::vector<std::string> r = rows();
            const std::size_t groups = nt == 5 ? 4 : 2; // the row and codes, with the betas
            ASSERT_EQ(r.size(), groups + 10 + 10);
            EXPECT_EQ(r[groups + 8], values("Formf: ", 47, 53, false));
            EXPECT_EQ(r[groups + 10], "   Scattering density approximated by multipolar development ");
            EXPECT_EQ(r.back(), "                -> Angle:  30.0000    -> Axis:   0.0000  0.0000  1.0000");
            ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        }
    }
    qp::jbt(1) = 0;
    qp::isym(1) = 0;
    qp::n_t(1) = 4;

    // In the nuclear-and-magnetic layout: the model, its radial functions
    // and the rotation to its local axes.
    qro::density_description(1, true);
    std::vector<std::string> l = listing();
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], "   Scattering density approximated by multipolar development ");
    EXPECT_EQ(l[7], "   Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):  1  2  3  4  5  6");
    EXPECT_EQ(l[8], "   Rotation to local Cartesian axes: ");
    EXPECT_EQ(l[9], "                -> Angle:  30.0000    -> Axis:   0.0000  0.0000  1.0000");

    // A hybrid orbital with its axes from atoms.
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::ntyp(1) = "DISP";
    qp::den_nlm(1).ind = 1;
    qp::den_nlm(1).text = "1 2 Fe O1 Fe O2";
    qro::density_description(1, true);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "   Scattering density from a hybrid sp-orbital ", "   List of 8+1 coefficients read:",
                             "            Occ,  A(11+),   A(11-), Phi(11-),   A(10+), Phi(10+),   A(00+)",
                             "       Phi(00+), Zeff(p),  Zeff(s)", "   Radial Model (np, ns):  1  2",
                             "   Local Cartesian axes obtained from the following info: ",
                             "   -> V1 V2  Atoms 1->4 : 1 2 Fe O1 Fe O2"}));

    // The orbital models give the first integer as their radial model.
    for (const char* type : {"DIPO", "QUAD", "HXAP"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::ntyp(1) = type;
        qro::density_description(1, true);
        l = listing();
        EXPECT_EQ(line_starting(l, "   Radial Model (n):"), "   Radial Model (n):  1");
    }
    // Another type: nothing.
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::ntyp(1) = "FE";
    qro::density_description(1, true);
    EXPECT_TRUE(listing().empty());
}

// ---- the layout of each phase kind ----------------------------------------------------------------

// A rigid-body phase lists its sixteen parameters and turns the angles of
// atoms with DEG > 0 into radians (the group angles of a first atom, the
// internal angles by KIND); DEG 0 keeps them.
TEST_F(StructureReport, RigidBodyAtomListTurnsAnglesToRadians) {
    ASSERT_TRUE(read_control("zro2.pcr")) << position();
    open_outputs();
    qp::jbt(1) = 4;
    qp::atext(1) = "Zr1";
    qp::ikv(1) = 1;
    qp::imagr(1) = 0;
    qp::xl(1, 7) = 90.0f;
    qp::xl(1, 10) = 45.0f;
    qp::xl(1, 15) = 30.0f;
    qp::atext(2) = "O";
    qp::ikv(2) = 0;
    qp::xl(2, 10) = 45.0f;
    qro::phase_structure_report(1);
    EXPECT_NEAR(qp::xl(1, 7), 1.5707964f, 1e-6);
    EXPECT_NEAR(qp::xl(1, 10), 0.7853982f, 1e-6);
    EXPECT_NEAR(qp::xl(1, 15), 0.5235988f, 1e-6);
    EXPECT_FLOAT_EQ(qp::xl(2, 10), 45.0f);
    ktr::close_unit(7);
    ktr::close_unit(8);
    ktr::close_unit(3);
    const std::vector<std::string> l = listing();
    bool p9 = false, head = false;
    for (const std::string& line : l) {
        p9 = p9 || line.find(" P9-->    0.00000    45.000") != std::string::npos;
        head = head || line.find(" => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters") == 0;
    }
    EXPECT_TRUE(p9) << ::testing::PrintToString(l);
    EXPECT_TRUE(head);
}

TEST_F(StructureReport, CountsGroupBannerAndCovalentRadiiByPhaseKind) {
    // Kinds that reach the nuclear list without a stop: a group given whole
    // (Isy 2) sends magnetic kinds there too.
    struct kind_case {
        int jbt, isym;
        bool shubnikov, moment_counts, banner, radii;
    };
    const std::string rule = "  " + std::string(62, '-');
    const std::string banner = "  GENERATED SPACE GROUP WITH OPERATORS GIVEN IN A MAGNETIC PHASE";
    for (const kind_case& c : {kind_case{0, 0, false, false, false, true}, {2, 0, false, false, false, false},
                               // A magnetic phase reports the group generated from its
                               // operators even when it is a Shubnikov group.
                               {1, 2, true, true, true, false}, {-1, 2, false, true, true, false},
                               {-5, 2, false, true, false, false}}) {
        SCOPED_TRACE(c.jbt);
        ASSERT_TRUE(read_control("zro2.pcr")) << position();
        open_outputs();
        qp::jbt(1) = c.jbt;
        qp::isym(1) = c.isym;
        qp::gshubnikov(1) = c.shubnikov;
        qp::jdist(1) = 0;
        qp::ndic(1) = 7;
        qp::nangc(1) = 3;
        qp::nmagc(1) = 5;
        for (int e = 1; e <= 3; ++e) qp::covr(e) = 0.0f;
        qro::phase_structure_report(1);
        const std::vector<std::string> l = listing();
        EXPECT_EQ(after(l, " =>-------> Data for PHASE: 1", 3),
                  c.moment_counts ? (std::vector<std::string>{" => Number of atoms:    3",
                                                              " => Number   of   distance    constraints:    7",
                                                              " => Number of magnetic moment constraints:    5"})
                                  : (std::vector<std::string>{" => Number of atoms:    3",
                                                              " => Number of distance  constraints:    7",
                                                              " => Number of angle     constraints:    3"}));
        const auto at = std::find(l.begin(), l.end(), banner);
        EXPECT_EQ(at != l.end(), c.banner);
        if (at != l.end()) {
            ASSERT_GE(at - l.begin(), 2);
            ASSERT_LT(at + 1, l.end());
            EXPECT_EQ(*(at - 2), "");
            EXPECT_EQ(*(at - 1), rule);
            EXPECT_EQ(*(at + 1), rule);
        }
        // The space group is reported in every case here, and the atoms in
        // the nuclear layout.
        EXPECT_FALSE(line_starting(l, " =>   Number of Space group:").empty());
        EXPECT_FALSE(line_starting(l, " => Initial parameters ==>").empty());
        EXPECT_EQ(qp::covr(1) > 0.0f, c.radii);
        EXPECT_EQ(qp::covr(3) > 0.0f, c.radii);
        ktr::close_unit(8);
        ktr::close_unit(3);
    }
}

TEST_F(StructureReport, CountsAndCovalentRadiiOfANuclearPhase) {
    ASSERT_TRUE(read_control("zro2.pcr")) << position();
    open_outputs();
    qp::jdist(1) = 0; // a nuclear phase gets radii whatever its Jdi
    qp::ndic(1) = 7;
    qp::nangc(1) = 3;
    for (int e = 1; e <= 3; ++e) qp::covr(e) = 0.0f;
    qro::phase_structure_report(1);
    EXPECT_EQ(after(listing(), " =>-------> Data for PHASE: 1", 3),
              (std::vector<std::string>{" => Number of atoms:    3", " => Number of distance  constraints:    7",
                                        " => Number of angle     constraints:    3"}));
    // Covalent radii of Zr and O (Cordero et al. 2008: 1.75 and 0.66, or the table's own values).
    EXPECT_FLOAT_EQ(qp::covr(1), krsl_scattering_chemical_tables::get_covalent_radius("ZR"));
    EXPECT_FLOAT_EQ(qp::covr(2), krsl_scattering_chemical_tables::get_covalent_radius("O"));
    EXPECT_GT(qp::covr(1), qp::covr(2));
    EXPECT_GT(qp::covr(2), 0.0f);
}

} // namespace

// A modulated phase given by a magnetic group: the average space group with
// its warning, then the superspace group with the modulation vectors of the
// phase (pvk, harmonics, limits) and its q-coefficients, each block as the
// library's own writers give it.
TEST_F(StructureReport, AverageAndSuperspaceGroupsOfAModulatedPhase) {
    namespace ssgr = krsl_superspacegroups;
    const krsl_test::scoped_value keep(qp::ssg(1), qp::kinfo(1), qp::sup_spc(1), qp::gshubnikov(1), ssgr::err_ssg,
                                       ssgr::err_ssg_mess);
    const std::string rule64 = "  " + std::string(62, '-'), rule47 = "  " + std::string(45, '-');
    for (const bool q_read : {true, false}) {
        SCOPED_TRACE(q_read);
        ASSERT_TRUE(read_control("zro2.pcr")) << position();
        open_outputs();
        qp::jbt(1) = 2; // profile matching: no atom list follows the groups
        qp::natom(1) = 0;
        qp::sup_spc(1) = true;
        qp::gshubnikov(1) = true;
        const std::vector<krsl_text_records::fstring<80>> block{"GENR x1,x2,-x3,-x4", "GENR -x1,-x2,-x3,-x4",
                                                                 "DIMD 1", "KVEC 0.1 0 0.3"};
        ssgr::readn_set_superspace_group(" ", block, qp::ssg(1));
        ASSERT_FALSE(ssgr::err_ssg) << ssgr::err_ssg_mess.trimmed();
        krsl_crystallographic_symmetry::set_spacegroup("P 1 1 2/m", qp::spgr(1));
        qp::kinfo(1) = qp::kvect_info_type{};
        qp::kinfo(1).nk = 1;
        qp::kinfo(1).nq = 2;
        qp::kinfo(1).nharm(1) = 2;
        qp::kinfo(1).sintlim(1) = 0.6f;
        if (q_read) {
            qp::kinfo(1).q_coeff.allocate(1, 1, 1, 2, 0);
            qp::kinfo(1).q_coeff(1, 1) = 1;
            qp::kinfo(1).q_coeff(1, 2) = 2;
        }
        qp::pvk(1, 1, 1) = 0.1f;
        qp::pvk(1, 1, 2) = 0.0f;
        qp::pvk(1, 1, 3) = 0.3f;
        qro::phase_structure_report(1);
        const std::vector<std::string> l = listing();

        // The two groups as their writers give them.
        ASSERT_EQ(ktr::open_unit(9, path("groups.txt"), "replace"), 0);
        krsl_crystallographic_symmetry::write_spacegroup(qp::spgr(1), 9, true);
        ktr::close_unit(9);
        const std::vector<std::string> average = file_lines("groups.txt");
        ssgr::kvect_info_type k;
        ssgr::allocate_kvect_info(1, q_read ? 2 : 0, k);
        k.kv(1, 1) = 0.1f;
        k.kv(3, 1) = 0.3f;
        k.nharm(1) = 2;
        k.sintl_lim(1) = 0.6f;
        if (q_read) k.q_coeff(1, 2) = 2;
        ASSERT_EQ(ktr::open_unit(9, path("groups.txt"), "replace"), 0);
        ssgr::write_ssg(qp::ssg(1), 9, true, false, &k);
        ktr::close_unit(9);
        const std::vector<std::string> superspace = file_lines("groups.txt");

        std::vector<std::string> expected{"",
                                          rule64,
                                          "    AVERAGE SPACE GROUP WITH OPERATORS GIVEN IN MODULATED PHASE",
                                          rule64,
                                          "  Warning: if the average group is paramagnetic the second set of symmetry "
                                          "operators ",
                                          "  has the time inversion omitted. In such a case the centrosymmetry written "
                                          "below may be",
                                          "  wrong. This is only for informative purposes ... not used in calculations!."};
        expected.insert(expected.end(), average.begin(), average.end());
        for (const std::string& s : {std::string(), rule47, std::string("    SUPERSPACE GROUP OF THE MODULATED PHASE"),
                                     rule47, std::string()})
            expected.push_back(s);
        expected.insert(expected.end(), superspace.begin(), superspace.end());
        const auto at = std::find(l.begin(), l.end(), "    AVERAGE SPACE GROUP WITH OPERATORS GIVEN IN MODULATED PHASE");
        ASSERT_NE(at, l.end());
        ASSERT_GE(at - l.begin(), 2);
        ASSERT_GE(l.end() - (at - 2), static_cast<long>(expected.size()));
        EXPECT_EQ(std::vector<std::string>(at - 2, at - 2 + static_cast<long>(expected.size())), expected);
        // The vector of the phase and its q-coefficients, in the layout of the listing.
        EXPECT_NE(std::find(superspace.begin(), superspace.end(), "    1   0.10000   0.00000   0.30000       2     0.60000"),
                  superspace.end());
        const auto q2 = std::find(superspace.begin(), superspace.end(), "    q_02  [ 2 ]");
        EXPECT_EQ(q2 != superspace.end(), q_read);
        ktr::close_unit(8);
        ktr::close_unit(3);
    }
}
