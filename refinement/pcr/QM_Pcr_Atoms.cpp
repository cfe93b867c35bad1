// read_pcr_mod::read_phatom: the atom records of a phase.  The reader of
// the atoms is chosen by the phase type: nuclear atoms (Jbt 0, 2, -2, 6)
// with their anisotropic and form-factor lines and spherical-harmonic sets,
// magnetic atoms (the other magnetic types); then, for every phase type, the
// cell transformation of the phase and the connectivity keyword of the atom
// comments.  Implausible values give warnings and never stop the reading.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "magnetic/QM_Flipr.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

// The run-wide index of the first atom of phase iph, less one.
int atoms_before(int iph) {
    int n = 0;
    for (int k = 1; k < iph; ++k) n += natom(k);
    return n;
}

std::string atom_record(std::string_view record, int j, int iph) {
    return std::string(record) + " of atom " + i0(j) + " of phase " + i0(iph);
}

bool set_within_phase(int iph, int j, int i, int line);
bool vector_within_phase(int iph, int j, int i, int line);

void warning(std::string_view prefix, int i, std::string_view suffix) {
    qi::mess_cons(std::string(prefix) + std::string(atext(i).view()) + std::string(suffix));
}

// The comment of the atom line, from its first "#"; the atom's line is
// kept for the later steps that refuse its values.
void atom_comment(int i) {
    qi::atom_line(i) = current_line();
    const int hash = ktr::index(aline.view(), "#");
    if (hash > 0) atm_info(i) = ktr::substr(aline.view(), hash, ktr::len_trim(aline.view()));
}

void position_checks(int iph, int i) {
    if (layert(iph) == 0)
        for (int k = 1; k <= 3; ++k)
            if (std::fabs(xl(i, k)) > 1.2f) warning(" Warning!!, Fractional coordidate of atom ", i, " exceeds 1.2!");
    if (xl(i, 4) < -1.0f) warning(" Warning!!, Isotropic temperature factor of atom ", i, " is strongly negative !");
    if (xl(i, 5) < -1.0f) warning(" Warning!!, Occupation factor of atom ", i, " is negative !");
}

// The bounds of the values of an atom line, far beyond any real structure,
// so that only a typing error reaches them (0.31000 given as 1e30, which
// the run would take and write as asterisks in the listing and the
// summary): a fractional coordinate at most 1000 cells from the origin (an
// atom outside its cell is allowed, a million cells away is not); the
// coordinate of a layer phase along its stacking, which the file gives in
// angstroms, at most the longest cell edge (10000 angstroms); |Biso| at
// most 1000 A^2 (the largest of real structures are some hundreds); an
// occupancy at most 1000 in magnitude (it is a multiplicity times a
// fraction, scaled with ATZ by some users).
constexpr float coordinate_bound = 1000.0f;
constexpr float layer_coordinate_bound = 1.0e4f;
constexpr float biso_bound = 1000.0f;
constexpr float occupancy_bound = 1000.0f;

// X, Y, Z, Biso and Occ of atom i of phase iph, just read on its atom line
// (record), within their bounds; refused at the line otherwise.
bool atom_values_within(int iph, int i, std::string_view record) {
    static constexpr std::string_view axes[3] = {"X", "Y", "Z"};
    for (int k = 1; k <= 3; ++k) {
        const bool layer = layert(iph) == k;
        if (!real_within(xl(i, k), layer ? layer_coordinate_bound : coordinate_bound, record, axes[k - 1],
                         layer ? "the coordinate along the stacking of a layer phase is at most 10000 angstroms "
                                 "in magnitude"
                               : "a fractional coordinate is at most 1000 in magnitude"))
            return false;
    }
    return real_within(xl(i, 4), biso_bound, record, "Biso", "Biso is at most 1000 A^2 in magnitude") &&
           real_within(xl(i, 5), occupancy_bound, record, "Occ", "an occupancy is at most 1000 in magnitude");
}

// One warning for each beta above 0.5 in magnitude.
void beta_check(int i) {
    for (int k = 13; k <= 18; ++k)
        if (std::fabs(xl(i, k)) > 0.5f) warning(" Warning!!, Some anisotropic Beta of atom ", i, " exceeds 0.5!");
}

// The line just read as the n codes of X Y Z Biso Occ of atom i holds no
// more than n numbers.  A line of more is either another record, most
// often the first line of the profile block (the scale line, seven
// numbers), read as codes when the codes line of the last atom of the
// phase is missing, which would shift every record after it and be refused
// lines later under the name of another record (or the line of the betas,
// six numbers, of an atom with N_t 2), or the codes line itself with a
// code typed too many, whose extra value would be passed over unread.
// Refused here, naming the atom and both causes.  (The code lines of the
// betas and of the form factors are not checked so: a line of the betas'
// codes may carry a seventh value, which is not read.)
bool codes_line_fits(std::string_view record, int i, int n) {
    const int held = leading_numbers();
    if (held <= n) return true;
    reader_error({}, "the line read as the " + std::string(record) + " holds " + ktr::counted(held, "number", "numbers") + ", not " + i0(n) +
                         ": either it is not a codes line, and the codes line of atom " + ktr::trim(atext(i).view()) +
                         " is missing above it, or it is that codes line with " + i0(held - n) +
                         (held - n == 1 ? " code" : " codes") + " too many (one code for each value)");
    return false;
}

// A line of values into slots first .. first + n - 1 of atom i, then a
// line of their codes.
bool atom_slot_lines(std::string_view record, int i, int first, int n, bool check_betas = false,
                     int* value_line = nullptr) {
    const std::string fields(static_cast<std::size_t>(n), 'f');
    item_list values, codes;
    for (int k = first; k < first + n; ++k) {
        add_items(values, xl(i, k));
        add_items(codes, a(i, k));
    }
    if (!read_record_list(record, fields, values)) return false;
    if (value_line != nullptr) *value_line = current_line();
    if (check_betas) beta_check(i);
    return read_record_list(std::string(record) + " (codes)", fields, codes);
}

// The spherical-harmonic set of a SASH atom.
bool sash_set(int iph, int j, int i) {
    const std::string record = atom_record("spherical-harmonic line", j, iph);
    if (n_spher >= N_TERMS) {
        reader_error({" Too many SASH atoms in the run! maximum: " + ktr::format("(i3)", N_TERMS)},
                     "the " + record + ": the run has at most " + i0(N_TERMS) + " SASH atoms", -1);
        return false;
    }
    sa_ylmp_type set;
    fstring<4> kind;
    float f[9] = {};
    if (!read_record(record, "4ifffffffff", kind, set.nterms, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]))
        return false;
    if (set.nterms < 0 || set.nterms > N_SASH_TERMS) {
        reader_error({" Too many terms in a SASH set! maximum: " + ktr::format("(i3)", N_SASH_TERMS)},
                     "the " + record + " gives " + i0(set.nterms) + " terms; a set has 0 to " +
                         i0(N_SASH_TERMS));
        return false;
    }
    float sum = 0.0f;
    for (int t = 0; t < 9; ++t) {
        set.frame(t % 3 + 1, t / 3 + 1) = f[t]; // three consecutive triples, one per column
        sum += std::fabs(f[t]);
    }
    if (static_cast<int>(sum) == 0)
        for (int d = 1; d <= 3; ++d) set.frame(d, d) = 1.0f;
    set.terms.fill(0);
    set.kind = su::l_case(kind.view());
    const std::string k = set.kind.trimmed();
    const int per_term = k == "ylmp" ? 3 : k == "klj" ? 2 : 0;
    if (per_term == 0) {
        reader_error({ktr::padded(" Error in the type of SASH! allowed types: ylmp or klj ! ", 132)},
                     "the kind \"" + kind.trimmed() + "\" of the " + record);
        return false;
    }
    fixed_array1<int, 1, 36> v;
    item_list items;
    for (int t = 1; t <= 36; ++t) add_items(items, v(t));
    if (!read_record_list(atom_record("line of the spherical-harmonic indices", j, iph), std::string(36, 'i'), items))
        return false;
    for (int t = 1; t <= set.nterms; ++t)
        for (int c = 1; c <= per_term; ++c) set.terms(c, t) = v(per_term * (t - 1) + c);
    ++n_spher;
    sa_ylmp(n_spher) = set;
    sp_pointers(i) = n_spher;
    return true;
}

// What a line of numbers read where atom j of phase iph is due asks for.
std::string atoms_to_count(int iph, int nat) {
    return ktr::format("(a,i0,a,i0,a)", "count the atoms of phase ", iph, " (Nat = ", nat, " on its control line)");
}

bool read_jbt_0_2_6(int iph, int nat) {
    const int first = atoms_before(iph);
    for (int j = 1; j <= nat; ++j) {
        const int i = first + j;
        const std::string record = atom_record("atom line", j, iph);
        if (!read_record(record, "64fffffiiii", atext(i), ntyp(i), xl(i, 1), xl(i, 2), xl(i, 3), xl(i, 4), xl(i, 5),
                         isap(1, i), isap(2, i), n_t(i), sp_pointers(i))) {
            // A line of numbers where an atom line is due: most often the
            // profile block, read as atom j when Nat counts more atoms than
            // the phase has (an atom line removed, its count kept).
            if (su::ierr_fmt != -1 && first_word_unless_number().empty() && !ktr::trim(aline.view()).empty())
                add_hint_line("    the line begins with a number, not with the label of an atom: " +
                                 atoms_to_count(iph, nat));
            return false;
        }
        // A label that is a real number: the line of the codes of the atom
        // before, read as this atom when its atom line was removed and Nat
        // kept (it reads whole, and would shift every record after it).
        if (const std::string label = ktr::trim(atext(i).view());
            label.find('.') != std::string::npos && first_word_unless_number().empty()) {
            reader_error({}, "the " + record + " begins with the number " + label + ", not with the label of an atom: " +
                                 atoms_to_count(iph, nat));
            return false;
        }
        if (!count_within(n_t(i), -99, 99, record, "N_t", "the kind of atom is -99 to 99")) return false;
        if (!atom_values_within(iph, i, record)) return false;
        atom_comment(i);
        position_checks(iph, i);
        if (!read_record(atom_record("codes of X Y Z Biso Occ", j, iph), "fffff", a(i, 1), a(i, 2), a(i, 3), a(i, 4),
                         a(i, 5))) {
            // An atom line where the codes are due: the codes line of atom
            // j is missing (or one atom line too many stands before it).
            if (const std::string word = first_word_unless_number(); !word.empty())
                add_hint_line("    the line begins with " + word +
                                 ", a word, as an atom line does: the line of the codes of X Y Z Biso Occ of atom " +
                                 ktr::trim(atext(i).view()) + " is missing above it");
            return false;
        }
        if (!codes_line_fits(atom_record("codes of X Y Z Biso Occ", j, iph), i, 5)) return false;
        const std::string betas = atom_record("line of the anisotropic betas", j, iph);
        const int nt = n_t(i);
        if ((nt == 2 || nt == 3) && !atom_slot_lines(betas, i, 13, 6, true)) return false;
        if (std::abs(nt) == 4 || std::abs(nt) == 5) {
            if (!atom_slot_lines(atom_record("form-factor parameters 1 to 7", j, iph), i, 19, 7) ||
                !atom_slot_lines(atom_record("form-factor parameters 8 to 14", j, iph), i, 26, 7))
                return false;
            if (ntyp(i).trimmed() == "SASH" && !sash_set(iph, j, i)) return false;
            if (nt == 5 && !atom_slot_lines(betas, i, 13, 6, true)) return false;
        }
        if (std::abs(jbt(iph)) == 2)
            for (int k = 1; k <= NAT_P; ++k) a(i, k) = 0.0f; // profile matching: no atom parameter is refined
    }
    return true;
}

bool read_magstr(int iph, int nat) {
    const int first = atoms_before(iph);
    for (int j = 1; j <= nat; ++j) {
        const int i = first + j;
        n_t(i) = 1;
        if (!read_record(atom_record("magnetic atom line", j, iph),
                         "64iiffffffff", atext(i), ntyp(i), imagr(i), ikv(i), xl(i, 1), xl(i, 2), xl(i, 3), xl(i, 4),
                         xl(i, 5), xl(i, 6), xl(i, 7), xl(i, 8)))
            return false;
        if (!set_within_phase(iph, j, i, current_line()) || !vector_within_phase(iph, j, i, current_line()) ||
            !atom_values_within(iph, i, atom_record("magnetic atom line", j, iph)))
            return false;
        atom_comment(i);
        if (nvk(iph) == 0) ikv(i) = 0;
        item_list c8;
        for (int k = 1; k <= 8; ++k) add_items(c8, a(i, k));
        if (!read_record_list(atom_record("codes of the magnetic atom line", j, iph), "ffffffff", c8)) return false;
        static constexpr int second[7] = {9, 10, 11, 13, 14, 15, 12};
        item_list v7, c7;
        for (int k : second) {
            add_items(v7, xl(i, k));
            add_items(c7, a(i, k));
        }
        if (!read_record_list(atom_record("second magnetic line", j, iph), "fffffff", v7) ||
            !read_record_list(atom_record("codes of the second magnetic line", j, iph), "fffffff", c7))
            return false;
        position_checks(iph, i);
        if (jbt(iph) == 1)
            for (int k = 6; k <= 11; ++k)
                if (std::fabs(xl(i, k)) > 14.0f)
                    warning(" Warning!!, Some magnetic moment component of atom ", i, " exceeds 14 muB!");
        beta_check(i);
    }
    return true;
}

// The connectivity keyword of an atom comment: the first two element
// symbols after "CONN" written as symbols ("FE+3" as "Fe", the charge
// blanked).
void connectivity(int i) {
    const int p = ktr::index(su::u_case(atm_info(i).view()), "CONN");
    if (p == 0) return;
    const int last = ktr::len_trim(atm_info(i).view());
    if (last < p + 4) return;
    std::string t(atm_info(i).view());
    t.resize(t.size() + 8, ' '); // positions past the comment count as blanks
    auto at = [&](int pos) -> char& { return t[static_cast<std::size_t>(pos - 1)]; };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    int k = p + 3;
    int count = 0;
    for (int pass = 1; pass <= last - p - 3 && count < 2; ++pass) {
        ++k;
        if (k > static_cast<int>(t.size()) - 4) break;
        char& c = at(k);
        if (c == ' ') continue;
        const char d = at(k + 1);
        c = upper(c);
        if (d == ' ') {
        } else if (d == '+' || d == '-') {
            at(k + 1) = ' ';
            at(k + 2) = ' ';
            k += 2;
        } else {
            at(k + 1) = lower(d);
            if (at(k + 2) == '+' || at(k + 2) == '-') {
                at(k + 2) = ' ';
                at(k + 3) = ' ';
                k += 4;
            } else {
                k += 1;
            }
        }
        ++count;
    }
    atm_info(i) = std::string_view(t).substr(0, 80);
}

// The matrix set of a magnetic atom lies within its phase's (when the phase
// has magnetic matrices or basis functions).
bool set_within_phase(int iph, int j, int i, int line) {
    const int sets = std::abs(nmagr(iph));
    if (sets == 0 || (imagr(i) >= 1 && imagr(i) <= sets)) return true;
    reader_error({" Error in the magnetic atom " + atext(i).trimmed() + " of phase " + i0(iph)},
                 atom_record("atom line", j, iph) + ": Mag " + i0(imagr(i)) + " is not one of the " + i0(sets) +
                     " magnetic sets of the phase",
                 line);
    return false;
}

// The propagation vector of a magnetic atom (Vek) is one of its phase's: 0
// for every vector, n for vector n, -n for vectors n and n + 1 (a pair the
// file gives itself).  A number beyond them put the atom in no vector's
// satellites: its moment entered no structure factor, and the exports took
// a vector the phase does not have.  A phase of a negative Nvk gets the
// vectors -k after its own (twice Nvk in all), which an atom may name.
bool vector_within_phase(int iph, int j, int i, int line) {
    const int vectors = genk(iph).view() == "Y" ? 2 * nvk(iph) : nvk(iph);
    if (vectors <= 0 || std::abs(static_cast<long long>(ikv(i))) <= vectors) return true;
    reader_error({" Error in the magnetic atom " + atext(i).trimmed() + " of phase " + i0(iph)},
                 atom_record("atom line", j, iph) + ": Vek " + i0(ikv(i)) + " is not one of the " + i0(vectors) +
                     " propagation vectors of the phase (Nvk of its control line; Vek 0 takes every vector)",
                 line);
    return false;
}

// The number of form-factor line pairs of an aspherical atom type.
int form_factor_pairs(std::string_view typ) {
    if (typ == "MULT") return 5;
    if (typ == "HXAP") return 3;
    return 2;
}

bool multipole_type(std::string_view typ) {
    return typ == "MULT" || typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP";
}

// The models of one orbital (p, d, f, or an sp hybrid): their first
// form-factor value is the population Occ of the orbital.
bool orbital_type(std::string_view typ) { return typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP"; }

std::string orbital_error(int iph, int i) {
    return " Error in the orbital model of atom " + atext(i).trimmed() + " of phase " + i0(iph) + ":";
}

// The exponent and frame lines of an atom with a multipolar or orbital form
// factor, in a new entry of den_nlm; exponent_line the line of the first,
// atoms_line that of a frame given by atoms (0 for an angle and an axis).
bool density_entry(int iph, int j, int i, int& exponent_line, int& atoms_line) {
    if (n_mul >= N_TERMS) {
        reader_error({" Too many aspherical form factors in the run! maximum: " + ktr::format("(i3)", N_TERMS)},
                     atom_record("exponent line", j, iph) + ": the run has at most " + i0(N_TERMS) +
                         " atoms with a multipolar or orbital form factor");
        return false;
    }
    const int e = n_mul + 1;
    den_nlm_type d;
    if (!read_record(atom_record("exponent line", j, iph), "iiiiii", d.ival(1), d.ival(2), d.ival(3), d.ival(4),
                     d.ival(5), d.ival(6)))
        return false;
    exponent_line = current_line();
    const std::string frame = atom_record("frame line", j, iph);
    // A value held from the exponent line is refused first: a failure of the
    // read of four reals below is taken for a frame of atoms, which parses
    // the line read last again (here the exponent line).
    if (refuse_pending_value()) return false;
    if (!next_data_line(frame, "ffff")) {
        if (su::ierr_fmt == -1) return false;
        // Two integers and four atom labels: the frame is built from atoms.
        // The same line is parsed again (unit 0 reads no new line).
        const int frame_line = current_line();
        su::ierr_fmt = 0;
        su::mess_findfmt.nlines = 0;
        fmtfields = "ii6666";
        su::findfmt(0, aline, fmtfields.view(), fmtformat, qi::lpcr);
        su::line_nb = frame_line; // the line was parsed again, not read again
        int ia = 0, ip = 0;
        fstring<6> l1, l2, l3, l4;
        if (su::ierr_fmt != 0) {
            reader_error({" Error in the frame line: four reals, or two integers and four atom labels"}, frame,
                         frame_line);
            return false;
        }
        if (!read_values(frame, ia, ip, l1, l2, l3, l4)) return false;
        atoms_line = frame_line;
        d.ind = -1;
        d.text = ktr::substr(ktr::trim(aline.view()), 1, 80);
    } else if (!read_values(frame, d.rval(1), d.rval(2), d.rval(3), d.rval(4))) {
        return false;
    }
    const bool null_axis = std::fabs(d.rval(2)) + std::fabs(d.rval(3)) + std::fabs(d.rval(4)) <= 1.0e-7f;
    // The orbital lies in the local frame that the rotation about the axis
    // gives: an axis of length 0 gives no frame.
    if (null_axis && d.ind != -1 && orbital_type(ntyp(i).view())) {
        reader_error({orbital_error(iph, i), " the axis of the rotation to the local frame is (0, 0, 0)"},
                     frame + ": the axis must have a non-zero length");
        return false;
    }
    if (null_axis) {
        d.rval(2) = 0.0f;
        d.rval(3) = 0.0f;
        d.rval(4) = 1.0f;
    }
    n_mul = e;
    den_nlm(e) = d;
    sp_pointers(i) = e;
    return true;
}

// Atoms of a nuclear-and-magnetic phase (Jbt 10, -10) or of magnetic
// symmetry modes (Jbt -6): the atom line with its magnetic set and
// propagation vector, then by N_t the moment, beta and aspherical lines.
bool read_jbt10(int iph, int nat) {
    const int first = atoms_before(iph);
    // The frames given by atoms, checked once every atom of the phase is
    // read (a line may name atoms listed after its own): atom, its number in
    // the phase, the line.
    struct frame_by_atoms {
        int i, j, line;
    };
    std::vector<frame_by_atoms> frames;
    for (int j = 1; j <= nat; ++j) {
        const int i = first + j;
        const std::string record = atom_record("atom line", j, iph);
        if (!read_record(record, "64iifffffii", atext(i), ntyp(i), imagr(i), ikv(i), xl(i, 1), xl(i, 2), xl(i, 3),
                         xl(i, 4), xl(i, 5), n_t(i), sp_pointers(i)))
            return false;
        if (!count_within(n_t(i), -99, 99, record, "N_t", "the kind of atom is -99 to 99")) return false;
        if (!atom_values_within(iph, i, record)) return false;
        if (nvk(iph) == 0) ikv(i) = 0;
        const int atom_line = current_line();
        atom_comment(i);
        if (jbt(iph) == -6)
            for (int k = 1; k <= 3; ++k) xl(i, k) -= std::floor(xl(i, k));
        for (int k = 1; k <= 3; ++k)
            if (std::fabs(xl(i, k)) > 1.2f) warning(" Warning!!, Fractional coordinate of atom ", i, " exceeds 1.2!");
        if (xl(i, 4) < -1.0f) warning(" Warning!!, Isotropic temperature factor of atom ", i, " is strongly negative !");
        if (xl(i, 5) < 0.0f) warning(" Warning!!, Occupation factor of atom ", i, " is negative !");
        if (!read_record(atom_record("codes of X Y Z Biso Occ", j, iph), "fffff", a(i, 1), a(i, 2), a(i, 3), a(i, 4),
                         a(i, 5)) ||
            !codes_line_fits(atom_record("codes of X Y Z Biso Occ", j, iph), i, 5))
            return false;
        const int nt = n_t(i);
        const std::string betas = atom_record("line of the anisotropic betas", j, iph);
        if (nt == 1 || nt == 3 || nt == -3) {
            if (!set_within_phase(iph, j, i, atom_line) || !vector_within_phase(iph, j, i, atom_line)) return false;
            mag_phase(iph) = -1;
            if (!atom_slot_lines(atom_record("moment line", j, iph), i, 6, 7)) return false;
        }
        if ((nt == 2 || nt == 3) && !atom_slot_lines(betas, i, 13, 6, true)) return false;
        int exponent_line = 0, atoms_line = 0;
        if (nt == 4 || nt == 5 || nt == -5) {
            const std::string typ(ntyp(i).view());
            const int pairs = form_factor_pairs(typ);
            int first_line = 0;
            std::string first_record;
            for (int k = 1; k <= pairs; ++k) {
                const std::string record = atom_record("form-factor line " + i0(k), j, iph);
                if (k == 1) first_record = record;
                if (!atom_slot_lines(record, i, 19 + 7 * (k - 1), 7, false, k == 1 ? &first_line : nullptr))
                    return false;
            }
            if (orbital_type(typ) && xl(i, 19) < 0.0f) {
                reader_error({orbital_error(iph, i),
                              ktr::format("(a,g0.6,a)", " the population Occ = ", xl(i, 19),
                                          " of the orbital is negative")},
                             first_record + ": the population is 0 or more", first_line);
                return false;
            }
            if (typ == "SASH" && !sash_set(iph, j, i)) return false;
            if (multipole_type(typ) && !density_entry(iph, j, i, exponent_line, atoms_line)) return false;
            if (atoms_line > 0) frames.push_back({i, j, atoms_line});
            if (nt == 5 && !atom_slot_lines(betas, i, 13, 6, true)) return false;
        }
        // A model whose form factor cannot be computed (its radial function,
        // or an ion the tabulated integrals lack) is refused at its exponent
        // line, an OCTU atom at its atom line.
        if (const qm_flipr::model_fault f = qm_flipr::model_record_fault(iph, i); !f.text.empty()) {
            reader_error({" Error in the form-factor model of atom " + atext(i).trimmed() + " of phase " + i0(iph) + ":",
                          " " + f.text},
                         atom_record(exponent_line > 0 ? "exponent line" : "atom line", j, iph),
                         exponent_line > 0 ? exponent_line : atom_line);
            return false;
        }
    }
    // A frame the named atoms cannot give would leave the model in an
    // arbitrary frame: refused at its line.
    for (const frame_by_atoms& f : frames) {
        const std::string fault = qm_flipr::frame_atoms(first, iph, den_nlm(sp_pointers(f.i)).text.view()).fault;
        if (fault.empty()) continue;
        reader_error({" Error in the local frame of atom " + atext(f.i).trimmed() + " of phase " + i0(iph) + ":",
                      " " + fault},
                     atom_record("frame line", f.j, iph), f.line);
        return false;
    }
    return true;
}

} // namespace

// The atom-line pieces the rigid-body reader shares (QM_Pcr_Atoms_Rigid.cpp).
namespace atom_lines {
void comment(int i) { atom_comment(i); }
void checks(int iph, int i) { position_checks(iph, i); }
bool slot_lines(std::string_view record, int i, int first, int n, bool check_betas) {
    return atom_slot_lines(record, i, first, n, check_betas);
}
bool sash(int iph, int j, int i) { return sash_set(iph, j, i); }
bool values_within(int iph, int i, std::string_view record) { return atom_values_within(iph, i, record); }
} // namespace atom_lines

void read_phatom(int& iph, int& nat) {
    bool ok = true;
    switch (jbt(iph)) {
    case 0:
    case 2:
    case -2:
    case 6:
        ok = read_jbt_0_2_6(iph, nat);
        if (ok && jbt(iph) == 6) ok = read_modes(iph);
        break;
    case -6:
    case 10:
    case -10:
        ok = read_jbt10(iph, nat);
        if (ok && jbt(iph) == -6) ok = read_modes(iph);
        break;
    case 4:
    case -4:
        ok = read_rigid_body(iph, nat);
        break;
    case 7:
    case -7:
        ok = read_superspace_atoms(iph, nat);
        break;
    default:
        ok = read_magstr(iph, nat);
        break;
    }
    if (!ok) return;
    // In a phase with bond-valence sums the Spc of an atom names its species
    // in the bond-valence lists: 1 to N_cations the cations, then the anions
    // (0 keeps the atom's chemical type); a number beyond the lists would
    // give the atom a blank species and the sums no charge.
    const int kind = std::abs(jbt(iph));
    const bool nuclear = kind == 0 || kind == 2 || kind == 4 || jbt(iph) == 6;
    if (nuclear && imore(iph) != 0 && (jdist(iph) == 3 || jdist(iph) == 4) && bvs(iph).trimmed() == "BVS") {
        const int species = n_cations(iph) + n_anions(iph);
        const int first = atoms_before(iph);
        for (int j = 1; j <= natom(iph); ++j) {
            const int g = first + j;
            if (ntyp(g).trimmed() == "SASH") continue; // Spc numbers its spherical-harmonic set
            const int p = sp_pointers(g);
            if (p >= 0 && p <= species) continue;
            reader_error({}, atom_record("atom line", j, iph) + " gives Spc = " + i0(p) +
                                 "; in a phase with bond-valence sums Spc numbers the species of its bond-valence "
                                 "lines, 1 to " + i0(species) + " (the cations, then the anions), or is 0 for the "
                                 "atom's chemical type",
                         qi::atom_line(g));
            return;
        }
    }
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) rot_cell(r, c, iph) = r == c ? 1.0f : 0.0f;
        t_cell(r, iph) = 0.0f;
    }
    if (std::abs(jdist(iph)) == 2)
        for (int r = 1; r <= 3; ++r)
            if (!read_record(of_phase("row " + i0(r) + " of the cell transformation (M, origin shift)", iph),
                             "ffff", rot_cell(r, 1, iph), rot_cell(r, 2, iph), rot_cell(r, 3, iph), t_cell(r, iph)))
                return;
    const int first = atoms_before(iph);
    for (int j = 1; j <= natom(iph); ++j) connectivity(first + j);
}

} // namespace read_pcr_mod
