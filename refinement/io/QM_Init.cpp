// quelmark_init: the start values of a run.  Whole arrays are set at once;
// a run-time array that is not allocated is empty and so left as it is.
#include "io/QM_Init.h"

#include "platform/KRSL_Platform.h"
#include "model/QM_Cellx.h"
#include "model/QM_Form_Fac_Var.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "model/QM_Prfx.h"

namespace quelmark_init {

using namespace quelmark_params;

namespace {

// Zero, false or blank in every element of each array; an array whose
// elements are not made yet (one the run has not touched) only takes that
// as its start value.
template <class A>
void clear_one(A& a) {
    if constexpr (requires { a.clear_elements(); }) a.clear_elements();
    else a.fill({});
}
template <class... A>
void clear(A&... arrays) {
    (clear_one(arrays), ...);
}
// Zero or false in each scalar.
template <class... S>
void clear_scalars(S&... scalars) {
    ((scalars = S{}), ...);
}

// The arrays of the allocation table (but the phase codes, set in
// init_val5, and the weighting records and the absorption work array, which
// no start value touches), each only when it is allocated.  Just after
// allocate_arrays they hold these values already, and clearing them would
// only touch all their pages.
void clear_run_time_arrays() {
    clear(spec_ref);
    clear(nampar, ili, numpar, jpout, jplim, iana, shf, vlim1, vlim2, vl_ch, deriv, vx, dvx, valx, svalx, rjac);
    clear(irefs, mlt, icod, ihkl);
    clear(ff, phasen, halfl, halfg, gam, ggi, cci, alfi, beti, sl_i, dl_i, asfa, bsfa, fobs, sigm, corr, lp_mult, refs, mhv);
    clear(txv, y, var, yc, bk, kr, iww);
    clear(extrasxinfo);
    clear(tann, tann2, hss, dersto, soluc);
}

// The start values but those of the allocation table.
void module_start_values() {
    quelmark_inout::file_error = false;
    quelmark_inout::density_grid_written.clear();
    quelmark_inout::file_error_mess.clear();
    nphase = 1;
    mcycle = 1;
    nxt = 1;
    ipc.fill(1);
    lastused.fill(109);
    for (long k = 1; k <= N_TERMS; ++k) {
        sa_ylmp(k) = sa_ylmp_type{};
        den_nlm_type& d = den_nlm(k);
        d.ind = 0;
        d.text.clear();
        d.ival.fill(0);
        d.coef.fill(0.0f); // the four reals rval are kept
    }
    clear_scalars(icryg, icry, maxs, mat, jcil, jsy, idum, iasg, ishor, irit, icycle_c, nrell, nlinc, nconfg, nsolu,
                  nscalef, nselr, iswap, np8, nupr, nkfo, n_spher, n_mul);
    clear(iot, ipl, lst1, lst2, lst3, jlkh, jfou, anm, nscat, nsave, iuvw);
    init_val2();
    init_val3();
    init_val4();
    init_val5();
    init_val6();
}

} // namespace

void init_val() {
    module_start_values();
    clear_run_time_arrays();
}

void init_val2() {
    jobtyp.fill(2);
    nprof.fill(7);
    pl_prf.fill(1);
    iabscor.fill(2);
    win_cyc.fill(1);
    thmin.fill(1.0f);
    step.fill(0.02f);
    thmax.fill(150.0f);
    bkpos.fill(40.0f);
    wdt.fill(8.0f);
    cthm.fill(0.91f);
    cnorm.fill(1.0f);
    relax.fill(1.0f);
    eps = 0.1f;
    n_pat_plot = 1;
    lamda.fill(0.0f);
    lamda(1, 1) = 1.54056f;
    lamda(2, 1) = 1.54439f;
    ratio.fill(0.0f);
    ratio(1, 1) = 1.0f;
    ratio(2, 1) = 0.5f;
    clear(quelmark_inout::cry_pat);
    clear(instr, ixunit, ilor, iwgt, istep, icorr, ireso, nori, nexcrg, nbckgd, isbac, nbk_pr, ianaly, iconstep,
          iglmore, numor);
    clear(brea, bref, brefint, disp_ds, multi_phase, single_wave);
    clear(polarp, polarm, read_strf);
    clear(alpsd, sent0, rkk, rlim, rmut, tsamp, fwindow, low_range, high_range, t1_lim, t2_lim, toftet, toftet_i,
          tmv, u, vv, w, ulor, vlor, zero_i, dtt1, dtt2, dtt1t, dtt2t, dtt1_i, dtt2_i, dtt1t_i, dtt2t_i,
          dtt_1overd_i, alfa0_i, alfa1_i, beta0_i, beta1_i, alfa0t_i, alfa1t_i, beta0t_i, beta1t_i, sig0_i, sig1_i,
          sig2_i, sigq_i, betaq_i, gamma0_i, gamma1_i, gamma2_i, xcross_i, wcross_i);
    clear(alow, ahigh, anpr, x_8, p_8, pp_8, pos);
}

void init_val3() {
    p_ph.fill(1);
    max_amplitude.fill(2.0f);
    clear(natom, jbt, isym, ianis, istr, ifurt, ismo, isi, ishif, imore, jview, jdist, jhelix, jsol, jter, ndic,
          nmagc, npari, ndepr, nvk, napcd, napcm, n_bas, n_cmd, nlines_text, iform_fac, layert, lay_subcell,
          stfac_nref, amplitude_constraint, eff_mom, mag_grp);
    clear(mltg, icet, numspg, nlatti, nmagr);
    clear_scalars(n_ireps, mcompl);
    clear(var_compl, icompl, ifirst);
    clear(npro, irf, ipow, num_scale, num_refl, refl_listed, nobserv, nobs);
    clear(ibz, ivec, mvec, dvec, tr, pmag, basr, basi, pdep, pvk, avk, lvk, inv_temp);
    clear(ity, npsc);
    clear(ptr, imagr, ikv, isap, n_t);
    // Three switches of a phase that a run only ever sets: the group built
    // from a fixed list of operators (set by the control-file reader), cell
    // limits (by the set-up) and moments already given in spherical
    // components (by the cycle report).  Left over from an earlier problem
    // of the process (the interactive mode's next problem), they would hold
    // for the same phase slot of the next one: its spherical moments would
    // not be stored, and its magnetic CIF would give the earlier problem's.
    clear(sym_fix, limit_cell, mom_spher_calc);
}

void init_val4() {
    ityfunc.fill(1);
    itycorr.fill(1);
    // (the correction tables, 48 KB each, of which a run reads what its
    // control file gives: an array not made yet takes 1 as its start value)
    corrp.fill_on_use(1.0f);
    corrv.fill_on_use(1.0f);
    dis_max.fill(2.5f);
    jtyp.fill(0);
    jtyp(1, 1) = 2;
    clear(anions, cations, bvs, catod, catoa, cmatom);
    clear(dio, sdio, dioc, isymc, p_dis, transl, p_ang, transla, smo, ssmo, sumacd, sumacm, rmsd, rmsm);
    clear(n_anions, n_cations, tolerance, ang_max);
    clear(cmat, ctmat, fmat, dcon1, dcon2, cone, psh, psz, pst, phi_h, theta_h, chiral, atz, ub_given,
          save_mag_strf, n_domains);
    domains = false;
    clear(brindley, cc4, dlim, jcontr, nref_sp, ph_shift, pref, q_i2, r_braggs, r_lambda, rmua, rmub, rmuc, sumif,
          sumif2, sumif2w, tf1, tf2, tf4, tf6, tf8, tf9, etm1, etm2);
    clear(chi2, cchi2, freed, freed1, npcorr);
    clear(ac, star, dfp, dfpp, sinlam, f, scat, posi, savec, volum, sp_pointers);
}

void init_val5() {
    par.clear_elements(); // (touches no page of an array not made yet)
    par(1, 1, 1) = 0.001f;     // scale
    par(1, 3, 1) = 0.004133f;  // U
    par(1, 4, 1) = -0.007618f; // V
    par(1, 5, 1) = 0.006255f;  // W
    par(1, 15, 1) = 0.018961f; // X
    clear(apar, lpar, glb, aglb, lglb, xl, a, lp, r_f2);
    slcons = false;
    clear(atext, ntyp, atm_info, cel_info, cmd_text, phsnm, page_text, namef, nam, symb, genk,
          quelmark_inout::file_hkl);
    // The run-time arrays, each only when it is allocated (the others of
    // the allocation table in clear_run_time_arrays).
    code_ph.fill_on_use(1);
    clear(bk_pr);
}

void init_val6() {
    clear(r_patt, r_wpatt, cr_patt, cr_wpatt, er_patt, er_wpatt, ecr_patt, ecr_wpatt, scor, dw, qdw, qdw1, devinc,
          edevinc, edw, edstar, dstar, s1, s2, s3, es1, es2, es3, d1, d2, ed1, ed2, eqq1, eqq2, qq1, qq2, yinv, eyinv,
          num, num1, n_st, n_sb, iord1, iord2, rx1, rx11);
    cond = 0.0f;
    clear(alfa0_i, alfa1_i, beta0_i, beta1_i, alfa0t_i, alfa1t_i, beta0t_i, beta1t_i, sig0_i, sig1_i, sig2_i,
          gamma0_i, gamma1_i, gamma2_i, xcross_i, wcross_i);
    clear_scalars(cellx::aa, cellx::b, cellx::c, cellx::alpha, cellx::beta, cellx::gamma);
    clear(cellx::al);
    clear_scalars(form_fac_var::mycycleff, form_fac_var::ifflabel);
    clear(form_fac_var::iform, form_fac_var::xph, form_fac_var::xth, form_fac_var::chi, form_fac_var::uvw,
          form_fac_var::r_1, form_fac_var::r_2, form_fac_var::r_3, form_fac_var::r_4, form_fac_var::r_5,
          form_fac_var::r_6, form_fac_var::d12, form_fac_var::d23, form_fac_var::d30, form_fac_var::exc);
    clear_scalars(prfx::ci, prfx::cd, prfx::d_l, prfx::s_l, prfx::dd, prfx::delta, prfx::twotheta, prfx::twoth0,
                  prfx::tl1, prfx::tl2, prfx::iph, prfx::use_asym, prfx::prfder, prfx::dprdd, prfx::dprde,
                  prfx::dprdg, prfx::dprds, prfx::dprdt);
}

void rebuild_model() {
    deallocate_all();
    read_dimensions();
    if (!allocate_arrays()) write_err(alloc_failed_name, memo); // (its arrays at their start values)
    module_start_values();
}

void write_err(std::string_view name, std::int64_t memory) {
    using quelmark_inout::mess_cons;
    namespace ktr = krsl_text_records;
    mess_cons(ktr::padded(" => Error allocating " + ktr::trim(name), 80));
    // The count right-aligned in ten columns; a count of more digits (the
    // count is kept in 64 bits) is written whole, never as asterisks.
    std::string count = ktr::format("(i10)", static_cast<long long>(memory));
    if (count.find('*') != std::string::npos) count = ktr::format("(i0)", static_cast<long long>(memory));
    mess_cons(ktr::padded("    Already allocated memory: " + count + " bytes", 80));
    mess_cons("    Deallocation of memory and stop proceeds");
    deallocate_all();
    krsl_platform::exit_program(1);
}

} // namespace quelmark_init
