// qm_util_out (part): input files of other structure programs written at the
// end of a run from the refined model.
//
//   viewdis(n)            the structure-drawing file of phase n (run code,
//                         phase number, ".sch"), card layout 1 or 2 by Jvi;
//   shelxf(p)             the SHELX instruction file of phase 1 (".ins"),
//                         with the wavelength and species of pattern p and
//                         the standard deviations of the refined cell on
//                         ZERR (those of the structure CIF);
//   fourier_template(p)   the input of the companion Fourier-map program
//                         (".inp", the pattern suffix in multi-pattern runs);
//   superflip_file(p)     the charge-flipping input (".spf");
//   edma_file(p)          the input of the density analysis of the
//                         charge-flipping map (run code and "_edma.input").
//
// The last four describe phase 1 only.  Each opens its file through
// quelmark_inout::openfile (status "replace"); a file that cannot be opened
// ends the run through quelmark_inout::stop_cond.
//
// Rules shared by the SHELX, charge-flipping and density inputs:
//  - the atoms of a species in the cell are the stored occupancies (chemical
//    occupancy times site over general multiplicity) times the general
//    multiplicity, summed and rounded to the nearest integer; the general
//    multiplicity is that of the operators the structure factor sums (the
//    listed ones, doubled for a centric phase, times the centring
//    translations), which a phase given by its operators with Cen = 2 does
//    not hold in its group of operators alone;
//  - the species are listed in the order in which the atoms first name them,
//    as many as the phase has;
//  - SHELX labels are at most 4 characters and unique without regard to
//    case: a label whose first 4 characters an earlier atom already took
//    ends in the smallest number that makes it new (O1a, O1b -> O1a, O1b;
//    Oxygen1, Oxygen2 -> Oxyg, Oxy1); a label begins with a letter and
//    holds no blank, "_" (SHELX's residue separator), "!" (a comment), "="
//    (a continuation) or byte outside printable ASCII: those characters
//    and what stands before the first letter are left out (Fe_1 -> Fe1,
//    $Si -> Si; X when nothing is left);
//  - UNIT gives each count in four columns, a count of four digits or more
//    after a blank, and continues on a further line past 16 counts or 78
//    characters;
//  - a species name enters SHELX and the composition as its element symbol
//    (its leading letters, the first upper case: AL+3 gives Al).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm_util_out {

void viewdis(int n);
// shelxf writes nothing when shelx_refusal, what phase 1 holds that SHELX
// cannot (a scattering object of a shape), is not empty.
void shelxf(int p);
std::string shelx_refusal();
void fourier_template(int p);
void superflip_file(int p);
void edma_file(int p);

// ---- pieces of these files, for their writers and tests ------------------------------------

// The element symbol of a species name: the element of a magnetic
// form-factor label of the tables (MFE3 -> Fe); otherwise its leading
// letters (at most two), the first upper case and the second lower case; a
// name without a leading letter is returned trimmed.
std::string element_symbol(std::string_view name);

// The SHELX labels of the atoms of phase 1 in order (see the rules above).
std::vector<std::string> shelx_labels(const std::vector<std::string>& labels);

// One species of phase 1 in pattern p: its species number, its element
// symbol and its atoms in the cell (unrounded).
struct cell_species_type {
    int species = 0;
    std::string symbol;
    double count = 0.0;
};
// The species of phase 1 in pattern p in the order the atoms first name
// them; by_symbol: species of one element symbol counted together (the
// composition of the charge-flipping and density inputs).
std::vector<cell_species_type> cell_content(int p, bool by_symbol);

// The composition text: for each species two blanks, its symbol and its
// rounded count ("  Fe4  O12"); empty without atoms.
std::string composition_text(const std::vector<cell_species_type>& content);

// The name of the density file of the charge-flipping run and of the
// density-analysis input: the run code and ".xplor", the run code and
// "_edma.input".
std::string density_file_name();
std::string edma_file_name();

// The name of the Fourier-reflection file of pattern p: the run code, the
// pattern suffix of multi-pattern runs, ".msf" for Fou 6 of flipping-ratio
// data, else ".fou".
std::string fourier_reflection_file(int p);

} // namespace qm_util_out
