// quelmark_to_cif::write_vesta_file: the project file of the outside viewer
// VESTA (Momma and Izumi, J. Appl. Cryst. 44 (2011) 1272), format version
// 3.1.9, that imports a CIF or magnetic CIF of the run and adds what a CIF
// cannot carry: the drawing boundary, bond searches, polyhedra, the style
// and the length of the moment arrows (see QM_CIF_Mcif.h).
#include "cif/QM_CIF_Mcif.h"

#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// The text from position `from` (0-based) on, left-adjusted.
std::string left_from(const std::string& text, std::size_t from) {
    if (from >= text.size()) return {};
    const std::size_t b = text.find_first_not_of(' ', from);
    return b == std::string::npos ? std::string() : text.substr(b);
}

// The first word of a text, cut to two characters, without trailing blanks.
std::string species_of(const std::string& text) {
    const std::string t = left_from(text, 0);
    return ktr::trim(t.substr(0, std::min(t.find(' '), std::size_t(2))));
}

struct drawing_type {
    std::vector<std::string> bonds;     // the SBOND entries
    std::vector<std::string> polyhedra; // species of each atom (blank without POLY)
    bool polys = false;
};

// The bond searches (CONN) and polyhedra (POLY) asked for in the texts of
// the atoms of phase 1.
drawing_type drawing() {
    drawing_type d;
    for (int i = 1; i <= qp::natom(1); ++i) {
        std::string text(qp::atm_info(i).view());
        d.polyhedra.emplace_back();
        if (ktr::trim(text).empty()) continue;
        const std::string upper = su::u_case(text);
        const std::size_t conn = upper.find("CONN");
        if (conn != std::string::npos) {
            std::string cmd = left_from(text, conn + 4);
            const std::size_t blank = cmd.find(' ');
            std::string elem = cmd.substr(0, std::min(blank, std::size_t(2)));
            elem.resize(2, ' ');
            cmd = blank == std::string::npos ? std::string() : left_from(cmd, blank);
            const std::size_t p = cmd.find(' ');
            const std::string head = p == std::string::npos ? cmd : cmd.substr(0, p + 1);
            const std::string tail = p == std::string::npos ? std::string() : cmd.substr(p + 1);
            d.bonds.push_back(ktr::trim(elem + "  " + head + "  " + tail));
        }
        const std::size_t poly = upper.find("POLY");
        if (poly != std::string::npos) {
            d.polyhedra.back() = ktr::trim(left_from(text, poly + 4).substr(0, 2));
            d.polys = true;
        }
    }
    return d;
}

bool polyhedron_flag(const std::string& entry, const drawing_type& d) {
    const std::string first = species_of(entry);
    for (const std::string& s : d.polyhedra)
        if (s == first) return true;
    return false;
}

std::string pattern_tail() { return "_" + phase_number_text(qp::n_pat_plot); }

} // namespace

void write_vesta_file(bool magnetic, std::optional<int> phase, std::optional<std::string_view> structure,
                      std::optional<float> scale) {
    const std::string code = qi::filenam.trimmed();
    const std::string base = code + (phase ? phase_number_text(*phase) : std::string());
    std::string import;
    if (structure) import = ktr::trim(*structure);
    else if (magnetic) import = base + ".mcif";
    else if (qp::n_patt == 1) import = base + ".cif";
    else import = code + pattern_tail() + ".cif";
    const int unit =
        open_output(phase ? qi::output_name(qi::output_kind::phase_vesta, 0, *phase) : qi::output_name(qi::output_kind::vesta), 0,
                    "VESTA file");
    auto put = [unit](std::string_view r) { ktr::write_line(unit, r); };
    put("#VESTA_FORMAT_VERSION 3.1.9");
    put(" ");
    put(" ");
    put("CRYSTAL");
    put("TITLE");
    const std::string title(qp::title.view());
    put("  " + ktr::trim(title.size() > 4 ? title.substr(4) : std::string()));
    put(" ");
    put("IMPORT_STRUCTURE");
    put(import);
    if (!magnetic) {
        std::string grid;
        if (qp::itypdata(1, 1) == 2) grid = code + "_dens.pgrid";
        else if (qp::n_patt == 1 && qp::s_format) grid = code + ".pgrid";
        else grid = code + pattern_tail() + ".pgrid";
        // Only a grid the run has written is imported (the density of
        // flipping-ratio data): a name of a file that is not there makes
        // the viewer refuse the whole file.
        if (qi::density_grid_written.trimmed() == grid) {
            put(" ");
            put("IMPORT_DENSITY 1");
            put("+1.000000E+000 " + grid);
        }
    }
    put(" ");
    put("BOUND");
    const std::string info(qp::cel_info(1).view());
    const std::size_t box = su::u_case(info).find("BOX");
    put(box != std::string::npos ? ktr::trim(info.substr(box + 3))
                                 : std::string("    -0.1      1.1      -0.1      1.1      -0.1     1.1 "));
    put("  0   0   0   0  0");
    put("SBOND");
    const drawing_type d = drawing();
    for (std::size_t j = 0; j < d.bonds.size(); ++j)
        // The entry number in i3, all its digits after a blank from 1000 on.
        put(krsl_io_formats::cif_integer_field(static_cast<int>(j + 1), 3) +
            ktr::format("(a,5i3)", "  " + d.bonds[j], 0, 1, polyhedron_flag(d.bonds[j], d) ? 1 : 0, 0, 1));
    put("  0 0 0 0");
    put(" ");
    put("STYLE");
    put("MODEL   2  1  0");
    put("SURFS   0  1  1");
    put("SECTS  96  0");
    put(ktr::format("(a,i1)", "POLYS  ", d.polys ? 1 : 0));
    if (scale) put(ktr::format("(a,f10.5)", "VECTS  ", *scale));
    ktr::flush_unit(unit);
    ktr::close_unit(unit);
}

} // namespace quelmark_to_cif
