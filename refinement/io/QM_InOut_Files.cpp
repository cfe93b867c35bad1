// quelmark_inout::openfile: the files of a run by kind, on fixed units.
//
// C is the code (filenam), D the data name of the pattern (filedat), E its
// extension (extdat), P the phase label "1" to "16", T the pattern tail
// ("_" and the pattern number in multi-pattern naming, else empty).
//
//  option unit names tried                                     status    action
//     1     1  C.pcr                                           old       read
//     2   7,8  C.out on 7, then C.sum on 8                     replace   write
//     3     3  C.sym                                           replace   write
//     4     2  C.rpa (appended to when it exists)              old/replace write
//     5     4  observed data: D+E or D.dat, then D.uxd .acq .csv .udf .jcp .xrdml   old read
//     6    15  reflection list: D+E (integrated intensities) or C P T.hkl,
//              then D T.int, hkl P T.hkl, C P T.int            old       read
//     7     9  C T.fou (C T.msf: |Fou| 6, flipping ratios)     replace   readwrite
//     8    10  C T.hkl                                         replace   write
//     9    11  C.sav (appended to when it exists)              old/replace write
//    10    16  C P T.hkl, or hkl P T.hkl when ishkl is 1       replace   write
//    11    17  C T.prf; phase below -1: C T P(-phase).prf      replace   write
//    12    12  C T.bac when it exists, else D.bac when it exists   old   read
//   -12    12  C T.bac, then D.bac                             unknown   readwrite
//    13    13  the resolution file of the pattern              old       read
//    14    14  C T.sim                                         replace   write
//    15    18  C P.sch                                         replace   write
//    16    19  C.new                                           replace   write
//    17    21  pattern 0: C.ins; otherwise C T.inp             replace   write
//    18    22  C P.atm                                         replace   write
//    19    23  C P T.sub                                       replace   write
//    20    24  C.shp, then global.shp                          old       read
//    21    25  C T.cor, then cor T.cor                         old       read
//    22    26  pattern 1 or less: C P_cltr.int; else C P T_cltr.int   replace write
//    24    29  C P T.mic                                       replace   write
//    25    31  C.spf                                           replace   write
//    26    32  C_edma.input                                    replace   write
//  1000        switches multi-pattern naming on for the rest of the process
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "io/QM_InOut_Session.h"

namespace quelmark_inout {

namespace ktr = krsl_text_records;

namespace {

int lun = 0; // unit of the current or last open
// The first name of the current openfile that the unit layer refused as no
// regular file (a device or a socket), for its report.
std::string not_regular;

struct open_spec {
    int unit;
    std::string_view status;
    std::string_view action;
    std::string_view position = "rewind";
};

// The system's reason for the last open that failed (errno), 0 when none.
int open_failure_errno = 0;

// Tries one name; namefil holds it afterwards.
bool try_open(const std::string& name, const open_spec& s) {
    namefil = name;
    lun = s.unit;
    errno = 0;
    const int st = ktr::open_unit(s.unit, ktr::trim(namefil), s.status, s.position, "formatted", s.action);
    open_failure_errno = st == 0 ? 0 : errno;
    if (st == ktr::iostat_not_regular && not_regular.empty()) not_regular = ktr::trim(namefil);
    return st == 0;
}

// Tries the names in order; true at the first that opens.
bool try_names(std::initializer_list<std::string> names, const open_spec& s) {
    for (const std::string& n : names)
        if (try_open(n, s)) return true;
    return false;
}


void output_not_opened();

// Tries the names in order; when none opens, the standard report of the
// unit, after the reason an output cannot be created (a folder of its
// name, or the system's reason) where it is one.
bool open_or_report(std::initializer_list<std::string> names, const open_spec& s) {
    if (try_names(names, s)) return true;
    if (s.action != "read") output_not_opened();
    stop_err(s.unit);
    return false;
}

// The folder of a path as a file is opened in it ("." for a bare name,
// else the path up to its last "/").
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The control files of the folder of path (the names that end in .pcr, in
// any case), sorted.
std::vector<std::string> control_files_of_folder(const std::string& path) {
    std::vector<std::string> entries, controls;
    const std::string folder = folder_of(path);
    if (krsl_platform::folder_entries(folder, entries) != 0) return controls;
    std::sort(entries.begin(), entries.end());
    constexpr std::string_view suffix = ".pcr";
    for (const std::string& e : entries) {
        if (!krsl_platform::file_exists(folder == "." ? e : folder + e)) continue;
        const std::string lower = krsl_string_utilities::l_case(e);
        if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
            controls.push_back(e);
    }
    return controls;
}

// The first six names of a list, separated by commas.
std::string first_names(const std::vector<std::string>& names) {
    std::string list;
    constexpr std::size_t shown = 6;
    for (std::size_t k = 0; k < names.size() && k < shown; ++k) list += (k == 0 ? "" : ", ") + names[k];
    if (names.size() > shown) list += ", ...";
    return list;
}

// The end of the report of a powder data file that did not open where the
// command line gave the code alone (quelmark xx, its data file taken as
// xx.dat): the data file comes after the code, and the example names a file
// of the job's folder named like the code with the extension of a pattern
// where there is one (al2o3.xy beside al2o3.pcr).
std::string data_file_after_the_code_hint(const std::string& code) {
    std::string found;
    std::vector<std::string> entries;
    const std::string folder = folder_of(code);
    const std::string stem = code.substr(code.rfind('/') == std::string::npos ? 0 : code.rfind('/') + 1);
    if (krsl_platform::folder_entries(folder, entries) == 0) {
        for (std::string_view e : {".xy", ".xye", ".xys", ".gss", ".gsa", ".fxye", ".raw"})
            if (found.empty() && std::find(entries.begin(), entries.end(), stem + std::string(e)) != entries.end())
                found = (folder == "." ? std::string() : folder) + stem + std::string(e);
    }
    // A name with a blank is written as the shell takes it, in quotes.
    auto typed = [](const std::string& name) {
        return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
    };
    return "; the command line names the data file after the code of the control file: quelmark " + typed(code) + " " +
           (found.empty() ? std::string("yy.ext") : typed(found));
}

// The end of the report of a file that did not open when the folder holds
// files whose names differ from it in the case of the letters alone (a
// name typed or written in the control file in other capitals), else empty.
std::string case_of_letters_hint(const std::string& path) {
    const std::vector<std::string> same_letters = krsl_platform::files_named_but_for_case(path);
    if (same_letters.empty()) return {};
    return " (the folder holds " + first_names(same_letters) + ": the case of the letters of a file name counts)";
}

// A control file that is not there (a misspelt code, the job's folder not
// the working one): the folder looked in, and the control files it holds
// whose names differ from it in the case of the letters alone, else the
// first few control files of the folder, so that the code can be given
// again.
void control_file_missing(const std::string& name) {
    const bool bare = name.find('/') == std::string::npos;
    mess_cons(" => There is no control file " + name + " in " +
              (bare ? std::string("the working folder") : "the folder " + folder_of(name)) +
              ": the code names the control file without its .pcr (quelmark xx for xx.pcr), given in the folder of the job "
              "or with its path (quelmark path/xx)");
    if (const auto same_letters = krsl_platform::files_named_but_for_case(name); !same_letters.empty())
        mess_cons(" => The folder holds " + first_names(same_letters) + ": the case of the letters of a file name counts");
    else if (const auto controls = control_files_of_folder(name); !controls.empty())
        mess_cons(" => The control files of the folder: " + first_names(controls));
}

// Why the control file CODE.pcr did not open, when a folder is the cause,
// on the console before the report of the opening: a folder given as the
// code (the working folder of the job rather than the code of its control
// file), or a folder named CODE.pcr.
void control_file_not_opened(const std::string& code) {
    const std::string name = code + ".pcr";
    if (krsl_platform::folder_exists(name))
        mess_cons(" => " + name + " is a folder, not a control file");
    else if (krsl_platform::folder_exists(code) && !krsl_platform::file_exists(name))
        mess_cons(" => " + code + " is a folder: give the code of a control file in it (" +
                  krsl_platform::path_in_folder(code, "xx") + " for " + krsl_platform::path_in_folder(code, "xx.pcr") +
                  "), or run the program in it");
    else if (krsl_platform::file_exists(name)) {
        if (open_failure_errno != 0)
            mess_cons(" => " + name + " cannot be read: " + krsl_platform::error_text(open_failure_errno));
    } else
        control_file_missing(name);
}

// Why an output of the run (the listing, the summary, the profile file ...)
// cannot be created, before the report of the opening: a folder of that
// name, or the reason the system gave (a working folder that cannot be
// written).  On the console, and in the listing when it is open (the
// report that stops the run follows it there).
void output_not_opened() {
    const std::string name = ktr::trim(namefil);
    if (krsl_platform::folder_exists(name))
        mess_cons_and_listing(" => " + name + " is a folder: the output file of that name cannot be written");
    else if (open_failure_errno != 0)
        mess_cons_and_listing(" => " + name + " cannot be written: " + krsl_platform::error_text(open_failure_errno));
}

void report(std::string_view text) {
    file_error = true;
    file_error_mess = ktr::trim(text);
}
// A report that names a file: a long name gives way, never the unit after it.
void report(std::string_view before, std::string_view name, std::string_view after) {
    report(ktr::with_file_name(before, name, after, fstring<512>::size()));
}

// Old and appended to when the file exists, else created; the standard
// report when it cannot be opened.
bool open_append_or_new(const std::string& name, int unit) {
    const bool exists = ktr::file_exists(name);
    return open_or_report({name}, {unit, exists ? "old" : "replace", "write", exists ? "append" : "rewind"});
}

std::string phase_label(int phase) { return ktr::format("(i0)", phase); }

// Records of the file from its start to the first end or read error; the file
// is left at its start.
int count_records(int unit) {
    ktr::rewind_unit(unit);
    std::string line;
    int n = 0;
    while (ktr::read_line(unit, line) == 0) ++n;
    ktr::rewind_unit(unit);
    return n;
}

} // namespace

void output_not_written(const std::string& name, int system_error) {
    namefil = name;
    open_failure_errno = system_error;
    output_not_opened();
}

std::string pattern_tail(int pattern) {
    if (!multipatt && !multi_pattern) return {};
    return pattern > 0 ? ktr::format("(a,i0)", "_", pattern) : "_";
}

void openfile(int nopf, int pattern, int phase, int* count) {
    if (nopf == 1000) {
        multipatt = true;
        return;
    }
    const std::string t = pattern_tail(pattern);
    const std::string c = ktr::trim(filenam);
    // The data name and the extension of the pattern, for the kinds that use them.
    auto data_name = [&] { return ktr::trim(filedat(pattern)); };
    auto p = [&] {
        if (phase < 1 || phase > NPHT) ktr::array_bound_violation("phase label", 1, phase, 1, NPHT);
        return phase_label(phase);
    };

    bool ok = false;
    not_regular.clear();
    switch (nopf) {
    case 1:
        ok = open_or_report({c + ".pcr"}, {1, "old", "read"}); // only read: a read-only file serves
        if (!ok) control_file_not_opened(c);
        break;
    case 2:
        // A listing that cannot be created is reported like the summary,
        // and the summary is then not tried.
        ok = open_or_report({output_name(output_kind::listing)}, {7, "replace", "write"}) &&
             open_or_report({output_name(output_kind::summary)}, {8, "replace", "write"});
        break;
    case 3:
        ok = open_or_report({output_name(output_kind::symmetry)}, {3, "replace", "write"});
        break;
    case 4:
        ok = open_append_or_new(output_name(output_kind::run_parameters), 2);
        break;
    case 5: {
        const std::string d = data_name();
        const open_spec s{4, "old", "read", "rewind"};
        std::string first = d + ktr::trim(extdat(pattern));
        const bool no_extension = extdat(pattern).blank();
        if (no_extension) {
            first = d + ".dat";
            extdat(pattern) = ".dat";
        }
        ok = try_open(first, s);
        for (std::string_view e : {".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"}) {
            if (ok) break;
            extdat(pattern) = e;
            ok = try_open(d + std::string(e), s);
        }
        if (!ok) {
            // The name tried first, as the user gave it (with .dat when the
            // name had no extension), and the other extensions tried; a
            // file that is there is named for what it is: the control file
            // of the run (the two names of the command line swapped), or a
            // folder.
            if (krsl_platform::same_file(first, c + ".pcr"))
                report(" ==> Error opening the data file ", first,
                       ": it is the control file of the run (the command line gives the code of the control file, "
                       "then the data file: quelmark xx yy.ext)");
            else if (krsl_platform::folder_exists(first))
                report(" ==> Error opening the data file ", first, ": it is a folder");
            else
                report(" ==> Error opening the data file ", first,
                       (no_extension ? ": it does not exist or cannot be read (nor with .uxd, .acq, .csv, .udf, .jcp, .xrdml)"
                                     : ": it does not exist or cannot be read") +
                           case_of_letters_hint(first) +
                           (no_extension && d == c && !multi_pattern && !l_sequential
                                ? data_file_after_the_code_hint(c)
                                : std::string()));
        }
        break;
    }
    case 6: {
        const std::string d = data_name();
        const open_spec s{15, "old", "read"};
        ishkl = 0;
        const std::string first = cry_pat(pattern) ? d + ktr::trim(extdat(pattern)) : c + p() + t + ".hkl";
        ok = try_open(first, s);
        if (!ok) {
            ishkl = 1;
            ok = try_names({d + t + ".int", "hkl" + p() + t + ".hkl", c + p() + t + ".int"}, s);
        }
        if (!ok) {
            namefil = c + p() + ".hkl" + "," + "hkl" + p() + ".hkl" + "," + d + t + ".int";
            // The file the job needs, how its name is made, and the other
            // names tried (a console line has room for them).
            const bool intensities = cry_pat(pattern);
            const std::string needed = intensities && extdat(pattern).blank() ? d + t + ".int" : first;
            std::string others;
            for (const std::string& n : {first, d + t + ".int", "hkl" + p() + t + ".hkl", c + p() + t + ".int"})
                if (n != needed && others.find(n) == std::string::npos) others += (others.empty() ? "" : ", ") + n;
            const std::string rule = !intensities                ? "the code, the phase number and .hkl"
                                     : extdat(pattern).blank() ? "the data name and .int"
                                                               : "the data file of the pattern";
            report(std::string(" => Error opening the ") + (intensities ? "intensity" : "reflection") + " file ",
                   needed, " (" + rule + "; also tried " + others + ")" + case_of_letters_hint(needed));
        }
        break;
    }
    case 7:
        // Magnetic amplitudes of flipping ratios for a maximum-entropy map: .msf.
        ok = open_or_report({output_name(std::abs(quelmark_params::jfou(pattern)) == 6 && quelmark_params::itypdata(1, pattern) == 2
                                             ? output_kind::flipping_fourier
                                             : output_kind::fourier,
                                         pattern)},
                            {9, "replace", "readwrite"});
        break;
    case 8:
        ok = open_or_report({output_name(output_kind::pattern_reflections, pattern)}, {10, "replace", "write"});
        break;
    case 9:
        ok = open_append_or_new(output_name(output_kind::save), 11);
        break;
    case 10:
        p();
        ok = open_or_report({output_name(ishkl == 1 ? output_kind::phase_reflections_hkl : output_kind::phase_reflections,
                                         pattern, phase)},
                            {16, "replace", "write"});
        break;
    case 11: {
        std::string name = output_name(output_kind::profile, pattern);
        if (phase < -1) {
            if (-phase > NPHT) ktr::array_bound_violation("phase label", 1, -phase, 1, NPHT);
            name = output_name(output_kind::phase_profile, pattern, -phase);
        }
        ok = open_or_report({name}, {17, "replace", "write"});
        break;
    }
    case 12: {
        const std::string cbac = c + t + ".bac";
        const std::string dbac = data_name() + ".bac";
        const open_spec s{12, "old", "read"};
        if (ktr::file_exists(cbac)) {
            ok = try_open(cbac, s);
        } else {
            namefil = dbac;
            if (ktr::file_exists(dbac)) ok = try_open(dbac, s);
        }
        if (!ok) report(" => Error opening a BAC-file: " + cbac + "   - or - " + dbac);
        break;
    }
    case -12: {
        const std::string dbac = output_name(output_kind::background_of_data, pattern);
        ok = try_names({output_name(output_kind::background, pattern), dbac}, {12, "unknown", "readwrite"});
        if (!ok) report(" => Error opening a BAC-file: " + dbac);
        break;
    }
    case 13:
        ok = try_open(ktr::trim(fileres(pattern)), {13, "old", "read"});
        if (!ok)
            report("Error opening Instrumental Resolution File: ", fileres(pattern).view(),
                   case_of_letters_hint(ktr::trim(fileres(pattern))));
        break;
    case 14:
        ok = open_or_report({output_name(output_kind::simulated, pattern)}, {14, "replace", "write"});
        break;
    case 15:
        p();
        ok = open_or_report({output_name(output_kind::schakal, pattern, phase)}, {18, "replace", "write"});
        break;
    case 16:
        ok = open_or_report({output_name(output_kind::new_control)}, {19, "replace", "write"});
        break;
    case 17:
        ok = open_or_report({pattern == 0 ? output_name(output_kind::shelx) : output_name(output_kind::shelx_pattern, pattern)},
                            {21, "replace", "write"});
        break;
    case 18:
        p();
        ok = open_or_report({output_name(output_kind::atoms, pattern, phase)}, {22, "replace", "write"});
        break;
    case 19:
        p();
        ok = open_or_report({output_name(output_kind::substitution, pattern, phase)}, {23, "replace", "write"});
        break;
    case 20:
        ok = open_or_report({c + ".shp", "global.shp"}, {24, "old", "read"});
        break;
    case 21:
        // The standard report names the second name; the set-up that asked
        // for the file names both with its job line.
        ok = open_or_report({c + t + ".cor", "cor" + t + ".cor"}, {25, "old", "read"});
        break;
    case 22:
        p();
        ok = open_or_report({output_name(pattern <= 1 ? output_kind::cluster_intensities : output_kind::cluster_intensities_pattern,
                                         pattern, phase)},
                            {26, "replace", "write"});
        break;
    case 24:
        p();
        ok = open_or_report({output_name(output_kind::microstructure, pattern, phase)}, {29, "replace", "write"});
        break;
    case 25:
        ok = open_or_report({output_name(output_kind::spf)}, {31, "replace", "write"});
        break;
    case 26:
        ok = open_or_report({output_name(output_kind::edma)}, {32, "replace", "write"});
        break;
    default:
        report(" => Illegal option nopf:" + ktr::format("(i0)", nopf));
        return;
    }
    // A file that is there but is a device (/dev/zero) or a socket: said so,
    // rather than as a file that cannot be opened.
    if (!ok && !not_regular.empty())
        report(" => Error opening file: ", not_regular, ": it is not a regular file (a device or a socket); "
                                                        "an input is read from a regular file or a pipe");
    if (ok && count) {
        switch (nopf) {
        case 5: case 6: case 12: case 13: case 20: case 21: *count = count_records(lun); break;
        default: break;
        }
    }
}

// ---- inputs that are outputs ----------------------------------------------------------------------

std::string variance_check_file(int p, bool second) {
    return output_name(second ? output_kind::variance_check_2 : output_kind::variance_check, p);
}

void inputs_named() {
    if (!open_run_outputs) return;
    const std::function<void()> open = std::move(open_run_outputs);
    open_run_outputs = nullptr;
    open();
}

namespace {

// Names compared with their ASCII letters of either case taken as the same:
// a folder of a file system that ignores the case finds a file under either
// spelling, so that a listing is searched that way.
char small_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
struct any_case_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const {
        std::size_t h = 14695981039346656037ULL; // FNV-1a over the small letters
        for (char c : t) h = (h ^ static_cast<unsigned char>(small_letter(c))) * 1099511628211ULL;
        return h;
    }
};
struct any_case_equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return small_letter(x) == small_letter(y); });
    }
};

// The folders of the outputs, each listed once, when first asked for.
class output_folders {
public:
    struct listing {
        int status = 0; // 0 listed, else the error number of the listing
        std::vector<std::string> names;
        std::unordered_set<std::string_view, any_case_hash, any_case_equal> entries; // (views of names)
    };
    const listing& of(std::string_view folder) {
        auto [it, fresh] = folders_.try_emplace(std::string(folder));
        listing& f = it->second;
        if (fresh) {
            f.status = krsl_platform::folder_entries(folder, f.names);
            f.entries.insert(f.names.begin(), f.names.end());
        }
        return f;
    }

private:
    std::unordered_map<std::string, listing> folders_; // (nodes never move: the views stay valid)
};

// The folder of a name whose last "/" is at slash.
std::string_view folder_before(std::string_view name, std::size_t slash) {
    return slash == std::string_view::npos ? std::string_view(".") : slash == 0 ? std::string_view("/") : name.substr(0, slash);
}
bool outside_ascii(std::string_view t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The identity of an output without a free part (none where no such file
// exists).  Only an output whose name is in its folder is looked up: each
// folder is listed once, so that a run whose outputs do not exist yet looks
// up none of them.  A folder that does not exist (or a name of its path
// that is no folder) holds none of its names.  A folder that exists but
// cannot be listed, and a last part of a name that a listing cannot show
// the same (".", "..", none, a letter outside ASCII, which a file system may
// fold or compose), leave the name to be looked up on its own.
std::optional<krsl_platform::file_identity> output_identity(std::string_view output, output_folders& folders) {
    const std::string_view name = ktr::trim_view(output);
    if (name.empty() || name.find('*') != std::string_view::npos) return std::nullopt;
    const std::size_t slash = name.find_last_of('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    bool look_up = leaf.empty() || leaf == "." || leaf == ".." || outside_ascii(leaf);
    if (!look_up) {
        const output_folders::listing& f = folders.of(folder_before(name, slash));
        if (f.status == ENOENT || f.status == ENOTDIR) return std::nullopt; // no such folder: none of its files exists
        look_up = f.status != 0 || f.entries.contains(leaf);
    }
    krsl_platform::file_identity id;
    if (look_up && krsl_platform::identity_of(name, id)) return id;
    return std::nullopt;
}

bool any_case_starts(std::string_view t, std::string_view start) {
    return t.size() >= start.size() && any_case_equal{}(t.substr(0, start.size()), start);
}
bool any_case_ends(std::string_view t, std::string_view end) {
    return t.size() >= end.size() && any_case_equal{}(t.substr(t.size() - end.size()), end);
}

// Whether output_identity may find a file for some name of the group: false
// only where none of them can have one.  A group whose names end in the same
// text (not blanks, not dots alone) in one folder, with letters in ASCII
// alone, is found only through an entry of the folder that starts and ends
// like the last parts of its names (in either case); any other group is
// looked up name by name.
bool may_exist(const output_group& g, output_folders& folders) {
    if (!g.varies || g.tail.empty() || g.tail.back() == ' ' || g.tail.find_first_not_of('.') == std::string_view::npos ||
        g.middle.find('/') != std::string_view::npos || g.tail.find('/') != std::string_view::npos)
        return true;
    const std::size_t slash = g.head.find_last_of('/');
    const std::string_view leaf_head = slash == std::string_view::npos ? g.head : g.head.substr(slash + 1);
    if (outside_ascii(leaf_head) || outside_ascii(g.middle) || outside_ascii(g.tail)) return true;
    const output_folders::listing& f = folders.of(folder_before(g.head, slash));
    if (f.status == ENOENT || f.status == ENOTDIR) return false;
    if (f.status != 0) return true;
    return std::any_of(f.names.begin(), f.names.end(), [&](const std::string& e) {
        return e.size() >= leaf_head.size() + g.tail.size() && any_case_starts(e, leaf_head) && any_case_ends(e, g.tail);
    });
}

// Whether a name of a group with a free part may be the input named: it
// starts with the head before its first "*" and ends with the tail after
// its last "*" (see is_output_name).
bool may_name(const output_group& g, std::string_view input) {
    const std::size_t last = g.tail.rfind('*');
    return input.starts_with(g.head.substr(0, g.head.find('*'))) &&
           input.ends_with(last == std::string_view::npos ? g.tail : g.tail.substr(last + 1));
}
bool free_part(const output_group& g) {
    return g.head.find('*') != std::string_view::npos || g.middle.find('*') != std::string_view::npos ||
           g.tail.find('*') != std::string_view::npos;
}

} // namespace

std::string input_that_is_an_output() {
    // The files the run reads: the control file, the data files (with the
    // extensions the reader tries when none is given) and the resolution files.
    std::vector<std::pair<std::string, std::string>> inputs; // name, what
    inputs.emplace_back(ktr::trim(filenam) + ".pcr", "the control file");
    for (int p = 1; p <= NPATT; ++p) {
        const std::string d = ktr::trim(filedat(p));
        if (d.empty()) continue;
        const std::string what = ktr::format("(a,i0)", "the data file of pattern ", p);
        if (!extdat(p).blank()) {
            inputs.emplace_back(d + ktr::trim(extdat(p)), what);
        } else {
            for (const char* e : {".dat", ".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"}) inputs.emplace_back(d + e, what);
        }
        if (!fileres(p).blank()) inputs.emplace_back(ktr::trim(fileres(p)), ktr::format("(a,i0)", "the resolution file of pattern ", p));
    }
    struct present_input {
        const std::string& name;
        const std::string& what;
        bool identified;
        krsl_platform::file_identity id;
    };
    std::vector<present_input> present; // (the inputs that exist, in their order)
    for (const auto& [name, what] : inputs) {
        if (!krsl_platform::file_exists(name)) continue;
        krsl_platform::file_identity id;
        const bool identified = krsl_platform::identity_of(name, id);
        present.push_back({name, what, identified, id});
    }
    if (present.empty()) return {};
    // The first input that is an output, and the first such output in the
    // order of run_output_names: a name with a free part is compared by
    // name, the others by identity (a link or another spelling of the name
    // counts).  The outputs come in their order and each is compared with
    // the inputs before the one found so far, so that the walk ends once the
    // first input is found.  Only the outputs that may exist are looked up,
    // once for all the inputs.
    struct search final : output_name_walk {
        const std::vector<present_input>& present;
        const bool identities;
        output_folders folders;
        std::size_t found;
        std::string output; // (the name the message gives it)
        search(const std::vector<present_input>& p)
            : present(p), identities(std::any_of(p.begin(), p.end(), [](const present_input& i) { return i.identified; })),
              found(p.size()) {}
        bool group(const output_group& g) override {
            if (free_part(g))
                return std::any_of(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(found),
                                   [&g](const present_input& i) { return may_name(g, i.name); });
            return identities && may_exist(g, folders);
        }
        bool name(std::string_view out) override {
            if (out.find('*') != std::string_view::npos) {
                for (std::size_t i = 0; i < found; ++i)
                    if (is_output_name(present[i].name, out)) {
                        found = i;
                        output = present[i].name;
                    }
            } else if (identities) {
                const std::optional<krsl_platform::file_identity> id = output_identity(out, folders);
                if (id)
                    for (std::size_t i = 0; i < found; ++i)
                        if (present[i].identified && present[i].id == *id) {
                            found = i;
                            output = out;
                        }
            }
            return found != 0;
        }
    } s(present);
    walk_output_names(s);
    if (s.found == present.size()) return {};
    const present_input& in = present[s.found];
    return ktr::with_file_name(" => " + in.what + " ", in.name,
                               " is also the output file " + s.output + " of this run: it would be destroyed; nothing has been written", 400);
}

void refuse_inputs_that_are_outputs() {
    const std::string clash = input_that_is_an_output();
    if (!clash.empty()) stop_cond(clash, 1);
}

} // namespace quelmark_inout
