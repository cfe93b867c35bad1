// krsl_math_general: the numerical toolbox of the library.
#pragma once

// Tolerances and comparisons, degree trigonometry, integer and lattice
// arithmetic, swapping, sorting and searching, interpolation and fitting.
#include "math/KRSL_Math_General_Basic.h"
// Special functions, LU, eigenproblems, singular values and rank, linear
// dependence, row echelon and Smith normal forms.
#include "math/KRSL_Math_General_Linalg.h"
