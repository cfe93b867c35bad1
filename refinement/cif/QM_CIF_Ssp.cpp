// quelmark_to_cif: the superspace magnetic CIF of a modulated phase
// (write_mcif_ssp_template) and the one in P1 of a phase given by
// propagation vectors (write_mcif_ssp_tkp1); see QM_CIF_Ssp.h.
#include "cif/QM_CIF_Ssp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "cif/QM_CIF_Writer.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Groups.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "strings/KRSL_String_Utilities.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "text_records/KRSL_Text_Records.h"
#include "io/QM_InOut_Outputs.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace crys = krsl_crystal_metrics;
namespace mg = krsl_math_general;
namespace rgr = krsl_rational_groups;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qss = qm_superspacegroups;

using detail::cif_file;

std::string superspace_mcif_name(int phase) {
    return qi::output_name(qi::output_kind::superspace_cif, 0, phase);
}

int used_vector_count(int n) {
    const int nv = qp::nvk(n);
    return qp::genk(n).view() == "Y" ? (nv + 1) / 2 : nv;
}

namespace {

constexpr double eight_pi2 = 78.95683520871486;
const char* const axis[3] = {" x", " y", " z"};
const char* const polar[3] = {" mod", " azi", " pol"};

bool magnetic_atom(int a) { return qp::n_t(a) == 1 || qp::n_t(a) == 3; }

// Refined-parameter rule: the refined value and its deviation, else the
// stored value alone.
std::string refined_token(int m, float stored) {
    if (m > 0 && qp::valx.allocated() && m <= qp::valx.ubound()) return cif_number(qp::valx(m), parameter_sigma(m));
    return cif_number(stored, 0.0f);
}

// Atom parameter c of atom a: the stored value with the deviation its code
// gives it (atom_sigma); "?" beyond the atom record.
std::string atom_token(int a, int c) {
    if (c < 1 || c > qp::NAT_P) return "?";
    return cif_number(qp::xl(a, c), atom_sigma(a, c));
}

// The loop row: each field after one blank.
struct row_type {
    std::string text;
    row_type& add(std::string_view field) {
        append_item(text, field);
        return *this;
    }
};

std::string quoted(std::string_view text) {
    const std::string t = ktr::trim(text);
    return t.empty() ? std::string("?") : "\"" + t + "\"";
}

// The six cell records of phase p in pattern n: refined values with their
// deviations; on hexagonal axes (Laue classes 8 to 12) b repeats a and the
// angles are the stored ones.
void put_cell_records(cif_file& f, int p, int n) {
    std::string t[6];
    for (int k = 1; k <= 6; ++k) t[k - 1] = refined_token(qp::cell_parameter(p, k, n), qp::savec(p, k, n));
    const int laue = qp::numspg(p);
    if (laue >= 8 && laue <= 12) {
        t[1] = t[0];
        for (int k = 4; k <= 6; ++k) t[k - 1] = cif_number(qp::savec(p, k, n), 0.0f);
    }
    const char* names[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                            "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
    for (int k = 0; k < 6; ++k) f.put(std::string(names[k]) + t[k]);
}

// The type symbol of the atom-site loop: the chemical type, for a magnetic
// atom (whose type carries one character before its element symbol, "MFE3")
// its characters 2 and 3 (a digit as the second dropped), in every kind of
// phase; first letter upper case, second lower case.
// The species of atom a of phase p: that of every other CIF of the run
// (ions as digit and sign, O-2 -> O2-, objects by the element of their
// label); a magnetic atom the element of its form-factor name.
std::string site_type(int a, int p) {
    if (!magnetic_atom(a)) return atom_type_symbol(a, p);
    std::string t(qp::ntyp(a).view());
    t.resize(6, ' ');
    if (magnetic_atom(a)) {
        t = t.substr(1, 2);
        if (t[1] >= '0' && t[1] <= '9') t[1] = ' ';
    }
    t = su::u_case(t.substr(0, 1)) + su::l_case(t.substr(1, 1)) + t.substr(2);
    const std::string r = ktr::trim(t);
    return r.empty() ? std::string("?") : r;
}

// The U token and ADP type of atom a of phase p with the overall B of the
// phase (ov) added, as the structure factors of the pattern take both:
// (B + B_ov) / 8 pi^2 (the atom's B with the deviation of its code) for kinds 0, 1, 4;
// the equivalent isotropic U with its deviation (equivalent_u) for kinds
// 2, 3, 5; "?" and "." for any other kind. A refined overall B adds its deviation to the atom's as that of an
// independent parameter.
void displacement(int p, int a, const overall_b_type& ov, std::string& u, std::string& type) {
    const double sov = static_cast<double>(ov.sigma) / eight_pi2;
    switch (qp::n_t(a)) {
    case 0: case 1: case 4: {
        // The atom's own B (the value of its parameter is that of the first
        // B coded with it) with the deviation its code gives it.
        const double b = static_cast<double>(qp::xl(a, 4)) + static_cast<double>(ov.value);
        const double s = static_cast<double>(atom_sigma(a, 4)) / eight_pi2;
        u = cif_number(static_cast<float>(b / eight_pi2), static_cast<float>(sov != 0.0 ? std::hypot(s, sov) : s));
        type = "Uiso";
        return;
    }
    case 2: case 3: case 5: {
        const adp_value_type e = equivalent_u(a, p, ov);
        u = cif_number(e.u, e.sigma);
        type = "Uani";
        return;
    }
    default:
        u = "?";
        type = ".";
    }
}

void put_site_header(cif_file& f) {
    f.put("loop_");
    for (const char* n : {"    _atom_site_label", "    _atom_site_type_symbol", "    _atom_site_fract_x",
                          "    _atom_site_fract_y", "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv",
                          "    _atom_site_occupancy", "    _atom_site_adp_type"})
        f.put(n);
}

// The label in its field of 6 characters (longer labels whole).
std::string label_field(int a) {
    std::string l = site_label(a);
    if (l.size() < 6) l.resize(6, ' ');
    return l;
}

void put_annealing_note(cif_file& f) {
    f.blank();
    f.put("#  The refinement has been using Simulated Annealing.");
    f.put("#  The provided standard deviations are the average fluctuations in the last Montecarlo cycle.");
    f.put("#  Items without standard deviations have been fixed by the user, symmetry constrained");
    f.put("#  or by the used algorithm and boundary conditions.");
    f.put("#  Depending of the way the run has been performed they can be much smaller than those");
    f.put("#  obtained using a Least Squares Fit.");
    f.blank();
}

void put_spherical_note(cif_file& f) {
    f.blank();
    f.put("#  The refinement has been performed using spherical components for moments and amplitudes.");
    f.put("#  Here we give the components transformed to the crystallographic unitary frame (moments in Bohr magnetons) ");
    f.put("#  for compatibility with external programs. The standard deviations have been calculated  using the ");
    f.put("#  propagation error formula without taking into account the correlations between parameters.");
    f.blank();
}

// Records of a loop written as comments when `commented`.
struct loop_out {
    cif_file& f;
    bool commented;
    void put(const std::string& r) const { f.put(commented ? "#" + r : r); }
};

const char* const moment_axes[4] = {"    _atom_site_moment.label", "    _atom_site_moment.crystalaxis_x",
                                    "    _atom_site_moment.crystalaxis_y", "    _atom_site_moment.crystalaxis_z"};
const char* const moment_spherical[4] = {"    _atom_site_moment.label", "    _atom_site_moment.spherical_modulus",
                                         "    _atom_site_moment.spherical_azimuthal",
                                         "    _atom_site_moment.spherical_polar"};

// The R-factor record: the name, then the value in f8.4, a blank between
// them whatever the size of the value.
std::string r_record(std::string_view name, float v) {
    if (!std::isfinite(v)) return std::string(name) + " ?";
    std::string t = ktr::format("(f8.4)", v);
    if (t.find('*') != std::string::npos) t = ktr::trim(ktr::adjustl(ktr::format("(f16.4)", v)));
    if (t.empty() || t[0] != ' ') t = " " + t;
    return std::string(name) + t;
}

// The magnetic atoms of phase p (atoms first .. last).
std::vector<int> magnetic_atoms(int first, int last) {
    std::vector<int> m;
    for (int a = first; a <= last; ++a)
        if (magnetic_atom(a)) m.push_back(a);
    return m;
}

// The components along the cell axes of the moment triples of atom a from
// column c on (spherical values), with their deviations.
void crystal_components(int p, int a, int c, ktr::fixed_array1<float, 1, 6>& t, ktr::fixed_array1<float, 1, 6>& s) {
    for (int k = 1; k <= 6; ++k) t(k) = s(k) = 0.0f;
    if (c < 1 || c + 5 > qp::NAT_P) return;
    qss::get_magmom_cryst(p, a, c, t, &s);
}

// The Fourier terms of the moments: the terms (id, atom, axis, wave
// vector) and their cosine and sine amplitudes in the two loops of their
// categories, joined by the id (a loop of both categories would carry the
// names of the moment loop's category for readers that name a loop by what
// its data names share).
struct fourier_row {
    std::string label, axis;
    int seq;
    std::string cos, sin;
};
void put_fourier(cif_file& f, const std::vector<fourier_row>& rows, bool commented) {
    if (rows.empty()) return;
    const loop_out o{f, commented};
    for (const char* r : {"loop_", "    _atom_site_moment_Fourier.id", "    _atom_site_moment_Fourier.atom_site_label",
                          "    _atom_site_moment_Fourier.axis", "    _atom_site_moment_Fourier.wave_vector_seq_id"})
        o.put(r);
    int id = 0;
    for (const fourier_row& r : rows)
        o.put(ktr::format("(i4)", ++id) + "   " + r.label + r.axis + ktr::format("(i3)", r.seq));
    f.put("");
    for (const char* r : {"loop_", "    _atom_site_moment_Fourier_param.id", "    _atom_site_moment_Fourier_param.cos",
                          "    _atom_site_moment_Fourier_param.sin"})
        o.put(r);
    id = 0;
    for (const fourier_row& r : rows) {
        std::string t = ktr::format("(i4)", ++id);
        append_item(t, r.cos);
        append_item(t, r.sin);
        o.put(t);
    }
}

// The largest number of q-coefficient sets whose six amplitudes the atom
// record holds (columns 21 + 6(q - 1) to 26 + 6(q - 1)).
constexpr int max_sets = (qp::NAT_P - 20) / 6;

// Moments refined in spherical components, written along the cell axes:
// the note, the moment loop of the atoms `mag` of phase p (atom parameters
// 6 to 8) and, when `sets` is not empty, the Fourier terms of every set q
// from atom parameter column(q) on.
template <class Column>
void put_moments_along_axes(cif_file& f, int p, const std::vector<int>& mag, const std::vector<int>& sets,
                            Column column) {
    put_spherical_note(f);
    f.put("");
    f.put("loop_");
    for (const char* r : moment_axes) f.put(r);
    ktr::fixed_array1<float, 1, 6> t, s;
    for (const int a : mag) {
        crystal_components(p, a, 6, t, s);
        row_type r;
        r.add(site_label(a));
        for (int k = 1; k <= 3; ++k) r.add(cif_number(t(k), s(k)));
        f.put(r.text);
    }
    if (sets.empty()) return;
    f.blank();
    f.blank();
    std::vector<fourier_row> rows;
    for (const int a : mag)
        for (const int q : sets) {
            crystal_components(p, a, column(q), t, s);
            for (int c = 1; c <= 3; ++c)
                rows.push_back({label_field(a), axis[c - 1], q, cif_number(t(c), s(c)), cif_number(t(c + 3), s(c + 3))});
        }
    put_fourier(f, rows, false);
}

} // namespace

// ---- the superspace magnetic CIF of a modulated phase -----------------------------------------

namespace {

bool identity_rotation(const krsl_rational_groups::symm_oper_type& op) {
    if (!op.mat.allocated() || op.mat.size(1) < 3 || op.mat.size(2) < 3) return false;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (!(op.mat(i, j) == krsl_rational_arithmetic::assign_rational_int(i == j ? 1 : 0))) return false;
    return true;
}

std::string operator_symbol(const qp::superspacegroup_type& g, int i) {
    if (ktr::trim(g.symbol_style.view()) == "xyz") return ktr::trim(rgr::symbol_operator(g.op(i), "x1x2x3").view());
    if (!g.symb_op.allocated() || i > g.symb_op.ubound()) return ktr::trim(rgr::symbol_operator(g.op(i), "x1x2x3").view());
    return ktr::trim(g.symb_op(i).view());
}

int held_operators(const qp::superspacegroup_type& g) {
    return g.op.allocated() ? static_cast<int>(std::min<long>(g.multip, g.op.size())) : 0;
}

// The operators of the centring loop: every operator whose rotation is the
// identity (the identity, centrings and anti-translations); none for a
// group without centring or anti-centring translations.
std::vector<int> centring_operators(const qp::superspacegroup_type& g) {
    std::vector<int> c;
    if (g.num_lat <= 0 && g.num_alat <= 0) return c;
    for (int i = 1; i <= held_operators(g); ++i)
        if (identity_rotation(g.op(i))) c.push_back(i);
    return c;
}

// The operation rows kept one per coset of the centrings: a candidate
// that is an earlier row times a centring is dropped, and an operator of
// the group that no row covers is added in stored order, so that the
// operation rows times the centring rows give every operator once.  (A
// group with anti-translations is held sorted by time inversion only, and
// the positions taken from it may hold centring-translated copies.)
std::vector<int> one_per_coset(const qp::superspacegroup_type& g, const std::vector<int>& candidates,
                               const std::vector<int>& centrings) {
    namespace rg = krsl_rational_groups;
    const int held = held_operators(g);
    std::vector<rg::symm_oper_type> covered;
    auto is_covered = [&](const rg::symm_oper_type& op) {
        for (const rg::symm_oper_type& c : covered)
            if (rg::equal_symm_oper(c, op)) return true;
        return false;
    };
    std::vector<int> rows;
    auto take = [&](int i) {
        rg::symm_oper_type r = g.op(i);
        rg::reduced_translation(r.mat);
        if (is_covered(r)) return;
        rows.push_back(i);
        if (centrings.empty()) covered.push_back(r);
        for (const int c : centrings) covered.push_back(rg::multiply_symm_oper(g.op(i), g.op(c)));
    };
    for (const int i : candidates)
        if (i >= 1 && i <= held) take(i);
    for (int i = 1; i <= held; ++i) take(i);
    return rows;
}

// The operators of the operation loop: the reduced set (with its inversion
// images in a centrosymmetric group), or, when the group holds pure
// anti-translations at positions V .. L, the operators before V (and their
// images L + V - 1 .. L + 2V - 3); none past the operators held; then one
// per coset of the centrings.
std::vector<int> selected_operators(const qp::superspacegroup_type& g) {
    const int held = held_operators(g);
    std::vector<int> pos_tr;
    for (int i = 1; i <= held; ++i)
        if (g.op(i).time_inv == -1 && identity_rotation(g.op(i))) pos_tr.push_back(i);
    const bool centric = g.centred == 0 || g.centred == 2;
    std::vector<int> ops;
    if (pos_tr.empty()) {
        const int c = centric ? 2 * g.numops : g.numops;
        for (int i = 1; i <= std::min(c, held); ++i) ops.push_back(i);
    } else {
        const int v = pos_tr.front(), l = pos_tr.back();
        for (int i = 1; i < v; ++i) ops.push_back(i);
        if (centric)
            for (int i = l + v - 1; i <= l + 2 * v - 3; ++i)
                if (i >= 1 && i <= held) ops.push_back(i);
    }
    return one_per_coset(g, ops, centring_operators(g));
}

} // namespace

void write_mcif_ssp_template(std::string_view file, int phase, int pattern) {
    const int p = phase, n = pattern;
    int before = 0;
    for (int k = 1; k < p; ++k) before += qp::natom(k);
    const int first = before + 1, last = before + qp::natom(p);
    const qp::superspacegroup_type& g = qp::ssg(p);
    const auto& kinfo = qp::kinfo(p);
    cif_file f(file);

    // Banner and audit items.
    const std::string hashes(78, '#');
    f.put(hashes);
    f.put("###      Quelmark-generated mCIF output file   (version: September 2019)   ###");
    f.put(hashes);
    f.blank();
    f.put("# Please notify any error or suggestion to: ");
    f.put("#           the Quelmark developers (the issue tracker of the Quelmark project)");
    f.put("# Improvements will be progressively added as needed.");
    f.blank();
    f.put("#  " + ktr::trim(quelmark_util::dat_tim.view()));
    f.blank();
    f.rule();
    f.put(" data_global");
    f.rule();
    f.blank();
    f.put("data_" + block_names(p, {"global"})[static_cast<std::size_t>(p - 1)]);
    detail::put_audit(f);
    f.put("_chemical_name_systematic");
    f.put(";");
    f.put(";");
    f.put("_chemical_formula_sum  '?'");
    f.blank();
    for (const char* r : {"_citation_journal_abbrev ?", "_citation_journal_volume ?", "_citation_page_first     ?",
                          "_citation_page_last      ?", "_citation_article_id     ?", "_citation_year           ?",
                          "_citation_DOI            ?", "loop_", "_citation_author_name", "?", ""})
        f.put(r);

    // The descriptions of the non-standard items, as comments.
    const bool annealing = qp::iot(n) == -2;
    const bool integrated = qi::cry_pat(n);
    const char* const head1 =
        "#      Name                               Explanation                                      Standard?";
    const char* const head2 =
        "#     ------                              -----------                                      ---------";
    if (annealing) {
        f.put(head1);
        f.put(head2);
        f.put("# '_pd_proc_SimAnn_prof_chi2' 'Chi-square for all considered points in Simulated Annealing'    no");
    }
    if (!integrated) {
        f.put(head1);
        f.put(head2);
        f.put("# '_pd_proc_ls_prof_chi2'     'Chi-square for all considered points in LSQ'                    no");
        f.put("# '_pd_proc_R-Bragg'          'Rietveld R-factor based on integrated intensities'              no");
        f.put("# '_pd_proc_Magn_R-factor'    'As the previous item but only for magnetic reflections'         no");
    }
    f.put("");
    f.put("");

    // Source and magnetic details.
    for (const char* r : {"_atomic_positions_source_database_code_ICSD  .", "_atomic_positions_source_other               .",
                          "", "_Neel_temperature  ?", "_magn_diffrn_temperature  ?",
                          "_exptl_crystal_magnetic_properties_details", ";", ";", "_active_magnetic_irreps_details",
                          ";", ";", " "})
        f.put(r);

    // Reliability factors.
    if (!(integrated && !annealing)) {
        f.put("#  Reliability factors for the current refinement ");
        if (annealing && qp::weight_sim) {
            f.put(r_record("_pd_proc_SimAnn_prof_chi2", qp::chi2(n)));
        } else {
            f.put(r_record("_pd_proc_ls_prof_chi2", qp::chi2(n)));
            if (qp::mag_only(p)) {
                f.put(r_record("_pd_proc_Magn_R-factor", qp::r_mags(p, n)));
            } else if (qp::nuc_only(p)) {
                f.put(r_record("_pd_proc_R-Bragg", qp::r_braggs(p, n)));
            } else {
                f.put(r_record("_pd_proc_R-Bragg", qp::r_braggs(p, n)));
                f.put(r_record("_pd_proc_Magn_R-factor", qp::r_mags(p, n)));
            }
        }
    }
    f.blank();
    f.blank();

    // The superspace group.
    f.put("_space_group_magn.ssg_number " + quoted(g.ssg_nlabel.view()));
    f.put("_space_group_magn.ssg_name " + quoted(g.ssg_symb.view()));
    f.put("_space_group_magn.point_group_name " + quoted(su::pack_string(g.pg)));
    // The parent group of the average magnetic group, else of the
    // superspace group, else the phase's space group; "?" when none is known.
    int parent = qp::mspg(p).parent_number;
    if (parent <= 0) parent = g.parent_num;
    if (parent <= 0) parent = qp::spgr(p).numspg;
    f.put(parent > 0 ? ktr::format("(a,i3)", "_parent_space_group.IT_number  ", parent)
                     : std::string("_parent_space_group.IT_number  ?"));
    f.put("");
    f.put("");

    put_cell_records(f, p, n);
    f.put("");
    f.put("");
    f.put("");

    // The modulation vectors.
    f.put(ktr::format("(a,i4)", "_cell_modulation_dimension ", kinfo.nk));
    const int nv = used_vector_count(p);
    if (nv > 0) {
        f.blank();
        for (const char* r : {"loop_", "_cell_wave_vector_seq_id", "_cell_wave_vector_x", "_cell_wave_vector_y",
                              "_cell_wave_vector_z"})
            f.put(r);
        for (int i = 1; i <= nv; ++i) {
            std::string r = ktr::format("(i3)", i);
            for (int c = 1; c <= 3; ++c) r += "  " + refined_token(qp::lvk(p, i, c), qp::pvk(p, i, c));
            f.put(r);
        }
    }
    f.blank();
    f.blank();

    // The superspace operators and centrings.
    const std::vector<int> ops = selected_operators(g);
    if (!ops.empty()) {
        f.put("loop_");
        f.put("    _space_group_symop_magn_ssg_operation.id");
        f.put("    _space_group_symop_magn_ssg_operation.algebraic");
        int id = 0;
        for (const int i : ops) f.put(ktr::format("(i4)", ++id) + "  " + operator_symbol(g, i));
    }
    {
        const std::vector<int> centrings = centring_operators(g);
        if (!centrings.empty()) {
            f.put("");
            f.put("loop_");
            f.put("    _space_group_symop_magn_ssg_centering.id");
            f.put("    _space_group_symop_magn_ssg_centering.algebraic");
            int id = 0;
            for (const int i : centrings) f.put(ktr::format("(i4)", ++id) + "  " + operator_symbol(g, i));
        }
    }

    // The atom sites, with the overall B of the phase in the pattern.
    const overall_b_type ov = overall_b(p, n);
    const float big_m = static_cast<float>(qp::mspg(p).multiplicity);
    if (last >= first) {
        f.put("");
        put_site_header(f);
        for (int a = first; a <= last; ++a) {
            row_type r;
            r.add(site_label(a)).add(site_type(a, p));
            for (int c = 1; c <= 3; ++c) r.add(atom_token(a, c));
            std::string u, type;
            displacement(p, a, ov, u, type);
            r.add(u);
            const float ocf = qp::ocf(p);
            if (qp::multipl(a) <= 0 || big_m <= 0.0f || ocf == 0.0f) {
                r.add("?");
            } else {
                const float m = static_cast<float>(qp::multipl(a)) / big_m;
                float occ = qp::xl(a, 5) / m / ocf;
                if (std::fabs(occ - 1.0f) <= 0.001f) occ = 1.0f;
                r.add(cif_number(occ, atom_sigma(a, 5) / m / ocf));
            }
            r.add(type);
            f.put(r.text);
        }
    }

    // Anisotropic displacements (kinds 2 and 3).
    bool aniso = false;
    for (int a = first; a <= last; ++a) aniso = aniso || qp::n_t(a) == 2 || qp::n_t(a) == 3;
    if (qp::ianis(p) != 0 && aniso) {
        f.blank();
        for (const char* r : {"loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ",
                              "    _atom_site_aniso_U_22  ", "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ",
                              "    _atom_site_aniso_U_13  ", "    _atom_site_aniso_U_23  ",
                              "    _atom_site_aniso_type_symbol"})
            f.put(r);
        for (int a = first; a <= last; ++a) {
            if (qp::n_t(a) != 2 && qp::n_t(a) != 3) continue;
            row_type r;
            r.add(site_label(a));
            const crys::adp6 u = site_uij(a, p, ov, false);
            const crys::adp6 s = site_uij(a, p, ov, true);
            for (int k = 1; k <= 6; ++k) r.add(cif_number(u(k), s(k)));
            // The species of the site row: the aniso type symbol names an atom type.
            f.put(r.text + "  " + ktr::padded(site_type(a, p), 6));
        }
    }

    if (annealing) put_annealing_note(f);

    // The average moments: along the cell axes (kind 7) or spherical (kind
    // -7, then as comments: the same moments follow along the cell axes).
    const int jbt = qp::jbt(p);
    const std::vector<int> mag = magnetic_atoms(first, last);
    const bool spherical = jbt == -7;
    if ((jbt == 7 || spherical) && !mag.empty()) {
        const loop_out o{f, spherical};
        f.blank();
        f.put("");
        o.put("loop_");
        for (const char* r : spherical ? moment_spherical : moment_axes) o.put(r);
        for (const int a : mag) {
            row_type r;
            r.add(site_label(a));
            for (int c = 6; c <= 8; ++c) r.add(atom_token(a, c));
            o.put(r.text);
        }
    }

    // The Fourier wave vectors: the q-coefficients of each set.
    const int d = std::max(g.nk, 0);
    const int nq = std::min(kinfo.nq, max_sets);
    if (nq > 0 && d > 0) {
        f.blank();
        f.put("loop_ ");
        f.put("    _atom_site_Fourier_wave_vector.seq_id");
        for (int k = 1; k <= d; ++k) f.put("    _atom_site_Fourier_wave_vector.q" + ktr::format("(i0)", k) + "_coeff");
        for (int j = 1; j <= nq; ++j) {
            std::string r = ktr::format("(i3)", j);
            for (int k = 1; k <= d; ++k) {
                const bool held = kinfo.q_coeff.allocated() && k <= kinfo.q_coeff.ubound(1) && j <= kinfo.q_coeff.ubound(2);
                r += held ? ktr::format("(i4)", kinfo.q_coeff(k, j)) : std::string("   ?");
            }
            f.put(r);
        }
    }

    // The Fourier coefficients of the moments.
    if (nq > 0 && !mag.empty()) {
        std::vector<fourier_row> rows;
        for (const int a : mag)
            for (int j = 1; j <= nq; ++j)
                for (int k = 1; k <= 3; ++k)
                    rows.push_back({label_field(a), jbt == 7 ? axis[k - 1] : polar[k - 1], j,
                                    atom_token(a, 20 + 6 * (j - 1) + k), atom_token(a, 23 + 6 * (j - 1) + k)});
        f.put("");
        put_fourier(f, rows, spherical);
    }
    f.put("");

    // Moments refined in spherical components, along the cell axes.
    if (spherical && !mag.empty()) {
        std::vector<int> sets;
        for (int j = 1; j <= nq; ++j) sets.push_back(j);
        put_moments_along_axes(f, p, mag, sets, [](int j) { return 21 + 6 * (j - 1); });
    }
}

// ---- P1 from propagation vectors --------------------------------------------------------------

namespace {

// A vector with 2k integral (each component an integer or a half-integer)
// is commensurate: it adds to the moments, not to the modulation.
bool commensurate(int n, int k) {
    ktr::fixed_array1<float, 1, 3> v;
    for (int c = 1; c <= 3; ++c) v(c) = 2.0f * qp::pvk(n, k, c);
    return mg::zbelongv(v);
}

// An item name in column 1 and its value with the opening quote in column 36.
std::string at_36(std::string_view name, std::string_view value) {
    std::string r(name);
    if (r.size() < 35) r.resize(35, ' ');
    else r += ' ';
    return r + "\"" + std::string(value) + "\"";
}

} // namespace

void write_mcif_ssp_tkp1(std::string_view file, int phase, int pattern) {
    const int n = phase, p = pattern;
    const int nk = used_vector_count(n);
    if (nk < 1) return;
    std::vector<int> modulation;
    for (int k = 1; k <= nk; ++k)
        if (!commensurate(n, k)) modulation.push_back(k);
    const int d = static_cast<int>(modulation.size());
    if (d == 0) return;
    int before = 0;
    for (int k = 1; k < n; ++k) before += qp::natom(k);
    const int first = before + 1, last = before + qp::natom(n);
    cif_file f(file);

    const std::string hashes(71, '#');
    f.put(hashes);
    f.put("###      Quelmark-generated Simple CIF   (version: May 2019)        ###");
    f.put("###      Simple CIF for structure visualization and exchange        ###");
    f.put(hashes);
    f.put("#  " + ktr::trim(quelmark_util::dat_tim.view()));
    f.blank();
    f.blank();
    f.put("#  This mCIF file in superspace formalism has been generated for an incommensurate structure ");
    f.put("#  described using the formalism of propagation vectors used within Quelmark ");
    f.blank();
    f.put("data_" + block_names(n, {"global"})[static_cast<std::size_t>(n - 1)]);
    detail::put_audit(f);
    f.blank();

    // The superspace group P1 of d modulation vectors.
    static const char* const numbers[3] = {"  1.1.1.1 ", "  1.2.1.1 ", "  1.3.1.1 "};
    static const char* const names[3] = {"  P1(abg)0 ", "  P1(a1,b1,g1)0(a2,b2,g2)0 ",
                                         "  P1(a1,b1,g1)0(a2,b2,g2)0(a3,b3,g3)0 "};
    if (d <= 3) {
        f.put(at_36("_space_group_magn.ssg_number", numbers[d - 1]));
        f.put(at_36("_space_group_magn.ssg_name", names[d - 1]) + " ");
    }
    f.put(at_36("_space_group_magn.point_group_name", "    1 "));
    f.put("_parent_space_group.IT_number          1");
    f.put("");
    f.put("");

    put_cell_records(f, n, p);
    f.put("");
    f.put("");
    f.put("");

    f.put(ktr::format("(a,i4)", "_cell_modulation_dimension ", d));
    f.blank();
    for (const char* r : {"loop_", "_cell_wave_vector_seq_id", "_cell_wave_vector_x", "_cell_wave_vector_y",
                          "_cell_wave_vector_z"})
        f.put(r);
    for (const int k : modulation) {
        std::string r = ktr::format("(i3)", k);
        for (int c = 1; c <= 3; ++c) r += "  " + refined_token(qp::lvk(n, k, c), qp::pvk(n, k, c));
        f.put(r);
    }
    f.blank();
    f.blank();

    // The identity, the one operator and centring of P1.
    std::string identity = "   x1,x2,x3";
    for (int k = 1; k <= d; ++k) identity += ",x" + ktr::format("(i0)", 3 + k);
    f.put("loop_");
    f.put("    _space_group_symop_magn_ssg_operation.id");
    f.put("    _space_group_symop_magn_ssg_operation.algebraic");
    f.put(ktr::format("(i4)", 1) + identity);
    f.put("");
    f.put("loop_");
    f.put("    _space_group_symop_magn_ssg_centering.id");
    f.put("    _space_group_symop_magn_ssg_centering.algebraic");
    f.put(ktr::format("(i4)", 1) + identity);
    f.put("");

    // The atoms of the phase as they are, with its overall B in the pattern.
    if (last >= first) {
        const overall_b_type ov = overall_b(n, p);
        put_site_header(f);
        for (int a = first; a <= last; ++a) {
            row_type r;
            r.add(site_label(a)).add(site_type(a, n));
            for (int c = 1; c <= 3; ++c) r.add(atom_token(a, c));
            std::string u, type;
            displacement(n, a, ov, u, type);
            r.add(u).add(cif_number(1.0f, 0.0f)).add(type);
            f.put(r.text);
        }
    }

    if (qp::iot(p) == -2) put_annealing_note(f);

    // The moments, one row per magnetic atom and vector in use: the moment
    // of a commensurate vector, zero for a modulation vector.  Moments in
    // spherical components (Jbt < 0) as comments: the same moments follow
    // along the cell axes.
    const int jbt = qp::jbt(n);
    const bool spherical = jbt < 0;
    const std::vector<int> mag = magnetic_atoms(first, last);
    if (jbt != 0 && !mag.empty()) {
        const loop_out o{f, spherical};
        f.blank();
        f.put("");
        o.put("loop_");
        for (const char* r : spherical ? moment_spherical : moment_axes) o.put(r);
        for (const int a : mag)
            for (int k = 1; k <= nk; ++k) {
                std::string r = " " + site_label(a);
                if (commensurate(n, k)) {
                    for (int c = 6; c <= 8; ++c) append_item(r, atom_token(a, c));
                } else {
                    r += "   0.0    0.0    0.0";
                }
                o.put(r);
            }
    }

    // One Fourier wave vector per modulation vector, numbered as the vector
    // in the phase list: its coefficient 1 on its own modulation vector.
    f.blank();
    f.put("loop_ ");
    f.put("    _atom_site_Fourier_wave_vector.seq_id");
    for (int k = 1; k <= d; ++k) f.put("    _atom_site_Fourier_wave_vector.q" + ktr::format("(i0)", k) + "_coeff");
    for (int m = 0; m < d; ++m) {
        std::string r = ktr::format("(i3)", modulation[static_cast<std::size_t>(m)]);
        for (int k = 0; k < d; ++k) r += ktr::format("(i4)", k == m ? 1 : 0);
        f.put(r);
    }
    f.put("");

    // The Fourier terms of the moments (atom parameters 6 to 8 and 9 to 11,
    // the same for every vector).
    if (!mag.empty()) {
        std::vector<fourier_row> rows;
        for (const int a : mag)
            for (const int k : modulation)
                for (int c = 1; c <= 3; ++c)
                    rows.push_back({label_field(a), axis[c - 1], k, atom_token(a, 5 + c), atom_token(a, 8 + c)});
        put_fourier(f, rows, spherical);
        f.put("");
    }

    // Spherical components: the same structure along the cell axes.
    if (spherical && !mag.empty()) {
        // The terms of the q-coefficient sets of a superspace phase, else
        // those of atom parameters 6 to 11 for each modulation vector.
        const int nq = std::min(qp::kinfo(n).nq, max_sets);
        const std::vector<int> sets = [&] {
            std::vector<int> v;
            for (int q = 1; q <= nq; ++q) v.push_back(q);
            return nq > 0 ? v : modulation;
        }();
        put_moments_along_axes(f, n, mag, sets, [nq](int q) { return nq > 0 ? 21 + 6 * (q - 1) : 6; });
    }
}

} // namespace quelmark_to_cif
