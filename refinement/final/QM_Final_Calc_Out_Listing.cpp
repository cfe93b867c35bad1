// qm_final_calc_out: the final reflection listing in the listing file
// (unit 7), one table per phase and pattern, one line per reflection of the
// final pass.  The layout follows the profile function of the phase (the
// shapes with their own widths and mixing, Npr 7, 9, 10 and 13; the split
// pseudo-Voigt, Npr 11; every other shape), whether the phase has
// propagation vectors or is described in superspace, whether it is
// magnetic, and the x unit.  A superspace phase prints the 3 + d integer
// indices of its satellite-list entry, whose count fixes the header and the
// line format at run time.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace qm_final_calc_out {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

// Both public functions test that this unit is open before they write. The helpers header,
// superspace_header and line do not, so a new caller of theirs has to make that test first.
constexpr int listing = 7;
// Rows between two printings of the column titles, counted with the running number of the table.
constexpr int header_every = 60;

// The table layouts.
enum class layout {
    // The first letter is the shape group that choose_layout tests: a for Npr 7, 9, 10 and 13, b
    // for Npr 11, c for the rest. The switches in header and line have no default, so a value
    // added here needs a case in both, or its table prints without titles or rows.
    a_vk_tof, a_vk_2theta, a_mag_tof, a_mag_2theta, a_plain_2theta, a_plain_tof, a_plain_tof_npr7,
    b_vk, b_mag, b_plain, c_mag, c_plain, c_vk, a_superspace, c_superspace
};

// The shape group is decided first, then the propagation vectors, then the magnetic test, so a
// magnetic phase with vectors takes a vector layout. The result depends on the parameters of the
// pattern and phase alone, not on the reflection, which keeps one table in one layout.
layout choose_layout(int i, int p) {
    const int npr = qp::npro(p, i);
    const bool vk = qp::nvk(p) != 0;
    const bool tof = qp::ixunit(i) == 1;
    const int jbt = std::abs(qp::jbt(p));
    // Superspace counts only together with propagation vectors: a phase with the flag set but nvk
    // 0 goes on to the magnetic or plain layouts.
    const bool superspace = vk && qp::sup_spc(p);
    if (npr == 7 || npr == 9 || npr == 10 || npr == 13) {
        if (superspace) return layout::a_superspace;
        if (vk) return tof ? layout::a_vk_tof : layout::a_vk_2theta;
        // Since jbt is an absolute value, 10, -10, 7 and -7 all pass here, while the third test
        // reads the signed value: -6 is magnetic, +6 is plain. In groups b and c only 10 and -10
        // select the magnetic layout.
        if (jbt == 10 || jbt == 7 || qp::jbt(p) == -6) return tof ? layout::a_mag_tof : layout::a_mag_2theta;
        if (!tof) return layout::a_plain_2theta;
        // For x unit 1, shapes 9, 10 and 13 get two more columns, TOF_alpha and TOF_beta, which
        // Npr 7 does not print.
        return npr == 7 ? layout::a_plain_tof_npr7 : layout::a_plain_tof;
    }
    if (npr == 11) {
        if (vk) return layout::b_vk;
        return jbt == 10 ? layout::b_mag : layout::b_plain;
    }
    if (superspace) return layout::c_superspace;
    if (vk) return layout::c_vk;
    return jbt == 10 ? layout::c_mag : layout::c_plain;
}

// The number d of modulation vectors of superspace phase p (1 to 3).  A
// count outside that range (no vectors read) takes the index count of the
// phase's satellite list instead, so that the table always shows the
// indices its entries hold.
int superspace_dimension(int i, int p) {
    const int nk = qp::kinfo(p).nk;
    if (nk >= 1 && nk <= 3) return nk;
    // An entry holds 3 + d indices, so a first entry of 5 gives d = 2. An empty list is taken as 4
    // indices, hence d = 1, and the list is not indexed in that case. The clamp keeps the result
    // usable as a repeat count whatever the entry's size.
    const auto& list = qp::supref(p, i);
    const long n = list.nref > 0 ? list.ref(1).h.size() : 4;
    return static_cast<int>(std::clamp<long>(n - 3, 1, 3));
}

// The index part of a superspace header: "H   K   L   M", then "   N" and
// "   P" for a second and a third vector.
std::string superspace_indices(int d) {
    // Every letter stands above the last column of its I4 field, and every added piece is four
    // characters wide, so the titles after it move by as much as the numbers in the rows do.
    std::string s = "H   K   L   M";
    if (d >= 2) s += "   N";
    if (d >= 3) s += "   P";
    return s;
}

// The text is assembled at run time because its width depends on d; any layout other than
// a_superspace gets the second text. Unlike the titles of header, it has no blank line before or
// after it.
void superspace_header(layout lay, int d) {
    const std::string hkl = superspace_indices(d);
    const std::string text =
        lay == layout::a_superspace
            ? "   No.  Code     " + hkl +
                  "    Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma     HwG     HwL       ETA" +
                  "          H1        H2        H3     d-hkl         CORR         Icalc(mag)"
            : "   No.  Code     " + hkl +
                  "    Mult  FWHM          ETA     2theta/TOF    Icalc       Iobs      Sigma     H1        H2        "
                  "H3           d-hkl           CORR";
    ktr::write_fmt(listing, "(A)", text); // the texts end in a non-blank
}

// The line format of a superspace layout with 3 + d indices.
std::string superspace_format(layout lay, int d, bool tof) {
    // The repeat count must equal the length of the index vector that line passes: d = 2 gives
    // "5I4" for five integers. With a different d on the two sides, the values that follow would
    // fall into the wrong fields.
    const std::string idx = std::to_string(3 + d) + "I4";
    if (lay == layout::a_superspace)
        return tof ? "(1X,i6,I4,3X," + idx + ",i6,f8.3,f12.3,2F11.1,f11.3,3F8.3,3F8.4,f10.6,f14.6,f14.3)"
                   : "(1X,i6,I4,3X," + idx + ",i6,f10.6,f12.3,2F11.1,f11.3,3F10.6,3F10.4,f10.6,f14.6,f14.3)";
    // Here the mixing parameter is printed before the position, and the pair 2f12.3 holds both.
    // The last two fields are d and the correction; this layout has no magnetic intensity.
    return tof ? "(1X,i6,I4,3X," + idx + ",i6,f8.3,2f12.3,2F11.1,f11.3,3F8.3,f14.6,f14.3)"
               : "(1X,i6,I4,3X," + idx + ",i6,f10.6,2f12.3,2F11.1,f11.3,3F10.6,f14.6,f14.3)";
}

// The titles of a layout and its format in line are two separate texts kept in step by hand: a
// column added, moved or widened in one needs the same change in the other.
void header(layout lay) {
    switch (lay) {
    case layout::a_superspace:
    case layout::c_superspace:
        break; // written by superspace_header

    case layout::a_vk_tof:
    case layout::a_vk_2theta:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  IVK  Mult    Hw    2theta/TOF','      Icalc       "
                                "Iobs      Sigma     HwG       HwL       ETA  ','     H1        H2        H3        "
                                "d-hkl     CORR',/)");
        break;
    case layout::a_mag_tof:
    case layout::a_mag_2theta:
        // The legend is needed because in these two layouts line puts ihkl under Code, not v.code
        // as the other layouts without superspace do.
        ktr::write_fmt(listing, "(/,A)",
                       "    Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic ");
        ktr::write_fmt(listing, "('   No.  Code     H   K   L  Mult     Hw     2theta/TOF','      Icalc       Imag       "
                                "Iobs      Sigma     HwG     HwL    ',' ETA     d-hkl       CORR',/)");
        break;
    case layout::a_plain_2theta:
        ktr::write_fmt(listing, "(/,A,A,/)", "   No.  Code     H   K   L  Mult     Hw         2theta",
                       "      Icalc       Iobs      Sigma      HwG     HwL       ETA       d-hkl        CORR");
        break;
    case layout::a_plain_tof:
        // The TOF_alpha and TOF_beta columns are filled from refs 5 and 6 of the reflection.
        ktr::write_fmt(listing, "(/,A,A,/)", "   No.  Code     H   K   L  Mult     Hw     2theta/TOF",
                       "      Icalc       Iobs      Sigma    HwG     HwL     ETA     d-hkl  TOF_alpha  TOF_beta     CORR");
        break;
    case layout::a_plain_tof_npr7:
        ktr::write_fmt(listing, "(/,A,A,/)", "   No.  Code     H   K   L  Mult     Hw     2theta/TOF",
                       "      Icalc       Iobs      Sigma    HwG     HwL     ETA     d-hkl     CORR");
        break;
    case layout::b_vk:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  IVK  Mult    Hw    2theta/TOF','      Icalc       "
                                "Iobs      Sigma    HwL     HwR     ETAL','     ETAR     H1      H2      H3      "
                                "d-hkl     CORR',/)");
        break;
    case layout::b_mag:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  Mult    Hw    2theta/TOF','      Icalc       Imag       "
                                "Iobs      Sigma    HwL     HwR     ','ETAL     ETAR      d-hkl     CORR',/)");
        break;
    case layout::b_plain:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  Mult    Hw    2theta/TOF','      Icalc       Iobs      "
                                "Sigma    HwL     HwR     ETAL','    ETAR       d-hkl     CORR',/)");
        break;
    case layout::c_mag:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  Mult      Hw      ETA/M    ','2theta/TOF     Icalc       "
                                "Imag       Iobs      Sigma      d-hkl     CORR',/)");
        break;
    case layout::c_plain:
        // StrFactor^2 is the ff value of the reflection, a column that no other layout has.
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  Mult      Hw      ETA/M    ','2theta/TOF     Icalc       "
                                "Iobs      Sigma     StrFactor^2    d-hkl       CORR',/)");
        break;
    case layout::c_vk:
        ktr::write_fmt(listing, "(/,'   No.  Code     H   K   L  IVK  Mult      Hw      ETA/M    ','2theta/TOF     "
                                "Icalc       Iobs      Sigma      H1     H2    H3      d-hkl     CORR',/)");
        break;
    }
}

// Writes one row. The values common to several layouts are fetched first, then each case passes
// them in the order of its format; the descriptors are matched by position, so arguments and
// format have to be changed together.
void line(layout lay, int i, int p, int n, const pass_reflection_type& v) {
    const int r = v.r;
    const int mult = qp::mlt(r, i);
    // This number has three uses: the position of the entry in the satellite list for superspace,
    // the IVK column of the other vector layouts, and the Code column of the two magnetic layouts
    // of group a.
    const int ivk = qp::ihkl(r, i);
    const float hw = qp::refs(r, 1, i);
    const float d = qp::refs(r, 4, i);
    const float corr = qp::corr(r, i);
    // The choice follows the x unit, not the layout, so a_superspace can use it for both units.
    // With corr 2.0 and refs 3 of 0.5, the row shows 1.0 unless the x unit is 1, where it shows
    // 2.0.
    const float corr_a = qp::ixunit(i) == 1 ? corr : corr * qp::refs(r, 3, i); // constant-wavelength layouts of group A
    const float eta = qp::etm1(p, i);
    const float etar = qp::etm2(p, i);
    const float hwr = qp::halfl(r, i);
    // The split shape has a width for each side, and its Hw column shows their mean: 0.10 and 0.14
    // print as 0.12, with the two widths themselves under HwL and HwR.
    const float hw_split = 0.5f * (hw + hwr);
    const float* hh = v.hh;
    switch (lay) {
    case layout::a_superspace:
    case layout::c_superspace: {
        // The entry of the phase's satellite list: its character and indices.
        const auto& rec = qp::supref(p, i).ref(ivk);
        const int nd = superspace_dimension(i, p);
        // The vector starts as zeros and takes its length from the table, not from the entry. An
        // entry of 4 indices in a table of d = 2 prints 0 as its fifth, and indices beyond 3 + d
        // are dropped. rec.h counts from 1, idx from 0.
        std::vector<int> idx(static_cast<std::size_t>(3 + nd), 0);
        for (int a = 1; a <= 3 + nd && a <= rec.h.size(); ++a) idx[static_cast<std::size_t>(a - 1)] = rec.h(a);
        const std::string fmt = superspace_format(lay, nd, qp::ixunit(i) == 1);
        // The Code column shows the character of the satellite entry in both superspace layouts,
        // in place of v.code.
        if (lay == layout::a_superspace)
            ktr::write_fmt(listing, fmt, n, rec.character, idx, mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg,
                           v.hwl, eta, hh[0], hh[1], hh[2], d, corr_a, v.imag);
        else
            ktr::write_fmt(listing, fmt, n, rec.character, idx, mult, hw, eta, v.pos, v.icalc, v.iobs, v.sigma_iobs,
                           hh[0], hh[1], hh[2], d, corr);
        break;
    }
    case layout::a_vk_tof:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I5,I6,F10.3,F12.3,2F11.1,F11.3,3F10.3,3F10.4,F10.6,F14.6)", n, v.code,
                       v.h, v.k, v.l, ivk, mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, hh[0],
                       hh[1], hh[2], d, corr_a);
        break;
    case layout::a_vk_2theta:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I5,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,3F10.4,F10.6,F14.6)", n, v.code,
                       v.h, v.k, v.l, ivk, mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, hh[0],
                       hh[1], hh[2], d, corr_a);
        break;
    case layout::a_mag_tof:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,3F11.1,F11.3,3F8.3,F10.6,F14.6)", n, ivk, v.h, v.k,
                       v.l, mult, hw, v.pos, v.icalc, v.imag, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, d, corr_a);
        break;
    case layout::a_mag_2theta:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,3F11.1,F11.3,4F10.6,F14.6)", n, ivk, v.h, v.k, v.l,
                       mult, hw, v.pos, v.icalc, v.imag, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, d, corr_a);
        break;
    case layout::a_plain_2theta:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,F10.6,F14.6)", n, v.code, v.h, v.k,
                       v.l, mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, d, corr_a);
        break;
    case layout::a_plain_tof:
        // The group 4F10.6 holds d, the two TOF values and the correction; the Npr 7 case below
        // has 2F10.6 for d and the correction alone.
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,2F11.1,F11.3,3F8.3,4F10.6)", n, v.code, v.h, v.k, v.l,
                       mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, d, qp::refs(r, 5, i),
                       qp::refs(r, 6, i), corr_a);
        break;
    case layout::a_plain_tof_npr7:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,2F11.1,F11.3,3F8.3,2F10.6)", n, v.code, v.h, v.k, v.l,
                       mult, hw, v.pos, v.icalc, v.iobs, v.sigma_iobs, v.hwg, v.hwl, eta, d, corr_a);
        break;
    case layout::b_vk:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I5,I6,F8.4,F12.3,2F11.1,F11.3,4F8.4,3F8.4,F10.6,F14.6)", n, v.code,
                       v.h, v.k, v.l, ivk, mult, hw_split, v.pos, v.icalc, v.iobs, v.sigma_iobs, hw, hwr, eta, etar,
                       hh[0], hh[1], hh[2], d, corr);
        break;
    case layout::b_mag:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,3F11.1,F11.3,4F8.3,F10.6,F14.6)", n, v.code, v.h, v.k,
                       v.l, mult, hw_split, v.pos, v.icalc, v.imag, v.iobs, v.sigma_iobs, hw, hwr, eta, etar, d, corr);
        break;
    case layout::b_plain:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,2F11.1,F11.3,4F8.3,F10.6,F14.6)", n, v.code, v.h, v.k,
                       v.l, mult, hw_split, v.pos, v.icalc, v.iobs, v.sigma_iobs, hw, hwr, eta, etar, d, corr);
        break;
    case layout::c_mag:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,3F11.1,F11.3,F10.6,F14.6)", n, v.code, v.h, v.k, v.l,
                       mult, hw, eta, v.pos, v.icalc, v.imag, v.iobs, v.sigma_iobs, d, corr);
        break;
    case layout::c_plain:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,2F11.1,F11.3,F16.4,F10.6,F14.6)", n, v.code, v.h, v.k,
                       v.l, mult, hw, eta, v.pos, v.icalc, v.iobs, v.sigma_iobs, qp::ff(r, i), d, corr);
        break;
    case layout::c_vk:
        ktr::write_fmt(listing, "(1X,I6,I4,3X,3I4,I5,I6,2F10.6,F12.3,2F11.1,F11.3,3F8.4,F10.6,F14.6)", n, v.code, v.h,
                       v.k, v.l, ivk, mult, hw, eta, v.pos, v.icalc, v.iobs, v.sigma_iobs, hh[0], hh[1], hh[2], d,
                       corr);
        break;
    }
}

} // namespace

// Does not look at the ipc flag, so the banner is written even for a pattern whose rows
// listing_reflection suppresses.
void listing_banner(int i, int p) {
    if (!ktr::unit_opened(listing)) return;
    const std::string dashes(152, '-');
    ktr::write_fmt(listing, "(/,1X,A)", dashes);
    ktr::write_fmt(listing, "(2(A,I3),A)", " Pattern#", i, " Phase No.: ", p,
                   " Phase name: " + std::string(qp::phsnm(p).trimmed()));
    ktr::write_fmt(listing, "(1X,A)", dashes);
}

// Returns true only when a row was written. sums.listed has to be 0 at the first reflection of a
// table, or the numbering goes on from the old count and the titles are not printed above the
// first row.
bool listing_reflection(int i, int p, const pass_reflection_type& v, pass_sums_type& sums) {
    const int ioc = qp::ipc(i);
    // A reflection of code 2 is listed only with ipc 2 or more. Leaving before the count is raised
    // keeps the row numbers free of gaps.
    if (v.code == 2 && ioc < 2) return false;
    // The count is raised before the tests of the flag and the unit, so it also covers reflections
    // that are accepted but not printed.
    const int n = ++sums.listed;
    if (ioc == 0 || !ktr::unit_opened(listing)) return false;
    const layout lay = choose_layout(i, p);
    // With n counted from 1, the titles come before rows 1, 61, 121 and so on; testing n itself
    // would leave the first rows without any.
    if ((n - 1) % header_every == 0) {
        if (lay == layout::a_superspace || lay == layout::c_superspace) superspace_header(lay, superspace_dimension(i, p));
        else header(lay);
    }
    line(lay, i, p, n, v);
    return true;
}

} // namespace qm_final_calc_out
