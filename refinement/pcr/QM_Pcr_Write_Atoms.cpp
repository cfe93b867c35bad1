// read_pcr_mod, the writing side: the atom records of a phase.  The writer
// chosen by the kind of phase (nuclear, magnetic, superspace; symmetry
// modes, rigid bodies and multipole atoms through the stages of later
// builds), each atom a line of values followed by a line of their codes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {


// Joins the code a(n, k) and parameter number lp(n, k) of one slot into the single number the file
// carries. It has the shape of an atom_code_fn, so the writers below can take it, or another
// function in its place, as their source of codes.
float code(int n, int k) { return file_code(a(n, k), lp(n, k)); }

// The factors of X, Y, Z, Biso and Occ: the cell length along the stacking
// direction of a layer phase (whose coordinate along it the run holds as a
// fraction and the file gives in angstroms), 1 otherwise.
std::array<float, 5> layer_factors(int iph) {
    std::array<float, 5> f{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // With layert 3 and a third cell length of 10, the factors are 1, 1, 10, 1, 1, so a Z held as
    // 0.25 is written as 2.5. A layert outside 1 to 3 leaves every factor at 1.
    const int l = layert(iph);
    if (l >= 1 && l <= 3) f[static_cast<std::size_t>(l - 1)] = cellp(iph).cell_par(l);
    return f;
}

// A line of values of the slots first .. first + n - 1 in one width, then
// (on the next record) their codes: (lead, (n-1)Fw.d, Fw'.d, /, lead, ...).
// The codes are those of code_of (the file's codes unless given).
void slot_lines(pcr_text& out, int n_atom, int first, int n, int lead, int w, int d, int w_last, int d_codes,
                std::string_view tail, const atom_code_fn& code_of) {
    pcr_record r = out.rec();
    r.x(lead);
    // Only the last field of the line uses w_last. With first 13, n 6, w 9 and w_last 10, slots 13
    // to 17 take nine columns each and slot 18 takes ten.
    for (int k = first; k < first + n; ++k) r.f(xl(n_atom, k), k == first + n - 1 ? w_last : w, d);
    if (!tail.empty()) r.a(tail);
    // The slash ends the values, so the tail stands on their line alone. The codes repeat the lead
    // and the field widths, and so fall under their values.
    r.slash().x(lead);
    for (int k = first; k < first + n; ++k) r.f(code_of(n_atom, k), k == first + n - 1 ? w_last : w, d_codes);
    r.end();
}
void slot_lines(pcr_text& out, int n_atom, int first, int n, int lead, int w, int d, int w_last, int d_codes,
                std::string_view tail = "") {
    slot_lines(out, n_atom, first, n, lead, w, d, w_last, d_codes, tail, code);
}

// The shell form-factor record of the next SASH atom.
void sash_record(pcr_text& out) {
    // Nothing ties a set to its atom but this running count, so each SASH atom must come here once
    // and in atom order. The count goes on rising past N_TERMS, and from there on nothing is
    // written.
    ++n_spher_written;
    if (n_spher_written > N_TERMS) return; // the reader holds no more sets (it refuses the file first)
    const sa_ylmp_type& s = sa_ylmp(n_spher_written);
    pcr_record r = out.rec();
    r.a(s.kind.view()).i(s.nterms, 3);
    // The frame goes out column by column: (1,1), (2,1), (3,1), then (1,2) and so on, nine numbers
    // after the count of terms.
    for (int c = 1; c <= 3; ++c)
        for (int i = 1; i <= 3; ++i) r.f(s.frame(i, c), 8, 4);
    r.end();
    // The clamp keeps the index loops below within the terms a set can hold, whatever count was
    // read into it.
    const int terms = std::clamp(s.nterms, 0, N_SASH_TERMS);
    // The reader takes a line of indices after every set and passes over
    // an empty one: a set without terms gets the indices of one term as
    // zeros, which it does not use.
    const int shown = std::max(terms, 1);
    // The test on k comes before the access, so a set without terms gives zeros for k = 1 and its
    // terms array is not touched.
    auto index = [&](int c, int k) { return k <= terms ? s.terms(c, k) : 0; };
    const std::string kind = s.kind.trimmed();
    // The kind decides how many indices make a term: three for ylmp, two for klj. Two ylmp terms
    // therefore give six numbers on the one line.
    if (kind == "ylmp") {
        pcr_record t = out.rec();
        for (int k = 1; k <= shown; ++k) t.x(1).is({index(1, k), index(2, k), index(3, k)}, 3);
        t.end();
    } else if (kind == "klj") {
        pcr_record t = out.rec();
        for (int k = 1; k <= shown; ++k) t.x(2).is({index(1, k), index(2, k)}, 3);
        t.end();
    }
}

void form_factor_lines(pcr_text& out, int n) {
    out.line("! Form-factor refinable parameters");
    // Fourteen parameters in two groups of seven, slots 19 to 25 and 26 to 32, each group followed
    // by its own line of codes.
    for (int first : {19, 26}) slot_lines(out, n, first, 7, 0, 10, 4, 10, 2);
    if (ntyp(n).view() == "SASH") sash_record(out);
}

} // namespace

// The atom-record pieces the rigid-body writer shares (QM_Pcr_Write_Rigid.cpp).
namespace atom_records {
// The helpers above have internal linkage. These forwarders give them names that another source
// file can link to, so both writers keep one layout and one rule for the codes.
float file_code_of(int n, int k) { return code(n, k); }
std::array<float, 5> factors(int iph) { return layer_factors(iph); }
void slots(pcr_text& out, int n_atom, int first, int n, int lead, int w, int d, int w_last, int d_codes,
           std::string_view tail) {
    slot_lines(out, n_atom, first, n, lead, w, d, w_last, d_codes, tail);
}
void form_factors(pcr_text& out, int n) { form_factor_lines(out, n); }
} // namespace atom_records

namespace {

void nuclear_atoms(pcr_text& out, int iph, int offset) {
    out.rec().a("!Atom   Typ       X        Y        Z     Biso").a("       Occ     In Fin N_t Spc /Codes").end();
    if (ianis(iph) != 0) out.rec().a("!    beta11   beta22   beta33   beta12").a("   beta13   beta23  /Codes").end();
    const std::array<float, 5> f = layer_factors(iph);
    // The atoms of all phases lie in one sequence, and offset counts those of the earlier phases.
    // With offset 5 and three atoms in the phase, n runs over 6, 7 and 8.
    for (int n = offset + 1; n <= offset + natom(iph); ++n) {
        out.context = "atom " + atext(n).trimmed() + " of phase " + i0(iph);
        pcr_record r = out.rec();
        r.a(atext(n).view()).x(1).a(ntyp(n).view()).x(2);
        // The factor is applied to the written number only; the stored slot keeps its fraction.
        // Slots count from 1 and the array from 0, hence k - 1.
        for (int k = 1; k <= 4; ++k) r.f(xl(n, k) * f[static_cast<std::size_t>(k - 1)], 9, 5);
        r.f(xl(n, 5) * f[4], 10, 5).is({isap(1, n), isap(2, n), n_t(n)}, 4).i(sp_pointers(n), 5).x(2).t(atm_info(n).view());
        r.slash().x(13);
        for (int k = 1; k <= 4; ++k) r.f(code(n, k), 9, 2);
        r.f(code(n, 5), 10, 2).end();
        const int nt = std::abs(n_t(n));
        // The betas where the reader takes them: N_t 2 and 3, and 5 after
        // the form factors.  An atom of N_t -2 or -5 has none: lines of
        // betas after it would be read as the next atom.
        if (n_t(n) == 2 || n_t(n) == 3) slot_lines(out, n, 13, 6, 4, 9, 5, 10, 2);
        // The absolute value is tested here and the signed one for the betas. N_t -5 thus gets the
        // form-factor lines alone, 5 gets them with the betas after them, and 4 and -4 get them
        // without betas.
        if (nt == 4 || nt == 5) form_factor_lines(out, n);
        if (n_t(n) == 5) slot_lines(out, n, 13, 6, 4, 9, 5, 10, 2, " <- Betas 11,22,33,12,13,21");
    }
}

// The kind of phase changes only the two header lines. The numbers come from the same slots in the
// same order for every kind, four records to an atom: values, codes, values, codes.
void magnetic_atoms(pcr_text& out, int iph, int offset) {
    std::string_view middle, last;
    // This case has to be tested before the plain jbt 1 below, which would otherwise take it and
    // give it the headings of the Cartesian components.
    if (jbt(iph) == 1 && isym(iph) == -2) {
        middle = "   Biso    Occ      C1      C2      C3";
        last = "!     C4     C5     C6      C7      C8      C9      MagPh";
    } else if (jbt(iph) == 1) {
        middle = "   Biso    Occ      Rx      Ry      Rz";
        last = "!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh";
    } else if (jbt(iph) == -1 && jhelix(iph) == 2) {
        middle = "   Biso    Occ      Mr       Mi     Chi";
        last = "!   Phi    Theta  unused  beta11  beta22  beta33    MagPh";
    } else if (jbt(iph) == -1) {
        middle = "   Biso    Occ      Rm      Rphi  Rtheta";
        last = "!     Im   Iphi   Itheta  beta11  beta22  beta33    MagPh";
    } else {
        middle = "   Biso    Occ      Mom     Phic   Phase";
        last = "!   Phi & Theta  of Cone-axis + unused params";
    }
    out.rec().a("!Atom   Typ  Mag Vek    X      Y      Z    ").a(middle).end();
    out.line(last);
    const std::array<float, 5> f = layer_factors(iph);
    for (int n = offset + 1; n <= offset + natom(iph); ++n) {
        out.context = "magnetic atom " + atext(n).trimmed() + " of phase " + i0(iph);
        pcr_record r = out.rec();
        r.a(atext(n).view()).x(1).a(ntyp(n).view()).i(imagr(n), 3).x(1).i(ikv(n), 2).x(1);
        for (int k = 1; k <= 4; ++k) r.f(xl(n, k) * f[static_cast<std::size_t>(k - 1)], 8, 5);
        r.f(xl(n, 5) * f[4], 9, 5);
        for (int k = 6; k <= 8; ++k) r.f(xl(n, k), 8, 3);
        r.x(2).t(atm_info(n).view());
        r.slash().x(18);
        for (int k = 1; k <= 4; ++k) r.f(code(n, k), 8, 2);
        r.f(code(n, 5), 9, 2);
        for (int k = 6; k <= 8; ++k) r.f(code(n, k), 8, 2);
        r.slash().x(2);
        // Slot 12 is held before slots 13 to 15 but stands last in the record, in a wider field,
        // under MagPh where the heading has that column. The code line further down must follow
        // the same order, or a code would land under another parameter.
        for (int k : {9, 10, 11, 13, 14, 15}) r.f(xl(n, k), 8, 3);
        r.f(xl(n, 12), 9, 5);
        r.slash().x(2);
        for (int k : {9, 10, 11, 13, 14, 15}) r.f(code(n, k), 8, 2);
        r.f(code(n, 12), 9, 2).end();
    }
}

// A line of the values of the slots first .. first + n - 1 after its head,
// with the tail, and the line of their codes after 15 blanks: (A,nF12.5,A)
// and (15X,nF12.5).
void labelled_lines(pcr_text& out, const atom_code_fn& code, int atom, pcr_record head, int first, int n,
                    std::string_view tail) {
    // The head arrives as an open record that already holds its label, and this loop continues it.
    // The labels passed in this file are 15 characters long, for example three blanks,
    // "Mcos-Msin-", one digit and a colon, which matches the 15 blanks before the codes.
    for (int k = first; k < first + n; ++k) head.f(xl(atom, k), 12, 5);
    head.a(tail).end();
    pcr_record c = out.rec();
    c.x(15);
    for (int k = first; k < first + n; ++k) c.f(code(atom, k), 12, 5);
    c.end();
}

} // namespace

// The parameter named code hides the function of that name in this file, so every code written
// here, also through labelled_lines, comes from the caller's function. X, Y and Z go out as held,
// without the layer factors.
void superspace_atoms(pcr_text& out, int iph, int offset, const atom_code_fn& code) {
    out.line("!Atom   Typ  Max_Qcoeff         X          Y           Z         Biso         Occ   N_type Spc / Line below:Codes");
    out.line(jbt(iph) < 0
                 ? "!                      Rcos      Phicos    Thetacos        Rsin      Phisin    Thetasin       / Line below:Codes"
                 : "!                     Mcosx       Mcosy       Mcosz       Msinx       Msiny       Msinz        / Line below:Codes");
    // The heading for displacement amplitudes is written once for the whole phase, and only if at
    // least one of its atoms has a negative imagr.
    bool displacements = false;
    for (int n = offset + 1; n <= offset + natom(iph); ++n) displacements = displacements || imagr(n) < 0;
    if (displacements)
        out.line("!                     Ucosx       Ucosy       Ucosz       Usinx       Usiny       Usinz       / Line below:Codes");
    out.line("!                   beta11      beta22      beta33      beta12      beta13     beta23          / Line below:Codes");
    for (int n = offset + 1; n <= offset + natom(iph); ++n) {
        out.context = "modulated atom " + atext(n).trimmed() + " of phase " + i0(iph);
        // The size of imagr is the number of harmonics and its sign asks for displacements. An
        // atom with -2 and N_type 1 gets two moment lines and then two displacement lines, each
        // with its codes.
        const int harmonics = std::abs(imagr(n));
        // Only the first reason for a refusal is kept. Writing still goes on, with the count cut
        // to the maximum below, so that no slot is asked for beyond the last harmonic.
        if (harmonics > MAX_MODULATION_HARMONICS && out.refused.empty())
            out.refused = "the " + out.context + " has " + i0(harmonics) + " harmonics; an atom has at most " +
                          i0(MAX_MODULATION_HARMONICS);
        pcr_record r = out.rec();
        r.a(atext(n).view()).x(1).a(ntyp(n).view()).x(3).i(imagr(n), 4).x(5);
        for (int k = 1; k <= 5; ++k) r.f(xl(n, k), 12, 5);
        r.is({n_t(n), sp_pointers(n)}, 5).x(2).t(atm_info(n).view()).end();
        pcr_record c = out.rec();
        c.x(23);
        for (int k = 1; k <= 5; ++k) c.f(code(n, k), 12, 5);
        c.end();
        const int shown = std::min(harmonics, MAX_MODULATION_HARMONICS);
        // N_type 1 takes the moment part, 2 the betas and 3 both, with the moments first. Any
        // other value leaves the atom with its first two records.
        if (n_t(n) == 1 || n_t(n) == 3) {
            labelled_lines(out, code, n, out.rec().a("  MagM0-Moment:"), 6, 3, "   <- Homogeneous magnetic moment");
            for (int q = 1; q <= shown; ++q)
                labelled_lines(out, code, n, out.rec().a("   Mcos-Msin-").i(q, 1).a(":"), moment_modulation_slot(q, 1), 6,
                               "   <-Amplitudes of Modulated moments");
            if (imagr(n) < 0)
                for (int q = 1; q <= shown; ++q)
                    labelled_lines(out, code, n, out.rec().a("   Dcos-Dsin-").i(q, 1).a(":"), displacement_modulation_slot(q, 1),
                                   6, "   <-Amplitudes of Modulated displacements");
        }
        if (n_t(n) == 2 || n_t(n) == 3) labelled_lines(out, code, n, out.rec().a("   Beta_0(i,j):"), 13, 6, "   <-Betas");
    }
}

// Picks the writer by the value of jbt. The kinds that call pcr_write_stages go through its
// function members, which must be filled before a phase of such a kind is written.
void write_atoms(pcr_text& out, int iph, int offset) {
    switch (jbt(iph)) {
    case 0:
    case 2:
    case -2:
        nuclear_atoms(out, iph, offset);
        return;
    case 6:
        nuclear_atoms(out, iph, offset);
        // The mode blocks follow the complete atom list of the phase, so this call has to stay
        // after the atoms; the same holds for -6.
        pcr_write_stages.modes(out, iph, offset);
        return;
    case -6:
        pcr_write_stages.jbt10(out, iph, offset);
        pcr_write_stages.modes(out, iph, offset);
        return;
    case 10:
    case -10:
        pcr_write_stages.jbt10(out, iph, offset);
        return;
    case 4:
    case -4:
        pcr_write_stages.rigid_body(out, iph, offset);
        return;
    case 7:
    case -7:
        superspace_atoms(out, iph, offset, code);
        return;
    // Takes 1 and -1, and also every value not listed above.
    default:
        magnetic_atoms(out, iph, offset);
        return;
    }
}

// ---- atoms of the nuclear-and-magnetic phases (|Jbt| = 10, Jbt = -6) ----------------------------

namespace {

// A form-factor block: the comment line (when given), values first ..
// first + n - 1 in F10.5 with the tail, their codes in F10.2.
void ff_block(pcr_text& out, const atom_code_fn& code_of, int g, std::string_view comment, int first, int n,
              std::string_view tail = "") {
    // An empty comment writes no line at all, which serves blocks whose second group of slots has
    // no heading of its own.
    if (!comment.empty()) out.line(comment);
    slot_lines(out, g, first, n, 0, 10, 5, 10, 2, tail, code_of);
}

// The exponents and the local frame of the next multipole atom.
void density_lines(pcr_text& out, std::string_view comment, int exponents) {
    // The multipole and orbital atoms share this one count, apart from that of the SASH sets. As
    // there, the order of the calls alone decides which set an atom gets.
    ++n_mul_written;
    if (n_mul_written > N_TERMS) return;
    const den_nlm_type& d = den_nlm(n_mul_written);
    out.line(comment);
    pcr_record r = out.rec();
    // The caller gives the number of exponents: six for MULT, three for DISP, two for the other
    // orbital types.
    for (int k = 1; k <= exponents; ++k) r.i(d.ival(k), 3);
    r.end();
    // A nonzero ind means the frame is defined through atoms, and the stored text is written back
    // as it is. Otherwise four numbers are written, the angle first and then the axis.
    if (d.ind != 0) {
        out.line("! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame");
        out.rec().t(d.text.view()).end();
    } else {
        out.line("! Angle and axis of rotation matrix to local orthogonal frame");
        out.rec().f(d.rval(1), 8, 4).x(2).f(d.rval(2), 8, 4).f(d.rval(3), 8, 4).f(d.rval(4), 8, 4).end();
    }
}

// The scattering type decides how the slots from 19 on are divided into lines. MULT fills 7 + 7 +
// 7 + 7 + 4 = 32 slots, 19 to 50, while QUAD stops at 29 and DISP at 28. The set taken from the
// shared count comes after the slots.
void aspherical_lines(pcr_text& out, int g, const atom_code_fn& code_of) {
    const std::string typ(ntyp(g).view());
    if (typ == "MULT") {
        ff_block(out, code_of, g, "!   A(00+)   Zed(s1)    B(00+)   Zed(s2)    A(11-)    A(10+)    A(11+)   ", 19, 7, " <-Multipole");
        ff_block(out, code_of, g, "!   Zed(1)    A(22-)    A(21-)    A(20+)    A(21+)    A(22+)    Zed(2)  ", 26, 7);
        ff_block(out, code_of, g, "!   A(33-)    A(32-)    A(31-)    A(30+)    A(31+)    A(32+)    A(33+) ", 33, 7);
        ff_block(out, code_of, g, "!   Zed(3)    A(44-)    A(43-)    A(42-)    A(41-)    A(40+)    A(41+) ", 40, 7);
        ff_block(out, code_of, g, "!   A(42+)    A(43+)    A(44+)    Zed(4)", 47, 4);
        density_lines(out, "! Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):", 6);
    } else if (typ == "DIPO") {
        ff_block(out, code_of, g, "!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)      Zeff", 19, 7, " <- p-orbital");
        ff_block(out, code_of, g, "", 26, 7);
        density_lines(out, "! Exponent(n) & Radial Model :", 2);
    } else if (typ == "QUAD") {
        ff_block(out, code_of, g, "!      Occ    A(22+)    A(22-)  Phi(22-)    A(21+)  Phi(21+)    A(21-)", 19, 7, " <- d-orbital");
        ff_block(out, code_of, g, "! Phi(21-)    A(20+)  Phi(20+)      Zeff", 26, 4);
        density_lines(out, "! Exponent(n) & Radial Model :", 2);
    } else if (typ == "HXAP") {
        ff_block(out, code_of, g, "!      Occ    A(33+)    A(33-)  Phi(33-)    A(32+)  Phi(32+)    A(32-)", 19, 7, " <- f-orbital");
        ff_block(out, code_of, g, "! Phi(32-)    A(31+)  Phi(31+)    A(31-)  Phi(31-)    A(30+)  Phi(30+)", 26, 7);
        ff_block(out, code_of, g, "!     Zeff", 33, 1);
        density_lines(out, "! Exponent(n) & Radial Model :", 2);
    } else if (typ == "DISP") {
        ff_block(out, code_of, g, "!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)    A(00+) ", 19, 7,
                 " <- sp-hybrid orbital");
        ff_block(out, code_of, g, "! Phi(00+)   Zeff(p)   Zeff(s)", 26, 3);
        density_lines(out, "! Exponents(np, ns) & Radial Model :", 3);
    } else {
        // Any type not named above gets the general 14 parameters, and SASH adds its set of
        // harmonics after them.
        ff_block(out, code_of, g, "", 19, 7, " <-FormFactor");
        ff_block(out, code_of, g, "", 26, 7);
        if (typ == "SASH") sash_record(out);
    }
}

} // namespace

// Gives other source files the aspherical lines with codes of their own choosing. Each call for a
// type with a set also moves the shared count on by one.
void multipole_atom_lines(pcr_text& out, int atom, const atom_code_fn& code_of) { aspherical_lines(out, atom, code_of); }

// Has to run before the first phase of each file that is built. Without it a second build would go
// on from the last set of the first, giving atoms the wrong sets or, past N_TERMS, none.
void restart_atom_sets() {
    n_spher_written = 0;
    n_mul_written = 0;
}

void write_jbt10(pcr_text& out, int iph, int offset) {
    out.rec().a("!Atom   Typ    Mag Vek      X         Y    ")
        .a("     Z       Biso      Occ    N_type  Spc/Fftype /Line below:Codes")
        .end();
    // This choice affects the heading only. One atom whose slot 12 lies within 0.001 of 2 is
    // enough to give the whole phase the polar heading, even when jbt is positive.
    bool polar = jbt(iph) < 0 && jbt(iph) != -6;
    for (int g = offset + 1; g <= offset + natom(iph); ++g) polar = polar || std::fabs(xl(g, 12) - 2.0f) < 0.001f;
    if (polar && jhelix(iph) == 2)
        out.rec().a("!       Mr       Mi        Chi        Phi   ").a("   Theta   unused      MagPh  / Line below:Codes").end();
    else if (polar)
        out.rec().a("!       Rm      Rphi   Rtheta        Im   ").a("    Rphi     Rtheta      MagPh  / Line below:Codes").end();
    else if (isym(iph) == -2)
        out.rec().a("!       C1       C2        C3        C4   ").a("     C5        C6      MagPh  / Line below:Codes").end();
    else
        out.rec().a("!       Rx       Ry        Rz        Ix   ").a("     Iy        Iz      MagPh  / Line below:Codes").end();
    out.rec().a("!      beta11   beta22   beta33   beta12").a("   beta13   beta23  / Line below:Codes").end();
    for (int g = offset + 1; g <= offset + natom(iph); ++g) {
        out.context = "atom " + atext(g).trimmed() + " of phase " + i0(iph);
        pcr_record r = out.rec();
        r.a(atext(g).view(), 6).x(1).a(ntyp(g).view(), 4).x(3).i(imagr(g), 4).x(1).i(ikv(g), 2).x(1);
        for (int k = 1; k <= 5; ++k) r.f(xl(g, k), 10, 5);
        r.i(n_t(g), 5).i(sp_pointers(g), 5).x(2).t(atm_info(g).view());
        // The 22 blanks cover what stands before X in the line above: 6 + 1 + 4 + 3 + 4 + 1 + 2 +
        // 1 columns.
        r.slash().x(22);
        for (int k = 1; k <= 5; ++k) r.f(code(g, k), 10, 2);
        r.end();
        // The signed value is used, so a negative N_type writes nothing beyond the first two
        // records.
        const int nt = n_t(g);
        // Seven slots, 6 to 12, with the magnetic phase last. For N_type 3 this line and its codes
        // come before the betas.
        if (nt == 1 || nt == 3) slot_lines(out, g, 6, 7, 2, 10, 5, 10, 2, " <-MagPar");
        if (nt == 2 || nt == 3) slot_lines(out, g, 13, 6, 2, 10, 5, 10, 2, " <-Betas");
        if (nt == 4 || nt == 5) {
            aspherical_lines(out, g, code);
            if (nt == 5) {
                out.line("! Anisotropic displacement parameters (bet11, bet22, bet33, bet12, bet13, bet23)");
                // Here the betas start in the first column, like the form-factor lines before
                // them, and not after the two blanks used for N_type 2 and 3.
                slot_lines(out, g, 13, 6, 0, 10, 5, 10, 2, " <-Betas");
            }
        }
    }
}

} // namespace read_pcr_mod
