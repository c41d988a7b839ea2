#pragma once

#include <filesystem>
#include <string>
#include <vector>

// File helpers shared by the maker's plug-ins: safe file names for typed names,
// listing one folder by extension, atomic replacement and user-facing deletion.
// Failures are values: a bool and an error text in lower case without a period.
namespace velmorandi::files {

// folder / (safe name + extension). The safe name maps reserved bytes to "-",
// keeps at most 80 bytes without splitting a UTF-8 character, trims dots and
// spaces at both ends, falls back to `fallback` when nothing is left and
// appends "-" to reserved device names.
std::filesystem::path pathForName(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& extension, const std::string& fallback);

// The folder's regular files (links followed) whose extension matches byte for
// byte, in the file system's order. Missing or unreadable folders give an empty
// list; an error between two entries throws std::filesystem::filesystem_error.
std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension);

// Writes text to target + ".partial" beside the target and renames it over the
// target, so readers see the old or the new file, never half of one.
bool replaceFile(const std::filesystem::path& target, const std::string& text, std::string& error);

// Removes the file; the error names only the file, fit to be shown to the user.
bool deleteNamedFile(const std::filesystem::path& file, std::string& error);

} // namespace velmorandi::files
