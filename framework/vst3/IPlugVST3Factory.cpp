/*
 * Serves the module's single VST 3 plug-in factory. GetShared builds it once from the class table,
 * and later calls hand out the same object with an extra reference. The getClassInfo variants
 * describe table entries in the three structure formats, and createInstance runs the matching
 * entry's create function and returns the requested interface. The host context from
 * setHostContext sits in a file-wide slot under a mutex so plug-in code can read it through
 * GetHostContext. Both that slot and the shared pointer are cleared when the last release deletes
 * the factory.
 */
#include "IPlugVST3Factory.h"

#include "Vst3Strings.h"

#include <cstring>
#include <mutex>

namespace iplug {

using namespace Steinberg;

namespace {
// Set by the first GetShared and cleared by the destructor, so a GetShared after the last release
// builds a fresh factory.
IPlugVST3Factory* sharedFactory = nullptr;
std::mutex hostContextMutex;
// Holds its own reference to the host context, guarded by hostContextMutex because plug-in
// instances read it through GetHostContext.
IPtr<FUnknown> hostContext;
} // namespace

IPluginFactory* IPlugVST3Factory::GetShared(const PFactoryInfo& factoryInfo, const std::vector<ClassEntry>& classes)
{
    if (sharedFactory) {
        sharedFactory->addRef();
        return sharedFactory;
    }
    // A throwing constructor, for example while copying the class table, yields null instead of
    // letting an exception cross into the host.
    try {
        sharedFactory = new IPlugVST3Factory(factoryInfo, classes);
    } catch (...) {
        return nullptr;
    }
    // refCount starts at 1; two GetShared calls give 2, and only the second matching release
    // deletes the factory.
    return sharedFactory; // its first reference goes to the caller
}

FUnknown* IPlugVST3Factory::GetHostContext()
{
    std::lock_guard<std::mutex> lock(hostContextMutex);
    // Returns a raw pointer with no reference added; the slot keeps its own reference until
    // setHostContext replaces it or the factory is destroyed.
    return hostContext.get();
}

IPlugVST3Factory::IPlugVST3Factory(const PFactoryInfo& factoryInfo, const std::vector<ClassEntry>& classes)
    : factoryInfo(factoryInfo), classes(classes)
{
}

IPlugVST3Factory::~IPlugVST3Factory()
{
    if (sharedFactory == this)
        sharedFactory = nullptr;
    // Drops the factory's reference to the host context, so GetHostContext yields null afterwards.
    std::lock_guard<std::mutex> lock(hostContextMutex);
    hostContext = nullptr;
}

tresult PLUGIN_API IPlugVST3Factory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API IPlugVST3Factory::countClasses() { return static_cast<int32>(classes.size()); }

const PClassInfo2* IPlugVST3Factory::classAt(int32 index) const
{
    // Shared bounds check for the three getClassInfo variants; an out-of-range index, negative
    // ones included, gives null and so kInvalidArgument.
    if (index < 0 || index >= static_cast<int32>(classes.size()))
        return nullptr;
    return &classes[static_cast<size_t>(index)].info;
}

tresult PLUGIN_API IPlugVST3Factory::getClassInfo(int32 index, PClassInfo* info)
{
    const PClassInfo2* found = classAt(index);
    if (!info || !found)
        return kInvalidArgument;
    const PClassInfo2& c = *found;
    // PClassInfo is the older subset: only id, cardinality, category and name are copied, each at
    // the fixed size of its field.
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    std::memcpy(info->name, c.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const PClassInfo2* found = classAt(index);
    if (!info || !found)
        return kInvalidArgument;
    *info = *found;
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const PClassInfo2* found = classAt(index);
    if (!info || !found)
        return kInvalidArgument;
    const PClassInfo2& c = *found;
    *info = PClassInfoW();
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    // The 8-bit texts are converted to UTF-16 with each field's size as the limit; category and
    // subcategories stay 8-bit and are copied as raw bytes.
    vst3::CopyToTChar(info->name, PClassInfo::kNameSize, c.name);
    info->classFlags = c.classFlags;
    std::memcpy(info->subCategories, c.subCategories, sizeof(info->subCategories));
    vst3::CopyToTChar(info->vendor, PClassInfoW::kVendorSize, c.vendor);
    vst3::CopyToTChar(info->version, PClassInfoW::kVersionSize, c.version);
    vst3::CopyToTChar(info->sdkVersion, PClassInfoW::kVersionSize, c.sdkVersion);
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3Factory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    // Linear search on the class id; an id that matches no entry ends as kInvalidArgument after
    // the loop.
    for (const auto& entry : classes) {
        if (!FUnknownPrivate::iidEqual(cid, entry.info.cid))
            continue;
        FUnknown* instance = nullptr;
        try {
            // A throw from the create function is treated like a null return, and both are
            // reported as kOutOfMemory.
            instance = entry.create(nullptr);
        } catch (...) {
            instance = nullptr;
        }
        if (!instance)
            return kOutOfMemory;
        tresult result = instance->queryInterface(iid, obj);
        // queryInterface has already added the caller's reference, so dropping the create
        // function's one leaves the caller as sole holder; on failure no reference remains for the
        // caller.
        instance->release(); // the caller now holds the only reference, if any
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3Factory::setHostContext(FUnknown* context)
{
    std::lock_guard<std::mutex> lock(hostContextMutex);
    hostContext = context;
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3Factory::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // All four ids resolve to one pointer because IPluginFactory3 derives from IPluginFactory2 and
    // IPluginFactory, so a single cast serves each.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid)
        || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API IPlugVST3Factory::addRef() { return ++refCount; }

uint32 PLUGIN_API IPlugVST3Factory::release()
{
    // Atomic decrement: only the call that reaches zero deletes, and the destructor then resets
    // the shared slot and the host context.
    uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

} // namespace iplug
