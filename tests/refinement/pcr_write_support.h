// Helpers of the control-file writer's tests: the data model that the
// control file holds, taken value by value (numbers with the precision of
// the fields that carry them, codes, counts and texts) so that two readings
// can be compared, and a reading of a control file with the stages of this
// build (the real phase section and refinement codes).
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"

namespace quelmark_test {

// One value of the model: a number with the largest difference that its
// field in the file allows, or a text.
struct model_value {
    std::string name;
    double number = 0.0;
    double tolerance = 0.0;
    std::string text;
    bool is_text = false;
};

class model_snapshot {
public:
    std::vector<model_value> values;

    void num(const std::string& name, double v, double tolerance = 0.0) {
        values.push_back({name, v, tolerance, {}, false});
    }
    void txt(const std::string& name, std::string_view v) {
        std::string t(v);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        values.push_back({name, 0.0, 0.0, t, true});
    }
};

inline std::string idx(const std::string& name, int a, int b = 0, int c = 0) {
    std::string s = name + "(" + std::to_string(a);
    if (b) s += "," + std::to_string(b);
    if (c) s += "," + std::to_string(c);
    return s + ")";
}

// The values of the data model that the control file holds, in use.  A value
// that the file gives with d decimals may change by half a unit of its last
// decimal in a rewrite: the tolerances are those of the writer's fields
// (three decimals for the background coefficients, four for background
// points and TOF constants, five for coordinates, six for cells), with a
// relative part for the general (G) fields of the scale.
inline model_snapshot take_snapshot() {
    namespace qp = quelmark_params;
    namespace qi = quelmark_inout;
    namespace rp = read_pcr_mod;
    model_snapshot s;
    for (int v : {qp::n_patt, qp::nphase, qp::idum, qp::iasg, qp::nrell, qp::icryg, qp::maxs, qp::mcycle, qp::mat,
                  qp::nxt, qp::nlinc, qp::jcil, qp::jsy, qp::ishor, qp::n_pat_plot, int(qp::optimize),
                  int(qp::automatic)})
        s.num("run item " + std::to_string(s.values.size()), v);
    s.num("eps", qp::eps, 5e-3);
    for (int k = 1; k <= 4; ++k) s.num(idx("relax", k), qp::relax(k), 5e-3);
    for (int p = 1; p <= qp::n_patt; ++p) {
        for (int v : {qp::affpat(p), qp::jobtyp(p), qp::nprof(p), qp::nbckgd(p), qp::isbac(p), qp::nexcrg(p),
                      qp::nscat(p), qp::nori(p), qp::iwgt(p), qp::ilor(p), qp::ireso(p), qp::istep(p), qp::ixunit(p),
                      qp::icorr(p), qp::anm(p), int(qi::cry_pat(p)), qp::iot(p), qp::ipl(p), qp::ipc(p), qp::lst1(p),
                      qp::lst2(p), qp::lst3(p), qp::pl_prf(p), qp::instr(p), qp::jlkh(p), qp::jfou(p), qp::ianaly(p),
                      qp::iabscor(p), qp::iuvw(p), qp::iglmore(p), qp::nbk_pr(p), qp::win_cyc(p)})
            s.num(idx("pattern item " + std::to_string(s.values.size()), p), v);
        s.num(idx("w_pat", p), qp::w_pat(p), 5e-4);
        for (int k = 1; k <= 2; ++k) {
            s.num(idx("lamda", k, p), qp::lamda(k, p), 5e-7);
            s.num(idx("ratio", k, p), qp::ratio(k, p), 5e-6);
            s.num(idx("tmv", k, p), qp::tmv(k, p), 5e-5);
        }
        s.num(idx("bkpos", p), qp::bkpos(p), 5e-4);
        s.num(idx("wdt", p), qp::wdt(p), 5e-3);
        s.num(idx("cthm", p), qp::cthm(p), 5e-5);
        s.num(idx("rlim", p), qp::rlim(p), 5e-3);
        s.num(idx("rkk", p), qp::rkk(p), 5e-5);
        // The range of a pattern of integrated intensities is not in the
        // multi-pattern layout (nor used by the run).
        if (!qi::cry_pat(p)) {
            s.num(idx("thmin", p), qp::thmin(p), 5e-5);
            s.num(idx("step", p), qp::step(p), 5e-7);
            s.num(idx("thmax", p), qp::thmax(p), 5e-5);
            s.num(idx("alpsd", p), qp::alpsd(p), 5e-4);
            s.num(idx("sent0", p), qp::sent0(p), 5e-4);
        }
        s.num(idx("t1_lim", p), qp::t1_lim(p), 5e-4);
        s.num(idx("t2_lim", p), qp::t2_lim(p), 5e-4);
        s.num(idx("fwindow", p), qp::fwindow(p), 5e-3);
        s.num(idx("toftet", p), qp::toftet(p), 5e-4);
        for (int k = 1; k <= qp::NGL; ++k) {
            s.num(idx("glb", k, p), qp::glb(k, p), 5e-4 + 1e-6 * std::fabs(qp::glb(k, p)));
            s.num(idx("aglb", k, p), qp::aglb(k, p), 5e-3);
        }
        for (int k = 1; k <= std::min(qp::nbckgd(p), qp::IBACP); ++k) s.num(idx("pos", k, p), qp::pos(k, p), 5e-5);
        if (qp::ixunit(p) == 10) { // the Laue block: counts, range, spectrum points, file names
            for (int v : {qp::n_lsets(p), qp::n_lambd(p), qp::n_labs(p), qp::n_leff(p), int(qp::multi_phase(p))})
                s.num(idx("laue item " + std::to_string(s.values.size()), p), v);
            for (float v : {qp::thmin(p), qp::thmax(p), qp::delta_sintl(p), qp::lambda_min(p), qp::lambda_max(p),
                            qp::lambda_norm(p)})
                s.num(idx("laue range " + std::to_string(s.values.size()), p), v, 5e-6);
            for (int k = 1; k <= (qp::n_lambd(p) >= 3 ? qp::n_lambd(p) : 0); ++k)
                s.num(idx("pos", k, p), qp::pos(k, p), 5e-6);
            for (int k = 1; k <= qp::n_lsets(p); ++k) s.txt(idx("laue_files", k, p), qp::laue_files(k, p).view());
            s.txt(idx("laue_histogram", p), qp::laue_histogram(p).view());
        }
        for (int k = 1; k <= qp::nexcrg(p); ++k) {
            s.num(idx("alow", k, p), qp::alow(k, p), 5e-3);
            s.num(idx("ahigh", k, p), qp::ahigh(k, p), 5e-3);
        }
        for (int k = 1; k <= std::abs(qp::nscat(p)); ++k) {
            s.txt(idx("nam", k, p), qp::nam(k, p).view());
            s.num(idx("dfp", k, p), qp::dfp(k, p), 5e-6);
            s.num(idx("dfpp", k, p), qp::dfpp(k, p), 5e-6);
            s.num(idx("ity", k, p), qp::ity(k, p));
            s.num(idx("npsc", k, p), qp::npsc(k, p));
            for (int i = 1; i <= 9; ++i) s.num(idx("ac", i, k, p), qp::ac(i, k, p), 5e-6);
        }
        s.txt(idx("filedat", p), qi::filedat(p).view());
        s.txt(idx("extdat", p), qi::extdat(p).view());
        s.txt(idx("fileres", p), qi::fileres(p).view());
        s.txt(idx("vary_command", p), rp::vary_command(p).view());
        s.txt(idx("fix_command", p), rp::fix_command(p).view());
        const qp::wght_coeff_type& w = qp::wght(p);
        for (float c : {w.a, w.b, w.c, w.d, w.e, w.f}) s.num(idx("wght", p), c, 5e-5);
    }
    int atom = 0;
    for (int i = 1; i <= qp::nphase; ++i) {
        s.txt(idx("phsnm", i), qp::phsnm(i).view());
        s.txt(idx("symb", i), qp::symb(i).view());
        s.txt(idx("cel_info", i), qp::cel_info(i).view());
        for (int k = 1; k <= qp::n_cmd(i); ++k) s.txt(idx("cmd_text", k, i), qp::cmd_text(k, i).view());
        for (int v : {qp::natom(i), qp::ndic(i), qp::nangc(i), qp::jbt(i), qp::isym(i), qp::istr(i), qp::ifurt(i),
                      qp::nvk(i), qp::imore(i), qp::jview(i), qp::jdist(i), qp::jhelix(i), qp::jsol(i), qp::nmagc(i),
                      qp::jter(i), qp::n_domains(i), qp::n_cmd(i), qp::symb_typ(i), qp::mltg(i), qp::icet(i),
                      qp::numspg(i), qp::ismo(i), qp::isi(i)})
            s.num(idx("phase item " + std::to_string(s.values.size()), i), v);
        s.num(idx("atz", i), qp::atz(i), 5e-3);
        for (int v : {qp::ishif(i), qp::iextinc(i), qp::nsizt(i), qp::chiral(i), qp::lastused(i)})
            s.num(idx("phase option " + std::to_string(s.values.size()), i), v);
        // The axes and reflection conditions of the shift and size models.
        for (int k = 1; k <= 3; ++k) {
            s.num(idx("psh", k, i), qp::psh(k, i), 5e-5);
            s.num(idx("psz", k, i), qp::psz(k, i), 5e-5);
            s.num(idx("pst", k, i), qp::pst(k, i), 5e-5);
        }
        for (int c = 1; c <= qp::N_HKL_COND; ++c) {
            for (int k = 1; k <= 5; ++k) s.num(idx("shft", k, c, i), qp::shft(k, c, i));
            for (int k = 1; k <= 3; ++k) s.num(idx("cod_hkl", k, c, i), qp::cod_hkl(k, c, i));
            for (int k = 1; k <= 5; ++k) s.num(idx("sizt", k, c, i), qp::sizt(k, c, i), 5e-3);
        }
        for (int f = 1; f <= qp::ifurt(i) && std::abs(qp::jbt(i)) == 4; ++f) s.txt(idx("namef", i, f), qp::namef(i, f).view());
        for (int q = 1; q <= std::min(std::abs(qp::nvk(i)), qp::N_EQ); ++q)
            for (int c = 1; c <= 3; ++c) {
                s.num(idx("pvk", i, q, c), qp::pvk(i, q, c), 5e-8);
                s.num(idx("avk", i, q, c), qp::avk(i, q, c), 5e-7);
            }
        for (int p = 1; p <= qp::n_patt; ++p) {
            for (int v : {qp::jcontr(i, p), qp::irf(i, p), qp::npro(i, p), qp::jtyp(i, p), qp::nref_sp(i, p),
                          qp::ph_shift(i, p), qp::naxes(i, p)})
                s.num(idx("phase-pattern item " + std::to_string(s.values.size()), i, p), v);
            if (qp::jcontr(i, p) == 0) continue;
            for (int k = 1; k <= 3; ++k) s.num(idx("pref", i, k, p), qp::pref(i, k, p), 5e-2);
            for (float v : {qp::brindley(i, p), qp::rmua(i, p), qp::rmub(i, p), qp::rmuc(i, p)})
                s.num(idx("brindley..rmuc", i, p), v, 5e-4);
            for (int k = 1; k <= 6; ++k) s.num(idx("savec", i, k, p), qp::savec(i, k, p), 5e-6 + 1e-7 * qp::savec(i, k, p));
            s.num(idx("num_scale", i, p), qp::num_scale(i, p));
            for (int r = 1; r <= qp::nref_sp(i, p) && qp::hkl_sp.allocated(); ++r)
                for (int k = 1; k <= qp::hkl_sp.ubound(1); ++k)
                    s.num(idx("hkl_sp", k, r, i), qp::hkl_sp(k, r, i, p));
            // The slots of the file: the fixed ones, the TLS parameters and
            // the special reflections of the phases up to this one.
            int last = std::max(120, qp::lastused(i));
            for (int q = 1; q <= i; ++q) last += 5 * std::max(qp::nref_sp(q, p), 0);
            for (int k = 1; k <= std::min(last, qp::MPAR); ++k) {
                const float v = qp::par(i, k, p);
                // The metric slots follow the cell; the scale is written in a general field.
                s.num(idx("par", i, k, p), v, k >= 6 && k <= 11 ? 2e-6 * std::fabs(v) + 1e-9 : 5e-6 + 1e-6 * std::fabs(v));
                s.num(idx("apar", i, k, p), qp::apar(i, k, p), 5e-3);
            }
        }
        for (int n = atom + 1; n <= atom + qp::natom(i); ++n) {
            s.txt(idx("atext", n), qp::atext(n).view());
            s.txt(idx("ntyp", n), qp::ntyp(n).view());
            s.txt(idx("atm_info", n), qp::atm_info(n).view());
            for (int v : {qp::isap(1, n), qp::isap(2, n), qp::n_t(n), qp::sp_pointers(n), qp::imagr(n), qp::ikv(n)})
                s.num(idx("atom item " + std::to_string(s.values.size()), n), v);
            for (int k = 1; k <= qp::NAT_P; ++k) {
                s.num(idx("xl", n, k), qp::xl(n, k), 5e-6);
                s.num(idx("a", n, k), qp::a(n, k), 5e-3);
            }
        }
        atom += qp::natom(i);
    }
    // The records after the phases: limits, the settings of a Monte Carlo,
    // annealing or single-crystal run, the linear restraints.
    for (int l = 1; l <= qp::nrell; ++l) {
        const int p = qp::ili(l);
        s.num(idx("ili", l), p);
        // The steps and boundary conditions are written for annealing only.
        if (std::abs(qp::icryg) >= 3) {
            s.num(idx("dvx", l), qp::dvx(l), 5e-5);
            s.num(idx("jpout", l), qp::jpout(l));
            s.num(idx("vx", l), qp::vx(l) > 0.01f ? 1 : 0);
        }
        if (p < 1 || p > qp::maxparam) continue;
        s.num(idx("vlim1", p), qp::vlim1(p), 5e-5);
        s.num(idx("vlim2", p), qp::vlim2(p), 5e-5);
        s.txt(idx("nampar", p), qp::nampar(p).view().substr(0, 8));
    }
    for (int v : {qp::nconfg, qp::nsolu, qp::nselr, qp::nscalef, qp::nalgor, qp::num_temps, qp::num_therm,
                  qp::initconfig, qp::iswap, qp::mcompl, int(qp::weight_sim), qp::itypdata(1, 1), qp::ipow(1, 1),
                  int(qp::ub_given(1))})
        s.num("closing item " + std::to_string(s.values.size()), v);
    if (qp::icryg == 3) {
        s.num("seed", qp::seed_sa(1));
        s.num("t_ini", qp::t_ini, 5e-6);
        s.num("anneal", qp::anneal, 5e-5);
        s.num("acceptc", qp::acceptc, 5e-6);
        for (int k = 1; k <= qp::mcompl; ++k) s.num(idx("var_compl", k), qp::var_compl(k));
    }
    if (qp::icryg == 4) {
        s.num("r_lambda", qp::r_lambda(1, 1), 5e-5);
        s.num("polarp", qp::polarp(1), 5e-6);
        s.num("polarm", qp::polarm(1), 5e-6);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) s.num(idx("ub_mat", r, c), qp::ub_mat(r, c, 1), 5e-7);
    }
    for (int k = 1; k <= qp::nlinc; ++k) {
        s.txt(idx("name_linc", k), qp::name_linc(k).view());
        s.txt(idx("cond_linc", k), qp::cond_linc(k).view().substr(0, 1) == "T" ? qp::cond_linc(k).view() : "");
        s.num(idx("num_coef", k), qp::num_coef(k));
        s.num(idx("val_lin", k), qp::val_lin(k), 5e-6 + 1e-7 * std::fabs(qp::val_lin(k)));
        s.num(idx("sval_lin", k), qp::sval_lin(k), 5e-6);
        for (int c = 1; c <= qp::num_coef(k); ++c) {
            s.num(idx("lin_coef", c, k), qp::lin_coef(c, k), 5e-5);
            s.num(idx("lin_para", c, k), qp::lin_para(c, k));
        }
    }
    return s;
}

// The differences of two snapshots beyond their tolerances (exact: any
// difference), one line each.
inline std::vector<std::string> snapshot_differences(const model_snapshot& x, const model_snapshot& y,
                                                     bool exact = false) {
    std::vector<std::string> d;
    if (x.values.size() != y.values.size()) {
        d.push_back("different numbers of values: " + std::to_string(x.values.size()) + " and " +
                    std::to_string(y.values.size()));
        return d;
    }
    for (std::size_t k = 0; k < x.values.size(); ++k) {
        const model_value &a = x.values[k], &b = y.values[k];
        if (a.is_text) {
            if (a.text != b.text) d.push_back(a.name + ": \"" + a.text + "\" and \"" + b.text + "\"");
        } else if (!(std::fabs(a.number - b.number) <= (exact ? 0.0 : std::max(a.tolerance, b.tolerance)))) {
            d.push_back(a.name + ": " + krsl_text_records::format("(g17.9,a,g17.9)", a.number, " and ", b.number));
        }
    }
    return d;
}

} // namespace quelmark_test
