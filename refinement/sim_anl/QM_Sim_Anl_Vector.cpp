// qm_sim_anl: the parameter vector of the annealing and its ties to the
// model (see QM_Sim_Anl.h).
#include "sim_anl/QM_Sim_Anl.h"

#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// The magnetic-domain record of phase iph, or nullptr.
qp::magdom_type* domain_record(int iph) {
    const int r = qp::nph_magdom(iph);
    if (r < 1 || r > qp::magdom.ubound()) return nullptr;
    return &qp::magdom(r);
}
int domain_count(const qp::magdom_type& d) { return std::min(std::max(d.n_domains, 0), qp::MAX_MAGDOM); }

// Calls f(number, value, multiplier) for every tied value of the phase in
// scan order: atom values (atom after atom, slot fastest), phase slots,
// domain populations (domain after domain, population 1 then 2).
template <class F>
void scan_values(int ipat, int iph, int iat0, int nat, F&& f) {
    for (int ia = iat0 + 1; ia <= iat0 + nat; ++ia)
        for (int j = 1; j <= qp::NAT_P; ++j) f(qp::lp(ia, j), qp::xl(ia, j), qp::a(ia, j));
    for (int j = 1; j <= qp::MPAR; ++j) f(qp::lpar(iph, j, ipat), qp::par(iph, j, ipat), qp::apar(iph, j, ipat));
    if (qp::magdom_type* d = domain_record(iph))
        for (int k = 1; k <= domain_count(*d); ++k)
            for (int c = 1; c <= 2; ++c) f(d->population_number(c, k), d->population(c, k), d->population_code(c, k));
}

void clear_flags() {
    for (long k = qp::iana.lbound(); k <= qp::iana.ubound(); ++k) qp::iana(k) = 0;
}

} // namespace

std::string get_indexes(int ipat, int iph, int nat, int iat0, int n, tie_tables& t) {
    t.n_ties.allocate(1, std::max(n, 1), 0);
    t.id_xl.allocate(1, N_ID_XL, 0);
    t.id_par.allocate(1, N_ID_PAR, 0);
    t.id_dom.allocate(1, N_ID_PAR, 0);
    if (n > N_ID_PAR)
        return ktr::format("(a,i0,a,i0,a)", "the limits block has ", n, " lines; the annealing ties at most ", N_ID_PAR,
                           " components");
    int pos = n;
    // The room of table `len` for the tie of component k: its first place,
    // or the next further place.
    auto place = [&](int m, int k, int len, int& at) {
        if (m == 1) {
            at = k;
            return true;
        }
        if (pos + 1 > len) return false;
        at = ++pos;
        return true;
    };
    auto overflow = [&](int k, int len, const char* kind) {
        return ktr::format("(a,i0,a,i0,a,i0,2a)", "limit line ", k, " (parameter ", qp::ili(k),
                           "): the ties of the components need more than ", len, " ", kind,
                           " positions; tie fewer values to these parameters");
    };
    for (int k = 1; k <= n; ++k) {
        const int target = qp::ili(k);
        if (target == 0) continue;
        int m = 0;
        for (int ia = iat0 + 1; ia <= iat0 + nat; ++ia)
            for (int j = 1; j <= qp::NAT_P; ++j) {
                if (qp::lp(ia, j) != target) continue;
                int at = 0;
                if (!place(++m, k, N_ID_XL, at)) return overflow(k, N_ID_XL, "atom-tie");
                t.id_xl(at) = 81 * ia + j;
            }
        if (m > 0) {
            t.n_ties(k) = m;
            continue;
        }
        for (int j = 1; j <= qp::MPAR; ++j) {
            if (qp::lpar(iph, j, ipat) != target) continue;
            int at = 0;
            if (!place(++m, k, N_ID_PAR, at)) return overflow(k, N_ID_PAR, "phase-tie");
            t.id_par(at) = j;
        }
        if (m == 0)
            if (const qp::magdom_type* d = domain_record(iph)) {
                const int nd = domain_count(*d);
                for (int dd = 1; dd <= nd; ++dd)
                    for (int c = 1; c <= 2; ++c) {
                        if (d->population_number(c, dd) != target) continue;
                        int at = 0;
                        if (!place(++m, k, N_ID_PAR, at)) return overflow(k, N_ID_PAR, "domain-tie");
                        t.id_dom(at) = c == 1 ? dd : nd + dd;
                    }
            }
        t.n_ties(k) = -m;
    }
    return {};
}

void getconfg(int ipat, int iph, int iat0, int nat) {
    clear_flags();
    scan_values(ipat, iph, iat0, nat, [](int number, float& value, float) {
        if (number < 1 || number > qp::iana.ubound() || qp::iana(number) != 0) return;
        qp::iana(number) = 1;
        qp::dvx(number) = value;
    });
}

int start_value_line(int ipat, int iph, int iat0, int nat, int n_par) {
    int line = 0;
    bool met = false;
    scan_values(ipat, iph, iat0, nat, [&](int number, float& value, float) {
        if (met || number != n_par) return;
        met = true;
        line = quelmark_inout::value_line(value);
    });
    return line;
}

void setconfg_sa(int ipat, int iph, int iat0, int nat, int n_par, float v) {
    clear_flags();
    if (n_par < 1 || n_par > qp::iana.ubound()) return;
    scan_values(ipat, iph, iat0, nat, [n_par, v](int number, float& value, float multiplier) {
        if (number != n_par) return;
        if (qp::iana(n_par) == 0) {
            qp::deriv(n_par) = value;
            qp::iana(n_par) = 1;
            qp::shf(n_par) = v - value;
            value = v;
        } else {
            value += multiplier * qp::shf(n_par);
        }
    });
}

void setconfg_sa_indx(int ipat, int iph, int k, int& pos, const tie_tables& t, float& delta, bool& halved) {
    halved = false;
    const int m = std::abs(t.n_ties(k));
    if (m == 0) return; // a parameter that no value carries: the model does not move
    // The positions of the ties of k: k itself, then pos + 1 .. pos + m - 1.
    auto position = [&](int i) { return i == 0 ? k : pos + i; };
    if (t.id_xl(k) != 0) {
        for (int i = 0; i < m; ++i) {
            const int code = t.id_xl(position(i));
            const int ia = code / 81, j = code % 81;
            qp::xl(ia, j) += qp::a(ia, j) * delta;
        }
    } else if (t.id_par(k) != 0) {
        for (int i = 0; i < m; ++i) {
            const int j = t.id_par(position(i));
            qp::par(iph, j, ipat) += qp::apar(iph, j, ipat) * delta;
        }
    } else if (qp::magdom_type* d = domain_record(iph); d && t.id_dom(k) != 0) {
        const int nd = domain_count(*d);
        const int code = t.id_dom(k);
        const int c = code > nd ? 2 : 1, dd = code > nd ? code - nd : code;
        const int rc = d->chiral ? 2 : 1;
        const float w = d->population(rc, nd);
        const float mult = d->population_code(c, dd);
        float b = mult * delta;
        int halvings = 0;
        while (w - b < 0.0f || w - b > 1.0f) {
            halved = true;
            if (++halvings > MAX_HALVINGS) {
                // The reservoir cannot take this move (it lies outside
                // [0, 1] already, or the multiplier is 0): no shift.
                delta = 0.0f;
                b = 0.0f;
                break;
            }
            delta *= 0.5f;
            b = mult * delta;
        }
        // A component tied to the reservoir itself leaves it as it is.
        if (c != rc || dd != nd) {
            d->population(rc, nd) = w - b;
            d->population(c, dd) += b;
        }
    }
    pos += m - 1;
}

} // namespace qm_sim_anl
