// qm_rigid_body: the set-up of the groups of a rigid-body phase.  The atom
// labels say which atoms form a group (the species part and the number of
// the label: 0 free, 1 the first atom of a new group, 2 and more further
// atoms); the first atom's parameters are the group's (P6 option.ipg, P7
// theta, P8 phi, P15 chi, P12-P14 the fractional origin, P16 the reference
// atoms of a satellite).  The set-up builds the rotations and their
// derivatives, the Cartesian position of every group atom in the crystal
// frame relative to its group origin, writes the fractional positions into
// P1-P3 and takes the TLS tensors from the phase parameters.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/KRSL_Geometry_Calc.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "io/QM_InOut.h"

namespace qm_rigid_body {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. P6 and P16 pack a
// second number into their decimals, which is split off correctly only while that fraction stays
// below one half.
int nearest(float x) { return static_cast<int>(std::lround(x)); }

// Copies the 3 by 3 slice of one phase out of a table with 1-based indices, so that the matrix
// helpers can work on it.
m3d::mat3_sp phase_matrix(const ktr::array3<float>& m, int iph) {
    m3d::mat3_sp r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = m(i, j, iph);
    return r;
}

// Three consecutive parameters of an atom as a vector: from 1 the fractional position, from 9 the
// internal coordinates, from 12 the group origin.
m3d::vec3_sp slots(int atom, int from) { return {qp::xl(atom, from), qp::xl(atom, from + 1), qp::xl(atom, from + 2)}; }

m3d::vec3_sp plus(const m3d::vec3_sp& u, const m3d::vec3_sp& v) { return {u(1) + v(1), u(2) + v(2), u(3) + v(3)}; }
m3d::vec3_sp minus(const m3d::vec3_sp& u, const m3d::vec3_sp& v) { return {u(1) - v(1), u(2) - v(2), u(3) - v(3)}; }

void stop(std::string_view text) { qi::stop_cond(text, 1); }

// The spherical internal coordinates of a group atom from P9-P11 by its
// coordinate code (0 spherical, 1 Cartesian, 2 cylindrical; other codes
// keep the values of the tables).
void internal_coordinates(int a) {
    // P9-P11 are only read here. The converted values go to dist, alfa and rz, so the parameters
    // stay in the system that imagr names.
    const float p9 = qp::xl(a, 9), p10 = qp::xl(a, 10), p11 = qp::xl(a, 11);
    switch (qp::imagr(a)) {
    case 0: dist(a) = p9; alfa(a) = p10; rz(a) = p11; break;
    case 1: m3d::get_spheric_coord_sp(m3d::vec3_sp{p9, p10, p11}, dist(a), alfa(a), rz(a)); break;
    case 2: {
        m3d::vec3_sp v;
        m3d::get_cart_from_cylin_sp(p9, p10, p11, v);
        m3d::get_spheric_coord_sp(v, dist(a), alfa(a), rz(a));
        break;
    }
    default: break;
    }
}

struct walk_options {
    bool full = true; // first (derivatives, TLS, centre of mass) or first_nd
    // Last index of qp::par, used only where a full set-up reads the TLS tensors.
    int ipat = 1;
};

// One pass over the atoms of a phase. A label numbered 1 opens group ng, and later numbered atoms
// join whichever group was opened last, so a group must be complete before the next one starts.
// Free atoms may stand in between. Atom a counts over the whole run, i only within the phase.
void walk(int iph, int nat, int offset, const walk_options& o) {
    irigid(iph) = 1;
    if (nat > NATS) stop(ktr::format("(a,i3)", " Number of atoms greater than the maximum:", NATS));
    // Index just before the next TLS block. Each full set-up starts again here, so the first
    // block's elements begin at 110.
    if (o.full) mpardeb = 109;
    // Group and option-4 numbers run on from the earlier phases, which must therefore have left
    // their ngmax and zmat before this phase is walked.
    igr_off = group_offset(iph);
    iz_off = 0;
    for (int k = 1; k < iph; ++k) iz_off += zmat(k);
    ng = igr_off;
    nz = iz_off;
    int nzp = 0;
    bool header = false; // a group of the phase asks for its listing
    const m3d::mat3_sp cm = phase_matrix(qp::cmat, iph), fm = phase_matrix(qp::fmat, iph);
    // Holds only the latest option-3 group's axes, which is enough because its atoms are handled
    // before another group opens.
    m3d::mat3_sp frame{}; // the frame of an option-3 group
    for (int i = 1; i <= nat; ++i) {
        const int a = offset + i;
        get_info(qp::atext(a).view(), recg(a), nume(a));
        group_of(a) = 0;
        cm_mass(a) = 0.0f;
        cm_group(a) = 0;
        // A free atom belongs to no group: its Cartesian position comes straight from P1-P3,
        // measured from the cell origin and not from a group origin.
        if (nume(a) == 0) {
            const m3d::vec3_sp c = m3d::matvec(fm, slots(a, 1));
            x0(a) = c(1); y0(a) = c(2); z0(a) = c(3);
            continue;
        }
        if (nume(a) == 1) {
            ++ng;
            if (ng > MAX_GROUPS)
                qi::stop_at_atom_line(a, iph,
                                      ktr::format("(a,i3)", "  Number of groups greater than maximum: ", MAX_GROUPS));
            const int g = ng;
            tobj(g) = recg(a);
            first_atom(g) = a;
            // Dropping the sign must come before P6 is decoded, since a negative option is what
            // requests the listing.
            if (std::abs(qp::icryg) >= 2) qp::xl(a, 6) = std::fabs(qp::xl(a, 6));
            const int q = nearest(qp::xl(a, 6));
            if (q < 0) header = true;
            chi(g) = 0.0f;
            xmass(g) = 0.0f;
            xcm(g) = {0.0f, 0.0f, 0.0f};
            itls(g) = 0;
            igr(g) = 0;
            isat(1, g) = 0;
            isat(2, g) = 0;
            tls_block(g) = 0;
            // P6 is the option plus a two-digit number in the decimals: 1.01 gives q = 1 and ipg =
            // 1, and -1.01 gives q = -1 and again ipg = 1. It has to be taken before P6 is
            // overwritten below.
            ipg(g) = std::abs(nearest(100.0f * (qp::xl(a, 6) - static_cast<float>(q))));
            if (q == 0) {
                iopt(g) = 1;
                qp::xl(a, 6) = 1.0f;
            } else {
                iopt(g) = q;
            }
            const int aq = std::abs(q);
            if (aq == 0 || aq == 1 || aq == 5) {
                chi(g) = qp::xl(a, 15);
                if (aq == 5 && o.full) {
                    itls(g) = 1;
                    if (mpardeb > qp::MPAR - TLS_BLOCK) {
                        qi::mess_cons(ktr::format("(a,i4,a,i4)", "==> Dimension of MPAR = ", qp::MPAR,
                                                  " too low ! Dimension required : ", mpardeb + TLS_BLOCK));
                        stop("Dimension out of range with TLS option");
                    }
                    const int p = o.ipat;
                    // The middle diagonal element of S is derived, not free: 0.2 and 0.1 in
                    // elements 13 and 15 put -0.3 in element 14. Diffraction data do not fix the
                    // trace of S, so it is held at zero. This must precede the copy into rbgs.
                    qp::par(iph, mpardeb + 14, p) = -(qp::par(iph, mpardeb + 13, p) + qp::par(iph, mpardeb + 15, p));
                    // A block holds 21 elements after mpardeb: six of T, six of L, then nine of S.
                    for (int k = 1; k <= 6; ++k) rbgt(k, g) = qp::par(iph, mpardeb + k, p);
                    for (int k = 1; k <= 6; ++k) rbgl(k, g) = qp::par(iph, mpardeb + 6 + k, p);
                    for (int k = 1; k <= 9; ++k) rbgs(k, g) = qp::par(iph, mpardeb + 12 + k, p);
                    tls_block(g) = mpardeb;
                    mpardeb += TLS_BLOCK;
                } else if (aq == 5) {
                    // The reduced set-up only marks the group as TLS; it reads no tensors and
                    // leaves mpardeb where it was.
                    itls(g) = 1;
                }
            } else if (aq == 4) {
                // nz runs on over the phases and indexes poiz and natz, while nzp counts this
                // phase alone and ends up in zmat. natz starts at 0 because the first atom is
                // counted further down with the others.
                ++nz;
                ++nzp;
                poiz(nz) = a;
                natz(nz) = 0;
                chi(g) = qp::xl(a, 15);
            } else if (aq == 3) {
                // For this option the first atom's P1-P3, P9-P11 and P12-P14 are three fractional
                // points, so its P9-P11 are not internal coordinates yet.
                const m3d::vec3_sp p1 = slots(a, 1), p2 = slots(a, 9), p3 = slots(a, 12);
                float th = 0, ph = 0, ch = 0;
                // The error flag is shared state, so it is cleared before the call and tested
                // right after it.
                krsl_geometry_calc::err_geom = false;
                krsl_geometry_calc::get_euler_from_fract(p1, p2, p3, fm, ph, th, ch, &frame);
                if (krsl_geometry_calc::err_geom)
                    qi::stop_at_atom_line(a, iph, " The three points of an orientation group do not define a frame: " +
                                                      qp::atext(a).trimmed());
                qp::xl(a, 7) = th;
                qp::xl(a, 8) = ph;
                qp::xl(a, 15) = ch;
                chi(g) = ch;
                // iopt keeps 3 for the rest of this pass. After a full set-up P6 reads 1 or -1, so
                // a later one takes the group as an ordinary one with the angles and spherical
                // coordinates stored here.
                qp::xl(a, 6) = qp::xl(a, 6) >= 0.0f ? 1.0f : -1.0f;
            } else if (aq == 2) {
                // For a satellite the decimals of P6 name the reference group: 2.03 refers to
                // group 3, counted over all phases.
                igr(g) = ipg(g);
                const float p16 = qp::xl(a, 16);
                // P16 packs both reference atoms: 12.15 gives r1 = 12 and r2 = 15, and 12.00 gives
                // r2 = 0.
                const int r1 = nearest(p16), r2 = nearest(100.0f * (p16 - static_cast<float>(r1)));
                isat(1, g) = r1;
                isat(2, g) = r2;
                // Counts group openings to check that atom r1 lies in the named group. The labels
                // are decoded again because nume of the atoms after this one is not filled in yet
                // for this pass.
                int count = igr_off, found = 0;
                for (int j = 1; j <= nat; ++j) {
                    ktr::fstring<2> sp;
                    int num = 0;
                    get_info(qp::atext(offset + j).view(), sp, num);
                    if (num == 1) ++count;
                    if (count == igr(g) && offset + j == r1) {
                        found = j;
                        break;
                    }
                }
                if (found == 0 || r1 < 1 || r1 > NATS) {
                    qi::mess_cons(ktr::format("(a,i2,a)", " => The satellite group No", g, " has not a reference group"));
                    qi::mess_cons("   or the reference group is not correct");
                    qi::stop_at_atom_line(
                        a, iph,
                        ktr::format("(a,i0,a,i0,a)", " Satellite group without ref. group: P6 names group ", igr(g),
                                    " and P16 its atom ", r1,
                                    " (the first reference atom, by its number among the atoms of the run)"));
                }
                // On a match count equals the reference group's number. That group must come
                // earlier, because its angles and the position of its atom r1 are used below and
                // have to be up to date.
                if (g <= count) qi::stop_at_atom_line(a, iph, "Put Main Group before its satellites");
                // The second reference atom (0: none) gives the axis with the
                // first: an atom of this phase other than the first.
                if (r2 != 0 && (r2 <= offset || r2 > offset + nat || r2 == r1))
                    qi::stop_at_atom_line(
                        a, iph,
                        ktr::format("(a,i0,a,i0,a,i0,a)",
                                    " Satellite group with a wrong second reference atom: P16 names atom ", r2,
                                    ", not an atom of this phase (", offset + 1, " to ", offset + nat,
                                    ") other than the first reference atom"));
                // The satellite's origin is the reference atom, so P12-P14 are overwritten with
                // its current P1-P3 and follow it when the main group moves.
                for (int k = 0; k < 3; ++k) qp::xl(a, 12 + k) = qp::xl(r1, 1 + k);
                cosat1(g) = slots(r1, 1);
                if (r2 == 0) {
                    qp::xl(a, 7) = xth(igr(g));
                    qp::xl(a, 8) = xph(igr(g));
                } else {
                    // The axis points from the second reference atom to the first. The fractional
                    // difference is made Cartesian before its polar angles are taken, as angles in
                    // cell coordinates would be wrong for a general cell.
                    cosat2(g) = slots(r2, 1);
                    m3d::vec3_sp d;
                    for (int k = 1; k <= 3; ++k) d(k) = cosat1(g)(k) - cosat2(g)(k);
                    float r = 0, t = 0, p = 0;
                    m3d::get_spheric_coord_sp(m3d::matvec(fm, d), r, t, p);
                    qp::xl(a, 7) = t;
                    qp::xl(a, 8) = p;
                }
                chi(g) = qp::xl(a, 15);
            } else if (o.full) {
                qi::mess_cons(ktr::format("(a,i2,a)", " => Group No", g, " unknown option"));
                stop(" abs(P6) must be equal to: 1, 2, 3, 4 OR 5");
            }
            // The reduced set-up stops on no option: a group of another
            // option gets its angles, matrices and origin, and its atoms
            // keep their positions (as for options 3 and 5).
            xth(g) = qp::xl(a, 7);
            xph(g) = qp::xl(a, 8);
            group_rotations(xth(g), xph(g), chi(g), xa(g), xap(g), ract(g), drac_thet(g), drac_phi(g), drac_chi(g));
            cog(g) = iopt(g) == 2 || iopt(g) == -2 ? cosat1(g) : slots(a, 12);
        }
        // Every group atom, the first included.
        if (ng <= igr_off) {
            // ng still at the phase's offset means no group has been opened here; without the stop
            // the atom would join a group of an earlier phase.
            qi::stop_at_atom_line(a, iph, " The rigid-body atom " + qp::atext(a).trimmed() + " of phase " +
                                              ktr::format("(i0)", iph) + " comes before the first atom of its group");
        }
        const int g = ng;
        group_of(a) = g;
        if (!(recg(a) == tobj(g))) {
            qi::mess_cons(" =>PB : Atoms in a group must have the same label  i.e, \"" + tobj(g).trimmed() + "\"");
            qi::stop_at_atom_line(a, iph, "  Atoms in a group must have the same label: " + qp::atext(a).trimmed() +
                                              " in the group of " + qp::atext(first_atom(g)).trimmed());
        }
        const int opt = std::abs(iopt(g));
        // Atoms of option-4 groups are only counted; their P1-P3 and x0, y0, z0 are not set in
        // this pass.
        if (opt == 4) {
            ++natz(nz);
            continue;
        }
        if (!o.full && (opt == 3 || opt >= 5)) continue;
        if (opt == 3) {
            // Runs the construction backwards: the offset from the origin is made Cartesian,
            // turned into the group frame by the transposed matrix and stored as spherical
            // coordinates. The common code below then rebuilds P1-P3 from them.
            const m3d::vec3_sp u = m3d::matvec(fm, minus(slots(a, 1), slots(first_atom(g), 12)));
            const m3d::vec3_sp w = m3d::matvec(m3d::transpose(frame), u);
            m3d::get_spheric_coord_sp(w, dist(a), alfa(a), rz(a));
            qp::xl(a, 9) = dist(a);
            qp::xl(a, 10) = alfa(a);
            qp::xl(a, 11) = rz(a);
            qp::imagr(a) = 0;
        } else {
            internal_coordinates(a);
        }
        // Adding chi to the azimuth is the rotation Rz(chi), so the vector is multiplied by xa and
        // not by ract, which would apply chi twice. With d = 1, al = pi/2, rz = 0 and chi = pi/2,
        // v is (0, 1, 0). Angles are in radians.
        const float d = dist(a), al = alfa(a), az = rz(a) + chi(g);
        const m3d::vec3_sp v{d * std::sin(al) * std::cos(az), d * std::sin(al) * std::sin(az), d * std::cos(al)};
        const m3d::vec3_sp c = m3d::matvec(xa(g), v);
        x0(a) = c(1); y0(a) = c(2); z0(a) = c(3);
        // x0, y0, z0 stay relative to the group origin; only the fractional position has the
        // origin added.
        const m3d::vec3_sp f = plus(m3d::matvec(cm, c), cog(g));
        for (int k = 1; k <= 3; ++k) qp::xl(a, k) = f(k);
        cm_mass(a) = 0.0f;
        cm_group(a) = 0;
        if (!o.full) continue;
        // A satellite's atoms count towards the mass centre of its reference group, whose ipg
        // decides. The satellite's own ipg holds a group number and must not be read as this
        // switch.
        const int h = opt == 2 ? igr(g) : g;
        if (h >= 1 && ipg(h) == 1) {
            ktr::fstring<2> sym = qp::ntyp(a).view().substr(0, 2);
            float m = 0.0f;
            int err = 0;
            get_atomic_mass(sym, m, err);
            if (err != 0) {
                qi::mess_cons(" => Undefined atom : " + qp::ntyp(a).trimmed() + " in centre of mass calculations");
                qi::stop_at_atom_line(a, iph, " Problem with IPG=1 option");
            }
            m3d::vec3_sp pos = c;
            // c is measured from the reference atom, so that atom's own offset within its group is
            // added to bring both groups to one origin.
            if (opt == 2) { // from the reference group's origin
                const int k = isat(1, g);
                pos = plus(pos, m3d::vec3_sp{x0(k), y0(k), z0(k)});
            }
            // Running weighted mean: mass 12 at 0 followed by mass 16 at 1.4 gives 22.4 / 28 =
            // 0.8. xmass may grow only after all three components are done.
            for (int k = 1; k <= 3; ++k) xcm(h)(k) = (xcm(h)(k) * xmass(h) + m * pos(k)) / (xmass(h) + m);
            xmass(h) += m;
            cm_mass(a) = m;
            cm_group(a) = h;
        }
    }
    // ngmax stores the last group number reached, not the number of groups in this phase;
    // group_offset relies on that.
    ngmax(iph) = ng;
    zmat(iph) = nzp;
    if (o.full) setup_report(iph, nat, offset, header);
}

} // namespace

// Splits the first six characters of a label at the first digit: "Fe1" gives species "Fe" and
// number 1. A label without a digit, or with a number that cannot be read, gets 0 and so counts as
// a free atom.
void get_info(std::string_view label, ktr::fstring<2>& species, int& number) {
    const std::string_view lab = label.substr(0, std::min<std::size_t>(label.size(), 6));
    const int last = ktr::len_trim(lab);
    int pos = -1;
    for (int k = 0; k < last; ++k)
        if (lab[static_cast<std::size_t>(k)] >= '0' && lab[static_cast<std::size_t>(k)] <= ':') {
            pos = k;
            break;
        }
    number = 0;
    if (pos < 0) {
        species = lab.substr(0, std::min<std::size_t>(lab.size(), 2));
        return;
    }
    // The species keeps at most two characters, even when more letters precede the number.
    species = lab.substr(0, static_cast<std::size_t>(std::min(pos, 2)));
    int n = 0;
    if (ktr::read_free(lab.substr(static_cast<std::size_t>(pos)), n) == 0) number = n;
}

// Looks up a mass by the two-character symbol, which is upper-cased and blank-padded in the
// caller's variable too. An unknown symbol sets error to 1 and leaves mass untouched.
void get_atomic_mass(ktr::fstring<2>& symbol, float& mass, int& error) {
    static constexpr const char* names[] = {
        "H ", "D ", "LI", "BE", "B ", "C ", "N ", "O ", "F ", "NA", "MG", "AL", "SI", "P ", "S ", "CL", "K ",
        "CA", "SC", "TI", "V ", "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "RB",
        "SR", "Y ", "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I ", "CS",
        "BA", "LA", "HF", "TA", "W ", "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "FR",
        "RA", "AC", "CE", "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "TH",
        "PA", "U ", "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR"};
    // Paired with names by position. The assertion below checks only the lengths, so a new element
    // must go in at the same place in both tables.
    static constexpr float masses[] = {
        1.00f,   2.00f,   6.94f,   9.01f,   10.81f,  12.01f,  14.01f,  16.00f,  19.00f,  22.99f,  24.31f,  26.98f,
        28.09f,  30.97f,  32.06f,  35.45f,  39.10f,  40.08f,  44.96f,  47.90f,  50.94f,  52.00f,  54.94f,  55.85f,
        58.93f,  58.71f,  63.55f,  65.38f,  69.74f,  72.59f,  74.92f,  78.96f,  79.90f,  85.47f,  87.62f,  88.91f,
        91.22f,  92.91f,  95.94f,  98.91f,  101.07f, 102.91f, 106.40f, 107.87f, 112.41f, 114.82f, 118.69f, 121.75f,
        127.60f, 126.90f, 132.91f, 137.33f, 138.91f, 178.49f, 180.95f, 183.85f, 186.21f, 190.20f, 192.22f, 195.09f,
        196.97f, 200.59f, 204.37f, 207.20f, 208.98f, 209.00f, 210.00f, 223.00f, 226.03f, 227.00f, 140.12f, 140.91f,
        144.24f, 145.00f, 150.40f, 151.96f, 157.25f, 158.93f, 162.50f, 164.93f, 167.26f, 168.93f, 173.04f, 174.97f,
        232.04f, 231.04f, 238.03f, 237.05f, 244.00f, 243.00f, 247.00f, 247.00f, 251.00f, 254.00f, 257.00f, 258.00f,
        259.00f, 260.00f};
    static_assert(std::size(names) == 98 && std::size(masses) == 98);
    error = 0;
    std::string s(symbol.view());
    s.resize(2, ' ');
    for (char& c : s)
        if (static_cast<unsigned char>(c) > 96) c = static_cast<char>(c - 32);
    symbol = s;
    for (std::size_t k = 0; k < std::size(names); ++k)
        if (s == names[k]) {
            mass = masses[k];
            return;
        }
    error = 1;
}

// The full rotation is Rz(phi) Ry(theta) Rz(chi), with xa_m the first two factors and xap_m the
// last. Each derivative swaps one factor for its own derivative and keeps the order, since the
// factors do not commute. All angles are in radians.
void group_rotations(float theta, float phi, float chi_angle, m3d::mat3_sp& xa_m, m3d::mat3_sp& xap_m,
                     m3d::mat3_sp& ract_m, m3d::mat3_sp& d_thet, m3d::mat3_sp& d_phi, m3d::mat3_sp& d_chi) {
    namespace kg = krsl_geometry_calc;
    const m3d::mat3_sp rzp = kg::matrix_rz(phi), ryt = kg::matrix_ry(theta), rzc = kg::matrix_rz(chi_angle);
    xa_m = m3d::matmul(rzp, ryt);
    xap_m = rzc;
    ract_m = m3d::matmul(xa_m, xap_m);
    // d Rz(a)/da and d Ry(a)/da, element by element.
    auto drz = [](float a) {
        const float c = std::cos(a), s = std::sin(a);
        // The last row and column are zero because the z axis does not change under Rz.
        return m3d::mat3_sp{{-s, -c, 0.0f}, {c, -s, 0.0f}, {0.0f, 0.0f, 0.0f}};
    };
    const float ct = std::cos(theta), st = std::sin(theta);
    const m3d::mat3_sp dry{{-st, 0.0f, ct}, {0.0f, 0.0f, 0.0f}, {-ct, 0.0f, -st}};
    d_thet = m3d::matmul(m3d::matmul(rzp, dry), rzc);
    d_phi = m3d::matmul(m3d::matmul(drz(phi), ryt), rzc);
    d_chi = m3d::matmul(xa_m, drz(chi_angle));
}

// Takes the maximum and not a sum, because ngmax is already cumulative: values 3 and 5 for phases
// 1 and 2 make phase 3 start at group 6. Phase 1 gets 0.
int group_offset(int iph) {
    int n = 0;
    for (int k = 1; k < iph && k <= NPHT; ++k) n = std::max(n, ngmax(k));
    return n;
}

// Full set-up. The phase number is checked first because walk uses it as an index at once.
void first(int ipat, int iph, int nat, int offset) {
    if (iph < 1 || iph > NPHT) stop(" A rigid-body phase number outside 1 to 16");
    walk(iph, nat, offset, walk_options{true, ipat});
}

// Reduced set-up: it refreshes angles, rotations and the positions it handles, but accumulates no
// mass centres and writes no report.
void first_nd(int iph, int nat, int offset) {
    if (iph < 1 || iph > NPHT) stop(" A rigid-body phase number outside 1 to 16");
    walk(iph, nat, offset, walk_options{false, 1});
}

} // namespace qm_rigid_body
