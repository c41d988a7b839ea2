#pragma once

#include <sys/types.h>

namespace iplug::platform {

// UI thread. Hands a URL to the desktop's opener (xdg-open, found on PATH)
// without a shell: the URL is one argument, the child's stdio goes to
// /dev/null and it inherits no other descriptor of the host. Never waits for
// the child; it is reaped later by ReapFinishedOpeners. False when the URL is
// empty, would read as an option, or the opener could not be started.
bool OpenURL(const char* url);

// UI thread (the editor's frame timer, and every OpenURL call): collects the
// exit status of openers that have finished, without blocking and without
// touching any child process the host started itself.
void ReapFinishedOpeners();

// Openers started and not yet reaped (for tests and diagnostics).
int PendingOpenerCount();

} // namespace iplug::platform
