// quelmark_codes: the links between named parameters of the COMMANDS lines.
// EQUAL ties further values to the parameter of a first one with given
// multipliers, MVARY gives each named value a parameter of its own, MFIX
// fixes the named values.  Values are named by their printable parameter
// names (quelmark_names_mod); a name that no value of the run carries stops
// the run with its line.  These lines act with and without
// automatic numbering.
#include <cmath>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Instructions.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "codes/QM_Names.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {

using indices_type = ktr::fixed_array1<int, 1, 6>;

// The words of the line being applied (nams_param) and what its names
// resolve to (iv1 the first name of an EQUAL line, iv2 the others).  A word
// holds a whole parameter name (50 characters, as nampar): names run past
// 20 characters (a slot of further parameters in pattern 12 and above), and
// such a name cut to 20 would name another pattern's value ("..._pat12" read
// as "..._pat1").
struct link_scratch_type {
    ktr::fixed_array1<ktr::fstring<50>, 1, max_instruction_words> nams_param;
    indices_type iv1, iv2;
};

float linked_code(int number, float m) {
    const float c = 10.0f * static_cast<float>(number) + std::fabs(m);
    return m < 0.0f ? -c : c;
}

// Gives a value the code of a link, with the line a refusal of that code
// names (0: none) and the code written there (see
// quelmark_inout::note_value_line).
void set_code(float& c, float code, const quelmark_inout::value_origin_type& from = {}) {
    c = code;
    quelmark_inout::note_value_line(c, from.line, from.written);
}

// The component (1 .. 3) a propagation-vector name names, 0 for none.
int vector_component(std::string_view name) {
    if (name.find("Kx") != std::string_view::npos) return 1;
    if (name.find("Ky") != std::string_view::npos) return 2;
    if (name.find("Kz") != std::string_view::npos) return 3;
    return 0;
}

// Resolves a name into iv.  A name that no value of the run carries is an
// error of the control file: the constraint it asks for cannot be applied,
// and a refinement without it would not be the one the user set up, so the
// run stops with the name, the phase and the instruction line.
bool resolve(int iph, std::string_view line, std::string_view name, indices_type& iv, const int* phase) {
    int ier = 0;
    quelmark_names_mod::get_indices_from_name(ktr::trim(name), iv, ier, phase);
    if (ier == 0 && iv(1) >= 1 && iv(1) <= 4) return true;
    quelmark_inout::stop_cond(ktr::format("(a,a,a,i0,a,a,a)", " => E R R O R: the name ", ktr::trim(name),
                                          " is not a refinable value of the run (phase ", iph,
                                          ", instruction line '", ktr::trim(line), "')"),
                              1);
    return false;
}

// The code a resolved name addresses; component is that of a vector name.
float* addressed(const indices_type& iv, std::string_view name) {
    switch (iv(1)) {
    case 1: return &aglb(iv(2), iv(6));
    case 2: return &a(iv(3), iv(2));
    case 3: return &apar(iv(5), iv(2), iv(6));
    case 4: {
        const int c = vector_component(name);
        return c == 0 ? nullptr : &avk(iv(5), iv(4), c);
    }
    default: return nullptr;
    }
}

bool present(const indices_type& iv) { return iv(1) != 3 || jcontr(iv(5), iv(6)) != 0; }

bool read_multiplier(std::string_view word, float& m) { return ktr::read_free(ktr::trim(word), m) == 0; }

void equal_line(int iph, std::string_view line, int w, link_scratch_type& k) {
    auto& nams_param = k.nams_param;
    auto& iv1 = k.iv1;
    auto& iv2 = k.iv2;
    if (w < 3) return;
    const std::string_view name1 = nams_param(1).view();
    if (!resolve(iph, line, name1, iv1, nullptr)) return;
    float* c1 = addressed(iv1, name1);
    if (c1 == nullptr) return;
    if (present(iv1)) {
        if (iv1(1) != 4 && *c1 <= 0.0f) {
            set_code(*c1, linked_code(++maximum_lcode, 1.0f));
        } else if (*c1 > 0.001f && code_number(*c1) == 0) {
            // A bare multiplier (a value a VARY instruction refines, not yet
            // numbered): tied to it as it is, the other values would carry
            // bare multipliers too and each get a parameter of its own.  It
            // takes its parameter now, with the multiplier the automatic
            // numbering would give it.
            set_code(*c1, linked_code(++maximum_lcode, *c1 > 1.001f ? *c1 - 1.0f : *c1));
        }
    }
    if (std::lround(*c1) == 0) return;
    const int nf = code_number(*c1);
    // (a tied value's code is the first one's parameter: a refusal of it
    // names the line that parameter was written on, with its code there)
    const quelmark_inout::value_origin_type first = quelmark_inout::value_origin(*c1);
    for (int j = 1; j <= (w - 1) / 2; ++j) {
        float m = 0.0f;
        if (!read_multiplier(nams_param(2 * j + 1).view(), m)) return;
        const std::string_view name = nams_param(2 * j).view();
        if (!resolve(iph, line, name, iv2, nullptr)) continue;
        float* c = addressed(iv2, name);
        if (c != nullptr && present(iv2)) set_code(*c, linked_code(nf, m), first);
    }
}

void mvary_line(int iph, std::string_view line, int w, link_scratch_type& k) {
    auto& nams_param = k.nams_param;
    auto& iv2 = k.iv2;
    if (w < 2) return;
    const int* phase = ifurt(iph) > 0 ? &iph : nullptr;
    int last = maximum_lcode;
    for (int j = 1; j <= w / 2; ++j) {
        float m = 0.0f;
        if (!read_multiplier(nams_param(2 * j).view(), m)) break;
        const std::string_view name = nams_param(2 * j - 1).view();
        if (!resolve(iph, line, name, iv2, phase)) continue;
        const int n = last + 1;
        if (iv2(1) == 3 && ifurt(iph) > 0) {
            for (int t = 1; t <= n_patt; ++t)
                if (jcontr(iv2(5), t) != 0) set_code(apar(iv2(5), iv2(2), t), linked_code(n, m));
            last = n;
        } else if (iv2(1) == 3) {
            if (present(iv2)) {
                set_code(apar(iv2(5), iv2(2), iv2(6)), linked_code(n, m));
                last = n;
            }
        } else {
            if (float* c = addressed(iv2, name)) set_code(*c, linked_code(n, m));
            last = n;
        }
    }
    maximum_lcode = last;
}

void mfix_line(int iph, std::string_view line, int w, link_scratch_type& k) {
    auto& nams_param = k.nams_param;
    auto& iv2 = k.iv2;
    const int* phase = ifurt(iph) > 0 ? &iph : nullptr;
    for (int j = 1; j <= w; ++j) {
        const std::string_view name = nams_param(j).view();
        if (!resolve(iph, line, name, iv2, phase)) continue;
        if (iv2(1) == 3 && ifurt(iph) > 0) {
            for (int t = 1; t <= n_patt; ++t) apar(iv2(5), iv2(2), t) = 0.0f;
        } else if (float* c = addressed(iv2, name)) {
            *c = 0.0f;
        }
    }
}

} // namespace

void apply_links(int iph) {
    link_scratch_type scratch;
    for (int l = 1; l <= n_cmd(iph); ++l) {
        const std::string textcom = ktr::padded(ktr::adjustl(cmd_text(l, iph).view()), 132);
        const instruction_kind kind = command_instruction(textcom);
        if (kind != instruction_kind::equal && kind != instruction_kind::mvary && kind != instruction_kind::mfix)
            continue;
        const int w = instruction_words(iph, textcom, 6, scratch.nams_param);
        if (kind == instruction_kind::equal) equal_line(iph, textcom, w, scratch);
        else if (kind == instruction_kind::mvary) mvary_line(iph, textcom, w, scratch);
        else mfix_line(iph, textcom, w, scratch);
    }
}

} // namespace quelmark_codes
