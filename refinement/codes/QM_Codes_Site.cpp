// Site constraints on atom positions: the operators of an atom's site
// stabiliser, rendered as the locations of their symmetry elements
// ("x,1/4,z", "x,-x,z", "x,2x,z"), say which coordinates are fixed and
// which follow another one (International Tables A, the coordinate
// triplets of the Wyckoff positions).
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Stabiliser.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace {

// The code string of one coordinate from one location component: only the
// letters, the signs and the factors 2 count ("-x+1/2" -> "-x", "2x" stays,
// a number alone fixes the coordinate).
std::string reduced_component(std::string c) {
    for (char& ch : c)
        if (ch != ' ' && ch != 'x' && ch != 'y' && ch != 'z' && ch != '-' && ch != '2') ch = ' ';
    if (c.find_first_of("xyz") == std::string::npos) return "  0";
    const auto drop_if_last = [&](char ch) {
        const std::size_t first = c.find(ch);
        const std::size_t last = c.find_last_not_of(' ');
        if (first != std::string::npos && first == last) c[first] = ' ';
    };
    drop_if_last('2');
    drop_if_last('-');
    std::string packed;
    for (char ch : c)
        if (ch != ' ') packed += ch; // left-justified; blanks inside carry no meaning
    packed = packed.substr(0, 3);
    return std::string(3 - packed.size(), ' ') + packed;
}

bool one_of(const std::string& s, std::initializer_list<const char*> set) {
    for (const char* t : set)
        if (s == t) return true;
    return false;
}

// The three location components of a symmetry-element text: after the
// optional direction in parentheses and the blank that follows the element
// name, split at the commas.
void location_components(std::string_view text, std::string comp[3]) {
    const std::size_t k1 = text.find(')');
    const std::size_t from = k1 == std::string_view::npos ? 0 : k1;
    std::size_t s = text.find(' ', from);
    if (s == std::string_view::npos) s = from;
    const std::size_t c1 = text.find(',', from);
    const std::size_t c2 = c1 == std::string_view::npos ? std::string_view::npos : text.find(',', c1 + 1);
    const auto part = [&](std::size_t a, std::size_t b) {
        if (a >= text.size() || b <= a) return std::string();
        return std::string(text.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    };
    comp[0] = part(s + 1, c1);
    comp[1] = c1 == std::string_view::npos ? std::string() : part(c1 + 1, c2);
    comp[2] = c2 == std::string_view::npos ? std::string() : part(c2 + 1, std::string_view::npos);
    for (int i = 0; i < 3; ++i) comp[i] = comp[i].substr(0, 10);
}


// The position constraints in a space group or in a magnetic group (whose
// crystallographic operators stand for it; time inversion plays no role).
template <class Group>
void atompos_constraints(const krsl_math_3d::vec3_sp& x, const Group& spg, int& maxcode, krsl_math_3d::vec3_sp& codes,
                         const int* order, const int* ptr, const float* atr, const int* unit) {
    const krsl_math_3d::vec3_sp xr = site_detail::reduced_position(x);
    const site_detail::stabiliser_type stab = site_detail::site_stabiliser(xr, spg, order, ptr, atr);
    const int n = stab.order;

    float num[3], mul[3];
    const float given[3] = {codes(1), codes(2), codes(3)};
    site_detail::split_site_codes(given, 3, num, mul, maxcode, 0.001f);

    std::string ssymb[3] = {"  x", "  y", "  z"};
    if (unit != nullptr) {
        ktr::write_line(*unit, "");
        ktr::write_fmt(*unit, "(a,3f10.5)", " => Atom Position:", xr(1), xr(2), xr(3));
        if (n > 1) ktr::write_line(*unit, " => List of symmetry element of the stabilizer without identity:");
    }
    const auto operator_line = [&](int k, std::string_view triplet, std::string_view element) {
        if (unit == nullptr) return;
        ktr::write_fmt(*unit, "(a,i2,a,t20,a,t55,a,t90,a,3(a,a))", "     Operator ", k, ": ", triplet, element,
                       "  ssymb:", ssymb[0], "  ", ssymb[1], "  ", ssymb[2], "  ");
    };
    if (n < 2) {
        ssymb[0] = "  a";
        ssymb[1] = "  b";
        ssymb[2] = "  c";
    }
    for (int k = 2; k <= n; ++k) {
        const symm::sym_oper_type* opp = site_detail::group_operator(spg, stab.ops(k));
        if (opp == nullptr) continue;
        const symm::sym_oper_type& op = *opp;
        krsl_math_3d::mat3_i rot;
        krsl_math_3d::vec3_sp t;
        for (long i = 1; i <= 3; ++i) {
            for (long j = 1; j <= 3; ++j) rot(i, j) = op.rot(i, j);
            t(i) = op.tr(i) + stab.trans(i, k);
        }
        ktr::fstring<80> triplet, element;
        symm::get_symsymbi(rot, t, triplet);
        symm::symmetry_symbol_xyz(ktr::trim_view(triplet.view()), element);
        const std::string_view triplet_text = ktr::trim_view(triplet.view());
        std::string_view location = ktr::trim_view(element.view());
        if (const std::size_t semi = location.find(';'); semi != std::string_view::npos) {
            krsl_math_3d::mat3_i r2;
            krsl_math_3d::vec3_sp point;
            const std::string rest(location.substr(semi + 1));
            symm::read_xsym(rest, 1, r2, &point, false);
            if (std::fabs(xr(1) - point(1)) + std::fabs(xr(2) - point(2)) + std::fabs(xr(3) - point(3)) < 0.001f) {
                ssymb[0] = ssymb[1] = ssymb[2] = "  0";
                operator_line(k, triplet_text, ktr::trim_view(element.view()));
                continue;
            }
            location = location.substr(0, semi);
        }
        std::string comp[3];
        location_components(location, comp);
        std::string r[3];
        for (int i = 0; i < 3; ++i) r[i] = reduced_component(comp[i]);
        // A fixed coordinate stays fixed; a tied form, once found, stays.  A
        // coordinate that one element leaves free may still be tied by
        // another (at 0,y,-y of m-3m the mirror 0,y,z leaves z free, the
        // mirror x,y,-y ties it to y): the free form gives way to a tie.
        for (int i = 0; i < 3; ++i)
            if (r[i] == "  0") ssymb[i] = "  0";
        const auto ties = [](const std::string& c, const char* leading) {
            return c.find_first_of(leading) != std::string::npos;
        };
        if (!one_of(ssymb[0], {"  0", "  a"})) ssymb[0] = r[0];
        if (!one_of(ssymb[1], {"  0", "  a", "  b", " -a", " 2a"}) || (ssymb[1] == "  b" && ties(r[1], "x")))
            ssymb[1] = r[1];
        if (!one_of(ssymb[2], {"  0", "  a", "  b", "  c", " 2a", " 2b", " -a", " -b"}) ||
            (ssymb[2] == "  c" && ties(r[2], "xy")))
            ssymb[2] = r[2];
        for (auto& s : ssymb) {
            if (s[2] == 'x') s[2] = 'a';
            else if (s[2] == 'y') s[2] = 'b';
            else if (s[2] == 'z') s[2] = 'c';
        }
        operator_line(k, triplet_text, ktr::trim_view(element.view()));
    }

    for (int i = 0; i < 3; ++i)
        if (ssymb[i] == "  0") num[i] = mul[i] = 0.0f;
    const auto has = [](const std::string& s, const char* t) { return s.find(t) != std::string::npos; };
    if (has(ssymb[0], "a")) {
        for (int i = 1; i <= 2; ++i) {
            if (has(ssymb[i], "-a")) {
                num[i] = num[0];
                mul[i] = -mul[0];
            } else if (has(ssymb[i], "a")) {
                num[i] = num[0];
                mul[i] = mul[0];
                if (has(ssymb[i], "2")) mul[i] = 2.0f * mul[0];
                else if (has(ssymb[0], "2")) mul[i] = 0.5f * mul[0];
            }
        }
    }
    // z follows y wherever the site ties them (x,y,y; 0,y,-y; x,y,-y), also
    // when x is free: otherwise z would refine on its own and break the site
    // symmetry.
    if (has(ssymb[1], "b") && has(ssymb[2], "b") && !has(ssymb[2], "a")) {
        num[2] = num[1];
        if (ssymb[2] == ssymb[1]) mul[2] = mul[1];
        else if ((ssymb[2] == " -b" && ssymb[1] == "  b") || (ssymb[2] == "  b" && ssymb[1] == " -b"))
            mul[2] = -mul[1];
    }
    for (int i = 0; i < 3; ++i)
        codes(i + 1) = std::fabs(mul[i]) < 0.001f ? 0.0f
                                                  : (mul[i] < 0.0f ? -1.0f : 1.0f) * (10.0f * num[i] + std::fabs(mul[i]));
    if (unit != nullptr) {
        ktr::write_fmt(*unit, "(a,3f10.4)", "     Codes positions: ", codes(1), codes(2), codes(3));
        ktr::write_line(*unit, "     Codes   string : ( " + ssymb[0] + ssymb[1] + ssymb[2] + " )");
        ktr::write_line(*unit, "     End of calculation of symmetry constraints in atom positions ");
        ktr::write_line(*unit, "");
    }
}

} // namespace

void get_atompos_ctr(const krsl_math_3d::vec3_sp& x, const symm::space_group_type& spg, int& maxcode,
                     krsl_math_3d::vec3_sp& codes, const int* order, const int* ptr, const float* atr,
                     const int* unit) {
    atompos_constraints(x, spg, maxcode, codes, order, ptr, atr, unit);
}

void get_matompos_ctr(const krsl_math_3d::vec3_sp& x, const symm::magnetic_space_group_type& mspg, int& maxcode,
                      krsl_math_3d::vec3_sp& codes, const int* order, const int* ptr, const float* atr,
                      const int* unit) {
    atompos_constraints(x, mspg, maxcode, codes, order, ptr, atr, unit);
}


} // namespace quelmark_codes
