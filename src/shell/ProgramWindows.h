#pragma once
// The one place where the program's windows are tied together: every entry of
// the window hub is registered here, so that a window of a lower layer (a
// search window, the download window) reaches the windows above it only
// through the hub. The handlers reach the start window only while it lives.
namespace dh {

class StartWindow;

void WireWindows(StartWindow *start);

} // namespace dh
