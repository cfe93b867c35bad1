// Helpers of the tests of the refinement codes and the parameter names: a
// run of the data model reset to nothing (no phase, no pattern, every code
// 0), the parameter values allocated for a capacity, and small builders of
// phases, atoms and codes.
#pragma once

#include <gtest/gtest.h>

#include "strings/KRSL_String_Utilities.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

class codes_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        namespace qp = quelmark_params;
        reset_model();
        qp::maxparam = 500;
        if (!qp::valx.allocated()) {
            qp::valx.allocate(0, qp::maxparam);
            qp::nampar.allocate(0, qp::maxparam);
            allocated_here = true;
        }
        qp::valx.fill(0.0f);
        qp::nampar.fill(krsl_text_records::fstring<50>{});
        krsl_string_utilities::ierr_fmt = 0;
        krsl_string_utilities::mess_findfmt = {};
    }
    void TearDown() override {
        namespace qp = quelmark_params;
        reset_model();
        if (allocated_here) {
            qp::valx.deallocate();
            qp::nampar.deallocate();
        }
        run_folder_test::TearDown();
    }
    static void reset_model() {
        namespace qp = quelmark_params;
        namespace qc = quelmark_codes;
        for (auto* f : {&qp::xl, &qp::a}) f->fill(0.0f);
        qp::lp.fill(0);
        for (auto* f : {&qp::par, &qp::apar}) f->fill(0.0f);
        qp::lpar.fill(0);
        for (auto* f : {&qp::glb, &qp::aglb}) f->fill(0.0f);
        qp::lglb.fill(0);
        for (auto* f : {&qp::pvk, &qp::avk}) f->fill(0.0f);
        qp::lvk.fill(0);
        for (auto& m : {1, 2, 3}) qp::magdom(m) = qp::magdom_type{};
        for (auto* f : {&qp::natom, &qp::jbt, &qp::jhelix, &qp::nvk, &qp::nph_magdom, &qp::ianis, &qp::n_domains,
                        &qp::isym, &qp::ifurt, &qp::lastused, &qp::ishif})
            f->fill(0);
        qp::n_t.fill(0);
        qp::atext.fill(krsl_text_records::fstring<6>{});
        qp::jcontr.fill(0);
        qp::npro.fill(0);
        qp::nref_sp.fill(0);
        qp::affpat.fill(0);
        qp::ixunit.fill(0);
        qp::nprof.fill(0);
        qp::nbckgd.fill(0);
        qp::genk.fill(krsl_text_records::fstring<1>{});
        qp::namef.fill(krsl_text_records::fstring<14>{});
        qp::icryg = 0;
        qp::stfac_nref.fill(false);
        qp::suppress.fill(false);
        quelmark_inout::cry_pat.fill(false);
        qp::nphase = 0;
        qp::n_patt = 0;
        qp::maxs = 0;
        qp::automatic = false;
        qp::code_splitted = false;
        qc::maximum_lcode = 0;
    }
    // n patterns in use.
    static void patterns(int n) {
        quelmark_params::n_patt = n;
        for (int p = 1; p <= n; ++p) quelmark_params::affpat(p) = 1;
    }
    // A phase of nat atoms, of type jbt, contributing to every pattern in use.
    static int phase(int nat, int jbt = 0) {
        namespace qp = quelmark_params;
        const int iph = ++qp::nphase;
        qp::natom(iph) = nat;
        qp::jbt(iph) = jbt;
        for (int p = 1; p <= qp::n_patt; ++p) qp::jcontr(iph, p) = 1;
        return iph;
    }
    bool allocated_here = false;
};

} // namespace quelmark_test
