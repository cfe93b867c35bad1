// The outputs of the final calculation, seen from the control file: for a
// set of shipped examples, run as shipped, with the structure exports
// switched on (Rpa -1, Fou 2, Hkl 1) and with the profile files (Ipr 2,
// Ppl 3, Rpa 2), every file that the output flags of
// the control file ask of the final calculation is written, or the listing
// names it in a line " => Not written by this build of Quelmark: ...".
// The files asked for are worked out here from the flags alone (the names
// of the comment line of flag names and the values on the line after it),
// not from the program's data model:
//  - always the listing and the summary (CODE.out, CODE.sum);
//  - Rpa above 0: the run-parameter file CODE.rpa;
//  - a multiphase single-crystal pattern (Int 2 on its job line): for each
//    phase P its structure file CODEP.cif (or, for a phase with a magnetic
//    space group, CODEP.mcif; for a superspace phase CODE_ssgP.mcif), and
//    nothing else of the pattern loop;
//  - any other pattern (Ppl and Hkl taken as 0 in a run of |Cry| above 1,
//    as the reader sets them): Ppl 2 to 4 the background file CODE.bac; Prf 1 to 3
//    (or -3) the plot file CODE.prf, unless the pattern holds integrated
//    intensities; Hkl neither 0 nor 10 the reflection list CODE.hkl; Fou
//    not 0 the Fourier file CODE.fou (CODE.msf for flipping ratios); Rpa 2
//    the extracted-intensity file CODE.sav; Fou 2
//    also the SHELX file CODE.ins; Ipr 2 or more the profile of each phase
//    CODEP.sub, unless the pattern holds integrated intensities;
//  - Rpa -1: the structure CIF CODE.cif and, for a profile refinement (Cry
//    0) of a powder pattern, the profile CIF DATA_prof.cif.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

// Every value of the control file under a flag name, in the order of the
// file (a name given once per phase or pattern has one value each time).
using flag_table = std::map<std::string, std::vector<std::string>>;
flag_table flags_of(const std::vector<std::string>& lines) {
    flag_table t;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] != '!' || lines[i + 1].empty() || lines[i + 1][0] == '!') continue;
        const std::vector<std::string> names = krsl_test::words(lines[i].substr(1));
        const std::vector<std::string> values = krsl_test::words(lines[i + 1]);
        for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) t[names[k]].push_back(values[k]);
    }
    return t;
}
int flag(const flag_table& t, const std::string& name, std::size_t which = 0) {
    const auto at = t.find(name);
    if (at == t.end() || which >= at->second.size()) return 0;
    int v = 0;
    return krsl_text_records::read_free(at->second[which], v) == 0 ? v : 0;
}

// The files the flags of a single-pattern control file ask for; each entry
// lists the names of which one must exist (or be named as not written).
std::vector<std::vector<std::string>> asked_for(const std::string& c, const std::string& data, const flag_table& t) {
    std::vector<std::vector<std::string>> want = {{c + ".out"}, {c + ".sum"}};
    const int rpa = flag(t, "Rpa"), cry = flag(t, "Cry");
    if (rpa > 0) want.push_back({c + ".rpa"});
    const bool multiphase = flag(t, "Int") == 2;
    // Integrated intensities: a single-crystal (or annealing, Monte Carlo)
    // job, or phases whose reflections are read as integrated (Irf 4).
    bool integrated = cry != 0 || multiphase;
    if (const auto irf = t.find("Irf"); irf != t.end())
        for (const std::string& v : irf->second) integrated = integrated || v == "4";
    if (multiphase) {
        const int nph = std::max(flag(t, "Nph"), 1);
        for (int p = 1; p <= nph; ++p) {
            const std::string n = std::to_string(p);
            want.push_back({c + n + ".cif", c + n + ".mcif", c + "_ssg" + n + ".mcif"});
        }
    } else {
        // A Monte Carlo search, an annealing or a simulation of integrated
        // intensities (|Cry| above 1) runs with Ppl and Hkl 0 whatever the
        // file gives.
        const bool search = std::abs(cry) > 1;
        const int ppl = search ? 0 : flag(t, "Ppl"), hkl = search ? 0 : flag(t, "Hkl");
        const int prf = flag(t, "Prf"), fou = flag(t, "Fou");
        if (ppl >= 2 && ppl <= 4) want.push_back({c + ".bac"});
        if (!integrated && (prf == 1 || prf == 2 || prf == 3 || prf == -3)) want.push_back({c + ".prf"});
        if (hkl != 0 && hkl != 10) want.push_back({c + ".hkl"});
        if (fou != 0) want.push_back({c + ".fou", c + ".msf"});
        if (std::abs(fou) == 2) want.push_back({c + ".ins"});
        if (rpa == 2) want.push_back({c + ".sav"});
        // Ipr 2 or more: the profile of each phase, CODEP.sub.
        if (!integrated && flag(t, "Ipr") >= 2)
            for (int p = 1; p <= std::max(flag(t, "Nph"), 1); ++p) want.push_back({c + std::to_string(p) + ".sub"});
    }
    if (rpa == -1) {
        want.push_back({c + ".cif"});
        if (cry == 0 && !integrated) want.push_back({data + "_prof.cif"});
    }
    return want;
}

// The control file with the flags set.
void set_flags(const fs::path& pcr, const std::map<std::string, std::string>& values) {
    end_to_end::set_output_flags(pcr, values);
}

struct example_case {
    const char* code;
    const char* data; // the data file given on the command line ("" none)
};

void PrintTo(const example_case& c, std::ostream* os) { *os << c.code; }

class FinalOutputsNamed : public krsl_test::folder_test, public ::testing::WithParamInterface<example_case> {};

TEST_P(FinalOutputsNamed, EveryOutputTheFlagsAskForIsWrittenOrNamedAsNotWritten) {
    const example_case ex = GetParam();
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string code = ex.code;
    const std::string data = *ex.data ? fs::path(ex.data).stem().string() : code;
    const std::map<std::string, std::string> shipped, exports = {{"Rpa", "-1"}, {"Fou", "2"}, {"Hkl", "1"}},
                                                       profiles = {{"Ipr", "2"}, {"Ppl", "3"}, {"Rpa", "2"}};
    for (const auto* variant : {&shipped, &exports, &profiles}) {
        SCOPED_TRACE(variant == &shipped   ? "as shipped"
                     : variant == &exports ? "with Rpa -1, Fou 2, Hkl 1"
                                           : "with Ipr 2, Ppl 3, Rpa 2");
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const fs::directory_entry& e : fs::directory_iterator(QUELMARK_EXAMPLES))
            if (e.is_regular_file() && e.path().extension() != ".cpp" && e.path().filename() != "CMakeLists.txt")
                fs::copy_file(e.path(), dir / e.path().filename());
        set_flags(dir / (code + ".pcr"), *variant);
        const flag_table t = flags_of(krsl_test::lines_of(krsl_test::slurp(dir / (code + ".pcr"))));
        std::vector<std::string> args = {code};
        if (*ex.data) args.push_back(ex.data);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, args);
        ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out")));
        std::vector<std::string> named;
        for (const std::string& l : out)
            if (l.rfind(" => Not written by this build of Quelmark: ", 0) == 0) named.push_back(l);
        for (const std::vector<std::string>& alternatives : asked_for(code, data, t)) {
            bool found = false;
            for (const std::string& f : alternatives) {
                if (fs::exists(dir / f)) found = true;
                for (const std::string& l : named)
                    if (l.find(f) != std::string::npos) found = true;
            }
            EXPECT_TRUE(found) << alternatives.front() << " is neither written nor named as not written";
        }
    }
}

// Every shipped example that runs on its own (the clusters example reads
// what the profile-matching one writes).
const example_case cases[] = {
    {"sx_two_phases", ""},
    {"pbso4_sx", ""},
    {"pbso4_sx_sim", ""},
    {"pbso4_laue", ""},
    {"fe_modulated_sx", ""},
    {"ni_flip", ""},
    {"anneal_p212121", ""},
    {"mc_p212121", ""},
    {"si_sim", ""},
    {"si_ed_sim", ""},
    {"al2o3", "al2o3.xy"},
    {"al2o3_pm", "al2o3.xy"},
    {"al2o3_restraints", "al2o3.xy"},
    {"c60_shell", "c60_shell.xy"},
    {"fe_afm", "fe_afm.xy"},
    {"fe_afm_mag", "fe_afm_mag.xy"},
    {"fe_ferro", "fe_ferro.xy"},
    {"fe_modulated", "fe_modulated.xy"},
    {"fe_modulated_q", "fe_modulated_q.xy"},
    {"fe_modulated_tof", "fe_modulated_tof.xy"},
    {"layer_nio2", "layer_nio2.xy"},
    {"mgo_tof", "mgo_tof.xy"},
    {"planar_tls", "planar_tls.xy"},
    {"polar_modes", "polar_modes.xy"},
    {"sic_zn", "sic_zn.xy"},
};

INSTANTIATE_TEST_SUITE_P(Shipped, FinalOutputsNamed, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<example_case>& info) { return std::string(info.param.code); });

} // namespace
