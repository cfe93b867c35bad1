// krsl_bvspar: the element tables of oxidation states (all and common) and
// of Pauling electronegativities, indexed by atomic number 1 .. 108.
//
// The formal-charge assignment takes the candidate charges of an element
// from the first two tables and compares the electronegativities (Pauling
// scale: L. Pauling, The Nature of the Chemical Bond, 3rd ed., 1960; A. L.
// Allred, J. Inorg. Nucl. Chem. 17 (1961) 215) of bonded atoms.
#include <array>
#include <initializer_list>

#include "bond_valence/KRSL_BVSpar.h"

namespace krsl_bvspar {

namespace {

struct element_states {
    int z;
    std::initializer_list<int> states;
    std::initializer_list<int> common;
    float pauling;  // single-precision value, widened when stored
};

const element_states elements[] = {
    {1, {-1, 1}, {-1, 1}, 2.2f},  // H
    {2, {}, {}, 0.0f},  // He
    {3, {1}, {1}, 0.98f},  // Li
    {4, {1, 2}, {2, 1}, 1.57f},  // Be
    {5, {-5, -1, 1, 2, 3}, {3, 1}, 2.04f},  // B
    {6, {-4, -3, -2, -1, 1, 2, 3, 4}, {-4, -3, -2, -1, 1, 2, 3, 4}, 2.55f},  // C
    {7, {-3, -2, -1, 1, 2, 3, 4, 5}, {-3, 3, 5}, 3.04f},  // N
    {8, {-2, -1, 1, 2}, {-2}, 3.44f},  // O
    {9, {-1}, {-1}, 3.98f},  // F
    {10, {}, {}, 0.0f},  // Ne
    {11, {-1, 1}, {1}, 0.93f},  // Na
    {12, {1, 2}, {2}, 1.31f},  // Mg
    {13, {-2, -1, 1, 2, 3}, {3}, 1.61f},  // Al
    {14, {-4, -3, -2, -1, 1, 2, 3, 4}, {-4, 4}, 1.9f},  // Si
    {15, {-3, -2, -1, 1, 2, 3, 4, 5}, {-3, 3, 5}, 2.19f},  // P
    {16, {-2, -1, 1, 2, 3, 4, 5, 6}, {-2, 2, 4, 6}, 2.58f},  // S
    {17, {-1, 1, 2, 3, 4, 5, 6, 7}, {-1, 1, 3, 5, 7}, 3.16f},  // Cl
    {18, {}, {}, 0.0f},  // Ar
    {19, {-1, 1}, {1}, 0.82f},  // K
    {20, {-1, 1, 2}, {2}, 1.0f},  // Ca
    {21, {1, 2, 3}, {3}, 1.36f},  // Sc
    {22, {-2, -1, 1, 2, 3, 4}, {4}, 1.54f},  // Ti
    {23, {-3, -1, 1, 2, 3, 4, 5}, {5}, 1.63f},  // V
    {24, {-4, -2, -1, 1, 2, 3, 4, 5, 6}, {3, 6}, 1.66f},  // Cr
    {25, {-3, -2, -1, 1, 2, 3, 4, 5, 6, 7}, {2, 4, 7}, 1.55f},  // Mn
    {26, {-4, -2, -1, 1, 2, 3, 4, 5, 6}, {2, 3, 6}, 1.83f},  // Fe
    {27, {-3, -1, 1, 2, 3, 4, 5}, {2, 3}, 1.88f},  // Co
    {28, {-2, -1, 1, 2, 3, 4}, {2}, 1.91f},  // Ni
    {29, {-2, 1, 2, 3, 4}, {2}, 1.9f},  // Cu
    {30, {-2, 1, 2}, {2}, 1.65f},  // Zn
    {31, {-5, -4, -2, -1, 1, 2, 3}, {3}, 1.81f},  // Ga
    {32, {-4, -3, -2, -1, 1, 2, 3, 4}, {-4, 2, 4}, 2.01f},  // Ge
    {33, {-3, -2, -1, 1, 2, 3, 4, 5}, {-3, 3, 5}, 2.18f},  // As
    {34, {-2, -1, 1, 2, 3, 4, 5, 6}, {-2, 2, 4, 6}, 2.55f},  // Se
    {35, {-1, 1, 3, 4, 5, 7}, {-1, 1, 3, 5}, 2.96f},  // Br
    {36, {2}, {2}, 3.0f},  // Kr
    {37, {-1, 1}, {1}, 0.82f},  // Rb
    {38, {1, 2}, {2}, 0.95f},  // Sr
    {39, {1, 2, 3}, {3}, 1.22f},  // Y
    {40, {-2, 1, 2, 3, 4}, {4}, 1.33f},  // Zr
    {41, {-3, -1, 1, 2, 3, 4, 5}, {5}, 1.6f},  // Nb
    {42, {-4, -2, -1, 1, 2, 3, 4, 5, 6}, {4, 6}, 2.16f},  // Mo
    {43, {-3, -1, 1, 2, 3, 4, 5, 6, 7}, {4, 7}, 1.9f},  // Tc
    {44, {-4, -2, 1, 2, 3, 4, 5, 6, 7, 8}, {3, 4}, 2.2f},  // Ru
    {45, {-3, -1, 1, 2, 3, 4, 5, 6}, {3}, 2.28f},  // Rh
    {46, {1, 2, 3, 4, 5, 6}, {2, 4}, 2.2f},  // Pd
    {47, {-2, -1, 1, 2, 3, 4}, {1}, 1.93f},  // Ag
    {48, {-2, 1, 2}, {2}, 1.69f},  // Cd
    {49, {-5, -2, -1, 1, 2, 3}, {3}, 1.78f},  // In
    {50, {-4, -3, -2, -1, 1, 2, 3, 4}, {-4, 2, 4}, 1.96f},  // Sn
    {51, {-3, -2, -1, 1, 2, 3, 4, 5}, {-3, 3, 5}, 2.05f},  // Sb
    {52, {-2, -1, 1, 2, 3, 4, 5, 6}, {-2, 2, 4, 6}, 2.1f},  // Te
    {53, {-1, 1, 3, 4, 5, 6, 7}, {-1, 1, 3, 5, 7}, 2.66f},  // I
    {54, {2, 4, 6, 8}, {}, 2.6f},  // Xe
    {55, {-1, 1}, {1}, 0.79f},  // Cs
    {56, {1, 2}, {2}, 0.89f},  // Ba
    {57, {1, 2, 3}, {3}, 1.1f},  // La
    {58, {2, 3, 4}, {3, 4}, 1.12f},  // Ce
    {59, {2, 3, 4}, {3}, 1.13f},  // Pr
    {60, {2, 3, 4}, {3}, 1.14f},  // Nd
    {61, {2, 3}, {3}, 1.13f},  // Pm
    {62, {2, 3}, {3}, 1.17f},  // Sm
    {63, {2, 3}, {2, 3}, 1.2f},  // Eu
    {64, {1, 2, 3}, {3}, 1.2f},  // Gd
    {65, {1, 2, 3, 4}, {3}, 1.1f},  // Tb
    {66, {2, 3, 4}, {3}, 1.22f},  // Dy
    {67, {2, 3}, {3}, 1.23f},  // Ho
    {68, {2, 3}, {3}, 1.24f},  // Er
    {69, {2, 3}, {3}, 1.25f},  // Tm
    {70, {2, 3}, {3}, 1.1f},  // Yb
    {71, {2, 3}, {3}, 1.27f},  // Lu
    {72, {-2, 1, 2, 3, 4}, {4}, 1.3f},  // Hf
    {73, {-3, -1, 1, 2, 3, 4, 5}, {5}, 1.5f},  // Ta
    {74, {-4, -2, -1, 1, 2, 3, 4, 5, 6}, {4, 6}, 2.36f},  // W
    {75, {-3, -1, 1, 2, 3, 4, 5, 6, 7}, {4}, 1.9f},  // Re
    {76, {-4, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8}, {4}, 2.2f},  // Os
    {77, {-3, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 4}, 2.2f},  // Ir
    {78, {-3, -2, -1, 1, 2, 3, 4, 5, 6}, {2, 4}, 2.28f},  // Pt
    {79, {-3, -2, -1, 1, 2, 3, 5}, {3}, 2.54f},  // Au
    {80, {-2, 1, 2, 4}, {1, 2}, 2.0f},  // Hg
    {81, {-5, -2, -1, 1, 2, 3}, {1, 3}, 1.62f},  // Tl
    {82, {-4, -2, -1, 1, 2, 3, 4}, {2, 4}, 1.87f},  // Pb
    {83, {-3, -2, -1, 1, 2, 3, 4, 5}, {3}, 2.02f},  // Bi
    {84, {-2, 2, 4, 5, 6}, {-2, 2, 4}, 2.0f},  // Po
    {85, {-1, 1, 3, 5, 7}, {-1, 1}, 2.2f},  // At
    {86, {2, 6}, {2}, 2.2f},  // Rn
    {87, {1}, {1}, 0.7f},  // Fr
    {88, {2}, {2}, 0.9f},  // Ra
    {89, {2, 3}, {3}, 1.1f},  // Ac
    {90, {1, 2, 3, 4}, {4}, 1.3f},  // Th
    {91, {2, 3, 4, 5}, {5}, 1.5f},  // Pa
    {92, {1, 2, 3, 4, 5, 6}, {6}, 1.38f},  // U
    {93, {2, 3, 4, 5, 6, 7}, {5}, 1.36f},  // Np
    {94, {1, 2, 3, 4, 5, 6, 7, 8}, {4}, 1.28f},  // Pu
    {95, {2, 3, 4, 5, 6, 7, 8}, {3}, 1.13f},  // Am
    {96, {2, 3, 4, 6}, {3}, 1.28f},  // Cm
    {97, {2, 3, 4}, {3}, 1.3f},  // Bk
    {98, {2, 3, 4}, {3}, 1.3f},  // Cf
    {99, {2, 3, 4}, {3}, 1.3f},  // Es
    {100, {2, 3}, {3}, 1.3f},  // Fm
    {101, {2, 3}, {3}, 1.3f},  // Md
    {102, {2, 3}, {2}, 1.3f},  // No
    {103, {3}, {3}, 1.3f},  // Lr
    {104, {4}, {4}, 0.0f},  // Rf
    {105, {5}, {5}, 0.0f},  // Db
    {106, {6}, {6}, 0.0f},  // Sg
    {107, {7}, {7}, 0.0f},  // Bh
    {108, {8}, {8}, 0.0f},  // Hs

};

static_assert(sizeof(elements) / sizeof(elements[0]) == n_elements_states);

}  // namespace

void set_oxidation_states_table() {
    if (!oxstates_table.allocated()) oxstates_table.allocate(1, n_oxstates, 1, n_elements_states, 0);
    oxstates_table.fill(0);
    for (const element_states& e : elements) {
        int row = 0;
        for (int s : e.states) oxstates_table(++row, e.z) = s;
    }
}

void set_common_oxidation_states_table() {
    if (!common_oxstates_table.allocated())
        common_oxstates_table.allocate(1, n_common_oxstates, 1, n_elements_states, 0);
    common_oxstates_table.fill(0);
    for (const element_states& e : elements) {
        int row = 0;
        for (int s : e.common) common_oxstates_table(++row, e.z) = s;
    }
}

void set_pauling_electronegativity() {
    if (!paulingx.allocated()) paulingx.allocate(1, n_elements_states, 0.0);
    for (const element_states& e : elements) paulingx(e.z) = static_cast<double>(e.pauling);
}

}  // namespace krsl_bvspar
