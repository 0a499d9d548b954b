// The pages the simulator serves, built from the records. Each function
// returns the whole answer of one source for one request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::simulator::pages {

struct Page {
    int status = 200;
    std::string contentType = "text/html; charset=windows-1252";
    std::string body;
};

// Licence registry: a licence record, the not-registered page, or the
// server's own "Object not found!" page (status 404).
Page Registry(const std::string& callSign);
// Amateur database: the record, or a page without the call sign in it.
Page Database(const std::string& callSign);
// Alias directory: a mailto link that begins with the call sign, or
// "Sorry, no.".
Page Alias(const std::string& callSign);
// Association callbook: the entry, or a page without "Call sign".
Page Callbook(const std::string& callSign);
// Phone directory: the listing for the name, place and street letter asked,
// or a page that lists nothing.
Page PhoneDirectory(const std::string& name, const std::string& place, const std::string& street);

// The maker's site; host is "127.0.0.1:PORT", variant the name of one of
// newsBulletins() or updateDescriptions() (std::invalid_argument for
// another). A download path the site does not hold gets notFound().
Page News(const std::string& variant);
Page UpdateDescription(const std::string& variant, const std::string& host);
Page Download(const std::string& path);
// Whether path is one of the downloads the update descriptions announce.
bool IsDownload(const std::string& path);
// The home page of every site.
Page Home(const std::string& host);

// Plain HTTP status pages.
Page NotFound();
Page ServerError();

// Text for HTML: &, <, >, " escaped.
std::string HtmlEscape(std::string_view text);

// The label, its closing markup, a line end and the opening markup of the
// value, indented so that the value begins exactly `distance` characters
// behind the label's first character. Throws std::logic_error when the
// markup is too long for the distance.
std::string LabelToValue(std::string_view label, std::string_view closing, std::string_view opening,
                         std::size_t distance);

}  // namespace korvex::simulator::pages
