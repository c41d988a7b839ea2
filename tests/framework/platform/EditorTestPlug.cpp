// A plug-in module for the editor window tests: two parameters and the small
// test layout, with an editor that the host may resize between 200 x 100 and
// 800 x 400 (aspect 2:1). Loaded by the tests through the module interface,
// like any host would.
#include "IPlugVST3.h"
#include "IPlugVST3Factory.h"
#include "TestLayout.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using namespace Steinberg;

// A plug-in whose audio passes straight through, with two parameters, the test layout and an
// editor the host may resize within the range ConstrainEditorResize allows; three of its hooks
// throw std::bad_alloc on chosen inputs.
class EditorTestPlug : public iplug::IPlugVST3 {
public:
    // The base class is built from config(), so the parameters named below already exist when
    // GetParam(0) and GetParam(1) run.
    EditorTestPlug() : IPlugVST3(iplug::InstanceInfo{}, config())
    {
        GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.1, "dB");
        GetParam(1)->InitDouble("Amount", 0.0, 0.0, 100.0, 1.0, "%");
        mMakeGraphicsFunc = [this] {
            // Scale is the current editor width over the design width. If the host left the editor
            // at 1.5 times the design width, the editor reopens at scale 1.5. While no editor size
            // is set (width 0), the scale is 1.
            const float scale = GetEditorWidth() > 0 ? static_cast<float>(GetEditorWidth()) / editortest::kWidth : 1.f;
            return iplug::igraphics::MakeGraphics(*this, editortest::kWidth, editortest::kHeight, 60, scale);
        };
        mLayoutFunc = editortest::Layout;
    }

    // Two parameters, stereo in and out ("2-2"), a UI at the design size, and host resizing turned
    // on.
    static iplug::Config config()
    {
        iplug::Config c;
        c.nParams = 2;
        c.channelIOStr = "2-2";
        c.pluginName = "EditorTest";
        c.plugHasUI = true;
        c.plugWidth = editortest::kWidth;
        c.plugHeight = editortest::kHeight;
        c.plugHostResize = true;
        return c;
    }

    // Copies exactly two channels, which matches the "2-2" channel layout.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override
    {
        for (int c = 0; c < 2; ++c)
            std::copy(inputs[c], inputs[c] + nFrames, outputs[c]);
    }

    // Pushes each parameter's current normalized value to the UI, so a freshly opened editor shows
    // the stored state rather than its defaults.
    void OnUIOpen() override
    {
        for (int i = 0; i < NParams(); ++i)
            SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
    }

    // These fail while Amount is at 100 %, as if memory ran out.
    void OnUIClose() override
    {
        // This is an exact comparison: only Amount at 100 % maps to normalized 1.0, so 99 % closes
        // normally.
        if (GetParam(1)->GetNormalized() == 1.0)
            throw std::bad_alloc();
    }
    void OnPlatformScaleWithoutWindow(float) override
    {
        if (GetParam(1)->GetNormalized() == 1.0)
            throw std::bad_alloc();
    }

    // The height is always derived from the clamped width, so the result is 2:1. For 1000 x 300:
    // width 800, height 400, returns false. For 600 x 300: nothing changes, returns true. For 150
    // x 75: becomes 200 x 100, returns false.
    bool ConstrainEditorResize(int& width, int& height) const override
    {
        const int fittedW = std::clamp(width, 200, 800);
        const int fittedH = fittedW / 2;
        const bool unchanged = fittedW == width && fittedH == height;
        width = fittedW;
        height = fittedH;
        return unchanged;
    }

    // Throws at one chosen host width before anything else. Without a UI it returns without
    // recording the size. Otherwise it fits the size, derives the draw scale from the fitted width
    // and records that size.
    void OnParentWindowResize(int width, int height) override
    {
        if (width == editortest::kFailingHostWidth)
            throw std::bad_alloc();
        if (!GetUI())
            return;
        // The return value is ignored; what matters is that width and height now hold the fitted
        // 2:1 size.
        ConstrainEditorResize(width, height);
        // Host pixels are window units times the platform scale.
        const float scale = static_cast<float>(width) / (editortest::kWidth * GetUI()->GetPlatformWindowScale());
        // Resizes only when the scale moved by more than 0.001, so a host echoing the current size
        // causes no redraw.
        if (std::fabs(scale - GetUI()->GetDrawScale()) > 0.001f)
            GetUI()->Resize(editortest::kWidth, editortest::kHeight, scale, false);
        SetEditorSize(width, height);
    }
};

// Any exception from construction becomes nullptr, so nothing unwinds into the host's factory
// call. The FUnknown returned is the one reached through IAudioProcessor.
FUnknown* createInstance(void*)
{
    try {
        return static_cast<Vst::IAudioProcessor*>(new EditorTestPlug);
    } catch (...) {
        return nullptr;
    }
}

// Built once on first call, as a function-local static, and returned by reference. It holds one
// class entry, which allows many instances and uses createInstance to build them.
const std::vector<iplug::IPlugVST3Factory::ClassEntry>& classes()
{
    static const std::vector<iplug::IPlugVST3Factory::ClassEntry> entries = [] {
        const FUID cid(0x5E1D7E57, 0x0ED17042, 0x9A1F0C4B, 0x7E57ED17);
        TUID tuid;
        cid.toTUID(tuid);
        PClassInfo2 info(tuid, PClassInfo::kManyInstances, kVstAudioEffectClass, "EditorTest",
            Vst::kSimpleModeSupported, "Fx", "", "1.0.0", "VST 3.8.1");
        return std::vector<iplug::IPlugVST3Factory::ClassEntry>{{info, &createInstance}};
    }();
    return entries;
}

} // namespace

namespace iplug {
// The InstanceInfo is ignored; the constructor always passes an empty one.
IPlugVST3* MakePlug(const InstanceInfo&)
{
    return new EditorTestPlug;
}
} // namespace iplug

// Exported entry point the host looks up; it returns the shared factory, made from the vendor info
// and the single class list.
extern "C" __attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return iplug::IPlugVST3Factory::GetShared(
        PFactoryInfo("Velmorandi", "https://velmorandi.example", "", PFactoryInfo::kUnicode), classes());
}
