// krsl_io_formats: a crystal structure as a SHELX instruction file, in the
// instructions of the SHELX-97 manual (G. M. Sheldrick, University of
// Goettingen, 1997): TITL, CELL, ZERR, LATT, SYMM, SFAC, UNIT, a request
// (PATT, TREF or a least-squares setup with the atoms), HKLF and END.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::format;
using krsl_text_records::trim;

namespace {

constexpr double eight_pi2 = 78.95683520871486;

// The lattice type of SHELX (1 P, 2 I, 3 R obverse on hexagonal axes, 4 F,
// 5 A, 6 B, 7 C) whose centring translations are those of the group; 0
// when none of them is.
int shelx_lattice_type(const space_group_type& spg) {
    struct lattice {
        int n;
        std::vector<std::array<double, 3>> t;
    };
    const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
    const lattice types[] = {{1, {}},
                             {2, {{h, h, h}}},
                             {3, {{t2, t1, t1}, {t1, t2, t2}}},
                             {4, {{0, h, h}, {h, 0, h}, {h, h, 0}}},
                             {5, {{0, h, h}}},
                             {6, {{h, 0, h}}},
                             {7, {{h, h, 0}}}};
    // The translations of the group other than the null one.
    std::vector<std::array<double, 3>> have;
    const int nl = spg.lattice_vectors.allocated() ? std::min<int>(spg.num_lat, static_cast<int>(spg.lattice_vectors.ubound(2))) : 0;
    for (int l = 1; l <= nl; ++l) {
        std::array<double, 3> v{};
        double len = 0.0;
        for (int i = 1; i <= 3; ++i) {
            const double x = spg.lattice_vectors(i, l);
            v[i - 1] = x - std::floor(x + 1.0e-4);
            len += std::fabs(v[i - 1]);
        }
        if (len > 1.0e-3) have.push_back(v);
    }
    auto same = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(a[i] - b[i]) > 1.0e-3) return false;
        return true;
    };
    for (const lattice& l : types) {
        if (l.t.size() != have.size()) continue;
        const bool all = std::all_of(l.t.begin(), l.t.end(), [&](const std::array<double, 3>& a) {
            return std::any_of(have.begin(), have.end(), [&](const std::array<double, 3>& b) { return same(a, b); });
        });
        if (all) return l.n;
    }
    return 0;
}

// The chemical species of an atom: its chemical symbol, else that of its
// scattering symbol or its label.
std::string species_of(const atom_type& a) {
    const std::string_view from = !a.chem_symbol.blank()    ? a.chem_symbol.view()
                                  : !a.scatt_symbol.blank() ? a.scatt_symbol.view()
                                                            : a.label.view();
    return trim(detail::chemical_symbol(from));
}

// Labels of at most four letters and digits, beginning with a letter,
// unique without regard to case and never an instruction word: the label
// cut to four characters, else its beginning followed by a number of one
// to three digits, else its first letter followed by any three letters or
// digits.  False when an atom finds no free label (the message in why).
bool shelx_labels(const atom_list_type& atm_list, const std::vector<std::string>& species,
                  std::vector<std::string>& out, std::string& why) {
    static constexpr std::string_view symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    out.clear();
    std::set<std::string> used;
    // Per first letter, the first of the three-character endings not yet
    // tried: a label once taken stays taken, so the search goes on from there.
    std::map<char, int> next_ending;
    for (int i = 1; i <= atm_list.natoms; ++i) {
        std::string base;
        for (char c : trim(atm_list.atoms(i).label.view()))
            if (std::isalnum(static_cast<unsigned char>(c))) base += c;
        if (base.empty() || !std::isalpha(static_cast<unsigned char>(base[0]))) base = species[i - 1] + base;
        if (base.empty() || !std::isalpha(static_cast<unsigned char>(base[0]))) base = "X" + base;
        auto free = [&](const std::string& c) {
            const std::string u = su::u_case(c);
            return !used.count(u) && !shelx_reserved_word(u);
        };
        std::string cand = base.substr(0, 4);
        for (int n = 1; n <= 999 && !free(cand); ++n) {
            const std::string num = format("(i0)", n);
            cand = base.substr(0, std::min<std::size_t>(base.size(), 4 - num.size())) + num;
        }
        const int combinations = static_cast<int>(symbols.size() * symbols.size() * symbols.size());
        if (!free(cand)) {
            const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
            int& k = next_ending[first];
            const std::size_t m = symbols.size();
            for (; k < combinations && !free(cand); ++k)
                cand = std::string(1, base[0]) + symbols[k / (m * m)] + symbols[(k / m) % m] + symbols[k % m];
        }
        if (!free(cand)) {
            why = "no free four-character label for atom " + trim(atm_list.atoms(i).label.view()) +
                  format("(a,i0,a)", " (", i, ")");
            return false;
        }
        used.insert(su::u_case(cand));
        out.push_back(cand);
    }
    return true;
}

// The coordinates and occupancies of the atom lines are numbers SHELX reads
// as themselves: finite, and within -5..5, since SHELX reads x = 10 m + p
// with m not 0 as a coded value (5.3 as a fixed -4.7) and the occupancy is
// written as 10 + occ.  False for the first atom that has another (the
// message in why).
bool shelx_atom_values(const atom_list_type& atm_list, std::string& why) {
    auto fits = [](float v) { return std::isfinite(v) && std::fabs(v) < 5.0f; };
    for (int i = 1; i <= atm_list.natoms; ++i) {
        const atom_type& a = atm_list.atoms(i);
        const char* what = !fits(a.x(1)) || !fits(a.x(2)) || !fits(a.x(3)) ? "a coordinate"
                           : !fits(a.occ)                                   ? "an occupancy"
                                                                            : nullptr;
        if (!what) continue;
        why = "atom " + trim(a.label.view()) + format("(a,i0,a)", " (", i, ") has ") + what +
              " that is not a number within -5 to 5 (SHELX would read another value)";
        return false;
    }
    return true;
}

// A count of atoms in the cell: an integer when it is one, else with
// three decimals.
std::string unit_count(double n) {
    const double r = std::round(n);
    if (std::fabs(n - r) < 1.0e-3) return format("(i0)", static_cast<long>(r));
    return format("(f0.3)", n);
}

// U of the atom line: B / 8 pi^2, the equivalent U of an anisotropic atom,
// 0.05 when neither is positive.
float shelx_u(const atom_type& a, const crystal_cell_type& cell) {
    float u = static_cast<float>(a.biso / eight_pi2);
    if (su::l_case(trim(a.thermal_kind.view())) == "aniso") {
        cm::adp6 uij, s;
        if (detail::atom_uij(a, cell, uij, s)) u = cm::u_equiv(cell, uij);
    }
    return std::isfinite(u) && u > 0.0f ? u : 0.05f;
}

} // namespace

void write_shx_template(std::string_view file_name, int code, std::string_view title, float lambda, int z,
                        const crystal_cell_type& cell, const space_group_type& spg, const atom_list_type& atm_list) {
    init_err_form();
    const int natoms = atm_list.natoms;
    if (natoms < 0 || (natoms > 0 && (!atm_list.atoms.allocated() || atm_list.atoms.size() < natoms))) {
        set_err_form("The file " + trim(file_name) + " is not written: the atom list holds fewer atoms than its count " +
                     format("(i0)", natoms));
        return;
    }
    if (spg.numops < 1 || !spg.op_symbols.allocated() || spg.op_symbols.size() < spg.numops) {
        set_err_form("The file " + trim(file_name) + " is not written: the space group has no operators");
        return;
    }
    // The species of the atoms and, for the least-squares setup, their
    // labels, before the file is touched.
    std::vector<std::string> atom_species, labels;
    for (int i = 1; i <= natoms; ++i) atom_species.push_back(species_of(atm_list.atoms(i)));
    if (code == 2) {
        std::string why;
        if (!shelx_atom_values(atm_list, why) || !shelx_labels(atm_list, atom_species, labels, why)) {
            set_err_form("The file " + trim(file_name) + " is not written: " + why);
            return;
        }
    }
    detail::record_file f;
    if (!f.open(file_name)) return;
    f.put("TITL " + trim(ascii_text(title)));
    f.put(format("(a,f8.5,3(tr1,f9.4),3(tr1,f7.3))", "CELL ", lambda, cell.cell_par(1), cell.cell_par(2),
                 cell.cell_par(3), cell.cell_ang(1), cell.cell_ang(2), cell.cell_ang(3)));
    f.put(format("(a,i3,a,3(tr1,f8.4),3(tr1,f7.3))", "ZERR ", z, "    ", cell.cell_sig(1), cell.cell_sig(2),
                 cell.cell_sig(3), cell.ang_sig(1), cell.ang_sig(2), cell.ang_sig(3)));
    const int lattice = shelx_lattice_type(spg);
    std::string why;
    if (spg.centred == 0) {
        f.put(" ERROR: Origin not at -1 ");
        why = format("(a,3(f0.4,a))", "inversion centre off the origin (", spg.centre_coord(1), ",", spg.centre_coord(2),
                     ",", spg.centre_coord(3), "), which no LATT describes");
    } else if (lattice == 0) {
        f.put(" ERROR: Centring not described by LATT ");
        why = "a centring that none of P, I, R (obverse), F, A, B, C of LATT is";
    }
    if (!why.empty()) {
        const bool written = f.close();
        if (written) set_err_form("SHELX file " + trim(file_name) + " holds no structure: " + why);
        return;
    }
    f.put(format("(a,i2)", "LATT ", spg.centred == 2 ? lattice : -lattice));
    for (int k = 2; k <= spg.numops; ++k) {
        std::string s = "SYMM " + su::u_case(trim(spg.op_symbols(k).view()));
        s.resize(std::max<std::size_t>(s.size(), 55), ' ');
        f.put(s);
    }
    // The species in their order of first appearance, with the atoms of each
    // in the cell: occ is on the scale of the general position, so an atom
    // stands occ times the general multiplicity times in the cell.
    std::vector<std::string> species_list;
    std::vector<double> counts;
    std::vector<int> number;
    for (int i = 1; i <= natoms; ++i) {
        const atom_type& a = atm_list.atoms(i);
        const std::string& sp = atom_species[i - 1];
        auto it = std::find_if(species_list.begin(), species_list.end(),
                               [&](const std::string& t) { return su::u_case(t) == su::u_case(sp); });
        const int k = static_cast<int>(it - species_list.begin());
        if (it == species_list.end()) {
            species_list.push_back(sp);
            counts.push_back(0.0);
        }
        counts[k] += static_cast<double>(a.occ) * spg.multiplicity;
        number.push_back(k + 1);
    }
    std::string sfac = "SFAC", unit = "UNIT";
    for (std::size_t k = 0; k < species_list.size(); ++k) {
        sfac += " " + species_list[k];
        unit += " " + unit_count(counts[k]);
    }
    f.put(sfac);
    f.put(unit);
    if (code == 0) f.put("PATT ");
    if (code == 1) f.put("TREF ");
    if (code == 2) {
        f.put("L.S. 10");
        f.put("FVAR 1.0");
        f.put("WGHT 0.2");
        f.put("FMAP 2");
        for (int i = 1; i <= natoms; ++i) {
            const atom_type& a = atm_list.atoms(i);
            // The label stands from column 1 (a line that begins with a
            // blank is a remark to SHELX).
            std::string label = labels[i - 1];
            label.resize(4, ' ');
            // The site occupation factor with seven decimals: a site of
            // high symmetry has a small one (1/48 in F m -3 m).
            f.put(format("(a,i3,3f11.5,f13.7,f11.5)", label, number[i - 1], a.x(1), a.x(2), a.x(3), static_cast<double>(a.occ) + 10.0,
                         shelx_u(a, cell)));
        }
    }
    f.put("HKLF 4");
    f.put("END ");
    f.close();
}

std::optional<std::string> shelx_reflection_record(int h, int k, int l, float value, float sigma) {
    for (const int i : {h, k, l})
        if (i < -999 || i > 9999) return std::nullopt;
    if (!std::isfinite(value) || !std::isfinite(sigma)) return std::nullopt;
    if (h == 0 && k == 0 && l == 0) return std::nullopt;
    return format("(3i4)", h, k, l) + krsl_text_records::fixed_field(value, 8, 2) +
           krsl_text_records::fixed_field(sigma, 8, 2);
}

} // namespace krsl_io_formats
