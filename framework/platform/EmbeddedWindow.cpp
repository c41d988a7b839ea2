#include "EmbeddedWindow.h"

#include <map>

namespace iplug::platform {
namespace {

// Windows are opened and closed on the host's UI thread only.
std::map<void*, IEmbeddedWindow*>& openWindows()
{
    static std::map<void*, IEmbeddedWindow*> windows;
    return windows;
}

} // namespace

void RegisterEmbeddedWindow(void* handle, IEmbeddedWindow* window)
{
    if (handle != nullptr && window != nullptr)
        openWindows()[handle] = window;
}

void UnregisterEmbeddedWindow(void* handle)
{
    openWindows().erase(handle);
}

IEmbeddedWindow* FindEmbeddedWindow(void* handle)
{
    auto it = openWindows().find(handle);
    return it == openWindows().end() ? nullptr : it->second;
}

} // namespace iplug::platform
