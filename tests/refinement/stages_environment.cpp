// The stage tables of every refinement test program as the program has them:
// the members that belong to folders above the table's own are installed
// once, before the first test (as main does before its first run), so that a
// test that saves and restores a table keeps the full one and a test that
// puts a fake in it keeps the fake for its runs.
#include <gtest/gtest.h>

#include "driver/Quelmark_Sub.h"

namespace {

class stages_environment : public ::testing::Environment {
public:
    void SetUp() override { quelmark_sub::install_stages(); }
};

const auto* const stages_env = ::testing::AddGlobalTestEnvironment(new stages_environment);

} // namespace
