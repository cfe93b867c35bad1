// qm_output_files: the structures of the end of a run built from what the
// refinement left, in this build the structures restored from the
// symmetry-mode amplitudes of a phase (|Jbt| = 6).
//
// restore_structure(n, natoms) rebuilds, after the last cycle, the
// distorted structure of phase n from its parent atoms and its refined
// amplitudes (Perez-Mato, Orobengoa and Aroyo, Acta Cryst. A66 (2010) 558):
//   x' = x + sum over the displacive lines r of the atom's label of c_r v_r A_m(r),
//   o' = o + sum over its occupational lines q of f_q A_m(q),
// every amplitude counted, refined or fixed; the standard deviation of a
// coordinate (of the occupancy) is that of the sum, the lines of one mode
// taken together and the amplitudes as independent.  It writes to the
// listing (unit 7) and the summary (unit 8):
//   - by the first selector of the A_MODES line (p_mode(1, n)): -1, 0 or 1
//     the structure of every single mode, 2 or -2 that of every irreducible
//     representation (its lines: those of its label, in the order of first
//     appearance) with its global amplitude sqrt(sum A^2) over the modes it
//     holds first (a mode in two representations counts in the first), the
//     standard deviation sqrt(sum (A s)^2) / A_R, or sqrt(sum s^2) when
//     A_R <= 1e-6; with the viewer files of these structures (and the
//     VESTA file of each representation), see the block at the end;
//   - the complete structure, atom by atom, also as the library keyword file
//     code_n.krl (cell, group, atoms with their standard deviations, the
//     moments of a Shubnikov phase, the bond-tally instructions);
// then the positions and occupancies of the phase's atoms become the
// restored ones (xl 1..3 and 5), so that later writers show them.  A file
// that cannot be opened is reported on the console and in the listing,
// named with the reason, and the program ends with exit status 1 after the
// rest of the run (quelmark_inout::output_failed).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qm_output_files {

void restore_structure(int n, int natoms, std::vector<std::string>* not_written = nullptr);

// The file code of phase n: the run's code, "_" and the phase number.
std::string phase_file_code(int n);

// ---- the magnetic structure of a phase in P1 on its magnetic supercell ------------------------
// (QM_Output_Files_P1*.cpp)
//
// generate_p1_mcif(n, n_before, multipliers) writes CODE + phase number +
// ".mcif" (the number in two digits from 10 on): every atom of the magnetic
// supercell with its moment, in P1, for a phase given by propagation
// vectors (Fourier coefficients, helix, cone or basis functions).  The
// supercell is the multipliers when given (each at least 1), else per axis
// the smallest m up to 12 that makes m k_i integral for every vector, else
// the largest that one vector asks for alone (the smallest such m of that
// vector, or the nearest integer of 1/|k_i| capped at 12).  The copies
// are brought into [0, 1) of the supercell; copies that coincide (within
// 0.001 summed over the three coordinates) are kept once, and the moments
// of coinciding copies that belong to different propagation vectors are
// added (the parts of every vector of a multi-k structure), those of the
// same vector (an atom on a special position met twice) are not.
//
// A superspace phase (p1_superspace_atoms): every atom is carried by every
// operator (R, E, H | t, t_i) of its superspace group to r' = R r + t and
// its copies r' + T; the moment of a copy at p is
//   M = M_g M0 + 2 Re( M_g T e^{2 pi i Q.(H r + t_i)} e^{-2 pi i Q.xbar} ),
//   xbar_m = k_m . p,  M_g = (time inversion) det(R) R,
// summed over the sets Q of modulation coefficients, T = (C + iS)/2 of the
// set Q E (its conjugate for -Q E); so the copy by the identity carries
// M0 + C cos(2 pi Q.xbar) + S sin(2 pi Q.xbar) (Janssen, Janner, Looijenga-
// Vos and de Wolff, International Tables C, 2006, 9.8), the same moment the
// structure factors of the phase scatter from.  A centring vector of the
// lattice letter that the group holds as a pure translation (R, E = 1,
// H = 0) is left to that operator, whose internal part shifts the
// modulation of its copies.  Standard uncertainties
// follow from those of the refined parameters, taken as independent.  A
// phase with more than six sets is refused with a line in the listing.
inline constexpr int max_superspace_sets = 6;
struct p1_atom_type {
    std::array<float, 3> x{}, moment{}, sigma{};
    float modulus = 0.0f, smodulus = 0.0f;
    std::string label;
    std::string type; // the chemical species of the atom site (quelmark_to_cif::atom_type_symbol)
    int vector = 1;    // the propagation vector the copy belongs to
    bool keep = true;
};
// True when the file is written (false when it is refused).
bool generate_p1_mcif(int n, int n_before, std::optional<std::array<int, 3>> multipliers = std::nullopt);
// The supercell of phase n (the multipliers when given).
std::array<int, 3> p1_supercell(int n, std::optional<std::array<int, 3>> multipliers);
// The lattice translations of a supercell m of phase n, each followed by
// its centring translations.
std::vector<std::array<float, 3>> p1_translations(int n, const std::array<int, 3>& m);
// The atoms of the supercell generated from propagation vectors and basis
// functions, before their reduction (positions in cells of the phase).
std::vector<p1_atom_type> p1_generated_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& translations);
// The atoms of the supercell of a superspace phase (see above), appended to out.
void p1_superspace_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& translations,
                         std::vector<p1_atom_type>& out);
// A file refused: the line in the listing (unit 7, when open) and on the console.
void p1_refused(const std::string& line);
// The modulus of a moment given along the cell axes of phase n.
float p1_modulus(int n, const std::array<float, 3>& m);
// The multipliers after the keyword MULTCELL of the cell-information text of
// phase n: none without the keyword, (1, 1, 1) when its three integers do
// not read.
std::optional<std::array<int, 3>> p1_multcell(int n);
// What the P1 supercell and the superspace magnetic CIF in P1 take alike
// from a phase given by propagation vectors: the centring translations of
// its lattice letter (A, B, C, I, F, R); the axes U, V, W of a cone, along
// the cell axes, from the azimuth and polar angle (degrees) of atom g; the
// amplitudes R and I of the moment of atom g along the cell axes, of the
// elliptic helix (jhelix 2), the spherical components (jbt -1, -10) or the
// Fourier coefficients (every other phase but a cone).
std::vector<std::array<float, 3>> p1_centrings(int n);
struct p1_cone_axes_type {
    std::array<double, 3> u{}, v{}, w{};
};
p1_cone_axes_type p1_cone_axes(int n, int g);
void p1_amplitudes(int n, int g, std::array<double, 3>& re, std::array<double, 3>& im);
// The moment that the magnetic structure factor of the refinement
// (qm_magnetic_stf::calmag) gives the image of atom g of phase n by operator
// j (1 .. mltg), or its partner by the centre of a centric phase, from the
// amplitudes R and I along the cell axes: in the cell at T it is
//   A cos 2 pi (phase + k.T) + B sin 2 pi (phase + k.T).
// The image: A = S_j R, B = S_j I, phase = MagPh + pmag(j), S_j the
// magnetic matrix of the atom's set.  An atom the sum leaves out (an even
// N_t, a set outside 1 .. Nmagr, Mag 0 among them) carries none.  A plain
// centre (or a time-reversed one outside a nuclear-and-magnetic phase,
// which the sum takes as plain) makes the sum 2 cos 2 pi (H.x + phase) R
// of the real part: B = 0, and the partner takes the opposite phase.  A
// time-reversed centre of a nuclear-and-magnetic phase (|Jbt| 10) is summed
// over the images by the centre as operators mltg + j of their own: the
// partner takes their magnetic matrices and phases.
struct p1_image_moment_type {
    std::array<double, 3> a{}, b{};
    double phase = 0.0; // cycles
};
p1_image_moment_type p1_image_moment(int n, int g, int j, const std::array<double, 3>& re,
                                     const std::array<double, 3>& im, bool partner);

// ---- the viewer file of a superspace phase (QM_Output_Files_Studio_Ssg.cpp) --------------------
//
// write_qm_studio_ssg(p, offset, unit) writes to the open unit the viewer
// file of superspace phase p (offset atoms before it): the distinct 3-D
// parts of its operators as SYMM cards, the CELL and BOX cards of its cell
// text, every atom at its average position with its BOND, CONN and POLY
// cards, then the magnetic block: LATTICE, the K cards (zero, then the wave
// vector of each set of modulation coefficients), and per distinct position
// of the orbit of each magnetic atom (positions that differ by a lattice
// vector within 0.0005 count once) its MATOM card and one SKP card per K.
// The shared tolerance epss is 0.0005 while it works and goes back to the
// value it had.  A phase with more than four sets (the atom parameters hold
// four) gets nothing: its caller refuses it (studio_ssg_refusal).
inline constexpr int max_studio_harmonics = 4;
void write_qm_studio_ssg(int p, int offset, int unit);
// The listing line that refuses the viewer file of phase p, empty when it is written.
std::string studio_ssg_refusal(int p);

} // namespace qm_output_files

// ---- the viewer and VESTA files of single modes and representations ----------------------------
#include <array>
#include <string_view>

namespace qm_output_files {

// What the viewer file of one single mode or representation of phase n
// shows: per atom of the phase (j = 1 .. natom) the position drawn and the
// displacement d (fractions of the cell edges) of that mode alone.
struct mode_picture_type {
    int mode = 0;             // single mode number, or 0 for a representation
    std::string irrep;        // the representation label (12 characters)
    float amplitude = 0.0f;   // the amplitude of a single mode
    bool arrows = false;      // reference atoms with the displacements as arrows
    std::vector<std::array<float, 3>> draw, d;
};

// The arrow block's vectors for the VESTA file of a representation.
struct mode_vectors_type {
    std::vector<std::string> vector_lines; // (i3,3f10.5,2i3): number, arrow, 1, atom
    std::vector<std::string> style_lines;  // (i3,f7.3,a,i3): number, 0.3, colour, 2
    float arrow_scale = 1.0f;
};

// Writes the viewer file CODE_n_mode_i.qst (or CODE_n_Irrep_R.qst) of the
// picture; colours holds the colour text (3I4) of every atom of the phase
// and keeps the changes a colour instruction makes for the later files of
// the call.  The arrow scale is 1.2 over the largest arrow component, and 1
// when every component is 0 (the arrows are then written as zeros, and the
// normalised moments of a Shubnikov phase whose moments are all 0 as 0).
// A file that cannot be created is named and stops the run.
mode_vectors_type write_mode_viewer_file(int n, const mode_picture_type& picture, std::vector<std::string>& colours);

// A representation label as a part of a file name: a slash or a backslash becomes "_".
std::string mode_file_label(std::string_view label);

// The VESTA file trim(file_root) (phase number, when given) ".vesta" that
// imports CODE_parent.cif and draws the vectors; its bounds, bonds and
// polyhedra come from the texts of the mode phase (phase_number, phase 1
// when 0).  A file that cannot be created is named and stops the run.
void write_vesta_modes_file(const std::string& file_root, const std::vector<std::string>& vector_lines,
                            const std::vector<std::string>& style_lines, int vector_count, float arrow_scale,
                            int phase_number = 0);

} // namespace qm_output_files
