// Operators and space groups from texts of the input: read_xsym (with and
// without the determinant check, from any start), read_msymm,
// read_symtrans_code, latsym, the Hall and Hermann-Mauguin routes, and the
// generator and fixed-list routes from operator texts separated by ";";
// every result is expanded into the complete operator list and written back
// as texts.  The group constructor set_spacegroup from a text in each of its
// modes and from generators or a fixed list, followed by the orbit,
// stabiliser, multiplicity and symbol operations at a point of the input;
// the generator check, element symbols and Wyckoff orbits of texts.
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "fuzz/fuzz_input.h"

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

namespace {

ktr::fixed_array1<symm::mat3_i, 1, symm::max_work_operators> rot;
ktr::fixed_array1<symm::vec3_sp, 1, symm::max_work_operators> trn;

void expand(int count, int centring, const symm::vec3_sp& centre, bool fixed) {
    if (symm::err_symm) return;
    symm::space_group_type g;
    g.num_lat = symm::nlat;
    g.lattice_vectors.allocate(1, 3, 1, symm::nlat > 0 ? symm::nlat : 0);
    for (long l = 1; l <= symm::nlat; ++l)
        for (long i = 1; i <= 3; ++i) g.lattice_vectors(i, l) = symm::ltr(i, l);
    g.centred = centring;
    g.centre_coord = centre;
    symm::set_operator_list(g, count, rot, trn, fixed);
    if (symm::err_symm) return;
    std::string text(50, ' ');
    for (long k = 1; k <= g.multiplicity; ++k) symm::get_symsymbi(g.operators(k).rot, g.operators(k).tr, text);
    std::string laue(5, ' '), pg(5, ' ');
    g.numops = count;
    symm::get_laue_pg(g, laue, pg);
}

// Operator texts separated by ";" (at most 400).
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> ops;
    std::size_t p = 0;
    while (p <= text.size() && ops.size() < 400) {
        const std::size_t q = text.find(';', p);
        ops.push_back(text.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
    }
    return ops;
}

// What the users of a built group call, at one point.
void use_group(const symm::space_group_type& g, const symm::vec3_sp& point) {
    if (symm::err_symm || g.multiplicity < 1) return;
    const long m = g.multiplicity;
    ktr::array2<float> pos("positions", 1, 3, 1, m), trans("trans", 1, 3, 1, m);
    ktr::array1<int> ops("ops", 1, m), sub("sub", 1, m);
    int n = 0, order = 0;
    symm::get_orbit(point, g, n, pos, ops, false, true);
    symm::get_orbit(point, g, n, pos, std::nullopt, true, false, true);
    symm::get_stabilizerc(point, g, order, ops, trans);
    symm::get_multip_pos_crys(point, g);
    symm::get_occ_site(point, g);
    for (long k = 1; k <= m; ++k) ops(k) = static_cast<int>(k % 3 == 0 ? 0 : k);
    symm::get_suborbits(point, g, ops, n, pos, sub);
    std::vector<std::string> texts(6, std::string(50, ' '));
    std::vector<int> gen(6, 0);
    int ngen = 0;
    symm::get_generators_from_spgsymbol(g, texts, gen, ngen);
    std::string symbol(80, ' ');
    for (long k = 1; k <= m; ++k) symm::symmetry_symbol_op(g.operators(k), symbol);
    symm::space_group_type copy = g;
    symm::get_hallsymb_from_gener(copy, symbol);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned what = in.small(9);
    const int start = static_cast<int>(in.small(8));
    const bool check = in.flag();
    // A point of the cell or near it, on a grid of 1/48 with small offsets.
    symm::vec3_sp point;
    for (long i = 1; i <= 3; ++i)
        point(i) = static_cast<float>(in.small(96)) / 48.0f - 0.5f + static_cast<float>(in.small(10)) * 2.0e-4f;
    const std::string text = in.rest();
    int system = 0, centring = 0, lattice = 0, count = 0, generators = 0;
    std::string ls(2, ' '), letter(1, ' ');
    symm::vec3_sp centre;
    symm::init_err_symm();
    switch (what) {
    case 0: {
        symm::mat3_i r;
        symm::vec3_sp t;
        symm::read_xsym(text, start, r, &t, check);
        std::string s(60, ' ');
        symm::get_symsymbi(r, t, s);
        symm::mat3_sp rr;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) rr(i, j) = static_cast<float>(r(i, j));
        symm::get_symsymbr(rr, t, s);
        break;
    }
    case 1: {
        symm::mat3_i m;
        int phase = 0;
        symm::read_msymm(text, m, phase, check);
        int n = 0;
        symm::vec3_sp t;
        symm::read_symtrans_code(text, n, t);
        break;
    }
    case 2:
        symm::get_so_from_hall(system, centring, lattice, count, rot, trn, ls, centre, generators, text);
        expand(count, centring, centre, false);
        break;
    case 3:
        symm::get_so_from_hms(system, centring, lattice, count, rot, trn, ls, text);
        expand(count, centring, centre, false);
        break;
    case 7: {
        // A number, symbol or Hall symbol, without a mode or in a mode.
        static const char* const modes[] = {"HMS", "ITC", "HAL", "xyz"};
        symm::space_group_type g;
        if (start < 4) symm::set_spacegroup(text, g, std::nullopt, std::nullopt, std::string_view(modes[start]), check);
        else symm::set_spacegroup(text, g, std::nullopt, std::nullopt, std::nullopt, check);
        use_group(g, point);
        break;
    }
    case 8: {
        // Generators or a fixed list; the first text is the symbol.
        std::vector<std::string> ops = split(text);
        const std::string symbol = ops.empty() ? std::string() : ops.front();
        if (!ops.empty()) ops.erase(ops.begin());
        symm::space_group_type g;
        symm::set_spacegroup(symbol, g, ops, static_cast<int>(ops.size()), std::string_view(check ? "FIX" : "GEN"));
        use_group(g, point);
        break;
    }
    case 9: {
        bool ok = false;
        std::string info(40, ' '), symbol(80, ' ');
        symm::check_generator(text, ok, info);
        symm::symmetry_symbol_xyz(text, symbol);
        static symm::space_group_type cubic;
        if (cubic.multiplicity == 0) symm::set_spacegroup("F m -3 m", cubic);
        std::vector<std::string> orbit(48, std::string(40, ' '));
        int n = 0;
        symm::wyckoff_orbit(cubic, text, n, orbit);
        break;
    }
    default: {
        const std::vector<std::string> ops = split(text);
        const long n = static_cast<long>(ops.size()) < symm::max_work_operators ? static_cast<long>(ops.size())
                                                                                : symm::max_work_operators;
        for (long k = 1; k <= n; ++k) {
            symm::read_xsym(ops[static_cast<std::size_t>(k - 1)], 1, rot(k), &trn(k));
            if (symm::err_symm) return 0;
        }
        count = static_cast<int>(n);
        if (what == 4) {
            symm::get_so_from_gener(system, centring, lattice, count, rot, trn, ls, centre, generators, letter);
            expand(count, centring, centre, false);
        } else {
            symm::get_so_from_fix(system, centring, lattice, count, rot, trn, ls, centre, letter, what == 5 ? "" : "Z");
            expand(count, centring, centre, true);
        }
        if (what == 6) symm::latsym(text.substr(0, 3), count, ktr::fixed_array2<float, 3, 4>{});
        break;
    }
    }
    return 0;
}
