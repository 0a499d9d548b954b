// The operating-system adapters of the desktop services.
#pragma once

#include <QUrl>
#include <optional>

#include "desktop/desktop_services.hpp"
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

// Opens addresses in the user's default mail program or web browser through
// QDesktopServices (never through a command shell), and returns at once.
// The result is not looked at.
class DesktopShell final : public Shell {
public:
    void Open(const Text& address) override;
};

// Opens a file in the desktop's default application for plain text through
// QDesktopServices with a file URL (never through a command shell), and
// returns at once without waiting for it. The result is not looked at.
class DesktopTextEditor final : public TextEditor {
public:
    void Open(const std::filesystem::path& file) override;
};

}  // namespace korvex
