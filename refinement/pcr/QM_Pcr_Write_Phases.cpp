// read_pcr_mod, the writing side: the block of one phase.  Its order (the
// header, the symmetry, the atoms with the cell transformation, the
// profile records of every pattern, the closing records), the header
// records (separator and R-factor comments, name, COMMANDS block with the
// magnetic-domain populations rewritten, the control lines of either
// layout, the bond-valence request) and the symmetry records (space-group
// line, operators with their magnetic and displacement matrices, symmetry
// text, time-reversal flags, multiple-cell transformation).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using namespace quelmark_params;

namespace {


// ---- header ----------------------------------------------------------------------------------------

void r_factor_comments(pcr_text& out, int iph) {
    // Both tests must pass, so a phase that contributes to no pattern gets no comment lines, and
    // the two phase rules that write_phase puts around them follow each other directly.
    for (int p = 1; p <= n_patt; ++p) {
        if (affpat(p) == 0 || jcontr(iph, p) == 0) continue;
        out.context = "R-factor comment of phase " + i0(iph);
        pcr_record r = out.rec();
        r.a("!  Data for PHASE number: ").i(iph, 3);
        // The branches run from the narrowest case to the widest. The chi2 test comes first and so
        // wins even for a magnetic phase. mag_only is tested before plain gshubnikov, because the
        // later branch would otherwise catch those phases too and print a Bragg factor beside the
        // magnetic one.
        if (iot(p) == -2 && weight_sim)
            r.a("  ==> Current Chi2 for Pattern#").i(p, 3).a(": ").f(chi2(p), 8, 4);
        else if (gshubnikov(iph) && mag_only(iph))
            r.a("  ==> Current Magnetic R-Factor for Pattern#").i(p, 3).a(": ").f(r_mags(iph, p), 8, 4);
        else if (gshubnikov(iph))
            r.a("  ==> Current R_Bragg for Pattern#").i(p, 3).a(": ").f(r_braggs(iph, p), 8, 4)
                .a("  Magnetic R-Factor: ").f(r_mags(iph, p), 8, 4);
        else
            r.a("  ==> Current R_Bragg for Pattern#").i(p, 3).a(": ").f(r_braggs(iph, p), 8, 4);
        r.end();
    }
}

// A MAGDOM (or MAGDOMT) line with the current populations of domain d of
// the record m after its colon; the line is kept whole, however long.
std::string magdom_line(std::string_view line, int colon, const magdom_type& md, int d) {
    // The numbers are formatted in a scratch text of their own, so that the finished record can be
    // joined to the head of the command line before anything reaches the real output.
    pcr_text part;
    part.context = "magnetic-domain populations";
    const float code_last = 0.0f; // the last domain's population is fixed
    // The code forced to zero belongs to the last population of the last domain. With three chiral
    // domains, domain 3 keeps its own code for kind 1 and gets 0 for kind 2; without chirality its
    // single code, kind 1, is the one set to 0. Earlier domains take their codes from the stored
    // pair.
    auto code = [&](int kind) {
        return d == md.n_domains && kind == (md.chiral ? 2 : 1)
                   ? code_last
                   : file_code(md.population_code(kind, d), md.population_number(kind, d));
    };
    const std::string twin = md.twin ? "TWIN" : "    ";
    pcr_record r = part.rec();
    if (md.chiral)
        r.fs({md.population(1, d), md.population(2, d)}, 10, 5).fs({code(1), code(2)}, 8, 2).x(4).a(twin);
    else
        r.f(md.population(1, d), 10, 5).f(code(1), 8, 2).x(4).a(twin);
    // The record has to be ended before the next statement fetches it from the scratch text.
    r.end();
    // colon is a position counted from 1, so taking that many characters keeps the colon itself:
    // for "MAGDOM id1: 0.5" it is 11, and the head kept is "MAGDOM id1:". The old numbers behind
    // it are dropped in favour of the new record.
    return std::string(line.substr(0, static_cast<std::size_t>(colon))) + part.records.front();
}

// Without commands the block is left out together with its frame lines. The count is capped at
// N_CMD_LINES so that the loop stays inside the stored command text.
void command_block(pcr_text& out, int iph) {
    const int n = std::min(n_cmd(iph), N_CMD_LINES);
    if (n < 1) return;
    out.line("COMMANDS");
    const int m = nph_magdom(iph);
    // d counts the domain lines rewritten so far. Lines are matched to domains by their order and
    // not by the names in them, so the command lines must stand in the order of the domains in the
    // record m.
    int d = 0;
    for (int k = 1; k <= n; ++k) {
        const std::string line = cmd_text(k, iph).trimmed();
        const int colon = ktr::index(line, ":");
        // The range test on m has to precede magdom(m), which the short circuit then reaches with
        // a valid index alone. The search ignores case and also finds MAGDOMT. A line without a
        // colon has no place to cut and is copied as it is, and so is a third MAGDOM line when the
        // record holds two domains.
        if (m >= 1 && m <= magdom.ubound() && ktr::index(su::u_case(line), "MAGDOM") > 0 && colon > 0 &&
            d < magdom(m).n_domains) {
            ++d;
            out.line(ktr::trim(magdom_line(line, colon, magdom(m), d)));
        } else {
            out.line(line);
        }
    }
    out.line("END COMMANDS");
}

// The single layout puts the values of pattern 1 on the phase's own line and returns early. The
// other layout writes what is common to the phase first, then the contribution flags, then two
// pairs of title and values for each contributing pattern.
void control_lines(pcr_text& out, int iph) {
    out.context = "control line of phase " + i0(iph);
    if (single_layout()) {
        out.rec().a("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt").a(" Irf Isy Str Furth       ATZ    Nvk Npr More").end();
        out.rec()
            .is({natom(iph), ndic(iph), nangc(iph)}, 4)
            .fs({pref(iph, 1, 1), pref(iph, 2, 1), pref(iph, 3, 1)}, 4, 1)
            .is({jbt(iph), irf(iph, 1), isym(iph), istr(iph), ifurt(iph)}, 4)
            .f(atz(iph), 15, 3)
            .is({written_nvk(iph), npro(iph, 1), imore(iph)}, 4)
            .end();
        out.separator();
        // The More value at the end of the line just written is nonzero exactly when this second
        // line follows, so the two must be kept in step.
        if (imore(iph) != 0) {
            out.context = "second control line of phase " + i0(iph);
            out.rec().a("!Jvi Jdi Hel Sol Mom Ter  Brind").a("   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains").end();
            out.rec()
                .is({jview(iph), jdist(iph), jhelix(iph), jsol(iph), nmagc(iph), jter(iph)}, 4)
                .fs({brindley(iph, 1), rmua(iph, 1), rmub(iph, 1), rmuc(iph, 1)}, 8, 4)
                .i(jtyp(iph, 1), 5)
                .is({nref_sp(iph, 1), ph_shift(iph, 1), n_domains(iph)}, 7)
                .end();
            out.separator();
        }
        return;
    }
    out.line("!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More");
    // Irf, Npr and the Pr values are absent here because they can differ between patterns; they
    // follow in the loop over the patterns below.
    out.rec()
        .is({natom(iph), ndic(iph), nangc(iph), jbt(iph), isym(iph), istr(iph), ifurt(iph)}, 4)
        .f(atz(iph), 16, 4)
        .is({written_nvk(iph), imore(iph)}, 4)
        .end();
    if (imore(iph) != 0) {
        out.line("!Jvi Jdi Hel Sol Mom Ter  N_Domains");
        out.rec().is({jview(iph), jdist(iph), jhelix(iph), jsol(iph), nmagc(iph), jter(iph)}, 4).i(n_domains(iph), 7).end();
    }
    out.rec().a("!Contributions (0/1) of this phase to the").i(n_patt, 3).a(" patterns").end();
    {
        pcr_record r = out.rec();
        // Zeros are written as well, one flag per pattern, because the loop below skips the
        // patterns with a zero. With flags 1 0 1, two groups of lines follow, for patterns 1 and
        // 3.
        for (int p = 1; p <= n_patt; ++p) r.i(jcontr(iph, p), 2);
        r.end();
    }
    for (int p = 1; p <= n_patt; ++p) {
        if (jcontr(iph, p) == 0) continue;
        out.context = "Irf line of phase " + i0(iph) + " in pattern " + i0(p);
        // A profile-matching phase takes its intensities from the last cycle (Irf 2).
        const int irf_written = std::abs(jbt(iph)) == 2 ? 2 : irf(iph, p);
        out.rec().a("!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#").i(p, 3).end();
        // irf_written replaces the stored value in the file alone: a phase with Jbt 2 or -2 and a
        // stored Irf of 0 shows 2 here, while irf itself is unchanged.
        out.rec().is({irf_written, npro(iph, p)}, 4).i(jtyp(iph, p), 5).is({nref_sp(iph, p), ph_shift(iph, p)}, 7).end();
        out.rec().a("! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#").i(p, 3).end();
        out.rec()
            .fs({pref(iph, 1, p), pref(iph, 2, p), pref(iph, 3, p), brindley(iph, p), rmua(iph, p), rmub(iph, p),
                 rmuc(iph, p)},
                7, 3)
            .end();
    }
    out.separator();
}

// The species names of the bond-valence request, 16 to a record.
void species_names(pcr_text& out, int iph, int n, bool cations_list) {
    pcr_record r = out.rec();
    for (int k = 1; k <= n; ++k) {
        // The break comes before a name and not after one, so a list of exactly 16 leaves no empty
        // record behind it. Twenty names give one record of 16 and one of 4.
        if (k > 1 && (k - 1) % 16 == 0) r.slash();
        r.a((cations_list ? cations(k, iph) : anions(k, iph)).view()).x(1);
    }
    r.end();
}

// The request has two levels. Jdist 3 or 4 brings the distance line, and the species records
// follow it when the text of bvs is exactly "BVS"; any other text ends the block after the
// distance line.
void bond_valence(pcr_text& out, int iph) {
    if (jdist(iph) != 3 && jdist(iph) != 4) return;
    out.context = "distance-control line of phase " + i0(iph);
    out.line("! Max_dst(dist) (angles)  Bond-Valence Calc.");
    out.rec().fs({dis_max(iph), ang_max(iph)}, 12, 4).x(8).a(bvs(iph).view(), 3).end();
    if (bvs(iph).view() != "BVS") return;
    out.context = "bond-valence line of phase " + i0(iph);
    // The reader takes one record of names for each list: an empty list
    // would leave a blank record, which the reader passes over.
    if ((n_cations(iph) < 1 || n_anions(iph) < 1) && out.refused.empty())
        out.refused = "the bond-valence request of phase " + i0(iph) +
                      " names no cation or no anion, and a list without names cannot be read back";
    // A refusal does not stop the writing here. The reason is noted in out.refused, where an
    // earlier one is kept, and the records are still produced.
    out.line("!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions");
    out.rec().i(n_cations(iph), 8).x(4).i(n_anions(iph), 8).x(4).x(8).f(tolerance(iph), 8, 2).end();
    // The clamp keeps the index inside the name tables whatever count the phase holds. Cations
    // must come before anions, in the order of the two counts above.
    species_names(out, iph, std::clamp(n_cations(iph), 0, N_SPE), true);
    species_names(out, iph, std::clamp(n_anions(iph), 0, N_SPE), false);
    out.separator();
}

// ---- symmetry --------------------------------------------------------------------------------------

void text_lines(pcr_text& out, int iph) {
    for (int k = 1; k <= std::min(nlines_text(iph), N_TEXT_LINES); ++k) out.line(page_text(k, iph).trimmed());
}

// The nine elements of sign(c) times rotation |c| of the table, row after row.
void matrix_line(pcr_text& out, int c, float phase) {
    // The sign of c is split from the table number: c = -5 gives rotation 5 with its nine elements
    // negated. A number outside 1 to 36, zero included, does not touch the table and yields nine
    // zeros, so the columns and the phase behind them stay in place.
    pcr_record r = out.rec();
    const int k = std::abs(c);
    const int s = c < 0 ? -1 : 1;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r.i(k >= 1 && k <= 36 ? s * krsl_symmetry_tables::mod6(k)(i, j) : 0, 4);
    r.f(phase, 12, 6).end();
}

void space_group_line(pcr_text& out, int iph) {
    out.context = "space-group line of phase " + i0(iph);
    // A phase with gshubnikov set has its symmetry in the stored text lines, which take the place
    // of the symbol line. The test comes first, so such a phase does not reach the mag_grp branch
    // even when that flag is set too.
    if (gshubnikov(iph)) {
        text_lines(out, iph);
        return;
    }
    if (mag_grp(iph)) {
        out.rec().a(symb(iph).view(), 20).a(" Magnetic symmetry below").end();
    } else if (symb_typ(iph) == 1) {
        // The reader takes the symbol from columns 6 to 20 of the line.
        if (symb(iph).trimmed().size() > 15 && out.refused.empty())
            out.refused = "the Hall symbol " + symb(iph).trimmed() + " of phase " + i0(iph) +
                          " is longer than the 15 characters that its line holds";
        // The prefix is five characters long, which puts the symbol at column 6. A symbol of 15
        // characters ends at column 20, the last one read, and a 16th would fall outside; hence
        // the limit above.
        out.rec().a("HALL ").a(symb(iph).view(), 20).end();
    } else {
        out.separator();
        const int kind = std::abs(jbt(iph));
        out.rec()
            .a(symb(iph).view(), 20)
            .a(kind == 1 || kind == 5 ? "     <--Space group symbol for hkl generation" : "     <--Space group symbol")
            .end();
    }
}

// Isym selects the form: -2 gives a header with basis-function counts and then text, 1 gives
// numeric operators, and other nonzero values give a plain header and then text. Isym 0 writes
// nothing, and neither does a Shubnikov phase, whose text has already gone out with the
// space-group line.
void operator_block(pcr_text& out, int iph) {
    if (isym(iph) == 0 || gshubnikov(iph)) return;
    out.context = "symmetry header of phase " + i0(iph);
    if (isym(iph) == -2) {
        out.line("! Nsym   Cen  Laue Ireps N_Bas");
        out.rec().is({mltg(iph), icet(iph), numspg(iph), nmagr(iph), n_bas(iph)}, 6).end();
        out.line("! Real(0)-Imaginary(1) indicator for Ci");
        pcr_record r = out.rec();
        for (int k = 1; k <= std::clamp(n_bas(iph), 0, NBASIS); ++k) r.i(icompl(k, iph), 3);
        r.end();
    } else {
        out.line("!Nsym Cen Laue MagMat");
        out.rec().is({mltg(iph), icet(iph), numspg(iph), nmagr(iph)}, 4).end();
    }
    // Isym -2 passes through here as well, so its indicator record is followed by the stored text
    // between separators. The numeric operators below are reached with Isym 1 alone.
    if (isym(iph) != 1) {
        out.separator();
        text_lines(out, iph);
        out.separator();
        return;
    }
    const int kind = std::abs(jbt(iph));
    if (mltg(iph) != 0) {
        out.rec().a("!S11 S12 S13     T1        S21 S22 S23     T2").a("    S31 S32 S33       T3").end();
        if (nmagr(iph) != 0) out.line("!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
        if (ndepr(iph) != 0) out.line("!D11 D12 D13  D21 D22 D23  D31 D32 D33     Ph");
    }
    // The kept operators of the phase's tables, each with the magnetic
    // matrices stored under its number (an operator the reader dropped as a
    // centring duplicate is not written again).
    for (int k = 1; k <= std::clamp(mltg(iph), 0, N_EQ); ++k) {
        out.context = "operator " + i0(k) + " of phase " + i0(iph);
        pcr_record r = out.rec();
        // ivec packs a rotation number and a sign: -7 stands for rotation 7 with all elements
        // negated. A number beyond the 36 rotations writes zeros instead of reading past the
        // table.
        const int iv = ivec(iph, k), row_of = std::abs(iv), s = iv < 0 ? -1 : 1;
        for (int row = 1; row <= 3; ++row) {
            for (int c = 1; c <= 3; ++c)
                r.i(row_of >= 1 && row_of <= 36 ? s * krsl_symmetry_tables::mod6(row_of)(row, c) : 0, 4);
            // Each translation closes its own row, so the operator fills one record as three
            // groups of three elements and a shift, 24 columns to a group and 72 in all.
            r.f(tr(iph, k, row), 12, 6);
        }
        r.end();
        // The displacement matrices belong to kind 15 and come before the magnetic ones of the
        // same operator. Both tables are indexed by the matrix first and the operator second, the
        // reverse of the loop order here.
        if (kind == 15)
            for (int m = 1; m <= std::clamp(ndepr(iph), 0, NMAGM); ++m) matrix_line(out, dvec(iph, m, k), pdep(iph, m, k));
        if (kind == 1 || kind == 5 || kind == 10 || kind == 15)
            for (int m = 1; m <= std::clamp(nmagr(iph), 0, NMAGM); ++m) matrix_line(out, mvec(iph, m, k), pmag(iph, m, k));
    }
}

// The flags need a magnetic group and a phase of kind 10 or 15, or Jbt exactly -6; a positive 6
// does not qualify. The second test then asks for Isym 0, or for a Shubnikov phase with an Isym
// other than 2.
void time_reversal_flags(pcr_text& out, int iph) {
    const int kind = std::abs(jbt(iph));
    if (!mag_grp(iph) || !(kind == 10 || kind == 15 || jbt(iph) == -6)) return;
    if (!(isym(iph) == 0 || (gshubnikov(iph) && isym(iph) != 2))) return;
    out.context = "time-reversal flags of phase " + i0(iph);
    out.line("! Time Reversal Operations on Crystal Space Group");
    // There is one flag per operator and one more when icet differs from 1: 8 operators with icet
    // 2 give 9 flags, and with icet 1 they give 8.
    const int n = std::clamp(mltg(iph) + (icet(iph) != 1 ? 1 : 0), 0, N_EQ);
    // A record holds up to 25 flags, so 30 of them are split into 25 and 5.
    for (int first = 1; first <= n; first += 25) {
        pcr_record r = out.rec();
        for (int k = first; k <= std::min(n, first + 24); ++k) r.i(inv_temp(iph, k), 3);
        r.end();
    }
}

void cell_transformation(pcr_text& out, int iph) {
    out.context = "multiple-cell transformation of phase " + i0(iph);
    out.line("! Multiple Cell Transformation (origin in old cell)");
    // Jdist is 2 or -2 when write_phase calls this, and its sign picks the convention named in the
    // title. The matrix is written as stored in both cases, without transposing.
    out.line(jdist(iph) == 2 ? "! IT convention : (a',b',c') = (a, b, c) . M "
                             : "! Transpose of IT convention : (a',b',c')t = M . (a, b, c)t  ");
    for (int r = 1; r <= 3; ++r)
        out.rec().fs({rot_cell(r, 1, iph), rot_cell(r, 2, iph), rot_cell(r, 3, iph)}, 6, 1).f(t_cell(r, iph), 9, 4).end();
}

// The reader takes the atom block (and then the transformation rows) of
// every phase but a profile-matching or reflection-file phase without atoms.
bool atom_block_read(int iph) {
    const int kind = std::abs(jbt(iph));
    return (kind != 2 && kind != 3) || natom(iph) != 0;
}

} // namespace

// This is the count shown under Nvk in both layouts. The superspace test comes first and takes the
// number from kinfo. With genk "Y" the written value is minus half the stored count, so 6 stored
// vectors appear as -3.
int written_nvk(int iph) {
    if (sup_spc(iph)) return kinfo(iph).nk;
    if (genk(iph).view() == "Y") return -(nvk(iph) / 2);
    return nvk(iph);
}

// The order of the calls is the order of the records in the file, so a step cannot be moved
// without changing the format. offset goes on to the atom writer; the rigid-body records, for one,
// take atoms offset + 1 to offset + natom.
void write_phase(pcr_text& out, int iph, int offset) {
    out.context = "header of phase " + i0(iph);
    out.line(phase_rule(iph));
    r_factor_comments(out, iph);
    out.line(phase_rule(iph));
    out.line(phsnm(iph).trimmed());
    out.separator();
    command_block(out, iph);
    control_lines(out, iph);
    bond_valence(out, iph);
    space_group_line(out, iph);
    operator_block(out, iph);
    time_reversal_flags(out, iph);
    if (natom(iph) != 0) write_atoms(out, iph, offset);
    // Both conditions matter: a phase of kind 2 without atoms gets no transformation rows even
    // with Jdist 2, because the reader would not look for them there and would take them for the
    // records that follow.
    if (std::abs(jdist(iph)) == 2 && atom_block_read(iph)) cell_transformation(out, iph);
    write_profile(out, iph);
    // The closing stage is optional, and an empty one is passed over.
    if (pcr_write_stages.phase_closing) pcr_write_stages.phase_closing(out, iph);
}

} // namespace read_pcr_mod
