// krsl_molecular_crystals: empirical formulas, molecules and molecular
// crystals as atom lists, and the listings of molecules, free atoms and
// molecular crystals.
#include <cmath>
#include <string>

#include "molecular_crystals/KRSL_Molecular_Crystals.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_molecular_crystals {

namespace sct = krsl_scattering_chemical_tables;
namespace su = krsl_string_utilities;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;

// ---- empirical formulas ------------------------------------------------------------------------

namespace {

// Sets both the length of the count array and the range searched in the chemical table, so an
// index z means the same element in both.
constexpr int n_elements = 108;

// Counts by element, in the order of the chemical table.
struct element_counts {
    array1<int> count{"element_counts", 1, n_elements, 0};

    // The element whose (upper-case) symbol is the first two characters of symbol.
    void add(std::string_view symbol) {
        // Symbols are brought to the two-character upper-case form of the table: "Fe" becomes "FE"
        // and "C" becomes "C" with a blank. One that matches no entry, such as "**", is dropped
        // without an error and adds neither to the formula nor to the weight.
        std::string s = su::u_case(symbol.substr(0, std::min<std::size_t>(2, symbol.size())));
        s.resize(2, ' ');
        for (int z = 1; z <= n_elements; ++z) {
            if (sct::chem_info(z).symbol == s) {
                ++count(z);
                return;
            }
        }
    }
};

// The chemical symbol of a species (Fe3+ -> Fe, O2- -> O; "**" for none).
std::string element_of(std::string_view species) {
    std::string symbol(2, ' ');
    sct::get_chemsymb(species, symbol);
    return symbol;
}

// Formula and weight from the counts; the table is freed afterwards.
void finish_formula(const element_counts& c, text_out formula, float* weight) {
    // Elements appear in table order, and a count of 1 is written out: one carbon gives "C1", and
    // two irons give "Fe2" after the second letter is lowered.
    std::string f;
    float w = 0.0f;
    for (int z = 1; z <= n_elements; ++z) {
        const int k = c.count(z);
        if (k <= 0) continue;
        std::string symbol = trim(sct::chem_info(z).symbol.view());
        if (symbol.size() == 2) symbol[1] = su::l_case(symbol.substr(1, 1))[0];
        f += symbol + trim(adjustl(format("(i5)", k)));
        w += static_cast<float>(k) * sct::chem_info(z).atomic_weight;
    }
    // Must come after the loop, which reads symbols and weights from the table. Each caller loads
    // the table with set_chem_info and relies on this call to release it.
    sct::remove_chem_info();
    formula.assign(f);
    if (weight) *weight = w;
}

// Gives both outputs a defined value before any early return, so an empty input yields a blank
// formula and zero weight.
void blank_formula(text_out formula, float* weight) {
    formula.assign("");
    if (weight) *weight = 0.0f;
}

} // namespace

void empiric_formula_fatom(const atom_list_type& atoms, text_out formula, float* weight) {
    blank_formula(formula, weight);
    // The stated number of atoms is cut to the length of the array, and an unallocated array
    // counts as empty, so the loop stays within bounds.
    const int n = atoms.atoms.allocated() ? std::min<int>(atoms.natoms, static_cast<int>(atoms.atoms.size())) : 0;
    // Returns before the table is loaded, since only finish_formula would free it again.
    if (n < 1) return;
    sct::set_chem_info();
    element_counts c;
    for (int k = 1; k <= n; ++k) c.add(atoms.atoms(k).chem_symbol.view());
    finish_formula(c, formula, weight);
}

// Sums free atoms and molecule atoms into one formula. Each atom counts as one, whatever its
// occupancy or multiplicity, and molecules that are not positioned count too, unlike in
// molcrys_to_atomlist.
void empiric_formula_molcrys(const molecular_crystal_type& mol_crys, text_out formula, float* weight) {
    blank_formula(formula, weight);
    const int nf = mol_crys.free_atoms.allocated() ? std::min<int>(mol_crys.n_free_atoms, static_cast<int>(mol_crys.free_atoms.size())) : 0;
    const int nm = mol_crys.molecules.allocated() ? std::min<int>(mol_crys.n_molecules, static_cast<int>(mol_crys.molecules.size())) : 0;
    if (nf < 1 && nm < 1) return;
    sct::set_chem_info();
    element_counts c;
    for (int k = 1; k <= nf; ++k) c.add(mol_crys.free_atoms(k).chem_symbol.view());
    // Molecule atoms take their element from the species as one molecule does
    // (O2- is oxygen).
    for (int m = 1; m <= nm; ++m) {
        const molecule_type& mol = mol_crys.molecules(m);
        for (int k = 1; k <= mol.n_atoms; ++k) c.add(element_of(mol.atom_species(k).view()));
    }
    finish_formula(c, formula, weight);
}

void empiric_formula_molec(const molecule_type& mol, text_out formula, float* weight) {
    blank_formula(formula, weight);
    if (mol.n_atoms < 1) return;
    sct::set_chem_info();
    element_counts c;
    // The species may carry a charge, so it is reduced to its element first; the leading two
    // characters of O2- would be "O2", which is no symbol.
    for (int k = 1; k <= mol.n_atoms; ++k) c.add(element_of(mol.atom_species(k).view()));
    finish_formula(c, formula, weight);
}

// ---- atom lists --------------------------------------------------------------------------------

namespace {

// Converts the work molecule in place from its kind to `want`; false when
// the conversion failed or the error pair was already set.
bool convert_to(molecule_type& w, char want, const crystal_cell_type* cell) {
    // The kind is read once, so a conversion that changes coord_kind cannot set off a second one
    // in the switch.
    const char from = w.coord_kind(1);
    // Nothing is converted when the kinds agree or when either is not one of the capitals C, F, S
    // and Z; the coordinates then pass as they stand. A lower-case "f" therefore asks for no
    // conversion.
    if (from == want || (from != 'C' && from != 'F' && from != 'S' && from != 'Z') ||
        (want != 'C' && want != 'F' && want != 'S' && want != 'Z'))
        return true;
    // Only conversions to or from fractional coordinates need the cell, and these dereference the
    // pointer below. Towards a Z-matrix from C or S the cell is merely passed on and may be null.
    const bool needs_cell = from == 'F' || want == 'F';
    if (needs_cell && !cell) {
        set_err_molec("You need the Cell_Type on this routine");
        return false;
    }
    switch (want) {
    case 'C':
        if (from == 'F') fractional_to_cartesian(w, *cell);
        if (from == 'S') spherical_to_cartesian(w);
        if (from == 'Z') zmatrix_to_cartesian(w);
        break;
    case 'F':
        if (from == 'C') cartesian_to_fractional(w, *cell);
        if (from == 'S') spherical_to_fractional(w, *cell);
        if (from == 'Z') zmatrix_to_fractional(w, *cell);
        break;
    case 'S':
        if (from == 'C') cartesian_to_spherical(w);
        if (from == 'F') fractional_to_spherical(w, *cell);
        if (from == 'Z') zmatrix_to_spherical(w);
        break;
    // Only Z can arrive here, since the other codes have their own case or returned above.
    default:
        if (from == 'C') cartesian_to_zmatrix(w, nullptr, cell);
        if (from == 'F') fractional_to_zmatrix(w, *cell);
        if (from == 'S') spherical_to_zmatrix(w, nullptr, cell);
        break;
    }
    // The flag is not cleared here, so an error left from an earlier call also makes a finished
    // conversion count as failed.
    return !err_molec;
}

void empty_list(atom_list_type& list) {
    list.atoms.deallocate();
    list.natoms = 0;
}

} // namespace

void molec_to_atomlist(const molecule_type& mol, atom_list_type& list, std::optional<std::string_view> code,
                       const crystal_cell_type* cell) {
    // The list is emptied first, so an empty molecule, a failed conversion or a failed allocation
    // leaves no atoms of an earlier call in it.
    empty_list(list);
    if (mol.n_atoms < 1) return;
    // The conversion works in place, so it is done on a copy and mol keeps its own kind of
    // coordinates.
    molecule_type work = mol;
    // Without a code the atoms come out in fractional coordinates, which needs a cell unless the
    // molecule is already fractional. With a code, its first character after left adjustment
    // decides.
    char want = 'F';
    if (code) {
        const std::string c = adjustl(*code);
        want = c.empty() ? ' ' : c[0];
    }
    if (!convert_to(work, want, cell)) return;
    krsl_atom_typedef::allocate_atom_list(work.n_atoms, list);
    // Allocation is judged by its result: the array must exist and have exactly the requested
    // length before it is filled.
    if (!list.atoms.allocated() || list.natoms != work.n_atoms) {
        empty_list(list);
        return;
    }
    for (int k = 1; k <= work.n_atoms; ++k) {
        atom_type& a = list.atoms(k);
        a.label = work.atom_label(k);
        // The scattering symbol keeps the full species, charge included, while the chemical symbol
        // below is only its element: O2- and O.
        a.scatt_symbol = work.atom_species(k);
        a.chem_symbol = element_of(work.atom_species(k).view());
        a.active = true;
        a.z = work.atomic_number(k);
        a.mult = 1;
        for (int i = 1; i <= 3; ++i) {
            a.x(i) = work.atom_coords(i, k);
            // A molecule gives no standard deviations to this list, so they are set to zero here
            // and for occupancy and Biso below, while multipliers and refinement codes are carried
            // over.
            a.x_sigma(i) = 0.0f;
            a.x_mlt(i) = work.atom_coords_mult(i, k);
            a.x_code(i) = work.atom_coords_code(i, k);
        }
        a.occ = work.atom_occ(k);
        a.occ_sigma = 0.0f;
        a.occ_mlt = work.atom_occ_mult(k);
        a.occ_code = work.atom_occ_code(k);
        a.biso = work.atom_biso(k);
        a.biso_sigma = 0.0f;
        a.biso_mlt = work.atom_biso_mult(k);
        a.biso_code = work.atom_biso_code(k);
        a.u_kind = "none";
        a.thermal_kind = "isotr";
    }
}

void molcrys_to_atomlist(const molecular_crystal_type& mol_crys, atom_list_type& list) {
    empty_list(list);
    const int nf = mol_crys.free_atoms.allocated() ? std::min<int>(mol_crys.n_free_atoms, static_cast<int>(mol_crys.free_atoms.size())) : 0;
    const int nm = mol_crys.molecules.allocated() ? std::min<int>(mol_crys.n_molecules, static_cast<int>(mol_crys.molecules.size())) : 0;
    // Used both for sizing the list and for filling it. The two passes must choose the same
    // molecules, or the placed index would not match the length n.
    const auto counts = [&](const molecule_type& m) { return m.n_atoms >= 1 && m.positioned; };
    int n = nf;
    for (int m = 1; m <= nm; ++m)
        if (counts(mol_crys.molecules(m))) n += mol_crys.molecules(m).n_atoms;
    if (n < 1) return;
    krsl_atom_typedef::allocate_atom_list(n, list);
    if (!list.atoms.allocated() || list.natoms != n) {
        empty_list(list);
        return;
    }
    for (int k = 1; k <= nf; ++k) list.atoms(k) = mol_crys.free_atoms(k);
    // Molecules follow the free atoms without gaps. With 2 free atoms, a positioned molecule of 5
    // and an unpositioned one of 4, n is 7 and the first molecule takes places 3 to 7.
    int placed = nf;
    for (int m = 1; m <= nm; ++m) {
        const molecule_type& mol = mol_crys.molecules(m);
        if (!counts(mol)) continue;
        atom_list_type part;
        // Each molecule is converted with the cell of the crystal, so its atoms are in fractional
        // coordinates whatever kind it is stored in.
        molec_to_atomlist(mol, part, "F", &mol_crys.cell);
        if (err_molec) return;
        for (int k = 1; k <= part.natoms; ++k) list.atoms(++placed) = part.atoms(k);
    }
}

// ---- listings ----------------------------------------------------------------------------------

void write_free_atoms(const array1<atom_type>& atoms, int n, std::optional<int> unit) {
    // Without a unit the listing goes to unit 6. The count n is used as given, so it must not
    // exceed the length of the array; write_molecular_crystal cuts it beforehand.
    const int lun = unit.value_or(6);
    write_fmt(lun, "(a)", " ");
    write_fmt(lun, "(a,i4)", " => Number of Free Atoms: ", n);
    write_fmt(lun, "(a)", " ");
    write_fmt(lun, "(t5,a)", " Atom      Chem        x/a        y/b        z/c       Occ     Biso");
    write_fmt(lun, "(t5,a)", std::string(68, '='));
    for (int k = 1; k <= n; ++k) {
        const atom_type& a = atoms(k);
        write_fmt(lun, "(t5,a,t16,a,t21,5f11.4)", a.label, a.chem_symbol, a.x(1), a.x(2), a.x(3), a.occ, a.biso);
    }
}

void write_molecule(const molecule_type& mol, std::optional<int> unit) {
    const int lun = unit.value_or(6);
    const std::string name = trim(mol.mol_name.view());
    write_fmt(lun, "(/,/,a,a)", " =>  MOLECULE of name :  ", name);
    // Only this local copy is raised to upper case, so a molecule marked "c" is listed as
    // Cartesian although convert_to would not recognise it.
    const char kind = su::u_case(std::string_view(&mol.coord_kind.data()[0], 1))[0];
    std::string description = "UNKNOWN ";
    std::string columns = "  Coor1       Coor2       Coor3   ";
    switch (kind) {
    case 'C':
        description = "CARTESIAN COORDINATES";
        columns = "    XC          YC          ZC    ";
        break;
    case 'F':
        description = "FRACTIONAL COORDINATES";
        columns = "    X           Y           Z     ";
        break;
    case 'S':
        description = "SPHERICAL COORDINATES";
        columns = "distance      Theta       Phi     ";
        break;
    case 'Z':
        description = "Z-MATRIX";
        columns = "distance  Bond-Angle Torsion-Ang  ";
        break;
    default:
        break;
    }
    write_fmt(lun, "(a)", "            Type of Molecular description: " + description);
    write_fmt(lun, "(a,i3)", "                          Number of atoms: ", mol.n_atoms);
    const std::string codes = "                         Refinement codes: ";
    // Centre, orientation and TLS tensors are listed only for a positioned molecule, the same
    // condition that later adds the Biso and occupancy columns.
    if (mol.positioned) {
        write_fmt(lun, "(a,3f11.5)", "         Fractional coordinates of centre: ", mol.centre);
        write_fmt(lun, "(a,3f11.5)", codes, mol.centre_mult);
        const std::string head = mol.angle_kind(1) == 'E' ? "   Orientation EULER angles (alp,bet,gam): "
                                                          : "   Orientation POLAR angles (PHI,THE,CHI): ";
        // The angles are held in degrees and repeated in radians, so 90 is followed by 1.57080.
        const double to_rad = 0.017453292519943295;
        const double r1 = mol.angles(1) * to_rad, r2 = mol.angles(2) * to_rad, r3 = mol.angles(3) * to_rad;
        write_fmt(lun, "(a,3f11.5,a,3f9.5,a)", head, mol.angles, " (radians:", r1, r2, r3, ")");
        write_fmt(lun, "(a,3f11.5)", codes, mol.angles_mult);
        // Each tensor has its own position in tls_kind, so any of T, L and S can be listed without
        // the others.
        if (mol.tls_kind(1) == 'T') {
            write_fmt(lun, "(a,6f11.5)", "       T-tensor (T11,T22,T33,T12,T13,T23): ", mol.tls_t);
            write_fmt(lun, "(a,6f11.5)", codes, mol.tls_t_mult);
        }
        if (mol.tls_kind(2) == 'L') {
            write_fmt(lun, "(a,6f11.5)", "       L-tensor (L11,L22,L33,L12,L13,L23): ", mol.tls_l);
            write_fmt(lun, "(a,6f11.5)", codes, mol.tls_l_mult);
        }
        if (mol.tls_kind(3) == 'S') {
            const char* heads[3] = {"       S-tensor             (S11,S12,S13): ", "     + Refinement codes     (S21,S22,S23): ",
                                    "                            (S31,S32,S33): "};
            // Each row holds three elements of S and, five blanks further on, their three
            // refinement codes, since S has nine elements and does not fit the six-value lines of
            // T and L.
            for (int i = 1; i <= 3; ++i)
                write_fmt(lun, "(a,3f11.5,5x,3f11.5)", heads[i - 1], mol.tls_s(i, 1), mol.tls_s(i, 2), mol.tls_s(i, 3),
                          mol.tls_s_mult(i, 1), mol.tls_s_mult(i, 2), mol.tls_s_mult(i, 3));
        }
    }
    const std::string heading = "Atom    Type    " + columns + "N1  N2  N3 " + (mol.positioned ? "     Biso        Occ " : "");
    write_fmt(lun, "(t29,a)", heading);
    for (int k = 1; k <= mol.n_atoms; ++k) {
        const float x1 = mol.atom_coords(1, k), x2 = mol.atom_coords(2, k), x3 = mol.atom_coords(3, k);
        const int n1 = mol.atom_links(1, k), n2 = mol.atom_links(2, k), n3 = mol.atom_links(3, k);
        if (!mol.positioned) {
            write_fmt(lun, "(t29,a,2x,a,3f12.5,3i4)", mol.atom_label(k), mol.atom_species(k), x1, x2, x3, n1, n2, n3);
            continue;
        }
        write_fmt(lun, "(t29,a6,2x,a,3f12.5,3i4,2f12.5)", mol.atom_label(k), mol.atom_species(k), x1, x2, x3, n1, n2, n3,
                  mol.atom_biso(k), mol.atom_occ(k));
        const float m1 = mol.atom_coords_mult(1, k), m2 = mol.atom_coords_mult(2, k), m3 = mol.atom_coords_mult(3, k);
        const float mb = mol.atom_biso_mult(k), mo = mol.atom_occ_mult(k);
        // The line of refinement codes is written only if at least one differs from zero, which
        // keeps fixed atoms to a single line. It starts at column 41, under the first coordinate
        // (29 + 6 + 2 + 4), and its 12 blanks skip the three link columns of width 4.
        if (std::fabs(m1) > 1.0e-5f || std::fabs(m2) > 1.0e-5f || std::fabs(m3) > 1.0e-5f || std::fabs(mb) > 1.0e-5f ||
            std::fabs(mo) > 1.0e-5f)
            write_fmt(lun, "(t41,3f12.5,12x,2f12.5)", m1, m2, m3, mb, mo);
    }
    // An average has a geometrical meaning only for Cartesian or fractional coordinates; distances
    // and angles of the other kinds are left out.
    if (kind == 'C' || kind == 'F') {
        // The centre of the atoms that are not dummies: summed and divided
        // over the same atoms (no atom left gives the origin).
        const std::string dummy = mol.positioned ? "ZE  " : "DU  ";
        vec3_sp c;
        int summed = 0;
        for (int k = 1; k <= mol.n_atoms; ++k) {
            if (mol.atom_species(k) == dummy) continue;
            ++summed;
            for (int i = 1; i <= 3; ++i) c(i) += mol.atom_coords(i, k);
        }
        // Guards the division when the molecule is empty or holds only dummies.
        if (summed > 0)
            for (int i = 1; i <= 3; ++i) c(i) /= static_cast<float>(summed);
        write_fmt(lun, "(/,/,a,3f10.5)", "  => Geometrical centre of molecule ( " + name + " ):", c);
    }
    // The stored matrix is written for every molecule, positioned or not, and is not recomputed
    // from the angles above.
    write_fmt(lun, "(/,a)", "  => Euler Matrix of molecule ( " + name + " ):");
    for (int i = 1; i <= 3; ++i)
        write_fmt(lun, "(t29,3f10.5)", mol.euler_matrix(i, 1), mol.euler_matrix(i, 2), mol.euler_matrix(i, 3));
}

void write_molecular_crystal(const molecular_crystal_type& mol_crys, std::optional<int> unit) {
    const int lun = unit.value_or(6);
    write_fmt(lun, "(/,/,a)", "      Molecular Crystal Information  ");
    write_fmt(lun, "(a)", "      ----------------------------- ");
    write_fmt(lun, "(a)", " ");
    krsl_crystal_metrics::write_crystal_cell(mol_crys.cell, lun);
    write_fmt(lun, "(a)", " ");
    write_fmt(lun, "(a)", " ");
    krsl_crystallographic_symmetry::write_spacegroup(mol_crys.space_group, lun);
    write_fmt(lun, "(a)", " ");
    // Without free atoms the whole section is left out, heading included. A positive count with an
    // unallocated array still writes the heading, with zero atoms.
    if (mol_crys.n_free_atoms > 0) {
        const int nf = mol_crys.free_atoms.allocated() ? std::min<int>(mol_crys.n_free_atoms, static_cast<int>(mol_crys.free_atoms.size())) : 0;
        write_fmt(lun, "(a)", " ");
        write_free_atoms(mol_crys.free_atoms, nf, lun);
        write_fmt(lun, "(a)", " ");
    }
    const int nm = mol_crys.molecules.allocated() ? std::min<int>(mol_crys.n_molecules, static_cast<int>(mol_crys.molecules.size())) : 0;
    // All molecules within the bounds of the array are listed, including those not positioned; the
    // resolved unit is handed on so that every part goes to the same place.
    for (int m = 1; m <= nm; ++m) {
        write_fmt(lun, "(a)", " ");
        write_molecule(mol_crys.molecules(m), lun);
        write_fmt(lun, "(a)", " ");
    }
}

} // namespace krsl_molecular_crystals
