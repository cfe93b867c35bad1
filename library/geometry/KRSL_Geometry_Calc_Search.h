// The neighbour search that the distance routines of krsl_geometry_calc
// share (internal to the module's sources).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_geometry_calc::detail {

// The first n characters of a text, blank-padded to n.
inline std::string field(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, std::min(n, s.size())));
    r.resize(n, ' ');
    return r;
}

// Nearest integer, halves away from zero.
inline int nint(float x) { return static_cast<int>(std::lround(x)); }

inline constexpr std::string_view rule67 = "    -------------------------------------------------------------------";

// A lattice translation as "(1,0,-1)" or "(1/2,1/2,0)" in 40 columns.
inline std::string translation_text(const vec3_sp& t) {
    std::string text(40, ' ');
    krsl_string_utilities::frac_trans_1dig(t, text);
    return text;
}

// The head of the distances around one atom.
inline void atom_head(int lun, float dmax, const std::string& label, const vec3_sp& x, std::string_view heading) {
    namespace ktr = krsl_text_records;
    ktr::write_line(lun, "");
    ktr::write_line(lun, "");
    ktr::write_line(lun, rule67);
    ktr::write_fmt(lun, "(a,f8.4,a,a,3f8.4)", "    Distances less than", dmax, "  to atom: ", label, x);
    ktr::write_line(lun, rule67);
    for (int e = 0; e < 4; ++e) ktr::write_line(lun, "");
    ktr::write_line(lun, heading);
    ktr::write_line(lun, "");
    ktr::write_line(lun, "");
}

// The operators numops + 1 .. nops (those combined with the inversion
// centre), two to a line of 80 columns: an odd number in columns 1-34, an
// even one in columns 36-70; at most 12 lines.
inline std::vector<std::string> inversion_operator_lines(const space_group_type& spg, int nops) {
    std::vector<std::string> lines;
    std::string cur(80, ' ');
    bool pending = false;
    for (int j = spg.numops + 1; j <= nops; ++j) {
        const std::string entry =
            krsl_text_records::format("(a,i2,a)", " => SYMM(", j, "): ") + spg.op_symbols(j).trimmed();
        if (j % 2 == 1) {
            cur.replace(0, 34, field(entry, 34));
            pending = true;
        } else {
            cur.replace(35, 35, field(entry, 35));
            lines.push_back(cur);
            cur.assign(80, ' ');
            pending = false;
        }
    }
    if (pending) lines.push_back(cur);
    if (lines.size() > 12) lines.resize(12);
    return lines;
}

// The record that a search within dmax sizes (distance_record_slots) must
// fit: a limit that is no number, or one whose record would pass
// max_distance_record_slots, is refused through the error pair, the record
// freed so that no reader takes an earlier search for this one.  False when
// refused.
inline bool record_fits(float dmax, int n_atoms, int n_oper, std::string_view routine) {
    const double max_record_slots = max_distance_record_slots;
    const double slots = distance_record_slots(dmax, n_atoms, n_oper);
    if (std::isfinite(dmax) && slots <= max_record_slots) return true;
    deallocate_coordination_type();
    set_err_geom(std::isfinite(dmax)
                     ? krsl_text_records::format("(3a,g0.6,a,es10.3,a,i0,a)", " => ", routine, ": the distance limit ", dmax,
                                                 " A asks for ", slots, " neighbour slots, more than ",
                                                 static_cast<long>(max_record_slots), ": no search")
                     : " => " + std::string(routine) + ": the distance limit is not a number: no search");
    return false;
}

// How a search runs: operators 1 .. nops of the group's list, the
// translations -bound(m) .. bound(m) on each axis, with or without the loop
// over the centring vectors; the list of accepted positions is restarted for
// every atom k (fresh_per_atom) or kept for the whole centre.
struct search_setup {
    int nops = 0;
    bool centring = false;
    bool fresh_per_atom = true;
    int bound[3] = {0, 0, 0};
};

// The search over the reduced set and, in a centric group (its centre at
// the origin or not), its inversion partners, which follow it in the
// operator list, with the centring vectors looped; N_m = nint(dmax / edge_m
// + extra), the working list restarted for every atom.
inline search_setup inversion_setup(const space_group_type& spg, const crystal_cell_type& cell, float dmax,
                                    float extra) {
    search_setup setup;
    setup.nops = spg.centred == 1 ? spg.numops : 2 * spg.numops;
    setup.nops = std::min<int>(setup.nops, spg.multiplicity);
    setup.centring = true;
    setup.fresh_per_atom = true;
    for (int m = 0; m < 3; ++m) setup.bound[m] = nint(dmax / cell.cell_par(m + 1) + extra);
    return setup;
}

// For the centre x0, every image x1 = R_j x_k + t_j + T of every atom k that
// passes the plane-spacing pre-filter, lies at 0.001 or more (sum of the
// three fractional differences) from every position accepted before, and at
// a distance d with 0.001 <= d <= dmax.  accept(k, j, T, x1, d) is called for
// each in the order atom, operator, t1, t2, t3, centring vector; it returns
// false to end the search (the function then returns false).
template <class Accept>
bool neighbour_search(const vec3_sp& x0, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
                      const atom_list_type& atoms, const search_setup& setup, Accept&& accept) {
    float qd[3];
    for (int m = 0; m < 3; ++m) qd[m] = 1.0f / cell.rcell_par(m + 1);
    const int ncent = setup.centring ? std::max(1, static_cast<int>(spg.num_lat)) : 1;
    std::vector<vec3_sp> list;
    list.reserve(64);
    list.push_back(x0);
    for (int k = 1; k <= atoms.natoms; ++k) {
        if (setup.fresh_per_atom) list.resize(1);
        const vec3_sp xk = atoms.atoms(k).x;
        for (int j = 1; j <= setup.nops; ++j) {
            const vec3_sp xx = krsl_crystallographic_symmetry::applyso(spg.operators(j), xk);
            for (int t1 = -setup.bound[0]; t1 <= setup.bound[0]; ++t1)
                for (int t2 = -setup.bound[1]; t2 <= setup.bound[1]; ++t2)
                    for (int t3 = -setup.bound[2]; t3 <= setup.bound[2]; ++t3)
                        for (int l = 1; l <= ncent; ++l) {
                            vec3_sp tr{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)};
                            if (setup.centring && spg.num_lat >= 1)
                                for (long m = 1; m <= 3; ++m) tr(m) += spg.lattice_vectors(m, l);
                            vec3_sp x1;
                            bool out = false;
                            for (long m = 1; m <= 3; ++m) {
                                x1(m) = xx(m) + tr(m);
                                if (std::fabs(x1(m) - x0(m)) * qd[m - 1] > dmax) out = true;
                            }
                            if (out) continue;
                            bool seen = false;
                            for (const vec3_sp& p : list) {
                                if (std::fabs(p(1) - x1(1)) + std::fabs(p(2) - x1(2)) + std::fabs(p(3) - x1(3)) <=
                                    0.001f) {
                                    seen = true;
                                    break;
                                }
                            }
                            if (seen) continue;
                            const float d = distance_fr(x0, x1, cell);
                            if (d > dmax || d < 0.001f) continue;
                            list.push_back(x1);
                            if (!accept(k, j, tr, x1, d)) return false;
                        }
        }
    }
    return true;
}

} // namespace krsl_geometry_calc::detail
