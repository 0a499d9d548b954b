// Following the digital-mode program from the window: the menu "Volgen"
// with its checkable entry and the small dialog for the address, the
// caption while following, the choice kept in korvex.ini, and the follower
// with its searches. Nothing of the window changes while following is off
// but the menu.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/follow_setting.hpp"
#include "engine/form.hpp"

class QAction;
class QMenu;

namespace korvex {

namespace follow {
class Follower;
class FollowSearch;
}  // namespace follow

class frmKorvex;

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
    // line). A socket that cannot be opened is told in a message box, and
    // following stays off. Returns whether it follows.
    bool apply(const FollowSetting& setting, bool remember);

    bool following() const { return follower_ != nullptr; }
    const follow::Follower* follower() const { return follower_.get(); }
    const follow::FollowSearch& search() const { return *search_; }

    // The caption while following: "volgt WSJT-X op 127.0.0.1:2237".
    QString followCaption() const;

    // A note behind the caption while following, such as what went wrong
    // with the page cache that its searches read; empty for none.
    void setNote(const QString& note);

    QMenu* mnuVolgenMenu = nullptr;
    QAction* mnuVolgen = nullptr;

    // Asks for the address, showing current; nullopt when cancelled. A
    // dialog by default; tests answer it themselves.
    std::function<std::optional<QString>(const QString& current)> askAddress;

private:
    void toggled(bool on);
    void showState();
    std::optional<QString> askAddressInDialog(const QString& current) const;

    frmKorvex& window_;
    Form& form_;
    std::string iniFile_;
    FollowSetting setting_;
    QString baseCaption_;
    QString note_;
    std::unique_ptr<follow::FollowSearch> search_;
    std::unique_ptr<follow::Follower> follower_;
};

}  // namespace korvex
