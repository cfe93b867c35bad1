// qm_rigid_body: molecules of the Z-matrix groups (option 4).  A molecule
// record holds its atoms in one coordinate kind (Z-matrix, Cartesian in the
// molecule frame, fractional); the Z-matrix frame has atom 1 at the origin,
// atom 2 on +x and atom 3 in the xy plane at positive y.  An atom with
// Cartesian coordinates c lies in the crystal at centre + O (E c), O the
// orthonormal-to-crystal matrix of the cell and E the Euler matrix
// Rz(phi) Ry(theta) Rz(chi) of the molecule.
#include <cmath>
#include <cstdlib>

#include "geometry/KRSL_Geometry_Calc.h"
#include "molecular_crystals/KRSL_Molecular_Crystals.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "io/QM_InOut.h"

namespace qm_rigid_body {

namespace qp = quelmark_params;
namespace kg = krsl_geometry_calc;

namespace {

constexpr double to_deg = 57.29577951308232;
constexpr double to_rad = 0.017453292519943295;

// A zero vector comes back unchanged instead of as NaN. get_cartesian_from_z relies on this for an
// atom on the line of its references, where the normal may vanish and the components p2 and p3 are
// negligible.
m3d::vec3_sp unit(const m3d::vec3_sp& v) {
    const float n = std::sqrt(m3d::dot_product(v, v));
    if (n <= 0.0f) return v;
    return {v(1) / n, v(2) / n, v(3) / n};
}
// Why the last Z-matrix conversion could not place its atom.
std::string zmatrix_fault;

m3d::vec3_sp diff(const m3d::vec3_sp& u, const m3d::vec3_sp& v) { return {u(1) - v(1), u(2) - v(2), u(3) - v(3)}; }

m3d::vec3_sp atom_coords(const simple_molecule& m, int j) { return {m.coords(1, j), m.coords(2, j), m.coords(3, j)}; }
void set_coords(simple_molecule& m, int j, const m3d::vec3_sp& v) {
    for (int k = 1; k <= 3; ++k) m.coords(k, j) = v(k);
}

} // namespace

ktr::fixed_array1<simple_molecule, 1, MAX_GROUPS>& rgb_mol() {
    static ktr::fixed_array1<simple_molecule, 1, MAX_GROUPS> m;
    return m;
}

void allocate_molecule(simple_molecule& mol, int n) {
    // The arrays are replaced by empty ones before n is looked at, which is how n < 1 frees them;
    // natoms then keeps its old value, and init_molecule is the call that resets it too.
    mol.labels = ktr::array1<ktr::fstring<6>>("labels");
    mol.species = ktr::array1<ktr::fstring<4>>("species");
    mol.coords = ktr::array2<float>("coords");
    mol.biso = ktr::array1<float>("biso");
    mol.occ = ktr::array1<float>("occ");
    mol.conn = ktr::array2<int>("conn");
    if (n < 1) return;
    mol.natoms = n;
    mol.labels.allocate(1, n);
    mol.species.allocate(1, n);
    mol.coords.allocate(1, 3, 1, n);
    mol.biso.allocate(1, n);
    mol.occ.allocate(1, n);
    mol.conn.allocate(1, 3, 1, n);
    for (int j = 1; j <= n; ++j) {
        mol.labels(j) = "";
        mol.species(j) = "";
        mol.biso(j) = 0.0f;
        mol.occ(j) = 0.0f;
        for (int k = 1; k <= 3; ++k) {
            mol.coords(k, j) = 0.0f;
            mol.conn(k, j) = 0;
        }
    }
}

void init_molecule(simple_molecule& mol, int n) {
    mol = simple_molecule{};
    allocate_molecule(mol, n);
}

// z holds the distance to xj, the bond angle at xj and the torsion about j-k. With xj = (0,0,0),
// xk = (1,0,0), xl = (1,1,0) the axes e1, e2, e3 are x, y, z, and z = (2, 90, 0) gives p1 = 0, p2
// = 2, p3 = 0, so xi = (0,2,0): torsion 0 puts the atom on the side of xl.
bool get_cartesian_from_z(const m3d::vec3_sp& z, m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xl) {
    // The frame of the references: e1 along j -> k, e3 normal to the plane
    // j, k, l.  Two references on one site give no e1; references on one
    // line no plane, in which only an atom on that line (bond angle 0 or
    // 180, whatever its torsion) has a place.  The third component of one
    // atom is sqrt(1 - c^2 - s^2 cos^2 t); the conversion of a whole
    // molecule (zmatrix_to_cartesian) forms s^2 - s^2 cos^2 t instead, which
    // differs in the last bits and gives 0 for a planar torsion.
    constexpr float min_length = 1.0e-5f;
    const m3d::vec3_sp v = diff(xk, xj);
    const m3d::vec3_sp w = m3d::cross_product_sp(v, diff(xl, xk));
    const float d = z(1);
    const float c = static_cast<float>(std::cos(z(2) * to_rad));
    const float s = std::sqrt(std::fabs(1.0f - c * c));
    // The tests are written as not (length >= limit) so that a NaN length is refused as well; both
    // stand before the assignment to xi, which stays untouched on failure.
    if (!(std::sqrt(m3d::dot_product(v, v)) >= min_length)) return false;
    if (!(std::sqrt(m3d::dot_product(w, w)) >= min_length) && !(std::fabs(d) * s < min_length)) return false;
    const m3d::vec3_sp e1 = unit(v);
    const m3d::vec3_sp e3 = unit(w);
    const m3d::vec3_sp e2 = m3d::cross_product_sp(e3, e1);
    const float ct = static_cast<float>(std::cos(z(3) * to_rad));
    // The square root gives the size of d s sin(t) but loses its sign, which is that of the
    // torsion: t = -90 gives p3 = -d s. fabs guards the root against a slightly negative argument
    // from rounding.
    const float sg = z(3) < 0.0f ? -1.0f : 1.0f;
    const float p1 = d * c, p2 = d * s * ct, p3 = sg * d * std::sqrt(std::fabs(1.0f - c * c - s * s * ct * ct));
    for (int k = 1; k <= 3; ++k) xi(k) = xj(k) + p1 * e1(k) + p2 * e2(k) + p3 * e3(k);
    return true;
}

void get_z_from_cartesian(m3d::vec3_sp& z, const m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xn) {
    const m3d::vec3_sp u = diff(xi, xj), v = diff(xk, xj);
    const float du = std::sqrt(m3d::dot_product(u, u)), dv = std::sqrt(m3d::dot_product(v, v));
    // Coincident atoms have no bond angle; cosine 1 makes it 0 without a division by zero. The
    // clamp keeps rounding from taking acos out of its range.
    float c = du > 0.0f && dv > 0.0f ? m3d::dot_product(u, v) / (du * dv) : 1.0f;
    c = std::max(-1.0f, std::min(1.0f, c));
    float t = kg::angle_dihedral_ijkn(xi, xj, xk, xn);
    // -180 and 180 are the same planar torsion, so one value is kept: -179.9995 becomes 180.
    if (std::fabs(t + 180.0f) < 0.001f) t = 180.0f;
    z = {du, static_cast<float>(std::acos(c) * to_deg), t};
}

// Converts in place in two passes: the first checks the references before a coordinate changes,
// the second places atoms in ascending order. As a reference has a lower number than its atom, it
// is already Cartesian when read; another order would take a distance and two angles for a
// position.
int zmatrix_to_cartesian(simple_molecule& mol) {
    const int n = mol.natoms;
    if (n < 3) {
        err_molec = true;
        err_mess_molec = "Error in Zmatrix_to_Cartesian: a Z-matrix needs at least three atoms";
        // The 0 returned here is also the value for success, so a caller must test err_molec too
        // or, as init_rgb does, refuse fewer than three atoms beforehand.
        return 0;
    }
    // A reference names an earlier atom (0: none); atoms 2 and 3 and every
    // atom placed by three references sit at a distance from their first
    // reference, which must not be 0 (the two atoms would share a site).
    const auto fail = [&](int i, const std::string& why) {
        err_molec = true;
        // The bare reason is kept apart from the message because init_rgb names the atom itself,
        // by its run-wide label, when it stops the run.
        zmatrix_fault = why;
        err_mess_molec = "Error in Zmatrix_to_Cartesian: atom " + mol.labels(i).trimmed() + ": " + why;
        return i;
    };
    for (int i = 2; i <= n; ++i) {
        bool placed = i <= 3;
        for (int k = 1; k <= 3; ++k) {
            const int r = mol.conn(k, i);
            // r >= i refuses the atom itself as well as later ones; 0 passes, for the atom has
            // fewer references or is given as Cartesian values.
            if (r < 0 || r >= i)
                return fail(i, ktr::format("(a,i0,a,i0,a)", "its reference N", k, " = ", r,
                                           " is no earlier atom of the molecule"));
        }
        if (i >= 4) placed = mol.conn(1, i) != 0 && mol.conn(2, i) != 0 && mol.conn(3, i) != 0;
        if (placed && i >= 4 &&
            (mol.conn(1, i) == mol.conn(2, i) || mol.conn(2, i) == mol.conn(3, i) || mol.conn(1, i) == mol.conn(3, i)))
            return fail(i, ktr::format("(a,3(1x,i0),a)", "its references", mol.conn(1, i), mol.conn(2, i), mol.conn(3, i),
                                       " are not three different atoms"));
        if (placed && !(std::fabs(mol.coords(1, i)) >= 1.0e-5f))
            return fail(i, "its distance to its reference atom is 0");
    }
    const float d2 = mol.coords(1, 2);
    set_coords(mol, 1, {0.0f, 0.0f, 0.0f});
    for (int k = 1; k <= 3; ++k) mol.conn(k, 1) = 0;
    set_coords(mol, 2, {d2, 0.0f, 0.0f});
    mol.conn(1, 2) = 1;
    mol.conn(2, 2) = 0;
    mol.conn(3, 2) = 0;
    {
        const float d = mol.coords(1, 3), a = static_cast<float>(mol.coords(2, 3) * to_rad);
        // Atom 3 has its bond angle at its first reference. At atom 1 it is measured from +x;
        // otherwise the atom hangs on atom 2 and the angle opens back towards atom 1, hence d2 - d
        // cos a. With d2 = 1.5, d = 1 and 120 degrees that is x = 1.5 + 0.5 = 2.0, y = 0.866. A
        // first reference of 0 takes the second branch, and conn is rewritten to say so.
        if (mol.conn(1, 3) == 1) {
            set_coords(mol, 3, {d * std::cos(a), d * std::sin(a), 0.0f});
            mol.conn(1, 3) = 1;
            mol.conn(2, 3) = 2;
        } else {
            set_coords(mol, 3, {d2 - d * std::cos(a), d * std::sin(a), 0.0f});
            mol.conn(1, 3) = 2;
            mol.conn(2, 3) = 1;
        }
        mol.conn(3, 3) = 0;
    }
    for (int i = 4; i <= n; ++i) {
        const int j = mol.conn(1, i), k = mol.conn(2, i), l = mol.conn(3, i);
        if (j == 0 || k == 0 || l == 0) continue; // kept as they are
        m3d::vec3_sp xi;
        // Coincident or collinear references give no plane for the torsion:
        // only an atom on their line (bond angle 0 or 180) has a place.
        if (!krsl_molecular_crystals::get_cartesian_from_z(atom_coords(mol, i), xi, atom_coords(mol, j),
                                                           atom_coords(mol, k), atom_coords(mol, l)))
            return fail(i, ktr::format("(a,3(1x,i0),a)", "its references", j, k, l,
                                       " lie on one line (or two on one site): no plane for its torsion"));
        set_coords(mol, i, xi);
    }
    mol.coordinate_type = "C";
    return 0;
}

void cartesian_to_fractional(simple_molecule& mol, const m3d::mat3_sp& orth_cr) {
    for (int j = 1; j <= mol.natoms; ++j) {
        // The order matters: the Euler matrix turns the atom within Cartesian axes, orth_cr then
        // makes it fractional, and the centre, which is fractional, is added last. The coordinates
        // must be Cartesian in the molecule frame on entry.
        const m3d::vec3_sp f = m3d::matvec(orth_cr, m3d::matvec(mol.euler_matrix, atom_coords(mol, j)));
        set_coords(mol, j, {mol.centre(1) + f(1), mol.centre(2) + f(2), mol.centre(3) + f(3)});
    }
    mol.placed = true;
    mol.coordinate_type = "F";
}

void create_connectivity_cartesian(simple_molecule& mol, float dmin, float dmax) {
    const int n = mol.natoms;
    if (n < 1) return;
    ktr::array2<float> length("length", 1, n, 1, n, 0.0f);
    ktr::array2<int> partner("partner", 1, n, 1, n, 0);
    ktr::array2<int> refs("refs", 1, 3, 1, n, 0);
    auto hydrogen = [&](int i) { return ktr::trim(ktr::adjustl(mol.labels(i).view())) == "H"; };
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const float d = kg::distance_sc(atom_coords(mol, i), atom_coords(mol, j));
            if (d < dmin || d > dmax || (hydrogen(i) && hydrogen(j))) continue;
            length(i, j) = length(j, i) = d;
            partner(i, j) = partner(j, i) = i;
        }
    // The lowest positive entry of row r over the columns 1 .. i-1 that is
    // none of the excluded numbers, 0 when there is none.
    auto lowest = [&](int r, int i, int ex1, int ex2) {
        int best = 0;
        for (int c = 1; c < i; ++c) {
            const int v = partner(r, c);
            if (v > 0 && v != ex1 && v != ex2 && (best == 0 || v < best)) best = v;
        }
        return best;
    };
    // The fallback when no bond helps: the lowest earlier atom not yet used. Passing r1 twice
    // excludes one atom. With i - 1 earlier atoms, atom 3 has one left for its second reference
    // and atom 4 one for its third, so 0 is not returned to the loop below.
    auto first_other = [&](int i, int ex1, int ex2) {
        for (int k = 1; k < i; ++k)
            if (k != ex1 && k != ex2) return k;
        return 0;
    };
    for (int i = 2; i <= n; ++i) {
        int r1 = 0;
        float best = 0.0f;
        for (int k = 1; k < i; ++k)
            if (length(k, i) > 0.0f && (r1 == 0 || length(k, i) < best)) {
                r1 = k;
                best = length(k, i);
            }
        if (r1 == 0) r1 = 1;
        int r2 = 0, r3 = 0;
        // The second reference is sought in the row of r1, then in that of atom i, then anywhere
        // before i, so that the bond angle follows bonds where it can.
        if (i >= 3) {
            r2 = lowest(r1, i, r1, r1);
            if (r2 == 0) r2 = lowest(i, i, r1, r1);
            if (r2 == 0) r2 = first_other(i, r1, r1);
        }
        if (i >= 4) {
            // The row of r2 is tried first, giving a torsion along a chain i-r1-r2-r3, then the
            // rows of r1 and of atom i itself.
            for (int row : {r2, r1, i}) {
                if (row < 1) continue;
                r3 = lowest(row, i, r1, r2);
                if (r3 != 0) break;
            }
            if (r3 == 0) r3 = first_other(i, r1, r2);
        }
        refs(1, i) = r1;
        refs(2, i) = r2;
        refs(3, i) = r3;
    }
    bool zero = false;
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= 3; ++k) mol.conn(k, i) = i == 1 ? 0 : refs(k, i);
        if (i == 2 && mol.conn(1, i) == 0) zero = true;
        if (i == 3 && (mol.conn(1, i) == 0 || mol.conn(2, i) == 0)) zero = true;
        if (i >= 4 && (mol.conn(1, i) == 0 || mol.conn(2, i) == 0 || mol.conn(3, i) == 0)) zero = true;
    }
    if (zero) {
        err_molec = true;
        err_mess_molec = "Error in Connectivity: Some Index are zeros";
    }
}

void cartesian_to_zmatrix(simple_molecule& mol, const m3d::mat3_sp& orth_cr, float dmin, float dmax) {
    const int n = mol.natoms;
    if (n < 3) {
        err_molec = true;
        err_mess_molec = "Error in Cartesian_to_Zmatrix: a Z-matrix needs at least three atoms";
        return;
    }
    if (!mol.connectivity_set) {
        create_connectivity_cartesian(mol, dmin, dmax);
        // err_molec is shared and not cleared here, so it must be false on entry when the
        // connectivity is to be built: a flag left from an earlier failure would be taken for a
        // failed connectivity.
        if (err_molec) {
            err_mess_molec = "Error in Cartesian_to_Zmatrix: the connectivity is wrong";
            return;
        }
        mol.connectivity_set = true;
    }
    // The triples go into a copy while references are read from mol, whose atoms stay Cartesian.
    // The copy replaces the record at the end alone, so a bad reference found on the way leaves
    // the coordinates as they were.
    simple_molecule copy = mol;
    const m3d::vec3_sp x1 = atom_coords(mol, 1), x2 = atom_coords(mol, 2), x3 = atom_coords(mol, 3);
    auto length = [](const m3d::vec3_sp& v) { return std::sqrt(m3d::dot_product(v, v)); };
    auto angle = [](const m3d::vec3_sp& u, const m3d::vec3_sp& v) {
        const float nu = std::sqrt(m3d::dot_product(u, u)), nv = std::sqrt(m3d::dot_product(v, v));
        float c = nu > 0.0f && nv > 0.0f ? m3d::dot_product(u, v) / (nu * nv) : 1.0f;
        c = std::max(-1.0f, std::min(1.0f, c));
        return static_cast<float>(std::acos(c) * to_deg);
    };
    set_coords(copy, 1, {0.0f, 0.0f, 0.0f});
    for (int k = 1; k <= 3; ++k) copy.conn(k, 1) = 0;
    set_coords(copy, 2, {length(diff(x2, x1)), 0.0f, 0.0f});
    copy.conn(1, 2) = 1;
    copy.conn(2, 2) = copy.conn(3, 2) = 0;
    if (mol.conn(1, 3) == 1) {
        set_coords(copy, 3, {length(diff(x3, x1)), angle(diff(x3, x1), diff(x2, x1)), 0.0f});
        copy.conn(1, 3) = 1;
        copy.conn(2, 3) = 2;
    } else {
        set_coords(copy, 3, {length(diff(x3, x2)), angle(diff(x3, x2), diff(x1, x2)), 0.0f});
        copy.conn(1, 3) = 2;
        copy.conn(2, 3) = 1;
    }
    copy.conn(3, 3) = 0;
    // u1, u2, u3 are the axes of the Z-matrix frame seen in the old one: u1 from atom 1 to atom 2,
    // u3 normal to the plane of the three atoms, and u2 on the side of atom 3, which gives that
    // atom a positive y.
    const m3d::vec3_sp u1 = unit(diff(x2, x1));
    const m3d::vec3_sp u3 = unit(m3d::cross_product_sp(u1, diff(x3, x1)));
    const m3d::vec3_sp u2 = m3d::cross_product_sp(u3, u1);
    const m3d::mat3_sp frame{{u1(1), u2(1), u3(1)}, {u1(2), u2(2), u3(2)}, {u1(3), u2(3), u3(3)}};
    // An old position is x1 + frame c for new coordinates c, so the crystal position centre + O E
    // (x1 + frame c) splits into a new centre, centre + O E x1, and a new matrix, E frame. Both
    // use the old E from mol; taking the one in copy for the centre would move the molecule.
    copy.euler_matrix = m3d::matmul(mol.euler_matrix, frame);
    float ph = 0, th = 0, ch = 0;
    kg::get_phithechi(copy.euler_matrix, ph, th, ch, "D");
    copy.orientation = {ph, th, ch};
    const m3d::vec3_sp c1 = m3d::matvec(orth_cr, m3d::matvec(mol.euler_matrix, x1));
    copy.centre = {mol.centre(1) + c1(1), mol.centre(2) + c1(2), mol.centre(3) + c1(3)};
    copy.placed = true;
    for (int i = 4; i <= n; ++i) {
        const int j = mol.conn(1, i), k = mol.conn(2, i), l = mol.conn(3, i);
        // Here a zero reference is an error, unlike in zmatrix_to_cartesian: the atoms from 4 on
        // must have a triple, since the record as a whole becomes a Z-matrix.
        if (j < 1 || k < 1 || l < 1 || j > n || k > n || l > n) {
            err_molec = true;
            err_mess_molec = "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " +
                             std::string(mol.labels(i).view());
            return;
        }
        m3d::vec3_sp z;
        get_z_from_cartesian(z, atom_coords(mol, i), atom_coords(mol, j), atom_coords(mol, k), atom_coords(mol, l));
        set_coords(copy, i, z);
    }
    copy.coordinate_type = "Z";
    mol = copy;
}

void write_molecule(const simple_molecule& mol, int unit) {
    const std::string name = mol.name.trimmed();
    ktr::write_line(unit, "");
    ktr::write_line(unit, "");
    ktr::write_line(unit, " =>  MOLECULE of name :  " + name);
    const char t = mol.coordinate_type.view().empty() ? ' ' : mol.coordinate_type.view()[0];
    const std::string lead = "            Type of Molecular description: ";
    const bool cart = t == 'C' || t == 'c', frac = t == 'F' || t == 'f', sph = t == 'S' || t == 's',
               zm = t == 'Z' || t == 'z';
    ktr::write_line(unit, lead + (cart ? "Cartesian COORDINATES"
                                       : frac ? "FRACTIONAL COORDINATES"
                                              : sph ? "SPHERICAL COORDINATES" : zm ? "Z-MATRIX" : "UNKNOWN "));
    ktr::write_fmt(unit, "(a,i3)", "                          Number of atoms: ", mol.natoms);
    ktr::write_fmt(unit, "(a,3f11.5)", "         Fractional coordinates of centre: ", mol.centre(1), mol.centre(2),
                   mol.centre(3));
    ktr::write_fmt(unit, "(a,3f11.5,a,3f9.5,a)", "   Orientation POLAR angles (PHI,THE,CHI): ", mol.orientation(1),
                   mol.orientation(2), mol.orientation(3), " (radians:", mol.orientation(1) * to_rad,
                   mol.orientation(2) * to_rad, mol.orientation(3) * to_rad, ")");
    const std::string th(mol.thermal_type.view());
    // The letters count by position, T first, L second, S third: TL prints two tensors, and the
    // ISO that init_rgb sets prints none, its S being in second place.
    if (th.size() >= 1 && th[0] == 'T')
        ktr::write_fmt(unit, "(a,6f11.5)", "       T-tensor (T11,T22,T33,T12,T13,T23): ", mol.t_tensor(1),
                       mol.t_tensor(2), mol.t_tensor(3), mol.t_tensor(4), mol.t_tensor(5), mol.t_tensor(6));
    if (th.size() >= 2 && th[1] == 'L')
        ktr::write_fmt(unit, "(a,6f11.5)", "       L-tensor (L11,L22,L33,L12,L13,L23): ", mol.l_tensor(1),
                       mol.l_tensor(2), mol.l_tensor(3), mol.l_tensor(4), mol.l_tensor(5), mol.l_tensor(6));
    if (th.size() >= 3 && th[2] == 'S') {
        const char* heads[3] = {"       S-tensor             (S11,S12,S13): ", "     + Refinement codes     (S21,S22,S23): ",
                                "                            (S31,S32,S33): "};
        for (int r = 1; r <= 3; ++r)
            ktr::write_fmt(unit, "(a,3f11.5)", heads[r - 1], mol.s_tensor(r, 1), mol.s_tensor(r, 2), mol.s_tensor(r, 3));
    }
    const char* heading = cart ? "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ "
                          : frac ? "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ "
                          : sph  ? "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ "
                          : zm   ? "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ "
                                 : "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
    ktr::write_fmt(unit, "(t29,a)", heading);
    for (int j = 1; j <= mol.natoms; ++j)
        ktr::write_fmt(unit, "(t29,a,2x,a,3f12.5,3i4,2f12.5)", mol.labels(j), mol.species(j), mol.coords(1, j),
                       mol.coords(2, j), mol.coords(3, j), mol.conn(1, j), mol.conn(2, j), mol.conn(3, j), mol.biso(j),
                       mol.occ(j));
    // Skipped for Z-matrix and spherical records, where a mean over distances and angles has no
    // meaning. The result is in the units of the record, Cartesian or fractional.
    if ((cart || frac) && mol.natoms > 0) {
        // The geometrical centre of the atoms other than "ZE" (dummy) atoms,
        // divided by the number of atoms summed.
        double c[3] = {0, 0, 0};
        int counted = 0;
        for (int j = 1; j <= mol.natoms; ++j) {
            if (mol.species(j).trimmed() == "ZE") continue;
            ++counted;
            for (int k = 0; k < 3; ++k) c[k] += mol.coords(k + 1, j);
        }
        const double n = counted > 0 ? counted : 1;
        ktr::write_fmt(unit, "(/,/,a,3f10.5)", "  => Geometrical centre of molecule ( " + name + " ):", c[0] / n,
                       c[1] / n, c[2] / n);
    }
    ktr::write_fmt(unit, "(/,a)", "  => Euler Matrix of molecule ( " + name + " ):");
    for (int r = 1; r <= 3; ++r)
        ktr::write_fmt(unit, "(t29,3f10.5)", mol.euler_matrix(r, 1), mol.euler_matrix(r, 2), mol.euler_matrix(r, 3));
}

void init_rgb(int iph) {
    m3d::mat3_sp cm;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) cm(i, j) = qp::cmat(i, j, iph);
    // z numbers Z-matrix groups over the whole run, so those of earlier phases are counted first:
    // with zmat = 2 and 1 for phases 1 and 2, phase 2 works on record 3.
    int z = 0;
    for (int k = 1; k < iph; ++k) z += zmat(k);
    for (int q = 1; q <= zmat(iph); ++q) {
        ++z;
        const int f = poiz(z), m = natz(z);
        if (m < 3)
            quelmark_inout::stop_at_atom_line(f, iph,
                                              " The Z-matrix group of atom " + qp::atext(f).trimmed() + " of phase " +
                                                  ktr::format("(i0)", iph) + " has fewer than three atoms");
        simple_molecule& mol = rgb_mol()(z);
        // Sized by the group of this set-up: a later run whose group has
        // another atom count gets a record of its own size.
        if (mol.natoms != m || !mol.labels.allocated()) allocate_molecule(mol, m);
        ktr::fstring<2> sp;
        int num = 0;
        get_info(qp::atext(f).view(), sp, num);
        mol.name = "RGB_" + std::string(sp.view());
        mol.coordinate_type = "Z";
        mol.connectivity_set = true;
        mol.thermal_type = "ISO";
        mol.centre = {qp::xl(f, 12), qp::xl(f, 13), qp::xl(f, 14)};
        // Slot 7 holds theta and slot 8 phi, while the record and matrix_phithechi take phi first.
        // The slots are in radians: the record gets degrees, the matrix call the values as they
        // stand.
        mol.orientation = {static_cast<float>(qp::xl(f, 8) * to_deg), static_cast<float>(qp::xl(f, 7) * to_deg),
                           static_cast<float>(qp::xl(f, 15) * to_deg)};
        mol.euler_matrix = kg::matrix_phithechi(qp::xl(f, 8), qp::xl(f, 7), qp::xl(f, 15));
        mol.placed = true;
        for (int j = 1; j <= m; ++j) {
            const int a = f + j - 1;
            mol.labels(j) = qp::atext(a).view();
            mol.species(j) = qp::ntyp(a).view();
            mol.coords(1, j) = qp::xl(a, 9);
            // Bond angle and torsion go from radians to degrees because the conversion to
            // Cartesian expects degrees.
            mol.coords(2, j) = static_cast<float>(qp::xl(a, 10) * to_deg);
            mol.coords(3, j) = static_cast<float>(qp::xl(a, 11) * to_deg);
            mol.biso(j) = qp::xl(a, 4);
            mol.occ(j) = qp::xl(a, 5);
            for (int k = 1; k <= 3; ++k) mol.conn(k, j) = static_cast<int>(std::lround(qp::xl(a, 5 + k)));
        }
        // In the first atom slots 7 and 8 hold the group's theta and phi, which the loop above has
        // just rounded into references; they are cleared before the record is copied and written.
        for (int k = 1; k <= 3; ++k) mol.conn(k, 1) = 0;
        // The record in rgb_mol stays a Z-matrix; the copy goes through Cartesian to fractional
        // and is written in each of the three kinds, in cycle 1 alone.
        simple_molecule copy = mol;
        const bool report = qp::icycle_c == 1 && ktr::unit_opened(7);
        if (report) write_molecule(copy, 7);
        if (const int bad = zmatrix_to_cartesian(copy); bad > 0) {
            const int a = f + bad - 1;
            quelmark_inout::stop_at_atom_line(a, iph,
                                              " => The Z-matrix group of atom " + qp::atext(f).trimmed() +
                                                  " cannot place its atom " + qp::atext(a).trimmed() + ": " +
                                                  zmatrix_fault);
        }
        if (report) write_molecule(copy, 7);
        for (int j = 1; j <= m; ++j) {
            const int a = f + j - 1;
            const m3d::vec3_sp c = atom_coords(copy, j);
            // x0, y0, z0 are turned by the Euler matrix but still Cartesian and relative to the
            // centre, whereas dist, alfa and rz describe the unturned position in the molecule
            // frame. Both need the Cartesian copy, so this loop must precede
            // cartesian_to_fractional, which overwrites it.
            const m3d::vec3_sp e = m3d::matvec(copy.euler_matrix, c);
            x0(a) = e(1);
            y0(a) = e(2);
            z0(a) = e(3);
            m3d::get_spheric_coord_sp(c, dist(a), alfa(a), rz(a));
        }
        cartesian_to_fractional(copy, cm);
        // Slots 1 to 3 receive the positions and the slots that were read above stay untouched, so
        // the next set-up starts again from the group's own parameters.
        for (int j = 1; j <= m; ++j)
            for (int k = 1; k <= 3; ++k) qp::xl(f + j - 1, k) = copy.coords(k, j);
        if (report) write_molecule(copy, 7);
    }
}

} // namespace qm_rigid_body
