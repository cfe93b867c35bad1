// reflections_mod: merging of equivalent single-crystal reflections.
//
// A list of reflections is sorted by sin(theta)/lambda, the equivalent
// reflections found within 1.0E-5 of each other in sin(theta)/lambda are
// gathered in groups, and each group is replaced by the mean of its
// observations weighted by 1/sigma^2.  The agreement inside the groups is
// measured by R-internal, 100 sum|<F> - F| / sum F, and R-weighted, over the
// groups of two or more members.  A data-reduction report (.mrg) shows every
// group and the final list.
//
// The sigma of a group is the larger of the sigma of its weighted mean,
// 1/sqrt(sum 1/sigma^2), and the weighted scatter of its members around the
// mean; a single reflection keeps its own sigma.  A reflection whose sigma
// is 0 or below (no weight) is left out of the merge and counted on a line of
// the report; a reflection belongs to one group only.
//
// merge_reflections works on the Fourier file of the run (records h, k, l,
// Fcalc, phase, Fobs, sigma, sin(theta)/lambda in (3i4,5f14.6)) and finds
// equivalents by the symmetry of a phase's space group, with Friedel's law
// unless pattern 1 holds X-ray data; the file is rewritten with the merged
// list.  merge_mag_reflections works on the block of a magnetic phase in an
// integrated single-crystal pattern and finds equivalents by equal
// calculated intensity; it also writes the merged list as an
// integrated-intensity file "<code>_<phase>_<pattern>_merged.int" that the
// integrated-intensity reader takes back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace reflections_mod {

// One reflection of a merge.
struct merge_entry_type {
    int h = 0, k = 0, l = 0;
    int ivk = 0;          // propagation vector (magnetic merge)
    int cod = 0;          // scale code (magnetic merge)
    float fcalc = 0.0f;
    float phase = 0.0f;   // phase of Fcalc (Fourier file)
    float fobs = 0.0f, sigma = 0.0f;
    float stl = 0.0f;     // sin(theta)/lambda
};

// A group of equivalents: the sorted positions (1-based) of its members in
// the order they were found (the first opens the group), its first and last
// positions, its weighted mean, its sigma and the sum of its weights.
struct merge_group_type {
    std::vector<int> members;
    int ini = 0, fin = 0;
    float mean = 0.0f, sigma = 0.0f, u = 0.0f;
};

struct merge_result_type {
    std::vector<merge_entry_type> sorted; // the reflections kept, by sin(theta)/lambda
    std::vector<merge_group_type> groups;
    int n_read = 0;        // reflections given
    int n_left_out = 0;    // given without a usable sigma (or, magnetic merge, with code 0)
    int n_equivalent = 0;  // members of groups of two or more
    float r_internal = 0.0f, r_weighted = 0.0f, average_sigma = 0.0f;
};

// The window of sin(theta)/lambda inside which equivalents are looked for.
inline constexpr float merge_window = 1.0e-5f;

// Groups the reflections (equivalent(a, b) decides whether b joins the group
// that a opened) and computes the statistics above.  Reflections of equal
// sin(theta)/lambda keep their order.  Entries with a sigma of 0 or below,
// or not a number, are counted in n_left_out and take no part.
merge_result_type merge_equivalents(const std::vector<merge_entry_type>& list,
                                    const std::function<bool(const merge_entry_type&, const merge_entry_type&)>& equivalent);

// The Fourier file on unit lun, merged with the group of phase iph; the
// report trim(filenam).mrg.  The Fourier file is rewound and holds the merged
// list (3i4,2f14.8,f12.4: h, k, l, mean, Fcalc, phase), still open.  A record
// that does not read stops the run naming the file and the line.
void merge_reflections(int lun, int iph);

// The block of magnetic phase iph in pattern ipat (its nobs reflections at
// the end of the arrays, read from the top down); the report and the file
// "<code>_<iph>_<ipat>.mrg" and "<code>_<iph>_<ipat>_merged.int" (unit 15,
// left open).  Phase and pattern are written at their full width.  The
// calculated intensity of a reflection is ff times the scale of its code
// (the scale slot of the single-crystal calculation for |code|) times corr;
// reflections of code 0 carry no scale and are left out.  rf: 100
// sum|mean - Fcalc| / max(1E-4, sum mean), over the groups.
void merge_mag_reflections(int ipat, int iph, float& rf);
// The same merge over the given reflection slots of phase iph in pattern
// ipat, in that order: the lines of the phase in a multiphase pattern, whose
// phases are not stacked in blocks.
void merge_mag_reflections(int ipat, int iph, const std::vector<int>& slots, float& rf);

// The stem "<code>_<iph>_<ipat>" of the magnetic merge's files.
std::string merged_magnetic_stem(int iph, int ipat);

} // namespace reflections_mod
