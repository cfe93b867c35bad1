// Definitions of the dynamic arrays declared in KRSL_Scattering_Chemical_Tables.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "scattering/KRSL_Scattering_Chemical_Tables.h"

namespace krsl_scattering_chemical_tables {

constinit array1<chem_data_type> chem_info{"chem_info"};
constinit array1<xray_ff_coeff_type> xray_form{"xray_form"};
constinit array1<anom_dispersion_type> anomalous_scfac{"anomalous_scfac"};
constinit array1<mag_ff_coeff_type> magnetic_form{"magnetic_form"};
constinit array1<mag_ff_coeff_type> magnetic_j2{"magnetic_j2"};
constinit array1<mag_ff_coeff_type> magnetic_j4{"magnetic_j4"};
constinit array1<mag_ff_coeff_type> magnetic_j6{"magnetic_j6"};

} // namespace krsl_scattering_chemical_tables
