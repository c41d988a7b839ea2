/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a decoder reads a UTF-8
 * sequence and an encoder writes one unit or a surrogate pair. Utf8ToUtf16 and CopyToTChar share
 * both helpers. Utf16ToUtf8 pairs surrogates itself and writes one to four bytes per code point.
 * Bad sequences, lone surrogates and values above U+10FFFF all come out as U+FFFD.
 */
#include "Vst3Strings.h"

namespace iplug::vst3 {

namespace {

// Decodes one UTF-8 sequence at s and moves past it; malformed input gives U+FFFD.
char32_t nextCodePoint(const unsigned char*& s)
{
    // Stays U+FFFD when the lead byte matches no pattern, such as a stray continuation byte or
    // 0xF8 and above.
    char32_t cp = 0xFFFD;
    int extra = 0;
    if (*s < 0x80) {
        cp = *s;
    } else if ((*s & 0xE0) == 0xC0) {
        cp = *s & 0x1F;
        extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
        cp = *s & 0x0F;
        extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
        cp = *s & 0x07;
        extra = 3;
    }
    ++s;
    // Only that unmatched lead byte starts out invalid: ASCII and recognised lead bytes either
    // change cp or set extra.
    bool valid = !(cp == 0xFFFD && extra == 0 && s[-1] >= 0x80);
    for (int i = 0; i < extra; ++i) {
        // A missing continuation byte, including the terminating zero, ends the sequence without
        // being consumed, so the next call starts at it.
        if ((*s & 0xC0) != 0x80) {
            valid = false;
            break;
        }
        cp = (cp << 6) | (*s & 0x3F);
        ++s;
    }
    // Encoded surrogates and values past U+10FFFF are rejected here even when their bytes are well
    // formed.
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    return cp;
}

// The UTF-16 units of a code point: one, or a surrogate pair. Returns the count.
int toUtf16(char32_t cp, char16_t (&units)[2])
{
    if (cp >= 0x10000) {
        // For example, U+1F600 leaves 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        cp -= 0x10000;
        units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    units[0] = static_cast<char16_t>(cp);
    return 1;
}

} // namespace

std::u16string Utf8ToUtf16(const char* text)
{
    std::u16string out;
    if (!text)
        return out;
    for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s;) {
        char16_t units[2];
        out.append(units, static_cast<size_t>(toUtf16(nextCodePoint(s), units)));
    }
    return out;
}

std::string Utf16ToUtf8(const Steinberg::char16* text, size_t maxLength)
{
    std::string out;
    if (!text)
        return out;
    // With the default maxLength, reading stops only at the terminating zero.
    for (size_t i = 0; i < maxLength && text[i]; ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        // A high surrogate pairs only with a low one that is still within maxLength; for example,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxLength && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void CopyToTChar(Steinberg::char16* dest, size_t capacity, const char* utf8)
{
    if (!dest || capacity == 0)
        return;
    // Converted in place, with no allocation: the factory's and the buses'
    // info calls use this and must not fail.
    size_t n = 0;
    if (utf8) {
        for (const auto* s = reinterpret_cast<const unsigned char*>(utf8); *s;) {
            char16_t units[2];
            const int count = toUtf16(nextCodePoint(s), units);
            // Never half a surrogate pair at the cut.
            if (n + static_cast<size_t>(count) > capacity - 1)
                break;
            for (int i = 0; i < count; ++i)
                dest[n++] = static_cast<Steinberg::char16>(units[i]);
        }
    }
    dest[n] = 0;
}

} // namespace iplug::vst3
