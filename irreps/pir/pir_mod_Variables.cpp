// Definitions of the dynamic arrays declared in pir_mod.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "pir/pir_mod.h"

namespace pir_data_module {

constinit array1<int> spacegroupnumber{"spacegroupnumber"};
constinit array1<fstring<10>> spacegroupsymbol{"spacegroupsymbol"};
constinit array1<fstring<8>> irsymbol{"irsymbol"};
constinit array1<int> irdimension{"irdimension"};
constinit array1<int> irtype{"irtype"};
constinit array1<int> kcount{"kcount"};
constinit array1<int> pmkcount{"pmkcount"};
constinit array1<int> operatorcount{"operatorcount"};
constinit array1<long> kvectorpointer{"kvectorpointer"};
constinit array1<int> kspecial{"kspecial"};
constinit array1<std::int8_t> kvector{"kvector"};
constinit array1<std::int8_t> operatormatrix{"operatormatrix"};
constinit array1<std::int8_t> irmatrix{"irmatrix"};
constinit array2<long> operatormatrixpointer{"operatormatrixpointer"};
constinit array2<long> irmatrixpointer{"irmatrixpointer"};
constinit array3<int> irtranslation{"irtranslation"};

} // namespace pir_data_module
