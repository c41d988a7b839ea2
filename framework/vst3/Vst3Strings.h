#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>

namespace iplug::vst3 {

// UTF-8 <-> UTF-16 for the SDK's TChar strings. Invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(const char* text);
std::string Utf16ToUtf8(const Steinberg::char16* text, size_t maxLength = static_cast<size_t>(-1));

// Copies into a fixed-size TChar array (such as String128), always terminated.
void CopyToTChar(Steinberg::char16* dest, size_t capacity, const char* utf8);

} // namespace iplug::vst3
