// quelmark_codes: the refinement instructions of a phase, read from its name
// line and its COMMANDS block into the instruction state, and the profile
// and cell instructions that turn the profile flags into codes.
//
// Keywords inside a line are exact, case-sensitive character sequences
// (" b" with its blank); only the command word at the start of a COMMANDS
// line is compared in upper case.  A number after a keyword is the first
// list-directed item of the rest of the line.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Instructions.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

// Exact, case-sensitive comparison over the n labels in use; slots past n are not looked at, so an
// empty list contains nothing.
bool label_list_type::contains(const ktr::fstring<6>& atom_label) const {
    for (int k = 1; k <= n; ++k)
        if (label(k).view() == atom_label.view()) return true;
    return false;
}

// Appends at slot n + 1. A full list is left unchanged and false tells the caller to report the
// lost label. Duplicates are not filtered, so a label named twice takes two slots.
bool label_list_type::add(std::string_view text) {
    if (n >= max_instruction_labels) return false;
    label(++n) = text;
    return true;
}

// ---- shared helpers of the instruction readers -------------------------------------------------------

int pequ_value(std::string_view name, bool across_phases) {
    // Rows 1 and 2 of the table are scale and bov, so row > 2 is what leaves them out. Synonyms
    // give the same value: "uu" and "sigma2" both return 3.
    for (const auto& k : profile_keywords)
        if (k.row > 2 && k.word == name) return k.value;
    if (across_phases) {
        struct extra_type {
            std::string_view word;
            int value;
        };
        // Four of these values also have a profile keyword: 14 is alfa0, 35 beta0, 36 alfa1 and 37
        // beta1. Only 41 and 42 are reachable by the asymmetry names alone.
        static constexpr extra_type extra[] = {{"Asym1", 14}, {"Asym2", 35},   {"Asym3", 36},
                                               {"Asym4", 37}, {"SL_asym", 41}, {"DL_asym", 42}};
        for (const auto& e : extra)
            if (e.word == name) return e.value;
    }
    return 0;
}

// Positions count from 1 so that 0 can mean "not found" and callers test for > 0. In "VARY xyz"
// the key "xyz" is found at offset 5 and 6 is returned. A start past the end gives 0, which ends
// the callers' loops when a keyword closes the line.
int find_from(std::string_view text, std::string_view key, int from) {
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from) > text.size()) return 0;
    const std::size_t at = text.find(key, static_cast<std::size_t>(from - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Position 0 also gives a blank, so callers may ask for the neighbour before the first character
// without a test of their own.
char char_at(std::string_view text, int pos) {
    return pos >= 1 && static_cast<std::size_t>(pos) <= text.size() ? text[static_cast<std::size_t>(pos - 1)] : ' ';
}

namespace {
// The result is a view into the caller's text, not a copy, and must not outlive it. Any position
// outside the text gives an empty view, since substr would throw for an offset beyond the end.
std::string_view rest_from(std::string_view text, int pos) {
    if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return {};
    return text.substr(static_cast<std::size_t>(pos - 1));
}
} // namespace

// A blank rest is refused before the list-directed read, so a keyword at the end of the line
// counts as having no number. Callers must go by the returned flag and not by n.
bool read_int_at(std::string_view text, int pos, int& n) {
    const std::string_view rest = rest_from(text, pos);
    if (ktr::len_trim(rest) == 0) return false;
    return ktr::read_free(rest, n) == 0;
}

bool read_real_at(std::string_view text, int pos, float& x) {
    const std::string_view rest = rest_from(text, pos);
    if (ktr::len_trim(rest) == 0) return false;
    return ktr::read_free(rest, x) == 0;
}

// COMMANDS lines arrive here padded to 132 characters; the trim puts the closing quote right after
// the text.
void instruction_warning(int iph, std::string_view line, std::string_view what) {
    quelmark_inout::mess_cons(ktr::format("(a,a,a,i0,a,a,a)", " => W A R N I N G: ", what, " (phase ", iph,
                                          ", instruction line '", ktr::trim(line), "')"));
}

// Must be passed before a pattern number read from a line is used as an index: the number is user
// input, and 0 or a value above n_patt would address outside the patterns of the run.
bool pattern_of_run(int iph, std::string_view line, std::string_view what, int n) {
    if (n >= 1 && n <= n_patt) return true;
    instruction_warning(iph, line,
                        ktr::format("(a,a,i0,a,i0,a)", what, " for pattern ", n, ": the run has patterns 1 to ",
                                    n_patt, ", ignored"));
    return false;
}

int instruction_words(int iph, std::string_view line, int column, ktr::text_array_view words) {
    // All slots are blanked first because callers reuse the same array for several lines; a
    // shorter line would otherwise leave words of the previous one behind.
    for (long k = 1; k <= words.size(); ++k) words.put(k, "");
    int nd = 0;
    krsl_string_utilities::getword(rest_from(line, column), words, nd);
    // getword can count more words than the array has slots. The clamp lets callers loop up to the
    // returned count without leaving the array.
    if (nd > words.size()) {
        instruction_warning(iph, line,
                            ktr::format("(a,i0,a)", "more than ", words.size(), " words: the words after them are ignored"));
        nd = static_cast<int>(words.size());
    }
    return nd;
}

// ---- reflection limits -------------------------------------------------------------------------------

namespace {

// Every occurrence of key (DLIM or MDLI) in line: "key n d" reported and d
// stored into limits(iph, n).
// A COMMANDS line has its command word (in any case) at position 1.
void read_limits(int iph, std::string_view line, std::string_view key, std::string_view label,
                 std::string_view warning, ktr::array2<float>& limits, bool command_word = false) {
    // The command word was recognised in either case, so an exact search would miss "dlim 1 0.9";
    // position 1 is therefore assumed. Further occurrences in the same line are found by the exact
    // search and must be in capitals.
    int pos = command_word ? 1 : find_from(line, key, 1);
    while (pos > 0) {
        // For "DLIM 1 0.9" the key is at 1 and has 4 characters, so reading starts at column 6, on
        // the "1".
        const int start = pos + static_cast<int>(key.size()) + 1; // one separating character skipped
        int n = 0;
        float d = 0.0f;
        const std::string_view rest = rest_from(line, start);
        // Both the pattern number and the limit have to read; a lone number changes no limit. The
        // values are printed before the outcome is tested, so a failed line shows what was
        // obtained.
        const bool read = ktr::len_trim(rest) > 0 && ktr::read_free(rest, n, d) == 0;
        quelmark_inout::mess_cons(ktr::trim(ktr::format("(a,i3,f8.3)", label, n, d)));
        if (!read)
            quelmark_inout::mess_cons(warning);
        else if (pattern_of_run(iph, line, std::string(key) + " limit", n))
            limits(iph, n) = d;
        // Searching on from start, which lies past the key just handled, makes each turn advance
        // and the loop end.
        pos = find_from(line, key, start);
    }
}

void read_dlim(int iph, std::string_view line, bool command_word) {
    read_limits(iph, line, "DLIM", " Values of n_pat and dlim: ", " => W A R N I N G: Dlim not applied!", dlim,
                command_word);
}

} // namespace

// In the name line the keyword may stand anywhere among the words of the name, so it is searched
// for in exact capitals instead of being assumed at position 1.
void read_name_line_dlim(int iph) { read_dlim(iph, phsnm(iph).view(), false); }

// ---- the name line -----------------------------------------------------------------------------------

namespace {

// The number after the keyword at pos (read from skip characters after its
// end); 1 when it does not read.
float multiplier_after(std::string_view text, int pos, std::string_view key, int skip) {
    // With "xyz 0.5", the keyword at position p and skip 1, reading starts at p + 4, on the "0".
    // If another keyword follows instead of a number, the read fails and the multiplier is 1. A
    // number that reads is returned unchanged, zero included.
    float m = 0.0f;
    if (!read_real_at(text, pos + static_cast<int>(key.size()) + skip, m)) return 1.0f;
    return m;
}

// The words of a VARY or FIX instruction (text: what follows the keyword)
// on which the reader does not act: words that hold no keyword are said, for
// a misspelt keyword would otherwise leave its parameters as they were.
// In the name line, which keeps no lists of labels, a b_label acts as b.
void say_unknown_words(int iph, std::string_view line, std::string_view text, std::string_view kind,
                       bool name_line = false) {
    // These keys are looked for inside a word, as the readers do, so "xyz_Fe1" is known through
    // "xyz". A keyword added to the readers must also be added here, or its use brings a false
    // warning.
    static constexpr std::string_view keys[] = {"xyz", "mxmymz", "McosMsin", "cell", "x_", "y_", "z_", "occ_"};
    // The reader acts on the first " b" of the text alone: a later word that
    // begins with b does nothing to the B of the atoms.
    const std::size_t first_b = text.find(" b");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // The position moves on before any of the continue statements below, so every path through
        // the loop goes on to the next word.
        at = end;
        float number = 0.0f;
        if (word == "b" || (word.starts_with("b_") && !name_line) || word.starts_with("bov")) continue;
        // " b" is looked for anywhere (in FIX not before "o", in VARY not
        // beside "bov"): another word that begins with b (bed, bulk) acts as
        // the keyword b on every atom of the phase.
        if (word[0] == 'b' && start == first_b + 1 && !(kind == "FIX" && word.size() > 1 && word[1] == 'o') &&
            !(kind == "VARY" && text.find("bov") != std::string_view::npos)) {
            instruction_warning(iph, line,
                                "the word '" + std::string(word) + "' of the " + std::string(kind) +
                                    " instruction is read as the keyword b: it " + (kind == "FIX" ? "fixes" : "refines") +
                                    " the B of every atom of the phase");
            continue;
        }
        // Numbers are the multipliers that may follow a keyword and are passed over. The
        // instruction words themselves can turn up because the FIX part of a name line runs to its
        // end.
        if (word == "VARY" || word == "FIX" || ktr::read_free(word, number) == 0) continue;
        bool known = false;
        for (std::string_view k : keys) known = known || word.find(k) != std::string_view::npos;
        for (const auto& k : profile_keywords) known = known || word.find(k.word) != std::string_view::npos;
        if (!known)
            instruction_warning(iph, line,
                                "the word '" + std::string(word) + "' of the " + std::string(kind) +
                                    " instruction is no keyword (xyz, b, cell, mxmymz, McosMsin, scale, the profile "
                                    "names, xyz_label ...): it does nothing");
    }
}

} // namespace

namespace {

// The instruction word at pos (VARY or FIX) inside a longer word of the
// name (FIXed, PREFIX, VARYing): it is read as the instruction all the
// same, and the console says so, for the words after it then act.
void say_word_inside(int iph, std::string_view line, int pos, std::string_view key) {
    if (pos <= 0) return;
    // The cast matters: isalnum is undefined for negative values, which a plain char gives for
    // accented letters on many platforms.
    const auto letter = [&](int at) { return std::isalnum(static_cast<unsigned char>(char_at(line, at))) != 0; };
    // Blanks and punctuation, the underscore included, count as word boundaries here; only a
    // letter or digit touching the keyword brings the message.
    if (!letter(pos - 1) && !letter(pos + static_cast<int>(key.size()))) return;
    // Widens the keyword to the whole blank-delimited word. In "PREFIX" the keyword is at position
    // 4, so start goes from 3 down to 0 and end stays at 6.
    std::size_t start = static_cast<std::size_t>(pos - 1), end = start + key.size();
    while (start > 0 && line[start - 1] != ' ') --start;
    while (end < line.size() && line[end] != ' ') ++end;
    instruction_warning(iph, line,
                        "the word '" + std::string(line.substr(start, end - start)) + "' holds " + std::string(key) +
                            " in capitals, which begins a " + std::string(key) +
                            " instruction wherever it stands in the name line: the words after it are read as its "
                            "keywords (write the name without it)");
}

} // namespace

// The VARY part is read first and the FIX part second; each FIX switch also clears its VARY
// counterpart, so FIX wins when both name the same thing. The switches set here are the starting
// point that the COMMANDS lines then change.
void read_name_line_switches(int iph, instruction_state_type& s) {
    const std::string_view line = phsnm(iph).view();
    const int v = find_from(line, "VARY");
    const int f = find_from(line, "FIX");
    say_word_inside(iph, line, v, "VARY");
    say_word_inside(iph, line, f, "FIX");
    // Stays empty unless VARY is present and no FIX comes before it. When FIX follows, the part
    // runs up to and including the F of FIX.
    std::string_view vary_part;
    if (v > 0) {
        if (f == 0)
            vary_part = rest_from(line, v);
        else if (f > v)
            vary_part = line.substr(static_cast<std::size_t>(v - 1), static_cast<std::size_t>(f - v + 1));
    }
    if (!vary_part.empty()) {
        // Drops the 4 letters of VARY and, when FIX follows, the trailing F. "VARY xyz FIX b" has
        // v = 1 and f = 10, so the part is "VARY xyz F" and the words checked are " xyz ".
        say_unknown_words(iph, line, vary_part.substr(4, vary_part.size() - 4 - (f > v ? 1 : 0)), "VARY", true);
        if (int p = find_from(vary_part, "xyz"); p > 0) {
            s.vary_xyz = true;
            s.mult_xyz = multiplier_after(vary_part, p, "xyz", 1);
        }
        if (int p = find_from(vary_part, "mxmymz"); p > 0) {
            s.vary_moment = true;
            s.mult_mxmymz = multiplier_after(vary_part, p, "mxmymz", 1);
        }
        if (int p = find_from(vary_part, "McosMsin"); p > 0) {
            s.vary_fourier = true;
            s.mult_mcosmsin = multiplier_after(vary_part, p, "McosMsin", 1);
        }
        // " b" is also the beginning of " bov", so bov has to be ruled out before " b" may be
        // taken as the B of the atoms.
        const bool has_bov = find_from(vary_part, "bov") > 0;
        if (!has_bov && find_from(vary_part, " b") > 0) s.vary_b = true;
        if (find_from(vary_part, "cell") > 0) s.vary_cell = true;
        if (has_bov) s.bov = true;
    }
    if (f > 0) {
        const std::string_view fix_part = rest_from(line, f);
        say_unknown_words(iph, line, fix_part.substr(3), "FIX", true);
        if (find_from(fix_part, "xyz") > 0) s.fix_xyz = true, s.vary_xyz = false;
        if (find_from(fix_part, "mxmymz") > 0) s.fix_moment = true, s.vary_moment = false;
        if (find_from(fix_part, "McosMsin") > 0) s.fix_fourier = true, s.vary_fourier = false;
        // The character after " b" tells the two keywords apart: in "FIX bov" the match is at 4
        // and position 6 holds the "o", so the B of the atoms is left alone.
        if (int p = find_from(fix_part, " b"); p > 0 && char_at(fix_part, p + 2) != 'o')
            s.fix_b = true, s.vary_b = false;
        if (find_from(fix_part, "cell") > 0) s.fix_cell = true, s.vary_cell = false;
        if (find_from(fix_part, " bov") > 0) s.bov = false;
    }
}

// ---- the COMMANDS lines ------------------------------------------------------------------------------

namespace {

// Every label that follows prefix in line (up to the first blank, at most 6
// characters) appended to list; a label past the 48th of the phase is
// reported and ignored.
void collect_labels(int iph, std::string_view line, std::string_view prefix, label_list_type& list) {
    int pos = find_from(line, prefix, 1);
    while (pos > 0) {
        const int start = pos + static_cast<int>(prefix.size());
        std::string_view rest = rest_from(line, start);
        // Without a closing blank, find returns npos and min keeps the whole rest. A prefix
        // followed directly by a blank gives an empty label, which is skipped below.
        rest = rest.substr(0, std::min(rest.find(' '), rest.size()));
        if (!rest.empty()) {
            const std::string_view label = rest.substr(0, std::min<std::size_t>(rest.size(), 6));
            if (!list.add(label))
                instruction_warning(iph, line,
                                    ktr::format("(a,i0,a,a,a,a,a)", "more than ", max_instruction_labels, " labels ",
                                                prefix, " in the phase: label ", label, " ignored"));
        }
        pos = find_from(line, prefix, start);
    }
}

// Non-owning pointers to lists of the instruction state, so one scan serves both VARY and FIX.
// Callers fill it by position: changing the order of the members would silently send labels to the
// wrong list.
struct label_lists_type {
    label_list_type *xyz, *x, *y, *z, *b, *occ;
};

void collect_all_labels(int iph, std::string_view line, const label_lists_type& lists) {
    collect_labels(iph, line, "xyz_", *lists.xyz);
    collect_labels(iph, line, "x_", *lists.x);
    collect_labels(iph, line, "y_", *lists.y);
    // The leading blank is needed because "xyz_" ends in "z_": without it, each label of an xyz_
    // word would also land in the z list.
    collect_labels(iph, line, " z_", *lists.z);
    collect_labels(iph, line, "b_", *lists.b);
    collect_labels(iph, line, "occ_", *lists.occ);
}

// The profile keywords of a VARY (vary true) or FIX line: the flags of their
// rows for every pattern or for the pattern of their suffix.
void profile_flags(int iph, std::string_view line, bool vary, instruction_state_type& s) {
    // Each keyword is looked up once, at its first occurrence. "uu" sets the flag for patterns 1
    // to n_patt, "uu_2" for pattern 2 only; a suffix that is no number, or no pattern of the run,
    // sets nothing.
    for (const auto& k : profile_keywords) {
        const int pos = find_from(line, k.word);
        if (pos == 0) continue;
        const int after = pos + static_cast<int>(k.word.size());
        int first = 1, last = n_patt;
        const bool one_pattern = char_at(line, after) == '_';
        if (one_pattern) {
            int n = 0;
            if (!read_int_at(line, after + 1, n)) continue;
            if (!pattern_of_run(iph, line, std::string(vary ? "VARY " : "FIX ") + std::string(k.word), n)) continue;
            first = last = n;
        }
        for (int t = first; t <= last; ++t) {
            if (vary) {
                s.vary_prof(k.row, t) = true;
            } else {
                s.fix_prof(k.row, t) = true;
                // FIX clears the VARY flag, while VARY leaves the FIX flag standing. As
                // apply_profile_instructions tests vary first, the later of two lines with the
                // same keyword decides.
                s.vary_prof(k.row, t) = false;
            }
        }
        // Row 2 is bov, which also has a switch for the whole phase. Fixing it for a single
        // pattern leaves that switch alone, since other patterns may still refine it.
        if (k.row == 2) {
            if (vary) s.bov = true;
            else if (!one_pattern) s.bov = false;
        }
    }
}

void read_vary_line(int iph, std::string_view line, instruction_state_type& s) {
    say_unknown_words(iph, line, rest_from(line, 5), "VARY");
    // Has to run before the test of s.bov below: it sets the switch that keeps the " b" of " bov"
    // from being taken as the keyword b.
    profile_flags(iph, line, true, s);
    // A following "_" means the form with a label, such as "xyz_Fe1", which concerns one atom and
    // is left to collect_all_labels.
    if (int p = find_from(line, "xyz"); p > 0 && char_at(line, p + 3) != '_') {
        s.vary_xyz = true;
        s.mult_xyz = multiplier_after(line, p, "xyz", 1);
    }
    if (int p = find_from(line, "mxmymz"); p > 0 && char_at(line, p + 6) != '_') {
        s.vary_moment = true;
        s.mult_mxmymz = multiplier_after(line, p, "mxmymz", 0);
    }
    if (int p = find_from(line, "McosMsin"); p > 0 && char_at(line, p + 8) != '_') {
        s.vary_fourier = true;
        s.mult_mcosmsin = multiplier_after(line, p, "McosMsin", 0);
    }
    // The switch outlives the line: while bov stands from the name line or an earlier VARY, a
    // plain b does not set vary_b.
    if (!s.bov)
        if (int p = find_from(line, " b"); p > 0 && char_at(line, p + 2) != '_') s.vary_b = true;
    if (find_from(line, "cell") > 0) s.vary_cell = true;
    collect_all_labels(iph, line, {&s.var_xyz, &s.var_x, &s.var_y, &s.var_z, &s.var_b, &s.var_occ});
}

void read_fix_line(int iph, std::string_view line, instruction_state_type& s) {
    say_unknown_words(iph, line, rest_from(line, 4), "FIX");
    profile_flags(iph, line, false, s);
    if (int p = find_from(line, "xyz"); p > 0 && char_at(line, p + 3) != '_') s.fix_xyz = true, s.vary_xyz = false;
    // Two forms are excluded by the character after " b": "_" is the form with a label, "o" is
    // bov, already dealt with by profile_flags.
    if (int p = find_from(line, " b"); p > 0 && char_at(line, p + 2) != '_' && char_at(line, p + 2) != 'o')
        s.fix_b = true, s.vary_b = false;
    if (find_from(line, "cell") > 0) s.fix_cell = true, s.vary_cell = false;
    collect_all_labels(iph, line, {&s.fixa_xyz, &s.fix_x, &s.fix_y, &s.fix_z, &s.fixa_b, &s.fixa_occ});
}

void read_same_line(int iph, int l, std::string_view line, instruction_state_type& s) {
    s.n_same = instruction_words(iph, line, 10, s.spcb_same);
    // One new parameter number per pair of words. With maximum_lcode at 7 and four words the codes
    // are 8 and 9, and the maximum becomes 9. It must be raised after the loop, which counts from
    // the old value.
    for (int i = 1; i <= s.n_same / 2; ++i) s.same_codes(i) = maximum_lcode + i;
    maximum_lcode += s.n_same / 2;
    // Blanks the hyphens in the stored line itself. The words were taken above from the caller's
    // copy, so the names in spcb_same are not affected.
    ktr::fstring<132>& stored = cmd_text(l, iph);
    for (long c = 1; c <= static_cast<long>(stored.size()); ++c)
        if (stored(c) == '-') stored(c) = ' ';
}

void read_pequ_line(int iph, std::string_view line, instruction_state_type& s) {
    const std::string_view kind = ktr::substr(line, 5, 8);
    if (kind == "_pat") {
        s.n_pat_pequ = instruction_words(iph, line, 9, s.nams_pat_pequ);
        for (int k = 1; k <= s.n_pat_pequ; ++k) {
            // The word cell takes no parameter number: it is recorded with code 0 and a switch.
            // With maximum_lcode at 5, the words "uu cell vv" get the codes 6, 0 and 7.
            if (s.nams_pat_pequ(k).trimmed() == "cell") {
                s.pequ_pat_codes(k) = 0;
                s.cell_shared = true;
            } else {
                s.pequ_pat_codes(k) = ++maximum_lcode;
            }
        }
    } else if (kind == "_pha") {
        // Unlike the _pat form, this goes into one object shared by all phases, so a later line
        // replaces it; the phase number stored with it says whose line it was.
        pequ_pha.n = instruction_words(iph, line, 9, pequ_pha.nams_pha_pequ);
        pequ_pha.phase = iph;
        for (int k = 1; k <= pequ_pha.n; ++k) pequ_pha.pequ_pha_codes(k) = ++maximum_lcode;
    }
}

} // namespace

// Needs a left-justified line padded with blanks: "FIX " is compared with its blank, and a bare
// "FIX" of three characters would match nothing.
instruction_kind command_instruction(std::string_view textcom) {
    auto upper = [textcom](std::size_t n) {
        std::string w(textcom.substr(0, std::min(n, textcom.size())));
        for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return w;
    };
    const std::string four = upper(4);
    if (four == "DLIM") return instruction_kind::dlim;
    if (four == "MDLI") return instruction_kind::mdli;
    if (four == "VARY") return instruction_kind::vary;
    if (four == "FIX_") return instruction_kind::fix_species;
    if (four == "SAME") return instruction_kind::same;
    if (four == "PEQU") {
        // Only the first four letters are accepted in either case; the suffix must be in lower
        // case, so "pequ_pat" is recognised and "PEQU_PAT" is not.
        const std::string_view kind = ktr::substr(textcom, 5, 8);
        return kind == "_pat" || kind == "_pha" ? instruction_kind::pequ : instruction_kind::none;
    }
    if (four == "FIX ") return instruction_kind::fix;
    // Five characters are needed for EQUAL and MVARY. The trim removes the blank after the shorter
    // MFIX, so that "MFIX " matches too.
    const std::string five = ktr::trim(upper(5));
    if (five == "EQUAL") return instruction_kind::equal;
    if (five == "MVARY") return instruction_kind::mvary;
    if (five == "MFIX") return instruction_kind::mfix;
    return instruction_kind::none;
}

void read_command_lines(int iph, instruction_state_type& s) {
    for (int l = 1; l <= n_cmd(iph); ++l) {
        // The readers use fixed columns (5, 8, 9, 10), so leading blanks are removed first. This
        // is a copy; the stored line keeps its form.
        const std::string textcom = ktr::padded(ktr::adjustl(cmd_text(l, iph).view()), 132);
        switch (command_instruction(textcom)) {
        case instruction_kind::dlim:
            read_dlim(iph, textcom, true);
            break;
        case instruction_kind::mdli:
            read_limits(iph, textcom, "MDLI", " Values of n_pat and mag_dlim: ",
                        " => W A R N I N G: Mag_Dlim not applied!", dlimag, true);
            break;
        case instruction_kind::vary:
            read_vary_line(iph, textcom, s);
            break;
        case instruction_kind::fix_species:
            s.n_species = instruction_words(iph, textcom, 8, s.species);
            break;
        case instruction_kind::same:
            read_same_line(iph, l, textcom, s);
            break;
        case instruction_kind::pequ:
            read_pequ_line(iph, textcom, s);
            break;
        case instruction_kind::fix:
            read_fix_line(iph, textcom, s);
            break;
        // EQUAL, MVARY and MFIX also end here, because apply_links reads the COMMANDS lines again
        // for them. Lines of no known kind are passed over without a message.
        default:
            break;
        }
    }
}

// ---- profile and cell instructions -------------------------------------------------------------------

void apply_profile_instructions(int iph, const instruction_state_type& s) {
    for (int t = 1; t <= n_patt; ++t) {
        const bool present = jcontr(iph, t) != 0;
        for (std::size_t r = 0; r < std::size(profile_keywords); ++r) {
            const int k = profile_keywords[r].value;
            // Several keywords can control one value, as vv and sigma1 do for value 4. Their flags
            // are combined and the value is handled once, at its first keyword, so a VARY under
            // either name outweighs a FIX under the other.
            bool first_of_value = true, vary = false, fix = false;
            for (std::size_t q = 0; q < std::size(profile_keywords); ++q) {
                if (profile_keywords[q].value != k) continue;
                if (q < r) first_of_value = false;
                vary = vary || s.vary_prof(profile_keywords[q].row, t);
                fix = fix || s.fix_prof(profile_keywords[q].row, t);
            }
            if (!first_of_value) continue;
            float& code = apar(iph, k, t);
            if (vary) {
                // A code already given is kept with its number and multiplier. The 1 written
                // otherwise is a bare multiplier that names no parameter yet, and it is given only
                // where the phase is present in the pattern.
                if (std::fabs(code) < 0.001f && present) code = 1.0f;
            } else if (fix) {
                code = 0.0f;
            }
        }
        // Values 6 to 11 are the codes of the six cell terms. The fix test comes second, so it
        // wins when both switches are set.
        for (int k = 6; k <= 11; ++k) {
            float& code = apar(iph, k, t);
            if (s.vary_cell && std::fabs(code) < 0.001f && present) code = 1.0f;
            if (s.fix_cell) code = 0.0f;
        }
        // Comes after the loop because it copies the finished codes onto the terms the crystal
        // system ties together. In a cubic phase with maximum_lcode at 4, a first code of 1
        // becomes 51, the next two terms get 51 as well and the last three 0. The non-null pointer
        // asks for numbering and makes cell_const return before it computes the metric.
        cell_const(iph, t, &maximum_lcode);
    }
}

} // namespace quelmark_codes
