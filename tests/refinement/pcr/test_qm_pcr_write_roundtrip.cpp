// The control-file writer against its reader: a control file read, written
// and read again gives the same data model, value by value to the precision
// of each field and code by code, and a second write gives the same bytes;
// in the layout the file was read in, and in the multi-pattern layout that a
// single-pattern file takes when its title does not begin with "COMM".
// The files are the shipped examples, the reader's fixtures and files of the
// reader's tests that hold only records this build writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pcr/QM_Pcr_Write.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

class PcrRoundTrip : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        // The data file of the single-pattern files, which the
        // multi-pattern layout names.
        qi::filedat(1) = "xx";
        qi::extdat(1) = ".dat";
        write("xx.dat", "10 100\n");
        for (const char* f : {"pbso4_n.dat", "pbso4_x.dat", "p1.dat", "p2.dat"}) write(f, "10 100\n");
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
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
        {"zno_tof.pcr", fixture("zno_tof.pcr")},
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
// commands, the second control line, anisotropic atoms, two phases.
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

} // namespace
