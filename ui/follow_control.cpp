#include "ui/follow_control.hpp"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>

#include "codec/windows1252.hpp"
#include "engine/chain.hpp"
#include "follow/follow_search.hpp"
#include "follow/follower.hpp"
#include "ui/frmKorvex.hpp"

namespace korvex {

namespace {

const char* const kTitle = "Korvex volgen";

// How much of a sender's id the caption shows.
constexpr int kLongestShownId = 24;

}  // namespace

FollowControl::FollowControl(frmKorvex& window, Form& form, std::filesystem::path iniFile,
                             std::function<void(const Text& callSign)> enter)
    : window_(window),
      form_(form),
      iniFile_(iniFile.string()),
      setting_(ReadFollowSetting(iniFile_)),
      baseCaption_(window.windowTitle()) {
    if (!enter) enter = [this](const Text& callSign) { TypeCallSign(form_, callSign); };
    // A follow search waits while a modal box or a menu is open: it starts
    // when the user could start one too.
    search_ = std::make_unique<follow::FollowSearch>(form_, std::move(enter), [] {
        return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
    });
    askAddress = [this](const QString& current) { return askAddressInDialog(current); };

    mnuVolgenMenu = window.addMenu(QStringLiteral("&Volgen"), "mnuVolgenMenu");
    mnuVolgen = mnuVolgenMenu->addAction(QStringLiteral("&WSJT-X/JTDX volgen..."));
    mnuVolgen->setObjectName(QStringLiteral("mnuVolgen"));
    mnuVolgen->setCheckable(true);
    connect(mnuVolgen, &QAction::triggered, this, &FollowControl::toggled);
}

FollowControl::~FollowControl() = default;

bool FollowControl::apply(const FollowSetting& setting, bool remember) {
    follower_.reset();
    if (setting.enabled) {
        try {
            follower_ = std::make_unique<follow::Follower>(
                form_.events, setting.endpoint, setting.settle,
                [this](const follow::Follower::Settled& settled) { search_->settled(settled.dxCall); },
                [this] { showState(); });
        } catch (const follow::FollowError& error) {
            form_.dialogs.MsgBox(Utf8ToWindows1252(error.what()), Buttons::OK, kTitle);
        }
    }
    if (remember) {
        setting_ = setting;
        setting_.enabled = following();
        WriteFollowSetting(iniFile_, setting_);
    }
    showState();
    return following();
}

void FollowControl::toggled(bool on) {
    if (!on) {
        FollowSetting off = setting_;
        off.enabled = false;
        apply(off, true);
        return;
    }
    QString address = QString::fromStdString(setting_.endpoint.text());
    while (true) {
        const std::optional<QString> answer = askAddress(address);
        if (!answer) {
            showState();  // cancelled: stays off
            return;
        }
        address = answer->trimmed();
        if (const auto endpoint = follow::ParseEndpoint(address.toStdString())) {
            FollowSetting on = setting_;
            on.enabled = true;
            on.endpoint = *endpoint;
            apply(on, true);
            return;
        }
        form_.dialogs.MsgBox(Utf8ToWindows1252("\"" + address.toStdString() +
                                               "\" is geen adres om op te volgen. Geef [ADRES:]POORT, zoals "
                                               "2237, 127.0.0.1:2237 of 239.255.0.1:2237."),
                             Buttons::OK, kTitle);
    }
}

QString FollowControl::followCaption() const {
    if (!follower_) return {};
    QStringList senders;
    for (const std::string& id : follower_->senders()) {
        QString shown = QString::fromStdString(id);
        if (shown.isEmpty()) continue;
        if (shown.size() > kLongestShownId) shown = shown.left(kLongestShownId - 1) + QChar(0x2026);
        senders << shown;
    }
    const QString where = QString::fromStdString(follower_->endpoint().text());
    return senders.isEmpty()
               ? QStringLiteral("volgt ") + where
               : QStringLiteral("volgt ") + senders.join(QStringLiteral(", ")) + QStringLiteral(" op ") + where;
}

void FollowControl::setNote(const QString& note) {
    note_ = note;
    showState();
}

void FollowControl::showState() {
    mnuVolgen->setChecked(following());
    QString caption = baseCaption_;
    if (following()) {
        if (!caption.endsWith(' ')) caption += ' ';
        caption += QStringLiteral("- ") + followCaption();
        if (!note_.isEmpty()) caption += QStringLiteral(" - ") + note_;
    }
    window_.setWindowTitle(caption);
}

std::optional<QString> FollowControl::askAddressInDialog(const QString& current) const {
    QInputDialog dialog(&window_);
    dialog.setWindowTitle(QString::fromLatin1(kTitle));
    dialog.setLabelText(
        QStringLiteral("Adres en poort waar WSJT-X of JTDX de UDP-berichten heen stuurt\n"
                       "(Settings \u2192 Reporting \u2192 UDP Server), zoals 2237, 127.0.0.1:2237\n"
                       "of een multicastadres als 239.255.0.1:2237:"));
    dialog.setTextValue(current);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuleren"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

}  // namespace korvex
