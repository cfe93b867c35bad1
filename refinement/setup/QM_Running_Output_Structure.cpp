// qm_running_output: the structural part of the conditions of the run for
// one phase (counts, symmetry section, the report of the group used, the
// symmetry file's phase block, covalent radii, the atom list in the layout
// of the phase's kind), the nuclear atom list with the site multiplicities
// and occupancies relative to the general position, and the site-symmetry
// block of an atom on the symmetry file.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes_Stabiliser.h"
#include "codes/QM_Codes_Walk.h"
#include "magnetic/QM_Flipr.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "sfac/QM_Structure_Factors_Sites.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace symm = krsl_crystallographic_symmetry;
namespace ssgr = krsl_superspacegroups;
namespace mg = krsl_math_general;
namespace qsf = qm_structure_factors;
namespace m3d = krsl_math_3d;

namespace {

using detail::listing;
constexpr int symmetry_file = 3;

const std::string group_rule = "  " + std::string(62, '-');

m3d::vec3_sp position_of(int e) {
    m3d::vec3_sp p;
    for (int c = 1; c <= 3; ++c) p(c) = qp::xl(e, c);
    return p;
}

// The counts of atoms and restraints of phase ph.
void count_lines(int ph) {
    const int j = std::abs(qp::jbt(ph));
    if (j == 1 || j == 5)
        ktr::write_fmt(listing, "(a,i4,/,a,i4,/,a,i4)", " => Number of atoms: ", qp::natom(ph),
                       " => Number   of   distance    constraints: ", qp::ndic(ph),
                       " => Number of magnetic moment constraints: ", qp::nmagc(ph));
    else
        ktr::write_fmt(listing, "(a,i4,/,a,i4,/,a,i4)", " => Number of atoms: ", qp::natom(ph),
                       " => Number of distance  constraints: ", qp::ndic(ph),
                       " => Number of angle     constraints: ", qp::nangc(ph));
}

// The modulation vectors of a superspace phase as the listing of its group
// takes them: the vectors (pvk), their harmonics and limits, and the
// q-coefficients when they have been read (none listed otherwise).
ssgr::kvect_info_type modulation_vectors(int ph) {
    const qp::kvect_info_type& model = qp::kinfo(ph);
    const int nk = std::clamp(model.nk, 0, 3);
    const bool q_held = model.q_coeff.allocated() && model.nq > 0 && model.q_coeff.size(1) >= nk &&
                        model.q_coeff.size(2) >= model.nq;
    ssgr::kvect_info_type k;
    ssgr::allocate_kvect_info(nk, q_held ? model.nq : 0, k);
    for (int v = 1; v <= nk; ++v) {
        for (int c = 1; c <= 3; ++c) k.kv(c, v) = qp::pvk(ph, v, c);
        k.nharm(v) = model.nharm(v);
        k.sintl_lim(v) = model.sintlim(v);
        if (q_held)
            for (int j = 1; j <= model.nq; ++j)
                k.q_coeff(v, j) = model.q_coeff(model.q_coeff.lbound(1) + v - 1, model.q_coeff.lbound(2) + j - 1);
    }
    return k;
}

// The report of the group that the phase uses.
void group_report(int ph) {
    const int j = std::abs(qp::jbt(ph));
    if (j == 1) {
        // A magnetic phase: the space group generated from its operators.
        ktr::write_fmt(listing, "(/,a)", group_rule);
        ktr::write_line(listing, "  GENERATED SPACE GROUP WITH OPERATORS GIVEN IN A MAGNETIC PHASE");
        ktr::write_line(listing, group_rule);
        symm::write_spacegroup(qp::spgr(ph), listing, true);
    } else if (qp::gshubnikov(ph) && qp::sup_spc(ph)) {
        ktr::write_fmt(listing, "(/,a)", group_rule);
        ktr::write_line(listing, "    AVERAGE SPACE GROUP WITH OPERATORS GIVEN IN MODULATED PHASE");
        ktr::write_line(listing, group_rule);
        ktr::write_line(listing, "  Warning: if the average group is paramagnetic the second set of symmetry operators ");
        ktr::write_line(listing, "  has the time inversion omitted. In such a case the centrosymmetry written below may be");
        ktr::write_line(listing, "  wrong. This is only for informative purposes ... not used in calculations!.");
        symm::write_spacegroup(qp::spgr(ph), listing, true);
        const std::string rule = "  " + std::string(45, '-');
        ktr::write_fmt(listing, "(/,a)", rule);
        ktr::write_line(listing, "    SUPERSPACE GROUP OF THE MODULATED PHASE");
        ktr::write_fmt(listing, "(a,/)", rule);
        const ssgr::kvect_info_type vectors = modulation_vectors(ph);
        ssgr::write_ssg(qp::ssg(ph), listing, true, false, &vectors);
    } else if (qp::gshubnikov(ph)) {
        symm::write_magnetic_space_group(qp::mspg(ph), listing, true);
    } else {
        symm::write_spacegroup(qp::spgr(ph), listing, true);
    }
}

// The phase block of the symmetry file; the atoms' site blocks follow.
void symmetry_file_block(int ph) {
    ktr::write_fmt(symmetry_file, "(/,a)", "            --------------------------------");
    ktr::write_fmt(symmetry_file, "(a,i2)", "            SYMMETRY INFORMATION ON PHASE:", ph);
    ktr::write_fmt(symmetry_file, "(a,/)", "            --------------------------------");
    write_symm_info(ph, symmetry_file);
    symm::write_spacegroup(qp::spgr(ph), symmetry_file, true);
    const std::string rule = "       " + std::string(49, '-');
    ktr::write_fmt(symmetry_file, "(/,a)", rule);
    ktr::write_fmt(symmetry_file, "(a,i2)", "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE:", ph);
    ktr::write_fmt(symmetry_file, "(a,/)", rule);
}

// Covalent radii of the atoms of the phase kinds that need distances.
void covalent_radii(int ph, int b) {
    const int jbt = qp::jbt(ph), j = std::abs(jbt);
    const bool needed = jbt == 0 || j == 4 || j == 10 || (j == 6 && (qp::jdist(ph) == 3 || qp::jdist(ph) == 4));
    if (!needed) return;
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        const int kind = qp::n_t(e);
        const std::string symbol = kind == 1 || kind == 4 || kind == 5 ? std::string(qp::atext(e).view())
                                                                      : std::string(qp::ntyp(e).view());
        qp::covr(e) = krsl_scattering_chemical_tables::get_covalent_radius(symbol);
    }
}

// Values first .. last of atom e (of xl or a) after the label, in F10.5
// (values) or F10.2 (codes), with lead blanks before the label.
void labelled_values(int e, std::string_view label, const ktr::array2<float>& v, std::initializer_list<int> slots,
                     int lead, bool codes) {
    std::vector<float> x;
    for (int k : slots) x.push_back(v(e, k));
    const std::string f = "(" + std::to_string(lead) + "x,a," + std::to_string(x.size()) + (codes ? "f10.2)" : "f10.5)");
    ktr::write_fmt(listing, f, label, x);
}

void atom_list(int ph, int b) {
    const int jbt = qp::jbt(ph), j = std::abs(jbt);
    if (jbt == 0 || j == 2 || j == 6 || (qp::isym(ph) == 2 && !qp::sup_spc(ph))) {
        nuclear_atom_list(ph, b);
        if (j == 6) mode_report(ph, b);
    } else if (j == 4) {
        rigid_body_atom_list(ph, b);
    } else if (j == 10) {
        nuclear_magnetic_atom_list(ph, b);
    } else if (qp::sup_spc(ph)) {
        if (j == 7) superspace_atom_list(ph, b);
    } else {
        magnetic_atom_list(ph, b);
    }
}

} // namespace

// The atoms of a phase with nuclear and magnetic scattering in one list
// (|Jbt| = 10): the atom row with its magnetic type and vector, then by N_t
// the magnetic parameters, the betas and the form-factor groups.
void nuclear_magnetic_atom_list(int ph, int b) {
    const float general = static_cast<float>(qsf::phase_multiplicity(ph));
    ktr::write_fmt(listing, "(/,a,/,a)", " => Initial parameters ==>",
                   " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult");
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        const int m = qsf::phase_site_multiplicity(ph, position_of(e));
        qp::multipl(e) = m;
        occup(i) = m >= 1 && general >= 1.0f ? qp::xl(e, 5) / (static_cast<float>(m) / general) : 0.0f;
        if (qp::jsy == 1) site_symmetry_report(e, ph, false);
        ktr::write_fmt(listing, "(1x,a,1x,a,3x,i4,2x,i2,1x,5f10.5,i8,2i5)", qp::atext(e), qp::ntyp(e), qp::imagr(e),
                       qp::ikv(e), qp::xl(e, 1), qp::xl(e, 2), qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::n_t(e),
                       qp::sp_pointers(e), qp::multipl(e));
        labelled_values(e, "Codes: ", qp::a, {1, 2, 3, 4, 5}, 17, true);
        const int nt = qp::n_t(e);
        if (nt == 1 || nt == 3) {
            labelled_values(e, "Mag Par ", qp::xl, {6, 7, 8, 9, 10, 11, 12}, 16, false);
            labelled_values(e, "Codes: ", qp::a, {6, 7, 8, 9, 10, 11, 12}, 17, true);
        }
        if (nt == 2 || nt == 3 || nt == 5) {
            labelled_values(e, "Betas: ", qp::xl, {13, 14, 15, 16, 17, 18}, 17, false);
            labelled_values(e, "Codes: ", qp::a, {13, 14, 15, 16, 17, 18}, 17, true);
        }
        if (nt == 4 || nt == 5) {
            const int groups = qp::ntyp(e) == "MULT" ? 5 : 2;
            for (int k = 1; k <= groups; ++k) {
                const int c = 19 + 7 * (k - 1);
                labelled_values(e, "Formf: ", qp::xl, {c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6}, 17, false);
                labelled_values(e, "Codes: ", qp::a, {c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6}, 17, true);
            }
            density_description(e, true);
        }
    }
}

// The atoms of a purely magnetic phase: the heading of its description,
// then per atom the row with parameters 1 to 8 and the line of 9, 10, 11,
// 13, 14, 15 and 12.
void magnetic_atom_list(int ph, int b) {
    const int jbt = qp::jbt(ph);
    const char* first = " => Initial parameters ==>";
    const char* c1 = nullptr;
    const char* c2 = nullptr;
    if (jbt == 1 && qp::isym(ph) == -2) {
        first = " => Initial parameters (Ci-> Coefficients of basis vectors) ==>";
        c1 = " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 ";
        c2 = "                              C4        C5        C6        C7        C8       C9     MagPhase";
    } else if (jbt == 1) {
        c1 = " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr";
        c2 = "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase";
    } else if (jbt == -1 && qp::jhelix(ph) == 2) {
        c1 = " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi";
        c2 = "                            Phi       Theta    unused       b11       b22      b33    Mag-Phase";
    } else if (jbt == -1) {
        c1 = " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr";
        c2 = "                             Moi       Phi       Thi       b11       b22      b33    Magnetic Phase";
    } else if (std::abs(jbt) == 5) {
        c1 = " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  ";
        c2 = "                            THETA       PHI       P11       P13       P14       P15       P12";
    }
    if (c1 != nullptr) ktr::write_fmt(listing, "(/,a,/,a,/,a)", first, c1, c2);
    std::string label = " Imm-> ";
    if (qp::isym(ph) == -2 || qp::jhelix(ph) == 2) label = "       ";
    if (std::abs(jbt) == 5) label = "P9-15->";
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        qp::multipl(e) = qsf::phase_site_multiplicity(ph, position_of(e));
        ktr::write_fmt(listing, "(1x,a,1x,a,3x,i4,2x,i2,1x,8f10.5)", qp::atext(e), qp::ntyp(e), qp::imagr(e),
                       qp::ikv(e), qp::xl(e, 1), qp::xl(e, 2), qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::xl(e, 6),
                       qp::xl(e, 7), qp::xl(e, 8));
        labelled_values(e, "Codes: ", qp::a, {1, 2, 3, 4, 5, 6, 7, 8}, 17, true);
        labelled_values(e, label, qp::xl, {9, 10, 11, 13, 14, 15, 12}, 17, false);
        labelled_values(e, "Codes: ", qp::a, {9, 10, 11, 13, 14, 15, 12}, 17, true);
    }
}


void phase_structure_report(int ph) {
    ktr::write_fmt(listing, "(/,a,i2)", " =>-------> Data for PHASE:", ph);
    count_lines(ph);
    write_symm_info(ph, listing);
    group_report(ph);
    if (qp::jsy == 1) symmetry_file_block(ph);

    const int j = std::abs(qp::jbt(ph));
    if (j == 3 || (j == 2 && qp::natom(ph) <= 0)) return;
    const int b = quelmark_codes::atom_offset(ph);
    covalent_radii(ph, b);
    // The equality tolerance of the library while the atoms are reported.
    mg::set_epsg_sp(0.001f);
    atom_list(ph, b);
    cell_contents(ph);
    mg::set_epsg_default();
}

void nuclear_atom_list(int ph, int b) {
    // A phase given by its operators with the centre implied counts its
    // sites over the operators its structure factor sums (with the
    // inversion partners), to which its occupancies refer.
    const float general = static_cast<float>(qsf::phase_multiplicity(ph));
    ktr::write_fmt(listing, "(/,a,/,a,/,a)", " => Initial parameters ==>",
                   " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
                   "                             B11       B22       B33       B12       B13       B23");
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        const int m = qsf::phase_site_multiplicity(ph, position_of(e));
        qp::multipl(e) = m;
        // The occupancy parameter is (m/M) times the chemical occupancy.
        occup(i) = m >= 1 && general >= 1.0f ? qp::xl(e, 5) / (static_cast<float>(m) / general) : 0.0f;
        if (qp::jsy == 1) site_symmetry_report(e, ph, true);

        ktr::write_fmt(listing, "(1x,a,1x,a,12x,5f10.5,7x,4i5)", qp::atext(e), qp::ntyp(e), qp::xl(e, 1), qp::xl(e, 2),
                       qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::isap(1, e), qp::isap(2, e), qp::sp_pointers(e),
                       qp::multipl(e));
        ktr::write_fmt(listing, "(17x,a,5f10.5)", "Codes: ", qp::a(e, 1), qp::a(e, 2), qp::a(e, 3), qp::a(e, 4),
                       qp::a(e, 5));
        const int kind = std::abs(qp::n_t(e));
        auto values = [&](std::string_view label, const ktr::array2<float>& v, int first, int last) {
            std::vector<float> x;
            for (int k = first; k <= last; ++k) x.push_back(v(e, k));
            ktr::write_fmt(listing, last - first == 5 ? "(17x,a,6f10.5)" : "(17x,a,7f10.5)", label, x);
        };
        // An atom with a density record (a phase of magnetic modes, or of
        // nuclear and magnetic scattering given by a magnetic group, in this
        // layout) shows its form-factor groups and its model as in the
        // nuclear-and-magnetic layout, after its betas.
        const bool model = look_scatt::has_density_record(ph, e);
        if (kind == 2 || kind == 3 || kind == 5) {
            values("Betas: ", qp::xl, 13, 18);
            values("Codes: ", qp::a, 13, 18);
        }
        if (kind == 4 || (model && kind == 5)) {
            const int groups = model && qp::ntyp(e) == "MULT" ? 5 : 2;
            for (int k = 1; k <= groups; ++k) {
                const int c = 19 + 7 * (k - 1);
                values("Formf: ", qp::xl, c, c + 6);
                values("Codes: ", qp::a, c, c + 6);
            }
            if (qp::ntyp(e) == "SASH" || model) density_description(e, model);
        }
    }
}

void site_symmetry_report(int e, int ph, bool nuclear_layout) {
    const symm::space_group_type& g = qp::spgr(ph);
    m3d::vec3_sp xf;
    for (int c = 1; c <= 3; ++c) xf(c) = mg::modulo_lat(qp::xl(e, c));
    const int room = g.multiplicity > 0 ? g.multiplicity : 1;
    ktr::array2<float> orbit{"orbit", 1, 3, 1, room};
    ktr::array1<int> orbit_ops{"orbit_ops", 1, room};
    int n = 0;
    symm::get_orbit(xf, g, n, orbit, orbit_ops);
    quelmark_codes::site_detail::stabiliser_type site;
    quelmark_codes::site_detail::compute_stabiliser(xf, g, site);

    ktr::write_fmt(symmetry_file, "(/,a,a,a,3f10.5,a,i3)", "  -> Information on Atom: ", qp::atext(e),
                   " at position: ", qp::xl(e, 1), qp::xl(e, 2), qp::xl(e, 3), "  Multiplicity: ", qp::multipl(e));
    if (site.order < 2) {
        ktr::write_line(symmetry_file,
                        "     The above atom is in a general position (no constraints in atom positions)");
    } else {
        ktr::write_line(symmetry_file,
                        "     List of symmetry operators and symmetry elements of the site point group:");
        for (int k = 2; k <= site.order; ++k) {
            const symm::sym_oper_type* op = quelmark_codes::site_detail::group_operator(g, site.ops(k));
            if (op == nullptr) continue;
            m3d::mat3_i rot;
            m3d::vec3_sp t;
            for (int r = 1; r <= 3; ++r) {
                for (int c = 1; c <= 3; ++c) rot(r, c) = op->rot(r, c);
                // The lattice translation that brings the image back onto the site.
                t(r) = op->tr(r) + site.trans(r, k);
            }
            ktr::fstring<80> symbol, element;
            symm::get_symsymbi(rot, t, symbol);
            symm::symmetry_symbol_xyz(ktr::trim_view(symbol.view()), element);
            ktr::write_fmt(symmetry_file, "(a,i2,a,t20,a,t50,a)", "     Operator ", k, ": ", symbol,
                           ktr::trim_view(element.view()));
        }
        if (qp::automatic) {
            ktr::write_fmt(symmetry_file, nuclear_layout ? "(a,3f12.2)" : "(a,3f10.2)",
                           "     Codes for atom coordinates  (Automatic Constraints):", qp::a(e, 1), qp::a(e, 2),
                           qp::a(e, 3));
            ktr::write_fmt(symmetry_file, nuclear_layout ? "(a,6f12.2)" : "(a,6f10.2)",
                           "     Codes for anisotropic betas (Automatic Constraints):", qp::a(e, 13), qp::a(e, 14),
                           qp::a(e, 15), qp::a(e, 16), qp::a(e, 17), qp::a(e, 18));
        }
    }
    ktr::write_fmt(symmetry_file, "(/,a,a,/)", "     --> Complete orbit of the atom: ", qp::atext(e));
    const std::string label = "         " + qp::atext(e).trimmed() + "(";
    for (int p = 1; p <= n; ++p) {
        const int op = orbit_ops(p);
        const std::string symbol =
            op >= 1 && g.op_symbols.allocated() && op <= g.op_symbols.size() ? g.op_symbols(op).trimmed() : "";
        ktr::write_fmt(symmetry_file, "(a,i3,a,t20,3f9.5,4x,a)", label, p, ")", orbit(1, p), orbit(2, p), orbit(3, p),
                       symbol);
    }
}

} // namespace qm_running_output
