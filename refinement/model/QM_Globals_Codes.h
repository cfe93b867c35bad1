// quelmark_params, codes: the run-time sized arrays per refined parameter
// (1 to maxparam) and per slot of the reflections overlapping one profile
// point (1 to maxoverl), allocated at the start of every run.
//
// Index k is a refined-parameter number, i an entry of the limits list of
// the control file (1 to nrell), j a slot of the overlap arrays: the profile
// calculations keep each reflection that contributes near the current
// profile point in slot (reflection number modulo maxoverl) + 1.
//
// Written by: the control-file reader (limits list: ili, jpout, vlim1,
// vlim2, dvx, vx, nampar of the limited parameters), the parameter-naming
// routines of the refinement codes (nampar), the least-squares engine
// (deriv, vx, rjac, tann, tann2, hss, dersto), the limit-keeping routine and
// the cycle results (numpar, iana, shf, jplim, dvx, valx, svalx), the global
// optimisation (vl_ch, soluc), and the start values of every run.
// Read by: the least-squares engine, the cycle report, the global
// optimisation, the final output and the control-file writer.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Codes_Variables.cpp.

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

extern constinit array1<fstring<50>> nampar; // 0:maxparam, printable name of parameter k
extern constinit array1<int> ili;            // limits entry i: the parameter it bounds
extern constinit array1<int> numpar;         // 1 when parameter k is in the limits list
extern constinit array1<int> jpout;          // step integer of entry i; parameters that hit a limit (-k, +k)
extern constinit array1<int> iana;           // 1 once this cycle's shift of k has been applied
// The out-of-limits list of the current cycle update (-k: stopped at the
// lower limit, +k at the upper one), written by qm_util_out::limite; its own
// storage, so that the step integers of the limits list in jpout stay as read.
extern constinit array1<int> jplim;
extern constinit array1<float> shf;   // shift applied to k in this cycle
extern constinit array1<float> vlim1; // lower limit of parameter k
extern constinit array1<float> vlim2; // upper limit of parameter k
extern constinit array1<log32> vl_ch; // entry i turned from degrees to radians
// deriv: the derivative of the current value with respect to k; one a
// thread, so that the members of the point loop's team may compute
// reflections at once (a member's is made like the first thread's).
inline thread_local constinit array1<float> deriv{"deriv"};
extern constinit array1<float> vx;     // right-hand side of the normal equations, then the shifts
extern constinit array1<float> dvx;    // shift of k in the last cycle; step of limits entry i
extern constinit array1<float> valx;   // 0:maxparam, value of parameter k
extern constinit array1<float> svalx;  // 0:maxparam, its standard deviation
extern constinit array2<float> rjac;   // normal matrix, maxparam by maxparam
extern constinit array1<float> tann;   // tan(theta) of the reflection in slot j
extern constinit array1<float> tann2;  // tan(2 theta) of the reflection in slot j
extern constinit array1<float> hss;    // FWHM of the reflection in slot j
extern constinit array2<float> dersto; // derivatives of slot j with respect to k (maxoverl by maxparam)
extern constinit array2<float> soluc;  // parameter values of up to NSOL kept solutions (maxparam by NSOL)

} // namespace quelmark_params
