// qm_output_cycles: the records of the run-parameter file and their
// reading back (see QM_Output_Cycles_Rpa.h).
#include "cycles/QM_Output_Cycles_Rpa.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr_Sections.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// ---- layouts -----------------------------------------------------------------------------------

const rpa_layout_type& layout(std::string_view tag, int variant = 0) {
    // Tags are compared whole, blanks included, so "SCOR " and "SCOR" are different layouts. The
    // variant counts down over the entries with the same tag: 0 takes the first in table order and
    // 1 the second, as for the two "GSTR " layouts.
    for (const auto& l : rpa_layouts) {
        if (l.tag != tag) continue;
        if (variant-- == 0) return l;
    }
    // A writer asking for a layout the table lacks is a programming fault.
    krsl_platform::fatal_stop(" => Fatal error: no run-parameter layout of the tag \"" + std::string(tag) + "\"", 2);
}

// The body with its phase-number field: one column for 0..9, in full otherwise.
std::string numbered_body(std::string_view body, int number) {
    std::string b(body);
    // An i1 field cannot hold 12 or -1, while i0 takes as many columns as the number needs. A body
    // that does not begin with i1 is returned unchanged. The reader passes 10 to get the i0 form
    // for every record, since that form reads one digit as well as several.
    if ((number < 0 || number > 9) && b.rfind("i1", 0) == 0) b.replace(0, 2, "i0");
    return b;
}

// The body comes without parentheses and the tag is written by the leading "a", so the first field
// of the body starts in the column right after the tag, trailing blanks of the tag included. The
// reader starts at that same column.
template <class... T>
void put(std::string_view tag, std::string_view body, const T&... xs) {
    ktr::write_fmt(rpa_unit, "(a," + std::string(body) + ")", tag, xs...);
}
template <class... T>
void put(const rpa_layout_type& l, const T&... xs) {
    put(l.tag, l.body, xs...);
}
template <class... T>
void put_sigma(const rpa_layout_type& l, const T&... xs) {
    put(l.sigma_tag, l.sigma_body, xs...);
}

// Value and standard deviation of each slot in turn.
std::vector<float> slot_pairs(int phase, int pattern, const ktr::array1<float>& sigma, std::initializer_list<int> slots) {
    std::vector<float> v;
    for (int s : slots) {
        v.push_back(qp::par(phase, s, pattern));
        v.push_back(sigma(s));
    }
    return v;
}

// The values of slots first..last of a row given by its element function.
template <class F>
std::vector<float> slots_of(int first, int last, F element) {
    std::vector<float> v;
    for (int s = first; s <= last; ++s) v.push_back(element(s));
    return v;
}
// Both ends are included: 18 to 22 gives five values. Called with the same range, row gives the
// deviations in the same order, which is what pair_records needs.
std::vector<float> slot_values(int phase, int pattern, int first, int last) {
    return slots_of(first, last, [&](int s) { return qp::par(phase, s, pattern); });
}
std::vector<float> row(const ktr::array1<float>& a, int first, int last) {
    return slots_of(first, last, [&](int s) { return a(s); });
}
std::vector<float> glb_row(int pattern, int first, int last) {
    return slots_of(first, last, [&](int s) { return qp::glb(s, pattern); });
}

// A value record and its SIGM record from two rows.
void pair_records(const rpa_layout_type& l, const std::vector<float>& value, const std::vector<float>& sigma) {
    // The deviations must go out directly after the values: read_rpa_records looks for the SIGM
    // record on the very next line and fails if anything stands between them.
    put(l, value);
    put_sigma(l, sigma);
}

// ---- reading ------------------------------------------------------------------------------------

struct field_type {
    // Decides which list of the record a field feeds: 'a' the texts, 'i' the integers, 'f' and 'e'
    // the reals; an 'x' field is skipped.
    char kind;    // 'a', 'i', 'f', 'e', 'x'
    int width;    // 0 for "i0"
    int decimals;
};

// The fields of a body such as "a6,5f10.5,2i3,i5".
std::vector<field_type> fields_of(std::string_view body) {
    // Repeats are unrolled, one entry per field: "a6,5f10.5,2i3,i5" gives one text of 6, five
    // reals of width 10 with 5 decimals, two integers of 3 and one of 5, nine fields over 67
    // columns. Each item between commas must hold a kind letter; groups in parentheses are not
    // understood. An empty body gives no fields.
    std::vector<field_type> out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find(',', at);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view item = body.substr(at, end - at);
        std::size_t k = 0;
        int repeat = 0;
        while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k]))) repeat = 10 * repeat + (item[k++] - '0');
        const char kind = item[k++];
        int width = 0, decimals = 0;
        while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k]))) width = 10 * width + (item[k++] - '0');
        if (k < item.size() && item[k] == '.')
            for (++k; k < item.size(); ++k) decimals = 10 * decimals + (item[k] - '0');
        // For blanks the number in front is the width and not a repeat: "3x" becomes one field of
        // width 3, and a bare "x" one of width 1.
        if (kind == 'x') out.push_back({'x', repeat == 0 ? 1 : repeat, 0});
        else
            for (int r = 0; r < std::max(repeat, 1); ++r) out.push_back({kind, width, decimals});
        at = end + 1;
    }
    return out;
}

bool is_real(const field_type& f) { return f.kind == 'f' || f.kind == 'e'; }

// An i0 field counts as 0 here, so the sum covers just the columns of fixed width.
int width_of(const std::vector<field_type>& f, std::size_t from) {
    int w = 0;
    for (std::size_t k = from; k < f.size(); ++k) w += f[k].width;
    return w;
}

// Reads the fields of a body from position `at` of the line; the reals go
// to `reals` (a record's values or its standard deviations).  The line may
// end early only where every field left is a real one.  Returns what went
// wrong, or an empty text.
std::string read_body(std::string_view line, std::size_t at, std::string_view body, rpa_record_type& rec,
                      std::vector<float>& reals) {
    const std::vector<field_type> fields = fields_of(body);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        field_type f = fields[k];
        if (at >= line.size()) {
            // Tested at each field boundary, so a body of 5f10.5 with 30 columns left yields three
            // reals and no error. With 35 columns the fourth field is cut and the test on the
            // width below reports it. Callers must therefore not count on a full set of reals.
            if (std::all_of(fields.begin() + static_cast<long>(k), fields.end(), is_real)) return {};
            return "the record ends before its field " + std::to_string(k + 1);
        }
        if (f.kind == 'i' && f.width == 0) {
            // A number in full: its digits up to the blanks that follow, or
            // what the fixed fields after it leave.
            if (k + 1 < fields.size() && fields[k + 1].kind == 'x') {
                std::size_t e = at;
                while (e < line.size() && line[e] != ' ') ++e;
                f.width = static_cast<int>(e - at);
            } else {
                // Counts back from the end of the line: with 62 columns left and six fields of
                // width 10 to follow, the number has 2 digits. This needs all later fields to be
                // present; if they are cut short, the width comes out too small or not positive.
                f.width = static_cast<int>(line.size() - at) - width_of(fields, k + 1);
            }
            if (f.width <= 0) return "no room for the number of field " + std::to_string(k + 1);
        }
        if (at + static_cast<std::size_t>(f.width) > line.size())
            return "the record ends inside its field " + std::to_string(k + 1);
        const std::string_view text = line.substr(at, static_cast<std::size_t>(f.width));
        at += static_cast<std::size_t>(f.width);
        if (f.kind == 'x') continue;
        if (f.kind == 'a') {
            rec.texts.emplace_back(text);
            continue;
        }
        const std::string w = std::to_string(f.width);
        if (f.kind == 'i') {
            int v = 0;
            if (ktr::read_fmt(text, "(i" + w + ")", v) != 0)
                return "field " + std::to_string(k + 1) + " \"" + std::string(text) + "\" is not an integer";
            rec.ints.push_back(v);
            continue;
        }
        if (text.find('*') != std::string_view::npos) { // a value too wide for its field: lost
            // A NaN is stored instead of leaving the value out, so that the values after it keep
            // their positions in the list.
            reals.push_back(std::numeric_limits<float>::quiet_NaN());
            continue;
        }
        float v = 0.0f;
        const std::string fmt = std::string("(") + f.kind + w + "." + std::to_string(f.decimals) + ")";
        if (ktr::read_fmt(text, fmt, v) != 0)
            return "field " + std::to_string(k + 1) + " \"" + std::string(text) + "\" is not a number";
        reals.push_back(v);
    }
    // Leftover columns are an error, which catches a line read with a layout too short for it.
    if (at < line.size()) return "the record goes on after its last field";
    return {};
}

// The layouts whose tag the line starts with, the longest tag first; of two
// layouts of one tag (strain families), the one whose reals tile the line.
const rpa_layout_type* match(std::string_view line) {
    // The longest tag has to win because a phase number follows its tag directly: "SCOR1" fits
    // only "SCOR", but a line starting with "SCOR " fits both tags and belongs to the longer one.
    const rpa_layout_type* best = nullptr;
    for (const auto& l : rpa_layouts) {
        if (line.substr(0, l.tag.size()) != l.tag) continue;
        if (best && best->tag.size() > l.tag.size()) continue;
        if (best && best->tag == l.tag) {
            // A later layout with the same tag replaces the earlier one when the rest of the line
            // is a whole number of its first field: for a width of 10, 50 columns fit and 48 do
            // not. If both fit, the later one in the table wins. The first field needs a fixed
            // width, as it is the divisor.
            const std::vector<field_type> f = fields_of(l.body);
            const std::size_t rest = line.size() - l.tag.size();
            if (f.empty() || rest % static_cast<std::size_t>(f.front().width) != 0) continue;
        }
        best = &l;
    }
    return best;
}

// Lines starting with one of these are kept as plain text after the tag and do not go through the
// layouts.
constexpr std::string_view header_tags[] = {"TITL ", "FILES => PCR-file : ", "FILES => DAT-files: ", "DATE & TIME ",
                                            "REM",   "GLB1 ",                "GLB2 ",                "OUT1 ",
                                            "OUT2 ", "OUT3 ",                "DATT "};

} // namespace

// ---- writers -------------------------------------------------------------------------------------

void rpa_phase_records(int phase) {
    const rpa_layout_type& ph = layout("PHAS");
    // The phase name is cut to its first 30 characters.
    put(ph.tag, numbered_body(ph.body, phase), phase, qp::phsnm(phase).view().substr(0, 30));
    put(layout("SPGR "), qp::symb(phase));
    put(layout("NATM "), qp::natom(phase));
    put(layout("COND "), qp::jbt(phase), qp::ianis(phase), qp::istr(phase), qp::ifurt(phase));
}

void rpa_atom_records(int atom, const ktr::array1<float>& sigma) {
    const rpa_layout_type& l = layout("ATOM ");
    put(l, qp::atext(atom), qp::xl(atom, 1), qp::xl(atom, 2), qp::xl(atom, 3), qp::xl(atom, 4), qp::xl(atom, 5),
        qp::isap(1, atom), qp::isap(2, atom), qp::sp_pointers(atom));
    // Works on a copy, as the caller's deviations must stay as they are. One of 1 or more is
    // written as 0.999999, so 2.5 and 1.0 look the same in the file.
    std::vector<float> s = row(sigma, 1, 5);
    for (float& v : s)
        if (v >= 1.0f) v = 0.999999f;
    put_sigma(l, s);
}

void rpa_moment_real(std::string_view label, const std::array<float, 5>& value, const std::array<float, 5>& sigma) {
    const rpa_layout_type& l = layout("MOMR ");
    std::array<float, 5> s = sigma;
    // Only the fourth deviation is limited: above 0.9 it is written as 0.9999, so both 0.95 and
    // 3.0 give that number, while 0.9 and less pass unchanged.
    if (s[3] > 0.9f) s[3] = 0.9999f;
    put(l, label, value);
    put_sigma(l, s);
}

void rpa_moment_imaginary(std::string_view label, const std::array<float, 4>& value, const std::array<float, 4>& sigma) {
    const rpa_layout_type& l = layout("MOMI ");
    std::array<float, 4> v = value;
    // The test has no lower bound, so negative values of the fourth element are written as zero
    // too, not just tiny ones. Its deviation is written as given.
    if (v[3] < 1.0e-12f) v[3] = 0.0f;
    put(l, label, v);
    put_sigma(l, sigma);
}

void rpa_moment_spherical(std::string_view label, const std::array<float, 4>& value, const std::array<float, 4>& sigma) {
    const rpa_layout_type& l = layout("SPHR ");
    put(l, label, value);
    put_sigma(l, sigma);
}

void rpa_moment_spherical_imaginary(std::string_view label, const std::array<float, 3>& value,
                                    const std::array<float, 3>& sigma) {
    const rpa_layout_type& l = layout("SPHI ");
    put(l, label, value);
    put_sigma(l, sigma);
}

void rpa_cell_records(const std::array<float, 6>& cell, const std::array<float, 6>& sigma, int vectors) {
    const rpa_layout_type& l = layout("CELL ");
    put(l, cell);
    put_sigma(l, sigma);
    put(layout("NNVK "), vectors);
}

void rpa_vector_records(int v, const std::array<float, 3>& k, const std::array<float, 3>& sigma) {
    const rpa_layout_type& l = layout("VECK");
    put(l, v, k);
    put_sigma(l, sigma);
}

void rpa_profile_record(int phase, int pattern, const ktr::array1<float>& sigma) {
    const bool strain_model = qp::istr(phase) != 0;
    // Each tag is looked up in the table and its slots go out as value and deviation in turn on
    // one record, so these records have no SIGM line of their own.
    auto line = [&](std::string_view tag, std::initializer_list<int> slots) {
        put(layout(tag), slot_pairs(phase, pattern, sigma, slots));
    };
    line("SCAL ", {1});
    line("SHAP ", {17});
    line("BOVE ", {2});
    line("HUVW ", {3, 4, 5});
    line("PREF ", {12, 13});
    line("ASYM ", {14, 35, 36, 37});
    line("XYPA ", {15, 16});
    if (strain_model) {
        // With a strain model the record is the bare tag, and the return leaves out the SIZE
        // record as well. The coefficients of such a model are written by rpa_strain_records, for
        // istr 1 and 3.
        ktr::write_line(rpa_unit, layout("STRA ").tag);
        return;
    }
    line("STRA ", {18, 19, 20});
    line("SIZE ", {34, 51});
}

void rpa_strain_records(int phase, int pattern, const ktr::array1<float>& sigma) {
    if (qp::istr(phase) != 1 && qp::istr(phase) != 3) return;
    const int family = qp::ismo(phase);
    auto group = [&](int variant, int first, int last) {
        pair_records(layout("GSTR ", variant), slot_values(phase, pattern, first, last), row(sigma, first, last));
    };
    // Family 0 uses the first GSTR layout for two records of five, slots 18 to 22 and 23 to 27.
    // Other families use the second layout, where a line with first slot 18 and n = 4 covers slots
    // 18 to 21.
    if (family == 0) {
        group(0, 18, 22);
        group(0, 23, 27);
        return;
    }
    // The Laue-class terms: one record per line of coefficients, the whole
    // set of the class as the control file holds it.
    for (const read_pcr_mod::slot_line& l : read_pcr_mod::strain_coefficient_lines(1, family))
        group(1, l.first, l.first + l.n - 1);
}

void rpa_global_records(int pattern, const ktr::array1<float>& sigma) {
    const int p = pattern;
    put(layout("ZERO "), qp::glb(1, p), sigma(1));
    // The deviations are indexed by the same global slot number as the values, so sigma(9) belongs
    // to glb(9, p).
    if (qp::lglb(9, p) != 0) put(layout("LAMBDA1 "), qp::glb(9, p), sigma(9));
    if (qp::iglmore(p) == 1 || qp::iglmore(p) == 3)
        put(layout("MICR "), qp::glb(10, p), sigma(10), qp::glb(11, p), sigma(11), qp::glb(12, p), sigma(12));
}

void rpa_background_records(int pattern, const ktr::array1<float>& sigma) {
    const int p = pattern;
    // The product selects the records: 0 gives slots 14 to 19 alone; -1, -3, -4 and -5 add further
    // records to these; 1 gives only BACT with slots 14 to 17. Any other product writes nothing. A
    // zero in either factor leads to the first case.
    const int nba = qp::isbac(p) * qp::nbckgd(p);
    const rpa_layout_type& back = layout("BACK ");
    auto slots = [&](const rpa_layout_type& l, int first, int last) {
        pair_records(l, glb_row(p, first, last), row(sigma, first, last));
    };
    if (nba == 0 || nba == -1 || nba == -3 || nba == -4 || nba == -5) slots(back, 14, 19);
    if (nba == -3) {
        // The six value and deviation pairs of slots 20 to 25, and the same
        // twelve numbers again as their SIGM record.
        std::vector<float> pairs;
        for (int s = 20; s <= 25; ++s) {
            pairs.push_back(qp::glb(s, p));
            pairs.push_back(sigma(s));
        }
        pair_records(back, pairs, pairs);
    }
    if (nba == -1) {
        slots(layout("BACQ "), 26, 31);
        slots(layout("BACD "), 32, 37);
    }
    if (nba == -4 || nba == -5) slots(back, 20, 25);
    if (nba == 1) slots(layout("BACT "), 14, 17);
}

void rpa_agreement_records(const rpa_agreement_type& all, const rpa_agreement_type& bragg) {
    // Both sets go through the same three writes, so only the tags tell them apart in the file.
    auto three = [](const rpa_agreement_type& a, std::string_view r, std::string_view c, std::string_view d) {
        put(layout(r), a.uncorrected);
        put(layout(c), a.conventional, a.freedom);
        put(layout(d), a.deviance);
    };
    three(all, "RFAR ", "RFAC ", "DEVA ");
    three(bragg, "RFBR ", "RFBC ", "DEVB ");
}

void rpa_bragg_record(int phase, const std::array<float, 6>& value) {
    const rpa_layout_type& l = layout("BRAG");
    put(l.tag, numbered_body(l.body, phase), phase, value);
}

void rpa_analysis_records(const rpa_analysis_type& a) {
    put(layout("EXRP "), a.expected_rp);
    put(layout("REFL "), a.independent_reflections, a.effective_reflections);
    put(layout("REFP "), a.parameters);
    put(layout("SOLV "), a.solved);
    put(layout("SCOR "), a.scor);
    const rpa_layout_type& l = layout("SCOR");
    for (std::size_t k = 0; k < a.phase_scor.size(); ++k) {
        // Falls back to the position counted from 1 when phase_number is shorter than phase_scor:
        // numbers {4} with three values give phases 4, 2 and 3.
        const int phase = k < a.phase_number.size() ? a.phase_number[k] : static_cast<int>(k) + 1;
        put(l.tag, numbered_body(l.body, phase), phase, a.phase_scor[k]);
    }
}

void rpa_close_block() {
    // The closing line has to be written before the unit is closed. For jcil 0 or -1 the unit is
    // closed without that line, and below -1 it is left as it is.
    if (qp::jcil > 0) ktr::write_line(rpa_unit, rpa_closing_line);
    if (qp::jcil >= -1 && ktr::unit_opened(rpa_unit)) ktr::close_unit(rpa_unit);
}

// ---- reading -------------------------------------------------------------------------------------

std::string read_rpa_records(std::span<const std::string> lines, std::vector<rpa_record_type>& records) {
    // Whatever the vector held is dropped first. An empty return means success; on an error the
    // records completed before the failing line stay in the vector.
    records.clear();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        auto fail = [&](std::string_view what) { return "line " + std::to_string(n + 1) + ": " + std::string(what); };
        rpa_record_type rec;
        // The whole line must equal the closing line, and the test comes first so that no tag can
        // claim it.
        if (line == rpa_closing_line) {
            rec.tag = line;
            records.push_back(std::move(rec));
            continue;
        }
        const auto header = std::find_if(std::begin(header_tags), std::end(header_tags),
                                          [&](std::string_view t) { return line.rfind(t, 0) == 0; });
        if (header != std::end(header_tags)) {
            rec.tag = std::string(*header);
            rec.texts.push_back(line.substr(header->size()));
            records.push_back(std::move(rec));
            continue;
        }
        // The names of data files beyond the twentieth continue the record before.
        if (!records.empty() && records.back().tag == "FILES => DAT-files: " && !line.empty() &&
            line.size() % 512 == 0 && lines[n - 1].size() % 512 == 20) {
            records.back().texts.back() += line;
            continue;
        }
        const rpa_layout_type* l = match(line);
        if (!l) return fail("no record of the run-parameter file begins so");
        rec.tag = std::string(l->tag);
        // A phase number may have been written in full (numbered_body).
        if (const std::string e = read_body(line, l->tag.size(), numbered_body(l->body, 10), rec, rec.reals);
            !e.empty())
            return fail(ktr::trim(rec.tag) + ": " + e);
        if (!l->sigma_tag.empty()) {
            if (n + 1 >= lines.size() || lines[n + 1].rfind(l->sigma_tag, 0) != 0)
                return fail(ktr::trim(rec.tag) + ": not followed by its \"" + std::string(l->sigma_tag) + "\" record");
            // Steps over the SIGM line so that the loop does not take it as a record of its own;
            // an error in it is then reported under its own line number.
            ++n;
            // A scratch record: texts and integers of the SIGM line land here and are dropped,
            // while its reals go straight to the sigmas of the value record.
            rpa_record_type sig;
            if (const std::string e = read_body(lines[n], l->sigma_tag.size(), l->sigma_body, sig, rec.sigmas); !e.empty())
                return "line " + std::to_string(n + 1) + ": " + ktr::trim(l->sigma_tag) + ": " + e;
        }
        // Stored only after its deviations are read, so a failure never leaves a record without
        // them in the vector.
        records.push_back(std::move(rec));
    }
    return {};
}

} // namespace qm_output_cycles
