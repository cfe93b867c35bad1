// qm_single_xtal: the structure-factor kernel of one reflection of an
// integrated-intensity pattern, chosen by the phase type, with the two
// layers the magnetic kernels do not know: the mixture of two chiral
// configurations (fraction c: Fm = (1 - c) Fa + c Fb) and the sum over the
// orientation domains of a magnetic-domain set (Fm = sum_i pop_i F_i, the
// last population dependent through the derivatives).
#include "single_xtal/QM_Single_Xtal.h"
#include "single_xtal/QM_Single_Xtal_Magnetic.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "magnetic/QM_MagModes.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "superspace/QM_SSGroups_Sfac.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace ms = qm_magnetic_stf;

namespace {

constexpr int mdom_unit = 30;

// The magnetic F2 of each domain and chiral version of the current reflection.
ktr::fixed_array2<float, 2, qp::MAX_MAGDOM> fn_dom{};

// The magnetic part goes into the last maxreflx rows of column n of bk. With maxpoint 1000 and
// maxreflx 200, reflection 1 lands in row 801 and reflection 200 in row 1000, so nr must stay
// within 1 .. maxreflx.
void store_magnetic(int n, int nr, float fm) { qp::bk(qp::maxpoint - qp::maxreflx + nr, n) = fm; }

// Adds w times the derivatives in `part` to `into`, for 1 .. maxs.
void add_weighted(std::vector<float>& into, const std::vector<float>& part, float w) {
    // The loop runs over the length of `into`, so `part` must be at least as long; vectors from
    // take_deriv are, as long as maxs does not change between the calls.
    for (std::size_t k = 0; k < into.size(); ++k) into[k] += w * part[k];
}
// Moves the derivatives out of the global array and leaves zeros behind, so that what the next
// kernel call leaves there is its own contribution and can be weighted separately. A caller has to
// hand the collected result back with put_deriv, or the derivatives are lost.
std::vector<float> take_deriv() {
    // A negative maxs would turn into a huge unsigned size; it gives an empty vector instead.
    std::vector<float> d(static_cast<std::size_t>(std::max(qp::maxs, 0)));
    for (int k = 1; k <= qp::maxs; ++k) {
        d[static_cast<std::size_t>(k - 1)] = qp::deriv(k);
        qp::deriv(k) = 0.0f;
    }
    return d;
}
void put_deriv(const std::vector<float>& d) {
    for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) = d[static_cast<std::size_t>(k - 1)];
}
// A parameter number outside 1 .. maxs, such as 0, is ignored, so callers can pass the number of a
// fraction or population without testing it first.
void add_deriv(int number, float value) {
    if (number >= 1 && number <= qp::maxs) qp::deriv(number) += value;
}

} // namespace

namespace detail {

// The closures capture by value, hnn included, so the returned kernel stays usable after the
// arguments of this call are gone. Global phase settings are read here to choose the kernel, not
// again at each call.
magnetic_kernel magnetic_model(int n, int first, int nr, int iph, int mltg, int natom, int offset, int icet,
                               const m3d::vec3_sp& hnn, float s2, bool reduced, bool derivatives,
                               std::optional<int> k_number) {
    // The caller's options are const, so the vector index is put into a copy; without an index the
    // options pass through unchanged.
    auto with_k = [k_number](const ms::magnetic_options& o) {
        ms::magnetic_options oo = o;
        if (k_number) oo.k_number = k_number;
        return oo;
    };
    magnetic_kernel k;
    k.takes_translation = !derivatives;
    // The helix is tested before the basis functions and wins when both settings apply; a reduced
    // model falls through to the other two.
    if (!reduced && qp::jhelix(iph) == 2) {
        k.call = [=](const ms::magnetic_options& o, float& f) {
            ms::calmag_helix(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f, with_k(o));
        };
    } else if (qp::isym(iph) == -2) {
        if (derivatives)
            k.call = [=](const ms::magnetic_options& o, float& f) {
                ms::calmag_bas(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f, with_k(o));
            };
        else
            k.call = [=](const ms::magnetic_options& o, float& f) {
                // The options go through as given: k_number has no effect on the kernels without
                // derivatives.
                ms::calmag_basnd(n, first, nr, iph, mltg, natom, offset, icet, hnn, s2, f, o);
            };
    } else {
        if (derivatives)
            k.call = [=](const ms::magnetic_options& o, float& f) {
                ms::calmag(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f, with_k(o));
            };
        else
            k.call = [=](const ms::magnetic_options& o, float& f) {
                ms::calmag_nd(n, first, nr, iph, mltg, natom, offset, icet, hnn, s2, f, o);
            };
        k.takes_translation = true;
    }
    return k;
}

// Calls the kernel once per domain and version, keeps each F2 in fn_dom and weights both F2 and
// derivatives by the population. The kept values then serve the population derivatives and
// domain_record.
float domain_sum(int iph, const magnetic_kernel& k, bool chiral_versions, bool population_derivatives,
                 bool derivatives) {
    const auto& d = qp::magdom(qp::nph_magdom(iph));
    // fn_dom has room for MAX_MAGDOM domains; further ones are left out of the sum.
    const int nd = std::min(d.n_domains, qp::MAX_MAGDOM);
    const char twin = d.twin ? 'T' : 'N';
    const bool chir = chiral_versions && d.chiral;
    std::vector<float> total;
    // Derivatives already present, for instance from a nuclear kernel called before, start the
    // total with weight 1; otherwise they would be mixed into the first domain and scaled by its
    // population.
    if (derivatives) total = take_deriv();
    float fm = 0.0f;
    for (int i = 1; i <= nd; ++i) {
        m3d::mat3_i mdom = d.domain_matrix(i);
        m3d::vec3_sp tdom;
        for (int j = 1; j <= 3; ++j) tdom(j) = d.domain_translation(j, i);
        for (int v = 1; v <= (chir ? 2 : 1); ++v) {
            ms::magnetic_options o;
            o.conjugate = v == 2;
            o.domain = &mdom;
            // Both conditions count: a set with translations is still summed without them when the
            // kernel does not take any.
            if (d.translated && k.takes_translation) o.translation = &tdom;
            o.twin = twin;
            float f = 0.0f;
            k.call(o, f);
            fn_dom(v, i) = f;
            const float pop = d.population(v, i);
            fm += pop * f;
            if (derivatives) add_weighted(total, take_deriv(), pop);
        }
    }
    if (!derivatives) return fm;
    put_deriv(total);
    if (!population_derivatives || nd < 1) return fm;
    if (!chir) {
        // The last population is 1 minus the others, so raising population i lowers the last one
        // equally and dFm/dp_i = F_i - F_last. With two domains of F2 10 and 4 the derivative is
        // 6: moving 0.1 from the second to the first raises Fm by 0.6.
        for (int i = 1; i <= nd - 1; ++i) add_deriv(d.population_number(1, i), fn_dom(1, i) - fn_dom(1, nd));
    } else {
        for (int i = 1; i <= nd; ++i) {
            // With chiral versions the dependent population is version 2 of the last domain, so 2
            // nd - 1 are free. For two domains these are (1,1), (2,1) and (1,2), each taken
            // against fn_dom(2, 2).
            add_deriv(d.population_number(1, i), fn_dom(1, i) - fn_dom(2, nd));
            if (i < nd) add_deriv(d.population_number(2, i), fn_dom(2, i) - fn_dom(2, nd));
        }
    }
    return fm;
}

// A domain set takes precedence: the chiral fraction c is then not used, since the versions carry
// populations of their own.
float magnetic_part(int iph, int n, const magnetic_kernel& k, bool chiral, bool derivatives) {
    if (qp::nph_magdom(iph) != 0) return domain_sum(iph, k, chiral, chiral, derivatives);
    // A single call with weight 1 needs no separation, so the kernel works directly on the global
    // derivatives.
    if (!chiral) {
        float f = 0.0f;
        k.call({}, f);
        return f;
    }
    // `mix` holds what was there before this call; `da` and later `db` isolate the two
    // configurations so each can get its own weight.
    std::vector<float> mix, da;
    if (derivatives) mix = take_deriv();
    float fa = 0.0f;
    k.call({}, fa);
    if (derivatives) da = take_deriv();
    // A phase that is not chiral needs only the first configuration; its derivatives still have to
    // be put back, because take_deriv emptied the global array.
    if (qp::chiral(iph) == 0) {
        if (derivatives) {
            add_weighted(mix, da, 1.0f);
            put_deriv(mix);
        }
        return fa;
    }
    float fb = 0.0f;
    ms::magnetic_options o;
    o.conjugate = true;
    k.call(o, fb);
    const int slot = qp::chiral_fraction_slot(false, false);
    const float c = qp::par(iph, slot, n);
    if (derivatives) {
        const std::vector<float> db = take_deriv();
        // The derivatives take the same weights as the F2 values. With Fa = 100, Fb = 60 and c =
        // 0.25, Fm is 90 and the derivative by c is Fb - Fa = -40.
        add_weighted(mix, da, 1.0f - c);
        add_weighted(mix, db, c);
        put_deriv(mix);
        add_deriv(qp::lpar(iph, slot, n), fb - fa);
    }
    return (1.0f - c) * fa + c * fb;
}

// Wraps the two-part kernel as a magnetic_kernel so that domain_sum can drive it, with one version
// per domain. Callers set fn to 0 beforehand, as a set without domains would leave it untouched.
float group_part(int iph, const group_call& kernel, float& fn, bool derivatives) {
    float fm = 0.0f;
    if (qp::nph_magdom(iph) == 0) {
        kernel(qm_structure_factors::shubnikov_options{}, fn, fm);
        return fm;
    }
    magnetic_kernel k;
    k.takes_translation = true;
    bool first = true;
    // Capturing by reference is sound here because the kernel is used only within this call, and
    // it has to write the caller's fn.
    k.call = [&](const ms::magnetic_options& o, float& f) {
        qm_structure_factors::shubnikov_options so;
        so.domain = o.domain;
        so.translation = o.translation;
        so.twin = o.twin;
        float fnd = 0.0f;
        kernel(so, fnd, f);
        // The nuclear part is not population-weighted; adding it for each domain would count it
        // repeatedly.
        if (first) fn = fnd;
        first = false;
    };
    return domain_sum(iph, k, false, derivatives, derivatives);
}

// The values come from the shared fn_dom, so this has to run before the domain sum of the next
// reflection overwrites them.
void domain_record(int iph, const m3d::vec3_sp& hnn, float fm) {
    if (!ktr::unit_opened(mdom_unit)) return;
    const auto& d = qp::magdom(qp::nph_magdom(iph));
    const int nd = std::min(d.n_domains, qp::MAX_MAGDOM);
    std::vector<float> v{hnn(1), hnn(2), hnn(3), fm};
    for (int i = 1; i <= nd; ++i) v.push_back(fn_dom(1, i));
    if (d.chiral)
        for (int i = 1; i <= nd; ++i) v.push_back(fn_dom(2, i));
    ktr::write_fmt(mdom_unit, "(3f7.2,48f10.4)", v);
}

} // namespace detail

using detail::domain_record;
using detail::domain_sum;
using detail::group_part;
using detail::magnetic_kernel;
using detail::magnetic_part;

// Besides f2, most cases leave the magnetic part in bk. Kernels run in the order nuclear, then
// magnetic, where both are separate, and the magnetic layers keep the derivatives collected so
// far.
void integ_seljbt(int n, int nr, int iph, int mltg, int natom, int offset, int icet, const m3d::vec3_i& ihh,
                  const m3d::vec3_sp& hnn, float s2, float& f2, const seljbt_options& opt) {
    // A phase type without a kernel returns this 0.
    f2 = 0.0f;
    const int jbt = qp::jbt(iph);
    const bool has_set = qp::nph_magdom(iph) != 0;
    float fm = 0.0f;
    bool domain_kernel = false;
    // The magnetic model of the phase: helix, basis functions or Fourier
    // coefficients (reduced: never the helix).  A Laue pattern hands the
    // propagation-vector index to every call.
    auto model = [&](bool reduced) {
        // The 0 is the `first` slot, which the kernels with derivatives do not use.
        return detail::magnetic_model(n, 0, nr, iph, mltg, natom, offset, icet, hnn, s2, reduced, true,
                                      opt.laue ? std::optional<int>(opt.k_number) : std::nullopt);
    };
    switch (jbt) {
    case 0: qm_structure_factors::stfac(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f2); break;
    case 4: qm_rigid_body::strmod(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f2); break;
    case 6: qm_structure_factors::stfac_modes(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f2); break;
    case 7:
    case -7: {
        float fn = 0.0f;
        qm_superspacegroups::stfac_superspace(n, nr, iph, natom, offset, icet, hnn, s2, fn, fm, opt.entry);
        store_magnetic(n, nr, fm);
        f2 = fn + fm;
        break;
    }
    case -6: {
        if (opt.laue) {
            // Structural modes only: no magnetic part, nothing in bk.
            qm_structure_factors::stfac_modes(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f2);
            break;
        }
        float fn = 0.0f;
        fm = group_part(
            iph,
            [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                qm_magmodes::stfac_mag_modes(n, nr, iph, natom, offset, icet, hnn, s2, a, b, o);
            },
            fn, true);
        // Marks that fm came from a domain sum, which is the condition for writing the domain
        // record at the end.
        domain_kernel = has_set;
        store_magnetic(n, nr, fm);
        f2 = fn + fm;
        break;
    }
    case 5:
    case -5:
        if (opt.laue) ms::magmod(n, nr, iph, natom, offset, ihh, hnn, s2, f2, opt.k_number);
        else ms::magmod(n, nr, iph, natom, offset, ihh, hnn, s2, f2);
        // This kernel has a single result, so the whole F2 is stored as the magnetic part.
        store_magnetic(n, nr, f2);
        break;
    case 1:
    case -1:
        fm = magnetic_part(iph, n, model(false), true, true);
        domain_kernel = has_set;
        store_magnetic(n, nr, fm);
        f2 = fm;
        break;
    case 10:
    case -10: {
        if (!opt.laue && qp::itypdata(iph, n) == 2) {
            qm_flipr::flipr(n, nr, iph, mltg, natom, offset, icet, hnn, s2, f2);
            break;
        }
        domain_kernel = has_set;
        float fn = 0.0f;
        if (!opt.laue && qp::isym(iph) == 2) {
            fm = group_part(
                iph,
                [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                    qm_structure_factors::stfac_shub(n, nr, iph, natom, offset, icet, hnn, s2, a, b, o);
                },
                fn, true);
            store_magnetic(n, nr, fm);
            f2 = fn + fm;
            break;
        }
        bool computed = true;
        // A Laue pattern gets the vector index from the options, other patterns from the
        // reflection itself; 0 stands for a fundamental reflection, without a propagation vector.
        const int kv = opt.laue ? opt.k_number : qp::ihkl(nr, n);
        if (kv == 0) {
            // When icod and iww are both below 1 the nuclear kernel is skipped and Fn stays 0; a
            // Laue pattern skips this test.
            if (opt.laue || qp::icod(nr, n) >= 1 || qp::iww(nr, n) >= 1)
                qm_structure_factors::stfac(n, nr, iph, mltg, natom, offset, icet, hnn, s2, fn);
            // A fundamental reflection gets a magnetic part only if the phase has nmagr of at
            // least 1 and no propagation vectors, or mag_grp is set. Otherwise F2 is Fn alone and
            // the bk entry keeps its previous value.
            computed = (qp::nmagr(iph) >= 1 && qp::nvk(iph) == 0) || qp::mag_grp(iph);
            if (computed) {
                fm = magnetic_part(iph, n, model(true), false, true);
            }
        } else {
            // A satellite has no nuclear contribution: fn is still 0, so F2 equals Fm.
            fm = magnetic_part(iph, n, model(false), true, true);
        }
        if (computed) {
            store_magnetic(n, nr, fm);
            f2 = fn + fm;
        } else {
            f2 = fn;
        }
        break;
    }
    default: break; // no kernel: such phases carry no integrated intensities
    }
    if (domain_kernel && qp::jlkh(n) == 10 && qp::icycle_c == 1) domain_record(iph, hnn, fm);
}

} // namespace qm_single_xtal
