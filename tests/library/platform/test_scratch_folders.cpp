// The scratch folders of the tests (krsl_test::scoped_folder, folder_test):
// one folder of the temporary folder per test, removed however the test
// ends.  The process that a death test of the "threadsafe" style starts
// anew runs the test from its start: it works in the folder of the test
// that started it and leaves it to that test, rather than making one of its
// own that no one removes; and the name of a parameterised test, which
// holds slashes, makes one folder, not a folder in folders that the removal
// of the last one would leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/test_support.h"

namespace fs = std::filesystem;

namespace {

class ScratchFolders : public krsl_test::folder_test {};

// In the process of the death test: a file in the folder, then the end.
[[noreturn]] void write_in(const fs::path& dir) {
    krsl_test::spit(dir / "from_the_child.txt", "child\n");
    std::exit(0);
}

// The folders of the temporary folder named after this test.
int folders_named(const std::string& test) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().find("_" + test) != std::string::npos) ++n;
    return n;
}

class ScratchFolderNames : public krsl_test::folder_test, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_F(ScratchFolders, ADeathTestStartedAnewWorksInTheFolderOfItsTest) {
    const krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(write_in(dir), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(krsl_test::slurp(dir / "from_the_child.txt"), "child\n");
    // No folder of the child's own is left.
    EXPECT_EQ(folders_named("ADeathTestStartedAnewWorksInTheFolderOfItsTest"), 1);
}

TEST_P(ScratchFolderNames, AParameterisedTestHasOneFolder) {
    EXPECT_EQ(dir.parent_path(), fs::temp_directory_path()) << dir;
    EXPECT_TRUE(fs::is_directory(dir));
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScratchFolderNames, ::testing::Values(1, 2));
