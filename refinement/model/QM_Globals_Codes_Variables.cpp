// Definitions of the dynamic arrays declared in QM_Globals_Codes.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Codes.h"

namespace quelmark_params {

constinit array1<fstring<50>> nampar{"nampar"};
constinit array1<int> ili{"ili"};
constinit array1<int> numpar{"numpar"};
constinit array1<int> jpout{"jpout"};
constinit array1<int> iana{"iana"};
constinit array1<int> jplim{"jplim"};
constinit array1<float> shf{"shf"};
constinit array1<float> vlim1{"vlim1"};
constinit array1<float> vlim2{"vlim2"};
constinit array1<log32> vl_ch{"vl_ch"};
constinit array1<float> vx{"vx"};
constinit array1<float> dvx{"dvx"};
constinit array1<float> valx{"valx"};
constinit array1<float> svalx{"svalx"};
constinit array2<float> rjac{"rjac"};
constinit array1<float> tann{"tann"};
constinit array1<float> tann2{"tann2"};
constinit array1<float> hss{"hss"};
constinit array2<float> dersto{"dersto"};
constinit array2<float> soluc{"soluc"};

} // namespace quelmark_params
