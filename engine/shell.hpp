// Handing things to the desktop: opening an address in the user's default
// mail program or browser. Results are not looked at.
#pragma once

#include "engine/text.hpp"

namespace korvex {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens an address such as "Mailto:" + e-mail or "http://" + host + "/".
    virtual void Open(const Text& address) = 0;
};

}  // namespace korvex
