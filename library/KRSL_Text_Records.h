// The shared text-record layer: fixed-length text, checked arrays, logical
// units with text and raw records, and formatted and free-form reading and
// writing.  Every module that touches a file goes through it.
#pragma once

#include "KRSL_Text_Records_Arrays.h"
#include "KRSL_Text_Records_Fixed.h"
#include "KRSL_Text_Records_Format.h"
#include "KRSL_Text_Records_Messages.h"
#include "KRSL_Text_Records_Units.h"
