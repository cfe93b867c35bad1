// qm_running_output: the set-up routines of atoms (cell contents and ATZ,
// local axes of multipolar atoms), of the cell limits, of the calculation
// mode and of the analytic intensity correction (see QM_Setup_Lists.h).
#include <algorithm>
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes_Walk.h"
#include "io/QM_InOut.h"
#include "magnetic/QM_Flipr.h"
#include "pcr/QM_Pcr.h"
#include "sfac/QM_Structure_Factors_Sites.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;

namespace {

constexpr int lst = 7; // the listing

// The chemical element of atom i (2 characters, upper case, the second one
// blank when it is not a letter) and the factor of its atomic mass.
std::string element_of(int i, float& w) {
    std::string sym;
    w = 1.0f;
    const int kind = qp::n_t(i);
    if (kind == 1 || kind == 3) {
        sym = std::string(qp::ntyp(i).sub(2, 3));
    } else if (kind == 4) {
        sym = std::string(qp::atext(i).sub(1, 2));
        if (!(qp::ntyp(i) == "MULT")) w = qp::xl(i, 20);
    } else {
        sym = std::string(qp::ntyp(i).sub(1, 2));
    }
    sym = krsl_string_utilities::u_case(ktr::padded(sym, 2));
    if (sym[1] < 'A' || sym[1] > 'Z') sym[1] = ' ';
    return sym;
}

m3d::vec3_sp position(int i) {
    m3d::vec3_sp p;
    for (int c = 1; c <= 3; ++c) p(c) = qp::xl(i, c);
    return p;
}

float norm(const m3d::vec3_sp& v) { return std::sqrt(m3d::dot_product(v, v)); }
m3d::vec3_sp scaled(const m3d::vec3_sp& v, float f) {
    m3d::vec3_sp r;
    for (int c = 1; c <= 3; ++c) r(c) = v(c) * f;
    return r;
}
// The Cartesian vector from fractional point p to fractional point q.
m3d::vec3_sp cartesian_step(const m3d::mat3_sp& t, const m3d::vec3_sp& p, const m3d::vec3_sp& q) {
    m3d::vec3_sp d;
    for (int c = 1; c <= 3; ++c) d(c) = q(c) - p(c);
    return m3d::matvec(t, d);
}

} // namespace

void set_atz(int iph, float& cell_mass, float& atz_calc, bool print, float* site_occ) {
    const int q = quelmark_codes::atom_offset(iph);
    const int n = qp::natom(iph);
    cell_mass = 0.0f;
    atz_calc = 0.0f;
    if (n <= 0) {
        if (site_occ != nullptr) *site_occ = 0.0f;
        return;
    }
    // The site of the first atom: every atom of the phase at that position.
    const m3d::vec3_sp first = position(q + 1);
    float s = qp::xl(q + 1, 5);
    for (int k = 2; k <= n; ++k) {
        const m3d::vec3_sp p = position(q + k);
        if (std::abs(p(1) - first(1)) + std::abs(p(2) - first(2)) + std::abs(p(3) - first(3)) < 0.001f)
            s += qp::xl(q + k, 5);
    }
    // A phase given by its operators with the centre implied: the
    // multiplicities over the operators the structure factor sums (the
    // listed ones and their inversion partners), to which its stored
    // occupancies refer; the group built holds only half of them.
    auto site = [&](const m3d::vec3_sp& x) { return qm_structure_factors::phase_site_multiplicity(iph, x); };
    const float big_m = static_cast<float>(qm_structure_factors::phase_multiplicity(iph));
    const int g = site(first);
    qp::ocf(iph) = g > 0 ? big_m * s / static_cast<float>(g) : 0.0f;
    if (site_occ != nullptr) *site_occ = s;
    for (int k = 1; k <= n; ++k) {
        const int i = q + k;
        const int m = site(position(i));
        qp::multipl(i) = m;
        // An empty first site leaves no occupancy factor to divide by: the
        // chemical occupancies are then 0.
        occup(k) = (m > 0 && qp::ocf(iph) != 0.0f && big_m > 0.0f)
                       ? qp::xl(i, 5) / (static_cast<float>(m) / big_m) / qp::ocf(iph)
                       : 0.0f;
        float w = 1.0f;
        const std::string sym = element_of(i, w);
        const float mass = krsl_scattering_chemical_tables::get_atomic_mass(sym) * w;
        cell_mass += static_cast<float>(m) * occup(k) * mass;
        if (print)
            ktr::write_fmt(lst, "(5a,f10.4)", "      -> Atom: ", qp::ntyp(i), ",  Chemical element: ", sym,
                           "  Atomic Mass: ", mass);
    }
    const float b = qp::brindley(iph, 1);
    atz_calc = b != 0.0f ? qp::ocf(iph) * qp::ocf(iph) * cell_mass / b : 0.0f;
}

void get_rotation_matrix_from_info(int n_before, int iph, std::string_view line, m3d::mat3_sp& rot) {
    rot = m3d::mat3_sp{};
    for (int c = 1; c <= 3; ++c) rot(c, c) = 1.0f;
    auto refuse = [&] {
        ktr::write_line(lst, "");
        ktr::write_line(lst, "  => WARNING! The given atom information cannot be used for calculating the rotation matrix");
        ktr::write_line(lst, "     The input line is:" + ktr::trim(line) +
                                 " -> The rotation matrix is fixed to be the unit matrix");
        ktr::write_line(lst, "");
    };
    // The axes and the four atoms, which the control-file reader checked.
    const qm_flipr::frame_atoms_type f = qm_flipr::frame_atoms(n_before, iph, line);
    if (!f.fault.empty()) {
        refuse();
        return;
    }
    const int i1 = f.i1, i2 = f.i2;
    const int i3 = i1 + i2 == 4 ? 2 : (i1 + i2 == 5 ? 1 : 3);
    m3d::vec3_sp frc[4];
    for (int p = 0; p < 4; ++p) frc[p] = position(f.atom[p]);
    // Fractional steps to Cartesian ones: Cr_Orth_cel takes fractional
    // coordinates to the Cartesian frame of the cell.
    const m3d::mat3_sp t = qp::cellp(iph).Cr_Orth_cel;
    m3d::vec3_sp v1 = cartesian_step(t, frc[0], frc[1]);
    m3d::vec3_sp v2 = cartesian_step(t, frc[2], frc[3]);
    const float l1 = norm(v1);
    if (l1 < 1.0e-7f) {
        refuse();
        return;
    }
    v1 = scaled(v1, 1.0f / l1);
    m3d::vec3_sp v3 = m3d::cross_product_sp(v1, v2);
    const float l3 = norm(v3);
    if (l3 < 1.0e-7f) {
        refuse();
        return;
    }
    v3 = scaled(v3, 1.0f / l3);
    v2 = m3d::cross_product_sp(v3, v1);
    for (int c = 1; c <= 3; ++c) {
        rot(c, i1) = v1(c);
        rot(c, i2) = v2(c);
        rot(c, i3) = v3(c);
    }
}

namespace {

// The lower (or upper) cell of the limits of phase iph in pattern ipat is
// a cell: the limits of the reciprocal metric are taken from its metric,
// which a cell without one (a bound of 0 for a length, of 180 for an angle,
// angles that close no cell) leaves at 0, so that a refined length would
// be held beyond its upper bound; a negative bound for a length is no
// cell either (its metric is that of the bound's absolute value).  The run stops at its set-up, before any
// cycle, naming the phase and the cell.
void limit_cell_built(int iph, int ipat, const char* which, const m3d::vec3_sp& l, const m3d::vec3_sp& a,
                      krsl_crystal_metrics::crystal_cell_type& cell) {
    krsl_crystal_metrics::set_crystal_cell(l, a, cell, "AC");
    if (!krsl_crystal_metrics::err_crys) return;
    quelmark_inout::stop_cond(
        ktr::format("(a,i0,a,i0,a,a,a,6(1x,g0.6),a)", " => The limits of the cell of phase ", iph, " in pattern ", ipat,
                    " give ", which, " cell", l(1), l(2), l(3), a(1), a(2), a(3),
                    " that is not a cell (" + ktr::trim(ktr::adjustl(krsl_crystal_metrics::err_crys_mess.view())) +
                        "): the limits of the cell parameters must leave a cell at both ends"),
        1);
}

} // namespace

void set_cell_limits(ktr::array2<qp::log32>& changed) {
    changed.fill(false);
    if (qp::n_patt <= 0 || qp::nrell <= 0) return;
    // Each limit line is converted once: a later visit finds it marked.
    // The limits in cell units are taken before any conversion, so that a
    // later visit of a phase (another pattern) builds its two cells, and
    // keeps in cell_limits, the limits of the control file also for lines
    // that an earlier visit converted.
    ktr::array1<qp::log32> converted{"converted", 1, qp::nrell};
    ktr::array1<float> cell_low{"cell_low", 1, qp::nrell}, cell_high{"cell_high", 1, qp::nrell};
    for (int l = 1; l <= qp::nrell; ++l) {
        const int p = qp::ili(l);
        if (p <= 0 || p > qp::maxparam) continue;
        cell_low(l) = qp::vlim1(p);
        cell_high(l) = qp::vlim2(p);
    }
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat) {
        if (qp::affpat(ipat) == 0) continue;
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            if (!qp::limit_cell(iph)) continue;
            const bool hexagonal = qp::spgr(iph).hexa;
            m3d::vec3_sp l1, a1, l2, a2; // lower and upper cell: lengths and angles
            for (int j = 1; j <= 3; ++j) {
                l1(j) = l2(j) = qp::savec(iph, j, ipat);
                a1(j) = a2(j) = qp::savec(iph, j + 3, ipat);
            }
            // Gamma of hexagonal axes is 120 degrees in both cells whatever
            // its limits; the limits of the file are kept as given, so that
            // the control file is written back with them.
            float gamma_low = a1(3), gamma_high = a2(3);
            bool any = false;
            for (int l = 1; l <= qp::nrell; ++l) {
                const int p = qp::ili(l);
                if (p <= 0 || p > qp::maxparam) continue;
                for (int j = 1; j <= 6; ++j) {
                    if (qp::lpar(iph, 5 + j, ipat) != p) continue;
                    if (!converted(l)) any = true;
                    float lo = cell_low(l), hi = cell_high(l);
                    if (j == 6) {
                        gamma_low = lo;
                        gamma_high = hi;
                    }
                    if (j == 6 && hexagonal) lo = hi = 120.0f;
                    if (j <= 3) {
                        l1(j) = lo;
                        l2(j) = hi;
                    } else {
                        a1(j - 3) = lo;
                        a2(j - 3) = hi;
                    }
                }
            }
            if (!any) continue;
            for (int j = 1; j <= 3; ++j) {
                read_pcr_mod::cell_limits(2 * j - 1, iph) = l1(j);
                read_pcr_mod::cell_limits(2 * j, iph) = l2(j);
                read_pcr_mod::cell_limits(2 * j + 5, iph) = a1(j);
                read_pcr_mod::cell_limits(2 * j + 6, iph) = a2(j);
            }
            read_pcr_mod::cell_limits(11, iph) = gamma_low;
            read_pcr_mod::cell_limits(12, iph) = gamma_high;
            krsl_crystal_metrics::crystal_cell_type lower, upper;
            limit_cell_built(iph, ipat, "a lower", l1, a1, lower);
            limit_cell_built(iph, ipat, "an upper", l2, a2, upper);
            // The internal cell parameters: the reciprocal metric, diagonal
            // and twice the off-diagonal elements (alpha: 2,3; beta: 1,3;
            // gamma: 1,2).
            auto element = [](const krsl_crystal_metrics::crystal_cell_type& c, int j) {
                switch (j) {
                case 1: return c.GR(1, 1);
                case 2: return c.GR(2, 2);
                case 3: return c.GR(3, 3);
                case 4: return 2.0f * c.GR(2, 3);
                case 5: return 2.0f * c.GR(1, 3);
                default: return 2.0f * c.GR(1, 2);
                }
            };
            for (int l = 1; l <= qp::nrell; ++l) {
                const int p = qp::ili(l);
                if (p <= 0 || p > qp::maxparam || converted(l)) continue;
                for (int j = 1; j <= 6; ++j) {
                    if (qp::lpar(iph, 5 + j, ipat) != p) continue;
                    const float e1 = element(lower, j), e2 = element(upper, j);
                    qp::vlim1(p) = std::min(e1, e2);
                    qp::vlim2(p) = std::max(e1, e2);
                    converted(l) = true;
                    changed(iph, ipat) = true;
                    break;
                }
            }
        }
    }
}

void set_calc_mode() {
    static constexpr const char* cmode[19] = {
        "CM_GENERAL",      "CM_NEUTRONS_N",   "CM_NEUTRONS_NM", "CM_NEUTRONS_MIC", "CM_NEUTRONS_RB",
        "CM_XRAYS",        "CM_XRAYS_MIC",    "CM_XRAYS_RB",    "CM_PROFILEMATCH", "CM_GENERAL",
        "CM_PSEUDO_VOIGT", "PV_NEUTRONS_N",   "PV_NEUTRONS_NM", "PV_NEUTRONS_MIC", "PV_NEUTRONS_RB",
        "PV_XRAYS",        "PV_XRAYS_MIC",    "PV_XRAYS_RB",    "PV_PROFILEMATCH"};
    ktr::write_line(lst, " ");
    ktr::fixed_array1<int, 1, qp::NPHT> phmod{};
    qp::calc_mode.fill(0);
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat) {
        if (!qp::optimize) continue;
        bool all_pv = true;
        for (int iph = 1; iph <= qp::nphase; ++iph)
            if (qp::jcontr(iph, ipat) != 0 && qp::npro(iph, ipat) != 7) all_pv = false;
        if (all_pv) qp::calc_mode(ipat) = 10;
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            if (qp::jcontr(iph, ipat) == 0) continue;
            const int npr = qp::npro(iph, ipat);
            const bool simple = qp::isi(iph) == 0 && qp::istr(iph) == 0 && qp::ismo(iph) == 0 &&
                                (npr == 5 || npr == 12 || (npr == 7 && qp::ixunit(ipat) == 0));
            const int jt = qp::jtyp(iph, ipat);
            const bool xray = jt == 0 || jt == 2, neutron = jt == 1 || jt == 3;
            const int kind = qp::jbt(iph);
            int cls = 0;
            if (kind == 0 || std::abs(kind) == 2 || std::abs(kind) == 3)
                cls = xray ? (simple ? 5 : 6) : (neutron ? (simple ? 1 : 3) : 0);
            else if (kind == 4)
                cls = xray ? 7 : (std::abs(jt) == 1 || std::abs(jt) == 3 ? 4 : 0);
            else if (std::abs(kind) == 1)
                cls = 2;
            phmod(iph) = cls;
        }
        bool all1 = qp::nphase > 0, all5 = qp::nphase > 0;
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            all1 = all1 && phmod(iph) == 1;
            all5 = all5 && phmod(iph) == 5;
        }
        if (all1)
            qp::calc_mode(ipat) += 1;
        else if (all5)
            qp::calc_mode(ipat) += 5;
    }
    if (!qp::optimize) {
        ktr::write_line(lst, " => No optimization for routine tasks");
        return;
    }
    ktr::write_line(lst, " => Optimizations for routine tasks applied:");
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat)
        ktr::write_fmt(lst, "(a,i3,2x,a)", " => Calculation mode for patter#: ", ipat,
                       ktr::padded(cmode[std::clamp(qp::calc_mode(ipat), 0, 18)], 15));
    ktr::write_line(lst, " ");
}

void corr_prof(int ipat) {
    const int kind = qp::ityfunc(ipat);
    if (kind != 1 && kind != 2) return;
    const int n = std::min(qp::npcorr(ipat), qp::NPRC);
    auto v = [&](int j) { return static_cast<double>(j <= n ? qp::corrv(j, ipat) : 0.0f); };
    auto s = [&](int j) { return static_cast<double>(j <= n ? qp::corrp(j, ipat) : 0.0f); };
    int skipped = 0;
    for (int i = 1; i <= qp::npts(ipat); ++i) {
        const double x = qp::txv(i, ipat);
        double f = 0.0, var_f = 0.0;
        if (kind == 1) {
            // F = sum v(j) x^(j-1); its variance from the independent
            // coefficients: sum (s(j) x^(j-1))^2.
            double xp = 1.0;
            for (int j = 1; j <= n; ++j) {
                f += v(j) * xp;
                var_f += s(j) * s(j) * xp * xp;
                xp *= x;
            }
        } else {
            if (x <= 0.0) {
                ++skipped;
                continue;
            }
            // F = v1 + v2 L, L = exp(-v3/x^2)/x^5, plus Gaussian terms
            // v(4+2k) exp(-v(5+2k) x^2); first-order propagation of the
            // coefficient variances: dF/dv1 = 1, dF/dv2 = L,
            // dF/dv3 = -v2 L / x^2, dF/dv(4+2k) = g, dF/dv(5+2k) = -v(4+2k) x^2 g.
            const double x2 = x * x;
            const double l = std::exp(-v(3) / x2) / std::pow(x, 5);
            f = v(1) + v(2) * l;
            const double d3 = v(2) * l / x2;
            var_f = s(1) * s(1) + l * l * s(2) * s(2) + d3 * d3 * s(3) * s(3);
            if (n >= 4)
                for (int k = 0; k < (n - 2) / 2; ++k) {
                    const double g = std::exp(-v(5 + 2 * k) * x2);
                    const double d5 = v(4 + 2 * k) * x2 * g;
                    f += v(4 + 2 * k) * g;
                    var_f += g * g * s(4 + 2 * k) * s(4 + 2 * k) + d5 * d5 * s(5 + 2 * k) * s(5 + 2 * k);
                }
        }
        if (!std::isfinite(f) || f == 0.0 || !std::isfinite(var_f)) {
            ++skipped;
            continue;
        }
        // y' = y / F: var(y') = var / F^2 + y^2 var(F) / F^4.
        const double y = qp::y(i, ipat);
        const double f2 = f * f;
        qp::var(i, ipat) = static_cast<float>(qp::var(i, ipat) / f2 + y * y * var_f / (f2 * f2));
        qp::y(i, ipat) = static_cast<float>(y / f);
    }
    if (skipped > 0)
        ktr::write_fmt(lst, "(a,i7,a,i3,a)", " => The intensity correction is not defined at ", skipped,
                       " points of pattern ", ipat, ": their counts are left uncorrected");
}

void triplet(m3d::vec3_sp& a, m3d::vec3_sp& b, m3d::vec3_sp& c, int& ierr) {
    const float la = norm(a);
    if (la < 1.0e-7f) {
        ierr = 1;
        return;
    }
    a = scaled(a, 1.0f / la);
    ierr = 0;
    c = m3d::cross_product_sp(a, b);
    const float lc = norm(c);
    if (lc < 1.0e-7f) {
        ierr = 1;
        return;
    }
    c = scaled(c, 1.0f / lc);
    b = m3d::cross_product_sp(c, a);
}

} // namespace qm_running_output
