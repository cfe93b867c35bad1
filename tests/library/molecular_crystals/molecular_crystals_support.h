// Helpers of the tests of krsl_molecular_crystals (also used by the tests
// of the molecular-crystal files in test_library_io_formats): molecules made
// from atom tables, the module's error pair put back at the end of a test,
// the monoclinic cell of the fixtures and their rows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "molecular_crystals/KRSL_Molecular_Crystals.h"

namespace molc_test {

namespace mc = krsl_molecular_crystals;

// The module's error pair, put back when the scope ends.
class scoped_err_molec {
public:
    scoped_err_molec() : err_(mc::err_molec), mess_(mc::err_molec_mess) {}
    ~scoped_err_molec() {
        mc::err_molec = err_;
        mc::err_molec_mess = mess_;
    }
    scoped_err_molec(const scoped_err_molec&) = delete;
    scoped_err_molec& operator=(const scoped_err_molec&) = delete;

private:
    bool err_;
    krsl_text_records::message_text mess_;
};

inline mc::vec3_sp v3(float x, float y, float z) { return mc::vec3_sp{x, y, z}; }

struct atom_spec {
    std::string label, species;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
};

// The molecule with one more atom (B 0.5, occupancy 1).
inline void add_atom(mc::molecule_type& m, const atom_spec& a) {
    mc::molecule_type grown;
    mc::init_molecule(grown, m.n_atoms + 1);
    const mc::molecule_type keep = m;
    for (int k = 1; k <= m.n_atoms; ++k) mc::copy_atom(m, k, grown, k);
    const int k = m.n_atoms + 1;
    m = keep;
    m.n_atoms = k;
    m.atom_label = grown.atom_label;
    m.atom_species = grown.atom_species;
    m.atomic_number = grown.atomic_number;
    m.spare_pair = grown.spare_pair;
    m.atom_coords = grown.atom_coords;
    m.atom_coords_mult = grown.atom_coords_mult;
    m.atom_coords_code = grown.atom_coords_code;
    m.atom_biso = grown.atom_biso;
    m.atom_biso_mult = grown.atom_biso_mult;
    m.atom_biso_code = grown.atom_biso_code;
    m.atom_occ = grown.atom_occ;
    m.atom_occ_mult = grown.atom_occ_mult;
    m.atom_occ_code = grown.atom_occ_code;
    m.spare_word = grown.spare_word;
    m.spare_list_1 = grown.spare_list_1;
    m.spare_list_2 = grown.spare_list_2;
    m.atom_links = grown.atom_links;
    m.atom_label(k) = a.label;
    m.atom_species(k) = a.species;
    m.atom_coords(1, k) = a.c1;
    m.atom_coords(2, k) = a.c2;
    m.atom_coords(3, k) = a.c3;
    m.atom_biso(k) = 0.5f;
    m.atom_occ(k) = 1.0f;
}

inline mc::molecule_type make_molecule(const std::string& name, char kind, const std::vector<atom_spec>& atoms) {
    mc::molecule_type m;
    mc::init_molecule(m, static_cast<int>(atoms.size()));
    m.mol_name = name;
    m.coord_kind = std::string(1, kind);
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        m.atom_label(i) = atoms[k].label;
        m.atom_species(i) = atoms[k].species;
        m.atom_coords(1, i) = atoms[k].c1;
        m.atom_coords(2, i) = atoms[k].c2;
        m.atom_coords(3, i) = atoms[k].c3;
        m.atom_biso(i) = 0.5f;
        m.atom_occ(i) = 1.0f;
    }
    return m;
}

// Water in its own frame: O at the origin, H1 on +x, H2 in the xy plane.
inline mc::molecule_type water() {
    const float a = 104.52f * 3.14159265f / 180.0f;
    return make_molecule("water", 'C', {{"O1", "O", 0, 0, 0}, {"H1", "H", 0.9572f, 0, 0},
                                        {"H2", "H", 0.9572f * std::cos(a), 0.9572f * std::sin(a), 0}});
}

// Methane in its own frame: C at the origin, H1 on +x, H2 in the xy plane.
inline mc::molecule_type methane() {
    const double d = 1.09, c = -1.0 / 3.0, s = std::sqrt(8.0) / 3.0;
    const double y3 = d * s * std::cos(2.0943951023931953), z3 = d * s * std::sin(2.0943951023931953);
    return make_molecule("methane", 'C',
                         {{"C1", "C", 0, 0, 0},
                          {"H1", "H", static_cast<float>(d), 0, 0},
                          {"H2", "H", static_cast<float>(d * c), static_cast<float>(d * s), 0},
                          {"H3", "H", static_cast<float>(d * c), static_cast<float>(y3), static_cast<float>(z3)},
                          {"H4", "H", static_cast<float>(d * c), static_cast<float>(y3), static_cast<float>(-z3)}});
}

// Same labels, species, coordinates and links, atom by atom.
inline bool same_atoms(const mc::molecule_type& a, const mc::molecule_type& b) {
    if (a.n_atoms != b.n_atoms || !(a.coord_kind == b.coord_kind)) return false;
    for (int k = 1; k <= a.n_atoms; ++k) {
        if (!(a.atom_label(k) == b.atom_label(k)) || !(a.atom_species(k) == b.atom_species(k))) return false;
        for (int i = 1; i <= 3; ++i)
            if (a.atom_coords(i, k) != b.atom_coords(i, k) || a.atom_links(i, k) != b.atom_links(i, k)) return false;
    }
    return true;
}

// The monoclinic cell of the fixtures, in the Cartesian frame of cctbx.
inline mc::crystal_cell_type monoclinic_cell() {
    mc::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell(v3(7.1f, 8.3f, 9.2f), v3(90.0f, 104.5f, 90.0f), cell, "AC");
    return cell;
}

inline float cell_distance(const mc::crystal_cell_type& cell, const mc::vec3_sp& a, const mc::vec3_sp& b) {
    double s = 0.0;
    for (int i = 1; i <= 3; ++i) {
        double x = 0.0;
        for (int j = 1; j <= 3; ++j) x += cell.Cr_Orth_cel(i, j) * (b(j) - a(j));
        s += x * x;
    }
    return static_cast<float>(std::sqrt(s));
}

// The rows of a fixture of tests/fixtures/molecular_crystals, split into
// words, comment lines left out.
inline std::vector<std::vector<std::string>> fixture_rows(const std::string& name) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/molecular_crystals/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string w;
        while (words >> w) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

} // namespace molc_test
