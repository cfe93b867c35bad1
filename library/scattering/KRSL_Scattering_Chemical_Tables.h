// krsl_scattering_chemical_tables: the library's reference tables of element
// data (masses, radii, oxidation states, neutron scattering lengths and cross
// sections), X-ray form-factor coefficients, anomalous-dispersion terms with
// the laboratory X-ray wavelengths, and magnetic form-factor coefficients,
// with their lookups.
//
// Each table is a module array that is not allocated at program start; its
// set_ routine allocates it when it is not allocated and (re)writes every row
// from constants, its remove_ routine frees it when it is allocated.  Keys are
// stored in one case, blank-padded to the key's width.  The element lookups
// fill their table on demand; every other reader must fill the tables first.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in KRSL_Scattering_Chemical_Tables_Variables.cpp.

#include <cstddef>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_scattering_chemical_tables {

using krsl_text_records::array1;
using krsl_text_records::fixed_array1;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;

// ---- record types ---------------------------------------------------------------

// One element of the element table.
struct chem_data_type {
    fstring<2> symbol;        // upper case, blank-padded ("FE", "O ")
    fstring<12> element_name; // English name, initial capital
    int atomic_number = 0;
    float atomic_weight = 0.0f;   // g/mol
    float covalent_radius = 0.0f; // angstrom, 0 where none is known
    float second_radius = 0.0f;   // a larger atomic radius (angstrom), 0 where none is known
    float atomic_volume = 0.0f;   // cm^3 per mole of atoms, 0 where none is known
    named_fixed_array1<int, 1, 5, "oxidation_states"> oxidation_states; // filled from slot 1, empty slots 0
    named_fixed_array1<float, 1, 5, "ionic_radii"> ionic_radii;         // radius of the state in the same slot
    float coherent_length = 0.0f; // neutron coherent scattering length, 10^-12 cm
    float incoherent_xs = 0.0f;   // neutron incoherent cross section, barn
    float absorption_xs = 0.0f;   // neutron absorption cross section (2200 m/s), barn
};

// One scatterer of the X-ray form-factor table:
// fx(s) = sum_i a(i) exp(-b(i) s^2) + c, s = sin(theta)/lambda.
struct xray_ff_coeff_type {
    fstring<4> symbol; // lower case, an ion with sign and charge digit ("fe+3")
    int z = 0;
    named_fixed_array1<float, 1, 4, "a"> a; // electrons
    named_fixed_array1<float, 1, 4, "b"> b; // angstrom^2
    float c = 0.0f;              // electrons
};

// f' and f'' (electrons) of one element at the K-alpha lines of Cr, Fe, Cu, Mo, Ag.
struct anom_dispersion_type {
    fstring<2> symbol; // lower case
    named_fixed_array1<float, 1, 5, "fp"> fp;
    named_fixed_array1<float, 1, 5, "fpp"> fpp;
};

// Wavelengths (angstrom) of one anode material.
struct anode_wavelength_type {
    fstring<2> symbol; // upper case
    float kalpha1 = 0.0f;
    float kalpha2 = 0.0f;
    float kbeta = 0.0f;
};

// Coefficients A, a, B, b, C, c, D of one radial integral of one ion.
struct mag_ff_coeff_type {
    fstring<4> symbol; // upper case, blank-padded
    named_fixed_array1<float, 1, 7, "coef"> coef;
};

// ---- sizes of the tables ----------------------------------------------------------

inline constexpr long n_chem_rows = 108;
inline constexpr long n_xray_rows = 214;
inline constexpr long n_anomalous_rows = 98;
inline constexpr long n_magnetic_form_rows = 120;
inline constexpr long n_magnetic_j2_rows = 97;
inline constexpr long n_magnetic_j4_rows = 97;
inline constexpr long n_magnetic_j6_rows = 39;
// Row n of magnetic_j6 belongs to row n + magnetic_j6_offset of magnetic_form.
inline constexpr long magnetic_j6_offset = 58;

// ---- module variables ---------------------------------------------------------------

extern constinit array1<chem_data_type> chem_info;             // rows 1..108
extern constinit array1<xray_ff_coeff_type> xray_form;         // rows 1..214
extern constinit array1<anom_dispersion_type> anomalous_scfac; // rows 1..98, row = Z
extern constinit array1<mag_ff_coeff_type> magnetic_form;      // <j0>, rows 1..120
extern constinit array1<mag_ff_coeff_type> magnetic_j2;        // <j2>, rows 1..97
extern constinit array1<mag_ff_coeff_type> magnetic_j4;        // <j4>, rows 1..97
extern constinit array1<mag_ff_coeff_type> magnetic_j6;        // <j6>, rows 1..39

// Kalpha1, Kalpha2 and Kbeta of Cr, Fe, Cu, Mo, Ag, Co, Ni (rows 1..7); the
// first five rows give the order of the columns of anomalous_scfac.
inline constexpr named_fixed_array1<anode_wavelength_type, 1, 7, "xray_wavelengths"> xray_wavelengths{
    {"CR", 2.28988f, 2.29428f, 2.0848f},  {"FE", 1.93631f, 1.94043f, 1.7565f},
    {"CU", 1.54059f, 1.54431f, 1.3922f},  {"MO", 0.70932f, 0.7136f, 0.63225f},
    {"AG", 0.55942f, 0.5638f, 0.49708f},  {"CO", 1.78919f, 1.79321f, 1.62083f},
    {"NI", 1.65805f, 1.66199f, 1.50017f},
};

// Error pair of the module: set by get_magnetic_form_factor and
// find_magnetic_form when a species has no magnetic form factor in the table.
inline bool err_scatt = false;
inline krsl_text_records::message_text err_scatt_mess;
// Flag false, message blank.
void init_err_scatt();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_scatt(std::string_view message);

// ---- element table ---------------------------------------------------------------------

void set_chem_info();
void remove_chem_info();

// Lookups by symbol.  Each fills the table when it is not allocated and
// returns the default (0, or 1.4 for the covalent radius) when no row
// matches.  Keys: get_atomic_mass and get_atomic_vol take the first two
// characters capitalised; the others also blank the second character unless
// it is a letter, so "O1", "O-" and "o" find oxygen.
float get_atomic_mass(std::string_view symbol);
float get_atomic_vol(std::string_view symbol);
float get_covalent_radius(std::string_view name);
float get_fermi_length(std::string_view name);
float get_inc_xs(std::string_view name);
float get_abs_xs(std::string_view name);
// Radius of the first oxidation-state slot equal to valence; 0 when none.
float get_ionic_radius(std::string_view name, int valence);

inline void get_atomic_mass(std::string_view symbol, float& mass) { mass = get_atomic_mass(symbol); }
inline void get_atomic_vol(std::string_view symbol, float& vol) { vol = get_atomic_vol(symbol); }
inline void get_covalent_radius(std::string_view name, float& radius) { radius = get_covalent_radius(name); }
inline void get_fermi_length(std::string_view name, float& length) { length = get_fermi_length(name); }
inline void get_inc_xs(std::string_view name, float& xs) { xs = get_inc_xs(name); }
inline void get_abs_xs(std::string_view name, float& xs) { xs = get_abs_xs(name); }
inline void get_ionic_radius(std::string_view name, int valence, float& radius) {
    radius = get_ionic_radius(name, valence);
}

// Chemical symbol ("Fe", "O ") and atomic number of an atom label ("Fe3+",
// "O1", "cu2"): the first two characters of the left-adjusted label, a digit,
// sign or point in the second place dropped.  No match: "**" and 0.  The
// symbol keeps the length of the caller's text (an empty std::string is
// given the two characters of a symbol).  label and symbol may be the same
// text (a symbol normalised in place).
void get_chemsymb(std::string_view label, krsl_text_records::text_out symbol);
void get_chemsymb(std::string_view label, krsl_text_records::text_out symbol, int& z);

// ---- X-ray form factors, anomalous dispersion ------------------------------------------------

void set_xray_form();
void remove_xray_form();
void set_delta_fp_fpp();
void remove_delta_fp_fpp();

// ---- magnetic form factors -------------------------------------------------------------------

void set_magnetic_form();
void remove_magnetic_form();

// Label under which a species ("Fe3+", "Ce", "U3+") stands in magnetic_form
// ("MFE3", "JCE3"), upper case, blank-padded to six characters.  Reads no
// table.  When the label names no row of the <j0> table (Sm3+ gives JSM3,
// Fe+ gives MF3, a label longer than four characters), err_scatt is set with
// a message that names the species.
fstring<6> get_magnetic_form_factor(std::string_view label);

// The chemical element of a magnetic form-factor label of the <j0> table:
// the characters between its first (M or J) and its last (the charge
// digit), as an element symbol ("MFE3" -> "Fe", "JHO2" -> "Ho", "MU3" ->
// "U", "mfe3" -> "Fe"; case and leading blanks ignored).  Empty for a text
// that is no label of the table ("FE3+", "MN3") and for a label that names
// no element (the placeholders MXX1, MXX2).  Reads no table but the
// element table, which it fills when needed.
std::string magnetic_form_element(std::string_view label);

// Row (1..120) of magnetic_form whose symbol equals label (trailing blanks
// aside), the first one when two are equal.  A label of more than four
// characters never matches (it is not cut to a shorter label that names
// another ion).  0 with err_scatt set and a message naming the label when no
// row matches or the tables are not filled.
long find_magnetic_form(std::string_view label);

// ---- constant rows (data sources) ----------------------------------------------------------------

namespace detail {
void write_chem_rows(array1<chem_data_type>& t);
void write_xray_rows(array1<xray_ff_coeff_type>& t);
void write_anomalous_rows(array1<anom_dispersion_type>& t);
void write_magnetic_rows(array1<mag_ff_coeff_type>& j0, array1<mag_ff_coeff_type>& j2,
                         array1<mag_ff_coeff_type>& j4, array1<mag_ff_coeff_type>& j6);
// Row of the constant <j0> table whose label equals label (compared as
// blank-padded texts); 0 when none does.
long magnetic_label_row(std::string_view label);
} // namespace detail

} // namespace krsl_scattering_chemical_tables
