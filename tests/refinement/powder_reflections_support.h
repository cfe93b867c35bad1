// Helpers of the tests of the powder reflection lists: a data model of one
// 2theta pattern (or another unit) and up to three phases, whose cells and
// groups the tests set, the listing caught in a file, and the reflections of
// a phase's block read back as records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "rational/KRSL_Rational_Groups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace rmod = reflections_mod;

// One reflection of a block as the tests look at it.
struct listed_reflection {
    int phase = 0, wavelength = 0, h = 0, k = 0, l = 0;
    int mult = 0, ihkl = 0;
    float fwhm = 0, position = 0, lp = 0, col4 = 0;
};

class powder_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 8;
        qp::maxparam = qp::maxoverl = 4;
        qp::maxreflx = 4000;
        qp::allocate_arrays();
        qp::nphase = 1;
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::num_refl(f, 1) = qp::nref_sp(f, 1) = qp::npro(f, 1) = qp::irf(f, 1) = 0;
            qp::isym(f) = qp::jbt(f) = qp::nvk(f) = qp::layert(f) = qp::lay_subcell(f) = qp::natom(f) = 0;
            qp::istr(f) = qp::ismo(f) = qp::isi(f) = qp::ishif(f) = 0;
            qp::gshubnikov(f) = qp::mag_grp(f) = qp::mag_only(f) = qp::eff_mom(f) = qp::sup_spc(f) = false;
            qp::genk(f) = "N";
            qp::dlim(f, 1) = qp::dlimag(f, 1) = 0.0f;
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(f, k, 1) = 0.0f;
                qp::lpar(f, k, 1) = 0;
            }
        }
        qp::ixunit(1) = qp::jobtyp(1) = qp::ilor(1) = qp::instr(1) = qp::ireso(1) = qp::nexcrg(1) = 0;
        qp::iconstep(1) = 1;
        qp::nprof(1) = qp::nori(1) = qp::icorr(1) = qp::itycorr(1) = qp::npcorr(1) = qp::iglmore(1) = 0;
        qp::iabscor(1) = 0;
        qp::disp_ds(1) = false;
        qp::lamda(1, 1) = qp::lamda(2, 1) = 1.5406f;
        qp::ratio(1, 1) = 1.0f;
        qp::ratio(2, 1) = 0.5f;
        qp::thmin(1) = 10.0f;
        qp::thmax(1) = 90.0f;
        qp::step(1) = 10.0f;
        qp::npts(1) = 8;
        for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 10.0f + 10.0f * static_cast<float>(j - 1);
        qp::wdt(1) = 0.0f;
        qp::sent0(1) = qp::rkk(1) = qp::cthm(1) = qp::alpsd(1) = 0.0f;
        qp::tmv(1, 1) = qp::tmv(2, 1) = 0.0f;
        for (int k = 1; k <= qp::NGL; ++k) {
            qp::glb(k, 1) = 0.0f;
            qp::lglb(k, 1) = 0;
        }
        for (int w = 1; w <= 2; ++w) qp::u(w, 1) = qp::vv(w, 1) = qp::w(w, 1) = 0.0f;
        qp::w(1, 1) = qp::w(2, 1) = 0.01f;
        qp::ulor(1) = qp::vlor(1) = 0.0f;
        qp::zero_i(1) = 0.0f;
        qp::maxs = 0;
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    void TearDown() override {
        krsl_text_records::close_all_units();
        qp::deallocate_all();
        qi::logfil = 0;
        run_folder_test::TearDown();
    }

    // The cell of phase f, and the current cell cellx with its reciprocal
    // metric (A h^2 + ... + D hk + E hl + F kl, upper triangle).
    static void set_cell(int f, float a, float b, float c, float alpha, float beta, float gamma) {
        krsl_math_3d::vec3_sp len, ang;
        len(1) = a, len(2) = b, len(3) = c;
        ang(1) = alpha, ang(2) = beta, ang(3) = gamma;
        krsl_crystal_metrics::set_crystal_cell(len, ang, qp::cellp(f));
        load_cellx(f);
    }
    static void load_cellx(int f) {
        const auto& cell = qp::cellp(f);
        cellx::aa = cell.cell_par(1), cellx::b = cell.cell_par(2), cellx::c = cell.cell_par(3);
        cellx::alpha = cell.cell_ang(1), cellx::beta = cell.cell_ang(2), cellx::gamma = cell.cell_ang(3);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) cellx::al(i, j) = j < i ? 0.0f : (i == j ? 1.0f : 2.0f) * cell.GR(i, j);
    }
    static void set_group(int f, const std::string& symbol) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(f));
        ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << symbol;
        qp::symb(f) = symbol;
    }
    // Phase f in superspace: the (3+1) group of generators gens, the one
    // modulation vector k, its first-order satellites to sinTheta/Lambda
    // sintlim.
    static void one_vector_superspace(int f, std::array<float, 3> k, float sintlim,
                                      const std::string& gens = "-x1,-x2,-x3,-x4") {
        qp::sup_spc(f) = true;
        qp::nvk(f) = 1;
        for (int c = 1; c <= 3; ++c) qp::pvk(f, 1, c) = k[static_cast<std::size_t>(c - 1)];
        krsl_rational_groups::group_constructor_string(gens, qp::ssg(f));
        ASSERT_FALSE(krsl_rational_groups::err_group) << gens;
        qp::ssg(f).nk = 1;
        auto& ki = qp::kinfo(f);
        ki.nk = 1;
        ki.nq = 1;
        ki.sintlim(1) = sintlim;
        ki.nharm(1) = 1;
        ki.q_coeff.deallocate();
        ki.q_coeff.allocate(1, 1, 1, 1, 1);
    }

    // The reflections of the block of phase f (after the blocks before it).
    static std::vector<listed_reflection> block(int f, int p = 1) {
        int o = 0;
        for (int g = 1; g < f; ++g) o += qp::num_refl(g, p);
        std::vector<listed_reflection> v;
        for (int i = o + 1; i <= o + qp::num_refl(f, p); ++i) {
            const auto c = rmod::decode_irefs(qp::irefs(i, p));
            v.push_back({c.phase, c.wavelength, c.h, c.k, c.l, qp::mlt(i, p), qp::ihkl(i, p), qp::refs(i, 1, p),
                         qp::refs(i, 2, p), qp::refs(i, 3, p), qp::refs(i, 4, p)});
        }
        return v;
    }
    std::vector<std::string> listing() {
        krsl_text_records::close_unit(7);
        return file_lines("listing.txt");
    }
    // The message with which the integrated-intensity reader refuses `text`
    // as the file of phase f in pattern 1 (data.int of the run folder);
    // empty when it reads the file.
    std::string integ_refusal(const std::string& text, int f = 1) const {
        krsl_test::spit(dir / "data.int", text);
        qi::extdat(1) = ".int";
        rmod::read_integ_hkl(1, f);
        return rmod::err_refmod ? rmod::err_refmod_mess.trimmed() : std::string();
    }
};

} // namespace quelmark_test
