// Helpers of the tests of the Bragg R-factors and of the final pass: a
// constant-step 2theta pattern with one phase of Gaussian reflections on a
// flat background, its calculated and observed profiles written from the
// textbook Gaussian (not from the code under test).
#pragma once

#include <cmath>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "refinement/engine_support.h"

namespace quelmark_test {

class bragg_test : public engine_test {
protected:
    struct peak {
        float x;     // position
        float h;     // FWHM
        float ic;    // calculated integrated intensity (ff with scale, corr, refs 3 equal to 1)
        float iobs;  // integrated intensity of the observed peak
        int wavelength = 1;
    };

    // The normalised Gaussian of FWHM h at distance d (0 beyond wdt h).
    static double gauss(double d, double h, double wdt) {
        const double u = d * d / (h * h);
        if (u > wdt * wdt) return 0.0;
        return 0.93943727 * std::exp(-4.0 * std::log(2.0) * u) / h;
    }

    // A pattern of `points` points from thmin in steps `step`, background
    // b, the peaks as given; yc holds the Bragg part, y the observed counts
    // (background plus the observed peaks), var 1 everywhere.
    void make_model(int points, float thmin, float step, float b, const std::vector<peak>& peaks) {
        make_pattern(points, thmin, step, 8, 50);
        qp::nphase = 1;
        qp::npro(1, 1) = 0;
        qp::par(1, 1, 1) = 1.0f;
        qp::jbt(1) = qp::isym(1) = qp::nvk(1) = 0;
        qp::gshubnikov(1) = qp::suppress(1) = qp::sup_spc(1) = qp::mag_only(1) = false;
        qp::ocf(1) = 1.0f;
        qp::phsnm(1) = "Gaussian test phase";
        qp::disp_ds(1) = false;
        qp::yo_max(1) = 1.0e4f;
        qp::ipc(1) = 1;
        qp::jfou(1) = qp::jlkh(1) = qp::ireso(1) = 0;
        qp::jcil = 0;
        qp::generate_new_irf = false;
        for (const peak& p : peaks) {
            const int j = ++qp::num_refl(1, 1);
            qp::irefs(j, 1) = reflections_mod::encode_irefs(1, p.wavelength, j, 1, 0);
            qp::refs(j, 1, 1) = p.h;
            qp::refs(j, 2, 1) = p.x;
            qp::refs(j, 3, 1) = 1.0f;
            qp::refs(j, 4, 1) = 2.0f - 0.01f * static_cast<float>(j);
            qp::halfl(j, 1) = qp::halfg(j, 1) = p.h;
            qp::ff(j, 1) = p.ic;
            qp::corr(j, 1) = 1.0f;
            qp::mlt(j, 1) = 6;
            qp::ihkl(j, 1) = 0;
        }
        for (int k = 1; k <= points; ++k) {
            double calc = 0.0, obs = 0.0;
            for (const peak& p : peaks) {
                const double g = gauss(qp::txv(k, 1) - p.x, p.h, qp::wdt(1));
                calc += p.ic * g;
                obs += p.iobs * g;
            }
            qp::yc(k, 1) = static_cast<float>(calc);
            qp::y(k, 1) = static_cast<float>(b + obs);
            qp::bk(k, 1) = b;
            qp::var(k, 1) = 1.0f;
            qp::kr(k, 1) = qp::pack_kr(1, qp::num_refl(1, 1));
        }
    }

    // The calculated profile completed with the background, as the final
    // calculation has it before its pass.
    static void add_background() {
        for (int k = 1; k <= qp::npts(1); ++k) qp::yc(k, 1) += qp::bk(k, 1);
    }
};

} // namespace quelmark_test
