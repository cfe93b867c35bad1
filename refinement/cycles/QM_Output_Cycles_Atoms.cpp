// qm_output_cycles: the atoms of a phase in the cycle report: the phase
// opening, the first eight items of every atom (position, B, occupancy,
// rigid-body orientation), then the anisotropic, rigid-body internal and
// form-factor items (see QM_Output_Cycles.h).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "export/QM_Util_Out.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

using detail::listing;
using detail::put;
using detail::put_line;
using detail::summary;

namespace {

// Display only: stored angles stay in radians, and this factor is applied as a number is written,
// so nothing converted flows back into the model.
constexpr float degrees = 57.29577951308232f; // per radian
// Thousandths of a degree per radian, for the bracketed sigmas that follow an f8.3 angle in the
// summary. A sigma of 0.001 rad becomes 57.29 and prints as 57.
constexpr double milli_degrees = 57295.77951308232;

bool any_in_use() { return detail::any_pattern_in_use(); }
bool magnetic(int ph) { return detail::magnetic_phase(ph); }
bool has_atoms(int ph) { return detail::phase_has_atoms(ph); }
// Both signs of jbt count as rigid body here. Only the form-factor loop of anisotropic_parameters
// tells 4 from -4.
bool rigid(int ph) { return std::abs(qp::jbt(ph)) == 4; }

// A standard deviation times a factor, truncated toward zero as the report's integer field.
int truncated(double v) { return static_cast<int>(std::fmax(-2.0e9, std::fmin(2.0e9, v))); }

// The print factors of x, y, z, B, occupancy: the cell length along the
// stacking direction of a layer phase, 1 otherwise.
std::vector<float> print_factors(int ph) {
    // Six slots so that the item numbers 1 to 5 index directly; slot 0 is not read.
    std::vector<float> f(6, 1.0f);
    const int l = qp::layert(ph);
    // With layert 2 and a second cell length of 12, f[2] is 12 and a y of 0.25 is reported as 3.0.
    // Any layert outside 1 to 3 leaves every factor at 1, and slots 4 and 5 are 1 in all cases.
    if (l >= 1 && l <= 3) f[static_cast<std::size_t>(l)] = qp::cellp(ph).cell_par(l);
    return f;
}

// Gives exactly n characters, cutting a longer text and filling a shorter one with blanks, so that
// the field after it starts in a fixed column.
std::string padded(std::string_view text, std::size_t n) {
    std::string s(text.substr(0, std::min(n, text.size())));
    s.resize(n, ' ');
    return s;
}

// Writes to the listing alone, and only in a printing cycle. The column headings depend further on
// the phase having atoms; the name block does not.
void phase_opening(int ph, const cycle_state_type& st) {
    if (st.print) {
        put_line(listing, " " + std::string(132, '-'));
        put(listing, "(a,i2,a,a)", " => Phase ", ph, " Name: ", ktr::trim(qp::phsnm(ph)));
        put_line(listing, " " + std::string(132, '-'));
    }
    if (st.print && has_atoms(ph)) {
        put_line(listing, " => New parameters, shifts, and standard deviations");
        put_line(listing, "");
        if (rigid(ph)) {
            put_line(listing, std::string(" Atom        x1     dx1     sx1       y2     dy2     sy2       ") +
                                  "z3     dz3     sz3       b4     db4     sb4     o5     do5     so5");
            put_line(listing, "          Thet7     dP7     sT7     Phi8     dP8     sP8");
        } else {
            put_line(listing, std::string(" Atom        x       dx      sx       y       dy      sy       ") +
                                  "z       dz      sz       B       dB      sB" + "      occ.    docc.   socc.");
            put_line(listing, "");
        }
    }
}

// The summary counterpart of phase_opening, written on the final call alone. Reflection counts
// come first, then the rpa records, then the atom headings that the lines of atom_lines fall
// under.
void summary_opening(int ph, const cycle_state_type& st) {
    if (!st.final_call) return;
    put_line(summary, "");
    put_line(summary, std::string(78, '-'));
    put(summary, "(a,i2,1x,a,a)", " => Phase No. ", ph, padded(qp::phsnm(ph).view(), 40),
        padded(qp::symb(ph).view(), 20));
    put_line(summary, std::string(78, '-'));
    put_line(summary, "");
    for (int p = 1; p <= qp::n_patt; ++p) {
        // A pattern that is switched off, or to which this phase does not contribute, gets no
        // count line.
        if (qp::affpat(p) == 0 || qp::jcontr(ph, p) == 0) continue;
        // The two kinds of pattern keep their counts in different arrays, so cry_pat has to choose
        // which one is read.
        const int count = qi::cry_pat(p) ? qp::nobserv(ph, p) : qp::num_refl(ph, p);
        // The tag tells whether the pattern has two distinct wavelengths: 1.54056 and 1.54439
        // differ by 0.00383 and give "12", while equal ones give blanks of the same width.
        const char* tag = std::fabs(qp::lamda(2, p) - qp::lamda(1, p)) > 1.0e-6f ? "12" : "  ";
        put(summary, "(a,i3,a,i6,a/)", " =>  No. of reflections for pattern#: ", p, ":", count, tag);
    }
    // Placed before the test for atoms, so a phase without atoms still gets its records.
    if (qp::jcil > 0) rpa_phase_records(ph);
    if (!has_atoms(ph)) return;
    put_line(summary, "");
    if (rigid(ph)) {
        put_line(summary, "   ==> ATOM PARAMETERS (Rigid Body description) :");
        put_line(summary, "");
        put_line(summary, "  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult");
        put_line(summary, "            Thet7   sT7    Phi8   sP8");
    } else {
        put_line(summary, " ==> ATOM PARAMETERS:");
        put_line(summary, "");
        put_line(summary, "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult");
    }
}

// Reads shifts from sy and sigmas from sz, which hold one atom at a time. It must therefore run
// after the items of atom iat are updated and before the next atom overwrites them.
void atom_lines(int ph, int iat, const std::vector<float>& f, const cycle_state_type& st) {
    auto x = [&](int k) { return qp::xl(iat, k); };
    if (st.print) {
        std::vector<float> v;
        for (int k = 1; k <= 5; ++k) {
            const float s = f[static_cast<std::size_t>(k)];
            // Value, shift and sigma take the same factor and stay adjacent, since the format
            // prints five groups of three.
            v.insert(v.end(), {x(k) * s, sy(k) * s, sz(k) * s});
        }
        put(listing, "(1x,a6,2x,5(3f8.5,1x))", qp::atext(iat), v);
        // atom_parameters walks items 6 to 8 only with a pattern in use; without this test slots 7
        // and 8 of sy and sz would not belong to this atom.
        if (rigid(ph) && any_in_use()) {
            // Below 1, ikv has items 7 and 8 printed as stored with five decimals; from 1 upward
            // they are converted to degrees with three.
            if (qp::ikv(iat) < 1) {
                put(listing, "(1x,8x,2(3f8.5,1x))", x(7), sy(7), sz(7), x(8), sy(8), sz(8));
            } else {
                put(listing, "(1x,8x,2(3f8.3,1x))", x(7) * degrees, sy(7) * degrees, sz(7) * degrees, x(8) * degrees,
                    sy(8) * degrees, sz(8) * degrees);
            }
        }
    }
    if (st.final_call && has_atoms(ph)) {
        // The sigma in units of the fifth decimal, matching the f8.5 value before it. With a
        // factor of 1, a sigma of 0.000125 gives 12.5 and prints as 12.
        auto coord = [&](int k) { return truncated(static_cast<double>(sz(k) * 100000.0f * f[static_cast<std::size_t>(k)])); };
        // B and occupancy have three decimals, so their sigmas are multiplied by 1000 instead of
        // 100000. They need no print factor, since theirs is 1.
        put(summary, "(1x,a6,1x,3(f8.5,a,i4,a),2(f6.3,a,i3,a),i4)", qp::atext(iat), x(1) * f[1], "(", coord(1), ") ",
            x(2) * f[2], "(", coord(2), ") ", x(3) * f[3], "(", coord(3), ") ", x(4), "(",
            truncated(sz(4) * 1000.0f), ") ", x(5), "(", truncated(sz(5) * 1000.0f), ") ", qp::multipl(iat));
    }
    if (st.final_call && rigid(ph)) {
        if (qp::ikv(iat) < 1) {
            put(summary, "(8x,2(f8.5,a,i4,a))", x(7), "(", truncated(sz(7) * 100000.0f), ") ", x(8), "(",
                truncated(sz(8) * 100000.0f), ") ");
        } else {
            put(summary, "(8x,2(f8.3,a,i4,a))", x(7) * degrees, "(", truncated(sz(7) * milli_degrees), ") ",
                x(8) * degrees, "(", truncated(sz(8) * milli_degrees), ") ");
        }
    }
}

} // namespace

// Both flags are assigned afresh, whatever they held on entry. anisotropic_marked is meant to be
// handed on to anisotropic_parameters, so this function has to run first for the phase.
void atom_parameters(int ph, int first_atom, cycle_state_type& st, bool& spherical, bool& anisotropic_marked) {
    phase_opening(ph, st);
    // A negative jbt decides for the whole phase, except -6, where the scan of the atoms below
    // decides.
    spherical = magnetic(ph) && qp::jbt(ph) < 0 && qp::jbt(ph) != -6;
    anisotropic_marked = false;
    if (magnetic(ph)) {
        for (int iat = first_atom; iat < first_atom + qp::natom(ph); ++iat) {
            // One atom with n_t 3 is enough to call for the anisotropic section for the whole
            // phase.
            if (qp::n_t(iat) == 3) {
                anisotropic_marked = true;
                break;
            }
            if (qp::jbt(ph) == -6 && qp::xl(iat, 12) > 1.0f) spherical = true;
        }
        // The betas of a magnetic atom (items 13 to 18) that a code ties to
        // a parameter move with it like every other value of that
        // parameter.  The moment report walks them only for a conical phase
        // and for basis functions, where those items are moment items;
        // otherwise they are left to the anisotropic section, which a tied
        // beta calls for (without it, -11 on beta22 kept it at its value
        // while the scale moved).
        const bool moment_items_to_15 = std::abs(qp::jbt(ph)) == 5 || (!spherical && qp::isym(ph) == -2);
        // The conditions in the loop header skip the scan when the section is already called for
        // or the items belong to the moment report, and end it after the first atom with a nonzero
        // code.
        for (int iat = first_atom; !anisotropic_marked && !moment_items_to_15 && iat < first_atom + qp::natom(ph);
             ++iat)
            for (int k = 13; k <= 18; ++k)
                if (qp::lp(iat, k) != 0) anisotropic_marked = true;
    }
    summary_opening(ph, st);
    // Items 6 to 8 are walked only for a non-magnetic phase with |jbt| other than 10 and a pattern
    // in use; otherwise the walk ends with the occupancy, item 5.
    const int items = !magnetic(ph) && std::abs(qp::jbt(ph)) != 10 && any_in_use() ? 8 : 5;
    const std::vector<float> f = print_factors(ph);
    for (int iat = first_atom; iat < first_atom + qp::natom(ph); ++iat) {
        for (int k = 1; k <= items; ++k) {
            update_value(qp::xl(iat, k), qp::a(iat, k), qp::lp(iat, k), relax_class::atoms, k, st);
            // A sigma of 2.5 is cut to 0.999999, which prints as 999 for B or occupancy. Uncut it
            // would be 2500, too wide for the i3 field.
            if (sz(k) >= 1.0f) sz(k) = 0.999999f; // the report's fields; svalx keeps the full value
        }
        // The records take this atom's sigmas as they stand after the cut, so the call belongs
        // inside the loop, before the next atom refills sz.
        if (st.final_call && has_atoms(ph) && qp::jcil > 0) rpa_atom_records(iat, sz);
        atom_lines(ph, iat, f, st);
    }
}

// ---- anisotropic, rigid-body and form-factor items -------------------------------------------------

namespace {

// Value, shift and sigma of items lo..hi of atom iat, in that order.
std::vector<float> triples(int iat, int lo, int hi) {
    // The shifts and sigmas are those last computed, whichever atom that was, so iat must be the
    // atom just updated.
    std::vector<float> v;
    for (int k = lo; k <= hi; ++k) v.insert(v.end(), {qp::xl(iat, k), sy(k), sz(k)});
    return v;
}
std::vector<float> values(int iat, int lo, int hi) {
    std::vector<float> v;
    for (int k = lo; k <= hi; ++k) v.push_back(qp::xl(iat, k));
    return v;
}
// Takes no atom number because sz has no atom index. The summary prints a row of values above a
// row of sigmas, which is why the two are collected apart and not as triples.
std::vector<float> sigmas(int lo, int hi) {
    std::vector<float> v;
    for (int k = lo; k <= hi; ++k) v.push_back(sz(k));
    return v;
}

void anisotropic_headings(int ph, const cycle_state_type& st) {
    if (!any_in_use()) return;
    if (st.print) {
        put_line(listing, "");
        // A rigid-body phase lists items 9 to 15 here, any other phase the six betas, items 13 to
        // 18; the same choice is made in anisotropic_parameters.
        if (rigid(ph)) {
            put_line(listing, std::string(" Atom        r9       dr9       sr9") +
                                  "     the10      dt10      st10     phi11      dP11      sP11");
            put_line(listing, std::string("           Xo12      dX12      sX12      Yo13      dY13      sY13") +
                                  "      Zo14      dZ14      sZ14");
            put_line(listing, "          Chi15      dC15      sC15");
            put_line(listing, "");
        } else {
            put_line(listing, std::string(" Atom         B11      DB11      SB11       B22      DB22") +
                                  "      SB22       B33      DB33      SB33");
            put_line(listing, std::string("              B12      DB12      ") +
                                  "SB12       B13      DB13      SB13       B23      DB23      SB23");
        }
    }
    if (st.final_call) {
        put_line(summary, "");
        if (rigid(ph)) {
            put_line(summary, " =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):");
            put_line(summary, "");
            put_line(summary, " Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15");
            put_line(summary, "         sr9      sr10      sp11      sX12      sY13      sZ14      sC15");
        } else {
            // The factor in this heading is the 10000 that beta_lines applies; the two have to
            // change together.
            put_line(summary, " =>   Anisotropic Betas*1E04");
            put_line(summary, "");
            put_line(summary, " Name        B11     B22     B33     B12     B13     B23  ");
            put_line(summary, "            sB11    sB22    sB33    sB12    sB13    sB23  ");
        }
        put_line(summary, "");
    }
}

// The factors of the internal angles 10 and 11 of a rigid-body atom by imagr:
// false for a mode that lists nothing.
bool angle_factors(int iat, float& f10, float& f11) {
    // With imagr 2, a stored 1.0 prints as 57.296 for item 10 and as 1.000 for item 11. In the
    // default case f10 and f11 are left as they were.
    switch (qp::imagr(iat)) {
    case 0:
    case 3: f10 = f11 = degrees; return true;
    case 1: f10 = f11 = 1.0f; return true;
    case 2: f10 = degrees; f11 = 1.0f; return true;
    default: return false;
    }
}

// Lists items 9 to 15 of an atom whose update has just been made. ikv selects the layout, as it
// does in atom_lines.
void rigid_lines(int ph, int iat, const cycle_state_type& st) {
    const std::vector<float> f = print_factors(ph);
    auto x = [&](int k) { return qp::xl(iat, k); };
    if (qp::ikv(iat) < 1) {
        if (st.print)
            put(listing, "(1x,a,9f10.6/7x,9f10.6/7x,9f10.6/7x,9f10.6)", qp::atext(iat), triples(iat, 9, 15));
        if (st.final_call) {
            std::vector<float> v;
            // Subtracting 11 maps items 12, 13 and 14 to the x, y and z factors. Item 15 falls on
            // slot 4, which is 1, so it passes unscaled.
            for (int k = 9; k <= 15; ++k) v.push_back(x(k) * (k >= 12 ? f[static_cast<std::size_t>(k - 11)] : 1.0f));
            for (int k = 9; k <= 15; ++k) v.push_back(sz(k) * (k >= 12 ? f[static_cast<std::size_t>(k - 11)] : 1.0f));
            put(summary, "(1x,a,6(1x,f9.5)/7x,8(1x,f9.5))", qp::atext(iat), v);
        }
        return;
    }
    float f10 = 1.0f, f11 = 1.0f;
    // A mode without factors skips the lines of this atom only; its values have already been
    // shifted by the caller.
    if (!angle_factors(iat, f10, f11)) return;
    if (st.print) {
        std::vector<float> v{x(9), sy(9), sz(9), x(10) * f10, sy(10) * f10, sz(10) * f10,
                             x(11) * f11, sy(11) * f11, sz(11) * f11};
        for (int k = 12; k <= 14; ++k) {
            const float s = f[static_cast<std::size_t>(k - 11)];
            v.insert(v.end(), {x(k) * s, sy(k) * s, sz(k) * s});
        }
        // Item 15 is converted to degrees whatever imagr says; the mode governs items 10 and 11
        // alone.
        v.insert(v.end(), {x(15) * degrees, sy(15) * degrees, sz(15) * degrees});
        put(listing, "(1x,a,3f10.6,6f10.3/7x,9f10.6/7x,3f10.3,6f10.6/7x,9f10.6)", qp::atext(iat), v);
    }
    if (st.final_call) {
        // Here each sigma directly follows its value, unlike the branch above, where all seven
        // values precede the seven sigmas. The format's mix of five and three decimals relies on
        // this order.
        std::vector<float> v{x(9), sz(9), x(10) * f10, sz(10) * f10, x(11) * f11, sz(11) * f11};
        for (int k = 12; k <= 14; ++k) {
            const float s = f[static_cast<std::size_t>(k - 11)];
            v.insert(v.end(), {x(k) * s, sz(k) * s});
        }
        v.insert(v.end(), {x(15) * degrees, sz(15) * degrees});
        put(summary, "(1x,a,2(1x,f9.5),4(1x,f9.3)/7x,6(1x,f9.5),2(1x,f9.3))", qp::atext(iat), v);
    }
}

void beta_lines(int ph, int iat, const cycle_state_type& st) {
    if (st.print) put(listing, "(1x,a,9f10.6/7x,9f10.6)", qp::atext(iat), triples(iat, 13, 18));
    if (!st.final_call) return;
    ktr::fixed_array1<float, 1, 6> beta4, sbeta4;
    for (int i = 1; i <= 6; ++i) {
        // Items 13 to 18 go to slots 1 to 6. A beta of 0.00123 becomes 12.3, which one decimal can
        // show.
        beta4(i) = qp::xl(iat, 12 + i) * 10000.0f;
        sbeta4(i) = sz(12 + i) * 10000.0f;
    }
    put(summary, "(1x,a,1x,6f8.1/8x,6f8.1)", qp::atext(iat), beta4, sbeta4);
    // Receives the betas already multiplied by 10000, not the stored ones.
    qm_util_out::rms_b(ph, beta4);
}

void form_factor_headings(const cycle_state_type& st) {
    if (st.print) {
        put(listing, "(/1x,a/)", "=>", "Form-Factor Parameters and ADPs:");
        put(listing, "(/1x,a)", "Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4..");
        put(listing, "(/1x,a/)", "Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23");
    }
    if (st.final_call) {
        put(summary, "(/1x,a,a/)", "=>", "Form-Factor Parameters and ADPs:");
        // These rows name what form_factor_lines writes per atom: f1 to f7 are items 19 to 25, f8
        // to f14 items 26 to 32, and the betas items 13 to 18.
        for (const char* line :
             {"Atom        f1        f2        f3        f4        f5        f6        f7",
              "           sf1       sf2       sf3       sf4       sf5       sf6       sf7",
              "            f8        f9       f10       f11       f12       f13       f14",
              "           sf8       sf9      sf10      sf11      sf12      sf13      sf14",
              "         bet11     bet22     bet33     bet12     bet13     bet23",
              "        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23"})
            put_line(summary, line);
    }
}

// The form-factor items 13..80 of one atom; items up to last_shifted were
// already shifted in this call by the anisotropic section and only get
// their sigma and shift again for the report (a value takes its shift once).
void form_factor_items(int iat, int last_shifted, cycle_state_type& st) {
    for (int k = 13; k <= 80; ++k) {
        const float m = qp::a(iat, k);
        const int ip = qp::lp(iat, k);
        // Runs for every item, shifted already or not, because the lines written afterwards read
        // sy and sz over the whole range.
        compute_shift(m, ip, relax_class::anisotropic, k);
        // With last_shifted 18, items 13 to 18 stop here and items 19 to 80 go on to be shifted.
        // Without this line the first six would move twice in one cycle.
        if (k <= last_shifted) continue;
        // A shift of 12 is cancelled, one of exactly 10 is not. The zeroing has to precede
        // apply_shift, and the sigma goes to zero with the shift, so the report shows 0 for both.
        if (std::fabs(sy(k)) > 10.0f) {
            sy(k) = 0.0f;
            sz(k) = 0.0f;
            qi::mess_cons(" Warning! A form-factor parameter is undergoing a crazy variation!");
            qi::mess_cons(" Program is fixing such parameter to its previous value! ");
            put_line(listing, "");
            put_line(listing, " ----> Warning! Some form-factor parameter is undergoing a crazy variation!");
            put_line(listing, "       Program is fixing such parameter to its previous value (s.d. unreliable)");
        }
        apply_shift(qp::xl(iat, k), m, ip, k, st);
    }
}

void form_factor_lines(int iat, const cycle_state_type& st) {
    if (st.print) put(listing, "(1x,a,6f12.6/6(7x,6f12.6/))", qp::atext(iat), triples(iat, 13, 32));
    if (st.final_call)
        put(summary, "(1x,a,7(1x,f9.5)/3(7x,7(1x,f9.5)/))", qp::atext(iat), values(iat, 19, 25), sigmas(19, 25),
            values(iat, 26, 32), sigmas(26, 32));
    // The type is compared with bare names below, so the blanks around it have to go first.
    const std::string type = ktr::trim(qp::ntyp(iat).view());
    bool has_moment = false;
    float moment = 0.0f, sigma = 0.0f;
    if (type == "DIPO" || type == "DISP" || type == "HXAP" || type == "QUAD") {
        has_moment = true;
        moment = qp::xl(iat, 19);
        sigma = sz(19);
    } else if (type == "MULT") {
        has_moment = true;
        // The moment of a MULT atom is the sum of items 19 and 21. Their sigmas are added
        // directly, so 0.03 and 0.04 give 0.07.
        moment = qp::xl(iat, 19) + qp::xl(iat, 21);
        sigma = sz(19) + sz(21);
        if (st.print) put(listing, "(9(5x,6f12.6/))", triples(iat, 33, 50));
        if (st.final_call)
            put(summary, "(4(5x,7(1x,f9.5)/),2(5x,4(1x,f9.5)/))", values(iat, 33, 39), sigmas(33, 39),
                values(iat, 40, 46), sigmas(40, 46), values(iat, 47, 50), sigmas(47, 50));
    }
    // The summary rows above start at item 19, so the betas of an n_t 5 atom need a record of
    // their own.
    if (qp::n_t(iat) == 5) {
        if (st.print) put(listing, "(1x,a,6f12.6/6(7x,6f12.6/))", qp::atext(iat), triples(iat, 13, 18));
        if (st.final_call)
            put(summary, "(1x,a,6(1x,f9.5)/3(5x,6(1x,f9.5)/))", qp::atext(iat), values(iat, 13, 18), sigmas(13, 18));
    }
    if (has_moment) {
        const char* fmt = "(8x,a,f10.4,a,f10.4,a/)";
        if (st.print) put(listing, fmt, "Magnetic Moment: ", moment, " (+/- ", sigma, ") Bohr magnetons");
        if (st.final_call) put(summary, fmt, "Magnetic Moment: ", moment, " (+/- ", sigma, ") Bohr magnetons");
    }
}

} // namespace

// Runs up to two passes over the atoms: the anisotropic or rigid-body items first, then the form
// factors. The second relies on the first having shifted the items up to hi.
void anisotropic_parameters(int ph, int first_atom, cycle_state_type& st, bool anisotropic_marked) {
    if (!has_atoms(ph)) return;
    const int ianis = qp::ianis(ph);
    const bool anisotropic = ianis == 1 || ianis == 3 || ianis == 4 || anisotropic_marked;
    const int lo = rigid(ph) ? 9 : 13;
    const int hi = rigid(ph) ? 15 : 18;
    // With no atoms this is first_atom - 1, and both loops run zero times.
    const int last_atom = first_atom + qp::natom(ph) - 1;
    if (anisotropic) {
        anisotropic_headings(ph, st);
        // Update and output alternate atom by atom, since sy and sz keep only the latest atom;
        // updating all atoms first would print the last one's sigmas everywhere.
        for (int iat = first_atom; iat <= last_atom; ++iat) {
            for (int k = lo; k <= hi; ++k)
                update_value(qp::xl(iat, k), qp::a(iat, k), qp::lp(iat, k), relax_class::anisotropic, k, st);
            if (rigid(ph)) rigid_lines(ph, iat, st);
            else beta_lines(ph, iat, st);
        }
    }
    // Only ianis 3 and 4 go on to form factors. Both also satisfy the anisotropic test above, so
    // the first pass has run whenever this point is passed.
    if (ianis != 3 && ianis != 4) return;
    form_factor_headings(st);
    for (int iat = first_atom; iat <= last_atom; ++iat) {
        // Only a rigid-body phase given as jbt = 4 leaves the form factors of
        // its atoms below n_t 4 alone; jbt = -4 shifts them like other phases.
        if (qp::jbt(ph) == 4 && qp::n_t(iat) < 4) continue;
        // Passes 18, or 15 for a rigid-body phase, as the last item already moved; for the latter,
        // items 16 to 18 get their shift here.
        form_factor_items(iat, anisotropic ? hi : 0, st);
        form_factor_lines(iat, st);
    }
}

} // namespace qm_output_cycles
