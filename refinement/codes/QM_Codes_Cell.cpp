// quelmark_codes::cell_const: the constraints of the crystal system on the
// cell of a phase and on its refinement codes, and the reciprocal metric of
// the constrained cell.
#include <cmath>
#include <cstdlib>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Cellx.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"

namespace quelmark_codes {

using namespace quelmark_params;

namespace {

// A code that names no parameter yet gets the next number, multiplier 1.
void number_code(float& code, int& running_maximum) {
    if (code_number(code) == 0 && std::fabs(code) >= 0.01f) {
        ++running_maximum;
        code = 10.0f * static_cast<float>(running_maximum) + 1.0f;
    }
}

// The unique axis of a monoclinic setting code ("b1", "-c1", "c3"): 'a',
// 'b', 'c', or 0 when the code names none.
char unique_axis(std::string_view setting) {
    std::string_view s = krsl_text_records::trim_view(setting);
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    if (s.empty()) return 0;
    const char c = static_cast<char>(s[0] | 0x20); // either case
    return c == 'a' || c == 'b' || c == 'c' ? c : 0;
}

} // namespace

void cell_const(int iph, int ipat, int* running_maximum) {
    float& ca = apar(iph, 6, ipat);
    float& cb = apar(iph, 7, ipat);
    float& cc = apar(iph, 8, ipat);
    float& cd = apar(iph, 9, ipat);
    float& ce = apar(iph, 10, ipat);
    float& cf = apar(iph, 11, ipat);
    if (running_maximum) number_code(ca, *running_maximum);

    switch (numspg(iph)) {
    case 2:
        switch (unique_axis(spgr(iph).setting_choice.view())) {
        case 'b':
            cellx::alpha = cellx::gamma = 90.0f;
            cd = cf = 0.0f;
            break;
        case 'c':
            cellx::alpha = cellx::beta = 90.0f;
            cd = ce = 0.0f;
            break;
        case 'a':
            cellx::beta = cellx::gamma = 90.0f;
            ce = cf = 0.0f;
            break;
        default:
            break;
        }
        break;
    case 3:
        cellx::alpha = cellx::beta = cellx::gamma = 90.0f;
        cd = ce = cf = 0.0f;
        break;
    case 4:
    case 5:
        cellx::b = cellx::aa;
        cellx::alpha = cellx::beta = cellx::gamma = 90.0f;
        cb = ca;
        cd = ce = cf = 0.0f;
        break;
    case 6:
    case 7:
        if (running_maximum) number_code(cd, *running_maximum);
        cellx::b = cellx::c = cellx::aa;
        cellx::beta = cellx::gamma = cellx::alpha;
        cb = cc = ca;
        ce = cf = cd;
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        cellx::b = cellx::aa;
        cellx::alpha = cellx::beta = 90.0f;
        cellx::gamma = 120.0f;
        cb = ca;
        cd = ce = 0.0f;
        cf = ca; // on hexagonal axes F = 2 a* b* cos(gamma*) equals A = a*^2
        break;
    case 13:
    case 14:
        cellx::b = cellx::c = cellx::aa;
        cellx::alpha = cellx::beta = cellx::gamma = 90.0f;
        cb = cc = ca;
        cd = ce = cf = 0.0f;
        break;
    default: // 1 (-1) and any number that names no Laue class: the cell is free
        break;
    }
    if (running_maximum) return;

    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell({cellx::aa, cellx::b, cellx::c}, {cellx::alpha, cellx::beta, cellx::gamma},
                                           cell, "AC");
    cellx::al(1, 1) = cell.GR(1, 1);
    cellx::al(2, 2) = cell.GR(2, 2);
    cellx::al(3, 3) = cell.GR(3, 3);
    cellx::al(1, 2) = 2.0f * cell.GR(1, 2);
    cellx::al(1, 3) = 2.0f * cell.GR(1, 3);
    cellx::al(2, 3) = 2.0f * cell.GR(2, 3);
    if (!cell_done(iph)) {
        cellp(iph) = cell;
        cell_done(iph) = true;
    }
}

} // namespace quelmark_codes
