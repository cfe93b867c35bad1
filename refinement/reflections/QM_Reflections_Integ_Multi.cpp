// reflections_mod: the reader of a multiphase and multidomain single-crystal
// file (read_multi_integ_hkl).
//
// The file: a title; a line with "dim" and the number of integer indices of
// each reflection; the data format; a line with "lambda" and the
// wavelength; then one line per observation: the indices, F^2, sigma(F^2),
// the phase and the domain, until the end of the file or a blank line.
// Lines beginning with "!" or "#" are comments.  A line with a negative F^2
// opens or continues a group of reflections that share one observation; the
// next line with F^2 of zero or more closes it, and the group's text (the
// tags of its lines) goes to extrasxinfo.
//
// The indices and phases of every line are kept in hkl_obs and phas_obs,
// sized for each file by its number of records (grown, the contents of the
// other patterns kept, when a file needs more room than an earlier one).
// A line of a superspace phase gives h k l m1 .. md, d the phase's
// modulation vectors (the file's dimension at least 3 + d, the indices
// beyond them 0): each such line is an entry of the phase's satellite list
// (supref), in file order, whose character and extinction its superspace
// group decides.
//
// A phase the run lacks, a domain code above the domain count of its
// phase, an index beyond one byte, a line beyond the capacity of the
// pattern, a line the format cannot decode, a superspace line without room
// for its satellite indices or made by no set of q-coefficients of its
// phase are errors naming the file, the line and the count read.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "reflections/QM_Reflections_Integ_Shared.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;
namespace refl = krsl_reflections_utilities;
namespace ssgr = krsl_superspacegroups;

namespace {

constexpr int lst = 7;
constexpr int unit = detail::integ_unit;
constexpr int max_dimension = 6; // h, k, l and up to three satellite indices


// The first free-form value after the keyword of a lowered header line.
template <class T>
bool value_after(const std::string& line, std::string_view key, T& v) {
    const std::string low = su::l_case(line);
    const std::size_t at = low.find(key);
    if (at == std::string::npos) return false;
    return ktr::read_free(std::string_view(low).substr(at + key.size()), v) == 0;
}

// Room for the indices and phases of nrec lines of a file of dimension dim
// in every pattern of the run; what earlier files stored is kept.
void size_index_tables(int dim, int nrec) {
    auto& h = qp::hkl_obs;
    auto& f = qp::phas_obs;
    const long d0 = h.allocated() ? h.ubound(1) : 0, r0 = h.allocated() ? h.ubound(2) : 0,
               p0 = h.allocated() ? h.ubound(3) : 0;
    const long d = std::max<long>(d0, dim), r = std::max<long>(r0, std::max(nrec, 1)),
               p = std::max<long>(p0, std::max(qp::n_patt, 1));
    if (h.allocated() && d == d0 && r == r0 && p == p0) return;
    ktr::array3<std::int8_t> h_old{"hkl_obs"};
    ktr::array2<std::int8_t> f_old{"phas_obs"};
    if (h.allocated()) {
        h_old.allocate(1, d0, 1, r0, 1, p0, 0);
        for (long c = 1; c <= p0; ++c)
            for (long b = 1; b <= r0; ++b)
                for (long a = 1; a <= d0; ++a) h_old(a, b, c) = h(a, b, c);
    }
    if (f.allocated()) {
        f_old.allocate(1, f.ubound(1), 1, f.ubound(2), 0);
        for (long c = 1; c <= f.ubound(2); ++c)
            for (long b = 1; b <= f.ubound(1); ++b) f_old(b, c) = f(b, c);
    }
    h.allocate(1, d, 1, r, 1, p, 0);
    f.allocate(1, r, 1, p, 0);
    if (h_old.allocated())
        for (long c = 1; c <= p0; ++c)
            for (long b = 1; b <= r0; ++b)
                for (long a = 1; a <= d0; ++a) h(a, b, c) = h_old(a, b, c);
    if (f_old.allocated())
        for (long c = 1; c <= f_old.ubound(2); ++c)
            for (long b = 1; b <= f_old.ubound(1); ++b) f(b, c) = f_old(b, c);
}

} // namespace

void read_multi_integ_hkl(int ipat) {
    init_err_refmod();
    for (int f = 1; f <= qp::NPHT; ++f) {
        qp::sumif2(f, ipat) = qp::sumif2w(f, ipat) = qp::sumif2_f(f, ipat) = qp::sumif2w_f(f, ipat) = 0.0f;
        qp::sumif2_s(f, ipat) = qp::sumif2w_s(f, ipat) = qp::meanvar(f, ipat) = 0.0f;
        qp::nobserv(f, ipat) = qp::nobserv_f(f, ipat) = qp::nobserv_s(f, ipat) = 0;
    }
    if (!detail::integ_capacity_fits()) {
        ktr::write_line(lst, detail::integ_capacity_message());
        set_err_refmod(" Too many reflections or too small number of points, MaxPOINT should be well above MaxREFLX! ");
        return;
    }
    int nrec = 0;
    qi::openfile(6, ipat, 1, &nrec);
    if (qi::file_error) {
        set_err_refmod(qi::file_error_mess.trimmed());
        return;
    }
    detail::integ_reader_type rd;
    rd.pos.file = ktr::trim(qi::namefil.view());

    std::string title;
    if (!rd.next()) {
        rd.fail("the file ends before its title");
        return;
    }
    title = ktr::trim(rd.line.substr(0, std::min<std::size_t>(rd.line.size(), 180)));
    int dim = 0;
    if (!rd.next() || !value_after(rd.line, "dim", dim)) {
        rd.fail("Error reading (2nd line!) the dimension item in the integrated intensity file");
        return;
    }
    if (dim < 3 || dim > max_dimension) {
        rd.fail(ktr::format("(a,i0,a,i0)", "the dimension ", dim, " of reciprocal space is not 3 .. ", max_dimension));
        return;
    }
    if (!rd.next()) {
        rd.fail("Error reading (3rd line!) the format item in the integrated intensity file");
        return;
    }
    const std::string fmt = ktr::trim(rd.line.substr(0, std::min<std::size_t>(rd.line.size(), 60)));
    {
        std::string why;
        if (ktr::check_format(fmt, &why) != 0) {
            rd.fail("the data format " + fmt + " cannot be used: " + why);
            return;
        }
    }
    float lambda = 0.0f;
    if (!rd.next() || !value_after(rd.line, "lambda", lambda)) {
        rd.fail("Error reading (4th line!) the Wavelength item in the integrated intensity file");
        return;
    }
    if (!rd.finite({{"wavelength Lambda", lambda}})) return;
    // (without a wavelength no reflection has a Bragg angle, sin(theta) =
    // lambda sin(theta)/lambda, and so no Lorentz or extinction factor;
    // time-of-flight lines give their own)
    if (qp::jtyp(1, ipat) != -1 && !(lambda > 0.0f)) {
        rd.fail(ktr::format("(a,g0.6,a)", "the wavelength Lambda = ", lambda, " is not above 0"));
        return;
    }
    qp::r_lambda(1, ipat) = lambda;
    qp::lamda(1, ipat) = qp::lamda(2, ipat) = lambda;
    const int lambda_line = rd.pos.line;

    ktr::write_line(lst, " => Header of the Integrated Intensity file:");
    ktr::write_line(lst, " -> Title: " + title);
    ktr::write_fmt(lst, "(a,i3)", " -> Dimension of reciprocal space: ", dim);
    ktr::write_line(lst, " -> Format of data: " + fmt);
    if (qp::jtyp(1, ipat) == -1)
        ktr::write_line(lst, " -> T.O.F. Single Xtal data ");
    else if (qp::jtyp(1, ipat) == 4)
        ktr::write_fmt(lst, "(a,f10.5)", " -> Electron diffraction single crystal data, wavelength (Angstr.): ", lambda);
    else
        ktr::write_fmt(lst, "(a,f8.4)", " -> Wavelength (Angstr.): ", lambda);
    ktr::write_line(lst, " -> Type of data: " +
                             ktr::padded(" F2 and Sig(F2) have been input for multi-phase/multi-domain single crystal data", 180));

    size_index_tables(dim, nrec);
    for (int f = 1; f <= qp::NPHT; ++f) qp::nobs(f, ipat) = 0;
    // The satellite list of each superspace phase: its lines in file order.
    std::vector<std::vector<ssgr::sreflect_type>> entries(static_cast<std::size_t>(qp::NPHT) + 1);
    std::string group;
    int n = 0, m = 0;
    int open_line = 0; // the line of a negative F^2 whose group is open
    const int capacity = qp::maxreflx;
    while (rd.next()) {
        if (ktr::trim_view(rd.line).empty()) {
            detail::integ_lines_after_end(rd);
            break;
        }
        if (rd.line[0] == '!' || rd.line[0] == '#') continue;
        int idx[max_dimension] = {0, 0, 0, 0, 0, 0};
        float f2 = 0, sig = 0;
        int iph = 0, idom = 0;
        const ktr::in_item items[] = {ktr::detail::in_elems<int>(idx, static_cast<std::size_t>(dim)),
                                      ktr::detail::in_of(f2), ktr::detail::in_of(sig), ktr::detail::in_of(iph),
                                      ktr::detail::in_of(idom)};
        const std::string_view recs[] = {rd.line};
        if (!rd.columns_readable(fmt)) return;
        if (ktr::read_records(std::span<const std::string_view>(recs, 1), fmt, items) != 0) {
            rd.fail(ktr::format("(a,i0,a)", "the data line cannot be decoded with the format " + fmt + " (", n,
                                " reflections read before it): ") +
                    ktr::last_io_message());
            return;
        }
        if (!rd.finite({{"intensity", f2}, {"sigma", sig}}) || !rd.observation_fits("intensity", f2, sig)) return;
        for (int c = 0; c < dim; ++c)
            if (idx[c] < index_min || idx[c] > index_max) {
                rd.fail(ktr::format("(a,i0,a,i0,a,i0,a,i0)", "index ", c + 1, " of the line is ", idx[c],
                                    ", outside ", index_min, " .. ", index_max));
                return;
            }
        if (iph < 1 || iph > qp::nphase) {
            rd.fail(ktr::format("(a,i0,a,i0,a)", "the phase ", iph, " of the line is not a phase of the run (1 .. ",
                                qp::nphase, ")"));
            return;
        }
        // A domain code beyond the domains of its phase has no fraction (codes
        // above 36 and negative ones are taken as 0 below).
        if (qp::n_domains(iph) > 0 && idom > qp::n_domains(iph) && idom <= 36) {
            rd.fail(ktr::format("(a,i0,a,i0,a,i0)", "the domain code ", idom, " of the line is above the ",
                                qp::n_domains(iph), " domains of phase ", iph));
            return;
        }
        if (n + 1 > capacity) {
            rd.fail(ktr::format("(a,i0,a)", "more reflections than the pattern holds (MaxREFLX = ", capacity, ")"));
            return;
        }
        // A line of a superspace phase gives h k l m1 .. md (d its modulation
        // vectors); the file must have room for them and give no more.
        const bool modulated = qp::sup_spc(iph);
        const int nsat = modulated ? std::max(qp::nvk(iph), 0) : 0;
        if (modulated && (nsat < 1 || 3 + nsat > dim)) {
            rd.fail(ktr::format("(a,i0,a,i0,a,i0,a)", "the line is of the superspace phase ", iph, " with ", nsat,
                                " modulation vectors: its reflections need 3 + ", nsat,
                                " indices, the file gives " + std::to_string(dim)));
            return;
        }
        for (int c = 3 + nsat; modulated && c < dim; ++c)
            if (idx[c] != 0) {
                rd.fail(ktr::format("(a,i0,a,i0,a,i0,a,i0,a)", "index ", c + 1, " of the line is ", idx[c],
                                    ": the superspace phase ", iph, " has ", nsat, " modulation vectors"));
                return;
            }
        krsl_math_3d::vec3_i hk;
        hk(1) = idx[0], hk(2) = idx[1], hk(3) = idx[2];
        vec3_sp hr;
        hr(1) = static_cast<float>(hk(1)), hr(2) = static_cast<float>(hk(2)), hr(3) = static_cast<float>(hk(3));
        for (int m = 1; m <= nsat; ++m)
            for (int c = 1; c <= 3; ++c) hr(c) += static_cast<float>(idx[2 + m]) * qp::pvk(iph, m, c);
        const float s = refl::hs_r(hr, qp::cellp(iph));
        // The origin of a superspace phase (s = 0) is no reflection.
        if (modulated && !(s > 0.0f)) continue;
        const float d = s > 0.0f ? 0.5f / s : 1.0e30f;
        if (qp::dlim(iph, ipat) > d) continue;
        ssgr::sreflect_type entry;
        bool scatters = true;
        if (modulated) {
            const std::string why =
                detail::superspace_entry(iph, std::span<const int>(idx, static_cast<std::size_t>(3 + nsat)), s, entry,
                                         scatters);
            if (!why.empty()) {
                qi::mess_cons(why);
                rd.fail(why);
                return;
            }
        }
        ++n;
        for (int c = 0; c < dim; ++c) qp::hkl_obs(c + 1, n, ipat) = static_cast<std::int8_t>(idx[c]);
        qp::phas_obs(n, ipat) = static_cast<std::int8_t>(iph);
        if (idom < 0 || idom > 36) idom = 0;
        qp::irefs(n, ipat) = encode_irefs(iph, 1, hk(1), hk(2), hk(3));
        qp::nobs(iph, ipat) += 1;
        qp::fobs(n, ipat) = f2;
        qp::ihkl(n, ipat) = 0;
        if (sig < 1.0e-8f) sig = 2.0f;
        qp::sigm(n, ipat) = sig;
        group += ktr::format("(a,3i4,i2,i3,a)", "(", hk(1), hk(2), hk(3), iph, idom, ")");
        open_line = f2 < 0.0f ? (open_line > 0 ? open_line : rd.pos.line) : 0;
        if (f2 >= 0.0f) {
            ++m;
            qp::extrasxinfo(m, ipat) = group.substr(0, std::min<std::size_t>(group.size(), 180));
            group.clear();
        }
        if (modulated) {
            // The codes of a superspace reflection: its group decides whether
            // it scatters; its lambda/2 reflection 2H is left to the kernel.
            qp::icod(n, ipat) = scatters ? idom : 0;
            if (!scatters) {
                const std::vector<int> shown(idx, idx + 3 + nsat);
                ktr::write_fmt(lst, "(a," + std::to_string(3 + nsat) + "i4,a,i2,a)", " -> Reflection: (", shown,
                               ")  of domain ", idom, " is forbidden (excluded)");
            }
            qp::iww(n, ipat) = qp::lpar(iph, 35, ipat) != 0 || qp::par(iph, 35, ipat) > 1.0e-4f ? idom : 0;
            auto& list = entries[static_cast<std::size_t>(iph)];
            list.push_back(std::move(entry));
            qp::ihkl(n, ipat) = static_cast<int>(list.size());
        } else {
            detail::integ_absence_codes(iph, ipat, n, hk, idom, d);
        }
        if (f2 >= qp::rmub(iph, ipat) * sig && qp::icod(n, ipat) != 0) detail::integ_add_observed(iph, ipat, f2, sig);
        qp::refs(n, 4, ipat) = s;
        // The wavelength of the line (the file's one): the calculation takes
        // it for a time-of-flight phase, as from the single-phase files.
        qp::refs(n, 5, ipat) = lambda;
        if (qi::cry_pat(ipat)) {
            qp::thmin(ipat) = std::min(qp::thmin(ipat), s);
            qp::thmax(ipat) = std::max(qp::thmax(ipat), s);
        }
    }
    const int end_line = rd.pos.line;
    ktr::close_unit(unit);
    detail::integ_open_group_warning(rd.pos, open_line);
    qp::npts(ipat) = n;
    if (n == 0) {
        qi::mess_cons(" No reflection read: Probably the format given in the INT file is wrong");
        qi::mess_cons(" The used format is: " + fmt);
        rd.fail(" Zero reflections!! ", end_line);
        return;
    }
    for (int f = 1; f <= qp::nphase; ++f)
        if (qp::sup_spc(f)) detail::store_satellite_list(f, ipat, entries[static_cast<std::size_t>(f)]);
    for (int f = 1; f <= qp::NPHT; ++f) qp::sumif(f, ipat) = qp::sumif_f(f, ipat) = qp::sumif_s(f, ipat) = 0.0f;
    for (int i = 1; i <= n; ++i) detail::integ_add_root(qp::phas_obs(i, ipat), ipat, i);
    for (int iph = 1; iph <= qp::nphase; ++iph) detail::integ_statistics_listing(iph, ipat, false);
    // The lines of a multiphase file give no factor of the Becker-Coppens
    // extinction variable: such a model of a phase of the pattern corrects
    // none of its reflections.
    for (int iph = 1; iph <= qp::nphase; ++iph)
        if (qp::jcontr(iph, ipat) != 0 && (qp::iextinc(iph) == 2 || qp::iextinc(iph) == 3) &&
            detail::extinction_acts(iph, ipat))
            detail::becker_coppens_without_factors({rd.pos.file, lambda_line}, iph,
                                                   "the lines of a multiphase file carry no factor of the "
                                                   "Becker-Coppens extinction variable");
}

} // namespace reflections_mod
