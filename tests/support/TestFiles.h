/*
 * Scoped helpers for tests: a temporary folder removed on destruction, an environment variable set
 * for a scope and restored afterwards, and whole-file text reads and writes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in the writable buffer with a unique name and
        // creates the folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        // Owner permissions are added first so that remove_all can enter folders a test made
        // unreadable. Errors are written into ec and ignored.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

// Sets or unsets an environment variable for the scope's lifetime.
class ScopedEnv {
public:
    // Only the pointer is kept, so the name must outlive the scope. A null value unsets the
    // variable.
    ScopedEnv(const char* name, std::optional<std::string> value) : name(name)
    {
        // The old value is copied before the change so the destructor can restore it, or unset the
        // variable if it was absent.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// Creates the parent folders it can, then writes the file whole.
inline void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Any existing content is replaced and no line endings are translated. If the folder could not
    // be made, the open fails and nothing is written.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
