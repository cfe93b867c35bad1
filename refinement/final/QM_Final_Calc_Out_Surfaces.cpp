// qm_final_calc_out: the refined anisotropic apparent size and maximum
// strain of a phase drawn as closed surfaces.  Along every direction of a
// one-degree grid of polar angles the size and strain models of the phase
// give the Lorentzian and Gaussian widths, the Thompson-Cox-Hastings
// pseudo-Voigt (J. Appl. Cryst. 20 (1987) 79) combines them, and its
// integral breadth gives the size (1/beta, Scherrer) or the strain; the
// standard deviations follow from those of the refined parameters by the
// derivatives of the models and of the TCH formula.  Each surface is
// listed in a text file, then sampled as a solid on a 61^3 cube in a raw
// binary file and a VESTA grid file.
#include "final/QM_Final_Calc_Out_Special.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "final/QM_Final_Calc_Out.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"
#include "peaks/QM_Voigt.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "reflections/QM_Reflections.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace m3 = krsl_math_3d;

namespace {

constexpr float deg = 0.017453292f;
constexpr float dp_deta = -0.15140873f; // d p / d eta of the breadth denominator below
constexpr int n_theta = 91, n_phi = 361, n_grid = 61;

// Integral-breadth denominator of a pseudo-Voigt: beta = H / p(eta).
float breadth_denominator(float eta) { return eta / 3.1415927f + (1.0f - eta) / 2.1289341f; }

// A refined value of the phase in the pattern with its deviation and the
// first 20 characters of its name (blank when it is not refined).
struct refined_value {
    float value = 0.0f, sigma = 0.0f;
    std::string name = std::string(20, ' ');
};
refined_value phase_value(int phase, int k, int pattern) {
    refined_value v;
    v.value = qp::par(phase, k, pattern);
    const int l = qp::lpar(phase, k, pattern);
    if (l > 0 && l <= qp::maxparam) {
        v.sigma = qp::svalx(l);
        v.name = ktr::padded(qp::nampar(l).view(), 20);
    }
    return v;
}

// The surface of one quantity: value(theta, phi), theta fastest.
struct surface_type {
    std::vector<float> v = std::vector<float>(static_cast<std::size_t>(n_theta * n_phi), 0.0f);
    float& at(int theta, int phi) { return v.at(static_cast<std::size_t>(theta + n_theta * phi)); }
};

// The TCH total width and mixing of (G, L) with their variances from the
// deviations of G and L.
struct tch_result {
    float h = 0.0f, eta = 0.0f, vh = 0.0f, veta = 0.0f;
};
tch_result tch_with_variance(float g, float l, float sg, float sl) {
    tch_result t;
    if (!(std::fabs(l) + std::fabs(g) >= 1.0e-6f)) return t;
    pseudo_voigt_mod::tch(g, l, t.h, t.eta);
    float dhg = 0.0f, dhl = 0.0f, deg_ = 0.0f, del = 0.0f;
    pseudo_voigt_mod::dtch(g, l, t.h, dhg, dhl, deg_, del);
    t.vh = (dhg * sg) * (dhg * sg) + (dhl * sl) * (dhl * sl);
    t.veta = (deg_ * sg) * (deg_ * sg) + (del * sl) * (del * sl);
    return t;
}

// The cell of the phase in the pattern, the Cartesian-to-reciprocal matrix
// M = GD Orth_Cr (a Cartesian direction of unit length becomes the
// reciprocal-lattice vector of unit length along it) and the header lines
// that both text files share.
struct frame_type {
    m3::mat3_sp m{};
    m3::mat3_sp g{};
};
frame_type phase_frame(int phase, int pattern) {
    frame_type f;
    const auto& cell = qp::cellp(phase);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            float s = 0.0f;
            for (int k = 1; k <= 3; ++k) s += cell.GD(i, k) * cell.Orth_Cr_cel(k, j);
            f.m(i, j) = s;
        }
    f.g = qm_micro_structure::reciprocal_metric(phase, pattern);
    return f;
}

void cell_lines(int unit, int phase, int pattern) {
    ktr::write_line(unit, " => Unit cell parameters: ");
    std::vector<float> c;
    for (int k = 1; k <= 6; ++k) c.push_back(qp::savec(phase, k, pattern));
    ktr::write_fmt(unit, "(6f10.4)", c);
}

void parameter_line(int unit, int j, const refined_value& v) {
    ktr::write_fmt(unit, "(a,i2,a,f12.6,a,f12.6,a)", "             P(", j, ")  : ", v.value, "   +/-", v.sigma,
                   "    " + v.name);
}

void matrix_and_heading(int unit, const frame_type& f, std::string_view heading) {
    ktr::write_line(unit, "");
    ktr::write_line(unit, "    Matrix converting Cartesian to Reciprocal components : ");
    for (int i = 1; i <= 3; ++i) ktr::write_fmt(unit, "(5x,3f14.6)", f.m(i, 1), f.m(i, 2), f.m(i, 3));
    ktr::write_line(unit, "");
    ktr::write_line(unit, heading);
    ktr::write_line(unit, " " + std::string(92, '-'));
}

// Every direction in turn: Hc, H = M Hc, the value and its deviation, the
// line; the surface keeps the values, scaled at the end so that its largest
// value lies at 1/1.05 (a surface without a positive value stays as it is).
template <class Value>
void directions(int unit, const frame_type& f, surface_type& s, Value value) {
    float largest = 0.0f;
    for (int it = 0; it < n_theta; ++it)
        for (int ip = 0; ip < n_phi; ++ip) {
            const float th = static_cast<float>(it) * deg, ph = static_cast<float>(ip) * deg;
            const m3::vec3_sp hc{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
            m3::vec3_sp h{};
            for (int i = 1; i <= 3; ++i) h(i) = f.m(i, 1) * hc(1) + f.m(i, 2) * hc(2) + f.m(i, 3) * hc(3);
            float v = 0.0f, sv = 0.0f;
            value(h, v, sv);
            ktr::write_fmt(unit, "(2f8.2,2f10.4,3f8.3,6x,3f9.5)", static_cast<float>(it), static_cast<float>(ip), v, sv,
                           h(1), h(2), h(3), hc(1), hc(2), hc(3));
            s.at(it, ip) = v;
            largest = std::fmax(largest, v);
        }
    if (largest > 0.0f)
        for (float& x : s.v) x /= 1.05f * largest;
}

int open_text(const std::string& name) {
    const int unit = ktr::find_free_unit(40, 499);
    if (unit < 0 || ktr::open_unit(unit, name, "unknown", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The file " + name + " cannot be written: no surface file for it");
        return -1;
    }
    return unit;
}

// The bytes of the raw records a library writer gives, without their length
// markers: the writer runs on a scratch unit that is then read back.
template <class Writer>
std::string raw_payloads(Writer writer) {
    std::string all;
    const int unit = ktr::find_free_unit(40, 499);
    if (unit < 0 || ktr::open_unit(unit, "", "scratch", "rewind", "unformatted", "readwrite") != 0) return all;
    writer(unit);
    ktr::rewind_unit(unit);
    std::string rec;
    while (ktr::read_raw_record(unit, rec) == 0) all += rec;
    ktr::close_unit(unit);
    return all;
}

// The files of a surface: the text (.siz, .str), its grid (.bin) and the
// grid of the viewer (.ggrid, named by the library from the stem).
qi::output_kind surface_kind(std::string_view kind, std::string_view extension) {
    using k = qi::output_kind;
    const bool size = kind == "size";
    if (extension == ".bin") return size ? k::surface_size_grid : k::surface_strain_grid;
    if (extension == ".ggrid") return size ? k::surface_size_vesta_grid : k::surface_strain_vesta_grid;
    return size ? k::surface_size : k::surface_strain;
}
std::string surface_file(int phase, std::string_view kind, std::string_view extension) {
    return qi::output_name(surface_kind(kind, extension), 0, phase);
}
std::string surface_stem(int phase, std::string_view kind) {
    const std::string ggrid = surface_file(phase, kind, ".ggrid");
    return ggrid.substr(0, ggrid.size() - 6);
}

} // namespace

// The solid of a surface: the points of the cube -1..1 whose distance from
// the centre is within the surface value of their direction (theta folded
// into 0..90, phi into 0..360) hold 20, the others 0; the raw binary file
// (a stream of 4-byte little-endian values) and the VESTA grid file.
void crea_filebin(int phase, const std::vector<float>& surface, const std::string& stem, std::string_view kind) {
    krsl_crystal_metrics::crystal_cell_type cube;
    krsl_crystal_metrics::set_crystal_cell(m3::vec3_sp{5.0f, 5.0f, 5.0f}, m3::vec3_sp{90.0f, 90.0f, 90.0f}, cube, "AC");
    krsl_atom_typedef::atom_list_type one;
    krsl_atom_typedef::allocate_atom_list(1, one);
    one.atoms(1).label = "Fedum";
    one.atoms(1).chem_symbol = "Fe";
    one.atoms(1).scatt_symbol = "Fe";
    const std::string title = kind == "size" ? "Average-Size Diagram" : " Micro-Strain Diagram";

    ktr::array3<float> grid("surface_grid", 1, n_grid, 1, n_grid, 1, n_grid);
    for (int i = 1; i <= n_grid; ++i)
        for (int j = 1; j <= n_grid; ++j)
            for (int k = 1; k <= n_grid; ++k) {
                auto c = [](int n) { return static_cast<float>(n - 1) * 2.0f / static_cast<float>(n_grid - 1) - 1.0f; };
                float r = 0.0f, th = 0.0f, ph = 0.0f;
                m3::get_spheric_coord_sp(m3::vec3_sp{c(i), c(j), c(k)}, r, th, ph, "D");
                if (th > 90.0f) th = 180.0f - th;
                if (ph < 0.0f) ph += 360.0f;
                const long it = std::clamp(std::lround(th), 0L, static_cast<long>(n_theta - 1));
                const long ip = std::clamp(std::lround(ph), 0L, static_cast<long>(n_phi - 1));
                const float v = surface.at(static_cast<std::size_t>(it + n_theta * ip));
                grid(i, j, k) = r <= v ? 20.0f : 0.0f;
            }

    const std::string bin = surface_file(phase, kind, ".bin");
    const int unit = ktr::find_free_unit(40, 499);
    if (unit < 0 || ktr::open_unit(unit, bin, "replace", "rewind", "unformatted", "write", "stream") != 0) {
        qi::output_not_written(" => The file " + bin + " cannot be written" + qi::folder_in_the_way(bin));
    } else {
        ktr::raw_record_writer w;
        w.put_text(title, 80);
        w.put_text("04.06", 5);
        std::string head(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size());
        head += raw_payloads([&](int u) { krsl_crystal_metrics::write_bin_crystal_cell(cube, u); });
        head += raw_payloads([&](int u) { krsl_crystallographic_symmetry::write_bin_spacegroup(qp::spgr(phase), u); });
        head += raw_payloads([&](int u) { krsl_atom_typedef::write_bin_atom_list(one, u); });
        ktr::raw_record_writer t;
        for (int k = 0; k < 4; ++k) t.put_text("", 150);
        for (int k = 0; k < 9; ++k) t.put_i32(0);
        t.put_i32(0);
        for (float x : {2.0f, 2.0f, 0.0f, 0.0f, 0.0f}) t.put_f32(x);
        t.put_i32(1);
        for (float x : {0.0f, 1.0f, 2.0f}) t.put_f32(x);
        t.put_i32(0);
        for (int k = 0; k < 3; ++k) t.put_i32(n_grid);
        for (float x : {0.0f, 20.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}) t.put_f32(x);
        for (int k = 0; k < 3; ++k) t.put_f32(1.0f / static_cast<float>(n_grid - 1));
        for (float x : {5.0f, 0.0f}) t.put_f32(x);
        for (int i = 1; i <= n_grid; ++i)
            for (int j = 1; j <= n_grid; ++j)
                for (int k = 1; k <= n_grid; ++k) t.put_f32(grid(i, j, k));
        ktr::write_stream(unit, std::as_bytes(std::span<const char>(head.data(), head.size())));
        ktr::write_stream(unit, t.bytes());
        ktr::close_unit(unit);
    }
    krsl_export_vtk::vtk_error = false;
    krsl_export_vtk::write_grid_vesta_cp(grid, cube, qp::title.trimmed(), stem, "G");
    if (krsl_export_vtk::vtk_error) ktr::write_line(7, " => " + ktr::trim(krsl_export_vtk::vtk_message.view()));
}

float size_ceiling(float largest_below, float largest) { return largest_below > 0.0f ? largest_below : largest; }

void gen_sizef(int phase, int pattern, float ceiling) {
    const std::string stem = surface_stem(phase, "size");
    const int unit = open_text(surface_file(phase, "size", ".siz"));
    if (unit < 0) return;
    const bool tof = qp::ixunit(pattern) == 1;
    // (the directions are taken at d = 1 A: dT/dd there, Dtt1, or 2 Dtt2 -
    // Dtt_1overd for a calibration without a linear term)
    const float e0 = tof ? 0.5f / qm_micro_structure::tof_breadth_slope(pattern, 1.0f)
                         : 0.008726646f / qp::lamda(1, pattern);
    const refined_value ig = phase_value(phase, 34, pattern);
    const refined_value ly = phase_value(phase, tof ? 50 : 16, pattern);
    std::vector<refined_value> aniso;
    for (int j = 1; j <= 9; ++j) aniso.push_back(phase_value(phase, 50 + j, pattern));

    ktr::write_line(unit, "  FILE containing size/correlation length (Angstroms) along any direction in space");
    ktr::write_line(unit, "  " + std::string(80, '-'));
    ktr::write_line(unit, "  ");
    cell_lines(unit, phase, pattern);
    ktr::write_line(unit, " => Size parameters:  ");
    ktr::write_fmt(unit, "(2(a,f10.6))", "        Isotropic   Gaussian size parameter: ", ig.value, "   +/-", ig.sigma);
    ktr::write_fmt(unit, "(2(a,f10.6))", "        Isotropic Lorentzian size parameter: ", ly.value, "   +/-", ly.sigma);
    ktr::write_line(unit, "    Anisotropic size parameters  : ");
    for (int j = 1; j <= 9; ++j) parameter_line(unit, j, aniso[static_cast<std::size_t>(j - 1)]);
    const frame_type f = phase_frame(phase, pattern);
    matrix_and_heading(unit, f, "  Theta     Phi    Size       Sigma      h       k       l             Hc       Kc       Lc");

    surface_type s;
    float previous = 10.0f;
    directions(unit, f, s, [&](const m3::vec3_sp& h, float& size, float& sigma) {
        qm_micro_structure::deriv_vector d;
        float fz = 0.0f;
        qm_micro_structure::sizef(pattern, reflections_mod::satellite_set(pattern, 1, phase), 1, h, phase, fz, 1.0f, f.g, &d);
        if (fz < 0.0f) fz = previous;
        previous = fz;
        const float l = fz + ly.value;
        double vl = static_cast<double>(ly.sigma) * ly.sigma;
        for (int j = 1; j <= 9; ++j) {
            const double t = static_cast<double>(d(j)) * aniso[static_cast<std::size_t>(j - 1)].sigma;
            vl += t * t;
        }
        const float sl = static_cast<float>(std::sqrt(vl));
        // A negative Gaussian size parameter has no width: no size there.
        tch_result t;
        if (ig.value >= 0.0f) {
            const float g = std::sqrt(ig.value);
            const float sg = g > 1.0e-9f ? 0.5f * ig.sigma / g : 0.0f;
            t = tch_with_variance(g, l, sg, sl);
        }
        const float p = breadth_denominator(t.eta);
        const float beta = e0 * t.h / p;
        if (beta >= 1.0e-5f) {
            size = 1.0f / beta;
            const float a = p / (e0 * t.h * t.h), b = dp_deta / (e0 * t.h);
            sigma = std::sqrt(t.vh * a * a + t.veta * b * b);
        } else {
            size = 99999.0f;
            sigma = 0.0f;
        }
        if (ceiling > 0.0f && size > ceiling) size = sigma = ceiling;
    });
    ktr::close_unit(unit);
    crea_filebin(phase, s.v, stem, "size");
}

void gen_strainf(int phase, int pattern) {
    const std::string stem = surface_stem(phase, "strain");
    const int unit = open_text(surface_file(phase, "strain", ".str"));
    if (unit < 0) return;
    const int x_unit = qp::ixunit(pattern);
    const float k_unit = x_unit == 0   ? 21.816616f
                         : x_unit == 1 ? 1250.0f / qm_micro_structure::tof_breadth_slope(pattern, 1.0f)
                                       : 0.0f;
    const float fg = x_unit == 0 ? 1.0f : x_unit == 1 ? 2.35482f : 0.0f;
    const refined_value gauss = x_unit == 0 ? phase_value(phase, 3, pattern)
                                : x_unit == 1 ? phase_value(phase, 16, pattern)
                                              : refined_value{};
    const refined_value lor = phase_value(phase, x_unit == 0 ? 15 : 49, pattern);
    const refined_value xi = phase_value(phase, 33, pattern);
    std::vector<refined_value> aniso;
    for (int j = 1; j <= 15; ++j) aniso.push_back(phase_value(phase, 17 + j, pattern));

    ktr::write_line(unit, "  FILE containing strain along any direction in space");
    ktr::write_line(unit, "  " + std::string(51, '-'));
    ktr::write_line(unit, "  ");
    cell_lines(unit, phase, pattern);
    ktr::write_line(unit, " => Strain parameters:  ");
    ktr::write_fmt(unit, "(2(a,f10.6))", "        Isotropic   Gaussian strain: ", gauss.value, "   +/-", gauss.sigma);
    ktr::write_fmt(unit, "(2(a,f10.6))", "        Isotropic Lorentzian strain: ", lor.value, "   +/-", lor.sigma);
    ktr::write_fmt(unit, "(2(a,f10.6))", "    Anisotropic mixing parameter Xi: ", xi.value, "   +/-", xi.sigma);
    ktr::write_line(unit, "    Anisotropic strain parameters  : ");
    for (int j = 1; j <= 15; ++j) parameter_line(unit, j, aniso[static_cast<std::size_t>(j - 1)]);
    const frame_type f = phase_frame(phase, pattern);
    matrix_and_heading(unit, f, "  Theta     Phi    Strain      Sigma     h       k       l            Hc       Kc       Lc");

    surface_type s;
    const float z = xi.value, z1 = 1.0f - xi.value;
    directions(unit, f, s, [&](const m3::vec3_sp& h, float& strain, float& sigma) {
        qm_micro_structure::deriv_vector d;
        float d2 = 0.0f;
        qm_micro_structure::strain(pattern, 1, h, phase, d2, 1.0f, f.g, &d);
        if (d2 < 0.0f) d2 = 0.0001f;
        const float l = z * std::sqrt(d2) + lor.value;
        const float g = fg * std::sqrt(std::fabs(z1 * z1 * d2 + gauss.value));
        // The variance of sqrt(D2) from the deviations of the model's
        // parameters (none without broadening in this direction).
        double sum = 0.0;
        for (int j = 1; j <= 15; ++j) {
            const double t = static_cast<double>(d(j)) * aniso[static_cast<std::size_t>(j - 1)].sigma;
            sum += t * t;
        }
        const float vd = d2 > 0.0f ? static_cast<float>(std::fmin(0.25 * sum / d2, 999.0)) : 0.0f;
        const float sg =
            g <= 0.0f ? 0.0f
                      : 0.5f * fg *
                            std::sqrt((4.0f * xi.sigma * xi.sigma * d2 * d2 + vd * z1 * z1) * z1 * z1 +
                                      gauss.sigma * gauss.sigma) /
                            g;
        const float sl = std::sqrt(d2 * xi.sigma * xi.sigma + lor.sigma * lor.sigma + z * z * vd);
        const tch_result t = tch_with_variance(g, l, sg, sl);
        const float p = breadth_denominator(t.eta);
        strain = k_unit * t.h / p;
        const float a = k_unit / p, b = k_unit * t.h * dp_deta / (p * p);
        sigma = std::sqrt(a * a * t.vh + b * b * t.veta);
    });
    ktr::close_unit(unit);
    crea_filebin(phase, s.v, stem, "strain");
}

} // namespace qm_final_calc_out
