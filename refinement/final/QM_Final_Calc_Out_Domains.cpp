// qm_final_calc_out: the viewer files of the magnetic domains of a phase.
// Each domain of a MAGDOM (or MAGDOMT) set is the refined magnetic
// structure transformed by the domain's operation: its rotation acts on the
// moments (and, for MAGDOMT, with its translation on the positions).  One
// file per domain, in the card language of the structure viewer.
#include "final/QM_Final_Calc_Out_Special.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <string>

#include "math/KRSL_Math_3D.h"
#include "strings/KRSL_String_Utilities.h"
#include "codes/QM_Codes_Walk.h"
#include "export/QM_Math.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace m3 = krsl_math_3d;

namespace {

// One named colour with its red, green and blue parts on a 0 to 1 scale; name is in upper case
// because display_texts searches an upper-cased text.
struct colour_type {
    const char* name;
    float r, g, b;
};
// The order matters: display_texts searches from the last entry to the first, so a name that ends
// in another one must stand after it. DARKGREEN and SEAGREEN follow GREEN, and DEEPPINK follows
// PINK; otherwise "DARKGREEN" would be taken as GREEN from its fifth letter. The search loop has
// the count 19 written out, so a new entry must change both.
constexpr std::array<colour_type, 19> colours = {{{"BLACK", 0.0f, 0.0f, 0.0f},     {"WHITE", 1.0f, 1.0f, 1.0f},
                                                   {"YELLOW", 1.0f, 1.0f, 0.0f},    {"RED", 1.0f, 0.0f, 0.0f},
                                                   {"GREEN", 0.0f, 1.0f, 0.0f},     {"BLUE", 0.0f, 0.0f, 1.0f},
                                                   {"GREY", 0.5f, 0.5f, 0.5f},      {"VIOLET", 0.9f, 0.5f, 0.9f},
                                                   {"CYAN", 0.0f, 1.0f, 1.0f},      {"BROWN", 0.54f, 0.27f, 0.07f},
                                                   {"DARKGREEN", 0.0f, 0.39f, 0.0f}, {"SEAGREEN", 0.18f, 0.54f, 0.34f},
                                                   {"ORANGE", 1.0f, 0.64f, 0.0f},   {"SALMON", 0.97f, 0.5f, 0.44f},
                                                   {"PINK", 1.0f, 0.75f, 0.79f},    {"DEEPPINK", 1.0f, 0.08f, 0.57f},
                                                   {"MAGENTA", 1.0f, 0.0f, 1.0f},   {"PURPLE", 0.63f, 0.12f, 0.94f},
                                                   {"GOLD", 1.0f, 0.84f, 0.0f}}};

// 1-based position of what in text (0 when absent).
std::size_t position(std::string_view text, std::string_view what) {
    const std::size_t k = text.find(what);
    return k == std::string_view::npos ? 0 : k + 1;
}
// Characters from..to (1-based, inclusive) of text; empty when to < from.
std::string part(const std::string& text, std::size_t from, std::size_t to) {
    // A from of 0 counts as 1, and a to beyond the end is cut to the length, so callers can pass
    // positions without checking them against the text.
    if (from < 1) from = 1;
    to = std::min(to, text.size());
    return to < from ? std::string() : text.substr(from - 1, to - from + 1);
}

// The CELL line and the BOX line of the phase from its cell text.
void cell_and_box(int unit, int phase) {
    const std::string info = su::u_case(qp::cel_info(phase).view());
    // The text is expected in the order "#", BOX, MULTCELL, each of them optional. The display
    // text runs from behind "#" to the next keyword, and the box from its keyword to MULTCELL or
    // the end. In "# MULTIPLE BOX 0 2", "#" is at 1 and BOX at 12, so columns 2 to 11 go to the
    // CELL line and the rest from 12 becomes the BOX line.
    const std::size_t b = position(info, "BOX"), q = position(info, "MULTCELL"), p = position(info, "#");
    std::string text;
    if (b == 0) text = p == 0 ? " DISPLAY MULTIPLE" : q == 0 ? part(info, p + 1, info.size()) : part(info, p + 1, q - 1);
    else text = part(info, p + 1, b - 1);
    ktr::write_fmt(unit, "(a,3f12.6,3f9.4,2x,a)", "CELL ", qp::savec(phase, 1, 1), qp::savec(phase, 2, 1),
                   qp::savec(phase, 3, 1), qp::savec(phase, 4, 1), qp::savec(phase, 5, 1), qp::savec(phase, 6, 1), text);
    // Without a box of its own the phase is drawn as one cell with a margin of 0.15 on every side.
    if (b == 0) ktr::write_line(unit, "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ");
    else ktr::write_line(unit, q == 0 ? part(info, b, info.size()) : part(info, b, q - 1));
}

// A kept text line: its keyword, then the rest without blanks.
std::string symmetry_line(std::string_view raw) {
    // For example "SYMM  x, y, z" becomes "SYMM x,y,z"; a line of a single word is returned
    // trimmed.
    const std::string l = ktr::trim(ktr::adjustl(raw));
    const std::size_t blank = l.find(' ');
    if (blank == std::string::npos) return l;
    return l.substr(0, blank) + " " + su::pack_string(l.substr(blank + 1));
}

// The species symbol of the viewer: two characters, the second blanked
// when a digit, the first upper and the second lower case, in 4 columns.
std::string species_symbol(std::string_view ntyp) {
    // "FE3+" gives "Fe" and "O2" gives "O", both filled to 4 columns. The casts to unsigned char
    // are needed because the character functions are undefined for negative char values.
    std::string s = ktr::padded(ntyp, 2);
    if (std::isdigit(static_cast<unsigned char>(s[1]))) s[1] = ' ';
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    s[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
    return ktr::padded(s, 4);
}

// The display text of an atom (T) and the envelope it sets (E).
void display_texts(std::string_view info_raw, std::string& envelope, std::string& t) {
    // Keywords are looked up in the upper-cased copy while the pieces are cut from raw, so the
    // text passed on keeps its own case.
    const std::string raw = ktr::padded(info_raw, 80);
    const std::string info = su::u_case(raw);
    const std::size_t env = position(info, "ENVELOP");
    // An envelope entry takes the whole rest of the text and leaves the atom's display text blank.
    // In the other cases envelope is left as it was, so the caller's earlier value stays in force.
    if (env > 0) {
        envelope = part(raw, env, raw.size());
        t = std::string(80, ' ');
        return;
    }
    // The display text starts behind "#", or at the first column without one, and ends before
    // BOND, or before CONN when there is no BOND. "# COLOR RED BOND Fe O" gives " COLOR RED ",
    // filled to 80 columns.
    const std::size_t hash = position(info, "#"), bond = position(info, "BOND"), conn = position(info, "CONN");
    const std::size_t end = bond > 0 ? bond - 1 : conn > 0 ? conn - 1 : raw.size();
    t = ktr::padded(part(raw, hash + 1, end), 80);
    if (position(su::u_case(t), "COLOR") == 0) return;
    const std::string up = su::u_case(t);
    // The name is replaced by its numbers and whatever follows it is dropped: " COLOR RED" has RED
    // at 8, so the first 7 characters stay and " 1.00 0.00 0.00 1.00" is added. A colour without a
    // match in the table, such as one already given in numbers, passes unchanged.
    for (int k = 19; k >= 1; --k) {
        const colour_type& c = colours[static_cast<std::size_t>(k - 1)];
        // Padding to nine columns makes a name match only when blanks follow it, so a longer word
        // that merely starts with a colour name is not taken. The 80 columns of t supply those
        // blanks at the end of the text.
        const std::size_t at = position(up, ktr::padded(c.name, 9));
        if (at == 0) continue;
        t = t.substr(0, at - 1) + ktr::format("(4f5.2)", c.r, c.g, c.b, 1.0f);
        return;
    }
}

// Product of a matrix and a column vector, used for positions as well as moments.
m3::vec3_sp times(const m3::mat3_sp& m, const m3::vec3_sp& v) {
    m3::vec3_sp r{};
    for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
    return r;
}

// Writes the pair of lines for one atom: MATOM with the position and envelope, then SKP with the
// real part yr, the imaginary part yi and the phase. The vector number is made at least 1 and
// loses its sign, so 0 refers to the first K line and -2 to the second.
void atom_lines(int unit, std::string_view name, const std::string& s, const m3::vec3_sp& p, const std::string& envelope,
                int kv, int matrix, const m3::vec3_sp& yr, const m3::vec3_sp& yi, float phase, const std::string& t) {
    ktr::write_fmt(unit, "(a,a,2x,a,2x,3f9.5,a)", "MATOM ", std::string(name), s, p(1), p(2), p(3),
                   "  SCALE 1.0 GROUP " + ktr::trim(envelope));
    ktr::write_fmt(unit, "(a,2i3,3f9.5,2x,3f9.5,2x,f9.5,a)", "SKP         ", std::max(1, std::abs(kv)), matrix, yr(1),
                   yr(2), yr(3), yi(1), yi(2), yi(3), phase, "  " + ktr::trim(t));
}

} // namespace

std::string domain_file_name(int phase, int domain) {
    return qi::output_name(qi::output_kind::domain_viewer, 0, phase, domain);
}

// Writes the files of all domains of the phase. Without a valid domain set, or with a twin set, it
// returns without writing; a file that cannot be opened is reported and the remaining domains are
// still written.
void write_magnetic_domains(int phase) {
    const int set = qp::nph_magdom(phase);
    if (set < 1 || set > qp::magdom.ubound()) return;
    const qp::magdom_type& dom = qp::magdom(set);
    if (dom.twin) return;
    // The count is held within the bounds of the domain arrays; zero domains give no file.
    const int nd = std::clamp(dom.n_domains, 0, qp::MAX_MAGDOM);
    const int offset = quelmark_codes::atom_offset(phase);
    const auto& cell = qp::cellp(phase);
    m3::mat3_sp orth{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) orth(i, j) = cell.Orth_Cr_cel(i, j);
    const m3::vec3_sp abc{cell.cell_par(1), cell.cell_par(2), cell.cell_par(3)};
    const std::string symb(qp::symb(phase).view());
    const auto& group = qp::spgr(phase);

    for (int j = 1; j <= nd; ++j) {
        m3::mat3_sp m{};
        m3::vec3_sp tr{};
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) m(r, c) = static_cast<float>(dom.domain_matrix(j)(r, c));
            tr(r) = dom.domain_translation(r, j);
        }
        const std::string name = domain_file_name(phase, j);
        const int unit = su::get_logunit();
        // The unit is tested first, so no open is tried without one. Nothing has been written at
        // this point, so continuing leaves no half-finished block.
        if (unit < 0 || ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0) {
            qi::output_not_written(" => The viewer file " + name + " of a magnetic domain cannot be written" +
                                   qi::folder_in_the_way(name));
            continue;
        }
        ktr::write_fmt(unit, "(a,i2)", "!   FILE for Quelmark Studio: Magnetic Domain #", j);
        ktr::write_line(unit, "!Title: " + std::string(qp::phsnm(phase).view()));
        ktr::write_line(unit, "SPACEG " + symb);
        cell_and_box(unit, phase);
        for (const char* l : {" ", "! ", " ", "{"}) ktr::write_line(unit, l);
        ktr::write_line(unit, "LATTICE " + symb.substr(0, 1));
        if (qp::nvk(phase) == 0) {
            ktr::write_line(unit, "K     0.00000   0.00000   0.00000");
        } else {
            const int nv = std::abs(qp::nvk(phase));
            // The sign of nvk does not count, and with genk "Y" only the first half of the vectors
            // is listed: nvk = -4 gives 2 K lines.
            const int n = qp::genk(phase).view() == "Y" ? nv / 2 : nv;
            for (int k = 1; k <= std::min(n, qp::N_EQ); ++k)
                ktr::write_fmt(unit, "(a,3f10.5)", "K  ", qp::pvk(phase, k, 1), qp::pvk(phase, k, 2), qp::pvk(phase, k, 3));
        }
        // For isym -2 the identity is enough, because the atom loop writes every symmetry copy as
        // an atom of its own; further operators here would repeat them.
        if (qp::nlines_text(phase) < 1 || qp::isym(phase) == -2) {
            ktr::write_line(unit, "SYMM  x,y,z");
            ktr::write_line(unit, "MSYM  u,v,w,0.0");
        } else {
            for (int k = 1; k <= std::min(qp::nlines_text(phase), qp::N_TEXT_LINES); ++k)
                ktr::write_line(unit, symmetry_line(qp::page_text(k, phase).view()));
        }

        // Declared outside the atom loop so that an envelope holds for the atoms after it, and
        // inside the domain loop so that each file starts with none.
        std::string envelope;
        for (int a = 1; a <= qp::natom(phase); ++a) {
            const int g = offset + a;
            m3::vec3_sp p{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
            // Positions move only for a translated set, whereas the moments below are always
            // turned by m. With m(1,1) = -1 as the only term of its row and tr(1) = 0.5, x = 0.1
            // becomes 0.4.
            if (dom.translated) {
                p = times(m, p);
                for (int i = 1; i <= 3; ++i) p(i) += tr(i);
            }
            std::string t;
            display_texts(qp::atm_info(g).view(), envelope, t);
            const std::string s = species_symbol(qp::ntyp(g).view());
            const std::string label = ktr::padded(qp::atext(g).view(), 6);
            if (qp::isym(phase) == -2) {
                // The test comes after display_texts, so an envelope given on a skipped atom still
                // applies to the next ones.
                if (qp::n_t(g) == 0 || qp::n_t(g) == 2) continue;
                const int mr = qp::imagr(g);
                std::complex<float> c[9];
                // The nine basis coefficients lie in two runs around parameter 12, which is the
                // phase handed to atom_lines.
                const int idx[9] = {6, 7, 8, 9, 10, 11, 13, 14, 15};
                for (int b = 0; b < 9; ++b) {
                    const float v = qp::xl(g, idx[b]);
                    // A coefficient flagged in icompl is purely imaginary. The bound on b comes
                    // first so that icompl is not read beyond NBASIS.
                    c[b] = b + 1 <= qp::NBASIS && qp::icompl(b + 1, phase) != 0 ? std::complex<float>(0.0f, v)
                                                                             : std::complex<float>(v, 0.0f);
                }
                for (int k = 1; k <= std::min(qp::mltg(phase), group.multiplicity); ++k) {
                    const auto& op = group.operators(k);
                    m3::vec3_sp pk{};
                    for (int i = 1; i <= 3; ++i)
                        pk(i) = op.rot(i, 1) * p(1) + op.rot(i, 2) * p(2) + op.rot(i, 3) * p(3) + op.tr(i);
                    // Packing removes the blanks of the padded label and of the i3 number: "Fe1"
                    // with k = 2 gives "Fe1_2".
                    const std::string nm = su::pack_string(label + "_" + ktr::format("(i3)", k));
                    m3::vec3_sp fr{}, fi{};
                    // The moment is the sum of coefficient times basis vector. A flagged value of
                    // 2 on a real component 1 gives 2i, which adds to fi alone. Outside the array
                    // bounds the sum is left out and the copy is written with a zero moment.
                    if (mr >= 1 && mr <= qp::NIREPS && k <= qp::N_EQ)
                        for (int b = 1; b <= std::min(qp::n_bas(phase), 9); ++b)
                            for (int i = 1; i <= 3; ++i) {
                                const std::complex<float> f =
                                    c[b - 1] * std::complex<float>(qp::basr(i, b, mr, k), qp::basi(i, b, mr, k));
                                fr(i) += f.real();
                                fi(i) += f.imag();
                            }
                    atom_lines(unit, ktr::padded(nm, 15), s, pk, envelope, qp::ikv(g), 1, times(m, fr), times(m, fi),
                               qp::xl(g, 12), t);
                }
                continue;
            }
            m3::vec3_sp yr{}, yi{};
            if (qp::jhelix(phase) == 2) {
                const float al = qp::xl(g, 8) * 0.017453292f, be = qp::xl(g, 9) * 0.017453292f,
                            ga = qp::xl(g, 10) * 0.017453292f;
                // From angles in degrees, u and v are perpendicular unit vectors: v is u with al
                // advanced by 90 degrees. All angles zero give u = (1,0,0) and v = (0,1,0).
                const m3::vec3_sp u{std::cos(be) * std::cos(ga) * std::cos(al) - std::sin(be) * std::sin(al),
                                    std::sin(be) * std::cos(ga) * std::cos(al) + std::cos(be) * std::sin(al),
                                    -std::sin(ga) * std::cos(al)};
                const m3::vec3_sp v{-std::cos(be) * std::cos(ga) * std::sin(al) - std::sin(be) * std::cos(al),
                                    std::cos(be) * std::cos(al) - std::sin(be) * std::cos(ga) * std::sin(al),
                                    std::sin(ga) * std::sin(al)};
                m3::vec3_sp mu{}, mv{};
                for (int i = 1; i <= 3; ++i) {
                    mu(i) = qp::xl(g, 6) * u(i);
                    mv(i) = qp::xl(g, 7) * v(i);
                }
                // The helix is built on orthonormal axes; orth and the cell edges turn it into
                // components along the cell axes, the basis in which m acts. The domain rotation
                // therefore has to come after this step.
                const m3::vec3_sp cu = times(orth, mu), cv = times(orth, mv);
                for (int i = 1; i <= 3; ++i) {
                    yr(i) = abc(i) * cu(i);
                    yi(i) = abc(i) * cv(i);
                }
            } else if (qp::jbt(phase) == -1) {
                qm_math::spherx_mat(qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8), orth, abc, yr);
                qm_math::spherx_mat(qp::xl(g, 9), qp::xl(g, 10), qp::xl(g, 11), orth, abc, yi);
            } else {
                // Here the parameters already are the components and need no conversion.
                yr = m3::vec3_sp{qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8)};
                yi = m3::vec3_sp{qp::xl(g, 9), qp::xl(g, 10), qp::xl(g, 11)};
            }
            atom_lines(unit, label, s, p, envelope, qp::ikv(g), qp::imagr(g), times(m, yr), times(m, yi), qp::xl(g, 12), t);
        }
        ktr::write_line(unit, "}");
        // Closed within the loop, so that a unit is held only while its own domain is written.
        ktr::close_unit(unit);
    }
}

} // namespace qm_final_calc_out
