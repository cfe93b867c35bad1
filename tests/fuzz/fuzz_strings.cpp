// Words and substitutions on texts of the input: cutst, getword,
// sstring_replace, string_count, get_substring_positions, get_separator_pos,
// pack_string, strip_string and the file-name parts.
#include <cstdlib>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_string_utilities;

// Takes a case number, a length and three texts off the input, in that order, and runs one group
// of text routines on them. Strings sized beforehand serve as output fields of fixed length, so
// the checks are mainly that a call kept the size and set its counters; a failed check aborts.
// Reordering the reads would change what a saved input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned what = in.small(5);
    const unsigned n1 = in.small(20);
    const std::string pattern = in.text(64);
    const std::string repl = in.text(64);
    std::string text = in.text(4096);
    init_err_string();
    switch (what) {
    case 0: {
        std::string line = text;
        std::string word(n1, ' ');
        int nl1 = -1, nl2 = -1;
        cutst(line, &nl1, word, &nl2);
        if (line.size() != text.size() || word.size() != n1) std::abort();
        // Both counters start at -1, so one left unset aborts here too. nl1 may equal the line
        // length: for 12 characters, 12 passes and 13 does not.
        if (nl1 < 0 || nl1 > static_cast<int>(line.size()) || nl2 < 0) std::abort();
        fstring<10> f;
        f = text;
        fstring<3> w3;
        cutst(f, nl1, w3, nl2);
        break;
    }
    case 1: {
        std::vector<std::string> dire(n1, std::string(in.small(12), ' '));
        int nd = -1;
        getword(text, dire, nd);
        // One more than the room is accepted: with n1 = 3, nd = 4 passes and 5 aborts.
        if (nd < 0 || nd > static_cast<int>(n1) + 1) std::abort();
        std::vector<fstring<5>> d5(n1);
        getword(text, d5, nd);
        break;
    }
    case 2: {
        std::string warning(in.small(80), ' ');
        // The call edits text in place, so its length has to be taken first.
        const std::size_t len = text.size();
        sstring_replace(text, pattern, repl, warning);
        if (text.size() != len) std::abort();
        fstring<40> f;
        // The pattern goes in front so that a short one is sure to occur in the field.
        f = pattern + text;
        fstring<30> w;
        sstring_replace(f, pattern, repl, w);
        break;
    }
    case 3: {
        (void)string_count(text, pattern);
        std::vector<int> pos(n1);
        int n = -1;
        get_substring_positions(text, pattern, pos, n);
        if (n < 0) std::abort();
        get_separator_pos(text, pattern, pos, n);
        if (n < 0) std::abort();
        break;
    }
    case 4: {
        std::string p = pack_string(text);
        std::string s = strip_string(text, pattern);
        std::string u = u_case(text), l = l_case(text);
        if (u.size() != text.size() || l.size() != text.size()) std::abort();
        (void)p;
        (void)s;
        break;
    }
    default: {
        // n1 can be 0, which makes all three output fields empty.
        std::string b(n1, ' '), d(n1, ' '), e(n1, ' ');
        get_basename(text, pattern, b);
        get_dirname(text, d);
        get_extension(text, e, in.flag());
        if (b.size() != n1 || d.size() != n1 || e.size() != n1) std::abort();
        break;
    }
    }
    return 0;
}
