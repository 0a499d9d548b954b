// The first run: what both programs say, once, when a search would ask the
// placeholder hosts, because there is no sites.ini or the one there still
// names a placeholder (see PlaceholderSources).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dialogs.hpp"
#include "engine/form.hpp"
#include "engine/sites.hpp"

namespace korvex {

// The notice, line by line (UTF-8): which sources are missing, the exact
// path where the user's sites.ini belongs (sitesFile, which exists or not)
// and the form of its lines, the commented example of an installed copy
// (exampleFile, ExampleSitesFile), and how to try the program with the
// demo sources (demoHint, the words that end the last line). Control
// characters of the paths (which come from the environment) are written as
// \xHH.
std::vector<std::string> PlaceholderNotice(const Sites& sites, const std::filesystem::path& sitesFile,
                                           const std::optional<std::filesystem::path>& exampleFile,
                                           const std::string& demoHint);

// How the window's user tries the demo: the desktop entry's action, or the
// command.
inline constexpr const char* kWindowDemoHint =
    "kies \"Probeer met demobronnen\" bij Korvex in het programmamenu (of start korvex --demo) en zoek PA3XYZ";

// The window's box of its own for the notice: its title, and the lines
// joined by CR LF.
inline constexpr const char* kPlaceholderNoticeTitle = "Korvex Webbronnen";

// Lets the window tell the notice in a message box of its own, once, before
// the first search that would ask a placeholder host.
void TellPlaceholderHostsInABox(Form& form, Dialogs& dialogs, const std::filesystem::path& sitesFile,
                                const std::optional<std::filesystem::path>& exampleFile = std::nullopt);

}  // namespace korvex
