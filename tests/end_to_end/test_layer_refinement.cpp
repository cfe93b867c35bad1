// The stacked-layer example run as a user runs it: quelmark layer_nio2
// layer_nio2.xy in a folder of its own with the shipped control file and
// pattern (a square Ni-O net in P 4/m m m stacked along c, LAYER_C in the
// COMMANDS block of the phase; 1.6 A neutrons, Gaussian peaks; simulated by
// tools/gen_layer_pattern.py, which spreads every reflection with h or k not
// 0 along its rod by the projection of 2 c* on its scattering vector).  From
// a start off the generating values the run converges, and the instrumental
// broadening U, V, W, the cell and the scale lie within three standard
// deviations of the values the pattern was made with; the reflections
// spread by the stacking carry that breadth in the reflection list.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class LayerRefinement : public krsl_test::folder_test {};

using end_to_end::refined;
using end_to_end::refined_parameters;

TEST_F(LayerRefinement, RefinesToTheGeneratingBroadening) {
    for (const char* f : {"layer_nio2.pcr", "layer_nio2.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"layer_nio2", "layer_nio2.xy"});
    std::string tail;
    for (std::size_t k = o.console.size() > 6 ? o.console.size() - 6 : 0; k < o.console.size(); ++k)
        tail += "\n" + o.console[k];
    ASSERT_EQ(o.status, 0) << tail;
    bool converged = false;
    for (const std::string& l : o.console) converged = converged || l.find("Convergence reached") != std::string::npos;
    EXPECT_TRUE(converged) << tail;
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "layer_nio2.out"));
    const auto p = refined_parameters(out);
    // The values of tools/gen_layer_pattern.py and the start of the control
    // file.  The scale is the generator's 8 times 2: the program's Lorentz
    // factor of a neutron pattern is 1 / (2 sin^2 theta cos theta).  The
    // flat background (refined too) is left out: weights 1 / y_obs of
    // Poisson counts pull it below its 100 counts by about one count, some
    // four standard deviations over 2801 points.
    struct generated_value {
        float value, start;
    };
    const std::map<std::string, generated_value> generated = {
        {"U-Cagl_ph1_pat1", {0.12f, 0.08f}},  {"V-Cagl_ph1_pat1", {-0.10f, -0.05f}},
        {"W-Cagl_ph1_pat1", {0.08f, 0.12f}},  {"Cell_A_ph1_pat1", {3.02f, 3.01f}},
        {"Cell_C_ph1_pat1", {6.5f, 6.52f}},   {"Scale_ph1_pat1", {16.0f, 6.0f}},
    };
    for (const auto& [name, g] : generated) {
        SCOPED_TRACE(name);
        ASSERT_EQ(p.count(name), 1u);
        const refined r = p.at(name);
        EXPECT_GT(r.sigma, 0.0f);
        EXPECT_LE(std::fabs(r.value - g.value), 3.0f * r.sigma) << "refined " << r.value << " +- " << r.sigma;
        EXPECT_GT(std::fabs(g.start - g.value), 3.0f * r.sigma); // the start was off
    }
    EXPECT_EQ(p.size(), generated.size() + 1); // and the background

    // The reflection list: (0 0 2) and (1 1 0) keep the instrumental width,
    // (1 0 2) takes the breadth of the stacking, lambda (360/pi) l c*^2 d /
    // cos(theta) in quadrature (some 20 degrees).
    struct width_case {
        int h, k, l;
        bool spread;
    };
    for (const width_case c : {width_case{0, 0, 2, false}, width_case{1, 1, 0, false}, width_case{1, 0, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.k) + std::to_string(c.l));
        const double dstar2 = (c.h * c.h + c.k * c.k) / (3.02 * 3.02) + c.l * c.l / (6.5 * 6.5);
        const double d = 1.0 / std::sqrt(dstar2);
        const double theta = std::asin(1.6 / (2.0 * d));
        const double t = std::tan(theta);
        double hg2 = 0.12 * t * t - 0.10 * t + 0.08;
        if (c.spread) {
            const double wl = 1.6 * (360.0 / M_PI) * c.l * d / (6.5 * 6.5 * std::cos(theta));
            hg2 += wl * wl;
        }
        bool found = false;
        for (const std::string& line : out) {
            std::istringstream in(line);
            int no = 0, code = 0, h = 0, k = 0, l = 0, m = 0;
            float hw = 0, eta = 0, pos = 0;
            if (!(in >> no >> code >> h >> k >> l >> m >> hw >> eta >> pos)) continue;
            if (h != c.h || k != c.k || l != c.l) continue;
            found = true;
            EXPECT_NEAR(hw, std::sqrt(hg2), 0.01 * std::sqrt(hg2) + 0.005);
            EXPECT_NEAR(pos, 2.0 * theta * 180.0 / M_PI, 0.01);
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
