#pragma once

#include <memory>

typedef struct _RsvgHandle RsvgHandle;

namespace iplug::igraphics {

// A parsed SVG image (librsvg); invalid when the file was missing or broken.
class ISVG {
public:
    ISVG() = default;
    explicit ISVG(std::shared_ptr<RsvgHandle> handle, float width, float height)
        : handle(std::move(handle)), width(width), height(height)
    {
    }
    bool IsValid() const { return handle != nullptr; }
    float W() const { return width; }
    float H() const { return height; }
    RsvgHandle* Handle() const { return handle.get(); }

private:
    std::shared_ptr<RsvgHandle> handle;
    float width = 0.f;
    float height = 0.f;
};

} // namespace iplug::igraphics
