// Definitions of the dynamic arrays declared in QM_InOut.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "io/QM_InOut.h"

namespace quelmark_inout {

constinit krsl_text_records::array1<fstring<512>> filedat{"filedat", 1, NPATT};
constinit krsl_text_records::array1<fstring<6>> extdat{"extdat", 1, NPATT};
constinit krsl_text_records::array1<fstring<512>> fileres{"fileres", 1, NPATT};
constinit krsl_text_records::array1<fstring<512>> fileprof{"fileprof", 1, NPATT};
constinit krsl_text_records::array2<fstring<512>> file_hkl{"file_hkl", 1, NPHT, 1, NPATT};
constinit krsl_text_records::array2<fstring<9>> file_bpr{"file_bpr", 1, 10, 1, NPATT};
constinit krsl_text_records::array1<log32> cry_pat{"cry_pat", 1, NPATT};
constinit krsl_text_records::array1<log32> cry_mphas{"cry_mphas", 1, NPATT};

} // namespace quelmark_inout
