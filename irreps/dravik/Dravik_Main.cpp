// The run of dravik: the file code, the input file, the two output files,
// the reader, the per-site stages and the explanatory text of a site; the
// messages and the stops of the program; the stages of this build.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"
#include "pir/pir_mod.h"

namespace mod_dravik {

static_assert(line_length >= pir_data_module::max_block_line, "the input reader keeps every line of a database block");

namespace ktr = krsl_text_records;
namespace plat = krsl_platform;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace sv = symmetry_var;

stages_type built_stages() {
    stages_type s;
    s.karep = [](const vec3_sp& k, std::string_view label, std::string_view group, bool generators,
                 std::optional<std::string_view> symbol) {
        karep_proc::karep(listing_unit, k, 0, label, group, 0, generators, symbol);
    };
    s.write_read_irreps = [](const vec3_sp& k, std::string_view label, std::string_view symbol) {
        karep_proc::write_read_irreps(listing_unit, k, label, symbol, slin, slin.allocated() ? slin.size() : 0);
    };
    s.genatoms = genatoms;
    s.determ_symmops = [](int isite) { determ_symmops(isite); };
    s.trans = trans;
    s.decomp = decomp;
    s.projection_operators = projection_operators;
    return s;
}

// ---- messages and stops -----------------------------------------------------------------------------

void write_lines(int unit, std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) ktr::write_line(unit, line);
}

void message_both(std::string_view text) {
    ktr::write_line(console, text);
    if (ktr::unit_opened(listing_unit)) ktr::write_line(listing_unit, text);
}

void stop_run(std::string_view message) {
    message_both(message);
    end_failed_run_outputs(true);
    if (!input_rewrite.part.empty()) {
        drop_input_rewrite();
        message_both(" => The input file " + input_file + " is left as it was");
    }
    plat::exit_program(1);
}

int line_of_input(int line) {
    const input_rewrite_type& w = input_rewrite;
    if (w.part.empty() || line < w.request) return line;
    return line >= w.request + w.lines ? line - (w.lines - 1) : 0;
}

void input_error(int line, std::string_view what) {
    // While a rewrite is pending the run reads its new text: a line of the
    // block of the database is named by the request it replaces.
    if (const int in = line_of_input(line); in == 0)
        stop_run(" => " + ktr::position_message({input_file, input_rewrite.request},
                                                ktr::format("(a,i0,a)", "in line ", line - input_rewrite.request + 1,
                                                            " of the block of the database for this request: ") +
                                                    std::string(what),
                                                400));
    else
        stop_run(" => " + ktr::position_message({input_file, in}, what, 400));
}

void input_file_error(std::string_view what) { stop_run(" => " + ktr::position_message({input_file, 0}, what, 400)); }

void input_warning(int line, std::string_view what) {
    message_both(" => Warning! " + ktr::position_message({input_file, std::max(line_of_input(line), 1)}, what, 400));
}

void drop_input_rewrite() {
    if (input_rewrite.part.empty()) return;
    if (const int u = ktr::unit_of_file(input_rewrite.part); u >= 0) ktr::close_unit(u);
    plat::remove_file(input_rewrite.part);
    input_rewrite = {};
}

bool commit_input_rewrite() {
    if (input_rewrite.part.empty()) return true;
    const input_rewrite_type w = input_rewrite;
    if (const int u = ktr::unit_of_file(w.part); u >= 0) ktr::close_unit(u);
    if (const int e = plat::replace_file(w.part, w.target); e != 0) {
        drop_input_rewrite();
        message_both(" => The input file " + input_file + " cannot be replaced by its new version: " +
                     plat::error_text(e) + "; it is as it was");
        return false;
    }
    input_rewrite = {};
    return true;
}

void end_failed_run_outputs(bool say) {
    if (run_outputs.empty()) {
        // Stopped before its outputs were opened: the files there are of
        // an earlier run (a block file is left by a good run only).
        const std::vector<std::string> names = run_output_names;
        run_output_names.clear();
        if (say && names.size() == 2 && plat::file_exists(plat::final_path(names[1]))) {
            if (plat::file_exists(plat::final_path(names[0])))
                ktr::write_line(console, " => The files " + names[0] + " and " + names[1] +
                                             " of the last run are left as they were");
            else
                ktr::write_line(console, " => The file " + names[1] + " of the last run is left as it was");
        }
        return;
    }
    run_output_names.clear();
    const std::vector<run_output_type> outputs = run_outputs;
    run_outputs.clear();
    // Only a run that ended normally leaves a block file: where there is
    // one, there are the outputs of the last good run.
    bool good = false;
    for (const run_output_type& o : outputs) {
        ktr::close_unit(o.unit);
        good = good || (o.unit == block_unit && plat::file_exists(o.target));
    }
    std::string names;
    for (const run_output_type& o : outputs) {
        if (good || o.unit == block_unit || plat::replace_file(o.part, o.target) != 0) plat::remove_file(o.part);
        names += (names.empty() ? "" : " and ") + o.name;
    }
    if (good && say) ktr::write_line(console, " => The files " + names + " of the last run are left as they were");
}

bool commit_run_outputs() {
    const std::vector<run_output_type> outputs = run_outputs;
    for (const run_output_type& o : outputs) ktr::close_unit(o.unit);
    for (const run_output_type& o : outputs) {
        if (const int e = plat::replace_file(o.part, o.target); e != 0) {
            message_both(" => The output file " + o.name + " cannot be replaced by its new version: " +
                         plat::error_text(e));
            end_failed_run_outputs(true);
            return false;
        }
        run_outputs.erase(run_outputs.begin());
    }
    return true;
}

void not_available(std::string_view what) {
    message_both(" => Not yet available in this build of Dravik: " + std::string(what));
    stop_run(" => The run of " + input_file + " stops here; the listing holds what was done before this stage");
}

// ---- file code and input file -----------------------------------------------------------------------

input_names_type input_names(std::string_view given) {
    std::string code = ktr::trim(ktr::adjustl(before_remark(given)));
    input_names_type r;
    // Only the file name, after the last "/", may carry the extension: the
    // folders of a path may hold dots of their own.
    const std::size_t slash = code.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = code.rfind('.');
    if (dot != std::string::npos && dot >= name_start) {
        r.filinp = code;
        r.code = code.substr(0, dot);
    } else {
        r.code = code;
        r.filinp = code + ".krl";
        if (!plat::file_exists(r.filinp)) r.filinp = code + ".smb";
    }
    return r;
}

int database_request_line(const array1<std::string>& lines, int n) {
    int r = 0;
    for (int i = 1; i <= n; ++i) {
        const std::string key = line_keyword(lines(i));
        if (key != "FULL_GROUP_IR" && key != "EXTENDED_LITTLE_GROUP") continue;
        // Nothing after the keyword but a remark: "FULL_GROUP_IR ! from the
        // database" asks for the database (the remark is no block's counts).
        const std::string text = before_remark(ktr::adjustl(lines(i)));
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos || ktr::len_trim(std::string_view(text).substr(blank)) == 0) r = i;
    }
    return r;
}

void refuse_second_block(const array1<std::string>& lines, int n) {
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        const std::string key = line_keyword(lines(i));
        if (key != "LITTLE_GROUP" && key != "FULL_GROUP_IR" && key != "EXTENDED_LITTLE_GROUP") continue;
        if (first > 0)
            input_error(i, "a second line " + key + ": line " + ktr::format("(i0)", line_of_input(first)) + " holds " +
                               line_keyword(lines(first)) + " already, and a run reads one block of representations");
        first = i;
    }
}

namespace {

void write_console_banner() {
    const std::string frame = "   " + std::string(52, '+');
    write_lines(console, {"", "", "", frame, "   +++ PROGRAM:Dravik (" + std::string(program_version) + ") +++",
                          "   +++ Korsell suite: irreps and basis functions +++", frame, "", " "});
}

// The lines of the input file (unit 1, at its start), left-adjusted and cut
// to the longest line kept; the unit is left at its start.
void load_lines(int n) {
    slin.allocate(1, n);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (ktr::read_line(input_unit, line) != 0) break;
        slin(i) = stored_line(i, line);
    }
    ktr::rewind_unit(input_unit);
}

// The output `name` of the run, on a file created new beside it (beside
// the file a link of that name ends in) that takes its place at the end of
// the run (run_outputs).  An output that is there and is no regular file (a
// device such as /dev/null, a folder) is opened as it is: a file beside it
// could not, and must not, take its place.
void open_output(int unit, const std::string& name) {
    // A stop anywhere in the run (a stage of the library ends the process
    // itself) is the end of a run that failed.
    static const bool ended_at_exit = std::atexit([] { end_failed_run_outputs(false); }) == 0;
    (void)ended_at_exit;
    const std::string target = plat::final_path(name);
    plat::file_identity id;
    if (plat::folder_exists(target) || (plat::file_exists(target) && !plat::identity_of(target, id))) {
        const int st = ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write");
        if (st != 0) stop_run(" => Error opening the output file: " + name + " (" + ktr::iostat_message(st) + ")");
        return;
    }
    std::string part;
    const int st = ktr::open_new_beside(unit, target, ".part", part);
    if (st != 0)
        stop_run(" => Error opening the output file: " + name + " (" + ktr::iostat_message(st) + " on " + part + ")");
    run_outputs.push_back({unit, name, part, target});
}

// An output whose name a folder holds cannot be written: the run stops
// before it opens either output, so that the listing of an earlier run is
// not replaced by one that says only that the block file could not be
// opened.
void refuse_folder_outputs() {
    const std::vector<std::string> names = run_output_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!plat::folder_exists(plat::final_path(names[i]))) continue;
        ktr::write_line(console, " => Error opening the output file: " + names[i] + " (" +
                                     ktr::iostat_message(ktr::iostat_is_folder) + ")");
        std::string kept;
        for (std::size_t j = 0; j < names.size(); ++j)
            if (j != i && plat::file_exists(plat::final_path(names[j])))
                kept += (kept.empty() ? "" : " and ") + names[j];
        run_output_names.clear();
        stop_run(" => Nothing has been written: remove or rename the folder " + names[i] + " and run again" +
                 (kept.empty() ? std::string() : "; the file " + kept + " of the last run is left as it was"));
    }
}

void write_block_head() {
    const std::string dashes = "   " + std::string(32, '-');
    write_lines(block_unit, {dashes, "   Output of Dravik for Quelmark", dashes,
                             "   The group of lines starting with the symbol of space groups and ",
                             "   finishing with the last keyword BASI, may be pasted into the PCR file", "  "});
}

} // namespace

// ---- the database of physically irreducible representations -----------------------------------------

void write_database_block(int r, int n) {
    namespace pir = pir_data_module;
    // The space group and k of the lines before the request.
    std::string symbol;
    vec3_sp k{0.0f, 0.0f, 0.0f};
    bool kvec = false;
    for (int i = 1; i < r; ++i) {
        const std::string key = line_keyword(slin(i));
        if (key == "SPGR") {
            symbol = spgr_text(slin(i)).substr(0, 20);
        } else if (key == "KVEC") {
            float k1 = 0.0f, k2 = 0.0f, k3 = 0.0f;
            const std::string ktext = slin(i).size() >= 6 ? slin(i).substr(5) : std::string();
            if (const std::string hint = fraction_hint(ktext, 3);
                !hint.empty() || ktr::read_free_given(ktext, k1, k2, k3) != 0 || !std::isfinite(k1) ||
                !std::isfinite(k2) || !std::isfinite(k3))
                input_error(i, "the three components of k cannot be read" + hint);
            check_k_components(i, k1, k2, k3, ktext);
            k = vec3_sp{snap_fraction(k1), snap_fraction(k2), snap_fraction(k3)};
            kvec = true;
        }
    }
    if (ktr::len_trim(symbol) == 0 || !kvec)
        input_error(r, "the representations of the database need the SPGR and KVEC lines before " + line_keyword(slin(r)));
    // The database, or the end of the run with the input left as it was.
    pir::load_database(pir::database_folder());
    const bool extended = line_keyword(slin(r)) == "EXTENDED_LITTLE_GROUP";
    std::vector<std::string> block;
    std::string mess;
    const bool ok = pir::pir_database_lines(symbol, k, extended, block, mess);

    // The lines of the file as they are, and the new file beside it.
    std::vector<std::string> lines;
    std::string line;
    ktr::rewind_unit(input_unit);
    for (int i = 1; i <= n && ktr::read_line(input_unit, line) == 0; ++i) lines.push_back(line);
    ktr::close_unit(input_unit);
    // The new text goes to a file created new beside the input (never a
    // file or a link of the user's that bears the name), which alone is put
    // in the input's place.
    const std::string target = plat::final_path(input_file);
    std::string part;
    const int u = ktr::find_free_unit(20);
    if (const int st = u < 0 ? ktr::iostat_bad_unit : ktr::open_new_beside(u, target, ".part", part); st != 0)
        stop_run(" => The input file cannot be rewritten: " + (part.empty() ? target + ".part" : part) +
                 " cannot be created (" + ktr::iostat_message(st) + ")");
    for (int i = 1; i < r && i <= static_cast<int>(lines.size()); ++i) ktr::write_line(u, lines[static_cast<std::size_t>(i - 1)]);
    if (ok) {
        for (const auto& l : block) ktr::write_line(u, l);
    } else {
        write_lines(console, {" => Warning! The writing of the Irreps from the database PIR_data  has failed! ",
                              "    The space group should be in standard setting and the possible k-vectors are listed "
                              "in the generated *.smb file"});
        // The list goes into the input itself, under the request: the file
        // the line above names is the one the user typed.
        ktr::write_line(console, " => The file of that list is the input file " + input_file +
                                     ": the request stays in it as a comment, with the list below it, once the run "
                                     "ends normally");
        if (!mess.empty()) ktr::write_line(console, " => " + mess);
        write_lines(u, {"! Warning! The writing of the Irreps from the database PIR_data failed! ",
                        "! The space group should be in standard setting and the possible k-vectors are listed below"});
        if (!mess.empty()) ktr::write_line(u, "! " + mess);
        // The request stays, as a comment, with the list of the database.
        ktr::write_line(u, "! " + (r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : slin(r)));
        pir::get_irreps_pir_database(symbol, u);
    }
    for (int i = r + 1; i <= static_cast<int>(lines.size()); ++i) ktr::write_line(u, lines[static_cast<std::size_t>(i - 1)]);
    if (const int st = ktr::close_unit(u); st != 0) {
        plat::remove_file(part);
        stop_run(" => The input file cannot be rewritten: " + ktr::iostat_message(st) + " on " + part +
                 " (a full disk?); " + input_file + " is as it was");
    }
    // The lines that took the place of the request: those of the new text
    // beyond the lines kept.
    int written = 0;
    su::number_lines(part, written);
    input_rewrite = {part, target, r, written - static_cast<int>(lines.size()) + 1, ok};
    // A stop anywhere in the run (a stage of the library ends the process
    // itself) leaves the input as it was and no new version beside it.
    static const bool dropped_at_exit = std::atexit([] {
        if (!input_rewrite.part.empty()) plat::remove_file(input_rewrite.part);
    }) == 0;
    (void)dropped_at_exit;
}

void start_from_defaults() {
    sv::long_output = true;
    sv::spgr_read = sv::gen_read = sv::kvec_read = sv::dravi_read = sv::atom_read = sv::too_many = false;
    karep_proc::iso_read = karep_proc::full_irreps = karep_proc::extended_little_group = false;
    for (int nu = 1; nu <= karep_proc::max_reps; ++nu) karep_proc::iso_names(nu) = "";
    run_output_names.clear();
    karep_proc::stop_position.clear();
}

bool help_request(std::string_view argument) {
    const std::string a = ktr::trim(ktr::adjustl(argument));
    return a == "--help" || a == "-h" || a == "-help";
}

namespace {

// The argument that asks for the version of the program.
bool version_request(std::string_view argument) { return ktr::trim(ktr::adjustl(argument)) == "--version"; }

} // namespace

void write_usage() {
    write_lines(console,
                {" Usage of dravik, the irreducible representations and basis functions of a space group at a k:",
                 "   dravik xx             reads the input file xx.krl (or xx.smb when there is no xx.krl),",
                 "                         writes the listing xx.dvk and the block file xx.qm",
                 "   dravik path/xx.ext    reads the input file path/xx.ext",
                 "   dravik                asks for the code of the input file",
                 "   dravik --pir-explore  the explorer of the database of physically irreducible representations",
                 "   dravik --pir-write [prefix]       the database written to prefixPIR_data2.txt",
                 "   dravik --pir-test [first [last]]  the multiplication-table test of its records",
                 "   dravik --help         this text",
                 "   dravik --version      the version of the program",
                 " The lines of the input file are described in docs/dravik-input.md; the database is read from",
                 " Databases/PIR_data.txt in the folder that the environment variable QUELMARK names."});
}

namespace {

// Why the input file of the run is not there: the names tried (the code
// alone tries xx.krl, then xx.smb), or a folder that bears one of them.
void say_missing_input(const input_names_type& names, std::string_view given) {
    const std::string typed = ktr::trim(ktr::adjustl(before_remark(given)));
    if (typed.empty()) {
        ktr::write_line(console, " => No code of an input file has been given (dravik --help lists the ways to run the program)");
        return;
    }
    const bool code_alone = names.filinp != typed;
    // A folder typed for the input (the folder of a job, sub or run.1), not
    // one named like an input file.
    if (plat::folder_exists(typed) && !typed.ends_with(".krl") && !typed.ends_with(".smb")) {
        ktr::write_line(console, " => " + typed + " is a folder, not an input file: give the input file in it (dravik " +
                                     plat::path_in_folder(typed, "xx") + " for " + plat::path_in_folder(typed, "xx.krl") +
                                     "), or run the program in it");
        return;
    }
    std::vector<std::string> tried{code_alone ? names.code + ".krl" : names.filinp};
    if (code_alone) tried.push_back(names.code + ".smb");
    for (const std::string& name : tried)
        if (plat::folder_exists(name)) {
            ktr::write_line(console, " => " + name + " is a folder, not an input file");
            return;
        }
    std::string text = " => There is no input file " + tried.front() + (code_alone ? " nor " + tried.back() : "");
    if (!typed.empty() && typed[0] == '-') text += " (dravik --help lists the ways to run the program)";
    ktr::write_line(console, text);
    // A file of the folder named so but for the case of its letters.
    std::string same_letters;
    for (const std::string& name : tried)
        for (const std::string& f : plat::files_named_but_for_case(name))
            same_letters += (same_letters.empty() ? "" : ", ") + f;
    if (!same_letters.empty())
        ktr::write_line(console, " => The folder holds " + same_letters + ": the case of the letters of a file name counts");
}

} // namespace

int dravik(std::string_view argument, std::string_view unused) {
    if (help_request(argument)) {
        write_usage();
        return 0;
    }
    if (version_request(argument)) {
        ktr::write_line(console, " Dravik (" + std::string(program_version) +
                                     "), the irreducible representations and basis functions program");
        return 0;
    }
    start_from_defaults();
    sv::path_name = plat::environment_value("QUELMARK");
    write_console_banner();
    if (const std::string extra = ktr::trim(ktr::adjustl(unused)); !extra.empty())
        ktr::write_line(console, " => Warning: the arguments after the first are not used (a run reads one input "
                                 "file): " + extra);

    std::string given(argument);
    if (ktr::len_trim(given) == 0) {
        ktr::write_no_advance(console, " => Code of the Input file (XX for XX.krl, else XX.smb): ");
        if (ktr::read_line(5, given) != 0) given.clear();
    }
    const input_names_type names = input_names(given);
    const std::string& code = names.code;
    input_file = names.filinp;
    if (!plat::file_exists(names.filinp)) {
        say_missing_input(names, given);
        stop_run("  => Error opening the input file of code: " + code);
    }
    // The input is only read: a read-only file serves.
    if (const int ier = ktr::open_unit(input_unit, names.filinp, "old", "rewind", "formatted", "read");
        ier != 0) {
        if (ier == ktr::iostat_not_regular)
            stop_run(" => The input file " + names.filinp + " is not a regular file (a device or a socket): " +
                     "it cannot be read as an input");
        ktr::write_line(console, "  IER: " + ktr::free_text(ier));
        stop_run(" => Error opening the input file of code: " + code);
    }
    int n = 0;
    su::number_lines(names.filinp, n);
    load_lines(n);

    const std::string filout = code + ".dvk";
    // An input named like an output (dravik xx.dvk) would be overwritten.
    for (const std::string& out : {filout, code + ".qm"})
        if (plat::same_file(names.filinp, out))
            stop_run(" => The input file " + names.filinp + " is also the output file " + out +
                     " of this run: it would be destroyed; nothing has been written");
    run_output_names = {filout, code + ".qm"};

    // A request for the database of physically irreducible representations:
    // the block is written into the input file (beside it, then put in its
    // place), and the file is read again.
    refuse_second_block(slin, n);
    refuse_unknown_groups(slin, n);
    if (const int r = database_request_line(slin, n); r > 0) {
        write_database_block(r, n);
        const std::string& part = input_rewrite.part;
        if (const int ier = ktr::open_unit(input_unit, part, "old", "rewind", "formatted", "read"); ier != 0)
            stop_run(" => Error opening the new version of the input file: " + part);
        su::number_lines(part, n);
        load_lines(n);
    }

    refuse_folder_outputs();
    open_output(listing_unit, filout);
    open_output(block_unit, code + ".qm");
    write_block_head();

    init_err_dravik();
    read_sym(n);
    if (err_dravik) {
        // A failure of the site analysis: its message, the end of the run
        // with a non-zero status.
        ktr::write_line(console, err_dravik_mess.trimmed());
        ktr::write_line(console, " => The program has finished with errors!");
        end_failed_run_outputs(true);
        drop_input_rewrite();
        return 1;
    }

    if (!sv::kvec_read) input_file_error(no_kvec_message);
    if (!sv::atom_read) {
        if (sv::too_many) stop_run(" => Calculation of basis functions omitted ... too many atoms given! ");
        message_both(" => Calculation of basis functions omitted ... no ATOM keywords given! ");
    } else {
        mg::set_epsg_sp(0.002f);
        for (int site = 1; site <= sv::nsites; ++site) {
            stages.trans(site);
            stages.decomp();
            if (sv::long_output) write_site_explanation(site);
            stages.projection_operators(site);
        }
        mg::set_epsg_default();
    }
    // The files are whole before the run says so: a write the system
    // refused is said instead, and the run fails.
    if (plat::report_write_failure()) {
        end_failed_run_outputs(true);
        drop_input_rewrite();
        return 1;
    }
    // The run has read the whole of the new input: it replaces the input.
    const bool database_block = input_rewrite.database_block;
    const bool rewritten = !input_rewrite.part.empty();
    if (!commit_input_rewrite()) {
        end_failed_run_outputs(true);
        return 1;
    }
    if (!commit_run_outputs()) return 1;
    if (rewritten && database_block)
        ktr::write_line(console, " => The representations of the database are written into " + input_file);
    else if (rewritten)
        ktr::write_line(console, " => The list of the representations and k-vectors of the database is written into " +
                                     input_file);
    ktr::write_line(console, " => Normal End ... Results in file: " + filout);
    return 0;
}

// ---- explanatory text of a site -----------------------------------------------------------------------

void write_site_explanation(int isite) {
    const int u = listing_unit;
    const bool axial = sv::ipol == 0;
    const std::string rule = " " + std::string(124, '-');
    const std::string m = axial ? "m(L,j)" : "d(L,j)";
    const std::string seven(7, ' ');
    const std::string b33(33, ' ');
    ktr::write_line(u, "");
    ktr::write_line(u, rule);
    ktr::write_line(u, std::string("                     General information relating the ") +
                           (axial ? "calculated basis functions with the magnetic structure"
                                  : "calculated basis functions with the displacement vectors"));
    ktr::write_line(u, rule);
    ktr::write_line(u, "");
    ktr::write_line(u, "       The fundamental hypothesis of the representational analysis "
                       "is that the vectorial Fourier coefficients are ");
    ktr::write_line(u, "       LINEAR COMBINATIONS of Basis Functions, in a simplified form: "
                       "Sk(j) = Sum{n}{C(n).BsV(n,j)}");
    std::string labels = "       The index 'j' labels the sublatices (j=1,2,...na) of the current site: ";
    for (int j = 1; j <= sv::mult(isite); ++j) labels += sv::atom(j, isite).trimmed() + " ";
    ktr::write_line(u, labels);
    ktr::write_line(u, "       The simplified notation for C(n) used below, is given by the "
                       "symbols: u,v,w,p,q ....(may be complex!)");
    ktr::write_line(u, "       The Fourier coefficients are written as: Sk(j) = u BsV(1,j)+ "
                       "v BsV(2,j)+ w BsV(3,j)+ p BsV(4,j)+ q BsV(5,j)+ ...");
    ktr::write_line(u, "       The atomic components of the basis functions BsV(n,j) are 3D "
                       "constant vectors (may be complex) written as row matrices");
    ktr::write_line(u, "       BsV(n,j) represents the basis vector 'n' attached to the atom 'j' ");
    ktr::write_line(u, "       BsV(n,1:na) represents the basis vectors 'n' of the atoms 1 up "
                       "to na (row of na 3D-vectors) ");
    ktr::write_line(u, std::string(axial ? "       The magnetic moments should be calculated from the Fourier "
                                         : "       The displacement vectors should be calculated from the Fourier ") +
                           "coefficients using the general formula: ");
    ktr::write_line(u, seven);
    ktr::write_line(u, b33 + m + " = Sum{k}{ Sk(j) exp[-2pi.i.k.R(L)] }");
    ktr::write_line(u, seven);
    ktr::write_line(u, "       or for a single pair (k,-k)");
    ktr::write_line(u, seven);
    ktr::write_line(u, b33 + m + " = Sk(j) exp{-2pi.i.k.R(L)} +  Sk*(j) exp{2pi.i.k.R(L)}");
    ktr::write_line(u, seven);
    ktr::write_line(u, "       Where R(L) is the LATTICE translation giving the vector position "
                       "of the cell labelled 'L':  R(L) = L1 a + L2 b + L3 c ");
    ktr::write_line(u, std::string(12, ' '));
    ktr::write_line(u, "       If the lattice is CENTRED the expression of R(L) contains also "
                       "fractional indices (L1,L2,L3) ");
    ktr::write_line(u, "       The components of " + m + ", Sk(j) and BsV(n,j)" +
                           " are given with respect to a frame with unit vectors along a,b,c");
    ktr::write_line(u, seven);
    const auto& k = sv::vk;
    if (!sv::bz) {
        ktr::write_line(u, "       We consider only the propagation vector pair (k,-k) with k = (" + k_text(k) + ")");
        return;
    }
    ktr::write_line(u, "       In the present case k = (" + k_text(k) +
                           ") is equivalent to -k and all Sk(j) should be real");
    if (k(1) * k(1) + k(2) * k(2) + k(3) * k(3) < 0.001f) {
        ktr::write_line(u, "       The magnetic moments are equal to the Fourier coefficients "
                           "Sk(j):  m(L,j) = Sk(j) for all L  ");
        return;
    }
    // Twice k rounded, halves away from zero; (-1)^{-n} = (-1)^n, so a
    // negative component is written by its magnitude (a one-digit field
    // would show it as "*").
    int vec[3];
    for (int i = 0; i < 3; ++i) vec[i] = std::abs(static_cast<int>(std::lround(2.0f * k(i + 1))));
    ktr::write_fmt(u, "(a,i0,a,i0,a,i0,a)",
                   "       Up to a sign, the magnetic moments are identified to "
                   "the Fourier coefficients Sk(j):  m(L,j) = Sk(j)(-1)^{",
                   vec[0], " L1 + ", vec[1], " L2 + ", vec[2], " L3 }");
}

} // namespace mod_dravik
