// The modulation of a superspace phase (Jbt 7) after its profile block: the
// number of q-coefficient sets (N_QC) and the sets (the lines after
// Q_COEFF) from the group block, then each modulation vector with its
// number of harmonics and satellite limit, and its code line; more than
// three vectors, more sets than an atom's harmonics, sets missing from
// the group block, and vectors or codes that the operators of the group do
// not map as their internal rows say are refused at their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;

class PcrModulationVectors : public phase_test {
protected:
    bool read_modulation(const std::string& nvk, const std::string& block, const std::string& vectors,
                         const single_file& f = single_file(),
                         const std::string& atoms = "Fe1 FE 0 0 0 0 0.5 1 0 0\n 0 0 0 0 0\n") {
        single_phase ph;
        ph.control["Jbt"] = "7";
        ph.control["Nat"] = "1";
        ph.control["Nvk"] = nvk;
        ph.group = "SSG-phase 1.1 <-- superspace group\n" + block;
        ph.atoms = "!Atom Typ Max_Qcoeff X Y Z Biso Occ N_type Spc\n" + atoms;
        ph.tail = vectors;
        return read_phase(ph, f);
    }
    const krsl_test::scoped_environment quelmark_dir{"QUELMARK", KRSL_QUELMARK_DIR};
};

TEST_F(PcrModulationVectors, SetsAndVectorsRead) {
    const std::string block = "DIMD 1\nN_QC 2\nKVEC 0 0 0.3\nQ_COEFF\n 1\n 2\nGENR -x1,-x2,-x3,-x4\n";
    const std::string vectors = "! Propagation vectors:\n"
                                "   0.0000000   0.0000000   0.3000000     2    0.6000  <-- Propagation Vector, "
                                "nharm, sintl_lim  1\n"
                                "    0.000000    0.000000   31.000000\n";
    ASSERT_TRUE(read_modulation("1", block, vectors)) << position();
    const auto& k = qp::kinfo(1);
    EXPECT_EQ(k.nk, 1);
    ASSERT_EQ(k.nq, 2);
    EXPECT_EQ(k.q_coeff(1, 1), 1);
    EXPECT_EQ(k.q_coeff(1, 2), 2);
    EXPECT_EQ(k.nharm(1), 2);
    EXPECT_FLOAT_EQ(k.sintlim(1), 0.6f);
    EXPECT_FLOAT_EQ(qp::pvk(1, 1, 3), 0.3f);
    EXPECT_FLOAT_EQ(qp::avk(1, 1, 3), 31.0f);
}

// A modulation vector without q-coefficient sets gives a list without
// satellites: the reading goes on and the console says so, once.
TEST_F(PcrModulationVectors, VectorsWithoutSetsWarned) {
    const std::string one = "  0 0 0.3  1  0.5\n  0 0 0\n";
    ASSERT_TRUE(read_modulation("1", "DIMD 1\nKVEC 0 0 0.3\nGENR -x1,-x2,-x3,-x4\n", one)) << position();
    EXPECT_EQ(qp::kinfo(1).nq, 0);
    const std::string warning = " =>  Warning!!, the superspace phase 1 has 1 modulation vector(s) but no "
                                "q-coefficient sets (N_QC): it has no satellite reflections";
    int seen = 0;
    for (const std::string& m : messages()) seen += m == warning ? 1 : 0;
    EXPECT_EQ(seen, 1);
    catch_messages(); // a fresh message file for the phase with its set
    ASSERT_TRUE(read_modulation("1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\nGENR -x1,-x2,-x3,-x4\n", one))
        << position();
    for (const std::string& m : messages()) EXPECT_EQ(m.find("no q-coefficient sets"), std::string::npos) << m;
}

TEST_F(PcrModulationVectors, BadModulationRefused) {
    const std::string gen = "GENR -x1,-x2,-x3,-x4\n";
    const std::string one = "  0 0 0.3  1  0.5\n  0 0 0\n";
    struct case_type {
        const char* name;
        std::string nvk, block, vectors, message;
    };
    const std::vector<case_type> cases = {
        {"more sets than harmonics", "1", "DIMD 1\nN_QC 5\nKVEC 0 0 0.3\n" + gen, one,
         " Wrong number of q-coefficient sets (N_qc): 5"},
        {"sets without their lines", "1", "DIMD 1\nN_QC 2\nKVEC 0 0 0.3\n" + gen, one,
         " The q-coefficients of the 2 sets (Q_COEFF lines) are missing"},
        {"a set that does not read", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n" + gen, one,
         " The q-coefficients of set 1 do not read"},
        {"a set of zeros", "1", "DIMD 1\nN_QC 2\nKVEC 0 0 0.3\nQ_COEFF\n 1\n 0\n" + gen, one,
         " The q-coefficients of set 2 are all zero"},
        {"more harmonics than an atom carries", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\n" + gen,
         "  0 0 0.3  5  0.5\n  0 0 0\n", " Wrong number of harmonics of modulation vector 1: 5"},
        // No satellite below a limit of 0: the harmonics would have no
        // reflection, and their refined coefficients no derivative.
        {"a satellite limit of 0", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\n" + gen,
         "  0 0 0.3  1  0\n  0 0 0\n", " The satellite limit of modulation vector 1 is 0.0000: no satellite would be made"},
        {"a negative satellite limit", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\n" + gen,
         "  0 0 0.3  1  -0.5\n  0 0 0\n",
         " The satellite limit of modulation vector 1 is -0.5000: no satellite would be made"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_modulation(c.nvk, c.block, c.vectors));
        const std::vector<std::string> e = error_lines();
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.front(), c.message);
        // A limit is refused at the vector's line, a set at its own line.
        if (c.message.find("satellite limit") != std::string::npos)
            EXPECT_EQ(position().rfind(at(c.vectors.substr(0, c.vectors.find('\n'))) + "modulation vector 1 of phase 1", 0),
                      0u)
                << position();
    }
}

// The satellites come from the q-coefficient sets alone, whatever number
// of harmonics (nharm) the vector line gives: a set of a higher order on a
// vector (one set of order 2 on a vector of 1 harmonic, which is right when
// nharm counts the sets; 50; -2 on the second vector; 1 on a vector of 0
// harmonics) is read, the sets as given, and named at its line of the
// group block in a warning on the console and the listing.
TEST_F(PcrModulationVectors, SetsBeyondTheHarmonicsOfTheirVectorRead) {
    const std::string gen = "GENR -x1,-x2,-x3,-x4\n";
    struct case_type {
        const char* name;
        std::string nvk, block, vectors, set_line, warning;
        int set, vector, coefficient;
    };
    const std::vector<case_type> cases = {
        {"one set of order 2 on a vector of 1 harmonic", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 2\n" + gen,
         "  0 0 0.3  1  0.5\n  0 0 0\n", " 2", "the q-coefficient 2 of set 1 is beyond the 1 harmonic(s)", 1, 1, 2},
        {"a set of order 50", "1", "DIMD 1\nN_QC 2\nKVEC 0 0 0.3\nQ_COEFF\n 1\n 50\n" + gen,
         "  0 0 0.3  2  0.5\n  0 0 0\n", " 50", "the q-coefficient 50 of set 2 is beyond the 2 harmonic(s)", 2, 1, 50},
        {"a negative set beyond the second vector's harmonics", "2",
         "DIMD 2\nN_QC 2\nKVEC 0 0 0.3\nKVEC 0.2 0 0\nQ_COEFF\n 1 0\n 0 -2\nGENR -x1,-x2,-x3,-x4,-x5\n",
         "  0 0 0.3  1  0.5\n  0 0 0\n  0.2 0 0  1  0.5\n  0 0 0\n", " 0 -2",
         "the q-coefficient -2 of set 2 is beyond the 1 harmonic(s)", 2, 2, -2},
        {"a set on a vector of no harmonics", "1", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\n" + gen,
         "  0 0 0.3  0  0.5\n  0 0 0\n", " 1", "the q-coefficient 1 of set 1 is beyond the 0 harmonic(s)", 1, 1, 1},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        ASSERT_TRUE(read_modulation(c.nvk, c.block, c.vectors)) << position();
        EXPECT_EQ(qp::kinfo(1).q_coeff(c.vector, c.set), c.coefficient);
        int warnings = 0;
        for (const std::string& m : messages()) {
            if (m.find("harmonic(s) that modulation vector") == std::string::npos) continue;
            ++warnings;
            // (the line of the set: the first line that is the set alone)
            int line = 0;
            const std::vector<std::string> v = lines_of(text);
            for (std::size_t k = 0; k < v.size() && line == 0; ++k)
                if (v[k] == c.set_line) line = static_cast<int>(k) + 1;
            EXPECT_EQ(m.rfind(" => xx.pcr, line " + std::to_string(line) + ": WARNING: " + c.warning +
                                  " that modulation vector " + std::to_string(c.vector) + " gives at line ",
                              0),
                      0u)
                << m;
        }
        EXPECT_EQ(warnings, 1);
    }
}

// A set whose offset sum m_i q_i is a vector of the reciprocal lattice (50 q
// of q = (0, 0, 0.3), 2 q of q = (0, 0, 1/2)) still makes satellites: the
// generator adds sigma m to every main reflection h, and (h, m) lies at h +
// sum m_i q_i, scattered by the set's coefficients wherever its s is within
// the satellite limit.  Its refined Fourier coefficients have derivatives
// and are read with their codes, as those of a set of order 2 on a vector
// of 1 harmonic.
TEST_F(PcrModulationVectors, RefinedCoefficientsOfASetOnTheLatticeRead) {
    const std::string gen = "GENR -x1,-x2,-x3,-x4\n";
    const auto atom = [](int harmonics, const std::string& codes) {
        std::string t = "Fe1 MFE3 " + std::to_string(harmonics) + " 0 0 0 0.4 1 1 0\n 0 0 0 0 0\n"
                        "  MagM0 0 0 0\n   0 0 0\n";
        for (int h = 1; h <= harmonics; ++h)
            t += "  Mcs" + std::to_string(h) + " 1.5 0 0 0 0 0\n   " + (h == harmonics ? codes : "0 0 0 0 0 0") + "\n";
        return t;
    };
    struct case_type {
        const char* name;
        std::string block, vectors, atoms;
        int set, slot;
        float code;
    };
    const std::vector<case_type> cases = {
        {"order 50 of q = (0, 0, 0.3)", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 50\n" + gen,
         "  0 0 0.3  1  0.5\n  0 0 0\n", atom(1, "21.00 0 0 0 0 0"), 1, 1, 21.0f},
        {"order 2 of q = (0, 0, 1/2), within the harmonics", "DIMD 1\nN_QC 2\nKVEC 0 0 0.5\nQ_COEFF\n 1\n 2\n" + gen,
         "  0 0 0.5  2  0.5\n  0 0 0\n", atom(2, "0 0 0 -31.00 0 0"), 2, 4, -31.0f},
        {"orders 1 and -1 of two vectors whose sum is (0, 0, 1)",
         "DIMD 2\nN_QC 1\nKVEC 0 0 0.3\nKVEC 0 0 -0.7\nQ_COEFF\n 1 -1\nGENR -x1,-x2,-x3,-x4,-x5\n",
         "  0 0 0.3  1  0.5\n  0 0 0\n  0 0 -0.7  1  0.5\n  0 0 0\n", atom(1, "21.00 0 0 0 0 0"), 1, 1, 21.0f},
        {"order 2 of q = (0, 0, 0.3) on 1 harmonic", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 2\n" + gen,
         "  0 0 0.3  1  0.5\n  0 0 0\n", atom(1, "21.00 0 0 0 0 0"), 1, 1, 21.0f},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string nvk = c.vectors.find("-0.7") != std::string::npos ? "2" : "1";
        ASSERT_TRUE(read_modulation(nvk, c.block, c.vectors, single_file(), c.atoms)) << position();
        EXPECT_EQ(qp::a(1, qp::moment_modulation_slot(c.set, c.slot)), c.code);
    }
}

// One satellite limit, the largest of the vectors, serves every set: a
// vector of limit 0 beside one of 0.5 still has its satellites, and only a
// phase whose vectors all have limits of 0 or below is refused, at the
// line of its last vector.
TEST_F(PcrModulationVectors, LargestSatelliteLimitServesEverySet) {
    const std::string block =
        "DIMD 2\nN_QC 2\nKVEC 0 0 0.3\nKVEC 0.2 0 0\nQ_COEFF\n 1 0\n 0 1\nGENR -x1,-x2,-x3,-x4,-x5\n";
    struct case_type {
        const char* name;
        std::string first, second;
        bool read;
    };
    const std::vector<case_type> cases = {
        {"the second vector of limit 0", "  0 0 0.3  1  0.5\n", "  0.2 0 0  1  0\n", true},
        {"the first vector of limit 0", "  0 0 0.3  1  0\n", "  0.2 0 0  1  0.5\n", true},
        {"both of limit 0", "  0 0 0.3  1  0\n", "  0.2 0 0  1  0\n", false},
        {"one of limit 0, one negative", "  0 0 0.3  1  -0.5\n", "  0.2 0 0  1  0\n", false},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        const bool read = read_modulation("2", block, c.first + "  0 0 0\n" + c.second + "  0 0 0\n");
        EXPECT_EQ(read, c.read) << position();
        if (c.read) {
            EXPECT_FLOAT_EQ(std::max(qp::kinfo(1).sintlim(1), qp::kinfo(1).sintlim(2)), 0.5f);
            continue;
        }
        const std::vector<std::string> e = error_lines();
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e[0], " The satellite limit of modulation vector 2 is 0.0000: no satellite would be made");
        EXPECT_EQ(e[1], " no modulation vector of the phase has a limit above 0 (the largest limit serves every set)");
        EXPECT_EQ(position().rfind(at(c.second.substr(0, c.second.size() - 1)) + "modulation vector 2 of phase 1", 0),
                  0u)
            << position();
    }
}

// The special reflections of a superspace phase carry h k l and one
// satellite index per modulation vector: with two vectors five integers,
// then the five value and code pairs.
TEST_F(PcrModulationVectors, SpecialReflectionsCarryEverySatelliteIndex) {
    const std::string block =
        "DIMD 2\nN_QC 2\nKVEC 0 0 0.3\nKVEC 0.2 0 0\nQ_COEFF\n 1 0\n 0 1\nGENR -x1,-x2,-x3,-x4,-x5\n";
    const std::string vectors = "   0 0 0.3  1  0.5\n  0 0 0\n   0.2 0 0  1  0.5\n  0 0 0\n";
    single_phase ph;
    ph.control["Jbt"] = "7";
    ph.control["Nat"] = "1";
    ph.control["Nvk"] = "2";
    ph.control["More"] = "1";
    ph.more = {{"Nsp_Ref", "2"}};
    ph.group = "SSG-phase 1.1 <-- superspace group\n" + block;
    ph.atoms = "!Atom Typ Max_Qcoeff X Y Z Biso Occ N_type Spc\nFe1 FE 0 0 0 0 0.5 1 0 0\n 0 0 0 0 0\n";
    ph.tail = " 1 0 2 -1 1  0.1 0 0.2 0 0 0 0 0 0.5 11\n"
              " 0 0 0  1 -1  1.1 0 1.2 0 0 0 0 0 1.5 21\n" +
              vectors;
    ASSERT_TRUE(read_phase(ph)) << position();
    ASSERT_TRUE(qp::hkl_sp.allocated());
    ASSERT_GE(qp::hkl_sp.ubound(1), 5);
    const int want[2][5] = {{1, 0, 2, -1, 1}, {0, 0, 0, 1, -1}};
    for (int r = 1; r <= 2; ++r)
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(qp::hkl_sp(k, r, 1, 1), want[r - 1][k - 1]) << r << " " << k;
    const int base = qp::lastused(1);
    for (int r = 1; r <= 2; ++r) {
        const int s = base + 5 * (r - 1);
        EXPECT_FLOAT_EQ(qp::par(1, s + 1, 1), 0.1f + (r - 1)) << r;
        EXPECT_FLOAT_EQ(qp::par(1, s + 2, 1), 0.2f + (r - 1)) << r;
        EXPECT_FLOAT_EQ(qp::par(1, s + 5, 1), 0.5f + (r - 1)) << r;
        EXPECT_FLOAT_EQ(qp::apar(1, s + 5, 1), 10.0f * r + 1.0f) << r;
    }
    EXPECT_EQ(qp::kinfo(1).nk, 2);
    EXPECT_FLOAT_EQ(qp::pvk(1, 2, 1), 0.2f);
}

// A fourth modulation vector is refused naming the phase's control line,
// where Nvk is given, not the line the reader had reached when it learned
// from the group block that the phase is in superspace.
TEST_F(PcrModulationVectors, FourthVectorRefusedAtTheControlLine) {
    const std::string one = "  0 0 0.3  1  0.5\n  0 0 0\n";
    EXPECT_FALSE(read_modulation("4", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1\nGENR -x1,-x2,-x3,-x4\n",
                                 one + one + one + one));
    const std::vector<std::string> e = error_lines();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.front(), " A superspace phase has at most 3 modulation vectors");
    const int control = line_of("!Nat") + 1;
    ASSERT_GT(control, 1);
    EXPECT_EQ(e.back(), " => xx.pcr, line " + std::to_string(control) +
                            ": control line of phase 1 gives Nvk = 4; the limit is 3");
}

// An operator [R_E 0; R_M R_I] of the group keeps the satellites of q only
// when q R_E = R_M + R_I q: a twofold axis along c keeps q = (0, 0, 0.3) with
// x4 -> x4, the mirror across c with x4 -> -x4, a twofold axis along b
// (0.1, 0, 0.3) with x4 -> -x4 but not (0.1, 0.2, 0.3); q = (1/2, 0, 0.3)
// under the twofold axis along c needs R_M = (-1, 0, 0) (-x1,-x2,x3,-x1+x4).
// A vector that breaks the relation, codes that move it off the relation, or
// a group of another number of internal dimensions than the phase's
// vectors are refused at the vector's line, and so is a vector of the
// reciprocal lattice (0 0 0 among them; in a centred cell only the integer
// vectors q with q.t - t4 an integer at every centring (t, t4), t4 the shift
// of x4), whose satellites are main reflections.
TEST_F(PcrModulationVectors, VectorsTheGroupDoesNotAllowRefused) {
    const std::string sets = "N_QC 1\nQ_COEFF\n 1\n";
    const std::string refused = " The modulation vector 1 ";
    struct case_type {
        const char* name;
        std::string genr, vectors, message;
    };
    const std::vector<case_type> cases = {
        {"2z with x4", "-x1,-x2,x3,x4", "  0 0 0.3  1  0.5\n  0 0 0\n", ""},
        {"2z with -x4", "-x1,-x2,x3,-x4", "  0 0 0.3  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,0.3000) is not one the superspace group of phase 1 allows"},
        {"mz with -x4", "x1,x2,-x3,-x4", "  0 0 0.3  1  0.5\n  0 0 0\n", ""},
        {"mz with x4", "x1,x2,-x3,x4", "  0 0 0.3  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,0.3000) is not one the superspace group of phase 1 allows"},
        {"2y, q in the plane", "-x1,x2,-x3,-x4", "  0.1 0 0.3  1  0.5\n  0 0 0\n", ""},
        {"2y, q off the plane", "-x1,x2,-x3,-x4", "  0.1 0.2 0.3  1  0.5\n  0 0 0\n",
         refused + "(0.1000,0.2000,0.3000) is not one the superspace group of phase 1 allows"},
        {"2z, q at the zone face with R_M", "-x1,-x2,x3,-x1+x4", "  0.5 0 0.3  1  0.5\n  0 0 0\n", ""},
        {"2z, q at the zone face without R_M", "-x1,-x2,x3,x4", "  0.5 0 0.3  1  0.5\n  0 0 0\n",
         refused + "(0.5000,0.0000,0.3000) is not one the superspace group of phase 1 allows"},
        {"q = 0", "-x1,-x2,-x3,-x4", "  0 0 0  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,0.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"q a lattice vector", "-x1,-x2,-x3,-x4", "  0 1 -2  1  0.5\n  0 0 0\n",
         refused + "(0.0000,1.0000,-2.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        // In a centred cell an integer vector need not be a lattice vector:
        // (1,0,0) of the I cell is a point of its zone boundary, whose
        // satellites stand where the centring extinguishes main reflections.
        {"I cell, q = (1,0,0)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3+1/2,x4", "  1 0 0  1  0.5\n  0 0 0\n", ""},
        {"I cell, q = (0,0,1)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3+1/2,x4", "  0 0 1  1  0.5\n  0 0 0\n", ""},
        {"I cell, q = (1,1,0)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3+1/2,x4", "  1 1 0  1  0.5\n  0 0 0\n",
         refused + "(1.0000,1.0000,0.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"C cell, q = (1,0,0)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3,x4", "  1 0 0  1  0.5\n  0 0 0\n", ""},
        {"C cell, q = (0,0,1)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3,x4", "  0 0 1  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,1.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"F cell, q = (1,0,0)", "-x1,-x2,-x3,-x4\nGENR x1,x2+1/2,x3+1/2,x4\nGENR x1+1/2,x2,x3+1/2,x4",
         "  1 0 0  1  0.5\n  0 0 0\n", ""},
        {"F cell, q = (1,1,1)", "-x1,-x2,-x3,-x4\nGENR x1,x2+1/2,x3+1/2,x4\nGENR x1+1/2,x2,x3+1/2,x4",
         "  1 1 1  1  0.5\n  0 0 0\n",
         refused + "(1.0000,1.0000,1.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        // A centring that shifts x4 (t, t4) allows a satellite h + q where
        // h.t + t4 is an integer: with t4 = 1/2 the satellites of (1,1,0) of
        // the I cell stand where the centring extinguishes the main
        // reflections, those of (0,0,1) on the main reflections it allows.
        {"I cell with x4+1/2, q = (1,1,0)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3+1/2,x4+1/2",
         "  1 1 0  1  0.5\n  0 0 0\n", ""},
        {"I cell with x4+1/2, q = (0,0,1)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3+1/2,x4+1/2",
         "  0 0 1  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,1.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"C cell with x4+1/2, q = (0,0,1)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3,x4+1/2",
         "  0 0 1  1  0.5\n  0 0 0\n", ""},
        {"C cell with x4+1/2, q = (1,0,0)", "-x1,-x2,-x3,-x4\nGENR x1+1/2,x2+1/2,x3,x4+1/2",
         "  1 0 0  1  0.5\n  0 0 0\n",
         refused + "(1.0000,0.0000,0.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        // With time reversal the shift of x4 puts the magnetic satellites
        // of such a vector on the main reflections: x4+1/2 with time
        // reversal leaves (0,0,1) a lattice vector, and the I anti-centring
        // that shifts x4 counts by its translation alone.
        {"x4+1/2 with time reversal, q = (0,0,1)", "-x1,-x2,-x3,-x4,1\nGENR x1,x2,x3,x4+1/2,-1",
         "  0 0 1  1  0.5\n  0 0 0\n",
         refused + "(0.0000,0.0000,1.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"I anti-centring with x4+1/2, q = (1,1,0)", "-x1,-x2,-x3,-x4,1\nGENR x1+1/2,x2+1/2,x3+1/2,x4+1/2,-1",
         "  1 1 0  1  0.5\n  0 0 0\n",
         refused + "(1.0000,1.0000,0.0000) is a vector of the reciprocal lattice: its satellites would be main "
                   "reflections"},
        {"2z, gamma refined", "-x1,-x2,x3,x4", "  0 0 0.3  1  0.5\n  0 0 31\n", ""},
        {"2z, alpha refined", "-x1,-x2,x3,x4", "  0 0 0.3  1  0.5\n  31 0 31\n",
         " The codes of the modulation vectors of phase 1 move them by parameter 3 off the vectors the superspace "
         "group allows"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        const bool read = read_modulation("1", "DIMD 1\n" + sets + "KVEC 0 0 0.3\nGENR " + c.genr + "\n", c.vectors);
        if (c.message.empty()) {
            EXPECT_TRUE(read) << position();
            continue;
        }
        EXPECT_FALSE(read);
        const std::vector<std::string> e = error_lines();
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e.front(), c.message);
        // The line of the vector (or of its codes) in the file.
        const int vector_line = line_of(c.vectors.substr(0, c.vectors.find('\n')));
        ASSERT_GT(vector_line, 1);
        const int line = vector_line + (c.message.find("codes") != std::string::npos ? 1 : 0);
        EXPECT_NE(e.back().find("xx.pcr, line " + std::to_string(line) + ": modulation vector 1 of phase 1"),
                  std::string::npos)
            << e.back();
    }
    // A (3+1)-dimensional group for two vectors.
    EXPECT_FALSE(read_modulation("2", "DIMD 1\nN_QC 1\nKVEC 0 0 0.3\nQ_COEFF\n 1 0\nGENR -x1,-x2,-x3,-x4\n",
                                 "  0 0 0.3  1  0.5\n  0 0 0\n  0.2 0 0  1  0.5\n  0 0 0\n"));
    const std::vector<std::string> e = error_lines();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front(),
              " The superspace group of phase 1 has 1 internal dimension(s) and the phase gives 2 modulation vector(s)");
}

// With automatic codes (Aut 1) a bare code gets its parameter number once
// the file is read, one number to each component: q = (0.1, 0.1, 0.3) under
// x2,x1,x3,x4 may move only with qx = qy, so a bare code on qx alone, or bare
// codes on qx and qy (two parameters), would refine q off what the group
// allows, and are refused at the code line; qx and qy under one number are
// taken, and without automatic codes a bare code is a fixed value.
TEST_F(PcrModulationVectors, BareCodesCheckedAsTheAutomaticCodesNumberThem) {
    rp::pcr_stages.set_symmetryconstraints = quelmark_codes::set_symmetryconstraints;
    const std::string block = "DIMD 1\nN_QC 1\nKVEC 0.1 0.1 0.3\nQ_COEFF\n 1\nGENR x2,x1,x3,x4\n";
    struct case_type {
        const char* name;
        std::string aut, codes;
        bool refused;
    };
    const std::vector<case_type> cases = {
        {"qx alone, bare", "1", "1 0 0", true},
        {"qx and qy, bare", "1", "1 1 0", true},
        {"qx and qy, one number", "1", "11 11 0", false},
        {"qz alone, bare", "1", "0 0 1", false},
        {"qx alone, bare, Aut 0", "0", "1 0 0", false},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        single_file f;
        f.job["Aut"] = c.aut;
        const std::string vectors = "  0.1 0.1 0.3  1  0.5\n  " + c.codes + "\n";
        const bool read = read_modulation("1", block, vectors, f);
        if (!c.refused) {
            EXPECT_TRUE(read) << position();
            continue;
        }
        EXPECT_FALSE(read);
        const std::vector<std::string> e = error_lines();
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e.front().rfind(" The codes of the modulation vectors of phase 1 move", 0), 0u) << e.front();
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("  0.1 0.1 0.3  1") + 1) +
                                  ": modulation vector 1 of phase 1 (codes)");
    }
}

} // namespace

