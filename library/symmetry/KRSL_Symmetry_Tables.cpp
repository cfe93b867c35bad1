// krsl_symmetry_tables: release of the run-time tables, the generator lookup
// and the Laue class of a space-group number.  The table contents are in the
// KRSL_Symmetry_Tables_Data_*.cpp units.
#include "symmetry/KRSL_Symmetry_Tables.h"

#include "strings/KRSL_String_Utilities.h"

namespace krsl_symmetry_tables {

using krsl_text_records::padded;

void init_err_symtab() { krsl_text_records::clear_error_pair(err_symtab, err_symtab_mess); }
void set_err_symtab(std::string_view message) { krsl_text_records::set_error_pair(err_symtab, err_symtab_mess, message); }

void remove_spgr_info() {
    if (spgr_info.allocated()) spgr_info.deallocate();
}

void remove_system_equiv() {
    if (system_equiv.allocated()) system_equiv.deallocate();
}

void remove_wyckoff_info() {
    if (wyckoff_info.allocated()) wyckoff_info.deallocate();
}

void get_generators(std::string_view spg, krsl_text_records::text_out genstr) {
    err_symtab = false;
    if (!it_set) set_it_gen();

    bool found = false;
    std::int32_t n = 0;
    if (krsl_text_records::read_free(spg, n) == 0) {
        // A number: out of range gives the list of entry 1 and an error.
        found = n >= 1 && n <= 230;
        genstr.assign(spg_gen(found ? n : 1).sub(12, 120));
    } else {
        // A symbol: compared over the length of spg, so that a longer text
        // must match the whole symbol and a shorter one its beginning.
        const std::string s = krsl_string_utilities::u_case(spg);
        for (long i = 1; i <= 230; ++i) {
            const std::string t = padded(krsl_string_utilities::u_case(spg_gen(i).sub(1, 10)), spg.size());
            if (t == s) {
                genstr.assign(spg_gen(i).sub(12, 120));
                found = true;
                break;
            }
        }
    }
    if (!found) {
        set_err_symtab(" Error in the symbol or number of the space group");
    }
}

krsl_text_records::fstring<5> get_laue_class(std::int32_t number) {
    long row = 1;
    if (number >= 3 && number <= 15) row = 2;
    else if (number >= 16 && number <= 74) row = 3;
    else if (number >= 75 && number <= 88) row = 4;
    else if (number >= 89 && number <= 142) row = 5;
    else if (number >= 143 && number <= 148) row = 8;
    else if (number >= 149 && number <= 167) {
        // The groups whose two-fold axes lie along the secondary directions
        // [100], [010], [110] (321, 3m1, -3m1, and the rhombohedral groups on
        // hexagonal axes) have -3m1; those with the two-fold axes along the
        // tertiary directions [1-10], [120], [210] (312, 31m, -31m) have -31m.
        switch (number) {
        case 149: case 151: case 153: case 157: case 159: case 162: case 163: row = 10; break;
        default: row = 9; break;
        }
    } else if (number >= 168 && number <= 176) row = 11;
    else if (number >= 177 && number <= 194) row = 12;
    else if (number >= 195 && number <= 206) row = 13;
    else if (number >= 207 && number <= 230) row = 14;
    return laue_class(row);
}

} // namespace krsl_symmetry_tables
