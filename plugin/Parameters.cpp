/*
 * Registers every parameter on the given plug-in in index order, each with its name, default,
 * range, step, unit and control shape. The two note choices take their labels from the note-value
 * table, and the end values of the filters and the duck read as "Off".
 */
#include "Parameters.h"

#include "IPluginBase.h"
#include "NoteValues.h"

namespace orvantadelay::plugin {

using iplug::IParam;

void defineParameters(iplug::IPluginBase& plug)
{
    auto param = [&plug](EParamIndex idx) { return plug.GetParam(idx); };
    const IParam::ShapePowCurve cubic(3.0);
    const IParam::ShapeExp exponential;
    const IParam::ShapeLinear linear;
    const int nNotes = static_cast<int>(dsp::kNoteValues.size());

    param(kBypass)->InitBool("Bypass", false, "", 0, "", "off", "on");
    // Time runs from 1 to 2000 ms with a default of 500; the cubic shape gives more of the
    // control's travel to short times.
    param(kTimeL)->InitDouble("Time L", 500.0, 1.0, 2000.0, 0.1, "ms", 0, "", cubic);
    param(kTimeR)->InitDouble("Time R", 500.0, 1.0, 2000.0, 0.1, "ms", 0, "", cubic);
    for (EParamIndex idx : {kNoteL, kNoteR}) {
        // Both note choices default to entry 13, with one entry per note value, each labelled with
        // that value's name.
        param(idx)->InitEnum(idx == kNoteL ? "Note L" : "Note R", 13, nNotes, "", 0, "");
        for (int i = 0; i < nNotes; ++i)
            param(idx)->SetDisplayText(i, dsp::kNoteValues[static_cast<size_t>(i)].name);
    }
    param(kSync)->InitBool("Sync", true, "", 0, "", "off", "on");
    param(kLink)->InitBool("Link", true, "", 0, "", "off", "on");
    param(kFeedback)->InitDouble("Feedback", 30.0, 0.0, 95.0, 0.1, "%", 0, "", linear);
    param(kPingPong)->InitBool("Ping Pong", false, "", 0, "", "off", "on");
    param(kDrive)->InitDouble("Drive", 0.0, -18.0, 18.0, 0.1, "dB", 0, "", linear);
    param(kLowCut)->InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz", 0, "", exponential);
    // The minimum, 20 Hz, reads as "Off", like the High Cut maximum and a Duck of 0 dB.
    param(kLowCut)->SetDisplayText(20.0, "Off");
    param(kHighCut)->InitDouble("High Cut", 20000.0, 1000.0, 20000.0, 1.0, "Hz", 0, "", exponential);
    param(kHighCut)->SetDisplayText(20000.0, "Off");
    param(kWobble)->InitDouble("Wobble", 100.0, 0.0, 200.0, 1.0, "%", 0, "", linear);
    param(kWidth)->InitDouble("Width", 0.0, -100.0, 100.0, 1.0, "", 0, "", linear);
    // Tap works as a momentary switch: OnParamChange turns each rise to on into a tap request.
    param(kTap)->InitBool("Tap", false, "", 0, "", "off", "on");
    param(kDuck)->InitDouble("Duck", 0.0, 0.0, 24.0, 0.1, "dB", 0, "", linear);
    param(kDuck)->SetDisplayText(0.0, "Off");
    param(kDuckRelease)->InitDouble("Duck Release", 400.0, 50.0, 2000.0, 1.0, "ms", 0, "", exponential);
    param(kMix)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%", 0, "", linear);
}

} // namespace orvantadelay::plugin
