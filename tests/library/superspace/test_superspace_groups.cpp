// krsl_superspacegroups: the records and their allocation, the operator
// symbols, products and closure (against the constructor of the rational
// groups), the group of generators and its listing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"

using namespace krsl_superspacegroups;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;

namespace {

struct ssg_guard {
    krsl_test::scoped_value<bool, fstring<180>, bool, fstring<256>> keep{err_ssg, err_ssg_mess, rgr::err_group,
                                                                         rgr::err_group_mess};
};

array2<rational> matrix_of(std::string_view symb, long n, std::int32_t* invt = nullptr) {
    array2<rational> m("m", 1, n, 1, n);
    get_mat_from_ssymsymb(symb, m, invt);
    return m;
}

ssym_oper_type ssop(std::string_view symb, long n) {
    ssym_oper_type op;
    std::int32_t t = 1;
    op.mat = matrix_of(symb, n, &t);
    op.time_inv = t;
    EXPECT_FALSE(err_ssg) << symb << ": " << err_ssg_mess.trimmed();
    return op;
}

std::string text_of(const ssym_oper_type& op) {
    return get_ssymsymb_from_mat(op.mat, "x1x2x3", op.time_inv);
}

template <class Op>
std::set<std::string> symbol_set(const array1<Op>& op, long n) {
    std::set<std::string> s;
    for (long k = 1; k <= n; ++k) s.insert(get_ssymsymb_from_mat(op(k).mat, "x1x2x3", op(k).time_inv));
    return s;
}

// What a routine writes to a unit, line by line.
template <class F>
std::vector<std::string> written_by(F&& f) {
    const krsl_test::scoped_folder dir;
    const std::string file = dir.path("out.txt");
    const int lun = ktr::find_free_unit();
    EXPECT_EQ(ktr::open_unit(lun, file, "replace"), 0);
    f(lun);
    ktr::close_unit(lun);
    return krsl_test::lines_of(krsl_test::slurp(file));
}

} // namespace

// ---- records -----------------------------------------------------------------------------------

TEST(SuperspaceRecords, AllocationOfOperatorsKvectorsAndAtoms) {
    array1<ssym_oper_type> op("op");
    allocate_ssg_symmops(1, 2, op);
    ASSERT_EQ(op.size(), 2);
    for (long k = 1; k <= 2; ++k) {
        EXPECT_EQ(op(k).mat.size(1), 5);
        EXPECT_EQ(op(k).mat.size(2), 5);
        EXPECT_EQ(op(k).time_inv, 1);
        EXPECT_EQ(op(k).dt, 0);
        for (long i = 1; i <= 5; ++i)
            for (long j = 1; j <= 5; ++j) EXPECT_EQ(op(k).mat(i, j), ra::make_rational(0, 1));
    }
    allocate_ssg_symmops(2, 2, op);
    EXPECT_EQ(op(1).mat.size(1), 6);
    allocate_ssg_symmops(1, 0, op);
    EXPECT_TRUE(op.allocated());
    EXPECT_EQ(op.size(), 0);

    kvect_info_type k;
    allocate_kvect_info(2, 3, k);
    EXPECT_EQ(k.kv.size(1), 3);
    EXPECT_EQ(k.kv.size(2), 2);
    EXPECT_EQ(k.sintl_lim(1), 0.5f);
    EXPECT_EQ(k.sintl_lim(2), 0.5f);
    EXPECT_EQ(k.nharm(2), 1);
    EXPECT_EQ(k.q_coeff.size(1), 2);
    EXPECT_EQ(k.q_coeff.size(2), 3);
    for (long j = 1; j <= 3; ++j) EXPECT_EQ(k.q_coeff(2, j), 1);

    satom_list_type atoms;
    allocate_satom_list(-1, atoms);
    EXPECT_EQ(atoms.natoms, -1);
    EXPECT_EQ(atoms.atom.size(), 0);
    allocate_satom_list(2, atoms);
    EXPECT_EQ(atoms.atom(2).thtype, "beta");
    EXPECT_EQ(atoms.atom(2).utype, "isotr");
}

TEST(SuperspaceRecords, DefaultGroupAndResetKeepsDynamicType) {
    superspacegroup_type g;
    EXPECT_TRUE(g.standard_setting);
    EXPECT_EQ(g.centre, "Acentric");
    EXPECT_EQ(g.symbol_style, "xyz");
    EXPECT_EQ(g.nk, 0);
    EXPECT_EQ(g.multip, 0);
    EXPECT_TRUE(g.ssg_symb.blank());
    EXPECT_FALSE(g.kv.allocated());
    essgroup_type e;
    e.real_op.allocate(1, 2, 1, 2, 1, 1, 1.0f);
    e.nk = 3;
    superspacegroup_type& base = e;
    reset_ssg(base);
    EXPECT_EQ(e.nk, 0);
    EXPECT_FALSE(e.real_op.allocated());
}

// ---- symbols -----------------------------------------------------------------------------------

TEST(SuperspaceSymbols, ReadingTable) {
    const ssg_guard guard;
    struct row {
        std::string symb;
        long n;
        std::string written; // the matrix written again in the x1x2x3 style with its time inversion
        std::int32_t invt;
    };
    const std::vector<row> rows = {
        {"x1,x2,x3,x4", 5, "x1,x2,x3,x4,1", 1},
        {"x1,x2,x3,x4,-1", 5, "x1,x2,x3,x4,-1", -1},
        {"x,y,z,t+1/2", 5, "x1,x2,x3,x4+1/2,1", 1},
        {"-x1+1,x2,x3,x4", 5, "-x1,x2,x3,x4,1", 1},
        {" -x1 , x2+1/3, -x3+3/2 , x1+x4+1/2 , +1 ", 5, "-x1,x2+1/3,-x3+1/2,x1+x4+1/2,1", 1},
        {"x,y,z,t,u", 6, "x1,x2,x3,x4,x5,1", 1},
        {"x1,x2,-x3,x5,x4,x6+1/4,-1", 7, "x1,x2,-x3,x5,x4,x6+1/4,-1", -1},
        {"2x1-x2,x1,x3,x4", 5, "2x1-x2,x1,x3,x4,1", 1},
    };
    for (const row& r : rows) {
        std::int32_t t = 0;
        const array2<rational> m = matrix_of(r.symb, r.n, &t);
        EXPECT_FALSE(err_ssg) << r.symb << ": " << err_ssg_mess.trimmed();
        EXPECT_EQ(t, r.invt) << r.symb;
        EXPECT_EQ(get_ssymsymb_from_mat(m, "x1x2x3", t), r.written) << r.symb;
        // The round trip: the symbol written reads back into the same matrix.
        std::int32_t t2 = 0;
        const array2<rational> m2 = matrix_of(r.written, r.n, &t2);
        EXPECT_TRUE(ra::equal_rational_matrix(m, m2)) << r.symb;
        EXPECT_EQ(t2, t);
    }
    const array2<rational> m = matrix_of("x,y,z,t+1/2", 5);
    EXPECT_EQ(m(4, 5), ra::make_rational(1, 2));
    const array2<rational> tr = matrix_of("a,b,c,d;0,0,1/2,0", 5);
    EXPECT_FALSE(err_ssg);
    EXPECT_EQ(tr(3, 5), ra::make_rational(1, 2));
    EXPECT_EQ(tr(1, 1), ra::make_rational(1, 1));
    EXPECT_EQ(get_ssymsymb_from_mat(tr, "abc"), "a,b,c,d;0,0,1/2,0");
    const array2<rational> zero = matrix_of("a,b,c,d", 5);
    EXPECT_FALSE(err_ssg);
    EXPECT_EQ(zero(1, 1), ra::make_rational(0, 1));
    EXPECT_EQ(zero(5, 5), ra::make_rational(0, 1));
}

TEST(SuperspaceSymbols, RefusedSymbols) {
    const ssg_guard guard;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"x1,x2,x3", "Error in the symbol of the operator"},
        {"x1,x2,x2,x4", "Error in the symbol of the operator: Missing ( x3 )"},
        {"x1,x1,x3,x4", "Error in the symbol of the operator: Missing ( x2 )"},
        {"x1,x2,x3,0.5", "Error in the symbol of the operator: symbol '.' is forbidden!"},
        {"x1=x2,x2,x3,x4", "Error in the symbol of the operator: symbol '=' is forbidden!"},
        {"a,b,c,d;0,0,1/2", "Error in the origin coordinates"},
        {"x1,x1,x3,x4+x1-x1", "Error in the symbol of the operator: Missing ( x2 )"},
        {"x1,x2,x3,x3", "Error in the symbol of the operator: Missing ( x4 )"},
        {"x1,x2,x3,x4,2", "Error in the symbol of the operator: the time inversion is not 1 or -1 in x1,x2,x3,x4,2"},
        {"x1,x2,x3,x4+1/0", "Error in the symbol of the operator: the term '+1/0' of x1,x2,x3,x4+1/0 is no multiple of a letter or fraction"},
    };
    for (const auto& [symb, mess] : rows) {
        matrix_of(symb, 5);
        EXPECT_TRUE(err_ssg) << symb;
        EXPECT_EQ(err_ssg_mess.trimmed(), mess) << symb;
    }
    // A singular matrix: two equal rows.
    matrix_of("x1+x2,x1+x2,x3,x4", 5);
    EXPECT_TRUE(err_ssg);
    EXPECT_EQ(err_ssg_mess.trimmed(), "The matrix of the operator is singular! -> det=0");
    // A half-integral determinant.
    matrix_of("x1/2,x2,x3,x4", 5);
    EXPECT_TRUE(err_ssg);
    EXPECT_EQ(err_ssg_mess.trimmed(), "The determinant of the matrix is not integer! -> 1/2");
    // A good symbol after a bad one clears the flag.
    matrix_of("x1,x2,x3,x4", 5);
    EXPECT_FALSE(err_ssg);
}

TEST(SuperspaceSymbols, WritingStylesAndCoefficients) {
    array2<rational> m("m", 1, 5, 1, 5, ra::make_rational(0, 1));
    for (long i = 1; i <= 5; ++i) m(i, i) = ra::make_rational(1, 1);
    EXPECT_EQ(get_ssymsymb_from_mat(m, "x1x2x3", -1), "x1,x2,x3,x4,-1");
    EXPECT_EQ(get_ssymsymb_from_mat(m, "xyz", -1), "x,y,z,t,-1");
    EXPECT_EQ(get_ssymsymb_from_mat(m, "unknown"), "x,y,z,t");
    EXPECT_EQ(get_ssymsymb_from_mat(m, "abc"), "a,b,c,d;0,0,0,0");
    m(4, 5) = ra::make_rational(1, 2);
    EXPECT_EQ(get_ssymsymb_from_mat(m, "xyz", 1), "x,y,z,t+1/2,1");
    const std::vector<std::pair<rational, std::string>> coefficients = {
        {ra::make_rational(3, 2), "x+3y/2"},   {ra::make_rational(11, 2), "x+11y/2"},
        {ra::make_rational(-13, 4), "x-13y/4"}, {ra::make_rational(1, 2), "x+y/2"},
        {ra::make_rational(-1, 2), "x-y/2"},   {ra::make_rational(2, 1), "x+2y"},
    };
    for (const auto& [v, first] : coefficients) {
        m(1, 2) = v;
        EXPECT_EQ(get_ssymsymb_from_mat(m).substr(0, first.size() + 1), first + ",") << first;
    }
    m(1, 1) = ra::make_rational(0, 1);
    m(1, 2) = ra::make_rational(3, 2);
    EXPECT_EQ(get_ssymsymb_from_mat(m).substr(0, 5), "3y/2,");
}

TEST(SuperspaceSymbols, PrintedMatrix) {
    const ssym_oper_type op = ssop("-x1,x2+1/2,x3,x4,-1", 5);
    const std::vector<std::string> lines = written_by([&](int lun) { print_matrix_ssgop(op, lun); });
    const std::vector<std::string> expected = {
        "     -1       0       0       0       0 ",
        "      0       1       0       0     1/2 ",
        "      0       0       1       0       0   time_inv=-1",
        "      0       0       0       1       0 ",
        "      0       0       0       0       1 ",
    };
    EXPECT_EQ(lines, expected);
    // Six modulation vectors: an operator of nine coordinates, a matrix of
    // order 10, written with the repeat count 10 (the time inversion on row 6).
    const ssym_oper_type big = ssop("-x1,x2,x3,x4,x5,x6,x7,x8,x9+1/2", 10);
    const std::vector<std::string> rows = written_by([&](int lun) { print_matrix_ssgop(big, lun); });
    const std::vector<std::string> expected_rows = {
        "     -1       0       0       0       0       0       0       0       0       0 ",
        "      0       1       0       0       0       0       0       0       0       0 ",
        "      0       0       1       0       0       0       0       0       0       0 ",
        "      0       0       0       1       0       0       0       0       0       0 ",
        "      0       0       0       0       1       0       0       0       0       0 ",
        "      0       0       0       0       0       1       0       0       0       0   time_inv= 1",
        "      0       0       0       0       0       0       1       0       0       0 ",
        "      0       0       0       0       0       0       0       1       0       0 ",
        "      0       0       0       0       0       0       0       0       1     1/2 ",
        "      0       0       0       0       0       0       0       0       0       1 ",
    };
    EXPECT_EQ(rows, expected_rows);
}

// ---- products and closure ----------------------------------------------------------------------

TEST(SuperspaceClosure, Products) {
    const ssym_oper_type a = ssop("x1,x2,x3,x4+3/4,-1", 5);
    const ssym_oper_type b = ssop("x1,x2,x3,x4+1/2,-1", 5);
    const ssym_oper_type p = multiply_ssg_symop(a, b);
    EXPECT_EQ(p.mat(4, 5), ra::make_rational(1, 4));
    EXPECT_EQ(p.time_inv, 1);
    EXPECT_EQ(p.dt, 0);
    const ssym_oper_type c = ssop("-x1,x2,x3,x4+1/3", 5);
    const ssym_oper_type q = multiply_ssg_symop(c, ssop("x1,x2,x3,-x4", 5));
    EXPECT_EQ(text_of(q), "-x1,x2,x3,-x4+1/3,1");
    const ssym_oper_type r = multiply_ssg_symop(ssop("x1,x2,x3,-x4", 5), c);
    // -(x4 + 1/3) = -x4 - 1/3, brought to -x4 + 2/3.
    EXPECT_EQ(r.mat(4, 5), ra::make_rational(2, 3));
}

TEST(SuperspaceClosure, InversionTableAndCapacity) {
    const ssg_guard guard;
    for (const long capacity : {4L, 2L}) {
        array1<ssym_oper_type> op("op", 1, capacity);
        op(1) = ssop("x1,x2,x3,x4", 5);
        op(2) = ssop("-x1,-x2,-x3,-x4", 5);
        std::int32_t multip = 0;
        array2<std::int32_t> table("table");
        gen_group(2, op, multip, &table);
        EXPECT_EQ(multip, 2) << capacity;
        // A group of exactly the capacity is complete: no error.
        EXPECT_FALSE(err_ssg) << capacity << " " << err_ssg_mess.trimmed();
        ASSERT_EQ(table.size(1), 2);
        EXPECT_EQ(table(1, 1), 1);
        EXPECT_EQ(table(1, 2), 2);
        EXPECT_EQ(table(2, 1), 2);
        EXPECT_EQ(table(2, 2), 1);
    }
    // Generators of a group of order 8 in room for 5: the closure stops there.
    array1<ssym_oper_type> op("op", 1, 5);
    op(1) = ssop("x1,x2,x3,x4", 5);
    op(2) = ssop("-x1,-x2,x3,x4", 5);
    op(3) = ssop("-x1,x2,-x3,-x4", 5);
    op(4) = ssop("-x1,-x2,-x3,-x4", 5);
    std::int32_t multip = 0;
    gen_group(4, op, multip);
    EXPECT_EQ(multip, 5);
    EXPECT_TRUE(err_ssg);
    EXPECT_EQ(err_ssg_mess.trimmed(), "Max_Order (    5) reached! The provided generators may not form a group!");
}

// The closure of gen_group and gen_ssgroup equals that of the constructor of
// the rational groups, over groups of one, two and three modulation vectors.
TEST(SuperspaceClosure, SameGroupAsTheRationalConstructor) {
    const ssg_guard guard;
    const std::vector<std::vector<std::string>> cases = {
        {"-x1,-x2,x3,x4", "-x1,x2,-x3,-x4", "-x1,-x2,-x3,-x4"},
        {"-x1,x2,x3,x4+1/2", "x1,-x2,x3,x4", "-x1,-x2,-x3,-x4"},
        {"x1+1/2,x2+1/2,x3,x4", "-x1,-x2,x3,x4+1/2", "-x1,-x2,-x3,-x4"},
        {"-x2,x1-x2,x3,x4+1/3", "x2,x1,-x3,-x4,-1"},
        {"-x1,-x2,x3,x5,x4", "x1,x2,-x3,-x4,-x5+1/2", "x1+1/2,x2,x3,x4,x5+1/2,-1"},
        {"-x1,-x2,-x3,-x4,-x5,-x6", "x2,x3,x1,x5,x6,x4"},
    };
    for (const std::vector<std::string>& gens : cases) {
        const long n = static_cast<long>(std::count(gens[0].begin(), gens[0].end(), ',')) + 2 -
                       (gens[0].find(",-1") != std::string::npos ? 1 : 0);
        std::string list = "x1";
        for (long i = 2; i <= n - 1; ++i) list += ",x" + std::to_string(i);
        std::string joined;
        for (const std::string& g : gens) joined += (joined.empty() ? "" : ";") + g;
        spg_type ref;
        rgr::group_constructor_string(joined, ref);
        ASSERT_FALSE(rgr::err_group) << joined << " " << rgr::err_group_mess.trimmed();

        array1<ssym_oper_type> op("op", 1, 256);
        op(1) = ssop(list, n);
        for (std::size_t k = 0; k < gens.size(); ++k) op(static_cast<long>(k) + 2) = ssop(gens[k], n);
        std::int32_t multip = 0;
        gen_group(static_cast<std::int32_t>(gens.size()) + 1, op, multip);
        EXPECT_FALSE(err_ssg) << err_ssg_mess.trimmed();
        EXPECT_EQ(multip, ref.multip) << joined;
        EXPECT_EQ(symbol_set(op, multip), symbol_set(ref.op, ref.multip)) << joined;

        array1<symm_oper_type> gen("gen", 1, static_cast<long>(gens.size()));
        for (std::size_t k = 0; k < gens.size(); ++k) gen(static_cast<long>(k) + 1) = rgr::operator_from_symbol(gens[k]);
        superspacegroup_type g;
        gen_ssgroup(static_cast<std::int32_t>(gens.size()), gen, g);
        EXPECT_FALSE(err_ssg) << err_ssg_mess.trimmed();
        EXPECT_EQ(g.nk, n - 4);
        EXPECT_FALSE(g.standard_setting);
        EXPECT_EQ(symbol_set(g.op, g.multip), symbol_set(ref.op, ref.multip)) << joined;
        EXPECT_EQ(g.num_lat, ref.num_lat) << joined;
        EXPECT_EQ(g.num_alat, ref.num_alat) << joined;
        EXPECT_EQ(g.mag_type, ref.mag_type) << joined;
        EXPECT_EQ(g.centred == 1, ref.centred == 1) << joined;
    }
}

TEST(SuperspaceClosure, GroupOfGenerators) {
    const ssg_guard guard;
    const auto build = [](const std::vector<std::string>& gens) {
        array1<symm_oper_type> gen("gen", 1, static_cast<long>(gens.size()));
        for (std::size_t k = 0; k < gens.size(); ++k) gen(static_cast<long>(k) + 1) = rgr::operator_from_symbol(gens[k]);
        superspacegroup_type g;
        gen_ssgroup(static_cast<std::int32_t>(gens.size()), gen, g);
        EXPECT_FALSE(err_ssg) << err_ssg_mess.trimmed();
        return g;
    };
    // Without the identity among the generators it still comes first.
    superspacegroup_type g = build({"-x1,-x2,-x3,-x4+1/2"});
    EXPECT_EQ(g.multip, 2);
    EXPECT_EQ(g.symb_op(1).trimmed(), "x1,x2,x3,x4,1");
    EXPECT_EQ(g.centre, "Centric with centre NOT at origin");
    EXPECT_EQ(g.centred, 0);
    EXPECT_EQ(g.centre_coord(4), ra::make_rational(1, 4));
    EXPECT_EQ(g.centre_coord(1), ra::make_rational(0, 1));
    EXPECT_EQ(g.mag_type, 1);
    // The identity with time inversion -1 as a generator is left out.
    g = build({"x1,x2,x3,x4,-1", "-x1,-x2,-x3,-x4"});
    EXPECT_EQ(g.multip, 2);
    EXPECT_EQ(g.centre, "Centric with centre at origin");
    EXPECT_EQ(g.centred, 2);
    // A centring translation, then an anti-centring translation.
    g = build({"x1+1/2,x2+1/2,x3,x4"});
    EXPECT_EQ(g.num_lat, 1);
    EXPECT_EQ(g.num_alat, 0);
    EXPECT_EQ(g.spg_lat, "X");
    EXPECT_EQ(g.lat_tr(1, 1), ra::make_rational(1, 2));
    EXPECT_EQ(g.lat_tr(3, 1), ra::make_rational(0, 1));
    EXPECT_EQ(g.mag_type, 1);
    g = build({"x1+1/2,x2+1/2,x3,x4,-1"});
    EXPECT_EQ(g.num_lat, 0);
    EXPECT_EQ(g.num_alat, 1);
    EXPECT_EQ(g.mag_type, 4);
    EXPECT_EQ(g.alat_tr(2, 1), ra::make_rational(1, 2));
    // A primed rotation without anti-translations, and time reversal alone.
    EXPECT_EQ(build({"-x1,-x2,x3,x4,-1"}).mag_type, 3);
    EXPECT_EQ(build({"-x1,-x2,x3,x4", "x1,x2,x3,x4+1/2,-1", "x1,x2,x3,x4+1/2"}).mag_type, 2);
    // A style of the symbols.
    array1<symm_oper_type> gen("gen", 1, 1);
    gen(1) = rgr::operator_from_symbol("-x1,x2,x3,x4+1/2");
    superspacegroup_type s;
    gen_ssgroup(1, gen, s, "xyz");
    EXPECT_EQ(s.symb_op(2).trimmed(), "-x,y,z,t+1/2,1");
}

// ---- listing -----------------------------------------------------------------------------------

TEST(SuperspaceListing, ExactText) {
    const ssg_guard guard;
    array1<symm_oper_type> gen("gen", 1, 2);
    gen(1) = rgr::operator_from_symbol("x1+1/2,x2+1/2,x3,x4+1/2");
    gen(2) = rgr::operator_from_symbol("-x1,-x2,-x3,-x4+1/2");
    superspacegroup_type g;
    gen_ssgroup(2, gen, g);
    ASSERT_FALSE(err_ssg);
    g.numops = 2;
    g.ssg_nlabel = "65.1.10.1";
    g.ssg_symb = "Xmmm(00g)";
    g.pg = "-1";
    g.laue = "-1";
    g.trn_from_parent = "a,b,c;0,0,0";
    g.trn_to_standard = "a,b,c;0,0,0";
    kvect_info_type k;
    allocate_kvect_info(1, 2, k);
    k.kv(3, 1) = 0.25f;
    k.nharm(1) = 2;
    k.q_coeff(1, 2) = 2;
    const std::vector<std::string> full = written_by([&](int lun) { write_ssg(g, lun, true, false, &k); });
    const std::vector<std::string> expected = {
        "",
        "        Information on SuperSpace Group: ",
        "        ------------------------------- ",
        "",
        " =>   Number of Space group: 65.1.10.1",
        " => SuperSpace Group Symbol: Xmmm(00g)",
        " =>    Bravais Class Symbol: ",
        " =>      Parent Space Group: ",
        " =>             Point group: -1",
        "                 Laue class: -1",
        " =>     Transf. from Parent: a,b,c;0,0,0",
        " =>     Transf. to Standard: a,b,c;0,0,0",
        " =>           Magnetic Type:   1",
        " =>          Centrosymmetry: Centric with centre NOT at origin",
        " =>         Bravais Lattice:   X",
        " => Number of  Parent Group:   0",
        " => Number of Bravais Class:   0",
        " => Number of q-vectors (d):   1",
        " =>   # of Centring Vectors:   1",
        " => # Anti-Centring Vectors:   0",
        " =>  Reduced Number of S.O.:   2",
        " =>    General multiplicity:   4",
        " =>               Centre at: (0,0,0,1/4)",
        " => List Modulation vectors:   1",
        "    n      kx        ky        kz     nharm   sintl-max",
        "    1   0.00000   0.00000   0.25000       2     0.50000",
        " => List of q_coefficients (Harmonics):   2",
        "    q_01  [ 1 ]",
        "    q_02  [ 2 ]",
        " ",
        " =>        Centring vectors:   1",
        std::string(" => Latt( 1): 1/2 1/2 0 1/2") + std::string(100 - 27, ' '),
    };
    ASSERT_GE(full.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(full[i], expected[i]) << "line " << i + 1;
    // Then all four operators.
    ASSERT_EQ(full.size(), expected.size() + 4);
    for (long op = 1; op <= 4; ++op)
        EXPECT_EQ(full[expected.size() + static_cast<std::size_t>(op) - 1],
                  ktr::format("(a,i3,a)", "  Operator # ", static_cast<int>(op), "  " + g.symb_op(op).trimmed()));
    // The standard setting omits the transformations; without full only the
    // reduced set, no centrings; without kinfo no vectors.
    g.standard_setting = true;
    g.centred = 1;
    const std::vector<std::string> short_form = written_by([&](int lun) { write_ssg(g, lun); });
    // Less the two transformations, the centre, the seven records of the
    // vectors and the two of the centrings; two operators.
    ASSERT_EQ(short_form.size(), expected.size() - 2 - 1 - 7 - 2 + 2);
    EXPECT_EQ(short_form[10], " =>           Magnetic Type:   1");
    EXPECT_EQ(short_form.back(), "  Operator #   2  " + g.symb_op(2).trimmed());
}

TEST(SuperspaceListing, CentringLinesAndQcoefficientFormats) {
    superspacegroup_type g;
    g.nk = 2;
    g.num_lat = 3;
    g.lat_tr.allocate(1, 5, 1, 3, ra::make_rational(0, 1));
    g.lat_tr(1, 1) = ra::make_rational(1, 2);
    g.lat_tr(2, 2) = ra::make_rational(1, 2);
    g.lat_tr(5, 3) = ra::make_rational(1, 3);
    kvect_info_type k;
    allocate_kvect_info(2, 1, k);
    k.q_coeff(2, 1) = -1;
    const std::vector<std::string> lines = written_by([&](int lun) { write_ssg(g, lun, true, false, &k); });
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    const std::string first = ktr::padded(" => Latt( 1): 1/2 0 0 0 0", 50) + ktr::padded(" => Latt( 2): 0 1/2 0 0 0", 50);
    const std::string second = ktr::padded(" => Latt( 3): 0 0 0 0 1/3", 100);
    EXPECT_EQ(tail[0], " =>        Centring vectors:   3");
    EXPECT_EQ(tail[1], first);
    EXPECT_EQ(tail[2], second);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "    q_01  [ 1-1 ]"), lines.end());
    // Two translations: one full line and one blank line; a negative count is 0.
    g.num_lat = 2;
    const std::vector<std::string> two = written_by([&](int lun) { write_ssg(g, lun, true); });
    EXPECT_EQ(two.back(), std::string(100, ' '));
    g.num_lat = -1;
    const std::vector<std::string> none = written_by([&](int lun) { write_ssg(g, lun, true); });
    EXPECT_NE(std::find(none.begin(), none.end(), " =>   # of Centring Vectors:   0"), none.end());
    // With kinfo but no q-coefficient sets: the vectors and the blank record only.
    allocate_kvect_info(2, 0, k);
    const std::vector<std::string> noq = written_by([&](int lun) { write_ssg(g, lun, false, false, &k); });
    EXPECT_EQ(noq.back(), " ");
    EXPECT_EQ(std::count_if(noq.begin(), noq.end(), [](const std::string& s) { return s.find("q_coeff") != std::string::npos; }), 0);
}
