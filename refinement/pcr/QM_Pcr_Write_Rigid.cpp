// read_pcr_mod: the atom records of a rigid-body phase as the control file
// gives them.  The run holds the group angles in radians (the set-up turns
// those of atoms with DEG > 0 from degrees); the file gets them in degrees
// again, converted in copies: the data model keeps its radians for the rest
// of the run (a file written in mid-run, or twice, shows the same degrees).
#include <array>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

using namespace quelmark_params;

namespace {

constexpr double to_deg = 57.29577951308232;

// The values of slots 1 .. 16 of atom g as the file shows them: the angles
// in degrees when DEG > 0 (the group angles of a first atom, the internal
// angles by KIND).
std::array<float, 17> file_values(int g, bool first) {
    std::array<float, 17> v{};
    for (int k = 1; k <= 16; ++k) v[static_cast<std::size_t>(k)] = xl(g, k);
    if (ikv(g) <= 0) return v;
    auto deg = [&](int k) { v[static_cast<std::size_t>(k)] = static_cast<float>(v[static_cast<std::size_t>(k)] * to_deg); };
    if (first) {
        deg(7);
        deg(8);
        deg(15);
    }
    const int kind = imagr(g);
    if (kind == 0 || kind == 3) {
        deg(10);
        deg(11);
    } else if (kind == 2) {
        deg(10);
    }
    return v;
}

} // namespace

void write_rigid_body(pcr_text& out, int iph, int offset) {
    out.line("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
    bool zmatrix = false;
    for (int g = offset + 1; g <= offset + natom(iph); ++g) zmatrix = zmatrix || std::lround(std::fabs(xl(g, 6))) == 4;
    out.line(zmatrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                     : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
    const std::array<float, 5> f = atom_records::factors(iph);
    auto code = [](int g, int k) { return atom_records::file_code_of(g, k); };
    for (int g = offset + 1; g <= offset + natom(iph); ++g) {
        out.context = "atom " + atext(g).trimmed() + " of phase " + i0(iph);
        const bool first = is_first(atext(g).view());
        const bool free_atom = is_free(atext(g).view());
        const int kind = imagr(g);
        const bool deg = ikv(g) > 0;
        // The widths of slots 9 .. 16: three decimals for the angles in
        // degrees, five for lengths (and for every value in radians).
        auto angle = [&](int k) {
            if (!deg) return false;
            if (k == 10) return kind == 0 || kind == 2 || kind == 3;
            if (k == 11) return kind == 0 || kind == 3;
            return false;
        };
        const std::array<float, 17> v = file_values(g, first);
        auto val = [&](int k) { return v[static_cast<std::size_t>(k)]; };
        if (first) {
            pcr_record r = out.rec();
            r.a(atext(g).view()).x(1).a(ntyp(g).view()).x(2);
            for (int k = 1; k <= 8; ++k) r.f(val(k), 9, deg && k >= 7 ? 3 : 5);
            r.i(sp_pointers(g), 3).x(2).t(atm_info(g).view());
            r.slash().x(13);
            for (int k = 1; k <= 8; ++k) r.f(code(g, k), 9, 2);
            r.slash().x(4);
            for (int k = 9; k <= 16; ++k) {
                const float x = k >= 12 && k <= 16 ? val(k) * f[static_cast<std::size_t>(k - 12)] : val(k);
                r.f(x, 9, angle(k) || (deg && k >= 15) ? 3 : 5);
            }
            r.i(ikv(g), 6).i(kind, 6);
            r.slash().x(4);
            for (int k = 9; k <= 15; ++k) r.f(code(g, k), 9, 2);
            r.end();
        } else if (free_atom) {
            pcr_record r = out.rec();
            r.a(atext(g).view()).x(1).a(ntyp(g).view()).x(2);
            for (int k = 1; k <= 5; ++k) r.f(xl(g, k) * f[static_cast<std::size_t>(k - 1)], 9, 5);
            r.x(20).is({n_t(g), 0, 0, sp_pointers(g)}, 3).x(2).t(atm_info(g).view());
            r.slash().x(13);
            for (int k = 1; k <= 5; ++k) r.f(code(g, k), 9, 2);
            r.end();
            const int nt = n_t(g);
            if (nt == 2) atom_records::slots(out, g, 13, 6, 4, 9, 5, 9, 2);
            if (std::abs(nt) == 4 || std::abs(nt) == 5) atom_records::form_factors(out, g);
            // The reader takes the betas of N_t 5 only (not of -5).
            if (nt == 5) atom_records::slots(out, g, 13, 6, 4, 9, 5, 10, 2, " <- Betas 11,22,33,12,13,21");
        } else {
            pcr_record r = out.rec();
            r.a(atext(g).view()).x(1).a(ntyp(g).view()).x(2);
            for (int k = 1; k <= 5; ++k) r.f(xl(g, k), 9, 5);
            r.x(8).is({static_cast<int>(std::lround(xl(g, 6))), static_cast<int>(std::lround(xl(g, 7))),
                       static_cast<int>(std::lround(xl(g, 8)))},
                      4);
            r.x(7).i(sp_pointers(g), 3).x(2).t(atm_info(g).view());
            r.slash().x(13);
            for (int k = 1; k <= 5; ++k) r.f(code(g, k), 9, 2);
            r.slash().x(4);
            for (int k = 9; k <= 11; ++k) r.f(val(k), 9, angle(k) ? 3 : 5);
            r.slash().x(4);
            for (int k = 9; k <= 11; ++k) r.f(code(g, k), 9, 2);
            r.end();
        }
    }
}

} // namespace read_pcr_mod
