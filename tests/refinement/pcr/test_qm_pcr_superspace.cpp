// The group block of a superspace phase (Jbt 7) in a control file: the
// superspace group and its average group are built from the block's
// keyword lines (GENR lines, SPGR with KVEC, SHUBGR with KVEC), and the run
// goes on past the modulated atoms; a block
// that gives no group, or a group number without the superspace-group
// database, stops the run with the library's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Quelmark_Sub.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrSuperspacePhase : public pcr_test {
protected:
    void SetUp() override {
        pcr_test::SetUp();
        quelmark_sub::run_stages = quelmark_sub::built_stages();
        quelmark_sub::run_stages.write_out = [] { std::exit(7); }; // never reached
        rp::pcr_stages = rp::pcr_stages_type{};
    }
    // A file whose phase 1 is a superspace phase with the given group block
    // (after its first line) and one atom.
    static std::string file_with(const std::string& block) {
        single_phase ph;
        ph.control["Jbt"] = "7";
        ph.control["Nat"] = "1";
        ph.group = "SSG-phase 1.1 <-- superspace group\n" + block;
        ph.atoms = "!Atom Typ Max_Qcoeff X Y Z Biso Occ N_type Spc\nFe1 FE 0 0 0 0 0.5 1 0 0\n 0 0 0 0 0\n";
        single_section section;
        section.phases = {ph.text()};
        single_file f;
        f.phases = section.text();
        return f.text();
    }
    const krsl_test::scoped_environment quelmark_dir{"QUELMARK", KRSL_QUELMARK_DIR};
};

TEST_F(PcrSuperspacePhase, GroupBlockReadAndTheModulatedAtoms) {
    // The atoms are read; the run stops at the next stage this test leaves out.
    const std::string modulated =
        " => Not yet available in this build of Quelmark: the symmetry constraints of the refinement codes (VARY/FIX "
        "instructions, instruction lines and site symmetry)";
    for (const std::string block : {"DIMD 1\nKVEC 0 0 0.3\nGENR -x1,-x2,x3,x4+1/2\nGENR -x1,-x2,-x3,-x4\n",
                                    "SPGR P 21/c\nDIMD 1\nKVEC 0.5 0 0.31\n", "SHUBGR P2'/m\nDIMD 1\nKVEC 0 0 0.3\n"}) {
        SCOPED_TRACE(block);
        EXPECT_RUN_STOPS(file_with(block));
        const std::vector<std::string> m = file_lines("messages.txt");
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m[m.size() - 2], modulated);
        for (const std::string& l : m)
            EXPECT_EQ(l.find("superspace groups of a phase"), std::string::npos) << l;
    }
}

TEST_F(PcrSuperspacePhase, BlocksThatGiveNoGroup) {
    struct row {
        std::string block, message;
    };
    const std::vector<row> rows = {
        {"DIMD 1\nKVEC 0 0 0.3\n", " =>  Error in some of the keywords for generating the group"},
        {"KVEC 0 0 0.3\nGENR -x1,-x2,-x3,-x4\n",
         " =>  The number of k-vector exceed the d-value provided in DIM instruction"},
        {"SSG_NUM 12\n", " =>  No superspace-group database (ssg_datafile.txt, class+group_pos.txt): give the group by GENR, "
                         "GENERATORS, SPGR or SHUBGR and KVEC"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.block);
        EXPECT_RUN_STOPS(file_with(r.block));
        const std::vector<std::string> m = file_lines("messages.txt");
        bool found = false;
        std::string all;
        for (const std::string& l : m) {
            found = found || l == r.message;
            all += l + "\n";
        }
        EXPECT_TRUE(found) << r.message << "\n" << all;
        for (const std::string& l : m) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
    }
}

} // namespace
