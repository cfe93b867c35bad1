// qm_output_cycles::sup_spc_write: the moments of a magnetic phase described
// in superspace after a cycle.  The shifts of the homogeneous moment (items
// 6 to 8) and of the modulation (items 21 to 80, every item that carries a
// parameter, whatever the number of waves) are applied by the common update
// rule with the atoms' relaxation factor; the listing gives value, shift and
// standard deviation of each component, the summary value and standard
// deviation, for the waves 1 .. |Max_Qcoeff| of each atom.  Jbt 7 holds
// Cartesian components along the cell axes, Jbt -7 a modulus and two
// angles: only the headings differ, the numbers are the stored items.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles.h"

namespace qm_output_cycles {

namespace qp = quelmark_params;

using detail::listing;
using detail::put;
using detail::summary;

namespace {

// The rows of this step, apart from those of the driver.
constinit array1<float> sz_ss{"SZ", 1, N_ROW};
constinit array1<float> sy_ss{"SY", 1, N_ROW};

bool moment_atom(int g) { return qp::n_t(g) != 0 && qp::n_t(g) != 2; }

void update_items(int g, int first, int last, cycle_state_type& st) {
    for (int k = first; k <= last; ++k)
        update_value(qp::xl(g, k), qp::a(g, k), qp::lp(g, k), relax_class::atoms, k, st, sz_ss, sy_ss);
}

// Value, shift and sigma of items k .. k + 2 (listing order).
void listing_triplets(int g, int k, float (&v)[9]) {
    for (int c = 0; c < 3; ++c) {
        v[3 * c] = qp::xl(g, k + c);
        v[3 * c + 1] = sy_ss(k + c);
        v[3 * c + 2] = sz_ss(k + c);
    }
}

} // namespace

void sup_spc_write(int iph, int first_atom, cycle_state_type& st) {
    const bool cartesian = qp::jbt(iph) == 7;
    const int last = first_atom + qp::natom(iph) - 1;
    if (st.print)
        put(listing, "(/2(a/))", " => Homogeneous Magnetic moment parameters, shifts, and standard deviations",
            cartesian ? " Atom        M0x       dM0x      sM0x       M0y       dM0y      sM0y       M0z       dM0z      sM0z "
                      : " Atom      Mom0       dMom0     sMom0      Phi0      dPhi0     sPhi0     Theta0    dTheta0    sTheta0 ");
    if (st.final_call)
        put(summary, "(/a//2(a/))", " => Homogeneous Magnetic moment parameters and standard deviations",
            cartesian ? " Atom          M0x      sM0x      M0y      sM0y      M0z      sM0z"
                      : " Atom         Mom0     sMom0     Phi0     sPhi0    Theta0    sTheta0");
    for (int g = first_atom; g <= last; ++g) {
        if (!moment_atom(g)) continue;
        update_items(g, 6, 8, st);
        float v[9];
        listing_triplets(g, 6, v);
        if (st.print)
            put(listing, "(1x,a,2x,9f10.6)", qp::atext(g), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        if (st.final_call)
            put(summary, "(1x,a,2x,3(1x,2f9.4))", qp::atext(g), v[0], v[2], v[3], v[5], v[6], v[8]);
    }
    if (st.print)
        put(listing, "(/2(a/))", " => Modulated Magnetic moment parameters, shifts, and standard deviations",
            cartesian ? " Atom         Mx        dMx       sMx        My        dMy       sMy        Mz        dMz       sMz "
                      : " Atom       Mom       dMom       sMom       Phi       dPhi      sPhi      Theta     dTheta     sTheta ");
    if (st.final_call)
        put(summary, "(/a//2(a/))", " => Modulated Magnetic moment parameters and standard deviations",
            cartesian ? " Atom        Mx       sMx         My       sMy         Mz       sMz"
                      : " Atom       Mom      sMom        Phi      sPhi       Theta      sTheta");
    for (int g = first_atom; g <= last; ++g) {
        if (!moment_atom(g)) continue;
        update_items(g, 21, qp::NAT_P, st);
        const int waves = std::min(std::abs(qp::imagr(g)), qp::MAX_MODULATION_HARMONICS);
        for (int w = 1; w <= waves; ++w) {
            const int k0 = qp::moment_modulation_slot(w, 1);
            for (int half = 0; half < 2; ++half) {
                const int k = k0 + 3 * half;
                const char* tail = half == 0 ? "  <-- Mcos" : "  <-- Msin";
                float v[9];
                listing_triplets(g, k, v);
                if (st.print)
                    put(listing, "(a,2x,9f10.6,a)", "       ", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                        tail);
                if (st.final_call)
                    put(summary, "(1x,a,2x,3(f10.6,'(',f9.6,') '),a)",
                        half == 0 ? std::string(qp::atext(g).view()) : std::string(6, ' '), v[0], v[2], v[3], v[5],
                        v[6], v[8], tail);
            }
        }
    }
}

} // namespace qm_output_cycles
