// Basis functions by projection operators: in whole runs of the program
// (representations computed from k) every kept set transforms by the
// matrices of its representation under every operator of G_k and has
// multiplicity times dimension functions; on stand-in tables the
// normalisation of a purely imaginary function and the independence of the
// result from the scale of the candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "irreps/dravik/dravik_support.h"
#include "irreps/irreps_spgrep_fixture.h"
#include "karep/karmod.h"

namespace {

namespace sv = symmetry_var;
namespace kp = karep_proc;
namespace md = mod_dravik;
namespace ktr = krsl_text_records;

using cdouble = std::complex<double>;
using cvector = std::vector<cdouble>;

constexpr double two_pi = 6.283185307179586;

// The action of operator h on a function of the site (3m components): the
// vector on atom i goes, as V_h v times exp(-2 pi i k.t), t its returning
// vector, to atom iperm(h, i).
cvector act(int h, const cvector& psi, int m) {
    cvector r(psi.size());
    for (int i = 1; i <= m; ++i) {
        const int j = sv::iperm(h, i);
        const double th = -two_pi * static_cast<double>(sv::phase(h, i));
        const cdouble e(std::cos(th), std::sin(th));
        for (int c = 1; c <= 3; ++c) {
            cdouble s = 0.0;
            for (int a = 1; a <= 3; ++a) s += static_cast<double>(sv::ivrep(c, a, h)) * psi[3 * (i - 1) + a - 1];
            r[3 * (j - 1) + c - 1] += e * s;
        }
    }
    return r;
}

double norm(const cvector& v) {
    double s = 0.0;
    for (const cdouble& z : v) s += std::norm(z);
    return std::sqrt(s);
}

// Orthonormal basis of the span of the vectors (modified Gram-Schmidt) and
// the distance of v from that span.
std::vector<cvector> orthonormal(const std::vector<cvector>& vs, double tol) {
    std::vector<cvector> q;
    for (cvector v : vs) {
        for (const cvector& e : q) {
            cdouble p = 0.0;
            for (std::size_t i = 0; i < v.size(); ++i) p += std::conj(e[i]) * v[i];
            for (std::size_t i = 0; i < v.size(); ++i) v[i] -= p * e[i];
        }
        const double n = norm(v);
        if (n <= tol) continue;
        for (cdouble& z : v) z /= n;
        q.push_back(v);
    }
    return q;
}

double distance_from_span(cvector v, const std::vector<cvector>& q) {
    for (const cvector& e : q) {
        cdouble p = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i) p += std::conj(e[i]) * v[i];
        for (std::size_t i = 0; i < v.size(); ++i) v[i] -= p * e[i];
    }
    return norm(v);
}

cvector widened(const std::vector<std::complex<float>>& f) {
    cvector r(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) r[i] = static_cast<cdouble>(f[i]);
    return r;
}

// In the child: the built stages, and after the basis functions of a site
// the checks, one console line per fault ("bad ...") and a summary line.
void checking_stages() {
    md::stages = md::built_stages();
    md::stages.projection_operators = [](int isite) {
        md::projection_operators(isite);
        const int m = sv::mult(isite);
        int checked = 0, bad = 0;
        auto fault = [&](const std::string& what) {
            ++bad;
            if (bad <= 20) ktr::write_line(6, "bad site " + std::to_string(isite) + ": " + what);
        };
        for (int nu = 1; nu <= kp::nreps; ++nu) {
            if (sv::ia(nu) == 0) continue;
            const int d = kp::idim(nu);
            const md::basis_set_type b = md::basis_functions(nu, m);
            const std::string rep = "rep " + std::to_string(nu);
            if (b.count() != sv::ia(nu) * d)
                fault(rep + " has " + std::to_string(b.count()) + " functions, expected " +
                      std::to_string(sv::ia(nu) * d));
            std::vector<cvector> kept;
            for (const auto& f : b.f) {
                for (const auto& z : f)
                    if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) fault(rep + ": a number is not finite");
                kept.push_back(widened(f));
            }
            const std::vector<cvector> q = orthonormal(kept, 1e-4);
            if (static_cast<int>(q.size()) != b.count()) fault(rep + ": kept functions are dependent");
            // The kept set is carried into its own span by every operator.
            for (int h = 1; h <= kp::ngk; ++h)
                for (int n = 0; n < b.count(); ++n) {
                    const cvector image = act(h, kept[static_cast<std::size_t>(n)], m);
                    if (distance_from_span(image, q) > 1e-3 * (1.0 + norm(image)))
                        fault(rep + ": operator " + std::to_string(h) + " carries function " + std::to_string(n + 1) +
                              " out of the set");
                    ++checked;
                }
            // The candidates of one column lambda and axis alpha transform by
            // D: O(h) psi_mu = sum_kappa D_{kappa,mu}(h) psi_kappa.
            for (int lambda = 1; lambda <= d; ++lambda)
                for (int alpha = 1; alpha <= 3; ++alpha) {
                    std::vector<cvector> psi;
                    for (int mu = 1; mu <= d; ++mu) psi.push_back(md::projection_candidate(nu, mu, lambda, alpha, m));
                    for (int h = 1; h <= kp::ngk; ++h)
                        for (int mu = 1; mu <= d; ++mu) {
                            const cvector lhs = act(h, psi[static_cast<std::size_t>(mu - 1)], m);
                            cvector rhs(lhs.size());
                            for (int kappa = 1; kappa <= d; ++kappa) {
                                const double ph = two_pi * static_cast<double>(kp::repi(kappa, mu, nu, h));
                                const cdouble dk = static_cast<double>(kp::repr(kappa, mu, nu, h)) *
                                                   cdouble(std::cos(ph), std::sin(ph));
                                for (std::size_t i = 0; i < rhs.size(); ++i)
                                    rhs[i] += dk * psi[static_cast<std::size_t>(kappa - 1)][i];
                            }
                            cvector diff(lhs.size());
                            for (std::size_t i = 0; i < lhs.size(); ++i) diff[i] = lhs[i] - rhs[i];
                            if (norm(diff) > 1e-3 * (1.0 + norm(lhs)))
                                fault(rep + ": candidate (" + std::to_string(mu) + "," + std::to_string(lambda) +
                                      ") does not transform by D under operator " + std::to_string(h));
                            ++checked;
                        }
                }
        }
        ktr::write_line(6, "site " + std::to_string(isite) + " checked " + std::to_string(checked) + " bad " +
                               std::to_string(bad));
    };
}

class Projection : public dravik_test::dravik_folder_test {};

TEST_F(Projection, KeptSetsTransformByTheirRepresentationsAndFillTheirMultiplicity) {
    struct invariant_case {
        const char* name;
        const char* input;
    };
    const invariant_case cases[] = {
        {"P222 general position, k = 0", "SPGR P 2 2 2\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.12 0.25 0.33\n"},
        {"body-centred cubic, k = 0", "SPGR I m -3 m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Fe Fe 0 0 0\n"},
        {"rutile type, k = 0",
         "SPGR P 42/m n m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Mn Mn 0 0 0\nATOM O O 0.305 0.305 0\n"},
        {"triangular lattice, k = (1/3,1/3,0) (two-dimensional representations)",
         "SPGR P -3 m 1\nKVEC 0.33333 0.33333 0 K\nDRAVI AXI\nSHORT_OUTPUT\nATOM Co Co 0 0 0\nATOM X X 0.2 0.1 0.3\n"},
        {"displacements, k = (1/2,0,0)", "SPGR P m m m\nKVEC 0.5 0 0 X\nDRAVI POL\nATOM Fe Fe 0.1 0.2 0.3\n"},
        {"triangular lattice, positions reduced into the cell",
         "SPGR P -3 m 1\nKVEC 0.33333 0.33333 0 K\nDRAVI AXI CEL\nSHORT_OUTPUT\nATOM X X 0.2 0.1 0.3\n"},
        {"rutile type, k = (0,0,1/2), non-symmorphic operators",
         "SPGR P 42/m n m\nKVEC 0 0 0.5 Z\nDRAVI AXI CEL\nSHORT_OUTPUT\nATOM Mn Mn 0 0 0\nATOM O O 0.305 0.305 0\n"},
        {"incommensurate k = (0.1,0,0), complex functions",
         "SPGR P 21/c\nKVEC 0.1 0 0 SM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Fe Fe 0.1 0.2 0.3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = run_program(c.input, checking_stages);
        EXPECT_EQ(o.status, 0);
        int sites = 0;
        for (const auto& line : o.console) {
            EXPECT_EQ(line.rfind("bad ", 0), std::string::npos) << line;
            int s = 0, checked = 0, bad = 0;
            if (std::sscanf(line.c_str(), "site %d checked %d bad %d", &s, &checked, &bad) != 3) continue;
            ++sites;
            EXPECT_GT(checked, 0) << line;
            EXPECT_EQ(bad, 0) << line;
        }
        EXPECT_GE(sites, 1);
        EXPECT_FALSE(o.console_has("Warning! less basis functions"));
        EXPECT_FALSE(o.console_has("Warning! more basis functions"));
    }
}

// The kept functions of a run, checked against the characters of an
// independent library (spgrep, committed fixture): the action of every
// operator on the site is built here from the operator (R, t) and the atom
// positions alone, and for each representation of the program the character
// projector P_s = (d_s / |G|) sum_g conj(chi_s(g)) O(g) of exactly one irrep
// s of the library leaves every kept function unchanged, with as many kept
// functions as P_s has rank (its trace).
void listing_stages() {
    md::stages = md::built_stages();
    md::stages.projection_operators = [](int isite) {
        const int m = sv::mult(isite);
        ktr::write_line(6, "site " + std::to_string(isite));
        for (int g = 1; g <= kp::ngk; ++g) {
            std::string line = "op";
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) line += " " + std::to_string(kp::ir(i, j, g));
            for (int i = 1; i <= 3; ++i) line += " " + std::to_string(static_cast<int>(std::lround(kp::t(i, g) * 24.0f)));
            ktr::write_line(6, line);
        }
        for (int j = 1; j <= m; ++j)
            ktr::write_line(6, ktr::format("(a,3(1x,f12.8))", "atom", sv::x(1, j, isite), sv::x(2, j, isite),
                                           sv::x(3, j, isite)));
        for (int nu = 1; nu <= kp::nreps; ++nu) {
            if (sv::ia(nu) == 0) continue;
            const md::basis_set_type b = md::basis_functions(nu, m);
            for (const auto& f : b.f) {
                std::string line = "fn " + std::to_string(nu);
                for (const auto& z : f) line += ktr::format("(2(1x,es16.8))", z.real(), z.imag());
                ktr::write_line(6, line);
            }
        }
    };
}

// Whether d is a lattice vector of the lattice letter (P, I, C, F, R on
// hexagonal axes suffice here): integers, or integers plus a centring vector.
bool lattice_vector(const std::array<double, 3>& d, char lattice) {
    auto integral = [](const std::array<double, 3>& v) {
        for (double c : v)
            if (std::abs(c - std::round(c)) > 1e-4) return false;
        return true;
    };
    std::vector<std::array<double, 3>> centrings = {{0, 0, 0}};
    if (lattice == 'I') centrings.push_back({0.5, 0.5, 0.5});
    if (lattice == 'C') centrings.push_back({0.5, 0.5, 0});
    if (lattice == 'F') centrings.insert(centrings.end(), {{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}});
    if (lattice == 'R') centrings.insert(centrings.end(), {{2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}});
    for (const auto& c : centrings)
        if (integral({d[0] - c[0], d[1] - c[1], d[2] - c[2]})) return true;
    return false;
}

TEST_F(Projection, KeptFunctionsLieInTheIsotypicSpacesOfAnIndependentLibrary) {
    namespace fx = irreps_spgrep_fixture;
    const fx::fixture_type f = fx::read(std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt");
    ASSERT_TRUE(f.error.empty()) << f.error;
    struct known_case {
        const char* name;
        const char* input;
        int group;
        std::array<double, 3> k;
        char lattice;
    };
    const known_case cases[] = {
        {"body-centred cubic site, k = 0", "SPGR I m -3 m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Fe Fe 0 0 0\n",
         229, {0, 0, 0}, 'I'},
        {"magnetic site of rutile type, k = 0",
         "SPGR P 42/m n m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Mn Mn 0 0 0\n", 136, {0, 0, 0}, 'P'},
        {"triangular-lattice site, k = (1/3,1/3,0)",
         "SPGR P -3 m 1\nKVEC 0.333333 0.333333 0 K\nDRAVI AXI\nSHORT_OUTPUT\nATOM Co Co 0 0 0\n", 164,
         {1.0 / 3, 1.0 / 3, 0}, 'P'},
        {"general position of the triangular lattice, k = (1/3,1/3,0)",
         "SPGR P -3 m 1\nKVEC 0.333333 0.333333 0 K\nDRAVI AXI\nSHORT_OUTPUT\nATOM X X 0.2 0.1 0.3\n", 164,
         {1.0 / 3, 1.0 / 3, 0}, 'P'},
        {"the same, positions reduced into the cell (returning vectors with phases)",
         "SPGR P -3 m 1\nKVEC 0.333333 0.333333 0 K\nDRAVI AXI CEL\nSHORT_OUTPUT\nATOM X X 0.2 0.1 0.3\n", 164,
         {1.0 / 3, 1.0 / 3, 0}, 'P'},
        {"rutile-type sites at k = (0,0,1/2), non-symmorphic operators",
         "SPGR P 42/m n m\nKVEC 0 0 0.5 Z\nDRAVI AXI CEL\nSHORT_OUTPUT\nATOM Mn Mn 0 0 0\nATOM O O 0.305 0.305 0\n", 136,
         {0, 0, 0.5}, 'P'},
        {"body-centred cubic general position at H = (0,0,1)",
         "SPGR I m -3 m\nKVEC 0 0 1 H\nDRAVI AXI CEL\nSHORT_OUTPUT\nATOM Fe Fe 0.1 0.2 0.3\n", 229, {0, 0, 1}, 'I'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fx::block_type* block = fx::find_block(f, c.group, c.k);
        ASSERT_NE(block, nullptr);
        const auto o = run_program(c.input, listing_stages);
        ASSERT_EQ(o.status, 0);
        struct site_data {
            std::vector<std::pair<std::array<int, 9>, std::array<int, 3>>> ops;
            std::vector<std::array<double, 3>> atoms;
            std::vector<std::pair<int, cvector>> functions;
        };
        std::vector<site_data> sites;
        for (const auto& line : o.console) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            if (key == "site") sites.emplace_back();
            if (sites.empty()) continue;
            site_data& sd = sites.back();
            if (key == "op") {
                std::array<int, 9> r{};
                std::array<int, 3> t{};
                for (int& v : r) in >> v;
                for (int& v : t) in >> v;
                sd.ops.push_back({r, t});
            } else if (key == "atom") {
                std::array<double, 3> x{};
                for (double& v : x) in >> v;
                sd.atoms.push_back(x);
            } else if (key == "fn") {
                int nu = 0;
                in >> nu;
                cvector v;
                double re = 0, im = 0;
                while (in >> re >> im) v.emplace_back(re, im);
                sd.functions.push_back({nu, v});
            }
        }
        ASSERT_FALSE(sites.empty());
        for (std::size_t site = 0; site < sites.size(); ++site) {
            SCOPED_TRACE("site " + std::to_string(site + 1));
            const auto& ops = sites[site].ops;
            const auto& atoms = sites[site].atoms;
            const auto& functions = sites[site].functions;
            const int m = static_cast<int>(atoms.size());
            ASSERT_GT(m, 0);
            ASSERT_FALSE(functions.empty());
            // O(g) as a 3m x 3m matrix from (R, t) and the positions.
            const std::size_t nc = static_cast<std::size_t>(3 * m);
            std::vector<std::vector<cdouble>> action;
            for (const auto& [r, t24] : ops) {
                std::vector<cdouble> a(nc * nc);
                int det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                          r[2] * (r[3] * r[7] - r[4] * r[6]);
                for (int i = 0; i < m; ++i) {
                    std::array<double, 3> img{};
                    for (int p = 0; p < 3; ++p) {
                        img[p] = t24[static_cast<std::size_t>(p)] / 24.0;
                        for (int q = 0; q < 3; ++q) img[p] += r[static_cast<std::size_t>(3 * p + q)] * atoms[i][q];
                    }
                    int target = -1;
                    std::array<double, 3> v{};
                    for (int j = 0; j < m && target < 0; ++j) {
                        for (int p = 0; p < 3; ++p) v[p] = atoms[j][p] - img[p];
                        if (lattice_vector(v, c.lattice)) target = j;
                    }
                    ASSERT_GE(target, 0);
                    const double kv = c.k[0] * v[0] + c.k[1] * v[1] + c.k[2] * v[2];
                    const cdouble e = std::polar(1.0, -two_pi * kv);
                    for (int p = 0; p < 3; ++p)
                        for (int q = 0; q < 3; ++q)
                            a[(3 * target + p) * nc + 3 * i + q] = e * static_cast<double>(det * r[static_cast<std::size_t>(3 * p + q)]);
                }
                action.push_back(std::move(a));
            }
            // The character projector of every irrep of the library, and its rank.
            std::vector<std::vector<cdouble>> projector;
            std::vector<double> rank;
            for (std::size_t s = 0; s < block->irreps.size(); ++s) {
                std::vector<cdouble> p(nc * nc);
                const double scale = block->irreps[s].dim / static_cast<double>(ops.size());
                for (std::size_t g = 0; g < ops.size(); ++g) {
                    cdouble chi;
                    ASSERT_TRUE(fx::character_at(*block, s, ops[g].first, ops[g].second, chi));
                    for (std::size_t i = 0; i < nc * nc; ++i) p[i] += scale * std::conj(chi) * action[g][i];
                }
                double tr = 0.0;
                for (std::size_t i = 0; i < nc; ++i) tr += p[i * nc + i].real();
                projector.push_back(std::move(p));
                rank.push_back(tr);
            }
            std::vector<int> reps;
            for (const auto& fn : functions)
                if (reps.empty() || reps.back() != fn.first) reps.push_back(fn.first);
            for (const int nu : reps) {
                SCOPED_TRACE("representation " + std::to_string(nu));
                int owners = 0, count = 0;
                for (const auto& fn : functions) count += fn.first == nu;
                for (std::size_t s = 0; s < projector.size(); ++s) {
                    bool all = true;
                    for (const auto& fn : functions) {
                        if (fn.first != nu) continue;
                        cvector image(nc);
                        for (std::size_t i = 0; i < nc; ++i)
                            for (std::size_t j = 0; j < nc; ++j) image[i] += projector[s][i * nc + j] * fn.second[j];
                        cvector diff(nc);
                        for (std::size_t i = 0; i < nc; ++i) diff[i] = image[i] - fn.second[i];
                        all = all && norm(diff) <= 1e-4 * norm(fn.second);
                    }
                    if (!all) continue;
                    ++owners;
                    EXPECT_NEAR(rank[s], static_cast<double>(count), 1e-6);
                }
                EXPECT_EQ(owners, 1);
            }
        }
    }
}

// Stand-in tables of a site, in this process: operators given by their
// atom permutation of the first atom, phases and vector representation;
// one representation of the given dimension.
class ProjectionTables : public ::testing::Test {
protected:
    void SetUp() override { krsl_math_general::set_epsg_sp(0.002f); }
    void TearDown() override { krsl_math_general::set_epsg_default(); }
    static void identity_vrep(int g) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) sv::ivrep(i, j, g) = i == j ? 1 : 0;
    }
    static void clear_rep(int d, int ngk) {
        for (int g = 1; g <= ngk; ++g)
            for (int i = 1; i <= d; ++i)
                for (int j = 1; j <= d; ++j) {
                    kp::repr(i, j, 1, g) = 0.0f;
                    kp::repi(i, j, 1, g) = 0.0f;
                }
    }
};

// A two-dimensional stand-in whose off-diagonal element is i at the second
// operator: the candidates of the element (1,2) are purely imaginary (their
// real parts, cos(-pi/2) in single precision, are of order 1e-17 or zero);
// they are normalised by their imaginary part and every number is finite.
TEST_F(ProjectionTables, PurelyImaginaryFunctionIsNormalisedByItsImaginaryPart) {
    kp::ngk = 2;
    kp::nreps = 1;
    kp::idim(1) = 2;
    clear_rep(2, 2);
    kp::repr(1, 1, 1, 1) = kp::repr(2, 2, 1, 1) = 1.0f;
    kp::repr(1, 2, 1, 2) = 1.0f;
    kp::repi(1, 2, 1, 2) = 0.25f;
    for (int g = 1; g <= 2; ++g) {
        identity_vrep(g);
        sv::phase(g, 1) = 0.0f;
    }
    sv::iperm(1, 1) = 1;
    sv::iperm(2, 1) = 2;
    const md::basis_set_type b = md::basis_functions(1, 2);
    int imaginary = 0;
    for (int n = 1; n <= b.count(); ++n) {
        float mr = 0.0f, mi = 0.0f;
        for (const auto& z : b.f[static_cast<std::size_t>(n - 1)]) {
            ASSERT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
            mr = std::max(mr, std::abs(z.real()));
            mi = std::max(mi, std::abs(z.imag()));
        }
        if (mr < 1.0e-6f) {
            ++imaginary;
            EXPECT_FLOAT_EQ(mi, 1.0f);
            EXPECT_TRUE(b.imag[static_cast<std::size_t>(n - 1)]);
        } else {
            EXPECT_FLOAT_EQ(mr, 1.0f);
        }
    }
    EXPECT_EQ(b.count(), 6);
    EXPECT_EQ(imaginary, 3);
    // conj(i) = -i on the second atom, along the axis of the function.
    EXPECT_FLOAT_EQ(b.at(4, 2, 1).imag(), -1.0f);
    EXPECT_EQ(md::basis_line(b, 2, true), "BASI   0  0  0   0  0  0   0  0  0  -1  0  0   0 -1  0   0  0 -1");
    EXPECT_EQ(md::fourier_expression(b, 2), "Sk(2): (0,0,0)+i.(-p,-q,-r)");
}

// A threefold axis along z of a hexagonal cell with an atom on it and the
// one-dimensional representation of character exp(2 pi i g / 3): the
// candidates of the x and y axes are one function. Moduli scaled by 10^4
// give the same single function: the independence test does not depend on
// the scale of the candidates.
TEST_F(ProjectionTables, IndependenceDoesNotDependOnTheScaleOfTheCandidates) {
    const int rot[3][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                              {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}},
                              {{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    kp::ngk = 3;
    kp::nreps = 1;
    kp::idim(1) = 1;
    for (int g = 1; g <= 3; ++g) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) sv::ivrep(i, j, g) = rot[g - 1][i - 1][j - 1];
        sv::iperm(g, 1) = 1;
        sv::phase(g, 1) = 0.0f;
        kp::repi(1, 1, 1, g) = static_cast<float>(g - 1) / 3.0f;
    }
    std::vector<md::basis_set_type> sets;
    for (const float scale : {1.0f, 1.0e4f}) {
        SCOPED_TRACE(scale);
        for (int g = 1; g <= 3; ++g) kp::repr(1, 1, 1, g) = scale;
        sets.push_back(md::basis_functions(1, 1));
        EXPECT_EQ(sets.back().count(), 1);
    }
    ASSERT_EQ(sets[0].count(), sets[1].count());
    for (int c = 1; c <= 3; ++c) {
        EXPECT_NEAR(sets[0].at(1, 1, c).real(), sets[1].at(1, 1, c).real(), 1e-5);
        EXPECT_NEAR(sets[0].at(1, 1, c).imag(), sets[1].at(1, 1, c).imag(), 1e-5);
    }
}

// One atom, the identity alone and the trivial representation: three
// functions. The count line, and the warnings when the decomposition asks
// for more or fewer; with the representations of the full group the
// expected count (integer division by the arms of the star) and no warning;
// with those of the extended little group no warning either.
class ProjectionCounts : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        kp::ngk = 1;
        kp::nreps = 1;
        kp::idim(1) = 1;
        kp::repr(1, 1, 1, 1) = 1.0f;
        kp::repi(1, 1, 1, 1) = 0.0f;
        kp::iso_names(1) = "GM1";
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) sv::ivrep(i, j, 1) = i == j ? 1 : 0;
        sv::iperm(1, 1) = 1;
        sv::phase(1, 1) = 0.0f;
        sv::mult(1) = 1;
        sv::atom(1, 1) = "Fe_1";
        sv::symms(1, 1) = "x,y,z";
        sv::symstr(1, 1) = "(x,y,z)";
        sv::long_output = false;
        md::lat_type = "P";
    }
    void TearDown() override {
        kp::full_irreps = kp::extended_little_group = false;
        md::gk.star_count = 0;
        krsl_math_general::set_epsg_default();
        krsl_test::folder_test::TearDown();
    }
};

TEST_F(ProjectionCounts, CountLinesAndWarnings) {
    const std::string more = " => Warning! more basis functions than allowed! Look for linear dependencies ...";
    const std::string less_listing = " => Warning! less basis functions than expected ... continue ...";
    const std::string less_block = " => Warning! less basis functions than allowed! ";
    const std::string expected_line = "    Expected number of basis functions (Dim*N_times/Nk_star):  1";
    struct count_case {
        const char* name;
        int ia;
        bool full, extended;
        std::string listing_warning, block_warning, console_warning;
        bool expected;
    };
    const count_case cases[] = {
        {"as many as the decomposition gives", 3, false, false, "", "", "", false},
        {"more than the decomposition gives", 2, false, false, more, more, more, false},
        {"fewer than the decomposition gives", 4, false, false, less_listing, less_block, less_listing, false},
        {"full group: the expected count, 3 x 1 / 2", 3, true, false, "", "", "", true},
        {"extended little group: no warning", 4, false, true, "", "", "", false},
    };
    md::gk.star_count = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sv::ia(1) = c.ia;
        kp::full_irreps = c.full;
        kp::extended_little_group = c.extended;
        ASSERT_EQ(ktr::open_unit(md::listing_unit, path("p.dvk"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(md::block_unit, path("p.qm"), "replace"), 0);
        testing::internal::CaptureStdout();
        md::projection_operators(1);
        ktr::flush_unit(6);
        const std::string console = testing::internal::GetCapturedStdout();
        ktr::close_unit(md::listing_unit);
        ktr::close_unit(md::block_unit);
        const auto listing = dravik_test::lines_of(krsl_test::slurp(dir / "p.dvk"));
        const auto block = dravik_test::lines_of(krsl_test::slurp(dir / "p.qm"));
        auto has = [](const std::vector<std::string>& lines, const std::string& l) {
            return std::find(lines.begin(), lines.end(), l) != lines.end();
        };
        EXPECT_TRUE(has(block, "    Number of basis functions:  3"));
        EXPECT_TRUE(has(block, "     1     1     1    -1     3"));
        EXPECT_TRUE(has(listing, " BsV(  3, 1: 1):Re (    0    0    1) "));
        for (const auto& w : {more, less_listing, less_block}) {
            EXPECT_EQ(has(listing, w), w == c.listing_warning) << w;
            EXPECT_EQ(has(block, w), w == c.block_warning) << w;
            EXPECT_EQ(console.find(w) != std::string::npos, w == c.console_warning) << w;
        }
        EXPECT_EQ(has(listing, expected_line), c.expected);
        EXPECT_EQ(has(block, expected_line), c.expected);
    }
}

// A site whose decomposition lacks representation 1 (Co at the K point of
// P -3 m 1: representations 2 and 3) still has its atom list in the block
// file, at the head of its first section; every block is complete.
TEST_F(Projection, EverySiteListsItsAtomsInTheBlockFile) {
    const auto o = run_program("SPGR P -3 m 1\nKVEC 0.33333 0.33333 0 K\nDRAVI AXI\nSHORT_OUTPUT\nATOM Co Co 0 0 0\n",
                               [] { md::stages = md::built_stages(); });
    ASSERT_EQ(o.status, 0);
    std::vector<std::string> heads;
    int starts = 0, ends = 0;
    for (const auto& l : o.block) {
        if (l.rfind(" => Basis functions of Representation", 0) == 0 || l.rfind("                 X", 0) == 0)
            heads.push_back(l);
        starts += l == " ----- Block-of-lines for PCR start just below this line";
        ends += l == " ----- End-of-block of lines for PCR ";
    }
    const std::vector<std::string> expected = {
        "                 X       Y       Z           for site:  1",
        " => Basis functions of Representation IRrep(  2) of dimension   1 contained  1 times in GAMMA",
        " => Basis functions of Representation IRrep(  3) of dimension   2 contained  1 times in GAMMA"};
    EXPECT_EQ(heads, expected);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
}

} // namespace
