// The news bulletin of the Help menu: a short text from the maker's site,
// shown in a message box whose title carries its first ten characters.
#pragma once

#include "engine/form.hpp"

namespace korvex {

// The click on mnuHelpNieuws, under the step failure rule: a failed fetch
// shows that there is no news. Returns once the box has been closed.
void mnuHelpNieuws_Click(Form& f);

}  // namespace korvex
