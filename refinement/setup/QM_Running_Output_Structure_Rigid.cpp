// qm_running_output: the atom list of a rigid-body phase (|Jbt| = 4): for
// every atom the site multiplicity and relative occupancy, its sixteen
// parameters with their codes, then the conversion of its angles from
// degrees to radians for the rest of the run (the group angles of a first
// atom, the internal angles by the coordinate kind, and in a simulated
// annealing the limits and steps of the refined group angles).
#include <cstdlib>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "sfac/QM_Structure_Factors_Sites.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace symm = krsl_crystallographic_symmetry;
namespace m3d = krsl_math_3d;

namespace {

// Kept in double so that each conversion is rounded to float only once, when its result is stored.
constexpr double to_rad = 3.14159265358979323846 / 180.0;

// Overwrites the slot in place and leaves no mark that it did so; a second call on the same slot
// would scale the angle again.
void radians(int e, int slot) { qp::xl(e, slot) = static_cast<float>(qp::xl(e, slot) * to_rad); }

// An angular parameter of a group (its name "ThRGB", "PhRGB", "ChRGB"...,
// or an internal angle "PhiIn...").
bool angular_name(std::string_view name) {
    // The first letter is skipped, so ThRGB, PhRGB and ChRGB all match on "hRGB", and text after
    // the fifth character is ignored. The length test comes first because substr(1, 4) throws on
    // an empty name.
    return (name.size() >= 5 && name.substr(1, 4) == "hRGB") || (name.size() >= 5 && name.substr(0, 5) == "PhiIn");
}

} // namespace

// Atoms of the phase occupy b + 1 to b + natom in the global arrays, while occup is indexed from 1
// within the phase. The call changes the model as well as listing it: a second call for the same
// phase would convert the angles of atoms with positive ikv again.
void rigid_body_atom_list(int ph, int b) {
    using detail::listing;
    const float general = static_cast<float>(qm_structure_factors::phase_multiplicity(ph));
    ktr::write_fmt(listing, "(/,a,/,/,a,/,a,/,a,/,a,/,/,a,/,a,/)", " => Initial parameters ==>",
                   " => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters",
                   "    is:=> x,y,z,Biso,occ, P6:indicator for RGB, Theta_RGB, Phi_RGB",
                   "    (r/xc/rho),(theta/yc/phi),(phi/zc/zeta), Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, P16:indicator   OR",
                   "     dist,       Bond-Angle,  Torsion-angle, Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, CONNECTIVITY",
                   " Atom    Ntyp                  P1        P2        P3        P4        P5        P6        P7    "
                   "    P8     Spc   Mult ",
                   "                               P9       P10       P11       P12       P13       P14       P15    "
                   "   P16");
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        const m3d::vec3_sp p{qp::xl(e, 1), qp::xl(e, 2), qp::xl(e, 3)};
        const int m = qm_structure_factors::phase_site_multiplicity(ph, p);
        qp::multipl(e) = m;
        // A site of multiplicity 4 in a group of general multiplicity 8 with P5 = 0.5 gives 0.5 /
        // (4 / 8) = 1.0. A multiplicity below 1 gives 0 instead of a division by zero.
        occup(i) = m >= 1 && general >= 1.0f ? qp::xl(e, 5) / (static_cast<float>(m) / general) : 0.0f;
        // Any nonzero ikv selects the formats with three decimals for the angle columns, but only
        // a positive one leads to the conversion further down.
        const bool deg = qp::ikv(e) != 0;
        if (deg)
            ktr::write_fmt(listing, "(1x,a,1x,a,12x,6f10.5,2f10.3,2i5)", qp::atext(e), qp::ntyp(e), qp::xl(e, 1),
                           qp::xl(e, 2), qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::xl(e, 6), qp::xl(e, 7),
                           qp::xl(e, 8), qp::sp_pointers(e), qp::multipl(e));
        else
            ktr::write_fmt(listing, "(1x,a,1x,a,12x,8f10.5,2i5)", qp::atext(e), qp::ntyp(e), qp::xl(e, 1),
                           qp::xl(e, 2), qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::xl(e, 6), qp::xl(e, 7),
                           qp::xl(e, 8), qp::sp_pointers(e), qp::multipl(e));
        ktr::write_fmt(listing, "(17x,a,8f10.2)", "Codes: ", qp::a(e, 1), qp::a(e, 2), qp::a(e, 3), qp::a(e, 4),
                       qp::a(e, 5), qp::a(e, 6), qp::a(e, 7), qp::a(e, 8));
        ktr::write_fmt(listing, deg ? "(17x,a,f10.5,2f10.3,3f10.5,2f10.3)" : "(17x,a,8f10.5)", " P9--> ", qp::xl(e, 9),
                       qp::xl(e, 10), qp::xl(e, 11), qp::xl(e, 12), qp::xl(e, 13), qp::xl(e, 14), qp::xl(e, 15),
                       qp::xl(e, 16));
        ktr::write_fmt(listing, "(17x,a,7f10.2)", "Codes: ", qp::a(e, 9), qp::a(e, 10), qp::a(e, 11), qp::a(e, 12),
                       qp::a(e, 13), qp::a(e, 14), qp::a(e, 15));
        // The conversion has to follow the printing above, which shows the angles as they were
        // before it.
        if (qp::ikv(e) <= 0) continue;
        // Theta, Phi and Chi of the group (slots 7, 8 and 15) are converted on its first atom
        // only.
        if (read_pcr_mod::is_first(qp::atext(e).view())) {
            radians(e, 7);
            radians(e, 8);
            radians(e, 15);
        }
        const int kind = qp::imagr(e);
        // Kinds 0 and 3 hold angles in both slots 10 and 11. Kind 2 has one in slot 10 only, its
        // slot 11 being a length; other kinds are left unchanged.
        if (kind == 0 || kind == 3) {
            radians(e, 10);
            radians(e, 11);
        } else if (kind == 2) {
            radians(e, 10);
        }
        // This scans the whole list of refined parameters, not just those of atom e, and is
        // repeated for each atom that gets here.
        for (int r = 1; r <= qp::nrell; ++r) {
            const int k = qp::ili(r);
            // vl_ch(r) keeps the repeated scans from converting a parameter twice. The limits are
            // indexed by the parameter number k, the step and the flag by the position r in the
            // refined list.
            if (!angular_name(qp::nampar(k).view()) || qp::icryg != 3 || qp::vl_ch(r)) continue;
            // A limit of 180 becomes 3.1416, which is also how it is printed below.
            qp::vlim1(k) = static_cast<float>(qp::vlim1(k) * to_rad);
            qp::vlim2(k) = static_cast<float>(qp::vlim2(k) * to_rad);
            qp::dvx(r) = static_cast<float>(qp::dvx(r) * to_rad);
            qp::vl_ch(r) = true;
            ktr::write_fmt(listing, "(15x,a)", "WARNING! (Angular parameters changed internally to radians: ");
            ktr::write_fmt(listing, "(15x,a,3f10.4)",
                           "Limits and step for Simulated Annealing: " + qp::nampar(k).trimmed(), qp::vlim1(k),
                           qp::vlim2(k), qp::dvx(r));
        }
    }
}

} // namespace qm_running_output
