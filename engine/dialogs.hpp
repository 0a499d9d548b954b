// Modal message boxes, without an icon.
#pragma once

#include "engine/text.hpp"

namespace korvex {

inline const Text kProgramTitle = "Korvex";

enum class Buttons { OK, YesNo };
enum class Answer { OK, Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows prompt and waits until the user answers. A box without a title
    // of its own ("") carries the program's title.
    virtual Answer MsgBox(const Text& prompt, Buttons buttons, const Text& title) = 0;
};

}  // namespace korvex
