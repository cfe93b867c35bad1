// qm_superspacegroups: the site symmetry of an atom of a modulated magnetic
// phase in its superspace group, and the relations it puts on the
// homogeneous moment and on the Fourier coefficients of the moment
// modulation (Petricek, Fuksa & Dusek, Acta Cryst. A66 (2010) 649).
//
// The stabiliser holds the operators whose three-dimensional part maps the
// average position onto itself up to a lattice translation (components -1,
// 0, 1).  An operator g = {R, eps, M | t, tau} with time inversion theta
// acts on a moment as MAGM = theta det(R) R, and on harmonic h of the
// modulation by sending it to h' = h eps (matched, up to its sign s, to
// a harmonic of the phase) with the phase 2 pi h.(tau + M x).  The average
// of these maps over the stabiliser is a projector whose eigenvectors of
// eigenvalue 1 are the free directions (krsl_io_formats::get_refinement_codes);
// every free direction becomes a parameter whatever the present values, so
// a coefficient that is zero but allowed by symmetry is refined.
#pragma once

#include <array>
#include <optional>

#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_3D.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_superspacegroups {

// The largest stabiliser the tables hold: 48 operators of a space group,
// twice as many for a grey group (each with and without time inversion).
inline constexpr int max_ss_stabiliser = 96;
// The largest coefficient vector: 26 letters name the free parameters, so
// 4 harmonics of six coefficients.
inline constexpr int max_fourier_harmonics = 4;

struct ss_stabiliser_type {
    int order = 1;                                      // the identity counted
    std::array<int, max_ss_stabiliser> ops{};           // ops[0] = 1 (identity), then operator indices
    std::array<std::array<float, 3>, max_ss_stabiliser> trans{}; // the lattice translation of each
    bool overflow = false;                              // more operators than the tables hold
};

// The site stabiliser of x (fractional, used as given) in ssg: operators
// m = 2 .. multip with |R x + t + tr - x|_1 <= 0.001 for a lattice
// translation tr in {-1, 0, 1}^3, taken by translation (t1 outermost) and
// then by operator index; an operator with the same R, t and time inversion
// as one already taken (within 0.002) is not taken again.  overflow is set
// (and the list stops) when more than max_ss_stabiliser operators fix x.
ss_stabiliser_type get_stabilizer_supspc(const krsl_math_3d::vec3_sp& x,
                                         const krsl_superspacegroups::superspacegroup_type& ssg);

enum class ss_constraint_status {
    done = 0,
    solver_failed = 1,          // the eigen-solver did not converge
    not_expressible = 2,        // a coefficient follows two parameters, or a multiplier of 10 or more
    too_many_parameters = 3,    // more than 26 coefficients or free directions
    harmonic_not_closed = 4,    // an operator sends a harmonic outside the phase's list
    stabiliser_too_large = 5    // the stabiliser does not fit its tables
};

// The homogeneous moment (three components along the cell axes) of an atom
// at x and its three codes, made to obey the site symmetry: nothing changes
// when every code is 0; a general position gives codes 10 (ncod + i) + 1;
// a site whose average moment map vanishes, or any site of a group of
// magnetic type 2 or 4, gives moment and codes 0; otherwise the moment is
// symmetrised and each component takes the code of the free parameter it
// follows, ncod rising by the number of free parameters.  stab: a
// stabiliser of x already computed (else it is computed here).  iunit: the
// unit of a trace of each step.  On a failure the values and codes are left
// as they came and ncod is unchanged.
ss_constraint_status get_spc_moment_ctr(const krsl_math_3d::vec3_sp& x, krsl_math_3d::vec3_sp& moment,
                                        krsl_math_3d::vec3_sp& codes,
                                        const krsl_superspacegroups::superspacegroup_type& ssg, int& ncod,
                                        const ss_stabiliser_type* stab = nullptr,
                                        std::optional<int> iunit = std::nullopt);

// The 6 nq Fourier coefficients (Mcos x y z, Msin x y z of each harmonic j,
// the column j of q_coeff: its coefficients over the nk modulation vectors) of the moment modulation of an atom at x and
// their codes, made to obey the site symmetry in the same way; nothing
// changes when nq < 1 or every code is 0.  tfour and codes have 6 nq
// elements from index 1.
ss_constraint_status get_tfourier_ctr(const krsl_math_3d::vec3_sp& x, int nq,
                                      const krsl_text_records::array2<int>& q_coeff,
                                      krsl_text_records::vec_view<float> tfour,
                                      krsl_text_records::vec_view<float> codes,
                                      const krsl_superspacegroups::superspacegroup_type& ssg, int& ncod,
                                      const ss_stabiliser_type* stab = nullptr,
                                      std::optional<int> iunit = std::nullopt);

} // namespace qm_superspacegroups
