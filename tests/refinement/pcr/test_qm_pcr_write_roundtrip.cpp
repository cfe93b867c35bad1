// The control-file writer against its reader: a control file read, written
// and read again gives the same data model, value by value to the precision
// of each field and code by code, and a second write gives the same bytes;
// in the layout the file was read in, and in the multi-pattern layout that a
// single-pattern file takes when its title does not begin with "COMM".
// The files are the shipped examples, the reader's fixtures and files of the
// reader's tests that hold only records this build writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pcr/QM_Pcr_Write.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

class PcrRoundTrip : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        rp::pcr_write_stages = rp::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
        // The data file of the single-pattern files, which the
        // multi-pattern layout names.
        qi::filedat(1) = "xx";
        qi::extdat(1) = ".dat";
        write("xx.dat", "10 100\n");
        for (const char* f : {"pbso4_n.dat", "pbso4_x.dat", "p1.dat", "p2.dat"}) write(f, "10 100\n");
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        qp::weight_sim = false;
        phase_test::TearDown();
    }
    // Reads the text; the records the writer makes of the model it leaves.
    std::string read_and_write(const std::string& file, model_snapshot& snapshot) {
        if (!read(file)) {
            ADD_FAILURE() << position() << "\n" << file;
            return {};
        }
        snapshot = take_snapshot();
        const std::vector<std::string> missing = rp::missing_records();
        EXPECT_TRUE(missing.empty()) << missing.front();
        rp::pcr_text out;
        EXPECT_TRUE(rp::build_pcr(out)) << out.refused;
        return out.joined();
    }
    // The round trip of a file: read, write, read, write, read, write.
    void round_trip(const std::string& name, const std::string& file) {
        SCOPED_TRACE(name);
        model_snapshot s1, s2, s3;
        const std::string t1 = read_and_write(file, s1);
        if (t1.empty()) return;
        const std::string t2 = read_and_write(t1, s2);
        if (t2.empty()) return;
        const std::string t3 = read_and_write(t2, s3);
        const std::vector<std::string> d12 = snapshot_differences(s1, s2);
        EXPECT_TRUE(d12.empty()) << dump(d12) << "\n--- written:\n" << t1;
        const std::vector<std::string> d23 = snapshot_differences(s2, s3, true);
        EXPECT_TRUE(d23.empty()) << dump(d23);
        EXPECT_EQ(t2, t3);
    }
    static std::string dump(const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& l : v) s += l + "\n";
        return s;
    }
    static std::string example(const std::string& name) {
        return krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / name);
    }
    static std::string fixture(const std::string& name) {
        return krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/" + name);
    }
    // The file with its title's "COMM" taken away: written in the multi-pattern layout.
    static std::string without_comm(std::string file) {
        if (file.rfind("COMM", 0) == 0) file.replace(0, 4, "Title");
        return file;
    }
};

// The files of this build's records: single-pattern files (also taken
// through the multi-pattern layout) and multi-pattern files.
TEST_F(PcrRoundTrip, ShippedExamplesAndReaderFixtures) {
    struct row {
        std::string name, text;
    };
    std::vector<row> rows = {
        {"al2o3.pcr", example("al2o3.pcr")},       {"si_sim.pcr", example("si_sim.pcr")},
        {"sic_zn.pcr", example("sic_zn.pcr")},     {"nacl.pcr", fixture("nacl.pcr")},
        {"zno_tof.pcr", fixture("zno_tof.pcr")},   {"zro2.pcr", fixture("zro2.pcr")},
        {"pbso4.pcr", fixture("pbso4.pcr")},       {"corundum_hall.pcr", fixture("corundum_hall.pcr")},
    };
    for (const row& r : rows) {
        round_trip(r.name, r.text);
        if (r.text.rfind("COMM", 0) == 0 && r.text.find("NPATT") == std::string::npos)
            round_trip(r.name + " in the multi-pattern layout", without_comm(r.text));
    }
}

// Files of the reader's tests with the records that only some files have:
// background points, excluded regions, the other background models, extra
// scattering factors, time of flight, VARY and FIX lines, WGHT lines,
// commands, the second control line, anisotropic atoms, two phases, every
// kind of nuclear atom, magnetic atoms, the cell transformation.
TEST_F(PcrRoundTrip, RecordsOfTheReaderTests) {
    struct row {
        std::string name;
        std::function<void(single_file&, single_section&)> set;
    };
    const std::vector<row> rows = {
        {"background points and excluded regions",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "4";
             f.job["Nex"] = "2";
             f.tail = " 10 100 1\n 40 110 0\n 70 105 0\n 100 90 21\n 0 12\n 95 100\n";
             s.background = "";
         }},
        {"background points without codes (Nba -6)",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "-6";
             f.tail = " 10 100\n 20 101\n 30 102\n 40 103\n 50 104\n 60 105\n";
             s.background = "";
         }},
        {"Chebychev background (Nba -5)",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "-5";
             s.background = " 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0\n"
                            " 13 14 15 16 17 18\n 0 0 0 0 0 0\n 19 20 21 22 23 24\n 0 0 0 0 0 0\n";
         }},
        {"Debye-like background (Nba -1)",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "-1";
             s.background = " 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0\n"
                            " 1.5 2 3 4 5 6\n 0 0 0 0 0 0\n";
         }},
        {"Fourier-filtered background (Nba -2)",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "-2";
             s.background = " 250.0  3\n";
         }},
        {"background curve of a file (Nba 1)",
         [](single_file& f, single_section& s) {
             f.job["Nba"] = "1";
             s.background = " 1.5 0.1 0.01 0.001\n 0 0 0 0\n";
         }},
        {"extra scattering factors, coefficients",
         [](single_file& f, single_section&) {
             f.job["Nsc"] = "2";
             f.tail = "Ca+2 0.1 0.2 0\n 15.6 -0.0074 7.9 12.6 1.0 10.6 0.5 25 -14.9\nFe 0 0 2\n";
         }},
        {"extra scattering factors, tables",
         [](single_file& f, single_section&) {
             f.job["Nsc"] = "-1";
             f.tail = "Xx 0 0 1\n 0.0 10.0\n 0.5 7.0\n 1.0 4.0\n -100\n";
         }},
        {"VARY and FIX lines, WGHT line, second wavelength widths",
         [](single_file& f, single_section& s) {
             f.job["Iwg"] = "3";
             f.after_job = "WGHT 0.3 0.1 0 0 0 0.25 refine\n";
             f.instrument = " 1.5406 1.5444 -0.5 40 8 0.8 -0.3 0 0 0";
             f.after_instrument = "VARY zero\nFIX sycos\n";
             single_phase ph;
             ph.tail = " 0.001 0.002 0.003\n 0 0 0\n";
             s.phases = {ph.text()};
         }},
        {"commands, second control line, anisotropic atoms, two phases",
         [](single_file& f, single_section& s) {
             f.job["Nph"] = "2";
             single_phase a;
             a.name = "First phase";
             a.commands = "COMMANDS\nMAG_ONLY\nEND COMMANDS\n";
             a.control = {{"Pr3", "1.0"}, {"Npr", "5"}, {"More", "1"}, {"Nat", "2"}};
             a.more = {{"Jvi", "0"}, {"Brind", "0.7"}, {"Ph_Shift", "1"}};
             a.group = "P m -3 m";
             a.atoms = "Fe Fe 0 0 0 0.4 0.0208333 0 0 2 0 # corner\n 0 0 0 0 0\n 0.002 0.002 0.002 0 0 0\n 0 0 0 0 0 0\n"
                       "O O 0.5 0.5 0.5 0.6 0.0208333 0 0 0 0\n 0 0 0 0 0\n";
             a.tail = " 0.01 0 0\n 0 0 0\n";
             single_phase b;
             b.name = "Second phase";
             b.control = {{"Pr3", "1.0"}, {"Npr", "7"}};
             b.group = "F m -3 m";
             b.asymmetry = "0 0 0 0 0 0 0.02 0.03";
             b.asymmetry_codes = "0 0 0 0 0 0 0 0";
             s.phases = {a.text(), b.text()};
         }},
        {"time of flight",
         [](single_file& f, single_section& s) {
             f = tof_file();
             s.shift = " -2.5 0 6230.5 0 -1.2 0 0.3 0 145";
             s.phases = {tof_phase().text()};
         }},
        // The kinds of nuclear atom by N_t: betas for 2 and 3 (not -2),
        // form factors for 4, 5, -5, then betas for 5 only; the
        // spherical-harmonic sets of both kinds.
        {"atoms with betas, form factors and spherical-harmonic sets",
         [](single_file&, single_section& s) {
             const std::string form = " 1 2 3 4 5 6 7\n 0 0 0 0 0 0 11\n 8 9 10 11 12 13 14\n 0 0 0 0 0 0 0\n";
             const std::string betas = " 0.01 0.02 0.03 0 0 0\n 21 0 0 0 0 0\n";
             single_phase ph;
             ph.control["Nat"] = "8";
             ph.atoms = "A1 FE 0 0 0 0.5 1 0 0 2 0\n 0 0 0 0 0\n" + betas +
                        "A2 FE 0.1 0 0 0.5 1 0 0 -2 0\n 0 0 0 0 0\n"
                        "A3 FE 0.2 0 0 0.5 1 0 0 3 0\n 0 0 0 0 0\n" + betas +
                        "A4 FE 0.3 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form +
                        "A5 FE 0.4 0 0 0.5 1 0 0 -5 0\n 0 0 0 0 0\n" + form +
                        "A6 FE 0.5 0 0 0.5 1 0 0 5 0\n 0 0 0 0 0\n" + form + betas +
                        "S1 SASH 0.6 0 0 0.5 1 0 0 5 0\n 0 0 0 0 0\n" + form +
                        "ylmp 2 0 0 0 0 0 0 0 0 0\n 1 0 1 2 1 1\n" + betas +
                        "S2 SASH 0.7 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n" + form + "klj 2 0 1 0 1 0 0 0 0 1\n 1 1 2 0\n";
             s.phases = {ph.text()};
         }},
        // The reader takes a line of indices after every set: one without
        // terms too.
        {"spherical-harmonic set without terms",
         [](single_file&, single_section& s) {
             single_phase ph;
             ph.control["Nat"] = "2";
             ph.atoms = "S1 SASH 0.1 0 0 0.5 1 0 0 4 0\n 0 0 0 0 0\n"
                        " 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n 8 9 10 11 12 13 14\n 0 0 0 0 0 0 0\n"
                        "ylmp 0 0 0 0 0 0 0 0 0 0\n 0 0 0\n"
                        "O O 0.5 0.5 0.5 0.6 1 0 0 0 0\n 0 0 0 0 0\n";
             s.phases = {ph.text()};
         }},
        {"magnetic atoms of each description",
         [](single_file& f, single_section& s) {
             f.job["Nph"] = "3";
             const std::string atom = "Fe MFE3 1 0  0 0 0 0.5 1  1.5 0 1 # moment\n 11 0 0 0 0 21 0 0\n"
                                      " 0.1 0.2 0.3 0.01 0.02 0.03 45\n 31 0 0 0 0 0 41\n";
             s.phases.clear();
             for (const char* jbt : {"1", "-1", "5"}) {
                 single_phase ph;
                 ph.control["Nat"] = "1";
                 ph.control["Jbt"] = jbt;
                 ph.atoms = atom;
                 s.phases.push_back(ph.text());
             }
         }},
        {"cell transformation and the connectivity of an atom comment",
         [](single_file&, single_section& s) {
             single_phase ph;
             ph.control = {{"Pr3", "1.0"}, {"Npr", "5"}, {"More", "1"}, {"Nat", "1"}};
             ph.more = {{"Jdi", "2"}};
             ph.atoms = "Fe FE 0 0 0 0.5 1 0 0 0 0  # CONN Fe3+ O 2.0\n 0 0 0 0 0\n 1 1 0 0.5\n -1 1 0 0\n 0 0 2 0.25\n";
             s.phases = {ph.text()};
         }},
    };
    for (const row& r : rows) {
        single_file f;
        single_section s;
        r.set(f, s);
        f.phases = s.text();
        round_trip(r.name, f.text());
        round_trip(r.name + " in the multi-pattern layout", without_comm(f.text()));
    }
}

// n values (1.5, 2.5, ...) on a line and their codes (the first refined)
// on the next, for each count of counts.
std::string coefficient_lines(const std::vector<int>& counts) {
    std::string s;
    int v = 1;
    for (int n : counts) {
        std::string values, codes;
        for (int k = 0; k < n; ++k, ++v) {
            values += " " + std::to_string(v) + ".5";
            codes += k == 0 ? " 11" : " 0";
        }
        s += values + "\n" + codes + "\n";
    }
    return s;
}

// Every switch of the optional record groups of a phase block and of the
// records after the phases: each size model, each strain model with Str 0,
// 1, 3 and 4 (the quartic terms beyond the common forms included), each
// shift model, 1, 6 and 20 domains, 7 scale factors, limits with and
// without names, annealing with a negative step and Accept, linear
// restraints (one on an encoded target), special reflections of two
// phases, propagation vectors.
TEST_F(PcrRoundTrip, EveryOptionalRecordGroup) {
    struct row {
        std::string name;
        std::string text;
    };
    std::vector<row> rows;
    auto profile = [&rows](const std::string& name, std::map<std::string, std::string> control,
                           const std::string& strain, const std::string& size, const std::string& tail,
                           const std::string& npr = "5") {
        single_phase ph;
        for (const auto& [k, v] : control) ph.control[k] = v;
        ph.control["Npr"] = npr;
        ph.scale = "1.0 0.5 0 0 0 0 " + strain;
        ph.widths = "0.01 -0.01 0.01 0 0 0 0 " + size;
        ph.asymmetry = npr == "7" ? "0 0 0 0 0 0 0 0" : "0 0 0 0 0 0";
        ph.asymmetry_codes = ph.asymmetry;
        if (control.count("Sol")) {
            ph.control["More"] = "1";
            ph.more = {{"Sol", "1"}};
            ph.control.erase("Sol");
        }
        ph.tail = tail;
        single_file f;
        single_section s;
        s.phases = {ph.text()};
        f.phases = s.text();
        rows.push_back({name, f.text()});
    };
    // Size models.
    profile("size model 1", {}, "0", "1", " 0 0.5 1\n");
    profile("size model -3", {}, "0", "-3",
            " 1 1 0  0 0 0 0 0  0.5 11\n 0 0 1  0 0 1 0 0  0.7 0\n 1 0 1  2 0 0 1 0  0.9 0\n");
    const std::vector<std::pair<int, std::vector<int>>> harmonic_size = {
        {15, {6, 3}}, {16, {6, 1}}, {17, {5}}, {18, {6}}, {19, {6}}, {20, {5}}, {21, {6, 2}}, {22, {6}}, {-15, {6, 3}}};
    for (const auto& [isi, counts] : harmonic_size)
        profile("size model " + std::to_string(isi), {}, "0", std::to_string(isi), coefficient_lines(counts));
    profile("size model 30", {}, "0", "30", coefficient_lines({6}));
    // Strain models: the terms of each Laue class in S_hkl form (Str 1) and
    // as harmonics (Str 4); 4/m, -3 R, -3 H, -3m1 and -31m with the quartic
    // terms beyond the common forms.
    const std::vector<std::pair<int, std::vector<int>>> shkl = {
        {-2, {5, 4}}, {1, {5, 5, 5}}, {2, {5, 4}}, {3, {6}}, {4, {5}}, {5, {4}}, {6, {5}}, {7, {4}},
        {8, {5}},     {9, {4}},       {10, {4}},   {11, {3}}, {12, {3}}, {13, {2}}, {14, {2}}};
    for (const auto& [m, counts] : shkl)
        profile("Str 1, strain model " + std::to_string(m), {{"Str", "1"}}, std::to_string(m), "0",
                coefficient_lines(counts));
    const std::vector<std::pair<int, std::vector<int>>> harmonics = {
        {-2, {5, 4}}, {1, {5, 1}}, {2, {5, 4}}, {3, {6}},    {4, {4, 4}},  {5, {4, 2}}, {6, {4, 1}}, {7, {4, 3}},
        {8, {4, 1}},  {9, {4, 3}}, {10, {4, 3}}, {11, {4, 2}}, {12, {4, 1}}, {13, {5}},   {14, {4}}};
    for (const auto& [m, counts] : harmonics)
        profile("Str 4, strain model " + std::to_string(m), {{"Str", "4"}}, std::to_string(m), "0",
                coefficient_lines(counts));
    profile("Str 1, strain model 0", {{"Str", "1"}}, "0", "0", coefficient_lines({6, 6}));
    profile("Str 1, strain model 12, Lorentzian strain", {{"Str", "1"}}, "12", "0", coefficient_lines({3}) + " 0.4 21\n",
            "7");
    profile("Str -1, strain model 5", {{"Str", "-1"}}, "5", "0", coefficient_lines({6, 4}));
    profile("Str 0, strain model 7", {}, "7", "0", " 1 1 0\n");
    profile("Str 0, strain model 9", {}, "9", "0", coefficient_lines({5}));
    profile("Str 2", {{"Str", "2"}}, "0", "0", coefficient_lines({6}));
    profile("Str 3", {{"Str", "3"}}, "0", "0", coefficient_lines({6, 6, 6}));
    // Shift models.
    const std::string shift = " 0.1 0.2 0.3 ";
    for (const char* m : {"0", "5"}) profile(std::string("ModS ") + m, {{"Sol", "1"}}, "0", "0", shift + m + "\n 11 0 0\n");
    profile("ModS -1", {{"Sol", "1"}}, "0", "0", shift + "-1\n 0 0 0\n 0 0 1\n");
    profile("ModS -3", {{"Sol", "1"}}, "0", "0",
            shift + "-3\n 0 0 0\n 1 0 0 2 0 0.01 11\n 0 1 0 2 1 0.02 0\n 0 0 1 2 0 0.03 0\n");
    const std::vector<std::pair<int, std::vector<int>>> anisotropic = {
        {-102, {4, 5, 4}}, {101, {6, 5, 5, 5}}, {102, {4, 5, 4}}, {103, {3, 6}}, {104, {2, 5}}, {105, {2, 4}},
        {106, {2, 5}},     {107, {2, 4}},       {108, {2, 5}},    {109, {2, 4}}, {110, {2, 4}}, {111, {2, 3}},
        {112, {2, 3}},     {113, {1, 2}},       {114, {1, 2}}};
    for (const auto& [m, counts] : anisotropic)
        profile("ModS " + std::to_string(m), {{"Sol", "1"}}, "0", "0",
                shift + std::to_string(m) + "\n 0 0 0\n" + coefficient_lines(counts));
    // (The TLS parameters of a rigid-body phase join when the reader of
    // rigid-body phases lands: their exact records are tested against gfortran.)
    // Propagation vectors of a nuclear phase.
    profile("propagation vectors", {{"Nvk", "2"}}, "0", "0", " 0.5 0 0\n 11 0 0\n 0 0.5 0.25\n 0 0 0\n");
    // Integrated intensities of a single-crystal run (Cry 4): domains and scale factors.
    auto integrated = [&rows](const std::string& name, const std::string& domains, const std::string& scale,
                              const std::string& scale_codes) {
        single_phase ph = integrated_phase();
        if (!domains.empty()) {
            ph.control["More"] = "1";
            ph.more = {{"N_Domains", domains}};
        }
        ph.scale = scale;
        ph.scale_codes = scale_codes;
        single_file f;
        f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Cry", "4"}};
        f.instrument_record = false;
        f.phases = "!Number of refined parameters\n   0\n" + ph.text() + "  0.8 1 0 0.9 0.1 0\n";
        rows.push_back({name, f.text()});
    };
    // The fraction of the last domain is what the others leave.
    integrated("1 domain", "1", " 1.5 1.0 0 0 0 0", "11 0 0 0 0 0");
    integrated("6 domains", "6", " 1.5 0.1 0.2 0.1 0.2 0.1", "11 0 21 0 0 31");
    integrated("20 domains", "20", " 1.5 0.01 0.02 0.03 0.04 0.05",
               "11 0 0 0 0 0\n 0.06 0.07 0.08 0.09 0.10 0.11\n 0 0 0 0 0 0\n 0.01 0.01 0.01 0.01 0.01 0.01\n"
               " 0 0 0 0 0 0\n 0.07 0.08 0.13\n 0 0 0 0 0 0");
    integrated("7 scale factors", "", " 1 2 3 4 5 6 7", "0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0");
    integrated("UB matrix", "", " 1 0 0 0 0 0 0", "0 0 0 0 0 0");
    rows.back().text = rows.back().text.substr(0, rows.back().text.size() - std::string("  0.8 1 0 0.9 0.1 0\n").size()) +
                       "  0.8 1 0 0.9 0.1 1\n 0.1 0 0\n 0 0.2 0\n 0 0 0.3\n";
    // Limits, annealing and linear restraints.
    auto closing = [&rows](const std::string& name, std::map<std::string, std::string> job,
                           std::map<std::string, std::string> flags, const std::string& lines) {
        single_file f;
        for (const auto& [k, v] : job) f.job[k] = v;
        for (const auto& [k, v] : flags) f.flags[k] = v;
        single_section s;
        s.closing = lines;
        f.phases = s.text();
        if (job.count("Cry")) {
            // Monte Carlo and annealing runs of integrated intensities: no
            // instrument, shift or background line.
            f.instrument_record = false;
            f.job["Job"] = "0";
            f.phases = "!Number of refined parameters\n   0\n" + integrated_phase().text() + lines;
        }
        rows.push_back({name, f.text()});
    };
    closing("limits with and without names", {{"Nre", "2"}}, {}, " 3 0.5 2.0 0 0 Scale\n 5 -1 1 0 0\n");
    closing("annealing with a negative step and Accept", {{"Nre", "2"}, {"Cry", "3"}}, {},
            " 1 0.5 2.0 -0.002 1 Scale\n 2 -1 1 0.01 0 Bov\n 2.0 0.95 -0.1 90 3 1 12345\n 2 1 0 0 0\n 0 0\n");
    closing("annealing without a seed", {{"Nre", "1"}, {"Cry", "3"}}, {},
            " 1 0.5 2.0 0.01 0 Scale\n 2.0 0.95 0.1 90 3 1 0\n 2 1 0 0 0\n 0 0\n");
    closing("Monte Carlo", {{"Nre", "1"}, {"Cry", "2"}}, {}, " 1 0.5 2.0 0.01 0 Scale\n 100 2 0 0\n");
    closing("linear restraints", {}, {{"NLI", "2"}},
            " Sum_occ 2 1000003 0.01 TOTAL\n 1.0 1 1.0 2\n Dist 1 2.0 0.02 other\n 0.5 3\n");
    // Special reflections of two phases.
    {
        const auto with_reflections = phase_with_special_reflections;
        single_file f;
        f.job["Nph"] = "2";
        single_section s;
        s.phases = {with_reflections(2).text(), with_reflections(3).text()};
        f.phases = s.text();
        rows.push_back({"special reflections of two phases", f.text()});
    }
    for (const row& r : rows) {
        round_trip(r.name, r.text);
        round_trip(r.name + " in the multi-pattern layout", without_comm(r.text));
    }
}

// The axes and reflection conditions of the size and shift models are held
// once per phase and given in every block of the phase: the blocks are
// written with them, and a file whose blocks give different ones is
// refused at the line that differs.
TEST_F(PcrRoundTrip, AxesOfAPhaseAreTheSameInAllItsPatterns) {
    auto with_axes = [](const std::string& second) {
        std::string t = fixture("pbso4.pcr");
        for (const char* width : {"   0.000000    0\n    251.000", "   0.000000    0\n      0.000      0.000    341.000"}) {
            const std::size_t at = t.find(width);
            EXPECT_NE(at, std::string::npos) << width;
            t.replace(at + 15, 1, "-1");
        }
        const std::string after1 = "     0.00     0.00   311.00   321.00     0.00     0.00\n";
        t.insert(t.find(after1) + after1.size(), "  0 0 1\n");
        const std::string after2 = "   391.00     0.00     0.00\n";
        t.insert(t.find(after2) + after2.size(), second);
        return t;
    };
    const std::string same = with_axes("  0 0 1\n");
    round_trip("the same axis in both patterns", same);
    ASSERT_TRUE(read(same)) << position();
    EXPECT_EQ(qp::isi(1), -1);
    EXPECT_FLOAT_EQ(qp::psz(3, 1), 1.0f);
    rp::pcr_text out;
    ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
    const std::string written = out.joined();
    std::size_t n = 0;
    for (std::size_t at = written.find("Platelet-Needle vector"); at != std::string::npos;
         at = written.find("Platelet-Needle vector", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
    text = with_axes("  0 1 0\n");
    EXPECT_FALSE(read(text));
    EXPECT_EQ(position(), at("  0 1 0") + "the direction of the uniaxial size model of phase 1 in pattern 2 differs "
                                          "from pattern 1 (one per phase)");
    EXPECT_EQ(error_lines().front(), " The direction of the uniaxial size model of a phase must be the same in all its patterns");
}

// The chiral fraction of a magnetic phase whose vector k is not equivalent
// to -k: read back from the slot the reader gives it, which moves when the
// phase has a shift model or a time-of-flight shape; with two vectors given
// and with -k generated (Nvk -1).
TEST_F(PcrRoundTrip, ChiralFractionOfAMagneticPhase) {
    struct row {
        std::string name;
        std::map<std::string, std::string> control;
        std::string tail;
        bool tof;
    };
    const std::string fraction = "! Chiral fraction + code\n 0.7 0\n";
    const std::vector<row> rows = {
        {"two vectors", {{"Nvk", "2"}}, " 0.1 0 0\n 0 0 0\n 0 0.2 0\n 0 0 0\n" + fraction, false},
        {"-k generated", {{"Nvk", "-1"}}, " 0.1 0 0\n 0 0 0\n" + fraction, false},
        {"-k generated, with a shift model", {{"Nvk", "-1"}, {"Sol", "1"}},
         " 0.1 0.2 0.3 0\n 0 0 0\n 0.1 0 0\n 0 0 0\n" + fraction, false},
        {"-k generated, time of flight", {{"Nvk", "-1"}}, " 0.1 0 0\n 0 0 0\n" + fraction, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph = r.tof ? tof_phase() : single_phase();
        ph.control["Jbt"] = "1";
        for (const auto& [k, v] : r.control) ph.control[k] = v;
        if (r.control.count("Sol")) {
            ph.control["More"] = "1";
            ph.more = {{"Sol", "1"}};
            ph.control.erase("Sol");
        }
        ph.tail += r.tail;
        single_file f = r.tof ? tof_file() : single_file();
        single_section s;
        if (r.tof) s.shift = " -2.5 0 6230.5 0 -1.2 0 0.3 0 145";
        s.phases = {ph.text()};
        f.phases = s.text();
        ASSERT_TRUE(read(f.text())) << position();
        ASSERT_EQ(qp::chiral(1), -1);
        rp::pcr_text out;
        ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
        EXPECT_NE(out.joined().find("! Chiral fraction + code\n       0.70000       0.00000\n"), std::string::npos)
            << out.joined();
        round_trip(r.name, f.text());
        round_trip(r.name + " in the multi-pattern layout", without_comm(f.text()));
    }
}

// A time-of-flight phase block with the optional groups in their
// time-of-flight layouts: the shift model of 4/m with its fifth quartic
// term, the strain terms of 4/m (S_hkl, the fifth term) or of -3 H with the
// Lorentzian strain of a profile function above 6, and special reflections
// in the columns of time of flight (Del_alpha, Del_beta).
TEST_F(PcrRoundTrip, TimeOfFlightPhaseWithEveryOptionalGroup) {
    for (const char* strain : {"4", "8"}) {
        SCOPED_TRACE(strain);
        single_phase ph = tof_phase();
        ph.control["More"] = "1";
        ph.more = {{"Nsp_Ref", "2"}, {"Sol", "1"}};
        ph.control["Str"] = "1";
        ph.scale = "1.0 0.5 0 0 0 0 " + std::string(strain);
        ph.tail += " 0.1 0.2 0.3 104\n 0 0 0\n 1 2\n 0 0\n 3 4 5 6 7\n 0 0 0 0 81\n";
        ph.tail += " 1 2 3 4 5\n 0 0 0 0 91\n 0.4 0\n";
        for (int i = 1; i <= 2; ++i)
            ph.tail += " 1 0 " + std::to_string(i) + " 0  " + std::to_string(i) + ".125 0 " + std::to_string(i) +
                       ".2 0 0 0 0 0 " + std::to_string(i) + ".5 " + std::to_string(10 * i + 1) + "\n";
        single_file f = tof_file();
        single_section s;
        s.shift = " -2.5 0 6230.5 0 -1.2 0 0.3 0 145";
        s.phases = {ph.text()};
        f.phases = s.text();
        ASSERT_TRUE(read(f.text())) << position();
        rp::pcr_text out;
        ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
        const std::string t = out.joined();
        EXPECT_NE(t.find("\n   1   0   2    0       2.125       0.000     2.20000"), std::string::npos) << t;
        EXPECT_NE(t.find("Del_alpha      Code     Del_beta      Code\n"), std::string::npos) << t;
        round_trip("time of flight", f.text());
        round_trip("time of flight in the multi-pattern layout", without_comm(f.text()));
    }
}

} // namespace

namespace {

// The records that close a phase block and the TLS records of a rigid-body
// phase: the soft distance and angle constraints of corundum, a soft moment
// constraint, the TLS parameters of the planar molecule, the modulation
// vectors of the superspace examples with their harmonics and limits, and a
// modulated phase with three harmonic sets and the harmonic size model
// (Size-Model 8), whose broadening coefficients follow the vector.
TEST_F(PcrRoundTrip, ClosingRecordsTlsVectorsAndHarmonicBroadening) {
    struct row {
        std::string name, text;
    };
    std::vector<row> rows = {{"al2o3_restraints.pcr", example("al2o3_restraints.pcr")},
                             {"fe_modulated.pcr", example("fe_modulated.pcr")},
                             {"fe_modulated_q.pcr", example("fe_modulated_q.pcr")},
                             {"fe_modulated_tof.pcr", example("fe_modulated_tof.pcr")}};
    {
        // The planar molecule with its group angles in radians (DEG 0): the
        // file's degrees become radians in the run's set-up, which the
        // writer turns back, and no set-up runs between reading and writing.
        std::string t = example("planar_tls.pcr");
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {" 5.00000 47.000 33.000   0\n", " 5.00000 0.82030 0.57596   0\n"},
                 {" 0.42500   17.000    0.000     1     1\n", " 0.42500  0.29671    0.000     0     1\n"}}) {
            const std::size_t at = t.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            t.replace(at, from.size(), to);
        }
        rows.push_back({"planar_tls.pcr, group angles in radians", t});
    }
    {
        std::string t = example("fe_modulated.pcr");
        const auto swap = [&t](const std::string& from, const std::string& to) {
            const std::size_t at = t.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            t.replace(at, from.size(), to);
        };
        swap("N_QC 1\nQ_COEFF\n 1\n", "N_QC 3\nQ_COEFF\n 1\n 2\n 3\n");
        swap("   0.360000   0.000000   0.000000   0.000000   0.000000    0\n",
             "   0.360000   0.000000   0.000000   0.000000   0.000000    8\n");
        swap("   0.3000000     1    0.5000  <-- Propagation Vector, nharm, sintl_lim  1\n"
             "    0.000000    0.000000    0.000000\n",
             "   0.3000000     3    0.4500  <-- Propagation Vector, nharm, sintl_lim  1\n"
             "    0.000000    0.000000   31.000000\n"
             "! LorSiz harmonic broadening (n=2,3, ...): N_qc-1 additional parameters\n"
             "   0.0120000   0.0340000  #<--- Harmonic broadening for Pattern #  1\n"
             "   41.000000    0.000000\n");
        swap("    2    !Number of refined parameters", "    4    !Number of refined parameters");
        rows.push_back({"three harmonic sets with harmonic broadening", t});
    }
    {
        single_phase ph;
        ph.control["Nat"] = "1";
        ph.control["More"] = "1";
        ph.more = {{"Mom", "1"}};
        ph.atoms = "Fe1 FE 0.1 0.2 0.3 0.5 1.0 0 0 0 0\n 0 0 0 0 0\n";
        ph.tail = "! Soft moment constraints:\nFe1     2.500 0.05000  \n";
        single_file f;
        single_section s;
        s.phases = {ph.text()};
        f.phases = s.text();
        rows.push_back({"soft moment constraint", f.text()});
    }
    for (const row& r : rows) {
        round_trip(r.name, r.text);
        if (r.text.rfind("COMM", 0) == 0 && r.text.find("NPATT") == std::string::npos)
            round_trip(r.name + " in the multi-pattern layout", without_comm(r.text));
    }
    // The records under test are among those written.
    const std::pair<std::size_t, std::vector<std::string>> written[] = {
        {0, {"! Soft distance constraints:", "! Soft angle constraints:"}},
        {4, {"! TLS parameters: ", "L33                 0.002437      0.000000"}},
        {5, {"     3    0.4500  <-- Propagation Vector, nharm, sintl_lim  1",
             "   0.0120000   0.0340000  #<--- Harmonic broadening for Pattern #  1"}},
        {6, {"! Soft moment constraints:", "Fe1      2.500 0.05000                \n"}}};
    for (const auto& [k, records] : written) {
        model_snapshot s;
        const std::string t = read_and_write(rows[k].text, s);
        for (const std::string& rec : records) EXPECT_NE(t.find(rec), std::string::npos) << rows[k].name << ": " << rec << "\n" << t;
    }
}

} // namespace

namespace {

// A sequential run forces its output flags (short output, the file
// rewritten in place, no plots, listings or Fourier files): the file it
// rewrites keeps the flags its user gave, in both layouts, so that the next
// run of the sequence forces them again and a run of the file alone has
// them as given.
TEST_F(PcrRoundTrip, SequentialRunKeepsTheOutputFlagsOfTheFile) {
    const std::string shipped = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";
    //                     Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
    const std::string given = "   1   1   0   1   0   1   4   1   0   1  10   0   1   1   1   0   1";
    std::string file = example("al2o3.pcr");
    ASSERT_NE(file.find(shipped), std::string::npos);
    file.replace(file.find(shipped), shipped.size(), given);
    for (const std::string& text : {file, without_comm(file)}) {
        SCOPED_TRACE(text.rfind("COMM", 0) == 0 ? "single-pattern layout" : "multi-pattern layout");
        qi::l_sequential = true;
        model_snapshot s;
        const std::string written = read_and_write(text, s);
        // The run itself has the flags of a sequence.
        EXPECT_EQ(qp::nxt, 1);
        EXPECT_EQ(qp::ishor, 1);
        EXPECT_EQ(qp::jcil, -2);
        EXPECT_EQ(qp::jfou(1), 0);
        if (text.rfind("COMM", 0) == 0) EXPECT_NE(written.find("\n" + given + "\n"), std::string::npos) << written;
        // The file read again in a sequence: the same run.
        model_snapshot again;
        const std::string rewritten = read_and_write(written, again);
        EXPECT_EQ(rewritten, written);
        EXPECT_TRUE(snapshot_differences(s, again).empty()) << dump(snapshot_differences(s, again));
        // The file read alone: the user's flags.
        qi::l_sequential = false;
        ASSERT_TRUE(read(written)) << position();
        EXPECT_EQ(qp::nxt, 0);
        EXPECT_EQ(qp::ishor, 0);
        EXPECT_EQ(qp::jcil, 0);
        EXPECT_EQ(qp::jsy, 1);
        EXPECT_EQ(qp::mat, 1);
        const int per_pattern[] = {qp::iot(1), qp::ipl(1), qp::ipc(1), qp::lst1(1), qp::lst3(1),
                                   qp::jlkh(1), qp::jfou(1), qp::ianaly(1)};
        EXPECT_EQ(std::vector<int>(std::begin(per_pattern), std::end(per_pattern)),
                  (std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1}));
    }
}

} // namespace

namespace {

// A search ranks its configurations on the reflections there are when
// Num_Ref asks for all (0) or for more: the rewritten control file gives
// Num_Ref as the file did, so that a file that asked for all keeps asking
// for all; a Num_Ref within the reflections is written as it is.
TEST_F(PcrRoundTrip, NumRefOfASearchIsWrittenAsGiven) {
    const std::string shipped = "      40       3       0       1       0";
    struct row {
        int given, reflections, in_run;
    };
    for (const row r : {row{0, 210, 210}, row{500, 210, 210}, row{50, 210, 50}}) {
        SCOPED_TRACE(r.given);
        std::string file = example("anneal_p212121.pcr");
        ASSERT_NE(file.find(shipped), std::string::npos);
        const std::string line = ktr::format("(5i8)", 40, 3, r.given, 1, 0);
        file.replace(file.find(shipped), shipped.size(), line);
        ASSERT_TRUE(read(file)) << position();
        qp::nselr_within(r.reflections); // what the search does with the phase's reflections
        EXPECT_EQ(qp::nselr, r.in_run);
        rp::pcr_text out;
        ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
        const std::string written = out.joined();
        EXPECT_NE(written.find("\n" + line + "\n"), std::string::npos) << written;
        ASSERT_TRUE(read(written)) << position();
        EXPECT_EQ(qp::nselr, r.given);
    }
}

} // namespace

namespace {

// The title keeps the first 150 characters of its line: the rewritten file
// gives the whole line (fe_modulated_q.pcr has one of 171 characters), as
// long as the title is the one read; a title set otherwise is written as it
// is.
TEST_F(PcrRoundTrip, TitleLineLongerThanTheTitleIsWrittenWhole) {
    const std::string file = example("fe_modulated_q.pcr");
    const std::string first = file.substr(0, file.find('\n'));
    ASSERT_GT(first.size(), qp::title.view().size());
    model_snapshot s;
    const std::string written = read_and_write(file, s);
    EXPECT_EQ(written.substr(0, written.find('\n')), first);
    const std::string again = read_and_write(written, s);
    EXPECT_EQ(again, written);
    qp::title = "COMM another title";
    rp::pcr_text out;
    ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
    EXPECT_EQ(out.joined().substr(0, out.joined().find('\n')), "COMM another title");
}

} // namespace
