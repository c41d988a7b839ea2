#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvantadelay::plugin {

// The plug-in's binary state, little-endian: magic, version, accent, editor
// size, preset name, modified flag, parameter values, then the host bypass
// word, input mode and factory flag with bypass words between them.
inline constexpr std::uint32_t kStateMagic = (std::uint32_t {'O'} << 24) | (std::uint32_t {'V'} << 16)
    | (std::uint32_t {'S'} << 8) | std::uint32_t {'1'};
inline constexpr std::uint32_t kStateVersion = 3;
inline constexpr int kStateValueCount = 18;

// Everything one chunk carries.
struct StateRecord {
    std::uint32_t accent = 5;
    std::int32_t editorWidth = 1000;
    std::int32_t editorHeight = 456;
    std::string presetName;
    bool modified = false;
    std::array<double, kStateValueCount> values {};
    std::uint32_t hostBypass = 0;
    std::int32_t inputMode = 0;
    bool factory = false;
};

// Appends one version-3 chunk.
void appendStateChunk(std::vector<std::uint8_t>& out, const StateRecord& state);

struct DecodedState {
    enum class Kind {
        Foreign, // no magic: someone else's data, for the plain parameter reader
        Damaged, // our magic, but the header, name or values are cut short or invalid
        Complete,
    };
    Kind kind = Kind::Foreign;
    int version = 0; // 0 to 3: negative versions read as 0, later ones as 3
    std::uint32_t accent = 0;
    std::int32_t editorWidth = 0;
    std::int32_t editorHeight = 0;
    std::string presetName;
    bool modified = false;
    int valueCount = 0; // values present for the parameters, at most 18
    std::array<double, kStateValueCount> values {};
    bool hasInputMode = false; // versions 2 and 3 with their trailer present
    std::int32_t inputMode = 0;
    bool factory = false;
    // Where the framework reads its bypass word: the chunk's last bypass word
    // for versions 2 and 3, the end of the values otherwise.
    std::int64_t bypassPosition = -1;
};

// Reads one chunk starting at `start`. All position arithmetic is 64-bit, so
// no length field can wrap past the bounds checks.
DecodedState decodeStateChunk(const std::uint8_t* data, std::int64_t size, std::int64_t start);

} // namespace orvantadelay::plugin
