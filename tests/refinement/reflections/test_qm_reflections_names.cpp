// Names of the export files by phase and pattern: phase 1 of pattern 1 keeps
// the name runs wrote before; every other phase and pattern gets a name of
// its own, whatever the width of its number.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reflections/QM_Reflections_Names.h"

namespace rm = reflections_mod;
using rm::name_holds;

TEST(ExportFileNames, PhaseAndPatternAddedWhereTheBaseLacksThem) {
    struct row {
        const char* base;
        int phase, pattern;
        name_holds holds;
        const char* ext;
        const char* want;
    };
    const row rows[] = {
        {"cu2o", 1, 1, name_holds::nothing, ".pow", "cu2o.pow"},
        {"cu2o", 2, 1, name_holds::nothing, ".pow", "cu2o_ph2.pow"},
        {"cu2o", 1, 12, name_holds::nothing, ".cdr", "cu2o_pat12.cdr"},
        {"cu2o", 11, 3, name_holds::nothing, ".pow", "cu2o_ph11_pat3.pow"},
        {"cu2o_dys_03", 3, 1, name_holds::phase, ".mem", "cu2o_dys_03.mem"},
        {"cu2o_dys_03", 3, 2, name_holds::phase, ".prf", "cu2o_dys_03_pat2.prf"},
        {"cu2o_dys_01", 1, 1, name_holds::phase, "", "cu2o_dys_01"},
        {"cu2o_pat", 4, 2, name_holds::pattern, ".x", "cu2o_pat_ph4.x"},
        {"cu2o3_2", 3, 2, name_holds::phase_and_pattern, "_cltr.int", "cu2o3_2_cltr.int"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rm::phase_pattern_name(r.base, r.phase, r.pattern, r.holds, r.ext), r.want) << r.want;
}

TEST(ExportFileNames, EveryPhaseAndPatternOfAFullRunDistinct) {
    std::set<std::string> names;
    for (int phase = 1; phase <= 16; ++phase)
        for (int pattern = 1; pattern <= 80; ++pattern)
            names.insert(rm::phase_pattern_name("run", phase, pattern, name_holds::nothing, ".pow"));
    EXPECT_EQ(names.size(), 16u * 80u);
}
