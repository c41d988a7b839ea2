#pragma once

#include <string>

namespace iplug::vst3 {

// Host's loading thread: counted entry and exit of the module. The first entry
// records the module's file path; the last exit releases what the module kept.
bool EnterModule(void* sharedLibraryHandle);
bool ExitModule();
int ModuleEntryCount();

// The path of the loaded .so (found from this code's own address when the
// host never called the entry), and the bundle folder around it.
std::string GetModulePath();
std::string GetBundlePath();

} // namespace iplug::vst3
