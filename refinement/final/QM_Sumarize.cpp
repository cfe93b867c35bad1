// qm_sumarize::summarize: the analysis of the refinement of one pattern.
// Every sum is single precision, as the profile arrays are.
#include "final/QM_Sumarize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "math/KRSL_Random_Generators.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "export/QM_Math.h"
#include "reflections/QM_Reflections.h"
#include "peaks/QM_Micro_Structure.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "final/QM_Final_Calc_Out.h"

namespace qm_sumarize {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace mg = krsl_math_general;
namespace rmod = reflections_mod;

// Output unit of the block. The order in which the records are written below is the order of the
// printed summary, so a computation may move freely but a write may not.
constexpr int summary = 8;
constexpr float pi = 3.14159265f;
// Half-widths of the overlap window, in units of the FWHM. The index is shared by t_eff, enref,
// scott, chi_int and the printed columns: 0 is p=1.00, 1 is p=0.50 and 2 is p=0.25. Reordering the
// levels would swap the optimistic and pessimistic ratios, which pick their entry by number.
constexpr std::array<float, 3> levels = {1.0f, 0.5f, 0.25f};
const std::string dashes = "       ----------------------------------------------------";

// A value of F format, or "n.d." right-justified in its width when it is
// not determined.
struct number_writer {
    // Sticky flag: it is raised while a value is formatted and is not reset, so the closing note
    // on n.d. can test it only after the last number has been written.
    bool any_undetermined = false;
    // The width must repeat the one inside edit, since the columns stay aligned only then: "f8.4"
    // with 8 gives four blanks and "n.d.". An infinite or NaN value is written the same way even
    // when the caller says it is determined.
    std::string operator()(float v, bool determined, const char* edit, int width) {
        if (determined && std::isfinite(v)) return ktr::format(std::string("(") + edit + ")", v);
        any_undetermined = true;
        return std::string(static_cast<std::size_t>(std::max(width - 4, 0)), ' ') + "n.d.";
    }
};

// The classes of a refined parameter.
enum : int { none = 0, global_class = 1, profile_class = 2, vector_class = 3, intensity_class = 4 };

// Counts over the whole pattern, with a parameter number shared by several values counted once.
// The modulation to the separate phases is kept in phase_intensity and phase_profile. Values of
// vector_class are added to profile.
struct parameter_counts {
    int global = 0, profile = 0, intensity = 0;
    bool preferred_orientation = false;
};

// The position of reflection r of phase ph in pattern n with the zero and
// the geometric shifts of the pattern and of the phase.
float corrected_position(int r, int ph, int n) {
    const float t = qp::refs(r, 2, n);
    const float d = qp::refs(r, 4, n);
    float s = 0.0f;
    switch (qp::ixunit(n)) {
    // The term in 1/d is dropped for a zero d instead of dividing by it. The instrumental zero is
    // part of the shift here, because the common return below adds only glb(1,n).
    case 1: s = (d != 0.0f ? qp::dtt_1overd(n) / d : 0.0f) + qp::zero_i(n) + qp::dtt2(n) * d * d; break;
    case 2: s = d != 0.0f ? qp::dtt2(n) / (d * d) : 0.0f; break;
    default: {
        // A phase number decoded from a reflection code may lie outside the parameter tables; its
        // own shifts are then zero and the pattern shifts still apply.
        const bool valid = ph >= 1 && ph <= qp::NPHT;
        const float p95 = valid ? qp::par(ph, 95, n) : 0.0f;
        const float p96 = valid ? qp::par(ph, 96, n) : 0.0f;
        const float p97 = valid ? qp::par(ph, 97, n) : 0.0f;
        const float c = qp::disp_ds(n) ? mg::cosd_sp(t) : mg::cosd_sp(0.5f * t);
        // The pattern and phase coefficients are added before the cosine and sine factors are
        // applied, while p95 is a plain offset. The cosine takes the full angle when disp_ds is
        // set and half of it otherwise; the sine takes the full angle in both cases.
        s = (qp::glb(2, n) + p96) * c + p95 + (qp::glb(3, n) + p97) * mg::sind_sp(t);
        // The instrumental zero of the resolution file, as the final pass takes it.
        return t + qp::glb(1, n) + qp::zero_i(n) + s;
    }
    }
    return t + qp::glb(1, n) + s;
}

// The point limits of excluded region j of pattern n.
void region_points(int j, int n, int& low, int& high) {
    // Points are numbered from 1, so 1.5 is one for the numbering plus a half for rounding before
    // the cast truncates. With thmin 10, step 0.02 and a limit of 10.06 the sum is 3 + 1.5 = 4.5,
    // point 4. The limits are not clamped to the pattern: the caller only compares them with point
    // numbers.
    if (qp::iconstep(n) == 1) {
        low = static_cast<int>((qp::alow(j, n) - qp::thmin(n)) / qp::step(n) + 1.5f);
        high = static_cast<int>((qp::ahigh(j, n) - qp::thmin(n)) / qp::step(n) + 1.5f);
    } else {
        const auto x = ktr::cmat_view<float>(qp::txv).col(n);
        low = mg::locate_r(x, qp::npts(n), qp::alow(j, n));
        high = mg::locate_r(x, qp::npts(n), qp::ahigh(j, n));
    }
}

// The same conversion as for the region limits, but the result is used as an index into kr and is
// therefore clamped. A position before the first point gives 1, one after the last gives npts, and
// an empty pattern gives 1.
int point_of(float position, int n) {
    const int npts = qp::npts(n);
    int k = 0;
    if (qp::iconstep(n) == 1)
        k = static_cast<int>((position - qp::thmin(n)) / qp::step(n) + 1.5f);
    else
        k = mg::locate_r(ktr::cmat_view<float>(qp::txv).col(n), npts, position);
    return std::clamp(k, 1, std::max(npts, 1));
}

} // namespace

// On entry areas holds the integrated areas of the phases; for the phases that take part it leaves
// as fractions of their sum, so the caller sees the change. The steps depend on one another: the
// effective numbers need these fractions, the ratios need the parameter counts, and the verdict
// needs the averages, the ratios and the correlations.
void summarize(int n, int nphase, int maxs, std::span<const float> chi2_sums, std::span<const float> r_bragg,
               std::span<const float> r_f, std::span<float> areas) {
    // The spans are indexed by p - 1 without further checks, so nphase is cut to the shortest of
    // them and to the size of the phase tables. The parameter is distinct from qp::nphase, which
    // is used further down to count the stored reflections.
    nphase = std::clamp(nphase, 0, std::min({qp::NPHT, static_cast<int>(areas.size()),
                                             static_cast<int>(chi2_sums.size()), static_cast<int>(r_bragg.size()),
                                             static_cast<int>(r_f.size())}));
    auto takes_part = [&](int p) { return qp::irf(p, n) != 4; };
    // Captures areas by reference and reads it at the time of the call, so the reflection loop
    // gets the fractions made in step 1. A phase outside 1..nphase weighs nothing.
    auto x_of = [&](int p) { return p >= 1 && p <= nphase ? areas[static_cast<std::size_t>(p - 1)] : 0.0f; };
    number_writer num;

    // 1. Phase fractions and the weighted averages of the R-factors.
    float total = 0.0f;
    for (int p = 1; p <= nphase; ++p)
        if (takes_part(p)) total += areas[static_cast<std::size_t>(p - 1)];
    // With a zero sum the fractions are set to zero rather than divided, and this flag makes the
    // two averages print as n.d.
    const bool fractions = total != 0.0f;
    float rb = 0.0f, rfa = 0.0f;
    for (int p = 1; p <= nphase; ++p) {
        if (!takes_part(p)) continue;
        float& a = areas[static_cast<std::size_t>(p - 1)];
        // The fraction has to be stored before it weights the R-factors. Areas of 30 and 10 become
        // 0.75 and 0.25, and Bragg factors of 4 and 8 then average to 3 + 2 = 5.
        a = fractions ? a / total : 0.0f;
        rb += a * r_bragg[static_cast<std::size_t>(p - 1)];
        rfa += a * r_f[static_cast<std::size_t>(p - 1)];
    }

    // 2. The seed of the Poisson draws.
    const int seed = qm_final_calc_out::seed_noise("Expected Rp of the analysis of pattern " + std::to_string(n), n);

    // 3. The expected residual and the sums of the four regions.
    const int npts = qp::npts(n);
    // Integer division leaves the remainder to the fourth region: 4003 points give q4 = 1000,
    // three regions of 1000 points and a last one of 1003. The regions go by point number, so
    // excluded points shorten a sum without moving its borders.
    const int q4 = npts / 4;
    float e = 0.0f;
    std::array<float, 4> region{};
    // The point limits are found once for each region, so that the loop over the points compares
    // integers and does not repeat a search in the abscissae.
    std::vector<std::array<int, 2>> excluded;
    for (int j = 1; j <= qp::nexcrg(n); ++j) {
        int lo = 0, hi = 0;
        region_points(j, n, lo, hi);
        excluded.push_back({lo, hi});
    }
    const std::int64_t none_code = qp::kr_excluded();
    for (int i = 1; i <= npts; ++i) {
        const std::int64_t k = qp::kr(i, n);
        // A point without reflections (a zero code) counts only when bref(n) is set, and one
        // carrying the excluded code is left out in either case.
        if (!((qp::bref(n) || k != 0) && k != none_code)) continue;
        bool out = false;
        for (const auto& r : excluded)
            if (r[0] <= i && i <= r[1]) out = true;
        if (out) continue;
        const float y = qp::y(i, n);
        const float var = qp::var(i, n);
        // The factor turns the intensity into counts whose Poisson spread matches the variance.
        // With y = 200 and var = 50, f is 4 and the draw has mean 800 and deviation about 28.3;
        // divided by 4 that is 7.07, the square root of 50.
        float f = var > 0.0f ? y / var : 1.0f;
        // Written as a negated comparison so that a NaN also falls back to 1. A tiny factor would
        // otherwise be used as a divisor two lines on.
        if (!(f >= 0.0001f)) f = 1.0f;
        std::int64_t count = 0;
        krsl_random_generators::random_poisson(y * f, count);
        // Sums how far a purely statistical pattern would lie from the observed one. Both expected
        // residuals use this sum and differ only in the divisor, d1 or qq1.
        e += std::fabs(y - static_cast<float>(count) / f);
        const float diff = y - qp::yc(i, n);
        if (i <= q4)
            region[0] += diff;
        else if (i <= 2 * q4)
            region[1] += diff;
        else if (i <= 3 * q4)
            region[2] += diff;
        else
            region[3] += diff;
    }
    const bool exp_ok = qp::d1(n) != 0.0f;
    const bool expc_ok = qp::qq1(n) != 0.0f;
    const float exp_rp = exp_ok ? 100.0f * e / qp::d1(n) : 0.0f;
    const float expc_rp = expc_ok ? 100.0f * e / qp::qq1(n) : 0.0f;
    // The ratio needs a nonzero expected residual as well as a nonzero divisor; without used
    // points e is zero and the ratio is n.d.
    const bool ratio_ok = exp_ok && exp_rp != 0.0f;
    const float ratio_rp = ratio_ok ? qp::r_patt(n) / exp_rp : 0.0f;

    // 4. The class of every refined parameter, and the counts per phase.
    std::vector<int> cls(static_cast<std::size_t>(std::max(maxs, 0)) + 1, none);
    std::vector<int> phase_intensity(static_cast<std::size_t>(nphase) + 1, 0);
    std::vector<int> phase_profile(static_cast<std::size_t>(nphase) + 1, 0);
    parameter_counts counts;
    std::vector<int> first_atom(static_cast<std::size_t>(nphase) + 2, 1);
    // Running sum of the atom counts, with one slot more than there are phases so that the last
    // phase also has an end. Phases of 3 and 5 atoms give 1, 4 and 9, hence atoms 1 to 3 and 4 to
    // 8. A phase without atoms gets an end below its start, and its loops do not run.
    for (int p = 1; p <= nphase; ++p) first_atom[static_cast<std::size_t>(p + 1)] = first_atom[static_cast<std::size_t>(p)] + qp::natom(p);
    auto atoms_of = [&](int p, int& a1, int& a2) {
        a1 = first_atom[static_cast<std::size_t>(p)];
        a2 = std::min(first_atom[static_cast<std::size_t>(p + 1)] - 1, qp::NATS);
    };
    // The count of vectors may be stored with a negative sign; only its size matters here, cut to
    // the extent of the table.
    auto vectors_of = [&](int p) { return std::min(std::abs(qp::nvk(p)), qp::N_EQ); };
    for (int k = 1; k <= maxs; ++k) {
        // A reference into cls: setting c ends the searches, which run only while it is none. The
        // first match therefore decides, in the order global, then for each phase its profile
        // values, vectors and atoms. A number shared by phases 1 and 2 is credited to phase 1
        // alone.
        int& c = cls[static_cast<std::size_t>(k)];
        for (int j = 1; j <= qp::NGL && c == none; ++j)
            if (qp::lglb(j, n) == k) {
                c = global_class;
                ++counts.global;
            }
        for (int p = 1; p <= nphase && c == none; ++p) {
            for (int m = 1; m <= qp::MPAR && c == none; ++m) {
                if (qp::lpar(p, m, n) != k) continue;
                // Values 12 and 13 stand among the phase parameters but are counted with the
                // intensities, and they arm the preferred orientation warning of the verdict. Step
                // 5 repeats this test and has to agree with it, or every such parameter would look
                // like a correlation of distinct kind.
                if (m == 12 || m == 13) {
                    c = intensity_class;
                    ++phase_intensity[static_cast<std::size_t>(p)];
                    ++counts.intensity;
                    counts.preferred_orientation = true;
                } else {
                    c = profile_class;
                    ++phase_profile[static_cast<std::size_t>(p)];
                    ++counts.profile;
                }
            }
            for (int v = 1; v <= vectors_of(p) && c == none; ++v)
                for (int m = 1; m <= 3 && c == none; ++m)
                    if (qp::lvk(p, v, m) == k) {
                        // Kept as a class of its own although it is counted as profile, so that
                        // step 5 notices a number shared between a vector and a profile value.
                        c = vector_class;
                        ++phase_profile[static_cast<std::size_t>(p)];
                        ++counts.profile;
                    }
            int a1 = 0, a2 = 0;
            atoms_of(p, a1, a2);
            for (int a = a1; a <= a2 && c == none; ++a)
                for (int m = 1; m <= qp::NAT_P && c == none; ++m)
                    if (qp::lp(a, m) == k) {
                        c = intensity_class;
                        ++phase_intensity[static_cast<std::size_t>(p)];
                        ++counts.intensity;
                    }
        }
    }

    // 5. Occurrences of each parameter number among all refinable values,
    // and those in a value of another class.
    std::vector<int> occurrences(cls.size(), 0), distinct(cls.size(), 0);
    // Numbers outside 1..maxs, among them the zero of a value that is not refined, are ignored. If
    // parameter 7 drives both a profile value and an atom value, its class is profile, its
    // occurrences are 2 and its distinct count is 1: it is listed as correlated and also raises
    // the warning.
    auto occurs = [&](int k, int own) {
        if (k < 1 || k > maxs) return;
        ++occurrences[static_cast<std::size_t>(k)];
        if (own != cls[static_cast<std::size_t>(k)]) ++distinct[static_cast<std::size_t>(k)];
    };
    for (int j = 1; j <= qp::NGL; ++j) occurs(qp::lglb(j, n), global_class);
    for (int p = 1; p <= nphase; ++p) {
        for (int m = 1; m <= qp::MPAR; ++m) occurs(qp::lpar(p, m, n), m == 12 || m == 13 ? intensity_class : profile_class);
        for (int v = 1; v <= vectors_of(p); ++v)
            for (int m = 1; m <= 3; ++m) occurs(qp::lvk(p, v, m), vector_class);
        int a1 = 0, a2 = 0;
        atoms_of(p, a1, a2);
        for (int a = a1; a <= a2; ++a)
            for (int m = 1; m <= qp::NAT_P; ++m) occurs(qp::lp(a, m), intensity_class);
    }

    // 6. The reflections: the counted ones and their effective numbers.
    int nref = 0;
    // Runs over qp::nphase and not over the clamped argument, because the sum has to reach the end
    // of the stored reflection list; phases that are suppressed add nothing to it.
    for (int p = 1; p <= qp::nphase; ++p)
        if (!qp::suppress(p)) nref += qp::num_refl(p, n);
    nref = std::min(nref, qp::maxreflx);
    // A time-of-flight calibration without a linear term (its stored
    // positions the shifts alone) and the position the summary gives.
    auto profile_of = [&](int ph) { return ph >= 1 && ph <= qp::NPHT ? qp::npro(ph, n) : 0; };
    auto without_linear = [&](int ph) {
        return qp::ixunit(n) == 1 && rmod::tof_without_linear_term(n, profile_of(ph));
    };
    // Used for the positions that are printed or converted to d and Q. The overlap and exclusion
    // tests use the corrected positions instead.
    auto listed_position = [&](int r, int ph) {
        return without_linear(ph) ? rmod::tof_listed_position(r, n, profile_of(ph)) : qp::refs(r, 2, n);
    };
    std::vector<float> sharp_fwhm(static_cast<std::size_t>(nphase) + 1, 1000.0f);
    std::vector<float> sharp_pos(static_cast<std::size_t>(nphase) + 1, 0.0f);
    std::vector<float> sharp_d(static_cast<std::size_t>(nphase) + 1, 0.0f);
    std::vector<std::array<float, 3>> enref(static_cast<std::size_t>(nphase) + 1, {0.0f, 0.0f, 0.0f});
    std::vector<int> counted(static_cast<std::size_t>(nphase) + 1, 0);
    std::array<float, 3> t_eff{};
    int total_counted = 0;
    float fwhm_sum = 0.0f;
    int first_ref = 0, last_ref = 0;
    // Corrected positions, once per reflection.
    std::vector<float> position(static_cast<std::size_t>(nref) + 1, 0.0f);
    std::vector<int> phase_of(static_cast<std::size_t>(nref) + 1, 0);
    std::vector<int> code_of(static_cast<std::size_t>(nref) + 1, 0);
    // Filled for the whole list before the counting starts, since the neighbours of a reflection
    // may come later in the list than the reflection itself.
    for (int r = 1; r <= nref; ++r) {
        const rmod::reflection_code_type c = rmod::decode_irefs(qp::irefs(r, n));
        phase_of[static_cast<std::size_t>(r)] = c.phase;
        code_of[static_cast<std::size_t>(r)] = c.wavelength;
        position[static_cast<std::size_t>(r)] = corrected_position(r, c.phase, n);
    }
    for (int r = 1; r <= nref; ++r) {
        // Only the records of the first wavelength are counted, so the same reflection at a second
        // wavelength does not enter as an independent one.
        if (code_of[static_cast<std::size_t>(r)] != 1) continue;
        const float h = qp::refs(r, 1, n);
        const float pr = position[static_cast<std::size_t>(r)];
        const int ph = phase_of[static_cast<std::size_t>(r)];
        const float widen = qp::wdt(n) * qp::rmut(n) * h;
        // A reflection beyond the end of the pattern is not measured: the
        // final pass leaves it out, and so does the count here.
        bool skip = pr > qp::thmax(n);
        // A region is widened on both sides by the profile range, so a peak centred just outside
        // it is dropped too. If wdt times rmut is 2 and the FWHM is 0.1, the limits move out by
        // 0.2.
        for (int j = 1; j <= qp::nexcrg(n); ++j)
            if (qm_math::belong(pr, qp::alow(j, n) - widen, qp::ahigh(j, n) + widen)) skip = true;
        if (skip) continue;
        fwhm_sum += h;
        if (first_ref == 0) first_ref = r;
        last_ref = r;
        int first = 0, last = 0;
        // The code of the nearest point holds the range of reflections that reach it, which limits
        // the neighbour search to a few records. The range is then cut to 1..nref, as it indexes
        // the position arrays.
        qp::unpack_kr(qp::kr(point_of(pr, n), n), first, last);
        first = std::max(first, 1);
        last = std::min(last, nref);
        if (ph >= 1 && ph <= nphase && h < sharp_fwhm[static_cast<std::size_t>(ph)]) {
            sharp_fwhm[static_cast<std::size_t>(ph)] = h;
            sharp_pos[static_cast<std::size_t>(ph)] = listed_position(r, ph);
            sharp_d[static_cast<std::size_t>(ph)] = qp::refs(r, 4, n);
        }
        // The sums over neighbours of all phases and over those of the same phase. The reflection
        // itself lies in its own window, so its own fraction is normally part of both.
        std::array<float, 3> all{}, same{};
        for (int j = first; j <= last; ++j) {
            if (code_of[static_cast<std::size_t>(j)] != 1) continue;
            const float pj = position[static_cast<std::size_t>(j)];
            const int phj = phase_of[static_cast<std::size_t>(j)];
            for (std::size_t l = 0; l < 3; ++l)
                if (qm_math::belong(pj, pr - levels[l] * h, pr + levels[l] * h)) {
                    all[l] += x_of(phj);
                    if (phj == ph) same[l] += x_of(ph);
                }
        }
        for (std::size_t l = 0; l < 3; ++l) {
            // The floor of 1 prevents a division by zero and lets an isolated reflection
            // contribute its fraction x. For x = 0.75 that is 0.75 / 1; with two neighbours of the
            // same phase in the window the sum is 2.25 and the contribution is one third. A single
            // phase with x = 1 thus counts two overlapping peaks as a half each.
            all[l] = std::max(all[l], 1.0f);
            same[l] = std::max(same[l], 1.0f);
            if (ph >= 1 && ph <= nphase) enref[static_cast<std::size_t>(ph)][l] += x_of(ph) / same[l];
            t_eff[l] += x_of(ph) / all[l];
        }
        if (ph >= 1 && ph <= nphase) ++counted[static_cast<std::size_t>(ph)];
        ++total_counted;
    }

    // 8. Averages.
    const bool any_counted = total_counted > 0;
    const float fwhm_av = any_counted ? fwhm_sum / static_cast<float>(total_counted) : 0.0f;
    float fwhm_step = 0.0f;
    bool fwhm_step_ok = any_counted;
    if (qp::iconstep(n) == 1) {
        fwhm_step_ok = fwhm_step_ok && qp::step(n) != 0.0f;
        if (fwhm_step_ok) fwhm_step = fwhm_av / qp::step(n);
    } else {
        // Without a constant step the mean step is used, the span over npts - 1. For 1001 points
        // over 20 degrees it is 0.02, so an average FWHM of 0.1 makes 5 steps. A single point has
        // no span and leaves the value undetermined.
        const float span = npts >= 1 ? qp::txv(npts, n) - qp::txv(1, n) : 0.0f;
        fwhm_step_ok = fwhm_step_ok && span != 0.0f;
        if (fwhm_step_ok) fwhm_step = fwhm_av * static_cast<float>(npts - 1) / span;
    }

    // 9. The first and last counted reflections on the scales of s, d,
    // sin(theta)/lambda and Q.
    struct scales_type {
        // The flag covers the values derived from s. The position t has no share in it, so its
        // printed determination depends on whether a reflection was found at all.
        float t = 0, s = 0, d = 0, stl = 0, q = 0;
        bool ok = false;
    };
    auto scales = [&](int r) {
        scales_type v;
        if (r == 0) return v;
        const int ph = phase_of[static_cast<std::size_t>(r)];
        v.t = listed_position(r, ph);
        switch (qp::ixunit(n)) {
        case 1:
            // (without a linear term t is no multiple of d: 1/d of the reflection)
            if (without_linear(ph))
                v.s = qp::refs(r, 4, n) > 0.0f ? 1.0f / qp::refs(r, 4, n) : 0.0f;
            else
                v.s = v.t != 0.0f ? qp::dtt1(n) / v.t : 0.0f;
            break;
        case 2: v.s = qp::dtt1(n) != 0.0f ? v.t / qp::dtt1(n) : 0.0f; break;
        // From s the other scales follow by simple factors. For a wavelength of 1.54 and 2theta =
        // 60, s is 2 x 0.5 / 1.54 = 0.6494, which gives d = 1.54, sin(theta)/lambda = 0.3247 and Q
        // = 4.080.
        default: v.s = qp::lamda(1, n) != 0.0f ? 2.0f * mg::sind_sp(0.5f * v.t) / qp::lamda(1, n) : 0.0f; break;
        }
        v.ok = v.s != 0.0f;
        if (v.ok) {
            v.d = 1.0f / v.s;
            v.stl = 0.5f / v.d;
            v.q = 2.0f * pi / v.d;
        }
        return v;
    };
    const scales_type fr = scales(first_ref), lr = scales(last_ref);

    // 10. The ratios of effective reflections to intensity parameters.
    const int nint = counts.intensity;
    const float m_int = static_cast<float>(std::max(nint, 1));
    // The narrowest window (index 2) finds the fewest neighbours and so the largest effective
    // number, which makes it the optimistic view. The divisor is at least 1, so without intensity
    // parameters the ratio is the effective number itself.
    const float optimistic = t_eff[2] / m_int, pessimistic = t_eff[0] / m_int, eclectic = t_eff[1] / m_int;

    // 13. Scott's formula and the SCOR estimates.
    const int pnum = static_cast<int>(static_cast<float>(counts.global - qp::num1(n) + counts.profile) + qp::es2(n));
    std::array<float, 3> scott{};
    std::array<bool, 3> scott_ok{};
    const float chi = qp::cchi2(n);
    const bool chi_ok = chi > 0.0f;
    for (std::size_t l = 0; l < 3; ++l) {
        // The difference may be negative, hence the absolute value below, and a zero difference is
        // reported as n.d. With pnum = 11, an effective number of 60 and 16 intensity parameters
        // the result is 11 / 44 + 1 = 1.25.
        const float den = t_eff[l] - static_cast<float>(nint);
        scott_ok[l] = den != 0.0f;
        scott[l] = scott_ok[l] ? std::fabs(static_cast<float>(pnum) / den + 1.0f) : 0.0f;
    }
    const float pawley = fwhm_step_ok ? std::sqrt(std::fabs(fwhm_step)) : 0.0f;

    // The block.
    const int u = summary;
    ktr::write_fmt(u, "(/,/,a)", dashes);
    ktr::write_fmt(u, "(a,i2,a)", "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN # ", n, "   -");
    ktr::write_fmt(u, "(a,/,/)", dashes);
    ktr::write_fmt(u, "(a,/)", " => GLOBAL INDICATORS:");
    ktr::write_line(u, "    The first and last reflections appears at:");
    ktr::write_fmt(u, "(4a)", "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ", num(fr.t, first_ref != 0, "f14.3", 14),
                   num(lr.t, last_ref != 0, "f14.3", 14));
    ktr::write_fmt(u, "(3a)", "    s (angstroms-1) => ", num(fr.s, fr.ok, "f10.4", 10), num(lr.s, lr.ok, "f10.4", 10));
    ktr::write_fmt(u, "(3a)", "    D (angstroms  ) => ", num(fr.d, fr.ok, "f10.4", 10), num(lr.d, lr.ok, "f10.4", 10));
    ktr::write_fmt(u, "(3a)", "    sin(theta/lamb) => ", num(fr.stl, fr.ok, "f10.4", 10),
                   num(lr.stl, lr.ok, "f10.4", 10));
    ktr::write_fmt(u, "(3a,/)", "    Q (angstroms-1) => ", num(fr.q, fr.ok, "f10.4", 10), num(lr.q, lr.ok, "f10.4", 10));
    ktr::write_fmt(u, "(4a)", "    The average FWHM is: ", num(fwhm_av, any_counted, "f8.4", 8), "  Fwhm(av)/step = ",
                   num(fwhm_step, fwhm_step_ok, "f8.4", 8));
    ktr::write_fmt(u, "(/,a,4f11.2,a,/,a,f11.2,/)", " => Sum(Yiobs-Yical): ", region[0], region[1], region[2], region[3],
                   " <- Four regions", "            Total ->  ", region[0] + region[1] + region[2] + region[3]);
    ktr::write_fmt(u, "(a,a,a,f8.2)", "  Expected Rp (background uncorrected): ", num(exp_rp, exp_ok, "f8.2", 8),
                   " Observed-> ", qp::r_patt(n));
    ktr::write_fmt(u, "(a,a,a,f8.2)", "  Expected cRp(background   corrected): ", num(expc_rp, expc_ok, "f8.2", 8),
                   " Observed-> ", qp::cr_patt(n));
    // The seed is printed because the expected values rest on random draws and can be compared
    // between runs only when it is known.
    ktr::write_fmt(u, "(a,i0,a)", "  (the Poisson draws of the expected values take the random seed ", seed, ")");
    ktr::write_fmt(u, "(2a)", "  -> Ratio Rp/Exp=cRp/cExp: ", num(ratio_rp, ratio_ok, "f8.2", 8));
    ktr::write_fmt(u, "(2a)", "  Weighted Average Bragg R-factor: ", num(rb, fractions, "f8.2", 8));
    ktr::write_fmt(u, "(2a)", "  Weighted Average      RF-factor: ", num(rfa, fractions, "f8.2", 8));
    ktr::write_fmt(u, "(a,f8.2,/)", "  Reduced Chi-square : ", chi);
    ktr::write_fmt(u, "(a,i6)", " => Total number of \"independent\" reflections: ", total_counted);
    ktr::write_fmt(u, "(a,/,3(a,f6.1,/))", "    Effective number (account for resolution) of reflections: ",
                   "                      at level p=1.00  :", t_eff[0], "                      at level p=0.50  :",
                   t_eff[1], "                      at level p=0.25  :", t_eff[2]);
    ktr::write_fmt(u, "(a,/,a,/,a,/,/,a,/,/,a,/)", "    A reflection contributes as x/(x+nearest), where \"x\"  ",
                   "    is the fraction of the total area of the current phase and ",
                   "   \"nearest\" is the number of adjacent reflections verifying the formula:",
                   "    Postn-p*FWHM <= Postn(adjacent) <= Postn+p*FWHM ",
                   "   \"nearest\" is weighted by the corresponding \"x(s)\" ");
    ktr::write_fmt(u, "(3(a,i6,/),a)", " =>             Number of global  refined parameters: ", counts.global,
                   "                Number of profile refined parameters: ", counts.profile,
                   "    Number of intensity-affecting refined parameters: ", nint,
                   "      (Preferred orientation belongs to this class)   ");
    ktr::write_fmt(u, "(/,a,3(/,a,f6.1))",
                   " => (Effective Number of reflections)/(Number of intensity parameters)= refni",
                   "      Ratio ( Optimistic view,p=0.25): ", optimistic,
                   "      Ratio (Pessimistic view,p=1.00): ", pessimistic,
                   "      Ratio (   Eclectic view,p=0.50): ", eclectic);

    ktr::write_fmt(u, "(/,a,/)", " => PHASE DEPENDENT INDICATORS:");
    ktr::write_line(u, " => Positions and FWHM of the sharpest reflection");
    ktr::write_fmt(u, "(/,a,/)", "     Phase  2Theta/TOF  FWHM     Q       DQ      Delta   Dd/d(%)");
    // Stricter than takes_part: a phase whose jcontr is zero keeps its share in the fractions but
    // gets no line in the phase tables. The SCOR lines further down use takes_part alone and still
    // include it.
    auto contributes = [&](int p) { return takes_part(p) && qp::jcontr(p, n) != 0; };
    for (int p = 1; p <= nphase; ++p) {
        if (!contributes(p)) continue;
        const float f = sharp_fwhm[static_cast<std::size_t>(p)];
        const float t = sharp_pos[static_cast<std::size_t>(p)];
        const bool found = counted[static_cast<std::size_t>(p)] > 0;
        float q = 0.0f, dq = 0.0f, ddd = 0.0f;
        bool ok = found && t != 0.0f;
        switch (qp::ixunit(n)) {
        case 1:
            if (ok && without_linear(p)) {
                // Q = 2 pi / d and dQ / Q = dd / d = FWHM / (d dt/dd), the
                // slope of a calibration without a linear term at the d of
                // the reflection.
                const float dd = sharp_d[static_cast<std::size_t>(p)];
                const float sd = dd * qm_micro_structure::tof_breadth_slope(n, dd);
                ok = dd > 0.0f && sd > 0.0f;
                if (ok) {
                    q = 2.0f * pi / dd;
                    dq = f * q / sd;
                    ddd = 100.0f * f / sd;
                }
            } else if (ok) {
                // Here the position is proportional to d, so Q is 2 pi dtt1 / t and the relative
                // widths in Q and in t are equal.
                q = 2.0f * pi * qp::dtt1(n) / t;
                dq = f * q / t;
                ddd = 100.0f * f / t;
            }
            break;
        case 2:
            ok = ok && qp::dtt1(n) != 0.0f;
            if (ok) {
                q = 2.0f * pi * t / qp::dtt1(n);
                dq = f * q / t;
                ddd = 100.0f * f / t;
            }
            break;
        case 0:
            ok = ok && qp::lamda(1, n) != 0.0f;
            if (ok) {
                q = 4.0f * pi * mg::sind_sp(0.5f * t) / qp::lamda(1, n);
                // The derivative of Q with respect to 2theta in degrees: the constant is 2 pi
                // times pi / 180. For 2theta = 60, a wavelength of 1.54 and a FWHM of 0.1, Q is
                // 4.080, dQ is 0.00617 and the relative width is 0.151 per cent.
                dq = 0.1096622f * f * mg::cosd_sp(0.5f * t) / qp::lamda(1, n);
                ok = q != 0.0f;
                ddd = ok ? 100.0f * dq / q : 0.0f;
            }
            break;
        default: ok = false; break;
        }
        const float vol = qp::volum(1, p, n);
        const bool delta_ok = ok && vol != 0.0f;
        // The constant is 2 pi squared, and the step shrinks with the square of Q as reflections
        // crowd together. With mltg = 8, a volume of 500 and Q = 4 it is 157.91 / 8000 = 0.0197.
        const float delta = delta_ok ? 19.739208f * static_cast<float>(qp::mltg(p)) / (vol * q * q) : 0.0f;
        ktr::write_fmt(u, "(i8,2x,7a)", p, num(t, found, "f9.2", 9), num(f, found, "f9.4", 9), num(q, ok, "f9.4", 9),
                       num(dq, ok, "f9.5", 9), num(delta, delta_ok, "f9.5", 9), num(ddd, ok, "f7.3", 7));
    }
    ktr::write_fmt(u, "(/,a,/,a,/)", "   Q ,DQ(FWHM in Q-space) and Delta are given in 1/angstroms",
                   " Delta is the expected step between consecutive reflections at Q");
    ktr::write_line(u, " Phase    %Cont  Nintdp  Nprofp   Nref      Enref(Effective)");
    ktr::write_line(u, "                                         R:p=1  R:p=1/2  R:p=1/4");
    // 12. Ratios, degrees of freedom and the chi-square of the intensities.
    std::vector<std::array<float, 3>> ratio(static_cast<std::size_t>(nphase) + 1, {0, 0, 0});
    std::vector<std::array<float, 3>> dof(static_cast<std::size_t>(nphase) + 1, {1, 1, 1});
    std::vector<std::array<float, 3>> chi_int(static_cast<std::size_t>(nphase) + 1, {0, 0, 0});
    for (int p = 1; p <= nphase; ++p) {
        const std::size_t ip = static_cast<std::size_t>(p);
        if (!contributes(p)) {
            chi_int[ip] = enref[ip]; // no chi-square of its own: its effective numbers stand in
            continue;
        }
        const float mp = static_cast<float>(std::max(phase_intensity[ip], 1));
        for (std::size_t l = 0; l < 3; ++l) {
            ratio[ip][l] = enref[ip][l] / mp;
            // At least one degree of freedom is kept, as it divides the chi-square sum. An
            // effective number of 40.5 with 10 intensity parameters leaves 30.5, while 6 with 10
            // would be negative and becomes 1.
            dof[ip][l] = std::max(1.0f, enref[ip][l] - static_cast<float>(phase_intensity[ip]));
            chi_int[ip][l] = chi2_sums[ip - 1] / dof[ip][l];
        }
        ktr::write_fmt(u, "(1x,i5,f8.2,3i8,3f8.2)", p, 100.0f * areas[ip - 1], phase_intensity[ip], phase_profile[ip],
                       counted[ip], enref[ip][0], enref[ip][1], enref[ip][2]);
        ktr::write_fmt(u, "(38x,3f8.2)", ratio[ip][0], ratio[ip][1], ratio[ip][2]);
    }
    ktr::write_fmt(u, "(7(a,/))", "  Where:", "  %Cont: percentage of the total integrated intensity (100x)",
                   " Nintdp: Number of intensity-affecting refined parameters",
                   " Nprofp: Number of profile refined parameters",
                   "   Nref: Number \"independent\" contributing reflections",
                   "  Enref: Effective Number of reflections for each p-value",
                   "R:p=1/n: Ratio Enref(Effective)/Nintdp <- \"Solvability Index\" ");

    ktr::write_fmt(u, "(/,a,/)", " => ANALYSIS OF STANDARD DEVIATIONS");
    for (int p = 1; p <= nphase; ++p) {
        if (!contributes(p)) continue;
        const std::size_t ip = static_cast<std::size_t>(p);
        ktr::write_fmt(u, "(a,i2,a,3f16.2)", "    Phase: ", p, " Degrees of freedom for p=1, 1/2, 1/4: ", dof[ip][0],
                       dof[ip][1], dof[ip][2]);
        ktr::write_fmt(u, "(a,a,3f16.2)", std::string(13, ' '), " Chi2 based on integrated intensities: ",
                       chi_int[ip][0], chi_int[ip][1], chi_int[ip][2]);
    }
    ktr::write_fmt(u, "(a,a,3a)", std::string(13, ' '), " Calculated with Scott'S FORMULA     : ",
                   num(scott[0], scott_ok[0], "f8.2", 8), num(scott[1], scott_ok[1], "f8.2", 8),
                   num(scott[2], scott_ok[2], "f8.2", 8));
    ktr::write_fmt(u, "(/,a,/,a,/,a,/,a)", " => Standard deviations concern the PRECISION of parameters and",
                   "    represent ACCURACY only if there is no systematic errors",
                   "    A better estimate of the accuracy of structural parameters",
                   "    is obtained multiplying sigmas by the parameter SCOR");
    ktr::write_fmt(u, "(3a)", " -> SCOR = ", num(qp::scor(n), true, "f8.4", 8), " { Berar'S FORMULA}");
    ktr::write_fmt(u, "(3a)", " -> SCOR = ", num(pawley, fwhm_step_ok, "f8.4", 8), " {Pawley'S FORMULA}");
    ktr::write_line(u, " -> Application of modified Scott'S FORMULA");
    qm_output_cycles::rpa_analysis_type rpa;
    for (int p = 1; p <= nphase; ++p) {
        if (!takes_part(p)) continue;
        const std::size_t ip = static_cast<std::size_t>(p);
        std::array<float, 3> sp{};
        std::array<bool, 3> sp_ok{};
        for (std::size_t l = 0; l < 3; ++l) {
            // The square root needs a positive reduced chi-square as divisor and a ratio that is
            // not negative. A phase value of 9 against a reduced chi-square of 4 gives a SCOR of
            // 1.5.
            sp_ok[l] = chi_ok && chi_int[ip][l] >= 0.0f;
            sp[l] = sp_ok[l] ? std::sqrt(chi_int[ip][l] / chi) : 0.0f;
        }
        ktr::write_fmt(u, "(a,3a)", "    SCOR(p=1,1/2,1/4) = ", num(sp[0], sp_ok[0], "f16.2", 16),
                       num(sp[1], sp_ok[1], "f16.2", 16), num(sp[2], sp_ok[2], "f16.2", 16));
        // The two lists grow together because phases that do not take part are skipped: entry i of
        // one belongs to entry i of the other, and the phase number cannot be taken from the
        // index.
        rpa.phase_scor.push_back(sp);
        rpa.phase_number.push_back(p);
    }
    std::array<float, 3> exp_scor{};
    std::array<bool, 3> exp_scor_ok{};
    for (std::size_t l = 0; l < 3; ++l) {
        exp_scor_ok[l] = scott_ok[l] && chi_ok;
        exp_scor[l] = exp_scor_ok[l] ? std::sqrt(scott[l] / chi) : 0.0f;
    }
    ktr::write_fmt(u, "(a,3a)", "    SCOR(expected Si) = ", num(exp_scor[0], exp_scor_ok[0], "f12.4", 12),
                   num(exp_scor[1], exp_scor_ok[1], "f12.4", 12), num(exp_scor[2], exp_scor_ok[2], "f12.4", 12));
    ktr::write_fmt(u, "(a,/,a)", "   Warning! Do not take into account Scott'S SCOR",
                   "            These indicators are under test....");

    ktr::write_fmt(u, "(/,a,/)", " => ANALYSIS OF CORRELATED PARAMETERS ");
    int correlated = 0;
    for (int k = 1; k <= maxs; ++k)
        if (occurrences[static_cast<std::size_t>(k)] > 1) {
            ++correlated;
            ktr::write_fmt(u, "(a,i4,a,i4,a)", "  -> The parameter: ", k, " appears", occurrences[static_cast<std::size_t>(k)],
                           " times");
        }
    ktr::write_fmt(u, "(a,i4,/)", "  -> The number of correlated parameters is :", correlated);
    // 14. The verdict.
    int warnings = 0, g1 = 0, g2 = 0;
    for (int k = 1; k <= maxs; ++k)
        if (distinct[static_cast<std::size_t>(k)] > 0) {
            // One such parameter is enough to reach the limit of 4 for the request to check, and
            // it silences the favourable verdicts, which need fewer than 2 warnings.
            warnings += 4;
            ktr::write_fmt(u, "(a,i4,a)", " => WARNING!!!  Parameter: ", k, " -> correlation of distinct kind");
        }
    const bool po_warning = counts.preferred_orientation && std::abs(qp::jobtyp(n)) == 1;
    // The warnings are totalled before their texts are written, since the verdict lines at the end
    // depend on the final count. A condition changed here has a counterpart among the messages
    // below.
    if (chi < 0.9f) ++warnings;
    if (po_warning) ++warnings;
    if (chi > 10.0f) {
        if (rb >= 8.0f) ++warnings;
    } else {
        if (rb < 8.0f) g1 = 1;
        // Refines the grade just set for an average R-Bragg below 8. A value of 6 keeps grade 1,
        // and 4.2 gets grade 10 with a chi-square of 2.1 but grade 5 with one of 4.
        if (rb < 5.0f) g1 = chi > 3.0f ? 5 : (chi < 3.0f ? 10 : 1);
        if (rb >= 8.0f) g2 = rb < 15.0f && chi < 3.0f ? 5 : 1;
    }
    if (eclectic < 4.0f) ++warnings;
    if (chi < 0.9f)
        ktr::write_fmt(u, "(a,/,a,/,a,/,a)", " => WARNING!:", "  Reduced Chi-square  TOO LOW, probably the standard deviations",
                       "  of the data are not correct and/or you are using an excessive", "  number of parameters");
    if (po_warning)
        ktr::write_fmt(u, "(a,/,a)", " => WARNING!:", "  Are you really dealing with a preferred orientation problem?");
    if (chi > 10.0f && rb < 8.0f) {
        ktr::write_fmt(u, "(a,/,a,/,a)", " => WARNING!:", "  Reduced Chi-square  TOO HIGH, the model is probably good but",
                       "  the residuals are dominated by systematic errors in profile.");
        if (rb > 5.0f) ktr::write_line(u, "  Try to improve the peak shape model!");
    }
    if (chi > 10.0f && rb >= 8.0f)
        ktr::write_fmt(u, "(a,/,a,/,a)", " => WARNING!:", "  Reduced Chi-square and average R-Bragg are TOO HIGH",
                       "  the model should be improved  ");
    if (eclectic < 4.0f) {
        ktr::write_fmt(u, "(a,/,a)", " => WARNING!:", "  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint");
        ktr::write_fmt(u, "(a)", "  your intensity-affecting parameters could be rather inaccurate !");
    }
    if (warnings >= 4) ktr::write_line(u, " => Please, check carefully what are you doing!");
    // At most one verdict appears: g1 is set only for an average R-Bragg below 8 and g2 only from
    // 8 on. The best grade asks for no warning at all, the others tolerate one.
    if (warnings < 2 && g1 == 1) ktr::write_line(u, " => Your refinement could still be improved!");
    if (warnings < 2 && g1 == 5) ktr::write_line(u, " => Your refinement seems to be rather good!");
    if (warnings == 0 && g1 == 10) ktr::write_line(u, " => Your refinement seems to be very good!");
    if (warnings < 2 && g2 == 1)
        ktr::write_fmt(u, "(a,/,a)", " => Your Chi-square is NOT HIGH but the model could be improved",
                       "    if the statistic is good enough!");
    if (warnings < 2 && g2 == 5)
        ktr::write_fmt(u, "(a,/,a)", " => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
                       "    a bad structural model and/or a rather poor statistic");
    if (num.any_undetermined)
        ktr::write_line(u, " => n.d.: not determined (no reflection counted, an observed sum of zero, an effective "
                           "number equal to the number of intensity parameters, or a reduced chi-square of zero)");
    if (!std::isfinite(qp::scor(n)))
        ktr::write_line(u, " => n.d. of SCOR (Berar): the sums of the squared residuals are beyond the range of a real");

    // The analysis records are passed on only when jcil is positive. The ratios in solved follow
    // the order of effective_reflections, p = 1, 0.5 and 0.25, not the order in which they were
    // printed, and a SCOR that is not finite is handed over as zero.
    if (qp::jcil > 0) {
        rpa.expected_rp = {exp_rp, ratio_rp};
        rpa.independent_reflections = total_counted;
        rpa.effective_reflections = t_eff;
        rpa.parameters = {counts.global, counts.profile, nint};
        rpa.solved = {pessimistic, eclectic, optimistic};
        rpa.scor = std::isfinite(qp::scor(n)) ? qp::scor(n) : 0.0f;
        qm_output_cycles::rpa_analysis_records(rpa);
    }
}

} // namespace qm_sumarize
