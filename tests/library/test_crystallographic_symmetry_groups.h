// Helpers of the space-group tests: a group built by one of the routes of
// krsl_crystallographic_symmetry, expanded into its complete operator list,
// and that list reduced to one translation per rotation modulo the lattice,
// in twelfths, for comparison with an independent library.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_support.h"

namespace krsl_test {

namespace symm = krsl_crystallographic_symmetry;

// Puts the state of the symmetry module (error pair, current lattice,
// hexagonal flag), the settings, generator and Wyckoff tables and the
// library tolerance back as the test found them.
struct keep_symmetry_state {
    scoped_value<bool, krsl_text_records::message_text, krsl_text_records::fstring<1>, std::int32_t, std::int32_t,
                 decltype(symm::ltr), bool>
        module{symm::err_symm, symm::err_symm_mess, symm::lat_ch, symm::inlat, symm::nlat, symm::ltr, symm::hexa};
    scoped_table settings{krsl_symmetry_tables::spgr_info, krsl_symmetry_tables::set_spgr_info,
                          krsl_symmetry_tables::remove_spgr_info};
    scoped_value<decltype(krsl_symmetry_tables::spg_gen), bool> generators{krsl_symmetry_tables::spg_gen,
                                                                           krsl_symmetry_tables::it_set};
    scoped_table wyckoff{krsl_symmetry_tables::wyckoff_info, krsl_symmetry_tables::set_wyckoff_info,
                         krsl_symmetry_tables::remove_wyckoff_info};
    scoped_value<float> tolerance{krsl_math_general::epss};
};

using rot9 = std::array<int, 9>;
using tw3 = std::array<int, 3>;

// What a builder returns, and the complete group made from it.
struct built_group {
    int system = 0, centring = 0, lattice = 0, count = 0, generators = 0;
    std::string lattice_symbol = std::string(2, ' ');
    symm::vec3_sp centre;
    krsl_text_records::fixed_array1<symm::mat3_i, 1, symm::max_work_operators> rot;
    krsl_text_records::fixed_array1<symm::vec3_sp, 1, symm::max_work_operators> tr;
    symm::space_group_type group;  // lattice, centring and operators
    bool error = false;
    std::string message;
};

inline int twelfth(float t) {
    const int k = static_cast<int>(std::lround(12.0f * t));
    return ((k % 12) + 12) % 12;
}

// Lattice and centring fields of the group from the current lattice, and its
// complete operator list.
inline void complete(built_group& b) {
    b.error = symm::err_symm;
    b.message = symm::err_symm_mess.trimmed();
    if (b.error) return;
    b.group = symm::space_group_type{};
    b.group.num_lat = symm::nlat;
    b.group.lattice_letter = symm::lat_ch;
    b.group.lattice_symbol = b.lattice_symbol;
    b.group.lattice_vectors.allocate(1, 3, 1, symm::nlat);
    for (long l = 1; l <= symm::nlat; ++l)
        for (long i = 1; i <= 3; ++i) b.group.lattice_vectors(i, l) = symm::ltr(i, l);
    b.group.centred = b.centring;
    b.group.centre_coord = b.centre;
    symm::set_operator_list(b.group, b.count, b.rot, b.tr);
    b.error = symm::err_symm;
    b.message = symm::err_symm_mess.trimmed();
}

inline built_group from_hall(const std::string& hall) {
    built_group b;
    symm::get_so_from_hall(b.system, b.centring, b.lattice, b.count, b.rot, b.tr, b.lattice_symbol, b.centre, b.generators, hall);
    complete(b);
    return b;
}

inline built_group from_hms(const std::string& hm) {
    built_group b;
    symm::get_so_from_hms(b.system, b.centring, b.lattice, b.count, b.rot, b.tr, b.lattice_symbol, hm);
    complete(b);
    return b;
}

// Generators given as operator texts.
inline built_group from_generators(const std::vector<std::string>& gens) {
    built_group b;
    symm::init_err_symm();
    b.count = static_cast<int>(gens.size());
    for (std::size_t k = 0; k < gens.size(); ++k) {
        symm::read_xsym(gens[k], 1, b.rot(static_cast<long>(k + 1)), &b.tr(static_cast<long>(k + 1)));
        EXPECT_FALSE(symm::err_symm) << gens[k];
    }
    std::string letter(1, ' ');
    symm::get_so_from_gener(b.system, b.centring, b.lattice, b.count, b.rot, b.tr, b.lattice_symbol, b.centre, b.generators,
                          letter);
    complete(b);
    return b;
}

inline rot9 rows_of(const symm::mat3_i& m) {
    return {m(1, 1), m(1, 2), m(1, 3), m(2, 1), m(2, 2), m(2, 3), m(3, 1), m(3, 2), m(3, 3)};
}

// The lattice points of the group in twelfths.
inline std::vector<tw3> lattice_twelfths(const symm::space_group_type& g) {
    std::vector<tw3> l;
    for (long k = 1; k <= g.num_lat; ++k)
        l.push_back({twelfth(g.lattice_vectors(1, k)), twelfth(g.lattice_vectors(2, k)), twelfth(g.lattice_vectors(3, k))});
    return l;
}

// The least of t + c over the lattice points c, components in 0..11.
inline tw3 least(const tw3& t, const std::vector<tw3>& lattice) {
    tw3 best{99, 99, 99};
    for (const tw3& c : lattice) {
        const tw3 s{(t[0] + c[0]) % 12, (t[1] + c[1]) % 12, (t[2] + c[2]) % 12};
        if (s < best) best = s;
    }
    return best;
}

// Rotation -> least translation of the complete list; every rotation must
// come num_lat times with translations of one lattice coset, which the
// function checks.
inline std::map<rot9, tw3> cosets(const symm::space_group_type& g, const std::string& where) {
    std::map<rot9, tw3> m;
    std::map<rot9, int> times;
    const auto lat = lattice_twelfths(g);
    for (long k = 1; k <= g.multiplicity; ++k) {
        const symm::sym_oper_type& o = g.operators(k);
        const rot9 r = rows_of(o.rot);
        const tw3 t = least({twelfth(o.tr(1)), twelfth(o.tr(2)), twelfth(o.tr(3))}, lat);
        auto it = m.find(r);
        if (it == m.end()) m[r] = t;
        else EXPECT_EQ(it->second, t) << where << ": two cosets of one rotation, operator " << k;
        ++times[r];
    }
    for (const auto& [r, n] : times) EXPECT_EQ(n, g.num_lat) << where << ": a rotation " << n << " times";
    return m;
}

// The group of the Hall symbol of every row of the settings table, as cctbx
// gives it (fixture tools/gen_hall_groups_cctbx.py): order, lattice, centre
// and one translation coset per rotation.
struct expected_group {
    int row = 0;
    std::string hall;
    int order = 0, nlat = 0, centric = 0, origin_centric = 0;
    std::string centring, system;
    tw3 inversion{};
    std::vector<tw3> lattice;
    std::map<rot9, tw3> ops;
};

inline const std::vector<expected_group>& expected() {
    static const std::vector<expected_group> groups = [] {
        std::vector<expected_group> v;
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/hall_groups_cctbx.txt");
        EXPECT_TRUE(in.good()) << "missing fixture hall_groups_cctbx.txt";
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("group ", 0) == 0) {
                expected_group g;
                const std::size_t bar = line.find('|');
                g.row = std::stoi(line.substr(6, bar - 6));
                g.hall = line.substr(bar + 1);
                v.push_back(g);
                continue;
            }
            if (v.empty()) continue;
            expected_group& g = v.back();
            std::istringstream s(line);
            std::string word;
            s >> word;
            if (word == "info") {
                s >> g.order >> g.centring >> g.nlat >> g.centric >> g.origin_centric >> g.inversion[0] >> g.inversion[1] >>
                    g.inversion[2] >> g.system;
            } else if (word == "ltr") {
                tw3 t{};
                s >> t[0] >> t[1] >> t[2];
                g.lattice.push_back(t);
            } else if (word == "op") {
                rot9 r{};
                tw3 t{};
                for (int& x : r) s >> x;
                s >> t[0] >> t[1] >> t[2];
                g.ops[r] = t;
            }
        }
        return v;
    }();
    return groups;
}

// A group built from its symbol by set_spacegroup, which must not fail.
inline symm::space_group_type built(const std::string& symbol) {
    symm::space_group_type g;
    symm::set_spacegroup(symbol, g);
    EXPECT_FALSE(symm::err_symm) << symbol << ": " << symm::err_symm_mess.trimmed();
    return g;
}

// The rank of a matrix given by its rows (Gaussian elimination with partial
// pivoting; entries below 1e-6 count as zero).
template <class Row>
int rank_of(std::vector<Row> rows) {
    int rank = 0;
    const std::size_t cols = rows.empty() ? 0 : rows[0].size();
    for (std::size_t c = 0; c < cols && rank < static_cast<int>(rows.size()); ++c) {
        const std::size_t top = static_cast<std::size_t>(rank);
        std::size_t best = top;
        for (std::size_t r = top; r < rows.size(); ++r)
            if (std::fabs(rows[r][c]) > std::fabs(rows[best][c])) best = r;
        if (std::fabs(rows[best][c]) < 1.0e-6) continue;
        std::swap(rows[best], rows[top]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == top) continue;
            const double f = rows[r][c] / rows[top][c];
            for (std::size_t k = 0; k < cols; ++k) rows[r][k] -= f * rows[top][k];
        }
        ++rank;
    }
    return rank;
}

// The magnetic group of a space group whose operators with the rotations of
// primed are combined with time inversion.
inline symm::magnetic_space_group_type magnetic_of(const symm::space_group_type& g, const std::set<rot9>& primed) {
    symm::magnetic_space_group_type m;
    m.bns_symbol = "test";
    m.magnetic_type = primed.empty() ? 1 : 3;
    m.parent_number = g.numspg;
    m.parent_symbol = g.hm_symbol.view();
    m.crystal_system = g.crystal_system.view();
    m.moment_form_symbols = false;
    m.centring_count = g.num_lat;
    m.centring_vectors.allocate(1, 3, 1, g.num_lat);
    for (long l = 1; l <= g.num_lat; ++l)
        for (long i = 1; i <= 3; ++i) m.centring_vectors(i, l) = g.lattice_vectors(i, l);
    m.multiplicity = g.multiplicity;
    m.reduced_count = g.numops;
    m.operators.allocate(1, g.multiplicity);
    m.moment_operators.allocate(1, g.multiplicity);
    m.operator_symbols.allocate(1, g.multiplicity);
    m.moment_operator_symbols.allocate(1, g.multiplicity);
    for (long k = 1; k <= g.multiplicity; ++k) {
        m.operators(k) = g.operators(k);
        m.operator_symbols(k) = g.op_symbols(k).view();
        const int phase = primed.count(rows_of(g.operators(k).rot)) ? -1 : 1;
        const int d = krsl_math_3d::determ_a_i(g.operators(k).rot) * phase;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) m.moment_operators(k).rotation(i, j) = d * g.operators(k).rot(i, j);
        m.moment_operators(k).phase = static_cast<float>(phase);
    }
    return m;
}

inline std::string family_of(const std::string& system) {
    static const std::map<std::string, std::string> f = {{"Triclinic", "a"}, {"Monoclinic", "m"}, {"Orthorhombic", "o"},
                                                         {"Tetragonal", "t"}, {"Trigonal", "h"},   {"Hexagonal", "h"},
                                                         {"Cubic", "c"}};
    return f.at(system);
}

} // namespace krsl_test
