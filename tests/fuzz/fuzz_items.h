// Variables of every kind for the reading harnesses, and the list of items
// into which the input chooses to read.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "fuzz/fuzz_input.h"

namespace krsl_fuzz {

struct read_variables {
    int i1 = 0;
    long long i2 = 0;
    float f1 = 0;
    double d1 = 0;
    std::complex<float> c1;
    std::complex<double> c2;
    bool b1 = false;
    // texts of several lengths; s0 takes the field at its width
    std::string s0, s1 = std::string(1, ' '), s3 = std::string(3, ' '), s5 = std::string(5, ' '),
                s40 = std::string(40, ' '), s80 = std::string(80, ' ');
    krsl_text_records::fstring<1> t1;
    krsl_text_records::fstring<2> t2;
    krsl_text_records::fstring<12> t12;
    krsl_text_records::fstring<20> t20;
    std::vector<float> fv = std::vector<float>(3);
    std::vector<int> iv = std::vector<int>(4);
    std::vector<double> dv = std::vector<double>(3);
    std::vector<std::complex<float>> cv = std::vector<std::complex<float>>(2);

    // Up to max_items items chosen by the input.
    std::vector<krsl_text_records::in_item> choose(input& in, unsigned max_items) {
        using krsl_text_records::detail::in_of;
        std::vector<krsl_text_records::in_item> items;
        const unsigned n = in.small(max_items);
        for (unsigned k = 0; k < n; ++k) {
            switch (in.small(20)) {
            case 0: items.push_back(in_of(i1)); break;
            case 1: items.push_back(in_of(i2)); break;
            case 2: items.push_back(in_of(f1)); break;
            case 3: items.push_back(in_of(d1)); break;
            case 4: items.push_back(in_of(c1)); break;
            case 5: items.push_back(in_of(c2)); break;
            case 6: items.push_back(in_of(b1)); break;
            case 7: items.push_back(in_of(s0)); break;
            case 8: items.push_back(in_of(s1)); break;
            case 9: items.push_back(in_of(s3)); break;
            case 10: items.push_back(in_of(s5)); break;
            case 11: items.push_back(in_of(s40)); break;
            case 12: items.push_back(in_of(s80)); break;
            case 13: items.push_back(in_of(t1)); break;
            case 14: items.push_back(in_of(t2)); break;
            case 15: items.push_back(in_of(t12)); break;
            case 16: items.push_back(in_of(t20)); break;
            case 17: items.push_back(in_of(fv)); break;
            case 18: items.push_back(in_of(iv)); break;
            case 19: items.push_back(in_of(dv)); break;
            default: items.push_back(in_of(cv)); break;
            }
        }
        return items;
    }
    // The texts kept the lengths they were given.
    bool lengths_kept() const {
        return s1.size() == 1 && s3.size() == 3 && s5.size() == 5 && s40.size() == 40 && s80.size() == 80;
    }
};

// Up to three records of the input (texts ended by a NUL byte), the last one
// taking the rest.
inline std::vector<std::string> records(input& in) {
    std::vector<std::string> store;
    const unsigned nrec = in.small(4);
    for (unsigned k = 0; k + 1 < nrec; ++k) store.push_back(in.text(1024));
    if (nrec > 0) store.push_back(in.rest());
    return store;
}

} // namespace krsl_fuzz
