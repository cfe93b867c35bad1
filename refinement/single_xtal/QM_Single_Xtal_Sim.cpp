// qm_single_xtal::calc_integ_intens_ndev: the simulated integrated
// intensities of a pattern (a simulation run), with the fast nuclear kernels
// over the scattering factors computed once per phase (qm_sim_anl) and the
// kernels without derivatives of the other phase types; see
// QM_Single_Xtal.h.
#include "single_xtal/QM_Single_Xtal.h"
#include "single_xtal/QM_Single_Xtal_Magnetic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "sfac/QM_Structure_Factors.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "magnetic/QM_MagModes.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "magnetic/QM_Sim_Anl_Fast.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ms = qm_magnetic_stf;

namespace dt = detail;

namespace {
// What the moves of a search never change in its reflections, kept from
// one evaluation to the next: the vector of each reflection and its s^2
// (from its indices and the metric), its wavelength, and its correction
// where no extinction model makes it depend on F^2.  Made by the members
// at the first evaluation after the kept terms of the structure factors
// were forgotten (set_formfactors, every temperature of a search), and
// whenever the block, the metric or the wavelength of the phase differ:
// each value is the one the evaluation computes, by the same operations,
// so that reading it back changes no result; a record is made anew for a
// reflection whose code or satellite entry (irefs, ihkl) is no longer the
// one it was made for.  The members read one record a reflection rather
// than the reflection arrays, the lists of the phase and the metric.
struct reflection_constant {
    int code = 0, column = 0; // the reflection's irefs and ihkl entries it was made for
    float h1 = 0.0f, h2 = 0.0f, h3 = 0.0f, s2 = 0.0f, lambda = 0.0f, corr = 0.0f;
    bool beyond = false; // beyond the sphere (sin theta not below 1)
    bool fixed = false;  // its correction does not depend on F^2 (kept in corr)
};
struct reflection_constants_type {
    long generation = -1;
    int n = 0, ph = 0, rlow = 0, rhigh = -1, last = 0;
    bool extinction = false;
    std::array<std::uint32_t, 7> key{}; // the metric and the wavelength of the phase, bit for bit
    std::vector<reflection_constant> values; // reflection rlow + c
    // The reflections beyond the sphere (c, from rhigh down), whose
    // corrections follow the members on one thread; made again after an
    // evaluation whose members made a record anew (`remade`).
    std::vector<int> beyond;
    // (on a line of its own: the caller clears it after evaluations, and the
    // members read the kept values' vector beside it as their reflections
    // begin)
    alignas(krsl_platform::cache_line_bytes) std::atomic<bool> remade{true};
};
reflection_constants_type reflection_constants;

// The metric (cellx::al) and the phase's wavelength, bit for bit.
std::array<std::uint32_t, 7> constants_key(int n, int ph) {
    const auto& a = cellx::al;
    const float v[7] = {a(1, 1), a(2, 2), a(3, 3), a(2, 3), a(1, 3), a(1, 2), qp::r_lambda(ph, n)};
    std::array<std::uint32_t, 7> k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = std::bit_cast<std::uint32_t>(v[i]);
    return k;
}

// Rows first .. last of column n of a reflection array, read and written
// without a check of each element (at == nullptr where the range leaves the
// array: the caller then goes through the checked accessor, which stops
// the run naming the array).
template <class T>
struct reflection_rows {
    T* at = nullptr; // the element of row first
    int first = 0;
    T& operator()(int r) const { return at[r - first]; }
};
template <class T>
reflection_rows<T> rows_of(ktr::array2<T>& a, int n, int first, int last) {
    const std::span<T> rows = a.rows_within(n, first, last);
    return {rows.empty() ? nullptr : rows.data(), first};
}

// The kept values of the job's reflections exist (the job begun by
// begin_nuclear_values): a job that was not stops the run naming them,
// rather than reading past them.
void check_nuclear_job(const nuclear_values_job& job) {
    const std::size_t count = static_cast<std::size_t>(std::max(job.rhigh - job.rlow + 1, 0));
    const reflection_constants_type& k = reflection_constants;
    if (k.values.size() != count || k.n != job.n || k.ph != job.ph || k.rlow != job.rlow || k.rhigh != job.rhigh)
        qi::stop_cond(" => The reflections of phase " + std::to_string(job.ph) + ", pattern " + std::to_string(job.n) +
                          " were not made ready for their values (reflection_constants)",
                      1);
}
} // namespace

bool begin_nuclear_values(int n, int ph, int rlow, int rhigh, nuclear_values_job& job) {
    int first = 0, last = 0;
    phase_slots(n, ph, first, last);
    rlow = std::max(rlow, first);
    rhigh = std::min(rhigh, last);
    if (qp::jbt(ph) != 0 || flipping_phase(ph, n) || rhigh < rlow) return false;
    job.n = n;
    job.ph = ph;
    job.rlow = rlow;
    job.rhigh = rhigh;
    job.last = last;
    job.offset = atom_offset(ph);
    job.nat = qp::natom(ph);
    job.nops = qp::mltg(ph);
    job.icet = qp::icet(ph);
    // An extinction model may raise Ext1 to its least value and set the
    // error pair: with one, the corrections of reflections beyond the sphere
    // follow on the calling thread, in the order of the reflections, from
    // the values the members kept.
    job.extinction = qp::iextinc(ph) >= 1 && qp::iextinc(ph) <= 4;
    const std::size_t count = static_cast<std::size_t>(rhigh - rlow + 1);
    qm_sim_anl::begin_kept_terms(n, ph, job.offset, job.nat, job.nops, job.icet, last, rlow);
    reflection_constants_type& k = reflection_constants;
    const long generation = qm_sim_anl::kept_terms_generation();
    const std::array<std::uint32_t, 7> key = constants_key(n, ph);
    job.fill = k.generation != generation || k.n != n || k.ph != ph || k.rlow != rlow || k.rhigh != rhigh ||
               k.last != last || k.extinction != job.extinction || k.key != key;
    if (job.fill) {
        k.generation = generation;
        k.n = n;
        k.ph = ph;
        k.rlow = rlow;
        k.rhigh = rhigh;
        k.last = last;
        k.extinction = job.extinction;
        k.key = key;
        k.values.resize(count);
        k.remade.store(true, std::memory_order_relaxed);
    }
    return true;
}

long nuclear_line_cut(long cut, long count, int phase) {
    if (phase < 0) return cut;
    constexpr long per_line = static_cast<long>(krsl_platform::cache_line_bytes / sizeof(float));
    // (element c starts a line where phase + c is a multiple of a line's
    // elements; the lower on a tie)
    const long below = cut - (phase + cut) % per_line;
    const long line = cut - below <= below + per_line - cut ? below : below + per_line;
    return std::clamp(line, 0L, count);
}

block_bounds nuclear_block_bounds(long count, int t, int size, int phase) {
    if (size < 1 || t < 0 || t >= size || count < 1) return {};
    const auto at = [&](int b) -> long {
        const long even = count * b / size;
        if (b <= 0 || b >= size || count < 32L * size) return even;
        return nuclear_line_cut(even, count, phase);
    };
    return {static_cast<int>(at(t)), static_cast<int>(at(t + 1))};
}

int nuclear_job_phase(const nuclear_values_job& job) {
    // (the columns of A, B and the corrections have the shape of the F^2
    // column and so the same lines where their arrays begin on a line, as
    // arrays of 64 KiB and more do, whose storage begins on a page)
    const std::span<float> column = qp::ff.rows_within(job.n, job.rlow, job.rhigh);
    return column.empty() ? -1 : static_cast<int>(krsl_platform::cache_line_offset(column.data()) / sizeof(float));
}

block_bounds nuclear_job_block(const nuclear_values_job& job, int t, int size) {
    // (the blocks cut where a cache line of the F^2 column begins, so that
    // two members never write one line of it at once)
    return nuclear_block_bounds(job.rhigh - job.rlow + 1, t, size, nuclear_job_phase(job));
}

void nuclear_values_block(const nuclear_values_job& job, int t, int size) {
    nuclear_values_range(job, nuclear_job_block(job, t, size));
}

void nuclear_values_range(const nuclear_values_job& job, block_bounds bounds) {
    check_nuclear_job(job);
    const int n = job.n, ph = job.ph;
    const int count = std::max(job.rhigh - job.rlow + 1, 0);
    const int lo = std::clamp(bounds.lo, 0, count), hi = std::clamp(bounds.hi, lo, count);
    reflection_constant* const kept = reflection_constants.values.data();
    bool made = false;
    // (the block's rows of the six columns checked once, and the constants
    // of the combination of its reflections' sums read once: through the
    // checked accessors at each reflection, a sixth of the time of a
    // search's reflections)
    const int first = job.rlow + lo, last = job.rlow + hi - 1;
    const reflection_rows<int> irefs = rows_of(qp::irefs, n, first, last), ihkl = rows_of(qp::ihkl, n, first, last);
    const reflection_rows<float> ff = rows_of(qp::ff, n, first, last), corr = rows_of(qp::corr, n, first, last);
    const reflection_rows<float> asfa = rows_of(qp::asfa, n, first, last), bsfa = rows_of(qp::bsfa, n, first, last);
    const bool unchecked = irefs.at != nullptr && ihkl.at != nullptr && ff.at != nullptr && corr.at != nullptr &&
                           asfa.at != nullptr && bsfa.at != nullptr;
    const qm_sim_anl::combination_type combination =
        unchecked ? qm_sim_anl::combination_of(n, ph) : qm_sim_anl::combination_type{};
    // (the block taken from its last reflection down: the kept terms and
    // the table's factors are stored from the top reflection down, and are
    // so read upwards in memory; a reflection's values do not depend on the
    // order, and the members of a team compute their blocks at once.  In
    // that order a search on eight threads took 0.956 of its time, 21 pairs
    // of whole runs, on one thread the same)
    for (int c = hi - 1; c >= lo; --c) {
        const int r = job.rlow + c;
        reflection_constant& v = kept[c];
        const int code = unchecked ? irefs(r) : qp::irefs(r, n), column = unchecked ? ihkl(r) : qp::ihkl(r, n);
        const bool make = job.fill || v.code != code || v.column != column;
        if (make) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            reflection_vector(n, ph, r, ihh, hnn);
            v.code = code;
            v.column = column;
            v.h1 = hnn(1);
            v.h2 = hnn(2);
            v.h3 = hnn(3);
            v.s2 = s_squared(hnn);
            v.lambda = reflections_mod::reflection_wavelength(job.n, job.ph, r);
            v.beyond = reflections_mod::beyond_sphere(v.s2, v.lambda);
            v.fixed = !job.extinction || !reflections_mod::correction_reads_f2(n, ph, hnn);
            made = true;
        }
        const m3d::vec3_sp hnn{v.h1, v.h2, v.h3};
        const float s2 = v.s2, lambda = v.lambda;
        float f2 = 0.0f;
        if (unchecked) {
            const qm_sim_anl::kept_reflection given{combination, asfa(r), bsfa(r)};
            qm_sim_anl::stfac_nd_kept(n, job.last, r, ph, job.nops, job.nat, job.offset, job.icet, hnn, s2, f2,
                                      &given);
        } else {
            qm_sim_anl::stfac_nd_kept(n, job.last, r, ph, job.nops, job.nat, job.offset, job.icet, hnn, s2, f2);
        }
        (unchecked ? ff(r) : qp::ff(r, n)) = f2;
        if (v.fixed) {
            // A correction that does not depend on F^2 (without an extinction
            // model; with one, at the origin and for the integrated
            // intensities of peak clusters) is made once and kept.
            if (make) {
                reflections_mod::correct_int(n, r, ph, hnn, s2, lambda, false);
                v.corr = unchecked ? corr(r) : qp::corr(r, n);
            } else {
                // (stored only when it differs: a store of the same value
                // would take the line from the members that hold it)
                float& stored = unchecked ? corr(r) : qp::corr(r, n);
                if (std::bit_cast<std::uint32_t>(stored) != std::bit_cast<std::uint32_t>(v.corr)) stored = v.corr;
            }
            continue;
        }
        // A reflection beyond the sphere sets the error pair: its
        // correction waits for the calling thread, in the reflections' order.
        if (!v.beyond) reflections_mod::correct_int(n, r, ph, hnn, s2, lambda, false);
    }
    if (made) reflection_constants.remade.store(true, std::memory_order_relaxed);
}

void finish_nuclear_values(const nuclear_values_job& job) {
    if (!job.extinction) return;
    check_nuclear_job(job);
    reflection_constants_type& k = reflection_constants;
    // (the members' stores are seen here: the job that made them has ended,
    // and no other thread touches the flag until the next job; cleared only
    // where it is set, at few evaluations)
    if (k.remade.load(std::memory_order_relaxed)) {
        k.remade.store(false, std::memory_order_relaxed);
        k.beyond.clear();
        for (int c = job.rhigh - job.rlow; c >= 0; --c)
            if (k.values[static_cast<std::size_t>(c)].beyond) k.beyond.push_back(c);
    }
    for (const int c : k.beyond) {
        const reflection_constant& v = k.values[static_cast<std::size_t>(c)];
        reflections_mod::correct_int(job.n, job.rlow + c, job.ph, m3d::vec3_sp{v.h1, v.h2, v.h3}, v.s2, v.lambda,
                                     false);
    }
}

void phase_values_nd(int n, int ph, int rlow, int rhigh) {
    // The nuclear kernel over the terms kept from the evaluation before (the
    // atoms that did not move are read back), reflection by reflection on
    // the thread team: each writes only its own F^2, structure factor and
    // correction.
    if (nuclear_values_job job; begin_nuclear_values(n, ph, rlow, rhigh, job)) {
        qm_iterate_calc_cw::for_each_member_in_place(
            job.rhigh - job.rlow + 1, [&job](int t, int size) { nuclear_values_block(job, t, size); });
        finish_nuclear_values(job);
        return;
    }
    int first = 0, last = 0;
    phase_slots(n, ph, first, last);
    rlow = std::max(rlow, first);
    rhigh = std::min(rhigh, last);
    const int offset = atom_offset(ph);
    const int nat = qp::natom(ph), nops = qp::mltg(ph), icet = qp::icet(ph);
    const int jbt = qp::jbt(ph);
    const bool flipping = flipping_phase(ph, n);
    const bool has_set = qp::nph_magdom(ph) != 0;
    for (int r = rhigh; r >= rlow; --r) {
        m3d::vec3_i ihh;
        m3d::vec3_sp hnn;
        reflection_vector(n, ph, r, ihh, hnn);
        const float s2 = s_squared(hnn);
        // The magnetic model of the phase without derivatives: helix,
        // basis functions or Fourier coefficients (reduced: never the helix).
        auto model = [&](bool reduced) {
            return dt::magnetic_model(n, last, r, ph, nops, nat, offset, icet, hnn, s2, reduced, false);
        };
        float f2 = 0.0f, fm = 0.0f;
        bool magnetic = false, domain_kernel = false;
        switch (jbt) {
        case 0: qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 4: qm_rigid_body::strmod_nd(n, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 6: qm_sim_anl::stfac_modes_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case -6: {
            // Structural and magnetic modes: both parts, the magnetic one
            // weighted over the domains of the phase's set; the magnetic
            // part is not kept apart for this kind.
            float fn = 0.0f;
            fm = dt::group_part(
                ph,
                [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                    qm_magmodes::stfac_mag_modes_nd(n, last, r, ph, nat, offset, icet, hnn, s2, a, b, o);
                },
                fn, false);
            f2 = fn + fm;
            domain_kernel = has_set;
            break;
        }
        case 7:
        case -7: {
            float fn = 0.0f;
            qm_superspacegroups::stfac_superspace_nodev(n, last, r, ph, nat, offset, icet, hnn, s2, fn, fm,
                                                        qm_sim_anl::sf_table);
            f2 = fn + fm;
            magnetic = true;
            break;
        }
        case 5:
        case -5:
            ms::magmod(n, r, ph, nat, offset, ihh, hnn, s2, fm);
            f2 = fm;
            magnetic = true;
            break;
        case 1:
        case -1:
            fm = dt::magnetic_part(ph, n, model(false), true, false);
            f2 = fm;
            magnetic = true;
            domain_kernel = has_set;
            break;
        case 10:
        case -10: {
            if (qp::itypdata(ph, n) == 2) {
                // A ratio of code 0 is not calculated, as in the
                // refinement: no cost takes it, and the listing after the
                // search gives it no ratio (it gave the ratio 1 of a zero
                // magnetic scale, with F_N).
                if (qp::icod(r, n) == 0) {
                    not_calculated(r, n, true);
                    continue;
                }
                qm_flipr::flipr(n, r, ph, nops, nat, offset, icet, hnn, s2, f2);
                break;
            }
            float fn = 0.0f;
            if (qp::isym(ph) == 2) {
                // A magnetic space group: summed over the domains of the set.
                fm = dt::group_part(
                    ph,
                    [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                        qm_structure_factors::stfac_shub_nd(n, r, ph, nat, offset, icet, hnn, s2, a, b, o);
                    },
                    fn, false);
                domain_kernel = has_set;
            } else if (qp::ihkl(r, n) == 0) {
                // A nuclear reflection: its nuclear part whatever its scale
                // code, and the reduced magnetic calculation of a phase with
                // magnetic matrices and no propagation vector, or with a
                // magnetic group.
                qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, fn);
                if ((qp::nmagr(ph) >= 1 && qp::nvk(ph) == 0) || qp::mag_grp(ph)) {
                    fm = dt::magnetic_part(ph, n, model(true), false, false);
                    domain_kernel = has_set;
                }
            } else {
                fm = dt::magnetic_part(ph, n, model(false), true, false);
                domain_kernel = has_set;
            }
            f2 = fn + fm;
            magnetic = true;
            break;
        }
        default: break; // no kernel: such a phase has nothing computed (0)
        }
        qp::ff(r, n) = f2;
        if (magnetic) qp::bk(qp::maxpoint - qp::maxreflx + r, n) = fm;
        if (!flipping) {
            const float lambda = reflections_mod::reflection_wavelength(n, ph, r);
            reflections_mod::correct_int(n, r, ph, hnn, s2, lambda);
        }
        if (domain_kernel && qp::jlkh(n) == 10 && qp::icycle_c == 1) dt::domain_record(ph, hnn, fm);
    }
}

void calc_integ_intens_ndev(int n) {
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (!qi::cry_pat(n) && qp::icryg != 4) break;
        int first = 0, last = 0;
        phase_slots(n, ph, first, last);
        if (last < first) continue;
        load_metric(ph, n);
        qm_sim_anl::set_formfactors(n, ph, atom_offset(ph), last, first, cellx::al);
        phase_values_nd(n, ph, first, last);
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

} // namespace qm_single_xtal
