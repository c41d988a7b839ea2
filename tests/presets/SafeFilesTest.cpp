/*
 * Tests the file helpers the presets use. pathForName turns a typed name into a safe file name,
 * and filesWithExtension lists candidate files. replaceFile writes a ".partial" sibling and
 * renames it over the target, and deleteNamedFile removes a file. The name table fixes each rule:
 * reserved characters and control bytes become "-", surrounding dots and spaces are trimmed,
 * device names get a "-" suffix, and names are cut to 80 bytes on a character boundary. Each file
 * test uses its own TempFolder and checks that no ".partial" file is left after either success or
 * failure.
 */
#include "SafeFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velmorandi::files::deleteNamedFile;
using velmorandi::files::filesWithExtension;
using velmorandi::files::pathForName;
using velmorandi::files::replaceFile;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

// One row of the name table: the typed input and the expected file stem.
struct NameCase {
    const char* label;
    std::string typed;
    std::string stored; // file name without the extension
};

// Prints only the label, so failures name the case readably.
std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.label; }

// Builds the long names the length cases need. A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, MapsTypedNameToFileName)
{
    const NameCase& c = GetParam();
    // "Preset" is the fallback stem for names that trim to nothing.
    EXPECT_EQ(pathForName("/presets", c.typed, ".ovdpreset", "Preset"), fs::path("/presets") / (c.stored + ".ovdpreset"));
}

const std::string kE = "\xC3\xA9"; // é, two bytes

// CR and LF each become "-", so "a\r\nb" gives "a--b". DEL and bytes above it pass through. Device
// words match regardless of case and only as the part before the first dot, while COM0, COM10 and
// CONSOLE pass unchanged. The 80-byte cut backs up to the start of a split character and happens
// before trimming: 79 "a" plus " x" cuts to 79 "a" and a space, which trims to 79 "a". A lead byte
// followed by continuation bytes backs up to nothing and falls back.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeName,
    testing::Values(
        NameCase{"plain", "Warm tape", "Warm tape"},
        NameCase{"separators", "A/B:C\\D", "A-B-C-D"},
        NameCase{"other reserved characters", "a\"b*c<d>e?f|g", "a-b-c-d-e-f-g"},
        NameCase{"tab and control bytes", std::string("a\tb\x01" "c\x1F" "d"), "a-b-c-d"},
        NameCase{"line breaks", "a\r\nb", "a--b"},
        NameCase{"DEL and non-ASCII kept", "a\x7F" "b" + kE, "a\x7F" "b" + kE},
        NameCase{"dots and spaces trimmed", " ..Echo. . ", "Echo"},
        NameCase{"inner dots kept", "v1.2 final", "v1.2 final"},
        NameCase{"only dots and spaces", ". . ..", "Preset"},
        NameCase{"empty", "", "Preset"},
        NameCase{"reserved device", "con", "con-"},
        NameCase{"reserved before first dot", "Aux.backup.v2", "Aux.backup.v2-"},
        NameCase{"reserved numbered", "lPt9", "lPt9-"},
        NameCase{"reserved after trimming", " NUL. ", "NUL-"},
        NameCase{"COM0 is not reserved", "COM0", "COM0"},
        NameCase{"COM10 is not reserved", "COM10", "COM10"},
        NameCase{"longer word is not reserved", "CONSOLE", "CONSOLE"},
        NameCase{"80 ASCII bytes stay", repeat("a", 80), repeat("a", 80)},
        NameCase{"81 ASCII bytes cut", repeat("a", 81), repeat("a", 80)},
        NameCase{"cut inside two-byte character", repeat("a", 79) + kE, repeat("a", 79)},
        NameCase{"40 two-byte characters stay", repeat(kE, 40), repeat(kE, 40)},
        NameCase{"41 two-byte characters cut to 40", repeat(kE, 41), repeat(kE, 40)},
        NameCase{"cut inside four-byte character", repeat("a", 78) + "\xF0\x9F\x8E\xB8" + "z", repeat("a", 78)},
        NameCase{"cut then trimmed", repeat("a", 79) + " x", repeat("a", 79)},
        NameCase{"only continuation bytes after the first", repeat("\xC3", 1) + repeat("\x80", 81), "Preset"}));

// The fallback is used as given, untrimmed and with "/" kept, yet it still gets the device-name
// suffix, so "prn" becomes "prn-".
TEST(SafeFileName, FallbackIsTakenUnchangedButStillGuardedAgainstDeviceNames)
{
    EXPECT_EQ(pathForName("/p", "..", ".x", " odd/fallback "), fs::path("/p") / " odd/fallback .x");
    EXPECT_EQ(pathForName("/p", "", ".x", "prn"), fs::path("/p") / "prn-.x");
}

class ListingFolder : public testing::Test {
protected:
    TempFolder folder;

    // Each listed path must sit directly in the folder. The names are sorted because listing order
    // is not fixed.
    std::vector<std::string> listedNames()
    {
        std::vector<std::string> names;
        for (const auto& file : filesWithExtension(folder.path(), ".ovdpreset")) {
            EXPECT_EQ(file.parent_path(), folder.path());
            names.push_back(file.filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Of these entries, only the regular file and the link to it are kept. Matching is case-sensitive,
// a bare ".ovdpreset" and ".bak" names are excluded, subfolders are not searched, and folders,
// dangling links and FIFOs are left out.
TEST_F(ListingFolder, KeepsOnlyRegularFilesWithTheExactExtension)
{
    writeText(folder / "a.ovdpreset", "x");
    writeText(folder / "b.OVDPRESET", "x");
    writeText(folder / ".ovdpreset", "x");
    writeText(folder / "c.ovdpreset.bak", "x");
    fs::create_directory(folder / "dir.ovdpreset");
    fs::create_directory(folder / "sub");
    writeText(folder / "sub" / "deep.ovdpreset", "x");
    fs::create_symlink(folder / "a.ovdpreset", folder / "link.ovdpreset");
    fs::create_symlink(folder / "missing", folder / "dangling.ovdpreset");
    ASSERT_EQ(mkfifo((folder / "fifo.ovdpreset").c_str(), 0600), 0);

    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.ovdpreset", "link.ovdpreset"}));
}

TEST_F(ListingFolder, MissingFolderOrFileGivesEmptyList)
{
    writeText(folder / "plain", "x");
    EXPECT_TRUE(filesWithExtension(folder / "missing", ".ovdpreset").empty());
    // A regular file given as the folder also lists nothing, rather than failing.
    EXPECT_TRUE(filesWithExtension(folder / "plain", ".ovdpreset").empty());
}

class Replacing : public testing::Test {
protected:
    TempFolder folder;

    // Searches the whole tree, including folders replaceFile created, for any leftover temporary
    // file.
    bool partialLeft() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.path().string().ends_with(".partial"))
                return true;
        return false;
    }
};

TEST_F(Replacing, CreatesMissingFoldersAndWritesExactBytes)
{
    const fs::path target = folder / "a" / "b" / "file.txt";
    // The explicit length 17 keeps the embedded zero byte and everything after it. Together with
    // CRLF, this checks that bytes are written unconverted.
    const std::string text("line\r\nbinary\0byte", 17);
    std::string error;
    ASSERT_TRUE(replaceFile(target, text, error)) << error;
    EXPECT_EQ(readText(target), text);
    EXPECT_FALSE(partialLeft());

    // Shorter content must fully replace the old, leaving no tail of the longer text.
    ASSERT_TRUE(replaceFile(target, "short", error));
    EXPECT_EQ(readText(target), "short");
    EXPECT_FALSE(partialLeft());
}

TEST_F(Replacing, StalePartialFileIsReplaced)
{
    const fs::path target = folder / "file.txt";
    // A leftover ".partial" from an earlier attempt is overwritten rather than appended to, and
    // does not survive.
    writeText(folder / "file.txt.partial", "stale content that is longer");
    std::string error;
    ASSERT_TRUE(replaceFile(target, "new", error)) << error;
    EXPECT_EQ(readText(target), "new");
    EXPECT_FALSE(partialLeft());
}

// A link planted at the temporary name is not followed. The victim keeps its text, and the target
// ends up as a regular file, not a link.
TEST_F(Replacing, PlantedLinkAtTemporaryNameCannotRedirectTheWrite)
{
    const fs::path victim = folder / "victim.txt";
    writeText(victim, "keep me");
    fs::create_symlink(victim, folder / "file.txt.partial");
    std::string error;
    ASSERT_TRUE(replaceFile(folder / "file.txt", "new", error)) << error;
    EXPECT_EQ(readText(victim), "keep me");
    EXPECT_EQ(readText(folder / "file.txt"), "new");
    EXPECT_FALSE(fs::is_symlink(folder / "file.txt"));
    EXPECT_FALSE(partialLeft());
}

// Root ignores permission bits, so the unwritable folder is a regular file in
// the way: creating the folder, opening and renaming all fail for anyone.
TEST_F(Replacing, ParentThatIsAFileFailsWithTheTargetsPath)
{
    writeText(folder / "blocker", "not a folder");
    const fs::path target = folder / "blocker" / "Presets" / "x.ovdpreset";
    std::string error;
    EXPECT_FALSE(replaceFile(target, "text", error));
    EXPECT_EQ(error, "could not write " + target.string());
    EXPECT_EQ(readText(folder / "blocker"), "not a folder");
    EXPECT_FALSE(partialLeft());
}

TEST_F(Replacing, FailedRenameKeepsTheOldTargetAndRemovesThePartialFile)
{
    // A non-empty folder cannot be renamed over, not even by root.
    const fs::path target = folder / "target";
    fs::create_directory(target);
    writeText(target / "inside", "old");
    std::string error;
    // The failed rename leaves the folder and its contents as they were, and the temporary file is
    // removed.
    EXPECT_FALSE(replaceFile(target, "text", error));
    EXPECT_EQ(error, "could not write " + target.string());
    EXPECT_EQ(readText(target / "inside"), "old");
    EXPECT_FALSE(partialLeft());
}

TEST_F(Replacing, ReadOnlyFolderFailsForOrdinaryUsers)
{
    // Root bypasses permission bits. For other users, the folder is made read and execute only, so
    // the temporary file cannot be created and the old file stays.
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    writeText(locked / "x.txt", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(replaceFile(locked / "x.txt", "new", error));
    EXPECT_EQ(error, "could not write " + (locked / "x.txt").string());
    EXPECT_EQ(readText(locked / "x.txt"), "old");
    EXPECT_FALSE(fs::exists(locked / "x.txt.partial"));
}

// The second delete fails because the file is already gone. The error gives only the file name,
// not the full path.
TEST(DeletingFile, RemovesTheFileOrNamesItInTheError)
{
    TempFolder folder;
    const fs::path file = folder / "My preset.ovdpreset";
    writeText(file, "x");
    std::string error;
    EXPECT_TRUE(deleteNamedFile(file, error)) << error;
    EXPECT_FALSE(fs::exists(file));

    EXPECT_FALSE(deleteNamedFile(file, error));
    EXPECT_EQ(error, "could not delete My preset.ovdpreset");
}

} // namespace
