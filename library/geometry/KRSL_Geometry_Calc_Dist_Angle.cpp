// krsl_geometry_calc: the distances and angles of a structure with their
// standard deviations (calc_dist_angle_sigma), with its listing, the help
// file of soft distance and angle restraints and the geometry loops of a
// CIF file written in the same pass.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"

namespace krsl_geometry_calc {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;

namespace {

using ktr::format;
using ktr::trim;
using ktr::write_fmt;
using ktr::write_line;

// Finds the neighbours of each atom within dmax, with distances and deviations, then forms a
// triangle from each pair of neighbours within dangle to get its three angles. Neighbours go into
// the shared coord_info record, which is sized anew on each call, and the angle step reads them
// back from there together with their positions. The listing and the angle help lines are written
// as the loop runs, while restraint lines and CIF rows gather in side_outputs until all atoms are
// done. An overfull row therefore ends the call before the restraint summary and the CIF loops are
// written.
constexpr int line_store = 3500;  // restraint list, DFIX and AFIX lines
constexpr int bond_store = 1500;  // CIF bond rows
constexpr int angle_store = 6000; // CIF angle rows
// Stored restraint lines are brought to this width, which lets them be compared by fixed columns.
constexpr std::size_t line_length = 132;
constexpr std::string_view rule67 = "    -------------------------------------------------------------------";
constexpr std::string_view rule55 = "   -------------------------------------------------------";
constexpr std::string_view cif_rule = "#=============================================================================#";

// Pads with blanks or cuts, so the result has exactly line_length characters. help_distance relies
// on this: it takes substr(50) of stored lines, which would throw on a line shorter than that.
std::string padded(std::string s) {
    s.resize(std::max(s.size(), line_length), ' ');
    if (s.size() > line_length) s.resize(line_length);
    return s;
}

// Moves the leading blanks to the end and keeps the length, so a six-character name still fills
// its column; an all-blank name stays blank.
std::string left_adjusted(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    std::string r = b == std::string_view::npos ? std::string() : std::string(s.substr(b));
    r.resize(s.size(), ' ');
    return r;
}

// Six characters of a label, shifted right when short: two leading blanks
// for one character, one for two to five.
std::string display_name(std::string_view label) {
    const std::string six = detail::field(label, 6);
    // "O" becomes "  O   " and "Fe1" becomes " Fe1  "; an empty label or one of six characters or
    // more is not shifted.
    const int n = ktr::len_trim(six);
    if (n == 1) return detail::field("  " + six, 6);
    if (n >= 2 && n <= 5) return detail::field(" " + six, 6);
    return six;
}

// The text is built in a buffer of 20 blanks, so callers that need a narrower column cut it
// themselves, as the 12-character CIF fields do.
std::string value_with_sigma(float v, float s) {
    std::string t(20, ' ');
    su::setnum_std(v, s, t);
    return t;
}

// "_n.abc", blank for the identity without translation.
std::string symmetry_suffix(int oper, const vec3_sp& t) {
    std::string code(8, ' ');
    symm::write_symtrans_code(oper, t, {}, code);
    return trim(code);
}

// " nnn_abc" (operator in i3, the digits of nint(t + 5)).
std::string cif_code(int oper, const vec3_sp& t) {
    // Adding 5 maps no translation to the digit 5, so operator 3 with translation (0, -1, 1) gives
    // "   3_546". One digit per axis covers translations from -5 to 4.
    const int d1 = detail::nint(t(1) + 5.0f), d2 = detail::nint(t(2) + 5.0f), d3 = detail::nint(t(3) + 5.0f);
    return format("(a,i3,a,3i1)", " ", oper, "_", d1, d2, d3);
}

// Looks at the rotation part alone; callers that need an untransformed atom must also test the
// translation.
bool identity_rotation(const symm::sym_oper_type& op) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (op.rot(i, j) != (i == j ? 1 : 0)) return false;
    return true;
}

// The state of the restraint help file and of the CIF rows of one call.
struct side_outputs {
    std::optional<int> restr;
    std::optional<int> cif;
    float restr_dmax = 0.0f;
    float restr_amin = 45.0f;
    std::vector<int> itnum;             // per operator: signed row of the rotation table
    std::vector<std::string> list, dfix, afix;
    int nrest = 0, nangl = 0;
    std::vector<std::string> bonds, angles;
};

void open_help_file(side_outputs& so, const space_group_type& spg, std::string_view name) {
    ktr::open_unit(*so.restr, name, "replace", "rewind", "formatted", "write");
    const char* const header[] = {
        " FILE with lines for soft distance and angle constraints (restraints).",
        " It is intended to help editing PCR files with restraints by pasting, ",
        " after correcting the values as wished, to the appropriate lines.  ",
        " Lines with repeated identical distances have been excluded because symmetry ",
        " already force a hard constraint.",
        " Accidental coincidences have also been excluded, check that in list of distances! ",
        "",
        " Warning! ",
        " Symmetry constrained angles have not been eliminated,",
        " this has to be performed by hand!",
        ""};
    for (const char* h : header) write_line(*so.restr, h);
    // One extra entry lets the table be indexed directly by operator number, which starts at 1.
    so.itnum.assign(static_cast<std::size_t>(std::max(spg.multiplicity, 0)) + 1, 0);
    // Hexagonal groups are looked up in rows 25 to 36 of the rotation table and all others in rows
    // 1 to 24, so the same matrix is not sought among rows meant for other axes.
    const int first = spg.hexa ? 25 : 1, last = spg.hexa ? 36 : 24;
    for (int j = 1; j <= spg.multiplicity; ++j) {
        // Starts at 0 for each operator, so a row number from the previous one cannot carry over.
        int index = 0;
        symm::searchop(spg.operators(j).rot, first, last, index);
        so.itnum[j] = index;
    }
    symm::init_err_symm();
    so.list.assign(line_store + 1, std::string());
    so.dfix.assign(line_store + 1, std::string());
    so.afix.assign(line_store + 1, std::string());
}

// Goes out before any search starts, so these sections are in the output even when the call later
// stops on an overfull row. The space group names are quoted because they can contain blanks,
// which would otherwise split a CIF value.
void write_cif_header(int lun, const space_group_type& spg) {
    write_line(lun, " ");
    write_line(lun, cif_rule);
    write_line(lun, "#                      UNIT CELL INFORMATION                                  #");
    write_line(lun, cif_rule);
    write_line(lun, "_symmetry_cell_setting                " + spg.crystal_system.trimmed());
    write_line(lun, "_symmetry_space_group_name_H-M       '" + spg.hm_symbol.trimmed() + "'");
    write_line(lun, "_symmetry_space_group_name_Hall      '" + spg.hall_symbol.trimmed() + "'");
    write_line(lun, " ");
    write_line(lun, "loop_");
    write_line(lun, "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
    for (int j = 1; j <= spg.multiplicity; ++j) write_line(lun, "'" + spg.op_symbols(j).trimmed() + "'");
    write_line(lun, " ");
    write_line(lun, cif_rule);
    write_line(lun, "#                       MOLECULAR GEOMETRY                                    #");
    write_line(lun, cif_rule);
}

// The distance step of the help file for one accepted neighbour.
void help_distance(side_outputs& so, const space_group_type& spg, const atom_list_type& atoms, int i, int k, int j,
                   const vec3_sp& tn, float d, float sd) {
    if (d > so.restr_dmax) return;
    vec3_sp full;
    // The printed translation is the cell translation plus the operator's own: a shift of 1 with
    // an operator part of 0.5 prints 1.5.
    for (long m = 1; m <= 3; ++m) full(m) = tn(m) + spg.operators(j).tr(m);
    const std::string li = detail::field(atoms.atoms(i).label.view(), 4);
    const std::string lk = detail::field(atoms.atoms(k).label.view(), 4);
    const std::string line =
        padded(format("(a4,2x,a4,i5,3f10.5,5x,2f7.4)", li, lk, so.itnum[j], full(1), full(2), full(3), d, sd));
    // These columns follow the format above: the labels start at 0 and 6, and 4+2+4+5+30+5 = 50
    // characters precede the distance and its deviation. A change to the format must change these
    // offsets too.
    const std::string_view a = std::string_view(line).substr(0, 4), b = std::string_view(line).substr(6, 4),
                           tail = std::string_view(line).substr(50);
    for (int r = so.nrest; r >= 1; --r) {
        const std::string_view s = so.list[r];
        const std::string_view sa = s.substr(0, 4), sb = s.substr(6, 4);
        // A pair counts as a repeat in either order, provided distance and deviation agree as
        // printed to four decimals. Fe1-O1 at 2.0512 thus drops a later O1-Fe1 at 2.0512 with the
        // same deviation, whatever the operators are.
        if (((sa == a && sb == b) || (sa == b && sb == a)) && s.substr(50) == tail) return;
    }
    // At 3500 entries the count stays put and a further line takes the last slot; list and dfix
    // share the index, so they stay in step.
    if (so.nrest < line_store) ++so.nrest;
    so.list[so.nrest] = line;
    const std::string atoms_text = "  " + atoms.atoms(i).label.trimmed() + "  " + atoms.atoms(k).label.trimmed();
    so.dfix[so.nrest] = trim(format("(a,2f9.5,a)", "DFIX ", d, sd, atoms_text)) + symmetry_suffix(j, tn);
}

// One AFIX line: head up to the second atom's name, then the suffixes and
// the third atom; stored unless it repeats a stored one up to its first "_".
void store_afix(side_outputs& so, float ang, float sang, const std::string& head, const std::string& suffix2,
                const std::string& third, const std::string& suffix3, bool test_repeats) {
    // Trimming before each append makes a symmetry suffix follow its atom name directly, with no
    // blank between them.
    std::string line = trim(format("(a,2f9.3,a)", "AFIX ", ang, sang, head));
    line = trim(line + suffix2);
    line = trim(line + " " + third);
    line = trim(line + suffix3);
    if (test_repeats) {
        const std::size_t us = line.find('_');
        // The compared part includes the first underscore, or is the whole line if there is none.
        // It also covers the printed angle and deviation, so two lines that differ only after
        // "O1_" count as one, but a different angle keeps both.
        const std::size_t p = us == std::string::npos ? line.size() : us + 1;
        for (int r = so.nangl; r >= 1; --r) {
            const std::string& s = so.afix[r];
            if (s.size() >= p && s.compare(0, p, line, 0, p) == 0) return;
            if (s.size() < p && line.size() >= p && padded(s).compare(0, p, line, 0, p) == 0) return;
        }
    }
    if (so.nangl < line_store) ++so.nangl;
    so.afix[so.nangl] = line;
}

// The totals come before the rows, so the rows have to be held until the whole pass is over. The
// unit is closed at the end, so nothing can be written to the help file after this call.
void write_help_summary(side_outputs& so) {
    const int lun = *so.restr;
    write_line(lun, "");
    write_fmt(lun, "(a,i5)", "=> Total number of independent distances: ", so.nrest);
    write_line(lun, "   List of possible restraints: ");
    write_line(lun, "");
    write_line(lun, " At1   At2  ITnum     T1        T2        T3          DIST   SIGMA");
    for (int r = 1; r <= so.nrest; ++r) write_line(lun, "  " + trim(so.list[r]));
    write_line(lun, "");
    write_line(lun, "   ========================================= ");
    write_line(lun, "   List of possible restraints in KRL format ");
    write_line(lun, "   ========================================= ");
    write_line(lun, "");
    write_line(lun, "");
    write_fmt(lun, "(a,i5)", "=> Total number of independent distance restraints: ", so.nrest);
    for (int r = 1; r <= so.nrest; ++r) write_line(lun, trim(so.dfix[r]));
    write_line(lun, "");
    write_fmt(lun, "(a,i5)", "=> Total number of possible angle restraints: ", so.nangl);
    for (int r = 1; r <= so.nangl; ++r) write_line(lun, trim(so.afix[r]));
    ktr::close_unit(lun);
}

// A loop is written only if it has rows, since a CIF loop_ header without values is not valid. The
// unit is left open, unlike that of the help file.
void write_cif_loops(const side_outputs& so) {
    const int lun = *so.cif;
    if (!so.bonds.empty()) {
        for (const char* h : {"loop_", "   _geom_bond_atom_site_label_1", "   _geom_bond_atom_site_label_2",
                              "   _geom_bond_distance", "   _geom_bond_site_symmetry_2", "   _geom_bond_publ_flag"})
            write_line(lun, h);
        for (const std::string& r : so.bonds) write_line(lun, trim(r));
    }
    if (!so.angles.empty()) {
        write_line(lun, "");
        for (const char* h : {"loop_", "   _geom_angle_atom_site_label_1", "   _geom_angle_atom_site_label_2",
                              "   _geom_angle_atom_site_label_3", "   _geom_angle", "   _geom_angle_site_symmetry_1",
                              "   _geom_angle_site_symmetry_3", "   _geom_angle_publ_flag"})
            write_line(lun, h);
        for (const std::string& r : so.angles) write_line(lun, trim(r));
    }
}

} // namespace

void calc_dist_angle_sigma(float dmax, float dangle, const crystal_cell_type& cell, const space_group_type& spg,
                           const atom_list_type& atoms, std::optional<int> lun, std::optional<int> restr_lun,
                           std::optional<int> cif_lun, std::optional<std::string_view> restr_file,
                           std::optional<float> restr_dmax, std::optional<float> restr_amin) {
    init_err_geom();
    // A unit number of zero or below turns the listing off just as a missing one does.
    const bool listing = lun && *lun > 0;
    const int out = listing ? *lun : 0;
    side_outputs so;
    so.restr = restr_lun;
    so.cif = cif_lun;
    so.restr_dmax = restr_dmax ? *restr_dmax : dmax;
    so.restr_amin = restr_amin ? *restr_amin : 45.0f;

    // Checked before the record is allocated or any output is begun, so a refused size leaves the
    // earlier coordination record and the files as they were.
    if (!detail::record_fits(dmax, atoms.natoms, spg.multiplicity, "calc_dist_angle_sigma")) return;
    int max_coord = 0;
    allocate_coordination_type(atoms.natoms, spg.multiplicity, dmax, max_coord);
    coordination_type& c = coord_info;

    // The derivatives of the orthogonalisation in the cell's own frame, the
    // frame of its Cr_Orth_cel, so that the cell part of every deviation is
    // exact.
    orth_derivatives derm;
    const std::string frame = cell.CarType.trimmed();
    // A cell with a blank frame name falls back to "CA".
    krsl_crystal_metrics::get_deriv_orth_cell(cell, derm, frame.empty() ? std::string_view("CA") : frame);

    if (so.restr) open_help_file(so, spg, restr_file ? trim(*restr_file) : std::string("KRSL_Restraints.tpcr"));
    if (so.cif) write_cif_header(*so.cif, spg);

    detail::search_setup setup;
    setup.nops = spg.multiplicity;
    setup.centring = false;
    setup.fresh_per_atom = false;
    // The extra 2.5 makes the range wider than dmax alone asks for: dmax 3 on an axis of 5 gives
    // nint(0.6 + 2.5) = 3.
    for (int m = 0; m < 3; ++m) setup.bound[m] = detail::nint(dmax / cell.cell_par(m + 1) + 2.5f);
    // A dangle of 0.001 or less means distances only.
    const bool angles_on = dangle > 0.001f;

    // Per accepted neighbour: position, the deviations of its atom, translation.
    std::vector<vec3_sp> pos, sig;
    for (int i = 1; i <= atoms.natoms; ++i) {
        const vec3_sp xo = atoms.atoms(i).x, so_i = atoms.atoms(i).x_sigma;
        const std::string nam = display_name(atoms.atoms(i).label.view());
        if (listing) {
            write_line(out, "");
            write_line(out, "");
            write_line(out, rule67);
            write_fmt(out, "(a,f8.4,a,a,3f8.4)", "    Distances less than", dmax, "  to atom: ", nam, xo);
            write_line(out, rule67);
            for (int e = 0; e < 4; ++e) write_line(out, "");
            write_line(out, " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
            write_line(out, "");
            write_line(out, "");
        }
        // Both lists restart with each central atom. They count from 0 and the record from 1, so
        // record slot k belongs to pos[k - 1] and sig[k - 1].
        pos.clear();
        sig.clear();
        int ne = 0;
        const bool complete = detail::neighbour_search(
            xo, dmax, cell, spg, atoms, setup, [&](int k, int j, const vec3_sp& tn, const vec3_sp& x1, float) {
                float d = 0.0f, sd = 0.0f;
                // The distance is worked out again together with its deviation, from the positions
                // and the deviations of both atoms; the value the search passes in is not used.
                distance_and_sigma(cell, derm, xo, x1, so_i, atoms.atoms(k).x_sigma, d, sd);
                // The test comes before the lists and the record are touched, so pos, sig and the
                // row stay the same length.
                if (ne >= max_coord) return false;
                ++ne;
                pos.push_back(x1);
                sig.push_back(atoms.atoms(k).x_sigma);
                c.neigh_dist(ne, i) = d;
                c.neigh_sdist(ne, i) = sd;
                c.neigh_atom(ne, i) = k;
                c.neigh_oper(ne, i) = j;
                for (long m = 1; m <= 3; ++m) c.neigh_trans(m, ne, i) = tn(m);
                const std::string dtext = value_with_sigma(d, sd);
                if (listing) {
                    std::string trans(40, ' ');
                    su::frac_trans_1dig(tn, trans);
                    write_fmt(out, "(a,3i4,a,a,a,a,a,a12,3f8.4,a,t85,a)", " ", i, k, j, "  (", nam, ")-(",
                              display_name(atoms.atoms(k).label.view()), "):", dtext, x1, "  " + trans,
                              spg.op_symbols(j).trimmed());
                }
                if (so.restr) help_distance(so, spg, atoms, i, k, j, tn, d, sd);
                // Rows beyond bond_store are left out of the CIF loop without an error; the record
                // and the listing still get the neighbour.
                if (so.cif && static_cast<int>(so.bonds.size()) < bond_store)
                    so.bonds.push_back(detail::field(atoms.atoms(i).label.view(), 4) + "  " +
                                       detail::field(atoms.atoms(k).label.view(), 4) + " " + detail::field(dtext, 12) +
                                       detail::field(cif_code(j, tn) + " ?", 12));
                return true;
            });
        if (!complete) {
            set_err_geom(" => Too many distances around atom: " + nam);
            if (so.restr) ktr::close_unit(*so.restr);  // the file keeps what was written
            return;
        }
        // Must be set before the angle step is skipped, because callers of a distance-only run
        // read the count from the record as well.
        c.num_neigh(i) = ne;
        if (!angles_on) continue;

        if (so.restr)
            write_fmt(*so.restr, "(a,a)", "=> Help for possible angle restraints around atom ", atoms.atoms(i).label);
        if (listing) {
            write_line(out, "");
            write_line(out, "");
            write_line(out, rule55);
            write_fmt(out, "(a,a,3f8.4)", "   -  Angles around atom: ", nam, xo);
            write_line(out, rule55);
            write_line(out, "");
        }
        for (int j = 1; j <= ne; ++j) {
            const float d1 = c.neigh_dist(j, i), sd1 = c.neigh_sdist(j, i);
            // Distances near zero would be divided by below. Neighbours stand in search order, not
            // by length, so a long one is skipped and the loop goes on.
            if (d1 < 0.001f || d1 > dangle) continue;
            const std::string nam1 = display_name(atoms.atoms(c.neigh_atom(j, i)).label.view());
            // Starting at j + 1 takes each pair once: 4 neighbours within dangle give 6 triangles.
            for (int k = j + 1; k <= ne; ++k) {
                const float d2 = c.neigh_dist(k, i), sd2 = c.neigh_sdist(k, i);
                if (d2 < 0.001f || d2 > dangle) continue;
                float d3 = 0.0f, sd3 = 0.0f;
                distance_and_sigma(cell, derm, pos[k - 1], pos[j - 1], sig[k - 1], sig[j - 1], d3, sd3);
                // Two neighbours on the same spot form no triangle, and d3 is a divisor in the
                // next formulas.
                if (d3 < 0.0001f) continue;
                const std::string nam2 = display_name(atoms.atoms(c.neigh_atom(k, i)).label.view());
                // Law of cosines, with a1 at the central atom opposite d3, a2 at neighbour k
                // opposite d1, and a3 at neighbour j as the remainder to 180. For d1 = d2 = 2 and
                // d3 = 2.8284, a1 is acos(0) = 90 and the other two are 45.
                const float a1 = mg::acosd_sp(0.5f * (d1 / d2 + d2 / d1 - d3 * d3 / (d1 * d2)));
                const float a2 = mg::acosd_sp(0.5f * (d3 / d2 + d2 / d3 - d1 * d1 / (d3 * d2)));
                const float a3 = 180.0f - a1 - a2;
                auto deg = [](float x, float y, float z) {
                    return static_cast<float>(static_cast<double>(std::sqrt(x * x + y * y + z * z)) * mg::to_deg);
                };
                // Adds three terms in quadrature: the opposite side's deviation times that side
                // over the product of the adjacent ones, and the relative deviations of the two
                // adjacent sides. Sides 2, 2 and 2.8284, each with deviation 0.002, give sqrt(2e-6
                // + 1e-6 + 1e-6) = 0.002 radians, about 0.115 degrees.
                const float sa1 = deg(sd3 * d3 / (d1 * d2), sd1 / d1, sd2 / d2);
                const float sa2 = deg(sd1 * d1 / (d2 * d3), sd3 / d3, sd2 / d2);
                const float sa3 = deg(sd2 * d2 / (d1 * d3), sd1 / d1, sd3 / d3);
                const std::string t1 = value_with_sigma(a1, sa1), t2 = value_with_sigma(a2, sa2),
                                  t3 = value_with_sigma(a3, sa3);
                if (listing) {
                    write_line(out, "");
                    write_fmt(out, "(a,3a21)", "     Atm-1   Atm-2   Atm-3           ",
                              " d12 =" + value_with_sigma(d1, sd1), "  d23 =" + value_with_sigma(d2, sd2),
                              "   d13 =" + value_with_sigma(d3, sd3));
                    write_fmt(out, "(a,a,a,a,a,a,a,a12)", "    (", nam1, ")-(", nam, ")-(", nam2, "):", t1);
                    write_fmt(out, "(a,a,a,a,a,a,a,a12)", "    (", nam, ")-(", nam2, ")-(", nam1, "):", t2);
                    write_fmt(out, "(a,a,a,a,a,a,a,a12)", "    (", nam, ")-(", nam1, ")-(", nam2, "):", t3);
                    write_fmt(out, "(a,a,a,3f9.5,a,a,a,3f9.5)", "         (", nam1, ") :", pos[j - 1], "  (", nam2,
                              ") :", pos[k - 1]);
                }
                const int oj = c.neigh_oper(j, i), ok = c.neigh_oper(k, i);
                vec3_sp lj, lk;
                for (long m = 1; m <= 3; ++m) {
                    lj(m) = c.neigh_trans(m, j, i);
                    lk(m) = c.neigh_trans(m, k, i);
                }
                if (so.restr) {
                    vec3_sp tr1, tr2;
                    for (long m = 1; m <= 3; ++m) {
                        // tr1 and tr2 include the operator's own translation and go into the help
                        // lines; the suffixes below use the cell translation alone, as the
                        // operator number already implies the rest.
                        tr1(m) = lj(m) + spg.operators(oj).tr(m);
                        tr2(m) = lk(m) + spg.operators(ok).tr(m);
                    }
                    const int it1 = so.itnum[oj], it2 = so.itnum[ok];
                    const std::string li = atoms.atoms(i).label.trimmed();
                    const std::string sj = symmetry_suffix(oj, lj), sk = symmetry_suffix(ok, lk);
                    const std::string n1 = trim(nam1), n2 = trim(nam2);
                    const bool test = so.nangl > 0;
                    const std::string_view hl = "(3(a6,1x),i3,i4,1x,3f8.4,1x,3f8.4,2f7.2)";
                    const std::string lab6 = detail::field(atoms.atoms(i).label.view(), 6);
                    const std::string fmt_help(hl);
                    // The vertex is the middle atom in each help line. For a3 that is neighbour j
                    // and for a2 neighbour k, so the central atom, which is never transformed, can
                    // lead without a suffix.
                    if (a3 >= so.restr_amin) {
                        write_fmt(*so.restr, fmt_help, lab6, nam1, nam2, it1, it2, tr1, tr2, a3, sa3);
                        store_afix(so, a3, sa3, "  " + li + " " + n1, sj, n2, sk, test);
                    }
                    if (a2 >= so.restr_amin) {
                        write_fmt(*so.restr, fmt_help, lab6, nam2, nam1, it2, it1, tr2, tr1, a2, sa2);
                        store_afix(so, a2, sa2, "  " + li + " " + n2, sk, n1, sj, test);
                    }
                    // The untransformed neighbour leads: identity rotation (tested
                    // on the rotation itself, so on hexagonal axes too) and no
                    // translation.
                    const float s1 = std::fabs(tr1(1)) + std::fabs(tr1(2)) + std::fabs(tr1(3));
                    const float s2 = std::fabs(tr2(1)) + std::fabs(tr2(2)) + std::fabs(tr2(3));
                    // Here the central atom is the vertex, so a neighbour has to lead. With both
                    // neighbours untransformed the angle goes out in both orders; with neither it
                    // gives no restraint line, though it can still reach the listing and the CIF
                    // loop.
                    if (a1 >= so.restr_amin && identity_rotation(spg.operators(oj)) && s1 < 0.001f) {
                        write_fmt(*so.restr, fmt_help, left_adjusted(nam1), lab6, nam2, it1, it2, tr1, tr2, a1, sa1);
                        store_afix(so, a1, sa1, " " + n1 + "  " + li, "", n2, sk, test);
                    }
                    if (a1 >= so.restr_amin && identity_rotation(spg.operators(ok)) && s2 < 0.001f) {
                        write_fmt(*so.restr, fmt_help, left_adjusted(nam2), " " + lab6, nam1, it2, it1, tr2, tr1, a1,
                                  sa1);
                        store_afix(so, a1, sa1, " " + n2 + "  " + li, "", n1, sj, test);
                    }
                }
                // Takes only the angle at the central atom, since a2 and a3 have their vertex on a
                // neighbour. The limit of 45 degrees is fixed here and does not follow restr_amin;
                // rows past angle_store are dropped.
                if (so.cif && static_cast<int>(so.angles.size()) < angle_store && a1 > 45.0f)
                    so.angles.push_back(detail::field(nam1, 4) + " " + detail::field(nam, 4) + " " + nam2 + detail::field(t1, 12) + " " +
                                        trim(cif_code(oj, lj)) + " " + trim(cif_code(ok, lk) + " ?"));
            }
        }
    }
    // Reached only when every atom has been completed, so the totals and loops describe the full
    // list.
    if (so.restr) write_help_summary(so);
    if (so.cif) write_cif_loops(so);
}

} // namespace krsl_geometry_calc
