#pragma once

#include "Config.h"

#include <memory>
#include <mutex>

namespace iplug {

class IPlugAPIBase;

// Serialises the construction of instances across the whole process.
inline std::recursive_mutex& PlugConstructionMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Constructs one Plug under the construction mutex. An exception from the
// constructor frees the memory and the mutex before it leaves.
template <class Plug>
Plug* MakePlugLocked(const InstanceInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(PlugConstructionMutex());
    return std::make_unique<Plug>(info).release();
}

} // namespace iplug
