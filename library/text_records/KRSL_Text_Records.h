// The shared text-record layer: fixed-length text, checked arrays, text
// arguments (text_out, text_array_view), logical units with text and raw
// records, formatted and free-form reading and writing, and the messages of
// the library's failures.  Every module that touches a file goes through it.
#pragma once

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Format.h"
#include "text_records/KRSL_Text_Records_Free_Records.h"
#include "text_records/KRSL_Text_Records_Messages.h"
#include "text_records/KRSL_Text_Records_Text_Args.h"
#include "text_records/KRSL_Text_Records_Units.h"
