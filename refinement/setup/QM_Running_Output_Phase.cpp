// qm_running_output: the header of a phase and its description in each
// pattern it contributes to, its magnetic domains with the header blocks of
// the domain-contribution file, and the explanatory texts of rigid-body and
// conical-spiral phases.
#include <cstdlib>
#include <string>
#include <string_view>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::both;
using detail::line;

constexpr int listing = detail::listing;
constexpr int summary = detail::summary;

// One leading blank and 80 dashes, 81 characters in all; phase_description writes it above and
// below the phase name.
const std::string rule = " " + std::string(80, '-');

// A phase line: the text without its trailing blanks, then the phase number in I2.
void phase_line(int unit, std::string_view text, int k) { ktr::write_fmt(unit, "(a,i2)", ktr::trim(text), k); }
void phase_line_both(std::string_view text, int k) {
    phase_line(listing, text, k);
    phase_line(summary, text, k);
}

// A text on the listing and the same text followed by " for phase:" as a
// phase line on the summary.
void model_line(std::string_view text, int k) {
    line(text);
    // The trim comes before the suffix so that a blank ending the text leaves no gap. Phase 3 with
    // " => Crystal Structure Refinement" gives " => Crystal Structure Refinement for phase: 3",
    // the I2 field supplying the blank before a one-digit number.
    phase_line(summary, std::string(ktr::trim(text)) + " for phase:", k);
}

// The values 1 and 2 count with a positive sign, while 10 to 13 are taken by magnitude, so -11
// gives the cluster text and -1 gives nothing. The empty result tells phase_description to write
// no line.
std::string_view structure_file_text(int jview) {
    if (jview == 1) return " => Schakal File (*.sch) is output for phase:";
    if (jview == 2) return " => STRUPLO File (*.sch) is output for phase:";
    const int a = std::abs(jview);
    if (a >= 10 && a <= 13) return " => Clusters of overlapped reflections is output for phase:";
    return {};
}

// A type without a text here gives an empty view, which pattern_block tests before it writes.
std::string_view radiation_text(int jtyp) {
    switch (jtyp) {
    case 0: return "    X-ray diffraction data";
    case 1: return "    Neutron diffraction data";
    case -1: return "    Neutron T.O.F. diffraction data";
    case 4: return "    Electron diffraction data";
    default: return {};
    }
}

// The direction 1, 2 or 3 selects axes[l - 1], so 3 gives "c: z-coordinates". The range test has
// to stay ahead of that indexing; a value outside it means that no line is written.
void layered_lines(int k) {
    constexpr std::string_view axes[] = {"a: x-coordinates", "b: y-coordinates", "c: z-coordinates"};
    const int l = qp::layert(k);
    if (l < 1 || l > 3) return;
    const std::string text =
        " => Layered structure along " + std::string(axes[l - 1]) + " in Angstroms trasformed to fractional ";
    // The listing gets the text as built, with its final blank; the summary copy is trimmed first
    // because " for phase:" brings its own.
    line(text);
    phase_line(summary, ktr::trim(text) + " for phase:", k);
}

// The helix description: 1 the Fourier components of a helix, 2 the
// multi-helical structure in real space (the reading the code split and
// the parameter names share).
void helix_lines(int k) {
    // The explanatory lines go to the listing alone, and the summary keeps one line with the phase
    // number. A value other than 1 or 2 writes nothing.
    if (qp::jhelix(k) == 1) {
        const std::string_view first = " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0";
        line(first);
        line("    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )");
        phase_line(summary, first, k);
    } else if (qp::jhelix(k) == 2) {
        line(" => Multi Helical structure described in real space");
        line("    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)");
        line("    Fourier coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}");
        line("    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)");
        line("    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix");
        phase_line(summary, " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase ", k);
    }
}

// The kind of structure model of phase k.
void model_lines(int k) {
    // The tests below are independent, not a chain: the layered and helix lines can accompany a
    // jbt text. Where abs is taken, both signs share a branch; elsewhere the sign selects the
    // text, as with 6 and -6 or 1 and -1. The order of the tests is the order of the lines in the
    // report.
    const int jbt = qp::jbt(k);
    if (jbt == 0) model_line(" => Crystal Structure Refinement", k);
    layered_lines(k);
    if (std::abs(jbt) == 4) {
        line(" => Structural model: Rigid-Body refinement");
        phase_line(summary, " => Rigid-Body refinement for phase:", k);
        comments4(k);
    }
    if (jbt == 6)
        model_line(" => Structural model: Refinement in terms of amplitudes of symmetry modes", k);
    if (jbt == -6)
        model_line(" => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic "
                   "symmetry modes",
                   k);
    if (jbt == 1) model_line(" => Magnetic Structure Refinement", k);
    if (jbt == -1) model_line(" => Magnetic Structure Refinement (Spherical)", k);
    // Codes 10 and 15 share the crystal and magnetic text, and 15 first adds the modulated line on
    // the listing. For jbt = -15 the output is the modulated line, then the spherical variant
    // because the code is negative.
    if (std::abs(jbt) == 10 || std::abs(jbt) == 15) {
        if (std::abs(jbt) == 15) line(" => Modulated structure description");
        model_line(jbt < 0 ? " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"
                           : " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
                   k);
    }
    helix_lines(k);
    if (std::abs(jbt) == 5) {
        model_line(" => Magnetic model: conical spiral", k);
        comments5(k);
    }
    if (qp::mag_grp(k)) line(" => Time reversal operations used to describe magnetic symmetry");
}

// Profile matching, the reflection source, the profile function and the
// preferred orientation of phase k in profile pattern p.
void profile_lines(int k, int p) {
    const int jbt = qp::jbt(k);
    // Chosen once for both profile matching branches: jbt = 2 or 3 announces integrated
    // intensities, -2 or -3 squared structure factors.
    const std::string_view input = jbt > 0 ? " => Input data if irf=2: Integrated Intensities"
                                           : " => Input data if irf=2: F(H)^2";
    if (std::abs(jbt) == 2) {
        model_line(" => Profile Matching (fixed scale)", k);
        // irit carries no phase or pattern index, so one phase with a fixed scale sets it for the
        // whole run.
        qp::irit = 0; // fixed scale: convergence on the change of chi-square
        line(input);
    }
    if (std::abs(jbt) == 3) {
        model_line(" => Profile Matching (variable scale)", k);
        line(input);
        // irf belongs to a phase and pattern pair, so the condition is tested again in each
        // profile pattern of the phase. The two messages come before stop_cond so that the phase
        // number and the required value are already reported.
        if (qp::irf(k, p) != 2) {
            qi::message_cons("  Illegal JBT and IRF for phase:", k, 0.0f, 1);
            qi::mess_cons("  if ABS(JBT)=3 then IRF must be = 2");
            qi::stop_cond(" Illegal JBT and IRF ", 1);
        }
    }
    if (qp::irf(k, p) == 3) line(" => Reflection list & partial structure factors read from file");
    const int npro = qp::npro(k, p);
    // A phase that uses the pattern's own function gets no line; a differing one is reported on
    // both units.
    if (npro != qp::nprof(p) && qp::icryg != 4) {
        detail::both_fmt("(a,i4,a,i2)", " => The ", npro, "th profile function was selected for phase no. ", k);
        // Functions 12 and 7 need the set-up made by init_prof_val; the flag is tested first so
        // that a set-up already done is not repeated for a later phase or pattern.
        if ((npro == 12 || npro == 7) && !krsl_powderprofiles_finger::init_profval)
            krsl_powderprofiles_finger::init_prof_val();
    }
    ktr::write_fmt(listing, "(a,3f8.4)", " => Preferred orientation vector: ", qp::pref(k, 1, p), qp::pref(k, 2, p),
                   qp::pref(k, 3, p));
}

// Writes what phase k is in pattern p. The model lines are repeated for each contributing pattern,
// since jtyp, irf and npro can differ between them; the profile lines are left out when cry_pat
// holds.
void pattern_block(int k, int p) {
    detail::both_fmt("(a,i3)", " =>-------> Pattern#", p);
    if (qp::jtyp(k, p) != qp::jobtyp(p)) {
        phase_line_both(" => Different job for phase: ", k);
        const std::string_view r = radiation_text(qp::jtyp(k, p));
        if (!r.empty()) both(r);
    }
    if (qi::cry_pat(p)) {
        // istr is indexed by phase alone, so one pattern of this kind clears it for the phase in
        // every pattern. strain_report skips a phase whose istr is nonzero, so after this reset it
        // reports the strain model if ismo is set.
        qp::istr(k) = 0;
        phase_line_both(" => Integrated intensities or Flipping Ratios as observations for phase: ", k);
        if (qp::irf(k, p) == -4) both("    Partial Structure Factors, Fp=A+iB, read from file");
    }
    model_lines(k);
    // nph_magdom is both a flag and an index: zero means no domains, any other value is the
    // position in magdom that magnetic_domains looks up.
    if (qp::nph_magdom(k) != 0) magnetic_domains(k, p);
    if (!qi::cry_pat(p)) profile_lines(k, p);
}

// The population record of domain d (listing or domain file).
void population_record(int unit, const qp::magdom_type& md, int d) {
    // With chirality each domain has two populations and two codes, under first index 1 and 2.
    // Without it index 1 alone is written.
    if (md.chiral)
        ktr::write_fmt(unit, "(a,i2,a,2f12.4,a,2f12.4)", "      Matrix of Magnetic Domain #:", d, " -> Populations: ",
                       md.population(1, d), md.population(2, d), "  Codes:", md.population_code(1, d),
                       md.population_code(2, d));
    else
        ktr::write_fmt(unit, "(a,i2,a,f12.4,a,f12.4)", "      Matrix of Magnetic Domain #:", d, " -> Population: ",
                       md.population(1, d), "  Code:", md.population_code(1, d));
}

// The three rows of the matrix of domain d, with the translation when asked.
void matrix_rows(int unit, const qp::magdom_type& md, int d, bool translation) {
    // Indices start at 1, and row r is paired with component r of the translation. A row 1 0 0
    // with translation 0.5 gives 20 blanks, then "   1   0   0  0.5000"; without the translation
    // the record ends after the three integers.
    const auto& m = md.domain_matrix(d);
    for (int r = 1; r <= 3; ++r) {
        if (translation)
            ktr::write_fmt(unit, "(20x,3i4,f8.4)", m(r, 1), m(r, 2), m(r, 3), md.domain_translation(r, d));
        else
            ktr::write_fmt(unit, "(20x,3i4)", m(r, 1), m(r, 2), m(r, 3));
    }
}

// The block of phase k in the domain-contribution file.  The file is opened
// (replacing an old one) by the first block of the run; every later block
// follows the earlier ones, so that no phase or pattern loses its block.
void domain_file_block(int k, const qp::magdom_type& md, int nd) {
    constexpr int u = domain_unit;
    // The flag outlives the call. Without it each later block would open the file again with
    // "replace" and discard the blocks already written.
    if (!domain_file_open) {
        const std::string name = qi::output_name(qi::output_kind::magnetic_domains);
        if (ktr::open_unit(u, name, "replace", "rewind", "formatted", "readwrite") != 0)
            qi::stop_cond(" => Error opening the domain-contribution file: " + name, 1);
        domain_file_open = true;
    }
    ktr::write_fmt(u, "(a,i2)",
                   " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase:", k);
    ktr::write_line(u, " => Calculations displayed only for the first cycle");
    std::string_view heading;
    if (md.chiral) {
        ktr::write_line(u, "  => Chirality domains are included for this phase");
        heading = "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain =";
    } else {
        heading = "  = h      k      l      F2mag                  F2-for each domain                    =";
    }
    // The domains are written in the order 1 to nd, which is also the order of the column labels
    // below, so a label number leads back to its matrix here.
    for (int d = 1; d <= nd; ++d) {
        population_record(u, md, d);
        matrix_rows(u, md, d, md.translated);
    }
    const std::string equals = "  " + std::string(85, '=');
    ktr::write_line(u, "   ");
    ktr::write_line(u, equals);
    ktr::write_line(u, ktr::trim(heading));
    ktr::write_line(u, equals);
    // The column labels grow with the domains: 24 domains with their
    // chirality domains take 511 columns, and none is cut.
    std::string labels(31, ' ');
    // Each label takes 10 columns, 8 of text and 2 for the number, after 31 leading blanks. All D
    // labels come before the first Ch label, as in the heading: 2 domains with chirality give D:
    // 1, D: 2, Ch: 1, Ch: 2 and 31 + 4 * 10 = 71 columns.
    for (int d = 1; d <= nd; ++d) labels += ktr::format("(a,i2)", "      D:", d);
    if (md.chiral)
        for (int d = 1; d <= nd; ++d) labels += ktr::format("(a,i2)", "     Ch:", d);
    ktr::write_line(u, ktr::trim(labels));
}

} // namespace

void magnetic_domains(int k, int p) {
    // The caller must have checked that nph_magdom(k) is nonzero, as pattern_block does; zero
    // stands for a phase without domains and is not tested here.
    const qp::magdom_type& md = qp::magdom(qp::nph_magdom(k));
    const int nd = md.n_domains;
    phase_line_both(" => Magnetic Domains read for phase:", k);
    if (md.chiral) line("    Chirality domains are included for this phase");
    for (int d = 1; d <= nd; ++d) {
        population_record(listing, md, d);
        // The listing shows the matrices without translations even when md.translated is set; the
        // domain file does show them.
        matrix_rows(listing, md, d, false);
    }
    // jlkh is a pattern value, so a phase adds one block for each contributing pattern where it is
    // 10.
    if (qp::jlkh(p) == 10) domain_file_block(k, md, nd);
}

void phase_description(int k) {
    line(rule);
    ktr::write_fmt(listing, "(a,i2,/,6x,a70)", " => Phase  No.", k, qp::phsnm(k));
    line(rule);
    // jview is looked at only when imore is nonzero; otherwise no output file is announced for the
    // phase.
    if (qp::imore(k) != 0) {
        const std::string_view text = structure_file_text(qp::jview(k));
        if (!text.empty()) phase_line_both(text, k);
    }
    // A zero jcontr means that the phase does not contribute to the pattern, which then leaves no
    // trace in the report of this phase.
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::jcontr(k, p) != 0) pattern_block(k, p);
}

// Called from model_lines, so the text appears once for each contributing pattern of a phase with
// jbt 4 or -4, on the listing alone.
void comments4(int iph) {
    line("");
    line("");
    ktr::write_fmt(listing, "(a,i2)", " ==>  Rigid Body constraints for phase ", iph);
    line("==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==");
    // Five blanks and a credit line of 72 characters.
    line("     " + ktr::padded("TLS description after V. Schomaker & K.N. Trueblood, Acta Cryst. B24, 63", 72));
    line("                 See Quelmark Manual for more informations");
    line("                 =========================================");
    line("");
}

void comments5(int iph) {
    ktr::write_fmt(listing, "(a,i3)", " ==> Comments on Magnetic Refinement of phase:", iph);
    constexpr std::string_view text[] = {
        "    Magnetic structure factor calculated for a conical",
        "    structure following the reference:",
        " ",
        "    D.H. Lyons, T.A. Kaplan, K. Dwight and N. Menyuk, Phys. Rev. 126, 540 (1962)",
        " ",
        "  -> P6 is the magnetic moment of the atom (in Bohr magnetons)",
        "  -> P7 is the half-angle cone of the atom (degrees)",
        "  -> P8 is the magnetic phase of the atom ",
        "  -> P9    of the first atom correspond to Phi",
        "  -> P10   of the first atom correspond to Theta",
        "  (Phi,Theta) are the spherical angles(degrees) of the cone axis",
        " ",
        "   It is recommended to generate the reflections using L-1 as ",
        "   Space group symbol and use for conical structures the value",
        "   IRF=0 (Generates satellites+ fundamentals). For a pure helix",
        "   IFR=-1 (only satellites are generated)",
        "   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)",
        "   ",
        "",
    };
    // Each entry becomes one listing record, the blank and empty ones serving as spacing, so text
    // can be added or removed without changing a count.
    for (std::string_view t : text) line(t);
}

} // namespace qm_running_output
