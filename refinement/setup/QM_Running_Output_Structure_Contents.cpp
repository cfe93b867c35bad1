// qm_running_output: the last stage of the structure report of a phase
// (the multiple-cell matrix, the occupancies relative to a full first site,
// layer coordinates as fractions, ATZ, the chemical content of the cell, the
// normalised site occupations and the density) and the descriptions of the
// refined density models of an atom.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes_Walk.h"
#include "model/QM_Globals.h"
#include "magnetic/QM_Flipr.h"
#include "pcr/QM_Pcr.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::listing;
using detail::summary;

// Mass density in g/cm3 of a cell content of `mass` atomic mass units in
// `volume` cubic angstroms: 1 u / 1 A^3 = 1.66054e-24 g / 1e-24 cm3; the
// factor 1.66058 is the one of the listing.
float density_of(float mass, float volume) { return volume > 0.0f ? 1.66058f * mass / volume : 0.0f; }

void multiple_cell_matrix(int ph) {
    ktr::write_line(listing, " => Transformation Matrix for Multiple Cell coordinate calculations: ");
    ktr::write_line(listing, qp::jdist(ph) == 2
                                 ? "    International Tables convention :   (a',b',c') = (a, b, c) . M "
                                 : "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ");
    for (int i = 1; i <= 3; ++i)
        ktr::write_fmt(listing, "(3f6.1,f8.5)", qp::rot_cell(i, 1, ph), qp::rot_cell(i, 2, ph), qp::rot_cell(i, 3, ph),
                       qp::t_cell(i, ph));
}

// One record series of terms "value text1 text2 separator", the last term
// ending in three blanks, by the given format.
void term_series(std::string_view fmt, const std::vector<float>& values, const std::vector<std::string>& first,
                 const std::vector<std::string>& second, std::string_view separator) {
    const std::string last = "   ";
    std::vector<ktr::out_item> items;
    const std::string sep(separator);
    for (std::size_t k = 0; k < values.size(); ++k) {
        items.push_back(ktr::detail::out_of(values[k]));
        items.push_back(ktr::detail::out_of(first[k]));
        items.push_back(ktr::detail::out_of(second[k]));
        items.push_back(ktr::detail::out_of(k + 1 == values.size() ? last : sep));
    }
    ktr::write_format_unit(listing, fmt, items);
}

} // namespace

void cell_contents(int ph) {
    if (std::abs(qp::jdist(ph)) == 2) multiple_cell_matrix(ph);
    const int jbt = qp::jbt(ph), j = std::abs(jbt);
    const int n = qp::natom(ph);
    // A phase without atoms has no first site to refer the occupancies to.
    if (!(jbt == 0 || j == 1 || j == 4 || j == 6 || j == 10) || n <= 0) return;
    const int b = quelmark_codes::atom_offset(ph);

    float mass = 0.0f, atz_calc = 0.0f, first_site = 0.0f;
    set_atz(ph, mass, atz_calc, false, &first_site);
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) sum += occup(i);
    const float mean = sum / static_cast<float>(n);
    ktr::write_fmt(listing, "(/,a,/,a,/,a)", " => It is assumed that THE FIRST GIVEN SITE plus all the other atoms ",
                   "    occupying THE SAME POSITION have a total full occupation (no vacancies!)",
                   "  (if this is not the case, change the order of atoms to obtain correct values for the content of "
                   "the unit cell)");
    if (mean < 0.9999999f)
        ktr::write_line(listing, "    The phase contains sites partially occupied");
    else if (mean >= 1.0f)
        ktr::write_fmt(listing, "(a,f8.4)", "    The given occupation factors have been obtained mutiplying m/M by ",
                       first_site);

    // Layer coordinates in angstroms along the stacking axis become fractions.
    const int layer = qp::layert(ph);
    if (layer >= 1 && layer <= 3) {
        const float length = qp::cellp(ph).cell_par(layer);
        if (length > 0.0f)
            for (int i = 1; i <= n; ++i) {
                qp::xl(b + i, layer) /= length;
                // The origin of a rigid group (slots 12 to 14 of its first
                // atom) is a fractional position too; its atoms' positions
                // are computed from it.
                if (j == 4 && read_pcr_mod::is_first(qp::atext(b + i).view())) qp::xl(b + i, 11 + layer) /= length;
            }
    }

    set_atz(ph, mass, atz_calc, true);
    if (qp::atz(ph) >= 2.0f && !qi::l_sequential) {
        ktr::write_fmt(listing, "(2(a,f14.2))", " => The given value of ATZ is", qp::atz(ph),
                       " the program has calculated: ", atz_calc);
        ktr::write_line(listing, "    The value of ATZ given in the input PCR file will be used for quantitative analysis");
    } else {
        qp::atz(ph) = atz_calc;
        ktr::write_fmt(listing, "(a,f10.2)", " => The suggested value of ATZ is", qp::atz(ph));
        ktr::write_line(listing, "    This value will be used for quantitative analysis and ouput to the PCR/NEW file");
    }

    std::vector<float> content, percent;
    std::vector<std::string> blank(static_cast<std::size_t>(n), " "), types, labels;
    for (int i = 1; i <= n; ++i) {
        const int e = b + i;
        content.push_back(static_cast<float>(qp::multipl(e)) * occup(i));
        percent.push_back(100.0f * occup(i));
        types.push_back(std::string(qp::ntyp(e).view()));
        labels.push_back(std::string(qp::atext(e).view()));
    }
    ktr::write_line(listing, " => The chemical content of the unit cell is: ");
    term_series("(20(5x,10(f8.4,a,a,a),/))", content, blank, types, " + ");
    ktr::write_line(listing, " => The normalized site occupation numbers in % are: ");
    term_series("(20(10(5x,f8.4,a,a,a),/))", percent, blank, labels, " : ");

    // A phase without a cell (one that contributes to no pattern reads none:
    // its cell stands in the profile blocks of its patterns) has no density;
    // a density of 0.000 g/cm3 was written for it.
    if (!(qp::cellp(ph).cell_vol > 0.0f)) {
        const std::string why = " cannot be computed: the phase has no cell (a phase that contributes to no pattern "
                                "reads none)";
        ktr::write_line(listing, " => The density (volumic mass) of the compound" + why);
        ktr::write_line(summary, ktr::format("(a,i2,a)", " => The density (volumic mass) of phase", ph, why));
        return;
    }
    const float d = density_of(mass, qp::cellp(ph).cell_vol);
    ktr::write_fmt(listing, "(a,f8.3,a)", " => The density (volumic mass) of the compound is: ", d, " g/cm3");
    ktr::write_fmt(summary, "(a,i2,a,f8.3,a)", " => The density (volumic mass) of phase", ph, " is: ", d, " g/cm3");
}

void density_description(int e, bool nuclear_and_magnetic) {
    const std::string type = std::string(qp::ntyp(e).view());
    // Only a spherical-harmonic set (SASH) and, beside the magnetic
    // scattering, a multipolar or orbital density have a description; any
    // other type (a radial expansion MPOL, a tabulated atom) has none and
    // its species number means nothing here.
    const bool density = look_scatt::density_record_type(qp::ntyp(e));
    if (type != "SASH" && !(nuclear_and_magnetic && density)) return;
    const int s = qp::sp_pointers(e);
    if (s < 1 || s > qp::N_TERMS)
        qi::stop_cond(" => Atom " + qp::atext(e).trimmed() + ": its species " + ktr::format("(i0)", s) +
                          " has no density description (1 to " + ktr::format("(i0)", qp::N_TERMS) + ")",
                      1);
    if (type == "SASH") {
        const qp::sa_ylmp_type& y = qp::sa_ylmp(s);
        if (y.nterms < 0 || y.nterms > qp::N_SASH_TERMS)
            qi::stop_cond(" => Atom " + qp::atext(e).trimmed() + ": " + ktr::format("(i0)", y.nterms) +
                              " spherical-harmonic coefficients, beyond the limit " +
                              ktr::format("(i0)", qp::N_SASH_TERMS),
                          1);
        ktr::write_fmt(listing, "(2x,a,a,a,i3)", "Symmetry Adapted Spherical Harmonics: ", y.kind,
                       "   Number of coefficients: ", y.nterms);
        ktr::write_fmt(listing, "(2x,a)", "Transformation matrix to local Cartesian axes: ");
        for (int r = 1; r <= 3; ++r)
            ktr::write_fmt(listing, "(15x,3f10.4)", y.frame(r, 1), y.frame(r, 2), y.frame(r, 3));
        std::vector<int> idx;
        const bool ylmp = y.kind == "ylmp", klj = y.kind == "klj";
        for (int t = 1; t <= y.nterms; ++t) {
            idx.push_back(y.terms(1, t));
            idx.push_back(y.terms(2, t));
            if (ylmp) idx.push_back(y.terms(3, t));
        }
        if (ylmp) ktr::write_fmt(listing, "(2x,a,12(3i3,2x))", "Indices of ylmp (l,m,p): ", idx);
        if (klj) ktr::write_fmt(listing, "(2x,a,12(2i3,2x))", "Indices of Klj (l,j): ", idx);
        return;
    }
    std::vector<std::string_view> text;
    std::string radial;
    const qp::den_nlm_type& d = qp::den_nlm(s);
    if (type == "MULT") {
        text = {" Scattering density approximated by multipolar development ", " List of 32 coefficients read:",
                "     A(00+), Zed(s1), B(00+), Zed(s2), A(11+), A(11-), A(10+)",
                "     Zed(1),  A(22+), A(22-),  A(21+), A(21-), A(20+), Zed(2)",
                "     A(33+),  A(33-), A(32+),  A(32-), A(31+), A(31-), A(30-)",
                "     Zed(3),  A(44+), A(44-),  A(43+), A(43-), A(42+), A(42-)", "     A(41+),  A(41-), A(40+),  Zed(4)"};
        radial = ktr::format("(2x,a,6i3)", " Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):", d.ival(1), d.ival(2),
                             d.ival(3), d.ival(4), d.ival(5), d.ival(6));
    } else if (type == "DIPO") {
        text = {" Scattering density from a p-orbital (l=1) ", " List of 6+1 coefficients read:",
                "     Occ, A(11+), A(11-), Phi(11-), A(10+), Phi(10+), Zeff"};
    } else if (type == "QUAD") {
        text = {" Scattering density from a d-orbital (l=2) ", " List of 10+1 coefficients read:",
                "          Occ, A(22+),   A(22-), Phi(22-), A(21+), Phi(21+), A(21-)", "     Phi(21-), A(20+), Phi(20+), Zeff"};
    } else if (type == "HXAP") {
        text = {" Scattering density from a f-orbital (l=3) ", " List of 14+1 coefficients read:",
                "     Occ,      A(33+),   A(33-), Phi(33-),   A(32+), Phi(32+),   A(32-)",
                "     Phi(32-), A(31+), Phi(31+),   A(31-), Phi(31-),   A(30+), Phi(30+)", "     Zeff"};
    } else if (type == "DISP") {
        text = {" Scattering density from a hybrid sp-orbital ", " List of 8+1 coefficients read:",
                "          Occ,  A(11+),   A(11-), Phi(11-),   A(10+), Phi(10+),   A(00+)",
                "     Phi(00+), Zeff(p),  Zeff(s)"};
        radial = ktr::format("(2x,a,2i3)", " Radial Model (np, ns):", d.ival(1), d.ival(2));
    } else {
        return;
    }
    if (radial.empty()) radial = ktr::format("(2x,a,i3)", " Radial Model (n):", d.ival(1));
    for (std::string_view t : text) ktr::write_fmt(listing, "(2x,a)", t);
    ktr::write_line(listing, radial);
    if (d.ind != 0) {
        ktr::write_fmt(listing, "(2x,a)", " Local Cartesian axes obtained from the following info: ");
        ktr::write_fmt(listing, "(2x,a)", " -> V1 V2  Atoms 1->4 : " + d.text.trimmed());
    } else {
        ktr::write_fmt(listing, "(2x,a)", " Rotation to local Cartesian axes: ");
        ktr::write_fmt(listing, "(15x,a,f8.4,a,3f8.4)", " -> Angle: ", d.rval(1), "    -> Axis: ", d.rval(2), d.rval(3),
                       d.rval(4));
    }
}

} // namespace qm_running_output
