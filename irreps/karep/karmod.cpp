// karep_proc: the run of the representation module (karep), the irreps
// given in the input (write_read_irreps), the error pair and the working
// buffers of the induction.
#include "karep/karmod.h"

#include <algorithm>
#include <string>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace karep_proc {

void init_err_karep() { krsl_text_records::clear_error_pair(err_karep, err_karep_mess); }
void set_err_karep(std::string_view message) {
    krsl_text_records::set_error_pair(err_karep, err_karep_mess, message);
}

// ---- stage_buffer -------------------------------------------------------------------------

namespace {
// Extents of the five indices in the order of off(): two matrix indices, representation, operator,
// stage. Both the allocation and the offset use this table, so the size and the bounds cannot
// drift apart.
constexpr long sb_ext[5] = {max_work_dim, max_work_dim, max_work_reps, max_ops, 2};
}

void stage_buffer::allocate() {
    v_.assign(static_cast<std::size_t>(sb_ext[0] * sb_ext[1] * sb_ext[2] * sb_ext[3] * sb_ext[4]), 0.0f);
}
// clear() alone would keep the capacity; shrink_to_fit asks for the storage back. The empty vector
// is also what off() takes as the sign of an unallocated buffer.
void stage_buffer::deallocate() {
    v_.clear();
    v_.shrink_to_fit();
}
void stage_buffer::clear() { std::fill(v_.begin(), v_.end(), 0.0f); }

// Maps 1-based indices to a flat offset with the first index running fastest: (2,1,1,1,1) gives 1
// and (1,2,1,1,1) gives max_work_dim. The stage has the largest stride, so each stage is one
// contiguous half of the buffer. Every index is checked against its own extent, since a wrong one
// could still land inside the vector.
std::size_t stage_buffer::off(long i, long j, long n, long op, long s) const {
    if (v_.empty()) krsl_text_records::array_not_allocated(name_);
    const long idx[5] = {i, j, n, op, s};
    std::size_t o = 0, stride = 1;
    for (int d = 0; d < 5; ++d) {
        if (idx[d] < 1 || idx[d] > sb_ext[d]) krsl_text_records::array_bound_violation(name_, d + 1, idx[d], 1, sb_ext[d]);
        o += static_cast<std::size_t>(idx[d] - 1) * stride;
        stride *= static_cast<std::size_t>(sb_ext[d]);
    }
    return o;
}

// ---- the run ------------------------------------------------------------------------------

namespace ktr = krsl_text_records;

// Ends the program with status 1, so callers need no path after it. The middle line comes from
// err_karep_mess, which the failing step must have set beforehand; first_line only adds the
// context of the caller.
[[noreturn]] void stop_karep(int lun, std::string_view first_line, std::string_view hint) {
    constexpr int console = 6;
    const auto write_to = [&](int unit) {
        if (!first_line.empty()) ktr::write_line(unit, first_line);
        ktr::write_line(unit, err_karep_mess.trimmed());
        if (!hint.empty()) ktr::write_line(unit, hint);
        if (!stop_position.empty()) ktr::write_line(unit, " => " + stop_position);
    };
    write_to(console);
    // Skipped when lun is the console itself, which would show the text twice, or when the listing
    // is not open yet.
    if (lun != console && ktr::unit_opened(lun)) write_to(lun);
    krsl_platform::exit_program(1);
}

namespace {

// Writes one matrix of stage Z1 as moduli followed by phases. The buffer holds phases in 24ths of
// a cycle, so a stored 6 is listed as 0.25. Each line keeps the second index fixed and runs over
// the first.
void write_matrix(int lun, int d, int n, int op) {
    if (d == 1) {
        ktr::write_fmt(lun, "(a,2f8.4)", std::string(21, ' '), rep1(1, 1, n, op, Z1), rep2(1, 1, n, op, Z1) / 24.0f);
        return;
    }
    // A dimension with no matrix to show, such as 0, writes nothing.
    if (d < 2 || d > max_work_dim) return;
    const std::string fmt = "(a," + std::to_string(d) + "f10.6,a," + std::to_string(d) + "f10.6)";
    for (int j = 1; j <= d; ++j) {
        std::vector<float> mods, phases;
        for (int i = 1; i <= d; ++i) {
            mods.push_back(rep1(i, j, n, op, Z1));
            phases.push_back(rep2(i, j, n, op, Z1) / 24.0f);
        }
        ktr::write_fmt(lun, fmt, "    ", mods, "    ", phases);
    }
}

} // namespace

// Works in stages: space_group fills SUP, little_group selects from it into SUB, and zak builds
// the irreps, with Z1 telling which stage of the work buffers holds the result. That stage is then
// copied into the lasting tables (ir, t, repr, repi and others), from which the site analysis
// takes its operators. A failure in little_group or zak ends the program.
void karep(int lun, const vec3_sp& k, int k_only, std::string_view label, std::string_view spgtext, int list_flag,
           bool given_gen, std::optional<std::string_view> symbol) {
    // The buffers live for one run and are released at the end, so they are normally allocated
    // afresh here; the clearing below also covers any that are still held.
    if (!rep1.allocated()) rep1.allocate();
    if (!rep2.allocated()) rep2.allocate();
    if (!ch1.allocated()) ch1.allocate(1, max_work_reps, 1, max_ops, 1, 2);
    if (!ch2.allocated()) ch2.allocate(1, max_work_reps, 1, max_ops, 1, 2);
    if (!drep.allocated()) drep.allocate(1, max_work_reps, 1, 2);
    rep1.clear();
    rep2.clear();
    ch1.fill(0.0f);
    ch2.fill(0.0f);
    drep.fill(0);
    // Starting point of the induction: one representation of dimension 1, with modulus 1 and, from
    // the clearing of rep2, phase 0 for the identity set in SUB(1). It must follow the clearing.
    rep1(1, 1, 1, 1, 1) = 1.0f;
    for (long s = 0; s <= 49; ++s) SUB(s).fill(0);
    set_identity(SUB(1));

    ktr::write_line(lun, "");
    ktr::write_line(lun, "  ");

    int ngen_sg = 0, order = 0;
    space_group(lun, spgtext, k_only, IGP, ngen_sg, order, SUP, given_gen, symbol);

    BL = spg.lattice_symbol;
    ktr::write_line(lun, "");
    ktr::write_fmt(lun, "(2a)", " => The lattice symbol is ", BL);
    // Upper-cased only after the listing has shown the symbol as given; little_group receives the
    // upper-case form.
    BL = krsl_string_utilities::u_case(BL);

    ktr::write_line(lun, "");
    ktr::write_line(lun, "");
    ktr::write_free(lun, " The conventional k-vector is");
    ktr::write_fmt(lun, "(3(a,f9.5))", "   ", k(1), "   ", k(2), "   ", k(3));
    ktr::write_line(lun, "");

    int ngen = 0, n_inv = 0, improper = 0;
    if (!little_group(lun, BL, label, k, order, SUP, IGB, ngen, n_inv, ONGB, improper, SUB))
        stop_karep(lun, " => The little group of k cannot be formed");

    int order_gk = 0;
    if (!zak(k, IGB, ngen, n_inv, ONGB, SUB, order_gk, Z1, NREP))
        stop_karep(lun, " => The irreducible representations of the little group cannot be formed");

    const std::string lab(ktr::substr(label, 1, 2));
    // With order 0 the lasting tables keep their former contents, and only the buffers are
    // released.
    if (order_gk > 0) {
        ktr::write_fmt(lun, "(/,2a,/)", " REPRESENTATIVE ELEMENTS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT ", lab);
        for (int op = 1; op <= order_gk; ++op) {
            fstring<50> text;
            operator_text(SUB(op), text);
            ktr::write_fmt(lun, "(a,i2,a,a)", "  Operator of Gk Number(", op, "): ", text.trimmed());
        }
        const int nr = NREP(Z1);
        if (list_flag == 1) {
            ktr::write_fmt(lun, "(/,2a,/)", " REPRESENTATIONS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT ", lab);
            if (nr != 0) {
                ktr::write_fmt(lun, "(a,i2,2a,/)", " There are ", nr, " little-group ",
                               "representations for this k-vector.");
                std::vector<int> dims;
                for (int n = 1; n <= nr; ++n) dims.push_back(drep(n, Z1));
                ktr::write_fmt(lun, "(a,40i2)", " The dimensions are, respectively: ", dims);
                ktr::write_fmt(lun, "(a)", " The representative matrices are given in pairs  Ir=(M, PH): ");
                ktr::write_fmt(lun, "(a)", " Where M has as components the modul of the components of Ir  ");
                ktr::write_fmt(lun, "(a,/)",
                               " PH has as components the phase (in fraction of 2PI) of the components of Ir  ");
            }
        }
        nreps = nr;
        ngk = order_gk;
        for (int n = 1; n <= nreps; ++n) idim(n) = drep(n, Z1);
        for (int op = 1; op <= ngk; ++op) {
            ph(op) = expon(k, SUB, op, SUB, 1) / 24.0f;
            for (long i = 1; i <= 3; ++i) {
                for (long j = 1; j <= 3; ++j) ir(i, j, op) = SUB(op)(i, j);
                // The fourth column of an operator holds its translation in 24ths of a cell edge:
                // 12 becomes 0.5.
                t(i, op) = static_cast<float>(SUB(op)(i, 4)) / 24.0f;
            }
            // The i2 field keeps the name at ten characters for one- and two-digit numbers, as in
            // "SYMM_K( 3)", which fills the a10 field of the operator listing.
            names(op) = ktr::format("(a,i2,a)", "SYMM_K(", op, ")");
            fstring<50> text;
            operator_text(SUB(op), text);
            if (list_flag == 1) {
                const std::string rule = "  " + std::string(82, '-');
                ktr::write_fmt(lun, "(/,a)", rule);
                ktr::write_fmt(lun, "(a,i2,a,a)", "  REPRESENTATIVE MATRICES OF OPERATOR of Gk NUMBER(", op, "): ",
                               text.trimmed());
                ktr::write_fmt(lun, "(a,/)", rule);
            }
            for (int n = 1; n <= nr; ++n) {
                chr(n, op) = ch1(n, op, Z1);
                // Characters and matrices are kept in polar form, modulus in chr and repr, phase
                // in cycles in chi and repi. An entry of -1 is thus modulus 1 with phase 0.5, not
                // a negative real part.
                chi(n, op) = ch2(n, op, Z1) / 24.0f;
                // The whole work block is copied, not just the dimension of the irrep, so that a
                // small irrep also overwrites what a larger one left there in an earlier run.
                for (int i = 1; i <= max_work_dim; ++i)
                    for (int j = 1; j <= max_work_dim; ++j) {
                        repr(i, j, n, op) = rep1(i, j, n, op, Z1);
                        repi(i, j, n, op) = rep2(i, j, n, op, Z1) / 24.0f;
                    }
                if (list_flag == 1) {
                    ktr::write_fmt(lun, "(/,a,i2,a,i2,a,a)", "  IRREP Number(", n, ") for operator(", op, "): ",
                                   text.trimmed());
                    write_matrix(lun, drep(n, Z1), n, op);
                }
            }
        }
    }
    // Only now, since the loops above and write_matrix still read from these buffers.
    rep1.deallocate();
    rep2.deallocate();
    ch1.deallocate();
    ch2.deallocate();
    drep.deallocate();
}

// ---- irreps given in the input ------------------------------------------------------------------

void write_read_irreps(int lun, const vec3_sp& k, std::string_view label, std::string_view symbol,
                       ktr::ctext_array_view lines, int nlines) {
    int num = 0, ngen = 0, ierr = 0;
    fixed_array1<op_matrix, 1, max_sg_generators> genera;
    // Of the results only ierr is used below; the irreps themselves are not computed here.
    get_generatorsk(lun, symbol, num, ngen, genera, ierr, false);
    if (ierr == 1)
        stop_karep(lun, " => Generators of the Space group: " + ktr::trim(symbol) + " not determined!");

    const std::string rule = "  " + std::string(54, '-');
    ktr::write_fmt(lun, "(/,a)", rule);
    if (full_irreps)
        ktr::write_fmt(lun, "(a)", "    LIST OF READ GROUP OPERATORS AND PHYSICALLY IRREPS");
    else if (extended_little_group)
        ktr::write_fmt(lun, "(a)", "  EXTENDED LITTLE GROUP OPERATORS AND PHYSICALLY IRREPS");
    else
        ktr::write_fmt(lun, "(a)", "    LIST  OF  READ  LITTLE GROUP  OPERATORS AND IRREPS");
    ktr::write_fmt(lun, "(a,/)", rule);
    ktr::write_fmt(lun, "(a,3f9.5,a)", " => The conventional k-vector is: (", k(1), k(2), k(3),
                   " )  with label: " + ktr::trim(label));
    ktr::write_line(lun, "");

    // A count beyond the lines held is cut to them.
    const int nl = std::clamp(nlines, 0, static_cast<int>(lines.size()));
    // Lines count from 1, so 0 means that no keyword has been found. The first match wins, and the
    // keyword must stand at the very start of the line.
    int line = 0;
    for (int l = 1; l <= nl && line == 0; ++l) {
        const std::string_view s = lines.get(l);
        if (s.starts_with("LITTLE_GROUP") || s.starts_with("FULL_GROUP_IR") || s.starts_with("EXTENDED_LITTLE_GROUP"))
            line = l;
    }
    if (line == 0) return;
    ktr::write_fmt(lun, "(a)", ktr::trim(lines.get(line)));

    // Echo the block: one operator line, then per irrep one line and, when
    // it has a non-zero phase for that operator, a second line.  The echo
    // ends with the lines held.
    auto echo = [&](int l) {
        // A false result makes the caller return, so a block cut short is echoed as far as it
        // goes.
        if (l > nl) return false;
        ktr::write_fmt(lun, "(a)", ktr::trim(lines.get(l)));
        return true;
    };
    // Both counts are held to the table sizes, because they index repi and iso_names below.
    const int nop = std::clamp(ngk, 0, max_ops);
    const int nrp = std::clamp(nreps, 0, max_reps);
    int l = line;
    // l must advance exactly as the block is laid out. With two irreps and no phases, operator 1
    // takes lines line+1 to line+3 and operator 2 starts at line+4.
    for (int op = 1; op <= nop; ++op) {
        if (!echo(++l)) return;
        for (int n = 1; n <= nrp; ++n) {
            if (!echo(++l)) return;
            if (op == 1) {
                const std::string_view s = lines.get(l);
                const std::size_t open = s.find('(');
                const std::size_t close = s.find(')');
                // The name is the text between the brackets: "1 (GM1) x" gives "GM1". Without an
                // opening bracket it starts at the beginning of the line; without a closing one,
                // or with the closing one first, it is empty.
                const std::size_t from = open == std::string_view::npos ? 0 : open + 1;
                iso_names(n) = close == std::string_view::npos || close < from ? std::string_view{}
                                                                                : s.substr(from, close - from);
            }
            bool imaginary = false;
            for (long i = 1; i <= max_rep_dim && !imaginary; ++i)
                for (long j = 1; j <= max_rep_dim && !imaginary; ++j)
                    if (repi(i, j, n, op) > 0.0f) imaginary = true;
            // The phase line has to be stepped over here, or it would be taken for the line of the
            // next irrep or operator.
            if (imaginary && !echo(++l)) return;
        }
    }
}

} // namespace karep_proc
