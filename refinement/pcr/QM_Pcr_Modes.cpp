// read_pcr_mod::read_modes: the symmetry-mode blocks of a phase described
// by mode amplitudes (|Jbt| = 6), after its atom records: the polarisation
// vectors of the displacive modes (V_MODES), for Jbt -6 the basis vectors of
// the magnetic modes (M_MODES), the optional occupational modes (O_MODES),
// the amplitudes of the displacive modes with their selection line
// (A_MODES) and an optional bound on their total, for Jbt -6 the magnetic
// amplitudes (MA_MODES) and, with occupational modes, their amplitudes
// (OA_MODES).  The amplitudes become the further parameters of the phase:
// amplitude k is slot 109 + k of par/apar in the first pattern of the phase,
// the displacive ones first, then the magnetic, then the occupational ones.
//
// The three mode tables hold as many rows as the largest count of the run
// needs: they are made again at the first mode phase of a reading and grow
// (keeping what they hold) when a later phase has more lines, so the order
// of the phases does not matter.  Every count is checked where it is read,
// with the file and the line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using namespace quelmark_params;

namespace {

constexpr int first_amplitude_slot = SLOT_LAST_FIXED + 1; // 110
constexpr int max_amplitudes = MPAR - SLOT_LAST_FIXED;     // 1691

// The blank-separated words of a text.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> w;
    std::size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && (text[k] == ' ' || text[k] == ',')) ++k;
        std::size_t e = k;
        while (e < text.size() && text[e] != ' ' && text[e] != ',') ++e;
        if (e > k) w.emplace_back(text.substr(k, e - k));
        k = e;
    }
    return w;
}

std::string numbered(std::string_view text, int n) { return std::string(text) + ktr::format("(i6)", n); }

// A message record of exactly the given lines, with the position line.
void refuse(std::initializer_list<std::string_view> lines, std::string_view what) { reader_error(lines, what); }

// The table grows to rows lines per phase (at least one) and a column per
// phase, keeping the lines it holds.
template <class T>
void fit_rows(ktr::array2<T>& table, int rows) {
    rows = std::max(rows, 1);
    const int phases = std::max(nphase, 1);
    if (!table.allocated()) {
        table.allocate(1, rows, 1, phases);
        return;
    }
    const int have = static_cast<int>(table.ubound(1)), have_ph = static_cast<int>(table.ubound(2));
    if (have >= rows && have_ph >= phases) return;
    ktr::array2<T> bigger(table.name());
    bigger.allocate(1, std::max(rows, have), 1, std::max(phases, have_ph));
    for (int p = 1; p <= have_ph; ++p)
        for (int r = 1; r <= have; ++r) bigger(r, p) = table(r, p);
    table = std::move(bigger);
}

// The rows of the table before line i of `count` is read: a count is only
// believed as far as its lines go, so the table grows as they are read (to
// twice its rows at a time, at most the count) rather than being made for
// a count that the file may not hold.
template <class T>
void grow_to_line(ktr::array2<T>& table, int i, int count) {
    if (table.allocated() && table.ubound(1) >= i) return;
    const long have = table.allocated() ? table.ubound(1) : 0;
    fit_rows(table, static_cast<int>(std::min<long>(count, std::max<long>({i, 2 * have, 64}))));
}

// The first phase before iph described by modes: none means the mode
// tables of an earlier reading are dropped.
bool first_mode_phase(int iph) {
    for (int k = 1; k < iph; ++k)
        if (std::abs(jbt(k)) == 6) return false;
    return true;
}

// A head line "KEYWORD n": false on a failure of the line reader.
bool head_line(std::string_view what, int& count) {
    fstring<8> keyword;
    return read_record(what, "8i", keyword, count);
}

bool vector_lines(ktr::array2<vector_mode_type>& table, int count, int iph, std::string_view kind,
                  std::string_view hint) {
    for (int i = 1; i <= count; ++i) {
        grow_to_line(table, i, count);
        vector_mode_type& m = table(i, iph);
        if (!read_record(of_phase(std::string(kind) + " mode line " + i0(i), iph), "i6cffff", m.nm, m.atm, m.irrep,
                         m.vec(1), m.vec(2), m.vec(3), m.coeff)) {
            add_hint_line(numbered(hint, i));
            return false;
        }
    }
    return true;
}

// An optional raw line: the first that is not a comment when comments are
// skipped.  False at the end of the file (nothing consumed) or on a line
// that cannot be read (then ierr_fmt is set and st is not 0).
bool optional_line(std::string& line, std::string_view what, bool skip_comments, int& st) {
    for (;;) {
        st = next_raw_line(line);
        if (st == ktr::iostat_end) {
            st = 0;
            return false;
        }
        if (st != 0) {
            raw_line_error(st, what);
            return false;
        }
        if (!skip_comments || !comment_line(line)) return true;
    }
}

// The integer of columns from .. 512 of the line, free-format.
bool count_after(const std::string& line, int from, int& count) {
    if (static_cast<int>(line.size()) < from) return false;
    return read_free_values(std::string_view(line).substr(static_cast<std::size_t>(from - 1)), count);
}

// The optional bound after a selection or head line: "Max_Amplitude v",
// the word in any case anywhere in the line; without a number 2.0.
bool bound_line(float& bound, log32& given, int& st, std::string_view what) {
    std::string line;
    given = false;
    if (!optional_line(line, "line after the amplitude count", false, st)) return st == 0;
    const std::string low = su::l_case(ktr::substr(line, 1, std::min<int>(80, static_cast<int>(line.size()))));
    const int at = ktr::index(low, "max_amplitude");
    if (at == 0) {
        give_back();
        return true;
    }
    float v = 2.0f;
    const std::size_t rest = static_cast<std::size_t>(at - 1) + 13;
    if (!read_free_values(rest < low.size() ? std::string_view(low).substr(rest) : std::string_view(), v)) v = 2.0f;
    hold_refused_values(what, v);
    bound = v;
    given = true;
    return true;
}

// The count of a block of amplitudes after the `before` amplitudes of the
// phase: not negative, and all of them within the slots of the phase.
bool amplitude_count(int count, int before, const std::string& record, std::string_view item) {
    if (!count_within(count, 0, max_amplitudes, record, item, "it is not negative")) return false;
    if (before + count <= max_amplitudes) return true;
    refuse({numbered(" Too many amplitudes ! Maximum number: ", max_amplitudes)},
           record + ": " + i0(before + count) + " amplitudes in all");
    return false;
}

// Amplitude lines "name value code" of amplitudes first + 1 .. first + count.
bool amplitude_lines(int iph, int first, int count, std::string_view kind, std::string_view hint, log32* refined) {
    const int fp = std::max(f_pat(iph), 1);
    if (refined) *refined = false;
    for (int i = 1; i <= count; ++i) {
        const int k = first + i;
        if (k > max_amplitudes) {
            refuse({numbered(" Too many amplitudes ! Maximum number: ", max_amplitudes)},
                   of_phase(std::string(kind) + " amplitude " + i0(i), iph) + ": a phase holds at most " +
                       i0(max_amplitudes) + " amplitudes");
            return false;
        }
        float& v = par(iph, SLOT_LAST_FIXED + k, fp);
        float& c = apar(iph, SLOT_LAST_FIXED + k, fp);
        if (!read_record(of_phase(std::string(kind) + " amplitude line " + i0(i), iph), "eff", namef(iph, k), v, c)) {
            add_hint_line(numbered(hint, i));
            return false;
        }
        if (refined && std::fabs(v) > 0.001f && std::fabs(c) > 0.001f) *refined = true;
    }
    return true;
}

// The mode numbers of the lines of a table lie within the amplitudes of
// their block.
template <class Record, class Number>
bool numbers_within(const ktr::array2<Record>& table, int lines, int iph, int count, std::string_view kind, Number nm) {
    for (int i = 1; i <= lines; ++i) {
        const int m = nm(table(i, iph));
        if (m >= 1 && m <= count) continue;
        refuse({" Mode number outside the amplitudes of its block"},
               of_phase(std::string(kind) + " mode line " + i0(i), iph) + " names mode " + i0(m) + "; the block has " +
                   i0(count) + " amplitudes");
        return false;
    }
    return true;
}

// The selection values of the A_MODES line after its count, and of the
// continuation lines that follow it.
bool selection_values(int iph, std::vector<int>& v) {
    v.clear();
    auto take = [&](std::string_view text, std::string_view what) {
        const std::size_t bang = text.find('!');
        if (bang != std::string_view::npos) text = text.substr(0, bang);
        for (const std::string& w : words_of(text)) {
            int x = 0;
            // (the least int is refused: its negative, a selector's other
            // sense, is no int)
            if (!read_free_values(w, x) || w.find_first_of(".eEdD") != std::string::npos ||
                x == std::numeric_limits<int>::min()) {
                refuse({" Error reading the selection of the amplitudes: " + w}, of_phase(what, iph));
                return false;
            }
            v.push_back(x);
            if (static_cast<int>(v.size()) > NATS + 1) {
                refuse({numbered(" Too many selectors of the amplitudes ! Maximum number: ", NATS)},
                       of_phase(std::string(what) + " holds more than " + i0(NATS) + " selectors", iph));
                return false;
            }
        }
        return true;
    };
    const std::vector<std::string> head = words_of(aline.view());
    std::string rest;
    for (std::size_t k = 2; k < head.size(); ++k) rest += head[k] + " ";
    if (!take(rest, "A_MODES line")) return false;
    for (;;) {
        std::string line;
        int st = 0;
        if (!optional_line(line, "line after the A_MODES line", false, st)) return st == 0;
        const std::vector<std::string> w = words_of(line);
        if (w.empty() || su::u_case(w[0]) != mode_list_continuation) {
            give_back();
            return true;
        }
        if (!take(std::string_view(line).substr(line.find(w[0]) + w[0].size()), "A_MODES_MORE line")) return false;
    }
}

} // namespace

std::vector<int> decode_mode_selectors(int n, std::vector<int> v) {
    std::vector<int> s(static_cast<std::size_t>(std::max(n, 0)), 0);
    if (n < 1) return s;
    if (std::all_of(v.begin(), v.end(), [](int x) { return x == 0; })) v.assign(1, -3);
    const int v1 = v[0];
    if (std::abs(v1) <= 2) {
        for (std::size_t k = 0; k < s.size() && k < v.size(); ++k) s[k] = v[k];
    } else if (v1 == n) {
        std::fill(s.begin(), s.end(), 1);
    } else if (v1 == -n) {
        std::fill(s.begin(), s.end(), 0);
    } else if (v1 == -3) {
        std::fill(s.begin(), s.end(), -1);
    } else {
        std::fill(s.begin(), s.end(), -1);
        for (int k = 1; k <= v1 && k < static_cast<int>(v.size()); ++k) {
            const int j = v[static_cast<std::size_t>(k)];
            if (j > 0 && j <= n) s[static_cast<std::size_t>(j - 1)] = 1;
            else if (j < 0 && -j <= n) s[static_cast<std::size_t>(-j - 1)] = 0;
        }
    }
    return s;
}

std::string mode_selector_fault(int n, const std::vector<int>& v) {
    if (v.empty() || std::all_of(v.begin(), v.end(), [](int x) { return x == 0; })) return {};
    const int v1 = v[0];
    const int count = static_cast<int>(v.size());
    if (std::abs(v1) <= 2) {
        if (count > n) return "a list of " + i0(count) + " selectors for " + i0(n) + " amplitudes";
        for (int k = 2; k <= count; ++k)
            if (std::abs(v[static_cast<std::size_t>(k - 1)]) > 1)
                return "selector " + i0(k) + " is " + i0(v[static_cast<std::size_t>(k - 1)]) +
                       "; a selector after the first is -1, 0 or 1";
        return {};
    }
    if (v1 == n || v1 == -n || v1 == -3 || v1 < 0) return {};
    // One or two amplitudes read a first value 1 or 2 as a selector: their
    // count form takes the count 3 (the form of their selectors all 0).
    if (v1 >= n && !(n <= 2 && v1 == 3))
        return "the count " + i0(v1) + " of listed amplitudes is not below the " + i0(n) + " amplitudes";
    if (count > v1 + 1) return "the count " + i0(v1) + " is followed by " + i0(count - 1) + " entries";
    for (int k = 2; k <= count; ++k) {
        const int j = v[static_cast<std::size_t>(k - 1)];
        if (j != 0 && std::abs(j) > n)
            return "entry " + i0(k - 1) + " names amplitude " + i0(j) + "; the amplitudes are 1 to " + i0(n);
    }
    return {};
}

bool read_modes(int iph) {
    symmetry_modes = true;
    if (first_mode_phase(iph)) {
        vector_modes.deallocate();
        mvector_modes.deallocate();
        occ_modes.deallocate();
    }
    const bool magnetic = jbt(iph) == -6;

    // 1. Displacive modes.
    int count = 0;
    if (!head_line(of_phase("V_MODES line", iph), count)) return false;
    if (count < 1) {
        refuse({" Number of vector modes equal to ZERO ! "}, of_phase("V_MODES line", iph) + " gives " + i0(count) +
                                                                 " polarisation vectors; a mode phase has at least one");
        return false;
    }
    n_vector_modes(iph) = count;
    fit_rows(vector_modes, 1);
    if (!vector_lines(vector_modes, count, iph, "displacive",
                      " Is the number of given polarisation vectors correct? Reading pol.vec. # "))
        return false;

    // 2. Magnetic modes.
    nm_vector_modes(iph) = 0;
    if (magnetic) {
        if (!head_line(of_phase("M_MODES line", iph), count)) return false;
        count = std::max(count, 0);
        nm_vector_modes(iph) = count;
        fit_rows(mvector_modes, 1);
        if (!vector_lines(mvector_modes, count, iph, "magnetic",
                          " Is the number of given magnetic polarisation vectors correct? Reading mag.vec. # "))
            return false;
    }

    // 3. Occupational modes (optional).
    n_scalar_modes(iph) = 0;
    {
        std::string line;
        int st = 0;
        if (!optional_line(line, of_phase("line after the mode lines", iph), true, st)) {
            if (st != 0) return false;
        } else if (ktr::index(line, "O_MODES") == 0) {
            give_back();
        } else {
            int c = 0;
            if (!count_after(line, 8, c)) {
                refuse({numbered(" Error reading he number of scalar modes", c)}, of_phase("O_MODES line", iph));
                return false;
            }
            n_scalar_modes(iph) = std::max(c, 0);
        }
    }
    fit_rows(occ_modes, 1);
    for (int i = 1; i <= n_scalar_modes(iph); ++i) {
        grow_to_line(occ_modes, i, n_scalar_modes(iph));
        scalar_mode_type& m = occ_modes(i, iph);
        if (!read_record(of_phase("occupational mode line " + i0(i), iph), "i6cf", m.no, m.atm, m.irrep,
                         m.occ_funct)) {
            add_hint_line(numbered(" Is the number of given scalar modes correct? Reading scalar mode: # ", i));
            return false;
        }
    }
    if (n_scalar_modes(iph) > 0) occupational_modes = true;

    // 4. The displacive amplitudes and their selection.
    for (int k = 1; k <= NATS; ++k) p_mode(k, iph) = 0;
    if (!head_line(of_phase("A_MODES line", iph), count)) return false;
    if (!count_within(count, 1, NATS, of_phase("A_MODES line", iph), "the amplitude count",
                      "it is 1 to " + i0(NATS)))
        return false;
    n_modes(iph) = count;
    std::vector<int> values;
    if (!selection_values(iph, values)) return false;
    if (const std::string fault = mode_selector_fault(count, values); !fault.empty()) {
        refuse({" Wrong selection of the amplitudes in the A_MODES line"}, of_phase("A_MODES line", iph) + ": " + fault);
        return false;
    }
    const std::vector<int> sel = decode_mode_selectors(count, values);
    for (int k = 1; k <= count; ++k) p_mode(k, iph) = sel[static_cast<std::size_t>(k - 1)];
    ifurt(iph) = count;
    int st = 0;
    if (!bound_line(max_amplitude(iph), amplitude_constraint(iph), st, of_phase("Max_Amplitude line", iph)))
        return false;
    if (!amplitude_lines(iph, 0, count, "displacive",
                         " Is the number of given amplitudes correct? Reading amplitude # ", nullptr))
        return false;
    lastused(iph) = SLOT_LAST_FIXED + n_modes(iph);
    if (!numbers_within(vector_modes, n_vector_modes(iph), iph, n_modes(iph), "displacive",
                        [](const vector_mode_type& m) { return m.nm; }))
        return false;

    // 5. The magnetic amplitudes.
    nm_modes(iph) = 0;
    ref_magmodes(iph) = false;
    if (magnetic) {
        if (!head_line(of_phase("MA_MODES line", iph), count)) return false;
        if (!amplitude_count(count, n_modes(iph), of_phase("MA_MODES line", iph), "the magnetic amplitude count"))
            return false;
        nm_modes(iph) = count;
        ifurt(iph) += count;
        if (!bound_line(max_mamplitude(iph), mamplitude_constraint(iph), st,
                        of_phase("Max_Amplitude line of the magnetic amplitudes", iph)))
            return false;
        if (!amplitude_lines(iph, n_modes(iph), count, "magnetic",
                             " Is the number of given magnetic amplitudes correct? Reading amplitude # ",
                             &ref_magmodes(iph)))
            return false;
        lastused(iph) = SLOT_LAST_FIXED + ifurt(iph);
        if (!numbers_within(mvector_modes, nm_vector_modes(iph), iph, nm_modes(iph), "magnetic",
                            [](const vector_mode_type& m) { return m.nm; }))
            return false;
    }

    // 6. The occupational amplitudes.
    no_modes(iph) = 0;
    ref_occmodes(iph) = false;
    if (n_scalar_modes(iph) <= 0) return true;
    std::string line;
    if (!optional_line(line, of_phase("OA_MODES line", iph), true, st)) return st == 0;
    if (ktr::index(line, "OA_MODES") == 0) {
        give_back();
        return true;
    }
    count = 0;
    if (!count_after(line, 9, count)) {
        refuse({numbered(" Error reading he number of Amplitudes for scalar modes", count)},
               of_phase("OA_MODES line", iph));
        return false;
    }
    if (!amplitude_count(count, ifurt(iph), of_phase("OA_MODES line", iph), "the occupational amplitude count"))
        return false;
    no_modes(iph) = count;
    if (!amplitude_lines(iph, ifurt(iph), count, "occupational",
                         " Is the number of given occupational amplitudes correct? Reading amplitude # ",
                         &ref_occmodes(iph)))
        return false;
    ifurt(iph) += count;
    lastused(iph) = SLOT_LAST_FIXED + ifurt(iph);
    return numbers_within(occ_modes, n_scalar_modes(iph), iph, no_modes(iph), "occupational",
                          [](const scalar_mode_type& m) { return m.no; });
}

} // namespace read_pcr_mod
