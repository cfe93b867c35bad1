// krsl_crystal_metrics: the error pair and the cell record (reciprocal cell,
// metric tensors, volume and its standard deviation, orthogonalisation and
// Busing-Levy matrices).
//
// The reciprocal cell and the orthogonalisation matrices follow Giacovazzo
// (ed.), Fundamentals of Crystallography, ch. 2; the B matrix Busing and
// Levy, Acta Cryst. 22 (1967) 457.
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystal_metrics {

using krsl_math_general::acosd_sp;
using krsl_math_general::cosd_sp;
using krsl_math_general::sind_sp;

void init_err_crys() { krsl_text_records::clear_error_pair(err_crys, err_crys_mess); }

void set_err_crys(std::string_view message) { krsl_text_records::set_error_pair(err_crys, err_crys_mess, message); }

namespace {

// Cosines and sines of the three angles.
struct angle_terms {
    float ca, cb, cg, sa, sb, sg;
    explicit angle_terms(const vec3_sp& ang)
        : ca(cosd_sp(ang(1))), cb(cosd_sp(ang(2))), cg(cosd_sp(ang(3))), sa(sind_sp(ang(1))), sb(sind_sp(ang(2))),
          sg(sind_sp(ang(3))) {}
};

// The frame a code names: leading blanks removed, upper case, the first two
// characters; one character completed (A -> AC, B -> BC, C -> CA, others CA).
// valid is false for a two-character code that names no frame.
std::string frame_of(std::string_view code, bool& valid) {
    valid = true;
    std::string c = krsl_text_records::trim(krsl_string_utilities::u_case(krsl_text_records::adjustl(code)));
    if (c.size() > 2) c.resize(2);
    if (c.size() == 2) {
        if (c == "CA" || c == "AC" || c == "BC" || c == "BA" || c == "CB") return c;
        valid = false;
        return "CA";
    }
    if (c == "A") return "AC";
    if (c == "B") return "BC";
    return "CA";
}

// The Busing-Levy B matrix from the reciprocal parameters of a record.
mat3_sp busing_levy(const crystal_cell_type& cell) {
    mat3_sp b;
    b(1, 1) = cell.rcell_par(1);
    b(1, 2) = cell.rcell_par(2) * cosd_sp(cell.rcell_ang(3));
    b(1, 3) = cell.rcell_par(3) * cosd_sp(cell.rcell_ang(2));
    b(2, 2) = cell.rcell_par(2) * sind_sp(cell.rcell_ang(3));
    b(2, 3) = -cell.rcell_par(3) * sind_sp(cell.rcell_ang(2)) * cosd_sp(cell.cell_ang(1));
    b(3, 3) = 1.0f / cell.cell_par(3);
    return b;
}

// The inverse of a by cofactors; false when it is singular.
bool inverse_of(const mat3_sp& a, mat3_sp& b) {
    int code = 0;
    krsl_math_3d::matrix_inverse(a, b, code);
    return code == 0;
}

} // namespace

std::string normalised_frame(std::string_view code) {
    bool valid = true;
    return frame_of(code, valid);
}

mat3_sp metrics(const vec3_sp& a, const vec3_sp& ang) {
    mat3_sp g;
    g(1, 1) = a(1) * a(1);
    g(2, 2) = a(2) * a(2);
    g(3, 3) = a(3) * a(3);
    g(1, 2) = a(1) * a(2) * cosd_sp(ang(3));
    g(2, 1) = g(1, 2);
    g(1, 3) = a(1) * a(3) * cosd_sp(ang(2));
    g(3, 1) = g(1, 3);
    g(2, 3) = a(2) * a(3) * cosd_sp(ang(1));
    g(3, 2) = g(2, 3);
    return g;
}

void recip(const vec3_sp& a, const vec3_sp& ang, vec3_sp& ra, vec3_sp& rang, float& volume, float& rvolume) {
    const angle_terms t(ang);
    volume = a(1) * a(2) * a(3) *
             std::sqrt(std::fabs(1.0f - t.ca * t.ca - t.cb * t.cb - t.cg * t.cg + 2.0f * t.ca * t.cb * t.cg));
    rvolume = 1.0f / volume;
    ra(1) = a(2) * a(3) * t.sa / volume;
    ra(2) = a(3) * a(1) * t.sb / volume;
    ra(3) = a(1) * a(2) * t.sg / volume;
    rang(1) = acosd_sp((t.cb * t.cg - t.ca) / (t.sb * t.sg));
    rang(2) = acosd_sp((t.ca * t.cg - t.cb) / (t.sa * t.sg));
    rang(3) = acosd_sp((t.ca * t.cb - t.cg) / (t.sa * t.sb));
}

void get_cryst_orthog_matrix(const vec3_sp& len, const vec3_sp& ang, mat3_sp& m, std::optional<std::string_view> code) {
    bool valid = true;
    const std::string frame = code ? frame_of(*code, valid) : std::string("CA");
    if (!valid) set_err_crys("Invalid CarType in call to Get_Cryst_Orthog_Matrix. Reset to default");
    const angle_terms t(ang);
    const float a = len(1), b = len(2), c = len(3);
    m.fill(0.0f);
    // F: cosine of one reciprocal angle; s = sqrt(1 - F^2).
    auto root = [](float f) { return std::sqrt(1.0f - f * f); };
    if (frame == "AC") {
        const float f = (t.cb * t.cg - t.ca) / (t.sb * t.sg);  // cos alpha*
        m(1, 1) = a;
        m(1, 2) = b * t.cg;
        m(1, 3) = c * t.cb;
        m(2, 2) = b * t.sg;
        m(2, 3) = -c * t.sb * f;
        m(3, 3) = c * t.sb * root(f);
    } else if (frame == "BC") {
        const float f = (t.ca * t.cg - t.cb) / (t.sa * t.sg);  // cos beta*
        m(1, 1) = a * t.sg;
        m(1, 3) = -c * t.sa * f;
        m(2, 1) = a * t.cg;
        m(2, 2) = b;
        m(2, 3) = c * t.ca;
        m(3, 3) = c * t.sa * root(f);
    } else if (frame == "BA") {
        const float f = (t.ca * t.cg - t.cb) / (t.sa * t.sg);  // cos beta*
        m(1, 1) = a * t.sg * root(f);
        m(2, 1) = a * t.cg;
        m(2, 2) = b;
        m(2, 3) = c * t.ca;
        m(3, 1) = -a * t.sg * f;
        m(3, 3) = c * t.sa;
    } else if (frame == "CB") {
        const float f = (t.ca * t.cb - t.cg) / (t.sa * t.sb);  // cos gamma*
        m(1, 1) = a * t.sb;
        m(1, 2) = -b * t.sa * f;
        m(2, 2) = b * t.sa * root(f);
        m(3, 1) = a * t.cb;
        m(3, 2) = b * t.ca;
        m(3, 3) = c;
    } else {  // CA
        const float f = (t.ca * t.cb - t.cg) / (t.sa * t.sb);  // cos gamma*
        m(1, 1) = a * t.sb * root(f);
        m(2, 1) = -a * t.sb * f;
        m(2, 2) = b * t.sa;
        m(3, 1) = a * t.cb;
        m(3, 2) = b * t.ca;
        m(3, 3) = c;
    }
}

float cell_volume_sigma(const crystal_cell_type& cell) {
    const auto& s = cell.cell_sig;
    const auto& sa = cell.ang_sig;
    const float len_sum = std::fabs(s(1)) + std::fabs(s(2)) + std::fabs(s(3));
    const float ang_sum = std::fabs(sa(1)) + std::fabs(sa(2)) + std::fabs(sa(3));
    if (len_sum < 1.0e-5f && ang_sum < 1.0e-5f) return 0.0f;
    float sum = 0.0f;
    for (long i = 1; i <= 3; ++i) {
        const float r = s(i) / cell.cell_par(i);
        sum += r * r;
    }
    if (ang_sum > 1.0e-5f) {
        const angle_terms t(cell.cell_ang);
        const float d = 1.0f - t.ca * t.ca - t.cb * t.cb - t.cg * t.cg + 2.0f * t.ca * t.cb * t.cg;
        const float rad = static_cast<float>(krsl_math_general::to_rad);
        const float qa = sa(1) * rad, qb = sa(2) * rad, qg = sa(3) * rad;
        const float ta = t.ca - t.cb * t.cg, tb = t.cb - t.ca * t.cg, tg = t.cg - t.ca * t.cb;
        sum += (qa * qa / (d * d)) * t.sa * t.sa * ta * ta + (qb * qb / (d * d)) * t.sb * t.sb * tb * tb +
               (qg * qg / (d * d)) * t.sg * t.sg * tg * tg;
    }
    return std::sqrt(sum) * cell.cell_vol;
}

void set_crystal_cell(const vec3_sp& lengths, const vec3_sp& angles, crystal_cell_type& cell,
                      std::optional<std::string_view> frame, const vec3_sp* length_sigmas, const vec3_sp* angle_sigmas) {
    init_err_crys();
    if (length_sigmas && angle_sigmas) {
        cell.cell_sig = *length_sigmas;
        cell.ang_sig = *angle_sigmas;
    } else {
        cell.cell_sig.fill(0.0f);
        cell.ang_sig.fill(0.0f);
        cell.cell_aux.fill(0.0f);
        cell.ang_aux.fill(0.0f);
    }
    for (long i = 1; i <= 3; ++i) {
        cell.cell_par(i) = lengths(i);
        cell.cell_ang(i) = angles(i) < 1.0e-5f ? 90.0f : angles(i);
    }
    vec3_sp ra, rang;
    recip(cell.cell_par, cell.cell_ang, ra, rang, cell.cell_vol, cell.rcell_vol);
    cell.rcell_par = ra;
    cell.rcell_ang = rang;

    mat3_sp m;
    if (frame) {
        get_cryst_orthog_matrix(cell.cell_par, cell.cell_ang, m, *frame);
        cell.CarType = *frame;
    } else {
        get_cryst_orthog_matrix(cell.cell_par, cell.cell_ang, m);
        cell.CarType = "CA";
    }
    cell.Cr_Orth_cel = m;
    // Angles that close no cell (alpha + beta < gamma, or a sum beyond 360
    // degrees: 130 130 130) give a reciprocal angle whose cosine passes 1,
    // and elements without a value, which no determinant test sees.
    // An edge that is not a positive finite number is no edge: a negative
    // one gives a matrix that inverts, with a negative volume for one or
    // three such edges and a positive one for two, which no test of the
    // matrix or of the volume sees.
    bool finite = true;
    for (long i = 1; i <= 3; ++i) finite = finite && std::isfinite(lengths(i)) && lengths(i) > 0.0f;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) finite = finite && std::isfinite(m(i, j));
    mat3_sp inv;
    if (!finite || !inverse_of(m, inv)) {
        set_err_crys(" Bad cell parameters ");
        return;
    }
    // A volume beyond single precision (an edge of 1e38 A) has no metric:
    // every distance and every reflection's sin(theta)/lambda would be
    // infinite or without a value.
    if (!std::isfinite(cell.cell_vol) || !std::isfinite(cell.rcell_vol)) {
        set_err_crys(" Bad cell parameters ");
        return;
    }
    cell.Orth_Cr_cel = inv;
    cell.cell_vol_sig = cell_volume_sigma(cell);
    cell.GD = metrics(cell.cell_par, cell.cell_ang);
    cell.GR = metrics(cell.rcell_par, cell.rcell_ang);

    if (cell.CarType.view() == "CA") {
        cell.BL_M = krsl_math_3d::transpose(inv);
        cell.BL_Minv = krsl_math_3d::transpose(m);
        return;
    }
    const mat3_sp bl = busing_levy(cell);
    cell.BL_M = bl;
    if (!inverse_of(bl, inv)) {
        set_err_crys(" Bad cell parameters ");
        return;
    }
    cell.BL_Minv = inv;
}

} // namespace krsl_crystal_metrics
