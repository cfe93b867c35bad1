// qm_util_out: the SHELX instruction file, the Fourier-program template and
// the charge-flipping and density-analysis inputs of phase 1, and the
// structure-drawing file of a phase (see QM_Util_Out_Programs.h).
#include "export/QM_Util_Out_Programs.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "cif/QM_CIF.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Look_Scatt.h"
#include "sfac/QM_Structure_Factors_Sites.h"

namespace qm_util_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace symm = krsl_crystallographic_symmetry;
namespace crys = krsl_crystal_metrics;
namespace su = krsl_string_utilities;

namespace {

constexpr int sch_unit = 18;
constexpr int shelx_unit = 21; // also the Fourier template
constexpr int superflip_unit = 31;
constexpr int edma_unit = 32;

// Opens the file of an openfile option; a failure ends the run.
bool open_or_stop(int option, int pattern, int phase) {
    qi::file_error = false;
    qi::openfile(option, pattern, phase);
    if (qi::file_error) {
        qi::stop_cond(qi::file_error_mess.view(), 1);
        return false;
    }
    return true;
}

// The title without a leading "COMM" and without trailing blanks.
std::string run_title() {
    const std::string t = ktr::trim(qp::title.view());
    if (t.rfind("COMM", 0) == 0) return t.substr(4);
    return t;
}

std::string code() { return ktr::trim(qi::filenam.view()); }

// The pattern suffix openfile gives a file of pattern p.
std::string pattern_tail(int p) {
    if (!(qi::multipatt || qi::multi_pattern)) return "";
    return p > 0 ? ktr::format("(a,i0)", "_", p) : "_";
}

// The lattice of phase n: the lattice letter of its symbol, as long as it
// gives the centring translations of the group built (a symbol on
// rhombohedral axes, or a group of operators, keeps its own lattice); a
// group whose translations no letter names is Z.
struct lattice_type {
    char letter = 'P';
    int index = 1;  // P 1, A 2, B 3, C 4, I 5, R 6, F 7, Z 8
    int points = 1; // centring translations, the origin counted
};
lattice_type phase_lattice(int n) {
    const symm::space_group_type& g = qp::spgr(n);
    const int points = std::max(1, g.num_lat);
    // The current lattice of latsym, when it is the group's: as many
    // translations, each one of the group's (within 0.001, modulo 1).
    auto matches = [&] {
        if (symm::err_symm || symm::nlat != points || symm::inlat < 1 || symm::inlat > 7) return false;
        for (int k = 2; k <= symm::nlat; ++k) {
            bool found = false;
            for (int j = 1; j <= points && j <= g.lattice_vectors.ubound(2) && !found; ++j) {
                float d = 0.0f;
                for (int i = 1; i <= 3; ++i) {
                    const float x = symm::ltr(i, k) - g.lattice_vectors(i, j);
                    d += std::fabs(x - std::round(x));
                }
                found = d < 0.001f;
            }
            if (!found) return false;
        }
        return true;
    };
    auto current = [] {
        lattice_type l;
        const std::string c = ktr::trim(symm::lat_ch.view());
        l.letter = c.empty() ? 'P' : c[0];
        l.index = symm::inlat;
        l.points = symm::nlat;
        return l;
    };
    if (!qp::symb(n).blank()) {
        symm::latsym(qp::symb(n).view());
        if (matches()) return current();
    }
    symm::latsym(points == 1 || g.lattice_letter.blank() ? std::string_view("P") : g.lattice_letter.view());
    if (matches()) return current();
    symm::init_err_symm();
    return lattice_type{'Z', 8, points};
}

// The atoms of a species in the cell from stored occupancies.
long rounded(double count) { return std::lround(count); }

// Atom j of phase 1 (the phase's first atom is the global atom 1).
int species_of(int j, int p) { return std::abs(qp::ptr(j, 1, p)); }

std::string species_name(int j, int p) {
    const int s = species_of(j, p);
    if (s >= 1 && s <= qp::N_SPE) return ktr::trim(qp::nam(s, p).view());
    return ktr::trim(qp::ntyp(j).view());
}

// The operator block of the charge-flipping and density inputs.
void symmetry_block(int unit) {
    const symm::space_group_type& g = qp::spgr(1);
    ktr::write_fmt(unit, "(a)", "symmetry");
    for (int k = 1; k <= g.multiplicity && k <= g.op_symbols.size(); ++k) {
        std::string line = ktr::padded(ktr::trim(g.op_symbols(k).view()), 48);
        std::string out;
        for (char c : line) {
            if (c == ',')
                out += "  ";
            else
                out += c;
        }
        ktr::write_fmt(unit, "(a)", ktr::padded(out, 48));
    }
    ktr::write_fmt(unit, "(a)", "endsymmetry");
}

void composition_record(int unit, int p) {
    const std::string c = composition_text(cell_content(p, true));
    if (c.empty())
        ktr::write_fmt(unit, "(a)", "#composition C62 H46 N14 (cell content !)");
    else
        ktr::write_fmt(unit, "(2a)", "composition ", c);
}

void cell_record(int unit, std::string_view head) {
    const crys::crystal_cell_type& c = qp::cellp(1);
    ktr::write_fmt(unit, "(a,6f10.4)", head, c.cell_par(1), c.cell_par(2), c.cell_par(3), c.cell_ang(1),
                   c.cell_ang(2), c.cell_ang(3));
}

} // namespace

// ---- shared pieces ----------------------------------------------------------------------------

std::string element_symbol(std::string_view name) {
    const std::string t = ktr::trim(ktr::adjustl(name));
    if (std::string e = krsl_scattering_chemical_tables::magnetic_form_element(t); !e.empty()) return e;
    std::string s;
    for (char c : t) {
        if (!std::isalpha(static_cast<unsigned char>(c)) || s.size() == 2) break;
        s += s.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                       : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s.empty() ? t : s;
}

std::vector<std::string> shelx_labels(const std::vector<std::string>& labels) {
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (const std::string& l : labels) {
        // SHELX reads an atom name as a letter and up to three characters
        // that are neither a blank nor one it gives a meaning to: "_" joins
        // a residue number or symmetry code to the name (Fe_1 is Fe of
        // residue 1), "!" starts a comment and "=" continues the line.
        // Those characters, bytes outside printable ASCII and whatever
        // stands before the first letter are left out ($Si and 'Si give Si).
        std::string base;
        for (const char c : ktr::trim(ktr::adjustl(l))) {
            const bool printable = c > ' ' && c < 127;
            if (!printable || c == '_' || c == '!' || c == '=') continue;
            if (base.empty() && !std::isalpha(static_cast<unsigned char>(c))) continue;
            base += c;
        }
        if (base.empty()) base = "X";
        base = base.substr(0, 4);
        std::string label = base;
        for (int n = 1; taken.count(su::u_case(label)) != 0 || krsl_io_formats::shelx_reserved_word(label); ++n) {
            const std::string digits = std::to_string(n);
            if (digits.size() >= 4) break; // more than 999 clashes of one label: cannot happen (830 atoms)
            // The label cut to make room for the number; shorter still while
            // the cut keeps an instruction's name (REM1 is still a remark).
            std::size_t keep = std::min(base.size(), 4 - digits.size());
            label = base.substr(0, keep) + digits;
            while (krsl_io_formats::shelx_reserved_word(label) && keep > 1) label = base.substr(0, --keep) + digits;
        }
        taken.insert(su::u_case(label));
        out.push_back(label);
    }
    return out;
}

// The multiplicity the stored occupancies of phase 1 are weighted by: the
// operators the structure factor sums (the listed ones, their inversion
// partners when the phase is centric, each centring translation), so that
// a phase given by its operators with Cen = 2 gets its whole count.
namespace {
double general_multiplicity() { return qm_structure_factors::structure_multiplicity(1); }
} // namespace

std::vector<cell_species_type> cell_content(int p, bool by_symbol) {
    std::vector<cell_species_type> v;
    const double m = general_multiplicity();
    for (int j = 1; j <= qp::natom(1); ++j) {
        const int s = species_of(j, p);
        const std::string symbol = element_symbol(species_name(j, p));
        std::size_t k = 0;
        while (k < v.size() && !(by_symbol ? v[k].symbol == symbol : v[k].species == s)) ++k;
        if (k == v.size()) v.push_back(cell_species_type{s, symbol, 0.0});
        v[k].count += m * static_cast<double>(qp::xl(j, 5));
    }
    return v;
}

std::string composition_text(const std::vector<cell_species_type>& content) {
    std::string t;
    for (const cell_species_type& c : content) t += "  " + c.symbol + ktr::format("(i0)", rounded(c.count));
    return t;
}

std::string density_file_name() { return code() + ".xplor"; }
std::string edma_file_name() { return code() + "_edma.input"; }

std::string fourier_reflection_file(int p) {
    const bool msf = qp::magnitude(qp::jfou(p)) == 6 && qp::itypdata(1, p) == 2;
    return code() + pattern_tail(p) + (msf ? ".msf" : ".fou");
}

// ---- the SHELX instruction file ------------------------------------------------------------------

std::string shelx_refusal() {
    // A scattering object of a shape (a spherical shell, a particle, a
    // sphere) scatters with a form factor that is not an atom's, and SHELX
    // has no card for it: written as one atom on its centre it would be
    // another structure.
    for (int j = 1; j <= qp::natom(1); ++j)
        for (int k = 1; k <= 7; ++k)
            if (qp::ntyp(j).trimmed() == look_scatt::formff(k).trimmed())
                return "the SHELX file " + code() + ".ins: the atom " + qp::atext(j).trimmed() +
                       " of phase 1 is a scattering object (" + qp::ntyp(j).trimmed() + "), which SHELX cannot hold";
    return {};
}

void shelxf(int p) {
    if (!shelx_refusal().empty()) return;
    if (!open_or_stop(17, 0, 1)) return;
    const int u = shelx_unit;
    const symm::space_group_type& g = qp::spgr(1);
    const crys::crystal_cell_type& c = qp::cellp(1);
    const lattice_type lat = phase_lattice(1);
    // LATT numbers by lattice index: P 1, A 5, B 6, C 7, I 2, R 3, F 4; a Z
    // lattice is written as P with its centring operators given.
    static constexpr int lata[9] = {0, 1, 5, 6, 7, 2, 3, 4, 1};
    const int latt = lata[lat.index] * (qp::icet(1) == 1 ? -1 : 1);
    const float lambda = quelmark_to_cif::pattern_wavelength(p);

    // The title in ASCII, which SHELX and its readers take.
    ktr::write_fmt(u, "(a,a)", "TITL ", ktr::trim(krsl_io_formats::ascii_text(run_title())));
    ktr::write_fmt(u, "(a,f8.4,6f10.4)", "CELL ", lambda, c.cell_par(1), c.cell_par(2), c.cell_par(3), c.cell_ang(1),
                   c.cell_ang(2), c.cell_ang(3));
    // The standard deviations of the refined cell, from which SHELX takes
    // those of the distances and angles; to six decimals, so that the
    // deviations of a well determined cell (1e-5 A) are not written as 0,
    // each after a blank in ten columns: one of 100 or more (a cell the data
    // hardly determine) keeps its blank with fewer decimals, where F10.6
    // ran it into the one before or wrote asterisks.
    const quelmark_to_cif::refined_cell_type refined = quelmark_to_cif::refined_cell(1, p);
    std::array<std::string, 6> sigma;
    for (std::size_t k = 0; k < 6; ++k) sigma[k] = ktr::fixed_field(refined.sigma[k], 9, 6);
    ktr::write_fmt(u, "(a,i4,6(1x,a))", "ZERR ", 1, sigma[0], sigma[1], sigma[2], sigma[3], sigma[4], sigma[5]);
    ktr::write_fmt(u, "(a,i3)", "LATT ", latt);
    // The operators SHELX does not make itself: the listed ones after the
    // identity; the inversion partners of a centric group whose centre is
    // off the origin (written acentric); for a Z lattice every centring copy.
    const int listed = std::min(qp::mltg(1), g.multiplicity);
    const bool partners = g.centred == 0 && qp::icet(1) == 1;
    const int upper = partners ? 2 * g.numops : listed;
    const int stride = g.centred == 1 ? g.numops : 2 * g.numops; // operators before the centring copies
    const int copies = lat.index == 8 ? lat.points : 1;
    for (int l = 1; l <= copies; ++l)
        for (int k = l == 1 ? 2 : 1; k <= upper; ++k) {
            const int op = (l - 1) * stride + k;
            if (op <= g.op_symbols.size() && op <= g.multiplicity) ktr::write_fmt(u, "(a,a)", "SYMM ", g.op_symbols(op));
        }
    // SFAC and UNIT, one entry per species of the phase, continued on
    // further lines ("=") past 80 characters or 16 counts.
    const std::vector<cell_species_type> content = cell_content(p, false);
    std::string sfac = "SFAC";
    for (const cell_species_type& s : content) {
        if (sfac.size() + 2 + s.symbol.size() > 78) {
            ktr::write_fmt(u, "(a)", sfac + " =");
            sfac = "    ";
        }
        sfac += "  " + s.symbol;
    }
    ktr::write_fmt(u, "(a)", sfac);
    std::string unit = "UNIT ";
    for (std::size_t k = 0; k < content.size(); ++k) {
        // Each count in four columns, with a blank before one that fills
        // them (1152 after 384 would read as 3841152).
        const std::string count = ktr::format("(i0)", static_cast<int>(rounded(content[k].count)));
        const std::string field = count.size() < 4 ? ktr::adjustr(ktr::padded(count, 4)) : " " + count;
        if (k > 0 && (k % 16 == 0 || unit.size() + field.size() > 78)) {
            ktr::write_fmt(u, "(a)", unit + " =");
            unit = "     ";
        }
        unit += field;
    }
    ktr::write_fmt(u, "(a)", unit);
    ktr::write_fmt(u, "(a)", "OMIT  ");
    ktr::write_fmt(u, "(a)", "L.S.  3 ");
    ktr::write_fmt(u, "(a)", "WGHT  0.000 ");
    ktr::write_fmt(u, "(a)", "FMAP  2  -3  28  60  0 ");
    ktr::write_fmt(u, "(a)", "GRID -2  -2  -2   2   2   2");
    ktr::write_fmt(u, "(a)", "FVAR  1.0");
    std::vector<std::string> labels;
    for (int j = 1; j <= qp::natom(1); ++j) labels.push_back(qp::atext(j).str());
    const std::vector<std::string> shelx = shelx_labels(labels);
    const bool rigid = std::abs(qp::jbt(1)) == 4;
    for (int j = 1; j <= qp::natom(1); ++j) {
        // The SFAC entry of the atom's species.
        int sfac_number = 0;
        for (std::size_t k = 0; k < content.size(); ++k)
            if (content[k].species == species_of(j, p)) sfac_number = static_cast<int>(k) + 1;
        const std::string label = ktr::padded(shelx[static_cast<std::size_t>(j - 1)], 4);
        const float occ = 10.0f + qp::xl(j, 5);
        // An atom of a TLS group takes the U_ij its structure factor derives
        // from the group's tensors (with its B); an anisotropic atom (N_t 2,
        // in a rigid-body phase a free atom: the atoms of groups are N_t 0)
        // those of its betas.  None takes the overall B of the phase: the
        // moduli of the reflection file written beside this file are those
        // of the structure factor without it.
        const quelmark_to_cif::tls_adp_type tls =
            rigid ? quelmark_to_cif::tls_adp(j, 1, p, false) : quelmark_to_cif::tls_adp_type{};
        if (tls.tls || qp::n_t(j) == 2) {
            crys::adp6 uij; // 11 22 33 12 13 23
            if (tls.tls) {
                for (int k = 1; k <= 6; ++k) uij(k) = tls.u[static_cast<std::size_t>(k - 1)];
            } else {
                crys::adp6 beta;
                for (int k = 1; k <= 6; ++k) beta(k) = qp::xl(j, 12 + k);
                uij = crys::convert_betas_u(beta, c);
            }
            ktr::write_fmt(u, "(a,1x,i2,1x,6f12.5,a)", label, sfac_number, qp::xl(j, 1), qp::xl(j, 2), qp::xl(j, 3), occ,
                           uij(1), uij(2), " = ");
            ktr::write_fmt(u, "(a,4f12.5)", "          ", uij(3), uij(6), uij(5), uij(4));
        } else {
            ktr::write_fmt(u, "(a,1x,i2,1x,5f12.5)", label, sfac_number, qp::xl(j, 1), qp::xl(j, 2), qp::xl(j, 3), occ,
                           qp::xl(j, 4) / 78.95683f);
        }
    }
    // The reflections are read last: SHELX takes nothing after HKLF.
    ktr::write_fmt(u, "(a)", "HKLF 3");
    ktr::write_fmt(u, "(a)", "END  ");
    ktr::close_unit(u);
}

// ---- the Fourier-program template ----------------------------------------------------------------

void fourier_template(int p) {
    if (!open_or_stop(17, p, 1)) return;
    const int u = shelx_unit;
    const int fou = qp::jfou(p);
    const int afou = std::abs(fou);
    const bool flipping = qp::itypdata(1, p) == 2;
    ktr::write_fmt(u, "(a)", "  ! Template file to be used with the program TESSARO");
    ktr::write_fmt(u, "(a)", "  ! Title of the job");
    ktr::write_fmt(u, "(a,2x,a,/)", "Titl", run_title());
    ktr::write_fmt(u, "(a)", "  ! Cell parameters");
    {
        const crys::crystal_cell_type& c = qp::cellp(1);
        ktr::write_fmt(u, "(a,2x,6f10.4,/)", "Cell", c.cell_par(1), c.cell_par(2), c.cell_par(3), c.cell_ang(1),
                       c.cell_ang(2), c.cell_ang(3));
    }
    if (qp::natom(1) > 0) {
        ktr::write_fmt(u, "(a)", "  ! Atoms in the asymmetric unit ");
        // Each atom's chemical occupancy: the stored one over its site's
        // share of the general position, both counted over the operators the
        // structure holds (with the inversion partners of a centric phase
        // given by its operators, which its group built does not list).
        // The occupancies are then given relative to the first site: its
        // atom's occupancy, or the sum of the first two atoms' when they
        // share it (a mixed site), is 1.
        const int general = std::max(1, qm_structure_factors::phase_multiplicity(1));
        std::vector<float> o(static_cast<std::size_t>(qp::natom(1)));
        for (int i = 1; i <= qp::natom(1); ++i) {
            const crys::vec3_sp x{qp::xl(i, 1), qp::xl(i, 2), qp::xl(i, 3)};
            const int m = std::max(1, qm_structure_factors::phase_site_multiplicity(1, x));
            o[static_cast<std::size_t>(i - 1)] = qp::xl(i, 5) / (static_cast<float>(m) / static_cast<float>(general));
        }
        float reference = o[0];
        if (qp::natom(1) >= 2 && std::fabs(qp::xl(1, 1) - qp::xl(2, 1)) + std::fabs(qp::xl(1, 2) - qp::xl(2, 2)) +
                                         std::fabs(qp::xl(1, 3) - qp::xl(2, 3)) < 0.001f)
            reference += o[1];
        // An empty first site gives no scale: the occupancies stay as they are.
        if (std::fabs(reference) < 1.0e-6f) reference = 1.0f;
        for (int i = 1; i <= qp::natom(1); ++i)
            ktr::write_fmt(u, "(a,a,4f10.5)", "Atom  ", qp::atext(i), qp::xl(i, 1), qp::xl(i, 2), qp::xl(i, 3),
                           o[static_cast<std::size_t>(i - 1)] / reference);
    }
    ktr::write_fmt(u, "(/,a)", "  ! Space group symbol");
    ktr::write_fmt(u, "(a,a,/)", "Spgr ", qp::symb(1));
    ktr::write_fmt(u, "(a)", "  ! Type of Fourier synthesis ");
    const int jbt = std::abs(qp::jbt(1));
    const char* synthesis = jbt == 2 || jbt == 3          ? "Fourier Patt FOSQ"
                            : fou < 0                     ? "Fourier Diff "
                            : fou == 6 && flipping        ? "Fourier Fobs msf"
                            : fou == 6                    ? "Fourier AABB"
                                                          : "Fourier Fobs ";
    ktr::write_fmt(u, "(a,/)", synthesis);
    ktr::write_fmt(u, "(a)", "  ! Name of the Fourier-reflection file");
    ktr::write_fmt(u, "(a,a,/)", "File  fou ", fourier_reflection_file(p));
    ktr::write_fmt(u, "(a)", "  ! Format of the Fourier-reflection file");
    const char* columns = afou == 3                        ? "Form    h k l   A  B  fo "
                          : afou == 4 || fou == -6         ? "Form    h k l fo fc phase"
                          : fou == 6 && !flipping          ? "Form    h k l  A  B"
                          : fou == 6                       ? "Form    h k l fo sfo"
                                                           : nullptr;
    if (columns) ktr::write_fmt(u, "(a,/)", columns);
    ktr::write_fmt(u, "(a)", "  ! List distances");
    ktr::write_fmt(u, "(a,/)", "List   dist  0.6  2.6");
    ktr::write_fmt(u, "(a)", "  ! Standard output binary file");
    ktr::write_fmt(u, "(a,/)", "File   bin");
    ktr::write_fmt(u, "(a)", "  ! Peak search ");
    ktr::write_fmt(u, "(a,i3,/)", "Scan ", std::max(5, qp::natom(1)));
    ktr::write_fmt(u, "(a)", "  ! End of file");
    ktr::write_fmt(u, "(a)", "End ");
    ktr::close_unit(u);
}

// ---- the charge-flipping and density-analysis inputs ------------------------------------------------

void superflip_file(int p) {
    if (!open_or_stop(25, p, 1)) return;
    const int u = superflip_unit;
    auto line = [u](std::string_view s) { ktr::write_fmt(u, "(a)", s); };
    line("# Superflip input file from Quelmark");
    line("");
    ktr::write_fmt(u, "(a,a)", "title ", run_title());
    line("perform CF");
    line("terminal yes");
    line("# keywords describing the file output");
    line("");
    line("outputfile " + density_file_name());
    line("outputformat xplor");
    line("");
    line("# keywords describing crystallographic data");
    line("");
    line("dimension 3");
    line("realdimension 3");
    line("voxel  AUTO");
    cell_record(u, "cell ");
    line("");
    ktr::write_fmt(u, "(2a)", "# Space group  ", ktr::trim(qp::spgr(1).hm_symbol.view()));
    line("");
    symmetry_block(u);
    line("");
    line("# keywords influencing the algorithm");
    line("");
    line("derivesymmetry yes");
    line("searchsymmetry average");
    line("delta AUTO");
    line("weakratio   0.00");
    line("biso        2.500");
    line("randomseed  AUTO");
    line("maxcycles 10000");
    line("normalize no");
    composition_record(u, p);
    line("polish yes");
    line("coverage yes");
    line("convergencemode normal       0.80");
    line("expandedlog no");
    line("bestdensities 1");
    line("repeatmode  1");
    line("");
    line("# Reflection list, as intensities (F**2)");
    line("");
    line("dataformat shelx");
    ktr::write_fmt(u, "(2a)", "fbegin  ", code() + pattern_tail(p) + ".fou");
    line("endf");
    ktr::close_unit(u);
}

void edma_file(int p) {
    if (!open_or_stop(26, p, 1)) return;
    const int u = edma_unit;
    auto line = [u](std::string_view s) { ktr::write_fmt(u, "(a)", s); };
    line("# EDMA input file from Quelmark");
    line("");
    ktr::write_fmt(u, "(a,a)", "title ", run_title());
    line("# keywords describing the file output");
    line("");
    line("inputfile " + density_file_name());
    line("outputbase " + code());
    line("export " + code() + "_edma.ins");
    line("centerofcharge yes");
    composition_record(u, p);
    line("numberofatoms composition");
    line("plimit 1.5 sigma");
    line("");
    line("# keywords describing crystallographic data");
    cell_record(u, "cell ");
    line("");
    ktr::write_fmt(u, "(2a)", "# Space group  ", ktr::trim(qp::spgr(1).hm_symbol.view()));
    line("");
    symmetry_block(u);
    ktr::close_unit(u);
}

// ---- the structure-drawing file ---------------------------------------------------------------------

void viewdis(int n) {
    if (!open_or_stop(15, 0, n)) return;
    const int u = sch_unit;
    int before = 0;
    for (int k = 1; k < n; ++k) before += qp::natom(k);
    const lattice_type lat = phase_lattice(n);
    auto cell = [&](int k) { return qp::savec(n, k, 1); };
    if (qp::jview(n) == 1) {
        static constexpr std::string_view symla[8] = {"",
                                                      "X, Y, Z            ", "X, 1/2+Y, 1/2+Z    ",
                                                      "1/2+X, Y, 1/2+Z    ", "1/2+X, 1/2+Y, Z    ",
                                                      "1/2+X, 1/2+Y, 1/2+Z", "1/3+X, 2/3+Y, 2/3+Z",
                                                      "2/3+X, 1/3+Y, 1/3+Z"};
        ktr::write_fmt(u, "(a,a70)", "TITL ", qp::phsnm(n));
        ktr::write_fmt(u, "(a,a20)", "Remark: ", qp::symb(n));
        ktr::write_fmt(u, "(a,6f10.4)", "CELL ", cell(1), cell(2), cell(3), cell(4), cell(5), cell(6));
        if (qp::natom(n) == 0) ktr::write_line(u, "");
        for (int i = 1; i <= qp::natom(n); ++i) {
            const int g = before + i;
            ktr::write_fmt(u, "(a,1x,a,1x,3f10.5)", "ATOM", qp::atext(g), qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3));
        }
        const symm::space_group_type& grp = qp::spgr(n);
        for (int k = 1; k <= qp::mltg(n) && k <= grp.operators.size(); ++k) {
            const symm::sym_oper_type& op = grp.operators(k);
            ktr::write_fmt(u, "(a,3(f12.6,3i4))", "SYMM ", op.tr(1), op.rot(1, 1), op.rot(1, 2), op.rot(1, 3), op.tr(2),
                           op.rot(2, 1), op.rot(2, 2), op.rot(2, 3), op.tr(3), op.rot(3, 1), op.rot(3, 2), op.rot(3, 3));
        }
        if (qp::icet(n) == 2) ktr::write_fmt(u, "(a)", "DUPL  1-X,1-Y,1-Z");
        if (lat.points != 1) {
            if (lat.index >= 2 && lat.index <= 5) {
                ktr::write_fmt(u, "(a,a)", "DUPL ", symla[lat.index]);
            } else if (lat.index == 6) {
                ktr::write_fmt(u, "(a,a)", "DUPL ", symla[6]);
                ktr::write_fmt(u, "(a,a)", "DUPL ", symla[7]);
            } else if (lat.index == 7) {
                for (int k = 2; k <= 4; ++k) ktr::write_fmt(u, "(a,a)", "DUPL ", symla[k]);
            }
        }
        ktr::write_fmt(u, "(a)", "BOX    0.05  0.05  0.05");
        ktr::write_fmt(u, "(a)", "ADD");
        ktr::write_fmt(u, "(a)", "END");
    } else if (qp::jview(n) == 2) {
        ktr::write_fmt(u, "(a,a70,3x,a)", "TITL ", qp::phsnm(n), std::string(1, lat.letter));
        ktr::write_fmt(u, "(a,6f10.4)", "CELL ", cell(1), cell(2), cell(3), cell(4), cell(5), cell(6));
        ktr::write_fmt(u, "(a,a20)", "SPGR ", qp::symb(n));
        for (std::string_view card : {"FORM 4", "VIEW 1 0 0", "XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20",
                                      "OCTA 90 10 2.1 0.1", "TETR 109 10 1.7 0.36", "SHAD -1 ",
                                      "BZRR 3.25 !Put here the correct information", "PARA 1 1 1 1 1 1 1 3.3", "END"})
            ktr::write_fmt(u, "(a)", card);
        for (int i = 1; i <= qp::natom(n); ++i) {
            const int g = before + i;
            std::string l = ktr::padded(qp::atext(g).view(), 6).substr(0, 4);
            auto digit = [&](std::size_t k) { return l[k] >= '0' && l[k] <= '9'; };
            std::string element, number;
            if (digit(1)) {
                element = l.substr(0, 1);
                number = l.substr(1, 3);
            } else if (digit(2)) {
                element = l.substr(0, 2);
                number = l.substr(2, 2);
            } else {
                element = l.substr(0, 2);
                number = " 1";
            }
            ktr::write_fmt(u, "(a,1x,a,3f10.5)", element, number, qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3));
        }
    }
    ktr::close_unit(u);
}

} // namespace qm_util_out
