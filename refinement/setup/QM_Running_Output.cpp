// qm_running_output::write_out: the run set-up, step by step in its fixed
// order (the restraint steps are qm_restraints').  Steps whose absence would make
// the run go on with wrong data (Laue patterns, integrated-intensity
// files) stop the run with " => Not yet available ...".
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "sfac/QM_Look_Scatt.h"
#include "laue/QM_Laue.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "cycles/QM_Restraints.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace scatt = krsl_scattering_chemical_tables;

namespace {

using detail::listing;

bool profile_pattern(int p) { return !qi::cry_pat(p); }

} // namespace

void set_run_switches() {
    if (qp::icryg == 0) {
        for (int p = 1; p <= qp::n_patt; ++p) {
            if (!profile_pattern(p)) continue;
            if (qp::lst1(p) == 2) qi::save_calc = true;
            if (qp::nphase == 1) qp::lst3(p) = 0;
        }
    }
    bool calculation = false;
    for (int p = 1; p <= qp::n_patt; ++p)
        if (std::abs(qp::jobtyp(p)) > 1 && qp::jobtyp(p) != 4) calculation = true;
    if (std::abs(qp::icryg) >= 2 || calculation) qp::mcycle = 1;
}

namespace {

void output_files() {
    if (qp::jsy > 0) {
        qi::openfile(3, 1, 1);
        if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    }
    if (qp::jcil > 0) {
        qi::openfile(4, 1, 1);
        if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    }
    ktr::write_fmt(listing, "(/,a,/)", " ==> INPUT/OUTPUT OPTIONS:");
    if (qp::jsy == 1) ktr::write_fmt(3, "(1x,a)", shown_title());
    parameter_file_header();
}

void pattern_banner(int p) {
    ktr::write_line(listing, "");
    ktr::write_line(listing, " =>--------------------------->");
    ktr::write_fmt(listing, "(a,i3)", " =>------->  PATTERN number:", p);
    ktr::write_line(listing, " =>--------------------------->");
}

// Integrated-intensity files of the multiphase single-crystal patterns.
void integrated_patterns() {
    bool any_integrated = false, any_multiphase = false;
    for (int p = 1; p <= NPATT; ++p) {
        any_integrated = any_integrated || qi::cry_pat(p);
        any_multiphase = any_multiphase || qi::cry_mphas(p);
    }
    if (any_integrated && any_multiphase)
        for (int p = 1; p <= qp::n_patt; ++p)
            if (qi::cry_pat(p)) read_multi_integ_stage(p);
}

void observed_patterns() {
    for (int p = 1; p <= qp::n_patt; ++p) {
        const bool laue = qp::ixunit(p) == 10;
        if (!profile_pattern(p) && !laue) continue;
        pattern_banner(p);
        if (laue) {
            qm_laue::laue_setup_report(p);
            continue;
        }
        pattern_parameters(p);
        observed_data(p);
    }
}

// A code that the split refuses (a parameter number beyond the capacity of
// the run) leaves codes unsplit: the run cannot go on.
void backgrounds() {
    for (int p = 1; p <= qp::n_patt; ++p)
        if (profile_pattern(p)) read_background_profiles(p);
    for (int p = 1; p <= qp::n_patt; ++p)
        if (profile_pattern(p)) initial_background(p);
}

} // namespace

namespace {

std::string_view pattern_kind(int p) {
    switch (qp::ixunit(p)) {
    case 1: return "time of flight";
    case 2: return "energy";
    case 10: return "Laue";
    default: return "2theta";
    }
}

} // namespace

void shared_codes_of_pattern_kinds() {
    const int npat = std::min(std::max(qp::n_patt, 0), qp::NPATT);
    std::vector<int> said; // the parameters named
    for (int p = 1; p <= npat; ++p)
        for (int k = 1; k <= qp::NGL; ++k) {
            const int n = qp::lglb(k, p);
            if (n <= 0 || std::find(said.begin(), said.end(), n) != said.end()) continue;
            for (int q = p + 1; q <= npat; ++q) {
                if (qp::ixunit(q) == qp::ixunit(p)) continue;
                int kq = 0;
                for (int j = 1; j <= qp::NGL && kq == 0; ++j)
                    if (qp::lglb(j, q) == n) kq = j;
                if (kq == 0) continue;
                said.push_back(n);
                auto line_of = [](int slot, int pattern) {
                    const int line = qi::value_line(qp::glb(slot, pattern));
                    return line > 0 ? ktr::format("(a,i0)", ", line ", line) : std::string();
                };
                const std::string what = ktr::format(
                    "(a,i0,a,i0,a,i0,a,i0,a,i0,a)", "the refined parameter ", n, " moves the global value ", k,
                    " of pattern ", p, " (" + std::string(pattern_kind(p)) + line_of(k, p) + ") and the global value ",
                    kq, " of pattern ", q,
                    " (" + std::string(pattern_kind(q)) + line_of(kq, q) +
                        "): a code shared by patterns of different kinds ties values of different meaning and unit "
                        "with one shift");
                const std::string text = qi::control_line_warning(0, what);
                ktr::write_line(listing, text);
                qi::mess_cons(text);
                break;
            }
        }
}

void write_out() {
    // The domain-contribution file of an earlier run is done with; this run
    // opens its own with its first block.
    if (domain_file_open) ktr::close_unit(domain_unit);
    domain_file_open = false;

    // Library tables of elements and form factors.
    scatt::set_chem_info();
    scatt::set_delta_fp_fpp();
    scatt::set_xray_form();
    scatt::set_magnetic_form();

    // The codes split, renumbered and merged again with their final numbers.
    quelmark_codes::mod_codes();
    stop_on_refused_code();
    quelmark_codes::restore_codes();
    if (qp::nlinc > 0 || qp::nrell > 0) remap_limits_and_restraints();
    shared_codes_of_pattern_kinds();

    // Data files, shape and correction files, conditions of every pattern.
    write_data_file_lines();
    // The numerical shapes are read once, for the first pattern that takes
    // them: its own function is 8, or a phase gives 8 on its control line
    // (whose peaks were otherwise computed from an empty table, none).
    const auto takes_numerical_shapes = [](int p) {
        if (qp::nprof(p) == 8) return true;
        if (qi::cry_pat(p) || qp::icryg != 0) return false; // (no profile: any Npr of a phase is kept)
        for (int iph = 1; iph <= qp::nphase; ++iph)
            if (qp::jcontr(iph, p) != 0 && qp::npro(iph, p) == 8) return true;
        return false;
    };
    bool shapes_read = false;
    for (int p = 1; p <= qp::n_patt; ++p) {
        if (takes_numerical_shapes(p) && !shapes_read) {
            read_shape_file();
            shapes_read = true;
        }
        if (qp::icorr(p) != 0) read_correction_file(p);
        read_background(p) = background_from_file(p);
        write_conditions(p);
    }

    global_search_lines();
    output_files();
    output_options();
    pattern_tables();
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::ireso(p) != 0) instrumental_resolution::write_irf_info(p);
    ktr::write_fmt(listing, "(a,i5)", " => Number of Least-Squares parameters varied: ", qp::maxs);

    observed_patterns();
    integrated_patterns();
    if (qp::nlinc > 0) qm_restraints::linear_restraints_setup();
    backgrounds();
    set_xray_tubes();

    // Per phase: its header and description in each pattern, its symmetry,
    // atoms and cell contents, its parameters, propagation vectors and
    // restraints (reports of a later build), then its reflection list in
    // every pattern.
    for (int n = 1; n <= qp::nphase; ++n) {
        phase_description(n);
        phase_structure_report(n);
        // The parameters of the phase in each pattern with their codes, its
        // microstructure models and its cell; then its propagation vectors.
        phase_pattern_report(n);
        propagation_vectors(n);
        qm_restraints::soft_restraints_setup(n);
        phase_reflection_lists(n);
    }
    bool laue = false;
    for (int p = 1; p <= NPATT; ++p) laue = laue || qp::ixunit(p) == 10;
    if (laue) independent_laue_reflections();

    // The codes split for the rest of the run, the list of the refined
    // parameters and the last checks.
    closing_steps();
}

} // namespace qm_running_output
