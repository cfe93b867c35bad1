// qm_output_cycles: the single-crystal reflection file <code>.int of a
// simulation (see QM_Output_Cycles_Phase.h), written so that the reflection
// readers take the simulated intensities back as observations: the title,
// the record layout of the reflection lines, the wavelength and data-type
// line (with the UB matrix when the phase has one), the propagation vectors
// of a phase with propagation vectors (a superspace phase takes those of
// the control file), and one line per reflection with the calculated value
// in the place of the observation (a superspace reflection by the 3 + d
// indices of its entry in the phase's satellite list).
//
// The file holds one block per phase and pattern: within one file the
// blocks of the phases written one after the other are kept, each with its
// own header.  The file is started anew (replaced) when a phase and pattern
// whose block it already holds is written again (a later calculation of the
// same model), or when unit 15 is no longer connected to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int int_unit = 15;

// The file unit 15 was connected to by the last call, and the blocks (phase,
// pattern) it holds.
struct hkl_sx_file_type {
    std::string name;
    std::vector<std::pair<int, int>> blocks;
};
hkl_sx_file_type hkl_sx_file;

bool holds_block(int iph, int k) {
    for (const auto& b : hkl_sx_file.blocks)
        if (b.first == iph && b.second == k) return true;
    return false;
}

// Connects unit 15 to the file for the block of phase iph in pattern k:
// appends to the file of the previous calls when it is still connected and
// does not hold that block yet, otherwise replaces it.  False when the file
// cannot be opened (reported on the console).
bool connect(int iph, int k, const std::string& file) {
    const bool same_file = ktr::unit_opened(int_unit) && !hkl_sx_file.name.empty() &&
                           ktr::unit_name(int_unit) == hkl_sx_file.name;
    if (same_file && !holds_block(iph, k)) return true;
    if (ktr::unit_opened(int_unit)) ktr::close_unit(int_unit);
    hkl_sx_file = {};
    if (ktr::open_unit(int_unit, file, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The single-crystal reflection file " + file + " cannot be written" +
                               qi::folder_in_the_way(file));
        return false;
    }
    hkl_sx_file.name = ktr::unit_name(int_unit);
    return true;
}

// The layout of the reflection records named in the file's second record
// (empty for a superspace phase of another number of modulation vectors),
// the format the records are written with (the value as record_format
// gives it), so that the reader decodes each column as written.  After the
// code every record gives five reals, the reader's e1 e2 e3 first (or q^2
// first, for flipping ratios without a UB matrix); the satellites of
// propagation vectors add their position.
std::string record_layout(int iph) {
    if (qp::sup_spc(iph)) {
        const int d = qp::ssg(iph).nk;
        if (d < 1 || d > 3) return {};
        return "(" + std::to_string(3 + d) + "i4,2f13.4,i3,5f8.4)";
    }
    if (qp::nvk(iph) != 0) return "(4i4,2f13.4,i3,5f8.4,4x,3f9.4)";
    return "(3i4,2f13.4,i3,5f8.4)";
}

// The format the records of a layout are written with: the value in the 13
// columns of its F13.4 as a text that keeps it where F13.4 would give
// asterisks (an F^2 of 1E8 and more: fewer decimals, or an exponent), which
// the reader's F13.4 takes for the same number, a blank always before it.
std::string record_format(const std::string& layout) {
    const std::string value = ",2f13.4,";
    const std::size_t at = layout.find(value);
    if (at == std::string::npos) return layout;
    return layout.substr(0, at) + ",a13,f13.4," + layout.substr(at + value.size());
}

// The value of a record in its 13 columns.
std::string value_field(float v) { return " " + ktr::fixed_field(v, 12, 4); }

// The index of reflection n of phase iph in pattern k.  The reflections of
// the phases of an integrated-intensity pattern lie at the end of the
// arrays, phase 1 last, each phase a block of its observations (the range
// the integrated-intensity report fills with the simulated values): phase 1
// from maxreflx down, every later phase below the blocks before it.  Below
// 1 when the arrays hold no such place.
int reflection_index(int iph, int k, int n) {
    int before = 0;
    for (int p = 1; p < iph; ++p) before += std::max(qp::nobs(p, k), 0);
    return qp::maxreflx - before + 1 - n;
}

} // namespace

void write_hkl_sx(int iph, int k) {
    const std::string file = qi::output_name(qi::output_kind::integrated_intensities);
    if (!connect(iph, k, file)) return;
    hkl_sx_file.blocks.emplace_back(iph, k);
    const int u = int_unit;

    ktr::write_fmt(u, "(a)", qp::title.trimmed());
    const std::string layout = record_layout(iph);
    const std::string line_format = record_format(layout);
    if (!layout.empty()) ktr::write_fmt(u, "(a)", layout);
    // Flipping ratios without a UB matrix: their reader takes the
    // polarisations from the header (0 when it ends after iPow, read as 1)
    // and q^2 from the first column after the code, so both are written
    // there, the ratios being those of the polarisations of the run.
    const bool flipping_without_ub = qp::itypdata(iph, k) == 2 && !qp::ub_given(iph);
    if (qp::ub_given(iph) || flipping_without_ub) {
        ktr::write_fmt(u, "(a)", "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
        ktr::write_fmt(u, "(f8.4,2i8,2f10.5,i5)", qp::r_lambda(iph, k), qp::itypdata(iph, k), qp::ipow(iph, k),
                       qp::polarp(k), qp::polarm(k), qp::ub_given(iph) ? 1 : 0);
        // The rows of UB, from which the reader takes q^2 of each flipping
        // ratio, to seven decimals: four lost the third digit of the
        // elements of a long cell (a* of 0.0123 A^-1), a q^2 some 1E-3 off.
        for (int r = 1; qp::ub_given(iph) && r <= 3; ++r)
            ktr::write_fmt(u, "(3f12.7)", qp::ub_mat(r, 1, iph), qp::ub_mat(r, 2, iph), qp::ub_mat(r, 3, iph));
    } else {
        ktr::write_fmt(u, "(a)", "!  Lambda  Itypdata  iPow ");
        ktr::write_fmt(u, "(f8.4,2i8)", qp::r_lambda(iph, k), qp::itypdata(iph, k), qp::ipow(iph, k));
    }

    const int nvk = qp::nvk(iph);
    const int nref = qp::num_refl(iph, k);
    // After the code: the extinction constants e1 e2 e3 of each reflection,
    // which the reader takes for the Becker-Coppens models (the path-length
    // factor and the angle coefficients A and B).  A simulated reflection
    // has no path-length factor (0 in its list, so that the simulation's
    // Becker-Coppens factor is 1 whatever A and B): they are written 0, with
    // which every extinction model gives back the factor of the simulation.
    // Its factor y and q^2 follow in columns the reader leaves.
    const std::string tail_heading = "  e1  e2  e3 Extinction(y) q(=sin^2(gam)";
    // The value of the file's data type: F for Itypdata 1, which its reader
    // squares again, else the calculated F^2 or flipping ratio.
    const bool amplitudes = qp::itypdata(iph, k) == 1;
    auto value = [&](int i) { return amplitudes ? std::sqrt(std::max(qp::fobs(i, k), 0.0f)) : qp::fobs(i, k); };
    if (nvk != 0 && qp::sup_spc(iph)) {
        // A superspace phase: no block of vectors (its reader takes those of
        // the control file); each reflection by the 3 + d indices of its
        // entry in the satellite list, in the layout of record 2.
        if (layout.empty()) return;
        const int d = qp::ssg(iph).nk;
        static const char* const names[3] = {"   m", "   m   n", "   m   n   p"};
        ktr::write_fmt(u, "(a)", std::string("!  h   k   l") + names[d - 1] + "      Gcalc   pseudo-sig  Cod" + tail_heading);
        for (int n = 1; n <= nref; ++n) {
            const int i = reflection_index(iph, k, n);
            if (i < 1) break;
            const auto c = reflections_mod::decode_irefs(qp::irefs(i, k));
            const reflections_mod::harmonics_type hm = reflections_mod::reflection_harmonics(i, k, iph);
            std::vector<int> idx{c.h, c.k, c.l};
            for (int t = 1; t <= d; ++t) idx.push_back(t <= hm.count ? hm.m(t) : 0);
            ktr::write_fmt(u, line_format, idx, value_field(value(i)), 0.1f, 1, 0.0f, 0.0f, 0.0f, qp::corr(i, k), qp::gam(i, k));
        }
        return;
    }
    if (nvk != 0) {
        ktr::write_fmt(u, "(i5)", nvk);
        for (int v = 1; v <= nvk; ++v)
            ktr::write_fmt(u, "(i5,3f10.5)", v, qp::pvk(iph, v, 1), qp::pvk(iph, v, 2), qp::pvk(iph, v, 3));
        ktr::write_fmt(u, "(a)", std::string("!  h   k   l nvk      Gcalc   pseudo-sig  Cod") + tail_heading +
                                     "   h+k (satellite position)");
        const int vectors = std::abs(nvk);
        for (int n = 1; n <= nref; ++n) {
            const int i = reflection_index(iph, k, n);
            if (i < 1) break;
            const auto c = reflections_mod::decode_irefs(qp::irefs(i, k));
            const int v = qp::ihkl(i, k);
            // The satellite position h + k_v (the indices alone for a
            // reflection that names no vector of the phase).
            float hq[3] = {static_cast<float>(c.h), static_cast<float>(c.k), static_cast<float>(c.l)};
            if (v >= 1 && v <= vectors)
                for (int j = 0; j < 3; ++j) hq[j] += qp::pvk(iph, v, j + 1);
            ktr::write_fmt(u, line_format, c.h, c.k, c.l, v, value_field(value(i)), 0.1f, 1, 0.0f, 0.0f, 0.0f, qp::corr(i, k),
                           qp::gam(i, k), hq[0], hq[1], hq[2]);
        }
        return;
    }
    // The plain list: without a UB matrix the reader of flipping ratios
    // takes q^2 first, and the extinction factor y of the simulation
    // follows e1 e2 e3 in a column the reader leaves; otherwise e1 e2 e3
    // come first, then y and q^2 (which a UB matrix gives the reader).
    ktr::write_fmt(u, "(a)", flipping_without_ub
                                 ? "!  h   k   l      Gcalc   pseudo-sig  Cod q(=sin^2(gam)  e1  e2  e3 Extinction(y)"
                                 : "!  h   k   l      Gcalc   pseudo-sig  Cod" + tail_heading);
    for (int n = 1; n <= nref; ++n) {
        const int i = reflection_index(iph, k, n);
        if (i < 1) break;
        const float g = qp::gam(i, k);
        // With a UB matrix the reflections along the field or perpendicular
        // to it are left out; without one every reflection has q^2 = 1 (the
        // field perpendicular to all), and all are written: the file held
        // none of them.
        if (qp::ub_given(iph) && !(g > 0.0f && g < 1.0f)) continue;
        const auto c = reflections_mod::decode_irefs(qp::irefs(i, k));
        if (flipping_without_ub)
            ktr::write_fmt(u, line_format, c.h, c.k, c.l, value_field(value(i)), 0.1f, 1, g, 0.0f, 0.0f, 0.0f, qp::corr(i, k));
        else
            ktr::write_fmt(u, line_format, c.h, c.k, c.l, value_field(value(i)), 0.1f, 1, 0.0f, 0.0f, 0.0f, qp::corr(i, k), g);
    }
}

} // namespace qm_output_cycles
