// read_pcr_mod: the modulation of a superspace phase after the last pattern
// of its profile block.  The number of sets of q-coefficients (the
// harmonics of the satellites) and the sets themselves come from the text
// lines of the phase's group block ("N_qc n", then a "Q_COEFF" line
// followed by one line of nk integers per set); the control file then gives
// each modulation vector with its number of harmonics and the
// sin(theta)/lambda limit of its satellites, and a code line.  With the
// size model 8 and more than one set, each pattern gives the nq - 1
// harmonic broadening parameters (slots 52 ...) and their codes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr_Profile.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using namespace quelmark_params;

namespace {

// The first text line of phase iph whose first 80 characters, lower-cased,
// hold key; 0 when none does.
int text_line_with(int iph, std::string_view key) {
    for (int k = 1; k <= nlines_text(iph); ++k) {
        const std::string l = su::l_case(ktr::substr(page_text(k, iph).view(), 1, 80));
        if (l.find(key) != std::string::npos) return k;
    }
    return 0;
}

std::string text_line_name(int iph, int k) {
    return "text line " + i0(k) + " of the group block of phase " + i0(iph);
}

// The modulation vectors must be those the superspace group is built for.
// An operator of a (3+d)-dimensional group, in the basis of a, b, c and the
// d internal coordinates, is the block matrix [R_E 0; R_M R_I]: a reflection
// H = h + m Q (Q the d x 3 matrix of the vectors, one per row) goes to
// h R_E + m (R_M + R_I Q), which is H R_E only when Q R_E = R_M + R_I Q
// (Janner & Janssen, Acta Cryst. A36 (1980) 399; International Tables C,
// 9.8).  A vector that the operators do not map so gives satellites whose
// equivalents and extinctions the group mixes up.  The refined shifts of the
// vectors must keep the relation with R_M left out: dQ R_E = R_I dQ.
constexpr float vector_tolerance = 0.002f;

// Q R_E - R_M - R_I Q for vector i and component c of operator op; with
// shift, R_M is left out.
float vector_misfit(const superspacegroup_type& g, long op, int nk, int i, int c,
                    const std::vector<std::array<float, 3>>& q, bool shift) {
    float v = 0.0f;
    for (int j = 1; j <= 3; ++j) v += q[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] * g.real_op(j, c, op);
    if (!shift) v -= g.real_op(3 + i, c, op);
    for (int l = 1; l <= nk; ++l) v -= g.real_op(3 + i, 3 + l, op) * q[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(c - 1)];
    return v;
}

// The first operator that does not map the vectors (or shifts) q as above, 0
// when all do.
long unfit_operator(const superspacegroup_type& g, int nk, const std::vector<std::array<float, 3>>& q, bool shift) {
    for (long op = 1; op <= g.multip; ++op)
        for (int i = 1; i <= nk; ++i)
            for (int c = 1; c <= 3; ++c)
                if (std::fabs(vector_misfit(g, op, nk, i, c, q, shift)) > vector_tolerance) return op;
    return 0;
}

// Whether vector i, q, makes satellites that are main reflections: q a
// vector of the reciprocal lattice of the average structure, taken with the
// internal part of each centring of the group.  A centring (t, t4) of the
// superspace group (an operator whose rotation part is the identity; with
// time reversal too) allows a satellite h + m q when h.t + m t4 is an
// integer, and a main reflection h' when h'.t is one: the satellites h + q
// fall on the allowed main reflections, and on them alone, when q has
// integer components and q.t - t4 is an integer for every centring.  In a
// centred cell an integer vector may then be no lattice vector: (1,0,0) of
// an I, C or F cell is a point of the zone boundary, whose satellites fall
// where the centring extinguishes the main reflections; so is (1,1,0) of an
// I cell whose centring shifts x4 by 1/2, while (0,0,1) of that cell makes
// satellites on its main reflections.  A centring with time reversal
// (t, t4)' changes the sign of the moments: it allows a nuclear reflection
// where h.t + m t4 is an integer and a magnetic one where it is an integer
// plus 1/2.  With q.t an integer its nuclear satellites h + q then stand
// where (h + q).t = -t4 and its magnetic ones where (h + q).t = 1/2 - t4,
// on the nuclear and the magnetic main reflections whatever t4 is (under
// (0,0,0,1/2)' the magnetic satellites of (0,0,1) fall on every main
// reflection): such a centring is tested by its translation t alone.  A
// group not built gives the integer test alone.
bool reciprocal_lattice_vector(const superspacegroup_type& g, int i, const std::array<float, 3>& q) {
    constexpr float tolerance = 1.0e-4f;
    for (const float v : q)
        if (std::fabs(v - std::round(v)) >= tolerance) return false;
    if (g.multip < 1 || !g.real_op.allocated()) return true;
    const long d = g.real_op.size(1);
    const bool internal = i >= 1 && 3 + i < d;
    for (long op = 1; op <= g.multip; ++op) {
        bool translation = true;
        for (long j = 1; j < d && translation; ++j)
            for (long c = 1; c < d && translation; ++c)
                translation = std::fabs(g.real_op(j, c, op) - (j == c ? 1.0f : 0.0f)) < tolerance;
        if (!translation) continue;
        const bool time_reversal = op <= static_cast<long>(g.op.ubound()) && g.op(op).time_inv == -1;
        float qt = internal && !time_reversal ? -g.real_op(3 + i, d, op) : 0.0f;
        for (long c = 1; c <= 3; ++c) qt += q[static_cast<std::size_t>(c - 1)] * g.real_op(c, d, op);
        if (std::fabs(qt - std::round(qt)) >= tolerance) return false;
    }
    return true;
}

// The refined shifts of the vectors of phase iph against its superspace
// group: each parameter moves the components that carry its number by
// their multipliers, and that shift must keep dQ R_E = R_I dQ.  A bare code
// (a multiplier without a number) is fixed as read; with own_bare it is the
// parameter of its component alone, which is what the automatic numbering
// makes of it once the codes are set up.  code_lines(i) is the line of the
// codes of vector i.
bool codes_fit_group(int iph, int nk, const std::vector<int>& code_lines, bool own_bare) {
    const superspacegroup_type& g = ssg(iph);
    if (nk < 1 || g.multip < 1 || !g.real_op.allocated() || static_cast<int>(g.real_op.size(1)) - 4 != nk ||
        static_cast<int>(code_lines.size()) < nk)
        return true;
    // The parameters: numbered ones by their number, each bare component
    // (own_bare) as one of its own, in the order of the components.
    struct shift_type {
        std::vector<std::array<float, 3>> d;
        int first = 0;
        bool bare = false;
    };
    std::vector<std::pair<int, shift_type>> shifts;
    for (int i = 1; i <= nk; ++i)
        for (int c = 1; c <= 3; ++c) {
            const float code = avk(iph, i, c);
            const int n = static_cast<int>(std::fabs(code) / 10.0f);
            const float m = std::fabs(code) - 10.0f * static_cast<float>(n);
            if (n < 1 && (!own_bare || m <= 0.001f)) continue;
            auto it = n >= 1 ? std::find_if(shifts.begin(), shifts.end(), [n](const auto& s) { return s.first == n; })
                             : shifts.end();
            if (it == shifts.end()) {
                shifts.push_back({n, shift_type{std::vector<std::array<float, 3>>(static_cast<std::size_t>(nk),
                                                                                  std::array<float, 3>{}),
                                                i, n < 1}});
                it = shifts.end() - 1;
            }
            it->second.d[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)] = code < 0.0f ? -m : m;
        }
    for (const auto& [n, s] : shifts) {
        const long op = unfit_operator(g, nk, s.d, true);
        if (op == 0) continue;
        const std::string moved = s.bare ? "move one of them alone (a code without a parameter number, numbered "
                                           "on its own by the automatic codes)"
                                         : "move them by parameter " + i0(n);
        reader_error({" The codes of the modulation vectors of phase " + i0(iph) + " " + moved +
                          " off the vectors the superspace group allows",
                      " its operator " + std::string(ktr::trim(g.symb_op(op).view())) +
                          " ties the components that the parameter moves otherwise"},
                     of_phase("modulation vector " + i0(s.first), iph) + " (codes)",
                     code_lines[static_cast<std::size_t>(s.first - 1)]);
        return false;
    }
    return true;
}

// The vectors of phase iph and their codes against its superspace group;
// lines(i) is the line of vector i, code_lines(i) that of its codes.
bool vectors_fit_group(int iph, int nk, const std::vector<int>& lines, const std::vector<int>& code_lines) {
    const superspacegroup_type& g = ssg(iph);
    if (nk < 1 || g.multip < 1 || !g.real_op.allocated()) return true;
    const int group_d = static_cast<int>(g.real_op.size(1)) - 4;
    if (group_d != nk) {
        reader_error({" The superspace group of phase " + i0(iph) + " has " + i0(group_d) +
                      " internal dimension(s) and the phase gives " + i0(nk) + " modulation vector(s)"},
                     of_phase("modulation vector " + i0(1), iph) + ": Nvk of the control line is the d of the (3+d)-dimensional group",
                     lines.front());
        return false;
    }
    std::vector<std::array<float, 3>> q(static_cast<std::size_t>(nk));
    for (int i = 1; i <= nk; ++i)
        for (int c = 1; c <= 3; ++c) q[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)] = pvk(iph, i, c);
    if (const long op = unfit_operator(g, nk, q, false); op != 0) {
        // The first vector the operator does not map so.
        int i = 0;
        for (int v = 1; v <= nk && i == 0; ++v)
            for (int c = 1; c <= 3 && i == 0; ++c)
                if (std::fabs(vector_misfit(g, op, nk, v, c, q, false)) > vector_tolerance) i = v;
        if (i == 0) i = 1;
        // q R_E, and R_M + R_I Q, the vector the operator's internal row asks for.
        std::array<float, 3> image{}, asked{};
        for (int c = 1; c <= 3; ++c) {
            const std::size_t u = static_cast<std::size_t>(c - 1);
            for (int j = 1; j <= 3; ++j)
                image[u] += q[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] * g.real_op(j, c, op);
            asked[u] = image[u] - vector_misfit(g, op, nk, i, c, q, false);
        }
        reader_error({" The modulation vector " + i0(i) + " " + vector_text(q[static_cast<std::size_t>(i - 1)]) +
                          " is not one the superspace group of phase " + i0(iph) + " allows",
                      " its operator " + std::string(ktr::trim(g.symb_op(op).view())) + " turns q into " +
                          vector_text(image) + ", its internal row into " + vector_text(asked)},
                     of_phase("modulation vector " + i0(i), iph), lines[static_cast<std::size_t>(i - 1)]);
        return false;
    }
    return codes_fit_group(iph, nk, code_lines, false);
}

} // namespace

int q_coeff_set_line(int iph, int r) {
    if (iph < 1 || iph > NPHT || r < 1) return 0;
    const int k = text_line_with(iph, "q_coeff");
    if (k == 0 || k + r > N_TEXT_LINES) return 0;
    return group_block_line(k + r, iph);
}

bool superspace_modulation(int iph) {
    kvect_info_type& ki = kinfo(iph);
    ki.q_coeff.deallocate();
    ki.nq = 0;
    ki.nharm.fill(0);
    ki.sintlim.fill(0.0f);
    const int nk = std::max(nvk(iph), 0);
    if (nk > 3) {
        reader_error({" A superspace phase has at most 3 modulation vectors"},
                     of_phase("control line", iph) + " gives Nvk = " + i0(nk) + "; the limit is 3",
                     phase_control_line(iph));
        return false;
    }
    ki.nk = nk;
    int nq = 0;
    if (const int k = text_line_with(iph, "n_qc"); k > 0) {
        const std::string l = std::string(page_text(k, iph).view());
        const std::size_t at = su::l_case(l).find("n_qc");
        if (!read_free_values(std::string_view(l).substr(at + 4), nq)) {
            reader_error({" The number of q-coefficient sets (N_qc) does not read"}, text_line_name(iph, k),
                         group_block_line(k, iph));
            return false;
        }
        if (nq < 0 || nq > MAX_MODULATION_HARMONICS) {
            reader_error({" Wrong number of q-coefficient sets (N_qc): " + i0(nq)},
                         text_line_name(iph, k) + " gives N_qc = " + i0(nq) + "; between 0 and " +
                             i0(MAX_MODULATION_HARMONICS) + " sets, one per harmonic an atom can carry",
                         group_block_line(k, iph));
            return false;
        }
    }
    // Without sets the satellite generator makes no satellites: the phase
    // keeps its main reflections alone, which a user who gave modulation
    // vectors is told.
    if (nk >= 1 && nq == 0)
        quelmark_inout::mess_cons(" Warning!!, the superspace phase " + i0(iph) + " has " + i0(nk) +
                                  " modulation vector(s) but no q-coefficient sets (N_QC): it has no satellite "
                                  "reflections");
    ki.nq = nq;
    ki.q_coeff.allocate(1, std::max(nk, 1), 1, std::max(nq, 1), 1);
    if (nq > 0) {
        const int k = text_line_with(iph, "q_coeff");
        if (k == 0 || k + nq > nlines_text(iph)) {
            reader_error({" The q-coefficients of the " + i0(nq) + " sets (Q_COEFF lines) are missing"},
                         "the group block of phase " + i0(iph) + " gives N_qc = " + i0(nq) +
                             " and needs a Q_COEFF line followed by " + i0(nq) + " lines of " + i0(nk) +
                             " integers");
            return false;
        }
        for (int r = 1; r <= nq; ++r) {
            krsl_text_records::fixed_array1<int, 1, 3> row{};
            const std::string_view text = page_text(k + r, iph).view();
            const bool ok = nk == 1   ? read_free_values(text, row(1))
                            : nk == 2 ? read_free_values(text, row(1), row(2))
                                      : read_free_values(text, row(1), row(2), row(3));
            // (the least int is refused: the satellites take the
            // coefficients' negatives)
            if (!ok || std::find(row.begin(), row.end(), std::numeric_limits<int>::min()) != row.end()) {
                reader_error({" The q-coefficients of set " + i0(r) + " do not read"}, text_line_name(iph, k + r),
                             group_block_line(k + r, iph));
                return false;
            }
            // A set of zero coefficients would be the main reflections again.
            bool zero = true;
            for (int v = 1; v <= nk; ++v) zero = zero && row(v) == 0;
            if (zero) {
                reader_error({" The q-coefficients of set " + i0(r) + " are all zero"}, text_line_name(iph, k + r),
                             group_block_line(k + r, iph));
                return false;
            }
            for (int v = 1; v <= nk; ++v) ki.q_coeff(v, r) = row(v);
        }
    }
    std::vector<int> lines, code_lines;
    bool satellite_limit = false; // a vector of a limit above 0 read
    for (int i = 1; i <= nk; ++i) {
        const std::string record = of_phase("modulation vector " + i0(i), iph);
        int nh = 0;
        float lim = 0.0f;
        if (!read_record(record, "fffif", pvk(iph, i, 1), pvk(iph, i, 2), pvk(iph, i, 3), nh, lim)) return false;
        lines.push_back(current_line());
        // A vector of the reciprocal lattice (0 0 0 among them) modulates
        // nothing: its satellites h + m q are main reflections again.
        if (const std::array<float, 3> q{pvk(iph, i, 1), pvk(iph, i, 2), pvk(iph, i, 3)};
            reciprocal_lattice_vector(ssg(iph), i, q)) {
            reader_error({" The modulation vector " + i0(i) + " " + vector_text(q) +
                          " is a vector of the reciprocal lattice: its satellites would be main reflections"},
                         record + ": a modulation vector needs a component that is not an integer");
            return false;
        }
        // The harmonics of a vector: at most those an atom can carry.
        if (nh < 0 || nh > MAX_MODULATION_HARMONICS) {
            reader_error({" Wrong number of harmonics of modulation vector " + i0(i) + ": " + i0(nh)},
                         record + " gives " + i0(nh) + " harmonics; between 0 and " + i0(MAX_MODULATION_HARMONICS));
            return false;
        }
        // Satellites are made only below the limit, the largest of the
        // vectors serving every set: when none is above 0 the sets have no
        // reflections, and their Fourier coefficients no derivative.
        if (lim > 0.0f) satellite_limit = true;
        if (i == nk && nq > 0 && !satellite_limit) {
            const std::string value = ktr::trim(ktr::adjustl(ktr::format("(f10.4)", lim)));
            if (nk == 1)
                reader_error({" The satellite limit of modulation vector " + i0(i) + " is " + value +
                              ": no satellite would be made"},
                             record + ": the sin(theta)/lambda limit of the satellites must be above 0");
            else
                reader_error({" The satellite limit of modulation vector " + i0(i) + " is " + value +
                                  ": no satellite would be made",
                              " no modulation vector of the phase has a limit above 0 (the largest limit serves "
                              "every set)"},
                             record + ": the largest sin(theta)/lambda limit of the satellites must be above 0");
            return false;
        }
        // The satellites come from the sets alone, whatever harmonics
        // (nharm) the vector line gives, and the listings of the moments
        // take nharm of the first vector as the number of harmonics to list:
        // a set that reaches beyond it on this vector (an order 2 on a
        // vector of 1 harmonic, which is right when nharm counts the sets, or
        // an order such as 50 that a harmonic hardly has) is read and named.
        for (int r = 1; r <= nq; ++r)
            if (std::abs(ki.q_coeff(i, r)) > nh) {
                quelmark_inout::mess_cons_and_listing(ktr::trim(position_line(
                    "WARNING: the q-coefficient " + i0(ki.q_coeff(i, r)) + " of set " + i0(r) + " is beyond the " +
                        i0(nh) + " harmonic(s) that modulation vector " + i0(i) + " gives at line " +
                        i0(current_line()) + ": its satellites are made as the set gives them",
                    q_coeff_set_line(iph, r))));
            }
        if (!read_record(record + " (codes)", "fff", avk(iph, i, 1), avk(iph, i, 2), avk(iph, i, 3)) ||
            !vector_codes_refinable(iph, i, record + " (codes)"))
            return false;
        code_lines.push_back(current_line());
        ki.nharm(i) = nh;
        ki.sintlim(i) = lim;
    }
    for (int i = 1; i <= 3; ++i) vector_code_line(i, iph) = i <= nk ? code_lines[static_cast<std::size_t>(i - 1)] : 0;
    if (!vectors_fit_group(iph, nk, lines, code_lines)) return false;
    if (isi(iph) == 8 && nq > 1) {
        std::vector<int> slots;
        for (int s = 52; s <= 50 + nq; ++s) slots.push_back(s);
        for (int ipat = 1; ipat <= n_patt; ++ipat) {
            const profile_lines l{iph, ipat};
            if (!l.both("harmonic broadening line", std::string(slots.size(), 'f'), slots)) return false;
        }
    }
    return true;
}

bool superspace_vector_codes_fit(int iph) {
    if (!sup_spc(iph)) return true;
    const int nk = kinfo(iph).nk;
    std::vector<int> code_lines;
    for (int i = 1; i <= std::min(nk, 3); ++i) code_lines.push_back(vector_code_line(i, iph));
    return codes_fit_group(iph, nk, code_lines, automatic);
}

} // namespace read_pcr_mod
