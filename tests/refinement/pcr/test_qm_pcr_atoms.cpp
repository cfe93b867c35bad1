// The atom records: nuclear atoms with their anisotropic, form-factor and
// spherical-harmonic lines, magnetic atoms, the warnings on implausible
// values (which never stop the reading), the cell transformation of a phase
// and the connectivity keyword of the atom comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrAtoms : public phase_test {
protected:
    bool read_atoms(int nat, const std::string& atoms, std::map<std::string, std::string> control = {},
                    const std::string& commands = "", std::map<std::string, std::string> more = {}) {
        single_phase ph;
        ph.control["Nat"] = std::to_string(nat);
        for (const auto& [k, v] : control) ph.control[k] = v;
        ph.commands = commands;
        ph.more = more;
        ph.atoms = atoms;
        single_section s;
        s.phases = {ph.text()};
        single_file f;
        f.phases = s.text();
        text = f.text();
        krsl_text_records::close_unit(message_unit);
        catch_messages(); // the messages of this reading only
        return read(text);
    }
    // The warnings of the reading (the message lines that are warnings).
    std::vector<std::string> warnings() {
        std::vector<std::string> w;
        for (const std::string& m : messages())
            if (m.find("Warning!!") != std::string::npos) w.push_back(m);
        return w;
    }
};

// The form-factor lines of an atom with N_t 4 or 5 (two groups of seven, with codes).
const std::string form_lines = " 1 2 3 4 5 6 7\n 0 0 0 0 0 0 11\n 8 9 10 11 12 13 14\n 0 0 0 0 0 0 0\n";
const std::string beta_lines = " 0.01 0.02 0.03 0 0 0\n 21 0 0 0 0 0\n";

TEST_F(PcrAtoms, AnisotropicAndFormFactorLines) {
    ASSERT_TRUE(read_atoms(3, "A1 FE 0 0 0 0.5 1 0 0 2 0\n 0 0 0 0 0\n" + beta_lines +
                                  "A2 FE 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines +
                                  "A3 FE 0 0 0 0.5 1 0 0 -5 0\n 0 0 0 0 0\n" + form_lines))
        << position();
    EXPECT_FLOAT_EQ(qp::xl(1, 15), 0.03f);
    EXPECT_FLOAT_EQ(qp::a(1, 13), 21.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 19), 1.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 25), 11.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 32), 14.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 13), 0.0f); // N_t 4: no beta lines
    EXPECT_FLOAT_EQ(qp::xl(3, 26), 8.0f); // N_t -5: the form factors, no betas
    EXPECT_EQ(qp::n_spher, 0);
}

TEST_F(PcrAtoms, SphericalHarmonicSets) {
    // N_t 5 and type SASH: the form-factor lines, the set, its indices, then the betas.
    const std::string sash = "S1 SASH 0 0 0 0.5 1 0 0 5 0\n 0 0 0 0 0\n" + form_lines + "YLMP 2 0 0 0 0 0 0 0 0 0\n" +
                             " 1 0 1  2 1 -1\n" + beta_lines;
    ASSERT_TRUE(read_atoms(1, sash)) << position();
    EXPECT_EQ(qp::n_spher, 1);
    EXPECT_EQ(qp::sp_pointers(1), 1);
    const qp::sa_ylmp_type& e = qp::sa_ylmp(1);
    EXPECT_EQ(e.kind.trimmed(), "ylmp");
    EXPECT_EQ(e.nterms, 2);
    EXPECT_EQ(e.terms(1, 2), 2);
    EXPECT_EQ(e.terms(3, 2), -1);
    EXPECT_EQ(e.terms(1, 3), 0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(e.frame(i, j), i == j ? 1.0f : 0.0f); // nine zeros: identity
    EXPECT_FLOAT_EQ(qp::xl(1, 14), 0.02f);
    // klj: l and j of each term; a frame whose truncated sum is 0 gets its
    // diagonal set, one with a 1 is used as given.
    struct row {
        std::string frame;
        float d11, f12;
    };
    for (const row& r : {row{"0 0.5 0 0 0 0 0 0 0", 1.0f, 0.0f}, row{"0 0 0 1.0 0 0 0 0 0", 0.0f, 1.0f}}) {
        SCOPED_TRACE(r.frame);
        const std::string klj = "S1 SASH 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines + "klj 2 " + r.frame +
                                "\n 3 1  4 2  9 9\n";
        ASSERT_TRUE(read_atoms(1, klj)) << position();
        const qp::sa_ylmp_type& k = qp::sa_ylmp(1);
        EXPECT_EQ(k.kind.trimmed(), "klj");
        EXPECT_EQ(k.terms(2, 1), 1);
        EXPECT_EQ(k.terms(1, 2), 4);
        EXPECT_EQ(k.terms(3, 1), 0);
        EXPECT_FLOAT_EQ(k.frame(1, 1), r.d11);
        EXPECT_FLOAT_EQ(k.frame(1, 2), r.f12); // value 4 of the line: the first element of the second triple
    }
    // A type in lower case is no SASH atom: no set is read.
    ASSERT_TRUE(read_atoms(1, "S1 sash 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines)) << position();
    EXPECT_EQ(qp::n_spher, 0);
    // Another kind, and more terms than a set holds, are errors of the line.
    EXPECT_FALSE(read_atoms(1, "S1 SASH 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines + "abc 1 0 0 0 0 0 0 0 0 0\n"));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" Error in the type of SASH! allowed types: ylmp or klj !",
                                        at("abc 1") + "the kind \"abc\" of the spherical-harmonic line of atom 1 of "
                                                      "phase 1"}));
    EXPECT_FALSE(read_atoms(1, "S1 SASH 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines + "ylmp 13 0 0 0 0 0 0 0 0 0\n"));
    EXPECT_EQ(position(), at("ylmp 13") + "the spherical-harmonic line of atom 1 of phase 1 gives 13 terms; a set has "
                                          "0 to 12");
    // At most 50 sets in a run.
    std::string many;
    for (int k = 1; k <= 51; ++k)
        many += "S" + std::to_string(k) + " SASH 0 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form_lines +
                "ylmp 1 0 0 0 0 0 0 0 0 0\n 1 0 1\n";
    EXPECT_FALSE(read_atoms(51, many));
    EXPECT_EQ(error_lines().front(), " Too many SASH atoms in the run! maximum:  50");
    EXPECT_EQ(qp::n_spher, 50);
}

TEST_F(PcrAtoms, WarningsNeverStopTheReading) {
    ASSERT_TRUE(read_atoms(3, "A1 FE 1.25 0.2 -1.3 -1.5 -0.5 0 0 0 0\n 0 0 0 0 0\n"
                              "A2 FE 0 0 0 0.5 -1.5 0 0 2 0\n 0 0 0 0 0\n 0.6 0.01 0.01 0 0 -0.7\n 0 0 0 0 0 0\n"
                              "A3 FE 0 0 0 0.5 1 0 0 0 0\n 0 0 0 0 0\n"))
        << position();
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              " =>  Warning!!, Fractional coordidate of atom A1     exceeds 1.2!",
                              " =>  Warning!!, Fractional coordidate of atom A1     exceeds 1.2!",
                              " =>  Warning!!, Isotropic temperature factor of atom A1     is strongly negative !",
                              " =>  Warning!!, Occupation factor of atom A2     is negative !",
                              " =>  Warning!!, Some anisotropic Beta of atom A2     exceeds 0.5!",
                              " =>  Warning!!, Some anisotropic Beta of atom A2     exceeds 0.5!",
                          }));
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 1.25f); // the values stay as read
    // A layered phase may have coordinates beyond 1.2.
    ASSERT_TRUE(read_atoms(1, "A1 FE 1.25 0 0 0.5 1 0 0 0 0\n 0 0 0 0 0\n", {}, "COMMANDS\nLAYER_A 2\nEND\n"))
        << position();
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PcrAtoms, MagneticAtoms) {
    const std::string atom = "Fe FE 1 2  0 0 0 0.5 1  15 0 1\n 11 0 0 0 0 21 0 0\n 0.1 0.2 0.3 0.01 0.02 0.6 45\n"
                             " 31 0 0 0 0 0 41\n";
    // Jbt 1 without propagation vectors: Vek becomes 0; a moment above 14 and a beta above 0.5 warn.
    ASSERT_TRUE(read_atoms(1, atom, {{"Jbt", "1"}})) << position();
    EXPECT_EQ(qp::n_t(1), 1);
    EXPECT_EQ(qp::imagr(1), 1);
    EXPECT_EQ(qp::ikv(1), 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 6), 15.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 6), 21.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 9), 0.1f);
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.01f);
    EXPECT_FLOAT_EQ(qp::xl(1, 15), 0.6f);
    EXPECT_FLOAT_EQ(qp::xl(1, 12), 45.0f); // MagPh, the last value of the second line
    EXPECT_FLOAT_EQ(qp::a(1, 9), 31.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 12), 41.0f);
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              " =>  Warning!!, Some magnetic moment component of atom Fe     exceeds 14 muB!",
                              " =>  Warning!!, Some anisotropic Beta of atom Fe     exceeds 0.5!",
                          }));
    // Jbt -1 and 5: no moment warning.
    for (const char* jbt : {"-1", "5"}) {
        SCOPED_TRACE(jbt);
        ASSERT_TRUE(read_atoms(1, atom, {{"Jbt", jbt}})) << position();
        EXPECT_EQ(warnings(), std::vector<std::string>{" =>  Warning!!, Some anisotropic Beta of atom Fe     exceeds 0.5!"});
    }
}

TEST_F(PcrAtoms, CellTransformationAndConnectivity) {
    // Jdi = 2: three lines of the matrix and the origin shift, after the atoms;
    // with no atom at all too.
    for (const int nat : {0, 1}) {
        SCOPED_TRACE(nat);
        const std::string atoms = nat == 0 ? "" : "Fe FE 0 0 0 0.5 1 0 0 0 0  # CONN Fe3+ O 2.0\n 0 0 0 0 0\n";
        ASSERT_TRUE(read_atoms(nat, atoms + " 1 1 0 0.5\n -1 1 0 0\n 0 0 2 0.25\n", {{"More", "1"}}, "",
                               {{"Jdi", "2"}}))
            << position();
        EXPECT_FLOAT_EQ(qp::rot_cell(1, 2, 1), 1.0f);
        EXPECT_FLOAT_EQ(qp::rot_cell(2, 1, 1), -1.0f);
        EXPECT_FLOAT_EQ(qp::rot_cell(3, 3, 1), 2.0f);
        EXPECT_FLOAT_EQ(qp::t_cell(1, 1), 0.5f);
        EXPECT_FLOAT_EQ(qp::t_cell(3, 1), 0.25f);
    }
    // The first symbol normalised, then the digit before "+" (the charge
    // blanked); the scan ends there and the O is left as it is.
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# CONN Fe3  O 2.0");
    // Without Jdi = 2 the transformation is the identity.
    ASSERT_TRUE(read_atoms(1, "Fe FE 0 0 0 0.5 1 0 0 0 0  # no keyword\n 0 0 0 0 0\n")) << position();
    EXPECT_FLOAT_EQ(qp::rot_cell(1, 2, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::rot_cell(2, 2, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::t_cell(1, 1), 0.0f);
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# no keyword");
}

} // namespace

namespace {

// Nat one too small: the atom line left over stands where the scale line is
// read; the message says so and points at the count, where a scale line that
// is wrong in itself keeps the reader's message alone.
TEST_F(PcrAtoms, AnAtomLineWhereTheScaleLineStandsPointsAtNat) {
    const std::string two = "A1 FE 0 0 0 0.5 1 0 0 0 0\n 0 0 0 0 0\nA2 FE 0.5 0.5 0.5 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
    EXPECT_FALSE(read_atoms(1, two));
    std::vector<std::string> m = error_lines();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], at("A2 FE") + "error in the scale line of phase 1 in pattern 1");
    EXPECT_EQ(m.back(), "    the line begins with a word, as an atom line does: count the atoms of phase 1 (Nat = 1 on "
                        "its control line)");
    ASSERT_TRUE(read_atoms(2, two)) << position();
    single_phase ph;
    ph.scale = "1.0 0.5 x 0 0 0 0";
    ASSERT_FALSE(read_phase(ph));
    m = error_lines();
    EXPECT_EQ(m.back().find("atom line"), std::string::npos) << m.back();
}

} // namespace
