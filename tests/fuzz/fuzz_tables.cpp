// Lookups by label of the scattering and chemical tables and of the
// generator lists of the symmetry tables, with labels from the input.
#include <cstdlib>
#include <string>

#include "KRSL_Scattering_Chemical_Tables.h"
#include "KRSL_Symmetry_Tables.h"
#include "fuzz_input.h"

namespace sc = krsl_scattering_chemical_tables;
namespace st = krsl_symmetry_tables;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned what = in.small(5);
    const unsigned len = in.small(12);
    const int valence = static_cast<int>(in.raw<signed char>());
    const std::string label = in.rest();
    switch (what) {
    case 0: {
        std::string s(len, ' ');
        int z = -1;
        sc::get_chemsymb(label, s, z);
        if (s.size() != (len == 0 ? 2u : len)) std::abort();
        if (z < 0 || z > sc::n_chem_rows) std::abort();
        krsl_text_records::fstring<1> f1;
        sc::get_chemsymb(label, f1, z);
        break;
    }
    case 1: {
        sc::err_scatt = false;
        auto m = sc::get_magnetic_form_factor(label);
        if (!sc::magnetic_form.allocated()) sc::set_magnetic_form();
        const long row = sc::find_magnetic_form(label);
        if (row < 0 || row > sc::n_magnetic_form_rows) std::abort();
        const long row2 = sc::find_magnetic_form(m.view());
        if (row2 < 0 || row2 > sc::n_magnetic_form_rows) std::abort();
        (void)sc::detail::magnetic_label_row(label);
        break;
    }
    case 2: {
        (void)sc::get_atomic_mass(label);
        (void)sc::get_atomic_vol(label);
        (void)sc::get_covalent_radius(label);
        (void)sc::get_fermi_length(label);
        (void)sc::get_inc_xs(label);
        (void)sc::get_abs_xs(label);
        (void)sc::get_ionic_radius(label, valence);
        break;
    }
    case 3: {
        if (in.flag()) sc::remove_magnetic_form();
        sc::err_scatt = false;
        const long row = sc::find_magnetic_form(label);
        if (!sc::magnetic_form.allocated() && (row != 0 || !sc::err_scatt)) std::abort();
        break;
    }
    default: {
        std::string g(len * 10, ' ');
        if (what == 4) st::set_it_gen();
        st::get_generators(label, g);
        if (g.size() != len * 10) std::abort();
        krsl_text_records::fstring<20> f;
        st::get_generators(label, f);
        (void)st::get_laue_class(static_cast<std::int32_t>(valence) * 3);
        break;
    }
    }
    return 0;
}
