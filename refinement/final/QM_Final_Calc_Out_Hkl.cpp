// qm_final_calc_out: the reflection files of the final pass.
//
// - The reflection-list file of a pattern (<code><tail>.hkl, unit 10), in the
//   column layout of the pattern's Hkl flag: observed and calculated
//   intensities (1), squared structure factors with their sigmas (2, -2, 4;
//   4 is the layout of single-crystal programs, one line per reflection of
//   the first wavelength), complex structure factors (3, -3), moduli with
//   positions, d-spacings and Q (5).  Each phase has its header; Hkl 1
//   separates the phases by a line of eight blanks.  The layouts of
//   observed values (Hkl 1 of a refined pattern, Hkl 4) leave out a
//   reflection that no point of the pattern measures; Hkl 2 lists every
//   reflection, one that no point measures with the sigma it has (0, no
//   observation).  The sigma of an F^2 observed is never written as 0 (at
//   least 0.002 in Hkl 2, 0.0002 in Hkl 4).
// - The reflection file of a profile-matching phase of constant scale
//   (|Jbt| 2; <code><phase><tail>.hkl, unit 16): the extracted intensities
//   (Jbt 2) or moduli (Jbt -2) with their sigmas, positions and widths, in
//   the layout that the reflection-file reader takes back as the list of
//   that phase (Irf 2 or 3).  An extracted value below 0.001 is written as
//   0.001 and a sigma below 0.002 as 0.002, so that the file never gives a
//   weight of zero or infinity.
// - The extracted-intensity file (<code>.sav, unit 11): one block per
//   pattern and run, appended to what the file holds (title, counts,
//   the reflections of the profile-matching phases inside the plotted
//   range, -100).
// - The maximum-entropy files of a phase (Fou +-6): opened through
//   reflections_mod, their reflection lines written by the Fourier rows.
//
// A superspace phase lists its reflections (Hkl 5 and the profile-matching
// file) by the 3 + d indices of their entries in its satellite list, with
// the entry's character (im) and set of q-coefficients (iq).
//
// s = sin(theta)/lambda = 0.5 / d and Q = 2 pi / d; the sigma of F^2 is
// sigma(Iobs) divided by the factors that turn F^2 into an intensity.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Export.h"

namespace qm_final_calc_out {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

constexpr int hkl_unit = 10;
constexpr int matching_unit = 16;
constexpr int sav_unit = 11;
constexpr float two_pi = 6.2831855f;

void stop_on_file_error() {
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
}

bool refined_layout(int i) { return std::abs(qp::jobtyp(i)) < 2 || qp::jobtyp(i) == 4; }

// The first n characters of the phase name, padded.
std::string name_part(int p, std::size_t n) {
    std::string s(qp::phsnm(p).view());
    s.resize(n, ' ');
    return s.substr(0, n);
}

std::vector<float> cell_of(int p, int i) {
    std::vector<float> c;
    for (int k = 1; k <= 6; ++k) c.push_back(qp::savec(p, k, i));
    return c;
}

// The vectors of phase p, "(I3,2X,3F10.5)" each, after their count.  The
// count is that of the vectors (k and -k counted once each as the phase
// holds them), as the reflection-file reader compares it.
void vector_lines(int unit, int p) {
    const int n = std::abs(qp::nvk(p));
    ktr::write_fmt(unit, "(a,i3)", " Number of propagation vectors:", n);
    for (int j = 1; j <= n; ++j)
        ktr::write_fmt(unit, "(i3,2x,3f10.5)", j, qp::pvk(p, j, 1), qp::pvk(p, j, 2), qp::pvk(p, j, 3));
}

// The least sigma a column of three decimals gives (the reflection file of
// a profile-matching phase, the sf2 of Hkl 2): 0.002, never written as 0.
constexpr float least_sigma_of_three_decimals = 0.002f;

// sigma(Iobs) as a sigma of F^2, at least 2e-4 (0.0002 in the four
// decimals of Hkl 4), and at least `least` (the three decimals of Hkl 2): a
// reflection barely measured wrote 0.0000, and every one of a simulated
// pattern, which a program reading the file takes as a weight of 1/0.
float sigma_f2(int i, int p, const pass_reflection_type& v, float least = least_f2_sigma) {
    return std::max(observed_f2_sigma(v.sigma_iobs, v.r, i, p), least);
}

// A reflection of a superspace phase in the reflection files: the 3 + d
// indices of its entry in the phase's satellite list (h k l of its code and
// its harmonic indices) and the entry's two integers im (its character, 0
// nuclear, 1 magnetic, 2 both) and iq (its set of q-coefficients, 0 a main
// reflection), as the list holds them.
struct superspace_row_type {
    std::vector<int> idx;
    int im = 0, iq = 0;
};
superspace_row_type superspace_row(int r, int i, int p, const pass_reflection_type& v) {
    const reflections_mod::harmonics_type hm = reflections_mod::reflection_harmonics(r, i, p);
    superspace_row_type s;
    s.idx = {v.h, v.k, v.l};
    for (int t = 1; t <= hm.count; ++t) s.idx.push_back(hm.m(t));
    s.im = qp::supref(p, i).ref(hm.entry).character;
    s.iq = hm.set;
    return s;
}
// The layout text of the 3 + d indices of superspace phase p.
std::string superspace_indices(int p) { return std::to_string(3 + std::clamp(qp::kinfo(p).nk, 1, 3)) + "i4"; }

// An intensity in w columns of d decimals that a reader of numbers
// separated by blanks takes apart from the field before it: Fw.d where it
// begins with a blank, else a blank and the value in the w - 1 columns
// left, with fewer decimals where needed (ktr::fixed_field).  A minus sign
// sets no field apart here: "-12345.67" after " 466631.9" would read as
// one word.
std::string intensity_apart(float v, int w, int d) {
    const std::string t = ktr::format("(f" + std::to_string(w) + "." + std::to_string(d) + ")", v);
    return t[0] == ' ' ? t : " " + ktr::fixed_field(v, w - 1, d);
}

std::string title_for_files() {
    const std::string t(qp::title.view());
    return ktr::trim(t.rfind("COMM", 0) == 0 ? t.substr(4) : t);
}

} // namespace

// ---- the reflection-list file of a pattern --------------------------------------------------

bool hkl_wanted(int i) { return qp::jlkh(i) != 0 && qp::jlkh(i) != 10; }

void hkl_open(int i) {
    if (ktr::unit_opened(hkl_unit)) ktr::close_unit(hkl_unit);
    qi::openfile(8, i, 0);
    stop_on_file_error();
}

void hkl_close() {
    if (ktr::unit_opened(hkl_unit)) ktr::close_unit(hkl_unit);
}

void hkl_phase_header(int i, int p) {
    const int hkl = qp::jlkh(i);
    if (!hkl_wanted(i) || !ktr::unit_opened(hkl_unit)) return;
    const int u = hkl_unit;
    if (hkl != -2) {
        ktr::write_fmt(u, "(2(a,i3),1x,a15,1x,i6,a,i8,f8.2,a)", " Pattern#", i, " Phase No.:", p, name_part(p, 15),
                       qp::num_refl(p, i), " reflections, N&T: ", qp::numor(i), qp::tsamp(i),
                       "    (The # of eff. reflections may be lower)");
        ktr::write_fmt(u, "(a,6f12.5)", "!  SPGR: " + ktr::trim(qp::symb(p)) + ";  CELL: ", cell_of(p, i));
    }
    const bool k = qp::nvk(p) != 0;
    switch (hkl) {
    case 1:
        ktr::write_line(u, refined_layout(i)
                               ? " Code h   k   l  Mult     D(A)      2T         HW          Iobs       Icalc     io-ic"
                               : "   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )");
        break;
    case 2: ktr::write_line(u, "   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2"); break;
    case -2: ktr::write_line(u, ">  h   k   l          Fwhm         F2 "); break;
    case 3:
    case -3: ktr::write_line(u, "   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code"); break;
    case 4:
        // The format of the rows below (F^2 and sigma in f14.4, the scale
        // code in i4), by which the file is read back as integrated
        // intensities.
        ktr::write_line(u, k ? "(4i4,2f14.4,i4,3f8.0)" : "(3i4,2f14.4,i4,3f8.4)");
        ktr::write_fmt(u, "(f8.4,a)", qp::lamda(1, i), "   0   0");
        if (k) {
            ktr::write_fmt(u, "(i4)", std::abs(qp::nvk(p)));
            for (int j = 1; j <= std::abs(qp::nvk(p)); ++j)
                ktr::write_fmt(u, "(i3,3f10.5)", j, qp::pvk(p, j, 1), qp::pvk(p, j, 2), qp::pvk(p, j, 3));
        }
        break;
    case 5:
        if (k && qp::sup_spc(p)) {
            vector_lines(u, p);
            static const char* const names[3] = {"   m", "   m   n", "   m   n   p"};
            ktr::write_line(u, std::string("   h   k   l") + names[std::clamp(qp::kinfo(p).nk, 1, 3) - 1] +
                                   " Mult im iq  sinTheta/Lambda   S.Factor          2T           D(A)         Q(A-1)  "
                                   "      F^2");
        } else if (k) {
            vector_lines(u, p);
            ktr::write_line(u, "   h   k   l ivk Mult     S.Factor        2T             D(A)        Q(A-1)         F^2");
        } else {
            ktr::write_fmt(u, "(a,f15.4)",
                           "   h   k   l  Mult     S.Factor        2T             D(A)        Q(A-1)         F^2    ATZ:",
                           qp::atz(p));
        }
        break;
    default: break;
    }
}

// The layouts with observed values (Hkl 1 of a refined pattern, 4) leave
// out a reflection that no point measures.  Hkl 2 lists every reflection
// with its F^2 (ff), which a reflection has whether measured or not.
bool hkl_leaves_out_unmeasured(int i) { return (qp::jlkh(i) == 1 && refined_layout(i)) || qp::jlkh(i) == 4; }

void hkl_row(int i, int p, const pass_reflection_type& v) {
    if (!ktr::unit_opened(hkl_unit)) return;
    if (!v.measured && hkl_leaves_out_unmeasured(i)) return;
    const int u = hkl_unit;
    const int r = v.r;
    const int hkl = qp::jlkh(i);
    const int mult = qp::mlt(r, i);
    const int ivk = reflections_mod::reflection_harmonics(r, i).column;
    const float d = qp::refs(r, 4, i);
    const float fwhm = qp::refs(r, 1, i);
    const float ff = qp::ff(r, i);
    const float modulus = std::sqrt(std::fabs(ff));
    const float s = d != 0.0f ? 0.5f / d : 0.0f;
    const float q = d != 0.0f ? two_pi / d : 0.0f;
    const bool k = qp::nvk(p) != 0;
    const bool first = v.code == 1;
    const bool tof = qp::ixunit(i) == 1;
    switch (hkl) {
    case 1:
        if (refined_layout(i)) {
            // The intensities of the nine-column fields (f9.1, f9.2) keep
            // their columns, and a blank before them where the value would
            // fill all nine (from 100000 on with two decimals, or a minus
            // sign from 10000 on) and run into the width before it: fewer
            // decimals then, as a reader of the fixed columns still reads
            // them (intensity_apart).
            if (!k && tof)
                ktr::write_fmt(u, "(i3,3i4,i6,f10.6,2f10.3,3a)", v.code, v.h, v.k, v.l, mult, d, v.pos, fwhm,
                               intensity_apart(v.iobs, 9, 1), intensity_apart(v.icalc, 9, 1),
                               intensity_apart(v.iobs - v.icalc, 9, 1));
            else if (!k)
                ktr::write_fmt(u, "(i3,3i4,i6,f10.6,f10.3,f10.6,3f12.1)", v.code, v.h, v.k, v.l, mult, d, v.pos, fwhm,
                               v.iobs, v.icalc, v.iobs - v.icalc);
            else
                ktr::write_fmt(u, tof ? "(i3,3f8.4,i8,f9.5,2f10.3,2a)" : "(i3,3f8.4,i8,f9.5,f10.3,f10.6,2a)", ivk,
                               v.hh[0], v.hh[1], v.hh[2], mult, d, v.pos, fwhm, intensity_apart(v.iobs, 9, 2),
                               intensity_apart(v.icalc, 9, 2));
        } else if (first) {
            ktr::write_fmt(u, "(3i4,i5,f13.2,f12.4,f12.4,2f10.6)", v.h, v.k, v.l, mult, v.icalc, modulus, v.pos, d, q);
        }
        break;
    case 2:
        // A reflection that no point measures keeps its sigma (0): the
        // least sigma of an observation would give its calculated F^2 the
        // greatest weight in a program that reads the file.
        ktr::write_fmt(u, "(3i4,i8,f10.5,f10.4,f10.5,f12.3,f12.3)", v.h, v.k, v.l, mult, s, v.pos, fwhm, ff,
                       v.measured ? sigma_f2(i, p, v, least_sigma_of_three_decimals)
                                  : intensity_as_f2(v.sigma_iobs, v.r, i, p));
        break;
    case -2: ktr::write_fmt(u, "(3i4,f15.6,f15.4)", v.h, v.k, v.l, fwhm, ff); break;
    case 3:
    case -3:
        if (first)
            ktr::write_fmt(u, "(3i4,i8,3f12.4,f16.4,i5)", v.h, v.k, v.l, mult, qp::asfa(r, i), qp::bsfa(r, i), v.pos,
                           v.icalc, qp::icod(r, i));
        break;
    case 4:
        if (!first) break;
        if (!k)
            ktr::write_fmt(u, "(3i4,2f14.4,a)", v.h, v.k, v.l, ff, sigma_f2(i, p, v), "   1");
        else
            ktr::write_fmt(u, "(4i4,2f14.4,a)", v.h, v.k, v.l, ivk, ff, sigma_f2(i, p, v), "   1");
        break;
    case 5:
        if (!first) break;
        if (!k) {
            ktr::write_fmt(u, "(3i4,i5,f14.5,f14.4,2f14.6,f14.5)", v.h, v.k, v.l, mult, modulus, v.pos, d, q, ff);
        } else if (qp::sup_spc(p)) {
            const superspace_row_type sr = superspace_row(r, i, p, v);
            ktr::write_fmt(u, "(" + superspace_indices(p) + ",i5,2i3,2f14.5,f14.4,2f14.5,f14.5)", sr.idx, mult, sr.im,
                           sr.iq, s, modulus, v.pos, d, q, ff);
        } else {
            ktr::write_fmt(u, "(4i4,i5,f14.5,f14.4,2f14.5,f14.5)", v.h, v.k, v.l, ivk, mult, modulus, v.pos, d, q, ff);
        }
        break;
    default: break;
    }
}

void hkl_phase_end(int i, int) {
    if (qp::jlkh(i) == 1 && ktr::unit_opened(hkl_unit)) ktr::write_line(hkl_unit, "        ");
}

// ---- the reflection file of a profile-matching phase -----------------------------------------

void matching_open(int i, int p) {
    qi::openfile(10, i, p);
    stop_on_file_error();
    const int u = matching_unit;
    ktr::write_fmt(u, "(2(a,i3),1x,a20,a,f9.6,a,6f10.4)", " Pattern#", i, " Phase No.: ", p, name_part(p, 20),
                   " Lambda: ", qp::lamda(1, i), " CELL: ", cell_of(p, i));
    ktr::write_fmt(u, "(2i8,f8.2,3a)", qp::num_refl(p, i), qp::numor(i), qp::tsamp(i), "  SPGr: ",
                   ktr::trim(qp::symb(p)), "  <-- The number of effective reflections may be lower");
    if (qp::nvk(p) != 0) vector_lines(u, p);
}

void matching_row(int i, int p, const pass_reflection_type& v) {
    if (!ktr::unit_opened(matching_unit) || v.code != 1) return;
    const int r = v.r;
    const float value = std::max(v.pm_value, 0.001f);
    const float sigma = std::max(v.pm_sigma, least_sigma_of_three_decimals);
    const float fwhm = qp::refs(r, 1, i);
    if (qp::nvk(p) == 0) {
        ktr::write_fmt(matching_unit, "(3i4,i5,2f15.3,2(1x,f12.4))", v.h, v.k, v.l, qp::mlt(r, i), value, sigma, v.pos,
                       fwhm);
    } else if (qp::sup_spc(p)) {
        const superspace_row_type sr = superspace_row(r, i, p, v);
        const float d = qp::refs(r, 4, i);
        ktr::write_fmt(matching_unit, "(" + superspace_indices(p) + ",i5,2i3,f10.5,2f15.3,2(1x,f12.4))", sr.idx,
                       qp::mlt(r, i), sr.im, sr.iq, d != 0.0f ? 0.5f / d : 0.0f, value, sigma, v.pos, fwhm);
    } else {
        ktr::write_fmt(matching_unit, "(4i4,i5,2f15.3,2(1x,f12.4))", v.h, v.k, v.l,
                       reflections_mod::reflection_harmonics(r, i).column, qp::mlt(r, i),
                       value, sigma, v.pos, fwhm);
    }
}

void matching_close(int i, int p) {
    if (ktr::unit_opened(matching_unit)) ktr::close_unit(matching_unit);
    const int jvi = std::abs(qp::jview(p));
    if (jvi >= 10 && jvi <= 13) reflections_mod::intensity_clusters(pass_sums(p).extracted, p, i);
}

// ---- the maximum-entropy files of a phase ----------------------------------------------------

void dys_mem(int p, int i) {
    dys_mem_close();
    reflections_mod::write_dys_prf(p, i);
    reflections_mod::write_dys_mem(p, i, fourier_mem_unit);
}

void dys_mem_close() {
    if (fourier_mem_unit != 0) reflections_mod::close_dys_mem(fourier_mem_unit);
    fourier_mem_unit = 0;
}

// ---- the extracted-intensity file ------------------------------------------------------------

void sav_open(int i) {
    if (ktr::unit_opened(sav_unit)) ktr::close_unit(sav_unit);
    qi::openfile(9, i, 0);
    stop_on_file_error();
}

void sav_header(int i) {
    ktr::write_line(sav_unit, title_for_files());
    ktr::write_fmt(sav_unit, "(2i8,f8.2)", qp::nphase, qp::numor(i), qp::tsamp(i));
}

void sav_row(int i, int, const pass_reflection_type& v) {
    if (!ktr::unit_opened(sav_unit)) return;
    const int r = v.r;
    ktr::write_fmt(sav_unit, "(4i4,f14.3,f12.4,f12.6)", v.h, v.k, v.l, qp::mlt(r, i), std::max(v.iobs, 0.001f), v.pos,
                   qp::refs(r, 4, i));
}

void sav_close() {
    if (!ktr::unit_opened(sav_unit)) return;
    ktr::write_fmt(sav_unit, "(i4)", -100);
    ktr::close_unit(sav_unit);
}

std::string run_title_text() { return title_for_files(); }

} // namespace qm_final_calc_out
