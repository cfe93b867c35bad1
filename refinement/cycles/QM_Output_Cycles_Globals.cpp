// qm_output_cycles: the global items of a pattern in the cycle report: the
// update of its 400 items, the wavelength and ratio it adopts, the
// microabsorption guard, the zero point and conversion constants, and the
// background sections of every background model (see QM_Output_Cycles.h).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

using detail::listing;
using detail::put;
using detail::put_line;
using detail::stage;
using detail::summary;

namespace {

// Gives the slot's value by copy, so a change has to be written through qp::glb; a later g(j, k)
// then reads the changed value.
float g(int j, int k) { return qp::glb(j, k); }

// The microabsorption guard: P0 above 1, then the first negative item of
// 10, 11, 12, set back to its value before this cycle's shift with its
// multiplier halved.  `before` holds the values of slots 10..12 before the
// update (so that a clamped shift of a limited parameter is undone exactly).
void microabsorption_guard(int k, const float before[3]) {
    // The index j - 10 fits only slots 10 to 12, the three values held in before. Only the value
    // and its multiplier change; the shift and sigma of the slot stay those of the rejected step.
    auto set_back = [&](int j) {
        qp::glb(j, k) = before[j - 10];
        qp::aglb(j, k) *= 0.5f;
    };
    // A P0 of 0.9 shifted to 1.1 goes back to 0.9, and a multiplier of 1 becomes 0.5. The test
    // undoes the shift of this cycle and does not clip to 1. It comes before the loop, so slot 10
    // is tested for a negative value after it has been restored.
    if (qp::glb(10, k) > 1.0f) {
        set_back(10);
        qi::mess_cons(" Warning! Microabsorption parameter P0 > 1, fixed to previous value !");
        // The warnings go to the listing whatever st.print says, so a reset in a cycle that is not
        // printed still leaves a trace.
        put_line(listing, "");
        put_line(listing, " ----> Warning! Microabsorption parameter P0 >1 !");
        put_line(listing, "       Program is fixing P0 to previous value (s.d. unreliable)");
    }
    for (int j = 10; j <= 12; ++j) {
        if (!(qp::glb(j, k) < 0.0f)) continue;
        set_back(j);
        qi::mess_cons(" Warning! Some microabsorption parameter < 0");
        qi::mess_cons(" Program is fixing such parameters to previous values! ");
        put_line(listing, "");
        put_line(listing, " ----> Warning! Some microabsorption parameter is negative!");
        put_line(listing, "    Program is fixing such parameters to previous values (s.d. unreliables)");
        break;
    }
}

// A refined calibration whose Dtt1 now carries it, or no longer does
// (qm_micro_structure::tof_linear_term_dominates): the sample broadenings
// are turned from d into times by another factor from this cycle on, and
// the positions the outputs give take or drop the other terms, so the
// listing names the change at the line of Dtt1 rather than let the
// results move without a word.
void linear_term_change(int k, bool carried) {
    // The caller has already stored the new constants, so qp::dtt1(k) is the full new value here,
    // while glb(2, k) below is only the refined offset from the starting value.
    const std::string what =
        carried ? ktr::format("(a,i0,a,g0.6,a)", "the refined Dtt1 of pattern ", k, " (", qp::dtt1(k),
                              ") is now small against the other terms of the calibration: the sample broadenings "
                              "are turned into times by its whole slope, no longer by Dtt1 alone")
                : ktr::format("(a,i0,a,g0.6,a)", "the refined Dtt1 of pattern ", k, " (", qp::dtt1(k),
                              ") now carries the calibration: the sample broadenings are turned into times by Dtt1 "
                              "alone, no longer by the whole slope of the calibration");
    put_line(listing, "");
    put_line(listing, qi::control_line_warning(qi::value_line(qp::glb(2, k)), what));
}

// Reports slots 2 and up under the meaning they have for the unit of the pattern: 1 time of
// flight, 2 energy, otherwise angles. For the first two it also rebuilds the working constants
// from the slots, so it has to run after the slots have been updated, and in every cycle, printed
// or not.
void conversion_constants(int k, const cycle_state_type& st) {
    if (qp::ixunit(k) == 1) {
        const char* text[] = {" => T.O.F.- dtt1       (    TOFo=dtt1*dsp     ):",
                              " => T.O.F.- dtt2       (TOF=TOFo+dtt2*dsp*dsp ):",
                              " => T.O.F.- dtt_1OverD (TOF=TOF+dtt_1overD/dsp):"};
        // Throughout, the listing gets value, shift and sigma (g, sy, sz), while the summary of
        // the final call leaves out the shift.
        if (st.print) {
            put_line(listing, "");
            for (int j = 2; j <= 4; ++j) put(listing, "(a,3f10.2)", text[j - 2], g(j, k), sy(j), sz(j));
        }
        if (st.final_call) {
            put_line(summary, "");
            for (int j = 2; j <= 4; ++j) put(summary, "(a,2f10.2)", text[j - 2], g(j, k), sz(j));
        }
        // (a calibration of three zeros is none yet: it gives no d and is
        // refused before a cycle)
        const bool known = qp::dtt1(k) != 0.0f || qp::dtt2(k) != 0.0f || qp::dtt_1overd(k) != 0.0f;
        // Has to be asked before the three assignments below, because the same question is put
        // again after them and the two answers are compared.
        const bool carried = qm_micro_structure::tof_linear_term_dominates(k);
        // The slot holds an offset and dtt1_i the starting constant: 5000 with an offset of 1.25
        // gives 5001.25. The sum is formed afresh each time, not added to the last dtt1, so
        // calling this twice with the same slots changes nothing.
        qp::dtt1(k) = g(2, k) + qp::dtt1_i(k);
        qp::dtt2(k) = g(3, k) + qp::dtt2_i(k);
        qp::dtt_1overd(k) = g(4, k) + qp::dtt_1overd_i(k);
        // Without the test of known, a calibration going from three zeros to its first values
        // could be reported as a change of regime.
        if (known && carried != qm_micro_structure::tof_linear_term_dominates(k)) linear_term_change(k, carried);
        // Profile 10 adds the thermal branch of the calibration. Slots 4 to 8 pair with thermal[0]
        // to thermal[4]; of these only 5 and 6 feed working constants in this block, and 7 and 8
        // are just reported.
        if (qp::nprof(k) == 10) {
            const char* thermal[] = {" => T.O.F.- Zero-Thermal component      :",
                                     " => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):",
                                     " => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):",
                                     " => T.O.F.- X-cross-over (in 1/dsp)     :",
                                     " => T.O.F.- Width of cross-over in  dsp :"};
            for (int j = 4; j <= 8; ++j) {
                if (st.print) put(listing, "(a,3f10.4)", thermal[j - 4], g(j, k), sy(j), sz(j));
                if (st.final_call) put(summary, "(a,2f10.4)", thermal[j - 4], g(j, k), sz(j));
            }
            qp::dtt1t(k) = g(5, k) + qp::dtt1t_i(k);
            qp::dtt2t(k) = g(6, k) + qp::dtt2t_i(k);
        }
        return;
    }
    // Energy data use the same offset scheme: dtt1 and dtt2 carry StE1 and StE2 here. The third
    // constant and the check of the linear term belong to time of flight alone.
    if (qp::ixunit(k) == 2) {
        const char* text[] = {" => Energy-StE1 (       Eo=StE1*s       ):", " => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):"};
        if (st.print) {
            put_line(listing, "");
            for (int j = 2; j <= 3; ++j) put(listing, "(a,3f12.5)", text[j - 2], g(j, k), sy(j), sz(j));
        }
        if (st.final_call) {
            put_line(summary, "");
            for (int j = 2; j <= 3; ++j) put(summary, "(a,2f12.5)", text[j - 2], g(j, k), sz(j));
        }
        qp::dtt1(k) = g(2, k) + qp::dtt1_i(k);
        qp::dtt2(k) = g(3, k) + qp::dtt2_i(k);
        return;
    }
    // For the remaining units slots 2 and 3 are angular shifts that are only reported here, with
    // no working copy to refresh. The flag disp_ds changes the wording of the cosine line, not its
    // value.
    const char* cos_text = qp::disp_ds(k) ? " => Cos(2theta)-shift parameter : " : " => Cos( theta)-shift parameter : ";
    const char* sin_text = " => Sin(2theta)-shift parameter : ";
    if (st.print) {
        put_line(listing, "");
        put(listing, "(a,3f8.4)", cos_text, g(2, k), sy(2), sz(2));
        put(listing, "(a,3f8.4)", sin_text, g(3, k), sy(3), sz(3));
    }
    if (st.final_call) {
        put(summary, "(a,2f8.4)", cos_text, g(2, k), sz(2));
        put(summary, "(a,2f8.4)", sin_text, g(3, k), sz(3));
    }
}

} // namespace

// Applies the shifts of the cycle to the global slots of pattern k, then adopts, guards and
// reports them. The order matters: the old values of slots 10 to 12 are saved before the update,
// the microabsorption guard and background resets run before their values are printed, and the
// R-factor report comes last.
void global_parameters(int k, cycle_state_type& st) {
    const float before[3] = {qp::glb(10, k), qp::glb(11, k), qp::glb(12, k)};
    // Every slot is updated whatever the model of the pattern. The slot number j is handed on, and
    // the reports below read sy and sz by that same number.
    for (int j = 1; j <= quelmark_params::NGL; ++j)
        update_value(qp::glb(j, k), qp::aglb(j, k), qp::lglb(j, k), relax_class::global, j, st);
    for (int u : {listing, summary}) {
        if (!(u == listing ? st.print : st.final_call)) continue;
        put_line(u, "");
        put(u, "(a,i3)", " ==> GLOBAL PARAMETERS FOR PATTERN#", k);
        put_line(u, "");
    }
    // Laue patterns leave here after the update and the headings: the wavelength, microabsorption,
    // background, conversion and R-factor steps below are not run for them.
    if (qp::ixunit(k) == 10) {
        stage(report_stages.laue_params, "the Laue pattern parameters of a cycle")(k, st);
        return;
    }
    const bool lambda_refined = qp::lglb(9, k) != 0;
    const bool ratio_refined = qp::lglb(13, k) != 0;
    // A refined value of zero or less is not adopted, so lamda keeps its last usable wavelength,
    // though the reports below still show the slot as refined. With a single wavelength the second
    // entry follows the first, keeping the two equal.
    if (lambda_refined && g(9, k) > 0.0f && qp::ixunit(k) == 0) {
        qp::lamda(1, k) = g(9, k);
        if (qp::single_wave(k)) qp::lamda(2, k) = g(9, k);
    }
    // Time of flight and energy: slot 9 is the bank's 2 sin(theta); the
    // angle in degrees that the rewritten control file and the reports give
    // follows it.
    if (lambda_refined && qp::ixunit(k) != 0 && std::fabs(g(9, k)) <= 2.0f)
        qp::toftet(k) = 2.0f * krsl_math_general::asind_sp(0.5f * g(9, k));
    // As with the wavelength, only a positive ratio replaces the one in use.
    if (ratio_refined && g(13, k) > 0.0f) qp::ratio(2, k) = g(13, k);
    if (st.print) {
        put_line(listing, "");
        put(listing, "(a,3f10.4)", " => Zero-point: ", g(1, k), sy(1), sz(1));
        if (lambda_refined) put(listing, "(a,3f10.6)", " => Refined wavelength (Lambda1): ", g(9, k), sy(9), sz(9));
        if (ratio_refined) put(listing, "(a,3f10.6)", " => Refined ratio(Lamba2/Lambda1): ", g(13, k), sy(13), sz(13));
    }
    // iglmore is a combined choice: 1 is microabsorption, 2 the additional background profiles
    // tested in background_parameters, and 3 both.
    const bool micro = qp::iglmore(k) == 1 || qp::iglmore(k) == 3;
    if (micro) {
        // Called outside the print test, so the limits hold in silent cycles too, and ahead of the
        // output, so the listing and summary show the restored values.
        microabsorption_guard(k, before);
        if (st.print)
            put(listing, "(/a/3(1x,3f12.5/))", " => Microabsorption parameters ==> ", g(10, k), sy(10), sz(10),
                g(11, k), sy(11), sz(11), g(12, k), sy(12), sz(12));
    }
    if (st.final_call) {
        put_line(summary, "");
        put(summary, "(a,2f10.4)", " => Zero-point: ", g(1, k), sz(1));
        if (lambda_refined) put(summary, "(a,2f10.6)", " => Refined wavelength (Lambda1): ", g(9, k), sz(9));
        if (ratio_refined) put(summary, "(a,2f10.6)", " => Refined ratio(Lamba2/Lambda1): ", g(13, k), sz(13));
        if (micro)
            put(summary, "(/a/3(29x,2f12.5/))", " => Microabsorption parameters ==> ", g(10, k), sz(10), g(11, k),
                sz(11), g(12, k), sz(12));
        if (qp::jcil > 0) rpa_global_records(k, sz);
    }
    background_parameters(k, st);
    conversion_constants(k, st);
    stage(report_stages.write_r_factors, "the R-factor report of a pattern")(k, st.print, st.final_call, st.icycle,
                                                                              taf);
}

// ---- background ---------------------------------------------------------------------------------------

namespace {

// Slots lo..hi under a heading: the listing with value, shift and sigma,
// the summary with value and sigma (and a closing line of one blank).
void headed_slots(int k, int lo, int hi, const cycle_state_type& st, const char* list_head, const char* sum_head,
                  const char* list_fmt, const char* sum_fmt, bool closing_blank) {
    // With hi below lo the heading is written with no lines under it. The closing blank goes to
    // the summary only.
    if (st.print) put_line(listing, list_head);
    for (int j = lo; j <= hi; ++j)
        if (st.print) put(listing, list_fmt, g(j, k), sy(j), sz(j));
    if (st.final_call) {
        put_line(summary, sum_head);
        for (int j = lo; j <= hi; ++j) put(summary, sum_fmt, g(j, k), sz(j));
        if (closing_blank) put_line(summary, " ");
    }
}

} // namespace

void background_parameters(int k, cycle_state_type& st) {
    // The product selects the model: an isbac of 1 with an nbckgd of -4 gives -4, the cosine
    // Fourier series, and a zero in either factor gives 0, the plain polynomial. The interpolation
    // and user-profile sections have switches of their own and can appear beside it.
    const int nba = qp::isbac(k) * qp::nbckgd(k);
    bool records = false;
    if (qp::brefint(k)) {
        const char* head = " => Background Parameters (linear interpolation)  ==>";
        // Ten background points take slots 14 to 23. This section does not set records, so
        // interpolation by itself brings no call of rpa_background_records.
        headed_slots(k, 14, 13 + qp::nbckgd(k), st, head, head, "(5x,3e15.6)", "(29x,2e15.6)", false);
    }
    if (nba == 0 || nba == -1 || nba == -3) {
        const char* head = " => Background Polynomial Parameters ==>";
        // Model -3 has twelve coefficients, slots 14 to 25; models 0 and -1 have six, slots 14 to
        // 19. For -1 the Debye terms follow in the next section.
        headed_slots(k, 14, nba == -3 ? 25 : 19, st, head, head, "(5x,3e12.5)", "(29x,2e12.5)", true);
        records = true;
    }
    if (nba == -1) {
        const char* head = " => Background Debye-Parameters ==>";
        if (st.print) {
            put(listing, "(/a//a/)", head, "     Bc       DBc       SBc           d       Dd        Sd");
            // Each Debye term joins two slots six apart: term 1 is Bc in slot 26 with d in slot
            // 32, term 6 is slot 31 with slot 37.
            for (int i = 1; i <= 6; ++i)
                put(listing, "(3f10.4,2x,3f10.4)", g(25 + i, k), sy(25 + i), sz(25 + i), g(31 + i, k), sy(31 + i),
                    sz(31 + i));
        }
        if (st.final_call) {
            put(summary, "(/a//a/)", head, "      Bc        SBc            d       Sd");
            for (int i = 1; i <= 6; ++i)
                put(summary, "(2f10.4,2x,2f10.4)", g(25 + i, k), sz(25 + i), g(31 + i, k), sz(31 + i));
            put_line(summary, " ");
        }
    }
    if (nba == -4) {
        headed_slots(k, 14, 31, st, " =>  Cosine Fourier Background Parameters ==>",
                     " => Cosine Fourier Background Parameters ==>", "(5x,3e12.5)", "(29x,2e12.5)", true);
        records = true;
    }
    if (nba == -5) {
        headed_slots(k, 14, 37, st, " =>  Chebychev Polynomials Background Parameters ==>",
                     " => Chebychev Polynomials Background Parameters ==>", "(5x,3e12.5)", "(29x,2e12.5)", true);
        records = true;
    }
    if (qp::iglmore(k) == 2 || qp::iglmore(k) == 3) {
        const char* head = " => Additional background coefficients (linear combination of user-given profiles)";
        headed_slots(k, 391, 390 + qp::nbk_pr(k), st, head, head, "(5x,3f15.6)", "(29x,2f15.6)", false);
    }
    if (nba == 1) {
        // A transformation coefficient gone wild is reset; its sigma 0.9999 marks the reset.
        if (qp::lglb(16, k) != 0 && std::fabs(g(16, k)) > 0.1f) {
            // Done before the output, so the reports show 0 with the marking sigma, and the
            // records at the end receive the same sz. A value of exactly 0.1 is kept, and an
            // unrefined coefficient is left alone whatever its size. The multiplier is not
            // changed.
            qp::glb(16, k) = 0.0f;
            sz(16) = 0.9999f;
        }
        // The same reset for slot 17, with a wider limit: 2.9 stays, 3.1 becomes 0.
        if (qp::lglb(17, k) != 0 && std::fabs(g(17, k)) > 3.0f) {
            qp::glb(17, k) = 0.0f;
            sz(17) = 0.9999f;
        }
        if (st.print) {
            put(listing, "(/a)", " => Background transforming coefficients ==>");
            for (int j = 14; j <= 17; ++j) put(listing, "(10x,3f16.6)", g(j, k), sy(j), sz(j));
        }
        if (st.final_call) {
            put(summary, "(/a//a/)", " => Background transforming coefficients  ==>",
                "         a/Sa          b/Sb          c/Sc          d/Sd ");
            // Unlike the other sections, the values stand in one row with their sigmas in the row
            // below, matching the a/Sa column headings.
            put(summary, "(4f14.5)", g(14, k), g(15, k), g(16, k), g(17, k));
            put(summary, "(4f14.5)", sz(14), sz(15), sz(16), sz(17));
            put_line(summary, " ");
        }
        records = true;
    }
    if (st.final_call && qp::jcil > 0 && records) rpa_background_records(k, sz);
}

} // namespace qm_output_cycles
