// qm_output_cycles, the Bragg R-factors of the phases and the Rietveld
// partition they share with the final calculation.
//
// The observed integrated intensity of a powder reflection is not measured:
// the observed counts above background of every point are shared among the
// reflections that reach the point in proportion to their calculated
// contributions (Rietveld 1969; Young, The Rietveld Method, 1993, ch. 1):
//     Iobs = Ic sum_j Omega_j dx_j (y_j - b_j) / yc_j ,
// with Ic the calculated integrated intensity, Omega the normalised peak
// shape and yc_j the calculated Bragg counts of point j.  The cycle report
// (bragg, every cycle) and the final pass over the reflections
// (qm_final_calc_out::final_pass) both take the position, the point window,
// the shape terms and the partition of a reflection from the routines below,
// so that the Bragg R of the last cycle and of the final pass agree on the
// same model.
//
// Reads refs, ff, corr, halfl, gam, sl_i, dl_i, irefs, txv, y, yc, var, kr,
// the pattern and phase settings; writes the current-point record prfx and
// etm1, etm2 of the phase.  Single-threaded.
#pragma once

namespace qm_output_cycles {

// Where reflection r of phase iph in pattern n sits and which points its
// peak reaches.
struct reflection_window_type {
    float pos = 0.0f;   // stored position refs(r, 2, n)
    float h = 0.0f;     // full width at half maximum refs(r, 1, n)
    float hr = 0.0f;    // right-hand width: halfl(r, n) for the split pseudo-Voigt (Npr 11), else h
    float x = 0.0f;     // corrected position: pos + zero + the geometric shift of the x unit
    float left = 0.0f;  // half ranges of the peak on either side of x
    float right = 0.0f;
    bool use_asym = false; // the empirical asymmetry correction applies (2theta below the limit)
    bool skipped = false;  // beyond thmax or inside an excluded region: no window, no result
    int j1 = 1, j2 = 0;    // points of the window, j2 < j1 when it holds none
};

// The position and window of reflection r (phase iph, pattern n); zero is
// the pattern's zero correction glb(1, n) + zero_i(n).  Corrections by the
// x unit: 2theta, the phase zero and the displacement and transparency terms
// (par 95, 96, 97 with glb 2, 3); time of flight, Dtt2 d^2 + Dtt_1overd / d
// with the window widened by the decay lengths ln 4 / alpha and ln 4 / beta
// of the back-to-back exponentials (none for Npr 7; Npr 10 keeps the stored
// position without zero; under a calibration without a linear term pos holds
// those terms already, reflections_mod::tof_listed_position); energy, Dtt2
// d^2.  Sets the prfx fields of the
// reflection (twoth0, tl1, tl2, s_l, d_l, use_asym and the time-of-flight
// shape terms) and etm2 of the split pseudo-Voigt.  The window never leaves
// the points 1 .. npts(n).
reflection_window_type reflection_window(int r, int n, int iph, float zero);

// The shape terms of reflection r that the profile functions read: etm1 of
// the phase (mixing or Pearson VII exponent, as the profile calculation of a
// cycle sets it), the Pearson VII constants, and ci, cd, dd of the
// three-part shapes (Npr 4, -4) on 2theta data.
void reflection_shape(int r, int n, int iph, const reflection_window_type& w);

// The stop of a Pearson VII phase (Npr 6) whose exponent m is below 0.6 at
// one of reflections 1 .. nref of pattern n whose window (with `zero`) is
// not skipped, at the first such reflection in their order, on the calling
// thread, with the line of the listing that gives its m (reflection_shape's
// own stop): called before the thread team computes the shapes, so that
// the line names the same reflection on any number of threads.  The
// caller's shape state is left as it was.
void stop_at_unacceptable_pearson(int n, int iph, int nref, float zero);

// The normalised shape of a reflection at abscissa x, with its window w
// and the shape terms of reflection_shape: on 2theta data the profile
// function at (x - w.x)^2 / H^2 (the right-hand width of Npr 11 after the
// peak) times the empirical asymmetry factor 1 - (Asy1 fa + Asy2 fb) /
// tan(theta) - (Asy3 fa + Asy4 fb) / tan(2 theta) below the asymmetry limit
// (fa, fb of qm_profil::fabzp at (x - w.x) / H; a factor <= 0 becomes
// 1e-4); on time-of-flight data the shape of its profile (7, 9, 10 and 14
// the back-to-back exponentials with the pseudo-Voigt, 7 without the
// exponentials, 13 the Ikeda-Carpenter pulse; any other 0), as the
// summation takes it.  Sets prfx::twotheta and prfx::delta.
float point_shape(int n, int iph, const reflection_window_type& w, float x);

// The partition sums of one reflection over its window.
struct partition_sums_type {
    float sw = 0.0f; // sum of Omega_j dx_j: the fraction of the peak inside the points used
    float sp = 0.0f; // sum of Omega_j dx_j (y_j - b_j) / g_j: Iobs / Ic
    float sv = 0.0f; // sum of var_j (Omega_j dx_j / g_j)^2: the relative variance of Iobs
};

// The sums over the points of the window that have reflections assigned and
// are not excluded, and whose reduced distance (delta / width)^2 is within
// wdt(n)^2.  g_j is the calculated Bragg part of point j: yc(j, n) - b_j when
// yc_has_background (the final calculation), yc(j, n) otherwise (the
// cycles).  Where |g_j| is at most 1e-6 yo_max(n) the point adds its weight
// to sp as if observed and calculated agreed there, and its undivided weight
// to sv.  dx_j is txv(j + 1) - txv(j); the last point of the pattern has no
// following abscissa and takes the spacing before it (the step of a
// one-point pattern), so no abscissa past the data is ever read.
partition_sums_type partition_sums(int n, int iph, const reflection_window_type& w, bool yc_has_background);

// The spacing dx_j of point j of pattern n as the partition uses it.
float point_spacing(int j, int n);

// The per-thread state of the peak-shape functions (the fields of prfx and
// etm1, etm2 of a phase and pattern) as the calling thread holds it: a
// reflection's window and shape set most of it and leave the rest as they
// find it, so a member of the thread team that computes reflections takes
// the caller's state first and computes what the caller alone would.
struct shape_state_type {
    float twotheta, twoth0, delta, tl1, tl2, dd, ci, cd, s_l, d_l;
    bool use_asym, use_hps;
    float tof_alfa, tof_beta, tof_gamma, tof_eta, dspacing, kappa;
    int iph;
    float prfder, dprdt, dprdg, dprde, dprds, dprdd;
    float etm1, etm2;
};
shape_state_type shape_state(int iph, int n);
void take_shape_state(const shape_state_type& s, int iph, int n);

// The intensities of a reflection from its partition sums.
struct partition_result_type {
    float ic = 0.0f;    // calculated integrated intensity |scale ff corr refs(r, 3)|
    float sw = 0.0f;    // sums after their floors: sw >= 1e-8, sp >= 1e-8 (floor_sp tells), sv >= 0
    float sp = 0.0f;
    float sv = 0.0f;
    bool floor_sp = false;
    float icalc = 0.0f; // Ic sw
    float iobs = 0.0f;  // Ic sp (1e-8 when Ic is at most 1e-6)
    float fcalc = 0.0f; // sqrt(|Icalc / refs(r, 3) / scale|), not divided by the phase's ocf
    float fobs = 0.0f;  // sqrt(|Iobs / refs(r, 3) / scale|)
};
partition_result_type partition_result(int r, int n, int iph, const partition_sums_type& s);

// The Bragg R-factors of every phase of every profile pattern in use after
// the shifts of cycle icycle: r_braggs and, for phases with a magnetic
// space group, r_nucs, r_mags, r_pmags; the scaled F^2 of constant-scale
// profile matching.  Integrated-intensity patterns go to their report
// (qm_iterate_calc_cw::cycle_stages.integ_output).  print: the listing lines.
void bragg(bool print, int icycle);

// The magnetic squared structure factor of reflection r of pattern n, which
// the profile calculation keeps above the points of bk (0 when the
// dimensions leave no slot for it).
float magnetic_f2(int r, int n);

} // namespace qm_output_cycles
