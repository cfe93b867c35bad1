// qm_running_output: the symmetry-mode report of a phase described by mode
// amplitudes (|Jbt| = 6), after its atom list: the polarisation vectors of
// the displacive modes, for Jbt -6 the basis vectors of the magnetic modes
// (their coefficients first rescaled, with a reference cell, so that the
// magnetic amplitudes are moments in Bohr magnetons), the occupational
// functions, a warning for every mode line whose atom label is not an atom
// of the phase, and the amplitudes of each kind with their codes.
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace crys = krsl_crystal_metrics;

namespace {

using detail::listing;

constexpr const char* vector_head =
    " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff";
constexpr const char* amplitude_head = "   Amplitude_Name         Amplitude_value      Refinement_code     ";

// The label is one of the atoms of the phase (all six characters).
bool label_of_phase(const ktr::fstring<6>& label, int ph, int b) {
    for (int i = 1; i <= qp::natom(ph); ++i)
        if (qp::atext(b + i).view() == label.view()) return true;
    return false;
}

void label_warning(const char* what, const ktr::fstring<6>& label, int nm, const ktr::fstring<12>& irrep,
                   std::initializer_list<float> values) {
    ktr::write_fmt(listing, "(/,a)", std::string("  W A R N I N G! The following ") + what + " contribution not applied ");
    ktr::write_fmt(listing, "(i8,2(8x,a),2x,3f10.6)", nm, label, irrep, std::vector<float>(values));
    const std::string tail = "  The atom label " + std::string(label.view()) + " is not in the asymmetric unit! ";
    ktr::write_fmt(listing, "(a)", tail);
    qi::mess_cons("  W A R N I N G! The atom label " + std::string(label.view()) + " is not in the asymmetric unit! ");
}

void vector_warnings(const ktr::array2<qp::vector_mode_type>& table, int count, int ph, int b, const char* what) {
    for (int j = 1; j <= count; ++j) {
        const qp::vector_mode_type& m = table(j, ph);
        if (!label_of_phase(m.atm, ph, b)) label_warning(what, m.atm, m.nm, m.irrep, {m.vec(1), m.vec(2), m.vec(3)});
    }
}

// Amplitudes first + 1 .. first + count.
void amplitude_list(int ph, const char* title, int count, int first) {
    ktr::write_fmt(listing, "(/,a)", title);
    ktr::write_fmt(listing, "(a,i4)", "       Number of independent modes: ", count);
    ktr::write_fmt(listing, "(/,a)", amplitude_head);
    const int p = std::max(qp::f_pat(ph), 1);
    for (int q = first + 1; q <= first + count; ++q)
        ktr::write_fmt(listing, "(6x,a,3x,f14.6,10x,f10.4)", qp::namef(ph, q), qp::par(ph, 109 + q, p),
                       qp::apar(ph, 109 + q, p));
}

// The coefficients of the magnetic modes rescaled in the reference cell:
// 1 / sqrt(M.G.M) when M.G.M > 1e-5 (G the direct metric of the cell), so
// that an amplitude is the moment it gives in Bohr magnetons.
void rescale_magnetic_modes(int ph) {
    crys::crystal_cell_type& cell = qp::cell_refer(ph);
    crys::set_crystal_cell({qp::refer_cell(1, ph), qp::refer_cell(2, ph), qp::refer_cell(3, ph)},
                           {qp::refer_cell(4, ph), qp::refer_cell(5, ph), qp::refer_cell(6, ph)}, cell, "AC");
    double u[3][3];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            u[i - 1][j - 1] = static_cast<double>(cell.GD(i, j)) / qp::refer_cell(i, ph) / qp::refer_cell(j, ph);
    for (int j = 1; j <= qp::nm_vector_modes(ph); ++j) {
        qp::vector_mode_type& m = qp::mvector_modes(j, ph);
        double x[3], s = 0.0;
        for (int i = 1; i <= 3; ++i) x[i - 1] = static_cast<double>(m.vec(i)) * qp::refer_cell(i, ph);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) s += x[i] * u[i][k] * x[k];
        if (s > 1.0e-5) m.coeff = static_cast<float>(1.0 / std::sqrt(s));
    }
}

} // namespace

void mode_report(int ph, int b) {
    // A. Displacive modes.
    ktr::write_fmt(listing, "(/,a)", " ==>  Polarisation Vectors of Symmetry Modes for each atom ");
    ktr::write_fmt(listing, "(a,i4)", "      Number of vector modes: ", qp::n_vector_modes(ph));
    ktr::write_fmt(listing, "(/,a)", vector_head);
    for (int j = 1; j <= qp::n_vector_modes(ph); ++j) {
        const qp::vector_mode_type& m = qp::vector_modes(j, ph);
        ktr::write_fmt(listing, "(i8,2(8x,a),2x,3f10.6,f12.6)", m.nm, m.atm, m.irrep, m.vec(1), m.vec(2), m.vec(3),
                       m.coeff);
    }
    vector_warnings(qp::vector_modes, qp::n_vector_modes(ph), ph, b, "polarisation vector");
    amplitude_list(ph, " ==>   Amplitudes of Symmetry Modes  ", qp::n_modes(ph), 0);

    // B. Magnetic modes.
    if (qp::jbt(ph) == -6) {
        const bool reference = qp::refer_cell_given(ph);
        if (reference) rescale_magnetic_modes(ph);
        ktr::write_fmt(listing, "(/,a)", " ==>  Basis Vectors of Magnetic Symmetry Modes for each atom ");
        if (reference)
            ktr::write_fmt(listing, "(a)", "      Coefficients have been re-calculated in order to obtain Amplitudes "
                                           "of magnetic modes in Bohr magnetons ");
        ktr::write_fmt(listing, "(a,i4)", "      Number of magnetic vector modes: ", qp::nm_vector_modes(ph));
        if (reference)
            ktr::write_fmt(listing, "(/,a)", " NumMode    Atom_Label    Mode_label              Mx        My        Mz"
                                             "       Coeff     Effective (unitary) basis vectors");
        else
            ktr::write_fmt(listing, "(/,a)",
                           " NumMode    Atom_Label    Mode_label              Mx        My        Mz       Coeff");
        for (int j = 1; j <= qp::nm_vector_modes(ph); ++j) {
            const qp::vector_mode_type& m = qp::mvector_modes(j, ph);
            if (reference)
                ktr::write_fmt(listing, "(i8,2(8x,a),2x,3f10.6,f12.6,3f12.6)", m.nm, m.atm, m.irrep, m.vec(1),
                               m.vec(2), m.vec(3), m.coeff, m.coeff * m.vec(1) * qp::refer_cell(1, ph),
                               m.coeff * m.vec(2) * qp::refer_cell(2, ph), m.coeff * m.vec(3) * qp::refer_cell(3, ph));
            else
                ktr::write_fmt(listing, "(i8,2(8x,a),2x,3f10.6,f12.6)", m.nm, m.atm, m.irrep, m.vec(1), m.vec(2),
                               m.vec(3), m.coeff);
        }
        vector_warnings(qp::mvector_modes, qp::nm_vector_modes(ph), ph, b, "basis vector");
        amplitude_list(ph, " ==>   Amplitudes of Magnetic Symmetry Modes  ", qp::nm_modes(ph), qp::n_modes(ph));
    }

    // C. Occupational modes.
    if (qp::no_modes(ph) > 0) {
        ktr::write_fmt(listing, "(/,a)", " ==>  Basis Vectors of Occupational Symmetry Modes for each atom ");
        ktr::write_fmt(listing, "(a,i4)", "      Number of occuparion scalar modes: ", qp::n_scalar_modes(ph));
        ktr::write_fmt(listing, "(/,a)", " NumMode    Atom_Label    Mode_label              Occ_funct");
        for (int j = 1; j <= qp::n_scalar_modes(ph); ++j) {
            const qp::scalar_mode_type& m = qp::occ_modes(j, ph);
            ktr::write_fmt(listing, "(i8,2(8x,a),2x,f12.6)", m.no, m.atm, m.irrep, m.occ_funct);
        }
        for (int j = 1; j <= qp::n_scalar_modes(ph); ++j) {
            const qp::scalar_mode_type& m = qp::occ_modes(j, ph);
            if (!label_of_phase(m.atm, ph, b)) label_warning("basis function", m.atm, m.no, m.irrep, {m.occ_funct});
        }
        amplitude_list(ph, " ==>   Amplitudes of Occupational Modes  ", qp::no_modes(ph),
                       qp::n_modes(ph) + qp::nm_modes(ph));
    }
}

} // namespace qm_running_output
