// Reading a parameter name back into the value it names (the inverse of the
// builders of QM_Names.cpp).
//
// A name is first compared with the names the builders give to the values of
// its phase and pattern: whatever the suite writes parses back to its own
// value, whatever the kind of pattern or phase chose the stem.  Only a name
// that no builder gives is read from the stem tables (longest stem first),
// so that names typed by hand in the older spellings still resolve.
#include <string>
#include <string_view>

#include "codes/QM_Names.h"

namespace quelmark_names_mod {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {

// An integer written in text[from, to) (1-based, to exclusive), read the way a
// list-directed read takes one integer: blanks around it, an optional sign,
// digits.  0 when it reads, name_bad_number otherwise.
int read_integer(std::string_view text, std::size_t from, std::size_t to, int& value) {
    value = 0;
    if (from < 1 || to <= from || from > text.size()) return name_bad_number;
    std::string_view t = ktr::trim_view(text.substr(from - 1, std::min(to, text.size() + 1) - from));
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.size() > 9) return name_bad_number;
    for (char c : t) {
        if (c < '0' || c > '9') return name_bad_number;
        value = 10 * value + (c - '0');
    }
    if (negative) value = -value;
    return 0;
}

// 1-based position of the first occurrence of key in text, 0 when absent.
std::size_t position(std::string_view text, std::string_view key) {
    const std::size_t p = text.find(key);
    return p == std::string_view::npos ? 0 : p + 1;
}

// The index k of the longest stem of a table that begins text, 0 for none.
template <class Table>
long longest_stem(const Table& table, std::string_view text) {
    long best = 0;
    std::size_t best_size = 0;
    for (long k = Table::lo; k <= Table::hi; ++k) {
        const std::string_view stem = ktr::trim_view(table(k).view());
        if (stem.empty() || stem.size() <= best_size) continue;
        if (text.substr(0, stem.size()) == stem) {
            best = k;
            best_size = stem.size();
        }
    }
    return best;
}

bool same_name(const fstring<50>& built, std::string_view name) {
    return !ktr::trim_view(built.view()).empty() && ktr::trim_view(built.view()) == name;
}

// The value index of a phase-and-pattern value that the builders name so,
// 0 for none.
int built_par_index(int iph, int ipat, std::string_view name) {
    const int last = std::min(MPAR, lastused(iph) + 5 * std::max(nref_sp(iph, ipat), 0));
    fstring<50> built;
    for (int j = 1; j <= std::max(last, 109); ++j) {
        get_namepar_par(iph, j, ipat, built);
        if (same_name(built, name)) return j;
    }
    return 0;
}

// The value index of a pattern value that the builders name so, 0 for none.
int built_glb_index(int ipat, std::string_view name) {
    fstring<50> built;
    for (int i = 1; i <= NGL; ++i) {
        get_namepar_glb(i, ipat, built);
        if (same_name(built, name)) return i;
    }
    return 0;
}

// The first atom (global number) and value of phase iph that the builders
// name so; false for none.
bool built_atom_value(int iph, int first_atom, std::string_view name, int& atom, int& value) {
    fstring<50> built;
    for (int m = 1; m <= natom(iph); ++m)
        for (int j = 1; j <= NAT_P; ++j) {
            get_namepar_xl(first_atom + m, j, iph, built);
            if (same_name(built, name)) {
                atom = first_atom + m;
                value = j;
                return true;
            }
        }
    return false;
}

bool phase_in_run(int iph) { return iph >= 1 && iph <= std::min(nphase, static_cast<int>(NPHT)); }
bool pattern_in_run(int ipat) { return ipat >= 1 && ipat <= std::min(n_patt, static_cast<int>(NPATT)); }

} // namespace

void get_indices_from_name(std::string_view name, ktr::fixed_array1<int, 1, 6>& ind, int& ier, const int* phase) {
    ier = 0;
    ind.fill(0);
    // The name left-adjusted, without trailing blanks.
    const std::size_t first = name.find_first_not_of(' ');
    const std::string_view t = ktr::trim_view(first == std::string_view::npos ? std::string_view{} : name.substr(first));
    const auto fail = [&] {
        ind.fill(0);
        ier = name_unknown;
    };
    if (t.empty()) return fail();
    const std::size_t p = position(t, "_pat");
    const std::size_t q = position(t, "_ph");

    if (p > 0 && q == 0) { // ---- a pattern value
        ind(1) = 1;
        if ((ier = read_integer(t, p + 4, t.size() + 1, ind(6))) != 0) return;
        if (!pattern_in_run(ind(6))) return fail();
        if (const int i = built_glb_index(ind(6), t); i > 0) {
            ind(2) = i;
            return;
        }
        const long k = longest_stem(glb_nam, t);
        if (k == 0) return fail();
        const int j = j_glb(k);
        if (j <= 13) {
            ind(2) = j;
            return;
        }
        int b = 0;
        if ((ier = read_integer(t, 5, p, b)) != 0) return;
        ind(2) = 14 + b;
        if (ind(2) < 1 || ind(2) > NGL) return fail();
        return;
    }

    if (p == 0 && q > 0 && (t.substr(0, 2) == "Kx" || t.substr(0, 2) == "Ky" || t.substr(0, 2) == "Kz")) {
        // ---- a propagation-vector component: K<c>_<vector>_ph<phase>
        ind(1) = 4;
        ind(2) = t[1] - 'x' + 1;
        if ((ier = read_integer(t, q + 3, t.size() + 1, ind(5))) != 0) return;
        const std::size_t u = position(t, "_");
        if ((ier = read_integer(t, u + 1, q, ind(4))) != 0) return;
        if (!phase_in_run(ind(5)) || ind(4) < 1 || ind(4) > nvk(ind(5))) return fail();
        return;
    }

    if (p == 0 && q > 0) { // ---- an atom value
        ind(1) = 2;
        if ((ier = read_integer(t, q + 3, t.size() + 1, ind(5))) != 0) return;
        if (!phase_in_run(ind(5))) return fail();
        int s = 0;
        for (int ph = 1; ph < ind(5); ++ph) s += natom(ph);
        if (built_atom_value(ind(5), s, t, ind(3), ind(2))) return;
        const long k = longest_stem(xl_nam, t);
        if (k == 0) return fail();
        const int j = j_xl(k);
        std::size_t label_start = ktr::trim_view(xl_nam(k).view()).size() + 1;
        if (j <= 18) {
            ind(2) = j;
        } else {
            // "FF", the form-factor number, "_", the label.
            const std::size_t u = position(t, "_");
            int f = 0;
            if (u > 3 && read_integer(t, 3, u, f) == 0) ind(2) = 18 + f;
            label_start = u + 1;
        }
        if (label_start >= q) return fail();
        const std::string_view label = t.substr(label_start - 1, q - label_start);
        for (int m = 1; m <= natom(ind(5)); ++m)
            if (ktr::trim_view(atext(s + m).view()) == label) {
                ind(3) = s + m;
                if (ind(2) < 1 || ind(2) > NAT_P) return fail();
                return;
            }
        return fail();
    }

    // ---- a phase-and-pattern value, with both suffixes or with none
    ind(1) = 3;
    std::string_view stem = t;
    if (p > 0) {
        if (q > p) return fail(); // "_pat" before "_ph": no name of the suite
        if ((ier = read_integer(t, q + 3, p, ind(5))) != 0) return;
        if ((ier = read_integer(t, p + 4, t.size() + 1, ind(6))) != 0) return;
        stem = t.substr(0, q - 1);
    } else {
        ind(5) = phase != nullptr ? *phase : 1;
        ind(6) = 1;
    }
    if (!phase_in_run(ind(5)) || !pattern_in_run(ind(6))) return fail();
    if (p > 0) {
        if (const int j = built_par_index(ind(5), ind(6), t); j > 0) {
            ind(2) = j;
            return;
        }
    }
    if (const long k = longest_stem(par_nam, stem); k > 0) {
        ind(2) = j_par(k);
        return;
    }
    for (int m = 1; m <= std::min(ifurt(ind(5)), MPAR - 109); ++m)
        if (ktr::trim_view(namef(ind(5), m).view()) == stem) {
            ind(2) = 109 + m;
            return;
        }
    if (nref_sp(ind(5), ind(6)) != 0) {
        static constexpr std::string_view keys[5] = {"DHG2_REF", "DHLO_REF", "SHFT_REF", "DUS1_REF", "DYG2_REF"};
        int found = 0;
        for (int s = 1; s <= 5; ++s) {
            if (position(t, keys[s - 1]) == 0) continue;
            const std::size_t u = t.find('_', 8);
            int r = 0;
            if (u == std::string_view::npos || read_integer(t, 9, u + 1, r) != 0) continue;
            found = lastused(ind(5)) + 5 * (r - 1) + s;
        }
        if (found >= 1 && found <= MPAR) {
            ind(2) = found;
            return;
        }
    }
    fail();
}

} // namespace quelmark_names_mod
