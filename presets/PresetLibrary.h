#pragma once

#include "Base64.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

// The maker's preset library: one preset per text file (a header line, the
// name and the state chunk in Base64). It knows nothing of the plug-in; every
// product-specific string comes from a Format. Failures are values.
namespace velmorandi::presets {

struct Format {
    const char* extension;   // with its dot
    const char* headerLine;  // exact first line of every preset file
    const char* folderName;  // the product's folder in the application-support folder
    const char* productName; // used in "not an <product> preset: <source>"
};

struct SavedPreset {
    std::string name;
    std::vector<uint8_t> state;
    std::filesystem::path path; // empty for presets that come from no file
};

// Preset files larger than this are refused unread.
inline constexpr std::size_t kMaxPresetFileBytes = 1024 * 1024;

// base / folderName / "Presets"; nothing is created. An empty or relative base
// (the support folder is unknown) gives an empty path, so nothing ever lands in
// the host's working directory.
std::filesystem::path userPresetDirectory(const Format& format, const std::string& base);

// Every readable preset file of the folder (not its subfolders), sorted by name
// in byte order; equal names keep the order of their file names.
std::vector<SavedPreset> listPresets(const Format& format, const std::filesystem::path& folder);

// Reads a preset file (regular files up to kMaxPresetFileBytes only; never
// blocks on FIFOs or devices). A preset without a name takes the file's stem.
bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& out, std::string& error);

// Parses a preset text; `source` names the input in error texts.
bool parsePreset(const Format& format, std::istream& in, SavedPreset& out, std::string& error,
                 const std::string& source);

// The file that holds (or would hold) the preset of that name: the first free
// candidate or the one already holding this name; empty when none is left or
// the folder is unknown.
std::filesystem::path presetPathForName(const Format& format, const std::filesystem::path& folder,
                                        const std::string& name);

// Writes the preset atomically into the file chosen by presetPathForName and,
// on success, tells which file that was.
bool writePreset(const Format& format, const std::filesystem::path& folder, const std::string& name,
                 const std::vector<uint8_t>& state, std::string& error,
                 std::filesystem::path* writtenFile = nullptr);

// Writes the preset atomically into the given file, whatever it holds now.
bool writePresetFile(const Format& format, const std::filesystem::path& file, const std::string& name,
                     const std::vector<uint8_t>& state, std::string& error);

} // namespace velmorandi::presets
