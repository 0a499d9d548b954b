// Window position store and caption: the position of the window is read
// from korvex.ini at start and written back when the window closes; the
// caption carries the program's version.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "desktop/desktop_services.hpp"
#include "desktop/profile_file.hpp"
#include "engine/version.hpp"

namespace korvex {

namespace {

const Text kSection = "SCREENPOS";
const Text kDefault = "250";
constexpr double kDefaultTwips = kStartPositionTwips;
constexpr Number kBufferSize = 255;

// A stored position as a number of twips: a decimal number (a minus sign,
// digits with a fraction, an exponent). Nothing for any other text (a buffer of
// NULs included), for a number that is not finite and for one beyond the
// range of a window position.
std::optional<double> Twips(const Text& text) {
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc() || stop != last || !std::isfinite(value) || std::abs(value) > 2147483647.0) {
        return std::nullopt;
    }
    return value;
}

// A position as stored: the nearest whole number of twips.
Text TwipsText(double twips) { return std::to_string(std::llround(twips)); }

}  // namespace

// clang-format off
void Initialisatie(Desktop& d) {
    Text buffer;
    Number n;

    /* 1 */ d.IniBestand = d.places.settings.string();
    /* 2 */ buffer = Text(kBufferSize.value(), '\0');
    /* 3 */ n = GetPrivateProfileStringA(kSection, "LEFT", kDefault, buffer, kBufferSize, d.IniBestand);
    /* 4 */ if (n != 0) buffer = Left(buffer, n);
            // A value that is empty (the buffer keeps its NULs) or that is not a
            // number keeps the default position for its key.
    /* 5 */ d.window.SetLeft(Twips(buffer).value_or(kDefaultTwips));
    /* 6 */ buffer = Text(kBufferSize.value(), '\0');
    /* 7 */ n = GetPrivateProfileStringA(kSection, "TOP", kDefault, buffer, kBufferSize, d.IniBestand);
    /* 8 */ if (n != 0) buffer = Left(buffer, n);
    /* 9 */ d.window.SetTop(Twips(buffer).value_or(kDefaultTwips));
    /* 10 */ d.window.SetCaption("Korvex versie " + Str(version::kMajor) + "." + Str(version::kMinor) + "." +
                                  Str(version::kRevision) + " ");
}

void Form_QueryUnload(Desktop& d) {
    Text left;
    Text top;

    /* 1 */ if (d.window.isMinimised()) d.window.restoreNormal();
    /* 2 */ left = TwipsText(d.window.Left());
    /* 3 */ top = TwipsText(d.window.Top());
    /* 4 */ WritePrivateProfileStringA(kSection, "LEFT", left, d.IniBestand);
    /* 5 */ WritePrivateProfileStringA(kSection, "TOP", top, d.IniBestand);
}
// clang-format on

}  // namespace korvex
