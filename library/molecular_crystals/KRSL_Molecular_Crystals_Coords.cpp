// krsl_molecular_crystals: a molecule's coordinates re-expressed between
// the Cartesian, fractional, spherical and Z-matrix descriptions.
//
// Every conversion copies its input into a work molecule, converts that,
// and stores it into the output molecule when one is given (the input is
// then left as it was) or back into the input.  A failure stores nothing.
// Placed molecules: f = O E x + c and x = E^T M (f - c), M = Cr_Orth_cel,
// O = Orth_Cr_cel, E the Euler matrix, c the centre.
#include <cmath>
#include <string>

#include "geometry/KRSL_Geometry_Calc.h"
#include "math/KRSL_Math_General_Basic.h"
#include "molecular_crystals/KRSL_Molecular_Crystals.h"

namespace krsl_molecular_crystals {

namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;
namespace geo = krsl_geometry_calc;

namespace {

// Shortest length taken as a direction: shorter vectors have no direction
// and give no frame, angle or torsion.
constexpr float min_length = 1.0e-5f;

// One constant of this type exists for each public conversion, so the shared start and store steps
// can report failures under that conversion's name. The views point at string literals, which live
// as long as the program.
struct conversion_texts {
    char from;
    std::string_view wrong_code;
    std::string_view no_atoms;
    std::string_view not_dimensioned;
};

// Steps 1 to 3 of every conversion: the output reset, the code and the
// atom count tested.
bool conversion_starts(const molecule_type& mol, molecule_type* new_mol, const conversion_texts& t) {
    // The output is reset before any test, so after a failure the caller finds an empty record
    // there and not an old result. It must be a different record from mol, because mol is read
    // after this reset.
    if (new_mol) reset_molecule(*new_mol);
    // The code must match exactly. A record in its declared state holds a zero character here and
    // is refused with the wrong-code message, before its atom count is looked at.
    if (mol.coord_kind(1) != t.from) {
        set_err_molec(t.wrong_code);
        return false;
    }
    if (mol.n_atoms < 1) {
        set_err_molec(t.no_atoms);
        return false;
    }
    return true;
}

// The work molecule stored into the output, or into the input without one.
void conversion_stores(molecule_type& work, molecule_type& mol, molecule_type* new_mol, const conversion_texts& t) {
    // The work molecule is moved from, so callers must not use it after this call. The output is
    // first sized for the atom count, and the count it reports back decides whether the result is
    // stored or the not-dimensioned message is set.
    if (new_mol) {
        init_molecule(*new_mol, work.n_atoms);
        if (new_mol->n_atoms < 1) {
            set_err_molec(t.not_dimensioned);
            return;
        }
        *new_mol = std::move(work);
    } else {
        mol = std::move(work);
    }
}

// Returns a copy of the three values, so a caller can overwrite the same column while still using
// what it read.
vec3_sp column(const array2<float>& a, int j) {
    return vec3_sp{a(1, j), a(2, j), a(3, j)};
}

void put_column(array2<float>& a, int j, const vec3_sp& v) {
    for (int i = 1; i <= 3; ++i) a(i, j) = v(i);
}

float length(const vec3_sp& v) { return std::sqrt(m3d::dot_product(v, v)); }

vec3_sp minus(const vec3_sp& a, const vec3_sp& b) { return vec3_sp{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }

// The Euler matrix of a placed molecule: the stored one when euler_set,
// else built from the angles and stored (store true).
mat3_sp euler_of(molecule_type& m, bool store) {
    // A set flag wins over the angles: whoever changes angles must also clear euler_set, or the
    // old matrix stays in use. The angles are read only when the flag is false.
    if (m.euler_set) return m.euler_matrix;
    mat3_sp e;
    set_euler_matrix(m.angle_kind(1), m.angles(1), m.angles(2), m.angles(3), e);
    if (store) {
        m.euler_matrix = e;
        m.euler_set = true;
    }
    return e;
}

// The angle in degrees between two vectors of non-zero length.
float angle_between(const vec3_sp& u, const vec3_sp& v) {
    // The cosine is the dot product divided by both lengths, so neither vector may be zero; c_to_z
    // tests its vectors against min_length first. For (0, 1, 0) and (-1.5, 0, 0) the dot product
    // is 0 and the angle 90.
    return mg::acosd_sp(m3d::dot_product(u, v) / length(u) / length(v));
}

// In-place stages on a work molecule (no output molecule).
void s_to_c(molecule_type& w) {
    // The conversion is x = r sin(th) cos(ph), y = r sin(th) sin(ph), z = r cos(th). The triple r
    // = 2, th = 90, ph = 90 becomes (0, 2, 0). All three values are read before the column is
    // overwritten.
    for (int k = 1; k <= w.n_atoms; ++k) {
        const float r = w.atom_coords(1, k), th = w.atom_coords(2, k), ph = w.atom_coords(3, k);
        put_column(w.atom_coords, k,
                   vec3_sp{r * mg::sind_sp(th) * mg::cosd_sp(ph), r * mg::sind_sp(th) * mg::sind_sp(ph),
                           r * mg::cosd_sp(th)});
    }
    w.coord_kind = "C";
}

// The inverse of s_to_c. The argument "D" asks for degrees, the unit in which s_to_c reads the
// angles back.
void c_to_s(molecule_type& w) {
    for (int k = 1; k <= w.n_atoms; ++k) {
        float r = 0.0f, th = 0.0f, ph = 0.0f;
        m3d::get_spheric_coord_sp(column(w.atom_coords, k), r, th, ph, "D");
        put_column(w.atom_coords, k, vec3_sp{r, th, ph});
    }
    w.coord_kind = "S";
}

// False (error pair set) when the own frame of an unplaced molecule cannot
// be built.
bool f_to_c(molecule_type& w, const crystal_cell_type& cell) {
    // A placed molecule returns to its own frame by undoing the placement: the centre is
    // subtracted, the cell matrix gives Cartesian axes, and the transposed Euler matrix, which is
    // the inverse of a rotation, turns the result back.
    const mat3_sp m = cell.Cr_Orth_cel;
    if (w.positioned) {
        const mat3_sp et = m3d::transpose(euler_of(w, true));
        for (int k = 1; k <= w.n_atoms; ++k)
            put_column(w.atom_coords, k, m3d::matvec(et, m3d::matvec(m, minus(column(w.atom_coords, k), w.centre))));
        w.coord_kind = "C";
        return true;
    }
    // Without a placement there is no frame to return to. The atoms are put on the Cartesian axes
    // of the cell, then fix_orient_cartesian builds a frame from atoms 1, 2 and 3, its defaults.
    for (int k = 1; k <= w.n_atoms; ++k) put_column(w.atom_coords, k, m3d::matvec(m, column(w.atom_coords, k)));
    w.coord_kind = "C";
    fix_orient_cartesian(w);
    // fix_orient_cartesian starts with fix_reference, which clears the error pair, so the flag
    // read here tells of this call and not of an earlier failure. The branch for placed molecules
    // does not read the flag.
    return !err_molec;
}

// The caller must have checked positioned, since the centre and the angles are used here without a
// test. The rotation acts first, in Cartesian axes; the centre is fractional and is therefore
// added after the cell matrix.
void c_to_f(molecule_type& w, const crystal_cell_type& cell) {
    const mat3_sp o = cell.Orth_Cr_cel;
    const mat3_sp e = euler_of(w, true);
    for (int k = 1; k <= w.n_atoms; ++k) {
        const vec3_sp f = m3d::matvec(o, m3d::matvec(e, column(w.atom_coords, k)));
        put_column(w.atom_coords, k, vec3_sp{f(1) + w.centre(1), f(2) + w.centre(2), f(3) + w.centre(3)});
    }
    w.coord_kind = "F";
}

// Message sets of the ten conversions, named by the source and target codes in lower case: t_s_c
// goes from 'S' to 'C'. The first member must be the code of the source, because conversion_starts
// compares it with the input.
const conversion_texts t_s_c{'S', "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates",
                             "Error in Spherical_to_Cartesian: No atoms are defined",
                             "Error in Spherical to Cartesian: The optional variable was not dimensioned!"};
const conversion_texts t_c_s{'C', "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates",
                             "Error in Cartesian_to_Spherical: No atoms are defined",
                             "Error in Cartesian_to_Spherical: The optional variable was not dimensioned!"};
const conversion_texts t_f_c{'F', "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates",
                             "Error in Fractional_to_Cartesian: No atoms are defined",
                             "Error in Fractional to Cartesian: The optional variable was not dimensioned!"};
const conversion_texts t_c_f{'C', "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates",
                             "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable",
                             "Error in Cartesian_to_Fractional: The optional variable was not dimensioned!"};
const conversion_texts t_f_s{'F', "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
                             "Error in Fractional_to_Spherical: No atoms are defined",
                             "Error in Fractional to Spherical: The optional variable was not dimensioned!"};
const conversion_texts t_s_f{'S', "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
                             "Error in Spherical_to_Fractional: No atoms are defined",
                             "Error in Spherical to Fractional: The optional variable was not dimensioned!"};
const conversion_texts t_c_z{'C', "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates",
                             "Error in Cartesian_to_Zmatrix: Not atoms are defined",
                             "Error in Cartesian_to_Zmatrix: The optional variable was not dimensioned!"};
const conversion_texts t_z_c{'Z', "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix",
                             "Error in Zmatrix_to_Cartesian: Not atoms are defined",
                             "Error in ZMatrix to Cartesian: The optional variable was not dimensioned!"};
const conversion_texts t_s_z{'S', "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates",
                             "Error in Spherical_to_ZMatrix: No atoms are defined",
                             "Error in Spherical to ZMatrix: The optional variable was not dimensioned!"};
const conversion_texts t_f_z{'F', "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
                             "Error in Fractional_to_Zmatrix: No atoms are defined",
                             "Error in Fractional to ZMatrix: The optional variable was not dimensioned!"};
const conversion_texts t_z_s{'Z', "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
                             "Error in Zmatrix_to_Spherical: No atoms are defined",
                             "Error in ZMatrix to Spherical: The optional variable was not dimensioned!"};
const conversion_texts t_z_f{'Z', "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
                             "Error in Zmatrix_to_Fractional: No atoms found",
                             "Error in ZMatrix_to_Fractional: The optional variable was not dimensioned!"};

// A reference of atom k that names an earlier atom.
bool earlier_atom(int ref, int k) { return ref >= 1 && ref < k; }

// The Cartesian-to-Z-matrix stage on the work molecule w; lk is the input
// with its connectivity (the positions and links read).  False with the
// error pair set on a failure; w is then left partly converted.
bool c_to_z(const molecule_type& lk, molecule_type& w, const crystal_cell_type* cell) {
    const std::string_view fail_label = "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: ";
    // Columns 1 to 3 are read without a test, so the molecule needs at least three atoms;
    // cartesian_to_zmatrix makes sure of that before the call.
    const vec3_sp r1 = column(lk.atom_coords, 1), r2 = column(lk.atom_coords, 2), r3 = column(lk.atom_coords, 3);
    const vec3_sp d21 = minus(r2, r1), d31 = minus(r3, r1), d32 = minus(r3, r2), d12 = minus(r1, r2);
    // The first three atoms define the new frame and the first distances and angles. A pair closer
    // than min_length would leave a division by a vanishing length in angle_between.
    if (length(d21) < min_length || length(d31) < min_length || length(d32) < min_length) {
        set_err_molec("Error in Cartesian_to_Zmatrix: the first three atoms are not distinct points");
        return false;
    }
    // Atom 1 becomes the origin and atom 2 lies on +x, so atom 2 needs just its distance and the
    // rest of both triples is zero.
    put_column(w.atom_coords, 1, vec3_sp{0.0f, 0.0f, 0.0f});
    put_column(w.atom_coords, 2, vec3_sp{length(d21), 0.0f, 0.0f});
    for (int i = 1; i <= 3; ++i) {
        w.atom_links(i, 1) = 0;
        w.atom_links(i, 2) = 0;
    }
    w.atom_links(1, 2) = 1;
    // The first reference of atom 3 chooses where its angle sits: 1 puts it at atom 1, any other
    // value at atom 2. With atoms at (0, 0, 0), (1.5, 0, 0) and (1.5, 1, 0), reference 2 gives the
    // triple (1, 90, 0), while reference 1 gives about (1.803, 33.69, 0).
    if (w.atom_links(1, 3) == 1) {
        w.atom_links(1, 3) = 1;
        w.atom_links(2, 3) = 2;
        put_column(w.atom_coords, 3, vec3_sp{length(d31), angle_between(d31, d21), 0.0f});
    } else {
        w.atom_links(1, 3) = 2;
        w.atom_links(2, 3) = 1;
        put_column(w.atom_coords, 3, vec3_sp{length(d32), angle_between(d32, d12), 0.0f});
    }
    w.atom_links(3, 3) = 0;
    // The Z-matrix describes the atoms in a new frame with atom 1 at the origin, atom 2 on +x and
    // atom 3 in the xy plane. The orientation and centre of a placed molecule must change with it,
    // or its atoms would move in the crystal.
    if (lk.positioned) {
        mat3_sp e;
        if (lk.euler_set) {
            e = lk.euler_matrix;
        } else {
            set_euler_matrix(lk.angle_kind(1), lk.angles(1), lk.angles(2), lk.angles(3), e);
        }
        // The cross product is normal to the plane of the three atoms and vanishes when they lie
        // on one line. Such a molecule has no unique z axis, so it is refused when placed; an
        // unplaced one does not come to this test.
        const vec3_sp c13 = m3d::cross_product_sp(d21, d31);
        if (length(c13) < min_length) {
            set_err_molec("Error in Cartesian_to_Zmatrix: the first three atoms are collinear: no frame");
            return false;
        }
        const float l21 = length(d21), l13 = length(c13);
        const vec3_sp e1{d21(1) / l21, d21(2) / l21, d21(3) / l21};
        const vec3_sp e3{c13(1) / l13, c13(2) / l13, c13(3) / l13};
        // Taking e3 x e1 makes the axes right-handed and puts atom 3 on the side of positive y,
        // which agrees with the position z_to_c gives it.
        const vec3_sp e2 = m3d::cross_product_sp(e3, e1);
        mat3_sp f;
        for (int i = 1; i <= 3; ++i) {
            f(i, 1) = e1(i);
            f(i, 2) = e2(i);
            f(i, 3) = e3(i);
        }
        // The columns of f are the new axes in the old frame, so an old position is x = f x' + r1.
        // Put into O E x + c this gives O (E f) x' + (O E r1 + c): E f is the new orientation and
        // the bracket the new centre.
        const mat3_sp ef = m3d::matmul(e, f);
        w.euler_matrix = ef;
        w.euler_set = true;
        float phi = w.angles(1), theta = w.angles(2), chi = w.angles(3);
        geo::get_phithechi(ef, phi, theta, chi, "D");
        // The stored angles describe the stored matrix in the molecule's own
        // convention: Euler angles are the polar ones less 90 and plus 90.
        if (w.angle_kind(1) == 'E') {
            // This undoes the shifts inside set_euler_matrix. Polar angles (120, 30, 10) are
            // stored as Euler angles (30, 30, 100), from which set_euler_matrix again forms the
            // rotations 120, 30 and 10.
            phi -= 90.0f;
            chi += 90.0f;
        }
        w.angles = vec3_sp{phi, theta, chi};
        if (cell) {
            // The new frame has atom 1 at its origin: its fractional position.
            const vec3_sp f1 = m3d::matvec(cell->Orth_Cr_cel, m3d::matvec(e, r1));
            w.centre = vec3_sp{f1(1) + lk.centre(1), f1(2) + lk.centre(2), f1(3) + lk.centre(3)};
        } else if (m3d::dot_product(r1, r1) > 0.00001f) {
            set_err_molec("Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided ");
            return false;
        }
    }
    // Later atoms need three different references, all of lower number, so that z_to_c can rebuild
    // them in increasing order. Atom 4 can therefore only refer to atoms 1, 2 and 3 in some order.
    for (int k = 4; k <= lk.n_atoms; ++k) {
        const int n1 = lk.atom_links(1, k), n2 = lk.atom_links(2, k), n3 = lk.atom_links(3, k);
        if (!earlier_atom(n1, k) || !earlier_atom(n2, k) || !earlier_atom(n3, k) || n1 == n2 || n1 == n3 || n2 == n3) {
            set_err_molec(std::string(fail_label) + std::string(lk.atom_label(k).view()));
            return false;
        }
        // Positions come from lk, which stays Cartesian throughout. The columns of w before k
        // already hold distances and angles and would be useless as reference points.
        const vec3_sp rk = column(lk.atom_coords, k), rn1 = column(lk.atom_coords, n1),
                      rn2 = column(lk.atom_coords, n2), rn3 = column(lk.atom_coords, n3);
        vec3_sp zt;
        if (!get_z_from_cartesian(zt, rk, rn1, rn2, rn3)) {
            // This replaces the general message left by get_z_from_cartesian with one that names
            // the atom.
            set_err_molec("Error in Cartesian_to_Zmatrix: coincident or collinear reference atoms for atom: " +
                          std::string(lk.atom_label(k).view()));
            return false;
        }
        put_column(w.atom_coords, k, zt);
    }
    // The code changes last, once every column holds a triple.
    w.coord_kind = "Z";
    return true;
}

// The Z-matrix-to-Cartesian stage in place.  False with the error pair set
// when a reference names no earlier atom or the references give no frame.
bool z_to_c(molecule_type& w) {
    const int n = w.n_atoms;
    // All references are tested before any coordinate is overwritten. Equal references pass this
    // test; they are met later in get_cartesian_from_z, which refuses coincident j and k, and
    // accepts collinear references just for a bond angle of 0 or 180.
    for (int k = 4; k <= n; ++k) {
        const int n1 = w.atom_links(1, k), n2 = w.atom_links(2, k), n3 = w.atom_links(3, k);
        if (n1 == 0 || n2 == 0 || n3 == 0) continue;  // passed over, keeping its triple
        if (!earlier_atom(n1, k) || !earlier_atom(n2, k) || !earlier_atom(n3, k)) {
            set_err_molec("Error in Zmatrix_to_Cartesian: the connectivity is wrong for atom: " +
                          std::string(w.atom_label(k).view()));
            return false;
        }
    }
    // Molecules of one or two atoms are accepted here, unlike in cartesian_to_zmatrix, so the
    // distance of atom 2 is read only when that atom exists. It is needed again to place atom 3
    // from atom 2.
    const float d2 = n >= 2 ? w.atom_coords(1, 2) : 0.0f;
    put_column(w.atom_coords, 1, vec3_sp{0.0f, 0.0f, 0.0f});
    for (int i = 1; i <= 3; ++i) w.atom_links(i, 1) = 0;
    if (n >= 2) {
        put_column(w.atom_coords, 2, vec3_sp{d2, 0.0f, 0.0f});
        w.atom_links(1, 2) = 1;
        w.atom_links(2, 2) = 0;
        w.atom_links(3, 2) = 0;
    }
    if (n >= 3) {
        const float d = w.atom_coords(1, 3), a = w.atom_coords(2, 3);
        // The angle at atom 2 is measured from the direction back to atom 1, which is -x, hence
        // 180 - a. With d2 = 1.5, d = 1 and a = 120, atom 3 lands at x = 1.5 + cos 60 = 2 and y =
        // sin 60 = 0.866. With reference 1 the angle is measured from +x directly.
        if (w.atom_links(1, 3) == 1) {
            w.atom_links(1, 3) = 1;
            w.atom_links(2, 3) = 2;
            put_column(w.atom_coords, 3, vec3_sp{d * mg::cosd_sp(a), d * mg::sind_sp(a), 0.0f});
        } else {
            w.atom_links(1, 3) = 2;
            w.atom_links(2, 3) = 1;
            put_column(w.atom_coords, 3,
                       vec3_sp{d2 + d * mg::cosd_sp(180.0f - a), d * mg::sind_sp(180.0f - a), 0.0f});
        }
        w.atom_links(3, 3) = 0;
    }
    // The order must be increasing: the conversion is in place, and the columns of the references
    // have to be Cartesian already when atom k is placed. The first loop has ensured that they
    // carry lower numbers.
    for (int k = 4; k <= n; ++k) {
        const int n1 = w.atom_links(1, k), n2 = w.atom_links(2, k), n3 = w.atom_links(3, k);
        if (n1 == 0 || n2 == 0 || n3 == 0) continue;
        vec3_sp rk;
        if (!get_cartesian_from_z(column(w.atom_coords, k), rk, column(w.atom_coords, n1), column(w.atom_coords, n2),
                                  column(w.atom_coords, n3))) {
            set_err_molec("Error in Zmatrix_to_Cartesian: the references give no frame for atom: " +
                          std::string(w.atom_label(k).view()));
            return false;
        }
        put_column(w.atom_coords, k, rk);
    }
    w.coord_kind = "C";
    return true;
}

// A chained conversion: two stages on the work molecule; after a failing
// stage the message becomes fail_1 or fail_2 (kept when empty).
template <class First, class Second>
void chained(molecule_type& mol, molecule_type* new_mol, const conversion_texts& t, std::string_view fail_1,
             std::string_view fail_2, First first, Second second) {
    // The start is tested against the first code and the output reset here; the stages then run on
    // the work copy without an output molecule, so a failure in either leaves mol untouched.
    if (!conversion_starts(mol, new_mol, t)) return;
    molecule_type work = mol;
    first(work);
    // The stages return nothing, so the shared flag is the sign of failure. The conversions do not
    // clear it on entry, so the caller should start with it false: a flag left over from earlier
    // work can end the chain here.
    if (err_molec) {
        if (!fail_1.empty()) err_molec_mess = fail_1;
        return;
    }
    second(work);
    if (err_molec) {
        if (!fail_2.empty()) err_molec_mess = fail_2;
        return;
    }
    conversion_stores(work, mol, new_mol, t);
}

} // namespace

// Both descriptions share the origin and axes of the molecular frame, so the centre, the angles
// and the Euler matrix stay valid and no cell is needed.
void spherical_to_cartesian(molecule_type& mol, molecule_type* new_mol) {
    if (!conversion_starts(mol, new_mol, t_s_c)) return;
    molecule_type work = mol;
    s_to_c(work);
    conversion_stores(work, mol, new_mol, t_s_c);
}

void cartesian_to_spherical(molecule_type& mol, molecule_type* new_mol) {
    if (!conversion_starts(mol, new_mol, t_c_s)) return;
    molecule_type work = mol;
    c_to_s(work);
    conversion_stores(work, mol, new_mol, t_c_s);
}

void fractional_to_cartesian(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    if (!conversion_starts(mol, new_mol, t_f_c)) return;
    molecule_type work = mol;
    // A false return comes from an unplaced molecule for which no frame could be built. The work
    // copy is then dropped and the input keeps its fractional coordinates.
    if (!f_to_c(work, cell)) return;
    conversion_stores(work, mol, new_mol, t_f_c);
}

void cartesian_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    if (!conversion_starts(mol, new_mol, t_c_f)) return;
    // Without a centre and an orientation nothing relates the molecular frame to the cell, so
    // knowing the cell alone is not enough.
    if (!mol.positioned) {
        set_err_molec("Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
        return;
    }
    molecule_type work = mol;
    c_to_f(work, cell);
    conversion_stores(work, mol, new_mol, t_c_f);
}

// For an unplaced molecule the first stage builds a frame on its first three atoms, so the
// spherical coordinates are then taken about atom 1. A placed one keeps the frame given by its
// centre and orientation.
void fractional_to_spherical(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    chained(mol, new_mol, t_f_s, "Error in Fractional_to_Spherical: Intermediate procedure fail (I)!",
            "Error in Fractional_to_Spherical: Intermediate procedure fail (II)!",
            [&](molecule_type& w) { fractional_to_cartesian(w, cell); },
            [&](molecule_type& w) { cartesian_to_spherical(w); });
}

// The second stage needs a placed molecule; an unplaced one passes the first stage and fails
// there, with mol unchanged.
void spherical_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    chained(mol, new_mol, t_s_f, "Error in Spherical_to_Fractional: Intermediate procedure fail (I)!",
            "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!",
            [&](molecule_type& w) { spherical_to_cartesian(w); },
            [&](molecule_type& w) { cartesian_to_fractional(w, cell); });
}

bool get_z_from_cartesian(vec3_sp& zt, const vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn) {
    // Both vectors start at j, because the bond angle is the one at j between i and k.
    const vec3_sp u = minus(ri, rj), v = minus(rk, rj);
    const float d = length(u);
    if (d < min_length || length(v) < min_length) {
        set_err_molec("Error in Get_Z_from_Cartesian: coincident reference atoms");
        return false;
    }
    float a = mg::acosd_sp(m3d::dot_product(u, v) / d / length(v));
    // An atom on the line j-k needs no torsion (the dihedral is then 0) and
    // its angle is 0 or 180 exactly; an atom off that line whose references
    // j, k, n lie on one line has no torsion at all.
    if (length(m3d::cross_product_sp(u, v)) < min_length) {
        a = a < 90.0f ? 0.0f : 180.0f;
    } else if (length(m3d::cross_product_sp(v, minus(rn, rk))) < min_length) {
        set_err_molec("Error in Get_Z_from_Cartesian: collinear reference atoms");
        return false;
    }
    float t = geo::angle_dihedral_ijkn(ri, rj, rk, rn);
    // Torsions of -180 and 180 are the same position; rounding could give either, so values within
    // 0.001 of -180 are stored as 180.
    if (std::fabs(t + 180.0f) <= 0.001f) t = 180.0f;
    // The output is written after the last test, which keeps it unchanged on failure.
    zt = vec3_sp{d, a, t};
    return true;
}

bool get_cartesian_from_z(const vec3_sp& zt, vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn) {
    const vec3_sp v = minus(rk, rj);
    // The vector c is normal to the plane of j, k and n. Its length shows whether the three
    // references define a plane at all.
    const vec3_sp c = m3d::cross_product_sp(v, minus(rn, rk));
    const float lv = length(v), lc = length(c);
    const float d = zt(1), ca = mg::cosd_sp(zt(2)), ct = mg::cosd_sp(zt(3));
    // The sine is taken as the positive root, so the bond angle is understood to lie between 0 and
    // 180. The absolute value keeps a rounding error from putting a small negative number under
    // the root.
    const float sa = std::sqrt(std::fabs(1.0f - ca * ca));
    if (lv < min_length) {
        set_err_molec("Error in Get_Cartesian_from_Z: coincident reference atoms");
        return false;
    }
    if (lc < min_length) {
        // Collinear references place only an atom on their line (bond
        // angle 0 or 180), whatever its torsion.
        if (std::fabs(d) * sa >= min_length) {
            set_err_molec("Error in Get_Cartesian_from_Z: collinear reference atoms");
            return false;
        }
        for (int i = 1; i <= 3; ++i) ri(i) = rj(i) + d * ca * v(i) / lv;
        return true;
    }
    // The root below yields the size of sin(t) without its sign, so the sign of the torsion picks
    // the side of the plane. This holds for torsions from -180 to 180.
    const float s = zt(3) < 0.0f ? -1.0f : 1.0f;
    // Components along e1, e2 and e3. The triple (1.5, 90, 60) gives (0, 0.75, 1.299), and a
    // torsion of -60 changes the last one to -1.299.
    const vec3_sp r{d * ca, d * sa * ct, s * d * std::sqrt(std::fabs(sa * sa - ct * ct * sa * sa))};
    const vec3_sp e1{v(1) / lv, v(2) / lv, v(3) / lv};
    const vec3_sp e3{c(1) / lc, c(2) / lc, c(3) / lc};
    // This axis lies in the plane of the references and points to the side of n, so a torsion of 0
    // puts the atom on the same side of the line j-k as n.
    const vec3_sp e2 = m3d::cross_product_sp(e3, e1);
    for (int i = 1; i <= 3; ++i) ri(i) = rj(i) + r(1) * e1(i) + r(2) * e2(i) + r(3) * e3(i);
    return true;
}

void cartesian_to_zmatrix(molecule_type& mol, molecule_type* new_mol, const crystal_cell_type* cell,
                          std::optional<float> d_min, std::optional<float> d_max) {
    if (!conversion_starts(mol, new_mol, t_c_z)) return;
    if (mol.n_atoms < 3) {
        set_err_molec("Error in Cartesian_to_Zmatrix: You need at least three atoms");
        return;
    }
    // The connectivity is built on a copy: the caller's molecule takes it
    // (and any new order of its atoms) only when the conversion succeeds.
    molecule_type linked = mol;
    // With complete links the existing references are used and d_min and d_max have no effect. To
    // have the bonds searched again, the caller must clear links_complete first.
    if (!linked.links_complete) {
        create_connectivity_cartesian(linked, d_min, d_max);
        if (err_molec) {
            err_molec_mess = "Error in Cartesian_to_Zmatrix: the connectivity is wrong";
            return;
        }
        linked.links_complete = true;
    }
    // Taken after the connectivity step, which may renumber the atoms, so that both copies have
    // the same order: linked supplies positions and links, and work receives the triples.
    molecule_type work = linked;
    if (!c_to_z(linked, work, cell)) return;
    if (new_mol) {
        conversion_stores(work, mol, new_mol, t_c_z);
        // The input stays Cartesian but takes over the links and the atom order, so that atom k is
        // the same atom in both molecules. Without an output this is not needed, since mol is
        // replaced by the work molecule with its links.
        if (new_mol->n_atoms >= 1) mol = std::move(linked);
    } else {
        conversion_stores(work, mol, new_mol, t_c_z);
    }
}

void zmatrix_to_cartesian(molecule_type& mol, molecule_type* new_mol) {
    if (!conversion_starts(mol, new_mol, t_z_c)) return;
    molecule_type work = mol;
    if (!z_to_c(work)) return;
    conversion_stores(work, mol, new_mol, t_z_c);
}

// The cell is needed just for a placed molecule whose atom 1 is away from the origin of its frame.
// The distance limits cannot be given here, so a missing connectivity is built with the defaults.
void spherical_to_zmatrix(molecule_type& mol, molecule_type* new_mol, const crystal_cell_type* cell) {
    chained(mol, new_mol, t_s_z, "Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!",
            "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!",
            [&](molecule_type& w) { spherical_to_cartesian(w); },
            [&](molecule_type& w) { cartesian_to_zmatrix(w, nullptr, cell); });
}

// The cell serves both stages: first to leave fractional coordinates, then to move the centre of a
// placed molecule to atom 1.
void fractional_to_zmatrix(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    chained(mol, new_mol, t_f_z, "Error in Fractional_to_Zmatrix: Intermediate procedure fail (I)!",
            "Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!",
            [&](molecule_type& w) { fractional_to_cartesian(w, cell); },
            [&](molecule_type& w) { cartesian_to_zmatrix(w, nullptr, &cell); });
}

// The first stage places atom 1 at the origin, so the distances and angles that result are taken
// about atom 1, with atom 2 in the direction of +x.
void zmatrix_to_spherical(molecule_type& mol, molecule_type* new_mol) {
    chained(mol, new_mol, t_z_s, "Error in Zmatrix_to_Spherical: Intermediate procedure fail (I)!",
            "Error in Zmatrix_to_Spherical: Intermediate procedure fail (II)!",
            [&](molecule_type& w) { zmatrix_to_cartesian(w); }, [&](molecule_type& w) { cartesian_to_spherical(w); });
}

// An unplaced Z-matrix passes the first stage and is refused by cartesian_to_fractional in the
// second. The input is kept as it was, and an output molecule stays in its reset state.
void zmatrix_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol) {
    chained(mol, new_mol, t_z_f, "", "", [&](molecule_type& w) { zmatrix_to_cartesian(w); },
            [&](molecule_type& w) { cartesian_to_fractional(w, cell); });
}

} // namespace krsl_molecular_crystals
