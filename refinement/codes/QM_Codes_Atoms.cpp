// The atom pass of a phase: atom by atom, the atom instructions of the phase
// (which values are refined at all) and the symmetry of the atom's site
// (which of them are fixed or tied), written into the merged codes of the
// atom.  New parameters are numbered after maximum_lcode.
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "io_formats/KRSL_IO_Formats.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "codes/QM_Codes_Instructions.h"
#include "codes/QM_Codes_Stabiliser.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

constexpr int slot_biso = 4;
constexpr int slot_occ = 5;
constexpr int slot_moment = 6;   // 6, 7, 8
constexpr int slot_beta = 13;    // 13 .. 18
constexpr float not_refined = 0.001f;
constexpr int listing_unit = 7;

bool refined(float code) { return std::fabs(code) >= not_refined; }
bool has_number(float code) { return code_number(code) != 0; }
bool anisotropic(int n_t) { return n_t == 2 || n_t == 3 || n_t == 5; }
bool carries_moment(int n_t) { return n_t == 1 || n_t == 3; }

// The stabiliser of atom g of phase iph at its position reduced into the
// cell, in the space group or in the magnetic group of the phase.
site_detail::stabiliser_type atom_site_stabiliser(int g, int iph, bool magnetic) {
    krsl_math_3d::vec3_sp x;
    for (long i = 1; i <= 3; ++i) x(i) = qp::xl(g, static_cast<int>(i));
    const krsl_math_3d::vec3_sp xf = site_detail::reduced_position(x);
    return magnetic ? site_detail::site_stabiliser(xf, qp::mspg(iph), nullptr, nullptr, nullptr)
                    : site_detail::site_stabiliser(xf, qp::spgr(iph), nullptr, nullptr, nullptr);
}

// A new parameter with multiplier 1.
float new_parameter() {
    ++maximum_lcode;
    return 10.0f * static_cast<float>(maximum_lcode) + 1.0f;
}

// The displacement codes of atom g without a number get new parameters: the
// six betas of an anisotropic atom, in their order, or the Biso code.
void number_displacement(int g) {
    if (anisotropic(qp::n_t(g))) {
        for (int k = slot_beta; k < slot_beta + 6; ++k)
            if (!has_number(qp::a(g, k))) qp::a(g, k) = new_parameter();
    } else if (!has_number(qp::a(g, slot_biso))) {
        qp::a(g, slot_biso) = new_parameter();
    }
}

// Each of the codes first .. last that is not refined becomes the bare code m.
void ask_refinement(int g, int first, int last, float m) {
    for (int k = first; k <= last; ++k)
        if (!refined(qp::a(g, k))) qp::a(g, k) = m;
}

void fix(int g, int first, int last) {
    for (int k = first; k <= last; ++k) qp::a(g, k) = 0.0f;
}

// The Fourier coefficients of the moment modulation in the layout of the
// atom records (moment_modulation_slot): FIX McosMsin fixes those of every
// harmonic an atom may have.
constexpr int fourier_harmonics_fixed = qp::MAX_MODULATION_HARMONICS;

// Step 7 of the atom pass: the atom instructions of the phase, VARY before
// FIX so that a FIX prevails.
void apply_atom_instructions(int g, int iph, const instruction_state_type& s) {
    const ktr::fstring<6>& label = qp::atext(g);
    const int n_t = qp::n_t(g);
    if (s.var_xyz.contains(label)) ask_refinement(g, 1, 3, 1.0f);
    if (s.var_x.contains(label)) ask_refinement(g, 1, 1, 1.0f);
    if (s.var_y.contains(label)) ask_refinement(g, 2, 2, 1.0f);
    if (s.var_z.contains(label)) ask_refinement(g, 3, 3, 1.0f);
    if (s.vary_xyz) ask_refinement(g, 1, 3, s.mult_xyz);
    if (carries_moment(n_t)) {
        if (s.vary_moment) ask_refinement(g, slot_moment, slot_moment + 2, s.mult_mxmymz);
        // The Fourier coefficients of the harmonics the atom carries (its
        // own count, within those of its superspace phase).
        if (s.vary_fourier && qp::sup_spc(iph)) {
            const int nq = atom_fourier_harmonics(g, iph);
            if (nq >= 1)
                ask_refinement(g, qp::moment_modulation_slot(1, 1), qp::moment_modulation_slot(nq, 6),
                               s.mult_mcosmsin);
        }
    }
    if (s.n_same > 1) {
        const ktr::fstring<4>& species = qp::ntyp(g);
        for (int i = 1; i <= s.n_same / 2; ++i) {
            if (std::string_view(s.spcb_same(2 * i - 1).view()).substr(0, 4) != species.view()) continue;
            // A pair whose second word is not a number gives no new Biso.
            float v = 0.0f;
            if (read_real_at(s.spcb_same(2 * i).view(), 1, v) && v < 0.0f) qp::xl(g, slot_biso) = std::fabs(v);
            qp::a(g, slot_biso) = 10.0f * static_cast<float>(s.same_codes(i)) + 1.0f;
            break;
        }
    }
    if (s.fixa_xyz.contains(label)) fix(g, 1, 3);
    if (s.fix_x.contains(label)) fix(g, 1, 1);
    if (s.fix_y.contains(label)) fix(g, 2, 2);
    if (s.fix_z.contains(label)) fix(g, 3, 3);
    if (s.fixa_b.contains(label)) {
        if (anisotropic(n_t)) fix(g, slot_beta, slot_beta + 5);
        else fix(g, slot_biso, slot_biso);
    }
    if (s.fixa_occ.contains(label)) fix(g, slot_occ, slot_occ);
    for (int w = 1; w <= s.n_species; ++w)
        if (s.species(w).view() == qp::ntyp(g).view()) {
            fix(g, 1, qp::NAT_P);
            break;
        }
    if (s.fix_xyz) fix(g, 1, 3);
    if (s.fix_moment) fix(g, slot_moment, slot_moment + 2);
    if (s.fix_fourier)
        fix(g, qp::moment_modulation_slot(1, 1), qp::moment_modulation_slot(fourier_harmonics_fixed, 6));
    if (s.fix_b) {
        fix(g, slot_biso, slot_biso);
        if (anisotropic(n_t)) fix(g, slot_beta, slot_beta + 5);
    }
}

// The nearest earlier atom of the phase (first .. g - 1) at the same place
// (stored values, library tolerance) with the same kind; 0 when none.
int shared_site(int first, int g) {
    ktr::fixed_array1<float, 1, 3> xg, xh;
    for (long i = 1; i <= 3; ++i) xg(i) = qp::xl(g, static_cast<int>(i));
    for (int h = g - 1; h >= first; --h) {
        if (qp::n_t(h) != qp::n_t(g)) continue;
        for (long i = 1; i <= 3; ++i) xh(i) = qp::xl(h, static_cast<int>(i));
        if (krsl_math_general::equal_vector_r(xg, xh, 3)) return h;
    }
    return 0;
}

// The moment of atom g of phase iph at x (reduced into the cell) and its
// three codes rewritten by the site symmetry in the magnetic group of the
// phase; new parameters numbered after maxcode.  The caller's stabiliser is
// handed on unless it may have been cut at its table's size.  Relations
// that one code per component cannot say stop the run.
void moment_constraints(int g, int iph, const krsl_math_3d::vec3_sp& x, const site_detail::stabiliser_type& stab,
                        const int* ops, const float* atr, int& maxcode) {
    krsl_math_3d::vec3_sp moment, codes, side;
    for (int i = 1; i <= 3; ++i) {
        moment(i) = qp::xl(g, slot_moment + i - 1);
        codes(i) = qp::a(g, slot_moment + i - 1);
        side(i) = qp::cellp(iph).cell_par(i);
    }
    const bool whole = stab.order >= 1 && stab.order < site_detail::max_stabiliser;
    const krsl_io_formats::constraint_status st =
        whole ? krsl_io_formats::get_moment_ctr(x, moment, qp::mspg(iph), maxcode, codes, side, &stab.order, ops, atr)
              : krsl_io_formats::get_moment_ctr(x, moment, qp::mspg(iph), maxcode, codes, side);
    if (st != krsl_io_formats::constraint_status::done)
        quelmark_inout::stop_cond(" => The site symmetry of atom " + qp::atext(g).trimmed() + " of phase " +
                                      std::to_string(iph) +
                                      (st == krsl_io_formats::constraint_status::solver_failed
                                           ? " gives no moment constraints (the eigen-solver failed)"
                                           : " needs moment relations that one code per component cannot say"
                                             " (a component tied to two parameters, or a multiplier of 10 or more)"),
                                  1);
    for (int i = 1; i <= 3; ++i) {
        qp::xl(g, slot_moment + i - 1) = moment(i);
        qp::a(g, slot_moment + i - 1) = codes(i);
    }
}

} // namespace

void atom_pass(int iph, const instruction_state_type& state) {
    int first = 1;
    for (int p = 1; p < iph; ++p) first += qp::natom(p);
    // A superspace phase takes the sites of its average space group for the
    // positions and betas; its moments follow the superspace group.
    const bool magnetic = qp::gshubnikov(iph) && !qp::sup_spc(iph);
    bool unconstrained_told = false;
    for (int g = first; g < first + qp::natom(iph); ++g) {
        // 1. Isotropic to anisotropic displacement.
        if (qp::n_t(g) == -2 || qp::n_t(g) == -3 || qp::n_t(g) == -5) {
            qp::n_t(g) = -qp::n_t(g);
            std::array<float, 6> betas{}, codes{};
            get_betas_from_biso(iph, qp::xl(g, slot_biso), qp::a(g, slot_biso), betas, codes);
            for (int k = 0; k < 6; ++k) {
                qp::xl(g, slot_beta + k) = betas[static_cast<std::size_t>(k)];
                qp::a(g, slot_beta + k) = codes[static_cast<std::size_t>(k)];
            }
            qp::xl(g, slot_biso) = 0.0f;
            qp::a(g, slot_biso) = 0.0f;
        }
        // 2. Displacement numbering; 3. "b_" labels; 4. "occ_" labels.
        bool displacement = state.vary_b || refined(qp::a(g, slot_biso));
        for (int k = slot_beta; k < slot_beta + 6; ++k) displacement = displacement || refined(qp::a(g, k));
        if (displacement) number_displacement(g);
        if (state.var_b.contains(qp::atext(g))) number_displacement(g);
        if (state.var_occ.contains(qp::atext(g)) && !has_number(qp::a(g, slot_occ)))
            qp::a(g, slot_occ) = new_parameter();
        // 5. A second atom on the site of an earlier one follows it.
        if (g > first) {
            if (const int h = shared_site(first, g); h != 0) {
                for (int i = 1; i <= 3; ++i) {
                    qp::xl(g, i) = qp::xl(h, i);
                    qp::a(g, i) = qp::a(h, i);
                }
                // The displacement codes of the kind of atom both are (the
                // betas of an anisotropic atom, else the Biso code).
                if (anisotropic(qp::n_t(h)))
                    for (int k = slot_beta; k < slot_beta + 6; ++k) qp::a(g, k) = qp::a(h, k);
                else
                    qp::a(g, slot_biso) = qp::a(h, slot_biso);
                continue;
            }
        }
        // 6. The stabiliser of the position reduced into the cell.
        krsl_math_3d::vec3_sp x;
        for (long i = 1; i <= 3; ++i) x(i) = qp::xl(g, static_cast<int>(i));
        const site_detail::stabiliser_type stab = atom_site_stabiliser(g, iph, magnetic);
        int ops[site_detail::max_stabiliser] = {};
        float atr[3 * site_detail::max_stabiliser] = {};
        for (int k = 1; k <= stab.order; ++k) {
            ops[k - 1] = stab.ops(k);
            for (int i = 1; i <= 3; ++i) atr[3 * (k - 1) + (i - 1)] = stab.trans(i, k);
        }
        // 7. Atom instructions.
        apply_atom_instructions(g, iph, state);
        // 8. Positions.
        krsl_math_3d::vec3_sp pc;
        for (long i = 1; i <= 3; ++i) pc(i) = qp::a(g, static_cast<int>(i));
        if (magnetic) get_matompos_ctr(x, qp::mspg(iph), maximum_lcode, pc, &stab.order, ops, atr);
        else get_atompos_ctr(x, qp::spgr(iph), maximum_lcode, pc, &stab.order, ops, atr);
        for (long i = 1; i <= 3; ++i) qp::a(g, static_cast<int>(i)) = pc(i);
        // 9. Betas; in a magnetic phase the stabiliser's operators are those
        // of the magnetic group, so the betas read their rotations there.
        if (anisotropic(qp::n_t(g))) {
            std::array<float, 6> betas{}, codes{};
            for (int k = 0; k < 6; ++k) {
                betas[static_cast<std::size_t>(k)] = qp::xl(g, slot_beta + k);
                codes[static_cast<std::size_t>(k)] = qp::a(g, slot_beta + k);
            }
            if (magnetic) get_atombet_ctr(x, betas, qp::mspg(iph), maximum_lcode, codes, &stab.order, ops, atr);
            else get_atombet_ctr(x, betas, qp::spgr(iph), maximum_lcode, codes, &stab.order, ops, atr);
            for (int k = 0; k < 6; ++k) {
                qp::xl(g, slot_beta + k) = betas[static_cast<std::size_t>(k)];
                qp::a(g, slot_beta + k) = codes[static_cast<std::size_t>(k)];
            }
        }
        // 10. Moments of a magnetic phase: the relations of the site's
        // magnetic point group (the caller's stabiliser when it may be
        // whole; a grey group's sites may hold 96 elements).
        if (magnetic && carries_moment(qp::n_t(g)) && qp::jbt(iph) != -10 && state.vary_moment)
            moment_constraints(g, iph, x, stab, ops, atr, maximum_lcode);
        // 11. A magnetic atom of a superspace phase: at most the harmonics
        // of its phase, whatever its codes; then the relations of its site.
        if (qp::sup_spc(iph) && carries_moment(qp::n_t(g)) && !harmonics_within_phase(g, iph)) return;
        if (qp::sup_spc(iph) && carries_moment(qp::n_t(g)) && qp::jbt(iph) != -7 && state.vary_moment &&
            state.vary_fourier) {
            // The relations come from a magnetic superspace group; without
            // one the codes stay as given, and the listing says so once.
            if (has_magnetic_superspace_group(iph)) {
                superspace_moment_constraints(g, iph, x, maximum_lcode);
            } else if (!unconstrained_told) {
                unconstrained_told = true;
                const std::string text = " => WARNING: phase " + std::to_string(iph) +
                                         " is described in superspace without a magnetic superspace group: the " +
                                         "moments and Fourier coefficients of its atoms keep their codes, without " +
                                         "symmetry constraints";
                if (ktr::unit_opened(listing_unit)) ktr::write_line(listing_unit, text);
                quelmark_inout::mess_cons(text);
            }
        }
    }
}

} // namespace quelmark_codes

namespace quelmark_codes {

void check_site_moments(int iph) {
    if (qp::natom(iph) <= 0 || qp::sup_spc(iph) || !qp::gshubnikov(iph) || std::abs(qp::jbt(iph)) != 10) return;
    const bool spherical = qp::jbt(iph) == -10;
    const auto& group = qp::mspg(iph);
    if (!group.moment_operators.allocated()) return;
    const int first = atom_offset(iph) + 1;
    // A moment is compared in Bohr magnetons, as the file gives it: what the
    // control file's three decimals round stays inside.
    constexpr float moment_tolerance = 0.005f;
    for (int g = first; g < first + qp::natom(iph); ++g) {
        if (!carries_moment(qp::n_t(g))) continue;
        const site_detail::stabiliser_type stab = atom_site_stabiliser(g, iph, true);
        if (stab.order < 2) continue;
        // The moment operators act on components along the lattice vectors
        // (moment / edge); the average over the site's stabiliser projects a
        // moment onto those the site allows.
        std::array<double, 3> l{}, kept{};
        if (spherical) {
            // Modulus, azimuth phi and polar angle theta (degrees) of the
            // Cartesian moment of the cell, taken to the lattice vectors as
            // the structure factor takes them.
            constexpr double degree = 0.017453292519943295;
            const double m = qp::xl(g, slot_moment), phi = qp::xl(g, slot_moment + 1) * degree,
                         theta = qp::xl(g, slot_moment + 2) * degree;
            const std::array<double, 3> p{m * std::sin(theta) * std::cos(phi), m * std::sin(theta) * std::sin(phi),
                                          m * std::cos(theta)};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    l[static_cast<std::size_t>(i)] += qp::cellp(iph).Orth_Cr_cel(i + 1, j + 1) * p[static_cast<std::size_t>(j)];
        } else {
            for (int i = 0; i < 3; ++i)
                l[static_cast<std::size_t>(i)] =
                    static_cast<double>(qp::xl(g, slot_moment + i)) / qp::cellp(iph).cell_par(i + 1);
        }
        std::string ops;
        for (int k = 1; k <= stab.order; ++k) {
            const int j = stab.ops(k);
            if (j < 1 || j > group.moment_operators.ubound()) return;
            const auto& mo = group.moment_operators(j);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    kept[static_cast<std::size_t>(a)] += mo.rotation(a + 1, b + 1) * l[static_cast<std::size_t>(b)];
            if (k >= 2 && j <= group.operator_symbols.ubound() && j <= group.moment_operator_symbols.ubound())
                ops += (ops.empty() ? "" : "; ") + group.operator_symbols(j).trimmed() + " " +
                       group.moment_operator_symbols(j).trimmed();
        }
        bool off = false;
        std::array<float, 3> allowed{}, given{};
        for (int i = 0; i < 3; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            allowed[u] = static_cast<float>(kept[u] / stab.order * qp::cellp(iph).cell_par(i + 1));
            given[u] = static_cast<float>(l[u] * qp::cellp(iph).cell_par(i + 1));
            off = off || std::fabs(allowed[u] - given[u]) > moment_tolerance;
        }
        if (!off) continue;
        auto triple = [](const std::array<float, 3>& v) {
            std::string t;
            for (std::size_t c = 0; c < 3; ++c)
                t += (c == 0 ? "" : ", ") + ktr::trim(ktr::adjustl(ktr::format("(f10.3)", v[c])));
            return "(" + t + ")";
        };
        quelmark_inout::stop_at_atom_line(
            g, iph,
            " => The moment " + triple(given) + (spherical ? " (along the cell axes)" : "") + " of atom " +
                qp::atext(g).trimmed() + " is not one its site allows in " +
                "the magnetic group " + std::string(ktr::trim(group.bns_symbol.view())) + ": the operators that keep " +
                "the site (" + ops + ") leave of it " + triple(allowed) + ", the moment the structure factor sums; " +
                (spherical ? std::string("give that moment: automatic codes take no moment of modulus and angles "
                                         "to its site")
                           : std::string("give that moment, or refine it with automatic codes (Aut 1, VARY MxMyMz), "
                                         "which apply the site's relations")));
    }
}

void check_site_codes(int iph) {
    if (qp::natom(iph) <= 0 || qp::sup_spc(iph)) return;
    int first = 1;
    for (int p = 1; p < iph; ++p) first += qp::natom(p);
    const bool magnetic = qp::gshubnikov(iph);
    for (int g = first; g < first + qp::natom(iph); ++g) {
        const site_detail::stabiliser_type stab = atom_site_stabiliser(g, iph, magnetic);
        if (stab.order < 2) continue;
        // The shift of each parameter number the codes of x, y, z carry.
        std::array<split_code_type, 3> c;
        for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = split_code(qp::a(g, i + 1));
        site_detail::invariant_subspace inv;
        bool off_site = false;
        for (int k = 2; k <= stab.order; ++k) {
            const krsl_crystallographic_symmetry::sym_oper_type* op =
                magnetic ? site_detail::group_operator(qp::mspg(iph), stab.ops(k))
                         : site_detail::group_operator(qp::spgr(iph), stab.ops(k));
            if (op == nullptr) continue;
            krsl_math_3d::mat3_i rot;
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) rot(i, j) = op->rot(i, j);
            inv.add(rot);
            for (int i = 0; i < 3; ++i) {
                const int number = c[static_cast<std::size_t>(i)].number;
                if (number == 0 || std::fabs(c[static_cast<std::size_t>(i)].multiplier) < not_refined) continue;
                // R d = d for the shift d of this number.
                float d[3];
                for (int j = 0; j < 3; ++j)
                    d[j] = c[static_cast<std::size_t>(j)].number == number ? c[static_cast<std::size_t>(j)].multiplier : 0.0f;
                for (int r = 0; r < 3; ++r) {
                    float rd = 0.0f;
                    for (int j = 0; j < 3; ++j) rd += static_cast<float>(rot(r + 1, j + 1)) * d[j];
                    if (std::fabs(rd - d[r]) > 1.0e-4f) off_site = true;
                }
            }
        }
        if (!off_site) continue;
        quelmark_inout::mess_cons(" => WARNING: the codes of x, y, z of atom " + qp::atext(g).trimmed() +
                                  " (phase " + std::to_string(iph) + ") move it off its special position; its site " +
                                  "needs the tie (" + inv.triplet() + "). Without automatic codes (Aut=0) they are " +
                                  "taken as given.");
    }
}

} // namespace quelmark_codes
