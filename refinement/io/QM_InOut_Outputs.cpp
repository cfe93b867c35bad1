// quelmark_inout: the table of the output files of a run.
//
// Each kind has one name template.  Its fields:
//   {C}  the code of the run (filenam); {c} the same without its blanks
//   {T}  the pattern tail of the unit table: "_" and the pattern number in
//        multi-pattern naming ("_" alone for pattern 0), else nothing
//   {N}  the plot tail: "_" and the pattern number when the run has more
//        than one pattern, else nothing
//   {P}  the phase number; {PP} the same with two digits at least
//   {p}  "_ph" and the phase number, nothing for phase 1
//   {q}  "_pat" and the pattern number, nothing for pattern 1
//   {K}  the index of the kind (a configuration, a domain); for the kinds
//        whose index is a pattern number, that number
//   {F}  the data name of the pattern as the control file gives it; {D} its
//        part after the last "/", in the folder of the code; {B} its part
//        after the last folder separator alone
//   {S}  the special-profile file of the pattern as the control file names it
//   {*}  a free text (the label of a representation, a mode number)
// run_output_names expands every template over the patterns, phases and
// indices a run can have, so that no file a writer names is missing there.
#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "io/QM_InOut_Session.h"

namespace quelmark_inout {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// What run_output_names takes for {K}: an index from first to last, the
// pattern number (patterns), or the number of the present run of
// sequential mode (sequence).
enum class index_range { none, patterns, configurations, domains, sequence };

// A kind that only some jobs write, where the same name is an input of the
// others, names the jobs that write it.
using written_when = bool (*)();
bool simulated_single_crystal() { return qp::icryg == 4; }
// The files of sequential mode, by the answers of its line.
bool in_sequence() { return l_sequential; }
bool sequence_keeps_listings() { return l_sequential && save_out; }
bool sequence_saves_profiles() { return l_sequential && sequence_saves.profiles; }
bool sequence_saves_reflections() { return l_sequential && sequence_saves.reflections; }
bool any_data_base_shared() {
    for (int p = 1; p <= std::min(qp::n_patt, NPATT); ++p)
        if (data_base_shared(p)) return true;
    return false;
}
bool sequence_saves_shared_profiles() { return sequence_saves_profiles() && any_data_base_shared(); }
bool sequence_saves_shared_reflections() { return sequence_saves_reflections() && any_data_base_shared(); }
bool sequence_saves_microstructure() { return l_sequential && sequence_saves.microstructure; }
bool sequence_saves_distances() { return l_sequential && sequence_saves.distances; }

// Whether an input named like the output is refused (run_output_names):
// not for the files whose writer never replaces an input.
enum class guard { refused, writer_keeps_inputs };

struct output_entry {
    output_kind kind;
    std::string_view name;
    index_range index = index_range::none;
    written_when when = nullptr;
    guard input = guard::refused;
};

using k = output_kind;
constexpr output_entry table[] = {
    {k::listing, "{C}.out"},
    {k::summary, "{C}.sum"},
    {k::symmetry, "{C}.sym"},
    {k::run_parameters, "{C}.rpa"},
    {k::fourier, "{C}{T}.fou"},
    {k::flipping_fourier, "{C}{T}.msf"},
    {k::pattern_reflections, "{C}{T}.hkl"},
    {k::save, "{C}.sav"},
    {k::phase_reflections, "{C}{P}{T}.hkl"},
    {k::phase_reflections_hkl, "hkl{P}{T}.hkl"},
    {k::profile, "{C}{T}.prf"},
    {k::phase_profile, "{C}{T}{P}.prf"},
    {k::background, "{C}{T}.bac"},
    {k::background_of_data, "{F}.bac"},
    {k::simulated, "{C}{T}.sim"},
    {k::schakal, "{C}{P}.sch"},
    {k::new_control, "{C}.new"},
    {k::shelx, "{C}.ins"},
    {k::shelx_pattern, "{C}{T}.inp"},
    {k::atoms, "{C}{P}.atm"},
    {k::substitution, "{C}{P}{T}.sub"},
    {k::cluster_intensities, "{C}{P}_cltr.int"},
    {k::cluster_intensities_pattern, "{C}{P}{T}_cltr.int"},
    {k::microstructure, "{C}{P}{T}.mic"},
    {k::spf, "{C}.spf"},
    {k::special_profile_file, "{S}"},
    {k::edma, "{C}_edma.input"},
    {k::log, "{C}.log"},
    {k::sequence, "{C}.seq"},
    {k::structure_cif, "{C}.cif"},
    {k::data_cif, "{D}.cif"},
    {k::data_pattern_cif, "{D}_{K}.cif", index_range::patterns},
    {k::code_pattern_cif, "{C}_{K}.cif", index_range::patterns},
    {k::parent_cif, "{C}_parent.cif"},
    {k::profile_cif, "{D}{*}_prof.cif"},
    {k::magnetic_cif, "{B}_{P}.mcif"},
    // (the structure of each phase of a multiphase single crystal)
    {k::phase_cif, "{C}{P}.cif"},
    {k::phase_magnetic_cif, "{C}{P}.mcif"},
    {k::superspace_cif, "{C}_ssg{P}.mcif"},
    {k::superspace_p1_cif, "{C}_ssg_{P}.mcif"},
    {k::vesta, "{C}.vesta"},
    {k::phase_vesta, "{C}{P}.vesta"},
    {k::viewer, "{C}{P}.qst"},
    {k::mode_viewer, "{C}_{P}_mode_{*}.qst"},
    {k::irrep_viewer, "{C}_{P}_Irrep_{*}.qst"},
    {k::mode_vesta, "{C}_Irrep_{*}.vesta"},
    {k::phase_krl, "{C}_{P}.krl"},
    {k::distances, "{C}_{P}.dis"},
    {k::distances_cif, "{C}_{P}_dis.cif"},
    {k::restraints, "KRSL_Restraints_{P}.tpcr"},
    {k::domain_viewer, "{C}_ph{P}_dom{K}.qst", index_range::domains},
    {k::density_fourier, "{C}_dens.fou"},
    {k::phase_density_fourier, "{C}_dens{P}.fou"},
    {k::density_info, "do_fft_Quelmark.inf"},
    {k::phase_density_info, "do_fft_Quelmark_{P}.inf"},
    {k::density_grid, "{C}_dens.pgrid"},
    {k::phase_density_grid, "{C}_dens{P}.pgrid"},
    {k::surface_size, "{C}_size_{P}.siz"},
    {k::surface_strain, "{C}_strain_{P}.str"},
    {k::surface_size_grid, "{C}_size_{P}.bin"},
    {k::surface_strain_grid, "{C}_strain_{P}.bin"},
    {k::surface_size_vesta_grid, "{C}_size_{P}.ggrid"},
    {k::surface_strain_vesta_grid, "{C}_strain_{P}.ggrid"},
    {k::orientation, "{C}{P}.ort"},
    {k::magnetic_factors, "{C}_ph{P}_pat{K}.mstf", index_range::patterns},
    {k::magnetic_domains, "{C}_mdom.hkl"},
    {k::tof_lookup_table, "{C}_TOF_irf_LookUpTable.irf"},
    {k::tof_shape_parameters, "{C}_TOF_irf_ShapePar.irf"},
    {k::grace_plot, "{C}{N}.agr"},
    {k::plot_points, "{C}{N}.pl1"},
    {k::plot_reflections, "{C}{N}.pl2"},
    // (a data file of that name, an earlier calculated pattern, is not
    // replaced: the writer says so and goes on)
    {k::calculated_pattern, "{B}.calc", index_range::none, nullptr, guard::writer_keeps_inputs},
    {k::anomalous_plot, "{C}_{K}_{*}.vgf", index_range::patterns},
    {k::anomalous_profile, "{C}_{K}_{*}.prf", index_range::patterns},
    {k::bad_reflections, "{C}_bad_refl.hkl"},
    // (the data file of the other single-crystal jobs)
    {k::integrated_intensities, "{C}.int", index_range::none, simulated_single_crystal},
    {k::laue_correction, "{C}_correction_file_{K}_{P}.inf", index_range::patterns},
    {k::wavelength_histogram, "{C}_wavelength_histogram_{K}.dat", index_range::patterns},
    {k::cluster_list, "{C}{p}{q}.cdr"},
    {k::cluster_powder_list, "{C}{p}{q}.pow"},
    {k::merge_report, "{C}.mrg"},
    {k::merged_magnetic_report, "{C}_{P}_{K}.mrg", index_range::patterns},
    {k::merged_magnetic_intensities, "{C}_{P}_{K}_merged.int", index_range::patterns},
    {k::dys_file, "{C}_dys_{PP}{q}{*}"},
    {k::variance_check, "{C}_test_var_{K}.xy", index_range::patterns},
    {k::variance_check_2, "{C}_test_var2_{K}.xy", index_range::patterns},
    {k::anneal_log, "{C}.anl"},
    {k::anneal_configurations, "{C}.cfg"},
    {k::anneal_animation, "{C}.snl"},
    {k::anneal_snapshot, "{C}_simann.qst"},
    {k::best_configuration, "{C}.so{K}", index_range::configurations},
    // (the microstructure and distance files of a sequence are saved under
    // the name of the data file of pattern 1)
    {k::sequence_control, "{c}_{K}.pcr", index_range::sequence, in_sequence},
    {k::sequence_summary, "{c}_{K}.sum", index_range::sequence, in_sequence},
    {k::sequence_listing, "{c}_{K}.out", index_range::sequence, sequence_keeps_listings},
    {k::sequence_profile, "{B}.prf", index_range::none, sequence_saves_profiles},
    {k::sequence_reflections, "{B}_{P}.hkl", index_range::none, sequence_saves_reflections},
    {k::sequence_shared_profile, "{B}_pat{K}.prf", index_range::patterns, sequence_saves_shared_profiles},
    {k::sequence_shared_reflections, "{B}_pat{K}_{P}.hkl", index_range::patterns, sequence_saves_shared_reflections},
    {k::sequence_microstructure, "{B}_{P}.mic", index_range::none, sequence_saves_microstructure},
    {k::sequence_strain, "{B}_strain_{P}.str", index_range::none, sequence_saves_microstructure},
    {k::sequence_size, "{B}_size_{P}.siz", index_range::none, sequence_saves_microstructure},
    {k::sequence_distances, "{B}_{P}.dis", index_range::none, sequence_saves_distances},
    {k::control_echo, "debug_PCR.lst"},
    {k::control_file, "{C}.pcr", index_range::none, nullptr, guard::writer_keeps_inputs},
};
static_assert(std::size(table) == static_cast<std::size_t>(output_kind::count), "one table row per kind");

constexpr bool table_in_kind_order() {
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (static_cast<std::size_t>(table[i].kind) != i) return false;
    return true;
}
static_assert(table_in_kind_order(), "the rows of the table in the order of the kinds");

// The values of the fields of one name.
struct fields {
    std::string code, code_packed, tail, plot_tail, data_full, data, data_base, special, text;
    int pattern = 0, phase = 0, index = 0;
};

// The fields of a template, and the text between them.
enum class field : unsigned char { text, C, c, T, N, P, PP, p, q, K, F, D, B, S, free };

struct piece {
    field kind;
    std::string_view text; // the literal text of a piece of kind text
};

// A template taken apart once: its pieces and the fields it uses.
struct parsed_name {
    std::vector<piece> pieces;
    bool by_pattern = false, by_phase = false, tails_alone = false;
};

field field_of(std::string_view f) {
    constexpr std::pair<std::string_view, field> names[] = {
        {"C", field::C}, {"c", field::c}, {"T", field::T}, {"N", field::N}, {"P", field::P},  {"PP", field::PP},
        {"p", field::p}, {"q", field::q}, {"K", field::K}, {"F", field::F},  {"D", field::D},
        {"B", field::B}, {"S", field::S}, {"*", field::free}};
    for (const auto& [n, k] : names)
        if (n == f) return k;
    return field::text; // (no template has another field: an unknown one expands to nothing)
}

parsed_name parse(const output_entry& e) {
    parsed_name r;
    const std::string_view name = e.name;
    bool uses[static_cast<int>(field::free) + 1] = {};
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] != '{') {
            const std::size_t open = std::min(name.find('{', i), name.size());
            r.pieces.push_back({field::text, name.substr(i, open - i)});
            i = open;
            continue;
        }
        const std::size_t close = name.find('}', i);
        if (close == std::string_view::npos) break; // (every template closes its fields)
        const field f = field_of(name.substr(i + 1, close - i - 1));
        if (f != field::text) {
            r.pieces.push_back({f, {}});
            uses[static_cast<int>(f)] = true;
        }
        i = close + 1;
    }
    auto u = [&uses](field f) { return uses[static_cast<int>(f)]; };
    r.by_pattern = u(field::T) || u(field::N) || u(field::D) || u(field::B) || u(field::F) || u(field::S) || u(field::q) ||
                   e.index == index_range::patterns;
    r.by_phase = u(field::P) || u(field::PP) || u(field::p);
    // Pattern 0 stands for the names without a pattern number: those of the
    // tails alone.
    r.tails_alone = (u(field::T) || u(field::N)) && e.index != index_range::patterns;
    return r;
}

// Every template of the table taken apart, once for the process.
const std::vector<parsed_name>& parsed_table() {
    static const std::vector<parsed_name> parsed = [] {
        std::vector<parsed_name> v;
        for (const output_entry& e : table) v.push_back(parse(e));
        return v;
    }();
    return parsed;
}

// The numbers of the names as the text layer writes them by I0 and I2.2
// (its integer editing, without a format to look up for each of the
// thousand names).
void append_i0(std::string& out, int n) { ktr::append_integer(out, n); }
void append_i2_2(std::string& out, int n) { ktr::append_integer(out, n, 2, 2); }
std::string i0_text(int n) {
    std::string t;
    append_i0(t, n);
    return t;
}

std::string after_last(const std::string& t, std::string_view separators) {
    const std::size_t k = t.find_last_of(separators);
    return k == std::string::npos ? t : t.substr(k + 1);
}

// The pieces that vary within the names of one row of the table for one
// pattern (see walk_output_names): the numbers, the pattern tails and the
// phase and pattern parts.  Their texts are digits, "_", "-", "_ph" and
// "_pat": never a "/", a "*", a blank or a letter outside ASCII.
bool varies(field f) {
    switch (f) {
    case field::T: case field::N: case field::P: case field::PP: case field::p: case field::q: case field::K: return true;
    default: return false;
    }
}
// A phase number of two digits at least fills I2.2: no "**" in a name.
static_assert(NPHT < 100);

// One piece of a name with the fields f, appended to out.
void append_piece(std::string& out, const piece& pc, const fields& f) {
    switch (pc.kind) {
    case field::text: out += pc.text; break;
    case field::C: out += f.code; break;
    case field::c: out += f.code_packed; break;
    case field::T: out += f.tail; break;
    case field::N: out += f.plot_tail; break;
    case field::P: append_i0(out, f.phase); break;
    case field::PP: append_i2_2(out, f.phase); break;
    case field::p:
        if (f.phase != 1) out += "_ph", append_i0(out, f.phase);
        break;
    case field::q:
        if (f.pattern != 1) out += "_pat", append_i0(out, f.pattern);
        break;
    case field::K: append_i0(out, f.index); break;
    case field::F: out += f.data_full; break;
    case field::D: out += f.data; break;
    case field::B: out += f.data_base; break;
    case field::S: out += f.special; break;
    case field::free: out += f.text; break;
    }
}

// The name of the fields f by the template, appended to out.
void expand_into(std::string& out, const parsed_name& name, const fields& f) {
    for (const piece& pc : name.pieces) append_piece(out, pc, f);
}

std::string expand(const parsed_name& name, const fields& f) {
    std::string out;
    expand_into(out, name, f);
    return out;
}

// The fixed text of the names of one template with the fields f: before
// its first varying piece, between the first and the last, and after the
// last (all of it the head where no piece varies).
void group_shape(const parsed_name& name, const fields& f, output_group& g, std::string& head, std::string& middle,
                 std::string& tail) {
    head.clear();
    middle.clear();
    tail.clear();
    std::size_t first = name.pieces.size(), last = 0;
    for (std::size_t k = 0; k < name.pieces.size(); ++k)
        if (varies(name.pieces[k].kind)) {
            first = std::min(first, k);
            last = k;
        }
    g.varies = first < name.pieces.size();
    for (std::size_t k = 0; k < name.pieces.size(); ++k) {
        const piece& pc = name.pieces[k];
        if (varies(pc.kind)) continue;
        append_piece(k < first ? head : k > last ? tail : middle, pc, f);
    }
    g.head = head;
    g.middle = middle;
    g.tail = tail;
}

// The name of a data file without its folders (the {B} field).
std::string base_name(const std::string& data) {
    return after_last(data, qp::def_system.view() == "WIN" ? "\\" : "/");
}

// The fields of the code of the run.
void code_fields(fields& f) {
    f.code = ktr::trim(filenam);
    f.code_packed = ktr::trim(krsl_string_utilities::pack_string(f.code));
}

// The fields of pattern p that come from its names in the control file.
void pattern_fields(fields& f, int p) {
    f.pattern = p;
    const bool named = p >= 1 && p <= NPATT;
    const std::string data = named ? ktr::trim(filedat(p)) : std::string();
    f.data_full = data;
    const std::size_t slash = f.code.find_last_of('/');
    f.data = (slash == std::string::npos ? std::string() : f.code.substr(0, slash + 1)) + after_last(data, "/");
    f.data_base = base_name(data);
    f.special = named && !fileprof(p).blank() ? special_profile_name(fileprof(p).view()) : std::string();
}

} // namespace

bool data_base_shared(int p) {
    const int patterns = std::min(qp::n_patt, NPATT);
    if (p < 1 || p > patterns) return false;
    const std::string base = base_name(ktr::trim(filedat(p)));
    for (int q = 1; q <= patterns; ++q)
        if (q != p && base_name(ktr::trim(filedat(q))) == base) return true;
    return false;
}

std::string special_profile_name(std::string_view given) {
    const std::string name = ktr::trim(given);
    // The extension is looked for in the file name only: a dot in a folder
    // name is no extension.
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    return dot == std::string::npos ? name + ".spr" : name;
}

std::string output_name(output_kind kind, int pattern, int phase, int index, std::string_view text) {
    const std::size_t row = static_cast<std::size_t>(kind);
    const output_entry& e = table[row];
    fields f;
    code_fields(f);
    if (multipatt || multi_pattern) f.tail = pattern > 0 ? "_" + i0_text(pattern) : "_";
    if (qp::n_patt > 1) f.plot_tail = "_" + i0_text(pattern);
    pattern_fields(f, pattern);
    f.phase = phase;
    f.index = e.index == index_range::patterns ? pattern : index;
    f.text = std::string(text);
    return expand(parsed_table()[row], f);
}

void walk_output_names(output_name_walk& walk, bool all) {
    // The patterns of the run (those the control file has named, at least one).
    int patterns = 1;
    for (int p = 2; p <= NPATT && !filedat(p).blank(); ++p) patterns = p;
    // The fields of each pattern (0 for the names of the tails alone), made once.
    std::vector<fields> by_pattern(static_cast<std::size_t>(patterns) + 1);
    for (int p = 0; p <= patterns; ++p) {
        fields& f = by_pattern[static_cast<std::size_t>(p)];
        code_fields(f);
        f.text = "*";
        pattern_fields(f, p);
    }
    const std::vector<parsed_name>& parsed = parsed_table();
    std::string name; // (each name is made here)
    std::string head, middle, tail, pattern_tail;
    output_group group;
    for (std::size_t row = 0; row < std::size(table); ++row) {
        const output_entry& e = table[row];
        const parsed_name& pn = parsed[row];
        if (e.input == guard::writer_keeps_inputs && !all) continue;
        if (e.when != nullptr && !e.when()) continue;
        int first_index = 0, last_index = 0;
        if (e.index == index_range::configurations) first_index = 1, last_index = 9;
        if (e.index == index_range::domains) first_index = 1, last_index = qp::MAX_MAGDOM;
        if (e.index == index_range::sequence) first_index = last_index = sequence_number;
        for (int p = pn.by_pattern && pn.tails_alone ? 0 : 1; p <= (pn.by_pattern ? patterns : 1); ++p) {
            fields& f = by_pattern[static_cast<std::size_t>(p)];
            group_shape(pn, f, group, head, middle, tail);
            if (!walk.group(group)) continue;
            // Both tails of the unit table and of the plots: the run may be in
            // either naming when it writes.
            pattern_tail = "_" + i0_text(p);
            const std::string_view tails_of_zero[] = {"", "_"}, tail_of_pattern[] = {pattern_tail};
            const std::span<const std::string_view> tails = p == 0 ? std::span<const std::string_view>(tails_of_zero)
                                                                   : std::span<const std::string_view>(tail_of_pattern);
            for (std::string_view t : tails)
                for (int ph = 1; ph <= (pn.by_phase ? NPHT : 1); ++ph)
                    for (int ix = first_index; ix <= last_index; ++ix) {
                        f.tail = t;
                        f.plot_tail = t == "_" ? std::string_view() : t;
                        f.phase = ph;
                        f.index = e.index == index_range::patterns ? p : ix;
                        name.clear();
                        expand_into(name, pn, f);
                        if (!walk.name(name)) return;
                    }
        }
    }
}

namespace {

// Every name of the walk once, in the order it first comes.
std::vector<std::string> expanded_names(bool all) {
    struct collect final : output_name_walk {
        // The names in a deque, which never moves them, so that the set of
        // those seen holds views of them.
        std::deque<std::string> made;
        std::unordered_set<std::string_view> seen;
        bool group(const output_group&) override { return true; }
        bool name(std::string_view n) override {
            if (n.empty() || seen.contains(n)) return true;
            made.emplace_back(n);
            seen.insert(made.back());
            return true;
        }
    } c;
    walk_output_names(c, all);
    return {std::make_move_iterator(c.made.begin()), std::make_move_iterator(c.made.end())};
}

} // namespace

std::vector<std::string> run_output_names() { return expanded_names(false); }
std::vector<std::string> run_written_names() { return expanded_names(true); }

void output_not_written(std::initializer_list<std::string_view> lines) {
    constexpr int listing = 7;
    for (std::string_view message : lines) {
        mess_cons_and_screen(message);
        if (logfil != listing && ktr::unit_opened(listing)) ktr::write_line(listing, message);
    }
    output_failed = true;
}

std::string folder_in_the_way(std::string_view name) {
    return krsl_platform::folder_exists(std::string(ktr::trim_view(name))) ? " (a folder of that name is in the way)"
                                                                            : std::string();
}

bool is_output_name(std::string_view name, std::string_view output) {
    const std::size_t star = output.find('*');
    if (star == std::string_view::npos) return output == name;
    const std::string_view before = output.substr(0, star), after = output.substr(star + 1);
    return name.size() >= before.size() + after.size() && name.starts_with(before) && name.ends_with(after);
}

bool is_output_name(std::string_view name, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [name](const std::string& n) { return is_output_name(name, n); });
}

} // namespace quelmark_inout
