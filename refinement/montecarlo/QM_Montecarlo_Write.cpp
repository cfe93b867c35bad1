// qm_montecarlo::write_configs: the best configurations of a search as phase
// blocks of a control file, <code>.so1 .. <code>.so9, one file per
// configuration with every phase of the run in each.
//
// The atoms' codes are written as full refinement codes (10 x parameter +
// multiplier) merged from the parameter numbers and multipliers the search
// works with, as the control-file writer merges them; the model's code
// arrays are not touched.  The codes of anisotropic, form-factor and
// rigid-body values are written as 0.00 (fixed).  The operators of a phase
// with explicit symmetry come from the phase's tables as read.  The Irf field carries the
// phase's reflection-list source of the pattern (2 for a phase of kind +-2),
// so that a block of integrated intensities read from a file (Irf 4) still
// reads them when it is put into a control file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Write.h"
#include "codes/QM_Codes.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "montecarlo/QM_Montecarlo.h"
#include "montecarlo/QM_Montecarlo_Walk.h"

namespace qm_montecarlo {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int so_unit = 50;

float sign_of(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// The full code of atom value (atom, k).
float code_of(int atom, int k) { return quelmark_codes::merge_code(qp::lp(atom, k), qp::a(atom, k), false); }

void put(std::string_view fmt, const auto&... items) { ktr::write_fmt(so_unit, fmt, items...); }

std::vector<float> values(int atom, std::initializer_list<int> ks, bool codes) {
    std::vector<float> v;
    for (int k : ks) v.push_back(codes ? code_of(atom, k) : qp::xl(atom, k));
    return v;
}
std::vector<float> range(int atom, int k1, int k2) {
    std::vector<float> v;
    for (int k = k1; k <= k2; ++k) v.push_back(qp::xl(atom, k));
    return v;
}
std::vector<float> zeros(int n) { return std::vector<float>(static_cast<std::size_t>(n), 0.0f); }

void command_lines(int ph) {
    const int n = std::min(qp::n_cmd(ph), qp::N_CMD_LINES);
    if (n < 1) return;
    put("(a)", std::string("COMMANDS"));
    const int d = qp::nph_magdom(ph);
    int dom = 0;
    for (int l = 1; l <= n; ++l) {
        std::string line = qp::cmd_text(l, ph).str();
        const auto colon = line.find(':');
        if (d >= 1 && d <= qp::magdom.ubound() && colon != std::string::npos &&
            ktr::index(krsl_string_utilities::u_case(line), "MAGDOM") > 0 && dom < qp::magdom(d).n_domains) {
            const auto& md = qp::magdom(d);
            ++dom;
            auto code = [&](int q) {
                const float m = md.population_code(q, dom);
                return sign_of(m) * (10.0f * static_cast<float>(md.population_number(q, dom)) + std::fabs(m));
            };
            const std::string rest =
                md.chiral ? ktr::format("(2f10.5,2f8.2)", md.population(1, dom), md.population(2, dom), code(1), code(2))
                          : ktr::format("(f10.5,f8.2)", md.population(1, dom), code(1));
            line = ktr::padded(line.substr(0, colon + 1) + rest, 132);
        }
        put("(a)", line);
    }
    put("(a)", std::string("END COMMANDS"));
}

void symmetry_part(int ph) {
    put("(a)", std::string("!Nsym Cen Laue MagMat"));
    put("(4i4)", qp::mltg(ph), qp::icet(ph), qp::numspg(ph), qp::nmagr(ph));
    if (qp::isym(ph) == 1) {
        if (qp::mltg(ph) != 0) {
            put("(a,a)", std::string("!S11 S12 S13     T1        S21 S22 S23     T2"),
                std::string("    S31 S32 S33       T3"));
            if (qp::nmagr(ph) != 0) put("(a)", std::string("!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph"));
        }
        // The operators as the phase's tables keep them (the signed row of
        // mod6 and the translation of each), as the control-file writer
        // writes them.
        const int kind = std::abs(qp::jbt(ph));
        auto rotation = [](int c, int r, int col) {
            const int k = std::abs(c), s = c < 0 ? -1 : 1;
            return k >= 1 && k <= 36 ? s * krsl_symmetry_tables::mod6(k)(r, col) : 0;
        };
        for (int j = 1; j <= std::clamp(qp::mltg(ph), 0, qp::N_EQ); ++j) {
            std::string rec;
            for (int r = 1; r <= 3; ++r)
                rec += ktr::format("(3i4,f12.6)", rotation(qp::ivec(ph, j), r, 1), rotation(qp::ivec(ph, j), r, 2),
                                   rotation(qp::ivec(ph, j), r, 3), qp::tr(ph, j, r));
            put("(a)", rec);
            if (kind == 1 || kind == 5 || kind == 10)
                for (int m = 1; m <= std::clamp(qp::nmagr(ph), 0, qp::NMAGM); ++m) {
                    std::vector<int> e;
                    for (int r = 1; r <= 3; ++r)
                        for (int cc = 1; cc <= 3; ++cc) e.push_back(rotation(qp::mvec(ph, m, j), r, cc));
                    put("(9i4,f12.6)", e, qp::pmag(ph, m, j));
                }
        }
    } else {
        for (int l = 1; l <= std::min(qp::nlines_text(ph), qp::N_TEXT_LINES); ++l)
            put("(a)", ktr::trim(qp::page_text(l, ph)));
        put("(a)", std::string("!"));
    }
}

void nuclear_atoms(int ph, int iat0) {
    put("(a,a)", std::string("!Atom   Typ       X        Y        Z     Biso"),
        std::string("      Occ     In Fin N_t  /Codes"));
    if (qp::ianis(ph) != 0)
        put("(a,a)", std::string("!      beta11   beta22   beta33   beta12"), std::string("   beta13   beta23  /Codes"));
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i) {
        put("(a,1x,a,2x,5f9.5,3i4/13x,5f9.2)", qp::atext(i), qp::ntyp(i), range(i, 1, 5), qp::isap(1, i), qp::isap(2, i),
            qp::n_t(i), values(i, {1, 2, 3, 4, 5}, true));
        const int nt = std::abs(qp::n_t(i));
        if (nt == 2 || nt == 3) put("(4x,6f9.5,/,4x,6f9.2)", range(i, 13, 18), zeros(6));
        if (nt == 4 || nt == 5) {
            put("(a)", std::string("! Form-factor refinable parameters"));
            put("(4x,7f9.5,/,4x,7f9.2)", range(i, 19, 25), zeros(7));
            put("(4x,7f9.5,/,4x,7f9.2)", range(i, 26, 32), zeros(7));
            if (nt == 5) put("(4x,6f9.5,/,4x,6f9.2)", range(i, 13, 18), zeros(6));
        }
    }
}

void nuclear_magnetic_atoms(int ph, int iat0) {
    put("(a,a,/,a)", std::string("!Atom   Typ    Mag Vek      X         Y    "),
        std::string("     Z       Biso      Occ    N_type"), std::string("!Line below:Codes"));
    if (qp::jbt(ph) < 0)
        put("(a,a,/,a)", std::string("!       Rm      Rphi   Rtheta        Im   "),
            std::string("    Rphi     Rtheta      MagPh"), std::string("!Line below:Codes or..."));
    else
        put("(a,a,/,a)", std::string("!       Rx       Ry        Rz        Ix   "),
            std::string("     Iy        Iz      MagPh"), std::string("!Line below:Codes or..."));
    put("(a,a)", std::string("!    beta11   beta22   beta33   beta12"), std::string("   beta13   beta23  /Line below:Codes"));
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i) {
        put("(a,1x,a,3x,i4,1x,i2,1x,5f10.5,i5)", qp::atext(i), qp::ntyp(i), qp::imagr(i), qp::ikv(i), range(i, 1, 5),
            qp::n_t(i));
        put("(22x,5f10.2)", values(i, {1, 2, 3, 4, 5}, true));
        const int nt = qp::n_t(i);
        if (nt == 1 || nt == 3) {
            put("(7f10.5,a)", range(i, 6, 12), std::string(" <-MagPar"));
            put("(7f10.2)", values(i, {6, 7, 8, 9, 10, 11, 12}, true));
        }
        // A multipole atom: its form-factor lines as the control file gives
        // them for its type (without them the block would read the next
        // atom as its form factor, and would not hold the values a search
        // of its coefficients found), the codes 0.00; the betas of N_type 5
        // after them, where the reader takes them.
        if (nt == 4 || nt == 5) {
            read_pcr_mod::pcr_text text;
            read_pcr_mod::multipole_atom_lines(text, i, [](int, int) { return 0.0f; });
            for (const std::string& record : text.records) put("(a)", record);
        }
        if (nt == 2 || nt == 3 || nt == 5) {
            put("(6f10.5,a)", range(i, 13, 18), std::string(" <-Betas"));
            put("(6f10.2)", values(i, {13, 14, 15, 16, 17, 18}, true));
        }
    }
}

void rigid_atoms(int ph, int iat0) {
    put("(a)", std::string("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc"));
    bool zmatrix = false;
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i)
        if (std::lround(std::fabs(qp::xl(i, 6))) == 4) zmatrix = true;
    put("(a)", std::string(zmatrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                                   : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND"));
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i) {
        const std::string label = qp::atext(i).str();
        const std::string info = ktr::trim(qp::atm_info(i));
        if (read_pcr_mod::is_first(label)) {
            std::string fmt = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
            if (qp::ikv(i) >= 1) {
                switch (qp::imagr(i)) {
                case 0:
                case 3: fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,2F9.3,3F9.5,2F9.3,2I6,/,4X,7F9.2)"; break;
                case 1: fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,6F9.5,2F9.3,2I6,/,4X,7F9.2)"; break;
                case 2: fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,F9.3,4F9.5,2F9.3,2I6,/,4X,7F9.2)"; break;
                default: fmt.clear(); break;
                }
            }
            if (!fmt.empty())
                put(fmt, qp::atext(i), qp::ntyp(i), range(i, 1, 8), qp::sp_pointers(i), info, zeros(8), range(i, 9, 16),
                    qp::ikv(i), qp::imagr(i), zeros(7));
        } else if (read_pcr_mod::is_free(label)) {
            put("(A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2)", qp::atext(i), qp::ntyp(i), range(i, 1, 5), qp::n_t(i), 0, 0,
                qp::sp_pointers(i), info, zeros(5));
            if (qp::n_t(i) == 2) put("(4x,6f9.5,/,4x,6f9.2)", range(i, 13, 18), zeros(6));
        } else {
            put("(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)", qp::atext(i), qp::ntyp(i), range(i, 1, 5),
                static_cast<int>(std::lround(qp::xl(i, 6))), static_cast<int>(std::lround(qp::xl(i, 7))),
                static_cast<int>(std::lround(qp::xl(i, 8))), qp::sp_pointers(i), info);
            std::string fmt = "(13X,5F9.2,/,4X,3F9.5,/,4X,3F9.2)";
            if (qp::ikv(i) >= 1) {
                switch (qp::imagr(i)) {
                case 0:
                case 3: fmt = "(13X,5F9.2,/,4X,F9.5,2F9.3,/,4X,3F9.2)"; break;
                case 1: fmt = "(13X,5F9.2,/,4X,3F9.5,/,4X,3F9.2)"; break;
                case 2: fmt = "(13X,5F9.2,/,4X,F9.5,F9.3,F9.5,/,4X,3F9.2)"; break;
                default: fmt.clear(); break;
                }
            }
            if (!fmt.empty()) put(fmt, zeros(5), range(i, 9, 11), zeros(3));
        }
    }
}

void other_atoms(int ph, int iat0) {
    const std::string first = "!Atom   Typ  Mag Vek    X      Y      Z    ";
    const int jbt = qp::jbt(ph);
    if (jbt == 1 && qp::isym(ph) == -2) {
        put("(a,a)", first, std::string("   Biso   Occ      C1      C2      C3"));
        put("(a,a)", std::string("!       C4     C5     C6      C7      C8    "), std::string("  C9     MagPh"));
    } else if (jbt == 1) {
        put("(a,a)", first, std::string("   Biso   Occ      Rx      Ry      Rz"));
        put("(a,a)", std::string("!       Ix     Iy     Iz    beta11  beta22  "), std::string("beta33   MagPh"));
    } else if (jbt == -1) {
        put("(a,a)", first, std::string("   Biso   Occ      Rm      Rphi  Rtheta"));
        put("(a,a)", std::string("!       Im   Iphi   Itheta  beta11  beta22  "), std::string("beta33   MagPh"));
    } else {
        put("(a,a)", first, std::string("   Biso   Occ      Mom     Phic   Phase"));
        put("(a)", std::string("!     Phi & Theta  of Cone-axis + unused params"));
    }
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i)
        put("(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3/18x,8f8.2/2x,6f8.3,f8.5/2x,7f8.2)", qp::atext(i), qp::ntyp(i), qp::imagr(i),
            qp::ikv(i), range(i, 1, 8), values(i, {1, 2, 3, 4, 5, 6, 7, 8}, true),
            values(i, {9, 10, 11, 13, 14, 15, 12}, false), values(i, {9, 10, 11, 13, 14, 15, 12}, true));
}

// The atoms of a phase in superspace in the layout the control file gives
// them (their Fourier coefficients after each atom line), with the codes of
// the search: a block without them would lose the modulation.
void superspace_atoms(int ph, int iat0) {
    read_pcr_mod::pcr_text text;
    read_pcr_mod::superspace_atoms(text, ph, iat0, code_of);
    for (const std::string& record : text.records) put("(a)", record);
}

// Configuration k into the atoms of phase ph.
void put_configuration(int ph, int iat0, int k) {
    for (int p = 1; p <= qp::maxparam; ++p) qp::iana(p) = 0;
    for (int i = iat0 + 1; i <= iat0 + qp::natom(ph); ++i)
        for (int m = 1; m <= qp::NAT_P; ++m) {
            const int q = qp::lp(i, m);
            if (!takes_part(q)) continue;
            if (qp::iana(q) == 0) {
                const float old = qp::xl(i, m);
                qp::xl(i, m) = qp::soluc(q, k);
                qp::shf(q) = qp::xl(i, m) - old;
                qp::iana(q) = 1;
            } else {
                qp::xl(i, m) += qp::a(i, m) * qp::shf(q);
            }
        }
}

void phase_block(int n, int ph, int k) {
    const int iat0 = qm_single_xtal::atom_offset(ph);
    put("(a)", std::string("!"));
    put("(a,i3,a,f8.2)", std::string("!  Data for PHASE number: "), ph, std::string("  ==> Current R_Bragg: "), qp::r_f2(k));
    put("(a)", qp::phsnm(ph));
    put("(a)", std::string("!"));
    command_lines(ph);
    put("(a,a)", std::string("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt"), std::string(" Irf Isy Str Furth     ATZ   Nvk Npr More"));
    const int nvk = qp::genk(ph).str() == "Y" ? -(qp::nvk(ph) / 2) : qp::nvk(ph);
    put("(3i4,3f4.1,5i4,f12.2,3i4)", qp::natom(ph), qp::ndic(ph), qp::nangc(ph), qp::pref(ph, 1, n), qp::pref(ph, 2, n),
        qp::pref(ph, 3, n), qp::jbt(ph), qp::irf(ph, n), qp::isym(ph), qp::istr(ph), qp::ifurt(ph), qp::atz(ph), nvk, qp::npro(ph, n),
        qp::imore(ph));
    put("(a)", std::string("!"));
    if (qp::imore(ph) != 0) {
        put("(a,a)", std::string("!Jvi Jdi Hel Sol Mom Ter  Brind"), std::string("   RMua    RMub    RMuc   Jtyp"));
        put("(6i4,4f8.4,i4)", qp::jview(ph), qp::jdist(ph), qp::jhelix(ph), qp::jsol(ph), qp::nmagc(ph), qp::jter(ph),
            qp::brindley(ph, n), qp::rmua(ph, n), qp::rmub(ph, n), qp::rmuc(ph, n), qp::jtyp(ph, n));
        put("(a)", std::string("!"));
    }
    if (qp::mag_grp(ph))
        put("(a20,a)", qp::symb(ph), std::string(" Magnetic symmetry below"));
    else
        put("(a20,a)", qp::symb(ph), std::string("     <--Space group symbol"));
    if (qp::isym(ph) != 0) symmetry_part(ph);
    if (qp::isym(ph) == 0 && std::abs(qp::jbt(ph)) == 10 && qp::mag_grp(ph)) {
        put("(a)", std::string("! Time Reversal Operations on Crystal Space Group"));
        std::vector<int> t;
        const int nt = std::min(qp::mltg(ph) + (qp::icet(ph) != 1 ? 1 : 0), qp::N_EQ);
        for (int j = 1; j <= nt; ++j) t.push_back(qp::inv_temp(ph, j));
        put("(24i3)", t);
    }
    if (ph == store_phase) put_configuration(ph, iat0, k);
    switch (qp::jbt(ph)) {
    case 0: nuclear_atoms(ph, iat0); break;
    case 10:
    case -10: nuclear_magnetic_atoms(ph, iat0); break;
    case 4:
    case -4: rigid_atoms(ph, iat0); break;
    case 7:
    case -7: superspace_atoms(ph, iat0); break;
    default: other_atoms(ph, iat0); break;
    }
}

} // namespace

void forget_configuration_file(int k, const std::string& why) {
    const std::string name = config_file_name(k);
    const std::string said = " => " + why + ": " + name + " is not written";
    if (!krsl_platform::file_exists(name)) {
        qi::mess_cons(said);
        return;
    }
    if (krsl_platform::remove_file(name) == 0)
        qi::mess_cons(said + ", and the file of that name, of an earlier run, is removed");
    else
        qi::output_not_written(said + ", and the file of that name, of an earlier run, cannot be removed: it holds no "
                                      "configuration of this run");
}

void write_configs(int n) {
    const int last = std::min(qp::nsolu, 9);
    // The files of configurations beyond those this run keeps, left by an
    // earlier run that kept more: they would read as this run's.
    for (int k = std::max(last, 0) + 1; k <= 9; ++k)
        if (krsl_platform::file_exists(config_file_name(k)))
            forget_configuration_file(k, "Configuration " + std::to_string(k) + " is not kept by this run (Nsolu " +
                                             std::to_string(qp::nsolu) + ")");
    for (int k = last; k >= 1; --k) {
        const std::string name = config_file_name(k);
        // A slot never filled (fewer configurations found than kept) holds
        // whatever its column last held: no block is made of it, and the
        // file of an earlier run under its name is removed.
        if (!slot_filled(k)) {
            forget_configuration_file(k, "Configuration " + std::to_string(k) + " was not found by the search");
            continue;
        }
        const int st = ktr::open_unit(so_unit, name, "replace", "rewind", "formatted", "write");
        if (st != 0) {
            // The other configurations are still written and the run goes
            // on, but it ends with a failure status.
            const std::string why = " => The file of configuration " + std::to_string(k) + " (" + name +
                                    ") cannot be written: " + ktr::iostat_message(st);
            qi::output_not_written(why);
            continue;
        }
        read_pcr_mod::restart_atom_sets();
        for (int ph = 1; ph <= qp::nphase; ++ph) {
            if (std::abs(qp::jbt(ph)) == 2) qp::irf(ph, n) = 2;
            phase_block(n, ph, k);
        }
        ktr::close_unit(so_unit);
    }
}

} // namespace qm_montecarlo
