// krsl_io_formats: the operators of a magnetic space group read from a file
// (listed in any order, centring and anti-centring translations among them)
// brought to the library's canonical form: the identity first, an inversion
// combined with time inversion second when the group has one, the pure
// translations taken out into the centring and anti-centring tables, the
// centre of inversion classified, the list reduced to one operator per coset
// and rebuilt in a fixed order with fresh operator texts.
//
// Time inversion alone (1', the identity rotation with zero translation
// combined with time inversion) is the anti-translation (0, 0, 0) of a grey
// group: it goes to the anti-centring table like any other anti-translation,
// the identity of operator 1 being the one without time inversion, and the
// group is of magnetic type 2.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "math/KRSL_Math_General_Basic.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::mat3_i;
using krsl_text_records::format;

namespace {

// The texts of the centre classification, indexed like the centring code.
constexpr const char* centro[] = {"Centric (-1 not at origin)", "Acentric", "Centric (-1 at origin)"};

// Room of the work tables of pure translations.
constexpr int max_translations = 192;

float tr_sum(const vec3_sp& t) { return std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)); }
bool zero_tr(const vec3_sp& t) { return tr_sum(t) < 1.0e-4f; }

bool identity_rot(const mat3_i& r) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (r(i, j) != (i == j ? 1 : 0)) return false;
    return true;
}
bool minus_identity_rot(const mat3_i& r) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (r(i, j) != (i == j ? -1 : 0)) return false;
    return true;
}
bool opposite_rot(const mat3_i& a, const mat3_i& b) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (a(i, j) + b(i, j) != 0) return false;
    return true;
}

int sign_of(float phase) { return static_cast<int>(std::lround(phase)); }

// One operator with both parts and both texts.
struct full_op {
    symm::sym_oper_type op;
    symm::msym_oper_type mop;
    fstring<40> symb;
    fstring<40> msymb;
};

full_op get_op(const magnetic_space_group_type& g, long k) {
    return {g.operators(k), g.moment_operators(k), g.operator_symbols(k), g.moment_operator_symbols(k)};
}
void put_op(magnetic_space_group_type& g, long k, const full_op& o) {
    g.operators(k) = o.op;
    g.moment_operators(k) = o.mop;
    g.operator_symbols(k) = o.symb;
    g.moment_operator_symbols(k) = o.msymb;
}

// v is integral or an integral vector away from one of the translations.
bool in_table(const vec3_sp& v, const std::vector<vec3_sp>& table) {
    const int n = static_cast<int>(table.size());
    krsl_text_records::array2<float> m("translations");
    m.allocate(1, 3, 1, std::max(n, 1), 0.0f);
    for (int k = 1; k <= n; ++k)
        for (long i = 1; i <= 3; ++i) m(i, k) = table[static_cast<std::size_t>(k - 1)](i);
    int at = 0;
    return symm::is_lattice_vec(v, m, n, at);
}

vec3_sp reduced(const vec3_sp& t) { return krsl_math_general::modulo_lat(t); }

} // namespace

void cleanup_symmetry_operators(magnetic_space_group_type& mgp) {
    const int multip = mgp.multiplicity;
    if (multip < 1 || mgp.operators.size() < multip || mgp.moment_operators.size() < multip ||
        mgp.operator_symbols.size() < multip || mgp.moment_operator_symbols.size() < multip) {
        set_err_form("The identity operator is not provided in the mCIF file");
        return;
    }
    mgp.magnetic_type = 1;
    int coset = 1;

    // Sort by the sum of the translation components (a stable sort: equal
    // sums keep the order of the file).
    {
        std::vector<full_op> ops;
        for (long k = 1; k <= multip; ++k) ops.push_back(get_op(mgp, k));
        std::stable_sort(ops.begin(), ops.end(),
                         [](const full_op& a, const full_op& b) { return tr_sum(a.op.tr) < tr_sum(b.op.tr); });
        for (long k = 1; k <= multip; ++k) put_op(mgp, k, ops[static_cast<std::size_t>(k - 1)]);
    }

    // The identity first: identity rotation, zero translation, no time
    // inversion (1' is an anti-translation, never operator 1).
    auto is_identity_op = [&](long k) {
        return identity_rot(mgp.operators(k).rot) && zero_tr(mgp.operators(k).tr) && sign_of(mgp.moment_operators(k).phase) > 0;
    };
    if (!is_identity_op(1)) {
        long found = 0;
        for (long k = 2; k <= multip && found == 0; ++k)
            if (is_identity_op(k)) found = k;
        if (found == 0) {
            set_err_form("The identity operator is not provided in the mCIF file");
            return;
        }
        put_op(mgp, found, get_op(mgp, 1));
        full_op e;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) {
                e.op.rot(i, j) = i == j ? 1 : 0;
                e.mop.rotation(i, j) = i == j ? 1 : 0;
            }
        e.op.tr.fill(0.0f);
        e.mop.phase = 1.0f;
        e.symb = "x,y,z";
        e.msymb = "mx,my,mz";
        put_op(mgp, 1, e);
    }
    // An inversion with time inversion at the origin second.
    for (long k = 2; k <= multip; ++k) {
        if (!minus_identity_rot(mgp.operators(k).rot) || !zero_tr(mgp.operators(k).tr) ||
            mgp.moment_operators(k).phase >= 0.0f)
            continue;
        if (k != 2 && multip >= 2) {
            put_op(mgp, k, get_op(mgp, 2));
            full_op e;
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) {
                    e.op.rot(i, j) = i == j ? -1 : 0;
                    e.mop.rotation(i, j) = i == j ? -1 : 0;
                }
            e.op.tr.fill(0.0f);
            e.mop.phase = -1.0f;
            e.symb = "-x,-y,-z";
            e.msymb = "-mx,-my,-mz";
            put_op(mgp, 2, e);
        }
        break;
    }
    init_err_form();

    // Pure translations out of the list.
    std::vector<bool> kept(static_cast<std::size_t>(multip) + 1, true);
    std::vector<vec3_sp> lat_tr, alat_tr;
    bool grey = false;
    for (long k = 2; k <= multip; ++k) {
        const int s = sign_of(mgp.moment_operators(k).phase);
        if (s < 0) mgp.magnetic_type = 3;
        if (!identity_rot(mgp.operators(k).rot)) continue;
        kept[static_cast<std::size_t>(k)] = false;
        std::vector<vec3_sp>& table = s == 1 ? lat_tr : alat_tr;
        if (static_cast<int>(table.size()) >= max_translations) {
            set_err_form(format("(a,i0,a)", "More than ", max_translations,
                                s == 1 ? " centring translations in the operator list"
                                       : " anti-centring translations in the operator list"));
            return;
        }
        table.push_back(mgp.operators(k).tr);
        if (s != 1 && zero_tr(mgp.operators(k).tr)) grey = true;
    }
    const int n_lat = static_cast<int>(lat_tr.size());
    const int n_alat = static_cast<int>(alat_tr.size());
    mgp.centring_count = n_lat + 1;
    mgp.centring_vectors.deallocate();
    mgp.centring_vectors.allocate(1, 3, 1, n_lat + 1, 0.0f);
    for (int k = 1; k <= n_lat; ++k)
        for (long i = 1; i <= 3; ++i) mgp.centring_vectors(i, k + 1) = lat_tr[static_cast<std::size_t>(k - 1)](i);
    if (n_alat > 0) {
        mgp.magnetic_type = grey ? 2 : 4;
        mgp.anti_translation_count = n_alat;
        mgp.anti_translations.deallocate();
        mgp.anti_translations.allocate(1, 3, 1, n_alat, 0.0f);
        for (int k = 1; k <= n_alat; ++k)
            for (long i = 1; i <= 3; ++i) mgp.anti_translations(i, k) = alat_tr[static_cast<std::size_t>(k - 1)](i);
    }
    auto centring_or_anti = [&](const vec3_sp& v) { return in_table(v, lat_tr) || in_table(v, alat_tr); };

    // Inversions: the reference one, and whether one sits at the origin.
    long ref = 0;
    bool at_origin = false;
    std::vector<long> inv, tinv;
    for (long k = 2; k <= multip; ++k) {
        if (!minus_identity_rot(mgp.operators(k).rot)) continue;
        (sign_of(mgp.moment_operators(k).phase) == 1 ? inv : tinv).push_back(k);
    }
    if (!inv.empty()) ref = inv.front();
    for (const long k : inv)
        if (zero_tr(mgp.operators(k).tr)) {
            ref = k;
            at_origin = true;
            coset = 2;
            kept[static_cast<std::size_t>(k)] = false;
            break;
        }
    // A time-inverted inversion that is the reference one shifted by a
    // centring or anti-centring translation stands for nothing new; at the
    // origin of a grey group it is the reference inversion times 1'.
    for (const long k : tinv) {
        const vec3_sp& t = mgp.operators(k).tr;
        if ((!zero_tr(t) && centring_or_anti(t)) || (zero_tr(t) && grey && at_origin)) kept[static_cast<std::size_t>(k)] = false;
    }
    vec3_sp ref_tr;
    ref_tr.fill(0.0f);
    if (ref > 0) ref_tr = mgp.operators(ref).tr;

    // One representative per coset.
    for (long m = 2; m <= multip - 1; ++m)
        for (long n = m + 1; n <= multip; ++n) {
            if (!kept[static_cast<std::size_t>(n)]) continue;
            const auto& rm = mgp.operators(m).rot;
            const auto& rn = mgp.operators(n).rot;
            vec3_sp d;
            for (long i = 1; i <= 3; ++i) d(i) = mgp.operators(n).tr(i) - mgp.operators(m).tr(i);
            if (rm == rn && centring_or_anti(d)) {
                kept[static_cast<std::size_t>(n)] = false;
            } else if (at_origin && opposite_rot(rm, rn)) {
                vec3_sp v;
                for (long i = 1; i <= 3; ++i) v(i) = ref_tr(i) - mgp.operators(n).tr(i) - mgp.operators(m).tr(i);
                const bool same = sign_of(mgp.moment_operators(m).phase) == sign_of(mgp.moment_operators(n).phase);
                if ((same && in_table(v, lat_tr)) || (!same && in_table(v, alat_tr))) kept[static_cast<std::size_t>(n)] = false;
            }
        }
    std::vector<full_op> reps;
    for (long k = 1; k <= multip; ++k)
        if (kept[static_cast<std::size_t>(k)]) reps.push_back(get_op(mgp, k));
    const int ng = static_cast<int>(reps.size());
    const int expected = (n_lat + n_alat + 1) * coset * ng;
    if (expected != multip) {
        set_err_form(format("(a,i4,a,i4)", " Warning! Multip=", multip, " Calculated Multip: ", expected));
        return;
    }

    // Rebuilt: the reduced set, its inverted copies, the anti-centring
    // blocks, the centring blocks.
    std::vector<full_op> list = reps;
    mgp.reduced_count = ng;
    mgp.centre.fill(0.0f);
    if (at_origin) {
        mgp.centring_code = 2;
        mgp.centrosymmetry = centro[2];
        for (int j = 0; j < ng; ++j) {
            full_op o = reps[static_cast<std::size_t>(j)];
            vec3_sp t;
            for (long i = 1; i <= 3; ++i) {
                for (long l = 1; l <= 3; ++l) o.op.rot(i, l) = -reps[static_cast<std::size_t>(j)].op.rot(i, l);
                t(i) = -reps[static_cast<std::size_t>(j)].op.tr(i);
            }
            o.op.tr = reduced(t);
            list.push_back(o);
        }
    } else if (ref > 0) {
        mgp.centring_code = 0;
        mgp.centrosymmetry = centro[0];
        for (long i = 1; i <= 3; ++i) mgp.centre(i) = 0.5f * ref_tr(i);
    } else {
        mgp.centring_code = 1;
        mgp.centrosymmetry = centro[1];
    }
    const std::size_t c = list.size();
    for (const vec3_sp& a : alat_tr)
        for (std::size_t j = 0; j < c; ++j) {
            full_op o = list[j];
            vec3_sp t;
            for (long i = 1; i <= 3; ++i) t(i) = list[j].op.tr(i) + a(i);
            o.op.tr = reduced(t);
            for (long i = 1; i <= 3; ++i)
                for (long l = 1; l <= 3; ++l) o.mop.rotation(i, l) = -list[j].mop.rotation(i, l);
            o.mop.phase = -list[j].mop.phase;
            list.push_back(o);
        }
    for (const vec3_sp& a : lat_tr)
        for (std::size_t j = 0; j < c; ++j) {
            full_op o = list[j];
            vec3_sp t;
            for (long i = 1; i <= 3; ++i) t(i) = list[j].op.tr(i) + a(i);
            o.op.tr = reduced(t);
            list.push_back(o);
        }
    if (static_cast<int>(list.size()) != multip) {
        set_err_form(format("(a,i3,a,i3)", " => Problem! the multiplicity ", multip, " has not been recovered, value of ng=",
                            static_cast<int>(list.size())));
        return;
    }
    // Fresh texts: the coordinate part and the moment part of each operator.
    for (long k = 1; k <= multip; ++k) {
        full_op& o = list[static_cast<std::size_t>(k - 1)];
        fstring<120> text;
        symm::get_shubnikov_operator_symbol(o.op.rot, o.mop.rotation, o.op.tr, text, true);
        const std::string s = krsl_text_records::trim(krsl_text_records::adjustl(text.view()));
        const std::size_t b = s.find(' ');
        o.symb = s.substr(0, b);
        std::string rest = b == std::string::npos ? std::string() : krsl_text_records::adjustl(s.substr(b + 1));
        o.msymb = rest.substr(0, rest.find(' '));
        put_op(mgp, k, o);
    }
    mgp.moment_form_symbols = true;
}

} // namespace krsl_io_formats
