// The magnetic CIF reader, the clean-up of magnetic operators, the writer and
// the structure-file front ends of krsl_io_formats.  The reference files come
// from spglib's magnetic database through PyCifRW
// (tools/gen_mcif_fixtures_spglib.py): every file reads into spglib's group,
// its atoms and moments, and what write_mcif writes of it reads back the same
// and passes the independent CIF readers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

const std::filesystem::path mcif_dir = std::filesystem::path(KRSL_QUELMARK_DIR) / "tests" / "fixtures" / "io_formats" / "mcif";

// One "atom" line of expected.txt. Its arrays count from 0 while the library's records count from
// 1, so component k of the library is compared with element k - 1 here.
struct mcif_expected_atom {
    std::string label;
    int mult = 0;
    double occ = 0;
    double x[3] = {0, 0, 0};
    double m[3] = {0, 0, 0};
};
// What one "file" line and the lines below it say. cell holds the three edges and then the three
// angles. An empty kv_label or irrep means that the file lists none, and mcif_check then skips
// that part.
struct mcif_expected_file {
    std::string name, bns;
    int type = 0, multip = 0;
    double cell[6] = {0, 0, 0, 0, 0, 0};
    std::set<std::string> ops;
    std::vector<mcif_expected_atom> atoms;
    std::string kv_label;
    double kv[3] = {0, 0, 0};
    std::string irrep;
    int irrep_dim = 0;
};

// Reads a text of tagged lines: a "file" line opens a new record, and each later line fills the
// last record, so a "file" line has to come before the others. A file that cannot be opened gives
// an empty list and no error; the count asserted in the first test below catches that.
std::vector<mcif_expected_file> mcif_expected() {
    std::vector<mcif_expected_file> out;
    std::ifstream in(mcif_dir / "expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "file") {
            mcif_expected_file f;
            std::string w;
            // w swallows the words between the values: three before the BNS number, then one each
            // before the type, the multiplicity and the six cell values. Extraction splits at
            // blanks, so each skipped word must itself be free of blanks or the later fields
            // shift.
            s >> f.name >> w >> w >> w >> f.bns >> w >> f.type >> w >> f.multip >> w;
            for (double& c : f.cell) s >> c;
            out.push_back(f);
        } else if (tag == "op") {
            // Drops the three characters "op " and keeps the rest as it stands. The text is
            // compared whole with the operator texts of the test support, so its blanks and
            // fractions must have the same form: nine rotation elements, three translations and
            // the time inversion, as in "1 0 0 0 1 0 0 0 1 0 0 0 1".
            out.back().ops.insert(line.substr(3));
        } else if (tag == "atom") {
            mcif_expected_atom a;
            s >> a.label >> a.mult >> a.occ;
            for (double& v : a.x) s >> v;
            for (double& v : a.m) s >> v;
            out.back().atoms.push_back(a);
        } else if (tag == "kv") {
            // There is room for one vector: a second "kv" line for the same file would replace the
            // first. mcif_check asks accordingly for a kvector_count of exactly 1.
            s >> out.back().kv_label >> out.back().kv[0] >> out.back().kv[1] >> out.back().kv[2];
        } else if (tag == "irrep") {
            s >> out.back().irrep >> out.back().irrep_dim;
        }
    }
    return out;
}

// The three results that the reader fills together and the writer takes together, bundled so that
// a test can pass a structure around as one value.
struct mcif_structure {
    iof::crystal_cell_type cell;
    symm::magnetic_space_group_type mgp;
    iof::atom_list_type atoms;
};

// The record is returned whether or not the read worked; the verdict is in the global
// iof::err_form, which the caller must look at before another read or write changes it. A good
// read after a refused one leaves the flag false, which several tests below rely on.
mcif_structure mcif_read(const std::filesystem::path& p) {
    mcif_structure s;
    iof::readn_set_magnetic_structure_mcif(p.string(), s.cell, s.mgp, s.atoms);
    return s;
}

// Searches from atom 1 and returns the first whole label that matches, so with duplicate labels
// only the first atom can be reached. The pointer leads into s: it must not outlive s, and it is
// null when no atom has the label.
const iof::atom_type* mcif_atom(const mcif_structure& s, const std::string& label) {
    for (long i = 1; i <= s.atoms.natoms; ++i)
        if (s.atoms.atoms(i).label.trimmed() == label) return &s.atoms.atoms(i);
    return nullptr;
}

// Compares a structure with what the generator put in its file.
void mcif_check(const mcif_structure& s, const mcif_expected_file& f, const std::string& what) {
    // This looks at the global flag, so the check has to follow directly on the read that made s.
    // A failed ASSERT leaves only this helper; the calling test goes on, here with its next file.
    ASSERT_FALSE(iof::err_form) << what << ": " << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.mgp.multiplicity, f.multip) << what;
    // A set forgets order and repeats, so this line alone would accept a list with one operator
    // given twice. Together with the multiplicity above, each expected operator must be there
    // exactly once.
    EXPECT_EQ(io_test::operator_set(s.mgp), f.ops) << what;
    EXPECT_EQ(s.mgp.magnetic_type, f.type) << what;
    EXPECT_TRUE(io_test::moments_follow_phases(s.mgp)) << what;
    EXPECT_EQ(s.mgp.bns_number.trimmed(), f.bns) << what;
    // k runs from 1 as in the library: the edges are elements 0 to 2 of f.cell, the angles
    // elements 3 to 5, so k = 1 compares alpha with f.cell[3].
    for (long k = 1; k <= 3; ++k) {
        EXPECT_NEAR(s.cell.cell_par(k), f.cell[k - 1], 1e-4) << what;
        EXPECT_NEAR(s.cell.cell_ang(k), f.cell[k + 2], 1e-3) << what;
    }
    // Equal counts, with each expected label found below, leave no room for an extra atom as long
    // as the labels of a file differ.
    ASSERT_EQ(s.atoms.natoms, static_cast<int>(f.atoms.size())) << what;
    for (const mcif_expected_atom& e : f.atoms) {
        const iof::atom_type* a = mcif_atom(s, e.label);
        // Has to be fatal, since the lines that follow read through the pointer.
        ASSERT_NE(a, nullptr) << what << " " << e.label;
        EXPECT_EQ(a->mult, e.mult) << what << " " << e.label;
        EXPECT_NEAR(a->occ, e.occ, 1e-5) << what << " " << e.label;
        for (long k = 1; k <= 3; ++k) {
            EXPECT_NEAR(a->x(k), e.x[k - 1], 1e-5) << what << " " << e.label;
            EXPECT_NEAR(a->moment_xyz(k), e.m[k - 1], 1e-5) << what << " " << e.label;
        }
    }
    if (!f.kv_label.empty()) {
        // Fatal, so that column 1 of the vector tables is not touched when the reader stored none.
        // In kvectors the first index is the component and the second the number of the vector.
        ASSERT_EQ(s.mgp.kvector_count, 1) << what;
        EXPECT_EQ(s.mgp.kvector_label(1).trimmed(), f.kv_label);
        for (long k = 1; k <= 3; ++k) EXPECT_NEAR(s.mgp.kvectors(k, 1), f.kv[k - 1], 1e-6) << what;
    }
    if (!f.irrep.empty()) {
        ASSERT_EQ(s.mgp.irrep_count, 1) << what;
        EXPECT_EQ(s.mgp.irrep_id(1).trimmed(), f.irrep) << what;
        EXPECT_EQ(s.mgp.irrep_dimension(1), f.irrep_dim) << what;
    }
}

// Writes s to dir / name and returns that path. As in mcif_read, success is reported by
// iof::err_form and not by the return value, so callers test the flag next.
std::filesystem::path mcif_write(const mcif_structure& s, const std::filesystem::path& dir, const std::string& name,
                                 const iof::crystal_cell_type* alt = nullptr) {
    const std::filesystem::path p = dir / name;
    const int lun = ktr::find_free_unit();
    // A fatal ASSERT needs a function that returns void, so this one uses EXPECT. Opening with
    // "replace" lets a test write the same name again, as the refused cases of the displacement
    // test do with refused.mcif.
    EXPECT_EQ(ktr::open_unit(lun, p.string(), "replace", "rewind", "formatted", "write"), 0);
    iof::write_mcif(lun, s.cell, s.mgp, s.atoms, alt);
    // The unit is closed on the way out, also after a refused write, so that the caller can read
    // the file or ask for its size at once.
    ktr::close_unit(lun);
    return p;
}

// ---- the spglib files --------------------------------------------------------------------------

TEST(McifSpglibFiles, EveryFileReadsIntoSpglibsGroupAndItsAtoms) {
    // The guard needs a name: it then lives to the end of the test, while an unnamed object would
    // be destroyed at the end of its own statement.
    io_test::scoped_err_form keep;
    const std::vector<mcif_expected_file> files = mcif_expected();
    // Without this count a missing or shortened expected.txt would give an empty or shorter loop
    // and the test would pass with little or nothing read.
    ASSERT_EQ(files.size(), 32u);
    std::map<int, int> types;
    for (const mcif_expected_file& f : files) {
        const mcif_structure s = mcif_read(mcif_dir / (f.name + ".mcif"));
        mcif_check(s, f, f.name);
        ++types[f.type];
        // The reduced set and the tables account for every operator.
        const int blocks = (s.mgp.centring_count + s.mgp.anti_translation_count) * (s.mgp.centring_code == 2 ? 2 : 1);
        // Each reduced operator stands once for each centring and anti-translation, and twice more
        // when centring_code is 2, where the inversion at the origin is left out of the reduced
        // set. In the clean-up test below, 2 reduced operators, 2 centrings and 2
        // anti-translations with code 1 give 2 * 4 * 1 = 8; the grey group gives 1 * 2 * 2 = 4.
        EXPECT_EQ(s.mgp.reduced_count * blocks, s.mgp.multiplicity) << f.name;
        // The identity without time inversion is operator 1.
        EXPECT_EQ(io_test::operator_line(s.mgp, 1), "1 0 0 0 1 0 0 0 1 0 0 0 1") << f.name;
    }
    // The map has one key for each magnetic type met, so four keys mean that the fixtures cover
    // four different types; the counts stored under the keys are not looked at.
    EXPECT_EQ(types.size(), 4u);
}

// The path is read, write, read again. The second reading is held against the generator's values
// and not just against the first reading, so an error that reader and writer share would still
// show. The files stay in the folder for one common run of the independent readers at the end.
TEST(McifSpglibFiles, WhatTheWriterWritesReadsBackTheSameAndPassesTheReaders) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    const std::vector<mcif_expected_file> files = mcif_expected();
    std::vector<std::string> written;
    for (const mcif_expected_file& f : files) {
        const mcif_structure s = mcif_read(mcif_dir / (f.name + ".mcif"));
        // Without this stop a failed read would pass a half-filled structure to the writer, and
        // the fault would appear to be the writer's.
        ASSERT_FALSE(iof::err_form) << f.name << ": " << iof::err_form_mess.trimmed();
        const std::filesystem::path p = mcif_write(s, dir, f.name + "_out.mcif");
        ASSERT_FALSE(iof::err_form) << f.name << ": " << iof::err_form_mess.trimmed();
        // The independent readers are given the folder and bare file names, so the folder is left
        // off here.
        written.push_back(p.filename().string());
        const mcif_structure back = mcif_read(p);
        mcif_check(back, f, f.name + " written and read back");
        // Labels, symbols, displacement values and constraints come back too.
        for (long i = 1; i <= s.atoms.natoms; ++i) {
            const iof::atom_type& a = s.atoms.atoms(i);
            // Atoms are paired by label and not by position, which leaves the order of the written
            // rows free but needs labels that are unique within a file.
            const iof::atom_type* b = mcif_atom(back, a.label.trimmed());
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->scatt_symbol.trimmed(), a.scatt_symbol.trimmed()) << f.name;
            EXPECT_EQ(b->chem_symbol.trimmed(), a.chem_symbol.trimmed()) << f.name;
            EXPECT_EQ(b->thermal_kind.trimmed(), a.thermal_kind.trimmed()) << f.name;
            EXPECT_NEAR(b->biso, a.biso, 1e-3) << f.name;
            for (long k = 1; k <= 6; ++k) EXPECT_NEAR(b->u(k), a.u(k), 1e-6) << f.name;
            EXPECT_EQ(b->info.trimmed(), a.info.trimmed()) << f.name;
        }
    }
    // The readers run once for the whole list, after the loop, on what is still in the scoped
    // folder; the folder object therefore has to outlive this call.
    const cif_readers::outcome r = cif_readers::check(dir, written);
    ASSERT_TRUE(r.passed) << r.text();
    // Skipping returns from the test, so it comes after the round trip, which needs no outside
    // reader, and after the check for a real failure. Put earlier, it would hide both.
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    // Three "ok" lines are due for each file, 3 * 32 = 96 in all. The count catches a reader that
    // silently passed over a file, which r.passed alone might not show.
    EXPECT_EQ(r.tagged("ok").size(), 3 * written.size()) << r.text();
}

// ---- single items --------------------------------------------------------------------------------

// A minimal file: the items given, the operators of P-1 and one atom.
std::string mcif_minimal(const std::string& items, const std::string& tail = "") {
    return "data_test\n" + items +
           "_cell_length_a 10.2345(7)\n_cell_length_b 5\n_cell_length_c 6\n"
           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
           "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
           "1 x,y,z,+1\n2 -x,-y,-z,+1\n"
           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "Mn1 0.1 0.2 0.3\n" +
           tail;
}

// Unless a name is given, each call writes over t.mcif. After the call the file still holds the
// last text, and the cell tests below read it a second time from there.
mcif_structure mcif_text(const std::filesystem::path& dir, const std::string& text, const std::string& name = "t.mcif") {
    krsl_test::spit(dir / name, text);
    return mcif_read(dir / name);
}

// Each case spells the names of its items differently (dots, underscores, an older prefix) and
// quotes its values differently. An apostrophe inside an unquoted symbol, as in Pnma', belongs to
// the value and must not be taken for a closing quote.
TEST(McifItems, QuotedAndUnquotedValuesKeepAllTheirCharacters) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    struct item_case {
        std::string items;
        std::string parent, bns;
        bool standard;
    };
    // The parent symbol keeps its blanks, "P n m a", while the BNS symbol loses them: 'P_c 21/c'
    // is expected back as P_c21/c.
    const item_case cases[] = {
        {"_parent_space_group.name_H-M 'P n m a'\n_space_group_magn.name_BNS 'P_c 21/c'\n"
         "_magnetic_space_group_standard_setting 'yes'\n",
         "P n m a", "P_c21/c", true},
        {"_parent_space_group.name_H-M Pnma\n_magnetic_space_group_bns_name Pnma'\n"
         "_magnetic_space_group_standard_setting yes\n",
         "Pnma", "Pnma'", true},
        {"_parent_space_group_name_H-M \"C 2/c\"\n_space_group.magn_name_BNS C2'/c'\n"
         "_magnetic_space_group.standard_setting no\n",
         "C 2/c", "C2'/c'", false},
    };
    for (const item_case& c : cases) {
        const mcif_structure s = mcif_text(dir, mcif_minimal(c.items));
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.mgp.parent_symbol.trimmed(), c.parent);
        EXPECT_EQ(s.mgp.bns_symbol.trimmed(), c.bns);
        EXPECT_EQ(s.mgp.is_standard_setting, c.standard) << c.items;
    }
    // The UNI name in either case, the cell with its deviation, a TAB as a blank.
    const mcif_structure s = mcif_text(dir, mcif_minimal("_space_group_magn.name_uni\t\"P 1 -1'\"\n_parent_space_group.IT_number 2\n"));
    // The double quotes protect the apostrophe at the end, and the blanks are dropped as for the
    // BNS symbol: "P 1 -1'" becomes P1-1'.
    EXPECT_EQ(s.mgp.unified_symbol.trimmed(), "P1-1'");
    EXPECT_EQ(s.mgp.parent_number, 2);
    EXPECT_NEAR(s.cell.cell_par(1), 10.2345f, 1e-5);
    // The figure in brackets counts units of the last decimal given: 10.2345(7) has four decimals,
    // so the deviation is 7 * 0.0001 = 0.0007.
    EXPECT_NEAR(s.cell.cell_sig(1), 0.0007f, 1e-7);
}

// Works in three steps: faults of items and operators with their fixed messages, faults of the
// cell, whose messages also carry file and line, and at last a file that does not exist.
TEST(McifItems, BadValuesAndMissingPartsAreRefused) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    struct bad_case {
        std::string text, message;
    };
    // Each message is only the beginning of what is expected, because some go on with the file or
    // the line at fault. In the second case the cell itself is complete; the fault lies in the
    // extra item after the atom row, where a letter o stands for a digit.
    const bad_case cases[] = {
        {mcif_minimal("_parent_space_group.IT_number two\n"), " Error reading the number of the parent space group"},
        {mcif_minimal("", "_magnetic_cell_angle_beta 9o.5\n"), " Error reading the magnetic unit cell parameter 'beta' -> "},
        {"data_a\n_cell_length_a 5\n", " No symmetry operators have been provided in the MCIF file "},
        {"", " No symmetry operators have been provided in the MCIF file "},
        {"data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+2\n",
         " Error reading the time inversion in line: 1 x,y,z,+2"},
        {"data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 -x,-y,-z,+1\n",
         "The identity operator is not provided in the mCIF file"},
    };
    for (const bad_case& c : cases) {
        // The structure is thrown away on purpose: after a refusal only the flag and the message
        // count.
        mcif_text(dir, c.text);
        EXPECT_TRUE(iof::err_form) << c.text;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        // trimmed() leaves the blank at the front of a message in place, which is why the expected
        // texts begin with one.
        EXPECT_EQ(iof::err_form_mess.trimmed().rfind(c.message, 0), 0u) << iof::err_form_mess.trimmed();
    }
    // The faults of the cell name the file and the line: before, then the
    // path of t.mcif whole or, when the message would pass its 150
    // characters, "..." and the end of the path (its name kept), then
    // ": Line 2: the cell items begin here" (or the line of a value that is
    // not a number).  They named the line alone.
    const std::string path = (dir / "t.mcif").string();
    const std::string cell_begins = ": Line 2: the cell items begin here";
    // Splits the message into before, the file part and where, and then judges the file part. An
    // ASSERT in a lambda leaves the lambda only. The lambda reads the global message, so it must
    // be called before the next read.
    auto expect_cell_fault = [&](const std::string& before, const std::string& where) {
        const std::string got = iof::err_form_mess.trimmed();
        // Guards the subtraction below: the sizes are unsigned, and a message shorter than its two
        // fixed parts would wrap round to a huge length.
        ASSERT_GE(got.size(), before.size() + where.size()) << got;
        EXPECT_LE(got.size(), ktr::message_length) << got;
        EXPECT_EQ(got.substr(0, before.size()), before) << got;
        EXPECT_EQ(got.substr(got.size() - where.size()), where) << got;
        const std::string file = got.substr(before.size(), got.size() - before.size() - where.size());
        if (file != path) {
            // If the path was cut, the rest after "..." must be the end of the path. With a path
            // of 120 characters and a file part of 60, the last 57 must agree, path.substr(63).
            // The whole message must then have exactly the greatest length, so no more of the path
            // was dropped than needed.
            ASSERT_EQ(file.substr(0, 3), "...") << got;
            EXPECT_EQ(path.substr(path.size() - (file.size() - 3)), file.substr(3)) << got;
            EXPECT_EQ(got.size(), ktr::message_length) << got;
        }
        // Whether the path was cut or not, the name of the file must have survived.
        EXPECT_NE(file.find("t.mcif"), std::string::npos) << got;
    };
    // A cell parameter that is not a number names the file and its own line
    // (line 6 of the file: the angle beta).
    {
        std::string text = mcif_minimal("");
        const std::string from = "_cell_angle_beta 90\n";
        text.replace(text.find(from), from.size(), "_cell_angle_beta 9o.5\n");
        mcif_text(dir, text);
        EXPECT_TRUE(iof::err_form) << text;
        expect_cell_fault(" Error reading the magnetic unit cell parameter 'beta' -> ", ": Line 6: not a number: 9o.5");
    }
    // A cell given in part (it built a cell of NaN) names the first item
    // missing, the file and the line where the cell begins.
    struct partial_cell {
        std::string drop, item;
    };
    for (const partial_cell& c : {partial_cell{"_cell_length_b 5\n", "_cell_length_b"},
                                  partial_cell{"_cell_angle_gamma 90\n", "_cell_angle_gamma"}}) {
        std::string text = mcif_minimal("");
        const std::size_t at = text.find(c.drop);
        // erase with npos would throw, and a pattern that no longer matches the minimal file
        // should be reported as a failed test instead.
        ASSERT_NE(at, std::string::npos);
        text.erase(at, c.drop.size());
        const mcif_structure s = mcif_text(dir, text);
        EXPECT_TRUE(iof::err_form) << text;
        expect_cell_fault(" Error reading the magnetic unit cell: the item " + c.item + " is missing -> ", cell_begins);
        // A refused cell must not leave the group claiming a magnetic cell, since that flag tells
        // later code that the cell can be used.
        EXPECT_FALSE(s.mgp.has_magnetic_cell);
        // Lines held in memory are named by the name they are given, whole
        // when it fits.
        iof::file_list_type list;
        // t.mcif still holds the faulty text from the call above. It is loaded as lines and read
        // through the overload that takes lines, their count and a name, so the message must show
        // the given name and not the path.
        iof::file_to_filelist(path, list);
        ASSERT_GT(list.nlines, 0);
        mcif_structure m;
        iof::readn_set_magnetic_structure_mcif(list.line, list.nlines, "short.mcif", m.cell, m.mgp, m.atoms);
        EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the magnetic unit cell: the item " + c.item +
                                                    " is missing -> short.mcif: Line 2: the cell items begin here");
    }
    // A cell whose six numbers make no cell (an edge of 0 or negative, angles
    // that close none, a volume beyond single precision) is refused with the
    // file and the line where the cell begins; it left the new edges beside the metrics
    // the record held (a negative edge: a cell of negative volume).
    struct impossible_cell {
        std::string from, to;
    };
    // Three angles of 130 degrees add up to 390, more than the 360 that three directions in space
    // can reach. In the last case the volume is near 10.2345 * 1e20 * 1e20, about 1e41, beyond the
    // 3.4e38 that single precision holds.
    const impossible_cell impossible[] = {
        {"_cell_length_b 5\n", "_cell_length_b 0\n"},
        {"_cell_length_b 5\n", "_cell_length_b -5\n"},
        {"_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n",
         "_cell_angle_alpha 130\n_cell_angle_beta 130\n_cell_angle_gamma 130\n"},
        {"_cell_length_b 5\n_cell_length_c 6\n", "_cell_length_b 1e20\n_cell_length_c 1e20\n"},
    };
    for (const impossible_cell& c : impossible) {
        std::string text = mcif_minimal("");
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        const mcif_structure s = mcif_text(dir, text);
        EXPECT_TRUE(iof::err_form) << text;
        expect_cell_fault(" Error reading the magnetic unit cell: its parameters make no cell (Bad cell parameters) -> ",
                          cell_begins);
        EXPECT_FALSE(s.mgp.has_magnetic_cell);
    }
    // A missing file gives the same message.
    mcif_read(dir / "absent.mcif");
    // A file that cannot be opened ends in the same message as an empty one, as neither gives an
    // operator.
    EXPECT_EQ(iof::err_form_mess.trimmed().rfind(" No symmetry operators have been provided", 0), 0u);
}

// ---- loops ---------------------------------------------------------------------------------------

TEST(McifLoops, RowsEndAtTheNextLoopOrNameAndCommentsAreNoRows) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // One text with several ways for a loop to end: the operators at the next loop_, with a
    // comment line between their rows; the atoms at a plain name with no loop_ before it; the
    // moments at a new data_ block. The cell comes after the atoms, so the order of the parts must
    // not matter either.
    const std::string text =
        "data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
        "1 x,y,z,+1\n# a comment among the rows\n2 -x,-y,-z,+1\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Mn1 0.1 0.2 0.3\nMn2 0.4 0.5 0.6\n_cell_length_a 4.5\n_cell_length_b 4.5\n_cell_length_c 4.5\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
        "_atom_site_moment.crystalaxis_z\nMn2 1 2 3\ndata_next\n";
    const mcif_structure s = mcif_text(dir, text);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.mgp.multiplicity, 2);
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_NEAR(s.cell.cell_par(1), 4.5f, 1e-6);
    // The only moment row names Mn2, so it must go to atom 2 although it is the first row of its
    // loop.
    EXPECT_NEAR(s.atoms.atoms(2).moment_xyz(3), 3.0f, 1e-6);
    // Without a magnitude column, 99 is stored as the mark of a magnetic atom, and an atom without
    // a moment row stays at 0. These are stored marks and not computed values, hence the exact
    // comparison.
    EXPECT_EQ(s.atoms.atoms(2).moment, 99.0f);
    EXPECT_EQ(s.atoms.atoms(1).moment, 0.0f);
}

TEST(McifLoops, ALoopLongerThanItsTableIsRefused) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    std::string kv = "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_kxkykz\n";
    // 31 rows, one more than the table of 30 can hold: the smallest loop that has to be refused.
    for (int k = 1; k <= 31; ++k) kv += "k" + std::to_string(k) + " [0,0,1/2]\n";
    mcif_text(dir, mcif_minimal("", kv));
    ASSERT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("holds more rows than the limit 30"), std::string::npos)
        << iof::err_form_mess.trimmed();
    // Built by hand, because mcif_minimal already has an atom loop of its own. The 385 rows added
    // below are again one more than the limit, 384.
    std::string atoms = "data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+1\n"
                        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int k = 1; k <= 385; ++k) atoms += "A" + std::to_string(k) + " 0.1 0.2 0.3\n";
    mcif_text(dir, atoms);
    ASSERT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("atom-site loop of"), std::string::npos) << iof::err_form_mess.trimmed();
    EXPECT_NE(iof::err_form_mess.trimmed().find("limit 384"), std::string::npos) << iof::err_form_mess.trimmed();
}

TEST(McifLoops, ColumnsAreFoundByNameWhateverTheOtherNames) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // A name the reader does not use between y and z, and the multiplicity
    // and Wyckoff columns.
    const mcif_structure s = mcif_text(
        dir, "data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
             "1 x,y,z,+1\n2 -x,-y,-z,+1\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_adp_type\n"
             "_atom_site_fract_z\n_atom_site_symmetry_multiplicity\n_atom_site_Wyckoff_symbol\n_atom_site_B_iso_or_equiv\n"
             "Mn1 0.0 0.5 Uiso 0.5 1 f 0.78957\nO2- 0.1 0.2 Uiso 0.3 2 i 1.0\n");
    // The atom loop read here has a name between y and z that the reader does not use. Columns
    // counted by position would take the word Uiso for z, so the right z values show that each
    // column is found by its name.
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_NEAR(s.atoms.atoms(1).x(3), 0.5f, 1e-6);
    EXPECT_EQ(s.atoms.atoms(1).wyckoff.trimmed(), "f");
    EXPECT_NEAR(s.atoms.atoms(1).occ, 0.5f, 1e-6);   // 1 * 1 / 2
    // B is turned into U by dividing by 8 pi^2, about 78.957: 0.78957 / 78.957 = 0.01.
    EXPECT_NEAR(s.atoms.atoms(1).u_eq, 0.01f, 1e-6);
    // With no type column the element is taken from the label: Mn1 loses its number and O2- its
    // number and charge.
    EXPECT_EQ(s.atoms.atoms(1).chem_symbol.trimmed(), "Mn");
    EXPECT_EQ(s.atoms.atoms(2).chem_symbol.trimmed(), "O");
    // Without x the loop is refused.
    mcif_text(dir, "data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
                   "1 x,y,z,+1\nloop_\n_atom_site_label\n_atom_site_fract_y\n_atom_site_fract_z\nMn1 0 0\n");
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the asymmetric unit of atoms");
}

TEST(McifLoops, ALoopWithoutTheColumnsItsFirstNameCallsForIsRefused) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // loop is appended to a minimal file that reads well by itself, so the refusal can only come
    // from the loop; message is the full text expected.
    struct header_case {
        std::string loop, message;
    };
    // Each loop follows a readable file; without its required columns it
    // would otherwise be passed over (a centring loop so lost leaves a
    // primitive group where the file gave a centred one).
    const header_case cases[] = {
        {"loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.description\n1 a\n2 b\n",
         " Error reading the _space_group_symop_magn_centering.xyz loop"},
        {"loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_name\n1 a\n2 b\n",
         " Error reading the _space_group_symop_magn_centering loop"},
        {"loop_\n_magnetic_space_group_symop_id\n_magnetic_space_group_symop_name\n1 a\n",
         " Error reading the _magnetic_space_group_symop_operation loop"},
        {"loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.name\n1 a\n",
         " Error reading the _space_group_symop_magn_operation loop"},
        {"loop_\n_space_group_symop.magn_id\n_space_group_symop.magn_name\n1 a\n",
         " Error reading the _space_group_symop_magn_operation loop"},
        {"loop_\n_space_group_symop_magn_id\n_space_group_symop_magn_name\n1 a\n",
         " Error reading the _space_group_symop.magn_operation loop"},
        {"loop_\n_space_group_magn_transforms.id\n_space_group_magn_transforms.Pp_abc\n1 a,b,c;0,0,0\n",
         " Error reading _space_group_magn_transforms in loop"},
        {"loop_\n_magnetic_atom_site_moment_symmetry_constraints_label\n_atom_site_moment_symmform\nMn1 mx,my,mz\n",
         " Error reading the magnetic_atom_site_moment_symmetry_constraints loop"},
    };
    for (const header_case& c : cases) {
        mcif_text(dir, mcif_minimal("", c.loop));
        EXPECT_TRUE(iof::err_form) << c.loop;
        // Compared in full, since the message tells the reader's branches apart. The name in it is
        // the reader's own name for the loop and need not be spelled as in the file:
        // _space_group_symop.magn_id is reported under _space_group_symop_magn_operation.
        EXPECT_EQ(iof::err_form_mess.trimmed(), c.message) << c.loop;
    }
    // With their columns the same loops are read.
    const mcif_structure s = mcif_text(
        dir, mcif_minimal("", "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n"
                              "1 x,y,z,+1\n2 x+1/2,y+1/2,z,+1\n"
                              "loop_\n_space_group_magn_transforms.id\n_space_group_magn_transforms.Pp_abc\n"
                              "_space_group_magn_transforms.source\n1 a,b,c;1/4,0,0 BNS\n"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // The two operators of P-1 times two centring rows, 2 * 2 = 4. The identity row counts as a
    // centring, hence a centring_count of 2 and not 1.
    EXPECT_EQ(s.mgp.multiplicity, 4);
    EXPECT_EQ(s.mgp.centring_count, 2);
    // Only the transformation itself is kept; the source in the next column, BNS, must not run
    // into it.
    EXPECT_EQ(s.mgp.to_standard.trimmed(), "a,b,c;1/4,0,0");
}

// ---- operators, representations and propagation vectors ----------------------------------------

TEST(McifOperators, RowsCentringsRepresentationsAndVectors) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // P 2/m with the anti-centring x+1/2,y+1/2,z (C_a lattice) given as a centring row.
    const mcif_structure s = mcif_text(
        dir, "data_a\nloop_\n_space_group_symop.magn_operation_id\n_space_group_symop.magn_operation_xyz\n"
             "_space_group_symop.magn_operation_mxmymz\n"
             "1 x,y,z,+1 mx,my,mz\n2 -x,y,-z,1 .\n3 -x,-y,-z,+1 mx,my,mz\n4 x,-y,z,+1 -mx,my,-mz\n"
             "loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_xyz\n"
             "_space_group_symop.magn_centering_mxmymz\n1 x,y,z,+1 mx,my,mz\n2 x+1/2,y+1/2,z,-1 -mx,-my,-mz\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nMn1 0 0 0\n"
             "loop_\n_irrep_id\n_irrep_dimension\n_small_irrep_dimension\n_irrep_direction_type\n_irrep_action\n"
             "_irrep_modes_number\n_irrep_presence\nmY1 2 1 (a,0) primary 3 yes\n"
             "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_kx\n"
             "_magnetic_propagation_vector_ky\n_magnetic_propagation_vector_kz\nk1 1/2 0.5 0\n");
    // In the text read here, row 2 writes the time inversion as 1 without a sign and has "." for
    // its moment part. The reader has to accept both, and the moment operator of that row cannot
    // be copied from its text.
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // Four operators times the identity and the anti-centring give 8. The counts below account for
    // them again: 2 reduced operators, 1 centring and 1 anti-translation, doubled by the inversion
    // at the origin, 2 * (1 + 1) * 2 = 8.
    EXPECT_EQ(s.mgp.multiplicity, 8);
    EXPECT_EQ(s.mgp.magnetic_type, 4);
    EXPECT_EQ(s.mgp.anti_translation_count, 1);
    EXPECT_EQ(s.mgp.centring_count, 1);
    EXPECT_EQ(s.mgp.centring_code, 2);
    EXPECT_EQ(s.mgp.reduced_count, 2);
    EXPECT_TRUE(io_test::moments_follow_phases(s.mgp));
    // The block of the anti-translation: translation added, time inversion.
    std::set<std::string> ops = io_test::operator_set(s.mgp);
    // Row 2, -x,y,-z, joined with the anti-centring: the rotation stays, (1/2, 1/2, 0) is added
    // and the time inversion turns to -1. The next line is the same for row 4.
    EXPECT_EQ(ops.count("-1 0 0 0 1 0 0 0 -1 1/2 1/2 0 -1"), 1u);
    EXPECT_EQ(ops.count("1 0 0 0 -1 0 0 0 1 1/2 1/2 0 -1"), 1u);
    EXPECT_EQ(s.mgp.operator_symbols(1).trimmed(), "x,y,z");
    EXPECT_EQ(s.mgp.moment_operator_symbols(1).trimmed(), "mx,my,mz");
    EXPECT_EQ(s.atoms.atoms(1).mult, 2);  // the origin: 8 operators, stabiliser 2/m (4 with the anti-translation pair)
    ASSERT_EQ(s.mgp.irrep_count, 1);
    EXPECT_EQ(s.mgp.irrep_id(1).trimmed(), "mY1");
    EXPECT_EQ(s.mgp.irrep_dimension(1), 2);
    EXPECT_EQ(s.mgp.small_irrep_dimension(1), 1);
    EXPECT_EQ(s.mgp.irrep_direction_type(1).trimmed(), "(a,0)");
    EXPECT_EQ(s.mgp.irrep_action(1).trimmed(), "primary");
    EXPECT_EQ(s.mgp.irrep_modes_number(1), 3);
    ASSERT_EQ(s.mgp.kvector_count, 1);
    // The file writes this component as the fraction 1/2 and the next one as the decimal 0.5; both
    // must give the same number.
    EXPECT_NEAR(s.mgp.kvectors(1, 1), 0.5f, 1e-6);
    EXPECT_NEAR(s.mgp.kvectors(2, 1), 0.5f, 1e-6);
    // Three component columns, whatever the names after "_magnetic_propagation_vector".
    const mcif_structure k3 = mcif_text(
        dir, mcif_minimal("", "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_k1\n"
                              "_magnetic_propagation_vector_k2\n_magnetic_propagation_vector_k3\nk1 1/2 0 -0.25\n"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(k3.mgp.kvector_count, 1);
    EXPECT_NEAR(k3.mgp.kvectors(1, 1), 0.5f, 1e-6);
    EXPECT_NEAR(k3.mgp.kvectors(2, 1), 0.0f, 1e-6);
    EXPECT_NEAR(k3.mgp.kvectors(3, 1), -0.25f, 1e-6);
    mcif_text(dir, mcif_minimal("", "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_k1\n"
                                    "_magnetic_propagation_vector_k2\nk1 1/2 0\n"));
    // Two component columns are one too few. The loop is refused and the missing component is not
    // filled in with zero.
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the propagation vector loop");
    // A placeholder representation row gives none.
    const mcif_structure p = mcif_text(dir, mcif_minimal("", "loop_\n_irrep_id\n_irrep_dimension\n? ?\n"));
    // This read follows a refused one, so it also shows that the flag does not stay set from one
    // file to the next.
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(p.mgp.irrep_count, 0);
}

TEST(McifOperators, TheOlderCentringLoopIsEchoedOnStandardOutput) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // said lists the lines due on standard output, in order. It is empty for the newer spelling of
    // the loop, which is read without any echo.
    struct echo_case {
        std::string loop;
        std::vector<std::string> said;
    };
    const echo_case cases[] = {
        {"loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_xyz\n"
         "_space_group_symop.magn_centering_mxmymz\n1 x,y,z,+1 mx,my,mz\n2 x+1/2,y+1/2,z,+1 mx,my,mz\n",
         {"  1  1 x,y,z,+1 mx,my,mz", "  2  2 x+1/2,y+1/2,z,+1 mx,my,mz"}},
        // Without the moment column and with one row: the operators are decoded as listed.
        {"loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_xyz\n1 x,y,z,+1\n",
         {"  1  1 x,y,z,+1", "  Decoding symmetry operators 1"}},
        {"loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n1 x,y,z,+1\n"
         "2 x+1/2,y+1/2,z,+1\n",
         {}},
    };
    for (const echo_case& c : cases) {
        krsl_test::spit(dir / "e.mcif", mcif_minimal("", c.loop));
        // Started only now, after the file is written, so that nothing but the reader's output is
        // caught. It has to be collected before the first ASSERT: a return in between would leave
        // standard output redirected for the tests that follow.
        testing::internal::CaptureStdout();
        const mcif_structure s = mcif_read(dir / "e.mcif");
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_EQ(krsl_test::lines_of(said), c.said) << c.loop;
        // The two operators of P-1, doubled when the loop has the row with x+1/2: 2 for the case
        // with the identity row alone, 4 for the other two.
        EXPECT_EQ(s.mgp.multiplicity, 2 * static_cast<int>(c.loop.find("x+1/2") == std::string::npos ? 1 : 2));
    }
}

// ---- the clean-up of operator lists --------------------------------------------------------------

// A group record holding the operators given as "x,y,z,+1" texts, moments det(R) R t.
symm::magnetic_space_group_type mcif_group(const std::vector<std::string>& ops) {
    // Only the operator tables and the multiplicity are filled. The type, the centrings and the
    // reduced set are left for cleanup_symmetry_operators to find, which is what the tests want to
    // see.
    symm::magnetic_space_group_type g;
    const int n = static_cast<int>(ops.size());
    g.multiplicity = n;
    g.operators.allocate(1, n);
    g.moment_operators.allocate(1, n);
    g.operator_symbols.allocate(1, n);
    g.moment_operator_symbols.allocate(1, n);
    for (int k = 1; k <= n; ++k) {
        const std::string& t = ops[static_cast<std::size_t>(k - 1)];
        // The last comma divides the operator from its time inversion: "x,-y,z,-1" gives "x,-y,z"
        // and "-1". Anything but "-1" after it counts as +1, so a slip in a test text would pass
        // without notice.
        const std::size_t c = t.rfind(',');
        const int ti = t.substr(c + 1) == "-1" ? -1 : 1;
        krsl_math_3d::mat3_i rot;
        krsl_math_3d::vec3_sp tr;
        symm::read_xsym(t.substr(0, c), 1, rot, &tr);
        g.operators(k).rot = rot;
        g.operators(k).tr = tr;
        // A moment is an axial vector, so its matrix is the rotation times its determinant and the
        // time inversion. For x,-y,z,-1 that is -1 * -1 = 1, and the matrix stays diag(1, -1, 1).
        const int d = krsl_math_3d::determ_a_i(rot) * ti;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) g.moment_operators(k).rotation(i, j) = d * rot(i, j);
        g.moment_operators(k).phase = static_cast<float>(ti);
        g.operator_symbols(k) = t.substr(0, c);
        // A mark that is no valid moment text. The tests find mx,my,mz in its place after the
        // clean-up, which shows that the symbols were written anew.
        g.moment_operator_symbols(k) = "file";
    }
    return g;
}

TEST(McifCleanup, TheEdgeCasesOfOperatorLists) {
    io_test::scoped_err_form keep;
    // What one operator list must turn into. An error that is not empty is the full message of a
    // refusal, and the counts and the centre are then not looked at.
    struct cleanup_case {
        const char* what;
        std::vector<std::string> ops;
        int type, num_ops, centred, num_lat, num_alat;
        float centre[3];
        const char* error;
    };
    // An inversion -x+1/2 leaves x = 1/4 fixed, which gives the centres at 0.25. It then belongs
    // to the reduced set, and centring_code is 0. The grey group has its anti-translation with
    // zero shift, the bare time inversion. In the last case 2 operators times 2 centrings should
    // give 4 where only 3 are listed.
    const cleanup_case cases[] = {
        {"identity third", {"-x,-y,-z,+1", "x,-y,z,+1", "x,y,z,+1", "-x,y,-z,+1"}, 1, 2, 2, 1, 0, {0, 0, 0}, ""},
        {"no identity", {"-x,-y,-z,+1", "x,y,z,-1"}, 1, 0, 0, 0, 0, {0, 0, 0},
         "The identity operator is not provided in the mCIF file"},
        {"inversion off the origin", {"x,y,z,+1", "-x+1/2,-y+1/2,-z+1/2,+1"}, 1, 2, 0, 1, 0, {0.25f, 0.25f, 0.25f}, ""},
        {"anti-translation ahead of the inversion", {"-x+1/2,-y,-z,+1", "x,y,z,+1", "x+1/2,y,z,-1", "-x,-y,-z,-1"}, 4, 2, 0, 1, 1,
         {0.25f, 0, 0}, ""},
        {"centring and two anti-centrings",
         {"x,y,z,+1", "x+1/2,y+1/2,z+1/2,-1", "-x,-y,z,+1", "x,y,z+1/2,-1", "x+1/2,y+1/2,z,+1", "-x+1/2,-y+1/2,z+1/2,-1",
          "-x,-y,z+1/2,-1", "-x+1/2,-y+1/2,z,+1"},
         4, 2, 1, 2, 2, {0, 0, 0}, ""},
        {"time-inverted inversion", {"x,y,z,+1", "x,-y,z,-1", "-x,-y,-z,-1", "-x,y,-z,+1"}, 3, 4, 1, 1, 0, {0, 0, 0}, ""},
        {"grey group, 1' first", {"x,y,z,-1", "-x,-y,-z,-1", "x,y,z,+1", "-x,-y,-z,+1"}, 2, 1, 2, 1, 1, {0, 0, 0}, ""},
        {"one operator of a coset missing", {"x,y,z,+1", "-x,-y,z,+1", "x+1/2,y+1/2,z,+1"}, 1, 0, 0, 0, 0, {0, 0, 0},
         " Warning! Multip=   3 Calculated Multip:    4"},
    };
    for (const cleanup_case& c : cases) {
        // Built anew for each case, because the clean-up sorts and rewrites the record in place.
        symm::magnetic_space_group_type g = mcif_group(c.ops);
        // Cleared first, so that a fault left by the case before cannot be taken for one of this
        // case.
        iof::init_err_form();
        iof::cleanup_symmetry_operators(g);
        if (*c.error) {
            EXPECT_TRUE(iof::err_form) << c.what;
            EXPECT_EQ(iof::err_form_mess.trimmed(), c.error) << c.what;
            continue;
        }
        ASSERT_FALSE(iof::err_form) << c.what << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(g.magnetic_type, c.type) << c.what;
        EXPECT_EQ(g.reduced_count, c.num_ops) << c.what;
        EXPECT_EQ(g.centring_code, c.centred) << c.what;
        EXPECT_EQ(g.centring_count, c.num_lat) << c.what;
        EXPECT_EQ(g.anti_translation_count, c.num_alat) << c.what;
        for (long i = 1; i <= 3; ++i) EXPECT_NEAR(g.centre(i), c.centre[i - 1], 1e-6) << c.what;
        EXPECT_EQ(io_test::operator_line(g, 1), "1 0 0 0 1 0 0 0 1 0 0 0 1") << c.what;
        // The list is built a second time from the texts, as g itself was changed. The clean-up
        // may reorder the operators but must neither lose one nor bring in a new one.
        EXPECT_EQ(io_test::operator_set(g), io_test::operator_set(mcif_group(c.ops))) << c.what;
        EXPECT_TRUE(io_test::moments_follow_phases(g)) << c.what;
        EXPECT_EQ(g.moment_operator_symbols(1).trimmed(), "mx,my,mz") << c.what;
    }
    // A time-inverted inversion at the origin is operator 2.
    symm::magnetic_space_group_type ti = mcif_group(cases[5].ops);
    iof::cleanup_symmetry_operators(ti);
    ASSERT_FALSE(iof::err_form);
    // The inversion was third in the list given and has to move up to second place. Its
    // determinant and its time inversion are both -1 and cancel, so its moment text has the same
    // signs as its coordinates.
    EXPECT_EQ(io_test::operator_line(ti, 2), "-1 0 0 0 -1 0 0 0 -1 0 0 0 -1");
    EXPECT_EQ(ti.operator_symbols(2).trimmed(), "-x,-y,-z");
    EXPECT_EQ(ti.moment_operator_symbols(2).trimmed(), "-mx,-my,-mz");
    // The order of the final list: reduced set, anti-centring blocks (in
    // the order of the sort), then the centring block.
    symm::magnetic_space_group_type g = mcif_group(cases[4].ops);
    iof::cleanup_symmetry_operators(g);
    ASSERT_FALSE(iof::err_form);
    // The anti-translations are (0, 0, 1/2) and then (1/2, 1/2, 1/2), although the list names them
    // the other way round. One component of each is enough to tell them apart.
    EXPECT_EQ(io_test::fraction_text(g.anti_translations(3, 1)), "1/2");
    EXPECT_EQ(io_test::fraction_text(g.anti_translations(1, 2)), "1/2");
    // With 2 reduced operators the blocks begin at 1, 3, 5 and 7. Operator 3 is thus the identity
    // with the first anti-translation, and operator 7 the identity with the centring (1/2, 1/2, 0)
    // and no time inversion.
    EXPECT_EQ(io_test::operator_line(g, 3), "1 0 0 0 1 0 0 0 1 0 0 1/2 -1");
    EXPECT_EQ(io_test::operator_line(g, 7), "1 0 0 0 1 0 0 0 1 1/2 1/2 0 1");
}

// ---- moments, constraints, atom types ------------------------------------------------------------

TEST(McifAtoms, MomentsConstraintsAndTypesGoByWholeLabels) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // The labels are chosen to be confused: two long ones that differ only in their last
    // character, and Mn1 given twice. The constraint is written with blanks between its parts and
    // no commas.
    const std::string text =
        "data_a\nloop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+1\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
        "Fe1 Fe 0.25 0.25 0.25 0.0100(5) 1.0\nMn_long_label_1 Mn 0 0 0 0 1\nMn_long_label_2 Mn 0.5 0 0 0 1\n"
        "Mn1 Mn 0 0.5 0 0 1\nMn1 Mn 0 0 0.5 0 1\nO1 O 0.1 0.1 0.1 0 1\n"
        "loop_\n_magnetic_atom_site_moment_symmetry_constraints_label\n"
        "_atom_site_magnetic_moment_symmetry_constraints_mxmymz\nMn1 mx my 0\n"
        "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
        "_atom_site_moment.crystalaxis_z\n_atom_site_moment.magnitude\n"
        "Mn_long_label_2 1 2 3 3.7\nMn1 4 5 6 8.8\n"
        "loop_\n_atom_type_symbol\n_atom_type_symbol_magnetic_form\nMn MMN3\nO .\n";
    const mcif_structure s = mcif_text(dir, text);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 6);
    const auto& fe = s.atoms.atoms(1);
    EXPECT_EQ(fe.chem_symbol.trimmed(), "Fe");
    // B = 8 pi^2 U with 8 pi^2 about 78.957, so U = 0.0100(5) gives 0.78957. Its deviation of
    // 0.0005 is scaled in the same way to 0.039478.
    EXPECT_NEAR(fe.biso, 0.78957f, 1e-5);
    EXPECT_NEAR(fe.biso_sigma, 0.039478f, 1e-6);
    EXPECT_EQ(fe.u_kind.trimmed(), "u_ij");
    // Labels of more than ten characters find their own moments only.
    EXPECT_EQ(s.atoms.atoms(2).moment_xyz(1), 0.0f);
    EXPECT_EQ(s.atoms.atoms(3).moment_xyz(3), 3.0f);
    EXPECT_NEAR(s.atoms.atoms(3).moment, 99.0f, 1e-6);  // the atom-type row marks Mn magnetic
    // The constraint (no commas) acts on the first Mn1 only.
    EXPECT_EQ(s.atoms.atoms(4).moment_xyz(3), 0.0f);
    EXPECT_EQ(s.atoms.atoms(4).moment_xyz(2), 5.0f);
    EXPECT_EQ(s.atoms.atoms(5).moment_xyz(3), 6.0f);
    // The text kept with the atom has commas between its parts even though the file had blanks.
    EXPECT_EQ(s.atoms.atoms(4).info.trimmed(), "Mn1 mx,my,0");
    EXPECT_TRUE(s.mgp.has_moment_constraints);
    EXPECT_EQ(s.atoms.atoms(4).scatt_symbol.trimmed(), "MMN3");
    EXPECT_GT(s.atoms.atoms(4).ind(2), 0);
    // The "." of the atom-type row is stored as the scattering symbol as it stands, and unlike the
    // row for Mn it does not mark the atom magnetic.
    EXPECT_EQ(s.atoms.atoms(6).scatt_symbol.trimmed(), ".");
    EXPECT_EQ(s.atoms.atoms(6).moment, 0.0f);
    // A moment row with a value more than its header names.
    mcif_text(dir, mcif_minimal("", "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                                    "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nMn1 1 2 3\nMn1 1 2 3 4\n"));
    // The first moment row is good and the second has five values for four columns, so the message
    // must count to row 2.
    ASSERT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(),
              " Error reading magnetic moment #   2 -> The number of itemes expected for this line is not correct!, read: Mn1 1 2 3 4");
    // Rows that all carry one value more (or one more and one fewer) still
    // add up to whole rows of the header: each row line is counted.
    const std::string header = "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                               "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n";
    // The totals do fit the header: four rows of 5 values make 20, as five rows of 4 would, and 5
    // + 3 = 8 makes two rows. A reader that only counted the values of the loop would accept both
    // texts and shift the numbers from row to row.
    const std::string rows[] = {"Mn1 1 2 3 4\nMn1 1 2 3 4\nMn1 1 2 3 4\nMn1 1 2 3 4\n", "Mn1 1 2 3 4\nMn1 1 2\n"};
    for (const std::string& r : rows) {
        mcif_text(dir, mcif_minimal("", header + r));
        ASSERT_TRUE(iof::err_form) << r;
        EXPECT_EQ(iof::err_form_mess.trimmed(),
                  " Error reading magnetic moment #   1 -> The number of itemes expected for this line is not correct!, read: Mn1 1 2 3 4")
            << r;
    }
    // The older moment loop with the older names of the components.
    const mcif_structure old = mcif_text(
        dir, mcif_minimal("", "loop_\n_magnetic_atom_site_moment_label\n_magnetic_atom_site_moment_crystalaxis_x\n"
                              "_magnetic_atom_site_moment_crystalaxis_y\n_magnetic_atom_site_moment_crystalaxis_z\n"
                              "Mn1 1.5 -2 0.25\n"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(old.atoms.atoms(1).moment_xyz(1), 1.5f);
    EXPECT_EQ(old.atoms.atoms(1).moment_xyz(2), -2.0f);
    EXPECT_EQ(old.atoms.atoms(1).moment_xyz(3), 0.25f);
    // A magnitude not given ("?") marks the atom magnetic like a loop
    // without the column, so that the writer keeps its moment.
    mcif_structure q = mcif_text(dir, mcif_minimal("", header + "_atom_site_moment.magnitude\nMn1 1 2 3 ?\n"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(q.atoms.atoms(1).moment, 99.0f);
    // The round trip shows why the mark matters: had the "?" left the magnitude at zero, the
    // writer could have taken the atom as not magnetic and its moment would be missing from the
    // file.
    mcif_write(q, dir, "q.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const mcif_structure back = mcif_read(dir / "q.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_NEAR(back.atoms.atoms(1).moment_xyz(3), 3.0f, 1e-6);
}

// ---- the writer ----------------------------------------------------------------------------------

std::vector<std::string> mcif_lines(const std::filesystem::path& p) { return krsl_test::lines_of(krsl_test::slurp(p)); }

TEST(McifWriter, NamedBlockWholeLabelsSeparatedFieldsAndNoEmptyLoop) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    mcif_structure s = mcif_read(mcif_dir / "g564.mcif");
    ASSERT_FALSE(iof::err_form);
    // A label of 20 characters, longer than a short fixed column would hold. Below it is looked
    // for with a blank after it, so that a label cut short or run into the next field is noticed.
    s.atoms.atoms(1).label = "Fe_with_a_long_label";
    s.atoms.atoms(1).x(1) = -0.123456f;
    s.atoms.atoms(1).x_sigma(1) = 0.000012f;
    // A count of -1 stands for representations that are not known. The writer must then give one
    // row of question marks, one for each of its six columns, and not a loop header without rows.
    s.mgp.irrep_count = -1;
    mcif_write(s, dir, "w.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = mcif_lines(dir / "w.mcif");
    bool block = false, irrep_placeholder = false;
    int long_labels = 0;
    for (const std::string& l : lines) {
        block = block || l == "data_mcif_63.466";
        irrep_placeholder = irrep_placeholder || l == " ?  ?  ?  ?  ?  ?";
        if (l.find("Fe_with_a_long_label ") != std::string::npos) ++long_labels;
    }
    EXPECT_TRUE(block);
    EXPECT_TRUE(irrep_placeholder);
    EXPECT_EQ(long_labels, 3);  // site, anisotropic and moment rows
    const mcif_structure back = mcif_read(dir / "w.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // Six decimals have to survive the file, and the deviation written with the coordinate must
    // not disturb the value.
    EXPECT_NEAR(back.atoms.atoms(1).x(1), -0.123456f, 1e-6);
    EXPECT_NEAR(back.atoms.atoms(1).moment_xyz(1), 1.25f, 1e-6);
    const cif_readers::outcome r = cif_readers::check(dir, {"w.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// A group in a changed setting holds "-> det: ..." after its
// transformations; the written (P,p) items carry the transformation alone,
// and the reader gives back what the items hold.
TEST(McifWriter, TransformationsOfAChangedSettingAreWrittenAsPpAbc) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    mcif_structure s = mcif_read(mcif_dir / "g564.mcif");
    ASSERT_FALSE(iof::err_form);
    iof::magnetic_space_group_type changed;
    krsl_crystallographic_symmetry::setting_change_maggroup("b,c,a;0,0,1/2", s.mgp, changed);
    // The symmetry library has an error flag of its own; iof::err_form would not show a failed
    // change of setting.
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << krsl_crystallographic_symmetry::err_symm_mess.trimmed();
    // A condition of the test: without the "-> det" text in the record there would be nothing for
    // the writer to leave out.
    ASSERT_NE(changed.to_standard.trimmed().find("-> det"), std::string::npos);
    // Set by hand so that the second transformation carries the same kind of tail as the first.
    changed.from_parent = "a,b,c;0,0,0 -> det:   1.0000";
    const std::string to_standard = krsl_crystallographic_symmetry::pp_abc_text(changed.to_standard.view());
    // The expected text comes from a library function, so it is checked by itself first: neither
    // the arrow nor a blank may be left in it, or the comparison further down would prove little.
    EXPECT_EQ(to_standard.find("->"), std::string::npos);
    EXPECT_EQ(to_standard.find(' '), std::string::npos) << to_standard;
    s.mgp = changed;
    mcif_write(s, dir, "setting.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    std::string from_item, to_item;
    for (const std::string& l : mcif_lines(dir / "setting.mcif")) {
        // Matched at the start of the line, with the rest kept for comparison. An item that was
        // not written leaves its string empty and fails the comparison below.
        if (l.rfind("_magnetic_space_group.transform_from_parent_Pp_abc", 0) == 0) from_item = l;
        if (l.rfind("_magnetic_space_group.transform_to_standard_Pp_abc", 0) == 0) to_item = l;
    }
    EXPECT_EQ(from_item, "_magnetic_space_group.transform_from_parent_Pp_abc  'a,b,c;0,0,0'");
    EXPECT_EQ(to_item, "_magnetic_space_group.transform_to_standard_Pp_abc  '" + to_standard + "'");
    const mcif_structure back = mcif_read(dir / "setting.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(back.mgp.to_standard.trimmed(), to_standard);
    EXPECT_EQ(back.mgp.from_parent.trimmed(), "a,b,c;0,0,0");
    EXPECT_EQ(io_test::operator_set(back.mgp), io_test::operator_set(changed));
    const cif_readers::outcome r = cif_readers::check(dir, {"setting.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

TEST(McifWriter, QuotedItemsAndFullIntegerFieldsStaySeparate) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    mcif_structure s = mcif_read(mcif_dir / "g564.mcif");
    ASSERT_FALSE(iof::err_form);
    // Fatal, because atom 2 is changed further down and has to exist.
    ASSERT_GE(s.atoms.natoms, 2);
    s.mgp.parent_symbol = "P n m a";
    s.mgp.from_parent = "a,b,c;0,0,0";
    s.mgp.to_standard = "b,c,a;1/4,0,0";
    // Integers that fill their four columns.
    s.mgp.irrep_count = 1;
    // The fixture may have filled these six tables already. They are released and given bounds 1
    // to 1 to match the new irrep_count; count and tables have to change together, since the
    // writer goes by the count.
    s.mgp.irrep_id.deallocate();
    s.mgp.irrep_dimension.deallocate();
    s.mgp.small_irrep_dimension.deallocate();
    s.mgp.irrep_direction_type.deallocate();
    s.mgp.irrep_action.deallocate();
    s.mgp.irrep_modes_number.deallocate();
    s.mgp.irrep_id.allocate(1, 1);
    s.mgp.irrep_dimension.allocate(1, 1, 0);
    s.mgp.small_irrep_dimension.allocate(1, 1, 0);
    s.mgp.irrep_direction_type.allocate(1, 1);
    s.mgp.irrep_action.allocate(1, 1);
    s.mgp.irrep_modes_number.allocate(1, 1, 0);
    s.mgp.irrep_id(1) = "mGM1";
    // Four digits beside four digits: without a blank between the columns 1024 and 2048 would run
    // together, and the row would read back with a column too few.
    s.mgp.irrep_dimension(1) = 1024;
    s.mgp.small_irrep_dimension(1) = 2048;
    s.mgp.irrep_direction_type(1) = "(a)";
    s.mgp.irrep_action(1) = "primary";
    s.mgp.irrep_modes_number(1) = 1234;
    // The same test for the atom rows. The occupancy of this atom is compared after the round trip
    // too, as the file value and the stored one differ by a factor that depends on the
    // multiplicity.
    s.atoms.atoms(2).mult = 1000;
    mcif_write(s, dir, "q.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = mcif_lines(dir / "q.mcif");
    int found = 0;
    for (const std::string& l : lines)
        found += l == "_parent_space_group.name_H-M  \"P n m a\"" ||
                 l == "_magnetic_space_group.transform_from_parent_Pp_abc  'a,b,c;0,0,0'" ||
                 l == "_magnetic_space_group.transform_to_standard_Pp_abc  'b,c,a;1/4,0,0'";
    // Each of the three lines must be there exactly once, quotes included. The lines are compared
    // whole, so a value that touched its name would not be counted.
    EXPECT_EQ(found, 3);
    const mcif_structure back = mcif_read(dir / "q.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(back.mgp.parent_symbol.trimmed(), "P n m a");
    EXPECT_EQ(back.mgp.from_parent.trimmed(), "a,b,c;0,0,0");
    EXPECT_EQ(back.mgp.to_standard.trimmed(), "b,c,a;1/4,0,0");
    ASSERT_EQ(back.mgp.irrep_count, 1);
    EXPECT_EQ(back.mgp.irrep_dimension(1), 1024);
    EXPECT_EQ(back.mgp.small_irrep_dimension(1), 2048);
    EXPECT_EQ(back.mgp.irrep_action(1).trimmed(), "primary");
    EXPECT_EQ(back.mgp.irrep_modes_number(1), 1234);
    EXPECT_EQ(back.atoms.atoms(2).mult, 1000);
    // Operator numbers beyond three digits are written whole.
    {
        // Works on a copy, since s is still needed unchanged for the comparison after this block.
        mcif_structure big = s;
        const int n = 1024;
        big.mgp.operators.deallocate();
        big.mgp.moment_operators.deallocate();
        big.mgp.operator_symbols.deallocate();
        big.mgp.moment_operator_symbols.deallocate();
        big.mgp.operators.allocate(1, n);
        big.mgp.moment_operators.allocate(1, n);
        big.mgp.operator_symbols.allocate(1, n);
        big.mgp.moment_operator_symbols.allocate(1, n);
        for (long k = 1; k <= n; ++k) {
            // Repeats the operators of s in turn to fill 1024 places: with m operators, k = m
            // gives j = m and k = m + 1 gives j = 1 again. The list is no longer a proper group,
            // so the file is only searched for its numbers and not read back.
            const long j = (k - 1) % s.mgp.multiplicity + 1;
            big.mgp.operators(k) = s.mgp.operators(j);
            big.mgp.moment_operators(k) = s.mgp.moment_operators(j);
            big.mgp.operator_symbols(k) = s.mgp.operator_symbols(j);
            big.mgp.moment_operator_symbols(k) = s.mgp.moment_operator_symbols(j);
        }
        // The writer goes by this count, so it must agree with the tables allocated above.
        big.mgp.multiplicity = n;
        mcif_write(big, dir, "big.mcif");
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        int numbered = 0;
        for (const std::string& l : mcif_lines(dir / "big.mcif"))
            numbered += l.rfind("999 ", 0) == 0 || l.rfind("1000 ", 0) == 0 || l.rfind("1024 ", 0) == 0;
        // 999 is the last number of three digits, 1000 the first of four and 1024 the last row.
        // Each must begin a line and be followed by a blank.
        EXPECT_EQ(numbered, 3);
    }
    EXPECT_NEAR(back.atoms.atoms(2).occ, s.atoms.atoms(2).occ, 1e-5);
    const cif_readers::outcome r = cif_readers::check(dir, {"q.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

TEST(McifWriter, DisplacementKindsAreConvertedOrRefused) {
    io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    mcif_structure s = mcif_read(mcif_dir / "g555.mcif");  // Fe1 anisotropic
    ASSERT_FALSE(iof::err_form);
    // A reference into s: what is changed through fe is what the two writes below put into their
    // files.
    iof::atom_type& fe = s.atoms.atoms(1);
    ASSERT_EQ(fe.thermal_kind.trimmed(), "aniso");
    // B_ij: U = B / (8 pi^2).
    for (long j = 1; j <= 6; ++j) fe.u(j) = 0.78957f * static_cast<float>(j);
    fe.u_kind = "b_ij";
    mcif_write(s, dir, "b.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    mcif_structure back = mcif_read(dir / "b.mcif");
    for (long j = 1; j <= 6; ++j) EXPECT_NEAR(back.atoms.atoms(1).u(j), 0.01f * static_cast<float>(j), 1e-6);
    // Betas with the magnetic cell.
    krsl_crystal_metrics::adp6 u;
    for (long j = 1; j <= 6; ++j) u(j) = 0.01f * static_cast<float>(j);
    // Betas depend on the reciprocal cell as well as on U, so they are made with the same cell
    // that the writer uses to turn them back.
    const krsl_crystal_metrics::adp6 beta = krsl_crystal_metrics::convert_u_betas(u, s.cell);
    for (long j = 1; j <= 6; ++j) fe.u(j) = beta(j);
    fe.u_kind = "beta";
    mcif_write(s, dir, "beta.mcif");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    back = mcif_read(dir / "beta.mcif");
    for (long j = 1; j <= 6; ++j) EXPECT_NEAR(back.atoms.atoms(1).u(j), u(j), 1e-5);
    {
        const cif_readers::outcome r = cif_readers::check(dir, {"b.mcif", "beta.mcif"});
        ASSERT_TRUE(r.passed) << r.text();
        // A message and no GTEST_SKIP here: skipping would leave the test before the refused cases
        // below, which need no outside reader.
        if (!r.skip_reason.empty()) std::cout << "[ skipped  ] the independent readers: " << r.skip_reason << "\n";
    }
    // Betas without a cell, an unknown kind, a multiplicity of 0: refused, nothing written.
    struct refused_case {
        // What is changed in a fresh copy of the fixture: the kind of the displacement values,
        // whether the group has a magnetic cell, and the multiplicity of atom 1. Each row breaks
        // one condition and leaves the other two in order.
        const char* what;
        const char* kind;
        bool magnetic_cell;
        int mult;
    };
    const refused_case cases[] = {{"beta without a cell", "beta", false, 8}, {"no kind", "none", true, 8},
                                  {"multiplicity 0", "u_ij", true, 0}};
    for (const refused_case& c : cases) {
        mcif_structure t = mcif_read(mcif_dir / "g555.mcif");
        t.atoms.atoms(1).u_kind = c.kind;
        t.atoms.atoms(1).mult = c.mult;
        t.mgp.has_magnetic_cell = c.magnetic_cell;
        mcif_write(t, dir, "refused.mcif");
        EXPECT_TRUE(iof::err_form) << c.what;
        // The file does exist, because mcif_write opens it before the writer runs. A size of 0
        // shows that the values are checked before the first line goes out, so no half-written
        // file is left.
        EXPECT_EQ(std::filesystem::file_size(dir / "refused.mcif"), 0u) << c.what;
    }
}

// ---- front ends ----------------------------------------------------------------------------------

TEST(McifFrontEnds, TheModeChoosesTheReader) {
    io_test::scoped_groups keep;
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    // A magnetic CIF named .cif read by mode, case ignored.
    std::filesystem::copy_file(mcif_dir / "g541.mcif", dir / "g541.cif");
    for (const char* mode : {"cif", "CIF", "Cif"}) {
        iof::crystal_cell_type cell;
        symm::magnetic_space_group_type mgp;
        iof::atom_list_type atoms;
        // The name ends in .cif and not in .mcif, so it is the mode alone that picks the reader
        // for the magnetic CIF.
        iof::readn_set_xtal_structure_magn((dir / "g541.cif").string(), cell, mgp, atoms, mode);
        ASSERT_FALSE(iof::err_form) << mode << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(mgp.multiplicity, 8) << mode;
        EXPECT_EQ(atoms.natoms, 2) << mode;
    }
    // A KRL file with a magnetic group: read as KRL for any other mode, and
    // the .cif file without a mode is read as KRL (and fails there).
    krsl_test::spit(dir / "m.krl", "Title test\nCELL 5.4321 6.1234 7.2345 90 90 90\nSHUB Pnma\n"
                                   "ATOM Fe1 MFE3 0.1 0.2 0.3 0.5 Moment: 1 0 0\n");
    // Only the first of these modes names the format; the other three have no reader of their own
    // in this front end and must end in the KRL reader too.
    for (const char* mode : {"krl", "pcr", "shx", "xyz"}) {
        iof::crystal_cell_type cell;
        symm::magnetic_space_group_type mgp;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_magn((dir / "m.krl").string(), cell, mgp, atoms, mode);
        ASSERT_FALSE(iof::err_form) << mode << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(mgp.multiplicity, 8) << mode;
        EXPECT_EQ(atoms.natoms, 1) << mode;
    }
    {
        iof::crystal_cell_type cell;
        symm::magnetic_space_group_type mgp;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_magn((dir / "g541.cif").string(), cell, mgp, atoms);
        EXPECT_TRUE(iof::err_form);
    }
    // The crystal front end: CIF, KRL and SHELX by mode; a file list with
    // lines makes the file name irrelevant; an empty list receives the lines.
    krsl_test::spit(dir / "c.cif", "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                                   "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P m -3 m'\n"
                                   "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                   "Na1 0 0 0\n");
    // Shared by the next two calls: the first finds it empty and fills it, the second reads from
    // it. Their order must not be changed.
    iof::file_list_type list;
    iof::crystal_cell_type cell;
    symm::space_group_type spg;
    iof::atom_list_type atoms;
    iof::readn_set_xtal_structure_split((dir / "c.cif").string(), cell, spg, atoms, "CIF", std::nullopt, nullptr, &list);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(spg.multiplicity, 48);
    // The lines of c.cif: the block name, six cell items, the space group, loop_, four column
    // names and one atom, 1 + 6 + 1 + 1 + 4 + 1 = 14.
    EXPECT_EQ(list.nlines, 14);
    // none.cif does not exist, so the read can succeed only from the lines already in the list.
    iof::readn_set_xtal_structure_split((dir / "none.cif").string(), cell, spg, atoms, "cif", std::nullopt, nullptr, &list);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(atoms.natoms, 1);
    krsl_test::spit(dir / "k.krl", "CELL 4 4 4 90 90 90\nSPGR P m -3 m\nATOM Na1 Na 0 0 0 1.0\n");
    iof::job_info_type job;
    iof::readn_set_xtal_structure_split((dir / "k.krl").string(), cell, spg, atoms, std::nullopt, std::nullopt, &job);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(atoms.natoms, 1);
    // The file says nothing about patterns, and the job record must still come back with one.
    EXPECT_EQ(job.n_patterns, 1);
    // A missing and an empty file give the same message.
    krsl_test::spit(dir / "empty.krl", "");
    for (const char* name : {"absent.krl", "empty.krl"}) {
        iof::readn_set_xtal_structure_split((dir / name).string(), cell, spg, atoms);
        EXPECT_TRUE(iof::err_form);
        // The cell, group and atoms still hold results of the reads above, so only the flag and
        // the message tell that this read failed.
        EXPECT_EQ(iof::err_form_mess.trimmed(), "The file " + (dir / name).string() + " contains nothing");
    }
    // A line longer than 180 characters is kept whole: its atom is read.
    std::string long_line = "ATOM Na1 Na 0 0 0 1.0";
    // 21 characters, 200 blanks and 3 more make 224, well past 180.
    long_line += std::string(200, ' ') + "1.0";
    krsl_test::spit(dir / "long.krl", "CELL 4 4 4 90 90 90\nSPGR P m -3 m\n" + long_line + "\n");
    iof::readn_set_xtal_structure_split((dir / "long.krl").string(), cell, spg, atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // The occupancy of 1.0 is stored as a share of the general position: the atom at the origin
    // has multiplicity 1 in a group of 48 operators, so 1/48.
    EXPECT_NEAR(atoms.atoms(1).occ, 1.0f / 48.0f, 1e-6);
}

} // namespace

namespace {

// The CIF and SHELX files of the structure readers, read through the crystal
// front end by mode: the group order, cell and atoms that cctbx found.
TEST(McifFrontEnds, TheStructureFixturesReadByModeAsCctbxReadsThem) {
    io_test::scoped_err_form keep;
    const std::filesystem::path dir = std::filesystem::path(KRSL_QUELMARK_DIR) / "tests" / "fixtures" / "io_formats";
    std::ifstream in(dir / "structures_cctbx.txt");
    std::string line, name;
    // These keep their values from line to line. A block runs from FILE to END, and CELL and ORDER
    // replace what the block before left, but atoms is counted up and so has to go back to 0 at
    // each FILE.
    int phase = 0, order = 0, atoms = 0, files = 0;
    double cell[6] = {0, 0, 0, 0, 0, 0};
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "FILE") {
            s >> name >> phase;
            atoms = 0;
        } else if (tag == "CELL") {
            for (double& c : cell) s >> c;
        } else if (tag == "ORDER") {
            s >> order;
        } else if (tag == "ATOM") {
            ++atoms;
        } else if (tag == "END") {
            // The ending chooses the mode, and only a CIF is given a phase number, since one such
            // file can hold several blocks. The test of the size comes first, as a name of fewer
            // than four characters would make the subtraction wrap round.
            const bool cif = name.size() > 4 && name.substr(name.size() - 4) == ".cif";
            iof::crystal_cell_type c;
            symm::space_group_type spg;
            iof::atom_list_type list;
            iof::readn_set_xtal_structure_split((dir / "structures" / name).string(), c, spg, list, cif ? "CIF" : "shx",
                                                cif ? std::optional<int>(phase) : std::nullopt);
            ASSERT_FALSE(iof::err_form) << name << ": " << iof::err_form_mess.trimmed();
            EXPECT_EQ(spg.multiplicity, order) << name;
            // The Q peaks of a result file, which cctbx leaves out, come last.
            int peaks = 0;
            for (long i = 1; i <= list.natoms; ++i) peaks += list.atoms(i).label.view()[0] == 'Q' ? 1 : 0;
            // Only the number of atoms is compared with the list, after the peaks are taken off;
            // the ATOM lines themselves are counted and not read further.
            EXPECT_EQ(list.natoms - peaks, atoms) << name;
            for (long k = 1; k <= 3; ++k) {
                EXPECT_NEAR(c.cell_par(k), cell[k - 1], 1e-4) << name;
                EXPECT_NEAR(c.cell_ang(k), cell[k + 2], 1e-3) << name;
            }
            ++files;
        }
    }
    // Also guards against a list that is missing or cut short, for which the loop above would
    // check little or nothing.
    EXPECT_EQ(files, 24);  // 8 CIF blocks, 14 LATT files, p21c.ins and coded.ins
}

// The magnetic front end reads a magnetic CIF from the lines of a file list:
// the name is then only a name.
TEST(McifFrontEnds, AFileListWithLinesIsReadWhateverTheName) {
    io_test::scoped_err_form keep;
    iof::file_list_type list;
    iof::file_to_filelist((mcif_dir / "g1502.mcif").string(), list);
    // An empty list would send the front end to the name instead, and that file does not exist;
    // the test would then fail for the wrong reason.
    ASSERT_GT(list.nlines, 0);
    iof::crystal_cell_type cell;
    symm::magnetic_space_group_type mgp;
    iof::atom_list_type atoms;
    iof::readn_set_xtal_structure_magn("no_such_file.mcif", cell, mgp, atoms, "cif", std::nullopt, nullptr, &list);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(mgp.multiplicity, 48);
    EXPECT_EQ(mgp.magnetic_type, 4);
    EXPECT_EQ(atoms.natoms, 2);
    // A list that counts lines it does not hold is refused, by both front ends.
    iof::file_list_type hollow;
    hollow.nlines = 12;
    iof::readn_set_xtal_structure_magn("no_such_file.mcif", cell, mgp, atoms, "cif", std::nullopt, nullptr, &hollow);
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("no_such_file.mcif"), std::string::npos) << iof::err_form_mess.trimmed();
    symm::space_group_type spg;
    iof::readn_set_xtal_structure_split("no_such_file.cif", cell, spg, atoms, "cif", std::nullopt, nullptr, &hollow);
    EXPECT_TRUE(iof::err_form);
}

} // namespace
