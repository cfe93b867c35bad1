// quelmark_codes: the code of one value (split and merge), the split of all
// codes of a run with its adjustments (mod_codes), the merge back, the code
// lists and the structure-code check.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "io/QM_InOut.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
using namespace quelmark_params;

split_code_type split_code(float code) {
    const float magnitude = std::fabs(code);
    const float tenths = magnitude / 10.0f; // single precision, as the code is
    // A code whose number has no int (a magnitude of 2^31 tens or more, an
    // infinity, a NaN) names the largest int, which passes every capacity
    // and is refused there; converting it would be undefined.
    if (!(tenths < 2147483648.0f)) return {std::numeric_limits<int>::max(), 0.0f};
    const int number = static_cast<int>(tenths);
    const float rest = magnitude - 10.0f * static_cast<float>(number);
    return {number, code < 0.0f ? -rest : rest};
}

float merge_code(int number, float multiplier, bool automatic_numbering) {
    if (number == 0 && !automatic_numbering) return 0.0f;
    const float c = 10.0f * static_cast<float>(number) + std::fabs(multiplier);
    return multiplier < 0.0f ? -c : c;
}

int code_number(float code) { return split_code(code).number; }

void refuse_code(float code, int line) { refuse_code(code, line, code); }

void refuse_code(float code, int line, float written) {
    su::ierr_fmt = 100;
    su::mess_findfmt.nlines = 2;
    su::mess_findfmt.txt(1) = ktr::format("(a,f12.2)", "                        Error in a code: ", code);
    su::mess_findfmt.txt(2) = ktr::format("(a,i4)", "    The maximum number of parameters is: ", maxparam);
    if (line <= 0) return;
    // (the position within the characters of a message line: a longer name
    // of the control file is shortened from its left, so that the line
    // number and the code stay whole)
    su::mess_findfmt.nlines = 3;
    su::mess_findfmt.txt(3) = quelmark_inout::control_line_position(
        line, ktr::format("(a,f0.2)", "the code ", written), su::mess_findfmt.txt(3).size());
}

namespace {

// v stored in `to` only where its bits differ: most codes are zero, in
// arrays sized by the capacity whose untouched pages the system hands out
// zero, and a zero written over a zero gave each of those pages memory of
// its own (the split's 101 pages and the merge's 89 at the start of every
// run of a five-atom phase).  The sign of a zero is kept as v has it.
template <class T>
void store_changed(T& to, T v) {
    static_assert(sizeof(T) == sizeof(std::uint32_t));
    if (std::bit_cast<std::uint32_t>(to) != std::bit_cast<std::uint32_t>(v)) to = v;
}

// Splits the code of one holder: false (and the holder left merged) when
// its number passes the capacity; otherwise maxcode is raised to it and the
// first holder of a number with a positive multiplier seeds valx.
bool split_holder(const holder_type& h, int& maxcode) {
    const split_code_type s = split_code(h.code);
    if (s.number > maxparam) {
        // (the line names the code written there: for a value an EQUAL
        // link tied to it, the first value's code, whose parameter it shares)
        const quelmark_inout::value_origin_type o = quelmark_inout::value_origin(h.code);
        refuse_code(h.code, o.line, o.written);
        return false;
    }
    store_changed(h.number, s.number);
    store_changed(h.code, s.multiplier);
    maxcode = std::max(maxcode, s.number);
    if (s.multiplier > 0.0f && std::fabs(valx(s.number)) <= 1.0e-6f) valx(s.number) = h.value;
    return true;
}

// The helix message: the angles of atom iat give no value `slot`, which is
// left as it is.
void report_helix(int iat, int iph, int slot, std::string_view why) {
    quelmark_inout::mess_cons(ktr::format("(a,a,a,i0,a,a,a,i0,a,a)", "Inconsistent helix of atom ",
                                          ktr::trim(atext(iat)), " (phase ", iph, "): ", why, "; value ", slot,
                                          " is left at ", ktr::adjustl(ktr::format("(f12.4)", xl(iat, slot)))));
}

// The Fourier components of a helix kept consistent (Hel = 1, a helix given
// by the Fourier components of its moments; Hel = 2, the real-space helix
// whose values 6 .. 10 are Mr, Mi, Chi, Phi and Theta, is not touched): for Jbt 1
// the imaginary part perpendicular to the real part in the metric of unit
// vectors along the cell axes (its z component recomputed), for Jbt -1 the
// azimuth of the imaginary part from the two polar angles.  The recomputed
// value is no parameter of its own: its code and number become 0.  Angles
// that give no value (a zero denominator, a cosine outside [-1, 1]) are
// reported and the value keeps what it had.
void helix_consistency(int iph, int iat) {
    if (jbt(iph) == 1 && lp(iat, 8) != 0) {
        const float u1 = xl(iat, 6), u2 = xl(iat, 7), u3 = xl(iat, 8);
        const float w1 = xl(iat, 9), w2 = xl(iat, 10);
        const float ca = COSA(1), cb = COSA(2), cg = COSA(3);
        const float num = w1 * u1 + w2 * u2 + (w2 * u1 + w1 * u2) * cg + (w1 * cb + w2 * ca) * u3;
        const float den = u1 * cb + u3 + u2 * ca;
        const float w3 = -num / den;
        // A denominator at the rounding level of the cosines (cos 90 is not
        // 0 in single precision) is taken as zero.
        const float scale = std::fabs(u1) + std::fabs(u2) + std::fabs(u3);
        if (std::fabs(den) <= 1.0e-6f * scale || !std::isfinite(w3))
            report_helix(iat, iph, 11, "the real part gives no perpendicular imaginary part (zero denominator)");
        else
            xl(iat, 11) = w3;
        a(iat, 11) = 0.0f;
        lp(iat, 11) = 0;
    } else if (jbt(iph) == -1 && lp(iat, 7) != 0) {
        const float theta_r = xl(iat, 8), theta_i = xl(iat, 11);
        if (std::fabs(theta_r - theta_i) > 90.0f) {
            xl(iat, 11) = theta_r + 90.0f;
            xl(iat, 10) = xl(iat, 7);
        } else {
            // Polar angles 90 degrees apart give a cosine of +-1 up to
            // rounding, which is taken as +-1.
            constexpr float rounding = 1.0e-5f;
            const float arg = -(mg::cosd_sp(theta_r) / mg::sind_sp(theta_r)) * (mg::cosd_sp(theta_i) / mg::sind_sp(theta_i));
            if (std::isfinite(arg) && std::fabs(arg) <= 1.0f + rounding)
                xl(iat, 10) = xl(iat, 7) + mg::acosd_sp(std::clamp(arg, -1.0f, 1.0f));
            else
                report_helix(iat, iph, 10,
                             ktr::trim(ktr::format("(a,g14.6,a)", "-cot(theta_R) x cot(theta_I) =", arg,
                                                   " is not the cosine of an angle")));
        }
        a(iat, 10) = 0.0f;
        lp(iat, 10) = 0;
    }
}

// The populations of the magnetic domains of phase iph: one population of
// each set is fixed (the last domain's), then the treated codes are split.
bool split_domains(int iph, bool suppressed, int& maxcode) {
    magdom_type* md = domain_record(iph);
    if (md == nullptr || md->n_domains < 1) return true;
    const int last = md->n_domains;
    int kinds = 2;
    if (md->chiral) {
        md->population_code(2, last) = 0.0f;
    } else {
        for (int d = 1; d <= last; ++d) md->population_code(2, d) = 0.0f;
        md->population_code(1, last) = 0.0f;
        kinds = 1;
    }
    for (int d = 1; d <= last; ++d)
        for (int kind = 1; kind <= kinds; ++kind) {
            const holder_type h = domain_holder(iph, *md, kind, d);
            if (suppressed) h.code = 0.0f;
            if (!split_holder(h, maxcode)) return false;
        }
    return true;
}

// The split walk: phase suppression, then per phase its atoms, vectors and
// domains, then per pattern its phase-and-pattern and pattern codes.
void split_walk(int& maxcode) {
    for (int iph = 1; iph <= nphase; ++iph) {
        bool contributes = false;
        for (int p = 1; p <= n_patt; ++p) {
            // (summed in 64 bits: the two flags are read from the control
            // file, each any int)
            const long long both = static_cast<long long>(jcontr(iph, p)) + affpat(p);
            PATFAS(p) = static_cast<int>(std::clamp<long long>(both, std::numeric_limits<int>::min(),
                                                               std::numeric_limits<int>::max()));
            if (both == 2) contributes = true;
        }
        suppress(iph) = !contributes;
    }
    for (int iph = 1; iph <= nphase; ++iph) {
        const bool suppressed = suppress(iph);
        // A bad atom code leaves the rest of the phase's atoms unsplit; the
        // walk goes on (the error record stays set for the caller).
        treat_atomcodes(iph, natom(iph), atom_offset(iph), maxcode, suppressed);
        const auto vector_code = [&](const holder_type& h) {
            if (suppressed) h.code = 0.0f;
            return split_holder(h, maxcode);
        };
        if (!walk_vectors(iph, vector_code) || !split_domains(iph, suppressed, maxcode)) return;
    }
    for (int ipat = 1; ipat <= n_patt; ++ipat) {
        const bool excluded = affpat(ipat) == 0;
        const auto pattern_code = [&](const holder_type& h) {
            if (excluded) h.code = 0.0f;
            return split_holder(h, maxcode);
        };
        for (int iph = 1; iph <= nphase; ++iph)
            if (!walk_phase_pattern(iph, ipat, pattern_code)) return;
        if (!walk_globals(ipat, pattern_code)) return;
    }
}

} // namespace

bool treat_atomcodes(int iph, int nat, int first_atom, int& maxcode, bool suppressed) {
    const bool profile_matching = std::abs(jbt(iph)) == 2 || std::abs(jbt(iph)) == 3;
    if (profile_matching) {
        // The atoms of a profile-matching phase give no intensities: ianis
        // and the helix do not apply, but their codes are split like every
        // other code, so that all codes of the run stay in one form.
        for (int k = 1; k <= nat; ++k) {
            const bool ok = walk_atom(iph, first_atom + k, [&](const holder_type& h) {
                if (suppressed) h.code = 0.0f;
                return split_holder(h, maxcode);
            });
            if (!ok) return false;
        }
        return true;
    }
    const bool helix = jhelix(iph) == 1;
    if (helix)
        for (int k = 1; k <= 3; ++k) COSA(k) = mg::cosd_sp(par(iph, 8 + k, 1));
    int anis = 0;
    for (int k = 1; k <= nat; ++k) {
        const int iat = first_atom + k;
        if (n_t(iat) == 2 || n_t(iat) == 3) anis = std::max(anis, 1);
        if (n_t(iat) == 4 || n_t(iat) == 5) anis = std::max(anis, 3);
        for (int j = 1; j <= NAT_P; ++j) {
            const holder_type h{xl(iat, j), a(iat, j), lp(iat, j), family_type::atom, iph, 0, iat, j};
            if (suppressed) h.code = 0.0f;
            if (!split_holder(h, maxcode)) {
                ianis(iph) = anis;
                return false;
            }
            if (j >= 9 && j <= 11 && std::fabs(xl(iat, j)) >= 1.0e-9f && jbt(iph) != 4) anis = std::max(anis, 2);
        }
        if (helix) helix_consistency(iph, iat);
    }
    if (std::abs(jbt(iph)) == 4) anis = std::max(anis, 1);
    ianis(iph) = anis;
    return true;
}

void treat_codes(int& maxcode) {
    maxcode = 0;
    split_walk(maxcode);
}

void mod_codes() {
    su::ierr_fmt = 0;
    su::mess_findfmt.nlines = 0;
    const bool keep_without_parameters = !automatic && maxs == 0;
    int in_use = 0;
    for (int p = 1; p <= n_patt; ++p) in_use += affpat(p);
    if (in_use < n_patt) automatic = true;
    int maxcode = 0;
    split_walk(maxcode);
    code_splitted = true;
    if (su::ierr_fmt != 0) return;
    if (automatic) modify_codes(maxcode);
    if (su::ierr_fmt != 0) return;
    maximum_lcode = maxcode;
    if (keep_without_parameters) {
        maxs = 0;
        automatic = false;
    }
}

void restore_codes() {
    walk_canonical([](const holder_type& h) {
        store_changed(h.code, merge_code(h.number, h.code, automatic));
        return true;
    });
    code_splitted = false;
}

void get_n_codes(int& n, ktr::array1<int>& list) {
    n = 0;
    for (int iph = 1; iph <= nphase; ++iph) {
        n += NAT_P * natom(iph) + 3 * std::max(nvk(iph), 0);
        if (const magdom_type* md = domain_record(iph)) n += 2 * std::max(md->n_domains, 0);
    }
    n += n_patt * (MPAR * nphase + NGL);
    if (list.allocated()) list.deallocate();
    list.allocate(1, n);
    long k = 0;
    walk_canonical([&](const holder_type& h) {
        list(++k) = code_number(h.code);
        return true;
    });
}

int get_code_max(int& maxcode) {
    maxcode = 0;
    walk_canonical([&](const holder_type& h) {
        maxcode = std::max(maxcode, code_number(h.code));
        return true;
    });
    return maxcode;
}

void check_structure_codes() {
    for (int iph = 1; iph <= nphase; ++iph) {
        bool refined = !walk_atoms(iph, [](const holder_type& h) { return h.number == 0; });
        const int kind = std::abs(jbt(iph));
        if (!refined && (kind == 4 || kind == 6) && ifurt(iph) > 0)
            for (int j = 110; j <= 109 + ifurt(iph) && j <= MPAR; ++j)
                if (lpar(iph, j, 1) != 0) refined = true;
        if (!refined) stfac_nref(iph) = true;
    }
}

} // namespace quelmark_codes
