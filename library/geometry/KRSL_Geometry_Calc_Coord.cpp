// krsl_geometry_calc: the coordination record and its silent fillers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"

namespace krsl_geometry_calc {

// Keeps one shared record, coord_info, of the neighbours found around each atom within dmax. The
// record has to be sized first, for at least as many atoms as the list holds; both search routines
// check this, and otherwise set the geometry error and leave. fill_atom rewrites the row of one
// atom, and the partial routine refreshes just the rows a moved atom can affect. The room per atom
// is the larger of (dmax / 0.4) cubed, truncated, and atoms times operators: dmax 2.0 with 20
// atoms and 8 operators gives max(125, 160) = 160.
void allocate_coordination_type(int n_atoms, int n_oper, float dmax, int& max_coord) {
    deallocate_coordination_type();
    coordination_type& c = coord_info;
    c.natoms = std::max(n_atoms, 0);
    const float r = dmax / 0.4f;
    long m = static_cast<long>(std::trunc((r * r) * r));
    const long product = static_cast<long>(n_atoms) * n_oper;
    if (product > m) m = product;
    m = std::max(m, 0L);
    c.max_coord = static_cast<std::int32_t>(m);
    max_coord = c.max_coord;
    c.num_neigh.allocate(1, c.natoms, 0);
    c.neigh_atom.allocate(1, m, 1, c.natoms, 0);
    c.neigh_oper.allocate(1, m, 1, c.natoms, 0);
    c.neigh_dist.allocate(1, m, 1, c.natoms, 0.0f);
    c.neigh_sdist.allocate(1, m, 1, c.natoms, 0.0f);
    c.neigh_trans.allocate(1, 3, 1, m, 1, c.natoms, 0.0f);
}

// Works in double, so a huge request comes back as a large number and not as an integer overflow;
// an empty list counts as one atom. With dmax 2.0, 20 atoms and 8 operators the result is 160 * 20
// = 3200.
double distance_record_slots(float dmax, int n_atoms, int n_oper) {
    const double r = static_cast<double>(dmax) / 0.4;
    const double per_atom = std::max(r * r * r, static_cast<double>(n_atoms) * n_oper);
    return per_atom * std::max(n_atoms, 1);
}

void deallocate_coordination_type() {
    coordination_type& c = coord_info;
    c.num_neigh.deallocate();
    c.neigh_atom.deallocate();
    c.neigh_oper.deallocate();
    c.neigh_dist.deallocate();
    c.neigh_sdist.deallocate();
    c.neigh_trans.deallocate();
    // With natoms back at zero, record_holds turns away every non-empty list until the record is
    // allocated again.
    c.natoms = 0;
    c.max_coord = 0;
}

namespace {

detail::search_setup tdist_setup(float dmax, const crystal_cell_type& cell, const space_group_type& spg) {
    detail::search_setup s;
    s.nops = spg.multiplicity;
    s.centring = false;
    s.fresh_per_atom = true;
    // Whole cells that fit into dmax along the axis, plus one: on an axis of 5, dmax 12 gives 2 +
    // 1 = 3 and dmax 4 gives 0 + 1 = 1.
    for (int m = 0; m < 3; ++m) s.bound[m] = static_cast<int>(std::trunc(dmax / cell.cell_par(m + 1))) + 1;
    return s;
}

// The record must hold the list: a search into a record sized for fewer
// atoms would write past its arrays.
bool record_holds(const atom_list_type& atoms, std::string_view routine) {
    if (coord_info.natoms >= atoms.natoms && coord_info.num_neigh.allocated()) return true;
    set_err_geom(std::string(" => The coordination record is not sized for the atom list in ") + std::string(routine));
    return false;
}

// Searches around atom i and files its neighbours; false (with the error
// pair set) when they do not fit the record.
bool fill_atom(int i, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
               const atom_list_type& atoms, const detail::search_setup& setup) {
    coordination_type& c = coord_info;
    int ns = 0;
    const bool ok = detail::neighbour_search(atoms.atoms(i).x, dmax, cell, spg, atoms, setup,
                                             [&](int k, int j, const vec3_sp& tr, const vec3_sp&, float d) {
                                                 // A full row is refused here, before slot max_coord
                                                 // + 1 could be written.
                                                 if (ns >= c.max_coord) return false;
                                                 ++ns;
                                                 // No deviations are computed in this search, so
                                                 // neigh_sdist keeps whatever it held before.
                                                 c.neigh_dist(ns, i) = d;
                                                 c.neigh_atom(ns, i) = k;
                                                 c.neigh_oper(ns, i) = j;
                                                 for (long m = 1; m <= 3; ++m) c.neigh_trans(m, ns, i) = tr(m);
                                                 return true;
                                             });
    // The count is stored on failure too, so it always matches the slots just rewritten.
    c.num_neigh(i) = ns;
    if (!ok) {
        set_err_geom(" => Too many neighbours around atom: " +
                     std::string(krsl_text_records::trim(atoms.atoms(i).label.view())) +
                     " (coordination record full)");
        return false;
    }
    return true;
}

} // namespace

void set_tdist_coordination(int /*room*/, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
                            const atom_list_type& atoms) {
    if (!record_holds(atoms, "Set_TDist_Coordination")) return;
    const detail::search_setup setup = tdist_setup(dmax, cell, spg);
    // The first atom that overflows its row ends the loop; the atoms after it keep their earlier
    // rows.
    for (int i = 1; i <= atoms.natoms; ++i)
        if (!fill_atom(i, dmax, cell, spg, atoms, setup)) return;
}

void set_tdist_partial_coordination(int moved, int /*room*/, float dmax, const crystal_cell_type& cell,
                                    const space_group_type& spg, const atom_list_type& atoms) {
    if (!record_holds(atoms, "Set_TDist_Partial_Coordination")) return;
    if (moved < 1 || moved > atoms.natoms) {
        set_err_geom(" => Atom number out of the list in Set_TDist_Partial_Coordination");
        return;
    }
    coordination_type& c = coord_info;
    std::vector<char> old_mark(static_cast<std::size_t>(atoms.natoms) + 1, 0), new_mark(old_mark);
    old_mark[moved] = 1;
    // The old neighbours must be read before fill_atom overwrites this row, since an atom that has
    // lost the moved one needs a new row as well. If atom 3 had neighbours 1 and 5 and now has 5
    // and 7, rows 1, 5 and 7 are refilled after row 3.
    for (int s = 1; s <= c.num_neigh(moved); ++s) {
        const int k = c.neigh_atom(s, moved);
        if (k >= 1 && k <= atoms.natoms) old_mark[k] = 1;
    }
    const detail::search_setup setup = tdist_setup(dmax, cell, spg);
    if (!fill_atom(moved, dmax, cell, spg, atoms, setup)) return;
    old_mark[moved] = 0;
    for (int s = 1; s <= c.num_neigh(moved); ++s) new_mark[c.neigh_atom(s, moved)] = 1;
    // The moved atom can neighbour its own images; its row is already fresh, so its mark is
    // cleared to avoid a second search.
    new_mark[moved] = 0;
    for (int i = 1; i <= atoms.natoms; ++i)
        if (old_mark[i] || new_mark[i])
            if (!fill_atom(i, dmax, cell, spg, atoms, setup)) return;
}

} // namespace krsl_geometry_calc
