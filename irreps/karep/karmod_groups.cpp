// karep_proc: arithmetic on 4 x 4 operator matrices (products, inverses,
// closure of generators in coset order), the polar form of a complex number,
// and the space group of a run with its table of coset representatives.
#include <algorithm>
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace karep_proc {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace {
// pi / 12 and 12 / pi: the phase unit (a 24th of a turn) in radians and back.
constexpr float deg15 = 0.2617994f;
constexpr float inv_deg15 = 3.8197186f;
} // namespace

void set_identity(op_matrix& m) {
    m.fill(0);
    for (long i = 1; i <= 4; ++i) m(i, i) = 1;
}

void matmult(const op_table_type& A, int i, const op_table_type& B, int j, op_table_type& C, int k) {
    // The tables may be one and the same: the product is formed apart first.
    const op_matrix& a = A(i);
    const op_matrix& b = B(j);
    op_matrix c;
    for (long r = 1; r <= 4; ++r)
        for (long s = 1; s <= 4; ++s) {
            int v = 0;
            for (long l = 1; l <= 4; ++l) v += a(r, l) * b(l, s);
            c(r, s) = v;
        }
    C(k) = c;
}

void invert(const op_table_type& A, int i, op_table_type& B, int j) {
    const op_matrix a = A(i);
    // Adjugate of the rotation divided by its determinant (+1 or -1 for an
    // operator, so the integer division is exact).
    auto m = [&](long r, long c) { return a(r, c); };
    const int det = m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
                    m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
                    m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
    op_matrix b;
    b.fill(0);
    if (det != 0) {
        b(1, 1) = (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) / det;
        b(1, 2) = -(m(1, 2) * m(3, 3) - m(1, 3) * m(3, 2)) / det;
        b(1, 3) = (m(1, 2) * m(2, 3) - m(1, 3) * m(2, 2)) / det;
        b(2, 1) = -(m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) / det;
        b(2, 2) = (m(1, 1) * m(3, 3) - m(1, 3) * m(3, 1)) / det;
        b(2, 3) = -(m(1, 1) * m(2, 3) - m(1, 3) * m(2, 1)) / det;
        b(3, 1) = (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1)) / det;
        b(3, 2) = -(m(1, 1) * m(3, 2) - m(1, 2) * m(3, 1)) / det;
        b(3, 3) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) / det;
    }
    for (long r = 1; r <= 3; ++r) {
        int v = 0;
        for (long l = 1; l <= 3; ++l) v -= b(r, l) * a(l, 4);
        b(r, 4) = v;
    }
    b(4, 4) = 1;
    B(j) = b;
}

void reduce(const op_table_type& A, op_table_type& B, int n) {
    for (int s = 1; s <= n; ++s) {
        B(s) = A(s);
        // The remainder keeps the sign of the dividend: -24..-1 land in 0..23.
        for (long r = 1; r <= 3; ++r) B(s)(r, 4) = (B(s)(r, 4) + 24) % 24;
    }
}

bool equal(int n, const op_table_type& A, int i, const op_table_type& B, int j) {
    const op_matrix& a = A(i);
    const op_matrix& b = B(j);
    for (long c = 1; c <= n; ++c)
        for (long r = 1; r <= n; ++r)
            if (a(r, c) != b(r, c)) return false;
    return true;
}

float expon(const vec3_sp& k, const op_table_type& A, int i, const op_table_type& B, int j) {
    float s = 0.0f;
    for (long c = 1; c <= 3; ++c) s += static_cast<float>(A(i)(c, 4) - B(j)(c, 4)) * k(c);
    float x = std::fmod(s, 24.0f);
    if (x < 0.0f) x += 24.0f;
    if (24.0f - x < 0.0001f) x = 0.0f;
    return x;
}

void decmpl(float x, float y, float& modulus, float& phase) {
    const float m2 = x * x + y * y;
    modulus = std::sqrt(m2);
    phase = 0.0f;
    if (m2 == 0.0f) return;
    float c = x / modulus;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    phase = std::fmod(std::acos(c) * inv_deg15 + 24.0f, 24.0f);
    // arccos gives the phase in [0, 12]; the sign of the imaginary part
    // decides between it and 24 minus it.  The test is relative to the
    // modulus, so that a small element is corrected as a large one is.  On
    // the wrong branch the two sides differ by 2 |y|, so the tolerance
    // decides how close to the real axis a phase is still given its sign:
    // 1e-3 of the modulus keeps the phases of a k near zero (exp(-i 0.12 pi
    // / 12) at k = 0.01) and lies above the rounding of arccos near +-1
    // (about 3.5e-4 for a purely real value).
    if (std::fabs(std::sin(phase * deg15) * modulus - y) > 1.0e-3f * modulus) phase = 24.0f - phase;
}

void get_ipos(std::string_view text, char c, int& count, fixed_array1<int, 1, max_gen_texts>& pos) {
    pos.fill(0);
    count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != c) continue;
        ++count;
        if (count <= max_gen_texts) pos(count) = static_cast<int>(i) + 1;
    }
}

bool gener(const op_table_type& A, int i, op_table_type& B, int& n, int f) {
    const int e = n;
    if (e < 1 || e > max_ops) {
        set_err_karep(" => The group table is full: no slot for a further generator");
        return false;
    }
    B(e) = A(i);
    int g = e;
    bool first = true;
    op_table_type scratch;
    op_table_type* dest = &B;
    while (true) {
        // The next power of the generator: the generator times the first
        // element of the previous coset.  A group that has filled all 48
        // slots forms it in a scratch slot, where it can only be found again.
        int s = g;
        if (g > max_ops) {
            dest = &scratch;
            s = 0;
        }
        if (!first) matmult(B, e, B, g - f + 1, *dest, s);
        first = false;
        if (g > 1) {
            bool found = false;
            for (int l = 1; l <= std::min(g - 1, max_ops) && !found; ++l) found = equal(3, *dest, s, B, l);
            if (found) return true;
        }
        if (g > max_ops) {
            set_err_karep(" => The generated group has more than 48 coset representatives");
            return false;
        }
        n = g + 1;
        if (f < 3) {
            g = g + 1;
            continue;
        }
        if (g + f - 2 > max_ops) {
            set_err_karep(" => The generated group has more than 48 coset representatives");
            return false;
        }
        for (int j = 2; j <= f - 1; ++j) matmult(B, s, B, j, B, g + j - 1);
        g = g + f - 1;
        n = g;
    }
}

bool symgen(fixed_array1<int, 1, max_sg_generators>& start, int m, int& order, op_table_type& table) {
    set_identity(table(1));
    int next = 2;
    order = 1;
    if (m > max_sg_generators) {
        set_err_karep(" => More generators than the table holds (5)");
        return false;
    }
    for (int i = 1; i <= m; ++i) {
        start(i) = next;
        if (!gener(table, 49 - i, table, next, next)) return false;
    }
    order = next - 1;
    return true;
}

// ---- the space group of the run ---------------------------------------------------------------

namespace {

void operator_of(const symm::sym_oper_type& op, op_matrix& m) {
    set_identity(m);
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) m(i, j) = op.rot(i, j);
        m(i, 4) = static_cast<int>(std::lround(op.tr(i) * 24.0f));
    }
}

} // namespace

bool translation_beyond_range(const krsl_math_3d::vec3_sp& t) {
    for (int i = 1; i <= 3; ++i)
        if (std::fabs(t(i)) > static_cast<float>(max_operator_translation)) return true;
    return false;
}

std::string word_cut_at(std::string_view text, std::size_t n) {
    if (n == 0 || text.size() <= n || text[n - 1] == ' ' || text[n] == ' ') return {};
    const std::size_t end = std::min(text.find(' ', n), text.size());
    return std::string(end > 40 ? std::string(text.substr(0, 40)) + "..." : std::string(text.substr(0, end)));
}

bool group_of_generators(std::string_view list, symm::space_group_type& group, std::string& message) {
    const std::string_view text = list.substr(0, static_cast<std::size_t>(ktr::len_trim(list)));
    fixed_array1<int, 1, max_gen_texts> poscol;
    int nsep = 0;
    get_ipos(text, ';', nsep, poscol);
    if (nsep + 1 > max_gen_texts) {
        message = "More than 8 generators in the list: " + std::string(text.substr(0, 100));
        return false;
    }
    fixed_array1<fstring<30>, 1, max_gen_texts> gen;
    int from = 1;
    for (int i = 1; i <= nsep + 1; ++i) {
        const int to = i <= nsep ? poscol(i) - 1 : static_cast<int>(text.size());
        const std::string written = ktr::adjustl(ktr::substr(text, from, to));
        gen(i) = written;
        if (const std::string cut = word_cut_at(written, 30); !cut.empty()) {
            message = "the generator " + cut + " is longer than the 30 characters a generator is read in";
            return false;
        }
        from = to + 2;
        // A generator that reads as no operator is named by itself: the
        // group built from it would only report a determinant.
        krsl_math_3d::mat3_i rot;
        krsl_math_3d::vec3_sp tr;
        symm::read_xsym(gen(i).view(), 1, rot, &tr);
        if (gen(i).blank()) {
            message = ktr::format("(a,i0,a)", "generator ", i, " of the list is empty (a \";\" with no operator after it)");
            return false;
        }
        if (symm::err_symm) {
            message = "the generator " + gen(i).trimmed() + " cannot be read: " +
                      ktr::trim(ktr::adjustl(symm::err_symm_mess.view()));
            return false;
        }
        if (translation_beyond_range(tr)) {
            message = ktr::format("(a,i0,a)",
                                  "the generator " + gen(i).trimmed() + " has a translation component beyond +-",
                                  max_operator_translation,
                                  " cells: the translations of generators are fractions of a cell (x+1/2,y,z)");
            return false;
        }
    }
    symm::set_spacegroup(text, group, ktr::ctext_array_view(gen), nsep + 1, "GEN");
    if (!symm::err_symm) return true;
    message = symm::err_symm_mess.trimmed();
    return false;
}

void get_generatorsk(int lun, std::string_view spgtext, int& num, int& ngen,
                     fixed_array1<op_matrix, 1, max_sg_generators>& genera, int& ierr, bool given_gen,
                     std::optional<std::string_view> symbol) {
    ierr = 0;
    num = 0;
    ngen = 0;
    init_err_karep();
    if (given_gen) {
        std::string mess;
        if (!group_of_generators(spgtext, spg, mess)) {
            ierr = 1;
            set_err_karep(" => " + mess);
            return;
        }
    } else if (symbol) {
        symm::set_spacegroup(*symbol, spg, std::nullopt, std::nullopt, "ITC");
    } else {
        symm::set_spacegroup(spgtext, spg, std::nullopt, std::nullopt, std::nullopt, true);
    }
    if (symm::err_symm) {
        ierr = 1;
        set_err_karep(" => " + symm::err_symm_mess.trimmed());
        return;
    }

    symm::write_spacegroup(spg, lun, true);

    num = spg.numspg;
    // The generators are the operators that follow the identity in the
    // reduced set; a count beyond that set (P1 counts its identity) is cut.
    const int nspg = std::clamp(spg.num_generators, 0, std::max(spg.numops - 1, 0));
    const bool centric = spg.centred == 0 || spg.centred == 2;
    const int total = nspg + (centric ? 1 : 0);
    if (total > max_sg_generators) {
        ierr = 1;
        set_err_karep(" => The space group has " + std::to_string(total) +
                      " generators; at most 5 are handled");
        return;
    }
    for (int i = 1; i <= nspg; ++i) operator_of(spg.operators(i + 1), genera(i));
    const int second_half = spg.numops + 1;
    if (centric) {
        op_matrix& inv = genera(total);
        set_identity(inv);
        for (long i = 1; i <= 3; ++i) inv(i, i) = -1;
        if (spg.centred == 0) {
            op_matrix m;
            operator_of(spg.operators(second_half), m);
            for (long i = 1; i <= 3; ++i) inv(i, 4) = m(i, 4);
        }
    }
    ngen = total;

    ktr::write_fmt(lun, "(/,a,i3,/)", " => Number of generators of space group: ", ngen);
    for (int i = 1; i <= nspg; ++i) ktr::write_fmt(lun, "(a,i1,a,a)", " GEN(", i, "): ", spg.op_symbols(i + 1));
    if (centric) ktr::write_fmt(lun, "(a,i1,a,a)", " GEN(", ngen, "): ", spg.op_symbols(second_half));
}

void space_group(int lun, std::string_view spgtext, int k_only, fixed_array1<int, 1, max_sg_generators>& start,
                 int& ngen, int& order, op_table_type& sup, bool given_gen, std::optional<std::string_view> symbol) {
    int num = 0, ierr = 0;
    fixed_array1<op_matrix, 1, max_sg_generators> genera;
    get_generatorsk(lun, spgtext, num, ngen, genera, ierr, given_gen, symbol);
    const std::string not_determined = " => Generators of the Space group: " + ktr::trim(spgtext) + " not determined!";
    if (ierr == 1) {
        // The input file gives a group its generators on a GEN line
        // (GEN x,y,z;-x,y,-z ...) in place of the SPGR line.
        stop_karep(lun, not_determined,
                   given_gen ? "" : " => Give the generators of the group on a GEN line of the input file in place of its SPGR line");
    }
    for (int j = 1; j <= ngen; ++j) sup(49 - j) = genera(j);
    if (!symgen(start, ngen, order, sup)) stop_karep(lun, not_determined);
    // The closure forms only the powers of each generator and their cosets,
    // which is the whole group when every generator normalises the group
    // before it.  A generator list in another order ("z,x,y;-x,-y,z": the
    // three-fold axis is not normal in 23) closes to a part of the group; the
    // coset representatives it missed follow from the library's operator list.
    const int ncoset = spg.numops * (spg.centred == 1 ? 1 : 2);
    for (int i = 1; i <= ncoset && order < ncoset; ++i) {
        op_matrix m;
        operator_of(spg.operators(i), m);
        bool present = false;
        for (int l = 1; l <= order && !present; ++l) {
            present = true;
            for (long r = 1; r <= 3; ++r)
                for (long c = 1; c <= 3; ++c)
                    if (sup(l)(r, c) != m(r, c)) present = false;
        }
        if (present) continue;
        if (order >= max_ops) {
            set_err_karep(" => The generated group has more than 48 coset representatives");
            stop_karep(lun, not_determined);
        }
        sup(++order) = m;
    }
    if (k_only == 1) return;

    array1<fstring<30>> symcod{"SYMCOD", 1, max_ops};
    for (int i = 1; i <= order; ++i) {
        krsl_math_3d::mat3_i rot;
        vec3_sp tr;
        for (long r = 1; r <= 3; ++r) {
            for (long c = 1; c <= 3; ++c) rot(r, c) = sup(i)(r, c);
            tr(r) = static_cast<float>(sup(i)(r, 4)) / 24.0f;
        }
        symm::get_symsymbi(rot, tr, symcod(i));
    }
    ktr::write_fmt(lun, "(/,a,a,/)", "  TRANSLATIONAL COSET REPRESENTATIVES OF SPACE GROUP: ", spgtext);
    ktr::write_fmt(lun, "(a)", "  Num          Symmetry-Element                  Eqv. Positions ");
    ktr::write_fmt(lun, "(a)", " " + std::string(62, '-') + " ");
    for (int i = 1; i <= order; ++i) {
        fstring<40> element;
        symm::symmetry_symbol_xyz(spg.op_symbols(i), element);
        ktr::write_fmt(lun, "(a,i3,a,a40,a)", " (", i, ")   ", element, symcod(i).trimmed());
    }
    ktr::write_line(lun, "");
}

} // namespace karep_proc
