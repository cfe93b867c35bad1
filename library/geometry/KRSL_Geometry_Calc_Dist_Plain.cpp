// krsl_geometry_calc: the distances and bond angles around every atom of a
// list without standard deviations (calc_dist_angle), into coord_info, with
// an optional listing.
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"
#include "math/KRSL_Math_General.h"

namespace krsl_geometry_calc {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;

namespace {

constexpr std::string_view angle_rule = "   -------------------------------------------------------";

// The angles between the neighbours of atom i within dangle, from the
// neighbours' positions (slot order).
void write_angles(int out, int i, float dangle, const crystal_cell_type& cell, const atom_list_type& atoms,
                  const std::vector<vec3_sp>& pos) {
    // Slot j of pos and slot j of column i in coord_info must describe the same neighbour, so this
    // has to run after the search for atom i and before pos is cleared for the next atom. The
    // angles go to the listing and are not stored.
    const coordination_type& c = coord_info;
    const std::string li = detail::field(atoms.atoms(i).label.view(), 5);
    ktr::write_line(out, "");
    ktr::write_line(out, "");
    ktr::write_line(out, angle_rule);
    ktr::write_fmt(out, "(a,a,3f8.4)", "   -  Angles around atom: ", li, atoms.atoms(i).x);
    ktr::write_line(out, angle_rule);
    ktr::write_line(out, "");
    const int s = static_cast<int>(pos.size());
    for (int j = 1; j <= s; ++j) {
        const float dj = c.neigh_dist(j, i);
        // dj and dk are divisors further down, so near-zero distances are left out here. A
        // neighbour beyond dangle stays in the distance record but takes part in no angle.
        if (dj < 0.001f || dj > dangle) continue;
        const std::string lj = detail::field(atoms.atoms(c.neigh_atom(j, i)).label.view(), 5);
        // Starting k at j + 1 takes a pair of neighbours once: three neighbours within dangle give
        // the pairs 1-2, 1-3 and 2-3.
        for (int k = j + 1; k <= s; ++k) {
            const float dk = c.neigh_dist(k, i);
            if (dk < 0.001f || dk > dangle) continue;
            const vec3_sp& xj = pos[static_cast<std::size_t>(j - 1)];
            const vec3_sp& xk = pos[static_cast<std::size_t>(k - 1)];
            const float djk = distance_fr(xj, xk, cell);
            // Two neighbours on one position (a split site) make no triangle.
            if (djk < 0.0001f) continue;
            const std::string lk = detail::field(atoms.atoms(c.neigh_atom(k, i)).label.view(), 5);
            // Law of cosines for the angle at atom i, which lies opposite djk. With dj = dk = 2
            // and djk = 2.8284 the argument is 0.5 * (1 + 1 - 8 / 4) = 0, so ai is 90 degrees.
            const float ai = mg::acosd_sp(0.5f * (dj / dk + dk / dj - djk * djk / (dj * dk)));
            // The angle at neighbour k lies opposite dj. The same triangle gives 0.5 * (1.4142 +
            // 0.7071 - 0.7071) = 0.7071, so ak is 45 degrees, and the sum of 180 leaves 45 for aj.
            const float ak = mg::acosd_sp(0.5f * (djk / dk + dk / djk - dj * dj / (djk * dk)));
            const float aj = 180.0f - ai - ak;
            ktr::write_line(out, "");
            // Atm-1 is neighbour j, Atm-2 the central atom i and Atm-3 neighbour k, so d12 and d23
            // are the distances from the centre and d13 joins the two neighbours.
            ktr::write_fmt(out, "(3(a,f8.4))", "     Atm-1   Atm-2   Atm-3            d12 =", dj, "  d23 =", dk,
                           "   d13 =", djk);
            ktr::write_fmt(out, "(a,a,a,a,a,a,a,f8.3)", "    (", lj, ")-(", li, ")-(", lk, "):", ai);
            ktr::write_fmt(out, "(a,a,a,a,a,a,a,f8.3)", "    (", li, ")-(", lk, ")-(", lj, "):", ak);
            ktr::write_fmt(out, "(a,a,a,a,a,a,a,f8.3)", "    (", li, ")-(", lj, ")-(", lk, "):", aj);
            ktr::write_fmt(out, "(a,a,a,3f8.4,a,a,a,3f8.4)", "         (", lj, ") :", xj, "  (", lk, ") :", xk);
        }
    }
}

} // namespace

// Slots 1 to num_neigh(i) of column i in coord_info receive the distance, atom number and
// translation of the neighbours of atom i. A missing, zero or negative lun turns the listing off,
// and the angles with it. Failures are reported through the error state, which is reset on entry,
// so the caller has to look at it after the call.
void calc_dist_angle(float dmax, float dangle, const crystal_cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms, std::optional<int> lun) {
    init_err_geom();
    const bool listing = lun && *lun > 0;
    const int out = listing ? *lun : 0;
    // The request is checked against the record before the allocation below; a refusal ends the
    // call without reaching it.
    if (!detail::record_fits(dmax, atoms.natoms, spg.multiplicity, "calc_dist_angle")) return;
    int max_coord = 0;
    allocate_coordination_type(atoms.natoms, spg.multiplicity, dmax, max_coord);
    coordination_type& c = coord_info;

    // The inversion partners are searched with the centre at the origin
    // (centred 2) or away from it (centred 0).
    const detail::search_setup setup = detail::inversion_setup(spg, cell, dmax, 2.5f);

    if (listing && setup.nops > spg.numops) {
        ktr::write_line(out, "");
        ktr::write_line(out, " => Symmetry operators combined with inversion centre:");
        for (const std::string& l : detail::inversion_operator_lines(spg, setup.nops)) ktr::write_line(out, l);
    }
    std::vector<vec3_sp> pos;
    for (int i = 1; i <= atoms.natoms; ++i) {
        const vec3_sp xo = atoms.atoms(i).x;
        const std::string li = detail::field(atoms.atoms(i).label.view(), 5);
        if (listing)
            detail::atom_head(out, dmax, li, xo,
                              " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
        pos.clear();
        int s = 0;
        const bool complete = detail::neighbour_search(
            xo, dmax, cell, spg, atoms, setup, [&](int k, int j, const vec3_sp& tr, const vec3_sp& x1, float d) {
                // The test comes before s grows, so the slots run from 1 to max_coord. One
                // neighbour more makes the callback return false, which is how a full column is
                // told apart from a finished search.
                if (s >= max_coord) return false;
                ++s;
                c.neigh_dist(s, i) = d;
                c.neigh_atom(s, i) = k;
                for (long m = 1; m <= 3; ++m) c.neigh_trans(m, s, i) = tr(m);
                // This must stay in step with ++s: pos[s - 1] is the position belonging to slot s,
                // and write_angles indexes it that way.
                pos.push_back(x1);
                if (listing)
                    ktr::write_fmt(out, "(a,3I4,a,a,a,a,a,f9.4,a,3F8.4,a,t85,a)", " ", i, k, j, "  (", li, ")-(",
                                   detail::field(atoms.atoms(k).label.view(), 5), "):", d, "   ", x1,
                                   "  " + detail::translation_text(tr), spg.op_symbols(j).trimmed());
                return true;
            });
        // num_neigh(i) is written after this test, so a search that breaks off leaves slots filled
        // for atom i without a count from this call, and the atoms after i are not treated.
        if (!complete) {
            set_err_geom(" => Too many distances around atom: " + li);
            return;
        }
        c.num_neigh(i) = s;
        if (dangle > 0.001f && listing) write_angles(out, i, dangle, cell, atoms, pos);
    }
}

} // namespace krsl_geometry_calc
