// krsl_crystallographic_symmetry: the reports of a space group (with its
// special Wyckoff positions) and of a magnetic space group, and the reset of
// a magnetic-group record before a reader fills it.  Every line goes through
// the text-record layer; the layouts are fixed column by column, because the
// listings of the programs are read by people and compared line by line.
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_text_records::padded;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

namespace {

// Lines of entries two to a line: odd entries in columns 1 to 50, even ones
// in columns 51 to 100, each half padded with blanks (an entry longer than
// its half is cut).  The line number advances after each even entry, so an
// even count leaves a last line that is blank.
class half_lines {
public:
    void add(const std::string& entry) {
        const std::string half = padded(entry, 50);
        if (odd_) {
            // The offset 50 is column 51, and lines_ cannot be empty here because odd_ becomes
            // true only after a push.
            lines_.back().replace(50, 50, half);
        } else {
            lines_.push_back(half + std::string(50, ' '));
        }
        odd_ = !odd_;
    }
    // The lines 1 .. 1 + floor(count / 2): an even count, 0 included, ends
    // with a blank line.
    std::vector<std::string> lines() const {
        // The closing blank line goes onto a copy, so lines() leaves the buffer as it was and may
        // be called again or followed by more entries. Three entries give 2 lines, four give 3,
        // none gives 1.
        std::vector<std::string> l = lines_;
        if (!odd_) l.push_back(std::string(100, ' '));
        return l;
    }

private:
    std::vector<std::string> lines_;
    bool odd_ = false;  // the last line holds an odd entry alone
};

// The heading with the count, then the vectors first..first+count-1 of
// vectors numbered from 1 as "<prefix> k): (1/2,1/2,0)", two to a line.
void write_vector_list(int lun, const char* heading, const char* prefix, cmat_view<float> vectors, long first, int count) {
    // The heading is written even when count is 0. The loop then adds nothing and a single blank
    // line follows it.
    write_fmt(lun, "(a,i3)", heading, count);
    half_lines buffer;
    // The printed number k and the column read differ when first is not 1. With first = 2, entry k
    // = 1 shows column 2, which skips the zero translation that a centring list holds in column 1.
    for (int k = 1; k <= count; ++k)
        buffer.add(krsl_text_records::format("(a,i2,a)", prefix, k, "): ") +
                   krsl_string_utilities::frac_trans_1dig(vectors.col(first + k - 1)));
    // These lines keep their full width of 100 with trailing blanks, unlike the operator listing
    // in write_spacegroup, which trims its lines.
    for (const std::string& l : buffer.lines()) write_line(lun, l);
}

// A text of the records in which a zero byte (an unset text) shows as a blank.
std::string shown(std::string_view s) {
    // The work is done on a copy, because the view points into the record of the caller, which
    // must stay unchanged. The length is kept too, so the columns of a table line stay in place.
    std::string t(s);
    for (char& c : t)
        if (c == '\0') c = ' ';
    return t;
}

// The geometric symbol of an operator text, trimmed.
std::string element_symbol(std::string_view op_text) {
    std::string s(80, ' ');
    symmetry_symbol_xyz(op_text, s);
    return trim(s);
}

} // namespace

// ---- space-group report ------------------------------------------------------------------------

void write_spacegroup(const space_group_type& group, std::optional<int> unit, std::optional<bool> full) {
    const int lun = unit ? *unit : 6;
    const bool full_form = full.has_value();  // chosen by the presence of the argument alone
    write_line(lun, "");
    write_line(lun, "");
    write_line(lun, "        Information on Space Group: ");
    write_line(lun, "        --------------------------- ");
    write_line(lun, "");
    write_fmt(lun, "(a,i3)", " =>   Number of Space group: ", group.numspg);
    write_line(lun, " =>  Hermann-Mauguin Symbol: " + group.hm_symbol.trimmed());
    write_line(lun, " =>             Hall Symbol: " + group.hall_symbol.trimmed());
    // This line and the next are left out when the text is shorter than two characters, so a
    // setting choice of a single character is not printed.
    if (group.ghall_symbol.len_trim() >= 2) write_line(lun, " => Generalized Hall Symbol: " + group.ghall_symbol.trimmed());
    if (group.setting_choice.len_trim() >= 2) write_line(lun, " =>    Table Setting Choice: " + group.setting_choice.trimmed());
    write_line(lun, " =>            Setting Type: " + group.setting_type.trimmed());
    write_line(lun, " =>          Crystal System: " + group.crystal_system.trimmed());
    write_line(lun, " =>              Laue Class: " + group.laue.trimmed());
    write_line(lun, " =>             Point Group: " + group.pg.trimmed());
    write_line(lun, " =>         Bravais Lattice: " + std::string(group.lattice_letter.view()));
    write_line(lun, " =>          Lattice Symbol: " + group.lattice_symbol.trimmed());
    write_fmt(lun, "(a,i3)", " =>  Reduced Number of S.O.: ", group.numops);
    write_fmt(lun, "(a,i3)", " =>    General multiplicity: ", group.multiplicity);
    write_line(lun, " =>          Centrosymmetry: " + group.centrosymmetry.trimmed());
    write_fmt(lun, "(a,i3)", " =>  Generators (exc. -1&L): ", group.num_generators);
    // Row i of asym_unit is the axis, column 1 its lower and column 2 its upper bound. The label
    // here is 29 characters long, and tr29 in the next two lines skips as many columns to set y
    // and z under x.
    write_fmt(lun, "(a,f6.3,a,f6.3)", " =>         Asymmetric unit: ", group.asym_unit(1, 1), " <= x <= ", group.asym_unit(1, 2));
    write_fmt(lun, "(tr29,f6.3,a,f6.3)", group.asym_unit(2, 1), " <= y <= ", group.asym_unit(2, 2));
    write_fmt(lun, "(tr29,f6.3,a,f6.3)", group.asym_unit(3, 1), " <= z <= ", group.asym_unit(3, 2));
    // The value 0 stands for an inversion centre away from the origin, the one case in which
    // centre_coord tells something. In the same coding 1 is a group without inversion and 2 one
    // with the centre at the origin.
    if (group.centred == 0)
        write_line(lun, " =>               Centre at: " + krsl_string_utilities::frac_trans_1dig(group.centre_coord));

    // A non-conventional lattice has its vectors listed even in the short form, since the letter Z
    // alone does not tell them. The other letters get the list in the full form only.
    const bool z_lattice = group.lattice_letter == "Z";
    if (z_lattice || full_form) {
        // The number num_lat counts the zero translation as well, so an F lattice with num_lat = 4
        // lists 3 vectors. The clamp gives 0 for a record whose num_lat is still 0.
        const int c = group.num_lat - 1 > 0 ? group.num_lat - 1 : 0;
        write_vector_list(lun, z_lattice ? " => Non-conventional Centring vectors:" : " => Centring vectors:", " => Latt(",
                          group.lattice_vectors, 2, c);
    }

    // The full form lists the operators up to the multiplicity, each with its geometric symbol,
    // adds the special positions and returns. The short listing further down is therefore never
    // written after it.
    if (full_form) {
        write_line(lun, "");
        write_line(lun, " => List of all Symmetry Operators and Symmetry Symbols");
        write_line(lun, "");
        for (long i = 1; i <= group.multiplicity; ++i)
            write_fmt(lun, "(a,i3,a,a,t50,a,a)", " => SYMM(", static_cast<int>(i), "): ", group.op_symbols(i).trimmed(),
                      "Symbol: ", element_symbol(group.op_symbols(i).view()));
        // For a group without stored orbits this call writes nothing, not even a heading.
        write_wyckoff(group.wyckoff, group.hm_symbol.view(), lun);
        return;
    }

    write_line(lun, "");
    write_line(lun, " => List of S.O. without inversion and lattice centring translations");
    // The listing holds 192 lines: entries fill at most 191 of them, and the
    // last one then says that operators were left out.
    constexpr long max_entries = 2 * 191;
    half_lines buffer;
    const long listed = group.numops > max_entries ? max_entries : group.numops;
    for (long i = 1; i <= listed; ++i)
        buffer.add(krsl_text_records::format("(a,i3,a)", " => SYMM(", static_cast<int>(i), "): ") + group.op_symbols(i).trimmed());
    std::vector<std::string> lines = buffer.lines();
    // The blank last line is the one overwritten, so no listed operator is lost. This holds
    // because max_entries is even; an odd limit would leave an operator in the last line. Exactly
    // 382 operators give no message.
    if (group.numops > max_entries) lines.back() = "   <= Maximum number of lines exhausted!";
    // Trimming turns the blank line that closes an even count into an empty line, not one of 100
    // blanks.
    for (const std::string& l : lines) write_line(lun, trim(l));
}

// The orbits are written from the last to the first, three coordinate texts to a row. An absent or
// false sort keeps the stored order, and an empty list returns before the first line is written.
void write_wyckoff(const wyckoff_type& wyckoff, std::string_view symbol, std::optional<int> unit, std::optional<bool> sort) {
    const int lun = unit ? *unit : 6;
    int n = wyckoff.num_orbit;
    // The arrays order and keys hold max_special_orbits entries, so a larger count in the record
    // is cut here before it is used as an index.
    if (n > max_special_orbits) n = max_special_orbits;
    if (n <= 0) return;
    krsl_text_records::fixed_array1<int, 1, max_special_orbits> order, keys;
    // The identity order serves the unsorted case and is also what the sort starts from.
    for (int k = 1; k <= n; ++k) order(k) = k;
    if (sort && *sort) {
        // The key is the number of stored positions num_pos, not the multiplicity multp that the
        // table prints. The record is constant, so only the index list order is rearranged.
        for (int k = 1; k <= n; ++k) keys(k) = wyckoff.orbit(k).num_pos;
        krsl_math_general::sort_i(keys, n, order);
    }
    write_line(lun, "");
    write_line(lun, " => Special Wyckoff Positions for " + trim(symbol));
    write_line(lun, " ");
    write_line(lun, "    Multp     Site        Representative Coordinates (centring translations excluded)");
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz";
    // Counting down puts the last orbit first. With n = 3 the rows carry the letters c, b, a.
    for (int k = n; k >= 1; --k) {
        const wyck_pos_type& o = wyckoff.orbit(order(k));
        const std::string mult = krsl_text_records::format("(i3)", o.multp);
        // The letter follows the place k in the list, not the orbit, so sorting can give an orbit
        // another letter. The table has 26 letters, hence max_special_orbits must not exceed 26.
        const std::string site = padded(std::string(1, letters[k - 1]), 12);
        int m = o.num_pos;
        // The stored texts end at max_orbit_positions. An orbit with no positions skips the row
        // loop and shows as a blank line alone.
        if (m > max_orbit_positions) m = max_orbit_positions;
        for (int h = 0; h < m; h += 3) {
            // A row always takes three slots, so slots past num_pos are read too. With 4 positions
            // the second row reads texts 4, 5 and 6, and shown turns the zero bytes of unset ones
            // into blanks. A slot past the end of the array gives 40 blanks without being read.
            auto slot = [&](int p) { return p <= max_orbit_positions ? shown(o.pos_texts(p).view()) : std::string(40, ' '); };
            // Multiplicity and letter stand in the first row of an orbit only; the following rows
            // carry blanks of the same widths.
            write_fmt(lun, "(4x,a,t15,a,t30,a,t50,a,t70,a)", h == 0 ? mult : std::string(3, ' '),
                      h == 0 ? site : std::string(12, ' '), slot(h + 1), slot(h + 2), slot(h + 3));
        }
        write_line(lun, " ");
    }
}

// ---- magnetic groups ---------------------------------------------------------------------------------

void init_magnetic_space_group_type(magnetic_space_group_type& group) {
    group.shubnikov_number = 0;
    group.magnetic_type = 0;
    group.parent_number = 0;
    group.multiplicity = 0;
    group.kvector_count = 0;
    group.bns_number = "";
    group.og_number = "";
    group.bns_symbol = "";
    group.og_symbol = "";
    group.unified_symbol = "";
    group.parent_symbol = "";
    group.laue_symbol = "";
    group.to_parent = "";
    group.from_parent = "";
    group.to_standard = "";
    group.from_standard = "";
    group.is_standard_setting = false;
    group.has_magnetic_cell = false;
    group.has_moment_constraints = false;
    // True selects the symbols of the form "x,y,z mx,my,mz +1". The setting change of a magnetic
    // group reads this flag to decide how to split a symbol into its two texts.
    group.moment_form_symbols = true;
}

void write_magnetic_space_group(const magnetic_space_group_type& group, std::optional<int> unit, std::optional<bool> full) {
    const int lun = unit ? *unit : 6;
    write_line(lun, "");
    write_line(lun, "");
    write_line(lun, "        Information on Magnetic Space Group: ");
    write_line(lun, "        ------------------------------------ ");
    write_line(lun, "");
    write_fmt(lun, "(a,i4)", " =>              Shubnikov Number: ", group.shubnikov_number);
    write_line(lun, " =>                    BNS Number: " + group.bns_number.trimmed());
    write_line(lun, " =>                     OG Number: " + group.og_number.trimmed());
    write_line(lun, " =>                    BNS Symbol: " + group.bns_symbol.trimmed());
    write_line(lun, " =>                     OG Symbol: " + group.og_symbol.trimmed());
    write_line(lun, " =>                UNIFIED Symbol: " + group.unified_symbol.trimmed());
    write_fmt(lun, "(a,i3)", " =>        Type of Magnetic group: ", group.magnetic_type);
    write_fmt(lun, "(a,i3)", " =>           Parent group number: ", group.parent_number);
    write_line(lun, " =>           Parent group Symbol: " + group.parent_symbol.trimmed());
    write_line(lun, " =>   Magnetic point group Symbol: " + group.point_group_symbol.trimmed());
    write_line(lun, " =>   Laue Class for Cell constr.: " + group.laue_symbol.trimmed());
    write_line(lun, " =>    Transformation   to parent: " + group.to_parent.trimmed());
    write_line(lun, " =>    Transformation from parent: " + group.from_parent.trimmed());
    write_line(lun, " =>    Transformation to standard: " + group.to_standard.trimmed());
    write_line(lun, " =>  Transformation from standard: " + group.from_standard.trimmed());
    write_line(lun, " =>                Crystal system: " + std::string(group.crystal_system.view()));
    write_line(lun, " =>                  Lattice type: " + std::string(group.lattice_type.view()));
    write_line(lun, " =>           Lattice type Symbol: " + std::string(group.lattice_type_symbol.view()));
    // The zero translation is counted in centring_count but not reported, so a primitive group
    // with a count of 1 shows 0 here, as does a count of 0.
    write_fmt(lun, "(a,i3)", " =>    Number of centring vectors: ", group.centring_count - 1 > 0 ? group.centring_count - 1 : 0);
    write_fmt(lun, "(a,i3)", " =>   Number of anti-translations: ", group.anti_translation_count);
    write_fmt(lun, "(a,i3)", " => Number of reduced set of S.O.: ", group.reduced_count);
    write_fmt(lun, "(a,i3)", " =>         General Multiplicitiy: ", group.multiplicity);
    write_fmt(lun, "(a,i3)", " =>                       Centred: ", group.centring_code);
    // As in the space-group report, code 0 is an inversion centre away from the origin. Codes 1
    // (no centre) and 2 (centre at the origin) need no coordinates.
    if (group.centring_code == 0)
        write_line(lun, " =>                     Centre at: " + krsl_string_utilities::frac_trans_1dig(group.centre));
    write_line(lun, " =>                Centrosymmetry: " + std::string(group.centrosymmetry.view()));
    write_fmt(lun, "(a,i3)", " =>        Generators (exc. -1&L): ", group.generator_count);
    if (group.magnetic_type == 2) {
        write_line(lun, "");
        write_line(lun,
                   " =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1");
    }
    // A count of 1 is the zero translation alone, so the list starts at column 2 and needs at
    // least two columns.
    if (group.centring_count > 1) {
        write_vector_list(lun, " => Centring vectors:", " => Latt(", group.centring_vectors, 2, group.centring_count - 1);
    }
    // Anti-translations have no zero vector in front, so their list starts at column 1 and the
    // count is used as it is.
    if (group.anti_translation_count > 0) {
        write_line(lun, "");
        write_vector_list(lun, " => Anti-Centring vectors:", " => aLatt(", group.anti_translations, 1,
                          group.anti_translation_count);
    }
    // Here the value of full counts: an absent or false argument gives the reduced set, a true one
    // the operators up to the multiplicity.
    const int count = full && *full ? group.multiplicity : group.reduced_count;
    write_line(lun, "");
    // The heading follows the number listed and not the argument, so a group whose reduced set is
    // already the whole group gets the heading of the full list in both forms.
    if (count == group.multiplicity) write_line(lun, " => List of all Symmetry Operators and Symmetry Symbols");
    else write_line(lun, " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols");
    write_line(lun, "");
    for (long i = 1; i <= count; ++i) {
        // Shifting the symbol to the left and padding it to 80 leaves a blank after its first word
        // even when the symbol is a single word, and the prime below needs that blank.
        std::string symbol = krsl_text_records::adjustl(padded(element_symbol(group.operator_symbols(i).view()), 80));
        // A negative phase marks an operator combined with time reversal. Its prime goes behind
        // the first word: "2 0,0,z" becomes "2' 0,0,z" and a lone "m" becomes "m'".
        if (group.moment_operators(i).phase < 0.0f) {
            const std::size_t blank = symbol.find(' ');
            if (blank != std::string::npos) symbol.replace(blank, 1, "' ");
        }
        std::string text(132, ' ');
        // The last argument is fixed at true, so the report shows the form with mx,my,mz whatever
        // moment_form_symbols says.
        get_shubnikov_operator_symbol(group.operators(i).rot, group.moment_operators(i).rotation, group.operators(i).tr, text, true);
        write_fmt(lun, "(a,i3,a,a,t60,a,a)", " => SYMM(", static_cast<int>(i), "): ", trim(text), "Symbol: ", trim(symbol));
    }
}

} // namespace krsl_crystallographic_symmetry
