#include "MainFormHarness.h"

#include "platform/forms/Button.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

// A press of the mouse on a control as the window system delivers it, through the control's window, where
// a modal dialog elsewhere blocks it.
void pressAsTheUser(QWidget* control) {
    QWidget* window = control->window();
    ASSERT_NE(window->windowHandle(), nullptr);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}

// The dialogs the window opens, each stood for by a real modal dialog of the same kind: the services behind
// them are Qt's own, whose caller goes on once the dialog is closed.
struct Dialog {
    const char* name;
    const char* button;
    std::function<std::unique_ptr<QDialog>(MainFormHarness&)> open;
    std::function<void(MainFormHarness&, std::function<void()>)> whileOpen;
};

// The ways a ring comes while the user has a dialog open.
struct RingSource {
    const char* name;
    std::function<void(MainFormHarness&)> prepare;
    std::function<void(MainFormHarness&)> ring;
};

} // namespace

// Whatever dialog is open, a ring reaches the user: the dialog closes as if cancelled, the window blinks,
// and a press on Stop, delivered as the window system delivers it, ends the ring.
TEST(RingOverDialog, TheDialogClosesAndStopEndsTheRing) {
    const Dialog dialogs[] = {
        {"the About box", "Command4",
         [](MainFormHarness&) -> std::unique_ptr<QDialog> {
             return std::make_unique<QMessageBox>(QMessageBox::Information, "Zorvo's Alarm Clock", "About",
                                                  QMessageBox::Ok);
         },
         [](MainFormHarness& h, std::function<void()> during) {
             h.messageBox.whileOpen = std::move(during);
         }},
        {"the sound choice dialog", "ChooseSound",
         [](MainFormHarness& h) -> std::unique_ptr<QDialog> {
             auto dialog = std::make_unique<QFileDialog>(h.window().widget(), "Which Sound?");
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             return dialog;
         },
         [](MainFormHarness& h, std::function<void()> during) {
             h.fileDialog.whileOpen = std::move(during);
         }},
    };
    const RingSource sources[] = {
        {"a second start's command-line text", [](MainFormHarness&) {},
         [](MainFormHarness& h) { h.form().ring(); }},
        {"the countdown's end",
         [](MainFormHarness& h) {
             h.setText("StopTimeTxt", "2");
             h.click("Command2");
         },
         [](MainFormHarness& h) { h.time.advance(2500); }},
        {"the alarm moment",
         [](MainFormHarness& h) {
             h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 1, 0));
             h.setAlarmOn(1);
         },
         [](MainFormHarness& h) { h.time.advance(62000); }},
    };
    for (const Dialog& dialog : dialogs) {
        for (const RingSource& source : sources) {
            SCOPED_TRACE(std::string(source.name) + " while " + dialog.name + " is open");
            MainFormHarness h;
            h.start();
            source.prepare(h);
            const std::string soundBefore = h.caption("SoundLbl");
            bool ran = false;
            dialog.whileOpen(h, [&] {
                ran = true;
                const std::unique_ptr<QDialog> open = dialog.open(h);
                open->setWindowModality(Qt::ApplicationModal);
                open->show();
                ASSERT_TRUE(open->isVisible());
                source.ring(h);
                ASSERT_TRUE(h.form().ringing());
                EXPECT_FALSE(open->isVisible()) << "the dialog stays open over the ring";
                EXPECT_EQ(open->result(), QDialog::Rejected);
                // The blink shows the window within half a second; the user presses Stop there.
                for (int step = 0; step < 10 && !h.window().visible(); ++step)
                    h.time.advance(100);
                ASSERT_TRUE(h.window().visible());
                pressAsTheUser(h.window().control<platform::Button>("Command1").widget());
                EXPECT_FALSE(h.form().ringing()) << "Stop did nothing";
                EXPECT_FALSE(h.sound.playing);
            });
            h.click(dialog.button);
            ASSERT_TRUE(ran);
            h.time.advance(2000);
            EXPECT_TRUE(h.window().visible());
            EXPECT_FALSE(h.form().ringing());
            EXPECT_EQ(h.caption("SoundLbl"), soundBefore);
        }
    }
}
