// qm_running_output::write_symm_info: the symmetry section of one phase
// (how its symmetry was given, the general multiplicity, the operators with
// their symbols, rotation parts and translations, and for magnetic phases the
// magnetic and displacement matrices or the basis functions of the
// irreducible representations), with the Laue class and centrosymmetry of a
// phase given by its space-group symbol and the library's hexagonal-axes and
// lattice state that later symbol look-ups use.
//
// Every count is checked against the array it indexes before the section
// is written; a count beyond its array stops the run naming the phase.
#include <cstdlib>
#include <string>
#include <string_view>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;

namespace {

constexpr std::string_view table_heading = "  No.  IT   Symmetry symbol    Rotation part     Associated Translation";

bool magnetic_kind(int jbt) {
    const int j = std::abs(jbt);
    return j == 1 || j == 5 || j == 10 || j == 15;
}

[[noreturn]] void count_refused(int iph, std::string_view what, int value, int limit) {
    qi::stop_cond(" => Symmetry of phase " + ktr::format("(i0)", iph) + ": " + std::string(what) + " " +
                      ktr::format("(i0)", value) + " is beyond the limit " + ktr::format("(i0)", limit),
                  1);
    std::abort(); // stop_cond with flag 1 does not return
}

// The counts the section reads, checked against their arrays.
void check_counts(int iph) {
    if (qp::mltg(iph) < 0 || qp::mltg(iph) > qp::N_EQ) count_refused(iph, "the number of operators", qp::mltg(iph), qp::N_EQ);
    if (!magnetic_kind(qp::jbt(iph))) return;
    if (qp::isym(iph) == -2) {
        if (qp::n_bas(iph) < 0 || qp::n_bas(iph) > qp::NBASIS)
            count_refused(iph, "the number of basis functions", qp::n_bas(iph), qp::NBASIS);
        if (representation_offset(iph) + std::abs(qp::nmagr(iph)) > qp::NIREPS)
            count_refused(iph, "the representations of all phases up to this one",
                          representation_offset(iph) + std::abs(qp::nmagr(iph)), qp::NIREPS);
    } else if (qp::nmagr(iph) < 0 || qp::nmagr(iph) > qp::NMAGM) {
        count_refused(iph, "the number of magnetic matrices", qp::nmagr(iph), qp::NMAGM);
    }
    if (std::abs(qp::jbt(iph)) == 15 && (qp::ndepr(iph) < 0 || qp::ndepr(iph) > qp::NMAGM))
        count_refused(iph, "the number of displacement matrices", qp::ndepr(iph), qp::NMAGM);
}

// The operator line of operator J with signed number n, or nothing when
// the list of the axes has no entry for it.
void operator_line(int lun, int iph, int j, int n) {
    int k = 0;
    std::string_view symbol, rotation;
    if (symm::hexa) {
        k = n < 0 ? std::abs(n) - 12 : std::abs(n) - 24;
        if (k < 1 || k > 24) return;
        symbol = symtab::intsymd6h(k).view();
        rotation = symtab::x_d6h(k).view();
    } else {
        k = n < 0 ? std::abs(n) + 24 : std::abs(n);
        if (k < 1 || k > 48) return;
        symbol = symtab::intsymoh(k).view();
        rotation = symtab::x_oh(k).view();
    }
    ktr::write_fmt(lun, "(i4,a,i2,a,a14,a,a14,a,3f8.4,a)", j, ": (", k, ") ", symbol, " --> ", rotation, " + {",
                   qp::tr(iph, j, 1), qp::tr(iph, j, 2), qp::tr(iph, j, 3), "}");
}

// The line of one magnetic or displacement matrix: its symbol of the table
// (19 columns on hexagonal axes, its first 13 characters otherwise) and its
// phase.  An operator number outside the tables shows "?" as its symbol.
void matrix_line(int lun, int i, int m, float phase, bool magnetic) {
    int entry = 0;
    if (symm::hexa && std::abs(m) >= 24)
        entry = 48 + std::abs(m) - 24 + (m < 0 ? 12 : 0);
    else
        entry = std::abs(m) + (m < 0 ? 24 : 0);
    std::string symbol = "?";
    if (entry >= 1 && entry <= 72) symbol = std::string(magnetic ? symtab::magmat(entry).view() : symtab::depmat(entry).view());
    symbol = ktr::padded(symbol, 19);
    if (!symm::hexa) symbol.resize(13);
    ktr::write_fmt(lun, "(a,a,i2,a,a,a,f12.4)", "    ", "  (", i, "): ", symbol, magnetic ? " MPhas: " : " DPhas: ",
                   phase);
}

// The basis vectors of representation r (numbered over all phases) at
// operator J: six per line, the next six on a line that starts with 26
// blanks (empty when there are exactly six).
void basis_lines(int lun, int iph, int rep, int j, bool imaginary) {
    const auto& b = imaginary ? qp::basi : qp::basr;
    const int n = qp::n_bas(iph);
    std::string first = std::string(" ") + (imaginary ? "  Basis Vectors (Imag) : " : "  Basis Vectors (Real) : ");
    std::string second(26, ' ');
    for (int f = 1; f <= n; ++f) {
        const std::string v = "(" + ktr::format("(3f8.4)", b(1, f, rep, j), b(2, f, rep, j), b(3, f, rep, j)) + ") ";
        (f <= 6 ? first : second) += v;
    }
    ktr::write_line(lun, first);
    if (n >= 6) ktr::write_line(lun, n == 6 ? std::string() : second);
}

// " => Real(0)-Imaginary(1) indicators ...": nine entries per line, the
// first line after four blanks.
void indicator_lines(int lun, int iph) {
    ktr::write_line(lun, "");
    ktr::write_line(lun, " => Real(0)-Imaginary(1) indicators of basis functions coefficients");
    const std::string sep = symm::hexa ? "  " : ",";
    std::string line = "    ";
    const int n = qp::n_bas(iph);
    for (int b = 1; b <= n; ++b) {
        line += "  C" + ktr::format("(i1)", b) + ":" + ktr::format("(i1)", qp::icompl(b, iph)) + sep;
        if (b % 9 == 0 || b == n) {
            ktr::write_line(lun, line);
            line.clear();
        }
    }
}

void space_group_head(int iph, int lun) {
    const symm::space_group_type& g = qp::spgr(iph);
    qp::numspg(iph) = symm::get_laue_num(g.laue.view());
    qp::icet(iph) = g.centred > 1 ? g.centred : 1;
    const std::string acen(ktr::substr(g.centrosymmetry.view(), 1, 25));
    ktr::write_line(lun, "");
    ktr::write_fmt(lun, "(2a)", " => Symmetry information on space group: ", qp::symb(iph));
    if (g.numspg == 0)
        qi::stop_at_control_line(qi::space_group_line(iph),
                                 "the space-group line of phase " + ktr::format("(i0)", iph) + " gives the symbol " +
                                     qp::symb(iph).trimmed() + ", which names no space group",
                                 " Space Group Symbol " + qp::symb(iph).trimmed() +
                                     " is illegal: reflections cannot be generated!");
    // The lattice of the group built: the first character of a Hall symbol
    // is not its lattice letter.
    symm::latsym(g.lattice_letter.view());
    ktr::write_fmt(lun, "(a,i4)", " -> The multiplicity of the general position is:", g.multiplicity);
    ktr::write_fmt(lun, "(2a)", " -> The space group is ", acen);
    const int l = symm::inlat >= 1 && symm::inlat <= 8 ? symm::inlat : 8;
    ktr::write_fmt(lun, "(2a)", " -> Lattice type", symtab::latt(l));
    ktr::write_line(lun, " -> Reduced set of symmetry operators:");
    ktr::write_line(lun, "");
    ktr::write_line(lun, table_heading);
    symm::hexa = g.hexa;
}

void operators_head(int iph, int lun) {
    ktr::write_line(lun, "");
    ktr::write_line(lun, " => Symmetry operators read from file");
    ktr::write_line(lun, "");
    ktr::write_fmt(lun, "(a,i3,a,i3)", "  => NUMSPG:", qp::numspg(iph), " NMAGR:", qp::nmagr(iph));
    ktr::write_line(lun, "");
    ktr::write_fmt(lun, "(a,i4)", " -> The multiplicity of the general position is:", qp::mltg(iph));
    ktr::write_fmt(lun, "(a,a20)", " -> The structure is treated as",
                   qp::icet(iph) == 1 ? " non-centrosymmetric" : " centrosymmetric");
    ktr::write_line(lun, "");
    ktr::write_line(lun, table_heading);
    symm::hexa = qp::numspg(iph) >= 8 && qp::numspg(iph) <= 12;
}

void group_text_head(int iph, int lun) {
    ktr::write_line(lun, "");
    ktr::write_line(lun, " => Symmetry operators read from file as a Shubnikov or Superspace group");
    ktr::write_line(lun, "");
    const int n = qp::nlines_text(iph);
    if (n < 0 || n > qp::N_TEXT_LINES) count_refused(iph, "the number of symmetry text lines", n, qp::N_TEXT_LINES);
    for (int i = 1; i <= n; ++i) ktr::write_line(lun, "      " + qp::page_text(i, iph).trimmed());
    ktr::write_line(lun, std::string(6, ' '));
}

} // namespace

int representation_offset(int iph) {
    int r0 = 0;
    for (int p = 1; p < iph && p <= qp::NPHT; ++p) r0 += std::abs(qp::nmagr(p));
    return r0;
}

void write_symm_info(int iph, int lun) {
    check_counts(iph);
    const int isym = qp::isym(iph);
    // (a phase of a magnetic space group read from its group block, as a
    // phase of magnetic symmetry modes is whatever Isy but 0 it gives, has
    // its block's text lines and no table of operators read one by one)
    if (isym == 0)
        space_group_head(iph, lun);
    else if (isym == 2 || qp::gshubnikov(iph))
        group_text_head(iph, lun);
    else
        operators_head(iph, lun);

    const bool magnetic = magnetic_kind(qp::jbt(iph));
    const bool basis_mode = isym == -2 && magnetic;
    if (isym == 2 && std::abs(qp::jbt(iph)) == 10) {
        symm::write_magnetic_space_group(qp::mspg(iph), lun, true);
    } else {
        const int r0 = representation_offset(iph);
        for (int j = 1; j <= qp::mltg(iph); ++j) {
            operator_line(lun, iph, j, qp::ivec(iph, j));
            if (basis_mode) {
                for (int r = 1; r <= std::abs(qp::nmagr(iph)); ++r) {
                    basis_lines(lun, iph, r0 + r, j, false);
                    if (qp::nmagr(iph) < 0) basis_lines(lun, iph, r0 + r, j, true);
                }
                continue;
            }
            if (std::abs(qp::jbt(iph)) == 15)
                for (int i = 1; i <= qp::ndepr(iph); ++i)
                    matrix_line(lun, i, qp::dvec(iph, i, j), qp::pdep(iph, i, j), false);
            if (magnetic)
                for (int i = 1; i <= qp::nmagr(iph); ++i)
                    matrix_line(lun, i, qp::mvec(iph, i, j), qp::pmag(iph, i, j), true);
        }
        if (basis_mode) indicator_lines(lun, iph);
    }

    // The centre of symmetry of a magnetic structure, read with the
    // time-reversal signs of its operators.
    const int centre = qp::mltg(iph) + 1;
    if (centre <= qp::N_EQ && std::abs(qp::inv_temp(iph, centre)) == 1) {
        ktr::write_line(lun, "");
        ktr::write_line(lun, qp::inv_temp(iph, centre) == -1 ? " => The magnetic structure is non-centrosymmetric"
                                                             : " => The magnetic structure is centrosymmetric");
        ktr::write_line(lun, "");
    }
}

} // namespace qm_running_output
