// Helpers of the tests of the database of physically irreducible
// representations: the shipped database, read once for the tests that use
// it and again where another test has read a database of its own since.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pir/pir_mod.h"

namespace pir_test {

inline const std::string shipped_folder = std::string(KRSL_QUELMARK_DIR) + "/Databases/";

// The shipped database in the tables (the tables then hold another file, or
// none after a file that does not read, where a test read its own since).
inline void load_shipped() {
    namespace pir = pir_data_module;
    if (pir::data_read && pir::database_file == shipped_folder + "PIR_data.txt") return;
    ASSERT_TRUE(pir::pir_data_read(shipped_folder)) << pir::err_pir_mess.trimmed();
    pir::data_read = true;
}

} // namespace pir_test
