// quelmark: the refinement program.
//
//   quelmark                       asks for the code of the control file
//   quelmark xx[.pcr] [yy[.ext]]   runs xx.pcr (data file yy, or xx)
//   quelmark xx yy lprompt         ... and waits for Enter at the end
//   quelmark xx yy word            ... with every message in the log file xx.log
//   quelmark seq ...               sequential mode over numbered data files
//   quelmark --help                the usage (also -h)
//   -threads=N anywhere            N threads for the profile points (else
//                                  QUELMARK_THREADS, else every processor;
//                                  a value that is no number from 1 to 1024
//                                  stops the program)
//
// The main program joins the command-line arguments into one line, takes the
// code, the data-file name and a third word from it (or hands the line to
// sequential mode), opens the log file when asked, prints the banner, and
// runs one control file after another: once for a code from the command
// line, or as often as the user asks at the console.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "driver/Quelmark_Seq.h"
#include "driver/Quelmark_Sub.h"

namespace {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace qp = quelmark_params;

constexpr int console = 6;

bool sequential_key(std::string_view text) {
    const std::string cini = krsl_string_utilities::l_case(ktr::padded(text, 3));
    return cini == "cyc" || cini == "seq";
}

// The words after the data-file name that the command line does not use
// as names: a third word only sends the messages to the log file, so one
// that looks like a file (it holds a dot or names a file of the folder,
// such as the second half of a data-file name holding a blank that was not
// quoted) is said not to be read, and so are the words after the third.
// A word that names a folder (log, beside a folder log of the user's) is
// no data file's part and is taken silently, as the usage gives it.
std::vector<std::string> unused_words_warnings(std::string_view rest, const std::string& file_log) {
    std::vector<std::string> lines;
    const std::string words = ktr::trim(ktr::adjustl(rest));
    const std::size_t blank = words.find(' ');
    const std::string third = words.substr(0, blank);
    if (third != "lprompt" && (third.find('.') != std::string::npos || krsl_platform::file_exists(third)))
        lines.push_back(" => Warning: the third word " + third +
                        " is not read as a file: any third word but lprompt only sends every message to the log "
                        "file " + file_log + " (a data-file name that holds a blank goes in double quotes)");
    if (blank == std::string::npos) return lines;
    const std::string after = ktr::trim(ktr::adjustl(words.substr(blank)));
    if (third == "lprompt")
        lines.push_back(" => Warning: lprompt waits for Enter only as the last word; followed by " + after +
                        ", which is not used, it sends every message to the log file " + file_log);
    else
        lines.push_back(" => Warning: the words after the third are not used: " + after);
    return lines;
}

// Opens the log file named after the code: the three file lines on the
// screen (with the words of the command line it does not use), then every
// message line in the log.
void open_log(std::string_view rest) {
    qi::refuse_inputs_that_are_outputs();
    const std::string file_log = qi::log_file_name(qi::filenam.view());
    qi::write_banner();
    const std::string code = qi::filenam.trimmed();
    qi::mess_cons("                       PCR file: " + code + ".pcr");
    qi::mess_cons("                       DAT file: " + qi::filedat(1).trimmed() +
                  (qi::extdat(1).blank() ? std::string(".dat") : qi::extdat(1).trimmed()));
    qi::mess_cons("    Quelmark log-output in file: " + file_log);
    const std::vector<std::string> unused = unused_words_warnings(rest, file_log);
    for (const std::string& l : unused) qi::mess_cons(l);
    if (ktr::open_unit(34, file_log, "replace", "rewind", "formatted", "write") != 0)
        qi::stop_cond(" => Error opening file: " + file_log + " Unit:34", 1);
    qi::logfil = 34;
    qi::write_banner();
    for (const std::string& l : unused) qi::mess_cons(l);
}

// The end: " => END" and exit status 0, or status 1 after a sequence that
// ended abnormally (its data files could not be named), a refinement that
// diverged, a result file that could not be written or a write that the
// system refused (its line comes before the end), which are no success.
[[noreturn]] void end(bool wait) {
    // (a write refused to an earlier problem of the console was said at its end)
    const bool write_failed = krsl_platform::report_write_failure() || krsl_platform::write_refused_in_process();
    if (wait) qi::wait_for_enter("  ==> Please press <Enter> to finish ...  ", false);
    if (write_failed || quelmark_seq::abnormal_end || quelmark_sub::run_diverged || qi::output_failed) {
        // The program's own end, its reason said before: not a stop whose
        // last messages go to the screen again.
        qi::mess_cons_and_listing("END ");
        krsl_platform::exit_program(1);
    }
    qi::end_program("END ");
}

// The number of threads of the point loop from the text of the option or
// of the variable `where`: any value but a number from 1 to 1024 stops the
// program, naming it.
void take_threads(std::string_view value, const std::string& where) {
    const int t = qm_iterate_calc_cw::thread_number(value);
    if (t == 0)
        qi::stop_cond(" => Bad number of threads in " + where + " (1 to " +
                          ktr::format("(i0)", qm_iterate_calc_cw::max_threads) + ")",
                      1);
    qm_iterate_calc_cw::requested_threads = t;
}

// The option -threads=N (N from 1 to 1024): the number of threads of the
// point loop, taken before the other arguments are joined; any other value
// stops the program.  Without it, QUELMARK_THREADS or the processors
// available (qm_iterate_calc_cw::thread_count).
bool thread_option(const std::string& a) {
    static constexpr std::string_view key = "-threads=";
    if (a.rfind(key, 0) != 0) return false;
    take_threads(std::string_view(a).substr(key.size()), a);
    return true;
}

// Without the option, QUELMARK_THREADS when it is set and not empty: a
// value that gives no number of threads stops the program as a bad option
// does, rather than being passed over for every processor.
void threads_from_environment() {
    if (qm_iterate_calc_cw::requested_threads > 0) return;
    static constexpr std::string_view name = "QUELMARK_THREADS";
    const std::string v = krsl_platform::environment_value(name);
    if (!v.empty()) take_threads(v, std::string(name) + "=" + v);
}

// The joined command line, at most 512 characters of it read: a longer one
// stops the program before anything is run rather than being cut.
ktr::fstring<512> command_line(const std::vector<std::string>& args) {
    const std::string line = qi::joined_arguments(args.data(), static_cast<int>(args.size()));
    constexpr std::size_t limit = ktr::fstring<512>::size();
    if (line.size() > limit)
        qi::stop_cond(ktr::format("(a,i0,a,i0,a)", " => The command line has ", static_cast<int>(line.size()),
                                  " characters, more than the ", static_cast<int>(limit),
                                  " that are read: nothing has been run"),
                      1);
    return ktr::fstring<512>(line);
}

// The command line that asks for the usage: one word, --help, -h or -help.
bool help_request(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "-help");
}

// The command line that asks for the version: one word, --version.
bool version_request(const std::vector<std::string>& args) {
    return args.size() == 1 && args[0] == "--version";
}

// The name and version of the program, as its banner gives them.
void write_version() {
    const std::string banner = ktr::trim(qi::banner_line(2));
    const std::size_t from = banner.find("Quelmark");
    const std::size_t to = banner.rfind(')');
    ktr::write_line(console, " " + banner.substr(from, to + 1 - from) + ", the refinement program");
}

void write_usage() {
    for (const std::string_view line : {
             " Usage of quelmark, the refinement program:",
             "   quelmark                     asks for the code of the control file, then for the data file of",
             "                                a control file of one pattern (Enter takes the code)",
             "   quelmark xx[.pcr] [yy[.ext]] runs the control file xx.pcr against the data file yy.ext (without",
             "                                yy: the data file named after xx, xx.dat or the extension of its kind)",
             "   quelmark xx yy lprompt       ... and waits for Enter at the end",
             "   quelmark xx yy word          ... with every message in the log file xx.log",
             "   quelmark seq ...             a sequence of numbered data files (docs/control-file.md)",
             "   -threads=N, anywhere         N threads (1 to 1024) for the profile points (else QUELMARK_THREADS,",
             "                                else every processor)",
             "   quelmark --help              this text",
             "   quelmark --version           the version of the program",
             " The control file is described in docs/control-file.md, the data files in docs/data-files.md;",
             " the environment variable QUELMARK names the installation folder (quelmark.dim, Databases/)."})
        ktr::write_line(console, line);
}

} // namespace

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    quelmark_sub::install_stages();

    std::vector<std::string> args;
    for (int i = 1; i <= krsl_platform::argument_count(); ++i) {
        const std::string a = krsl_platform::argument(i);
        if (!thread_option(a)) args.push_back(a);
    }
    if (help_request(args)) {
        write_usage();
        krsl_platform::exit_program(0);
    }
    if (version_request(args)) {
        write_version();
        krsl_platform::exit_program(0);
    }
    threads_from_environment();
    ktr::fstring<512> cmdline = command_line(args);
    // The members of the point loop's team start while the run reads its
    // files (they sleep until its first job).
    qm_iterate_calc_cw::start_thread_team();
    int length = cmdline.len_trim();
    bool lprompt = false;
    char ans = 's';

    ktr::write_line(console, "  ");
    qi::logfil = 6;
    qp::def_system = "LIN";

    bool interactive = length == 0;
    if (!interactive) {
        if (sequential_key(cmdline.view())) {
            qi::l_sequential = true;
            if (ktr::index(cmdline.view(), "multi_pattern") > 0) qi::multi_pattern = true;
            std::string rest(cmdline.sub(5, 512));
            quelmark_seq::qm_seq(rest);
            end(false);
        }
        qi::take_command_tokens(cmdline);
        if (!cmdline.blank()) {
            if (cmdline == "lprompt")
                lprompt = true;
            else
                open_log(cmdline.view());
        }
        if (qi::logfil == 6) qi::write_banner();
    }

    for (;;) {
        if (interactive) {
            qi::write_banner();
            ktr::write_no_advance(console, "  ==> Give the code of the files (xx for xx.pcr): ");
            qi::read_cons(qi::filenam);
            if (qi::filenam.blank()) qi::stop_cond("  No input file has been provided! ", 1);
            qi::filenam = qi::control_code(qi::filenam.trimmed());
            qi::filedat(1) = "";
            qi::extdat(1) = "";
        }
        // Choice of mode.
        if (sequential_key(qi::filenam.view())) {
            qi::l_sequential = true;
            lprompt = false;
            if (const int p = ktr::index(cmdline.view(), "nowait"); p > 0) {
                cmdline.set_sub(p, p + 5, "");
                lprompt = true;
            }
            if (ktr::index(cmdline.view(), "multi_pattern") > 0) qi::multi_pattern = true;
            quelmark_seq::qm_seq(cmdline);
            end(lprompt);
        }
        qi::l_sequential = false;
        qp::processed = 0;

        // The run loop, driven by the answer.
        while (ans == 's' || ans == 'S') {
            quelmark_sub::quelmark(0);
            qi::mess_cons(" ");
            qi::mess_cons(" => Data Files : ");
            for (int k = 1; k <= qp::n_patt && k <= qp::NPATT; ++k)
                qi::mess_cons("            - " + qi::filedat(k).trimmed() + qi::extdat(k).trimmed());
            qi::mess_cons(" => PCR  File  : " + qi::filenam.trimmed());
            if (length != 0) end(lprompt);
            // A write the system refused to this problem is said at its end,
            // and then forgotten, so that the next problem or sequence says
            // its own; the program's status still tells of it.
            krsl_platform::report_and_forget_write_failure();
            ktr::write_line(console, " => Do you want to continue (<cr>=N)? ");
            ktr::write_no_advance(console, "         (s:same, a:another problem): ");
            std::string answer(1, ' ');
            qi::read_cons(answer);
            ans = answer[0];
        }
        if (ans != 'a' && ans != 'A') end(lprompt);
        ans = 's';
        cmdline.clear();
        length = 0;
        interactive = true;
    }
}
