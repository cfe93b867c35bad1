// The atom records of a rigid-body phase: the label tests, free atoms by
// N_t, first and further atoms of a group, the conversion of internal
// coordinates given in another system and of angles given in radians, and
// a group member before any first atom refused with its line.
#include <gtest/gtest.h>

#include <string>

#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Write.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;

TEST(PcrRigidLabels, FreeFirstAndFurther) {
    struct row {
        const char* label;
        bool free, first;
    };
    const row rows[] = {{"C", true, false},    {"C1", false, true},  {"Fe1", false, true}, {"C2", false, false},
                        {"C10", false, false}, {"Fe12", false, false}, {"C1A", false, false}, {"C01", false, true},
                        {"C0", true, false},   {"", true, false},    {"O ", true, false}};
    for (const row& r : rows) {
        EXPECT_EQ(rp::is_free(r.label), r.free) << r.label;
        EXPECT_EQ(rp::is_first(r.label), r.first) << r.label;
    }
}

class PcrRigidAtoms : public phase_test {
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
    // Furth and the TLS records of n TLS groups (21 records each).
    static void tls_records(single_phase& ph, int n) {
        ph.control["Furth"] = std::to_string(21 * n);
        if (n > 0) ph.tail += "! TLS parameters: \n";
        for (int k = 1; k <= 21 * n; ++k) ph.tail += "TLS" + std::to_string(k) + "              0.001000      0.000000\n";
    }
    static single_phase phase(const std::string& atoms, int nat) {
        single_phase ph;
        ph.control["Jbt"] = "4";
        ph.control["Nat"] = std::to_string(nat);
        ph.atoms = atoms;
        return ph;
    }
};

// A free atom with P6 = 2.4 (N_t 2, betas), one with P6 = 4.5 (N_t 5:
// form-factor pairs and betas), a group of KIND -1 in degrees and its
// further atom, whose lines give more values than it reads.
TEST_F(PcrRigidAtoms, FreeAtomsAndAGroup) {
    const std::string atoms =
        "O    O     0.1 0.2 0.3 0.5 1.0 2.4 0 0 0 # free\n"
        "  11 21 31 0 0\n"
        "  0.004 0.003 0.002 0.001 0 0\n"
        "  41 51 0 0 0 0\n"
        "N    N     0.5 0.5 0.5 0.3 1.0 4.5 0 0 0\n"
        "  0 0 0 0 0\n"
        "  1 2 3 4 5 6 7\n  0 0 0 0 0 0 0\n"
        "  8 9 10 11 12 13 14\n  0 0 0 0 0 0 0\n"
        "  0.001 0.002 0.003 0 0 0\n  0 0 0 0 0 0\n"
        "C1   C     0 0 0 1.0 1.0 1.0 30 45 0\n"
        "  0 0 0 0 0 0 61 71\n"
        "  2.0 90 0 0.25 0.5 0.75 10 0 1 -1\n"
        "  0 0 0 81 91 0 0\n"
        "C2   C     0 0 0 1.2 1.0 0 0 0 0\n"
        "  0 0 0 101 0 7 7 7\n"
        "  1.0 2.0 3.0 9 9 9 9 9\n"
        "  111 0 121 5 5 5 5\n";
    ASSERT_TRUE(read_phase(phase(atoms, 4))) << position();
    EXPECT_EQ(qp::n_t(1), 2);
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.004f);
    EXPECT_FLOAT_EQ(qp::a(1, 13), 41.0f);
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# free");
    EXPECT_EQ(qp::n_t(2), 5); // 4.5 rounds away from zero
    EXPECT_FLOAT_EQ(qp::xl(2, 32), 14.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 15), 0.003f);
    EXPECT_EQ(qp::ikv(1), 0);
    EXPECT_EQ(qp::imagr(1), 0);
    // The group: (2, 90 deg, 0) spherical stored as Cartesian (2, 0, 0).
    EXPECT_EQ(qp::n_t(3), 0);
    EXPECT_NEAR(qp::xl(3, 9), 2.0f, 1e-6);
    EXPECT_NEAR(qp::xl(3, 10), 0.0f, 1e-6);
    EXPECT_NEAR(qp::xl(3, 11), 0.0f, 1e-6);
    EXPECT_EQ(qp::imagr(3), 1);
    EXPECT_EQ(qp::ikv(3), 1);
    EXPECT_FLOAT_EQ(qp::xl(3, 7), 30.0f); // degrees kept
    EXPECT_FLOAT_EQ(qp::xl(3, 12), 0.25f);
    EXPECT_FLOAT_EQ(qp::xl(3, 15), 10.0f);
    EXPECT_FLOAT_EQ(qp::xl(3, 16), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(3, 7), 61.0f);
    EXPECT_FLOAT_EQ(qp::a(3, 12), 81.0f);
    // The further atom: its three values and codes, DEG and KIND from C1
    // (converted as Cartesian from its spherical triple).
    EXPECT_EQ(qp::imagr(4), 1);
    EXPECT_EQ(qp::ikv(4), 1);
    EXPECT_FLOAT_EQ(qp::a(4, 4), 101.0f);
    EXPECT_FLOAT_EQ(qp::a(4, 6), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(4, 9), 111.0f);
    EXPECT_FLOAT_EQ(qp::a(4, 11), 121.0f);
    EXPECT_FLOAT_EQ(qp::xl(4, 12), 0.0f);
    const float r = 1.0f, th = 2.0f * 3.14159265f / 180, ph = 3.0f * 3.14159265f / 180;
    EXPECT_NEAR(qp::xl(4, 9), r * std::sin(th) * std::cos(ph), 1e-6);
    EXPECT_NEAR(qp::xl(4, 11), r * std::cos(th), 1e-6);
}

// KIND 0 with DEG -1: the angles of the group and of its atoms become
// degrees, DEG 1; KIND -5 keeps its coordinates and its KIND.
TEST_F(PcrRigidAtoms, RadiansAndKeptKinds) {
    const std::string atoms =
        "C1   C     0 0 0 1.0 1.0 1.0 0.5 1.0 0\n"
        "  0 0 0 0 0 0 0 0\n"
        "  1.5 0.25 0.75 0 0 0 0.1 0 -1 0\n"
        "  0 0 0 0 0 0 0\n"
        "C2   C     0 0 0 1.0 1.0 0 0 0 0\n"
        "  0 0 0 0 0\n"
        "  1.5 1.0 -0.5\n"
        "  0 0 0\n"
        "N1   N     0 0 0 1.0 1.0 1.0 0 0 0\n"
        "  0 0 0 0 0 0 0 0\n"
        "  1.5 0.25 0.75 0 0 0 0 0 1 -5\n"
        "  0 0 0 0 0 0 0\n";
    ASSERT_TRUE(read_phase(phase(atoms, 3))) << position();
    const double d = 57.29577951308232;
    EXPECT_FLOAT_EQ(qp::xl(1, 7), static_cast<float>(0.5 * d));
    EXPECT_FLOAT_EQ(qp::xl(1, 8), static_cast<float>(1.0 * d));
    EXPECT_FLOAT_EQ(qp::xl(1, 15), static_cast<float>(0.1f * d));
    EXPECT_FLOAT_EQ(qp::xl(1, 10), static_cast<float>(0.25 * d));
    EXPECT_FLOAT_EQ(qp::xl(1, 11), static_cast<float>(0.75 * d));
    EXPECT_FLOAT_EQ(qp::xl(1, 9), 1.5f);
    EXPECT_FLOAT_EQ(qp::xl(2, 10), static_cast<float>(1.0 * d));
    EXPECT_FLOAT_EQ(qp::xl(2, 11), static_cast<float>(-0.5 * d));
    EXPECT_EQ(qp::ikv(1), 1);
    EXPECT_EQ(qp::ikv(2), 1);
    EXPECT_EQ(qp::imagr(3), -5);
    EXPECT_FLOAT_EQ(qp::xl(3, 10), 0.25f);
    EXPECT_FLOAT_EQ(qp::xl(3, 11), 0.75f);
}

// A further atom of a group before any first atom of its phase: refused,
// naming its line.
TEST_F(PcrRigidAtoms, MemberBeforeItsGroupRefused) {
    const std::string atoms = "C2   C     0 0 0 1.0 1.0 0 0 0 0\n  0 0 0 0 0\n  1.5 1.0 -0.5\n  0 0 0\n";
    EXPECT_FALSE(read_phase(phase(atoms, 1)));
    EXPECT_EQ(position().rfind(at("C2   C"), 0), 0u) << position();
    bool said = false;
    for (const std::string& l : error_lines()) said = said || l.find("before the first atom") != std::string::npos;
    EXPECT_TRUE(said);
}

// The option N(P6) of a group's first atom is 1 to 5 (0 reads as 1, a
// negative sign asks for the detailed listing); any other is refused where
// it is read, naming the line, before the run opens its output.
TEST_F(PcrRigidAtoms, UnknownGroupOptionRefused) {
    const std::string group = "  0 0 0 0 0 0 0 0\n  2.0 90 0 0.25 0.5 0.75 10 0 1 -1\n  0 0 0 0 0 0 0\n";
    for (const char* p6 : {"6.0", "-7.0", "5.5"}) {
        SCOPED_TRACE(p6);
        const std::string atoms = std::string("C1   C     0 0 0 1.0 1.0 ") + p6 + " 30 45 0\n" + group;
        EXPECT_FALSE(read_phase(phase(atoms, 1)));
        EXPECT_EQ(position().rfind(at("C1   C"), 0), 0u) << position();
        bool said = false;
        for (const std::string& l : error_lines()) said = said || l.find("abs(P6) must be equal to") != std::string::npos;
        EXPECT_TRUE(said);
    }
    for (const char* p6 : {"5.0", "-1.01", "0.0"}) {
        SCOPED_TRACE(p6);
        const std::string atoms = std::string("C1   C     0 0 0 1.0 1.0 ") + p6 + " 30 45 0\n" + group;
        single_phase ph = phase(atoms, 1);
        if (std::string(p6) == "5.0") tls_records(ph, 1); // a TLS group takes its tensors
        EXPECT_TRUE(read_phase(ph)) << position();
    }
}

// A TLS group (P6 = 5) takes 21 further parameters of the phase, its T, L
// and S tensors, read from the TLS records: a phase whose Furth leaves a
// TLS group without them (before, its tensors were zeros and the run went
// on) is refused at the line of that group's first atom.
TEST_F(PcrRigidAtoms, TlsGroupWithoutItsTensorsRefused) {
    const std::string tail = "  0 0 0 0 0 0 0 0\n  2.0 90 0 0.25 0.5 0.75 10 0 1 -1\n  0 0 0 0 0 0 0\n";
    const std::string c1 = "C1   C     0 0 0 1.0 1.0 5.0 30 45 0\n" + tail;
    const std::string o1 = "O1   O     0 0 0 1.0 1.0 -5.0 30 45 0\n" + tail;
    struct row {
        std::string atoms;
        int nat, groups_given;
        std::string line, message;
    };
    const row rows[] = {
        {c1, 1, 0, "C1   C", "atom line of atom 1 of phase 1: TLS group 1 (P6 = 5) takes the further parameters 1 to 21"},
        {c1 + o1, 2, 1, "O1   O", "atom line of atom 2 of phase 1: TLS group 2 (P6 = 5) takes the further parameters 22 to 42"},
        {c1 + o1, 2, 2, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        single_phase ph = phase(r.atoms, r.nat);
        tls_records(ph, r.groups_given);
        if (r.message.empty()) {
            EXPECT_TRUE(read_phase(ph)) << position();
            continue;
        }
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(position(), at(r.line) + r.message + " (its T, L and S tensors), but the control line of the phase gives Furth = " +
                                  std::to_string(21 * r.groups_given));
    }
}

// Read, the angles turned to radians as the run set-up turns them, written
// and read again: the same degrees, values, codes, DEG and KIND; the data
// model keeps its radians after the writing (copies are converted), so a
// second writing gives the same text.
TEST_F(PcrRigidAtoms, WrittenAndReadAgainKeepsTheAngles) {
    const std::string atoms =
        "O    O     0.1 0.2 0.3 0.5 1.0 2 0 0 0 # free\n"
        "  11 21 31 0 0\n"
        "  0.004 0.003 0.002 0.001 0 0\n"
        "  41 51 0 0 0 0\n"
        "C1   C     0 0 0 1.0 1.0 1.0 30 45 0\n"
        "  0 0 0 0 0 0 61 71\n"
        "  0 0 0 0.25 0.5 0.75 10 0 1 0\n"
        "  0 0 0 81 91 0 0\n"
        "C2   C     0 0 0 1.2 1.0 0 0 0 0\n"
        "  0 0 0 101 0\n"
        "  1.4 109.5 -60\n"
        "  111 0 121\n"
        "N1   N     0 0 0 1.0 1.0 -5.0 0.2 0.3 0\n"
        "  0 0 0 0 0 0 0 0\n"
        "  1.3 0.5 0.25 0.1 0.2 0.3 0.4 0 0 2\n"
        "  0 0 0 0 0 0 0\n"
        "N2   N     0 0 0 1.0 1.0 0 0 0 0\n"
        "  0 0 0 0 0\n"
        "  1.1 0.7 0.9\n"
        "  0 0 0\n";
    single_phase ph = phase(atoms, 5);
    tls_records(ph, 1); // the tensors of the TLS group N1
    ASSERT_TRUE(read_phase(ph)) << position();
    auto model = [] {
        std::vector<double> v;
        for (int g = 1; g <= 5; ++g) {
            for (int k = 1; k <= 18; ++k) {
                v.push_back(qp::xl(g, k));
                v.push_back(qp::a(g, k));
            }
            v.push_back(qp::ikv(g));
            v.push_back(qp::imagr(g));
            v.push_back(qp::n_t(g));
        }
        return v;
    };
    const std::vector<double> read1 = model();
    const double r = 3.14159265358979323846 / 180.0;
    for (int k : {7, 8, 15, 10, 11}) qp::xl(2, k) = static_cast<float>(qp::xl(2, k) * r);
    for (int k : {10, 11}) qp::xl(3, k) = static_cast<float>(qp::xl(3, k) * r);
    const float radians = qp::xl(2, 7);
    rp::pcr_text out;
    ASSERT_TRUE(rp::missing_records().empty()) << rp::missing_records().front();
    ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
    EXPECT_FLOAT_EQ(qp::xl(2, 7), radians); // the model keeps radians
    rp::pcr_text again;
    ASSERT_TRUE(rp::build_pcr(again));
    const std::string t1 = out.joined();
    EXPECT_EQ(again.joined(), t1);
    ASSERT_TRUE(read(t1)) << position() << "\n" << t1;
    const std::vector<double> read2 = model();
    ASSERT_EQ(read1.size(), read2.size());
    for (std::size_t k = 0; k < read1.size(); ++k)
        EXPECT_NEAR(read1[k], read2[k], 1e-3 * std::fabs(read1[k]) + 6e-6) << k << "\n" << t1;
}

// The limits and step of a group angle held in radians (converted by the
// run set-up of an annealing run) are written in degrees; the model keeps
// its radians.
TEST_F(PcrRigidAtoms, AnnealingLimitsOfAnglesWrittenInDegrees) {
    single_file f;
    f.job["Nre"] = "1";
    f.job["Cry"] = "3";
    f.job["Job"] = "0";
    f.instrument_record = false;
    f.phases = "!Number of refined parameters\n   0\n" + integrated_phase().text() +
               " 1 10.0 80.0 2.5 0 ThRGB_C1\n 2.0 0.95 0.1 90 3 1 0\n 2 1 0 0 0\n 0 0\n";
    ASSERT_TRUE(read(f.text())) << position();
    const int p = qp::ili(1);
    const double r = 3.14159265358979323846 / 180.0;
    qp::vlim1(p) = static_cast<float>(qp::vlim1(p) * r);
    qp::vlim2(p) = static_cast<float>(qp::vlim2(p) * r);
    qp::dvx(1) = static_cast<float>(qp::dvx(1) * r);
    qp::vl_ch(1) = true;
    const float low = qp::vlim1(p);
    rp::pcr_text out;
    ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
    EXPECT_FLOAT_EQ(qp::vlim1(p), low);
    bool found = false;
    for (const std::string& line : out.records)
        found = found || line.find("     10.0000     80.0000      2.5000") != std::string::npos;
    EXPECT_TRUE(found) << out.joined();
}

} // namespace
