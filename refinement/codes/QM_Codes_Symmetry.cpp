// quelmark_codes: the symmetry-constraint step of a run.  Once the control
// file is read, the instructions of every phase (name line and COMMANDS
// block) and the symmetry of its atoms' sites become refinement codes:
// opposite propagation vectors, reflection limits, profile and cell
// instructions with the crystal-system constraints of the cell, the PEQU
// lists, the atom pass with the site constraints, the names of the
// parameters, and the links between named parameters.  Only the opposite
// vectors, the name-line reflection limits and the links act without
// automatic numbering.  The step works on merged codes; every new parameter
// is numbered after the largest number read.
#include <cmath>
#include <cstdlib>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Instructions.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "codes/QM_Names.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {

// Vectors nvk + 1 .. 2 nvk of phase iph: the opposites of 1 .. nvk, sharing
// their parameters with multipliers of opposite sign (with automatic
// numbering a component with a bare code gets its parameter first).  The
// count is doubled; a doubled count beyond the vector arrays is reported and
// nothing is added.
void add_opposite_vectors(int iph) {
    const int n = nvk(iph);
    if (2 * std::abs(n) > N_EQ) {
        quelmark_inout::mess_cons(ktr::format("(a,i0,a,i0,a,i0,a)", " => W A R N I N G: phase ", iph, " has ", n,
                                              " propagation vectors: their opposites exceed the ", N_EQ,
                                              " vectors a phase can hold, none is added"));
        return;
    }
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= 3; ++c) {
            pvk(iph, n + i, c) = -pvk(iph, i, c);
            float& code = avk(iph, i, c);
            if (automatic && std::fabs(code) > 1.0e-4f && code_number(code) == 0) {
                const float coded = 10.0f * static_cast<float>(++maximum_lcode) + std::fabs(code);
                code = code < 0.0f ? -coded : coded;
            }
            avk(iph, n + i, c) = -code;
        }
    nvk(iph) = 2 * n;
}

bool phase_of_atoms(int iph) {
    switch (jbt(iph)) {
    case 0: case 6: case -6: case 7: case -7: case 10: case -10: return true;
    default: return false;
    }
}

// The instructions of a phase (VARY or FIX on its name line, VARY, FIX,
// FIX_SPC, SAME and PEQU lines of its COMMANDS block) set codes only with
// automatic numbering: without it they are said to be ignored, once a phase.
void say_instructions_need_automatic_codes(int p) {
    const std::string_view name = phsnm(p).view();
    std::string_view line;
    if (find_from(name, "VARY") > 0 || find_from(name, "FIX") > 0) line = name;
    for (int l = 1; l <= n_cmd(p) && line.empty(); ++l) {
        const std::string_view text = cmd_text(l, p).view();
        switch (command_instruction(ktr::padded(ktr::adjustl(text), 132))) {
        case instruction_kind::vary:
        case instruction_kind::fix:
        case instruction_kind::fix_species:
        case instruction_kind::same:
        case instruction_kind::pequ:
            line = text;
            break;
        default:
            break;
        }
    }
    if (!line.empty())
        instruction_warning(p, line,
                            "instructions act only with automatic codes (Aut = 1 on the job line); with Aut = 0 "
                            "they are ignored and the codes are those written in the file");
}

} // namespace

void set_symmetryconstraints(bool /*debug*/) {
    get_code_max(maximum_lcode);
    krsl_math_general::set_epsg_sp(0.001f);
    pequ_pha = pequ_pha_type{};
    for (int p = 1; p <= nphase; ++p) {
        instr_state.clear();
        if (genk(p) == "Y") add_opposite_vectors(p);
        check_superspace_harmonics(p);
        read_name_line_dlim(p);
        if (!automatic) {
            say_instructions_need_automatic_codes(p);
            if (phase_of_atoms(p)) check_site_codes(p);
            check_site_moments(p);
            continue;
        }
        read_name_line_switches(p, instr_state);
        read_command_lines(p, instr_state);
        apply_profile_instructions(p, instr_state);
        apply_pequ_pat(p, instr_state);
        if (!phase_of_atoms(p)) continue;
        krsl_crystallographic_symmetry::latsym(spgr(p).lattice_letter.view());
        atom_pass(p, instr_state);
        check_site_moments(p);
    }
    if (automatic) apply_pequ_pha();
    quelmark_names_mod::get_nampar(maximum_lcode);
    for (int p = 1; p <= nphase; ++p) apply_links(p);
    krsl_math_general::set_epsg_default();
    instr_state.clear();
}

} // namespace quelmark_codes
