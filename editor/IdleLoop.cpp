// The 20 ms idle tick and the editor window's life: what the audio routine
// published becomes parameter changes and control updates, with or without a window.
#include "OrvantaDelay.h"

#include "EditorTags.h"
#include "IControls.h"
#include "IGraphics.h"
#include "OutputMeterControl.h"
#include "RepeatsDisplayControl.h"

#include <algorithm>
#include <string>
#include <system_error>

using iplug::igraphics::IGraphics;
using velmorandi::controls::limiter_panel::OutputMeterControl;

using namespace orvantadelay::editor;

// UI thread: the window is open and laid out.
void OrvantaDelay::OnUIOpen()
{
    editorOpen.store(true, std::memory_order_relaxed);
    pushAllValuesToControls();
}

// UI thread: the window is about to close.
void OrvantaDelay::OnUIClose()
{
    editorOpen.store(false, std::memory_order_relaxed);
}

// UI thread.
void OrvantaDelay::pushAllValuesToControls()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

// UI thread.
void OrvantaDelay::setParameterFromUI(int paramIdx, double value)
{
    iplug::IParam* param = GetParam(paramIdx);
    BeginInformHostOfParamChange(paramIdx);
    SendParameterValueFromUI(paramIdx, param->ToNormalized(value));
    EndInformHostOfParamChange(paramIdx);
    SendParameterValueFromDelegate(paramIdx, param->GetNormalized(), true);
}

// UI thread, every 20 ms, window or not.
void OrvantaDelay::OnIdle()
{
    IGraphics* ui = GetUI();

    // While the host bypasses us no block runs; the first one after clears the engine.
    if (GetBypassed())
        resetRequest.store(true);

    const double period = tapPeriod.exchange(-1.0);
    if (period > 0.0 && GetParam(kSync)->Value() < 0.5) {
        const iplug::IParam& timeL = *GetParam(kTimeL);
        const double left = std::clamp(period * 1000.0, timeL.GetMin(), timeL.GetMax());
        const bool linked = GetParam(kLink)->Value() >= 0.5;
        const double oldLeft = timeL.Value();
        const double oldRight = GetParam(kTimeR)->Value();
        // Unlinked, the right time keeps its ratio to the left one.
        const double right = !linked && oldLeft > 0.0 ? std::clamp(oldRight * left / oldLeft, timeL.GetMin(), timeL.GetMax()) : oldRight;
        setParameterFromUI(kTimeL, left);
        if (!linked)
            setParameterFromUI(kTimeR, right);
    }

    // Tap is momentary: whoever pressed it, it is released here.
    if (GetParam(kTap)->Value() >= 0.5)
        setParameterFromUI(kTap, 0.0);

    if (ui)
        cachedPlatformScale.store(ui->GetPlatformWindowScale(), std::memory_order_relaxed);

    if (accentIndex.load() == orvantadelay::plugin::kDawColourAccent) {
        int r = 0, g = 0, b = 0;
        const int packed = trackColour(r, g, b) ? r * 65536 + g * 256 + b : -1;
        if (packed != lastDawColour) {
            lastDawColour = packed;
            accentChanged.store(true);
        }
    }

    showTimeControls();

    if (ui) {
        serveRepeats(*ui);
        serveMeter(*ui);
    }

    if (accentChanged.exchange(false) && ui) {
        ui->RemoveAllControls();
        LayoutUI();
        pushAllValuesToControls();
        ui->SetAllControlsDirty();
    }

    refreshTitle(ui);

    // The preset steps: a deferred save, then the snapshot and modified judgement.
    runPendingSave();
    judgePresetSnapshot(GetUI());

    if (ui)
        refreshStatus(*ui);
}

// UI thread: feeds the repeats worker and hands its latest result to the display.
void OrvantaDelay::serveRepeats(IGraphics& ui)
{
    auto* display = static_cast<RepeatsDisplayControl*>(ui.GetControlWithTag(kRepeatsTag));
    if (!display)
        return;
    if (!repeatsWorker)
        repeatsWorker = std::make_unique<RepeatsWorker>();
    const RepeatsWorker::Request request {delaySettings(tempoInUse.load(std::memory_order_relaxed)), GetParam(kDrive)->Value()};
    try {
        repeatsWorker->request(request);
    } catch (const std::system_error&) {
        // No thread to be had now: the next tick asks again; the rest of this tick goes on.
        return;
    }

    std::vector<orvantadelay::dsp::Repeat> copy;
    bool copied = false;
    {
        std::lock_guard<std::mutex> lock(repeatsWorker->mutex);
        // A display made by a new layout takes whatever result exists.
        if (display->hasRepeats ? repeatsWorker->newResult : repeatsWorker->hasResult) {
            copy = repeatsWorker->results;
            repeatsWorker->newResult = false;
            copied = true;
        }
    }
    if (copied) {
        display->repeats = std::move(copy);
        display->hasRepeats = true;
        display->SetDirty(false);
    }
}

// UI thread: what the audio routine summed since the last tick.
void OrvantaDelay::serveMeter(IGraphics& ui)
{
    auto* meter = static_cast<OutputMeterControl*>(ui.GetControlWithTag(kMeterTag));
    if (!meter)
        return;
    const int count = meterCount.exchange(0);
    const double sum = meterSumSquares.exchange(0.0);
    const float peak = meterPeak.exchange(0.0f);
    meter->setLevels(peak, count > 0 ? static_cast<float>(sum / count) : 0.0f);
}

// UI thread: the title follows the host track, window or not.
void OrvantaDelay::refreshTitle(IGraphics* ui)
{
    WDL_String label;
    trackLabel(label);
    if (std::string(label.Get()) == titleText.Get())
        return;
    titleText.Set(label.Get());
    if (!ui)
        return;
    if (auto* title = static_cast<iplug::igraphics::ITextControl*>(ui->GetControlWithTag(kTitleTag)))
        title->SetStr(label.GetLength() > 0 ? label.Get() : kProductTitle);
}

// UI thread.
void OrvantaDelay::refreshStatus(IGraphics& ui)
{
    const char* input = inputMode.load(std::memory_order_relaxed) == static_cast<int>(InputMode::LeftOnly) ? "left channel only"
        : monoInput.load(std::memory_order_relaxed)                                                  ? "mono in"
                                                                                                     : "stereo in";
    std::string text = "Orvanta-delay 1.0.0 \u00b7 " + std::to_string(GetLatency()) + " samples latency \u00b7 " + input;
    if (text == statusText)
        return;
    // While the line is missing the old text stays, so the next tick tries again.
    if (auto* status = static_cast<iplug::igraphics::ITextControl*>(ui.GetControlWithTag(kStatusTag))) {
        status->SetStr(text.c_str());
        statusText = std::move(text);
    }
}
