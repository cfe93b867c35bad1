// krsl_superspacegroups: superspace-group records of ordinary space groups
// and magnetic space groups, and the group of a phase from its keyword lines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_3D.h"
#include "rational/KRSL_Standard_Settings.h"
#include "strings/KRSL_String_Utilities.h"
#include "superspace/KRSL_SuperSpaceGroups.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace symm = krsl_crystallographic_symmetry;
namespace sst = krsl_standard_settings;
namespace iof = krsl_io_formats;
namespace cm = krsl_crystal_metrics;

// ---- three-dimensional groups ------------------------------------------------------------------

namespace {

// The parts the two copies share: d = 4, nk = 0, the centre, the centring
// translations (columns from 2 on of a 3 x n real array) and the operators
// of their symbols.
void fill_three_dimensional(superspacegroup_type& ssg, const float* centre, const array2<float>& centrings,
                            std::int32_t ncentring, const std::vector<std::string>& symbols) {
    ssg.standard_setting = false;
    ssg.nk = 0;
    ssg.parent_num = 0;
    ssg.bravais_num = 0;
    // d is the order of the operator matrices: three coordinates and the translation column.
    ssg.d = 4;
    // The count passed in includes the zero vector; the lower limit keeps a count of 0 from giving
    // -1.
    ssg.num_lat = std::max(ncentring - 1, 0);
    ssg.centre_coord.allocate(1, 3);
    for (long i = 1; i <= 3; ++i) ssg.centre_coord(i) = ra::assign_rational_real_sp(centre[i - 1]);
    if (ssg.num_lat > 0) {
        ssg.lat_tr.allocate(1, 3, 1, ssg.num_lat);
        // Stored translation l comes from column l + 1, because column 1 is the zero vector. The
        // size test ends the copy when the source has fewer columns than its count says.
        for (long l = 1; l <= ssg.num_lat && l + 1 <= centrings.size(2); ++l)
            for (long i = 1; i <= 3; ++i) ssg.lat_tr(i, l) = ra::assign_rational_real_sp(centrings(i, l + 1));
    }
    // The caller must have set multip before this point, as both copy functions do, since it sizes
    // the operator and symbol arrays.
    const std::int32_t n = ssg.multip;
    rgr::allocate_operators(4, n, ssg.op);
    ssg.symb_op.allocate(1, n);
    // With fewer symbols than multip, the remaining operators stay as they were allocated.
    for (long i = 1; i <= n && i <= static_cast<long>(symbols.size()); ++i) {
        ssg.symb_op(i) = symbols[static_cast<std::size_t>(i - 1)];
        ssg.op(i) = rgr::operator_from_symbol(symbols[static_cast<std::size_t>(i - 1)]);
    }
    // The operators are their own generator list (the average group reads it).
    std::string list;
    // Semicolons go only between symbols, as in "x,y,z;-x,-y,-z".
    for (std::size_t k = 0; k < symbols.size(); ++k) list += (k ? ";" : "") + symbols[k];
    ssg.generators_list = list;
}

} // namespace

// Copies the descriptive fields directly and leaves centre, translations and operators to
// fill_three_dimensional, which rebuilds each operator from its symbol. The symbols carry no time
// inversion here.
void copy_spg_to_ssg(const symm::space_group_type& spg, superspacegroup_type& ssg) {
    reset_ssg(ssg);
    ssg.numspg = spg.numspg;
    ssg.pg = spg.pg.str();
    ssg.laue = spg.laue.str();
    ssg.ssg_symb = spg.hm_symbol;
    ssg.ssg_bravais = spg.bravais;
    ssg.spg_lat = spg.lattice_letter;
    ssg.centre = spg.centrosymmetry;
    ssg.multip = spg.multiplicity;
    ssg.numops = spg.numops;
    ssg.centred = spg.centred;
    // An ordinary space group acts on moments as a grey group: no operator
    // is combined with time reversal.
    ssg.mag_type = 2;
    ssg.num_alat = 0;
    std::vector<std::string> symbols;
    // The loop keeps to the smaller of the multiplicity and the number of stored symbols.
    for (long i = 1; i <= spg.multiplicity && i <= spg.op_symbols.size(); ++i) symbols.push_back(spg.op_symbols(i).trimmed());
    const float centre[3] = {spg.centre_coord(1), spg.centre_coord(2), spg.centre_coord(3)};
    fill_three_dimensional(ssg, centre, spg.lattice_vectors, spg.num_lat, symbols);
}

// Works like copy_spg_to_ssg, but keeps the magnetic type and the anti-translations, and gives
// each operator symbol its time inversion.
void copy_mspg_to_ssg(const symm::magnetic_space_group_type& mspg, superspacegroup_type& ssg) {
    reset_ssg(ssg);
    ssg.numspg = mspg.shubnikov_number;
    ssg.pg = mspg.point_group_symbol.str();
    ssg.laue = " ";
    ssg.ssg_symb = mspg.bns_symbol;
    ssg.ssg_bravais = mspg.lattice_type_symbol;
    // The lattice letter and the Shubnikov lattice symbol: the first one and two
    // characters of the lattice type ("P_a" gives "P" and "P_").
    ssg.spg_lat = mspg.lattice_type;
    ssg.shu_lat = mspg.lattice_type;
    ssg.centre = mspg.centrosymmetry;
    ssg.multip = mspg.multiplicity;
    ssg.numops = mspg.reduced_count;
    ssg.centred = mspg.centring_code;
    // The group's own magnetic type: the characters of satellite reflections
    // depend on it.
    ssg.mag_type = mspg.magnetic_type;
    ssg.num_alat = mspg.anti_translation_count;
    if (ssg.num_alat > 0) {
        ssg.alat_tr.allocate(1, 3, 1, ssg.num_alat);
        // Anti-translations have no zero vector in front, so column l is copied to column l,
        // unlike the centring translations.
        for (long l = 1; l <= ssg.num_alat && l <= mspg.anti_translations.size(2); ++l)
            for (long i = 1; i <= 3; ++i) ssg.alat_tr(i, l) = ra::assign_rational_real_sp(mspg.anti_translations(i, l));
    }
    std::vector<std::string> symbols;
    for (long i = 1; i <= mspg.multiplicity && i <= mspg.operator_symbols.size(); ++i) {
        // The sign of the moment operator's phase supplies the time inversion: "x,y,z" with a
        // positive phase becomes "x,y,z,1". A phase of zero or an operator without a moment entry
        // gives -1.
        const bool plus = i <= mspg.moment_operators.size() && mspg.moment_operators(i).phase > 0.0f;
        symbols.push_back(mspg.operator_symbols(i).trimmed() + (plus ? ",1" : ",-1"));
    }
    const float centre[3] = {mspg.centre(1), mspg.centre(2), mspg.centre(3)};
    fill_three_dimensional(ssg, centre, mspg.centring_vectors, mspg.centring_count, symbols);
}

// ---- keyword lines -----------------------------------------------------------------------------

namespace {

std::string debug_int(std::string_view fmt, std::string_view label, int v) { return ktr::format(fmt, label, v); }

// Prints only when debug is set, but the text is built by the caller in either case.
void say(const std::string& line) {
    if (debug) ktr::write_line(6, line);
}

// The integers of a text in free form (blanks or commas between them), all of it.
bool read_ints(std::string_view text, std::vector<int>& v, std::size_t n) {
    // The vector gets its size first, since that tells the reader how many integers to fetch. With
    // n = 0 nothing is read and the call succeeds.
    v.assign(n, 0);
    const std::string_view recs[] = {text};
    const ktr::in_item items[] = {ktr::detail::in_of(v)};
    return n == 0 || ktr::read_free_text(recs, items) == 0;
}

// The free-form read takes "nan" and "inf" as numbers: a modulation vector
// with such a component is no vector, and is refused as a KVEC line that
// cannot be read.
bool finite_vector(float k1, float k2, float k3) { return std::isfinite(k1) && std::isfinite(k2) && std::isfinite(k3); }

} // namespace

// Works in two passes over the lines. The first stores the keyword values, after which one source
// is chosen to build the group; the second looks for a title line. cell, kinfo and style may be
// absent. An error sets err_ssg and returns at once, leaving group as far as it was filled.
void readn_set_superspace_group(std::string_view folder, ctext_array_view lines, superspacegroup_type& group,
                                cm::crystal_cell_type* cell, kvect_info_type* kinfo,
                                std::optional<std::string_view> style) {
    err_ssg = false;
    err_ssg_mess.clear();
    reset_ssg(group);
    // Emptied first, so that the allocation tests below see only what these lines have set up.
    if (kinfo) *kinfo = kvect_info_type{};
    std::int32_t num_group = 0, nq = 0, ikv = 0, ngen = 0;
    std::string spg_symb, shu_symb, gen_string;
    std::vector<std::string> gen_list(48);
    const long nlines = lines.size();
    for (long li = 1; li <= nlines; ++li) {
        std::string line = ktr::adjustl(lines.get(li));
        // Leading blanks are removed before the cut, so the limit of 132 characters counts from
        // the first visible one.
        if (line.size() > 132) line.resize(132);
        line = ktr::trim(line);
        if (line.empty() || line[0] == '!' || line[0] == '#') continue;
        const std::size_t blank = line.find(' ');
        // A word that fills the whole record without a blank is not taken as a keyword.
        if (blank == std::string::npos && line.size() >= 132) continue;
        // Keywords match in upper or lower case and end at the first blank. Without a blank the
        // whole line is the keyword and the value is empty.
        const std::string key = krsl_string_utilities::u_case(line.substr(0, blank));
        const std::string value = blank == std::string::npos ? std::string() : ktr::adjustl(line.substr(blank + 1));
        if (key == "SSG_NUM") {
            int n = 0;
            if (ktr::read_free(value, n) != 0) {
                set_err_ssg(" Error reading the number of the group SSG");
                return;
            }
            // A number of 0 is read without error but counts as not given when the source of the
            // group is chosen.
            num_group = n;
            say(debug_int("(a,i5)", " SSG_NUM =", n));
        } else if (key == "SPGR") {
            spg_symb = ktr::trim(value.substr(0, std::min<std::size_t>(20, value.size())));
            say(" Space Group -SPGR- Symbol: " + spg_symb);
        } else if (key == "SHUBGR") {
            shu_symb = ktr::trim(value.substr(0, std::min<std::size_t>(20, value.size())));
            say(" Conventional Shubnikov group symbol: " + shu_symb);
        } else if (key == "DIMD" || key == "N_KV") {
            int d = 0;
            if (ktr::read_free(value, d) != 0 || d < 0 || d > 7) {
                set_err_ssg(" The d-value (3+d) was not properly read in the instruction 'DIM  d' !");
                return;
            }
            group.nk = d;
            // This line has to come before the KVEC lines, which need both nk and the array.
            // Repeating it discards the vectors read so far and starts their count again.
            group.kv.deallocate();
            group.kv.allocate(1, 3, 1, d, 0.0f);
            ikv = 0;
            // The size of kinfo depends on both nk and nq, and the two keywords may come in either
            // order. Whichever comes second makes the allocation, here or under N_QC.
            if (kinfo && nq != 0) allocate_kvect_info(d, nq, *kinfo);
            say(debug_int("(a,i5)", " DIMD-N_KV -> SSG%kv(3,nk) Allocated with nk=", d));
        } else if (key == "N_QC") {
            int n = 0;
            if (ktr::read_free(value, n) != 0 || n < 0 || n > 10000) {
                set_err_ssg(" The number of Q_coeff was not properly read in the instruction 'DIM  d' !");
                return;
            }
            nq = n;
            if (debug) ktr::write_free(6, " N_QC =", n);
            if (kinfo && group.nk != 0) {
                allocate_kvect_info(group.nk, nq, *kinfo);
                say(ktr::format("(a,i3,a,i3)", " Allocate_kvect_info with nk=", static_cast<int>(group.nk), " and nq=", n));
            }
        } else if (key == "CELL") {
            // Without a cell to fill, the line is passed over and its values are not even checked.
            if (!cell) continue;
            float p[6] = {0, 0, 0, 0, 0, 0};
            if (ktr::read_free(value, p[0], p[1], p[2], p[3], p[4], p[5]) != 0) {
                set_err_ssg(" The six cell parameters were not properly read in the instruction 'CELL  a b c alpha beta gamma' !");
                return;
            }
            krsl_math_3d::vec3_sp len, ang;
            for (int i = 1; i <= 3; ++i) {
                // The first three numbers are the lengths and the last three the angles: i = 1
                // takes p[0] and p[3].
                len(i) = p[i - 1];
                ang(i) = p[i + 2];
            }
            // The flag is shared with other users of the cell code, so it is cleared to make the
            // test below speak of this call only.
            cm::err_crys = false;
            cm::set_crystal_cell(len, ang, *cell);
            if (cm::err_crys) {
                set_err_ssg(cm::err_crys_mess.trimmed());
                return;
            }
        } else if (key == "KVEC") {
            ++ikv;
            // nk is the number of columns in group.kv, so this test also guards the writes below.
            // Without a preceding dimension line nk gives no room and the first KVEC is refused.
            if (ikv > group.nk) {
                set_err_ssg(" The number of k-vector exceed the d-value provided in DIM instruction");
                return;
            }
            if (kinfo) {
                // kinfo is allocated only once both the dimension and a nonzero N_QC are known, so
                // with kinfo a KVEC line needs both before it. Without kinfo the dimension is
                // enough.
                if (!kinfo->kv.allocated() || kinfo->nk < ikv) {
                    set_err_ssg(ktr::format("(a,i2,a)", " The k-vector #", static_cast<int>(ikv),
                                            "  comes before the instructions 'DIM  d' and 'N_QC  n' that it needs !"));
                    return;
                }
                float k1 = 0, k2 = 0, k3 = 0, s = 0;
                int nh = 0;
                // With kinfo a line holds five values, the vector followed by nharm and sintl_lim.
                // The branch without kinfo reads only the three components.
                if (ktr::read_free(value, k1, k2, k3, nh, s) != 0 || !finite_vector(k1, k2, k3)) {
                    set_err_ssg(ktr::format("(a,i2,a)", " The k-vector #", static_cast<int>(ikv),
                                            "  was not properly read in the instruction 'KVEC  kx ky kz   nharm  sintl-max' !"));
                    return;
                }
                kinfo->kv(1, ikv) = k1;
                kinfo->kv(2, ikv) = k2;
                kinfo->kv(3, ikv) = k3;
                kinfo->nharm(ikv) = nh;
                kinfo->sintl_lim(ikv) = s;
                // The vector is kept in both places, so group can be used without kinfo.
                for (long i = 1; i <= 3; ++i) group.kv(i, ikv) = kinfo->kv(i, ikv);
                say(ktr::format("(a,i3,3f12.5)", " Reading k-vector form kinfo ", static_cast<int>(ikv), k1, k2, k3));
            } else {
                float k1 = 0, k2 = 0, k3 = 0;
                if (ktr::read_free(value, k1, k2, k3) != 0 || !finite_vector(k1, k2, k3)) {
                    set_err_ssg(ktr::format("(a,i2,a)", " The k-vector #", static_cast<int>(ikv),
                                            "  was not properly read in the instruction 'KVEC  kx ky kz' !"));
                    return;
                }
                group.kv(1, ikv) = k1;
                group.kv(2, ikv) = k2;
                group.kv(3, ikv) = k3;
            }
        } else if (key == "Q_COEFF") {
            if (!kinfo) continue;
            if (!kinfo->q_coeff.allocated() || kinfo->nq <= 0 || kinfo->nk <= 0) {
                set_err_ssg(" The instruction 'Q_COEFF' comes before the instructions 'DIM  d' and 'N_QC  n' that it needs !");
                return;
            }
            // The nq lines straight after the keyword are read, each with nk integers. With nq = 2
            // and nk = 1 those are two lines of one number each. li is not moved on, so the main
            // loop meets these lines again and ignores them, since a number matches no keyword.
            for (long j = 1; j <= kinfo->nq; ++j) {
                std::vector<int> q;
                const long at = li + j;
                if (at > nlines || !read_ints(lines.get(at), q, static_cast<std::size_t>(kinfo->nk))) {
                    set_err_ssg(ktr::format("(a,i2,a)", " The q_coeff #", static_cast<int>(j),
                                            "  was not properly read after the instruction 'Q_COEFF' !"));
                    return;
                }
                for (long i = 1; i <= kinfo->nk; ++i) kinfo->q_coeff(i, j) = q[static_cast<std::size_t>(i - 1)];
                if (debug) {
                    std::vector<ktr::out_item> items;
                    const std::string label = "Q_coeff #", eq = "  [n] =";
                    const int jj = static_cast<int>(j);
                    items.push_back(ktr::detail::out_of(label));
                    items.push_back(ktr::detail::out_of(jj));
                    items.push_back(ktr::detail::out_of(eq));
                    items.push_back(ktr::detail::out_of(q));
                    ktr::write_format_unit(6, "(a,i3,a,10i3)", items);
                }
            }
        } else if (key == "GENR") {
            // The count stops at 48, which keeps the index inside gen_list.
            ngen = std::min(ngen + 1, 48);
            gen_list[static_cast<std::size_t>(ngen - 1)] = value.substr(0, std::min<std::size_t>(80, value.size()));
            say(ktr::format("(a,i3,a)", " Genr #", static_cast<int>(ngen), "   " + ktr::trim(value)));
        } else if (key == "GENERATORS") {
            gen_string = value;
            say(" Generators: " + ktr::trim(gen_string));
        }
    }
    const std::string style_text = style ? ktr::trim(*style) : std::string();
    // The first source present wins, in the order GENERATORS, GENR, SSG_NUM, SPGR, SHUBGR; the
    // others are ignored without a message. The position of the lines in the text plays no part in
    // this.
    if (!gen_string.empty() || ngen > 0) {
        rgr::err_group = false;
        if (!gen_string.empty()) {
            say(" Calling Group_Constructor from generators_string ");
            rgr::group_constructor_string(gen_string, group);
        } else {
            say(ktr::format("(a,i3,a)", " Calling Group_Constructor from ", static_cast<int>(ngen), " generators "));
            // Only the places in use are passed on, so the constructor does not see the empty rest
            // of the 48.
            std::vector<std::string> gens(gen_list.begin(), gen_list.begin() + ngen);
            rgr::group_constructor_gen(ctext_array_view(gens), group);
        }
        if (rgr::err_group || err_ssg) {
            std::string m = " Error in generating SSG: " + rgr::err_group_mess.trimmed() + " from the generators: ";
            if (!gen_string.empty()) {
                m += ktr::trim(gen_string);
            } else {
                for (std::int32_t k = 0; k < ngen; ++k) m += ktr::trim(gen_list[static_cast<std::size_t>(k)]) + "; ";
            }
            set_err_ssg(m);
            return;
        }
        // Both codes for a centre, 0 and 2, lead here; only 1 means that there is none.
        if (group.centred != 1) group.centre = "Centrosymmetric";
        // The generators decide the number of modulation vectors, replacing the value of the
        // dimension line: operators of order d = 5 give nk = 1.
        group.nk = group.d - 4;
    } else if (num_group != 0) {
        say(debug_int("(a,i5)", " Calling Set_SSG_Reading_Database with num_group: ", num_group));
        bool ok = true;
        std::string mess;
        // An absent style is passed on as absent and not as empty text, so that the default of
        // set_ssg_reading_database applies.
        set_ssg_reading_database(folder, num_group, group, ok, mess,
                                 style ? std::optional<std::string_view>(style_text) : std::nullopt);
        // err_ssg is tested and not ok, because ok is left untouched when the database was already
        // in memory.
        if (err_ssg) {
            set_err_ssg(" Error in generating SSG: " + err_ssg_mess.trimmed() + " from the database");
            return;
        }
    } else if (!spg_symb.empty()) {
        say(" Calling Set_SpaceGroup with: " + spg_symb);
        symm::space_group_type spg;
        symm::err_symm = false;
        symm::set_spacegroup(spg_symb, spg);
        // The multiplicity is tested as well, so a group without operators is refused even when no
        // error flag was raised.
        if (symm::err_symm || spg.multiplicity <= 0) {
            set_err_ssg(" Error in generating SSG: the space group '" + spg_symb + "' cannot be built: " +
                        symm::err_symm_mess.trimmed());
            return;
        }
        copy_spg_to_ssg(spg, group);
    } else if (!shu_symb.empty()) {
        say(" Calling Readn_Set_Magnetic_Space_Group (database): " + shu_symb);
        // The magnetic reader works on text lines, so the symbol is wrapped in a four-line header.
        // Both transformations in it are the identity, a,b,c;0,0,0, which leaves the setting
        // unchanged.
        const std::vector<fstring<80>> text{fstring<80>(shu_symb + "   number:   <--Magnetic Space Group"),
                                            fstring<80>("Transform to standard:  a,b,c;0,0,0    <--"),
                                            fstring<80>("Parent Space Group:       IT_number:   <--"),
                                            fstring<80>("Transform from Parent:  a,b,c;0,0,0    <--")};
        symm::magnetic_space_group_type mspg;
        iof::readn_set_magnetic_space_group(ctext_array_view(text), 1, 4, mspg, "database");
        if (iof::err_form || mspg.multiplicity <= 0) {
            set_err_ssg(" Error in generating SSG: the magnetic space group '" + shu_symb +
                        "' cannot be built: " + iof::err_form_mess.trimmed());
            return;
        }
        copy_mspg_to_ssg(mspg, group);
    } else {
        set_err_ssg(" Error in some of the keywords for generating the group ");
        return;
    }
    say(" Complete the type SSG with the point group,Laue class and Lattice type");
    sst::identify_crystallographic_point_group(group);
    sst::identify_laue_class(group);
    // The letter is worked out afresh whichever source built the group, replacing one copied from
    // a space group or the database. P remains when there are no centring translations.
    group.spg_lat = "P";
    if (group.num_lat >= 1 && group.lat_tr.allocated() && group.lat_tr.size(1) >= 3) {
        const cmat_view<rational> lat(group.lat_tr);
        // Limited to the columns stored, so the block below stays inside the array. It takes rows
        // 1 to 3 only, which leaves out the internal components of the translations.
        const std::int32_t nl = std::min<std::int32_t>(group.num_lat, static_cast<std::int32_t>(lat.cols()));
        sst::get_lattice_type(nl, lat.block(1, 3, 1, nl), group.spg_lat);
    }
    // The first line with an arrow gives the title and replaces the symbol set while building the
    // group. Comment lines are not skipped in this pass.
    for (long li = 1; li <= nlines; ++li) {
        const std::string line = ktr::adjustl(lines.get(li));
        const int arrow = ktr::index(line, "<--");
        if (arrow <= 0) continue;
        const std::size_t blank = line.find(' ');
        group.ssg_symb = line.substr(0, blank);
        // arrow counts from 1 and blank from 0. In "Pnma 62.1 <--" they are 11 and 4, so five
        // characters are taken from position 5 and the label is "62.1" with its trailing blank;
        // the symbol is "Pnma".
        if (blank != std::string::npos && static_cast<int>(blank) + 1 < arrow)
            group.ssg_nlabel = ktr::adjustl(line.substr(blank + 1, static_cast<std::size_t>(arrow - 1) - (blank + 1)));
        else
            group.ssg_nlabel.clear();
        break;
    }
    // Only an extended group has room for real matrices. They are copies of the rational ones in
    // single precision, made last, when op, d and multip are final; a later change to op does not
    // reach them.
    if (auto* e = dynamic_cast<essgroup_type*>(&group)) {
        e->real_op.deallocate();
        e->real_op.allocate(1, e->d, 1, e->d, 1, e->multip, 0.0f);
        for (long k = 1; k <= e->multip; ++k)
            for (long i = 1; i <= e->d; ++i)
                for (long j = 1; j <= e->d; ++j) e->real_op(i, j, k) = ra::assign_real_rational_sp(e->op(k).mat(i, j));
    }
}

} // namespace krsl_superspacegroups
