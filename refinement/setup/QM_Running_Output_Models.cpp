// qm_running_output: the explanatory texts of the special strain models
// (comstra), the size models (comsize) and the hkl-dependent shift models
// (comshif) in the listing, each with the formula its model evaluates (the
// models are those of qm_micro_structure).  The texts compute nothing.
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

using detail::line;
using lines_type = std::vector<std::string_view>;

// Writes the lines in vector order, then an empty line if blank_after is set. An empty vector with
// blank_after set would still give the empty line, so the callers test for empty first.
void write_text(const lines_type& text, bool blank_after) {
    for (std::string_view l : text) line(l);
    if (blank_after) line("");
}

// Closes the texts of models 5, 6 and 7 only. Models 1 to 4 carry their own copies with other
// indents, so a change to the formula must be made there too.
constexpr std::string_view strain_factor = "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)";
// Shared by models 8, 10 and 11, which give a variance of SQ instead of a width. With Var(SQ)=4,
// SQ=2 and P=0.1 it reads FW^2 = 4*(0.1/2)^2 = 0.01, so FW = 0.1.
constexpr std::string_view variance_fwhm = " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}";

// An empty result means that the number has no text. The vector holds views and owns no
// characters, so its entries must be literals or constants like the two above; a view of a locally
// built string would dangle after the return.
lines_type strain_text(int ismo) {
    switch (ismo) {
    // The difference of squares makes the width vanish for H = K or H = -K: 110 gives ABS(1-1) =
    // 0, while 200 gives 4.
    case 1:
        return {" => Orth. strain in a tetragonal lattice ", "    Gaussian FWHM=2.0*P*e*ABS(H*H-K*K)/(a*a)/SQ",
                "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"};
    case 2:
        return {" => Strain along a-axis ", "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ",
                "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"};
    case 3:
        return {" => Strain along [110] in a monoclinic P112/m lattice ",
                "    Gaussian FWHM=P*e*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)",
                "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"};
    // D1 is the width of model 3 with its own parameter e1, and D2 is its counterpart for H-K.
    // They add in quadrature: D1=0.3 and D2=0.4 give 0.5. For H = K only e1 acts, for K = -H only
    // e2.
    case 4:
        return {" => Strain along [1,1,0] and [1,-1,0] in a P112/m lattice ",
                "    Gaussian FWHM^2= D1^2 + D2^2,  where:", "      D1=P*e1*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)",
                "      D2=P*e2*{(H-K)/(b*sin(gam/2))}^2/(2.SQ)", "      P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"};
    // With corr(ab) = -1 the braces become the square of sx(h/a)^2 - sy(k/b)^2, so the strain
    // width can vanish for some reflections.
    case 5:
        return {" => Strain along a and/or b in an orthorrombic lattice ",
                "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +",
                "       +2.corr(ab).sx.sy.(h/a)**2.(k/b)**2}/SQ.SQ ,  where:",
                "    the refined parameters are: sx,sy and corr(ab)", strain_factor};
    case 6:
        return {" => Strain along a, b and c in an orthorrombic lattice ",
                "    with corr(a,b) = corr(a,c) = -1 and corr(b,c)=0",
                "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +",
                "       +sz**2.(l/c)**4}/SQ.SQ ,  where:", "    the refined parameters are: sx,sy and sz",
                strain_factor};
    // The width follows the cosine of the angle to the chosen direction: the full P.E for [hkl]
    // along it, zero at right angles to it.
    case 7:
        return {" => Uniaxial strain along a direction [S1,S2,S3] ", "    Gaussian FWHM= P.E.cos(Phi)",
                "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]", strain_factor};
    // Here m^2 stands for h^2+k^2+hk, so 110 has m^2 = 3 and its Saa term is 9 Saa^2. A Cac
    // between -1 and 1 keeps Var(SQ) from going negative.
    case 8:
        return {" => Strain adapted for hexagonal lattices   ", "    3 strain parameters corresponding to: ",
                "    Saa=Sigma(A), Scc=Sigma(C) and Cac=Correl(A,C)",
                "  ->    SQ = A (h^2+k^2+hk) + C l^2 = A m^2 + C l^2",
                "  -> Var(SQ)= Saa^2 m^4 + Scc^2 l^4 + 2 Saa Scc Cac m^2 l^2 ", variance_fwhm};
    // This model multiplies by tan(theta) directly and does not use P. S(1) is the same for all
    // reflections, whereas S(2) depends on direction and order: 002 gives 16/4 = 4 times Par(2),
    // 111 gives 1/3.
    case 9:
        return {" => Strain adapted for compounds LaNi5-like. Formula by:  ",
                "    Four param.: Gaussian FWHM=Sqrt(Sumj[S(j)]) tan(theta)",
                "    -> S(1) =                                   x   Par(1)",
                "    -> S(2) =  l^4             /(h^2+k^2+l^2)   x   Par(2)",
                "    -> S(3) = (h^2 k^2+k^2 l^2)/(h^2+k^2+l^2)   x   Par(3)",
                "    -> S(4) =  h^2 k^2         /(h^2+k^2+l^2)   x   Par(4)"};
    // The six parameters are three sigmas and three correlations. For 110 only Saa, Sbb and Cab
    // enter: Var(SQ) = Saa^2 + Sbb^2 + 2 Saa Sbb Cab.
    case 10:
        return {" => Strain adapted for Orthogonal lattices   ",
                "    6 strain parameters corresponding to :",
                "    Saa=Sigma(A), Sbb, Scc, Cab, Cac and Cbc=Correl(B,C) ",
                "  ->     SQ = A h^2+ B k^2 + C l^2 ",
                "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + ",
                "              2 Saa Sbb Cab h^2 k^2 +",
                "              2 Saa Scc Cac h^2 l^2 +",
                "              2 Sbb Scc Cbc k^2 l^2 ",
                variance_fwhm};
    // The hk term of SQ adds Sdd and one correlation, Ccd, to the six parameters of model 10. Its
    // cross term keeps the sign of hk, so 111 and 1-11 can have different widths.
    case 11:
        return {" => Strain in Monoclinic lattices (001-> 2-fold axis)",
                "    8 strain parameters corresponding to :",
                "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)",
                "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ",
                "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+",
                "              2 Saa Sbb Cab h^2 k^2 +",
                "              2 Saa Scc Cac h^2 l^2 +",
                "              2 Sbb Scc Cbc k^2 l^2 ",
                "              2 Scc Sdd Ccd h k l^2 ",
                variance_fwhm};
    default: return {};
    }
}

// Positive numbers, -1 and -14 have fixed texts, and -9 to -2 share one text in the default
// branch. As in strain_text, an empty result means no text.
lines_type size_text(int isi) {
    switch (isi) {
    case 22:
        return {" => Triclinic Anisotropic Broadening using Spherical Harmonics up",
                "    to 2-th order (only lorentzian comp.) ",
                "    Ylm s up to 2th order:  Y00, Y20, Y21+, Y21-, Y22+, Y22- "};
    // Eight functions are listed; the two that vanish in 4/mmm leave six there, while 4/m keeps
    // all eight.
    case 21:
        return {" => Tetragonal Anisotropic Broadening using Spherical Harmonics up",
                "    to 6-th order (only lorentzian comp.) ",
                "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-",
                "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ",
                "    No restrictions for Laue class 4/m  (SPG:75-88)"};
    case 20:
        return {" => Trigonal Anisotropic Broadening using Spherical Harmonics up to 4-th order",
                "    (Laue class -3, SPG: 143-148, hexagonal setting, only lorentzian comp.) ",
                "    Ylm's up to 4th order:  Y00, Y20, Y40, Y43-, Y43+  "};
    case 19:
        return {" => Hexagonal Anisotropic Broadening using Spherical Harmonics up",
                "    to 6-th order (only lorentzian comp.) ",
                "    Ylm's up to 6th order:  Y00, Y20, Y40, Y60, Y66+, Y66- ",
                "    Y66- =0 for Laue class 6/mmm (SPG:177-194)      ",
                "    No restrictions for Laue class 6/m  (SPG:168-176)"};
    case 18:
        return {" => Orthorhombic Anisotropic Broadening using Spherical Harmonics up",
                "    to 4-th order (Laue class: mmm, SPG:16-74, only lorentzian comp.)",
                "    Ylm's up to 4th order: Y00,Y20,Y22+,Y40,Y42+,Y44+ "};
    // This case uses cubic harmonics Klm, not the Ylm of the neighbouring cases. Five are listed,
    // and four remain for m -3 m, where K62 is zero.
    case 17:
        return {" => Cubic Anisotropic Broadening using Cubic Harmonics up", "    to 8-th order (only lorentzian comp.) ",
                "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ",
                "    K62 =0 for Laue class m -3 m (SPG:207-230)      ",
                "    No restrictions for Laue class m -3  (SPG:195-206)"};
    case 16:
        return {" => Trigonal Anisotropic Broadening using Spherical Harmonics up",
                "    to 6-th order (Laue class: -3 m, hexagonal setting, only lorentzian comp.) ",
                "    Ylm's up to 6th order:  Y00,Y20,Y40,Y43-,Y60,Y63-,Y66+ "};
    case 15:
        return {" => Lorentzian broadening for Monoclinic with b-axis up to",
                "    4th-order (Laue class: 2/m, only lorentzian comp.)",
                "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40"};
    case 14:
        return {" => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 are broadened by size effects"};
    case 13: return {" => Only (HKL) with h=2n, k=2n+1 are broadened by size effects"};
    case 12: return {" => Only (HKL) with h=2n+1 are broadened by size effects"};
    case 11: return {" => Only (HKL) with H<>K are broadened by size effects"};
    case 10: return {" => Only (H0L) wiht H+L=2n are broadened by size effects"};
    case 9: return {" => Only h=2n+1,k=2m+1 are broadened by size effects"};
    // comsize adds a further line to this text when the phase has sup_spc set.
    case 8: return {" => Only satellites are broadened by size effects"};
    case 7: return {" => Only 0KL reflections are broadened by size"};
    case 6: return {" => Only H0L reflections are broadened by size"};
    case 5: return {" => Only HK0 reflections are broadened by size"};
    case 4: return {" => Only H00 reflections are broadened by size"};
    case 3: return {" => Only 0K0 reflections are broadened by size"};
    case 2: return {" => Only 00L reflections are broadened by size"};
    // The anisotropic part is largest for [hkl] along [uvw] and zero across it: Y=0.1, e=0.2 and
    // Phi=60 degrees give HL*cos(theta) = 0.2.
    case 1:
        return {" => Platelet-like size effect: Lorentzian FWHM",
                "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part",
                "    e is the anisotropic component and Phi=[hkl]^[uvw]"};
    // The sine reverses the dependence of model 1: the extra width is zero along [uvw] and largest
    // at right angles to it.
    case -1:
        return {" => Needle-like size effect: Lorentzian FWHM",
                "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
                "    e is the anisotropic component AND phi=[hkl]^[uvw]"};
    // This number lies outside the range -9 to -2, so it needs its own label to get a text.
    case -14:
        return {" => Only (HKL) of the same parity are free from broadening effects (Cu3Au-Antiphase Domains) "};
    default:
        // The text announces conditions "given below" but does not hold them, so they have to be
        // printed after it. As an example of the form, n1=1, n2=n3=0, n4=2, n5=1 reads H = 2n+1.
        // The same limits appear again in comsize and must stay in step.
        if (isi >= -9 && isi <= -2)
            return {" =>  Broadening of Bragg reflections according to the expressions: ",
                    "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
                    "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
                    "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
                    "     SZ is the refined parameter for reflections with hkl satisfying the ",
                    "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
                    "     The presence of this type of broadening is typical of antiphase domains "};
        return {};
    }
}

// The accepted numbers do not overlap, so the order of the tests does not matter. The sign does: 2
// takes user coefficients, -2 the general condition form.
lines_type shift_text(int ishif) {
    if (ishif == 1 || ishif == -1)
        return {" => Uniaxial shifts along a direction [S1,S2,S3] ", "     Shift of Bragg reflections of the form: ",
                "             Shv = Shift1 * cos(Phi)    (Ishif= 1)", "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)",
                "     Where Phi is the angle: between [hkl] and [S1,S2,S3]"};
    if (ishif == 2)
        return {" =>  Shift of Bragg reflections of the form (Ishif= 2): ",
                "        Shv = coeff(hkl) * Shift1 * tan(theta)  ",
                "     Where coeff(hkl) is a user-given coefficient for each", "     reflection read in CODFILn.hkl"};
    // The range reaches -10, one further than the -9 of the size models. Here too the conditions
    // must follow the text.
    if (ishif >= -10 && ishif <= -2)
        return {" =>  Shifts of Bragg reflections according to the expressions: ",
                "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
                "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
                "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
                "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
                "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
                "     The presence of this type of shifts is typical of stacking and twin faults "};
    // The maximum of 21 counts the exponent triples: six with H+K+L = 2 and fifteen with H+K+L =
    // 4.
    if ((ishif >= 101 && ishif <= 114) || ishif == -102)
        return {" =>  Shifts of Bragg reflections according to the expressions: ",
                "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
                "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
                "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
                "     Shift is calculated according to a general expression of the form:",
                "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}",
                "     The refined parameters are the coefficients of the quadratic, D2_HKL,",
                "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable "};
    return {};
}

} // namespace

// A number without a text writes nothing, not even the blank line; comshif, in contrast, reports
// it.
void comstra(int ismo) {
    const lines_type t = strain_text(ismo);
    if (!t.empty()) write_text(t, true);
}

void comsize(int isi, int iph) {
    const lines_type t = size_text(isi);
    // Leaves before anything is written, so an unknown number gives neither text nor blank line.
    if (t.empty()) return;
    write_text(t, false);
    // The phase number matters only here: sup_spc is looked up for model 8 alone, since the test
    // on isi comes first.
    if (isi == 8 && qp::sup_spc(iph))
        line(" => The different harmonics are broadened by size effects with individual size parameters");
    // Only the antiphase texts are followed by an empty line, which sets them apart from the
    // conditions they announce.
    if (isi >= -9 && isi <= -2) line("");
}

void comshif(int ishif) {
    const lines_type t = shift_text(ishif);
    // Zero also has no text, so a call with ishif = 0 prints the message. The number goes into a
    // field three wide: -11 fits, but -103 needs four characters and comes out as asterisks.
    if (t.empty()) {
        ktr::write_fmt(detail::listing, "(a,i3)", " ==> Sorry, no shift model available! ", ishif);
        return;
    }
    write_text(t, true);
}

} // namespace qm_running_output
