/*
 * Tests the preset library against real files. parsePreset is checked against a table of texts
 * covering the header, line endings, keys and state. readPreset, listPresets, presetPathForName,
 * writePreset, writePresetFile and userPresetDirectory then run in a fresh TempFolder per test.
 * Each PresetFolder test builds its files with writeText or the write helper, calls the library,
 * and inspects the folder through fileNames or readText. The cases pin down how a typed name
 * becomes a file, when an existing file counts as the same preset, and how FIFOs, folders, links
 * and oversized files are passed over without blocking.
 */
#include "PresetFormat.h"
#include "PresetLibrary.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace velmorandi::presets;
using orvantadelay::offline::kPresetFormat;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

// The exact first line a parsable preset starts with. The cases show that a trailing space,
// another version number, a leading byte-order mark or a blank line before it each make the text
// foreign.
const std::string kHeader = "Orvanta-delay preset 1\n";

// Turns expected state text into the byte vector SavedPreset::state holds, so the cases can write
// expected state as readable characters.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// --- parsing ---------------------------------------------------------------

struct ParseCase {
    // Printed by operator<< so gtest names each parameterised case by it.
    const char* label;
    std::string text;
    bool ok;
    // Expected decoded state written as text. Failing cases leave it empty, and it is not checked
    // for them.
    std::string nameOrError; // the name when ok, else the error
    std::string state = "";
};

// Prints only the label, so a failure message names the case instead of dumping every field.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.label; }

class ParsingPreset : public testing::TestWithParam<ParseCase> {};

// Parsing from a stream has no file behind it, so the stale path set beforehand must come back
// empty.
TEST_P(ParsingPreset, ReadsNameAndStateOrReportsWhy)
{
    const ParseCase& c = GetParam();
    std::istringstream in(c.text);
    SavedPreset preset;
    preset.path = "/stale";
    std::string error;
    // The last argument is the source name that error messages end with, as kNotOurs and kNoState
    // show. The error text is printed when the success flag differs from the case.
    ASSERT_EQ(parsePreset(kPresetFormat, in, preset, error, "src.ovdpreset"), c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(preset.name, c.nameOrError);
        EXPECT_EQ(preset.state, bytes(c.state));
        EXPECT_TRUE(preset.path.empty());
    } else {
        EXPECT_EQ(error, c.nameOrError);
    }
}

// kNotOurs is reported when the header line does not match. kNoState is reported when the header
// matches but the last state line is missing or does not decode.
const std::string kNotOurs = "not an Orvanta-delay preset: src.ovdpreset";
const std::string kNoState = "the preset has no readable state: src.ovdpreset";

// One CR before the LF is stripped, but a second CR stays in the value ("Echo\r"). Later name and
// state lines replace earlier ones, so a damaged state followed by a good one passes, while a good
// one followed by a damaged, empty or space-padded one fails. Keys match exactly, case-sensitive
// and untrimmed. Only the first "=" splits key from value. A missing name yields an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsingPreset,
    testing::Values(
        ParseCase{"LF lines", kHeader + "name=Echo\nstate=Zm9v\n", true, "Echo", "foo"},
        ParseCase{"CRLF lines", "Orvanta-delay preset 1\r\nname=Echo\r\nstate=Zm9v\r\n", true, "Echo", "foo"},
        ParseCase{"last line without LF", kHeader + "state=Zm9v\nname=Echo", true, "Echo", "foo"},
        ParseCase{"two CRs keep one", kHeader + "name=Echo\r\r\nstate=Zm9v\n", true, "Echo\r", "foo"},
        ParseCase{"last name wins", kHeader + "name=First\nstate=Zm9v\nname=Second\n", true, "Second", "foo"},
        ParseCase{"other keys ignored", kHeader + "Name=X\nname =Y\n name=Z\nno equals here\nname=Echo\ncolor=red\nstate=Zm9v\n",
                  true, "Echo", "foo"},
        ParseCase{"value keeps further equals", kHeader + "name=a=b=\nstate=Zm9v\n", true, "a=b=", "foo"},
        ParseCase{"no name", kHeader + "state=Zm9v\n", true, "", "foo"},
        ParseCase{"damaged then good state", kHeader + "state=Zm9\nstate=YmFy\n", true, "", "bar"},
        ParseCase{"good then damaged state", kHeader + "state=Zm9v\nstate=Zm9\n", false, kNoState},
        ParseCase{"good then empty state", kHeader + "state=Zm9v\nstate=\n", false, kNoState},
        ParseCase{"state with a trailing space", kHeader + "state=Zm9v \n", false, kNoState},
        ParseCase{"no state line", kHeader + "name=Echo\n", false, kNoState},
        ParseCase{"header only", kHeader, false, kNoState},
        ParseCase{"header only with CRLF", "Orvanta-delay preset 1\r\n", false, kNoState},
        ParseCase{"empty text", "", false, kNotOurs},
        ParseCase{"header with trailing space", "Orvanta-delay preset 1 \nstate=Zm9v\n", false, kNotOurs},
        ParseCase{"other version", "Orvanta-delay preset 2\nstate=Zm9v\n", false, kNotOurs},
        ParseCase{"byte-order mark", "\xEF\xBB\xBF" + kHeader + "state=Zm9v\n", false, kNotOurs},
        ParseCase{"header not first", "\n" + kHeader + "state=Zm9v\n", false, kNotOurs}));

// A header mismatch returns false before any field is touched, so the caller's name, state and
// path keep the values set here.
TEST(ParsingPresetHeader, WrongHeaderLeavesTheOutputUntouched)
{
    std::istringstream in("Other product\nname=X\nstate=Zm9v\n");
    SavedPreset preset{"kept", {9}, "/kept"};
    std::string error;
    EXPECT_FALSE(parsePreset(kPresetFormat, in, preset, error, "x"));
    EXPECT_EQ(preset.name, "kept");
    EXPECT_EQ(preset.state, std::vector<uint8_t>{9});
    EXPECT_EQ(preset.path, "/kept");
}

// --- reading files ---------------------------------------------------------

class PresetFolder : public testing::Test {
protected:
    // A new temporary folder per test, so file numbering and listings start from an empty folder.
    TempFolder folder;

    // Saves through writePreset into the test folder and records a failure if it does not succeed.
    // Returns whatever error text writePreset left.
    std::string write(const std::string& name, const std::vector<uint8_t>& state = {1, 2, 3})
    {
        std::string error;
        EXPECT_TRUE(writePreset(kPresetFormat, folder.path(), name, state, error)) << error;
        return error;
    }

    // Sorted so comparisons do not depend on the order the file system yields entries.
    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool read(const fs::path& file, SavedPreset& preset, std::string& error) const
    {
        return readPreset(kPresetFormat, file, preset, error);
    }
};

// An empty "name=" value counts as missing, so the name falls back to the file stem. Reading also
// sets path to the file read.
TEST_F(PresetFolder, ReadingSetsPathAndTakesTheStemForAMissingName)
{
    const fs::path file = folder / "Dark room.ovdpreset";
    writeText(file, kHeader + "name=\nstate=Zm9v\n");
    SavedPreset preset;
    std::string error;
    ASSERT_TRUE(read(file, preset, error)) << error;
    EXPECT_EQ(preset.name, "Dark room");
    EXPECT_EQ(preset.path, file);
    EXPECT_EQ(preset.state, bytes("foo"));
}

// A missing file, an empty file, a folder and a FIFO all give the same error naming only the file
// name, and path stays empty.
TEST_F(PresetFolder, UnreadableFilesAreNotPresetsAndKeepNoPath)
{
    writeText(folder / "empty.ovdpreset", "");
    fs::create_directory(folder / "dir.ovdpreset");
    ASSERT_EQ(mkfifo((folder / "fifo.ovdpreset").c_str(), 0600), 0);
    for (const char* name : {"missing.ovdpreset", "empty.ovdpreset", "dir.ovdpreset", "fifo.ovdpreset"}) {
        SavedPreset preset;
        std::string error;
        EXPECT_FALSE(read(folder / name, preset, error)) << name;
        EXPECT_EQ(error, std::string("not an Orvanta-delay preset: ") + name);
        EXPECT_TRUE(preset.path.empty());
    }
}

TEST_F(PresetFolder, FifoNamedLikeAPresetBlocksNeitherListingNorSaving)
{
    // With a writer-less FIFO a blocking open would hang here until the test times out.
    ASSERT_EQ(mkfifo((folder / "Loop.ovdpreset").c_str(), 0600), 0);
    EXPECT_TRUE(listPresets(kPresetFormat, folder.path()).empty());
    // The FIFO is neither listed nor taken as the file of "Loop", so the first numbered candidate,
    // Loop-1, is chosen.
    EXPECT_EQ(presetPathForName(kPresetFormat, folder.path(), "Loop"), folder / "Loop-1.ovdpreset");
}

// The size limit is inclusive: a file of exactly kMaxPresetFileBytes is read, while one byte more
// is refused with the not-a-preset error.
TEST_F(PresetFolder, FilesBeyondOneMebibyteAreRefusedUnread)
{
    // Zero bytes after the state line form a line without "=", which the parser ignores.
    const std::string text = kHeader + "name=Big\nstate=Zm9v\n";
    const fs::path atLimit = folder / "limit.ovdpreset";
    const fs::path beyond = folder / "beyond.ovdpreset";
    writeText(atLimit, text);
    writeText(beyond, text);
    // resize_file pads with zero bytes, which is why the padded files still parse.
    fs::resize_file(atLimit, kMaxPresetFileBytes);
    fs::resize_file(beyond, kMaxPresetFileBytes + 1);

    SavedPreset preset;
    std::string error;
    EXPECT_TRUE(read(atLimit, preset, error)) << error;
    EXPECT_FALSE(read(beyond, preset, error));
    EXPECT_EQ(error, "not an Orvanta-delay preset: beyond.ovdpreset");
}

// --- listing ---------------------------------------------------------------

TEST_F(PresetFolder, ListsReadablePresetsSortedByBytes)
{
    // Includes é as two UTF-8 bytes, plus uppercase, lowercase and "~", so the order shows plain
    // byte comparison.
    const std::string names[] = {"b", "\xC3\xA9t\xC3\xA9", "ab", "Z", "a", "B", "~"};
    // Files are named 0 to 6 in input order, so the listed order cannot come from file names.
    for (std::size_t i = 0; i < std::size(names); ++i)
        writeText(folder.path() / std::to_string(i) += ".ovdpreset", kHeader + "name=" + names[i] + "\nstate=Zm9v\n");
    // A state that does not decode, a foreign header and another extension each keep a file out of
    // the list.
    writeText(folder / "broken.ovdpreset", kHeader + "name=Broken\nstate=!!!!\n");
    writeText(folder / "foreign.ovdpreset", "Something else\n");
    writeText(folder / "other.txt", kHeader + "name=Text\nstate=Zm9v\n");

    std::vector<std::string> listed;
    for (const auto& preset : listPresets(kPresetFormat, folder.path()))
        listed.push_back(preset.name);
    // Byte order puts uppercase before lowercase and "~" (0x7E) before é, whose lead byte 0xC3 is
    // larger.
    EXPECT_EQ(listed, (std::vector<std::string>{"B", "Z", "a", "ab", "b", "~", "\xC3\xA9t\xC3\xA9"}));
}

// When names tie, the order falls to file names. "b-1.ovdpreset" sorts before "b.ovdpreset"
// because "-" (0x2D) is below "." (0x2E).
TEST_F(PresetFolder, EqualNamesAreOrderedByFileName)
{
    for (const char* file : {"c.ovdpreset", "a.ovdpreset", "b-1.ovdpreset", "b.ovdpreset"})
        writeText(folder / file, kHeader + "name=Same\nstate=Zm9v\n");
    std::vector<fs::path> paths;
    for (const auto& preset : listPresets(kPresetFormat, folder.path()))
        paths.push_back(preset.path.filename());
    EXPECT_EQ(paths, (std::vector<fs::path>{"a.ovdpreset", "b-1.ovdpreset", "b.ovdpreset", "c.ovdpreset"}));
}

// The link is read through to its target, but the stem used for the missing name and the reported
// path both come from the link.
TEST_F(PresetFolder, LinkedPresetIsListedUnderTheLinksNameAndPath)
{
    TempFolder elsewhere;
    writeText(elsewhere / "target.ovdpreset", kHeader + "state=Zm9v\n");
    fs::create_symlink(elsewhere / "target.ovdpreset", folder / "Linked.ovdpreset");
    const auto presets = listPresets(kPresetFormat, folder.path());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Linked");
    EXPECT_EQ(presets[0].path, folder / "Linked.ovdpreset");
}

TEST_F(PresetFolder, MissingFolderListsNothing)
{
    EXPECT_TRUE(listPresets(kPresetFormat, folder / "missing").empty());
    // An empty path lists nothing rather than the working directory.
    EXPECT_TRUE(listPresets(kPresetFormat, {}).empty());
}

// --- writing and choosing files --------------------------------------------

TEST_F(PresetFolder, WritesTheThreeLinesExactly)
{
    // The file holds three LF-ended lines: header, name, and the state encoded as text. The file
    // name is the preset name plus the extension.
    write("My echo", {0x00, 0xFF, 0x10, 0x20});
    EXPECT_EQ(fileNames(), std::vector<std::string>{"My echo.ovdpreset"});
    EXPECT_EQ(readText(folder / "My echo.ovdpreset"), "Orvanta-delay preset 1\nname=My echo\nstate=AP8QIA==\n");
}

TEST_F(PresetFolder, LineBreaksInANameAreStoredAndMatchedAsSpaces)
{
    // CR and LF in a name each become a space in both the stored name and the file name, so
    // "Tape\nslap\r2" and "Tape slap 2" resolve to one file.
    write("Tape\nslap\r2", {1});
    EXPECT_EQ(fileNames(), std::vector<std::string>{"Tape slap 2.ovdpreset"});
    EXPECT_EQ(readText(folder / "Tape slap 2.ovdpreset"), kHeader + "name=Tape slap 2\nstate=AQ==\n");

    // Saving the same name again, or the name as the list shows it, replaces that file.
    write("Tape\nslap\r2", {2});
    write("Tape slap 2", {3});
    EXPECT_EQ(fileNames(), std::vector<std::string>{"Tape slap 2.ovdpreset"});
    SavedPreset preset;
    std::string error;
    ASSERT_TRUE(read(folder / "Tape slap 2.ovdpreset", preset, error));
    EXPECT_EQ(preset.name, "Tape slap 2");
    EXPECT_EQ(preset.state, std::vector<uint8_t>{3});
}

TEST_F(PresetFolder, TellsTheChosenFileAndWritesIntoAGivenOne)
{
    // Both "A/B" and "A:B" map to the safe name "A-B". The second one, saved below, gets A-B-1,
    // reported through the optional out path.
    write("A/B", {1});
    fs::path written;
    std::string error;
    ASSERT_TRUE(writePreset(kPresetFormat, folder.path(), "A:B", {2}, error, &written)) << error;
    EXPECT_EQ(written, folder / "A-B-1.ovdpreset");

    // A given file is replaced whatever it holds, with the name stored as a file stores it.
    ASSERT_TRUE(writePresetFile(kPresetFormat, folder / "A-B.ovdpreset", "New\nname", {3}, error)) << error;
    EXPECT_EQ(readText(folder / "A-B.ovdpreset"), kHeader + "name=New name\nstate=Aw==\n");
    // The parent is a regular file, so no file can be created inside it, and the error names the
    // full target path.
    const fs::path blocked = folder / "A-B.ovdpreset" / "inside.ovdpreset";
    EXPECT_FALSE(writePresetFile(kPresetFormat, blocked, "Y", {1}, error));
    EXPECT_EQ(error, "could not write " + blocked.string());
}

// Three names share "A-B" and take the plain, -1 and -2 files in save order. Saving again finds
// each name's own file by its stored name, so the count stays at three and each file holds its own
// name's new state.
TEST_F(PresetFolder, NamesThatShareASafeNameGetNumberedFilesAndKeepThem)
{
    write("A/B", {1});
    write("A:B", {2});
    write("A|B", {3});
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"A-B-1.ovdpreset", "A-B-2.ovdpreset", "A-B.ovdpreset"}));

    write("A:B", {20});
    write("A/B", {10});
    EXPECT_EQ(fileNames().size(), 3u);
    EXPECT_EQ(readText(folder / "A-B.ovdpreset"), kHeader + "name=A/B\nstate=Cg==\n");
    EXPECT_EQ(readText(folder / "A-B-1.ovdpreset"), kHeader + "name=A:B\nstate=FA==\n");
}

// Candidates x, x-1, x-2 and so on are tried in turn. An existing file is passed over unless it
// reads as a preset named exactly "x". Here that rules out a folder, a FIFO, garbage, "X" and "x
// ", so x-5 is returned.
TEST_F(PresetFolder, CandidatesSkipWhatIsNotThisPreset)
{
    fs::create_directory(folder / "x.ovdpreset");
    ASSERT_EQ(mkfifo((folder / "x-1.ovdpreset").c_str(), 0600), 0);
    writeText(folder / "x-2.ovdpreset", "garbage");
    writeText(folder / "x-3.ovdpreset", kHeader + "name=X\nstate=Zm9v\n"); // differs in case
    writeText(folder / "x-4.ovdpreset", kHeader + "name=x \nstate=Zm9v\n"); // names are not trimmed
    EXPECT_EQ(presetPathForName(kPresetFormat, folder.path(), "x"), folder / "x-5.ovdpreset");
}

// A nameless file belongs to its stem, so "Stem-3" matches Stem-3.ovdpreset directly, even though
// a numbered "Stem" could also use that file.
TEST_F(PresetFolder, AFileWithoutNameBelongsToItsStem)
{
    writeText(folder / "Stem-3.ovdpreset", kHeader + "state=Zm9v\n");
    writeText(folder / "Stem.ovdpreset", kHeader + "name=Other\nstate=Zm9v\n");
    EXPECT_EQ(presetPathForName(kPresetFormat, folder.path(), "Stem-3"), folder / "Stem-3.ovdpreset");
}

// ". ." and ".." both trim to the fallback "Preset", giving Preset and Preset-1. "aux" becomes
// "aux-". "aux " also trims to "aux-", so its numbered file is "aux--1", keeping the suffix before
// the number.
TEST_F(PresetFolder, FallbackAndDeviceNamesKeepTheirSuffixInNumberedCandidates)
{
    write(". .");
    write("..");
    write("aux");
    write("aux "); // another name, the same safe name
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"Preset-1.ovdpreset", "Preset.ovdpreset", "aux--1.ovdpreset",
                                                     "aux-.ovdpreset"}));
}

// The plain name and numbers 1 to 999 are all held by another preset. No candidate is left, so the
// chosen path is empty, writing fails naming the folder, and the 1000 files stay unchanged.
TEST_F(PresetFolder, NoFreeCandidateWritesNothing)
{
    const std::string other = kHeader + "name=Other\nstate=Zm9v\n";
    writeText(folder / "Full.ovdpreset", other);
    for (int n = 1; n <= 999; ++n)
        writeText(folder / ("Full-" + std::to_string(n) + ".ovdpreset"), other);

    EXPECT_TRUE(presetPathForName(kPresetFormat, folder.path(), "Full").empty());
    std::string error;
    EXPECT_FALSE(writePreset(kPresetFormat, folder.path(), "Full", {1}, error));
    EXPECT_EQ(error, "no free file name for the preset in " + folder.path().string());
    EXPECT_EQ(fileNames().size(), 1000u);
    EXPECT_EQ(readText(folder / "Full-999.ovdpreset"), other);
}

// The folder cannot be created under a file. The error names the file that would have been
// written, and nothing else appears in the folder.
TEST_F(PresetFolder, UnwritableFolderReportsTheTargetPath)
{
    writeText(folder / "blocker", "file in the way");
    const fs::path presets = folder / "blocker" / "Presets";
    std::string error;
    EXPECT_FALSE(writePreset(kPresetFormat, presets, "Echo", {1}, error));
    EXPECT_EQ(error, "could not write " + (presets / "Echo.ovdpreset").string());
    EXPECT_EQ(fileNames(), std::vector<std::string>{"blocker"});
}

// An empty folder path must not fall back to the working directory. The test switches into the
// temp folder so that any stray file would show up in fileNames, and restores the directory before
// checking.
TEST_F(PresetFolder, UnknownFolderWritesNothingIntoTheWorkingDirectory)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    std::string error;
    const bool written = writePreset(kPresetFormat, {}, "Echo", {1}, error);
    const fs::path chosen = presetPathForName(kPresetFormat, {}, "Echo");
    fs::current_path(previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "the preset folder is unknown");
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(fileNames().empty());
}

// Only an absolute base gets the product folder and "Presets" appended. An empty or relative base
// gives an empty path.
TEST(UserPresetDirectory, LivesInTheProductFolderOfAnAbsoluteBase)
{
    EXPECT_EQ(userPresetDirectory(kPresetFormat, "/home/u/.local/share"),
              fs::path("/home/u/.local/share/Orvanta-delay/Presets"));
    EXPECT_TRUE(userPresetDirectory(kPresetFormat, "").empty());
    EXPECT_TRUE(userPresetDirectory(kPresetFormat, "relative/share").empty());
}

} // namespace
