// krsl_molecular_crystals: the bonds and Z-matrix references of a
// Cartesian molecule, and the reference atoms and own frame of a molecule.
#include <cmath>
#include <string>

#include "geometry/KRSL_Geometry_Calc.h"
#include "molecular_crystals/KRSL_Molecular_Crystals.h"

namespace krsl_molecular_crystals {

namespace m3d = krsl_math_3d;
namespace geo = krsl_geometry_calc;
using krsl_text_records::adjustl;

namespace {

constexpr std::string_view no_reference = "Error in Connectivity: Some Index are zeros";

vec3_sp coords_of(const molecule_type& m, int k) { return vec3_sp{m.atom_coords(1, k), m.atom_coords(2, k), m.atom_coords(3, k)}; }

// Only a species that is plain H after left adjustment counts as hydrogen; a species such as D
// does not match and can bond to H.
bool hydrogen(const molecule_type& m, int k) { return adjustl(m.atom_species(k).view()) == "H   "; }

// The bond pass: distances of bonded pairs (both orders) and the bond table.
void bond_pass(const molecule_type& m, float d_min, float d_max, array2<float>& dist, array2<std::int32_t>& bond) {
    const int n = m.n_atoms;
    // A zero distance stands for "not bonded" in the later searches, so both tables are cleared
    // here; the second call would otherwise keep entries from the old numbering.
    dist.fill(0.0f);
    bond.fill(0);
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const float d = geo::distance_sc(coords_of(m, i), coords_of(m, j));
            // Both limits are inclusive, and two hydrogens are not bonded at any distance, which
            // keeps close H atoms of one group from being referred to each other.
            if (d < d_min || d > d_max || (hydrogen(m, i) && hydrogen(m, j))) continue;
            bond(i, j) = bond(j, i) = 1;
            dist(i, j) = dist(j, i) = d;
        }
    }
}

} // namespace

// Works in three stages: the bond tables, a renumbering if some atom has no bonded atom before it,
// then up to three references per atom. With the default limits a pair from 0.6 to 3.0 apart
// counts as bonded.
void create_connectivity_cartesian(molecule_type& mol, std::optional<float> d_min_arg, std::optional<float> d_max_arg) {
    const float d_min = d_min_arg.value_or(0.6f), d_max = d_max_arg.value_or(3.0f);
    if (mol.coord_kind(1) != 'C') {
        set_err_molec("Error in Connectivity: the input molecule is not in Cartesian coordinates");
        return;
    }
    const int n = mol.n_atoms;
    if (n <= 0) return;
    array2<float> dist("connectivity_distances", 1, n, 1, n);
    array2<std::int32_t> bond("connectivity_bonds", 1, n, 1, n);
    bond_pass(mol, d_min, d_max, dist, bond);
    if (n == 1) {
        for (int i = 1; i <= 3; ++i) mol.atom_links(i, 1) = 0;
        return;
    }
    bool in_order = true;
    // Each atom from 2 on needs a bonded atom with a lower number, because its first reference is
    // sought only among those. The loop stops at the first atom without one.
    for (int i = 2; i <= n && in_order; ++i) {
        bool found = false;
        for (int j = 1; j < i && !found; ++j) found = bond(i, j) != 0;
        in_order = found;
    }
    if (!in_order) {
        // Atom 1 first, then the atoms bonded to the rows taken in atom order.
        array1<std::int32_t> order("connectivity_order", 1, n, 0);
        // The flags keep an atom from entering the order twice when several rows are bonded to it,
        // so a full count of n means a complete permutation.
        array1<std::int32_t> listed("connectivity_listed", 1, n, 0);
        int count = 1;
        order(1) = 1;
        listed(1) = 1;
        for (int r = 1; r <= n; ++r) {
            for (int c = 1; c <= n; ++c) {
                if (bond(r, c) != 0 && listed(c) == 0) {
                    order(++count) = c;
                    listed(c) = 1;
                }
            }
        }
        // An atom bonded to no other atom never enters the order: nothing
        // could be referred to it, and the molecule is left as it was.
        if (count < n) {
            set_err_molec(no_reference);
            return;
        }
        // Atoms are copied from the untouched mol into a second molecule, since copying within one
        // would overwrite atoms still to be read. Atom 1 keeps its place, so the loop starts at 2.
        molecule_type moved = mol;
        for (int i = 2; i <= n; ++i) copy_atom(mol, order(i), moved, i);
        mol = std::move(moved);
        // Both tables are indexed by atom number, so they must be rebuilt after the renumbering.
        bond_pass(mol, d_min, d_max, dist, bond);
    }
    // The nearest atom to x among 1..limit less a and b (0 when none).
    const auto nearest = [&](int x, int limit, int a, int b) {
        int best = 0;
        for (int s = 1; s <= limit; ++s) {
            // Unbonded pairs and x itself have distance zero and drop out here. As atoms count
            // from 1, a zero for a or b excludes nothing. The strict comparison below gives a tie
            // to the lower number.
            if (s == a || s == b || !(dist(x, s) > 0.0f)) continue;
            if (best == 0 || dist(x, s) < dist(x, best)) best = s;
        }
        return best;
    };
    const auto lowest_other = [](int a, int b) {
        int s = 1;
        while (s == a || s == b) ++s;
        return s;
    };
    // Some atom numbered below `below`, other than a and b, bonded to x.
    const auto bonded_below = [&](int x, int below, int a, int b) {
        for (int s = 1; s < below; ++s)
            if (s != a && s != b && bond(x, s) != 0) return true;
        return false;
    };
    // The references are gathered aside, so an error in the loop below leaves atom_links
    // unwritten, even if the atoms have already been renumbered.
    array2<std::int32_t> refs("connectivity_references", 1, 3, 1, n, 0);
    for (int i = 2; i <= n; ++i) {
        const int e = i - 1;
        const int r1 = nearest(i, e, 0, 0);
        if (r1 == 0) {
            set_err_molec(no_reference);
            return;
        }
        refs(1, i) = r1;
        if (i < 3) continue;
        int r2 = 0;
        // The second reference is preferably a neighbour of r1, otherwise another neighbour of
        // atom i. The test looks below r1 or i, but the search then covers all atoms before i, so
        // the nearest one may have a higher number than r1.
        if (bonded_below(r1, r1, 0, 0)) {
            r2 = nearest(r1, e, 0, 0);
        } else if (bonded_below(i, i, r1, 0)) {
            r2 = nearest(i, e, r1, 0);
        }
        // With no suitable bond the lowest free number serves: 2 if r1 is 1, otherwise 1. That is
        // below i, since i is at least 3 here.
        if (r2 == 0) r2 = lowest_other(r1, 0);
        refs(2, i) = r2;
        if (i < 4) continue;
        int r3 = 0;
        // The same preference goes on from r2 to r1 to atom i, leaving out references already
        // used. In a chain 1-2-3-4, atom 4 gets r1 = 3, r2 = 2 and r3 = 1.
        if (bonded_below(r2, r2, r1, 0)) {
            r3 = nearest(r2, e, r1, 0);
        } else if (bonded_below(r1, r1, r2, 0)) {
            r3 = nearest(r1, e, r2, 0);
        } else if (bonded_below(i, i, r1, r2)) {
            r3 = nearest(i, e, r1, r2);
        }
        if (r3 == 0) r3 = lowest_other(r1, r2);
        refs(3, i) = r3;
    }
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= 3; ++k) mol.atom_links(k, i) = refs(k, i);
}

namespace {

// The atom at position p moved to position t < p, the atoms t..p-1 one
// place on; with links_complete every reference of every atom follows.
void move_atom(molecule_type& m, int p, int t) {
    molecule_type held;
    init_molecule(held, 1);
    copy_atom(m, p, held, 1);
    // Runs downwards so that each atom is read before its place is overwritten; the atom at p is
    // already kept in held.
    for (int k = p; k > t; --k) copy_atom(m, k - 1, m, k);
    copy_atom(held, 1, m, t);
    if (!m.links_complete) return;
    for (int k = 1; k <= m.n_atoms; ++k) {
        for (int i = 1; i <= 3; ++i) {
            int& r = m.atom_links(i, k);
            // For p = 5 and t = 2, a reference to 5 becomes 2, those to 2, 3 and 4 become 3, 4 and
            // 5, and 1 or 6 stays. A zero reference also stays, as t is at least 1.
            if (r == p) {
                r = t;
            } else if (r >= t && r < p) {
                ++r;
            }
        }
    }
}

} // namespace

void fix_reference(molecule_type& mol, molecule_type* new_mol, std::optional<int> origin_atom,
                   std::optional<int> x_axis_atom, std::optional<int> plane_atom) {
    // new_mol is reset before mol is read, so the two must be different objects.
    if (new_mol) reset_molecule(*new_mol);
    int o = origin_atom.value_or(1), x = x_axis_atom.value_or(2), p = plane_atom.value_or(3);
    init_err_molec();
    if (x == o) {
        set_err_molec("The atom defining origin and X axis is the same");
        return;
    }
    if (p == o || p == x) {
        set_err_molec("The atom defining the Plane XY is equal to the origin or that define the X axis");
        return;
    }
    molecule_type work = mol;
    const auto movable = [&](int atom) {
        if (atom >= 1 && atom <= work.n_atoms) return true;
        set_err_molec("Error in Fix_Reference: the reference atom " + std::to_string(atom) +
                      " is not an atom of the molecule");
        return false;
    };
    if (o != 1) {
        if (!movable(o)) return;
        move_atom(work, o, 1);
        // Moving the origin to the front pushes the atoms before it one place on, so the other two
        // numbers must follow. With origin 4, X axis 1 and plane 2 they become 2 and 3, and no
        // further move is needed.
        if (x < o) ++x;
        if (p < o) ++p;
    }
    if (x != 2) {
        if (!movable(x)) return;
        move_atom(work, x, 2);
        if (p < x) ++p;
    }
    if (p != 3) {
        if (!movable(p)) return;
        move_atom(work, p, 3);
    }
    if (new_mol) {
        init_molecule(*new_mol, work.n_atoms);
        if (new_mol->n_atoms < 1) {
            set_err_molec("Error in Fix_Reference: The optional variable was not dimensioned!");
            return;
        }
        *new_mol = std::move(work);
    } else {
        mol = std::move(work);
    }
}

void fix_orient_cartesian(molecule_type& mol, molecule_type* new_mol, std::optional<int> origin_atom,
                          std::optional<int> x_axis_atom, std::optional<int> plane_atom, mat3_sp* frame_matrix) {
    if (new_mol) reset_molecule(*new_mol);
    molecule_type work;
    // The renumbering goes into work, so mol keeps its atoms and coordinates if one of the checks
    // below fails.
    fix_reference(mol, &work, origin_atom.value_or(1), x_axis_atom.value_or(2), plane_atom.value_or(3));
    if (err_molec) return;
    const int n = work.n_atoms;
    if (n < 3) {
        set_err_molec("Error in Fix_Orient_Cartesian: three atoms are needed to define the frame");
        return;
    }
    // A copy is needed because the loop turns atom 1 itself into zeros. The coordinates are taken
    // as Cartesian; the kind is not tested.
    const vec3_sp x1 = coords_of(work, 1);
    for (int k = 1; k <= n; ++k)
        for (int i = 1; i <= 3; ++i) work.atom_coords(i, k) -= x1(i);
    const vec3_sp u = coords_of(work, 2), w = coords_of(work, 3);
    const float lu = std::sqrt(m3d::dot_product(u, u));
    // Written as a negated comparison so that a NaN length is also refused before the division.
    if (!(lu > 1.0e-5f)) {
        set_err_molec("Error in Fix_Orient_Cartesian: the origin and X-axis atoms coincide");
        return;
    }
    const vec3_sp e1{u(1) / lu, u(2) / lu, u(3) / lu};
    const vec3_sp c = m3d::cross_product_sp(e1, w);
    // As e1 has unit length, lc is the distance of atom 3 from the X axis; near zero, the plane is
    // undefined.
    const float lc = std::sqrt(m3d::dot_product(c, c));
    if (!(lc > 1.0e-5f)) {
        set_err_molec("Error in Fix_Orient_Cartesian: the three reference atoms lie on one line");
        return;
    }
    const vec3_sp e3{c(1) / lc, c(2) / lc, c(3) / lc};
    // The axes are right-handed and atom 3 gets a positive Y. Atoms at (1,1,1), (1,3,1) and
    // (0,1,1) give e1 = (0,1,0), e2 = (-1,0,0), e3 = (0,0,1), and end at (0,0,0), (2,0,0) and
    // (0,1,0).
    const vec3_sp e2 = m3d::cross_product_sp(e3, e1);
    // The new axes are the columns, so the matrix times a new position, plus the old position of
    // the origin atom, gives the old position.
    if (frame_matrix) {
        for (int i = 1; i <= 3; ++i) {
            (*frame_matrix)(i, 1) = e1(i);
            (*frame_matrix)(i, 2) = e2(i);
            (*frame_matrix)(i, 3) = e3(i);
        }
    }
    // Atom 1 is already at zero. Each position is read whole into q first, because all three
    // projections need the old values.
    for (int k = 2; k <= n; ++k) {
        const vec3_sp q = coords_of(work, k);
        work.atom_coords(1, k) = m3d::dot_product(e1, q);
        work.atom_coords(2, k) = m3d::dot_product(e2, q);
        work.atom_coords(3, k) = m3d::dot_product(e3, q);
    }
    if (new_mol) {
        *new_mol = std::move(work);
    } else {
        mol = std::move(work);
    }
}

} // namespace krsl_molecular_crystals
