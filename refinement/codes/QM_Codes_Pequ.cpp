// quelmark_codes: the equal-parameter lists of the COMMANDS lines.  A
// PEQU_pat word makes one profile value (or the whole cell) of a phase
// common to the patterns it contributes to, a PEQU_pha word one profile
// value common to the phases; each word carries the parameter number handed
// out when its line was read, and its code overrides the VARY and FIX
// instructions of the same value.
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Instructions.h"
#include "model/QM_Globals.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {

float code_of(int number) { return 10.0f * static_cast<float>(number) + 1.0f; }

// A PEQU word: its name and, with a pattern suffix "_n", the pattern n.  A
// word that is itself a name (SL_asym, DL_asym carry an underscore of their
// own) has no suffix; otherwise the suffix is what follows the last "_".
// False when the suffix does not read as an integer.
struct pequ_word_type {
    std::string name;
    int pattern = 0; // 0: no suffix, every pattern
};
bool split_pequ_word(std::string_view word, bool across_phases, pequ_word_type& w) {
    const std::string trimmed = ktr::trim(word);
    w.name = trimmed;
    w.pattern = 0;
    const std::size_t cut = trimmed.rfind('_');
    if (cut == std::string::npos || trimmed == "cell" || pequ_value(trimmed, across_phases) != 0) return true;
    w.name = trimmed.substr(0, cut);
    const std::string suffix = trimmed.substr(cut + 1);
    return !suffix.empty() && ktr::read_free(suffix, w.pattern) == 0;
}

std::string pequ_line(std::string_view kind, int n, const ktr::fstring<12>* words) {
    std::string line = "PEQU_" + std::string(kind);
    for (int k = 0; k < n; ++k) line += " " + words[k].trimmed();
    return line;
}

} // namespace

void apply_pequ_pat(int iph, const instruction_state_type& s) {
    const std::string line = pequ_line("pat", s.n_pat_pequ, s.nams_pat_pequ.data());
    bool whole_cell = false;
    for (int k = 1; k <= s.n_pat_pequ; ++k) {
        pequ_word_type w;
        if (!split_pequ_word(s.nams_pat_pequ(k).view(), false, w)) continue;
        if (w.pattern != 0 && !pattern_of_run(iph, line, "PEQU_pat " + w.name, w.pattern)) continue;
        const int first = w.pattern == 0 ? 1 : w.pattern, last = w.pattern == 0 ? n_patt : w.pattern;
        if (w.name == "cell") {
            if (w.pattern != 0) {
                const bool contributes = jcontr(iph, w.pattern) != 0;
                if (contributes)
                    for (int j = 1; j <= 6; ++j) apar(iph, 5 + j, w.pattern) = code_of(maximum_lcode + j);
                maximum_lcode += 6;
                // Six free numbers would let b, c and the angles leave the
                // crystal system; its ties apply to them as to the whole
                // cell (a already carries its number, so nothing new is numbered).
                if (contributes) cell_const(iph, w.pattern, &maximum_lcode);
            } else {
                whole_cell = true;
                for (int v = 6; v <= 11; ++v) {
                    const int number = ++maximum_lcode;
                    for (int t = 1; t <= n_patt; ++t)
                        if (jcontr(iph, t) != 0) apar(iph, v, t) = code_of(number);
                }
            }
            continue;
        }
        const int v = pequ_value(w.name, false);
        if (v == 0) continue;
        for (int t = first; t <= last; ++t)
            if (jcontr(iph, t) != 0) apar(iph, v, t) = code_of(s.pequ_pat_codes(k));
    }
    if (whole_cell)
        for (int t = 1; t <= n_patt; ++t) cell_const(iph, t);
}

void apply_pequ_pha() {
    const std::string line = pequ_line("pha", pequ_pha.n, pequ_pha.nams_pha_pequ.data());
    for (int k = 1; k <= pequ_pha.n; ++k) {
        pequ_word_type w;
        if (!split_pequ_word(pequ_pha.nams_pha_pequ(k).view(), true, w)) continue;
        const int v = pequ_value(w.name, true);
        if (v == 0) continue;
        if (w.pattern != 0 && !pattern_of_run(pequ_pha.phase, line, "PEQU_pha " + w.name, w.pattern)) continue;
        const int first = w.pattern == 0 ? 1 : w.pattern, last = w.pattern == 0 ? n_patt : w.pattern;
        for (int q = 1; q <= nphase; ++q)
            for (int t = first; t <= last; ++t)
                if (jcontr(q, t) != 0) apar(q, v, t) = code_of(pequ_pha.pequ_pha_codes(k));
    }
}

} // namespace quelmark_codes
