// quelmark_codes, inside the module: what the readers of the instruction
// lines of a phase share (QM_Codes_Instructions.cpp, QM_Codes_Pequ.cpp,
// QM_Codes_Links.cpp, QM_Codes_Symmetry.cpp): the profile keyword table, the
// reading of numbers and words from an instruction line, and the warnings
// on what an instruction line asks beyond the run or the fixed lists.
#pragma once

#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"

namespace quelmark_codes {

// A profile keyword of the VARY and FIX lines: its row of the profile flag
// tables and the phase-and-pattern value (index of apar) it controls.
struct profile_keyword_type {
    std::string_view word;
    int row;
    int value;
};
inline constexpr profile_keyword_type profile_keywords[] = {
    {"scale", 1, 1},    {"bov", 2, 2},       {"uu", 3, 3},       {"xx", 4, 15},     {"yy", 5, 16},
    {"gsz", 6, 34},     {"sigma2", 7, 3},    {"sigma1", 8, 4},   {"vv", 8, 4},      {"ww", 9, 5},
    {"sigma0", 9, 5},   {"sigmaQ", 10, 15},  {"isoGstr", 11, 16}, {"isoGsz", 12, 34}, {"gam2", 13, 46},
    {"gam1", 14, 47},   {"gam0", 15, 48},    {"isoLstr", 16, 49}, {"isoLsz", 17, 50}, {"alfa0", 18, 14},
    {"alfa1", 19, 36},  {"alfaQ", 20, 38},   {"beta0", 21, 35},  {"beta1", 22, 37}, {"betaQ", 23, 39}};

// The value a PEQU word names: the profile keywords except scale and bov,
// and for PEQU_pha also the asymmetry names (Asym1 .. Asym4, SL_asym,
// DL_asym); 0 for any other name.
int pequ_value(std::string_view name, bool across_phases);

// Position (from 1) of the first occurrence of key in text at or after
// position from; 0 when there is none.
int find_from(std::string_view text, std::string_view key, int from = 1);
// The character at position pos (from 1), a blank past the end.
char char_at(std::string_view text, int pos);
// The first item of the text from position pos on, read list-directed;
// false when it does not read (or the text ends).
bool read_int_at(std::string_view text, int pos, int& n);
bool read_real_at(std::string_view text, int pos, float& x);

// " => W A R N I N G: " what, with the phase and the instruction line, on
// the console.
void instruction_warning(int iph, std::string_view line, std::string_view what);
// True when n is a pattern of the run; otherwise the warning that the
// instruction (what) for pattern n is ignored.
bool pattern_of_run(int iph, std::string_view line, std::string_view what, int n);
// The blank-separated words of line from column on into words (at most its
// size, each cut to the element length); more words than fit give the
// warning that the excess is ignored.  The count of words stored.
int instruction_words(int iph, std::string_view line, int column, krsl_text_records::text_array_view words);

} // namespace quelmark_codes
