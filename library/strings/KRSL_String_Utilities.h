// krsl_string_utilities: the text handling of the library.
//
// Case conversion, words, substrings and file names; the free-format line
// reader findfmt with its field-type strings and message record; numbers in
// text (numbers with standard deviations in parentheses, compact real
// formats); keyword lines of text files held in memory; fractions and the
// symbols of symmetry operators and setting transformations.
//
// Text conventions.  Texts are fixed-length and blank padded.  An input text
// is a std::string_view (an fstring<N> converts to it).  An output or in-out
// text is a text_out: a std::string whose current size is its declared length
// (results are padded with blanks or cut to it), or an fstring<N>.  Only the
// character of code 32 is a blank; a TAB is an ordinary character except for
// findfmt.  Positions count from 1.
//
// Failures are reported through the error pair err_string / err_string_mess
// (and, for findfmt, ierr_fmt / mess_findfmt); nothing is thrown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_General_Basic.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_string_utilities {

using krsl_text_records::fstring;
using krsl_math_general::vec_view;
using krsl_math_general::cvec_view;
using krsl_math_general::mat_view;
using krsl_math_general::cmat_view;

// ---- error pair ------------------------------------------------------------------

inline bool err_string = false;
inline krsl_text_records::message_text err_string_mess;

// Flag false, message blank.
void init_err_string();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_string(std::string_view message);

// ---- arrays of texts -------------------------------------------------------------
// The views of arrays of texts are those of the text-record layer
// (KRSL_Text_Records_Text_Args.h).
using krsl_text_records::ctext_array_view;
using krsl_text_records::text_array_view;
using krsl_text_records::text_out;

// ---- case, words and string operations -------------------------------------------

// Copies in which the letters a-z (u_case) or A-Z (l_case) change case; every
// other byte, trailing blanks included, is kept.
std::string u_case(std::string_view text);
std::string l_case(std::string_view text);
// The same in place.
void ucase(text_out text);
void lcase(text_out text);

// The non-blank characters in their order, padded to the length of the text
// without trailing blanks.
std::string pack_string(std::string_view text);
// The text (without trailing blanks) cut before the last occurrence of cut
// (taken without its trailing blanks).
std::string strip_string(std::string_view text, std::string_view cut);
// The text with each tab replaced by the blanks that reach the next tab stop
// (columns 1, 9, 17, ...: the stops of a terminal and of most editors), so
// that a line typed with tabs stands in the columns it shows.
std::string expand_tabs(std::string_view text);

// True when n1 == n2, both sets have the same element length, and every one of
// the first n1 entries of set1 equals one of the first n2 entries of set2
// (entries of arrays of std::string compare without their trailing blanks).
bool equal_sets_text(ctext_array_view set1, int n1, ctext_array_view set2, int n2);

// Non-overlapping occurrences of the pattern (without trailing blanks); a blank
// pattern occurs 0 times.
int string_count(std::string_view text, std::string_view pattern);
// Start positions of every occurrence, overlapping ones included.  n counts
// every occurrence; positions beyond the size of pos are not stored.
void get_substring_positions(std::string_view text, std::string_view pattern, vec_view<int> pos, int& n);
// Replaces every occurrence of the pattern by the replacement; warning is blank
// or the warning of a piece longer than 1024 characters.
void sstring_replace(text_out text, std::string_view pattern, std::string_view replacement, text_out warning);
// Positions of the first character of sep outside stretches between double
// quotes; n counts all of them, positions beyond the size of pos are not stored.
void get_separator_pos(std::string_view line, std::string_view sep, vec_view<int> pos, int& n);

// Cuts the first blank-separated word off the line (left-aligned before and
// after).  nlong1: length of the rest; word: the word; nlong2: its whole
// length (also when word is too short to hold it).  Null pointers and an
// absent word are not set.
void cutst(text_out line, int* nlong1 = nullptr, text_out word = {}, int* nlong2 = nullptr);
inline void cutst(text_out line, int& nlong1) { cutst(line, &nlong1); }
inline void cutst(text_out line, int& nlong1, text_out word, int& nlong2) { cutst(line, &nlong1, word, &nlong2); }

// Splits the line into words (blank separated; a word that begins with a
// double quote runs to the next one).  Error pair: "Non balanced quotes!",
// "Dimension of DIRE exceeded" (nd is then the size of dire plus one).
void getword(std::string_view line, text_array_view dire, int& nd);

// File names.
void get_basename(std::string_view filename, std::string_view sep, text_out basename);
void get_dirname(std::string_view filename, text_out directory);
void get_extension(std::string_view filename, text_out extension, bool dotinc = true);

// The lowest unit from 7 to 499 with no file connected, or -1.
void get_logunit(int& lun);
int get_logunit();

// ---- free-format line reader ---------------------------------------------------------

struct message_lines_type {
    int nlines = 0;
    krsl_text_records::named_fixed_array1<fstring<132>, 1, 5, "txt"> txt;
};

// Result of the last findfmt: 0 success, -1 end of file, 1..12 a fault of the
// line or of the field-type string, 13 a data line longer than the line
// argument, -100 - s a read failure with I/O status s > 0.
inline int ierr_fmt = 0;
// Physical lines read from the file (blank and comment lines included).
inline int line_nb = 0;
// Message lines of the last failure.
inline message_lines_type mess_findfmt;

// Reads the next data line of unit lun (lun >= 1), or checks the line already
// in aline (lun < 1), against the field-type string fields (I integer, F real,
// 1-9 and A-E words of at most 1-14 characters) and builds in fmtstr the
// format that reads the values from aline.  echo_unit >= 1 receives every line
// read; comment_switch true (its presence) cuts trailing "#" and "!" comments
// when the last field is numeric.  An aline or fmtstr that declares no length
// (a std::string of size 0) takes the whole line or format.
void findfmt(int lun, text_out aline, std::string_view fields, text_out fmtstr, int echo_unit = 0,
             bool comment_switch = false);
// line_nb = start line; message record emptied.
void init_findfmt(int nline = 0);
// line_nb += n.
void inc_linenum(int n);

// ---- numbers in text -------------------------------------------------------------------

// Every number of the line into vet (reals) and ivet (integer parts); n their
// count.  Error pair.  A line with more numbers than the arrays hold stores as
// many as fit and sets the error pair.  A number beyond the range of a real
// (1E39) is no number, as the words NaN and Inf are not: "The number 1E39 is
// beyond the range of a real in GETNUM" (number_beyond_range() then true).
void getnum(std::string_view line, vec_view<float> vet, vec_view<int> ivet, int& n);
// The error pair holds the failure of getnum or getnum_std on a number beyond
// the range of a real.
bool number_beyond_range();
// Numbers that may carry a standard deviation in parentheses: 1.234(5).
void getnum_std(std::string_view line, vec_view<float> value, vec_view<float> std, int& n);
// The value with its standard deviation, 1.234(5), in text.  A negative
// deviation leaves the text blank, one that is not finite gives the value
// alone; both set the error pair.  A value with a deviation whose fixed form
// does not fit the text is written in exponent form, 1.0000000E30(10) (the
// deviation in units of the mantissa's last digit); a text too short for that
// too is filled with asterisks (error pair set).
void setnum_std(float value, float std, text_out text);
// The value right-aligned in the first w columns (1..40), in fixed or exponent form.
fstring<40> rformat(float value, int w);
// The number of columns spanned by a numeric format such as (3f10.4,2x,i5).
void numcol_from_numfmt(std::string_view text, int& n_col);

// ---- keyword lines and text files ------------------------------------------------------------

// Lines of a file (up to the first line that begins with stop, case ignored).
void number_lines(std::string_view filename, int& n, std::optional<std::string_view> stop = std::nullopt);
// Reads nlines lines of the file into filevar(1..nlines).  Error pair.
void reading_lines(std::string_view filename, int nlines, text_array_view filevar);

// Keyword searches in lines nline_ini..nline_end of filevar; comment is the
// comment character (empty: only "!" marks a comment).
void read_key_str(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword, text_out text,
                  std::string_view comment = {});
void read_key_strval(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                     text_out text, std::string_view comment = {});
void read_key_strval(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                     text_out text, vec_view<float> vet, vec_view<int> ivet, int& iv,
                     std::string_view comment = {});
void read_key_value(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                    vec_view<float> vet, vec_view<int> ivet, int& iv, std::string_view comment = {},
                    text_out line_rest = {});
void read_key_valuestd(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                       vec_view<float> vet1, vec_view<float> vet2, int& iv, std::string_view comment = {});

// ---- fractions and symmetry-operator symbols ------------------------------------------------

// Three letters naming a basis, e.g. {"x","y","z"}; and the code of a setting
// transformation: three letters and the separator, e.g. {"a","b","c",";"}.
using letters_type = krsl_text_records::fixed_array1<fstring<1>, 1, 3>;
using transf_code_type = krsl_text_records::fixed_array1<fstring<1>, 1, 4>;

// A value as an integer (+2, 0, -3), a fraction of one-digit (+1/2) or of up
// to 24 (+5/12) numerator and denominator, or a decimal.
void get_fraction_1dig(float v, text_out text);
void get_fraction_2dig(float v, text_out text);
// A vector as (1/2,0,-1/4).
void frac_trans_1dig(cvec_view<float> v, text_out text);
void frac_trans_2dig(cvec_view<float> v, text_out text);
std::string frac_trans_1dig(cvec_view<float> v);  // the trimmed text
std::string frac_trans_2dig(cvec_view<float> v);

// A number written in text, possibly as a fraction; blank gives 1, "+" 1, "-" -1.
void read_fract(std::string_view text, float& value);
// Coefficients of the three letters in one coordinate expression (x-y+1/2).
void get_num_string(std::string_view expr, vec_view<float> v, const letters_type& letters);
// Matrix rows from the three expressions of an operator symbol.
void get_mat_from_symb(std::string_view symb, mat_view<float> mat, const letters_type& letters);
// Symbol of a matrix, one expression per row.
void get_symb_from_mat(cmat_view<float> mat, text_out symb, const letters_type& letters);
// Matrix and origin shift of a setting transformation such as a-b,a+b,c;1/2,0,0.
void get_transf(std::string_view text, mat_view<float> mat, vec_view<float> orig);
void get_transf(std::string_view text, mat_view<float> mat, vec_view<float> orig, const transf_code_type& code);

} // namespace krsl_string_utilities
