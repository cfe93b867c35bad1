// The atoms of a site: the orbit of a position under the operators of the
// analysis (genatoms), and the operators that produce the atoms of a typed
// sublattice from its first atom (determ_symmops).
//
// Two positions are one atom when they differ by a lattice translation of
// the space group's lattice (lat_type, centring included); no other
// tolerance enters. An operator g acts on a column x as R_g x + t_g.
#include <cmath>
#include <string>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace sv = symmetry_var;
namespace kp = karep_proc;

void init_err_dravik() { ktr::clear_error_pair(err_dravik, err_dravik_mess); }
void set_err_dravik(std::string_view message) { ktr::set_error_pair(err_dravik, err_dravik_mess, message); }

namespace {

krsl_math_3d::mat3_i rotation_of(int g) {
    krsl_math_3d::mat3_i r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = kp::ir(i, j, g);
    return r;
}

vec3_sp translation_of(int g) {
    vec3_sp t;
    for (int i = 1; i <= 3; ++i) t(i) = kp::t(i, g);
    return t;
}

// The packed Jones-faithful symbol of (R_g, t).
std::string jones_symbol(int g, const vec3_sp& t) {
    fstring<60> text;
    symm::get_symsymbi(rotation_of(g), t, text);
    return su::pack_string(text.view());
}

vec3_sp plus(const vec3_sp& a, const vec3_sp& b) {
    vec3_sp c;
    for (int i = 1; i <= 3; ++i) c(i) = a(i) + b(i);
    return c;
}

vec3_sp minus(const vec3_sp& a, const vec3_sp& b) {
    vec3_sp c;
    for (int i = 1; i <= 3; ++i) c(i) = a(i) - b(i);
    return c;
}

std::string bracketed_symbol(int g) { return "(" + ktr::trim(sv::symm_symb(g).view()) + ")"; }

std::string atom_label(std::string_view code, int j) {
    return ktr::trim(code) + "_" + ktr::format(j < 10 ? "(i1)" : "(i2)", j);
}

// Every operator of the analysis carries every atom of site isite onto an
// atom of the site (up to a lattice translation), as the permutation
// tables of the site need; else the first image that is none is said (and
// the site named in the listing), and the error pair set.
bool closed_under_operators(int isite) {
    const int m = sv::mult(isite);
    for (int g = 1; g <= kp::ngk; ++g)
        for (int i = 1; i <= m; ++i) {
            const vec3_sp xi = atom_position(isite, i);
            const vec3_sp X = operator_image(g, xi);
            int j = 0;
            vec3_sp v;
            if (returning_atom(isite, X, j, v)) continue;
            const std::string label = ktr::trim(sv::atom(i, isite).view());
            ktr::write_line(listing_unit, "");
            ktr::write_line(listing_unit, "");
            ktr::write_line(listing_unit, ktr::format("(a,i2)", " Fatal error: analysis for site ", isite));
            // The image of an atom of some tens of cells under a hexagonal
            // operator reaches 100 or more, which (3f8.4) ran into the
            // component before it or wrote as asterisks: each component
            // keeps its eight columns set off from its neighbour.
            const auto fields = [](const vec3_sp& p) {
                return ktr::set_off_field(p(1), 8, 4) + ktr::set_off_field(p(2), 8, 4) + ktr::set_off_field(p(3), 8, 4);
            };
            message_both(" => The operator " + ktr::trim(sv::symm_symb(g).view()) + " carries the atom " + label +
                         " at (" + fields(xi) + ") to (" + fields(X) + "), which is no atom of the site");
            set_err_dravik(ktr::format("(a,i0,3a)", " => Site ", isite, " (SUBL ", label.substr(0, label.rfind('_')),
                                       ") is not closed under the operators: give every atom of its orbit in "
                                       "the SUBL lines, or an ATOM line instead"));
            return false;
        }
    return true;
}

} // namespace

vec3_sp atom_position(int isite, int j) {
    vec3_sp x;
    for (int c = 1; c <= 3; ++c) x(c) = sv::x(c, j, isite);
    return x;
}

vec3_sp operator_image(int g, const vec3_sp& x) {
    vec3_sp X;
    for (int i = 1; i <= 3; ++i) {
        float s = kp::t(i, g);
        for (int j = 1; j <= 3; ++j) s += static_cast<float>(kp::ir(i, j, g)) * x(j);
        X(i) = s;
    }
    return X;
}

void genatoms(int keep_positions, std::string_view atcod, const vec3_sp& xt, int isite) {
    // 1. Distinct images in operator order; the first operator that gives a
    //    new atom generates it.
    int n = 0;
    fixed_array1<vec3_sp, 1, sv::max_ops> images;
    fixed_array1<int, 1, sv::max_ops> generator;
    for (int g = 1; g <= kp::ngk; ++g) {
        const vec3_sp X = operator_image(g, xt);
        bool known = false;
        for (int j = 1; j <= n && !known; ++j) known = symm::lattice_trans(minus(X, images(j)), lat_type.view());
        if (known) continue;
        ++n;  // an orbit has at most one entry per operator: n <= ngk <= max_ops
        images(n) = X;
        generator(n) = g;
    }
    sv::mult(isite) = n;
    for (int j = 1; j <= n; ++j) {
        // 2. Into [0, 1); TR counts the units added.
        vec3_sp reduced = images(j), tr;
        for (int i = 1; i <= 3; ++i) {
            // By the floor, at once (the coordinates are bounded where they
            // are read); a tiny negative value rounds to 1 and becomes 0.
            const float whole = std::floor(reduced(i));
            float c = reduced(i) - whole, units = -whole;
            if (c >= 1.0f) {
                c -= 1.0f;
                units -= 1.0f;
            }
            reduced(i) = c;
            tr(i) = units + 0.0f; // no negative zero in the texts
        }
        // 3. Position, operator texts and label.
        const int g = generator(j);
        if (keep_positions != 0) {
            for (int i = 1; i <= 3; ++i) sv::x(i, j, isite) = reduced(i) - tr(i);
            sv::symstr(j, isite) = bracketed_symbol(g);
            sv::symms(j, isite) = jones_symbol(g, translation_of(g));
        } else {
            for (int i = 1; i <= 3; ++i) sv::x(i, j, isite) = reduced(i);
            sv::symstr(j, isite) = bracketed_symbol(g) + " + " + su::frac_trans_1dig(tr);
            sv::symms(j, isite) = jones_symbol(g, plus(translation_of(g), tr));
        }
        sv::atom(j, isite) = atom_label(atcod, j);
    }
}

bool determ_symmops(int isite) {
    const int m = sv::mult(isite);
    const vec3_sp x1 = atom_position(isite, 1);
    fixed_array1<bool, 1, sv::max_atoms> found;
    for (int j = 1; j <= sv::max_atoms; ++j) found(j) = false;
    int nfound = 0;
    for (int g = 1; g <= kp::ngk && nfound < m; ++g) {
        const vec3_sp X = operator_image(g, x1);
        for (int i = 1; i <= m; ++i) {
            if (found(i)) continue;
            const vec3_sp v = minus(atom_position(isite, i), X);
            if (!symm::lattice_trans(v, lat_type.view())) continue;
            found(i) = true;
            ++nfound;
            sv::symstr(i, isite) = bracketed_symbol(g) + " + " + su::frac_trans_1dig(v);
            sv::symms(i, isite) = jones_symbol(g, plus(translation_of(g), v));
            break;  // each operator serves one atom
        }
    }
    if (m <= 0) return true;
    if (nfound == m) return closed_under_operators(isite);

    // Atoms that no operator produces: the listing names them, and the
    // error reaches the main program, which ends the run.
    ktr::write_line(listing_unit, "");
    ktr::write_line(listing_unit, "");
    ktr::write_line(listing_unit, ktr::format("(a,i2)", " Fatal error: analysis for site ", isite));
    for (int i = 1; i <= m; ++i) {
        if (found(i)) continue;
        ktr::write_line(listing_unit,
                        ktr::format("(2(a,3f8.4),a)", " => The atom at (", sv::x(1, i, isite), sv::x(2, i, isite),
                                    sv::x(3, i, isite), ") does not belong to the same sublattice as that of (",
                                    x1(1), x1(2), x1(3), ")"));
    }
    set_err_dravik(ktr::format("(a,i0,a)", " => Site ", isite,
                               ": some atoms of the sublattice are not produced by the operators from its first atom"));
    return false;
}

} // namespace mod_dravik
