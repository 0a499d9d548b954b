/*
 * Builds the Dutch notice about sources that still lack a real address and lets the window show
 * it. PlaceholderNotice makes the lines; TellPlaceholderHostsInABox shows nothing itself but
 * stores a callback on the form, which builds the lines when it is called, joins them and hands
 * them to the dialogs.
 */
#include "desktop/first_run.hpp"

#include <system_error>

#include "codec/windows1252.hpp"
#include "engine/text.hpp"

namespace korvex {

namespace {

// "A", "A en B", "A, B en C".
std::string Enumeration(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The last item gets " en " before it, the ones between ", ": for three items, i = 1 adds
        // ", " and i = 2 adds " en ". One item gets no separator.
        if (i > 0) text += i + 1 == items.size() ? " en " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> PlaceholderNotice(const Sites& sites, const std::filesystem::path& sitesFile,
                                           const std::optional<std::filesystem::path>& exampleFile,
                                           const std::string& demoHint) {
    const std::vector<std::string> missing = PlaceholderSources(sites);
    const std::string sources = Enumeration(missing);
    // front() on an empty vector is undefined, so a fixed key serves as the example when no source
    // is missing.
    const std::string key = missing.empty() ? "EZAT" : missing.front();
    std::error_code error;
    const bool exists = std::filesystem::exists(sitesFile, error);
    std::vector<std::string> lines;
    if (exists) {
        lines.push_back("In " + ControlsEscaped(sitesFile.filename().string()) + " ontbreken de echte adressen van " +
                        sources + " (ze staan er niet in, of nog als voorbeeldadres onder .invalid).");
    } else {
        lines.push_back("Er is geen sites.ini, dus Korvex weet nog niet welke webbronnen het moet vragen.");
    }
    lines.push_back("Een zoekopdracht gaat daardoor naar adressen die niet bestaan en vindt niets.");
    lines.push_back("");
    lines.push_back("Zet de adressen van " + sources + " in:");
    lines.push_back(ControlsEscaped(sitesFile.string()));
    // The escapes are the UTF-8 bytes of é. The n can follow directly because it is no hex digit;
    // a letter from a to f would be read into the escape.
    lines.push_back("onder [SITES], \xC3\xA9\xC3\xA9n regel per bron: " + key + "=host of " + key + "=host:poort.");
    if (exampleFile) {
        lines.push_back("Een voorbeeld met uitleg bij elke sleutel: " + ControlsEscaped(exampleFile->string()));
    }
    lines.push_back("");
    lines.push_back("Proberen kan met de demobronnen: " + demoHint);
    return lines;
}

void TellPlaceholderHostsInABox(Form& form, Dialogs& dialogs, const std::filesystem::path& sitesFile,
                                const std::optional<std::filesystem::path>& exampleFile) {
    // The form and the dialogs are held by reference and must outlive the callback; the paths are
    // copied. form.sites is read at the call, so later changes to it count.
    form.tellPlaceholderHosts = [&form, &dialogs, sitesFile, exampleFile] {
        std::string text;
        for (const std::string& line : PlaceholderNotice(form.sites, sitesFile, exampleFile, kWindowDemoHint)) {
            if (!text.empty()) text += kCrLf;
            text += line;
        }
        dialogs.MsgBox(Utf8ToWindows1252(text), Buttons::OK, kPlaceholderNoticeTitle);
    };
}

}  // namespace korvex
