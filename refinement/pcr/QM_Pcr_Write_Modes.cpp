// read_pcr_mod, the writing side: the symmetry-mode blocks of a phase
// described by mode amplitudes (|Jbt| = 6), after its atom records: the
// polarisation vectors, for Jbt -6 the magnetic basis vectors, the
// occupational functions, the selection line of the displacive amplitudes
// and one line per amplitude with its value and code (displacive, magnetic,
// occupational), in the form that read_modes reads back.
//
// The selection line takes the shortest of its forms whose reading gives
// back every selector as it stands (a count of n for "all 1" reads as a
// list of selectors when n is 1 or 2, "-3" as "all 0" when n is 3: such
// selectors are written as their list; "all 0" of one or two amplitudes,
// whose -n and list of zeros read otherwise, as the count 3 with their
// entries -1 and -2); a list longer than a line holds goes on in
// A_MODES_MORE lines, so that no selector is cut.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

using namespace quelmark_params;

namespace {

// Values of the selection list on one line: the form of the file for up to
// 100 values, as many as a line of the file holds after its 16 columns of
// keyword and count; continuation lines beyond.
std::size_t values_per_line(int width) {
    return static_cast<std::size_t>(std::min(100, (line_length - 16) / std::max(width, 1)));
}

struct selection_form {
    std::vector<int> values;
    int width = 2;
};

// The forms in the order the file prefers them; the first whose reading
// gives the selectors back is written.
std::vector<selection_form> candidate_forms(const std::vector<int>& c) {
    const int n = static_cast<int>(c.size());
    const int ones = static_cast<int>(std::count(c.begin(), c.end(), 1));
    const int zeros = static_cast<int>(std::count(c.begin(), c.end(), 0));
    const bool small = std::all_of(c.begin(), c.end(), [](int s) { return s >= -1 && s <= 1; });
    const bool tail_small = std::all_of(c.begin() + (n > 0 ? 1 : 0), c.end(), [](int s) { return s >= -1 && s <= 1; });
    std::vector<selection_form> f;
    auto list = [&]() {
        const bool minus = std::any_of(c.begin(), c.end(), [](int s) { return s < 0; });
        f.push_back({c, minus ? 3 : 2});
    };
    if (n > 0 && std::abs(c[0]) == 2) {
        if (tail_small) list();
        f.push_back({{c[0]}, 2});
        return f;
    }
    if (ones == n) f.push_back({{n}, 5});
    if (zeros == n) f.push_back({{-n}, 5});
    if (zeros == n && n >= 1 && n <= 2) {
        std::vector<int> e{3};
        for (int i = 1; i <= n; ++i) e.push_back(-i);
        f.push_back({e, 5});
    }
    if (zeros + ones == n && small) f.push_back({c, 2});
    if (zeros == 0 && ones == 0) f.push_back({{-3}, 2});
    if (zeros + ones < n) {
        std::vector<int> e{zeros + ones};
        for (int i = 1; i <= n; ++i) {
            const int s = c[static_cast<std::size_t>(i - 1)];
            if (s == 1) e.push_back(i);
            else if (s == 0) e.push_back(-i);
        }
        f.push_back({e, 5});
    }
    if (small) list();
    return f;
}

void selection_records(pcr_text& out, int iph) {
    const int n = n_modes(iph);
    std::vector<int> c;
    for (int i = 1; i <= std::min(n, NATS); ++i) c.push_back(p_mode(i, iph));
    const std::vector<selection_form> forms = candidate_forms(c);
    // Every selector of a phase read from a file has a form.
    selection_form chosen = forms.empty() ? selection_form{c, 2} : forms.back();
    for (const selection_form& f : forms)
        if (mode_selector_fault(n, f.values).empty() && decode_mode_selectors(n, f.values) == c) {
            chosen = f;
            break;
        }
    const std::vector<int>& v = chosen.values;
    pcr_record r = out.rec();
    r.a("A_MODES ").i(n, 4).x(4);
    const std::size_t per_line = values_per_line(chosen.width);
    std::size_t k = 0;
    for (; k < v.size() && k < per_line; ++k) r.i(v[k], chosen.width);
    r.end();
    while (k < v.size()) {
        pcr_record m = out.rec();
        m.a(mode_list_continuation).x(4);
        for (std::size_t e = 0; k < v.size() && e < per_line; ++k, ++e) m.i(v[k], chosen.width);
        m.end();
    }
}

void vector_records(pcr_text& out, const krsl_text_records::array2<vector_mode_type>& table, int count, int iph) {
    for (int k = 1; k <= count; ++k) {
        const vector_mode_type& m = table(k, iph);
        out.rec().i(m.nm, 4).x(2).a(m.atm.view()).x(2).a(m.irrep.view()).x(2).f(m.vec(1), 10, 6).f(m.vec(2), 10, 6)
            .f(m.vec(3), 10, 6).f(m.coeff, 12, 6).end();
    }
}

// Amplitudes first + 1 .. first + count, the numbers in Fw.6.
void amplitude_records(pcr_text& out, int iph, int first, int count, int w) {
    const int p = std::max(f_pat(iph), 1);
    for (int j = first + 1; j <= first + count; ++j) {
        const int slot = SLOT_LAST_FIXED + j;
        out.context = "amplitude " + namef(iph, j).trimmed() + " of phase " + i0(iph);
        out.rec().a("      ").a(namef(iph, j).view(), 14).f(par(iph, slot, p), w, 6).f(phase_code(iph, slot, p), w, 6).end();
    }
}

} // namespace

void write_modes(pcr_text& out, int iph, int /*offset*/) {
    const bool magnetic = jbt(iph) == -6;
    out.line("! Polarisation Vectors of Symmetry Modes for each atom ");
    out.rec().a("V_MODES ").i(n_vector_modes(iph), 4).end();
    out.line("! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff");
    vector_records(out, vector_modes, n_vector_modes(iph), iph);
    if (magnetic) {
        out.line("! Basis Vectors of Magnetic Symmetry Modes for each atom ");
        out.rec().a("M_MODES ").i(nm_vector_modes(iph), 4).end();
        out.line("! Nm  Atm     Irrep               Mx        My        Mz         Coeff");
        vector_records(out, mvector_modes, nm_vector_modes(iph), iph);
    }
    if (n_scalar_modes(iph) >= 1) {
        out.line("! Basis functions of Occupational Symmetry Modes for each atom ");
        out.rec().a("O_MODES ").i(n_scalar_modes(iph), 4).end();
        out.line("! No  Atm     Irrep          Occ_funct");
        for (int k = 1; k <= n_scalar_modes(iph); ++k) {
            const scalar_mode_type& m = occ_modes(k, iph);
            out.rec().i(m.no, 4).x(2).a(m.atm.view()).x(2).a(m.irrep.view()).x(2).f(m.occ_funct, 10, 6).end();
        }
    }
    out.line("! Amplitudes of Symmetry Modes  ");
    selection_records(out, iph);
    if (amplitude_constraint(iph)) out.rec().a("Max_Amplitude ").f(max_amplitude(iph), 9, 4).end();
    amplitude_records(out, iph, 0, n_modes(iph), 14);
    if (magnetic) {
        out.line("! Amplitudes of Magnetic Symmetry Modes  ");
        out.rec().a("MA_MODES ").i(nm_modes(iph), 4).end();
        if (mamplitude_constraint(iph)) out.rec().a("Max_Amplitude ").f(max_mamplitude(iph), 9, 4).end();
        amplitude_records(out, iph, n_modes(iph), nm_modes(iph), 18);
    }
    if (no_modes(iph) >= 1) {
        out.line("! Amplitudes of Occupational Symmetry Modes ");
        out.rec().a("OA_MODES ").i(no_modes(iph), 4).end();
        out.line("! No  Atm     Irrep               Occ_funct       ");
        amplitude_records(out, iph, n_modes(iph) + nm_modes(iph), no_modes(iph), 14);
    }
}

} // namespace read_pcr_mod
