/*
 * Finds the per-user data folder on Linux by trying XDG_DATA_HOME, then HOME, then the current
 * user's passwd entry. Each source is accepted only when it gives an absolute path.
 */
#include "AppSupportPath.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace iplug {
namespace {
bool isAbsolute(const char* text) { return text && text[0] == '/'; }

std::string passwdHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to report; a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && isAbsolute(result->pw_dir))
        return result->pw_dir;
    return {};
}
} // namespace

void AppSupportPath(WDL_String& path, bool /*system*/)
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); isAbsolute(xdg)) {
        path.Set(xdg);
        return;
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); isAbsolute(env))
        home = env;
    else
        home = passwdHome();
    if (home.empty()) {
        path.Set("");
        return;
    }
    // Trailing slashes are dropped so the join has exactly one: "/home/u//" becomes "/home/u", and
    // a bare "/" yields "/.local/share".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home == "/")
        home.clear();
    path.Set((home + "/.local/share").c_str());
}

} // namespace iplug
