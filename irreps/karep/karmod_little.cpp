// karep_proc: the little group G_k of a propagation vector and a choice of
// its generators such that every step of the generation is a normal
// extension of prime index (two-fold axes along the basis vectors first,
// then three-fold rotations, the other two-fold rotations, the remaining
// proper rotations, and one improper generator last).
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace karep_proc {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
namespace pvec = krsl_propagation_vectors;

namespace {

// k R - k is a vector of the reciprocal lattice of the conventional lattice
// with the centring of the lattice symbol (upper case, family and centring
// letter).
bool leaves_k_invariant(const op_matrix& op, const vec3_sp& k, std::string_view lattice) {
    vec3_sp n;
    for (long j = 1; j <= 3; ++j) {
        float d = -k(j);
        for (long i = 1; i <= 3; ++i) d += static_cast<float>(op(i, j)) * k(i);
        const float nj = std::round(d);
        if (std::fabs(d - nj) >= 0.0001f) return false;
        n(j) = nj;
    }
    // The integer vector must also belong to the reciprocal lattice of the
    // centred lattice.
    const char letter = lattice.size() >= 2 ? lattice[1] : ' ';
    if (lattice.substr(0, 2) == "HR") return pvec::k_equiv(n, vec3_sp{0.0f, 0.0f, 0.0f}, "R");
    switch (letter) {
    case 'A': case 'B': case 'C': case 'I': case 'F':
        return pvec::k_equiv(n, vec3_sp{0.0f, 0.0f, 0.0f}, std::string_view(&letter, 1));
    default:
        return true;
    }
}

int det3(const op_matrix& m) {
    return m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) - m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
           m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
}

} // namespace

void operator_text(const op_matrix& m, text_out text) {
    krsl_math_3d::mat3_i rot;
    vec3_sp tr;
    for (long r = 1; r <= 3; ++r) {
        for (long c = 1; c <= 3; ++c) rot(r, c) = m(r, c);
        tr(r) = static_cast<float>(m(r, 4)) / 24.0f;
    }
    symm::get_symsymbi(rot, tr, text);
}

bool little_group(int lun, std::string_view lattice, std::string_view label, const vec3_sp& k, int order,
                  const op_table_type& sup, fixed_array1<int, 1, max_gk_generators + 1>& igb, int& ngen,
                  int& n_inv, int& ongb, int& improper, op_table_type& sub) {
    init_err_karep();
    op_table_type tmp;
    // Flags of each candidate: 1 diagonal, 2 trace zero, 3 two-fold,
    // 4 available, 5 proper.
    fixed_array2<bool, 5, max_ops> sfl;
    igb.fill(0);
    igb(1) = 1;
    set_identity(tmp(1));
    sfl(1, 1) = true;
    sfl(5, 1) = true;
    const std::string lab(ktr::substr(label, 1, 2));
    ktr::write_fmt(lun, "(2a,/)", " THE GENERATORS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT ", lab);
    n_inv = 1;
    if (order < 1 || order > max_ops) {
        set_err_karep(" => The coset table holds " + std::to_string(order) + " operators; at most 48 are handled");
        return false;
    }
    for (int op = 2; op <= order; ++op) {
        const op_matrix& m = sup(op);
        if (!leaves_k_invariant(m, k, lattice)) continue;
        const int c = ++n_inv;
        tmp(c) = m;
        bool diag = true;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j)
                if (i != j && m(i, j) != 0) diag = false;
        const int tr = m(1, 1) + m(2, 2) + m(3, 3);
        const int det = det3(m);
        sfl(1, c) = diag;
        sfl(2, c) = tr == 0;
        sfl(3, c) = det == 1 && tr == -1;
        sfl(4, c) = true;
        sfl(5, c) = det > 0;
        if (tr == -3 && det == -1) improper = c;
    }

    ngen = 0;
    int next = 2;
    int start = 2;
    auto take = [&](int c) {
        if (ngen >= max_gk_generators) {
            set_err_karep(" => The little group needs more than 5 generators");
            return false;
        }
        const int old = next;
        if (!gener(tmp, c, sub, next, start)) return false;
        for (int o = 2; o <= n_inv; ++o)
            for (int s = old - 1; s <= next - 1; ++s)
                if (equal(3, tmp, o, sub, s)) sfl(4, o) = false;
        ++ngen;
        igb(ngen + 1) = old;
        start = next;
        return true;
    };
    for (long p = 1; p <= 4; ++p)
        for (int c = 2; c <= n_inv; ++c)
            if (sfl(p, c) && sfl(4, c) && sfl(5, c) && !take(c)) return false;

    if (next - 1 != n_inv) {
        int chosen = 0;
        if (improper > 0) {
            chosen = improper;
        } else {
            for (long p = 1; p <= 4 && chosen == 0; ++p)
                for (int c = 2; c <= n_inv && chosen == 0; ++c)
                    if (sfl(p, c) && sfl(4, c)) chosen = c;
            improper = chosen;
        }
        if (chosen > 0 && !take(chosen)) return false;
    }
    if (next - 1 != n_inv) {
        set_err_karep(" => The generators chosen give " + std::to_string(next - 1) + " of the " +
                      std::to_string(n_inv) + " operators of the little group");
        return false;
    }

    ongb = ngen;
    if (ongb == 0) {
        igb(2) = 1;
        ngen = 1;
    }

    if (ngen > 1)
        ktr::write_fmt(lun, "(2a,i1,a,/)", " The little group can ", "be generated from the following ", ngen,
                       " elements:-");
    else
        ktr::write_fmt(lun, "(2a,/)", " The little group can be ", "generated from the following elements: ");
    for (int g = 1; g <= ngen; ++g) {
        fstring<50> text;
        operator_text(sub(igb(g + 1)), text);
        ktr::write_fmt(lun, "(a,i1,a,a)", "  => GENk(", g, "): ", text.trimmed());
    }
    return true;
}

} // namespace karep_proc
