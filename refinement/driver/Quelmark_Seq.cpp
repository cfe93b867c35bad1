// quelmark_seq: sequential mode over numbered data files.
#include "driver/Quelmark_Seq.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Util.h"
#include "driver/Quelmark_Sub.h"
#include "io/QM_InOut_Outputs.h"
#include "pcr/QM_Pcr_Write.h"
#include "setup/QM_Running_Output.h"

namespace quelmark_seq {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace qp = quelmark_params;

namespace {

constexpr int console = 6;
constexpr int log_unit = 34;

// ---- the line ------------------------------------------------------------------------------

// The line from its first blank on, left-adjusted (same length); false when
// it holds no blank.
bool cut_at_blank(std::string& line) {
    const std::size_t b = line.find(' ');
    if (b == std::string::npos) return false;
    ktr::assign_fixed(line, ktr::adjustl(line.substr(b)));
    return true;
}

// The first character of the line; the line becomes its text from the second
// character on, left-adjusted.
char take_char(std::string& line) {
    if (line.empty()) return ' ';
    const char c = line[0];
    ktr::assign_fixed(line, ktr::adjustl(line.substr(1)));
    return c;
}

bool yes(char c) { return c == 'y' || c == 'Y'; }

// The next name of the line, whole: a name in double quotes (the main
// program quotes an argument that holds a blank) up to its closing quote,
// any other up to its first blank; the line is then cut after it
// (left-adjusted, same length).  Nothing for a name without a blank after
// it.
std::optional<std::string> take_name(std::string& line) {
    const std::size_t length = line.size();
    if (std::optional<std::string> quoted = qi::take_quoted_word(line)) {
        line = ktr::padded(line, length);
        return quoted;
    }
    const std::size_t b = line.find(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string name = line.substr(0, b);
    cut_at_blank(line);
    return name;
}

[[noreturn]] void command_line_error(const std::string& line) {
    ktr::write_line(console, "  ==> Error in command line! cmd_line=" + ktr::trim(line));
    krsl_platform::exit_program(1);
}

// A data file's number is written after its code in as many digits as it
// has, nine at the most (forma): a number below 1 has no digits of its own
// (it was written in nine columns with blanks, and as asterisks where the
// names have leading zeros) and one of ten digits does not fit, so that
// neither names a data file.  Refused before anything is written.
constexpr int largest_number = 999999999;

void check_range(int first, int last) {
    if (first >= 1 && first <= largest_number && last >= 1 && last <= largest_number) return;
    ktr::write_line(console, ktr::format("(a,i0,a,i0,a,i0)", "  ==> The numbers of the data files run from 1 to ",
                                         largest_number, ": first ", first, ", last ", last));
    ktr::write_line(console, "  ==> Usage: quelmark seq <code of the control file> <data-file code with its "
                             "extension> <first number> <last number> [answers]");
    krsl_platform::exit_program(1);
}

// The data-file name split into the data-file code and the extension of
// its file name (".dat" when it has none; the dot of a folder, run.1/yy_,
// begins no extension).
void split_data_name(std::string_view name, std::string& filecod) {
    const std::string n = ktr::trim(name);
    const std::size_t dot = qi::extension_dot(n);
    if (dot != std::string::npos) {
        filecod = n.substr(0, dot);
        qi::extdat(1) = n.substr(dot);
    } else {
        filecod = n;
        qi::extdat(1) = ".dat";
    }
}

// ---- console questions -------------------------------------------------------------------------

std::string ask(std::string_view prompt) {
    ktr::write_no_advance(console, prompt);
    std::string answer(512, ' ');
    qi::read_cons(answer);
    return answer;
}

int ask_number(std::string_view prompt) {
    const std::string answer = ask(prompt);
    int n = 0;
    if (quelmark_util::read_integers(answer, n) != 0) {
        ktr::write_line(console, "  ==> The answer is not an integer number: " + ktr::trim(answer));
        krsl_platform::exit_program(1);
    }
    return n;
}

// ---- log header ------------------------------------------------------------------------------

std::string_view log_system_line(std::string_view def_system) {
    if (ktr::text_equal(def_system, "WIN")) return "           (WindowsConsole-version - Sequential mode)";
    if (ktr::text_equal(def_system, "LIN")) return "            (LinuxConsole-version - Sequential mode)";
    if (ktr::text_equal(def_system, "MAC")) return "           (MacOS Console-version - Sequential mode)";
    return "                (Console-version - Sequential mode)";
}

void write_log_header(const std::string& filecod, int first, int last, const std::string& code) {
    ktr::write_line(log_unit, "");
    ktr::write_line(log_unit, "");
    const std::string_view lines[] = {
        "   **********************************************************",
        "   ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **",
        "   **********************************************************",
        "                  M U L T I -- P A T T E R N                ",
        "       Rietveld, Profile Matching & Integrated Intensity",
        "            Refinement of X-ray and/or Neutron Data",
        log_system_line(qp::def_system.view()),
    };
    for (std::string_view l : lines) ktr::write_line(log_unit, "     " + std::string(l));
    ktr::write_line(log_unit, "");
    ktr::write_line(log_unit, "                       L O G   F I L E");
    ktr::write_line(log_unit, "");
    ktr::write_line(log_unit, "");
    ktr::write_line(log_unit, " => Analysis of data files of code: " + ktr::trim(filecod));
    // (each number in four columns at least: a fifth digit made asterisks)
    auto columns = [](int n) { return ktr::format(n <= 9999 ? "(i4)" : "(i0)", n); };
    ktr::write_line(log_unit, "    between  numbers " + columns(first) + " and " + columns(last));
    ktr::write_line(log_unit, " => The code of the starting *.pcr file is:" + code);
}

// ---- file operations -----------------------------------------------------------------------------

// Copies a file; a failure is reported in the log and on the console.
bool copy_reported(const std::string& from, const std::string& to) {
    if (krsl_platform::copy_file(from, to) == 0) return true;
    qi::mess_cons_and_screen(" => Error copying file " + from + " to " + to);
    // A result of the sequence is not kept under its name: no success.
    qi::output_failed = true;
    return false;
}

void remove_reported(const std::string& name) {
    if (krsl_platform::remove_file(name) == 0) return;
    qi::mess_cons_and_screen(" => Error removing file " + name);
}

// A copy made only when its source exists at that moment.
void save_if_present(const std::string& from, const std::string& to) {
    if (krsl_platform::file_exists(from)) copy_reported(from, to);
}

// The result files of the run saved under the base names of its data files
// (the names of the table of outputs, which the guard of the run compares
// with its inputs); two patterns of one data file save theirs each under
// its pattern's number as well, the second no longer replacing the first.
void save_result_files(const std::string& c) {
    using k = qi::output_kind;
    const bool multi = qi::multi_pattern;
    const qi::sequence_saves_type& ans = qi::sequence_saves;
    const int nph = std::min(std::max(qp::nphase, 0), qp::NPHT);
    const int npat = std::min(std::max(qp::n_patt, 0), qp::NPATT);
    auto txt = [](int number) { return ktr::format("(i0)", number); };
    if (ans.profiles) {
        if (!multi) {
            save_if_present(c + ".prf", qi::output_name(k::sequence_profile, 1));
        } else {
            for (int j = 1; j <= npat; ++j) {
                std::string from = c + "_" + txt(j) + ".prf";
                if (!krsl_platform::file_exists(from)) from = c + ".prf";
                save_if_present(from, qi::output_name(qi::data_base_shared(j) ? k::sequence_shared_profile
                                                                               : k::sequence_profile,
                                                      j));
            }
        }
    }
    if (ans.reflections) {
        if (!multi) {
            for (int i = 1; i <= nph; ++i) save_if_present(c + txt(i) + ".hkl", qi::output_name(k::sequence_reflections, 1, i));
        } else {
            for (int j = 1; j <= npat; ++j)
                for (int i = 1; i <= nph; ++i)
                    save_if_present(c + txt(i) + "_" + txt(j) + ".hkl",
                                    qi::output_name(qi::data_base_shared(j) ? k::sequence_shared_reflections
                                                                            : k::sequence_reflections,
                                                    j, i));
        }
    }
    if (ans.microstructure) {
        for (int i = 1; i <= nph; ++i) {
            save_if_present(c + txt(i) + ".mic", qi::output_name(k::sequence_microstructure, 1, i));
            save_if_present(c + "_strain_" + txt(i) + ".str", qi::output_name(k::sequence_strain, 1, i));
            save_if_present(c + "_size_" + txt(i) + ".siz", qi::output_name(k::sequence_size, 1, i));
        }
    }
    if (ans.distances)
        for (int i = 1; i <= nph; ++i) save_if_present(c + "_" + txt(i) + ".dis", qi::output_name(k::sequence_distances, 1, i));
}

// The console line of one run.
std::string progress_line(bool multi) {
    const std::string chi = ktr::format("(g12.3)", qp::chi2(1));
    if (multi) {
        std::string l = "      ## Quelmark processing sequential multi_pattern file number: " +
                        ktr::format("(i3)", qp::processed);
        return ktr::padded(l, 71) + ": Chi2 = " + chi;
    }
    const std::string l = "      ## Quelmark processing " + qi::filedat(1).trimmed() + qi::extdat(1).trimmed();
    return ktr::padded(l, 69) + ": Chi2 = " + chi;
}

} // namespace

// ---- numbering ---------------------------------------------------------------------------------

void forma(int n, ktr::text_out layout, int* digits) {
    int d = 9;
    if (n >= 1 && n <= 99999999) {
        d = 1;
        for (int m = n; m >= 10; m /= 10) ++d;
    }
    layout.assign(ktr::format("(a,i0,a)", "(a,i", d, ")"));
    if (digits) *digits = d;
}

naming_type find_naming(std::string_view filecod, std::string_view ext, int nmin, bool multi_pattern) {
    ktr::fstring<9> layout;
    int d = 0;
    forma(nmin, layout, &d);
    const std::string code = ktr::trim(filecod);
    const std::string e = ktr::trim(ext);
    naming_type r;
    if (multi_pattern || krsl_platform::file_exists(ktr::format(layout.trimmed(), code, nmin) + e)) {
        r.found = true;
        return r;
    }
    std::string trial = code + "00000000";
    const std::string number = ktr::format(layout.trimmed(), "", nmin); // nmin in D columns
    for (int w = 8; w >= d + 1; --w) {
        trial.replace(trial.size() - static_cast<std::size_t>(d), static_cast<std::size_t>(d), number);
        if (krsl_platform::file_exists(trial + e)) {
            r.found = true;
            r.zero_padded = true;
            r.width = static_cast<int>(trial.size() - code.size());
            return r;
        }
        trial.pop_back();
    }
    return r;
}

std::string numbered_name(std::string_view filecod, int n, const naming_type& naming) {
    const std::string code = ktr::trim(filecod);
    if (naming.zero_padded) {
        // At least `width` digits, leading zeros before a shorter number, and
        // every digit of a longer one: files run08 .. run99 go on as run100
        // (a fixed width wrote it as asterisks, which name no file).
        const std::string zero_layout = ktr::format("(a,i0,a)", "(a,i0.", naming.width, ")");
        return ktr::format(zero_layout, code, n);
    }
    ktr::fstring<9> layout;
    forma(n, layout);
    return ktr::format(layout.trimmed(), code, n);
}

// ---- the numbers with a data file ---------------------------------------------------------------

namespace {

// The first number from `from` towards `last` whose data file exists, and
// how many numbers before it have none.
struct present_number {
    bool found = false;
    int number = 0;
    long long passed_over = 0;
};

bool between(long long m, int from, int last) { return from <= last ? m >= from && m <= last : m <= from && m >= last; }

long long distance(long long a, long long b) { return a > b ? a - b : b - a; }

// The number from `from` to `last` whose data file has that name in the
// naming of the sequence (its width, its leading zeros), if any.
std::optional<int> number_of_data_file(std::string_view name, const std::string& code, const std::string& ext,
                                       const naming_type& naming, int from, int last) {
    if (name.size() <= code.size() + ext.size() || !name.starts_with(code) || !name.ends_with(ext)) return std::nullopt;
    const std::string_view digits = name.substr(code.size(), name.size() - code.size() - ext.size());
    // (ten digits hold every number of the range)
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const long long m = std::stoll(std::string(digits));
    if (!between(m, from, last) || numbered_name(code, static_cast<int>(m), naming) + ext != name) return std::nullopt;
    return static_cast<int>(m);
}

// The data file of `from` is looked up first; when it has none, the folder
// of the data files is listed once and the nearest number of the rest of
// the range with a file is taken from its entries, so that a range far
// beyond the files present costs one listing, not a look-up per number.
// (A folder that cannot be listed is looked up number by number.)
present_number next_present_number(const std::string& filecod, const std::string& ext, const naming_type& naming,
                                   int from, int last) {
    present_number r;
    const std::string code = ktr::trim(filecod);
    auto file_of = [&](long long m) { return numbered_name(code, static_cast<int>(m), naming) + ext; };
    auto found_at = [&](long long m) {
        r.found = true;
        r.number = static_cast<int>(m);
        r.passed_over = distance(m, from);
        return r;
    };
    if (krsl_platform::file_exists(file_of(from))) return found_at(from);
    const int step = last < from ? -1 : 1;
    const std::size_t slash = code.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : code.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? std::string() : code.substr(0, slash + 1);
    std::vector<std::string> entries;
    if (krsl_platform::folder_entries(folder, entries) != 0) {
        for (long long m = from + step; between(m, from, last); m += step)
            if (krsl_platform::file_exists(file_of(m))) return found_at(m);
    } else {
        bool any = false;
        long long best = 0;
        for (const std::string& e : entries) {
            const std::string name = prefix + e;
            const std::optional<int> m = number_of_data_file(name, code, ext, naming, from, last);
            // (a file, not a folder)
            if (!m || (any && distance(*m, from) >= distance(best, from)) || !krsl_platform::file_exists(name)) continue;
            any = true;
            best = *m;
        }
        if (any) return found_at(best);
    }
    r.passed_over = distance(last, from) + 1;
    return r;
}

// The numbers passed over (from `from` on, before `next`), in the log and
// on the console.
void report_passed_over(const std::string& filecod, const std::string& ext, const naming_type& naming, int from,
                        int last, const present_number& next) {
    const int step = last < from ? -1 : 1;
    const int to = next.found ? next.number - step : last;
    auto file_of = [&](int m) { return numbered_name(filecod, m, naming) + ext; };
    if (next.passed_over == 1) {
        qi::mess_cons_and_screen(" => No data file " + file_of(from) + ": the number " + ktr::format("(i0)", from) +
                                 " is passed over");
        return;
    }
    qi::mess_cons_and_screen(" => No data files " + file_of(from) + " to " + file_of(to) + ": the " +
                             ktr::format("(i0,a,i0,a,i0)", next.passed_over, " numbers ", from, " to ", to) +
                             " are passed over");
}

// ---- the data files of a multi-pattern run -------------------------------------------------------

// Why the data files of the next run of a multi-pattern sequence are those
// of the run just made, or nothing when they are not: the control file,
// which names them, is not rewritten after a refinement that diverged, and
// the writer names the same files again when no pattern's numbered file
// has a following one.  (Names without a number after their last "_" are
// the same in every run: a job of only such names runs as before.)
std::string end_of_multi_pattern_series(bool diverged) {
    if (!qi::multi_pattern) return {};
    if (diverged)
        return " => The control file, which names the data files of the next run, keeps those of the refinement that "
               "diverged";
    const int npat = std::min(std::max(qp::n_patt, 0), qp::NPATT);
    std::string last_names;
    for (int j = 1; j <= npat; ++j) {
        const read_pcr_mod::sequence_file_type f = read_pcr_mod::following_sequence_file(j);
        if (f.found) return {};
        if (!f.numbered) continue;
        last_names += (last_names.empty() ? "" : ", ") + f.next;
    }
    if (last_names.empty()) return {};
    return " => No data file follows " + last_names + " for the next run";
}

std::string not_run(int from, int last) {
    if (from == last) return ktr::format("(a,i0,a)", "the number ", from, " is not run");
    return ktr::format("(a,i0,a,i0,a)", "the numbers ", from, " to ", last, " are not run");
}

// ---- the mode ----------------------------------------------------------------------------------

// The result files that could not be written during one sequence: the
// process's flag is cleared as the sequence starts, so that its end reports
// its own failures only (not those of a problem run before it, after the
// answer "a" at the console), and set again as the sequence returns when it
// was set before, so that the program's status still tells of every failure
// of the process.  (A stop within the sequence ends the program with status
// 1 whatever the flag.)
class sequence_failures {
public:
    sequence_failures() : before_(qi::output_failed) { qi::output_failed = false; }
    ~sequence_failures() { qi::output_failed = qi::output_failed || before_; }
    sequence_failures(const sequence_failures&) = delete;
    sequence_failures& operator=(const sequence_failures&) = delete;
    bool any() const { return qi::output_failed; }

private:
    bool before_;
};

} // namespace

void qm_seq(ktr::text_out text) {
    std::string line = text.str(); // the words are moved out of it one by one
    abnormal_end = false;
    const sequence_failures failures;
    qi::filenam.clear();
    qi::logfil = log_unit;
    qi::extdat(1) = "";
    qp::processed = 0;
    qi::sequence_saves = {};
    qi::sequence_number = 0;
    qm_running_output::sequence_ranges.clear();
    qi::sequence_saves_type& saves = qi::sequence_saves;
    bool question = true;
    std::string filecod;
    int first = 0, last = 0;

    if (ktr::len_trim(line) != 0) {
        const std::optional<std::string> code = take_name(line);
        if (!code) command_line_error(line);
        qi::filenam = qi::control_code(*code);
        const std::optional<std::string> data = take_name(line);
        if (!data) command_line_error(line);
        qi::filedat(1) = *data;
        if (const std::size_t p = line.find("+OUT"); p != std::string::npos) {
            qi::save_out = true;
            line.replace(p, 4, "    ");
        }
        if (quelmark_util::read_integers(line, first, last) != 0) command_line_error(line);
        check_range(first, last);
        split_data_name(qi::filedat(1).view(), filecod);
        cut_at_blank(line);
        if (cut_at_blank(line)) {
            saves.profiles = yes(take_char(line));
            saves.reflections = yes(take_char(line));
            saves.microstructure = yes(take_char(line));
            saves.distances = yes(take_char(line));
            qi::save_calc = yes(take_char(line));
            if (ktr::len_trim(line) != 0) {
                const char c = take_char(line);
                if (c == 'n' || c == 'N') question = false;
            }
            if (ktr::len_trim(line) != 0) {
                int start = 0;
                if (quelmark_util::read_integers(line, start) == 0) qp::processed = start;
            }
            if (const std::size_t p = line.find("-temp"); p != std::string::npos) {
                qi::file_temp = true;
                qi::filetemp = ktr::adjustl(line.substr(p + 5));
            }
        }
    } else {
        // The code may carry the extension of its control file, as on the
        // command line (heating.pcr for heating).
        qi::filenam = qi::control_code(ktr::trim(ask("  ==> Code of the starting *.pcr file (xx for xx.pcr): ")));
        ktr::write_line(console, "  ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  ");
        std::string data =
            ask("                               (<cr> =" + ktr::padded(qi::filenam.trimmed(), std::max<std::size_t>(17, qi::filenam.trimmed().size())) + "): ");
        if (ktr::len_trim(data) == 0) data = qi::filenam.str();
        qi::filedat(1) = data;
        split_data_name(data, filecod);
        first = ask_number("  ==> Number of the starting *.dat file: ");
        last = ask_number("  ==> Number of the     last *.dat file: ");
        check_range(first, last);
        saves.profiles = yes(ask("  ==> Do you want to save PRF files (<cr>=n)?: ")[0]);
        saves.reflections = yes(ask("  ==> Do you want to save HKL files of each phase (<cr>=n)?: ")[0]);
        saves.microstructure = yes(ask("  ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?: ")[0]);
        saves.distances = yes(ask("  ==> Do you want to save DIS files of each phase (<cr>=n)?: ")[0]);
    }
    text.assign(line);

    const int step = last < first ? -1 : 1;
    if (last < first) qi::seq_positive = false;
    const std::string c = qi::filenam.trimmed();

    // The log replaces a file of its name: not a data file of the sequence.
    const naming_type naming = find_naming(filecod, qi::extdat(1).view(), std::min(first, last), qi::multi_pattern);
    const std::string log_name = qi::output_name(qi::output_kind::log);
    if (naming.found && !qi::multi_pattern && krsl_platform::file_exists(log_name)) {
        if (const std::optional<int> m =
                number_of_data_file(log_name, ktr::trim(filecod), qi::extdat(1).trimmed(), naming, first, last)) {
            ktr::write_line(console, ktr::format("(a,i0,a)", " => The data file " + log_name + " of the number ", *m,
                                                 " is also the log file of the sequence: it would be destroyed; "
                                                 "nothing has been written"));
            krsl_platform::exit_program(1);
        }
    }
    if (ktr::open_unit(log_unit, log_name, "replace", "rewind", "formatted", "write") != 0) {
        ktr::write_line(console, " => Error opening file: " + c + ".log");
        krsl_platform::exit_program(1);
    }
    write_log_header(filecod, first, last, c);
    ktr::write_line(console, " ");
    ktr::write_line(console, "");

    if (!naming.found) {
        // The names tried, so that a wrong code or extension shows itself.
        const int nmin = std::min(first, last);
        const std::string e = qi::extdat(1).trimmed();
        const std::string plain = numbered_name(filecod, nmin, naming_type{}) + e;
        const std::string padded = numbered_name(filecod, nmin, naming_type{true, true, 8}) + e;
        const std::string tried = " => No data file " + plain + " (nor " + padded +
                                  " or another width of leading zeros) for the first number of the range, " +
                                  ktr::format("(i0)", nmin) + ": the data-file code \"" + ktr::trim(filecod) +
                                  "\" and the extension \"" + e + "\" make its name (code, number, extension)";
        ktr::write_line(console, " => Abnormal end... Illegal format of names of data files! ");
        ktr::write_line(console, tried);
        ktr::write_line(log_unit, " => Abnormal end... Illegal format of names of data files! ");
        ktr::write_line(log_unit, tried);
        qi::wait_for_enter(" => Press <Enter> to close this session ....", true);
        abnormal_end = true;
        return;
    }

    const std::string dashes = "    " + std::string(78, '-');
    ktr::write_line(console, "");
    ktr::write_line(console, dashes);
    ktr::write_line(console, "    -- Running Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) in sequential mode ...");
    ktr::write_line(console, dashes);
    ktr::write_line(console, "");

    const std::string out = c + ".out", sum = c + ".sum";
    const std::string ext = qi::extdat(1).trimmed();
    std::vector<std::string> diverged; // the data files whose refinement diverged
    for (int n = first;; n += step) {
        // In single-pattern mode the numbers without a data file are passed
        // over, and said in the log and on the console.
        if (!qi::multi_pattern) {
            const present_number next = next_present_number(filecod, ext, naming, n, last);
            if (next.passed_over != 0) report_passed_over(filecod, ext, naming, n, last, next);
            qi::write_held_lines();
            if (!next.found) break;
            n = next.number;
        }
        qi::filedat(1) = numbered_name(filecod, n, naming);
        qi::sequence_number = n;
        // Whether this run diverged (the flag stays set for the program's end).
        const bool diverged_before = quelmark_sub::run_diverged;
        quelmark_sub::run_diverged = false;
        quelmark_sub::quelmark(0);
        const bool run_diverged = quelmark_sub::run_diverged;
        quelmark_sub::run_diverged = run_diverged || diverged_before;
        ++qp::processed;
        ktr::write_line(console, progress_line(qi::multi_pattern));
        qi::write_held_lines(); // (the failures of the run, after its line)
        // A refinement that diverged has no refined values: the control file
        // is not rewritten (the next data file starts from the values of the
        // last one refined), it is not copied under this number, and no
        // result file is saved under the name of its data file (those there
        // are the last run's); its summary is kept.
        const std::string data_name = qi::filedat(1).trimmed() + qi::extdat(1).trimmed();
        if (run_diverged) {
            diverged.push_back(data_name);
            qi::mess_cons_and_screen(" => Unrecoverable divergence of the refinement of " + data_name +
                                     ": its values are not kept; the next data file starts from the last values refined");
        } else {
            copy_reported(c + ".pcr", qi::output_name(qi::output_kind::sequence_control, 0, 0, n));
        }
        const bool sum_kept = copy_reported(sum, qi::output_name(qi::output_kind::sequence_summary, 0, 0, n));
        const bool out_kept = !qi::save_out || copy_reported(out, qi::output_name(qi::output_kind::sequence_listing, 0, 0, n));
        // A listing or summary whose copy failed is not removed.
        if (out_kept) remove_reported(out);
        if (sum_kept) remove_reported(sum);
        if (!run_diverged) save_result_files(c);
        qi::write_held_lines();
        // In multi-pattern mode the control file names the data files of the
        // next run: when they are those of this run again, the rest of the
        // range is not run (it would refine the same data once more).
        const std::string series_end = n == last ? std::string() : end_of_multi_pattern_series(run_diverged);
        if (!series_end.empty()) {
            qi::mess_cons_and_screen(series_end + ": " + not_run(n + step, last));
            qi::write_held_lines();
        }
        ktr::write_line(log_unit, std::string(80, '-'));
        if (n == last || !series_end.empty()) break;
    }

    ktr::write_line(console, "");
    ktr::write_line(console, "");
    ktr::write_line(console, "    ");
    if (qp::processed == 0) ktr::write_line(console, " => No file processed! Check the input code for data files! ");
    ktr::write_fmt(console, "(a,i5)", " => Number of processed files: ", qp::processed);
    // Every run of the sequence has written its files: a write the system
    // refused is said instead of a normal end, and so is a result file that
    // could not be written or kept (its error line is in the log, or above),
    // and a refinement that diverged.
    const bool write_failed = krsl_platform::report_write_failure();
    if (!diverged.empty()) {
        // (the first three named)
        std::string names = diverged.front();
        for (std::size_t k = 1; k < diverged.size() && k < 3; ++k) names += ", " + diverged[k];
        if (diverged.size() > 3) names += ", ...";
        ktr::write_line(console, ktr::format("(a,i0,a,a,a)", " => Abnormal end: the refinement of ",
                                             static_cast<int>(diverged.size()),
                                             diverged.size() == 1 ? " data file diverged (" : " data files diverged (",
                                             names, ")...Details in " + c + ".log file"));
    }
    if (failures.any())
        ktr::write_line(console, " => Abnormal end: a result file could not be written...Details in " + c + ".log file");
    else if (!write_failed && diverged.empty())
        ktr::write_line(console, " => Normal end...Details in " + c + ".log file");
    if (question) {
        qi::wait_for_enter(" => Press <Enter> to close this session ....", true);
    }
}

} // namespace quelmark_seq
