// read_pcr_mod: the closing blocks of the control file, after the last
// phase: the limits of selected parameters, the settings of a Monte Carlo,
// simulated-annealing or single-crystal run, and the linear restraints.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "reflections/QM_Reflections_Integ_Shared.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

// A parameter number of the line just read (a limit or a restraint term):
// the parameters of the run are 1 .. MaxPARAM, the indices of their arrays.
bool parameter_of_the_run(int number, std::string_view what) {
    if (number >= 1 && number <= maxparam) return true;
    reader_error({}, ktr::format("(2a,i0,a,i0,a)", what, " names parameter ", number,
                                 "; the parameters of the run are 1 to MaxPARAM = ", maxparam, " (dimension file)"));
    return false;
}

bool limit_lines() {
    limit_line_numbers.clear();
    if (nrell == 0) return true;
    // The count line may name more parameters than the run holds: only the
    // parameters of the run have limits to clear.
    for (int k = 1; k <= std::min(maxs, maxparam); ++k) {
        numpar(k) = 0;
        vlim1(k) = 0.0f;
        vlim2(k) = 0.0f;
    }
    for (int i = 1; i <= nrell; ++i) {
        const std::string what = "limit line " + i0(i);
        int number = 0, bound = 0;
        float low = 0.0f, high = 0.0f, step_read = 0.0f;
        fstring<8> name;
        if (!read_record(what, "ifffi8", number, low, high, step_read, bound, name)) return false;
        limit_line_numbers.push_back(current_line());
        if (!parameter_of_the_run(number, "the " + what)) return false;
        // The box of a refinement and the range an annealing or a Monte
        // Carlo search draws from: bounds reversed would give a negative
        // width (every draw outside, every trial wrapped).
        if (!(low <= high)) {
            reader_error({}, ktr::format("(3a,i0,a,g0.6,a,g0.6,a)", "the ", what, " of parameter ", number,
                                         " gives the lower bound ", low, " above the upper bound ", high,
                                         ": the lower bound comes first"));
            return false;
        }
        // The draws and the periodic moves of a search span high - low: a
        // range beyond the range of a real (bounds of -3e38 and 3e38) would
        // draw infinite values.
        if (!std::isfinite(high - low)) {
            reader_error({}, ktr::format("(3a,i0,a,g0.6,a,g0.6,a)", "the ", what, " of parameter ", number,
                                         " gives the bounds ", low, " and ", high,
                                         ", a range beyond the range of a real"));
            return false;
        }
        ili(i) = number;
        vlim1(number) = low;
        vlim2(number) = high;
        dvx(i) = step_read;
        jpout(i) = bound;
        nampar(number) = name.view();
        numpar(number) = 1;
        if (step_read < 0.0f) {
            dvx(i) = -step_read;
            vx(i) = 1.0f;
        }
    }
    return true;
}

// The parameters of a Monte Carlo or annealing run: the largest one that
// has limits.
void refined_from_limits() {
    maxs = 0;
    for (int i = 1; i <= nrell; ++i) maxs = std::max(maxs, ili(i));
}

// The store of a search keeps 1 to NSOL configurations, and the random
// search ranks at least two.
bool monte_carlo_block() {
    refined_from_limits();
    const char* record = "Monte Carlo line";
    return read_record(record, "iiii", nconfg, nsolu, nselr, nscalef) &&
           count_within(nsolu, 1, NSOL, record, "Nsolu", "the configurations kept are 1 to " + i0(NSOL)) &&
           count_within(nconfg, 2, std::numeric_limits<int>::max(), record, "Nconfg",
                        "a search draws at least 2 configurations") &&
           count_within(nselr, 0, std::numeric_limits<int>::max(), record, "Num_Ref",
                        "the reflections of the ranking are 0 (all) or more");
}

bool annealing_block() {
    refined_from_limits();
    annealing_sweeps_line = 0;
    annealing_schedule_line = 0;
    int seed = 0;
    if (!read_record("first annealing line", "fffiiii",
                     t_ini, anneal, acceptc, num_temps, num_therm, initconfig, seed))
        return false;
    annealing_schedule_line = current_line();
    if (!count_within(num_temps, 1, std::numeric_limits<int>::max(), "first annealing line", "NumTemps",
                      "the annealing runs at least one temperature"))
        return false;
    // The means, deviations and acceptance of a temperature are taken over
    // its NCyclM - NumThCyc sweeps after thermalisation: a negative count
    // would divide the sums of every sweep by more sweeps than were made.
    if (!count_within(num_therm, 0, std::numeric_limits<int>::max(), "first annealing line", "NumThCyc",
                      "the thermalisation sweeps are 0 or more"))
        return false;
    seed_sa.fill(seed);
    weight_sim = acceptc < 0.0f;
    if (weight_sim) acceptc = -acceptc;
    if (!read_record("second annealing line", "iiiii", nconfg, nsolu, nselr,
                     nscalef, nalgor))
        return false;
    annealing_sweeps_line = current_line();
    if (!count_within(nsolu, 1, NSOL, "second annealing line", "Nsolu", "the configurations kept are 1 to " + i0(NSOL)) ||
        !count_within(nselr, 0, std::numeric_limits<int>::max(), "second annealing line", "Num_Ref",
                      "the reflections of the cost are 0 (all) or more"))
        return false;
    const char* swap_record = "third annealing line";
    int unused[3] = {};
    if (!read_record(swap_record, "iiiii", iswap, mcompl, unused[0], unused[1], unused[2])) return false;
    const int max_switch = static_cast<int>(var_compl.size());
    if (mcompl < 0 || mcompl > max_switch) {
        reader_error({}, "the " + std::string(swap_record) + " gives Var-Real/Imag = " + i0(mcompl) +
                             "; at most " + i0(max_switch) + " switch coefficients");
        return false;
    }
    if (mcompl != 0 && isym(1) == -2) {
        // The coefficients that switch: indices of the basis-function
        // coefficients of the first phase (its real/imaginary indicators).
        const char* what = "real/imaginary switch line";
        fixed_array1<int, 1, 12> v;
        if (!read_record(what, "iiiiiiiiiiii", v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11),
                         v(12)))
            return false;
        for (int j = 1; j <= mcompl; ++j) {
            if (v(j) < 1 || v(j) > NBASIS) {
                reader_error({}, "the " + std::string(what) + " gives coefficient " + i0(v(j)) + " (place " +
                                     i0(j) + "); the coefficients are 1 to " + i0(NBASIS));
                return false;
            }
            var_compl(j) = v(j);
        }
    }
    if (iot(1) == -1 || iot(1) == -2) {
        read_profile_type(1);
        if (su::ierr_fmt != 0) return false;
    }
    return true;
}

bool single_crystal_block() {
    int ub = 0;
    if (!read_record("single-crystal line", "fiiffi", r_lambda(1, 1),
                     itypdata(1, 1), ipow(1, 1), polarp(1), polarm(1), ub))
        return false;
    // Without a wavelength the sphere of reflection has no bound: every
    // index would lie inside it (a generation that never ends).  (Time-of-
    // flight lines of an intensity file give their own; the generation of
    // a simulation refuses a wavelength of 0 in any case.)
    if (jtyp(1, 1) != -1 && (!(r_lambda(1, 1) > 0.0f) || !std::isfinite(r_lambda(1, 1)))) {
        reader_error({}, ktr::format("(2a)", "the single-crystal line gives Lambda = ",
                                     ktr::trim(ktr::adjustl(ktr::format("(g14.6)", r_lambda(1, 1))))) +
                             "; the wavelength (angstroms) must be above 0");
        return false;
    }
    // The data written are those the intensity files hold: F^2 (0), F (1)
    // or flipping ratios (2), of a crystal or a twinned one (Ipow -1, 0, 1); the
    // clusters of powder peaks (Ipow 2, -2) are no reflections of a
    // simulation, whose intensities they made 0.
    if (itypdata(1, 1) < 0 || itypdata(1, 1) > 2) {
        reader_error({}, "the single-crystal line gives itypd = " + i0(itypdata(1, 1)) +
                             ", none of 0 (F2), 1 (F) and 2 (flipping ratios)");
        return false;
    }
    if (ipow(1, 1) < -1 || ipow(1, 1) > 1) {
        reader_error({}, "the single-crystal line gives ipow = " + i0(ipow(1, 1)) +
                             ": a simulation computes no powder clusters (ipow -1, 0 or 1)");
        return false;
    }
    // Flipping ratios are those of the phase simulated (phase 1).
    if (itypdata(1, 1) == 2)
        if (const std::string why = reflections_mod::detail::flip_phase_refusal(1); !why.empty()) {
            reader_error({}, "the single-crystal line gives itypd = 2, but " + why);
            return false;
        }
    // The polarisations of flipping ratios as the intensity file takes them:
    // fractions of the beam, 0 standing for a fully polarised beam (so that
    // the ratios written are those their file gives when it is read back).
    if (itypdata(1, 1) == 2) {
        const int at = current_line();
        for (const auto& [name, v] : {std::pair<const char*, float&>{"Polarp", polarp(1)}, {"Polarm", polarm(1)}}) {
            if (const std::string why = reflections_mod::detail::flip_polarisation_refusal(name, v); !why.empty()) {
                reader_error({}, why);
                return false;
            }
            if (reflections_mod::detail::flip_polarisation_default(v))
                qi::mess_cons(ktr::trim(position_line(std::string("the polarisation ") + name +
                                                          " 0 of the flipping ratios is taken as 1",
                                                      at)));
        }
    }
    if (ub == 0) return true;
    for (int r = 1; r <= 3; ++r)
        if (!read_record("row " + i0(r) + " of the UB matrix", "fff", ub_mat(r, 1, 1), ub_mat(r, 2, 1),
                         ub_mat(r, 3, 1)))
            return false;
    if (itypdata(1, 1) == 2) {
        float rows[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) rows[r][c] = ub_mat(r + 1, c + 1, 1);
        if (const std::string why = reflections_mod::detail::ub_matrix_refusal(rows); !why.empty()) {
            reader_error({}, why);
            return false;
        }
    }
    ub_given(1) = true;
    return true;
}

bool linear_restraints() {
    const std::string failed = " Error reading the" + ktr::format("(i3)", nlinc) + " linear restraints# ";
    for (int i = 1; i <= nlinc; ++i) {
        const std::string what = "linear restraint " + i0(i);
        if (!read_record(what + " (identifier, number of coefficients, value, sigma)", "eiffe", name_linc(i),
                         num_coef(i), val_lin(i), sval_lin(i), cond_linc(i))) {
            reader_error({failed}, "error in the " + what);
            return false;
        }
        if (!(sval_lin(i) > 0.0f)) {
            // The weight of a restraint is chi2 / sigma^2.
            reader_error({}, "the standard deviation of the " + what + " is not positive");
            return false;
        }
        if (num_coef(i) < 0 || num_coef(i) > N_LIN_COEF) {
            reader_error({}, "the " + what + " has " + i0(num_coef(i)) + " coefficients; a restraint has 0 to " +
                                 i0(N_LIN_COEF));
            return false;
        }
        item_list pairs;
        for (int k = 1; k <= N_LIN_COEF; ++k) add_items(pairs, lin_coef(k, i), lin_para(k, i));
        if (!read_record_list(what + " (coefficients and parameters)", "fifififififififififi", pairs)) {
            reader_error({failed}, "error in the coefficients of the " + what);
            return false;
        }
        for (int k = 1; k <= num_coef(i); ++k)
            if (!parameter_of_the_run(lin_para(k, i), ktr::format("(a,i0,a,i0)", "term ", k, " of restraint ", i)))
                return false;
        for (int k = num_coef(i) + 1; k <= N_LIN_COEF; ++k) {
            // Only the coefficients the restraint announces.
            lin_coef(k, i) = 0.0f;
            lin_para(k, i) = 0;
        }
    }
    return true;
}

} // namespace

void read_closing_blocks() {
    if (!limit_lines()) return;
    bool ok = true;
    switch (icryg) {
    case 2:
    case -2:
        ok = monte_carlo_block();
        break;
    case 3:
        ok = annealing_block();
        break;
    case 4:
        ok = single_crystal_block();
        break;
    default:
        break;
    }
    if (ok) linear_restraints();
}

} // namespace read_pcr_mod
