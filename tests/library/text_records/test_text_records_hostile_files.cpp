// Logical units on files a reader must not take: a device opened to be read
// (its bytes never end), next to a pipe and a device written to; and the
// file created new beside a target, which neither overwrites a file of the
// user's nor follows a link that bears the name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "text_records/KRSL_Text_Records_Units.h"
#include "library/test_support.h"

namespace fs = std::filesystem;
using namespace krsl_text_records;

namespace {

class HostileFiles : public krsl_test::folder_test {};

// A device opened to be read, under every status and action that reads an
// existing file, is refused (the unit left unconnected); written only it
// serves as before.
TEST_F(HostileFiles, DeviceOpenedToBeReadIsRefused) {
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        if (!fs::exists(device)) continue;
        struct row {
            const char* status;
            const char* action;
        };
        for (const row r : {row{"old", "read"}, row{"old", "readwrite"}, row{"unknown", "read"},
                            row{"unknown", "readwrite"}}) {
            SCOPED_TRACE(std::string(device) + " " + r.status + " " + r.action);
            EXPECT_EQ(open_unit(7, device, r.status, "rewind", "formatted", r.action), iostat_not_regular);
            EXPECT_FALSE(unit_opened(7));
        }
        // Through a link, as a user's file name.
        const std::string link = path("data.dat");
        fs::remove(link);
        fs::create_symlink(device, link);
        EXPECT_EQ(open_unit(7, link, "old", "rewind", "formatted", "read"), iostat_not_regular);
        EXPECT_EQ(open_unit(7, device, "old", "rewind", "formatted", "write"), iostat_ok);
        EXPECT_EQ(close_unit(7), iostat_ok);
    }
    EXPECT_NE(iostat_message(iostat_not_regular).find("not a regular file"), std::string::npos);
}

// A pipe is read as it always was.
TEST_F(HostileFiles, PipeIsRead) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer of the pipe held open here (read and write: it does not wait
    // for a reader), so that the open for reading does not wait either.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string text = "one record\n";
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(open_unit(7, fifo, "old", "rewind", "formatted", "read"), iostat_ok);
    std::string line;
    EXPECT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "one record");
    close_unit(7);
    ::close(writer);
}

// The file created beside a target: the first free name of target + suffix,
// + suffix + "1", ...; a file of the user and a link (to a file, or to
// nothing) of such a name are left as they were.
TEST_F(HostileFiles, FileBesideATargetIsCreatedNew) {
    const std::string target = write("job.krl", "the input\n");
    const std::string users = write("mine.txt", "the user's\n");
    krsl_test::spit(target + ".part", "the user's own .part\n");
    fs::create_symlink("mine.txt", target + ".part1");
    fs::create_symlink("nowhere.txt", target + ".part2");
    std::string name;
    ASSERT_EQ(open_new_beside(7, target, ".part", name), iostat_ok);
    EXPECT_EQ(name, target + ".part3");
    ASSERT_EQ(write_line(7, "new text"), iostat_ok);
    ASSERT_EQ(close_unit(7), iostat_ok);
    EXPECT_EQ(krsl_test::slurp(target + ".part3"), "new text\n");
    EXPECT_EQ(krsl_test::slurp(target + ".part"), "the user's own .part\n");
    EXPECT_EQ(krsl_test::slurp(users), "the user's\n");
    EXPECT_FALSE(fs::exists(path("nowhere.txt")));
    EXPECT_EQ(krsl_test::slurp(target), "the input\n");

    // A free first name is taken as it is; a folder that cannot hold the
    // file is a failure.
    const std::string other = write("other.pcr", "x\n");
    ASSERT_EQ(open_new_beside(7, other, ".tmp", name), iostat_ok);
    EXPECT_EQ(name, other + ".tmp");
    close_unit(7);
    EXPECT_NE(open_new_beside(7, path("no_folder/file.pcr"), ".tmp", name), iostat_ok);
    EXPECT_FALSE(unit_opened(7));
}

} // namespace
