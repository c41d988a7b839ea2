/*
 * Checks that the user preset folder is the Orvanta-delay/Presets subfolder of the folder named by
 * XDG_DATA_HOME, and that asking for the path does not create it.
 */
#include "UserPresetFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(UserPresetFolder, IsInsideTheApplicationSupportFolderAndNotCreated)
{
    testsupport::TempFolder support;
    std::filesystem::path folder;
    {
        testsupport::ScopedEnv dataHome("XDG_DATA_HOME", support.path().string());
        folder = orvantadelay::offline::userPresetFolder();
    }
    EXPECT_EQ(folder, support.path() / "Orvanta-delay" / "Presets");
    EXPECT_FALSE(std::filesystem::exists(support.path() / "Orvanta-delay"));
}

} // namespace
