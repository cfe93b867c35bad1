// Helpers of the reflection tests: the group of a row of the settings table,
// a cell with the metric of its crystal system, the Laue orbit of a
// reflection, and the guard that puts the state of the modules back.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace krsl_test {

namespace refl = krsl_reflections_utilities;
namespace crys = krsl_crystal_metrics;
namespace symtab = krsl_symmetry_tables;

// The symmetry state of the group builds, the error pairs the reflection
// routines and the index sort touch, and the table of reflection conditions.
struct keep_reflection_state {
    keep_symmetry_state symmetry;
    scoped_value<bool, krsl_text_records::message_text, bool, krsl_text_records::message_text, bool,
                 krsl_text_records::message_text, decltype(refl::hkl_ref_conditions), bool>
        module{refl::err_refl,
               refl::err_refl_mess,
               krsl_math_general::err_mathgen,
               krsl_math_general::err_mathgen_mess,
               crys::err_crys,
               crys::err_crys_mess,
               refl::hkl_ref_conditions,
               refl::hkl_ref_cond_ini};
};

// The group of the Hall symbol of row row of the settings table, with the
// identity fields (number, Laue class, setting) of the row.
inline symm::space_group_type group_of_row(long row) {
    symtab::set_spgr_info();
    symm::space_group_type g;
    symm::set_spacegroup(symtab::spgr_info(row).hall_symbol.trimmed(), g, std::nullopt, std::nullopt, "HAL");
    EXPECT_FALSE(symm::err_symm) << "row " << row << ": " << symm::err_symm_mess.trimmed();
    symm::copy_spgr_info_row(g, row);
    return g;
}

inline symm::space_group_type group_of(std::string_view symbol) {
    symm::space_group_type g;
    symm::set_spacegroup(symbol, g);
    EXPECT_FALSE(symm::err_symm) << symbol << ": " << symm::err_symm_mess.trimmed();
    return g;
}

inline bool rhombohedral_axes(const symm::space_group_type& g) {
    const int n = g.numspg;
    return (n == 146 || n == 148 || n == 155 || n == 160 || n == 161 || n == 166 || n == 167) &&
           g.lattice_letter.view() == "P";
}

// A cell whose metric the group keeps: lengths and angles of its crystal
// system (the unique axis of a monoclinic setting from its setting code).
inline crys::crystal_cell_type cell_for(const symm::space_group_type& g) {
    const int n = g.numspg;
    crys::vec3_sp len{5.1f, 6.3f, 7.2f}, ang{90.0f, 90.0f, 90.0f};
    if (n <= 2) ang = crys::vec3_sp{81.0f, 97.0f, 103.0f};
    else if (n <= 15) {
        std::string s = krsl_text_records::adjustl(g.setting_choice.view());
        char ax = s.empty() ? 'b' : s[0] == '-' && s.size() > 1 ? s[1] : s[0];
        if (ax == 'a') ang(1) = 104.0f;
        else if (ax == 'c') ang(3) = 104.0f;
        else ang(2) = 104.0f;
    } else if (n <= 74) {
    } else if (n <= 142) len(2) = len(1);
    else if (n <= 194) {
        if (rhombohedral_axes(g)) {
            len = crys::vec3_sp{6.0f, 6.0f, 6.0f};
            ang = crys::vec3_sp{77.0f, 77.0f, 77.0f};
        } else {
            len(2) = len(1);
            ang(3) = 120.0f;
        }
    } else len = crys::vec3_sp{6.0f, 6.0f, 6.0f};
    crys::crystal_cell_type c;
    crys::set_crystal_cell(len, ang, c);
    return c;
}

using key3 = std::array<int, 3>;

inline key3 key(const refl::vec3_i& h) { return {h(1), h(2), h(3)}; }

// The reflections equivalent to h under the point group of g, and with
// Friedel's law (laue) their negatives.
inline std::set<key3> orbit_of(const refl::vec3_i& h, const symm::space_group_type& g, bool laue) {
    std::set<key3> o;
    const long n = g.centred != 1 ? 2L * g.numops : g.numops;
    for (long i = 1; i <= n; ++i) {
        const refl::vec3_i k = refl::hr_i(h, g.operators(i).rot);
        o.insert(key(k));
        if (laue) o.insert({-k(1), -k(2), -k(3)});
    }
    return o;
}

} // namespace krsl_test
