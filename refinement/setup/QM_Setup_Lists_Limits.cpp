// qm_running_output: the parameter limits and linear restraints carried over
// to the final numbering of the codes, and the report of the limits and of
// the settings of a global search (see QM_Setup_Lists.h).
#include <algorithm>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "codes/QM_Names.h"
#include "pcr/QM_Pcr.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qc = quelmark_codes;

namespace {

constexpr int lst = 7; // the listing

// The phase of a cell-constant name (a cell stem, "_ph", the phase, "_",
// the rest), or 0 when the name is not one.
int cell_phase_of_name(std::string_view name) {
    if (name.find("Cell") == std::string_view::npos) return 0;
    const std::size_t p = name.find("ph");
    const std::size_t u = name.rfind('_');
    if (p == std::string_view::npos || u == std::string_view::npos || u <= p + 2) return 0;
    int n = 0;
    if (ktr::read_free(name.substr(p + 2, u - p - 2), n) != 0) return 0;
    return n >= 1 && n <= qp::NPHT ? n : 0;
}

} // namespace

void remap_limits_and_restraints() {
    namespace rp = read_pcr_mod;
    quelmark_names_mod::get_nampar(qp::maxs);
    // The pairs (number as read, current number) of the same value.  The
    // list as read follows the canonical walk of the codes at reading time;
    // the opposite propagation vectors added since then (beyond the count
    // kept with the list) had no number as read and are left out, so that
    // every entry is paired with its own value.
    std::vector<std::pair<int, int>> pairs;
    const long n_old = rp::n_cold.allocated() ? rp::n_cold.size() : 0;
    long k = 0;
    qc::walk_canonical([&](const qc::holder_type& h) {
        if (h.family == qc::family_type::vector && h.index > std::max(rp::n_cold_nvk(h.phase), 0)) return true;
        if (k >= n_old) return false;
        ++k;
        pairs.emplace_back(rp::n_cold(k), qc::code_number(h.code));
        return true;
    });
    // Each limit line and each restraint coefficient is moved once, by the
    // first value whose number as read is its number.  The limits are taken
    // as they were read before any is moved: a parameter renumbered onto a
    // number that another one had as read does not pass that one's limits
    // on.
    const int nrell = std::max(qp::nrell, 0);
    std::vector<int> old_of(static_cast<std::size_t>(nrell) + 1, 0);
    std::vector<float> low(old_of.size(), 0.0f), high(old_of.size(), 0.0f);
    std::vector<char> moved(old_of.size(), 0);
    for (int i = 1; i <= nrell; ++i) {
        old_of[static_cast<std::size_t>(i)] = qp::ili(i);
        low[static_cast<std::size_t>(i)] = qp::vlim1(qp::ili(i));
        high[static_cast<std::size_t>(i)] = qp::vlim2(qp::ili(i));
    }
    std::vector<char> coef_done(static_cast<std::size_t>(qp::N_LIN_COEF * qp::N_LINC), 0);
    const int nlinc = std::min(qp::nlinc, qp::N_LINC);
    for (const auto& [old, now] : pairs) {
        // A value that is no longer refined carries no limit and no
        // coefficient: they go to the next value of the same number as read.
        if (now < 1 || now > qp::maxparam) continue;
        for (int i = 1; i <= nrell; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (moved[at] || old_of[at] != old) continue;
            moved[at] = 1;
            qp::ili(i) = now;
        }
        for (int j = 1; j <= nlinc; ++j)
            for (int c = 1; c <= std::min(qp::num_coef(j), qp::N_LIN_COEF); ++c) {
                const auto at = static_cast<std::size_t>((j - 1) * qp::N_LIN_COEF + c - 1);
                if (coef_done[at] || qp::lin_para(c, j) != old) continue;
                coef_done[at] = 1;
                qp::lin_para(c, j) = now;
            }
    }
    for (int i = 1; i <= nrell; ++i)
        if (moved[static_cast<std::size_t>(i)]) qp::numpar(old_of[static_cast<std::size_t>(i)]) = 0;
    for (int i = 1; i <= nrell; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!moved[at]) continue;
        qp::numpar(qp::ili(i)) = 1;
        qp::vlim1(qp::ili(i)) = low[at];
        qp::vlim2(qp::ili(i)) = high[at];
    }
    // The phases whose cell constants have limits, by the current names of
    // the limited parameters.
    for (int i = 1; i <= qp::nrell; ++i) {
        const int p = qp::ili(i);
        if (p < 0 || p > qp::maxparam) continue;
        if (const int n = cell_phase_of_name(qp::nampar(p).view())) qp::limit_cell(n) = true;
    }
    if (rp::n_cold.allocated()) rp::n_cold.deallocate();
}

void report_limits_and_search() {
    if (qp::nrell != 0) {
        ktr::write_fmt(lst, "(/,a,/)", " => The following parameter limits have been read:");
        for (int r = 1; r <= qp::nrell; ++r) {
            const int p = qp::ili(r);
            ktr::write_fmt(lst, "(a,i4,a,2f10.4,a,f10.4,i5)", "  -> Parameter no.: ", p, " Limits: ", qp::vlim1(p),
                           qp::vlim2(p), " Step for SA & BoundaryCond: ", qp::dvx(r), qp::jpout(r));
        }
        ktr::array2<qp::log32> changed{"changed", 1, qp::NPHT, 1, qp::NPATT};
        set_cell_limits(changed);
        for (int i = 1; i <= qp::n_patt; ++i)
            for (int n = 1; n <= qp::nphase; ++n) {
                if (!changed(n, i)) continue;
                for (int k = 6; k <= 11; ++k)
                    for (int r = 1; r <= qp::nrell; ++r)
                        if (qp::lpar(n, k, i) != 0 && qp::ili(r) == qp::lpar(n, k, i))
                            ktr::write_fmt(lst, "(a,2i5,a,2f12.5)",
                                           "  -> Modified internal limit for cell parameter no.: ", k - 5,
                                           qp::ili(r), " Limits: ", qp::vlim1(qp::ili(r)), qp::vlim2(qp::ili(r)));
            }
    }
    if (std::abs(qp::icryg) == 2) {
        ktr::write_fmt(lst, "(/,a,i7,a,i4,a)", "  => A number of ", qp::nconfg, " random configurations will be tested on ",
                       qp::nselr, " observations");
        ktr::write_fmt(lst, "(a,i3,a)", "     The best ", qp::nsolu, " solutions will be printed");
        if (qp::nscalef != 0) ktr::write_line(lst, "     The scale factor will be calculated automatically");
    } else if (qp::icryg == 3) {
        ktr::write_fmt(lst, "(/,a,/)", "  => SIMULATED ANNELING PARAMETERS    ");
        ktr::write_fmt(lst, "(a,f9.5)", "  => The Initial temperature for SA is    :", qp::t_ini);
        ktr::write_fmt(lst, "(a,f9.3)", "  => The annealing parameter        is    :", qp::anneal);
        ktr::write_fmt(lst, "(a,f9.5)", "  => The minimun accepted conf.(%)  is    :", qp::acceptc);
        ktr::write_fmt(lst, "(a,i9)", "  => The maximum number of temperatures is:", qp::num_temps);
        ktr::write_line(lst, qp::initconfig != 0 ? "  => The initial configuration is read from PCR file"
                                                 : "  => The initial configuration is selected at random");
        ktr::write_fmt(lst, "(a,i7,a,i4,a)", "  => A number of ", qp::nconfg, " cycles/temperature will be performed on ",
                       qp::nselr, " observations");
        ktr::write_fmt(lst, "(a,i7,a)", "  => A number of ", qp::num_therm,
                       " thermalization cycles will be performed before taking averages");
        ktr::write_fmt(lst, "(a,i3,a)", "     The best ", qp::nsolu, " solutions will be printed");
        if (qp::iswap != 0) ktr::write_line(lst, "  => Swaping of coordinates are allowed in this SAn run");
        if (qp::mcompl != 0) {
            const int m = std::clamp(qp::mcompl, 0, static_cast<int>(qp::var_compl.size()));
            // The coefficients are held as their numbers: each in a field of
            // four, the first after the text, the others two to a line.
            ktr::write_fmt(lst, "(a,i4)", " => Coefficients allowed to switch Real/Imaginary:", qp::var_compl(1));
            for (int c = 2; c <= m; c += 2) {
                if (c + 1 <= m)
                    ktr::write_fmt(lst, "(2i4)", qp::var_compl(c), qp::var_compl(c + 1));
                else
                    ktr::write_fmt(lst, "(i4)", qp::var_compl(c));
            }
        }
        ktr::write_line(lst, qp::nscalef != 0 ? "     The scale factor will be calculated automatically"
                                              : "     The scale factor is fixed (or in the parameter set)");
        ktr::write_line(lst, qp::nalgor != 0 ? "     The steps in parameter space are fixed by user"
                                             : "     The Corana Algorithm is selected (variable steps)");
    }
}

} // namespace qm_running_output
