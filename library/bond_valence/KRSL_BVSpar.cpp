// krsl_bvspar: species keys, reference texts, the set_ and deallocate_
// routines of the three bond-valence parameter sets and of the ion property
// table, and the searches by key.
#include "bond_valence/KRSL_BVSpar.h"

#include "bond_valence/KRSL_BVSpar_Data.h"

namespace krsl_bvspar {

namespace {

// A table keeps its storage when it is allocated already.
template <class T>
void ensure_rows(array1<T>& table, int rows) {
    // Rows start at 1, which leaves 0 free to mean "not found" in the searches. Old contents are
    // not cleared here, so the calling set_ routine has to overwrite every row itself.
    if (!table.allocated()) table.allocate(1, rows);
}

// Linear search shared by the four find_ routines. T needs a symb member, and rows must not exceed
// the extent the table was allocated with, because the loop trusts it.
template <class T>
int find_row(const array1<T>& table, int rows, std::string_view key) {
    // An unset table gives the same 0 as an unknown key, so a caller cannot tell the two apart;
    // the matching set_ routine has to run first.
    if (!table.allocated()) return 0;
    for (int k = 1; k <= rows; ++k)
        if (same_key(table(k).symb.view(), key)) return k;
    return 0;
}

}  // namespace

bool same_key(std::string_view a, std::string_view b) {
    // Running to the longer length lets extra characters count: "FE+" against "FE+3" compares a
    // blank with '3' at the fourth position and fails, while "O-2" against "O-2 " compares two
    // blanks and passes. Two empty keys are equal.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = i < a.size() ? a[i] : ' ';
        const char cb = i < b.size() ? b[i] : ' ';
        if (ca != cb) return false;
    }
    return true;
}

int bvs_anion_index(std::string_view key) {
    // The position doubles as the column of the bvs and sbvs rows: "CL-1" gives 3, "O-1" gives 13.
    // Columns start at 1, so a result of 0 must be ruled out before it is used as one.
    for (int j = 1; j <= n_bvs_anions; ++j)
        if (same_key(bvs_anions(j).view(), key)) return j;
    return 0;
}

// Authors are given where the publication is known to this code; the other
// texts name the source, its year and the note that goes with it.
const fixed_array1<fstring<80>, 0, 36> references{
    "Unknown  (provided by the user)",
    "I.D.Brown and D.Altermatt, Acta Cryst. B41, 244-247 (1985) (empirical)",
    "N.E.Brese and M.O'Keeffe, Acta Cryst. B47, 192-197 (1991) (extrapolated)",
    "S.Adams, Acta Cryst. B57, 278-287 (2001) (includes second neighbours)",
    "Inorg. Chim. Acta, 232, 161-165 (1995)",
    "Private communication (first correspondent)",
    "Inorg. Chem. 23, 4506-4508 (1984)",
    "Inorg. Chem. 36, 4888-4890 (1997)",
    "Inorg. Chem. 37, 2086-2088 (1998)",
    "Inorg. Chem. 37, 4149-4151 (1998)",
    "W.Liu and H.H.Thorp, Inorg. Chem. 32, 4102-4105 (1993)",
    "Inorg. Chem. 36, 3394-3397 (1997)",
    "Acta Cryst. B56, 455-465 (1999)",
    "Chinese Sci. Bul. 47, 978-980 (2002)",
    "Ark. Kemi 21, 471 (1963); Acta Cryst. B31, 2294 (1975)",
    "Monatshefte Chem. 106, 779 (1975)",
    "W.H.Zachariasen, J. Less Common Metals 62, 1 (1978)",
    "S.V.Krivovichev and I.D.Brown, Z. Krist. 216, 245 (2001)",
    "P.C.Burns, R.C.Ewing and F.C.Hawthorne, Can. Miner. 35, 1551-1570 (1997)",
    "Acta Cryst. B56, 565-569 (2000)",
    "J. Amer. Chem. Soc. 118, 11555 (1996)",
    "Inorg. Chem. 38, 1031-1034 (1999)",
    "Inorg. Chem. 38, 3926-3930 (1999)",
    "Inorg. Chem. 39, 2065-2068 (2000)",
    "Structure and Bonding 93, 1-66 (1999)",
    "J. Phys. Chem. A 103, 4752-4754 (1999)",
    "Solid State Sci. 2, 383-387 (2000)",
    "Polyhedron 20, 2137 (2001)",
    "Inorg. Chem. 42, 118-121 (2002)",
    "J. Solid State Chem. 165, 48-55 (2002)",
    "Acta Cryst. B60, 174-178 (2004)",
    "Z. Krist. 219, 267-271 (2004)",
    "Private communication (second correspondent)",
    "S.Adams and R.P.Rao, Phys. Status Solidi A 208, No. 8, 1746-1753 (2011)",
    "S.Adams, Structure and Bonding 158, 91-128 (2013), eds. Brown and Poeppelmeier",
    "Solid State Ionics 168, 281-290 (2004)",
    "H.Chen and S.Adams, IUCrJ 4, 614-625 (2017)"};

// Works in two passes: every row is first reset to empty cells, then the sparse list of filled
// cells is laid over it. The order matters, since the reset assigns whole rows and would wipe
// values already placed.
void set_bvs_table() {
    ensure_rows(bvs_table, bvs_rows);
    for (int k = 1; k <= bvs_rows; ++k) {
        bvs_par_type row;
        // The key array counts from 0 and the table from 1: row 1 takes key 0, row 247 takes key
        // 246.
        row.symb = data::bvs_keys[static_cast<std::size_t>(k - 1)];
        row.d0.fill(0.0f);
        // An empty cell thus has a positive b; only its d0 of 0 makes cell_filled reject it.
        row.b_par.fill(0.37f);
        // 0 is also the valid number of the text for user-provided values, so the reference cannot
        // show that a cell is empty.
        row.refnum.fill(0);
        bvs_table(k) = row;
    }
    // Row and column numbers in the data already count from 1 and are used unshifted.
    for (const data::bvs_cell_data& c : data::bvs_cells) {
        bvs_par_type& row = bvs_table(c.row);
        row.d0(c.col) = c.d0;
        row.b_par(c.col) = c.b;
        row.refnum(c.col) = c.ref;
    }
}

void set_sbvs_table() {
    ensure_rows(sbvs_table, sbvs_rows);
    for (int k = 1; k <= sbvs_rows; ++k) {
        sbvs_par_type row;
        row.symb = data::sbvs_keys[static_cast<std::size_t>(k - 1)];
        sbvs_table(k) = row;  // every value zero: empty cells
    }
    for (const data::sbvs_cell_data& c : data::sbvs_cells) {
        sbvs_par_type& row = sbvs_table(c.row);
        row.d0(c.col) = c.d0;
        row.b_par(c.col) = c.b;
        // Neither cn nor ctoff is looked at by cell_filled.
        row.cn(c.col) = c.cn;
        row.ctoff(c.col) = c.ctoff;
        row.refnum(c.col) = c.ref;
    }
}

void set_bvel_table() {
    ensure_rows(bvel_table, bvel_rows);
    for (int k = 1; k <= bvel_rows; ++k) {
        bvel_par_type row;
        row.symb = data::bvel_keys[static_cast<std::size_t>(k - 1)];
        bvel_table(k) = row;  // a row of zeros: no parameters
    }
    for (const data::bvel_row_data& c : data::bvel_rows) {
        bvel_par_type& row = bvel_table(c.row);
        // The subscript is fixed at 1 because the data carry no column number; a second anion
        // would need one in bvel_row_data.
        row.avcoor(1) = c.avcoor;
        row.rzero(1) = c.rzero;
        row.rcutoff(1) = c.rcutoff;
        row.dzero(1) = c.dzero;
        row.rmin(1) = c.rmin;
        row.alpha(1) = c.alpha;
        row.refnum(1) = c.ref;
    }
}

void deallocate_bvs_table() {
    if (bvs_table.allocated()) bvs_table.deallocate();
}
void deallocate_sbvs_table() {
    if (sbvs_table.allocated()) sbvs_table.deallocate();
}
void deallocate_bvel_table() {
    if (bvel_table.allocated()) bvel_table.deallocate();
}

int find_bvs_row(std::string_view key) { return find_row(bvs_table, bvs_rows, key); }
int find_sbvs_row(std::string_view key) { return find_row(sbvs_table, sbvs_rows, key); }
int find_bvel_row(std::string_view key) { return find_row(bvel_table, bvel_rows, key); }

bool cell_filled(const bvs_par_type& row, int col) { return row.d0(col) > 0.0f && row.b_par(col) > 0.0f; }
bool cell_filled(const sbvs_par_type& row, int col) { return row.d0(col) > 0.0f && row.b_par(col) > 0.0f; }
// Here col can only be 1, so a column from bvs_anion_index does not carry over to this set.
bool cell_filled(const bvel_par_type& row, int col) {
    return row.dzero(col) > 0.0f && row.rmin(col) > 0.0f && row.alpha(col) > 0.0f;
}

// One pass is enough because the ion list is dense, with entry k - 1 describing row k. Rows are
// filled in place, so a field added to the type must also be assigned here, or a repeated call
// leaves its old value standing.
void set_atomic_properties() {
    ensure_rows(ap_table, ap_rows);
    for (int k = 1; k <= ap_rows; ++k) {
        const data::ion_data& d = data::ions[static_cast<std::size_t>(k - 1)];
        atomic_properties_type& a = ap_table(k);
        a.atomic_number = d.atomic_number;
        a.symb = d.symb;
        a.oxidation_state = d.oxidation_state;
        a.default_oxidation_state = d.default_oxidation_state;
        a.atomic_mass = d.atomic_mass;
        a.principal_quantum_number = d.principal_quantum_number;
        a.group = d.group;
        a.block = d.block;
        a.soft_covalent_radius = d.soft_covalent_radius;
        a.softness = d.softness;
    }
}

void deallocate_ap_table() {
    if (ap_table.allocated()) ap_table.deallocate();
}

// The row number holds for ap_table only; the parameter sets have their own row counts and need
// their own search.
int find_ap_row(std::string_view key) { return find_row(ap_table, ap_rows, key); }

}  // namespace krsl_bvspar
