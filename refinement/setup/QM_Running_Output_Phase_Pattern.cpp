// qm_running_output: the report of a phase in one pattern, first half: the
// scale factors, extinction, cell and profile parameters (with the cell
// volume, the time-of-flight absorption coefficients and the starting
// values adjusted on the way), then the multi-axial preferred orientation,
// the codes of the profile parameters and the size-broadening model.  The
// strain, shift and cell lines that end the report are in
// QM_Running_Output_Phase_Cell.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "peaks/QM_Tof_Absorption.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::line;
constexpr int listing = detail::listing;

// The values par(n, k, i) of the phase in the pattern for the slots ks.
std::vector<float> values(int n, int i, std::initializer_list<int> ks) {
    // The order of ks is the order in the record, so callers list slots as the labels of their
    // format read, not in ascending order.
    std::vector<float> v;
    for (int k : ks) v.push_back(qp::par(n, k, i));
    return v;
}
// The values of the slots first .. last.
std::vector<float> run_of(const ktr::array3<float>& arr, int n, int i, int first, int last) {
    std::vector<float> v;
    for (int k = first; k <= last; ++k) v.push_back(arr(n, k, i));
    return v;
}
// Slots 1 to 3 of savec are the edges and 4 to 6 the angles in degrees, the same layout the volume
// calculation in phase_pattern_parameters relies on.
std::vector<float> cell_of(int n, int i) {
    std::vector<float> v;
    for (int k = 1; k <= 6; ++k) v.push_back(qp::savec(n, k, i));
    return v;
}

// The slot of scale factor s (1 .. 36) of a single-crystal phase: Sc1-Sc5
// in 1-5, Sc6 in 12, Sc7-Sc21 in 20-34, Sc22-Sc24 in 36-38, Sc25-Sc36 in
// 98-109.
int scale_slot(int s) {
    // The jumps step round slots with another meaning in an integrated-intensity phase: 13 to 19
    // are printed as extinction and 35 as lambda/2. So factor 7 is in slot 20, 21 in 34, 22 in 36,
    // 24 in 38, 25 in 98 and 36 in 109. There is no range check here, and a number above 36 would
    // run past slot 109.
    if (s <= 5) return s;
    if (s == 6) return 12;
    if (s <= 21) return s + 13;
    if (s <= 24) return s + 14;
    return s + 73;
}
// Both ends count from 1 and are included; when first exceeds last the result is an empty list,
// which the domain fractions of a phase with one domain rely on.
std::vector<float> scale_factors(int n, int i, int first, int last) {
    std::vector<float> v;
    for (int s = first; s <= last; ++s) v.push_back(qp::par(n, scale_slot(s), i));
    return v;
}

// Scale factors or domain fractions, extinction, cell and lambda/2 of a
// phase in an integrated-intensity pattern.
void integrated_parameters(int n, int i) {
    // With domains, factor 1 scales the whole phase and the following factors are reused as
    // fractions; without domains the same slots are independent scale factors.
    const int d = qp::n_domains(n);
    if (d > 0) {
        ktr::write_fmt(listing, "(/,a)", " ==> Scale and Domain Fractions:");
        ktr::write_fmt(listing, "(/,a,f8.3)", " => Scale factor : ", qp::par(n, scale_slot(1), i));
        // The D - 1 fractions are the scale factors 2 .. D, six to a line
        // (five on the single line of fewer than seven domains).
        auto fractions = [&](int first, int last) { return scale_factors(n, i, first + 1, std::min(last, d - 1) + 1); };
        // With six domains there are five fractions, and the call for 1 to 5 reads scale factors 2
        // to 6. The upper bound is cut at d - 1, so with three domains only factors 2 and 3 are
        // read.
        if (d < 7) {
            ktr::write_fmt(listing, "(/,a,5f8.3)", " => Domain Fractions ( 1: 5): ", fractions(1, 5));
        } else if (d <= 24) {
            ktr::write_fmt(listing, "(/,a,6f8.3)", " => Domain Fractions ( 1: 6): ", fractions(1, 6));
            static constexpr std::string_view labels[] = {"                     ( 7:12): ",
                                                          "                     (13:18): ",
                                                          "                     (19:24): "};
            // For ten domains the first line has shown factors 2 to 7; row 1 then asks for
            // fractions 7 to 12, which the cut at d - 1 reduces to factors 8 to 10, and row 2 is
            // not reached because 10 is not above 12.
            for (int row = 1; row <= 3 && d > 6 * row; ++row)
                ktr::write_fmt(listing, "(a,6f8.3)", labels[row - 1], fractions(6 * row + 1, 6 * row + 6));
        }
    } else {
        ktr::write_fmt(listing, "(/,a,6g14.6)", " => Scale factors ( 1: 6) : ", scale_factors(n, i, 1, 6));
        static constexpr std::string_view labels[] = {" => Scale factors ( 7:12) :", " => Scale factors (13:18) :",
                                                      " => Scale factors (19:24) :", " => Scale factors (25:30) :",
                                                      " => Scale factors (31:36) :"};
        // Rows are printed whole once one of their factors is in use: with eight factors the row 7
        // to 12 appears with all six slots, and the row 13 to 18 does not.
        for (int row = 1; row <= 5; ++row)
            if (qp::num_scale(n, i) > 6 * row)
                ktr::write_fmt(listing, "(/,a,6g14.6)", labels[row - 1], scale_factors(n, i, 6 * row + 1, 6 * row + 6));
    }
    ktr::write_fmt(listing, "(/,a,7f14.4,/,a,6f14.4,/,a,f14.4,/)", " => Extinction  parameters: ",
                   run_of(qp::par, n, i, 13, 19), " => Direct cell parameters: ", cell_of(n, i),
                   " => Lambda/2    parameters: ", qp::par(n, 35, i));
}

// The line-by-line report of a time-of-flight phase with the profile
// function 7.
void tof_function_7(int n, int i) {
    ktr::write_fmt(listing, "(/,a,g14.6)", " => Overall scale factor       : ", qp::par(n, 1, i));
    ktr::write_fmt(listing, "(a,f12.5)", " => T.O.F. Extinction parameter: ", qp::par(n, 17, i));
    ktr::write_fmt(listing, "(a,f12.5)", " => Overall temperature  factor: ", qp::par(n, 2, i));
    // Sig-Q is stored apart from the other three variances, in slot 15, so the slots are named one
    // by one instead of taken as a run.
    ktr::write_fmt(listing, "(a,4f12.5)", " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q: ",
                   values(n, i, {3, 4, 5, 15}));
    ktr::write_fmt(listing, "(a,f12.5)", " => T.O.F. Isotropic Gaussian Size (Z1=G-Size)  : ", qp::par(n, 34, i));
    ktr::write_fmt(listing, "(a,3f12.5)", " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ",
                   run_of(qp::par, n, i, 46, 48));
    ktr::write_fmt(listing, "(a,3f12.5)", " => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): ",
                   run_of(qp::par, n, i, 49, 50));
    ktr::write_fmt(listing, "(a,6f9.4)", " => Direct cell parameters: ", cell_of(n, i));
    ktr::write_fmt(listing, "(a,2f9.4)", " => Preferred orientation parameters: ", run_of(qp::par, n, i, 12, 13));
    ktr::write_fmt(listing, "(a,4f12.5)", " => T.O.F. Peak shape parameter for pV_TOF (yet unused): ",
                   values(n, i, {14, 35, 36, 37}));
}

// One record takes its numbers from three lists in turn: 15 parameters, the 6 cell constants and 8
// more parameters, 29 in all. The edit descriptors must match the slot order in tof_parameters;
// moving a slot there without moving its label here puts a value under the wrong text.
constexpr std::string_view tof_block_format =
    "(/,' => Overall scale factor: ',G14.6,/,' => T.O.F. Extinction parameter: ',F8.4,/,"
    "' => Overall temperature factor: ',F12.5,/,' => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q: ',"
    "4F12.5,/,' => T.O.F. Isotropic Gaussian strain parameter (G-strain): ',F12.4,/,"
    "' => T.O.F. Iso-Gaussian and Aniso-Lor (platelets/needles) Size parameters (G-Size,Ani-LorSiz)  : ',2F12.5,/,"
    "' => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ',3F12.5,/,"
    "' => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): ',2F12.5,/,"
    "' => Direct cell parameters: ',6F9.4,/,' => Preferred orientation parameters: ',2F8.4,/,"
    "' => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa,alpha-q,beta-Q: ',6F12.5)";

// The counterpart for data that are not time-of-flight takes 8, 6 and 11 values. Slots change
// meaning between the two layouts: 17 is the extinction parameter there and ETA or M here, and 18
// to 20 are part of this record while the time-of-flight report prints them separately.
constexpr std::string_view constant_wavelength_format =
    "(/,' => Overall scale factor: ',G14.6,/,' => ETA (p-Voigt) OR M (Pearson VII): ',F8.4,/,"
    "' => Overall temperature factor: ',F12.5,/,' => Halfwidth U,V,W: ',3F12.5,/,"
    "' => X and Y parameters: ',2F12.4,/,' => Direct cell parameters: ',6F9.4,/,"
    "' => Preferred orientation parameters: ',2F8.4,/,' => Asymmetry parameters     : ',4F12.5,/,"
    "' => Strain parameters        : ',3F12.5,/,' => Size   parameters        : ',2F12.5)";

void tof_parameters(int n, int i, int npr) {
    if (npr == 7) {
        tof_function_7(n, i);
    } else {
        ktr::write_fmt(listing, tof_block_format, values(n, i, {1, 17, 2, 3, 4, 5, 15, 16, 34, 51, 46, 47, 48, 49, 50}),
                       cell_of(n, i), values(n, i, {12, 13, 14, 35, 36, 37, 38, 39}));
    }
    // For istr 1 the strain line also depends on ismo being zero; istr 2 and values above 3 leave
    // it out.
    const int istr = qp::istr(n);
    if (istr == 0 || istr == 3 || (istr == 1 && qp::ismo(n) == 0))
        ktr::write_fmt(listing, "(a,3f12.5,/)", " => Model-dependent Strain parameters s2,s1,s0: ",
                       run_of(qp::par, n, i, 18, 20));
    // The thermal-neutron part of the back-to-back exponentials of function
    // 10: the rise and decay coefficients of the epithermal and thermal
    // regimes, joined by the switch function of Ikeda and Carpenter.
    if (npr == 10)
        ktr::write_fmt(listing, "(a,4f10.4)",
                       " => T.O.F. Thermal-neutron peak shape parameters alpha0t,beta0t,alpha1t,beta1t: ",
                       run_of(qp::par, n, i, 60, 63));
}

// The starting values are read from par at the moment of printing, so the order of adjustments and
// records decides which value the listing shows.
void powder_parameters(int n, int i) {
    const int npr = qp::npro(n, i);
    // A code of at least 0.2 in size marks the parameter as refined. With code 11.0 a starting
    // value of 1.0 becomes 0.999, while the same value with code 0 stays 1.0. This precedes the
    // records below so that they show the value actually used.
    if (qp::nori(i) == 1 && std::abs(qp::apar(n, 12, i)) >= 0.2f && std::abs(qp::par(n, 12, i) - 1.0f) < 1.0e-5f)
        qp::par(n, 12, i) = 0.999f; // a refined March-Dollase parameter does not start at its singular point
    // An ixunit of 1 selects time-of-flight, where slots such as 46 to 50 hold Lorentzian terms;
    // below, profile function 11 reads the same slots as the parameters of the right half of its
    // peak.
    if (qp::ixunit(i) == 1) {
        tof_parameters(n, i, npr);
    } else {
        ktr::write_fmt(listing, constant_wavelength_format, values(n, i, {1, 17, 2, 3, 4, 5, 15, 16}), cell_of(n, i),
                       values(n, i, {12, 13, 14, 35, 36, 37, 18, 19, 20, 34, 51}));
    }
    if (qp::iuvw(i) == 1)
        ktr::write_fmt(listing, "(a,3f10.5)", " => U2,V2,W2 for lambda(2) :", run_of(qp::par, n, i, 43, 45));
    // Slots 41 and 42 are shared by several profile functions under different labels, so the
    // branches exclude one another and the function number decides what the two values mean.
    if (npr == 11) {
        ktr::write_fmt(listing, "(a,3f10.5)", " => Split pV right halfwidth parameters Ur,Vr,Wr: ",
                       run_of(qp::par, n, i, 46, 48));
        ktr::write_fmt(listing, "(a,2f10.5)", " => Split pV right EtaR0 and Xr parameters: ",
                       run_of(qp::par, n, i, 49, 50));
        ktr::write_fmt(listing, "(a,2f10.5)", " => Left and right Par (FWHM ~ Par/tanT):", run_of(qp::par, n, i, 41, 42));
    } else if (npr == 4) {
        // Function 7 reaches this branch only with ixunit 0, because its time-of-flight form has a
        // report of its own in tof_function_7.
        ktr::write_fmt(listing, "(a,2f10.5)", " => Further shape parameters :", run_of(qp::par, n, i, 41, 42));
    } else if (npr == 12 || (npr == 7 && qp::ixunit(i) == 0)) {
        ktr::write_fmt(listing, "(a,2f10.5)", " => Further shape parameters (S_L and D_L):",
                       run_of(qp::par, n, i, 41, 42));
        ktr::write_fmt(listing, "(a,/,a)", "    S_L is source width/detector distance",
                       "    D_L is detector width/detector distance");
    }
    // This runs after the records above, so the listing keeps the negative input and the
    // replacement serves what follows. Each slot is tested on its own: with -0.02 and 0.1 only the
    // first becomes 0.001. A zero is left as it is.
    if (npr == 7 && (qp::par(n, 15, i) < 0.0f || qp::par(n, 16, i) < 0.0f)) {
        qi::mess_cons(" Input X and/or Y parameters negative!");
        qi::mess_cons("                (value fixed at 0.001)");
        for (int k = 15; k <= 16; ++k)
            if (qp::par(n, k, i) < 0.0f) qp::par(n, k, i) = 0.001f;
    }
}

// A count of the phase that indexes one of its arrays, checked against the
// room of that array before it is used.
void check_count(int count, int limit, std::string_view what, int n, int i) {
    // Both limits are allowed; a count of zero simply leaves the caller's loop empty. Calling this
    // before the loop matters, since the count goes straight into array subscripts there.
    if (count >= 0 && count <= limit) return;
    qi::stop_cond(ktr::format("(a,a,i0,a,i0,a,i0,a,i0)", what, " of phase ", n, " in pattern ", i, " is ", count,
                              ", outside 0 .. ", limit),
                  1);
}

// The table of the spherical-harmonic size coefficients of the Laue classes
// 15 to 22: the lattice line, the names of the first values and, for
// classes 15 and 21, the names of the values after the sixth.
struct harmonics_table {
    // This is compared with the absolute value of the size model, so a positive and a negative
    // model number of the same size share one row.
    int model;
    std::string_view lattice, names, more_names;
    // The number of coefficients in the first row, from slot 51 on, and in the second row, which
    // continues directly after it; zero in the second means there is no such row. They must agree
    // with the names in the headings, because the values are laid out under them in columns 11
    // wide.
    int first, more;
};
// The counts fix the slots that are read: model 15 has 6 + 3 coefficients in slots 51 to 59, model
// 21 has 6 + 2 in 51 to 58, and model 16 has 7 in 51 to 57. A new row here also needs the range
// test in size_report to admit its number.
constexpr harmonics_table harmonics[] = {
    {15, "    broadening for a monoclinic lattice (b-unique)",
     "    Y00        Y22+        Y22-       Y20         Y44+      Y44-", "    Y42+       Y42-        Y40", 6, 3},
    {16, "    broadening for a trigonal lattice (hexagonal setting)",
     "    Y00        Y20         Y40        Y43-        Y60       Y63       Y66+", "", 7, 0},
    {17, "    broadening for a cubic lattice", "    K00        K41         K61        K62         K81 ", "", 5, 0},
    {18, "    broadening for an orthorhombic lattice ",
     "    Y00        Y20         Y22+       Y40         Y42+      Y44+", "", 6, 0},
    {19, "    broadening for a hexagonal lattice ",
     "    Y00        Y20         Y40        Y60         Y66+      Y66-", "", 6, 0},
    {20, "    broadening for a trigonal lattice (hexagonal setting)",
     "    Y00        Y20         Y40        Y43+        Y43- ", "", 5, 0},
    {21, "    broadening for a tetragonal lattice ",
     "    Y00        Y20         Y40        Y44+        Y44-      Y60", "    Y64+       Y64-", 6, 2},
    {22, "    broadening for a triclinic lattice ",
     "    Y00        Y20         Y21+       Y21-        Y22+      Y22-", "", 6, 0},
};

// A model without a row in the table prints nothing.
void size_harmonics(int n, int i, int model) {
    for (const harmonics_table& t : harmonics) {
        if (t.model != model) continue;
        const std::string_view title = model == 17
                                           ? " => Coefficients of Cubic Harmonics for anisotropic size "
                                           : " => Coefficients of Spherical Harmonics for anisotropic size ";
        ktr::write_fmt(listing, "(a,/,a,/,a)", title, t.lattice, t.names);
        // The repeat count is put into the format text, so that model 16 gives (7f11.6) and its
        // seven values stay on one line under their names.
        const std::string nf = std::to_string(t.first);
        ktr::write_fmt(listing, "(" + nf + "f11.6)", run_of(qp::par, n, i, 51, 50 + t.first));
        // The codes come from the same slots of apar and are printed with four decimals directly
        // below the values they belong to.
        ktr::write_fmt(listing, "(" + nf + "f11.4)", run_of(qp::apar, n, i, 51, 50 + t.first));
        if (t.more > 0) {
            const std::string nm = std::to_string(t.more);
            line(t.more_names);
            // The second row starts where the first ended: for model 15 that is slot 51 + 6 = 57,
            // up to 50 + 6 + 3 = 59.
            ktr::write_fmt(listing, "(" + nm + "f11.6)", run_of(qp::par, n, i, 51 + t.first, 50 + t.first + t.more));
            ktr::write_fmt(listing, "(" + nm + "f11.4)", run_of(qp::apar, n, i, 51 + t.first, 50 + t.first + t.more));
        }
    }
}

void size_report(int n, int i) {
    // The size model belongs to the phase and not to the pattern, but the parameters and codes
    // printed for it are those of pattern i.
    const int isi = qp::isi(n);
    if (isi != 0) {
        ktr::write_fmt(listing, "(a,i2,a,/)", " => The ", isi, "th model for size is used");
        comsize(isi, n);
    }
    // This test stands apart from the chain below, none of whose branches accepts model 8.
    if (isi == 8 && qp::sup_spc(n)) {
        // One size parameter per set of q-coefficients (harmonic of the
        // satellites), from slot 51 on.
        const int h = std::clamp(qp::kinfo(n).nq, 0, qp::MPAR - 50);
        // The clamp before this keeps slots 51 to 50 + h within MPAR and turns a negative count
        // into zero; with no coefficients only this heading is written.
        line(" => Size parameters for satellite harmonics (1,2,...):");
        if (h > 0) {
            ktr::write_fmt(listing, "(8F11.6)", run_of(qp::par, n, i, 51, 50 + h));
            ktr::write_fmt(listing, "(8F11.4)", run_of(qp::apar, n, i, 51, 50 + h));
        }
    }
    // The sign distinguishes platelets from needles, and both use the same axis. Model -1 is
    // therefore caught here and never counted as a list with one condition.
    if (std::abs(isi) == 1) {
        ktr::write_fmt(listing, "(a,3f8.4,/)", " => Platelet(1) or Needle(-1) axis: ", qp::psz(1, n), qp::psz(2, n),
                       qp::psz(3, n));
    } else if (isi >= -9 && isi <= -2) {
        // A negative model number is itself the number of conditions: -3 lists three, with their
        // size parameters and codes in slots 51 to 53.
        line(" => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ");
        // At most nine conditions: within the N_HKL_COND rows of sizt and cod_hkl.
        for (int j = 1; j <= -isi; ++j)
            ktr::write_fmt(listing, "(1(3x,5(f6.2,a),a,f12.5,a,f10.3,a,3i3))", qp::sizt(1, j, n), " H + ",
                           qp::sizt(2, j, n), " K + ", qp::sizt(3, j, n), " L = ", qp::sizt(4, j, n), " n +/- ",
                           qp::sizt(5, j, n), " ; ", "   Size-param:", qp::par(n, 50 + j, i), "  Code: ",
                           qp::apar(n, 50 + j, i), "  Additional condition:", qp::cod_hkl(1, j, n),
                           qp::cod_hkl(2, j, n), qp::cod_hkl(3, j, n));
    } else if (std::abs(isi) >= 15 && std::abs(isi) <= 22) {
        size_harmonics(n, i, std::abs(isi));
    }
}

} // namespace

// The volume, the absorption coefficients and the scale code are settled before the parameter
// report is written. The function changes the model as well as printing it, so leaving out the
// call would also leave out these updates.
void phase_pattern_parameters(int n, int i) {
    // An icryg of 4 makes every pattern count as integrated intensities, whatever its own kind.
    const bool integrated = qi::cry_pat(i) || qp::icryg == 4;
    ktr::write_fmt(listing, "(/,a,i3)",
                   integrated ? " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:"
                              : " =>-------> PROFILE PARAMETERS FOR PATTERN:",
                   i);
    // The cell volume from the six constants (International Tables B, 1.1.2).
    {
        const float ca = krsl_math_general::cosd_sp(qp::savec(n, 4, i));
        const float cb = krsl_math_general::cosd_sp(qp::savec(n, 5, i));
        const float cg = krsl_math_general::cosd_sp(qp::savec(n, 6, i));
        // This is the squared volume of a cell with unit edges. For edges 4, 4, 5 and angles 90,
        // 90, 120 it is 1 - 0.25 = 0.75, and the volume is 80 times 0.866, about 69.3. Angles that
        // cannot form a cell, or rounding near a flat one, make it negative; the cut at zero then
        // gives volume 0 instead of a NaN.
        const float root = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
        qp::volum(1, n, i) =
            qp::savec(n, 1, i) * qp::savec(n, 2, i) * qp::savec(n, 3, i) * std::sqrt(std::max(root, 0.0f));
    }
    const int npr = qp::npro(n, i);
    // The coefficients depend on the angle of the bank, so they are set for the pattern at hand,
    // and only for time-of-flight data with function 4 or one above 7 and absorption correction 2
    // or 4.
    if ((npr == 4 || npr > 7) && qp::ixunit(i) == 1 && (qp::iabscor(i) == 2 || qp::iabscor(i) == 4))
        tof_absorption::set_coeff(0.5f * qp::glb(9, i)); // glb(9) holds 2 sin(theta) of the bank
    // Clearing the code takes the scale factor of such a phase out of the refinement while its
    // value stays. Codes below 1.0e-7 in size count as zero already and cause no message.
    if (std::abs(qp::jbt(n)) == 2 && std::abs(qp::apar(n, 1, i)) >= 1.0e-7f) {
        qi::message_cons(" Scale factor fixed for phase:", n, 0.0f, 1);
        qp::apar(n, 1, i) = 0.0f;
    }
    if (integrated) {
        integrated_parameters(n, i);
    } else {
        powder_parameters(n, i);
    }
}

void phase_pattern_microstructure(int n, int i) {
    const int nori = qp::nori(i);
    // Only these two values of nori use several axes; the single-axis case, nori 1, has its
    // parameters in slots 12 and 13 and is printed by powder_parameters.
    if (nori == 2 || nori == 3) {
        line(" =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)");
        ktr::write_fmt(listing, "(i6,i6)", qp::naxes(n, i), qp::norstp(n, i));
        line("!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
        // Axis j takes the directions 4j-3 .. 4j-1 of the 20 orientation
        // values: at most 5 axes.
        check_count(qp::naxes(n, i), 5, "The number of preferred-orientation axes", n, i);
        // Each axis has a direction in pref and two parameters with their codes. Axis 1 uses par
        // slots 85 and 86, axis 2 directions 5 to 7 with slots 87 and 88, and axis 5 directions 17
        // to 19 with slots 93 and 94.
        for (int j = 1; j <= qp::naxes(n, i); ++j)
            ktr::write_fmt(listing, "(3f6.2,2(f12.4,f9.3))", qp::pref(n, 4 * j - 3, i), qp::pref(n, 4 * j - 2, i),
                           qp::pref(n, 4 * j - 1, i), qp::par(n, 83 + 2 * j, i), qp::apar(n, 83 + 2 * j, i),
                           qp::par(n, 84 + 2 * j, i), qp::apar(n, 84 + 2 * j, i));
    }
    print_codesprof(n, i);
    // An istr of 2 or more suppresses the whole size report, including the comsize call inside it.
    if (qp::istr(n) < 2) size_report(n, i);
}

} // namespace qm_running_output
