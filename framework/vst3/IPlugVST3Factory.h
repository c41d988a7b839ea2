#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <atomic>
#include <vector>

namespace iplug {

// The module's plug-in factory (IPluginFactory, 2 and 3). One per process:
// GetShared hands out the existing one with a reference added, or builds it.
class IPlugVST3Factory : public Steinberg::IPluginFactory3 {
public:
    // Returns the new object with one reference, or null; must not throw.
    using CreateFunc = Steinberg::FUnknown* (*)(void* context);
    struct ClassEntry {
        Steinberg::PClassInfo2 info;
        CreateFunc create;
    };

    // Host's loading thread. The first call builds the factory from the
    // information and classes given; later calls add a reference and return it.
    static Steinberg::IPluginFactory* GetShared(
        const Steinberg::PFactoryInfo& factoryInfo, const std::vector<ClassEntry>& classes);
    // The context the host passed to setHostContext, while the factory lives.
    static Steinberg::FUnknown* GetHostContext();

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::uint32 RefCountForTesting() const { return refCount.load(); }

private:
    IPlugVST3Factory(const Steinberg::PFactoryInfo& factoryInfo, const std::vector<ClassEntry>& classes);
    virtual ~IPlugVST3Factory();
    const Steinberg::PClassInfo2* classAt(Steinberg::int32 index) const;

    Steinberg::PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    std::atomic<Steinberg::uint32> refCount{1};
};

} // namespace iplug
