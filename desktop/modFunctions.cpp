#include "desktop/modFunctions.hpp"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QString>
#include <algorithm>

#include "codec/windows1252.hpp"
#include "engine/ascii.hpp"
#include "engine/text.hpp"

namespace korvex {

namespace {

bool HasControlCharacter(const Text& text) { return std::any_of(text.begin(), text.end(), IsControl); }

std::optional<QUrl> MailUrl(const Text& address) {
    if (address.empty() || HasControlCharacter(address)) return std::nullopt;
    const QByteArray utf8 = QByteArray::fromStdString(Windows1252ToUtf8(address));
    // toPercentEncoding leaves letters, digits and "-._~" as they are.
    const QByteArray encoded = utf8.toPercentEncoding(QByteArrayLiteral("@"));
    QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto") || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    return url;
}

// address begins with "http://". Its host is the one the label shows: user
// information ("good.nl@evil.nl" opens evil.nl) or a percent-encoded
// character ("good.nl%2F@evil.nl") in the part before the path could make
// it open another.
std::optional<QUrl> WebUrl(const Text& address) {
    if (HasControlCharacter(address)) return std::nullopt;
    const std::size_t authority = 7;
    if (address.find_first_of("@%", authority) < address.find_first_of("/?#", authority)) return std::nullopt;
    const QUrl url(QString::fromStdString(Windows1252ToUtf8(address)), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace

std::optional<QUrl> DesktopUrl(const Text& address) {
    static const Text kMailto = "mailto:";
    static const Text kHttp = "http://";
    if (StartsWithNoCase(address, kMailto)) return MailUrl(address.substr(kMailto.size()));
    if (StartsWithNoCase(address, kHttp)) return WebUrl(kHttp + address.substr(kHttp.size()));
    return std::nullopt;
}

void DesktopShell::Open(const Text& address) {
    if (const auto url = DesktopUrl(address)) QDesktopServices::openUrl(*url);
}

void DesktopTextEditor::Open(const std::filesystem::path& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.native()))));
}

}  // namespace korvex
