#include "ui/frmKorvex.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "codec/windows1252.hpp"
#include "desktop/record_copy.hpp"
#include "engine/chain.hpp"
#include "online/news.hpp"
#include "ui/box_watch.hpp"
#include "ui/korvex_icon.hpp"
#include "ui/qt_event_loop.hpp"
#include "ui/screen_place.hpp"
#include "ui/ui_parts.hpp"

// Qt resources compiled into a static library are registered by name.
static void InitKorvexResources() { Q_INIT_RESOURCE(korvex); }

namespace korvex {

namespace {

// Layout units: 15 twips are one pixel; a length in twips is shown as the
// nearest number of pixels.
constexpr double kTwipsPerPixel = 15;
int Px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
QRect Twips(int left, int top, int width, int height) { return QRect(Px(left), Px(top), Px(width), Px(height)); }

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kDarkTeal(0, 64, 64);

// The size of an empty self-sizing label: a few pixels wide, one line high.
const QSize kEmptyAutoSize(Px(45), Px(195));

enum class Back { Opaque, Transparent };
enum class Sizing { Fixed, ToCaption };

struct LabelLook {
    Back back = Back::Opaque;
    Sizing sizing = Sizing::Fixed;
};

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The room a label has to the right: its own width, or for a label that
// sizes itself up to the inner edge of its frame.
int Room(const QLabel* label) {
    if (!label->property("sizesToCaption").toBool()) return label->width();
    return label->parentWidget()->width() - 2 - label->x();
}

void SizeToCaption(QLabel* label) {
    if (label->text().isEmpty()) {
        label->resize(kEmptyAutoSize);
        return;
    }
    const QFontMetrics metrics(label->font());
    label->resize(metrics.horizontalAdvance(label->text()) + 1, metrics.height());
}

// Shows a caption. A one-line caption wider than its room is drawn in a
// narrower stretch of the label's font, so that it still shows whole.
void ShowCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    if (!label->wordWrap()) {
        label->setFont(FittingFont(label->property("baseFont").value<QFont>(), caption, Room(label) - 1));
    }
    if (label->property("sizesToCaption").toBool()) SizeToCaption(label);
}

// A link's tool tip names the call sign, which may come from the web: it is
// shown as plain text, never read as markup.
void ShowPlainToolTip(QWidget* widget, const QHelpEvent& event) {
    const QString tip = widget->toolTip();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event.globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap), widget);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& caption,
                  LabelLook look = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // scraped values are never markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(0);
    label->setIndent(0);
    label->setAutoFillBackground(look.back == Back::Opaque);
    label->setGeometry(geometry);
    label->setProperty("sizesToCaption", look.sizing == Sizing::ToCaption);
    // A label tall enough for two lines wraps its caption at word
    // boundaries; a one-line label cuts it off at its right edge.
    const QFontMetrics metrics(label->font());
    label->setWordWrap(look.sizing == Sizing::Fixed && geometry.height() >= 2 * metrics.lineSpacing());
    label->setProperty("baseFont", label->font());
    ShowCaption(label, caption);
    return label;
}

}  // namespace

QFont KorvexFont() {
    // The font database lists every family it knows for this: asked once.
    static const bool kMsSansSerifInstalled = QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"));
    QFont font;
    if (kMsSansSerifInstalled) {
        font.setFamilies({QStringLiteral("MS Sans Serif")});
    } else {
        font.setFamilies({QStringLiteral("Sans Serif")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

frmKorvex::frmKorvex(Form& form, TextEditor& editor, FilePlaces places, QWidget* parent)
    : QMainWindow(parent), form_(form), desktop_{form, *this, editor, std::move(places), {}} {
    InitKorvexResources();
    setObjectName(QStringLiteral("frmKorvex"));
    setWindowTitle(QStringLiteral("Korvex"));
    setWindowIcon(KorvexIcon());
    // Fixed single border: close and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(KorvexFont());

    buildMenu();
    buildControls();
    bind();
    connectCommands();
    // The time a box stands before the user does not count against the
    // search's deadline.
    new ModalBoxWatch(form_.budget, this);

    const QSize client = client_->size();
    setFixedSize(client.width(), menuBar()->sizeHint().height() + client.height());
    move(Px(8400), Px(1695));

    // The search box has the focus when the window is first shown.
    txtZoekRoepnaam->setFocus(Qt::OtherFocusReason);

    // Loading, step 2 (step 1 took the hand picture into Image1): the stored
    // position and the version caption.
    RunHandler([&] { Initialisatie(desktop_); });
    keepOnAScreen();
    placedAt_ = pos();
}

void frmKorvex::keepOnAScreen() {
    // A position stored on a larger or another monitor, or at another
    // scale, may leave part of the window (its search box, its menu bar) off
    // the screens: it is moved the least distance that shows it whole. What
    // korvex.ini holds is left to the close, which stores the real position.
    const QPoint at = PlaceOnAScreen(QRect(pos(), frameGeometry().size()), DesktopScreens());
    if (at != pos()) move(at);
}

bool frmKorvex::event(QEvent* event) {
    // The window manager's frame is known only once the window is mapped:
    // the window is then placed again with its whole frame, title bar
    // included. A resize before that (the follow state line shown at start)
    // makes some window managers put the inside of the window where its
    // frame was to go: the frame goes back to the place it was given.
    const QEvent::Type type = event->type();
    if (!framePlaced_ && isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        frameGeometry().size() != size()) {
        framePlaced_ = true;
        if (pos() != placedAt_) move(placedAt_);
        keepOnAScreen();
    }
    return QMainWindow::event(event);
}

frmKorvex::~frmKorvex() = default;

void frmKorvex::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // The window's pointer does not apply over its menu bar.
    bar->setCursor(Qt::ArrowCursor);

    // Each caption carries its access key ('&' before the letter, unique
    // within its menu): Alt and the letter opens a menu or runs a command
    // of the bar, the letter alone an entry of an open menu. The captions
    // shown, and read out by assistive technology, are without the '&'.
    auto entry = [](QAction* action, const char* name) {
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts({});
        return action;
    };
    mnuSluiten = entry(bar->addAction(QStringLiteral("&Sluiten")), "mnuSluiten");
    mnuSluiten->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuKladblok = entry(bar->addAction(QStringLiteral("&Kladblok")), "mnuKladblok");
    mnuKladblok->setEnabled(false);

    mnuWeb = addMenu(QStringLiteral("&Web"), "mnuWeb");
    mnuEZAT = entry(mnuWeb->addAction(QStringLiteral("&EZ/AT")), "mnuEZAT");
    mnuKADOLTHome = entry(mnuWeb->addAction(QStringLiteral("&KADOLT")), "mnuKADOLTHome");
    mnuMERVIK = entry(mnuWeb->addAction(QStringLiteral("&MERVIK")), "mnuMERVIK");
    mnuVeron = entry(mnuWeb->addAction(QStringLiteral("&VERON")), "mnuVeron");
    mnuVRZA = entry(mnuWeb->addAction(QStringLiteral("V&RZA")), "mnuVRZA");

    mnuHelp = addMenu(QStringLiteral("&Help"), "mnuHelp");
    mnuHelpNieuws = entry(mnuHelp->addAction(QStringLiteral("&Nieuws")), "mnuHelpNieuws");
    mnuHelpOver = entry(mnuHelp->addAction(QStringLiteral("&Over")), "mnuHelpOver");
    mnuHelpUpdate = entry(mnuHelp->addAction(QStringLiteral("&Update")), "mnuHelpUpdate");
}

QMenu* frmKorvex::addMenu(const QString& caption, const char* name) {
    // Help stays the last menu of the bar, as in every desktop program: a
    // menu added later stands before it.
    QMenu* m = mnuHelp != nullptr ? new QMenu(caption, menuBar()) : menuBar()->addMenu(caption);
    if (mnuHelp != nullptr) menuBar()->insertMenu(mnuHelp->menuAction(), m);
    m->setObjectName(QString::fromLatin1(name));
    m->setAccessibleName(m->menuAction()->iconText());
    // A menu closed without a choice (Escape, a click elsewhere) leaves the
    // menu bar holding the keyboard: the keys typed next belong in the
    // search box again.
    connect(m, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (menuBar()->hasFocus() && QApplication::activePopupWidget() == nullptr) {
                txtZoekRoepnaam->setFocus(Qt::MenuBarFocusReason);
            }
        });
    });
    return m;
}

void frmKorvex::connectCommands() {
    const std::pair<QAction*, void (*)(Desktop&)> commands[] = {
        {mnuSluiten, mnuSluiten_Click}, {mnuKladblok, mnuKladblok_Click},
        {mnuEZAT, mnuEZAT_Click},       {mnuKADOLTHome, mnuKADOLTHome_Click},
        {mnuMERVIK, mnuMERVIK_Click},   {mnuVeron, mnuVeron_Click},
        {mnuVRZA, mnuVRZA_Click},       {mnuHelpOver, mnuHelpOver_Click},
    };
    for (const auto& [action, command] : commands) {
        connect(action, &QAction::triggered, this,
                [this, command = command] { RunHandler([&] { command(desktop_); }); });
    }
    connect(mnuHelpNieuws, &QAction::triggered, this, [this] { RunHandler([this] { mnuHelpNieuws_Click(form_); }); });
    connect(mnuHelpUpdate, &QAction::triggered, this,
            [this] { RunHandler([this] { mnuHelpUpdate_Click(form_, *fileDownload_); }); });
}

void frmKorvex::buildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    client_->setFixedSize(Px(6585), Px(4425));
    setCentralWidget(client_);

    const LabelLook transparent{Back::Transparent, Sizing::Fixed};
    const LabelLook link{Back::Transparent, Sizing::ToCaption};

    // Licence panel.
    Frame1 = new FrameBox(client_, "Frame1", Twips(120, 0, 3015, 1695), kRed);
    MakeLabel(Frame1, "lblRoepnaam", Twips(120, 240, 1575, 255), QStringLiteral("Roepnaam"));
    MakeLabel(Frame1, "lblMachtiging", Twips(120, 600, 1575, 255), QStringLiteral("Machtiging"));
    MakeLabel(Frame1, "lblBeginMachtiging", Twips(120, 960, 1575, 255), QStringLiteral("Begin Machtiging"));
    MakeLabel(Frame1, "lblEindeMachtiging", Twips(120, 1320, 1575, 255), QStringLiteral("Einde Machtiging"));
    lblRoepnaam2 = MakeLabel(Frame1, "lblRoepnaam2", Twips(1680, 240, 1215, 255), {});
    lblMachtiging2 = MakeLabel(Frame1, "lblMachtiging2", Twips(1680, 600, 1215, 255), {});
    lblBeginMachtiging2 = MakeLabel(Frame1, "lblBeginMachtiging2", Twips(1680, 960, 1215, 255), {});
    lblEindeMachtiging2 = MakeLabel(Frame1, "lblEindeMachtiging2", Twips(1680, 1320, 1215, 255), {});

    // Personal panel.
    Frame2 = new FrameBox(client_, "Frame2", Twips(3240, 0, 3255, 1695), kRed);
    MakeLabel(Frame2, "lblVoornaam", Twips(120, 240, 975, 255), QStringLiteral("Voornaam"));
    MakeLabel(Frame2, "lblEmail", Twips(120, 600, 855, 255), QStringLiteral("E-mail"));
    MakeLabel(Frame2, "lblHomepage", Twips(120, 960, 975, 255), QStringLiteral("Homepage"));
    MakeLabel(Frame2, "lblAX25", Twips(120, 1320, 975, 255), QStringLiteral("AX-25"));
    lblVoornaam2 = MakeLabel(Frame2, "lblVoornaam2", Twips(1200, 240, 1965, 400), {}, transparent);
    lblEmail2 = MakeLabel(Frame2, "lblEmail2", Twips(1200, 600, 45, 195), {}, link);
    lblHomepage2 = MakeLabel(Frame2, "lblHomepage2", Twips(1200, 960, 1965, 400), {}, link);
    lblAX252 = MakeLabel(Frame2, "lblAX252", Twips(1200, 1320, 1965, 195), {}, transparent);
    for (QLabel* label : {lblEmail2, lblHomepage2}) {
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
        label->setProperty("baseFont", underlined);
        SetTextColor(label, kBlue);
        label->setMouseTracking(true);
        label->installEventFilter(this);
    }

    // Address panel.
    Frame3 = new FrameBox(client_, "Frame3", Twips(120, 1680, 6375, 2055), kRed);
    MakeLabel(Frame3, "lblNaam", Twips(120, 240, 1455, 255), QStringLiteral("Naam"));
    MakeLabel(Frame3, "lblAdres", Twips(120, 600, 1455, 255), QStringLiteral("Adres"));
    MakeLabel(Frame3, "lblwoonplaats", Twips(120, 960, 1575, 255), QStringLiteral("Woonplaats"));
    MakeLabel(Frame3, "lblLand", Twips(120, 1320, 1215, 255), QStringLiteral("Land"));
    MakeLabel(Frame3, "lblTelefoon", Twips(120, 1680, 975, 255), QStringLiteral("Telefoon"));
    MakeLabel(Frame3, "lblRegio", Twips(3240, 1680, 615, 255), QStringLiteral("Regio"));
    lblNaam2 = MakeLabel(Frame3, "lblNaam2", Twips(1680, 240, 3735, 255), {});
    lblAdres2 = MakeLabel(Frame3, "lblAdres2", Twips(1680, 600, 3735, 255), {});
    lblWoonplaats2 = MakeLabel(Frame3, "lblWoonplaats2", Twips(1680, 960, 3735, 255), {});
    lblLand2 = MakeLabel(Frame3, "lblLand2", Twips(1680, 1320, 3735, 255), {});
    lblTelefoon2 = MakeLabel(Frame3, "lblTelefoon2", Twips(1680, 1680, 45, 195), {}, {Back::Opaque, Sizing::ToCaption});
    lblRegio2 = MakeLabel(Frame3, "lblRegio2", Twips(4320, 1680, 1095, 255), {});

    // Search box.
    Frame4 = new FrameBox(client_, "Frame4", Twips(120, 3720, 3015, 615));
    MakeLabel(Frame4, "lblRoepnaamZoek", Twips(120, 270, 975, 255), QStringLiteral("Roepnaam"));
    txtZoekRoepnaam = new SearchBox(Frame4);
    txtZoekRoepnaam->setObjectName(QStringLiteral("txtZoekRoepnaam"));
    txtZoekRoepnaam->setGeometry(Twips(1680, 240, 855, 285));
    txtZoekRoepnaam->setMaxLength(static_cast<int>(form_.weergave.txtZoekRoepnaam.maxLength()));

    // Progress line and busy square.
    Frame5 = new FrameBox(client_, "Frame5", Twips(3240, 3720, 3255, 615));
    lblVoortgangIndicator = MakeLabel(Frame5, "lblVoortgangIndicator", Twips(240, 300, 135, 135), {});
    {
        QPalette palette = lblVoortgangIndicator->palette();
        palette.setColor(QPalette::Window, kDarkTeal);
        lblVoortgangIndicator->setPalette(palette);
        lblVoortgangIndicator->setAutoFillBackground(true);
        lblVoortgangIndicator->hide();
    }
    lblVoortgang = MakeLabel(Frame5, "lblVoortgang", Twips(480, 270, 2655, 255), {});

    // Outside the client area: never seen.
    Text1 = new QPlainTextEdit(client_);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips(6600, 120, 4935, 4215));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFocusPolicy(Qt::NoFocus);

    Image1 = new QLabel(client_);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Twips(2520, 4680, 375, 255));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Loading, step 1: the hand pointer picture.
    Image1->setPixmap(QPixmap(QStringLiteral(":/korvex/hand.png")));
    handCursor_ = QCursor(Image1->pixmap(), 12, 1);

    buildValueMenu();

    // Mouse moves over the bare surface of the window and of the frames
    // restore the default pointer.
    for (QWidget* surface : std::initializer_list<QWidget*>{client_, Frame1, Frame2, Frame3, Frame4, Frame5}) {
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }
}

void frmKorvex::buildValueMenu() {
    valueMenu_ = new QMenu(this);
    valueMenu_->setObjectName(QStringLiteral("valueMenu"));
    copyValue_ = valueMenu_->addAction(QStringLiteral("&Kopiëren"));
    copyAll_ = valueMenu_->addAction(QStringLiteral("&Alles kopiëren"));
    for (QAction* copy : {copyValue_, copyAll_}) {
        connect(copy, &QAction::triggered, this,
                [copy] { QGuiApplication::clipboard()->setText(copy->data().toString()); });
    }

    // A right click on a value label offers it; the label takes no focus,
    // so the search box keeps it.
    for (QLabel* label :
         {lblRoepnaam2, lblMachtiging2, lblBeginMachtiging2, lblEindeMachtiging2, lblVoornaam2, lblEmail2, lblHomepage2,
          lblAX252, lblNaam2, lblAdres2, lblWoonplaats2, lblLand2, lblTelefoon2, lblRegio2}) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this,
                [this, label](const QPoint& at) { showValueMenu(label, label->mapToGlobal(at)); });
    }
}

void frmKorvex::showValueMenu(const QLabel* label, const QPoint& at) {
    // What the window showed when the menu opened is copied, also if a
    // search changes it meanwhile.
    const QString record = FromEngine(RecordText(form_.weergave));
    copyValue_->setData(label->text());
    copyValue_->setEnabled(!label->text().isEmpty());
    copyAll_->setData(record);
    copyAll_->setEnabled(!record.isEmpty());
    valueMenu_->popup(at);
}

void frmKorvex::bind() {
    Weergave& w = form_.weergave;

    struct LabelBinding {
        Field<Text>& field;
        QLabel* label;
    };
    for (const LabelBinding& b : std::initializer_list<LabelBinding>{
             {w.lblRoepnaam2, lblRoepnaam2},
             {w.lblMachtiging2, lblMachtiging2},
             {w.lblBeginMachtiging2, lblBeginMachtiging2},
             {w.lblEindeMachtiging2, lblEindeMachtiging2},
             {w.lblVoornaam2, lblVoornaam2},
             {w.lblEmail2, lblEmail2},
             {w.lblHomepage2, lblHomepage2},
             {w.lblAX252, lblAX252},
             {w.lblNaam2, lblNaam2},
             {w.lblAdres2, lblAdres2},
             {w.lblWoonplaats2, lblWoonplaats2},
             {w.lblLand2, lblLand2},
             {w.lblTelefoon2, lblTelefoon2},
             {w.lblRegio2, lblRegio2},
             {w.lblVoortgang, lblVoortgang},
         }) {
        QLabel* label = b.label;
        auto show = [label](const Text& text) { ShowCaption(label, FromEngine(text)); };
        show(b.field.get());
        shown_.push_back(b.field.observe(show));
    }

    for (auto [field, frame] : {std::pair{&w.Frame1, Frame1}, {&w.Frame2, Frame2}, {&w.Frame3, Frame3}}) {
        auto show = [frame = frame](const Text& text) { frame->setCaption(FromEngine(text)); };
        show(field->get());
        shown_.push_back(field->observe(show));
    }

    showPhoneColor(w.lblTelefoon2ForeColor);
    shown_.push_back(w.lblTelefoon2ForeColor.observe([this](ForeColor color) { showPhoneColor(color); }));

    lblVoortgangIndicator->setVisible(w.lblVoortgangIndicatorVisible);
    shown_.push_back(
        w.lblVoortgangIndicatorVisible.observe([this](bool visible) { lblVoortgangIndicator->setVisible(visible); }));

    mnuKladblok->setEnabled(w.mnuKladblokEnabled);
    shown_.push_back(w.mnuKladblokEnabled.observe([this](bool enabled) { mnuKladblok->setEnabled(enabled); }));

    Text1->setPlainText(FromEngine(w.Text1));
    shown_.push_back(w.Text1.observe([this](const Text& text) { Text1->setPlainText(FromEngine(text)); }));

    // The search box: keys go through the engine's key-press handling
    // first; every edit is written into the record, which runs the engine's
    // change handling; what the engine writes shows in the box.
    showSearchBoxText(w.txtZoekRoepnaam);
    shown_.push_back(w.txtZoekRoepnaam.observe([this](const Text& text) { showSearchBoxText(text); }));
    txtZoekRoepnaam->setEnabled(w.txtZoekRoepnaamEnabled);
    shown_.push_back(w.txtZoekRoepnaamEnabled.observe([this](bool enabled) { txtZoekRoepnaam->setEnabled(enabled); }));
    shown_.push_back(w.txtZoekRoepnaamSetFocus.observe([this] { txtZoekRoepnaam->setFocus(Qt::OtherFocusReason); }));
    txtZoekRoepnaam->keyPress = [this](int& KeyAscii) { txtZoekRoepnaam_KeyPress(form_, KeyAscii); };
    connect(txtZoekRoepnaam, &QLineEdit::textEdited, this, &frmKorvex::searchBoxEdited);
}

void frmKorvex::showSearchBoxText(const Text& text) {
    const QString shown = FromEngine(text);
    const QString before = txtZoekRoepnaam->text();
    if (shown == before) return;
    const int cursor = txtZoekRoepnaam->cursorPosition();
    txtZoekRoepnaam->setText(shown);  // emits no textEdited: no echo
    // Text that grew at its end puts the cursor at the end; otherwise the
    // cursor stays where it was, as far as the text reaches.
    txtZoekRoepnaam->setCursorPosition(shown.startsWith(before) ? int(shown.size()) : qMin(cursor, int(shown.size())));
}

void frmKorvex::searchBoxEdited(const QString& text) {
    RunHandler([&] { form_.weergave.txtZoekRoepnaam = Utf8ToWindows1252(text.toStdString()); });
    // The box shows what the record holds: characters without a
    // Windows-1252 code became '?'; the change handling may have emptied it.
    showSearchBoxText(form_.weergave.txtZoekRoepnaam);
}

void frmKorvex::showPhoneColor(ForeColor color) {
    switch (color) {
        case ForeColor::Default:
            SetTextColor(lblTelefoon2, palette().color(QPalette::WindowText));
            break;
        case ForeColor::Red:
            SetTextColor(lblTelefoon2, kRed);
            break;
        case ForeColor::Black:
            SetTextColor(lblTelefoon2, kBlack);
            break;
    }
}

void frmKorvex::setHandPointer() {
    handPointer_ = true;
    setCursor(handCursor_);
    // The search box has a pointer of its own (the I-beam); the window's
    // pointer covers it too.
    txtZoekRoepnaam->setCursor(handCursor_);
}

void frmKorvex::setDefaultPointer() {
    handPointer_ = false;
    unsetCursor();
    txtZoekRoepnaam->setCursor(Qt::IBeamCursor);
}

void frmKorvex::linkMouseEvent(ContactLink link, QLabel* label, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseMove:
            if (const auto toolTip = LinkHover(form_, link)) {
                label->setToolTip(FromEngine(*toolTip));
                setHandPointer();
            }
            break;
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) pressedLink_ = label;
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double click is no new click.
            pressedLink_ = nullptr;
            break;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton && pressedLink_ == label &&
                label->rect().contains(mouse->position().toPoint())) {
                pressedLink_ = nullptr;
                RunHandler([&] { LinkClick(form_, link); });
            }
            break;
        default:
            break;
    }
}

bool frmKorvex::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (mouse && (watched == lblEmail2 || watched == lblHomepage2)) {
        auto* label = static_cast<QLabel*>(watched);
        linkMouseEvent(label == lblEmail2 ? ContactLink::Email : ContactLink::Homepage, label, event);
        return true;  // handled here: nothing goes on to the frame
    }
    if (type == QEvent::ToolTip && (watched == lblEmail2 || watched == lblHomepage2)) {
        ShowPlainToolTip(static_cast<QWidget*>(watched), *static_cast<QHelpEvent*>(event));
        return true;
    }
    if (type == QEvent::MouseMove) {
        // Moves over a child that lets them pass reach its frame too, with
        // the position in the frame; only a point that no control covers is
        // the bare surface.
        auto* surface = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (surface->childAt(at) == nullptr) setDefaultPointer();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmKorvex::closeEvent(QCloseEvent* event) {
    // A close that arrives while a fetch waits would pull the window away
    // from under the code that fetches: it is carried out once the fetch is
    // over.
    if (form_.events.fetching()) {
        event->ignore();
        if (!closeDeferred_) {
            closeDeferred_ = true;
            form_.events.post([window = QPointer<frmKorvex>(this)] {
                if (window == nullptr) return;
                window->closeDeferred_ = false;
                window->close();
            });
        }
        return;
    }
    // Query unload: the position is stored (the closing is never cancelled);
    // unload: the export file is deleted.
    RunHandler([&] { Form_QueryUnload(desktop_); });
    RunHandler([&] { Form_Unload(desktop_); });
    QMainWindow::closeEvent(event);
}

double frmKorvex::Left() const { return pos().x() * kTwipsPerPixel; }

void frmKorvex::SetLeft(double twips) { move(Px(twips), pos().y()); }

double frmKorvex::Top() const { return pos().y() * kTwipsPerPixel; }

void frmKorvex::SetTop(double twips) { move(pos().x(), Px(twips)); }

bool frmKorvex::isMinimised() const { return isMinimized(); }

void frmKorvex::restoreNormal() { showNormal(); }

void frmKorvex::SetCaption(const Text& caption) { setWindowTitle(FromEngine(caption)); }

void frmKorvex::Unload() { close(); }

void frmKorvex::unloadOtherWindows() {
    // The program's other windows are those that belong to this one (its
    // message boxes).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible()) continue;
        for (const QWidget* owner = window->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
            if (owner == this) {
                window->close();
                break;
            }
        }
    }
}

}  // namespace korvex
