// Permutation and phase tables of a site: for every operator of the
// analysis the atom onto which it carries each atom of the site, the
// lattice translation that brings the image back (the returning vector), its
// phase k.t in cycles, the matrix of the vector representation (R for polar
// vectors, det(R) R for axial vectors) and the characters of the vector,
// permutation and total representations.
//
// The permutation character of g is the sum over the atoms that g leaves in
// place of exp(-2 pi i k.t), t the returning vector (Bertaut, Acta Cryst. A24
// (1968) 217; Izyumov and Naish, J. Magn. Magn. Mater. 12 (1979) 239).
#include <cmath>
#include <string>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
namespace sv = symmetry_var;
namespace kp = karep_proc;

namespace {

constexpr double two_pi = 6.283185307179586;

// Whether the returning vector of atom i for operator g is written in
// (3f4.1), each component set off from its neighbour by a blank or its
// sign: a component of 10 or more ran into the one before it (0.011.0) and
// one of -10 or less was written as asterisks (a site at y = -5.5 is sent
// back by (0,-11,0)); such a vector takes the six columns of each component
// that the listing of a k equivalent to -k gives every vector.
bool fits_f4_1(int g, int i) {
    for (int c = 1; c <= 3; ++c)
        if (std::fabs(sv::ret(c, g, i)) >= 9.95f) return false;
    return true;
}

// The block of one operator in the long listing.
void write_operator_block(int g, int m, const fstring<30>& kov, const fstring<19>& matrix) {
    const int u = listing_unit;
    ktr::write_fmt(u, "(a,a10,4a)", " ", kp::names(g), ": ", sv::symm_symb(g), " : ", kov);
    for (int first = 1; first <= m; first += 4) {
        const int last = std::min(m, first + 3);
        std::string atoms = first == 1 ? "       Atoms:" : std::string(11, ' ');
        std::string phases = "       Phase:", vectors = "      Vector:";
        for (int i = first; i <= last; ++i) {
            const bool lead = i == first;
            atoms += ktr::format(lead ? (first == 1 ? "(i11)" : "(i13)") : "(i16)", sv::iperm(g, i));
            if (sv::bz)
                phases += lead ? std::string(10, ' ') + sv::cphase(i).str() : std::string(15, ' ') + sv::cphase(i).str();
            else
                phases += ktr::format("(f13.4,a)", sv::phase(g, i), "   ");
            vectors += "    " + ktr::format(sv::bz || !fits_f4_1(g, i) ? "(3f6.1)" : "(3f4.1)", sv::ret(1, g, i),
                                            sv::ret(2, g, i), sv::ret(3, g, i));
        }
        ktr::write_line(u, atoms);
        ktr::write_line(u, phases);
        ktr::write_line(u, vectors);
    }
    const bool axial = sv::ipol == 0;
    ktr::write_fmt(u, "(a,a)", sv::bz && axial ? "      Axial Representation: " : "      Vector Representation: ",
                   matrix);
    if (sv::bz)
        ktr::write_fmt(u, "(a,3(a,f6.1))", "     ", " Ch(V): ", sv::charv(g), "  Chr(P): ", sv::charp(g),
                       "  Chr(T): ", sv::charp(g) * sv::charv(g));
    else
        ktr::write_fmt(u, "(a,5(a,f8.3))", "     ", " Ch(V): ", sv::charv(g), " Chr(P): ", sv::charp(g),
                       " Chi(P): ", sv::charpi(g), " Chr(T): ", sv::charv(g) * sv::charp(g), " Chi(T): ",
                       sv::charv(g) * sv::charpi(g));
    ktr::write_line(u, std::string(80, '-'));
}

} // namespace

bool returning_atom(int isite, const vec3_sp& xpos, int& jp, vec3_sp& vec) {
    const int m = sv::mult(isite);
    for (int i = 1; i <= m; ++i) {
        jp = i;
        for (int c = 1; c <= 3; ++c) vec(c) = sv::x(c, i, isite) - xpos(c);
        if (symm::lattice_trans(vec, lat_type.view())) return true;
    }
    return false;
}

void ret_per(int isite, const vec3_sp& xpos, int& jp, vec3_sp& vec) {
    if (returning_atom(isite, xpos, jp, vec)) return;
    const std::string warning =
        ktr::format("(a,3f8.4)", " => Warning! no returning vector found for atom at: ", xpos(1), xpos(2), xpos(3));
    ktr::write_line(console, warning);
    ktr::write_line(listing_unit, warning);
    ktr::write_line(listing_unit, " subsequent calculations are wrong!!!");
    ktr::write_line(listing_unit, " => Check the list of atoms in your input file!");
}

void trans(int isite) {
    const int u = listing_unit;
    const std::string rule = "     ========================== ";
    ktr::write_line(u, "");
    ktr::write_line(u, "");
    ktr::write_line(u, rule);
    ktr::write_fmt(u, sv::site_heading_format(isite), "     CALCULATIONS FOR SITE :", isite);
    ktr::write_line(u, rule);
    ktr::write_line(u, "");
    if (sv::long_output) {
        ktr::write_line(u, std::string(80, '='));
        ktr::write_line(u, "       Sym.Op.     Atoms Numbers, phases and returning Vectors");
        ktr::write_line(u, "      Vector Rep.    Character(V)    Character(Perm)(r,i)  ChM ");
        ktr::write_line(u, std::string(80, '='));
    }
    const int m = sv::mult(isite);
    for (int g = 1; g <= kp::ngk; ++g) {
        krsl_math_3d::mat3_i r, v;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = kp::ir(i, j, g);
        fstring<30> kov;
        symm::get_symkov(r, kov);
        const int s = sv::ipol == 0 ? sv::idet(g) : 1;
        float trace = 0.0f;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                v(i, j) = s * r(i, j);
                sv::ivrep(i, j, g) = v(i, j);
            }
            trace += static_cast<float>(v(i, i));
        }
        sv::charv(g) = trace;
        fstring<19> matrix;
        symm::decodmatmag(v, matrix);
        if (sv::ipol != 0) {
            std::string t(matrix.view());
            for (char& c : t)
                if (c == 'M') c = 'V';
            matrix = t;
        }
        double cr = 0.0, ci = 0.0;
        for (int i = 1; i <= m; ++i) {
            const vec3_sp X = operator_image(g, atom_position(isite, i));
            int j = 0;
            vec3_sp V;
            ret_per(isite, X, j, V);
            if (j == i && g != 1)
                ktr::write_fmt(console, "(a,i3)", " => Diagonal element of Perm representation /= 0 for atom #", i);
            sv::iperm(g, i) = j;
            for (int c = 1; c <= 3; ++c) sv::ret(c, g, i) = V(c);
            const float phi = sv::vk(1) * V(1) + sv::vk(2) * V(2) + sv::vk(3) * V(3);
            sv::phase(g, i) = phi;
            if (sv::bz) {
                const double c = std::nearbyint(std::cos(two_pi * static_cast<double>(phi)));
                if (c > 0.0) sv::cphase(i) = "+";
                if (c < 0.0) sv::cphase(i) = "-";
                if (j == i) cr += c;
            } else if (j == i) {
                cr += std::cos(-two_pi * static_cast<double>(phi));
                ci += std::sin(-two_pi * static_cast<double>(phi));
            }
        }
        sv::charp(g) = static_cast<float>(cr);
        sv::charpi(g) = static_cast<float>(ci);
        if (sv::long_output) write_operator_block(g, m, kov, matrix);
    }
}

} // namespace mod_dravik
