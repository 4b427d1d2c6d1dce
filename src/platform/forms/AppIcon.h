#pragma once

class QIcon;
class QImage;

namespace platform {

// The program's picture: a round white clock face with black hour marks and hands and a red second hand
// on a transparent ground. Drawn in code at every size, so it stays sharp in the title bar, the
// notification area and the desktop's menus. The icon draws it at whatever size is asked for, in device
// pixels, so a scaled screen gets pictures drawn at its doubled sizes, never enlarged ones.
QImage clockIconImage(int size);
const QIcon& appIcon();

} // namespace platform
