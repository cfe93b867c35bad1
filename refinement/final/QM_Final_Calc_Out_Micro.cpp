// qm_final_calc_out: the micro-structure file (<code><phase><tail>.mic,
// unit 29) of a phase in a pattern refined with an instrumental resolution
// file.  For every listed reflection the sample part of the observed widths
// (the observed Gaussian and Lorentzian widths less the instrumental ones)
// is turned into integral breadths in reciprocal-lattice units, the total
// breadth by the formula of T. H. de Keijser, J. I. Langford, E. J.
// Mittemeijer and A. B. P. Vogels, J. Appl. Cryst. 15, 308 (1982); the
// refined size and strain models give the size and strain widths, combined
// by the Thompson-Cox-Hastings pseudo-Voigt, whose integral breadths give
// the apparent size (Scherrer, 1/beta) and the maximum strain (beta d / 2).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Irf.h"
#include "peaks/QM_Micro_Structure.h"
#include "peaks/QM_Voigt.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Util.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int mic = 29;
constexpr float fwhm_sigma = 2.35482f; // FWHM of a Gaussian over its standard deviation

void line(std::string_view text) { ktr::write_line(mic, text); }

// The integral breadth of a pseudo-Voigt of FWHM H and mixing eta: the
// breadths of its Lorentzian (pi H / 2) and Gaussian (sqrt(pi / ln 2) H / 2)
// parts mixed by eta.
float breadth_pv(float h, float eta) { return 0.5f * h / (eta / 3.1415927f + (1.0f - eta) / 2.1289341f); }

// de Keijser et al.: the integral breadth of the Voigt of Gaussian and
// Lorentzian breadths bg and bl, k = bl / (sqrt(pi) bg).
float de_keijser(float bg, float k) {
    return bg / ((-0.88622695f - 0.234f * std::exp(-2.176f * k)) * k + 0.5f * std::sqrt(3.1415927f * k * k + 4.0f));
}

// The instrumental Gaussian FWHM of an instrumental H^2: its root, and
// where U, V, W (or the sigma^2 coefficients of time of flight) make the
// H^2 negative, the negative -sqrt(-H^2), which keeps the H^2 read from it
// (HG^2 = HGo^2 - H^2 of the sample is then the larger) and shows in the
// file that the resolution file gives no width there, where its root would
// be no number.
float instrumental_fwhm(float h2, bool& negative) {
    negative = h2 < 0.0f;
    return negative ? -std::sqrt(-h2) : std::sqrt(h2);
}

// The square of c x, with the sign of x: c^2 H^2 of an instrumental FWHM
// x = HGi as instrumental_fwhm made it.
float signed_square(float c, float x) { return x < 0.0f ? -((c * x) * (c * x)) : (c * x) * (c * x); }

void tch_pair(float hg, float hl, float& h, float& eta) {
    if (std::fabs(hg) + std::fabs(hl) >= 1.0e-6f) {
        pseudo_voigt_mod::tch(hg, hl, h, eta);
    } else {
        h = 0.0f;
        eta = 0.0f;
    }
}

// The average of n values from their sum and the sum of their squares, with
// the standard deviation of their spread; or, for n < 1, why it cannot be
// calculated.
void average_lines(int n, double sum, double sum2, const char* cannot, const char* what, const char* fmt,
                   const char* text) {
    if (n < 1) {
        ktr::write_fmt(mic, "(/,a)", cannot);
        line("  Possible reasons: (1) The broadening of reflections is resolution limited");
        line(std::string("                    (2) No ") + what + " parameter has been refined");
        line("                    (3) The resolution function is not properly given");
        return;
    }
    // In double: the spread of nearly equal values is the small difference
    // of two large sums, which single precision does not resolve.
    const double mean = sum / static_cast<double>(n);
    const double sd = std::sqrt(std::fabs(sum2 / static_cast<double>(n) - mean * mean));
    ktr::write_fmt(mic, fmt, text, static_cast<float>(mean), " (", static_cast<float>(sd), ")");
}

} // namespace

void micro_comment(int phase, int pattern) {
    if (qp::ixunit(pattern) == 1) {
        line("!  MICRO-STRUCTURAL ANALYSIS FROM QUELMARK (Time of Flight)");
        line("!  " + std::string(56, '='));
    } else {
        line("!  MICRO-STRUCTURAL ANALYSIS FROM QUELMARK (Constant Wavelength)");
        line("!  " + std::string(61, '='));
    }
    ktr::write_fmt(mic, "(2(a,i3),1x,a30)", "!  Pattern No:", pattern, " Phase No.: ", phase, qp::phsnm(phase).view());
    line("!  Code of PCR-file: " + std::string(qi::filenam.view()));
    line("!  Date and Time   : " + std::string(quelmark_util::dat_tim.view()));
    for (const char* text : {
             "!  Micro-structural analysis based in the parameters used in the input control file PCR",
             "!  The values are given for each individual reflection in order to take into account"
             " eventual anisotropic broadening",
             "!  In some cases the comment \"<- Resolution limited\" appears, this means that the "
             "reflection is not broadened",
             "!  In such a case the items are: s, HGo, HGi, HLo, HLi, HG^2, HL, h, k, l, ivk",
             "!  If negative values for HG^2 or HL are calculated, the IRF file may be wrong",
             "!   ",
             "!  A summary of Micro-structural model is given at the end of the file.",
             "!  FWHM (HG, HL, ...) are given in the same unit as that of the scattering variable",
             "!  Integral breadths (Beta) are given in reciprocal lattice units (1/angstroms) x 1000",
             "!  Apparent sizes are given in the same units as lambda (angstroms) (Scherrer Formula)",
             "!  Strains are given in %% (x 10000) (Strain= e = 1/2 * beta * d)",
             "!  The strain here correspond to 1/4 of the apparent strain defined by Stokes and Wilson",
             "!  It is the so-called Maximum (upper limit) strain, related by a constant factor to the ",
             "!  root-mean-square-strain (RMSS). In case of Gaussian distribution; e(RMS)=SQRT(2/pi) e ",
             "!",
             "!  An apparent size equal to 99999 means no size broadening",
             "!  The following items are output:",
             "!     s=1/d : reciprocal distance,   HGo, HGi: observed and instrumental Gaussian FWHM    ",
             "!                                    HLo, HLi: observed and instrumental Lorentzian FWHM    ",
             "!     betaG, betaL, beta: Gaussian, Lorentzian and total Sample Integral Breadth   ",
             "!      ",
             "!     \"beta\" is calculated using the De Keijser formula (J.Appl.Cryst. 1982, 15, 308-31)  ",
             "!     For internal calculations we use beta_TCH  (see below)  ",
             "!      ",
             "!     betaVo, HpVo,  eta: Integral Breadth, FWHM and eta values of the total observed profile",
             "!      ",
             "!     The apparent sizes/strains are calculated for each reflection using the formula:  ",
             "!      ",
             "!      App-size (Angstroms) =  1/(Beta-size)",
             "!      Max-strain (%%) =  1/2 (Beta-strain) * d(hkl) = 1/4 eta(app-strain Stokes-Wilson)",
             "!      ",
         })
        line(text);
    const int unit = qp::ixunit(pattern);
    if (unit == 0 || unit == 1) {
        line("!      (Beta-size) is obtained from the size parameters contributing to the FWHM:");
        line(unit == 0 ? "!              FWHM^2 (G-size) = Hgz^2 = IG/cos^2(theta)"
                       : "!              FWHM^2 (G-size) = Hgz^2 = Iso_gsiz d^4");
        line(unit == 0 ? "!              FWHM   (L-size) = Hlz   = ( Y + F(Sz))/cos(theta) "
                       : "!              FWHM   (L-size) = Hlz   = (Iso_Lsize + F(Sz))d^2 ");
        line("!     (Beta-strain) is obtained from the strain parameters contributing to the FWHM: ");
        line(unit == 0 ? "!              FWHM^2 (G-strain) = Hgs^2 = (U+[(1-z)DST]^2) tan^2(theta) "
                       : "!              FWHM^2 (G-strain) = Hgs^2 =  (Iso_gstr+[(1-z)DST]^2) d^2  ");
        line(unit == 0 ? "!              FWHM   (L-strain) = Hls   = (X+ z DST) tan(theta) "
                       : "!              FWHM   (L-strain) = Hls   =  (Iso_Lstr+ z DST) d ");
    }
    for (const char* text : {
             "!      ",
             "!       In both cases (H,eta) are calculated from TCH formula and then Beta-pV is calculated",
             "!                beta-pV= 0.5*H/( eta/pi+(1.0-eta)/sqrt(pi/Ln2))",
             "!      ",
             "!      The standard deviations appearing in the global average apparent size and strain is",
             "!      calculated using the different reciprocal lattice directions. ",
             "!      It is a measure of the degree of anisotropy, not of the estimated error!",
             "!      ",
         })
        line(text);
    line("!    s=1/d     HGo       HGi       HLo       HLi       betaG     betaL      beta    betaVo"
         "  App-size Max-strain    h     k     l  twtet/TOF   HpVo     eta     Icalc     Iobs   Beta_TCH");
}

micro_reflection_type micro_analysis(int pattern, int reflection) {
    const int n = pattern, r = reflection;
    micro_reflection_type m;
    const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
    const int ph = c.phase;
    m.h = c.h;
    m.k = c.k;
    m.l = c.l;
    // A satellite (of a propagation vector, or an entry of a superspace
    // phase's satellite list with a harmonic index) is written at its real
    // scattering vector.
    const reflections_mod::harmonics_type hm = reflections_mod::reflection_harmonics(r, n, ph);
    m.satellite = hm.column;
    auto par = [&](int k) { return qp::par(ph, k, n); };
    const krsl_math_3d::mat3_sp g = qm_micro_structure::reciprocal_metric(ph, n);
    const krsl_math_3d::vec3_sp hv = reflections_mod::harmonic_vector(r, n, hm);
    m.real_indices = qp::nvk(ph) != 0 && hm.satellite();
    for (int j = 1; j <= 3; ++j) m.hh[j - 1] = hv(j);

    const float d = qp::refs(r, 4, n);
    m.s = 1.0f / d;
    const float ss = m.s * m.s;
    const int unit = qp::ixunit(n);
    if (unit == 0) {
        m.hgo = qp::halfg(r, n);
        m.hgi = instrumental_fwhm(qp::ggi(r, n), m.negative_instrumental);
        m.hli = qp::cci(r, n);
    } else if (unit == 1) {
        m.hgo = fwhm_sigma * std::sqrt(qp::halfg(r, n));
        // The instrumental variance and Lorentzian FWHM the refinement adds
        // to the reflection: those of a table of the resolution file (ggi,
        // cci; 0 without one) and the SIGMA and GAMMA lines, Sig-0 + Sig-Q d
        // + Sig-1 d^2 + Sig-2 d^4 and Gam-0 + Gam-1 d + Gam-2 d^2.
        m.hgi = fwhm_sigma * instrumental_fwhm(qp::ggi(r, n) + (qp::sig2_i(n) * d * d + qp::sig1_i(n)) * d * d +
                                                   qp::sigq_i(n) * d + qp::sig0_i(n),
                                               m.negative_instrumental);
        m.hli = qp::cci(r, n) + qp::gamma1_i(n) * d + qp::gamma0_i(n) + qp::gamma2_i(n) * d * d;
    } else {
        m.hgo = qp::halfg(r, n);
    }
    m.hlo = qp::halfl(r, n);
    m.hg2 = m.hgo * m.hgo - signed_square(1.0f, m.hgi);
    m.hl = m.hlo - m.hli;
    m.hpvo = qp::refs(r, 1, n);
    m.position = unit == 1 ? reflections_mod::tof_listed_position(r, n, qp::npro(ph, n)) : qp::refs(r, 2, n);
    m.eta = qp::gam(r, n);

    float beta_tch = 0.0f;
    if ((m.hg2 > 1.0e-5f && m.hl >= 0.0f) || (m.hl > 1.0e-5f && m.hg2 >= 0.0f)) {
        float h = 0.0f, eta = 0.0f;
        pseudo_voigt_mod::tch(std::sqrt(std::fabs(m.hg2)), m.hl, h, eta);
        beta_tch = breadth_pv(h, eta);
    }
    if (m.hg2 <= 0.0f && m.hl <= 0.0f) {
        m.resolution_limited = true;
        m.no_size = m.no_strain = true;
        return m;
    }
    float dst2 = 0.0f, fsz = 0.0f;
    qm_micro_structure::strain(n, r, hv, ph, dst2, ss, g);
    qm_micro_structure::sizef(n, reflections_mod::satellite_set(n, r, ph), 1, hv, ph, fsz, ss, g);
    const bool special = static_cast<bool>(qp::spec_ref(r, n)) && unit != 1;
    const float e3 = special ? par(qp::icod(r, n) + 3) : 0.0f;
    const float e4 = special ? par(qp::icod(r, n) + 4) : 0.0f;
    const float z = par(33);

    float hgs = 0.0f, hls = 0.0f, hgz = 0.0f, hlz = 0.0f, f = 0.0f;
    if (unit == 0) {
        const float theta = 0.5f * m.position * 0.017453292f;
        const float t = std::tan(theta), cs = std::cos(theta);
        hgs = t * std::sqrt(std::fabs(e3 + (1.0f - z) * (1.0f - z) * dst2 + par(3)));
        hls = (z * std::sqrt(std::fabs(dst2)) + par(15)) * t;
        hgz = std::sqrt(std::fabs(par(34))) / cs;
        hlz = (e4 + fsz + par(16)) / cs;
        f = cs / qp::lamda(1, n);
        m.beta_g = f * std::sqrt(std::fmax(0.0f, (0.018578455f * m.hgo) * (0.018578455f * m.hgo) -
                                                    signed_square(0.018578455f, m.hgi)));
        m.beta_l = f * std::fmax(0.0f, 0.027415568f * m.hl);
        f *= 0.017453292f;
        m.beta = m.beta_l;
        if (m.beta_g > 1.0e-6f) m.beta = de_keijser(m.beta_g, std::fabs(m.beta_l / (1.7724539f * m.beta_g)));
    } else if (unit == 1) {
        const float d2 = d * d;
        hgs = fwhm_sigma * std::sqrt(std::fabs(((1.0f - z) * (1.0f - z) * dst2 + par(16) + par(4)) * d2));
        hls = d * (par(49) + par(47) + fwhm_sigma * z * std::sqrt(std::fabs(dst2)));
        hgz = fwhm_sigma * d2 * std::sqrt(std::fabs(par(34) + par(3)));
        hlz = (par(50) + par(46) + fsz) * d2;
        f = 1.0f / (std::fabs(qm_micro_structure::tof_breadth_slope(n, d)) * d2); // (|dT/dd|, as the size takes)
        m.beta_l = f * std::fmax(0.0f, 1.5707964f * m.hl);
        m.beta_g = f * std::sqrt(std::fabs((1.0644671f * m.hgo) * (1.0644671f * m.hgo) -
                                           signed_square(1.0644671f, m.hgi)));
        if (m.beta_g <= 1.0e-8f) {
            m.beta = m.beta_l;
        } else {
            const float k = m.beta_l / (1.7724539f * m.beta_g);
            m.beta = k <= 0.0f ? 0.0f : de_keijser(m.beta_g, k);
        }
    } else {
        // No breadths in another abscissa: nothing is written or summed.
        m.other_unit = true;
        return m;
    }
    float hs = 0.0f, etas = 0.0f, hz = 0.0f, etaz = 0.0f;
    tch_pair(hgs, hls, hs, etas);
    tch_pair(hgz, hlz, hz, etaz);
    m.beta_vo = f * breadth_pv(m.hpvo, m.eta);
    m.beta_tch = f * beta_tch;
    const float beta_size = f * breadth_pv(hz, etaz);
    const float beta_strain = f * breadth_pv(hs, etas);
    // A negative Lorentzian width of the size (or strain) terms, from a
    // refined parameter gone negative, has no TCH width and its breadth is
    // not a number: the size (strain) is written as such and left out of the
    // averages, not shown as the 99999 (0) of a reflection without that
    // broadening.
    if (beta_size >= 1.0e-5f) {
        m.size = 1.0f / beta_size;
    } else {
        m.size = std::isnan(beta_size) ? beta_size : 99999.0f;
        m.no_size = true;
    }
    if (beta_strain >= 1.0e-5f) {
        m.strain = 10000.0f * 0.5f * beta_strain / m.s;
    } else {
        m.strain = std::isnan(beta_strain) ? beta_strain : 0.0f;
        m.no_strain = true;
    }
    for (float* b : {&m.beta_g, &m.beta_l, &m.beta, &m.beta_vo, &m.beta_tch}) *b *= 1000.0f;
    return m;
}

void micro_structure(int pattern, int reflection, float icalc, float iobs, double& size_sum, double& strain_sum,
                     double& size2_sum, double& strain2_sum, int& no_size, int& no_strain) {
    no_size = no_strain = 0;
    const micro_reflection_type m = micro_analysis(pattern, reflection);
    if (m.other_unit) return;
    if (m.resolution_limited) {
        ktr::write_fmt(mic, "(7f8.4,3i6,i6,a)", m.s, m.hgo, m.hgi, m.hlo, m.hli, m.hg2, m.hl, m.h, m.k, m.l,
                       m.satellite, " <- Resolution limited");
        no_size = no_strain = 1;
        return;
    }
    if (m.no_size) {
        no_size = 1;
    } else {
        size_sum += m.size;
        size2_sum += static_cast<double>(m.size) * m.size;
    }
    if (m.no_strain) {
        no_strain = 1;
    } else {
        strain_sum += m.strain;
        strain2_sum += static_cast<double>(m.strain) * m.strain;
    }
    const std::string indices = m.real_indices ? "3f6.2" : "3i6";
    const std::string place = qp::ixunit(pattern) == 1 ? "f14.4,2f10.4" : "3f8.4";
    const std::string fmt = "(9f10.4,f10.2,f10.4," + indices + ",2x," + place + ",2f10.2,f10.4)";
    const float widths[] = {m.s, m.hgo, m.hgi, m.hlo, m.hli, m.beta_g, m.beta_l, m.beta, m.beta_vo, m.size, m.strain};
    const float tail[] = {m.position, m.hpvo, m.eta, icalc, iobs, m.beta_tch};
    if (m.real_indices)
        ktr::write_fmt(mic, fmt, std::vector<float>(std::begin(widths), std::end(widths)), m.hh[0], m.hh[1], m.hh[2],
                       std::vector<float>(std::begin(tail), std::end(tail)));
    else
        ktr::write_fmt(mic, fmt, std::vector<float>(std::begin(widths), std::end(widths)), m.h, m.k, m.l,
                       std::vector<float>(std::begin(tail), std::end(tail)));
}

// ---- the file of a phase ------------------------------------------------------------------------

void micro_open(int phase, int pattern, micro_sums_type& sums) {
    sums = micro_sums_type{};
    qi::openfile(24, pattern, phase);
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    micro_comment(phase, pattern);
}

// The first reflection of a file whose instrumental Gaussian H^2 is
// negative: said at the line of the resolution file that gave it, on the
// console and in the listing, once for the file.
void negative_instrumental_width(int pattern, int phase, const micro_reflection_type& m) {
    const bool tof = qp::ixunit(pattern) == 1;
    const float h2 = m.hgi * m.hgi;
    const std::string indices = m.real_indices ? ktr::format("(f0.3,1x,f0.3,1x,f0.3)", m.hh[0], m.hh[1], m.hh[2])
                                               : ktr::format("(i0,1x,i0,1x,i0)", m.h, m.k, m.l);
    qi::mess_cons_and_listing(ktr::position_message(
        {qi::fileres(pattern).trimmed(), instrumental_resolution::gauss_line(pattern)},
        ktr::format("(a,i0,a,f0.4,a,g0.4,a)",
                    "WARNING: the instrumental Gaussian width it gives is no number at the reflection " + indices +
                        " of phase ",
                    phase, tof ? " (TOF = " : " (2theta = ", m.position, ", HGi^2 = -", h2,
                    "): " + qi::output_name(qi::output_kind::microstructure, pattern, phase) +
                        " writes HGi = -sqrt(-HGi^2) for it and the reflections like it" +
                        (tof ? " (check the SIGMA line)" : " (check U, V and W)")),
        400));
}

void micro_add(int pattern, int reflection, float icalc, float iobs, micro_sums_type& sums) {
    int no_size = 0, no_strain = 0;
    const micro_reflection_type m = micro_analysis(pattern, reflection);
    if (m.negative_instrumental && !sums.negative_instrumental_said) {
        sums.negative_instrumental_said = true;
        negative_instrumental_width(pattern, reflections_mod::decode_irefs(qp::irefs(reflection, pattern)).phase, m);
    }
    micro_structure(pattern, reflection, icalc, iobs, sums.size, sums.strain, sums.size2, sums.strain2, no_size,
                    no_strain);
    if (no_size != 1) {
        ++sums.n_size;
        sums.size_largest = std::max(sums.size_largest, m.size);
        if (m.size < 15000.0f) sums.size_below = std::max(sums.size_below, m.size);
    }
    if (no_strain != 1) ++sums.n_strain;
}

void micro_close(int phase, int pattern, const micro_sums_type& sums) {
    if (qp::npro(phase, pattern) == 7 || qp::ixunit(pattern) == 1) {
        average_lines(sums.n_size, sums.size, sums.size2, "  Average apparent size cannot be calculated (no size broadening)! ",
                      "size", "(/,2(a,f9.2),a)", "  Average apparent size   and standard deviation (anisotropy): ");
        average_lines(sums.n_strain, sums.strain, sums.strain2, "  Average apparent strain cannot be calculated! ",
                      "strain", "(2(a,f9.4),a)", "  Average maximum strain and standard deviation (anisotropy): ");
    }
    ktr::flush_unit(mic);
    ktr::close_unit(mic);
    if (std::abs(qp::jview(phase)) == 5) {
        if (sums.n_size >= 1) gen_sizef(phase, pattern, size_ceiling(sums.size_below, sums.size_largest));
        if (sums.n_strain >= 1) gen_strainf(phase, pattern);
    }
}

} // namespace qm_final_calc_out
