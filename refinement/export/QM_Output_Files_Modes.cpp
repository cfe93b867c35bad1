// qm_output_files::restore_structure: the structure of a phase described by
// symmetry modes rebuilt from its amplitudes after the last cycle (see
// QM_Output_Files.h): the structures of single modes or of irreducible
// representations in the listing, the complete structure in the listing,
// the summary and the keyword file code_n.krl, and the restored positions
// and occupancies put into the data model.
#include "export/QM_Output_Files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "cif/QM_CIF.h"
#include "codes/QM_Codes_Walk.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_output_files {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsf = qm_structure_factors;

namespace {

// Fortran-style unit numbers that the write calls below take; 7 and 8 must already be connected to
// the listing and the summary when the functions here run.
constexpr int listing = 7;
constexpr int summary = 8;
// Below this length the propagated deviation of a global amplitude is not formed, because it
// divides by the amplitude itself.
constexpr float global_amplitude_floor = 1.0e-6f;

// The value with its standard deviation, 1.234(5), or the value alone when
// the deviation is 0; a blank before it unless it is negative.
std::string with_sigma(float value, float sigma) {
    // The blanks are the buffer that setnum_std fills. A negative deviation is taken by its size,
    // and a deviation of 0 stands here for a value that is not refined.
    std::string t(40, ' ');
    su::setnum_std(value, std::fabs(sigma), t);
    return ktr::trim(t);
}

// The text placed right after column col of the line (the line cut or
// padded there).
void put_after(std::string& line, std::size_t col, std::string_view text) {
    // The resize cuts as well as pads: an earlier text that ran past col loses its tail, so the
    // columns after it stay aligned. The columns must therefore be filled from left to right.
    line.resize(col, ' ');
    line += ktr::trim_view(text);
}

struct amplitude_type {
    float value = 0.0f, sigma = 0.0f;
    bool refined = false;
};
// Amplitude m of the block of the kind: its value and, when refined, its
// standard deviation.
amplitude_type amplitude(int n, qsf::mode_kind kind, int m) {
    amplitude_type a;
    // A slot outside 1..MPAR gives the default result, value 0 and deviation 0, so such a mode
    // adds nothing to the sums of the callers.
    const int slot = qsf::amplitude_slot(n, kind, m);
    if (slot < 1 || slot > qp::MPAR) return a;
    const int p = std::max(qp::f_pat(n), 1);
    a.value = qp::par(n, slot, p);
    // lpar gives the number of the refined parameter behind the amplitude. With 0 or a number
    // above maxparam there is no entry of svalx to read, and the amplitude counts as fixed with
    // deviation 0.
    const int l = qp::lpar(n, slot, p);
    if (l > 0 && l <= qp::maxparam) {
        a.refined = true;
        a.sigma = qp::svalx(l);
    }
    return a;
}

// The displaced position of atom g by the displacive lines that select
// takes, with its standard deviations: the lines of one mode summed before
// their deviation is squared.
struct displaced_type {
    // x is the displaced position, sigma its deviations, d the displacement from the reference
    // position in fractions of the cell, and distance the length of d.
    std::array<float, 3> x{}, sigma{}, d{};
    float distance = 0.0f;
};
// Lines of one mode share one amplitude, so their weights add with sign before squaring; different
// modes add in quadrature, without covariances. Weights 0.3 and 0.1 of one mode with deviation
// 0.02 give 0.4 x 0.02 = 0.008, while two modes contributing 0.003 and 0.004 give 0.005.
displaced_type displaced(int n, int g, const std::function<bool(int)>& select) {
    displaced_type r;
    r.x = qsf::mode_position(n, g, select);
    std::vector<std::pair<int, std::array<double, 3>>> by_mode;
    qsf::for_mode_lines(n, g, qsf::mode_kind::displacive, [&](int row, float) {
        // An empty select lets all displacive lines of the atom through, which is how the complete
        // structure is asked for.
        if (select && !select(row)) return;
        const qp::vector_mode_type& m = qp::vector_modes(row, n);
        auto it = std::find_if(by_mode.begin(), by_mode.end(), [&](const auto& e) { return e.first == m.nm; });
        // A mode met for the first time starts with zero weights; the later lines of the same mode
        // find this entry and add to it.
        if (it == by_mode.end()) it = by_mode.insert(by_mode.end(), {m.nm, {}});
        for (int c = 1; c <= 3; ++c) it->second[static_cast<std::size_t>(c - 1)] += m.coeff * m.vec(c);
    });
    std::array<double, 3> var{};
    for (const auto& [m, w] : by_mode) {
        const amplitude_type a = amplitude(n, qsf::mode_kind::displacive, m);
        for (std::size_t c = 0; c < 3; ++c) var[c] += (w[c] * a.sigma) * (w[c] * a.sigma);
    }
    double dd = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
        r.sigma[c] = static_cast<float>(std::sqrt(var[c]));
        // The displacement is taken against xl, so xl must still hold the reference position when
        // this runs. restore_structure overwrites xl with the restored position only after its
        // last call for the atom.
        r.d[c] = r.x[c] - qp::xl(g, static_cast<int>(c) + 1);
    }
    const auto& gd = qp::cellp(n).GD;
    // The squared length is d.G.d with the metric tensor of the cell, so oblique axes are handled
    // too. For a = 10 on orthogonal axes and dx = 0.01, G(1,1) = 100 gives dd = 0.01 and a
    // distance of 0.1.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            dd += static_cast<double>(r.d[static_cast<std::size_t>(i - 1)]) * gd(i, j) * r.d[static_cast<std::size_t>(j - 1)];
    // Rounding can leave dd slightly below 0 for a tiny displacement; without the bound the root
    // would be NaN.
    r.distance = static_cast<float>(std::sqrt(std::max(dd, 0.0)));
    return r;
}

// The occupancy of atom g with its occupational lines, and its deviation.
std::pair<float, float> restored_occupancy(int n, int g) {
    // The deviation follows the same scheme as for positions: the factors of one mode are summed
    // first, then the modes are combined in quadrature. An atom without occupational lines gets
    // deviation 0, so its occupancy is printed without brackets.
    const float o = qsf::mode_occupancy(n, g);
    std::vector<std::pair<int, double>> by_mode;
    qsf::for_mode_lines(n, g, qsf::mode_kind::occupational, [&](int row, float) {
        const qp::scalar_mode_type& q = qp::occ_modes(row, n);
        auto it = std::find_if(by_mode.begin(), by_mode.end(), [&](const auto& e) { return e.first == q.no; });
        if (it == by_mode.end()) it = by_mode.insert(by_mode.end(), {q.no, 0.0});
        it->second += q.occ_funct;
    });
    double var = 0.0;
    for (const auto& [m, f] : by_mode) {
        const amplitude_type a = amplitude(n, qsf::mode_kind::occupational, m);
        var += (f * a.sigma) * (f * a.sigma);
    }
    return {o, static_cast<float>(std::sqrt(var))};
}

// The species of atom g in the complete structure: its bond-valence
// species when the phase asks for bond-valence sums, else its type.
std::string species(int n, int g) {
    if (qp::bvs(n).view() == "BVS") {
        // The pointer numbers the cations first and the anions after them: with 3 cations, 2 is
        // the second cation and 5 the second anion. A pointer outside both ranges falls through to
        // the atom type.
        const int k = qp::sp_pointers(g);
        if (k >= 1 && k <= qp::n_cations(n)) return std::string(qp::cations(k, n).view());
        if (k > qp::n_cations(n) && k - qp::n_cations(n) <= qp::N_SPE)
            return std::string(qp::anions(k - qp::n_cations(n), n).view());
    }
    return std::string(qp::ntyp(g).view());
}

// The atom line of a single mode or representation: the displaced (or,
// shown, the reference) position, the displacement and its length.
void single_atom_line(int n, int g, const displaced_type& r, bool reference_shown) {
    // With reference_shown the X, Y, Z columns hold xl, but dx, dy, dz and the distance still
    // describe the displacement. The deviation passed is 0, so these lines carry plain values.
    std::string line = "Atom " + ktr::padded(qp::atext(g).view(), 6) + " " + ktr::padded(species(n, g), 4);
    const std::size_t cols[3] = {16, 28, 40};
    for (int c = 0; c < 3; ++c)
        put_after(line, cols[c], with_sigma(reference_shown ? qp::xl(g, c + 1) : r.x[static_cast<std::size_t>(c)], 0.0f));
    // Fixes where the displacement columns start, so that they stay under the heading whatever the
    // length of the third coordinate.
    line.resize(51, ' ');
    line += ktr::format("(3f10.5,f12.5)", r.d[0], r.d[1], r.d[2], r.distance);
    ktr::write_fmt(listing, "(5x,a)", ktr::trim(line));
}

// The moment line of a magnetic atom of a Shubnikov phase (magnetic atom na).
std::string moment_line(int n, int na) {
    // na counts the magnetic atoms of the phase from 1; it is not the atom number g. The moment
    // arrays are indexed by it.
    std::string b = " ";
    const std::size_t cols[3] = {1, 15, 29};
    for (int c = 1; c <= 3; ++c) {
        float m = 0.0f, s = 0.0f;
        // Where the moment arrays are not allocated or do not reach this atom or phase, the line
        // is still written, with moments of 0.
        if (qp::mom_ph.allocated() && na <= qp::mom_ph.ubound(2) && n <= qp::mom_ph.ubound(3)) {
            m = qp::mom_ph(c, na, n);
            s = qp::smom_ph(c, na, n);
        }
        put_after(b, cols[c - 1], with_sigma(m, s));
    }
    return "Moment(mx,my,mz):" + ktr::trim(b);
}

} // namespace

std::string phase_file_code(int n) {
    // The name is cut by four characters, so it must end in an extension of that length, such as
    // .krl.
    const std::string krl = qi::output_name(qi::output_kind::phase_krl, 0, n);
    return krl.substr(0, krl.size() - 4);
}

// The keyword lines are gathered in memory while the listing and summary are written, and go to
// disk at the very end. The partial structures come before the complete one because they need the
// reference positions that step 4 replaces in the model. With natoms of 0 or less the atom loops
// are skipped and the headings and keyword file are still produced.
void restore_structure(int n, int natoms, std::vector<std::string>* not_written) {
    const std::string code = phase_file_code(n);
    // Atoms are numbered through all phases, so atom j of this phase is atom offset + j of the
    // model.
    const int offset = quelmark_codes::atom_offset(n);
    const int fp = std::max(qp::f_pat(n), 1);
    const bool shubnikov = qp::gshubnikov(n);
    (void)not_written; // every file of the mode structures is written by this build

    // 1. Banner.
    const std::string rule = "   =======================================================================";
    ktr::write_fmt(listing, "(/,a)", rule);
    ktr::write_fmt(listing, "(a,i3)", "   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ", n);
    ktr::write_fmt(listing, "(a)", "   ===    Preceded by the structures corresponding to single modes     ===");
    ktr::write_fmt(listing, "(a,/)", rule);
    ktr::write_fmt(summary, "(/,a)", rule);
    ktr::write_fmt(summary, "(a,i3)", "   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ", n);
    ktr::write_fmt(summary, "(a,/)", rule);

    // 2. The keyword file, its head and its symmetry.
    std::vector<std::string> krl;
    krl.push_back("!");
    krl.push_back("Title " + ktr::trim(" KRL-file generated from Quelmark for phase: " + std::string(qp::phsnm(n).view())));
    {
        const auto& cell = qp::cellp(n);
        std::string c = "CELL";
        // adjustl drops the leading blank of a value, which leaves one blank between the numbers
        // of the CELL line.
        for (int k = 1; k <= 3; ++k) c += " " + ktr::trim(ktr::adjustl(with_sigma(cell.cell_par(k), cell.cell_sig(k))));
        for (int k = 1; k <= 3; ++k) c += " " + ktr::trim(ktr::adjustl(with_sigma(cell.cell_ang(k), cell.ang_sig(k))));
        krl.push_back(c);
    }
    krl.push_back("!");
    const auto& group = qp::spgr(n);
    if (!shubnikov) {
        krl.push_back("SpGR  " + ktr::trim(group.hm_symbol.view()));
    } else {
        krl.push_back("! Symmetry operators of the Shubnikov Group " + ktr::trim(qp::mspg(n).bns_symbol.view()));
        // The stored operator symbols are preferred; where they are not allocated or are fewer
        // than the operators, the symbol is derived from the operator itself.
        for (int s = 1; s <= group.multiplicity; ++s) {
            std::string sym(50, ' ');
            if (group.op_symbols.allocated() && s <= group.op_symbols.ubound()) sym = group.op_symbols(s).view();
            else krsl_crystallographic_symmetry::symmetry_symbol_op(group.operators(s), sym);
            krl.push_back("SYMM  " + ktr::trim(sym));
        }
    }
    krl.push_back("!");

    // 3. Single modes or irreducible representations.
    const int first = qp::n_modes(n) >= 1 ? qp::p_mode(1, n) : -3;
    // One identical colour entry per atom; the bound at 0 keeps a negative natoms from turning
    // into a huge size.
    std::vector<std::string> colours(static_cast<std::size_t>(std::max(natoms, 0)), "   0   0 255");
    const int lines = qp::n_vector_modes(n);
    if (natoms > 0 && std::abs(first) < 2) {
        for (int i = 1; i <= qp::n_modes(n); ++i) {
            // The amplitudes start at slot 110 of par, so mode 1 is read from 110 and mode 3 from
            // 112.
            const float amp = qp::par(n, 109 + i, fp);
            ktr::write_fmt(listing, "(/,a,i3,a,f10.5)", " => Structure corresponding to the single mode #", i,
                           " with amplitude " + qp::namef(n, i).trimmed() + " :", amp);
            ktr::write_fmt(listing, "(a)", "                         X           Y           Z           dx         dy"
                                           "        dz       Dist(A)");
            const int code_i = qp::p_mode(i, n);
            // Code 1 draws the atoms at their reference positions; other codes draw them
            // displaced. The displacement vectors are stored in both cases.
            mode_picture_type picture{i, "", amp, code_i == 1, {}, {}};
            for (int j = 1; j <= natoms; ++j) {
                const int g = offset + j;
                const displaced_type r = displaced(n, g, [&](int row) { return qp::vector_modes(row, n).nm == i; });
                single_atom_line(n, g, r, code_i == 1);
                picture.draw.push_back(code_i == 1 ? std::array<float, 3>{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)} : r.x);
                picture.d.push_back(r.d);
            }
            ktr::write_line(listing, "");
            // A negative code keeps the structure in the listing but writes no viewer file for
            // that mode.
            if (code_i >= 0) write_mode_viewer_file(n, picture, colours);
        }
    } else if (natoms > 0 && std::abs(first) == 2) {
        std::vector<std::string> irreps;
        for (int r = 1; r <= lines; ++r) {
            const std::string label(qp::vector_modes(r, n).irrep.view());
            // Labels are kept in the order of their first line, which sets the order of the output
            // and decides which representation counts a shared mode.
            if (std::find(irreps.begin(), irreps.end(), label) == irreps.end()) irreps.push_back(label);
        }
        int largest = 0;
        for (int r = 1; r <= lines; ++r) largest = std::max(largest, qp::vector_modes(r, n).nm);
        // Indexed by mode number, hence the extra element for numbers that start at 1. It lives
        // outside the loop over representations so that a mode counted once stays counted.
        std::vector<char> done(static_cast<std::size_t>(std::max(largest, 0)) + 1, 0);
        for (const std::string& label : irreps) {
            ktr::write_fmt(listing, "(/,a)",
                           " => Structure corresponding to the single Irreducible representation:" + ktr::trim(label));
            ktr::write_fmt(listing, "(a)", "                         X           Y           Z           dx         dy"
                                           "        dz       Dist(A)");
            mode_picture_type picture{0, label, 0.0f, first == 2, {}, {}};
            for (int j = 1; j <= natoms; ++j) {
                const int g = offset + j;
                const displaced_type r = displaced(n, g, [&](int row) { return qp::vector_modes(row, n).irrep.view() == label; });
                single_atom_line(n, g, r, first == 2);
                picture.draw.push_back(first == 2 ? std::array<float, 3>{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)} : r.x);
                picture.d.push_back(r.d);
            }
            // The global amplitude: every mode counted once, in the first
            // representation that holds it, fixed amplitudes too.
            double a2 = 0.0, as2 = 0.0, s2 = 0.0;
            // The global amplitude is the root of the sum of squares. Modes 0.3 with deviation
            // 0.01 and 0.4 with 0.02 give ar = 0.5 and sr = sqrt(0.003^2 + 0.008^2) / 0.5, about
            // 0.017.
            for (int r = 1; r <= lines; ++r) {
                const qp::vector_mode_type& m = qp::vector_modes(r, n);
                if (m.irrep.view() != label || m.nm < 1 || m.nm > qp::n_modes(n)) continue;
                if (done[static_cast<std::size_t>(m.nm)]) continue;
                done[static_cast<std::size_t>(m.nm)] = 1;
                const amplitude_type a = amplitude(n, qsf::mode_kind::displacive, m.nm);
                a2 += static_cast<double>(a.value) * a.value;
                as2 += static_cast<double>(a.value * a.sigma) * (a.value * a.sigma);
                s2 += static_cast<double>(a.sigma) * a.sigma;
            }
            const double ar = std::sqrt(a2);
            // For an amplitude near 0 the quotient loses its meaning, so the deviations alone are
            // combined: 0.01 and 0.02 give about 0.022.
            const double sr = ar > global_amplitude_floor ? std::sqrt(as2) / ar : std::sqrt(s2);
            const std::string text = "   => Global Amplitude of Representation " + ktr::padded(label, 12) + " : " +
                                     with_sigma(static_cast<float>(ar), static_cast<float>(sr));
            ktr::write_fmt(listing, "(/,a)", text);
            ktr::write_fmt(summary, "(a)", text);
            ktr::write_line(listing, "");
            // The viewer file comes first because its result supplies the vector lines, styles and
            // arrow scale that the VESTA file reuses.
            const mode_vectors_type v = write_mode_viewer_file(n, picture, colours);
            const std::string vesta = qi::output_name(qi::output_kind::mode_vesta, 0, 0, 0, mode_file_label(label));
            // The writer is given the name without its last six characters, the length of .vesta.
            // Phase 1 is passed as 0 and later phases by their number.
            write_vesta_modes_file(vesta.substr(0, vesta.size() - 6), v.vector_lines,
                                   v.style_lines, static_cast<int>(v.vector_lines.size()), v.arrow_scale, n > 1 ? n : 0);
        }
        ktr::write_line(summary, " ");
    }

    // 4. The complete structure.
    ktr::write_fmt(listing, "(/,a)", " => Final Complete Structure with contribution of all modes ");
    ktr::write_fmt(listing, "(a)", "                           X             Y             Z           Biso           Occ"
                                   "             dx        dy        dz       Dist(A)");
    ktr::write_fmt(summary, "(/,a)",
                   "                           X             Y             Z           Biso           Occ     ");
    krl.push_back("!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
    int na = 0;
    for (int j = 1; j <= natoms; ++j) {
        const int g = offset + j;
        const displaced_type r = displaced(n, g, {});
        const auto [occ, socc] = restored_occupancy(n, g);
        std::string line = "Atom " + ktr::padded(qp::atext(g).view(), 6) + " " + ktr::padded(species(n, g), 4);
        // Together with columns 60 and 74 below, this gives each number a field of 14 characters;
        // a longer one would be cut by the next put_after.
        const std::size_t cols[3] = {18, 32, 46};
        for (std::size_t c = 0; c < 3; ++c) put_after(line, cols[c], with_sigma(r.x[c], r.sigma[c]));
        // Biso with the deviation of its own code, as the CIF files give it.
        put_after(line, 60, with_sigma(qp::xl(g, 4), quelmark_to_cif::atom_sigma(g, 4)));
        put_after(line, 74, with_sigma(occ, socc));
        ktr::write_fmt(summary, "(5x,a)", ktr::trim(line));
        // The line is stored before the displacement columns are added at its end, since those
        // belong to the listing and not to the keyword file.
        krl.push_back(ktr::trim(line));
        const bool magnetic = qp::n_t(g) == 1 || qp::n_t(g) == 3;
        // The count must advance at each magnetic atom, in the order of the atoms, because
        // moment_line uses it as the index into the moment arrays.
        if (magnetic) ++na;
        if (shubnikov && magnetic) {
            const std::string m = moment_line(n, na);
            ktr::write_fmt(summary, "(5x,a)", m);
            krl.push_back(m);
        }
        line.resize(87, ' ');
        line += ktr::format("(3f10.5,f12.5)", r.d[0], r.d[1], r.d[2], r.distance);
        ktr::write_fmt(listing, "(5x,a)", ktr::trim(line));
        // This must stay after displaced and the output of the atom: from here on xl holds the
        // restored position and no longer the reference, so a displacement computed later would be
        // measured from the wrong origin.
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = r.x[static_cast<std::size_t>(c - 1)];
        qp::xl(g, 5) = occ;
    }
    ktr::write_line(summary, "");
    ktr::write_line(listing, "");

    // 5. The end of the keyword file, then the file.
    krl.push_back("!");
    krl.push_back("!   Bondtally instructions ");
    // The value 4 leaves out the two instructions above the limits; DMAX and TOL are written in
    // either case.
    if (qp::jdist(n) != 4) {
        krl.push_back("DISTANCE ");
        krl.push_back("RESTRAINTS ");
    }
    krl.push_back(ktr::format("(a,2f8.4)", "DMAX ", qp::dis_max(n), qp::ang_max(n)));
    krl.push_back(ktr::format("(a,f8.4)", "TOL  ", qp::tolerance(n)));
    const std::string file = qi::output_name(qi::output_kind::phase_krl, 0, n);
    const int unit = ktr::find_free_unit(40, 499);
    // With no free unit the open is skipped and st becomes -1, so both kinds of failure reach the
    // one message below.
    const int st = unit > 0 ? ktr::open_unit(unit, file, "replace", "rewind", "formatted", "write") : -1;
    if (st != 0) {
        const std::string why = " => The keyword file " + file + " of the restored structure of phase " +
                                ktr::format("(i0)", n) + " cannot be written: " +
                                (unit > 0 ? ktr::iostat_message(st) : std::string("no free unit"));
        qi::output_not_written(why);
        // Only the keyword file is lost here: the listing, the summary and the restored values in
        // the model are already in place.
        return;
    }
    for (const std::string& l : krl) ktr::write_line(unit, l);
    ktr::close_unit(unit);
}

} // namespace qm_output_files
