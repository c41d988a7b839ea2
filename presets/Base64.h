#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmorandi::presets {

// Standard Base64 (RFC 4648 alphabet) with "=" padding, on one line.
std::string toBase64(const std::vector<uint8_t>& bytes);

// Strict decoding: the length must be a multiple of 4 and padding may appear
// only at the end of the last group; whitespace and foreign characters fail.
// An empty text is valid. `out` is emptied first.
bool fromBase64(const std::string& text, std::vector<uint8_t>& out);

} // namespace velmorandi::presets
