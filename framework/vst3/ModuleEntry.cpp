/*
 * Counts the host's module entries and exits under one mutex, and keeps the loaded .so's path from
 * the first entry to the last exit. The path comes from dladdr on a function of this code, so
 * GetModulePath still answers when the host never entered. GetBundlePath cuts three components off
 * that path, and the last exit releases retired run-loop timer handlers.
 */
#include "ModuleEntry.h"

#include "RunLoopTimer.h"

#include <dlfcn.h>
#include <mutex>

namespace iplug::vst3 {

namespace {
std::mutex moduleMutex;
int entryCount = 0;
std::string modulePath;

std::string pathOfThisCode()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pathOfThisCode), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}
} // namespace

bool EnterModule(void* /*sharedLibraryHandle*/)
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (entryCount == 0) {
        // The exported entry is C: an exception must not leave it.
        try {
            modulePath = pathOfThisCode();
        } catch (...) {
            return false;
        }
    }
    ++entryCount;
    return true;
}

bool ExitModule()
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (entryCount == 0)
        return false; // an exit without an entry
    if (--entryCount == 0) {
        RunLoopTimer::ReleaseRetiredHandlers();
        modulePath.clear();
    }
    return true;
}

int ModuleEntryCount()
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    return entryCount;
}

std::string GetModulePath()
{
    {
        std::lock_guard<std::mutex> lock(moduleMutex);
        if (!modulePath.empty())
            return modulePath;
    }
    return pathOfThisCode();
}

std::string GetBundlePath()
{
    // <bundle>.vst3/Contents/<arch>-linux/<name>.so
    std::string path = GetModulePath();
    // For example, /x/A.vst3/Contents/x86_64-linux/A.so loses A.so, then x86_64-linux, then
    // Contents, leaving /x/A.vst3; a path with fewer than three slashes gives an empty string.
    for (int i = 0; i < 3; ++i) {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        path.resize(slash);
    }
    return path;
}

} // namespace iplug::vst3
