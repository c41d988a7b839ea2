#pragma once

#include "IGraphicsStructs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

// TrueType fonts registered by id and rasterised with stb_truetype. Sizes are
// em sizes in design units; measuring never depends on the draw scale.
class FontStore {
public:
    struct Font;

    // A line of text rasterised as an 8-bit coverage mask, in device pixels.
    struct Mask {
        int width = 0, height = 0, stride = 0;
        std::vector<uint8_t> pixels;
        float originX = 0.f; // device offset of the mask's left edge from the pen start
        float baselineY = 0.f; // device offset of the baseline from the mask's top edge
    };

    FontStore();
    ~FontStore();

    bool Load(const std::string& id, const std::string& path);
    bool Has(const std::string& id) const { return fonts.count(id) != 0; }
    // The font for an id, else the first font loaded, else a system fallback; may be null.
    const Font* Find(const char* id);

    // Advance width of a UTF-8 text in design units.
    float Measure(const Font* font, float size, const char* utf8) const;
    // Ascent and descent (negative) in design units.
    void VerticalMetrics(const Font* font, float size, float& ascent, float& descent) const;
    // Rasterises the text at size x scale device pixels; subpixel pen start fraction.
    Mask Rasterise(const Font* font, float size, float scale, const char* utf8, float subpixelX) const;

private:
    std::map<std::string, std::shared_ptr<Font>> fonts;
    std::shared_ptr<Font> firstLoaded;
    std::shared_ptr<Font> fallback;
    bool fallbackTried = false;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUTF8(const char* utf8);
// Number of code points in a UTF-8 text.
int UTF8Length(const char* utf8);

} // namespace iplug::igraphics
