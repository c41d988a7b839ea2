#include "OpenURL.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using iplug::platform::OpenURL;
using iplug::platform::PendingOpenerCount;
using iplug::platform::ReapFinishedOpeners;

namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments and
// where its stdout and stderr lead.
class OpenURLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("openurl-" + std::to_string(getpid()));
        fs::create_directories(dir);
        record = dir / "record";
        const fs::path opener = dir / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$#\" \"$1\" \"$(readlink /proc/$$/fd/1)\" "
                                 "\"$(readlink /proc/$$/fd/2)\" > '"
                              << record.string() << ".tmp'\n"
                              << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n"
                              << "echo noise\n";
        fs::permissions(opener, fs::perms::owner_all);
        const char* old = getenv("PATH");
        savedPath = old ? old : "";
        setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(dir);
    }

    // Reaps until every opener is gone, as the editor's timer would.
    bool reapAll()
    {
        for (int i = 0; i < 500 && PendingOpenerCount() > 0; ++i) {
            ReapFinishedOpeners();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return PendingOpenerCount() == 0;
    }

    std::string recorded()
    {
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    fs::path record;
    std::string savedPath;
};

TEST_F(OpenURLTest, PassesTheURLAsOneArgumentWithoutAShellAndDiscardsOutput)
{
    // Shell syntax in a URL must reach the opener untouched and run nothing.
    const std::string url = "https://example.test/a b;touch " + (dir / "pwned").string() + "&x=$(id)";
    ASSERT_TRUE(OpenURL(url.c_str()));
    ASSERT_TRUE(reapAll());
    EXPECT_EQ(recorded(), "1\n" + url + "\n/dev/null\n/dev/null\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(OpenURLTest, ReapsOnlyItsOwnChildrenWithoutBlocking)
{
    // A child of "the host" that outlives the opener must keep its exit status.
    const pid_t hostChild = fork();
    if (hostChild == 0) {
        usleep(300 * 1000);
        _exit(7);
    }
    ASSERT_TRUE(OpenURL("https://example.test/"));
    const auto start = std::chrono::steady_clock::now();
    ReapFinishedOpeners();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(reapAll());

    int status = 0;
    ASSERT_EQ(waitpid(hostChild, &status, 0), hostChild);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(OpenURLTest, RefusesWhatCannotBeOpened)
{
    EXPECT_FALSE(OpenURL(nullptr));
    EXPECT_FALSE(OpenURL(""));
    EXPECT_FALSE(OpenURL("--help")); // would read as an option of the opener
    setenv("PATH", (dir / "empty").string().c_str(), 1);
    EXPECT_FALSE(OpenURL("https://example.test/"));
    EXPECT_EQ(PendingOpenerCount(), 0);
}

} // namespace
