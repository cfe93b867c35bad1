// Element table: 105 elements in order of atomic number and three special
// entries (boron-11, a zero scatterer, deuterium).
//
// Sources of the columns:
// - atomic weights: standard atomic weights, Coplen, Pure Appl. Chem. 73
//   (2001) 667 (IUPAC 1999/2001); a few entries keep older standard values,
//   and radioactive elements carry the mass number of a long-lived isotope;
// - covalent radii: Cordero et al., Dalton Trans. (2008) 2832 (sp3 carbon,
//   low-spin Mn, Fe, Co); 0 where none is used;
// - second radius: van der Waals radii of the CRC Handbook of Chemistry and
//   Physics, 91st ed. (2010), "Atomic radii of the elements";
// - atomic volume: molar volume of the solid element in cm3/mol
//   (WebElements compilation, as distributed with pymatgen);
// - oxidation states: the common oxidation states together with those that
//   Shannon tabulates, at most five; ionic radii: effective ionic radii of
//   R. D. Shannon, Acta Cryst. A32 (1976) 751, for six-fold coordination
//   (high spin where two spin states are given; the coordination nearest to
//   six where six-fold is not tabulated), 0 where none is known;
// - neutron columns: coherent length (10^-12 cm, i.e. fm / 10, real part)
//   and absorption cross section (barn, 2200 m/s) of the natural elements
//   from V. F. Sears, Neutron News 3(3) (1992) 26-37; incoherent cross
//   section (barn) from H. Rauch & W. Waschkowski, ILL Neutron Data Booklet
//   (2003), the same compilation updated.
// The rows of H, B, C, O, Ne, Fe, Ni, Gd and U, the three special entries and
// the neutron values of Tc, Pm, Ra, Pa, Np, Pu, Am and Cm are the values this
// suite has always used (older editions of the tables), which differ in places
// from the compilations above; files refined with them stay reproducible.
#include "scattering/KRSL_Scattering_Chemical_Tables.h"

namespace krsl_scattering_chemical_tables::detail {

namespace {

// Keeps the chemical and neutron constants of the elements as compiled-in rows and copies them
// into a caller's array of chem_data_type. Each row is plain data in the order of the fields
// below. The rows stand by atomic number, so row 26 is iron, and the three special entries follow
// as rows 106 to 108. write_chem_rows walks the table once and turns the zero-based indices of the
// C++ arrays into the one-based ones of array1. The table is constant and private to this source,
// so callers see its values only through the array they pass in.
struct element_row {
    // Two characters in upper case, with a blank behind a one-letter symbol: "H " but "FE". The
    // rows fill the fields by position, so a field that is moved or added here needs the same
    // change in every row; two float columns exchanged by mistake would still compile and silently
    // swap their values.
    const char* symbol;
    // Points to a string literal, which lives as long as the program, so nobody has to free it.
    // For atomic numbers 104 and 105 the text is empty but not null; those rows can be told apart
    // by symbol or number only.
    const char* name;
    // Equals the row number for rows 1 to 105, but is not a unique key over the whole table: 5
    // belongs to "B " and "BS", and 1 to "H ", "ZE" and "D ". A search by number from the front
    // meets the natural element first, so the special entries have to be found by their symbol.
    int z;
    // Weight in g/mol, both radii in angstrom, volume in cm3/mol. A 0 means that there is no
    // value, not a size of nothing: technetium has volume 0, and the second radius is 0 from
    // einsteinium to number 105. The zero scatterer has weight 0 but carries the radii and the
    // volume of boron, so a division by weight must allow for that row.
    float weight, covalent, second, volume;
    // Filled from the front, with 0 in the slots left over; a state of 0 therefore means "no
    // entry", and the noble gases from helium to krypton have none at all. The order is not always
    // ascending: carbon lists 2, -4, 4.
    int ox[5];
    // Runs parallel to ox: ionic[k] is the radius in angstrom of the ion with charge ox[k]. For
    // iron, state 2 goes with 0.76 and state 3 with 0.64. A 0 can stand between known radii, as in
    // chlorine, where states 1 and 3 have none but 5 and 7 do, so the end of the list must be
    // judged by ox and not by the first zero radius.
    float ionic[5];
    // The coherent length is signed: hydrogen, lithium, titanium, vanadium and manganese are
    // negative, which means a reversed phase, so the sign must survive any conversion or
    // averaging. The two cross sections are never negative. A coherent length of 0 has two
    // meanings: no value in the table, as for polonium, or no scattering by intent, as for "ZE".
    // Deuterium differs from hydrogen in weight and in these three columns, 0.6671 against -0.3739
    // for the first of them.
    float coherent, incoherent, absorption;
};

// clang-format off
const element_row rows[n_chem_rows] = {
    {"H ", "Hydrogen", 1, 1.00797f, 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0.0f, 0.0f, 0.0f, 0.0f}, -0.3739f, 80.26f, 0.3326f},
    {"HE", "Helium", 2, 4.002602f, 0.28f, 1.4f, 21.0f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.326f, 0.0f, 0.00747f},
    {"LI", "Lithium", 3, 6.941f, 1.28f, 1.82f, 13.02f, {1, 0, 0, 0, 0}, {0.76f, 0.0f, 0.0f, 0.0f, 0.0f}, -0.19f, 0.92f, 70.5f},
    {"BE", "Beryllium", 4, 9.012182f, 0.96f, 1.53f, 4.85f, {2, 0, 0, 0, 0}, {0.45f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.779f, 0.0018f, 0.0076f},
    {"B ", "Boron", 5, 10.81f, 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.53f, 1.7f, 767.0f},
    {"C ", "Carbon", 6, 12.011f, 0.77f, 1.7f, 5.3f, {2, -4, 4, 0, 0}, {0.0f, 2.6f, 0.15f, 0.0f, 0.0f}, 0.6646f, 0.001f, 0.0035f},
    {"N ", "Nitrogen", 7, 14.0067f, 0.71f, 1.55f, 13.54f, {-3, 3, 5, 0, 0}, {1.46f, 0.16f, 0.13f, 0.0f, 0.0f}, 0.936f, 0.5f, 1.9f},
    {"O ", "Oxygen", 8, 15.9994f, 0.73f, 1.5f, 14.0f, {-2, 6, 0, 0, 0}, {1.4f, 0.09f, 0.0f, 0.0f, 0.0f}, 0.5803f, 0.0f, 0.00019f},
    {"F ", "Fluorine", 9, 18.998404f, 0.57f, 1.47f, 11.2f, {-1, 7, 0, 0, 0}, {1.33f, 0.08f, 0.0f, 0.0f, 0.0f}, 0.5654f, 0.0008f, 0.0096f},
    {"NE", "Neon", 10, 20.179f, 0.71f, 1.5f, 16.8f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.4566f, 0.008f, 0.0039f},
    {"NA", "Sodium", 11, 22.98977f, 1.66f, 2.27f, 23.78f, {1, 0, 0, 0, 0}, {1.02f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.363f, 1.62f, 0.53f},
    {"MG", "Magnesium", 12, 24.305f, 1.41f, 1.73f, 14.0f, {2, 0, 0, 0, 0}, {0.72f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.5375f, 0.08f, 0.063f},
    {"AL", "Aluminum", 13, 26.981539f, 1.21f, 1.84f, 10.0f, {3, 0, 0, 0, 0}, {0.535f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.3449f, 0.0082f, 0.231f},
    {"SI", "Silicon", 14, 28.0855f, 1.11f, 2.1f, 12.06f, {-4, 4, 0, 0, 0}, {0.0f, 0.4f, 0.0f, 0.0f, 0.0f}, 0.41491f, 0.004f, 0.171f},
    {"P ", "Phosphorus", 15, 30.97376f, 1.07f, 1.8f, 17.02f, {-3, 3, 5, 0, 0}, {0.0f, 0.44f, 0.38f, 0.0f, 0.0f}, 0.513f, 0.005f, 0.172f},
    {"S ", "Sulfur", 16, 32.065f, 1.05f, 1.8f, 15.53f, {-2, 2, 4, 6, 0}, {1.84f, 0.0f, 0.37f, 0.29f, 0.0f}, 0.2847f, 0.007f, 0.53f},
    {"CL", "Chlorine", 17, 35.453f, 1.02f, 1.75f, 17.39f, {-1, 1, 3, 5, 7}, {1.81f, 0.0f, 0.0f, 0.12f, 0.27f}, 0.9577f, 5.3f, 33.5f},
    {"AR", "Argon", 18, 39.948f, 1.06f, 1.88f, 22.56f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.1909f, 0.225f, 0.675f},
    {"K ", "Potassium", 19, 39.0983f, 2.03f, 2.75f, 45.94f, {1, 0, 0, 0, 0}, {1.38f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.367f, 0.27f, 2.1f},
    {"CA", "Calcium", 20, 40.078f, 1.76f, 2.31f, 26.2f, {2, 0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.47f, 0.05f, 0.43f},
    {"SC", "Scandium", 21, 44.95591f, 1.7f, 2.15f, 15.0f, {3, 0, 0, 0, 0}, {0.745f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.229f, 4.5f, 27.5f},
    {"TI", "Titanium", 22, 47.867f, 1.6f, 2.11f, 10.64f, {2, 3, 4, 0, 0}, {0.86f, 0.67f, 0.605f, 0.0f, 0.0f}, -0.3438f, 2.87f, 6.09f},
    {"V ", "Vanadium", 23, 50.9415f, 1.53f, 2.07f, 8.32f, {2, 3, 4, 5, 0}, {0.79f, 0.64f, 0.58f, 0.54f, 0.0f}, -0.03824f, 5.08f, 5.08f},
    {"CR", "Chromium", 24, 51.9961f, 1.39f, 2.06f, 7.23f, {2, 3, 4, 5, 6}, {0.8f, 0.615f, 0.55f, 0.49f, 0.44f}, 0.3635f, 1.83f, 3.05f},
    {"MN", "Manganese", 25, 54.93805f, 1.39f, 2.05f, 7.35f, {2, 3, 4, 5, 7}, {0.83f, 0.645f, 0.53f, 0.33f, 0.46f}, -0.373f, 0.4f, 13.3f},
    {"FE", "Iron", 26, 55.847f, 1.17f, 2.44f, 7.1f, {2, 3, 0, 0, 0}, {0.76f, 0.64f, 0.0f, 0.0f, 0.0f}, 0.945f, 0.4f, 2.56f},
    {"CO", "Cobalt", 27, 58.9332f, 1.26f, 2.0f, 6.67f, {2, 3, 4, 0, 0}, {0.745f, 0.61f, 0.53f, 0.0f, 0.0f}, 0.249f, 4.8f, 37.18f},
    {"NI", "Nickel", 28, 58.7f, 1.16f, 2.6f, 6.6f, {2, 3, 0, 0, 0}, {0.74f, 0.63f, 0.0f, 0.0f, 0.0f}, 1.03f, 5.2f, 4.49f},
    {"CU", "Copper", 29, 63.546f, 1.32f, 1.96f, 7.11f, {1, 2, 3, 0, 0}, {0.77f, 0.73f, 0.54f, 0.0f, 0.0f}, 0.7718f, 0.55f, 3.78f},
    {"ZN", "Zinc", 30, 65.409f, 1.22f, 2.01f, 9.16f, {2, 0, 0, 0, 0}, {0.74f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.568f, 0.077f, 1.11f},
    {"GA", "Gallium", 31, 69.723f, 1.22f, 1.87f, 11.8f, {3, 0, 0, 0, 0}, {0.62f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.7288f, 0.16f, 2.75f},
    {"GE", "Germanium", 32, 72.64f, 1.2f, 2.11f, 13.63f, {-4, 2, 4, 0, 0}, {0.0f, 0.73f, 0.53f, 0.0f, 0.0f}, 0.8185f, 0.18f, 2.2f},
    {"AS", "Arsenic", 33, 74.9216f, 1.19f, 1.85f, 12.95f, {-3, 3, 5, 0, 0}, {0.0f, 0.58f, 0.46f, 0.0f, 0.0f}, 0.658f, 0.06f, 4.5f},
    {"SE", "Selenium", 34, 78.96f, 1.2f, 1.9f, 16.42f, {-2, 2, 4, 6, 0}, {1.98f, 0.0f, 0.5f, 0.42f, 0.0f}, 0.797f, 0.32f, 11.7f},
    {"BR", "Bromine", 35, 79.904f, 1.2f, 1.85f, 19.78f, {-1, 1, 3, 5, 7}, {1.96f, 0.0f, 0.59f, 0.31f, 0.39f}, 0.6795f, 0.1f, 6.9f},
    {"KR", "Krypton", 36, 83.798f, 1.16f, 2.02f, 27.99f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.781f, 0.01f, 25.0f},
    {"RB", "Rubidium", 37, 85.4678f, 2.2f, 3.03f, 55.76f, {1, 0, 0, 0, 0}, {1.52f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.709f, 0.5f, 0.38f},
    {"SR", "Strontium", 38, 87.62f, 1.95f, 2.49f, 33.94f, {2, 0, 0, 0, 0}, {1.18f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.702f, 0.06f, 1.28f},
    {"Y ", "Yttrium", 39, 88.90585f, 1.9f, 2.32f, 19.88f, {3, 0, 0, 0, 0}, {0.9f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.775f, 0.15f, 1.28f},
    {"ZR", "Zirconium", 40, 91.224f, 1.75f, 2.23f, 14.02f, {4, 0, 0, 0, 0}, {0.72f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.716f, 0.02f, 0.185f},
    {"NB", "Niobium", 41, 92.90638f, 1.64f, 2.18f, 10.83f, {3, 4, 5, 0, 0}, {0.72f, 0.68f, 0.64f, 0.0f, 0.0f}, 0.7054f, 0.0024f, 1.15f},
    {"MO", "Molybdenum", 42, 95.94f, 1.54f, 2.17f, 9.38f, {3, 4, 5, 6, 0}, {0.69f, 0.65f, 0.61f, 0.59f, 0.0f}, 0.6715f, 0.04f, 2.48f},
    {"TC", "Technetium", 43, 97.0f, 1.47f, 2.16f, 0.0f, {4, 5, 7, 0, 0}, {0.645f, 0.6f, 0.56f, 0.0f, 0.0f}, 0.68f, 0.5f, 20.0f},
    {"RU", "Ruthenium", 44, 101.07f, 1.46f, 2.13f, 8.17f, {3, 4, 5, 7, 8}, {0.68f, 0.62f, 0.565f, 0.38f, 0.36f}, 0.703f, 0.4f, 2.56f},
    {"RH", "Rhodium", 45, 102.9055f, 1.42f, 2.1f, 8.28f, {3, 4, 5, 0, 0}, {0.665f, 0.6f, 0.55f, 0.0f, 0.0f}, 0.588f, 0.3f, 144.8f},
    {"PD", "Palladium", 46, 106.42f, 1.39f, 2.1f, 8.56f, {1, 2, 3, 4, 0}, {0.59f, 0.86f, 0.76f, 0.615f, 0.0f}, 0.591f, 0.093f, 6.9f},
    {"AG", "Silver", 47, 107.8682f, 1.45f, 2.11f, 10.27f, {1, 2, 3, 0, 0}, {1.15f, 0.94f, 0.75f, 0.0f, 0.0f}, 0.5922f, 0.58f, 63.3f},
    {"CD", "Cadmium", 48, 112.411f, 1.44f, 2.18f, 13.0f, {2, 0, 0, 0, 0}, {0.95f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.487f, 3.46f, 2520.0f},
    {"IN", "Indium", 49, 114.818f, 1.42f, 1.93f, 15.76f, {3, 0, 0, 0, 0}, {0.8f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.4065f, 0.54f, 193.8f},
    {"SN", "Tin", 50, 118.71f, 1.39f, 2.17f, 16.29f, {-4, 2, 4, 0, 0}, {0.0f, 0.0f, 0.69f, 0.0f, 0.0f}, 0.6225f, 0.022f, 0.626f},
    {"SB", "Antimony", 51, 121.76f, 1.39f, 2.06f, 18.19f, {-3, 3, 5, 0, 0}, {0.0f, 0.76f, 0.6f, 0.0f, 0.0f}, 0.557f, 0.0f, 4.91f},
    {"TE", "Tellurium", 52, 127.6f, 1.38f, 2.06f, 20.46f, {-2, 2, 4, 6, 0}, {2.21f, 0.0f, 0.97f, 0.56f, 0.0f}, 0.58f, 0.09f, 4.7f},
    {"I ", "Iodine", 53, 126.90447f, 1.39f, 1.98f, 25.72f, {-1, 1, 3, 5, 7}, {2.2f, 0.0f, 0.0f, 0.95f, 0.53f}, 0.528f, 0.31f, 6.15f},
    {"XE", "Xenon", 54, 131.293f, 1.4f, 2.16f, 35.92f, {8, 0, 0, 0, 0}, {0.48f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.492f, 0.0f, 23.9f},
    {"CS", "Cesium", 55, 132.90546f, 2.44f, 3.43f, 70.94f, {1, 0, 0, 0, 0}, {1.67f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.542f, 0.21f, 29.0f},
    {"BA", "Barium", 56, 137.327f, 2.15f, 2.68f, 38.16f, {2, 0, 0, 0, 0}, {1.35f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.507f, 0.15f, 1.1f},
    {"LA", "Lanthanum", 57, 138.9055f, 2.07f, 2.43f, 22.39f, {3, 0, 0, 0, 0}, {1.032f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.824f, 1.13f, 8.97f},
    {"CE", "Cerium", 58, 140.116f, 2.04f, 2.42f, 20.69f, {3, 4, 0, 0, 0}, {1.01f, 0.87f, 0.0f, 0.0f, 0.0f}, 0.484f, 0.0f, 0.63f},
    {"PR", "Praseodymium", 59, 140.90765f, 2.03f, 2.4f, 20.8f, {3, 4, 0, 0, 0}, {0.99f, 0.85f, 0.0f, 0.0f, 0.0f}, 0.458f, 0.015f, 11.5f},
    {"ND", "Neodymium", 60, 144.24f, 2.01f, 2.39f, 20.59f, {2, 3, 0, 0, 0}, {1.29f, 0.983f, 0.0f, 0.0f, 0.0f}, 0.769f, 9.2f, 50.5f},
    {"PM", "Promethium", 61, 145.0f, 1.99f, 2.38f, 0.0f, {3, 0, 0, 0, 0}, {0.97f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.26f, 1.3f, 168.4f},
    {"SM", "Samarium", 62, 150.36f, 1.98f, 2.36f, 19.98f, {2, 3, 0, 0, 0}, {1.22f, 0.958f, 0.0f, 0.0f, 0.0f}, 0.08f, 39.0f, 5922.0f},
    {"EU", "Europium", 63, 151.964f, 1.98f, 2.35f, 28.97f, {2, 3, 0, 0, 0}, {1.17f, 0.947f, 0.0f, 0.0f, 0.0f}, 0.722f, 2.5f, 4530.0f},
    {"GD", "Gadolinium", 64, 157.25f, 1.61f, 2.89f, 19.9f, {3, 0, 0, 0, 0}, {1.02f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.65f, 0.0f, 49700.0f},
    {"TB", "Terbium", 65, 158.92534f, 1.94f, 2.33f, 19.3f, {3, 4, 0, 0, 0}, {0.923f, 0.76f, 0.0f, 0.0f, 0.0f}, 0.738f, 0.004f, 23.4f},
    {"DY", "Dysprosium", 66, 162.5f, 1.92f, 2.31f, 19.01f, {2, 3, 0, 0, 0}, {1.07f, 0.912f, 0.0f, 0.0f, 0.0f}, 1.69f, 54.4f, 994.0f},
    {"HO", "Holmium", 67, 164.93031f, 1.92f, 2.3f, 18.74f, {3, 0, 0, 0, 0}, {0.901f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.801f, 0.36f, 64.7f},
    {"ER", "Erbium", 68, 167.259f, 1.89f, 2.29f, 18.46f, {3, 0, 0, 0, 0}, {0.89f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.779f, 1.1f, 159.0f},
    {"TM", "Thulium", 69, 168.9342f, 1.9f, 2.27f, 19.1f, {2, 3, 0, 0, 0}, {1.03f, 0.88f, 0.0f, 0.0f, 0.0f}, 0.707f, 0.1f, 100.0f},
    {"YB", "Ytterbium", 70, 173.04f, 0.0f, 2.26f, 24.84f, {2, 3, 0, 0, 0}, {1.02f, 0.868f, 0.0f, 0.0f, 0.0f}, 1.243f, 4.0f, 34.8f},
    {"LU", "Lutetium", 71, 174.967f, 1.87f, 2.24f, 17.78f, {3, 0, 0, 0, 0}, {0.861f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.721f, 0.7f, 74.0f},
    {"HF", "Hafnium", 72, 178.49f, 1.75f, 2.23f, 13.44f, {4, 0, 0, 0, 0}, {0.71f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.77f, 2.6f, 104.1f},
    {"TA", "Tantalum", 73, 180.9479f, 1.7f, 2.22f, 10.85f, {3, 4, 5, 0, 0}, {0.72f, 0.68f, 0.64f, 0.0f, 0.0f}, 0.691f, 0.01f, 20.6f},
    {"W ", "Tungsten", 74, 183.84f, 1.62f, 2.18f, 9.47f, {4, 5, 6, 0, 0}, {0.66f, 0.62f, 0.6f, 0.0f, 0.0f}, 0.486f, 1.63f, 18.3f},
    {"RE", "Rhenium", 75, 186.207f, 1.51f, 2.16f, 8.86f, {4, 5, 6, 7, 0}, {0.63f, 0.58f, 0.55f, 0.53f, 0.0f}, 0.92f, 0.9f, 89.7f},
    {"OS", "Osmium", 76, 190.23f, 1.44f, 2.16f, 8.42f, {4, 5, 6, 7, 8}, {0.63f, 0.575f, 0.545f, 0.525f, 0.39f}, 1.07f, 0.3f, 16.0f},
    {"IR", "Iridium", 77, 192.217f, 1.41f, 2.13f, 8.52f, {3, 4, 5, 0, 0}, {0.68f, 0.625f, 0.57f, 0.0f, 0.0f}, 1.06f, 0.0f, 425.0f},
    {"PT", "Platinum", 78, 195.078f, 1.36f, 2.13f, 9.09f, {2, 4, 5, 0, 0}, {0.8f, 0.625f, 0.57f, 0.0f, 0.0f}, 0.96f, 0.13f, 10.3f},
    {"AU", "Gold", 79, 196.96655f, 1.36f, 2.14f, 10.21f, {1, 3, 5, 0, 0}, {1.37f, 0.85f, 0.57f, 0.0f, 0.0f}, 0.763f, 0.43f, 98.65f},
    {"HG", "Mercury", 80, 200.59f, 1.32f, 2.23f, 14.09f, {1, 2, 0, 0, 0}, {1.19f, 1.02f, 0.0f, 0.0f, 0.0f}, 1.2692f, 6.6f, 372.3f},
    {"TL", "Thallium", 81, 204.3833f, 1.45f, 1.96f, 17.22f, {1, 3, 0, 0, 0}, {1.5f, 0.885f, 0.0f, 0.0f, 0.0f}, 0.8776f, 0.21f, 3.43f},
    {"PB", "Lead", 82, 207.2f, 1.46f, 2.02f, 18.26f, {2, 4, 0, 0, 0}, {1.19f, 0.775f, 0.0f, 0.0f, 0.0f}, 0.9405f, 0.003f, 0.171f},
    {"BI", "Bismuth", 83, 208.98038f, 1.48f, 2.07f, 21.31f, {3, 5, 0, 0, 0}, {1.03f, 0.76f, 0.0f, 0.0f, 0.0f}, 0.8532f, 0.0084f, 0.0338f},
    {"PO", "Polonium", 84, 209.0f, 1.4f, 1.97f, 22.97f, {-2, 2, 4, 6, 0}, {0.0f, 0.0f, 0.94f, 0.67f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"AT", "Astatine", 85, 210.0f, 0.0f, 2.02f, 0.0f, {-1, 1, 7, 0, 0}, {0.0f, 0.0f, 0.62f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"RN", "Radon", 86, 222.0f, 0.0f, 2.2f, 0.0f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"FR", "Francium", 87, 223.0f, 0.0f, 3.48f, 0.0f, {1, 0, 0, 0, 0}, {1.8f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"RA", "Radium", 88, 226.0f, 0.0f, 2.83f, 41.09f, {2, 0, 0, 0, 0}, {1.48f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, 12.8f},
    {"AC", "Actinium", 89, 227.0f, 0.0f, 2.47f, 0.0f, {3, 0, 0, 0, 0}, {1.12f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"TH", "Thorium", 90, 232.0381f, 2.06f, 2.45f, 19.8f, {4, 0, 0, 0, 0}, {0.94f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.031f, 0.0f, 7.37f},
    {"PA", "Protactinium", 91, 231.03587f, 0.0f, 2.1f, 15.18f, {3, 4, 5, 0, 0}, {1.04f, 0.9f, 0.78f, 0.0f, 0.0f}, 0.91f, 0.1f, 200.6f},
    {"U ", "Uranium", 92, 238.029f, 1.42f, 2.68f, 12.5f, {3, 4, 5, 6, 0}, {1.11f, 0.97f, 0.0f, 0.0f, 0.0f}, 0.8417f, 0.005f, 7.57f},
    {"NP", "Neptunium", 93, 237.0f, 0.0f, 2.39f, 11.59f, {2, 3, 4, 5, 6}, {1.1f, 1.01f, 0.87f, 0.75f, 0.72f}, 1.055f, 0.5f, 175.9f},
    {"PU", "Plutonium", 94, 244.0f, 0.0f, 2.43f, 0.0f, {3, 4, 5, 6, 0}, {1.0f, 0.86f, 0.74f, 0.71f, 0.0f}, 1.41f, 0.0f, 558.0f},
    {"AM", "Americium", 95, 243.0f, 0.0f, 2.44f, 17.63f, {2, 3, 4, 0, 0}, {1.21f, 0.975f, 0.85f, 0.0f, 0.0f}, 0.83f, 0.3f, 75.3f},
    {"CM", "Curium", 96, 247.0f, 0.0f, 2.45f, 0.0f, {3, 4, 0, 0, 0}, {0.97f, 0.85f, 0.0f, 0.0f, 0.0f}, 0.95f, 0.0f, 16.2f},
    {"BK", "Berkelium", 97, 247.0f, 0.0f, 2.44f, 0.0f, {3, 4, 0, 0, 0}, {0.96f, 0.83f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"CF", "Californium", 98, 251.0f, 0.0f, 2.45f, 0.0f, {3, 4, 0, 0, 0}, {0.95f, 0.821f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"ES", "Einsteinium", 99, 254.0f, 0.0f, 0.0f, 0.0f, {3, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"FM", "Fermium", 100, 257.0f, 0.0f, 0.0f, 0.0f, {3, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"MD", "Mendelevium", 101, 258.0f, 0.0f, 0.0f, 0.0f, {3, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"NO", "Nobelium", 102, 255.0f, 0.0f, 0.0f, 0.0f, {2, 3, 0, 0, 0}, {1.1f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"LR", "Lawrencium", 103, 260.0f, 0.0f, 0.0f, 0.0f, {3, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"KU", "", 104, 261.0f, 0.0f, 0.0f, 0.0f, {4, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"HA", "", 105, 262.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"BS", "Boron-11", 5, 10.81f, 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.665f, 1.7f, 767.0f},
    {"ZE", "Zero-scatter", 1, 0.0f, 0.82f, 1.93f, 4.6f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"D ", "Deuterium", 1, 2.00797f, 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.6671f, 0.0f, 0.0f},
};
// clang-format on

} // namespace

// Fills elements 1 to n_chem_rows of t and overwrites what those elements held in the fields set
// below. It neither allocates t nor looks at its size, so the caller must have given it at least
// n_chem_rows elements with lower bound 1. The table is only read, so a second call with the same
// array gives the same contents.
void write_chem_rows(array1<chem_data_type>& t) {
    // The same constant sizes the table and ends this loop, so the two cannot drift apart. An
    // extra row without a larger n_chem_rows fails to compile, whereas a larger constant without a
    // new row compiles and leaves a last row of zeros and null text pointers, which this loop
    // would then copy.
    for (long i = 1; i <= n_chem_rows; ++i) {
        // The table counts from 0 and t from 1: i = 1 reads rows[0], hydrogen, and i = 108 reads
        // rows[107], deuterium. Without the shift each element would receive the data of its
        // successor and the last step would read behind the table.
        const element_row& r = rows[i - 1];
        // A reference, not a copy: the assignments below must land in the array itself, and with a
        // plain value they would be lost at the end of each step.
        chem_data_type& c = t(i);
        // The blank of a one-letter symbol is handed over as part of the text, so a comparison
        // with an unpadded "H" has to take the padding into account.
        c.symbol = r.symbol;
        // May be an empty text, see the rows "KU" and "HA".
        c.element_name = r.name;
        // The number is copied and not derived from i, because the two part after row 105: i = 106
        // gives 5 and i = 108 gives 1.
        c.atomic_number = r.z;
        // Single precision throughout, so a weight such as 15.9994 holds about seven significant
        // digits; sums over large cells are better formed in double precision.
        c.atomic_weight = r.weight;
        // A 0 is passed on unchanged, so a bond search that adds two of these radii has to treat
        // it as missing, or its limit becomes too short.
        c.covalent_radius = r.covalent;
        // Independent of the covalent radius: astatine has 0 there but 2.02 here, so each of the
        // two needs its own test for a missing value.
        c.second_radius = r.second;
        // Also 0 where the table has no value, which matters to whoever divides by it to get a
        // density.
        c.atomic_volume = r.volume;
        // The bound 5 is the length of ox and ionic in element_row and must also fit the two
        // arrays in chem_data_type; to hold more states, all of these have to grow together. The
        // unused slots are copied too, so no old state from an earlier filling is left behind in
        // t.
        for (long k = 1; k <= 5; ++k) {
            // State and radius are copied with the same k, which keeps the pairs together. For
            // iron, k = 2 takes ox[1] = 3 here and ionic[1] = 0.64 in the next statement.
            c.oxidation_states(k) = r.ox[k - 1];
            // Sorting or compacting one of the two lists alone would give radii to the wrong ions.
            c.ionic_radii(k) = r.ionic[k - 1];
        }
        // Stays in units of 10^-12 cm with its sign, so carbon arrives as 0.6646 and not as 6.646
        // fm. No conversion is made here; code that works in fm has to multiply by 10.
        c.coherent_length = r.coherent;
        // In barn. A 0 here does not mark a row without neutron data: oxygen has 0 but a coherent
        // length of 0.5803.
        c.incoherent_xs = r.incoherent;
        // In barn for neutrons of 2200 m/s, that is, a wavelength of about 1.8 angstrom. For other
        // wavelengths the caller has to scale it, for most elements in proportion to the
        // wavelength. The range is wide, from 0.00019 for oxygen to 49700 for gadolinium.
        c.absorption_xs = r.absorption;
    }
}

} // namespace krsl_scattering_chemical_tables::detail
