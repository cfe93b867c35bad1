// qm_final_calc_out, the time-of-flight resolution files: the instrumental
// peak shape of every time-of-flight bank as refined, as a look-up table per
// d-spacing (CODE_TOF_irf_LookUpTable.irf) and as the refined shape
// parameters (CODE_TOF_irf_ShapePar.irf), both in the keyword layout of the
// resolution-file reader (instrumental_resolution::read_irf, Res 5), one
// section per bank ended by "END".  The names carry the run code, so runs of
// different codes in one folder keep their own files; the look-up table
// gives its point count on its LIST_SIG_GAM_ALF_BET_SHIFT line, so the file
// reads back as written (its rows are kept until the bank's pass ends).
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

struct tof_irf_state {
    int lookup = 0, shape = 0; // units, 0 when closed
    std::vector<std::string> rows;
    float last_d = 0.0f;
};
tof_irf_state& state() {
    static tof_irf_state s;
    return s;
}

// Both files stay open through the pattern loop, in which the Fourier
// file (unit 9), the reflection file (unit 10) and the other pattern files
// are opened on their own fixed units, each closing what its unit holds:
// the first free unit from 7 on would be 9 there, and the look-up table
// would lose its list to the Fourier file.  The two files take free units
// from 61 on, above the fixed units those writers use up to the viewer
// files (and, as the profile CIF, below the Grace file, 98).
constexpr int first_unit = 61;

std::string title_text() {
    const std::string t = ktr::trim(qp::title);
    return t.size() > 4 ? t.substr(4) : std::string();
}

} // namespace

bool tof_irf_wanted(int i) { return (qp::ireso(i) == 0 && qp::ixunit(i) == 1) || qp::generate_new_irf; }

std::string tof_irf_name(bool lookup) {
    return qi::output_name(lookup ? qi::output_kind::tof_lookup_table : qi::output_kind::tof_shape_parameters);
}

void tof_irf_open() {
    tof_irf_state& s = state();
    s.lookup = ktr::find_free_unit(first_unit, 499);
    if (s.lookup < 0 || ktr::open_unit(s.lookup, tof_irf_name(true), "replace") != 0) {
        qi::output_not_written(" => The resolution file " + tof_irf_name(true) + " cannot be written" +
                               qi::folder_in_the_way(tof_irf_name(true)));
        s.lookup = 0;
        return;
    }
    s.shape = ktr::find_free_unit(first_unit, 499);
    if (s.shape < 0 || ktr::open_unit(s.shape, tof_irf_name(false), "replace") != 0) {
        qi::output_not_written(" => The resolution file " + tof_irf_name(false) + " cannot be written" +
                               qi::folder_in_the_way(tof_irf_name(false)));
        ktr::close_unit(s.lookup);
        s.lookup = s.shape = 0;
        return;
    }
    ktr::write_line(s.lookup,
                    "  Instrumental Resolution Parameters for TOF (numerical look-up table) from: " + title_text());
    ktr::write_line(s.lookup, "! To be used with functions NPROF=9 in Quelmark (Res=5)");
    ktr::write_line(s.lookup, "! This file can be used only for the effective range of d-spacings given in the list");
    ktr::write_line(s.shape, "  Instrumental Resolution Parameters for TOF (Peak-Shape parameters) from: " + title_text());
    ktr::write_line(s.shape, "! To be used with functions NPROF=9 in Quelmark (Res=5)");
    ktr::write_line(s.shape, "! If shape parameters are null they have to be given manually");
    ktr::write_line(s.shape, "! It is supposed that the instrumental profile parameters are those of Phase # 1");
}

void tof_irf_bank(int i) {
    tof_irf_state& s = state();
    if (s.lookup == 0) return;
    auto par = [&](int k) { return qp::par(1, k, i); };
    for (int u : {s.lookup, s.shape}) {
        ktr::write_fmt(u, "(a,i2)", "! ----------------------------------------------------  Bank", i);
        ktr::write_line(u, "!  Type of profile function: back-to-back expon * pseudo-Voigt");
        ktr::write_line(u, "NPROF   9");
        ktr::write_line(u, "!       Tof-min(us)       step      Tof-max(us)");
        ktr::write_fmt(u, "(a,3f14.5)", "TOFRG", qp::thmin(i), qp::step(i), qp::thmax(i));
        ktr::write_line(u, "!             Dtt1              Dtt2       Dtt_1overD         Zero");
        ktr::write_fmt(u, "(a,4f16.5)", "D2TOF", qp::dtt1(i), qp::dtt2(i), qp::dtt_1overd(i),
                       qp::glb(1, i) + qp::zero_i(i));
        // The angle of the bank in degrees (2 sin(theta) during the cycles).
        ktr::write_line(u, u == s.lookup ? "!     TOF-TWOTH of the bank" : "!      TOF-2Theta of the bank");
        ktr::write_fmt(u, "(a,f12.3)", "TWOTH", qp::toftet(i));
    }
    ktr::write_line(s.shape, "!         Sigma-2_i     Sigma-1_i     Sigma-0_i     Sigma-Q_i");
    ktr::write_fmt(s.shape, "(a,4f14.4)", "SIGMA", qp::sig2_i(i) + par(3), qp::sig1_i(i) + par(4),
                   qp::sig0_i(i) + par(5), qp::sigq_i(i) + par(15));
    ktr::write_line(s.shape, "!         Gamma-2_i     Gamma-1_i     Gamma-0_i");
    ktr::write_fmt(s.shape, "(a,3f14.4)", "GAMMA", qp::gamma2_i(i) + par(46), qp::gamma1_i(i) + par(47),
                   qp::gamma0_i(i) + par(48));
    ktr::write_line(s.shape, "!           alph0_i       beta0_i       alph1_i       beta1_i       alphQ_i       betaQ_i");
    ktr::write_fmt(s.shape, "(a,6f14.6)", "ALFBE", qp::alfa0_i(i) + par(14), qp::beta0_i(i) + par(35),
                   qp::alfa1_i(i) + par(36), qp::beta1_i(i) + par(37), qp::alfaq_i(i) + par(38),
                   qp::betaq_i(i) + par(39));
    ktr::write_line(s.shape, "END");
    s.rows.clear();
    s.last_d = 0.0f;
}

void tof_irf_row(int i, int p, const pass_reflection_type& v) {
    tof_irf_state& s = state();
    if (s.lookup == 0 || qp::ixunit(i) != 1) return;
    const int r = v.r;
    const float d = qp::refs(r, 4, i);
    if (!(d - s.last_d > 0.001f)) return;
    float shift = qp::npro(p, i) == 10 ? v.x - qp::dtt1(i) * d : 0.0f;
    if (qp::spec_ref(r, i)) shift += qp::par(p, qp::icod(r, i) + 2, i);
    s.rows.push_back(ktr::format("(6f16.5)", d, qp::halfg(r, i), qp::halfl(r, i), qp::refs(r, 5, i),
                                 qp::refs(r, 6, i), shift));
    s.last_d = d;
}

void tof_irf_bank_end(int i) {
    tof_irf_state& s = state();
    if (s.lookup == 0) return;
    ktr::write_fmt(s.lookup, "(a,i2)",
                   "!       d-spacing       Sigma^2         Gamma            Alpha           Beta            Shift    "
                   "for pattern #",
                   i);
    ktr::write_fmt(s.lookup, "(a,i6)", "LIST_SIG_GAM_ALF_BET_SHIFT", static_cast<int>(s.rows.size()));
    for (const std::string& row : s.rows) ktr::write_line(s.lookup, row);
    ktr::write_line(s.lookup, "END");
    s.rows.clear();
}

pass_rows_type built_pass_rows() {
    pass_rows_type rows;
    rows.tof_irf_row = tof_irf_row;
    rows.fourier_row = fourier_row;
    rows.hkl_row = hkl_row;
    rows.matching_row = matching_row;
    rows.sav_row = sav_row;
    rows.dys_mem = dys_mem;
    return rows;
}

void tof_irf_close() {
    tof_irf_state& s = state();
    for (int u : {s.lookup, s.shape})
        if (u != 0 && ktr::unit_opened(u)) {
            ktr::flush_unit(u);
            ktr::close_unit(u);
        }
    s.lookup = s.shape = 0;
}

} // namespace qm_final_calc_out
