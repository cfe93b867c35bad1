// Helpers of the tests of the species look-up and the nuclear structure
// factor: the phases of the cctbx fixture (structure, species, reflections
// with their F^2), and a data model of one pattern with one phase built from
// such a structure.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

struct sf_atom {
    std::string label, species;
    float x = 0, y = 0, z = 0, b = 0, occ = 0;
    float beta[6] = {0, 0, 0, 0, 0, 0};
    bool aniso = false;
};
struct sf_species {
    std::string name;
    float coef[9] = {};
    float fp = 0, fpp = 0, length = 0, z = 0;
};
struct sf_reflection {
    float h = 0, k = 0, l = 0, s2 = 0;
    double f2_mean = 0, f2_exact = 0, f2_neutron = 0, f2_electron = 0;
};
struct sf_phase {
    std::string name, symbol;
    std::vector<sf_atom> atoms;
    std::vector<sf_species> species;
    std::vector<sf_reflection> refl;
    int species_index(const std::string& s) const {
        for (std::size_t i = 0; i < species.size(); ++i)
            if (species[i].name == s) return static_cast<int>(i) + 1;
        return 0;
    }
};

// The phases of tests/fixtures/structure_factors/structure_factors_cctbx.txt
// (or of another fixture of that folder in the same format, whose species
// may carry an "electron" line and whose reflections an electron F^2).
inline std::vector<sf_phase> cctbx_phases(const std::string& file = "structure_factors_cctbx.txt") {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/structure_factors/" + file);
    std::vector<sf_phase> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "phase") {
            sf_phase p;
            s >> p.name >> p.symbol;
            for (char& c : p.symbol)
                if (c == '_') c = ' ';
            v.push_back(p);
        } else if (tag == "atom") {
            sf_atom a;
            s >> a.label >> a.species >> a.x >> a.y >> a.z >> a.b >> a.occ;
            for (float& q : a.beta) s >> q;
            for (float q : a.beta) a.aniso = a.aniso || q != 0.0f;
            v.back().atoms.push_back(a);
        } else if (tag == "xray") {
            sf_species sp;
            s >> sp.name;
            for (float& q : sp.coef) s >> q;
            s >> sp.fp >> sp.fpp;
            v.back().species.push_back(sp);
        } else if (tag == "neutron") {
            std::string n;
            s >> n;
            for (auto& sp : v.back().species)
                if (sp.name == n) s >> sp.length;
        } else if (tag == "electron") {
            std::string n;
            s >> n;
            for (auto& sp : v.back().species)
                if (sp.name == n) s >> sp.z;
        } else if (tag == "refl") {
            sf_reflection r;
            s >> r.h >> r.k >> r.l >> r.s2 >> r.f2_mean >> r.f2_exact >> r.f2_neutron;
            if (!(s >> r.f2_electron)) r.f2_electron = 0;
            v.back().refl.push_back(r);
        }
    }
    return v;
}

// The species, atom and phase items of the structure-factor data model set
// to "nothing": no atoms, no species, X-ray job.  After allocate_arrays.
inline void reset_structure_model() {
    qp::icryg = 0;
    qp::jcil = 0;
    for (int f = 1; f <= qp::NPHT; ++f) {
        qp::natom(f) = qp::jbt(f) = qp::isym(f) = 0;
        qp::gshubnikov(f) = false;
        qp::stfac_nref(f) = false;
        qp::iform_fac(f) = 0;
        qp::jtyp(f, 1) = qp::irf(f, 1) = qp::ipow(f, 1) = 0;
    }
    qp::nscat(1) = 0;
    qp::nsave(1) = 0;
    qp::jfou(1) = 0;
    qp::jobtyp(1) = 0;
    qi::cry_pat(1) = false;
    for (int k = 1; k <= qp::N_SPE; ++k) {
        qp::nam(k, 1) = "";
        qp::npsc(k, 1) = 0;
        qp::dfp(k, 1) = qp::dfpp(k, 1) = 0.0f;
        for (int j = 1; j <= qp::N_FORM; ++j) qp::ac(j, k, 1) = qp::star(j, k, 1) = 0.0f;
    }
}

// The atoms before phase f.
inline int atom_offset(int f) {
    int o = 0;
    for (int k = 1; k < f; ++k) o += qp::natom(k);
    return o;
}

// Phase f with the group of the symbol and the atoms of p (after the
// atoms of the phases before f), their species the records of p in the
// order of p.species for X-rays (with f', f'') or neutrons.
inline void build_structure_phase(const sf_phase& p, bool neutrons, int f = 1) {
    krsl_crystallographic_symmetry::set_spacegroup(p.symbol, qp::spgr(f));
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << p.symbol;
    int iph = f;
    qp::symb(f) = p.symbol;
    read_pcr_mod::read_symmetry(iph, p.symbol, 8);
    qp::natom(f) = static_cast<int>(p.atoms.size());
    const int offset = atom_offset(f);
    for (std::size_t i = 0; i < p.atoms.size(); ++i) {
        const sf_atom& a = p.atoms[i];
        const int g = offset + static_cast<int>(i) + 1;
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::a(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        qp::xl(g, 1) = a.x;
        qp::xl(g, 2) = a.y;
        qp::xl(g, 3) = a.z;
        qp::xl(g, 4) = a.b;
        qp::xl(g, 5) = a.occ;
        for (int s = 0; s < 6; ++s) qp::xl(g, 13 + s) = a.beta[s];
        qp::n_t(g) = a.aniso ? 2 : 0;
        qp::isap(1, g) = qp::isap(2, g) = 0;
        qp::ntyp(g) = a.species;
        qp::atext(g) = a.label;
        qp::ptr(g, 1, 1) = p.species_index(a.species);
        qp::ptr(g, 2, 1) = 0;
    }
    for (std::size_t k = 0; k < p.species.size(); ++k) {
        const sf_species& sp = p.species[k];
        const int j = static_cast<int>(k) + 1;
        qp::nam(j, 1) = sp.name;
        for (int c = 1; c <= 9; ++c) qp::ac(c, j, 1) = neutrons ? 0.0f : sp.coef[c - 1];
        qp::dfp(j, 1) = neutrons ? sp.length : sp.fp;
        qp::dfpp(j, 1) = neutrons ? 0.0f : sp.fpp;
    }
}

// A data model of one pattern and phase 1: the group of the symbol with the
// operator tables the control-file reader makes, the atoms of the structure
// (none refined), and room for a few reflections and parameters.
class structure_factor_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 8;
        qp::maxparam = 60;
        qp::maxoverl = 4;
        qp::maxreflx = 20;
        qp::allocate_arrays();
        qp::nphase = 1;
        qp::maxs = 0;
        reset_structure_model();
    }

    // Phase f with the group of the symbol and the atoms of p (after the
    // atoms of the phases before f), their species the records of p in the
    // order of p.species for X-rays (with f', f'') or neutrons.
    void build_phase(const sf_phase& p, bool neutrons, int f = 1) { build_structure_phase(p, neutrons, f); }
    static int atom_offset(int f) { return quelmark_test::atom_offset(f); }
};

} // namespace quelmark_test
