/*
 * Turns typed names into portable file names, lists one folder by extension, and writes or deletes
 * files, returning failures as values. pathForName runs a fixed pipeline: byte replacement,
 * cutting, trimming, fallback and device-name guarding. replaceFile writes through writeNewFile
 * into a sibling temporary and renames it into place.
 */
#include "SafeFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace velmorandi::files {
namespace {

constexpr std::size_t kMaxNameBytes = 80;

bool isReservedByte(unsigned char byte)
{
    // Control bytes and the characters Windows forbids in names are reserved; bytes from 0x80 up
    // pass, so UTF-8 text survives.
    if (byte < 0x20)
        return true;
    switch (byte) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Cuts to at most 80 bytes, never inside a UTF-8 character.
void cutToLimit(std::string& name)
{
    if (name.size() <= kMaxNameBytes)
        return;
    std::size_t length = kMaxNameBytes;
    // Example: a three-byte character at bytes 79 to 81 puts a continuation byte at index 80, so
    // length backs up to 79 and the whole character is dropped.
    while (length > 0 && isUtf8Continuation(static_cast<unsigned char>(name[length])))
        --length;
    name.resize(length);
}

void trimDotsAndSpaces(std::string& name)
{
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        name.clear();
        return;
    }
    // Example: "..My Preset. " becomes "My Preset"; a name of only dots and spaces becomes empty
    // and then takes the fallback.
    name = name.substr(first, name.find_last_not_of(". ") - first + 1);
}

// Windows refuses these device names whatever follows the first dot.
bool isReservedDeviceName(const std::string& name)
{
    // Example: con.backup and com1 are reserved and get a trailing "-"; COM0 and CONSOLE are not.
    std::string part = name.substr(0, name.find('.'));
    for (char& c : part)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (part == "CON" || part == "PRN" || part == "AUX" || part == "NUL")
        return true;
    return part.size() == 4 && (part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0)
           && part[3] >= '1' && part[3] <= '9';
}

// Writes all of text to a freshly created file; false on any failure.
bool writeNewFile(const std::string& path, const std::string& text)
{
    // O_EXCL together with O_NOFOLLOW refuses anything already at the path,
    // so a link planted there cannot redirect the write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::string_view rest(text);
    bool ok = true;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

std::filesystem::path pathForName(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& extension, const std::string& fallback)
{
    std::string safe = name;
    for (char& c : safe)
        if (isReservedByte(static_cast<unsigned char>(c)))
            c = '-';
    // Cutting comes before trimming so that dots or spaces exposed by the cut are removed too.
    cutToLimit(safe);
    trimDotsAndSpaces(safe);
    if (safe.empty())
        safe = fallback;
    if (isReservedDeviceName(safe))
        safe += '-';
    return folder / (safe + extension);
}

std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return files;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return files;
    for (; it != std::filesystem::directory_iterator(); ++it) {
        std::error_code statusError;
        // Entries whose type cannot be read are skipped, and the extension test is case-sensitive,
        // so .OVDPRESET does not match .ovdpreset.
        if (it->is_regular_file(statusError) && it->path().extension().native() == extension)
            files.push_back(it->path());
    }
    return files;
}

bool replaceFile(const std::filesystem::path& target, const std::string& text, std::string& error)
{
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);

    const std::string partial = target.native() + ".partial";
    // A stale temporary from an earlier crash goes first; unlink never follows links.
    ::unlink(partial.c_str());
    // The rename replaces an existing target in one step; on any failure the temporary is removed
    // and only a generic error is set.
    if (writeNewFile(partial, text) && ::rename(partial.c_str(), target.c_str()) == 0)
        return true;

    ::unlink(partial.c_str());
    error = "could not write " + target.string();
    return false;
}

bool deleteNamedFile(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    // remove returns false for a missing file, so deleting a file that is already gone reports an
    // error.
    if (std::filesystem::remove(file, ec) && !ec)
        return true;
    error = "could not delete " + file.filename().string();
    return false;
}

} // namespace velmorandi::files
