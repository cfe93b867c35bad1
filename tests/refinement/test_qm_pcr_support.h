// Helpers of the control-file reader's tests: a control file of the test
// folder read by read_pcr as a run reads it (the code "xx", the file on unit
// 1), with a small dimension file, a stand-in for the phase section that
// reads the first record of that section (so that every test also shows
// where the pattern records left the file), and the message lines.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KRSL_String_Utilities.h"
#include "KRSL_Text_Records.h"
#include "QM_Globals.h"
#include "QM_InOut.h"
#include "QM_Pcr.h"
#include "test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace rp = read_pcr_mod;
namespace su = krsl_string_utilities;

// The first records of a phase section: the refined-parameter count.
inline const std::string phase_section = "!Number of refined parameters\n   7\n";

// A line of integer fields by their labels: every label of the record in
// order, the value given or 0 ("Job Npr Nph ..." as the file's comment line
// names them).
inline std::string fields_line(const std::string& labels, const std::map<std::string, std::string>& values) {
    std::istringstream in(labels);
    std::string label, line;
    while (in >> label) {
        const auto it = values.find(label);
        std::string v = it == values.end() ? "0" : it->second;
        line += std::string(v.size() < 4 ? 4 - v.size() : 1, ' ') + v;
    }
    return line;
}
inline const std::string single_job_labels = "Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut";
inline const std::string single_flag_labels = "Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana";

// A single-pattern control file built from its records; the defaults are
// an X-ray refinement of one phase with nothing optional.
struct single_file {
    std::string head = "COMM a single pattern\n";
    std::map<std::string, std::string> job = {{"Npr", "5"}, {"Nph", "1"}};
    std::string after_job;  // WGHT lines
    std::map<std::string, std::string> flags = {{"Ioc", "1"}, {"Pcr", "1"}, {"Prf", "1"}};
    std::string after_flags; // the profile-file name
    std::string instrument = " 1.5406 1.5444 0.5 40 8 0.8 0 0 0 0";
    std::string after_instrument; // VARY and FIX lines
    std::string cycle = "   1 0.1 1 1 1 1   10 0.02 100 0 0";
    std::string tail; // background points, excluded regions, scattering factors
    std::string phases = phase_section;
    bool instrument_record = true; // written only where the reader expects one

    std::string text() const {
        std::string s = head + "!" + single_job_labels + "\n" + fields_line(single_job_labels, job) + "\n" + after_job;
        s += "!" + single_flag_labels + "\n" + fields_line(single_flag_labels, flags) + "\n" + after_flags;
        if (instrument_record) s += instrument + "\n" + after_instrument;
        return s + cycle + "\n" + tail + phases;
    }
};

class pcr_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        write("quelmark.dim", "MaxPOINT = 2000 !\nMaxREFLX = 300 !\nMaxPARAM = 40 !\nMaxOVERL = 100 !\n");
        qi::filenam = "xx";
        qi::filedat(1) = "xx";
        qi::extdat(1) = "";
        qi::l_sequential = false;
        qi::multi_pattern = false;
        qi::file_error = false;
        su::ierr_fmt = 0;
        rp::pcr_stages = rp::pcr_stages_type{};
        rp::pcr_stages.read_phases = [this] {
            ++phase_calls;
            int count = -1;
            if (rp::read_record("refined-parameter count line", "i", count)) refined_count = count;
            phase_line = su::line_nb;
        };
        rp::pcr_stages.get_n_codes = [this](int& count, krsl_text_records::array1<int>&) {
            ++code_list_calls;
            count = 0;
        };
        rp::pcr_stages.set_symmetryconstraints = [this](bool) { ++constraint_calls; };
        catch_messages();
    }
    // Reads the text as the control file xx.pcr; true when the reading
    // succeeded (no error number, no file error).
    bool read(const std::string& text) {
        write("xx.pcr", text);
        EXPECT_EQ(krsl_text_records::open_unit(1, "xx.pcr", "old", "rewind", "formatted", "read"), 0);
        phase_calls = 0;
        code_list_calls = 0;
        constraint_calls = 0;
        refined_count = -1;
        phase_line = 0;
        rp::read_pcr();
        krsl_text_records::close_unit(1);
        return su::ierr_fmt == 0 && !qi::file_error;
    }
    // The message lines of the failure, without trailing blanks.
    static std::vector<std::string> error_lines() {
        std::vector<std::string> v;
        for (int k = 1; k <= su::mess_findfmt.nlines; ++k) v.push_back(su::mess_findfmt.txt(k).trimmed());
        return v;
    }
    // The last message line: the one that names the file, the line and the record.
    static std::string position() {
        const std::vector<std::string> v = error_lines();
        return v.empty() ? std::string() : v.back();
    }

    int phase_calls = 0;   // calls of the phase section
    int code_list_calls = 0;  // calls of the listing of the codes as read
    int constraint_calls = 0; // calls of the symmetry constraints
    int refined_count = -1; // the count it read
    int phase_line = 0;    // the line of that count
};

} // namespace quelmark_test
