/*
 * Checks how iplug::AppSupportPath chooses the per-user data folder from XDG_DATA_HOME, HOME and
 * the password database. An absolute XDG_DATA_HOME is used as it is. Otherwise an absolute HOME
 * gets "/.local/share" appended. An empty, relative or unset HOME falls back to the account's home
 * directory.
 */
#include "AppSupportPath.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;

std::string supportPath()
{
    // AppSupportPath writes into this WDL_String; the second argument is false in every case.
    WDL_String path;
    iplug::AppSupportPath(path, false);
    return path.Get();
}

struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected; // "<passwd>" stands for the account's home from the password database
};

class AppSupportPathTest : public testing::TestWithParam<Case> {};

TEST_P(AppSupportPathTest, ChoosesAnAbsoluteFolder)
{
    const Case& c = GetParam();
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    std::string expected = c.expected;
    // The password-database home cannot be fixed in the table, so it is looked up for the account
    // running the test.
    if (expected == "<passwd>") {
        passwd* entry = getpwuid(getuid());
        ASSERT_NE(entry, nullptr);
        expected = std::string(entry->pw_dir) + "/.local/share";
        // A home of "/" must give "/.local/share" rather than a doubled slash.
        if (std::string(entry->pw_dir) == "/")
            expected = "/.local/share";
    }
    EXPECT_EQ(supportPath(), expected);
}

// The cases cover these inputs: a relative or empty XDG_DATA_HOME is ignored, a trailing slash on
// HOME is not repeated, and an empty or relative HOME goes to the password database.
INSTANTIATE_TEST_SUITE_P(Environment, AppSupportPathTest,
    testing::Values(
        Case{"/data/xdg", "/home/u", "/data/xdg"},
        Case{"relative/xdg", "/home/u", "/home/u/.local/share"},
        Case{"", "/home/u", "/home/u/.local/share"},
        Case{std::nullopt, "/home/u/", "/home/u/.local/share"},
        Case{std::nullopt, "", "<passwd>"},
        Case{std::nullopt, "relative", "<passwd>"},
        Case{std::nullopt, std::nullopt, "<passwd>"}));

} // namespace
