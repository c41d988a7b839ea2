#pragma once

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The built bundle loaded the way a host loads it, with one instance created
// and initialised; released in reverse order after each test.
class LoadedInstance : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        module = vst3host::Module::Load(ORVANTA_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        context = Steinberg::owned(new vst3host::HostContext());
        plugin = vst3host::Plugin::Create(*module, context, error);
        ASSERT_TRUE(plugin) << error;
    }
    void TearDown() override
    {
        plugin.reset();
        context = nullptr;
        module.reset();
    }

    std::unique_ptr<vst3host::Module> module;
    Steinberg::IPtr<vst3host::HostContext> context;
    std::unique_ptr<vst3host::Plugin> plugin;
};
