// The window program's command line, read before Qt starts, so that
// --help, --version and a wrong argument are answered without a display:
//
//   korvex [--demo] [--follow [ADDRESS:]PORT] [--settle SECONDS]
//          [--forward [ADDRESS:]PORT ...] [--log FILE] [Qt's options]
//   korvex --help | --version
#pragma once

#include <string>
#include <vector>

namespace korvex {

struct WindowArguments {
    bool help = false;
    bool version = false;
    bool demo = false;
    // --follow, --settle, --forward and --log with their values, and whatever is neither
    // Korvex's nor Qt's, in order: FollowArguments reads them and refuses
    // what it does not know.
    std::vector<std::string> following;
};

// The arguments after the program's name. Qt's own options (-platform
// NAME, -style=NAME, --reverse, ...), which QApplication takes, are passed
// over with their values.
WindowArguments ReadWindowArguments(const std::vector<std::string>& arguments);

// What the environment tells of a display for the window.
struct DisplayEnvironment {
    std::string display;         // $DISPLAY
    std::string waylandDisplay;  // $WAYLAND_DISPLAY
    std::string qtPlatform;      // $QT_QPA_PLATFORM

    static DisplayEnvironment ofThisProcess();
};

// Whether a window can be tried: a display named by the environment, a
// platform chosen for Qt, or one given with -platform or -display.
bool DisplayNamed(const DisplayEnvironment& environment, const std::vector<std::string>& arguments);

}  // namespace korvex
