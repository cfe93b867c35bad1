// Reader of tests/fixtures/irreps/little_group_irreps_spgrep.txt, the
// characters of the irreducible representations of the little groups of the
// 230 standard settings at k = 0 and at the special k-points, generated from
// spgrep by tools/gen_irreps_spgrep.py (whose fixture header states the
// conventions: operators in the conventional cell, translations in 24ths,
// D(E|L) = exp(+2 pi i k.L), one coset representative per rotation).
//
// Header-only, standard library only.  `read` fills plain structs and gives
// back an error text naming the file and line of the first fault (an unknown
// key, a count beyond its limit, a line count that differs from the count
// announced); `character_at` gives a character at any coset representative
// of a listed rotation, with the translation phase applied.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace irreps_spgrep_fixture {

// Limits of the file: at most 48 operators in a little co-group, at most 48
// irreps in a block, dimensions 1 to 48.
inline constexpr int max_ops = 48;
inline constexpr int max_irreps = 48;

struct op_type {
    std::array<int, 9> rot{};  // r11 r12 r13 r21 .. r33, acting on column vectors
    std::array<int, 3> t24{};  // translation in 1/24 of the conventional lattice vectors
};

struct irrep_type {
    int dim = 0;
    std::vector<std::complex<double>> chars;  // one per op of the block, in its order
};

struct block_type {
    int group = 0;                // space-group number
    std::string hall;             // Hall symbol (cctbx spelling)
    std::array<int, 3> k_num{};   // k as exact fractions k_num / k_den
    std::array<int, 3> k_den{1, 1, 1};
    std::array<double, 3> k{};    // the same as reals (conventional reciprocal basis)
    std::vector<op_type> ops;     // the little co-group, ops[0] the identity
    std::vector<irrep_type> irreps;
    int line = 0;                 // line of the "group" record in the file
};

struct fixture_type {
    std::vector<block_type> blocks;
    std::string error;  // empty when the whole file was read
};

inline fixture_type read(const std::string& path) {
    fixture_type f;
    std::ifstream in(path);
    if (!in.good()) {
        f.error = path + ": cannot be opened";
        return f;
    }
    std::string line;
    int lineno = 0;
    int want_ops = -1, want_irreps = -1;
    bool open = false;
    auto fail = [&](const std::string& why) {
        f.error = path + ", line " + std::to_string(lineno) + ": " + why;
        return f;
    };
    auto fraction = [](const std::string& w, int& n, int& d) {
        const std::size_t slash = w.find('/');
        std::size_t used = 0;
        n = std::stoi(w.substr(0, slash), &used);
        if (used != (slash == std::string::npos ? w.size() : slash)) return false;
        d = 1;
        if (slash != std::string::npos) {
            const std::string den = w.substr(slash + 1);
            d = std::stoi(den, &used);
            if (used != den.size() || d <= 0) return false;
        }
        return true;
    };
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        try {
            if (key == "group") {
                if (open) return fail("\"group\" before the \"end\" of the previous block");
                block_type b;
                b.line = lineno;
                if (!(s >> b.group) || b.group < 1 || b.group > 230) return fail("group number not in 1 to 230");
                std::getline(s >> std::ws, b.hall);
                f.blocks.push_back(b);
                open = true;
                want_ops = want_irreps = -1;
                continue;
            }
            if (!open) return fail("\"" + key + "\" outside a block");
            block_type& b = f.blocks.back();
            if (key == "k") {
                for (int i = 0; i < 3; ++i) {
                    std::string w;
                    if (!(s >> w) || !fraction(w, b.k_num[i], b.k_den[i])) return fail("bad component of k");
                    b.k[i] = static_cast<double>(b.k_num[i]) / b.k_den[i];
                }
            } else if (key == "ops") {
                if (!(s >> want_ops) || want_ops < 1 || want_ops > max_ops)
                    return fail("operator count not in 1 to " + std::to_string(max_ops));
            } else if (key == "op") {
                if (want_ops < 0 || static_cast<int>(b.ops.size()) >= want_ops)
                    return fail("more op lines than the count " + std::to_string(want_ops));
                op_type o;
                for (int& x : o.rot)
                    if (!(s >> x)) return fail("bad rotation");
                for (int& x : o.t24)
                    if (!(s >> x) || x < 0 || x > 23) return fail("translation not in 0 to 23");
                b.ops.push_back(o);
            } else if (key == "irreps") {
                if (static_cast<int>(b.ops.size()) != want_ops) return fail("fewer op lines than the count");
                if (!(s >> want_irreps) || want_irreps < 1 || want_irreps > max_irreps)
                    return fail("irrep count not in 1 to " + std::to_string(max_irreps));
            } else if (key == "irrep") {
                if (want_irreps < 0 || static_cast<int>(b.irreps.size()) >= want_irreps)
                    return fail("more irrep lines than the count " + std::to_string(want_irreps));
                irrep_type r;
                if (!(s >> r.dim) || r.dim < 1 || r.dim > max_ops) return fail("dimension not in 1 to 48");
                for (int i = 0; i < want_ops; ++i) {
                    double re = 0, im = 0;
                    if (!(s >> re >> im)) return fail("fewer characters than operators");
                    r.chars.emplace_back(re, im);
                }
                std::string extra;
                if (s >> extra) return fail("more characters than operators");
                b.irreps.push_back(r);
            } else if (key == "end") {
                if (static_cast<int>(b.irreps.size()) != want_irreps) return fail("fewer irrep lines than the count");
                open = false;
            } else {
                return fail("unknown key \"" + key + "\"");
            }
        } catch (const std::exception&) {
            return fail("bad number");
        }
    }
    if (open) {
        lineno = f.blocks.back().line;
        return fail("block without \"end\"");
    }
    return f;
}

// The block of the group number and k (within 1e-6), nullptr when none.
inline const block_type* find_block(const fixture_type& f, int group, const std::array<double, 3>& k) {
    const block_type* found = nullptr;
    for (const auto& b : f.blocks)
        if (b.group == group && std::abs(b.k[0] - k[0]) < 1e-6 && std::abs(b.k[1] - k[1]) < 1e-6 &&
            std::abs(b.k[2] - k[2]) < 1e-6)
            found = &b;
    return found;
}

// exp(+2 pi i k.L) for a lattice vector L given in 24ths.
inline std::complex<double> translation_phase(const block_type& b, const std::array<int, 3>& lattice24) {
    double x = 0;
    for (int i = 0; i < 3; ++i) x += b.k[i] * lattice24[i] / 24.0;
    return std::polar(1.0, 2.0 * std::numbers::pi * x);
}

// Position of the rotation in the ops of the block, -1 when it is not there.
inline int find_op(const block_type& b, const std::array<int, 9>& rot) {
    for (std::size_t i = 0; i < b.ops.size(); ++i)
        if (b.ops[i].rot == rot) return static_cast<int>(i);
    return -1;
}

// The character of irrep n at the operator (rot, t24), whose translation
// differs from the listed one by a lattice vector L (the caller's group
// decides which vectors those are): chi(R, t + L) = chi(R, t) exp(2 pi i k.L).
// False when the rotation is not in the little co-group or n is out of range.
inline bool character_at(const block_type& b, std::size_t n, const std::array<int, 9>& rot,
                         const std::array<int, 3>& t24, std::complex<double>& chi) {
    const int i = find_op(b, rot);
    if (i < 0 || n >= b.irreps.size()) return false;
    std::array<int, 3> l{};
    for (int c = 0; c < 3; ++c) l[c] = t24[c] - b.ops[static_cast<std::size_t>(i)].t24[c];
    chi = b.irreps[n].chars[static_cast<std::size_t>(i)] * translation_phase(b, l);
    return true;
}

}  // namespace irreps_spgrep_fixture
