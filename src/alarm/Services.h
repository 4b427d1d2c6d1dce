#pragma once

namespace platform {
class Clock;
class FileDialog;
class MessageBox;
class NotificationArea;
class Scheduler;
class SoundPlayer;
} // namespace platform

namespace app {

// The operating-system services the main window uses, passed in so that tests can replace each.
struct Services {
    platform::Clock& clock;
    platform::Scheduler& scheduler;
    platform::SoundPlayer& sound;
    platform::NotificationArea& notificationArea;
    platform::FileDialog& fileDialog;
    platform::MessageBox& messageBox;
};

} // namespace app
