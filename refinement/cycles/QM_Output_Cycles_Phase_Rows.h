// qm_output_cycles, helpers of the report sections of a phase in a pattern
// (QM_Output_Cycles_Phase_Listing.cpp and _Summary.cpp): the values of a
// list of slots with their shifts and standard deviations, the scale
// groups of an integrated-intensity pattern and the domain fractions.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "cycles/QM_Output_Cycles_Phase.h"

namespace qm_output_cycles::detail {

// What follows each value of a slot: its shift SY and sigma SZ (the listing),
// or its sigma SZ alone (the summary).
enum row_kind { with_shift, sigma_only };

// par(iph, k, n) of each slot k, each followed by SY(k) and SZ(k) or by SZ(k).
std::vector<float> slot_values(int n, int iph, std::initializer_list<int> slots, row_kind kind);
std::vector<float> slot_values(int n, int iph, const std::vector<int>& slots, row_kind kind);

// par(iph, k, n) of the slots, then SZ(k) of the same slots (a summary line
// of values followed by the line of their standard deviations).
std::vector<float> values_then_sigmas(int n, int iph, const std::vector<int>& slots);

// The Lorentzian size of a superspace phase is given per harmonic: isi = 8
// and more than one set of q-coefficients.
bool harmonic_sizes(int iph);

// The six groups of scale factors of an integrated-intensity pattern (1-6,
// 7-12, .. 31-36) and their headings.
extern const std::array<std::vector<int>, 6> scale_groups;
extern const std::array<const char*, 6> scale_headings;

// X_DOM(1..23) and SX_DOM(1..23) from the slots of scales 2..24, then the
// last of the n_domains(iph) fractions made dependent: 1 minus the others,
// with the root of the sum of their squared standard deviations.
void domain_fractions(int n, int iph);

} // namespace qm_output_cycles::detail
