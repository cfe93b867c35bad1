// quelmark_to_cif: the structure pieces of a phase block, shared by the
// submission template and the simple structure file: block names, number
// texts, symmetry, cell, atom sites and anisotropic displacements.
#include <algorithm>
#include <array>
#include <cmath>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Writer.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "run/QM_Util.h"
#include "sfac/QM_Structure_Factors_Sites.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace su = krsl_string_utilities;
namespace crys = krsl_crystal_metrics;

namespace {

// 8 pi^2 in double precision.
constexpr double eight_pi2 = 78.95683520871486;

std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// The value and deviation of a quantity: refined (m not 0) or stored.
float refined_value(int m, float stored) { return m != 0 ? qp::valx(m) : stored; }
float refined_sigma(int m) { return m != 0 ? qp::svalx(m) : 0.0f; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The type symbol of atom a of phase i, a field of 6 characters.
std::string type_symbol(int a, int i) {
    static constexpr std::string_view multipole_keys[] = {"DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT", "MPOL"};
    const std::string type(qp::ntyp(a).view());
    std::string t = type;
    if (std::find(std::begin(multipole_keys), std::end(multipole_keys), ktr::trim(type)) != std::end(multipole_keys)) {
        const std::string label(qp::atext(a).view());
        t = label.substr(0, 2);
        if (is_digit(t[1])) t[1] = ' ';
    }
    if ((std::abs(qp::jbt(i)) == 10 || qp::gshubnikov(i)) && (qp::n_t(a) == 1 || qp::n_t(a) == 3)) {
        t = type.substr(1, 2);
        if (is_digit(t[1])) t[1] = ' ';
    }
    t = ktr::adjustl(t);
    if (ktr::trim(t).empty()) return "?     ";
    t.resize(6, ' ');
    t[0] = su::u_case(std::string_view(t).substr(0, 1))[0];
    t[1] = su::l_case(std::string_view(t).substr(1, 1))[0];
    return t;
}

// The label of atom a as a CIF value ("?" for a blank one).
std::string label_of(int a) {
    const std::string l = ktr::trim(ktr::adjustl(qp::atext(a).view()));
    return l.empty() ? "?" : l;
}

// The six U_ij of atom a of phase i from its beta coefficients, and their
// deviations from those of the refined betas.
void anisotropic_u(int a, int i, crys::adp6& u, crys::adp6& s) {
    crys::adp6 beta, sbeta;
    for (int k = 1; k <= 6; ++k) {
        beta(k) = qp::xl(a, 12 + k);
        sbeta(k) = refined_sigma(qp::lp(a, 12 + k));
    }
    u = crys::convert_betas_u(beta, qp::cellp(i));
    s = crys::convert_betas_u(sbeta, qp::cellp(i));
}

// The site share of atom a of phase i: its site multiplicity over the
// general multiplicity.  A phase given by its operators with the centre
// implied counts both over the operators the structure factor sums (the
// listed ones and their inversion partners), to which its stored
// occupancies refer; the group built holds only half of them.
float occupancy_factor(int a, int i) {
    if (qm_structure_factors::centre_implied(i)) {
        const int m = qm_structure_factors::structure_multiplicity(i);
        const krsl_math_3d::vec3_sp x{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)};
        return m > 0 ? static_cast<float>(qm_structure_factors::structure_site_multiplicity(i, x)) /
                           static_cast<float>(m)
                     : 0.0f;
    }
    const int m = qp::spgr(i).multiplicity;
    return m > 0 ? static_cast<float>(qp::multipl(a)) / static_cast<float>(m) : 0.0f;
}

} // namespace

std::string number_text(float value, float sigma) {
    std::string t(40, ' ');
    su::setnum_std(value, sigma, t);
    return ktr::trim(t);
}

void append_item(std::string& row, std::string_view item) {
    row = ktr::trim(row) + " " + ktr::trim(item);
}

std::vector<std::string> block_names(int n, const std::vector<std::string>& taken) {
    std::vector<std::string> used;
    for (const std::string& t : taken) used.push_back(lower(t));
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        const std::string name = ktr::adjustl(qp::phsnm(i).view());
        const std::size_t k = name.find(' ');
        std::string word = k == std::string::npos ? name : name.substr(0, k);
        // A block code holds at most 75 characters: room is kept for the suffix.
        if (word.size() > 64) word.resize(64);
        if (word.empty()) word = "phase_" + ktr::format("(i0)", i);
        std::string candidate = word;
        for (int j = i; std::find(used.begin(), used.end(), lower(candidate)) != used.end(); ++j)
            candidate = word + "_" + ktr::format("(i0)", j);
        used.push_back(lower(candidate));
        names.push_back(candidate);
    }
    return names;
}

adp_value_type atom_adp(int a, int i, int pattern) {
    adp_value_type r;
    const int kind = qp::n_t(a);
    if (kind == 0 || kind == 1 || kind == 4) {
        const int m = qp::lp(a, 4), mo = qp::lpar(i, 2, pattern);
        const double b = static_cast<double>(refined_value(m, qp::xl(a, 4))) +
                         static_cast<double>(refined_value(mo, qp::par(i, 2, pattern)));
        const double sb = std::hypot(static_cast<double>(refined_sigma(m)), static_cast<double>(refined_sigma(mo)));
        r.u = static_cast<float>(b / eight_pi2);
        r.sigma = static_cast<float>(sb / eight_pi2);
        r.kind = "Uiso";
        r.defined = true;
    } else if (kind == 2 || kind == 3 || kind == 5) {
        crys::adp6 u, su_;
        anisotropic_u(a, i, u, su_);
        r.u = crys::u_equiv(qp::cellp(i), u);
        // Ueq is linear in the U_ij: each deviation enters with the
        // coefficient of its U_ij in that form.
        double s2 = 0.0;
        for (int k = 1; k <= 6; ++k) {
            crys::adp6 e;
            for (int j = 1; j <= 6; ++j) e(j) = j == k ? 1.0f : 0.0f;
            const double c = static_cast<double>(crys::u_equiv(qp::cellp(i), e)) * static_cast<double>(su_(k));
            s2 += c * c;
        }
        r.sigma = static_cast<float>(std::sqrt(s2));
        r.kind = "Uani";
        r.defined = true;
    } else {
        r.kind = ".";
    }
    return r;
}

namespace detail {

int atoms_before(int i) {
    int n = 0;
    for (int j = 1; j < i; ++j) n += qp::natom(j);
    return n;
}

void put_symmetry(cif_file& f, int i) {
    const auto& g = qp::spgr(i);
    // A group built from given operators may name no crystal system: the
    // item then holds the unknown value, so that the file stays readable.
    const std::string system = ktr::trim(g.crystal_system.view());
    f.put("_symmetry_cell_setting                " + (system.empty() ? std::string("?") : system));
    f.put("_symmetry_space_group_name_H-M       '" + ktr::trim(g.hm_symbol.view()) + "'");
    f.put("_symmetry_space_group_name_Hall      '" + ktr::trim(g.hall_symbol.view()) + "'");
    f.blank();
    // The magnetic space group of a phase described by one gives the
    // positions; its operator texts hold the coordinates alone.
    const bool magnetic = qp::gshubnikov(i);
    const int m = magnetic ? qp::mspg(i).multiplicity : g.multiplicity;
    if (m <= 0) return;
    f.put("loop_");
    f.put("    _symmetry_equiv_pos_as_xyz");
    for (int k = 1; k <= m; ++k)
        f.put("'" + ktr::trim(magnetic ? qp::mspg(i).operator_symbols(k).view() : g.op_symbols(k).view()) + "'");
    // A centric phase given by its operators with the centre implied: the
    // group built holds no inversion, and the structure (its structure
    // factor and stored occupancies) holds the partner -R, -t of each.
    if (magnetic || qp::icet(i) != 2 || g.centred != 1) return;
    for (int k = 1; k <= m && k <= g.operators.ubound(); ++k) {
        krsl_math_3d::mat3_i rot{};
        krsl_math_3d::vec3_sp tr{};
        for (int r = 1; r <= 3; ++r) {
            const float t = -g.operators(k).tr(r);
            tr(r) = t - std::floor(t);
            for (int c = 1; c <= 3; ++c) rot(r, c) = -g.operators(k).rot(r, c);
        }
        std::string text(80, ' ');
        krsl_crystallographic_symmetry::get_symsymbi(rot, tr, text);
        f.put("'" + ktr::trim(text) + "'");
    }
}

void put_cell(cif_file& f, int i, int p) {
    static constexpr std::string_view names[] = {"_cell_length_a", "_cell_length_b",   "_cell_length_c",
                                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    const bool refinement = std::abs(qp::jobtyp(p)) < 2;
    auto value = [&](int c) {
        const int m = refinement ? qp::lpar(i, 5 + c, p) : 0;
        return number_text(refined_value(m, qp::savec(i, c, p)), refined_sigma(m));
    };
    std::array<std::string, 6> text;
    if (qp::numspg(i) >= 8 && qp::numspg(i) <= 12) {
        text[0] = value(1);
        text[1] = text[0];
        text[2] = value(3);
        for (int c = 4; c <= 6; ++c) text[static_cast<std::size_t>(c - 1)] = number_text(qp::savec(i, c, p), 0.0f);
    } else {
        for (int c = 1; c <= 6; ++c) text[static_cast<std::size_t>(c - 1)] = value(c);
    }
    auto padded = [](std::string_view name) {
        std::string s(name);
        s.resize(37, ' ');
        return s;
    };
    for (std::size_t c = 0; c < 6; ++c) f.put(padded(names[c]) + ktr::trim(ktr::adjustl(text[c])));
    const float v2 = qp::volum(2, i, p);
    f.put(padded("_cell_volume") + ktr::trim(ktr::adjustl(number_text(qp::volum(1, i, p), v2 > 0.0f ? std::sqrt(v2) : 0.0f))));
    f.put("_cell_formula_units_Z                ?");
    f.put("_cell_measurement_temperature        ?");
}

void put_atom_sites(cif_file& f, int i, int p, bool modes) {
    if (qp::natom(i) <= 0) return;
    for (const std::string_view h : {"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
                                     "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv",
                                     "    _atom_site_occupancy", "    _atom_site_adp_type", "    _atom_site_type_symbol"})
        f.put(h);
    const int before = atoms_before(i);
    const bool mode_phase = modes && std::abs(qp::jbt(i)) == 6;
    const int fp = qp::f_pat(i) >= 1 && qp::f_pat(i) <= qp::n_patt ? qp::f_pat(i) : p;
    for (int j = 1; j <= qp::natom(i); ++j) {
        const int a = before + j;
        const std::string label = ktr::trim(qp::atext(a).view());
        std::string row = " " + label_of(a);
        // Coordinates: the stored values; their deviations from the refined
        // parameters, or in a mode phase from the amplitudes that move the
        // atom (the mode's component times its coefficient times the
        // deviation of its amplitude, added in quadrature).
        for (int c = 1; c <= 3; ++c) {
            float s = refined_sigma(qp::lp(a, c));
            if (mode_phase) {
                double s2 = 0.0;
                for (int e = 1; e <= qp::n_vector_modes(i); ++e) {
                    const qp::vector_mode_type& vm = qp::vector_modes(e, i);
                    if (ktr::trim(vm.atm.view()) != label) continue;
                    const int q = qp::lpar(i, 109 + vm.nm, fp);
                    if (q == 0) continue;
                    const double t = static_cast<double>(vm.vec(c)) * vm.coeff * qp::svalx(q);
                    s2 += t * t;
                }
                s = static_cast<float>(std::sqrt(s2));
            }
            append_item(row, number_text(qp::xl(a, c), s));
        }
        const adp_value_type u = atom_adp(a, i, p);
        append_item(row, u.defined ? number_text(u.u, u.sigma) : std::string("?"));
        // Occupancy of the site: the parameter over the share of the site in
        // the general position and over the phase's occupancy factor.
        const float share = occupancy_factor(a, i) * qp::ocf(i);
        if (share > 0.0f && std::isfinite(share)) {
            float so = refined_sigma(qp::lp(a, 5)) / occupancy_factor(a, i) / qp::ocf(i);
            if (mode_phase && qp::ref_occmodes(i)) {
                const int base = qp::n_modes(i) + qp::nm_modes(i) + 109;
                double s2 = 0.0;
                for (int e = 1; e <= qp::n_scalar_modes(i); ++e) {
                    const qp::scalar_mode_type& om = qp::occ_modes(e, i);
                    if (ktr::trim(om.atm.view()) != label) continue;
                    const int q = qp::lpar(i, base + om.no, fp);
                    if (q == 0) continue;
                    const double t = static_cast<double>(om.occ_funct) * qp::svalx(q);
                    s2 += t * t;
                }
                so = static_cast<float>(std::sqrt(s2)) / occupancy_factor(a, i) / qp::ocf(i);
            }
            append_item(row, number_text(qp::xl(a, 5) / occupancy_factor(a, i) / qp::ocf(i), so));
        } else {
            append_item(row, "?");
        }
        f.put(ktr::trim(row) + " " + u.kind + " " + type_symbol(a, i));
    }
}

void put_aniso(cif_file& f, int i) {
    if (qp::ianis(i) == 0) return;
    const int before = atoms_before(i);
    bool any = false;
    for (int j = 1; j <= qp::natom(i); ++j) {
        const int a = before + j;
        if (qp::n_t(a) != 2 && qp::n_t(a) != 3) continue;
        if (!any) {
            f.blank();
            for (const std::string_view h :
                 {"loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ", "    _atom_site_aniso_U_22  ",
                  "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ", "    _atom_site_aniso_U_13  ",
                  "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"})
                f.put(h);
            any = true;
        }
        crys::adp6 u, s;
        anisotropic_u(a, i, u, s);
        std::string row = " " + label_of(a);
        for (int k = 1; k <= 6; ++k) append_item(row, number_text(u(k), s(k)));
        std::string type(qp::ntyp(a).view());
        if (ktr::trim(type).empty()) type = "?";
        type.resize(6, ' ');
        f.put(ktr::trim(row) + "  " + type);
    }
}

} // namespace detail

} // namespace quelmark_to_cif
