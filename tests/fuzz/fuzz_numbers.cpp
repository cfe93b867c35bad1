// Numbers in text: getnum and getnum_std on lines of the input with arrays
// of sizes chosen by the input; setnum_std and rformat of any float (NaN,
// infinities and denormals among them) into texts of several lengths.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_string_utilities;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned what = in.small(3);
    if (what == 0 || what == 1) {
        const unsigned nv = in.small(12);
        std::vector<float> v(nv), w(in.small(12));
        std::vector<int> iv(in.flag() ? nv : in.small(12));
        const std::string line = in.rest();
        int n = -7;
        init_err_string();
        if (what == 0) {
            getnum(line, v, iv, n);
        } else {
            getnum_std(line, v, w, n);
        }
        if (n < 0 && !err_string) std::abort();
        return 0;
    }
    if (what == 2) {
        const float value = in.raw<float>();
        const float sd = in.raw<float>();
        const unsigned len = in.small(40);
        std::string text(len, 'q');
        init_err_string();
        setnum_std(value, sd, text);
        if (text.size() != len) std::abort();
        const int w = static_cast<int>(in.small(45)) - 2;
        if (w >= 1 && w <= 40) {
            auto r = rformat(value, w);
            (void)r;
        }
        return 0;
    }
    // numbers given as text: any bytes through setnum_std's inverse
    const std::string line = in.rest();
    std::vector<float> v(4), w(4);
    int n = 0;
    getnum_std(line, v, w, n);
    for (int k = 0; k < n && k < 4; ++k) {
        std::string t(20, ' ');
        setnum_std(v[k], w[k], t);
        std::vector<float> v2(2), w2(2);
        int n2 = 0;
        getnum_std(t, v2, w2, n2);
    }
    return 0;
}
