// read_pcr_mod, the writing side: the record groups of a phase's block in a
// pattern that its options switch on.  The block of an integrated-intensity
// pattern (scale factors or domain fractions, extinction, cell,
// x-Lambda/2), the peak-shift model, the size and strain models with the
// Lorentzian strain, the TLS parameters of a rigid-body phase and the
// special reflections.
//
// Each group is written where the reader takes it, with the layouts that
// the reader shares (strain_coefficient_lines, size_coefficient_lines,
// anisotropic_shift_lines): a record the reader would not take would make
// the file read wrongly, and a record it takes that were missing would
// read as zeros.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Micro_Structure.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace ms = qm_micro_structure;
using namespace quelmark_params;

namespace {

std::vector<int> range_of(const slot_line& x) {
    std::vector<int> v;
    for (int k = x.first; k < x.first + x.n; ++k) v.push_back(k);
    return v;
}

// ---- the integrated-intensity block ---------------------------------------------------------------

// The slots of domain fractions 1 to 23 (and of scale factors Sc2 to Sc24).
constexpr std::array<int, 23> domain_slots = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26,
                                              27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
constexpr int MAX_DOMAINS = 24;

int domain_slot(int m) { return domain_slots[static_cast<std::size_t>(m - 1)]; }

// A header of domain columns: the lead, then "Dom" and the number of each
// domain first .. last, the numbers in I1 (first header) or I2.
void domain_header(pcr_text& out, bool first_header, int first, int last) {
    pcr_record r = out.rec();
    r.a(first_header ? "!    Scale   " : "!");
    for (int d = first; d <= last; ++d) r.a(first_header ? "        Dom" : "       Dom").i(d, first_header ? 1 : 2);
    r.end();
}

// The fractions of the domains first .. last, the code line of slots
// code_first .. code_last of the fractions (the last fraction is not
// refined: its code is not written, but where the line holds six codes).
void fraction_lines(pcr_text& out, int iph, int ipat, const std::array<float, MAX_DOMAINS + 1>& f, int first, int last,
                    const std::vector<int>& code_slots) {
    pcr_record r = out.rec();
    r.x(1);
    for (int m = first; m <= last; ++m) r.f(f[static_cast<std::size_t>(m)], 12, 6);
    r.end();
    pcr_record c = out.rec();
    c.x(1);
    for (int k : code_slots) c.f(phase_code(iph, k, ipat), 12, 2);
    c.end();
}

std::vector<int> code_slots_of(int first, int last) {
    std::vector<int> v;
    for (int m = first; m <= last; ++m) v.push_back(domain_slot(m));
    return v;
}

void domain_records(pcr_text& out, int iph, int ipat) {
    const int n = n_domains(iph);
    out.context = "domain fractions of phase " + i0(iph) + " in pattern " + i0(ipat);
    if (n < 1 || n > MAX_DOMAINS) {
        if (out.refused.empty())
            out.refused = "phase " + i0(iph) + " has " + i0(n) + " domains; the control file holds 1 to " +
                          i0(MAX_DOMAINS);
        return;
    }
    // The fraction of the last domain is what the others leave.
    std::array<float, MAX_DOMAINS + 1> f{};
    for (int m = 1; m <= 23; ++m) f[static_cast<std::size_t>(m)] = par(iph, domain_slot(m), ipat);
    float sum = 0.0f;
    for (int m = 1; m < n; ++m) sum += f[static_cast<std::size_t>(m)];
    f[static_cast<std::size_t>(n)] = 1.0f - sum;
    out.line("!  Scale Factor + Domain Fractions ");
    if (n <= 6) {
        domain_header(out, true, 1, n);
        pcr_record r = out.rec();
        r.x(1).g(par(iph, 1, ipat), 12, 4);
        for (int m = 1; m <= n; ++m) r.f(f[static_cast<std::size_t>(m)], 12, 6);
        r.end();
        pcr_record c = out.rec();
        c.x(1).f(phase_code(iph, 1, ipat), 12, 2);
        for (int k : code_slots_of(1, n - 1)) c.f(phase_code(iph, k, ipat), 12, 2);
        c.end();
        return;
    }
    domain_header(out, true, 1, 5);
    {
        pcr_record r = out.rec();
        r.x(1).g(par(iph, 1, ipat), 12, 4);
        for (int m = 1; m <= 5; ++m) r.f(f[static_cast<std::size_t>(m)], 12, 6);
        r.slash().x(1).f(phase_code(iph, 1, ipat), 12, 2);
        for (int k : code_slots_of(1, 5)) r.f(phase_code(iph, k, ipat), 12, 2);
        r.end();
    }
    // The reader takes the lines of the further domains in patterns of
    // integrated intensities only (not in a pattern of a single-crystal
    // run that holds none).
    if (!qi::cry_pat(ipat)) return;
    if (n <= 12) {
        domain_header(out, false, 6, n);
        fraction_lines(out, iph, ipat, f, 6, n, code_slots_of(6, n - 1));
        return;
    }
    domain_header(out, false, 6, 11);
    fraction_lines(out, iph, ipat, f, 6, 11, code_slots_of(6, 11));
    if (n <= 18) {
        domain_header(out, false, 12, n);
        fraction_lines(out, iph, ipat, f, 12, n, code_slots_of(12, n - 1));
        return;
    }
    domain_header(out, false, 12, 17);
    fraction_lines(out, iph, ipat, f, 12, 17, code_slots_of(12, 17));
    domain_header(out, false, 18, n);
    fraction_lines(out, iph, ipat, f, 18, n, code_slots_of(18, 23));
}

void scale_factor_records(pcr_text& out, int iph, int ipat) {
    const int ns = num_scale(iph, ipat);
    out.context = "scale factors of phase " + i0(iph) + " in pattern " + i0(ipat);
    // Slots hold 36 scale factors, and the reader takes no more: a larger
    // count would write a file that does not read back.
    if (ns > 36 && out.refused.empty())
        out.refused = "the " + out.context + " are " + i0(ns) + "; a phase has at most 36 scale factors";
    out.line("!  Scale Factors ");
    const std::vector<int> first = {1, 2, 3, 4, 5, 12};
    out.line(ns == 0 ? "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6"
                     : "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6   Num_ScaleFact");
    pcr_record r = out.rec();
    for (int k : first) r.g(par(iph, k, ipat), 12, 4);
    if (ns != 0) r.i(ns, 6);
    r.slash();
    for (int k : first) r.f(phase_code(iph, k, ipat), 12, 2);
    r.end();
    struct group {
        int above;
        const char* header;
        std::vector<int> slots;
    };
    const group groups[] = {
        {6, "!   Sc7        Sc8         Sc9         Sc10        Sc11        Sc12  ", {20, 21, 22, 23, 24, 25}},
        {12, "!   Sc13       Sc14        Sc15        Sc16        Sc17        Sc18  ", {26, 27, 28, 29, 30, 31}},
        {18, "!   Sc19       Sc20        Sc21        Sc22        Sc23        Sc24  ", {32, 33, 34, 36, 37, 38}},
        {24, "!   Sc25       Sc26        Sc27        Sc28        Sc29        Sc30  ", {98, 99, 100, 101, 102, 103}},
        {30, "!   Sc31       Sc32        Sc33        Sc34        Sc35        Sc36  ", {104, 105, 106, 107, 108, 109}},
    };
    for (const group& g : groups) {
        if (ns <= g.above) break;
        out.line(g.header);
        pcr_record s = out.rec();
        for (int k : g.slots) s.g(par(iph, k, ipat), 12, 4);
        s.slash();
        for (int k : g.slots) s.f(phase_code(iph, k, ipat), 12, 2);
        s.end();
    }
}

} // namespace

void write_integrated_block(pcr_text& out, int iph, int ipat) {
    out.rec().a("!-------> Scale, Extinction and  Cell Parameters for Pattern #").i(ipat, 3).end();
    if (n_domains(iph) != 0)
        domain_records(out, iph, ipat);
    else
        scale_factor_records(out, iph, ipat);
    out.context = "extinction of phase " + i0(iph) + " in pattern " + i0(ipat);
    out.line("!  Extinction Parameters ");
    out.rec().a("! Ext1       Ext2       Ext3       Ext4").a("       Ext5       Ext6       Ext7   Ext-Model").end();
    {
        pcr_record r = out.rec();
        for (int k = 13; k <= 19; ++k) r.g(par(iph, k, ipat), 11, 4);
        r.i(iextinc(iph), 4).slash();
        for (int k = 13; k <= 19; ++k) r.f(phase_code(iph, k, ipat), 11, 2);
        r.end();
    }
    // The reader takes the Lorentzian widths (time of flight) or the
    // right-hand widths (profile function 11) of a pattern of a
    // single-crystal run that holds no integrated intensities.
    const bool tof = ixunit(ipat) == 1;
    if (!qi::cry_pat(ipat) && (npro(iph, ipat) == 11 || tof)) {
        out.context = "widths of phase " + i0(iph) + " in pattern " + i0(ipat);
        if (tof) {
            out.line("!      Gamma-2       Gamma-1       Gamma-0   Iso-LorStrain   Iso-LorSize");
            phase_slot_lines(out, iph, ipat, {46, 47, 48, 49, 50}, 14, 4, 14, 2);
        } else {
            out.line("!       Ur           Vr           Wr           Etar0        Xr");
            phase_slot_lines(out, iph, ipat, {46, 47, 48, 49, 50}, 13, 6, 13, 2);
        }
    }
    // The cell of the phase in this pattern: the one its cell line gave and
    // the run used for its reflections (no code refines it here), not that
    // of a powder pattern beside it, which the next run would then take.
    write_cell_record(out, iph, ipat);
    out.context = "x-Lambda/2 of phase " + i0(iph) + " in pattern " + i0(ipat);
    out.line("! x-Lambda/2 ");
    phase_slot_lines(out, iph, ipat, {35}, 12, 5, 12, 2);
}

// ---- peak shifts ------------------------------------------------------------------------------------

namespace {

// The headers of the shift coefficients of ModS m, one per line of
// anisotropic_shift_lines: the second-order header, then the fourth-order
// ones.  A class whose terms go beyond the common forms has their labels
// after those of the common forms.
std::vector<std::string> shift_headers(int m) {
    switch (m) {
    case -102:
        return {"!   D2_200      D2_020      D2_002      D2_110   (Laue:2/m||c)",
                "!   D4_400      D4_040      D4_004      D4_220      D4_202", "!   D4_022      D4_112      D4_310      D4_130"};
    case 101:
        return {"!   D2_200      D2_020      D2_002      D2_011      D2_101      D2_110   (Laue: -1)",
                "!   D4_400      D4_040      D4_004      D4_220      D4_202",
                "!   D4_022      D4_211      D4_121      D4_112      D4_310",
                "!   D4_301      D4_130      D4_103      D4_013      D4_031"};
    case 102:
        return {"!   D2_200      D2_020      D2_002      D2_101   (Laue:2/m||b) ",
                "!   D4_400      D4_040      D4_004      D4_220      D4_202", "!   D4_022      D4_121      D4_301      D4_103"};
    case 103:
        return {"!   D2_200      D2_020      D2_002    (Laue:mmm)",
                "!   D4_400      D4_040      D4_004      D4_220      D4_202       D4_022"};
    case 113: return {"!   D2_200     (Laue: m3)", "!   D4_400      D4_220    "};
    case 114: return {"!   D2_200     (Laue: m3m)", "!   D4_400      D4_220    "};
    default: break;
    }
    // 104 to 112: two quadratic terms, and the quartic terms of the class.
    struct axial {
        int mods;
        const char* second;
        const char* fourth;
        int common; // the terms of the fourth-order header
    };
    static constexpr axial table[] = {
        {104, "!   D2_200      D2_002     (Laue:4/m)", "!   D4_400      D4_004      D4_220      D4_202 ", 4},
        {105, "!   D2_200      D2_002     (Laue:4/mmm) ", "!   D4_400      D4_004      D4_220      D4_202 ", 4},
        {106, "!   D2_200      D2_002     (Laue:-3 R)  ", "!   D4_400      D4_004      D4_112      D4_211", 4},
        {107, "!   D2_200      D2_002     (Laue:-3m R)", "!   D4_400      D4_004      D4_112      D4_211", 4},
        {108, "!   D2_200      D2_002     (Laue:-3 H)", "!   D4_400      D4_004      D4_112", 3},
        {109, "!   D2_200      D2_002     (Laue:-3m1)", "!   D4_400      D4_004      D4_112", 3},
        {110, "!   D2_200      D2_002     (Laue:-31m)", "!   D4_400      D4_004      D4_112", 3},
        {111, "!   D2_200      D2_002     (Laue:6/m)", "!   D4_400      D4_004      D4_112", 3},
        {112, "!   D2_200      D2_002     (Laue:6/mmm)", "!   D4_400      D4_004      D4_112", 3},
    };
    for (const axial& a : table) {
        if (a.mods != m) continue;
        const int laue = shift_laue_class(m);
        const int n = ms::quartic_term_count(laue);
        std::string fourth = a.fourth;
        if (n > a.common) {
            fourth = ktr::trim(fourth);
            for (int j = a.common + 1; j <= n; ++j) fourth += "      D4_" + std::string(ms::quartic_term_name(laue, j));
        }
        return {a.second, fourth};
    }
    return {};
}

} // namespace

void write_peak_shifts(pcr_text& out, int iph, int ipat) {
    // The reader takes the shift model of a phase with Sol = 1.
    if (jsol(iph) != 1) return;
    out.context = "shift line of phase " + i0(iph) + " in pattern " + i0(ipat);
    out.line("!   Shift1    Shift2    Shift3    ModS");
    {
        pcr_record r = out.rec();
        for (int k = SLOT_SHIFT1; k <= SLOT_SHIFT1 + 2; ++k) r.f(par(iph, k, ipat), 10, 5);
        r.i(ishif(iph), 8).slash();
        for (int k = SLOT_SHIFT1; k <= SLOT_SHIFT1 + 2; ++k) r.f(phase_code(iph, k, ipat), 10, 2);
        r.end();
    }
    const int m = ishif(iph);
    if (std::abs(m) == 1) {
        out.rec()
            .fs({psh(1, iph), psh(2, iph), psh(3, iph)}, 8, 4)
            .x(12)
            .a(" Shift-cos(1) or Shift-sin(-1) axis")
            .end();
        return;
    }
    if (m < -1 && m != -102) {
        out.line("! Shift integers (n1.h + n2.k + n3.l = n4.n + n5)   Shift-par    Code ");
        for (int c = 1; c <= std::min(-m, N_HKL_COND); ++c) {
            out.context = "shift condition " + i0(c) + " of phase " + i0(iph) + " in pattern " + i0(ipat);
            pcr_record r = out.rec();
            r.x(13);
            for (int k = 1; k <= 5; ++k) r.i(shft(k, c, iph), 7);
            r.f(par(iph, 63 + c, ipat), 12, 5).f(phase_code(iph, 63 + c, ipat), 10, 3).end();
        }
        return;
    }
    const std::vector<slot_line> lines = anisotropic_shift_lines(m);
    const std::vector<std::string> headers = shift_headers(m);
    for (std::size_t k = 0; k < lines.size() && k < headers.size(); ++k) {
        out.context = "shift coefficients from slot " + i0(lines[k].first) + " of phase " + i0(iph);
        out.line(headers[k]);
        pcr_record v = out.rec();
        for (int s : range_of(lines[k])) v.f(par(iph, s, ipat), 12, 5);
        v.end();
        pcr_record c = out.rec();
        for (int s : range_of(lines[k])) c.f(phase_code(iph, s, ipat), 12, 2);
        c.end();
    }
}

// ---- size and strain -----------------------------------------------------------------------------

namespace {

// Value and code lines of the slots in (nFw.d,/,nFw.dc).
void coefficient_lines(pcr_text& out, int iph, int ipat, const slot_line& x, int w, int d, int dc) {
    phase_slot_lines(out, iph, ipat, range_of(x), w, d, w, dc);
}

// A pair of value and code lines of six slots in general form (6G13.5,/,6F13.2).
void general_lines(pcr_text& out, int iph, int ipat, int first) {
    pcr_record r = out.rec();
    for (int k = first; k < first + 6; ++k) r.g(par(iph, k, ipat), 13, 5);
    r.slash();
    for (int k = first; k < first + 6; ++k) r.f(phase_code(iph, k, ipat), 13, 2);
    r.end();
}

// The headers of the harmonic size series, one per line.
std::vector<std::string> size_headers(int s) {
    switch (s) {
    case 15: return {"!   Y00        Y20         Y22+       Y22-        Y40       Y42+", "!   Y42-       Y44+        Y44-"};
    case 16: return {"!   Y00        Y20         Y40        Y43-        Y60       Y63 ", "!   Y66+ "};
    case 17: return {"!   K00        K41         K61        K62         K81 "};
    case 18: return {"!   Y00        Y20         Y22+       Y40         Y42+      Y44+ "};
    case 19: return {"!   Y00        Y20         Y40        Y60         Y66+      Y66- "};
    case 20: return {"!   Y00        Y20         Y40        Y43+        Y43- "};
    case 21: return {"!   Y00        Y20         Y40        Y44+        Y44-      Y60 ", "!   Y64+       Y64-+ "};
    case 22: return {"!   Y00        Y20         Y21+       Y21-        Y22+      Y22- "};
    default: return {"!   Size parameters of the Size-Model"};
    }
}

// The headers of the Laue-class strain coefficients, one per line of
// strain_coefficient_lines.
std::vector<std::string> strain_headers(int istr, int ismo) {
    if (istr == 4) {
        switch (ismo) {
        case -2:
            return {"!     Y00           Y20          Y22+          Y22-           Y40  (Strain)",
                    "!     Y42+          Y42-         Y44+          Y44-                (Strain)"};
        case 1:
            return {"!     Y00           Y20          Y21+          Y21-          Y22+  (Strain)",
                    "!     Y22-                                                         (Strain)"};
        case 2:
            return {"!       Y00           Y20           Y22+          Y22-          Y40  (Strain)",
                    "!       Y42+          Y42-          Y44+          Y44-               (Strain)"};
        case 3: return {"!      Y00          Y20          Y22+         Y40          Y42+         Y44+  (Strain)"};
        case 4:
            return {"!       Y00           Y20           Y40           Y44+  (Strain)",
                    "!       Y44-          Y60           Y64+          Y64-  (Strain)"};
        case 5:
            return {"!       Y00           Y20           Y40           Y44+   (Strain)",
                    "!       Y60           Y64+                               (Strain)"};
        case 6:
        case 8:
            return {"!       Y00           Y20           Y40           Y43+   (Strain)",
                    "!       Y43-                                             (Strain)"};
        case 7:
        case 9:
        case 10:
            return {"!       Y00           Y20           Y40           Y43-  (Strain)",
                    "!       Y60           Y63-          Y66+                (Strain)"};
        case 11:
            return {"!       Y00           Y20           Y40           Y60     (Strain)",
                    "!       Y66+          Y66-                                (Strain)"};
        case 12:
            return {"!       Y00           Y20           Y40           Y60      (Strain)",
                    "!       Y66+                                               (Strain)"};
        case 13: return {"!         K00            K41           K61           K62           K81   (Strain)"};
        case 14: return {"!          K00           K41           K61           K81   (Strain)"};
        default: return {};
        }
    }
    switch (ismo) {
    case -2:
        return {"!       S_400         S_040         S_004         S_220         S_202",
                "!       S_022         S_112         S_310         S_130"};
    case 1:
        return {"!   S_400         S_040         S_004         S_220         S_202",
                "!   S_022         S_211         S_121         S_112         S_310",
                "!   S_301         S_130         S_103         S_013         S_031"};
    case 2:
        return {"!   S_400         S_040         S_004         S_220         S_202",
                "!       S_022         S_121         S_301         S_103"};
    case 3: return {"!      S_400        S_040        S_004        S_220        S_202        S_022"};
    default: {
        // One line: the labels of the class's terms in columns of 14.
        const int n = ms::quartic_term_count(ismo);
        if (n == 0) return {};
        std::string h = "!       S_" + std::string(ms::quartic_term_name(ismo, 1));
        for (int j = 2; j <= n; ++j) h += "         S_" + std::string(ms::quartic_term_name(ismo, j));
        return {h};
    }
    }
}

void laue_class_strain(pcr_text& out, int iph, int ipat) {
    const int str = istr(iph), m = ismo(iph);
    const std::vector<slot_line> lines = strain_coefficient_lines(str, m);
    const std::vector<std::string> headers = strain_headers(str, m);
    for (std::size_t k = 0; k < lines.size() && k < headers.size(); ++k) {
        out.context = "strain coefficients from slot " + i0(lines[k].first) + " of phase " + i0(iph);
        out.line(headers[k]);
        // mmm takes columns of 13, every other class columns of 14.
        coefficient_lines(out, iph, ipat, lines[k], m == 3 ? 13 : 14, 6, 2);
    }
}

void quadratic_size(pcr_text& out, int iph, int ipat, bool with_header) {
    if (with_header) {
        out.line("! Generalised size parameters (quadratic form): ");
        out.line("!      h2           k2           l2          2hk          2hl          2kl");
    } else {
        out.line("! Generalised size parameters (quadratic form):");
    }
    general_lines(out, iph, ipat, 51);
}

} // namespace

void write_size_strain(pcr_text& out, int iph, int ipat) {
    const int str = istr(iph), size = isi(iph), strain = ismo(iph);
    out.context = "size and strain records of phase " + i0(iph) + " in pattern " + i0(ipat);
    if (str <= 1 || str == 4) {
        if (std::abs(size) == 1) {
            out.rec()
                .fs({psz(1, iph), psz(2, iph), psz(3, iph)}, 8, 4)
                .x(12)
                .a(" Platelet-Needle vector (Size)")
                .end();
        } else if (size >= -9 && size <= -2) {
            out.line("! Selective Size-Broadening:");
            out.line("! hkl cond.      (n1.h + n2.k + n3.l=n n4 +/- n5)   Size-par      Code");
            for (int c = 1; c <= -size; ++c) {
                out.context = "size condition " + i0(c) + " of phase " + i0(iph) + " in pattern " + i0(ipat);
                pcr_record r = out.rec();
                for (int k = 1; k <= 3; ++k) r.i(cod_hkl(k, c, iph), 3);
                r.x(4);
                for (int k = 1; k <= 5; ++k) r.f(sizt(k, c, iph), 7, 2);
                r.f(par(iph, 50 + c, ipat), 12, 5).f(phase_code(iph, 50 + c, ipat), 10, 3).end();
            }
        } else {
            const std::vector<slot_line> lines = size_coefficient_lines(size);
            const std::vector<std::string> headers = size_headers(std::abs(size));
            for (std::size_t k = 0; k < lines.size(); ++k) {
                out.context = "size coefficients from slot " + i0(lines[k].first) + " of phase " + i0(iph);
                out.line(headers[std::min(k, headers.size() - 1)]);
                coefficient_lines(out, iph, ipat, lines[k], 11, 6, 2);
            }
        }
        if (str == 0) {
            if (strain == 7) {
                out.rec()
                    .fs({pst(1, iph), pst(2, iph), pst(3, iph)}, 8, 4)
                    .x(12)
                    .a(" Axial vector for microstrains")
                    .end();
            } else if (strain > 8) {
                out.line("! 5 additional strain parameters (IstrainModel>8)");
                coefficient_lines(out, iph, ipat, {21, 5}, 14, 5, 2);
            }
        }
    }
    if (str == 2 || size == 30) quadratic_size(out, iph, ipat, true);
    if (std::abs(str) == 1 || str == 4) {
        if (strain == 0) {
            out.line("! 12 General strain parameters:");
            general_lines(out, iph, ipat, 21);
            general_lines(out, iph, ipat, 27);
        } else {
            if (str == -1) quadratic_size(out, iph, ipat, false);
            laue_class_strain(out, iph, ipat);
        }
    } else if (str == 3) {
        quadratic_size(out, iph, ipat, false);
        out.line("! 12 Additional strain parameters:");
        general_lines(out, iph, ipat, 21);
        general_lines(out, iph, ipat, 27);
    }
    // The reader takes the Lorentzian strain of a strain model with a
    // profile function of 7 or more.
    if (strain != 0 && npro(iph, ipat) > 6) {
        out.context = "Lorentzian strain of phase " + i0(iph) + " in pattern " + i0(ipat);
        out.line("!  Lorentzian strain coeff.+ code ");
        out.rec().fs({par(iph, 33, ipat), phase_code(iph, 33, ipat)}, 14, 5).end();
    }
}

// ---- TLS and special reflections -------------------------------------------------------------------

void write_tls(pcr_text& out, int iph, int ipat) {
    if (ifurt(iph) == 0 || std::abs(jbt(iph)) != 4) return;
    out.line("! TLS parameters: ");
    for (int f = 1; f <= std::min(ifurt(iph), MPAR - SLOT_LAST_FIXED); ++f) {
        out.context = "TLS parameter " + i0(f) + " of phase " + i0(iph) + " in pattern " + i0(ipat);
        // The reader takes a name of at most 9 characters.
        if (namef(iph, f).trimmed().size() > 9 && out.refused.empty())
            out.refused = "the name " + namef(iph, f).trimmed() + " of the " + out.context +
                          " is longer than the 9 characters that its record holds";
        out.rec()
            .a(namef(iph, f).view(), 14)
            .fs({par(iph, SLOT_LAST_FIXED + f, ipat), phase_code(iph, SLOT_LAST_FIXED + f, ipat)}, 14, 6)
            .end();
    }
}

void write_special_reflections(pcr_text& out, int iph, int ipat) {
    const int n = nref_sp(iph, ipat);
    if (n <= 0) return;
    const bool tof = ixunit(ipat) == 1;
    // The indices: h, k, l and the propagation vector, or h, k, l and the
    // d satellite indices of a superspace phase.
    int indices = 4;
    std::string header;
    if (sup_spc(iph)) {
        const int d = kinfo(iph).nk;
        if (d < 1 || d > 3) {
            if (out.refused.empty())
                out.refused = "the special reflections of the superspace phase " + i0(iph) + " with " + i0(d) +
                              " modulation vectors have no layout in the control file (1 to 3 vectors)";
            return;
        }
        indices = 3 + d;
        static constexpr const char* satellites[] = {"   m", "   m   n", "   m   n   p"};
        header = std::string("!  h   k   l") + satellites[d - 1] +
                 (tof ? "       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    Del_alpha      "
                        "Code     Del_beta      Code"
                      : "       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift       Del_U        "
                        "Code        Del_Y        Code");
    } else {
        header = tof ? "!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    "
                       "Del_alpha      Code     Del_beta      Code"
                     : "!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift       "
                       "Del_U        Code        Del_Y       Code";
    }
    out.context = "special reflections of phase " + i0(iph) + " in pattern " + i0(ipat);
    if (!hkl_sp.allocated() || hkl_sp.ubound(1) < indices || hkl_sp.ubound(2) < n || hkl_sp.ubound(3) < iph ||
        hkl_sp.ubound(4) < ipat) {
        if (out.refused.empty()) out.refused = "the indices of the " + out.context + " are not held by the run";
        return;
    }
    out.line("! Special reflections: ");
    out.line(header);
    // Numbered through the phases of the pattern, as the reader numbers them.
    int before = 0;
    for (int p = 1; p < iph; ++p) before += std::max(nref_sp(p, ipat), 0);
    const int base = lastused(iph) + 5 * before;
    if (base + 5 * n > MPAR) {
        if (out.refused.empty())
            out.refused = "the " + out.context + " need slots beyond " + i0(MPAR) + " (from " + i0(base + 1) + ")";
        return;
    }
    for (int r = 1; r <= n; ++r) {
        out.context = "special reflection " + i0(r) + " of phase " + i0(iph) + " in pattern " + i0(ipat);
        pcr_record rec = out.rec();
        for (int k = 1; k <= 3; ++k) rec.i(hkl_sp(k, r, iph, ipat), 4);
        for (int k = 4; k <= indices; ++k) rec.i(hkl_sp(k, r, iph, ipat), sup_spc(iph) ? 4 : 5);
        if (sup_spc(iph) && tof) rec.x(1);
        const int s = base + 5 * (r - 1);
        if (tof)
            rec.f(par(iph, s + 1, ipat), 12, 3);
        else
            rec.g(par(iph, s + 1, ipat), 13, 5);
        rec.f(phase_code(iph, s + 1, ipat), 12, 3);
        for (int k = s + 2; k <= s + 5; ++k) rec.f(par(iph, k, ipat), 12, 5).f(phase_code(iph, k, ipat), 12, 3);
        rec.end();
    }
}

} // namespace read_pcr_mod
