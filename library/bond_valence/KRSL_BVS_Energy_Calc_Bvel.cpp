// krsl_bvs_energy_calc: the bond-valence energy landscape.
//
//  - the Morse pair tables of a structure's species (set_table_bvel_params,
//    complete_table_bvel), from the energy-landscape set against oxide or
//    derived from the softness-sensitive bond-valence set and the ion
//    property table (S. Adams and R. Prasada Rao, Phys. Status Solidi A 208
//    (2011) 1746; H. Chen and S. Adams, IUCrJ 4 (2017) 614):
//        Rmin = (0.9185 + 0.2285 |sigma_c - sigma_a|) R0 - b ln(V / Nc),
//        D0 = c b^2 |V_c V_a| / (2 Rmin sqrt(n_c n_a))            (s and p block),
//        D0 = c b^2 sqrt(2 |V_c V_a|) / (Rmin sqrt(n_c n_a))      (d and f block),
//    c = 14.4 eV A, sigma the softnesses, V the oxidation states and n the
//    principal quantum numbers of cation and anion;
//  - the energy of a test ion at a point (calc_site_ene): the Morse
//    attraction D0 [(exp(alpha (Rmin - d)) - 1)^2 - 1] to every unlike ion and
//    the screened, shifted Coulomb repulsion q q' / sqrt(n n') (erfc(d/rho)/d -
//    erfc(R/rho)/R) of every like ion, rho = 0.74 (r + r'), within the cut-off R;
//  - that energy on a grid over the cell (calc_map_bvel), and the
//    bond-valence sum of the test ion on a grid (calc_map_bvs), each as a
//    text map and a VESTA grid file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_bvs_energy_calc {

namespace atd = krsl_atom_typedef;
namespace bvp = krsl_bvspar;
namespace geo = krsl_geometry_calc;
namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace su = krsl_string_utilities;
namespace vtk = krsl_export_vtk;

namespace {

using ktr::format;
using ktr::write_fmt;
using ktr::write_line;
using krsl_math_3d::vec3_sp;

// Turns a product of two charges in electron units over a distance in angstroms into eV.
// landscape_energy applies it once to the finished repulsion sum, not to each term.
constexpr float coulomb_factor = 14.399645f;
constexpr float screening = 0.74f;
// Floor in angstroms for a distance used as a divisor. A grid point may fall exactly on an atom,
// and without the floor erfc(d / rho) / d and (rn / d)^18 would divide by zero.
constexpr float smallest_distance = 0.0001f;

// Compares exact element counts, so tables built for a longer species list are refused as well as
// shorter ones. With 3 species each table must hold 9 elements. complete_table_bvel relies on this
// before it writes by species index.
bool bvel_tables_sized(int n) {
    const long nn = static_cast<long>(n) * n;
    return n > 0 && bvp::table_avcoor.allocated() && bvp::table_avcoor.size() == nn &&
           bvp::table_rzero.size() == nn && bvp::table_rcutoff.size() == nn && bvp::table_dzero.size() == nn &&
           bvp::table_rmin.size() == nn && bvp::table_alpha.size() == nn && bvp::table_ref.allocated() &&
           bvp::table_ref.size() == nn;
}

// Writes the pair at (i, j) and at (j, i), which keeps the tables symmetric. landscape_energy
// reads them with the test species as row, and that species may be a cation or an anion, so both
// halves must agree.
void store_bvel_pair(int i, int j, float nc, float r0, float cut, float d0, float rmin, float alpha, int ref) {
    for (int t = 0; t < 2; ++t) {
        const int p = t == 0 ? i : j, q = t == 0 ? j : i;
        bvp::table_avcoor(p, q) = nc;
        bvp::table_rzero(p, q) = r0;
        bvp::table_rcutoff(p, q) = cut;
        bvp::table_dzero(p, q) = d0;
        bvp::table_rmin(p, q) = rmin;
        bvp::table_alpha(p, q) = alpha;
        bvp::table_ref(p, q) = ref;
    }
}

std::string upper_trim(std::string_view s) { return ktr::trim(su::u_case(s)); }

// The valence that follows the sign of a species symbol ("LI+1" -> 1, "O-2" -> 2).
float valence_of_symbol(std::string_view symbol) {
    const std::string s(symbol);
    // A plus sign is looked for first and a minus sign only when there is none. The digits after
    // the sign are read without it, so the result is a magnitude that can be compared with a
    // bond-valence sum, which is positive too. A symbol with no sign or no readable number gives
    // 0.
    std::size_t p = s.find('+');
    if (p == std::string::npos) p = s.find('-');
    float v = 0.0f;
    if (p != std::string::npos && ktr::read_free(std::string_view(s).substr(p + 1), v) != 0) v = 0.0f;
    return v;
}

// The environment of a test ion: the atoms of the other species expanded
// to the cell, the test ion's charge, sign, radius and species, the
// principal quantum numbers of the species, and the reach of the cut-off.
struct landscape {
    // One cell of atoms, generated by symmetry from the working list. landscape_energy adds the
    // lattice translations itself.
    atd::atom_list_type expanded;
    // Element 0 is a filler, so that the species index can be used directly.
    std::vector<float> nq;  // per species, from 1
    float n_test = 0.0f;
    float q_test = 0.0f;
    int s_test = 1;
    float r_test = 0.0f;
    // Species index of the test ion, used as the row of the Morse tables; 0 until a matching atom
    // is found.
    int t = 0;
    std::string symbol;  // the test species as stored
    // The cut-off as a fraction of each cell edge, from which landscape_energy gets its range of
    // lattice translations.
    float reach[3] = {0, 0, 0};
    std::vector<char> active;  // per atom of a: kept in the environment
};

// A charge of zero counts as positive. Like and unlike ions are told apart by comparing two of
// these signs, so a neutral atom falls in with the cations.
int charge_sign(float q) { return q >= 0.0f ? 1 : -1; }

// A pair table that holds at least n rows and columns from 1.
bool covers(const ktr::array2<float>& t, int n) {
    // Unlike bvel_tables_sized, this accepts tables larger than needed. It only asks that indices
    // 1 to n are valid in both directions.
    return t.allocated() && t.lbound(1) == 1 && t.lbound(2) == 1 && t.ubound(1) >= n && t.ubound(2) >= n;
}

// The preparation shared by the site energy and the map; false with err_conf set.
bool prepare_landscape(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell,
                       std::string_view atname, float cutoff, landscape& L) {
    // The Morse tables are read by species index: they must span the list.
    if (!covers(bvp::table_dzero, a.n_species) || !covers(bvp::table_rmin, a.n_species) ||
        !covers(bvp::table_alpha, a.n_species)) {
        set_err_conf("The energy-landscape pair tables are not set for this atom list");
        return false;
    }
    // A private copy is needed because the atoms of the test species are switched off below, while
    // the caller's record is const.
    atd::atom_list_type work;
    atd::allocate_atom_list(a.natoms, work);
    for (int i = 1; i <= a.natoms; ++i) work.atoms(i) = a.atom(i);
    // Same form as the species keys: at most four characters, upper case, no trailing blanks. A
    // name given as "li+1" therefore finds the species "LI+1".
    const std::string key = ktr::trim(su::u_case(atname.substr(0, std::min<std::size_t>(4, atname.size()))));
    // The soft branch of set_table_bvel_params frees the ion table when it ends, so it may have to
    // be loaded again here. It is left allocated for later calls.
    if (!bvp::ap_table.allocated()) bvp::set_atomic_properties();
    L.nq.assign(static_cast<std::size_t>(std::max(a.n_species, 0)) + 1, 0.0f);
    for (int s = 1; s <= a.n_species; ++s) {
        const std::string sym = upper_trim(a.species(s).view());
        const int row = bvp::find_ap_row(sym);
        // The principal quantum number becomes a divisor under a square root in landscape_energy,
        // so a species without a positive one is refused before any energy is computed. This holds
        // for all species of the list, not just the test ion.
        if (row == 0 || bvp::ap_table(row).principal_quantum_number <= 0) {
            set_err_conf("The species " + sym + " is not in the ion property table (no principal quantum number)");
            return false;
        }
        L.nq[static_cast<std::size_t>(s)] = static_cast<float>(bvp::ap_table(row).principal_quantum_number);
        if (sym == key) L.n_test = L.nq[static_cast<std::size_t>(s)];
    }
    bool found = false;
    for (int i = 1; i <= a.natoms; ++i) {
        const atom_type& at = a.atom(i);
        const int sp = at.ind(1);
        // Atoms without a species index cannot be the test ion and are passed over here. If they
        // are still active, the second loop below rejects them.
        if (sp < 1 || sp > a.n_species) continue;
        if (upper_trim(a.species(sp).view()) != key) continue;
        // All atoms of the test species are taken out of the framework, so the test ion is not
        // repelled by its own kind. The charge, sign and radius kept in L are those of the last
        // match, since each match overwrites the one before.
        work.atoms(i).active = false;
        found = true;
        L.q_test = at.charge;
        L.s_test = charge_sign(at.charge);
        L.r_test = a.radius(sp);
        L.t = sp;
        L.symbol = std::string(a.species(sp).view());
    }
    if (!found) {
        set_err_conf("The point atom " + std::string(atname) + " is not in the Species Table");
        return false;
    }
    L.active.assign(static_cast<std::size_t>(a.natoms) + 1, 0);
    for (int i = 1; i <= a.natoms; ++i) {
        const atom_type& at = work.atoms(i);
        // Atoms that were inactive in the caller's record are skipped too, so they need no species
        // index and stay out of the list printed by calc_map_bvel.
        if (!at.active) continue;
        // landscape_energy uses ind(1) unchecked as an index into the radii, the quantum numbers
        // and the pair tables, so the range has to be verified here.
        if (at.ind(1) < 1 || at.ind(1) > a.n_species) {
            set_err_conf("The atom " + at.label.trimmed() + " is not in the Species Table");
            return false;
        }
        L.active[static_cast<std::size_t>(i)] = 1;
    }
    // Must follow the loop that switches off the test species, because the expansion works from
    // the active flags as they stand in the working copy.
    atd::atlist1_extencell_atlist2(spg, work, L.expanded, true);
    // A cut-off of 8 on an edge of 10 angstroms gives a reach of 0.8 in fractional units.
    for (int m = 0; m < 3; ++m) L.reach[m] = cutoff / cell.cell_par(m + 1);
    return true;
}

// Lower and upper lattice translation of the box p +- e on one axis.
void translation_range(float p, float e, int& lo, int& hi) {
    // Example: p = 0.25 and e = 0.5 give d = -0.25, which truncates to 0 and is lowered to -1,
    // while p + e = 0.75 gives hi = 0, so the translations -1 and 0 are visited. Truncation rounds
    // towards zero, hence the extra step down when d is not positive. An exact integer there costs
    // one more cell, which the distance test in the callers filters out.
    const float d = p - e;
    lo = static_cast<int>(std::trunc(d));
    if (!(d > 0.0f)) lo -= 1;
    hi = static_cast<int>(std::trunc(p + e));
}

// The energy of the test ion at p; terms counts the terms that entered.
float landscape_energy(const atoms_conf_list_type& a, const crystal_cell_type& cell, const landscape& L,
                       const vec3_sp& p, float cutoff, std::int32_t& terms) {
    int lo[3], hi[3];
    for (int m = 0; m < 3; ++m) translation_range(p(m + 1), L.reach[m], lo[m], hi[m]);
    // Attraction and repulsion are summed apart because only the repulsion still has to be
    // multiplied by coulomb_factor at the end.
    float morse = 0.0f, coul = 0.0f;
    terms = 0;
    for (int k = 1; k <= L.expanded.natoms; ++k) {
        const atom_type& at = L.expanded.atoms(k);
        const int sig = at.ind(1);
        // Relative occupation of the site. It scales both the Morse depth and the charge product,
        // so a half-occupied site contributes half its energy; Rmin and alpha are left unscaled.
        const float w = at.free_values(1);
        // Screening length of this pair: radii of 0.9 and 1.4 angstroms give 0.74 x 2.3 = 1.702. A
        // larger rho lets the repulsion reach further.
        const float rho = screening * (L.r_test + a.radius(sig));
        const float d0 = bvp::table_dzero(L.t, sig) * w, rm = bvp::table_rmin(L.t, sig),
                    alpha = bvp::table_alpha(L.t, sig);
        // Constant for all images of this atom, so it is worked out before the translation loops.
        // With quantum numbers 2 and 3 the charge product is divided by sqrt(6), about 2.449. It
        // enters only the like-sign branch, where the product of the charges is not negative and
        // the term therefore repels.
        const float wq = L.q_test * at.charge * w / std::sqrt(L.n_test * L.nq[static_cast<std::size_t>(sig)]);
        // Value of the screened term at the cut-off. Subtracting it makes the repulsion fall to
        // zero there, so the energy does not jump when an ion crosses the cut-off between
        // neighbouring grid points.
        const float shift = std::erfc(cutoff / rho) / cutoff;
        const bool like = charge_sign(at.charge) == L.s_test;
        for (int i3 = lo[2]; i3 <= hi[2]; ++i3)
            for (int i2 = lo[1]; i2 <= hi[1]; ++i2)
                for (int i1 = lo[0]; i1 <= hi[0]; ++i1) {
                    const vec3_sp x{at.x(1) + static_cast<float>(i1), at.x(2) + static_cast<float>(i2),
                                    at.x(3) + static_cast<float>(i3)};
                    float d = geo::distance_fr(p, x, cell);
                    if (d < smallest_distance) d = smallest_distance;
                    // The translation box is only a coarse selection; this test decides. An image
                    // exactly at the cut-off still counts.
                    if (d > cutoff) continue;
                    ++terms;
                    if (like) {
                        coul += (std::erfc(d / rho) / d - shift) * wq;
                    } else {
                        // At d = Rmin the exponential is 1 and e is 0, so the term is -D0, the
                        // bottom of the well. With alpha = 2 and d half an angstrom beyond Rmin, e
                        // = exp(-1) - 1 = -0.632 and the term is about -0.60 D0. It tends to 0 at
                        // long distance and, unlike the repulsion, is not shifted at the cut-off.
                        const float e = std::exp(alpha * (rm - d)) - 1.0f;
                        morse += (e * e - 1.0f) * d0;
                    }
                }
    }
    return static_cast<float>(static_cast<double>(morse) + static_cast<double>(coulomb_factor) * coul);
}

// Opens the map file on a free unit; false with err_conf set.  `refused`
// takes the count of refused writes of the process as the map opens.
bool open_map(const std::string& name, int& lun, long& refused) {
    lun = ktr::find_free_unit();
    if (lun < 0 || ktr::open_unit(lun, name, "replace", "rewind", "formatted", "write") != 0) {
        set_err_conf("Error opening the file: " + name);
        return false;
    }
    // Baseline for close_map. The counter belongs to the whole process, so only a change from this
    // value points to a write that failed while this file was open.
    refused = ktr::refused_write_count();
    return true;
}

// Closes the map file; a write the system refused while it was open sets
// err_conf.  (The process's record of refused writes is left as it is: an
// earlier file refused still makes the program's end a failure.)
void close_map(int lun, const std::string& name, long refused) {
    const int st = ktr::close_unit(lun);
    // Individual writes are not checked as they are made. A refused one shows up here, either as a
    // changed count or as a failed close.
    if (st != 0 || ktr::refused_write_count() != refused) set_err_conf("Error writing the file: " + name);
}

void write_grid_file(ktr::nd_view<const float, 3> grid, const crystal_cell_type& cell, std::string_view title,
                     const std::string& stem) {
    // Cleared first so that the failure of an earlier export is not taken for one of this grid.
    vtk::vtk_error = false;
    vtk::write_grid_vesta_cp(grid, cell, title, stem, "P");
    // An error already recorded, for instance by the text map, keeps its message; the grid's
    // message is used only when there is none.
    if (vtk::vtk_error && !err_conf) set_err_conf(ktr::trim(vtk::vtk_message.view()));
}

// The records common to both maps: title, species, cell, group, cut-off.
void map_head(int lun, std::string_view kind, const std::string& symbol, const crystal_cell_type& cell,
              const space_group_type& spg, float cutoff) {
    write_line(lun, std::string(kind) + " Map Calculations using Bondtally Program");
    write_line(lun, std::string(kind) + " Map for species " + ktr::trim(symbol));
    write_fmt(lun, "(a,3f12.4,3x,3f8.3)", "CELL ", cell.cell_par, cell.cell_ang);
    write_line(lun, "SPGR  " + spg.hm_symbol.trimmed());
    write_fmt(lun, "(a,f10.4,a)", " => Global distance cutoff:", cutoff, " angstroms");
}

// The closing grid records; values ten per record.
void map_grid_head(int lun, int nx, int ny, int nz) {
    write_line(lun, "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
    // For 10 x 20 x 30 points the record holds 10 20 30 0 9 0 19 0 29, the last index on each axis
    // being one less than its count.
    write_fmt(lun, "(a,9i6)", "GRID ", nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1);
}

void map_density(int lun, const std::vector<float>& map) {
    write_line(lun, "DENSITY_MAP");
    // The values go out in storage order, x running fastest. The inner bound lets the last record
    // be short: 25 values give records of 10, 10 and 5.
    for (std::size_t b = 0; b < map.size(); b += 10) {
        std::string line;
        for (std::size_t k = b; k < std::min(map.size(), b + 10); ++k) line += format("(e14.5)", map[k]);
        write_line(lun, line);
    }
}

float grid_cell_volume(const crystal_cell_type& cell, float sx, float sy, float sz) {
    // Volume of the whole cell from its edges and angles, with each edge first divided by its
    // number of grid points. A cube of 10 angstroms with 50 points per edge gives 0.2^3 = 0.008
    // cubic angstroms. The absolute value keeps the root real if rounding pushes the expression
    // below zero.
    const float ca = mg::cosd_sp(cell.cell_ang(1)), cb = mg::cosd_sp(cell.cell_ang(2)), cg = mg::cosd_sp(cell.cell_ang(3));
    return std::sqrt(std::fabs(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg)) * (cell.cell_par(1) * sx) *
           (cell.cell_par(2) * sy) * (cell.cell_par(3) * sz);
}

std::string reference_text(int ref) {
    // Numbers outside the reference list fall back to entry 0, the one that user-supplied pairs
    // also carry.
    if (ref < 0 || ref > 36) ref = 0;
    return bvp::references(ref).trimmed();
}

}  // namespace

// ---- pair tables ---------------------------------------------------------------------------------

void complete_table_bvel(const atoms_conf_list_type& a, int n, ctext_array_view lines) {
    // A count of zero or less is not an error and leaves the tables untouched, even when they are
    // not allocated.
    if (n < 1) return;
    if (!bvel_tables_sized(a.n_species)) {
        set_err_conf("The energy-landscape pair tables are not set for this atom list");
        return;
    }
    // The count may exceed the number of lines actually given; the smaller of the two is used.
    const long nl = std::min<long>(n, lines.size());
    for (long l = 1; l <= nl; ++l) {
        ktr::fixed_array1<fstring<12>, 1, 9> words;
        int nw = 0;
        su::getword(lines.get(l), words, nw);
        // The splitter's own error flag is dropped, and the word count alone decides what happens
        // to the line. Blank lines are skipped.
        su::err_string = false;
        if (nw == 0) continue;
        if (nw < 8) {
            // An error stops the loop at this line. Pairs stored from earlier lines stay in the
            // tables, so the caller has to look at err_conf before using them.
            set_err_conf("Cation-Anion {Nc,R0,Cutoff,D0,Rmin,alpha} parameters must be provided");
            return;
        }
        int s1 = 0, s2 = 0;
        // Cut to the four characters a species key can hold.
        const std::string w1 = su::u_case(words(1).view().substr(0, 4)), w2 = su::u_case(words(2).view().substr(0, 4));
        for (int s = 1; s <= a.n_species; ++s) {
            if (bvp::same_key(a.species(s).view(), w1)) s1 = s;
            if (bvp::same_key(a.species(s).view(), w2)) s2 = s;
        }
        if (s1 == 0 || s2 == 0) {
            set_err_conf("The given Cation or Anion cannot be found in the atom list");
            return;
        }
        // Cations come before anions in the species list, so the smaller index is the cation
        // whichever of the two the user wrote first. With LI+1 as species 1 and O-2 as species 3,
        // both orders give i = 1, j = 3. If even the smaller index lies beyond the cations, both
        // words named anions and the line is refused.
        const int i = std::min(s1, s2), j = std::max(s1, s2);
        if (i > a.n_cations) {
            set_err_conf("One of the given cations is not found in the atom list");
            return;
        }
        // All six numbers are read and checked before anything is stored, so a bad line cannot
        // leave a half-written pair. Infinities and NaN are refused because they would spread
        // through every energy computed with the pair.
        float v[6];
        for (int k = 0; k < 6; ++k)
            if (ktr::read_free(words(k + 3).view(), v[k]) != 0 || !std::isfinite(v[k])) {
                set_err_conf("Cation-Anion {Nc,R0,Cutoff,D0,Rmin,alpha} parameters must be numbers: " +
                           ktr::trim(lines.get(l)));
                return;
            }
        // A later line for the same pair replaces an earlier one.
        store_bvel_pair(i, j, v[0], v[1], v[2], v[3], v[4], v[5], 0);
    }
}

namespace {

// R0, b and Nc of the pair from the user's bond-valence lines: the first
// line that holds the cation and the anion symbols as whole words, the three
// numbers after the anion.
bool user_bvs_line(ctext_array_view lines, int n, std::string_view cation, std::string_view anion, float& r0, float& b,
                   float& nc) {
    const long nl = std::min<long>(n, lines.size());
    for (long l = 1; l <= nl; ++l) {
        // The species keys are upper case, so the line is raised to match them.
        const std::string line = su::u_case(lines.get(l));
        std::vector<std::string> w;
        for (std::size_t p = 0; p < line.size();) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            std::size_t q = p;
            while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
            if (q > p) w.push_back(line.substr(p, q - p));
            p = q;
        }
        // Comparing whole words keeps a symbol from matching inside a longer one.
        const auto ic = std::find(w.begin(), w.end(), cation), ia = std::find(w.begin(), w.end(), anion);
        if (ic == w.end() || ia == w.end()) continue;
        std::string rest;
        // Reading starts behind the anion, so words placed before it cannot disturb the three
        // numbers.
        for (auto it = ia + 1; it != w.end(); ++it) rest += *it + " ";
        if (rest.size() > 80) rest.resize(80);
        // The first line naming both ions settles the matter. If its numbers cannot be read the
        // result is false and later lines are not tried, which the caller reports as a missing
        // pair.
        return ktr::read_free(rest, r0, b, nc) == 0;
    }
    return false;
}

}  // namespace

// Rebuilds all Morse tables from zero, fills them from the chosen internal set and lastly applies
// the user lines. Where the internal set has a gap, the user lines are applied at once, and with
// no n_user_pars the call fails. err_conf is taken as it stands, so an error left from before
// makes the first gap end the call even if the user lines are good; clear it beforehand.
void set_table_bvel_params(const atoms_conf_list_type& a, std::optional<int> n_user_pars, ctext_array_view user_pars,
                           std::optional<bool> soft, std::optional<int> n_user_bvs) {
    if (a.n_species <= 0) {
        set_err_conf(" The number of different species is zero, tables cannot be set");
        return;
    }
    const int n = a.n_species;
    for (auto* t : {&bvp::table_avcoor, &bvp::table_rzero, &bvp::table_rcutoff, &bvp::table_dzero, &bvp::table_rmin,
                    &bvp::table_alpha}) {
        // Released and allocated again so that the bounds match the present species list and no
        // value of an earlier structure survives.
        t->deallocate();
        t->allocate(1, n, 1, n, 0.0f);
    }
    bvp::table_ref.deallocate();
    bvp::table_ref.allocate(1, n, 1, n, 0);
    // The user lines where the internal set lacks a value; false: stop.
    auto user_lines = [&]() {
        // Dereferences n_user_pars without a test; each call below is made only after its presence
        // has been checked.
        complete_table_bvel(a, *n_user_pars, user_pars);
        return !err_conf;
    };

    if (!(soft && *soft)) {
        bvp::set_bvel_table();
        for (int i = 1; i <= a.n_cations; ++i) {
            const int row = bvp::find_bvel_row(ktr::trim(a.species(i).view()));
            // A row may exist without being filled for the anion in column 1, and both cases count
            // as not found. The user lines cover all pairs in one pass, so the loop then moves on
            // to the next cation.
            if (row == 0 || !bvp::cell_filled(bvp::bvel_table(row), 1)) {
                if (!n_user_pars) {
                    set_err_conf(" Cation not found on the internal list: " + std::string(a.species(i).view()));
                    return;
                }
                if (!user_lines()) return;
                continue;
            }
            const bvp::bvel_par_type& r = bvp::bvel_table(row);
            for (int j = a.n_cations + 1; j <= n; ++j) {
                // Only the first anion column of this set is used here. Any other anion, such as
                // F-1, has to come from the user lines.
                if (a.species(j).view() == bvp::bvel_anions(1).view()) {
                    store_bvel_pair(i, j, r.avcoor(1), r.rzero(1), r.rcutoff(1), r.dzero(1), r.rmin(1), r.alpha(1),
                                    r.refnum(1));
                } else {
                    if (!n_user_pars) {
                        set_err_conf(" Anion not found on the internal list: " + std::string(a.species(j).view()));
                        return;
                    }
                    if (!user_lines()) return;
                }
            }
        }
        bvp::deallocate_bvel_table();
    } else {
        // Both sets are needed: the ion table gives softness, oxidation state, quantum number and
        // block, the other gives R0, b and the coordination number.
        bvp::set_atomic_properties();
        bvp::set_sbvs_table();
        for (int i = 1; i <= a.n_cations; ++i) {
            const std::string cat = ktr::trim(a.species(i).view());
            const int srow = bvp::find_sbvs_row(cat), crow = bvp::find_ap_row(cat);
            if (srow == 0 || crow == 0) {
                if (!n_user_pars) {
                    set_err_conf(" Cation not found on the internal list: " + std::string(a.species(i).view()));
                    return;
                }
                if (!user_lines()) return;
                continue;
            }
            const bvp::atomic_properties_type& c = bvp::ap_table(crow);
            for (int j = a.n_cations + 1; j <= n; ++j) {
                const std::string an = ktr::trim(a.species(j).view());
                // Column of the anion in the softness-sensitive set; 0 means it has none.
                const int k = bvp::bvs_anion_index(an);
                // The partner is the anion's own row of the ion table.
                const int prow = k > 0 ? bvp::find_ap_row(an) : 0;
                if (k == 0 || prow == 0) {
                    if (!n_user_pars) {
                        set_err_conf(" Anion not found on the internal list: " + std::string(a.species(j).view()));
                        return;
                    }
                    if (!user_lines()) return;
                    continue;
                }
                const bvp::atomic_properties_type& p = bvp::ap_table(prow);
                const bvp::sbvs_par_type& sr = bvp::sbvs_table(srow);
                float r0 = sr.d0(k), b = sr.b_par(k), nc = sr.cn(k);
                // R0 and b both near zero mark a pair without tabulated values. They are then
                // sought in the user's bond-valence lines if n_user_bvs is given, otherwise in
                // complete Morse lines.
                if (r0 + b < 0.00001f) {
                    if (!n_user_bvs) {
                        if (!n_user_pars) {
                            set_err_conf(" Bond-Valence parameters not found for pair: " + cat + "-" +
                                       std::string(bvp::bvs_anions(k).view()));
                            return;
                        }
                        if (!user_lines()) return;
                        continue;
                    }
                    // The same text array serves for two line formats, and which count is present
                    // tells how it is read: here R0, b and Nc, in complete_table_bvel the six
                    // Morse numbers.
                    if (*n_user_bvs < 1 || !user_bvs_line(user_pars, *n_user_bvs, cat, an, r0, b, nc)) {
                        set_err_conf(" In the user-provided bond-Valence parameters there's no pair: " + cat + "-" + an);
                        return;
                    }
                }
                // A missing coordination number becomes 6. Left at zero, it would be a divisor
                // inside the logarithm below.
                if (nc < 0.1f) nc = 6.0f;
                const float v = static_cast<float>(c.oxidation_state);
                // Example: softnesses 0.4 apart, R0 = 1.5, b = 0.4, V = 1 and Nc = 4 give 1.0099 x
                // 1.5 - 0.4 ln(0.25) = 1.515 + 0.555 = 2.069 angstroms. When V is less than Nc the
                // logarithm is negative, so a higher coordination lengthens the equilibrium
                // distance.
                const float rmin =
                    (0.9185f + 0.2285f * std::fabs(c.softness - p.softness)) * r0 - b * std::log(v / nc);
                // The anion's oxidation state is negative, so the magnitude of the product is
                // taken; the root below needs it non-negative.
                const int vv = std::abs(c.oxidation_state * p.oxidation_state);
                const int nn = p.principal_quantum_number * c.principal_quantum_number;
                float d0 = 0.0f;
                // Blocks 0 and 1 use the first form, higher ones the second. With b = 0.4, |V_c
                // V_a| = 2, n_c n_a = 4 and Rmin = 2.069 the first gives 0.557 eV and the second
                // 1.114 eV.
                if (c.block <= 1)
                    d0 = 14.4f * b * b * static_cast<float>(vv) / (2.0f * rmin * std::sqrt(static_cast<float>(nn)));
                else
                    d0 = 14.4f * b * b * std::sqrt(2.0f * static_cast<float>(vv)) /
                         (std::sqrt(static_cast<float>(nn)) * rmin);
                // The Morse alpha is the inverse of b, so b = 0.4 gives 2.5 per angstrom. The
                // stored cut-off is raised to at least 4.5, but it is only listed in the map file:
                // landscape_energy works with the cut-off its caller passes.
                store_bvel_pair(i, j, nc, r0, std::max(sr.ctoff(k), 4.5f), d0, rmin, 1.0f / b, sr.refnum(k));
            }
        }
        bvp::deallocate_sbvs_table();
        bvp::deallocate_ap_table();
    }
    // Applied last so that user values win over whatever was filled from the internal sets.
    if (n_user_pars) complete_table_bvel(a, *n_user_pars, user_pars);
}

// ---- site energy and energy map ----------------------------------------------------------------------

void calc_site_ene(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell, float x,
                   float y, float z, std::string_view atname, float cutoff, float& ene) {
    // An empty atom list returns without an error and without writing ene, so the caller should
    // give ene a value beforehand.
    if (a.natoms <= 0) return;
    landscape L;
    if (!prepare_landscape(a, spg, cell, atname, cutoff, L)) return;
    std::int32_t terms = 0;
    ene = landscape_energy(a, cell, L, vec3_sp{x, y, z}, cutoff, terms);
}

void calc_map_bvel(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell,
                   std::string_view file_code, int ndimx, int ndimy, int ndimz, std::string_view atname, float cutoff,
                   std::optional<float> delta, float* volume, float* emin, int* npix, std::optional<bool> outp,
                   ktr::array3<float>* grid) {
    // Released before any early return, so a failed call does not leave the energies of a previous
    // one in the caller's grid.
    if (grid && grid->allocated()) grid->deallocate();
    if (a.natoms <= 0 || ndimx <= 0 || ndimy <= 0 || ndimz <= 0) return;
    landscape L;
    if (!prepare_landscape(a, spg, cell, atname, cutoff, L)) return;
    // Widened before multiplying, so the product is formed in long rather than int.
    const long npoints = static_cast<long>(ndimx) * ndimy * ndimz;
    std::vector<float> map(static_cast<std::size_t>(npoints), 0.0f);
    std::vector<std::int32_t> count(static_cast<std::size_t>(npoints), 0);
    if (npix) *npix = 0;
    const float sx = 1.0f / static_cast<float>(ndimx), sy = 1.0f / static_cast<float>(ndimy),
                sz = 1.0f / static_cast<float>(ndimz);
    // The x index runs fastest: on a 10 x 10 x 10 grid the point (1, 2, 3) is element 1 + 10 x (2
    // + 10 x 3) = 321. The text map, the copy into grid and the grid file all take the vector in
    // this order.
    auto at = [&](int i, int j, int k) {
        return static_cast<std::size_t>(i) + static_cast<std::size_t>(ndimx) * (j + static_cast<std::size_t>(ndimy) * k);
    };
    for (int k = 0; k < ndimz; ++k)
        for (int j = 0; j < ndimy; ++j)
            for (int i = 0; i < ndimx; ++i) {
                // The points start at 0 and stop one step short of 1, because the point at 1 is
                // the lattice image of the one at 0.
                const vec3_sp p{static_cast<float>(i) * sx, static_cast<float>(j) * sy, static_cast<float>(k) * sz};
                map[at(i, j, k)] = landscape_energy(a, cell, L, p, cutoff, count[at(i, j, k)]);
            }
    // The volume is computed only when delta and all three outputs are given. With a lowest energy
    // of -5.0 eV and delta 0.5, the points at or below -4.5 eV are counted, and their number times
    // the volume of one grid element is the accessible volume.
    const bool mobility = delta && volume && emin && npix;
    if (mobility) {
        *emin = *std::min_element(map.begin(), map.end());
        *npix = static_cast<int>(std::count_if(map.begin(), map.end(), [&](float e) { return e <= *emin + *delta; }));
        *volume = static_cast<float>(*npix) * grid_cell_volume(cell, sx, sy, sz);
    }
    const std::string code = ktr::trim(file_code);
    // Presence of outp asks for the text map and its value picks the layout. When it is absent
    // only the grid file is written.
    if (outp) {
        const std::string name = code + ".map";
        int lun = -1;
        long refused = 0;
        if (open_map(name, lun, refused)) {
            map_head(lun, "BVEL", L.symbol, cell, spg, cutoff);
            write_line(lun, " Bond-Valence Energy parameters (D0,Rmin,alpha) for Morse Potential:  "
                            "D0*[{exp(alpha(dmin-d))-1}^2-1]");
            write_line(lun, "   (data read from internal table or provided by the user)");
            write_line(lun, "");
            for (int i = 1; i <= a.n_cations; ++i)
                for (int m = a.n_cations + 1; m <= a.n_species; ++m) {
                    write_fmt(lun, "(2(a,i3,a,a4),/,3(a,f9.5),/,3(a,f9.5),a)", "   Type", i, ": ", a.species(i).view(),
                              " with type", m, ": ", a.species(m).view(), "    D0  =", bvp::table_dzero(i, m),
                              "       Rmin =", bvp::table_rmin(i, m), "  Alpha =", bvp::table_alpha(i, m),
                              "  Av. Coord.=", bvp::table_avcoor(i, m), "    R0  =", bvp::table_rzero(i, m),
                              "   R-cutoff =", bvp::table_rcutoff(i, m),
                              "   => Reference: " + reference_text(bvp::table_ref(i, m)));
                    write_fmt(lun, "(2(a,a,a,f6.3,a),/)", "   Cation (Eff. radius): ", a.species(i).view(), "(",
                              a.radius(i), ")   ", "   Anion  (Eff. radius): ", a.species(m).view(), "(", a.radius(m),
                              ")");
                }
            // The quantum numbers are held as floats for the energy formula and rounded back for
            // the integer field.
            write_fmt(lun, "(a,i3,a)", "   Principal Quantum Number (test ion): ", static_cast<int>(std::lround(L.n_test)),
                      " for species: " + ktr::trim(atname));
            for (int s = 1; s <= a.n_species; ++s)
                write_fmt(lun, "(a,i3,a)", "   Principal Quantum Number: ",
                          static_cast<int>(std::lround(L.nq[static_cast<std::size_t>(s)])),
                          " for species: " + std::string(a.species(s).view()));
            write_line(lun, " List of atoms  ");
            write_line(lun, "      Label  Species       X           Y           Z         Biso     OccFactor    Occupancy ");
            for (int i = 1; i <= a.natoms; ++i) {
                // The list shows the framework that produced the energies, so the test species is
                // left out.
                if (!L.active[static_cast<std::size_t>(i)]) continue;
                const atom_type& t = a.atom(i);
                write_fmt(lun, "(a5,2a6,t20,6f12.5)", "Atom ", t.label.trimmed(), " " + std::string(t.scatt_symbol.view()),
                          t.x, t.biso, t.occ, t.free_values(1));
            }
            write_line(lun, "");
            write_line(lun, " Expanded List of atoms  ");
            write_line(lun, "    #      Label  Species     X           Y           Z         Biso     OccFactor    Occupancy ");
            for (int k = 1; k <= L.expanded.natoms; ++k) {
                const atom_type& t = L.expanded.atoms(k);
                write_fmt(lun, "(i5,3a6,t23,6f12.5)", k, " Atom ", t.label.trimmed(),
                          " " + std::string(t.scatt_symbol.view()), t.x, t.biso, t.occ, t.free_values(1));
            }
            if (mobility) {
                write_line(lun, "");
                write_fmt(lun, "(a,f10.4,a)", "Value of delta for volumen calculation:", *delta, " eV");
                write_fmt(lun, "(a,f10.4,a)", "Available volume for ion mobility in the unit cell:", *volume,
                          " angstroms^3");
                write_fmt(lun, "(a,f10.4,a)", "Volume  fraction for ion mobility in the unit cell:",
                          100.0f * *volume / cell.cell_vol, "%");
                write_fmt(lun, "(a,f10.4,a,i8)", "Minum Energy (in eV):", *emin,
                          "  Number of pixels with Emin < Energy < Emin+Delta: ", *npix);
            }
            map_grid_head(lun, ndimx, ndimy, ndimz);
            if (!*outp) {
                write_line(lun, "    X         Y         Z        Energy(eV)   #Contr.Terms");
                for (int k = 0; k < ndimz; ++k)
                    for (int j = 0; j < ndimy; ++j)
                        for (int i = 0; i < ndimx; ++i)
                            write_fmt(lun, "(3f10.5,f14.6,i12)", static_cast<float>(i) * sx, static_cast<float>(j) * sy,
                                      static_cast<float>(k) * sz, map[at(i, j, k)], count[at(i, j, k)]);
            } else {
                map_density(lun, map);
            }
            close_map(lun, name, refused);
        }
    }
    // A view onto map, not a copy, so the vector must outlive the call to write_grid_file.
    const ktr::nd_view<const float, 3> view(map.data(), {ndimx, ndimy, ndimz});
    if (grid) {
        grid->allocate(1, ndimx, 1, ndimy, 1, ndimz);
        std::copy(map.begin(), map.end(), grid->data());
    }
    // Reached even when the text map could not be opened or written, so the grid file is still
    // attempted; err_conf then tells of the earlier failure.
    write_grid_file(view, cell, "Bond Valence Energy Landscape", code + "_bvel");
}

// ---- bond-valence-sum map ------------------------------------------------------------------------------

void calc_map_bvs(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell,
                  std::string_view file_code, int ndimx, int ndimy, int ndimz, std::string_view atname, float cutoff,
                  std::optional<float> delta, float* volume) {
    if (a.natoms < 1 || ndimx < 1 || ndimy < 1 || ndimz < 1) return;
    atd::atom_list_type work;
    atd::allocate_atom_list(a.natoms, work);
    for (int i = 1; i <= a.natoms; ++i) work.atoms(i) = a.atom(i);
    const std::string key = ktr::trim(su::u_case(atname.substr(0, std::min<std::size_t>(4, atname.size()))));
    int t = 0, s_test = 1;
    float r_test = 0.0f;
    std::string symbol;
    for (int i = 1; i <= a.natoms; ++i) {
        const int sp = a.atom(i).ind(1);
        if (sp < 1 || sp > a.n_species) continue;
        if (upper_trim(a.species(sp).view()) != key) continue;
        // As in prepare_landscape, the test species is removed from its own surroundings, and the
        // last match supplies the index, radius and sign.
        work.atoms(i).active = false;
        t = sp;
        symbol = std::string(a.species(sp).view());
        r_test = a.radius(sp);
        s_test = charge_sign(a.atom(i).charge);
    }
    if (t == 0) {
        set_err_conf("The point atom " + std::string(atname) + " is not in the Species Table");
        return;
    }
    atd::atom_list_type expanded;
    atd::atlist1_extencell_atlist2(spg, work, expanded, true);
    // The loops below index the radii and pair tables with ind(1), so each expanded atom must
    // belong to a listed species.
    for (int k = 1; k <= expanded.natoms; ++k)
        if (expanded.atoms(k).ind(1) < 1 || expanded.atoms(k).ind(1) > a.n_species) {
            set_err_conf("The atom " + expanded.atoms(k).label.trimmed() + " is not in the Species Table");
            return;
        }
    // This map reads the bond-valence tables filled by set_table_d0_b, not the Morse tables. They
    // are indexed by species and must span the present list.
    if (!covers(bvp::table_d0, a.n_species) || !covers(bvp::table_b, a.n_species)) {
        set_err_conf("The bond-valence pair tables are not set for this atom list");
        return;
    }
    const long npoints = static_cast<long>(ndimx) * ndimy * ndimz;
    std::vector<float> map(static_cast<std::size_t>(npoints), 0.0f);
    struct favourable {
        float x[3];
        float s;
        float mismatch;
    };
    std::vector<favourable> fav;
    const float v = valence_of_symbol(symbol);
    const float sx = 1.0f / static_cast<float>(ndimx), sy = 1.0f / static_cast<float>(ndimy),
                sz = 1.0f / static_cast<float>(ndimz);
    const float e[3] = {cutoff / cell.cell_par(1), cutoff / cell.cell_par(2), cutoff / cell.cell_par(3)};
    long n_counted = 0;
    // Advances with the innermost loop, which gives the same x-fastest order as in calc_map_bvel.
    // Changing the order of the loops would scramble the output.
    std::size_t idx = 0;
    for (int k = 1; k <= ndimz; ++k)
        for (int j = 1; j <= ndimy; ++j)
            for (int i = 1; i <= ndimx; ++i, ++idx) {
                const vec3_sp p{static_cast<float>(i - 1) * sx, static_cast<float>(j - 1) * sy,
                                static_cast<float>(k - 1) * sz};
                // S collects the bond valences from ions of opposite sign, R the overlap measure
                // from ions of like sign.
                float S = 0.0f, R = 0.0f;
                int lo[3], hi[3];
                for (int m = 0; m < 3; ++m) translation_range(p(m + 1), e[m], lo[m], hi[m]);
                for (int n = 1; n <= expanded.natoms; ++n) {
                    const atom_type& at = expanded.atoms(n);
                    const int tn = at.ind(1);
                    const bool like = charge_sign(at.charge) == s_test;
                    // Contact distance for a like ion, slightly under the sum of the radii. The
                    // power 18 makes its term very steep: it is 1 at d = rn and drops to 0.01 at
                    // about 1.29 rn. For two radii of 0.9, rn = 1.782 and a single like ion passes
                    // the limit below from about 2.30 angstroms.
                    const float rn = 0.99f * (r_test + a.radius(tn));
                    // The occupation weights the valence only; a like ion on a partly occupied
                    // site enters the overlap at full strength.
                    const float d0 = bvp::table_d0(t, tn), b0 = bvp::table_b(t, tn), o = at.free_values(1);
                    for (int lz = lo[2]; lz <= hi[2]; ++lz)
                        for (int ly = lo[1]; ly <= hi[1]; ++ly)
                            for (int lx = lo[0]; lx <= hi[0]; ++lx) {
                                const vec3_sp x{at.x(1) + static_cast<float>(lx), at.x(2) + static_cast<float>(ly),
                                                at.x(3) + static_cast<float>(lz)};
                                float d = geo::distance_fr(p, x, cell);
                                if (d < smallest_distance) d = smallest_distance;
                                if (d > cutoff) continue;
                                // An unlike ion at d = d0 adds its full occupation to S, and one
                                // at d0 + b0 adds 0.368 of it.
                                if (like)
                                    R += std::pow(rn / d, 18.0f);
                                else
                                    S += o * std::exp((d0 - d) / b0);
                            }
                }
                const float D = std::fabs(S - v);
                if (!delta) {
                    map[idx] = S;
                    // Candidates closer than 0.8 angstroms to a listed position are merged with
                    // it, and the better match to the valence stays. This keeps one minimum from
                    // filling the list with neighbouring grid points.
                    if (D < 0.15f) {
                        bool near = false;
                        for (favourable& f : fav) {
                            if (geo::distance_fr(p, vec3_sp{f.x[0], f.x[1], f.x[2]}, cell) < 0.8f) {
                                if (std::fabs(v - f.s) > D) f = {{p(1), p(2), p(3)}, S, D};
                                near = true;
                                break;
                            }
                        }
                        if (!near) {
                            // The list is capped at ndimx entries, which also bounds the search
                            // made for each candidate.
                            if (fav.size() < static_cast<std::size_t>(ndimx)) {
                                fav.push_back({{p(1), p(2), p(3)}, S, D});
                            } else {
                                // A full list keeps the best: the candidate takes
                                // the place of the worst position when it is better.
                                auto worst = std::max_element(fav.begin(), fav.end(), [](const favourable& x, const favourable& y) {
                                    return x.mismatch < y.mismatch;
                                });
                                if (D < worst->mismatch) *worst = {{p(1), p(2), p(3)}, S, D};
                            }
                        }
                    }
                } else if (D <= *delta && R <= 0.01f) {
                    // Points that fail either test keep the zero the map was filled with, so in
                    // this mode a zero stands for an excluded point.
                    map[idx] = S;
                    ++n_counted;
                }
            }
    // Smallest mismatch first, so position #1 in the file is the best one; equal values stay in
    // scan order.
    std::stable_sort(fav.begin(), fav.end(), [](const favourable& x, const favourable& y) { return x.mismatch < y.mismatch; });
    if (delta && volume) *volume = static_cast<float>(n_counted) * grid_cell_volume(cell, sx, sy, sz);

    const std::string code = ktr::trim(file_code), name = code + ".map";
    int lun = -1;
    long refused = 0;
    if (open_map(name, lun, refused)) {
        map_head(lun, "BVS", symbol, cell, spg, cutoff);
        write_line(lun, "");
        write_line(lun, " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}");
        write_line(lun, "   (data read from internal table or provided by the user)");
        write_line(lun, "");
        for (int c = 1; c <= a.n_cations; ++c)
            for (int m = a.n_cations + 1; m <= a.n_species; ++m) {
                write_fmt(lun, "(a,i3,a,a4,a,i3,a,a4,a,f6.3,a,f6.3,a)", "   Type", c, ": ", a.species(c).view(),
                          " with type", m, ": ", a.species(m).view(), " d0=", bvp::table_d0(c, m), "    B0=",
                          bvp::table_b(c, m), "   => Reference: " + reference_text(bvp::table_ref(c, m)));
                write_fmt(lun, "(a,a,a,f6.3,a,a,a,a,f6.3,a)", "   Cation (Eff. radius): ", a.species(c).view(), "(",
                          a.radius(c), ")   ", "   Anion  (Eff. radius): ", a.species(m).view(), "(", a.radius(m), ")");
                write_line(lun, "");
            }
        write_line(lun, "! List ot atoms  ");
        for (int i = 1; i <= a.natoms; ++i) {
            const atom_type& at = a.atom(i);
            write_fmt(lun, "(a,t20,5f12.5)", "Atom " + at.label.trimmed() + "  " + std::string(at.scatt_symbol.view()),
                      at.x, at.biso, at.occ);
        }
        // With delta but no volume pointer neither section is written: there is no volume to
        // report, and favourable positions are collected only without delta.
        if (delta && volume) {
            write_line(lun, "");
            write_fmt(lun, "(a,f10.4)", "Value of delta for volumen calculation:", *delta);
            write_fmt(lun, "(a,f10.4,a)", "Available volume for ion mobility in the unit cell:", *volume, " angstroms^3");
            write_fmt(lun, "(a,f10.4,a)", "Volume  fraction for ion mobility in the unit cell:",
                      100.0f * *volume / cell.cell_vol, "%");
        } else if (!delta) {
            write_line(lun, "! List ot favourable positions for inserting the species " + ktr::trim(symbol));
            for (std::size_t k = 0; k < fav.size(); ++k)
                write_fmt(lun, "(a,i4,a,3f10.5,a,f8.3)", "#", static_cast<int>(k + 1), "  Position: (", fav[k].x[0],
                          fav[k].x[1], fav[k].x[2], ")  Valence: ", fav[k].s);
        }
        map_grid_head(lun, ndimx, ndimy, ndimz);
        map_density(lun, map);
        close_map(lun, name, refused);
    }
    // Written whether or not the text map succeeded. An error from that step keeps its message.
    write_grid_file(ktr::nd_view<const float, 3>(map.data(), {ndimx, ndimy, ndimz}), cell, "Bond Valence Map",
                    code + "_bvs");
}

}  // namespace krsl_bvs_energy_calc
