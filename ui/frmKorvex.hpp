// The main window: shows the display record of a search and passes the
// search box's keys and changes, the link labels' mouse events and the menu
// commands to the engine and the desktop services, whose window operations
// it carries out. It holds no logic of its own.
#pragma once

#include <QCursor>
#include <QMainWindow>
#include <memory>
#include <vector>

#include "desktop/desktop_services.hpp"
#include "engine/contact_links.hpp"
#include "engine/form.hpp"
#include "online/update_check.hpp"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace korvex {

class FrameBox;
class SearchBox;

// The window's font: "MS Sans Serif" 8.25 pt where it is installed,
// otherwise the default sans-serif at 8.25 pt.
QFont KorvexFont();

class frmKorvex : public QMainWindow, private FormWindow {
    Q_OBJECT

public:
    // Loading: the window takes its position and caption from Initialisatie
    // before it is first shown. editor and places serve the export and the
    // settings file.
    frmKorvex(Form& form, TextEditor& editor, FilePlaces places, QWidget* parent = nullptr);
    ~frmKorvex() override;

    // Menu entries, left to right, for the commands to connect to.
    QAction* mnuSluiten = nullptr;
    QAction* mnuKladblok = nullptr;
    QMenu* mnuWeb = nullptr;
    QAction* mnuEZAT = nullptr;
    QAction* mnuKADOLTHome = nullptr;
    QAction* mnuMERVIK = nullptr;
    QAction* mnuVeron = nullptr;
    QAction* mnuVRZA = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpNieuws = nullptr;
    QAction* mnuHelpOver = nullptr;
    QAction* mnuHelpUpdate = nullptr;

    // Adds a menu behind the others but before Help, which stays last,
    // made as the window's own menus are:
    // its caption with an access key, read out without the '&', and the
    // keys given back to the search box when it closes without a choice.
    QMenu* addMenu(const QString& caption, const char* name);

    // What fetches and saves the file that the update check offers; until
    // one is given, accepting the offer reports that the download cannot be
    // made. It must outlive the window.
    void setFileDownload(FileDownload& download) { fileDownload_ = &download; }

    // The window-wide pointer: the hand (from the picture in Image1) or the
    // default pointer.
    bool handPointerShown() const { return handPointer_; }
    const QCursor& handCursor() const { return handCursor_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildControls();
    void bind();
    void connectCommands();
    void keepOnAScreen();
    void showSearchBoxText(const Text& text);
    void searchBoxEdited(const QString& text);
    void showPhoneColor(ForeColor color);
    void setHandPointer();
    void setDefaultPointer();
    void linkMouseEvent(ContactLink link, QLabel* label, QEvent* event);
    void buildValueMenu();
    void showValueMenu(const QLabel* label, const QPoint& at);

    // The window operations of the desktop services.
    double Left() const override;
    void SetLeft(double twips) override;
    double Top() const override;
    void SetTop(double twips) override;
    bool isMinimised() const override;
    void restoreNormal() override;
    void SetCaption(const Text& caption) override;
    void Unload() override;
    void unloadOtherWindows() override;

    Form& form_;
    Desktop desktop_;
    NoFileDownload noFileDownload_;
    FileDownload* fileDownload_ = &noFileDownload_;
    // What the window shows of the record: let go of with the window, before
    // its controls go.
    std::vector<Subscription> shown_;

    QWidget* client_ = nullptr;
    FrameBox* Frame1 = nullptr;
    FrameBox* Frame2 = nullptr;
    FrameBox* Frame3 = nullptr;
    FrameBox* Frame4 = nullptr;
    FrameBox* Frame5 = nullptr;
    QLabel* lblRoepnaam2 = nullptr;
    QLabel* lblMachtiging2 = nullptr;
    QLabel* lblBeginMachtiging2 = nullptr;
    QLabel* lblEindeMachtiging2 = nullptr;
    QLabel* lblVoornaam2 = nullptr;
    QLabel* lblEmail2 = nullptr;
    QLabel* lblHomepage2 = nullptr;
    QLabel* lblAX252 = nullptr;
    QLabel* lblNaam2 = nullptr;
    QLabel* lblAdres2 = nullptr;
    QLabel* lblWoonplaats2 = nullptr;
    QLabel* lblLand2 = nullptr;
    QLabel* lblTelefoon2 = nullptr;
    QLabel* lblRegio2 = nullptr;
    QLabel* lblVoortgangIndicator = nullptr;
    QLabel* lblVoortgang = nullptr;
    SearchBox* txtZoekRoepnaam = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QLabel* Image1 = nullptr;

    // The context menu of the value labels: "Kopiëren" (the value
    // right-clicked) and "Alles kopiëren" (the record as text).
    QMenu* valueMenu_ = nullptr;
    QAction* copyValue_ = nullptr;
    QAction* copyAll_ = nullptr;

    QCursor handCursor_;
    bool handPointer_ = false;
    QLabel* pressedLink_ = nullptr;
    bool closeDeferred_ = false;
    // Whether the window was placed with the frame the window manager gave
    // it, and where its frame was placed before it was shown.
    bool framePlaced_ = false;
    QPoint placedAt_;
};

}  // namespace korvex
