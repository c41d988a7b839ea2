#include "UserPresetFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

TEST(UserPresetFolder, IsInsideTheApplicationSupportFolderAndNotCreated)
{
    presetstest::TempFolder support;
    std::optional<std::string> previous;
    if (const char* old = std::getenv("XDG_DATA_HOME"))
        previous = old;
    setenv("XDG_DATA_HOME", support.path().c_str(), 1);

    const auto folder = orvantadelay::offline::userPresetFolder();

    if (previous)
        setenv("XDG_DATA_HOME", previous->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, support.path() / "Orvanta-delay" / "Presets");
    EXPECT_FALSE(std::filesystem::exists(support.path() / "Orvanta-delay"));
}

} // namespace
