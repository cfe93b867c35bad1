// read_pcr_mod: the symmetry block of a phase whose operators the control
// file gives itself (Isy /= 0): the header (operators, centre, Laue class,
// magnetic matrices per operator, or representations and basis functions),
// then per operator its rotation and translation with its magnetic matrices
// (Isy = 1: integer matrices; Isy = 2: Shubnikov operators with their
// time-reversal part; Isy = -2: SYMM lines with BASR and BASI lines of
// basis functions; any other value: SYMM lines with MSYM lines).  The
// operator tables ivec, tr, mltg and the magnetic tables mvec, pmag, basr,
// basi are filled under the number of the operator as kept (an operator
// that differs from a kept one by a centring vector only is dropped with
// its matrices), and the space group of the phase is rebuilt from the
// operator texts (under a centred symbol whose lines list only the coset
// representatives, with their centring copies).  Every line that does not
// read, a rotation or magnetic matrix outside the rotation table and every
// count beyond its table is refused with the file and the line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace m3d = krsl_math_3d;
using namespace quelmark_params;

namespace {

std::string i2(int n) { return ktr::format("(i2)", n); }
std::string i3(int n) { return ktr::format("(i3)", n); }

int determinant(const m3d::mat3_i& r) {
    return r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
           r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
}

// The next text line of the block (comment lines "!" and blank lines
// passed over), kept in page_text; false with the message at the end of the
// file or a line the block cannot hold.
bool block_line(int iph, int& nlines, std::string& line, std::string_view what) {
    for (;;) {
        if (!required_raw_line(line, what)) return false;
        if (comment_line(line) || ktr::trim(line).empty()) continue;
        if (nlines >= N_TEXT_LINES) {
            reader_error({" Too many lines in the symmetry block of phase " + i2(iph)},
                         "the symmetry block of phase " + i0(iph) + " holds more than " + i0(N_TEXT_LINES) + " lines");
            return false;
        }
        page_text(++nlines, iph) = line;
        return true;
    }
}

// n reals read free-form from the text; false when fewer read.
bool read_reals(std::string_view text, std::vector<float>& v) {
    item_list items;
    for (float& x : v) add_items(items, x);
    const std::string_view recs[1] = {text};
    return ktr::read_free_text(std::span<const std::string_view>(recs, 1), items) == 0;
}

// The magnetic part "u,v,w[,phase]" of an MSYM line (or a made-up text):
// the matrix and the phase after the third comma (0 without it).
bool magnetic_text(std::string_view text, m3d::mat3_i& m, float& phase) {
    int tr_sign = 0;
    symm::read_msymm(text, m, tr_sign);
    if (symm::err_symm) return false;
    phase = 0.0f;
    int commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') continue;
        if (++commas == 3) {
            float p = 0.0f;
            if (read_free_values(text.substr(i + 1), p)) phase = p;
            break;
        }
    }
    return true;
}

// The order of the Laue group of a built group: its rotations up to sign.
int laue_order(const symm::space_group_type& g) {
    const int points = std::max(g.num_lat, 1);
    const int pg = g.multiplicity / points;
    return g.centred == 1 ? 2 * pg : pg;
}

// The lattice a space-group symbol names: its letter, its number in
// P A B C I R F (1..7), and its centring vectors after the origin.
struct symbol_lattice_type {
    std::string letter;
    int number = 1;
    std::vector<m3d::vec3_sp> centring;
};

symbol_lattice_type current_lattice() {
    symbol_lattice_type l;
    l.letter = std::string(symm::lat_ch.view());
    l.number = symm::inlat;
    for (int c = 2; c <= std::min(symm::nlat, symm::max_lattice_points); ++c)
        l.centring.push_back(m3d::vec3_sp{symm::ltr(1, c), symm::ltr(2, c), symm::ltr(3, c)});
    return l;
}

// Whether the centring vectors of the group g (after its origin) are those
// of the symbol's lattice, in any order and up to lattice translations.
bool same_centring(const symm::space_group_type& g, const symbol_lattice_type& lattice) {
    if (g.num_lat != static_cast<int>(lattice.centring.size()) + 1) return false;
    for (const m3d::vec3_sp& v : lattice.centring) {
        bool found = false;
        for (int c = 2; c <= g.num_lat && !found; ++c) {
            float sum = 0.0f;
            for (int i = 1; i <= 3; ++i) {
                const float d = g.lattice_vectors(i, c) - v(i);
                sum += std::fabs(d - std::round(d));
            }
            found = sum < 1.0e-4f;
        }
        if (!found) return false;
    }
    return true;
}

// The lattice of the group named by the symbol's letter, when the group's
// centring vectors are the standard ones of that letter (a fixed or
// generated list calls any centred lattice Z).
void name_lattice_by_symbol(symm::space_group_type& g, const symbol_lattice_type& lattice) {
    g.lattice_letter = lattice.letter;
    std::string ls(g.lattice_symbol.view());
    ls.resize(2, ' ');
    ls[1] = lattice.letter.empty() ? ' ' : lattice.letter[0];
    g.lattice_symbol = ls;
    if (lattice.number >= 1 && lattice.number <= 8) g.bravais = krsl_symmetry_tables::latt(lattice.number).view();
}

// The operator texts of the group g of n operators followed by their copies
// through each centring vector of the lattice (translations reduced into
// [0, 1)): the general position of a centred group whose operator lines list
// only the coset representatives of its lattice.
std::vector<fstring<80>> with_centring_copies(const std::vector<std::string>& listed, const symm::space_group_type& g,
                                              const symbol_lattice_type& lattice) {
    const int n = static_cast<int>(listed.size());
    std::vector<fstring<80>> texts;
    texts.reserve(listed.size() * (lattice.centring.size() + 1));
    for (const std::string& t : listed) texts.emplace_back(t);
    for (const m3d::vec3_sp& v : lattice.centring)
        for (int k = 1; k <= n; ++k) {
            m3d::mat3_i rot;
            m3d::vec3_sp t;
            for (int i = 1; i <= 3; ++i) {
                const float x = g.operators(k).tr(i) + v(i);
                t(i) = x - std::floor(x + 1.0e-5f);
                for (int j = 1; j <= 3; ++j) rot(i, j) = g.operators(k).rot(i, j);
            }
            std::string text(80, ' ');
            symm::get_symsymbi(rot, t, text);
            texts.emplace_back(ktr::trim(text));
        }
    return texts;
}

bool magnetic_kind(int iph) {
    const int k = std::abs(jbt(iph));
    return k == 1 || k == 5 || k == 10;
}

} // namespace

void read_explicit_symmetry(int iph, std::string_view symbol) {
    const bool magnetic = magnetic_kind(iph);
    const std::string ph = i0(iph);
    int nsym = 0, cen = 0, laue = 0, mag = 0, nb = 0;
    if (std::abs(jbt(iph)) == 15) {
        if (!read_record(of_phase("symmetry header", iph), "iiiii", nsym, cen, laue, ndepr(iph), mag)) return;
    } else if (isym(iph) == -2) {
        if (!read_record(of_phase("symmetry header", iph), "iiiii", nsym, cen, laue, mag, nb)) return;
        if (!count_within(nb, 0, 9, of_phase("symmetry header", iph), "N_Bas", "9 basis functions")) return;
        std::array<int, 12> ic{};
        item_list items;
        for (int k = 0; k < 12; ++k) add_items(items, ic[static_cast<std::size_t>(k)]);
        if (!read_record_list(of_phase("real or imaginary indicators", iph), "iiiiiiiiiiii", items)) return;
        for (int k = 1; k <= NBASIS; ++k) icompl(k, iph) = k <= nb ? ic[static_cast<std::size_t>(k - 1)] : 0;
        n_bas(iph) = nb;
    } else {
        if (!read_record(of_phase("symmetry header", iph), "iiii", nsym, cen, laue, mag)) return;
    }
    const int header = current_line();
    for (int m = 1; m <= N_EQ; ++m) operator_line(m, iph) = 0;
    if (!count_within(nsym, 1, N_EQ, of_phase("symmetry header", iph), "Nsym", i0(N_EQ) + " operators")) return;
    icet(iph) = std::max(1, cen);
    numspg(iph) = laue;
    nmagr(iph) = mag;
    if (isym(iph) == 2) {
        nmagr(iph) = magnetic ? 1 : 0;
    } else {
        if (isym(iph) == -2 && magnetic) {
            int before = 0;
            for (int q = 1; q < iph; ++q) before += isym(q) == -2 ? std::abs(nmagr(q)) : 0;
            n_ireps = before + std::abs(mag);
            if (n_ireps > NIREPS) {
                reader_error({" Too many irreducible representations. Phase: " + i3(iph)},
                             "phase " + ph + " brings the representations of the run to " + i0(n_ireps) +
                                 ", more than " + i0(NIREPS),
                             header);
                return;
            }
        }
        if (!magnetic) nmagr(iph) = 0;
        if (magnetic && isym(iph) != -2 && nmagr(iph) > NMAGM) {
            reader_error({" Too many magnetic rotation matrices in phase " + i2(iph)},
                         "MagMat " + i0(nmagr(iph)) + " of phase " + ph + " is more than " + i0(NMAGM), header);
            return;
        }
        if (nmagr(iph) < 0 && isym(iph) != -2) nmagr(iph) = 0;
    }
    mltg(iph) = nsym;
    symm::latsym(ktr::substr(ktr::adjustl(symbol), 1, 1));
    const int nl = std::max(symm::nlat, 1);
    const symbol_lattice_type symbol_lattice = symm::err_symm ? symbol_lattice_type{} : current_lattice();
    // The factors of the amplitudes and intensities: the centre of symmetry
    // counts where a nuclear sum halves the operators (every phase but the
    // magnetic-only ones, whose centric sum doubles the cosines itself).
    const int kind = std::abs(jbt(iph));
    const int fac = (kind == 1 || kind == 5) && nmagr(iph) != 0 ? nl : icet(iph) * nl;
    flat(iph) = static_cast<float>(fac);
    nlatti(iph) = fac * fac;
    const int lattice_points = nmagr(iph) == 0 ? 1 : nl; // no duplicate dropped without magnetic matrices
    symm::hexa = laue >= 8 && laue <= 12;
    const int first = symm::hexa ? 25 : 1, last = symm::hexa ? 36 : 24;
    int set0 = 0;
    for (int q = 1; q < iph; ++q) set0 += isym(q) == -2 ? std::abs(nmagr(q)) : 0;

    int nlines = 0;
    bool generators = false, numeric_sign = false;
    std::vector<std::string> symbols, dropped;
    std::vector<int> kept_index;
    std::vector<m3d::vec3_sp> kept_tr;
    const int nmat = (magnetic && isym(iph) != -2) ? std::max(nmagr(iph), 0) : 0;
    for (int n = 1; n <= nsym; ++n) {
        m3d::mat3_i rot;
        m3d::vec3_sp t{0.0f, 0.0f, 0.0f};
        std::vector<m3d::mat3_i> mats(static_cast<std::size_t>(nmat));
        std::vector<float> phases(static_cast<std::size_t>(nmat), 0.0f);
        std::vector<std::vector<float>> bas_r, bas_i;
        std::string text;
        int op_line = 0;
        if (isym(iph) == 1) {
            std::array<int, 9> r{};
            if (!read_record(of_phase("operator " + i0(n), iph), "iiifiiifiiif", r[0], r[1], r[2], t(1), r[3], r[4],
                             r[5], t(2), r[6], r[7], r[8], t(3)))
                return;
            op_line = current_line();
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) rot(i, j) = r[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
            std::string sym(80, ' ');
            symm::get_symsymbi(rot, t, sym);
            text = ktr::trim(sym);
            for (int k = 0; k < nmat; ++k) {
                std::array<int, 9> m{};
                if (!read_record(of_phase("magnetic matrix " + i0(k + 1) + " of operator " + i0(n), iph), "iiiiiiiiif",
                                 m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], phases[static_cast<std::size_t>(k)]))
                    return;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) mats[static_cast<std::size_t>(k)](i, j) = m[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
            }
        } else {
            std::string line;
            if (!block_line(iph, nlines, line, "operator " + i0(n) + " of phase " + ph)) return;
            op_line = current_line();
            if (n == 1 && su::u_case(ktr::substr(line, 1, 3)) == "GEN") generators = true;
            const std::string where = "operator " + i0(n) + " of phase " + ph;
            if (isym(iph) == 2) {
                std::string cut = line;
                const std::size_t bang = cut.find('!');
                if (bang != std::string::npos && bang > 0) cut.resize(bang);
                words = {};
                icount = 0;
                su::getword(cut, words, icount);
                if (icount < 2 || icount > 4) {
                    reader_error({" Error in Shubnikov operator: " + ktr::trim(line) + ", for phase: " + i2(iph)}, where);
                    return;
                }
                const std::string w2 = words(2).trimmed();
                int sign = 0;
                std::string op_text = w2;
                if (icount == 2) {
                    const std::size_t c = w2.rfind(',');
                    if (c == std::string::npos || !read_free_values(std::string_view(w2).substr(c + 1), sign)) {
                        reader_error({" Error Reading the time inversion part of the operator: " + w2 + "  for phase: " +
                                      i2(iph)},
                                     where);
                        return;
                    }
                    op_text = w2.substr(0, c);
                }
                symm::read_xsym(op_text, 1, rot, &t);
                if (symm::err_symm) {
                    reader_error({" Error in Shubnikov operator: " + ktr::trim(line) + ", for phase: " + i2(iph),
                                  " " + symm::err_symm_mess.trimmed()},
                                 where);
                    return;
                }
                text = op_text;
                if (icount >= 3) {
                    const std::string w3 = words(3).trimmed();
                    const bool letters = ktr::index(w3, "u") > 0 || ktr::index(w3, "U") > 0 ||
                                         ktr::index(w3, "mx") > 0 || ktr::index(w3, "MX") > 0;
                    if (numeric_sign || !letters) {
                        numeric_sign = true;
                        if (!read_free_values(w3, sign)) {
                            reader_error({" Error Reading the time inversion part of the operator: " + w3 +
                                          "  for phase: " + i2(iph)},
                                         where);
                            return;
                        }
                    }
                }
                if (nmat > 0) {
                    if (icount == 2 || numeric_sign) {
                        if (sign != 1 && sign != -1) {
                            reader_error({" Error Reading the time inversion part of the operator: " + w2 +
                                          "  for phase: " + i2(iph)},
                                         where + ": the time inversion is +1 or -1");
                            return;
                        }
                        const int d = determinant(rot);
                        for (int i = 1; i <= 3; ++i)
                            for (int j = 1; j <= 3; ++j) mats[0](i, j) = sign * d * rot(i, j);
                    } else {
                        std::string w3 = words(3).trimmed();
                        if (ktr::index(w3, "u") == 0 && ktr::index(w3, "U") == 0) {
                            std::string u;
                            for (char c : w3) {
                                if (c == 'm' || c == 'M' || c == ' ') continue;
                                if (c == 'x' || c == 'X') c = 'u';
                                else if (c == 'y' || c == 'Y') c = 'v';
                                else if (c == 'z' || c == 'Z') c = 'w';
                                u += c;
                            }
                            w3 = u;
                        }
                        float p = 0.0f;
                        if (!magnetic_text(w3 + ",0.0", mats[0], p)) {
                            reader_error({" Error in Shubnikov operator: " + ktr::trim(line) + ", for phase: " + i2(iph)},
                                         where + ": the magnetic part does not read");
                            return;
                        }
                    }
                }
            } else {
                symm::read_xsym(line, 6, rot, &t);
                if (symm::err_symm) {
                    reader_error({" Error reading the operator of phase " + i2(iph) + ": " + ktr::trim(line),
                                  " " + symm::err_symm_mess.trimmed()},
                                 where);
                    return;
                }
                text = ktr::trim(ktr::substr(line, 6, 80));
                if (isym(iph) == -2 && magnetic) {
                    for (int r = 1; r <= std::abs(nmagr(iph)); ++r)
                        for (int part = 0; part < (nmagr(iph) < 0 ? 2 : 1); ++part) {
                            const char* key = part == 0 ? "BASR" : "BASI";
                            std::string b;
                            if (!block_line(iph, nlines, b, std::string(key) + " line of operator " + i0(n) + " of phase " + ph))
                                return;
                            std::vector<float> v(static_cast<std::size_t>(3 * nb), 0.0f);
                            if (!read_reals(ktr::substr(b, 5, static_cast<int>(b.size())), v)) {
                                reader_error({" Error Reading " + std::string(key) +
                                              "! ...less Basis Functions than asked. Phase: " + i2(iph)},
                                             std::string(key) + " line of operator " + i0(n) + " of phase " + ph);
                                return;
                            }
                            (part == 0 ? bas_r : bas_i).push_back(v);
                        }
                } else {
                    for (int k = 0; k < nmat; ++k) {
                        std::string ml;
                        if (!block_line(iph, nlines, ml, "magnetic operator " + i0(k + 1) + " of operator " + i0(n) +
                                                             " of phase " + ph))
                            return;
                        if (!magnetic_text(ml, mats[static_cast<std::size_t>(k)], phases[static_cast<std::size_t>(k)])) {
                            reader_error({" Error reading the magnetic operator of phase " + i2(iph) + ": " + ktr::trim(ml),
                                          " " + symm::err_symm_mess.trimmed()},
                                         "magnetic operator " + i0(k + 1) + " of operator " + i0(n) + " of phase " + ph);
                            return;
                        }
                    }
                }
            }
        }
        symbols.push_back(text);
        int ir = 0;
        symm::searchop(rot, first, last, ir);
        if (symm::err_symm) {
            reader_error({" Error in the operators of phase " + i2(iph) + ": " + text,
                          " " + symm::err_symm_mess.trimmed()},
                         "operator " + i0(n) + " of phase " + ph + " is not a rotation of the table", op_line);
            return;
        }
        // A centring duplicate of a kept operator (kept all the same for
        // Isy = 2, whose magnetic part may differ).
        bool duplicate = false;
        if (n > 1 && lattice_points != 1 && isym(iph) != 2) {
            for (std::size_t j = kept_index.size(); j-- > 0 && !duplicate;) {
                if (kept_index[j] != ir) continue;
                for (int c = 2; c <= lattice_points && !duplicate; ++c) {
                    float sum = 0.0f;
                    for (int i = 1; i <= 3; ++i) {
                        float x = symm::ltr(i, c) + kept_tr[j](i);
                        if (x >= 1.0f) x -= 1.0f;
                        sum += std::fabs(x - t(i));
                    }
                    duplicate = sum < 1.0e-4f;
                }
            }
        }
        if (duplicate) {
            // The group lists it after the kept operators, so that its
            // operators 1..mltg, which the nuclear structure factor sums, are
            // the kept ones.
            dropped.push_back(text);
            symbols.pop_back();
            continue;
        }
        const int m = static_cast<int>(kept_index.size()) + 1;
        operator_line(m, iph) = op_line;
        kept_index.push_back(ir);
        kept_tr.push_back(t);
        ivec(iph, m) = ir;
        for (int i = 1; i <= 3; ++i) quelmark_params::tr(iph, m, i) = t(i);
        for (int k = 0; k < nmat; ++k) {
            int im = 0;
            symm::searchop(mats[static_cast<std::size_t>(k)], 1, 36, im);
            if (symm::err_symm) {
                reader_error({" Error in the magnetic matrices of phase " + i2(iph), " " + symm::err_symm_mess.trimmed()},
                             "magnetic matrix " + i0(k + 1) + " of operator " + i0(n) + " of phase " + ph +
                                 " is not a matrix of the rotation table",
                             current_line());
                return;
            }
            mvec(iph, k + 1, m) = im;
            pmag(iph, k + 1, m) = phases[static_cast<std::size_t>(k)];
        }
        for (std::size_t r = 0; r < bas_r.size(); ++r)
            for (int j = 1; j <= nb; ++j)
                for (int c = 1; c <= 3; ++c) {
                    const std::size_t at = static_cast<std::size_t>(3 * (j - 1) + c - 1);
                    basr(c, j, set0 + static_cast<int>(r) + 1, m) = bas_r[r][at];
                    basi(c, j, set0 + static_cast<int>(r) + 1, m) = r < bas_i.size() ? bas_i[r][at] : 0.0f;
                }
    }
    nlines_text(iph) = nlines;
    mltg(iph) = static_cast<int>(kept_index.size());
    // The group of the phase from the operator texts read, the kept ones first.
    std::vector<fstring<80>> gen(symbols.size() + dropped.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) gen[i] = symbols[i];
    for (std::size_t i = 0; i < dropped.size(); ++i) gen[symbols.size() + i] = dropped[i];
    // Generators under a centred symbol: the symbol's centring translations
    // generate with them, so that the group holds the lattice the symbol
    // names (the generators alone may give none of it).
    if (generators)
        for (const m3d::vec3_sp& v : symbol_lattice.centring) {
            m3d::mat3_i one;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) one(i, j) = i == j ? 1 : 0;
            std::string text(80, ' ');
            symm::get_symsymbi(one, v, text);
            gen.emplace_back(ktr::trim(text));
        }
    const ktr::ctext_array_view view(gen.data(), static_cast<int>(gen.size()));
    symm::set_spacegroup(symbol, spgr(iph), view, static_cast<int>(gen.size()), generators ? "GEN" : "FIX");
    // A list (or generators) that holds the centring of the symbol's letter
    // names its lattice by that letter, not Z.
    if (!symm::err_symm && !symbol_lattice.centring.empty() && same_centring(spgr(iph), symbol_lattice))
        name_lattice_by_symbol(spgr(iph), symbol_lattice);
    // A list that gives its own centring copies, none dropped (no magnetic
    // matrices): the structure factor sums the copies as listed, and flat
    // must not count the lattice points once more.
    if (!symm::err_symm && !generators && lattice_points == 1 && nl > 1 && spgr(iph).num_lat > 1) {
        flat(iph) = static_cast<float>(icet(iph));
        nlatti(iph) = icet(iph) * icet(iph);
    }
    // A centred symbol whose operator lines list only the coset
    // representatives of its lattice (no pure centring translation among
    // them): the structure factor sums them times the lattice points (flat),
    // and the group of the phase is their general position, the listed
    // operators and their copies through each centring vector of the
    // symbol's lattice, so that multiplicities, the reflections generated
    // from the group's lattice and the written operator lists hold the
    // centring.  A list that gives centring translations of its own keeps
    // the lattice they make.
    const bool add_centring = !symm::err_symm && !generators && !symbol_lattice.centring.empty() &&
                              spgr(iph).num_lat <= 1 &&
                              symbols.size() * (symbol_lattice.centring.size() + 1) <= static_cast<std::size_t>(N_EQ);
    if (add_centring) {
        std::vector<fstring<80>> all = with_centring_copies(symbols, spgr(iph), symbol_lattice);
        const ktr::ctext_array_view full(all.data(), static_cast<int>(all.size()));
        symm::set_spacegroup(symbol, spgr(iph), full, static_cast<int>(all.size()), "FIX");
        // The centring vectors are the standard ones of the symbol's
        // letter, which names the lattice (the fixed list calls it Z).
        if (!symm::err_symm) name_lattice_by_symbol(spgr(iph), symbol_lattice);
    }
    if (symm::err_symm) {
        reader_error({" Error building the group of phase " + i2(iph) + " from its operators",
                      " " + symm::err_symm_mess.trimmed()},
                     "the operators of phase " + ph + " (from line " + i0(header) + ") make no group", header);
        return;
    }
    // The reflections of the phase are generated from its symbol: a symbol of
    // a higher Laue class than the operators merges reflections that the
    // structure tells apart, and the powder multiplicities are then wrong.
    {
        symm::space_group_type by_symbol;
        symm::set_spacegroup(symbol, by_symbol);
        if (!symm::err_symm && laue_order(by_symbol) > laue_order(spgr(iph)))
            quelmark_inout::mess_cons(" Warning!! The space-group symbol " + ktr::trim(symbol) + " of phase " + i2(iph) +
                                      " has a higher Laue class (" + by_symbol.laue.trimmed() +
                                      ") than its operators (" + spgr(iph).laue.trimmed() +
                                      "): the powder multiplicities of the symbol are not those of the structure");
        symm::err_symm = false;
    }
    if (!generators) {
        sym_fix(iph) = true;
        const std::string letter(spgr(iph).lattice_letter.view());
        if (!letter.empty() && letter != " " && ktr::substr(symb(iph).view(), 1, 1) != letter) {
            std::string s(symb(iph).view());
            if (!s.empty()) s[0] = letter[0];
            symb(iph) = s;
        }
    }
}

void warn_basis_operators_off_vector(int iph, int i) {
    if (isym(iph) != -2 || !magnetic_kind(iph)) return;
    const std::string_view lattice = spgr(iph).lattice_letter.view();
    const m3d::vec3_sp k{pvk(iph, i, 1), pvk(iph, i, 2), pvk(iph, i, 3)};
    const m3d::vec3_sp minus_k{-k(1), -k(2), -k(3)};
    // k R: k a row of the reciprocal basis.
    auto image = [&](const m3d::mat3_i& rot) {
        m3d::vec3_sp kr{0.0f, 0.0f, 0.0f};
        for (int b = 1; b <= 3; ++b)
            for (int a = 1; a <= 3; ++a) kr(b) += k(a) * static_cast<float>(rot(a, b));
        return kr;
    };
    int off = 0, first = 0;
    bool other_arm = false; // an operator that carries k to an arm other than -k
    std::vector<m3d::mat3_i> block;
    std::string first_text, first_image;
    for (int m = 1; m <= std::clamp(mltg(iph), 0, N_EQ); ++m) {
        const int row = std::abs(ivec(iph, m));
        if (row < 1 || row > 36) continue;
        const int sign = ivec(iph, m) < 0 ? -1 : 1;
        m3d::mat3_i rot;
        m3d::vec3_sp t;
        for (int a = 1; a <= 3; ++a) {
            t(a) = quelmark_params::tr(iph, m, a);
            for (int b = 1; b <= 3; ++b) rot(a, b) = sign * krsl_symmetry_tables::mod6(row)(a, b);
        }
        block.push_back(rot);
        const m3d::vec3_sp kr = image(rot);
        if (krsl_propagation_vectors::k_equiv(kr, k, lattice)) continue;
        if (!krsl_propagation_vectors::k_equiv(kr, minus_k, lattice)) other_arm = true;
        if (++off > 1) continue;
        first = m;
        std::string sym(80, ' ');
        symm::get_symsymbi(rot, t, sym);
        first_text = ktr::trim(sym);
        first_image = vector_text({kr(1), kr(2), kr(3)});
    }
    if (off == 0) return;
    // The block of the group of k keeps k; one of the extended little group
    // (k to -k) or of the whole group (k to the other arms of its star), as
    // dravik writes them on request, does not and is as valid: the kernel
    // takes each operator as the one that places its atom.  Each of the
    // three holds every operator of the group of the symbol that keeps k,
    // and only the whole group carries k to another arm than -k; a block
    // that fails this, such as the group of k of another vector, is named
    // as one made for another vector.
    const int centric = icet(iph) == 2 ? -1 : 1; // (the centre given by Cen, its products implied)
    auto in_block = [&](const m3d::mat3_i& rot) {
        for (const m3d::mat3_i& b : block) {
            bool same = true, opposite = centric < 0;
            for (int a = 1; a <= 3; ++a)
                for (int c = 1; c <= 3; ++c) {
                    same = same && b(a, c) == rot(a, c);
                    opposite = opposite && b(a, c) == -rot(a, c);
                }
            if (same || opposite) return true;
        }
        return false;
    };
    const bool error_before = symm::err_symm;
    symm::space_group_type group;
    symm::set_spacegroup(symb(iph).view(), group);
    std::string missing;   // the first operator of the group of k the block lacks
    bool whole = true;     // every operator of the group is in the block
    bool known = !symm::err_symm && group.num_lat > 0;
    const int reduced = known ? group.multiplicity / group.num_lat : 0;
    for (int j = 1; j <= std::min<int>(reduced, static_cast<int>(group.operators.size())); ++j) {
        m3d::mat3_i rot;
        for (int a = 1; a <= 3; ++a)
            for (int c = 1; c <= 3; ++c) rot(a, c) = group.operators(j).rot(a, c);
        if (in_block(rot)) continue;
        whole = false;
        if (missing.empty() && krsl_propagation_vectors::k_equiv(image(rot), k, lattice)) {
            std::string sym(80, ' ');
            m3d::vec3_sp t;
            for (int a = 1; a <= 3; ++a) t(a) = group.operators(j).tr(a);
            symm::get_symsymbi(rot, t, sym);
            missing = ktr::trim(sym);
        }
    }
    symm::err_symm = error_before;
    std::string kind;
    if (!known)
        kind = "; the block is then one of the extended little group or of the whole group, or one made for "
               "another vector";
    else if (missing.empty() && !other_arm)
        kind = "; the block is then one of the extended little group G(k,-k)";
    else if (missing.empty() && whole)
        kind = "; the block is then one of the whole group";
    else
        kind = "; the block is none of the group of k, its extended little group or the whole group of " +
               ktr::trim(symb(iph).view()) +
               (missing.empty() ? std::string(" (it carries k to another arm than -k without holding every "
                                              "operator of the group)")
                                : " (it lacks " + missing + ", which keeps k)") +
               ": it is one made for another vector";
    const int line = operator_line(first, iph);
    quelmark_inout::mess_cons_and_listing(ktr::trim(position_line(
        "WARNING: the operator " + first_text + " of phase " + i0(iph) + " (and " + i0(off - 1) +
            " other(s) of its basis-function block) does not keep its propagation vector " + i0(i) + " k = " +
            vector_text({k(1), k(2), k(3)}) + ": k R = " + first_image + kind,
        line > 0 ? line : current_line())));
}

void read_time_reversal(int iph) {
    const int nops = mltg(iph);
    const int count = icet(iph) == 1 ? nops : nops + 1;
    if (count > 25) {
        reader_error({" Error Reading time reversal symbols! ...the line holds at most 25 symbols, phase " + i2(iph)},
                     "phase " + i0(iph) + " needs " + i0(count) + " time-reversal signs (" + i0(nops) +
                         " operators), more than one line holds");
        return;
    }
    std::array<int, 25> v{};
    item_list items;
    for (int k = 0; k < 25; ++k) add_items(items, v[static_cast<std::size_t>(k)]);
    if (!read_record_list(of_phase("time-reversal line", iph), "iiiiiiiiiiiiiiiiiiiiiiiii", items)) return;
    for (int k = 1; k <= count; ++k) {
        const int s = v[static_cast<std::size_t>(k - 1)];
        if (s != 1 && s != -1) {
            reader_error({" Error Reading time reversal symbols! ...please provide +1 or -1 for the first " + i2(count) +
                          " symmetry operators"},
                         of_phase("time-reversal line", iph));
            return;
        }
        inv_temp(iph, k) = s;
    }
    nmagr(iph) = 1;
    for (int i = 1; i <= nops; ++i) {
        const int iv = ivec(iph, i);
        const auto& t = krsl_symmetry_tables::mod6(std::abs(iv));
        m3d::mat3_i r;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) r(a, b) = (iv < 0 ? -1 : 1) * t(a, b);
        pmag(iph, 1, i) = 0.0f;
        mvec(iph, 1, i) = inv_temp(iph, i) * iv * (determinant(r) < 0 ? -1 : 1);
    }
    if (count == nops + 1 && inv_temp(iph, count) == -1 && 2 * nops <= N_EQ)
        for (int i = 1; i <= nops; ++i) {
            pmag(iph, 1, nops + i) = 0.0f;
            mvec(iph, 1, nops + i) = -mvec(iph, 1, i);
        }
}

} // namespace read_pcr_mod
