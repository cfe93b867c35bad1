// reflections_mod: the reflection list of a phase for the simulation of
// single-crystal intensities (sx_genera).  The list is generated between
// the sin(theta)/lambda limits that the 2theta range of pattern 1 and the
// phase's wavelength give, with the satellites of the phase's propagation
// vectors, sorted by 2theta, and copied in reverse order to the top of the
// reflection arrays, where observed single-crystal data are stored, with a
// fixed sigma and code 1, so that the simulated list is treated like such
// data.
//
// A phase described in superspace takes the main and satellite reflections
// of its superspace group (every equivalent on its own), each an entry of
// its satellite list (supref), ihkl its number.
//
// Phases after the first take the blocks of the record: the list of phase
// f follows the lists of the phases before it, and its reversed copy lies
// just below their copies; each phase holds at most half the room the
// earlier phases leave, less one.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Fill.h"
#include "reflections/QM_Reflections_Integ.h"
#include "reflections/QM_Reflections_Integ_Shared.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"
#include "superspace/KRSL_SuperSpaceGroups.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace refl = krsl_reflections_utilities;
namespace sym = krsl_crystallographic_symmetry;

namespace {

constexpr int lst = 7;
constexpr int pat = 1; // the pattern of a single-crystal simulation
constexpr float deg = 57.29577951f;
using krsl_math_3d::vec3_i;

struct candidate_type {
    vec3_sp v;          // the scattering vector
    int sign = 1;       // the sign of the base reflection
    int j = 0;          // the propagation vector (0 none)
    bool origin = false; // a satellite of the origin
};

} // namespace

void sx_genera(int n, int phase, const float (*ub)[3]) {
    init_err_refmod();
    const int f = phase;
    const float lambda = qp::r_lambda(f, pat);
    // (without a wavelength the sphere of reflection has no bound, and the
    // generation would not end)
    if (!(lambda > 0.0f) || !std::isfinite(lambda)) {
        set_err_refmod(ktr::format("(a,g0.6,a)", " The wavelength ", lambda,
                                   " of the single-crystal line is not above 0: no reflection can be generated"));
        return;
    }
    float s_min = std::max(std::sin(qp::thmin(pat) * 0.5f / deg) / lambda, 0.001f);
    float s_max = std::sin(qp::thmax(pat) * 0.5f / deg) / lambda;
    float d_max = 0.5f / s_min, d_min = 0.5f / s_max;
    if (qp::dlim(f, pat) > 0.001f) {
        ktr::write_fmt(lst, "(a,f14.6,a)", " => Generation of reflections limited by user to d > dmin: ", qp::dlim(f, pat),
                       " Angstroms");
        s_max = std::min(s_max, 0.5f / qp::dlim(f, pat));
        d_min = 0.5f / s_max;
    }
    sym::space_group_type group;
    const bool superspace = qp::sup_spc(f);
    if (qp::isym(f) == 0 || superspace) {
        // A superspace phase: its average group, its list from its
        // superspace group below.
        group = qp::spgr(f);
    } else {
        sym::set_spacegroup(qp::symb(f).view(), group);
        if (sym::err_symm) {
            detail::generating_symbol_refused(f, qp::symb(f).view(), quelmark_inout::space_group_line(f));
            return;
        }
    }
    ktr::write_line(lst, "");
    ktr::write_fmt(lst, "(a,a5,a,i3)", " => Laue symmetry ", group.laue, " will be used to generate HKL for pattern# ", 1);

    // The blocks of the phases before.
    int r0 = 0;
    for (int g = 1; g < f; ++g) r0 += qp::num_refl(g, pat);
    const int limit = (n - 2 * r0) / 2 - 1; // the most reflections this phase may hold
    if (limit < 1) {
        set_err_refmod(" Too many reflections ");
        return;
    }
    const double estimate = refl::estimate_reflections(s_max, qp::cellp(f).cell_vol, s_min);
    // The generator fills at most the room it is given: a full list is
    // generated again in twice the room, so that no reflection is lost.
    const int most = generated_list_room(n);
    int capacity = static_cast<int>(std::min<double>(std::max(estimate, 16.0), most));
    ktr::array1<refl::short_reflection_type> list("list");
    int count = 0;
    krsl_superspacegroups::sreflect_list_type satellites;
    if (superspace) {
        // The main and satellite reflections of the superspace group, each
        // equivalent an entry of its own.
        const krsl_superspacegroups::kvect_info_type modulation = modulation_of(f);
        krsl_superspacegroups::gen_sxtal_sreflections(qp::cellp(f), s_max, satellites, true, &modulation, false,
                                                      &qp::ssg(f));
        if (krsl_superspacegroups::err_ssg) {
            set_err_refmod(" Error generating the satellite reflections of the phase: " +
                           krsl_superspacegroups::err_ssg_mess.trimmed());
            return;
        }
        count = satellites.nref;
    }
    for (; !superspace;) {
        list.allocate(1, capacity);
        refl::hkl_gen(qp::cellp(f), group, true, s_min, s_max, count,
                      ktr::vec_view<refl::short_reflection_type>(list.data(), capacity, 1, "list"));
        if (count < capacity || capacity >= most) break;
        capacity = std::min(2 * capacity, most);
    }
    ktr::write_fmt(lst, "(a,f8.4,a,f8.4,a)", " => Reflections generated between S(1/d)min:", 1.0f / d_max,
                   " A-1 and S(1/d)max:", 1.0f / d_min, " A-1");
    ktr::write_fmt(lst, "(a,f8.4,a,f8.4,a)", " =>                                    dmax:", d_max,
                   " A   and      dmin:", d_min, " A");
    ktr::write_fmt(lst, "(a,i6)", " => The number of primary reflections generated is: ", count);
    ktr::write_fmt(lst, "(a,f10.4)", " => The maximum sinTheta/Lambda (gen.ref.) is: ", s_max);
    ktr::write_fmt(lst, "(a,f10.4)", " => The wavelength used for getting limits is: ", lambda);

    const int nvk = qp::nvk(f);
    std::vector<vec3_sp> stored;
    int placed = 0;
    auto place = [&](const candidate_type& c, const vec3_i& base, int mult, float s) -> bool {
        const int i = r0 + placed + 1;
        if (nvk != 0 && !superspace) {
            if (static_cast<int>(stored.size()) >= n) {
                qi::message_cons(" Too many reflections", qp::maxreflx, 0.0f, 1);
                set_err_refmod(" Too many reflections ");
                return false;
            }
            stored.push_back(c.v);
        }
        ++placed;
        if (c.origin) {
            qp::irefs(i, pat) = encode_irefs(f, 1, 0, 0, 0);
            qp::mlt(i, pat) = qp::genk(f) == "Y" ? 1 : 2;
        } else {
            qp::irefs(i, pat) = encode_irefs(f, 1, c.sign * base(1), c.sign * base(2), c.sign * base(3));
            qp::mlt(i, pat) = mult;
        }
        qp::ihkl(i, pat) = c.j;
        qp::refs(i, 4, pat) = s;
        qp::refs(i, 2, pat) = 2.0f * std::asin(std::clamp(s * lambda, -1.0f, 1.0f)) * deg;
        qp::gam(i, pat) = detail::ub_axis_sin2(ub, c.v);
        return true;
    };
    bool full = false;
    detail::indices_beyond_code_type beyond;
    if (superspace) {
        // Entry e of the list that the phase keeps: a reflection inside the
        // limits whose indices the code holds (ihkl its number).
        std::vector<krsl_superspacegroups::sreflect_type> kept;
        for (int e = 1; e <= satellites.nref && !full; ++e) {
            krsl_superspacegroups::sreflect_type& entry = satellites.ref(e);
            vec3_i base;
            for (int k = 1; k <= 3; ++k) base(k) = entry.h(k);
            candidate_type c;
            for (int k = 1; k <= 3; ++k) c.v(k) = static_cast<float>(entry.h(k));
            for (long m = 4; m <= entry.h.size(); ++m)
                for (int k = 1; k <= 3; ++k) c.v(k) += static_cast<float>(entry.h(m)) * qp::pvk(f, static_cast<int>(m - 3), k);
            const float s = refl::hs_r(c.v, qp::cellp(f));
            // The generator gives every entry from the origin up to the
            // limit of the main reflections, and satellites up to their own
            // limit: only an entry inside the range is left out for an index
            // the code cannot hold.
            if (!(s > 0.0f) || s > s_max || s < s_min) continue;
            if (!beyond.fits(base(1), base(2), base(3))) continue;
            if (placed > limit - 1) {
                full = true;
                break;
            }
            c.j = static_cast<int>(kept.size()) + 1;
            entry.s = s;
            kept.push_back(std::move(entry));
            if (!place(c, base, kept.back().mult, s)) return;
        }
        detail::store_satellite_list(f, pat, kept);
        count = 0;
    }
    // In a phase with propagation vectors a record beyond the code leaves
    // out the reflections of the range it gives, each vector once; one that
    // a record the code holds gives as well is in the list all the same, so
    // they are counted once the list is laid.
    auto equivalent_among = [&](const vec3_sp& v, const std::vector<vec3_sp>& vectors) {
        for (auto it = vectors.rbegin(); it != vectors.rend(); ++it)
            if (refl::hkl_equivr(v, *it, group, false)) return true;
        return false;
    };
    auto refl_code_holds = [](const vec3_i& h) { return indices_fit_code(h(1), h(2), h(3)); };
    std::vector<vec3_sp> beyond_vectors;
    std::vector<std::array<int, 3>> beyond_indices;
    bool origin_built = false;
    for (int r = 1; r <= count && !full && !err_refmod; ++r) {
        const refl::short_reflection_type& rec = list(r);
        vec3_i base;
        base(1) = rec.hkl(1), base(2) = rec.hkl(2), base(3) = rec.hkl(3);
        // The code holds -128 .. 127 only: a record beyond it leaves out its
        // reflection, or with propagation vectors the reflections of the
        // range it gives (counted below).
        const bool held = refl_code_holds(base);
        if (!held && nvk == 0) {
            beyond.left_out(base(1), base(2), base(3));
            continue;
        }
        std::vector<candidate_type> cands;
        // The satellites of the origin come with the first record the code
        // holds (the first of the list may be beyond it).
        if (held && !origin_built && nvk != 0) {
            origin_built = true;
            for (int j = 1; j <= nvk; ++j) {
                candidate_type c;
                for (int k = 1; k <= 3; ++k) c.v(k) = qp::pvk(f, j, k);
                if (std::abs(c.v(1)) + std::abs(c.v(2)) + std::abs(c.v(3)) < 0.00001f) continue;
                c.j = j, c.origin = true;
                cands.push_back(c);
            }
        }
        const bool zero_index = base(1) == 0 || base(2) == 0 || base(3) == 0;
        for (int sign : {1, -1}) {
            if (sign == -1 && !(nvk != 0 && zero_index)) break;
            for (int j = sign == 1 ? 0 : 1; j <= nvk; ++j) {
                if (j == 0 && qp::irf(f, pat) == -1) continue;
                candidate_type c;
                c.sign = sign, c.j = j;
                for (int k = 1; k <= 3; ++k)
                    c.v(k) = static_cast<float>(sign * base(k)) + (j > 0 ? qp::pvk(f, j, k) : 0.0f);
                cands.push_back(c);
            }
        }
        if (!held) {
            for (const candidate_type& c : cands) {
                const float s = refl::hs_r(c.v, qp::cellp(f));
                if (s > s_max || s < s_min || equivalent_among(c.v, stored) || equivalent_among(c.v, beyond_vectors))
                    continue;
                beyond_vectors.push_back(c.v);
                beyond_indices.push_back({c.sign * base(1), c.sign * base(2), c.sign * base(3)});
            }
            continue;
        }
        for (const candidate_type& c : cands) {
            if (!c.origin && nvk != 0 && equivalent_among(c.v, stored)) continue;
            const float s = refl::hs_r(c.v, qp::cellp(f));
            if (!c.origin) {
                if (s > s_max || s < s_min) continue;
                if (placed > limit - 1) {
                    full = true; // the list is at its limit: no more candidates
                    break;
                }
            }
            if (!place(c, base, rec.mult, s)) return;
        }
    }
    // A range that holds no reflection of the phase would be written as an
    // intensity file without any: said, and the run stops.
    if (placed == 0 && !err_refmod) {
        set_err_refmod(ktr::format("(a,i0,a,f6.4,a,f6.4,a)", " No reflection of phase ", f, " between sinTheta/Lambda ",
                                   s_min, " and ", s_max, " (Thmin to Thmax of the cycle line): widen the range"));
        return;
    }
    qp::num_refl(f, pat) = placed;
    sort_rhkl(pat, qp::maxreflx, f);
    // The reversed copy below the copies of the phases before.
    for (int u = 0; u < placed; ++u) {
        const int from = r0 + u + 1, to = qp::maxreflx - r0 - u;
        for (int k = 1; k <= 4; ++k) qp::refs(to, k, pat) = qp::refs(from, k, pat);
        qp::irefs(to, pat) = qp::irefs(from, pat);
        qp::ihkl(to, pat) = qp::ihkl(from, pat);
        qp::gam(to, pat) = qp::gam(from, pat);
        qp::sigm(to, pat) = 0.1f;
        qp::icod(to, pat) = 1;
    }
    ktr::write_fmt(lst, "(a,i6)", " => The final number of reflections is: ", placed);
    for (std::size_t b = 0; b < beyond_vectors.size(); ++b)
        if (!equivalent_among(beyond_vectors[b], stored))
            beyond.left_out(beyond_indices[b][0], beyond_indices[b][1], beyond_indices[b][2]);
    beyond.say(f, pat);
    // A list that reached its room ended there, the reflections after it in
    // the order of the generator (not that of 2theta) left out whatever
    // their angle: the list is kept, and the listing and the console say
    // that it is not the whole range (pbso4_sx_sim with a = 848 A for
    // 8.48 gave 5910 of 31566 reflections, unsaid).
    if (full) {
        const std::string text = qi::control_line_warning(
            0, ktr::format("(a,i0,a,i0,a,f6.4,a,f6.4,a)", "the reflection list of phase ", f, " is full at ", placed,
                           " reflections, the room MaxREFLX leaves it: the others between sinTheta/Lambda ", s_min,
                           " and ", s_max, " (Thmin to Thmax of the cycle line) are not calculated; narrow the range "
                           "or raise MaxREFLX in quelmark.dim"));
        ktr::write_line(lst, text);
        qi::mess_cons(text);
    }
    qp::nobs(f, pat) = qp::nobserv(f, pat) = placed;
    qp::sumif(f, pat) = qp::sumif2(f, pat) = qp::sumif2w(f, pat) = 1.0f;
}

krsl_superspacegroups::kvect_info_type modulation_of(int n) {
    const auto& k = qp::kinfo(n);
    krsl_superspacegroups::kvect_info_type m;
    krsl_superspacegroups::allocate_kvect_info(k.nk, k.nq, m);
    for (int j = 1; j <= k.nk; ++j) {
        for (int c = 1; c <= 3; ++c) m.kv(c, j) = qp::pvk(n, j, c);
        m.sintl_lim(j) = j <= 3 ? k.sintlim(j) : 0.0f;
        m.nharm(j) = j <= 3 ? k.nharm(j) : 1;
    }
    for (int q = 1; q <= k.nq; ++q)
        for (int j = 1; j <= k.nk; ++j) m.q_coeff(j, q) = k.q_coeff(j, q);
    return m;
}

} // namespace reflections_mod
