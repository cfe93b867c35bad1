// qm_single_xtal::detail, the magnetic layers of a reflection that the
// kernels themselves do not know, shared by the calculation with
// derivatives (integ_seljbt) and the simulation without them
// (calc_integ_intens_ndev): the choice of the magnetic kernel of a phase,
// the mixture of two chiral configurations (fraction c: Fm = (1 - c) Fa +
// c Fb), the sum over the orientation domains of a magnetic-domain set
// (Fm = sum_i pop_i F_i) and the record of the domains of a reflection.
//
// With derivatives the kernel derivatives are weighted as their terms enter
// Fm, and the chiral fraction and the populations (the last one dependent)
// get their own; without, deriv is left alone.
//
// Reads and writes the global data model; single-threaded, not reentrant.
#pragma once

#include <functional>
#include <optional>

#include "math/KRSL_Math_3D.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "sfac/QM_Structure_Factors.h"

namespace qm_single_xtal::detail {

// One kernel call of a magnetic model: (options, result).  `takes_translation`
// for the kernels that are handed a domain translation.
struct magnetic_kernel {
    std::function<void(const qm_magnetic_stf::magnetic_options&, float&)> call;
    bool takes_translation = false;
};

// The magnetic kernel of phase iph for reflection slot nr: the helix when
// jhelix is 2 (never when `reduced`), the basis functions when isym is -2,
// else the Fourier coefficients.  With `derivatives` the kernels with
// derivatives, of which only the Fourier kernel takes the domain
// translation, with k_number handed to every call when given; without, the
// kernels without derivatives (the helix has none: its kernel with
// derivatives) over the phase's reflections from slot `first`, every one
// taking the translation.
magnetic_kernel magnetic_model(int n, int first, int nr, int iph, int mltg, int natom, int offset, int icet,
                               const krsl_math_3d::vec3_sp& hnn, float s2, bool reduced, bool derivatives,
                               std::optional<int> k_number = std::nullopt);

// The domain sum over the set of phase iph; with `chiral_versions` both
// chiral versions of each domain (when the set is chiral); with
// `population_derivatives` (and `derivatives`) the derivatives of the
// populations.
float domain_sum(int iph, const magnetic_kernel& k, bool chiral_versions, bool population_derivatives,
                 bool derivatives);

// The magnetic part of phase iph in pattern n with kernel k: with a domain
// set the domain sum (its chiral versions and population derivatives with
// `chiral`); without, one call, mixed with the other chirality by the
// chiral fraction when `chiral` and the phase is chiral.
float magnetic_part(int iph, int n, const magnetic_kernel& k, bool chiral, bool derivatives);

// A kernel that gives a nuclear and a magnetic part (magnetic symmetry
// modes, a magnetic space group): (options, F2 nuclear, F2 magnetic).
using group_call = std::function<void(const qm_structure_factors::shubnikov_options&, float&, float&)>;
// The magnetic part of such a kernel for phase iph, its nuclear part in fn:
// one call without a domain set; with a set the nuclear part of the first
// domain's call and the population-weighted magnetic parts (with the
// derivatives of the populations when `derivatives`).
float group_part(int iph, const group_call& kernel, float& fn, bool derivatives);

// The unit-30 record of the domains of a reflection: h, Fm and the values
// of the domains (and of their second chiral versions) of the last domain
// sum.
void domain_record(int iph, const krsl_math_3d::vec3_sp& hnn, float fm);

} // namespace qm_single_xtal::detail
