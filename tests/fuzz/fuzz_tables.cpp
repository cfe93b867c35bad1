// Lookups by label of the scattering and chemical tables and of the
// generator lists of the symmetry tables, with labels from the input.
#include <cstdlib>
#include <string>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "fuzz/fuzz_input.h"

namespace scatt = krsl_scattering_chemical_tables;
namespace symtab = krsl_symmetry_tables;

// Reads a case number, a field width, a signed byte and a label, then looks the label up in one
// group of tables. The magnetic form table and the error flag outlive a call, so what one input
// loads or removes can affect a later one in the same process. Row numbers or field sizes out of
// range abort.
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
        scatt::get_chemsymb(label, s, z);
        // A field of width 0 is expected to come back with 2 characters, any other with its own
        // width: 7 stays 7.
        if (s.size() != (len == 0 ? 2u : len)) std::abort();
        if (z < 0 || z > scatt::n_chem_rows) std::abort();
        krsl_text_records::fstring<1> f1;
        scatt::get_chemsymb(label, f1, z);
        break;
    }
    case 1: {
        scatt::err_scatt = false;
        auto m = scatt::get_magnetic_form_factor(label);
        // The table may be absent, for instance after an earlier input removed it in case 3.
        if (!scatt::magnetic_form.allocated()) scatt::set_magnetic_form();
        const long row = scatt::find_magnetic_form(label);
        if (row < 0 || row > scatt::n_magnetic_form_rows) std::abort();
        const long row2 = scatt::find_magnetic_form(m.view());
        if (row2 < 0 || row2 > scatt::n_magnetic_form_rows) std::abort();
        (void)scatt::detail::magnetic_label_row(label);
        break;
    }
    case 2: {
        (void)scatt::get_atomic_mass(label);
        (void)scatt::get_atomic_vol(label);
        (void)scatt::get_covalent_radius(label);
        (void)scatt::get_fermi_length(label);
        (void)scatt::get_inc_xs(label);
        (void)scatt::get_abs_xs(label);
        (void)scatt::get_ionic_radius(label, valence);
        break;
    }
    case 3: {
        if (in.flag()) scatt::remove_magnetic_form();
        scatt::err_scatt = false;
        const long row = scatt::find_magnetic_form(label);
        // Without a table the lookup has to return row 0 and raise the error flag, which is why
        // the flag is cleared before the call.
        if (!scatt::magnetic_form.allocated() && (row != 0 || !scatt::err_scatt)) std::abort();
        break;
    }
    default: {
        std::string g(len * 10, ' ');
        // Only case 4 loads the lists here; case 5 asks for generators without that step.
        if (what == 4) symtab::set_it_gen();
        symtab::get_generators(label, g);
        if (g.size() != len * 10) std::abort();
        krsl_text_records::fstring<20> f;
        symtab::get_generators(label, f);
        (void)symtab::get_laue_class(static_cast<std::int32_t>(valence) * 3);
        break;
    }
    }
    return 0;
}
