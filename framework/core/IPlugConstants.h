#pragma once

namespace iplug {

// Who changed a parameter, as passed to OnParamChange.
enum EParamSource { kReset = 0, kHost = 1, kPresetRecall = 2, kUI = 3 };

// Index used by controls that are bound to no parameter.
constexpr int kNoParameter = -1;
// VST 3 ID of the framework's own bypass parameter.
constexpr unsigned kBypassParamID = 65536;

} // namespace iplug
