// krsl_scattering_chemical_tables: fill and release of the four reference
// tables, the element lookups and the magnetic form-factor labels.  The rows
// themselves are in the KRSL_Scattering_Chemical_Tables_Data_*.cpp sources.
#include "scattering/KRSL_Scattering_Chemical_Tables.h"

#include "strings/KRSL_String_Utilities.h"

#include <string>
#include <string_view>

namespace krsl_scattering_chemical_tables {

namespace {

using krsl_text_records::len_trim;
using krsl_text_records::text_equal;
using krsl_text_records::trim;

using krsl_string_utilities::l_case;
using krsl_string_utilities::u_case;

template <class T>
void allocate_once(array1<T>& t, long n) {
    if (!t.allocated()) t.allocate(1, n);
}
template <class T>
void release(array1<T>& t) {
    if (t.allocated()) t.deallocate();
}

// Key of the plain rule: the first two characters, blank-padded, capitalised.
fstring<2> plain_key(std::string_view s) {
    return fstring<2>(u_case(fstring<2>(s).view()));
}

// Key of the cleaned rule: the plain key with its second character blanked
// unless it is a capital letter (so O1, O-, O_ and o all give "O ").
fstring<2> cleaned_key(std::string_view s) {
    fstring<2> k = plain_key(s);
    if (k(2) < 'A' || k(2) > 'Z') k(2) = ' ';
    return k;
}

// First row of the element table with this symbol (the table is filled
// first when needed); nullptr when there is none.
const chem_data_type* find_element(const fstring<2>& key) {
    if (!chem_info.allocated()) set_chem_info();
    for (long i = 1; i <= n_chem_rows; ++i)
        if (chem_info(i).symbol == key) return &chem_info(i);
    return nullptr;
}

// One column of the element found by key, or the default when none is.
float field_of(const fstring<2>& key, float chem_data_type::*field, float miss) {
    const chem_data_type* e = find_element(key);
    return e ? e->*field : miss;
}

} // namespace

void init_err_scatt() { krsl_text_records::clear_error_pair(err_scatt, err_scatt_mess); }
void set_err_scatt(std::string_view message) { krsl_text_records::set_error_pair(err_scatt, err_scatt_mess, message); }

// ---- element table ---------------------------------------------------------------------

void set_chem_info() {
    allocate_once(chem_info, n_chem_rows);
    detail::write_chem_rows(chem_info);
}

void remove_chem_info() { release(chem_info); }

float get_atomic_mass(std::string_view symbol) { return field_of(plain_key(symbol), &chem_data_type::atomic_weight, 0.0f); }
float get_atomic_vol(std::string_view symbol) { return field_of(plain_key(symbol), &chem_data_type::atomic_volume, 0.0f); }
float get_covalent_radius(std::string_view name) { return field_of(cleaned_key(name), &chem_data_type::covalent_radius, 1.4f); }
float get_fermi_length(std::string_view name) { return field_of(cleaned_key(name), &chem_data_type::coherent_length, 0.0f); }
float get_inc_xs(std::string_view name) { return field_of(cleaned_key(name), &chem_data_type::incoherent_xs, 0.0f); }
float get_abs_xs(std::string_view name) { return field_of(cleaned_key(name), &chem_data_type::absorption_xs, 0.0f); }

float get_ionic_radius(std::string_view name, int valence) {
    const chem_data_type* e = find_element(cleaned_key(name));
    if (!e) return 0.0f;
    for (long k = 1; k <= 5; ++k)
        if (e->oxidation_states(k) == valence) return e->ionic_radii(k);
    return 0.0f;
}

namespace {

void chemsymb(std::string_view label, krsl_text_records::text_out symbol, int* z) {
    // The key is taken before the outputs are set: callers normalise a symbol
    // in place, passing the same text as label and symbol.
    fstring<2> key(krsl_text_records::adjustl(label));

    symbol.assign_growing("**");
    if (z) *z = 0;

    if (std::string_view("1234567890+-.").find(key(2)) != std::string_view::npos) key(2) = ' ';
    key = plain_key(key.view());

    const chem_data_type* e = find_element(key);
    if (!e) return;
    key.set_sub(2, 2, l_case(key.sub(2, 2)));
    symbol.assign_growing(key.view());
    if (z) *z = e->atomic_number;
}

} // namespace

void get_chemsymb(std::string_view label, krsl_text_records::text_out symbol) { chemsymb(label, symbol, nullptr); }
void get_chemsymb(std::string_view label, krsl_text_records::text_out symbol, int& z) { chemsymb(label, symbol, &z); }

// ---- X-ray form factors, anomalous dispersion ------------------------------------------------

void set_xray_form() {
    allocate_once(xray_form, n_xray_rows);
    detail::write_xray_rows(xray_form);
}

void remove_xray_form() { release(xray_form); }

void set_delta_fp_fpp() {
    allocate_once(anomalous_scfac, n_anomalous_rows);
    detail::write_anomalous_rows(anomalous_scfac);
}

void remove_delta_fp_fpp() { release(anomalous_scfac); }

// ---- magnetic form factors -------------------------------------------------------------------

void set_magnetic_form() {
    allocate_once(magnetic_form, n_magnetic_form_rows);
    allocate_once(magnetic_j2, n_magnetic_j2_rows);
    allocate_once(magnetic_j4, n_magnetic_j4_rows);
    allocate_once(magnetic_j6, n_magnetic_j6_rows);
    detail::write_magnetic_rows(magnetic_form, magnetic_j2, magnetic_j4, magnetic_j6);
}

void remove_magnetic_form() {
    release(magnetic_form);
    release(magnetic_j2);
    release(magnetic_j4);
    release(magnetic_j6);
}

namespace {

// Integer read in free form from text; the fallback when the read fails or
// assigns nothing (a lone comma or slash).
int read_valence(std::string_view text, int fallback) {
    int v = fallback;
    if (krsl_text_records::read_free(text, v) != 0) return fallback;
    return v;
}

} // namespace

fstring<6> get_magnetic_form_factor(std::string_view label) {
    init_err_scatt();

    // Working text: the label lower-cased, cut or padded to six characters.
    fstring<6> w(l_case(fstring<6>(label).view()));

    static constexpr std::string_view rare_earths[] = {"ce", "pr", "nd", "sm", "eu", "gd",
                                                       "tb", "dy", "ho", "er", "tm", "yb"};
    bool rare = false;
    for (std::string_view re : rare_earths)
        if (w.view().find(re) != std::string_view::npos) rare = true;

    std::string result;
    int valence = 0;
    if (rare) {
        // Valence from a "+" among characters 3 to 6 ("ce3+", "ce+3"); 3 without one.
        fstring<4> t(w.sub(3, 6));
        int p = krsl_text_records::index(t.view(), "+");
        valence = 3;
        if (p > 0) {
            t(p) = ' ';
            valence = read_valence(t.view(), 3);
        }
        result = "J" + std::string(w.sub(1, 2));
    } else {
        // The character before the first "+" is the valence (3 when it is not
        // a number, or when the "+" comes first); 2 without a "+".
        int p = krsl_text_records::index(w.view(), "+");
        if (p > 0) {
            w(p) = ' ';
            valence = 3;
            if (p > 1) {
                valence = read_valence(w.sub(p - 1, p - 1), 3);
                w(p - 1) = ' ';
            }
        } else {
            valence = 2;
        }
        result = "M" + trim(w.view());
    }
    // One-digit field: a valence of 10 or more, or below 0, gives "*".
    result = u_case(result + krsl_text_records::format("(i1)", valence));

    // A label of more than four characters cannot name a row of the table.
    if (len_trim(result) > 4 || detail::magnetic_label_row(result) == 0)
        set_err_scatt("No magnetic form factor for the species " + trim(label) + " (label " + trim(result) + ")");
    return fstring<6>(result);
}

std::string magnetic_form_element(std::string_view label) {
    const std::string l = u_case(trim(krsl_text_records::adjustl(label)));
    if (l.size() < 3 || l.size() > 4 || detail::magnetic_label_row(l) == 0) return {};
    std::string symbol(2, ' ');
    int z = 0;
    chemsymb(std::string_view(l).substr(1, l.size() - 2), symbol, &z);
    return z > 0 ? trim(symbol) : std::string();
}

long find_magnetic_form(std::string_view label) {
    init_err_scatt();
    if (!magnetic_form.allocated()) {
        set_err_scatt("The magnetic form-factor tables are not filled");
        return 0;
    }
    if (len_trim(label) <= 4)
        for (long i = 1; i <= n_magnetic_form_rows; ++i)
            if (text_equal(magnetic_form(i).symbol.view(), label)) return i;
    set_err_scatt("No magnetic form factor for the label " + trim(label));
    return 0;
}

} // namespace krsl_scattering_chemical_tables
