// krsl_atom_typedef: the "Atoms information:" report and the raw records
// of an atom list.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "crystal/KRSL_Atom_TypeDef.h"

namespace krsl_atom_typedef {

namespace crys = krsl_crystal_metrics;
using krsl_crystal_metrics::adp6;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

namespace {

constexpr float pi = 3.14159265f;

// Bytes of one atom record, and of one on the file with its two length words.
constexpr std::size_t atom_record_bytes = 639;
// The 639 bytes are the sum of the fields that write_bin_atom_list puts: 115 of text
// (20+2+4+4+5+80) and 131 values of four bytes, the logical counted as one of them. With the two
// length words an atom takes 647 bytes on the file. A field added to or widened in the record
// changes this sum, and read_bin_atom_list bounds its atom count with it.
constexpr std::size_t atom_record_on_file = atom_record_bytes + 8;

// One row of six tensor values: T 5 the label and T 16 the kind, or T 16 a name alone.
void tensor_row(int lun, const atom_type& a, std::string_view kind, const adp6& t) {
    write_fmt(lun, "(t5,a,t16,a,6f12.6)", a.label, std::string(kind), t(1), t(2), t(3), t(4), t(5), t(6));
}
// Leaves the label columns blank and starts at column 16, so a converted tensor lines up under the
// row that tensor_row wrote for the same atom.
void derived_row(int lun, std::string_view name, const adp6& t) {
    write_fmt(lun, "(t16,a,6f12.6)", std::string(name), t(1), t(2), t(3), t(4), t(5), t(6));
}

// The displacement tensor U = C (b / 2 pi^2) C^T of six betas in the
// Cartesian frame of the cell, its eigenvalues, eigenvectors, r.m.s.
// displacements and equivalent isotropic U and B.
void eigen_analysis(int lun, const adp6& b, const crystal_cell_type& cell) {
    // The six components come in the order 11, 22, 33, 12, 13, 23, so b(4) fills both places of
    // 12, b(5) those of 13 and b(6) those of 23.
    krsl_math_3d::mat3_sp t{{b(1), b(4), b(5)}, {b(4), b(2), b(6)}, {b(5), b(6), b(3)}};
    // Dividing by 2 pi^2 leaves a tensor on the cell axes without units; the lengths enter with
    // the matrix product below. For a cubic cell of 10 A, a beta of 0.01 becomes 0.000507 here and
    // 0.0507 A^2 after the product.
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) t(i, j) = t(i, j) * 0.5f / pi / pi;
    t = krsl_math_3d::matmul(krsl_math_3d::matmul(cell.Cr_Orth_cel, t), krsl_math_3d::transpose(cell.Cr_Orth_cel));
    vec3_sp lambda;
    krsl_math_3d::mat3_sp e;
    // Eigenvector k is column k of e, hence e(1,k), e(2,k), e(3,k) on one printed row. Its
    // components refer to the Cartesian frame chosen for the cell, while the eigenvalues do not
    // depend on that choice.
    krsl_math_3d::matrix_diageigen(t, lambda, e);
    write_line(lun, "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
    for (long k = 1; k <= 3; ++k) {
        // A negative eigenvalue has no real square root, so its row carries the warning in place
        // of the r.m.s. displacement. Zero takes the other branch and prints a displacement of 0.
        if (lambda(k) < 0.0f)
            write_fmt(lun, "(t16,f10.5,a,3(1x,f10.5),a)", lambda(k), "          --- ", e(1, k), e(2, k), e(3, k),
                      "   -> Matrix U non-positive definite!");
        else
            write_fmt(lun, "(t16,f10.5,a,3(1x,f10.5),a,f14.5)", lambda(k), "          ---(", e(1, k), e(2, k), e(3, k), ")",
                      std::sqrt(lambda(k)));
    }
    // A third of the trace of U, negative eigenvalues included. B is 8 pi^2 times this: a Uequiv
    // of 0.02 gives a Bequiv of 1.5791.
    const float ueq = (lambda(1) + lambda(2) + lambda(3)) / 3.0f;
    write_fmt(lun, "(a,f8.4)", "               Isotropic temperature factor Uequiv(A**2): ", ueq);
    write_fmt(lun, "(a,f8.4)", "               Isotropic temperature factor Bequiv(A**2): ", crys::eight_pi2 * ueq);
    write_line(lun, "");
}

} // namespace

// Writes in two passes: a table of all atoms in the layout of the level, then a tensor table if
// the first pass met an anisotropic atom. Without a unit the output goes to 6. Without a cell, the
// conversions that need one and the eigenvalue analysis are left out. A level other than 0, 1 or 2
// gives the title without heading or atom rows, yet the tensor table can still follow.
void write_atom_list(const atom_list_type& list, int level, std::optional<int> unit, const crystal_cell_type* cell) {
    const int lun = unit ? *unit : 6;
    // Comes before natoms serves as a loop bound; a list that does not pass produces no output at
    // all.
    if (!atom_list_holds(list, "Write_Atom_List")) return;
    if (list.natoms == 0) {
        write_line(lun, "");
        write_line(lun, "  => No atoms provided!");
        write_line(lun, "");
        return;
    }
    write_line(lun, "");
    write_line(lun, "        Atoms information:");
    write_line(lun, "        ------------------");
    write_line(lun, "");
    std::string heading;
    if (level == 0) heading = "Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult";
    if (level == 1)
        heading = "Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult";
    if (level == 2)
        heading = "Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult      Mx       My       Mz    Active";
    if (!heading.empty()) {
        write_fmt(lun, "(t5,a)", heading);
        write_fmt(lun, "(t5,a)", std::string(heading.size(), '='));
    }
    bool aniso = false;
    for (long i = 1; i <= list.natoms; ++i) {
        const atom_type& a = list.atoms(i);
        // Gathered at each level, since the flag decides after the loop whether the tensor table
        // is written. The comparison is exact, lower case included.
        if (a.thermal_kind.view() == "aniso") aniso = true;
        const std::string text = trim("  " + std::string(a.info.view()));
        // A minus sign marks an inactive atom; levels 1 and 2 print it, level 0 has no column for
        // it.
        const std::string mark = a.active ? " " : "-";
        // The five reals fill columns 21 to 70 at levels 0 and 2, the seven of level 1 columns 21
        // to 90. The headings above are spaced by hand to these formats, so a changed width has to
        // be changed in both.
        if (level == 0)
            write_fmt(lun, "(t5,a,t16,a,t21,5f10.4,i9,a)", a.label, a.chem_symbol, a.x(1), a.x(2), a.x(3), a.biso, a.occ,
                      a.mult, text);
        else if (level == 1)
            write_fmt(lun, "(t5,a,t16,a,t21,7f10.4,t96,a,i9,a)", a.label, a.chem_symbol, a.x(1), a.x(2), a.x(3), a.biso,
                      a.occ, a.moment, a.charge, mark, a.mult, text);
        else if (level == 2)
            write_fmt(lun, "(t5,a,t16,a,t21,5f10.4,i9,3f10.4,t112,a,a)", a.label, a.chem_symbol, a.x(1), a.x(2), a.x(3),
                      a.biso, a.occ, a.mult, a.moment_xyz(1), a.moment_xyz(2), a.moment_xyz(3), mark, text);
    }
    if (!aniso) return;
    write_line(lun, "");
    write_line(lun, "");
    const std::string head = "Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23";
    write_fmt(lun, "(t5,a)", head);
    // 85 is the length of head, so the two change together.
    write_fmt(lun, "(t5,a)", std::string(85, '='));
    for (long i = 1; i <= list.natoms; ++i) {
        const atom_type& a = list.atoms(i);
        if (a.thermal_kind.view() != "aniso") continue;
        const adp6 u = a.u;
        // The kind tells which quantity the six stored numbers are. An anisotropic atom whose kind
        // is none of the three below gets no row.
        const std::string_view kind = a.u_kind.view();
        if (kind == "beta") {
            tensor_row(lun, a, "beta", u);
            if (cell) {
                derived_row(lun, "U_ij", crys::convert_betas_u(u, *cell));
                derived_row(lun, "B_ij", crys::convert_betas_b(u, *cell));
                eigen_analysis(lun, u, *cell);
            }
        } else if (kind == "u_ij") {
            tensor_row(lun, a, "u_ij", u);
            // U and B differ by a constant factor on the same axes, so this conversion needs no
            // cell; betas also contain the reciprocal lengths and wait for one.
            derived_row(lun, "B_ij", crys::convert_u_b(u));
            if (cell) {
                // eigen_analysis takes betas, so U, and B further down, are converted first and
                // the result serves both the row and the analysis.
                const adp6 beta = crys::convert_u_betas(u, *cell);
                derived_row(lun, "Beta", beta);
                eigen_analysis(lun, beta, *cell);
            }
        } else if (kind == "b_ij") {
            tensor_row(lun, a, "b_ij", u);
            derived_row(lun, "U_ij", crys::convert_b_u(u));
            if (cell) {
                const adp6 beta = crys::convert_b_betas(u, *cell);
                derived_row(lun, "Beta", beta);
                eigen_analysis(lun, beta, *cell);
            }
        }
    }
}

// ---- raw records ------------------------------------------------------------------------------

void write_bin_atom_list(const atom_list_type& list, int unit) {
    if (!atom_list_holds(list, "Write_Bin_Atom_List")) return;
    krsl_text_records::raw_record_writer w;
    // The count stands alone in the first record, and one record per atom follows;
    // read_bin_atom_list depends on this order.
    w.put_i32(list.natoms);
    krsl_text_records::write_raw_record(unit, w.bytes());
    for (long i = 1; i <= list.natoms; ++i) {
        const atom_type& a = list.atoms(i);
        // The writer is reused, so without clearing, each record would also carry the fields of
        // the records before it.
        w.clear();
        auto reals = [&w](const float* p, int n) {
            for (int k = 0; k < n; ++k) w.put_f32(p[k]);
        };
        auto ints = [&w](const std::int32_t* p, int n) {
            for (int k = 0; k < n; ++k) w.put_i32(p[k]);
        };
        // From here on, the order and widths of the fields must match atom_of_record one for one,
        // as the record holds no tags to tell fields apart.
        w.put_text(a.label.view(), 20);
        w.put_text(a.chem_symbol.view(), 2);
        w.put_text(a.scatt_symbol.view(), 4);
        w.put_logical(a.active);
        w.put_i32(a.z);
        w.put_i32(a.mult);
        reals(a.x.data(), 3);
        reals(a.x_sigma.data(), 3);
        reals(a.x_mlt.data(), 3);
        ints(a.x_code.data(), 3);
        w.put_f32(a.occ);
        w.put_f32(a.occ_sigma);
        w.put_f32(a.occ_mlt);
        w.put_i32(a.occ_code);
        w.put_f32(a.biso);
        w.put_f32(a.biso_sigma);
        w.put_f32(a.biso_mlt);
        w.put_i32(a.biso_code);
        w.put_text(a.u_kind.view(), 4);
        w.put_text(a.thermal_kind.view(), 5);
        reals(a.u.data(), 6);
        reals(a.u_sigma.data(), 6);
        w.put_f32(a.u_eq);
        reals(a.u_mlt.data(), 6);
        ints(a.u_code.data(), 6);
        w.put_f32(a.charge);
        w.put_f32(a.moment);
        ints(a.ind.data(), 5);
        w.put_i32(a.n_free);
        // All 25 places are written whatever n_free says, which keeps the record length the same
        // for each atom.
        reals(a.free_values.data(), 25);
        reals(a.free_mlt.data(), 25);
        ints(a.free_code.data(), 25);
        w.put_text(a.info.view(), 80);
        krsl_text_records::write_raw_record(unit, w.bytes());
    }
}

namespace {

// The atom of one record; false when the record is shorter than an atom.
bool atom_of_record(const std::string& payload, atom_type& a) {
    // Mirrors the field order of write_bin_atom_list. The reads are not tested one by one;
    // failed() is asked once at the end, so on false the atom may be partly filled.
    krsl_text_records::raw_record_reader r(payload);
    auto reals = [&r](float* p, int n) {
        for (int k = 0; k < n; ++k) p[k] = r.get_f32();
    };
    auto ints = [&r](std::int32_t* p, int n) {
        for (int k = 0; k < n; ++k) p[k] = r.get_i32();
    };
    a.label = r.get_text(20);
    a.chem_symbol = r.get_text(2);
    a.scatt_symbol = r.get_text(4);
    a.active = r.get_logical();
    a.z = r.get_i32();
    a.mult = r.get_i32();
    reals(a.x.data(), 3);
    reals(a.x_sigma.data(), 3);
    reals(a.x_mlt.data(), 3);
    ints(a.x_code.data(), 3);
    a.occ = r.get_f32();
    a.occ_sigma = r.get_f32();
    a.occ_mlt = r.get_f32();
    a.occ_code = r.get_i32();
    a.biso = r.get_f32();
    a.biso_sigma = r.get_f32();
    a.biso_mlt = r.get_f32();
    a.biso_code = r.get_i32();
    a.u_kind = r.get_text(4);
    a.thermal_kind = r.get_text(5);
    reals(a.u.data(), 6);
    reals(a.u_sigma.data(), 6);
    a.u_eq = r.get_f32();
    reals(a.u_mlt.data(), 6);
    ints(a.u_code.data(), 6);
    a.charge = r.get_f32();
    a.moment = r.get_f32();
    ints(a.ind.data(), 5);
    a.n_free = r.get_i32();
    reals(a.free_values.data(), 25);
    reals(a.free_mlt.data(), 25);
    ints(a.free_code.data(), 25);
    a.info = r.get_text(80);
    return !r.failed();
}

} // namespace

// Expects the unit to stand at the count record. When an atom record fails, natoms and the atoms
// stored before it stay in the list, so a caller has to look at ok before using it.
void read_bin_atom_list(atom_list_type& list, int unit, bool& ok) {
    ok = true;
    std::string payload;
    // The count takes four bytes, so a shorter payload is refused before it is decoded.
    if (krsl_text_records::read_raw_record(unit, payload) != 0 || payload.size() < 4) {
        ok = false;
        return;
    }
    const std::int32_t n = krsl_text_records::raw_record_reader(payload).get_i32();
    // The count is checked against what the file can hold before anything is allocated.
    const std::string file = trim(krsl_text_records::unit_name(unit));
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // The 12 bytes of the count record vanish in the integer division: ten atoms make 12 + 6470 =
    // 6482 bytes, and 6482 / 647 gives 10. If the size cannot be obtained, the limit is the
    // largest 32-bit integer and just a negative count is refused.
    const std::int64_t limit =
        ec ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int64_t>(size / atom_record_on_file);
    if (n < 0 || n > limit) {
        set_err_atmd(krsl_text_records::with_file_name(" ", file,
                                                       ", record 1: the number of atoms read, " + krsl_text_records::format("(i0)", n) +
                                                           ", lies outside 0 to " + krsl_text_records::format("(i0)", limit) +
                                                           ", the atom records the file can hold"));
        ok = false;
        return;
    }
    list.natoms = n;
    // An empty list ends here with natoms set to 0; nothing is allocated and no further record is
    // read.
    if (n == 0) return;
    int status = 0;
    allocate_atom_list(n, list, &status);
    if (status != 0) {
        ok = false;
        return;
    }
    for (long i = 1; i <= n; ++i) {
        atom_type a;
        // The payload is decoded after a successful read, into a local atom, so a record that
        // fails does not reach the list.
        if (krsl_text_records::read_raw_record(unit, payload) != 0 || !atom_of_record(payload, a)) {
            ok = false;
            return;
        }
        list.atoms(i) = a;
    }
}

} // namespace krsl_atom_typedef
