// krsl_geometry_calc: the plain distance listing of an atom list
// (print_distances) and the distances of the atoms of a whole cell without
// symmetry operators, with the distinct distances and the neighbouring
// matrix (p1_dist).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_geometry_calc {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace atd = krsl_atom_typedef;

namespace {

using ktr::write_fmt;
using ktr::write_line;

} // namespace

// The search is the one calc_dist_angle uses, but nothing is kept: the callback writes a neighbour
// as soon as it is reported and returns true, so this listing sets no limit on neighbours per
// atom. lun is used as given, without the test for a positive unit that p1_dist makes.
void print_distances(int lun, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms) {
    const detail::search_setup setup = detail::inversion_setup(spg, cell, dmax, 1.0f);
    if (spg.centred != 1) {
        write_line(lun, " => Symmetry operators combined with inversion centre:");
        for (const std::string& l : detail::inversion_operator_lines(spg, setup.nops)) write_line(lun, l);
    }
    for (int i = 1; i <= atoms.natoms; ++i) {
        const vec3_sp xo = atoms.atoms(i).x;
        const std::string centre = detail::field(atoms.atoms(i).label.view(), 5);
        detail::atom_head(lun, dmax, centre, xo,
                  " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext");
        detail::neighbour_search(xo, dmax, cell, spg, atoms, setup,
                                 [&](int k, int j, const vec3_sp& tr, const vec3_sp& x1, float d) {
                                     write_fmt(lun, "(a,3i4,a,a,a,a,a,f10.4,a,t66,3F8.4)", " ", i, k, j, "   (",
                                               centre, ")-(", detail::field(atoms.atoms(k).label.view(), 5), "):",
                                               d, "  " + detail::translation_text(tr), x1);
                                     return true;
                                 });
    }
}

// The ac.nat atoms are taken as the content of a cell, so the images come from cell translations
// and centring vectors, not from rotations. A contact between two different atoms is met from both
// ends, once under i and once under k. The caller provides the arrays in ac. n_neighbours(i) is
// set when atom i is finished and n_distinct at the end, so after an error return they do not
// describe the whole cell.
void p1_dist(float dmax, const crystal_cell_type& cell, const space_group_type& spg,
             krsl_atom_typedef::atoms_cell_type& ac, std::optional<int> lun) {
    init_err_geom();
    const bool listing = lun && *lun > 0;
    const int out = listing ? *lun : 0;
    const int n = ac.nat;
    float qd[3];
    int bound[3];
    for (int m = 0; m < 3; ++m) {
        // The inverse of a reciprocal cell length is the spacing of the lattice planes across that
        // axis. A fractional difference times this spacing is therefore a lower limit for the true
        // distance, also in an oblique cell.
        qd[m] = 1.0f / cell.rcell_par(m + 1);
        // With dmax = 5 and an axis of 4 this is nint(1.25 + 3) = 4, so t runs from -4 to 4. Three
        // such axes give 729 translations per pair of atoms and centring vector, which is why
        // cheap tests come first in the loop.
        bound[m] = detail::nint(dmax / cell.cell_par(m + 1) + 3.0f);
    }
    const float q = dmax / 1.1f;
    // The limit grows with the cube of dmax: for dmax = 3.3, q is 3 and 0.74048 * 27 = 19.99
    // rounds to 20, giving 60 neighbours per atom. The smaller of this and the rows of
    // ac.neighbours counts.
    const long limit = 3L * detail::nint(((0.74048f * q) * q) * q);
    const long room = std::min<long>(limit, ac.neighbours.allocated() ? ac.neighbours.ubound(1) : 0);
    // An array that is not allocated counts as having no room, so the first distance found ends
    // the call with an error instead of a write.
    const long distinct_room = ac.distinct_distances.allocated() ? ac.distinct_distances.ubound() : 0;
    std::vector<int> conn(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(std::max(n, 0)), 0);
    // The matrix is stored row by row with indices from 1: for n = 4, cij(2, 3) is element 1 * 4 +
    // 2 = 6.
    auto cij = [&](int i, int k) -> int& { return conn[static_cast<std::size_t>(i - 1) * n + (k - 1)]; };
    // With num_lat below 1 the centring loop still runs once, and the test on num_lat inside it
    // then adds no vector.
    const int ncent = std::max(1, static_cast<int>(spg.num_lat));
    int ndist = 0;
    for (int i = 1; i <= n; ++i) {
        const vec3_sp xo{ac.xyz(1, i), ac.xyz(2, i), ac.xyz(3, i)};
        const std::string li = detail::field(ac.labels(i).view(), 6);
        if (listing)
            detail::atom_head(out, dmax, li, xo,
                      " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext");
        int nn = 0;
        for (int k = 1; k <= n; ++k) {
            const std::string lk = detail::field(ac.labels(k).view(), 6);
            // The list starts with the central atom itself, so an image that falls on xo is
            // dropped as a repeat. It is made anew for each k and so compares images of one atom k
            // with each other, not with those of other atoms.
            std::vector<vec3_sp> images{xo};
            for (int t1 = -bound[0]; t1 <= bound[0]; ++t1)
                for (int t2 = -bound[1]; t2 <= bound[1]; ++t2)
                    for (int t3 = -bound[2]; t3 <= bound[2]; ++t3)
                        for (int c = 1; c <= ncent; ++c) {
                            vec3_sp tr{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)};
                            if (spg.num_lat >= 1)
                                for (long m = 1; m <= 3; ++m) tr(m) += spg.lattice_vectors(m, c);
                            vec3_sp x1;
                            bool far = false;
                            for (long m = 1; m <= 3; ++m) {
                                x1(m) = ac.xyz(m, k) + tr(m);
                                // With a plane spacing of 4, a difference of 1.5 along an axis
                                // means at least 6, which is beyond a dmax of 5. Such an image is
                                // rejected before the comparison with earlier images and the full
                                // distance.
                                if (std::fabs(x1(m) - xo(m)) * qd[m - 1] > dmax) far = true;
                            }
                            if (far) continue;
                            bool repeat = false;
                            // The differences are fractional and summed over the three axes.
                            // Without this test an image reached by two combinations of
                            // translation and centring vector would be counted twice.
                            for (const vec3_sp& p : images)
                                if (std::fabs(x1(1) - p(1)) + std::fabs(x1(2) - p(2)) + std::fabs(x1(3) - p(3)) <=
                                    0.001f)
                                    repeat = true;
                            if (repeat) continue;
                            const float d = distance_fr(xo, x1, cell);
                            if (d > dmax || d < 0.001f) continue;
                            // An image enters the list after it has passed the distance test, so
                            // the list stays as short as the accepted contacts.
                            images.push_back(x1);
                            if (listing)
                                write_fmt(out, "(a,2i4,a,a,a,a,a,f10.4,a,t62,3F8.4)", " ", i, k, "   (", li, ")-(",
                                          lk, "):", d, "  " + detail::translation_text(tr), x1);
                            ++cij(i, k);
                            ++nn;
                            // nn has already grown here, so the comparison allows exactly room
                            // entries. The three arrays written below share the index nn, so
                            // distances and translations need at least as many slots as
                            // neighbours.
                            if (nn > room) {
                                set_err_geom("Too many connected atoms! in sub. P1_dist");
                                return;
                            }
                            ac.neighbours(nn, i) = k;
                            ac.distances(nn, i) = d;
                            for (long m = 1; m <= 3; ++m) ac.translations(m, nn, i) = tr(m);
                            bool known = false;
                            // A distance is known when both its length, within 0.001, and its pair
                            // of labels match an entry. Equal lengths between different kinds of
                            // pairs therefore stay separate entries.
                            for (int e = 1; e <= ndist && !known; ++e)
                                known = std::fabs(d - ac.distinct_distances(e)) <= 0.001f &&
                                        atd::equiv_atm(li, lk, ac.distinct_labels(e).view().substr(0, 8));
                            if (known) continue;
                            if (ndist >= distinct_room) {
                                set_err_geom("Too many distinct distances! in sub. P1_dist");
                                return;
                            }
                            ++ndist;
                            ac.distinct_distances(ndist) = d;
                            ac.distinct_labels(ndist) = atd::wrt_lab(li, lk).view();
                        }
        }
        ac.n_neighbours(i) = nn;
    }
    ac.n_distinct = ndist;
    if (!listing) return;
    write_line(out, "");
    write_line(out, "");
    write_line(out, " -------------------");
    write_line(out, " Neighbouring matrix");
    write_line(out, " -------------------");
    write_line(out, "");
    // Returning here also keeps a repeat count of 0 out of the formats built from n below.
    if (n < 1) {
        write_line(out, "     ");  // no atoms: the heading without columns
        write_line(out, "");
        write_line(out, "");
        return;
    }
    std::vector<int> cols(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) cols[static_cast<std::size_t>(k - 1)] = k;
    // The repeat count is put into the format as text, so five atoms give "(a,5i3)" and the whole
    // row goes on one line.
    write_fmt(out, "(a," + std::to_string(n) + "i3)", "     ", cols);
    write_line(out, "");
    for (int j = 1; j <= n; ++j) {
        std::vector<int> row(static_cast<std::size_t>(n));
        // Row j counts the images of atom k found around atom j within dmax. The diagonal is not
        // necessarily zero, since translated copies of an atom count as its neighbours.
        for (int k = 1; k <= n; ++k) row[static_cast<std::size_t>(k - 1)] = cij(j, k);
        write_fmt(out, "(i3,a," + std::to_string(n) + "i3)", j, "  ", row);
    }
    write_line(out, "");
}

} // namespace krsl_geometry_calc
