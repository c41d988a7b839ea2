#pragma once

// What the layout attaches and the idle loop finds again: the tags of the
// controls it serves, and the title shown when the host names no track.
namespace orvantadelay::editor {

inline constexpr int kTitleTag = 0;
inline constexpr int kStatusTag = 1;
inline constexpr int kMeterTag = 2;
inline constexpr int kRepeatsTag = 3;
inline constexpr const char* kProductTitle = "ORVANTA-DELAY";

} // namespace orvantadelay::editor
