// qm_output_cycles::mag_write: the magnetic items of one phase after a
// cycle (see QM_Output_Cycles_Magnetic.h).  The order of one call: the
// domain populations, the heading of the moment report chosen by the
// description of the phase, for every magnetic atom the update of its
// moment columns and its report (conical, complex helix, basis functions,
// spherical or crystallographic components), the moment restraints and
// the magnetisation of the cell.
#include "cycles/QM_Output_Cycles_Magnetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "codes/QM_Codes_Walk.h"
#include "sfac/QM_Structure_Factors_Modes.h"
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

// One value per atom report. mag_write picks it once for a phase, so the choice and the heading
// hold for all its atoms.
enum class description { conical, complex, basis, spherical, crystal };

// Standard deviations times a factor, truncated toward zero for an integer field.
int truncated(double v) { return static_cast<int>(std::fmax(-2.0e9, std::fmin(2.0e9, v))); }
// Nearest integer, halves away from zero, where truncated drops the fraction: 123.6 gives 124 here
// and 123 there. Both clamp to +-2.0e9 first, because converting a double outside the range of int
// is undefined.
int rounded(double v) { return static_cast<int>(std::lround(std::fmax(-2.0e9, std::fmin(2.0e9, v)))); }

// mag_write sizes the moment tables by this test. The symmetry-mode loop takes the kinds 1 and 3,
// which pass it too, so its atom count cannot exceed the size.
bool is_magnetic_atom(int g) { return qp::n_t(g) != 0 && qp::n_t(g) != 2; }

// The covariance of columns c0 .. c0 + 2 of atom g: m_j m_k C(n_j, n_k).
mat3f covariance(int g, int c0) {
    // Starts as zeros, so pairs skipped below count as uncorrelated with zero variance.
    mat3f cov{};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            // Number 0 marks a column tied to no refined parameter, and rjac is read with numbers
            // up to maxs.
            const int nj = qp::lp(g, c0 + j), nk = qp::lp(g, c0 + k);
            if (nj == 0 || nk == 0 || nj > qp::maxs || nk > qp::maxs) continue;
            // Two columns may share a parameter and are then fully correlated: with multipliers 1
            // and -1 and rjac 0.0004, the diagonal elements are 0.0004 and the element between
            // them is -0.0004.
            cov[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                qp::a(g, c0 + j) * qp::a(g, c0 + k) * qp::rjac(nj, nk);
        }
    return cov;
}

// The parameters of columns c0 .. c0 + 2 of atom g and the derivatives of
// the three axis components by them: d(i, j) = dP_i / d(item j) times the
// item's multiplier.
detail::moment_derivatives_type moment_derivatives(int g, int c0, const mat3f& by_item) {
    // This fills the fixed three-item part of the type; mode_moment_lines uses the open list
    // "more" instead, since its moment can depend on more parameters.
    detail::moment_derivatives_type r;
    for (int j = 0; j < 3; ++j) {
        const std::size_t uj = static_cast<std::size_t>(j);
        // The number is passed on as it stands, zero for an unrefined column included.
        r.number[uj] = qp::lp(g, c0 + j);
        // The multiplier turns a derivative by the column into one by the refined parameter: a
        // shift p of the parameter moves the column by multiplier times p.
        for (std::size_t i = 0; i < 3; ++i) r.d[i][uj] = by_item[i][uj] * qp::a(g, c0 + j);
    }
    return r;
}

// Returns copies: changing the result leaves xl alone, so a caller that corrects a component must
// write it back itself.
vec3f columns(int g, int c0) { return {qp::xl(g, c0), qp::xl(g, c0 + 1), qp::xl(g, c0 + 2)}; }
// sz is indexed by column and not by atom, so it describes the atom last passed through
// update_columns and has to be read before the next one.
vec3f sigmas(int c0) { return {sz(c0), sz(c0 + 1), sz(c0 + 2)}; }

// The imaginary part is not reported for an atom whose propagation vector
// is equivalent to its opposite.
bool imaginary_skipped(int iph, int g) {
    // The index is signed, a negative value standing for the opposite of vector |v|. Zero means no
    // propagation vector, and nothing is skipped.
    const int v = qp::ikv(g);
    if (v == 0) return false;
    // Finds the entry of the opposite vector. With genk "Y" the opposites fill the second half of
    // the list, otherwise each follows its partner: for v = -3 and nvk = 8 the entry is 3 + 4 = 7
    // in the first case and 4 in the second.
    const int num = v > 0 ? v : (qp::genk(iph) != "Y" ? std::abs(v) + 1 : std::abs(v) + qp::nvk(iph) / 2);
    // The range test comes first, so ibz is not read outside its bounds.
    return num >= 1 && num <= qp::N_EQ && qp::ibz(iph, num) == 1;
}

// ---- domain populations ----------------------------------------------------------------------

void domain_populations(int iph, cycle_state_type& st) {
    // nph_magdom is the slot of the phase's domain set, 1 to 3; any other value leaves the
    // populations untouched.
    const int d = qp::nph_magdom(iph);
    if (d < 1 || d > 3) return;
    // A reference: the shifts and the closure below change the stored populations themselves.
    qp::magdom_type& md = qp::magdom(d);
    // Limits the count to the size of the population arrays; a negative count becomes 0 and ends
    // the call.
    const int nd = std::clamp(md.n_domains, 0, qp::MAX_MAGDOM);
    if (nd == 0) return;
    // Shift and standard deviation of each population, sized by the domains.
    std::vector<std::array<float, 2>> spopy(static_cast<std::size_t>(nd) + 1), spopz(static_cast<std::size_t>(nd) + 1);
    // Both values of q are updated whether or not the domains are chiral; q = 2 enters the sums
    // and the reports for chiral domains.
    for (int j = 1; j <= nd; ++j)
        for (int q = 1; q <= 2; ++q) {
            const int ip = md.population_number(q, j);
            float& y = spopy[static_cast<std::size_t>(j)][static_cast<std::size_t>(q - 1)];
            float& z = spopz[static_cast<std::size_t>(j)][static_cast<std::size_t>(q - 1)];
            // A population without a valid parameter number is fixed: it keeps its value and shows
            // zero shift and sigma.
            if (ip < 1 || ip > qp::maxs) {
                y = z = 0.0f;
                continue;
            }
            const float m = md.population_code(q, j);
            // A standard deviation is a magnitude, whatever the sign of the multiplier.
            z = std::fabs(m * std::sqrt(std::fabs(qp::rjac(ip, ip))));
            // Shift of the parameter times the multiplier and the relaxation factor: 0.5 * 1 *
            // 0.04 moves the population by 0.02.
            y = qp::relax(3) * m * qp::vx(ip);
            float& pop = md.population(q, j);
            // With nrell at zero the shift is added as it is; otherwise limite receives the
            // population and the shift in its place.
            if (qp::nrell == 0) pop += y;
            else qm_util_out::limite(pop, y, m, ip, st.nout);
            // Recorded after the shift, so the new value is the one handed on.
            record_value(pop, m, ip, z, y, st);
        }
    // The last population is not free but closes the sum to 1: with three domains at 0.5 and 0.3
    // it becomes 0.2. This must follow the loop above, so that the sum holds the shifted values
    // and replaces whatever shift the last one took.
    if (!md.chiral) {
        float s = 0.0f;
        for (int j = 1; j < nd; ++j) s += md.population(1, j);
        md.population(1, nd) = 1.0f - s;
    } else {
        // For chiral domains both members of each domain count, and the last q = 2 member closes
        // the sum: with two domains, 0.4 + 0.3 for q = 1 and 0.2 for the first q = 2 leave 0.1.
        float s = 0.0f;
        for (int j = 1; j <= nd; ++j) s += md.population(1, j);
        for (int j = 1; j < nd; ++j) s += md.population(2, j);
        md.population(2, nd) = 1.0f - s;
    }
    // Order value, shift, sigma. It reads the population when called, hence after the closure; the
    // summary takes elements 0 and 2 and leaves the shift out.
    auto row = [&](int j, int q) {
        return std::array<float, 3>{md.population(q, j), spopy[static_cast<std::size_t>(j)][static_cast<std::size_t>(q - 1)],
                                    spopz[static_cast<std::size_t>(j)][static_cast<std::size_t>(q - 1)]};
    };
    if (st.print) {
        put(listing, "(//a/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ");
        for (int j = 1; j <= nd; ++j) {
            const auto r1 = row(j, 1);
            put(listing, "(a,i2,a,3f12.5)", "      Domain #", j, " Pop:", r1[0], r1[1], r1[2]);
            if (md.chiral) {
                const auto r2 = row(j, 2);
                put(listing, "(a,i2,a,3f12.5)", " Chir-Domain #", j, " Pop:", r2[0], r2[1], r2[2]);
            }
        }
        put_line(listing, " ");
    }
    // Independent of st.print: one call can write to the listing, to the summary, to both or to
    // neither.
    if (st.final_call) {
        put(summary, "(//a/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ");
        for (int j = 1; j <= nd; ++j) {
            const auto r1 = row(j, 1);
            put(summary, "(a,i2,a,2f12.5)", "      Domain #", j, " Pop:", r1[0], r1[2]);
            if (md.chiral) {
                const auto r2 = row(j, 2);
                put(summary, "(a,i2,a,2f12.5)", " Chir-Domain #", j, " Pop:", r2[0], r2[2]);
            }
        }
        put_line(summary, " ");
    }
}

// ---- heading ---------------------------------------------------------------------------------

// Writes the heading of the moment report and returns the columns walked.
int heading(int iph, const cycle_state_type& st, bool spherical) {
    // The first matching description wins, and the returned number is the last column
    // update_columns will walk. It depends on the phase alone, so the function has to be called
    // even when nothing is printed.
    const bool pr = st.print, fin = st.final_call;
    if (std::abs(qp::jbt(iph)) == 5) {
        if (pr)
            put(listing, "(/3(a/))", " =>   Magnetic Parameters of the Conical Structure:",
                " Atom       Moment      dmom     Sigmom   ConeAng  dConeAng  SigConeAng  MagPh    dMagPh   SigMagPh",
                "             PhiAx    dPhiAx   SigPhiAx   ThetaAx  dThetaAx  SigThetaAx   (First atom only)");
        if (fin)
            put(summary, "(/a//2(a/))", " ==>  Magnetic Parameters of the Conical Structure:",
                " Atom        Moment   ConeAng     MagPh     PhiAx   ThetaAx",
                "              Sigma     Sigma     Sigma     Sigma     Sigma");
        // The count goes beyond the printed columns 6 to 10: a refined column up to 15 still takes
        // its shift.
        return 15;
    }
    if (spherical && qp::jhelix(iph) == 2) {
        if (pr)
            put(listing, "(//a/a/a)", " => Magnetic moment parameters, shifts, and standard deviations",
                "  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi",
                "          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas");
        if (fin)
            put(summary, "(//a/a/a)", " => Magnetic moment parameters and standard deviations",
                "   Atom       Mr        Mi       Chi       Phi     Theta      Phas",
                "             sMr       sMi      sChi      sPhi    sTheta     sPhas");
        return 12;
    }
    if (spherical) {
        if (pr)
            put(listing, "(//a//a)", " => Magnetic moment parameters, shifts, and standard deviations",
                " Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas dMPhas sMPhas ");
        if (fin)
            put(summary, "(/a//a/a/)", " ==> MAGNETIC MOMENT PARAMETERS:",
                "  Name      Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas",
                "          Mx      sMx      My      sMy      Mz      sMz");
        return 12;
    }
    if (qp::isym(iph) == -2) {
        if (pr)
            put(listing, "(/5(a/))", " =>   Coefficients of basis vectors, shifts, and standard deviations:",
                " Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3",
                "             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6",
                "             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9",
                "          MPhas     dMPhas   sMPhas");
        if (fin) {
            put(summary, "(//a/)", " ==>  COEFFICIENTS OF BASIS VECTORS: ");
            put_line(summary, "  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients");
            std::string rec = "      ";
            // At most nine coefficients exist, in columns 6 to 11 and 13 to 15, and the i1 field
            // holds a single digit.
            const int nb = std::clamp(qp::n_bas(iph), 0, 9);
            for (int j = 1; j <= nb; ++j)
                rec += ktr::format("(a,i1,a,i1,a)", "  C", j, ":", qp::icompl(j, iph), "  ");
            put_line(summary, rec);
            put_line(summary, " ");
        }
        // Column 12 is the phase, so the ninth coefficient lies in column 15 and the walk has to
        // reach it.
        return 15;
    }
    // This heading has no shift columns, because mode_moment_lines builds the moment from several
    // parameters and prints just values and sigmas.
    if (qp::jbt(iph) == -6 && qp::ref_magmodes(iph)) {
        const char* t1 = " => Magnetic Moment Components and Standard Deviations";
        const char* t2 = " Atom        Mx     sMx       My     sMy       Mz     sMz       M        sM";
        if (pr) put(listing, "(2(//a))", t1, t2);
        if (fin) put(summary, "(/a//a/)", t1, t2);
        return 12;
    }
    if (pr)
        put(listing, "(2(//a))", " => Magnetic moment parameters, shifts, and standard deviations",
            " Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas dMPhas sMPhas");
    if (fin)
        put(summary, "(/a//a/)", " ==> MAGNETIC MOMENT PARAMETERS:",
            "  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas");
    // Columns 6 to 8 hold the real part, 9 to 11 the imaginary part and 12 the phase.
    return 12;
}

// ---- the column update -----------------------------------------------------------------------

void update_columns(int iph, int g, int ncol, bool spherical, cycle_state_type& st) {
    // Starts at 6 because the lower columns are not moment items: 1 to 3 are the position and 5
    // the occupancy.
    for (int k = 6; k <= ncol; ++k) {
        const float m = qp::a(g, k);
        const int ip = qp::lp(g, k);
        // Called before the test for a refined column, since the reports read sy(k) and sz(k) of
        // unrefined columns as well.
        compute_shift(m, ip, relax_class::atoms, k);
        if (ip == 0) continue;
        detail::move_value(qp::xl(g, k), m, ip, k, st);
        if (qp::jhelix(iph) == 2) {
            // Keeps both moduli of the complex helix away from zero. The test runs after each
            // refined column, so it also covers columns 6 and 7 when they are not refined
            // themselves. A tiny negative value becomes positive: -0.00005 turns into 0.0001.
            if (std::fabs(qp::xl(g, 6)) < 0.0001f) qp::xl(g, 6) = 0.0001f;
            if (std::fabs(qp::xl(g, 7)) < 0.0001f) qp::xl(g, 7) = 0.0001f;
            // Whole turns are removed and the sign is kept: 370 becomes 10 and -370 becomes -10.
            if (k >= 8 && k <= 10) qp::xl(g, k) = std::fmod(qp::xl(g, k), 360.0f);
        } else {
            // In spherical description the angles are wrapped; 6 and 9 are moduli and 12 is a
            // phase in fractions of a turn, so these are left out.
            if (spherical && k > 6 && k != 9 && k != 12) qp::xl(g, k) = std::fmod(qp::xl(g, k), 360.0f);
            bool phase_rule = true;
            if (qp::jbt(iph) < 0) {
                // A modulus of exactly zero would leave the direction of the moment undefined, so
                // column 6 is held at 0.001 or more in magnitude.
                if (std::fabs(qp::xl(g, 6)) < 0.001f) qp::xl(g, 6) = 0.001f;
            } else if (qp::jbt(iph) == 5) {
                // For this kind column 12 is wrapped in degrees with the other columns from 9 on,
                // so the fraction rule below must not act on it.
                if (k == 7 || k >= 9) qp::xl(g, k) = std::fmod(qp::xl(g, k), 360.0f);
                phase_rule = false;
            }
            // The phase is in units of 2pi, so whole turns are dropped with the sign kept: 1.25
            // becomes 0.25 and -1.25 becomes -0.25.
            if (phase_rule && k == 12) qp::xl(g, 12) -= std::trunc(qp::xl(g, 12));
        }
        // Comes after the wrapping and the lower bounds, so the recorded value is the one stored
        // in xl.
        record_value(qp::xl(g, k), m, ip, sz(k), sy(k), st);
    }
}

// ---- the per-atom reports --------------------------------------------------------------------

std::vector<float> triples(int g, std::initializer_list<int> cols) {
    // Gives value, shift and sigma of each column in the order of the list, which is also the
    // print order: the list must match the heading, and the format needs room for three numbers
    // per column.
    std::vector<float> v;
    for (int k : cols) v.insert(v.end(), {qp::xl(g, k), sy(k), sz(k)});
    return v;
}

// Columns 9 and 10, the angles of the cone axis, are printed with the first atom of the phase; the
// other atoms show columns 6 to 8.
void conical_lines(int g, bool first, const cycle_state_type& st) {
    if (st.print) {
        if (first)
            put(listing, "(1x,a,2x,9f10.6/9x,6f10.6)", qp::atext(g), triples(g, {6, 7, 8, 9, 10}));
        else
            put(listing, "(1x,a,2x,9f10.6)", qp::atext(g), triples(g, {6, 7, 8}));
    }
    // The summary has no shifts: values stand on one line and their sigmas below them, as its
    // heading announces.
    if (st.final_call) {
        if (first)
            put(summary, "(1x,a,2x,5(1x,f9.4)/9x,5(1x,f9.4))", qp::atext(g), qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8),
                qp::xl(g, 9), qp::xl(g, 10), sz(6), sz(7), sz(8), sz(9), sz(10));
        else
            put(summary, "(1x,a,2x,3(1x,f9.4)/9x,3(1x,f9.4))", qp::atext(g), qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8),
                sz(6), sz(7), sz(8));
    }
}

// Six items are printed, columns 6 to 10 and 12; column 11 has no place in this heading. The
// listing takes 18 numbers, nine to a line, which matches the two heading lines.
void complex_lines(int g, const cycle_state_type& st) {
    if (st.print)
        put(listing, "(1x,a,9f10.6/9x,9f10.6/9x,9f10.6/9x,9f10.6)", qp::atext(g), triples(g, {6, 7, 8, 9, 10, 12}));
    if (st.final_call)
        put(summary, "(1x,a,6(1x,f9.4)/9x,6(1x,f9.4))", qp::atext(g), qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8),
            qp::xl(g, 9), qp::xl(g, 10), qp::xl(g, 12), sz(6), sz(7), sz(8), sz(9), sz(10), sz(12));
}

void basis_lines(int g, const cycle_state_type& st) {
    // Column of each coefficient C1 to C9. The phase occupies column 12, so the list jumps from 11
    // to 13 and C7 is read from column 13.
    static constexpr int cols[9] = {6, 7, 8, 9, 10, 11, 13, 14, 15};
    if (st.print)
        put(listing, "(3x,a,9f10.6/9x,9f10.6/9x,9f10.6/9x,9f10.6)", qp::atext(g),
            triples(g, {6, 7, 8, 9, 10, 11, 13, 14, 15, 12}));
    if (!st.final_call) return;
    std::string rec = "   " + std::string(qp::atext(g).view());
    for (int j = 1; j <= 9; ++j) {
        // Starts a new line after every third coefficient; the blanks stand in for the atom label.
        if (j == 4 || j == 7) {
            put_line(summary, rec);
            rec = "         ";
        }
        const int k = cols[j - 1];
        // The sigma is given in units of the last printed decimal: with f9.4 a sigma of 0.0123
        // appears as (123).
        rec += ktr::format("(1x,a,i1,a,f9.4,a,i4,a)", "C", j, "=", qp::xl(g, k), "(", rounded(sz(k) * 10000.0), ")");
    }
    put_line(summary, rec);
    put(summary, "(10x,a,f9.4,a,i4,a)", "Phase/2pi=", qp::xl(g, 12), "(", rounded(sz(12) * 10000.0), ")");
}

// The slot of a magnetic atom in the per-phase tables, with the work lists
// of the call that the magnetisation reads: occupancies and the derivatives
// of the moments by the refined parameters.
struct moment_slot {
    // na counts the magnetic atoms of the phase from 1; it is not the atom's index g.
    int iph = 0, na = 0;
    // Borrowed from vectors local to mag_write, which have nmag + 1 elements so that na indexes
    // them directly. A slot must not outlive that call.
    std::vector<float>* occupancy = nullptr;
    std::vector<detail::moment_derivatives_type>* derivatives = nullptr;
    // Const because the slot itself stays unchanged; the lists it points to are written.
    void keep(float occ, const detail::moment_derivatives_type& d) const {
        (*occupancy)[static_cast<std::size_t>(na)] = occ;
        (*derivatives)[static_cast<std::size_t>(na)] = d;
    }
};
// Keeps the components along the cell axes, which magnetisation_report reads back later in the
// same call. The tables must have been sized first, which mag_write does before its atom loops.
void store_tables(const moment_slot& s, const vec3f& m, const vec3f& sm) {
    for (int i = 1; i <= 3; ++i) {
        qp::mom_ph(i, s.na, s.iph) = m[static_cast<std::size_t>(i - 1)];
        qp::smom_ph(i, s.na, s.iph) = sm[static_cast<std::size_t>(i - 1)];
    }
}
void store_spherical(const moment_slot& s, const vec3f& m, const vec3f& sm) {
    for (int i = 1; i <= 3; ++i) {
        qp::mom_spher(i, s.na, s.iph) = m[static_cast<std::size_t>(i - 1)];
        qp::smom_spher(i, s.na, s.iph) = sm[static_cast<std::size_t>(i - 1)];
    }
    // Marks the spherical table of the phase as filled.
    qp::mom_spher_calc(s.iph) = true;
}

void crystal_lines(const detail::moment_cell_type& c, int g, const moment_slot& slot, const cycle_state_type& st) {
    const int iph = slot.iph;
    // Applies when column 8 is refined: the third imaginary component is then recomputed to keep
    // the imaginary part perpendicular to the real one. It has to run after the shifts and before
    // the imaginary part is read for the report; if the helper returns false, column 11 keeps its
    // value.
    if (qp::jbt(iph) == 1 && qp::jhelix(iph) == 1 && qp::lp(g, 8) != 0 && std::abs(qp::isym(iph)) != 2) {
        vec3f im = columns(g, 9);
        if (detail::perpendicular_iz(c.cosa, columns(g, 6), im)) qp::xl(g, 11) = im[2];
    }
    const vec3f r = columns(g, 6);
    float mod = 0.0f;
    double var = 0.0;
    // Uses the full covariance of the three components, so their correlations enter the sigma of
    // the modulus; mod and var are outputs.
    float sm = detail::modulus_sigma(c, r, covariance(g, 6), mod, var);
    if (var < 0.0) qi::mess_cons(" Something is going wrong in magnetic moment!");
    // The summary prints sigma times 10000 in an i4 field: 1.5 would need the five digits 15000,
    // while the capped value prints as 9998. The cap also holds for the listing and the values
    // passed to rpa_moment_real.
    if (std::fabs(sm) > 0.9f) sm = 0.99989998f;
    const auto& label = qp::atext(g);
    // The factor follows the decimals of the value: 1000 beside f7.3 and 10000 beside f7.4, so a
    // sigma of 0.0257 next to a component appears as 25.
    if (st.final_call) {
        put(summary, "(1x,a,1x,3(f7.3,'(',i3,')',1x),2x,2(f7.4,'(',i4,')',3x))", label, r[0], truncated(sz(6) * 1000.0),
            r[1], truncated(sz(7) * 1000.0), r[2], truncated(sz(8) * 1000.0), mod, truncated(sm * 10000.0),
            qp::xl(g, 12), truncated(sz(12) * 10000.0));
        if (qp::jcil > 0) rpa_moment_real(label.view(), {r[0], r[1], r[2], mod, qp::xl(g, 12)}, {sz(6), sz(7), sz(8), sm, sz(12)});
    }
    if (st.print)
        put(listing, "(1x,a,2x,3(3f7.3,1x),2(f8.4,1x),3f7.4)", label, triples(g, {6, 7, 8}), mod, sm, qp::xl(g, 12),
            sy(12), sz(12));
    // The cell axes need not be orthogonal, so the spherical components are derived from Cartesian
    // ones.
    const vec3f cart = detail::cartesian_of_axes(c, r);
    const vec3f s = sigmas(6);
    const vec3f scart = detail::cartesian_of_axes(c, s);
    vec3f sph{}, ssph{};
    get_spherical_components(cart, scart, sph, ssph);
    store_spherical(slot, sph, ssph);
    store_tables(slot, r, s);
    // The refined columns are the axis components themselves, so each derivative reduces to the
    // multiplier of its column.
    const mat3f identity{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    slot.keep(qp::xl(g, 5), moment_derivatives(g, 6, identity));

    // The tables are already filled here and hold the real part alone, so leaving early costs the
    // magnetisation nothing.
    if (imaginary_skipped(iph, g) || qp::ianis(iph) != 2) return;
    const vec3f im = columns(g, 9);
    float mi = 0.0f, smi = 0.0f;
    // The modulus is taken in Cartesian axes, as a plain sum of squares would be wrong for an
    // oblique cell.
    mi = std::sqrt([&] {
        const vec3f ci = detail::cartesian_of_axes(c, im);
        return ci[0] * ci[0] + ci[1] * ci[1] + ci[2] * ci[2];
    }());
    // The derivative of a modulus is undefined for a null vector, so modulus and sigma are set to
    // zero without asking for a sigma.
    if (mi < 1.0e-12f) {
        mi = 0.0f;
        smi = 0.0f;
    } else {
        float m2 = 0.0f;
        double v2 = 0.0;
        // m2 and v2 just receive outputs of the call; the printed modulus is mi from above.
        smi = detail::modulus_sigma(c, im, covariance(g, 9), m2, v2);
    }
    if (st.final_call) {
        put(summary, "(6x,3(f7.3,'(',i3,')',1x),2x,f7.4,'(',i4,')',a)", im[0], truncated(sz(9) * 1000.0), im[1],
            truncated(sz(10) * 1000.0), im[2], truncated(sz(11) * 1000.0), mi, truncated(smi * 10000.0),
            "-> Imag. components");
        if (qp::jcil > 0) rpa_moment_imaginary(label.view(), {im[0], im[1], im[2], mi}, {sz(9), sz(10), sz(11), smi});
    }
    if (st.print)
        put(listing, "(9x,3(3f7.3,1x),2(f8.4,1x),3f7.4,a)", triples(g, {9, 10, 11}), mi, smi, qp::xl(g, 12), sy(12),
            sz(12), "-> Imaginary components");
}

void spherical_lines(const detail::moment_cell_type& c, int g, const moment_slot& slot, const cycle_state_type& st) {
    const auto& label = qp::atext(g);
    if (st.print)
        put(listing, "(1x,a,2x,3(3f8.3,1x),3f7.4)", label, triples(g, {6, 7, 8}), qp::xl(g, 12), sy(12), sz(12));
    if (st.final_call) {
        put(summary, "(1x,a,1x,3(f8.3,'(',f6.3,')',1x),2x,f7.4,'(',i4,')')", label, qp::xl(g, 6), sz(6), qp::xl(g, 7),
            sz(7), qp::xl(g, 8), sz(8), qp::xl(g, 12), truncated(sz(12) * 10000.0));
        if (qp::jcil > 0)
            rpa_moment_spherical(label.view(), {qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8), qp::xl(g, 12)},
                                 {sz(6), sz(7), sz(8), sz(12)});
    }
    // Here the columns are already spherical, so they are stored without conversion, and on every
    // call, while the axis components below are worked out on the final call.
    store_spherical(slot, columns(g, 6), sigmas(6));
    if (st.final_call) {
        vec3f s{};
        mat3f by_item{};
        // Converts modulus and angles to axis components; the sigmas come from the covariance of
        // the three columns, and by_item receives the derivatives of the components by them.
        const vec3f p = detail::axis_components(c.side, c.matr, columns(g, 6), covariance(g, 6), s, &by_item);
        // Elements 1 to 3 of sz now hold the sigmas of the axis components. The moment columns
        // start at 6, so the sigmas still needed below are not overwritten.
        for (int i = 1; i <= 3; ++i) sz(i) = s[static_cast<std::size_t>(i - 1)];
        put(summary, "(1x,a,1x,3(f8.3,'(',f6.3,')',1x))", "    ", p[0], s[0], p[1], s[1], p[2], s[2]);
        store_tables(slot, p, s);
        // Needed on the final call alone, the one in which mag_write writes the magnetisation.
        slot.keep(qp::xl(g, 5), moment_derivatives(g, 6, by_item));
    }
    if (imaginary_skipped(slot.iph, g) || qp::ianis(slot.iph) != 2) return;
    if (st.print) put(listing, "(9x,3(3f8.3,1x),a)", triples(g, {9, 10, 11}), "-> Imaginary components");
    if (!st.final_call) return;
    put(summary, "(8x,3(f8.3,'(',f6.3,')',1x),'-> Imag. components')", qp::xl(g, 9), sz(9), qp::xl(g, 10), sz(10),
        qp::xl(g, 11), sz(11));
    if (qp::jcil > 0)
        rpa_moment_spherical_imaginary(label.view(), {qp::xl(g, 9), qp::xl(g, 10), qp::xl(g, 11)}, {sz(9), sz(10), sz(11)});
    vec3f s{};
    // No derivatives are requested here, because the magnetisation is built from the real part.
    const vec3f p = detail::axis_components(c.side, c.matr, columns(g, 9), covariance(g, 9), s);
    for (int i = 1; i <= 3; ++i) sz(i) = s[static_cast<std::size_t>(i - 1)];
    put(summary, "(6x,3(f8.3,'(',f6.3,')',1x),'-> Imag. components'/)", p[0], s[0], p[1], s[1], p[2], s[2]);
}

// ---- symmetry modes -------------------------------------------------------------------------

namespace qsf = qm_structure_factors;

// The structural phase whose displacive modes give the positions of the
// atoms of magnetic phase iph: the first earlier phase of kind |Jbt| = 6
// whose name holds the tag "magph" and the phase number (one digit and a
// blank below 10, so that phase 3 is not taken for phase 31), 0 for none.
int paired_phase(int iph) {
    // The paired phase must come earlier in the list, so the first phase cannot have one.
    if (iph < 2) return 0;
    // Padding guarantees seven characters for the tag: phase 3 gives "magph3 " and phase 12 gives
    // "magph12".
    const std::string field = ktr::padded(ktr::format(iph < 10 ? "(a,i1)" : "(a,i2)", "magph", iph), 14);
    const std::string tag = field.substr(0, 7);
    for (int k = 1; k < iph; ++k)
        if (std::abs(qp::jbt(k)) == 6 && ktr::index(qp::phsnm(k).view(), tag) > 0) return k;
    return 0;
}

// The labels and displaced positions of the atoms of the paired phase k.
struct paired_atoms {
    // Parallel lists: element j of both belongs to the same atom.
    std::vector<std::string> labels;
    std::vector<std::array<float, 3>> positions;
};
paired_atoms displaced_atoms(int k) {
    paired_atoms p;
    // Atoms of all phases share one numbering; the offset leads to the first atom of phase k.
    const int before = quelmark_codes::atom_offset(k);
    for (int j = 1; j <= qp::natom(k); ++j) {
        p.labels.emplace_back(qp::atext(before + j).view());
        p.positions.push_back(qsf::mode_position(k, before + j));
    }
    return p;
}
// Atom g takes the position of the first paired atom of its label.
void take_paired_position(const paired_atoms& p, int g) {
    // An atom whose label is not found keeps its own position.
    for (std::size_t j = 0; j < p.labels.size(); ++j)
        if (p.labels[j] == qp::atext(g).view()) {
            for (int c = 1; c <= 3; ++c) qp::xl(g, c) = p.positions[j][static_cast<std::size_t>(c - 1)];
            return;
        }
}

// The moment of an atom of a phase with magnetic modes (Jbt -6) as its
// kernel builds it: components along the cell axes with their standard
// deviations through the covariance of every parameter it depends on (the
// amplitudes that act on it, its own refined columns), its modulus, the
// moment tables and the magnetisation's entry; then the atom's own refined
// columns take their shifts.
void mode_moment_lines(const detail::moment_cell_type& c, int g, int ncol, bool spherical, const moment_slot& slot,
                       cycle_state_type& st) {
    const int iph = slot.iph;
    // fp indexes lpar and apar, which start at 1, so a smaller pattern number is raised to 1.
    const int fp = std::max(qp::f_pat(iph), 1);
    // Row 0 of e.m is the moment, rows 1 to 3 are its derivatives by the atom's own columns in
    // spherical description, and e.dm holds those by the mode amplitudes.
    const qsf::mode_atom_type e = qsf::mode_moment(iph, g, fp);
    vec3f p{};
    for (std::size_t k = 0; k < 3; ++k) p[k] = static_cast<float>(e.m[0][k]);
    struct term {
        int number;
        double multiplier;
        std::array<double, 3> d;
    };
    // One entry per parameter the moment depends on, amplitudes first and then columns 6 to 8, so
    // that a single double sum covers all correlations.
    std::vector<term> terms;
    for (const qsf::mode_term_type& t : e.dm) {
        const int slot_k = qsf::amplitude_slot(iph, qsf::mode_kind::magnetic, t.k);
        terms.push_back({qp::lpar(iph, slot_k, fp), qp::apar(iph, slot_k, fp), t.d});
    }
    for (int j = 0; j < 3; ++j) {
        std::array<double, 3> d{};
        // Spherical columns need the derivatives from the kernel; otherwise column j is axis
        // component j and its derivative is a unit vector.
        if (e.spherical) d = e.m[static_cast<std::size_t>(j + 1)];
        else d[static_cast<std::size_t>(j)] = 1.0;
        terms.push_back({qp::lp(g, 6 + j), qp::a(g, 6 + j), d});
    }
    mat3f cov{};
    // Sums d_x d_y m_x m_y C(x, y) over all ordered pairs. One amplitude with multiplier 1,
    // variance 0.01 and derivatives (0.6, 0, 0.8) gives cov[0][0] = 0.0036 and cov[0][2] = 0.0048,
    // hence sigmas of 0.06, 0 and 0.08.
    for (const term& x : terms)
        for (const term& y : terms) {
            if (x.number < 1 || y.number < 1 || x.number > qp::maxs || y.number > qp::maxs) continue;
            const double w = x.multiplier * y.multiplier * qp::rjac(x.number, y.number);
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) cov[i][j] += static_cast<float>(x.d[i] * y.d[j] * w);
        }
    vec3f s{};
    // The absolute value keeps the root real if rounding leaves a tiny negative variance.
    for (std::size_t k = 0; k < 3; ++k) s[k] = std::sqrt(std::fabs(cov[k][k]));
    float mod = 0.0f;
    double var = 0.0;
    const float sm = detail::modulus_sigma(c, p, cov, mod, var);
    const auto& label = qp::atext(g);
    const char* fmt = "(1x,a,2x,3(2f8.4,1x),2(f8.4,1x))";
    if (st.print) put(listing, fmt, label, p[0], s[0], p[1], s[1], p[2], s[2], mod, sm);
    if (st.final_call) put(summary, fmt, label, p[0], s[0], p[1], s[1], p[2], s[2], mod, sm);
    store_tables(slot, p, s);
    vec3f sph{}, ssph{};
    get_spherical_components(detail::cartesian_of_axes(c, p), detail::cartesian_of_axes(c, s), sph, ssph);
    store_spherical(slot, sph, ssph);
    // The list "more" takes any number of parameters, unlike the three fixed items used by the
    // other descriptions.
    detail::moment_derivatives_type d;
    for (const term& x : terms)
        d.more.push_back({x.number, {static_cast<float>(x.d[0] * x.multiplier), static_cast<float>(x.d[1] * x.multiplier),
                                     static_cast<float>(x.d[2] * x.multiplier)}});
    // The occupancy comes from the mode kernel here, not from column 5 as in the other reports.
    slot.keep(qsf::mode_occupancy(iph, g), d);
    // Last on purpose: the moment printed and stored above was built from the columns before this
    // shift, and moving the call up would mix old and new values.
    update_columns(iph, g, ncol, spherical, st);
}

// ---- restraints and magnetisation ------------------------------------------------------------

void restraint_report(int iph, const cycle_state_type& st) {
    if (qp::nmagc(iph) == 0) return;
    // One nonzero flag for the phase is enough to leave out the whole report.
    for (int j = 1; j <= qp::NCONST; ++j)
        if (qp::noapply_momc(j, iph) != 0) return;
    // Sum scaled by the number of restraints and chi2: 4 * 0.5 * 2 = 4, which against S2 = 200
    // gives a ratio of 0.02.
    const float sm = static_cast<float>(qp::napcm(iph)) * qp::sumacm(iph) * qp::t_chi2;
    const float s2 = qp::t_s2;
    // A zero S2 gives the ratio 0 instead of a division by zero.
    const float ratio = s2 != 0.0f ? sm / s2 : 0.0f;
    for (int unit : {listing, summary}) {
        if ((unit == listing && !st.print) || (unit == summary && !st.final_call)) continue;
        put(unit, "(/a/a,i2,a,e12.3,4x,a,f12.5/a,e12.3/a,e12.3)", " => Restraints(mag):",
            "         Sum{W(Mobs-Mcal)**2}/", qp::napcm(iph), " =", qp::sumacm(iph), " SM/S2 =", ratio,
            "    SM=Chi2*Sum{W(Mobs-Mcal)**2} =", sm, "    S2=     Sum{w(yobs-ycal)**2} =", s2);
        put(unit, "(a,i2,a,f10.4)", "   Rms=Sqrt{Sum[Mobs-Mcal]**2/", qp::napcm(iph), "}=", qp::rmsm(iph));
    }
}

void magnetisation_report(int iph, const detail::moment_cell_type& c, int count, const std::vector<float>& occupancy,
                          const std::vector<detail::moment_derivatives_type>& derivatives) {
    // Stays empty if the group has no moment operators allocated, and is passed on like that.
    // Otherwise the smaller of multiplicity and table size limits the loop.
    std::vector<mat3f> ops;
    const auto& grp = qp::mspg(iph);
    if (grp.moment_operators.allocated())
        for (int g = 1; g <= std::min<int>(grp.multiplicity, static_cast<int>(grp.moment_operators.ubound())); ++g) {
            mat3f r{};
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    r[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] =
                        static_cast<float>(grp.moment_operators(g).rotation(i, j));
            ops.push_back(r);
        }
    std::vector<vec3f> m, s;
    std::vector<float> w;
    std::vector<detail::moment_derivatives_type> d;
    // The tables and work lists count from 1 and the new vectors from 0, so atom na lands in
    // element na - 1 of all four, which must stay in step.
    for (int na = 1; na <= count; ++na) {
        m.push_back({qp::mom_ph(1, na, iph), qp::mom_ph(2, na, iph), qp::mom_ph(3, na, iph)});
        s.push_back({qp::smom_ph(1, na, iph), qp::smom_ph(2, na, iph), qp::smom_ph(3, na, iph)});
        w.push_back(occupancy[static_cast<std::size_t>(na)]);
        d.push_back(derivatives[static_cast<std::size_t>(na)]);
    }
    const detail::magnetisation_type r = detail::magnetisation(c, ops, m, s, w, &d);
    const char* head = "                                            Ma  (sMa)        Mb  (sMb)        Mc  (sMc)";
    // Written to both units without looking at st.print; the callers restrict it to the final
    // call.
    put(listing, "(/a)", head);
    put(summary, "(/a)", head);
    const char* fmt = "(a,3(f8.3,'(',f6.3,')',1x))";
    put(listing, fmt, " => Magnetization Vector  per unit cell:", r.m[0], r.sigma[0], r.m[1], r.sigma[1], r.m[2], r.sigma[2]);
    put(summary, fmt, " => Magnetization Vector per unit cell:", r.m[0], r.sigma[0], r.m[1], r.sigma[1], r.m[2], r.sigma[2]);
    for (int unit : {listing, summary})
        put(unit, "(a,f8.3,a,f6.3,a)", " => Module of Magnetization per unit cell:", r.modulus, "(", r.modulus_sigma, ")");
}

} // namespace

// before is the number of atoms ahead of this phase, so atom i of the phase has the global index
// before + i. Values in xl and the populations are changed in place, and a second call would apply
// the shifts again.
void mag_write(int natoms, int iph, int before, cycle_state_type& st, bool spherical) {
    const detail::moment_cell_type c = detail::moment_cell(iph);
    int nmag = 0;
    for (int i = 1; i <= natoms; ++i)
        if (is_magnetic_atom(before + i)) ++nmag;
    // The count is needed ahead of the loops, since the reports write into these tables as they
    // go.
    qp::size_moment_tables(nmag);
    // Element 0 stays unused so that the 1-based na can be the index.
    std::vector<float> occupancy(static_cast<std::size_t>(nmag) + 1, 0.0f);
    std::vector<detail::moment_derivatives_type> derivatives(static_cast<std::size_t>(nmag) + 1);

    if (qp::nph_magdom(iph) != 0) domain_populations(iph, st);
    const int ncol = heading(iph, st, spherical);
    // Positions from the displacive modes of a paired structural phase.
    const int paired = qp::symmetry_modes ? paired_phase(iph) : 0;
    // Built once, before the atom loop, and then searched by label for each magnetic atom.
    const paired_atoms positions = paired != 0 ? displaced_atoms(paired) : paired_atoms{};
    // Phases refined by magnetic modes take this separate path and return: the moment comes from
    // the amplitudes, and paired positions are not taken over here.
    if (qp::jbt(iph) == -6 && qp::ref_magmodes(iph)) {
        int na = 0;
        for (int i = 1; i <= natoms; ++i) {
            const int g = before + i;
            if (qp::n_t(g) != 1 && qp::n_t(g) != 3) continue;
            ++na;
            mode_moment_lines(c, g, ncol, spherical, moment_slot{iph, na, &occupancy, &derivatives}, st);
        }
        qp::mom_spher_calc(iph) = true;
        restraint_report(iph, st);
        if (qp::gshubnikov(iph) && st.final_call) magnetisation_report(iph, c, na, occupancy, derivatives);
        return;
    }

    const int kind = std::abs(qp::jbt(iph));
    // The order of the tests decides: Jbt 5 with Jhelix 2 is conical, and spherical counts only
    // when the first three tests fail.
    const description d = kind == 5                                  ? description::conical
                          : qp::jhelix(iph) == 2                     ? description::complex
                          : (kind == 1 && qp::isym(iph) == -2)       ? description::basis
                          : spherical                                ? description::spherical
                                                                     : description::crystal;
    int na = 0;
    for (int i = 1; i <= natoms; ++i) {
        const int g = before + i;
        // na advances for magnetic atoms alone, which keeps the tables dense and makes its final
        // value equal to nmag.
        if (!is_magnetic_atom(g)) continue;
        ++na;
        if (paired != 0) take_paired_position(positions, g);
        // Must come directly before the atom's report, which reads the shifted columns and the
        // shift and sigma work arrays of this atom.
        update_columns(iph, g, ncol, spherical, st);
        // Counterpart for Jbt -1 of the perpendicularity step in crystal_lines: once column 7 has
        // been refined, the helper gets the angles of the real part (7, 8) and of the imaginary
        // part (10, 11), before the report prints them.
        if (d != description::conical && d != description::complex && qp::jbt(iph) == -1 && qp::jhelix(iph) == 1 &&
            qp::lp(g, 7) != 0 && std::abs(qp::isym(iph)) != 2)
            detail::perpendicular_spherical(qp::xl(g, 7), qp::xl(g, 8), qp::xl(g, 10), qp::xl(g, 11));
        const moment_slot slot{iph, na, &occupancy, &derivatives};
        switch (d) {
        case description::conical: conical_lines(g, i == 1, st); break;
        case description::complex: complex_lines(g, st); break;
        case description::basis: basis_lines(g, st); break;
        case description::spherical: spherical_lines(c, g, slot, st); break;
        case description::crystal: crystal_lines(c, g, slot, st); break;
        }
    }
    restraint_report(iph, st);
    // The conical, complex and basis-function reports fill no moment table:
    // the cell's magnetisation is written only for the descriptions that do.
    const bool tables = d == description::spherical || d == description::crystal;
    if (qp::gshubnikov(iph) && st.final_call && !qp::sup_spc(iph) && tables)
        magnetisation_report(iph, c, nmag, occupancy, derivatives);
}

} // namespace qm_output_cycles
