// krsl_io_formats: the front ends that read a whole structure from a file,
// or from the lines a file list already holds, and hand the lines to the
// reader of the format the caller names (never guessed from the extension).
#include <cctype>
#include <string>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

using krsl_text_records::format;

namespace {

// The first three characters of the mode in lower case; three blanks without one.
std::string mode_key(std::optional<std::string_view> mode) {
    if (!mode) return "   ";
    std::string m = krsl_string_utilities::l_case(mode->substr(0, std::min<std::size_t>(3, mode->size())));
    m.resize(3, ' ');
    return m;
}

// The lines to read: those of a given list, else the file's (kept in a given
// list).  False with the error pair set when there are none.
bool line_store(std::string_view file_name, file_list_type* file_list, file_list_type& store) {
    if (file_list != nullptr && file_list->nlines > 0) {
        const int held = file_list->line.allocated() ? static_cast<int>(file_list->line.size()) : 0;
        if (held < file_list->nlines) {
            // Silently reading fewer lines, or none, would pass for success.
            set_err_form(format("(a,a,a,i0,a,i0)", "The file list given for ", krsl_text_records::trim(file_name),
                                " counts ", file_list->nlines, " lines but holds ", held));
            return false;
        }
        const int n = file_list->nlines;
        store.nlines = n;
        store.line.allocate(1, n);
        for (long i = 1; i <= n; ++i) store.line(i) = file_list->line(i);
        return true;
    }
    file_to_filelist(file_name, store);
    if (err_form) return false;
    if (file_list != nullptr) {
        file_list->nlines = store.nlines;
        file_list->line.deallocate();
        file_list->line.allocate(1, store.nlines);
        for (long i = 1; i <= store.nlines; ++i) file_list->line(i) = store.line(i);
    }
    return true;
}

// A character that may stand inside a file name or path.
bool file_name_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '.' || c == '_' || c == '-' || c == '/' || c == '\\' || c == '~' ||
           c == '+' || u >= 0x80;
}

// Whether the message names the file: the name stands in it as a whole
// token, not inside a longer word or path (a file named "a" is no part of
// "atoms", nor "b.cif" of "ab.cif").  A full stop that ends a sentence
// after the name does not join it to the name.
bool names_the_file(std::string_view m, std::string_view name) {
    for (std::size_t at = m.find(name); at != std::string_view::npos; at = m.find(name, at + 1)) {
        if (at > 0 && file_name_char(m[at - 1])) continue;
        const std::size_t end = at + name.size();
        if (end == m.size() || !file_name_char(m[end])) return true;
        if (m[end] == '.' && (end + 1 == m.size() || m[end + 1] == ' ')) return true;
    }
    return false;
}

// The reader's message with the file it read: the readers of lines name
// the line ("Line 6: ...") or the block, not the file, which the front end
// knows.  "Line N: what" becomes "File <name>, line N: what", any other
// message "File <name>: message"; a leading " => " stays in front, and a
// message that already names the file (as a whole token) stays as it is.
void name_the_file(std::string_view file_name) {
    const std::string name = krsl_text_records::trim(file_name);
    std::string m = krsl_text_records::trim(err_form_mess.view());
    if (name.empty() || names_the_file(m, name)) return;
    std::string lead;
    while (!m.empty() && (m[0] == ' ' || m[0] == '=' || m[0] == '>')) {
        lead += m[0];
        m.erase(0, 1);
    }
    std::string after;
    if (m.rfind("Line ", 0) == 0) after = ", line " + m.substr(5);
    else after = ": " + m;
    set_err_form(krsl_text_records::with_file_name(lead + "File ", name, after, err_form_mess.size()));
}

} // namespace

void readn_set_xtal_structure_split(std::string_view file_name, crystal_cell_type& cell, space_group_type& spg,
                                    atom_list_type& atm_list, std::optional<std::string_view> mode,
                                    std::optional<int> n_phase, job_info_type* job_info, file_list_type* file_list,
                                    std::optional<std::string_view> frame) {
    if (job_info != nullptr) reset_job_info(*job_info);
    detail::reset_atom_list(atm_list);
    spg = space_group_type{};
    init_err_form();
    file_list_type store;
    if (!line_store(file_name, file_list, store)) return;
    const std::string m = mode_key(mode);
    if (m == "cif") readn_set_xtal_cif(store.line, store.nlines, cell, spg, atm_list, frame, n_phase);
    else if (m == "pcr") readn_set_xtal_pcr(store.line, store.nlines, cell, spg, atm_list, frame, n_phase);
    else if (m == "shx") readn_set_xtal_shx(store.line, store.nlines, cell, spg, atm_list, frame);
    else readn_set_xtal_krl(store.line, store.nlines, cell, spg, atm_list, frame, n_phase, job_info);
    if (err_form) name_the_file(file_name);
}

void readn_set_xtal_structure_magn(std::string_view file_name, crystal_cell_type& cell, magnetic_space_group_type& mgp,
                                   atom_list_type& atm_list, std::optional<std::string_view> mode,
                                   std::optional<int> n_phase, job_info_type* job_info, file_list_type* file_list,
                                   std::optional<std::string_view> frame) {
    if (job_info != nullptr) reset_job_info(*job_info);
    detail::reset_atom_list(atm_list);
    reset_magnetic_group(mgp);
    init_err_form();
    file_list_type store;
    if (!line_store(file_name, file_list, store)) return;
    if (mode_key(mode) == "cif")
        readn_set_magnetic_structure_mcif(store.line, store.nlines, file_name, cell, mgp, atm_list);
    else
        readn_set_xtal_krl_shub(store.line, store.nlines, cell, mgp, atm_list, frame, n_phase, job_info);
}

} // namespace krsl_io_formats
