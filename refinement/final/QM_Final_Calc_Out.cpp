// qm_final_calc_out: the sequence of the final calculation.  The steps run in
// a fixed order because later steps read what earlier ones leave: the
// background and difference files are written while the calculated profile
// still holds the Bragg contributions alone; the background is then added to
// it (and, for a simulated pattern, the observed profile is set equal to it)
// before the final pass and the plot files read it; the background of every
// point is stored last, for the next run.
//
// The control file is rewritten with the final values (Pcr not 0) by the
// writer of the control-file module, before the later steps; they read the
// data model it leaves as it found it.
//
// An export the run asks for and this build does not write is named in the
// listing as not written, one line each.  A calculation the run needs and this build lacks stops
// the run with " => Not yet available in this build of Quelmark: ...".
#include "final/QM_Final_Calc_Out.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "final/QM_Prf.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "calc/QM_Profil_Background.h"
#include "pcr/QM_Pcr_Write.h"
#include "export/QM_Output_Files.h"
#include "final/QM_Final_Calc_Out_Mcif.h"
#include "export/QM_Util_Out_Studio.h"
#include "export/QM_Util_Out_Programs.h"
#include "export/QM_Util_Out_Atm.h"
#include "magnetic/QM_Magnetic_Stf_Listing.h"
#include "final/QM_Sumarize.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "final/QM_Final_Calc_Out_Sub.h"
#include "final/QM_Output_Files_Points.h"
#include "final/QM_Prf_Anomalous.h"
#include "cif/QM_CIF_Profile.h"
#include "cif/QM_CIF.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7;
constexpr int control_file = 1;

void stop_on_file_error() {
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
}

std::string code() { return ktr::trim(qi::filenam); }

bool simulated(int i) { return std::abs(qp::jobtyp(i)) >= 2 && qp::jobtyp(i) != 4; }

// The reflections of pattern i: the sum of num_refl over its phases that
// are not suppressed.
int reflections_of(int i) {
    int n = 0;
    for (int p = 1; p <= qp::nphase; ++p)
        if (!qp::suppress(p)) n += qp::num_refl(p, i);
    return n;
}

// The first atom of a crystal structure whose isotropic temperature factor
// the shifts of the last cycle, with which nothing was calculated, took
// below -1 (strongly negative, as the reader of the control file warns)
// from -1 or more at the last calculation; 0 when there is none.  Such
// shifts (a run of too few cycles that diverged) would replace good start
// values in the control file with values the next run cannot refine from.
int atom_taken_out_of_range() {
    if (!qp::last_shifts_untested) return 0;
    const std::vector<float>& calculated = qp::biso_calculated;
    for (int p = 1, before = 0; p <= qp::nphase; before += std::max(qp::natom(p), 0), ++p) {
        if (qp::jbt(p) != 0 || qp::suppress(p)) continue;
        for (int i = before + 1; i <= before + qp::natom(p); ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            if (k < calculated.size() && calculated[k] >= -1.0f && qp::xl(i, 4) < -1.0f) return i;
        }
    }
    return 0;
}

// Step 5: the control file with the final values, or the ".new" file when
// the refinement made chi2 worse by 20 % or more, or when the untested
// shifts of its last cycle took a temperature factor out of its range.  The
// warning names the file, and is given only once that file is written.
void control_file_step(bool all_refine) {
    if (qp::nxt == 0) return;
    read_pcr_mod::written_file.clear();
    const bool worse = !(qp::t_chi2 < 1.2f * qp::t_chi2_ini);
    const int atom = worse ? 0 : atom_taken_out_of_range();
    if (std::abs(qp::icryg) < 2 && all_refine && qp::nxt != 2 && (worse || atom != 0) && !qi::l_sequential) {
        qp::nxt = 2;
        if (!final_stages.write_pcr) {
            not_written("the file " + code() + ".new with the refined values");
            return;
        }
        final_stages.write_pcr();
        if (read_pcr_mod::written_file.empty()) return;
        qi::mess_cons(" W A R N I N G! ");
        if (worse)
            qi::mess_cons(" Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2) ");
        else
            qi::mess_cons(ktr::format("(a,a,a,g0.6,a)",
                                      " Current parameters not saved to the current PCR file: the untested shifts of "
                                      "the last cycle make Biso of atom ",
                                      ktr::trim(qp::atext(atom)), " ", qp::xl(atom, 4), " "));
        qi::mess_cons(" Current parameters are saved in the file " + read_pcr_mod::written_file + " ");
        return;
    }
    if (final_stages.write_pcr)
        final_stages.write_pcr();
    else
        not_written(std::string("the control file with the refined values (") + code() +
                    (qp::nxt == 1 ? ".pcr)" : ".new)"));
}

// Step 9: the calculated profile of pattern i completed with the background.
void complete_profile(int i) {
    ymaxi(i) = 0.0f;
    ymini(i) = 1.0e20f;
    if (qp::iot(i) == -2 && qp::icryg == 3) {
        for (int j = 1; j <= qp::npts(i); ++j) ymaxi(i) = std::max({ymaxi(i), qp::y(j, i), qp::yc(j, i)});
        return;
    }
    const bool sim = simulated(i);
    const int np = qp::npts(i);
    if (np < 1) return;
    // The points' range checked once, then read unchecked.
    (void)qp::yc(1, i), (void)qp::yc(np, i), (void)qp::y(1, i), (void)qp::y(np, i);
    const bool curve = qm_profil::background_from_curve(i);
    if (!curve) (void)qp::bk(1, i), (void)qp::bk(np, i);
    // The points by the thread team in pieces, each piece's highest count
    // and lowest background kept, then those of the pieces in their order.
    // std::max and std::min keep the value they hold on a tie and against a
    // NaN, so the pieces' results taken in order are the loop's, bit for bit
    // (a -0.0 and a +0.0 included).
    struct extremes {
        float top, bottom;
    };
    constexpr int piece = 4096;
    static std::vector<extremes> pieces;
    pieces.assign(static_cast<std::size_t>((np + piece - 1) / piece), extremes{ymaxi(i), ymini(i)});
    qm_iterate_calc_cw::for_each_piece(1, np, piece, [&](int lo, int hi) {
        extremes e = pieces[static_cast<std::size_t>((lo - 1) / piece)];
        for (int j = lo; j <= hi; ++j) {
            const float b = curve ? qm_profil::backa(j, i) : qp::bk.u(j, i);
            float& yc = qp::yc.u(j, i);
            yc += b;
            if (sim) qp::y.u(j, i) = yc;
            e.top = std::max({e.top, yc, qp::y.u(j, i)});
            e.bottom = std::min(e.bottom, b);
        }
        pieces[static_cast<std::size_t>((lo - 1) / piece)] = e;
    });
    float top = ymaxi(i), bottom = ymini(i);
    for (const extremes& e : pieces) {
        top = std::max(top, e.top);
        bottom = std::min(bottom, e.bottom);
    }
    ymaxi(i) = top;
    ymini(i) = bottom;
}

// Step 12.2.4: the structure exports of the phases (the same in every
// pattern: what this build names as not written does not depend on it).
// For a multiphase single-crystal pattern (multiphase) the magnetic CIFs
// are left to the structure files of that pattern, which follow its report.
void structure_exports(bool multiphase = false) {
    int natcum = 0;
    for (int p = 1; p <= qp::nphase; natcum += qp::natom(p), ++p) {
        if (qp::suppress(p)) continue;
        const int j = std::abs(qp::jbt(p));
        if (qp::sup_spc(p)) {
            if (j != 2 && j != 3) {
                if (!multiphase) superspace_magnetic_cif(p);
                superspace_p1_files(p, natcum);
            }
        } else {
            if ((j == 1 || j == 5 || j == 10) && std::abs(qp::nvk(p)) <= 2 && !qp::gshubnikov(p))
                magnetic_p1_cif(p, natcum);
            else if (qp::gshubnikov(p))
                magnetic_group_files(p, natcum, !multiphase);
            if (qp::jview(p) == 1 || qp::jview(p) == 2) {
                qm_util_out::viewdis(p);
            } else if (j != 2 && j != 3) {
                qm_util_out::final_viewer_file(p, natcum);
            }
        }
        if (qp::jdist(p) == 3 || qp::jdist(p) == 4) bondtally(p);
    }
    for (int unit = 131; unit <= 130 + qp::nphase; ++unit)
        if (ktr::unit_opened(unit)) ktr::close_unit(unit);
}

// Profiles of a data file with counting times per point go back to raw
// counts before the plot files show them.
void counting_time_stop(int i) {
    if (qp::instr(i) == -11) counting_time_rescale(i);
}

int total_vectors() {
    int vectors = 0;
    for (int p = 1; p <= qp::nphase; ++p) vectors += std::abs(qp::nvk(p));
    return vectors;
}

// Step 12.2.14: the plot file of pattern i by its Prf flag.
void plot_file(int i, float shift) {
    counting_time_stop(i);
    const int nref = reflections_of(i);
    switch (qp::pl_prf(i)) {
    case 4: qm_prf::picsure(i, nref, ymini(i), ymaxi(i)); return;
    case 5: qm_prf::plot_xvgr(i, nref, ymini(i), ymaxi(i)); return;
    case 6: qm_prf::plot_xy(i, nref, ymini(i), ymaxi(i)); return;
    case 7: qm_prf::plot_agr(i, nref, ymaxi(i), qp::npts(i)); return;
    default: break;
    }
    qi::openfile(11, i, 0);
    stop_on_file_error();
    const int vectors = total_vectors();
    switch (qp::pl_prf(i)) {
    case 1: qm_prf::write_prf(i, vectors, nref, shift, ymaxi(i)); break;
    case 2: qm_prf::wigor(i, nref, qp::nphase, qp::npts(i)); break;
    case 3:
    case -3: qm_prf::kaleida(i, nref, vectors, ymini(i), ymaxi(i)); break;
    default: break;
    }
    ktr::close_unit(qm_prf::prf_unit);
}

// The profile file of an annealing run that fits the points of its special
// profile (Ipr -2), for a pattern without a plot file of its own.
void special_profile_file(int i) {
    qi::openfile(11, i, 0);
    stop_on_file_error();
    const auto& sp = qp::sprof;
    qp::num_refl(1, i) = sp.nref;
    float lo = 0.0f, hi = 0.0f;
    const int n = std::min(sp.npoints, static_cast<int>(sp.points.size()));
    // The observed intensities (with their backgrounds, as the profile run
    // wrote them) give the range of the plot.
    for (int k = 1; k <= n; ++k) {
        const float v = sp.points(k).yobs;
        lo = k == 1 ? v : std::min(lo, v);
        hi = k == 1 ? v : std::max(hi, v);
    }
    qm_prf::kaleida(i, sp.nref, total_vectors(), lo, hi);
    ktr::close_unit(qm_prf::prf_unit);
}

// Step 12.2: every pattern but a multiphase single-crystal one.
void pattern_results(int i, float shift) {
    weight_fractions(i);
    if (i == 1)
        for (int p = 1; p <= qp::NPHT; ++p) {
            fraction_first(p) = fraction(p);
            sfrac_first(p) = sfrac(p);
            fraction_left_out_first(p) = fraction_left_out(p);
        }
    structure_exports();

    const long long fou = qp::magnitude(qp::jfou(i));
    if (fou != 0) fourier_open(i);
    // The inputs of structure programs that read the Fourier file.
    if (fou == 2) {
        if (const std::string why = qm_util_out::shelx_refusal(); why.empty()) qm_util_out::shelxf(i);
        else not_written(why);
    }
    if (fou >= 3 && fou != 7) qm_util_out::fourier_template(i);
    if (fou == 7) {
        qm_util_out::superflip_file(i);
        qm_util_out::edma_file(i);
    }
    if (hkl_wanted(i)) hkl_open(i);
    if (qp::jcil == 2) {
        sav_open(i);
        sav_header(i);
    }

    for (int p = 1; p <= qp::nphase; ++p) pass_sums(p) = pass_sums_type{};
    if (!final_stages.final_pass)
        qi::not_available("the final pass over the reflections", "no result file has been written");
    final_stages.final_pass(i, shift);
    // Integrated-intensity phases are not summed by the pass (their own
    // routines report them): no R-factors from empty sums for them.
    if (!qi::cry_pat(i) && qp::icryg != 4)
        for (int p = 1; p <= qp::nphase; ++p)
            if (!qp::suppress(p) && qp::jcontr(p, i) != 0) bragg_rfactors(p, i, pass_sums(p));
    if (qp::icryg == 0 && !qi::cry_pat(i)) bragg_report(i);
    if (qp::jcil == 2) sav_close();

    if (std::abs(qp::jobtyp(i)) >= 2 && qp::idum != 0) simulated_pattern(i);
    if (i == 1)
        for (int p = 1, natcum = 0, maps = 0; p <= qp::nphase; natcum += qp::natom(p), ++p) {
            if (qp::itypdata(p, 1) == 2 && (fou == 4 || fou == 6)) {
                qi::mess_cons(" => Generating binary file with calculated electron or spin density ...");
                gen_fourier_density(i, p, natcum, qp::natom(p), maps++ == 0);
            }
            if (qp::jdist(p) != 0 && qp::jdist(p) != 3 && qp::jdist(p) != 4) qm_util_out::atomcor(p, natcum);
        }
    if (qi::save_calc) {
        qm_prf::save_calc_pattern(i, ymaxi(i));
    }

    if (qp::pl_prf(i) != 0 && !qi::cry_pat(i)) {
        plot_file(i, shift);
    } else if (qp::iot(i) == -2 && qp::icryg == 3) {
        special_profile_file(i);
        return;
    }
    if (qp::iot(i) == 1) {
        qm_prf::lp_pattern(i);
    }
    counting_time_restore(i);
    for (int p = 1; p <= qp::nphase; ++p)
        if (qp::isym(p) != 0 && qp::irf(p, i) < 1 && qp::irf(p, i) != -4 && !qp::sup_spc(p))
            qm_magnetic_stf::sortmag(i, reflections_of(i), p);
}

} // namespace

void not_written(std::string_view what) {
    ktr::write_line(listing, " => Not written by this build of Quelmark: " + std::string(what));
    ++not_written_count;
}

void report_not_written() {
    if (not_written_count == 0) return;
    qi::mess_cons(ktr::format("(a,i0,a)", " => ", not_written_count,
                              not_written_count == 1
                                  ? " output asked for by the run is not written by this build of Quelmark: the listing names it"
                                  : " outputs asked for by the run are not written by this build of Quelmark: the listing names them"));
}

void final_calcn_output(int n) {
    // 1. Entry: the per-phase flags that the structure file of a phase of a
    // multiphase single-crystal pattern is written.
    std::vector<bool> phase_file_written(static_cast<std::size_t>(std::max(n, qp::nphase)) + 1, false);
    not_written_count = 0;
    vesta_written = false;
    superspace_p1_written = false;
    for (auto* a : {&rbrag, &sbrag, &t2o, &rf})
        for (int p = 1; p <= qp::NPHT; ++p)
            for (int i = 1; i <= qp::NPATT; ++i) (*a)(p, i) = 0.0f;
    bool anomaldif = false;
    int reference = 0;
    bool all_refine = true;

    // 2. The first pattern loop.
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::affpat(i) == 0) continue;
        if (simulated(i)) all_refine = false;
        const float shift = qp::glb(1, i) + qp::zero_i(i);
        if (qp::ipl(i) >= 2 && qp::ipl(i) <= 4) background_file(i, shift);
        if (qp::anm(i) == -1) {
            anomaldif = true;
            reference = i;
        }
    }
    // 3. Anomalous differences.
    for (int i = 1; anomaldif && i <= qp::n_patt; ++i) {
        if (qp::anm(i) == 1) {
            qm_prf::anomalous_difference_pattern(i, reference, qp::npts(i), qp::npts(reference));
            qi::mess_cons(" Calculating Anomalous_Difference_Patterns ");
        } else if (qp::anm(i) == 2) {
            qm_prf::anomalous_difference_simpat(i, reference, qp::npts(i));
            qi::mess_cons(" Calculating Anomalous_Simulated_Difference_Patterns ");
        }
    }
    // 4. Formula masses with the final occupancies.
    for (int p = 1; p <= qp::nphase; ++p) {
        const int j = std::abs(qp::jbt(p));
        if (qp::jbt(p) == 0 || j == 4 || j == 6 || j == 7 || j == 10) {
            float mass = 0.0f, atz_calc = 0.0f;
            if (!final_stages.set_atz)
                qi::not_available("the cell contents of a phase (ATZ)", "no result file has been written");
            final_stages.set_atz(p, mass, atz_calc);
            if (qp::natom(p) > 0) qp::atz(p) = atz_calc;
        }
    }
    // 5, 6. The control file.
    control_file_step(all_refine);
    if (ktr::unit_opened(control_file)) ktr::close_unit(control_file);
    // 7. Mode structures.
    bool parent_named = false;
    for (int p = 1; p <= qp::nphase; ++p) {
        if (std::abs(qp::jbt(p)) != 6) continue;
        if (!parent_named) {
            quelmark_to_cif::write_simple_cif(qi::output_name(qi::output_kind::parent_cif), qp::nphase, 1);
            parent_named = true;
        }
        std::vector<std::string> files;
        qm_output_files::restore_structure(p, qp::natom(p), &files);
        for (const std::string& f : files) not_written(f);
    }
    // 8. Magnetic domains and moments; the inverse matrix and correlations.
    for (int p = 1, before = 0; p <= qp::nphase; before += qp::natom(p), ++p) {
        if (qp::nph_magdom(p) != 0) write_magnetic_domains(p);
        if (qp::jbt(p) < 0) qm_magnetic_stf::print_magmom_cryst(p, before);
        else qm_magnetic_stf::print_magmom_spher(p, before);
    }
    if (qp::maxs >= 2 && qp::mat != 0) correlation_report();
    // 9. The calculated profiles completed with the background.
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::affpat(i) == 0) continue;
        if (qp::iot(i) == -1 && qp::icryg == 0) qm_output_files::select_points(i, qp::npts(i));
        if (qp::iot(i) == -2 && qp::icryg == 0) qm_output_files::select_points(i, qp::npts(i), -1);
        complete_profile(i);
    }
    // 10. Time-of-flight resolution files.
    bool tof_files = false;
    for (int i = 1; i <= qp::n_patt; ++i)
        if (tof_irf_wanted(i)) tof_files = true;
    if (tof_files) tof_irf_open();
    // 11, 12. The main pattern loop.
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::affpat(i) == 0) continue;
        if (qi::cry_mphas(i)) {
            // The viewer files of the structures, the pattern's own report,
            // then the CIF (or magnetic CIF) of each phase.
            structure_exports(true);
            if (!final_stages.integ_output_mp)
                qi::not_available("the report of a multiphase single-crystal pattern",
                                  "no result file has been written");
            final_stages.integ_output_mp(i, 1, 1);
            multiphase_structure_files(i, phase_file_written);
            continue;
        }
        const bool bank = tof_files && tof_irf_wanted(i);
        if (bank) tof_irf_bank(i);
        pattern_results(i, qp::glb(1, i) + qp::zero_i(i));
        if (bank) tof_irf_bank_end(i);
    }
    if (tof_files) tof_irf_close();
    hkl_close();
    fourier_close();
    // 14. The analysis of the refinement.
    if (qp::icryg == 0 && qp::maxs != 0)
        for (int i = 1; i <= qp::n_patt; ++i)
            if (!qi::cry_pat(i) && std::abs(qp::jobtyp(i)) < 2 && qp::ianaly(i) != 0) {
                std::vector<float> sb, rb, rff, area;
                for (int p = 1; p <= qp::nphase; ++p) {
                    sb.push_back(sbrag(p, i));
                    rb.push_back(rbrag(p, i));
                    rff.push_back(rf(p, i));
                    area.push_back(t2o(p, i));
                }
                qm_sumarize::summarize(i, qp::nphase, qp::maxs, sb, rb, rff, area);
                for (int p = 1; p <= qp::nphase; ++p) t2o(p, i) = area[static_cast<std::size_t>(p - 1)];
            }
    // 15. The refined parameters.
    final_parameter_list();
    // 16. The background of every point, then the structure files.
    store_background();
    const std::vector<std::string> cifs = end_of_run_cif_names();
    if (!cifs.empty()) {
        structure_vesta_file(cifs);
        for (std::size_t k = 0; k < cifs.size(); ++k)
            if (!quelmark_to_cif::write_end_of_run_template(cifs, k)) not_written("the CIF file " + cifs[k]);
        if (qp::icryg == 0)
            for (int i = 1; i <= qp::n_patt; ++i)
                if (!qi::cry_pat(i)) {
                    const auto k = static_cast<std::size_t>(i - 1);
                    quelmark_to_cif::write_cif_powder_profile(
                        profile_cif_name(i), i,
                        k < pass_observations.size() ? std::span<const quelmark_to_cif::profile_reflection_type>(pass_observations[k])
                                                     : std::span<const quelmark_to_cif::profile_reflection_type>());
                }
    }
    // 17. The sequential-run record.
    if (qp::jcil < -1) sequential_record();
    // 18. The end of the run-parameter file; the micro-structure file.
    qm_output_cycles::rpa_close_block();
    if (ktr::unit_opened(29)) ktr::close_unit(29);
    // 19. Per-phase profile contributions.
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::iot(i) < 2 || qi::cry_pat(i)) continue;
        for (int p = 1; p <= qp::nphase; ++p)
            if (qp::jcontr(p, i) != 0) sub_profile(i, p, std::abs(qp::jbt(p)) == 10 && qp::isym(p) == 2, ymaxi(i));
    }
    // 20. The report of array dimensions.
    print_dimensions(listing);
    // The console names how many outputs the listing names as not written.
    report_not_written();
}

void store_background() {
    const int top = qp::maxpoint - qp::maxreflx;
    mag_f2.allocate(1, std::max(qp::maxreflx, 0), 1, std::max(qp::n_patt, 0));
    for (int i = 1; i <= qp::n_patt; ++i) {
        // The magnetic F^2 of the reflections lives in the last maxreflx rows
        // (with fewer rows than reflections, in those rows that exist, as the
        // final pass reads them).
        // (mag_f2 is made in fresh zero pages: a value that is all zero
        // bytes, as they hold, is not written again, so that a run without
        // magnetic reflections gives its pages no memory.)
        for (int r = std::max(1, 1 - top); r <= qp::maxreflx; ++r)
            if (const float v = qp::bk(top + r, i); !ktr::detail::all_zero_bytes(v)) mag_f2(r, i) = v;
        // The background of every other model is bk itself.
        if (!qm_profil::background_from_curve(i)) continue;
        // All values first: the background of a stored curve reads bk at
        // other points, which must not have been overwritten yet.
        std::vector<float> b(static_cast<std::size_t>(std::max(qp::npts(i), 0)));
        for (int j = 1; j <= qp::npts(i); ++j) b[static_cast<std::size_t>(j - 1)] = qm_profil::backa(j, i);
        for (int j = 1; j <= qp::npts(i); ++j) qp::bk(j, i) = b[static_cast<std::size_t>(j - 1)];
    }
}

} // namespace qm_final_calc_out

namespace qm_final_calc_out {
final_stages_type built_final_stages() {
    final_stages_type s;
    s.final_pass = final_pass;
    s.write_pcr = read_pcr_mod::write_pcr;
    return s;
}
} // namespace qm_final_calc_out
