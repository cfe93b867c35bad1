// krsl_io_formats: the writers of structure files for other programs: a
// crystal structure (cell, space group, atom list) as a CIF submission form
// or a structural CIF file, or as a SHELX instruction file, and a powder
// pattern as a CIF profile block.
//
// Files.  Each writer opens its file on a free unit (a file of that name
// already connected in the process is closed first and its unit reused),
// replaces what the file held, writes every record and closes the file
// before it returns, so the file is complete when the call ends.  A file
// that cannot be opened or written is reported through the module's error
// pair (err_form, err_form_mess) naming the file; so is input that cannot
// be written as a valid file (named in each writer).  The writers clear the
// pair first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"

namespace krsl_io_formats {

// ---- CIF template -----------------------------------------------------------------------------
// template_kind: 0 single-crystal submission form (the IUCr form of a
// molecular structure report, every item the library does not know as "?"),
// 1 powder submission form (powder items in place of the single-crystal
// ones), 2 structural data only (symmetry, cell, atoms) under the heading
// "# 6. CRYSTAL DATA", 3 and above the same without that heading, below 0
// the submission form without the single-crystal and powder items.  The
// submission forms hold their report items in a first block "data_global"
// and the structure in the block "data_<block_code>" (the code as
// cif_block_code writes it, "data_?" for a blank code); the structural
// files hold that block only.
//
// Atom sites: label, type symbol (the scattering symbol), x, y, z, U (Uiso =
// B / 8 pi^2; Ueq of the anisotropic U by u_equiv, "?" for a displacement
// type that is neither "isotr" nor "aniso"), the chemical occupancy of the
// site (occ times the general multiplicity over the site multiplicity:
// the atom's own occupancy) and the adp type (Uiso, Uani or ".").  Values
// carry their standard deviations in parentheses; a negative deviation is
// left out.  Anisotropic atoms get a row of U_ij (their kind "u_ij", "beta"
// converted with the cell, "b_ij" divided by 8 pi^2).  An atom list without
// atoms writes no atom-site loop.
//
// Refused with the error pair set before the file is opened: a group
// without operators (or fewer operator texts than its multiplicity), an
// atom of site multiplicity below 1 or above the general multiplicity, an
// anisotropic atom whose kind is none of the three, and a coordinate,
// occupancy or displacement value (or deviation) that is not finite.
void write_cif_template(std::string_view file_name, int template_kind, std::string_view block_code,
                        const crystal_cell_type& cell, const space_group_type& spg, const atom_list_type& atm_list);

// ---- SHELX instruction file -------------------------------------------------------------------
// TITL, CELL (wavelength and the six parameters), ZERR (z and the six
// deviations), LATT, one SYMM per operator of the reduced set but the
// identity, SFAC with the chemical species of the atoms in their order of
// first appearance and UNIT with the atoms of each species in the cell, then
// by code: 0 PATT, 1 TREF, 2 a least-squares setup (L.S. 10, FVAR 1.0, WGHT
// 0.2, FMAP 2) with one line per atom (label, species number, x, y, z, the
// SHELX site occupation factor fixed as 10 + occ, U = B / 8 pi^2, the
// equivalent U of an anisotropic atom, 0.05 where B is not positive), any
// other code none of these; HKLF 4 and END.  Labels are at most four
// characters (letters and digits, the first a letter), unique in the file
// and never an instruction word: a label cut to four characters that meets
// an earlier one ends in a number instead (its first letter and three
// letters or digits when the numbers are used up; an atom that finds no
// free label is refused before the file is touched).  An atom whose
// coordinates or occupancy are not finite numbers within -5 to 5 (SHELX
// reads a larger value as coded, 10 m + p) is refused the same way.
//
// LATT (SHELX manual): the lattice type P 1, I 2, R (obverse, hexagonal
// axes) 3, F 4, A 5, B 6, C 7, taken from the group's centring
// translations; positive for a group with its inversion centre at the
// origin, negative for a group without one.  A centrosymmetric group whose
// inversion centre is off the origin, or a centring that none of the seven
// lattice types gives, cannot be written: the file then holds TITL, CELL,
// ZERR and the line " ERROR: Origin not at -1 " (or " ERROR: Centring not
// described by LATT "), and the error pair says why.
void write_shx_template(std::string_view file_name, int code, std::string_view title, float lambda, int z,
                        const crystal_cell_type& cell, const space_group_type& spg, const atom_list_type& atm_list);

// ---- powder-profile CIF -----------------------------------------------------------------------
// A powder pattern: radiation, kind of abscissa ("2theta", "tof" or
// "energy"), range and step, zero shift, the wavelength (for "tof" the factor
// that turns a d-spacing into a time of flight), and per point the abscissa,
// the observed intensity and its variance, whether the point is used (0: it
// is excluded), the calculated intensity and the background.
struct powder_pattern_type {
    fstring<20> radiation;
    fstring<20> scat_var;
    float xmin = 0.0f;
    float xmax = 0.0f;
    float step = 0.0f;
    float zero = 0.0f;
    std::int32_t npts = 0;
    float wavelength = 0.0f;
    krsl_text_records::array1<float> x{"powder_pattern_type::x"};
    krsl_text_records::array1<float> y{"powder_pattern_type::y"};
    krsl_text_records::array1<float> variance{"powder_pattern_type::variance"};
    krsl_text_records::array1<std::int32_t> point_active{"powder_pattern_type::point_active"};
    krsl_text_records::array1<float> ycalc{"powder_pattern_type::ycalc"};
    krsl_text_records::array1<float> bgr{"powder_pattern_type::bgr"};
};

// The four profile R-factors: Rp, Rwp, Rexp and chi-square.
using profile_r_factors = krsl_text_records::fixed_array1<float, 1, 4>;

// The pattern as the CIF block "data_profile": the creation date, a template
// of instrument and specimen items left as "?", the radiation (and the
// wavelength of a 2theta pattern), the R-factors when given, fixed
// descriptions of the refinement and the loop of the used points (point
// number, abscissa: 2theta corrected for the zero shift, or the d-spacing of
// a time-of-flight pattern, or the energy; observed intensity with its
// standard deviation, calculated intensity, background) with their count.
// The file is replaced, so it holds one block.  Refused with the error pair
// set before the file is opened: npts below 0 or beyond the arrays of the
// pattern, and a time-of-flight pattern without its factor (wavelength 0).
void write_cif_powder_profile(std::string_view file_name, const powder_pattern_type& pat,
                              const profile_r_factors* r_facts = nullptr);

// What the powder-profile blocks and the submission forms of this library
// and of the programs on it share: the instrument and specimen items of a
// powder-profile block left for the author ("?" and text fields holding
// "?"), ending with a record of five blanks; the comment lines that close a
// CIF file to test the character set of a file sent by mail; a value with
// its standard deviation as the text of setnum_std (the deviation left out
// when negative or not finite), with the blank before a value that is not
// negative and no trailing blank, and "?" for a value that is not finite
// (setnum_std wrote NaN(10), or INF for minus infinity, which a reader
// takes for a text or a wrong number); the date of "_audit_creation_date", the
// characters of a date-and-time text between "Date:" and "Time:" (blank
// when the text lacks either).
std::span<const std::string_view> powder_instrument_records();
std::span<const std::string_view> cif_character_set_records();
std::string cif_number_field(float value, float sigma);

// A real of a CIF item in the fixed field fw.d of its layout (w columns,
// d decimals), as the field writes it when it holds the value; where the
// field would be asterisks, which a reader takes for a text and the value
// lost (a chi-square of 10^7 in f12.4), the exponent form of the same width
// (esw.d, fewer decimals where the width leaves no room for them:
// 1.2345E+07); "?" (unknown) right-adjusted in the field for a value that
// is not finite.  An integer likewise in iw, or all its digits with a blank
// before them where iw cannot hold it.
std::string cif_real_field(float value, int width, int decimals);
std::string cif_integer_field(int value, int width);
std::string cif_audit_date(std::string_view date_time);

// A text as one CIF value (the syntax of CIF 1.1, after Hall, Allen &
// Brown, Acta Cryst. A47 (1991) 655): "?" when blank;
// as it stands when it is one word that no reader takes for something
// else; otherwise between single quotes, or between double quotes when the
// text holds a single quote that a blank or tab follows (it would end the
// value); a text that holds both quotes so, or more than one line (a line
// feed or carriage return ends a line), as a text field: "\n;" its lines
// "\n;", a line of it that begins with ";" written after a blank, since
// such a line would end the field.  The field ends on a line of its own,
// which the caller continues with the next value or ends.
// A word is taken for something else when it begins with "_" (a data
// name), "#" (a comment), "$" (a save-frame pointer), a quote, "[" or "]"
// (reserved) or ";" (a text field at the start of a line), when it begins
// with data_, loop_, save_, global_ or stop_ in any case, or when it is "?"
// (unknown) or "." (inapplicable).  Every writer of CIF values of the
// system (labels, names, identifiers) goes through it; its text is first
// made one that a CIF 1.1 file holds (cif_text).
std::string cif_value(std::string_view text);

// The labels of a list of sites as CIF values (cif_value), one for each:
// readers key the sites of every loop by their label, so labels whose
// texts differ but whose values would be the same (two labels that differ
// only in characters written "?") are made distinct by a suffix "_2",
// "_3", ... to the later one, or to the one with such characters where the
// other is a label as given ("?1" keeps its value).  A label given twice
// stays as given.
std::vector<std::string> cif_labels(const std::vector<std::string>& labels);

// A text that a SHELX instruction file can hold: SHELX reads ASCII lines,
// and readers refuse a file with any other byte (cctbx's SHELX reader a
// byte that is not UTF-8).  Each character outside printable ASCII and the
// tab (one UTF-8 sequence, or one byte that begins none) becomes
// `replacement`: Fe2O3 with the subscript digits U+2082 and U+2083 is
// written "Fe?O?".
std::string ascii_text(std::string_view text, char replacement = '?');

// A text that a CIF 1.1 file can hold: its syntax allows printable ASCII
// characters, blanks and tabs only (Hall, Allen & Brown 1991; the IUCr's
// CIF 1.1 syntax, "Character set"), and readers refuse a file with any
// other byte (iotbx as a binary file, gemmi and PyCifRW a byte that is not
// UTF-8).  A character of UTF-8 outside ASCII is written in the markup of
// the CIF conventions where it has one, so that the text keeps its
// meaning and two labels that differ stay different: accented Latin
// letters (M\"uller, \'etude, \<Cesk\'y), the Greek letters
// (\a-Al2O3), superscript and subscript digits and signs as runs between
// ^ and ~ (Fe~2~O~3~, Fe^3+^), plus-minus, times, the dashes and curly
// quotes; any other character, and each byte that begins no UTF-8
// character, becomes "?".
std::string cif_text(std::string_view text);

// A text as the code of a data block (data_<code>): the code is one word
// of printable ASCII characters, so each blank, tab, control character or
// other character that ascii_text replaces becomes "_" (a phase "Al2O3\tlow"
// gives Al2O3_low, which a reader no longer takes for a block code and a
// stray value); an empty text stays empty.
std::string cif_block_code(std::string_view text);

// The Hermann-Mauguin symbol of a group as the value of
// _symmetry_space_group_name_H-M.  The symbols of this library name the
// second origin of a group of two origins without a suffix (F d -3 m is
// the origin at -3m), whereas CIF readers that build the structure from the
// symbol alone take a symbol without a suffix for the first origin (gemmi
// places Si of F d -3 m at 1/8,1/8,1/8 then on 16 sites of the cell): a
// group whose Hall symbol is that of a tabulated setting of origin choice 2,
// in the standard axes or permuted ones, gets ":2" after its symbol
// (F d -3 m:2, P n c b:2).  A cubic group named by its older symbol,
// without the bar of the 3 (F d 3 m), which such readers do not know, is
// named by its current one (F d -3 m:2).  A symbol that holds a colon
// already, and every other group, is returned without its outer blanks.
std::string cif_hm_symbol(std::string_view hm, std::string_view hall);

// Whether SHELX takes a line that begins with the word (at most four
// characters, any case) for an instruction, or, beginning with REM, for a
// remark: no atom of a SHELX file may be called so.
bool shelx_reserved_word(std::string_view word);

// One reflection record of a SHELX reflection file in the fixed columns
// (3i4,2f8.2) that SHELX reads (h, k, l, then F or F^2 and its sigma):
// each value in f8.2 where it fits, else in the eight columns with fewer
// decimals (f8.1, f8.0: 123456.7, 1234567.), else in the exponent form
// (1.23E+07), all of which a reader of the fixed columns takes for the same
// number (the decimal point and exponent written override those of the
// format), where f8.2 alone gave eight asterisks from 100000 on.  No
// value is rescaled: the file keeps the scale of the run (the columns are
// krsl_text_records::fixed_field(v, 8, 2)).  An index that i4 cannot hold
// (outside -999 to 9999), or a value or sigma that is not a finite number
// (which f8.2 writes NaN or Infinity, no number to SHELX), gives no record
// (nullopt): the caller leaves the reflection out and says so.  Nor do the
// indices 0 0 0, the record with which SHELX (and cctbx's reader of its
// reflection files) ends the data: written, it cut off every reflection
// after it (a magnetic or satellite reflection listed by the integer part
// of its indices, (0,0,0)+k, can give it).
std::optional<std::string> shelx_reflection_record(int h, int k, int l, float value, float sigma);

} // namespace krsl_io_formats
