// read_pcr_mod::read_phcond: the header of a phase.  The name line, the
// COMMANDS block with its keywords (cell contents, density grid, reference
// cell, layers, magnetic switches and domains), the control lines in the
// single-pattern or multi-pattern layout with the contributions of the
// phase to the patterns, the per-pattern defaults, the distance-control
// lines, and then the space group (QM_Pcr_Space_Group.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "codes/QM_Codes.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
namespace symm = krsl_crystallographic_symmetry;
namespace geo = krsl_geometry_calc;
using namespace quelmark_params;

namespace {

constexpr int command_width = 132; // the command lines are kept at this length

std::string i2(int n) { return ktr::format("(i2)", n); }
std::string i3(int n) { return ktr::format("(i3)", n); }

// Upper case, TABs to blanks, left-adjusted, cut to the width of a command line.
std::string upper_line(std::string_view line) {
    return su::u_case(ktr::trim(adjl_tab(ktr::substr(line, 1, command_width))));
}
bool starts_with(std::string_view text, std::string_view key) { return text.substr(0, key.size()) == key; }

// The state of the header of one phase while it is read.
struct header_state {
    int iph = 0;
    int record = 1;     // the magnetic-domain record the phase takes (1 to 3; 4 = none left)
    int domains = 0;    // MAGDOM lines read
    std::vector<int> command_lines; // the line number of each stored command line
};

// ---- the COMMANDS block ------------------------------------------------------------------

void content_command(int iph, std::string_view line) {
    std::string text(ktr::substr(line, 8, command_width));
    std::string fmt;
    const int saved_line = current_line();
    su::findfmt(0, text, "2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i", fmt);
    const bool parsed = su::ierr_fmt == 0;
    su::ierr_fmt = 0;
    su::init_findfmt(saved_line);
    if (!parsed) return;
    fixed_array1<fstring<2>, 1, 16> symbols;
    fixed_array1<int, 1, 16> numbers;
    item_list items;
    for (int k = 1; k <= 16; ++k) add_items(items, symbols(k), numbers(k));
    const std::string_view recs[] = {text};
    if (ktr::read_records(std::span<const std::string_view>(recs, 1), fmt, items) != 0 ||
        !ktr::refused_value(items).value.empty())
        return;
    cont_cell = cont_cell_type{};
    int n = 0;
    while (n < 16 && numbers(n + 1) != 0) {
        ++n;
        cont_cell.natoms(n) = numbers(n);
        int z = 0;
        krsl_scattering_chemical_tables::get_chemsymb(symbols(n).view(), cont_cell.symbol(n), z);
        cont_cell.z(n) = z;
    }
    cont_cell.nspecies = n;
    content(iph) = -1;
}

// One MAGDOM or MAGDOMT line: a domain operator and its populations.
bool magnetic_domain(header_state& h, std::string_view up, int at, bool with_translation) {
    const int iph = h.iph;
    if (h.record > 3) return true; // no domain record left for this phase: ignored
    const int key_length = with_translation ? 7 : 6;
    const int colon = ktr::index(up, ":");
    const int first = at + key_length + 1;
    std::string op(ktr::substr(up, first, colon > 0 ? colon - 1 : static_cast<int>(up.size())));
    if (op.size() > 30) op.resize(30);
    const std::string written = ktr::trim(ktr::adjustl(op)); // (as the line gives it)
    ++h.domains;
    // The COMMANDS block holds fewer lines than a phase has domains, so the
    // block's own limit refuses a 25th MAGDOM line first; this check keeps
    // the domain tables safe should that limit ever grow.
    static_assert(N_CMD_LINES <= MAX_MAGDOM, "every MAGDOM line of a COMMANDS block has a domain");
    if (h.domains > MAX_MAGDOM) {
        reader_error({" Too many magnetic domains in phase: " + i3(iph) + " # limited to: " + i3(MAX_MAGDOM)},
                     "MAGDOM line " + i0(h.domains) + " of the COMMANDS block of phase " +
                         i0(iph) + "; a phase has at most " + i0(MAX_MAGDOM) + " domains");
        return false;
    }
    const int k = h.domains;
    nph_magdom(iph) = h.record;
    magdom_type& md = magdom(h.record);
    md.n_domains = k;
    if (contains(up, "TWIN")) md.twin = true;
    krsl_math_3d::mat3_i rot;
    if (with_translation) {
        krsl_math_3d::vec3_sp t;
        symm::read_xsym(op, 1, rot, &t);
        for (int i = 1; i <= 3; ++i) md.domain_translation(i, k) = t(i);
        md.translated = true;
    } else {
        // The fourth field of the operator is its time-reversal part; an
        // operator written without it has none (no chirality).
        if (std::count(op.begin(), op.end(), ',') == 2) op += ",0";
        int phase = 0;
        symm::read_msymm(op, rot, phase);
        for (int i = 1; i <= 3; ++i) md.domain_translation(i, k) = 0.0f;
        if (static_cast<float>(phase) > 0.001f) md.chiral = true;
    }
    if (symm::err_symm) {
        reader_error({" Error reading the operator of a magnetic domain. Phase: " + i3(iph),
                      " " + symm::err_symm_mess.trimmed()},
                     "the operator \"" + ktr::trim(op) + "\" of the MAGDOM line of phase " + i0(iph));
        return false;
    }
    // A domain is the crystal turned by an operation of its lattice: an
    // integer matrix of determinant 1 or -1.  Another (u+v,u+v,w, of
    // determinant 0) maps the reflections of the phase onto no reflection of
    // a domain, and would make every magnetic structure factor of the domain
    // that of a flattened crystal: refused at the line.
    if (const int det = krsl_math_3d::determ_a_i(rot); det != 1 && det != -1) {
        reader_error({" Error reading the operator of a magnetic domain. Phase: " + i3(iph)},
                     "the operator \"" + written + "\" of the " + (with_translation ? "MAGDOMT" : "MAGDOM") +
                         " line of phase " + i0(iph) + " has the determinant " + i0(det) +
                         ": a domain operator is a rotation of the lattice, of determinant 1 or -1");
        return false;
    }
    md.domain_matrix(k) = rot;
    const std::string_view rest = colon > 0 ? ktr::substr(up, colon + 1, static_cast<int>(up.size())) : "";
    const bool read = md.chiral ? read_free_values(rest, md.population(1, k), md.population(2, k), md.population_code(1, k), md.population_code(2, k))
                              : read_free_values(rest, md.population(1, k), md.population_code(1, k));
    if (!read) {
        reader_error({" Error reading population of magnetic domains. Phase: " + i3(iph)},
                     "the populations and codes of the MAGDOM line of phase " + i0(iph));
        return false;
    }
    const std::string record = "MAGDOM line of phase " + i0(iph);
    if (md.chiral)
        hold_refused_values(record, md.population(1, k), md.population(2, k), md.population_code(1, k),
                            md.population_code(2, k));
    else
        hold_refused_values(record, md.population(1, k), md.population_code(1, k));
    return true;
}

// The command words of the lines that this reader takes itself (FILE_HKL
// is read once the control lines give the kind of the phase), found
// anywhere in the line as the reading of the line finds them (MAGDOM
// covers MAGDOMT).
constexpr std::string_view reader_commands[] = {"CONTENT",   "NN_GRID",   "GENERATE_NEW_IRF", "REFERENCE_CELL",
                                                "LAYER_A",   "LAYER_B",   "LAYER_C",          "MAG_MERGE",
                                                "EFF_MOMENT", "SAVE_MAG_STRF", "MAG_ONLY",    "NUC_ONLY",
                                                "MAGDOM",    "FILE_HKL"};

// A command line is a comment (it begins with ! or #), blank, a line that
// holds a command of this reader or an instruction that the codes read
// later; any other line (a misspelt command word: LAYRE_C, LAYER_D) would be
// stored and acted on by no stage, its setting silently off: refused with
// its line.
bool known_command(int iph, std::string_view line, std::string_view up) {
    if (up.empty() || starts_with(up, "!") || starts_with(up, "#")) return true;
    for (std::string_view key : reader_commands)
        if (ktr::index(up, key) > 0) return true;
    const std::string textcom = ktr::padded(ktr::adjustl(ktr::substr(line, 1, command_width)), command_width);
    if (quelmark_codes::command_instruction(textcom) != quelmark_codes::instruction_kind::none) return true;
    const std::string word(up.substr(0, std::min(up.find(' '), up.size())));
    reader_error({" Unknown command in the COMMANDS block of Phase: " + i3(iph)},
                 "the command " + word + " of phase " + i0(iph) +
                     " is not a command of the COMMANDS block (CONTENT, NN_GRID, GENERATE_NEW_IRF, REFERENCE_CELL, LAYER_A, "
                     "LAYER_B, LAYER_C, MAG_MERGE, EFF_MOMENT, SAVE_MAG_STRF, MAG_ONLY, NUC_ONLY, MAGDOM, MAGDOMT, "
                     "FILE_HKL, DLIM, MDLI, VARY, FIX, FIX_, SAME, PEQU_pat, PEQU_pha, EQUAL, MVARY, MFIX; a line "
                     "beginning with ! or # is a comment)");
    return false;
}

// The reference cell of the magnetic modes of phase iph is a cell: the run
// set-up takes the lengths of the modes' vectors from its metric, which six
// numbers that make no cell (an edge of 0 or negative, an angle of 180,
// angles that close none, a volume beyond single precision) leave without
// values or with the metric of another cell.  Refused at the command's line.  (A
// value that is no finite number waits for its own refusal, by the rule of
// hold_refused_values.)
bool reference_cell_builds(int iph) {
    for (int k = 1; k <= 6; ++k)
        if (!std::isfinite(refer_cell(k, iph))) return true;
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell({refer_cell(1, iph), refer_cell(2, iph), refer_cell(3, iph)},
                                           {refer_cell(4, iph), refer_cell(5, iph), refer_cell(6, iph)}, cell, "AC");
    if (!krsl_crystal_metrics::err_crys) return true;
    const std::string why = ktr::trim(ktr::adjustl(krsl_crystal_metrics::err_crys_mess.view()));
    reader_error({" Wrong reference cell of phase" + i2(iph) + ": " + why},
                 "the REFERENCE_CELL command of phase " + i0(iph) + " gives no cell (" + why + ")");
    return false;
}

// The keywords of one command line (upper-cased, left-adjusted in up); the
// first keyword of the list that occurs decides.
bool command_keywords(header_state& h, std::string_view line, std::string_view up) {
    const int iph = h.iph;
    if (!known_command(iph, line, up)) return false;
    const std::string where = "the command line of phase " + i0(iph);
    int at = 0;
    auto found = [&](std::string_view key) { return (at = ktr::index(up, key)) > 0; };
    auto rest = [&](int from) { return ktr::substr(up, from, static_cast<int>(up.size())); };
    if (found("CONTENT")) {
        content_command(iph, line);
    } else if (found("NN_GRID")) {
        if (!read_free_values(rest(at + 8), nn_grid(1, iph), nn_grid(2, iph), nn_grid(3, iph))) {
            reader_error({" Error reading the grid for density map in phase number: " + i3(iph)}, "NN_GRID in " + where);
            return false;
        }
    } else if (found("GENERATE_NEW_IRF")) {
        generate_new_irf = true;
    } else if (found("REFERENCE_CELL")) {
        refer_cell_given(iph) = read_free_values(rest(at + 14), refer_cell(1, iph), refer_cell(2, iph),
                                                 refer_cell(3, iph), refer_cell(4, iph), refer_cell(5, iph),
                                                 refer_cell(6, iph));
        if (refer_cell_given(iph)) {
            hold_refused_values("REFERENCE_CELL command of phase " + i0(iph), refer_cell(1, iph), refer_cell(2, iph),
                                refer_cell(3, iph), refer_cell(4, iph), refer_cell(5, iph), refer_cell(6, iph));
            if (!reference_cell_builds(iph)) return false;
        } else {
            qi::mess_cons(" WARNING: Error reading the reference cell in phase number: " + i3(iph));
            qi::mess_cons(" The normalization of basis vectors for phase number: " + i3(iph) + " is not applied!");
        }
    } else if (found("LAYER_A") || found("LAYER_B") || found("LAYER_C")) {
        layert(iph) = up[static_cast<std::size_t>(at + 5)] - 'A' + 1;
        const std::string key = "LAYER_" + std::string(1, up[static_cast<std::size_t>(at + 5)]);
        if (!read_free_values(rest(at + 7), lay_subcell(iph))) {
            reader_error({" Error reading the order of the supercell in layered structure. Phase: " + i3(iph)},
                         key + " in " + where);
            return false;
        }
        // The order is the multiplier of the reflections along the stacking
        // and keeps those whose index along it is a multiple of it: 1 or more.
        if (lay_subcell(iph) < 1) {
            reader_error({" Error reading the order of the supercell in layered structure. Phase: " + i3(iph)},
                         key + " " + i0(lay_subcell(iph)) + " in " + where +
                             ": the order of the supercell is 1 or more");
            return false;
        }
    } else if (found("MAG_MERGE")) {
        merg_mag(iph) = true;
    } else if (found("EFF_MOMENT")) {
        eff_mom(iph) = true;
    } else if (found("SAVE_MAG_STRF")) {
        save_mag_strf(iph) = true;
    } else if (found("MAG_ONLY")) {
        mag_only(iph) = true;
    } else if (found("NUC_ONLY")) {
        nuc_only(iph) = true;
    } else if (found("MAGDOMT")) {
        return magnetic_domain(h, up, at, true);
    } else if (found("MAGDOM")) {
        return magnetic_domain(h, up, at, false);
    }
    return true;
}

bool command_block(header_state& h) {
    const int iph = h.iph;
    const std::string failed = " Error reading the command lines of Phase: " + i3(iph);
    std::string line;
    for (;;) {
        const int st = next_raw_line(line);
        if (st != 0 && st != raw_line_too_long) {
            raw_line_error(st, of_phase("control line (or COMMANDS block)", iph), {failed}, 100);
            return false;
        }
        const std::string up = upper_line(line);
        if (starts_with(up, "!") || starts_with(up, "#")) continue;
        if (!starts_with(up, "COMMANDS")) {
            give_back(); // no COMMANDS block: the line is the first control line
            return true;
        }
        break;
    }
    int count = 0;
    for (;;) {
        const int st = next_raw_line(line, raw_text::as_read);
        if (st != 0 && st != raw_line_too_long) {
            raw_line_error(st, "END line of the COMMANDS block of phase " + i0(iph), {failed}, 100);
            return false;
        }
        const std::string up = upper_line(line);
        if (starts_with(up, "END")) break;
        ++count;
        if (count > N_CMD_LINES) continue; // only counted: the closing line reports them
        cmd_text(count, iph) = ktr::substr(line, 1, command_width);
        h.command_lines.push_back(current_line());
        if (!command_keywords(h, line, up)) return false;
    }
    if (count > N_CMD_LINES) {
        reader_error({" Too many command lines for Phase: " + i3(iph) + " # limited to: " + i3(N_CMD_LINES)},
                     "the COMMANDS block of phase " + i0(iph) + " has " + i0(count) +
                         " lines; at most " + i0(N_CMD_LINES));
        return false;
    }
    n_cmd(iph) = count;
    return true;
}

// ---- the control lines ---------------------------------------------------------------------

// Intensities calculated without atoms in a profile-matching phase.
bool profile_matching_check(int iph, int p, bool single) {
    if (std::abs(jbt(iph)) != 2 || irf(iph, p) != 0 || jobtyp(p) <= 1) return true;
    std::string first = "  ERROR: You are trying to perform a calculation of intensities without atoms for phase " + i2(iph);
    if (!single) first += " and pattern #" + i2(p);
    reader_error({first, "  Introduce atoms or, if you have experimental data, just do a Profile Matching refinement!!! "},
                 "the profile-matching phase " + i0(iph) + " (Jbt = " + i0(jbt(iph)) +
                     ", Irf = 0) in a calculation (Job = " + i0(jobtyp(p)) + ") of pattern " +
                     i0(p));
    return false;
}

// The profile functions that the calculation of each kind of pattern
// computes.  A time-of-flight pattern has its own shapes, the
// back-to-back exponentials (9, 14 the same, 10 with the two moderator
// regions), the Ikeda-Carpenter function (13) and the pseudo-Voigt (7):
// under any other number a reflection adds no peak, and a refined scale is
// left without a derivative.  An energy-dispersive pattern sets up the
// plain shapes (0 to 3), the pseudo-Voigt (5), the Thompson-Cox-Hastings
// pseudo-Voigt (7), the numerical shapes (8) and the Gaussian of -4, but
// not the mixing of the three-part pseudo-Voigt (4), the exponent m of the
// Pearson VII (6, which then stopped at its first point with m = 0), the
// right half of the split pseudo-Voigt (11) nor the asymmetry of 12, which
// came out as Gaussians.  A pattern in 2theta has no rise and decay for the
// time-of-flight shapes.
bool profile_function_computed(int unit, int npr) {
    switch (unit) {
    case 1: return npr == 7 || npr == 9 || npr == 10 || npr == 13 || npr == 14;
    case 2: return (npr >= 0 && npr <= 3) || npr == 5 || npr == 7 || npr == 8 || npr == -4;
    default: return npr != 9 && npr != 10 && npr != 13 && npr != 14;
    }
}

// The profile function of phase iph in pattern p (Npr, or the pattern's own
// when it is 0) is one that the profile calculation knows: 0 to 14, or -4,
// and one that it computes for the kind of the pattern.  An
// integrated-intensity pattern computes no profile and keeps any value.
// When a phase takes the pattern's Npr (its own is 0) and the pattern's came
// from a PROF or NPROF line of its resolution file, read after the job line
// was checked, the refusal names that line first: the value to mend is
// there, not on the phase line.
bool profile_function_within(int iph, int p, std::string_view record) {
    if (qi::cry_pat(p) || icryg != 0) return true;
    const int npr = npro(iph, p) != 0 ? npro(iph, p) : nprof(p);
    const std::string given = npro(iph, p) != 0 ? "Npr = " + i0(npr) : "Npr = 0, the pattern's Npr = " + i0(npr);
    const int file_line = npro(iph, p) == 0 && ireso(p) != 0 ? instrumental_resolution::nprof_line(p) : 0;
    const std::string from_file =
        file_line > 0 ? " => " + ktr::position_message({std::string(qi::fileres(p).trimmed()), file_line},
                                              "the resolution file gives pattern " + i0(p) + " Npr = " + i0(npr) +
                                                  ", which phase " + i0(iph) + " takes (its Npr is 0)",
                                              400)
                      : std::string();
    const auto refuse = [&](const std::string& what) {
        if (file_line > 0) reader_error({from_file}, what);
        else reader_error({}, what);
        return false;
    };
    if (!((npr >= 0 && npr <= 14) || npr == -4))
        return refuse("the " + std::string(record) + " gives " + given + ": no profile function (0 to 14, -4)");
    const int unit = ixunit(p);
    if (profile_function_computed(unit, npr)) return true;
    std::string why;
    switch (unit) {
    case 1:
        why = "a time-of-flight pattern (Uni = 1) computes the profile functions 7, 9, 10, 13 and 14, and no peak "
              "under another";
        break;
    case 2:
        why = "an energy-dispersive pattern (Uni = 2) computes the profile functions 0 to 3, 5, 7, 8 and -4 (not "
              "the three-part pseudo-Voigt 4, the Pearson VII 6, the split pseudo-Voigt 11, the asymmetric "
              "pseudo-Voigt 12 nor the time-of-flight shapes 9, 10, 13 and 14)";
        break;
    default:
        why = "a time-of-flight shape, which a pattern in 2theta (Uni = " + i0(unit) +
              ") does not compute (it takes the profile functions 0 to 8, 11, 12 and -4)";
        break;
    }
    return refuse("the " + std::string(record) + " gives " + given + ": " + why);
}

// The number of twin domains of the second control line.
bool domains_within(int iph, std::string_view record) {
    return count_within(n_domains(iph), 0, MAX_DOMAINS, record, "N_Domains",
                        "a phase has 0 to " + i0(MAX_DOMAINS) + " domains");
}

// The counts of the first control line.
bool first_line_counts(int iph, std::string_view record) {
    int before = 0;
    for (int k = 1; k < iph; ++k) before += natom(k);
    const std::string nats = "the phases hold at most " + i0(NATS) + " atoms";
    if (!count_within(natom(iph), 0, NATS - before, record, "Nat",
                      before == 0 ? nats : nats + " (" + i0(before) + " before this one)"))
        return false;
    const std::string restraints = "a phase has 0 to " + i0(NCONST) + " of each kind";
    if (!count_within(ndic(iph), 0, NCONST, record, "Dis", restraints) ||
        !count_within(nangc(iph), 0, NCONST, record, "Ang", restraints))
        return false;
    if (!count_within(ifurt(iph), 0, MPAR - SLOT_LAST_FIXED, record, "Furth",
                      "they take slots " + i0(SLOT_LAST_FIXED + 1) + " to " + i0(MPAR)))
        return false;
    const int max_vectors = nvk(iph) < 0 ? N_EQ / 2 : N_EQ; // a negative Nvk doubles the vectors
    return count_within(nvk(iph), -N_EQ / 2, max_vectors, record, "Nvk",
                        "a phase has at most " + i0(N_EQ) + " vectors (" + i0(N_EQ / 2) +
                            " with Nvk < 0)");
}

// The kind of phase and its strain model are small codes: an integer far
// outside them (up to the most negative one) is refused where it is read.
bool kinds_within(int iph, const std::string& record) {
    return count_within(jbt(iph), -99, 99, record, "Jbt", "the kind of phase is -99 to 99") &&
           count_within(istr(iph), -999, 999, record, "Str", "the strain model is -999 to 999");
}

// A phase of structural and magnetic symmetry modes (Jbt = -6) is computed
// with all the operators of its magnetic space group, which only the group
// block that a non-zero Isy announces gives: with Isy = 0 the phase would
// have an empty magnetic group, its reflections generated as in P 1 and its
// structure factors summed over no operator.  It is refused at the line.
bool magnetic_modes_group(int iph, std::string_view record) {
    if (jbt(iph) != -6 || isym(iph) != 0) return true;
    reader_error({" => A phase of magnetic symmetry modes (Jbt = -6) needs its magnetic space group: Isy /= 0 and "
                  "the group block"},
                 "the " + std::string(record) + " gives Jbt = -6 with Isy = 0");
    return false;
}

// A conical spiral (Jbt = 5 or -5) takes the moment of each atom from its
// own values, the moment M, the cone's half-angle psi, the phase Phi and
// the cone axis (Phi, Theta of the first atom), and a helix in real space
// (Hel = 2) from Mr, Mi, Chi, Phi and Theta: basis functions (Isy = -2)
// are read with the operators but enter no structure factor, while the
// parameters of those values keep the names C1 to C9 that Isy = -2 gives
// (which VARY lines may name).  A run that gave them expects moments built
// from them: said at the line that chose the description (the control line
// of a cone, the second control line of a helix), on the console and in
// the listing.
void unused_basis_functions_warning(int iph, const std::string& description, const std::string& values) {
    quelmark_inout::mess_cons_and_listing(ktr::trim(position_line(
        "WARNING: the basis functions (Isy = -2) of phase " + i0(iph) + ", " + description +
            ", are read but not used: the moments are those of the atoms' values (" + values +
            "), whose parameters are named C1 to C9",
        current_line())));
}

void conical_basis_functions_warning(int iph) {
    unused_basis_functions_warning(iph, "a conical spiral (Jbt = " + i0(jbt(iph)) + ")",
                                   "M, psi, Phi and the cone axis of the first atom");
}

// The helix in real space of a magnetic phase (Jbt = 1 or -1, Hel = 2 on
// the second control line) with basis functions: the warning of a cone.
void helix_basis_functions_warning(int iph) {
    if (isym(iph) != -2 || std::abs(jbt(iph)) != 1 || jhelix(iph) != 2) return;
    unused_basis_functions_warning(iph, "a helix in real space (Hel = 2)", "Mr, Mi, Chi, Phi and Theta");
}

// A phase of nuclear and magnetic scattering (Jbt = 10 or -10) gives each
// magnetic atom seven moment items (slots 6 to 12: the moment's real and
// imaginary parts and MagPh) and its betas after them (slots 13 to 18):
// the basis-function description (Isy = -2) takes its nine coefficients
// from slots 6 to 11 and 13 to 15, so that its kernel, its report and its
// control file would take the betas as the coefficients C7 to C9 and refine
// them as such.  The combination is refused at the line.  So is a phase of
// magnetic symmetry modes (Jbt = -6), whose atoms hold the same seven
// moment items and betas: its moments come from its modes and the
// operators of its magnetic space group (Isy = 2), which a block of basis
// functions does not give, while its report, its parameter names and its
// control file took its betas b11 to b33 as coefficients (and never moved
// a refined b12 to b23).  The message names every Isy that reads the group
// block: the phase is a Shubnikov phase whatever Isy but 0 it gives.
bool basis_functions_kind(int iph, std::string_view record) {
    if (isym(iph) != -2) return true;
    if (jbt(iph) == -6) {
        reader_error({" => Basis functions (Isy = -2) describe the moments of a magnetic phase (Jbt = 1 or -1): a "
                      "phase of magnetic symmetry modes (Jbt = -6) takes its moments from its modes and its "
                      "magnetic space group, the group block that any Isy but 0 and -2 announces (Isy = 2, as "
                      "the control file is written, or 1, or another)"},
                     "the " + std::string(record) + " gives Jbt = -6 with Isy = -2");
        return false;
    }
    if (std::abs(jbt(iph)) == 5) {
        conical_basis_functions_warning(iph);
        return true;
    }
    if (std::abs(jbt(iph)) != 10) return true;
    reader_error({" => Basis functions (Isy = -2) describe the moments of a magnetic phase (Jbt = 1 or -1): the atoms "
                  "of a phase of Jbt = 10 or -10 hold no room for their coefficients (give the moments by their "
                  "components, Isy = 0 or 1, or the magnetic group, Isy = 2)"},
                 "the " + std::string(record) + " gives Jbt = " + i0(jbt(iph)) + " with Isy = -2");
    return false;
}

// ATZ (Z Mw f^2 / t, the weight of the cell content for the weight
// fractions) at most 1e9 in magnitude: a cell of 96 molecules of 1e6 daltons
// holds 1e8, and the listing's field of ATZ (F14.2) holds 1e9 with its
// sign; beyond it the value is a typing error, refused at the line.
bool atz_within(int iph, std::string_view record) {
    return real_within(atz(iph), 1.0e9f, record, "ATZ", "ATZ is at most 1e9 in magnitude");
}

bool control_lines(int iph) {
    const bool single = n_patt == 1 && s_format;
    if (single) {
        const std::string record = of_phase("control line", iph);
        if (!read_record(record, "iiifffiiiiifiii", natom(iph), ndic(iph), nangc(iph), pref(iph, 1, 1), pref(iph, 2, 1),
                         pref(iph, 3, 1), jbt(iph), irf(iph, 1), isym(iph), istr(iph), ifurt(iph), atz(iph), nvk(iph),
                         npro(iph, 1), imore(iph)))
            return false;
        phase_control_line(iph) = current_line();
        qi::irf_line(iph, 1) = current_line();
        if (!first_line_counts(iph, record) || !atz_within(iph, record) || !kinds_within(iph, record) || !magnetic_modes_group(iph, record) ||
            !basis_functions_kind(iph, record) || !profile_function_within(iph, 1, record))
            return false;
        jtyp(iph, 1) = jobtyp(1);
        if (!profile_matching_check(iph, 1, true)) return false;
        if (std::abs(jbt(iph)) == 1 || jbt(iph) == -6) mag_phase(iph) = 1;
        if (imore(iph) != 0) {
            const std::string record2 = of_phase("second control line", iph);
            int discarded = 0;
            if (!read_record(record2, "iiiiiiffffiiii", jview(iph), jdist(iph), jhelix(iph), jsol(iph), nmagc(iph),
                             jter(iph), brindley(iph, 1), rmua(iph, 1), rmub(iph, 1), rmuc(iph, 1), discarded,
                             nref_sp(iph, 1), ph_shift(iph, 1), n_domains(iph)))
                return false;
            if (!count_within(nmagc(iph), 0, NCONST, record2, "Mom",
                              "a phase has 0 to " + i0(NCONST)) ||
                !count_within(nref_sp(iph, 1), 0, MPAR, record2, "Nsp_Ref", "a count is not negative") ||
                !domains_within(iph, record2))
                return false;
            helix_basis_functions_warning(iph);
            if (n_domains(iph) != 0) domains = true;
            jtyp(iph, 1) = jobtyp(1);
        }
        jcontr(iph, 1) = 1;
        f_pat(iph) = 1;
        return true;
    }
    const std::string record = of_phase("control line", iph);
    if (!read_record(record, "iiiiiiifii", natom(iph), ndic(iph), nangc(iph), jbt(iph), isym(iph), istr(iph),
                     ifurt(iph), atz(iph), nvk(iph), imore(iph)))
        return false;
    phase_control_line(iph) = current_line();
    if (!first_line_counts(iph, record) || !atz_within(iph, record) || !kinds_within(iph, record) ||
        !magnetic_modes_group(iph, record) || !basis_functions_kind(iph, record))
        return false;
    if (imore(iph) != 0) {
        const std::string record2 = of_phase("second control line", iph);
        if (!read_record(record2, "iiiiiii", jview(iph), jdist(iph), jhelix(iph), jsol(iph), nmagc(iph), jter(iph),
                         n_domains(iph)))
            return false;
        if (!count_within(nmagc(iph), 0, NCONST, record2, "Mom",
                          "a phase has 0 to " + i0(NCONST)) ||
            !domains_within(iph, record2))
            return false;
        helix_basis_functions_warning(iph);
        if (n_domains(iph) != 0) domains = true;
    }
    fixed_array1<int, 1, 82> flags;
    item_list items;
    for (int p = 1; p <= 82; ++p) add_items(items, flags(p));
    if (!read_record_list(of_phase("line of the contributions to the patterns", iph), std::string(82, 'i'), items))
        return false;
    // A pattern without a flag reads 0: the lines of the phase in it are not
    // read, and those given for it are then read as the next records, which
    // are refused lines later under their own names.
    warn_short_of_patterns(aline.view(), n_patt, of_phase("line of the contributions to the patterns", iph),
                           "a pattern without one reads 0, and the phase does not contribute to it");
    // A flag is 0 or 1: the lines of the phase in a pattern are read for
    // any flag but 0, and the phase's codes and sums take it for 1 alone.
    for (int p = 1; p <= n_patt; ++p)
        if (flags(p) != 0 && flags(p) != 1) {
            reader_error({}, ktr::format("(3a,i0,a,i0,a)", "the ", of_phase("line of the contributions to the patterns", iph),
                                         " gives ", flags(p), " for pattern ", p,
                                         ": a phase contributes to a pattern (1) or not (0)"));
            return false;
        }
    bool first = true;
    for (int p = 1; p <= n_patt; ++p) {
        jcontr(iph, p) = flags(p);
        if (flags(p) != 0 && first) {
            f_pat(iph) = p;
            first = false;
        }
    }
    for (int p = 1; p <= n_patt; ++p) {
        if (jcontr(iph, p) == 0) continue;
        const std::string rec4 = of_phase_pattern("line Irf Npr Jtyp Nsp_Ref Ph_Shift", iph, p);
        if (!read_record(rec4, "iiiii", irf(iph, p), npro(iph, p), jtyp(iph, p), nref_sp(iph, p), ph_shift(iph, p)))
            return false;
        qi::irf_line(iph, p) = current_line();
        if (!count_within(nref_sp(iph, p), 0, MPAR, rec4, "Nsp_Ref", "a count is not negative")) return false;
        if (!profile_matching_check(iph, p, false) || !profile_function_within(iph, p, rec4)) return false;
        jtyp(iph, p) = jobtyp(p);
        if (!read_record(of_phase_pattern("line Pr1 Pr2 Pr3 Brind. Rmua Rmub Rmuc", iph, p), "fffffff", pref(iph, 1, p),
                         pref(iph, 2, p), pref(iph, 3, p), brindley(iph, p), rmua(iph, p), rmub(iph, p), rmuc(iph, p)))
            return false;
    }
    return true;
}

// ---- settings after the control lines ----------------------------------------------------------

void magnetic_symmetry_kind(int iph) {
    const int kind = std::abs(jbt(iph));
    const long long view = magnitude(jview(iph));
    if (kind == 7 || (kind == 2 && view == 13)) {
        sup_spc(iph) = true;
        gshubnikov(iph) = true;
        isym(iph) = 2;
        optimize = false;
        return;
    }
    sup_spc(iph) = false;
    // A profile-matching phase with Jvi 10 takes its magnetic group from the
    // group block that follows a non-zero Isy; with Isy 0 no block is read
    // and its symbol is an ordinary space group, which the phase then keeps
    // as its own group (a Shubnikov phase without a magnetic group would
    // generate its reflections from an empty group, as in P 1).
    gshubnikov(iph) = (kind == 10 && isym(iph) == 2) || (kind == 2 && view == 10 && isym(iph) != 0) ||
                      jbt(iph) == -6;
}

// A phase described by symmetry modes has its coordinates fixed: "FIX xyz"
// in its name instead of "VARY xyz".
void mode_phase_name(int iph) {
    std::string name = phsnm(iph).trimmed();
    const int vary = ktr::index(name, "VARY xyz");
    if (vary > 0) name.replace(static_cast<std::size_t>(vary - 1), 8, 8, ' ');
    if (ktr::index(name, "FIX xyz") == 0) {
        const int last = ktr::len_trim(name);
        // Column 32, or two columns after the last character of a longer name
        // (0-based: 31 or last + 1).
        const std::size_t at = last <= 30 ? 31 : static_cast<std::size_t>(last + 1);
        if (name.size() < at) name.resize(at, ' ');
        name.replace(at, std::min<std::size_t>(7, name.size() - at), "FIX xyz");
    }
    phsnm(iph) = name;
}

bool reflection_files(const header_state& h) {
    const int iph = h.iph;
    for (int k = 1; k <= std::min(n_cmd(iph), N_CMD_LINES); ++k) {
        const std::string_view line = cmd_text(k, iph).view();
        if (!starts_with(upper_line(line), "FILE_HKL")) continue;
        const std::string_view numbers = ktr::substr(line, 9, command_width);
        int ip = 1, phase = 1;
        if (!read_free_values(numbers, ip, phase)) {
            phase = 1;
            if (!read_free_values(numbers, ip)) ip = 1;
        }
        p_ph(iph) = phase;
        if (ip < 1 || ip > n_patt) {
            reader_error({}, "the FILE_HKL command of phase " + i0(iph) + " names pattern " +
                                 i0(ip) + "; the run has patterns 1 to " + i0(n_patt),
                         h.command_lines[static_cast<std::size_t>(k - 1)]);
            return false;
        }
        const std::string text = ktr::trim(line);
        const std::size_t blank = text.find_last_of(' ');
        qi::file_hkl(iph, ip) = blank == std::string::npos ? text : text.substr(blank + 1);
    }
    return true;
}

void per_pattern_defaults(int iph) {
    for (int p = 1; p <= n_patt; ++p) {
        if (std::abs(jbt(iph)) == 1 && irf(iph, p) == -4) irf(iph, p) = 4;
        if (std::fabs(pref(iph, 1, p)) + std::fabs(pref(iph, 2, p)) + std::fabs(pref(iph, 3, p)) < 0.01f)
            pref(iph, 3, p) = 1.0f; // the preferred-orientation direction defaults to (0, 0, 1)
        if (qi::cry_pat(p) && rmua(iph, p) < 1.0e-5f) rmua(iph, p) = 1.0f;
        if (brindley(iph, p) < 1.0e-15f) brindley(iph, p) = 1.0f;
        if (npro(iph, p) == 0) npro(iph, p) = nprof(p);
        if (jtyp(iph, p) == 0 && imore(iph) == 0) jtyp(iph, p) = jobtyp(p);
        const bool integrated = qi::cry_pat(p) || icryg == 4;
        if (integrated) icry = 1;
        if (jsol(iph) == 1 && irf(iph, p) == 1) jfou(p) = 0;
        if (integrated) jsol(iph) = 0;
    }
}

bool distance_lines(int iph) {
    if (imore(iph) == 0 || (jdist(iph) != 3 && jdist(iph) != 4)) return true;
    if (!read_record(of_phase("distance-control line", iph), "ff3",
                     dis_max(iph), ang_max(iph), bvs(iph)))
        return false;
    // Every neighbour lies beyond 0.001 A, so that a limit of 0 or below
    // finds none and leaves every bond-valence sum at 0.  The neighbour
    // record of the search holds (Dmax/0.4)^3 slots for each atom of the
    // phase, which the geometry library bounds: a Dmax whose record would
    // pass that bound is refused here, at its line, rather than after the
    // refinement (129.0 A for one atom, 27.7 A for 100, 13.7 A for 830).
    const int atoms = std::max(natom(iph), 1);
    const double slots = geo::distance_record_slots(dis_max(iph), atoms, 0);
    if (!(dis_max(iph) > 0.0f) || !std::isfinite(dis_max(iph)) || !(slots <= geo::max_distance_record_slots)) {
        const double largest = 0.4 * std::cbrt(geo::max_distance_record_slots / atoms);
        reader_error({}, ktr::format("(3a,g0.6,a,f0.1,a,i0,a)", "the ", of_phase("distance-control line", iph),
                                     " gives Dmax = ", dis_max(iph),
                                     "; the distances are listed up to Dmax, above 0 and at most ",
                                     std::floor(10.0 * largest) / 10.0, " A for the ", atoms,
                                     atoms == 1 ? " atom of the phase" : " atoms of the phase"));
        return false;
    }
    bvs(iph) = su::u_case(bvs(iph).view());
    if (bvs(iph).trimmed() != "BVS") return true;
    const std::string record = of_phase("bond-valence line", iph);
    if (!read_record(record, "iif", n_cations(iph), n_anions(iph), tolerance(iph))) return false;
    constexpr int per_line = 16; // species names of one line
    const std::string limit = "a line names 0 to " + i0(per_line) + " species";
    if (!count_within(n_cations(iph), 0, per_line, record, "N_cations", limit) ||
        !count_within(n_anions(iph), 0, per_line, record, "N_anions", limit))
        return false;
    for (int kind = 0; kind < 2; ++kind) {
        fixed_array1<fstring<4>, 1, per_line> names;
        item_list items;
        for (int k = 1; k <= per_line; ++k) add_items(items, names(k));
        if (!read_record_list(of_phase(kind == 0 ? "line of the cations" : "line of the anions", iph),
                              "4444444444444444", items))
            return false;
        const int n = kind == 0 ? n_cations(iph) : n_anions(iph);
        for (int k = 1; k <= n; ++k) (kind == 0 ? cations(k, iph) : anions(k, iph)) = names(k);
        // A bond joins a cation to an anion (charges of opposite signs): a
        // cation named with a negative charge, or an anion with a positive
        // one, would bond to nothing and leave every sum at 0.
        const char wrong = kind == 0 ? '-' : '+';
        for (int k = 1; k <= n; ++k)
            if (names(k).view().find(wrong) != std::string_view::npos) {
                reader_error({}, "the " + of_phase(kind == 0 ? "line of the cations" : "line of the anions", iph) +
                                     " names " + names(k).trimmed() + (kind == 0 ? ", a negative ion" : ", a positive ion") +
                                     ": the cations carry a positive charge (AL+3), the anions a negative one (O-2)");
                return false;
            }
    }
    return true;
}

} // namespace

void read_phcond(int& iph, int& nat) {
    header_state h;
    h.iph = iph;
    // The switches of the header are only set by their keywords: they start
    // each reading cleared, so that nothing of an earlier reading remains.
    mag_only(iph) = nuc_only(iph) = merg_mag(iph) = refer_cell_given(iph) = false;
    content(iph) = 0;
    nph_magdom(iph) = 0;
    for (int k = 1; k <= 3; ++k) nn_grid(k, iph) = 0;
    // The domain record after the one of the last earlier phase with domains.
    for (int k = 1; k < iph; ++k)
        if (nph_magdom(k) > 0) h.record = nph_magdom(k) + 1;

    std::string line;
    if (!first_raw_line_after_comments(line, of_phase("name line", iph),
                                       {" Error reading the phase name in PCR file. Phase: " + i3(iph)}, 100))
        return;
    phsnm(iph) = line;
    const std::string upper_name = su::u_case(phsnm(iph).view());
    if (contains(upper_name, "MAG_ONLY")) mag_only(iph) = true;
    if (contains(upper_name, "NUC_ONLY")) nuc_only(iph) = true;

    if (!command_block(h) || !control_lines(iph)) return;
    magnetic_symmetry_kind(iph);
    if (std::abs(jbt(iph)) == 6) mode_phase_name(iph);
    if (isym(iph) == -2 && jbt(iph) == -1) jbt(iph) = 1;
    if (std::abs(jbt(iph)) == 3 && !reflection_files(h)) return;
    nat = natom(iph);
    per_pattern_defaults(iph);
    if (ndic(iph) != 0 || nmagc(iph) != 0 || nangc(iph) != 0) slcons = true;
    if (nvk(iph) < 0) {
        genk(iph) = "Y";
        nvk(iph) = -nvk(iph);
    } else {
        genk(iph) = "N";
    }
    if (!distance_lines(iph)) return;
    read_space_group(iph);
}

} // namespace read_pcr_mod
