// krsl_crystallographic_symmetry: operations on whole groups and pairs of
// operators: products and equivalence of operators, the multiplication table
// of a group, the intersection of groups given in one setting, the
// translationengleiche subgroups, the symmetry relations of anisotropic
// displacement parameters and the product of two operator texts.
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_text_records::text_equal;
using krsl_text_records::trim;

// ---- products and equivalence ---------------------------------------------------------------------

sym_oper_type product_symop(const sym_oper_type& a, const sym_oper_type& b) { return sym_prod(a, b, false); }

bool equiv_symop(const sym_oper_type& a, const sym_oper_type& b, std::string_view letter) {
    if (a.rot != b.rot) return false;
    const vec3_sp d{a.tr(1) - b.tr(1), a.tr(2) - b.tr(2), a.tr(3) - b.tr(3)};
    return lattice_trans(d, letter);
}

// ---- multiplication table ---------------------------------------------------------------------------

void set_spg_mult_table(const space_group_type& group, mat_view<int> table, bool full) {
    init_err_symm();
    int n = group.centred == 1 ? group.numops : 2 * group.numops;
    if (full) n = group.multiplicity;
    if (n > group.multiplicity) n = group.multiplicity;
    if (n < 0) n = 0;
    if (table.rows() < n || table.cols() < n) {
        set_err_symm(" The multiplication table of the space group needs " + std::to_string(n) + " rows and columns");
        return;
    }
    for (long i = 1; i <= table.rows(); ++i)
        for (long j = 1; j <= table.cols(); ++j) table(i, j) = 0;
    // Products are compared up to the group's own centring translations (all
    // of them, also for a non-conventional lattice), or up to integers for
    // the full table.
    const int n_lattice = full ? 0 : group.num_lat - 1;
    const cmat_view<float> centring =
        n_lattice > 0 ? cmat_view<float>(group.lattice_vectors).block(1, 3, 2, group.num_lat) : cmat_view<float>();
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            const sym_oper_type c = product_symop(group.operators(i), group.operators(j));
            int found = 0;
            for (long k = 1; k <= n && found == 0; ++k) {
                const sym_oper_type& o = group.operators(k);
                if (c.rot != o.rot) continue;
                const vec3_sp d{c.tr(1) - o.tr(1), c.tr(2) - o.tr(2), c.tr(3) - o.tr(3)};
                int at = 0;
                if (is_lattice_vec(d, centring, n_lattice, at)) found = static_cast<int>(k);
            }
            if (found == 0) {
                set_err_symm(" Problems constructing the multiplication Table of the space group: " +
                             group.hm_symbol.trimmed());
                return;
            }
            table(i, j) = found;
        }
}

// ---- intersection of groups ----------------------------------------------------------------------------

void set_intersection_spg(cvec_view<space_group_type> groups, space_group_type& result) {
    result = space_group_type{};
    init_err_symm();
    if (groups.size() < 1) {
        set_err_symm(" No space group given for the intersection");
        return;
    }
    long m = 1;
    for (long i = 2; i <= groups.size(); ++i)
        if (groups(i).multiplicity < groups(m).multiplicity) m = i;
    krsl_text_records::fixed_array1<fstring<40>, 1, max_group_operators> gen;
    gen(1) = "x,y,z";
    int count = 1;
    const space_group_type& g = groups(m);
    for (long k = 2; k <= g.multiplicity && count < max_group_operators; ++k) {
        const std::string_view candidate = g.op_symbols(k).view();
        bool everywhere = true;
        for (long other = 1; other <= groups.size() && everywhere; ++other) {
            if (other == m) continue;
            const space_group_type& h = groups(other);
            bool found = false;
            for (long j = 2; j <= h.multiplicity && !found; ++j) found = text_equal(h.op_symbols(j).view(), candidate);
            everywhere = found;
        }
        if (everywhere) gen(++count) = candidate;
    }
    set_spacegroup("", result, ctext_array_view(gen), count, "GEN");
}

// ---- translationengleiche subgroups ------------------------------------------------------------------

void get_t_subgroups(const space_group_type& grp, vec_view<space_group_type> subgroups, int& n_subgroups,
                     std::optional<mat_view<int>> membership) {
    for (long s = 1; s <= subgroups.size(); ++s) subgroups(s) = space_group_type{};
    n_subgroups = 0;
    const long capacity = subgroups.size();
    const int ng = grp.centred == 1 ? grp.numops : 2 * grp.numops;
    const bool centric = grp.centred != 1;

    // The generators of a trial: the centring translations, one or two
    // operators, and the inversion.
    static krsl_text_records::fixed_array1<fstring<40>, 1, max_lattice_points + 3> gen;
    int nc = 0;
    for (long p = 2; p <= grp.num_lat && nc < max_lattice_points; ++p) gen(++nc) = grp.op_symbols((p - 1) * ng + 1).view();
    bool full = false;  // the list of subgroups is full: the search ends

    // One trial on gen(1..count); accept: the test of the stage.  True when
    // the trial gave a new subgroup.
    auto trial = [&](int count, auto accept) {
        if (n_subgroups + 1 > capacity) {
            full = true;
            return false;
        }
        space_group_type& candidate = subgroups(n_subgroups + 1);
        set_spacegroup("", candidate, ctext_array_view(gen.data(), count), count, "GEN");
        bool is_new = accept(candidate);
        for (long s = 1; s <= n_subgroups && is_new; ++s)
            if (spgr_equal(candidate, subgroups(s))) is_new = false;
        if (!is_new) {
            candidate = space_group_type{};
            return false;
        }
        ++n_subgroups;
        get_hallsymb_from_gener(candidate);
        return true;
    };
    // A trial followed, for a centric group that gave a new subgroup, by the
    // same with the inversion appended.
    auto trial_with_inversion = [&](int count, auto accept) {
        if (!trial(count, accept) || !centric || full) return;
        gen(count + 1) = grp.op_symbols(grp.numops + 1).view();
        trial(count + 1, accept);
    };

    auto any = [](const space_group_type&) { return true; };
    auto built = [](const space_group_type& c) { return c.multiplicity != 0; };
    auto divides = [ng](const space_group_type& c) { return c.multiplicity != 0 && c.numops != 0 && ng % c.numops == 0; };

    trial_with_inversion(nc, any);
    for (long i = 2; i <= ng && !full; ++i) {
        gen(nc + 1) = grp.op_symbols(i).view();
        trial_with_inversion(nc + 1, built);
    }
    for (long i = 2; i <= ng - 1 && !full; ++i)
        for (long j = i + 1; j <= ng && !full; ++j) {
            gen(nc + 1) = grp.op_symbols(i).view();
            gen(nc + 2) = grp.op_symbols(j).view();
            trial_with_inversion(nc + 2, divides);
        }
    if (full || !membership) return;

    // Membership: an operator of the group lies in a subgroup when the
    // subgroup lists its text, wherever in its list.
    mat_view<int> in = *membership;
    for (long i = 1; i <= in.rows(); ++i)
        for (long s = 1; s <= in.cols(); ++s) in(i, s) = 0;
    for (long s = 1; s <= n_subgroups; ++s) {
        const space_group_type& sub = subgroups(s);
        for (long i = 1; i <= grp.multiplicity; ++i)
            for (long m = 1; m <= sub.multiplicity; ++m)
                if (text_equal(sub.op_symbols(m).view(), grp.op_symbols(i).view())) {
                    in(i, s) = 1;
                    break;
                }
    }
}

// ---- anisotropic displacement parameters -------------------------------------------------------------

namespace {

// The pairs (k, l) of the parameters beta11, beta22, beta33, beta12, beta13, beta23.
constexpr int pair_k[6] = {1, 2, 3, 1, 1, 2};
constexpr int pair_l[6] = {1, 2, 3, 2, 3, 3};

} // namespace

void sym_b_relations_op(const mat3_i& rot, vec_view<int> codes, vec_view<float> multipliers) {
    init_err_symm();
    for (long i = 1; i <= 6; ++i) {
        codes(i) = -1;
        multipliers(i) = 0.0f;
    }
    // N = T - I, T the action beta -> R beta R^T on the six parameters:
    // beta'(p,q) = sum over k, l of R(p,k) R(q,l) beta(k,l), the parameter
    // beta(k,l) standing for beta(l,k) too.
    double n[6][6];
    for (int i = 0; i < 6; ++i) {
        const long p = pair_k[i], q = pair_l[i];
        for (int j = 0; j < 6; ++j) {
            const long k = pair_k[j], l = pair_l[j];
            int t = rot(p, k) * rot(q, l);
            if (k != l) t += rot(p, l) * rot(q, k);
            n[i][j] = static_cast<double>(t) - (i == j ? 1.0 : 0.0);
        }
    }
    // Gauss-Jordan elimination of the coupled rows, the pivots taken from the
    // last parameter backwards, so that the first parameter of a set of tied
    // ones stays free and carries the value.
    int pivot_row_of[6] = {-1, -1, -1, -1, -1, -1};
    bool used[6] = {false, false, false, false, false, false};
    constexpr double tiny = 1.0e-9;
    for (int col = 5; col >= 0; --col) {
        int r = -1;
        for (int i = 0; i < 6; ++i)
            if (!used[i] && std::fabs(n[i][col]) > tiny && (r < 0 || std::fabs(n[i][col]) > std::fabs(n[r][col]))) r = i;
        if (r < 0) continue;
        used[r] = true;
        pivot_row_of[col] = r;
        const double pv = n[r][col];
        for (int j = 0; j < 6; ++j) n[r][j] /= pv;
        for (int i = 0; i < 6; ++i) {
            if (i == r || std::fabs(n[i][col]) <= tiny) continue;
            const double f = n[i][col];
            for (int j = 0; j < 6; ++j) n[i][j] -= f * n[r][j];
        }
    }
    for (int j = 0; j < 6; ++j) {
        if (pivot_row_of[j] < 0) {
            codes(j + 1) = j + 1;  // free
            multipliers(j + 1) = 1.0f;
            continue;
        }
        // beta_j = -sum over the free parameters f of N(row, f) beta_f.
        const int r = pivot_row_of[j];
        int terms = 0, f_found = -1;
        for (int f = 0; f < 6; ++f)
            if (f != j && pivot_row_of[f] < 0 && std::fabs(n[r][f]) > tiny) {
                ++terms;
                f_found = f;
            }
        if (terms == 0) {
            codes(j + 1) = j + 1;  // fixed at zero
            multipliers(j + 1) = 0.0f;
        } else if (terms == 1) {
            codes(j + 1) = f_found + 1;
            multipliers(j + 1) = static_cast<float>(-n[r][f_found]);
        }
    }
    for (long i = 1; i <= 6; ++i)
        if (codes(i) == -1) {
            set_err_symm("Symmetry relations in B Factors are wrong!");
            return;
        }
}

void sym_b_relations_st(std::string_view op_text, vec_view<int> codes, vec_view<float> multipliers) {
    mat3_i rot;
    vec3_sp tr;
    read_xsym(op_text, 1, rot, &tr, true);
    if (err_symm) {
        for (long i = 1; i <= 6; ++i) {
            codes(i) = -1;
            multipliers(i) = 0.0f;
        }
        return;
    }
    sym_b_relations_op(rot, codes, multipliers);
}

// ---- product of operator texts ---------------------------------------------------------------------

void sym_prod_st(std::string_view a, std::string_view b, text_out product, bool reduce) {
    sym_oper_type oa, ob;
    product.assign("");
    read_xsym(a, 1, oa.rot, &oa.tr, true);
    if (err_symm) return;
    read_xsym(b, 1, ob.rot, &ob.tr, true);
    if (err_symm) return;
    const sym_oper_type c = sym_prod(oa, ob, reduce);
    get_symsymbi(c.rot, c.tr, product);
}

} // namespace krsl_crystallographic_symmetry
