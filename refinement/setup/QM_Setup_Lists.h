// qm_running_output, the reflection lists and the closing of the run set-up:
// the steps of the set-up sequence (qm_running_output::write_out) that
// carry the parameter limits and linear restraints over to the final
// numbering of the codes, build the reflection list of every phase in every
// pattern, report the limits and the global-search settings, and close the
// set-up (final code split, refined-parameter list, the consistency and
// capacity checks, calculation mode); and the set-up routines of atoms, cell
// limits, calculation mode and the analytic intensity correction.
//
// Every condition that ends the run goes through quelmark_inout::stop_cond
// with the flag 1; report lines go to the listing (unit 7).
//
// Written here: the limits list (ili, numpar, vlim1, vlim2), lin_para,
// limit_cell, nampar, valx, npari, irf of profile-matching phases, the
// widths u, vv, w, ulor, vlor, the current cell cellx::al, t1_lim, t2_lim,
// refs(.,3,.) (multiplicity folded in), y and var of zero-count points and
// of corrected patterns, ocf, multipl, occup, calc_mode,
// read_pcr_mod::cell_limits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "magnetic/QM_Flipr.h"
#include "sfac/QM_Look_Scatt.h"
#include "superspace/QM_SSGroups_Lists.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "laue/QM_Laue.h"

namespace qm_running_output {

// ---- limits and linear restraints after the renumbering -----------------------------------------

// After the first split and merge of the codes, when nlinc > 0 or nrell > 0:
// names the parameters (get_nampar(maxs)), marks limit_cell of every phase
// one of whose cell constants is bounded, and moves every limit line and
// every restraint coefficient from the number it was read with to the
// current number of the same value.  Frees read_pcr_mod::n_cold.
void remap_limits_and_restraints();

// ---- reflection lists ------------------------------------------------------------------------

// The procedures of later subsystems that the reflection lists call: the
// single-crystal, superspace, integrated-intensity and Laue lists, the
// scattering look-up of a phase, the magnetic form factor of a multipolar
// atom, the independent Laue reflections and the first calculation of
// integrated intensities.  A subsystem that lands sets its member; one that
// is missing stops the run where it is needed, as not yet available.
struct list_stages_type {
    std::function<void(int n)> sx_genera;                    // single-crystal simulation list of phase n
    std::function<void(int i, int n, bool read)> super_genera; // superspace list, generated or read
    std::function<void(int i, int n)> read_integ_hkl;        // integrated intensities
    std::function<void(int i, int n)> read_laue_intensities; // integrated intensities of a Laue pattern
    // Scattering data of the atoms of phase n in pattern i: (i, n, natom,
    // species, radiation index, radiation type).
    std::function<void(int i, int n, int natom, int nspecies, int radiation, int kind)> lookup;
    // The two form-factor values of multipolar atom a at (sin theta/lambda)^2.
    std::function<void(int i, int a, float s2, float& f1, float& f2)> magnetic_form_factor;
    std::function<void()> gen_independent_laue_reflect;
    // The tabulated scattering data of extra species i of pattern p, given
    // by name (kind 2 of the scattering-factor lines).
    std::function<void(int i, int p)> species_lookup;
    // Scale estimates of the phases of pattern i (1 .. nphase).
    std::function<void(int i, krsl_text_records::array1<float>& scales)> calc_integ_intens_nd;
};
// The integrated-intensity file of phase n in pattern i; a file that does
// not read ends the run with its message.
void read_integ_hkl_stage(int i, int n);
// The single-crystal simulation list of phase n, with the phase's UB matrix
// when the control file gives one; a list that cannot be built ends the run.
void sx_genera_stage(int n);
// The multiphase and multidomain file of single-crystal pattern i; a file
// that does not read ends the run with its message.
void read_multi_integ_stage(int i);
// The stages this build has: the scattering look-up of the atoms' types
// and of the species given by name, the magnetic form factors of the model
// atoms, the satellite lists of superspace phases.
inline list_stages_type built_list_stages() {
    list_stages_type stages;
    stages.lookup = look_scatt::lookup;
    stages.species_lookup = look_scatt::look_for;
    stages.magnetic_form_factor = qm_flipr::setup_form_factor;
    stages.read_integ_hkl = read_integ_hkl_stage;
    stages.sx_genera = sx_genera_stage;
    stages.super_genera = qm_superspacegroups::super_genera;
    stages.calc_integ_intens_nd = qm_sxtal_mphas::set_up_ratios;
    stages.read_laue_intensities = qm_laue::read_laue_intensities;
    stages.gen_independent_laue_reflect = qm_laue::gen_independent_laue_reflect;
    return stages;
}
inline list_stages_type list_stages = built_list_stages();

// The anode of an X-ray or electron wavelength (Angstrom): 1 .. 5 in the
// order Cr, Fe, Cu, Mo, Ag, the first k with T(k) < wavelength + 0.1 for T
// = (2.28962, 1.93597, 1.54051, 0.70926), else 5.
int radiation_index(float wavelength);

// For every pattern to which phase n contributes: the widths handed to the
// generators, the current cell, the reflection list (generated, or read),
// the plotting range, the scattering look-up, the initial magnetic form
// factors of multipolar atoms, the listing of the reflections (Ls1 = 1) and
// the multiplicity folded into the Lorentz factor.
void phase_reflection_lists(int n);
// After the loop over phases: the independent reflections of the Laue
// patterns, when any pattern has ixunit 10.
void independent_laue_reflections();

// ---- closing steps ---------------------------------------------------------------------------

// Stops the run when the last split of the codes refused one (a parameter
// number above the capacity), with the split's message lines; returns
// otherwise.
void stop_on_refused_code();

// The second split of the codes and the closing steps of the set-up: the
// structure-code check, the limits and search report, the list of refined
// parameters, " => end of preliminary calculations !", and, unless a
// pattern has a calculation job, the normal-matrix, zero-count and capacity
// checks, the scale estimate of single-crystal phases, the release of the
// library tables and the calculation mode.  A code refused by the split
// stops the run with its message.
void closing_steps();
// The parameter limits read, the cell limits turned into limits of the
// internal cell parameters, and the settings of a Monte Carlo or simulated
// annealing search.
void report_limits_and_search();
// The name of a refined parameter in a run that is not a full-profile
// refinement: a name holding "_ph1" of phase 1 (not the start of "_ph12")
// is cut before its last such "_ph1" (the rest
// blank, the length kept) and its first 8 characters are right-justified
// within those 8; other names are returned as they are.
std::string phase1_short_name(std::string_view name);

// ---- set-up routines of atoms, cell limits and calculation mode ------------------------------------

// Chemical occupancy of each atom of the phase last treated by set_atz,
// indexed within the phase.
inline constinit krsl_text_records::array1<float> occup{"occup", 1, quelmark_params::NATS};

// Occupancy factor ocf(iph), site multiplicities, chemical occupancies,
// the mass of the cell content and the calculated ATZ of phase iph; print
// writes one line per atom; site_occ receives the summed occupancy of the
// site of the first atom.
void set_atz(int iph, float& cell_mass, float& atz_calc, bool print = false, float* site_occ = nullptr);
// The local frame of an atom from the axis line "i1 i2 atom1 atom2 atom3
// atom4" (atoms of phase iph, after the n_before atoms of the phases before).
void get_rotation_matrix_from_info(int n_before, int iph, std::string_view line, krsl_math_3d::mat3_sp& rot);
// Turns the limit lines that bound cell parameters into limits of the
// internal (reciprocal-metric) cell parameters, once per run: every used
// pattern and every phase with limit_cell is visited once, each limit line
// is converted at most once (a parameter shared by two patterns or phases
// keeps the limits of its first conversion), and the gamma limits are 120
// degrees when the group of that phase has hexagonal axes.  The limits in
// cell units go to read_pcr_mod::cell_limits.  A converted element takes
// the smaller of its values in the lower and the upper cell as its lower
// limit.  changed(phase, pattern): a limit of that phase in that pattern
// was replaced.
void set_cell_limits(krsl_text_records::array2<quelmark_params::log32>& changed);
// The calculation mode of every pattern and its report.
void set_calc_mode();
// Divides the observed counts of pattern ipat by its analytic correction
// function and propagates the variances.
void corr_prof(int ipat);
// An orthonormal triplet from two vectors (ierr 1 when a vector is too short).
void triplet(krsl_math_3d::vec3_sp& a, krsl_math_3d::vec3_sp& b, krsl_math_3d::vec3_sp& c, int& ierr);

} // namespace qm_running_output
