// read_pcr_mod::read_phprof: the profile block of a phase, for every
// pattern the phase contributes to: the scale, shape, width, cell,
// asymmetry and preferred-orientation lines with their code lines, the
// lines switched on by options (QM_Pcr_Profile_Options.cpp), the cell
// constrained by its crystal system and turned into the reciprocal-metric
// coefficients, the special reflections; after the last pattern the
// propagation vectors and the chiral fraction of a magnetic phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "model/QM_Cellx.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Profile.h"
#include "pcr/QM_Pcr_Sections.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ_Shared.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

bool profile_lines::values(std::string_view record, std::string_view fields, const std::vector<int>& slots,
                           const item_list& extra) const {
    item_list items;
    for (int k : slots) add_items(items, par(iph, k, ipat));
    items.insert(items.end(), extra.begin(), extra.end());
    if (!read_record_list(of_phase_pattern(record, iph, ipat), fields, items)) return false;
    values_record = record;
    values_held = leading_numbers();
    return true;
}

bool profile_lines::codes(std::string_view record, std::string_view fields, const std::vector<int>& slots) const {
    item_list items;
    for (int k : slots) add_items(items, apar(iph, k, ipat));
    const std::string what = of_phase_pattern(std::string(record) + " (codes)", iph, ipat);
    if (!read_record_list(what, fields, items)) return false;
    if (values_record == record)
        warn_codes_beyond(what, std::max(static_cast<int>(fields.size()), values_held));
    return true;
}

bool profile_lines::both(std::string_view record, std::string_view fields, const std::vector<int>& slots) const {
    return values(record, fields, slots) && codes(record, fields, slots);
}

bool profile_lines::pairs(std::string_view record, std::string_view fields, const std::vector<int>& slots,
                          const item_list& before) const {
    item_list items = before;
    for (int k : slots) add_items(items, par(iph, k, ipat), apar(iph, k, ipat));
    return read_record_list(of_phase_pattern(record, iph, ipat), fields, items);
}

bool profile_lines::range(std::string_view record, int first, int n) const {
    std::vector<int> slots;
    for (int k = first; k < first + n; ++k) slots.push_back(k);
    return both(record, std::string(static_cast<std::size_t>(n), 'f'), slots);
}

void profile_lines::fix(int k) const {
    par(iph, k, ipat) = 0.0f;
    apar(iph, k, ipat) = 0.0f;
}

namespace {

std::string i2(int n) { return ktr::format("(i2)", n); }

// The line of the cell of the pattern being read, named by the check of the
// constrained cell after the block.
int cell_line = 0;

bool integrated_pattern(int ipat) { return qi::cry_pat(ipat) || icryg == 4; }

} // namespace

bool vector_codes_refinable(int iph, int i, std::string_view record) {
    // The global searches move the values they are given limits for,
    // without derivatives.
    if (std::abs(icryg) >= 2) return true;
    if (avk(iph, i, 1) == 0.0f && avk(iph, i, 2) == 0.0f && avk(iph, i, 3) == 0.0f) return true;
    for (int ipat = 1; ipat <= n_patt; ++ipat)
        if (jcontr(iph, ipat) != 0 && !integrated_pattern(ipat)) return true;
    reader_error({ktr::format("(a,i0,a,i0,a)", " The codes refine propagation vector ", i, " of phase ", iph,
                              " from integrated intensities, which give no derivative with respect to it: a "
                              "propagation vector is refined from powder data")},
                 record);
    return false;
}

namespace {

// The preferred-orientation function Nor of the job line is one that the
// sample factor of the pattern's unit has, wherever the factor acts: a
// refined or non-zero Pref1 or Pref2 on the asymmetry line, or, at constant
// wavelength and time of flight, any Nor above 1 by itself.  Otherwise the
// first calculation would stop with no line to look at.
// (A code refines its value from 10 in magnitude on, or any code but 0
// with Aut = 1, as the codes' numbering takes them.)
bool orientation_function_within(const profile_lines& l, int iph, int ipat, std::string_view record_of_pref) {
    const int unit = ixunit(ipat), nor = nori(ipat);
    if (reflections_mod::orientation_function_exists(unit, nor)) return true;
    auto refined = [&l](int k) { return std::fabs(l.code(k)) >= 10.0f || (automatic && l.code(k) != 0.0f); };
    const bool given = l.value(12) != 0.0f || l.value(13) != 0.0f || refined(12) || refined(13);
    if (!reflections_mod::orientation_acts(unit, nor, l.value(12), l.value(13), refined(12), refined(13)))
        return true;
    const std::string functions = unit == 1   ? "the preferred-orientation functions of time of flight are Nor = 0 to 2"
                                  : unit == 2 ? "the preferred-orientation functions of energy-dispersive data are Nor = 0 and 1"
                                              : "the preferred-orientation functions are Nor = 0 to 3";
    if (!given) {
        // (named as the job lines are read: of its pattern in the multi-pattern layout)
        const std::string record = s_format ? std::string("job line") : of_pattern("job line", ipat);
        reader_error({}, ktr::format("(3a,i0,2a)", "the ", record, " gives Nor = ", nor, ": ", functions), job_line(ipat));
        return false;
    }
    reader_error({}, "the " + of_phase_pattern(record_of_pref, iph, ipat) +
                         " and its codes (to this line) give a preferred orientation (Pref1, Pref2), and the "
                         "job line (line " +
                         ktr::format("(i0)", job_line(ipat)) + ") gives Nor = " + ktr::format("(i0)", nor) + ": " +
                         functions);
    return false;
}

// The bounds of the profile values that only a typing error reaches
// (1e30 for 0.01000, which the run would take and write as asterisks): a
// cell length of 10000 angstroms; for U, V, W (and those of the second
// wavelength) 1000 in magnitude at constant wavelength (deg^2) and in
// energy, where real values are below 1 and a W of 1000 is already a width
// of some 30 degrees (the summary writes them in F10.5), and 1e6 us^2 for
// the Sigma-2, Sigma-1, Sigma-0 of time of flight (real ones some hundreds:
// a Sigma-1 of 1e6 is a width of 1000 us at 1 angstrom); an asymmetry
// parameter of constant wavelength 1000 in magnitude (real ones below 1).
constexpr float cell_length_bound = 1.0e4f;
constexpr float cell_length_floor = 1.0f;
constexpr float width_bound = 1000.0f;
constexpr float tof_width_bound = 1.0e6f;
constexpr float asymmetry_bound = 1000.0f;

// The values of slots of the line just read within bound; refused at it,
// naming the value and the bound, otherwise.
bool slots_within(const profile_lines& l, std::string_view record, std::initializer_list<int> slots,
                  std::initializer_list<std::string_view> items, float bound, std::string_view limit) {
    auto item = items.begin();
    for (int k : slots) {
        if (!real_within(l.value(k), bound, of_phase_pattern(record, l.iph, l.ipat), *item, limit)) return false;
        ++item;
    }
    return true;
}

// U, V, W (slots first .. first + 2) of the line just read within their bound.
bool widths_within(const profile_lines& l, std::string_view record, int first, bool tof) {
    if (tof)
        return slots_within(l, record, {first, first + 1, first + 2}, {"Sigma-2", "Sigma-1", "Sigma-0"},
                            tof_width_bound, "a width parameter of time of flight is at most 1e6 us^2 in magnitude");
    return slots_within(l, record, {first, first + 1, first + 2}, {"U", "V", "W"}, width_bound,
                        "a width parameter is at most 1000 deg^2 in magnitude");
}

// The peaks of an energy-dispersive pattern (Uni 2) take no asymmetry
// correction: its profile summation evaluates the shape as it is, so
// Asy1 .. Asy4 (and S_L, D_L of profile 7) of its asymmetry line change
// nothing, and a code given them refines a parameter that moves no point.
// Said at the line where one is given (a value not 0, or a code); the
// values are kept as read, and the rewritten file gives them back.
void unused_energy_asymmetry(const profile_lines& l, bool axial, int line) {
    std::vector<int> slots = {14, 35, 36, 37};
    if (axial) slots.insert(slots.end(), {41, 42});
    bool given = false;
    for (int k : slots) given = given || l.value(k) != 0.0f || l.code(k) != 0.0f;
    if (!given) return;
    qi::mess_cons_and_listing(ktr::trim(position_line(
        "WARNING: the " + of_phase_pattern("asymmetry line", l.iph, l.ipat) + " gives " +
            (axial ? "Asy1 .. Asy4, S_L or D_L" : "Asy1 .. Asy4") +
            " a value or a code that is not used: the peaks of an energy-dispersive pattern (Uni = 2) take no "
            "asymmetry correction, and a code given them refines a parameter that moves no point",
        line)));
}

// Asy1 .. Asy4 of the asymmetry line just read (constant wavelength) within their bound.
bool asymmetries_within(const profile_lines& l) {
    return slots_within(l, "asymmetry line", {14, 35, 36, 37}, {"Asy1", "Asy2", "Asy3", "Asy4"}, asymmetry_bound,
                        "an asymmetry parameter is at most 1000 in magnitude");
}

// Two quantities that cannot be refined together: the first is fixed at 0.
void refinement_conflict(const profile_lines& l, int keep, int drop, std::string_view message) {
    if (std::fabs(l.code(keep)) > 0.0f && std::fabs(l.code(drop)) > 0.0f) {
        l.fix(drop);
        qi::mess_cons(message);
    }
}

// The angles of the cell line are angles of a cell, between 0 and 180
// degrees.  Other values are not a cell given wrong but another record read
// as the cell, most often because a line is missing above it: the line of
// the codes of the cell, read as the cell, has the codes 0 of the angles,
// which the constraints of a hexagonal or tetragonal system would overwrite
// unseen (and the file read one record off would end far from here, on a
// consequence).  Refused at the line, saying so.  (The lengths are checked
// with the metric of the cell, after its constraints.)
bool cell_values_read(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    // A length or angle that is no finite number (nan, inf, or beyond the
    // range of a float, which reads as Infinity) makes no cell: named as
    // such before the line after it is read.
    for (int k = 6; k <= 11; ++k) {
        if (std::isfinite(l.value(k))) continue;
        reader_error({" Wrong cell parameters of phase" + i2(iph) + " in pattern" + i2(ipat)},
                     "the cell of phase " + i0(iph) + " in pattern " + i0(ipat) + " holds " +
                         ktr::format("(g0.6)", l.value(k)) + ", which is not a finite number",
                     cell_line);
        return false;
    }
    // A length beyond 10000 angstroms (the cells of the largest virus
    // crystals are some thousands) is a typing error: refused at the line.
    static constexpr std::string_view lengths[3] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k)
        if (!real_within(std::max(l.value(6 + k), 0.0f), cell_length_bound, of_phase_pattern("cell line", iph, ipat),
                         lengths[k], "a cell length is at most 10000 angstroms", cell_line))
            return false;
    // A length above 0 and below 1 angstrom is no translation of a lattice:
    // the shortest distance between two atoms (0.74 A in H2) is below it,
    // the shortest cell lengths of the elements some 2.3 A (Be).  It is a
    // length in nanometres (0.5431 for 5.431) or a misplaced decimal point,
    // with which the range holds few reflections or none and the run ends
    // far from here (a singular matrix, a density written as asterisks):
    // refused at the line.  (A length of 0 or below is named with the
    // metric of the cell.)
    for (int k = 0; k < 3; ++k) {
        const float length = l.value(6 + k);
        if (!(length > 0.0f && length < cell_length_floor)) continue;
        return real_refused(length, of_phase_pattern("cell line", iph, ipat), lengths[k],
                            "a cell length is at least 1 angstrom (the cell is given in angstroms, not nanometres)",
                            cell_line);
    }
    const char* names[3] = {"alpha", "beta", "gamma"};
    std::string wrong;
    for (int k = 0; k < 3; ++k) {
        const float v = l.value(9 + k);
        if (v > 0.0f && v < 180.0f) continue;
        wrong += (wrong.empty() ? "" : ", ") + std::string(names[k]) + " = " + ktr::format("(g0.6)", v);
    }
    if (wrong.empty()) return true;
    reader_error({}, "the " + of_phase_pattern("cell line", l.iph, l.ipat) + " gives " + wrong +
                         ": a cell has angles between 0 and 180 degrees; this line is not the cell line (a line "
                         "missing above it shifts every record after it: the line of the cell's codes read as the "
                         "cell gives angles of 0)",
                 cell_line);
    return false;
}

// A scale line that does not read: when it begins with a word, not a number,
// it is most often one more atom line than the phase's Nat counts (Nat one
// too small reads the next atom line where the scale line stands).  Said
// after the reader's own message; false, as the failure it explains.
bool scale_line_failed(const profile_lines& l) {
    if (first_word_unless_number().empty()) return false;
    add_hint_line(ktr::format("(a,i0,a,i0,a)", "    the line begins with a word, as an atom line does: count the atoms of phase ",
                                 l.iph, " (Nat = ", natom(l.iph), " on its control line)"));
    return false;
}

// The volume fractions of the twin domains of a phase of integrated
// intensities: Sc2, Sc3, ... of its scale lines are the fractions of domains
// 1 .. N_Domains - 1, and the last domain takes the complement to 1 (the
// calculation's domain table).  A negative fraction, or fractions whose sum
// is above 1 and so leave the last domain a negative one, are no partition
// of the crystal into domains.  They are read and used as they are: a
// refinement may end with a fraction a little below 0 (a domain that is not
// there, within its error) and writes it back, and the next run starts from
// it; the console and the listing say it at the line.
struct domain_fraction_walk {
    int domains = 0;   // N_Domains of the phase
    int next = 1;      // the domain of the next fraction read
    double sum = 0.0;  // of the fractions read so far
};

void fractions_of_line(const profile_lines& l, domain_fraction_walk& w, const std::vector<int>& slots,
                       std::size_t from, std::string_view record) {
    for (std::size_t k = from; k < slots.size() && w.next <= w.domains - 1; ++k, ++w.next) {
        const float f = l.value(slots[k]);
        if (!std::isfinite(f)) return; // (refused as a value that is no number)
        if (f < 0.0f)
            qi::mess_cons_and_listing(ktr::trim(position_line(
                ktr::format("(a,g0.6,a,i0,a,i0,a)",
                            "WARNING: the " + of_phase_pattern(record, l.iph, l.ipat) + " gives the fraction ", f,
                            " to domain ", w.next, " of ", w.domains,
                            ": a domain fraction is 0 to 1; the value is used as it is"),
                current_line())));
        w.sum += f;
        // (the fractions are written with four or five decimals)
        if (w.next == w.domains - 1 && w.sum > 1.0 + 1.0e-4)
            qi::mess_cons_and_listing(ktr::trim(position_line(
                ktr::format("(a,i0,a,g0.6,a,i0,a,g0.6,a)",
                            "WARNING: the " + of_phase_pattern(record, l.iph, l.ipat) +
                                " gives fractions to domains 1 to ",
                            w.next, " that sum to ", w.sum, ", above 1: the last domain, ", w.domains,
                            ", which takes the rest, has ", 1.0 - w.sum,
                            "; the fractions of the domains are 0 to 1 and sum to 1, and the values are used as "
                            "they are"),
                current_line())));
    }
}

// Steps of the profile block up to the shape line, for one pattern.
bool main_lines(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const bool integrated = integrated_pattern(ipat);
    const bool tof = ixunit(ipat) == 1;
    const int npr = npro(iph, ipat);

    // 1-2. Scale line and its codes.
    domain_fraction_walk fractions;
    if (integrated) fractions.domains = std::min(std::max(n_domains(iph), 0), 24);
    if (integrated) {
        ismo(iph) = 0;
        const std::string record = "scale line";
        if (n_domains(iph) != 0) {
            if (!l.values(record, "ffffff", {1, 2, 3, 4, 5, 12})) return scale_line_failed(l);
            fractions_of_line(l, fractions, {1, 2, 3, 4, 5, 12}, 1, record);
            if (!l.codes(record, "ffffff", {1, 2, 3, 4, 5, 12})) return false;
        } else {
            if (!l.values(record, "ffffffi", {1, 2, 3, 4, 5, 12}, item_list{ktr::detail::in_of(num_scale(iph, ipat))}))
                return scale_line_failed(l);
            if (!count_within(num_scale(iph, ipat), 0, 36, of_phase_pattern(record, iph, ipat), "Num_ScaleFact",
                              "at most 36 scale factors"))
                return false;
            if (!l.codes(record, "ffffff", {1, 2, 3, 4, 5, 12})) return false;
        }
    } else {
        const std::string record = "scale line";
        if (!l.values(record, "ffffffi", {1, 17, 2, 18, 19, 20}, item_list{ktr::detail::in_of(ismo(iph))}))
            return scale_line_failed(l);
        if (!count_within(ismo(iph), -999, 999, of_phase_pattern(record, iph, ipat), "Strain_Model",
                          "the strain model is -999 to 999"))
            return false;
        if (std::abs(npr) < 4 || (npr == 7 && !tof)) l.value(17) = 0.0f;
        if (npr == 5) l.value(17) = std::max(1.0e-5f, l.value(17));
        if (!l.codes(record, "ffffff", {1, 17, 2, 18, 19, 20})) return false;
        if (std::abs(npr) < 4)
            for (int k = 17; k <= 20; ++k) l.code(k) = 0.0f;
    }
    // 3. Further scale factors, each group only after the one before it.
    {
        const int ns = num_scale(iph, ipat), nd = n_domains(iph);
        const bool groups[5] = {ns > 6 || (nd > 6 && qi::cry_pat(ipat)), ns > 12 || nd > 12, ns > 18 || nd > 18,
                                ns > 24, ns > 30};
        const std::vector<int> slots[5] = {
            {20, 21, 22, 23, 24, 25}, {26, 27, 28, 29, 30, 31}, {32, 33, 34, 36, 37, 38},
            {98, 99, 100, 101, 102, 103}, {104, 105, 106, 107, 108, 109}};
        for (int g = 0; g < 5 && groups[g]; ++g) {
            const std::string record = "scale line Sc" + i0(6 * g + 7) + " .. Sc" + i0(6 * g + 12);
            if (!l.values(record, "ffffff", slots[g])) return false;
            fractions_of_line(l, fractions, slots[g], 0, record);
            if (!l.codes(record, "ffffff", slots[g])) return false;
        }
    }
    // 4.
    if (std::abs(jbt(iph)) == 2 && tof) l.fix(17);
    // 5. Extinction or widths.
    if (integrated) {
        isi(iph) = 0;
        const std::string record = "extinction line";
        if (!l.values(record, "fffffffi", {13, 14, 15, 16, 17, 18, 19}, item_list{ktr::detail::in_of(iextinc(iph))}))
            return false;
        const int values_line = current_line();
        if (!l.codes(record, "fffffff", {13, 14, 15, 16, 17, 18, 19})) return false;
        if (std::fabs(l.code(13)) > 0.001f && iextinc(iph) == 0) iextinc(iph) = 1;
        // The Becker-Coppens models take the factor of the extinction
        // variable of each reflection from its intensity file (e1, or the
        // factor the file's header asks to be computed); the reflections of
        // a simulation come from no file and have none, so the factor y is 1
        // for each of them whatever Ext1 and Ext2 are (said when the model
        // acts: a parameter not 0 or refined).  The corrections of a Laue
        // pattern (Uni 10) have the Shelx-like models alone.
        const bool laue = ixunit(ipat) == 10;
        if ((icryg == 4 || laue) && (iextinc(iph) == 2 || iextinc(iph) == 3) &&
            reflections_mod::detail::extinction_acts(iph, ipat))
            qi::mess_cons_and_listing(ktr::trim(position_line(
                "WARNING: the Becker-Coppens extinction model " + i0(iextinc(iph)) + " of phase " + i0(iph) +
                    (laue ? " is not applied to a Laue pattern (Uni 10), whose corrections have no such model: every "
                            "intensity is without extinction; the Shelx-like models 1 and 4 are applied"
                          : " is not applied by a single-crystal simulation (Cry 4), whose reflections have no factor "
                            "of the extinction variable (e1 of an intensity file): every simulated F2 is without "
                            "extinction; the Shelx-like models 1 and 4 are applied"),
                values_line)));
    } else {
        const std::string record = "width line";
        const std::vector<int> slots = {3, 4, 5, 15, 16, 34, 51};
        if (!l.values(record, "fffffffi", slots, item_list{ktr::detail::in_of(isi(iph))}) ||
            !count_within(isi(iph), -999, 999, of_phase_pattern(record, iph, ipat), "Size_Model",
                          "the size model is -999 to 999"))
            return false;
        float sum = 0.0f;
        for (int k : slots) sum += std::fabs(l.value(k));
        if (!widths_within(l, record, 3, tof)) return false;
        if (sum < 1.0e-6f && ireso(ipat) == 0) {
            reader_error({" Zero half-width parameters for phase" + i2(iph) + " and NO resolution-file provided! ",
                          " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y .."},
                         "the " + of_phase_pattern(record, iph, ipat) + " gives no width and the pattern has no "
                                                                       "resolution file");
            return false;
        }
        if (!l.codes(record, "fffffff", slots)) return false;
    }
    // 6-7. Time of flight: the widths that cannot be refined together.
    if (tof && !qi::cry_pat(ipat)) {
        refinement_conflict(l, 16, 4, "Warning! sigma_1 and Iso-GStrain cannot be simultaneously refined! fixing "
                                      "sigma_1 and code to 0.0!");
        refinement_conflict(l, 34, 3, "Warning! sigma_2 and Iso-GSize cannot be simultaneously refined! fixing "
                                      "sigma_2 and code to 0.0!");
    }
    if (!qi::cry_pat(ipat) && (npr == 11 || tof)) {
        if (!l.both(tof ? "Lorentzian line"
                        : "right-hand width line",
                    "fffff", {46, 47, 48, 49, 50}))
            return false;
        if (tof) {
            refinement_conflict(l, 49, 47, "Warning! gamma_1 and Iso-LStrain cannot be simultaneously refined! "
                                           "fixing gamma_1 and code to 0.0!");
            refinement_conflict(l, 50, 46, "Warning! gamma_2 and Iso-LSize cannot be simultaneously refined! "
                                           "fixing gamma_2 and code to 0.0!");
        }
    }
    // 8-9. Cell, its codes and the keywords of the pattern.
    const std::string cell_record = "cell line";
    if (!l.values(cell_record, "ffffff", {6, 7, 8, 9, 10, 11})) return false;
    cell_line = current_line();
    const int hash = ktr::index(aline.view(), "#");
    if (hash > 0 && ipat == 1) cel_info(iph) = ktr::substr(aline.view(), hash, ktr::len_trim(aline.view()));
    if (std::abs(jbt(iph)) == 3 && !qi::file_hkl(iph, ipat).blank() && !cell_from_reflection_file(l)) return false;
    if (!cell_values_read(l)) return false;
    if (!l.codes(cell_record, "ffffff", {6, 7, 8, 9, 10, 11})) return false;
    bool cell_coded = false; // (the codes as typed, before the keywords of the pattern)
    for (int k = 6; k <= 11; ++k) cell_coded = cell_coded || l.code(k) != 0.0f;
    const int cell_codes_line = current_line();
    profile_keywords(l);
    // 10. Asymmetry and preferred orientation.
    if (integrated) {
        // The cell of a pattern of integrated intensities is not refined: its
        // codes are set to 0, and the rewritten file gives them so.  Codes
        // typed there (the codes of the powder pattern's cell, to tie the
        // two) are said at their line rather than dropped without a word.
        if (cell_coded)
            qi::mess_cons_and_listing(ktr::trim(position_line(
                "WARNING: the " + of_phase_pattern("cell line (codes)", l.iph, l.ipat) +
                    " gives codes that are not read: the cell of a pattern of integrated intensities is not "
                    "refined, the run holds it as its line gives it, and the rewritten file gives the codes 0",
                cell_codes_line)));
        for (int k = 6; k <= 11; ++k) l.code(k) = 0.0f;
        return l.both("line of the lambda/2 fraction (x-Lambda/2)", "f", {35});
    }
    int asymmetry_line = 0; // the line of the values of the asymmetry line (constant wavelength and energy)
    if (npr == 7) {
        const std::vector<int> slots = {12, 13, 14, 35, 36, 37, 41, 42};
        if (!l.values("asymmetry line", "ffffffff", slots)) return false;
        asymmetry_line = current_line();
        if ((!tof && !asymmetries_within(l)) || !l.codes("asymmetry line", "ffffffff", slots)) return false;
        if (tof)
            for (int k : {14, 35, 36, 37, 41, 42}) l.fix(k);
    } else if (tof) {
        // alphaQ and betaQ leave 38 and 39 to the hkl shifts of a phase with Sol = 1.
        const bool hkl_shifts = jsol(iph) == 1;
        if (!l.both("peak-shape line", "ffffffff",
                    {12, 13, 14, 35, 36, 37, tof_alphaq_slot(hkl_shifts), tof_betaq_slot(hkl_shifts)}))
            return false;
    } else {
        const std::vector<int> slots = {12, 13, 14, 35, 36, 37};
        if (!l.values("asymmetry line", "ffffff", slots)) return false;
        asymmetry_line = current_line();
        if (!asymmetries_within(l) || !l.codes("asymmetry line", "ffffff", slots)) return false;
    }
    if (ixunit(ipat) == 2 && !tof) unused_energy_asymmetry(l, npr == 7, asymmetry_line);
    if (tof && npr == 10 &&
        !l.both("thermal peak-shape line", "ffffff", {60, 61, 62, 63}))
        return false;
    if (ph_shift(iph, ipat) != 0 && !l.both("phase shift line", "fff", {95, 96, 97}))
        return false;
    if (!orientation_function_within(l, iph, ipat, tof && npr != 7 ? "peak-shape line" : "asymmetry line"))
        return false;
    switch (nori(ipat)) {
    case 0:
        // Rietveld-Toraya function: a March-Dollase default of 1 left fixed means no texture.
        if (std::fabs(l.value(12) - 1.0f) < 1.0e-5f && std::fabs(l.code(12)) < 1.0e-4f) l.value(12) = 0.0f;
        break;
    case 1:
        if (l.value(12) < 1.0e-5f) l.value(12) = 1.0f;
        break;
    case 2:
    case 3:
        if (!multi_axial_orientation(l)) return false;
        break;
    default:
        break;
    }
    // Pref1 = Pref2 = 0 is no preferred orientation: a refined Pref2 would
    // move nothing (its derivative is zero).  Most often the line read as
    // the codes is another record, a line missing above it; refused at it.
    if (std::fabs(l.value(12)) <= 1.0e-7f && std::fabs(l.value(13)) <= 1.0e-7f &&
        (std::fabs(l.code(13)) >= 10.0f || (automatic && l.code(13) != 0.0f))) {
        reader_error({}, "the " + of_phase_pattern("asymmetry line (codes)", iph, ipat) + " gives Pref2 the code " +
                             ktr::format("(g0.6)", l.code(13)) +
                             " with Pref1 = Pref2 = 0: without a start value of Pref1 there is no preferred "
                             "orientation for Pref2 to refine; if this line is not the line of the codes, a line "
                             "missing above it shifts every record after it");
        return false;
    }
    return true;
}

// 11-12. Second-wavelength widths and the shape line.
bool shape_lines(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const bool tof = ixunit(ipat) == 1;
    const int npr = npro(iph, ipat);
    if (iuvw(ipat) == 1 && (!l.values("lambda/2 width line", "fff", {43, 44, 45}) ||
                            !widths_within(l, "lambda/2 width line", 43, tof) ||
                            !l.codes("lambda/2 width line", "fff", {43, 44, 45})))
        return false;
    if (npr == 4 || npr > 7 || tof) {
        if (!l.pairs("shape line", "ffff", {41, 42})) return false;
        // The second absorption parameter of the time-of-flight model 2 is not used.
        if (tof && iabscor(ipat) == 2) l.fix(42);
    }
    return true;
}

// The crystal system of the group sets some cell values from others (b = a
// and gamma = 120 on hexagonal axes, the angles 90 of an orthorhombic cell):
// the run uses the constrained cell whatever the line gives.  A value typed
// otherwise (b = 5.0 beside a = 4.758 in R -3 c, a monoclinic alpha of 80)
// is most often a typing error or a cell of another group; it is replaced
// and said at the cell line, with the value used, so that the cell of the
// run is not another than the user believes.  (A stored job may give the
// dependent values carelessly, 0 or 90 for 120: a warning, not a refusal.)
// The tolerances are those of values written with four or five decimals.
void constrained_cell_warning(const profile_lines& l, const float (&constrained)[6]) {
    static constexpr std::string_view names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    std::string given, used;
    for (int k = 0; k < 6; ++k) {
        const float typed = l.value(6 + k), value = constrained[k];
        const float tolerance = k < 3 ? 1.0e-4f * std::fabs(value) : 1.0e-3f;
        if (!(std::fabs(typed - value) > tolerance)) continue;
        const auto number = [](float v) { return ktr::trim(ktr::adjustl(ktr::format("(f12.5)", v))); };
        given += (given.empty() ? "" : ", ") + std::string(names[k]) + " = " + number(typed);
        used += (used.empty() ? "" : ", ") + std::string(names[k]) + " = " + number(value);
    }
    if (given.empty()) return;
    const int laue = numspg(l.iph);
    const std::string laue_name =
        laue >= 1 && laue <= 14 ? " " + ktr::trim(krsl_symmetry_tables::laue_class(laue).view()) : "";
    qi::mess_cons_and_listing(ktr::trim(position_line(
        "WARNING: the " + of_phase_pattern("cell line", l.iph, l.ipat) + " gives " + given +
            ", which the Laue class" + laue_name + " of its space group does not allow; the cell used is " + used,
        cell_line)));
}

// The six cell slots and the cell as the crystal system constrains it.
bool derived_cell(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    cellx::aa = l.value(6);
    cellx::b = l.value(7);
    cellx::c = l.value(8);
    cellx::alpha = l.value(9);
    cellx::beta = l.value(10);
    cellx::gamma = l.value(11);
    // (each of them a finite number: cell_values_read)
    quelmark_codes::cell_const(iph, ipat);
    if (krsl_crystal_metrics::err_crys) {
        reader_error({" Wrong cell parameters of phase" + i2(iph) + " in pattern" + i2(ipat) + ": " +
                      krsl_crystal_metrics::err_crys_mess.trimmed()},
                     "the cell of phase " + i0(iph) + " in pattern " + i0(ipat) + " (" +
                         ktr::format("(3f10.5,3f9.3)", cellx::aa, cellx::b, cellx::c, cellx::alpha, cellx::beta,
                                     cellx::gamma) +
                         ") is not a cell",
                     cell_line);
        return false;
    }
    const float constrained[6] = {cellx::aa, cellx::b, cellx::c, cellx::alpha, cellx::beta, cellx::gamma};
    constrained_cell_warning(l, constrained);
    for (int k = 1; k <= 6; ++k) savec(iph, k, ipat) = constrained[k - 1];
    const int kind = std::abs(jbt(iph));
    if (kind == 1 || kind == 5 || kind == 10 || kind == 15) {
        if (gshubnikov(iph)) {
            numspg(iph) = 1;
        } else if ((numspg(iph) < 8 || numspg(iph) > 12) &&
                   std::fabs(cellx::alpha - 90.0f) + std::fabs(cellx::beta - 90.0f) + std::fabs(cellx::gamma - 120.0f) <
                       0.001f &&
                   std::fabs(l.code(11)) > 0.5f) {
            numspg(iph) = 10;
        }
    }
    // Squared lengths of the directions of the pattern and of the phase.
    auto q = [](float h, float k, float ll) {
        return cellx::al(1, 1) * h * h + cellx::al(1, 2) * h * k + cellx::al(1, 3) * h * ll + cellx::al(2, 2) * k * k +
               cellx::al(2, 3) * k * ll + cellx::al(3, 3) * ll * ll;
    };
    pref(iph, 4, ipat) = q(pref(iph, 1, ipat), pref(iph, 2, ipat), pref(iph, 3, ipat));
    for (array2<float>* v : {&pst, &psz, &psh}) (*v)(4, iph) = q((*v)(1, iph), (*v)(2, iph), (*v)(3, iph));
    if ((nori(ipat) == 2 || nori(ipat) == 3) && naxes(iph, ipat) > 0)
        for (int j = 1; j <= naxes(iph, ipat); ++j)
            pref(iph, 4 * j, ipat) = q(pref(iph, 4 * j - 3, ipat), pref(iph, 4 * j - 2, ipat), pref(iph, 4 * j - 1, ipat));
    // The reciprocal-metric coefficients: 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk.
    l.value(6) = cellx::al(1, 1);
    l.value(7) = cellx::al(2, 2);
    l.value(8) = cellx::al(3, 3);
    l.value(9) = cellx::al(2, 3);
    l.value(10) = cellx::al(1, 3);
    l.value(11) = cellx::al(1, 2);
    return true;
}

// The special reflections of the phase in the pattern: h k l, the number of
// the propagation vector, and five value and code pairs each.
bool special_reflections(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const int n = nref_sp(iph, ipat);
    if (n <= 0) return true;
    int before = 0;
    for (int p = 1; p < iph; ++p) before += nref_sp(p, ipat);
    const int base = lastused(iph) + 5 * before;
    if (base + 5 * n > MPAR) {
        reader_error({" Too many special reflections for phase" + i2(iph) + " in pattern" + i2(ipat)},
                     "Nsp_Ref = " + i0(n) + " of phase " + i0(iph) + " in pattern " +
                         i0(ipat) + " (after " + i0(before) +
                         " of the phases before) needs slots " + i0(base + 1) + " to " +
                         i0(base + 5 * n) + "; a phase has " + i0(MPAR));
        return false;
    }
    // h k l and the number of the propagation vector, or h k l and the d
    // satellite indices of a superspace phase with d modulation vectors.
    const int d = sup_spc(iph) ? nvk(iph) : 1;
    if (d < 1 || d > 3) {
        reader_error({" The special reflections of the superspace phase" + i2(iph) + " need 1 to 3 modulation vectors"},
                     "Nsp_Ref = " + i0(n) + " of phase " + i0(iph) + " with Nvk = " + i0(nvk(iph)));
        return false;
    }
    const int indices = 3 + d;
    // One list for the run, sized for the largest count met so far: a later
    // phase or pattern with more special reflections enlarges it, keeping
    // what it holds.
    const long need[4] = {indices, std::max<long>(200, n), nphase, n_patt};
    const bool had = hkl_sp.allocated();
    bool fits = had;
    for (int d = 0; d < 4 && fits; ++d) fits = hkl_sp.ubound(d + 1) >= need[d];
    if (!fits) {
        array4<int> old("hkl_sp");
        long size[4] = {need[0], need[1], need[2], need[3]};
        if (had) {
            old = hkl_sp;
            for (int d = 0; d < 4; ++d) size[d] = std::max(size[d], old.ubound(d + 1));
            memo -= static_cast<std::int64_t>(old.size()) * static_cast<std::int64_t>(sizeof(int));
        }
        hkl_sp.allocate(1, size[0], 1, size[1], 1, size[2], 1, size[3], 0);
        if (had)
            for (long p = 1; p <= old.ubound(4); ++p)
                for (long ph = 1; ph <= old.ubound(3); ++ph)
                    for (long r = 1; r <= old.ubound(2); ++r)
                        for (long i = 1; i <= old.ubound(1); ++i) hkl_sp(i, r, ph, p) = old(i, r, ph, p);
        memo += static_cast<std::int64_t>(hkl_sp.size()) * static_cast<std::int64_t>(sizeof(int));
    }
    for (int i = 1; i <= n; ++i) {
        const int s = base + 5 * (i - 1);
        item_list first;
        for (int k = 1; k <= indices; ++k) add_items(first, hkl_sp(k, i, iph, ipat));
        if (!l.pairs("special reflection " + i0(i), std::string(static_cast<std::size_t>(indices), 'i') + "ffffffffff",
                     {s + 1, s + 2, s + 3, s + 4, s + 5}, first))
            return false;
    }
    return true;
}

// After the last pattern: the propagation vectors, the chiral fraction and
// the reflection source of a magnetic phase.
bool propagation_vectors(int iph) {
    if (sup_spc(iph)) return superspace_modulation(iph);
    if (nvk(iph) <= 0) return true;
    for (int i = 1; i <= nvk(iph); ++i) {
        const std::string record = of_phase("propagation vector " + i0(i), iph);
        if (!read_record(record, "fff", pvk(iph, i, 1), pvk(iph, i, 2), pvk(iph, i, 3))) return false;
        warn_basis_operators_off_vector(iph, i);
        if (!read_record(record + " (codes)", "fff", avk(iph, i, 1), avk(iph, i, 2), avk(iph, i, 3)) ||
            !vector_codes_refinable(iph, i, record + " (codes)"))
            return false;
    }
    if (std::abs(jbt(iph)) != 1) return true;
    // A vector k not equivalent to -k (2k not a lattice vector) makes the
    // magnetic structure possibly chiral: a chiral-fraction line may follow.
    chiral(iph) = 0;
    const std::string_view lattice = spgr(iph).lattice_letter.view();
    for (int i = 1; i <= nvk(iph); ++i) {
        const krsl_math_3d::vec3_sp k{pvk(iph, i, 1), pvk(iph, i, 2), pvk(iph, i, 3)};
        if (!krsl_propagation_vectors::k_equiv_minus_k(k, lattice)) {
            chiral(iph) = -1;
            break;
        }
    }
    if (chiral(iph) == -1) {
        if (nvk(iph) == 1 && genk(iph).view() == "N") {
            reader_error({"  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!"},
                         of_phase("propagation vector 1", iph), -1, -2);
            return false;
        }
        std::string line;
        if (next_raw_line(line) != 0) {
            // Nothing more to read here: no chiral fraction.
            chiral(iph) = 0;
            su::ierr_fmt = 0;
        } else if (ktr::index(line, "Chiral") == 0) {
            chiral(iph) = 0;
            give_back();
        } else {
            for (int ipat = 1; ipat <= n_patt; ++ipat) {
                const profile_lines l{iph, ipat};
                const bool tof_shape = ixunit(ipat) == 1 && !integrated_pattern(ipat) && npro(iph, ipat) != 7;
                const int slot = chiral_fraction_slot(jsol(iph) == 1, tof_shape);
                if (!l.pairs(of_phase_pattern("chiral-fraction line", iph, ipat), "ff", {slot})) return false;
            }
        }
    }
    // The reflections of a magnetic phase with propagation vectors are
    // generated from them where no other source is given.
    for (int ipat = 1; ipat <= n_patt; ++ipat)
        if (irf(iph, ipat) == 0) irf(iph, ipat) = -1;
    return true;
}

} // namespace

void read_phprof(int& iph) {
    for (int ipat = 1; ipat <= n_patt; ++ipat) {
        if (jcontr(iph, ipat) == 0) continue;
        const profile_lines l{iph, ipat};
        if (!main_lines(l) || !shape_lines(l) || !option_lines(l) || !derived_cell(l) || !special_reflections(l))
            return;
    }
    propagation_vectors(iph);
}

} // namespace read_pcr_mod
