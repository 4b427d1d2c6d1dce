/*
 * Tests the ChooseSound button. Each click sends a request to the harness's fake file dialog,
 * which records the request and returns its answer; an empty answer stands for cancel. A chosen
 * path becomes SoundLbl's caption at once, the next ring plays it, and closing the form saves it
 * to the settings. A ring already under way keeps the sound it started with.
 */
#include "MainFormHarness.h"

#include "platform/forms/Label.h"
#include "settings/Settings.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::MainFormHarness;

namespace {

// The sound a start without a saved choice shows and plays.
const std::string chord = app::DefaultSoundName;

} // namespace

TEST(SoundChoice, AsksForOneWaveFileStartingFromThePresentSound) {
    MainFormHarness h;
    h.writeSettings("[START-UP]\r\nSoundFile=/home/user/Sounds/bell.wav\r\n");
    h.start();
    h.fileDialog.answer = "/home/user/Sounds/gong.wav";
    h.click("ChooseSound");
    // With no answer set, the fake dialog reports a cancel.
    h.fileDialog.answer.reset();
    h.click("ChooseSound");

    ASSERT_EQ(h.fileDialog.requests.size(), 2u);
    for (const platform::OpenFileRequest& request : h.fileDialog.requests) {
        EXPECT_EQ(request.title, "Which Sound?");
        EXPECT_EQ(request.owner.window(), h.window().widget()) << "the dialog belongs to the clock's window";
        EXPECT_EQ(request.filterDescription, "Wave files");
        // The filter lists three spellings of the extension.
        EXPECT_EQ(request.patterns, (std::vector<std::string>{"*.wav", "*.WAV", "*.Wav"}));
    }
    // The first request starts from the settings' path; the second starts from the answer to the
    // first.
    EXPECT_EQ(h.fileDialog.requests[0].fileName, "/home/user/Sounds/bell.wav")
        << "the path from the settings";
    EXPECT_EQ(h.fileDialog.requests[1].fileName, "/home/user/Sounds/gong.wav") << "the path chosen before";
}

TEST(SoundChoice, TheChosenPathShowsAtOnceAndIsWhatTheNextRingPlays) {
    const std::vector<std::string> chosen = {
        "/home/user/Sounds/gong.wav",
        "/home/zoë/Klänge/wake me up.wav", // spaces and non-ASCII letters reach the label unchanged
        "/home/user/notes.txt",            // any existing file is accepted; ringing decides what it plays
    };
    for (const std::string& path : chosen) {
        SCOPED_TRACE(path);
        MainFormHarness h;
        h.start();
        h.fileDialog.answer = path;
        h.click("ChooseSound");
        EXPECT_EQ(h.caption("SoundLbl"), path);
        EXPECT_EQ(h.window().control<platform::Label>("SoundLbl").widget()->text(),
                  QString::fromStdString(path));
        EXPECT_TRUE(h.sound.calls.empty()) << "choosing plays nothing";
        h.click("asdgf");
        EXPECT_EQ(h.sound.playing, path);
        h.click("Command1");
        h.form().close();
        // The search text ends with a space right after the path, so a saved path that only begins
        // with the chosen one does not match.
        EXPECT_NE(h.readSettings().find("SoundFile=" + path + " "), std::string::npos)
            << "the choice is saved at close";
    }
}

TEST(SoundChoice, CancelLeavesTheSoundPathAsItWas) {
    MainFormHarness h;
    h.start();
    h.fileDialog.answer = "/home/user/Sounds/gong.wav";
    h.click("ChooseSound");
    h.fileDialog.answer.reset();
    h.click("ChooseSound");
    EXPECT_EQ(h.caption("SoundLbl"), "/home/user/Sounds/gong.wav");
    EXPECT_TRUE(h.sound.calls.empty());

    MainFormHarness fresh;
    fresh.start();
    fresh.click("ChooseSound");
    ASSERT_EQ(fresh.fileDialog.requests.size(), 1u);
    // Cancelling at a fresh start keeps the default sound for both the caption and the next ring.
    EXPECT_EQ(fresh.caption("SoundLbl"), chord);
    fresh.click("asdgf");
    EXPECT_EQ(fresh.sound.playing, chord);
}

TEST(SoundChoice, ASoundChosenWhileRingingTakesEffectAtTheNextRing) {
    MainFormHarness h;
    h.start();
    h.click("asdgf");
    h.time.advance(700);
    h.fileDialog.answer = "/home/user/Sounds/gong.wav";
    h.click("ChooseSound");
    EXPECT_EQ(h.caption("SoundLbl"), "/home/user/Sounds/gong.wav");
    EXPECT_EQ(h.sound.playing, chord) << "the ringing keeps the sound it started with";
    EXPECT_TRUE(h.form().ringing());
    h.time.advance(2000);
    // After two more seconds still only one play is recorded, so the new choice does not restart
    // the ringing.
    EXPECT_EQ(h.sound.calls, (std::vector<std::string>{"play " + chord}));

    h.click("Command1");
    h.click("asdgf");
    EXPECT_EQ(h.sound.calls,
              (std::vector<std::string>{"play " + chord, "stop", "play /home/user/Sounds/gong.wav"}));
    EXPECT_EQ(h.sound.playing, "/home/user/Sounds/gong.wav");
}
