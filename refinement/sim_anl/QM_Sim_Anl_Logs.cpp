// qm_sim_anl: the logs and the progress listing of the simulated annealing
// (see QM_Sim_Anl_Files.h): the annealing log (.anl, one record per
// temperature), the configuration log (.cfg, one record per sweep), the
// header of the animation file (.snl), and the start, temperature and
// best-configuration reports on the console, the listing and the summary.
//
// A listing line is built in a text of 256 characters (blank-filled) and
// written whole with (a); the console receives it through mess_cons.
#include "sim_anl/QM_Sim_Anl_Files.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "montecarlo/QM_Montecarlo.h"

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7;
constexpr int summary = 8;
constexpr int log_columns = 46; // components named and listed in the log records
constexpr std::string_view log_title = "! Simulated Anneling Run from Quelmark 2000";

// A line of the listing: 256 characters, blank-filled.
std::string line256() { return std::string(256, ' '); }
// A message text: 132 characters.
std::string line132(std::string_view s) { return ktr::padded(s, 132); }

// The printable name of the parameter of component k (blank when the
// limits entry or its parameter lies outside the tables).
std::string_view param_name(int k) {
    if (k < qp::ili.lbound() || k > qp::ili.ubound()) return {};
    const int p = qp::ili(k);
    if (p < qp::nampar.lbound() || p > qp::nampar.ubound()) return {};
    return qp::nampar(p).view();
}
int param_number(int k) { return k >= qp::ili.lbound() && k <= qp::ili.ubound() ? qp::ili(k) : 0; }

// The name without trailing blanks in 18 characters: right-justified when
// shorter, its first 18 characters otherwise.
std::string name18(std::string_view name) {
    const std::string t = ktr::trim(name);
    if (t.size() >= 18) return t.substr(0, 18);
    return std::string(18 - t.size(), ' ') + t;
}

int log_count(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, log_columns)); }

// The layout of a record of the annealing or configuration log: the number
// of the temperature, then its values (the temperature, the cost, ...) in
// f10.4.  A value that f10.4 writes without a blank before it (10 000 and
// more, -1 000 and less: it would run into the value before, or be asterisks
// from 100 000 on: a high starting temperature, a large cost or specific
// heat) takes es10.3, ten columns with a blank in front (1.000E+05), which a
// reader of the fixed columns (f10.4 on input reads an exponent) and a
// reader of blank-separated numbers both read; the columns after it stay
// where they were.  (The bounds in double: they are no floats; a NaN, which
// f10.4 holds, keeps it.)
bool fits_f10_4(float v) { return !(v >= 9999.99995 || v <= -999.99995); }
std::string log_record_format(std::span<const float> values) {
    if (std::all_of(values.begin(), values.end(), fits_f10_4)) return "(i4,51f10.4)";
    std::string layout = "(i4";
    for (const float v : values) layout += fits_f10_4(v) ? ",f10.4" : ",es10.3";
    return layout + ")";
}

// The components of block g (1-based) of n: 8g - 7 .. min(8g, n).
struct block_range {
    int first, last;
};
block_range block(int g, int n) { return {8 * g - 7, std::min(8 * g, n)}; }
int block_count(int n) { return n / 8 + 1; }

std::vector<std::string> block_names(block_range b) {
    std::vector<std::string> v;
    for (int k = b.first; k <= b.last; ++k) v.push_back(name18(param_name(k)));
    return v;
}
std::vector<int> block_numbers(block_range b) {
    std::vector<int> v;
    for (int k = b.first; k <= b.last; ++k) v.push_back(param_number(k));
    return v;
}
std::vector<float> block_values(block_range b, std::span<const float> x) {
    std::vector<float> v;
    for (int k = b.first; k <= b.last; ++k)
        v.push_back(static_cast<std::size_t>(k) <= x.size() ? x[static_cast<std::size_t>(k - 1)] : 0.0f);
    return v;
}

constexpr std::string_view names_format = "(2x,8(1x,a18))";
constexpr std::string_view numbers_format = "(2x,8i19)";
constexpr std::string_view values_format = "(2x,8f19.6)";

// The listing line built from a block's items.
template <class T>
std::string block_line(std::string_view fmt, const std::vector<T>& items) {
    std::string s = line256();
    ktr::write_text(s, fmt, items);
    return s;
}

// The text on the console and then, whole, in the listing and the summary.
void console_and_files(const std::string& s) {
    qi::mess_cons(s);
    ktr::write_fmt(listing, "(a)", s);
    ktr::write_fmt(summary, "(a)", s);
}
void both_files(const std::string& s) {
    ktr::write_fmt(listing, "(a)", s);
    ktr::write_fmt(summary, "(a)", s);
}

void open_or_stop(int unit, const std::string& name) {
    const int st = ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write");
    if (st == 0) return;
    qi::namefil = name;
    qi::stop_err(unit);
    qi::stop_cond(" => The annealing file " + name + " cannot be written: " + ktr::iostat_message(st), 1);
}

} // namespace

std::string anneal_file_name(std::string_view extension) {
    return ktr::trim(qi::filenam.view()) + std::string(extension);
}

std::string snapshot_file_name() { return qi::output_name(qi::output_kind::anneal_snapshot); }

void open_anneal_files(int ipat) {
    reset_frame_writers();
    forget_pending_snapshot();
    close_snapshot();
    if (qp::lst2(ipat) == 6) open_or_stop(unit_animation, qi::output_name(qi::output_kind::anneal_animation));
    open_or_stop(unit_anneal_log, qi::output_name(qi::output_kind::anneal_log));
    open_or_stop(unit_configurations, qi::output_name(qi::output_kind::anneal_configurations));
    ktr::write_fmt(unit_anneal_log, "(a)", log_title);
    ktr::write_fmt(unit_configurations, "(a)", log_title);
}

void close_anneal_files(int ipat) {
    close_snapshot();
    ktr::close_unit(unit_anneal_log);
    ktr::close_unit(unit_configurations);
    if (qp::lst2(ipat) == 6) ktr::close_unit(unit_animation);
}

void write_phase_headers(int ipat, int iph, int n) {
    const int m = std::clamp(n, 0, log_columns);
    ktr::write_fmt(unit_anneal_log, "(a,a30)", "! ", qp::phsnm(iph).view());
    std::vector<std::string> left, right;
    for (int k = 1; k <= m; ++k) {
        left.emplace_back(param_name(k));
        right.push_back(name18(param_name(k)));
    }
    ktr::write_fmt(unit_anneal_log, "(a,46(1x,a18))", "! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ", left);
    ktr::write_fmt(unit_configurations, "(a,46(1x,a18))", "! NT    Temp   R-optimum", right);
    if (qp::lst2(ipat) != 6) return;

    const int u = unit_animation;
    ktr::write_fmt(u, "(a)", "   Quelmark Simulated Annealing for: " + ktr::trim(qp::title.sub(5, 150)));
    const long long frames = static_cast<long long>(std::max(qp::num_temps, 0)) * std::max(qp::nconfg, 0);
    ktr::write_fmt(u, "(a,i4)", "NFRAMES ", static_cast<int>(std::min(frames, 9999LL)));
    ktr::write_fmt(u, "(a,6f12.7)", "CELL ", qp::savec(iph, 1, ipat), qp::savec(iph, 2, ipat), qp::savec(iph, 3, ipat),
                   qp::savec(iph, 4, ipat), qp::savec(iph, 5, ipat), qp::savec(iph, 6, ipat));
    ktr::write_fmt(u, "(a,a)", "LATT ", qp::spgr(iph).lattice_letter.view());
    const int kind = qp::jbt(iph);
    if (kind == 0 || kind == 4) {
        ktr::write_fmt(u, "(a)", "Crystal Structure ");
    } else if (std::abs(kind) == 1 || std::abs(kind) == 5) {
        ktr::write_fmt(u, "(a)", "Magnetic Structure ");
        int nk = std::abs(qp::nvk(iph));
        if (qp::genk(iph).view() == "Y") nk /= 2;
        // No more vectors than the phase holds.
        nk = std::min(nk, static_cast<int>(qp::pvk.ubound(2)));
        if (std::abs(kind) == 5 && qp::irf(iph, ipat) == 0) {
            ktr::write_fmt(u, "(a,i3)", "VECK ", nk + 1);
            ktr::write_fmt(u, "(a,i1,a,3f9.5)", "Vk_", 1, "    0.00000  0.00000  0.00000");
            ktr::write_fmt(u, "(a,i1,a,3f9.5)", "Vk_", 2, " ", qp::pvk(iph, 1, 1), qp::pvk(iph, 1, 2), qp::pvk(iph, 1, 3));
        } else {
            ktr::write_fmt(u, "(a,i3)", "VECK ", nk);
            for (int v = 1; v <= nk; ++v)
                ktr::write_fmt(u, "(a,i1,a,3f9.5)", "Vk_", v, " ", qp::pvk(iph, v, 1), qp::pvk(iph, v, 2), qp::pvk(iph, v, 3));
        }
    }
}

void write_start_report(float cost, std::span<const float> x) {
    const int n = static_cast<int>(x.size());
    qi::mess_cons(" ");
    const std::string messag = line132(" **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****");
    qi::mess_cons(messag);
    ktr::write_fmt(listing, "(/,a,/)", messag);
    ktr::write_fmt(summary, "(/,a,/)", messag);
    qi::mess_cons(" ");
    std::string s = line256();
    ktr::write_text(s, "(2a)", " => Initial configuration cost: ", ktr::fixed_field(cost, 8, 2));
    console_and_files(s);
    s = line256();
    ktr::write_text(s, "(a)", " => Initial configuration state vector: ");
    console_and_files(s);
    for (int g = 1; g <= block_count(n); ++g) {
        const block_range b = block(g, n);
        console_and_files(block_line(names_format, block_names(b)));
        console_and_files(block_line(numbers_format, block_numbers(b)));
        console_and_files(block_line(values_format, block_values(b, x)));
    }
}

void write_config_record(int nt, float temp, float cost, std::span<const float> x) {
    std::vector<float> v{temp, cost};
    v.insert(v.end(), x.begin(), x.begin() + log_count(x.size()));
    ktr::write_fmt(unit_configurations, log_record_format(v), nt, v);
}

void write_temperature_report(std::string_view label, const temperature_report_type& r) {
    const int n = static_cast<int>(r.mean.size());
    std::string s = line256();
    const std::string cost_text = "  " + ktr::padded(label, 15) + ":";
    ktr::write_text(s, "(a,i4,4(a,g10.3))", " => NT:", r.nt, " Temp:", r.temp, " (%Acc):", r.accepted_pct, "  <Step>:",
                    r.mean_step, cost_text, r.mean_cost);
    qi::mess_cons(s);
    ktr::write_fmt(listing, "(/,a)", s);
    ktr::write_fmt(summary, "(/,a)", s);
    s = line256();
    ktr::write_text(s, "(a,f10.4,a,g14.5,a,i10)", "   Abs|R-F|:", r.mean_abs_delta, "     Cp:", r.cp,
                    "     Num-RF-Evaluations: ", r.evaluations);
    both_files(s);
    ktr::write_fmt(listing, "(a)", " => Average value of parameters, sigmas and steps:");
    ktr::write_fmt(summary, "(a)", " => Average value of parameters, sigmas and steps:");
    for (int g = 1; g <= block_count(n); ++g) {
        const block_range b = block(g, n);
        both_files(block_line(names_format, block_names(b)));
        both_files(block_line(numbers_format, block_numbers(b)));
        both_files(block_line(values_format, block_values(b, r.mean)));
        both_files(block_line(values_format, block_values(b, r.sigma)));
        both_files(block_line(values_format, block_values(b, r.step)));
    }
    std::vector<float> v{r.temp, r.mean_cost, r.accepted_pct, r.mean_step, r.cp};
    v.insert(v.end(), r.mean.begin(), r.mean.begin() + log_count(r.mean.size()));
    ktr::write_fmt(unit_anneal_log, log_record_format(v), r.nt, v);
}

void write_best_report(int iph, int n, std::string_view label) {
    n = std::max(n, 0);
    qi::mess_cons(std::string(64, ' '));
    const std::string head = "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:";
    qi::message_cons(head, iph, 0.0f, 1);
    ktr::write_fmt(listing, "(/,5x,a,i3,/)", head, iph);
    ktr::write_fmt(summary, "(/,5x,a,i3,/)", head, iph);
    std::string messag = line132(" -> Configuration parameters (       reflections):");
    messag.replace(30, 6, ktr::format("(i6)", qp::nselr));
    qi::mess_cons(messag);
    ktr::write_fmt(listing, "(a,/)", messag);
    ktr::write_fmt(summary, "(a,/)", messag);
    const std::string cost_text = " " + ktr::trim(label) + ": ";
    const int slots = std::min(qp::nsolu, static_cast<int>(qp::r_f2.ubound()));
    for (int sl = 1; sl <= slots; ++sl) {
        // From the first slot never filled on there is no configuration to report.
        if (!qm_montecarlo::slot_filled(sl)) {
            qm_montecarlo::report_unfound_solutions(sl);
            break;
        }
        std::string s = line256();
        ktr::write_text(s, "(a,i2,3a)", " Sol#:", sl, cost_text, ktr::fixed_field(qp::r_f2(sl), 8, 3), " :: ");
        qi::mess_cons("   ");
        qi::mess_cons(s);
        ktr::write_fmt(listing, "(/,a,i2,a,g10.3,a)", " Sol#:", sl, cost_text, qp::r_f2(sl), " :: ");
        ktr::write_fmt(summary, "(/,a,i2,a,g10.3,a,a)", " Sol#:", sl, cost_text, qp::r_f2(sl), " :: ");
        // The stored values of the slot, by parameter number.
        std::vector<float> stored(static_cast<std::size_t>(n), 0.0f);
        for (int k = 1; k <= n; ++k) {
            const int p = param_number(k);
            if (p >= qp::soluc.lbound(1) && p <= qp::soluc.ubound(1) && sl <= qp::soluc.ubound(2))
                stored[static_cast<std::size_t>(k - 1)] = qp::soluc(p, sl);
        }
        for (int g = 1; g <= block_count(n); ++g) {
            const block_range b = block(g, n);
            console_and_files(block_line(names_format, block_names(b)));
            const std::vector<int> numbers = block_numbers(b);
            const std::vector<float> values = block_values(b, stored);
            qi::mess_cons(block_line(numbers_format, numbers));
            ktr::write_fmt(listing, numbers_format, numbers);
            ktr::write_fmt(summary, numbers_format, numbers);
            qi::mess_cons(block_line(values_format, values));
            ktr::write_fmt(listing, values_format, values);
            ktr::write_fmt(summary, values_format, values);
        }
    }
}

} // namespace qm_sim_anl
