// qm_output_cycles: the microstructure sections of a phase in a pattern (see
// QM_Output_Cycles_Phase.h), after the phase-dependent shifts: the
// multi-axial March-Dollase preferred orientation with its guards and sum
// rule, the hkl-dependent shift parameters, the anisotropic strain (extra
// strain parameters, the general quartic form, the Laue-class S_HKL
// coefficients of P. W. Stephens, J. Appl. Cryst. 32, 281 (1999), the
// spherical harmonics and the Lorentzian mixing), the anisotropic size
// (hkl conditions, quadratic form, harmonics, general size parameters) and
// the special reflections.  Listing lines carry value, shift SY(k) and
// sigma SZ(k); summary lines value and sigma.
//
// The Laue-class forms of strain and shift are listed with every term of
// the model (qm_micro_structure::quartic_terms), grouped into lines as the
// control-file writer groups them (read_pcr_mod::strain_coefficient_lines),
// so that an extra invariant (S_310 of 4/m, S_121 of -3 and -31m, S_211 of
// -3 and -3m1) is reported when it is refined.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Phase_Rows.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "peaks/QM_Micro_Structure.h"
#include "pcr/QM_Pcr_Sections.h"

namespace qm_output_cycles {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ms = qm_micro_structure;

using detail::listing;
using detail::put;
using detail::put_line;
using detail::slot_values;
using detail::summary;
using detail::values_then_sigmas;

namespace {

constexpr auto with_shift = detail::with_shift;
constexpr auto sig = detail::sigma_only;

// The slots first .. first + n - 1.
std::vector<int> slot_range(int first, int n) {
    // The slots come back in ascending order and the vector is empty for n of 0 or less, so a
    // caller can pass a term count straight through. slot_range(18, 5) gives 18, 19, 20, 21, 22.
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(first + k);
    return v;
}

// The repeat counts of the run-time layouts are built from this text. The count put in a layout
// has to equal the number of slots passed with it, otherwise the triples no longer stand under
// their labels.
std::string count_text(int n) { return std::to_string(n); }

// A heading line of a Laue-class form that names the first `named` of the
// `total` terms of its line (terms offset + 1 .. offset + total of the class):
// the labels of the others (prefix and the exponents of quartic_term_name)
// are appended after `gap` blanks each.
std::string with_extra_labels(std::string_view text, int named, int total, int offset, int laue,
                              std::string_view prefix, int gap) {
    // Worked case: with named 4, total 5 and offset 5 the loop runs over j = 10 alone, so one
    // label is appended, that of the tenth term of the class.
    std::string h(text);
    // A line whose terms are all named keeps its heading as it stands, trailing blanks included.
    if (total <= named) return h;
    // The trailing blanks go first so that `gap` counts from the end of the last label. For an
    // empty or all-blank heading find_last_not_of returns npos, npos + 1 wraps to 0 and the whole
    // text is erased, which leaves a line made of the appended labels.
    h.erase(h.find_last_not_of(' ') + 1);
    for (int j = offset + named + 1; j <= offset + total; ++j)
        h += std::string(static_cast<std::size_t>(gap), ' ') + std::string(prefix) +
             std::string(ms::quartic_term_name(laue, j));
    return h;
}

// The guard of a March-Dollase parameter or fraction: its shift taken back
// and its multiplier halved in place; the warning to the console and, as a
// line of its own, to the listing, whatever the output flags.
void take_back(int n, int iph, int k, const char* text) {
    qi::mess_cons(text);
    put_line(listing, text);
    // The slot already contains this cycle's shift, so subtracting SY(k) restores the value before
    // the update. SY(k) itself is left as it is. The halving accumulates over calls: a multiplier
    // of 1.0 becomes 0.5 after the first rejection and 0.25 after the second.
    qp::par(iph, k, n) -= sy(k);
    qp::apar(iph, k, n) *= 0.5f;
}

} // namespace

// ---- multi-axial preferred orientation ----------------------------------------------------------

void multiaxial_preferred_orientation(int n, int iph, cycle_state_type& st) {
    // These two values of nori select the multi-axial model. For others the statics dol, sdol, frx
    // and sfrx keep what an earlier call left in them.
    if (qp::nori(n) != 2 && qp::nori(n) != 3) return;
    // The limit of five axes keeps the loop inside slots 85 to 94, since axis i owns the pair 83 +
    // 2i (parameter r) and 84 + 2i (fraction). Axis 1 uses 85 and 86, axis 5 uses 93 and 94.
    const int na = std::clamp(qp::naxes(iph, n), 0, 5);
    for (int i = 1; i <= na; ++i) {
        const int kr = 83 + 2 * i, kf = 84 + 2 * i;
        // The copies are taken before the guards below touch the slots. A value that triggers a
        // warning is therefore reported as the cycle computed it, while the slot goes back to its
        // previous value.
        dol(i) = qp::par(iph, kr, n);
        sdol(i) = sz(kr);
        frx(i) = qp::par(iph, kf, n);
        sfrx(i) = sz(kf);
        // Both ends of the range are accepted: r may be exactly 0 or 3, and a fraction exactly 0
        // or 1. The two guards are independent, so one axis can have its parameter taken back and
        // its fraction kept.
        if (dol(i) < 0.0f || dol(i) > 3.0f)
            take_back(n, iph, kr,
                      " WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2");
        if (frx(i) < 0.0f || frx(i) > 1.0f)
            take_back(n, iph, kf,
                      " WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier "
                      "divided by 2");
    }
    // Without axes there is no last fraction to derive, and frx(0) would be addressed.
    if (na >= 1) {
        // The sum rule on the copied fractions of this cycle.
        float s = 0.0f;
        // The last axis is left out of the sum because its fraction is the dependent one. With
        // three axes and fractions 0.5 and 0.3 the third becomes 0.2; with a single axis the sum
        // is empty and the fraction is 1.
        for (int i = 1; i < na; ++i) s += frx(i);
        frx(na) = 1.0f - s;
        // This overwrites whatever the loop left in the slot of the last fraction, a value taken
        // back included. For that axis the lasting effect of the guard is the halved multiplier.
        qp::par(iph, 84 + 2 * na, n) = 1.0f - s;
        // A negative remainder means that the other fractions add up to more than 1. For 0.7 and
        // 0.6 with three axes it is -0.3, and all three slots are reset to 1/3. The copies in frx
        // are not reset, so the table below shows the fractions that caused the warning.
        if (1.0f - s < 0.0f) {
            const char* text = " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes";
            qi::mess_cons(text);
            put_line(listing, text);
            for (int i = 1; i <= na; ++i) qp::par(iph, 84 + 2 * i, n) = 1.0f / static_cast<float>(na);
        }
    }
    // One layout serves both outputs, each under its own flag: the print flag for the listing, the
    // final call for the summary. The guards above have run by then, whether or not anything is
    // written.
    for (int unit : {listing, summary}) {
        if (unit == listing ? !st.print : !st.final_call) continue;
        put(unit, "(//a)", " =>  March-Dollase multi-axial model for preferred orientation ");
        put(unit, "(a,i5)", "     Number of Preferred Orientation Directions: ", qp::naxes(iph, n));
        if (qp::nori(n) == 3)
            put(unit, "(a,i5)", "     Number of Steps for Integration of cones around (hkl): ", qp::norstp(iph, n));
        put_line(unit, "     Pref-hkl         March-Dollase(r)          Fraction  ");
        // The entries of pref are stored four per axis, and the first three are the printed
        // direction. Axis 2 reads entries 5, 6 and 7.
        for (int i = 1; i <= na; ++i)
            put(unit, "(3f6.2,2(f12.4,f9.4))", qp::pref(iph, 4 * i - 3, n), qp::pref(iph, 4 * i - 2, n),
                qp::pref(iph, 4 * i - 1, n), dol(i), sdol(i), frx(i), sfrx(i));
    }
}

// ---- hkl-dependent shifts -----------------------------------------------------------------------

namespace {

// One row of the table that pairs a range of ishif codes, both ends included, with the headings of
// its quadratic and quartic terms. `common` is the number of quartic terms the headings spell out;
// terms beyond it get their labels from with_extra_labels.
struct shift_family {
    int first, last;                   // ishif
    const char* quadratic;             // heading of the D2 terms
    std::vector<const char*> quartic;  // headings of the lines of five D4 terms
    int common;                        // D4 terms the headings name
};

// The table is built on the first call and then shared by reference. The code ranges do not
// overlap, so one ishif matches at most one row. A new row must keep this, because the caller
// prints a block for every match.
const std::vector<shift_family>& shift_families() {
    static const char* q400 =
        " =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202 ";
    static const std::vector<shift_family> t = {
        {101, 101, " =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110",
         {q400, " =>        D4_022                   D4_211                   D4_121                   D4_112                     D4_310",
          " =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031"},
         15},
        {102, 102, " =>        D2_200              D2_020              D2_002              D2_101",
         {q400, " =>        D4_022                   D4_121                   D4_301                   D4_103"}, 9},
        {-102, -102, " =>        D2_200              D2_020              D2_002              D2_110",
         {q400, " =>        D4_022                   D4_112                   D4_310                   D4_130"}, 9},
        {103, 103, " =>        D2_200              D2_020              D2_002", {q400, " =>        D4_022                 "}, 6},
        {104, 105, " =>        D2_200              D2_002",
         {" =>        D4_400                   D4_004                   D4_220                     D4_202 "}, 4},
        {106, 107, " =>        D2_200              D2_002",
         {" =>        D4_400                   D4_004                   D4_112                    D4_211 "}, 4},
        {108, 112, " =>        D2_200              D2_002", {" =>        D4_400                   D4_004                   D4_112"}, 3},
        {113, 114, " =>        D2_200", {" =>        D4_400                   D4_220"}, 2},
    };
    return t;
}

// Headings come from the family row, but the numbers of terms come from the Laue class, so a class
// with more terms than its family names still has all of them listed.
void shift_form_listing(int n, int iph, const shift_family& f) {
    const int mods = qp::ishif(iph);
    const int laue = read_pcr_mod::shift_laue_class(mods);
    const int nq = ms::quadratic_term_count(laue), n4 = ms::quartic_term_count(laue);
    put_line(listing, f.quadratic);
    // Quadratic terms start at slot 64 and quartic ones at 70, which leaves room for six quadratic
    // terms. Code 101 has a layout of its own with six narrower triples; the others take their
    // repeat count from nq.
    put(listing, mods == 101 ? "(1(1x,6(3f7.3,1x)))" : "(1(1x," + count_text(nq) + "(3f8.4,1x)))",
        slot_values(n, iph, slot_range(64, nq), with_shift));
    // The quartic terms in lines of five from slot 70.
    for (int line = 0; 5 * line < n4; ++line) {
        // `first` and `last` are term numbers counted from 1, and term t is in slot 69 + t. The
        // second line starts at term 6 and so at slot 75; a full set of 15 terms ends at slot 84,
        // just below the preferred-orientation pairs.
        const int first = 5 * line + 1, last = std::min(n4, 5 * line + 5);
        // A class may need more lines than the family has headings. Such a line starts from an
        // empty text and is labelled by with_extra_labels.
        const char* heading =
            static_cast<std::size_t>(line) < f.quartic.size() ? f.quartic[static_cast<std::size_t>(line)] : "";
        // The named terms are shared out in fives: with `common` 9 the first line has 5 named
        // terms, the second 4 and a third 0. The clamp keeps the count from going negative on
        // later lines.
        const int named = std::clamp(f.common - 5 * line, 0, 5);
        put_line(listing, with_extra_labels(heading, named, last - first + 1, 5 * line, laue, "D4_", 19));
        put(listing, "(1(1x," + count_text(last - first + 1) + "(3f8.4,1x)))",
            slot_values(n, iph, slot_range(69 + first, last - first + 1), with_shift));
    }
}

} // namespace

void additional_shift_report(int n, int iph, cycle_state_type& st) {
    if (qp::jsol(iph) == 0) return;
    const int mods = qp::ishif(iph);
    // Codes -2 to -10 stand for that many hkl conditions, capped at the size N_HKL_COND; ishif -4
    // gives four. Any other code gives 0, so the negative Laue code -102 is not taken for a number
    // of conditions and reaches the family table.
    const int nc = mods <= -2 && mods >= -10 ? std::min(-mods, qp::N_HKL_COND) : 0;
    if (st.print) {
        put(listing, "(//a/)", " => Additional Shift Parameters");
        if (mods == 1 || mods == 2) {
            put_line(listing, "    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ");
            put(listing, "(1(1x,5(3f8.4,1x)))", slot_values(n, iph, {38, 39, 40}, with_shift));
        } else if (nc > 0) {
            // Condition i has its integers in shft(1..5, i, iph) and its refined parameter in slot
            // 63 + i. These slots overlap those of the quadratic and quartic forms, so ishif
            // decides how they are read.
            for (int i = 1; i <= nc; ++i)
                put(listing, "(1(3x,5(i3,a),3f12.5))", qp::shft(1, i, iph), "H + ", qp::shft(2, i, iph), "K + ",
                    qp::shft(3, i, iph), "L = ", qp::shft(4, i, iph), "n +/- ", qp::shft(5, i, iph),
                    "   Shift-param:", slot_values(n, iph, {63 + i}, with_shift));
        } else {
            // A code that matches no family leaves the section with its title alone.
            for (const shift_family& f : shift_families())
                if (mods >= f.first && mods <= f.last) shift_form_listing(n, iph, f);
        }
        put(listing, "(//)");
    }
    // The summary gives parameters for the three-shift model and for the hkl conditions. For a
    // Laue-class form nc is 0 and the loop below writes nothing, so those terms are found in the
    // listing.
    if (st.final_call) {
        put(summary, "(/a/)", " => Additional Shift Parameters");
        if (mods == 1 || mods == 2) {
            put(summary, "(22x,a)", " Shift1    Shift2    Shift3");
            put(summary, "(22x,3f10.5/22x,3f10.5)", qp::par(iph, 38, n), qp::par(iph, 39, n), qp::par(iph, 40, n),
                sz(38), sz(39), sz(40));
        } else {
            for (int i = 1; i <= nc; ++i)
                put(summary, "(1(3x,5(i3,a),2f12.5))", qp::shft(1, i, iph), "H + ", qp::shft(2, i, iph), "K + ",
                    qp::shft(3, i, iph), "L = ", qp::shft(4, i, iph), "n +/- ", qp::shft(5, i, iph),
                    "   Shift-param:", slot_values(n, iph, {63 + i}, sig));
        }
    }
}

// ---- strain -------------------------------------------------------------------------------------

void additional_strain_report(int n, int iph, cycle_state_type& st) {
    // Slots 21 to 25 also belong to the ten coefficients written by strain_model_report for istr
    // 1, 3 and 4. Requiring istr 0 here keeps the same slots from being reported twice under
    // different headings.
    if (!(qp::ismo(iph) > 8 && qp::istr(iph) == 0)) return;
    if (st.print) {
        put(listing, "(//a//)", " => Additional strain parameters:");
        put(listing, "(1(1x,5(3f8.2,1x)))", slot_values(n, iph, {21, 22, 23, 24, 25}, with_shift));
        put(listing, "(//)");
    }
    if (st.final_call) {
        put(summary, "(/a/)", " => Additional strain parameters ==>");
        // values_then_sigmas delivers the five values first and then their five deviations, which
        // is the order the two-line layout needs. The triples of the listing interleave them
        // instead.
        put(summary, "(5f10.5/5f10.5)", values_then_sigmas(n, iph, slot_range(21, 5)));
    }
}

namespace {

// The strain counterpart of shift_family, selected by ismo. It holds two sets of headings because
// the listing has three numbers under each label and the summary one, so the labels are spaced
// differently.
struct strain_family {
    int first, last; // ismo
    std::vector<const char*> listing_headings;
    std::vector<const char*> summary_headings;
    int common; // terms the headings name
};

// Heading number g is paired with line number g of strain_coefficient_lines, so the grouping of
// terms here has to agree with that function. Code 3, for example, names its six terms on one
// line, unlike the shift table, which breaks after five. The ismo ranges do not overlap.
const std::vector<strain_family>& strain_families() {
    static const std::vector<strain_family> t = {
        {1, 1,
         {" =>           S_400                      S_040                      S_004                      S_220                        S_202 ",
          " =>           S_022                      S_211                      S_121                      S_112                        S_310",
          " =>           S_301                      S_130                      S_103                      S_013                        S_031"},
         {" =>    S_400       S_040       S_004       S_220       S_202 ", " =>    S_022       S_211       S_121       S_112       S_310",
          " =>    S_301       S_130       S_103       S_013       S_031"},
         15},
        {2, 2,
         {" =>           S_400                      S_040                      S_004                      S_220                      S_202 ",
          " =>           S_022                      S_121                      S_301                      S_103"},
         {" =>    S_400       S_040       S_004       S_220       S_202 ", " =>    S_022       S_121       S_301       S_103"}, 9},
        {-2, -2,
         {" =>           S_400                      S_040                      S_004                      S_220                        S_202 ",
          " =>           S_022                      S_112                      S_310                      S_130"},
         {" =>    S_400       S_040       S_004       S_220       S_202 ", " =>    S_022       S_112       S_310       S_130"}, 9},
        {3, 3,
         {" =>            S_400                       S_040                       S_004                       S_220                         "
          "S_202                       S_022"},
         {" =>    S_400       S_040       S_004       S_220       S_202       S_022"}, 6},
        {4, 5, {" =>             S_400                        S_004                        S_220                        S_202"},
         {" =>    S_400       S_004       S_220       S_202"}, 4},
        {6, 7, {" =>             S_400                        S_004                        S_112                        S_211"},
         {" =>    S_400       S_004       S_112       S_211"}, 4},
        {8, 12, {" =>             S_400                        S_004                        S_112"}, {" =>    S_400       S_004       S_112"}, 3},
        {13, 14, {" =>             S_400                        S_220"}, {" =>    S_400       S_220"}, 2},
    };
    return t;
}

// Ten coefficients from slot 18 in two lines of five (general quartic form
// and spherical harmonics): listing triples and summary pairs of lines.
void two_lines_of_five(int n, int iph, cycle_state_type& st, const char* listing_heading, const char* summary_heading,
                       const char* triple, const char* pair) {
    if (st.print) {
        put(listing, "(//a//)", listing_heading);
        // The first line covers slots 18 to 22 and the second 23 to 27. Each `triple` layout holds
        // five groups of three numbers, and each `pair` layout five values over five deviations.
        put(listing, triple, slot_values(n, iph, slot_range(18, 5), with_shift));
        put(listing, "(//)");
        put(listing, triple, slot_values(n, iph, slot_range(23, 5), with_shift));
    }
    if (st.final_call) {
        put(summary, "(/a/)", summary_heading);
        put(summary, pair, values_then_sigmas(n, iph, slot_range(18, 5)));
        put(summary, pair, values_then_sigmas(n, iph, slot_range(23, 5)));
        put_line(summary, " ");
    }
}

void laue_class_strain(int n, int iph, cycle_state_type& st) {
    const int ismo = qp::ismo(iph);
    if (st.print) put(listing, "(/a/)", " => Generalized S_HKL strain parameters:");
    if (st.final_call) put(summary, "(/a/)", " => Generalized S_HKL strain parameters ==>");
    const strain_family* f = nullptr;
    for (const strain_family& x : strain_families())
        if (ismo >= x.first && ismo <= x.last) f = &x;
    // With an ismo outside the table the function ends after the title, before any coefficient
    // line or run-parameter record is written.
    if (f == nullptr) return;
    const std::vector<read_pcr_mod::slot_line> lines = read_pcr_mod::strain_coefficient_lines(1, ismo);
    // The records need the final call, a positive jcil and an open unit. The unit is tested so
    // that nothing is written to a file that was not opened for this run.
    const bool rpa = st.final_call && qp::jcil > 0 && krsl_text_records::unit_opened(rpa_unit);
    int done = 0; // terms of the lines before
    for (std::size_t g = 0; g < lines.size(); ++g) {
        const int m = lines[g].n;
        const std::vector<int> slots = slot_range(lines[g].first, m);
        // `done` turns the family total into a count for this line. With `common` 9 and lines of 5
        // and 4 terms, the first has 5 named terms and the second 9 - 5 = 4. A fifth term on that
        // second line would be labelled as term 10.
        const int named = std::clamp(f->common - done, 0, m);
        const char* lh = g < f->listing_headings.size() ? f->listing_headings[g] : "";
        const char* sh = g < f->summary_headings.size() ? f->summary_headings[g] : "";
        if (st.print) {
            put_line(listing, with_extra_labels(lh, named, m, done, ismo, "S_", 24));
            put(listing, "(1(1x," + count_text(m) + "(3f12.6,1x)))", slot_values(n, iph, slots, with_shift));
        }
        if (st.final_call) {
            put_line(summary, with_extra_labels(sh, named, m, done, ismo, "S_", 7));
            // The summary puts m values on one line and their m deviations on the next. The first
            // two lines of code 1 have layouts of their own, which differ in the decimals of one
            // of the two rows.
            std::string fmt = "(" + count_text(m) + "f12.6/" + count_text(m) + "f12.6)";
            if (ismo == 1 && g == 0) fmt = "(5f12.6/5f12.5)";
            if (ismo == 1 && g == 1) fmt = "(5f12.5/5f12.6)";
            put(summary, fmt, values_then_sigmas(n, iph, slots));
        }
        // The offset has to advance for each line, whichever outputs are active, since both the
        // labels and the named count of the next line are derived from it.
        done += m;
    }
    // One call after the loop covers the phase and pattern; inside the loop it would be repeated
    // for each line of coefficients.
    if (rpa) rpa_strain_records(iph, n, sz);
}

} // namespace

// istr chooses the form and ismo refines the choice: for istr 1 or 3 an ismo of 0 means the
// general quartic form and any other value a Laue class, while istr 4 means harmonics. All of them
// start at slot 18, so the same slots change meaning with these two flags.
void strain_model_report(int n, int iph, cycle_state_type& st) {
    const int istr = qp::istr(iph), ismo = qp::ismo(iph);
    if (istr == 1 || istr == 3) {
        if (ismo == 0) {
            two_lines_of_five(n, iph, st, " => Generalized strain parameters:", " => Generalized strain parameters ==>",
                              "(1(1x,5(3f8.2,1x)))", "(5f10.5/5f10.5)");
            // The general form writes its records here because two_lines_of_five does not; the
            // Laue-class branch writes them itself, under the same three conditions.
            if (st.final_call && qp::jcil > 0 && krsl_text_records::unit_opened(rpa_unit)) rpa_strain_records(iph, n, sz);
        } else {
            laue_class_strain(n, iph, st);
        }
    } else if (istr == 4) {
        two_lines_of_five(n, iph, st, " => Spherical harmonics strain parameters:",
                          " => Spherical harmonics strain parameters ==>", "(1(1x,5(3f12.6,1x)))", "(5f12.6/5f12.6)");
    }
    // This test does not depend on istr, so the mixing parameter in slot 33 is reported even when
    // none of the forms above was.
    if (ismo != 0 && qp::npro(iph, n) >= 7) {
        const char* heading = " =>   Lorentzian-Anisotropic-Strain Mixing Parameter";
        if (st.print) {
            put(listing, "(/a)", heading);
            put(listing, "(5x,3f12.6)", slot_values(n, iph, {33}, with_shift));
        }
        if (st.final_call) {
            put(summary, "(/a)", heading);
            put(summary, "(5x,2f12.6)", slot_values(n, iph, {33}, sig));
        }
    }
}

// ---- size ---------------------------------------------------------------------------------------

void size_conditions_report(int n, int iph, cycle_state_type& st) {
    // Slots 51 onwards are shared: isi decides here whether they hold condition parameters or
    // coefficients, and general_size_report reads 51 to 56 for istr 2 or 3. Values of isi from -1
    // to 14 produce no output in this section.
    const int isi = qp::isi(iph);
    if (isi >= -9 && isi <= -2) {
        const char* heading = " => Size-broadening parameters + hkl-conditions:";
        // The negated code is the number of conditions, capped at N_HKL_COND: isi -3 gives three,
        // with parameters in slots 51, 52 and 53.
        const int nc = std::min(-isi, qp::N_HKL_COND);
        for (int unit : {listing, summary}) {
            if (unit == listing ? !st.print : !st.final_call) continue;
            put(unit, "(/a)", heading);
            for (int i = 1; i <= nc; ++i)
                put(unit, unit == listing ? "(1(3x,5(f6.2,a),3f12.5))" : "(1(3x,5(f6.2,a),2f12.5))",
                    qp::sizt(1, i, iph), " H + ", qp::sizt(2, i, iph), " K + ", qp::sizt(3, i, iph), " L = ",
                    qp::sizt(4, i, iph), " n +/- ", qp::sizt(5, i, iph), "   Size-param:",
                    slot_values(n, iph, {50 + i}, unit == listing ? with_shift : sig));
        }
    } else if (isi >= 15) {
        const char* heading = isi == 30 ? " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl"
                                        : " => Spherical Harmonics coeff.(size):";
        // Nine slots, 51 to 59, fill the three rows of three entries that both layouts below
        // provide.
        const std::vector<int> slots = slot_range(51, 9);
        if (st.print) {
            put(listing, "(/a)", heading);
            put(listing, "(3(/3(1x,3f14.6)))", slot_values(n, iph, slots, with_shift));
        }
        if (st.final_call) {
            put(summary, "(/a)", heading);
            put(summary, "(3(/3(1x,2f11.5)))", slot_values(n, iph, slots, sig));
        }
    }
}

void general_size_report(int n, int iph, cycle_state_type& st) {
    if (qp::istr(iph) != 2 && qp::istr(iph) != 3) return;
    const std::vector<int> slots = slot_range(51, 6);
    if (st.print) {
        put(listing, "(//a//)", " => Generalized size parameters ==>");
        // Six triples make 18 numbers, written as two rows of nine: slots 51 to 53, then 54 to 56.
        put(listing, "(2x,9f12.4/2x,9f12.4)", slot_values(n, iph, slots, with_shift));
    }
    if (st.final_call) {
        // The values and their deviations once, under their heading (not a
        // second untagged copy).
        put(summary, "(/a/)", " => Generalized size parameters ==>");
        // Six values stand above their six deviations.
        put(summary, "(6f12.6/6f12.6)", values_then_sigmas(n, iph, slots));
        put_line(summary, " ");
    }
}

// ---- special reflections ------------------------------------------------------------------------

void special_reflections_report(int n, int iph, cycle_state_type& st) {
    const int nsp = qp::nref_sp(iph, n);
    if (nsp <= 0 || !st.print) return;
    const bool tof = qp::ixunit(n) == 1;
    const bool superspace = qp::sup_spc(iph);
    const int d = superspace ? qp::kinfo(iph).nk : 0;
    // The integer indices of a row: h, k, l and the satellite indices (a
    // superspace phase) or the propagation vector.  A superspace phase of
    // more than three modulation vectors is listed with its first three.
    const int nint = superspace ? 3 + std::clamp(d, 1, 3) : 4;
    // The index columns of the header and the integer fields of the layout both follow nint. With
    // two modulation vectors nint is 5, the header ends its indices with m and n, and the row
    // starts with five i4 fields. The lower clamp keeps nint at 4 or more, so idx[nint - 4] stays
    // within its three entries.
    std::string header;
    if (superspace) {
        const char* idx[3] = {"   h   k   l   m", "   h   k   l   m   n", "   h   k   l   m   n   p"};
        header = std::string(idx[nint - 4]) + "      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma";
        fmtform = "(" + count_text(nint) + (tof ? "i4,2f12.3,8f12.5)" : "i4,10f12.5)");
    } else {
        header = "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma";
        fmtform = tof ? "(3i4,i5,2f12.3,8f12.5)" : "(3i4,i5,10f12.5)";
    }
    put(listing, "(//a/a,a)", " => Parameters of special reflections selected by the user:", header,
        tof ? "     Del_alpha     Sigma      Del_beta     Sigma" : "       Del_U       Sigma        Del_Y      Sigma");
    // The parameters of special reflections lie behind slot lastused(iph), five per reflection,
    // with those of lower-numbered phases first. If lastused is 200 and the two phases before have
    // 3 and 2 reflections, base is 200 + 5 * 5 = 225, and the second reflection of this phase
    // starts at slot 231.
    int before = 0;
    for (int p = 1; p < iph; ++p) before += qp::nref_sp(p, n);
    const int base = qp::lastused(iph) + 5 * before;
    const std::string row = fmtform.trimmed();
    // hkl_sp may store fewer indices than the row shows. Columns beyond its first extent are
    // filled with 0, which avoids reading outside the array and keeps the integer count in step
    // with the layout.
    const int stored = static_cast<int>(qp::hkl_sp.ubound(1));
    for (int j = 1; j <= nsp; ++j) {
        std::vector<int> ind;
        for (int c = 1; c <= nint; ++c) ind.push_back(c <= stored ? qp::hkl_sp(c, j, iph, n) : 0);
        std::vector<float> v;
        // The five parameters go out as value and deviation, ten numbers in all, matching the ten
        // real fields of the row. Shifts SY are not listed here, unlike in the other listing
        // sections.
        for (int k = 1; k <= 5; ++k) {
            const int slot = base + 5 * (j - 1) + k;
            v.push_back(qp::par(iph, slot, n));
            v.push_back(sz(slot));
        }
        put(listing, row, ind, v);
    }
}

} // namespace qm_output_cycles
