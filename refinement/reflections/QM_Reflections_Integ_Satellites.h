// reflections_mod::detail: the second reading path of an integrated-
// intensity file, for a phase with propagation vectors: the block of its
// vectors and the data lines of satellites or of a modulated phase
// (QM_Reflections_Integ_Satellites.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "superspace/KRSL_SuperSpaceGroups.h"

#include "reflections/QM_Reflections_Integ_Shared.h"

namespace reflections_mod::detail {

// The largest code (domain) a single-crystal line keeps on both reading
// paths; a larger or negative one becomes 0.
inline constexpr int max_integ_code = 36;
// The sigma that a sigma below 1e-8 becomes on both reading paths.
inline constexpr float integ_zero_sigma = 2.0f;
// The largest code of a flipping-ratio line: the code is the number of the
// scale factor of the ratio's magnetic amplitude, and the flipping-ratio
// calculation has scale factors 1 to 6 only (it takes the scale 0 for any
// other number).
inline constexpr int max_flip_code = 6;

// What the header of the file gave for the data lines.
struct integ_line_setup {
    int iph = 0, ipat = 0;
    std::string fmt;    // the data format (completed)
    int span = 0;       // the columns the format reads; the rest is the extra text
    bool tof = false;   // four reals after the code (jtyp -1)
    bool powder = false; // peak clusters (|Ipow| >= 2)
    bool flipping = false; // flipping ratios (Itypdata 2): their own running sums
    int ipow = 0;
    float lambda = 0, cthm = 0, rpol = 0, mur = 0, vol = 0;
    const float (*ub)[3] = nullptr; // the orientation matrix of the header, when it gives one
    int e0 = 0, r0 = 0; // reflections of the phases before, and of their lists
};

// Phase iph is described in superspace (|Jbt| 7, or a profile-matching
// phase with |Jvi| 13): its lines carry h k l m1 .. md, its file has no
// block of vectors, and its reflections are entries of its satellite list.
// The one test of the reader, its satellite path and integ_is_satellite.
bool integ_superspace(int iph);
// The count of propagation vectors (it must equal nvk of the phase) and the
// vectors, each "index kx ky kz" or, failing that, three components in free
// form; a vector that differs from the phase's by 1e-4 or more is named on
// the console and the phase's own is kept.  false after rd.fail.
bool integ_kvector_block(integ_reader_type& rd, int iph);
// The data lines of phase u.iph (satellites, or a modulated phase with its
// satellite list supref(iph, ipat) rebuilt); e counts the reflections of
// the pattern, clusters the peak clusters.  The end line of zeros of a
// satellite phase ends the data; a line of zero indices of a modulated phase
// (the origin) is skipped.  false after rd.fail.
bool integ_satellite_lines(integ_reader_type& rd, const integ_line_setup& u, int& e, int& clusters);
// The entry of the satellite list of superspace phase iph for the 3 + d
// indices hk (h k l m1 .. md, d = Nvk of the phase): its indices, its
// sin(theta)/lambda s, its character in the phase's superspace group and
// the set of q-coefficients (column of q_coeff, plus or minus) that makes
// it, 0 for a main reflection; `scatters` is false where the group
// extinguishes it (by its centring, or both nuclear and magnetic).  Empty
// with the text of the refusal when a satellite is made by no set of the
// phase: its kernel would have no harmonic for it.  The one rule of the
// single-phase, multiphase and Laue readers.
std::string superspace_entry(int iph, std::span<const int> hk, float s, krsl_superspacegroups::sreflect_type& r,
                             bool& scatters);
// The satellite list supref(iph, ipat) becomes the entries, in their order
// (ihkl of a reflection is its number in it).
void store_satellite_list(int iph, int ipat, std::vector<krsl_superspacegroups::sreflect_type>& entries);
// Reflection j of phase iph in pattern ipat is a satellite: a non-zero
// propagation-vector number, or for a modulated phase an entry of its
// satellite list with a non-zero modulation index.
bool integ_is_satellite(int iph, int ipat, int j);

} // namespace reflections_mod::detail
