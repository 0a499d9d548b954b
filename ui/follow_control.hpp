// Following the digital-mode program from the window: the menu "Volgen"
// with its checkable entry and the small dialog for the address, the
// forward addresses and the log, the state line below the window while
// following, the choice kept in korvex.ini, and the follower with its
// searches and its forward. Nothing of the window changes while following
// is off but the menu.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/follow_setting.hpp"
#include "engine/form.hpp"
#include "follow/found_records.hpp"

class QAction;
class QLabel;
class QMenu;

namespace korvex {

namespace follow {
class Follower;
class FollowSearch;
struct LoggedContact;
}  // namespace follow

class frmKorvex;

// What the follow dialog asks: where to listen, where to forward to
// (ports or ADDRESS:PORT, separated by commas) and the log file ("" for
// none).
struct FollowDialogAnswer {
    QString address, forward, log;
    friend bool operator==(const FollowDialogAnswer&, const FollowDialogAnswer&) = default;
};

// A sender's id as the state line shows it: direction and line-separator
// characters (U+202A to U+202E, U+2066 to U+2069, U+2028, U+2029) and other
// controls left out, at most 24 characters (an ellipsis for the rest).
QString ShownSenderId(const std::string& id);

// "Volgt WSJT-X, JTDX en 3 andere op 127.0.0.1:2237": at most two programs
// named.
QString FollowedText(const std::vector<std::string>& senders, const std::string& where);

// "Gelogd: PA3XYZ, naam aangevuld", "..., aangevuld" (other fields only)
// or "..., niet aangevuld".
QString LoggedText(const follow::LoggedContact& contact);

class FollowControl : public QObject {
    Q_OBJECT

public:
    // Adds the menu to the window's menu bar, behind the others. The choice
    // is kept in iniFile. The window, the form and its event loop outlive
    // it. enter enters a settled call sign into the search box; by default
    // it is typed (TypeCallSign).
    FollowControl(frmKorvex& window, Form& form, std::filesystem::path iniFile,
                  std::function<void(const Text& callSign)> enter = {});
    ~FollowControl() override;

    // Follows as setting says, when it is enabled; remembered in the file
    // only when remember is set (a choice in the window, not the command
    // line), and then only when following could start. A socket that cannot
    // be opened (or a log that cannot be written) is told in a message box,
    // and following stays off. Returns whether it follows.
    bool apply(const FollowSetting& setting, bool remember);

    bool following() const { return follower_ != nullptr; }
    const follow::Follower* follower() const { return follower_.get(); }
    const follow::FollowSearch& search() const { return *search_; }

    // The state line while following: which programs on which address,
    // where it forwards to, the last logged contact and what goes wrong.
    // Changed at most once a second.
    QString stateText() const;
    QLabel* stateLine = nullptr;

    // A note in the state line while following, such as what went wrong
    // with the page cache that its searches read; empty for none.
    void setNote(const QString& note);

    QMenu* followMenu = nullptr;
    QAction* followAction = nullptr;

    // Asks where to follow, showing the current choice; nullopt when
    // cancelled. A dialog by default; tests answer it themselves.
    std::function<std::optional<FollowDialogAnswer>(const FollowDialogAnswer& current)> askFollow;

    // The state line is changed at most this often.
    static constexpr int kStateIntervalMs = 1000;

private:
    void toggled(bool on);
    void showState();
    void updateState();
    void showStateLine(bool shown);
    void logged(const follow::LoggedContact& contact);
    std::optional<FollowSetting> settingOf(const FollowDialogAnswer& answer);
    std::optional<FollowDialogAnswer> askInDialog(const FollowDialogAnswer& current) const;

    frmKorvex& window_;
    Form& form_;
    std::string iniFile_;
    FollowSetting setting_;  // as stored
    FollowSetting inUse_;    // as last applied
    QString note_;
    QString lastLogged_;
    int baseHeight_ = 0;
    QElapsedTimer shownAt_;
    QTimer stateTimer_;
    follow::SearchRecords records_;
    std::unique_ptr<follow::FollowSearch> search_;
    std::unique_ptr<follow::Follower> follower_;
};

}  // namespace korvex
