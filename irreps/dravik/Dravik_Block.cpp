// The block file (.qm): per site and representation the lines that a
// magnetic phase of the refinement program's control file takes as they
// stand: the space-group line, the counts, the indicators of the
// coefficients and, per atom, the operator that generates it from the first
// atom with the real (BASR) and imaginary (BASI) parts of the basis
// functions on it.
#include <algorithm>
#include <cmath>
#include <string>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace sv = symmetry_var;
namespace kp = karep_proc;

std::string basis_line(const basis_set_type& b, int j, bool imaginary, bool* separated) {
    std::string line = imaginary ? "BASI" : "BASR";
    std::size_t column = 5; // next field starts after this column (0-based: column 6 is index 5)
    if (separated) *separated = true;
    for (int n = 1; n <= b.count(); ++n) {
        float v[3];
        for (int c = 1; c <= 3; ++c) {
            const auto z = b.at(n, j, c);
            v[c - 1] = imaginary ? z.imag() : z.real();
        }
        const bool integral = mg::zbelongv({v[0], v[1], v[2]});
        if (line.size() < column) line.resize(column, ' ');
        // Value by value, as (3i3) or (3f8.4) would write them; a value whose
        // text fills its whole width (or overflows it) is not read apart
        // from the value before it.
        for (const float x : v) {
            const std::string text =
                integral ? ktr::format("(i3)", static_cast<int>(std::lround(x))) : ktr::format("(f8.4)", x);
            if (separated && (text.empty() || text[0] != ' ')) *separated = false;
            line += text;
        }
        column += integral ? 10 : 25;
    }
    return ktr::trim(line);
}

bool write_block(int isite, int nu, const basis_set_type& b, std::string_view warning, int expected,
                 bool atom_list) {
    const int u = block_unit;
    const int m = sv::mult(isite);
    if (atom_list) {
        ktr::write_fmt(u, sv::site_heading_format(isite), "                 X       Y       Z           for site: ", isite);
        for (int j = 1; j <= m; ++j)
            ktr::write_fmt(u, "(a,a8,a,3f8.4,2a)", " -> ", sv::atom(j, isite), ": ", sv::x(1, j, isite),
                           sv::x(2, j, isite), sv::x(3, j, isite), "  : ", sv::symstr(j, isite));
    }
    ktr::write_line(u, "");
    ktr::write_fmt(u, "(3(a,i3),a)", " => Basis functions of Representation IRrep(", nu, ") of dimension ",
                   kp::idim(nu), " contained", sv::ia(nu), " times in GAMMA");
    ktr::write_fmt(u, isite < 100 ? "(2(a,i2))" : "(a,i2,a,i3)", "    Representation number    : ", nu, " for Site: ",
                   isite);
    if (kp::full_irreps)
        ktr::write_fmt(u, "(a,i2,/)", "    Expected number of basis functions (Dim*N_times/Nk_star): ", expected);
    const int nbas = b.count();
    ktr::write_fmt(u, "(a,i2)", "    Number of basis functions: ", nbas);
    if (!warning.empty()) ktr::write_line(u, warning);

    // The basis lines first: a line the control-file reader cannot take
    // whole refuses the block (the functions stay in the listing).
    std::vector<std::string> basr, basi;
    for (int j = 1; j <= m; ++j) {
        bool real_separated = true, imaginary_separated = true;
        basr.push_back(basis_line(b, j, false, &real_separated));
        basi.push_back(basis_line(b, j, true, &imaginary_separated));
        const std::size_t longest = std::max(basr.back().size(), basi.back().size());
        std::string message;
        if (longest > max_basis_line)
            message = ktr::format("(a,i0,a,i0,a,i0,a,i0,a,i0,a)", " => The block of Representation IRrep(", nu,
                                  ") for Site ", isite, " is not written: the basis-function line of atom ", j,
                                  " needs ", static_cast<int>(longest), " columns, more than the ",
                                  static_cast<int>(max_basis_line),
                                  " that the control file takes; the functions are in the listing");
        else if (!real_separated || !imaginary_separated)
            message = ktr::format("(a,i0,a,i0,a,a,a,i0,a)", " => The block of Representation IRrep(", nu,
                                  ") for Site ", isite, " is not written: a value on the ",
                                  real_separated ? "BASI" : "BASR", " line of atom ", j,
                                  " fills its whole field, so that the numbers of the line would not"
                                  " be read apart; the functions are in the listing");
        if (!message.empty()) {
            ktr::write_line(u, "");
            ktr::write_line(u, message);
            ktr::write_line(console, message);
            return false;
        }
    }

    ktr::write_line(u, "");
    ktr::write_line(u, " ----- Block-of-lines for PCR start just below this line");
    ktr::write_line(u, lat_type.str() + " -1" + std::string(27, ' ') + "<--Space group symbol for hkl generation");
    ktr::write_line(u, "! Nsym   Cen  Laue Ireps N_Bas ");
    ktr::write_fmt(u, "(5i6)", m, 1, 1, -1, nbas);
    ktr::write_line(u, "! Real(0)-Imaginary(1) indicator for Ci");
    if (nbas == 0) ktr::write_line(u, "");
    for (int first = 1; first <= nbas; first += 9) {
        std::string line;
        for (int n = first; n <= std::min(nbas, first + 8); ++n) line += ktr::format("(i3)", 0);
        ktr::write_line(u, line);
    }
    for (int j = 1; j <= m; ++j) {
        ktr::write_fmt(u, "(a,a)", "SYMM ", sv::symms(j, isite));
        ktr::write_line(u, basr[static_cast<std::size_t>(j - 1)]);
        ktr::write_line(u, basi[static_cast<std::size_t>(j - 1)]);
    }
    return true;
}

void write_block_end() { ktr::write_line(block_unit, " ----- End-of-block of lines for PCR "); }

} // namespace mod_dravik
