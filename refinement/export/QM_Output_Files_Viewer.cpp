// qm_output_files: the viewer files of single modes and irreducible
// representations of a phase described by symmetry modes, and the VESTA
// file of a representation (see QM_Output_Files.h).  The viewer file shows
// the atoms displaced by the mode alone, or at their reference positions
// with the displacement drawn as an arrow of e = 10 a_k d_k (tenths of an
// angstrom along each edge); the VESTA file imports the parent structure
// (CODE_parent.cif) and draws the same arrows.
#include "export/QM_Output_Files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes_Walk.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "export/QM_Util_Out_Studio.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_output_files {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace uo = qm_util_out;

namespace {

constexpr int listing = 7;
// The colour names of these files: the table of the viewer file without
// its last entry (SKYBLUE).
constexpr int mode_colours = 19;
constexpr std::string_view no_moment = "  0.00000  0.00000  0.00000    0.00000";
constexpr std::string_view default_bounds = "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";


// Opens the file on a free unit, replacing it; a file that cannot be
// created is named in the listing and stops the run (the stop closes and
// so keeps every file already written).
int open_or_stop(const std::string& file, std::string_view what) {
    const int unit = ktr::find_free_unit(40, 499);
    const int st = unit > 0 ? ktr::open_unit(unit, file, "replace", "rewind", "formatted", "write") : -1;
    if (st == 0) return unit;
    const std::string why = " => The " + std::string(what) + " " + file + " cannot be written: " +
                            (unit > 0 ? ktr::iostat_message(st) : std::string("no free unit"));
    if (ktr::unit_opened(listing)) ktr::write_line(listing, why);
    qi::output_failed = true;
    qi::stop_cond(why, 1);
    return -1;
}

// One record without its trailing blanks (a blank record as one blank).
void put(int unit, std::string_view text) {
    const std::string_view t = ktr::trim_view(text);
    ktr::write_line(unit, t.empty() ? std::string_view(" ") : t);
}

// The value alone in the compact form of setnum_std (a blank before it
// unless it is negative).
std::string coordinate(float v) {
    std::string t(40, ' ');
    su::setnum_std(v, 0.0f, t);
    return ktr::trim(t);
}

// The moment part of an operator symbol: the rotation letters as u, v, w
// without the translation ("-x+1/2,y,-z" gives "-u,v,-w").
std::string rotation_text(std::string_view symbol) {
    std::string t(ktr::substr(symbol, 1, 40));
    for (char& c : t) {
        if (c == '+' || c == '/' || (c >= '1' && c <= '9')) c = ' ';
        else if (c == 'x') c = 'u';
        else if (c == 'y') c = 'v';
        else if (c == 'z') c = 'w';
    }
    t = su::pack_string(t);
    t = ktr::trim(t);
    for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] == '-' && (k + 1 == t.size() || t[k + 1] == ',')) t[k] = ' ';
    return ktr::trim(su::pack_string(t));
}

std::string op_symbol(const krsl_crystallographic_symmetry::space_group_type& g, int l) {
    std::string sym(50, ' ');
    if (g.op_symbols.allocated() && l <= g.op_symbols.ubound()) sym = g.op_symbols(l).view();
    else if (g.operators.allocated() && l <= g.operators.ubound())
        krsl_crystallographic_symmetry::symmetry_symbol_op(g.operators(l), sym);
    return sym;
}

// The species of an atom: of a magnetic atom the element of its magnetic
// form-factor type, of any other its type unchanged.
std::string mode_species(int g) {
    if (qp::n_t(g) == 1 || qp::n_t(g) == 3) return uo::chemical_symbol(qp::ntyp(g).view(), true);
    return ktr::padded(qp::ntyp(g).view(), 4);
}

} // namespace

// A path separator in a label becomes "_", so that a label cannot put the
// file into another folder.
std::string mode_file_label(std::string_view label) {
    std::string s = ktr::trim(label);
    for (char& c : s)
        if (c == '/' || c == '\\') c = '_';
    return s;
}

mode_vectors_type write_mode_viewer_file(int n, const mode_picture_type& picture, std::vector<std::string>& colours) {
    mode_vectors_type out;
    const int offset = quelmark_codes::atom_offset(n);
    const int natoms = static_cast<int>(picture.draw.size());
    colours.resize(static_cast<std::size_t>(natoms), "   0   0 255");
    const bool shubnikov = qp::gshubnikov(n);
    const std::string file = picture.mode > 0 ? qi::output_name(qi::output_kind::mode_viewer, 0, n, 0,
                                                                 ktr::format("(i0)", picture.mode))
                                              : qi::output_name(qi::output_kind::irrep_viewer, 0, n, 0,
                                                                 mode_file_label(picture.irrep));
    const int unit = open_or_stop(file, "viewer file");
    if (unit < 0) return out;

    if (picture.mode > 0)
        ktr::write_fmt(unit, "(a,i3,a,f10.5)", "!Title: Structure corresponding to the single mode #", picture.mode,
                       " with amplitude " + qp::namef(n, picture.mode).trimmed() + " :", picture.amplitude);
    else
        put(unit, "!Title: Structure corresponding to the single Irreducible representation:" + ktr::trim(picture.irrep));
    const auto& g = qp::spgr(n);
    if (!shubnikov) {
        put(unit, "SPACEG " + ktr::padded(g.hm_symbol.view(), 20));
    } else {
        put(unit, "! Symmetry operators of the Shubnikov Group " + qp::mspg(n).bns_symbol.trimmed());
        for (int s = 1; s <= g.multiplicity; ++s) put(unit, "SYMM  " + ktr::trim(op_symbol(g, s)));
        put(unit, "!");
    }
    const auto& cell = qp::cellp(n);
    put(unit, ktr::format("(a,3f11.5,3f11.4)", "CELL ", cell.cell_par(1), cell.cell_par(2), cell.cell_par(3),
                          cell.cell_ang(1), cell.cell_ang(2), cell.cell_ang(3)));
    put(unit, "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
    for (int j = 1; j <= natoms; ++j) {
        const int gi = offset + j;
        int colour = 0;
        const std::string text = uo::atom_viewer_text(qp::atm_info(gi).view(), true, mode_colours, &colour);
        if (colour > 0) {
            const auto& c = uo::studio_colours[static_cast<std::size_t>(colour - 1)];
            colours[static_cast<std::size_t>(j - 1)] =
                ktr::format("(3i4)", static_cast<int>(std::lround(c.red * 255.0f)),
                            static_cast<int>(std::lround(c.green * 255.0f)), static_cast<int>(std::lround(c.blue * 255.0f)));
        }
        std::string line = "Atom " + ktr::padded(qp::atext(gi).view(), 6) + " " + mode_species(gi);
        const std::size_t cols[3] = {16, 28, 40};
        for (std::size_t c = 0; c < 3; ++c) {
            line.resize(cols[c], ' ');
            line += coordinate(picture.draw[static_cast<std::size_t>(j - 1)][c]);
        }
        put(unit, ktr::trim(line) + "  " + ktr::trim(text));
        const std::string_view info = qp::atm_info(gi).view();
        if (ktr::trim_view(info).empty()) continue;
        const std::string upper = su::u_case(info);
        for (std::string_view key : {"BOND", "CONN", "POLY"}) {
            const int p = ktr::index(upper, key);
            if (p > 0) put(unit, ktr::substr(info, p, 80));
        }
    }
    put(unit, "! ");
    put(unit, "  ");

    if (picture.arrows) {
        // The arrows e = 10 a_k d_k and their scale.
        std::vector<std::array<float, 3>> e(static_cast<std::size_t>(natoms));
        float largest = 0.0f;
        for (int j = 0; j < natoms; ++j)
            for (int k = 0; k < 3; ++k) {
                e[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                    10.0f * qp::savec(n, k + 1, 1) * picture.d[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                largest = std::max(largest, std::fabs(e[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)]));
            }
        out.arrow_scale = largest > 0.0f ? 1.2f / largest : 1.0f;
        // The symmetry texts: operators without centring translations (twice
        // as many for a centrosymmetric group), all of them for a Shubnikov
        // phase.
        const int count = shubnikov ? g.multiplicity : g.numops * (g.centred == 0 ? 2 : g.centred);
        const auto& mg = qp::mspg(n);
        float mmax = 0.0f;
        if (shubnikov && qp::mom_ph.allocated())
            for (long a = 1; a <= qp::mom_ph.ubound(2); ++a)
                for (int c = 1; c <= 3; ++c) mmax = std::max(mmax, std::fabs(qp::mom_ph(c, a, n)));
        put(unit, "arrow_disp");
        put(unit, "{");
        put(unit, shubnikov ? std::string("LATTICE  P") : "LATTICE " + std::string(g.lattice_letter.view()));
        put(unit, "K   0.0   0.0   0.0");
        for (int l = 1; l <= count; ++l) {
            const std::string sym = op_symbol(g, l);
            put(unit, "SYMM " + ktr::padded(sym, 50));
            put(unit, "MSYM " + rotation_text(sym) + ", 0.0");
            if (shubnikov) {
                const std::string m = mg.moment_operator_symbols.allocated() && l <= mg.moment_operator_symbols.ubound()
                                          ? mg.moment_operator_symbols(l).trimmed()
                                          : std::string("u,v,w");
                put(unit, "MSYM " + m + ", 0.0");
            }
        }
        int magnetic = 0;
        for (int j = 1; j <= natoms; ++j) {
            const int gi = offset + j;
            const auto& ej = e[static_cast<std::size_t>(j - 1)];
            std::string line = "MATOM " + std::string(qp::atext(gi).view()) + " " + mode_species(gi);
            line.resize(17, ' ');
            line += ktr::format("(3f10.5)", qp::xl(gi, 1), qp::xl(gi, 2), qp::xl(gi, 3));
            put(unit, ktr::format("(a,f8.4)", ktr::trim(line) + "   Scale ", out.arrow_scale));
            put(unit, ktr::format("(a,3f10.5,a)", "SKP    1   1     ", ej[0], ej[1], ej[2], no_moment));
            if (picture.mode == 0) {
                const int v = static_cast<int>(out.vector_lines.size()) + 1;
                // (i3,3f10.5,2i3), a number that i3 cannot hold with all its
                // digits after a blank (VESTA reads the fields by blanks).
                out.vector_lines.push_back(krsl_io_formats::cif_integer_field(v, 3) +
                                           ktr::format("(3f10.5,i3)", ej[0], ej[1], ej[2], 1) +
                                           krsl_io_formats::cif_integer_field(j, 3));
                out.style_lines.push_back(
                    krsl_io_formats::cif_integer_field(v, 3) +
                    ktr::format("(f7.3,a,i3)", 0.3f, ktr::trim(colours[static_cast<std::size_t>(j - 1)]), 2));
            }
            if (shubnikov) {
                if (qp::n_t(gi) == 1 || qp::n_t(gi) == 3) {
                    ++magnetic;
                    float m[3] = {0.0f, 0.0f, 0.0f};
                    if (mmax > 0.0f && magnetic <= qp::mom_ph.ubound(2))
                        for (int c = 1; c <= 3; ++c) m[c - 1] = qp::mom_ph(c, magnetic, n) / mmax;
                    put(unit, ktr::format("(a,3f10.5,a)", "SKP    1   2     ", m[0], m[1], m[2], no_moment));
                } else {
                    put(unit, "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
                }
            }
        }
        put(unit, "}");
    }
    ktr::close_unit(unit);
    return out;
}

void write_vesta_modes_file(const std::string& file_root, const std::vector<std::string>& vector_lines,
                            const std::vector<std::string>& style_lines, int vector_count, float arrow_scale,
                            int phase_number) {
    const int ph = phase_number > 0 ? phase_number : 1;
    std::string root = ktr::trim(file_root);
    if (phase_number > 0) root += ktr::format("(i0)", phase_number);
    const std::string file = root + ".vesta";

    // Bounds, bonds and polyhedra from the texts of the mode phase.
    const std::string_view cel = qp::cel_info(ph).view();
    const std::string ucel = su::u_case(cel);
    std::string bounds(default_bounds);
    if (const int b = ktr::index(ucel, "BOX"); b > 0) {
        const int c = ktr::index(ucel, "MULTCELL");
        bounds = std::string(ktr::substr(cel, b + 3, c > 0 ? c - 1 : 80));
    }
    const int offset = quelmark_codes::atom_offset(ph);
    const int natoms = qp::natom(ph);
    std::vector<std::string> bonds, poly(static_cast<std::size_t>(std::max(natoms, 0)), "  ");
    int polys = 0;
    for (int i = 1; i <= natoms; ++i) {
        const std::string_view info = qp::atm_info(offset + i).view();
        if (ktr::trim_view(info).empty()) continue;
        const std::string upper = su::u_case(info);
        if (const int c = ktr::index(upper, "CONN"); c > 0) {
            // The bond runs to the end of the text or to a later POLY or
            // BOND instruction of it, which is no part of the bond record.
            int stop = 80;
            for (std::string_view key : {"POLY", "BOND"})
                if (const int k = ktr::index(upper.substr(static_cast<std::size_t>(c + 3)), key); k > 0)
                    stop = std::min(stop, c + 3 + k - 1);
            std::string rest = ktr::adjustl(ktr::substr(info, c + 4, stop));
            const std::size_t b1 = rest.find(' ');
            const std::string e1 = ktr::padded(rest.substr(0, b1), 2);
            rest = b1 == std::string::npos ? std::string() : ktr::adjustl(rest.substr(b1));
            const std::size_t b2 = rest.find(' ');
            const std::string e2 = b2 == std::string::npos ? rest + " " : rest.substr(0, b2 + 1);
            rest = b2 == std::string::npos ? std::string() : rest.substr(b2 + 1);
            bonds.push_back(ktr::padded(e1 + "  " + e2 + "  " + rest, 80));
        }
        if (const int p = ktr::index(upper, "POLY"); p > 0) {
            poly[static_cast<std::size_t>(i - 1)] = ktr::padded(ktr::adjustl(ktr::substr(info, p + 4, 80)), 2);
            polys = 1;
        }
    }
    auto bond_poly = [&](const std::string& bond) {
        const std::string first = ktr::trim(ktr::padded(bond.substr(0, bond.find(' ')), 2));
        for (const std::string& e : poly)
            if (!first.empty() && ktr::trim(e) == first) return 1;
        return 0;
    };

    const int unit = open_or_stop(file, "VESTA file");
    if (unit < 0) return;
    for (std::string_view l : {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE"}) put(unit, l);
    put(unit, "  Symmetry Modes: " + ktr::trim(file_root));
    put(unit, " ");
    put(unit, "IMPORT_STRUCTURE");
    put(unit, ktr::trim(qi::filenam.view()) + "_parent.cif");
    for (std::string_view l : {" ", "IMPORT_DENSITY 1", " ", "BOUND"}) put(unit, l);
    put(unit, bounds);
    put(unit, "  0   0   0   0  0");
    put(unit, "SBOND");
    for (std::size_t k = 0; k < bonds.size(); ++k)
        put(unit, krsl_io_formats::cif_integer_field(static_cast<int>(k) + 1, 3) +
                      ktr::format("(a,5i3)", "  " + ktr::trim(bonds[k]), 0, 1, bond_poly(bonds[k]), 0, 1));
    put(unit, "  0 0 0 0");
    put(unit, " ");
    put(unit, "VECTR");
    const int count = std::min({vector_count, static_cast<int>(vector_lines.size()), static_cast<int>(style_lines.size())});
    for (int v = 0; v < count; ++v) {
        // The line (i3,3f10.5,2i3): its last field is the atom number.  A
        // number beyond i3 stands whole after a blank, which widens its
        // field and moves the fields after it.
        const std::string& given = vector_lines[static_cast<std::size_t>(v)];
        const std::size_t first_end = given.find(' ', given.find_first_not_of(' '));
        const std::size_t wider = first_end != std::string::npos && first_end > 3 ? first_end - 3 : 0;
        const std::string line = ktr::padded(given, std::max<std::size_t>(given.size(), 39 + wider));
        int atom = 0;
        ktr::read_free(line.substr(36 + wider), atom);
        put(unit, line.substr(0, 36 + wider));
        put(unit, krsl_io_formats::cif_integer_field(atom, 3) + "  0  0  0  0");
        put(unit, "  0  0  0  0  0");
    }
    put(unit, "  0  0  0  0  0");
    put(unit, " ");
    put(unit, "VECTT");
    for (int v = 0; v < count; ++v) put(unit, style_lines[static_cast<std::size_t>(v)]);
    put(unit, "  0  0  0  0  0");
    put(unit, " ");
    for (std::string_view l : {"STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0"}) put(unit, l);
    put(unit, ktr::format("(a,i1)", "POLYS  ", polys));
    put(unit, ktr::format("(a,f10.5)", "VECTS  ", arrow_scale));
    ktr::close_unit(unit);
}

} // namespace qm_output_files
