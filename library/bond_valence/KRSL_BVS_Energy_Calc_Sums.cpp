// krsl_bvs_energy_calc: bond-valence sums, polyhedral distortions and
// global instability indices of the neighbours of the last distance search,
// their listing and summary file, and the silent cost functions.
#include <algorithm>
#include <cmath>
#include <string>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_bvs_energy_calc {

namespace bvp = krsl_bvspar;
namespace geo = krsl_geometry_calc;
namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;

namespace {

using ktr::format;
using ktr::write_line;

const std::string rule67 = "    " + std::string(67, '-');

// Rounds to the nearest integer with halves going away from zero, and clamps to +/-2147483647,
// because converting an out-of-range double to int is undefined. Infinity takes the limit of its
// sign, and NaN takes the negative one since x > 0 is false for it. The printed uncertainties pass
// through here after scaling, so 0.012 times 1000 prints as (12).
int nint(float x) {
    if (!std::isfinite(x)) return x > 0 ? 2147483647 : -2147483647;
    const double r = std::round(static_cast<double>(x));
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483647.0) return -2147483647;
    return static_cast<int>(r);
}

// Tolerance factor: tol/100, or 0.2 when that is not above 0.001.
float tolerance_factor(const atoms_conf_list_type& a) {
    // tol is a percentage: 15 gives 0.15, whereas 0, a negative value or 0.05 falls back to 0.2.
    const float t = a.tol / 100.0f;
    return t <= 0.001f ? 0.2f : t;
}

// Zero counts as non-negative, so a neutral atom can bond to negative atoms and is treated as
// like-charged with positive ones.
bool negative(float q) { return q < 0.0f; }

// The result is a view that owns no characters, so it must be used while the atom's label still
// exists. Four characters match the a4 fields of the listing.
std::string_view label4(const atom_type& at) { return at.label.view().substr(0, 4); }

// The record, the pair tables and the coordination record fit together.
bool inputs_consistent(const atoms_conf_list_type& a) {
    // The tables must be square over the current species, for example 9 entries each for 3
    // species. The allocation test comes before the size tests, and n <= 0 is refused first so
    // that empty tables cannot match an empty species list.
    const long n = a.n_species;
    if (n <= 0 || !bvp::table_d0.allocated() || bvp::table_d0.size() != n * n || bvp::table_b.size() != n * n ||
        bvp::table_ref.size() != n * n) {
        set_err_conf("The bond-valence pair tables are not set for this atom list");
        return false;
    }
    // The record may hold more atoms than the list but not fewer, because the callers index
    // num_neigh, neigh_atom and neigh_dist with atom numbers up to a.natoms.
    if (geo::coord_info.natoms < a.natoms || !geo::coord_info.num_neigh.allocated()) {
        set_err_conf("The coordination record does not hold the atoms of this atom list");
        return false;
    }
    return true;
}

// The normalised indices divide by the number of atoms in the cell: without
// it they are not computable (an error, gii left at 0), not infinite.
bool cell_content_known(const atoms_conf_list_type& a) {
    // Written as a positive test so that NaN is rejected together with zero and negative counts.
    // The caller must leave gii untouched on false.
    if (a.n_atoms_ucell > 0.0f) return true;
    set_err_conf("The number of atoms in the unit cell is zero: the instability index is not computable");
    return false;
}

// Neighbour k of atom i when it is a bond: opposite charge sign, both with a
// species, within (r_i + r_k)(1 + t).
struct bond_view {
    int k = 0;      // neighbour atom
    int sk = 0;     // its species
    float d = 0.0f;
};

// Tests one slot of atom i's neighbour list and fills b on success; on false b keeps its old
// contents. Each index is range-checked before it is used to read an atom or a radius, so the
// order of the tests matters.
bool bond_of(const atoms_conf_list_type& a, int i, int slot, float t, bond_view& b) {
    const atom_type& ai = a.atom(i);
    const int k = geo::coord_info.neigh_atom(slot, i);
    if (k < 1 || k > a.natoms) return false;
    const atom_type& ak = a.atom(k);
    if (negative(ai.charge) == negative(ak.charge)) return false;
    const int si = ai.ind(1), sk = ak.ind(1);
    if (si < 1 || si > a.n_species || sk < 1 || sk > a.n_species) return false;
    const float d = geo::coord_info.neigh_dist(slot, i);
    // The limit itself is still a bond. With radii 0.7 and 1.4 and t = 0.2 the longest accepted
    // distance is 2.1 * 1.2 = 2.52.
    if (d > (a.radius(si) + a.radius(sk)) * (1.0f + t)) return false;
    b.k = k;
    b.sk = sk;
    b.d = d;
    return true;
}

}  // namespace

// Returns the valence s and its uncertainty ss, which is the distance uncertainty sd carried
// through the derivative |ds/dd| = s/b0. For d0 = 1.80, b0 = 0.37, d = 2.17 and sd = 0.01, s =
// exp(-1) = 0.368 and ss = 0.0099. b0 must not be zero.
void bond_valence(float d0, float b0, float d, float sd, float& s, float& ss) {
    s = std::exp((d0 - d) / b0);
    ss = s * sd / b0;
}

// Writes the full report to lun, a table to the summary file and, if wanted, one line to gii_line.
// It relies on the neighbour record already being filled for this atom list. When the input check
// fails it returns after the heading, with no summary file opened and gii_line unwritten.
void calc_bvs(const atoms_conf_list_type& a, int lun, std::optional<int> n_user_pars, ctext_array_view user_pars,
              std::optional<std::string_view> filecode, text_out gii_line) {
    init_err_conf();
    const float t = tolerance_factor(a);

    write_line(lun, "");
    write_line(lun, "  ------------------------------------------------");
    write_line(lun, "  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}");
    write_line(lun, "  ------------------------------------------------");
    write_line(lun, "");
    write_line(lun, std::string(" Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}") +
                        (n_user_pars ? "   (read from external conditions)" : "   (data read from internal table)"));
    write_line(lun, "");
    if (!inputs_consistent(a)) return;

    // User parameters go in after the size check and before the first read of the tables, so both
    // the printed parameters and the sums below see them.
    if (n_user_pars && user_pars.size() > 0) complete_table(a, *n_user_pars, user_pars);

    // Species are numbered with the cations first, 1 to n_cations, and the anions after them, so
    // these two loops visit each cation-anion pair once.
    for (int i = 1; i <= a.n_cations; ++i) {
        for (int j = a.n_cations + 1; j <= a.n_species; ++j) {
            const int ref = bvp::table_ref(i, j);
            // A reference number outside 0 to 36 prints as empty text instead of indexing beyond
            // the range accepted here.
            const std::string text = ref >= 0 && ref <= 36 ? ktr::trim(bvp::references(ref).view()) : std::string();
            write_line(lun, format("(a,i3,a,a4,a,i3,a,a4,a,f6.3,a,f6.3,a)", "   Type", i, ": ", a.species(i), " with type",
                                   j, ": ", a.species(j), " d0=", bvp::table_d0(i, j), "    B0=", bvp::table_b(i, j),
                                   "   => Reference: " + text));
            write_line(lun, format("(a,a,a,f6.3,a,a,a,a,f6.3,a)", "   Cation (Eff. radius): ", a.species(i), "(",
                                   a.radius(i), ")   ", "   Anion  (Eff. radius): ", a.species(j), "(", a.radius(j),
                                   ")"));
            write_line(lun, "");
        }
    }

    // The summary file; when it cannot be created the report goes on without it.
    const std::string name = filecode ? ktr::trim(*filecode) + "_sum.bvs" : std::string("summary.bvs");
    // From here on sum > 0 means that the file is open. A missing unit number and a failed open
    // both end up non-positive, and the later writes and the close test for that.
    int sum = su::get_logunit();
    if (sum > 0 && ktr::open_unit(sum, name, "replace", "append", "formatted", "write") != 0) sum = -1;
    if (sum <= 0) {
        set_err_conf("The bond-valence summary file cannot be created: " + name);
    } else {
        write_line(sum, "  Subroutine Calc_BVS (ZQD-PQN, version: March-2005)");
        if (filecode)
            write_line(sum, "  Title: Summary of Bond-Valence calculations for file: " + ktr::trim(*filecode) + ".krl");
        else
            write_line(sum, "  Title: Summary of Bond-Valence calculations ");
        write_line(sum, "   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)");
    }

    // sum_r1sq is unweighted and serves the old index; the other three carry the site weight w and
    // serve the normalised indices (a), (b) and (c).
    float sum_r1sq = 0.0f, sum_a = 0.0f, sum_b = 0.0f, sum_c = 0.0f;
    for (int i = 1; i <= a.natoms; ++i) {
        const atom_type& ai = a.atom(i);
        const float oi = ai.free_values(1);
        write_line(lun, "");
        write_line(lun, "");
        write_line(lun, rule67);
        write_line(lun, format("(a,a4,a,f6.3,a,i3,a)", " => Bond-valence and coordination of atom: ", label4(ai),
                               " occupancy: ", oi, "(", nint(ai.free_values(2) * 1000.0f), ")"));
        write_line(lun, rule67);
        write_line(lun, "");

        const int si = ai.ind(1);
        int nb = 0, last_sk = 0;
        // The spread of the distances is summed about the first bond length:
        // mean of squares minus square of the mean taken about D itself loses
        // every digit for a regular polyhedron and can even turn negative.
        float d_first = 0.0f, ddev = 0.0f, ddev2 = 0.0f;
        // These restart for every central atom: efcn adds neighbour occupancies, dd distances, v
        // valences and s2 their squares, while sdd2 and sv2 add squared uncertainties, treating
        // the bonds as independent.
        float efcn = 0.0f, dd = 0.0f, sdd2 = 0.0f, v = 0.0f, sv2 = 0.0f, s2 = 0.0f;
        const int nn = i <= geo::coord_info.natoms ? geo::coord_info.num_neigh(i) : 0;
        for (int slot = 1; slot <= nn; ++slot) {
            bond_view b;
            if (si < 1 || !bond_of(a, i, slot, t, b)) continue;
            const float ok = a.atom(b.k).free_values(1);
            const float sd = geo::coord_info.neigh_sdist(slot, i);
            float s = 0.0f, ss = 0.0f;
            bond_valence(bvp::table_d0(si, b.sk), bvp::table_b(si, b.sk), b.d, sd, s, ss);
            // A partly occupied neighbour contributes in proportion: a bond of valence 0.4 to a
            // site of occupancy 0.5 adds 0.2 to the sum and 0.5 to the effective coordination, yet
            // still counts as one whole bond in nb.
            s *= ok;
            ss *= ok;
            ++nb;
            // Kept for the predicted distance after the loop, which uses the parameters of the
            // last bonded species; this is why the listing restricts that line to neighbours of
            // one kind.
            last_sk = b.sk;
            efcn += ok;
            dd += b.d;
            if (nb == 1) d_first = b.d;
            ddev += b.d - d_first;
            ddev2 += (b.d - d_first) * (b.d - d_first);
            sdd2 += sd * sd;
            v += s;
            sv2 += ss * ss;
            s2 += s * s;
            write_line(lun, format("(a,a4,a,a4,a,f8.4,a,i4,a,f6.3,a,i3,a)", " (", label4(ai), ")-(", label4(a.atom(b.k)),
                                   ") :", b.d, "(", nint(sd * 10000.0f), ")  ", s, "(", nint(ss * 1000.0f), ")"));
        }
        // Leaving here avoids dividing by nb = 0. The atom adds nothing to the four sums and gets
        // no summary row, although the divisors of the indices still include it.
        if (nb == 0) {
            ktr::write_free(lun, " => Warning!! atom: ", ai.label, " is non-coordinated");
            ktr::write_free(lun, "    Increase the tolerance factor for ionic radii");
            continue;
        }
        const float fn = static_cast<float>(nb);
        const float q = ai.charge, aq = std::fabs(q);
        const float dav = dd / fn;
        // Uncertainty of the mean: the root of the summed squares over n. Four bonds of
        // uncertainty 0.01 give 0.02 / 4 = 0.005.
        const float sdav = std::sqrt(sdd2) / fn;
        // Brown & Shannon (1973): (1/n) sum ((d_k - D)/D)^2, which equals
        // (<d^2>/D^2 - 1); a sum of squares, never below zero.
        const float spread = std::max(0.0f, ddev2 / fn - (ddev / fn) * (ddev / fn));
        // Scaled by 10^4 for printing. Distances 2.0, 2.0 and 2.2 give ddev = 0.2 and ddev2 =
        // 0.04, so spread = 0.01333 - 0.00444 = 0.00889; with dav = 2.0667 the distortion is about
        // 20.8.
        const float distort = spread / (dav * dav) * 10000.0f;
        const float sigv = std::sqrt(sv2);
        const float r1 = v - aq;
        const float pdev = q != 0.0f ? 100.0f * std::fabs(r1 / q) : 0.0f;
        // The root mean square scatter of the bond valences about their mean. For equal valences
        // rounding can make the difference slightly negative, and fabs keeps the root from
        // becoming NaN.
        const float r2 = std::sqrt(std::fabs(s2 / fn - (v / fn) * (v / fn)));
        const float sbond = aq / efcn;
        // Inverts the valence formula for a regular polyhedron. With charge 4 and six full
        // neighbours sbond = 0.667; for d0 = 1.815 and b0 = 0.37 the distance is 1.815 + 0.37 *
        // 0.405 = 1.965.
        const float dpred = bvp::table_d0(si, last_sk) - bvp::table_b(si, last_sk) * std::log(sbond);

        write_line(lun, "");
        write_line(lun, format("(a,i5,a,f5.2,a,a4)", " Coordination number: ", nb, "      Eff.Coor. number: ", efcn,
                               "  for atom: ", label4(ai)));
        write_line(lun, format("(a,f8.4,a,i4,a,f8.3,a)", " Average distance  :", dav, "(", nint(sdav * 10000.0f),
                               ")  Distortion:  ", distort, " xE-04"));
        write_line(lun, format("(a,f8.4,a,f6.3)", " Predicted distance:", dpred, "        Single bond-valence S=", sbond));
        write_line(lun, format("(a,f8.3)", "                                      Valence: ", q));
        write_line(lun, format("(a,f8.3,a,i3,a)", "                                         Sums: ", v, "(",
                               nint(sigv * 1000.0f), ")"));
        write_line(lun, format("(a,2f8.3,a)", " Deviation from the Valence Sum Rule (r1,%dev):", r1, pdev,
                               " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} "));
        write_line(lun, format("(a,f8.3,a)", " Deviation from the Equal Valence Rule    (r2):", r2,
                               " {r2=<sij-<sij>>rms}"));

        // Number of these atoms in the cell as the indices count them: multiplicity 4 at occupancy
        // 0.5 weighs 2.
        const float w = static_cast<float>(ai.mult) * oi;
        sum_r1sq += r1 * r1;
        sum_a += std::fabs(r1) * w;
        sum_b += (aq > 0.0f ? 100.0f * std::fabs(r1 / q) : 0.0f) * w;
        sum_c += r1 * r1 * w;
        if (sum > 0)
            write_line(sum, format("(4x,a4,4x,f6.2,f8.4,a,i4,a,f14.3,f12.3,f12.3,a,i3,a)", label4(ai), efcn, dav, "(",
                                   nint(sdav * 10000.0f), ")", distort, q, v, "(", nint(sigv * 1000.0f), ")"));
    }

    write_line(lun, "");
    for (const char* l : {" => Lines concerning predicted average distances and single",
                          "    bond-valence values, as well as the deviations from the",
                          "    Equal Valence Rule,  apply only to those central atoms",
                          "    having N coordination-atoms of the same chemical species. ",
                          "    (The term 'single bond-valence' refers to the valence value",
                          "    of a single bond for a regular polyhedron, so S=Valence/N)"})
        write_line(lun, l);
    write_line(lun, "");
    write_line(lun, "");
    for (const char* l :
         {" => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit (Num_Atoms).",
          "    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ",
          "    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ",
          "    conventional unit cell. In all cases the result of the different expressions is multiplied by 100.0"})
        write_line(lun, l);
    write_line(lun, "");

    // Old GII over the atoms of the list; the normalised ones need atoms in the cell.
    const bool per_cell = a.n_atoms_ucell > 0.0f;
    // Deviations of 0.1 and 0.2 on two atoms give 100 * sqrt(0.05 / 2) = 15.8, whatever their
    // multiplicities.
    const float old_gii = a.natoms > 0 ? 100.0f * std::sqrt(sum_r1sq / static_cast<float>(a.natoms)) : 0.0f;
    const float gii_a = per_cell ? 100.0f * sum_a / a.n_atoms_ucell : 0.0f;
    // No factor 100 here, since the terms of sum_b are already percentages of the charge.
    const float gii_b = per_cell ? sum_b / a.n_atoms_ucell : 0.0f;
    const float gii_c = per_cell ? 100.0f * std::sqrt(sum_c / a.n_atoms_ucell) : 0.0f;
    // Built once so that the listing and the summary file carry identical text. An empty cell
    // count is reported in words here and raises no error, unlike in the cost functions.
    const std::string lines[4] = {
        format("(a,f7.2,a)", " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =",
               old_gii, " /100"),
        per_cell ? format("(a,f7.2,a)", " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =",
                          gii_a, " /100")
                 : std::string(" =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell = "
                               "not computable (N_Atoms_UCell is zero)"),
        per_cell ? format("(a,f7.2,a)", " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =",
                          gii_b, " %")
                 : std::string(" =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell = "
                               "not computable (N_Atoms_UCell is zero)"),
        per_cell ? format("(a,f7.2,a)", " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=",
                          gii_c, " /100")
                 : std::string(" =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}= "
                               "not computable (N_Atoms_UCell is zero)")};
    for (const std::string& l : lines) write_line(lun, l);
    if (sum > 0) {
        for (const std::string& l : lines) write_line(sum, l);
        ktr::flush_unit(sum);
        ktr::close_unit(sum);
    }
    if (gii_line.present()) {
        const std::string g = per_cell ? format("(a,f7.2)", " Normalized   GII(c): ", gii_c)
                                       : std::string(" Normalized   GII(c): not computable");
        ktr::write_text(gii_line, "(a)", g);
    }
}

// Repeats the valence sums without output, for use as a cost. rms_form selects the form of GII(c),
// otherwise that of GII(a). A failed check also leaves gii at 0, which a perfect structure gives
// too, so the caller has to look at the error state. The atom list is modified: free_values(3)
// receives the effective coordination.
void cost_bvs(atoms_conf_list_type& a, float& gii, float* erep, bool rms_form) {
    const float t = tolerance_factor(a);
    float s1 = 0.0f, s2 = 0.0f, p = 0.0f;
    gii = 0.0f;
    if (erep) *erep = 0.0f;
    init_err_conf();
    if (!inputs_consistent(a)) return;
    for (int i = 1; i <= a.natoms; ++i) {
        atom_type& ai = a.atom(i);
        // Such an atom is skipped as a centre, keeping its old free_values(3), but it still acts
        // as a neighbour of the others.
        if (ai.free_values(5) > 0.01f) continue;
        const int si = ai.ind(1);
        float efcn = 0.0f, v = 0.0f;
        for (int slot = 1; slot <= geo::coord_info.num_neigh(i); ++slot) {
            const int k = geo::coord_info.neigh_atom(slot, i);
            if (k < 1 || k > a.natoms || si < 1 || si > a.n_species) continue;
            const atom_type& ak = a.atom(k);
            const int sk = ak.ind(1);
            if (sk < 1 || sk > a.n_species) continue;
            const float d = geo::coord_info.neigh_dist(slot, i);
            // Like-charged pairs must be handled before bond_of, which would reject them. They
            // have no distance limit beyond that of the neighbour search.
            if (negative(ai.charge) == negative(ak.charge)) {
                // A steep penalty that reaches 1 when the distance falls to 0.8 of the radius sum:
                // for radii 1.4 and 1.4 it is 1 at 2.24 and only 0.018 at 2.8. A pair present in
                // the lists of both atoms is added twice.
                p += std::pow(0.8f * (a.radius(si) + a.radius(sk)) / d, 18.0f);
                continue;
            }
            bond_view b;
            if (!bond_of(a, i, slot, t, b)) continue;
            efcn += ak.free_values(1);
            v += ak.free_values(1) * std::exp((bvp::table_d0(si, sk) - d) / bvp::table_b(si, sk));
        }
        ai.free_values(3) = efcn;
        // An atom without bonds has v = 0 and so costs its whole charge, whereas calc_bvs leaves
        // it out of its sums.
        const float delta = v - std::fabs(ai.charge);
        const float w = static_cast<float>(ai.mult) * ai.free_values(1);
        s2 += delta * delta * w;
        s1 += std::fabs(delta) * w;
    }
    // Set before the cell check, so the repulsion is returned even when the index cannot be
    // computed.
    if (erep) *erep = p;
    if (!cell_content_known(a)) return;
    gii = rms_form ? 100.0f * std::sqrt(s2 / a.n_atoms_ucell) : 100.0f * s1 / a.n_atoms_ucell;
}

// Differs from cost_bvs in that no atom is skipped as a centre, gii takes the absolute-deviation
// form (a), and the repulsion includes a Coulomb term and is normalised. It also overwrites
// free_values(3).
void cost_bvs_coulombrep(atoms_conf_list_type& a, float& gii, float& erep) {
    const float t = tolerance_factor(a);
    float s1 = 0.0f, p = 0.0f, qsum = 0.0f;
    int m = 0;
    gii = 0.0f;
    erep = 0.0f;
    init_err_conf();
    if (!inputs_consistent(a)) return;
    for (int i = 1; i <= a.natoms; ++i) {
        atom_type& ai = a.atom(i);
        const int si = ai.ind(1);
        float efcn = 0.0f, v = 0.0f;
        for (int slot = 1; slot <= geo::coord_info.num_neigh(i); ++slot) {
            const int k = geo::coord_info.neigh_atom(slot, i);
            if (k < 1 || k > a.natoms || si < 1 || si > a.n_species) continue;
            const atom_type& ak = a.atom(k);
            const int sk = ak.ind(1);
            if (sk < 1 || sk > a.n_species) continue;
            const float d = geo::coord_info.neigh_dist(slot, i);
            if (negative(ai.charge) == negative(ak.charge)) {
                const float qq = ai.charge * ak.charge;
                ++m;
                qsum += qq;
                // Both charges are on the same side of zero, so qq / d is never negative. Two
                // charges of -2 with radii 1.4 at distance 2.8 add 1 + 4 / 2.8 = 2.43.
                p += std::pow((a.radius(si) + a.radius(sk)) / d, 18.0f) + qq / d;
                continue;
            }
            bond_view b;
            if (!bond_of(a, i, slot, t, b)) continue;
            efcn += ak.free_values(1);
            v += ak.free_values(1) * std::exp((bvp::table_d0(si, sk) - d) / bvp::table_b(si, sk));
        }
        ai.free_values(3) = efcn;
        s1 += std::fabs(v - std::fabs(ai.charge)) * static_cast<float>(ai.mult) * ai.free_values(1);
    }
    if (cell_content_known(a)) gii = 100.0f * s1 / a.n_atoms_ucell;
    // Mean over the m like-charged contacts, divided again by their summed charge products. That
    // pair counted from both ends has p = 4.86, m = 2 and qsum = 8, giving 0.30. The lower bounds
    // of 1 avoid division by zero when there are no such contacts, and also leave a qsum below 1
    // without effect.
    erep = p / static_cast<float>(std::max(m, 1)) / std::max(qsum, 1.0f);
}

}  // namespace krsl_bvs_energy_calc
