// read_pcr_mod: the sections of read_pcr, in the order of the control file,
// shared by the source files of the unit (not by other modules).  Each
// section returns false when the reading stops there: ierr_fmt is then
// non-zero with its message lines, or quelmark_inout::file_error is set.
#pragma once

#include <string>
#include <string_view>

#include "QM_Pcr.h"

namespace read_pcr_mod {

// The line of each pattern's job line (pattern 1: the job line of the
// single-pattern layout), named by the checks of the counts it gives that
// are made after the file names.
inline array1<int> job_line{"job_line", 1, NPATT};

// "what" of a record of pattern p: "<record> of pattern p".
std::string of_pattern(std::string_view record, int p);

// Job, file-name and output-flag records (QM_Pcr_Job.cpp).
bool read_job_lines();
bool read_wght_lines(int p);
bool read_data_file_names();
void settings_after_names();
bool read_resolution_file_names();
bool check_patterns_and_read_resolution_files();
bool read_output_flags();
void forced_output_settings();
// Splits a file name at the last "." of its last path component: the name
// before it, and the extension from it (dot included, cut to 6 characters);
// false (name whole, extension blank) when that component has no dot.  Both
// texts are padded or cut to their lengths (file may be a part of neither).
bool split_extension(std::string_view file, krsl_text_records::text_out name, krsl_text_records::text_out extension);

// Instrument, VARY/FIX, cycle, background and scattering-factor records
// (QM_Pcr_Instrument.cpp).
bool read_instrument_records();
bool read_cycle_records();
bool read_background_and_excluded_regions();
bool read_extra_scattering_factors();
// Calls the resolution-file reader for pattern p (stops the run when this
// build has none); false when it could not use the file.
bool read_resolution_file(int p);

} // namespace read_pcr_mod
