#pragma once

class QWidget;

namespace platform {

// Keeps a top-level window off the taskbar (_NET_WM_STATE_SKIP_TASKBAR), or puts it back there. A window
// manager drops the state when the window is hidden, so it is applied again before every show. Does
// nothing outside X11.
void setSkipTaskbar(QWidget* window, bool skip);

} // namespace platform
