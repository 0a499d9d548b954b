#include "desktop/window_arguments.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

namespace korvex {

namespace {

// The options QGuiApplication, QApplication and the X11 platform take from
// the command line: those with a value, then those without.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowicon",
    "icon",     "qwindowtitle",       "title",         "session", "display",         "name",     "visual",
    "style",    "stylesheet"};
constexpr std::array<std::string_view, 7> kQtFlags = {"reverse", "widgetcount", "nograb",       "dograb",
                                                      "sync",    "testability", "qmljsdebugger"};

// The name of a Qt option ("-style", "--style" and "-style=fusion" all give
// "style"), or "" for an argument that is no option.
std::string_view QtOptionName(std::string_view argument) {
    if (!argument.starts_with('-')) return "";
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument.substr(0, argument.find('='));
}

// The options of following that take a value, as the next argument.
constexpr std::array<std::string_view, 4> kFollowOptionsWithValue = {"--follow", "--settle", "--forward", "--log"};

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view known : names) {
        if (name == known) return true;
    }
    return false;
}

// How many arguments a Qt option at this argument takes up (itself and its
// value); 0 for an argument that is no Qt option.
std::size_t QtOptionLength(std::string_view argument) {
    const std::string_view name = QtOptionName(argument);
    if (IsOneOf(name, kQtFlags)) return 1;
    if (!IsOneOf(name, kQtOptionsWithValue)) return 0;
    return argument.find('=') == std::string_view::npos ? 2 : 1;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

WindowArguments ReadWindowArguments(const std::vector<std::string>& arguments) {
    WindowArguments read;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            read.help = true;
        } else if (argument == "--version") {
            read.version = true;
        } else if (argument == "--demo") {
            read.demo = true;
        } else if (IsOneOf(argument, kFollowOptionsWithValue)) {
            read.following.push_back(argument);
            if (i + 1 < arguments.size()) read.following.push_back(arguments[++i]);
        } else if (const std::size_t length = QtOptionLength(argument); length > 0) {
            i += length - 1;
        } else {
            read.following.push_back(argument);
        }
    }
    return read;
}

DisplayEnvironment DisplayEnvironment::ofThisProcess() {
    return {Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"), Environment("QT_QPA_PLATFORM")};
}

bool DisplayNamed(const DisplayEnvironment& environment, const std::vector<std::string>& arguments) {
    if (!environment.display.empty() || !environment.waylandDisplay.empty() || !environment.qtPlatform.empty()) {
        return true;
    }
    for (const std::string& argument : arguments) {
        const std::string_view name = QtOptionName(argument);
        if (name == "platform" || name == "display") return true;
    }
    return false;
}

}  // namespace korvex
