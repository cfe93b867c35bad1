// Helpers of the control-file reader's tests: a control file of the test
// folder read by read_pcr as a run reads it (the code "xx", the file on unit
// 1), with a small dimension file, a stand-in for the phase section that
// reads the first record of that section (so that every test also shows
// where the pattern records left the file), and the message lines.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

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

// A phase of the single-pattern layout, record by record; the defaults are
// a nuclear phase in P 1 without atoms, refined by nothing, with a pseudo-
// Voigt profile (Npr 5).
inline const std::string single_control_labels = "Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth ATZ Nvk Npr More";
inline const std::string single_more_labels =
    "Jvi Jdi Hel Sol Mom Ter Brind Rmua Rmub Rmuc Jtyp Nsp_Ref Ph_Shift N_Domains";
struct single_phase {
    std::string name = "Phase";
    std::string commands; // the COMMANDS block, when there is one
    std::map<std::string, std::string> control = {{"Pr3", "1.0"}, {"Npr", "5"}};
    std::map<std::string, std::string> more; // the second control line, written when More is 1
    std::string after_control;               // distance-control lines
    std::string group = "P 1";
    std::string atoms;
    std::string scale = "1.0 0.5 0 0 0 0 0", scale_codes = "0 0 0 0 0 0";
    std::string widths = "0.01 -0.01 0.01 0 0 0 0 0", width_codes = "0 0 0 0 0 0 0";
    std::string between; // lines between the widths and the cell (Lorentzian widths)
    std::string cell = "5 5 5 90 90 90", cell_codes = "0 0 0 0 0 0";
    std::string asymmetry = "0 0 0 0 0 0", asymmetry_codes = "0 0 0 0 0 0";
    std::string tail; // the lines after the asymmetry lines (options, special reflections, vectors)

    std::string text() const {
        std::string s = name + "\n" + commands + "!" + single_control_labels + "\n" +
                        fields_line(single_control_labels, control) + "\n";
        const auto m = control.find("More");
        if (m != control.end() && m->second != "0") s += fields_line(single_more_labels, more) + "\n";
        s += after_control + group + "                <--Space group symbol\n" + atoms;
        s += "!-------> Profile Parameters for Pattern #  1\n";
        s += scale + "\n" + scale_codes + "\n" + widths + "\n" + width_codes + "\n" + between;
        s += cell + "\n" + cell_codes + "\n" + asymmetry + "\n" + asymmetry_codes + "\n" + tail;
        return s;
    }
};

// The phase section of a single-pattern file: the count line, the shift
// line of a 2theta pattern and the polynomial background (Nba 0), the
// phases and the closing blocks.
struct single_section {
    std::string count = "   0";
    std::string shift = "  0.0 0.0  0.0 0.0  0.0 0.0  1.5406 0.0  0";
    std::string background = "  100 0 0 0 0 0\n  0 0 0 0 0 0\n";
    std::vector<std::string> phases = {single_phase().text()};
    std::string closing;

    std::string text() const {
        std::string s = "!Number of refined parameters\n" + count + "\n" + shift + "\n" + background;
        for (const std::string& ph : phases) s += ph;
        return s + closing;
    }
};

// A phase of an integrated-intensity pattern (scale line with
// Num_ScaleFact, extinction line, the lambda/2 fraction for the asymmetry).
inline single_phase integrated_phase() {
    single_phase ph;
    ph.scale = " 1 0 0 0 0 0 0";
    ph.widths = " 0 0 0 0 0 0 0 0";
    ph.asymmetry = " 0";
    ph.asymmetry_codes = " 0";
    return ph;
}
// A phase with n special reflections (More 1, Nsp_Ref n): reflection i is
// 1 0 i of vector 0, with D-HG^2 i.1, D-HL i.2 and Del_Y i.5 refined.
inline single_phase phase_with_special_reflections(int n) {
    single_phase ph;
    ph.control["More"] = "1";
    ph.more = {{"Nsp_Ref", std::to_string(n)}};
    for (int i = 1; i <= n; ++i)
        ph.tail += " 1 0 " + std::to_string(i) + " 0  " + std::to_string(i) + ".1 0 " + std::to_string(i) +
                   ".2 0 0 0 0 0 " + std::to_string(i) + ".5 " + std::to_string(10 * i + 1) + "\n";
    return ph;
}
// A single-pattern time-of-flight file (Uni 1) with the profile function npr.
inline single_file tof_file(const std::string& npr = "9", const std::string& absorption_model = "1") {
    single_file f;
    f.job = {{"Job", "-1"}, {"Npr", npr}, {"Nph", "1"}, {"Uni", "1"}};
    f.instrument = " 5000 8 " + absorption_model;
    f.cycle = "   1 0.1 1 1 1 1   1000 2 19000 0 0";
    return f;
}
// A phase with the lines of a time-of-flight pattern: widths, Lorentzian
// widths, the peak shape with alphaQ and betaQ, the absorption line.
inline single_phase tof_phase() {
    single_phase ph;
    ph.control["Npr"] = "9";
    ph.widths = "0 50 3 0 0 0 0 0";
    ph.between = "0 2 0 0 0\n0 0 0 0 0\n";
    ph.asymmetry = "0 0 0 0.03 0.2 0.005 0.01 0.002";
    ph.asymmetry_codes = "0 0 0 0 0 0 0 0";
    ph.tail = "0.05 0 0 0\n";
    return ph;
}

// 1/d^2 of the reflection hkl of a cell (lengths in angstroms, angles in
// degrees), in double precision from the direct cell (International Tables
// B, 1.1.3), independently of the reader's metric.
inline double inverse_d2(const double cell[6], double h, double k, double l) {
    const double rad = std::acos(-1.0) / 180.0;
    const double a = cell[0], b = cell[1], c = cell[2];
    const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad), cg = std::cos(cell[5] * rad);
    const double sa = std::sin(cell[3] * rad), sb = std::sin(cell[4] * rad), sg = std::sin(cell[5] * rad);
    const double v2 = a * a * b * b * c * c * (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    const double s = h * h * b * b * c * c * sa * sa + k * k * a * a * c * c * sb * sb + l * l * a * a * b * b * sg * sg +
                     2.0 * h * k * a * b * c * c * (ca * cb - cg) + 2.0 * k * l * a * a * b * c * (cb * cg - ca) +
                     2.0 * h * l * a * b * b * c * (ca * cg - cb);
    return s / v2;
}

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
        // (no superspace phase left by another test: one of the file's
        // phases that a stand-in reader does not set would turn the profile
        // format of every pattern to 3)
        qp::sup_spc.fill(false);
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
    // The last message: the one that names the file, the line and the
    // record, from its line " => ..." to the end, its further lines (a message
    // longer than a message line goes on over them, four blanks in front)
    // joined to it again.
    static std::string position() {
        const std::vector<std::string> v = error_lines();
        std::size_t first = v.size();
        while (first > 0 && v[first - 1].rfind("    ", 0) == 0) --first;
        if (first == 0) return v.empty() ? std::string() : v.back();
        std::string text = v[first - 1];
        for (std::size_t k = first; k < v.size(); ++k) text += " " + v[k].substr(4);
        return text;
    }

    int phase_calls = 0;   // calls of the phase section
    int code_list_calls = 0;  // calls of the listing of the codes as read
    int constraint_calls = 0; // calls of the symmetry constraints
    int refined_count = -1; // the count it read
    int phase_line = 0;    // the line of that count
};

// The same with the phase section of this build read as a run reads it.
class phase_test : public pcr_test {
protected:
    void SetUp() override {
        pcr_test::SetUp();
        rp::pcr_stages.read_phases = [this] {
            ++phase_calls;
            rp::read_phases();
        };
    }
    // A single-pattern file (job line of f) with the phase section s.
    bool read_single(single_file f, const single_section& s) {
        f.phases = s.text();
        text = f.text();
        return read(text);
    }
    // A one-phase single-pattern file with the phase ph.
    bool read_phase(const single_phase& ph, single_file f = single_file()) {
        single_section s;
        s.phases = {ph.text()};
        return read_single(f, s);
    }
    // The number of the first line of the file last read that holds the needle.
    int line_of(const std::string& needle) const {
        const std::vector<std::string> v = lines_of(text);
        for (std::size_t k = 0; k < v.size(); ++k)
            if (v[k].find(needle) != std::string::npos) return static_cast<int>(k) + 1;
        return 0;
    }
    // The start of the position line of that line: " => xx.pcr, line N: ".
    std::string at(const std::string& needle) const {
        return " => xx.pcr, line " + std::to_string(line_of(needle)) + ": ";
    }
    std::string text; // the file last read
};

// The run of the control file xx.pcr ends with a failure status (a
// reader's error or a block this build does not read); its messages are in
// the file messages.txt of the folder.
#define EXPECT_RUN_STOPS(file)                                                                    \
    EXPECT_EXIT(                                                                                  \
        {                                                                                         \
            write("xx.pcr", file);                                                                \
            catch_messages();                                                                     \
            quelmark_sub::quelmark(0);                                                            \
            std::exit(0);                                                                         \
        },                                                                                        \
        ::testing::ExitedWithCode(1), "")

} // namespace quelmark_test
