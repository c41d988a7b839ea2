/*
 * Reads, lists, names and writes preset files made of a header line, a name= line and a state=
 * line, with every product-specific string taken from a Format. Reading goes through
 * readSmallRegularFile and parsePreset. Writing asks presetPathForName for a file, which inspects
 * existing candidates, then hands the text to files::replaceFile. Failures come back as false plus
 * an error text.
 */
#include "PresetLibrary.h"

#include "SafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmorandi::presets {
namespace {

// Caps the candidates presetPathForName tries: the base name, then -1 up to -999, before it gives
// up with an empty path.
constexpr int kMaxCandidates = 1000;

bool readLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // Drops one trailing CR so that files saved with CRLF line ends still match the header
    // exactly.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// The name as a preset file stores it: one line, CR and LF as spaces.
std::string storedName(std::string name)
{
    // Keeps the name on one line so it cannot be read back as another key, e.g. "A\nstate=x" is
    // stored as "A state=x".
    std::replace(name.begin(), name.end(), '\n', ' ');
    std::replace(name.begin(), name.end(), '\r', ' ');
    return name;
}

// Reads a regular file of at most kMaxPresetFileBytes. O_NONBLOCK keeps a FIFO
// from blocking the open, and the checks before and after the open keep
// devices and FIFOs out even when the file is swapped in between.
bool readSmallRegularFile(const std::filesystem::path& file, std::string& text)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
              && static_cast<std::size_t>(info.st_size) <= kMaxPresetFileBytes;
    text.clear();
    if (ok) {
        // One byte beyond the limit tells a file that grew since fstat.
        char buffer[16384];
        // The loop stops once the text passes the limit, so a growing file costs at most one
        // buffer beyond it.
        while (text.size() <= kMaxPresetFileBytes) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ok = ok && text.size() <= kMaxPresetFileBytes;
    }
    ::close(fd);
    return ok;
}

// The safe name of a file that pathForName built, without its extension.
std::string safeStem(const std::filesystem::path& file, const std::string& extension)
{
    std::string name = file.filename().string();
    // Relies on the file name ending in the extension, which holds for paths pathForName returns
    // because it appends it.
    name.resize(name.size() - extension.size());
    return name;
}

} // namespace

std::filesystem::path userPresetDirectory(const Format& format, const std::string& base)
{
    const std::filesystem::path basePath(base);
    if (base.empty() || !basePath.is_absolute())
        return {};
    return basePath / format.folderName / "Presets";
}

bool parsePreset(const Format& format, std::istream& in, SavedPreset& out, std::string& error,
                 const std::string& source)
{
    std::string line;
    // A file that could not be read arrives here as a failed stream, so it is reported as not a
    // preset rather than as a read error.
    if (!readLine(in, line) || line != format.headerLine) {
        error = std::string("not an ") + format.productName + " preset: " + source;
        return false;
    }

    out.name.clear();
    out.state.clear();
    out.path.clear();
    bool stateReadable = false;
    // Lines without '=' and unknown keys are skipped, a repeated key lets the last one win, and
    // only the first '=' splits, so name=a=b gives the name a=b.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key(line.data(), equals);
        if (key == "name")
            out.name = line.substr(equals + 1);
        else if (key == "state")
            stateReadable = fromBase64(line.substr(equals + 1), out.state) && !out.state.empty();
    }
    // The state must decode and be non-empty; a name alone is not a preset.
    if (!stateReadable) {
        error = "the preset has no readable state: " + source;
        return false;
    }
    return true;
}

bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& out, std::string& error)
{
    std::string text;
    std::istringstream in;
    if (readSmallRegularFile(file, text))
        in.str(std::move(text));
    else
        in.setstate(std::ios::failbit);

    if (!parsePreset(format, in, out, error, file.filename().string()))
        return false;
    // An empty or missing name= line falls back to the stem, so Warm.ovdpreset lists as Warm.
    if (out.name.empty())
        out.name = file.stem().string();
    out.path = file;
    return true;
}

std::vector<SavedPreset> listPresets(const Format& format, const std::filesystem::path& folder)
{
    std::vector<SavedPreset> presets;
    for (const auto& file : files::filesWithExtension(folder, format.extension)) {
        SavedPreset preset;
        std::string error;
        // Files that fail to read or parse are left out of the list silently; their error text is
        // dropped.
        if (readPreset(format, file, preset, error))
            presets.push_back(std::move(preset));
    }
    // Ties go by file name so that load and delete of a shared name agree.
    std::sort(presets.begin(), presets.end(), [](const SavedPreset& a, const SavedPreset& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.path.native() < b.path.native();
    });
    return presets;
}

std::filesystem::path presetPathForName(const Format& format, const std::filesystem::path& folder,
                                        const std::string& name)
{
    if (folder.empty())
        return {};
    // Match the name as the file will store it, so re-saving a name with a
    // line break finds its own file.
    const std::string wanted = storedName(name);
    const std::filesystem::path base = files::pathForName(folder, wanted, format.extension, "Preset");
    const std::string stem = safeStem(base, format.extension);

    // Example: names a/b and a-b both map to a-b.ovdpreset; if that file holds a/b, saving a-b
    // tries a-b-1.ovdpreset and takes it when absent or when it already stores a-b.
    for (int n = 0; n < kMaxCandidates; ++n) {
        const std::filesystem::path candidate =
            n == 0 ? base : folder / (stem + "-" + std::to_string(n) + format.extension);
        std::error_code ec;
        const auto status = std::filesystem::status(candidate, ec);
        // Missing candidates, and those whose status cannot be read, count as free.
        if (ec || status.type() == std::filesystem::file_type::not_found)
            return candidate;
        SavedPreset existing;
        std::string error;
        // A candidate holding another name, or not readable as a preset, is passed over so it is
        // never overwritten.
        if (readPreset(format, candidate, existing, error) && existing.name == wanted)
            return candidate;
    }
    return {};
}

bool writePreset(const Format& format, const std::filesystem::path& folder, const std::string& name,
                 const std::vector<uint8_t>& state, std::string& error, std::filesystem::path* writtenFile)
{
    if (folder.empty()) {
        error = "the preset folder is unknown";
        return false;
    }
    // Saving a name that already exists lands on that preset's own file, so a re-save replaces it
    // instead of adding a copy.
    const std::filesystem::path file = presetPathForName(format, folder, name);
    if (file.empty()) {
        error = "no free file name for the preset in " + folder.string();
        return false;
    }
    if (!writePresetFile(format, file, name, state, error))
        return false;
    if (writtenFile)
        *writtenFile = file;
    return true;
}

bool writePresetFile(const Format& format, const std::filesystem::path& file, const std::string& name,
                     const std::vector<uint8_t>& state, std::string& error)
{
    // The name goes through storedName here as well, so what is written matches what
    // presetPathForName compared against.
    const std::string text = std::string(format.headerLine) + "\nname=" + storedName(name) + "\nstate="
                             + toBase64(state) + "\n";
    return files::replaceFile(file, text, error);
}

} // namespace velmorandi::presets
