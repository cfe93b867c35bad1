// read_pcr_mod: the space group of a phase.  The space-group line (symbol,
// the "Mag" tag), the check of the symbol against the reflection files of a
// phase whose reflections come from files, the group built by the library's
// constructor from a Hermann-Mauguin or a Hall symbol, and the operator
// tables of the phase from that group (read_symmetry with Isy = 0).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/QM_SSGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
namespace symm = krsl_crystallographic_symmetry;
using namespace quelmark_params;

namespace {

std::string i2(int n) { return ktr::format("(i2)", n); }

// Left-adjusted, every run of blanks inside reduced to one blank.
std::string single_blanks(std::string_view text) {
    std::string out;
    for (char c : ktr::trim(ktr::adjustl(text))) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// The symbol of a reflection file: the text between the first ":" and the
// first ";" after it, or empty.
std::string file_symbol(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos || semicolon < colon) return {};
    return std::string(line.substr(colon + 1, semicolon - colon - 1));
}

// The group of the phase from its symbol; a symbol that builds no group is
// an error of the line, with the library's message.
bool build_group(int iph, int line) {
    std::string symbol = symb(iph).trimmed();
    const bool hall = su::u_case(ktr::substr(symbol, 1, 4)) == "HALL";
    if (hall) {
        symb_typ(iph) = 1;
        symbol = ktr::trim(ktr::adjustl(ktr::substr(symbol, 5, 20)));
        symb(iph) = symbol;
        symm::set_spacegroup(symbol, spgr(iph), std::nullopt, std::nullopt, "HAL");
    } else {
        symb_typ(iph) = 0;
        symm::set_spacegroup(symbol, spgr(iph));
    }
    if (symm::err_symm || spgr(iph).multiplicity < 1) {
        reader_error({"  Error in the space group symbol of phase " + i2(iph) + ": " + symbol,
                      " " + symm::err_symm_mess.trimmed()},
                     "the space-group line of phase " + i0(iph) + " gives no group (" +
                         (hall ? "Hall" : "Hermann-Mauguin") + " symbol \"" + symbol + "\")",
                     line);
        return false;
    }
    mltg(iph) = spgr(iph).numops;
    return true;
}

} // namespace

void set_spg(const symm::magnetic_space_group_type& mg, symm::space_group_type& sg) {
    sg = symm::space_group_type{};
    sg.numspg = mg.parent_number;
    sg.hm_symbol = mg.parent_symbol.view();
    sg.crystal_system = mg.crystal_system.view();
    sg.setting_type = mg.from_parent.trimmed();
    sg.lattice_symbol = ktr::substr(mg.bns_symbol.view(), 1, 2);
    const int n = std::max(mg.centring_count, 0) + std::max(mg.anti_translation_count, 0);
    sg.num_lat = n;
    if (n > 0) {
        sg.lattice_vectors.allocate(1, 3, 1, n, 0.0f);
        for (int k = 1; k <= mg.centring_count; ++k)
            for (int i = 1; i <= 3; ++i) sg.lattice_vectors(i, k) = mg.centring_vectors(i, k);
        for (int k = 1; k <= mg.anti_translation_count; ++k)
            for (int i = 1; i <= 3; ++i) sg.lattice_vectors(i, mg.centring_count + k) = mg.anti_translations(i, k);
    }
    sg.bravais = mg.bns_symbol.view();
    sg.centrosymmetry = mg.centrosymmetry.view();
    sg.centred = mg.centring_code;
    for (int i = 1; i <= 3; ++i) sg.centre_coord(i) = mg.centre(i);
    sg.numops = mg.reduced_count;
    sg.multiplicity = mg.multiplicity;
    if (mg.multiplicity > 0) {
        sg.operators.allocate(1, mg.multiplicity);
        sg.op_symbols.allocate(1, mg.multiplicity);
        for (int k = 1; k <= mg.multiplicity; ++k) {
            sg.operators(k) = mg.operators(k);
            sg.op_symbols(k) = mg.operator_symbols(k).view();
        }
    }
}

// The group block of a Shubnikov phase: the lines after the space-group
// line up to the comment line that holds "Atom" or "Profile" (a line of
// data that holds them ends the block too and is read again by the next
// reader), kept in page_text and read into the magnetic group of the phase.
namespace {

// The superspace group of a superspace phase from the lines of its group
// block, and its average space group: the one named by an "Average_SPG"
// line, or the one its operators give.
void read_superspace_group(int iph, int group_line, int n) {
    namespace ssgr = krsl_superspacegroups;
    const ktr::ctext_array_view lines(&page_text(1, iph), n);
    superspacegroup_type& g = ssg(iph);
    ssgr::readn_set_superspace_group(quelmark_dir.trimmed() + "Databases", lines, g);
    if (ssgr::err_ssg) {
        const std::string first(ktr::substr(ktr::trim(ssgr::err_ssg_mess.view()), 1, 132));
        const std::string detail =
            "the group block of phase " + i0(iph) + " (from line " + i0(group_line) + ") gives no superspace group";
        if (ktr::index(ssgr::err_ssg_mess.view(), "Error opening the database file") > 0)
            reader_error({first, " No superspace-group database (ssg_datafile.txt, class+group_pos.txt): give the group "
                                 "by GENR, GENERATORS, SPGR or SHUBGR and KVEC"},
                         detail + " (its SSG_NUM needs the superspace-group database)");
        else
            reader_error({first}, detail);
        return;
    }
    numspg(iph) = symm::get_laue_num(ktr::trim(g.laue));
    int nv = 0;
    std::string average;
    for (int k = 1; k <= n; ++k) {
        const std::string l = ktr::adjustl(page_text(k, iph).view());
        const int at = ktr::index(l, "Average_SPG");
        if (at > 0) {
            average = ktr::trim(ktr::adjustl(l.substr(static_cast<std::size_t>(at - 1 + 11))));
            break;
        }
    }
    if (!average.empty()) {
        symm::err_symm = false;
        symm::set_spacegroup(average, spgr(iph));
        if (symm::err_symm || spgr(iph).multiplicity <= 0) {
            reader_error({" Error in the average space group " + average + ": " + symm::err_symm_mess.trimmed()},
                         "the Average_SPG line of phase " + i0(iph) + " names no space group");
            return;
        }
        nv = spgr(iph).num_lat;
    } else {
        if (!qm_superspacegroups::get_average_spg_from_superspacegroup(g, mspg(iph))) {
            reader_error({" The operators of the superspace group of phase " + i2(iph) + " give no average space group"},
                         "the group block of phase " + i0(iph) + " (from line " + i0(group_line) + ") gives no average group");
            return;
        }
        nv = mspg(iph).centring_count + mspg(iph).anti_translation_count;
        set_spg(mspg(iph), spgr(iph));
        // The Laue class of the average group (from its rotations; else the
        // superspace group's), by which its unique reflections are chosen.
        std::string laue(5, ' '), pg(5, ' ');
        symm::get_laue_pg(spgr(iph), laue, pg);
        spgr(iph).laue = symm::err_symm ? std::string(ktr::trim(g.laue)) : laue;
    }
    const int c = std::max(1, g.centred);
    icet(iph) = c;
    symm::nlat = nv;
    flat(iph) = static_cast<float>(c * nv);
    nlatti(iph) = (c * nv) * (c * nv);
}

} // namespace

void read_magnetic_group_block(int iph, int group_line) {
    int n = 1;
    for (;;) {
        std::string line;
        if (!required_raw_line(line, of_phase("group block of the magnetic space group", iph),
                               raw_text::cleaned, raw_echo::echoed)) {
            reader_error({"Error trying to read Shubnikov Group information "},
                         "the group block of phase " + i0(iph) + " ends before its \"Atom\" or \"Profile\" line");
            return;
        }
        if (ktr::index(line, "Atom") > 0 || ktr::index(line, "Profile") > 0) {
            if (!comment_line(line)) give_back();
            break;
        }
        if (ktr::trim(line).empty()) continue; // a blank line is no operator
        if (n >= N_TEXT_LINES) {
            reader_error({"Error trying to read Shubnikov Group information "},
                         "the group block of phase " + i0(iph) + " holds more than " + i0(N_TEXT_LINES) + " lines");
            return;
        }
        page_text(++n, iph) = line;
        group_block_line(n, iph) = current_line();
    }
    nlines_text(iph) = n;
    if (sup_spc(iph)) {
        read_superspace_group(iph, group_line, n);
        return;
    }
    namespace iof = krsl_io_formats;
    symm::magnetic_space_group_type& mg = mspg(iph);
    // The messages name the line of the control file at fault (blank lines
    // are not kept: the place in the block is not the file's line).
    group_block_line(1, iph) = group_line;
    iof::readn_set_magnetic_space_group(ktr::ctext_array_view(&page_text(1, iph), n), 1, n, mg, "PCR", "uvw",
                                        std::span<const int>(&group_block_line(1, iph), static_cast<std::size_t>(n)));
    if (iof::err_form) {
        // A database that could not be read says why in the database's own
        // message, longer than the pair of the structure formats holds.
        const std::string_view database = " => Error reading the magnetic database: ";
        const std::string why = iof::err_form_mess.view().starts_with(database) && krsl_magnetic_groups::err_magg
                                    ? std::string(database) + krsl_magnetic_groups::err_magg_mess.trimmed()
                                    : iof::err_form_mess.trimmed();
        reader_error({why},
                     "the group block of phase " + i0(iph) + " (from line " + i0(group_line) + ") gives no magnetic group",
                     iof::err_form_line > 0 ? iof::err_form_line : -1);
        return;
    }
    const int c = std::max(1, mg.centring_code);
    const int nv = mg.centring_count + mg.anti_translation_count;
    symm::nlat = nv;
    flat(iph) = static_cast<float>(c * nv);
    icet(iph) = c;
    nlatti(iph) = (c * nv) * (c * nv);
    set_spg(mg, spgr(iph));
    // The Laue class of the cell constraints: the group's in its standard
    // setting (a block of operators names none: the Laue class of its
    // rotations), else -1.
    const bool standard = mg.to_standard.trimmed() == "a,b,c;0,0,0";
    if (!standard) {
        spgr(iph).laue = "-1";
    } else if (!mg.laue_symbol.blank()) {
        spgr(iph).laue = mg.laue_symbol.view();
    } else {
        std::string laue(5, ' '), pg(5, ' ');
        symm::get_laue_pg(spgr(iph), laue, pg);
        spgr(iph).laue = symm::err_symm ? std::string("-1") : laue;
    }
    numspg(iph) = symm::get_laue_num(spgr(iph).laue.view());
    mltg(iph) = mg.reduced_count;
}

bool reflection_file_header(int iph, int ipat, std::string_view checking, std::string& next_line) {
    const std::string name = qi::file_hkl(iph, ipat).trimmed();
    const int unit = su::get_logunit();
    const std::string after = " when checking " + std::string(checking);
    const std::string where = "the FILE_HKL file of phase " + i0(iph) + " in pattern " +
                              i0(ipat);
    if (unit < 1 || ktr::open_unit(unit, name, "old", "rewind", "formatted", "read") != 0) {
        reader_error({" => Error opening the file " + name + after},
                     where + " cannot be opened");
        return false;
    }
    // The header of the phase: "Phase No.:" and the number of the phase in
    // the file; a text after the label that is not that number is another
    // header.
    bool found = false;
    std::string line;
    while (!found && ktr::read_line(unit, line) == 0) {
        const int at = ktr::index(line, "Phase No.:");
        int number = 0;
        found = at > 0 && read_free_values(ktr::substr(line, at + 10, static_cast<int>(line.size())), number) &&
                number == p_ph(iph);
    }
    const bool next = found && ktr::read_line(unit, next_line) == 0;
    ktr::close_unit(unit);
    if (next) return true;
    reader_error({" => Error reading the phase number in the file " + name + after},
                 found ? where + " ends after the header of phase " + i0(p_ph(iph)) + " of the file"
                       : where + " holds no header \"Phase No.: " + i0(p_ph(iph)) + "\"");
    return false;
}

void read_space_group(int& iph) {
    std::string line;
    if (!first_raw_line_after_comments(line, of_phase("space-group line", iph),
                                       {"  Error reading the space group symbol of phase " + i2(iph)}, 100))
        return;
    const int group_line = current_line();
    qi::space_group_line(iph) = group_line;
    if (gshubnikov(iph)) page_text(1, iph) = line;
    symb(iph) = ktr::substr(line, 1, 20);
    const std::string tag(ktr::substr(line, 21, 30));
    if (!gshubnikov(iph)) {
        std::string s = symb(iph).trimmed();
        const int lt = ktr::index(s, "<");
        if (lt > 0) s.resize(static_cast<std::size_t>(lt - 1));
        symb(iph) = single_blanks(s);
    }
    if (std::abs(jbt(iph)) == 3) {
        // The symbol of the reflection files of the phase, when it differs.
        for (int p = 1; p <= n_patt; ++p) {
            if (qi::file_hkl(iph, p).blank()) continue;
            std::string next;
            if (!reflection_file_header(iph, p, "space group", next)) return;
            const std::string fsym = file_symbol(next);
            if (!fsym.empty() && ktr::index(fsym, symb(iph).trimmed()) == 0) {
                symb(iph) = ktr::substr(ktr::adjustl(fsym), 1, 20);
                // (the symbol no longer that of the space-group line, which
                // a later refusal of the symbol then does not name)
                qi::space_group_line(iph) = 0;
            }
        }
    }
    if (std::abs(jbt(iph)) == 2) {
        iasg = 1;
        if (idum == 0) idum = 1;
    }
    mag_grp(iph) = false;
    if (gshubnikov(iph) || std::abs(jbt(iph)) == 10) {
        const int at = ktr::index(tag, "Mag");
        if (at >= 1 && at <= 8) mag_grp(iph) = true;
    }
    if (isym(iph) == 0) {
        if (!build_group(iph, group_line)) return;
        if (gshubnikov(iph)) return; // a magnetic phase with the ordinary group of its symbol only
    } else if (gshubnikov(iph)) {
        read_magnetic_group_block(iph, group_line);
        return;
    } else {
        symb_typ(iph) = 2;
    }
    nlatti(iph) = 1;
    flat(iph) = 1.0f;
    read_symmetry(iph, symb(iph).view(), 8);
}

void read_symmetry(int& iph, std::string_view symbol, int nmax) {
    (void)nmax; // the tables hold NMAGM magnetic matrices per operator
    if (isym(iph) != 0) {
        read_explicit_symmetry(iph, symbol);
        return;
    }
    const symm::space_group_type& g = spgr(iph);
    const int nsym = g.multiplicity;
    numspg(iph) = symm::get_laue_num(g.laue.view());
    icet(iph) = std::max(1, g.centred);
    // The lattice of the group built (the first character of a Hall symbol
    // is no lattice letter, and a rhombohedral group on rhombohedral axes is
    // primitive).
    symm::latsym(g.lattice_letter.view());
    const int nl = symm::nlat;
    flat(iph) = static_cast<float>(icet(iph) * nl);
    nlatti(iph) = (icet(iph) * nl) * (icet(iph) * nl);
    symm::hexa = g.hexa;
    const int first = g.hexa ? 25 : 1;
    const int last = g.hexa ? 36 : 24;

    std::vector<int> kept_index;
    std::vector<krsl_math_3d::vec3_sp> kept_tr;
    for (int n = 1; n <= nsym; ++n) {
        const symm::sym_oper_type& op = g.operators(n);
        krsl_math_3d::mat3_i rot;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) rot(i, j) = op.rot(i, j);
        int ir = 0;
        symm::searchop(rot, first, last, ir);
        if (symm::err_symm) {
            reader_error({" Error in the operators of the group of phase " + i2(iph), " " + symm::err_symm_mess.trimmed()},
                         "operator " + i0(n) + " of the group " + symb(iph).trimmed() + " of phase " +
                             i0(iph) + " is not a rotation of the table");
            return;
        }
        // An operator that differs from a kept one by a centring vector only.
        bool duplicate = false;
        if (n > 1 && nl != 1) {
            for (std::size_t j = kept_index.size(); j-- > 0 && !duplicate;) {
                if (kept_index[j] != ir) continue;
                for (int c = 2; c <= nl && !duplicate; ++c) {
                    float sum = 0.0f;
                    for (int i = 1; i <= 3; ++i) {
                        float x = symm::ltr(i, c) + kept_tr[j](i);
                        if (x >= 1.0f) x -= 1.0f;
                        sum += std::fabs(x - op.tr(i));
                    }
                    duplicate = sum < 1.0e-4f;
                }
            }
        }
        if (duplicate) continue;
        if (static_cast<int>(kept_index.size()) >= N_EQ) {
            qi::mess_cons(" Warning!!, symmetry op. are possibly wrong!");
            qi::mess_cons(" Please, supply your own symmetry operators");
            continue;
        }
        kept_index.push_back(ir);
        krsl_math_3d::vec3_sp t;
        for (int i = 1; i <= 3; ++i) t(i) = op.tr(i);
        kept_tr.push_back(t);
    }
    nlines_text(iph) = 0;
    // The operator tables: for a centric group the inversion is implied by
    // icet = 2, and only the operators of positive rotation index are kept.
    int m = 0;
    for (std::size_t j = 0; j < kept_index.size(); ++j) {
        if (icet(iph) == 2 && kept_index[j] < 0) continue;
        ++m;
        ivec(iph, m) = kept_index[j];
        for (int i = 1; i <= 3; ++i) tr(iph, m, i) = kept_tr[j](i);
    }
    mltg(iph) = m;
    if (std::abs(jbt(iph)) == 10 && mag_grp(iph)) read_time_reversal(iph);
}

} // namespace read_pcr_mod
