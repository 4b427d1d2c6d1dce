#include "platform/services/QtFileDialog.h"
#include "VirtualScheduler.h"
#include "platform/forms/Form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

using namespace platform;

namespace {

FormSpec ownerDesign() {
    FormSpec design;
    design.caption = "Owner";
    design.clientWidth = 6000;
    design.clientHeight = 4000;
    design.stayOnTop = true;
    return design;
}

// The dialog the program would show for the sound: the same title and filter as the clock asks for.
OpenFileRequest soundRequest(platform::DialogOwner owner, const std::string& fileName) {
    OpenFileRequest request;
    request.title = "Which Sound?";
    request.owner = owner;
    request.filterDescription = "Wave files";
    request.patterns = {"*.wav", "*.WAV", "*.Wav"};
    request.fileName = fileName;
    return request;
}

// Runs showOpen on a real dialog. Once the dialog is up and modal, `inspect` looks at it and may accept
// it; a dialog still open after that is cancelled, so that a failed look cannot leave the test waiting.
std::optional<std::string> showAndInspect(const OpenFileRequest& request,
                                          const std::function<void(QFileDialog&)>& inspect) {
    bool seen = false;
    QTimer driver;
    driver.setInterval(10);
    int looks = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Five seconds without a dialog: give up; the test then fails on `seen`.
            if (++looks > 500)
                driver.stop();
            return;
        }
        driver.stop();
        seen = true;
        inspect(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    driver.start();
    std::optional<std::string> chosen = QtFileDialog().showOpen(request);
    EXPECT_TRUE(seen) << "no modal file dialog came up";
    return chosen;
}

QString nameField(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    return edit ? edit->text() : QStringLiteral("<no name field>");
}

// The names the list shows in the folder it shows, leaving out folders and names shown greyed out.
std::set<std::string> listedFiles(QFileDialog& dialog) {
    std::set<std::string> names;
    auto* list = dialog.findChild<QListView*>("listView");
    if (!list || !list->model())
        return names;
    const QAbstractItemModel& model = *list->model();
    const QModelIndex folder = list->rootIndex();
    const QDir shown = dialog.directory();
    for (int row = 0; row < model.rowCount(folder); ++row) {
        const QModelIndex item = model.index(row, 0, folder);
        const QString name = item.data().toString();
        if ((model.flags(item) & Qt::ItemIsEnabled) && QFileInfo(shown.filePath(name)).isFile())
            names.insert(name.toStdString());
    }
    return names;
}

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Qt's file dialog keeps the folders it visited and its layout in the user's QtProject.conf, reads them
// when it opens and writes them when it goes. The tests keep that file in a folder of their own, so that
// they neither depend on the user's file nor change it.
class QtFileDialogTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_settings = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_settings->path());
    }
    static void TearDownTestSuite() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        delete s_settings;
        s_settings = nullptr;
    }

  private:
    static inline QTemporaryDir* s_settings = nullptr;
};

} // namespace

TEST_F(QtFileDialogTest, BelongsToTheOwnersWindowSoTheDesktopStacksItAboveIt) {
    VirtualScheduler scheduler;
    Form owner(ownerDesign(), scheduler);
    owner.show();
    showAndInspect(soundRequest(owner.dialogOwner(), ""), [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Which Sound?");
        EXPECT_EQ(dialog.parentWidget(), owner.widget());
        // What the window manager is told (WM_TRANSIENT_FOR on X11).
        ASSERT_NE(dialog.windowHandle(), nullptr);
        EXPECT_EQ(dialog.windowHandle()->transientParent(), owner.widget()->windowHandle());
    });
}

TEST_F(QtFileDialogTest, TheNameFieldShowsThePresentNameWhetherOrNotTheFileIsThere) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    touch(folder.filePath("Chime.wav"));
    const std::string missingFolder = folder.filePath("gone/away/Bell.wav").toStdString();
    struct Case {
        std::string what;
        std::string present;
        QString nameField;
        QString folder;
    };
    const Case cases[] = {
        {"an existing file", folder.filePath("Chime.wav").toStdString(), "Chime.wav", folder.path()},
        {"a missing file in an existing folder", folder.filePath("Missing.wav").toStdString(), "Missing.wav",
         folder.path()},
        // Inside the folder the dialog showed last, where it starts: the name must still be whole.
        {"a missing folder", missingFolder, QString::fromStdString(missingFolder), {}},
        // The name the clock starts with names a folder of another system altogether.
        {"the default name", "C:\\Windows\\Media\\Chord.wav", "C:\\Windows\\Media\\Chord.wav", {}},
    };
    VirtualScheduler scheduler;
    Form owner(ownerDesign(), scheduler);
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showAndInspect(soundRequest(owner.dialogOwner(), c.present), [&](QFileDialog& dialog) {
            EXPECT_EQ(nameField(dialog).toStdString(), c.nameField.toStdString());
            if (!c.folder.isEmpty()) {
                EXPECT_EQ(dialog.directory().absolutePath(), QDir(c.folder).absolutePath());
            }
        });
    }
}

TEST_F(QtFileDialogTest, ListsWaveFilesInEverySpellingOfTheirEndingAndNothingElse) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.wav", "b.WAV", "c.Wav", "d.txt", "e.wave"})
        touch(folder.filePath(name));
    const std::set<std::string> wanted{"a.wav", "b.WAV", "c.Wav"};
    VirtualScheduler scheduler;
    Form owner(ownerDesign(), scheduler);
    owner.show();
    showAndInspect(
        soundRequest(owner.dialogOwner(), folder.filePath("a.wav").toStdString()), [&](QFileDialog& dialog) {
            // The folder is read on a thread of its own; wait for it, a bounded time.
            const bool loaded = QTest::qWaitFor([&] { return listedFiles(dialog) == wanted; }, 5000);
            const std::set<std::string> listed = listedFiles(dialog);
            EXPECT_TRUE(loaded) << "listed: " << testing::PrintToString(listed);
            // Qt's own list matches without regard to case, but the desktop's dialogs (GTK, the portal) take
            // the patterns as written: each spelling must be offered.
            EXPECT_EQ(dialog.nameFilters().join(" | ").toStdString(), "Wave files (*.wav *.WAV *.Wav)");
        });
}

TEST_F(QtFileDialogTest, AcceptGivesTheWholePathOfTheChosenFileAndCancelGivesNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    touch(folder.filePath("Old.wav"));
    touch(folder.filePath("tone.WAV"));
    VirtualScheduler scheduler;
    Form owner(ownerDesign(), scheduler);
    owner.show();
    const OpenFileRequest request =
        soundRequest(owner.dialogOwner(), folder.filePath("Old.wav").toStdString());

    const std::optional<std::string> chosen = showAndInspect(request, [](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // The user types over the present name and presses Enter; the dialog follows typing only into the
        // field that has the focus.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "tone.WAV");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, folder.filePath("tone.WAV").toStdString());

    EXPECT_EQ(showAndInspect(request, [](QFileDialog&) {}), std::nullopt) << "Cancel";
}
