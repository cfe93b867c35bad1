// qm_output_cycles, the arithmetic of the moment reports, exposed for the
// cycle report of the magnetic phases (cycles/QM_Output_Cycles_Magnetic.cpp),
// the listing of the magnetic structure factors (QM_Magnetic_Stf_Listing.cpp)
// and the tests: the
// spherical components of a Cartesian moment, the modulus of a moment given
// along the cell axes with its standard deviation from the covariance of the
// refined components, the components along the cell axes of a moment given
// as modulus and two angles with their standard deviations, and the
// magnetisation of the cell (QM_Output_Cycles_Magnetic_Math.cpp).
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace qm_output_cycles {

using vec3f = std::array<float, 3>;
using mat3f = std::array<vec3f, 3>; // m[i][j], row i

// Modulus M, azimuth phi and polar angle theta (degrees) of the Cartesian
// moment m, with standard deviations propagated from the independent
// standard deviations s of its components.  A zero moment has angles 0
// with standard deviations 0 and the modulus standard deviation
// sqrt((sx^2 + sy^2 + sz^2) / 3), the mean of the propagation over all
// directions; a moment along z has phi 0 with standard deviation 0 and
// theta's standard deviation sqrt((sx^2 + sy^2) / 2) / M, the transverse
// scatter over the modulus.  No value is ever undefined.
void get_spherical_components(const vec3f& m, const vec3f& s, vec3f& sph, vec3f& ssph);

namespace detail {

// The cell of a phase as the moment reports use it: the lengths, the
// cosines of the angles, crystal to Cartesian and its inverse.
struct moment_cell_type {
    vec3f side{};
    vec3f cosa{};
    mat3f crysort{};
    mat3f matr{};
};
moment_cell_type moment_cell(int phase);

// The Cartesian vector of components v along the unit vectors of the cell axes.
vec3f cartesian_of_axes(const moment_cell_type& c, const vec3f& v);

// The modulus of the moment v (components along the unit axis vectors) and
// its standard deviation from the covariance cov of the three components,
// through the gradient of M in the metric of the unit axis vectors.  The
// variance is returned in `variance` before any sign correction.  A moment
// of modulus 0 gets the standard deviation sqrt(trace(cov) / 3).
float modulus_sigma(const moment_cell_type& c, const vec3f& v, const mat3f& cov, float& modulus, double& variance);

// The components along the unit axis vectors of the moment (modulus,
// phi, theta in degrees) and their standard deviations from the covariance
// cov of (modulus, phi, theta); `to_cell` converts Cartesian vectors to
// components along the cell vectors divided by their lengths.  With
// `derivatives`, its (i, j) is the derivative of component i by item j
// (modulus, phi, theta; the angles per degree).
vec3f axis_components(const vec3f& side, const mat3f& to_cell, const vec3f& spherical, const mat3f& cov, vec3f& sigma,
                      mat3f* derivatives = nullptr);

// The helical rule of a moment given by axis components: the Iz that makes
// I perpendicular to R; false (Iz kept) when no Iz does it, the
// denominator Rz + Rx cos beta + Ry cos alpha being 0.
bool perpendicular_iz(const vec3f& cosa, const vec3f& r, vec3f& i);

// The same rule in spherical form on (phiI, thetaI) from (phiR, thetaR); the
// cosine is clamped to [-1, 1].
void perpendicular_spherical(float phi_r, float theta_r, float& phi_i, float& theta_i);

// How the three axis components of one atom's moment depend on the refined
// parameters: number(j) is the parameter of the atom's item j (0 when the
// item is fixed) and d(i, j) the derivative of component i by that
// parameter (the item's multiplier included).
struct moment_derivatives_type {
    std::array<int, 3> number{};
    mat3f d{};
    // Further parameters the moment depends on (the amplitudes of the
    // magnetic modes that build it): each parameter with the derivatives of
    // the three components by it (its multiplier included).
    std::vector<std::pair<int, vec3f>> more;
};

// The magnetisation of the cell from the moments m(a) (axis components),
// their standard deviations s(a) and occupancies w(a) of the magnetic atoms
// of a phase and the moment matrices of the operators: the sum over atoms
// of w (sum_g R_g) m, its standard deviations through the summed matrix
// (the images of one atom are one parameter), the Cartesian modulus and
// its standard deviation.  With the derivatives of every atom's moment
// (one entry per atom), the variances are those of the sum as a function
// of the refined parameters, through their covariance rjac: components or
// atoms that share a parameter, or whose parameters correlate, are not
// taken as independent.
struct magnetisation_type {
    vec3f m{}, sigma{};
    float modulus = 0.0f, modulus_sigma = 0.0f;
};
magnetisation_type magnetisation(const moment_cell_type& c, const std::vector<mat3f>& operators,
                                 const std::vector<vec3f>& m, const std::vector<vec3f>& s,
                                 const std::vector<float>& w,
                                 const std::vector<moment_derivatives_type>* derivatives = nullptr);

} // namespace detail
} // namespace qm_output_cycles
