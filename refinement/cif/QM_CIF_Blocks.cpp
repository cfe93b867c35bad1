// quelmark_to_cif: the structure pieces of a phase block, shared by the
// submission template and the simple structure file: block names, number
// texts, symmetry, cell, atom sites and anisotropic displacements.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Writer.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "model/QM_Globals.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "sfac/QM_Look_Scatt.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "rigid_body/QM_Rigid_Body.h"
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

} // namespace

float parameter_sigma(int n) { return quelmark_util::listed_sigma(n); }

float parameter_deviation(int n) {
    // The square root of the parameter's diagonal element of the covariance,
    // as the report of the cycles takes it: svalx holds it times the
    // multiplier of the first value coded with the parameter, which need not
    // be the value at hand.
    return quelmark_util::coded_sigma(n, 1.0f);
}

float atom_sigma(int a, int k) { return quelmark_util::coded_sigma(qp::lp(a, k), qp::a(a, k)); }

crys::adp6 atom_betas(int a, bool sigmas) {
    crys::adp6 b;
    for (int k = 1; k <= 6; ++k) b(k) = sigmas ? atom_sigma(a, 12 + k) : qp::xl(a, 12 + k);
    return b;
}

overall_b_type overall_b(int i, int p) {
    overall_b_type ov;
    if (i < 1 || i > qp::nphase || p < 1 || p > qp::n_patt || qp::icryg != 0 || quelmark_inout::cry_pat(p)) return ov;
    ov.number = qp::lpar(i, 2, p);
    ov.value = refined_value(ov.number, qp::par(i, 2, p));
    ov.sigma = parameter_sigma(ov.number);
    const crys::crystal_cell_type& cell = qp::cellp(i);
    const crys::adp6 u = crys::convert_betas_u(crys::get_betas_from_biso(ov.value, cell), cell);
    const crys::adp6 su_ = crys::convert_betas_u(crys::get_betas_from_biso(ov.sigma, cell), cell);
    // A reciprocal angle of 90 degrees has the cosine 0, which the
    // conversion leaves as a rounding residue (-0.00000 in the file).
    for (int k = 1; k <= 6; ++k) {
        const bool right_angle = k > 3 && std::fabs(u(k)) <= 1.0e-6f * std::fabs(u(1));
        ov.u[static_cast<std::size_t>(k - 1)] = right_angle ? 0.0f : u(k);
        ov.su[static_cast<std::size_t>(k - 1)] = right_angle ? 0.0f : std::fabs(su_(k));
    }
    return ov;
}

crys::adp6 site_uij(int a, int i, const overall_b_type& ov, bool sigmas) {
    crys::adp6 u = crys::convert_betas_u(atom_betas(a, sigmas), qp::cellp(i));
    for (int k = 1; k <= 6; ++k) {
        const std::size_t j = static_cast<std::size_t>(k - 1);
        u(k) = sigmas ? std::hypot(u(k), ov.su[j]) : (ov.value == 0.0f ? u(k) : u(k) + ov.u[j]);
    }
    return u;
}

namespace {

// The six U_ij of atom a of phase i from its beta coefficients with the
// overall B of the phase in pattern p (overall_b) added, as the
// calculation applies both, and the deviations of the U_ij from those of
// the refined betas alone.
void anisotropic_u(int a, int i, int p, crys::adp6& u, crys::adp6& s) {
    u = site_uij(a, i, overall_b(i, p), false);
    s = crys::convert_betas_u(atom_betas(a, true), qp::cellp(i));
}

// The site share of atom a of phase i: its site multiplicity over the
// general multiplicity.  A phase given by its operators with the centre
// implied counts both over the operators the structure factor sums (the
// listed ones and their inversion partners), to which its stored
// occupancies refer; the group built holds only half of them.
float occupancy_factor(int a, int i) {
    const int m = qm_structure_factors::phase_multiplicity(i);
    if (m <= 0) return 0.0f;
    const int site = qm_structure_factors::centre_implied(i)
                         ? qm_structure_factors::phase_site_multiplicity(i, {qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)})
                         : qp::multipl(a);
    return static_cast<float>(site) / static_cast<float>(m);
}

// The chemical occupancy of atom a of phase i that is not refined: the
// occupancy parameter over the site's share of the general position and
// over the phase's occupancy factor, in double precision, written as the
// shortest decimal within the precision of the values it comes from.  The
// parameter and the first site's sum S1 (of which the occupancy factor is
// M S1 / m1) are read from the control file, as a rule to five decimals:
// each carries up to 5e-6, so that the quotient carries |o| (5e-6 / |p| +
// 5e-6 / |S1|).  A full site given with the share 0.33333 of 1/3 is 1, not
// 1.00001.
double fixed_occupancy(int a, int i) {
    const double share = occupancy_factor(a, i), ocf = qp::ocf(i);
    const double p = qp::xl(a, 5);
    const double o = p / share / ocf;
    const double s1 = ocf * occupancy_factor(detail::atoms_before(i) + 1, i);
    if (p == 0.0 || s1 == 0.0 || !std::isfinite(o)) return o;
    const double precision = std::fabs(o) * (5.0e-6 / std::fabs(p) + 5.0e-6 / std::fabs(s1));
    for (double step = 1.0; step >= 1.0e-6; step /= 10.0) {
        const double r = std::round(o / step) * step;
        if (std::fabs(r - o) <= precision) return r;
    }
    return o;
}

// The crystal system and symbols of the group whose general position the
// block of phase i lists.  A group built from a symbol has its own.  A
// group given by its operators ("unknown"; for a magnetic phase the
// operators without time reversal) is named by the table of settings when
// its operators, with the inversion partners of an implied centre, are
// those of a tabulated setting (the Hall symbol derived from them names a
// row whose operators are the same); otherwise the symbols are unknown
// (empty) and the crystal system that of the group built, if any.
struct group_names {
    std::string system, hm, hall;
};
group_names block_group_names(int i) {
    namespace symm = krsl_crystallographic_symmetry;
    const symm::space_group_type& g = qp::spgr(i);
    group_names n{ktr::trim(g.crystal_system.view()), ktr::trim(g.hm_symbol.view()), ktr::trim(g.hall_symbol.view())};
    const bool named = !n.hm.empty() && su::l_case(n.hm) != "unknown";
    if (named || qp::gshubnikov(i)) return n;
    n.hm.clear();
    n.hall.clear();
    const int m = std::min(g.multiplicity, static_cast<int>(g.op_symbols.allocated() ? g.op_symbols.size() : 0));
    if (m < 1) return n;
    const bool partners = qp::icet(i) == 2 && g.centred == 1;
    std::vector<std::string> ops;
    for (int k = 1; k <= m; ++k) ops.push_back(ktr::trim(g.op_symbols(k).view()));
    if (partners) ops.push_back("-x,-y,-z");
    symm::space_group_type built;
    symm::set_spacegroup("", built, ops, static_cast<int>(ops.size()), "GEN");
    const std::string hm = ktr::trim(built.hm_symbol.view());
    if (!symm::err_symm && built.multiplicity == m * (partners ? 2 : 1) && !hm.empty() && su::l_case(hm) != "unknown") {
        n.system = ktr::trim(built.crystal_system.view());
        n.hm = hm;
        n.hall = ktr::trim(built.hall_symbol.view());
    }
    symm::init_err_symm();
    return n;
}

} // namespace

std::string number_text(float value, float sigma) { return krsl_io_formats::cif_number_field(value, sigma); }

std::string site_label(int a) {
    // The labels of the atom's phase, made distinct where their texts are
    // (krsl_io_formats::cif_labels), so every loop of the phase names a
    // site by the same label.
    // The labels of the last phase asked are kept: every row of every loop
    // asks, and the labels stay the same while a file is written.
    static std::vector<std::string> texts_kept, labels_kept;
    int before = 0;
    for (int i = 1; i <= qp::nphase; ++i) {
        const int n = qp::natom(i);
        if (a > before && a <= before + n) {
            std::vector<std::string> texts;
            for (int j = before + 1; j <= before + n; ++j) texts.push_back(qp::atext(j).str());
            if (texts != texts_kept) {
                labels_kept = krsl_io_formats::cif_labels(texts);
                texts_kept = std::move(texts);
            }
            return labels_kept.at(static_cast<std::size_t>(a - before - 1));
        }
        before += n;
    }
    return krsl_io_formats::cif_value(qp::atext(a).view());
}

void append_item(std::string& row, std::string_view item) {
    row = ktr::trim(row) + " " + ktr::trim(item);
}

std::string atom_type_symbol(int a, int i) {
    const std::string type = ktr::trim(ktr::adjustl(qp::ntyp(a).view()));
    // A magnetic form-factor label of the tables (MFE3): its element.
    if (std::string e = krsl_scattering_chemical_tables::magnetic_form_element(type); !e.empty()) return e;
    std::string t = type;
    const int j = std::abs(qp::jbt(i));
    const bool magnetic = j == 1 || j == 5 || ((j == 10 || qp::gshubnikov(i)) && (qp::n_t(a) == 1 || qp::n_t(a) == 3));
    bool object = false;
    for (const auto& name : look_scatt::formff) object = object || ktr::trim(name.view()) == type;
    if (object) {
        // A scattering object or a magnetic form-factor model: the element
        // of the label, as the cell content takes it (C60 -> C).
        t = ktr::trim(ktr::adjustl(qp::atext(a).view())).substr(0, 2);
        if (t.size() == 2 && !std::isalpha(static_cast<unsigned char>(t[1]))) t.resize(1);
    } else if (magnetic && t.size() >= 3 && (t[0] == 'M' || t[0] == 'J' || t[0] == 'm' || t[0] == 'j') &&
               std::isdigit(static_cast<unsigned char>(t.back()))) {
        // Another magnetic form factor named like those of the tables: M or
        // J, the element, the charge digit.
        t = t.substr(1, t.size() - 2);
    }
    if (t.empty()) return "?";
    t = su::u_case(t.substr(0, 1)) + (t.size() > 1 ? su::l_case(t.substr(1, 1)) + t.substr(2) : std::string());
    // An ion in the form of the CIF dictionaries: the charge as its digit
    // followed by its sign (FE+3 and Fe3+ -> Fe3+, O-2 -> O2-, Cl- -> Cl1-).
    std::size_t e = 0;
    while (e < t.size() && e < 2 && std::isalpha(static_cast<unsigned char>(t[e]))) ++e;
    const std::string charge = t.substr(e);
    const std::size_t sign = charge.find_first_of("+-");
    if (e == 0 || sign == std::string::npos || (sign != 0 && sign != charge.size() - 1)) return t;
    const std::string digits = sign == 0 ? charge.substr(1) : charge.substr(0, sign);
    if (digits.size() > 1 || (digits.size() == 1 && !std::isdigit(static_cast<unsigned char>(digits[0])))) return t;
    return t.substr(0, e) + (digits.empty() ? std::string("1") : digits) + charge[sign];
}

std::vector<std::string> block_names(int n, const std::vector<std::string>& taken) {
    std::vector<std::string> used;
    for (const std::string& t : taken) used.push_back(lower(t));
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        // The first word of the name (a tab ends it as a blank does), in
        // the characters of a block code.
        const std::string name = ktr::adjustl(qp::adjl_tab(qp::phsnm(i).view()));
        const std::size_t k = name.find(' ');
        std::string word = krsl_io_formats::cif_block_code(k == std::string::npos ? name : name.substr(0, k));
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

refined_cell_type refined_cell(int i, int p) {
    const bool refinement = std::abs(qp::jobtyp(p)) < 2;
    refined_cell_type cell;
    for (int c = 1; c <= 6; ++c) {
        const int m = refinement ? qp::cell_parameter(i, c, p) : 0;
        const auto k = static_cast<std::size_t>(c - 1);
        cell.value[k] = refined_value(m, qp::savec(i, c, p));
        cell.sigma[k] = parameter_sigma(m);
    }
    if (qp::numspg(i) >= 8 && qp::numspg(i) <= 12) {
        cell.value[1] = cell.value[0];
        cell.sigma[1] = cell.sigma[0];
        for (std::size_t k = 3; k < 6; ++k) {
            cell.value[k] = qp::savec(i, static_cast<int>(k) + 1, p);
            cell.sigma[k] = 0.0f;
        }
    }
    return cell;
}

tls_adp_type tls_adp(int a, int i, int pattern, bool overall) {
    namespace rb = qm_rigid_body;
    tls_adp_type out;
    if (i < 1 || i > qp::nphase || std::abs(qp::jbt(i)) != 4) return out;
    const rb::tls_atom_type t = rb::tls_atom(a);
    if (t.group == 0) return out;
    krsl_math_3d::mat3_sp c;
    for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 3; ++k) c(r, k) = qp::cmat(r, k, i);
    const crys::crystal_cell_type& cell = qp::cellp(i);
    // The betas of exp(-h^T beta h) that the structure factor takes, then
    // the U_ij of the CIF: the TLS tensor and the atom's B, both linear.
    auto cif_u = [&](const krsl_math_3d::mat3_sp& u, float b) {
        const auto tls = rb::beta_from_u(u, c);
        const crys::adp6 iso = crys::get_betas_from_biso(b, cell);
        crys::adp6 beta;
        for (int k = 1; k <= 6; ++k) beta(k) = tls(k) + iso(k);
        return crys::convert_betas_u(beta, cell);
    };
    // The overall B of the phase acts on the atom as its own B does.
    const overall_b_type ov = overall ? overall_b(i, pattern) : overall_b_type{};
    const crys::adp6 u = cif_u(t.u, qp::xl(a, 4) + ov.value);
    for (int k = 1; k <= 6; ++k) out.u[static_cast<std::size_t>(k - 1)] = u(k);
    out.ueq = crys::u_equiv(cell, u);
    out.tls = true;
    // The refined parameters U depends on: the TLS tensor elements of the
    // group as they are refined (S22 following S11 and S33) and B, each with its
    // number and multiplier and the change of the seven values (U_ij,
    // Ueq) per unit of the parameter.
    struct gradient {
        int number;
        double multiplier;
        std::array<double, 7> d;
    };
    std::vector<gradient> g;
    auto add = [&](int number, float multiplier, const crys::adp6& du) {
        if (number < 1 || number > qp::maxs || multiplier == 0.0f) return;
        gradient e{number, multiplier, {}};
        for (int k = 1; k <= 6; ++k) e.d[static_cast<std::size_t>(k - 1)] = du(k);
        e.d[6] = crys::u_equiv(cell, du);
        g.push_back(e);
    };
    const bool refinement = pattern >= 1 && pattern <= qp::n_patt && std::abs(qp::jobtyp(pattern)) < 2;
    if (refinement && qp::maxs > 0) {
        std::array<krsl_math_3d::mat3_sp, 21> du;
        rb::tls_refined_u_derivatives(t.r, du);
        for (int k = 1; k <= 21; ++k)
            add(qp::lpar(i, t.block + k, pattern), qp::apar(i, t.block + k, pattern),
                cif_u(du[static_cast<std::size_t>(k - 1)], 0.0f));
        add(qp::lp(a, 4), qp::a(a, 4), cif_u(krsl_math_3d::mat3_sp{}, 1.0f));
        if (ov.number != 0) add(ov.number, qp::apar(i, 2, pattern), cif_u(krsl_math_3d::mat3_sp{}, 1.0f));
    }
    for (std::size_t k = 0; k < 7; ++k) {
        double v = 0.0;
        for (const gradient& x : g)
            for (const gradient& y : g)
                v += x.multiplier * y.multiplier * x.d[k] * y.d[k] * static_cast<double>(qp::rjac(x.number, y.number));
        const float s = static_cast<float>(std::sqrt(std::fabs(v)));
        if (k < 6) out.sigma[k] = s;
        else out.ueq_sigma = s;
    }
    return out;
}

adp_value_type equivalent_u(int a, int i, const overall_b_type& ov) {
    adp_value_type r;
    const crys::crystal_cell_type& cell = qp::cellp(i);
    r.u = crys::u_equiv(cell, site_uij(a, i, ov, false));
    // Ueq is linear in the betas: a refined parameter changes it by the sum,
    // over the betas it drives, of each beta's multiplier times the weight
    // of that beta in Ueq.  Betas tied to one parameter (the equal diagonal
    // of a cubic site) thus add before the square, and parameters of their
    // own (covariances unknown) in quadrature; the overall B adds its
    // deviation as its U (its Ueq).
    std::array<int, 6> number{};
    std::array<double, 6> slope{};
    int terms = 0;
    for (int k = 1; k <= 6; ++k) {
        const int n = qp::lp(a, 12 + k);
        if (parameter_deviation(n) == 0.0f) continue;
        crys::adp6 e;
        for (int j = 1; j <= 6; ++j) e(j) = j == k ? 1.0f : 0.0f;
        const double d = static_cast<double>(crys::u_equiv(cell, crys::convert_betas_u(e, cell))) *
                         static_cast<double>(qp::a(a, 12 + k)) * static_cast<double>(parameter_deviation(n));
        int t = 0;
        while (t < terms && number[static_cast<std::size_t>(t)] != n) ++t;
        if (t == terms) number[static_cast<std::size_t>(terms++)] = n;
        slope[static_cast<std::size_t>(t)] += d;
    }
    const double so = static_cast<double>(ov.sigma) / eight_pi2;
    double s2 = so * so;
    for (int t = 0; t < terms; ++t) {
        const double c = slope[static_cast<std::size_t>(t)];
        s2 += c * c;
    }
    r.sigma = static_cast<float>(std::sqrt(s2));
    r.kind = "Uani";
    r.defined = true;
    return r;
}

adp_value_type atom_adp(int a, int i, int pattern) {
    adp_value_type r;
    if (const tls_adp_type t = tls_adp(a, i, pattern); t.tls) {
        r.u = t.ueq;
        r.sigma = t.ueq_sigma;
        r.kind = "Uani";
        r.defined = true;
        return r;
    }
    const int kind = qp::n_t(a);
    if (kind == 0 || kind == 1 || kind == 4) {
        const overall_b_type ov = overall_b(i, pattern);
        // The atom's own B with the deviation its code gives it: the value of
        // its parameter is that of the first B coded with it.
        const double b = static_cast<double>(qp::xl(a, 4)) + static_cast<double>(ov.value);
        const double sb = std::hypot(static_cast<double>(atom_sigma(a, 4)), static_cast<double>(ov.sigma));
        r.u = static_cast<float>(b / eight_pi2);
        r.sigma = static_cast<float>(sb / eight_pi2);
        r.kind = "Uiso";
        r.defined = true;
    } else if (kind == 2 || kind == 3 || kind == 5) {
        r = equivalent_u(a, i, overall_b(i, pattern));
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
    // A group built from given operators may name no crystal system nor
    // symbols: the items then hold the unknown value, so that the file
    // stays readable and names no group it does not hold.
    const group_names names = block_group_names(i);
    auto quoted = [](const std::string& t) { return t.empty() ? std::string("?") : "'" + t + "'"; };
    f.put("_symmetry_cell_setting                " + (names.system.empty() ? std::string("?") : names.system));
    f.put("_symmetry_space_group_name_H-M       " + quoted(krsl_io_formats::cif_hm_symbol(names.hm, names.hall)));
    f.put("_symmetry_space_group_name_Hall      " + quoted(names.hall));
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
    const refined_cell_type cell = refined_cell(i, p);
    std::array<std::string, 6> text;
    for (std::size_t c = 0; c < 6; ++c) text[c] = number_text(cell.value[c], cell.sigma[c]);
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
        std::string row = " " + site_label(a);
        // Coordinates: the stored values; their deviations from the refined
        // parameters, or in a mode phase from the amplitudes that move the
        // atom (the mode's component times its coefficient times the
        // deviation of its amplitude, added in quadrature).
        for (int c = 1; c <= 3; ++c) {
            float s = atom_sigma(a, c);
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
            float so = atom_sigma(a, 5) / occupancy_factor(a, i) / qp::ocf(i);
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
            const bool refined = qp::lp(a, 5) != 0 || (mode_phase && qp::ref_occmodes(i));
            const float o = refined ? qp::xl(a, 5) / occupancy_factor(a, i) / qp::ocf(i)
                                    : static_cast<float>(fixed_occupancy(a, i));
            append_item(row, number_text(o, so));
        } else {
            append_item(row, "?");
        }
        f.put(ktr::trim(row) + " " + u.kind + " " + ktr::padded(atom_type_symbol(a, i), 6));
    }
}

void put_aniso(cif_file& f, int i, int p) {
    // The flag is set for every rigid-body phase, whose TLS atoms are
    // anisotropic.
    if (qp::ianis(i) == 0) return;
    const int before = atoms_before(i);
    bool any = false;
    for (int j = 1; j <= qp::natom(i); ++j) {
        const int a = before + j;
        const tls_adp_type tls = tls_adp(a, i, p);
        if (!tls.tls && qp::n_t(a) != 2 && qp::n_t(a) != 3) continue;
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
        if (tls.tls) {
            for (int k = 1; k <= 6; ++k) {
                u(k) = tls.u[static_cast<std::size_t>(k - 1)];
                s(k) = tls.sigma[static_cast<std::size_t>(k - 1)];
            }
        } else {
            anisotropic_u(a, i, p, u, s);
            // The deviation of the overall B, one parameter beside the
            // betas, in each U_ij as its share.
            const overall_b_type ov = overall_b(i, p);
            for (int k = 1; k <= 6; ++k) s(k) = std::hypot(s(k), ov.su[static_cast<std::size_t>(k - 1)]);
        }
        std::string row = " " + site_label(a);
        for (int k = 1; k <= 6; ++k) append_item(row, number_text(u(k), s(k)));
        // The species of the site row: the aniso type symbol names an atom type.
        f.put(ktr::trim(row) + "  " + ktr::padded(atom_type_symbol(a, i), 6));
    }
}

} // namespace detail

} // namespace quelmark_to_cif
