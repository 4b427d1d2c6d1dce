#pragma once

namespace platform {
class Clock;
class FileDialog;
class MessageBox;
class NotificationArea;
class Scheduler;
class SleepInhibitor;
class SoundPlayer;
class WakeLauncher;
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
    // Wakes a suspended computer for the armed alarm.
    platform::WakeLauncher& wakeUp;
    // Keeps the computer awake and its screen on while the clock rings.
    platform::SleepInhibitor& sleepInhibitor;
};

} // namespace app
