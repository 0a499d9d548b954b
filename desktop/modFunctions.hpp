// The operating-system adapters of the desktop services.
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "desktop/desktop_services.hpp"
#include "engine/dialogs.hpp"
#include "engine/event_loop.hpp"
#include "engine/shell.hpp"

namespace korvex {

// The URL that Open hands to the desktop for an address, or nothing when
// the address is not one that may be opened:
// - "mailto:" + e-mail address (prefix in any case): a mail to exactly that
//   address. Every character of the address other than letters, digits,
//   '@' and "-._~" is percent-encoded, so that '?', '&', '#' or '%' in a
//   scraped text cannot add headers or parameters (attach=, body=, cc=) to
//   the message. An empty address, or one with control characters, is not
//   opened.
// - "http://" + homepage (prefix in any case): a web page, opened only when
//   the whole address parses as an http URL with a host and holds no
//   control characters, and its host part (up to the first '/', '?' or '#')
//   holds no user information ('@') and no percent-encoded character ('%'),
//   so that it opens the host it shows.
// Anything else is not opened.
std::optional<QUrl> DesktopUrl(const Text& address);

// The desktop's opener (xdg-open, which hands a URL or a file to the user's
// default program for it), started without waiting for it: in a session of
// its own (the terminal Korvex was started from is none of its business,
// and Ctrl+C there does not reach the program it starts), standard input
// from /dev/null, the signals as a shell gives them. The URL is its one
// argument; no command shell reads it. When the opener cannot be started,
// or ends with a failure (no program for the URL, a program that failed or
// that needs a terminal there is none of), failed runs on the window
// thread, never inside a fetch.
class DesktopOpener {
public:
    explicit DesktopOpener(EventLoop& loop, std::string program = "xdg-open");
    ~DesktopOpener();
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    void open(const QUrl& url, std::function<void()> failed);

    // Openers started and not yet ended.
    std::size_t running() const { return running_.size(); }

private:
    struct Running;
    void ended(Running& running);

    EventLoop& loop_;
    const std::string program_;
    std::list<std::unique_ptr<Running>> running_;
};

// Opens addresses in the user's default mail program or web browser through
// the desktop's opener, and returns at once. An address that cannot be
// opened, because it is not one that may be (DesktopUrl) or because the
// opener failed, is told in a box: "Het adres ... kan niet worden geopend."
class DesktopShell final : public Shell {
public:
    DesktopShell(EventLoop& loop, Dialogs& dialogs, std::string opener = "xdg-open");
    void Open(const Text& address) override;

    std::size_t running() const { return opener_.running(); }

private:
    Dialogs& dialogs_;
    DesktopOpener opener_;
};

// Opens a file in the desktop's default application for plain text through
// the desktop's opener with a file URL, and returns at once without waiting
// for it. A file that cannot be opened is told in a box that names its
// path, so that the user can open it: "Het bestand ... kan niet worden
// geopend."
class DesktopTextEditor final : public TextEditor {
public:
    DesktopTextEditor(EventLoop& loop, Dialogs& dialogs, std::string opener = "xdg-open");
    void open(const std::filesystem::path& file) override;

private:
    Dialogs& dialogs_;
    DesktopOpener opener_;
};

}  // namespace korvex
