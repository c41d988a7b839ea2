/*
 * Tests the built bundle through the host's loading path. They check the exported symbols, the
 * factory and class identity, repeated load and unload, idle timer behaviour, the parameter list
 * and value texts, and processing, bypass, flushes and state on a loaded instance. `load` and the
 * `LoadedInstance` fixture provide the module. `signal` gives smooth, repeatable input that
 * dry-mix output can be compared against exactly.
 */
#include "LoadedInstance.h"
#include "Vst3Host.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;

std::unique_ptr<vst3host::Module> load()
{
    std::string error;
    auto module = vst3host::Module::Load(ORVANTA_BUNDLE, error);
    // `EXPECT` rather than `ASSERT`, because a function that returns a value cannot use `ASSERT`;
    // callers check the result themselves.
    EXPECT_TRUE(module) << error;
    return module;
}

std::vector<std::vector<double>> signal(int channels, int frames)
{
    std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = std::sin(0.01 * (i + 1) * (c + 1)) * 0.8;
    return out;
}

TEST(ModuleExportsTest, OnlyTheThreeEntryPoints)
{
    // Lists only the symbols the shared object defines in its dynamic table, through a shell pipe.
    FILE* pipe = popen("nm -D --defined-only '" ORVANTA_MODULE_SO "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        // After trimming the newline and trailing spaces, the last space-separated field of each
        // line is the symbol name.
        names.insert(s.substr(s.find_last_of(' ') + 1));
    }
    EXPECT_EQ(pclose(pipe), 0);
    // Exactly these three names, and nothing more.
    EXPECT_EQ(names, (std::set<std::string> {"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(ModuleIdentityTest, FactoryAndClassAsTheHostSeesThem)
{
    auto module = load();
    ASSERT_TRUE(module);
    PFactoryInfo factory;
    ASSERT_EQ(module->Factory()->getFactoryInfo(&factory), kResultOk);
    EXPECT_STREQ(factory.vendor, "Velmorandi");
    EXPECT_STREQ(factory.email, "");
    EXPECT_EQ(factory.flags, 16);

    auto classes = module->Classes();
    ASSERT_EQ(classes.size(), 1u);
    const PClassInfo2& c = classes[0];
    const unsigned char expectedId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'V', 'l', 'm', 'd', 'O', 'v', 'D', 'l'};
    EXPECT_EQ(std::memcmp(c.cid, expectedId, 16), 0);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_STREQ(c.name, "Orvanta-delay");
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_STREQ(c.subCategories, "Fx|Delay");
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, "1.0.0");
    EXPECT_STREQ(c.sdkVersion, "VST 3.8.1");

    IPluginFactory3* f3 = nullptr;
    ASSERT_EQ(module->Factory()->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)), kResultOk);
    PClassInfoW wide;
    ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(vst3host::ToUtf8(wide.name), "Orvanta-delay");
    EXPECT_EQ(vst3host::ToUtf8(wide.sdkVersion), "VST 3.8.1");
    f3->release();
}

TEST(ModuleIdentityTest, ASecondGetPluginFactoryIsTheSameFactoryOneReferenceHigher)
{
    auto module = load();
    ASSERT_TRUE(module);
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->Symbol("GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module->Factory());
    // The three references are the module's, this call's, and this `addRef`'s; the two releases
    // below undo the last two.
    EXPECT_EQ(again->addRef(), 3u); // the module's, this call's, and this addRef
    again->release();
    again->release();
}

TEST(ModuleIdentityTest, LoadsAndUnloadsRepeatedly)
{
    for (int i = 0; i < 3; ++i) {
        auto module = load();
        ASSERT_TRUE(module);
        IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext());
        std::string error;
        auto plugin = vst3host::Plugin::Create(*module, context, error);
        ASSERT_TRUE(plugin) << error;
        // Each pass ticks the timer once, then destroys the plugin, context and module in reverse
        // order of declaration.
        context->TickTimers();
    }
}

TEST(ModuleIdleTest, WithAFactoryHostContextIdleRunsFromConstruction)
{
    auto module = load();
    ASSERT_TRUE(module);
    IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext());
    ASSERT_TRUE(module->SetHostContext(static_cast<Vst::IHostApplication*>(context.get())));
    PClassInfo2 info;
    ASSERT_TRUE(module->FindAudioClass(info));
    Vst::IComponent* component = nullptr;
    ASSERT_EQ(module->Factory()->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    // The idle timer is registered by `createInstance` itself, before `initialize`, because the
    // module already has the host context.
    EXPECT_EQ(context->TimerCount(), 1u); // before initialize
    // `TickTimers` returns how many timers fired.
    EXPECT_EQ(context->TickTimers(), 1);
    component->initialize(static_cast<Vst::IHostApplication*>(context.get()));
    EXPECT_EQ(context->TimerCount(), 1u);
    component->terminate();
    EXPECT_EQ(context->TimerCount(), 0u);
    component->release();
}

TEST(ModuleIdleTest, AHostWithoutARunLoopStillWorks)
{
    auto module = load();
    ASSERT_TRUE(module);
    IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext(false));
    std::string error;
    auto plugin = vst3host::Plugin::Create(*module, context, error);
    ASSERT_TRUE(plugin) << error;
    // With no run loop no timer is registered, yet processing still succeeds.
    EXPECT_EQ(context->TimerCount(), 0u);
    ASSERT_TRUE(plugin->Start(48000.0, 32, false));
    std::vector<std::vector<double>> out;
    EXPECT_TRUE(plugin->Process(signal(2, 32), out, 32));
}

class ModuleInstanceTest : public LoadedInstance {};

// One parameter as a host reads it; the table below lists every parameter in order.
struct HostParam {
    Vst::ParamID id;
    const char* title;
    const char* units;
    int steps;
    int flags;
    double defaultNormalized;
};

TEST_F(ModuleInstanceTest, TheParameterListAsAHostSeesIt)
{
    const HostParam expected[] = {
        {0, "Bypass", "", 1, 1, 0.0},
        {1, "Time L", "ms", 0, 1, std::cbrt(499.0 / 1999.0)},
        {2, "Time R", "ms", 0, 1, std::cbrt(499.0 / 1999.0)},
        {3, "Note L", "", 18, 9, 13.0 / 18.0},
        {4, "Note R", "", 18, 9, 13.0 / 18.0},
        {5, "Sync", "", 1, 1, 1.0},
        {6, "Link", "", 1, 1, 1.0},
        {7, "Feedback", "%", 0, 1, 30.0 / 95.0},
        {8, "Ping Pong", "", 1, 1, 0.0},
        {9, "Drive", "dB", 0, 1, 0.5},
        {10, "Low Cut", "Hz", 0, 1, 0.0},
        {11, "High Cut", "Hz", 0, 1, 1.0},
        {12, "Wobble", "%", 0, 1, 0.5},
        {13, "Width", "", 0, 1, 0.5},
        {14, "Tap", "", 1, 1, 0.0},
        {15, "Duck", "dB", 0, 1, 0.0},
        {16, "Duck Release", "ms", 0, 1, std::log(8.0) / std::log(40.0)},
        {17, "Mix", "%", 0, 1, 1.0},
        {65536, "Bypass", "", 1, 0x10009, 0.0},
    };
    auto params = plugin->Parameters();
    ASSERT_EQ(params.size(), std::size(expected));
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(params[i].id, expected[i].id);
        EXPECT_EQ(params[i].title, expected[i].title);
        EXPECT_EQ(params[i].units, expected[i].units);
        EXPECT_EQ(params[i].stepCount, expected[i].steps);
        EXPECT_EQ(params[i].flags, expected[i].flags);
        EXPECT_NEAR(params[i].defaultNormalized, expected[i].defaultNormalized, 1e-12);
        EXPECT_EQ(params[i].unitId, 0);
        EXPECT_NEAR(plugin->Controller()->getParamNormalized(params[i].id), expected[i].defaultNormalized, 1e-12);
    }
    // Exact equality here, not just within 1e-12.
    EXPECT_EQ(plugin->Parameters()[16].defaultNormalized, std::log(8.0) / std::log(40.0));

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ(plugin->Controller()->queryInterface(Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)), kResultOk);
    // A single root unit, id 0, holds every parameter.
    ASSERT_EQ(units->getUnitCount(), 1);
    Vst::UnitInfo root{};
    units->getUnitInfo(0, root);
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(vst3host::ToUtf8(root.name), "Root");
    units->release();
}

TEST_F(ModuleInstanceTest, ValueTextsBothWays)
{
    // Time L at normalized 0.5 is 250.875 ms (compare the parse below), shown with one decimal as
    // "250.9".
    EXPECT_EQ(plugin->ValueText(1, 0.5), "250.9");
    EXPECT_EQ(plugin->ValueText(3, 0.5), "1/16D");
    EXPECT_EQ(plugin->ValueText(5, 0.5), "on");
    // Low Cut at 0, High Cut at 1 and Duck at 0 show "Off" instead of a number.
    EXPECT_EQ(plugin->ValueText(10, 0.0), "Off");
    EXPECT_EQ(plugin->ValueText(10, 0.5), "200");
    EXPECT_EQ(plugin->ValueText(11, 1.0), "Off");
    EXPECT_EQ(plugin->ValueText(15, 0.0), "Off");
    EXPECT_EQ(plugin->ValueText(7, 1.0), "95.0");

    auto parse = [&](Vst::ParamID id, const char16_t* text) {
        Vst::ParamValue n = -1.0;
        EXPECT_EQ(plugin->Controller()->getParamValueByString(id, const_cast<Vst::TChar*>(text), n), kResultOk);
        return n;
    };
    EXPECT_EQ(parse(10, u"Off"), 0.0);
    EXPECT_NEAR(parse(1, u"250.875 ms"), 0.5, 1e-12);
    // Note has 18 steps, so "1/8" is step 10, or 10/18.
    EXPECT_EQ(parse(3, u"1/8"), 10.0 / 18.0);
    EXPECT_EQ(parse(3, u"nonsense"), 0.0);
    // Text that does not parse gives 0.0, and a value above the range is clamped to 1.0.
    EXPECT_EQ(parse(9, u"99"), 1.0);
    // Duck Release's default of log 8 / log 40 is 400 ms.
    EXPECT_NEAR(plugin->Controller()->normalizedParamToPlain(16, std::log(8.0) / std::log(40.0)), 400.0, 1e-9);
}

TEST_F(ModuleInstanceTest, PassesAudioAndSampleSizesAgree)
{
    auto in = signal(2, 700);
    std::vector<std::vector<double>> out64, out32;
    vst3host::ProcessOptions dryOnly;
    dryOnly.changes = {{17, 0, 0.0}}; // Mix 0: the dry input alone
    ASSERT_TRUE(plugin->Start(48000.0, 512, true));
    ASSERT_TRUE(plugin->Process(in, out64, 512, dryOnly));
    // With Mix at 0 the output is the input exactly; only the first 512 frames were processed.
    EXPECT_EQ(out64[0], std::vector<double>(in[0].begin(), in[0].begin() + 512));
    ASSERT_TRUE(plugin->Start(48000.0, 256, false));
    // No Mix change is sent here; the comparison relies on Mix staying at 0 from the first run, so
    // both runs are dry.
    ASSERT_TRUE(plugin->Process(in, out32, 700));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(out32[c][i], out64[c][i], 1e-7);
}

TEST_F(ModuleInstanceTest, MonoToStereoFeedsBothSides)
{
    ASSERT_TRUE(plugin->SetBuses(1, 2));
    ASSERT_TRUE(plugin->Start(48000.0, 128, true));
    auto in = signal(1, 128);
    std::vector<std::vector<double>> out;
    vst3host::ProcessOptions dryOnly;
    dryOnly.changes = {{17, 0, 0.0}}; // Mix 0: the dry input alone
    ASSERT_TRUE(plugin->Process(in, out, 128, dryOnly));
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[0]);
}

TEST_F(ModuleInstanceTest, HostBypassCopiesTheInputBitExactly)
{
    for (bool use64 : {true, false}) {
        ASSERT_TRUE(plugin->Start(44100.0, 64, use64));
        auto in = signal(2, 64);
        if (!use64)
            for (auto& ch : in)
                for (auto& s : ch)
                    s = static_cast<float>(s);
        vst3host::ProcessOptions options;
        // The bypass point sits at offset 17, yet the whole block must equal the input.
        options.changes = {{65536, 17, 1.0}, {17, 0, 0.0}}; // Mix 0 too: the bypass must not depend on it
        std::vector<std::vector<double>> out;
        ASSERT_TRUE(plugin->Process(in, out, 64, options));
        EXPECT_EQ(out, in);
        EXPECT_EQ(plugin->Controller()->getParamNormalized(65536), 1.0);
        // Clears the bypass again so that the next sample size starts unbypassed.
        options.changes = {{65536, 0, 0.0}};
        ASSERT_TRUE(plugin->Process(in, out, 64, options));
    }
}

TEST_F(ModuleInstanceTest, ZeroFrameBlocksAndFlushes)
{
    ASSERT_TRUE(plugin->Start(48000.0, 64, false));
    vst3host::ProcessOptions options;
    options.changes = {{1, 0, 0.5}};
    options.noBuffers = true;
    std::vector<std::vector<double>> out;
    EXPECT_TRUE(plugin->Process({}, out, 0, options));
    // The flush with no buffers still applies Time L's change.
    EXPECT_EQ(plugin->Controller()->getParamNormalized(1), 0.5);
}

TEST_F(ModuleInstanceTest, StateRoundTripsIntoAFreshInstance)
{
    ASSERT_TRUE(plugin->Start(48000.0, 64, true));
    vst3host::ProcessOptions options;
    options.changes = {{1, 0, 0.5}, {3, 0, 0.5}, {65536, 0, 1.0}};
    std::vector<std::vector<double>> out;
    plugin->Process(signal(2, 64), out, 64, options);
    std::vector<char> state;
    ASSERT_TRUE(plugin->GetState(state));
    // 196 + 4 = 200 bytes.
    EXPECT_EQ(state.size(), 196 + 4u); // the state chunk, then the host bypass word

    std::string error;
    // The fresh instance shares the module and host context of the first.
    auto fresh = vst3host::Plugin::Create(*module, context, error);
    ASSERT_TRUE(fresh) << error;
    ASSERT_EQ(fresh->SetState(state), kResultOk);
    EXPECT_NEAR(fresh->Controller()->getParamNormalized(1), 0.5, 1e-12);
    EXPECT_EQ(fresh->Controller()->getParamNormalized(3), 0.5);
    EXPECT_EQ(fresh->Controller()->getParamNormalized(65536), 1.0);

    state.resize(40);
    // A state cut to 40 bytes is rejected.
    EXPECT_NE(fresh->SetState(state), kResultOk);
}

TEST_F(ModuleInstanceTest, IdleTimerRunsOnTheHostContextsRunLoop)
{
    EXPECT_EQ(context->TimerCount(), 1u);
    // The one timer fires once per tick.
    EXPECT_EQ(context->TickTimers(), 1);
}

} // namespace
