#pragma once

#include "WDL_String.h"

namespace iplug {

// The user's application-support folder: $XDG_DATA_HOME when set and absolute,
// else $HOME/.local/share, else the passwd home + /.local/share.
// Leaves `path` empty when no absolute folder can be found, so callers never
// write relative to the host's working directory. `system` is accepted for
// compatibility and ignored: there is no system-wide folder on Linux here.
void AppSupportPath(WDL_String& path, bool system = false);

} // namespace iplug
