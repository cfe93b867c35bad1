// krsl_bvspar: the constant data of the bond-valence parameter sets and of
// the ion property table, as the set_ routines read it (generated files
// KRSL_BVSpar_Data_*.cpp).  Only the filled cells are listed; every other
// cell of a row is empty.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string_view>

namespace krsl_bvspar::data {

// A filled cell of the bond-valence set: row, anion column, d0, b, reference.
struct bvs_cell_data {
    std::int16_t row;
    std::int16_t col;
    float d0;
    float b;
    std::int32_t ref;
};

// A filled cell of the softness-sensitive set.
struct sbvs_cell_data {
    std::int16_t row;
    std::int16_t col;
    float d0;
    float b;
    float cn;
    float ctoff;
    std::int32_t ref;
};

// A filled row of the energy-landscape set (the one anion O-2).
struct bvel_row_data {
    std::int16_t row;
    float avcoor;
    float rzero;
    float rcutoff;
    float dzero;
    float rmin;
    float alpha;
    std::int32_t ref;
};

struct ion_data {
    std::int32_t atomic_number;
    const char* symb;
    std::int32_t oxidation_state;
    std::int32_t default_oxidation_state;
    float atomic_mass;
    std::int32_t principal_quantum_number;
    std::int32_t group;
    std::int32_t block;
    float soft_covalent_radius;
    float softness;
};

extern const std::array<std::string_view, 247> bvs_keys;
extern const std::array<std::string_view, 168> sbvs_keys;
extern const std::array<std::string_view, 132> bvel_keys;
extern const std::span<const bvs_cell_data> bvs_cells;
extern const std::span<const sbvs_cell_data> sbvs_cells;
extern const std::span<const bvel_row_data> bvel_rows;
extern const std::span<const ion_data> ions;

}  // namespace krsl_bvspar::data
