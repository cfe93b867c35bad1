// quelmark_inout: message lines, console input, the stop routine, the banner
// and the reading of the command line.
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "model/QM_Globals_Atoms.h"
#include "platform/KRSL_Platform.h"
#include "platform/KRSL_Platform_Console.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace quelmark_inout {

namespace ktr = krsl_text_records;

namespace {

// A text whose first or second character is "=" is written as it is.
bool starts_with_arrow(std::string_view text) {
    return (!text.empty() && text[0] == '=') || (text.size() > 1 && text[1] == '=');
}

} // namespace

// ---- message lines ---------------------------------------------------------------------------

namespace {

// The line of a message: two blanks for a blank text, the text without its
// trailing blanks when it starts with an arrow, else " => " and the text.
std::string message_line(std::string_view text) {
    if (ktr::len_trim(text) == 0) return "  ";
    if (starts_with_arrow(text)) return std::string(ktr::trim_view(text));
    return " => " + ktr::trim(text);
}

constexpr int screen = 6;

// The last message lines written to a log file in place of the screen
// (sequential mode, or a third word on the command line): a run that stops
// shows them on the screen as well, so that its reason is not in the log
// alone while the screen says nothing.
std::deque<std::string> recent_lines;
constexpr std::size_t recent_max = 8;

void write_message(const std::string& line) {
    ktr::write_line(logfil, line);
    if (logfil == screen || logfil <= 0) return;
    recent_lines.push_back(line);
    if (recent_lines.size() > recent_max) recent_lines.pop_front();
}

// The lines of mess_cons_and_screen held for the screen during a run of
// sequential mode, until the mode has written the run's line.
std::vector<std::string> held_lines;

// A run that stops while its messages go to a log file: its last message
// lines on the screen too (after the lines held for the screen that are
// not among them).
void show_stop_on_screen() {
    if (logfil == screen || logfil <= 0) return;
    for (const std::string& l : held_lines)
        if (std::find(recent_lines.begin(), recent_lines.end(), l) == recent_lines.end()) ktr::write_line(screen, l);
    held_lines.clear();
    ktr::write_line(screen, " => The run stops; its last messages (the log file has them all):");
    for (const std::string& l : recent_lines) ktr::write_line(screen, l);
}

} // namespace

void mess_cons(std::string_view text) {
    if (tolvane_compile) return;
    write_message(message_line(text));
}

void mess_cons_and_listing(std::string_view text) {
    if (tolvane_compile) return;
    mess_cons(text);
    constexpr int listing = 7;
    if (logfil != listing && ktr::unit_opened(listing)) ktr::write_line(listing, message_line(text));
}

void mess_cons_and_screen(std::string_view text) {
    if (tolvane_compile) return;
    mess_cons(text);
    if (logfil == screen || logfil <= 0) return;
    if (l_sequential)
        held_lines.push_back(message_line(text));
    else
        ktr::write_line(screen, message_line(text));
}

void write_held_lines() {
    for (const std::string& l : held_lines) ktr::write_line(screen, l);
    held_lines.clear();
}

void message_cons(std::string_view text, int ival, float rval, int kind, std::optional<std::string_view> text2) {
    if (tolvane_compile) return;
    std::string line = starts_with_arrow(text) ? "   " : " =>";
    line += ktr::trim_view(text);
    switch (kind) {
    case 1: line += ktr::format("(i8)", ival); break;
    case 2: line += ktr::format("(g12.4)", rval); break;
    case 3: line += ktr::format("(i8,a,g12.4)", ival, " and ", rval); break;
    default: break;
    }
    if (text2 && kind >= 1 && kind <= 3) line += " " + ktr::trim(*text2);
    write_message(ktr::trim(line));
}

void read_cons(ktr::text_out text) {
    if (tolvane_compile) return;
    std::string line;
    if (ktr::read_line(5, line) != 0) line.clear();
    text.assign(line);
}

void wait_for_enter(std::string_view prompt, bool on_its_line) {
    if (tolvane_compile || !krsl_platform::input_is_terminal()) return;
    constexpr int console = 6;
    if (on_its_line)
        ktr::write_line(console, prompt);
    else
        ktr::write_no_advance(console, prompt);
    std::string any(1, ' ');
    read_cons(any);
}

void stop_cond(std::string_view text, int flag) {
    // On a member of a thread team the message goes with the stop to the
    // main thread, which writes it and ends the run.
    if (flag != 0 && krsl_platform::stop_trap != nullptr) krsl_platform::fatal_stop(text, 1);
    if (flag != 0 && before_stop) {
        const std::function<void()> say = std::move(before_stop);
        before_stop = nullptr;
        say();
    }
    // The message that ends a run is in its listing too.
    if (flag != 0)
        mess_cons_and_listing(text);
    else
        mess_cons(text);
    if (flag == 0) return;
    show_stop_on_screen();
    krsl_platform::exit_program(1);
}

namespace {
// The lines of the values read, by address (some thousands in a file), in
// the order they were read: noted at every record, looked up only where a
// code is refused, so a list (the last note of an address holds) rather
// than a table that every record would hash into.
struct value_line_type {
    const float* value;
    int line;
    float noted;   // the value as it was when its line was noted
    float written; // the code written on that line
};
std::vector<value_line_type> value_lines;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
} // namespace

void note_value_lines(std::span<const ktr::in_item> items, int line) {
    for (const ktr::in_item& item : items) {
        if (item.kind != ktr::item_kind::f32) continue;
        const float* first = static_cast<const float*>(item.ptr);
        for (std::size_t k = 0; k < item.count; ++k) {
            const float* v = first + k * item.stride;
            value_lines.push_back({v, line, *v, *v});
        }
    }
}

void note_value_line(const float& value, int line, float written) {
    value_lines.push_back({&value, line, value, written});
}

value_origin_type value_origin(const float& value) {
    const auto at = std::find_if(value_lines.rbegin(), value_lines.rend(),
                                 [&value](const value_line_type& v) { return v.value == &value; });
    // A value changed since its line was noted (a code that the automatic
    // numbering, a constraint or a PEQU or SAME list gave a new number) is
    // not the text of that line: no line.
    if (at == value_lines.rend() || !same_bits(at->noted, value)) return {};
    return {at->line, at->written};
}

int value_line(const float& value) { return value_origin(value).line; }

void forget_control_lines() {
    instr_line.fill(0);
    irf_line.fill(0);
    space_group_line.fill(0);
    atom_line.fill(0);
    value_lines.clear();
}

std::string control_line_position(int line, std::string_view what, std::size_t length) {
    if (line <= 0) return {};
    const ktr::input_position_type where{ktr::trim(filenam) + ".pcr", line};
    constexpr std::string_view lead = " => ";
    return std::string(lead) + ktr::position_message(where, what, length > lead.size() ? length - lead.size() : 1);
}

std::string control_line_warning(int line, std::string_view what) {
    if (line > 0) return control_line_position(line, "WARNING: " + std::string(what));
    std::string text(what);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return " => WARNING: " + text;
}

void stop_at_control_line(int line, std::string_view what, std::string_view text) {
    // (a member of a thread team hands the stop's own message alone to the
    // main thread)
    if (line > 0 && krsl_platform::stop_trap == nullptr) mess_cons_and_listing(control_line_position(line, what));
    stop_cond(text, 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

int atom_control_line(int g) { return g >= 1 && g <= atom_line.ubound() ? atom_line(g) : 0; }

void stop_at_atom_line(int g, int iph, std::string_view text) {
    const std::string label(quelmark_params::atext(g).trimmed());
    stop_at_control_line(atom_control_line(g), "atom " + label + " of phase " + std::to_string(iph), text);
}

void not_available(std::string_view what, std::string_view consequence) {
    constexpr int listing = 7;
    constexpr int summary = 8;
    const std::string line1 = " => Not yet available in this build of Quelmark: " + std::string(what);
    const std::string line2 =
        " => The run of " + ktr::trim(filenam) + ".pcr stops here: " + std::string(consequence);
    mess_cons(line1);
    if (ktr::unit_opened(listing)) ktr::write_line(listing, "");
    for (int unit : {listing, summary}) {
        if (!ktr::unit_opened(unit)) continue;
        ktr::write_line(unit, line1);
        ktr::write_line(unit, line2);
    }
    mess_cons(line2); // (in the listing already)
    show_stop_on_screen();
    krsl_platform::exit_program(1);
}

void end_program(std::string_view text) {
    mess_cons(text);
    krsl_platform::exit_program(0);
}

void stop_err(int lun) {
    file_error = true;
    // A long file name gives way, never the unit.
    file_error_mess = ktr::with_file_name(" => Error opening file: ", namefil.view(), " Unit:" + ktr::format("(i2)", lun),
                                          fstring<512>::size());
}

// ---- banner --------------------------------------------------------------------------------------

std::string_view banner_line(int k) {
    static constexpr std::string_view lines[] = {
        "        **********************************************************",
        "        ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **",
        "        **********************************************************",
        "                       M U L T I -- P A T T E R N",
        "            Rietveld, Profile Matching & Integrated Intensity",
        "                 Refinement of X-ray and/or Neutron Data",
    };
    return k >= 1 && k <= 6 ? lines[k - 1] : std::string_view();
}

std::string_view system_line(std::string_view def_system) {
    if (ktr::text_equal(def_system, "WIN")) return "                 (Multi_Pattern: WindowsConsole-version)";
    if (ktr::text_equal(def_system, "LIN")) return "                     (Multi_Pattern: Linux-version)";
    if (ktr::text_equal(def_system, "MAC")) return "                     (Multi_Pattern: MacIntosh-version)";
    if (ktr::text_equal(def_system, "SOL")) return "                     (Multi_Pattern: Solaris-version)";
    return "                     (Multi_Pattern: generic-version)";
}

void write_banner() {
    for (int k = 1; k <= 6; ++k) mess_cons(banner_line(k));
    mess_cons(system_line(quelmark_params::def_system));
    mess_cons(" ");
}

// ---- command line -------------------------------------------------------------------------------

std::string joined_arguments(const std::string* args, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        std::string arg = ktr::trim(args[i]);
        if (arg.find(' ') != std::string::npos) arg = "\"" + arg + "\"";
        line = ktr::adjustl(ktr::trim(line) + " " + arg);
    }
    return line;
}

fstring<512> join_arguments(const std::string* args, int count) { return fstring<512>(joined_arguments(args, count)); }

namespace {

// The text between the first double quote of the line and the next one,
// left-adjusted; the line becomes what follows the closing quote,
// left-adjusted.  Without a closing quote the text runs to the end.
std::string take_quoted(std::string& line) {
    const std::size_t open = line.find('"');
    std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) close = line.size();
    std::string word = ktr::adjustl(line.substr(open + 1, close - open - 1));
    line = ktr::adjustl(close < line.size() ? line.substr(close + 1) : std::string());
    return word;
}

// The text before the first blank; the line becomes the text after it
// (left-adjusted when asked).  Without a blank the word is the whole line.
std::string take_word(std::string& line, bool adjust) {
    const std::size_t b = line.find(' ');
    if (b == std::string::npos) {
        std::string word = line;
        line.clear();
        return word;
    }
    std::string word = line.substr(0, b);
    line = line.substr(b + 1);
    if (adjust) line = ktr::adjustl(line);
    return word;
}

} // namespace

std::optional<std::string> take_quoted_word(std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] != '"') return std::nullopt;
    return take_quoted(line);
}

void take_command_tokens(ktr::text_out cmdline) {
    std::string line = ktr::adjustl(cmdline.str());
    // Each of the two words whole: quoted (the joining quotes an argument
    // that holds a blank) or up to its blank.
    auto next = [&line] {
        if (std::optional<std::string> quoted = take_quoted_word(line)) return *quoted;
        return take_word(line, true);
    };
    std::string code = next();
    std::string data = next();
    code = ktr::trim(code);
    // The code loses the extension of its file name, unless that names no
    // control file and the whole name with .pcr after it does (al2o3.v2 for
    // al2o3.v2.pcr when there is no al2o3.pcr): then the whole name is the
    // code, and a command line that ran al2o3.pcr still runs it.
    // A folder with a dot in its name given for the code (the folder of a
    // job, run.1) is kept whole where the name less its "extension" names
    // no control file, so that the run says it is a folder; a folder that
    // bears the name of the control file itself (xx.pcr typed, a folder
    // xx.pcr) is cut like the file, and said to be no control file.
    bool whole = false;
    if (const std::size_t dot = extension_dot(code); dot != std::string::npos) {
        const bool cut_names_none = !krsl_platform::file_exists(code.substr(0, dot) + ".pcr");
        const bool job_folder = code.compare(dot, std::string::npos, ".pcr") != 0 && krsl_platform::folder_exists(code);
        whole = cut_names_none && krsl_platform::file_exists(code + ".pcr");
        if (!whole && !(cut_names_none && job_folder)) code.erase(dot);
    }
    filenam = code;
    data = ktr::trim(data);
    // The data file named after a whole-name code is that code with no
    // extension (al2o3.v2.dat, ...), not al2o3 with the extension .v2.
    const bool after_whole_code = data.empty() && whole;
    if (data.empty()) data = code;
    if (const std::size_t dot = after_whole_code ? std::string::npos : extension_dot(data); dot != std::string::npos) {
        extdat(1) = data.substr(dot);
        data.erase(dot);
    } else {
        extdat(1) = "";
    }
    filedat(1) = data;
    cmdline.assign(line);
}

std::size_t extension_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string_view::npos;
    return dot;
}

std::string control_code(std::string name) {
    constexpr std::string_view pcr = ".pcr";
    if (name.size() > pcr.size() && name.ends_with(pcr) && !krsl_platform::file_exists(name + std::string(pcr)))
        name.erase(name.size() - pcr.size());
    return name;
}

std::string log_file_name(std::string_view code) {
    std::string name = ktr::trim(code);
    if (const std::size_t dot = extension_dot(name); dot != std::string::npos) name.erase(dot);
    return name + ".log";
}

} // namespace quelmark_inout
