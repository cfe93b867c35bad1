// quelmark_to_cif::write_mcif_template: the magnetic CIF of a phase with a
// magnetic space group (see QM_CIF_Mcif.h), and the services the magnetic
// CIF and VESTA writers share.  Data names follow the magnetic CIF
// dictionary of the IUCr Commission on Magnetic Structures (the magCIF
// dictionary; Perez-Mato et al., Annu. Rev. Mater. Res. 45 (2015) 217); the
// operators are listed with their time reversal as
// "x,y,z,+1".
#include "cif/QM_CIF_Mcif.h"
#include "cif/QM_CIF.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "sfac/QM_Structure_Factors_Modes.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace crys = krsl_crystal_metrics;
namespace mg = krsl_math_general;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsf = qm_structure_factors;
namespace symm = krsl_crystallographic_symmetry;

std::string phase_number_text(int n) { return ktr::format("(i0)", n); }

std::string cif_block_name(std::string_view file) {
    std::string f(ktr::trim_view(file));
    // The folder goes before the extension is looked for, so that a dot in a folder name is not
    // taken for one: "run.1/mag" gives "mag", "out/ab.v2.mcif" gives "ab.v2".
    const std::size_t slash = f.find_last_of('/');
    if (slash != std::string::npos) f = f.substr(slash + 1);
    const std::size_t dot = f.find_last_of('.');
    // A dot in first place is kept with its name: cutting there would leave nothing of a name such
    // as ".mcif".
    if (dot != std::string::npos && dot > 0) f = f.substr(0, dot);
    f = krsl_io_formats::cif_block_code(f);
    return f.empty() ? std::string("quelmark") : f;
}

std::string cif_number(float value, float sigma) { return krsl_io_formats::cif_number_field(value, sigma); }

int open_output(std::string_view file, int preferred, std::string_view what) {
    const std::string name = ktr::trim(file);
    // A file still connected to a unit is closed first and reopened on the same unit; `preferred`
    // and the search for a free unit count only for a file that is not connected.
    int unit = ktr::unit_of_file(name);
    if (unit > 0) ktr::close_unit(unit);
    else if (preferred > 0 && !ktr::unit_opened(preferred)) unit = preferred;
    else unit = ktr::find_free_unit(40, 499);
    // Without a unit the status is set to -1, so that this case and a failed open both end in the
    // stop below; the sign of `unit` then selects the reason in the message.
    const int st = unit > 0 ? ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") : -1;
    if (st != 0)
        qi::stop_cond(" => The " + std::string(what) + " " + name + " cannot be written: " +
                          (unit > 0 ? ktr::iostat_message(st) : std::string("no free unit")),
                      1);
    return unit;
}

namespace {

// Turns a B value into U: B = 0.5 gives U = 0.00633.
constexpr float u_of_b = 0.0126651f; // 1 / (8 pi^2)

// Decides both which atoms get a moment row and how they are counted. The moment tables are read
// with that count, so a change of the codes here shifts the table entry of every later atom.
bool magnetic_atom(int a) { return qp::n_t(a) == 1 || qp::n_t(a) == 3; }

// The ADP type of the description code of an atom.
std::string adp_type(int a) {
    // The text returned also steers atom_sites: "Uiso" takes U from the stored B, "Uani" from
    // equivalent_u, and the "." of an unknown code gives "?" as its U.
    switch (qp::n_t(a)) {
    case 0: case 1: case 4: return "Uiso";
    case 2: case 3: case 5: return "Uani";
    default: return ".";
    }
}

// Value and s.u. of an atom parameter: the stored value, the deviation of
// its refined parameter.
struct valued {
    // A sigma of 0 means no s.u.; cif_number then writes the value alone.
    float value = 0.0f, sigma = 0.0f;
};
// The index c as used here: 1 to 3 the coordinates, 4 the isotropic B, 5 the occupancy parameter,
// 6 to 8 the moment components of a phase with jbt 10.
valued atom_parameter(int a, int c) { return {qp::xl(a, c), atom_sigma(a, c)}; }

// A cell value of the phase in the pattern: the refined value, or the
// stored one without s.u.
valued cell_value(int phase, int pattern, int i) {
    const int n = qp::cell_parameter(phase, i, pattern);
    // A number of 0 or below means the cell value is not tied to a refined parameter. The other
    // two tests keep the read inside valx, which may not be allocated; if one fails, the stored
    // cell value is used.
    if (n > 0 && qp::valx.allocated() && n <= qp::valx.ubound()) return {qp::valx(n), parameter_sigma(n)};
    return {qp::savec(phase, i, pattern), 0.0f};
}

// The loop row of a CIF file: each field after one blank.
struct row_type {
    std::string text;
    // Returns the row itself so that calls can be chained. A caller adds one field for each data
    // name of its loop, with "?" for a missing value, since a skipped field would move the later
    // values to the wrong names.
    row_type& add(std::string_view field) {
        text += ' ';
        text += ktr::trim_view(field);
        return *this;
    }
};

// Only carries the unit number: write_mcif_template opens the unit before the first record and
// closes it after the last.
struct writer_type {
    int unit;
    void put(std::string_view record) const { ktr::write_line(unit, record); }
};


// The s.u. of coordinate c of atom a of a mode phase: the quadratic sum over
// the refined displacive amplitudes of the atom's label.
float mode_coordinate_sigma(int phase, int a, int c) {
    double s2 = 0.0;
    // The pattern index of lpar is at least 1, also when f_pat holds 0 for the phase.
    const int p = std::max(qp::f_pat(phase), 1);
    for (int m = 1; m <= qp::n_vector_modes(phase); ++m) {
        const auto& v = qp::vector_modes(m, phase);
        // Modes are tied to atoms by label, so atoms of the phase with the same label get the same
        // contributions.
        if (v.atm.view() != qp::atext(a).view()) continue;
        const int slot = qsf::amplitude_slot(phase, qsf::mode_kind::displacive, v.nm);
        // A slot outside 1 to MPAR would index lpar out of its range; such a mode adds nothing.
        if (slot < 1 || slot > qp::MPAR) continue;
        const int n = qp::lpar(phase, slot, p);
        // An amplitude that is not refined has no parameter number and adds no uncertainty.
        if (n <= 0) continue;
        // The change of the coordinate per unit of amplitude, vec(c) times coeff, scales the
        // deviation of the amplitude. Contributions of 0.003 and 0.004 from two modes give 0.005;
        // correlations between amplitudes do not enter.
        const double d = static_cast<double>(v.vec(c)) * v.coeff * parameter_sigma(n);
        s2 += d * d;
    }
    return static_cast<float>(std::sqrt(s2));
}

// The s.u. of the occupancy parameter of atom a of a mode phase with refined
// occupancy modes.
float mode_occupancy_sigma(int phase, int a) {
    double s2 = 0.0;
    const int p = std::max(qp::f_pat(phase), 1);
    for (int m = 1; m <= qp::n_scalar_modes(phase); ++m) {
        const auto& o = qp::occ_modes(m, phase);
        if (o.atm.view() != qp::atext(a).view()) continue;
        const int slot = qsf::amplitude_slot(phase, qsf::mode_kind::occupational, o.no);
        if (slot < 1 || slot > qp::MPAR) continue;
        const int n = qp::lpar(phase, slot, p);
        if (n <= 0) continue;
        // Here occ_funct alone is the change per unit of amplitude: 0.5 with a deviation of 0.02
        // contributes 0.01. The result belongs to the stored occupancy parameter, and atom_sites
        // still has to scale it to the written occupancy.
        const double d = static_cast<double>(o.occ_funct) * parameter_sigma(n);
        s2 += d * d;
    }
    return static_cast<float>(std::sqrt(s2));
}

// A moment table entry (component c of magnetic atom m of the phase), when
// the table holds it.
bool table_value(const ktr::array3<float>& t, int c, int m, int phase, float& v) {
    // Only the upper bounds of m and phase are tested; callers pass c from 1 to 3 and m from 1.
    // When false is returned v is left as it was, which table_row relies on.
    if (!t.allocated() || m > t.ubound(2) || phase > t.ubound(3)) return false;
    v = t(c, m, phase);
    return true;
}
// The index m is the running number of the atom among the magnetic atoms of the phase, not its
// atom number.
std::string table_row(const ktr::array3<float>& t, const ktr::array3<float>& s, int m, int phase) {
    row_type r;
    for (int c = 1; c <= 3; ++c) {
        float v = 0.0f, e = 0.0f;
        if (!table_value(t, c, m, phase, v)) {
            r.add("?");
            continue;
        }
        // The return value is not needed: without an entry in the deviation table e stays 0 and
        // the moment is written without s.u.
        table_value(s, c, m, phase, e);
        // A deviation of 0.0001 or less is taken as none, so 0.00005 leaves the value alone.
        r.add(cif_number(v, e > 1.0e-4f ? e : 0.0f));
    }
    return r.text;
}

void header(const writer_type& w, std::string_view file) {
    const std::string hashes(78, '#');
    w.put(hashes);
    w.put("###      Quelmark-generated mCIF output file   (version: May 2019)         ###");
    w.put(hashes);
    w.put(" ");
    w.put("# Please notify any error or suggestion to: ");
    w.put("#           the Quelmark developers (the issue tracker of the Quelmark project)");
    w.put("# Improvements will be progressively added as needed.");
    w.put(" ");
    w.put("#  " + quelmark_util::dat_tim.trimmed());
    w.put(" ");
    const std::string rule = "#" + std::string(77, '=');
    w.put(rule);
    w.put(" data_global");
    w.put(rule);
    w.put(" ");
    w.put("data_" + cif_block_name(file));
    std::string date;
    const std::string dt(quelmark_util::dat_tim.view());
    const std::size_t d = dt.find("Date:");
    if (d != std::string::npos) {
        // The date is the text between the two marks; the 5 is the length of "Date:". If either
        // mark is missing, `date` stays empty and "?" is written.
        const std::size_t t = dt.find("Time:", d + 5);
        if (t != std::string::npos) date = dt.substr(d + 5, t - d - 5);
    }
    // An audit date without a value would leave the item without one.
    w.put("_audit_creation_date " + (ktr::trim(date).empty() ? std::string("?") : date));
    w.put("_audit_creation_method  \"Quelmark Vuzoz\"");
    w.put(" ");
    w.put("_citation_journal_abbrev ?");
    w.put("_citation_journal_volume ?");
    w.put("_citation_page_first     ?");
    w.put("_citation_page_last      ?");
    w.put("_citation_article_id     ?");
    w.put("_citation_year           ?");
    w.put("loop_");
    w.put("_citation_author_name");
    w.put("?");
    w.put("");
    w.put("_atomic_positions_source_database_code_ICSD  ?");
    w.put("_atomic_positions_source_other    .  ");
    w.put("");
    w.put("_Neel_temperature  ?");
    w.put("_magn_diffrn_temperature  ?");
    w.put("_exptl_crystal_magnetic_properties_details");
    // Two semicolons at the start of consecutive lines form an empty CIF text field, which the
    // user can fill in between them.
    w.put(";");
    w.put(";");
    w.put("_active_magnetic_irreps_details");
    w.put(";");
    w.put(";");
    w.put(" ");
}

// A CIF value text, "?" when blank.
std::string value_or_unknown(std::string_view text) {
    const std::string t = ktr::trim(text);
    return t.empty() ? std::string("?") : t;
}

void group_and_cell(const writer_type& w, int phase, int pattern) {
    const auto& g = qp::mspg(phase);
    w.put("_magnetic_space_group_standard_setting  'no'");
    w.put("_parent_space_group.name_H-M  \"" + ktr::trim(su::pack_string(g.parent_symbol.view())) + "\"");
    w.put(ktr::format("(a,i3)", "_parent_space_group.IT_number  ", g.parent_number));
    w.put("");
    w.put("_space_group_magn.number_BNS " + value_or_unknown(g.bns_number.view()));
    const std::string bns = ktr::trim(su::pack_string(g.bns_symbol.view()));
    w.put("_space_group_magn.name_BNS   " + (bns.empty() ? std::string("?") : bns));
    // (P,p) texts alone: a group in a changed setting holds its determinant
    // after them, which the items do not take.
    w.put("_parent_space_group.transform_Pp_abc  '" + symm::pp_abc_text(g.to_parent.view()) + "'");
    w.put("_parent_space_group.child_transform_Pp_abc  '" + symm::pp_abc_text(g.from_parent.view()) + "'");
    w.put("_magnetic_space_group.transform_BNS_Pp_abc  '" + symm::pp_abc_text(g.to_standard.view()) + "'");
    w.put("_space_group_magn.number_OG  ?");
    w.put("_space_group_magn.name_OG    ?");
    w.put("");
    w.put("");
    std::vector<std::string> cell(6);
    const int laue = qp::numspg(phase);
    // For these codes b repeats the text of a, s.u. included, so the two lengths cannot differ in
    // the file. The angles come from the stored cell and carry no s.u.
    if (laue >= 8 && laue <= 12) {
        const valued a = cell_value(phase, pattern, 1), c = cell_value(phase, pattern, 3);
        cell[0] = cell[1] = cif_number(a.value, a.sigma);
        cell[2] = cif_number(c.value, c.sigma);
        for (int i = 4; i <= 6; ++i) cell[static_cast<std::size_t>(i - 1)] = cif_number(qp::savec(phase, i, pattern), 0.0f);
    } else {
        for (int i = 1; i <= 6; ++i) {
            const valued v = cell_value(phase, pattern, i);
            cell[static_cast<std::size_t>(i - 1)] = cif_number(v.value, v.sigma);
        }
    }
    // Same order as the cell parameters 1 to 6, which stand in cell[0] to cell[5].
    const char* names[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                            "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
    for (int i = 0; i < 6; ++i) w.put(std::string(names[i]) + cell[static_cast<std::size_t>(i)]);
    w.put("");
    w.put("");
}

std::string time_reversal(const krsl_crystallographic_symmetry::magnetic_space_group_type& g, int k) {
    // A phase of exactly 0 counts as reversed.
    return g.moment_operators(k).phase > 0.0f ? "+1" : "-1";
}

void operators(const writer_type& w, int phase) {
    const auto& g = qp::mspg(phase);
    // The symbols and the moment operators are read with the same index, so the shorter table sets
    // the limit; if either is not allocated it is 0 and no stored operator is listed.
    const int avail = static_cast<int>(std::min<long>(g.operator_symbols.allocated() ? g.operator_symbols.size() : 0,
                                                      g.moment_operators.allocated() ? g.moment_operators.size() : 0));
    const int last = std::min(g.multiplicity, avail);
    // The operators without centring come first in the list, twice reduced_count of them when
    // centring_code is 2. With reduced_count 4, code 2 and 16 operators held, n is 8, and 9 to 16
    // are searched for centrings below.
    const int n = std::min(g.centring_code == 2 ? 2 * g.reduced_count : g.reduced_count, last);
    w.put("loop_");
    w.put("    _space_group_symop_magn_operation.id");
    w.put("    _space_group_symop_magn_operation.xyz");
    // A loop needs at least one row, so the identity stands in when no operator is available.
    if (n < 1) w.put("   1  x,y,z,+1");
    for (int i = 1; i <= n; ++i)
        w.put(ktr::format("(i4,a)", i, "  " + g.operator_symbols(i).trimmed() + "," + time_reversal(g, i)));
    if (g.centring_count > 1 || g.anti_translation_count >= 1) {
        w.put("");
        w.put("loop_");
        w.put("    _space_group_symop_magn_centering.id");
        w.put("    _space_group_symop_magn_centering.xyz");
        const std::string first = n >= 1 ? g.operator_symbols(1).trimmed() : std::string("x,y,z");
        // The first centring row is the identity, written with +1 directly; the counter below
        // therefore starts at 1 and the first centring found gets id 2.
        w.put(ktr::format("(i4,a)", 1, "  " + first + ",+1"));
        int row = 1;
        const krsl_text_records::fixed_array2<int, 3, 3> identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = n + 1; k <= last; ++k) {
            // Only operators with the identity as rotation are pure translations, with or without
            // time reversal. The others combine a centring with an operator of the first loop and
            // would repeat it.
            if (!mg::equal_matrix_i(g.operators(k).rot, identity, 3)) continue;
            w.put(ktr::format("(i4,a)", ++row, "  " + g.operator_symbols(k).trimmed() + "," + time_reversal(g, k)));
        }
    }
    w.put("");
}

void atom_sites(const writer_type& w, int phase, int pattern, int first, int last) {
    // A phase without atoms arrives with last = first - 1; returning here avoids a loop header
    // without rows.
    if (last < first) return;
    const auto& g = qp::mspg(phase);
    const float big_m = static_cast<float>(g.multiplicity);
    // In a mode phase the coordinates follow from mode amplitudes, so their s.u. is derived from
    // those and not from the atom's own parameters.
    const bool modes = qp::jbt(phase) == -6;
    const bool occ_modes = modes && qp::ref_occmodes(phase);
    w.put("loop_");
    for (const char* n : {"    _atom_site_label", "    _atom_site_type_symbol", "    _atom_site_fract_x",
                          "    _atom_site_fract_y", "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv",
                          "    _atom_site_occupancy", "    _atom_site_adp_type"})
        w.put(n);
    // The overall B of the phase in the pattern, which the calculation
    // applies to every atom.
    const overall_b_type ov = overall_b(phase, pattern);
    const int nov = ov.number;
    for (int a = first; a <= last; ++a) {
        row_type r;
        r.add(site_label(a));
        r.add(atom_type_symbol(a, phase));
        for (int c = 1; c <= 3; ++c) {
            const valued x = atom_parameter(a, c);
            r.add(cif_number(x.value, modes ? mode_coordinate_sigma(phase, a, c) : x.sigma));
        }
        const std::string adp = adp_type(a);
        if (adp == "Uiso") {
            // The overall and the atomic B add up before the conversion: 0.3 + 0.5 gives U =
            // 0.0101.
            const float u = (ov.value + qp::xl(a, 4)) * u_of_b;
            const int nb = qp::lp(a, 4);
            float s = 0.0f;
            // Only refined terms contribute to the s.u.: both in quadrature, or the one that is
            // refined alone.
            if (nb > 0 && nov > 0) s = std::hypot(atom_sigma(a, 4) * u_of_b, ov.sigma * u_of_b);
            else if (nb > 0) s = atom_sigma(a, 4) * u_of_b;
            else if (nov > 0) s = ov.sigma * u_of_b;
            r.add(cif_number(u, s));
        } else if (adp == "Uani") {
            const adp_value_type e = equivalent_u(a, phase, ov);
            r.add(cif_number(e.u, e.sigma));
        } else {
            r.add("?");
        }
        const int mult = qp::multipl(a);
        // Each of these would make the divisions below meaningless or a division by zero, so the
        // occupancy is unknown.
        if (mult <= 0 || big_m <= 0.0f || qp::ocf(phase) == 0.0f) {
            r.add("?");
        } else {
            const float site = static_cast<float>(mult) / big_m;
            // The stored parameter includes the site multiplicity over the group multiplicity and
            // the factor ocf; dividing by both leaves the chemical occupancy. With multiplicity 4
            // of 16 (site = 0.25), a parameter of 0.125 and ocf = 1, q is 0.5. The s.u. is scaled
            // in the same way.
            float q = qp::xl(a, 5) / site / qp::ocf(phase);
            float s = atom_sigma(a, 5) / site / qp::ocf(phase);
            if (occ_modes) s = mode_occupancy_sigma(phase, a) / site / qp::ocf(phase);
            else if (std::fabs(q - 1.0f) <= 0.001f) q = 1.0f;
            r.add(cif_number(q, s));
        }
        r.add(adp);
        w.put(r.text);
    }
}

void aniso_loop(const writer_type& w, int phase, int pattern, int first, int last) {
    if (qp::ianis(phase) == 0) return;
    bool any = false;
    // The atoms are scanned before anything is written, as the loop header may only appear when at
    // least one row follows.
    for (int a = first; a <= last; ++a) any = any || qp::n_t(a) == 2 || qp::n_t(a) == 3;
    if (!any) return;
    w.put(" ");
    w.put("loop_");
    for (const char* n : {"    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ", "    _atom_site_aniso_U_22  ",
                          "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ", "    _atom_site_aniso_U_13  ",
                          "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"})
        w.put(n);
    for (int a = first; a <= last; ++a) {
        if (qp::n_t(a) != 2 && qp::n_t(a) != 3) continue;
        row_type r;
        r.add(site_label(a));
        const overall_b_type ov = overall_b(phase, pattern);
        // The last argument selects what site_uij returns: false the U values, true their
        // deviations. The six components must come in the order of the data names above, 11, 22,
        // 33, 12, 13, 23.
        const crys::adp6 u = site_uij(a, phase, ov, false);
        const crys::adp6 s = site_uij(a, phase, ov, true);
        for (int k = 1; k <= 6; ++k) r.add(cif_number(u(k), s(k)));
        // The species of the site row: the aniso type symbol names an atom type.
        w.put(r.text + "  " + ktr::padded(atom_type_symbol(a, phase), 6));
    }
}

void moments(const writer_type& w, int phase, int first, int last) {
    int count = 0;
    for (int a = first; a <= last; ++a) count += magnetic_atom(a) ? 1 : 0;
    if (count == 0) return;
    w.put(" ");
    w.put("");
    w.put("loop_");
    for (const char* n : {"    _atom_site_moment.label", "    _atom_site_moment.crystalaxis_x",
                          "    _atom_site_moment.crystalaxis_y", "    _atom_site_moment.crystalaxis_z"})
        w.put(n);
    // Counts magnetic atoms only, to match the tables: for atoms with codes 0, 1, 3 the second
    // atom reads entry 1 and the third entry 2.
    int m = 0;
    for (int a = first; a <= last; ++a) {
        if (!magnetic_atom(a)) continue;
        ++m;
        row_type r;
        r.add(site_label(a));
        // With jbt 10 the components are atom parameters and are written with their own
        // deviations; for other phases they come from the moment tables.
        if (qp::jbt(phase) == 10) {
            for (int c = 6; c <= 8; ++c) {
                const valued v = atom_parameter(a, c);
                r.add(cif_number(v.value, v.sigma));
            }
            w.put(r.text);
        } else {
            w.put(r.text + table_row(qp::mom_ph, qp::smom_ph, m, phase));
        }
    }
    w.put(" ");
    w.put("# Spherical components of magnetic moments (angles in degrees)");
    w.put("# Commented because current programs as VESTA, JMOL, etc. are unable to interpret them");
    w.put("#loop_");
    w.put("#   _atom_site_moment.label");
    w.put("#   _atom_site_moment.spherical_modulus");
    w.put("#   _atom_site_moment.spherical_azimuthal");
    w.put("#   _atom_site_moment.spherical_polar");
    // The second pass goes through the same atoms, so the count has to start again at 0 or the
    // spherical rows would read entries past those of the phase.
    m = 0;
    for (int a = first; a <= last; ++a) {
        if (!magnetic_atom(a)) continue;
        ++m;
        row_type r;
        r.add(site_label(a));
        // The leading "#" keeps the row a comment like its header; without it the values would be
        // read as data outside a loop.
        w.put("# " + r.text + table_row(qp::mom_spher, qp::smom_spher, m, phase));
    }
}

} // namespace

void write_mcif_template(std::string_view file, int phase, int pattern) {
    int before = 0;
    // The atoms of all phases stand one after another, numbered from 1. With 3 atoms in phase 1
    // and 5 in phase 2, phase 2 has atoms 4 to 8.
    for (int p = 1; p < phase; ++p) before += qp::natom(p);
    const int first = before + 1, last = before + qp::natom(phase);
    const writer_type w{open_output(file, 61, "magnetic CIF file")};
    // Has to come first: it writes the data_ line that opens the block to which all the later
    // items belong.
    header(w, file);
    group_and_cell(w, phase, pattern);
    operators(w, phase);
    atom_sites(w, phase, pattern, first, last);
    aniso_loop(w, phase, pattern, first, last);
    moments(w, phase, first, last);
    w.put("");
    ktr::close_unit(w.unit);
}

} // namespace quelmark_to_cif
