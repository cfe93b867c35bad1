// The header of a phase: the name line and its switches, the COMMANDS
// block with its keywords and magnetic domains, the control lines of both
// layouts with their counts checked, the per-pattern defaults, the
// propagation-vector count and the distance-control lines; then the
// space-group line (cleaning of the symbol, Hall symbols, the "Mag" tag,
// symbols that give no group), the reflection files of a phase whose
// reflections come from files, and the blocks of this phase kind that a
// later build reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Quelmark_Sub.h"
#include "refinement/test_qm_pcr_support.h"
#include "library/test_support.h"

namespace {

using namespace quelmark_test;

class PcrPhaseHeader : public phase_test {
protected:
    // Only the header of phase 1 (up to its space group) after the pattern
    // records: the phase section is the header alone.
    bool read_header(const std::string& header, single_file f = single_file()) {
        rp::pcr_stages.read_phases = [this] {
            int iph = 1, nat = 0;
            rp::read_phcond(iph, nat);
            header_nat = nat;
        };
        f.phases = header;
        text = f.text();
        return read(text);
    }
    int header_nat = -1;
};

TEST_F(PcrPhaseHeader, CommandKeywords) {
    single_phase ph;
    ph.name = "A phase MAG_ONLY";
    ph.commands = "! comment before the block\n# and another\ncommands\nNN_GRID 24 24 36\nGENERATE_NEW_IRF\n"
                  "layer_b 3\nMAG_MERGE and MAG_ONLY on one line\nEFF_MOMENT\n! NUC_ONLY commented out still acts\n"
                  "SAVE_MAG_STRF\nVARY FOR A LATER STAGE\nEND of the commands, whatever follows\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::n_cmd(1), 8);
    EXPECT_EQ(qp::cmd_text(3, 1).trimmed(), "layer_b 3"); // stored as written
    EXPECT_EQ(qp::nn_grid(3, 1), 36);
    EXPECT_TRUE(qp::generate_new_irf);
    EXPECT_EQ(qp::layert(1), 2);
    EXPECT_EQ(qp::lay_subcell(1), 3);
    EXPECT_TRUE(qp::merg_mag(1));
    EXPECT_TRUE(qp::mag_only(1)); // from the name line
    EXPECT_TRUE(qp::eff_mom(1));
    EXPECT_TRUE(qp::nuc_only(1));
    EXPECT_TRUE(qp::save_mag_strf(1));
    EXPECT_EQ(qp::cmd_text(8, 1).trimmed(), "VARY FOR A LATER STAGE");
    // No COMMANDS block: the line after the name is the control line; the
    // switches of the first reading do not survive into the second.
    ASSERT_TRUE(read_phase(single_phase())) << position();
    EXPECT_FALSE(qp::generate_new_irf);
    EXPECT_EQ(qp::n_cmd(1), 0);
    EXPECT_FALSE(qp::mag_only(1));
    EXPECT_FALSE(qp::merg_mag(1));
}

TEST_F(PcrPhaseHeader, CommandBlockLimitsAndFailures) {
    single_phase ph;
    std::string lines;
    for (int k = 1; k <= 20; ++k) lines += "! TEXT " + std::to_string(k) + "\n";
    ph.commands = "COMMANDS\n" + lines + "END COMMANDS\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::n_cmd(1), 20);
    EXPECT_EQ(qp::cmd_text(20, 1).trimmed(), "! TEXT 20");
    ph.commands = "COMMANDS\n" + lines + "! TEXT 21\nEND COMMANDS\n";
    EXPECT_FALSE(read_phase(ph));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Too many command lines for Phase:   1 # limited to:  20",
                                                        at("END COMMANDS") +
                                                            "the COMMANDS block of phase 1 has 21 lines; at most 20"}));
    struct row {
        std::string name, command;
        std::vector<std::string> lines; // the message lines, the position last (its text after the line)
    };
    const row rows[] = {
        {"grid", "NN_GRID 24 x 36", {" Error reading the grid for density map in phase number:   1",
                                     "NN_GRID in the command line of phase 1"}},
        {"layer order", "LAYER_C many", {" Error reading the order of the supercell in layered structure. Phase:   1",
                                         "LAYER_C in the command line of phase 1"}},
        {"domain populations", "MAGDOM -u,-v,-w,+1 : x", {" Error reading population of magnetic domains. Phase:   1",
                                                       "the populations and codes of the MAGDOM line of phase 1"}},
        {"domain operator", "MAGDOM -u,-q,-w : 0.5 0", {" Error reading the operator of a magnetic domain. Phase:   1"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ph.commands = "COMMANDS\n" + r.command + "\nEND\n";
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        const std::vector<std::string> m = error_lines();
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m.front(), r.lines.front());
        if (r.lines.size() > 1) EXPECT_EQ(m.back(), at(r.command) + r.lines.back());
        else EXPECT_EQ(m.back().substr(0, at(r.command).size()), at(r.command));
    }
    // The end of the file inside the block.
    single_file f;
    f.phases = single_section().text().substr(0, single_section().text().find("Phase")) + "Phase\nCOMMANDS\n! TEXT\n";
    text = f.text();
    EXPECT_FALSE(read(text));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Error reading the command lines of Phase:   1",
                                                        " => xx.pcr: the file ends after line " +
                                                            std::to_string(line_of("TEXT")) +
                                                            ", before the END line of the COMMANDS block of phase 1"}));
}

// A magnetic domain is the crystal turned by an operation of its lattice:
// an operator of determinant other than 1 or -1 (u+v,u+v,w flattens the
// crystal) was taken, and every magnetic structure factor of the domain
// computed at its mapped indices; refused at its line.
TEST_F(PcrPhaseHeader, DomainOperatorThatIsNoRotationOfTheLatticeIsRefused) {
    const struct {
        std::string command, refusal; // (no refusal: read)
    } rows[] = {
        {"MAGDOM -u,v,-w : 0.5 0", ""},
        {"MAGDOMT -x,y+1/2,-z : 0.5 0", ""},
        // Improper operations (determinant -1), time-reversed or not, are
        // domains of a crystal as well: an inversion or a mirror domain.
        {"MAGDOM -u,-v,-w : 0.5 0", ""},
        {"MAGDOM -u,-v,-w,+1 : 0.5 0.5 0 0", ""},
        {"MAGDOMT x,-y,z+1/2 : 0.5 0", ""},
        {"MAGDOM u+v,u+v,w : 0.5 0",
         "the operator \"U+V,U+V,W\" of the MAGDOM line of phase 1 has the determinant 0: a domain operator is a "
         "rotation of the lattice, of determinant 1 or -1"},
        {"MAGDOM u+v,-u+v,w,+1 : 0.5 0.5 0 0",
         "the operator \"U+V,-U+V,W,+1\" of the MAGDOM line of phase 1 has the determinant 2: a domain operator is a "
         "rotation of the lattice, of determinant 1 or -1"},
        {"MAGDOMT x+y,x-y,z+1/2 : 0.5 0",
         "the operator \"X+Y,X-Y,Z+1/2\" of the MAGDOMT line of phase 1 has the determinant -2: a domain operator "
         "is a rotation of the lattice, of determinant 1 or -1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        single_phase ph;
        ph.commands = "COMMANDS\n" + r.command + "\nEND\n";
        if (r.refusal.empty()) {
            EXPECT_TRUE(read_phase(ph)) << position();
            continue;
        }
        ASSERT_FALSE(read_phase(ph));
        ASSERT_FALSE(error_lines().empty());
        EXPECT_EQ(error_lines().front(), " Error reading the operator of a magnetic domain. Phase:   1");
        EXPECT_EQ(position(), at(r.command) + r.refusal);
    }
}

TEST_F(PcrPhaseHeader, ReferenceCellThatDoesNotReadWarns) {
    single_phase ph;
    ph.commands = "COMMANDS\nREFERENCE_CELL 5 5 5 90 90\nEND\n";
    ASSERT_TRUE(read_phase(ph)) << position(); // reading goes on
    EXPECT_FALSE(qp::refer_cell_given(1));
    const std::vector<std::string> m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], " =>  WARNING: Error reading the reference cell in phase number:   1");
    EXPECT_EQ(m.back(), " =>  The normalization of basis vectors for phase number:   1 is not applied!");
}

// A reference cell whose six numbers make no cell (an edge of 0, an angle
// of 180, three angles of 130 that close none, edges whose volume passes
// single precision, a negative edge) is refused at its command line: the
// set-up took the lengths of the magnetic modes from the metric the record
// held before, or from one without values (a negative edge was taken as a
// cell of negative volume).  A cell that builds is taken.
TEST_F(PcrPhaseHeader, ReferenceCellThatIsNoCellIsRefusedAtItsLine) {
    const char* const commands[] = {"REFERENCE_CELL 0 5 5 90 90 90", "REFERENCE_CELL 5 5 5 90 90 180",
                                    "REFERENCE_CELL 5 5 5 130 130 130", "REFERENCE_CELL 1e20 1e20 1e20 90 90 90",
                                    "REFERENCE_CELL 5 -5 5 90 90 90"};
    single_phase ph;
    for (const std::string command : commands) {
        SCOPED_TRACE(command);
        ph.commands = "COMMANDS\n" + command + "\nEND\n";
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(error_lines(), (std::vector<std::string>{" Wrong reference cell of phase 1: Bad cell parameters",
                                                            at(command) + "the REFERENCE_CELL command of phase 1 gives "
                                                                          "no cell (Bad cell parameters)"}));
    }
    ph.commands = "COMMANDS\nREFERENCE_CELL 5.15 5.21 5.32 90 99.2 90\nEND\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_TRUE(qp::refer_cell_given(1));
    EXPECT_FLOAT_EQ(qp::refer_cell(5, 1), 99.2f);
}

TEST_F(PcrPhaseHeader, ContentsOfTheCell) {
    single_phase ph;
    ph.commands = "COMMANDS\nCONTENT fe 12 O 16 ba 2\nEND\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::cont_cell.nspecies, 3);
    EXPECT_EQ(qp::cont_cell.symbol(1).trimmed(), "Fe");
    EXPECT_EQ(qp::cont_cell.z(1), 26);
    EXPECT_EQ(qp::cont_cell.natoms(2), 16);
    EXPECT_EQ(qp::cont_cell.symbol(3).trimmed(), "Ba");
    EXPECT_EQ(qp::cont_cell.z(3), 56);
    // Pairs that do not read leave the line without effect and the reading goes on.
    ph.commands = "COMMANDS\nCONTENT Fe twelve\nEND\n";
    qp::cont_cell = qp::cont_cell_type{};
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::cont_cell.nspecies, 0);
    EXPECT_EQ(qp::content(1), 0);
}

TEST_F(PcrPhaseHeader, MagneticDomains) {
    single_phase ph;
    ph.control["Jbt"] = "1"; // a magnetic phase without atoms
    ph.commands = "COMMANDS\nMAGDOM u,v,w : 0.5 11\nMAGDOM -u,-v,-w,+1 : 0.3 0.2 21 31  twin\n"
                  "MAGDOM u,-v,w : 0.2 0.1 41 51\nMAGDOMT x+1/2,y,z : 0.5 0.1 61 0\nEND\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::nph_magdom(1), 1);
    const qp::magdom_type& md = qp::magdom(1);
    EXPECT_EQ(md.n_domains, 4);
    EXPECT_TRUE(md.chiral); // the +1 time-reversal part of the second line
    EXPECT_TRUE(md.twin);
    EXPECT_TRUE(md.translated);
    EXPECT_FLOAT_EQ(md.population(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(md.population_code(1, 1), 11.0f);
    EXPECT_FLOAT_EQ(md.population(2, 2), 0.2f); // two populations and two codes from then on
    EXPECT_FLOAT_EQ(md.population_code(2, 2), 31.0f);
    EXPECT_FLOAT_EQ(md.population_code(2, 3), 51.0f);
    EXPECT_EQ(md.domain_matrix(2)(1, 1), -1);
    EXPECT_EQ(md.domain_matrix(3)(2, 2), -1);
    EXPECT_FLOAT_EQ(md.domain_translation(1, 4), 0.5f);
    EXPECT_FLOAT_EQ(md.domain_translation(1, 3), 0.0f);
    // The fourth phase with domains has no record left: its lines are ignored.
    single_file f;
    f.job["Nph"] = "4";
    single_section s;
    s.phases.clear();
    for (int k = 1; k <= 4; ++k) s.phases.push_back(ph.text());
    f.phases = s.text();
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qp::nph_magdom(3), 3);
    EXPECT_EQ(qp::nph_magdom(4), 0);
    EXPECT_EQ(qp::magdom(3).n_domains, 4);
    // A phase has at most 24 domains; the COMMANDS block, of at most 20
    // lines, holds fewer: twenty MAGDOM lines are twenty domains.
    std::string many = "COMMANDS\n";
    for (int k = 1; k <= 20; ++k) many += "MAGDOM u,v,w,-1 : 0.05 0\n";
    ph.commands = many + "END\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::magdom(1).n_domains, 20);
    EXPECT_FALSE(qp::magdom(1).chiral);
}

TEST_F(PcrPhaseHeader, ControlLineCountsAreChecked) {
    struct row {
        std::string name;
        std::map<std::string, std::string> control;
        std::string item;
    };
    const row rows[] = {
        {"more atoms than a run holds", {{"Nat", "831"}}, "Nat = 831; the phases hold at most 830 atoms"},
        {"negative atoms", {{"Nat", "-1"}}, "Nat = -1; the phases hold at most 830 atoms"},
        {"distance restraints", {{"Dis", "3501"}}, "Dis = 3501; a phase has 0 to 3500 of each kind"},
        {"angle restraints", {{"Ang", "-2"}}, "Ang = -2; a phase has 0 to 3500 of each kind"},
        {"further parameters", {{"Furth", "1692"}}, "Furth = 1692; they take slots 110 to 1800"},
        {"propagation vectors", {{"Nvk", "385"}}, "Nvk = 385; a phase has at most 384 vectors (192 with Nvk < 0)"},
        {"paired propagation vectors", {{"Nvk", "-193"}}, "Nvk = -193; a phase has at most 384 vectors (192 with Nvk < 0)"},
        // Kinds far outside any model (up to the most negative int, whose
        // magnitude does not exist) are refused where they are read.
        {"kind of phase", {{"Jbt", "-2147483648"}}, "Jbt = -2147483648; the kind of phase is -99 to 99"},
        {"strain model", {{"Str", "-2147483648"}}, "Str = -2147483648; the strain model is -999 to 999"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        for (const auto& [k, v] : r.control) ph.control[k] = v;
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), " => xx.pcr, line " +
                                  std::to_string(line_of("!Nat Dis") + 1) + ": the control line of phase 1 gives " + r.item);
    }
    // The number of domains of the second control line: at most 24 fractions.
    for (const char* nd : {"25", "-1"}) {
        SCOPED_TRACE(nd);
        single_phase ph;
        ph.control["More"] = "1";
        ph.more["N_Domains"] = nd;
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("!Nat Dis") + 2) +
                                  ": the second control line of phase 1 gives N_Domains = " + nd +
                                  "; a phase has 0 to 24 domains");
    }
    // The atoms of the phases before count against the limit.
    single_phase a, b;
    a.control["Nat"] = "500";
    b.control["Nat"] = "331";
    for (int k = 1; k <= 500; ++k) a.atoms += "X" + std::to_string(k) + " O 0 0 0 0 1 0 0 0 0\n 0 0 0 0 0\n";
    single_file f;
    f.job["Nph"] = "2";
    single_section s;
    s.phases = {a.text(), b.text()};
    f.phases = s.text();
    text = f.text();
    EXPECT_FALSE(read(text));
    EXPECT_EQ(position().substr(position().find(": the")),
              ": the control line of phase 2 gives Nat = 331; the phases hold at most 830 atoms (500 before this one)");
}

// The kind of an atom: an integer far outside the kinds is refused at its line.
TEST_F(PcrPhaseHeader, KindOfAtomOutsideTheKindsIsRefused) {
    single_phase ph;
    ph.control["Nat"] = "1";
    ph.atoms = "X1 O 0 0 0 0 1 0 0 -2147483648 0\n 0 0 0 0 0\n";
    EXPECT_FALSE(read_phase(ph));
    EXPECT_EQ(su::ierr_fmt, 100);
    const std::string p = position();
    EXPECT_EQ(p.substr(p.find(": the")), ": the atom line of atom 1 of phase 1 gives N_t = -2147483648; the kind of atom is -99 to 99")
        << p;
}

TEST_F(PcrPhaseHeader, ProfileMatchingWithoutAtomsInACalculation) {
    single_phase ph;
    ph.control["Jbt"] = "2";
    single_file f;
    f.job["Job"] = "2"; // X-rays calculated: intensities without atoms cannot be calculated
    EXPECT_FALSE(read_phase(ph, f));
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{"  ERROR: You are trying to perform a calculation of intensities without atoms "
                                        "for phase  1",
                                        "  Introduce atoms or, if you have experimental data, just do a Profile Matching "
                                        "refinement!!!",
                                        " => xx.pcr, line " +
                                            std::to_string(line_of("!Nat Dis") + 1) +
                                            ": the profile-matching phase 1 (Jbt = 2, Irf = 0) in a calculation (Job = "
                                            "2) of pattern 1"}));
    f.job["Job"] = "0"; // a refinement of X-ray data: accepted
    ASSERT_TRUE(read_phase(ph, f)) << position();
}

TEST_F(PcrPhaseHeader, PerPatternDefaultsAndPropagationVectors) {
    single_phase ph;
    ph.control = {{"Npr", "0"}, {"Nvk", "-2"}, {"More", "1"}, {"Irf", "1"}};
    ph.more = {{"Brind", "0"}, {"Sol", "1"}};
    // Sol = 1: the shift line after the shape lines; Nvk = -2: two vectors with their codes.
    ph.tail = " 0 0 0 0\n 0 0 0\n 0.5 0 0\n 0 0 0\n 0 0.5 0\n 0 0 0\n";
    single_file f;
    f.flags["Fou"] = "1";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(qp::npro(1, 1), 5);               // Npr 0: the profile function of the pattern
    EXPECT_FLOAT_EQ(qp::brindley(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::pref(1, 3, 1), 1.0f);
    EXPECT_EQ(qp::jfou(1), 0); // Sol = 1 and Irf = 1: no Fourier file
    EXPECT_EQ(qp::nvk(1), 2);
    EXPECT_EQ(qp::genk(1).trimmed(), "Y");
    EXPECT_FLOAT_EQ(qp::pvk(1, 2, 2), 0.5f);
    // A magnetic phase: Irf -4 becomes 4.
    ph = single_phase();
    ph.control = {{"Jbt", "1"}, {"Irf", "-4"}, {"Npr", "5"}};
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::irf(1, 1), 4);
    EXPECT_EQ(qp::mag_phase(1), 1);
    EXPECT_EQ(qp::genk(1).trimmed(), "N");
}

TEST_F(PcrPhaseHeader, DistanceControlLines) {
    single_phase ph;
    ph.control["More"] = "1";
    ph.more = {{"Jdi", "4"}};
    ph.after_control = "  3.0 2.5 bvs\n  2 17 3.0\n";
    EXPECT_FALSE(read_phase(ph));
    EXPECT_EQ(position(), at("  2 17 3.0") + "the bond-valence line of phase 1 gives N_anions = 17; a line names 0 to 16 "
                                             "species");
    ph.after_control = "  3.0 2.5 bvs\n  2 1 3.0\n FE+3 BA+2\n O-2\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::cations(2, 1).trimmed(), "BA+2");
    EXPECT_EQ(qp::anions(1, 1).trimmed(), "O-2");
    ph.after_control = "  3.0 2.5 no\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::bvs(1).trimmed(), "NO");
    EXPECT_EQ(qp::n_cations(1), 0);
}

// A cation named with a negative charge, or an anion with a positive one,
// bonds to nothing (a bond joins ions of opposite signs): every sum of the
// run would be 0 with a normal end.  Both are refused at their line.
TEST_F(PcrPhaseHeader, IonsOfTheWrongSignAreRefusedAtTheirLine) {
    struct row {
        std::string cations, anions, line, message;
    };
    const row rows[] = {
        {" AL+3", " O+2", " O+2", "the line of the anions of phase 1 names O+2, a positive ion"},
        {" AL-3", " O-2", " AL-3", "the line of the cations of phase 1 names AL-3, a negative ion"},
        {" FE+3 BA-2", " O-2", " FE+3 BA-2", "the line of the cations of phase 1 names BA-2, a negative ion"},
        {" AL+3", " O-2 AL+3", " O-2 AL+3", "the line of the anions of phase 1 names AL+3, a positive ion"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        single_phase ph;
        ph.control["More"] = "1";
        ph.more = {{"Jdi", "3"}};
        const int nc = r.cations.find(' ', 1) == std::string::npos ? 1 : 2;
        const int na = r.anions.find(' ', 1) == std::string::npos ? 1 : 2;
        ph.after_control = "  3.0 2.5 BVS\n  " + std::to_string(nc) + " " + std::to_string(na) + " 3.0\n" + r.cations +
                           "\n" + r.anions + "\n";
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), at(r.line) + r.message +
                                  ": the cations carry a positive charge (AL+3), the anions a negative one (O-2)");
    }
}

// In a phase with bond-valence sums the Spc of an atom numbers its species
// in the cation and anion lines (0: its chemical type): a number beyond
// them gave the atom a blank species, and the sums no charge, at the end of
// the run; it is refused at the atom's line.
TEST_F(PcrPhaseHeader, BondValenceSpeciesOfAnAtomBeyondTheListsIsRefused) {
    for (const char* spc : {"3", "-1", "0", "2"}) {
        SCOPED_TRACE(spc);
        single_phase ph;
        ph.control["More"] = "1";
        ph.control["Nat"] = "2";
        ph.more = {{"Jdi", "3"}};
        ph.after_control = "  3.0 2.5 BVS\n  1 1 3.0\n AL+3\n O-2\n";
        ph.atoms = "Al AL 0 0 0.35 0.5 0.33 0 0 0 1\n 0 0 0 0 0\n"
                   "O O 0.31 0 0.25 0.5 0.5 0 0 0 " + std::string(spc) + "\n 0 0 0 0 0\n";
        const bool taken = std::string(spc) == "0" || std::string(spc) == "2";
        EXPECT_EQ(read_phase(ph), taken) << position();
        if (taken) continue;
        EXPECT_EQ(position(), at("O O 0.31") + "atom line of atom 2 of phase 1 gives Spc = " + spc +
                                  "; in a phase with bond-valence sums Spc numbers the species of its bond-valence "
                                  "lines, 1 to 2 (the cations, then the anions), or is 0 for the atom's chemical type");
    }
}

// Dmax of the distance-control line: a limit of 0 or below would find no
// neighbour (every bond-valence sum 0); the neighbour record of the search
// holds (Dmax/0.4)^3 slots per atom of the phase, bounded by the geometry
// library at 33554432 slots: 129.0 A for a phase of no or one atom, 20.0 A
// for 268 atoms, 13.7 A for 830.  A limit outside is refused at its line,
// the limits themselves taken: a crystallographer's 25 A or 59 A for a
// structure of a few atoms in a large cell is a distance run like another.
TEST_F(PcrPhaseHeader, DistanceLimitOutsideItsRangeIsRefusedAtItsLine) {
    struct row {
        std::string dmax, nat;
        bool taken;
        std::string shown, largest;
    };
    const row rows[] = {{"0.0", "0", false, "0.00000", "129.0 A for the 1 atom"},
                        {"-2.5", "0", false, "-2.50000", "129.0 A for the 1 atom"},
                        {"300.0", "0", false, "300.000", "129.0 A for the 1 atom"},
                        {"129.1", "1", false, "129.100", "129.0 A for the 1 atom"},
                        {"20.02", "268", false, "20.0200", "20.0 A for the 268 atoms"},
                        {"14.0", "830", false, "14.0000", "13.7 A for the 830 atoms"},
                        {"129.0", "1", true, "", ""},
                        {"20.01", "0", true, "", ""},
                        {"59.0", "10", true, "", ""},
                        {"20.0", "268", true, "", ""},
                        {"0.5", "0", true, "", ""}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.dmax + " " + r.nat);
        single_phase ph;
        ph.control["More"] = "1";
        ph.control["Nat"] = r.nat;
        ph.more = {{"Jdi", "3"}};
        ph.after_control = "  " + r.dmax + " 2.5 no\n";
        for (int k = 1; k <= std::stoi(r.nat); ++k)
            ph.atoms += "C" + std::to_string(k) + " C 0.1 0.2 0.3 0.5 1.0 0 0 0 0\n 0 0 0 0 0\n";
        if (r.taken) {
            ASSERT_TRUE(read_phase(ph)) << position();
            EXPECT_FLOAT_EQ(qp::dis_max(1), std::stof(r.dmax));
            continue;
        }
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), at("  " + r.dmax + " 2.5 no") + "the distance-control line of phase 1 gives Dmax = " +
                                  r.shown + "; the distances are listed up to Dmax, above 0 and at most " + r.largest +
                                  " of the phase");
    }
}

TEST_F(PcrPhaseHeader, SpaceGroupLine) {
    struct row {
        std::string line, symbol;
        int number;
    };
    const row rows[] = {
        {"P 21 21 21<chiral", "P 21 21 21", 19},           // a "<" within the first 20 columns cuts the symbol
        {"P  21/c", "P 21/c", 14},                         // doubled blanks become single
        {"hall -p 2ac 2n", "-p 2ac 2n", 62},               // the Hall prefix in lower case
        {"F d -3 m:1           Magnetic symmetry below", "F d -3 m:1", 227},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        ASSERT_TRUE(read_header("Phase\n" + fields_line(single_control_labels, {{"Pr3", "1"}, {"Npr", "5"}}) + "\n" +
                                r.line + "\n"))
            << position();
        EXPECT_EQ(qp::symb(1).trimmed(), r.symbol);
        EXPECT_EQ(qp::spgr(1).numspg, r.number);
        EXPECT_FALSE(qp::mag_grp(1)); // the "Mag" tag counts for magnetic phases only
    }
    ASSERT_TRUE(read_header("Phase\n" + fields_line(single_control_labels, {{"Nat", "3"}, {"Npr", "5"}}) +
                            "\n!comment\nP 1\n"))
        << position();
    EXPECT_EQ(header_nat, 3);
    // A symbol that gives no group is an error of its line.
    ASSERT_FALSE(read_header("Phase\n" + fields_line(single_control_labels, {{"Npr", "5"}}) + "\nX 9 9\n"));
    EXPECT_EQ(error_lines().front(), "  Error in the space group symbol of phase  1: X 9 9");
    EXPECT_EQ(position(), at("X 9 9") + "the space-group line of phase 1 gives no group (Hermann-Mauguin symbol \"X 9 9\")");
    // The library's line says that the symbol is no Hermann-Mauguin symbol
    // it knows (not that it is a faulty Hall symbol).
    EXPECT_EQ(error_lines().at(1).rfind("  The Hermann-Mauguin symbol \"X 9 9\" was not recognised", 0), 0u)
        << error_lines().at(1);
    // The end of the file instead of the space-group line.
    ASSERT_FALSE(read_header("Phase\n" + fields_line(single_control_labels, {{"Npr", "5"}}) + "\n"));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines().front(), "  Error reading the space group symbol of phase  1");
}

TEST_F(PcrPhaseHeader, LatticeOfTheOperatorTablesIsThatOfTheGroup) {
    struct row {
        std::string symbol;
        int nlatti, mltg;
        float flat;
    };
    // A rhombohedral group on rhombohedral axes is primitive, whatever its
    // first letter; on hexagonal axes it has three lattice points.  A Hall
    // symbol begins with its centre of symmetry, not with its lattice.
    const row rows[] = {{"R -3 m:R", 4, 6, 2.0f}, {"R -3 m", 36, 6, 6.0f}, {"HALL -F 4 2 3", 64, 24, 8.0f},
                        {"I 41/a m d", 16, 8, 4.0f}, {"P 43 21 2", 1, 8, 1.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.symbol);
        ASSERT_TRUE(read_header("Phase\n" + fields_line(single_control_labels, {{"Npr", "5"}}) + "\n" + r.symbol + "\n"))
            << position();
        EXPECT_EQ(qp::nlatti(1), r.nlatti);
        EXPECT_EQ(qp::mltg(1), r.mltg);
        EXPECT_FLOAT_EQ(qp::flat(1), r.flat);
    }
}

// The atoms of a phase of nuclear and magnetic scattering (Jbt 10 and -10)
// hold seven moment items and their betas after them: basis functions
// (Isy = -2), whose nine coefficients take slots 6 to 11 and 13 to 15,
// would read the betas as C7 to C9.  The combination is refused at the
// control line of either sign; the same phase with Isy = 0 is read.
TEST_F(PcrPhaseHeader, NuclearAndMagneticPhaseRefusesBasisFunctions) {
    for (const char* jbt : {"10", "-10"}) {
        SCOPED_TRACE(jbt);
        const std::string control = fields_line(single_control_labels, {{"Jbt", jbt}, {"Isy", "-2"}, {"Npr", "5"}});
        ASSERT_FALSE(read_header("Magnetic\n" + control + "\nP 1\n"));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(error_lines(),
                  (std::vector<std::string>{" => Basis functions (Isy = -2) describe the moments of a magnetic phase "
                                            "(Jbt = 1 or -1): the atoms of a phase of Jbt = 10 or -10",
                                            "    hold no room for their coefficients (give the moments by their "
                                            "components, Isy = 0 or 1, or the magnetic group, Isy = 2)",
                                            at(control) + "the control line of phase 1 gives Jbt = " + jbt +
                                                " with Isy = -2"}));
        ASSERT_TRUE(read_header("Magnetic\n" + fields_line(single_control_labels, {{"Jbt", jbt}, {"Npr", "5"}}) +
                                "\nP 1\n"))
            << position();
        EXPECT_EQ(qp::jbt(1), std::stoi(jbt));
    }
}

// A conical spiral (Jbt 5 and -5) takes each atom's moment from its own
// values (M, psi, Phi and the cone axis): basis functions (Isy = -2) are
// read with its operators and enter no structure factor, while the
// parameters keep the names C1 to C9 that VARY lines may give.  The phase
// is read, and a warning at the control line says that the functions are
// not used; with Isy = 0 nothing is said.
TEST_F(PcrPhaseHeader, ConicalSpiralWarnsThatItsBasisFunctionsAreNotUsed) {
    auto warnings = [this] {
        std::vector<std::string> v;
        for (const std::string& m : messages())
            if (m.find("WARNING: the basis functions") != std::string::npos) v.push_back(m);
        return v;
    };
    for (const char* jbt : {"5", "-5"}) {
        SCOPED_TRACE(jbt);
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        const std::string control = fields_line(single_control_labels, {{"Jbt", jbt}, {"Isy", "-2"}, {"Npr", "5"}});
        // (the symmetry block of basis functions: one operator, one
        // representation of one real basis function)
        ASSERT_TRUE(read_header("Cone\n" + control +
                                "\nP 1\n! Nsym   Cen  Laue Ireps N_Bas\n   1   1   1   1   1\n  0\nSYMM x,y,z\n"
                                "BASR  1 0 0\n"))
            << position();
        EXPECT_EQ(qp::isym(1), -2);
        EXPECT_EQ(warnings(),
                  (std::vector<std::string>{at(control) + "WARNING: the basis functions (Isy = -2) of phase 1, a "
                                                          "conical spiral (Jbt = " +
                                            jbt +
                                            "), are read but not used: the moments are those of the atoms' values "
                                            "(M, psi, Phi and the cone axis of the first atom), whose parameters are "
                                            "named C1 to C9"}));
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        ASSERT_TRUE(read_header("Cone\n" + fields_line(single_control_labels, {{"Jbt", jbt}, {"Npr", "5"}}) +
                                "\nP 1\n"))
            << position();
        EXPECT_TRUE(warnings().empty());
    }
}

// A helix in real space (Hel = 2 on the second control line of a phase of
// Jbt 1 or -1) takes each atom's Mr, Mi, Chi, Phi and Theta, as a cone its
// own values: basis functions (Isy = -2) are read and enter no structure
// factor.  The warning stands at the second control line; a helix of
// Fourier components (Hel = 1), whose moments are the basis functions',
// and a helix without the block say nothing.
TEST_F(PcrPhaseHeader, RealSpaceHelixWarnsThatItsBasisFunctionsAreNotUsed) {
    struct case_type {
        const char *jbt, *isy, *hel;
        bool warned;
    };
    const std::vector<case_type> cases = {
        {"1", "-2", "2", true}, {"-1", "-2", "2", true}, {"1", "-2", "1", false}, {"-1", "0", "2", false}};
    const std::string block = "\nP 1\n! Nsym   Cen  Laue Ireps N_Bas\n   1   1   1   1   1\n  0\nSYMM x,y,z\nBASR  1 0 0\n";
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::string(c.jbt) + " " + c.isy + " " + c.hel);
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        const std::string more = fields_line(single_more_labels, {{"Hel", c.hel}});
        const std::string header =
            "Helix\n" + fields_line(single_control_labels, {{"Jbt", c.jbt}, {"Isy", c.isy}, {"Npr", "5"}, {"More", "1"}}) +
            "\n" + more + (std::string(c.isy) == "-2" ? block : std::string("\nP 1\n"));
        ASSERT_TRUE(read_header(header)) << position();
        EXPECT_EQ(qp::jhelix(1), std::stoi(c.hel));
        std::vector<std::string> warnings;
        for (const std::string& m : messages())
            if (m.find("WARNING: the basis functions") != std::string::npos) warnings.push_back(m);
        if (!c.warned) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        EXPECT_EQ(warnings, (std::vector<std::string>{at(more) + "WARNING: the basis functions (Isy = -2) of phase 1, "
                                                                 "a helix in real space (Hel = 2), are read but not "
                                                                 "used: the moments are those of the atoms' values (Mr, "
                                                                 "Mi, Chi, Phi and Theta), whose parameters are named "
                                                                 "C1 to C9"}));
    }
}

// The group block of the magnetic space group Pn'ma' (its operators as SYMM
// lines), up to the heading of the atoms.
std::string pnma_magnetic_block() {
    return "Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)\n"
           "Transform to standard: a,b,c;0,0,0   <--Basis transformation from the current setting to the standard\n"
           "Parent Space Group: Pnma  IT_number:   62  <--Parent space group\n"
           "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from the parent\n"
           "   N_Clat  N_Anticlat\n   4  2  0  0\n! Symmetry operators\n"
           "SYMM x,y,z u,v,w +1\nSYMM -x+1/2,-y,z+1/2 u,v,-w -1\n"
           "SYMM -x,y+1/2,-z -u,v,-w +1\nSYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1\n!Atom Typ\n";
}

// A phase of magnetic symmetry modes (Jbt = -6) holds the same seven moment
// items and betas in its atoms, and takes its moments from its modes and
// its magnetic space group: Isy = -2, which reads that group's block but
// made its report, its parameter names and its control file take the moment
// items and the betas b11 to b33 for nine basis-function coefficients (and
// never moved a refined b12 to b23), is refused at its control line, naming
// Jbt and Isy (with Isy = 2 the same phase is read: the test below).
TEST_F(PcrPhaseHeader, MagneticModePhaseRefusesBasisFunctions) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string control = fields_line(single_control_labels, {{"Jbt", "-6"}, {"Isy", "-2"}, {"Npr", "5"}});
    ASSERT_FALSE(read_header("Magnetic\n" + control + "\n" + pnma_magnetic_block()));
    EXPECT_EQ(su::ierr_fmt, 100);
    const std::vector<std::string> lines = error_lines();
    ASSERT_FALSE(lines.empty());
    // The message's lines as one text, its breaks and indents as single blanks.
    std::string text;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
        for (char ch : lines[k] + " ")
            if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
    EXPECT_NE(text.find("a phase of magnetic symmetry modes (Jbt = -6) takes its moments from its modes"),
              std::string::npos)
        << text;
    // Every Isy that reads the group block is named, not Isy = 2 alone (Isy
    // = 1 reads it as well: the phase is a Shubnikov phase whatever Isy but
    // 0 gives).
    EXPECT_NE(text.find("the group block that any Isy but 0 and -2 announces (Isy = 2, as the control file is "
                        "written, or 1, or another)"),
              std::string::npos)
        << text;
    EXPECT_EQ(lines.back(), at(control) + "the control line of phase 1 gives Jbt = -6 with Isy = -2");
}

// Jbt = -6 is a phase of magnetic symmetry modes, computed with the
// operators of its magnetic space group.  With Isy = 0 no group block is
// read and the group would stay empty (its reflections generated as in P 1):
// the phase is refused at its control line.  With Isy = 2 the block gives
// the group, and the ordinary record is its parent's.
TEST_F(PcrPhaseHeader, MagneticModePhaseTakesItsMagneticGroupFromTheBlock) {
    const std::string control = fields_line(single_control_labels, {{"Jbt", "-6"}, {"Npr", "5"}});
    ASSERT_FALSE(read_header("Magnetic\n" + control + "\nP n m a               Mag\n"));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" => A phase of magnetic symmetry modes (Jbt = -6) needs its magnetic space "
                                        "group: Isy /= 0 and the group block",
                                        at(control) + "the control line of phase 1 gives Jbt = -6 with Isy = 0"}));
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string block = pnma_magnetic_block();
    ASSERT_TRUE(read_header("Magnetic\n" +
                            fields_line(single_control_labels, {{"Jbt", "-6"}, {"Isy", "2"}, {"Npr", "5"}}) + "\n" +
                            block))
        << position();
    EXPECT_TRUE(qp::gshubnikov(1));
    EXPECT_FALSE(qp::sup_spc(1));
    EXPECT_EQ(qp::mspg(1).multiplicity, 8);
    EXPECT_EQ(qp::spgr(1).multiplicity, 8);
    EXPECT_EQ(qp::spgr(1).numspg, 62);
    EXPECT_EQ(qp::nlines_text(1), 11);
    EXPECT_EQ(qp::page_text(1, 1).trimmed().substr(0, 20), "Pn'ma'       number:");
}

// Profile matching with Jvi 10 and Isy 0: no group block is read, so the
// plain symbol is the phase's own ordinary group (36 operators of R -3 c),
// not a magnetic group left empty; with Isy 2 the phase is a Shubnikov
// phase that reads its group block.
TEST_F(PcrPhaseHeader, ProfileMatchingJvi10WithAPlainSymbolKeepsItsGroup) {
    single_phase ph;
    ph.control = {{"Jbt", "2"}, {"Npr", "5"}, {"More", "1"}, {"Isy", "0"}};
    ph.more["Jvi"] = "10";
    ph.group = "R -3 c";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::jview(1), 10);
    EXPECT_FALSE(qp::gshubnikov(1));
    EXPECT_FALSE(qp::sup_spc(1));
    EXPECT_EQ(qp::spgr(1).multiplicity, 36);
    EXPECT_EQ(qp::mltg(1), 6);
    EXPECT_EQ(qp::nlatti(1), 36);
}

TEST_F(PcrPhaseHeader, SymmetryModePhaseIsNamedWithFixedCoordinates) {
    struct row {
        std::string name, edited;
    };
    const row rows[] = {
        {"Modes", "Modes                          FIX xyz"},
        {"Modes VARY xyz", "Modes                          FIX xyz"},
        {"Modes FIX xyz", "Modes FIX xyz"},
        // Thirty characters: column 32, two after the last one, as for a longer name.
        {"A name of just 30 characters..", "A name of just 30 characters.. FIX xyz"},
        {"A phase name longer than thirty characters", "A phase name longer than thirty characters FIX xyz"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(read_header(r.name + "\n" + fields_line(single_control_labels, {{"Jbt", "6"}, {"Npr", "5"}}) +
                                "\nP 1\n"))
            << position();
        EXPECT_EQ(qp::phsnm(1).trimmed(), r.edited);
    }
}

class PcrReflectionFiles : public PcrPhaseHeader {
protected:
    // A phase whose reflections come from the file refl.hkl.
    single_phase file_phase(const std::string& command = "FILE_HKL 1 2 refl.hkl") {
        single_phase ph;
        ph.control["Jbt"] = "-3";
        ph.commands = "COMMANDS\n" + command + "\nEND\n";
        ph.group = "P m m m";
        return ph;
    }
};

TEST_F(PcrReflectionFiles, SymbolAndCellOfTheFile) {
    const std::string head = "TITLE\nPhase No.: 1\nSpace group: P m m m; CELL: 9 9 9 90 90 90\n";
    write("refl.hkl", head + "Phase No.: 2\nSpace group: P m m m; CELL: 5.0 5.0 5.0 90 90 90\n");
    ASSERT_TRUE(read_phase(file_phase())) << position();
    EXPECT_EQ(qp::p_ph(1), 2);
    EXPECT_EQ(qi::file_hkl(1, 1).trimmed(), "refl.hkl");
    EXPECT_EQ(qp::symb(1).trimmed(), "P m m m");
    EXPECT_NEAR(qp::savec(1, 1, 1), 5.0, 1.0e-6); // the cell of the control file, 5 5 5 90 90 90
    // A cell that differs by 3.9 in total is ignored; by 4.1 it replaces the control-file cell.
    write("refl.hkl", "Phase No.: 2\nSpace group: P m m m; CELL: 5.0 5.0 8.9 90 90 90\n");
    ASSERT_TRUE(read_phase(file_phase())) << position();
    EXPECT_NEAR(qp::savec(1, 3, 1), 5.0, 1.0e-6);
    write("refl.hkl", "Phase No.: 2\nSpace group: P m m m; CELL: 5.0 5.0 9.1 90 90 90\n");
    ASSERT_TRUE(read_phase(file_phase())) << position();
    EXPECT_NEAR(qp::savec(1, 3, 1), 9.1, 1.0e-5);
    // A file symbol that does not contain the control-file symbol replaces it.
    write("refl.hkl", "Phase No.: 2\nSpace group:  P 1 ; CELL: 5 5 5 90 90 90\n");
    ASSERT_TRUE(read_phase(file_phase())) << position();
    EXPECT_EQ(qp::symb(1).trimmed(), "P 1");
    EXPECT_EQ(qp::spgr(1).numspg, 1);
    // Only the file name: pattern 1, phase 1 of the file.
    write("refl.hkl", head);
    ASSERT_TRUE(read_phase(file_phase("FILE_HKL refl.hkl"))) << position();
    EXPECT_EQ(qp::p_ph(1), 1);
}

TEST_F(PcrReflectionFiles, FilesThatCannotBeUsedAreErrorsOfTheReader) {
    EXPECT_FALSE(read_phase(file_phase()));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" => Error opening the file refl.hkl when checking space group",
                                                        at("P m m m") + "the FILE_HKL file of phase 1 in pattern 1 "
                                                                        "cannot be opened"}));
    write("refl.hkl", "Phase No.: 1\nSpace group: P m m m;\n");
    EXPECT_FALSE(read_phase(file_phase()));
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" => Error reading the phase number in the file refl.hkl when checking space group",
                                        at("P m m m") + "the FILE_HKL file of phase 1 in pattern 1 holds no header "
                                                        "\"Phase No.: 2\""}));
    write("refl.hkl", "Phase No.: 2\n");
    EXPECT_FALSE(read_phase(file_phase()));
    EXPECT_EQ(position(), at("P m m m") + "the FILE_HKL file of phase 1 in pattern 1 ends after the header of phase 2 of "
                                          "the file");
    EXPECT_FALSE(read_phase(file_phase("FILE_HKL 3 1 refl.hkl")));
    EXPECT_EQ(position(), at("FILE_HKL 3") + "the FILE_HKL command of phase 1 names pattern 3; the run has patterns 1 "
                                             "to 1");
}

TEST_F(PcrReflectionFiles, ARunWithAMissingReflectionFileEndsWithTheMessage) {
    single_file f;
    single_section s;
    s.phases = {file_phase().text()};
    f.phases = s.text();
    text = f.text();
    EXPECT_RUN_STOPS(text);
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(m.end() - 4, m.end()),
              (std::vector<std::string>{" =>  Error reading the PCR file:",
                                        " => Error opening the file refl.hkl when checking space group",
                                        at("P m m m") + "the FILE_HKL file of phase 1 in pattern 1 cannot be opened",
                                        " =>  Program interrupted"}));
}

// A Shubnikov phase reads its group block: a block that gives no magnetic
// group stops the run with the library's message and the place of the block.
TEST_F(PcrPhaseHeader, AShubnikovGroupBlockThatGivesNoGroupStopsTheRun) {
    single_phase ph;
    ph.control["Jbt"] = "10";
    ph.control["Isy"] = "2";
    single_file f;
    single_section s;
    s.phases = {ph.text()};
    f.phases = s.text();
    EXPECT_RUN_STOPS(f.text());
    const std::vector<std::string> m = file_lines("messages.txt");
    bool library = false, place = false;
    for (const std::string& line : m) {
        library = library || line.find(" The Magnetic Space Group symbol is not provided in the PCR file!") != std::string::npos;
        place = place || line.find("the group block of phase 1 (from line") != std::string::npos;
    }
    EXPECT_TRUE(library);
    EXPECT_TRUE(place);
}

} // namespace

// The propagation vectors of a magnetic phase: a vector whose double is a
// lattice vector needs no chiral fraction; one that is not equivalent to -k
// reads a "Chiral" line when it follows, gives the line back when it does not,
// and alone (without its opposite generated) is an error.
TEST_F(PcrPhaseHeader, PropagationVectorsOfAMagneticPhaseAndTheChiralFraction) {
    auto magnetic = [](const std::string& nvk, const std::string& tail) {
        single_phase ph;
        ph.control["Jbt"] = "1";
        ph.control["Nvk"] = nvk;
        ph.tail = tail;
        return ph;
    };
    // (1/2, 0, 0) in a primitive lattice: k equivalent to -k.
    ASSERT_TRUE(read_phase(magnetic("1", " 0.5 0 0\n 0 0 0\n")));
    EXPECT_EQ(qp::chiral(1), 0);
    EXPECT_EQ(qp::irf(1, 1), -1);

    // Two vectors, the first not equivalent to -k, and a chiral line.
    ASSERT_TRUE(read_phase(magnetic("2", " 0.1 0.1 0\n 0 0 0\n 0.5 0 0\n 0 0 0\nChiral fraction\n 0.3 21.0\n")));
    EXPECT_EQ(qp::chiral(1), -1);
    EXPECT_FLOAT_EQ(qp::par(1, qp::SLOT_CHIRAL, 1), 0.3f);
    EXPECT_FLOAT_EQ(qp::apar(1, qp::SLOT_CHIRAL, 1), 21.0f);

    // The same vectors without the line: the next line is read by the block that follows.
    ASSERT_TRUE(read_phase(magnetic("2", " 0.1 0.1 0\n 0 0 0\n 0.5 0 0\n 0 0 0\n")));
    EXPECT_EQ(qp::chiral(1), 0);

    // One vector given with its opposite generated (Nvk < 0): no error.
    ASSERT_TRUE(read_phase(magnetic("-1", " 0.1 0.1 0\n 0 0 0\n")));
    EXPECT_EQ(qp::chiral(1), 0);

    // One vector not equivalent to -k, its opposite not generated.
    single_file f;
    single_section sec;
    sec.phases = {magnetic("1", " 0.1 0.1 0\n 0 0 0\n").text()};
    f.phases = sec.text();
    EXPECT_RUN_STOPS(f.text());
    const std::vector<std::string> m = file_lines("messages.txt");
    bool said = false;
    for (const std::string& x : m)
        said = said || x.find("  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!") !=
                           std::string::npos;
    EXPECT_TRUE(said);
    ASSERT_GE(m.size(), 2u);
    EXPECT_NE(m[m.size() - 2].find(": propagation vector 1 of phase 1"), std::string::npos) << m[m.size() - 2];
}
