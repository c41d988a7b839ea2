/*
 * Converts bytes to padded Base64 text and back. The decoder looks characters up in a 256-entry
 * table built at compile time, where every byte outside the alphabet maps to kNotBase64. Because
 * "=" also maps to kNotBase64, it is accepted only in the padded positions of the final group.
 */
#include "Base64.h"

#include <array>

namespace velmorandi::presets {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;

constexpr std::array<int, 256> makeDecodeTable()
{
    std::array<int, 256> table{};
    // Every byte starts as invalid, and then the 64 alphabet characters get their positions 0 to
    // 63.
    for (int& value : table)
        value = kNotBase64;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<int, 256> kDecodeTable = makeDecodeTable();

} // namespace

std::string toBase64(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes of the final group count as zero. Four input bytes give one full group
        // plus "xx==", 8 characters, as reserved above.
        const uint32_t group = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0u);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

bool fromBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastGroup = i + 4 == text.size();
        int padding = 0;
        // Padding is recognised only in the last group and only at its end. In "A==B", position 3
        // is not "=", so the "=" at position 2 is looked up and fails.
        if (lastGroup && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;

        uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int value = 0;
            // Padded positions contribute zero bits. "TQ==" gives 19 and 16, whose top 8 bits form
            // the single byte 0x4D.
            if (k < 4u - static_cast<std::size_t>(padding)) {
                value = kDecodeTable[static_cast<unsigned char>(text[i + k])];
                if (value == kNotBase64)
                    return false;
            }
            group = group << 6 | static_cast<uint32_t>(value);
        }
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2)
            out.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1)
            out.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

} // namespace velmorandi::presets
