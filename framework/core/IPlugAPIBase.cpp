/*
 * Routes editor edits to the host and runs deferred restores from the timer. Per-parameter depth
 * counters collapse nested Begin/End calls into one HostBeginEdit/HostEndEdit pair. A restore
 * requested from any thread sets a flag that the next OnTimer clears and answers before OnIdle.
 */
#include "IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config), gestureDepth(static_cast<size_t>(config.nParams > 0 ? config.nParams : 0), 0)
{
}

void IPlugAPIBase::BeginInformHostOfParamChange(int paramIdx)
{
    if (!GetParam(paramIdx))
        return;
    // Post-increment tests the old depth, so only the step from 0 to 1 calls HostBeginEdit; for
    // example Begin, Begin, End, End gives one begin at the first call and one end at the last.
    if (gestureDepth[static_cast<size_t>(paramIdx)]++ == 0)
        HostBeginEdit(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
    SetParameterValue(paramIdx, normalizedValue);
}

void IPlugAPIBase::EndInformHostOfParamChange(int paramIdx)
{
    if (!GetParam(paramIdx))
        return;
    int& depth = gestureDepth[static_cast<size_t>(paramIdx)];
    if (depth == 0)
        return; // an End without its Begin never reaches the host
    if (--depth == 0)
        HostEndEdit(paramIdx);
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
    IParam* param = GetParam(paramIdx);
    if (!param)
        return;
    // The host gets the value read back after SetNormalized constrains it, so a stepped parameter
    // reports its snapped position, not the raw input.
    param->SetNormalized(normalizedValue);
    HostPerformEdit(paramIdx, param->GetNormalized());
    OnParamChange(paramIdx, kUI, -1);
}

int IPlugAPIBase::UnserializeState(const IByteChunk& chunk, int startPos)
{
    int pos = UnserializeParams(chunk, startPos);
    if (pos >= 0)
        OnParamReset(kPresetRecall);
    return pos;
}

void IPlugAPIBase::OnRestoreState()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IPlugAPIBase::OnTimer()
{
    // exchange reads and clears the flag in one step, so several requests before a tick give a
    // single OnRestoreState; acquire pairs with the release store in RequestRestoreStateOnIdle.
    if (restorePending.exchange(false, std::memory_order_acquire))
        OnRestoreState();
    OnIdle();
}

void IPlugAPIBase::GetTrackName(WDL_String& name) const
{
    std::lock_guard<std::mutex> lock(trackNameMutex);
    name.Set(trackName.c_str());
}

void IPlugAPIBase::SetTrackName(const char* name)
{
    std::lock_guard<std::mutex> lock(trackNameMutex);
    trackName = name ? name : "";
}

} // namespace iplug
