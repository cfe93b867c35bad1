// read_pcr_mod::read_pcr: the control file of a run from its first line to
// its last.  The head of the file (entry settings, title, comment lines with
// the stored chi2, the NPATT and W_PAT lines or the data-file prompt, the
// run-time model rebuilt, the pattern weights), the order of the blocks, and
// what follows the phase section (the "Pattern to plot" record, the codes).
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Init.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "io/QM_InOut_Outputs.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

std::string i0(int n) { return ktr::format("(i0)", n); }

std::string vector_text(const std::array<float, 3>& v) {
    std::string t;
    for (std::size_t c = 0; c < 3; ++c)
        t += (c == 0 ? "" : ",") + ktr::trim(ktr::adjustl(ktr::format("(f8.4)", v[c])));
    return "(" + t + ")";
}
std::string of_pattern(std::string_view record, int p) { return ktr::format("(2a,i0)", record, " of pattern ", p); }

bool count_within(int value, int low, int high, std::string_view record, std::string_view item,
                  std::string_view limit) {
    if (value >= low && value <= high) return true;
    reader_error({}, ktr::format("(5a,i0,2a)", "the ", record, " gives ", item, " = ", value, "; ", limit));
    return false;
}

bool real_refused(float value, std::string_view record, std::string_view item, std::string_view limit, int line) {
    reader_error({}, ktr::format("(5a,g0.6,2a)", "the ", record, " gives ", item, " = ", value, "; ", limit), line);
    return false;
}

bool real_within(float value, float bound, std::string_view record, std::string_view item, std::string_view limit,
                 int line) {
    // (a value that is no finite number waits for its own refusal: hold_refused_value)
    if (!std::isfinite(value) || std::fabs(value) <= bound) return true;
    return real_refused(value, record, item, limit, line);
}

// A line of one value per pattern that gives some but fewer than the
// patterns (a pattern added to the count, its value forgotten): said at the
// line just read, on the console and in the listing, with what the run does
// with the patterns left without one.
void warn_short_of_patterns(std::string_view values, int n, std::string_view what, std::string_view effect) {
    // (free-form values: separated by blanks or commas)
    const int given = leading_numbers(values, " ,\t");
    if (given == 0 || given >= n) return;
    qi::mess_cons_and_listing(ktr::trim(position_line(
        ktr::format("(a,i0,a,i0,a)", "WARNING: the NPATT line gives ", n,
                    " patterns and the " + std::string(what) + " gives ", given, given == 1 ? " value" : " values") +
            ": " + std::string(effect) + " (give one for each pattern)",
        current_line())));
}

namespace {

// The mark of the comment line that holds the global chi2 of the last run;
// the value is read from the column after it.
constexpr std::string_view chi2_mark = "! Current global Chi2 (Bragg contrib.) = ";
constexpr int chi2_column = 42;

// The echo listing, closed when the reading ends, however it ends.
struct echo_guard {
    ~echo_guard() {
        if (qi::lpcr > 0) {
            ktr::close_unit(qi::lpcr);
            qi::lpcr = 0;
        }
    }
};

void entry_settings() {
    su::ierr_fmt = 0;
    su::init_findfmt(0);
    optimize = false;
    automatic = false;
    aut_given = false;
    s_format = true;
    n_patt = 1;
    affpat.fill(1);
    t_chi2_ini = chi2_not_given;
    nselr_given = -1;
    quelmark_codes::cell_done.fill(false);
    vary_comm.fill(false);
    fix_comm.fill(false);
    for (long p = 1; p <= NPATT; ++p) {
        vary_command(p).clear();
        fix_command(p).clear();
    }
    // The per-pattern values that this reader sets and the start values of
    // the run do not reset: an earlier run in the same process must leave
    // nothing in the patterns that this file does not have.  The data-file
    // name of pattern 1 comes from the command line and is kept.
    w_pat.fill(0.0f);
    w_pat(1) = 1.0f;
    qi::cry_mphas.fill(false);
    for (long p = 1; p <= NPATT; ++p) {
        if (p > 1) {
            qi::filedat(p).clear();
            qi::extdat(p).clear();
        }
        qi::fileres(p).clear();
        qi::fileprof(p).clear();
    }
    qi::print_pcr = false;
    qi::lpcr = 0;
}

// Title, with the echo switched on when it asks for it.
bool read_title() {
    std::string line;
    int st = next_raw_line(line);
    const bool beyond_line = st == raw_line_too_long;
    if (beyond_line) st = 0; // a title is cut to its length anyway
    title = line;
    title_read = line;
    // The rewritten control file keeps the title line as read; a line beyond
    // the characters read loses the rest there too, and the console says so.
    if (beyond_line)
        qi::mess_cons(ktr::trim(position_line(
            ktr::format("(a,i0,a,i0,a)", "WARNING: the title line is longer than the ", line_length,
                        " characters read: the rest is left out, also of the control file the run rewrites (the "
                        "listing and the output files take the first ",
                        static_cast<int>(title.size()), " characters)"),
            1)));
    if (ktr::index(su::l_case(title.view()), "print_pcr") > 0) {
        if (ktr::open_unit(echo_unit, qi::output_name(qi::output_kind::control_echo), "replace", "rewind", "formatted",
                           "readwrite") == 0) {
            qi::print_pcr = true;
            qi::lpcr = echo_unit;
            echo(line);
        } else {
            qi::mess_cons(" WARNING: the echo listing " + std::string(echo_file) +
                          " cannot be created; the control file is read without it");
        }
    }
    if (st == 0) return true;
    reader_error({"  Error reading the *.PCR at the first line"},
                 st == ktr::iostat_end ? std::string("the file is empty") : "the title line cannot be read",
                 st == ktr::iostat_end ? 0 : 1, -2);
    return false;
}

// NPATT line (already read into line): the number of patterns, their flags
// and the W_PAT line after it.
bool read_npatt_line(const std::string& line, int& npatt_line) {
    npatt_line = current_line();
    int n = 0;
    if (!read_free_values(ktr::substr(line, 6, 15), n)) {
        reader_error({}, "the NPATT line does not give the number of patterns");
        return false;
    }
    if (n < 1 || n > NPATT) {
        reader_error({}, ktr::format("(a,i0,a,i0,a)", "the NPATT line gives ", n, " patterns; a run has 1 to ", NPATT,
                                     " patterns"));
        return false;
    }
    n_patt = n;
    echo(line);
    std::vector<int> flags(static_cast<std::size_t>(n), 1);
    int count = 0;
    const std::string after_count = ktr::adjustl(ktr::substr(line, 6, line_length));
    const std::size_t flags_at = std::min(after_count.find_first_of(" ,\t"), after_count.size());
    // (a list short of the patterns does not read: every pattern takes the
    // default, which stored jobs run with; a list that reads, a repeat count
    // r*c standing for r values, is not short)
    if (!read_free_values(after_count, count, flags)) {
        warn_short_of_patterns(std::string_view(after_count).substr(flags_at), n, "list of their flags",
                               "the flags given are not used, and every pattern takes part in the refinement");
        flags.assign(flags.size(), 1);
    }
    for (int p = 1; p <= n; ++p) affpat(p) = flags[static_cast<std::size_t>(p - 1)];

    std::string wline;
    if (!required_raw_line(wline, "W_PAT line after the NPATT line", raw_text::cleaned, raw_echo::silent))
        return false;
    std::vector<float> weights(static_cast<std::size_t>(n), 1.0f);
    if (!read_free_values(ktr::substr(wline, 6, line_length), weights)) {
        warn_short_of_patterns(ktr::substr(wline, 6, line_length), n, "W_PAT line",
                               "the weights given are not used, and every pattern weighs the same");
        weights.assign(weights.size(), 1.0f);
    }
    for (int p = 1; p <= n; ++p) {
        const float w = weights[static_cast<std::size_t>(p - 1)];
        if (!std::isfinite(w)) {
            reader_error({}, ktr::format("(a,i0,a)", "the weight of pattern ", p,
                                         " on the W_PAT line is not a finite number"));
            return false;
        }
        w_pat(p) = w;
    }
    s_format = false;
    qi::multi_pattern = true;
    return true;
}

// The data-file name of the single-pattern layout: from the command line,
// or asked at the console.
void data_file_prompt() {
    if (!qi::filedat(1).blank() || qi::tolvane_compile) return;
    qi::mess_cons("==> Give the name of data file (yy for yy.dat)  ");
    qi::mess_cons("                           (yy.uxd, or yy.acq)  ");
    qi::mess_cons("                 (<cr> =" + qi::filenam.trimmed() + "): ");
    qi::read_cons(qi::filedat(1));
    const std::string answer = ktr::trim(qi::filedat(1));
    if (answer.empty()) {
        qi::filedat(1) = qi::filenam.trimmed();
        qi::extdat(1).clear();
        return;
    }
    qi::extdat(1).clear();
    split_extension(answer, qi::filedat(1), qi::extdat(1));
}

// Weights of the patterns in the global chi2: the active ones (a weight
// below 1e-4 becomes 1) sum to one; the excluded ones are divided by the
// same sum.
// A weight of 0 does not leave a pattern out (its flag 0 on the NPATT line
// does): the console says so at the W_PAT line, for the first such pattern.
bool normalise_weights(int npatt_line) {
    float sum = 0.0f;
    int first_low = 0, low = 0;
    float first_weight = 0.0f;
    for (int p = 1; p <= n_patt; ++p) {
        if (affpat(p) == 0) continue;
        if (w_pat(p) < 1.0e-4f) {
            if (low++ == 0) first_low = p, first_weight = w_pat(p);
            w_pat(p) = 1.0f;
        }
        sum += w_pat(p);
    }
    if (low > 0)
        qi::mess_cons_and_listing(ktr::trim(position_line(
            ktr::format("(a,g0.6,a,i0,a)", "WARNING: the weight ", first_weight, " of pattern ", first_low,
                        " on the W_PAT line is below 1e-4 and reads as 1") +
                (low > 1 ? ktr::format("(a,i0,a)", " (as the weights of ", low - 1, " more patterns)") : std::string()) +
                ": a pattern is left out of the global chi2 by its flag 0 on the NPATT line, not by its weight",
            npatt_line + 1)));
    if (sum <= 0.0f) {
        reader_error({}, "every pattern is excluded (flag 0) from the global chi2; at least one must be used",
                     npatt_line);
        return false;
    }
    for (int p = 1; p <= n_patt; ++p) w_pat(p) /= sum;
    return true;
}

bool read_head() {
    if (!read_title()) return false;
    std::string line;
    do {
        if (!required_raw_line(line, "first record after the title (NPATT line or job line)")) return false;
        if (ktr::index(line, chi2_mark) > 0) {
            float chi2 = t_chi2_ini;
            if (read_free_values(ktr::substr(line, chi2_column, line_length), chi2)) t_chi2_ini = chi2;
        }
    } while (comment_line(line));

    npatt_line = 0;
    const std::string_view key = ktr::substr(line, 1, 5);
    if (key == "NPATT" || key == "npatt") {
        if (!read_npatt_line(line, npatt_line)) return false;
    } else {
        give_back();
        data_file_prompt();
    }

    quelmark_init::rebuild_model();
    // The superspace coefficient tables are rebuilt for the phases of this run.
    qm_superspacegroups::reset_superspace_tables();
    rmut.fill(0.0f);
    irit = 1;
    i_ray.fill(0);
    if (!normalise_weights(npatt_line)) return false;
    su::init_findfmt(current_line());
    return true;
}

// The pattern records, from the job lines to the extra scattering factors.
bool read_pattern_records() {
    if (!read_job_lines() || !read_data_file_names()) return false;
    settings_after_names();
    if (!read_resolution_file_names()) return false;
    // The inputs of the run are named: the run may open its listing and
    // summary (refusing an input that is one of them first).
    qi::inputs_named();
    if (!check_patterns_and_read_resolution_files() || !read_output_flags()) return false;
    forced_output_settings();
    return read_instrument_records() && read_cycle_records() && read_background_and_excluded_regions() &&
           read_extra_scattering_factors();
}

// The refinement codes once the whole file is read.
void set_codes() {
    const std::string consequence = "the control file has been read to its last line (line " +
                                    i0(current_line()) +
                                    ") but its refinement codes are not set up; nothing has been refined";
    if (nlinc > 0 || nrell > 0) {
        if (!pcr_stages.get_n_codes) stage_missing("the listing of the refinement codes as read", consequence);
        int count = 0;
        pcr_stages.get_n_codes(count, n_cold);
        for (int ph = 1; ph <= NPHT; ++ph) n_cold_nvk(ph) = ph <= nphase ? nvk(ph) : 0;
    }
    // (the file's phases alone: see any_superspace_phase)
    if (any_superspace_phase()) pl_prf.fill(3);
    if (!pcr_stages.set_symmetryconstraints)
        stage_missing("the symmetry constraints of the refinement codes (VARY/FIX instructions, instruction lines "
                      "and site symmetry)",
                      consequence);
    pcr_stages.set_symmetryconstraints(false);
    // The codes of the modulation vectors as the run will number them: the
    // check made while reading saw only the codes numbered in the file.
    for (int ph = 1; ph <= nphase && su::ierr_fmt == 0; ++ph)
        if (!superspace_vector_codes_fit(ph)) return;
}

// Without automatic numbering the codes keep the numbers they are given: a
// number above the declared count of refined parameters would leave its
// parameter fixed without a word, so the file is refused.  (An excluded
// pattern renumbers the codes, and a count of 0 asks for no refinement.)
void check_refined_count() {
    if (automatic || maxs <= 0) return;
    int top = 0;
    quelmark_codes::get_code_max(top);
    // The parameters of the run are the arrays' 1 .. MaxPARAM: a larger
    // count would index past them.  (A code whose number passes MaxPARAM is
    // refused with the codes, naming it.)
    if (maxs > maxparam && top <= maxparam) {
        reader_error({}, ktr::format("(a,i0,a,i0,a)", "the number of refined parameters is ", maxs,
                                     "; the parameters of the run are 1 to MaxPARAM = ", maxparam, " (dimension file)"),
                     maxs_line);
        return;
    }
    for (int p = 1; p <= n_patt; ++p)
        if (affpat(p) == 0) return;
    if (top <= maxs) return;
    reader_error({}, ktr::format("(a,i0,a,i0,a)", "the number of refined parameters is ", maxs,
                                 " but the codes use parameter numbers up to ", top,
                                 " (Aut=0 keeps the numbers as given): the parameters above it would stay fixed"),
                 maxs_line);
}

// The optional "Pattern to plot" record at the end of the file: the
// pattern to plot and its range.
void read_pattern_to_plot() {
    n_pat_plot = 1;
    t1_lim(1) = thmin(1);
    t2_lim(1) = thmax(1);
    std::string line;
    bool found = false;
    // Lines that hold data but are read by no record: most often a block
    // beyond a count (a phase more than Nph), which would be lost unseen.
    int unread = 0, first_unread = 0, last_unread = 0;
    auto skipped = [&](int st) {
        if (st != 0 && st != raw_line_too_long) return;
        if (st == 0 && (comment_line(line) || ktr::trim_view(line).empty() || line[0] == '#')) return;
        if (unread++ == 0) first_unread = current_line();
        last_unread = current_line();
    };
    while (!found) {
        const int st = next_raw_line(line);
        if (st != 0 && st != raw_line_too_long) break; // the end of the file ends the search
        found = st == 0 && ktr::index(line, "Pattern to plot") > 0;
        if (!found) skipped(st);
    }
    const int plot_status = found ? next_raw_line(line) : -1;
    // (a line beyond the length of a line is not read, and the plot keeps
    // the range of the pattern: said at the line, the run goes on)
    if (plot_status == raw_line_too_long)
        qi::mess_cons_and_listing(ktr::trim(position_line(
            ktr::format("(a,i0,a)", "WARNING: the pattern-to-plot line is longer than ", line_length,
                        " characters and is not read: the range of the pattern is plotted"),
            current_line())));
    if (plot_status == 0) {
        float start = 0.0f, end = 0.0f;
        int pattern = 0;
        if (read_free_values(line, start, end, pattern)) {
            hold_refused_values("pattern-to-plot line", start, end);
            if (n_patt == 1) {
                // One pattern: the range is that of the pattern, whatever number follows it.
                n_pat_plot = 1;
                t1_lim(1) = start;
                t2_lim(1) = end;
            } else if (pattern >= 1 && pattern <= n_patt) {
                n_pat_plot = pattern;
                t1_lim(pattern) = start;
                t2_lim(pattern) = end;
            } else if (pattern != 0) {
                qi::mess_cons(ktr::trim(position_line(ktr::format("(a,i0,a,i0,a)", "the pattern to plot, ", pattern,
                                                                  ", is not a pattern of the run (1 to ", n_patt,
                                                                  "): pattern 1 is plotted"),
                                                      current_line())));
            }
        } else {
            // A range the user meant to plot that does not read (a word, a
            // number missing) is said at its line: the run plots pattern 1
            // whole, which the user would otherwise not know why.
            qi::mess_cons_and_listing(ktr::trim(position_line(
                "WARNING: the pattern-to-plot line does not read as its start, its end and the number of the "
                "pattern: the whole range of pattern 1 is plotted",
                current_line())));
        }
    }
    for (int st = 0; found && st == 0;) {
        st = next_raw_line(line);
        skipped(st);
    }
    if (unread > 0)
        qi::mess_cons_and_listing(ktr::trim(position_line(
            (unread == 1 ? std::string("WARNING: this line is read by no record")
                         : ktr::format("(a,i0,a,i0,a)", "WARNING: ", unread, " lines from here to line ", last_unread,
                                       " are read by no record")) +
                ": a block more than its count (a phase beyond Nph?) is not part of the run",
            first_unread)));
    if (lst2(n_pat_plot) == 0) lst2(n_pat_plot) = 4;
}

} // namespace

void read_pcr() {
    forget_pending_value();
    qi::forget_control_lines();
    entry_settings();
    echo_guard close_echo;
    if (!read_head()) return;
    if (!read_pattern_records()) return;
    if (!pcr_stages.read_phases)
        stage_missing("the phase section of the control file (phases, atoms, profile parameters, restraints, "
                      "closing blocks)",
                      ktr::format("(a,i0,a)", "the control file has been read up to its phase section (after line ",
                                  current_line(), "); nothing has been refined"));
    pcr_stages.read_phases();
    if (su::ierr_fmt != 0 || qi::file_error) return;
    // The last record is read before the codes are set up: it holds no
    // code, and so the whole file is read whatever stage follows.
    read_pattern_to_plot();
    if (refuse_pending_value()) return;
    set_codes();
    if (su::ierr_fmt == 0) check_refined_count();
}

} // namespace read_pcr_mod
