// krsl_molecular_crystals: the molecule and crystal records, the module's
// error pair and the rotation matrix of an orientation.
#include "molecular_crystals/KRSL_Molecular_Crystals.h"

#include "geometry/KRSL_Geometry_Calc.h"

namespace krsl_molecular_crystals {

// The error pair is shared by the whole module. The reading routines clear it on entry, so a
// caller must look at it before calling the next one.
void init_err_molec() {
    err_molec = false;
    err_molec_mess = "";
}

void set_err_molec(std::string_view message) {
    // A later error replaces the message of an earlier one; the flag stays set until
    // init_err_molec.
    err_molec = true;
    err_molec_mess = message;
}

namespace {

// Names every per-atom array. A new one has to be added here, to init_molecule and to copy_atom,
// or it will be missed when a molecule is resized or its atoms are moved.
void release_atoms(molecule_type& m) {
    m.atom_label.deallocate();
    m.atom_species.deallocate();
    m.atomic_number.deallocate();
    m.spare_pair.deallocate();
    m.atom_coords.deallocate();
    m.atom_coords_mult.deallocate();
    m.atom_coords_code.deallocate();
    m.atom_biso.deallocate();
    m.atom_biso_mult.deallocate();
    m.atom_biso_code.deallocate();
    m.atom_occ.deallocate();
    m.atom_occ_mult.deallocate();
    m.atom_occ_code.deallocate();
    m.spare_word.deallocate();
    m.spare_list_1.deallocate();
    m.spare_list_2.deallocate();
    m.atom_links.deallocate();
}

} // namespace

// Puts back the defaults declared with the type; unlike init_molecule it sizes no arrays.
void reset_molecule(molecule_type& mol) { mol = molecule_type{}; }

void init_molecule(molecule_type& mol, std::optional<int> n_atoms) {
    release_atoms(mol);
    mol = molecule_type{};
    mol.mol_name = "";
    mol.angle_kind = "";
    mol.coord_kind = "";
    mol.tls_kind = "";
    // Without a positive count the molecule stays without per-atom arrays, so no atom may be
    // accessed before a later call gives a count.
    if (!n_atoms || *n_atoms <= 0) return;
    const long n = *n_atoms;
    // Set together with the bounds 1 to n below, so loops up to n_atoms stay within every array.
    mol.n_atoms = *n_atoms;
    mol.atom_label.allocate(1, n, fstring<20>());
    mol.atom_species.allocate(1, n, fstring<4>());
    mol.atomic_number.allocate(1, n, 0);
    mol.spare_pair.allocate(1, 2, 1, n, 0);
    mol.atom_coords.allocate(1, 3, 1, n, 0.0f);
    mol.atom_coords_mult.allocate(1, 3, 1, n, 0.0f);
    mol.atom_coords_code.allocate(1, 3, 1, n, 0);
    // Biso and occupation start at 0 here; the 0.5 and 1 for values left out of a text block are
    // filled in by read_block.
    mol.atom_biso.allocate(1, n, 0.0f);
    mol.atom_biso_mult.allocate(1, n, 0.0f);
    mol.atom_biso_code.allocate(1, n, 0);
    mol.atom_occ.allocate(1, n, 0.0f);
    mol.atom_occ_mult.allocate(1, n, 0.0f);
    mol.atom_occ_code.allocate(1, n, 0);
    mol.spare_word.allocate(1, n, 0);
    mol.spare_list_1.allocate(1, 10, 1, n, 0);
    mol.spare_list_2.allocate(1, 10, 1, n, 0);
    mol.atom_links.allocate(1, 3, 1, n, 0);
}

// A count that is absent or not positive leaves its list unallocated. The molecules are made
// without atoms; each gets its size when it is read or initialised with a count.
void init_mol_crys(molecular_crystal_type& mol_crys, std::optional<int> n_free, std::optional<int> n_mol) {
    mol_crys = molecular_crystal_type{};
    if (n_mol && *n_mol > 0) {
        mol_crys.n_molecules = *n_mol;
        mol_crys.molecules.allocate(1, *n_mol);
        for (int k = 1; k <= *n_mol; ++k) init_molecule(mol_crys.molecules(k));
    }
    if (n_free && *n_free > 0) {
        mol_crys.n_free_atoms = *n_free;
        mol_crys.free_atoms.allocate(1, *n_free);
        for (int k = 1; k <= *n_free; ++k) krsl_atom_typedef::init_atom_type(mol_crys.free_atoms(k));
    }
}

void set_euler_matrix(char angle_kind, float phi, float theta, float chi, mat3_sp& euler) {
    // Euler angles (alp, bet, gam) are the polar angles (alp + 90, bet, gam - 90).
    const bool euler_kind = angle_kind == 'E';
    const float a = euler_kind ? phi + 90.0f : phi;
    const float c = euler_kind ? chi - 90.0f : chi;
    euler = krsl_geometry_calc::matrix_phithechi(a, theta, c, "D");
}

// Both molecules must already have their arrays, with from and to inside them; nothing is checked
// or sized, and n_atoms is left alone.
void copy_atom(const molecule_type& src, int from, molecule_type& dst, int to) {
    dst.atom_label(to) = src.atom_label(from);
    dst.atom_species(to) = src.atom_species(from);
    dst.atomic_number(to) = src.atomic_number(from);
    for (int i = 1; i <= 2; ++i) dst.spare_pair(i, to) = src.spare_pair(i, from);
    for (int i = 1; i <= 3; ++i) {
        dst.atom_coords(i, to) = src.atom_coords(i, from);
        dst.atom_coords_mult(i, to) = src.atom_coords_mult(i, from);
        dst.atom_coords_code(i, to) = src.atom_coords_code(i, from);
        // References are copied as they are, still numbered as in src. A caller that puts atoms in
        // other places must renumber them.
        dst.atom_links(i, to) = src.atom_links(i, from);
    }
    dst.atom_biso(to) = src.atom_biso(from);
    dst.atom_biso_mult(to) = src.atom_biso_mult(from);
    dst.atom_biso_code(to) = src.atom_biso_code(from);
    dst.atom_occ(to) = src.atom_occ(from);
    dst.atom_occ_mult(to) = src.atom_occ_mult(from);
    dst.atom_occ_code(to) = src.atom_occ_code(from);
    dst.spare_word(to) = src.spare_word(from);
    for (int i = 1; i <= 10; ++i) {
        dst.spare_list_1(i, to) = src.spare_list_1(i, from);
        dst.spare_list_2(i, to) = src.spare_list_2(i, from);
    }
}

} // namespace krsl_molecular_crystals
