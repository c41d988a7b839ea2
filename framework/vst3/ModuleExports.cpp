// The Linux module entry points. Compiled into the module itself (not the
// static library) so that they are always linked and exported.
#include "ModuleEntry.h"

#define IPLUG_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

IPLUG_MODULE_EXPORT bool ModuleEntry(void* sharedLibraryHandle)
{
    return iplug::vst3::EnterModule(sharedLibraryHandle);
}

IPLUG_MODULE_EXPORT bool ModuleExit()
{
    return iplug::vst3::ExitModule();
}
