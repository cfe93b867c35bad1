// reflections_mod: the data set and preference files of the maximum-entropy
// program (write_dys_mem, close_dys_mem, write_dys_prf) and the F(000) sums
// of a phase (calc_f000).
//
// F(000) = sum over the atoms of the cell of f(0): for X-rays f0(0) + f',
// with f0(0) = a1 + a2 + a3 + a4 + c of the analytic form factor
// (International Tables for Crystallography, Vol. C, 6.1.1.4), the number of
// electrons of the species; for neutrons the coherent scattering length b,
// summed apart for positive and negative lengths (the program reconstructs
// a density that may be negative only when some b is).  The atoms of a line
// in the cell: occupancy x general multiplicity / the phase's occupancy
// factor.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Export.h"
#include "reflections/QM_Reflections_Export_Shared.h"
#include "io/QM_InOut_Outputs.h"

namespace reflections_mod {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;

// The scattering of atom k of the phase in pattern p: its species (0 none)
// and its amplitude at zero angle.
struct atom_scattering {
    int species = 0;
    float amplitude = 0.0f;
};
// Takes the species from the absolute value of ptr, so the sign there plays no part. A number
// outside 1 to N_SPE returns species 0 with amplitude 0 before any table is indexed, and calc_f000
// skips such an atom entirely.
atom_scattering zero_angle(int k, int p) {
    atom_scattering a;
    a.species = std::abs(qp::ptr(k, 1, p));
    if (a.species < 1 || a.species > qp::N_SPE) {
        a.species = 0;
        return a;
    }
    const int s = a.species;
    // At zero angle each exponential of the analytic form factor is 1, so only its coefficients
    // and the constant remain: the odd indices 1 to 9 of ac. The exponents at the even indices
    // drop out.
    a.amplitude = qp::dfp(s, p) + qp::ac(1, s, p) + qp::ac(3, s, p) + qp::ac(5, s, p) + qp::ac(7, s, p) +
                  qp::ac(9, s, p);
    return a;
}

// Atoms of all phases lie in one 1-based list, phase after phase. The result is the number of
// atoms before this phase, so its own atoms are b + 1 to b + natom. With 3 atoms in phase 1 and 5
// in phase 2, phase 2 gives 3 and covers atoms 4 to 8.
int first_atom(int phase) {
    int b = 0;
    for (int g = 1; g < phase; ++g) b += qp::natom(g);
    return b;
}

bool neutron_job(int p) {
    const int j = qp::jobtyp(p);
    return j == 1 || j == -1 || j == 3 || j == -3;
}

// "Fe" from the 4-character species name: one significant character upper
// case, a longer name its first upper case and the next three lower case.
std::string species_symbol(int s, int p) {
    const std::string name = ktr::trim(qp::nam(s, p).view());
    // This also takes a blank name, for which substr(1, 3) below would throw.
    if (name.size() <= 1) return su::u_case(name);
    return su::u_case(name.substr(0, 1)) + su::l_case(name.substr(1, 3));
}

std::string title_record() {
    const std::string t(qp::title.view());
    // rfind with position 0 matches COMM only at the very start, so the word further along in a
    // title stays.
    return ktr::trim(t.rfind("COMM", 0) == 0 ? t.substr(4) : t);
}

// Written as the last header record and compared character for character in close_dys_mem, which
// changes the count only when it finds this text at record 17. Both uses must keep sharing this
// constant.
constexpr const char* column_line = "#  h   k   l      Fo(R)          Fo(I)        sigma(F)";
// Record numbers count from 1 and follow the order of writes in write_dys_mem: the count is record
// 16 and the column line record 17. Adding or removing a header line there means changing both
// constants.
constexpr int nref1_record = 16;
constexpr int header_records = 17;

int open_new(const std::string& name) {
    const int unit = detail::free_unit();
    // The callers use the returned unit without a check, so they depend on stop_cond ending the
    // run here. An existing file of the same name is replaced.
    if (unit < 0 || ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0)
        qi::stop_cond(" => Error opening file: " + name, 1);
    return unit;
}

} // namespace

std::string dys_file_base(int phase, int pattern) {
    return quelmark_inout::output_name(quelmark_inout::output_kind::dys_file, pattern, phase);
}

int dys_origin_choice(int numspg) {
    static constexpr int two_origins[] = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129, 130,
                                          133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
    // The list is searched linearly. For example, 227 gives origin choice 2, while 225 is not
    // listed and gives 1.
    return std::find(std::begin(two_origins), std::end(two_origins), numspg) != std::end(two_origins) ? 2 : 1;
}

int dys_grid_divisions(float axis) {
    // The result is a multiple of 4, the cap included. An axis of 2.5 gives 4 x 25 = 100; an axis
    // of 5.43 gives 4 x 54 = 216, cut to 128. The cap is reached from about 3.15 upwards.
    return std::min(4 * static_cast<int>(std::lround(10.0f * axis)), 128);
}

int dys_expected_reflections(int phase, int pattern) {
    if (qi::cry_pat(pattern)) return qp::nobs(phase, pattern);
    // Only Fou 6 writes reflection lines into a powder data set.
    if (qp::jfou(pattern) != 6) return 0;
    // The reflections of all phases share one list per pattern, so the loop has to run over the
    // total of every phase and pick out the wanted one by its code. The limit maxreflx bounds the
    // index.
    int total = 0;
    for (int g = 1; g <= qp::nphase; ++g) total += qp::num_refl(g, pattern);
    total = std::min(total, qp::maxreflx);
    int n = 0;
    for (int r = 1; r <= total; ++r) {
        const reflection_code_type c = decode_irefs(qp::irefs(r, pattern));
        if (c.phase != phase || c.wavelength != 1) continue;
        // The abscissa includes the zero shifts, so it is compared with the limits on the observed
        // scale. A peak exactly at thmax still counts, while one on the edge of an excluded region
        // does not.
        const float x = detail::observed_position(r, phase, pattern);
        if (x > qp::thmax(pattern) || detail::excluded(x, pattern)) continue;
        ++n;
    }
    return n;
}

void calc_f000(int phase, int pattern, float& f_pos, float& f_neg, std::string* content) {
    f_pos = f_neg = 0.0f;
    const float mult = static_cast<float>(qp::spgr(phase).multiplicity);
    // An occupancy factor of 0 is taken as 1, which avoids a division by zero below.
    const float ocf = qp::ocf(phase) != 0.0f ? qp::ocf(phase) : 1.0f;
    std::vector<int> species;
    std::vector<float> counts;
    const int b = first_atom(phase);
    for (int k = b + 1; k <= b + qp::natom(phase); ++k) {
        const atom_scattering a = zero_angle(k, pattern);
        if (a.species == 0) continue;
        // Atoms of this site in the whole cell: occupancy 0.5 with multiplicity 8 and factor 1
        // gives 4.
        const float n = qp::xl(k, 5) * mult / ocf;
        if (a.amplitude > 0.0f) f_pos += n * a.amplitude;
        else f_neg += n * a.amplitude;
        // species and counts run in parallel. Sites of the same species are merged under the entry
        // of the first one, which fixes the order of the text.
        const auto at = std::find(species.begin(), species.end(), a.species);
        if (at == species.end()) {
            species.push_back(a.species);
            counts.push_back(n);
        } else {
            counts[static_cast<std::size_t>(at - species.begin())] += n;
        }
    }
    if (!content) return;
    // A phase without any valid species returns this single blank as its content.
    std::string text = " ";
    for (std::size_t j = 0; j < species.size(); ++j) {
        // The cast cuts off the fraction, so 5.75 atoms are written as 5. The F(000) sums above
        // keep the full value.
        const std::string count = ktr::trim(ktr::adjustl(ktr::format("(i4)", static_cast<int>(counts[j]))));
        text = ktr::trim(text) + "  " + species_symbol(species[j], pattern) + count;
    }
    *content = text;
}

void write_dys_mem(int phase, int pattern, int& unit) {
    const int f = phase, p = pattern;
    unit = open_new(dys_file_base(f, p) + ".mem");
    const int u = unit;
    ktr::write_line(u, "# Title ( up to 70 character )");
    ktr::write_line(u, title_record());
    ktr::write_line(u, "#        a         b         c     alpha      beta     gamma");
    ktr::write_fmt(u, "(6f10.5)", qp::savec(f, 1, p), qp::savec(f, 2, p), qp::savec(f, 3, p), qp::savec(f, 4, p),
                   qp::savec(f, 5, p), qp::savec(f, 6, p));
    ktr::write_line(u, "# P.O. correction (not necessary for NEUTRON)");
    ktr::write_line(u, "# When TORAYA & MARUMO type function is used, add P option.");
    ktr::write_line(u, "# IPTYP : -1 = No Correction, 0 = Plate Like, 1 = Needle Like");
    ktr::write_line(u, "#          POP1           POP2  IPTYP  JPH  JPK  JPL");
    ktr::write_line(u, "      0.0000000      0.0000000     -1    0    0    0     P");
    ktr::write_line(u, "# SPG  ORG   NX   NY   NZ    <- Only standard settings are admissible");
    const int spg = qp::spgr(f).numspg;
    ktr::write_fmt(u, "(5i5)", spg, dys_origin_choice(spg), dys_grid_divisions(qp::savec(f, 1, p)),
                   dys_grid_divisions(qp::savec(f, 2, p)), dys_grid_divisions(qp::savec(f, 3, p)));
    float f_pos = 0.0f, f_neg = 0.0f;
    calc_f000(f, p, f_pos, f_neg);
    // Both branches write exactly three records. This keeps the count at record 16 whichever one
    // is taken, as close_dys_mem requires.
    if (neutron_job(p)) {
        ktr::write_line(u, "# Total scattering amplitude in 1e-8 cm (for neutrons)");
        ktr::write_line(u, "# positive     negative      lambda");
        ktr::write_fmt(u, "(3f10.3)", f_pos, f_neg, 0.001f);
    } else {
        ktr::write_line(u, "# Total number of electrons per unit cell (for Xrays)");
        ktr::write_line(u, "# F(000)      lambda");
        // For X-rays only the positive sum is written, rounded to a whole number of electrons;
        // f_neg is not used.
        ktr::write_fmt(u, "(i10,f10.3)", static_cast<int>(std::lround(f_pos)), 0.001f);
    }
    ktr::write_line(u, "# NREF1");
    // The format must stay the same as in close_dys_mem, which compares this record as text and
    // overwrites it in place.
    ktr::write_fmt(u, "(i7)", dys_expected_reflections(f, p));
    ktr::write_line(u, column_line);
}

void close_dys_mem(int unit) {
    if (!ktr::unit_opened(unit)) return;
    // The name is asked for while the unit is still open, because the file is reopened by name
    // after closing.
    const std::string name = ktr::unit_name(unit);
    ktr::close_unit(unit);
    // The count of the header becomes that of the lines written after the
    // column line.
    const int in = detail::free_unit();
    // If the file cannot be read back, it simply keeps the expected count.
    if (in < 0 || ktr::open_unit(in, name, "old", "rewind", "formatted", "read") != 0) return;
    std::vector<std::string> lines;
    std::string line;
    while (ktr::read_line(in, line) == 0) lines.push_back(line);
    ktr::close_unit(in);
    // A file that is too short, or has another text at record 17, is left as it stands.
    if (static_cast<int>(lines.size()) < header_records || lines[header_records - 1] != column_line) return;
    // Every record after the column line counts as a reflection: 517 lines in the file give 500.
    const std::string count = ktr::format("(i7)", static_cast<int>(lines.size()) - header_records);
    if (lines[nref1_record - 1] == count) return;
    lines[nref1_record - 1] = count;
    // Opening replaces the file, so from here its content exists only in lines until the loop has
    // written it back.
    const int out = open_new(name);
    for (const std::string& l : lines) ktr::write_line(out, l);
    ktr::close_unit(out);
}

void write_dys_prf(int phase, int pattern) {
    const int f = phase, p = pattern;
    const std::string base = dys_file_base(f, p);
    const int u = open_new(base + ".prf");
    auto a = [u](const char* text) { ktr::write_line(u, text); };
    a("$PREFERENCES");
    a(" ");
    a("# The name of the MEM data set file (*.fos, *.mem, *.fcf, *.BayMEM) or condition file (*.prf).");
    // The first name is the data set of write_dys_mem, matched because both take their base from
    // dys_file_base.
    for (const char* ext : {".mem", ".out", ".pgrid", ".fba", "_eps.raw"}) ktr::write_line(u, base + ext);
    a(" ");
    a("# The type of the MEM data set file.");
    a("# 0. (a) X-ray diffraction data or (b) neutron diffraction data of a compound");
    a("#    containing no element with a negative bc value.");
    a("# 1. Neutron diffraction data of a compound containing at least one element");
    a("#    with a negative bc value.");
    int type = 0;
    // Job types 0 and 2 keep type 0 without a look at the atoms. For the others, one atom whose
    // species has a negative dfp is enough for type 1, and later atoms never reset it. The range
    // test comes first so that dfp is not indexed outside 1 to N_SPE.
    if (qp::jobtyp(p) != 0 && qp::jobtyp(p) != 2) {
        const int b = first_atom(f);
        for (int k = b + 1; k <= b + qp::natom(f); ++k) {
            const int s = std::abs(qp::ptr(k, 1, p));
            if (s >= 1 && s <= qp::N_SPE && qp::dfp(s, p) < 0.0f) type = 1;
        }
    }
    ktr::write_fmt(u, "(i2)", type);
    a(" ");
    a("# From which densities will you start?");
    a("# 0. Uniform densities.");
    a("# 1. Restart from densities recorded in the 3D densities file (*.pgrid).");
    ktr::write_fmt(u, "(i2)", 0);
    a(" ");
    a("# Optimization algorithm.");
    a("# 0. 0th order single-pixel approximation (ZSPA).");
    a("# 1. The Limited-memory BFGS algorithm (L-BFGS).");
    a("# 2. The Cambridge algorithm (Obsolete).");
    ktr::write_fmt(u, "(i2)", 1);
    a(" ");
    a("# Will you use the G-constraint?.");
    a("# (This option is a dummy to keep backward compatibility with PRIMA.)");
    ktr::write_fmt(u, "(i2)", 1);
    a("");
    a("# Which initial Lagrangian multiplier will you use (LM_type)?");
    a("# 0. The value written in this file.");
    a("# 1. The value calculated by Dysnomia.");
    a("# 2. The value written in the MEM data set file.");
    // With this answer the lambda of 0.001 in the next block is a dummy, as is the one in the data
    // set header; the 0 beside it is the weighting parameter x.
    ktr::write_fmt(u, "(i2)", 1);
    a(" ");
    a("# The initial Lagrangian multiplier, lambda (dummy if LM_type = 1 or 2), and");
    a("# A parameter x to impose weighting factors on the basis of");
    a("# lattice-plane spacing.");
    a("0.001 0");
    a(" ");
    a("# The coefficient, t, to adjust the Lagrangian multiplier.");
    ktr::write_fmt(u, "(f8.3)", 0.05f);
    a(" ");
    a("# The coefficient, E, to adjust estimated standard uncertainty of");
    a("# structure factors. Generally lower than 1 !");
    ktr::write_fmt(u, "(i2)", 1);
    a(" ");
    a("# Will you save a feedback data file?");
    a("# 0. Yes (output only individual F data).");
    a("# 1. Yes (output all the F data including those for grouped reflections");
    a("#    and estimated for unobserved reflections).");
    a("# 2. No.");
    ktr::write_fmt(u, "(i2)", 2);
    a(" ");
    a("# Will you save a e(GAUSS) distribution data file?");
    a("# 0. Yes (raw data file, * eps.raw).");
    a("# 1. No.");
    ktr::write_fmt(u, "(i2)", 1);
    a(" ");
    a("# Maximum number of cycles (may be few thousands!).");
    ktr::write_fmt(u, "(i4)", 2000);
    a(" ");
    a("# Save output files (dummy)");
    ktr::write_fmt(u, "(i2)", 1);
    a("");
    a("# Fractions of lambda for generalized constraints.");
    a("# (8 parameters; l_2, l_4, l_6, l_8, l_10, l_12, l_14, l_16)");
    // The whole fraction goes to the first of the eight terms, l_2; the other seven are zero.
    ktr::write_fmt(u, "(8i3)", 1, 0, 0, 0, 0, 0, 0, 0);
    a(" ");
    a("# Which prior densities will you use?");
    a("# 0. Uniform densities.");
    a("# 1. Densities recorded in the 3D densities file (*_prior.pgrid).");
    ktr::write_fmt(u, "(i2)", 0);
    ktr::flush_unit(u);
    ktr::close_unit(u);
}

} // namespace reflections_mod
