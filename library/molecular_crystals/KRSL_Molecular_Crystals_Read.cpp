// krsl_molecular_crystals: the text blocks of molecules (MOLE, MOLEX) and
// of free atoms (ATOM).
//
// A molecule block:
//   MOLE[X] n_atoms name coord_type            (C, F, S or Z)
//   xc yc zc  phi theta chi  angle_kind thermal  (MOLEX only)
//   six multipliers of the centre and angles     (MOLEX only)
//   T, L and S lines with their multipliers      (MOLEX, as the thermal word says)
//   label species [c1 c2 c3 [N1 [N2 [N3 [Biso [Occ]]]]]] [VARY]   (n_atoms times)
//   three or five multipliers after an atom line ending in VARY
// Lines beginning with "!" are comments; text from a "!" on is ignored.
#include <algorithm>
#include <string>

#include "molecular_crystals/KRSL_Molecular_Crystals.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_molecular_crystals {

namespace su = krsl_string_utilities;
using krsl_text_records::adjustl;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::trim;

namespace {

using word_list = fixed_array1<fstring<20>, 1, 10>;
using number_list = fixed_array1<float, 1, 20>;
using integer_list = fixed_array1<int, 1, 20>;

// Left-adjusted and cut to the buffer length.
std::string buffered(std::string_view line, std::size_t length) {
    std::string s = adjustl(line);
    if (s.size() > length) s.resize(length);
    return s;
}

// The line up to its first "!".
std::string uncommented(std::string_view line) {
    // The position is counted from 1 and is 0 when there is no "!", hence the k - 1 below: in "C1
    // C ! note" the mark is character 6 and five characters are kept.
    const int k = index(line, "!");
    return std::string(k > 0 ? line.substr(0, static_cast<std::size_t>(k - 1)) : line);
}

// Keywords are compared by their start and in any case, so "molecule" also counts as MOLE. A line
// shorter than n gives a shorter text, which then fails the comparison.
std::string upper_start(std::string_view line, std::size_t n) {
    return su::u_case(line.substr(0, std::min(n, line.size())));
}

// The numbers of the text go into v as reals and into iv as integers at the same positions; the
// result is how many there are. Both lists are overwritten by the next call, so callers must store
// what they need before reading another line.
int count_numbers(std::string_view text, number_list& v, integer_list& iv) {
    int n = 0;
    su::getnum(text, v, iv, n);
    return n;
}

// A word that is an integer: optional sign and digits only.
bool integer_word(std::string_view w) {
    // A blank word or a lone sign has no digit at position k and is refused. "4.0" fails at its
    // point, so a count must be written as an integer even though it also reads as a number.
    const std::string t = trim(w);
    std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (k >= t.size()) return false;
    for (; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    return true;
}

// The lines of a block: from text lines in memory (index kept for the
// caller) or from an open unit.
struct block_source {
    // lines in memory
    ctext_array_view lines;
    // Points at the caller's own line index, so each step of next() is seen by the caller. It must
    // be set whenever from_file is false.
    int* current = nullptr;
    int last = 0;
    bool started = false;
    // open unit
    int unit = 0;
    // Chooses between the two sources; only the members of the chosen one are used.
    bool from_file = false;

    // The next line (150 characters, left-adjusted); false at the end.
    bool next(std::string& line) {
        if (from_file) {
            std::string raw;
            // Any nonzero status counts as the end of the text, a read error included.
            if (krsl_text_records::read_line(unit, raw) != 0) return false;
            line = buffered(raw, 150);
            return true;
        }
        const int k = started ? *current + 1 : *current;
        started = true;
        // Past the end the index is parked at last + 1, and further calls leave it there and
        // return false again.
        if (k > last) {
            *current = last + 1;
            return false;
        }
        *current = k;
        line = buffered(lines.get(k), 150);
        return true;
    }
    // The lines after the current one that the block may still take, up
    // to `wanted`: an open unit is read ahead and stepped back (-1 when it
    // cannot step back).
    long lines_left(long wanted) const {
        if (!from_file) return std::min<long>(wanted, static_cast<long>(last) - *current);
        std::string raw;
        long n = 0;
        bool at_end = false;
        // Reading stops as soon as wanted lines are seen, so a long file is not read to its end
        // for nothing.
        while (n < wanted) {
            if (krsl_text_records::read_line(unit, raw) != 0) {
                at_end = true;
                break;
            }
            ++n;
        }
        // Meeting the end of the file takes one step back of its own. With 30 lines left and
        // 200000 wanted, 30 lines are read and 31 steps bring the unit back to where it stood, so
        // that the atoms can then be read normally.
        for (long k = 0; k < n + (at_end ? 1 : 0); ++k)
            if (krsl_text_records::backspace_unit(unit) != 0) return -1;
        return n;
    }
    // The next line that is not a comment, cut at its first "!".
    bool next_data(std::string& line) {
        while (next(line)) {
            // Only lines that begin with "!" are passed over. A blank line is handed back as data,
            // and the count of its words or numbers then decides.
            if (!line.empty() && line[0] == '!') continue;
            line = uncommented(line);
            return true;
        }
        return false;
    }
};

constexpr std::string_view info_message = "Error reading Molecule information! ";

// The largest atom count sized although the lines that follow cannot hold
// it (some 20 MB of per-atom arrays).
constexpr int max_unread_atoms = 100000;

// The block after the instruction has been found in `instr`.
void read_block(block_source& src, const std::string& instr, molecule_type& mol) {
    // Only the first five characters decide: "MOLEX" brings the position and tensor lines, while
    // "MOLE" or "MOLECULE" goes straight to the atoms.
    const bool molex = upper_start(instr, 5) == "MOLEX";
    const std::string line = uncommented(instr);
    word_list words;
    int nw = 0;
    su::getword(line, words, nw);
    // The comment has been cut off above, so a remark after the four words does no harm, but a
    // fifth word outside a comment is refused, as with a name containing a blank.
    if (nw != 4) {
        set_err_molec(src.from_file
                          ? "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! "
                          : "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ");
        return;
    }
    number_list v;
    integer_list iv;
    int n = count_numbers(words(2).view(), v, iv);
    // Both tests are needed: integer_word refuses forms such as "4.0", and the count and range
    // tests make sure that iv(1) holds a number of at least 1 before it is used as a size.
    if (!integer_word(words(2).view()) || n != 1 || iv(1) < 1) {
        set_err_molec("Error reading the number of atoms in a molecule: " + trim(line));
        return;
    }
    // Every atom takes a line of its own.  A short block runs out of lines
    // with its own message; but a count beyond what is cheap to size (a
    // mistyped 2000000000) is sized only when that many lines follow.
    if (const long left = iv(1) > max_unread_atoms ? src.lines_left(iv(1)) : iv(1); left < iv(1)) {
        set_err_molec("Error reading the number of atoms in a molecule: " + trim(line) + " (" + std::to_string(iv(1)) +
                      (left < 0 ? " atoms, the lines that follow cannot be counted)"
                                : " atoms, " + std::to_string(left) + " lines follow)"));
        return;
    }
    // Sizes and clears every per-atom array, so it comes after the checks of the count and before
    // anything is stored in mol. An error further on leaves the molecule partly filled; callers
    // must look at err_molec before using it.
    init_molecule(mol, iv(1));
    mol.mol_name = words(3).view();
    // Only the first letter of the word counts, in any case. It is stored before it is checked, so
    // an unknown letter stays in coord_kind along with the error.
    const char kind = su::u_case(words(4).view().substr(0, 1))[0];
    mol.coord_kind = std::string(1, kind);
    if (kind != 'C' && kind != 'F' && kind != 'S' && kind != 'Z') {
        set_err_molec("Coordinates Type for Molecule Unknown! ");
        return;
    }
    const std::string name = trim(mol.mol_name.view());
    std::string text;
    if (molex) {
        const std::string place_message = "Error reading the position and angles of the molecule: " + name;
        if (!src.next_data(text)) {
            set_err_molec(info_message);
            return;
        }
        word_list pw;
        su::getword(text, pw, nw);
        if (nw != 8) {
            set_err_molec(place_message);
            return;
        }
        // Glues three neighbouring words together so that they can be counted as numbers: words 1
        // to 3 are the centre, 4 to 6 the angles. Anything but exactly three numbers is refused.
        const auto joined = [&](int from) {
            return trim(pw(from).view()) + "   " + trim(pw(from + 1).view()) + "   " + trim(pw(from + 2).view());
        };
        if (count_numbers(joined(1), v, iv) != 3) {
            set_err_molec(place_message);
            return;
        }
        mol.centre = vec3_sp{v(1), v(2), v(3)};
        if (count_numbers(joined(4), v, iv) != 3) {
            set_err_molec(place_message);
            return;
        }
        mol.angles = vec3_sp{v(1), v(2), v(3)};
        mol.angle_kind = su::u_case(pw(7).view()).substr(0, 1);
        // Each letter is looked for at its own place, T first, L second, S third: "TLS" asks for
        // all three tensors, "TL" for the first two, and "TXS" for T and S.
        mol.tls_kind = su::u_case(pw(8).view()).substr(0, 3);
        if (!src.next_data(text)) {
            set_err_molec(info_message);
            return;
        }
        if (count_numbers(text, v, iv) != 6) {
            set_err_molec(place_message);
            return;
        }
        mol.centre_mult = vec3_sp{v(1), v(2), v(3)};
        mol.angles_mult = vec3_sp{v(4), v(5), v(6)};
        mol.positioned = true;
        // Every kind other than E is taken as polar. The kind must be settled before the matrix is
        // built from it on the next line.
        if (mol.angle_kind(1) != 'E') mol.angle_kind = "P";
        set_euler_matrix(mol.angle_kind(1), mol.angles(1), mol.angles(2), mol.angles(3), mol.euler_matrix);
        mol.euler_set = true;
        // One tensor line and its multipliers: count values, or the message.
        const auto tensor = [&](int count, std::string_view values_msg, std::string_view codes_msg, auto store) {
            // Pass 0 reads the values and pass 1 the multipliers. Both go through the same v, so
            // store must run before the next line is read. On failure the message is already set
            // and the caller only has to return.
            for (int pass = 0; pass < 2; ++pass) {
                if (!src.next_data(text)) {
                    set_err_molec(info_message);
                    return false;
                }
                if (count_numbers(text, v, iv) != count) {
                    set_err_molec(std::string(pass == 0 ? values_msg : codes_msg) + name);
                    return false;
                }
                store(pass);
            }
            return true;
        };
        if (mol.tls_kind(1) == 'T' &&
            !tensor(6, "Error reading the tensor T of the molecule: ", "Error reading the codes of tensor T of the molecule: ",
                    [&](int pass) {
                        for (int k = 1; k <= 6; ++k) (pass == 0 ? mol.tls_t : mol.tls_t_mult)(k) = v(k);
                    }))
            return;
        if (mol.tls_kind(2) == 'L' &&
            !tensor(6, "Error reading the tensor L of the molecule: ",
                    "Error reading the codes of the tensor L of the molecule: ", [&](int pass) {
                        for (int k = 1; k <= 6; ++k) (pass == 0 ? mol.tls_l : mol.tls_l_mult)(k) = v(k);
                    }))
            return;
        if (mol.tls_kind(3) == 'S' &&
            !tensor(9, "Error reading the tensor S of the molecule: ", "Error reading the code of tensor S of the molecule: ",
                    [&](int pass) {
                        // The nine numbers are taken row by row: element (2,3) comes from v(3 * 1
                        // + 3) = v(6).
                        for (int i = 1; i <= 3; ++i)
                            for (int j = 1; j <= 3; ++j) (pass == 0 ? mol.tls_s : mol.tls_s_mult)(i, j) = v(3 * (i - 1) + j);
                    }))
            return;
    }
    const bool zmatrix = kind == 'Z';
    // Assumed true until an atom with missing or wrong references clears it in the loop.
    mol.links_complete = true;
    for (int k = 1; k <= mol.n_atoms; ++k) {
        if (!src.next_data(text)) {
            set_err_molec(info_message);
            return;
        }
        std::string rest = text;
        fstring<20> label;
        fstring<4> species;
        int l1 = 0, l2 = 0;
        {
            // One character longer than the text, so that the whole line would fit as one word and
            // the buffer is never empty. Each cutst takes the first word off rest, so the label
            // must be cut before the species.
            std::string word(rest.size() + 1, ' ');
            su::cutst(rest, &l1, word, &l2);
            label = trim(word);
            su::cutst(rest, &l1, word, &l2);
            species = trim(word);
        }
        mol.atom_label(k) = label;
        mol.atom_species(k) = species;
        rest = trim(rest);
        word_list aw;
        su::getword(rest, aw, nw);
        // Eight numbers and VARY make nine words, so a longer list cannot be valid. The test also
        // keeps aw(nw) below within the ten words of the list.
        if (nw > 10) {
            set_err_molec("Error reading the atoms in the molecule: " + name);
            return;
        }
        bool vary = false;
        if (nw > 0 && upper_start(aw(nw).view(), 4) == "VARY") {
            vary = true;
            // Searches from the end for the last blank and drops it with the word VARY: in "0.1
            // 0.2 0.3 VARY" it is character 12, and the first 11 stay. With no blank there is
            // nothing before VARY, which is an error.
            const int b = index(rest, " ", true);
            if (b == 0) {
                set_err_molec("Error reading Molecule information (II)! ");
                return;
            }
            rest = trim(std::string_view(rest).substr(0, static_cast<std::size_t>(b - 1)));
        }
        n = count_numbers(rest, v, iv);
        if (n > 8) {
            set_err_molec("Error reading the atoms in the molecule: " + name);
            return;
        }
        for (int i = 1; i <= 3; ++i) {
            // Values left out get defaults: coordinates 0, references 0, Biso 0.5, occupation 1.
            // "0.1 0.2 0.3 2 1 0 1.2" has seven numbers and gives references 2, 1, 0, Biso 1.2 and
            // occupation 1.
            mol.atom_coords(i, k) = n >= i ? v(i) : 0.0f;
            mol.atom_links(i, k) = n >= i + 3 ? iv(i + 3) : 0;
        }
        mol.atom_biso(k) = n >= 7 ? v(7) : 0.5f;
        // In a Z-matrix the second atom can only refer to the first, so the reference may be left
        // out and is filled in here, before the checks.
        mol.atom_occ(k) = n >= 8 ? v(8) : 1.0f;
        // A reference names an earlier atom; atom 3 needs two, later atoms three.
        if (zmatrix && k == 2 && mol.atom_links(1, 2) == 0 && mol.atom_links(2, 2) == 0 && mol.atom_links(3, 2) == 0)
            mol.atom_links(1, 2) = 1;
        bool broken = false;
        for (int i = 1; i <= 3; ++i) {
            const int r = mol.atom_links(i, k);
            // Zero means no reference; otherwise the atom must come earlier in the list, so atom 3
            // may name 1 or 2 and atom 1 nothing. This order lets positions be worked out in one
            // pass from the first atom on.
            if (r < 0 || r >= k) broken = true;
        }
        if (k == 3 && (mol.atom_links(1, k) == 0 || mol.atom_links(2, k) == 0)) broken = true;
        if (k >= 4 && (mol.atom_links(1, k) == 0 || mol.atom_links(2, k) == 0 || mol.atom_links(3, k) == 0))
            broken = true;
        if (broken) {
            // A Z-matrix cannot do without its references, so reading ends here. For the other
            // kinds the coordinates stand by themselves: the atom is kept and only links_complete
            // is cleared.
            if (zmatrix) {
                set_err_molec("The Z-matrix connectivity is wrong: " + trim(rest));
                return;
            }
            mol.links_complete = false;
        }
        if (zmatrix && src.from_file) {
            // The third coordinate is moved by one full turn towards the range -180 to 180: 190
            // becomes -170, and 180 itself stays. This is done for files only; lines in memory
            // keep the value as written.
            float& t = mol.atom_coords(3, k);
            if (t > 180.0f) t -= 360.0f;
            if (t < -180.0f) t += 360.0f;
        }
        for (int i = 1; i <= 3; ++i) mol.atom_coords_mult(i, k) = 0.0f;
        mol.atom_biso_mult(k) = 0.0f;
        mol.atom_occ_mult(k) = 0.0f;
        if (!vary) continue;
        const std::string codes_message = "Error reading the refinement codes of atoms in the molecule: " + name;
        if (!src.next_data(text)) {
            set_err_molec(codes_message);
            return;
        }
        n = count_numbers(text, v, iv);
        // Three multipliers are for the coordinates, five add those of Biso and occupation; four
        // are refused. With three, the last two keep the zeros set above.
        if (n != 3 && n != 5) {
            set_err_molec(codes_message);
            return;
        }
        for (int i = 1; i <= 3; ++i) mol.atom_coords_mult(i, k) = v(i);
        if (n == 5) {
            mol.atom_biso_mult(k) = v(4);
            mol.atom_occ_mult(k) = v(5);
        }
    }
}

} // namespace

// On entry n_ini is the first line searched; after a successful read it is the last line of the
// block, so a caller looking for another molecule must start at n_ini + 1. When no block is found
// it ends at last + 1. The molecule is emptied first, so old contents never survive a failed
// search.
void read_molecule_in_var(ctext_array_view lines, int& n_ini, int n_end, molecule_type& mol) {
    init_molecule(mol);
    init_err_molec();
    // Keeps the search within the lines that exist, even if n_end is larger.
    const int last = std::min<int>(n_end, static_cast<int>(lines.size()));
    if (n_ini > last) {
        set_err_molec("Not found Molecule");
        return;
    }
    if (n_ini < 1) n_ini = 1;
    block_source src;
    src.lines = lines;
    src.current = &n_ini;
    src.last = last;
    std::string line;
    while (src.next(line)) {
        if (upper_start(line, 4) == "MOLE") {
            read_block(src, line, mol);
            return;
        }
    }
    set_err_molec("Not found Molecule");
}

// The search starts where the unit stands, without rewinding, and a successful read leaves the
// unit just after the block. Repeated calls therefore read the molecules of a file one after the
// other.
void read_molecule_in_file(int lun, molecule_type& mol) {
    init_molecule(mol);
    init_err_molec();
    block_source src;
    src.unit = lun;
    src.from_file = true;
    std::string line;
    while (src.next(line)) {
        if (upper_start(line, 4) == "MOLE") {
            read_block(src, line, mol);
            return;
        }
    }
    set_err_molec("Molecule not found in file! ");
}

// The caller must supply the list already allocated from 1 and large enough; nothing is sized
// here. n is the number of atoms stored so far, so after an error it tells how much of the list
// was filled.
void read_free_atoms(int lun, array1<atom_type>& atoms, int& n) {
    init_err_molec();
    n = 0;
    std::string raw, line;
    int line_no = 0;
    const auto next = [&]() {
        if (krsl_text_records::read_line(lun, raw) != 0) return false;
        ++line_no;
        line = buffered(raw, 80);
        return true;
    };
    while (true) {
        if (!next()) {
            set_err_molec("Atoms Information not found in file! ");
            return;
        }
        if (upper_start(line, 4) == "ATOM") break;
    }
    number_list v;
    integer_list iv;
    fixed_array1<float, 1, 5> v5;
    fixed_array1<int, 1, 5> iv5;
    {
        std::string rest = line;
        int l1 = 0;
        // Takes the keyword off the line, so that exactly one number, the count, must remain.
        su::cutst(rest, l1);
        if (count_numbers(rest, v, iv) != 1) {
            set_err_molec("Number of Free atoms not found in file! ");
            return;
        }
    }
    const int count = iv(1);
    const std::string where = " (file " + trim(krsl_text_records::unit_name(lun)) + ", line " + std::to_string(line_no) + ")";
    if (count < 0) {
        set_err_molec("Negative number of free atoms: " + std::to_string(count) + where);
        return;
    }
    const long room = atoms.allocated() ? atoms.ubound() : 0;
    // Checked before the first atom is stored, since the loop writes atoms(1) to atoms(count). A
    // count of 0 passes even with no list allocated and ends with n = 0.
    if (count > 0 && (!atoms.allocated() || atoms.lbound() != 1 || count > room)) {
        set_err_molec("More free atoms than the list holds: " + std::to_string(count) + " > " + std::to_string(room) + where);
        return;
    }
    for (int i = 1; i <= count; ++i) {
        if (!next()) {
            set_err_molec("Free atoms Information was incomplete ");
            return;
        }
        std::string rest = line;
        std::string word(rest.size() + 1, ' ');
        int l1 = 0, l2 = 0;
        su::cutst(rest, &l1, word, &l2);
        const std::string label = trim(word).substr(0, std::min<std::size_t>(6, trim(word).size()));
        su::cutst(rest, &l1, word, &l2);
        const std::string symbol = trim(word).substr(0, std::min<std::size_t>(4, trim(word).size()));
        rest = su::u_case(rest);
        // Unlike in a molecule block, VARY is looked for anywhere after the symbol and everything
        // from it on is dropped. The text was put in upper case just before, so any spelling is
        // found.
        const int kv = index(rest, "VARY");
        const bool vary = kv > 0;
        if (vary) rest = rest.substr(0, static_cast<std::size_t>(kv - 1));
        int nn = 0;
        su::getnum(rest, v5, iv5, nn);
        // With fewer than three numbers the coordinates are all set to 0 rather than partly used.
        // Biso defaults to 0 here, not to the 0.5 of a molecule's atoms, and the occupation to 1.
        if (nn < 3) {
            for (int k = 1; k <= 4; ++k) v5(k) = 0.0f;
            v5(5) = 1.0f;
        } else if (nn == 3) {
            v5(4) = 0.0f;
            v5(5) = 1.0f;
        } else if (nn == 4) {
            v5(5) = 1.0f;
        }
        atom_type& a = atoms(i);
        a.label = label;
        // The list keeps two characters of the symbol: "Fe3+" is stored as "Fe".
        a.chem_symbol = symbol.substr(0, std::min<std::size_t>(2, symbol.size()));
        for (int k = 1; k <= 3; ++k) a.x(k) = v5(k);
        a.biso = v5(4);
        a.occ = v5(5);
        // Set before the multipliers are read, so an atom whose code line fails is still counted.
        n = i;
        if (!vary) continue;
        bool found = false;
        while (next()) {
            if (!line.empty() && line[0] == '!') continue;
            found = true;
            break;
        }
        // The end of the file counts as zero codes and so gives the same message as a bad line.
        const int nc = found ? count_numbers(line, v, iv) : 0;
        if (nc != 3 && nc != 5) {
            set_err_molec("Error reading the refinement codes of free atoms ");
            return;
        }
        // Multipliers not given on the line, or all of them without VARY, keep what the list held
        // before; the caller must have initialised its atoms, as init_mol_crys does.
        for (int k = 1; k <= 3; ++k) a.x_mlt(k) = v(k);
        if (nc == 5) {
            a.biso_mlt = v(4);
            a.occ_mlt = v(5);
        }
    }
}

} // namespace krsl_molecular_crystals
