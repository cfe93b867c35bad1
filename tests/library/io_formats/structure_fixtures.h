// The structure files of tests/fixtures/io_formats/structures and the
// structures cctbx reads from them (structures_cctbx.txt, made by
// tools/gen_structure_files_cctbx.py), and the comparison of a structure
// read by the library with them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"

namespace io_test {

// The three records a structure reader fills.
struct structure_records {
    iof::crystal_cell_type cell;
    iof::space_group_type spg;
    iof::atom_list_type atoms;
};

// One ATOM record. The comparison uses beta when aniso is set and biso otherwise, so the other one
// may hold anything.
struct expected_atom {
    std::string label;
    double x[3] = {0, 0, 0};
    double occ = 0;
    int mult = 0;
    bool aniso = false;
    double biso = 0;
    double beta[6] = {0, 0, 0, 0, 0, 0};
};

struct expected_structure {
    std::string file;
    // Counted from 1 and handed to the reader as it stands; a file with several blocks has one
    // record per block.
    int block = 1;
    double cell[6] = {0, 0, 0, 0, 0, 0};
    int order = 0;
    // A set, because the order in which a library generates the operators is no part of the
    // comparison.
    std::set<std::string> ops;
    std::vector<expected_atom> atoms;
};

inline std::string structures_dir() { return KRSL_FIXTURE_DIR "/io_formats/structures/"; }

// Each FILE line opens a new structure and the lines after it fill out.back(), so a FILE line must
// come before any other key. A file that cannot be opened gives an empty list, not an error.
inline std::vector<expected_structure> expected_structures() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/io_formats/structures_cctbx.txt");
    std::vector<expected_structure> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "FILE") {
            out.emplace_back();
            s >> out.back().file >> out.back().block;
        } else if (key == "CELL") {
            for (double& c : out.back().cell) s >> c;
        } else if (key == "ORDER") {
            s >> out.back().order;
        } else if (key == "OP") {
            std::string rest;
            std::getline(s, rest);
            // The rest of the line still begins with the blank after the key. It must end up
            // exactly as group_operator_line writes it, since the sets compare text.
            out.back().ops.insert(krsl_text_records::trim(krsl_text_records::adjustl(rest)));
        } else if (key == "ATOM") {
            expected_atom a;
            std::string kind;
            s >> a.label >> a.x[0] >> a.x[1] >> a.x[2] >> a.occ >> a.mult >> kind >> a.biso;
            // Values absent from the line leave the betas at zero.
            for (double& b : a.beta) s >> b;
            a.aniso = kind == "aniso";
            out.back().atoms.push_back(a);
        }
    }
    return out;
}

// A file that cannot be opened gives no lines, so callers check for an empty result.
inline std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Operator k of a space group: rotation by rows, translations in [0, 1).
inline std::string group_operator_line(const symm::space_group_type& g, long k) {
    std::string s;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += std::to_string(g.operators(k).rot(i, j)) + " ";
    // No blank after the last fraction, unlike operator_line, which appends the time inversion. A
    // translation of -0.25 becomes "3/4".
    for (long i = 1; i <= 3; ++i) s += fraction_text(g.operators(k).tr(i)) + (i < 3 ? " " : "");
    return s;
}

// The cell, the operators and the first atoms of the structure against the
// expected one (atoms beyond the expected ones are the caller's concern).
inline void expect_structure(const expected_structure& e, const iof::crystal_cell_type& cell,
                             const symm::space_group_type& spg, const iof::atom_list_type& atoms) {
    SCOPED_TRACE(e.file + " block " + std::to_string(e.block));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(cell.cell_par(k + 1), e.cell[k], 1e-4);
        EXPECT_NEAR(cell.cell_ang(k + 1), e.cell[k + 3], 1e-4);
    }
    // A set hides repeated operators, so the count is checked separately. A failed ASSERT leaves
    // this function only, and the caller goes on.
    ASSERT_EQ(spg.multiplicity, e.order);
    std::set<std::string> ops;
    for (long k = 1; k <= spg.multiplicity; ++k) ops.insert(group_operator_line(spg, k));
    EXPECT_EQ(ops, e.ops);
    // Guards the indexing below, which runs over the expected atoms.
    ASSERT_GE(atoms.natoms, static_cast<int>(e.atoms.size()));
    for (std::size_t n = 0; n < e.atoms.size(); ++n) {
        const expected_atom& x = e.atoms[n];
        const iof::atom_type& a = atoms.atoms(static_cast<long>(n) + 1);
        SCOPED_TRACE(x.label);
        EXPECT_EQ(a.label.trimmed(), x.label);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.x(k + 1), x.x[k], 1e-6);
        EXPECT_NEAR(a.occ, x.occ, 2e-6);
        EXPECT_EQ(a.mult, x.mult);
        EXPECT_EQ(a.thermal_kind.trimmed(), x.aniso ? "aniso" : "isotr");
        if (x.aniso) {
            // The six numbers are comparable only if the reader has already converted them to
            // betas.
            EXPECT_EQ(a.u_kind.trimmed(), "beta");
            // The tolerance scales with the first beta for all six, so terms that are zero get a
            // margin too: 0.01 allows about 2.01e-7.
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.u(k + 1), x.beta[k], 2e-5 * std::fabs(x.beta[0]) + 1e-9) << k;
        } else {
            EXPECT_NEAR(a.biso, x.biso, 2e-5 * x.biso + 1e-6);
        }
    }
}

} // namespace io_test
