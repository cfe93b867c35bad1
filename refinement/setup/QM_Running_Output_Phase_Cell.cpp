// qm_running_output: the report of a phase in one pattern, second half: the
// strain and hkl-dependent shift models with their parameters, the cell
// constraints of the Laue class, once per phase the cell and the rotations
// to the local axes of atoms with multipolar or orbital form factors, and in
// every pattern the orthogonalisation matrices of the phase's cell; then
// the propagation vectors of a phase.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes_Walk.h"
#include "magnetic/QM_Flipr.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace m3d = krsl_math_3d;

namespace {

using detail::line;
constexpr int listing = detail::listing;

void strain_report(int n) {
    if (qp::istr(n) != 0) return;
    const int ismo = qp::ismo(n);
    if (ismo != 0) {
        ktr::write_fmt(listing, "(a,i2,a,/)", " => The ", ismo, "th model for strain is used");
        comstra(ismo);
    }
    if (ismo == 7)
        ktr::write_fmt(listing, "(a,3f8.4,/)", " => Microstrain axis: ", qp::pst(1, n), qp::pst(2, n), qp::pst(3, n));
}

void shift_report(int n, int i) {
    const int ishif = qp::ishif(n);
    if (ishif == 0) return;
    ktr::write_fmt(listing, "(/,a,i2,a,/)", " => The ", ishif, "th model for hkl-dependent Shift is used");
    comshif(ishif);
    ktr::write_fmt(listing, "(/,a,3f10.5)", " => Shift parameters: ", qp::par(n, 38, i), qp::par(n, 39, i),
                   qp::par(n, 40, i));
    ktr::write_fmt(listing, "(a,3f10.5,/)", "              Codes : ", qp::apar(n, 38, i), qp::apar(n, 39, i),
                   qp::apar(n, 40, i));
    if (std::abs(ishif) == 1)
        ktr::write_fmt(listing, "(a,3f8.4,/)", " => Shift-cos(1) or Shift-sin(-1) axis: ", qp::psh(1, n), qp::psh(2, n),
                       qp::psh(3, n));
    if (ishif < -1) {
        line(" => Shift conditions and shift parameters");
        qp::nshft(n) = 0;
        // The condition models -2 .. -10 have one condition each; the forms
        // of the models beyond (-102) have coefficients, not conditions.
        if (ishif < -qp::N_HKL_COND) return;
        for (int j = 1; j <= -ishif; ++j) {
            if (qp::shft(1, j, n) == 0 && qp::shft(2, j, n) == 0 && qp::shft(3, j, n) == 0) ++qp::nshft(n);
            ktr::write_fmt(listing, "(1(3x,5(i3,a),a,f12.5,a,f10.3))", qp::shft(1, j, n), "H + ", qp::shft(2, j, n),
                           "K + ", qp::shft(3, j, n), "L = ", qp::shft(4, j, n), "n +/- ", qp::shft(5, j, n), " ; ",
                           "   Shift-param:", qp::par(n, 63 + j, i), "  Code: ", qp::apar(n, 63 + j, i));
        }
    }
}

// The cell of the phase and the rotations to the local axes of its atoms
// with multipolar or orbital form factors (those with a density record: in
// the other phase kinds such a type is a nuclear object without a frame).
void cell_and_local_axes(int n) {
    krsl_crystal_metrics::write_crystal_cell(qp::cellp(n), listing);
    const int first = quelmark_codes::atom_offset(n);
    for (int a = first + 1; a <= first + qp::natom(n); ++a) {
        if (!look_scatt::has_density_record(n, a)) continue;
        const int s = qp::sp_pointers(a);
        qp::den_nlm_type& d = qp::den_nlm(s);
        m3d::mat3_sp r;
        if (d.ind != 0) {
            get_rotation_matrix_from_info(first, n, d.text.view(), r);
        } else {
            // The angle and the axis of the rotation to the local frame.
            const m3d::vec3_sp axis{d.rval(2), d.rval(3), d.rval(4)};
            r = krsl_crystal_metrics::rot_matrix(axis, d.rval(1), &qp::cellp(n));
        }
        // The form factors of the atom's model turn the scattering vector
        // into this frame: the description keeps R, column by column.
        for (int c = 1; c <= 3; ++c)
            for (int row = 1; row <= 3; ++row) d.coef(3 * (c - 1) + row) = r(row, c);
        ktr::write_fmt(listing, "(/,4a)", " => Rotation matrix to local Cartesian axis for atom: ", qp::atext(a), "  ",
                       qp::ntyp(a));
        std::vector<float> rows;
        for (int row = 1; row <= 3; ++row)
            for (int c = 1; c <= 3; ++c) rows.push_back(r(row, c));
        ktr::write_fmt(listing, "(3(3f12.4,/))", rows);
    }
}

} // namespace

void phase_pattern_strain_shift_cell(int n, int i, bool& cell_written) {
    strain_report(n);
    shift_report(n, i);
    ktr::write_fmt(listing, "(/,a,a)", " => Cell constraints according to Laue symmetry: ", qp::spgr(n).laue);
    if (!cell_written) {
        cell_and_local_axes(n);
        cell_written = true;
    }
    set_cell_matrices(n);
}

void set_cell_matrices(int n) {
    const auto& c = qp::cellp(n);
    for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 3; ++k) {
            qp::fmat(r, k, n) = c.Cr_Orth_cel(r, k);
            qp::cmat(r, k, n) = c.Orth_Cr_cel(r, k);
            qp::ctmat(k, r, n) = c.Orth_Cr_cel(r, k);
        }
}

void phase_pattern_report(int n) {
    bool cell_written = false;
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::jcontr(n, i) == 0) continue;
        phase_pattern_parameters(n, i);
        phase_pattern_microstructure(n, i);
        phase_pattern_strain_shift_cell(n, i, cell_written);
    }
}

void propagation_vectors(int n) {
    const int nvk = qp::nvk(n);
    if (nvk == 0) return;
    // The vectors fill the rows 1 .. |nvk| of pvk, avk and ibz.
    if (std::abs(nvk) > qp::N_EQ)
        qi::stop_cond(ktr::format("(a,i0,a,i0,a,i0)", " => The number of propagation vectors of phase ", n, " is ", nvk,
                                  ", more than ", qp::N_EQ),
                      1);
    // One used flag per vector: an appended opposite that is equivalent to
    // its vector adds nothing.
    std::vector<bool> used(static_cast<std::size_t>(std::max(nvk, 0)) + 1, true);
    auto k_of = [&](int j) { return m3d::vec3_sp{qp::pvk(n, j, 1), qp::pvk(n, j, 2), qp::pvk(n, j, 3)}; };
    if (nvk > 0) {
        const std::string lattice(qp::spgr(n).lattice_letter.view());
        const std::string tail = ktr::padded("  Lattice: " + lattice + "  <=" + std::string(qp::symb(n).view()), 36);
        for (int j = 1; j <= nvk; ++j) {
            qp::ibz(n, j) = krsl_propagation_vectors::k_equiv_minus_k(k_of(j), lattice) ? 1 : 0;
            ktr::write_fmt(listing, "(a,i4,a,3f10.5,a,i2,a)", " k-vector: ", j, " -> ", qp::pvk(n, j, 1),
                           qp::pvk(n, j, 2), qp::pvk(n, j, 3), "       IBZ: ", qp::ibz(n, j), tail);
        }
    }
    const bool augmented = !(qp::genk(n) == "N");
    if (qp::genk(n) == "Y")
        for (int j = nvk / 2 + 1; j <= nvk; ++j)
            if (qp::ibz(n, j) == 1) used[static_cast<std::size_t>(j)] = false;
    if (!augmented) {
        ktr::write_fmt(listing, "(/,a,i3)", " => Number of propagation vectors [K] = ", nvk);
    } else {
        ktr::write_fmt(listing, "(/,a,/)", " => The list of [K] vectors has been augmented with [-K]");
        ktr::write_fmt(listing, "(/,a,i3,a)", " => Number of propagation vectors [K]+[-K] = ", nvk,
                       " -> The effective number may be lower if some Ks are equivalent to -K");
    }
    for (int j = 1; j <= nvk; ++j) {
        if (used[static_cast<std::size_t>(j)])
            ktr::write_fmt(listing, "(' => Vector [K]: ',i3,3f8.4,a)", j, qp::pvk(n, j, 1), qp::pvk(n, j, 2),
                           qp::pvk(n, j, 3));
        else
            ktr::write_fmt(listing, "(' => Vector [K]: ',i3,3f8.4,a)", j, qp::pvk(n, j, 1), qp::pvk(n, j, 2),
                           qp::pvk(n, j, 3), " -> Not used (eq. to a previous k-vector)");
        ktr::write_fmt(listing, "('          Code: ',i3,3f8.2)", j, qp::avk(n, j, 1), qp::avk(n, j, 2),
                       qp::avk(n, j, 3));
    }
}

} // namespace qm_running_output
