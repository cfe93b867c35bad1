// reflections_mod::detail: the reflections of an integrated-intensity file
// for a phase with propagation vectors.  A phase with magnetic or
// structural satellites h + k_j gives, after the block of its vectors
// (compared with those of the control file), lines h k l nk F2 sigma code
// e1 e2 e3 [e4]; a phase described in superspace (a modulated phase,
// |Jbt| = 7, or a profile-matching phase with |Jvi| = 13, whose cluster
// file the refinement writes in this layout) gives lines h k l m1 .. md F2
// sigma code e1 e2 e3 [e4] with the position h + m1 q1 + ... + md qd,
// each also an entry of the phase's satellite list (supref), indexed from 1
// by the phase's own count, with its character in the superspace group and
// the harmonic (column of q_coeff) that makes it.
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "strings/KRSL_String_Utilities.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "reflections/QM_Reflections_Integ_Shared.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"

namespace reflections_mod::detail {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;
namespace ssgr = krsl_superspacegroups;
using krsl_math_3d::vec3_sp;

namespace {

constexpr int lst = 7;

// The next data line by findfmt with the fields; false at the end of the
// file (what names what was expected) or when it does not hold them.
bool kvector_line(integ_reader_type& rd, std::string_view fields, std::string& aline, std::string& fmt) {
    // Empty texts take the whole line and format (a text with a length is
    // read as one of that length).
    aline.clear();
    fmt.clear();
    su::init_findfmt(rd.pos.line);
    su::findfmt(integ_unit, aline, fields, fmt);
    rd.pos.line = su::line_nb;
    return su::ierr_fmt == 0;
}

} // namespace

bool integ_superspace(int iph) { return qp::sup_spc(iph); }

bool integ_kvector_block(integ_reader_type& rd, int iph) {
    std::string aline, fmt;
    if (!kvector_line(rd, "i", aline, fmt)) {
        rd.fail(su::ierr_fmt == -1 ? "the file ends before the number of propagation vectors"
                                   : "the line of the number of propagation vectors does not hold an integer");
        return false;
    }
    int nk = 0;
    if (ktr::read_fmt(aline, ktr::trim(fmt), nk) != 0 || nk != qp::nvk(iph)) {
        rd.fail(ktr::format("(a,i0,a,i0,a)", " Wrong number of k-vectors!! (the file gives ", nk, ", the phase has ",
                            qp::nvk(iph), ")"));
        return false;
    }
    for (int j = 1; j <= nk; ++j) {
        int index = j;
        float k[3] = {0, 0, 0};
        const bool fields = kvector_line(rd, "ifff", aline, fmt) &&
                            ktr::read_fmt(aline, ktr::trim(fmt), index, k[0], k[1], k[2]) == 0;
        if (!fields) {
            // Three components without their index: read in free form, the
            // index taken from their place in the block.
            index = j;
            if (su::ierr_fmt == -1 || ktr::read_free(aline, k[0], k[1], k[2]) != 0) {
                rd.fail(ktr::format("(a,i0,a)", " Error reading the k-vectors!! (vector ", j, ")"));
                return false;
            }
        }
        bool differs = false;
        for (int c = 0; c < 3; ++c) differs = differs || std::fabs(k[c] - qp::pvk(iph, j, c + 1)) >= 1.0e-4f;
        if (differs) qi::message_cons(" Difference between read and supplied K-vectors: ", index, 0.0f, 1);
    }
    return true;
}

bool integ_satellite_lines(integ_reader_type& rd, const integ_line_setup& u, int& e, int& clusters) {
    const int iph = u.iph, ipat = u.ipat;
    const bool modulated = integ_superspace(iph);
    const int d = modulated ? qp::nvk(iph) : 0;
    if (modulated && (d < 1 || d > 3)) {
        rd.fail(ktr::format("(a,i0,a)", "a modulated phase with ", d, " modulation vectors (1 to 3 are read)"));
        return false;
    }
    std::vector<ssgr::sreflect_type> entries;
    const float rmub = qp::rmub(iph, ipat);
    const int nx = u.tof ? 4 : 3;
    while (rd.next()) {
        if (!rd.line.empty() && (rd.line[0] == '!' || rd.line[0] == '#')) continue;
        int hk[6] = {0, 0, 0, 0, 0, 0}; // h k l and nk, or h k l m1 .. md
        float y = 0, sig = 0;
        int code = 0;
        float x[4] = {0, 0, 0, 0};
        const int nind = modulated ? 3 + d : 4;
        std::vector<ktr::in_item> items;
        for (int c = 0; c < nind; ++c) items.push_back(ktr::detail::in_of(hk[c]));
        items.push_back(ktr::detail::in_of(y));
        items.push_back(ktr::detail::in_of(sig));
        items.push_back(ktr::detail::in_of(code));
        items.push_back(ktr::detail::in_elems<float>(x, static_cast<std::size_t>(nx)));
        const std::string_view recs[] = {rd.line};
        if (!rd.columns_readable(u.fmt)) return false;
        if (ktr::read_records(std::span<const std::string_view>(recs, 1), u.fmt, items) != 0) {
            rd.fail(ktr::format("(a,i0,a)", "the data line cannot be decoded with the format " + u.fmt + " (", e - u.e0,
                                " reflections of the phase read before it): ") +
                    ktr::last_io_message());
            return false;
        }
        bool zero = true;
        for (int c = 0; c < nind; ++c) zero = zero && hk[c] == 0;
        if (zero && !modulated) {
            integ_lines_after_end(rd);
            break;
        }
        // The origin of a modulated phase is no reflection (s = 0).
        if (zero) continue;
        if (!rd.finite({{u.flipping ? "flipping ratio" : "intensity", y}, {"sigma", sig}})) return false;
        for (int c = 0; c < nx; ++c)
            if (!rd.finite({{ktr::format("(a,i0,a)", "real ", c + 1, " after the code"), x[c]}})) return false;
        // Every line gives its indices, the observation, its sigma and the
        // code (a line cut short read a sigma of 0, taken as 2, and a code of
        // 0, which leaves the reflection out), a time-of-flight line the
        // wavelength and angle of its reflection after them.
        if (!rd.reaches_fields(u.fmt, nind + (u.tof && !u.flipping ? 5 : 3))) return false;
        if (u.flipping && !rd.flipping_ratio(y, sig, code)) return false;
        const bool structure_factor = qp::itypdata(u.iph, u.ipat) == 1;
        if (!rd.observation_fits(u.flipping ? "flipping ratio" : structure_factor ? "F" : "intensity", y, sig,
                                 structure_factor))
            return false;
        if (!indices_fit_code(hk[0], hk[1], hk[2])) {
            rd.fail(ktr::format("(a,3i6,a,i0,a,i0)", "the indices", hk[0], hk[1], hk[2], " lie outside ", index_min,
                                " .. ", index_max));
            return false;
        }
        const int nk = modulated ? 0 : hk[3];
        if (!modulated && (nk < 0 || nk > qp::nvk(iph))) {
            rd.fail(ktr::format("(a,i0,a,i0,a)", "the satellite line gives the propagation vector ", nk,
                                "; the phase has ", qp::nvk(iph), " of them"));
            return false;
        }
        vec3_sp pos{static_cast<float>(hk[0]), static_cast<float>(hk[1]), static_cast<float>(hk[2])};
        if (modulated) {
            for (int m = 1; m <= d; ++m)
                for (int c = 1; c <= 3; ++c) pos(c) += static_cast<float>(hk[2 + m]) * qp::pvk(iph, m, c);
        } else if (nk != 0) {
            for (int c = 1; c <= 3; ++c) pos(c) += qp::pvk(iph, nk, c);
        }
        const float s = krsl_reflections_utilities::hs_r(pos, qp::cellp(iph));
        if (!(s > 0.0f)) continue;
        const float dsp = 0.5f / s;
        if (qp::dlim(iph, ipat) > dsp) continue;
        if (u.powder) {
            if (code == 0) code = 1;
            else if (code < 0) code = 0;
        } else if (code < 0 || code > max_integ_code) {
            code = 0;
        }
        ++e;
        if (e + u.r0 > qp::maxreflx) {
            ktr::write_line(lst, integ_capacity_message());
            rd.fail(ktr::format("(a,i0,a,i0,a)", "more reflections than the pattern holds (MaxREFLX = ", qp::maxreflx,
                                ", with ", u.r0, " reflections of the lists before)"));
            return false;
        }
        const int j = qp::maxreflx - e + 1;
        qp::irefs(j, ipat) = encode_irefs(iph, 1, hk[0], hk[1], hk[2]);
        qp::refs(j, 2, ipat) = x[2];
        bool satellite = false;
        if (modulated) {
            ssgr::sreflect_type r;
            bool scatters = true;
            if (const std::string why = superspace_entry(iph, std::span<const int>(hk, static_cast<std::size_t>(3 + d)),
                                                         s, r, scatters);
                !why.empty()) {
                qi::mess_cons(why); // whole on the console; the error pair may cut it
                rd.fail(why);
                return false;
            }
            if (!scatters) code = 0;
            satellite = r.pos != 0;
            entries.push_back(std::move(r));
            qp::ihkl(j, ipat) = static_cast<int>(entries.size());
            qp::extrasxinfo(j, ipat) = ktr::format("(a,i2)", "  Code_mag_nuc: ", entries.back().character);
        } else {
            satellite = nk != 0;
            qp::ihkl(j, ipat) = nk;
            const std::size_t from = static_cast<std::size_t>(std::max(u.span, 0));
            qp::extrasxinfo(j, ipat) = from < rd.line.size() ? std::string_view(rd.line).substr(from) : std::string_view();
        }
        qp::fobs(j, ipat) = y;
        if (sig < 1.0e-8f) sig = integ_zero_sigma;
        qp::sigm(j, ipat) = sig;
        if (u.flipping) {
            // Flipping ratios R: observed by their distance from 1, as on
            // the path without vectors (no split into main and satellites).
            if (std::fabs(y - 1.0f) >= rmub * sig && code != 0) integ_add_flipping(iph, ipat, y, sig);
        } else if (y >= rmub * sig && code != 0) {
            integ_add_observed(iph, ipat, y, sig);
            if (satellite) {
                qp::sumif2_s(iph, ipat) += y;
                qp::sumif2w_s(iph, ipat) += (y / sig) * (y / sig);
                qp::nobserv_s(iph, ipat) += 1;
            } else {
                qp::sumif2_f(iph, ipat) += y;
                qp::sumif2w_f(iph, ipat) += (y / sig) * (y / sig);
                qp::nobserv_f(iph, ipat) += 1;
            }
        }
        qp::refs(j, 4, ipat) = s;
        if (qp::irf(iph, ipat) == -4) {
            qp::asfa(j, ipat) = x[0];
            qp::bsfa(j, ipat) = x[1];
        }
        if (!u.powder) {
            qp::icod(j, ipat) = code;
            if (!u.tof) {
                qp::refs(j, 1, ipat) = x[0];
                qp::refs(j, 2, ipat) = x[1];
                qp::refs(j, 3, ipat) = x[2];
            } else {
                // refs 2 keeps e3 (stored above) unless the extinction model
                // has angle terms; no refs 6 on this path.
                integ_tof_columns(iph, ipat, j, x[0], x[1], x[3], u.vol);
            }
            // Flipping ratios: the angle of the satellite's own scattering
            // vector h + k (or h + m q) with the field axis of the UB frame.
            if (u.flipping) qp::gam(j, ipat) = ub_axis_sin2(u.ub, pos);
        } else {
            qp::icod(j, ipat) = 1;
            qp::mlt(j, ipat) = code;
            if (u.ipow == 2) {
                const float s2 = (u.lambda * s) * (u.lambda * s);
                if (s2 > 1.0f) {
                    const std::string text = ktr::format(
                        "(a,3f6.2)", " Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  Reflection:",
                        pos(1), pos(2), pos(3));
                    ktr::write_line(lst, " -> " + text);
                    qi::mess_cons(text);
                    rd.fail(" Error in the list of reflections ");
                    return false;
                }
                qp::refs(j, 1, ipat) = static_cast<float>(code) *
                                       loren(qp::jtyp(iph, ipat), u.cthm, u.rpol, u.mur, s2, std::sqrt(1.0f - s2));
            } else {
                qp::refs(j, 1, ipat) = 1.0f;
            }
            ++clusters;
            if (qp::iot(ipat) == -2) {
                auto& v = qp::sprof.refl_values;
                if (!v.allocated() || clusters < v.lbound() || clusters > v.ubound()) {
                    rd.fail(ktr::format("(a,i0,a)", "cluster ", clusters,
                                        " has no place in the reflection values of the special profile"));
                    return false;
                }
                v(clusters) = x[2];
            }
        }
    }
    if (modulated) store_satellite_list(iph, ipat, entries);
    return true;
}

void store_satellite_list(int iph, int ipat, std::vector<ssgr::sreflect_type>& entries) {
    ssgr::sreflect_list_type& list = qp::supref(iph, ipat);
    list.ref.deallocate();
    list.nref = static_cast<int>(entries.size());
    if (list.nref > 0) {
        list.ref.allocate(1, list.nref);
        for (int k = 1; k <= list.nref; ++k) list.ref(k) = std::move(entries[static_cast<std::size_t>(k - 1)]);
    }
    entries.clear();
}

std::string superspace_entry(int iph, std::span<const int> hk, float s, ssgr::sreflect_type& r, bool& scatters) {
    const int d = static_cast<int>(hk.size()) - 3;
    r = ssgr::sreflect_type{};
    r.h.allocate(1, 3 + d, 0);
    for (int c = 1; c <= 3 + d; ++c) r.h(c) = hk[static_cast<std::size_t>(c - 1)];
    r.s = s;
    bool satellite = false;
    for (int m = 1; m <= d; ++m) satellite = satellite || hk[static_cast<std::size_t>(2 + m)] != 0;
    ssgr::h_info_type info;
    ssgr::get_h_info(r.h, qp::ssg(iph), true, info);
    scatters = !(info(1) != 0 || (info(2) != 0 && info(3) != 0));
    r.character = info(4);
    r.pos = 0;
    // The set Q with m = +Q or -Q: the harmonic the structure factor takes.
    const auto& q = qp::kinfo(iph).q_coeff;
    for (int c = 1; satellite && q.allocated() && c <= qp::kinfo(iph).nq && c <= q.ubound(2); ++c) {
        bool plus = q.ubound(1) >= d, minus = plus;
        for (int m = 1; plus && m <= d; ++m) plus = q(m, c) == hk[static_cast<std::size_t>(2 + m)];
        for (int m = 1; minus && m <= d; ++m) minus = q(m, c) == -hk[static_cast<std::size_t>(2 + m)];
        if (plus || minus) {
            r.pos = c;
            break;
        }
    }
    if (satellite && r.pos == 0) {
        const std::vector<int> shown(hk.begin(), hk.end());
        return ktr::format("(a," + std::to_string(3 + d) + "i4,a)", " The satellite reflection: ", shown,
                           " cannot be treated with the provided Q_coeff !");
    }
    return {};
}

bool integ_is_satellite(int iph, int ipat, int j) {
    const int r = qp::ihkl(j, ipat);
    if (!integ_superspace(iph) || r == 0) return r != 0;
    const ssgr::sreflect_list_type& list = qp::supref(iph, ipat);
    if (r < 1 || r > list.nref) return true;
    const auto& h = list.ref(r).h;
    for (long c = 4; c <= h.size(); ++c)
        if (h(c) != 0) return true;
    return false;
}

} // namespace reflections_mod::detail
