// qm_util_out::quelmark_studio: the viewer file of one phase (see
// QM_Util_Out_Studio.h): the header block, the view and background read
// from the phase name, the atom cards with their viewer texts and the bond,
// connectivity and polyhedron cards.  The magnetic block is written by
// QM_Util_Out_Studio_Mag.cpp.
#include "export/QM_Util_Out_Studio.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "io/QM_InOut.h"
#include "export/QM_Util_Out_Studio_Block.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_util_out {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr std::string_view header_card = "!   FILE for Quelmark Studio: generated automatically by Quelmark ";
constexpr std::string_view default_box = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";

// The view text (ROTAX, VIEW, SVIEW, ROTXYZ: the last keyword of this order
// found wins) and the background text of a phase name.
struct view_type {
    std::string orient, back;
};
view_type view_of(std::string_view name) {
    view_type v;
    // The keywords are looked for in the first 132 characters; the view
    // text runs from its keyword for up to 132 characters of the name.
    const std::string line = su::u_case(ktr::substr(name, 1, 132));
    for (std::string_view key : {"ROTAX", "VIEW", "SVIEW", "ROTXYZ"}) {
        const int i = ktr::index(line, key);
        if (i > 0) v.orient = std::string(ktr::substr(name, i, i + 131));
    }
    if (!ktr::trim(v.orient).empty()) {
        // After a view keyword only the upper-case BKG is the background.
        const int j = ktr::index(v.orient, "BKG");
        if (j > 0) {
            v.back = std::string(ktr::substr(v.orient, j + 3, 132));
            v.orient = v.orient.substr(0, static_cast<std::size_t>(j - 1));
        }
    } else {
        v.orient.clear();
        const int j = ktr::index(line, "BKG");
        if (j > 0) v.back = std::string(ktr::substr(line, j + 3, 132));
    }
    if (!ktr::trim(v.back).empty()) {
        const colour_hit_type c = find_colour(v.back);
        if (c.index > 0) v.back = colour_numbers(c.index);
    }
    return v;
}

// The cell-card text and the box card of the cell text of a phase.
struct cell_texts_type {
    std::string cell, box;
};
cell_texts_type cell_texts(std::string_view info, bool trimmed) {
    cell_texts_type t;
    const std::string line = su::u_case(info);
    const int b = ktr::index(line, "BOX"), m = ktr::index(line, "MULTCELL"), h = ktr::index(line, "#");
    const int end = static_cast<int>(info.size());
    if (b > 0) {
        t.cell = std::string(ktr::substr(info, h + 1, b - 1));
        t.box = std::string(ktr::substr(info, b, m > 0 ? m - 1 : end));
    } else if (h > 0) {
        t.cell = std::string(ktr::substr(info, h + 1, m > 0 ? m - 1 : end));
        t.box = std::string(default_box);
    } else {
        t.cell = " DISPLAY MULTIPLE";
        t.box = std::string(default_box);
    }
    if (trimmed) {
        t.cell = ktr::trim(t.cell);
        t.box = ktr::trim(t.box);
    }
    return t;
}

using detail::card;

// The cards of the header block of modes 0, -1 and -10, each handed to
// `emit` in its order (the joint file's symmetry cards, mode -10, are
// written to the unit where they stand).
template <class Emit>
void header_cards(int iph, int unit, int mode, Emit&& emit) {
    emit(header_card);
    emit("!Title: " + std::string(mode == -10 ? ktr::trim_view(qp::phsnm(iph).view()) : qp::phsnm(iph).view()));
    const std::string symb(qp::symb(iph).view());
    if (mode == 0) {
        emit("SPACEG " + symb);
    } else if (mode == -1) {
        emit(qp::icet(iph) == 2 ? "SPACEG " + symb : "SPACEG " + symb.substr(0, 1) + " 1");
    } else {
        detail::joint_header(iph, unit);
    }
    const cell_texts_type t = cell_texts(qp::cel_info(iph).view(), mode == -10);
    emit(ktr::format("(a,3f12.6,3f9.4,2x,a)", "CELL ", qp::savec(iph, 1, 1), qp::savec(iph, 2, 1),
                     qp::savec(iph, 3, 1), qp::savec(iph, 4, 1), qp::savec(iph, 5, 1), qp::savec(iph, 6, 1), t.cell));
    emit(t.box);
    const view_type v = view_of(qp::phsnm(iph).view());
    if (!ktr::trim(v.orient).empty()) emit(v.orient);
    if (!ktr::trim(v.back).empty()) emit("BKG " + v.back);
}

// The header cards of modes 0 and -1 with what they were made from (the
// phase's name, symbol, cell text, centring and cell): the annealing
// rewrites the viewer file after every sweep, where the header stays as it
// was and only the atoms move, and its cards took a third of the file's
// making.
struct header_memo_type {
    int iph = 0, mode = 1, centric = 0;
    std::string name, symbol, cell_info;
    std::array<std::uint32_t, 6> cell{};
    std::vector<std::string> cards;
    bool operator==(const header_memo_type& o) const {
        return iph == o.iph && mode == o.mode && centric == o.centric && cell == o.cell && name == o.name &&
               symbol == o.symbol && cell_info == o.cell_info;
    }
};
header_memo_type kept_header;

void header_block(int iph, int unit, int mode) {
    if (mode != 0 && mode != -1) {
        header_cards(iph, unit, mode, [unit](std::string_view text) { card(unit, text); });
        return;
    }
    header_memo_type now;
    now.iph = iph;
    now.mode = mode;
    now.centric = mode == -1 ? qp::icet(iph) : 0;
    now.name = qp::phsnm(iph).view();
    now.symbol = qp::symb(iph).view();
    now.cell_info = qp::cel_info(iph).view();
    for (int i = 1; i <= 6; ++i)
        now.cell[static_cast<std::size_t>(i - 1)] = std::bit_cast<std::uint32_t>(qp::savec(iph, i, 1));
    if (!(now == kept_header)) {
        header_cards(iph, unit, mode, [&now](std::string_view text) { now.cards.emplace_back(text); });
        kept_header = std::move(now);
    }
    for (const std::string& c : kept_header.cards) card(unit, c);
}

// The texts of an atom's card before and after its coordinates, and its
// bond, connectivity and polyhedron cards, with what they were made from
// (its name, type, kind and information text): made again only when one of
// them changes, since the annealing's rewrites after every sweep move the
// coordinates alone.  By atom number.
struct atom_memo_type {
    bool made = false, magnetic = false;
    std::string name, type, info;
    std::string before, after;
    std::vector<std::string> extra;
};
std::vector<atom_memo_type> kept_atoms;

const atom_memo_type& atom_texts(int k, bool magnetic) {
    if (kept_atoms.size() <= static_cast<std::size_t>(k)) kept_atoms.resize(static_cast<std::size_t>(k) + 1);
    atom_memo_type& m = kept_atoms[static_cast<std::size_t>(k)];
    const std::string_view name = qp::atext(k).view(), type = qp::ntyp(k).view(), info = qp::atm_info(k).view();
    if (m.made && m.magnetic == magnetic && m.name == name && m.type == type && m.info == info) return m;
    m.made = true;
    m.magnetic = magnetic;
    m.name = name;
    m.type = type;
    m.info = info;
    // (the card is "(a,a,2x,a,2x,3f10.5,a,a)" of "ATOM ", the name, the
    // chemical symbol, the coordinates, two blanks and the viewer text)
    m.before = "ATOM " + std::string(name) + "  " + chemical_symbol(type, magnetic) + "  ";
    m.after = "  " + ktr::trim(atom_viewer_text(info));
    m.extra.clear();
    if (!ktr::trim_view(info).empty()) {
        const std::string line = su::u_case(info);
        for (std::string_view key : {"BOND", "CONN", "POLY"}) {
            const int p = ktr::index(line, key);
            if (p > 0) m.extra.emplace_back(ktr::substr(info, p, 80));
        }
    }
    return m;
}

// The atom cards of the phase and, after them, its bond, connectivity and
// polyhedron cards.
void atom_cards(int iph, int before, int unit, int mode) {
    const int n = qp::natom(iph);
    const bool shifts = mode == -10 && qp::jbt(iph) == -6 && studio_mode_shifts;
    for (int j = 1; j <= n; ++j) {
        const int k = before + j;
        const bool magnetic = mode == -10 && (qp::n_t(k) == 1 || qp::n_t(k) == 3);
        const std::array<float, 3> x =
            shifts ? qm_structure_factors::mode_position(iph, k) : std::array<float, 3>{qp::xl(k, 1), qp::xl(k, 2), qp::xl(k, 3)};
        const atom_memo_type& m = atom_texts(k, magnetic);
        card(unit, m.before + ktr::format("(3f10.5)", x[0], x[1], x[2]) + m.after);
    }
    // (the atoms' texts made for their cards above)
    for (int j = 1; j <= n; ++j)
        for (const std::string& c : kept_atoms[static_cast<std::size_t>(before + j)].extra) card(unit, c);
}

} // namespace

void detail::card(int unit, std::string_view text) {
    const std::string_view t = ktr::trim_view(text);
    ktr::write_line(unit, t.empty() ? std::string_view(" ") : t);
}

colour_hit_type find_colour(std::string_view text, int last) {
    const std::string padded = std::string(text) + std::string(9, ' ');
    for (int i = std::min(last, 20); i >= 1; --i) {
        const int p = ktr::index(padded, studio_colours[static_cast<std::size_t>(i - 1)].name);
        if (p > 0 && p <= static_cast<int>(text.size())) return {i, p};
    }
    return {};
}

std::string colour_numbers(int index) {
    const studio_colour_type& c = studio_colours.at(static_cast<std::size_t>(index - 1));
    return ktr::format("(4f5.2)", c.red, c.green, c.blue, 1.0f);
}

std::string chemical_symbol(std::string_view type, bool magnetic) {
    std::string s(ktr::substr(ktr::padded(type, 4), magnetic ? 2 : 1, magnetic ? 3 : 2));
    s = su::u_case(s.substr(0, 1)) + su::l_case(s.substr(1, 1));
    if (s[1] >= '0' && s[1] <= '9') s[1] = ' ';
    return ktr::padded(s, 4);
}

std::string atom_viewer_text(std::string_view info, bool poly_ends, int last_colour, int* colour) {
    if (colour) *colour = 0;
    const std::string line = su::u_case(info);
    const int bond = ktr::index(line, "BOND"), conn = ktr::index(line, "CONN"), poly = ktr::index(line, "POLY");
    const int hash = ktr::index(line, "#");
    const int end = bond > 0 ? bond - 1 : conn > 0 ? conn - 1 : poly > 0 && poly_ends ? poly - 1 : static_cast<int>(info.size());
    std::string text(ktr::substr(info, hash + 1, end));
    const std::string upper = su::u_case(text);
    if (ktr::index(upper, "COLOR") > 0) {
        const colour_hit_type c = find_colour(upper, last_colour);
        if (c.index > 0) {
            text = text.substr(0, static_cast<std::size_t>(c.position - 1)) + colour_numbers(c.index);
            if (colour) *colour = c.index;
        }
    }
    return text;
}

studio_cell_texts_type studio_cell_texts(std::string_view info, bool trimmed) {
    const cell_texts_type t = cell_texts(info, trimmed);
    return {t.cell, t.box};
}

std::string studio_file_name(int phase) {
    return qi::output_name(qi::output_kind::viewer, 0, phase);
}

studio_target_type studio_target(int phase, bool final_pass) {
    studio_target_type t;
    t.unit = 130 + phase;
    const int j = std::abs(qp::jbt(phase));
    if (j == 1 || j == 5) {
        const std::string key = "magph" + ktr::format(phase < 10 ? "(i1,1x)" : "(i2)", phase);
        for (int q = 1; q < phase; ++q)
            if (qp::phsnm(q).view().find(key) != std::string_view::npos) {
                t.unit = 130 + q;
                t.mode = q;
                t.open_file = false;
                return t;
            }
        t.mode = -1;
        return t;
    }
    t.mode = j == 10 || (final_pass && qp::jbt(phase) == -6) ? -10 : 0;
    return t;
}

void quelmark_studio(int phase, int atoms_before, int unit, int mode) {
    if (mode <= 0) header_block(phase, unit, mode);
    if (mode == 0 || mode == -10) atom_cards(phase, atoms_before, unit, mode);
    if (mode != 0) detail::magnetic_block(phase, atoms_before, unit, mode);
}

} // namespace qm_util_out
