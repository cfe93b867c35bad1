// The input reader of dravik: the stored lines, the block of representations
// given in the file, the keyword lines, and the sites of the analysis.
//
// The sites of ATOM and SUBL lines are built once the group of k is known:
// an ATOM position is split into the sub-orbits of the group of k, and a
// SUBL site needs the operators of the analysis. When the representations
// are computed, the group is known from the KVEC line on; when they are
// given in the file, only after its last line. A site line met before the
// group is known waits, and the waiting sites are built in file order as
// soon as it is known, so that sites keep the order of their lines.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
namespace pvec = krsl_propagation_vectors;
namespace sv = symmetry_var;

std::string line_keyword(std::string_view line) {
    std::string text = ktr::adjustl(line);
    if (const std::size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
    if (text.size() > 25) text.resize(25);
    return su::u_case(text);
}

float snap_fraction(float a) {
    const float m = std::fabs(a);
    for (int f = 1; f <= n_frac; ++f)
        if (std::fabs(m - frac(f)) <= 0.001f) return a < 0.0f ? -frac(f) : frac(f);
    return a;
}

std::string before_remark(std::string_view text) { return std::string(text.substr(0, text.find('!'))); }

std::string zone_label(std::string_view line) {
    // A remark after the label ("KVEC 0 0 0 GM ! the zone centre") is not
    // read: its last letters are no label.
    const std::string text = before_remark(line);
    const int last = ktr::len_trim(text);
    if (last == 0) return "  ";
    if (last == 1) return " " + text.substr(0, 1);
    return text.substr(static_cast<std::size_t>(last - 2), 2);
}

namespace {

// A site line waiting for the group of k.
struct site_request_type {
    int line = 0;
    bool typed = false;              // SUBL (the atoms given) or ATOM (an orbit)
    int keep_positions = 1;          // ATOM: the flag of DRAVI as it stood at the line
    std::string code;
    vec3_sp position;                // ATOM
    std::vector<vec3_sp> positions;  // SUBL
};

// State of one reading.
struct reading_type {
    int n = 0;
    bool block_given = false;
    int block_line = 0;
    int block_blank = 0;             // position of the blank after the block's keyword
    int keep_positions = 1;
    bool group_known = false;
    std::string label = "  ";
    std::vector<site_request_type> waiting;
    std::vector<std::string> split_notes;
    int overflow_line = 0;           // the line of the first site beyond the tables
    int block_end = 0;               // the last line of the block given in the file
    std::vector<int> position_lines; // the lines read as the positions of SUBL sites
};

bool all_finite(std::initializer_list<float> values) {
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

std::string text_from_column(std::string_view line, std::size_t column, std::size_t length = std::string::npos) {
    if (line.size() < column) return {};
    return std::string(line.substr(column - 1, length));
}

void write_banner() {
    const int u = listing_unit;
    const std::string frame = "   " + std::string(54, '+');
    const std::string program = "   +++ PROGRAM:Dravik (" + std::string(program_version) + ")   +++";
    const std::string credit = "   +++ Korsell suite: irreps and basis functions   +++";
    write_lines(u, {" ", "", frame, program, credit, frame, "",
                    "  The calculation of the IRREPS of the little group is based in ",
                    "  the procedure of ZAK provided within the program KAREP       ",
                    "  (E. Hovestreydt, M.I. Aroyo, S. Sattler & H. Wondratschek, J. Appl. Cryst. 25, 544-554, 1992)",
                    "  The program is based on the Korsell crystallographic library (krsl_)",
                    "  Dravik, version 6.00, of the Korsell suite", " "});
}

// The text after the first ":" of a block line, or an error naming the line.
std::string after_colon(int p) {
    const std::string& line = slin(p);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) input_error(p, "a line of the representation block has no label ending in \":\"");
    return line.substr(colon + 1);
}

// Values of a matrix line: d*d numbers read in free form.
void read_matrix_line(int p, int d, std::vector<float>& values) {
    values.assign(static_cast<std::size_t>(d * d), 0.0f);
    const std::string text = after_colon(p);
    if (const std::string hint = fraction_hint(text, static_cast<std::size_t>(d * d)); !hint.empty())
        input_error(p, ktr::format("(a,i0,a)", "a matrix line needs ", d * d, " values") + hint);
    if (ktr::read_free_given(text, values) != 0) {
        ktr::write_line(console, " => Error reading " + ktr::trim(slin(p)));
        input_error(p, ktr::format("(a,i0,a)", "a matrix line needs ", d * d, " values"));
    }
    for (const float v : values)
        if (!std::isfinite(v)) input_error(p, "a matrix line holds a value that is no finite number");
}

// The block of operators and representations given in the file; returns
// its last line.
int read_block(const reading_type& rd) {
    namespace kp = karep_proc;
    const int kl = rd.block_line;
    const std::string rest = text_from_column(slin(kl), static_cast<std::size_t>(rd.block_blank));
    int ngk = 0, nreps = 0;
    if (ktr::read_free_given(rest, ngk, nreps) != 0)
        input_error(kl, "the numbers of operators and representations of the block cannot be read");
    if (ngk < 1 || ngk > sv::max_ops)
        input_error(kl, ktr::format("(a,i0,a,i0)", "the block has ", ngk, " operators; the limit is ", sv::max_ops));
    if (nreps < 1 || nreps > sv::max_reps)
        input_error(kl, ktr::format("(a,i0,a,i0)", "the block has ", nreps, " representations; the limit is ",
                                    sv::max_reps));
    std::vector<int> head(static_cast<std::size_t>(nreps + 2), 0);
    if (ktr::read_free_given(rest, head) != 0)
        input_error(kl, ktr::format("(a,i0,a)", "the block's line needs the dimensions of its ", nreps,
                                    " representations"));
    for (int nu = 1; nu <= nreps; ++nu) {
        const int d = head[static_cast<std::size_t>(nu + 1)];
        if (d == 0 || std::abs(d) > sv::max_ops)
            input_error(kl, ktr::format("(a,i0,a,i0,a,i0)", "representation ", nu, " has the dimension ", d,
                                        "; dimensions are 1 to ", sv::max_ops));
    }
    kp::ngk = ngk;
    kp::nreps = nreps;
    for (int nu = 1; nu <= nreps; ++nu) kp::idim(nu) = head[static_cast<std::size_t>(nu + 1)];

    block_lines = {};
    block_lines.keyword = kl;
    block_lines.matrix.assign(static_cast<std::size_t>(ngk), std::vector<int>(static_cast<std::size_t>(nreps), 0));
    int p = kl;
    std::vector<float> values;
    auto next_line = [&](std::string_view what) {
        ++p;
        if (p > rd.n) input_error(rd.n, "the representation block ends before " + std::string(what));
    };
    for (int g = 1; g <= ngk; ++g) {
        kp::names(g) = "SYMM_K(" + ktr::format("(i2)", g) + ")";
        next_line(ktr::format("(a,i0)", "the line of operator ", g));
        block_lines.op.push_back(p);
        std::string op = ktr::adjustl(after_colon(p));
        // An operator is read in its first 20 characters; one cut inside a
        // word is refused with the operator as written.
        const std::string written = kp::word_cut_at(op, 20);
        if (op.size() > 20) op.resize(20);
        sv::symm_symb(g) = op;
        krsl_math_3d::mat3_i rot;
        vec3_sp tr;
        symm::read_xsym(op, 1, rot, &tr);
        auto refuse_cut = [&] {
            input_error(p, "the operator " + written +
                               " is longer than the 20 characters an operator of a block is read in: write it in "
                               "20 characters or fewer, without blanks");
        };
        if (symm::err_symm) {
            if (!written.empty()) refuse_cut();
            input_error(p, "the operator cannot be read: " + symm::err_symm_mess.trimmed());
        }
        if (!all_finite({tr(1), tr(2), tr(3)})) input_error(p, "the translation of the operator is no finite vector");
        if (kp::translation_beyond_range(tr))
            input_error(p, ktr::format("(a,i0,a)",
                                       "the operator " + ktr::trim(op) + " has a translation component beyond +-",
                                       kp::max_operator_translation,
                                       " cells: the translations of the operators of a block are fractions of a "
                                       "cell (x+1/2,y,z)"));
        if (!written.empty()) refuse_cut();
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) kp::ir(i, j, g) = rot(i, j);
            kp::t(i, g) = tr(i);
        }
        for (int nu = 1; nu <= nreps; ++nu) {
            const int d = std::abs(kp::idim(nu));
            next_line(ktr::format("(a,i0,a,i0)", "the matrix of representation ", nu, " for operator ", g));
            block_lines.matrix[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(nu - 1)] = p;
            read_matrix_line(p, d, values);
            for (int i = 1; i <= d; ++i)
                for (int j = 1; j <= d; ++j) {
                    kp::repr(i, j, nu, g) = values[static_cast<std::size_t>((i - 1) * d + j - 1)];
                    kp::repi(i, j, nu, g) = 0.0f;
                }
            if (kp::idim(nu) < 0) {
                next_line(ktr::format("(a,i0,a,i0)", "the phases of representation ", nu, " for operator ", g));
                read_matrix_line(p, d, values);
                for (int i = 1; i <= d; ++i)
                    for (int j = 1; j <= d; ++j)
                        kp::repi(i, j, nu, g) = values[static_cast<std::size_t>((i - 1) * d + j - 1)];
            }
        }
    }
    for (int nu = 1; nu <= nreps; ++nu) kp::idim(nu) = std::abs(kp::idim(nu));
    return p;
}

// The group of k of the space group of the analysis, listed.
void group_of_k(reading_type& rd) {
    const int u = listing_unit;
    write_lines(u, {"", "", " => Alternative evaluation of the propagation vector group. ",
                    "    The ordering of the symmetry operators may be different ",
                    "    than the sequence numbering given above                 ", "    " + std::string(56, '-')});
    pvec::k_star(sv::vk, karep_proc::spg, gk, true);
    pvec::write_group_k(gk, u);
    sv::bz = gk.k_equals_minus_k;
    rd.group_known = true;
}

// One more site, or the overflow of the site tables.
bool new_site(reading_type& rd, int line) {
    if (sv::nsites >= sv::max_sites) {
        sv::too_many = true;
        sv::nsites = sv::max_sites + 1;
        if (rd.overflow_line == 0) rd.overflow_line = line;
        return false;
    }
    ++sv::nsites;
    return true;
}

// The largest coordinate of an atom that the fields of the listing (f8.4)
// hold set off from their neighbours.
constexpr float max_image = 99.9999f;

// Kept as the operators give them, the atoms of a site built from a
// position of some tens of cells reach beyond its bound: a hexagonal
// operator such as -x+y doubles a coordinate, and the translations of the
// operators that build a sub-orbit from its first atom add up (y+1/2 on
// 99.5 in P 4/n m m gives 100), so that an atom of 100 or more filled the
// fields of the listing and the block file with asterisks or ran into its
// neighbour. The atoms are checked as the site holds them, after the
// operators of the group of k have made them, and one beyond what the
// fields hold is refused at the line.
void refuse_atoms_beyond_fields(int line, int site) {
    for (int j = 1; j <= sv::mult(site); ++j)
        for (int c = 1; c <= 3; ++c)
            if (std::fabs(sv::x(c, j, site)) > max_image) {
                std::string image;
                for (int d = 1; d <= 3; ++d)
                    image += (d > 1 ? "," : "") + ktr::trim(ktr::adjustl(ktr::format("(f9.4)", sv::x(d, j, site))));
                input_error(line, "the image (" + image +
                                      ") of the ATOM position under the operators of the group has a coordinate "
                                      "beyond +-" + ktr::trim(ktr::adjustl(ktr::format("(f9.4)", max_image))) +
                                      ", which the listing writes: give the position nearer the origin, or "
                                      "write DRAVI ... CEL to bring its orbit into the cell");
            }
}

// The sites of an ATOM position: the orbit split into the sub-orbits of the group of k.
void build_atom_sites(reading_type& rd, const site_request_type& rq) {
    vec3_sp x0 = rq.position;
    const int keep = rq.keep_positions;
    if (keep == 0)
        for (int i = 1; i <= 3; ++i) x0(i) = mg::modulo_lat(x0(i));
    constexpr int max_orbit = 192;
    ktr::array2<float> positions("positions", 1, 3, 1, max_orbit);
    ktr::array1<int> suborbit("suborbit_of_pos", 1, max_orbit);
    ktr::array1<int> ops("sub_ops", 1, gk.gk_order + 1);
    for (int k = 1; k <= gk.gk_order; ++k) ops(k) = gk.op_index(k);
    ops(gk.gk_order + 1) = 0;
    int npos = 0;
    symm::get_suborbits(x0, karep_proc::spg, ops, npos, positions, suborbit, false, keep == 1);
    int s = 0;
    for (int i = 1; i <= npos; ++i) s = std::max(s, suborbit(i));
    if (s > sv::max_suborbits)
        input_error(rq.line, ktr::format("(a,i0,a,i0,a)", "the orbit of the ATOM position splits into ", s,
                                         " sub-orbits under the group of k; the limit is ", sv::max_suborbits,
                                         " (one digit in the site code)"));
    std::string code = rq.code;
    if (s >= 2) {
        if (code.size() >= 5)
            input_error(rq.line, "the code " + code + " of an ATOM site that splits into sub-orbits has 5 "
                                 "characters; there is no room for the digit of the sub-orbit (at most 4)");
        rd.split_notes.push_back("   -> The atom site: " + ktr::padded(rq.code, 5) + " is split in " +
                                 ktr::format("(i2)", s) + " orbits");
        code += "1";
    }
    if (!new_site(rd, rq.line)) return;
    stages.genatoms(keep, code, x0, sv::nsites);
    if (keep == 1) refuse_atoms_beyond_fields(rq.line, sv::nsites);
    sv::atom_read = true;
    for (int m = 2; m <= s; ++m) {
        int first = 0;
        for (int i = 1; i <= npos && first == 0; ++i)
            if (suborbit(i) == m) first = i;
        if (!new_site(rd, rq.line)) return;
        code.back() = static_cast<char>('0' + m);
        vec3_sp xm;
        for (int i = 1; i <= 3; ++i) xm(i) = positions(i, first);
        stages.genatoms(keep, code, xm, sv::nsites);
        if (keep == 1) refuse_atoms_beyond_fields(rq.line, sv::nsites);
    }
}

// The site of a SUBL line: the atoms as given, their operators found.
void build_typed_site(reading_type& rd, const site_request_type& rq) {
    if (!new_site(rd, rq.line)) return;
    const int s = sv::nsites;
    const int n = static_cast<int>(rq.positions.size());
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= 3; ++i) sv::x(i, j, s) = rq.positions[static_cast<std::size_t>(j - 1)](i);
        sv::atom(j, s) = ktr::trim(rq.code) + "_" + ktr::format(j < 10 ? "(i1)" : "(i2)", j);
    }
    sv::mult(s) = n;
    stages.determ_symmops(s);
    // The failure of the site names the SUBL line it comes from.
    if (err_dravik) {
        std::string what = err_dravik_mess.trimmed();
        if (what.starts_with(" => ")) what.erase(0, 4);
        set_err_dravik(" => " + ktr::position_message({input_file, line_of_input(rq.line)}, what, 400));
    }
    sv::atom_read = true;
}

void build_site(reading_type& rd, const site_request_type& rq) {
    // After a site that failed no further site is built: the main program
    // ends the run with that failure once the input is read.
    if (err_dravik) return;
    if (rq.typed)
        build_typed_site(rd, rq);
    else
        build_atom_sites(rd, rq);
}

// A site line: built now when the group of k is known, else kept for then.
void site_line(reading_type& rd, site_request_type rq) {
    if (rd.group_known)
        build_site(rd, rq);
    else
        rd.waiting.push_back(std::move(rq));
}

void build_waiting_sites(reading_type& rd) {
    for (const auto& rq : rd.waiting) build_site(rd, rq);
    rd.waiting.clear();
}

// The keywords of the lines of the input.
constexpr std::string_view input_keywords[] = {"TITLE", "SHORT_OUTPUT", "SPGR",         "GEN",
                                               "KVEC",  "DRAVI",        "ATOM",         "SUBL",
                                               "LITTLE_GROUP", "FULL_GROUP_IR", "EXTENDED_LITTLE_GROUP"};

bool is_keyword(const std::string& key) {
    for (const std::string_view k : input_keywords)
        if (key == k) return true;
    return false;
}

// The number of edits (a letter put in, left out or changed, or two
// neighbours swapped: SGPR for SPGR) between two words.
std::size_t edits_between(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 0; i <= a.size(); ++i) d.at(i).at(0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d.at(0).at(j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t e = std::min({d.at(i - 1).at(j) + 1, d.at(i).at(j - 1) + 1,
                                      d.at(i - 1).at(j - 1) + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                e = std::min(e, d.at(i - 2).at(j - 2) + 1);
            d.at(i).at(j) = e;
        }
    return d.at(a.size()).at(b.size());
}

// The keyword that the first word key of a line of no keyword is near: a
// keyword that begins with it or that it begins with (three letters at
// least), else one within an edit of a word of four letters or more (two
// for the keywords longer than five letters: two edits of a short keyword
// leave words of text, FROM for ATOM or SPIN for SPGR); else empty. Words
// of text (the comments that a failed database request writes, the labels
// of a block) are far from every keyword.
std::string keyword_near(const std::string& key) {
    if (key.size() < 3 || !std::isalpha(static_cast<unsigned char>(key[0]))) return {};
    for (const std::string_view kw : input_keywords)
        if (kw.starts_with(key) || std::string_view(key).starts_with(kw)) return std::string(kw);
    if (key.size() < 4) return {};
    for (const std::string_view kw : input_keywords)
        if (edits_between(key, kw) <= (kw.size() > 5 ? 2u : 1u)) return std::string(kw);
    return {};
}

// The words of an ATOM or SUBL line i after the keyword: the code and the
// rest. A code is kept in 5 characters; a longer one is cut, and the run
// warns, since two codes that differ beyond them name their atoms alike.
std::string site_code(int i, std::string& rest) {
    sv::adline = ktr::adjustl(rest);
    std::string word(120, ' ');
    int lw = 0;
    su::cutst(sv::adline, sv::nlong);              // the keyword
    su::cutst(sv::adline, sv::nlong, word, lw);    // the code
    std::string code = ktr::trim(word);
    if (code.size() > 5) {
        input_warning(i, "the code " + code + " of the site has more than 5 characters: its atoms are named after " +
                             code.substr(0, 5));
        code.resize(5);
    }
    rest = sv::adline.str();
    return code;
}

// The largest magnitude of an ATOM coordinate: fractional coordinates of a
// few cells, far within the precision of a single (and within the fields of
// the listing).
constexpr float max_coordinate = 99.0f;

// The end of the message of an ATOM line whose coordinates cannot be read
// because a number carries a "+" (+0.25, 2.5E+01), which the reader of the
// line takes as no number (the KVEC and POS lines read it): what to write;
// else empty.
std::string plus_sign_hint(std::string_view numbers) {
    if (before_remark(numbers).find('+') == std::string::npos) return {};
    return ": a number of an ATOM line is written without a \"+\" (0.25 for +0.25, 2.5E01 for 2.5E+01)";
}

void atom_line(reading_type& rd, int i) {
    std::string rest = text_from_column(slin(i), 1, 120);
    site_request_type rq;
    rq.line = i;
    rq.keep_positions = rd.keep_positions;
    rq.code = site_code(i, rest);
    if (rq.code.empty()) input_error(i, "an ATOM line needs a code, a second word and three coordinates");
    std::string skipped(120, ' ');
    int lw = 0;
    su::cutst(sv::adline, sv::nlong, skipped, lw);  // the word after the code
    su::getnum(sv::adline.view(), sv::vet, sv::ivet, sv::iv);
    if (sv::iv < 3 && su::number_beyond_range()) input_error(i, "the ATOM position is no finite vector");
    if (sv::iv < 3)
        input_error(i, "an ATOM line needs a code, a second word and three coordinates" + fraction_hint(slin(i)) +
                           plus_sign_hint(sv::adline.view()));
    if (!all_finite({sv::vet(1), sv::vet(2), sv::vet(3)})) input_error(i, "the ATOM position is no finite vector");
    for (int k = 1; k <= 3; ++k)
        if (std::fabs(sv::vet(k)) > max_coordinate)
            input_error(i, ktr::format("(a,g0,a,f0.0,a)", "the ATOM coordinate ", sv::vet(k), " lies beyond +-",
                                       max_coordinate, " cells: fractional coordinates are expected"));
    for (int k = 1; k <= 3; ++k) rq.position(k) = sv::vet(k);
    site_line(rd, std::move(rq));
}

void subl_line(reading_type& rd, int i) {
    std::string rest = text_from_column(slin(i), 1, 120);
    site_request_type rq;
    rq.line = i;
    rq.typed = true;
    rq.code = site_code(i, rest);
    int count = 0;
    if (rq.code.empty() || ktr::read_free_given(rest, count) != 0)
        input_error(i, "a SUBL line needs a code and the number of its atoms");
    if (count < 1 || count > sv::max_atoms)
        input_error(i, ktr::format("(a,i0,a,i0)", "a SUBL site of ", count, " atoms; a site holds 1 to ",
                                   sv::max_atoms));
    for (int j = 1; j <= count; ++j) {
        const int p = i + j;
        // A keyword line after too few POS lines would be read twice: as a
        // position (its numbers from column 5) and as the line it is.
        if (p <= rd.n && is_keyword(line_keyword(slin(p))))
            input_error(p, ktr::format("(a,i0,a,i0,a,i0,a)", "the " + line_keyword(slin(p)) +
                                                                 " line stands where the SUBL line of line ", line_of_input(i),
                                                                 " needs the position of atom ", j, " of ", count,
                                                                 ": give as many POS lines as the SUBL line counts"));
        float a = 0.0f, b = 0.0f, c = 0.0f;
        // (a fraction, 0 0 1/2, would be read as 0 0 1)
        const std::string text = p <= rd.n ? text_from_column(slin(p), 5) : std::string();
        const std::string hint = fraction_hint(text, 3);
        if (p > rd.n || !hint.empty() || ktr::read_free_given(text, a, b, c) != 0) {
            ktr::write_line(listing_unit, "  ERROR! -> exception occurred when reading sublattice positions ");
            input_error(std::min(p, rd.n), ktr::format("(a,i0,a,i0,a)", "the position of atom ", j, " of ", count,
                                                       " of the SUBL site cannot be read") + hint);
        }
        if (!all_finite({a, b, c}))
            input_error(p, ktr::format("(a,i0,a)", "the position of atom ", j, " of the SUBL site is no finite vector"));
        // The bound of the ATOM coordinates: a position far beyond it (1e10,
        // where a single no longer tells the place in the cell) made a site
        // that an operator seemed not to close, and a few hundred cells
        // filled the fields of the listing with asterisks.
        for (const float v : {a, b, c})
            if (std::fabs(v) > max_coordinate)
                input_error(p, ktr::format("(a,g0,a,i0,a,f0.0,a)", "the coordinate ", v, " of atom ", j,
                                           " of the SUBL site lies beyond +-", max_coordinate,
                                           " cells: fractional coordinates are expected"));
        rd.position_lines.push_back(p);
        rq.positions.push_back(vec3_sp{a, b, c});
    }
    site_line(rd, std::move(rq));
}

// The space-group symbol of the SPGR line i of lines, kept in 20
// characters: a longer one, cut, could name another group.
std::string spgr_symbol(const array1<std::string>& lines, int i) {
    const std::string text = spgr_text(lines(i));
    if (text.empty())
        input_error(i, "the SPGR line gives no space-group symbol (it is written from column 6: SPGR P 4/m m m)");
    if (text.size() > 20)
        input_error(i, ktr::format("(a,i0,a)", "the SPGR line gives a symbol of ", static_cast<int>(text.size()),
                                   " characters, more than the 20 of a space-group symbol"));
    return text.substr(0, std::min<std::size_t>(text.size(), 20));
}

// The space group of the symbol of the SPGR line i, or the end of the run
// naming the line.
void build_group(int i, std::string_view symbol, symm::space_group_type& group) {
    symm::set_spacegroup(symbol, group);
    if (symm::err_symm)
        input_error(i, "the space group " + ktr::trim(symbol) + " cannot be built: " +
                           ktr::trim(ktr::adjustl(symm::err_symm_mess.view())) +
                           "; a group can also be given by its generators on a GEN line in place of the SPGR line");
}

// A symbol that is neither a Hermann-Mauguin nor a Hall symbol of the
// table of settings is read as a Hall symbol, and a Hermann-Mauguin symbol
// typed wrong can read as one: SPGR P -1 2 2 builds a monoclinic group of
// Laue class 2/m and the run ends normally.  Such a symbol is named at its
// line with the Laue class and the order of the group it gave; a symbol
// that builds no group is left to the build that names its error.
void warn_untabulated_symbol(int i, std::string_view symbol) {
    symm::space_group_type group;
    symm::set_spacegroup(symbol, group);
    if (symm::err_symm || group.numspg != 0) return;
    input_warning(i, ktr::format("(a,i0,a)",
                                 "the symbol " + ktr::trim(symbol) +
                                     " is no Hermann-Mauguin or Hall symbol of the table of space-group settings: it "
                                     "is read as a Hall symbol, which gives a group of Laue class " +
                                     group.laue.trimmed() + " and ",
                                 group.multiplicity,
                                 " operators (a Hermann-Mauguin symbol is written with blanks, as P 21/c or P n m a)"));
}

void spgr_line(reading_type& rd, int i) {
    const int u = listing_unit;
    symm::spaceg = spgr_symbol(slin, i);
    ktr::write_line(u, " => Symbol of the space group: " + symm::spaceg.trimmed());
    warn_untabulated_symbol(i, symm::spaceg.view());
    if (rd.block_given) {
        build_group(i, symm::spaceg.view(), karep_proc::spg);
        lat_type = karep_proc::spg.lattice_letter;
        ktr::write_line(u, " => Symbol of the     Lattice: " + lat_type.str());
        if (lat_type.view()[0] != symm::spaceg.view()[0])
            ktr::write_line(u, " => WARNING! Lattice different from the first letter of the Space Group symbol ");
    }
    sv::spgr_read = true;
    sv::gen_read = false;
    symtab::get_generators(symm::spaceg.view(), sv::list_gen);
    if (!symtab::err_symtab) {
        sv::list_gen = ktr::adjustl(sv::list_gen.view());
        ktr::write_line(u, " => The given space group " + symm::spaceg.trimmed() + " is standard, IT generators will be used ");
        ktr::write_line(u, " => List of space group generators: " + sv::list_gen.trimmed());
        sv::gen_read = true;
    }
}

// The first word after the three components of k that reads as a number
// and is not the label (the last word; a label has no decimal point), in
// the text of a KVEC line after its keyword: "KVEC 0.5 0 0 0.25 X" gives a
// fourth number, which would be passed over and leave k = (0.5, 0, 0).
// Empty when there is none.
std::string fourth_k_number(std::string_view line) {
    const std::string text = before_remark(line);
    std::vector<std::string> words;
    for (std::size_t at = 0; (at = text.find_first_not_of(" ,", at)) != std::string::npos;) {
        const std::size_t end = std::min(text.find_first_of(" ,", at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    for (std::size_t w = 3; w < words.size(); ++w) {
        const std::string& word = words[w];
        float value = 0.0f;
        const bool number = ktr::read_free(word, value) == 0;
        const bool label = w + 1 == words.size() && word.find_first_of(".eE") == std::string::npos;
        if (number && !label) return word;
    }
    return {};
}

void kvec_line(reading_type& rd, int i) {
    const int u = listing_unit;
    if (sv::kvec_read) input_error(i, "a second KVEC line: one propagation vector is analysed in a run");
    if (!rd.block_given && !sv::spgr_read && !sv::gen_read) {
        ktr::write_line(u, " => No information on space group is given, please provide SPGR/GEN before KVEC !");
        input_error(i, "the KVEC line comes before any SPGR or GEN line");
    }
    float k1 = 0.0f, k2 = 0.0f, k3 = 0.0f;
    // A fraction (0 0 1/2) is not read as one: the free form ends the line
    // at its "/" and would take k = (0, 0, 1).
    const std::string ktext = text_from_column(slin(i), 6);
    if (const std::string hint = fraction_hint(ktext, 3); !hint.empty() || ktr::read_free_given(ktext, k1, k2, k3) != 0)
        input_error(i, "the three components of k cannot be read" + hint);
    if (!all_finite({k1, k2, k3})) input_error(i, "the propagation vector is no finite vector");
    check_k_components(i, k1, k2, k3, ktext);
    sv::vk = vec3_sp{snap_fraction(k1), snap_fraction(k2), snap_fraction(k3)};
    rd.label = zone_label(slin(i));
    ktr::write_fmt(u, "(a,3f8.4)", " => Propagation vector: ", sv::vk(1), sv::vk(2), sv::vk(3));
    ktr::write_fmt(u, "(a,a2)", " => BZ-point labelled as ", rd.label);
    sv::kvec_read = true;
    if (rd.block_given) return;
    ktr::write_line(u, " => The representations of Gk will be calculated ");
    // A stop inside the computation names the KVEC line (the group and k
    // that give no representations; a GEN list of an unusual lattice).
    karep_proc::stop_position =
        ktr::position_message({input_file, line_of_input(i)},
                              "the representations of the group of k cannot be computed for this k and the space "
                              "group of the SPGR or GEN line",
                              400);
    if (sv::spgr_read && sv::gen_read)
        stages.karep(sv::vk, rd.label, symm::spaceg.view(), false, symm::spaceg.view());
    else if (sv::gen_read)
        stages.karep(sv::vk, rd.label, sv::list_gen.view(), true, std::nullopt);
    else
        stages.karep(sv::vk, rd.label, symm::spaceg.view(), false, std::nullopt);
    karep_proc::stop_position.clear();
    lat_type = karep_proc::spg.lattice_letter;
    write_irreps();
    group_of_k(rd);
    build_waiting_sites(rd);
}

// The words of a DRAVI line that select nothing, each warned about: the
// options are found on the line as typed, so that "axi" (or "Axi") leaves
// the run with polar vectors, and a word such as MAGNETIC is no option at
// all. A remark after "!" is not looked at.
void warn_unread_dravi_words(int i, const std::string& line) {
    std::string rest = before_remark(ktr::adjustl(line));
    rest.erase(0, std::min(rest.find(' '), rest.size()));  // the keyword
    std::size_t at = 0;
    while ((at = rest.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        const std::string word = rest.substr(at, end - at);
        at = end;
        if (word.find("AXI") != std::string::npos || word.find("CEL") != std::string::npos) continue;
        const std::string upper = su::u_case(word);
        std::string what = "the word \"" + word + "\" of the DRAVI line is not read: ";
        if (upper.find("AXI") != std::string::npos || upper.find("CEL") != std::string::npos)
            what += "its options are written in capitals, AXI for axial vectors (magnetic moments) and CEL for "
                    "positions in the cell";
        else
            what += "its options are AXI for axial vectors (magnetic moments) and CEL for positions in the cell";
        if (line.find("AXI") == std::string::npos) what += "; without AXI the run computes polar vectors (displacements)";
        input_warning(i, what);
    }
}

// A line that is read as data, not as a keyword line: a position of a SUBL
// site or a line of the block (their labels, "Sub1" or "Gen1:", are free).
bool data_line(const reading_type& rd, int i) {
    if (rd.block_given && i > rd.block_line && i <= rd.block_end) return true;
    return std::find(rd.position_lines.begin(), rd.position_lines.end(), i) != rd.position_lines.end();
}

void keyword_line(reading_type& rd, int i) {
    const int u = listing_unit;
    const std::string& line = slin(i);
    if (ktr::len_trim(line) == 0) return;
    const std::string key = line_keyword(line);
    if (key[0] == '!' || key[0] == '#') return;
    if (key == "TITLE") {
        sv::title = text_from_column(line, 6);
        ktr::write_line(u, " => Title:" + sv::title.trimmed());
    } else if (key == "SHORT_OUTPUT") {
        sv::long_output = false;
        ktr::write_line(u, " => Short output selected. ");
    } else if (key == "SPGR") {
        spgr_line(rd, i);
    } else if (key == "GEN") {
        // The generators begin in column 6, after "GEN" and two blanks; text
        // in column 5 (one blank only) is not read, and "GEN -x,-y,-z" would
        // be read as x,-y,-z.
        if (line.size() > 4 && line[4] != ' ')
            input_warning(i, "the generators of a GEN line are read from column 6 on: the \"" + line.substr(4, 1) +
                                 "\" in column 5 is not read (put two blanks after GEN)");
        // The list is kept in 120 characters: a longer one, cut, would be
        // read as other generators.
        const std::string list = ktr::trim(before_remark(text_from_column(line, 6)));
        if (list.size() > sv::list_gen.size())
            input_error(i, ktr::format("(a,i0,a,i0,a)", "the GEN line gives ", static_cast<int>(list.size()),
                                       " characters of generators, more than the ", static_cast<int>(sv::list_gen.size()),
                                       " read: write them with fewer blanks"));
        // Generators that make no space group (a matrix that is no rotation,
        // a list whose closure is no finite group) stop the run at their
        // line, before the analysis would stop on them without it.
        if (list.empty()) input_error(i, "the GEN line gives no generators (they begin in column 6, separated by \";\")");
        symm::space_group_type group;
        if (std::string why; !karep_proc::group_of_generators(list, group, why))
            input_error(i, "the generators " + list + " make no space group: " + ktr::trim(ktr::adjustl(why)));
        sv::list_gen = list;
        sv::gen_read = true;
        ktr::write_line(u, " => List of space group generators: " + sv::list_gen.trimmed());
    } else if (key == "KVEC") {
        kvec_line(rd, i);
    } else if (key == "DRAVI") {
        // The options before a remark: "DRAVI CEL ! no AXI" asks for
        // polar vectors.
        const std::string options = before_remark(line);
        if (options.find("AXI") != std::string::npos) sv::ipol = 0;
        if (options.find("CEL") != std::string::npos) rd.keep_positions = 0;
        sv::dravi_read = true;
        warn_unread_dravi_words(i, line);
    } else if (key == "ATOM") {
        atom_line(rd, i);
    } else if (key == "SUBL") {
        subl_line(rd, i);
    } else if (const std::string near = keyword_near(key); !near.empty() && !is_keyword(key) && !data_line(rd, i)) {
        // An unknown keyword is passed over; one that is a keyword
        // misspelt (ATOMS, KVEK, DRAVII) would leave the run without its
        // line, and perhaps end "normally" without the analysis asked for.
        input_warning(i, "the keyword " + key + " is none of the input's: the line is passed over (" + near +
                             " is a keyword)");
    }
}

void write_sites_summary(const reading_type& rd) {
    const int u = listing_unit;
    write_lines(u, {"", "", "      DATA ABOUT ATOMS ", "      ================ ", ""});
    for (const auto& note : rd.split_notes) ktr::write_line(u, note);
    if (!rd.split_notes.empty()) ktr::write_line(u, "   -> The total number of sites has been increased consequently");
    ktr::write_line(u, "");
    ktr::write_fmt(u, "(a,i5)", " => No. of sites:", sv::nsites);
    if (sv::too_many) {
        ktr::write_line(u, " ");
        ktr::write_line(u, " => Too many sites! Diminish the input number of atoms!");
        ktr::write_fmt(u, "(a,i3)", " => The number of sites is limited to: ", sv::max_sites);
        // The line of the first site beyond the tables, on the console too:
        // the run stops on it.
        message_both(" => " + ktr::position_message({input_file, rd.overflow_line},
                                                    ktr::format("(a,i0,a)", "the site beyond the limit of ",
                                                                sv::max_sites, " sites"), 400));
        sv::atom_read = false;
        return;
    }
    if (!sv::dravi_read) {
        ktr::write_line(u, "");
        ktr::write_line(u, " => Warning no DRAVI keyword given ... default calculation for polar vectors");
    }
    ktr::write_line(u, "");
    ktr::write_line(u, sv::ipol == 0 ? " => Calculation for axial vectors" : " => Calculation for polar vectors");
    ktr::write_line(u, "");
    ktr::write_line(u, " => List of atoms within a primitive unit cell: ");
    for (int s = 1; s <= sv::nsites; ++s) {
        ktr::write_fmt(u, sv::site_heading_format(s), "                 X       Y       Z           for site: ", s);
        for (int j = 1; j <= sv::mult(s); ++j)
            ktr::write_fmt(u, "(a,a8,a,3f8.4,a,a)", " -> ", sv::atom(j, s), ": ", sv::x(1, j, s), sv::x(2, j, s),
                           sv::x(3, j, s), "  : ", sv::symstr(j, s).trimmed());
    }
}

} // namespace

std::string fraction_hint(std::string_view text, std::size_t values) {
    // The words read as numbers: separated by blanks or commas, the read
    // ending at a "!" (a remark after them, "! z = 1/2", is not read).
    std::size_t at = 0, words = 0;
    while (words < values) {
        at = text.find_first_not_of(" ,", at);
        if (at == std::string_view::npos || text[at] == '!') break;
        const std::size_t end = std::min(text.find_first_of(" ,!", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        for (std::size_t i = 1; i + 1 < word.size(); ++i)
            if (word[i] == '/' && std::isdigit(static_cast<unsigned char>(word[i - 1])) &&
                std::isdigit(static_cast<unsigned char>(word[i + 1])))
                return ": the numbers are written as decimals (0.5 for 1/2, 0.3333 for 1/3), not as fractions";
        at = end;
        ++words;
    }
    return {};
}

void check_k_components(int line, float k1, float k2, float k3, std::string_view text) {
    for (const float c : {k1, k2, k3})
        if (std::fabs(c) > max_coordinate)
            input_error(line, ktr::format("(a,g0,a,f0.0,a)", "the component ", c, " of the propagation vector lies beyond +-",
                                          max_coordinate, " (components in units of the reciprocal lattice are expected)"));
    if (const std::string extra = fourth_k_number(text); !extra.empty())
        input_error(line, "the KVEC line gives the number " + extra +
                              " after the three components of k: k has three components, and the label of its point "
                              "(the last two characters of the line) follows them");
}

std::string spgr_text(std::string_view line) {
    std::string text;
    for (const char c : ktr::trim(ktr::adjustl(before_remark(text_from_column(line, 6)))))
        if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
    // A Hall symbol after the word HALL, as the space-group line of a
    // control file gives it (SPGR HALL -P 2yn): the symbol is what follows.
    if (text.size() > 5 && su::u_case(text.substr(0, 5)) == "HALL ") text.erase(0, 5);
    return text;
}

std::string stored_line(int i, std::string_view line) {
    std::string kept = ktr::adjustl(su::expand_tabs(line));
    if (kept.size() > line_length) {
        const std::size_t length = static_cast<std::size_t>(ktr::len_trim(kept));
        const char first = kept.empty() ? ' ' : kept[0];
        if (length > line_length && first != '!' && first != '#')
            input_error(i, ktr::format("(a,i0,a,i0)", "the line is too long: it holds ", static_cast<int>(length),
                                       " characters, and a line of the input holds at most ",
                                       static_cast<int>(line_length)));
        kept.resize(line_length);
    }
    return kept;
}

void refuse_unknown_groups(const array1<std::string>& lines, int n) {
    for (int i = 1; i <= n; ++i) {
        if (line_keyword(lines(i)) != "SPGR") continue;
        symm::space_group_type group;
        build_group(i, spgr_symbol(lines, i), group);
    }
}

void read_sym(int n) {
    namespace kp = karep_proc;
    const int u = listing_unit;
    write_banner();

    // First pass: the lines, and the block of representations when the file gives one.
    reading_type rd;
    rd.n = n;
    slin.allocate(1, std::max(n, 0));
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (ktr::read_line(input_unit, line) != 0) {
            rd.n = n = i - 1;
            break;
        }
        line = stored_line(i, line);
        slin(i) = line;
        const std::string key = line_keyword(line);
        if (key == "LITTLE_GROUP" || key == "FULL_GROUP_IR" || key == "EXTENDED_LITTLE_GROUP") {
            rd.block_given = true;
            rd.block_line = i;
            rd.block_blank = static_cast<int>(std::min(line.find(' '), line.size())) + 1;
            kp::iso_read = true;
            if (key == "FULL_GROUP_IR") kp::full_irreps = true;
            if (key == "EXTENDED_LITTLE_GROUP") kp::extended_little_group = true;
        }
    }
    ktr::close_unit(input_unit);
    refuse_second_block(slin, n);
    for (int s = 1; s <= sv::max_sites; ++s)
        for (int j = 1; j <= sv::max_atoms; ++j) {
            sv::symstr(j, s).clear();
            sv::symms(j, s).clear();
        }
    sv::nsites = 0;
    sv::ipol = 1;
    rd.keep_positions = 1;
    mg::set_epsg_sp(0.002f);
    if (rd.block_given) rd.block_end = read_block(rd);

    // Second pass: the keyword lines in file order.
    for (int i = 1; i <= n; ++i) keyword_line(rd, i);

    if (!sv::spgr_read && !sv::gen_read) {
        ktr::write_line(u, " => No information on space group is given, please provide SPGR/GEN before KVEC !");
        bool empty = true;
        for (int i = 1; i <= n && empty; ++i) empty = ktr::len_trim(slin(i)) == 0;
        if (empty)
            input_file_error("the input file is empty: it needs a SPGR (or GEN) line with the space group and a KVEC "
                             "line with the propagation vector");
        // A file of another kind given for the input (the control file or
        // a data file of quelmark): not a line of it is one of the input's.
        bool any_keyword = false;
        for (int i = 1; i <= n && !any_keyword; ++i) any_keyword = is_keyword(line_keyword(slin(i)));
        if (!any_keyword)
            message_both(" => " + ktr::position_message({input_file, 0},
                                                        "no line of the file starts with a keyword of an input of dravik "
                                                        "(TITLE, SPGR, GEN, KVEC, DRAVI, ATOM, SUBL, ...): is it the input "
                                                        "file meant? The lines of an input are described in "
                                                        "docs/dravik-input.md",
                                                        400));
        input_file_error("No information on space group is given, please provide SPGR/GEN before KVEC !");
    }
    if (rd.block_given && !kp::full_irreps && !kp::extended_little_group) {
        // A LITTLE_GROUP block: the representations of the group of k of
        // the space group of the SPGR line at the k of the KVEC line.
        if (!sv::spgr_read)
            input_error(rd.block_line, "the representations given in the file need the space-group symbol of a SPGR line");
        if (!sv::kvec_read) input_file_error(no_kvec_message);
        if (const auto f = little_group_fault(kp::spg, sv::vk, block_lines)) input_error(f->line, f->what);
    }
    if (rd.block_given && (kp::full_irreps || kp::extended_little_group)) {
        // The representations of the whole space group or of G(k,-k): the
        // numbers decompose every site, so matrices that form no
        // representation are refused before anything is computed from them.
        const bool group_built = sv::spgr_read && kp::spg.operators.allocated();
        if (const auto f = full_group_fault(group_built ? &kp::spg : nullptr, block_lines))
            input_error(f->line, f->what);
    }
    if (rd.block_given) {
        if (kp::full_irreps)
            ktr::write_line(u, " => The full representations of the space group are read from the input file ");
        else if (kp::extended_little_group)
            ktr::write_line(u, " => The representations of the extended little group, G_(k,-k) are read from the input file ");
        else
            ktr::write_line(u, " => The representations of Gk are read from the input file ");
        if (kp::full_irreps || kp::extended_little_group) {
            ktr::write_line(u, "    Normally they have been read from the Physically Irreducible Representations database: PIR_data.txt");
            ktr::write_line(u, "    (the published tables of physically irreducible representations of the space groups)");
        }
        if (!sv::spgr_read)
            input_error(rd.block_line, "the representations given in the file need the space-group symbol of a SPGR line");
        stages.write_read_irreps(sv::vk, rd.label, symm::spaceg.view());
        write_irreps();
        group_of_k(rd);
        ktr::write_line(u, "");
        ktr::write_line(u, " => Full Irreps of the space group or those of the extended little group will be used");
        ktr::write_fmt(u, "(a,i3)",
                       "    The number of symmetry operators used for decomposition formula and projection operators is:",
                       kp::ngk);
    }
    if (rd.group_known) build_waiting_sites(rd);
    if (sv::atom_read || sv::too_many) write_sites_summary(rd);
}

} // namespace mod_dravik
