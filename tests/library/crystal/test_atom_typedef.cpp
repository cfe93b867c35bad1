// Atoms and atom lists of krsl_atom_typedef: defaults, allocation (and its
// failure), copies, Ueq of a list, magnetic atoms; the atom-list report and
// the raw records of a list.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_support.h"

namespace atd = krsl_atom_typedef;
namespace crys = krsl_crystal_metrics;
namespace ktr = krsl_text_records;

namespace {

// err_atmd and err_atmd_mess are shared by the whole process, so a test that may raise them holds
// one of these from its start.
struct keep_atmd_state {
    krsl_test::scoped_value<bool, ktr::message_text> pair{atd::err_atmd, atd::err_atmd_mess};
    krsl_test::keep_crys_state cells;
};

// The array holds the three cell lengths first, then the three angles in degrees, and is split
// here because set_crystal_cell takes them as two triples.
crys::crystal_cell_type cell_of(std::array<float, 6> p) {
    crys::crystal_cell_type c;
    crys::set_crystal_cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, c);
    return c;
}

} // namespace

TEST(AtomRecords, Defaults) {
    const atd::atom_type a;
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.wyckoff.view(), ".");
    EXPECT_EQ(a.u_kind.view(), "none");
    EXPECT_EQ(a.thermal_kind.view(), "isotr");
    EXPECT_EQ(krsl_text_records::trim(a.info.view()), "None");
    EXPECT_EQ(a.mult, 0);
    EXPECT_TRUE(a.label.blank());
    // A record is dirtied in a text, a real and an integer field, so that init_atom_type has to
    // reset used values and not merely leave fresh ones.
    atd::atom_type b;
    b.label = "Fe1";
    b.x(2) = 0.5f;
    b.free_code(25) = 3;
    atd::init_atom_type(b);
    EXPECT_TRUE(b.label.blank());
    EXPECT_EQ(b.x(2), 0.0f);
    EXPECT_EQ(b.free_code(25), 0);
    const atd::matom_type m;
    // The magnetic record starts differently from the plain one: multiplicity 1 instead of 0, and
    // a blank info instead of "None".
    EXPECT_EQ(m.mult, 1);
    EXPECT_TRUE(m.info.blank());
    EXPECT_EQ(m.mag_kind.trimmed(), "none");
    EXPECT_EQ(m.mag_block_3(480), 0.0f);
}

TEST(AtomLists, AllocateDeallocateCopy) {
    const keep_atmd_state keep;
    atd::atom_list_type list;
    // Starts at a value other than 0, so the check below passes only if the call writes the
    // status.
    int status = 5;
    atd::allocate_atom_list(0, list, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list.natoms, 0);
    // A count of zero still allocates an array, of size 0. That differs from the unallocated state
    // a freed list is in.
    EXPECT_TRUE(list.atoms.allocated());
    EXPECT_EQ(list.atoms.size(), 0);
    // A negative count is kept in natoms while the array is empty, so natoms alone does not tell
    // how many atoms can be indexed.
    atd::allocate_atom_list(-2, list);
    EXPECT_EQ(list.natoms, -2);
    EXPECT_EQ(list.atoms.size(), 0);

    atd::allocate_atom_list(3, list);
    ASSERT_EQ(list.atoms.size(), 3);
    for (long i = 1; i <= 3; ++i) {
        list.atoms(i).label = "A" + std::to_string(i);
        list.atoms(i).u = atd::tensor6{0.01f, 0.02f, 0.03f, 0, 0, 0};
    }
    atd::atom_list_type copy;
    // The target starts with 7 atoms, so the copy must also shrink its array to the 3 of the
    // source.
    atd::allocate_atom_list(7, copy);
    atd::copy_atom_list(list, copy);
    ASSERT_EQ(copy.natoms, 3);
    EXPECT_EQ(copy.atoms.size(), 3);
    // Changing the copy must leave the source as it was: the two lists do not share atoms.
    copy.atoms(2).label = "changed";
    // view() includes the padding of the label, hence the comparison of the leading characters
    // alone.
    EXPECT_EQ(list.atoms(2).label.view().substr(0, 2), "A2");
    EXPECT_EQ(copy.atoms(3).label.view().substr(0, 2), "A3");

    atd::deallocate_atom_list(list);
    // Freeing drops the array but keeps the count, so code that is handed a list must not trust
    // natoms without looking at the array.
    EXPECT_EQ(list.natoms, 3);
    EXPECT_FALSE(list.atoms.allocated());

    // The target has never been allocated; copying a list of zero atoms must give it an array all
    // the same.
    atd::atom_list_type empty, target;
    atd::allocate_atom_list(0, empty);
    atd::copy_atom_list(empty, target);
    EXPECT_EQ(target.natoms, 0);
    EXPECT_TRUE(target.atoms.allocated());

    // Ueq of every atom, the six values taken as U whatever their kind.
    const crys::crystal_cell_type c = cell_of({5, 5, 5, 90, 90, 90});
    copy.atoms(1).u_kind = "beta";
    atd::atom_uequi_list(c, copy);
    // With right angles and equal edges Ueq is a third of the trace: (0.01 + 0.02 + 0.03) / 3 =
    // 0.02. Converting atom 1 from beta would give another value.
    for (long i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(copy.atoms(i).u_eq, 0.02f);
}

// An allocation that cannot be made is reported; the process goes on.  The
// test asks for more memory than any machine has: under AddressSanitizer a
// failing operator new ends the program whatever its options, so the test
// runs in the other builds only.
TEST(AtomLists, AllocationFailureIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the program when operator new fails";
#endif
    // Where the kernel grants every request (overcommit mode 1) the
    // allocation succeeds and filling it would exhaust the machine.
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    // Stays 0 where the file cannot be opened, so the test runs on systems that do not have it.
    int mode = 0;
    if (overcommit >> mode && mode == 1) GTEST_SKIP() << "the kernel grants any allocation (vm.overcommit_memory = 1)";
    const keep_atmd_state keep;
    atd::init_err_atmd();
    atd::atom_list_type list;
    int status = 0;
    // Even at the 639 bytes an atom takes in a raw record, INT_MAX atoms come to about 1.37 TB.
    atd::allocate_atom_list(INT_MAX, list, &status);
    EXPECT_EQ(status, -1);
    // After a failure the count is 0 and there is no array, so the count does not promise atoms
    // that were not allocated.
    EXPECT_EQ(list.natoms, 0);
    EXPECT_FALSE(list.atoms.allocated());
    EXPECT_TRUE(atd::err_atmd);
    atd::init_err_atmd();
    // Without a status pointer the error pair is the only report of the failure, so it must be
    // raised here too.
    atd::allocate_atom_list(INT_MAX, list);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(list.natoms, 0);

    atd::init_err_atmd();
    atd::matom_list_type m;
    atd::allocate_matom_list(INT_MAX, m, 5.0f);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(m.natoms, 0);
    EXPECT_FALSE(m.atoms.allocated());
    // The list is usable afterwards.
    atd::allocate_atom_list(2, list, &status);
    // The status still held -1 from the failed call, so a successful call must write 0 over it.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list.atoms.size(), 2);
}

TEST(MagneticAtomLists, FieldDefaultsAndOptions) {
    atd::matom_list_type m;
    atd::allocate_matom_list(2, m);
    EXPECT_EQ(m.natoms, 2);
    EXPECT_FALSE(m.field_given);
    EXPECT_EQ(m.field_value, 0.0f);
    // The direction defaults to the z axis even though no field is given; field_given is what
    // tells whether the field counts.
    EXPECT_EQ(m.field_direction, (atd::vec3_sp{0, 0, 1}));
    EXPECT_EQ(m.atoms(2).mult, 1);
    m.atoms(1).label = "Mn1";
    const atd::vec3_sp dir{1, 0, 0};
    // Allocating again over a filled list replaces its atoms: the label "Mn1" set above must be
    // gone, although atom 1 exists in both sizes.
    atd::allocate_matom_list(1, m, 5.0f, &dir);
    EXPECT_TRUE(m.field_given);
    EXPECT_EQ(m.field_value, 5.0f);
    EXPECT_EQ(m.field_direction, dir);
    EXPECT_TRUE(m.atoms(1).label.blank());
    atd::deallocate_matom_list(m);
    EXPECT_FALSE(m.atoms.allocated());
    // Freeing touches the atoms only; the field settings outlive them.
    EXPECT_TRUE(m.field_given);
}

// ---- report --------------------------------------------------------------------------

namespace {

// The atoms of the report fixtures (tools/gen_atom_typedef_fixtures.py).
atd::atom_list_type report_atoms() {
    atd::atom_list_type l;
    atd::allocate_atom_list(4, l);
    struct row {
        const char *label, *symbol;
        float x[3], biso, occ;
        int mult;
        float moment, charge;
        bool active;
        float mxyz[3];
        const char *info, *thermal, *kind;
        float u[6];
    };
    // The rows differ in the displacement kind: isotropic with a zero tensor, then anisotropic as
    // u_ij, beta and b_ij. The second also has a long label and is inactive. The expected report
    // texts depend on these values and on their order.
    const row rows[] = {
        {"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0.5f, 1.0f, 4, 2.5f, 3.0f, true, {1.5f, -0.25f, 0}, "None", "isotr", "none", {}},
        {"O1_long_label", "O", {0.25f, 0.75f, -0.125f}, 0.82f, 0.5f, 8, 0, -2.0f, false, {0, 0, 0}, "", "aniso", "u_ij",
         {0.012f, 0.022f, 0.008f, 0, 0, 0}},
        {"Ni2", "Ni", {0, 0.5f, 0.5f}, 0.31f, 1.0f, 2, 1.75f, 2.0f, true, {0, 0, 2.0f}, "site c", "aniso", "beta",
         {0.004f, 0.003f, 0.002f, 0, 0, 0}},
        {"Cl3", "Cl", {0.6f, 0.4f, 0.2f}, 1.2f, 1.0f, 8, 0, -1.0f, true, {0, 0, 0}, "None", "aniso", "b_ij",
         {1.2f, -0.3f, 0.9f, 0, 0, 0}},
    };
    long i = 0;
    for (const row& r : rows) {
        atd::atom_type& a = l.atoms(++i);
        a.label = r.label;
        a.chem_symbol = r.symbol;
        a.x = atd::vec3_sp{r.x[0], r.x[1], r.x[2]};
        a.biso = r.biso;
        a.occ = r.occ;
        a.mult = r.mult;
        a.moment = r.moment;
        a.charge = r.charge;
        a.active = r.active;
        a.moment_xyz = atd::vec3_sp{r.mxyz[0], r.mxyz[1], r.mxyz[2]};
        a.info = r.info;
        a.thermal_kind = r.thermal;
        a.u_kind = r.kind;
        // The tensor is indexed from 1 and the plain array from 0, hence the shift.
        for (long k = 1; k <= 6; ++k) a.u(k) = r.u[k - 1];
    }
    return l;
}

} // namespace

class AtomReport : public krsl_test::folder_test {
protected:
    keep_atmd_state keep;
    // Each call replaces the file, so the result holds one report only. The unit is closed before
    // the file is read back, so that all its text is there. A null cell asks for the report
    // without one.
    std::string report(const atd::atom_list_type& l, int level, const crys::crystal_cell_type* cell) {
        const std::string file = path("atoms.txt");
        EXPECT_EQ(ktr::open_unit(31, file, "replace"), 0);
        atd::write_atom_list(l, level, 31, cell);
        ktr::close_unit(31);
        return krsl_test::slurp(file);
    }
};

// Levels 0 to 3, with and without a cell, against the texts made with the
// conversions of cctbx.
TEST_F(AtomReport, ExactTextOfFourReports) {
    const atd::atom_list_type l = report_atoms();
    const crys::crystal_cell_type c = cell_of({5.2f, 6.4f, 7.9f, 90, 90, 90});
    const struct {
        int level;
        bool cell;
    } rows[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    // Counts the rows from 1 and picks the fixture: the row {2, true} is compared with
    // atom_report_3.txt. Reordering the rows breaks the match.
    int n = 0;
    for (const auto& r : rows) {
        ++n;
        const std::string expected =
            krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/atom_typedef/atom_report_" + std::to_string(n) + ".txt");
        EXPECT_EQ(report(l, r.level, r.cell ? &c : nullptr), expected) << "report " << n;
    }
}

TEST_F(AtomReport, ColumnsEmptyListAndIsotropicTensor) {
    atd::atom_list_type none;
    atd::allocate_atom_list(0, none);
    EXPECT_EQ(report(none, 0, nullptr), "\n  => No atoms provided!\n\n");
    const atd::atom_list_type l = report_atoms();
    const std::string text = report(l, 0, nullptr);
    // Cuts out the single line of the first atom. If the label is not found, substr throws and the
    // test fails here.
    const std::string fe = text.substr(text.find("    Fe1"), text.find('\n', text.find("    Fe1")) - text.find("    Fe1"));
    EXPECT_EQ(fe.substr(4, 3), "Fe1");
    EXPECT_EQ(fe.substr(15, 2), "Fe");
    EXPECT_EQ(fe.substr(20, 10), "    0.1000");
    // Offsets count from 0: the multiplicity ends at 78 and info follows after two blanks.
    // Comparing up to the end of the line also shows that info leaves no trailing blanks.
    EXPECT_EQ(fe[78], '4');
    EXPECT_EQ(fe.substr(79), "  None");
    // An isotropic-like U in a cubic cell.
    atd::atom_list_type one;
    atd::allocate_atom_list(1, one);
    one.atoms(1).label = "U1";
    one.atoms(1).thermal_kind = "aniso";
    one.atoms(1).u_kind = "u_ij";
    one.atoms(1).u = atd::tensor6{0.01f, 0.01f, 0.01f, 0, 0, 0};
    const crys::crystal_cell_type cubic = cell_of({5, 5, 5, 90, 90, 90});
    const std::string u = report(one, 0, &cubic);
    // Three eigenvalues 0.01 (their vectors any orthonormal set) and r.m.s. 0.1.
    std::size_t lines = 0;
    // Counts the eigenvalue lines by searching on from one character past each match.
    for (std::size_t p = u.find("                  0.01000          ---("); p != std::string::npos;
         p = u.find("                  0.01000          ---(", p + 1)) {
        ++lines;
        // The last 15 characters of the matched line close the vector and give the r.m.s.
        // displacement, sqrt(0.01) = 0.1.
        EXPECT_EQ(u.substr(u.find('\n', p) - 15, 15), ")       0.10000");
    }
    EXPECT_EQ(lines, 3u) << u;
    EXPECT_NE(u.find("Uequiv(A**2):   0.0100\n"), std::string::npos);
    // B = 8 pi^2 U, so 78.9568 * 0.01 = 0.7896 to four places.
    EXPECT_NE(u.find("Bequiv(A**2):   0.7896\n"), std::string::npos);
    // Without a cell: only the stored row for betas, the stored and B rows for U.
    one.atoms(1).u_kind = "beta";
    const std::string b = report(one, 0, nullptr);
    EXPECT_EQ(b.find("U_ij"), std::string::npos);
    EXPECT_EQ(b.find("Eigen"), std::string::npos);
}

// ---- raw records ----------------------------------------------------------------------

class AtomRawRecords : public krsl_test::folder_test {
protected:
    keep_atmd_state keep;
    // ASSERT_EQ needs a function that returns void, and a failure leaves only this helper, not the
    // test that called it. read() returns a bool and so uses EXPECT_EQ.
    void write(const atd::atom_list_type& l, const std::string& file) {
        ASSERT_EQ(ktr::open_unit(32, file, "replace", "rewind", "unformatted"), 0);
        atd::write_bin_atom_list(l, 32);
        ktr::close_unit(32);
    }
    bool read(atd::atom_list_type& l, const std::string& file) {
        EXPECT_EQ(ktr::open_unit(32, file, "old", "rewind", "unformatted"), 0);
        // Starts false, so a reader that returns without setting it counts as a failure.
        bool ok = false;
        atd::read_bin_atom_list(l, 32, ok);
        ktr::close_unit(32);
        return ok;
    }
};

TEST_F(AtomRawRecords, RoundTrip) {
    atd::atom_list_type l = report_atoms();
    // Set away from its default so that finding "." after the round trip shows that this field is
    // not stored.
    l.atoms(1).wyckoff = "c";
    // High indices are filled here and below, so an array written or read too short would show.
    l.atoms(3).free_values(25) = 7.5f;
    l.atoms(3).free_code(1) = -4;
    l.atoms(4).ind(5) = 9;
    l.atoms(4).u_code(6) = 12;
    const std::string file = path("atoms.bin");
    write(l, file);
    // Each record carries 8 bytes of framing. The count takes 4 + 8 = 12 bytes and each atom 639 +
    // 8 = 647, so four atoms make 12 + 2588 = 2600. Any change to the stored fields changes this
    // number.
    EXPECT_EQ(krsl_test::slurp(file).size(), 12u + 4u * (639u + 8u));
    atd::atom_list_type back;
    ASSERT_TRUE(read(back, file));
    ASSERT_EQ(back.natoms, 4);
    for (long i = 1; i <= 4; ++i) {
        const atd::atom_type &a = l.atoms(i), &b = back.atoms(i);
        EXPECT_EQ(b.label.view(), a.label.view());
        EXPECT_EQ(b.chem_symbol.view(), a.chem_symbol.view());
        EXPECT_EQ(b.active, a.active);
        EXPECT_EQ(b.mult, a.mult);
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.u, a.u);
        EXPECT_EQ(b.u_kind.view(), a.u_kind.view());
        EXPECT_EQ(b.thermal_kind.view(), a.thermal_kind.view());
        EXPECT_EQ(b.free_values, a.free_values);
        EXPECT_EQ(b.free_code, a.free_code);
        EXPECT_EQ(b.ind, a.ind);
        EXPECT_EQ(b.u_code, a.u_code);
        EXPECT_EQ(b.info.view(), a.info.view());
        // Not in the record: back at their defaults.
        EXPECT_EQ(b.wyckoff.view(), ".");
        // Atoms 1 and 3 were written with non-zero moments, so the zeros are defaults and not
        // stored values.
        EXPECT_EQ(b.moment_xyz, (atd::vec3_sp{0, 0, 0}));
    }
    atd::atom_list_type empty, e2;
    atd::allocate_atom_list(0, empty);
    write(empty, path("empty.bin"));
    EXPECT_TRUE(read(e2, path("empty.bin")));
    EXPECT_EQ(e2.natoms, 0);
}

TEST_F(AtomRawRecords, ShortFilesAndCounts) {
    // A file that ends after its first record.
    ktr::raw_record_writer w;
    w.put_i32(2);
    ASSERT_EQ(ktr::open_unit(33, path("short.bin"), "replace", "rewind", "unformatted"), 0);
    ktr::write_raw_record(33, w.bytes());
    ktr::close_unit(33);
    atd::atom_list_type l;
    EXPECT_FALSE(read(l, path("short.bin")));
    // The count is checked before anything is allocated: two atoms cannot be
    // in a file of 12 bytes.
    EXPECT_TRUE(atd::err_atmd);
    // The upper limit is what the rest of the file can hold: nothing follows the 12 bytes of the
    // count, so no atom fits and the range is 0 to 0.
    EXPECT_NE(atd::err_atmd_mess.view().find("short.bin, record 1: the number of atoms read, 2, lies outside 0 to 0"),
              std::string::npos)
        << atd::err_atmd_mess.trimmed();
    EXPECT_NE(atd::err_atmd_mess.view().find("short.bin"), std::string::npos);
    // A negative or absurd count.
    for (int n : {-1, 2000000000}) {
        // The flag is still up from the read before; without clearing it the check below would
        // pass whatever the reader does.
        atd::init_err_atmd();
        w.clear();
        // 2000000000 still fits in 32 bits, so it has to be refused by comparison with the size of
        // the file and not by its sign.
        w.put_i32(n);
        ASSERT_EQ(ktr::open_unit(33, path("count.bin"), "replace", "rewind", "unformatted"), 0);
        ktr::write_raw_record(33, w.bytes());
        ktr::close_unit(33);
        EXPECT_FALSE(read(l, path("count.bin"))) << n;
        EXPECT_TRUE(atd::err_atmd) << n;
    }
    // Two atoms announced, one written: the first is read, the second stays at its defaults.
    atd::atom_list_type two = report_atoms();
    // The array still holds four atoms; the writer goes by natoms and stores the first two. A
    // count below the number held is accepted.
    two.natoms = 2;
    write(two, path("two.bin"));
    std::string bytes = krsl_test::slurp(path("two.bin"));
    // Keeps the count and the first atom, 12 + 647 = 659 bytes, and puts 647 zero bytes in place
    // of the second record. The file keeps its full length, so the count of 2 passes the size
    // check and the failure comes only at the second atom.
    krsl_test::spit(path("cut.bin"), bytes.substr(0, 12 + 647) + std::string(647, '\0'));
    atd::atom_list_type cut;
    EXPECT_FALSE(read(cut, path("cut.bin")));
    // A failed read does not empty the list, so a caller must look at the returned flag and not at
    // natoms.
    ASSERT_EQ(cut.natoms, 2);
    EXPECT_EQ(cut.atoms(1).label.view().substr(0, 3), "Fe1");
    EXPECT_TRUE(cut.atoms(2).label.blank());
}
