// krsl_atom_typedef: the atoms of the whole cell, the expansion of a list to
// the cell, labels of atom pairs, equivalent positions, site multiplicities
// and the merging of atoms with peaks.
//
// Two positions are one site when they differ by a lattice translation: in
// the conventional cell by an integral vector, in the primitive cell also by
// a centring vector of the group's lattice (the test of
// krsl_crystallographic_symmetry::is_lattice_vec on the group's own lattice
// vectors, within the library tolerance epss).
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"

namespace krsl_atom_typedef {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_general::modulo_lat;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

namespace {

// The label of position j of an atom: the label, "_" and j (cut to 20 characters).
std::string position_label(std::string_view label, int j) { return trim(label) + "_" + krsl_text_records::format("(i0)", j); }

// p and q are one site of the conventional cell (with_centring false) or of
// the primitive cell of the group's lattice.
bool same_site(const vec3_sp& p, const vec3_sp& q, const symm::space_group_type& g, bool with_centring) {
    const vec3_sp d{p(1) - q(1), p(2) - q(2), p(3) - q(3)};
    // Without centring vectors the primitive cell is the conventional one, so the test for an
    // integral difference is enough. In a body-centred lattice (0, 0, 0) and (1/2, 1/2, 1/2) are
    // two sites when with_centring is false and one when it is true.
    if (!with_centring || g.num_lat <= 1 || !g.lattice_vectors.allocated())
        return krsl_math_general::zbelongv(d);
    int found = 0;
    return symm::is_lattice_vec(d, g.lattice_vectors, g.num_lat, found);
}

// The operators of the conventional cell (all of them) or of the primitive
// cell: the group's operators without the centring translations, the
// inversion partners included, which are the first multiplicity / num_lat.
int operator_count(const symm::space_group_type& g, bool conventional) {
    // This branch also keeps a num_lat of 0 out of the division below.
    if (conventional || g.num_lat <= 1) return g.multiplicity;
    // A group of multiplicity 192 with 4 lattice vectors gives 48. This relies on the operators
    // being stored with the uncentred ones first, since callers walk the numbers from 2 to this
    // count.
    return g.multiplicity / g.num_lat;
}

vec3_sp column(const array2<float>& a, long j) { return vec3_sp{a(1, j), a(2, j), a(3, j)}; }

} // namespace

// ---- the record of the atoms of the cell ---------------------------------------------------

void allocate_atoms_cell(int n_asym, int mult, float dmax, atoms_cell_type& ca) {
    // The product is formed in 64 bits because two int factors can exceed the int range before the
    // limit is tested.
    const long long nn = static_cast<long long>(n_asym) * mult;
    const float q = dmax / 1.1f;
    // The estimate grows with the cube of dmax: for dmax = 5.5, q is 5 and 0.74048 * 125 = 92.56
    // rounds to 93 neighbours. With 40 atoms m becomes 93, with 200 atoms it stays at 200.
    const long long dense = std::llround(0.74048f * q * q * q);
    const long n = nn > 0 ? static_cast<long>(nn) : 0;
    long m = static_cast<long>(std::max<long long>(nn, dense));
    if (m < 0) m = 0;
    // n * m must fit as well, since the distinct arrays have that length. The counts are tested
    // first, so the 64-bit product cannot overflow when it is reached.
    if (nn > 2147483647LL || dense > 2147483647LL || static_cast<long long>(n) * m > 2147483647LL) {
        deallocate_atoms_cell(ca);
        ca.nat = 0;
        set_err_atmd(" Allocate_Atoms_Cell: " + krsl_text_records::format("(i0)", nn) + " atoms with " + krsl_text_records::format("(i0)", m) +
                     " neighbours each exceed the capacity of the record");
        return;
    }
    const long nm = n * m;
    // An array is made again when it is missing or of other extents.
    auto need1 = [](const auto& a, long len) { return !a.allocated() || a.size() != len; };
    auto need2 = [](const auto& a, long r, long c) { return !a.allocated() || a.size(1) != r || a.size(2) != c; };
    try {
        if (need1(ca.labels, n)) ca.labels.allocate(1, n);
        if (need2(ca.xyz, 3, n)) ca.xyz.allocate(1, 3, 1, n);
        if (need1(ca.charge, n)) ca.charge.allocate(1, n);
        if (need1(ca.moment, n)) ca.moment.allocate(1, n);
        if (need2(ca.free_values, 10, n)) ca.free_values.allocate(1, 10, 1, n);
        if (need1(ca.n_neighbours, n)) ca.n_neighbours.allocate(1, n);
        if (need2(ca.neighbours, m, n)) ca.neighbours.allocate(1, m, 1, n);
        if (need2(ca.distances, m, n)) ca.distances.allocate(1, m, 1, n);
        // The first extent is 3 wherever this array is allocated here, so only the neighbour and
        // atom extents are compared.
        if (!ca.translations.allocated() || ca.translations.size(2) != m || ca.translations.size(3) != n)
            ca.translations.allocate(1, 3, 1, m, 1, n);
        if (need1(ca.distinct_distances, nm)) ca.distinct_distances.allocate(1, nm);
        if (need1(ca.distinct_labels, nm)) ca.distinct_labels.allocate(1, nm);
    } catch (const std::exception&) {
        // The exception may come after some arrays were made; all are freed so that the record is
        // never left half built.
        deallocate_atoms_cell(ca);
        ca.nat = 0;
        set_err_atmd(" Allocation failure in Allocate_Atoms_Cell for " + krsl_text_records::format("(i0)", n) + " atoms and " +
                     krsl_text_records::format("(i0)", m) + " neighbours");
        return;
    }
    // nat starts as the full capacity, before any atom is stored. multi and atom_list_to_cell
    // replace it with the number of atoms they put in.
    ca.nat = static_cast<std::int32_t>(n);
    // Arrays whose extents already matched were kept with their old contents, so the fills are
    // needed on every call, not just after a new allocation.
    ca.labels.fill(fstring<20>());
    ca.xyz.fill(0.0f);
    ca.charge.fill(0.0f);
    ca.moment.fill(0.0f);
    ca.free_values.fill(0.0f);
    ca.n_neighbours.fill(0);
    ca.neighbours.fill(0);
    ca.distances.fill(0.0f);
    ca.translations.fill(0.0f);
    ca.distinct_distances.fill(0.0f);
    ca.distinct_labels.fill(fstring<20>());
}

// Every array is tested by itself because a failed allocation can leave only some of them present.
// nat is not changed here; allocate_atoms_cell sets it to 0 after this call.
void deallocate_atoms_cell(atoms_cell_type& ca) {
    if (ca.labels.allocated()) ca.labels.deallocate();
    if (ca.xyz.allocated()) ca.xyz.deallocate();
    if (ca.charge.allocated()) ca.charge.deallocate();
    if (ca.moment.allocated()) ca.moment.deallocate();
    if (ca.free_values.allocated()) ca.free_values.deallocate();
    if (ca.n_neighbours.allocated()) ca.n_neighbours.deallocate();
    if (ca.neighbours.allocated()) ca.neighbours.deallocate();
    if (ca.distances.allocated()) ca.distances.deallocate();
    if (ca.translations.allocated()) ca.translations.deallocate();
    if (ca.distinct_distances.allocated()) ca.distinct_distances.deallocate();
    if (ca.distinct_labels.allocated()) ca.distinct_labels.deallocate();
}

namespace {

// The record holds n atoms in the arrays of positions.
bool holds(const atoms_cell_type& ca, long n, bool with_charges) {
    // An empty set of atoms fits any record, even one without arrays.
    if (n <= 0) return true;
    if (!ca.labels.allocated() || ca.labels.size() < n || !ca.xyz.allocated() || ca.xyz.size(2) < n ||
        !ca.free_values.allocated() || ca.free_values.size(2) < n)
        return false;
    // Charges and moments matter only to atoms_cell_to_list, which reads them; atom_list_to_cell
    // does not touch them and passes false.
    return !with_charges || (ca.charge.allocated() && ca.charge.size() >= n && ca.moment.allocated() && ca.moment.size() >= n);
}

} // namespace

void atoms_cell_to_list(const atoms_cell_type& ca, atom_list_type& list) {
    // The list is not resized: the caller must have allocated at least nat atoms. On refusal the
    // list stays as it was, its count included.
    if (ca.nat > 0 && (!holds(ca, ca.nat, true) || !list.atoms.allocated() || list.atoms.size() < ca.nat)) {
        set_err_atmd(" Atoms_Cell_to_List: " + krsl_text_records::format("(i0)", ca.nat) +
                     " atoms do not fit the arrays of the record or the atoms of the list");
        return;
    }
    list.natoms = ca.nat;
    for (long i = 1; i <= ca.nat; ++i) {
        atom_type& a = list.atoms(i);
        a.label = ca.labels(i);
        // The symbol is simply the first two characters of the label, with no check against the
        // elements: Fe1_2 gives Fe.
        a.chem_symbol = ca.labels(i).view().substr(0, 2);
        a.x = column(ca.xyz, i);
        // The record carries no occupancy, displacement, multiplicity or atomic number, so these
        // get fixed values. Fields not assigned in this loop, such as u or the refinement codes,
        // keep what the list held before.
        a.occ = 1.0f;
        a.biso = 0.0f;
        a.mult = 1;
        a.z = 0;
        // The record has room for 10 free values per atom; elements 11 to 25 of the atom are left
        // alone.
        for (long k = 1; k <= 10; ++k) a.free_values(k) = ca.free_values(k, i);
        a.charge = ca.charge(i);
        a.moment = ca.moment(i);
    }
}

void atom_list_to_cell(const atom_list_type& list, atoms_cell_type& ca) {
    if (list.natoms > 0 && (!holds(ca, list.natoms, false) || !list.atoms.allocated() || list.atoms.size() < list.natoms)) {
        set_err_atmd(" Atom_List_to_Cell: " + krsl_text_records::format("(i0)", list.natoms) + " atoms do not fit the arrays of the record");
        return;
    }
    ca.nat = list.natoms;
    for (long i = 1; i <= list.natoms; ++i) {
        // Positions are copied without reduction to the cell. The charge and moment arrays of the
        // record are not written and keep their earlier values.
        const atom_type& a = list.atoms(i);
        ca.labels(i) = a.label;
        for (long k = 1; k <= 3; ++k) ca.xyz(k, i) = a.x(k);
        for (long k = 1; k <= 10; ++k) ca.free_values(k, i) = a.free_values(k);
    }
}

// ---- expansion to the cell ----------------------------------------------------------------------

void atlist1_extencell_atlist2(const symm::space_group_type& g, const atom_list_type& list, atom_list_type& expanded,
                               bool conventional) {
    // The result is emptied before the list is examined, so expanded must not be the same object
    // as list.
    deallocate_atom_list(expanded);
    expanded = atom_list_type{};
    if (!atom_list_holds(list, "AtList1_ExtenCell_AtList2")) return;
    const int nop = operator_count(g, conventional);
    // work collects the atoms of the whole result, while pos holds only the distinct positions of
    // the current atom. Both grow together, so position l of this atom is always work[first + l].
    std::vector<atom_type> work;
    std::vector<vec3_sp> pos;
    for (long i = 1; i <= list.natoms; ++i) {
        const atom_type& a = list.atoms(i);
        // An inactive atom contributes nothing to the result, neither itself nor its images.
        if (!a.active) continue;
        const vec3_sp xo = modulo_lat(vec3_sp(a.x));
        work.push_back(a);
        work.back().x = xo;
        const std::size_t first = work.size() - 1;
        pos.assign(1, xo);
        // Operator 1 is the identity, whose position is already in pos, so the loop begins at 2.
        for (long k = 2; k <= nop; ++k) {
            const vec3_sp xx = modulo_lat(symm::applyso(g.operators(k), xo));
            std::size_t l = 0;
            while (l < pos.size() && !same_site(xx, pos[l], g, !conventional)) ++l;
            if (l < pos.size()) {
                // An operator that lands on a known site adds its share of occupancy there instead
                // of a new atom. An atom with occ 0.5 on an inversion centre, under the two
                // operators 1 and -1, ends as a single atom with occ 1.0.
                work[first + l].occ += a.occ;
                continue;
            }
            pos.push_back(xx);
            atom_type c = a;
            // pos already includes the new position, so the first copy of Fe1 becomes Fe1_2; the
            // starting atom keeps its plain label.
            c.label = position_label(a.label.view(), static_cast<int>(pos.size()));
            c.x = xx;
            c.active = true;
            c.mult = 1;
            work.push_back(c);
        }
    }
    int status = 0;
    // The size is known only after duplicates have been dropped, hence the copy from work at the
    // end. If no atom is active the result is an empty list, without an error.
    allocate_atom_list(static_cast<int>(work.size()), expanded, &status);
    if (status != 0) return;
    for (std::size_t k = 0; k < work.size(); ++k) expanded.atoms(static_cast<long>(k + 1)) = work[k];
}

// ---- labels of atom pairs -----------------------------------------------------------------------

fstring<8> wrt_lab(std::string_view name1, std::string_view name2) {
    // Columns 1-4 belong to the first name and 5-8 to the second; columns that no name fills stay
    // blank.
    std::string r(8, ' ');
    auto put = [&r](std::string_view name, std::size_t from) {
        const std::size_t u = name.find('_');
        const std::string part = u != std::string_view::npos ? std::string(name.substr(0, u))
                                                             : krsl_text_records::padded(name, 4);
        for (std::size_t k = 0; k < part.size() && from + k < 8; ++k) r.at(from + k) = part.at(k);
    };
    // The order matters: a part before the underscore longer than four characters runs into the
    // second half and is then overwritten there. Fe123_1 with O3_1 gives "Fe12O3  ".
    put(name1, 0);
    put(name2, 4);
    return fstring<8>(r);
}

bool equiv_atm(std::string_view name1, std::string_view name2, std::string_view pair) {
    const std::size_t u1 = name1.find('_'), u2 = name2.find('_');
    // Both names must carry a position number; a plain label such as Fe1 matches no pair.
    if (u1 == std::string_view::npos || u2 == std::string_view::npos) return false;
    // Characters from..from+len-1 (1-based) of the pair, blanks beyond its end.
    auto slot = [pair](std::size_t from, std::size_t len) {
        std::string s(len, ' ');
        // Only the first 8 characters of the pair count, the width that wrt_lab produces.
        for (std::size_t k = 0; k < len; ++k)
            if (from - 1 + k < pair.size() && from - 1 + k < 8) s[k] = pair[from - 1 + k];
        return s;
    };
    const std::string_view p1 = name1.substr(0, u1), p2 = name2.substr(0, u2);
    // Each comparison covers as many characters as the name has before its underscore. For Fe1_2
    // and O3_1 these are columns 1-3 and 5-6, then in the swapped order columns 5-7 and 1-2.
    return (p1 == slot(1, u1) && p2 == slot(5, u2)) || (p1 == slot(5, u1) && p2 == slot(1, u2));
}

// ---- equivalent positions ---------------------------------------------------------------------

void multi(int unit, bool print, bool conventional, const symm::space_group_type& g, atom_list_type& list,
           atoms_cell_type& ca) {
    if (!atom_list_holds(list, "Multi")) return;
    const int nop = operator_count(g, conventional);
    if (print) {
        write_line(unit, "");
        if (conventional) {
            write_line(unit, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
            write_line(unit, "     =============================================== ");
        } else {
            write_line(unit, "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ");
            write_line(unit, "     =========================================== ");
        }
        write_line(unit, "");
    }
    long n = 0;
    // room is the shortest of the four arrays that store writes, or 0 if one is missing. A record
    // that was never allocated is thus reported as full at the first position instead of being
    // written out of bounds.
    const long room = ca.labels.allocated() && ca.xyz.allocated() && ca.charge.allocated() && ca.moment.allocated()
                          ? std::min({ca.labels.size(), ca.xyz.size(2), ca.charge.size(), ca.moment.size()})
                          : 0;
    // n runs on over all atoms, so the positions of one atom follow those of the previous one
    // without gaps. A false result means that nothing was stored.
    auto store = [&](const atom_type& a, const vec3_sp& x, int j) {
        if (n >= room) return false;
        ++n;
        // The number is attached to the first position too (Fe1_1), unlike in
        // atlist1_extencell_atlist2.
        ca.labels(n) = position_label(a.label.view(), j);
        for (long k = 1; k <= 3; ++k) ca.xyz(k, n) = x(k);
        ca.charge(n) = a.charge;
        ca.moment(n) = a.moment;
        if (print)
            write_fmt(unit, "(7x,a,2x,3f10.5,a,f6.3,a,f6.3)", std::string(ca.labels(n).view().substr(0, 5)), x(1), x(2),
                      x(3), "   M = ", a.moment, " Q = ", a.charge);
        return true;
    };
    std::vector<vec3_sp> pos;
    // The active mark is not consulted here, so inactive atoms also receive positions and a
    // multiplicity.
    for (long i = 1; i <= list.natoms; ++i) {
        atom_type& a = list.atoms(i);
        // The starting position is stored as given, while its images pass through modulo_lat. The
        // comparison still works because same_site ignores lattice translations.
        const vec3_sp xo = a.x;
        pos.assign(1, xo);
        if (print) {
            write_line(unit, "");
            write_line(unit, " => Equivalent positions of atom: " + std::string(a.label.view().substr(0, 5)));
        }
        bool full = !store(a, xo, 1);
        for (long k = 2; k <= nop && !full; ++k) {
            const vec3_sp xx = modulo_lat(symm::applyso(g.operators(k), xo));
            bool repeat = false;
            for (const vec3_sp& p : pos)
                if (same_site(p, xx, g, !conventional)) {
                    repeat = true;
                    break;
                }
            if (repeat) continue;
            pos.push_back(xx);
            full = !store(a, xx, static_cast<int>(pos.size()));
        }
        if (full) {
            set_err_atmd(" Multi: the record of the atoms of the cell holds " + krsl_text_records::format("(i0)", room) +
                         " positions, more are needed");
            // The positions stored so far stay usable and nat counts them. The atom that did not
            // fit and those after it keep their old mult.
            ca.nat = static_cast<std::int32_t>(n);
            return;
        }
        // In a primitive cell, positions related by centring count once: a general position of a
        // group with 192 operators and 4 lattice vectors gets 48, against 192 in the conventional
        // cell.
        a.mult = static_cast<std::int32_t>(pos.size());
    }
    ca.nat = static_cast<std::int32_t>(n);
    if (print) {
        write_line(unit, "");
        write_line(unit, "");
    }
}

void set_atom_equiv_list(const symm::space_group_type& g, const crystal_cell_type& cell, const atom_list_type& list,
                         atom_equiv_list_type& equiv, std::optional<int> unit) {
    // Earlier results are dropped first, so a refused list leaves n_asym 0 and no atoms.
    equiv = atom_equiv_list_type{};
    if (!atom_list_holds(list, "Set_Atom_Equiv_List")) return;
    equiv.atoms.allocate(1, list.natoms > 0 ? list.natoms : 0);
    equiv.n_asym = list.natoms;
    if (unit) {
        write_line(*unit, "");
        write_line(*unit, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
        write_line(*unit, "     =============================================== ");
        write_line(*unit, "");
    }
    const int maxpos = symm::max_group_operators;
    for (long i = 1; i <= list.natoms; ++i) {
        const atom_type& a = list.atoms(i);
        atom_equiv_type& e = equiv.atoms(i);
        e.chem_symbol = a.chem_symbol;
        std::vector<vec3_sp> pos{modulo_lat(vec3_sp(a.x))};
        // This helper dereferences unit and may be called only when a unit was given, as both
        // callers check.
        auto line = [&](const vec3_sp& x, int j) {
            // Cr_Orth_cel takes fractional coordinates to Cartesian ones for the last three
            // columns of the listing.
            const vec3_sp xc = krsl_math_3d::matvec(cell.Cr_Orth_cel, x);
            write_fmt(*unit, "(7x,a,2x,3f10.5,2x,3f10.5)", fstring<20>(position_label(a.label.view(), j)), x(1), x(2), x(3),
                      xc(1), xc(2), xc(3));
        };
        if (unit) {
            write_line(*unit, "");
            write_line(*unit, " => Equivalent positions of atom: " + std::string(a.label.view()));
            write_line(*unit, "                                    x         y         z          Xc        Yc        Zc");
            line(pos[0], 1);
        }
        // All operators are used, the centring ones included, because the result covers the
        // conventional cell. The search also ends once an atom has maxpos positions.
        for (long k = 2; k <= g.multiplicity && static_cast<int>(pos.size()) < maxpos; ++k) {
            const vec3_sp xx = modulo_lat(symm::applyso(g.operators(k), pos[0]));
            bool repeat = false;
            for (const vec3_sp& p : pos) {
                // Differences taken modulo the lattice: 0.9995 and 0.0 are one coordinate.
                float s = 0.0f;
                for (long c = 1; c <= 3; ++c) {
                    const float d = xx(c) - p(c);
                    s += std::fabs(d - std::round(d));
                }
                // The limit applies to the sum over the three axes, not to each one: deviations of
                // 0.0008 on every axis add up to 0.0024 and make two positions. This tolerance is
                // separate from the one used by same_site.
                if (s < 0.002f) {
                    repeat = true;
                    break;
                }
            }
            if (repeat) continue;
            pos.push_back(xx);
            if (unit) line(xx, static_cast<int>(pos.size()));
        }
        // The arrays of the atom are made only now, with exactly as many places as distinct
        // positions were found.
        const long j = static_cast<long>(pos.size());
        e.labels.allocate(1, j);
        e.x.allocate(1, 3, 1, j);
        for (long k = 1; k <= j; ++k) {
            e.labels(k) = position_label(a.label.view(), static_cast<int>(k));
            for (long c = 1; c <= 3; ++c) e.x(c, k) = pos[static_cast<std::size_t>(k - 1)](c);
        }
        e.mult = static_cast<std::int32_t>(j);
    }
    if (unit) {
        write_line(*unit, "");
        write_line(*unit, "");
    }
}

// ---- merging with peaks -------------------------------------------------------------------------

namespace {

// The Cartesian length of the shortest lattice image of the fractional
// difference d (the nearest translation and its neighbours tried).
float shortest_image(const vec3_sp& d, const crystal_cell_type& cell) {
    vec3_sp r;
    // This brings each component to between -0.5 and 0.5, which gives the shortest vector only
    // when the axes are close to orthogonal.
    for (long i = 1; i <= 3; ++i) r(i) = d(i) - std::round(d(i));
    // A negative value marks that no length has been computed yet.
    float best = -1.0f;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c) {
                // In an oblique cell a neighbouring image can be nearer. With a = b = 1 and gamma
                // = 60 degrees, (0.4, 0.4, 0) has length 0.69 but its image (-0.6, 0.4, 0) only
                // 0.53.
                const vec3_sp t{r(1) + static_cast<float>(a), r(2) + static_cast<float>(b), r(3) + static_cast<float>(c)};
                const vec3_sp x = krsl_math_3d::matvec(cell.Cr_Orth_cel, t);
                const float len = std::sqrt(krsl_math_3d::dot_product(x, x));
                if (best < 0.0f || len < best) best = len;
            }
    return best;
}

} // namespace

void merge_atoms_peaks(const crystal_cell_type& cell, const atom_list_type& list, int n_peaks,
                       krsl_math_general::cmat_view<float> peaks, const symm::space_group_type& group,
                       atom_list_type& merged) {
    // merged must be a different object from list, because it is emptied before the atoms are
    // read.
    deallocate_atom_list(merged);
    merged = atom_list_type{};
    if (!atom_list_holds(list, "Merge_Atoms_Peaks")) return;
    const long np = n_peaks > 0 ? n_peaks : 0;
    // Without peaks the array is not examined, so an empty view is accepted and the result is a
    // plain copy of the atoms.
    if (np > 0 && (peaks.rows() < 4 || peaks.cols() < np)) {
        set_err_atmd(" Merge_Atoms_Peaks: the peak array holds " + krsl_text_records::format("(i0)", peaks.cols()) + " peaks of " +
                     krsl_text_records::format("(i0)", peaks.rows()) + " values, " + krsl_text_records::format("(i0)", np) + " peaks of 4 values expected");
        return;
    }
    auto peak = [&](long k) { return vec3_sp{peaks(1, k), peaks(2, k), peaks(3, k)}; };
    const long na = list.natoms > 0 ? list.natoms : 0;
    // ind(i): the last peak, in peak order, with an image within 0.25 angstrom of atom i.
    std::vector<long> ind(static_cast<std::size_t>(na) + 1, 0);
    // Both vectors have one extra element so that they can be indexed from 1 like the lists; ind
    // value 0 then means that the atom has no peak.
    std::vector<bool> claimed(static_cast<std::size_t>(np) + 1, false);
    for (long i = 1; i <= na; ++i) {
        const vec3_sp p1 = modulo_lat(vec3_sp(list.atoms(i).x));
        for (long k = 1; k <= np; ++k)
            for (long j = 1; j <= group.multiplicity; ++j) {
                // The operators are applied to the peak, so an atom matches whichever
                // symmetry-equivalent position the peak was given at. Neither the active mark nor
                // the chemical symbol plays a part.
                const vec3_sp p2 = modulo_lat(symm::applyso(group.operators(j), peak(k)));
                if (shortest_image(vec3_sp{p2(1) - p1(1), p2(2) - p1(2), p2(3) - p1(3)}, cell) <= 0.25f) {
                    ind[static_cast<std::size_t>(i)] = k;
                    // This leaves only the loop over operators: one matching image settles this
                    // peak, and the next peak is still tried.
                    break;
                }
            }
        // Several atoms may share one peak; the mark is then set again and the peak is still
        // counted once.
        if (ind[static_cast<std::size_t>(i)] != 0) claimed[static_cast<std::size_t>(ind[static_cast<std::size_t>(i)])] = true;
    }
    // The count must equal what the three loops below write: 5 atoms and 3 peaks, 2 of them
    // claimed, give 6 records.
    long n_new = na;
    for (long k = 1; k <= np; ++k)
        if (!claimed[static_cast<std::size_t>(k)]) ++n_new;
    int status = 0;
    allocate_atom_list(static_cast<int>(n_new), merged, &status);
    if (status != 0) return;
    long n = 0;
    for (long i = 1; i <= na; ++i)
        if (ind[static_cast<std::size_t>(i)] != 0) {
            merged.atoms(++n) = list.atoms(i);
            // This acts on the copy in merged, so the atom in list keeps its symbol. The format is
            // two characters wide, the width of chem_symbol: peak 7 is written as a blank and 7.
            krsl_text_records::write_text(merged.atoms(n).chem_symbol, "(i2)", static_cast<int>(ind[static_cast<std::size_t>(i)]));
        }
    for (long i = 1; i <= na; ++i)
        if (ind[static_cast<std::size_t>(i)] == 0) merged.atoms(++n) = list.atoms(i);
    for (long k = 1; k <= np; ++k) {
        if (claimed[static_cast<std::size_t>(k)]) continue;
        atom_type& a = merged.atoms(++n);
        // n is the place in the merged list, not the number of the peak: after 5 atoms the first
        // new one is Pk_6, even if it comes from peak 2.
        a.label = "Pk_" + krsl_text_records::format("(i0)", n);
        a.chem_symbol = "**";
        // The coordinates are kept as supplied, without reduction to the cell; fields not set here
        // stay at the defaults of a new record.
        a.x = peak(k);
        a.occ = peaks(4, k);
        a.active = true;
        a.mult = symm::get_multip_pos_crys(peak(k), group);
    }
}

} // namespace krsl_atom_typedef
