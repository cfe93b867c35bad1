// krsl_atom_typedef: the error pair, atoms, atom lists and magnetic atoms.
#include <exception>
#include <string>

#include "crystal/KRSL_Atom_TypeDef.h"

namespace krsl_atom_typedef {

void init_err_atmd() { krsl_text_records::clear_error_pair(err_atmd, err_atmd_mess); }

void set_err_atmd(std::string_view message) { krsl_text_records::set_error_pair(err_atmd, err_atmd_mess, message); }

namespace {

// atoms := max(n, 0) default records; false (no array) when they cannot be allocated.
template <class T>
bool allocate_records(array1<T>& atoms, int n) {
    // The old records go before the new ones are requested, so the previous contents are lost even
    // when the allocation then fails.
    if (atoms.allocated()) atoms.deallocate();
    try {
        // Zero or a negative n gives an allocated array with no elements, which is a success and
        // not an error.
        atoms.allocate(1, n > 0 ? n : 0);
        return true;
    } catch (const std::exception&) {
        atoms.deallocate();
        return false;
    }
}

} // namespace

void init_atom_type(atom_type& atom) { atom = atom_type{}; }

void allocate_atom_list(int n, atom_list_type& list, int* status) {
    // A negative count is stored as given: n = -3 leaves natoms at -3 beside an empty array, and
    // loops from 1 to natoms do nothing.
    list.natoms = n;
    if (status) *status = 0;
    if (!allocate_records(list.atoms, n)) {
        list.natoms = 0;
        if (status) *status = -1;
        set_err_atmd(" Allocation of " + krsl_text_records::format("(i0)", n) + " atoms in Allocate_Atom_List failed");
    }
}

void deallocate_atom_list(atom_list_type& list) {
    if (list.atoms.allocated()) list.atoms.deallocate();
}

bool atom_list_holds(const atom_list_type& list, std::string_view routine) {
    // A missing array counts as 0 atoms. A freed list with natoms 5 is therefore refused, while
    // one with natoms 0 passes without an array; an array longer than natoms passes too.
    const long held = list.atoms.allocated() ? list.atoms.size() : 0;
    if (list.natoms <= held) return true;
    set_err_atmd(" " + std::string(routine) + ": the list counts " + krsl_text_records::format("(i0)", list.natoms) + " atoms and holds " +
                 krsl_text_records::format("(i0)", held));
    return false;
}

void copy_atom_list(const atom_list_type& source, atom_list_type& target) {
    // target is emptied before source is read, so the two must be different objects. A refused
    // source leaves target as an empty list.
    deallocate_atom_list(target);
    target = atom_list_type{};
    if (!atom_list_holds(source, "Copy_Atom_List")) return;
    int status = 0;
    allocate_atom_list(source.natoms, target, &status);
    // allocate_atom_list has already set the error pair and natoms 0.
    if (status != 0) return;
    for (long i = 1; i <= source.natoms; ++i) target.atoms(i) = source.atoms(i);
}

void atom_uequi_list(const crystal_cell_type& cell, atom_list_type& list) {
    if (!atom_list_holds(list, "Atom_Uequi_List")) return;
    for (long i = 1; i <= list.natoms; ++i) list.atoms(i).u_eq = krsl_crystal_metrics::u_equiv(cell, list.atoms(i).u);
}

void init_matom_type(matom_type& atom) { atom = matom_type{}; }

void allocate_matom_list(int n, matom_list_type& list, std::optional<float> value, const vec3_sp* direction) {
    // The field is reset before the allocation, so a failure leaves no trace of an earlier field.
    list.natoms = n;
    list.field_given = false;
    list.field_value = 0.0f;
    list.field_direction = vec3_sp{0.0f, 0.0f, 1.0f};
    if (!allocate_records(list.atoms, n)) {
        list.natoms = 0;
        set_err_atmd(" Allocation of " + krsl_text_records::format("(i0)", n) + " magnetic atoms in Allocate_mAtom_List failed");
        return;
    }
    if (value) {
        list.field_given = true;
        list.field_value = *value;
    }
    // The direction is taken even without a value; field_given depends on value alone.
    if (direction) list.field_direction = *direction;
}

void deallocate_matom_list(matom_list_type& list) {
    if (list.atoms.allocated()) list.atoms.deallocate();
}

} // namespace krsl_atom_typedef
