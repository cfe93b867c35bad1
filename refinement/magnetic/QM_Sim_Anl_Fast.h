// qm_sim_anl: fast structure factors over scattering factors computed once.
//
// A global search, or a simulation of integrated intensities, evaluates the
// same reflections of one phase many times while only positions,
// displacement parameters, occupancies or mode amplitudes change.  The
// scattering factor of every atom at every reflection of the phase's block
// is therefore computed once (set_formfactors) into a table of its own, and
// the kernels without derivatives read it:
//   stfac_nd        atoms at their positions,
//   stfac_modes_nd  atoms at the positions of their displacive modes,
// and the magnetic, magnetic-group and superspace kernels without
// derivatives read the same table (column 2, the magnetic form factor).
//
// The table and its row rule: sfac/QM_Sim_Anl_Table.h.
//
// F(h) = sum_atoms o exp(-B s^2) (f + i f'') sum_ops T_aniso exp(2 pi i (hR.x + h.t)),
// F^2 = A'^2 + A''^2 + B'^2 + B''^2, plus 2 (A''B' - B''A') (the anomalous
// term of the reflection itself) in an integrated-intensity pattern with
// |ipow| < 2; times nlatti.  Sums in single precision.
#pragma once

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "sfac/QM_Sim_Anl_Table.h"

namespace qm_sim_anl {

// The electron scattering factor of species k of pattern n by the
// Mott-Bethe formula from its X-ray factor f: 0.023934 (z - f) / s^2 (z =
// ac(11); s in 1/A, the result in A).  At s = 0 the formula is 0 / 0; the
// value there is its limit for the Gaussian expansion, 0.023934 sum a_j b_j.
float electron_factor(int k, int n, float f, float s2);

// Fills the table for the atoms iat0 + 1 .. iat0 + natom(iph) of phase iph
// in pattern ipat at the reflections ihigh down to ilow, and sets the
// intensity corrections of those reflections (corr).  q: the metric, A =
// q(1,1), B = q(2,2), C = q(3,3), D = q(2,3), E = q(1,3), F = q(1,2).  Stops
// the run when natom x reflections exceeds MaxPOINT.
void set_formfactors(int ipat, int iph, int iat0, int ihigh, int ilow, const krsl_text_records::array2<float>& q);

// F^2 of reflection irefl (from the table built down from ihigh): nops
// operators, nat atoms after iat0, icen 1 acentric, h the real reflection
// vector, s2 = (sin theta / lambda)^2.  Stores asfa, bsfa (or adds the
// stored fixed part when irf is 3 or -4).
void stfac_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
              const krsl_math_3d::vec3_sp& h, float s2, float& f2);
// The same with the positions of the displacive modes, recomputed when
// ifirst(1, iph) is 0 (which it then sets to 1).
void stfac_modes_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                    const krsl_math_3d::vec3_sp& h, float s2, float& f2);

// The kept terms of a search: F^2 of the nuclear kernel from the terms of
// each atom at each reflection kept between evaluations, those of an atom
// computed again only when one of its values changed (a move changes one
// atom, or those tied to it), those of a reflection when its vector, s^2
// or table factor changed, all of them when the operators, the block or
// the phase changed.  stfac_nd_kept gives the value stfac_nd gives, bit
// for bit (the same operations in the same order; nothing is updated by
// differences).
// begin_kept_terms: before the reflections of an evaluation, on one
// thread (it compares the atoms' values with those kept, and copies them);
// then stfac_nd_kept for reflections of the block ihigh down to ilow, which
// writes only what belongs to its reflection (its terms, asfa, bsfa), so
// that reflections may be computed by several threads at once.  The
// atoms' values (position, B, occupancy, betas, f'') are read from that
// copy: they must not change between begin_kept_terms and the
// evaluation's last stfac_nd_kept.  A
// reflection outside the block, or a call for another phase than the one
// begun, is computed in full by stfac_nd.  forget_kept_terms: the next
// evaluation computes every term (set_formfactors calls it, and the
// annealing at every temperature).
void begin_kept_terms(int ipat, int iph, int iat0, int nat, int nops, int icen, int ihigh, int ilow);
// Asks for the lines of the kept terms that begin_kept_terms changes at
// an evaluation (its number, the atoms' values and the evaluations that
// changed them), without waiting for them: a member of the thread team
// calls it as its part of an evaluation starts, so that the lines, which
// the caller wrote, come to it together rather than one after the other.
void prefetch_kept_terms();
void stfac_nd_kept(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                   const krsl_math_3d::vec3_sp& h, float s2, float& f2);
// What the combination of a reflection's sums into F^2 reads of its phase
// and pattern: the source of the list (irf), whether the cross term of
// anomalous scattering is added (integrated intensities of single
// reflections, |ipow| < 2), and the lattice's centring count.
struct combination_type {
    int irf = 0;
    bool cross = false;
    int nlatti = 1;
};
combination_type combination_of(int ipat, int iph);
// stfac_nd_kept for a caller that read, once for a block of reflections,
// the combination's constants of the phase and pattern and where the
// reflection's structure factor A + i B is kept (asfa and bsfa of the
// pattern at row irefl, after one check of the block's rows): the same
// value as through the checked accessors, which the call without `given`
// (or with nullptr) goes through.
// The combination is held by reference, so it must outlive the struct (a
// named value of the caller's, as the block's loop keeps): a copy made at
// every reflection was put together on the stack from its fields and read
// back at once as a whole, a read that waits for the stores, a wait the F^2
// of every reflection of a search took.
struct kept_reflection {
    const combination_type& combination;
    float& a;
    float& b;
};
void stfac_nd_kept(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                   const krsl_math_3d::vec3_sp& h, float s2, float& f2, const kept_reflection* given);
void forget_kept_terms();
// The number of calls of forget_kept_terms so far: what a search keeps from
// one evaluation to the next beside the terms (the packed contributions of
// its profile points) is made anew when it changes.
long kept_terms_generation();
// The terms of an atom at a reflection that stfac_nd_kept has computed on
// the calling thread so far (the others are read back): what a move costs.
long kept_terms_made_on_this_thread();

} // namespace qm_sim_anl
