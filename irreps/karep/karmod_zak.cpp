// karep_proc: Zak's induction.  Along the chain H_0 = {1} < H_1 < ... < G_k
// of normal subgroups of index p = 2 or 3 (the coset order of SUB), the
// irreps of H = H_(i-1) become those of G = H_i: an irrep equivalent to its
// conjugate under the generator g extends to p irreps of G of its dimension;
// p mutually conjugate irreps induce one irrep of p times their dimension
// (Zak, J. Math. Phys. 1, 165 (1960); Bradley and Cracknell, The
// Mathematical Theory of Symmetry in Solids, section 4.8).  A lattice
// translation t is represented by exp(2 pi i k.t).
#include <cmath>
#include <complex>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace karep_proc {

namespace ktr = krsl_text_records;

namespace {

// Builds the irreps of the little group step by step, starting from the single irrep of the
// identity. Each step reads the irreps of H from stage z1 of rep1, rep2, ch1 and ch2 and writes
// those of G to stage 3 - z1, after which the stages change roles. The conjugates of the elements
// of H are tabulated first in ICSB and EX; they separate the self-conjugate irreps, which are
// extended with the matrix from unitrn, from the orbits, which are induced. Matrix elements are
// held as a modulus and a phase in 24ths of a turn.
constexpr float deg15 = 0.2617994f; // pi / 12

using cplx = std::complex<float>;

cplx element(int i, int j, int n, int op, int s) {
    const float m = rep1(i, j, n, op, s);
    const float p = rep2(i, j, n, op, s);
    return {m * std::cos(p * deg15), m * std::sin(p * deg15)};
}

void store(int i, int j, int n, int op, int s, cplx z) {
    float m = 0.0f, p = 0.0f;
    decmpl(z.real(), z.imag(), m, p);
    rep1(i, j, n, op, s) = m;
    rep2(i, j, n, op, s) = p;
}

void store_character(int n, int op, int s, int d) {
    cplx tr{0.0f, 0.0f};
    for (int i = 1; i <= d; ++i) tr += element(i, i, n, op, s);
    float m = 0.0f, p = 0.0f;
    decmpl(tr.real(), tr.imag(), m, p);
    ch1(n, op, s) = m;
    ch2(n, op, s) = p;
}

// A phase in 24ths brought into [0, 24), a value within 0.0001 below 24 taken as 0.
float reduce24(float x) {
    // fmod keeps the sign of x, so -1 stays -1 and becomes 23, the same angle; 23.99995 ends as 0.
    x = std::fmod(x, 24.0f);
    if (x < 0.0f) x += 24.0f;
    if (24.0f - x < 0.0001f) x = 0.0f;
    return x;
}

// Slot of sub(1..h) with the rotation of table(slot), 0 when none.
int slot_of_rotation(const op_table_type& table, int slot, const op_table_type& sub, int h) {
    // The comparison covers the 3 by 3 part, so operators that differ by a translation share a
    // slot. The callers account for that difference through expon.
    for (int l = 1; l <= h; ++l)
        if (equal(3, table, slot, sub, l)) return l;
    return 0;
}

// Irrep w of H is equivalent to the conjugate of irrep v by g^(j-1): their
// characters agree on the test elements.
bool conjugate_matches(int v, int w, int j, int z1, int hh, int ngen_h,
                       const fixed_array1<int, 1, max_gk_generators + 1>& igb) {
    // One-dimensional characters multiply as the elements do, so agreement on the identity and the
    // ngen_h generators in igb settles the match. Larger irreps are compared on all hh elements.
    const bool one_dim = drep(v, z1) == 1;
    const int count = one_dim ? ngen_h + 1 : hh;
    for (int e = 1; e <= count; ++e) {
        const int h = one_dim ? igb(e) : e;
        const int c = ICSB(j, h);
        const float mv = ch1(v, c, z1);
        if (std::fabs(mv - ch1(w, h, z1)) >= 0.0001f) return false;
        // A character of modulus 0 has no meaningful phase, so agreement of the moduli is enough
        // here.
        if (mv < 0.0001f) continue;
        const float pv = reduce24(ch2(v, c, z1) + 24.0f + EX(j, h));
        // Phases are compared on the circle: 23.99995 and 0 are the same phase.
        float dp = std::fabs(pv - ch2(w, h, z1));
        dp = std::min(dp, 24.0f - dp);
        if (dp >= 0.0001f) return false;
    }
    return true;
}

// Takes the next irrep number in stage s_new and records its dimension. Both limits are tested
// before NREP changes, so a refused irrep leaves the count as it was. The loops of zak run over
// nrep, so its caller has to pass the array that is counted here.
bool new_irrep(int s_new, int dim, int& n) {
    n = NREP(s_new) + 1;
    if (n > max_work_reps) {
        set_err_karep(" => A group of the induction chain has more than 12 irreps");
        return false;
    }
    if (dim > max_work_dim) {
        set_err_karep(" => An irrep of the induction would have dimension " + std::to_string(dim) +
                      "; at most 6 are handled");
        return false;
    }
    NREP(s_new) = n;
    drep(n, s_new) = dim;
    return true;
}

} // namespace

// sub must be in coset order: for each generator g in slot igb(i + 1), the slots before it are the
// subgroup H, and element a * hh + h is g times element (a - 1) * hh + h. On success z1 names the
// stage that holds the irreps and order gives the size of the group.
bool zak(const vec3_sp& k, const fixed_array1<int, 1, max_gk_generators + 1>& igb, int ngen, int n_inv, int ongb,
         const op_table_type& sub, int& order, int& z1, fixed_array1<int, 1, 2>& nrep) {
    init_err_karep();
    drep(1, 1) = 1;
    ch1(1, 1, 1) = 1.0f;
    ch2(1, 1, 1) = 0.0f;
    for (long s = 0; s <= 49; ++s) TMP(s).fill(0);
    z1 = 1;
    nrep(1) = 1;
    nrep(2) = 0;
    order = 1;
    // ongb is tested rather than ngen because little_group returns ngen = 1 and igb(2) = 1 for the
    // trivial group, which would give hh = 0 below.
    if (ongb == 0) return true;
    if (ngen > max_gk_generators) {
        set_err_karep(" => The little group has more than 5 generators");
        return false;
    }

    for (int i = 1; i <= ngen; ++i) {
        const int s_new = 3 - z1;
        nrep(s_new) = 0;
        // G ends just before the slot of the next generator, or at n_inv in the last step. With
        // igb = 1, 2, 3 and four operators, the steps have hh = 1 and order_g = 2, then hh = 2 and
        // order_g = 4.
        const int order_g = i < ngen ? igb(i + 2) - 1 : n_inv;
        const int g = igb(i + 1);
        const int hh = igb(i + 1) - 1;
        // The test hh < 1 stands first so that the remainder is not taken with a divisor of 0.
        if (hh < 1 || hh > max_sub_order || order_g > max_ops || order_g % hh != 0) {
            set_err_karep(" => A subgroup of the induction chain has " + std::to_string(hh) + " elements in a group of " +
                          std::to_string(order_g) + "; at most 24 and an index of 2 or 3 are handled");
            return false;
        }
        const int p = order_g / hh;
        if (p != 2 && p != 3) {
            set_err_karep(" => A step of the induction chain has index " + std::to_string(p) + "; only 2 and 3 are handled");
            return false;
        }
        order = order_g;
        // TMP(1) keeps the inverse of g; for p = 3, slot 0 takes its square and slot 49 the square
        // of g. The conjugates go to slots 46 down to 23 and the powers of g to 47 and 48, so with
        // hh at most 24 they do not overwrite one another.
        invert(sub, g, TMP, 1);
        for (int v = 1; v <= nrep(z1); ++v) RFL(v) = true;

        // Conjugates g^-(j-1) h g^(j-1) of the elements of H.
        for (int j = 2; j <= p; ++j) {
            if (j == 3) {
                matmult(TMP, 1, TMP, 1, TMP, 0);
                matmult(sub, g, sub, g, TMP, 49);
            }
            for (int h = 1; h <= hh; ++h) {
                const int slot = 47 - h;
                if (j == 2) {
                    matmult(TMP, 1, sub, h, TMP, slot);
                    matmult(TMP, slot, sub, g, TMP, slot);
                } else {
                    matmult(TMP, 0, sub, h, TMP, slot);
                    matmult(TMP, slot, TMP, 49, TMP, slot);
                }
                const int c = slot_of_rotation(TMP, slot, sub, hh);
                if (c == 0) {
                    set_err_karep(" => The subgroup of the induction chain is not normal: a conjugate lies outside it");
                    return false;
                }
                // The conjugate has the rotation of element c, and EX keeps the phase of the
                // translation between the two. Wherever the matrix or character of c stands in for
                // the conjugate, this phase has to be added.
                ICSB(j, h) = c;
                EX(j, h) = expon(k, TMP, slot, sub, c);
            }
        }

        for (int v = 1; v <= nrep(z1); ++v) {
            if (!RFL(v)) continue;
            CON.fill(0);
            CON(1) = v;
            // w starts at v because earlier irreps were handled together with their conjugates.
            // Clearing RFL(w) keeps the outer loop from inducing the same irrep again from another
            // member of the orbit.
            for (int j = 2; j <= p; ++j)
                for (int w = v; w <= nrep(z1); ++w) {
                    if (drep(w, z1) != drep(v, z1)) continue;
                    if (conjugate_matches(v, w, j, z1, hh, i - 1, igb)) {
                        RFL(w) = false;
                        CON(j) = w;
                    }
                }
            for (int j = 2; j <= p; ++j)
                if (CON(j) == 0) {
                    set_err_karep(" => No irrep of the subgroup matches the conjugate of irrep " + std::to_string(v));
                    return false;
                }

            // g^p and the element q of H with its rotation.
            matmult(sub, g, sub, g, TMP, 50 - p);
            // For p = 2 the square is already in slot 48; for p = 3 it is in slot 47 and the cube
            // goes to 48. Slot 48 thus holds g^p in both cases.
            if (p == 3) matmult(TMP, 47, sub, g, TMP, 48);
            const int q = slot_of_rotation(TMP, 48, sub, hh);
            if (q == 0) {
                set_err_karep(" => The power of a generator of the little group lies outside the subgroup");
                return false;
            }
            const float phase_l = expon(k, TMP, 48, sub, q);
            const int d = drep(v, z1);

            // An irrep fixed by g is fixed by the powers of g as well, so CON(2) alone decides.
            // Since p is prime, the p conjugates are otherwise all inequivalent.
            if (CON(2) == v) {
                // Extension: p irreps of G of dimension d.
                int r = 1, c = 1;
                float psi = 0.0f;
                // For dimension 1, X is the number 1, so r, c and psi keep their starting values
                // and unitrn is not needed. This also covers the first step, where H has no
                // generators to pass to it.
                if (d == 1) {
                    U1.fill(0.0f);
                    U2.fill(0.0f);
                    U1(1, 1) = 1.0f;
                } else {
                    if (d > max_ext_dim) {
                        set_err_karep(" => An irrep of dimension " + std::to_string(d) +
                                      " would be extended; at most 3 are handled");
                        return false;
                    }
                    if (!unitrn(i - 1, d, v, igb, ICSB, z1, U1, U2, r, c, psi, p, EX)) return false;
                }
                for (int m = 0; m <= p - 1; ++m) {
                    int n = 0;
                    if (!new_irrep(s_new, d, n)) return false;
                    for (int h = 1; h <= hh; ++h) {
                        for (int a = 1; a <= d; ++a)
                            for (int b = 1; b <= d; ++b) {
                                rep1(a, b, n, h, s_new) = rep1(a, b, v, h, z1);
                                rep2(a, b, n, h, s_new) = rep2(a, b, v, h, z1);
                            }
                        ch1(n, h, s_new) = ch1(v, h, z1);
                        ch2(n, h, s_new) = ch2(v, h, z1);
                    }
                    // The matrix of g is X times exp(i theta), and its power p must equal the
                    // matrix of g^p. Dividing the phase difference by p leaves p roots, one for
                    // each m. If H is the identity, p = 2 and g^2 is the identity, theta is 0 and
                    // then 12, so g gets the characters 1 and -1.
                    const float theta =
                        (rep2(r, c, v, q, z1) + phase_l + 24.0f * static_cast<float>(m) - psi) / static_cast<float>(p);
                    fixed_array2<cplx, 3, 3> mg;
                    for (int a = 1; a <= d; ++a)
                        for (int b = 1; b <= d; ++b) mg(a, b) = std::polar(U1(a, b), (U2(a, b) + theta) * deg15);
                    // The cosets must be filled in ascending order, because coset a is g times
                    // coset a - 1 and reads the matrices just stored in s_new.
                    for (int a = 1; a <= p - 1; ++a)
                        for (int h = 1; h <= hh; ++h) {
                            const int to = a * hh + h, from = (a - 1) * hh + h;
                            for (int row = 1; row <= d; ++row)
                                for (int col = 1; col <= d; ++col) {
                                    cplx z{0.0f, 0.0f};
                                    for (int l = 1; l <= d; ++l) z += mg(row, l) * element(l, col, n, from, s_new);
                                    store(row, col, n, to, s_new, z);
                                }
                            store_character(n, to, s_new, d);
                        }
                }
            } else {
                // Induction: one irrep of G of dimension p d.
                if (d > max_ext_dim) {
                    set_err_karep(" => An irrep of dimension " + std::to_string(d) +
                                  " would be induced; at most 3 are handled");
                    return false;
                }
                // C11 is the matrix of g^p: the matrix of q multiplied by the phase of the
                // translation that separates them.
                for (int a = 1; a <= d; ++a)
                    for (int b = 1; b <= d; ++b)
                        C11(a, b) = std::polar(rep1(a, b, v, q, z1), (rep2(a, b, v, q, z1) + phase_l) * deg15);
                int n = 0;
                const int dn = p * d;
                if (!new_irrep(s_new, dn, n)) return false;
                // Diagonal block bl is irrep v taken at the element conjugated by g^bl. Block 0 is
                // v itself, so the first row of the tables maps h to h with phase 0.
                for (int h = 1; h <= hh; ++h) {
                    ICSB(1, h) = h;
                    EX(1, h) = 0.0f;
                }
                for (int h = 1; h <= hh; ++h) {
                    for (int a = 1; a <= dn; ++a)
                        for (int b = 1; b <= dn; ++b) {
                            rep1(a, b, n, h, s_new) = 0.0f;
                            rep2(a, b, n, h, s_new) = 0.0f;
                        }
                    for (int bl = 0; bl <= p - 1; ++bl) {
                        const int c = ICSB(bl + 1, h);
                        for (int a = 1; a <= d; ++a)
                            for (int b = 1; b <= d; ++b) {
                                rep1(bl * d + a, bl * d + b, n, h, s_new) = rep1(a, b, CON(1), c, z1);
                                rep2(bl * d + a, bl * d + b, n, h, s_new) =
                                    reduce24(rep2(a, b, CON(1), c, z1) + 24.0f + EX(bl + 1, h));
                            }
                    }
                    store_character(n, h, s_new, dn);
                }
                // With d = 1 and p = 2, starting from the unit matrix, g gets the rows (0, C11)
                // and (1, 0).
                for (int a = 1; a <= p - 1; ++a)
                    for (int h = 1; h <= hh; ++h) {
                        const int to = a * hh + h, from = (a - 1) * hh + h;
                        // Block rows move down by one; the last comes round to
                        // the top, multiplied by the matrix of g^p.
                        for (int row = d + 1; row <= dn; ++row)
                            for (int col = 1; col <= dn; ++col) {
                                rep1(row, col, n, to, s_new) = rep1(row - d, col, n, from, s_new);
                                rep2(row, col, n, to, s_new) = rep2(row - d, col, n, from, s_new);
                            }
                        for (int row = 1; row <= d; ++row)
                            for (int col = 1; col <= dn; ++col) {
                                cplx z{0.0f, 0.0f};
                                for (int l = 1; l <= d; ++l)
                                    z += C11(row, l) * element((p - 1) * d + l, col, n, from, s_new);
                                store(row, col, n, to, s_new, z);
                            }
                        // Outside H the blocks have moved off the diagonal, so the trace is 0
                        // without being summed.
                        ch1(n, to, s_new) = 0.0f;
                        ch2(n, to, s_new) = 0.0f;
                    }
            }
        }
        z1 = s_new;
    }
    return true;
}

} // namespace karep_proc
