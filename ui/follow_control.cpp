/*
 * Lets the user switch following on and off from a menu and shows its state below the window's
 * fields. A click goes through toggled, which asks for the addresses, has settingOf turn the text
 * into a setting and hands that to apply. There the follower is made, with callbacks that lead
 * call signs to the follow search and logged contacts and changes to the state line. Two settings
 * are kept: setting_ is what the ini file holds, inUse_ is what was last followed, stored or not.
 */
#include "ui/follow_control.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "codec/windows1252.hpp"
#include "engine/chain.hpp"
#include "engine/search_budget.hpp"
#include "files/file_error.hpp"
#include "follow/follow_search.hpp"
#include "follow/follower.hpp"
#include "ui/frmKorvex.hpp"

namespace korvex {

namespace {

const char* const kTitle = "Korvex volgen";

// How much of a sender's id the state line shows.
constexpr int kLongestShownId = 24;
// Programs named at most; the rest are counted.
constexpr std::size_t kNamedSenders = 2;

// Unicode direction controls, line and paragraph separators and control characters: inside an id
// they could reorder or break the line it is shown in.
bool IsLeftOut(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c < 0x20 ||
           (c >= 0x7F && c <= 0x9F);
}

// A message of the follower for a box: its first letter a capital.
QString Sentence(const std::string& text) {
    QString sentence = QString::fromStdString(text);
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    return sentence;
}

}  // namespace

QString ShownSenderId(const std::string& id) {
    QString shown;
    // Goes by whole code points, so that a character outside the basic plane is tested and kept as
    // one, not as two surrogates.
    for (const char32_t c : QString::fromStdString(id).toUcs4()) {
        if (!IsLeftOut(c)) shown += QString::fromUcs4(&c, 1);
    }
    // The ellipsis counts towards the limit: an id of 30 units keeps its first 23, less any space
    // at their ends, and gets the ellipsis, 24 at most.
    if (shown.size() > kLongestShownId) shown = shown.left(kLongestShownId - 1).trimmed() + QChar(0x2026);
    return shown;
}

// Senders A, B and C give "Volgt A, B en 1 ander op" and the address; A and B alone give "A en B".
// An id with nothing left to show is neither named nor counted, and with no names at all the text
// is "Volgt" and the address.
QString FollowedText(const std::vector<std::string>& senders, const std::string& where) {
    QStringList named;
    std::size_t others = 0;
    for (const std::string& id : senders) {
        const QString shown = ShownSenderId(id);
        if (shown.isEmpty()) continue;
        if (static_cast<std::size_t>(named.size()) < kNamedSenders) {
            named << shown;
        } else {
            ++others;
        }
    }
    QString programs;
    if (others > 0) {
        programs = named.join(QStringLiteral(", ")) + QStringLiteral(" en ") + QString::number(others) +
                   (others == 1 ? QStringLiteral(" ander") : QStringLiteral(" andere"));
    } else {
        programs = named.join(QStringLiteral(" en "));
    }
    const QString at = QString::fromStdString(where);
    return programs.isEmpty() ? QStringLiteral("Volgt ") + at : QStringLiteral("Volgt ") + programs + " op " + at;
}

// A filled NAME decides the wording even when other fields were filled too; "aangevuld" alone
// means that fields were filled but the name was not among them.
QString LoggedText(const follow::LoggedContact& contact) {
    const QString call = ShownSenderId(contact.callSign);
    const bool name = std::find(contact.filled.begin(), contact.filled.end(), "NAME") != contact.filled.end();
    const QString how = name                     ? QStringLiteral("naam aangevuld")
                        : contact.filled.empty() ? QStringLiteral("niet aangevuld")
                                                 : QStringLiteral("aangevuld");
    return QStringLiteral("Gelogd: ") + call + QStringLiteral(", ") + how;
}

// Reads the stored setting but starts no following: that takes a call of apply. setting_ is read
// through iniFile_ and inUse_ copies setting_, so the members must stay declared in that order.
FollowControl::FollowControl(frmKorvex& window, Form& form, std::filesystem::path iniFile,
                             std::function<void(const Text& callSign)> enter)
    : window_(window),
      form_(form),
      iniFile_(iniFile.string()),
      setting_(ReadFollowSetting(iniFile_)),
      inUse_(setting_),
      records_(form) {
    if (!enter) enter = [this](const Text& callSign) { TypeCallSign(form_, callSign); };
    // A follow search waits while a modal box or a menu is open: it starts
    // when the user could start one too.
    search_ = std::make_unique<follow::FollowSearch>(form_, std::move(enter), [] {
        return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
    });
    records_.setEnded([this](const Text& callSign) {
        // Looked up when a search ends, not captured beforehand: apply may have replaced or
        // dropped the follower since, and a follower without forwarding has no forwarder.
        if (follower_ && follower_->forwarder()) follower_->forwarder()->searchEnded(callSign);
    });
    // toggled asks through this function object instead of calling askInDialog directly, so the
    // question can be swapped for another.
    askFollow = [this](const FollowDialogAnswer& current) { return askInDialog(current); };

    followMenu = window.addMenu(QStringLiteral("&Volgen"), "followMenu");
    followAction = followMenu->addAction(QStringLiteral("&WSJT-X/JTDX volgen..."));
    followAction->setObjectName(QStringLiteral("followAction"));
    followAction->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so showState can correct the
    // check mark without running toggled again.
    connect(followAction, &QAction::triggered, this, &FollowControl::toggled);

    // The state line, below the window's fields while following: read in
    // full at the window's width, on as many lines as it takes.
    baseHeight_ = window.height();
    stateLine = new QLabel(&window);
    stateLine->setObjectName(QStringLiteral("stateLine"));
    stateLine->setWordWrap(true);
    // Sender ids and file names go into this text; as plain text they are not taken for markup.
    stateLine->setTextFormat(Qt::PlainText);
    window.statusBar()->setSizeGripEnabled(false);
    window.statusBar()->addWidget(stateLine, 1);
    window.statusBar()->hide();
    // The height measured before the status bar was touched; showStateLine adds the bar's height
    // to it.
    window.setFixedHeight(baseHeight_);

    stateTimer_.setSingleShot(true);
    connect(&stateTimer_, &QTimer::timeout, this, &FollowControl::updateState);
}

FollowControl::~FollowControl() = default;

bool FollowControl::apply(const FollowSetting& setting, bool remember) {
    // The old follower goes before the new one is made, so that two never exist side by side, for
    // instance on the same endpoint.
    follower_.reset();
    if (setting.enabled) {
        try {
            follower_ = std::make_unique<follow::Follower>(
                form_.events, setting.endpoint, setting.settle,
                [this](const follow::Follower::Settled& settled) { search_->settled(settled.dxCall); },
                [this] { showState(); });
            if (!setting.forward.to.empty() || setting.forward.log) {
                // Worked out once, when following starts, from the timeout of the sites as it
                // stands then.
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    SearchBudget::length(form_.sites.timeoutSeconds));
                // A call sign the forwarder wants searched takes the same way as a settled one,
                // through search_. The end of a search comes back to the forwarder through
                // records_, as set up in the constructor.
                follower_->forward(setting.forward, wait,
                                   {[this](const Text& callSign) { return records_.find(callSign); },
                                    [this](const Text& callSign) { search_->settled(callSign); },
                                    [this](const follow::LoggedContact& contact) { logged(contact); },
                                    [this](const std::string&) { showState(); }});
            }
        } catch (const follow::FollowError& error) {
            // forward may throw after follower_ has been set; a follower that is half set up must
            // not count as following.
            follower_.reset();
            form_.dialogs.MsgBox(Utf8ToWindows1252(Sentence(error.what()).toStdString()), Buttons::OK, kTitle);
        } catch (const FileError& error) {
            follower_.reset();
            form_.dialogs.MsgBox(Utf8ToWindows1252("Kan de gelogde verbindingen niet bewaren in " +
                                                   setting.forward.log->string() + ": " + error.code().message() + "."),
                                 Buttons::OK, kTitle);
        }
    }
    // Also done when the setting is not to be remembered, so that the dialog later offers the
    // address really in use.
    if (following()) inUse_ = setting;
    if (remember) {
        // What could not be followed is not stored: the setting before stays.
        if (following()) setting_ = setting;
        // Switching off and failing to start both end here with the old addresses kept and just
        // the enabled flag cleared.
        setting_.enabled = following();
        WriteFollowSetting(iniFile_, setting_);
    }
    lastLogged_.clear();
    // Makes showState update the line at once, instead of waiting out the interval since the
    // previous follower's last text.
    shownAt_.invalidate();
    showState();
    return following();
}

// Gives nothing when the address or the forward list cannot be read, after telling the user why in
// a box.
std::optional<FollowSetting> FollowControl::settingOf(const FollowDialogAnswer& answer) {
    const std::string address = answer.address.trimmed().toStdString();
    const auto endpoint = follow::ParseEndpoint(address);
    if (!endpoint) {
        form_.dialogs.MsgBox(Utf8ToWindows1252("\"" + address +
                                               "\" is geen adres om op te volgen. Geef [ADRES:]POORT, zoals "
                                               "2237, 127.0.0.1:2237 of 239.255.0.1:2237."),
                             Buttons::OK, kTitle);
        return std::nullopt;
    }
    // Starts from the setting in use, so that what the dialog does not ask, such as the settle
    // time, is carried over.
    FollowSetting on = inUse_;
    on.enabled = true;
    on.endpoint = *endpoint;
    try {
        on.forward.to = ParseForwardList(answer.forward.toStdString(), *endpoint);
    } catch (const std::invalid_argument& e) {
        form_.dialogs.MsgBox(Utf8ToWindows1252(Sentence(e.what()).toStdString() + "."), Buttons::OK, kTitle);
        return std::nullopt;
    }
    const QString log = answer.log.trimmed();
    // The copy may still hold the earlier log file; an emptied field has to mean no log.
    on.forward.log.reset();
    if (!log.isEmpty()) on.forward.log = std::filesystem::path(log.toStdString());
    return on;
}

// Qt has already flipped the check mark when this runs. Each way out passes through showState,
// directly or by apply, which sets the mark to what is really the case.
void FollowControl::toggled(bool on) {
    if (!on) {
        FollowSetting off = setting_;
        off.enabled = false;
        apply(off, true);
        return;
    }
    // The address in use is offered (the one of the command line), else
    // the stored one.
    FollowDialogAnswer answer{QString::fromStdString(inUse_.endpoint.text()),
                              QString::fromStdString(ForwardListText(inUse_.forward.to)),
                              inUse_.forward.log ? QString::fromStdString(inUse_.forward.log->string()) : QString()};
    // An answer that settingOf refuses is offered again as typed, so the user can mend it;
    // cancelling ends the loop.
    while (true) {
        const std::optional<FollowDialogAnswer> given = askFollow(answer);
        if (!given) {
            showState();  // cancelled: stays off
            return;
        }
        answer = *given;
        if (const auto setting = settingOf(answer)) {
            // A setting that reads well but cannot be followed is not asked again: apply reports
            // it and following stays off.
            apply(*setting, true);
            return;
        }
    }
}

void FollowControl::logged(const follow::LoggedContact& contact) {
    lastLogged_ = LoggedText(contact);
    showState();
}

QString FollowControl::stateText() const { return stateLine->text(); }

// The note is kept while nothing is followed and appears once the state line does.
void FollowControl::setNote(const QString& note) {
    note_ = note;
    showState();
}

// The menu entry at once; the state line at most once a second, however
// often senders come and go.
void FollowControl::showState() {
    followAction->setChecked(following());
    if (!following()) {
        stateTimer_.stop();
        showStateLine(false);
        return;
    }
    // With an interval of 1000 ms and a text shown 300 ms ago, the timer is set to the remaining
    // 700. A timer already running is left alone, otherwise a steady stream of changes would keep
    // putting the update off.
    if (!shownAt_.isValid() || shownAt_.elapsed() >= kStateIntervalMs) {
        updateState();
    } else if (!stateTimer_.isActive()) {
        stateTimer_.start(static_cast<int>(kStateIntervalMs - shownAt_.elapsed()));
    }
}

void FollowControl::updateState() {
    if (!following()) return;
    // Starts the interval anew, whether the update came from showState or from the timer.
    shownAt_.start();
    QString text = FollowedText(follower_->senders(), follower_->endpoint().text());
    QStringList more;
    // There is a forwarder just when apply asked for forwarding or a log; without one the line
    // names the senders and the endpoint, plus any note.
    if (const follow::Forwarder* forwarder = follower_->forwarder()) {
        if (!forwarder->setting().to.empty()) {
            text += QStringLiteral(", stuurt door naar ") +
                    QString::fromStdString(ForwardListText(forwarder->setting().to));
        }
        if (forwarder->setting().log) {
            text += QStringLiteral(", bewaart in ") + QString::fromStdString(forwarder->setting().log->string());
        }
        if (!lastLogged_.isEmpty()) more << lastLogged_;
        for (const std::string& trouble : forwarder->troubles()) more << Sentence(trouble);
    }
    if (!note_.isEmpty()) more << note_;
    if (!more.isEmpty()) text += QStringLiteral("\n") + more.join(QStringLiteral("\n"));
    // The text has to be set first, because showStateLine measures the label to find the height.
    stateLine->setText(text);
    showStateLine(true);
}

// Window and bar have fixed heights, so both are set by hand. In a window 400 wide the text is
// measured at 388; if it needs 30, the bar becomes 36 high and the window baseHeight_ plus 36.
// Counting from baseHeight_ keeps repeated updates from adding up.
void FollowControl::showStateLine(bool shown) {
    QStatusBar* bar = window_.statusBar();
    if (!shown) {
        bar->hide();
        window_.setFixedHeight(baseHeight_);
        return;
    }
    const int width = window_.width() - 12;
    const int height = stateLine->heightForWidth(width) + 6;
    bar->setFixedHeight(height);
    bar->show();
    window_.setFixedHeight(baseHeight_ + height);
}

// Returns the three texts as typed, unchecked, or nothing when cancelled; settingOf does the
// reading. The dialog lives on the stack and owns its widgets, so the texts are copied out before
// it goes.
std::optional<FollowDialogAnswer> FollowControl::askInDialog(const FollowDialogAnswer& current) const {
    QDialog dialog(&window_);
    dialog.setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro =
        new QLabel(QStringLiteral("Adres en poort waar WSJT-X of JTDX de UDP-berichten heen stuurt\n"
                                  "(Settings \u2192 Reporting \u2192 UDP Server), zoals 2237, 127.0.0.1:2237\n"
                                  "of een multicastadres als 239.255.0.1:2237:"),
                   &dialog);
    layout->addWidget(intro);
    auto* address = new QLineEdit(current.address, &dialog);
    address->setObjectName(QStringLiteral("address"));
    intro->setBuddy(address);
    layout->addWidget(address);
    // Each label above its field, so that the fields have the dialog's
    // whole width: their hints and a log file's path are read in full.
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* forward = new QLineEdit(current.forward, &dialog);
    forward->setObjectName(QStringLiteral("forward"));
    forward->setPlaceholderText(QStringLiteral("poorten, zoals 2238 of 127.0.0.1:2238, 2239"));
    forward->setToolTip(
        QStringLiteral("Elk bericht gaat ongewijzigd door naar deze poorten (een logboekprogramma), en wat\n"
                       "daar terugkomt naar WSJT-X. Een gelogde verbinding krijgt de gevonden naam."));
    // Given a text and a widget, the form layout makes the label itself and ties it to the field,
    // so the access key works here.
    form->addRow(QStringLiteral("&Doorsturen naar:"), forward);
    auto* logRow = new QHBoxLayout;
    auto* log = new QLineEdit(current.log, &dialog);
    log->setObjectName(QStringLiteral("log"));
    log->setPlaceholderText(QStringLiteral("een ADI-bestand (leeg: niet bewaren)"));
    auto* browse = new QPushButton(QStringLiteral("&Bladeren..."), &dialog);
    // Capturing the dialog by reference holds because exec returns before the dialog leaves scope.
    connect(browse, &QPushButton::clicked, &dialog, [&dialog, log] {
        const QString file = QFileDialog::getSaveFileName(
            &dialog, QStringLiteral("Gelogde verbindingen bewaren in"), log->text(),
            QStringLiteral("ADIF (*.adi);;Alle bestanden (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
        // An empty name means the file dialog was cancelled; the path already typed stays.
        if (!file.isEmpty()) log->setText(file);
        log->setFocus(Qt::OtherFocusReason);
    });
    logRow->addWidget(log, 1);
    logRow->addWidget(browse);
    // A row of a layout gets a label without a buddy: its access key would
    // show as an '&' and type into the field that has the focus.
    auto* logLabel = new QLabel(QStringLiteral("&Gelogde verbindingen bewaren in:"), &dialog);
    logLabel->setBuddy(log);
    form->addRow(logLabel, logRow);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Set by hand, so that the buttons read the same whatever translation Qt has loaded.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleren"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return FollowDialogAnswer{address->text(), forward->text(), log->text()};
}

}  // namespace korvex
