// qm_structure_factors: the structure of a phase described by symmetry
// modes (|Jbt| = 6) as its structure-factor kernels see it, rebuilt once
// per cycle from the current amplitudes, and the delivery of a derivative
// to the mode amplitudes.
//
// Amplitude k of a block is the phase parameter 109 + offset + k of the
// first pattern of the phase (f_pat): the displacive amplitudes first
// (offset 0), then the magnetic (offset n_modes), then the occupational
// ones (offset n_modes + nm_modes).  A mode line acts on every atom of the
// phase whose label equals its own in all six characters:
//   x_j = xl_j + sum A_k c v_j           (displacive lines),
//   o   = xl_5 + sum A_k f               (occupational lines),
//   m_c = xl_{5+c} + sum A_k n_c v_c c   (magnetic lines, components along
//                                         the unit vectors of the cell axes,
//                                         n_c the lengths of the reference
//                                         cell, else of the phase's cell),
// the magnetic lines only for a moment given by components (column 12 of
// the atom at most 1; a larger value gives the modulus and the polar angles
// phi, theta in degrees, on which the modes do not act).  A line whose
// mode number lies outside the amplitudes of its block moves nothing.
//
// The tables keep, per atom, the derivatives of its position, occupancy and
// moment by every amplitude that acts on it, refined or not: a kernel that
// finds the tables prepared gives every refined amplitude its derivative,
// whoever prepared them.  The structural part is rebuilt when the first-call
// flag ifirst(1, phase) is 0 and the magnetic part when ifirst(2, phase) is
// 0 (the cycle loop clears them at the start of every cycle); each then sets
// its flag.  The entries of other phases are never touched.
#pragma once

#include <array>
#include <functional>
#include <vector>

namespace qm_structure_factors {

// One amplitude acting on an atom: its number k within its block and the
// derivative by it (of the three coordinates or moment components; of the
// occupancy in d[0]).
struct mode_term_type {
    int k = 0;
    std::array<double, 3> d{};
};

struct mode_atom_type {
    std::array<float, 3> x{}; // fractional position with the displacive modes
    float occ = 0.0f;         // occupancy with the occupational modes
    std::vector<mode_term_type> dx, docc, dm;
    // The moment (magnetic atoms of Jbt -6): m[0] the components along the
    // unit vectors of the cell axes in Bohr magnetons; for a moment given by
    // its modulus and angles, m[1] the unit vector and m[2], m[3] the
    // derivatives by phi and theta (per degree), in the same components.
    bool spherical = false;
    std::array<std::array<double, 3>, 4> m{};
};

// The entry of global atom g (1 .. 830).
const mode_atom_type& mode_atom(int g);
// Positions and occupancies of the atoms offset + 1 .. offset + natom of
// phase iph, when ifirst(1, iph) is 0.
void prepare_mode_structure(int iph, int natom, int offset);
// Their moments in pattern n (the lengths of its cell when the phase has no
// reference cell), when ifirst(2, iph) is 0.
void prepare_mode_moments(int iph, int natom, int offset, int n);
// v times the sign of the code of amplitude k of the block at offset added
// to deriv at its parameter number, when it is refined.
void add_amplitude_derivative(int iph, int block_offset, int k, double v);

// The lines of the displacive (kind 0), magnetic (1) or occupational (2)
// modes of phase iph that act on global atom g (its label, a mode number
// within its block), each with the current value of its amplitude, in the
// order of the table: visit(row of the table, amplitude).  The amplitudes
// are those of pattern `pattern`, by default (0) the first pattern of the
// phase.
enum class mode_kind { displacive, magnetic, occupational };
void for_mode_lines(int iph, int g, mode_kind kind, const std::function<void(int row, float amplitude)>& visit,
                    int pattern = 0);
// The slot of amplitude k of a block in the phase parameters: 109 + the
// amplitudes of the blocks before it + k.
int amplitude_slot(int iph, mode_kind kind, int k);
// The position of global atom g of phase iph moved by the displacive lines
// that select takes (all when empty), and its occupancy with every
// occupational line; the lines as the kernels take them (the amplitudes of
// `pattern` as for for_mode_lines).  The one rule of the structure factors,
// the fast structure factors of a global search and the viewer files.
std::array<float, 3> mode_position(int iph, int g, const std::function<bool(int row)>& select = {}, int pattern = 0);
float mode_occupancy(int iph, int g);
// The moment of atom g (N_t 1 or 3) as the kernel of Jbt -6 takes it in
// pattern n: components along the unit vectors of the cell axes, and the
// derivatives by the amplitudes that act on it (none on a moment given by
// its modulus and angles).
mode_atom_type mode_moment(int iph, int g, int n);

} // namespace qm_structure_factors
