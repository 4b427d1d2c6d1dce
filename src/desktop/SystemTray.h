#pragma once

#include <memory>

namespace platform {
class Form;
}

namespace app {

class MainForm;

// The hidden window that owns the notification-area icon. Its window is created at the first icon and
// unloaded when the main window closes.
class SystemTray {
  public:
    explicit SystemTray(MainForm& mainForm);
    ~SystemTray();

    // Shows the icon with the window's picture and the tip "Zorvo's Alarm"; false when the desktop
    // refuses it. There is never more than one icon.
    bool AddIcon();
    // Removes the icon if there is one.
    void Finish();
    // Destroys the hidden window if it was ever created.
    void Unload();
    // A mouse message of the icon: a left-button press restores the main window; nothing else does.
    void Form_MouseMove(int message);

    bool loaded() const { return m_window != nullptr; }

  private:
    MainForm& m_mainForm;
    std::unique_ptr<platform::Form> m_window;
};

} // namespace app
