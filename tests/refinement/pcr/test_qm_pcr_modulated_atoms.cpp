// The modulated atoms of a superspace phase (Jbt 7): the layouts chosen by
// N_type and Max_Qcoeff (homogeneous moment, moment harmonics in slots 21 on,
// displacement harmonics in slots 45 on, betas), the warnings on
// implausible values, and the refusal of more harmonics than an atom holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrModulatedAtoms : public phase_test {
protected:
    bool read_modulated(int nat, const std::string& atoms) {
        single_phase ph;
        ph.control["Jbt"] = "7";
        ph.control["Nat"] = std::to_string(nat);
        ph.group = "SSG-phase 1.1 <-- superspace group\nDIMD 1\nKVEC 0 0 0.3\nGENR -x1,-x2,-x3,-x4\n";
        ph.atoms = "!Atom   Typ  Max_Qcoeff   X   Y   Z   Biso   Occ   N_type Spc\n" + atoms;
        single_section s;
        s.phases = {ph.text()};
        single_file f;
        f.phases = s.text();
        text = f.text();
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        return read(text);
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> w;
        for (const std::string& m : messages())
            if (m.find("Warning!!") != std::string::npos) w.push_back(m);
        return w;
    }
    const krsl_test::scoped_environment quelmark_dir{"QUELMARK", KRSL_QUELMARK_DIR};
};

// Six values (or codes) of slots first .. first + 5 of atom g.
std::vector<float> slots(const krsl_text_records::array2<float>& v, int g, int first, int n = 6) {
    std::vector<float> r;
    for (int k = first; k < first + n; ++k) r.push_back(v(g, k));
    return r;
}

TEST_F(PcrModulatedAtoms, LayoutsByKindAndHarmonics) {
    const std::string atoms =
        // N_type 1, Max_Qcoeff -2: moment, two moment and two displacement harmonics.
        "Fe1  MFE3  -2  0.1 0.2 0.3 0.5 1.0  1  0 # first atom\n"
        "  11 21 31 0 0\n"
        "  MagM0  1.0 2.0 3.0\n  41 51 61\n"
        "  Mcs1   0.1 0.2 0.3 0.4 0.5 0.6\n  71 81 91 101 111 121\n"
        "  Mcs2   1.1 1.2 1.3 1.4 1.5 1.6\n  131 0 0 0 0 0\n"
        "  Dcs1   0.01 0.02 0.03 0.04 0.05 0.06\n  0 0 0 0 0 141\n"
        "  Dcs2   0.11 0.12 0.13 0.14 0.15 0.16\n  0 0 0 0 151 0\n"
        // N_type 3, Max_Qcoeff 1: moment, one harmonic, betas (seven codes).
        "Mn1  MMN2   1  0.5 0.5 0.0 0.3 0.5  3  0\n"
        "  0 0 0 0 0\n"
        "  MagM0  0 0 4.5\n  0 0 0\n"
        "  Mcs1   0 0 2.0 0 0 -2.0\n  0 0 0 0 0 0\n"
        "  Beta   0.001 0.002 0.003 0.0001 0.0002 0.0003\n  0 0 0 0 0 161 99\n"
        // N_type 2 with Max_Qcoeff 3: only betas.
        "O1   O      3  0.25 0 0.5 0.7 1.0  2  0\n"
        "  0 0 0 0 0\n"
        "  Beta   0.004 0.004 0.004 0 0 0\n  0 0 0 0 0 0 0\n"
        // N_type -3: the moment lines, no betas.
        "Co1  MCO2   1  0.5 0 0 0.4 1.0 -3  0\n"
        "  0 0 0 0 0\n"
        "  MagM0  0.5 0 0\n  0 0 0\n"
        "  Mcs1   0 1 0 0 0 1\n  0 0 0 0 0 0\n"
        // N_type 0 and -1: nothing after the codes.
        "O2   O     -4  0 0 0 0.5 1.0  0  0\n  0 0 0 0 0\n"
        "O3   O      2  0.1 0.1 0.1 0.5 1.0 -1  0\n  0 0 0 0 0\n";
    ASSERT_TRUE(read_modulated(6, atoms)) << position();
    EXPECT_EQ(qp::atext(1).trimmed(), "Fe1");
    EXPECT_EQ(qp::imagr(1), -2);
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# first atom");
    EXPECT_EQ(qp::mag_phase(1), 1);
    EXPECT_EQ(slots(qp::xl, 1, 6, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(slots(qp::a, 1, 6, 3), (std::vector<float>{41, 51, 61}));
    EXPECT_EQ(slots(qp::xl, 1, 21), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(slots(qp::a, 1, 21), (std::vector<float>{71, 81, 91, 101, 111, 121}));
    EXPECT_EQ(slots(qp::xl, 1, 27), (std::vector<float>{1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f}));
    EXPECT_EQ(qp::a(1, 27), 131.0f);
    // The displacement series after the four moment harmonics an atom may have.
    EXPECT_EQ(slots(qp::xl, 1, 45), (std::vector<float>{0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f}));
    EXPECT_EQ(qp::a(1, 50), 141.0f);
    EXPECT_EQ(slots(qp::xl, 1, 51), (std::vector<float>{0.11f, 0.12f, 0.13f, 0.14f, 0.15f, 0.16f}));
    EXPECT_EQ(qp::a(1, 55), 151.0f);
    for (int k = 33; k <= 44; ++k) EXPECT_EQ(qp::xl(1, k), 0.0f) << k;
    EXPECT_EQ(slots(qp::xl, 2, 21), (std::vector<float>{0, 0, 2.0f, 0, 0, -2.0f}));
    EXPECT_EQ(slots(qp::xl, 2, 13), (std::vector<float>{0.001f, 0.002f, 0.003f, 0.0001f, 0.0002f, 0.0003f}));
    EXPECT_EQ(qp::a(2, 18), 161.0f);
    EXPECT_EQ(qp::a(2, 19), 0.0f); // the seventh code is not kept
    EXPECT_EQ(slots(qp::xl, 3, 13), (std::vector<float>{0.004f, 0.004f, 0.004f, 0, 0, 0}));
    EXPECT_EQ(slots(qp::xl, 3, 21), (std::vector<float>(6, 0.0f)));
    EXPECT_EQ(slots(qp::xl, 4, 21), (std::vector<float>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(slots(qp::xl, 4, 13), (std::vector<float>(6, 0.0f)));
    EXPECT_EQ(qp::atext(5).trimmed(), "O2");
    EXPECT_EQ(qp::atext(6).trimmed(), "O3");
    EXPECT_FLOAT_EQ(qp::xl(6, 1), 0.1f);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PcrModulatedAtoms, WarningsAndTheirLimits) {
    const std::string atoms = "A1   FE     0  1.2 -1.21 1.3 -1.0 0.0  2  0\n  0 0 0 0 0\n"
                              "  Beta   0.5 -0.51 0 0 0 0\n  0 0 0 0 0 0 0\n"
                              "A2   FE     0  0 0 0 -1.01 -0.1  0  0\n  0 0 0 0 0\n";
    ASSERT_TRUE(read_modulated(2, atoms)) << position();
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              " =>  Warning!!, Fractional coordinate of atom A1     exceeds 1.2!",
                              " =>  Warning!!, Fractional coordinate of atom A1     exceeds 1.2!",
                              " =>  Warning!!, Some anisotropic Beta of atom A1     exceeds 0.5!",
                              " =>  Warning!!, Isotropic temperature factor of atom A2     is strongly negative !",
                              " =>  Warning!!, Occupation factor of atom A2     is negative !",
                          }));
}

// More harmonics than the atom's slots hold: refused at its line, after
// its coordinate warnings, before its codes line.
TEST_F(PcrModulatedAtoms, TooManyHarmonicsRefused) {
    for (const char* q : {"5", "-5", "7", "-7"}) {
        SCOPED_TRACE(q);
        const std::string atoms = std::string("Fe1  MFE3  ") + q + "  1.3 0 0 0.5 1.0  1  0\n  0 0 0 0 0\n";
        EXPECT_FALSE(read_modulated(1, atoms));
        const std::vector<std::string> e = error_lines();
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.front(), " Error in the number of harmonics for atom: Fe1, the maximum allowed is nharm=4 !");
        EXPECT_NE(position().find("line " + std::to_string(line_of("Fe1  MFE3")) + ": the atom line of modulated atom 1"),
                  std::string::npos)
            << position();
        EXPECT_EQ(warnings(), (std::vector<std::string>{
                                  " =>  Warning!!, Fractional coordinate of atom Fe1    exceeds 1.2!"}));
    }
    // Four of each kind fit.
    std::string four = "Fe1  MFE3  -4  0 0 0 0.5 1.0  1  0\n  0 0 0 0 0\n  M0 0 0 0\n 0 0 0\n";
    for (int h = 1; h <= 8; ++h) four += "  H " + std::to_string(h) + " 0 0 0 0 0\n  0 0 0 0 0 0\n";
    ASSERT_TRUE(read_modulated(1, four)) << position();
    EXPECT_EQ(qp::xl(1, 68), 0.0f);
    EXPECT_EQ(qp::xl(1, 45), 5.0f);
    EXPECT_EQ(qp::xl(1, 63), 8.0f);
    EXPECT_EQ(qp::xl(1, 39), 4.0f);
}

} // namespace
