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
#include "rigid_body/QM_Rigid_Body.h"
#include "run/QM_InOut.h"

namespace qm_rigid_body {

namespace qp = quelmark_params;
namespace kg = krsl_geometry_calc;

namespace {

constexpr double to_deg = 57.29577951308232;
constexpr double to_rad = 0.017453292519943295;

m3d::vec3_sp unit(const m3d::vec3_sp& v) {
    const float n = std::sqrt(m3d::dot_product(v, v));
    if (n <= 0.0f) return v;
    return {v(1) / n, v(2) / n, v(3) / n};
}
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

void get_cartesian_from_z(const m3d::vec3_sp& z, m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xl) {
    const m3d::vec3_sp e1 = unit(diff(xk, xj));
    const m3d::vec3_sp e3 = unit(m3d::cross_product_sp(diff(xk, xj), diff(xl, xk)));
    const m3d::vec3_sp e2 = m3d::cross_product_sp(e3, e1);
    const float d = z(1);
    const float c = static_cast<float>(std::cos(z(2) * to_rad));
    const float s = std::sqrt(std::fabs(1.0f - c * c));
    const float ct = static_cast<float>(std::cos(z(3) * to_rad));
    const float sg = z(3) < 0.0f ? -1.0f : 1.0f;
    const float p1 = d * c, p2 = d * s * ct, p3 = sg * d * std::sqrt(std::fabs(1.0f - c * c - s * s * ct * ct));
    for (int k = 1; k <= 3; ++k) xi(k) = xj(k) + p1 * e1(k) + p2 * e2(k) + p3 * e3(k);
}

void get_z_from_cartesian(m3d::vec3_sp& z, const m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xn) {
    const m3d::vec3_sp u = diff(xi, xj), v = diff(xk, xj);
    const float du = std::sqrt(m3d::dot_product(u, u)), dv = std::sqrt(m3d::dot_product(v, v));
    float c = du > 0.0f && dv > 0.0f ? m3d::dot_product(u, v) / (du * dv) : 1.0f;
    c = std::max(-1.0f, std::min(1.0f, c));
    float t = kg::angle_dihedral_ijkn(xi, xj, xk, xn);
    if (std::fabs(t + 180.0f) < 0.001f) t = 180.0f;
    z = {du, static_cast<float>(std::acos(c) * to_deg), t};
}

void zmatrix_to_cartesian(simple_molecule& mol) {
    const int n = mol.natoms;
    if (n < 3) {
        err_molec = true;
        err_mess_molec = "Error in Zmatrix_to_Cartesian: a Z-matrix needs at least three atoms";
        return;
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
        if (j < 1 || k < 1 || l < 1 || j > n || k > n || l > n) continue; // kept as they are
        m3d::vec3_sp xi;
        get_cartesian_from_z(atom_coords(mol, i), xi, atom_coords(mol, j), atom_coords(mol, k), atom_coords(mol, l));
        set_coords(mol, i, xi);
    }
    mol.coordinate_type = "C";
}

void cartesian_to_fractional(simple_molecule& mol, const m3d::mat3_sp& orth_cr) {
    for (int j = 1; j <= mol.natoms; ++j) {
        const m3d::vec3_sp f = m3d::matvec(orth_cr, m3d::matvec(mol.euler_matrix, atom_coords(mol, j)));
        set_coords(mol, j, {mol.centre(1) + f(1), mol.centre(2) + f(2), mol.centre(3) + f(3)});
    }
    mol.placed = true;
    mol.coordinate_type = "F";
}

void init_rgb(int iph) {
    m3d::mat3_sp cm;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) cm(i, j) = qp::cmat(i, j, iph);
    int z = 0;
    for (int k = 1; k < iph; ++k) z += zmat(k);
    for (int q = 1; q <= zmat(iph); ++q) {
        ++z;
        const int f = poiz(z), m = natz(z);
        if (m < 3)
            quelmark_inout::stop_cond(" The Z-matrix group of atom " + qp::atext(f).trimmed() + " of phase " +
                                          ktr::format("(i0)", iph) + " has fewer than three atoms",
                                      1);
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
        mol.orientation = {static_cast<float>(qp::xl(f, 8) * to_deg), static_cast<float>(qp::xl(f, 7) * to_deg),
                           static_cast<float>(qp::xl(f, 15) * to_deg)};
        mol.euler_matrix = kg::matrix_phithechi(qp::xl(f, 8), qp::xl(f, 7), qp::xl(f, 15));
        mol.placed = true;
        for (int j = 1; j <= m; ++j) {
            const int a = f + j - 1;
            mol.labels(j) = qp::atext(a).view();
            mol.species(j) = qp::ntyp(a).view();
            mol.coords(1, j) = qp::xl(a, 9);
            mol.coords(2, j) = static_cast<float>(qp::xl(a, 10) * to_deg);
            mol.coords(3, j) = static_cast<float>(qp::xl(a, 11) * to_deg);
            mol.biso(j) = qp::xl(a, 4);
            mol.occ(j) = qp::xl(a, 5);
            for (int k = 1; k <= 3; ++k) mol.conn(k, j) = static_cast<int>(std::lround(qp::xl(a, 5 + k)));
        }
        for (int k = 1; k <= 3; ++k) mol.conn(k, 1) = 0;
        simple_molecule copy = mol;
        zmatrix_to_cartesian(copy);
        for (int j = 1; j <= m; ++j) {
            const int a = f + j - 1;
            const m3d::vec3_sp c = atom_coords(copy, j);
            const m3d::vec3_sp e = m3d::matvec(copy.euler_matrix, c);
            x0(a) = e(1);
            y0(a) = e(2);
            z0(a) = e(3);
            m3d::get_spheric_coord_sp(c, dist(a), alfa(a), rz(a));
        }
        cartesian_to_fractional(copy, cm);
        for (int j = 1; j <= m; ++j)
            for (int k = 1; k <= 3; ++k) qp::xl(f + j - 1, k) = copy.coords(k, j);
    }
}

} // namespace qm_rigid_body
