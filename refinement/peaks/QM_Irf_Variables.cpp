// Definitions of the dynamic arrays declared in QM_Irf.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "peaks/QM_Irf.h"

namespace instrumental_resolution {

// Creates the arrays of the namespace, each from a name text and index bounds that start at 1 and,
// for the last index, end at NPATT. constinit makes the compiler reject a constructor call that is
// not a constant expression, so the objects hold their initial state before dynamic initialisers
// run, and start-up order between source files does not matter. Such an object cannot carry heap
// memory out of its constructor, so heap storage for elements can only come at run time.
constinit krsl_text_records::array1<log32> wavel_g{"wavel_g", 1, NPATT};
constinit krsl_text_records::array1<log32> cthm_g{"cthm_g", 1, NPATT};
constinit krsl_text_records::array1<log32> rkk_g{"rkk_g", 1, NPATT};
constinit krsl_text_records::array1<log32> range_g{"range_g", 1, NPATT};
constinit krsl_text_records::array1<log32> geom_g{"geom_g", 1, NPATT};
constinit krsl_text_records::array1<log32> asym_g{"asym_g", 1, NPATT};
constinit krsl_text_records::array1<log32> alfbet_g{"alfbet_g", 1, NPATT};
constinit krsl_text_records::array1<log32> sigam_g{"sigam_g", 1, NPATT};
constinit krsl_text_records::array1<log32> shift_g{"shift_g", 1, NPATT};
constinit krsl_text_records::array1<log32> twoth_g{"twoth_g", 1, NPATT};
constinit krsl_text_records::array1<int> npoins{"npoins", 1, NPATT};
constinit krsl_text_records::array1<int> gauss_line{"gauss_line", 1, NPATT};
constinit krsl_text_records::array1<int> nprof_line{"nprof_line", 1, NPATT};
constinit krsl_text_records::array1<int> second_gauss_line{"second_gauss_line", 1, NPATT};
constinit krsl_text_records::array1<log32> negative_pv_width_pending{"negative_pv_width_pending", 1, NPATT};
// In the two-dimensional arrays the pattern is the second index: these six have two rows, 1 and 2,
// for each pattern.
constinit krsl_text_records::array2<float> uins{"uins", 1, 2, 1, NPATT};
constinit krsl_text_records::array2<float> vins{"vins", 1, 2, 1, NPATT};
constinit krsl_text_records::array2<float> wins{"wins", 1, 2, 1, NPATT};
constinit krsl_text_records::array2<float> xins{"xins", 1, 2, 1, NPATT};
constinit krsl_text_records::array2<float> yins{"yins", 1, 2, 1, NPATT};
constinit krsl_text_records::array2<float> zins{"zins", 1, 2, 1, NPATT};
// The tables from here on share the bounds max_points by NPATT, so a point and pattern index that
// fits one fits them all.
constinit krsl_text_records::array2<float> tins{"tins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> gins{"gins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> cins{"cins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> sl_ins{"sl_ins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> dl_ins{"dl_ins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> alfins{"alfins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> betins{"betins", 1, max_points, 1, NPATT};
constinit krsl_text_records::array2<float> shiftins{"shiftins", 1, max_points, 1, NPATT};

} // namespace instrumental_resolution
