// qm_restraints: the set-up listing of the soft restraints of a phase, with
// the operator texts of both rotation families and the temperature
// conditions of the moment restraints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Restraints.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace ktr = krsl_text_records;
using quelmark_test::dump;

// Checks the text that soft_restraints_setup writes for the distance, angle and moment restraints
// of one phase, and the flag it leaves on each moment restraint. A test fills the shared qp
// arrays, then run() calls the set-up with units 7 and 8 open on two files and hands back the
// lines of the first; the shorter summary is read from run.sum. The arrays keep their contents
// between calls of run(), so a test that calls it again has to clear the counts it no longer
// wants.
class SoftRestraintSetUp : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 4);
        qp::nphase = 2;
        for (int ph = 1; ph <= 2; ++ph) qp::ndic(ph) = qp::nangc(ph) = qp::nmagc(ph) = 0;
    }
    static void distance(int ph, int k, const char* a, const char* b, int op, float t1, float t2, float t3, float d,
                         float s) {
        // The count becomes the highest k given, so slots can be filled in any order, but a
        // skipped k would be counted without having been set.
        qp::ndic(ph) = std::max(qp::ndic(ph), k);
        qp::catod(1, k, ph) = a;
        qp::catod(2, k, ph) = b;
        qp::isymc(k, ph) = op;
        qp::transl(1, k, ph) = t1;
        qp::transl(2, k, ph) = t2;
        qp::transl(3, k, ph) = t3;
        qp::dio(k, ph) = d;
        qp::sdio(k, ph) = s;
    }
    std::vector<std::string> run(int ph) {
        // "replace" empties both files, so a second run() in one test does not see the lines of
        // the first. Both units are closed before the file is read back, so that all the output is
        // in it.
        EXPECT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        EXPECT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        qm_restraints::soft_restraints_setup(ph);
        ktr::close_unit(7);
        ktr::close_unit(8);
        return file_lines("run.out");
    }
};

TEST_F(SoftRestraintSetUp, DistancesAnglesAndMomentsOfACubicFamilyPhase) {
    distance(1, 1, "Fe1", "O1", -3, 1.0f, 0.0f, 0.5f, 2.0f, 0.01f);
    qp::nangc(1) = 1;
    qp::catoa(1, 1, 1) = "O1";
    qp::catoa(2, 1, 1) = "Fe1";
    qp::catoa(3, 1, 1) = "O2";
    qp::isymca(1, 1, 1) = 1;
    qp::isymca(2, 1, 1) = -3;
    // The six values are two translations in a row: 1 to 3 for the second atom, 4 to 6 for the
    // third. m = 5 is therefore the y part of the third atom, listed as { 0 1 0 }.
    for (int m = 1; m <= 6; ++m) qp::transla(m, 1, 1) = m == 5 ? 1.0f : 0.0f;
    qp::angl(1, 1) = 90.0f;
    qp::scang(1, 1) = 0.5f;
    qp::nmagc(1) = 2;
    qp::cmatom(1, 1) = "Fe1";
    qp::smo(1, 1) = 4.5f;
    qp::ssmo(1, 1) = 0.1f;
    qp::cond_momc(1, 1) = "T<100";
    qp::cmatom(2, 1) = "Fe2";
    qp::smo(2, 1) = 3.0f;
    qp::ssmo(2, 1) = 0.2f;
    qp::cond_momc(2, 1) = "none";
    qp::noapply_momc(2, 1) = 1;  // decided again here
    // At 150 the condition "T<100" fails, while "none" sets no limit, so the two moments end
    // differently.
    qp::tsamp(1) = 150.0f;
    const std::vector<std::string> l = run(1);
    // Operator -3: the cubic rotation 3 times -1, entry 27 of the table.
    const std::vector<std::string> expected = {
        "",
        " => Constraints on distances for phase  1",
        "",
        "    Distance between Fe1 and O1 is   2.00000 with standard error:   0.01000",
        " -> The following operation will be applied to the second atom:",
        "    ITnum  Rotation part       Associated Translation",
        "     (27)     ( x,-y, z) + {  1.0000  0.0000  0.5000}",
        "",
        " => Constraints on angles for phase  1",
        "",
        "    Angle between atoms O1, Fe1 and O2 is  90.00000 with standard error:   0.50000",
        " -> The following operation will be applied to the second and third atoms:",
        "    ITnum  Rotation part       Associated Translation",
        "     ( 1)     ( x, y, z) + {  0.0000  0.0000  0.0000}",
        "     (27)     ( x,-y, z) + {  0.0000  1.0000  0.0000}",
        "",
        " => Constraints on magnetic moments for phase  1",
        "    Moment of Fe1 is    4.500 with standard error:  0.10000",
        "",
        "         Applied if:  T<100  => NOT applied!",
        "    Moment of Fe2 is    3.000 with standard error:  0.20000",
        "",
        "         Applied if:  none  => Applied!",
    };
    EXPECT_EQ(l, expected) << dump(l);
    // The flag has the opposite sense to the text: true goes with "NOT applied!".
    EXPECT_TRUE(qp::noapply_momc(1, 1));
    EXPECT_FALSE(qp::noapply_momc(2, 1));
    // The summary replaces the operator lines by a pointer to the output file and drops the blank
    // lines around the titles, but keeps the one before each condition.
    const std::vector<std::string> summary = {
        " => Constraints on distances for phase  1",
        "    Distance between Fe1 and O1 is   2.00000 with standard error:   0.01000",
        "    (See output file *.OUT for symmetry details)",
        " => Constraints on angles for phase  1",
        "    Angle between atoms O1, Fe1 and O2 is  90.00000 with standard error:   0.50000",
        "    (See output file *.OUT for symmetry details)",
        " => Constraints on magnetic moments for phase  1",
        "    Moment of Fe1 is    4.500 with standard error:  0.10000",
        "",
        "         Applied if:  T<100  => NOT applied!",
        "    Moment of Fe2 is    3.000 with standard error:  0.20000",
        "",
        "         Applied if:  none  => Applied!",
    };
    EXPECT_EQ(file_lines("run.sum"), summary) << dump(file_lines("run.sum"));
}

// Operator numbers above 24 belong to the hexagonal family: 30 - 24 = 6 is the entry, and the
// minus sign adds 12, giving 18. In the cubic family the sign adds 24, so -3 is 24 + 3 = 27.
TEST_F(SoftRestraintSetUp, HexagonalOperatorsAndMomentConditions) {
    // -30 is entry 18 of the hexagonal table, 30 entry 6.
    distance(2, 1, "Al", "O", -30, 0.0f, 0.0f, 0.0f, 1.97f, 0.01f);
    distance(2, 2, "Al", "O", 30, 0.0f, -1.0f, 0.0f, 1.86f, 0.02f);
    const std::vector<std::string> l = run(2);
    // Three heading lines and four for each distance make 3 + 2 * 4 = 11, with the operators last
    // in each group, at indices 6 and 10. The assertion stops the test before a shorter listing is
    // indexed past its end.
    ASSERT_EQ(l.size(), 11u) << dump(l);
    EXPECT_EQ(l[6], "     (18) (-x+y,-x  ,-z) + {  0.0000  0.0000  0.0000}") << dump(l);
    EXPECT_EQ(l[10], "     ( 6) ( x-y, x  , z) + {  0.0000 -1.0000  0.0000}") << dump(l);

    // T>10 applies above 10, T<10 below; T>0 and a text not starting with
    // "T" always apply.
    const struct {
        float t;
        const char* cond;
        // The limit itself is outside: 10 does not satisfy "T>10". "T>x" has no readable number
        // and applies, as "T>0" does.
        bool applied;
    } cases[] = {{5, "T>10", false}, {15, "T>10", true}, {5, "T<10", true}, {15, "T<10", false},
                 {5, "T>0", true},   {5, "t>10", true},  {5, "T>x", true},  {10, "T>10", false}};
    // Without the distances, the next listings of phase 2 hold its moment restraint alone.
    qp::ndic(2) = 0;
    qp::nmagc(2) = 1;
    qp::cmatom(1, 2) = "Fe";
    qp::smo(1, 2) = 1.0f;
    qp::ssmo(1, 2) = 0.1f;
    for (const auto& c : cases) {
        qp::tsamp(1) = c.t;
        qp::cond_momc(1, 2) = c.cond;
        const std::vector<std::string> m = run(2);
        // The flag is left over from the case before, and the expected value changes in both
        // directions along the list, so a set-up that only ever set it or only ever cleared it
        // would fail.
        EXPECT_EQ(static_cast<bool>(qp::noapply_momc(1, 2)), !c.applied) << c.t << " " << c.cond;
        EXPECT_TRUE(quelmark_test::has_line(m, std::string("         Applied if:  ") + c.cond +
                                                   (c.applied ? "  => Applied!" : "  => NOT applied!")))
            << dump(m);
    }
}

} // namespace
