// krsl_bvs_energy_calc: the record of a structure's atoms and species, the
// bond-valence pair tables and the error pair.
#include "bond_valence/KRSL_BVS_Energy_Calc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_bvs_energy_calc {

namespace bvp = krsl_bvspar;
namespace ktr = krsl_text_records;
namespace scatt = krsl_scattering_chemical_tables;
namespace su = krsl_string_utilities;

// Records a failure without stopping anything: the routines here call it and return at once, and
// their callers test err_conf. A later call replaces the earlier message.
void set_err_conf(std::string_view message) {
    err_conf = true;
    err_conf_mess = message;
}

namespace {

// Rounds to the nearest whole number, with halves going away from zero: 2.5 gives 3 and -0.5 gives
// -1. The charge tests in this file share it, so they agree on which atoms count as neutral.
long nint_long(float x) { return std::lround(static_cast<double>(x)); }

// Element part and signed charge of a key ("FE+3" -> "FE", 3; "O-2" -> "O", -2).
void split_key(std::string_view key, std::string& element, int& charge) {
    // Trimming matters because a key shorter than its fixed length may carry trailing blanks.
    // Without a sign the whole text is the element and the charge is 0; a sign with no digit
    // behind it also gives 0. Only one digit is read, which is enough for keys built by
    // species_key.
    const std::string k = ktr::trim(key);
    std::size_t p = k.find('+');
    if (p == std::string::npos) p = k.find('-');
    element = p == std::string::npos ? k : k.substr(0, p);
    charge = 0;
    if (p != std::string::npos && p + 1 < k.size() && k[p + 1] >= '0' && k[p + 1] <= '9') {
        charge = k[p + 1] - '0';
        if (k[p] == '-') charge = -charge;
    }
}

// True when the d0 table is allocated and all three tables hold n x n elements. complete_table
// asks this first, since writing a pair into tables of another size would end the program in the
// array check.
bool tables_sized(int n) {
    return n > 0 && bvp::table_d0.allocated() && bvp::table_d0.size() == static_cast<long>(n) * n &&
           bvp::table_b.size() == static_cast<long>(n) * n && bvp::table_ref.size() == static_cast<long>(n) * n;
}

// Writes both (i, j) and (j, i), so the tables stay symmetric and a reader may give the two
// species in either order.
void set_pair(int i, int j, float d0, float b, int ref) {
    bvp::table_d0(i, j) = d0;
    bvp::table_d0(j, i) = d0;
    bvp::table_b(i, j) = b;
    bvp::table_b(j, i) = b;
    bvp::table_ref(i, j) = ref;
    bvp::table_ref(j, i) = ref;
}

}  // namespace

void init_err_conf() {
    err_conf = false;
    err_conf_mess.clear();
}

void allocate_atoms_conf_list(int n, atoms_conf_list_type& a) {
    // A negative count is treated as zero, leaving an allocated but empty atom list.
    a.natoms = n > 0 ? n : 0;
    a.n_species = a.n_anions = a.n_cations = 0;
    a.n_atoms_ucell = 0.0f;
    a.tol = 20.0f;
    // An array shorter than n is allocated again, so that no atom is written past it.
    if (a.atom.allocated() && a.atom.size() < a.natoms) a.atom.deallocate();
    // An array that is already long enough is kept, so it may hold more elements than natoms.
    // Loops must therefore run to a.natoms and not to the size of the array.
    if (!a.atom.allocated()) a.atom.allocate(1, a.natoms);
    for (int i = 1; i <= a.natoms; ++i) krsl_atom_typedef::init_atom_type(a.atom(i));
}

void deallocate_atoms_conf_list(atoms_conf_list_type& a) {
    // The test on allocated() makes a second call harmless.
    if (a.atom.allocated()) a.atom.deallocate();
    a.natoms = a.n_species = a.n_anions = a.n_cations = 0;
}

// Builds the text that identifies a species, such as "FE+3" from "Fe" and 3.0. It returns false
// and leaves key untouched when the rounded charge is 0 or has more than one digit.
bool species_key(std::string_view chem_symbol, float charge, fstring<4>& key) {
    const long q = nint_long(charge);
    if (q == 0 || q < -9 || q > 9) return false;
    std::string text = su::u_case(chem_symbol.substr(0, std::min<std::size_t>(2, chem_symbol.size())));
    // A one-letter symbol is padded to two characters, so the sign always lands in the third
    // place: oxygen with charge -2 gives "O -2" before pack_string is applied.
    text.resize(2, ' ');
    text += q > 0 ? '+' : '-';
    // One digit is certain here because the range was tested above; together with the symbol and
    // the sign it fills the four characters of the key.
    text += static_cast<char>('0' + (q > 0 ? q : -q));
    key = su::pack_string(text);
    return true;
}

void get_soft_covalent_radius(std::string_view nam, float& radius) {
    radius = 0.0f;
    // The property table is loaded on first use, so callers need not prepare it.
    if (!bvp::ap_table.allocated()) bvp::set_atomic_properties();
    const int k = bvp::find_ap_row(ktr::trim_view(nam));
    if (k > 0) radius = bvp::ap_table(k).soft_covalent_radius;
    // Catches both a name with no row, where radius is still 0, and a row whose value is
    // practically zero; the ordinary covalent radius is then used.
    if (radius < 0.01f) radius = scatt::get_covalent_radius(nam);
}

// Works in passes: occupations, collection of distinct keys, sorting and numbering, radii, and
// last the species index of each atom. An error returns at once, so after a failure the
// occupations may be updated while the species list is still the old one.
void species_on_list(atoms_conf_list_type& a, std::optional<int> gen_mult, std::optional<float> tol, bool covalent,
                     std::optional<bool> soft) {
    init_err_conf();
    // An empty list is not an error: the error pair has just been cleared and stays so.
    if (a.natoms <= 0) return;
    if (tol) a.tol = *tol;

    // Relative occupations: each atom's chemical occupation, occ x gen_mult / mult.
    a.n_atoms_ucell = 0.0f;
    for (int i = 1; i <= a.natoms; ++i) {
        atom_type& at = a.atom(i);
        float f = 1.0f;
        if (gen_mult) {
            // The multiplicity is a divisor below, so zero or less is refused. It is tested only
            // when gen_mult is given, because otherwise the factor stays 1.
            if (at.mult <= 0) {
                set_err_conf(" The Atom " + std::string(at.label.view()) + "has no site multiplicity");
                return;
            }
            f = static_cast<float>(*gen_mult) / static_cast<float>(at.mult);
        }
        // With occ 0.5, mult 4 and a general multiplicity of 8, f is 2 and the stored occupation
        // 1.0; the atom then adds 1.0 * 4 = 4 to the cell total.
        at.free_values(1) = at.occ * f;
        at.free_values(2) = at.occ_sigma * f;
        a.n_atoms_ucell += at.free_values(1) * static_cast<float>(at.mult);
    }
    if (soft && !bvp::ap_table.allocated()) bvp::set_atomic_properties();

    std::vector<std::string> cations, anions;
    for (int i = 1; i <= a.natoms; ++i) {
        const atom_type& at = a.atom(i);
        fstring<4> key;
        if (!species_key(at.chem_symbol.view(), at.charge, key)) {
            // species_key fails for two reasons, so the rounded charge is looked at again to
            // choose the message.
            if (nint_long(at.charge) == 0)
                set_err_conf(" The Atom " + std::string(at.label.view()) + "has not charge");
            else
                set_err_conf(" The Atom " + std::string(at.label.view()) + "has a charge outside -9 to +9");
            return;
        }
        // The sign of the rounded charge decides the group. It cannot be zero here, as species_key
        // has already refused that.
        std::vector<std::string>& group = nint_long(at.charge) > 0 ? cations : anions;
        const std::string k(key.view());
        if (std::find(group.begin(), group.end(), k) == group.end()) {
            group.push_back(k);
            if (static_cast<int>(cations.size() + anions.size()) >= max_species) break;
        }
    }
    // Sorting makes the numbering independent of the order of the atoms. Cations take 1..n_cations
    // and anions follow: Fe+3, O-2 and Ca+2 become CA+2, FE+3 and O-2 with numbers 1, 2 and 3. The
    // pair tables rely on this split.
    std::sort(cations.begin(), cations.end());
    std::sort(anions.begin(), anions.end());
    a.n_cations = static_cast<int>(cations.size());
    a.n_anions = static_cast<int>(anions.size());
    a.n_species = a.n_cations + a.n_anions;

    a.species.deallocate();
    a.radius.deallocate();
    a.species.allocate(1, a.n_species);
    a.radius.allocate(1, a.n_species, 0.0f);
    for (int j = 1; j <= a.n_cations; ++j) a.species(j) = cations[static_cast<std::size_t>(j - 1)];
    // Anion j goes to place n_cations + j, directly after the last cation.
    for (int j = 1; j <= a.n_anions; ++j) a.species(a.n_cations + j) = anions[static_cast<std::size_t>(j - 1)];

    for (int j = 1; j <= a.n_species; ++j) {
        std::string element;
        int charge = 0;
        split_key(a.species(j).view(), element, charge);
        float r = 0.0f;
        if (j <= a.n_cations) {
            if (covalent) {
                if (soft && *soft)
                    get_soft_covalent_radius(a.species(j).view(), r);
                else
                    r = scatt::get_covalent_radius(element);
            } else {
                r = scatt::get_ionic_radius(element, charge);
            }
            // A cation for which the lookup gives practically nothing gets 0.8, so no cation is
            // left with a zero radius.
            if (r < 0.01f) r = 0.8f;
        } else {
            // An anion that is not in the internal list has index 0 and keeps the radius 0; unlike
            // the cations, it gets no substitute value.
            const int k = bvp::bvs_anion_index(a.species(j).view());
            if (k > 0) {
                if (covalent) {
                    if (soft)
                        get_soft_covalent_radius(a.species(j).view(), r);
                    else
                        r = scatt::get_covalent_radius(element);
                } else {
                    r = bvp::bvs_anions_rion(k);
                }
            }
        }
        a.radius(j) = r;
    }

    // The index needs a second pass over the atoms because the numbers are fixed only after
    // sorting. The key is built again in the same way, so equal species match.
    for (int i = 1; i <= a.natoms; ++i) {
        atom_type& at = a.atom(i);
        fstring<4> key;
        if (!species_key(at.chem_symbol.view(), at.charge, key)) continue;
        for (int j = 1; j <= a.n_species; ++j) {
            if (bvp::same_key(a.species(j).view(), key.view())) {
                at.ind(1) = j;
                break;
            }
        }
    }
}

// Reads lines of the form cation, anion, d0 and optional b into the pair tables, which must
// already be sized for this list. Lines are applied in order, so a repeated pair keeps its last
// values, and those read before a bad line stay in force. The error pair is not cleared here;
// set_table_d0_b does that before calling.
void complete_table(const atoms_conf_list_type& a, int n_user_pars, ctext_array_view user_pars) {
    if (n_user_pars < 1) return;
    if (!tables_sized(a.n_species)) {
        set_err_conf("The bond-valence pair tables are not set for this atom list");
        return;
    }
    // The count given by the caller is limited to the lines really present in the view.
    const long n = std::min<long>(n_user_pars, user_pars.size());
    for (long line = 1; line <= n; ++line) {
        ktr::fixed_array1<fstring<10>, 1, 5> words;
        int nw = 0;
        su::getword(user_pars.get(line), words, nw);
        // Clears the flag of the string module, so that a complaint from getword does not linger;
        // the line is judged by its number of words instead.
        su::err_string = false;
        if (nw == 0) continue;
        if (nw < 3) {
            set_err_conf("Cation-Anion D0,b parameters must be provided");
            return;
        }
        int ic = 0, ia = 0;
        const std::string w1 = su::u_case(words(1).view().substr(0, 4));
        const std::string w2 = su::u_case(words(2).view().substr(0, 4));
        for (int j = 1; j <= a.n_species; ++j) {
            if (bvp::same_key(a.species(j).view(), w1)) ic = j;
            if (bvp::same_key(a.species(j).view(), w2)) ia = j;
        }
        if (ic == 0 || ia == 0) {
            set_err_conf("The given Cation or Anion cannot be found in the atom list");
            return;
        }
        // The two species may be written in either order. Since cations have the lower numbers,
        // the smaller index is the cation: ic = 3 and ia = 1 give p = 1 and q = 3.
        const int p = std::min(ic, ia), q = std::max(ic, ia);
        // If even the smaller index lies beyond the cations, both words name anions.
        if (p > a.n_cations) {
            set_err_conf("One of the given cations is not found in the atom list");
            return;
        }
        float d0 = 0.0f, b = 0.37f;  // a line without b takes the usual 0.37
        int st = ktr::read_free(words(3).view(), d0);
        if (st == 0 && nw > 3) st = ktr::read_free(words(4).view(), b);
        // Written as !(x > 0) so that a NaN is refused along with zero and negative numbers.
        if (st != 0 || !(d0 > 0.0f) || !(b > 0.0f)) {
            set_err_conf("Cation-Anion D0,b parameters must be positive numbers: " + ktr::trim(user_pars.get(line)));
            return;
        }
        set_pair(p, q, d0, b, 0);
    }
}

// Fills the tables in order of rising priority: start values, internal sets, then user lines,
// followed by a check that every cation-anion pair has parameters. It needs the species numbering
// made by species_on_list.
void set_table_d0_b(const atoms_conf_list_type& a, std::optional<int> n_user_pars, ctext_array_view user_pars,
                    bool soft) {
    init_err_conf();
    if (a.n_species <= 0) {
        set_err_conf(" The number of different species is zero, tables cannot be set");
        return;
    }
    const int n = a.n_species;
    bvp::table_d0.deallocate();
    bvp::table_b.deallocate();
    bvp::table_ref.deallocate();
    // The start value d0 = 0 marks a pair as not yet set, and the last check depends on it; b
    // alone could not show this because it starts at the usable 0.37.
    bvp::table_d0.allocate(1, n, 1, n, 0.0f);
    bvp::table_b.allocate(1, n, 1, n, 0.37f);
    bvp::table_ref.allocate(1, n, 1, n, 0);

    bvp::set_bvs_table();
    if (soft) bvp::set_sbvs_table();
    for (int i = 1; i <= a.n_cations; ++i) {
        const std::string_view key = a.species(i).view();
        const int srow = soft ? bvp::find_sbvs_row(key) : 0;
        const int row = bvp::find_bvs_row(key);
        if (srow == 0 && row == 0) {
            // A cation unknown to the internal sets is accepted only when user lines were
            // announced. Its pairs keep d0 = 0 for now, and the last check reports those the lines
            // did not fill.
            if (n_user_pars) continue;  // left to the user lines, applied below
            set_err_conf(" Cation not found on the internal list: " + std::string(key));
            return;
        }
        for (int j = a.n_cations + 1; j <= n; ++j) {
            const int k = bvp::bvs_anion_index(a.species(j).view());
            if (k == 0) {
                set_err_conf(" Anion not found on the internal list: " + std::string(a.species(j).view()));
                return;
            }
            // A soft cation takes each pair from the soft set; a pair that set
            // leaves empty falls back to the bond-valence set.
            if (srow > 0 && bvp::cell_filled(bvp::sbvs_table(srow), k)) {
                const bvp::sbvs_par_type& r = bvp::sbvs_table(srow);
                set_pair(i, j, r.d0(k), r.b_par(k), r.refnum(k));
            } else if (row > 0 && bvp::cell_filled(bvp::bvs_table(row), k)) {
                const bvp::bvs_par_type& r = bvp::bvs_table(row);
                set_pair(i, j, r.d0(k), r.b_par(k), r.refnum(k));
            }
        }
    }
    // User lines last: they win over the tables.
    if (n_user_pars) {
        complete_table(a, *n_user_pars, user_pars);
        // The pair was cleared at the start, so a flag set here comes from complete_table, and its
        // message is passed on unchanged.
        if (err_conf) return;
    }
    // A pair without parameters would give a bond valence of zero silently.
    for (int i = 1; i <= a.n_cations; ++i) {
        // Only the cation-anion block is examined; pairs of two cations or two anions normally
        // keep d0 = 0 and are no error.
        for (int j = a.n_cations + 1; j <= n; ++j) {
            if (bvp::table_d0(i, j) > 0.0f && bvp::table_b(i, j) > 0.0f) continue;
            set_err_conf(" Bond-Valence parameters not found for pair: " + ktr::trim(a.species(i).view()) + "-" +
                         std::string(a.species(j).view()));
            return;
        }
    }
    bvp::deallocate_bvs_table();
    if (soft) bvp::deallocate_sbvs_table();
}

}  // namespace krsl_bvs_energy_calc
