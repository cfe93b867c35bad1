// The shipped database Databases/PIR_data.txt: it loads with its ranges,
// every record is a representation (the multiplication-table test over the
// operators and the primitive translations, at parameter values inside the
// zone), its complex form is unitary and splits as the type says, its
// operators are those of the library's standard setting, its characters at
// k = 0 are those of the representation core, and the writer gives the file
// back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "irreps/karep/test_irreps_support.h"
#include "irreps/pir/pir_support.h"
#include "karep/karmod.h"
#include "library/test_support.h"
#include "pir/pir_mod.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace pir = pir_data_module;
namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
using cd = std::complex<double>;

using pir_test::load_shipped;
using pir_test::shipped_folder;

// The records of the space groups first..last.
std::pair<int, int> record_range(int first_group, int last_group) {
    // Rests on the records being sorted by group without gaps, so that first and last enclose all
    // groups between; the test of the ranges below checks this.
    return {pir::spg_point(1, first_group), pir::spg_point(2, last_group)};
}

TEST(PirShipped, LoadsWithTheRangesOfItsGroups) {
    load_shipped();
    EXPECT_EQ(pir::nrecords, 9821);
    // The ranges of groups 1, 2, 3 and 14 are those of the published file.
    EXPECT_EQ(pir::spg_point(1, 1), 1);
    EXPECT_EQ(pir::spg_point(2, 1), 9);
    EXPECT_EQ(pir::spg_point(1, 2), 10);
    EXPECT_EQ(pir::spg_point(2, 2), 26);
    EXPECT_EQ(pir::spg_point(1, 3), 27);
    EXPECT_EQ(pir::spg_point(2, 3), 53);
    EXPECT_EQ(pir::spg_point(1, 14), 302);
    EXPECT_EQ(pir::spg_point(2, 14), 327);
    // The difference of the two ends plus one is the number of records, 36 for the last group,
    // which must also close the file.
    EXPECT_EQ(pir::spg_point(2, 230) - pir::spg_point(1, 230) + 1, 36);
    EXPECT_EQ(pir::spg_point(2, 230), pir::nrecords);
    for (int g = 1; g <= 230; ++g) {
        SCOPED_TRACE(g);
        // In the shipped file no group is empty, and each begins right after the one before it;
        // other tests take the first record of a group without asking whether there is one.
        EXPECT_GE(pir::spg_point(2, g), pir::spg_point(1, g));
        if (g > 1) {
            EXPECT_EQ(pir::spg_point(1, g), pir::spg_point(2, g - 1) + 1);
        }
        for (int r = pir::spg_point(1, g); r <= pir::spg_point(2, g); ++r) {
            EXPECT_EQ(pir::spacegroupnumber(r), g);
            EXPECT_EQ(pir::spacegroupsymbol(r).trimmed(), pir::spg_group(g));
            // The dimension is shared out equally among the arms of the star, so it must divide by
            // their number.
            EXPECT_EQ(pir::irdimension(r) % pir::pmkcount(r), 0);
        }
    }
    // The first record of the file: the identity representation of P1.
    EXPECT_EQ(pir::irsymbol(1).trimmed(), "GM1");
    EXPECT_EQ(pir::irdimension(1), 1);
    EXPECT_EQ(pir::kspecial(1), 1);
    EXPECT_EQ(pir::header_lines[0].substr(0, 28), "Physically irreducible repre");
}

// Every record of a range: the multiplication table, the unitary complex
// form, which is block-diagonal D + conj(D) for types 2 and 3 and makes
// the lattice translations diagonal phases.  The sanitizer build, ten times
// slower, takes every seventh record (the same code paths; the Release build
// checks them all).
#ifdef KRSL_SANITIZED_BUILD
constexpr int record_stride = 7;
#else
constexpr int record_stride = 1;
#endif
void check_records(int first_group, int last_group) {
    load_shipped();
    const auto [first, last] = record_range(first_group, last_group);
    // 48 is the largest dimension the reader accepts, so one set of arrays serves every record;
    // only the leading d x d part is used.
    ktr::array2<cd> t("t", 1, 48, 1, 48), ti("ti", 1, 48, 1, 48), c("c", 1, 48, 1, 48), dz("dz", 1, 48, 1, 48);
    ktr::array2<double> dm("dm", 1, 48, 1, 48);
    int failures = 0;
    // Five records that fail the multiplication test end the loop, to keep the output short;
    // failures of the other checks do not count towards it.
    for (int r = first; r <= last && failures < 5; r += record_stride) {
        SCOPED_TRACE(ktr::format("(a,i0,a)", "record ", r, " " + pir::spacegroupsymbol(r).trimmed() + " " + pir::irsymbol(r).trimmed()));
        bool ok = false;
        std::string mess(132, ' ');
        pir::pir_data_test_multiplication_table(r, ok, mess);
        if (!ok) ++failures;
        EXPECT_TRUE(ok) << ktr::trim(mess);
        const int d = pir::irdimension(r);
        pir::pir_data_get_transform2complex(r, t, ti, 48);
        // Takes the largest of two errors: T times its inverse against the unit matrix, and the
        // inverse against the conjugate transpose of T. Together they say that T is unitary.
        double worst = 0.0;
        for (int i = 1; i <= d; ++i)
            for (int j = 1; j <= d; ++j) {
                cd s = 0.0;
                for (int l = 1; l <= d; ++l) s += t(i, l) * ti(l, j);
                worst = std::max(worst, std::abs(s - (i == j ? 1.0 : 0.0)));
                worst = std::max(worst, std::abs(ti(i, j) - std::conj(t(j, i))));
            }
        EXPECT_LT(worst, 1e-12);
        // The complex form of the translation along each axis and of every operator.
        const int nop = pir::operatorcount(r);
        // The first nop values of g are the stored operators, the last three the shifts along x, y
        // and z. With nop = 4, g = 0..3 unpacks operators 1..4 and g = 4, 5, 6 builds the shifts.
        for (int g = 0; g <= nop + 2; ++g) {
            pir::operator_matrix op;
            bool translation = g >= nop;
            if (translation) {
                op = {};
                for (int i = 1; i <= 4; ++i) op(i, i) = 1;
                // g = nop sets the x component, g = nop + 2 the z component; the denominator in
                // (4, 4) is 1, so each is one whole cell.
                op(g - nop + 1, 4) = 1;
            } else {
                pir::pir_data_unpack_operatormatrix(r, g + 1, op);
            }
            // The three parameters are given for every record, also for those that use fewer or
            // none. A failure here leaves the whole function, since the checks after it need the
            // matrix.
            pir::pir_data_get_irmatrix(r, {0.11, 0.12, 0.13}, op, dm, 48, ok, mess);
            ASSERT_TRUE(ok) << ktr::trim(mess);
            // The product routine takes complex arrays, so the real matrix is copied first.
            for (int i = 1; i <= d; ++i)
                for (int j = 1; j <= d; ++j) dz(i, j) = dm(i, j);
            // Gives T D T^-1 in two steps. The second call has c both as its left factor and as
            // its result, so the product routine must go on allowing that.
            pir::pir_data_zmatmlt(t, dz, c, d, d, d);
            pir::pir_data_zmatmlt(c, ti, c, d, d, d);
            double off = 0.0;
            if (translation) {
                // Diagonal entries must have modulus 1 and all others must vanish: in the complex
                // basis each basis vector has a k-vector of its own and a lattice translation only
                // multiplies it by a phase.
                for (int i = 1; i <= d; ++i)
                    for (int j = 1; j <= d; ++j)
                        off = std::max(off, i == j ? std::abs(std::abs(c(i, j)) - 1.0) : std::abs(c(i, j)));
            } else if (pir::irtype(r) != 1) {
                // The dimension halves into the representation and its conjugate. Both
                // off-diagonal blocks must vanish, and the lower right block must be the conjugate
                // of the upper left. Operators of type 1 skip this, and their error stays 0.
                const int h = d / 2;
                for (int i = 1; i <= h; ++i)
                    for (int j = 1; j <= h; ++j) {
                        off = std::max({off, std::abs(c(i, h + j)), std::abs(c(h + i, j)),
                                        std::abs(c(h + i, h + j) - std::conj(c(i, j)))});
                    }
            }
            // The number shown continues past the operators: with nop = 4 the shifts along x, y
            // and z appear as translation 5, 6 and 7.
            EXPECT_LT(off, 1e-9) << (translation ? "translation " : "operator ") << g + 1;
        }
    }
}

// The seven tests together cover groups 1 to 230 without gap or overlap; a change to one range
// needs the matching change in its neighbour.
TEST(PirShipped, TriclinicAndMonoclinicRecordsAreRepresentations) { check_records(1, 15); }
TEST(PirShipped, OrthorhombicRecordsAreRepresentations) { check_records(16, 74); }
TEST(PirShipped, TetragonalRecordsAreRepresentations) { check_records(75, 142); }
TEST(PirShipped, TrigonalRecordsAreRepresentations) { check_records(143, 167); }
TEST(PirShipped, HexagonalRecordsAreRepresentations) { check_records(168, 194); }
TEST(PirShipped, CubicRecordsOfTheFirstGroupsAreRepresentations) { check_records(195, 220); }
TEST(PirShipped, CubicRecordsOfTheLastGroupsAreRepresentations) { check_records(221, 230); }

// The operators of every record are those of its group in the library's
// standard setting, translations equal modulo the centred lattice.
TEST(PirShipped, OperatorsAreThoseOfTheLibrarysStandardSetting) {
    load_shipped();
    for (int g = 1; g <= 230; ++g) {
        SCOPED_TRACE(g);
        symm::space_group_type group;
        symm::set_spacegroup(std::to_string(g), group);
        ASSERT_FALSE(symm::err_symm);
        const int first = pir::spg_point(1, g);
        // The library counts the centring copies in its multiplicity, the database does not: an F
        // group with multiplicity 192 and 4 lattice points has 48 operators here.
        ASSERT_EQ(pir::operatorcount(first), group.multiplicity / group.num_lat);
        // All records of a group must carry the same operators in the same order, number for
        // number. That is why comparing the first record with the library, further down, is enough
        // for the whole group.
        for (int r = first; r <= pir::spg_point(2, g); ++r) {
            ASSERT_EQ(pir::operatorcount(r), pir::operatorcount(first));
            for (int n = 1; n <= pir::operatorcount(r); ++n) {
                pir::operator_matrix a, b;
                pir::pir_data_unpack_operatormatrix(r, n, a);
                pir::pir_data_unpack_operatormatrix(first, n, b);
                for (int i = 1; i <= 4; ++i)
                    for (int j = 1; j <= 4; ++j) ASSERT_EQ(a(i, j), b(i, j));
            }
        }
        for (int n = 1; n <= pir::operatorcount(first); ++n) {
            pir::operator_matrix m;
            pir::pir_data_unpack_operatormatrix(first, n, m);
            bool found = false;
            // The search runs over all operators of the library, centring copies included, so a
            // database operator that differs by a centring vector still finds its partner.
            for (long o = 1; o <= group.multiplicity && !found; ++o) {
                const auto& op = group.operators(o);
                bool same = true;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j)
                        if (op.rot(i, j) * m(4, 4) != m(i, j)) same = false;
                if (!same) continue;
                bool lattice = true;
                for (int i = 1; i <= 3; ++i) {
                    // Only whole cells may separate the translations: 1/2 against -1/2 differs by
                    // 1 and passes, 1/2 against 1/4 does not. The tolerance is for the rounding of
                    // the decimal translations.
                    const double diff = static_cast<double>(m(i, 4)) / m(4, 4) - op.tr(i);
                    if (std::fabs(diff - std::round(diff)) > 1e-5) lattice = false;
                }
                // A matching rotation with another translation does not end the search, as the
                // same rotation comes again with each centring vector.
                found = lattice;
            }
            EXPECT_TRUE(found) << "operator " << n;
        }
    }
}

// At k = 0 the characters of the PIRs are those of the core's irreps of the
// point group, complex-conjugate pairs summed, as multisets.
TEST(PirShipped, CharactersAtTheOriginAreThoseOfTheCore) {
    load_shipped();
    const krsl_test::scoped_folder scratch;
    const std::filesystem::path listing = scratch.dir / "pir_core_listing.txt";
    for (int g = 1; g <= 230; ++g) {
        SCOPED_TRACE(g);
        // The core writes its listing to a unit, which must be open before the call and is closed
        // after it, once per group.
        irreps_test::open_listing(listing);
        krsl_math_3d::vec3_sp k0{0.0f, 0.0f, 0.0f};
        karep_proc::karep(irreps_test::listing_unit, k0, 0, "GM", std::to_string(g), 0, false);
        irreps_test::close_listing();
        // The core's characters by rotation, conjugate pairs joined.
        const int nreps = karep_proc::nreps;
        const int ngk = karep_proc::ngk;
        // Characters are filed under the nine integers of the rotation, not under the operator
        // number, as the two sources need not list the operators in the same order.
        std::vector<std::map<std::vector<int>, cd>> core(static_cast<std::size_t>(nreps));
        for (int n = 1; n <= nreps; ++n)
            for (int o = 1; o <= ngk; ++o) {
                std::vector<int> rot;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) rot.push_back(karep_proc::ir(i, j, o));
                core[static_cast<std::size_t>(n - 1)][rot] = irreps_test::character_of(n, o);
            }
        std::vector<std::map<std::vector<int>, double>> expected;
        std::vector<bool> used(static_cast<std::size_t>(nreps), false);
        for (int a = 0; a < nreps; ++a) {
            if (used[static_cast<std::size_t>(a)]) continue;
            used[static_cast<std::size_t>(a)] = true;
            // Stays -1 for a real irrep, which stands alone. An irrep with any imaginary part
            // above the tolerance looks for a conjugate among those not yet used; its own entry is
            // marked already, so it cannot pair with itself.
            int partner = -1;
            bool real = true;
            for (const auto& [rot, c] : core[static_cast<std::size_t>(a)])
                if (std::fabs(c.imag()) > 1e-4) real = false;
            if (!real)
                for (int b = 0; b < nreps && partner < 0; ++b) {
                    if (used[static_cast<std::size_t>(b)]) continue;
                    bool conj = true;
                    for (const auto& [rot, c] : core[static_cast<std::size_t>(a)])
                        if (std::abs(core[static_cast<std::size_t>(b)][rot] - std::conj(c)) > 1e-4) conj = false;
                    if (conj) partner = b;
                }
            std::map<std::vector<int>, double> e;
            for (const auto& [rot, c] : core[static_cast<std::size_t>(a)])
                e[rot] = partner < 0 ? c.real() : 2.0 * c.real();
            if (partner >= 0) used[static_cast<std::size_t>(partner)] = true;
            expected.push_back(e);
        }
        // The PIRs of the database at k = 0.
        std::vector<std::map<std::vector<int>, double>> got;
        ktr::array2<double> p("p", 1, 48, 1, 48);
        for (int r = pir::spg_point(1, g); r <= pir::spg_point(2, g); ++r) {
            const pir::kvector_form_type f = pir::kvector_form(r, 1);
            // Keeps the records whose first k-vector is fixed at the origin. A line or plane
            // passing through it has parameters and is left out, even though its constant part may
            // be zero.
            if (f.nparams() != 0 || f.constant[0] != 0 || f.constant[1] != 0 || f.constant[2] != 0) continue;
            std::map<std::vector<int>, double> e;
            for (int n = 1; n <= pir::operatorcount(r); ++n) {
                pir::operator_matrix m;
                pir::pir_data_unpack_operatormatrix(r, n, m);
                std::vector<int> rot;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) rot.push_back(m(i, j) / m(4, 4));
                // The matrix of the point operator alone is enough: at k = 0 lattice translations
                // have phase 1. Its trace is the character, real because the matrix is.
                pir::pir_data_unpack_irmatrix_pointoperator(r, n, p, 48);
                double tr = 0.0;
                for (int i = 1; i <= pir::irdimension(r); ++i) tr += p(i, i);
                e[rot] = tr;
            }
            got.push_back(e);
        }
        // Equal numbers are needed first: each record then claims one expected set, and if all
        // find one, none is left over.
        ASSERT_EQ(got.size(), expected.size());
        std::vector<bool> matched(expected.size(), false);
        for (const auto& e : got) {
            bool found = false;
            for (std::size_t i = 0; i < expected.size() && !found; ++i) {
                // A set already claimed is skipped, so two records with the same characters cannot
                // share it. Equal sizes, with every rotation of the one found in the other, mean
                // the same set of rotations.
                if (matched[i] || expected[i].size() != e.size()) continue;
                bool same = true;
                for (const auto& [rot, c] : e) {
                    const auto it = expected[i].find(rot);
                    if (it == expected[i].end() || std::fabs(it->second - c) > 1e-4) same = false;
                }
                if (same) matched[i] = found = true;
            }
            EXPECT_TRUE(found);
        }
    }
}

class PirShippedFolder : public krsl_test::folder_test {};

// The writer gives the shipped file back byte for byte, and its file reads
// back into the same records.
TEST_F(PirShippedFolder, WriterGivesTheFileBackAndItReadsBack) {
    load_shipped();
    // The writer uses the name PIR_data2.txt in the folder given, so it does not touch the file it
    // is compared with.
    pir::pir_data_write(dir.string() + "/");
    const std::string written = krsl_test::slurp(dir / "PIR_data2.txt");
    // Comparing inside EXPECT_TRUE keeps the text of both files out of the message if they differ.
    EXPECT_TRUE(written == krsl_test::slurp(shipped_folder + "PIR_data.txt"));
    // No partial file may stay behind once the writing is done.
    EXPECT_FALSE(std::filesystem::exists(dir / "PIR_data2.txt.part"));
    // The reader looks for PIR_data.txt only, so the written file takes that name before it is
    // read.
    std::filesystem::rename(dir / "PIR_data2.txt", dir / "PIR_data.txt");
    // A copy, not a reference: the next read replaces the module's arrays, and the old matrices
    // would be lost before the comparison.
    const std::vector<std::int8_t> matrices(pir::irmatrix.data(), pir::irmatrix.data() + pir::irmatrix.size());
    const int n = pir::nrecords;
    ASSERT_TRUE(pir::pir_data_read(dir.string() + "/")) << pir::err_pir_mess.trimmed();
    EXPECT_EQ(pir::nrecords, n);
    EXPECT_TRUE(std::equal(matrices.begin(), matrices.end(), pir::irmatrix.data()));
}

} // namespace
