/*
 * Turns the address text of an update description into something that can be judged, fetched and
 * saved under a local name. DownloadAddress comes first and only trims; IsDownloadAddress then
 * accepts or refuses the result without altering it, and DownloadFileName derives the name. The
 * check and the naming share Split, so they agree on where the path begins. No state is kept
 * between calls.
 */
#include "online/download_address.hpp"

#include <algorithm>

#include "engine/sites.hpp"

namespace korvex {

namespace {

constexpr std::size_t kMaxNameLength = 100;

struct Address {
    Text scheme;     // before "://"; "" when there is none
    Text authority;  // from "://" to the path
    Text path;       // from the first '/' behind the authority to '?' or '#'
};

Address Split(const Text& url) {
    Address a;
    std::size_t from = 0;
    const std::size_t separator = url.find("://");
    if (separator != Text::npos) {
        a.scheme = url.substr(0, separator);
        from = separator + 3;
        // When no delimiter is found, npos is the largest value, so min yields the end of the
        // text.
        const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
        a.authority = url.substr(from, end - from);
        from = end;
    }
    const std::size_t end = std::min(url.find_first_of("?#", from), url.size());
    a.path = url.substr(from, end - from);
    return a;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsEscapeAt(const Text& text, std::size_t i) {
    // The length test comes first so that both digits exist before they are read; "%4" at the end
    // is no escape.
    return i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

Text PercentDecoded(const Text& text) {
    Text decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && IsEscapeAt(text, i)) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Together with the loop's own step this passes the whole escape, so decoding happens
            // once: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

Text DownloadAddress(const Text& cut) {
    std::size_t begin = 0;
    std::size_t end = cut.size();
    while (begin < end && IsBlankOrLineEnd(cut[begin])) ++begin;
    while (end > begin && IsBlankOrLineEnd(cut[end - 1])) --end;
    return cut.substr(begin, end - begin);
}

bool IsDownloadAddress(const Text& url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        // Unsigned, since a plain char may be negative for bytes from 0x80 up.
        const auto byte = static_cast<unsigned char>(url[i]);
        if (byte <= 0x20 || byte >= 0x7F) return false;
        if (url[i] == '%' && !IsEscapeAt(url, i)) return false;
    }
    const Address a = Split(url);
    const Text scheme = Lower(a.scheme);
    return (scheme == "http" || scheme == "https") && IsHostAndPort(a.authority);
}

Text DownloadFileName(const Text& url) {
    const Text path = Split(url).path;
    const std::size_t slash = path.rfind('/');
    // The segment is cut before decoding, so "a%2Fb" stays one segment, decodes to "a/b" and ends
    // as "a_b".
    Text name = PercentDecoded(slash == Text::npos ? path : path.substr(slash + 1));
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
    }
    // A name of only dots and blanks, such as "..", finds nothing here and ends as the fallback.
    const std::size_t first = name.find_first_not_of(" .");
    const std::size_t last = name.find_last_not_of(' ');
    name = first == Text::npos ? Text() : name.substr(first, last + 1 - first);
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    return name.empty() ? kDownloadFallbackName : name;
}

}  // namespace korvex
