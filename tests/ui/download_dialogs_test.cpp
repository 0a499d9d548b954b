// The save dialog and the progress box of an update download, shown for
// real: a name chosen by the server is shown as plain text and never names
// another directory.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <filesystem>
#include <fstream>
#include <functional>

#include "codec/windows1252.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_directory.hpp"
#include "tests/ui/qt_window.hpp"
#include "ui/qt_download_dialogs.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::AnswerTheBox;
using testing::RunUntil;
using testing::ShownBox;

// Opens the real progress box and save dialog of QtDownloadDialogs and inspects them while they
// are up. The save dialog blocks its caller, so WhenShown is armed first: a timer waits for the
// dialog to become the active modal widget, then reads and closes it from inside the dialog's own
// event loop. The SaveDialog fixture points the home at a temporary directory, so suggestions and
// existing files stay within it. Names go in as Windows-1252 and come back as one UTF-8 file name;
// in this one the two slashes of the closing tags must become underscores.
const char* const kMarkupName = "<h1><font color=red>Virus gevonden!</font></h1>.zip";
// That name as a file name: what the download hands over for it.
const char* const kMarkupFileName = "<h1><font color=red>Virus gevonden!<_font><_h1>.zip";

// Runs act on the modal widget of type T once it is up (once only).
template <class T>
void WhenShown(std::function<void(T&)> act) {
    // Call this before opening the dialog: the timer needs the dialog's event loop to tick. It has
    // no parent and frees itself, either after act or when it gives up.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Shared because the lambda is const and cannot change a counter held by value.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act = std::move(act)] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget == nullptr) {
            // Gives up after about 300 ticks of 10 milliseconds, three seconds, so that a dialog
            // that never appears does not leave the timer polling during later tests.
            if (++*tries > 300) poll->deleteLater();
            return;
        }
        // deleteLater only marks the timer; it is destroyed back in the event loop. The lambda,
        // and act inside it, therefore stay alive through the call below.
        poll->deleteLater();
        act(*widget);
    });
    poll->start();
}

TEST(ProgressBox, ShowsANameOfMarkupAsPlainText) {
    QtDownloadDialogs boxes;
    const auto progress = boxes.openProgress(kMarkupName, [] {});
    progress->show(100, 1000);
    QProgressDialog* dialog = nullptr;
    // The progress handle does not give access to its widget, so the dialog is looked up by object
    // name among the top-level windows.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "voortgangUpdate") dialog = qobject_cast<QProgressDialog*>(widget);
    }
    ASSERT_NE(dialog, nullptr);
    auto* label = dialog->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QString(kMarkupName) + " ophalen\n100 van 1000 bytes");
    // Read as markup, the name would be a large heading.
    QLabel asMarkup;
    asMarkup.setTextFormat(Qt::RichText);
    asMarkup.setText(label->text());
    // The same text laid out as rich text is the yardstick: a heading has larger letters, so a
    // label that read the markup would not be lower than it. The next check bounds the height by
    // itself: two lines of text, with one line to spare for margins.
    EXPECT_LT(label->sizeHint().height(), asMarkup.sizeHint().height());
    EXPECT_LE(label->sizeHint().height(), 3 * label->fontMetrics().lineSpacing());
}

// A home with a download directory of its own.
class SaveDialog : public ::testing::Test {
protected:
    SaveDialog() {
        environment.set("HOME", home.path().string());
        // Qt looks in this directory for the user's own choice of download directory. The
        // temporary one holds none, so Qt falls back on Downloads under the home.
        environment.set("XDG_CONFIG_HOME", (home.path() / ".config").string());
        fs::create_directories(downloads);
    }

    // Shows the dialog for name; reports what it suggested and accepts it.
    std::optional<fs::path> askAndAccept(const Text& name) {
        WhenShown<QFileDialog>([this](QFileDialog& dialog) {
            // Both values are read before accept(), while the dialog still shows what it suggested
            // and not a result.
            shownDirectory = dialog.directory().absolutePath();
            // The field belongs to Qt's own file dialog. A native dialog has no such child;
            // suggested would then stay empty and the name checks would fail.
            if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) suggested = edit->text();
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs.
            static_cast<QDialog&>(dialog).accept();  // as the Save button does
        });
        return boxes.askSavePath(name);
    }

    testing::TempDirectory home;
    testing::ScopedEnvironment environment;
    // Initialised from home, so home has to stay declared above it: members are initialised in the
    // order of their declaration.
    const fs::path downloads = home.path() / "Downloads";
    QtDownloadDialogs boxes;
    QString shownDirectory;
    QString suggested;
};

struct SuggestedName {
    const char* name;
    Text fileName;  // as the download hands it over
    const char* shown;
};

void PrintTo(const SuggestedName& s, std::ostream* os) { *os << s.name; }

// SaveDialog already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SuggestedNames : public SaveDialog, public ::testing::WithParamInterface<SuggestedName> {};

TEST_P(SuggestedNames, StayInTheDownloadDirectory) {
    const auto path = askAndAccept(GetParam().fileName);
    EXPECT_EQ(shownDirectory, QString::fromStdString(downloads.string()));
    EXPECT_EQ(suggested, QString::fromUtf8(GetParam().shown));
    ASSERT_TRUE(path.has_value());
    // The heart of the test: whatever the name contained, the accepted path lies directly in the
    // download directory.
    EXPECT_EQ(path->parent_path(), downloads);
    EXPECT_EQ(path->filename().string(), GetParam().shown);
}

// Slashes become underscores, so "../../.bashrc" turns into the single name ".._.._.bashrc". A
// bare ".." has no slash to replace and still names a directory, so a fixed name takes its place.
// A leading "~" is replaced because Qt's file dialog expands it to a home directory. The byte E9
// becomes the two UTF-8 bytes of é.
INSTANTIATE_TEST_SUITE_P(Names, SuggestedNames,
                         ::testing::Values(SuggestedName{"Archive", "korvex-1.0.23.tar.gz", "korvex-1.0.23.tar.gz"},
                                           SuggestedName{"Markup", kMarkupFileName, kMarkupFileName},
                                           SuggestedName{"MarkupWithSlashes", kMarkupName, kMarkupFileName},
                                           SuggestedName{"Windows1252", "caf\xE9.zip", "café.zip"},
                                           SuggestedName{"Slashes", "../../.bashrc", ".._.._.bashrc"},
                                           SuggestedName{"AbsolutePath", "/etc/passwd", "_etc_passwd"},
                                           SuggestedName{"UpOneDirectory", "..", "korvex-update"},
                                           SuggestedName{"HomeDirectory", "~root", "_root"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveDialog, AsksBeforeReplacingAFileAndShowsItsNameAsPlainText) {
    // The temporary stream closes at the end of the statement, so the file exists with one byte
    // before the dialog looks for it.
    std::ofstream(downloads / kMarkupFileName).put('x');
    ShownBox question;
    // Two watchers wait at once: this one for the question, and the one inside askAndAccept for
    // the file dialog that comes before it.
    AnswerTheBox(question, "Ja");
    const auto path = askAndAccept(kMarkupName);
    EXPECT_EQ(question.text, QString(kMarkupFileName) + " bestaat al.\nWil je het vervangen?");
    EXPECT_EQ(question.format, Qt::PlainText);
    EXPECT_EQ(question.title, "Update opslaan als");
    question.buttons.sort();
    EXPECT_EQ(question.buttons, QStringList({"Ja", "Nee"}));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, downloads / kMarkupFileName);
}

TEST_F(SaveDialog, NoToReplacingShowsTheDialogAgain) {
    std::ofstream(downloads / "korvex-1.0.23.tar.gz").put('x');
    ShownBox question;
    AnswerTheBox(question, "Nee");
    int shown = 0;
    // A watcher acts once, so the second showing needs one of its own. Capturing by reference is
    // possible because askSavePath blocks until the dialog is done, which keeps shown alive.
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        ++shown;
        static_cast<QDialog&>(dialog).accept();
        // Shown again after the No: cancelled this time.
        WhenShown<QFileDialog>([&](QFileDialog& again) {
            ++shown;
            again.reject();
        });
    });
    // Cancelling the second showing yields no path; the name refused with No must not come back as
    // the result.
    EXPECT_FALSE(boxes.askSavePath("korvex-1.0.23.tar.gz").has_value());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(question.buttons.size(), 2);
}

}  // namespace
}  // namespace korvex
