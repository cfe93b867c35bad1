// Helpers of the tests of the strain, size and shift terms: a data model of
// one phase in two patterns, reciprocal quadratic forms of simple cells,
// derivatives checked against central differences of the parameter slots,
// and the Laue-class fixture made with cctbx.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qms = qm_micro_structure;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;
using qm_micro_structure::deriv_vector;

// The reciprocal quadratic form of a cell with the off-diagonal elements the
// full cross coefficients: q = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk
// (computed here from the direct metric, in double).
inline mat3_sp quadratic_form(double a, double b, double c, double alpha, double beta, double gamma) {
    const double r = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(alpha * r), cb = std::cos(beta * r), cg = std::cos(gamma * r);
    const double gd[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    // Inverse of the direct metric.
    const double det = gd[0][0] * (gd[1][1] * gd[2][2] - gd[1][2] * gd[2][1]) -
                       gd[0][1] * (gd[1][0] * gd[2][2] - gd[1][2] * gd[2][0]) +
                       gd[0][2] * (gd[1][0] * gd[2][1] - gd[1][1] * gd[2][0]);
    double gr[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            gr[i][j] = (gd[i1][j1] * gd[i2][j2] - gd[i1][j2] * gd[i2][j1]) / det;
        }
    mat3_sp g;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) g(i, j) = static_cast<float>(i == j ? gr[i - 1][j - 1] : 2.0 * gr[i - 1][j - 1]);
    for (int i = 2; i <= 3; ++i)
        for (int j = 1; j < i; ++j) g(i, j) = 0.0f; // only the upper triangle is read
    return g;
}

// 1/d^2 of h under the form.
inline float q_of(const mat3_sp& g, const vec3_sp& h) {
    return g(1, 1) * h(1) * h(1) + g(2, 2) * h(2) * h(2) + g(3, 3) * h(3) * h(3) + g(2, 3) * h(2) * h(3) +
           g(1, 3) * h(1) * h(3) + g(1, 2) * h(1) * h(2);
}

// Phase 1 in patterns 1 and 2, every model off; the cell of the phase in
// savec and its quadratic form in `metric`.
class micro_structure_test : public ::testing::Test {
protected:
    static constexpr int ph = 1;
    void SetUp() override {
        qp::deallocate_all();
        qp::n_patt = 2;
        qp::maxpoint = qp::maxparam = qp::maxoverl = 4;
        qp::maxreflx = 10;
        qp::allocate_arrays();
        qp::ismo(ph) = qp::istr(ph) = qp::isi(ph) = qp::ishif(ph) = qp::nshft(ph) = qp::nsizt(ph) = 0;
        qp::numspg(ph) = 0;
        qp::sup_spc(ph) = false;
        for (int p = 1; p <= 2; ++p) {
            for (int j = 1; j <= 120; ++j) qp::par(ph, j, p) = 0.0f;
            qp::ixunit(p) = 0;
            qp::lamda(1, p) = 1.54056f;
            qp::lamda(2, p) = 1.54439f;
            qp::dtt1(p) = 0.0f;
            qp::glb(2, p) = 0.0f;
        }
        for (int j = 1; j <= qp::N_HKL_COND; ++j) {
            for (int i = 1; i <= 5; ++i) {
                qp::sizt(i, j, ph) = 0.0f;
                qp::shft(i, j, ph) = 0;
            }
            for (int i = 1; i <= 3; ++i) qp::cod_hkl(i, j, ph) = 0;
        }
        for (int j = 1; j <= 4; ++j) qp::pst(j, ph) = qp::psz(j, ph) = qp::psh(j, ph) = 0.0f;
        cell(5.0, 6.0, 7.0, 90.0, 90.0, 90.0);
    }
    void TearDown() override { qp::deallocate_all(); }

    // The cell of the phase: savec, the record cellp in the frame of the
    // models (x along a, z along c*) and the quadratic form `metric`.
    void cell(double a, double b, double c, double alpha, double beta, double gamma, int pattern = 1) {
        const double v[6] = {a, b, c, alpha, beta, gamma};
        for (int i = 1; i <= 6; ++i) qp::savec(ph, i, pattern) = static_cast<float>(v[i - 1]);
        metric = quadratic_form(a, b, c, alpha, beta, gamma);
        krsl_crystal_metrics::set_crystal_cell(vec3_sp{float(a), float(b), float(c)},
                                               vec3_sp{float(alpha), float(beta), float(gamma)}, qp::cellp(ph), "AC");
    }
    // An axis of a model (pst, psz or psh) as a reciprocal-lattice direction
    // with its squared length.
    void axis(krsl_text_records::array2<float>& a, const vec3_sp& s) {
        for (int i = 1; i <= 3; ++i) a(i, ph) = s(i);
        a(4, ph) = q_of(metric, s);
    }
    float q(const vec3_sp& h) const { return q_of(metric, h); }

    // Central differences of a term by the parameter slots first .. first + n - 1
    // against the analytical derivatives 1 .. n (and every later one 0).
    void check_derivatives(const std::function<void(float&, qms::deriv_vector*)>& term, int first, int n,
                           const std::string& what, int pattern = 1) {
        float v0 = 0.0f;
        qms::deriv_vector d;
        term(v0, &d);
        for (int j = 1; j <= n; ++j) {
            float& slot = qp::par(ph, first + j - 1, pattern);
            const float saved = slot;
            const float step = 1.0e-2f * std::max(1.0f, std::fabs(saved));
            float vp = 0.0f, vm = 0.0f;
            slot = saved + step;
            term(vp, nullptr);
            slot = saved - step;
            term(vm, nullptr);
            slot = saved;
            const double num = (double(vp) - double(vm)) / (2.0 * step);
            const double scale = std::max({std::fabs(num), std::fabs(double(d(j))), std::fabs(double(v0)) / step});
            EXPECT_NEAR(d(j), num, 2.0e-3 * scale + 1.0e-30) << what << ": parameter " << j;
        }
        for (int j = n + 1; j <= 21; ++j) EXPECT_EQ(d(j), 0.0f) << what << ": element " << j;
    }

    mat3_sp metric;
};

// ---- the Laue-class fixture (tools/gen_strain_invariants_cctbx.py) ----------------------------

struct laue_class_fixture {
    int index = 0;
    std::string name;
    std::vector<std::array<double, 15>> quartic;   // Stephens' terms
    std::vector<std::array<double, 6>> quadratic;  // the invariant quadratic forms
    std::vector<std::array<double, 9>> fractional; // the rotations R (x' = R x), row by row
    std::vector<std::array<double, 9>> cartesian;  // the same in the Cartesian frame of the cell, row by row
    std::array<double, 6> cell{};                  // the cell they belong to
};

inline double rational(const std::string& t) {
    const std::size_t s = t.find('/');
    if (s == std::string::npos) return std::stod(t);
    return std::stod(t.substr(0, s)) / std::stod(t.substr(s + 1));
}

inline std::vector<laue_class_fixture> read_laue_fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/micro_structure/laue_invariants_cctbx.txt");
    std::vector<laue_class_fixture> out;
    std::string line;
    auto rows = [&in](auto& list, int n) {
        for (int i = 0; i < n; ++i) {
            std::string l;
            std::getline(in, l);
            std::istringstream is(l);
            typename std::remove_reference_t<decltype(list)>::value_type row{};
            for (auto& x : row) {
                std::string t;
                is >> t;
                x = rational(t);
            }
            list.push_back(row);
        }
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string key;
        int n = 0;
        is >> key;
        if (key == "class") {
            out.emplace_back();
            is >> out.back().index;
            std::getline(is, out.back().name);
        } else if (key == "quartic") {
            is >> n;
            rows(out.back().quartic, n);
        } else if (key == "quadratic") {
            is >> n;
            rows(out.back().quadratic, n);
        } else if (key == "fractional") {
            is >> n;
            rows(out.back().fractional, n);
        } else if (key == "cartesian") {
            is >> n;
            rows(out.back().cartesian, n);
        } else if (key == "cell") {
            for (double& x : out.back().cell) is >> x;
        }
    }
    return out;
}

// The reflections equivalent to h under the rotations of a class: h R, on
// the Miller indices alone (whatever frame the cell is given in).
inline std::vector<vec3_sp> equivalents(const laue_class_fixture& c, const vec3_sp& h) {
    std::vector<vec3_sp> out;
    for (const auto& r : c.fractional) {
        vec3_sp e;
        for (int j = 1; j <= 3; ++j)
            e(j) = float(h(1) * r[static_cast<std::size_t>(j - 1)] + h(2) * r[static_cast<std::size_t>(2 + j)] +
                         h(3) * r[static_cast<std::size_t>(5 + j)]);
        out.push_back(e);
    }
    return out;
}

// The rank of a set of vectors (rows), by Gram-Schmidt with a relative tolerance.
inline int rank_of(std::vector<std::vector<double>> rows, double tol = 1e-9) {
    std::vector<std::vector<double>> basis;
    for (auto& r : rows) {
        double norm0 = 0.0;
        for (double x : r) norm0 += x * x;
        for (const auto& b : basis) {
            double dot = 0.0;
            for (std::size_t i = 0; i < r.size(); ++i) dot += r[i] * b[i];
            for (std::size_t i = 0; i < r.size(); ++i) r[i] -= dot * b[i];
        }
        double norm = 0.0;
        for (double x : r) norm += x * x;
        if (norm > tol * tol * std::max(norm0, 1e-300)) {
            const double s = 1.0 / std::sqrt(norm);
            for (double& x : r) x *= s;
            basis.push_back(r);
        }
    }
    return static_cast<int>(basis.size());
}

} // namespace quelmark_test
