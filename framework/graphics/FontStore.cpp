/*
 * Loads TrueType files with stb_truetype and turns UTF-8 text into widths, vertical metrics and
 * coverage masks. Each font record owns its file bytes, which its stbtt_fontinfo points into. Find
 * falls back from the id to the first font loaded, then, once per store, to a system font. Measure
 * and Rasterise walk text the same way: decode code points, look up each glyph, add kerning
 * against the previous glyph, then its advance.
 */
#include "FontStore.h"

#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace iplug::igraphics {

struct FontStore::Font {
    // stbtt_fontinfo points into this buffer instead of copying it, so the vector must not change
    // after InitFont.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float unitsPerEm = 1000.f;
    int ascent = 0, descent = 0, lineGap = 0;
};

namespace {

std::shared_ptr<FontStore::Font> readFont(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    auto font = std::make_shared<FontStore::Font>();
    font->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font->data.empty())
        return nullptr;
    // Index 0 selects the first face; for a single-font file the offset is 0.
    int offset = stbtt_GetFontOffsetForIndex(font->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset))
        return nullptr;
    // Em mapping: the em size in pixels over the scale for one unit per pixel.
    float perUnit = stbtt_ScaleForMappingEmToPixels(&font->info, 1.f);
    // Example: a 2048-unit em gives perUnit 1/2048, so unitsPerEm is 2048; a non-positive scale
    // leaves 1000.
    font->unitsPerEm = perUnit > 0.f ? 1.f / perUnit : 1000.f;
    stbtt_GetFontVMetrics(&font->info, &font->ascent, &font->descent, &font->lineGap);
    return font;
}

} // namespace

std::vector<uint32_t> DecodeUTF8(const char* utf8)
{
    std::vector<uint32_t> out;
    if (!utf8)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        uint32_t c = *s;
        // The lead byte's top bits give the continuation count: 0xxxxxxx 0, 110xxxxx 1, 1110xxxx
        // 2, 11110xxx 3; a lone 10xxxxxx byte or 0xF8 and above gets -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++s;
            continue;
        }
        // Example: E2 82 AC keeps 0x2 from the lead, then appends 0x02 and 0x2C six bits at a
        // time, giving U+20AC.
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            // A terminating NUL fails this test too, so a sequence cut off by the end of the text
            // stops before reading past it.
            if ((s[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is consumed, so the bytes after it are decoded again on their
            // own.
            ++s;
            continue;
        }
        out.push_back(cp);
        s += extra + 1;
    }
    return out;
}

int UTF8Length(const char* utf8)
{
    int n = 0;
    for (const char* s = utf8; s && *s; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    return n;
}

FontStore::FontStore() = default;
FontStore::~FontStore() = default;

bool FontStore::Load(const std::string& id, const std::string& path)
{
    auto font = readFont(path);
    if (!font)
        return false;
    // Loading an id again replaces its entry, while firstLoaded keeps its own reference to the
    // first font that loaded.
    fonts[id] = font;
    if (!firstLoaded)
        firstLoaded = font;
    return true;
}

const FontStore::Font* FontStore::Find(const char* id)
{
    if (id) {
        auto it = fonts.find(id);
        if (it != fonts.end())
            return it->second.get();
    }
    if (firstLoaded)
        return firstLoaded.get();
    // The system paths are tried once per store whether or not one loads, so a failed search is
    // not repeated on later calls.
    if (!fallbackTried) {
        fallbackTried = true;
        for (const char* path : {"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            if ((fallback = readFont(path)))
                break;
        }
    }
    return fallback.get();
}

float FontStore::Measure(const Font* font, float size, const char* utf8) const
{
    if (!font || !utf8)
        return 0.f;
    float units = 0.f;
    int prev = 0;
    for (uint32_t cp : DecodeUTF8(utf8)) {
        int glyph = stbtt_FindGlyphIndex(&font->info, static_cast<int>(cp));
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&font->info, glyph, &advance, &lsb);
        // prev 0 marks the first glyph, which has no kerning partner.
        if (prev)
            units += static_cast<float>(stbtt_GetGlyphKernAdvance(&font->info, prev, glyph));
        units += static_cast<float>(advance);
        prev = glyph;
    }
    // Example: 1024 units at size 12 with a 2048-unit em gives 6.
    return units * size / font->unitsPerEm;
}

void FontStore::VerticalMetrics(const Font* font, float size, float& ascent, float& descent) const
{
    if (!font) {
        // Without a font: 80% of the size above the baseline and 20% below.
        ascent = size * 0.8f;
        descent = -size * 0.2f;
        return;
    }
    ascent = static_cast<float>(font->ascent) * size / font->unitsPerEm;
    descent = static_cast<float>(font->descent) * size / font->unitsPerEm;
}

FontStore::Mask FontStore::Rasterise(const Font* font, float size, float scale, const char* utf8, float subpixelX) const
{
    Mask mask;
    if (!font || !utf8 || size <= 0.f || scale <= 0.f)
        return mask;
    const float px = size * scale;
    const float s = px / font->unitsPerEm;
    // Padding of half the em plus 2 pixels leaves room for glyphs that overhang their advance or
    // the font's metrics; at px 20 it is 12.
    const int pad = static_cast<int>(std::ceil(px * 0.5f)) + 2;
    float ascent = 0.f, descent = 0.f;
    VerticalMetrics(font, px, ascent, descent);
    const int top = static_cast<int>(std::ceil(ascent)) + pad;
    // Measure is given px here, so it returns device pixels; the subpixel start and both paddings
    // are added.
    mask.width = static_cast<int>(std::ceil(Measure(font, px, utf8) + subpixelX)) + 2 * pad;
    mask.height = top + static_cast<int>(std::ceil(-descent)) + pad;
    // Example: width 37 gives stride 40.
    mask.stride = (mask.width + 3) & ~3; // Cairo's A8 rows are 4-byte aligned
    mask.pixels.assign(static_cast<size_t>(mask.stride) * static_cast<size_t>(mask.height), 0);
    mask.originX = static_cast<float>(-pad);
    mask.baselineY = static_cast<float>(top);

    std::vector<unsigned char> glyphBuffer;
    float pen = subpixelX;
    int prev = 0;
    for (uint32_t cp : DecodeUTF8(utf8)) {
        int glyph = stbtt_FindGlyphIndex(&font->info, static_cast<int>(cp));
        if (prev)
            pen += static_cast<float>(stbtt_GetGlyphKernAdvance(&font->info, prev, glyph)) * s;
        // The whole part places the bitmap on pixel boundaries and the fraction goes to stb as the
        // subpixel shift.
        const float whole = std::floor(pen);
        const float shift = pen - whole;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&font->info, glyph, s, s, shift, 0.f, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        if (gw > 0 && gh > 0) {
            glyphBuffer.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
            stbtt_MakeGlyphBitmapSubpixel(&font->info, glyphBuffer.data(), gw, gh, gw, s, s, shift, 0.f, glyph);
            const int dx = static_cast<int>(whole) + pad + x0;
            // y0 is negative above the baseline, so adding it to top lifts the glyph's rows above
            // the baseline row.
            const int dy = top + y0;
            for (int y = 0; y < gh; ++y) {
                int my = dy + y;
                // Pixels that fall outside the mask are skipped, so overhang wider than the
                // padding is cut off.
                if (my < 0 || my >= mask.height)
                    continue;
                for (int x = 0; x < gw; ++x) {
                    int mx = dx + x;
                    if (mx < 0 || mx >= mask.width)
                        continue;
                    uint8_t& dst = mask.pixels[static_cast<size_t>(my) * static_cast<size_t>(mask.stride) + static_cast<size_t>(mx)];
                    int sum = dst + glyphBuffer[static_cast<size_t>(y) * static_cast<size_t>(gw) + static_cast<size_t>(x)];
                    // Coverage is summed and capped at 255, so where kerned glyphs overlap the
                    // mask saturates instead of wrapping.
                    dst = static_cast<uint8_t>(std::min(sum, 255));
                }
            }
        }
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&font->info, glyph, &advance, &lsb);
        // The advance is added after drawing, so the next step's kerning applies between this
        // glyph and the next.
        pen += static_cast<float>(advance) * s;
        prev = glyph;
    }
    return mask;
}

} // namespace iplug::igraphics
