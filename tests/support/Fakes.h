#pragma once

#include "platform/services/FileDialog.h"
#include "platform/services/MessageBox.h"
#include "platform/services/NotificationArea.h"
#include "platform/services/SleepInhibitor.h"
#include "platform/services/WakeLauncher.h"
#include "platform/sound/SoundPlayer.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Records every request; `playing` is what a real player would be playing now.
class FakeSoundPlayer final : public platform::SoundPlayer {
  public:
    void playLooping(const std::string& name) override {
        calls.push_back("play " + name);
        playing = name;
    }
    // A play prepared ahead of its moment: it sounds only at that moment, and the ring that follows then
    // is in `calls` as ever.
    void playLoopingIn(const std::string& name, std::chrono::milliseconds delay) override {
        prepared.push_back(name + " in " + std::to_string(delay.count()) + " ms");
    }
    void stop() override {
        calls.push_back("stop");
        playing.reset();
    }

    std::vector<std::string> calls;
    std::vector<std::string> prepared;
    std::optional<std::string> playing;
};

// A notification area that can be missing or refuse the icon. It counts every accepted request to show
// the icon, also for an icon already shown, so a test sees a program that asks twice.
class FakeNotificationArea final : public platform::NotificationArea {
  public:
    bool available() override { return present; }
    bool add(const std::string& tip) override {
        if (!present || refuses)
            return false;
        ++adds;
        isShown = true;
        this->tip = tip;
        return true;
    }
    void remove() override { isShown = false; }
    bool shown() const override { return isShown; }
    // The user does something with the icon.
    void send(platform::TrayMessage message) {
        if (onMessage)
            onMessage(message);
    }
    // The panel that holds the notification area quits; a shown icon goes with it.
    void goAway() {
        present = false;
        const bool wasShown = isShown;
        isShown = false;
        if (wasShown && onGone)
            onGone();
    }

    bool present = true;
    bool refuses = false;
    bool isShown = false;
    int adds = 0;
    std::string tip;
};

// Answers the Open dialog with a prepared path, or cancels when none is prepared.
class AnsweredFileDialog final : public platform::FileDialog {
  public:
    std::optional<std::string> showOpen(const platform::OpenFileRequest& request) override {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        return answer;
    }

    std::optional<std::string> answer;
    std::vector<platform::OpenFileRequest> requests;
    std::function<void()> whileOpen;
};

// Records the message box; `whileOpen` runs while the box would be on screen.
class AnsweredMessageBox final : public platform::MessageBox {
  public:
    void showInformation(const std::string& title, const std::string& text) override {
        shown.push_back({title, text});
        if (whileOpen)
            whileOpen();
    }

    struct Box {
        std::string title;
        std::string text;
    };
    std::vector<Box> shown;
    std::function<void()> whileOpen;
};

// Records every request; `moment` is the wake-up a real launcher would hold now.
class FakeWakeLauncher final : public platform::WakeLauncher {
  public:
    void arm(std::chrono::sys_seconds moment) override {
        calls.push_back("arm " + std::to_string(moment.time_since_epoch().count()));
        this->moment = moment;
    }
    void disarm() override {
        calls.push_back("disarm");
        moment.reset();
    }
    // The wake-up time of the armed moment comes, as the helper's end tells it.
    void wakeUpTimeComes() {
        if (moment && onWakeUp)
            onWakeUp();
    }

    std::vector<std::string> calls;
    std::optional<std::chrono::sys_seconds> moment;
};

// Records every request; `held`, `heldForWakeUp` and `heldForLid` are whether a real inhibitor would hold
// each lock now, `watching` whether it would hear a resume, `watchingLid` whether it would report the lid.
class FakeSleepInhibitor final : public platform::SleepInhibitor {
  public:
    void hold(Lock lock, const Reason& reason) override {
        calls.push_back("hold " + nameOf(lock));
        reasons.push_back(reason.why);
        flag(lock) = true;
    }
    void release(Lock lock) override {
        calls.push_back("release " + nameOf(lock));
        flag(lock) = false;
    }
    void watchResume(bool watch) override { watching = watch; }
    void watchLid(bool watch) override {
        if (watch && !watchingLid) {
            watchingLid = true;
            if (onLidChanged)
                onLidChanged(lidShut);
        }
        watchingLid = watch;
    }
    // The computer comes back from a suspend.
    void resume() {
        if (watching && onResume)
            onResume();
    }
    // The user shuts or opens the lid.
    void setLid(bool shut) {
        const bool changed = shut != lidShut;
        lidShut = shut;
        if (changed && watchingLid && onLidChanged)
            onLidChanged(shut);
    }

    static std::string nameOf(Lock lock) {
        switch (lock) {
        case Lock::SleepAndIdle:
            return "sleep:idle";
        case Lock::Sleep:
            return "sleep";
        case Lock::LidSwitch:
            return "handle-lid-switch";
        }
        return "?";
    }

    std::vector<std::string> calls;
    std::vector<std::string> reasons;
    bool held = false;
    bool heldForWakeUp = false;
    bool heldForLid = false;
    bool watching = false;
    bool watchingLid = false;
    bool lidShut = false;

  private:
    bool& flag(Lock lock) {
        return lock == Lock::SleepAndIdle ? held : lock == Lock::Sleep ? heldForWakeUp : heldForLid;
    }
};

} // namespace testing_support
