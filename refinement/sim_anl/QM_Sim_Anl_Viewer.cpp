// qm_sim_anl: the viewer snapshot and the animation frames of the simulated
// annealing (see QM_Sim_Anl_Files.h).
//
// After every sweep the driver either rewrites the snapshot of the current
// structure of the annealed phase for the 3-D viewer, or appends one frame
// to the animation file:
//   kind |Jbt|   Ls2 5 or +-4                       Ls2 6
//   0, 4         quelmark_studio, nuclear file      write_xdatcar
//   1, 5         quelmark_studio, magnetic file     write_xdatcarmag
//   10           quelmark_studio, joint file        write_xdatcarmag
//   6            write_structure_qst (Ls2 4 or 5)   nothing
// The snapshot shows the annealed phase with its own atoms (the phase and
// its atom offset are passed on), in a file named after the run code.
//
// A frame of a magnetic phase gives for every magnetic atom and every
// distinct position of its orbit the real and imaginary parts of the
// rotated Fourier coefficient of the moment and the phase
//   phi = MagPh + t.k (+ the phase of the operator),
// t the lattice translation that brings the position into the cell
// (Izyumov, Naish and Ozerov, Neutron Diffraction of Magnetic Materials,
// 1991, ch. 1).
#include "sim_anl/QM_Sim_Anl_Files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/KRSL_Platform.h"
#include "export/QM_Math.h"
#include "export/QM_Util_Out_Studio.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "io/QM_InOut.h"

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int max_ops = 192;      // operators of a magnetic frame
constexpr int viewer_colours = 19; // colour names of the snapshot of a kind-6 phase
constexpr float same_position = 0.0003f;

// State of the frame writers for one run.
struct frame_state_type {
    // nopass(p): phase p has not yet had its first (labelled) crystal frame.
    std::array<bool, qp::NPHT + 1> nopass{};
    // saved(p): the header of magnetic phase p is in the file.
    std::array<bool, qp::NPHT + 1> saved{};
    // The operators of the last magnetic phase whose header was written,
    // and copies of its cell.
    int multg = 0;
    std::array<symm::sym_oper_type, max_ops + 1> ops{};
    m3d::vec3_sp abc{};
    float gamma = 90.0f;
    m3d::mat3_sp orth_cr{};
    frame_state_type() { nopass.fill(true); }
};
frame_state_type frames;

bool phase_ok(int iph) { return iph >= 1 && iph <= qp::NPHT; }

// Atoms of the phase that lie inside the per-atom arrays.
int atoms_of(int iph, int iat0) {
    const int nat = std::max(qp::natom(iph), 0);
    return std::clamp(static_cast<int>(qp::NATS) - iat0, 0, nat);
}

// The position of atom a with the shifts of the displacive modes of the
// phase (amplitudes of pattern 1).
m3d::vec3_sp mode_position(int iph, int a) {
    m3d::vec3_sp x{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)};
    if (qp::n_vector_modes(iph) < 1 || !qp::vector_modes.allocated()) return x;
    if (iph > qp::vector_modes.ubound(2)) return x;
    const std::array<float, 3> moved = qm_structure_factors::mode_position(iph, a, {}, 1);
    for (int c = 1; c <= 3; ++c) x(c) = moved[static_cast<std::size_t>(c - 1)];
    return x;
}

// The line from column col on replaced by text.
void put_from(std::string& line, int col, std::string_view text) {
    line = ktr::padded(line.substr(0, static_cast<std::size_t>(col - 1)) + std::string(text), line.size());
}

void atom_record(int iph, int a, int unit) {
    std::string line(256, ' ');
    line.replace(0, 12, ktr::padded("Atom " + std::string(qp::atext(a).view()), 12));
    line.replace(12, 4, qp::ntyp(a).view());
    const m3d::vec3_sp x = mode_position(iph, a);
    for (int c = 1; c <= 3; ++c) {
        std::string v(40, ' ');
        su::setnum_std(x(c), 0.0f, v);
        put_from(line, 17 + 12 * (c - 1), ktr::trim(v));
    }
    const std::string remark = qm_util_out::atom_viewer_text(qp::atm_info(a).view(), true, viewer_colours);
    ktr::write_fmt(unit, "(a)", ktr::trim(line) + "  " + ktr::trim(remark));
}

// The magnetic rotation of operator j for atom a: the signed row of the
// rotation table (zero for 0 or a row outside it), the identity without
// magnetic matrix.
m3d::mat3_sp moment_rotation(int iph, int a, int j, float& phase) {
    m3d::mat3_sp r{};
    int w = 1;
    const int m = qp::imagr(a);
    if (m != 0) {
        if (m < 1 || m > qp::NMAGM || j > qp::N_EQ) return r;
        w = qp::mvec(iph, m, j);
        phase += qp::pmag(iph, m, j);
    }
    if (w == 0 || std::abs(w) > 36) return r;
    const float s = w > 0 ? 1.0f : -1.0f;
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) r(i, k) = s * static_cast<float>(krsl_symmetry_tables::mod6(std::abs(w))(i, k));
    return r;
}

// The propagation vector of magnetic atom a.
m3d::vec3_sp vector_of(int iph, int a) {
    const int ik = qp::ikv(a);
    int v = ik > 0 ? ik : 1;
    if (ik < 0) v = qp::genk(iph).view() == "Y" ? std::abs(qp::nvk(iph)) / 2 + std::abs(ik) : std::abs(ik) + 1;
    if (v < 1 || v > qp::N_EQ) v = 1;
    return {qp::pvk(iph, v, 1), qp::pvk(iph, v, 2), qp::pvk(iph, v, 3)};
}

float dot(const m3d::vec3_sp& a, const m3d::vec3_sp& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

void magnetic_header(int iph, int iat0, int nat, int unit) {
    frame_state_type& f = frames;
    const auto& cell = qp::cellp(iph);
    for (int i = 1; i <= 3; ++i) {
        f.abc(i) = cell.cell_par(i);
        for (int k = 1; k <= 3; ++k) f.orth_cr(i, k) = cell.Orth_Cr_cel(i, k);
    }
    f.gamma = cell.cell_ang(3);
    const symm::space_group_type& g = qp::spgr(iph);
    const int n = std::clamp(g.multiplicity, 0, std::min(max_ops, static_cast<int>(g.operators.ubound())));
    for (int i = 1; i <= n; ++i) f.ops[static_cast<std::size_t>(i)] = g.operators(i);
    f.multg = n;
    // A centric group doubles the list by the inversion; a list of more than
    // half the table is not doubled.
    if (qp::icet(iph) == 2 && 2 * n <= max_ops) {
        for (int i = 1; i <= n; ++i) {
            symm::sym_oper_type& o = f.ops[static_cast<std::size_t>(n + i)];
            const symm::sym_oper_type& p = f.ops[static_cast<std::size_t>(i)];
            for (int r = 1; r <= 3; ++r) {
                o.tr(r) = -p.tr(r);
                for (int c = 1; c <= 3; ++c) o.rot(r, c) = -p.rot(r, c);
            }
        }
        for (int j = 1; j <= nat; ++j) {
            const int m = qp::imagr(iat0 + j);
            if (m < 1 || m > qp::NMAGM) continue;
            for (int i = 1; i <= n; ++i) qp::mvec(iph, m, n + i) = qp::mvec(iph, m, i);
        }
        f.multg = 2 * n;
    }
    if (qp::jbt(iph) == 5 || f.multg == 0) {
        f.multg = 1;
        symm::sym_oper_type& o = f.ops[1];
        for (int r = 1; r <= 3; ++r) {
            o.tr(r) = 0.0f;
            for (int c = 1; c <= 3; ++c) o.rot(r, c) = r == c ? 1 : 0;
        }
    }
    ktr::write_fmt(unit, "(a,2i3)", "MULT ", f.multg, n);
    const int symbols = std::min(n, static_cast<int>(g.op_symbols.ubound()));
    for (int i = 1; i <= symbols; ++i) ktr::write_fmt(unit, "(a,a)", "SYMM ", g.op_symbols(i).view());
    f.saved[static_cast<std::size_t>(iph)] = true;
}

// The unit of the viewer snapshot, kept connected from the first sweep that
// writes it to the end of the search (0: none).  Opening, truncating and
// closing the file after every sweep cost far more time than writing it (a
// search has thousands of sweeps); the unit is rewound instead, and its first
// record cuts the file, so that it holds one snapshot as before.  A unit of
// its own above 30: unit 30 may hold the reflection file of the magnetic
// domains, whose records must not reach the snapshot.
int snapshot_unit = 0;
// Its file's name, taken when the unit is opened (the run's code does not
// change during a search): made anew at every sweep, it was a twentieth of
// the sweep's files.
std::string snapshot_name;

// The snapshot's unit rewound for the sweep's records, or -1 when the file
// cannot be opened (the sweep then writes no snapshot; the next one tries
// again).  The file is opened anew when it is no longer the one the unit
// holds (removed or replaced while the search goes on, or the unit taken
// over by another file), as the opening after every sweep would.
int snapshot_unit_for_sweep() {
    if (snapshot_unit > 0 && ktr::unit_of_file(snapshot_name) == snapshot_unit) {
        if (ktr::rewind_unit(snapshot_unit) == 0) return snapshot_unit;
        ktr::close_unit(snapshot_unit);
    }
    snapshot_unit = 0;
    snapshot_name = snapshot_file_name();
    const int unit = ktr::find_free_unit(unit_viewer + 1, 499);
    if (unit < 0 || ktr::open_unit(unit, snapshot_name, "replace", "rewind", "formatted", "write") != 0) return -1;
    snapshot_unit = unit;
    return unit;
}

} // namespace

void reset_frame_writers() { frames = frame_state_type{}; }

void reduce_to_cell(m3d::vec3_sp& p, m3d::vec3_sp& t) {
    for (int c = 1; c <= 3; ++c) {
        t(c) = 0.0f;
        const float x = p(c);
        if (!std::isfinite(x)) continue;
        float s = -std::floor(x);
        float r = x + s;
        if (r >= 0.99999f) {
            r -= 1.0f;
            s -= 1.0f;
        }
        p(c) = r;
        t(c) = s;
    }
}

namespace {

// The snapshot records of the last sweep that are not yet written (see
// begin_sweep_files): stage 1, the file's look and its records to come;
// stage 2, their flush; 0, nothing left.
struct pending_snapshot_type {
    int stage = 0;
    int unit = 0;
    bool waited = false; // a step written in the wait of the evaluation under way
    std::vector<ktr::captured_record> records;
};
pending_snapshot_type pending_snapshot;

} // namespace

bool sweep_files_step() {
    pending_snapshot_type& p = pending_snapshot;
    if (p.stage == 1) {
        const int unit = snapshot_unit_for_sweep();
        if (unit < 0) {
            p.stage = 0;
            return true;
        }
        (void)ktr::write_captured(unit, p.records);
        p.unit = unit;
        p.stage = 2;
        return true;
    }
    if (p.stage == 2) {
        // Written whole to the file at once: the viewer reads it while the
        // search goes on.
        ktr::flush_unit(p.unit);
        p.stage = 0;
        return true;
    }
    return false;
}

void sweep_files_while_waiting() {
    if (pending_snapshot.stage != 0 && sweep_files_step()) pending_snapshot.waited = true;
}

void after_evaluation_files() {
    pending_snapshot_type& p = pending_snapshot;
    if (!p.waited) (void)sweep_files_step();
    p.waited = false;
}

void finish_sweep_files() {
    while (sweep_files_step()) {
    }
    pending_snapshot.waited = false;
}

void write_sweep_files(int ipat, int iph, int iat0) {
    begin_sweep_files(ipat, iph, iat0);
    finish_sweep_files();
}

void begin_sweep_files(int ipat, int iph, int iat0) {
    finish_sweep_files();
    if (!phase_ok(iph)) return;
    const int kind = std::abs(qp::jbt(iph));
    const int ls = qp::lst2(ipat);
    if (ls == 6) {
        if (kind == 0 || kind == 4) write_xdatcar(iph, iat0, unit_animation);
        else if (kind == 1 || kind == 5 || kind == 10) write_xdatcarmag(iph, iat0, unit_animation);
        return;
    }
    if (ls != 5 && std::abs(ls) != 4) return;
    int mode = 0;
    if (kind == 0 || kind == 4) mode = 0;
    else if (kind == 1 || kind == 5) mode = -1;
    else if (kind == 10) mode = -10;
    else if (kind != 6 || ls == -4) return;
    pending_snapshot_type& p = pending_snapshot;
    const auto snapshot_to = [&](int unit) {
        if (kind == 6) write_structure_qst(iph, unit);
        else qm_util_out::quelmark_studio(iph, iat0, unit, mode);
    };
    // (no unit connected yet, at the first sweep or after an opening that
    // failed: the file is looked at first, and the records made only where
    // it opens, as before)
    if (snapshot_unit <= 0) {
        const int unit = snapshot_unit_for_sweep();
        if (unit < 0) return;
        snapshot_to(unit);
        ktr::flush_unit(unit);
        return;
    }
    p.records.clear();
    {
        const ktr::record_capture capture(p.records);
        snapshot_to(ktr::capture_unit);
    }
    p.stage = 1;
    // A stop of the run before the steps are written (an error of the next
    // evaluation) writes them at the end: the snapshot is that of the last
    // sweep, whole, not that of the sweep before it.
    krsl_platform::before_exit = finish_sweep_files;
}

void forget_pending_snapshot() {
    pending_snapshot = {};
    if (krsl_platform::before_exit == finish_sweep_files) krsl_platform::before_exit = nullptr;
}

void close_snapshot() {
    finish_sweep_files();
    if (krsl_platform::before_exit == finish_sweep_files) krsl_platform::before_exit = nullptr;
    if (snapshot_unit > 0 && ktr::unit_name(snapshot_unit) == snapshot_file_name()) ktr::close_unit(snapshot_unit);
    snapshot_unit = 0;
    snapshot_name.clear();
}

void write_structure_qst(int iph, int unit) {
    if (!phase_ok(iph)) return;
    int iat0 = 0;
    for (int p = 1; p < iph; ++p) iat0 += std::max(qp::natom(p), 0);
    const int nat = atoms_of(iph, iat0);
    if (nat > 0) {
        ktr::write_fmt(unit, "(a,i3,a,f10.5)", "!Title: Current Structure output by Simulated Annealing");
        ktr::write_fmt(unit, "(a)", ktr::padded("SPACEG " + std::string(qp::spgr(iph).hm_symbol.view()), 80));
        std::string cell(80, ' ');
        ktr::write_text(cell, "(a,3f12.5,3f12.3)", "CELL ", qp::savec(iph, 1, 1), qp::savec(iph, 2, 1),
                        qp::savec(iph, 3, 1), qp::savec(iph, 4, 1), qp::savec(iph, 5, 1), qp::savec(iph, 6, 1));
        ktr::write_fmt(unit, "(a)", cell);
        ktr::write_fmt(unit, "(a)", "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
        for (int j = 1; j <= nat; ++j) atom_record(iph, iat0 + j, unit);
        for (int j = 1; j <= nat; ++j) {
            const std::string_view info = qp::atm_info(iat0 + j).view();
            if (ktr::trim_view(info).empty()) continue;
            const std::string upper = su::u_case(info);
            for (std::string_view key : {"BOND", "CONN", "POLY"}) {
                const int p = ktr::index(upper, key);
                if (p > 0) ktr::write_fmt(unit, "(a)", ktr::substr(info, p, 80));
            }
        }
    }
    ktr::write_fmt(unit, "(a)", "! ");
    ktr::write_fmt(unit, "(a)", "  ");
}

void write_xdatcar(int iph, int iat0, int unit) {
    if (!phase_ok(iph)) return;
    ktr::write_fmt(unit, "(a)", "   ");
    const symm::space_group_type& g = qp::spgr(iph);
    const int room = std::max(g.multiplicity, 1);
    ktr::array2<float> orbit{"orbit", 1, 3, 1, room};
    const bool labelled = frames.nopass[static_cast<std::size_t>(iph)];
    const int nat = atoms_of(iph, iat0);
    for (int j = 1; j <= nat; ++j) {
        const int a = iat0 + j;
        std::string atomn(16, ' ');
        if (labelled) atomn = ktr::padded(std::string(qp::ntyp(a).view()) + "  " + std::string(qp::atext(a).view()), 16);
        const m3d::vec3_sp x{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)};
        int npos = 0;
        symm::get_orbit(x, g, npos, orbit);
        npos = std::clamp(npos, 0, room);
        for (int i = 1; i <= npos; ++i)
            ktr::write_fmt(unit, "(3f14.8,10x,a)", orbit(1, i), orbit(2, i), orbit(3, i), atomn);
    }
    frames.nopass[static_cast<std::size_t>(iph)] = false;
}

void write_xdatcarmag(int iph, int iat0, int unit) {
    if (!phase_ok(iph)) return;
    frame_state_type& f = frames;
    const int nat = atoms_of(iph, iat0);
    if (!f.saved[static_cast<std::size_t>(iph)]) magnetic_header(iph, iat0, nat, unit);
    ktr::write_fmt(unit, "(a,i3)", "   ", f.multg);
    const int kind = std::abs(qp::jbt(iph));
    // Phases of kind 5: the cone angles of the first magnetic atom serve
    // every atom of the frame.
    float a1 = 0.0f, a2 = 0.0f;
    for (int j = 1; j <= nat; ++j)
        if (qp::n_t(iat0 + j) == 1) {
            a1 = qp::xl(iat0 + j, 9);
            a2 = qp::xl(iat0 + j, 10);
            break;
        }
    const bool ferro = qp::irf(iph, 1) == 0;
    std::array<m3d::vec3_sp, max_ops + 1> written{};
    for (int j = 1; j <= nat; ++j) {
        const int a = iat0 + j;
        if (qp::n_t(a) != 1) continue;
        const m3d::vec3_sp k = vector_of(iph, a);
        m3d::vec3_sp yr{}, yi{}, fm{}, x{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)};
        float phase_a = qp::xl(a, 12);
        if (kind != 5) {
            for (int c = 1; c <= 3; ++c) {
                yr(c) = qp::xl(a, 5 + c);
                yi(c) = qp::xl(a, 8 + c);
            }
            if (qp::jbt(iph) == -1 || qp::jbt(iph) == -10) {
                qm_math::spherx_mat(qp::xl(a, 6), qp::xl(a, 7), qp::xl(a, 8), f.orth_cr, f.abc, yr);
                qm_math::spherx_mat(qp::xl(a, 9), qp::xl(a, 10), qp::xl(a, 11), f.orth_cr, f.abc, yi);
            }
            m3d::vec3_sp t0{};
            reduce_to_cell(x, t0);
            phase_a += dot(t0, k);
        } else {
            const float m = qp::xl(a, 6);
            qm_math::spherx_gam(m, a1 + 180.0f, 90.0f - a2, f.gamma, yr);
            qm_math::spherx_gam(m, a1 - 90.0f, 90.0f, f.gamma, yi);
            m3d::vec3_sp u{};
            qm_math::spherx_gam(1.0f, a1, a2, f.gamma, u);
            if (ferro) {
                const float c = m * static_cast<float>(std::cos(static_cast<double>(qp::xl(a, 7)) * 3.14159265358979323846 / 180.0));
                for (int i = 1; i <= 3; ++i) fm(i) = c * u(i);
            }
        }
        int nw = 0;
        for (int op = 1; op <= f.multg; ++op) {
            m3d::vec3_sp p = x;
            if (kind != 5) {
                const symm::sym_oper_type& o = f.ops[static_cast<std::size_t>(op)];
                m3d::mat3_sp r{};
                m3d::vec3_sp tr{};
                for (int i = 1; i <= 3; ++i) {
                    tr(i) = o.tr(i);
                    for (int c = 1; c <= 3; ++c) r(i, c) = static_cast<float>(o.rot(i, c));
                }
                qm_math::apsym(r, x, p, tr, 1);
            }
            m3d::vec3_sp t{};
            reduce_to_cell(p, t);
            if (op >= 2) {
                bool seen = false;
                for (int q = 1; q <= nw && !seen; ++q) {
                    const m3d::vec3_sp& w = written[static_cast<std::size_t>(q)];
                    seen = std::fabs(p(1) - w(1)) + std::fabs(p(2) - w(2)) + std::fabs(p(3) - w(3)) <= same_position;
                }
                if (seen) continue;
            }
            written[static_cast<std::size_t>(++nw)] = p;
            float phi = phase_a + (qp::nvk(iph) != 0 ? dot(t, k) : 0.0f);
            m3d::vec3_sp ayr = yr, ayi = yi;
            if (kind != 5) {
                const m3d::mat3_sp r = moment_rotation(iph, a, op, phi);
                const m3d::vec3_sp zero{};
                qm_math::apsym(r, yr, ayr, zero, 0);
                qm_math::apsym(r, yi, ayi, zero, 0);
                if (std::abs(qp::ikv(a)) <= 1)
                    ktr::write_fmt(unit, "(a,a,1x,3f12.5,5x,a,/,a,5x,6f12.5,f9.5)", "ATOM ", qp::atext(a).view(), p(1), p(2),
                                   p(3), qp::ntyp(a).view(), "Sk_j ", ayr(1), ayr(2), ayr(3), ayi(1), ayi(2), ayi(3), phi);
                else
                    ktr::write_fmt(unit, "(a,5x,6f12.5,f9.5)", "Sk_j ", ayr(1), ayr(2), ayr(3), ayi(1), ayi(2), ayi(3), phi);
            } else {
                phi += qp::xl(a, 8) - dot(p, k);
                ktr::write_fmt(unit, "(a,a,1x,3f12.5,5x,a)", "ATOM ", qp::atext(a).view(), p(1), p(2), p(3),
                               qp::ntyp(a).view());
                if (ferro)
                    ktr::write_fmt(unit, "(a,5x,6f12.5,f9.5)", "Sk_j ", fm(1), fm(2), fm(3), 0.0f, 0.0f, 0.0f, 0.0f);
                ktr::write_fmt(unit, "(a,5x,6f12.5,f9.5)", "Sk_j ", ayr(1), ayr(2), ayr(3), ayi(1), ayi(2), ayi(3), phi);
            }
        }
    }
}

} // namespace qm_sim_anl
