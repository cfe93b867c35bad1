// krsl_bvs_energy_calc: formal charges of a structure (set_formal_charges).
//
// The atoms are expanded to the cell and merged into sites; an atom can be
// an anion when its element has a negative oxidation state, and it is one
// unless its first neighbour is a candidate of larger Pauling
// electronegativity.  Each element then takes the oxidation states of its
// role; the combinations that make the cell neutral are ranked by how far
// their states are from the common ones and by their Ewald energy, and every
// atom gets the mean charge of the equally good best ones.  Without an
// integer solution, each transition or rare-earth element in turn takes the
// balancing non-integer (mixed) valence.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "math/KRSL_Math_General.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"

namespace krsl_bvs_energy_calc {

namespace atd = krsl_atom_typedef;
namespace bvp = krsl_bvspar;
namespace geo = krsl_geometry_calc;
namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace scatt = krsl_scattering_chemical_tables;
namespace symm = krsl_crystallographic_symmetry;

namespace {

using ktr::format;
using ktr::write_fmt;
using ktr::write_line;

// Absolute limit on the occupancy-weighted charge sum in phase 5. The sum is built in single
// precision, so a neutral combination may miss zero by rounding.
constexpr float neutrality_tol = 1.0e-4f;
// Above this number of solutions, phase 6 keeps just those of minimum penalty before the Ewald
// sums, which run once per remaining solution.
constexpr int many_solutions = 100;
// Single-precision 0.001 widened to double, so the limit is the float value and differs slightly
// from the double literal 0.001.
constexpr double energy_equivalence = static_cast<double>(0.001f);
constexpr float integer_tol = 0.001f;

// One distinct chemical symbol of the structure. The position in the elements vector is the
// element's index everywhere else: element_of holds it counted from 1, while solution::valence
// uses the same order counted from 0.
struct element_entry {
    std::string symbol;  // two characters
    int z = 0;
    int role = 0;  // +1 cation, -1 anion
    // Tabulated states with the sign of the role, in table order. Phase 4 leaves at least one
    // entry, which the combination counter needs because it divides by the list length.
    std::vector<int> valences;
    int transition = 0;  // rank among the transition and rare-earth elements, 0 when none
};

// One assignment of a valence to the elements. Penalty is the first ranking key; energy decides
// just between solutions of equal penalty.
struct solution {
    std::vector<float> valence;  // per element
    // Sum over the elements of the truncated distance to the nearest common state of the same
    // sign. It can be 0 even when a valence is not a common one, for example 2.667 beside a common
    // 3.
    int penalty = 0;
    // Number of elements whose valence is not in the common table. It feeds the count of usual
    // solutions in the report and takes no part in the ranking.
    int unusual = 0;
    double energy = 0.0;
};

// Selects the elements that may take a non-integer valence when integer states cannot balance the
// cell. The ranges are atomic numbers; 57 to 80 joins the lanthanides to the transition row that
// follows them, and 89 upwards has no upper end.
bool transition_or_rare_earth(int z) {
    return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 57 && z <= 80) || z >= 89;
}

std::string a4(std::string_view text) { return format("(a4)", text); }

// Records the error and nothing more: it neither throws nor leaves the caller, so each use must be
// followed by a return.
void fail(std::string_view message) {
    err_char = true;
    err_char_mess = message;
}

// Everything one call owns; the tolerance goes back on every exit.
struct charge_run {
    float saved_tolerance = 0.0f;
    atd::atoms_cell_type cell_atoms, sites;
    // Runs on early returns as well, when sites may not have been allocated yet, so the
    // deallocation must accept an untouched record.
    ~charge_run() {
        mg::set_epsg_sp(saved_tolerance);
        atd::deallocate_atoms_cell(cell_atoms);
        atd::deallocate_atoms_cell(sites);
    }
};

void banner(int lun) {
    write_line(lun, "");
    write_line(lun, "");
    write_line(lun, "             ============================");
    write_line(lun, "             ====== FORMAL CHARGES ======");
    write_line(lun, "             ============================");
    write_line(lun, "    ***********************************************");
    write_line(lun, "    *  Formal charges from  *.krl or *.cif files  *");
    write_line(lun, "    ***********************************************");
    write_line(lun, "      (Crystallographic library of the suite, KSR, version: July 2018)");
    write_line(lun, "");
    write_line(lun, " ");
    write_line(lun, "");
}

void dashes(int lun, int n) { write_line(lun, "    " + std::string(static_cast<std::size_t>(n), '-')); }

// The comparison is exact, which suits integer states stored as float; a balanced value such as
// 2.667 does not match. Unlike the penalty loop, this one does not stop at a zero entry, so a
// valence of 0 counts as usual where the row holds a zero.
bool is_usual(int z, float v) {
    for (long r = 1; r <= bvp::n_common_oxstates; ++r)
        if (static_cast<float>(bvp::common_oxstates_table(r, z)) == v) return true;
    return false;
}

}  // namespace

// Failures are reported through err_char and err_char_mess, so a caller has to test err_char
// before using the charges. The charges are assigned here at two places, the early zero case and
// the end, and no failure return follows either. Symbols and atomic numbers, however, are
// rewritten in phase 2 and stay changed if a later phase fails. The tolerance defaults to 0.01 and
// the output unit to 6.
void set_formal_charges(const space_group_type& spg, const crystal_cell_type& cell, atom_list_type& atoms,
                        std::optional<float> tolerance, std::optional<int> unit) {
    // Cleared before any work, so that an error left by an earlier call is not taken for one of
    // this call.
    err_char = false;
    warn_char = false;
    err_char_mess.clear();
    const int lun = unit ? *unit : 6;
    const int n = atoms.natoms;
    banner(lun);

    // The destructor writes saved_tolerance back, and that member is 0 until the current value is
    // read below. A return placed before that read would leave the global tolerance at 0.
    charge_run run;
    atd::deallocate_atoms_cell(run.cell_atoms);
    // The cell-atom record holds every cell atom with as many neighbour slots:
    // one it cannot size or allocate leaves no atom to expand.
    atd::init_err_atmd();
    atd::allocate_atoms_cell(std::max(n, 0), std::max(spg.multiplicity, 1), 0.0f, run.cell_atoms);
    run.saved_tolerance = mg::epss_val();
    mg::set_epsg_sp(tolerance ? *tolerance : 0.01f);
    // Tested after the tolerance has been saved and not directly after the allocation, because
    // this return already triggers the restoring destructor.
    if (atd::err_atmd) {
        fail(" =>" + std::string(atd::err_atmd_mess.trimmed()) + ". Unable to set charges");
        return;
    }

    write_fmt(lun, "(a,i3)", "    Space Group Number: ", spg.numspg);
    write_line(lun, "    Space Group Symbol: " + std::string(spg.hm_symbol.view()));
    write_line(lun, "");

    // ---- phase 1: the cell atoms and their sites ----
    std::vector<int> first_cell(static_cast<std::size_t>(n) + 2, 1);  // cell atoms of atom i: first_cell[i] ..
    int ncell = 0;
    ktr::array2<float> orbit("orbit", 1, 3, 1, symm::max_group_operators);
    for (int i = 1; i <= n; ++i) {
        const atom_type& at = atoms.atoms(i);
        int npos = 0;
        symm::get_orbit(at.x, spg, npos, orbit);
        // The orbit is generated with the tolerance set above. If that merges too many or too few
        // images, or the space group does not fit the list, the count differs from the stored
        // multiplicity and the cell contents would be wrong.
        if (npos != at.mult) {
            fail("Error in multiplicities. Check space group (or increase epsg)");
            return;
        }
        // The images of one atom are stored consecutively. With multiplicities 4 and 8, first_cell
        // becomes 1 for atom 1 and 5 for atom 2, and the closing entry set after the loop is 13.
        first_cell[static_cast<std::size_t>(i)] = ncell + 1;
        for (int p = 1; p <= npos; ++p) {
            ++ncell;
            run.cell_atoms.labels(ncell) = at.label.view();
            for (long m = 1; m <= 3; ++m) run.cell_atoms.xyz(m, ncell) = orbit(m, p);
        }
    }
    run.cell_atoms.nat = ncell;
    // Closing entry one past the last atom, so that the range first_cell[i] up to first_cell[i +
    // 1] also works for i = n.
    first_cell[static_cast<std::size_t>(n) + 1] = ncell + 1;

    // Sites: positions that agree within 0.01 in each coordinate, modulo a
    // lattice translation (the orbit reduces positions into [0, 1), so a
    // position near 0 and one near 1 are the same site).
    atd::allocate_atoms_cell(std::max(ncell, 1), 1, 0.0f, run.sites);
    if (atd::err_atmd) {
        fail(" =>" + std::string(atd::err_atmd_mess.trimmed()) + ". Unable to set charges");
        return;
    }
    // Both arrays are sized for the worst case, in which no two cell atoms coincide and there are
    // as many sites as cell atoms. Index 0 is unused.
    std::vector<int> site_of(static_cast<std::size_t>(ncell) + 1, 0);
    std::vector<float> site_occ(static_cast<std::size_t>(ncell) + 1, 0.0f);
    int nsites = 0;
    for (int i = 1; i <= n; ++i)
        for (int c = first_cell[static_cast<std::size_t>(i)]; c < first_cell[static_cast<std::size_t>(i) + 1]; ++c) {
            int found = 0;
            // The first matching site wins, and a site keeps the position of the atom that opened
            // it. Later members are compared with that position, not with a running mean, so the
            // order of the atoms can decide borderline cases.
            for (int s = 1; s <= nsites && found == 0; ++s) {
                bool same = true;
                for (long m = 1; m <= 3; ++m) {
                    float d = std::fabs(run.cell_atoms.xyz(m, c) - run.sites.xyz(m, s));
                    // Removes whole lattice translations from the difference. For 0.998 and 0.003
                    // the difference is 0.995, the nearest integer is 1, and 0.005 remains, which
                    // is the same site.
                    d = std::fabs(d - std::nearbyint(d));
                    // Written as a negated less-than so that a NaN coordinate counts as different
                    // and opens its own site.
                    if (!(d < 0.01f)) same = false;
                }
                if (same) found = s;
            }
            if (found == 0) {
                found = ++nsites;
                for (long m = 1; m <= 3; ++m) run.sites.xyz(m, found) = run.cell_atoms.xyz(m, c);
            }
            site_of[static_cast<std::size_t>(c)] = found;
            // Total occupancy of the site, later the divisor of its mean charge. Atoms sharing a
            // position with occupancies 0.25 and 0.75 give 1.0.
            site_occ[static_cast<std::size_t>(found)] += atoms.atoms(i).occ;
        }
    run.sites.nat = nsites;

    // ---- phase 2: elements and anion candidates ----
    scatt::set_chem_info();
    bvp::set_oxidation_states_table();
    bvp::set_common_oxidation_states_table();
    std::vector<element_entry> elements;
    std::vector<int> element_of(static_cast<std::size_t>(n) + 1, 0), candidate(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        atom_type& at = atoms.atoms(i);
        std::string sym(2, ' ');
        int z = 0;
        scatt::get_chemsymb(at.chem_symbol.view(), sym, z);
        // Besides rejecting unknown symbols, this keeps z within the range used to index the
        // oxidation-state table further down.
        if (z < 1 || z > bvp::n_elements_states) {
            fail(" => Unknown chemical element of atom: " + at.label.trimmed() + " (symbol \"" +
                 at.chem_symbol.trimmed() + "\"). Unable to set charges");
            return;
        }
        // The symbol returned by the lookup replaces the one supplied. The element search below
        // compares this form, so different spellings that the lookup resolves to one symbol share
        // an entry.
        at.chem_symbol = sym;
        at.z = z;
        int e = 0;
        for (std::size_t k = 0; k < elements.size() && e == 0; ++k)
            if (elements[k].symbol == at.chem_symbol.view()) e = static_cast<int>(k) + 1;
        if (e == 0) {
            element_entry ent;
            ent.symbol = std::string(at.chem_symbol.view());
            ent.z = z;
            elements.push_back(ent);
            e = static_cast<int>(elements.size());
        }
        element_of[static_cast<std::size_t>(i)] = e;
        // One negative state anywhere in the row is enough to make the atom a candidate; whether
        // it really acts as an anion is settled in phase 3 from its first neighbour.
        for (long r = 1; r <= bvp::n_oxstates; ++r)
            if (bvp::oxstates_table(r, z) < 0) candidate[static_cast<std::size_t>(i)] = -1;
    }
    const int nel = static_cast<int>(elements.size());
    write_fmt(lun, "(a,i2)", " => Number of elements found: ", nel);
    write_line(lun, "");
    write_line(lun, " => Searching ions that can be anions....");
    write_line(lun, "");
    dashes(lun, 16);
    write_line(lun, "    Anion candidates");
    dashes(lun, 16);
    bool any_candidate = false;
    for (int i = 1; i <= n; ++i) {
        const bool cand = candidate[static_cast<std::size_t>(i)] == -1;
        any_candidate = any_candidate || cand;
        write_line(lun, "    " + a4(atoms.atoms(i).label.view().substr(0, 4)) + std::string(9, ' ') + (cand ? "YES" : " NO"));
    }
    dashes(lun, 16);
    write_line(lun, "");
    // A normal end, not a failure: err_char stays false. An empty atom list also comes through
    // here, since it yields no candidate.
    if (nel == 1 || !any_candidate) {
        for (int i = 1; i <= n; ++i) atoms.atoms(i).charge = 0.0f;
        write_line(lun, "");
        if (nel == 1) {
            write_line(lun, " => This is an element. All charges are have been set to zero");
        } else {
            write_line(lun, " => No anions candidates have been found");
            write_line(lun, "    All charges have been set to zero");
        }
        return;
    }

    // ---- phase 3: first neighbours and roles ----
    geo::calc_dist_angle(4.0f, 0.0f, cell, spg, atoms);
    // A search that stopped (a record it cannot size, an atom with more
    // neighbours than its record holds) leaves the neighbours missing or
    // cut short: no first neighbour would be the true one.
    if (geo::err_geom) {
        fail(std::string(geo::err_geom_mess.trimmed()) + ". Unable to set charges");
        return;
    }
    write_line(lun, " => Computing first neighbor distance, needed to define cations and anions...");
    write_line(lun, "");
    dashes(lun, 23);
    write_line(lun, "    First neighbor distance");
    dashes(lun, 23);
    // This refers to the shared record of the geometry module, not to a copy. It describes this
    // structure because calc_dist_angle has just run, and another call of that routine would
    // change what is read here.
    const geo::coordination_type& ci = geo::coord_info;
    std::vector<int> first(static_cast<std::size_t>(n) + 1, 0), role(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        float dmin = 1.0e8f;
        int nb = 0;
        // Slots holding atom number 0 are empty and skipped. The strict comparison keeps the
        // earliest slot when several neighbours are equally near, so the slot order decides which
        // of them sets the role.
        for (int s = 1; s <= ci.max_coord; ++s) {
            if (ci.neigh_atom(s, i) == 0) continue;
            if (ci.neigh_dist(s, i) < dmin) {
                dmin = ci.neigh_dist(s, i);
                nb = ci.neigh_atom(s, i);
            }
        }
        // Without a neighbour within the search distance there is nothing to compare
        // electronegativities with, so the atom can get no role.
        if (nb == 0) {
            fail(" => Error! Coordination for atom: " + std::string(atoms.atoms(i).chem_symbol.view()) +
                 " is zero. Increase Dmax!");
            return;
        }
        first[static_cast<std::size_t>(i)] = nb;
        write_fmt(lun, "(4x,a4,2x,a4,7x,f6.3)", atoms.atoms(i).label.view().substr(0, 4),
                  atoms.atoms(nb).label.view().substr(0, 4), dmin);
    }
    dashes(lun, 23);
    write_line(lun, "");

    bvp::set_pauling_electronegativity();
    for (int i = 1; i <= n; ++i) {
        const int nb = first[static_cast<std::size_t>(i)];
        // In a sulfate, S has O as first neighbour; O is a candidate and 3.44 exceeds 2.58, so S
        // becomes a cation. Seen from O, the neighbour S is less electronegative and O stays an
        // anion. Equal electronegativities do not make a cation, so two like candidates both
        // become anions and are caught by the pair check below.
        const bool cation = candidate[static_cast<std::size_t>(i)] == 0 ||
                            (candidate[static_cast<std::size_t>(nb)] == -1 &&
                             bvp::paulingx(atoms.atoms(nb).z) > bvp::paulingx(atoms.atoms(i).z));
        role[static_cast<std::size_t>(i)] = cation ? 1 : -1;
    }
    write_line(lun, " => Anion / Cation assignment....");
    write_line(lun, "");
    dashes(lun, 16);
    write_line(lun, "    Anions / Cations");
    dashes(lun, 16);
    for (int i = 1; i <= n; ++i)
        write_line(lun, "    " + a4(atoms.atoms(i).label.view().substr(0, 4)) + std::string(6, ' ') +
                            (role[static_cast<std::size_t>(i)] == 1 ? "CATION" : " ANION"));
    dashes(lun, 16);
    write_line(lun, "");
    // The whole list is scanned before failing, so the output names every offending pair. Two
    // atoms that are each other's first neighbour are reported twice, once from each side.
    bool pair_error = false;
    for (int i = 1; i <= n; ++i) {
        const int nb = first[static_cast<std::size_t>(i)];
        if (role[static_cast<std::size_t>(i)] != role[static_cast<std::size_t>(nb)]) continue;
        pair_error = true;
        write_line(lun, " => Error! The pair " + atoms.atoms(i).label.trimmed() + "-" + atoms.atoms(nb).label.trimmed() +
                            (role[static_cast<std::size_t>(i)] == 1 ? " is a CATION-CATION pair" : " is an ANION-ANION pair"));
    }
    if (pair_error) {
        fail(" => Error in first-neighbor:  Cation-Cation or Anion-Anion first-neighbor pairs have been found");
        return;
    }
    // Valences are chosen per element, not per atom, so the atoms of an element must agree on the
    // sign. Ammonium nitrate breaks this: N next to H comes out as an anion, N next to O as a
    // cation.
    bool element_error = false;
    for (int e = 1; e <= nel; ++e) {
        int head = 0;
        for (int j = 1; j <= n; ++j) {
            if (element_of[static_cast<std::size_t>(j)] != e) continue;
            if (head == 0) {
                // The first atom of the element sets its role, and the later ones are compared
                // with that atom.
                head = j;
                elements[static_cast<std::size_t>(e - 1)].role = role[static_cast<std::size_t>(j)];
            } else if (role[static_cast<std::size_t>(j)] != role[static_cast<std::size_t>(head)]) {
                element_error = true;
                write_fmt(lun, "(a,i4,a,i4,a)", " => Error! Atom ", head, " and Atom ", j,
                          " must be both cations or anions");
            }
        }
    }
    if (element_error) {
        fail(" => Error in element:  Cations and anions found for an element");
        return;
    }

    // ---- phase 4: oxidation-state lists ----
    for (element_entry& e : elements) {
        for (long r = 1; r <= bvp::n_oxstates; ++r) {
            const int v = bvp::oxstates_table(r, e.z);
            if (v == 0) break;
            if ((v > 0 && e.role == 1) || (v < 0 && e.role == -1)) e.valences.push_back(v);
        }
        if (e.valences.empty()) e.valences.push_back(0);
    }
    write_line(lun, " => Extracting valences from Oxidation States Table....");
    write_line(lun, "");
    dashes(lun, 46);
    write_line(lun, "    Ion, Usual / (Reported) valences");
    dashes(lun, 46);
    for (element_entry& e : elements) {
        // For oxygen just the first listed state of its role is tried, which shortens the search.
        // The list already has at least one entry, so resize can only cut it.
        if (e.z == 8) e.valences.resize(1);
        std::string line = "    " + a4(e.symbol);
        for (int v : e.valences)
            line += is_usual(e.z, static_cast<float>(v)) ? "   " + format("(i2)", v) + " " : "  (" + format("(i2)", v) + ")";
        // One record: the blank after the last value is not written.
        if (line.back() == ' ') line.pop_back();
        write_line(lun, line);
    }
    dashes(lun, 46);
    write_line(lun, "");
    write_line(lun, " => Searching for combinations that fulfill the electroneutrality rule...");
    write_line(lun, "");

    // ---- phase 5: electroneutral combinations ----
    long long ncomb = 1;
    for (const element_entry& e : elements) {
        ncomb *= static_cast<long long>(e.valences.size());
        // Checked after each factor, so the product is within the limit before the next
        // multiplication and cannot grow unnoticed through a long element list.
        if (ncomb > max_charge_combinations) {
            fail(" => Too many combinations of oxidation states (more than " +
                 std::to_string(max_charge_combinations) + "). Unable to set charges");
            return;
        }
    }
    // The combinations in lexicographic order of the valence counters, the
    // first element slowest.
    auto combination = [&](long long c, std::vector<float>& v) {
        // Reads c as a number with one digit per element, whose base is the length of that
        // element's list. With lists of 2 and 3 states, c = 4 gives digit 4 % 3 = 1 for the second
        // element and then 4 / 3 = 1 for the first, so both take their second state.
        v.assign(static_cast<std::size_t>(nel), 0.0f);
        for (int e = nel - 1; e >= 0; --e) {
            const long long len = static_cast<long long>(elements[static_cast<std::size_t>(e)].valences.size());
            v[static_cast<std::size_t>(e)] =
                static_cast<float>(elements[static_cast<std::size_t>(e)].valences[static_cast<std::size_t>(c % len)]);
            c /= len;
        }
    };
    std::vector<solution> sols;
    std::vector<float> v;
    for (long long c = 0; c < ncomb; ++c) {
        combination(c, v);
        float sum = 0.0f;
        // The weight is occ alone and mult is not applied, so occ must already be proportional to
        // the number of atoms in the cell. With weights 2 for Fe and 3 for O, the states +3 and -2
        // give 6 - 6 = 0 and the combination is kept.
        for (int i = 1; i <= n; ++i) sum += atoms.atoms(i).occ * v[static_cast<std::size_t>(element_of[i] - 1)];
        if (std::fabs(sum) < neutrality_tol) sols.push_back({v, 0, 0, 0.0});
    }
    if (sols.empty()) {
        write_line(lun, "    No solution found with integer valences ");
        write_line(lun, "    Trying solutions with non-integer valences (mixed valence)");
        write_line(lun, "");
        int ntr = 0;
        // The rank serves as a flag below, where zero means that the element must keep an integer
        // state.
        for (element_entry& e : elements)
            if (transition_or_rare_earth(e.z)) e.transition = ++ntr;
        if (ntr == 0) {
            fail(" => No transition / earth-rare ion found. Unable to set charges");
            return;
        }
        // One element at a time is released from its integer states while the others run through
        // theirs. With occupancies 3 for Fe and 4 for O at -2, rest is -8 and total is 3, so Fe
        // takes 8/3 = 2.667. The state that combination() gave to the released element is
        // overwritten, so each of its listed states yields the same solution again.
        for (int t = 1; t <= nel; ++t) {
            if (elements[static_cast<std::size_t>(t - 1)].transition == 0) continue;
            for (long long c = 0; c < ncomb; ++c) {
                combination(c, v);
                float total = 0.0f, rest = 0.0f;
                for (int i = 1; i <= n; ++i) {
                    const int e = element_of[static_cast<std::size_t>(i)];
                    if (e == t)
                        total += atoms.atoms(i).occ;
                    else
                        rest += atoms.atoms(i).occ * v[static_cast<std::size_t>(e - 1)];
                }
                v[static_cast<std::size_t>(t - 1)] = -(rest / total);
                sols.push_back({v, 0, 0, 0.0});
            }
        }
        if (sols.empty()) {
            fail(" => No solution found. Unable to set charges");
            return;
        }
    }

    // ---- phase 6: penalties, selection, order, energies ----
    for (solution& s : sols)
        for (int e = 1; e <= nel; ++e) {
            const element_entry& el = elements[static_cast<std::size_t>(e - 1)];
            const float val = s.valence[static_cast<std::size_t>(e - 1)];
            if (is_usual(el.z, val)) continue;
            ++s.unusual;
            // Stays at 100 when the common table has no state with the sign of the role, which
            // puts such a solution far down the ranking.
            int best = 100;
            bool any = false;
            for (long r = 1; r <= bvp::n_common_oxstates; ++r) {
                const int c = bvp::common_oxstates_table(r, el.z);
                if (c == 0) break;
                if ((c > 0) != (el.role == 1)) continue;
                // Truncation drops the fractional part: 2.667 against a common 3 costs 0, while 6
                // against 3 costs 3. The mixed valences are therefore not penalised for being
                // fractional as such.
                const int dist = static_cast<int>(std::trunc(std::fabs(val - static_cast<float>(c))));
                best = any ? std::min(best, dist) : dist;
                any = true;
            }
            s.penalty += best;
        }
    write_fmt(lun, "(4x,i10,a)", static_cast<int>(sols.size()), " solutions found");
    write_fmt(lun, "(4x,i10,a)",
              static_cast<int>(std::count_if(sols.begin(), sols.end(), [](const solution& s) { return s.unusual == 0; })),
              " solutions with usual formal charges (penalty = 0)");
    write_line(lun, "");
    // The filter has to come after the penalties and before the energies. It can still leave more
    // than the limit if many solutions share the minimum.
    if (sols.size() > static_cast<std::size_t>(many_solutions)) {
        write_line(lun, "    number of solutions too large");
        write_line(lun, "    work only with solutions with the minimum penalty");
        write_line(lun, "");
        int pmin = sols.front().penalty;
        for (const solution& s : sols) pmin = std::min(pmin, s.penalty);
        std::vector<solution> kept;
        for (solution& s : sols)
            if (s.penalty == pmin) kept.push_back(std::move(s));
        sols.swap(kept);
    }
    // Stable order by penalty (adjacent exchanges keep equal penalties in order).
    std::stable_sort(sols.begin(), sols.end(), [](const solution& x, const solution& y) { return x.penalty < y.penalty; });

    write_line(lun, " => Computing energies...");
    write_line(lun, "");
    mat3_sp lattice;
    for (long r = 1; r <= 3; ++r)
        for (long c = 1; c <= 3; ++c) lattice(r, c) = cell.Cr_Orth_cel(r, c);
    for (solution& s : sols) {
        // Charges are accumulated below, so the values of the previous solution have to be cleared
        // first. Positions and site numbering stay the same for all solutions.
        for (int st = 1; st <= nsites; ++st) run.sites.charge(st) = 0.0f;
        for (int i = 1; i <= n; ++i) {
            const float q = s.valence[static_cast<std::size_t>(element_of[static_cast<std::size_t>(i)] - 1)];
            for (int c = first_cell[static_cast<std::size_t>(i)]; c < first_cell[static_cast<std::size_t>(i) + 1]; ++c) {
                const int st = site_of[static_cast<std::size_t>(c)];
                // Gives the site the occupancy-weighted mean of its ions. A site with 0.25 of a +3
                // ion and 0.75 of a +2 ion gets 0.75 + 1.5 = 2.25. Dividing by the occupied part
                // means that a lone ion at occupancy 0.5 still counts with its full charge.
                run.sites.charge(st) += q * atoms.atoms(i).occ / site_occ[static_cast<std::size_t>(st)];
            }
        }
        ewald(lattice, cell.cell_vol, run.sites, s.energy);
    }
    // Within each run of equal penalty, ascending energy (stable).
    for (std::size_t j = 0; j < sols.size();) {
        std::size_t k = j;
        while (k < sols.size() && sols[k].penalty == sols[j].penalty) ++k;
        std::stable_sort(sols.begin() + static_cast<long>(j), sols.begin() + static_cast<long>(k),
                         [](const solution& x, const solution& y) { return x.energy < y.energy; });
        j = k;
    }

    // ---- phase 7: report and final charges ----
    const std::string rule = std::string(5, ' ') + std::string(static_cast<std::size_t>(9 * nel), '-') + std::string(21, '-');
    write_line(lun, rule);
    std::string head;
    for (const element_entry& e : elements) head += std::string(5, ' ') + a4(e.symbol);
    write_line(lun, head + "  Energy (eV/atom) Penalty");
    write_line(lun, rule);
    for (const solution& s : sols) {
        std::string line = "    ";
        for (int e = 0; e < nel; ++e) line += format("(f5.2)", s.valence[static_cast<std::size_t>(e)]) + "    ";
        line += "     " + format("(f8.3,i9)", s.energy, s.penalty);
        write_line(lun, line);
    }
    write_line(lun, rule);
    write_line(lun, "");
    // Solutions are compared with the best one, not with their predecessor, so small steps do not
    // add up. Because of the sorting, the matches are the first neq entries, and the averaging
    // loop below depends on that. Energies -10.0005, -10.0000 and -9.9900 at equal penalty give
    // neq = 2.
    int neq = 1;
    for (std::size_t k = 1; k < sols.size(); ++k)
        if (sols[k].penalty == sols[0].penalty && std::fabs(sols[k].energy - sols[0].energy) < energy_equivalence) ++neq;
    if (neq > 1) {
        write_fmt(lun, "(5x,i2,a)", neq, " equivalent solutions found.");
        write_line(lun, "        final solution = average of equivalent solutions");
        write_line(lun, "");
    }
    bool non_integer = false;
    for (int i = 1; i <= n; ++i) {
        const int e = element_of[static_cast<std::size_t>(i)];
        float q = 0.0f;
        // The neutrality sum is linear in the valences, so the mean of neutral solutions is
        // neutral too. It need not be an integer: states 2 and 3 in two equivalent solutions give
        // 2.5.
        for (int k = 0; k < neq; ++k) q += sols[static_cast<std::size_t>(k)].valence[static_cast<std::size_t>(e - 1)];
        q /= static_cast<float>(neq);
        atoms.atoms(i).charge = q;
        // Tests the averaged charge, so the notice appears for a mixed valence as well as for a
        // mean of different integer solutions. The margin keeps rounding of the division from
        // raising it.
        if (std::fabs(std::fabs(q) - std::round(std::fabs(q))) > integer_tol) non_integer = true;
    }
    if (non_integer) {
        write_line(lun, " => WARNING: Non-integer valences found");
        write_line(lun, "");
    }
}

}  // namespace krsl_bvs_energy_calc
