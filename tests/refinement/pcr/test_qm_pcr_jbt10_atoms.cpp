// The atoms of a nuclear-and-magnetic phase: read by N_t (moments, betas,
// aspherical form factors with their exponents and local frames), written
// and read again to the same model, with the explicit operators and their
// magnetic matrices of the phase; a magnetic set or a propagation vector
// beyond the phase's and a frame line that is neither four reals nor atom
// labels refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcr/QM_Pcr_Write.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;

class PcrJbt10Atoms : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        rp::pcr_write_stages = rp::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
        qi::filedat(1) = "xx";
        qi::extdat(1) = ".dat";
        write("xx.dat", "10 100\n");
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        phase_test::TearDown();
    }
    static single_phase phase(const std::string& atoms, int nat) {
        single_phase ph;
        ph.control["Jbt"] = "10";
        ph.control["Isy"] = "1";
        ph.control["Nat"] = std::to_string(nat);
        ph.group = "P 1 2/m 1";
        ph.atoms = "!Nsym Cen Laue MagMat\n   2   1   3   1\n"
                   "  1  0  0  0.0    0  1  0  0.0    0  0  1  0.0\n"
                   "  1  0  0  0  1  0  0  0  1   0.0\n"
                   " -1  0  0  0.0    0  1  0  0.5    0  0 -1  0.0\n"
                   "  1  0  0  0 -1  0  0  0  1   0.0\n" +
                   atoms;
        return ph;
    }
    // The atom values and tables this reader fills.
    struct atom_model {
        std::vector<std::string> texts;
        std::vector<double> values;
    };
    static atom_model model() {
        atom_model m;
        for (int g = 1; g <= qp::natom(1); ++g) {
            m.texts.push_back(qp::atext(g).trimmed() + "|" + qp::ntyp(g).trimmed() + "|" + qp::atm_info(g).trimmed());
            for (int v : {qp::imagr(g), qp::ikv(g), qp::n_t(g), qp::sp_pointers(g)}) m.values.push_back(v);
            for (int k = 1; k <= 53; ++k) {
                m.values.push_back(qp::xl(g, k));
                m.values.push_back(qp::a(g, k));
            }
        }
        m.values.push_back(qp::n_mul);
        for (int e = 1; e <= qp::n_mul; ++e) {
            const auto& d = qp::den_nlm(e);
            m.values.push_back(d.ind);
            m.texts.push_back(d.text.trimmed());
            for (int k = 1; k <= 6; ++k) m.values.push_back(d.ival(k));
            for (int k = 1; k <= 4; ++k) m.values.push_back(d.rval(k));
        }
        for (int g = 1; g <= qp::mltg(1); ++g) {
            m.values.push_back(qp::ivec(1, g));
            m.values.push_back(qp::mvec(1, 1, g));
        }
        return m;
    }
};

const std::string atoms =
    "Fe1  MFE3  1  0  0.1 0.2 0.3 0.5 1.0  3  0 # moment and betas\n"
    "  11 21 31 0 0\n"
    "  1.5 -0.5 2.0 0.1 0.2 0.3 0.25\n"
    "  41 51 0 0 0 0 61\n"
    "  0.004 0.003 0.002 0.001 0 0\n"
    "  0 0 0 0 0 0\n"
    "O1   MULT  1  0  0.25 0.0 0.5 0.7 0.5  5  0\n"
    "  0 0 0 0 0\n"
    "  1 2 3 4 5 6 7\n  0 0 0 0 0 0 0\n"
    "  8 9 10 11 12 13 14\n  0 0 0 0 0 0 0\n"
    "  15 16 17 18 19 20 21\n  0 0 0 0 0 0 0\n"
    "  22 23 24 25 26 27 28\n  0 0 0 0 0 0 0\n"
    "  29 30 31 32\n  0 0 0 0\n"
    "  2 2 4 4 4 4\n"
    "  30.0 0 0 0\n"
    "  0.001 0.001 0.001 0 0 0\n  0 0 0 0 0 0\n"
    "Cu1  QUAD  1  0  0.5 0.5 0.0 0.3 1.0  4  0\n"
    "  0 0 0 0 0\n"
    "  0.9 0.1 0.2 0.3 0.4 0.5 0.6\n  0 0 0 0 0 0 0\n"
    "  0.7 0.8 0.9 1.1\n  0 0 0 0\n"
    "  3 1\n"
    "  1 2 Cu1 O1 O1 Fe1\n";

// Read: the slots by N_t, the exponents and frames of the aspherical
// atoms; written and read again: the same model, and the same text twice.
TEST_F(PcrJbt10Atoms, ReadWrittenAndReadAgain) {
    ASSERT_TRUE(read_phase(phase(atoms, 3))) << position();
    EXPECT_FLOAT_EQ(qp::xl(1, 8), 2.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 12), 0.25f);
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.004f);
    EXPECT_EQ(qp::mag_phase(1), -1);
    EXPECT_FLOAT_EQ(qp::xl(2, 50), 32.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 13), 0.001f);
    ASSERT_EQ(qp::n_mul, 2);
    EXPECT_EQ(qp::sp_pointers(2), 1);
    EXPECT_FLOAT_EQ(qp::den_nlm(1).rval(1), 30.0f);
    EXPECT_FLOAT_EQ(qp::den_nlm(1).rval(4), 1.0f); // a null axis becomes (0, 0, 1)
    EXPECT_EQ(qp::den_nlm(1).ival(6), 4);
    EXPECT_EQ(qp::den_nlm(2).ind, -1);
    EXPECT_EQ(qp::den_nlm(2).text.trimmed(), "1 2 Cu1 O1 O1 Fe1");
    EXPECT_FLOAT_EQ(qp::xl(3, 29), 1.1f);
    const atom_model m1 = model();
    rp::pcr_text out;
    ASSERT_TRUE(rp::missing_records().empty()) << rp::missing_records().front();
    ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
    const std::string t1 = out.joined();
    ASSERT_TRUE(read(t1)) << position() << "\n" << t1;
    const atom_model m2 = model();
    EXPECT_EQ(m1.texts, m2.texts);
    ASSERT_EQ(m1.values.size(), m2.values.size());
    for (std::size_t k = 0; k < m1.values.size(); ++k) EXPECT_NEAR(m1.values[k], m2.values[k], 5e-6) << k << "\n" << t1;
    rp::pcr_text again;
    ASSERT_TRUE(rp::build_pcr(again));
    EXPECT_EQ(again.joined(), t1);
}

// Refusals with the line: a magnetic set beyond the phase's one, a frame
// line that is neither four reals nor two integers and four labels, a model
// whose form factor cannot be computed.
TEST_F(PcrJbt10Atoms, RefusedAtomLines) {
    struct row {
        const char* name;
        std::string atoms, line, message;
    };
    const row rows[] = {
        {"magnetic set 2 of 1", "Fe1 MFE3 2 0 0.1 0.2 0.3 0.5 1.0 1 0\n 0 0 0 0 0\n 1 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n",
         "Fe1 MFE3 2", "Mag 2 is not one of the 1 magnetic sets"},
        {"a frame line of text", "Cu1 QUAD 1 0 0.5 0.5 0 0.3 1 4 0\n 0 0 0 0 0\n 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0\n"
                                 " 1 1 1 1\n 0 0 0 0\n 3 1\n a b c d\n",
         "a b c d", "frame line"},
        // A tabulated radial function (code 0 to l) takes the <j_L> of the
        // ion the label names: refused on the exponent line when the table
        // lacks the ion, or the orders of the shell (an f orbital needs <j6>).
        {"tabulated integrals of an ion the table lacks",
         "Ni7 QUAD 1 0 0.5 0.5 0 0.3 1 4 0\n 0 0 0 0 0\n 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0\n"
         " 1 1 1 1\n 0 0 0 0\n 17 0\n 0 0 0 1\n",
         "17 0", "The ion MNI7 named by the label is not in the magnetic form-factor table (radial code 0 of QUAD: the "
                 "tabulated <j0> to <j4>)"},
        {"an f orbital of a d ion",
         "Ni2 HXAP 1 0 0.5 0.5 0 0.3 1 4 0\n 0 0 0 0 0\n 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0\n"
         " 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0\n 1 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 19 2\n 0 0 0 1\n",
         "19 2", "holds only <j0> to <j4> for the ion MNI2"},
        // A radial function that cannot be normalised, and a type without a
        // model (at its atom line).
        {"a hydrogen-like function of Zeff 0",
         "Cu2 DIPO 1 0 0.5 0.5 0 0.3 1 4 0\n 0 0 0 0 0\n 1 1 0 0 0 0 0\n 0 0 0 0 0 0 0\n"
         " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 23 3\n 0 0 0 1\n",
         "23 3", "Zeff smaller or equal zero in hydrogen-like radial function"},
        {"OCTU", "Cu3 OCTU 1 0 0.5 0.5 0 0.3 1 0 0\n 0 0 0 0 0\n", "Cu3 OCTU 1",
         "The magnetic form-factor model OCTU is not defined"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(read_phase(phase(r.atoms, 1)));
        EXPECT_EQ(position().rfind(at(r.line), 0), 0u) << position() << " / " << at(r.line);
        bool said = false;
        for (const std::string& l : error_lines()) said = said || l.find(r.message) != std::string::npos;
        EXPECT_TRUE(said) << position();
    }
    // A hydrogen-like radial function needs no ion of the table.
    EXPECT_TRUE(read_phase(phase("Ni7 QUAD 1 0 0.5 0.5 0 0.3 1 4 0\n 0 0 0 0 0\n 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0\n"
                                 " 1 1 1 1\n 0 0 0 0\n 0 3\n 0 0 0 1\n",
                                 1)))
        << position();
}

// The propagation vector of a magnetic atom (Vek) is one of its phase's:
// 0 every vector, n vector n, -n the pair n, n + 1; beyond the phase's Nvk
// (twice |Nvk| when Nvk is negative, with the vectors -k) the atom belonged to no vector's satellites and its moment entered no
// structure factor, so the line is refused (Jbt 10 and Jbt 1 alike).
TEST_F(PcrJbt10Atoms, PropagationVectorOfAMagneticAtomWithinThePhase) {
    const std::string jbt10 = " 0 0 0 0 0\n 1 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
    const std::string jbt1 = " 1 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
    struct row {
        const char* jbt;
        int vek;
        bool read;
        const char* nvk = "1";
        int vectors = 1; // the vectors the message names
    };
    // A negative Nvk adds the vectors -k after the phase's own: Vek 2 is the
    // -k of Nvk -1.
    const row rows[] = {{"10", 0, true},  {"10", 1, true},  {"10", -1, true},          {"10", 2, false},
                        {"10", -3, false}, {"1", 1, true},  {"1", 2, false},           {"10", 2, true, "-1", 2},
                        {"10", 3, false, "-1", 2},           {"1", 2, true, "-1", 2}, {"1", -3, false, "-1", 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.jbt) + " " + std::to_string(r.vek) + " Nvk " + r.nvk);
        const bool magnetic_only = std::string(r.jbt) == "1";
        const std::string line = "Fe1 MFE3 1 " + std::to_string(r.vek) + " 0.1 0.2 0.3 0.5 1.0";
        single_phase ph = phase(line + (magnetic_only ? jbt1 : " 1 0\n" + jbt10), 1);
        ph.control["Jbt"] = r.jbt;
        ph.control["Nvk"] = r.nvk;
        ph.tail = " 0.5 0 0\n 0 0 0\n";
        if (r.read) {
            EXPECT_TRUE(read_phase(ph)) << position();
            EXPECT_EQ(qp::ikv(1), r.vek);
            continue;
        }
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(position().rfind(at(line), 0), 0u) << position() << " / " << at(line);
        bool said = false;
        for (const std::string& l : error_lines())
            said = said || l.find("Vek " + std::to_string(r.vek) + " is not one of the " + std::to_string(r.vectors) +
                                  " propagation vectors of the phase") != std::string::npos;
        EXPECT_TRUE(said) << position();
    }
}

} // namespace

namespace {

// The codes line of the betas of an atom with N_t = 2 holds seven values,
// of which the first six are the codes; the atom after it is read as its
// own.
TEST_F(PcrJbt10Atoms, BetaCodesLineOfSevenValues) {
    const std::string two =
        "Fe1  MFE3  1  0  0.1 0.2 0.3 0.5 1.0  2  0\n"
        "  11 21 31 0 0\n"
        "  0.004 0.003 0.002 0.001 0 0\n"
        "  41 51 0 0 0 71 0\n"
        "O1   O     1  0  0.25 0.0 0.5 0.7 0.5  0  0\n"
        "  0 0 0 0 0\n";
    ASSERT_TRUE(read_phase(phase(two, 2))) << position();
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.004f);
    EXPECT_FLOAT_EQ(qp::a(1, 13), 41.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 18), 71.0f);
    EXPECT_EQ(qp::atext(2).trimmed(), "O1");
    EXPECT_FLOAT_EQ(qp::xl(2, 1), 0.25f);
}

} // namespace
