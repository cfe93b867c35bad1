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
// Table rule: the reflections of the block ilow .. ihigh are walked from
// ihigh down; the row of atom i (1 .. nat) at reflection irefl is
//   (ihigh - irefl) nat + i,
// column 1 the scattering factor with f' (nuclear, X-ray or electron by the
// phase's radiation; 0 for an atom without species), column 2 the magnetic
// form factor of the atom's magnetic species (unchanged when it has none).
// Its rows are MaxPOINT: nat times the number of reflections must not
// exceed it.  The table is storage of its own, so that no variance of a
// profile pattern is overwritten by it.
//
// F(h) = sum_atoms o exp(-B s^2) (f + i f'') sum_ops T_aniso exp(2 pi i (hR.x + h.t)),
// F^2 = A'^2 + A''^2 + B'^2 + B''^2, plus 2 (A''B' - B''A') (the anomalous
// term of the reflection itself) in an integrated-intensity pattern with
// |ipow| < 2; times nlatti.  Sums in single precision.
//
// Reads and writes the global data model (quelmark_params); single-threaded
// and not reentrant.
#pragma once

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_sim_anl {

// The scattering-factor table: rows 1 .. MaxPOINT, columns 1 (nuclear,
// X-ray or electron) and 2 (magnetic form factor).
inline krsl_text_records::array2<float> sf_table{"sf_table"};

// The row of atom i at reflection irefl of a table built down from ihigh.
inline long table_row(int ihigh, int irefl, int nat, int i) {
    return static_cast<long>(ihigh - irefl) * nat + i;
}
// The value of column c at that row (0 outside the table).
float table_value(int ihigh, int irefl, int nat, int i, int c);
// Makes room for the table (MaxPOINT rows, two columns) when it has none of
// that size; the content is kept when the size is right.
void ensure_table();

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

} // namespace qm_sim_anl
