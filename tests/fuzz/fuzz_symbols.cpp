// Fractions and operator symbols from texts of the input: read_fract,
// get_num_string, get_mat_from_symb and get_transf (with the default and with
// other letters and codes), and back to text with get_symb_from_mat.
#include <cstdlib>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_string_utilities;
namespace ktr = krsl_text_records;

// Picks three letters and four codes, takes the rest of the input as the symbol and sends it
// through one parser; except in the number-list case, the parsed values then go to the routines
// that write text. Nothing compares the results, so a run fails only if a call itself does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned what = in.small(4);
    letters_type letters;
    const char* sets[] = {"xyz", "abc", "uvw", "XYZ", "x,y"};
    const char* set = sets[in.small(4)];
    // Each letter is a view of one character: with "abc", k = 2 gives "b". The set "x,y" makes the
    // second letter a comma.
    for (long k = 1; k <= 3; ++k) letters(k) = std::string_view(set + k - 1, 1);
    transf_code_type code;
    code(1) = "a";
    code(2) = "b";
    code(3) = "c";
    code(4) = in.flag() ? ";" : ",";
    // Replaces all four codes, the separator just chosen included, with arbitrary bytes.
    if (in.flag())
        for (long k = 1; k <= 4; ++k) code(k) = std::string(1, static_cast<char>(in.byte()));
    const std::string text = in.rest();
    init_err_string();
    switch (what) {
    case 0: {
        float v = 0;
        read_fract(text, v);
        std::string t(in.small(12), ' ');
        get_fraction_1dig(v, t);
        get_fraction_2dig(v, t);
        break;
    }
    case 1: {
        std::vector<float> v(3);
        get_num_string(text, v, letters);
        break;
    }
    case 2: {
        ktr::fixed_array2<float, 3, 3> mat;
        get_mat_from_symb(text, mat, letters);
        std::string symb(40, ' ');
        get_symb_from_mat(mat, symb, letters);
        break;
    }
    default: {
        ktr::fixed_array2<float, 3, 3> mat;
        std::vector<float> orig(3);
        // Case 3 leaves the codes to the default; only 4 uses those set above.
        if (what == 3) get_transf(text, mat, orig);
        else get_transf(text, mat, orig, code);
        std::string t(60, ' ');
        frac_trans_1dig(orig, t);
        frac_trans_2dig(orig, t);
        break;
    }
    }
    return 0;
}
