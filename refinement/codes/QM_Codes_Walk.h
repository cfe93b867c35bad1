// quelmark_codes, the walks over the holders of codes: every refinable value
// with its code, its parameter number and where it stands, family by
// family, for the split, the numbering and the code lists of this module and
// for the naming walk of the parameter names.  A visitor takes one
// holder_type and returns false to end the walk; a walk returns false when
// its visitor ended it.
#pragma once

#include <algorithm>

#include "model/QM_Globals.h"

namespace quelmark_codes {

// The five families of refinable values.
enum class family_type { atom, vector, domain, phase_pattern, pattern };

// One refinable value with its code and its parameter number, and where it
// stands: atom value (phase, global atom index, value 1 .. 80), vector
// component (phase, vector, component), domain population (phase, domain,
// kind), phase-and-pattern value (phase, pattern, value 1 .. 1800) or
// pattern value (pattern, value 1 .. 400).
struct holder_type {
    float& value;
    float& code;
    int& number;
    family_type family = family_type::atom;
    int phase = 0;
    int pattern = 0;
    int index = 0; // atom, vector, domain, or the value of a phase-and-pattern or pattern value
    int sub = 0;   // value of an atom, component of a vector, kind of a population
};

// The global index of the atom before the first atom of phase iph.
inline int atom_offset(int iph) {
    int offset = 0;
    for (int k = 1; k < iph; ++k) offset += quelmark_params::natom(k);
    return offset;
}

// Whether phase n, a phase of atoms (Jbt 0), scatters nothing: it has no
// atom, or the occupancy 0 on every atom, and no pattern gives its
// reflections partial structure factors read from a file (Irf 3 or -4,
// F = Fp + the atoms' sum).  Its calculated intensities are then 0: its
// scale and structure have derivatives of 0, and its scale, which the data
// do not fix, gives no weight fraction.  Phases of other kinds are not
// judged here (false).
inline bool scatters_nothing(int n) {
    namespace qp = quelmark_params;
    if (qp::jbt(n) != 0) return false;
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::irf(n, p) == 3 || qp::irf(n, p) == -4) return false;
    const int first = atom_offset(n);
    for (int a = first + 1; a <= first + qp::natom(n); ++a)
        if (qp::xl(a, 5) != 0.0f) return false;
    return true;
}

// The 80 values of atom iat.
template <class F>
bool walk_atom(int iph, int iat, F&& f) {
    namespace qp = quelmark_params;
    for (int j = 1; j <= qp::NAT_P; ++j)
        if (!f(holder_type{qp::xl(iat, j), qp::a(iat, j), qp::lp(iat, j), family_type::atom, iph, 0, iat, j}))
            return false;
    return true;
}
// The atoms of phase iph, atom by atom.
template <class F>
bool walk_atoms(int iph, F&& f) {
    const int first = atom_offset(iph);
    for (int k = 1; k <= quelmark_params::natom(iph); ++k)
        if (!walk_atom(iph, first + k, f)) return false;
    return true;
}
// The three components of each propagation vector of phase iph (none for
// nvk 0 or negative).
template <class F>
bool walk_vectors(int iph, F&& f) {
    namespace qp = quelmark_params;
    for (int kv = 1; kv <= std::max(qp::nvk(iph), 0); ++kv)
        for (int c = 1; c <= 3; ++c)
            if (!f(holder_type{qp::pvk(iph, kv, c), qp::avk(iph, kv, c), qp::lvk(iph, kv, c), family_type::vector, iph,
                               0, kv, c}))
                return false;
    return true;
}
// The magnetic-domain record of phase iph, or nullptr when it has none.
inline quelmark_params::magdom_type* domain_record(int iph) {
    const int m = quelmark_params::nph_magdom(iph);
    return m == 0 ? nullptr : &quelmark_params::magdom(m);
}
// Population `kind` (1 the domain, 2 its chiral population) of domain d.
inline holder_type domain_holder(int iph, quelmark_params::magdom_type& md, int kind, int d) {
    return holder_type{md.population(kind, d), md.population_code(kind, d), md.population_number(kind, d), family_type::domain, iph, 0, d, kind};
}
// The populations of the domains of phase iph: for each domain kind 1, then 2.
template <class F>
bool walk_domains(int iph, F&& f) {
    quelmark_params::magdom_type* md = domain_record(iph);
    if (md == nullptr) return true;
    for (int d = 1; d <= md->n_domains; ++d)
        for (int kind = 1; kind <= 2; ++kind)
            if (!f(domain_holder(iph, *md, kind, d))) return false;
    return true;
}
// The 1800 phase-and-pattern values of phase iph in pattern ipat.
template <class F>
bool walk_phase_pattern(int iph, int ipat, F&& f) {
    namespace qp = quelmark_params;
    for (int j = 1; j <= qp::MPAR; ++j)
        if (!f(holder_type{qp::par(iph, j, ipat), qp::apar(iph, j, ipat), qp::lpar(iph, j, ipat),
                           family_type::phase_pattern, iph, ipat, j}))
            return false;
    return true;
}
// The 400 values of pattern ipat.
template <class F>
bool walk_globals(int ipat, F&& f) {
    namespace qp = quelmark_params;
    for (int i = 1; i <= qp::NGL; ++i)
        if (!f(holder_type{qp::glb(i, ipat), qp::aglb(i, ipat), qp::lglb(i, ipat), family_type::pattern, 0, ipat, i}))
            return false;
    return true;
}

// Every holder of the run in the canonical order (see QM_Codes.h).
template <class F>
bool walk_canonical(F&& f) {
    namespace qp = quelmark_params;
    for (int iph = 1; iph <= qp::nphase; ++iph)
        if (!walk_atoms(iph, f) || !walk_vectors(iph, f) || !walk_domains(iph, f)) return false;
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat) {
        for (int iph = 1; iph <= qp::nphase; ++iph)
            if (!walk_phase_pattern(iph, ipat, f)) return false;
        if (!walk_globals(ipat, f)) return false;
    }
    return true;
}
// Every holder in the order of the automatic numbering: the values of every
// pattern first, then for each phase its phase-and-pattern values (pattern
// by pattern), vectors, domains and atoms.
template <class F>
bool walk_numbering(F&& f) {
    namespace qp = quelmark_params;
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat)
        if (!walk_globals(ipat, f)) return false;
    for (int iph = 1; iph <= qp::nphase; ++iph) {
        for (int ipat = 1; ipat <= qp::n_patt; ++ipat)
            if (!walk_phase_pattern(iph, ipat, f)) return false;
        if (!walk_vectors(iph, f) || !walk_domains(iph, f) || !walk_atoms(iph, f)) return false;
    }
    return true;
}

// The capacity error of a code: ierr_fmt 100 and its two message lines,
// and a third naming the control file and the line of the code where it is
// known (line > 0: the line the reader read it from).
void refuse_code(float code, int line = 0);
// The same, the line holding `written` (the first value's code of an EQUAL
// link, whose parameter the refused code shares).
void refuse_code(float code, int line, float written);

} // namespace quelmark_codes
