// qm_superspacegroups: the satellite reflection list of a superspace phase
// in a pattern (super_genera): generated from the phase's cell, superspace
// group and modulation vectors, or read from a reflection file, and the
// reflections inside the pattern appended to its reflection record.
#include "superspace/QM_SSGroups_Lists.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Fill.h"
#include "io/QM_InOut.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_superspacegroups {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ssgr = krsl_superspacegroups;
namespace rdet = reflections_mod::detail;
namespace mg = krsl_math_general;
using krsl_math_3d::vec3_sp;

namespace {

constexpr int lst = 7;
constexpr int hkl_unit = 15;

template <class... T>
void out(std::string_view format, const T&... xs) {
    ktr::write_fmt(lst, format, xs...);
}


// The estimate of the reflections of superspace phase n below s_max: the
// main reflections over the multiplicity of its group, and for each of its
// satellite sets two satellites of every main reflection below the largest
// satellite limit of its vectors (and below s_max).
double list_estimate(int n, float s_max, const ssgr::kvect_info_type& k) {
    const float volume = qp::cellp(n).cell_vol;
    const int mult = std::max(static_cast<int>(qp::ssg(n).multip), 1);
    double total = krsl_reflections_utilities::estimate_reflections(s_max, volume, std::nullopt, mult);
    float s_sat = 0.0f;
    for (long j = 1; j <= k.sintl_lim.size(); ++j) s_sat = std::max(s_sat, k.sintl_lim(j));
    s_sat = std::min(s_sat, s_max);
    if (k.nq >= 1 && s_sat > 0.0f)
        total += 2.0 * k.nq * krsl_reflections_utilities::estimate_reflections(s_sat, volume, std::nullopt, mult);
    return total;
}

// Reads the list of a reflection file: its header and its records; a record
// that does not read, a count that is negative or beyond the room of the
// pattern, and a file shorter than its count stop the run naming the file,
// the line and the records read.  fi: the structure-factor column.
void read_list(int p, int n, ktr::array1<float>& fi) {
    auto& list = qp::supref(n, p);
    std::string name = qi::file_hkl(n, p).trimmed();
    std::string line;
    long lineno = 0;
    const auto next = [&]() {
        if (ktr::read_line(hkl_unit, line) != 0) return false;
        ++lineno;
        return true;
    };
    if (!name.empty()) {
        if (ktr::open_unit(hkl_unit, name, "old", "rewind", "formatted", "read") != 0)
            qi::stop_cond(" => Error opening the file " + name, 1);
        out("(a)", " => Reflections file name: " + name);
        for (;;) {
            if (!next()) {
                ktr::close_unit(hkl_unit);
                qi::stop_cond(" Error reading the phase number in file:" + name, 1);
            }
            const auto at = line.find("Phase No.:");
            int ph = 0;
            if (at != std::string::npos && ktr::read_free(line.substr(at + 10), ph) == 0 && ph == qp::p_ph(n)) break;
        }
    } else {
        qi::openfile(6, p, n);
        if (qi::file_error) qi::stop_cond(qi::file_error_mess.trimmed(), 1);
        name = "the reflection file of phase " + std::to_string(n);
        if (!next()) qi::stop_cond(" Error reading the title of " + name, 1);
    }
    const auto refuse = [&](const std::string& what) {
        ktr::close_unit(hkl_unit);
        qi::stop_cond(" => " + ktr::position_message({name, static_cast<int>(lineno)}, what), 1);
    };
    std::string header;
    long count = -1;
    if (!next()) refuse("the file ends before the number of reflections");
    header = line;
    if (ktr::read_free(line, count) != 0) refuse("the number of reflections does not read");
    // Room of the pattern: never more entries than the reflection record holds.
    if (count < 0 || count > qp::maxreflx)
        refuse("the number of reflections " + std::to_string(count) + " is negative or more than the limit " +
               std::to_string(qp::maxreflx));
    if (qp::nvk(n) != 0) {
        if (!next()) refuse("the file ends before the number of propagation vectors");
        int nk = 0;
        if (line.size() < 34 || ktr::read_fmt(line, "(31x,i3)", nk) != 0) refuse("the number of propagation vectors does not read");
        if (nk != qp::nvk(n)) {
            qi::mess_cons(" => Header: " + header);
            ktr::close_unit(hkl_unit);
            qi::stop_cond(" Wrong number of k-vectors!! ", 1);
        }
        for (int k = 1; k <= nk; ++k)
            if (!next()) refuse("the file ends among the propagation vectors");
    }
    const int nk = std::max(qp::kinfo(n).nk, 0);
    list.ref.deallocate();
    list.ref.allocate(1, count);
    list.nref = static_cast<int>(count);
    fi.deallocate();
    fi.allocate(1, std::max(count, 1L), 0.0f);
    for (long i = 1; i <= count; ++i) {
        ssgr::sreflect_type& r = list.ref(i);
        r.h.allocate(1, 3 + nk, 0);
        if (!next())
            refuse("the file ends after " + std::to_string(i - 1) + " of its " + ktr::counted(count, "reflection", "reflections"));
        ktr::array1<int> idx("indices", 1, 3 + nk);
        int values[3] = {0, 0, 0};
        float s = 0.0f, f = 0.0f;
        if (ktr::read_free(line, idx, values[0], values[1], values[2], s, f) != 0)
            refuse("reflection " + std::to_string(i) + " of " + std::to_string(count) + " does not read (" +
                   std::to_string(i - 1) + " read)");
        // The fields a list of the phase can hold: indices the reflection
        // code holds (-128..127), a multiplicity of at least 1, the
        // character 0 (nuclear), 1 (magnetic) or 2 (both), the
        // number of a satellite set of the phase (0 for a main reflection)
        // and a sin(theta)/lambda that is a number not below 0.
        const int nq = std::max(qp::kinfo(n).nq, 0);
        if (!reflections_mod::indices_fit_code(idx(1), idx(2), idx(3)))
            refuse(ktr::format("(a,i0,a,3(1x,i0),a,i0,a,i0)", "reflection ", i, ": the indices", idx(1), idx(2), idx(3),
                               " lie outside ", reflections_mod::index_min, " .. ", reflections_mod::index_max));
        if (values[0] < 1) refuse("reflection " + std::to_string(i) + ": the multiplicity " + std::to_string(values[0]) +
                                  " is not positive");
        if (values[1] < 0 || values[1] > 2)
            refuse("reflection " + std::to_string(i) + ": the character " + std::to_string(values[1]) +
                   " is not 0, 1 or 2");
        if (values[2] < 0 || values[2] > nq)
            refuse("reflection " + std::to_string(i) + ": the satellite set " + std::to_string(values[2]) +
                   " is not between 0 and the " + std::to_string(nq) + " sets of the phase");
        if (!(s >= 0.0f) || !std::isfinite(s))
            refuse("reflection " + std::to_string(i) + ": sin(theta)/lambda " +
                   ktr::trim(ktr::adjustl(ktr::format("(g12.4)", s))) + " is negative or not a number");
        for (long a = 1; a <= 3 + nk; ++a) r.h(a) = idx(a);
        r.mult = values[0];
        r.character = values[1];
        r.pos = values[2];
        r.s = s;
        fi(i) = f;
    }
    ktr::close_unit(hkl_unit);
}

} // namespace

void super_genera(int p, int n, bool from_file) {
    int y0 = 0, nsp0 = 0;
    for (int g = 1; g < n; ++g) {
        y0 += qp::num_refl(g, p);
        nsp0 += qp::nref_sp(g, p);
    }
    const int unit = qp::ixunit(p);
    rdet::limits_type lim = rdet::pattern_limits(p, n);
    // (a time-of-flight calibration that gives no finite d, as the
    // generator of the other phases refuses it: the list was empty, the
    // range "dmax:Infinity")
    if (unit == 1 &&
        !(std::isfinite(lim.d_max) && std::isfinite(lim.d_min) && lim.d_min > 0.0f && lim.d_max > 0.0f))
        qi::stop_cond(rdet::tof_calibration_refusal(p), 1);
    // A list beyond the room of MaxREFLX, with its cause, as the generator
    // of the other phases says it.
    auto too_many = [&]() {
        rdet::too_many_reflections_report();
        rdet::too_many_reflections_cause(p, n, lim.d_min);
        qi::stop_cond(" Too many reflections ", 1);
    };
    auto& list = qp::supref(n, p);
    ktr::array1<float> fi("fi");
    float s_lim = lim.s_max + 0.1f, s_mag = s_lim;
    if (from_file) {
        read_list(p, n, fi);
        s_mag = s_lim;
    } else {
        ktr::write_line(lst, "");
        out("(a,i3)",
            " => Full List of symmetry operators for the SuperSpace group " + qp::ssg(n).ssg_symb.trimmed() +
                " will be used to generate HKLMN... for pattern# ",
            p);
        const ssgr::kvect_info_type k = reflections_mod::modulation_of(n);
        // A list that cannot fit the pattern is refused at once, by the rule
        // of the ordinary generator, before the generator walks the sphere
        // of its main reflections (a huge cell, a tiny wavelength): the
        // main reflections of the pattern and two satellites of each set for
        // every main reflection up to the satellites' limit.
        if (rdet::list_cannot_fit(list_estimate(n, lim.s_max, k), qp::maxreflx)) {
            too_many();
        }
        std::int32_t count = 0;
        ssgr::gen_sreflections(qp::cellp(n), s_lim, count, list.ref, true, &k, false, &qp::ssg(n), true,
                               static_cast<bool>(qp::mag_only(n)));
        if (ssgr::err_ssg) qi::stop_cond(" " + ssgr::err_ssg_mess.trimmed(), 1);
        list.nref = count;
        if (qp::dlimag(n, p) > 0.001f) {
            s_mag = std::min(s_lim, 0.5f / qp::dlimag(n, p));
            out("(a,f14.6,a)", " => Generation of magnetic reflections limited by user to d > dmin: ", qp::dlimag(n, p),
                " Angstroms");
        }
        out("(a,f8.4,a,f8.4,a)", " => Reflections generated between S(1/d)min:", 2.0f * lim.s_min,
            " A-1 and S(1/d)max:", 2.0f * lim.s_max, " A-1");
        out("(a,f8.4,a,f8.4,a)", " =>                                    dmax:", lim.d_max, " A   and      dmin:",
            lim.d_min, " A");
        out("(a,i6)", " => The number of reflections generated is: ", count);
    }
    const float dlim = qp::dlim(n, p);
    if (dlim > 0.001f) {
        out("(a,f14.6,a)", " => Reflections limited by user to d > dmin: ", dlim, " Angstroms");
        if (unit == 0) {
            lim.x_hi = std::min(lim.x_hi, 2.0f * mg::asind_sp(0.5f * qp::lamda(1, p) / dlim));
            out("(a,f14.6,a)", "                                         2Theta(max) = ", lim.x_hi, " degrees ");
        } else if (unit == 1) {
            lim.x_lo = std::max(lim.x_lo, qp::dtt1(p) * dlim);
            out("(a,f14.6,a)", "                                         T.O.F.(min) = ", lim.x_lo, " micro-seconds ");
        } else if (unit == 2) {
            lim.x_hi = std::min(lim.x_hi, qp::dtt1(p) / dlim);
            out("(a,f14.6,a)", "                                         Energy(max) = ", lim.x_hi, " KeV ");
        }
    }
    const bool one_wave = 0.001f > std::abs(qp::lamda(2, p)) || std::abs(qp::lamda(2, p) - qp::lamda(1, p)) < 1e-6f ||
                          unit == 1;
    const int nwave = one_wave ? 1 : 2;
    int y = y0;
    rdet::fill_options opt;
    rdet::indices_beyond_code_type beyond;
    for (int i = 1; i <= list.nref; ++i) {
        ssgr::sreflect_type& r = list.ref(i);
        if (r.s > s_mag) {
            if (r.character == 1) continue;
            r.character = 0;
        }
        if (r.s > lim.s_max || r.s < lim.s_min) continue;
        if (!beyond.fits(r.h(1), r.h(2), r.h(3))) continue;
        if (y > qp::maxreflx - 2) {
            too_many();
        }
        const vec3_sp h = scattering_vector(n, p, i);
        const int hi[3] = {r.h(1), r.h(2), r.h(3)};
        for (int w = 1; w <= nwave; ++w) {
            rdet::position_type pos;
            if (!rdet::reflection_position(p, n, y + 1, w, h, r.s, pos)) continue;
            if (pos.full > lim.x_hi || pos.full < lim.x_lo) continue;
            ++y;
            const float lp = rdet::fill_reflection(p, n, y, w, h, r.s, hi, r.mult, i, pos, nsp0, opt);
            // Special reflections match all 3 + nk indices.
            qp::spec_ref(y, p) = false;
            qp::icod(y, p) = 0;
            for (int k = 1; k <= qp::nref_sp(n, p); ++k) {
                // Every index of the reflection; a list that holds fewer
                // indices matches nothing.
                bool same = qp::hkl_sp.allocated() && qp::hkl_sp.ubound(1) >= r.h.size() && qp::hkl_sp.ubound(2) >= k &&
                            qp::hkl_sp.ubound(3) >= n && qp::hkl_sp.ubound(4) >= p;
                for (long a = 1; a <= r.h.size() && same; ++a)
                    same = r.h(a) == qp::hkl_sp(static_cast<int>(a), k, n, p);
                if (same) {
                    qp::spec_ref(y, p) = true;
                    qp::icod(y, p) = qp::lastused(n) + 5 * nsp0 + 5 * (k - 1) + 1;
                }
            }
            const int jb = std::abs(qp::jbt(n));
            if (jb != 2 && jb != 3) continue;
            const float m = static_cast<float>(r.mult);
            if (jb == 2 && !from_file) {
                const float v = rdet::pattern_estimate(p, y, pos.full, lim.rho0 * pos.rho);
                const float den = lp * qp::par(n, 1, p) * m;
                qp::ff(y, p) = den != 0.0f ? v * qp::ratio(w, p) / den : 0.0f;
                continue;
            }
            const float fv = from_file ? fi(i) : 0.0f;
            float b = 0.0f;
            const float s2 = r.s * r.s;
            const ktr::cmat_view<float> al(cellx::al);
            if (unit == 0)
                reflections_mod::corrections(p, w, y, n, 4.0f * s2, s2, h, al, pos.sinth, b, 0);
            else if (unit == 1)
                reflections_mod::correctof(p, y, n, 4.0f * s2, s2, h, al, b, 0);
            else if (unit == 2)
                reflections_mod::correct_en(p, y, n, 4.0f * s2, s2, h, al, b, 0);
            else
                qp::corr(y, p) = 1.0f;
            const float den = lp * m * qp::corr(y, p) * (jb == 2 ? qp::par(n, 1, p) : 1.0f);
            if (qp::jbt(n) == -3 || (qp::jbt(n) == -2 && qp::irf(n, p) == 2)) qp::ff(y, p) = fv * fv;
            else qp::ff(y, p) = den != 0.0f ? fv * qp::ratio(w, p) / den : 0.0f;
        }
    }
    beyond.say(n, p);
    qp::num_refl(n, p) = y - y0;
    if (dlim > 0.001f) out("(a,i8)", " => The effective number of generated reflections is: ", y);
    reflections_mod::sort_rhkl(p, qp::maxreflx, n);
}

void list_superspace_reflections(int n, int p, int first, int last) {
    const int d = 3 + std::max(qp::kinfo(n).nk, 0);
    static const char* letters[] = {"   H", "   K", "   L", "   M", "   N", "   P", "   Q", "   R", "   S", "   T"};
    std::string head = " No.  Code   ";
    for (int a = 0; a < d && a < 10; ++a) head += letters[a];
    head += "  Mult Char      Hw       2theta/TOF    L-factor";
    const std::string format = "(1X,2I4,3X," + std::to_string(d) + "I4,I6,I5,3F12.4)";
    ktr::array1<int> idx("indices", 1, d);
    for (int j = first; j <= last; ++j) {
        if ((j - first) % 60 == 0) ktr::write_fmt(lst, "(/,a)", head);
        const auto c = reflections_mod::decode_irefs(qp::irefs(j, p));
        const ssgr::sreflect_type& r = qp::supref(n, p).ref(qp::ihkl(j, p));
        for (int a = 1; a <= d; ++a) idx(a) = a <= r.h.size() ? r.h(a) : 0;
        ktr::write_fmt(lst, format, j, c.wavelength, idx, qp::mlt(j, p), r.character, qp::refs(j, 1, p),
                       qp::refs(j, 2, p), qp::refs(j, 3, p));
    }
}

} // namespace qm_superspacegroups
