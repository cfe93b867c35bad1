// krsl_io_formats: the KRL writers of a crystal structure held as a cell, a
// space group and an atom list, in the layout the KRL readers take back.
#include <algorithm>
#include <string>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::format;
using krsl_text_records::len_trim;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;

namespace {

// A value with its standard deviation as text, 1.2345(6), in a work field of 30.
using value_text = fstring<30>;

value_text with_sigma(float value, float sigma) {
    value_text t;
    su::setnum_std(value, sigma, t);
    t = krsl_text_records::adjustl(t.view());
    return t;
}

// The edit descriptors of n value texts (left-adjusted) in columns of width
// w: "aW" for a text that leaves a blank after it in its column, else the
// whole text and one blank, so that no value is cut and no two values run
// into one word that the reader could not take apart.
std::string value_fields(const value_text* t, int n, int w) {
    std::string f;
    for (int k = 0; k < n; ++k) {
        if (k > 0) f += ",";
        const int l = len_trim(t[k].view());
        f += l < w ? format("(a,i0)", "a", w) : format("(a,i0,a)", "a", l, ",tr1");
    }
    return f;
}

// The six anisotropic values and their deviations as one line: keyword,
// the blanks after it ("tr1," or none) and columns of 14.
void write_six(int lun, std::string_view lead, std::string_view key, const cm::adp6& v, const cm::adp6& s) {
    value_text t[6];
    for (int k = 0; k < 6; ++k) t[k] = with_sigma(v(k + 1), s(k + 1));
    const std::string fmt = "(a," + std::string(lead) + value_fields(t, 6, 14) + ")";
    write_fmt(lun, fmt, key, t[0], t[1], t[2], t[3],
              t[4], t[5]);
}

// The group rebuilt from its symbol has the same operators: the symbol
// alone tells it.  The symmetry module's error pair is left as it was.
bool symbol_rebuilds(const space_group_type& spg) {
    if (len_trim(spg.hm_symbol.view()) == 0 || !spg.op_symbols.allocated()) return false;
    const bool err = symm::err_symm;
    const krsl_text_records::message_text mess = symm::err_symm_mess;
    space_group_type rebuilt;
    symm::set_spacegroup(spg.hm_symbol.view(), rebuilt);
    const bool same = !symm::err_symm && symm::spgr_equal(rebuilt, spg);
    symm::err_symm = err;
    symm::err_symm_mess = mess;
    return same;
}

} // namespace

void write_atoms_krl_atm(const atom_list_type& atm_list, std::optional<int> lun, const crystal_cell_type* cell,
                         bool use_sfac) {
    const int unit = lun.value_or(6);
    const int natoms = atm_list.atoms.allocated() ? std::min<int>(atm_list.natoms, static_cast<int>(atm_list.atoms.size())) : 0;
    if (natoms <= 0) {
        write_fmt(unit, "(a)", "!  No atoms ...");
        return;
    }
    int lmax = 4;
    for (int k = 1; k <= natoms; ++k) lmax = std::max(lmax, len_trim(atm_list.atoms(k).label.view()));
    const std::string head_fmt = format("(a,i0,a)", "(a,tr", lmax - 3, ",a)");
    const std::string atom_head = format("(a,i0,a)", "(a,a", lmax + 1, ",tr2,a,tr3,");
    write_fmt(unit, head_fmt, "!     ",
              "Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    Charge    Info");
    for (int k = 1; k <= natoms; ++k) {
        const atom_type& a = atm_list.atoms(k);
        const value_text x = with_sigma(a.x(1), a.x_sigma(1)), y = with_sigma(a.x(2), a.x_sigma(2)),
                         z = with_sigma(a.x(3), a.x_sigma(3)), b = with_sigma(a.biso, a.biso_sigma),
                         o = with_sigma(a.occ, a.occ_sigma);
        const std::string symbol = use_sfac ? std::string(a.scatt_symbol.view()) : std::string(a.chem_symbol.view());
        const value_text t[5] = {x, y, z, b, o};
        const std::string atom_fmt = atom_head + value_fields(t, 5, 14) + ",2f8.2,tr3,a)";
        write_fmt(unit, atom_fmt, "Atom   ", trim(a.label.view()), symbol, x, y,
                  z, b, o, a.moment, a.charge,
                  "# " + std::string(a.info.view()));
        if (trim(a.thermal_kind.view()) != "aniso") continue;
        cm::adp6 u, s;
        for (int j = 1; j <= 6; ++j) {
            u(j) = a.u(j);
            s(j) = a.u_sigma(j);
        }
        const std::string kind = trim(a.u_kind.view());
        if (kind == "beta") {
            write_six(unit, "tr1,", "Beta  ", u, s);
            if (cell) write_six(unit, "", "!U_ij  ", cm::convert_betas_u(u, *cell), cm::convert_betas_u(s, *cell));
        } else if (kind == "u_ij") {
            write_six(unit, "", "U_ij  ", u, s);
            if (cell) write_six(unit, "", "!Beta  ", cm::convert_u_betas(u, *cell), cm::convert_u_betas(s, *cell));
        } else if (kind == "b_ij") {
            // B values are kept as B values, so that they read back as written.
            write_six(unit, "", "B_ij  ", u, s);
            if (cell) write_six(unit, "", "!Beta  ", cm::convert_b_betas(u, *cell), cm::convert_b_betas(s, *cell));
        }
    }
}

void detail::write_krl_head(int lun, const crystal_cell_type& cell, const space_group_type& spg,
                            std::optional<std::string_view> title) {
    if (title) write_fmt(lun, "(a)", "TITLE " + trim(*title));
    write_fmt(lun, "(a)", "!  Automatically generated KRL file (Write_KRL)");
    write_fmt(lun, "(a)", "!         a               b               c            alpha           beta            gamma");
    value_text c[6];
    for (int k = 1; k <= 3; ++k) {
        c[k - 1] = with_sigma(cell.cell_par(k), cell.cell_sig(k));
        c[k + 2] = with_sigma(cell.cell_ang(k), cell.ang_sig(k));
    }
    write_fmt(lun, "(a," + value_fields(c, 6, 16) + ")", "Cell ", c[0], c[1],
              c[2], c[3], c[4], c[5]);
    write_fmt(lun, "(a,i3)", "!     Space Group # ", spg.numspg);
    if (symbol_rebuilds(spg)) {
        write_fmt(lun, "(a,a)", "Spgr  ", spg.hm_symbol);
    } else if (spg.op_symbols.allocated()) {
        // A group its symbol does not give back (built from generators, a
        // setting outside the tables): every operator, centrings included,
        // as a generator, which gives the same group back.
        const int nops = std::min<int>(spg.multiplicity, static_cast<int>(spg.op_symbols.size()));
        for (int k = 1; k <= nops; ++k) write_fmt(lun, "(a,a)", "Gen  ", trim(spg.op_symbols(k).view()));
    } else {
        write_fmt(lun, "(a,a)", "Spgr  ", spg.hm_symbol);
    }
}

void write_krl_atom_list_type(int lun, const crystal_cell_type& cell, const space_group_type& spg,
                              const atom_list_type& atm_list, std::optional<std::string_view> title,
                              std::optional<ctext_array_view> info_lines, bool use_sfac) {
    detail::write_krl_head(lun, cell, spg, title);
    write_atoms_krl_atm(atm_list, lun, &cell, use_sfac);
    if (!info_lines) return;
    write_fmt(lun, "(a)", "!");
    const long n = std::min<long>(info_lines->size(), 201);
    for (long k = 1; k <= n; ++k) {
        const std::string_view l = info_lines->get(k);
        write_fmt(lun, "(a)", trim(l));
        if (su::u_case(l.substr(0, std::min<std::size_t>(14, l.size()))) == "END_INFO_LINES") break;
    }
}

} // namespace krsl_io_formats
