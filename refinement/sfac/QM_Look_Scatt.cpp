// look_scatt: the species of the atoms of a phase in a pattern, from the
// user-supplied species of the control file and the library's X-ray,
// anomalous-dispersion, neutron and magnetic tables.
#include "sfac/QM_Look_Scatt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace look_scatt {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;
namespace scatt = krsl_scattering_chemical_tables;
using name4 = ktr::fstring<4>;

constexpr int lst = 7; // the listing

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A charge as an ion's name ends: a sign with digits after it (-2, +, the
// X-ray tables' spelling) or before it (2-, 3+, the chemists').
bool is_charge(std::string_view t) {
    if (t.empty()) return false;
    const bool sign_first = t.front() == '+' || t.front() == '-';
    const bool sign_last = t.back() == '+' || t.back() == '-';
    if (sign_first == sign_last) return t.size() == 1 && sign_first;
    const std::string_view digits = sign_first ? t.substr(1) : t.substr(0, t.size() - 1);
    return std::all_of(digits.begin(), digits.end(), is_digit);
}

// The element part of a magnetic type (M, element, valence): characters 2
// and 3 and two blanks, a digit in the second character made a blank.
name4 magnetic_element(const name4& name) {
    name4 e(std::string(name.sub(2, 3)));
    if (is_digit(e(2))) e(2) = ' ';
    return e;
}

// The species of pattern n among slots 1 .. count with this name, 0 if none.
int find_species(int n, int count, const name4& name) {
    for (int k = 1; k <= count; ++k)
        if (qp::nam(k, n) == name) return k;
    return 0;
}

// A new cleared species of pattern n after count; the 31st ends the run.
int new_species(int n, int& count) {
    if (count + 1 > qp::N_SPE) {
        qi::mess_cons(ktr::format("(a,i2)", " => Maximum number of chemical species: ", qp::N_SPE));
        qi::stop_cond(" Too many chemical species", 1);
    }
    const int k = ++count;
    for (int j = 1; j <= qp::N_FORM; ++j) qp::ac(j, k, n) = 0.0f;
    qp::dfp(k, n) = 0.0f;
    qp::dfpp(k, n) = 0.0f;
    return k;
}

int find_xray(const name4& name) {
    for (long r = 1; r <= scatt::xray_form.ubound(); ++r)
        if (scatt::xray_form(r).symbol == name) return static_cast<int>(r);
    return 0;
}

int find_chem(std::string_view first_two) {
    const ktr::fstring<2> s{std::string(first_two)};
    for (long r = 1; r <= scatt::chem_info.ubound(); ++r)
        if (scatt::chem_info(r).symbol == s) return static_cast<int>(r);
    return 0;
}

int find_magnetic(const name4& name) {
    for (long r = 1; r <= scatt::magnetic_form.ubound(); ++r)
        if (scatt::magnetic_form(r).symbol == name) return static_cast<int>(r);
    return 0;
}

// Coefficients, f(0) and Z of xray_form row r into species k of pattern n.
void put_xray(int n, int k, int r) {
    const scatt::xray_ff_coeff_type& x = scatt::xray_form(r);
    float f0 = x.c;
    for (int j = 1; j <= 4; ++j) {
        qp::ac(2 * j - 1, k, n) = x.a(j);
        qp::ac(2 * j, k, n) = x.b(j);
        f0 += x.a(j);
    }
    qp::ac(9, k, n) = x.c;
    qp::ac(10, k, n) = f0;
    qp::ac(11, k, n) = static_cast<float>(x.z);
}

// f' and f'' of element Z at the anode (1 .. 5); zero where the table has no row.
void put_anomalous(int n, int k, int z, int anode) {
    if (z < 1 || z > scatt::anomalous_scfac.ubound() || anode < 1 || anode > 5) return;
    qp::dfp(k, n) = scatt::anomalous_scfac(z).fp(anode);
    qp::dfpp(k, n) = scatt::anomalous_scfac(z).fpp(anode);
}

void write_xray_line(int n, int k) {
    ktr::write_fmt(lst, "(1x,a,1x,13f9.4)", su::u_case(qp::nam(k, n).view()), qp::ac(1, k, n), qp::ac(2, k, n),
                   qp::ac(3, k, n), qp::ac(4, k, n), qp::ac(5, k, n), qp::ac(6, k, n), qp::ac(7, k, n),
                   qp::ac(8, k, n), qp::ac(9, k, n), qp::ac(10, k, n), qp::ac(11, k, n), qp::dfp(k, n),
                   qp::dfpp(k, n));
}

void write_magnetic_line(int n, int k, int first, std::string_view label) {
    ktr::write_fmt(lst, "(1x,a,1x,a,7f9.4)", qp::nam(k, n), label, qp::ac(first, k, n), qp::ac(first + 1, k, n),
                   qp::ac(first + 2, k, n), qp::ac(first + 3, k, n), qp::ac(first + 4, k, n), qp::ac(first + 5, k, n),
                   qp::ac(first + 6, k, n));
}

// The line of atom g of the control file that names the species (atom 0:
// a species of the pattern's own list, named by that line's reader).
[[noreturn]] void stop_at_atom(int g, std::string_view name, std::string_view stop_text, std::string_view hint = {}) {
    const bool atom = g >= 1 && g <= qi::atom_line.ubound() && g <= qp::atext.ubound();
    qi::stop_at_control_line(atom ? qi::atom_line(g) : 0,
                             atom ? "atom " + qp::atext(g).trimmed() + " is of the species " + ktr::trim(name) +
                                        ", which the tables of the radiation do not hold" + std::string(hint)
                                  : std::string(),
                             stop_text);
}

// The X-ray table's name of an ion typed as chemists write it, the charge
// before its sign (Fe3+, O2-) or a single charge without its number (Na+,
// Cl-): the table writes the sign first and then the charge (Fe+3, O-2,
// Na+1, Cl-1).  Empty when the type is no such ion or the table has none.
std::string ion_as_tabulated(std::string_view typed) {
    const std::string t = ktr::trim(typed);
    std::size_t e = 0;
    while (e < t.size() && std::isalpha(static_cast<unsigned char>(t[e]))) ++e;
    if (e == 0 || e > 2 || e + 1 > t.size()) return {};
    const char sign = t.back();
    if (sign != '+' && sign != '-') return {};
    const std::string charge = t.substr(e, t.size() - e - 1);
    for (char c : charge)
        if (!is_digit(c)) return {};
    const std::string element = t.substr(0, e);
    const std::string tabulated = element + sign + (charge.empty() ? std::string("1") : charge);
    if (find_xray(name4(su::l_case(tabulated))) == 0) return {};
    return su::u_case(element.substr(0, 1)) + su::l_case(element.substr(1)) + tabulated.substr(e);
}

[[noreturn]] void coefficients_not_found(std::string_view name, bool full_text, int g = 0) {
    std::string text = " => Scattering coefficients NOT FOUND for * " + std::string(name) + " *";
    if (full_text) text = std::string(ktr::fstring<80>(text).view());
    else text = ktr::trim(text);
    ktr::write_fmt(lst, "(a)", text);
    qi::mess_cons(text);
    if (g > 0) {
        const std::string ion = ion_as_tabulated(name);
        stop_at_atom(g, name, " Some scattering coefficients NOT FOUND",
                     ion.empty() ? std::string()
                                 : "; they write this ion " + ion + ", the sign before the charge");
    }
    qi::stop_cond(" Some scattering coefficients NOT FOUND", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

int object_index(const name4& type, int last) {
    for (int j = 1; j <= last; ++j)
        if (type == formff(j)) return j;
    return 0;
}

bool magnetic_phase_kind(int iph) {
    const int jb = std::abs(qp::jbt(iph));
    return jb == 10 || jb == 15 || jb == 7 || qp::jbt(iph) == -6;
}

// X-rays and electrons: steps of one atom.
void xray_atom(int n, int iph, int g, int anode, bool electrons, int& count) {
    const name4& type = qp::ntyp(g);
    name4 name(su::pack_string(su::l_case(type.view())));
    const int jb = std::abs(qp::jbt(iph));
    if ((jb == 10 || jb == 15 || qp::gshubnikov(iph)) && (qp::n_t(g) == 1 || qp::n_t(g) == 3))
        name = magnetic_element(name);
    if (const int k = find_species(n, count, name); k > 0) {
        qp::ptr(g, 1, n) = k;
        return;
    }
    if (const int r = find_xray(name); r > 0) {
        const int k = new_species(n, count);
        qp::nam(k, n) = scatt::xray_form(r).symbol;
        put_xray(n, k, r);
        if (!electrons) put_anomalous(n, k, scatt::xray_form(r).z, anode);
        qp::ptr(g, 1, n) = k;
        write_xray_line(n, k);
        return;
    }
    if (object_index(type, 8) > 0) {
        ++qp::iform_fac(iph);
        const name4 assoc(su::l_case(qp::atext(g).sub(1, 2)));
        const auto object_line = [&] {
            ktr::write_fmt(lst, "(1x,a,1x,a)", type, "  Form-factor of an user-supplied object");
        };
        if (const int k = find_species(n, count, assoc); k > 0) {
            qp::ptr(g, 1, n) = -k;
            object_line();
            ktr::write_fmt(lst, "(a)", " => X-ray chemical Species form-factor associated to the object:");
            write_xray_line(n, k);
            return;
        }
        const int k = new_species(n, count);
        qp::dfp(k, n) = 1.0f;
        qp::ptr(g, 1, n) = -k;
        const int r = find_xray(assoc);
        if (r > 0) {
            qp::nam(k, n) = scatt::xray_form(r).symbol;
            put_xray(n, k, r);
            put_anomalous(n, k, scatt::xray_form(r).z, anode);
        }
        object_line();
        if (r > 0) {
            ktr::write_fmt(lst, "(a)", " => X-ray chemical Species form-factor associated to the object:");
            write_xray_line(n, k);
        }
        return;
    }
    coefficients_not_found(type.view(), false, g);
}

// Neutrons: steps of one atom.
void neutron_atom(int n, int iph, int g, int& count) {
    const name4& type = qp::ntyp(g);
    name4 name(su::pack_string(type.view()));
    if (magnetic_phase_kind(iph) && (qp::n_t(g) == 1 || qp::n_t(g) == 3)) name = magnetic_element(name);
    if (const int k = find_species(n, count, name); k > 0) {
        qp::ptr(g, 1, n) = k;
        return;
    }
    // The element of the type: its first two characters, or its first alone
    // where the rest is a charge (O-2, O2-, H+, the spellings of an ion), for
    // the nuclear scattering length does not depend on the charge.  A digit
    // without a sign is no charge: C1, C0, H0 or B11 (Cl, Co or Ho with a
    // digit for a letter, an isotope) stay unknown rather than take the
    // length of C, H or natural B.
    std::string element = su::u_case(name.view()).substr(0, 2);
    if (const std::string typed = ktr::trim(name.view()); typed.size() > 1 && is_charge(std::string_view(typed).substr(1)))
        element.resize(1);
    if (const int r = find_chem(element); r > 0) {
        const int k = new_species(n, count);
        qp::nam(k, n) = name;
        qp::dfp(k, n) = scatt::chem_info(r).coherent_length;
        qp::ptr(g, 1, n) = k;
        ktr::write_fmt(lst, "(1x,a,1x,f8.4)", name, qp::dfp(k, n));
        return;
    }
    if (const int obj = object_index(type, 15); obj > 0) {
        ++qp::iform_fac(iph);
        name4 assoc(std::string(qp::atext(g).sub(1, 2)));
        if (is_digit(assoc(2))) assoc(2) = ' ';
        assoc = su::u_case(assoc.view());
        const bool nuclear = obj <= 8;
        const auto object_line = [&] {
            ktr::write_fmt(lst, "(1x,a,3x,a,1x,a)", qp::atext(g), type,
                           nuclear ? "  Form-factor of an user-supplied object"
                                   : "  User-supplied Refinable Magnetic Form-factor  ");
        };
        const auto length_line = [&](int k) {
            ktr::write_fmt(lst, "(a,a,1x,f9.4)",
                           nuclear ? " => Fermi length of the Chemical Species of the object: "
                                   : " => Associated Fermi length: ",
                           qp::nam(k, n), qp::dfp(k, n));
        };
        if (const int k = find_species(n, count, assoc); k > 0) {
            qp::ptr(g, 1, n) = -k;
            object_line();
            length_line(k);
            return;
        }
        const int k = new_species(n, count);
        qp::ptr(g, 1, n) = -k;
        const int r = find_chem(assoc.sub(1, 2));
        if (r > 0) {
            qp::nam(k, n) = std::string(scatt::chem_info(r).symbol.view());
            qp::dfp(k, n) = scatt::chem_info(r).coherent_length;
        }
        object_line();
        if (r > 0) length_line(k);
        return;
    }
    const std::string text = ktr::trim(" => Scattering length NOT FOUND for *" + std::string(name.view()) + " *");
    ktr::write_fmt(lst, "(a)", text);
    qi::mess_cons(text);
    stop_at_atom(g, name.view(), " Some scattering length NOT FOUND");
}

// The <j2>, <j4> and <j6> records of magnetic_form row r into species k of
// pattern n, those the table holds (rows 1 .. 97 <j2> and <j4>, rows 59 ..
// 97 <j6> as well).
void put_higher_orders(int n, int k, int r) {
    if (r <= scatt::n_magnetic_j2_rows)
        for (int j = 1; j <= 7; ++j) {
            qp::ac(7 + j, k, n) = scatt::magnetic_j2(r).coef(j);
            qp::ac(14 + j, k, n) = scatt::magnetic_j4(r).coef(j);
        }
    if (r > scatt::magnetic_j6_offset && r <= scatt::magnetic_j6_offset + scatt::n_magnetic_j6_rows)
        for (int j = 1; j <= 7; ++j) qp::ac(21 + j, k, n) = scatt::magnetic_j6(r - scatt::magnetic_j6_offset).coef(j);
}

// Magnetic form factors: steps of one atom.
void magnetic_atom(int n, int iph, int g, int nspecies, int& count) {
    const name4& type = qp::ntyp(g);
    if (const int k = find_species(n, count, type); k > 0) {
        qp::ptr(g, 2, n) = k;
        return;
    }
    if (const int r = find_magnetic(type); r > 0) {
        const int k = new_species(n, count);
        qp::nam(k, n) = scatt::magnetic_form(r).symbol;
        for (int j = 1; j <= 7; ++j) qp::ac(j, k, n) = scatt::magnetic_form(r).coef(j);
        qp::ptr(g, 2, n) = k;
        ktr::write_fmt(lst, "(1x,a,1x,7f9.4)", qp::nam(k, n), qp::ac(1, k, n), qp::ac(2, k, n), qp::ac(3, k, n),
                       qp::ac(4, k, n), qp::ac(5, k, n), qp::ac(6, k, n), qp::ac(7, k, n));
        return;
    }
    const int obj = object_index(type, 15);
    if (obj >= 9) {
        ++qp::iform_fac(iph);
        // The radial expansion (MPOL) always, and an orbital model (DIPO,
        // QUAD, HXAP) whose radial function is the tabulated one, take the
        // <j_L> of the ion that the atom's label names; the other models
        // compute their radial integrals themselves.
        if (obj > 9 && tabulated_radial_orders(iph, g) == 0) return;
        const name4 ion = model_ion(qp::atext(g));
        // An orbital model takes the published <j_L> of the library's table
        // (a user-supplied species carries a <j0> only), MPOL a species of
        // the pattern of that name first.
        const int from = obj > 9 ? nspecies : 0;
        int k = 0;
        for (int j = from + 1; k == 0 && j <= count; ++j)
            if (qp::nam(j, n) == ion) k = j;
        if (k > 0) {
            qp::ptr(g, 2, n) = -k;
            // A species of the ion that an earlier atom took from the
            // table with its <j0> alone gets its higher orders too.
            if (k > nspecies)
                if (const int r = find_magnetic(ion); r > 0) put_higher_orders(n, k, r);
            ktr::write_fmt(lst, "(a)", " => Spin component of the magnetic moment <j0> :");
            ktr::write_fmt(lst, "(1x,a,1x,7f9.4)", qp::nam(k, n), qp::ac(1, k, n), qp::ac(2, k, n), qp::ac(3, k, n),
                           qp::ac(4, k, n), qp::ac(5, k, n), qp::ac(6, k, n), qp::ac(7, k, n));
            return;
        }
        const int r = find_magnetic(ion);
        if (r == 0) coefficients_not_found(type.view(), true, g);
        k = new_species(n, count);
        qp::nam(k, n) = scatt::magnetic_form(r).symbol;
        for (int j = 1; j <= 7; ++j) qp::ac(j, k, n) = scatt::magnetic_form(r).coef(j);
        put_higher_orders(n, k, r);
        qp::ptr(g, 2, n) = -k;
        ktr::write_fmt(lst, "(1x,a,1x,a)", type, "  Magnetic Form-factor of an user-supplied object");
        write_magnetic_line(n, k, 1, "<j0>: ");
        if (tabulated_orders(ion) >= 3) {
            write_magnetic_line(n, k, 8, "<j2>: ");
            write_magnetic_line(n, k, 15, "<j4>: ");
        }
        if (tabulated_orders(ion) >= 4) write_magnetic_line(n, k, 22, "<j6>: ");
        return;
    }
    coefficients_not_found(type.view(), true, g);
}

} // namespace

void lookup(int n, int iph, int natom, int nspecies, int anode, int radiation) {
    int offset = 0;
    for (int k = 1; k < iph; ++k) offset += qp::natom(k);
    int count = qp::nsave(n);
    ktr::write_fmt(lst, "(a,/)", " => Scattering coefficients from internal table");
    const bool neutrons = radiation == 1 || radiation == 3;
    if (!neutrons) {
        const bool electrons = radiation == 4;
        ktr::write_fmt(lst, "(/,a,/)", " => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)");
        if (electrons) {
            ktr::write_fmt(lst, "(a)",
                           "    These coefficients are used together with the Mott-Bethe formula { fe(s) = 0.023934 "
                           "* (Z-fx(s))/s^2 } ");
            ktr::write_fmt(lst, "(a)", "    for calculating Electron Diffraction Scattering Factors.");
            ktr::write_fmt(lst, "(a,/)",
                           "    The coefficients {a(i), b(i)} below correspond to the calculation of fx(s)= "
                           "Sum{a(i)exp(-b(i)*s^2)}+c  ");
        }
        for (int i = 1; i <= natom; ++i) {
            count = std::max(count, nspecies);
            xray_atom(n, iph, i + offset, anode, electrons, count);
        }
        qp::nsave(n) = count;
        return;
    }
    const int jb = std::abs(qp::jbt(iph));
    if (jb != 1 && jb != 5) {
        ktr::write_fmt(lst, "(a,/)", " => Scattering lengths:");
        for (int i = 1; i <= natom; ++i) {
            count = std::max(count, nspecies);
            neutron_atom(n, iph, i + offset, count);
        }
        qp::nsave(n) = count;
        if (!magnetic_phase_kind(iph)) return;
    }
    ktr::write_fmt(lst, "(/,a,/)", " => Magnetic form-factor coeff. (A,a,B,b,C,c,D)");
    for (int i = 1; i <= natom; ++i) {
        count = std::max(count, nspecies);
        magnetic_atom(n, iph, i + offset, nspecies, count);
    }
    qp::nsave(n) = count;
}

name4 model_ion(const ktr::fstring<6>& label) {
    const name4 ion = is_digit(label(2)) ? name4("M" + std::string(label.sub(1, 2)) + " ")
                                         : name4("M" + std::string(label.sub(1, 3)));
    return name4(su::u_case(ion.view()));
}

int tabulated_orders(const name4& ion) {
    if (!scatt::magnetic_form.allocated()) scatt::set_magnetic_form();
    const int r = find_magnetic(ion);
    if (r == 0) return 0;
    if (r > scatt::n_magnetic_j2_rows) return 1;
    return r > scatt::magnetic_j6_offset && r <= scatt::magnetic_j6_offset + scatt::n_magnetic_j6_rows ? 4 : 3;
}

void look_for(int k, int n) {
    const name4 name(su::l_case(qp::nam(k, n).view()));
    const int r = find_xray(name);
    if (r == 0) coefficients_not_found(qp::nam(k, n).view(), false);
    put_xray(n, k, r);
    qp::nam(k, n) = name;
}

void sfint(int n, float s, int k, float& value) {
    const int np = qp::npsc(k, n);
    if (np < 1) return;
    if (s <= qp::star(1, k, n)) {
        value = qp::ac(1, k, n);
        return;
    }
    if (s >= qp::star(np, k, n)) {
        value = qp::ac(np, k, n);
        return;
    }
    for (int i = 1; i < np; ++i) {
        const float x1 = qp::star(i, k, n), x2 = qp::star(i + 1, k, n);
        if (x1 <= s && s < x2) {
            value = qp::ac(i, k, n) + (s - x1) * (qp::ac(i + 1, k, n) - qp::ac(i, k, n)) / (x2 - x1);
            return;
        }
    }
}

float magnetic_form_factor(int n, int g, float s2) {
    const int k = qp::ptr(g, 2, n);
    if (k <= 0) return 1.0f;
    const int nsc = qp::nscat(n);
    if (nsc < 0 && k <= -nsc && qp::npsc(k, n) > 0) {
        float v = 1.0f;
        look_scatt::sfint(n, 2000.0f * std::sqrt(s2), k, v);
        return v;
    }
    return qp::ac(1, k, n) * std::exp(-qp::ac(2, k, n) * s2) + qp::ac(3, k, n) * std::exp(-qp::ac(4, k, n) * s2) +
           qp::ac(5, k, n) * std::exp(-qp::ac(6, k, n) * s2) + qp::ac(7, k, n);
}

bool model_phase(int iph) { return std::abs(qp::jbt(iph)) == 10 || qp::jbt(iph) == -6; }

bool density_record_type(const ktr::fstring<4>& t) {
    return t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "DISP" || t == "MULT";
}

bool has_density_record(int iph, int iat) {
    if (!model_phase(iph) || !density_record_type(qp::ntyp(iat))) return false;
    const int nt = qp::n_t(iat), s = qp::sp_pointers(iat);
    return (nt == 4 || nt == 5 || nt == -5) && s >= 1 && s <= qp::n_mul && s <= qp::N_TERMS;
}

int tabulated_radial_orders(int iph, int iat) {
    const auto& t = qp::ntyp(iat);
    const int l = t == "DIPO" ? 1 : t == "QUAD" ? 2 : t == "HXAP" ? 3 : 0;
    if (l == 0 || !has_density_record(iph, iat)) return 0;
    const int c = qp::den_nlm(qp::sp_pointers(iat)).ival(2);
    return c >= 0 && c <= l ? l + 1 : 0;
}

} // namespace look_scatt
