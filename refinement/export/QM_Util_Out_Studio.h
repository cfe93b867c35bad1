// qm_util_out (part): the file of the 3-D structure viewer "Quelmark Studio"
// of one phase (extension .qst) and the card vocabulary every writer of such
// files shares.
//
// quelmark_studio(phase, atoms_before, unit, mode) writes phase `phase`
// (its atoms are the entries atoms_before + 1 .. atoms_before + natom of
// the per-atom arrays) to a unit its caller opened and closes:
//   mode 0    the nuclear file: header, title, SPACEG, CELL, BOX, the view
//             and background cards, the ATOM cards and the BOND, CONN and
//             POLY cards of the atom texts;
//   mode -1   the own file of a magnetic phase: the header block, then the
//             magnetic block "{" ... "}";
//   mode -10  the joint file of a phase with nuclear and magnetic atoms
//             (Jbt 10, or -6 described by symmetry modes): the joint header
//             (GENR, Shubnikov SYMM or SPACEG cards), every atom, the bond
//             cards, then the magnetic block;
//   mode j>0  only the magnetic block, appended to the file of phase j.
// Every card is written without trailing blanks.  A magnetic phase with
// more basis functions than the nine coefficients of an atom record leaves
// the functions 10 to 12 out and says so in the listing (unit 7, when open).
//
// The magnetic block: LATTICE, the propagation vectors K, the operator
// pairs SYMM / MSYM (the text lines of the phase, their centric copies,
// the operators of the magnetic group or of the space group with the
// moment part of mag_sym), then per magnetic atom its MATOM card and one
// SKP card per Fourier component: components along the crystallographic
// axes in Bohr magnetons, Cartesian moments converted by
// c = (Orth_Cr M v) (a, b, c).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_util_out {

void quelmark_studio(int phase, int atoms_before, int unit, int mode);

// The joint file of a phase described by symmetry modes (Jbt -6) shows its
// atoms shifted by its modes.  The final calculation clears this while it
// writes, since its positions are the restored ones by then.
inline bool studio_mode_shifts = true;

// The moment part of an operator: the time inversion, negated for an
// improper rotation, times the rotation, as "u,v,w" text ("-u,v,-w").
void mag_sym(const krsl_math_3d::mat3_i& rotation, int time_inversion, krsl_text_records::text_out symbol);

// ---- the shared card vocabulary -----------------------------------------------------------------

struct studio_colour_type {
    std::string_view name; // 9 characters, blank padded
    float red, green, blue;
};
inline constexpr std::array<studio_colour_type, 20> studio_colours{{
    {"BLACK    ", 0.00f, 0.00f, 0.00f}, {"WHITE    ", 1.00f, 1.00f, 1.00f}, {"YELLOW   ", 1.00f, 1.00f, 0.00f},
    {"RED      ", 1.00f, 0.00f, 0.00f}, {"GREEN    ", 0.00f, 1.00f, 0.00f}, {"BLUE     ", 0.00f, 0.00f, 1.00f},
    {"GREY     ", 0.50f, 0.50f, 0.50f}, {"VIOLET   ", 0.90f, 0.50f, 0.90f}, {"CYAN     ", 0.00f, 1.00f, 1.00f},
    {"BROWN    ", 0.54f, 0.27f, 0.07f}, {"DARKGREEN", 0.00f, 0.39f, 0.00f}, {"SEAGREEN ", 0.18f, 0.54f, 0.34f},
    {"ORANGE   ", 1.00f, 0.64f, 0.00f}, {"SALMON   ", 0.97f, 0.50f, 0.44f}, {"PINK     ", 1.00f, 0.75f, 0.79f},
    {"DEEPPINK ", 1.00f, 0.08f, 0.57f}, {"MAGENTA  ", 1.00f, 0.00f, 1.00f}, {"PURPLE   ", 0.63f, 0.12f, 0.94f},
    {"GOLD     ", 1.00f, 0.84f, 0.00f}, {"SKYBLUE  ", 0.00f, 1.00f, 1.00f},
}};

// The colour named in text: the names tried from entry `last` down to 1,
// each with its blanks to 9 characters (a name is followed by those blanks
// or by the end of the text); index (1..20) and position, or {0, 0}.  The
// text at its length, padded with blanks to 9 characters past its end.
struct colour_hit_type {
    int index = 0;
    int position = 0;
};
colour_hit_type find_colour(std::string_view text, int last = 20);

// The four numbers of colour i (red, green, blue, 1.00) in 4F5.2.
std::string colour_numbers(int index);

// The chemical symbol of a type in 4 characters: characters 1-2 (2-3 of a
// magnetic type starting with "M"), the first upper-cased, the second
// lower-cased and blanked when it is a digit.
std::string chemical_symbol(std::string_view type, bool magnetic);

// The viewer text of an atom text (nuclear rule): after "#" up to before
// BOND, else CONN, else POLY, else to the end; a colour after COLOR replaced
// by its numbers (the names of entries 1 .. last_colour tried; colour, when
// given, receives the entry found or 0).  poly_ends: POLY ends the text too.
std::string atom_viewer_text(std::string_view info, bool poly_ends = true, int last_colour = 20,
                             int* colour = nullptr);

// The text of the CELL card and the BOX card of a cell-information text:
// with BOX, the text after "#" (from the start without "#") up to BOX, and
// BOX up to MULTCELL or the end; else the text after "#" up to MULTCELL or
// the end with the fixed box; without "#" " DISPLAY MULTIPLE" and the
// fixed box.  trimmed: both without their trailing blanks.
struct studio_cell_texts_type {
    std::string cell, box;
};
studio_cell_texts_type studio_cell_texts(std::string_view info, bool trimmed);

// The name of the viewer file of phase n of the run: code, n, ".qst".
std::string studio_file_name(int phase);

// How a caller writes phase p: the unit and the mode; open_file false when
// the magnetic block goes to the file of an earlier phase named by
// "magph" and the phase number.  final_pass: the final calculation (a
// mode phase, Jbt -6, gets the joint file; in the cycles the nuclear one).
struct studio_target_type {
    int unit = 0;
    int mode = 0;
    bool open_file = true;
};
studio_target_type studio_target(int phase, bool final_pass);

} // namespace qm_util_out

namespace qm_util_out {

// The viewer file of phase p in the final calculation (atoms_before atoms
// before it): its own file opened on unit 130 + p, or its magnetic block
// appended to the file of the earlier phase whose name holds "magph" and p.
// When that file is not open (the earlier phase got no viewer file), the
// phase gets its own file.  A file that cannot be opened stops the run
// naming it.  The caller closes the units after the last phase.
void final_viewer_file(int phase, int atoms_before);

// The viewer files of every phase after a cycle (Ls2 5): the same choice,
// a mode phase written as a nuclear one; a file that cannot be opened is
// named on the console and the cycles go on.  Every unit is flushed and
// closed after the last phase.  writer: the viewer writer of the cycles
// (quelmark_studio, or what a test puts in its place).
void cycle_viewer_files(const std::function<void(int, int, int, int)>& writer);

} // namespace qm_util_out
