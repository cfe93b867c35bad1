// qm_montecarlo: the store of best configurations and the moves of a
// configuration between the model and the store.
#include <algorithm>
#include <string>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "montecarlo/QM_Montecarlo.h"
#include "montecarlo/QM_Montecarlo_Walk.h"

namespace qm_montecarlo {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

void clear_met() {
    for (int p = 1; p <= qp::maxs; ++p) qp::iana(p) = 0;
}

bool takes_part(int p) {
    return p > 0 && p <= qp::maxparam && qp::numpar(p) != 0;
}

bool slot_filled(int k) { return qp::r_f2(k) < unfilled_cost; }

void report_unfound_solutions(int k) {
    const std::string none = ktr::format("(a,i0,a,i0,a)", " => Solutions ", k, " to ", qp::nsolu,
                                         " were not found: the search ranked fewer configurations than it keeps (Nsolu)");
    qi::mess_cons(" ");
    qi::mess_cons(none);
    for (int unit : {7, 8})
        if (ktr::unit_opened(unit)) ktr::write_fmt(unit, "(/,a)", none);
}

void start_store() {
    for (int k = 1; k <= std::min(qp::nsolu, qp::NSOL); ++k) qp::r_f2(k) = unfilled_cost;
    store_phase = 0;
}

void setconfg(int ipat, int iph, int iat0, int nat) {
    clear_met();
    walk_phase(ipat, iph, iat0, nat, false, [](float& value, int p, float mult) {
        if (qp::iana(p) == 0) {
            const float old = value;
            const float u = krsl_platform::random_uniform();
            value = qp::vlim1(p) + (qp::vlim2(p) - qp::vlim1(p)) * u;
            qp::shf(p) = value - old;
            qp::iana(p) = 1;
        } else {
            value += mult * qp::shf(p);
        }
    });
}

void saveconfg(int ipat, int ipos, int nconf, int iph, int iat0, int nat, float rf2, int iprint) {
    // The caller keeps the slot within the store; a slot outside it would
    // overwrite what the store does not hold.
    if (qp::nsolu < 1 || qp::nsolu > qp::NSOL || ipos < 1 || ipos > qp::nsolu)
        quelmark_inout::stop_cond(ktr::format("(a,i0,a,i0,a,i0)", " => Store of best configurations: slot ", ipos,
                                              " of ", qp::nsolu, " in use; the store has room for ", qp::NSOL),
                                  1);
    clear_met();
    for (int m = qp::nsolu; m >= ipos + 1; --m) {
        qp::r_f2(m) = qp::r_f2(m - 1);
        for (int p = 1; p <= qp::maxs; ++p) qp::soluc(p, m) = qp::soluc(p, m - 1);
    }
    qp::r_f2(ipos) = rf2;
    store_phase = iph;
    walk_phase(ipat, iph, iat0, nat, true, [ipos](float& value, int p, float) {
        if (qp::iana(p) == 0) {
            qp::soluc(p, ipos) = value;
            qp::iana(p) = 1;
        }
    });
    if (iprint == 0) return;
    if (nconf != 1) quelmark_inout::message_cons(" -> Parameters of configuration no.: ", nconf, 0.0f, 1);
    for (const std::string& line : parameter_lines(ipos, "(8i9)", "(8f9.4)")) quelmark_inout::mess_cons(line);
}

void bestconfg(int ipat, int iph, int iat0, int nat) {
    clear_met();
    // A store that holds no configuration of this phase since it was started
    // has nothing to restore: column 1 holds what an earlier search left.
    if (store_phase != iph) {
        quelmark_inout::mess_cons(ktr::format("(a,i0,a)", " => No configuration of phase ", iph,
                                              " has been stored: its model is kept as it is"));
        return;
    }
    walk_phase(ipat, iph, iat0, nat, true, [](float& value, int p, float mult) {
        if (qp::iana(p) == 0) {
            const float old = value;
            value = qp::soluc(p, 1);
            qp::shf(p) = value - old;
            qp::iana(p) = 1;
        } else {
            value += mult * qp::shf(p);
        }
    });
}

std::vector<std::string> parameter_lines(int slot, std::string_view number_fmt, std::string_view value_fmt) {
    std::vector<std::string> lines;
    for (int m = 1; m <= qp::nrell / 8 + 1; ++m) {
        std::vector<int> numbers;
        std::vector<float> values;
        for (int i = 8 * m - 7; i <= std::min(8 * m, qp::nrell); ++i) {
            numbers.push_back(qp::ili(i));
            values.push_back(qp::soluc(qp::ili(i), slot));
        }
        // A pair without items still writes its layout up to the first
        // value (the blanks of a leading X).
        lines.push_back(ktr::format(number_fmt, numbers));
        lines.push_back(ktr::format(value_fmt, values));
    }
    return lines;
}

} // namespace qm_montecarlo
