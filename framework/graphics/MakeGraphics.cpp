// Until a platform window exists, the editor draws offscreen; the window
// platform defines this factory in its place.
#include "IGraphicsOffscreen.h"

namespace iplug::igraphics {

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
    return new IGraphicsOffscreen(dlg, width, height, fps, scale);
}

} // namespace iplug::igraphics
